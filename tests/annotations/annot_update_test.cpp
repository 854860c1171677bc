// The rewrite over wave files built in code: the shared update cases on memory files and on
// POSIX files, moves through copy blocks smaller than what moves, the temporary file, and every
// file operation and allocation failing in turn, after which the file must be as it was.
#include <gtest/gtest.h>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <vxwflt.h>

#include "annotations/annot_lookup.h"
#include "annotations/annot_update.h"
#include "common/annot_cases.h"
#include "common/mem_file.h"
#include "frame/global_block.h"
#include "frame/library_state.h"

using namespace annot_cases;
using riff_cases::ReadFileBytes;
using riff_cases::WriteFileBytes;
using riff_cases::Show;
using vxtest::MemFile;

namespace {

std::vector<std::string> FilesIn(const std::string &dir)
{
    std::vector<std::string> names;
    if (DIR *d = opendir(dir.c_str())) {
        while (dirent *e = readdir(d))
            if (std::strcmp(e->d_name, ".") && std::strcmp(e->d_name, ".."))
                names.push_back(e->d_name);
        closedir(d);
    }
    return names;
}

// Each test works in a folder of its own, which is also where the temporary files go: at the
// end nothing but what the test put there may be left.
class AnnotUpdateTest : public testing::Test {
protected:
    void SetUp() override
    {
        char szCwd[4096];
        ASSERT_NE(getcwd(szCwd, sizeof szCwd), nullptr);
        cwd_ = szCwd;
        std::string tmpl = testing::TempDir() + "annot_update_XXXXXX";
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        dir_ = tmpl;
        ASSERT_EQ(chdir(dir_.c_str()), 0);
        g_state = LibraryState{};
    }
    void TearDown() override
    {
        SetRiffFailure(0);
        SetGlobalAllocFailure(0);
        g_state = LibraryState{};
        EXPECT_EQ(chdir(cwd_.c_str()), 0);
        for (const std::string &name : FilesIn(dir_))
            std::remove((dir_ + "/" + name).c_str());
        rmdir(dir_.c_str());
    }
    // What lies in the folder besides the files the test made.
    std::vector<std::string> Leftovers(const std::vector<std::string> &own = {}) const
    {
        std::vector<std::string> left;
        for (const std::string &name : FilesIn(dir_))
            if (std::find(own.begin(), own.end(), name) == own.end())
                left.push_back(name);
        return left;
    }

    std::string cwd_, dir_;
};

Bytes MemoryBytes(HMMIO hmmio)
{
    size_t cb = 0;
    const BYTE *pb = RiffMemoryData(hmmio, &cb);
    return Bytes(pb, pb + cb);
}

// The case's picture, as the host's sizing would make it current (its block is the case's own).
struct CurrentPicture {
    explicit CurrentPicture(PictureChange p) : bytes(PictureBytes(p)) {}
    AnnotPicture get() const { return {bytes.empty() ? nullptr : bytes.data(), DWORD(bytes.size())}; }
    Bytes bytes;
};

AnnotChanges ChangesOf(const UpdateCase &c, const CurrentPicture &picture)
{
    return {c.pszLabel, c.picture != PictureChange::Kept, c.pszDescription, picture.get()};
}

class AnnotUpdateCases : public AnnotUpdateTest, public testing::WithParamInterface<UpdateCase> {};

TEST_P(AnnotUpdateCases, MemoryFile)
{
    const UpdateCase &c = GetParam();
    CurrentPicture picture(c.picture);
    MemFile mem(c.before);
    HMMIO hmmio = mem.get();
    EXPECT_EQ(UpdateAnnotations(hmmio, ChangesOf(c, picture)), 0);
    EXPECT_EQ(Show(MemoryBytes(hmmio)), Show(c.after));
    if (c.pszLabel || c.picture != PictureChange::Kept || c.pszDescription) {
        EXPECT_EQ(RiffSeek(hmmio, 0, SEEK_CUR), LONG(WaveFormStart(c.after) + 12))
            << "the handle stands behind the form's type";
    }
    EXPECT_TRUE(Leftovers().empty());
}

TEST_P(AnnotUpdateCases, NamedFile)
{
    const UpdateCase &c = GetParam();
    CurrentPicture picture(c.picture);
    ASSERT_TRUE(WriteFileBytes("wave.wav", c.before));
    HMMIO hmmio = RiffOpen("wave.wav", MMIO_READWRITE);
    ASSERT_NE(hmmio, nullptr);
    EXPECT_EQ(UpdateAnnotations(hmmio, ChangesOf(c, picture)), 0);
    RiffClose(hmmio, 0);
    EXPECT_EQ(Show(ReadFileBytes("wave.wav")), Show(c.after));
    EXPECT_EQ(Leftovers({"wave.wav"}), std::vector<std::string>{});
}

INSTANTIATE_TEST_SUITE_P(Cases, AnnotUpdateCases, testing::ValuesIn(UpdateCases()),
                         [](const testing::TestParamInfo<UpdateCase> &info) {
                             return std::string(info.param.pszName);
                         });

TEST_F(AnnotUpdateTest, NotAWaveFileIsLeftAlone)
{
    const Bytes file = Cat({Header("RIFF", 4), Text("AVI ")});
    for (AnnotKind kind : {ANNOT_LABEL, ANNOT_PICTURE, ANNOT_DESCRIPTION}) {
        MemFile mem(file);
        HMMIO hmmio = mem.get();
        EXPECT_EQ(RewriteAnnotation(hmmio, kind, "text"), VXERR_NOTWAVE);
        EXPECT_EQ(Show(MemoryBytes(hmmio)), Show(file));
    }
}

// A picture of cb bytes that counts up from seed.
Bytes Counting(size_t cb, BYTE bSeed)
{
    Bytes b(cb);
    for (size_t i = 0; i < cb; ++i)
        b[i] = BYTE(bSeed + i * 13 + (i >> 9));
    return b;
}

struct Rewrite {
    const char *pszName;
    Bytes before;
    AnnotKind kind;
    const char *pszText;  // the label or description; for the picture, its size is what counts
    Bytes picture;
    Bytes after;
};

void PrintTo(const Rewrite &r, std::ostream *pos)
{
    *pos << r.pszName;
}

// Rewrites whose moves and saved bytes span many pieces of small copy blocks, growing,
// shrinking, of the same size, behind the form, and with growth beyond what is behind.
std::vector<Rewrite> Rewrites()
{
    const Bytes tail = riff_cases::Chunk({"tail", Counting(37, 9)});
    const Bytes pic1 = Cat({InfoHeaderBytes({}), Counting(59, 1)});
    const Bytes pic2 = Cat({InfoHeaderBytes({}), Counting(1500, 2)});
    return {
        {"LabelGrows", Wave({Fmt(), Label("ab"), Data(3001)}), ANNOT_LABEL, "abcdefghij", {},
         Wave({Fmt(), Label("abcdefghij"), Data(3001)})},
        {"LabelShrinks", Wave({Fmt(), Label("abcdefghij"), Data(3001)}), ANNOT_LABEL, "ab", {},
         Wave({Fmt(), Label("ab"), Data(3001)})},
        {"LabelKeepsItsLength", Wave({Fmt(), Label("abcd"), Data(3001)}), ANNOT_LABEL, "wxyz",
         {}, Wave({Fmt(), Label("wxyz"), Data(3001)})},
        {"LabelRemovedBeforeBytesBehindTheForm",
         Cat({Wave({Label("label"), Data(2000)}), tail}), ANNOT_LABEL, "", {},
         Cat({Wave({Data(2000)}), tail})},
        {"PictureGrowsMoreThanWhatIsBehind", Wave({Picture(pic1), Data(300)}), ANNOT_PICTURE,
         nullptr, pic2, Wave({Picture(pic2), Data(300)})},
        {"PictureAppendedBeforeBytesBehindTheForm", Cat({Wave({Data(100)}), tail}),
         ANNOT_PICTURE, nullptr, pic2, Cat({Wave({Data(100), Picture(pic2)}), tail})},
        {"PictureShrinks", Wave({Picture(pic2), Data(500)}), ANNOT_PICTURE, nullptr, pic1,
         Wave({Picture(pic1), Data(500)})},
        {"LargePictureAppended", Wave({Data(100)}), ANNOT_PICTURE, nullptr, pic2,
         Wave({Data(100), Picture(pic2)})},
        {"DescriptionGrowsInItsList",
         Wave({Info({Item("ISBJ", "a"), Item("ICMT", "comment")}), Data(2500)}),
         ANNOT_DESCRIPTION, "a longer subject", {},
         Wave({Info({Item("ISBJ", "a longer subject"), Item("ICMT", "comment")}), Data(2500)})},
        {"DescriptionRemovedWithItsList", Wave({Info({Item("ISBJ", "abc")}), Data(2500)}),
         ANNOT_DESCRIPTION, "", {}, Wave({Data(2500)})},
        {"DescriptionAddedToAListBeforeBytesBehind",
         Cat({Wave({Data(40), Info({Item("INAM", "n")})}), tail}), ANNOT_DESCRIPTION, "subj", {},
         Cat({Wave({Data(40), Info({Item("INAM", "n"), Item("ISBJ", "subj")})}), tail})},
    };
}

class AnnotUpdateMoves : public AnnotUpdateTest, public testing::WithParamInterface<Rewrite> {
protected:
    // Runs the rewrite on a memory file; the picture is the row's.
    WORD Run(HMMIO hmmio, DWORD cbBlock)
    {
        const Rewrite &r = GetParam();
        const AnnotPicture picture = {r.picture.empty() ? nullptr : r.picture.data(),
                                      DWORD(r.picture.size())};
        return RewriteAnnotation(hmmio, r.kind, r.pszText, picture, cbBlock);
    }
};

TEST_P(AnnotUpdateMoves, ThroughCopyBlocksOfAnySize)
{
    const Rewrite &r = GetParam();
    for (DWORD cbBlock : {1u, 7u, 64u, 1000u, ANNOT_COPY_BLOCK_BYTES}) {
        SCOPED_TRACE(testing::Message() << "copy block of " << cbBlock);
        MemFile mem(r.before);
        HMMIO hmmio = mem.get();
        EXPECT_EQ(Run(hmmio, cbBlock), 0);
        EXPECT_EQ(Show(MemoryBytes(hmmio)), Show(r.after));
    }
    EXPECT_TRUE(Leftovers().empty());
}

// Every file operation (on the wave file and on the temporary file) failing in turn, and then
// every allocation: each time the rewrite either succeeds or leaves the file as it was, with
// the code of the kind of step that failed, and no temporary file stays behind.
TEST_P(AnnotUpdateMoves, EveryFailureLeavesTheFileAsItWas)
{
    const Rewrite &r = GetParam();
    for (DWORD cbBlock : {64u, ANNOT_COPY_BLOCK_BYTES}) {
        int nSucceeded = 0;
        for (int nth = 1; nSucceeded == 0; ++nth) {
            SCOPED_TRACE(testing::Message() << "copy block of " << cbBlock << ", operation "
                                            << nth << " fails");
            MemFile mem(r.before);
            HMMIO hmmio = mem.get();
            SetRiffFailure(nth);
            const WORD w = Run(hmmio, cbBlock);
            SetRiffFailure(0);
            const Bytes now = MemoryBytes(hmmio);
            if (w == 0) {
                EXPECT_EQ(Show(now), Show(r.after));
                ++nSucceeded;
            } else {
                EXPECT_TRUE(w == VXERR_READ || w == VXERR_WRITE) << "code " << w;
                ASSERT_EQ(Show(now), Show(r.before));
            }
            ASSERT_EQ(Leftovers(), std::vector<std::string>{});
            ASSERT_LT(nth, 5000);
        }
    }
    for (int nth = 1;; ++nth) {
        MemFile mem(r.before);
        HMMIO hmmio = mem.get();
        SetGlobalAllocFailure(nth);
        const WORD w = Run(hmmio, 64);
        SetGlobalAllocFailure(0);
        const Bytes now = MemoryBytes(hmmio);
        if (w == 0) {
            EXPECT_EQ(Show(now), Show(r.after));
            break;
        }
        EXPECT_EQ(w, VXERR_WRITE) << "allocation " << nth;
        EXPECT_EQ(Show(now), Show(r.before));
    }
}

INSTANTIATE_TEST_SUITE_P(Rewrites, AnnotUpdateMoves, testing::ValuesIn(Rewrites()),
                         [](const testing::TestParamInfo<Rewrite> &info) {
                             return std::string(info.param.pszName);
                         });

// A file larger than the copy block, on disk: the bytes behind move in several pieces.
TEST_F(AnnotUpdateTest, LargeFileOnDisk)
{
    const Bytes before = Wave({Fmt(), Label("x"), Data(3 * ANNOT_COPY_BLOCK_BYTES + 12345)});
    ASSERT_TRUE(WriteFileBytes("large.wav", before));
    HMMIO hmmio = RiffOpen("large.wav", MMIO_READWRITE);
    ASSERT_NE(hmmio, nullptr);
    EXPECT_EQ(RewriteAnnotation(hmmio, ANNOT_LABEL, "a label of some length"), 0);
    Bytes expected = Wave({Fmt(), Label("a label of some length"),
                           Data(3 * ANNOT_COPY_BLOCK_BYTES + 12345)});
    EXPECT_TRUE(ReadFileBytes("large.wav") == expected) << "after growing";
    EXPECT_EQ(RewriteAnnotation(hmmio, ANNOT_LABEL, "x"), 0);
    RiffClose(hmmio, 0);
    EXPECT_TRUE(ReadFileBytes("large.wav") == before) << "after shrinking back";
    EXPECT_EQ(Leftovers({"large.wav"}), std::vector<std::string>{});
}

// The order of the steps: a failure in the picture's rewrite (its copy block cannot be had)
// leaves the new label written and the description untouched.
TEST_F(AnnotUpdateTest, FailureInThePictureStepKeepsTheLabel)
{
    const Bytes before = Wave({Fmt(), Picture(PictureA()), Info({Item("ISBJ", "old")}), Data(8)});
    MemFile mem(before);
    HMMIO hmmio = mem.get();
    SetGlobalAllocFailure(1);  // the label's append takes none; the picture's replace does
    EXPECT_EQ(UpdateAnnotations(hmmio, {"new label", true, "new description", {}}), VXERR_WRITE);
    SetGlobalAllocFailure(0);
    EXPECT_EQ(Show(MemoryBytes(hmmio)),
              Show(Wave({Fmt(), Picture(PictureA()), Info({Item("ISBJ", "old")}), Data(8),
                         Label("new label")})));
}

// The temporary file goes to $TMPDIR when the current folder cannot take it; with neither the
// replacing rewrite cannot be done, and the file stays as it was.
TEST_F(AnnotUpdateTest, TemporaryFileFallsBackToTheTemporaryFolder)
{
    const std::string gone = dir_ + "/gone", tmp = dir_ + "/tmp";
    ASSERT_EQ(mkdir(gone.c_str(), 0700), 0);
    ASSERT_EQ(mkdir(tmp.c_str(), 0700), 0);
    ASSERT_EQ(chdir(gone.c_str()), 0);
    ASSERT_EQ(rmdir(gone.c_str()), 0);
    const char *pszOld = std::getenv("TMPDIR");
    const std::string old = pszOld ? pszOld : "";
    const Bytes before = Wave({Label("old"), Data(6)});

    setenv("TMPDIR", (dir_ + "/missing").c_str(), 1);
    MemFile mem(before);
    HMMIO hmmio = mem.get();
    EXPECT_EQ(RewriteAnnotation(hmmio, ANNOT_LABEL, "new"), VXERR_WRITE);
    EXPECT_EQ(Show(MemoryBytes(hmmio)), Show(before));

    setenv("TMPDIR", tmp.c_str(), 1);
    MemFile mem2(before);
    hmmio = mem2.get();
    EXPECT_EQ(RewriteAnnotation(hmmio, ANNOT_LABEL, "new"), 0);
    EXPECT_EQ(Show(MemoryBytes(hmmio)), Show(Wave({Label("new"), Data(6)})));
    EXPECT_TRUE(FilesIn(tmp).empty()) << "the temporary file is deleted";

    if (pszOld)
        setenv("TMPDIR", old.c_str(), 1);
    else
        unsetenv("TMPDIR");
    rmdir(tmp.c_str());
}

} // namespace

// Texts are cut at whole characters of code page 950: a two-byte character that would pass the
// limit goes whole, never its lead byte alone.
TEST(WholeCharacterBytes, CutsBeforeAHalfCharacter)
{
    const std::string sea = "\xAE\xFC";  // a character of code page 950
    const struct {
        std::string text;
        DWORD cbMost;
        DWORD cb;
    } rows[] = {
        {std::string(125, 'a') + sea, 126, 125},
        {std::string(124, 'a') + sea, 126, 126},
        {std::string(126, 'a') + "bc", 126, 126},
        {sea + sea + sea, 5, 4},
        {"ab" + sea.substr(0, 1), 126, 3},  // a lead byte the text ends with stays
        {std::string(509, 'd') + sea, 510, 509},
        {"\x81\x40\xFE\xFE", 3, 2},  // the first and last lead bytes
        {"\x80\xFF", 1, 1},          // neither is a lead byte
        {"", 126, 0},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(WholeCharacterBytes(row.text.c_str(), row.cbMost, IsLeadByte950), row.cb)
            << row.text.size() << " bytes, at most " << row.cbMost;
    }
}
