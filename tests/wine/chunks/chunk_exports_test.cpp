// The two chunk-preservation exports as a host uses them, over real mmio files: what the store
// and the restored file hold byte for byte, the unknown-chunk count, and the message box of
// each failure.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "chunks/chunk_fixture.h"
#include "frame/riff_io.h"

using namespace chunktest;
using namespace riff_cases;

namespace {

// All three files through the handle kinds hosts use.
TEST(ChunkExports, PreserveThenRestoreOverMmioFiles)
{
    const struct {
        const char *pszKind;
        DWORD dwBuffer;
    } kinds[] = {{"unbuffered", 0}, {"buffered", MMIO_ALLOCBUF}};
    BoxWatcher watcher;
    ScratchDir dir;
    const std::string strSrc = dir.File("song.wav"), strStore = dir.File("song.riff"),
                      strDst = dir.File("edited.wav");
    for (const auto &kind : kinds) {
        SCOPED_TRACE(kind.pszKind);
        ASSERT_TRUE(WriteFileBytes(strSrc, SourceFile()));
        HMMIO hmmioSrc = Open(strSrc, MMIO_READ | kind.dwBuffer);
        HMMIO hmmioStore = Open(strStore, MMIO_CREATE | MMIO_READWRITE | kind.dwBuffer);
        ASSERT_TRUE(hmmioSrc && hmmioStore);
        WORD wUnknown = 0xBEEF;
        EXPECT_EQ(Preserve(hmmioSrc, hmmioStore, &wUnknown), TRUE);
        EXPECT_EQ(wUnknown, 1) << "the smpl chunk is lost by the edit";
        mmioClose(hmmioStore, 0);
        mmioClose(hmmioSrc, 0);
        EXPECT_EQ(Show(ReadFileBytes(strStore)), Show(SourceStore()));

        ASSERT_TRUE(WriteFileBytes(strDst, HostFile()));
        hmmioStore = Open(strStore, MMIO_READ | kind.dwBuffer);
        HMMIO hmmioDst = Open(strDst, MMIO_READWRITE | kind.dwBuffer);
        ASSERT_TRUE(hmmioStore && hmmioDst);
        EXPECT_EQ(Restore(hmmioStore, hmmioDst), TRUE);
        mmioClose(hmmioDst, 0);
        mmioClose(hmmioStore, 0);
        EXPECT_EQ(Show(ReadFileBytes(strDst)), Show(RestoredFile()));
    }
    EXPECT_TRUE(watcher.Seen().empty()) << "no box on success";
}

// The order the exports are made for, on buffered handles: the store is kept open from
// Preserve to Restore, and the host writes its new file through its buffer right before
// Restore. Both must see what was written, and get their buffers back.
TEST(ChunkExports, HandlesWrittenThroughTheirBufferJustBefore)
{
    BoxWatcher watcher;
    ScratchDir dir;
    const std::string strSrc = dir.File("song.wav"), strStore = dir.File("song.riff"),
                      strDst = dir.File("edited.wav");
    ASSERT_TRUE(WriteFileBytes(strSrc, SourceFile()));
    HMMIO hmmioSrc = Open(strSrc, MMIO_READ);
    HMMIO hmmioStore = Open(strStore, MMIO_CREATE | MMIO_READWRITE | MMIO_ALLOCBUF);
    HMMIO hmmioDst = Open(strDst, MMIO_CREATE | MMIO_READWRITE | MMIO_ALLOCBUF);
    ASSERT_TRUE(hmmioSrc && hmmioStore && hmmioDst);
    MMIOINFO before = {};
    ASSERT_EQ(mmioGetInfo(hmmioDst, &before, 0), MMSYSERR_NOERROR);
    EXPECT_EQ(Preserve(hmmioSrc, hmmioStore, nullptr), TRUE);
    const Bytes host = HostFile();
    ASSERT_EQ(mmioWrite(hmmioDst, reinterpret_cast<const char *>(host.data()), LONG(host.size())),
              LONG(host.size()));
    EXPECT_EQ(Restore(hmmioStore, hmmioDst), TRUE);
    MMIOINFO after = {};
    ASSERT_EQ(mmioGetInfo(hmmioDst, &after, 0), MMSYSERR_NOERROR);
    EXPECT_TRUE(after.pchBuffer != nullptr && after.cchBuffer == before.cchBuffer)
        << "the host's buffer is given back";
    mmioClose(hmmioDst, 0);
    mmioClose(hmmioStore, 0);
    mmioClose(hmmioSrc, 0);
    EXPECT_EQ(Show(ReadFileBytes(strStore)), Show(SourceStore()));
    EXPECT_EQ(Show(ReadFileBytes(strDst)), Show(RestoredFile()));
    EXPECT_TRUE(watcher.Seen().empty());
}

// Where Restore writes under the platform's mmio: at the end of the form, whatever lies
// behind it, and behind the missing pad of an odd form.
TEST(ChunkExports, RestoreAppendsAtTheEndOfTheForm)
{
    const Bytes edited = HostFile();
    const Bytes tail = Text("left behind by the host, longer than the chunks appended here.");
    const Bytes oddForm = Cat({Header("RIFF", 4 + 24 + 11), Text("WAVE"), Chunk(kFmt),
                               Header("data", 3), Text("abc")});
    const struct {
        const char *pszName;
        Bytes store;
        Bytes dst;
        Bytes result;
    } rows[] = {
        {"bytes behind the form", Riff("WAVE", {kDisp, kPlst}), Cat({edited, tail}),
         Cat({Riff("WAVE", {kFmt, {"data", Text("edited!")}, kDisp, kPlst}),
              Bytes(tail.begin() + 18 + 12, tail.end())})},
        {"odd form", Riff("WAVE", {kDisp}), oddForm,
         Riff("WAVE", {kFmt, {"data", Text("abc")}, kDisp})},
        {"form size past the file", Riff("WAVE", {kInst}),
         Cat({Header("RIFF", 0x10000), Bytes(edited.begin() + 8, edited.end())}),
         Riff("WAVE", {kFmt, {"data", Text("edited!")}, kInst})},
        {"nothing to append", Riff("WAVE", {kFmt, {"JUNK", Text("jj")}}), Cat({edited, tail}),
         Cat({edited, tail})},
    };
    BoxWatcher watcher;
    ScratchDir dir;
    const std::string strStore = dir.File("store.riff"), strDst = dir.File("edited.wav");
    for (DWORD dwBuffer : {DWORD(0), DWORD(MMIO_ALLOCBUF)}) {
        for (const auto &row : rows) {
            SCOPED_TRACE(testing::Message() << row.pszName << (dwBuffer ? ", buffered" : ""));
            ASSERT_TRUE(WriteFileBytes(strStore, row.store));
            ASSERT_TRUE(WriteFileBytes(strDst, row.dst));
            HMMIO hmmioStore = Open(strStore, MMIO_READ | dwBuffer);
            HMMIO hmmioDst = Open(strDst, MMIO_READWRITE | dwBuffer);
            ASSERT_TRUE(hmmioStore && hmmioDst);
            EXPECT_EQ(Restore(hmmioStore, hmmioDst), TRUE);
            mmioClose(hmmioDst, 0);
            mmioClose(hmmioStore, 0);
            EXPECT_EQ(Show(ReadFileBytes(strDst)), Show(row.result));
        }
    }
    EXPECT_TRUE(watcher.Seen().empty());
}

enum class Call { Preserve, Restore };

struct FailureRow {
    const char *pszName;
    Call call;
    Bytes in;        // the source (Preserve) or the store (Restore)
    Bytes out;       // the store (Preserve) or the destination (Restore) before the call
    bool fOutReadOnly;
    WORD wCode;
    Bytes outAfter;  // empty: as before
};

void PrintTo(const FailureRow &row, std::ostream *pos)
{
    *pos << row.pszName;
}

// A Preserve that fails leaves the store's provisional form and the chunks copied so far.
Bytes ProvisionalStore(std::initializer_list<ChunkRow> rows)
{
    Bytes out = Cat({Header("RIFF", 0), Text("WAVE")});
    for (const ChunkRow &row : rows) {
        Bytes chunk = Chunk(row);
        out.insert(out.end(), chunk.begin(), chunk.end());
    }
    return out;
}

std::vector<FailureRow> FailureRows()
{
    const Bytes cutDisp = Cat({Header("RIFF", 400), Text("WAVE"), Chunk(kInfo), Chunk(kSmpl),
                               Header("DISP", 100), Text("abcd")});
    return {
        {"PreserveSourceNotAWaveFile", Call::Preserve, Riff("AVI ", {kDisp}), {}, false, 61,
         ProvisionalStore({})},
        {"PreserveKeptChunkCutShort", Call::Preserve, cutDisp, {}, false, 70,
         ProvisionalStore({kInfo})},
        {"PreserveStoreReadOnly", Call::Preserve, SourceFile(), {}, true, 71, {}},
        {"RestoreDestinationNotAWaveFile", Call::Restore, SourceStore(), Text("plain text"), false,
         61, {}},
        {"RestoreStoreNotAWaveFile", Call::Restore, Riff("AVI ", {kDisp}), HostFile(), false, 61,
         {}},
        {"RestoreStoreChunkCutShort", Call::Restore, cutDisp, HostFile(), false, 70, {}},
        {"RestoreDestinationReadOnly", Call::Restore, SourceStore(), HostFile(), true, 71, {}},
    };
}

class ChunkFailure : public testing::TestWithParam<FailureRow> {};

TEST_P(ChunkFailure, ShowsItsMessageAndReturns0)
{
    const FailureRow &row = GetParam();
    BoxWatcher watcher;
    ScratchDir dir;
    const std::string strIn = dir.File("in.bin"), strOut = dir.File("out.bin");
    ASSERT_TRUE(WriteFileBytes(strIn, row.in));
    ASSERT_TRUE(WriteFileBytes(strOut, row.out));
    HMMIO hmmioIn = Open(strIn, MMIO_READ);
    HMMIO hmmioOut = Open(strOut, row.fOutReadOnly ? MMIO_READ : MMIO_READWRITE);
    ASSERT_TRUE(hmmioIn && hmmioOut);
    WORD wUnknown = 0;
    const BOOL f = row.call == Call::Preserve ? Preserve(hmmioIn, hmmioOut, &wUnknown)
                                              : Restore(hmmioIn, hmmioOut);
    mmioClose(hmmioOut, 0);
    mmioClose(hmmioIn, 0);
    EXPECT_EQ(f, FALSE);
    ExpectErrorBox(watcher, 0, row.wCode);
    EXPECT_EQ(Show(ReadFileBytes(strOut)), Show(row.outAfter.empty() ? row.out : row.outAfter));
}

INSTANTIATE_TEST_SUITE_P(Chunks, ChunkFailure, testing::ValuesIn(FailureRows()),
                         [](const auto &ti) { return std::string(ti.param.pszName); });

struct AllocRecord {
    UINT uFlags;
    SIZE_T cb;
    HGLOBAL h;
};
std::vector<AllocRecord> g_allocs;
std::vector<HGLOBAL> g_frees;
int g_nFailAlloc;  // the allocation that fails, counted from 1; 0 none
HGLOBAL(WINAPI *g_pfnRealAlloc)(UINT, SIZE_T);
HGLOBAL(WINAPI *g_pfnRealFree)(HGLOBAL);

HGLOBAL WINAPI TestGlobalAlloc(UINT uFlags, SIZE_T cb)
{
    const bool fFail = int(g_allocs.size()) + 1 == g_nFailAlloc;
    HGLOBAL h = fFail ? nullptr : g_pfnRealAlloc(uFlags, cb);
    g_allocs.push_back({uFlags, cb, h});
    return h;
}

HGLOBAL WINAPI TestGlobalFree(HGLOBAL h)
{
    g_frees.push_back(h);
    return g_pfnRealFree(h);
}

// The DLL's GlobalAlloc and GlobalFree replaced by recording doubles.
class AllocWatch {
public:
    explicit AllocWatch(int nFail)
        : alloc_(TestDll(), "KERNEL32.dll", "GlobalAlloc",
                 reinterpret_cast<void *>(TestGlobalAlloc)),
          free_(TestDll(), "KERNEL32.dll", "GlobalFree", reinterpret_cast<void *>(TestGlobalFree))
    {
        g_pfnRealAlloc = alloc_.original<HGLOBAL(WINAPI *)(UINT, SIZE_T)>();
        g_pfnRealFree = free_.original<HGLOBAL(WINAPI *)(HGLOBAL)>();
        g_allocs.clear();
        g_frees.clear();
        g_nFailAlloc = nFail;
    }
    bool ok() const { return alloc_.ok() && free_.ok(); }

private:
    ImportPatch alloc_, free_;
};

// Each kept chunk passes through a moveable, shareable block of exactly its size, freed before
// the call returns.
TEST(ChunkExports, EachChunkPassesThroughItsOwnBlock)
{
    ScratchDir dir;
    const std::string strSrc = dir.File("song.wav"), strStore = dir.File("song.riff");
    ASSERT_TRUE(WriteFileBytes(strSrc, SourceFile()));
    AllocWatch watch(0);
    ASSERT_TRUE(watch.ok());
    HMMIO hmmioSrc = Open(strSrc, MMIO_READ);
    HMMIO hmmioStore = Open(strStore, MMIO_CREATE | MMIO_READWRITE);
    WORD wUnknown = 0;
    EXPECT_EQ(Preserve(hmmioSrc, hmmioStore, &wUnknown), TRUE);
    mmioClose(hmmioStore, 0);
    mmioClose(hmmioSrc, 0);
    const DWORD acb[] = {DWORD(kInfo.data.size()), DWORD(kDisp.data.size()),
                         DWORD(kPlst.data.size()), DWORD(kInst.data.size())};
    ASSERT_EQ(g_allocs.size(), 4u);
    for (size_t i = 0; i < g_allocs.size(); ++i) {
        EXPECT_EQ(g_allocs[i].uFlags, UINT(GMEM_MOVEABLE | GMEM_DDESHARE)) << "block " << i;
        EXPECT_EQ(g_allocs[i].cb, acb[i]) << "block " << i;
    }
    ASSERT_EQ(g_frees.size(), g_allocs.size());
    for (size_t i = 0; i < g_allocs.size(); ++i)
        EXPECT_EQ(g_frees[i], g_allocs[i].h) << "block " << i << " is freed before the next";
}

// A block that cannot be had: message 64; Preserve leaves what it copied before, Restore
// leaves the destination as it was.
TEST(ChunkExports, OutOfMemoryShowsMessage64)
{
    BoxWatcher watcher;
    ScratchDir dir;
    const std::string strSrc = dir.File("song.wav"), strStore = dir.File("song.riff"),
                      strDst = dir.File("edited.wav");
    ASSERT_TRUE(WriteFileBytes(strSrc, SourceFile()));
    ASSERT_TRUE(WriteFileBytes(strStore, SourceStore()));
    ASSERT_TRUE(WriteFileBytes(strDst, HostFile()));
    {
        AllocWatch watch(2);
        ASSERT_TRUE(watch.ok());
        HMMIO hmmioSrc = Open(strSrc, MMIO_READ);
        HMMIO hmmioStore = Open(strStore, MMIO_READWRITE);
        WORD wUnknown = 0;
        EXPECT_EQ(Preserve(hmmioSrc, hmmioStore, &wUnknown), FALSE);
        EXPECT_EQ(wUnknown, 1) << "counted up to the failure";
        mmioClose(hmmioStore, 0);
        mmioClose(hmmioSrc, 0);
        ExpectErrorBox(watcher, 0, 64);
        // The first chunk copied over the old store's own copy of it, the rest of the old
        // store behind.
        Bytes expected = SourceStore();
        const Bytes provisional = ProvisionalStore({kInfo});
        std::copy(provisional.begin(), provisional.end(), expected.begin());
        EXPECT_EQ(Show(ReadFileBytes(strStore)), Show(expected));
    }
    ASSERT_TRUE(WriteFileBytes(strStore, SourceStore()));
    for (int nFail = 1; nFail <= 4; ++nFail) {
        SCOPED_TRACE(testing::Message() << "allocation " << nFail << " fails");
        AllocWatch watch(nFail);
        HMMIO hmmioStore = Open(strStore, MMIO_READ);
        HMMIO hmmioDst = Open(strDst, MMIO_READWRITE);
        const size_t nBefore = watcher.Seen().size();
        EXPECT_EQ(Restore(hmmioStore, hmmioDst), FALSE);
        mmioClose(hmmioDst, 0);
        mmioClose(hmmioStore, 0);
        ExpectErrorBox(watcher, nBefore, 64);
        EXPECT_EQ(Show(ReadFileBytes(strDst)), Show(HostFile()));
    }
}

// The layer's cut: files of the platform's DOS procedure, buffered or not, end where it says and
// stay where they stood; other handles are refused. (Wine 8's buffered mmio keeps its own idea of
// where such a file ends, so only the unbuffered one is sought from the end and written again.)
TEST(ChunkExports, TruncateCutsDosFiles)
{
    ScratchDir dir;
    const std::string strPath = dir.File("cut.bin");
    for (DWORD dwBuffer : {DWORD(0), DWORD(MMIO_ALLOCBUF)}) {
        SCOPED_TRACE(dwBuffer ? "buffered" : "unbuffered");
        ASSERT_TRUE(WriteFileBytes(strPath, Text("0123456789")));
        HMMIO hmmio = Open(strPath, MMIO_READWRITE | dwBuffer);
        ASSERT_NE(hmmio, nullptr);
        EXPECT_EQ(mmioSeek(hmmio, 10, SEEK_SET), 10);
        EXPECT_EQ(mmioWrite(hmmio, "abc", 3), 3);
        EXPECT_EQ(RiffTruncate(hmmio, 6), MMSYSERR_NOERROR);
        EXPECT_EQ(mmioSeek(hmmio, 0, SEEK_CUR), 13) << "the position stays";
        char ach[8] = {};
        EXPECT_EQ(mmioSeek(hmmio, 4, SEEK_SET), 4);
        EXPECT_EQ(mmioRead(hmmio, ach, 2), 2);
        EXPECT_STREQ(ach, "45");
        if (!dwBuffer) {
            EXPECT_EQ(mmioSeek(hmmio, 0, SEEK_END), 6);
            EXPECT_EQ(mmioWrite(hmmio, "Z", 1), 1);
        }
        mmioClose(hmmio, 0);
        EXPECT_EQ(Show(ReadFileBytes(strPath)), dwBuffer ? "012345" : "012345Z");
    }
    // A memory file of the platform is not ours to cut.
    char achMem[16] = "0123456789";
    MMIOINFO mi = {};
    mi.fccIOProc = FOURCC_MEM;
    mi.pchBuffer = achMem;
    mi.cchBuffer = sizeof achMem;
    HMMIO hmmio = mmioOpenA(nullptr, &mi, MMIO_READWRITE);
    ASSERT_NE(hmmio, nullptr);
    EXPECT_EQ(RiffTruncate(hmmio, 4), MMSYSERR_NOTSUPPORTED);
    mmioClose(hmmio, 0);
}

} // namespace
