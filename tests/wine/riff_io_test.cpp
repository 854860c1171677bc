// The DLL's file I/O layer over real mmio handles under Wine, opened as a host opens them
// (unbuffered and buffered): the shared scenarios, file removal and chunk IDs.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "../common/riff_io_cases.h"
#include "frame/riff_io.h"
#include "harness.h"

using namespace riff_cases;


// One Wine process runs the whole table; a failure names its scenario and handle kind.
// Buffered handles take the scenarios that only read: Wine 8's buffered mmio loses a write
// that a descent follows, garbles one that a read follows, and takes writes on a handle
// opened for reading. The library opens its own files unbuffered.
TEST(RiffIo, SharedScenariosOverMmioHandles)
{
    const struct {
        const char *pszKind;
        DWORD dwFlags;
    } kinds[] = {{"unbuffered", 0}, {"buffered", MMIO_ALLOCBUF}};
    ScratchDir dir;
    const std::string path = dir.File("scenario.bin");
    for (const auto &kind : kinds) {
        for (const Scenario &s : Scenarios()) {
            if ((kind.dwFlags & MMIO_ALLOCBUF) && s.Writes())
                continue;
            SCOPED_TRACE(testing::Message() << s.pszName << ", " << kind.pszKind);
            ASSERT_TRUE(WriteFileBytes(path, s.file)) << path;
            HMMIO hmmio = mmioOpenA(const_cast<LPSTR>(path.c_str()), nullptr,
                                    (s.fReadOnly ? MMIO_READ : MMIO_READWRITE) | kind.dwFlags);
            ASSERT_NE(hmmio, nullptr);
            RunSteps(hmmio, s);
            EXPECT_EQ(mmioClose(hmmio, 0), 0u);
            EXPECT_EQ(Show(ReadFileBytes(path)), Show(s.Expected()));
        }
    }
}

TEST(RiffIo, OpenCreateAndDelete)
{
    ScratchDir dir;
    CheckOpenCreateAndDelete(dir.File("open.bin"));
}

TEST(RiffIo, FourCCFromText)
{
    for (const FourCCRow &row : FourCCRows()) {
        EXPECT_EQ(RiffFourCC(row.psz), row.fcc) << '"' << row.psz << '"';
    }
}

// A wave file whose data runs past 2 GiB, written as the conversions write theirs: the sizes
// must come out right (unbuffered) or the ascent must fail (buffered, where the platform loses
// the position), never a wrong size answered as success. The data is a hole, so the file costs
// no disk.
TEST(RiffIo, AscentsPastTwoGiB)
{
    constexpr DWORD kHole = 0x85000000;  // the data's length before its last 3 bytes
    ScratchDir dir;
    const std::string path = dir.File("big.wav");
    for (DWORD dwBuffer : {DWORD(0), DWORD(MMIO_ALLOCBUF)}) {
        SCOPED_TRACE(dwBuffer ? "buffered" : "unbuffered");
        HMMIO hmmio = mmioOpenA(const_cast<LPSTR>(path.c_str()), nullptr,
                                MMIO_CREATE | MMIO_READWRITE | dwBuffer);
        ASSERT_NE(hmmio, nullptr);
        MMCKINFO ckRiff = {}, ckData = {};
        ckRiff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
        ckData.ckid = mmioFOURCC('d', 'a', 't', 'a');
        ASSERT_EQ(RiffCreateChunk(hmmio, &ckRiff, MMIO_CREATERIFF), MMSYSERR_NOERROR);
        ASSERT_EQ(RiffCreateChunk(hmmio, &ckData, 0), MMSYSERR_NOERROR);
        ASSERT_EQ(ckData.dwDataOffset, 20u);
        bool fFar = RiffSeek(hmmio, LONG(kHole / 2), SEEK_CUR) != -1 &&
                    RiffSeek(hmmio, LONG(kHole / 2), SEEK_CUR) != -1 &&
                    RiffWrite(hmmio, "abc", 3) == 3;
        const MMRESULT mmrData = RiffAscend(hmmio, &ckData, 0);
        const MMRESULT mmrRiff = RiffAscend(hmmio, &ckRiff, 0);
        mmioClose(hmmio, 0);
        HANDLE h = CreateFileA(path.c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE);
        BYTE ab[20] = {};
        DWORD cbRead = 0, dwHigh = 0;
        ReadFile(h, ab, sizeof ab, &cbRead, nullptr);
        const ULONGLONG cbFile = GetFileSize(h, &dwHigh) | ULONGLONG(dwHigh) << 32;
        CloseHandle(h);
        DeleteFileA(path.c_str());
        const DWORD cbData = kHole + 3;
        if (!dwBuffer) {
            ASSERT_TRUE(fFar) << "the unbuffered file reaches past 2 GiB";
            EXPECT_EQ(mmrData, MMSYSERR_NOERROR);
            EXPECT_EQ(mmrRiff, MMSYSERR_NOERROR);
            EXPECT_EQ(ckData.cksize, cbData);
            EXPECT_EQ(ckRiff.cksize, 12 + cbData + 1);
            EXPECT_EQ(Show(Bytes(ab, ab + cbRead)),
                      Show(Cat({Header("RIFF", 12 + cbData + 1), Text("WAVE"),
                                Header("data", cbData)})));
            EXPECT_EQ(cbFile, 20ull + cbData + 1) << "with the data's pad byte";
        } else if (fFar) {
            EXPECT_TRUE(mmrData != MMSYSERR_NOERROR || mmrRiff != MMSYSERR_NOERROR)
                << "a position the platform lost is no size";
        }
    }
}

// The length of a file past 4 GiB, where the platform's seek to the end wraps: asked through
// the file handle that the platform's DOS procedure keeps in adwInfo[0], unbuffered and
// buffered, with the position left where it was; a memory file answers its seek to the end.
TEST(RiffIo, FileSizeInSixtyFourBits)
{
    ScratchDir dir;
    const std::string path = dir.File("long.wav");
    const ULONGLONG cb = k4GiB + 1028;
    ASSERT_TRUE(WriteSparseFile(path, LongRecordingHead(), cb));
    for (DWORD dwBuffer : {DWORD(0), DWORD(MMIO_ALLOCBUF)}) {
        SCOPED_TRACE(dwBuffer ? "buffered" : "unbuffered");
        HMMIO hmmio = mmioOpenA(const_cast<LPSTR>(path.c_str()), nullptr, MMIO_READ | dwBuffer);
        ASSERT_NE(hmmio, nullptr);
        MMIOINFO mi = {};
        ASSERT_EQ(mmioGetInfo(hmmio, &mi, 0), MMSYSERR_NOERROR);
        EXPECT_EQ(mi.fccIOProc, FOURCC_DOS);
        EXPECT_EQ(mmioSeek(hmmio, 0, SEEK_END), 1028) << "the platform's answer wraps";
        ASSERT_EQ(mmioSeek(hmmio, 20, SEEK_SET), 20);
        EXPECT_EQ(RiffFileSize(hmmio), (long long)cb);
        EXPECT_EQ(mmioSeek(hmmio, 0, SEEK_CUR), 20);
        mmioClose(hmmio, 0);
    }
    // Bytes a buffered writer holds count.
    HMMIO hmmio = mmioOpenA(const_cast<LPSTR>(path.c_str()), nullptr,
                            MMIO_CREATE | MMIO_READWRITE | MMIO_ALLOCBUF);
    ASSERT_NE(hmmio, nullptr);
    ASSERT_EQ(mmioWrite(hmmio, "0123456789", 10), 10);
    EXPECT_EQ(RiffFileSize(hmmio), 10);
    mmioClose(hmmio, 0);

    Bytes file = WaveWithTail();
    MMIOINFO mi = {};
    mi.fccIOProc = FOURCC_MEM;
    mi.pchBuffer = reinterpret_cast<HPSTR>(file.data());
    mi.cchBuffer = LONG(file.size());
    hmmio = mmioOpenA(nullptr, &mi, MMIO_READ);
    ASSERT_NE(hmmio, nullptr);
    EXPECT_EQ(RiffFileSize(hmmio), (long long)file.size());
    mmioClose(hmmio, 0);
}
