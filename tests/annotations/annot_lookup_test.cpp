// The three lookups over wave files built in memory: which chunk gives each annotation, how
// texts are cut, which pictures are refused, and what failures of memory and of the file leave.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include <vxwflt.h>

#include "annotations/annot_lookup.h"
#include "common/annot_cases.h"
#include "common/mem_file.h"
#include "frame/global_block.h"

using namespace annot_cases;

namespace {

using vxtest::MemFile;

struct Found {
    WORD wDescription, wLabel, wPicture;
    std::string description, label;
    Bytes picture;  // empty: none
};

// The three lookups on one file; the picture block is freed here.
Found LookUp(const Bytes &file, DWORD cchMax = 255)
{
    Found f{};
    std::string buf(size_t(cchMax) + 1, '\xAA');
    {
        MemFile mem(file);
        f.wDescription = LookupDescription(mem.get(), buf.data(), cchMax);
        f.description = buf.c_str();
    }
    {
        MemFile mem(file);
        f.wLabel = LookupLabel(mem.get(), buf.data(), cchMax);
        f.label = buf.c_str();
    }
    MemFile mem(file);
    void *pv = reinterpret_cast<void *>(1);
    DWORD cbPicture = 7;
    f.wPicture = LookupPicture(mem.get(), &pv, &cbPicture);
    if (pv) {
        const BYTE *pb = static_cast<const BYTE *>(pv);
        f.picture.assign(pb, pb + cbPicture);
        GlobalBlockFree(pv);
    } else {
        EXPECT_EQ(cbPicture, 0u);
    }
    return f;
}

// A picture of n bytes with the given header size.
Bytes Dib(DWORD cbHeader, size_t cb)
{
    Bytes b(cb, 0x5C);
    for (int i = 0; i < 4; ++i)
        b[i] = BYTE(cbHeader >> (8 * i));
    return b;
}

struct Codes {
    WORD wDescription, wLabel, wPicture;
};

constexpr Codes kOk = {0, 0, 0};
constexpr Codes kNotWave = {VXERR_NOTWAVE, VXERR_NOTWAVE, VXERR_NOTWAVE};
constexpr Codes kBadPicture = {0, 0, VXERR_READ};

struct LookupRow {
    const char *pszName;
    Bytes file;
    Codes codes;
    const char *pszDescription;
    const char *pszLabel;
    Bytes picture;
};

void PrintTo(const LookupRow &row, std::ostream *pos)
{
    *pos << row.pszName;
}

const LookupRow kRows[] = {
    {"NoAnnotations", Wave({Fmt(), Data(8)}), kOk, "", "", {}},
    {"NotAWaveForm", Cat({Header("RIFF", 4), Text("AVI ")}), kNotWave, "", "", {}},
    {"VoiceFile", Cat({Text("Vantorix Voice File\x1a"), {0x1a, 0, 0x14, 1, 0x1f, 0x11}}),
     kNotWave, "", "", {}},
    {"AllThree",
     Wave({Fmt(), Info({Item("INAM", "t"), Item("ISBJ", "subject"), Item("ICMT", "c")}),
           Label("label"), Picture(Dib(40, 41)), Data(8)}),
     kOk, "subject", "label", Dib(40, 41)},
    {"ListWithoutSubject", Wave({Info({Item("INAM", "title")}), Data(4)}), kOk, "", "", {}},
    {"OnlyTheFirstInfoListCounts", Wave({Info({Item("INAM", "t")}), Info({Item("ISBJ", "x")})}),
     kOk, "", "", {}},
    {"OnlyTheFirstSubjectCounts", Wave({Info({Item("ISBJ", "one"), Item("ISBJ", "two")})}), kOk,
     "one", "", {}},
    {"OtherListTypesArePassedOver",
     Wave({{"LIST", Cat({Text("adtl"), riff_cases::Chunk({"ISBJ", Text("no")})})},
           Info({Item("ISBJ", "yes")})}),
     kOk, "yes", "", {}},
    {"LastTextChunkGivesTheLabel", Wave({Label("A"), Data(2), Label("B"), Label("")}), kOk, "",
     "B", {}},
    {"OtherClipboardFormatsArePassedOver",
     Wave({Disp(2, Text("not a label")), Disp(3, Dib(40, 60)), Data(2)}), kOk, "", "", {}},
    {"LastPictureChunkGivesThePicture",
     Wave({Picture(Dib(40, 50)), Picture(Dib(12, 44)), Label("x")}), kOk, "", "x", Dib(12, 44)},
    {"ChunksBehindTheFormDoNotCount",
     Cat({Wave({Data(2)}), riff_cases::Chunk(Label("behind")),
          riff_cases::Chunk(Info({Item("ISBJ", "behind")}))}),
     kOk, "", "", {}},
    {"FormBehindALeadingChunk",
     Cat({riff_cases::Chunk({"JUNK", Text("xx")}), Wave({Label("found")})}), kOk, "", "found",
     {}},
    {"DispTooSmallForAFormatIsPassedOver",
     Wave({{"DISP", Text("ab")}, Label("ok"), Picture(Dib(40, 41))}), kOk, "", "ok", Dib(40, 41)},
    // The pictures refused: 40 bytes or less, header sizes below 12 or from 13 to 15.
    {"PictureOf40BytesIsMalformed", Wave({Picture(Dib(40, 40))}), kBadPicture, "", "", {}},
    {"PictureWithHeaderSize14IsMalformed", Wave({Picture(Dib(14, 60))}), kBadPicture, "", "", {}},
    {"PictureWithHeaderSize11IsMalformed", Wave({Picture(Dib(11, 60))}), kBadPicture, "", "", {}},
    {"BadPictureAfterAGoodOneLeavesNone", Wave({Picture(Dib(40, 41)), Picture(Dib(13, 50))}),
     kBadPicture, "", "", {}},
    // Chunks cut by the end of the file.
    {"PictureCutShort",
     Cat({Header("RIFF", 200), Text("WAVEDISP"), LE32(100), LE32(8), Dib(40, 50)}), {0, 0, 4},
     "", "", {}},
    {"LabelCutShort",
     Cat({Header("RIFF", 100), Text("WAVEDISP"), LE32(50), LE32(1), Text("abc")}),
     {0, VXERR_READ, 0}, "", "", {}},
    {"FormatCutShort", Cat({Header("RIFF", 100), Text("WAVEDISP"), LE32(50), Text("ab")}),
     {0, VXERR_READ, VXERR_READ}, "", "", {}},
    {"DescriptionCutShort",
     Cat({Header("RIFF", 100), Text("WAVELIST"), LE32(40), Text("INFOISBJ"), LE32(20),
          Text("abc")}),
     {VXERR_READ, 0, 0}, "", "", {}},
};

class AnnotLookup : public testing::TestWithParam<LookupRow> {};

TEST_P(AnnotLookup, FindsEachAnnotation)
{
    const LookupRow &row = GetParam();
    const Found f = LookUp(row.file);
    EXPECT_EQ(f.wDescription, row.codes.wDescription);
    EXPECT_EQ(f.description, row.pszDescription);
    EXPECT_EQ(f.wLabel, row.codes.wLabel);
    EXPECT_EQ(f.label, row.pszLabel);
    EXPECT_EQ(f.wPicture, row.codes.wPicture);
    EXPECT_EQ(riff_cases::Show(f.picture), riff_cases::Show(row.picture));
}

INSTANTIATE_TEST_SUITE_P(Files, AnnotLookup, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<LookupRow> &info) {
                             return std::string(info.param.pszName);
                         });

// cchMax bytes at most, then a null; a null stored in the item is one of the text's bytes.
TEST(AnnotLookupTexts, CutToTheBufferAndStoredNullsKept)
{
    std::string text600(600, 'd');
    text600[510] = 'E';
    text600[511] = 'F';
    const struct {
        Bytes file;
        DWORD cchMax;
        Bytes expected;  // the buffer's first bytes, null included
    } cases[] = {
        {Wave({Info({Item("ISBJ", text600.c_str())})}), 511,
         Cat({Bytes(510, 'd'), Text("E"), {0}})},
        {Wave({Info({{"ISBJ", Cat({Text("abc"), {0}})}})}), 10, {'a', 'b', 'c', 0, 0}},
        {Wave({Info({Item("ISBJ", "abcdef")})}), 0, {0}},
    };
    for (const auto &c : cases) {
        std::string buf(c.cchMax + 16, '\xAA');
        MemFile mem(c.file);
        ASSERT_EQ(LookupDescription(mem.get(), buf.data(), c.cchMax), 0);
        EXPECT_EQ(riff_cases::Show(Bytes(buf.begin(), buf.begin() + c.expected.size())),
                  riff_cases::Show(c.expected));
        EXPECT_EQ(BYTE(buf[c.cchMax + 1]), 0xAA) << "nothing written past cchMax + 1 bytes";
    }
    Bytes label = Wave({Label("0123456789")});
    char sz[8];
    std::memset(sz, 0x55, sizeof sz);
    MemFile mem(label);
    ASSERT_EQ(LookupLabel(mem.get(), sz, 4), 0);
    EXPECT_STREQ(sz, "0123");
    EXPECT_EQ(BYTE(sz[5]), 0x55);
}

TEST(AnnotLookupPicture, OutOfMemoryGivesCode3AndNoPicture)
{
    const Bytes file = Wave({Picture(Dib(40, 41)), Picture(Dib(40, 60))});
    for (int nth : {1, 2}) {
        SCOPED_TRACE(testing::Message() << "allocation " << nth << " fails");
        MemFile mem(file);
        void *pv = reinterpret_cast<void *>(1);
        DWORD cbPicture = 7;
        SetGlobalAllocFailure(nth);
        EXPECT_EQ(LookupPicture(mem.get(), &pv, &cbPicture), VXERR_NOMEM);
        SetGlobalAllocFailure(0);
        EXPECT_EQ(pv, nullptr);
        EXPECT_EQ(cbPicture, 0u);
    }
}

// Every seek and read of a lookup failing in turn: the result is the lookup's own or code 2
// (code 4 when the picture's bytes are what fails), with nothing left behind; blocks taken on
// the way are freed (the leak checker watches).
TEST(AnnotLookupFailures, EveryFileOperationFailingInTurn)
{
    const Bytes file =
        Wave({Fmt(), Info({Item("INAM", "t"), Item("ISBJ", "subject")}), Label("one"),
              Picture(Dib(40, 41)), Label("two"), Picture(Dib(12, 48)), Data(20)});
    const Found expected = LookUp(file);
    ASSERT_EQ(expected.label, "two");
    for (int nth = 1;; ++nth) {
        SCOPED_TRACE(testing::Message() << "operation " << nth << " fails");
        char sz[64];
        void *pv;
        DWORD cbPicture;
        WORD aw[3];
        {
            MemFile mem(file);
            SetRiffFailure(nth);
            aw[0] = LookupDescription(mem.get(), sz, 63);
            EXPECT_STREQ(sz, aw[0] ? "" : "subject");
        }
        {
            MemFile mem(file);
            SetRiffFailure(nth);
            aw[1] = LookupLabel(mem.get(), sz, 63);
            EXPECT_STREQ(sz, aw[1] ? "" : "two");
        }
        {
            MemFile mem(file);
            SetRiffFailure(nth);
            aw[2] = LookupPicture(mem.get(), &pv, &cbPicture);
            if (aw[2]) {
                EXPECT_EQ(pv, nullptr);
                EXPECT_EQ(cbPicture, 0u);
            } else {
                ASSERT_NE(pv, nullptr);
                EXPECT_EQ(cbPicture, 48u);
                GlobalBlockFree(pv);
            }
        }
        SetRiffFailure(0);
        EXPECT_TRUE(aw[0] == 0 || aw[0] == VXERR_READ);
        EXPECT_TRUE(aw[1] == 0 || aw[1] == VXERR_READ);
        EXPECT_TRUE(aw[2] == 0 || aw[2] == VXERR_READ || aw[2] == 4);
        if (!aw[0] && !aw[1] && !aw[2])
            break;
        ASSERT_LT(nth, 200) << "the failures never stop";
    }
}

// The lookup hands back the last picture and its size; one on a file without a picture hands
// back none and leaves the earlier block alone, since it is the caller's. (That the picture
// becomes the current picture is the export's, tested under Wine.)
TEST(AnnotLookupPicture, HandsBackTheLastOneFound)
{
    MemFile mem(Wave({Picture(Dib(40, 45))}));
    void *pv = nullptr;
    DWORD cb = 0;
    ASSERT_EQ(LookupPicture(mem.get(), &pv, &cb), 0);
    ASSERT_NE(pv, nullptr);
    EXPECT_EQ(cb, 45u);
    MemFile none(Wave({Data(2)}));
    void *pvNone = pv;
    DWORD cbNone = cb;
    ASSERT_EQ(LookupPicture(none.get(), &pvNone, &cbNone), 0);
    EXPECT_EQ(pvNone, nullptr);
    EXPECT_EQ(cbNone, 0u);
    EXPECT_EQ(static_cast<BYTE *>(pv)[44], 0x5C) << "the block is still there";
    GlobalBlockFree(pv);
}

} // namespace
