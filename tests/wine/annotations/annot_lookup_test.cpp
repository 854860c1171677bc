// The three lookups through the DLL on files a host opened with mmioOpenA (unbuffered,
// buffered, and in memory), the picture block the host receives, and the current picture
// forgotten when the host starts a thread.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "annot_fixture.h"

using namespace annottest;
using namespace annot_cases;

namespace {

Bytes Dib(DWORD cbHeader, size_t cb)
{
    Bytes b(cb, 0x3C);
    for (int i = 0; i < 4; ++i)
        b[i] = BYTE(cbHeader >> (8 * i));
    return b;
}

struct Opened {
    const char *pszKind;
    HMMIO hmmio;
};

// The file opened the three ways a host may open it.
std::vector<Opened> OpenEveryWay(const std::string &path, Bytes &bytes)
{
    MMIOINFO mi = {};
    mi.fccIOProc = FOURCC_MEM;
    mi.pchBuffer = reinterpret_cast<HPSTR>(bytes.data());
    mi.cchBuffer = LONG(bytes.size());
    return {{"unbuffered", mmioOpenA(const_cast<LPSTR>(path.c_str()), nullptr, MMIO_READ)},
            {"buffered",
             mmioOpenA(const_cast<LPSTR>(path.c_str()), nullptr, MMIO_READ | MMIO_ALLOCBUF)},
            {"memory", mmioOpenA(nullptr, &mi, MMIO_READ)}};
}

// A host that has just written its file through a buffered handle looks it up through the
// same handle.
TEST(AnnotLookupDll, SeesWhatTheHostJustWroteThroughItsBuffer)
{
    const Bytes file = Wave({Fmt(), Info({Item("ISBJ", "subject")}), Label("label"),
                             Picture(Dib(40, 60)), Data(5000)});
    ScratchDir dir;
    const std::string path = dir.File("new.wav");
    HMMIO hmmio = mmioOpenA(const_cast<LPSTR>(path.c_str()), nullptr,
                            MMIO_CREATE | MMIO_READWRITE | MMIO_ALLOCBUF);
    ASSERT_NE(hmmio, nullptr);
    ASSERT_EQ(mmioWrite(hmmio, reinterpret_cast<const char *>(file.data()), LONG(file.size())),
              LONG(file.size()));
    char sz[64] = "x";
    EXPECT_EQ(vxWFLTSeekLabel(hmmio, sz, 63), 0u);
    EXPECT_STREQ(sz, "label");
    EXPECT_EQ(vxWFLTSeekDescription(hmmio, sz, 63), 0u);
    EXPECT_STREQ(sz, "subject");
    void *pv = nullptr;
    EXPECT_EQ(vxWFLTSeekPicture(hmmio, &pv), 0u);
    EXPECT_NE(pv, nullptr);
    if (pv) {
        HGLOBAL h = GlobalHandle(pv);
        GlobalUnlock(h);
        GlobalFree(h);
    }
    mmioClose(hmmio, 0);
}

TEST(AnnotLookupDll, FindsEachAnnotationOnEveryKindOfHandle)
{
    const struct {
        const char *pszName;
        Bytes file;
        DWORD dwCode;  // of the picture; the texts' is 0 unless the form is missing
        const char *pszDescription, *pszLabel;
        Bytes picture;
    } rows[] = {
        {"none", Wave({Fmt(), Data(10)}), 0, "", "", {}},
        {"all three",
         Wave({Fmt(), Info({Item("INAM", "n"), Item("ISBJ", "subject")}), Label("first"),
               Picture(Dib(40, 60)), Label("second"), Picture(Dib(12, 50)), Data(10)}),
         0, "subject", "second", Dib(12, 50)},
        {"not a wave file", Cat({Header("RIFF", 4), Text("AVI ")}), VXERR_NOTWAVE, "", "", {}},
        {"malformed picture", Wave({Label("l"), Picture(Dib(14, 60))}), VXERR_READ, "", "l", {}},
        {"picture of 40 bytes", Wave({Picture(Dib(40, 40))}), VXERR_READ, "", "", {}},
        {"picture cut short",
         Cat({Header("RIFF", 200), Text("WAVEDISP"), LE32(100), LE32(8), Dib(40, 50)}), 4, "",
         "", {}},
    };
    ScratchDir dir;
    const std::string path = dir.File("lookup.wav");
    for (const auto &row : rows) {
        ASSERT_TRUE(WriteFileBytes(path, row.file));
        Bytes memory = row.file;
        for (const Opened &o : OpenEveryWay(path, memory)) {
            SCOPED_TRACE(testing::Message() << row.pszName << ", " << o.pszKind);
            ASSERT_NE(o.hmmio, nullptr);
            const DWORD dwTexts = row.dwCode == VXERR_NOTWAVE ? VXERR_NOTWAVE : 0;
            char sz[256];
            std::memset(sz, 'x', sizeof sz);
            EXPECT_EQ(vxWFLTSeekDescription(o.hmmio, sz, 255), dwTexts);
            EXPECT_STREQ(sz, row.pszDescription);
            std::memset(sz, 'x', sizeof sz);
            EXPECT_EQ(vxWFLTSeekLabel(o.hmmio, sz, 255), dwTexts);
            EXPECT_STREQ(sz, row.pszLabel);
            void *pv = reinterpret_cast<void *>(1);
            EXPECT_EQ(vxWFLTSeekPicture(o.hmmio, &pv), row.dwCode);
            if (row.picture.empty()) {
                EXPECT_EQ(pv, nullptr);
            } else if (pv) {
                // A locked moveable block of the picture's bytes, the host's to free.
                HGLOBAL h = GlobalHandle(pv);
                ASSERT_NE(h, nullptr);
                EXPECT_GE(GlobalSize(h), row.picture.size());
                EXPECT_GE(GlobalFlags(h) & GMEM_LOCKCOUNT, 1u);
                EXPECT_EQ(std::memcmp(pv, row.picture.data(), row.picture.size()), 0);
                GlobalUnlock(h);
                EXPECT_EQ(GlobalFree(h), nullptr);
            } else {
                ADD_FAILURE() << "no picture";
            }
            mmioClose(o.hmmio, 0);
        }
    }
    ClearCurrentPicture();
}

TEST(AnnotLookupDll, TextsCutToTheHostsCount)
{
    std::string text(600, 'd');
    text[510] = 'E';
    text[511] = 'F';
    ScratchDir dir;
    const std::string path = dir.File("long.wav");
    ASSERT_TRUE(WriteFileBytes(path, Wave({Info({Item("ISBJ", text.c_str())}),
                                           Label(std::string(300, 'L').c_str())})));
    HMMIO hmmio = mmioOpenA(const_cast<LPSTR>(path.c_str()), nullptr, MMIO_READ);
    ASSERT_NE(hmmio, nullptr);
    std::string buf(600, '\x55');
    EXPECT_EQ(vxWFLTSeekDescription(hmmio, buf.data(), 511), 0u);
    EXPECT_EQ(buf.substr(0, 512), std::string(510, 'd') + "E" + '\0');
    EXPECT_EQ(buf[512], '\x55');
    EXPECT_EQ(vxWFLTSeekLabel(hmmio, buf.data(), 126), 0u);
    EXPECT_EQ(std::string(buf.c_str()), std::string(126, 'L'));
    mmioClose(hmmio, 0);
}

// The picture a lookup finds becomes the current picture, the one an update writes, whether or
// not the host takes its address; a lookup in a file without a picture leaves none current and
// the earlier block alone, since it is the host's.
TEST(AnnotLookupDll, TheCurrentPictureNamesTheLastOneFound)
{
    ScratchDir dir;
    CurrentFolder here(dir.path());
    const std::string withPicture = dir.File("with.wav"), without = dir.File("without.wav"),
                      target = dir.File("target.wav");
    ASSERT_TRUE(WriteFileBytes(withPicture, Wave({Picture(PictureB()), Picture(PictureA())})));
    ASSERT_TRUE(WriteFileBytes(without, Wave({Data(2)})));
    const Bytes plain = Wave({Fmt(), Data(4)});
    // Looks up the file's picture (its address to *ppv when given), then updates the target
    // with fPictureChanged and gives back what the target then holds.
    auto lookUpAndWrite = [&](const std::string &path, void **ppv) {
        EXPECT_TRUE(WriteFileBytes(target, plain));
        HMMIO hmmio = mmioOpenA(const_cast<LPSTR>(path.c_str()), nullptr, MMIO_READ);
        EXPECT_EQ(vxWFLTSeekPicture(hmmio, ppv), 0u);
        mmioClose(hmmio, 0);
        HMMIO hmmioTarget = mmioOpenA(const_cast<LPSTR>(target.c_str()), nullptr, MMIO_READWRITE);
        EXPECT_EQ(UpdateWithOldTexts(hmmioTarget, {}, nullptr, nullptr, true), 0u);
        mmioClose(hmmioTarget, 0);
        return ReadFileBytes(target);
    };
    void *pv = nullptr;
    EXPECT_EQ(riff_cases::Show(lookUpAndWrite(withPicture, &pv)),
              riff_cases::Show(Wave({Fmt(), Data(4), Picture(PictureA())})));
    ASSERT_NE(pv, nullptr);
    void *pvNone = pv;
    EXPECT_EQ(riff_cases::Show(lookUpAndWrite(without, &pvNone)), riff_cases::Show(plain));
    EXPECT_EQ(pvNone, nullptr);
    const Bytes a = PictureA();
    EXPECT_EQ(std::memcmp(pv, a.data(), a.size()), 0) << "the block is still the host's";
    GlobalUnlock(GlobalHandle(pv));
    GlobalFree(GlobalHandle(pv));
    // The host may not want the address; the picture is current all the same (and its block
    // is then no one's to free).
    EXPECT_EQ(riff_cases::Show(lookUpAndWrite(withPicture, nullptr)),
              riff_cases::Show(Wave({Fmt(), Data(4), Picture(PictureA())})));
    ClearCurrentPicture();
}

DWORD WINAPI DoNothing(LPVOID)
{
    return 0;
}

// The entry callback forgets the current picture on every notification: after the host has
// started (and ended) a thread, a picture update writes no picture. The host's dialog is made
// first, so that nothing but the thread comes between the lookup and the update.
TEST(AnnotLookupDll, ThreadStartedByTheHostClearsThePicture)
{
    ScratchDir dir;
    const std::string withPicture = dir.File("with.wav"), target = dir.File("target.wav");
    ASSERT_TRUE(WriteFileBytes(withPicture, Wave({Picture(PictureA())})));
    const Bytes plain = Wave({Fmt(), Data(4)});
    for (bool fThread : {false, true}) {
        SCOPED_TRACE(fThread ? "with a thread" : "without a thread");
        ASSERT_TRUE(WriteFileBytes(target, plain));
        HMMIO hmmioTarget = mmioOpenA(const_cast<LPSTR>(target.c_str()), nullptr, MMIO_READWRITE);
        HostDialog dlg;
        UPDATEFILEINFO info = {};
        info.hDlg = dlg.get();
        info.phmmio = &hmmioTarget;
        info.fPictureChanged = TRUE;
        info.idLabel = kIdLabel;
        info.idDescription = kIdDescription;
        info.idPicture = kIdPicture;

        HMMIO hmmio = mmioOpenA(const_cast<LPSTR>(withPicture.c_str()), nullptr, MMIO_READ);
        void *pv = nullptr;
        ASSERT_EQ(vxWFLTSeekPicture(hmmio, &pv), 0u);
        mmioClose(hmmio, 0);
        ASSERT_NE(pv, nullptr);
        if (fThread) {
            HANDLE hThread = CreateThread(nullptr, 0, DoNothing, nullptr, 0, nullptr);
            ASSERT_NE(hThread, nullptr);
            WaitForSingleObject(hThread, INFINITE);
            CloseHandle(hThread);
        }
        EXPECT_EQ(vxWFLTUpdateFile(info), 0u);
        mmioClose(hmmioTarget, 0);
        const Bytes expected = fThread ? plain : Wave({Fmt(), Data(4), Picture(PictureA())});
        EXPECT_EQ(riff_cases::Show(ReadFileBytes(target)), riff_cases::Show(expected));
        GlobalUnlock(GlobalHandle(pv));
        GlobalFree(GlobalHandle(pv));
    }
    ClearCurrentPicture();
}

} // namespace
