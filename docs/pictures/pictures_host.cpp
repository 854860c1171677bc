// Shows one of the library's dialogs as a host would and keeps it up until it is killed, so
// that tools/pictures can photograph it: "thermo PERCENT [nocancel]" or "chooser FILE.voc".
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <vxwflt.h>

namespace {

// GetMessageA returns 0 for WM_QUIT and -1 for an error; the comparison with 0 ends the loop on
// both.
void PumpForever()
{
    MSG msg;
    while (GetMessageA(&msg, nullptr, 0, 0) > 0) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// An owner for the dialogs, as large as the screen. STATIC is a system class, so none has to be
// registered, and without WS_VISIBLE the window is not shown on creation.
HWND HostWindow()
{
    HWND hwnd = CreateWindowExA(0, "STATIC", "host", WS_POPUP, 0, 0, GetSystemMetrics(SM_CXSCREEN),
                                GetSystemMetrics(SM_CYSCREEN), nullptr, nullptr,
                                GetModuleHandleA(nullptr), nullptr);
    return hwnd;
}

// Prints left, top, width and height: edges 100, 50, 500, 250 give "100 50 400 200". The flush
// matters because the process stays up until killed, which would lose buffered output.
void PrintRect(HWND hwnd)
{
    RECT rc;
    GetWindowRect(hwnd, &rc);
    std::printf("%ld %ld %ld %ld\n", rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
    std::fflush(stdout);
}

int Thermo(int nPercent, bool fNoCancel)
{
    THERMODLGINFO info{};
    info.dwFlags = THERMO_CONVERT | (fNoCancel ? THERMO_NOCANCEL : 0);
    std::strcpy(info.szText, "HELLO.VOC");
    info.cbTotal = 5000000;
    info.hwndOwner = HostWindow();
    HWND hwnd = vxWFLTCreateThermoDlg(&info);
    if (!hwnd)
        return 1;
    // 40 percent gives 2,000,000 of the 5,000,000 bytes.
    info.cbDone = static_cast<DWORD>(5000000ull * nPercent / 100);
    info.nPercent = nPercent;
    // About half a second of updates, 20 times 25 ms, emptying the message queue each time so the
    // dialog can paint before its place is printed.
    for (int i = 0; i < 20; ++i) {
        MSG msg;
        while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&msg);
        vxWFLTUpdateThermoDlg(&info, FALSE);
        Sleep(25);
    }
    PrintRect(hwnd);
    PumpForever();
    return 0;
}

// Runs on its own thread, as Chooser's is inside the conversion call while the dialog is up. Looks
// for a window of the system's dialog class every 10 ms, 400 times at most, then gives up without
// printing.
DWORD WINAPI ReportChooser(LPVOID)
{
    for (int i = 0; i < 400; ++i) {
        if (HWND hwnd = FindWindowA("#32770", nullptr)) {
            Sleep(300);
            PrintRect(hwnd);
            return 0;
        }
        Sleep(10);
    }
    return 1;
}

int Chooser(const char *pszFile)
{
    HMMIO hmmioSrc = mmioOpenA(const_cast<char *>(pszFile), nullptr, MMIO_READ);
    if (!hmmioSrc)
        return 1;
    char szDst[MAX_PATH];
    GetTempPathA(MAX_PATH, szDst);
    // GetTempPathA ends the path with a backslash, so the name can follow directly.
    std::strcat(szDst, "pictures.wav");
    HMMIO hmmioDst = mmioOpenA(szDst, nullptr, MMIO_CREATE | MMIO_READWRITE);
    PCMWAVEFORMAT wf{};
    FILECONVERT fc{};
    fc.hmmioSrc = hmmioSrc;
    fc.pszSrcFile = pszFile;
    fc.hmmioDst = hmmioDst;
    fc.pszDstFile = szDst;
    fc.pwfxDst = reinterpret_cast<LPWAVEFORMATEX>(&wf);
    fc.hwndOwner = HostWindow();
    // Has to start before the conversion call, which holds this thread.
    CreateThread(nullptr, 0, ReportChooser, nullptr, 0, nullptr);
    vxWFLTVOC2WAV(&fc);
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc >= 3 && std::strcmp(argv[1], "thermo") == 0)
        return Thermo(std::atoi(argv[2]), argc >= 4 && std::strcmp(argv[3], "nocancel") == 0);
    if (argc >= 3 && std::strcmp(argv[1], "chooser") == 0)
        return Chooser(argv[2]);
    std::fprintf(stderr, "usage: pictures_host thermo PERCENT [nocancel] | chooser FILE.voc\n");
    return 2;
}
