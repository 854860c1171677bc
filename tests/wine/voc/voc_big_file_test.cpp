// Voice conversions whose destination passes 2 GiB, where the platform answers positions in
// 32 bits. The files stay sparse, so that the tests take a moment and hardly any disk. Both go
// through I/O procedures that hand every message to the platform's own file procedure, with
// two exceptions: the source's reads are answered from the pieces it was written with and
// zeros between (a first read of gigabytes of holes alone takes seconds), and a run of zeros
// written at the destination's end becomes a hole instead of data. Positions are always the
// platform's procedure's own, moved as the reads and writes would move them.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "progress/thermo_sink_win32.h"
#include "resource.h"
#include "voc/voc_fixture.h"

using namespace voctest;

namespace {

constexpr ULONGLONG k2GiB = 0x80000000ull;

// A source file: cb bytes holding the pieces at their offsets and holes elsewhere.
struct SparseSource {
    ULONGLONG cb;
    std::vector<std::pair<ULONGLONG, Bytes>> pieces;
};

bool WriteSparseFile(const std::string &strPath, const SparseSource &src)
{
    HANDLE h = CreateFileA(strPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    bool fOk = true;
    for (const auto &piece : src.pieces) {
        LARGE_INTEGER li;
        li.QuadPart = LONGLONG(piece.first);
        DWORD cb = 0;
        fOk = fOk && SetFilePointerEx(h, li, nullptr, FILE_BEGIN) &&
              WriteFile(h, piece.second.data(), DWORD(piece.second.size()), &cb, nullptr) &&
              cb == piece.second.size();
    }
    LARGE_INTEGER liEnd;
    liEnd.QuadPart = LONGLONG(src.cb);
    fOk = fOk && SetFilePointerEx(h, liEnd, nullptr, FILE_BEGIN) && SetEndOfFile(h);
    return CloseHandle(h) && fOk;
}

// Up to cb bytes at a 64-bit offset.
Bytes ReadAt(const std::string &strPath, ULONGLONG off, DWORD cb)
{
    Bytes b(cb);
    HANDLE h = CreateFileA(strPath.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                           0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return {};
    LARGE_INTEGER li;
    li.QuadPart = LONGLONG(off);
    DWORD cbRead = 0;
    if (!SetFilePointerEx(h, li, nullptr, FILE_BEGIN) ||
        !ReadFile(h, b.data(), cb, &cbRead, nullptr))
        cbRead = 0;
    CloseHandle(h);
    b.resize(cbRead);
    return b;
}

// The platform's procedure, the source being read, the destination's length, and a Cancel
// that the destination's procedure presses once that length passes a size: after the press it
// waits out the progress reports' drain interval, so that the report after this piece hears it.
LPMMIOPROC g_pfnDosProc;
const SparseSource *g_pSource;
ULONGLONG g_cbSparseFile;
ULONGLONG g_cbCancelPast = ~0ull;
bool g_fCancelPressed;

BOOL CALLBACK FindProgressDialog(HWND hwnd, LPARAM lParam)
{
    if (!GetDlgItem(hwnd, IDC_GAUGE))
        return TRUE;
    *reinterpret_cast<HWND *>(lParam) = hwnd;
    return FALSE;
}

void CancelWhenPast(ULONGLONG cbFile)
{
    if (g_fCancelPressed || cbFile <= g_cbCancelPast)
        return;
    HWND hwnd = nullptr;
    EnumThreadWindows(GetCurrentThreadId(), FindProgressDialog, reinterpret_cast<LPARAM>(&hwnd));
    if (!hwnd)
        return;
    BoxWatcher::PressButton(hwnd, IDCANCEL);
    g_fCancelPressed = true;
    Sleep(2 * THERMO_DRAIN_MS);
}

bool AllZero(const BYTE *pb, LPARAM cb)
{
    return cb > 0 && pb[0] == 0 && std::memcmp(pb, pb + 1, size_t(cb) - 1) == 0;
}

// Gives the file the length that the runs of zeros passed over make it, keeping its position.
bool SetSparseLength(HANDLE hFile)
{
    LARGE_INTEGER liPos, liEnd, liZero{};
    liEnd.QuadPart = LONGLONG(g_cbSparseFile);
    return SetFilePointerEx(hFile, liZero, &liPos, FILE_CURRENT) &&
           SetFilePointerEx(hFile, liEnd, nullptr, FILE_BEGIN) && SetEndOfFile(hFile) &&
           SetFilePointerEx(hFile, liPos, nullptr, FILE_BEGIN);
}

// The source's procedure. The platform's keeps the file's handle in adwInfo[0] and its
// position in lDiskOffset, in 32 bits; the reads follow the position in 64, as the seeks and
// reads move it, so that a source may pass 4 GiB.
ULONGLONG g_qwSourcePos;

LRESULT CALLBACK SparseSourceProc(LPSTR pszInfo, UINT uMsg, LPARAM lParam1, LPARAM lParam2)
{
    if (uMsg == MMIOM_SEEK) {
        const LRESULT l = g_pfnDosProc(pszInfo, uMsg, lParam1, lParam2);
        if (l != -1)
            g_qwSourcePos = lParam2 == SEEK_SET   ? ULONGLONG(DWORD(lParam1))
                            : lParam2 == SEEK_CUR ? g_qwSourcePos + LONG(lParam1)
                                                  : g_pSource->cb + LONG(lParam1);
        return l;
    }
    if (uMsg != MMIOM_READ)
        return g_pfnDosProc(pszInfo, uMsg, lParam1, lParam2);
    const ULONGLONG qwPos = g_qwSourcePos;
    const ULONGLONG cb = qwPos >= g_pSource->cb
                             ? 0
                             : std::min(ULONGLONG(lParam2), g_pSource->cb - qwPos);
    BYTE *pb = reinterpret_cast<BYTE *>(lParam1);
    std::memset(pb, 0, size_t(cb));
    for (const auto &piece : g_pSource->pieces) {
        const ULONGLONG qwFrom = std::max(qwPos, piece.first);
        const ULONGLONG qwTo = std::min(qwPos + cb, piece.first + piece.second.size());
        if (qwFrom < qwTo)
            std::memcpy(pb + (qwFrom - qwPos), piece.second.data() + (qwFrom - piece.first),
                        size_t(qwTo - qwFrom));
    }
    if (cb > 0 && g_pfnDosProc(pszInfo, MMIOM_SEEK, LPARAM(cb), SEEK_CUR) == -1)
        return -1;
    g_qwSourcePos += cb;
    return LRESULT(cb);
}

// The destination's procedure: a run of zeros at the end becomes a seek past it, which the
// next write leaves as a hole; the length is set before the file is closed or its end is
// asked for.
LRESULT CALLBACK SparseIOProc(LPSTR pszInfo, UINT uMsg, LPARAM lParam1, LPARAM lParam2)
{
    auto *pmi = reinterpret_cast<MMIOINFO *>(pszInfo);
    const ULONGLONG qwPos = static_cast<DWORD>(pmi->lDiskOffset);
    const bool fWrite = uMsg == MMIOM_WRITE || uMsg == MMIOM_WRITEFLUSH;
    if ((uMsg == MMIOM_CLOSE || (uMsg == MMIOM_SEEK && lParam2 == SEEK_END)) &&
        !SetSparseLength(reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(pmi->adwInfo[0]))))
        return uMsg == MMIOM_CLOSE ? MMIOERR_CANNOTCLOSE : -1;
    LRESULT lResult;
    if (fWrite && lParam2 >= 4096 && qwPos >= g_cbSparseFile &&
        AllZero(reinterpret_cast<const BYTE *>(lParam1), lParam2)) {
        if (g_pfnDosProc(pszInfo, MMIOM_SEEK, lParam2, SEEK_CUR) == -1)
            return -1;
        lResult = lParam2;
    } else {
        lResult = g_pfnDosProc(pszInfo, uMsg, lParam1, lParam2);
    }
    if (fWrite && lResult > 0) {
        g_cbSparseFile = std::max(g_cbSparseFile, qwPos + ULONGLONG(lResult));
        CancelWhenPast(g_cbSparseFile);
    }
    return lResult;
}

struct BigRun {
    BOOL fResult = FALSE;
    std::vector<Box> boxes;
};

// Writes the source, then runs the export on it and a new destination, both opened unbuffered
// as a host opens them, answering the chooser with Convert all.
BigRun RunBig(BOOL(WINAPI *pfnExport)(LPFILECONVERT), const std::string &strSrc,
              const SparseSource &src, const std::string &strDst, const PCMWAVEFORMAT &wfSrc)
{
    BigRun run;
    if (!WriteSparseFile(strSrc, src)) {
        ADD_FAILURE() << "the source could not be written";
        return run;
    }
    g_pfnDosProc = mmioInstallIOProc(FOURCC_DOS, nullptr, MMIO_FINDPROC);
    g_pSource = &src;
    g_qwSourcePos = 0;
    g_fCancelPressed = false;
    g_cbSparseFile = 0;
    HostWindow host;
    MMIOINFO miSrc{}, miDst{};
    miSrc.pIOProc = SparseSourceProc;
    miDst.pIOProc = SparseIOProc;
    HMMIO hSrc = g_pfnDosProc ? mmioOpenA(const_cast<LPSTR>(strSrc.c_str()), &miSrc, MMIO_READ)
                              : nullptr;
    HMMIO hDst = g_pfnDosProc ? mmioOpenA(const_cast<LPSTR>(strDst.c_str()), &miDst,
                                          MMIO_CREATE | MMIO_READWRITE)
                              : nullptr;
    EXPECT_TRUE(hSrc && hDst) << "files opened";
    if (hSrc && hDst) {
        PCMWAVEFORMAT wf = wfSrc;
        BYTE abDst[16] = {};
        FILECONVERT fc{};
        fc.hmmioSrc = hSrc;
        fc.pszSrcFile = strSrc.c_str();
        fc.pwfxSrc = reinterpret_cast<LPWAVEFORMATEX>(&wf);
        fc.hmmioDst = hDst;
        fc.pszDstFile = strDst.c_str();
        fc.pwfxDst = reinterpret_cast<LPWAVEFORMATEX>(abDst);
        fc.hwndOwner = host.get();
        ConversionDriver driver;
        run.fResult = pfnExport(&fc);
        run.boxes = driver.Boxes();
    }
    if (hSrc)
        mmioClose(hSrc, 0);
    if (hDst)
        mmioClose(hDst, 0);
    g_cbCancelPast = ~0ull;
    return run;
}

// A voice file's header and n kind-1 blocks of the longest length (16777213 samples each, at
// 11025 Hz, 8-bit mono); *pOff is where the next block goes.
SparseSource FullBlocks(int n, ULONGLONG *pOff)
{
    SparseSource src{0, {{0, voc::Header()}}};
    ULONGLONG off = 26;
    for (int i = 0; i < n; ++i, off += 4 + 0xFFFFFF)
        src.pieces.push_back({off, Bytes{1, 0xFF, 0xFF, 0xFF, 165, 0}});
    *pOff = off;
    return src;
}

// The library's disk test counts the samples, though the sparse files take almost nothing.
bool RoomFor(const ScratchDir &dir, ULONGLONG cb)
{
    ULARGE_INTEGER freeToCaller, total, totalFree;
    return GetDiskFreeSpaceExA((dir.path() + "\\").c_str(), &freeToCaller, &total, &totalFree) &&
           freeToCaller.QuadPart > cb;
}

}  // namespace

TEST(VocBigFile, ExportCancelledPast2GiBEndsWithTheLengthWrittenAndATerminator)
{
    const DWORD cbData = 0x84000000u;
    ScratchDir dir;
    if (!RoomFor(dir, cbData))
        GTEST_SKIP() << "the scratch drive has less free space than the samples' 2.1 GiB";
    const std::string strSrc = dir.File("BIG.WAV"), strDst = dir.File("BIG.VOC");
    const PCMWAVEFORMAT wf = PcmWaveFormat(1, 44100, 8);
    const SparseSource src{44ull + cbData, {{0, WaveHeader(wf, cbData)}}};
    g_cbCancelPast = k2GiB + 0x100000;
    BigRun run = RunBig(vxWFLTWAV2VOC, strSrc, src, strDst, wf);
    EXPECT_TRUE(g_fCancelPressed) << "the copy passed 2 GiB under the progress dialog";
    EXPECT_EQ(run.fResult, FALSE);
    EXPECT_TRUE(run.boxes.empty()) << "a cancel shows nothing; seen: " << Describe(run.boxes);

    // Full blocks, then the one the cancel cut, whose length counts what was written, then
    // the terminator as the file's last byte.
    const long long cbFile = FileSize(strDst);
    ASSERT_GT(cbFile, static_cast<long long>(k2GiB));
    ULONGLONG off = 26;
    int nBlocks = 0;
    Bytes header;
    while ((header = ReadAt(strDst, off, 4)).size() == 4 && header[0] == 9) {
        ++nBlocks;
        off += 4 + Get24(header, 1);
        if (off < static_cast<ULONGLONG>(cbFile) - 1) {
            EXPECT_EQ(Get24(header, 1), 0xFFFFFFu) << "block " << nBlocks;
        }
    }
    EXPECT_EQ(off, static_cast<ULONGLONG>(cbFile) - 1) << "the chain ends at the last byte";
    EXPECT_EQ(ReadAt(strDst, off, 1), Bytes{0}) << "the terminator";
}

TEST(VocBigFile, ImportPast2GiBMakesBothSizesFinal)
{
    // 129 kind-1 blocks of the longest length: an odd count of samples past 2 GiB.
    const int nBlocks = 129;
    const DWORD cbBlockData = 0xFFFFFF - 2;
    const ULONGLONG cbData = ULONGLONG(nBlocks) * cbBlockData;
    ScratchDir dir;
    if (!RoomFor(dir, cbData))
        GTEST_SKIP() << "the scratch drive has less free space than the samples' 2 GiB";
    const std::string strSrc = dir.File("BIG.VOC"), strDst = dir.File("BIG.WAV");
    ULONGLONG off;
    SparseSource src = FullBlocks(nBlocks, &off);
    src.pieces.push_back({off, voc::End()});
    src.cb = off + 1;

    BigRun run = RunBig(vxWFLTVOC2WAV, strSrc, src, strDst, PCMWAVEFORMAT{});
    EXPECT_EQ(run.fResult, TRUE);
    EXPECT_TRUE(run.boxes.empty()) << Describe(run.boxes);
    const ULONGLONG cbFile = static_cast<ULONGLONG>(FileSize(strDst));
    ASSERT_EQ(cbFile, 44 + cbData + 1) << "the samples and a pad byte";
    EXPECT_EQ(ReadAt(strDst, 0, 44), WaveHeader(PcmWaveFormat(1, 11025, 8), DWORD(cbData)))
        << "the data size, and the form's counting the pad";
    EXPECT_EQ(ReadAt(strDst, cbFile - 1, 1), Bytes{0});
}

// Samples that fit the data size but not the form's: the import fails with 71 instead of
// writing sizes taken from the platform's positions, which wrap to small values past 4 GiB. A
// compressed block among them still gets its warning, shown before the failure.
TEST(VocBigFile, ImportPast4GiBFailsToWrite)
{
    const ULONGLONG cbData = 256ull * (0xFFFFFF - 2) + 744;  // 0xFFFFFFE8
    ScratchDir dir;
    if (!RoomFor(dir, cbData))
        GTEST_SKIP() << "the scratch drive has less free space than the samples' 4 GiB";
    const std::string strSrc = dir.File("HUGE.VOC"), strDst = dir.File("HUGE.WAV");
    ULONGLONG off;
    SparseSource src = FullBlocks(256, &off);
    src.pieces.push_back({off, Bytes{1, 0xEA, 0x02, 0x00, 165, 0}});  // 744 samples
    off += 4 + 746;
    // A 4-bit ADPCM block (pack 1): passed over, counted for the warning.
    src.pieces.push_back({off, Bytes{1, 12, 0, 0, 165, 1}});
    off += 4 + 12;
    src.pieces.push_back({off, voc::End()});
    src.cb = off + 1;

    BigRun run = RunBig(vxWFLTVOC2WAV, strSrc, src, strDst, PCMWAVEFORMAT{});
    EXPECT_EQ(run.fResult, FALSE);
    ASSERT_EQ(run.boxes.size(), 2u) << Describe(run.boxes);
    EXPECT_EQ(run.boxes[0].text, MessageText(92)) << Utf8(run.boxes[0].text);
    EXPECT_EQ(run.boxes[1].text, MessageText(71)) << Utf8(run.boxes[1].text);
    const Bytes header = ReadAt(strDst, 0, 44);
    ASSERT_EQ(header.size(), 44u);
    EXPECT_NE(Get32(header, 4), DWORD(36 + cbData)) << "no form size cut to 32 bits";
}
