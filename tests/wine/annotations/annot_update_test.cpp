// vxWFLTUpdateFile as a host calls it: texts read from its dialog's fields, pictures made
// current through vxWFLTSetPictSize or cleared, the shared update cases checked byte by byte
// on real files, the fields' limits, the sizing rule, and the temporary file.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "annot_fixture.h"

using namespace annottest;
using namespace annot_cases;
using riff_cases::Show;

namespace {

// Runs one case on a file opened with the flags, the picture made current as the case says,
// in a scratch folder that is also the current folder: the temporary files go there.
void RunCase(const UpdateCase &c, DWORD dwOpen)
{
    ScratchDir dir;
    CurrentFolder here(dir.path());
    const std::string path = dir.File("case.wav");
    ASSERT_TRUE(WriteFileBytes(path, c.before));
    const Bytes dib = PictureBytes(c.picture);
    std::unique_ptr<HostPicture> picture;
    if (dib.empty())
        ClearCurrentPicture();
    else
        picture = std::make_unique<HostPicture>(dib);
    HMMIO hmmio = mmioOpenA(const_cast<LPSTR>(path.c_str()), nullptr, dwOpen);
    ASSERT_NE(hmmio, nullptr);
    EXPECT_EQ(UpdateAsHost(hmmio, c.pszLabel, c.pszDescription, c.picture != PictureChange::Kept),
              0u);
    if (c.before != c.after) {
        EXPECT_EQ(mmioSeek(hmmio, 0, SEEK_CUR), LONG(WaveFormStart(c.after) + 12))
            << "the handle stands behind the form's type";
    }
    // The host's handle goes on reading what a new one reads.
    const OldTexts seen = ReadOldTexts(hmmio);
    mmioClose(hmmio, 0);
    EXPECT_EQ(Show(ReadFileBytes(path)), Show(c.after));
    hmmio = mmioOpenA(const_cast<LPSTR>(path.c_str()), nullptr, MMIO_READ);
    const OldTexts fresh = ReadOldTexts(hmmio);
    mmioClose(hmmio, 0);
    EXPECT_EQ(seen.strLabel, fresh.strLabel);
    EXPECT_EQ(seen.strDescription, fresh.strDescription);
    EXPECT_EQ(FilesMatching(dir.path(), "*"), std::vector<std::string>{"case.wav"});
    ClearCurrentPicture();
}

class AnnotUpdate : public testing::TestWithParam<UpdateCase> {};

TEST_P(AnnotUpdate, ByteForByteOnAFile)
{
    RunCase(GetParam(), MMIO_READWRITE);
}

TEST_P(AnnotUpdate, ByteForByteOnABufferedHandle)
{
    RunCase(GetParam(), MMIO_READWRITE | MMIO_ALLOCBUF);
}

INSTANTIATE_TEST_SUITE_P(Cases, AnnotUpdate, testing::ValuesIn(UpdateCases()),
                         [](const testing::TestParamInfo<UpdateCase> &ti) {
                             return std::string(ti.param.pszName);
                         });

// A host's memory file: its buffer is the file. A label of the same length is rewritten in
// it; one that needs more room than the buffer has fails with code 4 and leaves it as it was.
TEST(AnnotUpdateHost, MemoryFileOfTheHost)
{
    for (const char *pszLabel : {"new", "a label too long for the buffer"}) {
        SCOPED_TRACE(pszLabel);
        Bytes memory = Wave({Fmt(), Label("old"), Data(6)});
        const Bytes before = memory;
        MMIOINFO mi = {};
        mi.fccIOProc = FOURCC_MEM;
        mi.pchBuffer = reinterpret_cast<HPSTR>(memory.data());
        mi.cchBuffer = LONG(memory.size());
        HMMIO hmmio = mmioOpenA(nullptr, &mi, MMIO_READWRITE);
        ASSERT_NE(hmmio, nullptr);
        const bool fFits = std::strlen(pszLabel) == 3;
        EXPECT_EQ(UpdateAsHost(hmmio, pszLabel, nullptr, false), fFits ? 0u : DWORD(VXERR_WRITE));
        mmioClose(hmmio, 0);
        EXPECT_EQ(Show(memory), Show(fFits ? Wave({Fmt(), Label(pszLabel), Data(6)}) : before));
    }
}

// Nothing changed: the file is not touched, so even a handle that cannot write is enough.
TEST(AnnotUpdateHost, NothingChangedTouchesNothing)
{
    ScratchDir dir;
    const std::string path = dir.File("ro.wav");
    const Bytes before = Wave({Label("lab"), Info({Item("ISBJ", "desc")}), Data(4)});
    ASSERT_TRUE(WriteFileBytes(path, before));
    HMMIO hmmio = mmioOpenA(const_cast<LPSTR>(path.c_str()), nullptr, MMIO_READ);
    EXPECT_EQ(UpdateAsHost(hmmio, "lab", "desc", false), 0u);
    // A real change through the same read-only handle cannot be written.
    EXPECT_EQ(UpdateAsHost(hmmio, "other", nullptr, false), DWORD(VXERR_WRITE));
    mmioClose(hmmio, 0);
    EXPECT_EQ(Show(ReadFileBytes(path)), Show(before));
}

TEST(AnnotUpdateHost, NotAWaveFile)
{
    ScratchDir dir;
    const std::string path = dir.File("avi.wav");
    const Bytes before = Cat({Header("RIFF", 4), Text("AVI ")});
    ASSERT_TRUE(WriteFileBytes(path, before));
    HMMIO hmmio = mmioOpenA(const_cast<LPSTR>(path.c_str()), nullptr, MMIO_READWRITE);
    EXPECT_EQ(UpdateWithOldTexts(hmmio, {}, "label", nullptr, false), DWORD(VXERR_NOTWAVE));
    EXPECT_EQ(UpdateWithOldTexts(hmmio, {}, nullptr, "description", false), DWORD(VXERR_NOTWAVE));
    mmioClose(hmmio, 0);
    EXPECT_EQ(Show(ReadFileBytes(path)), Show(before));
}

// The label field gives at most 126 characters and the description field 510: longer texts
// are cut before they are compared with the old ones, and a text of the limit is stored whole.
TEST(AnnotUpdateHost, FieldsGiveAtMost126And510Characters)
{
    const std::string label126(126, 'L'), description510(510, 'D');
    ScratchDir dir;
    const std::string path = dir.File("limits.wav");
    ASSERT_TRUE(WriteFileBytes(path, Wave({Data(4)})));
    HMMIO hmmio = mmioOpenA(const_cast<LPSTR>(path.c_str()), nullptr, MMIO_READWRITE);
    EXPECT_EQ(UpdateAsHost(hmmio, (label126 + "XYZW").c_str(), (description510 + "+").c_str(),
                           false),
              0u);
    mmioClose(hmmio, 0);
    const Bytes stored = Wave(
        {Data(4), Label(label126.c_str()), Info({Item("ISBJ", description510.c_str())})});
    EXPECT_EQ(Show(ReadFileBytes(path)), Show(stored));

    // The same texts typed again, longer still: once cut they equal the old ones.
    hmmio = mmioOpenA(const_cast<LPSTR>(path.c_str()), nullptr, MMIO_READWRITE);
    EXPECT_EQ(UpdateAsHost(hmmio, (label126 + "more").c_str(), (description510 + "more").c_str(),
                           false),
              0u);
    mmioClose(hmmio, 0);
    EXPECT_EQ(Show(ReadFileBytes(path)), Show(stored));
}

// Texts in the ANSI code page (950 here) are stored as its bytes, double-byte characters and
// all, and read back the same.
TEST(AnnotUpdateHost, TextsInTheAnsiCodePage)
{
    const std::string label = Acp("海鷗"), description = Acp("清晨的港口，六點鐘");
    ASSERT_EQ(label.size(), 4u) << "code page 950 gives two bytes a character";
    ScratchDir dir;
    const std::string path = dir.File("big5.wav");
    ASSERT_TRUE(WriteFileBytes(path, Wave({Label("old"), Data(4)})));
    HMMIO hmmio = mmioOpenA(const_cast<LPSTR>(path.c_str()), nullptr, MMIO_READWRITE);
    EXPECT_EQ(UpdateAsHost(hmmio, label.c_str(), description.c_str(), false), 0u);
    const OldTexts now = ReadOldTexts(hmmio);
    mmioClose(hmmio, 0);
    EXPECT_EQ(Show(ReadFileBytes(path)), Show(Wave({Label(label.c_str()), Data(4),
                                                    Info({Item("ISBJ", description.c_str())})})));
    EXPECT_EQ(Utf8(now.strLabel), "海鷗");
    EXPECT_EQ(Utf8(now.strDescription), "清晨的港口，六點鐘");
}

// A host that filled the old texts to the last byte without a null: the comparison stays in
// each field, and both texts are rewritten from the fields.
TEST(AnnotUpdateHost, OldTextsWithoutTheirNull)
{
    ScratchDir dir;
    const std::string path = dir.File("nonull.wav");
    ASSERT_TRUE(WriteFileBytes(path, Wave({Label("x"), Data(4)})));
    HMMIO hmmio = mmioOpenA(const_cast<LPSTR>(path.c_str()), nullptr, MMIO_READWRITE);
    HostDialog dlg;
    dlg.SetTexts("new label", "new description");
    UPDATEFILEINFO info;
    std::memset(&info, 'A', sizeof info);
    info.hDlg = dlg.get();
    info.phmmio = &hmmio;
    info.fPictureChanged = 0;
    info.idLabel = kIdLabel;
    info.idDescription = kIdDescription;
    info.idPicture = kIdPicture;
    EXPECT_EQ(vxWFLTUpdateFile(info), 0u);
    mmioClose(hmmio, 0);
    EXPECT_EQ(Show(ReadFileBytes(path)),
              Show(Wave({Label("new label"), Data(4), Info({Item("ISBJ", "new description")})})));
}

// The size vxWFLTSetPictSize records is the length of the picture chunk it leads to.
TEST(AnnotUpdateHost, SetPictSizeRecordsTheBitmapsSize)
{
    InfoHeader oneBit;
    oneBit.cx = 32;
    oneBit.cy = 32;
    oneBit.cbImage = 128;
    InfoHeader computed = oneBit;  // biSizeImage 0: 32 rows of 4 bytes all the same
    computed.cbImage = 0;
    InfoHeader bits24;
    bits24.cx = 3;
    bits24.cy = -2;  // top-down: two rows of 12 bytes
    bits24.wBits = 24;
    const struct {
        const char *pszName;
        Bytes header;
        size_t cbRecorded;
    } rows[] = {
        {"1 bit, 32 x 32, biSizeImage 128", InfoHeaderBytes(oneBit), 176},
        {"1 bit, 32 x 32, biSizeImage 0", InfoHeaderBytes(computed), 176},
        {"24 bits, top-down, biSizeImage 0", InfoHeaderBytes(bits24), 64},
    };
    ScratchDir dir;
    const std::string path = dir.File("sized.wav");
    for (const auto &row : rows) {
        SCOPED_TRACE(row.pszName);
        Bytes dib = row.header;
        dib.resize(row.cbRecorded, 0x77);
        ASSERT_TRUE(WriteFileBytes(path, Wave({Data(4)})));
        HostPicture picture(dib);
        HMMIO hmmio = mmioOpenA(const_cast<LPSTR>(path.c_str()), nullptr, MMIO_READWRITE);
        EXPECT_EQ(UpdateAsHost(hmmio, nullptr, nullptr, true), 0u);
        mmioClose(hmmio, 0);
        EXPECT_EQ(Show(ReadFileBytes(path)), Show(Wave({Data(4), Picture(dib)})));
    }
    // A null bitmap leaves the current picture as it was.
    HostPicture picture(PictureB());
    vxWFLTSetPictSize(nullptr);
    ASSERT_TRUE(WriteFileBytes(path, Wave({Data(4)})));
    HMMIO hmmio = mmioOpenA(const_cast<LPSTR>(path.c_str()), nullptr, MMIO_READWRITE);
    EXPECT_EQ(UpdateAsHost(hmmio, nullptr, nullptr, true), 0u);
    mmioClose(hmmio, 0);
    EXPECT_EQ(Show(ReadFileBytes(path)), Show(Wave({Data(4), Picture(PictureB())})));
    ClearCurrentPicture();
}

// A replacing rewrite keeps its temporary file in the current folder while it works and
// deletes it; where the folder cannot take one, the system's temporary folder does.
TEST(AnnotUpdateHost, TemporaryFileInTheCurrentFolderThenDeleted)
{
    ScratchDir dir;
    const std::string path = dir.File("temp.wav");
    const Bytes before = Wave({Label("old"), Data(2000)});
    char szOldCwd[MAX_PATH];
    GetCurrentDirectoryA(MAX_PATH, szOldCwd);
    CurrentFolder here(dir.path());

    ASSERT_TRUE(WriteFileBytes(path, before));
    FaultPlan plan;
    plan.strWatch = dir.path();
    HMMIO hmmio = OpenWithFaults(path);
    ASSERT_NE(hmmio, nullptr);
    const OldTexts old = ReadOldTexts(hmmio);
    ArmFaults(&plan);
    EXPECT_EQ(UpdateWithOldTexts(hmmio, old, "new and longer", nullptr, false), 0u);
    ArmFaults(nullptr);
    mmioClose(hmmio, 0);
    EXPECT_FALSE(plan.tempsSeen.empty()) << "no temporary file in the current folder";
    EXPECT_EQ(FilesMatching(dir.path(), "*"), std::vector<std::string>{"temp.wav"});
    EXPECT_EQ(Show(ReadFileBytes(path)), Show(Wave({Label("new and longer"), Data(2000)})));

    // A current folder where no file can be made (Wine shows Linux's /proc as Z:\proc): the
    // system's temporary folder takes the file.
    HANDLE hProbe = INVALID_HANDLE_VALUE;
    if (!SetCurrentDirectoryA("Z:\\proc") ||
        (hProbe = CreateFileA("vxt-probe", GENERIC_WRITE, 0, nullptr, CREATE_NEW,
                              FILE_FLAG_DELETE_ON_CLOSE, nullptr)) != INVALID_HANDLE_VALUE) {
        if (hProbe != INVALID_HANDLE_VALUE)
            CloseHandle(hProbe);
        SetCurrentDirectoryA(szOldCwd);
        GTEST_SKIP() << "no folder here refuses new files";
    }
    char szTemp[MAX_PATH];
    GetTempPathA(MAX_PATH, szTemp);
    const size_t nTempsBefore = FilesMatching(szTemp, "vxm*.tmp").size();
    hmmio = mmioOpenA(const_cast<LPSTR>(path.c_str()), nullptr, MMIO_READWRITE);
    EXPECT_EQ(UpdateAsHost(hmmio, "x", nullptr, false), 0u);
    mmioClose(hmmio, 0);
    SetCurrentDirectoryA(szOldCwd);
    EXPECT_EQ(Show(ReadFileBytes(path)), Show(Wave({Label("x"), Data(2000)})));
    EXPECT_EQ(FilesMatching(szTemp, "vxm*.tmp").size(), nTempsBefore);
}

}  // namespace
