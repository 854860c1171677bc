// Painting a packed bitmap at its own size, its upper-left corner at (x, y).
#include "annotations/dib_header.h"
#include "frame/library_state.h"
#include "frame/shell_win32.h"

extern "C" void WINAPI vxWFLTPaintPict(HDC hdc, int x, int y, DWORD, const BITMAPINFO *pbmi)
{
    if (!pbmi)
        return;
    SetStretchBltMode(hdc, COLORONCOLOR);
    // The current picture's block is known to end where its size says; the painting would
    // read the whole of its bits.
    if (pbmi == g_state.pPicture && !DibFits(pbmi, g_state.cbPicture))
        return;
    const WORD cx = DibWidth(pbmi), cy = DibHeight(pbmi);
    SetDIBitsToDevice(hdc, x, y, cx, cy, 0, 0, 0, cy, DibBits(pbmi), pbmi, DIB_RGB_COLORS);
}
