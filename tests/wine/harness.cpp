/*
 * Loads the DLL under test, answers the dialogs it raises, redirects its imports and runs the
 * command-line host for the Wine tests. A BoxWatcher runs its own thread, which polls for new
 * dialogs, records each in a list shared under a critical section and then calls the responder, so
 * a test can sit in a modal call while the answer comes from elsewhere. ImportPatch and ScratchDir
 * change something in their constructors and undo it in their destructors, so their scope decides
 * how long the change lasts. RunTool leaves its output files in a ScratchDir, which must therefore
 * outlive the call.
 */
#include "harness.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <cstring>

HMODULE TestDll()
{
    // The first call loads and later calls reuse the result, a null from a failed load included.
    static HMODULE hmod = LoadLibraryA("VXWFLT32.dll");
    return hmod;
}

// The checks are non-fatal, so a failure is recorded but the caller still gets a null pointer back
// and must not call through it.
FARPROC TestExport(const char *pszName)
{
    HMODULE hmod = TestDll();
    EXPECT_NE(hmod, nullptr) << "VXWFLT32.dll did not load";
    FARPROC pfn = hmod ? GetProcAddress(hmod, pszName) : nullptr;
    EXPECT_NE(pfn, nullptr) << "no export " << pszName;
    return pfn;
}

namespace {

// Goes by way of UTF-16, calling each API once for the size and once for the text. Lengths are
// explicit, so no terminator is counted: a two-byte UTF-8 "é" becomes one wide character, then one
// byte in code page 1252. An empty string gives zero lengths and comes back empty.
std::string Convert(const std::string &str, UINT cpFrom, UINT cpTo)
{
    int cwch = MultiByteToWideChar(cpFrom, 0, str.data(), static_cast<int>(str.size()), nullptr, 0);
    std::wstring wide(cwch, L'\0');
    MultiByteToWideChar(cpFrom, 0, str.data(), static_cast<int>(str.size()), wide.data(), cwch);
    int cb = WideCharToMultiByte(cpTo, 0, wide.data(), cwch, nullptr, 0, nullptr, nullptr);
    std::string out(cb, '\0');
    WideCharToMultiByte(cpTo, 0, wide.data(), cwch, out.data(), cb, nullptr, nullptr);
    return out;
}

// Text beyond 1023 bytes is cut off.
std::string WindowText(HWND hwnd)
{
    char sz[1024] = "";
    GetWindowTextA(hwnd, sz, sizeof sz);
    return sz;
}

} // namespace

std::string Acp(const char *pszUtf8)
{
    return Convert(pszUtf8, CP_UTF8, CP_ACP);
}

std::string Utf8(const std::string &strAcp)
{
    return Convert(strAcp, CP_ACP, CP_UTF8);
}

BoxWatcher::BoxWatcher() : BoxWatcher([](const CapturedWindow &w) { PressButton(w.hwnd, IDOK); }) {}

BoxWatcher::BoxWatcher(Responder responder) : responder_(std::move(responder))
{
    // The lock and the event must exist before the thread starts, since the thread uses both
    // straight away.
    InitializeCriticalSection(&cs_);
    hStop_ = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    hThread_ = CreateThread(nullptr, 0, ThreadProc, this, 0, nullptr);
}

BoxWatcher::~BoxWatcher()
{
    // The thread must have ended before its event and lock are destroyed. The wait has no limit,
    // so a responder has to return for the destructor to finish.
    SetEvent(hStop_);
    WaitForSingleObject(hThread_, INFINITE);
    CloseHandle(hThread_);
    CloseHandle(hStop_);
    DeleteCriticalSection(&cs_);
}

std::vector<CapturedWindow> BoxWatcher::Seen() const
{
    // The copy is taken under the lock, so callers can walk it while the watcher goes on adding
    // windows.
    EnterCriticalSection(&cs_);
    std::vector<CapturedWindow> copy = seen_;
    LeaveCriticalSection(&cs_);
    return copy;
}

bool BoxWatcher::WaitForCount(size_t n, DWORD dwTimeoutMs) const
{
    DWORD dwStart = GetTickCount();
    while (Seen().size() < n) {
        // The unsigned difference stays right when the tick count wraps: from 0xFFFFFFF0 to 0x10
        // it is 32 ms.
        if (GetTickCount() - dwStart > dwTimeoutMs)
            return false;
        Sleep(5);
    }
    return true;
}

void BoxWatcher::PressButton(HWND hwnd, int id)
{
    // Posted, not sent, so the watcher thread does not wait while the dialog acts on the click.
    PostMessageA(hwnd, WM_COMMAND, MAKEWPARAM(id, BN_CLICKED),
                 reinterpret_cast<LPARAM>(GetDlgItem(hwnd, id)));
}

DWORD WINAPI BoxWatcher::ThreadProc(LPVOID pv)
{
    auto *self = static_cast<BoxWatcher *>(pv);
    // The wait is also the polling interval: each 5 ms time-out brings one poll, and the stop
    // event ends the loop.
    while (WaitForSingleObject(self->hStop_, 5) == WAIT_TIMEOUT)
        self->Poll();
    return 0;
}

// Passed through the LPARAM of EnumWindows, to give the static callback its watcher and a place
// for its finds.
struct BoxWatcher::Scan {
    BoxWatcher *self;
    std::vector<HWND> fresh;
};

BOOL CALLBACK BoxWatcher::CollectFresh(HWND hwnd, LPARAM lp)
{
    auto *s = reinterpret_cast<Scan *>(lp);
    DWORD pid = 0;
    GetWindowThreadProcessId(hwnd, &pid);
    char szClass[32] = "";
    GetClassNameA(hwnd, szClass, sizeof szClass);
    // TRUE carries the enumeration on. A dialog not yet visible is passed over without being
    // recorded, so a later poll can still pick it up.
    if (pid != GetCurrentProcessId() || lstrcmpA(szClass, "#32770") != 0 || !IsWindowVisible(hwnd))
        return TRUE;
    EnterCriticalSection(&s->self->cs_);
    bool fKnown = false;
    for (const CapturedWindow &w : s->self->seen_)
        fKnown = fKnown || w.hwnd == hwnd;
    LeaveCriticalSection(&s->self->cs_);
    if (!fKnown)
        s->fresh.push_back(hwnd);
    return TRUE;
}

void BoxWatcher::Poll()
{
    Scan scan{this, {}};
    EnumWindows(CollectFresh, reinterpret_cast<LPARAM>(&scan));

    for (HWND hwnd : scan.fresh) {
        CapturedWindow w{};
        w.hwnd = hwnd;
        w.hwndOwner = GetWindow(hwnd, GW_OWNER);
        w.caption = WindowText(hwnd);
        w.dwStyle = static_cast<DWORD>(GetWindowLongA(hwnd, GWL_STYLE));
        // False also when the window has no owner.
        w.fOwnerEnabled = w.hwndOwner && IsWindowEnabled(w.hwndOwner);
        GetWindowRect(hwnd, &w.rc);
        if (HWND hwndText = GetDlgItem(hwnd, 0xFFFF))
            w.text = WindowText(hwndText);
        // Walks direct children only; controls nested deeper are not recorded.
        for (HWND hwndChild = GetWindow(hwnd, GW_CHILD); hwndChild;
             hwndChild = GetWindow(hwndChild, GW_HWNDNEXT)) {
            char szClass[64] = "";
            GetClassNameA(hwndChild, szClass, sizeof szClass);
            w.controls.push_back({szClass, GetDlgCtrlID(hwndChild), WindowText(hwndChild),
                                  static_cast<DWORD>(GetWindowLongA(hwndChild, GWL_STYLE))});
        }
        // A dialog that closed between the scan and the reads left nothing to tell what it
        // was: it is no box that anyone saw.
        if (!IsWindow(hwnd) && w.caption.empty() && w.controls.empty())
            continue;
        // Recorded before it is answered, so a box closed by the responder is already in Seen()
        // when the modal call returns. The lock is released first, so a slow responder does not
        // hold up readers.
        EnterCriticalSection(&cs_);
        seen_.push_back(w);
        LeaveCriticalSection(&cs_);
        responder_(w);
    }
}

ImportPatch::ImportPatch(HMODULE hmod, const char *pszDll, const char *pszFunction,
                         const void *pfnNew)
{
    auto *pb = reinterpret_cast<BYTE *>(hmod);
    auto *pdos = reinterpret_cast<IMAGE_DOS_HEADER *>(pb);
    auto *pnt = reinterpret_cast<IMAGE_NT_HEADERS *>(pb + pdos->e_lfanew);
    const IMAGE_DATA_DIRECTORY &dir =
        pnt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    auto *pDesc = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR *>(pb + dir.VirtualAddress);
    // The thunks are pointer-sized: 32 bits in the 32-bit DLL, 64 in the 64-bit one.
    for (; pDesc->Name; ++pDesc) {
        if (lstrcmpiA(reinterpret_cast<const char *>(pb + pDesc->Name), pszDll) != 0)
            continue;
        // The loader overwrites the FirstThunk slots with addresses, so names are read from
        // OriginalFirstThunk where there is one. Both arrays run in parallel: the name at index i
        // belongs to the slot at index i.
        auto *pNames = reinterpret_cast<IMAGE_THUNK_DATA *>(
            pb + (pDesc->OriginalFirstThunk ? pDesc->OriginalFirstThunk : pDesc->FirstThunk));
        auto *pSlots = reinterpret_cast<IMAGE_THUNK_DATA *>(pb + pDesc->FirstThunk);
        for (size_t i = 0; pNames[i].u1.AddressOfData; ++i) {
            // An import by ordinal carries no name to compare.
            if (IMAGE_SNAP_BY_ORDINAL(pNames[i].u1.Ordinal))
                continue;
            auto *pByName =
                reinterpret_cast<IMAGE_IMPORT_BY_NAME *>(pb + pNames[i].u1.AddressOfData);
            if (std::strcmp(reinterpret_cast<const char *>(pByName->Name), pszFunction) != 0)
                continue;
            ppSlot_ = reinterpret_cast<void **>(&pSlots[i].u1.Function);
        }
    }
    EXPECT_NE(ppSlot_, nullptr) << "the DLL imports no " << pszDll << "!" << pszFunction;
    if (!ppSlot_)
        return;
    // Saved before the slot is overwritten, for original() and for the destructor. The page may be
    // read-only, so it is made writable for the store and then given its old protection back.
    pOriginal_ = *ppSlot_;
    DWORD dwOld = 0;
    VirtualProtect(ppSlot_, sizeof *ppSlot_, PAGE_READWRITE, &dwOld);
    *ppSlot_ = const_cast<void *>(pfnNew);
    VirtualProtect(ppSlot_, sizeof *ppSlot_, dwOld, &dwOld);
}

ImportPatch::~ImportPatch()
{
    // Nothing was patched when the import was not found. Otherwise the saved pointer goes back, so
    // patches of the same slot must be undone in reverse order.
    if (!ppSlot_)
        return;
    DWORD dwOld = 0;
    VirtualProtect(ppSlot_, sizeof *ppSlot_, PAGE_READWRITE, &dwOld);
    *ppSlot_ = pOriginal_;
    VirtualProtect(ppSlot_, sizeof *ppSlot_, dwOld, &dwOld);
}

ScratchDir::ScratchDir()
{
    char szTemp[MAX_PATH];
    GetTempPathA(MAX_PATH, szTemp);
    char szName[MAX_PATH];
    // The unique file stays as the name's reservation while the folder beside it lives, so
    // that test processes running side by side never share a folder.
    // A folder that an earlier run could not remove keeps its name: take the next one.
    for (int i = 0; i < 100; ++i) {
        GetTempFileNameA(szTemp, "vxt", 0, szName);
        // GetTempFileNameA creates the file itself, say vxt1A2B.tmp, and the folder becomes
        // vxt1A2B.tmp.d. The destructor cuts those two last characters to find the file again, so
        // the suffix must keep its length.
        path_ = std::string(szName) + ".d";
        if (CreateDirectoryA(path_.c_str(), nullptr))
            return;
    }
}

namespace {

// A folder with everything in it, folders a test made inside included: a folder left behind
// would be taken up again by a later test whose reservation gets the same name.
void RemoveTree(const std::wstring &wstrPath)
{
    WIN32_FIND_DATAW fd;
    HANDLE h = FindFirstFileW((wstrPath + L"\\*").c_str(), &fd);
    if (h != INVALID_HANDLE_VALUE) {
        do {
            const std::wstring wstrName = fd.cFileName;
            // Following these entries would recurse into the same folder or climb to its parent.
            if (wstrName == L"." || wstrName == L"..")
                continue;
            if (fd.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
                RemoveTree(wstrPath + L"\\" + wstrName);
            else
                DeleteFileW((wstrPath + L"\\" + wstrName).c_str());
        } while (FindNextFileW(h, &fd));
        FindClose(h);
    }
    // Comes last because RemoveDirectoryW takes only an empty folder, and after FindClose because
    // an open search can keep the folder in use.
    RemoveDirectoryW(wstrPath.c_str());
}

} // namespace

ScratchDir::~ScratchDir()
{
    // Wide names: a test may make files whose names the code page cannot spell.
    wchar_t wszPath[MAX_PATH] = L"";
    MultiByteToWideChar(CP_ACP, 0, path_.c_str(), -1, wszPath, MAX_PATH);
    RemoveTree(wszPath);
    // The reservation goes only with its folder, so that no later test finds a folder left full.
    if (GetFileAttributesW(wszPath) == INVALID_FILE_ATTRIBUTES)
        DeleteFileA(path_.substr(0, path_.size() - 2).c_str());
}

namespace {

// Binary mode keeps the CR LF pairs as written. A file that cannot be opened reads as empty.
std::string ReadWholeFile(const std::string &strPath)
{
    std::ifstream in(strPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

} // namespace

ToolRun RunTool(const ScratchDir &dir, const std::string &strArgs)
{
    char szExe[MAX_PATH];
    GetModuleFileNameA(nullptr, szExe, MAX_PATH);
    *(std::strrchr(szExe, '\\') + 1) = '\0';
    std::string strExe = std::string(szExe) + "vxwflt.exe";
    // Only the program's path is quoted here; arguments containing spaces must arrive already
    // quoted.
    std::string strCmd = "\"" + strExe + "\" " + strArgs;

    // The TRUE makes the file handles inheritable, which the child needs to write to them. Both
    // files have fixed names, so a second run in the same folder replaces the first one's output.
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    std::string strOutPath = dir.File("tool-stdout.txt"), strErrPath = dir.File("tool-stderr.txt");
    HANDLE hOut = CreateFileA(strOutPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE hErr = CreateFileA(strErrPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa,
                              CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    si.hStdOutput = hOut;
    si.hStdError = hErr;
    PROCESS_INFORMATION pi = {};
    ToolRun run;
    BOOL fStarted = CreateProcessA(strExe.c_str(), strCmd.data(), nullptr, nullptr, TRUE, 0,
                                   nullptr, nullptr, &si, &pi);
    EXPECT_TRUE(fStarted) << "cannot start " << strExe << ", error " << GetLastError();
    // If the start failed, dwExit keeps its initial 0xFFFFFFFF and both texts come back empty.
    if (fStarted) {
        if (WaitForSingleObject(pi.hProcess, 60000) != WAIT_OBJECT_0) {
            ADD_FAILURE() << "vxwflt.exe " << strArgs << " did not finish";
            TerminateProcess(pi.hProcess, 99);
            // TerminateProcess only begins the ending, so this second wait makes sure the exit
            // code read next is the final one, 99 for a run killed here.
            WaitForSingleObject(pi.hProcess, INFINITE);
        }
        GetExitCodeProcess(pi.hProcess, &run.dwExit);
        CloseHandle(pi.hThread);
        CloseHandle(pi.hProcess);
    }
    CloseHandle(hOut);
    CloseHandle(hErr);
    run.strOut = ReadWholeFile(strOutPath);
    run.strErr = ReadWholeFile(strErrPath);
    return run;
}

