// The progress dialog of the voice conversions: its percentages over a long copy, and Cancel,
// after which the copy stops with the piece under way and leaves a file that readers accept.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "resource.h"
#include "voc/voc_fixture.h"

using namespace voctest;

namespace {

// The conversions copy in pieces whose writes end on a grid of 124 KB of the destination,
// whatever the address of their buffer: the first piece of an import (data at 44) and of an
// export (data at 42).
constexpr size_t kImportPiece = 0x1F000 - 44;
constexpr size_t kExportPiece = 0x1F000 - 42;
constexpr size_t kSamples = 300000;  // three pieces, the last one short

void ExpectProgressDialog(const Outcome &run, const char *pszTotalUtf8)
{
    ASSERT_TRUE(run.fProgress) << "the progress dialog was seen";
    EXPECT_EQ(run.progress.caption, Acp("轉換...")) << Utf8(run.progress.caption);
    EXPECT_EQ(run.progress.hwndOwner, run.hwndHost);
    std::string strStatus = "(none)", strTotal = "(none)";
    for (const CapturedControl &c : run.progress.controls) {
        if (c.id == IDC_STATUS)
            strStatus = c.text;
        if (c.id == IDC_TOTAL)
            strTotal = c.text;
    }
    EXPECT_EQ(strStatus, Acp("目前的狀態")) << Utf8(strStatus);
    EXPECT_EQ(strTotal, Acp(pszTotalUtf8)) << Utf8(strTotal);
}

struct CancelRow {
    const char *pszWhat;
    Bytes blocks;
    bool fWarning;
};

}  // namespace

TEST(VocCancel, ImportKeepsAConsistentWaveFileOfWhatWasCopied)
{
    const Bytes samples = voc::Samples(kSamples);
    const CancelRow rows[] = {
        {"one block", Cat({voc::Sound(165, samples), voc::End()}), false},
        {"compressed block first: warned also after a cancel",
         Cat({voc::Sound(165, voc::Samples(10), 1), voc::Sound(165, samples), voc::End()}), true},
    };
    for (const CancelRow &row : rows) {
        SCOPED_TRACE(row.pszWhat);
        Plan plan;
        plan.fCancelProgress = true;
        Outcome run = RunImport(Cat({voc::Header(), row.blocks}), plan);
        ASSERT_TRUE(run.fOpened);
        EXPECT_EQ(run.fResult, FALSE);
        ExpectProgressDialog(run, "總共的大小： 292 KB");
        EXPECT_EQ(run.dst, WaveFile(PcmWaveFormat(1, 11025, 8),
                                    Bytes(samples.begin(), samples.begin() + kImportPiece)))
            << "one piece copied, both sizes final";
        if (row.fWarning) {
            ASSERT_EQ(run.boxes.size(), 1u) << Describe(run.boxes);
            EXPECT_EQ(run.boxes[0].caption, WarningCaption());
            EXPECT_EQ(run.boxes[0].text, MessageText(92));
        } else {
            EXPECT_TRUE(run.boxes.empty()) << Describe(run.boxes);
        }
    }
}

TEST(VocCancel, ExportEndsTheVoiceFileWithATerminatorAndTheLengthWritten)
{
    const Bytes samples = voc::Samples(kSamples);
    const PCMWAVEFORMAT wf = PcmWaveFormat(1, 22050, 8);
    Plan plan;
    plan.strSrcName = "HELLO.WAV";
    plan.fCancelProgress = true;
    Outcome run = RunExport(WaveFile(wf, samples), wf, plan);
    ASSERT_TRUE(run.fOpened);
    EXPECT_EQ(run.fResult, FALSE);
    EXPECT_TRUE(run.boxes.empty()) << Describe(run.boxes);
    ExpectProgressDialog(run, "總共的大小： 292 KB");
    Bytes expected = Cat(
        {voc::Header(),
         voc::SoundNew(22050, 8, 1, 0, Bytes(samples.begin(), samples.begin() + kExportPiece)),
         voc::End()});
    ASSERT_EQ(run.dst.size(), expected.size());
    EXPECT_EQ(Get24(run.dst, 27), kExportPiece + 12) << "the block's length counts what was written";
    EXPECT_TRUE(run.dst == expected);
}

namespace {

std::vector<int> g_percents;

// Reads the dialog's percentage line after each update it has handled.
LRESULT CALLBACK RecordPercent(int nCode, WPARAM wParam, LPARAM lParam)
{
    auto *pcwp = reinterpret_cast<const CWPRETSTRUCT *>(lParam);
    if (nCode == HC_ACTION && pcwp->message == WM_COMMAND &&
        (LOWORD(pcwp->wParam) == ID_REFRESH_DONE || LOWORD(pcwp->wParam) == ID_REFRESH_ALL)) {
        char sz[32] = "";
        GetDlgItemTextA(pcwp->hwnd, IDC_PERCENT, sz, sizeof sz);
        g_percents.push_back(std::atoi(sz));
    }
    return CallNextHookEx(nullptr, nCode, wParam, lParam);
}

}  // namespace

// Past 42,949,672 bytes done, the bytes times 100 no longer fit in 32 bits.
TEST(VocProgress, PercentagesRiseSteadilyToAHundredOnAFileOfMoreThan43MB)
{
    const size_t cbData = 45000000;
    const PCMWAVEFORMAT wf = PcmWaveFormat(1, 44100, 8);
    g_percents.clear();
    HHOOK hHook = SetWindowsHookExA(WH_CALLWNDPROCRET, RecordPercent, nullptr, GetCurrentThreadId());
    ASSERT_NE(hHook, nullptr);
    Plan plan;
    plan.strSrcName = "HELLO.WAV";
    Outcome run = RunExport(WaveFile(wf, voc::Samples(cbData)), wf, plan);
    UnhookWindowsHookEx(hHook);
    ASSERT_TRUE(run.fOpened);
    EXPECT_EQ(run.fResult, TRUE);
    EXPECT_EQ(run.dst.size(), 26 + 3 * 16 + cbData + 1) << "three blocks";
    ASSERT_FALSE(g_percents.empty());
    EXPECT_EQ(g_percents.front(), 0);
    EXPECT_EQ(g_percents.back(), 100);
    for (size_t i = 1; i < g_percents.size(); ++i)
        ASSERT_GE(g_percents[i], g_percents[i - 1]) << "update " << i;
}
