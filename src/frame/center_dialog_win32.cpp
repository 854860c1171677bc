// Dialog placement shared by the progress dialog and the voice block chooser.
#include "frame/shell_win32.h"

namespace {

// Near edge first, far edge last: a window larger than the screen ends flush with the far
// edge at a negative position.
int ClampToScreen(int pos, int extent, int screen)
{
    if (pos <= 0)
        pos = 0;
    if (screen < pos + extent)
        pos = screen - extent;
    return pos;
}

}  // namespace

void CenterDialog(HWND hwndRef, HWND hwndMove)
{
    RECT rcMove, rcRef;
    GetWindowRect(hwndMove, &rcMove);
    int cxScreen = GetSystemMetrics(SM_CXSCREEN);
    int cyScreen = GetSystemMetrics(SM_CYSCREEN);
    if (hwndRef)
        GetWindowRect(hwndRef, &rcRef);
    else
        SetRect(&rcRef, 0, 0, cxScreen, cyScreen);
    int w = rcMove.right - rcMove.left;
    int h = rcMove.bottom - rcMove.top;
    int xCentre = rcRef.left + (rcRef.right - rcRef.left) / 2;
    int yCentre = rcRef.top + (rcRef.bottom - rcRef.top) / 2;
    int x = ClampToScreen(xCentre - w / 2, w, cxScreen);
    int y = ClampToScreen(yCentre - h / 2, h, cyScreen);
    MoveWindow(hwndMove, x, y, w, h, FALSE);
}
