#include <gtest/gtest.h>

#include <windows.h>

namespace {

// The library forgets its current picture whenever a thread starts in the process, and Wine
// starts some of its own the first time a program makes windows. Making a few here, before any
// test runs, keeps those starts out of the tests' own sequences.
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
    HWND hwndDlg = CreateDialogIndirectParamA(GetModuleHandleA(nullptr), pdt, nullptr,
                                              QuietDlgProc, 0);
    HWND hwndEdit = CreateWindowExA(0, "EDIT", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                    GetModuleHandleA(nullptr), nullptr);
    HWND hwndStatic = CreateWindowExA(0, "STATIC", "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                      GetModuleHandleA(nullptr), nullptr);
    for (int i = 0; i < 5; ++i) {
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

} // namespace

int main(int argc, char **argv)
{
    testing::InitGoogleTest(&argc, argv);
    StartTheWindowSystem();
    return RUN_ALL_TESTS();
}
