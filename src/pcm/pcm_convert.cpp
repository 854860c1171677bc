// placeholder until the converter lands
#include <vxwflt.h>
extern "C" DWORD WINAPI PCMToPCM(LPPCMCONVERT) { return 81; }
extern "C" DWORD WINAPI PCMToPCMGetBufferRatio(LPPCMCONVERT) { return 2; }
extern "C" float WINAPI PCMToPCMGetRatio(LPPCMCONVERT) { return 1.0f; }
