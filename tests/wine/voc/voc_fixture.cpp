/*
 * Runs one conversion from bytes in to bytes out and gathers what can be checked afterwards.
 * RunConversion writes the source, opens both files, calls the export on the current thread and,
 * once the handles are closed, reads the destination. Meanwhile a BoxWatcher hands captured
 * windows to Respond, which answers them and stores the chooser's state under a lock. To cancel a
 * copy, a message hook on the calling thread holds the progress dialog's first refresh until
 * Respond has signalled the press. Results must be taken from the driver before it is destroyed,
 * and the source position before the files are closed.
 */
#include "voc/voc_fixture.h"

#include <cstdio>
#include <cstring>

#include "progress/thermo_sink_win32.h"
#include "resource.h"

namespace voctest {

long long FileSize(const std::string &strPath)
{
    WIN32_FILE_ATTRIBUTE_DATA fad;
    if (!GetFileAttributesExA(strPath.c_str(), GetFileExInfoStandard, &fad))
        return -1;
    return (static_cast<long long>(fad.nFileSizeHigh) << 32) | fad.nFileSizeLow;
}

std::string ErrorCaption()
{
    return Acp("聲波篩波器 I/O 錯誤");
}

std::string WarningCaption()
{
    return Acp("聲波篩波器 I/O 警告");
}

// Message 72 is put together from two halves around the drive, which goes in unchanged, so "s" and
// "S" give different texts. An unknown id yields a text naming that id, which then shows up in the
// failed comparison.
std::string MessageText(WORD id, const char *pszDrive)
{
    struct Row {
        WORD id;
        const char *pszUtf8;
    };
    static const Row kTexts[] = {
        {61, "這不是一個波型檔。"},
        {62, "波型檔沒有資料磁記憶塊。"},
        {63, "該波型資料磁記憶塊沒有資料。"},
        {64, "記憶體不足，無法執行操作。"},
        {70, "無法讀取波型檔。檢查檔案是否損毀。"},
        {71, "無法寫入檔案。檢查是否有足夠的可用磁碟空間。"},
        {81, "不支援的波型格式。"},
        {82, "這不是一個語音檔。"},
        {83, "語音檔沒有資料。"},
        {92, "語音檔內含組裝區塊，無法匯入。"},
    };
    if (id == 72)
        return Acp("無法匯入/匯出資料。檢查 ") + pszDrive + Acp("磁碟機是否有足夠的可用磁盤空間。");
    for (const Row &row : kTexts)
        if (row.id == id)
            return Acp(row.pszUtf8);
    return "(no text for " + std::to_string(id) + ")";
}

HostWindow::HostWindow()
{
    hwnd_ = CreateWindowExA(0, "STATIC", "host", WS_POPUP | WS_VISIBLE, 100, 100, 400, 300,
                            nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
}

HostWindow::~HostWindow()
{
    DestroyWindow(hwnd_);
}

HostFiles::HostFiles(const std::string &strSrc, const std::string &strDst, HWND hwndOwner,
                     Dest dest)
    : strSrc_(strSrc), strDst_(strDst)
{
    hSrc_ = mmioOpenA(const_cast<LPSTR>(strSrc_.c_str()), nullptr, MMIO_READ);
    // Opening for reading needs an existing file, so an empty one is put there first. The open
    // then succeeds, and the failure waits until the conversion tries to write.
    if (dest == Dest::ReadOnly) {
        WriteFileBytes(strDst_, {});
        hDst_ = mmioOpenA(const_cast<LPSTR>(strDst_.c_str()), nullptr, MMIO_READ);
    } else {
        hDst_ = mmioOpenA(const_cast<LPSTR>(strDst_.c_str()), nullptr, MMIO_CREATE | MMIO_READWRITE);
    }
    // The block points into this object (both path strings, wfSrc, abDst), so the object has to
    // outlive the call. For the same reason wfSrc can still be filled in after construction.
    fc.hmmioSrc = hSrc_;
    fc.pszSrcFile = strSrc_.c_str();
    fc.pwfxSrc = reinterpret_cast<LPWAVEFORMATEX>(&wfSrc);
    fc.hmmioDst = hDst_;
    fc.pszDstFile = strDst_.c_str();
    fc.pwfxDst = reinterpret_cast<LPWAVEFORMATEX>(abDst);
    fc.hwndOwner = hwndOwner;
}

HostFiles::~HostFiles()
{
    Close();
}

LONG HostFiles::SourcePosition() const
{
    return hSrc_ ? mmioSeek(hSrc_, 0, SEEK_CUR) : -1;
}

void HostFiles::Close()
{
    if (hSrc_)
        mmioClose(hSrc_, 0);
    if (hDst_)
        mmioClose(hDst_, 0);
    // Cleared so that the destructor's second Close does nothing. fc keeps the old handle values
    // and must not be used for a conversion afterwards.
    hSrc_ = hDst_ = nullptr;
}

namespace {

// A hook callback receives no context pointer, so it finds its driver here. Keep to one driver at
// a time: the destructor clears this whether or not that driver installed the hook.
ConversionDriver *g_pDriver;  // the driver whose hook is installed on this thread

bool HasControl(const CapturedWindow &w, int id)
{
    for (const CapturedControl &c : w.controls)
        if (c.id == id)
            return true;
    return false;
}

bool IsChooser(const CapturedWindow &w)
{
    return HasControl(w, IDC_BLOCKLIST);
}

// Also when it went away while the watcher was reading it: then its caption tells.
bool IsProgress(const CapturedWindow &w)
{
    return HasControl(w, IDC_GAUGE) || w.caption == Acp("轉換...");
}

// Waits for the event while answering the messages other threads send to this one (the
// watcher reads the texts of this thread's windows).
void WaitAnsweringSentMessages(HANDLE hEvent, DWORD dwTimeoutMs)
{
    DWORD dwStart = GetTickCount();
    // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10 it is
    // 0x20, that is 32 ms.
    while (WaitForSingleObject(hEvent, 0) == WAIT_TIMEOUT &&
           GetTickCount() - dwStart < dwTimeoutMs) {
        MsgWaitForMultipleObjects(1, &hEvent, FALSE, 10, QS_SENDMESSAGE);
        MSG msg;
        // Peeking delivers pending sent messages to their window procedures inside the call, while
        // posted messages stay in the queue.
        PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
    }
}

} // namespace

ConversionDriver::ConversionDriver(ChooserAnswer answer, bool fCancelProgress)
    : answer_(std::move(answer)), fCancelProgress_(fCancelProgress)
{
    InitializeCriticalSection(&cs_);
    // Manual reset: once set it stays set, so a press that comes before the hook starts to wait is
    // not lost.
    hCancelPressed_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    if (fCancelProgress_) {
        g_pDriver = this;
        hHook_ = SetWindowsHookExA(WH_CALLWNDPROC, CallWndProc, nullptr, GetCurrentThreadId());
    }
    pWatcher_ = new BoxWatcher([this](const CapturedWindow &w) { Respond(w); });
}

ConversionDriver::~ConversionDriver()
{
    // A poll under way may still be asking this thread for a window's text: answer it before
    // waiting for the watcher's thread to end.
    HANDLE hNever = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    WaitAnsweringSentMessages(hNever, 50);
    CloseHandle(hNever);
    // Has to come before the releases below: Respond runs on the watcher's thread and uses both
    // the critical section and the event.
    delete pWatcher_;
    if (hHook_)
        UnhookWindowsHookEx(hHook_);
    g_pDriver = nullptr;
    CloseHandle(hCancelPressed_);
    DeleteCriticalSection(&cs_);
}

void ConversionDriver::Respond(const CapturedWindow &w)
{
    // The progress dialog is tested first because the next test takes whatever is not a chooser
    // for a message box and presses OK. When no cancel was asked for, the dialog is left to end by
    // itself.
    if (IsProgress(w)) {
        if (fCancelProgress_) {
            BoxWatcher::PressButton(w.hwnd, IDCANCEL);
            SetEvent(hCancelPressed_);
        }
        return;
    }
    if (!IsChooser(w)) {
        BoxWatcher::PressButton(w.hwnd, IDOK);
        return;
    }
    HWND hwndList = GetDlgItem(w.hwnd, IDC_BLOCKLIST);
    ChooserView view;
    view.fSeen = true;
    view.caption = w.caption;
    view.hwndOwner = w.hwndOwner;
    LRESULT n = SendMessageA(hwndList, LB_GETCOUNT, 0, 0);
    for (LRESULT i = 0; i < n; ++i) {
        // One byte more than the text for the terminator that LB_GETTEXT writes. The reported
        // length may exceed the real one, so the line is cut at the terminator afterwards.
        std::string line(static_cast<size_t>(SendMessageA(hwndList, LB_GETTEXTLEN, i, 0)) + 1, '\0');
        SendMessageA(hwndList, LB_GETTEXT, i, reinterpret_cast<LPARAM>(line.data()));
        line.resize(std::strlen(line.c_str()));
        view.lines.push_back(line);
        view.selected.push_back(SendMessageA(hwndList, LB_GETSEL, i, 0) > 0);
    }
    // The view is complete before the lock is taken and before the selection is changed below.
    // Sending messages while holding the lock could deadlock with the conversion's thread, which
    // takes the same lock in Chooser.
    EnterCriticalSection(&cs_);
    chooser_ = view;
    LeaveCriticalSection(&cs_);

    if (answer_.fSelectAll)
        SendMessageA(hwndList, LB_SETSEL, TRUE, -1);
    if (answer_.fSelect) {
        SendMessageA(hwndList, LB_SETSEL, FALSE, -1);
        for (int i = 0; i < 32; ++i)
            if (answer_.dwLines & (1u << i))
                SendMessageA(hwndList, LB_SETSEL, TRUE, i);
    }
    switch (answer_.answer) {
    case Answer::Convert:
        BoxWatcher::PressButton(w.hwnd, IDC_CONVERT);
        break;
    case Answer::ConvertAll:
        BoxWatcher::PressButton(w.hwnd, IDC_CONVERTALL);
        break;
    case Answer::Cancel:
        BoxWatcher::PressButton(w.hwnd, IDCANCEL);
        break;
    case Answer::CloseBox:
        PostMessageA(w.hwnd, WM_SYSCOMMAND, SC_CLOSE, 0);
        break;
    case Answer::DoubleClick:
        // The same notification a list box sends its parent, but without a mouse click, so the
        // selection stays as set above.
        PostMessageA(w.hwnd, WM_COMMAND, MAKEWPARAM(IDC_BLOCKLIST, LBN_DBLCLK),
                     reinterpret_cast<LPARAM>(hwndList));
        break;
    }
}

// The first update of the progress dialog (a refresh command sent to it) waits for the
// watcher to press Cancel, then for longer than the progress reports' drain interval, so that
// the report after the first piece drains: the press reaches the dialog there.
LRESULT CALLBACK ConversionDriver::CallWndProc(int nCode, WPARAM wParam, LPARAM lParam)
{
    auto *pcwp = reinterpret_cast<const CWPSTRUCT *>(lParam);
    ConversionDriver *self = g_pDriver;
    if (nCode == HC_ACTION && self && !self->fWaited_ && pcwp->message == WM_COMMAND &&
        (LOWORD(pcwp->wParam) == ID_REFRESH_DONE || LOWORD(pcwp->wParam) == ID_REFRESH_ALL)) {
        // Set before the wait, because the wait lets sent messages in and they pass through this
        // hook again; a nested refresh would otherwise start a second wait.
        self->fWaited_ = true;
        WaitAnsweringSentMessages(self->hCancelPressed_, 10000);
        Sleep(2 * THERMO_DRAIN_MS);
    }
    return CallNextHookEx(nullptr, nCode, wParam, lParam);
}

ChooserView ConversionDriver::Chooser() const
{
    EnterCriticalSection(&cs_);
    ChooserView view = chooser_;
    LeaveCriticalSection(&cs_);
    return view;
}

std::vector<Box> ConversionDriver::Boxes() const
{
    std::vector<Box> boxes;
    for (const CapturedWindow &w : pWatcher_->Seen())
        if (!IsChooser(w) && !IsProgress(w))
            boxes.push_back({w.caption, w.text, w.hwndOwner});
    return boxes;
}

bool ConversionDriver::Progress(CapturedWindow *pw) const
{
    for (const CapturedWindow &w : pWatcher_->Seen()) {
        if (IsProgress(w)) {
            *pw = w;
            return true;
        }
    }
    return false;
}

std::string Describe(const std::vector<Box> &boxes)
{
    std::string str;
    for (const Box &box : boxes)
        str.append("[").append(Utf8(box.caption)).append(": ").append(Utf8(box.text)).append("] ");
    return str.empty() ? std::string("no box") : str;
}

namespace {

Outcome RunConversion(const Bytes &src, const PCMWAVEFORMAT *pwfSrc, const Plan &plan,
                  BOOL(WINAPI *pfnExport)(LPFILECONVERT))
{
    Outcome run;
    ScratchDir dir;
    std::string strSrc = dir.File(plan.strSrcName.c_str());
    std::string strDst = plan.strDstPath.empty() ? dir.File("OUT") : plan.strDstPath;
    if (!WriteFileBytes(strSrc, src))
        return run;
    char szOldDir[MAX_PATH] = "";
    if (!plan.strCurrentDir.empty()) {
        GetCurrentDirectoryA(MAX_PATH, szOldDir);
        SetCurrentDirectoryA(plan.strCurrentDir.c_str());
    }
    {
        HostWindow host;
        run.hwndHost = plan.fNoOwner ? nullptr : host.get();
        HostFiles files(strSrc, strDst, run.hwndHost, plan.dest);
        run.fOpened = files.Opened();
        if (pwfSrc)
            files.wfSrc = *pwfSrc;
        if (plan.fOwnSrcFile)
            files.fc.pszSrcFile = plan.pszSrcFile;
        if (run.fOpened) {
            ConversionDriver driver(plan.answer, plan.fCancelProgress);
            run.fResult = pfnExport(&files.fc);
            run.chooser = driver.Chooser();
            run.boxes = driver.Boxes();
            run.fProgress = driver.Progress(&run.progress);
        }
        run.lSrcPosition = files.SourcePosition();
        run.hostFormat.assign(files.abDst, files.abDst + sizeof files.abDst);
        files.Close();
    }
    run.dst = ReadFileBytes(strDst);
    DeleteFileA(strDst.c_str());
    // A relative destination such as "VOCDISK.WAV" is resolved against the current folder, so the
    // old one comes back only after the file has been read and deleted. An empty szOldDir means
    // that the folder was not changed.
    if (szOldDir[0])
        SetCurrentDirectoryA(szOldDir);
    return run;
}

} // namespace

Outcome RunImport(const Bytes &voiceFile, const Plan &plan)
{
    return RunConversion(voiceFile, nullptr, plan, vxWFLTVOC2WAV);
}

Outcome RunExport(const Bytes &waveFile, const PCMWAVEFORMAT &wfSrc, const Plan &plan)
{
    return RunConversion(waveFile, &wfSrc, plan, vxWFLTWAV2VOC);
}

} // namespace voctest
