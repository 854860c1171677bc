// Chunk preservation through the DLL on files other writers leave: a destination past 2 or
// 4 GiB (sparse), where the platform's positions wrap onto the samples, a destination a
// recorder wrote to a pipe, and a source whose chunks go on past 2 GiB. Each shows its own
// message and leaves the destination byte for byte as it was.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "chunks/chunk_fixture.h"

using namespace chunktest;
using namespace riff_cases;

TEST(ChunkHostile, RestoreLeavesBigAndUnfinishedFilesAsTheyAre)
{
    BoxWatcher watcher;
    ScratchDir dir;
    const std::string strStore = dir.File("store.riff"), strDst = dir.File("edited.wav");
    const Bytes longHead = LongRecordingHead();
    const Bytes pipe = PipeWrittenWave({kFmt}, Bytes(1001, 0x33));
    const struct {
        const char *pszWhat;
        const Bytes *pHead;
        unsigned long long cb;
        WORD wCode;
    } rows[] = {
        {"past 4 GiB", &longHead, k4GiB + 1028, 73},
        {"past 2 GiB", &longHead, k2GiB + 1028, 73},
        {"written to a pipe", &pipe, pipe.size(), 74},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.pszWhat);
        ASSERT_TRUE(WriteFileBytes(strStore, SourceStore()));
        ASSERT_TRUE(WriteSparseFile(strDst, *row.pHead, row.cb));
        HMMIO hmmioStore = Open(strStore, MMIO_READ), hmmioDst = Open(strDst, MMIO_READWRITE);
        ASSERT_TRUE(hmmioStore && hmmioDst);
        const size_t nBefore = watcher.Seen().size();
        EXPECT_EQ(Restore(hmmioStore, hmmioDst), FALSE);
        mmioClose(hmmioDst, 0);
        mmioClose(hmmioStore, 0);
        ExpectErrorBox(watcher, nBefore, row.wCode);
        EXPECT_EQ(FileLength(strDst), (long long)row.cb);
        Bytes want = *row.pHead;
        want.resize(size_t(std::min<unsigned long long>(row.cb, 65536)), 0);
        EXPECT_EQ(Show(ReadFileHead(strDst, want.size())), Show(want));
    }
}

// A LIST behind 2.25 GiB of samples cannot be reached: Preserve says so instead of keeping
// nothing and answering success.
TEST(ChunkHostile, PreserveSaysWhatLiesOutOfReach)
{
    BoxWatcher watcher;
    ScratchDir dir;
    const std::string strSrc = dir.File("big.wav"), strStore = dir.File("store.riff");
    const DWORD cbData = 0x90000000;
    const Bytes head = Cat({Header("RIFF", 4 + 24 + 8 + cbData + 20), Text("WAVE"), Chunk(kFmt),
                            Header("data", cbData)});
    ASSERT_TRUE(WriteSparseFile(strSrc, head, 12 + 24 + 8 + cbData + 20));
    HMMIO hmmioSrc = Open(strSrc, MMIO_READ),
          hmmioStore = Open(strStore, MMIO_CREATE | MMIO_READWRITE);
    ASSERT_TRUE(hmmioSrc && hmmioStore);
    WORD wUnknown = 0;
    const size_t nBefore = watcher.Seen().size();
    EXPECT_EQ(Preserve(hmmioSrc, hmmioStore, &wUnknown), FALSE);
    mmioClose(hmmioStore, 0);
    mmioClose(hmmioSrc, 0);
    ExpectErrorBox(watcher, nBefore, 73);
}
