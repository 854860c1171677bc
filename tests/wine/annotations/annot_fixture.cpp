/*
 * Plays the host for the annotation tests: it reads a file's texts, puts the new ones into a
 * hidden dialog, makes a picture current or clears it, and passes dialog, texts and file handle to
 * vxWFLTUpdateFile in one record. The second half is an mmio I/O procedure over a file on disk
 * that counts reads, writes and seeks and fails a chosen one. Its plan is one global pointer:
 * OpenWithFaults clears it, ArmFaults sets it afterwards, and it must be cleared again before the
 * plan goes out of scope.
 */
#include "annot_fixture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

namespace annottest {

// True for folders as well as files; a path whose attributes cannot be read counts as missing.
bool Exists(const std::string &strPath)
{
    return GetFileAttributesA(strPath.c_str()) != INVALID_FILE_ATTRIBUTES;
}

std::vector<std::string> FilesMatching(const std::string &strDir, const char *pszPattern)
{
    std::vector<std::string> names;
    WIN32_FIND_DATAA fd;
    // A missing folder and a pattern without a match both end in an empty list.
    HANDLE h = FindFirstFileA((strDir + "\\" + pszPattern).c_str(), &fd);
    if (h == INVALID_HANDLE_VALUE)
        return names;
    do {
        // The pattern "*" also matches the folder's own two entries, which are no files.
        if (lstrcmpA(fd.cFileName, ".") != 0 && lstrcmpA(fd.cFileName, "..") != 0)
            names.push_back(fd.cFileName);
    } while (FindNextFileA(h, &fd));
    FindClose(h);
    return names;
}

CurrentFolder::CurrentFolder(const std::string &strDir)
{
    // Saved before the change, for the destructor to go back to. Nested objects therefore have to
    // end in reverse order, as scopes do.
    GetCurrentDirectoryA(MAX_PATH, szOld_);
    EXPECT_TRUE(SetCurrentDirectoryA(strDir.c_str())) << strDir;
}

CurrentFolder::~CurrentFolder()
{
    SetCurrentDirectoryA(szOld_);
}

namespace {

// A dialog template in memory: DWORD-aligned items, each an atom class and an empty title.
struct TemplateWriter {
    std::vector<WORD> words;
    void Align()
    {
        // Padding is counted in words from the template's start. The header takes 12 words, so the
        // first item needs none; an item takes 13, which makes 25, and one zero word goes before
        // the second.
        if (words.size() & 1)
            words.push_back(0);
    }
    void Dword(DWORD dw)
    {
        words.push_back(LOWORD(dw));
        words.push_back(HIWORD(dw));
    }
    void Item(DWORD dwStyle, short y, short cy, WORD id, WORD wClass)
    {
        Align();
        Dword(dwStyle | WS_CHILD | WS_VISIBLE);
        Dword(0);
        for (short s : {short(4), y, short(200), cy})
            words.push_back(WORD(s));
        words.push_back(id);
        // 0xFFFF announces a class given as an atom; the two zeros after the atom are an empty
        // title and no creation data.
        words.insert(words.end(), {0xFFFF, wClass, 0, 0});
    }
};

// TRUE for WM_INITDIALOG accepts the default focus; FALSE for the rest leaves them to the dialog
// manager.
INT_PTR CALLBACK HostDlgProc(HWND, UINT uMsg, WPARAM, LPARAM)
{
    return uMsg == WM_INITDIALOG;
}

} // namespace

HostDialog::HostDialog()
{
    TemplateWriter t;
    t.Dword(WS_POPUP);  // not WS_VISIBLE: a host's dialog need not be on the screen
    t.Dword(0);
    // The number of items, then x, y, width and height. The 3 must agree with the Item calls
    // below, or the system reads too few or runs past the end.
    for (short s : {short(3), short(0), short(0), short(210), short(120)})
        t.words.push_back(WORD(s));
    // No menu, the standard dialog class and an empty title. The style does not ask for a font, so
    // no font data follows.
    t.words.insert(t.words.end(), {0, 0, 0});
    t.Item(ES_AUTOHSCROLL | WS_BORDER, 4, 12, kIdLabel, 0x0081);
    t.Item(ES_MULTILINE | ES_AUTOVSCROLL | ES_AUTOHSCROLL | WS_BORDER, 20, 60, kIdDescription,
           0x0081);
    t.Item(SS_LEFT, 84, 30, kIdPicture, 0x0082);
    hwnd_ = CreateDialogIndirectParamA(GetModuleHandleA(nullptr),
                                       reinterpret_cast<LPCDLGTEMPLATEA>(t.words.data()), nullptr,
                                       HostDlgProc, 0);
    EXPECT_NE(hwnd_, nullptr) << "the host dialog";
}

HostDialog::~HostDialog()
{
    if (hwnd_)
        DestroyWindow(hwnd_);
}

void HostDialog::SetTexts(const std::string &strLabel, const std::string &strDescription)
{
    EXPECT_TRUE(SetDlgItemTextA(hwnd_, kIdLabel, strLabel.c_str()));
    EXPECT_TRUE(SetDlgItemTextA(hwnd_, kIdDescription, strDescription.c_str()));
}

HostPicture::HostPicture(const Bytes &dib)
{
    HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, dib.size());
    // The lock is held until the destructor, which keeps this address valid while the picture is
    // current.
    pbih_ = static_cast<BITMAPINFOHEADER *>(GlobalLock(h));
    std::memcpy(pbih_, dib.data(), dib.size());
    vxWFLTSetPictSize(pbih_);
}

HostPicture::~HostPicture()
{
    HGLOBAL h = GlobalHandle(pbih_);
    GlobalUnlock(h);
    GlobalFree(h);
}

void ClearCurrentPicture()
{
    Bytes wave = annot_cases::Wave({annot_cases::Data(2)});
    MMIOINFO mi = {};
    mi.fccIOProc = FOURCC_MEM;
    mi.pchBuffer = reinterpret_cast<HPSTR>(wave.data());
    mi.cchBuffer = LONG(wave.size());
    HMMIO hmmio = mmioOpenA(nullptr, &mi, MMIO_READ);
    ASSERT_NE(hmmio, nullptr);
    // Starts as something other than null, so the check below shows that the lookup itself cleared
    // it.
    void *pv = reinterpret_cast<void *>(1);
    EXPECT_EQ(vxWFLTSeekPicture(hmmio, &pv), 0u);
    EXPECT_EQ(pv, nullptr);
    mmioClose(hmmio, 0);
}

OldTexts ReadOldTexts(HMMIO hmmio)
{
    char szLabel[128], szDescription[512];
    EXPECT_EQ(vxWFLTSeekLabel(hmmio, szLabel, 126), 0u);
    EXPECT_EQ(vxWFLTSeekDescription(hmmio, szDescription, 510), 0u);
    return {szLabel, szDescription};
}

// The old texts are read through the same handle, so under an armed plan these reads would be
// counted too. A test that numbers the update's own operations calls ReadOldTexts first and then
// UpdateWithOldTexts.
DWORD UpdateAsHost(HMMIO hmmio, const char *pszLabel, const char *pszDescription,
                   bool fPictureChanged)
{
    return UpdateWithOldTexts(hmmio, ReadOldTexts(hmmio), pszLabel, pszDescription,
                              fPictureChanged);
}

DWORD UpdateWithOldTexts(HMMIO hmmio, const OldTexts &old, const char *pszLabel,
                         const char *pszDescription, bool fPictureChanged)
{
    HostDialog dlg;
    // Null keeps the old text in the field, while an empty string empties the field.
    dlg.SetTexts(pszLabel ? pszLabel : old.strLabel, pszDescription ? pszDescription
                                                                    : old.strDescription);
    UPDATEFILEINFO info = {};
    info.hDlg = dlg.get();
    info.phmmio = &hmmio;
    lstrcpynA(info.szOldLabel, old.strLabel.c_str(), sizeof info.szOldLabel);
    lstrcpynA(info.szOldDescription, old.strDescription.c_str(), sizeof info.szOldDescription);
    info.fPictureChanged = fPictureChanged;
    info.idLabel = kIdLabel;
    info.idDescription = kIdDescription;
    info.idPicture = kIdPicture;
    return vxWFLTUpdateFile(info);
}

namespace {

constexpr FOURCC kFaultProc = mmioFOURCC('V', 'X', 'F', 'I');
FaultPlan *g_pPlan;

// True when the operation is the one chosen to fail.
bool Fails(char chKind)
{
    if (!g_pPlan)
        return false;
    // Counted before comparing, so 1 means the first operation and 0 never matches. With 3,
    // operations one and two pass, the third fails, and the fourth passes again.
    if (++g_pPlan->nOps != g_pPlan->nFailAt)
        return false;
    g_pPlan->chFailed = chKind;
    return true;
}

LRESULT CALLBACK FaultProc(LPSTR pszInfo, UINT uMsg, LPARAM lParam1, LPARAM lParam2)
{
    MMIOINFO *pmi = reinterpret_cast<MMIOINFO *>(pszInfo);
    // The file handle travels in the first info word, set by MMIOM_OPEN. Windows handles keep
    // their meaning in 32 bits, so the DWORD is wide enough in a 64-bit process too.
    HANDLE hFile = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(pmi->adwInfo[0]));
    switch (uMsg) {
    case MMIOM_OPEN:
        // Opened without sharing: a test has to close the mmio handle before it can read the
        // file's bytes.
        hFile = CreateFileA(reinterpret_cast<LPCSTR>(lParam1), GENERIC_READ | GENERIC_WRITE, 0,
                            nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (hFile == INVALID_HANDLE_VALUE)
            return MMIOERR_CANNOTOPEN;
        pmi->adwInfo[0] = DWORD(reinterpret_cast<ULONG_PTR>(hFile));
        pmi->lDiskOffset = 0;
        return MMSYSERR_NOERROR;
    case MMIOM_CLOSE:
        CloseHandle(hFile);
        return 0;
    case MMIOM_READ:
    case MMIOM_WRITE:
    case MMIOM_WRITEFLUSH: {
        const bool fWrite = uMsg != MMIOM_READ;
        // Noted before the failure is decided, so the write that fails is covered too. A temporary
        // file that lasts over several writes is listed once for each.
        if (fWrite && g_pPlan && !g_pPlan->strWatch.empty())
            for (const std::string &name : FilesMatching(g_pPlan->strWatch, "vxm*.tmp"))
                g_pPlan->tempsSeen.push_back(name);
        if (Fails(fWrite ? 'w' : 'r'))
            return -1;
        DWORD cb = 0;
        // Seeks just change lDiskOffset; the real file pointer is set from it here, before each
        // transfer.
        SetFilePointer(hFile, pmi->lDiskOffset, nullptr, FILE_BEGIN);
        const BOOL fOk =
            fWrite ? WriteFile(hFile, reinterpret_cast<LPCVOID>(lParam1), DWORD(lParam2), &cb, nullptr)
                   : ReadFile(hFile, reinterpret_cast<LPVOID>(lParam1), DWORD(lParam2), &cb, nullptr);
        if (!fOk)
            return -1;
        // Moves on by the bytes really transferred, which are fewer than asked for when a read
        // meets the end of the file.
        pmi->lDiskOffset += LONG(cb);
        return LRESULT(cb);
    }
    case MMIOM_SEEK: {
        if (Fails('s'))
            return -1;
        LONG lTo;
        if (lParam2 == SEEK_SET)
            lTo = LONG(lParam1);
        else if (lParam2 == SEEK_CUR)
            lTo = pmi->lDiskOffset + LONG(lParam1);
        else
            lTo = LONG(GetFileSize(hFile, nullptr)) + LONG(lParam1);
        // Seeking by -8 from the end of a 100-byte file gives 92; a target before the start is
        // refused and the position stays. One beyond the end is accepted.
        if (lTo < 0)
            return -1;
        pmi->lDiskOffset = lTo;
        return lTo;
    }
    default:
        return 0;
    }
}

} // namespace

HMMIO OpenWithFaults(const std::string &strPath)
{
    // Installed once per process, on the first call; later calls reuse the result.
    static const bool fInstalled =
        mmioInstallIOProc(kFaultProc, FaultProc, MMIO_INSTALLPROC) != nullptr;
    EXPECT_TRUE(fInstalled);
    // Opening the file and reading the old texts stay uncounted until ArmFaults is called.
    g_pPlan = nullptr;
    MMIOINFO mi = {};
    mi.fccIOProc = kFaultProc;
    return mmioOpenA(const_cast<LPSTR>(strPath.c_str()), &mi, MMIO_READWRITE);
}

// Keeps the address, not a copy, so the caller can read the counts and the failed kind from its
// own plan afterwards.
void ArmFaults(FaultPlan *pPlan)
{
    g_pPlan = pPlan;
}

} // namespace annottest
