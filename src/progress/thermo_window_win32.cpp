// The progress dialog's window: its procedure and the painting of its face and gauge.
#include <cstdio>
#include <cstring>

#include "frame/shell_win32.h"
#include "progress/thermo_state_win32.h"

namespace {

// The dialog's controls, looked up when it is initialised: under Wine every look-up of a
// control is a round trip to the window system, and an update made several.
struct ThermoControls {
    HWND hDlg;
    HWND hwndStatus, hwndTotal, hwndDone, hwndPercent, hwndGauge, hwndCancel;
};
ThermoControls g_controls;

const ThermoControls &ControlsOf(HWND hDlg)
{
    if (g_controls.hDlg != hDlg) {
        g_controls = {hDlg,
                      GetDlgItem(hDlg, IDC_STATUS),
                      GetDlgItem(hDlg, IDC_TOTAL),
                      GetDlgItem(hDlg, IDC_DONE),
                      GetDlgItem(hDlg, IDC_PERCENT),
                      GetDlgItem(hDlg, IDC_GAUGE),
                      GetDlgItem(hDlg, IDCANCEL)};
    }
    return g_controls;
}

// Every text set is a round trip to the window system and a repaint of the control (under
// Wine, several): a text that already stands is left as it is.
void SetTextIfChanged(HWND hwndCtl, const char *psz)
{
    char szShown[128];
    if (GetWindowTextA(hwndCtl, szShown, sizeof szShown) > 0 && std::strcmp(szShown, psz) == 0)
        return;
    SetWindowTextA(hwndCtl, psz);
}

void SetPercentText(HWND hDlg)
{
    char sz[32];
    std::snprintf(sz, sizeof sz, "%u %%", ShownPercent(g_thermo.nPercent));
    SetTextIfChanged(ControlsOf(hDlg).hwndPercent, sz);
}

BOOL OnInitDialog(HWND hDlg)
{
    // A new dialog may have the handle of one gone before it.
    g_controls.hDlg = nullptr;
    const ThermoControls &c = ControlsOf(hDlg);
    CenterDialog(GetParent(hDlg), hDlg);
    SetWindowTextA(hDlg, g_thermo.szCaption);
    SetWindowTextA(c.hwndStatus, g_thermo.szStatus);
    SetWindowTextA(c.hwndTotal, g_thermo.szTotal);
    SetWindowTextA(c.hwndDone, g_thermo.szDone);
    SetPercentText(hDlg);
    if (g_thermo.fNoCancel) {
        // Shortened by the button's height after centring, so the top edge stays put.
        HWND hwndCancel = c.hwndCancel;
        RECT rcButton, rcDlg;
        GetClientRect(hwndCancel, &rcButton);
        GetWindowRect(hDlg, &rcDlg);
        MoveWindow(hDlg, rcDlg.left, rcDlg.top, rcDlg.right - rcDlg.left,
                   rcDlg.bottom - rcDlg.top - (rcButton.bottom - rcButton.top), FALSE);
        EnableWindow(hwndCancel, FALSE);
        ShowWindow(hwndCancel, SW_HIDE);
    }
    g_thermo.fCancelled = FALSE;
    return TRUE;
}

BOOL OnCommand(HWND hDlg, WORD id)
{
    switch (id) {
    case IDOK:
    case IDCANCEL:
        EnableWindow(ControlsOf(hDlg).hwndCancel, FALSE);
        g_thermo.fCancelled = 1;
        return TRUE;
    case ID_REFRESH_ALL:
        SetTextIfChanged(ControlsOf(hDlg).hwndStatus, g_thermo.szStatus);
        SetTextIfChanged(ControlsOf(hDlg).hwndTotal, g_thermo.szTotal);
        [[fallthrough]];
    case ID_REFRESH_DONE:
        SetTextIfChanged(ControlsOf(hDlg).hwndDone, g_thermo.szDone);
        PaintGaugeFill(ControlsOf(hDlg).hwndGauge, g_thermo.nPercent, THERMO_FILL);
        SetPercentText(hDlg);
        return TRUE;
    default:
        return FALSE;
    }
}

}  // namespace

void FillGaugeRect(HDC hdc, int left, int top, int right, int bottom, COLORREF cr)
{
    HBRUSH hbr = CreateSolidBrush(cr);
    HGDIOBJ hbrOld = SelectObject(hdc, hbr);
    HGDIOBJ hpenOld = SelectObject(hdc, GetStockObject(NULL_PEN));
    // A null pen draws no outline; Rectangle then fills one pixel short of right and bottom.
    Rectangle(hdc, left, top, right + 1, bottom);
    SelectObject(hdc, hbrOld);
    SelectObject(hdc, hpenOld);
    DeleteObject(hbr);
}

void PaintGaugeFill(HWND hwndCtl, LONG nPercent, COLORREF cr, HDC hdcCtl)
{
    RECT rc;
    GetClientRect(hwndCtl, &rc);
    // Keep the control's one-pixel black frame free.
    rc.left += 1;
    rc.top += 1;
    rc.right -= 1;
    rc.right = static_cast<LONG>(ShownPercent(nPercent) / 100.0 * rc.right);
    // Rectangle fills up to right, one pixel short of right + 1: nothing below left.
    if (rc.right < rc.left)
        return;
    HDC hdc = hdcCtl ? hdcCtl : GetDC(hwndCtl);
    FillGaugeRect(hdc, rc.left, rc.top, rc.right, rc.bottom, cr);
    if (!hdcCtl)
        ReleaseDC(hwndCtl, hdc);
}

void PaintEtchedPanel(HDC hdc, const RECT *prc, int d)
{
    const int L = prc->left, T = prc->top, R = prc->right, B = prc->bottom;
    HGDIOBJ hpenOld = SelectObject(hdc, GetStockObject(NULL_PEN));
    HBRUSH hbrFace = CreateSolidBrush(GetSysColor(COLOR_BTNFACE));
    HGDIOBJ hbrOld = SelectObject(hdc, hbrFace);
    Rectangle(hdc, L, T, R, B);
    SelectObject(hdc, hpenOld);

    HPEN hpenHighlight = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNHIGHLIGHT));
    hpenOld = SelectObject(hdc, hpenHighlight);
    if (d != 0)
        Rectangle(hdc, L + d + 1, T + d + 1, R - d, B - d);
    SelectObject(hdc, hpenOld);
    SelectObject(hdc, hbrOld);
    DeleteObject(hpenHighlight);
    DeleteObject(hbrFace);

    HPEN hpenShadow = CreatePen(PS_SOLID, 1, GetSysColor(COLOR_BTNSHADOW));
    hpenOld = SelectObject(hdc, hpenShadow);
    if (d != 0) {
        MoveToEx(hdc, L + d, B - d - 1, nullptr);
        LineTo(hdc, L + d, T + d);
        LineTo(hdc, R - d, T + d);
        MoveToEx(hdc, L + d + 2, B - d - 2, nullptr);
        LineTo(hdc, R - d - 2, B - d - 2);
        LineTo(hdc, R - d - 2, T + d + 1);
    }
    SelectObject(hdc, hpenOld);
    DeleteObject(hpenShadow);
}

void PaintDialogFace(HWND hDlg)
{
    PAINTSTRUCT ps;
    HDC hdc = BeginPaint(hDlg, &ps);
    RECT rc;
    GetClientRect(hDlg, &rc);
    PaintEtchedPanel(hdc, &rc, 3);
    EndPaint(hDlg, &ps);
}

// Answers TRUE for a handled message, FALSE otherwise, and a brush for the colour messages.
extern "C" INT_PTR CALLBACK ThermoDlgProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg) {
    case WM_INITDIALOG:
        return OnInitDialog(hDlg);
    case WM_PAINT:
        PaintDialogFace(hDlg);
        return TRUE;
    case WM_COMMAND:
        return OnCommand(hDlg, LOWORD(wParam));
    case WM_NCDESTROY:
        if (g_controls.hDlg == hDlg)
            g_controls.hDlg = nullptr;
        return FALSE;
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSTATIC:
        if (reinterpret_cast<HWND>(lParam) == ControlsOf(hDlg).hwndGauge) {
            // The white background goes down first, so a lower percentage shows correctly.
            RECT rc;
            GetClientRect(reinterpret_cast<HWND>(lParam), &rc);
            FillGaugeRect(reinterpret_cast<HDC>(wParam), rc.left, rc.top, rc.right, rc.bottom,
                          THERMO_BACKGROUND);
            PaintGaugeFill(reinterpret_cast<HWND>(lParam), g_thermo.nPercent, THERMO_FILL,
                           reinterpret_cast<HDC>(wParam));
        }
        return static_cast<INT_PTR>(DefWindowProcA(hDlg, WM_CTLCOLORBTN, 0, 0));
    default:
        return FALSE;
    }
}
