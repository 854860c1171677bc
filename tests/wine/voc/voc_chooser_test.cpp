// The voice block chooser as the import shows it: its caption, its lines, the first line
// selected, and each way of answering it, seen in the wave file that the import writes.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "voc/voc_fixture.h"

using namespace voctest;

namespace {

std::string Line(const char *pszUtf8)
{
    return Acp("語音區塊 - ") + Acp(pszUtf8);
}

std::string Caption(const std::string &strTitle)
{
    return Acp("語音轉換到波型 - [") + strTitle + "]";
}

}  // namespace

// Every kind of sound block once; blocks of other kinds give no line.
TEST(VocChooser, ListsOneLinePerSoundBlockWithTheFirstSelected)
{
    Bytes file = voc::File({
        voc::Header(),
        voc::Sound(165, voc::Samples(1000)),  // length 1002
        voc::Block(5, {'h', 'i', 0}),         // text
        voc::Extended(62633, 1),
        voc::Sound(0, voc::Samples(1000)),
        voc::Continue(voc::Samples(1024)),
        voc::Continue(voc::Samples(100)),
        voc::Block(3, {0x10, 0x00, 0x40}),  // silence
        voc::Extended(53926, 0),
        voc::Sound(0, voc::Samples(2048)),
        voc::SoundNew(8000, 16, 2, 4, voc::Samples(4096)),
        voc::Continue(voc::Samples(1024)),
        voc::SoundNew(22050, 8, 1, 0, voc::Samples(1024)),
        voc::Sound(0, voc::Samples(3072), 1),  // compressed: listed all the same
        voc::End(),
    });
    const std::vector<std::string> expected = {
        Line("單音 8 位元, 10989 Hz, 0 KB"),
        Line("立體聲 8 位元, 44092 Hz, 2 KB"),  // 1000 + 1024 + 100 bytes
        Line("單音 8 位元, 22049 Hz, 2 KB"),
        Line("立體聲 16 位元, 8000 Hz, 5 KB"),  // the block's own rate, continuation counted
        Line("單音 8 位元, 22050 Hz, 1 KB"),   Line("單音 8 位元, 3906 Hz, 3 KB"),
    };
    Plan plan;
    plan.answer.answer = Answer::Cancel;
    Outcome run = RunImport(file, plan);
    ASSERT_TRUE(run.fOpened);
    ASSERT_TRUE(run.chooser.fSeen);
    EXPECT_EQ(run.chooser.caption, Caption("HELLO.VOC")) << Utf8(run.chooser.caption);
    EXPECT_EQ(run.chooser.hwndOwner, run.hwndHost);
    ASSERT_EQ(run.chooser.lines.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(run.chooser.lines[i], expected[i])
            << "line " << i << ": " << Utf8(run.chooser.lines[i]);
        EXPECT_EQ(run.chooser.selected[i], i == 0) << "line " << i;
    }

    // Cancel ends the import with nothing shown and nothing written.
    EXPECT_EQ(run.fResult, FALSE);
    EXPECT_TRUE(run.boxes.empty()) << Describe(run.boxes);
    EXPECT_TRUE(run.dst.empty());
}

namespace {

struct CaptionRow {
    const char *pszWhat;
    bool fOwnSrcFile;  // the host passes strSrcFile instead of the file's path
    std::string strSrcFile;
    bool fNullSrcFile;
    bool fNoOwner;
    std::string strCaption;
};

std::string Repeat(const std::string &str, int n)
{
    std::string out;
    for (int i = 0; i < n; ++i)
        out += str;
    return out;
}

}  // namespace

TEST(VocChooser, CaptionShowsTheFileTitleWithinItsBound)
{
    // 60 double-byte characters: the caption would take 143 bytes. After the 18 bytes before
    // the title, 54 whole characters fit in 127 bytes; the 127th byte would be the first half
    // of the 55th, which must not be shown alone. (mmioOpenA takes names of at most 128 bytes,
    // so the host has opened that file by a shorter name.)
    const std::string strWide = Acp("聲");
    const CaptionRow rows[] = {
        {"file title", false, "", false, false, Caption("HELLO.VOC")},
        {"no owner", false, "", false, true, Caption("HELLO.VOC")},
        {"long double-byte title", true, "C:\\SOUNDS\\" + Repeat(strWide, 60) + ".VOC", false,
         false, Acp("語音轉換到波型 - [") + Repeat(strWide, 54)},
        {"name without a title", true, "C:\\SOUNDS\\", false, false, Caption("")},
        {"no name", true, "", true, false, Caption("")},
    };
    Bytes file = voc::File({voc::Header(), voc::Sound(165, voc::Samples(100)), voc::End()});
    for (const CaptionRow &row : rows) {
        SCOPED_TRACE(row.pszWhat);
        Plan plan;
        plan.fOwnSrcFile = row.fOwnSrcFile;
        plan.pszSrcFile = row.fNullSrcFile ? nullptr : row.strSrcFile.c_str();
        plan.fNoOwner = row.fNoOwner;
        plan.answer.answer = Answer::Cancel;
        Outcome run = RunImport(file, plan);
        ASSERT_TRUE(run.fOpened);
        ASSERT_TRUE(run.chooser.fSeen);
        EXPECT_EQ(run.chooser.caption, row.strCaption) << Utf8(run.chooser.caption);
        EXPECT_EQ(run.chooser.hwndOwner, run.hwndHost);
        EXPECT_EQ(run.fResult, FALSE);
    }
}

namespace {

struct AnswerRow {
    const char *pszWhat;
    ChooserAnswer answer;
    BOOL fResult;
    std::vector<Bytes> taken;  // the sample data the wave file must hold, in order
};

}  // namespace

// Three sound blocks with distinct samples; the header always describes the first.
TEST(VocChooser, AnswerDecidesTheBlocksConverted)
{
    const Bytes a = Cat({voc::Samples(300, 1), voc::Samples(20, 90)});
    const Bytes b = voc::Samples(41, 120);
    const Bytes c = Cat({voc::Samples(64, 200), voc::Samples(6, 33)});
    Bytes file = voc::File({
        voc::Header(),
        voc::Extended(62633, 1),
        voc::Sound(0, voc::Samples(300, 1)),
        voc::Continue(voc::Samples(20, 90)),
        voc::Block(6, {1, 0}),  // repeat: no sound block
        voc::Sound(165, b),
        voc::SoundNew(11025, 8, 2, 0, voc::Samples(64, 200)),
        voc::Continue(voc::Samples(6, 33)),
        voc::End(),
    });
    const AnswerRow rows[] = {
        {"convert at once: the first line", {Answer::Convert, false, 0}, TRUE, {a}},
        {"convert two lines", {Answer::Convert, true, 0b110}, TRUE, {b, c}},
        {"convert all ignores the selection", {Answer::ConvertAll, true, 0b100}, TRUE, {a, b, c}},
        {"double-click converts the selection", {Answer::DoubleClick, true, 0b100}, TRUE, {c}},
        {"convert with no line selected", {Answer::Convert, true, 0}, TRUE, {}},
        {"close box", {Answer::CloseBox, false, 0}, FALSE, {}},
    };
    for (const AnswerRow &row : rows) {
        SCOPED_TRACE(row.pszWhat);
        Plan plan;
        plan.answer = row.answer;
        Outcome run = RunImport(file, plan);
        ASSERT_TRUE(run.fOpened);
        EXPECT_TRUE(run.chooser.fSeen);
        EXPECT_EQ(run.fResult, row.fResult);
        EXPECT_TRUE(run.boxes.empty()) << Describe(run.boxes);
        if (!row.fResult) {
            EXPECT_TRUE(run.dst.empty());
            continue;
        }
        Bytes data;
        for (const Bytes &part : row.taken)
            data.insert(data.end(), part.begin(), part.end());
        EXPECT_EQ(run.dst, WaveFile(PcmWaveFormat(2, 44100, 8), data));
        ASSERT_GE(run.dst.size(), 36u);
        EXPECT_EQ(run.hostFormat, Bytes(run.dst.begin() + 20, run.dst.begin() + 36))
            << "the host's buffer holds the format written";
    }
}

// The selection holds at most 256 numbers: with every line of 300 selected, Convert takes the
// first 256 blocks.
TEST(VocChooser, ConvertTakesTheFirst256SelectedLines)
{
    Bytes file = voc::Header();
    Bytes data;
    for (int i = 0; i < 300; ++i) {
        Bytes block = voc::Sound(165, {BYTE(i)});
        file.insert(file.end(), block.begin(), block.end());
        if (i < 256)
            data.push_back(BYTE(i));
    }
    file.push_back(0);
    Plan plan;
    plan.answer.answer = Answer::Convert;
    plan.answer.fSelectAll = true;
    Outcome run = RunImport(file, plan);
    ASSERT_TRUE(run.fOpened);
    EXPECT_EQ(run.chooser.lines.size(), 300u);
    EXPECT_EQ(run.fResult, TRUE);
    EXPECT_TRUE(run.boxes.empty()) << Describe(run.boxes);
    EXPECT_EQ(run.dst, WaveFile(PcmWaveFormat(1, 11025, 8), data));
}

// A host may run the chooser itself: it lists the voice file of the FILECONVERT it is given,
// not the file of an earlier import, whose handle the host has closed since.
TEST(VocChooser, RunByAHostListsTheFileOfItsOwnRecord)
{
    Outcome earlier = RunImport(Cat({voc::Header(), voc::Sound(165, voc::Samples(10)), voc::End()}));
    ASSERT_EQ(earlier.fResult, TRUE);

    ScratchDir dir;
    std::string strSrc = dir.File("TWO.VOC");
    ASSERT_TRUE(WriteFileBytes(strSrc, Cat({voc::Header(), voc::Sound(165, voc::Samples(10)),
                                            voc::SoundNew(22050, 8, 1, 0, voc::Samples(2048)),
                                            voc::End()})));
    HostWindow host;
    HMMIO h = mmioOpenA(const_cast<char *>(strSrc.c_str()), nullptr, MMIO_READ);
    ASSERT_NE(h, nullptr);
    FILECONVERT fc{};
    fc.hmmioSrc = h;
    fc.pszSrcFile = strSrc.c_str();
    fc.hwndOwner = host.get();
    auto proc = TestExportAs<DLGPROC>("VOCToWAVProc");
    ASSERT_NE(proc, nullptr);
    INT_PTR nResult;
    ChooserView view;
    std::vector<Box> boxes;
    {
        ChooserAnswer answer;
        answer.answer = Answer::Cancel;
        ConversionDriver driver(answer);
        nResult = DialogBoxParamA(TestDll(), "VOCToWAVDLG", host.get(), proc,
                                  reinterpret_cast<LPARAM>(&fc));
        view = driver.Chooser();
        boxes = driver.Boxes();
    }
    mmioClose(h, 0);
    EXPECT_EQ(nResult, 0);
    EXPECT_TRUE(boxes.empty()) << Describe(boxes);
    ASSERT_TRUE(view.fSeen);
    ASSERT_EQ(view.lines.size(), 2u);
    EXPECT_EQ(view.lines[1], Line("單音 8 位元, 22050 Hz, 2 KB")) << Utf8(view.lines[1]);
}
