// What the annotation tests under Wine share: files on disk opened as a host opens them, the
// host's annotation dialog (hidden, with its two text fields), the picture a host makes current,
// and an mmio I/O procedure of our own that can fail one chosen read, write or seek.
#pragma once
#include <windows.h>
#include <mmsystem.h>

#include <string>
#include <vector>

#include <vxwflt.h>

#include "common/annot_cases.h"
#include "common/files.h"
#include "harness.h"

namespace annottest {

using annot_cases::Bytes;

using vxtest::ReadFileBytes;
using vxtest::WriteFileBytes;
bool Exists(const std::string &strPath);
// The names of the files in a folder that match the pattern (for instance "vxm*.tmp").
std::vector<std::string> FilesMatching(const std::string &strDir, const char *pszPattern);

// Makes the folder the current one for the scope, where the temporary files of a rewrite go.
class CurrentFolder {
public:
    explicit CurrentFolder(const std::string &strDir);
    ~CurrentFolder();
    CurrentFolder(const CurrentFolder &) = delete;
    CurrentFolder &operator=(const CurrentFolder &) = delete;

private:
    char szOld_[MAX_PATH];
};

// Control identifiers of the host's dialog.
constexpr int kIdLabel = 101;
constexpr int kIdDescription = 102;
constexpr int kIdPicture = 103;

// The host's annotation dialog, never shown: an edit field for the label, a multi-line one for
// the description, and a static control standing for the picture.
class HostDialog {
public:
    HostDialog();
    ~HostDialog();
    HostDialog(const HostDialog &) = delete;
    HostDialog &operator=(const HostDialog &) = delete;
    HWND get() const { return hwnd_; }
    void SetTexts(const std::string &strLabel, const std::string &strDescription);

private:
    HWND hwnd_;
};

// Makes a copy of the bitmap the current picture through vxWFLTSetPictSize; the block is freed
// with the object.
class HostPicture {
public:
    explicit HostPicture(const Bytes &dib);
    ~HostPicture();
    HostPicture(const HostPicture &) = delete;
    HostPicture &operator=(const HostPicture &) = delete;
    BITMAPINFOHEADER *get() const { return pbih_; }

private:
    BITMAPINFOHEADER *pbih_;
};

// Leaves no current picture, the way a host can: a picture lookup on a file without one (an
// mmio memory file here).
void ClearCurrentPicture();

// The texts the host reads first and puts into its fields: the file's label and description.
struct OldTexts {
    std::string strLabel, strDescription;
};
OldTexts ReadOldTexts(HMMIO hmmio);

// One update as a host makes it: the old texts in the record, the new ones (or the old ones
// where none is given) in the fields, vxWFLTUpdateFile with the record filled in.
DWORD UpdateWithOldTexts(HMMIO hmmio, const OldTexts &old, const char *pszLabel,
                         const char *pszDescription, bool fPictureChanged);
// The same, the old texts read from the file first.
DWORD UpdateAsHost(HMMIO hmmio, const char *pszLabel, const char *pszDescription,
                   bool fPictureChanged);

// The I/O procedure 'VXFI' over a file on disk, opened through mmioOpenA with the procedure
// named in the info record. Counts the reads, writes and seeks it is asked for; the one chosen
// fails (answers -1, touching nothing), and the kind of operation that failed is recorded.
struct FaultPlan {
    int nFailAt = 0;         // 1 = the first operation; 0 never
    int nOps = 0;            // operations so far
    char chFailed = 0;       // 'r', 'w' or 's' once the chosen one failed
    std::string strWatch;    // a folder whose vxm*.tmp files are noted at every write
    std::vector<std::string> tempsSeen;
};
HMMIO OpenWithFaults(const std::string &strPath);
// From now on the procedure's operations count against the plan; null stops counting.
void ArmFaults(FaultPlan *pPlan);

} // namespace annottest
