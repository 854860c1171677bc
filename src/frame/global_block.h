// Moveable global memory blocks, locked while in use and released through GlobalHandle on
// every way out (GlobalBlock makes that certain).
#pragma once
#ifdef _WIN32
#include <windows.h>
#else
#include "platform_types.h"
#endif

// Allocates with the given GMEM_ flags and locks; null when either step fails.
void *GlobalBlockAlloc(UINT uFlags, DWORD cb);
// Unlocks and frees a block from GlobalBlockAlloc; null is ignored.
void GlobalBlockFree(void *pv);

class GlobalBlock {
public:
    GlobalBlock(UINT uFlags, DWORD cb) : pv_(GlobalBlockAlloc(uFlags, cb)) {}
    ~GlobalBlock() { GlobalBlockFree(pv_); }
    GlobalBlock(const GlobalBlock &) = delete;
    GlobalBlock &operator=(const GlobalBlock &) = delete;
    BYTE *get() const { return static_cast<BYTE *>(pv_); }
    explicit operator bool() const { return pv_ != nullptr; }
    // Hands the block on (to the host); the guard no longer frees it.
    void *release()
    {
        void *pv = pv_;
        pv_ = nullptr;
        return pv;
    }

private:
    void *pv_;
};

#ifndef _WIN32
// Native builds only: make the n-th allocation from now fail (1 = the next one); 0 turns
// failures off. Lets tests reach the out-of-memory paths.
void SetGlobalAllocFailure(int nth);
#endif
