// Entry callback and the two life-cycle exports.
#include "frame/library_state.h"
#include "frame/shell_win32.h"

HINSTANCE g_hInstance;

extern "C" BOOL WINAPI DllMain(HINSTANCE hinst, DWORD, LPVOID)
{
    // Every notification, thread attach and detach included, forgets the listing target and
    // the current picture; the load is never refused.
    g_hInstance = hinst;
    ResetLibraryState();
    return TRUE;
}

extern "C" BOOL WINAPI WEP(int)
{
    return TRUE;
}

extern "C" BOOL WINAPI vxWFLTInitDLL(DWORD)
{
    return TRUE;
}
