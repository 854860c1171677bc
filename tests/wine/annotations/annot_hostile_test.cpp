// The annotation update through the DLL on files other writers leave: recordings past 2 and
// 4 GiB (sparse), where the platform's positions wrap onto the samples, and a file a recorder
// wrote to a pipe. Each is refused with its own code before anything is written. And texts
// cut at whole characters of the ANSI code page.
#include <gtest/gtest.h>

#include <string>

#include "annot_fixture.h"

using namespace annottest;
using namespace annot_cases;
using riff_cases::Show;

TEST(AnnotHostile, RecordingsPastTwoGiBAreLeftAsTheyAre)
{
    ScratchDir dir;
    CurrentFolder here(dir.path());
    const std::string path = dir.File("long.wav");
    const Bytes head = riff_cases::LongRecordingHead();
    Bytes want = head;
    want.resize(65536, 0);
    for (unsigned long long cb : {riff_cases::k2GiB + 1028, riff_cases::k4GiB + 1028}) {
        SCOPED_TRACE(testing::Message() << cb << " bytes");
        ASSERT_TRUE(riff_cases::WriteSparseFile(path, head, cb));
        HMMIO hmmio = mmioOpenA(const_cast<LPSTR>(path.c_str()), nullptr, MMIO_READWRITE);
        ASSERT_NE(hmmio, nullptr);
        EXPECT_EQ(UpdateWithOldTexts(hmmio, {}, "x", nullptr, false), DWORD(VXERR_TOOLARGE));
        EXPECT_EQ(UpdateWithOldTexts(hmmio, {}, nullptr, "y", false), DWORD(VXERR_TOOLARGE));
        char sz[8] = "?";
        EXPECT_EQ(vxWFLTSeekLabel(hmmio, sz, 7), DWORD(VXERR_TOOLARGE));
        EXPECT_STREQ(sz, "");
        mmioClose(hmmio, 0);
        EXPECT_EQ(riff_cases::FileLength(path), (long long)cb);
        EXPECT_EQ(Show(riff_cases::ReadFileHead(path, want.size())), Show(want));
    }
}

TEST(AnnotHostile, PipeWrittenFileTakesNoChunkBehindItsSamples)
{
    ScratchDir dir;
    CurrentFolder here(dir.path());
    const std::string path = dir.File("pipe.wav");
    const Bytes file = riff_cases::PipeWrittenWave({Fmt()}, Bytes(1001, 0x33));
    ASSERT_TRUE(WriteFileBytes(path, file));
    HMMIO hmmio = mmioOpenA(const_cast<LPSTR>(path.c_str()), nullptr, MMIO_READWRITE);
    ASSERT_NE(hmmio, nullptr);
    EXPECT_EQ(UpdateAsHost(hmmio, "hi", nullptr, false), DWORD(VXERR_UNFINISHED));
    char sz[8] = "?";
    EXPECT_EQ(vxWFLTSeekLabel(hmmio, sz, 7), 0u);
    EXPECT_STREQ(sz, "");
    mmioClose(hmmio, 0);
    EXPECT_EQ(Show(ReadFileBytes(path)), Show(file));
}

// A field holding 125 letters and a double-byte character keeps the letters: the platform
// cuts at a count of bytes, which would store the character's lead byte alone.
TEST(AnnotHostile, TextsEndWithWholeCharacters)
{
    const std::string sea = Acp("海");
    ASSERT_EQ(sea.size(), 2u) << "code page 950 gives two bytes a character";
    const std::string label(125, 'a'), description(509, 'd');
    ScratchDir dir;
    CurrentFolder here(dir.path());
    const std::string path = dir.File("cut.wav");
    ASSERT_TRUE(WriteFileBytes(path, Wave({Data(4)})));
    HMMIO hmmio = mmioOpenA(const_cast<LPSTR>(path.c_str()), nullptr, MMIO_READWRITE);
    ASSERT_NE(hmmio, nullptr);
    EXPECT_EQ(UpdateAsHost(hmmio, (label + sea).c_str(), (description + sea).c_str(), false), 0u);
    mmioClose(hmmio, 0);
    EXPECT_EQ(Show(ReadFileBytes(path)), Show(Wave({Data(4), Label(label.c_str()),
                                                    Info({Item("ISBJ", description.c_str())})})));
}
