// The annotation subcommands: "annot show" prints the label, description and picture of a wave
// file and can save the picture as a bitmap file; "annot set" changes them the way a host's
// annotation dialog does: the old texts read from the file go into the record, the new ones
// into the two edit fields of a dialog (never shown), the picture is made current, and
// vxWFLTUpdateFile rewrites the file. Texts are taken and printed in UTF-8 and stored in the
// ANSI code page.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "bitmap_file.h"
#include "cli.h"
#include "dialog_answerer.h"
#include "progress_bar.h"
#include "tool.h"

namespace {

constexpr int kIdLabel = 101;
constexpr int kIdDescription = 102;
constexpr int kIdPicture = 103;
constexpr DWORD kLabelMax = 126;  // what the dialog's fields give the library
constexpr DWORD kDescriptionMax = 510;

using Bytes = std::vector<BYTE>;

DWORD Get32(const BYTE *pb)
{
    return DWORD(pb[0]) | DWORD(pb[1]) << 8 | DWORD(pb[2]) << 16 | DWORD(pb[3]) << 24;
}

WORD Get16(const BYTE *pb)
{
    return WORD(pb[0] | pb[1] << 8);
}

// A whole file (UTF-8 name) in memory, through the tool's opener; false after saying why.
bool ReadWholeFile(const char *pszPath, Bytes *pb)
{
    HMMIO hmmio = OpenMmioFile(pszPath, MMIO_READ);
    if (!hmmio)
        return false;
    const long long cb = FileBytes(pszPath);
    // A picture is one block of the library's 32-bit sizes.
    if (cb < 0 || cb > 0x7FFFFFFF) {
        mmioClose(hmmio, 0);
        Fail("%s is too large for a picture (%lld bytes)", pszPath, cb);
        return false;
    }
    pb->resize(size_t(cb));
    const bool fOk = cb == 0 ||
                     mmioRead(hmmio, reinterpret_cast<HPSTR>(pb->data()), LONG(cb)) == LONG(cb);
    mmioClose(hmmio, 0);
    if (!fOk)
        Fail("cannot read %s", pszPath);
    return fOk;
}

// The meaning of an annotation operation's result code.
const char *CodeText(DWORD dwCode, bool fUpdate)
{
    switch (dwCode & 0xFFFF) {
    case VXERR_NOTWAVE:
        return "it is not a wave file";
    case VXERR_READ:
        return fUpdate ? "a seek or read failed" : "a read failed or the picture is malformed";
    case VXERR_NOMEM:
        return "not enough memory for the picture";
    case VXERR_TOOLARGE:
        return "the file reaches past 2 GiB, where the platform's 32-bit positions cannot reach";
    case VXERR_UNFINISHED:
        return "the file was left unfinished by its writer (a size runs past its end); "
               "'vxwflt pcm FILE NEW.wav' writes it out as a finished file";
    case VXERR_WRITE:
        return fUpdate ? "the file or its temporary copy could not be written"
                       : "the picture is cut short";
    default:
        return "unknown error";
    }
}

struct Annotations {
    char szLabel[kLabelMax + 1];
    char szDescription[kDescriptionMax + 1];
};

int ReadTexts(HMMIO hmmio, const char *pszPath, Annotations *pa)
{
    DWORD dw = vxWFLTSeekLabel(hmmio, pa->szLabel, kLabelMax);
    if (dw == 0)
        dw = vxWFLTSeekDescription(hmmio, pa->szDescription, kDescriptionMax);
    if (dw)
        return Fail("cannot read the annotations of %s: %s", pszPath, CodeText(dw, false));
    return 0;
}

// The picture's bytes: what its header says it holds, within its block (which the platform
// may have made a little larger).
Bytes PictureBytes(const void *pv)
{
    const BYTE *pb = static_cast<const BYTE *>(pv);
    DWORD cb = DWORD(GlobalSize(GlobalHandle(pv)));
    Bytes dib(pb, pb + cb);
    DibLayout layout;
    std::string strProblem;
    if (MeasurePackedBitmap(dib.data(), dib.size(), &layout, &strProblem))
        dib.resize(layout.cbPicture());
    return dib;
}

void PrintPicture(const void *pv)
{
    if (!pv) {
        Print("%-12s (none)\n", "picture");
        return;
    }
    const BYTE *pb = static_cast<const BYTE *>(pv);
    const DWORD cb = DWORD(PictureBytes(pv).size());
    if (Get32(pb) == 12)
        Print("%-12s %u x %u, %u bits, core header, %lu bytes\n", "picture", unsigned(Get16(pb + 4)),
              unsigned(Get16(pb + 6)), unsigned(Get16(pb + 10)), static_cast<unsigned long>(cb));
    else
        Print("%-12s %ld x %ld, %u bits, %lu-byte header, %lu bytes\n", "picture",
              static_cast<long>(static_cast<LONG>(Get32(pb + 4))),
              static_cast<long>(static_cast<LONG>(Get32(pb + 8))), unsigned(Get16(pb + 14)),
              static_cast<unsigned long>(Get32(pb)), static_cast<unsigned long>(cb));
}

// The picture as JSON members, or null.
std::string PictureJson(const void *pv)
{
    if (!pv)
        return "null";
    const BYTE *pb = static_cast<const BYTE *>(pv);
    const bool fCore = Get32(pb) == 12;
    char sz[256];
    std::snprintf(sz, sizeof sz,
                  "{\"width\": %ld, \"height\": %ld, \"bits\": %u, \"header_bytes\": %lu, "
                  "\"bytes\": %lu}",
                  fCore ? long(Get16(pb + 4)) : long(LONG(Get32(pb + 4))),
                  fCore ? long(Get16(pb + 6)) : long(LONG(Get32(pb + 8))),
                  unsigned(fCore ? Get16(pb + 10) : Get16(pb + 14)),
                  static_cast<unsigned long>(Get32(pb)),
                  static_cast<unsigned long>(PictureBytes(pv).size()));
    return sz;
}

void FreePicture(void *pv)
{
    if (pv) {
        HGLOBAL h = GlobalHandle(pv);
        GlobalUnlock(h);
        GlobalFree(h);
    }
}

// A bitmap file: the 14-byte file header, then the packed bitmap. Prints why it failed.
bool SavePicture(const void *pv, const char *pszPath)
{
    const Bytes dib = PictureBytes(pv);
    Bytes file;
    std::string strProblem;
    if (!MakeBitmapFile(dib.data(), dib.size(), &file, &strProblem)) {
        Fail("cannot save the picture as %s: %s", pszPath, strProblem.c_str());
        return false;
    }
    OutputFile out(pszPath);
    HMMIO hmmio = out.Create(0, true);
    if (!hmmio)
        return false;
    if (mmioWrite(hmmio, reinterpret_cast<HPSTR>(file.data()), LONG(file.size())) !=
        LONG(file.size())) {
        Fail("cannot write %s: %s", pszPath, WriteFailure(pszPath, hmmio).c_str());
        mmioClose(hmmio, 0);
        return false;
    }
    if (!FinishOutput(hmmio, pszPath, (long long)file.size()))
        return false;
    out.Keep();
    return true;
}

void PrintTexts(const Annotations &a)
{
    Print("%-12s %s\n", "label", a.szLabel[0] ? AcpText(a.szLabel).c_str() : "(none)");
    Print("%-12s %s\n", "description",
          a.szDescription[0] ? AcpText(a.szDescription).c_str() : "(none)");
}

}  // namespace

int RunAnnotShow(const Invocation &inv)
{
    const char *pszFile = inv.args[0].c_str();
    const char *pszPicture = inv.Value("picture");
    HMMIO hmmio = OpenMmioFile(pszFile, MMIO_READ);
    if (!hmmio)
        return 1;
    Annotations a;
    if (ReadTexts(hmmio, pszFile, &a)) {
        mmioClose(hmmio, 0);
        return 1;
    }
    void *pv = nullptr;
    const DWORD dw = vxWFLTSeekPicture(hmmio, &pv);
    mmioClose(hmmio, 0);
    const bool fJson = inv.Has("json");
    if (dw && !fJson)
        PrintTexts(a);
    if (dw)
        return Fail("cannot read the picture of %s: %s", pszFile, CodeText(dw, false));
    if (fJson) {
        // Absent texts are empty strings, as the library reads them.
        std::printf("{\"file\": %s, \"label\": %s, \"description\": %s, \"picture\": %s}\n",
                    JsonString(inv.args[0]).c_str(), JsonString(AcpText(a.szLabel)).c_str(),
                    JsonString(AcpText(a.szDescription)).c_str(), PictureJson(pv).c_str());
    } else {
        PrintTexts(a);
        PrintPicture(pv);
    }
    int rc = 0;
    if (pszPicture && !pv)
        rc = Fail("%s has no picture to save", pszFile);
    else if (pszPicture && !SavePicture(pv, pszPicture))
        rc = 1;
    FreePicture(pv);
    return rc;
}

namespace {

// The host's annotation dialog, built from a template in memory and never shown.
class HiddenDialog {
public:
    HiddenDialog()
    {
        std::vector<WORD> t;
        auto dword = [&t](DWORD dw) {
            t.push_back(LOWORD(dw));
            t.push_back(HIWORD(dw));
        };
        dword(WS_POPUP);
        dword(0);
        t.insert(t.end(), {3, 0, 0, 210, 120, 0, 0, 0});
        const struct {
            DWORD dwStyle;
            WORD y, cy, id, wClass;
        } items[] = {
            {ES_AUTOHSCROLL | WS_BORDER, 4, 12, kIdLabel, 0x0081},
            {ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL | WS_BORDER, 20, 60, kIdDescription,
             0x0081},
            {SS_LEFT, 84, 30, kIdPicture, 0x0082},
        };
        for (const auto &item : items) {
            if (t.size() & 1)
                t.push_back(0);
            dword(item.dwStyle | WS_CHILD | WS_VISIBLE);
            dword(0);
            t.insert(t.end(), {4, item.y, 200, item.cy, item.id, 0xFFFF, item.wClass, 0, 0});
        }
        hwnd_ = CreateDialogIndirectParamA(GetModuleHandleA(nullptr),
                                           reinterpret_cast<LPCDLGTEMPLATEA>(t.data()), nullptr,
                                           DlgProc, 0);
    }
    ~HiddenDialog()
    {
        if (hwnd_)
            DestroyWindow(hwnd_);
    }
    HiddenDialog(const HiddenDialog &) = delete;
    HiddenDialog &operator=(const HiddenDialog &) = delete;
    HWND get() const { return hwnd_; }

private:
    static INT_PTR CALLBACK DlgProc(HWND, UINT uMsg, WPARAM, LPARAM)
    {
        return uMsg == WM_INITDIALOG;
    }
    HWND hwnd_;
};

// The picture of a bitmap file in a block of the host's; null (with the reason told) when the
// file is no bitmap the library paints and finds again.
void *LoadPicture(const char *pszPath, const char *pszWave)
{
    Bytes file;
    if (!ReadWholeFile(pszPath, &file))
        return nullptr;
    Bytes dib;
    std::string strProblem;
    if (!ReadBitmapFile(file.data(), file.size(), &dib, &strProblem)) {
        Fail("%s cannot be the picture: %s; %s was left unchanged", pszPath, strProblem.c_str(),
             pszWave);
        return nullptr;
    }
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, dib.size());
    BYTE *pb = h ? static_cast<BYTE *>(GlobalLock(h)) : nullptr;
    if (!pb) {
        if (h)
            GlobalFree(h);
        Fail("not enough memory for %s", pszPath);
        return nullptr;
    }
    std::memcpy(pb, dib.data(), dib.size());
    return pb;
}

// No current picture, the way a host leaves none: a picture lookup on a wave file without one
// (held in memory).
bool ClearCurrentPicture()
{
    BYTE abWave[12] = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'W', 'A', 'V', 'E'};
    MMIOINFO mi;
    std::memset(&mi, 0, sizeof mi);
    mi.fccIOProc = FOURCC_MEM;
    mi.pchBuffer = reinterpret_cast<HPSTR>(abWave);
    mi.cchBuffer = sizeof abWave;
    HMMIO hmmio = mmioOpenA(nullptr, &mi, MMIO_READ);
    if (!hmmio)
        return false;
    void *pv = nullptr;
    const DWORD dw = vxWFLTSeekPicture(hmmio, &pv);
    mmioClose(hmmio, 0);
    return dw == 0 && !pv;
}

// A text of the command line in the code page the library stores, within its limit: kExitOk, or
// kExitUsage for a character the code page cannot hold.
int StoredText(const Invocation &inv, const char *pszOption, DWORD cbMax, std::string *pstr)
{
    std::string strBad;
    if (!ToAcp(inv.Value(pszOption), inv.Has("lossy"), pstr, &strBad))
        return inv.Usage("the --%s holds %s, which the ANSI code page (%u) cannot store; "
                         "--lossy stores its nearest fit",
                         pszOption, strBad.c_str(), GetACP());
    if (pstr->size() > cbMax) {
        // Cut at a whole character: a double-byte character is not split.
        size_t cb = 0;
        while (cb < pstr->size()) {
            size_t cbChar = IsDBCSLeadByte(BYTE((*pstr)[cb])) ? 2 : 1;
            if (cb + cbChar > cbMax)
                break;
            cb += cbChar;
        }
        pstr->resize(cb);
        Warn("the %s is cut to %lu bytes", pszOption, static_cast<unsigned long>(cbMax));
    }
    return kExitOk;
}

// The changes annot set asks for; null texts and no picture are changes not asked.
struct Request {
    const char *pszLabel;
    const char *pszDescription;
    const void *pvPicture;
    bool fNoPicture;
};

// The library makes the changes one after another (label, picture, description) and keeps
// those made before a failure; so that a lack of room cannot stop it half-way, the file's
// drive must hold the largest file the changes can make: every asked chunk added whole.
bool HasRoomForLargestOutcome(const char *pszPath, const Request &r)
{
    const int cChanges = (r.pszLabel != nullptr) + (r.pszDescription != nullptr) +
                         (r.pvPicture != nullptr || r.fNoPicture);
    if (cChanges < 2)
        return true;
    // A DISP chunk: header, type, the text or bitmap, a pad byte; the description's item in a
    // new LIST INFO chunk: two headers and the list type more.
    ULONGLONG cbGrowth = 0;
    if (r.pszLabel)
        cbGrowth += 8 + 4 + std::strlen(r.pszLabel) + 2;
    if (r.pszDescription)
        cbGrowth += 12 + 8 + std::strlen(r.pszDescription) + 2;
    if (r.pvPicture)
        cbGrowth += 8 + 4 + GlobalSize(GlobalHandle(r.pvPicture)) + 1;
    const std::wstring w = WidePath(pszPath);
    wchar_t wszFull[MAX_PATH];
    wchar_t *pwszName = nullptr;
    const DWORD cch = GetFullPathNameW(w.c_str(), MAX_PATH, wszFull, &pwszName);
    if (cch == 0 || cch >= MAX_PATH || !pwszName)
        return true;
    *pwszName = L'\0';
    ULARGE_INTEGER uFree, uTotal, uTotalFree;
    if (!GetDiskFreeSpaceExW(wszFull, &uFree, &uTotal, &uTotalFree) || uFree.QuadPart >= cbGrowth)
        return true;
    Fail("the disk is full: %s has %llu bytes free beside it, and the changes may need %llu; "
         "nothing was changed",
         pszPath, uFree.QuadPart, cbGrowth);
    return false;
}

struct Outcome {
    // In the library's order: label, picture, description; each asked one seen or not.
    std::string strMade, strNotMade, strUnseen;
    bool fAllSeen = true;
};

void Note(std::string *pstr, const char *pszWhat)
{
    if (!pstr->empty())
        *pstr += ", ";
    *pstr += pszWhat;
}

// What a reader finds against what was asked (the texts as stored, already within their
// limits).
Outcome Compare(const Request &r, const Annotations &now, bool fPictureRead, const void *pvNow)
{
    Outcome o;
    auto record = [&o](bool fAsked, bool fSeen, const char *pszWhat, const char *pszOther) {
        if (!fAsked)
            return;
        Note(fSeen ? &o.strMade : &o.strNotMade, pszWhat);
        if (!fSeen) {
            Note(&o.strUnseen, pszOther);
            o.fAllSeen = false;
        }
    };
    record(r.pszLabel != nullptr, r.pszLabel && std::strcmp(now.szLabel, r.pszLabel) == 0, "label",
           "another label");
    bool fPictureSeen = false;
    if (fPictureRead && r.fNoPicture)
        fPictureSeen = pvNow == nullptr;
    else if (fPictureRead && r.pvPicture && pvNow)
        fPictureSeen = PictureBytes(pvNow) == PictureBytes(r.pvPicture);
    record(r.pvPicture || r.fNoPicture, fPictureSeen, "picture", "another picture");
    record(r.pszDescription != nullptr,
           r.pszDescription && std::strcmp(now.szDescription, r.pszDescription) == 0, "description",
           "another description");
    return o;
}

void ReportPartialUpdate(const char *pszPath, const Outcome &o)
{
    if (!o.strMade.empty())
        Fail("%s: changed: %s; not changed: %s", pszPath, o.strMade.c_str(),
             o.strNotMade.empty() ? "nothing" : o.strNotMade.c_str());
    else
        Fail("%s was left unchanged", pszPath);
}

}  // namespace

int RunAnnotSet(const Invocation &inv)
{
    const char *pszFile = inv.args[0].c_str();
    const char *pszPicture = inv.Value("picture");
    const bool fNoPicture = inv.Has("no-picture");
    if (pszPicture && fNoPicture)
        return inv.Usage("--picture and --no-picture exclude each other");
    std::string strLabel, strDescription;
    const bool fLabel = inv.Has("label"), fDescription = inv.Has("description");
    if (!fLabel && !fDescription && !pszPicture && !fNoPicture)
        return inv.Usage("nothing to change (--label, --description, --picture or --no-picture)");
    int rc = kExitOk;
    if (fLabel && (rc = StoredText(inv, "label", kLabelMax, &strLabel)) != kExitOk)
        return rc;
    if (fDescription &&
        (rc = StoredText(inv, "description", kDescriptionMax, &strDescription)) != kExitOk)
        return rc;

    void *pvPicture = nullptr;
    if (pszPicture && !(pvPicture = LoadPicture(pszPicture, pszFile)))
        return 1;
    const Request request{fLabel ? strLabel.c_str() : nullptr,
                          fDescription ? strDescription.c_str() : nullptr, pvPicture, fNoPicture};
    if (!HasRoomForLargestOutcome(pszFile, request)) {
        FreePicture(pvPicture);
        return 1;
    }
    HMMIO hmmio = OpenMmioFile(pszFile, MMIO_READWRITE);
    if (!hmmio) {
        FreePicture(pvPicture);
        return 1;
    }
    Annotations old;
    rc = ReadTexts(hmmio, pszFile, &old);
    // Answered by a hook on this thread: no thread starts or ends here, which would make the
    // library forget the current picture.
    DialogAnswers answers;
    Answerer *pa = StartAnswering(&answers);
    HiddenDialog dlg;
    if (!rc && !dlg.get())
        rc = Fail("cannot make the annotation dialog");
    if (!rc && fNoPicture && !ClearCurrentPicture())
        rc = Fail("cannot clear the current picture");
    bool fUpdateFailed = false;
    if (!rc) {
        if (pvPicture)
            vxWFLTSetPictSize(static_cast<BITMAPINFOHEADER *>(pvPicture));
        SetDlgItemTextA(dlg.get(), kIdLabel, fLabel ? strLabel.c_str() : old.szLabel);
        SetDlgItemTextA(dlg.get(), kIdDescription,
                        fDescription ? strDescription.c_str() : old.szDescription);
        UPDATEFILEINFO info;
        std::memset(&info, 0, sizeof info);
        info.hDlg = dlg.get();
        info.phmmio = &hmmio;
        lstrcpynA(info.szOldLabel, old.szLabel, sizeof info.szOldLabel);
        lstrcpynA(info.szOldDescription, old.szDescription, sizeof info.szOldDescription);
        info.fPictureChanged = pvPicture || fNoPicture;
        info.idLabel = kIdLabel;
        info.idDescription = kIdDescription;
        info.idPicture = kIdPicture;
        StartProgressBar("annot set", FileBytes(pszFile));
        const DWORD dw = vxWFLTUpdateFile(info);
        EndProgressBar();
        if (dw) {
            fUpdateFailed = true;
            rc = Fail("cannot update %s: %s (code %lu)%s", pszFile, CodeText(dw, true),
                      static_cast<unsigned long>(dw & 0xFFFF), DiskNote(pszFile).c_str());
        }
    }
    StopAnswering(pa);
    // What a reader finds now, against what was asked.
    Annotations now;
    if ((!rc || fUpdateFailed) && hmmio && ReadTexts(hmmio, pszFile, &now) == 0) {
        void *pvNow = nullptr;
        const bool fPictureRead = vxWFLTSeekPicture(hmmio, &pvNow) == 0;
        const Outcome outcome = Compare(request, now, fPictureRead, pvNow);
        FreePicture(pvNow);
        if (fUpdateFailed)
            ReportPartialUpdate(pszFile, outcome);
        else if (!outcome.fAllSeen)
            rc = Fail("%s was rewritten, but a reader finds %s: the file holds more than one "
                      "chunk of that kind, and readers take the last",
                      pszFile, outcome.strUnseen.c_str());
        else
            PrintTexts(now);
    } else if (!rc) {
        rc = 1;
    }
    if (hmmio)
        mmioClose(hmmio, 0);
    FreePicture(pvPicture);
    return rc;
}
