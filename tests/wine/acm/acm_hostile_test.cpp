// The ACM conversion over sources that would hurt it: a file a recorder wrote to a pipe, whose
// sizes were never written back, and source formats the platform's converters cannot survive.
#include <gtest/gtest.h>

#include <cstring>

#include "acm/acm_fixture.h"

using namespace acm;

// The samples run to the end of the file; all of them are converted.
TEST(AcmHostile, PipeWrittenSourceIsConvertedWhole)
{
    const Bytes samples = Tones(1, 22050, 11025 + 7);
    const Bytes input = riff_cases::PipeWrittenWave({{"fmt ", riff_cases::PcmFmtData()},
                                                     {"DISP", Cat({LE32(1), Text("lab")})}},
                                                    samples);
    const Bytes format = PcmFormat(1, 16, 22050);
    ConvertResult r = ConvertWave(input, format, WAVE_FORMAT_PCM);
    ASSERT_EQ(r.mmr, MMSYSERR_NOERROR);
    ParsedWave w = ParseWave(r.output);
    ASSERT_TRUE(w.fValid) << w.problem;
    EXPECT_EQ(IdList(w), "DISP fmt  data");
    const Bytes *pData = w.Find("data");
    ASSERT_NE(pData, nullptr);
    EXPECT_EQ(pData->size(), samples.size());
    EXPECT_TRUE(*pData == samples) << "the samples come through unchanged";
}

// Each answers the ACM's own code for a record it cannot take, before the destination block
// is handed over and before anything is written.
TEST(AcmHostile, UnusableSourceFormatsAreRefusedFirst)
{
    const Bytes input = WaveFile(
        {{"fmt ", riff_cases::PcmFmtData()}, {"data", Tones(1, 22050, 100)}});
    const struct {
        const char *pszWhat;
        WAVEFORMATEX wfx;
        WORD wTag;
    } rows[] = {
        {"PCM, no byte rate", {WAVE_FORMAT_PCM, 1, 22050, 0, 2, 16, 0}, WAVE_FORMAT_PCM},
        {"PCM, no byte rate, to A-law", {WAVE_FORMAT_PCM, 1, 22050, 0, 2, 16, 0}, kTagAlaw},
        {"PCM, no byte rate, to u-law", {WAVE_FORMAT_PCM, 1, 22050, 0, 2, 16, 0}, kTagUlaw},
        {"no channels", {WAVE_FORMAT_PCM, 0, 22050, 44100, 2, 16, 0}, kTagIma},
        {"no rate", {WAVE_FORMAT_PCM, 1, 0, 44100, 2, 16, 0}, kTagIma},
        {"PCM, byte rate off", {WAVE_FORMAT_PCM, 1, 22050, 44000, 2, 16, 0}, kTagIma},
        {"PCM, block off", {WAVE_FORMAT_PCM, 1, 22050, 88200, 4, 16, 0}, kTagIma},
        {"IMA, extra bytes past the largest format",
         {kTagIma, 1, 22050, 11100, 512, 4, 0xFFF0},
         WAVE_FORMAT_PCM},
    };
    for (const auto &row : rows) {
        Bytes format(sizeof(WAVEFORMATEX) + (row.wfx.wFormatTag == WAVE_FORMAT_PCM ? 0 : 2));
        std::memcpy(format.data(), &row.wfx, sizeof row.wfx);
        ConvertResult r = ConvertWave(input, format, row.wTag);
        EXPECT_EQ(r.mmr, MMRESULT(MMSYSERR_INVALPARAM)) << row.pszWhat;
        EXPECT_FALSE(r.fDstSet) << row.pszWhat;
        EXPECT_TRUE(r.output.empty()) << row.pszWhat;
    }
}
