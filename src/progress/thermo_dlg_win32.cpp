// The progress dialog's interface: Create, Update and End, over the process-wide state.
#include <cstdio>
#include <cstring>

#include "frame/shell_win32.h"
#include "progress/thermo_state_win32.h"

ThermoState g_thermo;

namespace {

// A label from the string table followed by a byte count in KB.
void FormatSizeLine(char *psz, UINT idLabel, DWORD cb)
{
    char szSize[128];
    LoadStringA(g_hInstance, idLabel, psz, 128);
    std::snprintf(szSize, sizeof szSize, "%lu KB", static_cast<unsigned long>(cb >> 10));
    size_t cch = std::strlen(psz);
    std::snprintf(psz + cch, 128 - cch, "%s", szSize);
}

// The caller's status text, kept within its 128-byte field even without a terminator.
void CopyStatus(const THERMODLGINFO *pInfo)
{
    std::memcpy(g_thermo.szStatus, pInfo->szText, sizeof g_thermo.szStatus);
    g_thermo.szStatus[sizeof g_thermo.szStatus - 1] = '\0';
}

UINT CaptionId(DWORD dwFlags)
{
    if (dwFlags & THERMO_COMPRESS)
        return IDS_THERMO_COMPRESS;
    if (dwFlags & THERMO_DECOMPRESS)
        return IDS_THERMO_DECOMPRESS;
    if (dwFlags & THERMO_CONVERT)
        return IDS_THERMO_CONVERT;
    if (dwFlags & THERMO_PROCESS)
        return IDS_THERMO_PROCESS;
    return 0;
}

}  // namespace

extern "C" HWND WINAPI vxWFLTCreateThermoDlg(LPTHERMODLGINFO pInfo)
{
    g_thermo.szCaption[0] = '\0';
    if (UINT id = CaptionId(pInfo->dwFlags))
        LoadStringA(g_hInstance, id, g_thermo.szCaption, sizeof g_thermo.szCaption);
    g_thermo.fNoCancel = (pInfo->dwFlags & THERMO_NOCANCEL) ? TRUE : FALSE;
    CopyStatus(pInfo);
    FormatSizeLine(g_thermo.szTotal, IDS_THERMO_TOTAL, pInfo->cbTotal);
    FormatSizeLine(g_thermo.szDone, IDS_THERMO_DONE, pInfo->cbDone);
    g_thermo.nPercent = pInfo->nPercent;
    HWND hwnd = CreateDialogParamA(g_hInstance, IDD_THERMO, pInfo->hwndOwner, ThermoDlgProc, 0);
    g_thermo.hwndDlg = hwnd;
    g_thermo.hwndOwner = pInfo->hwndOwner;
    if (pInfo->hwndOwner)
        EnableWindow(pInfo->hwndOwner, FALSE);
    return hwnd;
}

extern "C" BOOL WINAPI vxWFLTUpdateThermoDlg(LPTHERMODLGINFO pInfo, BOOL fRefresh)
{
    if (fRefresh) {
        CopyStatus(pInfo);
        FormatSizeLine(g_thermo.szTotal, IDS_THERMO_TOTAL, pInfo->cbTotal);
    }
    FormatSizeLine(g_thermo.szDone, IDS_THERMO_DONE, pInfo->cbDone);
    g_thermo.nPercent = pInfo->nPercent > 100 ? 100 : pInfo->nPercent;
    if (g_thermo.hwndDlg)
        SendMessageA(g_thermo.hwndDlg, WM_COMMAND, fRefresh ? ID_REFRESH_ALL : ID_REFRESH_DONE, 0);
    return g_thermo.fCancelled == 1 ? FALSE : TRUE;
}

extern "C" BOOL WINAPI vxWFLTEndThermoDlg(void)
{
    // The owner gets its input back before the dialog goes, so that activation returns to it.
    if (g_thermo.hwndOwner) {
        EnableWindow(g_thermo.hwndOwner, TRUE);
        SetActiveWindow(g_thermo.hwndOwner);
    }
    HWND hwnd = g_thermo.hwndDlg;
    g_thermo.hwndDlg = nullptr;
    if (hwnd)
        DestroyWindow(hwnd);
    return TRUE;
}
