// Both voice conversions refuse a destination drive without room for the samples, on the small
// drive S: that the test fixture maps, and name the drive in message 72.
#include <gtest/gtest.h>

#include <string>

#include "voc/voc_fixture.h"

using namespace voctest;

namespace {

// Files whose blocks claim more samples than the small drive holds, while they are only a
// few bytes long: the totals come from the length fields.
constexpr DWORD kClaimed = 0xFFFFFF;

Bytes BigVoiceFile()
{
    // A real block, then a continuation whose samples the file does not hold.
    return Cat(
        {voc::Header(), voc::Sound(165, voc::Samples(64)), voc::BlockWithLength(2, kClaimed, {})});
}

Bytes BigWaveFile()
{
    return WaveFile(PcmWaveFormat(1, 11025, 8), voc::Samples(16), 2 * kClaimed);
}

struct DriveRow {
    const char *pszWhat;
    bool fImport;
    const char *pszDst;
    const char *pszCurrentDir;
    const char *pszShown;  // the drive as message 72 names it
};

}  // namespace

TEST(VocDiskSpace, MessageNamesTheDriveAsTheHostWroteIt)
{
    ULARGE_INTEGER freeToCaller, total, totalFree;
    if (!GetDiskFreeSpaceExA("S:\\", &freeToCaller, &total, &totalFree))
        GTEST_SKIP() << "no small drive S: mapped (the machine did not let the fixture mount one)";
    ASSERT_LT(freeToCaller.QuadPart, 64ull + kClaimed) << "the claims exceed the small drive";

    const DriveRow rows[] = {
        {"import, upper-case letter", true, "S:\\VOCDISK.WAV", "", "S"},
        {"import, lower-case letter", true, "s:\\VOCDISK.WAV", "", "s"},
        {"import, no letter: the drive of the full path", true, "VOCDISK.WAV", "S:\\", "S"},
        {"export, lower-case letter", false, "s:\\VOCDISK.VOC", "", "s"},
        {"export, no letter: the drive of the full path", false, "VOCDISK.VOC", "S:\\", "S"},
    };
    for (const DriveRow &row : rows) {
        SCOPED_TRACE(row.pszWhat);
        Plan plan;
        plan.strDstPath = row.pszDst;
        plan.strCurrentDir = row.pszCurrentDir;
        Outcome run;
        if (row.fImport) {
            run = RunImport(BigVoiceFile(), plan);
        } else {
            plan.strSrcName = "HELLO.WAV";
            run = RunExport(BigWaveFile(), PcmWaveFormat(1, 11025, 8), plan);
        }
        ASSERT_TRUE(run.fOpened);
        EXPECT_EQ(run.fResult, FALSE);
        EXPECT_EQ(run.chooser.fSeen, row.fImport);
        ASSERT_EQ(run.boxes.size(), 1u) << Describe(run.boxes);
        EXPECT_EQ(run.boxes[0].caption, ErrorCaption());
        EXPECT_EQ(run.boxes[0].text, MessageText(72, row.pszShown)) << Utf8(run.boxes[0].text);
        EXPECT_EQ(run.boxes[0].hwndOwner, run.hwndHost);
        EXPECT_FALSE(run.fProgress) << "refused before the copy";
        // Only the headers were written, with their provisional sizes.
        if (row.fImport) {
            ASSERT_EQ(run.dst.size(), 44u);
            EXPECT_EQ(Get32(run.dst, 4), 36u);
            EXPECT_EQ(Get32(run.dst, 40), 0u);
        } else {
            ASSERT_EQ(run.dst.size(), 42u);
            EXPECT_EQ(Get24(run.dst, 27), 0xFFFFFFu);
        }
    }
}
