// The converter's exports with the library prefix: forwarders, and the one that shows a
// failure to the user instead of returning it.
#include "frame/shell_win32.h"

extern "C" BOOL WINAPI vxWFLTPCMToPCM(LPPCMCONVERT pcc)
{
    const WORD wCode = static_cast<WORD>(PCMToPCM(pcc));
    if (wCode != VXERR_NONE) {
        ShowError(pcc->hwndOwner, wCode);
        return FALSE;
    }
    return TRUE;
}

extern "C" DWORD WINAPI vxWFLTPCMToPCMGetBufferRatio(LPPCMCONVERT pcc)
{
    return PCMToPCMGetBufferRatio(pcc);
}

extern "C" float WINAPI vxWFLTPCMToPCMGetRatio(LPPCMCONVERT pcc)
{
    return PCMToPCMGetRatio(pcc);
}
