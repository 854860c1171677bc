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

#include "cli.h"
#include "tool.h"

namespace {

constexpr int kIdLabel = 101;
constexpr int kIdDescription = 102;
constexpr int kIdPicture = 103;
constexpr DWORD kLabelMax = 126;        // what the dialog's fields give the library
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

void Put32(BYTE *pb, DWORD dw)
{
    for (int i = 0; i < 4; ++i)
        pb[i] = BYTE(dw >> (8 * i));
}

// What the bits of a packed bitmap need, as the library counts it: the bytes between the header
// and the bits, and the bits themselves (biSizeImage, else the rows). False for a header the
// library would not take.
bool MeasureDib(const Bytes &dib, DWORD *pcbTable, DWORD *pcbBits)
{
    if (dib.size() < 16)
        return false;
    const DWORD cbHeader = Get32(dib.data());
    const bool fCore = cbHeader == 12;
    if (!fCore && (cbHeader < 40 || dib.size() < 40))
        return false;
    const BYTE *pb = dib.data();
    const long long cx = fCore ? Get16(pb + 4) : std::abs(static_cast<LONG>(Get32(pb + 4)));
    const long long cy = fCore ? Get16(pb + 6) : std::abs(static_cast<LONG>(Get32(pb + 8)));
    const DWORD nBits = fCore ? Get16(pb + 10) : Get16(pb + 14);
    const DWORD dwCompression = fCore ? 0 : Get32(pb + 16);
    const DWORD nUsed = fCore ? 0 : Get32(pb + 32);
    const long long nColors = nUsed ? nUsed : nBits <= 8 ? 1LL << nBits : 0;
    const long long cbMasks = cbHeader == 40 && dwCompression == 3 ? 12 : 0;
    const long long cbTable = cbMasks + nColors * (fCore ? 3 : 4);
    long long cbBits = fCore ? 0 : Get32(pb + 20);
    if (cbBits == 0 && (dwCompression == 0 || dwCompression == 3))
        cbBits = (cx * nBits + 31) / 32 * 4 * cy;
    if (cbTable + cbBits > 0x7FFFFFFF)
        return false;
    *pcbTable = DWORD(cbTable);
    *pcbBits = DWORD(cbBits);
    return true;
}

bool ReadWholeFile(const char *pszPath, Bytes *pb)
{
    FILE *f = std::fopen(pszPath, "rb");
    if (!f)
        return false;
    BYTE ab[65536];
    for (size_t n; (n = std::fread(ab, 1, sizeof ab, f)) > 0;)
        pb->insert(pb->end(), ab, ab + n);
    const bool fOk = !std::ferror(f);
    std::fclose(f);
    return fOk;
}

// The meaning of an annotation operation's result code.
const char *CodeText(DWORD dwCode, bool fUpdate)
{
    switch (dwCode & 0xFFFF) {
    case VXERR_NOTWAVE: return "it is not a wave file";
    case VXERR_READ: return fUpdate ? "a seek or read failed" : "a read failed or the picture is malformed";
    case VXERR_NOMEM: return "not enough memory for the picture";
    case VXERR_WRITE: return fUpdate ? "the file or its temporary copy could not be written"
                                     : "the picture is cut short";
    default: return "unknown error";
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
    DWORD cbTable, cbBits;
    if (MeasureDib(dib, &cbTable, &cbBits) && Get32(pb) + cbTable + cbBits < cb)
        dib.resize(Get32(pb) + cbTable + cbBits);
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
        Print("%-12s %u x %u, %u bits, core header, %lu bytes\n", "picture",
              unsigned(Get16(pb + 4)), unsigned(Get16(pb + 6)), unsigned(Get16(pb + 10)),
              static_cast<unsigned long>(cb));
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

// A bitmap file: the 14-byte file header, then the packed bitmap.
bool SavePicture(const void *pv, const char *pszPath)
{
    const Bytes dib = PictureBytes(pv);
    const DWORD cb = DWORD(dib.size());
    DWORD cbTable = 0, cbBits = 0;
    const DWORD cbToBits = MeasureDib(dib, &cbTable, &cbBits) ? Get32(dib.data()) + cbTable : 0;
    BYTE abHeader[14] = {'B', 'M'};
    Put32(abHeader + 2, 14 + cb);
    Put32(abHeader + 10, 14 + cbToBits);
    FILE *f = std::fopen(pszPath, "wb");
    if (!f)
        return false;
    const bool fOk = std::fwrite(abHeader, 1, sizeof abHeader, f) == sizeof abHeader &&
                     std::fwrite(dib.data(), 1, dib.size(), f) == dib.size();
    return std::fclose(f) == 0 && fOk;
}

void PrintTexts(const Annotations &a)
{
    Print("%-12s %s\n", "label", a.szLabel[0] ? AcpText(a.szLabel).c_str() : "(none)");
    Print("%-12s %s\n", "description",
          a.szDescription[0] ? AcpText(a.szDescription).c_str() : "(none)");
}

} // namespace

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
        rc = Fail("cannot write %s", pszPicture);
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
// file is no bitmap the library takes.
void *LoadPicture(const char *pszPath)
{
    Bytes file;
    if (!ReadWholeFile(pszPath, &file)) {
        Fail("cannot read %s", pszPath);
        return nullptr;
    }
    if (file.size() < 14 + 16 || file[0] != 'B' || file[1] != 'M') {
        Fail("%s is not a bitmap file", pszPath);
        return nullptr;
    }
    const Bytes dib(file.begin() + 14, file.end());
    DWORD cbTable, cbBits;
    if (!MeasureDib(dib, &cbTable, &cbBits)) {
        Fail("%s holds a bitmap header the library does not take", pszPath);
        return nullptr;
    }
    // Header and table as they stand, then the bits from where the file header says they are.
    const DWORD cbToBits = Get32(dib.data()) + cbTable;
    const DWORD dwBits = Get32(file.data() + 10);
    if (14 + size_t(cbToBits) > file.size() || dwBits < 14 + cbToBits ||
        size_t(dwBits) + cbBits > file.size()) {
        Fail("%s is cut short", pszPath);
        return nullptr;
    }
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, cbToBits + cbBits);
    BYTE *pb = h ? static_cast<BYTE *>(GlobalLock(h)) : nullptr;
    if (!pb) {
        Fail("not enough memory for %s", pszPath);
        return nullptr;
    }
    std::memcpy(pb, dib.data(), cbToBits);
    std::memcpy(pb + cbToBits, file.data() + dwBits, cbBits);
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

} // namespace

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
    if (pszPicture && !(pvPicture = LoadPicture(pszPicture)))
        return 1;
    HMMIO hmmio = OpenMmioFile(pszFile, MMIO_READWRITE);
    if (!hmmio) {
        FreePicture(pvPicture);
        return 1;
    }
    Annotations old;
    rc = ReadTexts(hmmio, pszFile, &old);
    HiddenDialog dlg;
    if (!rc && !dlg.get())
        rc = Fail("cannot make the annotation dialog");
    if (!rc && fNoPicture && !ClearCurrentPicture())
        rc = Fail("cannot clear the current picture");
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
        const DWORD dw = vxWFLTUpdateFile(info);
        if (dw)
            rc = Fail("cannot update %s: %s (code %lu)", pszFile, CodeText(dw, true),
                      static_cast<unsigned long>(dw & 0xFFFF));
    }
    Annotations now;
    if (!rc && !(rc = ReadTexts(hmmio, pszFile, &now)))
        PrintTexts(now);
    mmioClose(hmmio, 0);
    FreePicture(pvPicture);
    return rc;
}
