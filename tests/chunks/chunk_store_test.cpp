// Chunk preservation over memory files and POSIX files: what Preserve keeps, counts and writes,
// what Restore appends and where, and what each failure leaves behind. Files are built from
// rows of (id, bytes).
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <vxwflt.h>

#include "chunks/chunk_store.h"
#include "common/mem_file.h"
#include "common/riff_io_cases.h"
#include "frame/global_block.h"

using namespace riff_cases;

namespace {

using vxtest::LE16;
using vxtest::MemFile;

// 8-bit mono PCM at 8000 Hz.
const ChunkRow kFmt = {"fmt ", vxtest::FmtBytes(vxtest::PcmWaveFormat(1, 8000, 8))};
// Four data bytes need no pad, so this chunk is 12 bytes long and a file ending with it ends on an
// even offset.
const ChunkRow kData = {"data", Text("wxyz")};
// A LIST with an odd chunk inside, and an odd DISP: both keep their bytes and pads.
const ChunkRow kInfo = {"LIST", Form("INFO", {{"ISBJ", Text("hello")}, {"INAM", Text("ab")}})};
// The list type here is not INFO, which lets the rows show that a LIST is kept whatever its type.
const ChunkRow kLabels = {"LIST", Form("adtl", {{"labl", Cat({LE32(1), Text("x")})}})};
// 4 + 5 = 9 data bytes, so the whole chunk is 8 + 9 + 1 pad = 18 bytes. The odd length makes a
// lost or doubled pad shift whatever follows it.
const ChunkRow kDisp = {"DISP", Cat({LE32(1), Text("label")})};
const ChunkRow kPlst = {"plst", LE32(0)};
// Seven data bytes, so this one carries a pad too and takes 16 bytes in a file.
const ChunkRow kInst = {"inst", {60, 0, 0, 0, 127, 1, 127}};
// Not one of the kinds Preserve keeps: it is counted as unknown there, yet Restore passes it on
// when it finds one in a store.
const ChunkRow kSmpl = {"smpl", Bytes(36, 0)};
const ChunkRow kBext = {"bext", Text("origin")};

// The host's newly written file.
Bytes HostFile()
{
    // 8 + 4 + 24 + 12 = 48 bytes with a RIFF size of 40. The form size is even and matches the
    // file, so Restore has nothing to repair in it when there is nothing to append.
    return Riff("WAVE", {kFmt, kData});
}

// Owns one uniquely named file on disk for the tests that need real open modes or a real size
// limit. The object must outlive every use of its path, because the destructor removes the file.
class TempFile {
public:
    TempFile()
    {
        std::string tmpl = testing::TempDir() + "chunks_XXXXXX";
        // mkstemp replaces the six X's in place, which is why it gets the string's writable
        // buffer. It also creates the file, and the descriptor is closed at once because all later
        // access opens the file by name.
        int fd = mkstemp(tmpl.data());
        if (fd >= 0)
            close(fd);
        path_ = tmpl;
    }
    ~TempFile() { std::remove(path_.c_str()); }
    const char *path() const { return path_.c_str(); }
    // Opening with "wb" truncates, so each call replaces the whole content and a loop can reset
    // the file between rounds. The function returns void because the ASSERT macros need that, and
    // a failed one leaves only this function, not the calling test.
    void Write(const Bytes &b) const
    {
        FILE *f = std::fopen(path(), "wb");
        ASSERT_NE(f, nullptr);
        // An empty vector may have a null data pointer, so nothing is passed to fwrite then. The
        // open alone has already left a file of zero bytes.
        if (!b.empty()) {
            ASSERT_EQ(std::fwrite(b.data(), 1, b.size(), f), b.size());
        }
        std::fclose(f);
    }
    // A file that cannot be opened reads as empty, so a comparison with expected bytes fails
    // instead of the test crashing.
    Bytes Read() const
    {
        Bytes b;
        FILE *f = std::fopen(path(), "rb");
        if (!f)
            return b;
        // The character is held in an int so that a 0xFF byte stays distinct from EOF.
        for (int ch; (ch = std::fgetc(f)) != EOF;)
            b.push_back(BYTE(ch));
        std::fclose(f);
        return b;
    }

private:
    std::string path_;
};

// Every test leaves memory failures off, whatever it asserted last.
class ChunkTest : public testing::Test {
protected:
    // Both settings outlive the test object, and an ASSERT can leave a test body before its own
    // reset runs. Without this, a failure still armed would strike in the next test.
    void TearDown() override
    {
        SetGlobalAllocFailure(0);
        SetRiffFailure(0);
    }
};

// One source file and what PreserveChunks must make of it, starting from an empty store. The store
// bytes and the count are checked in failing rows as well.
struct PreserveCase {
    const char *pszName;
    Bytes source;
    Bytes store;  // the store file afterwards
    // Chunks that are neither copied nor among those the editor writes itself. In a failing row it
    // is the count reached before the failure.
    WORD wUnknown;
    WORD wCode;
};

// Google Test finds this overload by the argument's type and prints the row's name on a failure,
// where it would otherwise dump the raw bytes of the struct.
void PrintTo(const PreserveCase &c, std::ostream *pos)
{
    *pos << c.pszName;
}

// The store's form as a failed Preserve leaves it: the size it was created with, then the
// chunks copied so far.
Bytes ProvisionalStore(std::initializer_list<ChunkRow> rows)
{
    // The header is built by hand because Riff would fill in the real size. The size stays 0 even
    // with chunks behind it: with kPlst copied the store is 8 + 4 + 12 = 24 bytes long and still
    // says 0.
    Bytes out = Cat({Header("RIFF", 0), Text("WAVE")});
    for (const ChunkRow &row : rows) {
        Bytes chunk = Chunk(row);
        out.insert(out.end(), chunk.begin(), chunk.end());
    }
    return out;
}

// The rows draw the line between an early end and an error. A form size of 20 is 4 for the type,
// 12 for plst and 4 more, too few for an 8-byte header, so the walk ends with VXERR_NONE. An
// unknown chunk that claims 100 bytes and has 4 is still counted, while a DISP cut short the same
// way answers VXERR_CANNOTREAD.
std::vector<PreserveCase> PreserveCases()
{
    // Success shows in the size field even when nothing was kept: an empty form says 4, for its
    // type alone, where a failed one still says 0.
    return {
        {"OnlyChunksTheEditorWritesGiveAnEmptyForm",
         Riff("WAVE", {kFmt,
                       {"fact", LE32(4)},
                       kData,
                       {"cue ", LE32(0)},
                       {"JUNK", Bytes(6, 0)},
                       {"PAD ", Bytes(2, 0)}}),
         Cat({Header("RIFF", 4), Text("WAVE")}), 0, VXERR_NONE},
        {"KeepsListDispPlstInstInOrderAndCountsTheRest",
         Riff("WAVE", {kFmt, kInfo, kSmpl, kDisp, kData, kPlst, kBext, kInst}),
         Riff("WAVE", {kInfo, kDisp, kPlst, kInst}), 2, VXERR_NONE},
        {"ListsOfAnyTypeTravelWhole", Riff("WAVE", {kFmt, kLabels, kData, kInfo}),
         Riff("WAVE", {kLabels, kInfo}), 0, VXERR_NONE},
        {"EmptyChunkIsCopied", Riff("WAVE", {kFmt, {"DISP", {}}, kData}),
         Riff("WAVE", {{"DISP", {}}}), 0, VXERR_NONE},
        // A RIFF inside the form is not one of the four kinds.
        {"NestedRiffIsCounted", Riff("WAVE", {{"RIFF", Form("AVI ", {{"avih", Text("h")}})}}),
         Riff("WAVE", {}), 1, VXERR_NONE},
        {"ChunksBehindTheFormAreNotLookedAt",
         Cat({Riff("WAVE", {kFmt, kData}), Chunk(kDisp), Chunk(kSmpl)}), Riff("WAVE", {}), 0,
         VXERR_NONE},
        {"FormFoundBehindALeadingChunk", Cat({Chunk({"JUNK", Text("xx")}), Riff("WAVE", {kDisp})}),
         Riff("WAVE", {kDisp}), 0, VXERR_NONE},
        {"FormRunningPastTheFileEndsWithIt",
         Cat({Header("RIFF", 1000), Text("WAVE"), Chunk(kFmt), Chunk(kPlst), Chunk(kSmpl)}),
         Riff("WAVE", {kPlst}), 1, VXERR_NONE},
        {"HeaderCutByTheFormsEndEndsTheWalk",
         Cat({Header("RIFF", 4 + 12 + 4), Text("WAVE"), Chunk(kPlst), Chunk(kDisp)}),
         Riff("WAVE", {kPlst}), 0, VXERR_NONE},
        {"UnknownChunkCutShortIsStillCounted",
         Cat({Header("RIFF", 200), Text("WAVE"), Chunk(kFmt), Header("smpl", 100), Text("abcd")}),
         Riff("WAVE", {}), 1, VXERR_NONE},
        {"NotAWaveFile", Riff("AVI ", {kDisp}), ProvisionalStore({}), 0, VXERR_NOTWAVEFILE},
        {"NotARiffFile", Text("plain text, not a RIFF file"), ProvisionalStore({}), 0,
         VXERR_NOTWAVEFILE},
        {"EmptySource", {}, ProvisionalStore({}), 0, VXERR_NOTWAVEFILE},
        {"CopiedChunkCutShort",
         Cat({Header("RIFF", 200), Text("WAVE"), Chunk(kInfo), Chunk(kSmpl), Header("DISP", 100),
              Text("abcd")}),
         ProvisionalStore({kInfo}), 1, VXERR_CANNOTREAD},
        {"ListTooShortForItsType",
         Riff("WAVE", {kPlst, {"LIST", Text("IN")}, {"INFO", Text("AM")}, kDisp}),
         ProvisionalStore({kPlst}), 0, VXERR_CANNOTREAD},
        // The size asks for more than any file holds: refused before its block is taken.
        {"HugeChunkSizeIsACutNotAnAllocation",
         Cat({Header("RIFF", 0xFFFFFFF0), Text("WAVE"), Header("LIST", 0xFFFFFFF0), Text("INFO")}),
         ProvisionalStore({}), 0, VXERR_CANNOTREAD},
    };
}

// ChunkTest supplies the TearDown and WithParamInterface only the parameter. TestWithParam would
// not do here, since it brings a testing::Test base of its own.
class Preserve : public ChunkTest, public testing::WithParamInterface<PreserveCase> {};

TEST_P(Preserve, WritesTheStoreAndCounts)
{
    const PreserveCase &c = GetParam();
    MemFile src(c.source), store({});
    // A value no row expects, so the check below also proves that the count is written when the
    // call fails: NotAWaveFile must turn it into 0.
    WORD wUnknown = 0xBEEF;
    EXPECT_EQ(PreserveChunks(src.get(), store.get(), &wUnknown), c.wCode);
    EXPECT_EQ(wUnknown, c.wUnknown);
    EXPECT_EQ(Show(store.Contents()), Show(c.store));
    EXPECT_EQ(Show(src.Contents()), Show(c.source)) << "the source is only read";
}

// The row names become parts of test names, so they must be unique and made of letters, digits and
// underscores. The tables that are looped over inside a test are free to use spaces.
INSTANTIATE_TEST_SUITE_P(Chunks, Preserve, testing::ValuesIn(PreserveCases()),
                         [](const auto &info) { return std::string(info.param.pszName); });

// The 16-bit count cannot name more: 65535 tells the host "that many or more", where a
// wrapped count would tell it that nothing is lost.
TEST_F(ChunkTest, UnknownCountSaturatesAtSixteenBits)
{
    // The last count that fits, the first that does not, and one further on. Cut to 16 bits, 65536
    // would read as 0 and 65539 as 3.
    for (int nUnknown : {65535, 65536, 65536 + 3}) {
        Bytes body = Text("WAVE");
        // Chunks without data take 8 bytes each, which keeps even the longest source at about half
        // a megabyte.
        const Bytes unknown = Header("abcd", 0);
        for (int i = 0; i < nUnknown; ++i)
            body.insert(body.end(), unknown.begin(), unknown.end());
        // The kept chunk comes last, so the store shows that the walk goes on after the count has
        // reached its limit.
        const Bytes disp = Chunk(kDisp);
        body.insert(body.end(), disp.begin(), disp.end());
        MemFile src(Chunk({"RIFF", body})), store({});
        WORD wUnknown = 0;
        ASSERT_EQ(PreserveChunks(src.get(), store.get(), &wUnknown), VXERR_NONE);
        EXPECT_EQ(wUnknown, 65535) << nUnknown << " unknown chunks";
        EXPECT_EQ(Show(store.Contents()), Show(Riff("WAVE", {kDisp})));
    }
}

// Preserve starts at the beginning of the store and does not shorten it. Leftovers of a longer
// first form do no harm, because the new form's size leaves them out and Restore stops at the
// form's end.
TEST_F(ChunkTest, SecondPreserveWritesItsFormOverTheFirst)
{
    MemFile first(Riff("WAVE", {kInfo, kDisp, kPlst})), second(Riff("WAVE", {kInst})), store({});
    WORD wUnknown = 0;
    ASSERT_EQ(PreserveChunks(first.get(), store.get(), &wUnknown), VXERR_NONE);
    const Bytes firstForm = store.Contents();
    ASSERT_EQ(PreserveChunks(second.get(), store.get(), &wUnknown), VXERR_NONE);
    const Bytes secondForm = Riff("WAVE", {kInst});
    Bytes expected = secondForm;
    // The first form is 12 + 36 + 18 + 12 = 78 bytes and the second 12 + 16 = 28, so bytes 28 to
    // 77 of the first must remain. The first has to be the longer one for this range to be valid.
    expected.insert(expected.end(), firstForm.begin() + secondForm.size(), firstForm.end());
    EXPECT_EQ(Show(store.Contents()), Show(expected));
}

// One store and one destination, with the destination expected afterwards. As an empty result
// stands for "unchanged", a row cannot ask for a destination that ends up empty.
struct RestoreCase {
    const char *pszName;
    Bytes store;
    Bytes dst;
    Bytes result;  // the destination afterwards; empty: unchanged
    WORD wCode;
};

void PrintTo(const RestoreCase &c, std::ostream *pos)
{
    *pos << c.pszName;
}

// Besides appending, the rows pin down how Restore corrects the form itself: a size of 5000 in a
// 48-byte file becomes 40 even when no chunk is added. Each row that answers an error code leaves
// its result empty, so the destination must come back unchanged.
std::vector<RestoreCase> RestoreCases()
{
    // Longer than the 18-byte DISP chunk, so part of it survives: the chunk covers "0" to "h", and
    // "i" to "z" stay behind the form. The file keeps its 84 bytes while the form's size grows
    // from 40 to 58.
    const Bytes tail = Text("0123456789abcdefghijklmnopqrstuvwxyz");  // 36 bytes behind a form
    const Bytes dispChunk = Chunk(kDisp);                             // 18 bytes
    // The host's file with an odd last chunk whose pad the form's size leaves out and the file
    // lacks.
    const Bytes oddForm = Cat(
        {Header("RIFF", 4 + 24 + 11), Text("WAVE"), Chunk(kFmt), Header("data", 3), Text("abc")});
    // In the odd-form rows the file is 8 + 39 = 47 bytes long. The missing pad goes in at offset
    // 47 and makes the form's size 40, and an appended DISP chunk then starts at offset 48 and
    // makes it 58.
    return {
        {"EmptyStoreLeavesTheFileAsItIs", Riff("WAVE", {}), HostFile(), {}, VXERR_NONE},
        {"AppendsTheKeptChunksAndCoversThem", Riff("WAVE", {kInfo, kDisp, kPlst, kInst}),
         HostFile(), Riff("WAVE", {kFmt, kData, kInfo, kDisp, kPlst, kInst}), VXERR_NONE},
        {"PassesOnChunksPreserveOnlyCounts", Riff("WAVE", {kSmpl, kBext}), HostFile(),
         Riff("WAVE", {kFmt, kData, kSmpl, kBext}), VXERR_NONE},
        {"SkipsTheChunksTheEditorWrites",
         Riff("WAVE", {kFmt,
                       kData,
                       {"fact", LE32(4)},
                       {"cue ", LE32(0)},
                       {"JUNK", Text("jj")},
                       {"PAD ", Text("pp")},
                       kDisp}),
         HostFile(), Riff("WAVE", {kFmt, kData, kDisp}), VXERR_NONE},
        {"AppendsBesideTheHostsOwnList", Riff("WAVE", {kInfo}), Riff("WAVE", {kFmt, kInfo, kData}),
         Riff("WAVE", {kFmt, kInfo, kData, kInfo}), VXERR_NONE},
        {"NestedRiffKeepsItsType", Riff("WAVE", {{"RIFF", Form("AVI ", {{"avih", Text("h")}})}}),
         HostFile(), Riff("WAVE", {kFmt, kData, {"RIFF", Form("AVI ", {{"avih", Text("h")}})}}),
         VXERR_NONE},
        {"ChunksCoverTheBytesBehindTheFormAndTheRestStaysOutside", Riff("WAVE", {kDisp}),
         Cat({HostFile(), tail}),
         Cat({Riff("WAVE", {kFmt, kData, kDisp}),
              Bytes(tail.begin() + dispChunk.size(), tail.end())}),
         VXERR_NONE},
        {"ChunksLongerThanTheBytesBehindTheForm", Riff("WAVE", {kDisp, kInfo}),
         Cat({HostFile(), Text("tail")}), Riff("WAVE", {kFmt, kData, kDisp, kInfo}), VXERR_NONE},
        {"BytesBehindTheFormStayOutsideWithNothingToAppend",
         Riff("WAVE", {kFmt}),
         Cat({HostFile(), tail}),
         {},
         VXERR_NONE},
        {"OddFormGetsThePadOfItsLastChunk", Riff("WAVE", {kDisp}), oddForm,
         Riff("WAVE", {kFmt, {"data", Text("abc")}, kDisp}), VXERR_NONE},
        {"OddFormGetsItsPadWithNothingToAppend", Riff("WAVE", {}), oddForm,
         Riff("WAVE", {kFmt, {"data", Text("abc")}}), VXERR_NONE},
        {"FormRunningPastTheFileEndsWithIt", Riff("WAVE", {kPlst}),
         Cat({Header("RIFF", 5000), Text("WAVE"), Chunk(kFmt), Chunk(kData)}),
         Riff("WAVE", {kFmt, kData, kPlst}), VXERR_NONE},
        {"FormRunningPastTheFileIsCutBackWithNothingToAppend", Riff("WAVE", {}),
         Cat({Header("RIFF", 5000), Text("WAVE"), Chunk(kFmt), Chunk(kData)}), HostFile(),
         VXERR_NONE},
        {"StoreChunkBehindItsFormIsNotRestored", Cat({Riff("WAVE", {kDisp}), Chunk(kPlst)}),
         HostFile(), Riff("WAVE", {kFmt, kData, kDisp}), VXERR_NONE},
        {"StoreFormRunningPastItsFile", Cat({Header("RIFF", 999), Text("WAVE"), Chunk(kDisp)}),
         HostFile(), Riff("WAVE", {kFmt, kData, kDisp}), VXERR_NONE},
        {"DestinationNotAWaveFile",
         Riff("WAVE", {kDisp}),
         Riff("AVI ", {kFmt}),
         {},
         VXERR_NOTWAVEFILE},
        {"DestinationFormTooShortForItsType",
         Riff("WAVE", {kDisp}),
         Cat({Header("RIFF", 2), Text("WAVE"), Chunk(kFmt), Chunk(kData)}),
         {},
         VXERR_NOTWAVEFILE},
        {"StoreNotAWaveFile", Text("not a store"), HostFile(), {}, VXERR_NOTWAVEFILE},
        {"StoreChunkCutShortWritesNothing",
         Cat({Header("RIFF", 300), Text("WAVE"), Chunk(kInfo), Chunk(kDisp), Header("plst", 100),
              Text("abcd")}),
         Cat({HostFile(), tail}),
         {},
         VXERR_CANNOTREAD},
        {"StoreListTooShortForItsType",
         Riff("WAVE", {kDisp, {"LIST", Text("IN")}, {"INFO", Text("AM")}}),
         HostFile(),
         {},
         VXERR_CANNOTREAD},
    };
}

// Built like Preserve above, so that the parameterized rows get the same TearDown.
class Restore : public ChunkTest, public testing::WithParamInterface<RestoreCase> {};

TEST_P(Restore, AppendsAtTheEndOfTheForm)
{
    const RestoreCase &c = GetParam();
    MemFile store(c.store), dst(c.dst);
    EXPECT_EQ(RestoreChunks(store.get(), dst.get()), c.wCode);
    // An empty result falls back to the row's own input, which turns the comparison into a check
    // that nothing was touched.
    EXPECT_EQ(Show(dst.Contents()), Show(c.result.empty() ? c.dst : c.result));
    EXPECT_EQ(Show(store.Contents()), Show(c.store)) << "the store is only read";
}

INSTANTIATE_TEST_SUITE_P(Chunks, Restore, testing::ValuesIn(RestoreCases()),
                         [](const auto &info) { return std::string(info.param.pszName); });

// Runs both calls in the order a host needs: Preserve on the old file before the edit, Restore on
// the newly written one after it.
TEST_F(ChunkTest, PreserveThenRestoreCarriesTheChunksAcrossAnEdit)
{
    MemFile src(Riff("WAVE", {kFmt, kInfo, kSmpl, kData, kDisp, {"cue ", LE32(0)}, kPlst, kInst}));
    MemFile store({});
    WORD wUnknown = 0;
    ASSERT_EQ(PreserveChunks(src.get(), store.get(), &wUnknown), VXERR_NONE);
    // Only smpl counts. The "cue " chunk is one the editor writes itself, so it is neither kept
    // nor reported as lost.
    EXPECT_EQ(wUnknown, 1);
    // The editor writes the samples anew, with a data chunk of odd length.
    const ChunkRow edited = {"data", Text("edited")};
    MemFile dst(Riff("WAVE", {kFmt, edited}));
    ASSERT_EQ(RestoreChunks(store.get(), dst.get()), VXERR_NONE);
    // The kept chunks hold their order among themselves but all move behind the data chunk,
    // although LIST stood before it in the source.
    EXPECT_EQ(Show(dst.Contents()), Show(Riff("WAVE", {kFmt, edited, kInfo, kDisp, kPlst, kInst})));
}

// Preserve takes one block per copied chunk; the n-th failing leaves the chunks before it in
// the store and the count of the unknown chunks met before it.
TEST_F(ChunkTest, PreserveOutOfMemory)
{
    // An unknown chunk stands before each kept one, so the count tells how far the walk came: when
    // the n-th block fails, n unknown chunks have been met and n - 1 kept chunks copied.
    const Bytes source = Riff("WAVE", {kSmpl, kInfo, kSmpl, kDisp, kSmpl, kPlst});
    const struct {
        int nFail;
        Bytes store;
        WORD wUnknown;
    } rows[] = {
        {1, ProvisionalStore({}), 1},
        {2, ProvisionalStore({kInfo}), 2},
        {3, ProvisionalStore({kInfo, kDisp}), 3},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(testing::Message() << "allocation " << row.nFail << " fails");
        MemFile src(source), store({});
        WORD wUnknown = 0;
        // Armed only after both files are built, right before the call whose blocks are to be
        // counted.
        SetGlobalAllocFailure(row.nFail);
        EXPECT_EQ(PreserveChunks(src.get(), store.get(), &wUnknown), VXERR_OUTOFMEMORY);
        EXPECT_EQ(wUnknown, row.wUnknown);
        EXPECT_EQ(Show(store.Contents()), Show(row.store));
    }
}

// Whichever allocation fails, the destination stays as it was; with bytes behind the form one
// block more holds them for the undo.
TEST_F(ChunkTest, RestoreOutOfMemoryLeavesTheDestination)
{
    // Three chunks to append, hence three blocks. The second row's "tail" is shorter than what is
    // appended and gets covered entirely, so both rows expect the same result at the cost of a
    // fourth block.
    const Bytes storeBytes = Riff("WAVE", {kInfo, kDisp, kPlst});
    const struct {
        const char *pszName;
        Bytes dst;
        Bytes result;
        int nBlocks;
    } rows[] = {
        {"plain", HostFile(), Riff("WAVE", {kFmt, kData, kInfo, kDisp, kPlst}), 3},
        {"bytes behind the form", Cat({HostFile(), Text("tail")}),
         Riff("WAVE", {kFmt, kData, kInfo, kDisp, kPlst}), 4},
    };
    for (const auto &row : rows) {
        // Runs one past the expected number of blocks. That last round must succeed, so the number
        // is pinned from both sides: a block more or fewer in RestoreChunks fails the test.
        for (int n = 1; n <= row.nBlocks + 1; ++n) {
            SCOPED_TRACE(testing::Message() << row.pszName << ", allocation " << n << " fails");
            MemFile store(storeBytes), dst(row.dst);
            SetGlobalAllocFailure(n);
            const WORD w = RestoreChunks(store.get(), dst.get());
            SetGlobalAllocFailure(0);
            if (n <= row.nBlocks) {
                EXPECT_EQ(w, VXERR_OUTOFMEMORY);
                EXPECT_EQ(Show(dst.Contents()), Show(row.dst));
            } else {
                EXPECT_EQ(w, VXERR_NONE);
                EXPECT_EQ(Show(dst.Contents()), Show(row.result));
            }
        }
    }
}

// Each file operation fails in turn (a failing write puts down half its bytes first): Restore
// either appends everything or answers its code with the destination byte for byte as it was.
TEST_F(ChunkTest, RestoreSurvivesEveryFailingOperation)
{
    // The JUNK chunk is absent from the result but still has to be stepped over, so the sweep also
    // hits the operations spent on a skipped chunk.
    const Bytes storeBytes = Riff("WAVE", {kInfo, kSmpl, kDisp, {"JUNK", Text("jj")}, kPlst});
    const Bytes result = Riff("WAVE", {kFmt, kData, kInfo, kSmpl, kDisp, kPlst});
    const struct {
        const char *pszName;
        Bytes dst;
        Bytes result;
    } rows[] = {
        {"plain", HostFile(), result},
        {"bytes behind the form", Cat({HostFile(), Text("0123456789")}), result},
        {"odd form",
         Cat({Header("RIFF", 4 + 24 + 11), Text("WAVE"), Chunk(kFmt), Header("data", 3),
              Text("abc")}),
         Riff("WAVE", {kFmt, {"data", Text("abc")}, kInfo, kSmpl, kDisp, kPlst})},
    };
    for (const auto &row : rows) {
        int nFailures = 0;
        // Both files are built anew for each k. Once k exceeds the number of operations the call
        // performs, no failure strikes, the call succeeds and the loop ends, so that number need
        // not be known here.
        for (int k = 1;; ++k) {
            SCOPED_TRACE(testing::Message() << row.pszName << ", operation " << k << " fails");
            MemFile store(storeBytes), dst(row.dst);
            SetRiffFailure(k);
            const WORD w = RestoreChunks(store.get(), dst.get());
            SetRiffFailure(0);
            if (w == VXERR_NONE) {
                EXPECT_EQ(Show(dst.Contents()), Show(row.result));
                break;
            }
            ++nFailures;
            // Which code comes back depends on where the k-th operation falls: finding the forms,
            // reading the store or writing the destination. An out-of-memory answer would be
            // wrong, since no allocation is made to fail here.
            EXPECT_TRUE(w == VXERR_NOTWAVEFILE || w == VXERR_CANNOTREAD || w == VXERR_CANNOTWRITE)
                << "code " << w;
            EXPECT_EQ(Show(dst.Contents()), Show(row.dst));
            // Ends the sweep if the call fails at each k, which would otherwise loop forever.
            ASSERT_LT(k, 1000) << "never succeeds";
        }
        // A failure that went unreported would end the loop early with a success, and the sweep
        // would have tested little. The lower bound catches that.
        EXPECT_GT(nFailures, 20) << row.pszName << ": the failures reached the copy";
    }
}

// The same for Preserve: the whole store and the count, or one of its codes; the source is
// only read either way.
TEST_F(ChunkTest, PreserveSurvivesEveryFailingOperation)
{
    const Bytes source = Riff("WAVE", {kFmt, kInfo, kSmpl, kData, kDisp, kPlst, kInst});
    for (int k = 1;; ++k) {
        SCOPED_TRACE(testing::Message() << "operation " << k << " fails");
        MemFile src(source), store({});
        WORD wUnknown = 0;
        SetRiffFailure(k);
        const WORD w = PreserveChunks(src.get(), store.get(), &wUnknown);
        SetRiffFailure(0);
        EXPECT_EQ(Show(src.Contents()), Show(source));
        if (w == VXERR_NONE) {
            EXPECT_EQ(wUnknown, 1);
            EXPECT_EQ(Show(store.Contents()), Show(Riff("WAVE", {kInfo, kDisp, kPlst, kInst})));
            break;
        }
        EXPECT_TRUE(w == VXERR_NOTWAVEFILE || w == VXERR_CANNOTREAD || w == VXERR_CANNOTWRITE)
            << "code " << w;
        // The source holds a single unknown chunk, so the count is 0 if the failure came before
        // smpl was reached and 1 after it.
        EXPECT_LE(wUnknown, 1);
        ASSERT_LT(k, 1000) << "never succeeds";
    }
}

// A real file that may grow only so far (RLIMIT_FSIZE): every write that would pass the limit
// fails part-way, as on a full disk.
class FileSizeLimit {
public:
    // The limit and the signal handling belong to the whole process, so an object of this class
    // should live only around the call under test.
    explicit FileSizeLimit(rlim_t cb)
    {
        getrlimit(RLIMIT_FSIZE, &old_);
        // Passing the limit raises SIGXFSZ, which ends the process by default. Ignored, it lets
        // the write fail with an error instead, so it must be set before the limit is lowered.
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        // Starts from the old values so that only the soft limit changes. Lowering the hard limit
        // as well would keep an unprivileged process from raising it again.
        rlimit lim = old_;
        lim.rlim_cur = cb;
        setrlimit(RLIMIT_FSIZE, &lim);
    }
    ~FileSizeLimit()
    {
        // The limit goes back first, so the signal stays ignored for as long as a write could
        // still hit the lowered limit.
        setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }

private:
    rlimit old_;
    void (*oldHandler_)(int);
};

// For every room k the disk leaves, Restore either appends everything or answers 71 and leaves
// the file byte for byte as it was.
TEST_F(ChunkTest, RestoreOnAFullDiskLeavesTheFileAsItWas)
{
    const Bytes storeBytes = Riff("WAVE", {kInfo, kDisp, kBext, kPlst});
    const struct {
        const char *pszName;
        Bytes dst;
        Bytes result;
    } rows[] = {
        {"plain", HostFile(), Riff("WAVE", {kFmt, kData, kInfo, kDisp, kBext, kPlst})},
        {"bytes behind the form", Cat({HostFile(), Text("0123456789")}),
         Riff("WAVE", {kFmt, kData, kInfo, kDisp, kBext, kPlst})},
        {"odd form",
         Cat({Header("RIFF", 4 + 24 + 11), Text("WAVE"), Chunk(kFmt), Header("data", 3),
              Text("abc")}),
         Riff("WAVE", {kFmt, {"data", Text("abc")}, kInfo, kDisp, kBext, kPlst})},
    };
    for (const auto &row : rows) {
        MemFile store(storeBytes);
        TempFile file;
        bool fDone = false;
        // k counts bytes beyond the file's present end, so overwriting bytes behind the form needs
        // no room. The plain row grows from 48 to 128 bytes and cannot succeed below k = 80. The
        // result's full size is a generous upper bound for the loop.
        for (size_t k = 0; !fDone && k <= row.result.size(); ++k) {
            SCOPED_TRACE(testing::Message() << row.pszName << ", room for " << k << " bytes");
            // Each round starts from the original bytes and a fresh handle, so a failed round
            // cannot influence the next.
            file.Write(row.dst);
            HMMIO hmmio = RiffOpen(file.path(), MMIO_READWRITE);
            ASSERT_NE(hmmio, nullptr);
            WORD w;
            {
                // The inner scope lifts the limit as soon as RestoreChunks returns, before the
                // file is closed and compared and before any test output is written.
                FileSizeLimit limit(row.dst.size() + k);
                w = RestoreChunks(store.get(), hmmio);
            }
            RiffClose(hmmio, 0);
            fDone = w == VXERR_NONE;
            if (fDone) {
                EXPECT_EQ(Show(file.Read()), Show(row.result));
            } else {
                // The limit affects writes only, so no other code is acceptable here.
                EXPECT_EQ(w, VXERR_CANNOTWRITE);
                EXPECT_EQ(Show(file.Read()), Show(row.dst));
            }
        }
        // Without this, a row that failed at each k would pass, as each failure on its own looks
        // correct.
        EXPECT_TRUE(fDone) << row.pszName << ": never enough room";
    }
}

TEST_F(ChunkTest, ReadOnlyFilesCannotBeWritten)
{
    TempFile file;
    // Preserve into a store the host opened for reading.
    file.Write({});
    HMMIO hmmio = RiffOpen(file.path(), MMIO_READ);
    ASSERT_NE(hmmio, nullptr);
    MemFile src(Riff("WAVE", {kDisp}));
    WORD wUnknown = 0;
    EXPECT_EQ(PreserveChunks(src.get(), hmmio, &wUnknown), VXERR_CANNOTWRITE);
    RiffClose(hmmio, 0);
    // Not even the form's header may have reached the file.
    EXPECT_EQ(file.Read().size(), 0u);

    // Restore into a destination opened for reading: refused, and untouched.
    file.Write(HostFile());
    hmmio = RiffOpen(file.path(), MMIO_READ);
    ASSERT_NE(hmmio, nullptr);
    MemFile store(Riff("WAVE", {kDisp}));
    EXPECT_EQ(RestoreChunks(store.get(), hmmio), VXERR_CANNOTWRITE);
    RiffClose(hmmio, 0);
    EXPECT_EQ(Show(file.Read()), Show(HostFile()));

    // With nothing to append, a destination open for reading is fine.
    hmmio = RiffOpen(file.path(), MMIO_READ);
    ASSERT_NE(hmmio, nullptr);
    // The store holds just a fmt chunk, which Restore skips. The host file's size field is already
    // right and its length even, so no write is needed at all; an odd form would still need its
    // pad.
    MemFile empty(Riff("WAVE", {kFmt}));
    EXPECT_EQ(RestoreChunks(empty.get(), hmmio), VXERR_NONE);
    RiffClose(hmmio, 0);
}

// CopyChunk on its own: the chunk is entered in the source, copied at the destination's
// position with its pad, and each failure answers its code.
TEST_F(ChunkTest, CopyChunkCopiesTheEnteredChunk)
{
    // The rows show how much a failure leaves behind. Without memory, or with a LIST too short for
    // its type, nothing is written. When the data is cut short the header is already out with its
    // claimed size of 9, and CopyChunk does not take it back.
    const struct {
        const char *pszName;
        Bytes source;  // the chunk is the first one in it
        // Which allocation fails, counted from 1; 0 lets them all succeed.
        int nAllocFail;
        Bytes result;  // the destination, which starts as "head"
        WORD wCode;
    } rows[] = {
        {"odd chunk gets its pad", Chunk(kDisp), 0, Cat({Text("head"), Chunk(kDisp)}), VXERR_NONE},
        {"list keeps its type", Chunk(kInfo), 0, Cat({Text("head"), Chunk(kInfo)}), VXERR_NONE},
        {"empty chunk", Header("DISP", 0), 0, Cat({Text("head"), Header("DISP", 0)}), VXERR_NONE},
        {"data cut short", Cat({Header("DISP", 9), Text("abc")}), 0,
         Cat({Text("head"), Header("DISP", 9)}), VXERR_CANNOTREAD},
        {"no memory", Chunk(kDisp), 1, Text("head"), VXERR_OUTOFMEMORY},
        {"list shorter than its type", Cat({Header("LIST", 3), Text("INFO")}), 0, Text("head"),
         VXERR_CANNOTREAD},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.pszName);
        MemFile src(row.source), dst(Text("head"));
        MMCKINFO ck = {};
        // Entering the 3-byte LIST must succeed here, so the refusal that row expects comes from
        // CopyChunk itself.
        ASSERT_EQ(RiffDescend(src.get(), &ck, nullptr, 0), MMSYSERR_NOERROR);
        // CopyChunk writes at the current position, so the destination is first moved behind its 4
        // bytes of "head".
        ASSERT_EQ(RiffSeek(dst.get(), 0, SEEK_END), 4);
        SetGlobalAllocFailure(row.nAllocFail);
        EXPECT_EQ(CopyChunk(src.get(), dst.get(), &ck), row.wCode);
        SetGlobalAllocFailure(0);
        EXPECT_EQ(Show(dst.Contents()), Show(row.result));
        if (row.wCode == VXERR_NONE) {
            // The position is what lets chunks be copied one after another: after the DISP chunk
            // it must be 4 + 18 = 22, with the pad included, or the next header would land on an
            // odd offset.
            EXPECT_EQ(RiffSeek(dst.get(), 0, SEEK_CUR), LONG(row.result.size()))
                << "behind the new chunk and its pad";
        }
    }

    // A destination that takes no writes.
    TempFile file;
    file.Write(Text("head"));
    HMMIO hmmio = RiffOpen(file.path(), MMIO_READ);
    ASSERT_NE(hmmio, nullptr);
    MemFile src(Chunk(kDisp));
    MMCKINFO ck = {};
    ASSERT_EQ(RiffDescend(src.get(), &ck, nullptr, 0), MMSYSERR_NOERROR);
    // The source chunk is complete and memory is available, so the only thing that can fail is the
    // write to the read-only handle.
    EXPECT_EQ(CopyChunk(src.get(), hmmio, &ck), VXERR_CANNOTWRITE);
    RiffClose(hmmio, 0);
}

}  // namespace
