// Test harness of the Wine suite: the DLL under test, text helpers, and an automation thread
// that finds this process's dialogs and message boxes, records their texts and answers them.
#pragma once
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

// The DLL under test, loaded once with LoadLibraryA from the working directory.
HMODULE TestDll();
// An export of the DLL by its export name; fails the test when absent.
FARPROC TestExport(const char *pszName);
template <typename Fn>
Fn TestExportAs(const char *pszName)
{
    return reinterpret_cast<Fn>(reinterpret_cast<void *>(TestExport(pszName)));
}

// The export name of a stdcall function that the 32-bit DLL exports decorated (_PCMToPCM@4);
// x86-64 has no decoration, and the 64-bit DLL exports the plain name.
#ifdef _WIN64
#define VX_DECORATED_EXPORT(name, bytes) #name
#else
#define VX_DECORATED_EXPORT(name, bytes) "_" #name "@" #bytes
#endif

// UTF-8 text (as the test sources hold it) in the ANSI code page, as LoadStringA and the
// dialogs hand it out.
std::string Acp(const char *pszUtf8);
// And back, for readable failure messages.
std::string Utf8(const std::string &strAcp);

struct CapturedControl {
    std::string cls;
    int id;
    std::string text;  // ANSI code page
    DWORD dwStyle;
};

struct CapturedWindow {
    HWND hwnd;
    HWND hwndOwner;
    std::string caption;  // ANSI code page
    std::string text;     // a message box's text (control 0xFFFF), else empty
    std::vector<CapturedControl> controls;
    RECT rc;
    DWORD dwStyle;
    bool fOwnerEnabled;  // the owner's state when the window was found
};

// Watches this process for new top-level dialog windows (#32770) while it lives. Each is
// recorded, then handed to the responder on the watcher's thread; the default responder
// presses IDOK, which closes a message box.
class BoxWatcher {
public:
    using Responder = std::function<void(const CapturedWindow &)>;
    BoxWatcher();
    explicit BoxWatcher(Responder responder);
    ~BoxWatcher();
    BoxWatcher(const BoxWatcher &) = delete;
    BoxWatcher &operator=(const BoxWatcher &) = delete;

    // What has been seen so far.
    std::vector<CapturedWindow> Seen() const;
    // Waits until at least n windows have been seen; false on time-out.
    bool WaitForCount(size_t n, DWORD dwTimeoutMs = 5000) const;

    static void PressButton(HWND hwnd, int id);

private:
    struct Scan;
    static DWORD WINAPI ThreadProc(LPVOID pv);
    static BOOL CALLBACK CollectFresh(HWND hwnd, LPARAM lp);
    void Poll();

    Responder responder_;
    HANDLE hThread_ = nullptr;
    HANDLE hStop_ = nullptr;
    mutable CRITICAL_SECTION cs_;
    std::vector<CapturedWindow> seen_;
};

// Replaces one entry of a loaded module's import address table, found by the imported DLL's
// name and the function's name, and puts it back when it goes out of scope.
class ImportPatch {
public:
    ImportPatch(HMODULE hmod, const char *pszDll, const char *pszFunction, const void *pfnNew);
    ~ImportPatch();
    ImportPatch(const ImportPatch &) = delete;
    ImportPatch &operator=(const ImportPatch &) = delete;
    bool ok() const { return ppSlot_ != nullptr; }
    template <typename Fn>
    Fn original() const
    {
        return reinterpret_cast<Fn>(pOriginal_);
    }

private:
    void **ppSlot_ = nullptr;
    void *pOriginal_ = nullptr;
};

class ScratchDir;

// What a run of the command-line host gave: its exit code and what it printed.
struct ToolRun {
    DWORD dwExit = 0xFFFFFFFF;
    std::string strOut, strErr;
};

// Runs vxwflt.exe (beside the test program) with the arguments; its output is caught in files
// of the scratch folder. A run that does not end within a minute fails the test.
ToolRun RunTool(const ScratchDir &dir, const std::string &strArgs);
// The same with arguments in UTF-16, run in pwszCwd when given; a start that Wine fails before
// the tool ran is tried again.
ToolRun RunToolWide(const ScratchDir &dir, const std::wstring &wstrArgs,
                    const wchar_t *pwszCwd = nullptr);

// A scratch folder for the test's files, removed with its contents at the end of the scope.
class ScratchDir {
public:
    ScratchDir();
    ~ScratchDir();
    const std::string &path() const { return path_; }
    std::string File(const char *pszName) const { return path_ + "\\" + pszName; }

private:
    std::string path_;
};
