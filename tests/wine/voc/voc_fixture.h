// What the voice conversion tests share: files opened as a host opens them, the files the
// conversions must write, the texts of their message boxes, and a driver that answers the
// block chooser, can cancel the progress dialog and records every box of the process.
#pragma once
#include <windows.h>
#include <mmsystem.h>

#include <string>
#include <vector>

#include <vxwflt.h>

#include "common/files.h"
#include "common/voc_builder.h"
#include "common/wave_builder.h"
#include "harness.h"

namespace voctest {

using voc::Bytes;

using vxtest::Cat;
using vxtest::Get16;
using vxtest::Get24;
using vxtest::Get32;
using vxtest::PcmWaveFormat;
using vxtest::Put16;
using vxtest::Put32;
using vxtest::PutText;
using vxtest::WaveFile;
using vxtest::WaveHeader;

using vxtest::ReadFileBytes;
using vxtest::WriteFileBytes;
// The file's size, -1 when it does not exist.
long long FileSize(const std::string &strPath);


// The texts of the library's boxes in the ANSI code page.
std::string ErrorCaption();
std::string WarningCaption();
// Message id's text; for 72 with the drive string in place of its %s.
std::string MessageText(WORD id, const char *pszDrive = "");

// A plain top-level window standing in for the host's main window.
class HostWindow {
public:
    HostWindow();
    ~HostWindow();
    HostWindow(const HostWindow &) = delete;
    HostWindow &operator=(const HostWindow &) = delete;
    HWND get() const { return hwnd_; }

private:
    HWND hwnd_;
};

enum class Dest { Create, ReadOnly };

// Both files of a conversion opened with mmioOpenA as a host opens them (the source for
// reading; the destination created for reading and writing, or opened read-only), and the
// FILECONVERT block filled with them.
class HostFiles {
public:
    HostFiles(const std::string &strSrc, const std::string &strDst, HWND hwndOwner,
              Dest dest = Dest::Create);
    ~HostFiles();
    HostFiles(const HostFiles &) = delete;
    HostFiles &operator=(const HostFiles &) = delete;
    bool Opened() const { return hSrc_ && hDst_; }
    // The source's position, to see whether a conversion has touched it.
    LONG SourcePosition() const;
    // Closes both handles, so that the files can be read back.
    void Close();

    FILECONVERT fc{};
    PCMWAVEFORMAT wfSrc{};  // pwfxSrc points here
    BYTE abDst[16] = {};    // the host's 16-byte buffer at pwfxDst

private:
    std::string strSrc_, strDst_;
    HMMIO hSrc_ = nullptr, hDst_ = nullptr;
};

enum class Answer { Convert, ConvertAll, Cancel, CloseBox, DoubleClick };

// How the chooser is answered: optionally the selection replaced by the lines whose bits are
// set (bit 0 the first line), or by every line, then the answer.
struct ChooserAnswer {
    Answer answer = Answer::ConvertAll;
    bool fSelect = false;
    DWORD dwLines = 0;
    bool fSelectAll = false;
};

// The chooser as it stood when it appeared.
struct ChooserView {
    bool fSeen = false;
    std::string caption;
    std::vector<std::string> lines;
    std::vector<bool> selected;
    HWND hwndOwner = nullptr;
};

struct Box {
    std::string caption;
    std::string text;
    HWND hwndOwner;
};

// Answers the windows of a conversion run on this thread while it lives: the chooser as
// told, message boxes with OK, and, when asked, the progress dialog with Cancel. The cancel
// is made deterministic: the dialog's first update waits until it has been pressed, so that
// the copy stops after exactly one piece.
class ConversionDriver {
public:
    explicit ConversionDriver(ChooserAnswer answer = {}, bool fCancelProgress = false);
    ~ConversionDriver();
    ConversionDriver(const ConversionDriver &) = delete;
    ConversionDriver &operator=(const ConversionDriver &) = delete;

    ChooserView Chooser() const;
    // Message boxes, in the order they appeared.
    std::vector<Box> Boxes() const;
    // The progress dialog, when it was seen (always when it was cancelled).
    bool Progress(CapturedWindow *pw) const;

private:
    void Respond(const CapturedWindow &w);
    static LRESULT CALLBACK CallWndProc(int nCode, WPARAM wParam, LPARAM lParam);

    ChooserAnswer answer_;
    bool fCancelProgress_;
    HANDLE hCancelPressed_;
    HHOOK hHook_ = nullptr;
    bool fWaited_ = false;
    mutable CRITICAL_SECTION cs_;
    ChooserView chooser_;
    BoxWatcher *pWatcher_ = nullptr;  // last: its thread uses everything above
};

// What the boxes said, for failure messages.
std::string Describe(const std::vector<Box> &boxes);

// One conversion as a host runs it: the source written to a scratch folder, both files opened,
// the export called on this thread while a driver answers its windows.
struct Plan {
    std::string strSrcName = "HELLO.VOC";  // the source's name in the scratch folder (ANSI)
    ChooserAnswer answer;
    bool fCancelProgress = false;
    Dest dest = Dest::Create;
    std::string strDstPath;       // empty: OUT in the scratch folder
    bool fOwnSrcFile = false;     // pszSrcFile is pszSrcFile below, not the source's path
    const char *pszSrcFile = nullptr;
    bool fNoOwner = false;        // hwndOwner null instead of a host window
    std::string strCurrentDir;    // the current folder during the call, when not empty
};

struct Outcome {
    bool fOpened = false;
    BOOL fResult = FALSE;
    HWND hwndHost = nullptr;      // the owner passed (a handle value; the window is gone)
    ChooserView chooser;
    std::vector<Box> boxes;
    bool fProgress = false;
    CapturedWindow progress{};
    LONG lSrcPosition = -1;       // where the call left the source
    Bytes dst;                    // the destination file afterwards
    Bytes hostFormat;             // the host's 16-byte format buffer afterwards
};

Outcome RunImport(const Bytes &voiceFile, const Plan &plan = {});
Outcome RunExport(const Bytes &waveFile, const PCMWAVEFORMAT &wfSrc, const Plan &plan = {});

} // namespace voctest
