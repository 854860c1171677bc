// The voice block chooser: one line per sound block; the user converts all, the selected
// lines, or nothing.
#include <charconv>
#include <cstdio>
#include <cstring>

#include "frame/shell_win32.h"

#include <commdlg.h>
#include "progress/thermo_state_win32.h"
#include "voc/voc_blocks.h"
#include "voc/voc_selection_win32.h"

namespace {

// Copies psz into a buffer of cch bytes, cut at a character boundary of the ANSI code page.
void CopyWholeCharacters(char *pszDst, size_t cch, const char *psz)
{
    // A text that fits is copied whole; the walk over its characters is for one that must be cut
    // (a line of every block goes through here).
    const size_t cb = std::strlen(psz);
    if (cb < cch) {
        std::memcpy(pszDst, psz, cb + 1);
        return;
    }
    size_t i = 0;
    while (psz[i]) {
        size_t n = IsDBCSLeadByte(static_cast<BYTE>(psz[i])) && psz[i + 1] ? 2 : 1;
        if (i + n >= cch)
            break;
        i += n;
    }
    std::memcpy(pszDst, psz, i);
    pszDst[i] = '\0';
}

// The template's title with the file's title in place of its "%s", at most 127 characters.
void SetChooserCaption(HWND hDlg, LPCSTR pszSrcFile)
{
    char szFormat[128] = "";
    char szTitle[128] = "";
    GetWindowTextA(hDlg, szFormat, sizeof szFormat);
    if (!pszSrcFile || GetFileTitleA(pszSrcFile, szTitle, sizeof szTitle) != 0)
        szTitle[0] = '\0';
    char szWide[512];
    std::snprintf(szWide, sizeof szWide, szFormat, szTitle);  // our own template's format
    char szCaption[128];
    CopyWholeCharacters(szCaption, sizeof szCaption, szWide);
    SetWindowTextA(hDlg, szCaption);
}

// The texts every line takes, loaded once for the list.
struct BlockLineTexts {
    char szBlock[128];
    char szMono[128];
    char szStereo[128];
    char sz8Bit[15];
    char sz16Bit[15];
};

void LoadBlockLineTexts(BlockLineTexts *pt)
{
    LoadStringA(g_hInstance, IDS_VOC_BLOCK, pt->szBlock, sizeof pt->szBlock);
    LoadStringA(g_hInstance, IDS_VOC_MONO, pt->szMono, sizeof pt->szMono);
    LoadStringA(g_hInstance, IDS_VOC_STEREO, pt->szStereo, sizeof pt->szStereo);
    LoadStringA(g_hInstance, IDS_VOC_8BIT, pt->sz8Bit, sizeof pt->sz8Bit);
    LoadStringA(g_hInstance, IDS_VOC_16BIT, pt->sz16Bit, sizeof pt->sz16Bit);
}

// The last line listed, as text of the code page and as the list stores it: the blocks of a
// file mostly share their format and size, and a line like the one before is not converted
// again.
struct LastLine {
    char szLine[128] = "";
    wchar_t wszLine[128] = L"";
};

void AddBlockLine(HWND hwndList, WNDPROC pfnList, const BlockLineTexts &t, LastLine *pLast,
                  const BYTE *pbParams, BYTE bKind, DWORD cbSize)
{
    VocBlockFormat f = VoiceBlockFormat(pbParams, bKind);
    const char *pszChannels = f.nChannels == 1 || bKind == VOC_BLOCK_SOUND ? t.szMono : t.szStereo;
    const char *pszWidth = bKind == VOC_BLOCK_SOUND_NEW && f.wBitsPerSample != 8 ? t.sz16Bit
                                                                                 : t.sz8Bit;
    // "<block> - <channels> <width>, <rate> Hz, <KB> KB", put together piece by piece: a
    // formatted print a line costs as much as the list's own work for it.
    char szPieces[400];
    char *pch = szPieces;
    auto put = [&pch](const char *psz) {
        const size_t cb = std::strlen(psz);
        std::memcpy(pch, psz, cb);
        pch += cb;
    };
    auto putNumber = [&pch](unsigned long n) { pch = std::to_chars(pch, pch + 10, n).ptr; };
    put(t.szBlock);
    put(" - ");
    put(pszChannels);
    put(" ");
    put(pszWidth);
    put(", ");
    putNumber(f.nSamplesPerSec);
    put(" Hz, ");
    putNumber(cbSize >> 10);
    put(" KB");
    *pch = '\0';
    char szLine[128];
    CopyWholeCharacters(szLine, sizeof szLine, szPieces);
    if (std::strcmp(szLine, pLast->szLine) != 0 || !pLast->wszLine[0]) {
        std::memcpy(pLast->szLine, szLine, sizeof szLine);
        if (MultiByteToWideChar(CP_ACP, 0, szLine, -1, pLast->wszLine, 128) == 0)
            pLast->wszLine[0] = L'\0';
    }
    CallWindowProcW(pfnList, hwndList, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(pLast->wszLine));
}

// Reads the voice file's chain into *pChain and lists one line per sound block; the lines of
// the blocks read before a failure stay listed.
WORD FillBlockList(HMMIO hmmio, HWND hDlg, VoiceChain *pChain)
{
    WORD w = ReadVoiceChain(hmmio, pChain);
    if (pChain->blocks.empty())
        return w;
    // The list repaints and resizes its scroll bar once, not at every line: a list of many
    // blocks would otherwise take most of its time redrawing.
    HWND hwndList = GetDlgItem(hDlg, IDC_BLOCKLIST);
    SendMessageA(hwndList, WM_SETREDRAW, FALSE, 0);
    SendMessageA(hwndList, LB_INITSTORAGE, pChain->blocks.size(), pChain->blocks.size() * 64);
    BlockLineTexts texts;
    LoadBlockLineTexts(&texts);
    // Each line goes to the list's own procedure (a host's subclass of it included): under Wine
    // a message sent costs more than the list's work for it.
    const auto pfnList = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hwndList, GWLP_WNDPROC));
    LastLine last;
    for (const VocSoundBlock &b : pChain->blocks)
        AddBlockLine(hwndList, pfnList, texts, &last, b.abParams, b.bKind, b.cbSize);
    SendMessageA(hwndList, WM_SETREDRAW, TRUE, 0);
    InvalidateRect(hwndList, nullptr, TRUE);
    return w;
}

}  // namespace

VoiceBlockSelection g_vocSelection;
VoiceChain *g_pChooserChain;

// Answers TRUE for a handled message and FALSE otherwise.
extern "C" INT_PTR CALLBACK VOCToWAVProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg) {
    case WM_INITDIALOG: {
        auto *pfc = reinterpret_cast<const FILECONVERT *>(lParam);
        CenterDialog(GetParent(hDlg), hDlg);
        SetChooserCaption(hDlg, pfc ? pfc->pszSrcFile : nullptr);
        // Run by the import, the chooser fills the import's table; run by a host, its own.
        VoiceChain own;
        VoiceChain *pChain = g_pChooserChain ? g_pChooserChain : &own;
        WORD w = pfc ? FillBlockList(pfc->hmmioSrc, hDlg, pChain) : VXERR_CANNOTREAD;
        if (w) {
            ShowError(pfc ? pfc->hwndOwner : nullptr, w);
            EndDialog(hDlg, 0);
            return TRUE;
        }
        SendDlgItemMessageA(hDlg, IDC_BLOCKLIST, LB_SETSEL, TRUE, 0);
        return TRUE;
    }
    case WM_PAINT:
        PaintDialogFace(hDlg);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDCANCEL:
            EndDialog(hDlg, 0);
            return TRUE;
        case IDC_BLOCKLIST:
            if (HIWORD(wParam) != LBN_DBLCLK)
                return FALSE;
            PostMessageA(hDlg, WM_COMMAND, IDC_CONVERT, 0);
            return TRUE;
        case IDC_CONVERT: {
            LRESULT n = SendDlgItemMessageA(hDlg, IDC_BLOCKLIST, LB_GETSELITEMS, VOC_MAX_SELECTED,
                                            reinterpret_cast<LPARAM>(g_vocSelection.aSelected));
            g_vocSelection.fConvertAll = 0;
            g_vocSelection.nSelected = static_cast<WORD>(n < 0 ? 0 : n);
            EndDialog(hDlg, 1);
            return TRUE;
        }
        case IDC_CONVERTALL:
            g_vocSelection.fConvertAll = 1;
            EndDialog(hDlg, 1);
            return TRUE;
        default:
            return FALSE;
        }
    default:
        return FALSE;
    }
}
