// The format services: the listing of the installed format tags, the ACM's format chooser
// with the library's template 70, its check box and help, and the format suggestion. Every
// result is the ACM's own code; nothing is shown.
#include "acm/wave_scan.h"
#include "frame/global_block.h"
#include "frame/library_state.h"
#include "frame/shell_win32.h"
#include "resource.h"

// After the platform headers that the shell header brings: the ACM needs them first.
#include <msacm.h>

namespace {

// What the chooser's hook needs while the chooser is up; written at the start of every
// vxWFLTChooseFormat and kept from one call to the next.
struct ChooserState {
    char szHelpFile[128];
    const DWORD *pHelpIDs;  // pairs of (control ID, help context ID), or null
    DWORD fCheck;           // check box 72: the caller's value in, the user's out
};

ChooserState g_chooser;

// The chooser's buffers, as the callers are told to size them.
constexpr DWORD kChooserFormatBytes = 50;

BOOL CALLBACK FormatTagListCallback(HACMDRIVERID, LPACMFORMATTAGDETAILSA paftd, DWORD_PTR, DWORD)
{
    SendMessageA(g_state.hwndTagNotify, g_state.uTagMsg, paftd->dwFormatTag,
                 reinterpret_cast<LPARAM>(paftd->szFormatTag));
    return TRUE;
}

// Answers FALSE for every message, so that the chooser's own handling always follows.
UINT CALLBACK FormatChooserHook(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg) {
    case WM_INITDIALOG:
        CheckDlgButton(hwnd, IDC_CDSYNC, g_chooser.fCheck ? BST_CHECKED : BST_UNCHECKED);
        break;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDC_CDSYNC)
            g_chooser.fCheck = IsDlgButtonChecked(hwnd, IDC_CDSYNC) == BST_CHECKED ? 1 : 0;
        else if (LOWORD(wParam) == IDHELP)
            WinHelpA(hwnd, g_chooser.szHelpFile, HELP_FINDER, 0);
        break;
    case WM_HELP:
        if (g_chooser.pHelpIDs) {
            auto *phi = reinterpret_cast<const HELPINFO *>(lParam);
            WinHelpA(static_cast<HWND>(phi->hItemHandle), g_chooser.szHelpFile, HELP_WM_HELP,
                     reinterpret_cast<ULONG_PTR>(g_chooser.pHelpIDs));
        }
        break;
    case WM_CONTEXTMENU:
        if (g_chooser.pHelpIDs)
            WinHelpA(reinterpret_cast<HWND>(wParam), g_chooser.szHelpFile, HELP_CONTEXTMENU,
                     reinterpret_cast<ULONG_PTR>(g_chooser.pHelpIDs));
        break;
    }
    return FALSE;
}

}  // namespace

extern "C" MMRESULT WINAPI vxWFLTGetFormatTags(HWND hwndNotify, UINT uMsg)
{
    g_state.hwndTagNotify = hwndNotify;
    g_state.uTagMsg = uMsg;
    ACMFORMATTAGDETAILSA aftd = {};
    aftd.cbStruct = sizeof aftd;
    aftd.dwFormatTagIndex = 0;
    aftd.dwFormatTag = WAVE_FORMAT_UNKNOWN;
    return acmFormatTagEnumA(nullptr, &aftd, FormatTagListCallback,
                             reinterpret_cast<DWORD_PTR>(g_hInstance), 0);
}

extern "C" MMRESULT WINAPI vxWFLTChooseFormat(HWND hwndOwner, LPWAVEFORMATEX pwfx, LPDWORD pfCheck,
                                              LPSTR pszFormatTag, LPSTR pszFormat,
                                              LPCSTR pszHelpFile, const DWORD *pHelpIDs)
{
    lstrcpynA(g_chooser.szHelpFile, pszHelpFile ? pszHelpFile : "", sizeof g_chooser.szHelpFile);
    g_chooser.pHelpIDs = pHelpIDs;
    g_chooser.fCheck = *pfCheck;

    ACMFORMATCHOOSEA afc = {};
    afc.cbStruct = sizeof afc;
    afc.fdwStyle = ACMFORMATCHOOSE_STYLEF_SHOWHELP | ACMFORMATCHOOSE_STYLEF_ENABLEHOOK |
                   ACMFORMATCHOOSE_STYLEF_ENABLETEMPLATE | ACMFORMATCHOOSE_STYLEF_INITTOWFXSTRUCT;
    afc.hwndOwner = hwndOwner;
    afc.pwfx = pwfx;
    afc.cbwfx = kChooserFormatBytes;
    // Only formats that can be recorded are offered.
    afc.fdwEnum = ACM_FORMATENUMF_INPUT;
    afc.hInstance = g_hInstance;
    afc.pszTemplateName = MAKEINTRESOURCEA(IDD_FORMATCHOOSER);
    afc.pfnHook = FormatChooserHook;
    MMRESULT mmr = acmFormatChooseA(&afc);
    if (mmr != MMSYSERR_NOERROR)
        return mmr;
    lstrcpynA(pszFormatTag, afc.szFormatTag, sizeof afc.szFormatTag);
    lstrcpynA(pszFormat, afc.szFormat, sizeof afc.szFormat);
    *pfCheck = g_chooser.fCheck;
    return MMSYSERR_NOERROR;
}

extern "C" MMRESULT WINAPI vxWFLTFormatSuggest(LPWAVEFORMATEX pwfxSrc, LPWAVEFORMATEX *ppwfxDst,
                                               DWORD wFormatTag)
{
    if (ppwfxDst)
        *ppwfxDst = nullptr;
    DWORD cbMax = 0;
    if (MMRESULT mmr = acmMetrics(nullptr, ACM_METRIC_MAX_SIZE_FORMAT, &cbMax))
        return mmr;
    const DWORD cbSrc = WaveFormatSize(pwfxSrc);
    const DWORD cbBlock = cbSrc > cbMax ? cbSrc : cbMax;
    GlobalBlock block(GMEM_MOVEABLE | GMEM_ZEROINIT, cbBlock);
    if (!block)
        return MMSYSERR_ERROR;
    auto *pwfxDst = reinterpret_cast<LPWAVEFORMATEX>(block.get());
    pwfxDst->wFormatTag = LOWORD(wFormatTag);
    MMRESULT mmr = acmFormatSuggest(nullptr, pwfxSrc, pwfxDst, cbBlock,
                                    ACM_FORMATSUGGESTF_WFORMATTAG);
    // The block becomes the caller's only with a suggestion in it.
    if (mmr == MMSYSERR_NOERROR && ppwfxDst)
        *ppwfxDst = static_cast<LPWAVEFORMATEX>(block.release());
    return mmr;
}
