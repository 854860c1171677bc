// Process-wide state of the progress dialog, shared by its three exports and its window.
#pragma once
#include <windows.h>

#include "resource.h"

// Gauge colours: white background, blue fill.
#define THERMO_BACKGROUND RGB(255, 255, 255)
#define THERMO_FILL       RGB(0, 0, 255)

struct ThermoState {
    char szStatus[128];
    char szTotal[128];
    char szDone[128];
    char szCaption[128];
    BOOL fNoCancel;
    LONG nPercent;
    HWND hwndDlg;
    HWND hwndOwner;
    BOOL fCancelled;
};

extern ThermoState g_thermo;

// The percentage as the dialog shows it: negative values read as 0.
inline UINT ShownPercent(LONG nPercent)
{
    return nPercent < 0 ? 0u : static_cast<UINT>(nPercent);
}

void PaintEtchedPanel(HDC hdc, const RECT *prc, int nInset);
// A dialog's WM_PAINT: its client area as an etched panel with the inset of 3.
void PaintDialogFace(HWND hDlg);
void FillGaugeRect(HDC hdc, int left, int top, int right, int bottom, COLORREF cr);
// The gauge's fill for nPercent, painted into hdcCtl (the control's own, during its paint) or,
// when that is null, through a DC of the control's.
void PaintGaugeFill(HWND hwndGauge, LONG nPercent, COLORREF cr, HDC hdcCtl = nullptr);
