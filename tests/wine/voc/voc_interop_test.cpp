// Wave files of the voice import for every sample layout that voice files hold: their data
// chunk holds the voice file's sample data. When VXWFLT_INTEROP_OUT names a folder, each wave
// file is left there with the samples it must decode to and a line of manifest.txt, for
// tests/interop/voc_interop.sh to read them with independent tools.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include "voc/voc_fixture.h"

using namespace voctest;

namespace {

struct LayoutRow {
    const char *pszName;
    Bytes blocks;
    Bytes samples;  // the voice file's sample data, continuations included
    WORD nChannels;
    DWORD nRate;  // declared by the wave file
    WORD wBits;
};

}  // namespace

TEST(VocInterop, WaveFilesHoldTheVoiceSamples)
{
    using voc::Samples;
    const LayoutRow rows[] = {
        {"kind1_mono8_odd", voc::Sound(165, Samples(1001)), Samples(1001), 1, 11025, 8},
        {"kind1_mono8_continued",
         Cat({voc::Sound(165, Samples(500)), voc::Continue(Samples(300, 40)),
              voc::Continue(Samples(201, 80))}),
         Cat({Samples(500), Samples(300, 40), Samples(201, 80)}), 1, 11025, 8},
        {"kind8_stereo8", Cat({voc::Extended(62633, 1), voc::Sound(0, Samples(1000))}),
         Samples(1000), 2, 44100, 8},
        {"kind8_mono8_continued",
         Cat({voc::Extended(53926, 0), voc::Sound(0, Samples(700)), voc::Continue(Samples(301, 9))}),
         Cat({Samples(700), Samples(301, 9)}), 1, 22050, 8},
        {"kind9_mono8", voc::SoundNew(22050, 8, 1, 0, Samples(999)), Samples(999), 1, 22050, 8},
        {"kind9_stereo8_continued",
         Cat({voc::SoundNew(11025, 8, 2, 0, Samples(600)), voc::Continue(Samples(400, 3))}),
         Cat({Samples(600), Samples(400, 3)}), 2, 11025, 8},
        {"kind9_mono16", voc::SoundNew(11025, 16, 1, 4, Samples(1000)), Samples(1000), 1, 11025, 16},
        {"kind9_stereo16_continued",
         Cat({voc::SoundNew(44100, 16, 2, 4, Samples(4000)), voc::Continue(Samples(1000, 77))}),
         Cat({Samples(4000), Samples(1000, 77)}), 2, 44100, 16},
    };
    const char *pszOut = std::getenv("VXWFLT_INTEROP_OUT");
    std::string strManifest;
    for (const LayoutRow &row : rows) {
        SCOPED_TRACE(row.pszName);
        Outcome run = RunImport(Cat({voc::Header(), row.blocks, voc::End()}));
        ASSERT_TRUE(run.fOpened);
        EXPECT_EQ(run.fResult, TRUE);
        EXPECT_TRUE(run.boxes.empty()) << Describe(run.boxes);
        ASSERT_GE(run.dst.size(), 44u);
        EXPECT_EQ(Get16(run.dst, 22), row.nChannels);
        EXPECT_EQ(Get32(run.dst, 24), row.nRate);
        EXPECT_EQ(Get16(run.dst, 34), row.wBits);
        ASSERT_EQ(Get32(run.dst, 40), row.samples.size());
        EXPECT_TRUE(Bytes(run.dst.begin() + 44, run.dst.begin() + 44 + row.samples.size()) ==
                    row.samples);
        if (pszOut && *pszOut) {
            std::string strBase = std::string(pszOut) + "\\" + row.pszName;
            ASSERT_TRUE(WriteFileBytes(strBase + ".wav", run.dst));
            ASSERT_TRUE(WriteFileBytes(strBase + ".raw", row.samples));
            strManifest += std::string(row.pszName) + " " + std::to_string(row.nChannels) + " " +
                           std::to_string(row.nRate) + " " + std::to_string(row.wBits) + "\n";
        }
    }
    if (pszOut && *pszOut) {
        ASSERT_TRUE(WriteFileBytes(std::string(pszOut) + "\\manifest.txt",
                                   Bytes(strManifest.begin(), strManifest.end())));
    }
}
