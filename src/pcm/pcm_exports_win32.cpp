#include "frame/shell.h"
extern "C" BOOL WINAPI vxWFLTPCMToPCM(LPPCMCONVERT p) { DWORD c = PCMToPCM(p) & 0xFFFF; if (c) { ShowError(p->hwndOwner, (WORD)c); return FALSE; } return TRUE; }
extern "C" DWORD WINAPI vxWFLTPCMToPCMGetBufferRatio(LPPCMCONVERT p) { return PCMToPCMGetBufferRatio(p); }
extern "C" float WINAPI vxWFLTPCMToPCMGetRatio(LPPCMCONVERT p) { return PCMToPCMGetRatio(p); }
