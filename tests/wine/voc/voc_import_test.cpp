// The voice import through its export: the wave files it writes, byte by byte, and every
// failure shown in its box.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "voc/voc_fixture.h"

using namespace voctest;

namespace {

struct WaveRow {
    const char *pszWhat;
    Bytes blocks;      // behind the header
    PCMWAVEFORMAT wf;  // the format the wave file must declare
    Bytes data;
    bool fWarning;  // warning 92 after the copy
};

}  // namespace

TEST(VocImport, WritesTheWaveFileOfTheVoiceSamples)
{
    // The declared rate is a standard one: time constant 165 means 1000000 / (256 - 165) = 10989
    // Hz and becomes 11025, while 53926 in a mono kind-8 block means 256000000 / (65536 - 53926) =
    // 22050. A compressed first block still fixes the format although its samples are left out, so
    // 11025 is declared over 30 samples from a 22050 Hz block. In the last row the missing body
    // raises no read error, because the compressed block is skipped.
    const WaveRow rows[] = {
        {"one kind-1 block", Cat({voc::Sound(165, voc::Samples(1000)), voc::End()}),
         PcmWaveFormat(1, 11025, 8), voc::Samples(1000), false},
        {"odd count: pad byte", Cat({voc::Sound(165, voc::Samples(7)), voc::End()}),
         PcmWaveFormat(1, 11025, 8), voc::Samples(7), false},
        {"no terminator: the file's end ends the chain", voc::Sound(165, voc::Samples(10)),
         PcmWaveFormat(1, 11025, 8), voc::Samples(10), false},
        {"kind 8 mono with a continuation",
         Cat({voc::Extended(53926, 0), voc::Sound(0, voc::Samples(100)),
              voc::Continue(voc::Samples(28, 9)), voc::End()}),
         PcmWaveFormat(1, 22050, 8), Cat({voc::Samples(100), voc::Samples(28, 9)}), false},
        {"16-bit stereo at 48000 Hz declares 44100",
         Cat({voc::SoundNew(48000, 16, 2, 4, voc::Samples(400)), voc::End()}),
         PcmWaveFormat(2, 44100, 16), voc::Samples(400), false},
        {"16-bit mono at 8000 Hz declares 11025",
         Cat({voc::SoundNew(8000, 16, 1, 4, voc::Samples(200)), voc::End()}),
         PcmWaveFormat(1, 11025, 16), voc::Samples(200), false},
        {"compressed first block: its header, the other block's samples, a warning",
         Cat({voc::Sound(165, voc::Samples(50), 1),
              voc::SoundNew(22050, 8, 1, 0, voc::Samples(30, 5)), voc::End()}),
         PcmWaveFormat(1, 11025, 8), voc::Samples(30, 5), true},
        {"compressed kind 8 cut right behind its data block's header: the blocks before, a warning",
         Cat({voc::Sound(165, voc::Samples(40, 3)), voc::Extended(62633, 1, 1),
              voc::BlockWithLength(1, 31, {})}),
         PcmWaveFormat(1, 11025, 8), voc::Samples(40, 3), true},
    };
    for (const WaveRow &row : rows) {
        SCOPED_TRACE(row.pszWhat);
        Outcome run = RunImport(Cat({voc::Header(), row.blocks}));
        ASSERT_TRUE(run.fOpened);
        EXPECT_EQ(run.fResult, TRUE);
        EXPECT_EQ(run.dst, WaveFile(row.wf, row.data));
        // States the size without the builder's help: 7 samples give 44 + 7 + 1 pad byte = 52, and
        // 1000 give 1044.
        EXPECT_EQ(run.dst.size(), 44 + row.data.size() + (row.data.size() & 1));
        ASSERT_GE(run.dst.size(), 36u);
        // Bytes 20 to 35 are the fmt chunk's body, behind 12 bytes of RIFF header and 8 of chunk
        // header. The import must hand the same 16 bytes back through pwfxDst.
        EXPECT_EQ(run.hostFormat, Bytes(run.dst.begin() + 20, run.dst.begin() + 36));
        if (row.fWarning) {
            ASSERT_EQ(run.boxes.size(), 1u) << Describe(run.boxes);
            EXPECT_EQ(run.boxes[0].caption, WarningCaption());
            EXPECT_EQ(run.boxes[0].text, MessageText(92)) << Utf8(run.boxes[0].text);
            EXPECT_EQ(run.boxes[0].hwndOwner, nullptr) << "the warning has no owner";
        } else {
            EXPECT_TRUE(run.boxes.empty()) << Describe(run.boxes);
        }
    }
}

namespace {

// The two flags place the failure: neither set means before the choice was offered, fChooser alone
// means after it but before a wave header was written, and both mean while samples were being
// copied.
struct FailureRow {
    const char *pszWhat;
    Bytes file;
    Dest dest;
    WORD wMessage;
    bool fChooser;  // the chooser was shown before the failure
    bool fHeader;   // the failure came after the wave header was written
};

Bytes OneBlock()
{
    return Cat({voc::Header(), voc::Sound(165, voc::Samples(100)), voc::End()});
}

}  // namespace

TEST(VocImport, FailureShowsItsMessageAndReturnsZero)
{
    const Bytes header = voc::Header();
    // The check word must equal the inverted version plus 0x1234: for 0x0114 that is 0x111F, so
    // 0x1120 is off by one, while 0x1234 with 0xFFFF matches and fails by its version alone. The
    // short parameter rows each lack one byte, as kinds 1, 8 and 9 need 2, 4 and 12. A cut block
    // header fails without a chooser because the chain is walked first; missing samples go
    // unnoticed until the copy, after the chooser.
    const FailureRow rows[] = {
        {"check word does not match",
         Cat({voc::Header(0x0114, 0x1120), voc::Sound(165, voc::Samples(10)), voc::End()}),
         Dest::Create, 82, false, false},
        {"version above 0x1233",
         Cat({voc::Header(0x1234, 0xFFFF), voc::Sound(165, voc::Samples(10)), voc::End()}),
         Dest::Create, 82, false, false},
        {"header cut short", Bytes(header.begin(), header.begin() + 20), Dest::Create, 70, false,
         false},
        {"no sound block", Cat({header, voc::Block(5, {'h', 'i', 0}), voc::End()}), Dest::Create,
         83, false, false},
        {"file ends after the header", header, Dest::Create, 83, false, false},
        {"extended block without its data block",
         Cat({header, voc::Extended(62633, 1), voc::SoundNew(11025, 8, 1, 0, voc::Samples(10)),
              voc::End()}),
         Dest::Create, 82, false, false},
        {"sound block shorter than its parameters",
         Cat({header, voc::BlockWithLength(1, 1, {165}), voc::End()}), Dest::Create, 70, false,
         false},
        {"extended block shorter than its parameters",
         Cat({header, voc::BlockWithLength(8, 3, {0x29, 0xF4, 0}), voc::Sound(0, voc::Samples(10)),
              voc::End()}),
         Dest::Create, 70, false, false},
        {"new-format block shorter than its parameters",
         Cat({header, voc::BlockWithLength(9, 11, Bytes(11, 0)), voc::End()}), Dest::Create, 70,
         false, false},
        {"first block with no channels: refused before the wave file is written",
         Cat({header, voc::SoundNew(22050, 8, 0, 0, voc::Samples(10)), voc::End()}), Dest::Create,
         81, true, false},
        {"first block of 7 bits",
         Cat({header, voc::SoundNew(22050, 7, 1, 0, voc::Samples(10)), voc::End()}), Dest::Create,
         81, true, false},
        {"block header cut short", Cat({header, voc::Sound(165, voc::Samples(10)), Bytes{1, 0x10}}),
         Dest::Create, 70, false, false},
        {"samples cut short",
         Cat({header, voc::BlockWithLength(1, 1000, Cat({Bytes{165, 0}, voc::Samples(10)}))}),
         Dest::Create, 70, true, true},
        {"wave file cannot be written", OneBlock(), Dest::ReadOnly, 71, true, false},
    };
    for (const FailureRow &row : rows) {
        SCOPED_TRACE(row.pszWhat);
        Plan plan;
        plan.dest = row.dest;
        Outcome run = RunImport(row.file, plan);
        ASSERT_TRUE(run.fOpened);
        EXPECT_EQ(run.fResult, FALSE);
        EXPECT_EQ(run.chooser.fSeen, row.fChooser);
        ASSERT_EQ(run.boxes.size(), 1u) << Describe(run.boxes);
        EXPECT_EQ(run.boxes[0].caption, ErrorCaption()) << Utf8(run.boxes[0].caption);
        EXPECT_EQ(run.boxes[0].text, MessageText(row.wMessage)) << Utf8(run.boxes[0].text);
        EXPECT_EQ(run.boxes[0].hwndOwner, run.hwndHost);
        if (row.fHeader) {
            // Left with the sizes it was created with, for the host to discard.
            ASSERT_EQ(run.dst.size(), 44u);
            // 36 is the 44 header bytes less the 8 that the RIFF size does not count; with a data
            // length of 0 it describes an empty wave file. A successful import ends with the real
            // sizes in both places.
            EXPECT_EQ(Get32(run.dst, 4), 36u);
            EXPECT_EQ(Get32(run.dst, 40), 0u);
        } else {
            // HostFiles has created the file in either mode, so empty means that the import wrote
            // nothing to it.
            EXPECT_TRUE(run.dst.empty());
        }
    }
}

namespace {

// Refuses the creation of the first dialog window of this thread, as a platform that cannot
// create the chooser would.
HHOOK g_hCbtHook;
// Limits the refusal to one dialog: a message box is a dialog window too, and the error box that
// follows has to be created. The test also reads it to learn that the hook was reached.
bool g_fRefused;

LRESULT CALLBACK RefuseFirstDialog(int nCode, WPARAM wParam, LPARAM lParam)
{
    if (nCode == HCBT_CREATEWND && !g_fRefused) {
        auto *pcw = reinterpret_cast<const CBT_CREATEWNDA *>(lParam);
        LPCSTR pszClass = pcw->lpcs->lpszClass;
        // The class may be given as an atom instead of a string, and then the pointer must not be
        // read as text. Both forms of the dialog class, 32770 and "#32770", are recognised.
        bool fDialog = IS_INTRESOURCE(pszClass)
                           ? LOWORD(reinterpret_cast<ULONG_PTR>(pszClass)) == 32770
                           : lstrcmpiA(pszClass, "#32770") == 0;
        if (fDialog) {
            g_fRefused = true;
            // A nonzero return from a CBT hook makes the creation of the window fail.
            return 1;
        }
    }
    return CallNextHookEx(g_hCbtHook, nCode, wParam, lParam);
}

}  // namespace

TEST(VocImport, ChooserThatCannotBeCreatedShowsOutOfMemory)
{
    ScratchDir dir;
    std::string strSrc = dir.File("HELLO.VOC"), strDst = dir.File("OUT.WAV");
    ASSERT_TRUE(WriteFileBytes(strSrc, OneBlock()));
    HostWindow host;
    BOOL fResult;
    std::vector<Box> boxes;
    {
        // RunImport is not used, as the hook has to be installed just around the call. The inner
        // block closes the files before FileSize looks at the destination.
        HostFiles files(strSrc, strDst, host.get());
        ASSERT_TRUE(files.Opened());
        ConversionDriver driver;
        // The flag outlives a run of the test; without this reset a repeated run in the same
        // process would refuse nothing.
        g_fRefused = false;
        g_hCbtHook = SetWindowsHookExA(WH_CBT, RefuseFirstDialog, nullptr, GetCurrentThreadId());
        ASSERT_NE(g_hCbtHook, nullptr);
        fResult = vxWFLTVOC2WAV(&files.fc);
        UnhookWindowsHookEx(g_hCbtHook);
        boxes = driver.Boxes();
        EXPECT_FALSE(driver.Chooser().fSeen);
    }
    EXPECT_TRUE(g_fRefused) << "the chooser's creation was asked for";
    EXPECT_EQ(fResult, FALSE);
    ASSERT_EQ(boxes.size(), 1u) << Describe(boxes);
    EXPECT_EQ(boxes[0].caption, ErrorCaption());
    EXPECT_EQ(boxes[0].text, MessageText(64)) << Utf8(boxes[0].text);
    EXPECT_EQ(FileSize(strDst), 0) << "nothing written";
}
