// Native stand-in for moveable global blocks: plain heap memory, with a way for tests to make
// an allocation fail.
#include <cstdlib>
#include <cstring>

#include "frame/global_block.h"

namespace {
int g_nFailIn;  // counts down to the failing allocation; 0 is off
}

void SetGlobalAllocFailure(int nth)
{
    g_nFailIn = nth;
}

void *GlobalBlockAlloc(UINT uFlags, DWORD cb)
{
    if (g_nFailIn > 0 && --g_nFailIn == 0)
        return nullptr;
    void *pv = std::malloc(cb ? cb : 1);
    if (pv && (uFlags & GMEM_ZEROINIT))
        std::memset(pv, 0, cb);
    return pv;
}

void GlobalBlockFree(void *pv)
{
    std::free(pv);
}
