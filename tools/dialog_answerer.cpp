#include "dialog_answerer.h"

#include <cstdio>
#include <cstdlib>

#include <atomic>

struct Answerer {
    DialogAnswers *pAnswers = nullptr;
    HHOOK hHook = nullptr;      // WH_CBT: every window made, activated and destroyed
    HHOOK hFilter = nullptr;    // WH_MSGFILTER, in its place once the chooser is answered
    bool fToFilter = false;     // the chooser answered: the next window event swaps the hooks
    std::vector<HWND> handled;  // answered in this call: a dialog activated again is not
    std::vector<HWND> boxes;    // message boxes answered and not yet printed
};

namespace {

constexpr int kBlockList = 201, kConvert = 202, kConvertAll = 203, kGauge = 104, kPercent = 105;

void (*g_pfnPercent)(int) = nullptr;
void (*g_pfnBeforeMessage)() = nullptr;

// The call being answered on the calling thread; the hook has no other way to it.
Answerer *g_pAnswering = nullptr;

// The progress dialog and its percentage control while one shows, the control for the reading
// thread: set and cleared by the hook on the calling thread.
std::atomic<HWND> g_hwndPercent{nullptr};
HWND g_hwndProgress = nullptr;
// Whether a host's reading thread follows the progress dialog, which only the window hook finds.
bool g_fFollowsProgress = false;

// A message box's line and a redraw of the progress bar from the reading thread would mix on
// the terminal: the bar is cleared and the line printed under this lock, which the reading
// thread takes for each percentage.
SRWLOCK g_terminal = SRWLOCK_INIT;

struct TerminalLock {
    TerminalLock() { AcquireSRWLockExclusive(&g_terminal); }
    ~TerminalLock() { ReleaseSRWLockExclusive(&g_terminal); }
    TerminalLock(const TerminalLock &) = delete;
    TerminalLock &operator=(const TerminalLock &) = delete;
};

// The controls that tell the library's dialogs apart: a message box holds its text in static
// 0xFFFF, and so does the progress dialog its gauge frame; the chooser holds its list. Looked up
// once for each activation, as every look-up is a round trip to Wine's server.
struct DialogParts {
    HWND hwndList, hwndGauge, hwndText;
};

DialogParts PartsOf(HWND hwnd)
{
    return {GetDlgItem(hwnd, kBlockList), GetDlgItem(hwnd, kGauge), GetDlgItem(hwnd, 0xFFFF)};
}

bool IsMessageBox(const DialogParts &parts)
{
    return parts.hwndText && !parts.hwndGauge && !parts.hwndList;
}

bool IsDialog(HWND hwnd)
{
    char szClass[16] = "";
    GetClassNameA(hwnd, szClass, sizeof szClass);
    return lstrcmpA(szClass, "#32770") == 0;
}

std::string WindowTextOf(HWND hwnd)
{
    char sz[512] = "";
    GetWindowTextA(hwnd, sz, sizeof sz);
    return sz;
}

// The chooser's UTF-16 lines, each ended by a line feed, in UTF-8: one conversion for them all,
// as a conversion a line would cost as much as reading the list.
void AppendUtf8(const std::wstring &wide, std::string *pstr)
{
    const int cb = WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), nullptr, 0,
                                       nullptr, nullptr);
    const size_t cbOld = pstr->size();
    pstr->resize(cbOld + size_t(cb));
    WideCharToMultiByte(CP_UTF8, 0, wide.data(), int(wide.size()), pstr->data() + cbOld, cb,
                        nullptr, nullptr);
}

// The lines as the list holds them, in UTF-16 (the code page's texts convert both ways
// unchanged).
void ReadLines(HWND hwndList, std::string *pLines)
{
    // The list is this thread's own window: its procedure is called directly, as a message sent
    // costs Wine more than the list's own work for it.
    const auto proc = reinterpret_cast<WNDPROC>(GetWindowLongPtrW(hwndList, GWLP_WNDPROC));
    auto call = [&](UINT uMsg, WPARAM wParam, LPARAM lParam) {
        return proc ? CallWindowProcW(proc, hwndList, uMsg, wParam, lParam)
                    : SendMessageW(hwndList, uMsg, wParam, lParam);
    };
    LRESULT n = call(LB_GETCOUNT, 0, 0);
    std::wstring wide;
    for (LRESULT i = 0; i < n; ++i) {
        wchar_t wsz[256] = L"";
        if (call(LB_GETTEXTLEN, WPARAM(i), 0) < LRESULT(sizeof wsz / sizeof wsz[0]))
            call(LB_GETTEXT, WPARAM(i), reinterpret_cast<LPARAM>(wsz));
        wide += wsz;
        wide += L'\n';
    }
    AppendUtf8(wide, pLines);
}

// The chooser's list as the library fills it: the lines are kept as they are added, since
// asking the list for each one afterwards (its length, then its text) costs Wine as much again
// as adding it. The list's own procedure does all the work; the lines are only used when they
// are all the list holds, else the list is read.
struct ListCapture {
    HWND hwnd = nullptr;
    WNDPROC pfnList = nullptr;
    std::wstring wide;  // the lines added, each ended by a line feed
    LRESULT nLines = 0;
    bool fExact = true;  // false once the list changed in any other way than a line at its end
    std::string *pLinesOut = nullptr;  // where the lines go as the list goes, when answered early
};
ListCapture g_capture;

void ChooserLines(HWND hwndList, std::string *pLines);

LRESULT CALLBACK CapturingListProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    const WNDPROC pfn = g_capture.pfnList;
    if (uMsg == WM_DESTROY && g_capture.pLinesOut) {
        std::string *pLines = g_capture.pLinesOut;
        g_capture.pLinesOut = nullptr;
        ChooserLines(hwnd, pLines);
    }
    const LRESULT r = CallWindowProcW(pfn, hwnd, uMsg, wParam, lParam);
    switch (uMsg) {
    case LB_ADDSTRING:
        if (r == g_capture.nLines && lParam) {
            g_capture.wide += reinterpret_cast<const wchar_t *>(lParam);
            g_capture.wide += L'\n';
            ++g_capture.nLines;
        } else if (r >= 0) {
            g_capture.fExact = false;
        }
        break;
    case LB_INSERTSTRING:
    case LB_DELETESTRING:
    case LB_RESETCONTENT:
    case LB_DIR:
    case LB_SETCOUNT:
        g_capture.fExact = false;
        break;
    case WM_NCDESTROY:
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(pfn));
        g_capture = ListCapture{};
        break;
    default:
        break;
    }
    return r;
}

void PostChooserAnswer(Answerer *pw, HWND hDlg, HWND hwndList);

// A list being made for a chooser of this thread: kept as it is filled, and the chooser
// answered.
void CaptureIfChooserList(Answerer *pw, HWND hwnd, const CBT_CREATEWNDA *pcw)
{
    if (g_capture.hwnd || !pcw || !pcw->lpcs ||
        pcw->lpcs->hMenu != reinterpret_cast<HMENU>(INT_PTR(kBlockList)) ||
        !(pcw->lpcs->style & WS_CHILD) || !pcw->lpcs->hwndParent)
        return;
    char szClass[16] = "";
    GetClassNameA(hwnd, szClass, sizeof szClass);
    if (lstrcmpiA(szClass, "ListBox") != 0)
        return;
    g_capture.hwnd = hwnd;
    g_capture.pfnList = reinterpret_cast<WNDPROC>(
        SetWindowLongPtrW(hwnd, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(CapturingListProc)));
    if (!g_capture.pfnList) {
        g_capture = ListCapture{};
        return;
    }
    if (pw->pAnswers->choice != DialogAnswers::CHOOSE_NONE)
        PostChooserAnswer(pw, pcw->lpcs->hwndParent, hwnd);
}

// The chooser's lines: those kept as the list was filled when they are all it holds.
void ChooserLines(HWND hwndList, std::string *pLines)
{
    if (g_capture.hwnd == hwndList && g_capture.fExact &&
        SendMessageW(hwndList, LB_GETCOUNT, 0, 0) == g_capture.nLines) {
        AppendUtf8(g_capture.wide, pLines);
        return;
    }
    ReadLines(hwndList, pLines);
}

void PrintBox(DialogAnswers *pa, HWND hwnd)
{
    {
        TerminalLock lock;
        if (g_pfnBeforeMessage)
            g_pfnBeforeMessage();
        std::fprintf(stderr, "vxwflt: [%s] %s\n", AcpToUtf8(WindowTextOf(hwnd).c_str()).c_str(),
                     AcpToUtf8(WindowTextOf(GetDlgItem(hwnd, 0xFFFF)).c_str()).c_str());
        std::fflush(stderr);
    }
    ++pa->nBoxes;
}

// Every window the library makes after the chooser would cost this thread's window hook a round
// trip or two to Wine's server (about 5 % of a one-second file of a batch), and only its message
// boxes still need an answer: with no progress dialog to follow, a hook on the modal loops of
// the boxes takes over.
void SwapOnceAnswered(Answerer *pw)
{
    pw->fToFilter = !g_fFollowsProgress && pw->boxes.empty();
}

// The command line's choice, posted to the chooser: its own modal loop takes the selection and
// then the button once the hook has returned.
void PostChoice(const DialogAnswers &answers, HWND hDlg, HWND hwndList)
{
    switch (answers.choice) {
    case DialogAnswers::CHOOSE_ALL:
        PostMessageA(hDlg, WM_COMMAND, kConvertAll, 0);
        break;
    case DialogAnswers::CHOOSE_BLOCKS:
        PostMessageA(hwndList, LB_SETSEL, FALSE, -1);
        for (int n : answers.blocks)
            PostMessageA(hwndList, LB_SETSEL, TRUE, n);
        PostMessageA(hDlg, WM_COMMAND, kConvert, 0);
        break;
    case DialogAnswers::READ_AND_CANCEL:
        PostMessageA(hDlg, WM_COMMAND, IDCANCEL, 0);
        break;
    default:
        break;
    }
}

// The chooser's answer, posted as its list is made: the chooser's modal loop takes it as its
// first message once the dialog is filled, so that nothing waits on an input. The platform
// still shows and activates the dialog on its way (under Wine, even one ended within its own
// initialisation). The lines are read as the list goes.
void PostChooserAnswer(Answerer *pw, HWND hDlg, HWND hwndList)
{
    pw->handled.push_back(hDlg);
    g_capture.pLinesOut = &pw->pAnswers->lines;
    SwapOnceAnswered(pw);
    PostChoice(*pw->pAnswers, hDlg, hwndList);
}

// A dialog answered as it is activated: a message box, or a chooser whose list could not be
// kept as it was made.
void Answer(Answerer *pw, HWND hwnd, const DialogParts &parts)
{
    DialogAnswers *pa = pw->pAnswers;
    if (IsMessageBox(parts)) {
        // An activated box does not hold its text yet; it does when its OK has closed it.
        pw->boxes.push_back(hwnd);
        PostMessageA(hwnd, WM_COMMAND, IDOK, 0);
        return;
    }
    HWND hwndList = parts.hwndList;
    if (!hwndList || pa->choice == DialogAnswers::CHOOSE_NONE)
        return;
    // Every choice records the chooser's lines, so that a command can check them afterwards.
    ChooserLines(hwndList, &pa->lines);
    SwapOnceAnswered(pw);
    PostChoice(*pa, hwnd, hwndList);
}

// The percentage the progress dialog shows, to the bar; from any thread, as it reads the
// window's own text: a message to the busy thread that owns it would wait for its next pump.
void ReadPercent(HWND hwndPercent)
{
    wchar_t wsz[16] = L"";
    if (InternalGetWindowText(hwndPercent, wsz, 16) > 0) {
        TerminalLock lock;
        if (g_pfnPercent)
            g_pfnPercent(int(std::wcstol(wsz, nullptr, 10)));
    }
}

// A dialog is activated as it is about to show: the chooser's list is filled by then (a message
// box's text is not, so a box is printed when it closes).
void Activated(Answerer *pw, HWND hwnd)
{
    // Under Wine the hook also hears of activations that reach windows of other programs on
    // the same desktop: only the library's dialogs on this thread are answered.
    DWORD pid = 0;
    if (GetWindowThreadProcessId(hwnd, &pid) != GetCurrentThreadId() ||
        pid != GetCurrentProcessId() || !IsDialog(hwnd))
        return;
    const DialogParts parts = PartsOf(hwnd);
    if (parts.hwndGauge) {
        if (HWND hwndPercent = GetDlgItem(hwnd, kPercent)) {
            g_hwndProgress = hwnd;
            g_hwndPercent = hwndPercent;
            // The bar shows as the dialog does; the reading thread follows it from here.
            ReadPercent(hwndPercent);
        }
        return;
    }
    // A handle may be reused by a later window once the earlier one is gone.
    std::vector<HWND> alive;
    for (HWND h : pw->handled) {
        if (h == hwnd)
            return;
        if (IsWindow(h))
            alive.push_back(h);
    }
    pw->handled.swap(alive);
    if (IsMessageBox(parts) || parts.hwndList) {
        pw->handled.push_back(hwnd);
        Answer(pw, hwnd, parts);
    }
}

// A message of a modal loop on this thread: a message box's first one answers it. By then the
// box holds its text.
LRESULT CALLBACK OnDialogMessage(int nCode, WPARAM wParam, LPARAM lParam)
{
    const LRESULT r = CallNextHookEx(nullptr, nCode, wParam, lParam);
    const MSG *pmsg = reinterpret_cast<const MSG *>(lParam);
    Answerer *pw = g_pAnswering;
    if (nCode != MSGF_DIALOGBOX || !pw || !pmsg || !pmsg->hwnd)
        return r;
    HWND hwnd = GetAncestor(pmsg->hwnd, GA_ROOT);
    for (HWND h : pw->handled)
        if (h == hwnd)
            return r;
    DWORD pid = 0;
    if (!hwnd || GetWindowThreadProcessId(hwnd, &pid) != GetCurrentThreadId() ||
        pid != GetCurrentProcessId() || !IsDialog(hwnd))
        return r;
    pw->handled.push_back(hwnd);
    if (IsMessageBox(PartsOf(hwnd))) {
        PrintBox(pw->pAnswers, hwnd);
        PostMessageA(hwnd, WM_COMMAND, IDOK, 0);
    }
    return r;
}

// The window hook gives way to the modal loops' hook, from within its own call.
void SwapToFilter(Answerer *pw)
{
    pw->fToFilter = false;
    pw->hFilter = SetWindowsHookExA(WH_MSGFILTER, OnDialogMessage, nullptr, GetCurrentThreadId());
    if (!pw->hFilter)
        return;
    UnhookWindowsHookEx(pw->hHook);
    pw->hHook = nullptr;
}

LRESULT CALLBACK OnWindowEvent(int nCode, WPARAM wParam, LPARAM lParam)
{
    const LRESULT r = CallNextHookEx(nullptr, nCode, wParam, lParam);
    HWND hwnd = reinterpret_cast<HWND>(wParam);
    Answerer *pw = g_pAnswering;
    if (nCode == HCBT_ACTIVATE && pw) {
        Activated(pw, hwnd);
    } else if (nCode == HCBT_CREATEWND && pw) {
        CaptureIfChooserList(pw, hwnd, reinterpret_cast<const CBT_CREATEWNDA *>(lParam));
    } else if (nCode == HCBT_DESTROYWND && hwnd == g_hwndProgress) {
        g_hwndPercent = nullptr;
        g_hwndProgress = nullptr;
    } else if (nCode == HCBT_DESTROYWND && pw) {
        for (size_t i = 0; i < pw->boxes.size(); ++i) {
            if (pw->boxes[i] == hwnd) {
                pw->boxes.erase(pw->boxes.begin() + std::ptrdiff_t(i));
                PrintBox(pw->pAnswers, hwnd);
                break;
            }
        }
    }
    if (pw && pw->fToFilter && pw == g_pAnswering)
        SwapToFilter(pw);
    return r;
}

// How often the reading thread looks at the percentage: the bar redraws at most every 100 ms.
constexpr DWORD kReadMs = 25;

struct ReadStart {
    HANDLE hStop;
    HANDLE hStarted;
};

DWORD WINAPI ReadProgress(LPVOID pv)
{
    const HANDLE hStop = static_cast<ReadStart *>(pv)->hStop;
    // The library forgets its current picture when a thread starts; this one's start is over
    // once it runs, and the host waits for that.
    SetEvent(static_cast<ReadStart *>(pv)->hStarted);
    while (WaitForSingleObject(hStop, kReadMs) == WAIT_TIMEOUT) {
        if (HWND hwndPercent = g_hwndPercent.load())
            ReadPercent(hwndPercent);
    }
    return 0;
}

LRESULT CALLBACK HostWindowProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    return DefWindowProcA(hwnd, uMsg, wParam, lParam);
}

constexpr char kHostClass[] = "VxwfltHost";

}  // namespace

void SetProgressHandlers(void (*pfnPercent)(int nPercent), void (*pfnBeforeMessage)())
{
    g_pfnPercent = pfnPercent;
    g_pfnBeforeMessage = pfnBeforeMessage;
}

Answerer *StartAnswering(DialogAnswers *pAnswers)
{
    auto *pa = new Answerer;
    pa->pAnswers = pAnswers;
    g_pAnswering = pa;
    pa->hHook = SetWindowsHookExA(WH_CBT, OnWindowEvent, nullptr, GetCurrentThreadId());
    return pa;
}

void StopAnswering(Answerer *pa)
{
    if (pa->hHook)
        UnhookWindowsHookEx(pa->hHook);
    if (pa->hFilter)
        UnhookWindowsHookEx(pa->hFilter);
    g_pAnswering = nullptr;
    g_hwndPercent = nullptr;
    g_hwndProgress = nullptr;
    delete pa;
}

DialogHost::DialogHost(bool fReadsProgress)
{
    const HINSTANCE hInstance = GetModuleHandleA(nullptr);
    WNDCLASSA wc = {};
    wc.lpfnWndProc = HostWindowProc;
    wc.hInstance = hInstance;
    wc.lpszClassName = kHostClass;
    if (RegisterClassA(&wc)) {
        hwnd_ = CreateWindowExA(0, kHostClass, "vxwflt", WS_POPUP, 0, 0, 0, 0, nullptr, nullptr,
                                hInstance, nullptr);
        if (!hwnd_)
            UnregisterClassA(kHostClass, hInstance);
    }
    if (!fReadsProgress)
        return;
    hStop_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    ReadStart start{hStop_, CreateEventA(nullptr, TRUE, FALSE, nullptr)};
    if (hStop_ && start.hStarted)
        hThread_ = CreateThread(nullptr, 0, ReadProgress, &start, 0, nullptr);
    if (hThread_) {
        WaitForSingleObject(start.hStarted, INFINITE);
        g_fFollowsProgress = true;
    }
    if (start.hStarted)
        CloseHandle(start.hStarted);
}

DialogHost::~DialogHost()
{
    if (hThread_) {
        g_fFollowsProgress = false;
        SetEvent(hStop_);
        WaitForSingleObject(hThread_, INFINITE);
        CloseHandle(hThread_);
    }
    if (hStop_)
        CloseHandle(hStop_);
    if (hwnd_) {
        DestroyWindow(hwnd_);
        UnregisterClassA(kHostClass, GetModuleHandleA(nullptr));
    }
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

std::vector<std::string_view> LinesOf(const std::string &strText)
{
    std::vector<std::string_view> lines;
    const std::string_view text(strText);
    for (size_t i = 0, iEnd; (iEnd = text.find('\n', i)) != std::string_view::npos; i = iEnd + 1)
        lines.push_back(text.substr(i, iEnd - i));
    return lines;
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
