/*
 * Hands out locked pointers instead of handles: freeing finds the handle from the pointer, unlocks
 * it, then releases it.
 */
#include "frame/global_block.h"

void *GlobalBlockAlloc(UINT uFlags, DWORD cb)
{
    HGLOBAL h = GlobalAlloc(uFlags, cb);
    if (!h)
        return nullptr;
    void *pv = GlobalLock(h);
    if (!pv)
        GlobalFree(h);
    return pv;
}

void GlobalBlockFree(void *pv)
{
    if (!pv)
        return;
    HGLOBAL h = GlobalHandle(pv);
    GlobalUnlock(h);
    GlobalFree(h);
}
