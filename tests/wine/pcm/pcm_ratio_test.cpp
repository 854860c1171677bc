// Size ratio and buffer ratio of format pairs, through both names of each function.
#include <gtest/gtest.h>

#include <cstring>

#include "pcm/pcm_fixture.h"

namespace {

struct RatioRow {
    Format src;
    Format dst;
    float ratio;
    DWORD bufferRatio;
};

// Raw source rates on both sides of the snapping bounds take the nominal rate in the ratio;
// equal rates take the rate itself.
const RatioRow kRatios[] = {
    {{2, 44100, 16}, {1, 11025, 8}, 0.0625f, 2}, {{1, 11025, 8}, {2, 44100, 16}, 16.0f, 16},
    {{2, 44100, 16}, {1, 22050, 8}, 0.125f, 2},  {{1, 44100, 8}, {1, 11025, 16}, 0.5f, 2},
    {{1, 11025, 8}, {1, 44100, 16}, 8.0f, 8},    {{1, 11025, 8}, {2, 22050, 8}, 4.0f, 4},
    {{1, 22050, 8}, {2, 44100, 8}, 4.0f, 4},     {{1, 22050, 16}, {1, 44100, 16}, 2.0f, 2},
    {{1, 22050, 16}, {1, 22050, 16}, 1.0f, 2},   {{1, 22000, 16}, {1, 22050, 16}, 1.0f, 2},
    {{1, 16536, 16}, {1, 22050, 16}, 2.0f, 2},   {{1, 16537, 16}, {1, 22050, 16}, 1.0f, 2},
    {{1, 33075, 8}, {1, 44100, 8}, 2.0f, 2},     {{1, 33076, 8}, {1, 44100, 8}, 1.0f, 2},
    {{1, 48000, 8}, {1, 11025, 8}, 0.25f, 2},    {{1, 8000, 8}, {2, 8000, 16}, 4.0f, 4},
    {{2, 8000, 16}, {1, 8000, 8}, 0.25f, 2},
};

void PrintTo(const RatioRow &row, std::ostream *os)
{
    *os << FormatName(row.src) << " to " << FormatName(row.dst);
}

class PcmRatio : public ::testing::TestWithParam<RatioRow> {};

TEST_P(PcmRatio, BothNamesGiveTheRatios)
{
    const RatioRow &row = GetParam();
    PCMWAVEFORMAT wfSrc = WaveFormat(row.src);
    PCMWAVEFORMAT wfDst = WaveFormat(row.dst);
    // Only channels, rate and width of the two formats are read: everything else is nonsense.
    for (PCMWAVEFORMAT *pwf : {&wfSrc, &wfDst}) {
        pwf->wf.wFormatTag = 0x1234;
        pwf->wf.nBlockAlign = 0;
        pwf->wf.nAvgBytesPerSec = 7;
    }
    PCMCONVERT pc;
    memset(&pc, 0xCC, sizeof pc);
    pc.pSrc = pc.pDst = pc.pHistory = pc.pHistoryLeft = reinterpret_cast<LPBYTE>(16);
    pc.pwfSrc = &wfSrc;
    pc.pwfDst = &wfDst;
    PCMCONVERT before = pc;

    EXPECT_EQ(Pcm().pfnRatio(&pc), row.ratio);
    EXPECT_EQ(Pcm().pfnVxRatio(&pc), row.ratio);
    EXPECT_EQ(Pcm().pfnBufferRatio(&pc), row.bufferRatio);
    EXPECT_EQ(Pcm().pfnVxBufferRatio(&pc), row.bufferRatio);
    EXPECT_EQ(memcmp(&pc, &before, sizeof pc), 0) << "the block is only read";
    EXPECT_EQ(pcm_model::Ratio(row.src, row.dst), row.ratio) << "model";
}

INSTANTIATE_TEST_SUITE_P(Pairs, PcmRatio, ::testing::ValuesIn(kRatios),
                         [](const ::testing::TestParamInfo<RatioRow> &ti) {
                             return FormatName(ti.param.src) + "_to_" + FormatName(ti.param.dst);
                         });

}  // namespace
