#include "dialog_answerer.h"

#include <cstdio>
#include <cstdlib>

struct Answerer {
    DialogAnswers *pAnswers;
    HANDLE hStop;
    HANDLE hThread;
    std::vector<HWND> handled;
    HANDLE hStarted;
    bool fAnsweredOne;
};

namespace {

constexpr int kBlockList = 201, kConvert = 202, kConvertAll = 203, kGauge = 104, kPercent = 105;

using Watch = Answerer;

void (*g_pfnPercent)(int) = nullptr;
void (*g_pfnBeforeMessage)() = nullptr;

// A message box holds its text in static 0xFFFF; so does the progress dialog its gauge frame.
bool IsMessageBox(HWND hwnd)
{
    return GetDlgItem(hwnd, 0xFFFF) != nullptr && !GetDlgItem(hwnd, kGauge) &&
           !GetDlgItem(hwnd, kBlockList);
}

std::string WindowTextOf(HWND hwnd)
{
    char sz[512] = "";
    GetWindowTextA(hwnd, sz, sizeof sz);
    return sz;
}

// The lines are read as the list holds them, in UTF-16 (the code page's texts convert both ways
// unchanged), and go through one conversion to UTF-8, joined by line feeds: a conversion or
// two a line would cost as much as reading the list.
void ReadLines(HWND hwndList, std::vector<std::string> *pLines)
{
    LRESULT n = SendMessageW(hwndList, LB_GETCOUNT, 0, 0);
    std::wstring wide;
    for (LRESULT i = 0; i < n; ++i) {
        wchar_t wsz[256] = L"";
        if (SendMessageW(hwndList, LB_GETTEXTLEN, i, 0) < LRESULT(sizeof wsz / sizeof wsz[0]))
            SendMessageW(hwndList, LB_GETTEXT, i, reinterpret_cast<LPARAM>(wsz));
        wide += wsz;
        wide += L'\n';
    }
    int cb = WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0, nullptr,
                                 nullptr);
    std::string strUtf8(size_t(cb), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), strUtf8.data(), cb, nullptr,
                        nullptr);
    for (size_t i = 0, iEnd; (iEnd = strUtf8.find('\n', i)) != std::string::npos; i = iEnd + 1)
        pLines->push_back(strUtf8.substr(i, iEnd - i));
}

// Read from the watching thread, every line would cost a round trip to the chooser's thread
// for each message (milliseconds a line under Wine); a hook in the chooser's thread reads the
// whole list there at once, when the watcher's nudge arrives.
struct ListRead {
    HWND hwndDlg;
    HWND hwndList;
    std::vector<std::string> *pLines;
    HANDLE hDone;
    bool fRead;
};

ListRead *g_pListRead;

LRESULT CALLBACK ReadListInItsThread(int nCode, WPARAM wParam, LPARAM lParam)
{
    const MSG *pmsg = reinterpret_cast<const MSG *>(lParam);
    ListRead *pr = g_pListRead;
    if (nCode == HC_ACTION && wParam == PM_REMOVE && pr && !pr->fRead &&
        pmsg->hwnd == pr->hwndDlg && pmsg->message == WM_NULL) {
        pr->fRead = true;
        ReadLines(pr->hwndList, pr->pLines);
        SetEvent(pr->hDone);
    }
    return CallNextHookEx(nullptr, nCode, wParam, lParam);
}

void ReadListOf(HWND hwnd, HWND hwndList, std::vector<std::string> *pLines)
{
    ListRead read{hwnd, hwndList, pLines, CreateEventA(nullptr, TRUE, FALSE, nullptr), false};
    g_pListRead = &read;
    HHOOK hHook = SetWindowsHookExA(WH_GETMESSAGE, ReadListInItsThread, nullptr,
                                    GetWindowThreadProcessId(hwnd, nullptr));
    if (hHook) {
        PostMessageA(hwnd, WM_NULL, 0, 0);
        while (WaitForSingleObject(read.hDone, 100) == WAIT_TIMEOUT && IsWindow(hwnd)) {
        }
        UnhookWindowsHookEx(hHook);
    }
    g_pListRead = nullptr;
    CloseHandle(read.hDone);
    if (!read.fRead)
        ReadLines(hwndList, pLines);
}

void Answer(Watch *pw, HWND hwnd)
{
    DialogAnswers *pa = pw->pAnswers;
    if (IsMessageBox(hwnd)) {
        if (g_pfnBeforeMessage)
            g_pfnBeforeMessage();
        std::fprintf(stderr, "vxwflt: [%s] %s\n", AcpToUtf8(WindowTextOf(hwnd).c_str()).c_str(),
                     AcpToUtf8(WindowTextOf(GetDlgItem(hwnd, 0xFFFF)).c_str()).c_str());
        std::fflush(stderr);
        ++pa->nBoxes;
        PostMessageA(hwnd, WM_COMMAND, IDOK, 0);
        return;
    }
    HWND hwndList = GetDlgItem(hwnd, kBlockList);
    if (!hwndList || pa->choice == DialogAnswers::CHOOSE_NONE)
        return;
    // Every choice records the chooser's lines, so that a command can check them afterwards.
    ReadListOf(hwnd, hwndList, &pa->lines);
    switch (pa->choice) {
    case DialogAnswers::CHOOSE_ALL:
        PostMessageA(hwnd, WM_COMMAND, kConvertAll, 0);
        break;
    case DialogAnswers::CHOOSE_BLOCKS:
        SendMessageA(hwndList, LB_SETSEL, FALSE, -1);
        for (int n : pa->blocks)
            SendMessageA(hwndList, LB_SETSEL, TRUE, n);
        PostMessageA(hwnd, WM_COMMAND, kConvert, 0);
        break;
    case DialogAnswers::READ_AND_CANCEL:
        PostMessageA(hwnd, WM_COMMAND, IDCANCEL, 0);
        break;
    default:
        break;
    }
}

BOOL CALLBACK Visit(HWND hwnd, LPARAM lp)
{
    auto *pw = reinterpret_cast<Watch *>(lp);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    char szClass[16] = "";
    GetClassNameA(hwnd, szClass, sizeof szClass);
    if (pid != GetCurrentProcessId() || lstrcmpA(szClass, "#32770") != 0 || !IsWindowVisible(hwnd))
        return TRUE;
    // The progress dialog's percentage, for the terminal's bar; read from the window's own
    // text, as a message to the busy thread that owns it would wait for its next pump.
    if (HWND hwndPercent = GetDlgItem(hwnd, kPercent); hwndPercent && GetDlgItem(hwnd, kGauge)) {
        wchar_t wsz[16] = L"";
        if (g_pfnPercent && InternalGetWindowText(hwndPercent, wsz, 16) > 0)
            g_pfnPercent(int(std::wcstol(wsz, nullptr, 10)));
        return TRUE;
    }
    for (HWND h : pw->handled)
        if (h == hwnd)
            return TRUE;
    // The progress dialog is left to the user; only the chooser and message boxes are answered.
    if (IsMessageBox(hwnd) || GetDlgItem(hwnd, kBlockList)) {
        pw->handled.push_back(hwnd);
        pw->fAnsweredOne = true;
        Answer(pw, hwnd);
    }
    return TRUE;
}

DWORD WINAPI WatchProc(LPVOID pv)
{
    auto *pw = static_cast<Watch *>(pv);
    // The library forgets its current picture when a thread starts; this one's start is over
    // once it runs, and StartAnswering waits for that.
    SetEvent(pw->hStarted);
    // The library's first dialog comes up within milliseconds of the call: looked for at once
    // and every millisecond until one is answered, a chooser is not left waiting a poll's
    // period on each file of a batch; then slower, so as not to slow the library's own window
    // work.
    const ULONGLONG msStart = GetTickCount64();
    for (DWORD msWait = 0; WaitForSingleObject(pw->hStop, msWait) == WAIT_TIMEOUT;
         msWait = !pw->fAnsweredOne && GetTickCount64() - msStart < 200 ? 1 : 10) {
        EnumWindows(Visit, reinterpret_cast<LPARAM>(pw));
        // A handle may be reused by a later window once the earlier one is gone.
        std::vector<HWND> alive;
        for (HWND h : pw->handled)
            if (IsWindow(h))
                alive.push_back(h);
        pw->handled.swap(alive);
    }
    return 0;
}

} // namespace

void SetProgressHandlers(void (*pfnPercent)(int nPercent), void (*pfnBeforeMessage)())
{
    g_pfnPercent = pfnPercent;
    g_pfnBeforeMessage = pfnBeforeMessage;
}

Answerer *StartAnswering(DialogAnswers *pAnswers)
{
    auto *pa = new Answerer{pAnswers, CreateEventA(nullptr, TRUE, FALSE, nullptr), nullptr, {},
                            CreateEventA(nullptr, TRUE, FALSE, nullptr), false};
    pa->hThread = CreateThread(nullptr, 0, WatchProc, pa, 0, nullptr);
    if (pa->hThread)
        WaitForSingleObject(pa->hStarted, INFINITE);
    return pa;
}

void StopAnswering(Answerer *pa)
{
    SetEvent(pa->hStop);
    WaitForSingleObject(pa->hThread, INFINITE);
    CloseHandle(pa->hThread);
    CloseHandle(pa->hStop);
    CloseHandle(pa->hStarted);
    delete pa;
}

bool DisplayCanShowDialogs()
{
    USEROBJECTFLAGS uof = {};
    DWORD cbNeeded = 0;
    if (GetUserObjectInformationW(GetProcessWindowStation(), UOI_FLAGS, &uof, sizeof uof,
                                  &cbNeeded) &&
        !(uof.dwFlags & WSF_VISIBLE))
        return false;
    // Wine names its graphics drivers in the user's registry, first choice first; "null"
    // creates windows that no screen shows.
    HKEY hkey;
    if (RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Wine\\Drivers", 0, KEY_READ, &hkey) ==
        ERROR_SUCCESS) {
        char sz[64] = "";
        DWORD cb = sizeof sz - 1, dwType = 0;
        const bool fGot = RegQueryValueExA(hkey, "Graphics", nullptr, &dwType,
                                           reinterpret_cast<BYTE *>(sz), &cb) == ERROR_SUCCESS &&
                          dwType == REG_SZ;
        RegCloseKey(hkey);
        if (fGot && _strnicmp(sz, "null", 4) == 0 && (sz[4] == '\0' || sz[4] == ','))
            return false;
    }
    return true;
}

std::string AcpToUtf8(const char *psz)
{
    int cwch = MultiByteToWideChar(CP_ACP, 0, psz, -1, nullptr, 0);
    std::wstring wide(cwch, L'\0');
    MultiByteToWideChar(CP_ACP, 0, psz, -1, wide.data(), cwch);
    int cb = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
    std::string out(cb, '\0');
    WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, out.data(), cb, nullptr, nullptr);
    if (!out.empty() && out.back() == '\0')
        out.pop_back();
    return out;
}
