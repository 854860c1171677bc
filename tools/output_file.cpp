#include "output_file.h"

#include <windows.h>

#include <algorithm>
#include <vector>

#include "tool.h"

namespace {

// The outputs alive now. The handler runs on a thread of its own while the command works, so
// the list is guarded; the files are opened with FILE_SHARE_DELETE, so that they can be removed
// while the command still holds them (they go when the process's handles close).
struct Registry {
    CRITICAL_SECTION cs;
    std::vector<std::wstring> paths;
    Registry() { InitializeCriticalSection(&cs); }
};

Registry &Outputs()
{
    static Registry r;
    return r;
}

BOOL WINAPI OnConsoleControl(DWORD)
{
    Registry &r = Outputs();
    EnterCriticalSection(&r.cs);
    for (const std::wstring &w : r.paths)
        DeleteFileW(w.c_str());
    r.paths.clear();
    LeaveCriticalSection(&r.cs);
    std::fputs("vxwflt: interrupted; the output was removed\n", stderr);
    std::fflush(stderr);
    // The default handler then ends the process.
    return FALSE;
}

}  // namespace

OutputFile::OutputFile(const char *pszPath) : path_(pszPath) {}

HMMIO OutputFile::Create(LONG cchBuffer, bool fChecked)
{
    CatchInterrupts();
    HMMIO hmmio = OpenMmioFile(path_.c_str(), MMIO_CREATE | MMIO_READWRITE, cchBuffer, fChecked);
    // A device (NUL, /dev/null, /dev/full) is written, never removed.
    fCreated_ = hmmio != nullptr && IsDiskFile(hmmio);
    if (fCreated_) {
        Registry &r = Outputs();
        EnterCriticalSection(&r.cs);
        r.paths.push_back(WidePath(path_.c_str()));
        LeaveCriticalSection(&r.cs);
    }
    return hmmio;
}

OutputFile::~OutputFile()
{
    const std::wstring w = WidePath(path_.c_str());
    Registry &r = Outputs();
    EnterCriticalSection(&r.cs);
    auto it = std::find(r.paths.begin(), r.paths.end(), w);
    if (it != r.paths.end())
        r.paths.erase(it);
    if (fCreated_ && !fKept_)
        DeleteFileW(w.c_str());
    LeaveCriticalSection(&r.cs);
}

void OutputFile::Keep()
{
    fKept_ = true;
}

void CatchInterrupts()
{
    static bool fInstalled = false;
    if (!fInstalled)
        fInstalled = SetConsoleCtrlHandler(OnConsoleControl, TRUE) != FALSE;
}
