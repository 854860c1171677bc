#include <gtest/gtest.h>

#include <windows.h>
#include <tlhelp32.h>

#include <algorithm>
#include <atomic>

namespace {

// Threads that have run their attach notifications. The program's own TLS callback runs after
// the DLLs' entry points for the same thread, so a thread seen here has reset the library too.
constexpr int kMaxThreads = 256;
std::atomic<DWORD> g_adwAttached[kMaxThreads];
std::atomic<int> g_cAttached;

void NTAPI NoteThreadAttach(PVOID, DWORD dwReason, PVOID)
{
    if (dwReason != DLL_THREAD_ATTACH)
        return;
    const int i = g_cAttached.fetch_add(1);
    if (i < kMaxThreads)
        g_adwAttached[i] = GetCurrentThreadId();
}

bool HasAttached(DWORD dwThread)
{
    const int c = std::min(g_cAttached.load(), kMaxThreads);
    for (int i = 0; i < c; ++i)
        if (g_adwAttached[i] == dwThread)
            return true;
    return false;
}

// True once every other thread of the process has run its attach notifications.
bool EveryThreadAttached()
{
    HANDLE hSnap = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (hSnap == INVALID_HANDLE_VALUE)
        return true;
    THREADENTRY32 te = {};
    te.dwSize = sizeof te;
    bool fAll = true;
    for (BOOL f = Thread32First(hSnap, &te); f && fAll; f = Thread32Next(hSnap, &te))
        if (te.th32OwnerProcessID == GetCurrentProcessId() &&
            te.th32ThreadID != GetCurrentThreadId() && !HasAttached(te.th32ThreadID))
            fAll = false;
    CloseHandle(hSnap);
    return fAll;
}

// The library forgets its current picture whenever a thread starts in the process. Wine starts
// some of its own the first time a program makes windows, and GoogleTest one the first time a
// thread keeps a trace (SCOPED_TRACE), to watch that thread's end. Starting them all here, and
// waiting until they have run (a loaded machine can keep one waiting for a while), keeps their
// starts out of the tests' own sequences.
INT_PTR CALLBACK QuietDlgProc(HWND, UINT, WPARAM, LPARAM)
{
    return FALSE;
}

void StartTheWindowSystem()
{
    // A dialog with an edit control, as hosts and the library make them.
    alignas(4) WORD awTemplate[64] = {};
    auto *pdt = reinterpret_cast<DLGTEMPLATE *>(awTemplate);
    pdt->style = WS_POPUP;
    pdt->cdit = 1;
    pdt->cx = 100;
    pdt->cy = 50;
    WORD *pw = awTemplate + sizeof(DLGTEMPLATE) / sizeof(WORD) + 3;  // no menu, class, title
    pw = reinterpret_cast<WORD *>((reinterpret_cast<ULONG_PTR>(pw) + 3) & ~ULONG_PTR(3));
    auto *pdit = reinterpret_cast<DLGITEMTEMPLATE *>(pw);
    pdit->style = WS_CHILD | WS_VISIBLE | WS_BORDER;
    pdit->cx = 80;
    pdit->cy = 12;
    pdit->id = 1;
    pw = reinterpret_cast<WORD *>(pdit + 1);
    pw[0] = 0xFFFF;
    pw[1] = 0x0081;  // EDIT
    HWND hwndDlg = CreateDialogIndirectParamA(GetModuleHandleA(nullptr), pdt, nullptr, QuietDlgProc,
                                              0);
    HWND hwndEdit = CreateWindowExA(0, "EDIT", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                    GetModuleHandleA(nullptr), nullptr);
    HWND hwndStatic = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                      GetModuleHandleA(nullptr), nullptr);
    {
        SCOPED_TRACE("starting the trace's watcher");
    }
    for (int i = 0; i < 500 && (i < 5 || !EveryThreadAttached()); ++i) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        Sleep(10);
    }
    if (hwndDlg)
        DestroyWindow(hwndDlg);
    DestroyWindow(hwndStatic);
    DestroyWindow(hwndEdit);
}

}  // namespace

// The program's TLS callback, in the section the run-time's TLS directory spans.
extern "C" __attribute__((section(".CRT$XLB"), used))
const PIMAGE_TLS_CALLBACK g_pfnNoteThreadAttach = NoteThreadAttach;

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    StartTheWindowSystem();
    return RUN_ALL_TESTS();
}
