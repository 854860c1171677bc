// vxwflt.exe as a user runs it: a wave file in, a wave file out, an exit code. The program
// lies beside this test program and is started as a separate process.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <fstream>
#include <string>
#include <vector>

#include <vxwflt.h>

#include "common/files.h"
#include "common/wave_builder.h"
#include "harness.h"

namespace {

using vxtest::Bytes;
using vxtest::Get16;
using vxtest::Get32;
using vxtest::PcmWaveFormat;
using vxtest::Put16;
using vxtest::ReadFileBytes;
using vxtest::WaveHeader;

bool Exists(const std::string &strPath)
{
    return GetFileAttributesA(strPath.c_str()) != INVALID_FILE_ATTRIBUTES;
}

void WriteWave(const std::string &strPath, const PCMWAVEFORMAT &pwf, const Bytes &data)
{
    Bytes b = WaveHeader(pwf, DWORD(data.size()));
    b.insert(b.end(), data.begin(), data.end());
    if (data.size() & 1)
        b.push_back(0);
    std::ofstream(strPath, std::ios::binary)
        .write(reinterpret_cast<const char *>(b.data()), std::streamsize(b.size()));
}

// A wave file whose data chunk says cbDeclared bytes and whose file holds cbHeld of them,
// zeros in a hole behind the header, so that a file of gigabytes takes no time.
bool WriteSparseWave(const std::string &strPath, const PCMWAVEFORMAT &pwf, DWORD cbDeclared,
                     DWORD cbHeld)
{
    Bytes b = WaveHeader(pwf, cbDeclared);
    HANDLE h = CreateFileA(strPath.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD cb = 0;
    LARGE_INTEGER liEnd;
    liEnd.QuadPart = LONGLONG(b.size()) + cbHeld;
    bool fOk = WriteFile(h, b.data(), DWORD(b.size()), &cb, nullptr) && cb == b.size() &&
               SetFilePointerEx(h, liEnd, nullptr, FILE_BEGIN) && SetEndOfFile(h);
    return CloseHandle(h) && fOk;
}

// The tool's output must be exactly RIFF WAVE, a 16-byte fmt chunk and a data chunk (padded
// to an even size) filling the form; gives the format and the sample bytes.
testing::AssertionResult ReadToolWave(const std::string &strPath, PCMWAVEFORMAT *ppwf, Bytes *pdata)
{
    Bytes b = ReadFileBytes(strPath);
    if (b.size() < 44)
        return testing::AssertionFailure() << strPath << " has only " << b.size() << " bytes";
    if (std::memcmp(&b[0], "RIFF", 4) || std::memcmp(&b[8], "WAVE", 4) ||
        std::memcmp(&b[12], "fmt ", 4) || std::memcmp(&b[36], "data", 4))
        return testing::AssertionFailure() << strPath << ": not RIFF WAVE, fmt, data";
    if (Get32(b, 4) != b.size() - 8)
        return testing::AssertionFailure()
               << "RIFF size " << Get32(b, 4) << " in a file of " << b.size() << " bytes";
    if (Get32(b, 16) != 16)
        return testing::AssertionFailure() << "fmt size " << Get32(b, 16);
    DWORD cbData = Get32(b, 40);
    if (44 + cbData + (cbData & 1) != b.size())
        return testing::AssertionFailure()
               << "data size " << cbData << " in a file of " << b.size() << " bytes";
    ppwf->wf.wFormatTag = Get16(b, 20);
    ppwf->wf.nChannels = Get16(b, 22);
    ppwf->wf.nSamplesPerSec = Get32(b, 24);
    ppwf->wf.nAvgBytesPerSec = Get32(b, 28);
    ppwf->wf.nBlockAlign = Get16(b, 32);
    ppwf->wBitsPerSample = Get16(b, 34);
    pdata->assign(b.begin() + 44, b.begin() + 44 + cbData);
    return testing::AssertionSuccess();
}

void ExpectFormat(const PCMWAVEFORMAT &got, const PCMWAVEFORMAT &want)
{
    EXPECT_EQ(got.wf.wFormatTag, want.wf.wFormatTag);
    EXPECT_EQ(got.wf.nChannels, want.wf.nChannels);
    EXPECT_EQ(got.wf.nSamplesPerSec, want.wf.nSamplesPerSec);
    EXPECT_EQ(got.wf.nAvgBytesPerSec, want.wf.nAvgBytesPerSec);
    EXPECT_EQ(got.wf.nBlockAlign, want.wf.nBlockAlign);
    EXPECT_EQ(got.wBitsPerSample, want.wBitsPerSample);
}

// Bytes that take every value, in no simple order.
Bytes Scrambled(size_t cb)
{
    Bytes b(cb);
    DWORD dw = 12345;
    for (BYTE &by : b) {
        dw = dw * 1103515245 + 12345;
        by = BYTE(dw >> 16);
    }
    return b;
}

// Two different tones, one per channel, loud enough to reach the filter's upper taps.
Bytes Tones(const PCMWAVEFORMAT &pwf, size_t cFrames)
{
    Bytes b;
    for (size_t i = 0; i < cFrames; ++i) {
        for (WORD ch = 0; ch < pwf.wf.nChannels; ++ch) {
            double v = std::sin(double(i) * (0.05 + 0.31 * ch)) * 0.9 +
                       std::sin(double(i) * 1.3) * 0.1;
            if (pwf.wBitsPerSample == 8)
                b.push_back(BYTE(128 + int(std::lround(v * 127))));
            else
                Put16(b, WORD(short(std::lround(v * 32767))));
        }
    }
    return b;
}

Bytes DuplicateBytes(const Bytes &src)
{
    Bytes out;
    for (BYTE by : src)
        out.insert(out.end(), {by, by});
    return out;
}

Bytes HighBytesInverted(const Bytes &src)
{
    Bytes out;
    for (size_t i = 0; i + 1 < src.size(); i += 2)
        out.push_back(BYTE(src[i + 1] ^ 0x80));
    return out;
}

// 16-bit stereo frames 1, 3, 5, ...; a last frame without its partner is dropped.
Bytes OddFrames16Stereo(const Bytes &src)
{
    Bytes out;
    for (size_t i = 4; i + 4 <= src.size(); i += 8)
        out.insert(out.end(), src.begin() + long(i), src.begin() + long(i) + 4);
    return out;
}

// Each byte as a word with the top bit inverted, written twice.
Bytes WidenedRepeated(const Bytes &src)
{
    Bytes out;
    for (BYTE by : src)
        for (int k = 0; k < 2; ++k)
            out.insert(out.end(), {0, BYTE(by ^ 0x80)});
    return out;
}

struct ConversionRow {
    const char *pszName;
    PCMWAVEFORMAT pwfSrc;
    size_t cFrames;
    const char *pszOptions;
    PCMWAVEFORMAT pwfDst;
    Bytes (*pfnExpect)(const Bytes &src);
};

const ConversionRow kConversions[] = {
    {"MonoToStereoDuplicatesEveryByte", PcmWaveFormat(1, 11025, 8), 1001, "--channels 2",
     PcmWaveFormat(2, 11025, 8), DuplicateBytes},
    {"NarrowKeepsHighByteInvertedAndPads", PcmWaveFormat(1, 22050, 16), 1001, "--bits 8",
     PcmWaveFormat(1, 22050, 8), HighBytesInverted},
    {"DropByTwoAcrossSmallBuffers", PcmWaveFormat(2, 44100, 16), 1001,
     "--rate 22050 --buffer-frames 6", PcmWaveFormat(2, 22050, 16), OddFrames16Stereo},
    {"WidenThenRepeat", PcmWaveFormat(1, 11025, 8), 777,
     "--bits 16 --rate 22050 --buffer-frames 100", PcmWaveFormat(1, 22050, 16), WidenedRepeated},
};

struct SplitRow {
    const char *pszName;
    PCMWAVEFORMAT pwfSrc, pwfDst;
    const char *pszOptions;
    size_t cFramesOut;  // from 2000 source frames
};

const SplitRow kSplits[] = {
    {"Stereo16DownBy2", PcmWaveFormat(2, 44100, 16), PcmWaveFormat(2, 22050, 16),
     "--rate 22050 --filter --buffer-frames 250", 1000},
    {"Stereo16ToMono8DownBy4", PcmWaveFormat(2, 44100, 16), PcmWaveFormat(1, 11025, 8),
     "--channels 1 --bits 8 --rate 11025 --filter --buffer-frames 102", 500},
    {"Mono8ToStereo16UpBy4", PcmWaveFormat(1, 11025, 8), PcmWaveFormat(2, 44100, 16),
     "--channels 2 --bits 16 --rate 44100 --filter --buffer-frames 37", 8000},
};

// The whole stream in one call of the converter, from zero history.
Bytes ConvertWhole(const Bytes &src, PCMWAVEFORMAT pwfSrc, PCMWAVEFORMAT pwfDst)
{
    PCMCONVERT pcc = {};
    pcc.pwfSrc = &pwfSrc;
    pcc.pwfDst = &pwfDst;
    DWORD nRatio = PCMToPCMGetBufferRatio(&pcc);
    Bytes abSrc(src.size() * nRatio), abDst(src.size() * nRatio);
    std::copy(src.begin(), src.end(), abSrc.begin());
    BYTE abHistory[PCM_HISTORY_BYTES] = {}, abHistoryLeft[PCM_HISTORY_BYTES] = {};
    pcc.pSrc = abSrc.data();
    pcc.pDst = abDst.data();
    pcc.cbSrc = DWORD(src.size());
    pcc.fFilter = 1;
    pcc.pHistory = abHistory;
    pcc.pHistoryLeft = abHistoryLeft;
    EXPECT_EQ(PCMToPCM(&pcc), 0u);
    abDst.resize(pcc.cbDst);
    return abDst;
}

// A refused command line; {in} is 16-bit stereo at 44100 Hz,
// {adpcm} a wave file that is not PCM, {none} a file that does not exist, {out} the output.
// A command line the tool cannot take exits with 2, a failure of the work with 1.
struct RefusalRow {
    const char *pszName;
    const char *pszArgs;
    DWORD dwExit;
};

const RefusalRow kRefusals[] = {
    {"NoCommand", "", 2},
    {"UnknownCommand", "frobnicate", 2},
    {"NoOutput", "pcm {in}", 2},
    {"UnknownOption", "pcm {in} {out} --speed 2", 2},
    {"OptionWithoutValue", "pcm {in} {out} --bits", 2},
    {"ValueNotANumber", "pcm {in} {out} --rate fast", 2},
    {"MissingInput", "pcm {none} {out}", 1},
    {"NotPcm", "pcm {adpcm} {out} --bits 8", 1},
    {"ThreeChannels", "pcm {in} {out} --channels 3", 1},
    {"TwentyFourBits", "pcm {in} {out} --bits 24", 1},
    {"RateNotNominal", "pcm {in} {out} --rate 48000", 1},
    {"OutputIsTheInput", "pcm {in} {in} --bits 8", 1},
};

// A conversion whose output would pass the 2147483647 bytes that mmio's signed positions
// reach; the source is sparse and holds every byte its data chunk declares.
struct TooLargeRow {
    const char *pszName;
    PCMWAVEFORMAT pwfSrc;
    DWORD cbData;
    const char *pszOptions;
};

const TooLargeRow kTooLarge[] = {
    // 44 + 2147483604 is 2^31: one byte over.
    {"CopyOneByteOver", PcmWaveFormat(1, 11025, 8), 2147483604, ""},
    // 44 + 2147483603 is the limit, and the pad byte of the odd size passes it.
    {"PadBytePassesTheLimit", PcmWaveFormat(1, 11025, 8), 2147483603, ""},
    // 2^27 - 2 bytes times 16.
    {"SixteenTimesTheSource", PcmWaveFormat(1, 11025, 8), 134217726,
     "--channels 2 --bits 16 --rate 44100"},
    // A source of nearly 4 GiB halved.
    {"HalfOfNearlyFourGiB", PcmWaveFormat(2, 44100, 16), 0xFFFFFFD0, "--rate 22050"},
};

template <typename Row>
std::string RowName(const testing::TestParamInfo<Row> &info)
{
    return info.param.pszName;
}

// Failure messages name the row.
void PrintTo(const ConversionRow &row, std::ostream *pos)
{
    *pos << row.pszName;
}
void PrintTo(const SplitRow &row, std::ostream *pos)
{
    *pos << row.pszName;
}
void PrintTo(const RefusalRow &row, std::ostream *pos)
{
    *pos << row.pszName;
}
void PrintTo(const TooLargeRow &row, std::ostream *pos)
{
    *pos << row.pszName;
}

std::string Quoted(const std::string &str)
{
    return "\"" + str + "\"";
}

class ToolConversion : public testing::TestWithParam<ConversionRow> {};
class ToolSplitStream : public testing::TestWithParam<SplitRow> {};
class ToolRefusal : public testing::TestWithParam<RefusalRow> {};
class ToolTooLarge : public testing::TestWithParam<TooLargeRow> {};

}  // namespace

TEST_P(ToolConversion, WritesTheConvertedSampleBytes)
{
    const ConversionRow &row = GetParam();
    ScratchDir dir;
    Bytes src = Scrambled(row.cFrames * row.pwfSrc.wf.nBlockAlign);
    std::string strIn = dir.File("in.wav"), strOut = dir.File("out.wav");
    WriteWave(strIn, row.pwfSrc, src);
    ToolRun run = RunTool(dir, "pcm " + Quoted(strIn) + " " + Quoted(strOut) + " " + row.pszOptions);
    ASSERT_EQ(run.dwExit, 0u) << run.strErr;

    PCMWAVEFORMAT pwf;
    Bytes data;
    ASSERT_TRUE(ReadToolWave(strOut, &pwf, &data));
    ExpectFormat(pwf, row.pwfDst);
    EXPECT_EQ(data, row.pfnExpect(src));
    EXPECT_NE(run.strOut.find(", " + std::to_string(data.size()) + " out"), std::string::npos)
        << run.strOut;
}

INSTANTIATE_TEST_SUITE_P(Pcm, ToolConversion, testing::ValuesIn(kConversions),
                         RowName<ConversionRow>);

TEST_P(ToolSplitStream, FilteredBuffersEqualOneWholeConversion)
{
    const SplitRow &row = GetParam();
    ScratchDir dir;
    Bytes src = Tones(row.pwfSrc, 2000);
    std::string strIn = dir.File("in.wav"), strOut = dir.File("out.wav");
    WriteWave(strIn, row.pwfSrc, src);
    ToolRun run = RunTool(dir, "pcm " + Quoted(strIn) + " " + Quoted(strOut) + " " + row.pszOptions);
    ASSERT_EQ(run.dwExit, 0u) << run.strErr;

    PCMWAVEFORMAT pwf;
    Bytes data;
    ASSERT_TRUE(ReadToolWave(strOut, &pwf, &data));
    ExpectFormat(pwf, row.pwfDst);
    EXPECT_EQ(data.size(), row.cFramesOut * row.pwfDst.wf.nBlockAlign);
    EXPECT_TRUE(data == ConvertWhole(src, row.pwfSrc, row.pwfDst))
        << "the buffered stream differs from the whole";
}

INSTANTIATE_TEST_SUITE_P(Pcm, ToolSplitStream, testing::ValuesIn(kSplits), RowName<SplitRow>);

TEST_P(ToolRefusal, ExitsWithItsCodeAndWritesNothing)
{
    ScratchDir dir;
    std::string strIn = dir.File("in.wav"), strOut = dir.File("out.wav");
    WriteWave(strIn, PcmWaveFormat(2, 44100, 16), Bytes(400));
    PCMWAVEFORMAT pwfAdpcm = PcmWaveFormat(1, 22050, 4);
    pwfAdpcm.wf.wFormatTag = WAVE_FORMAT_ADPCM;
    WriteWave(dir.File("adpcm.wav"), pwfAdpcm, Bytes(400));
    Bytes inBefore = ReadFileBytes(strIn);

    std::string strArgs = GetParam().pszArgs;
    for (const char *pszName : {"in", "out", "adpcm", "none"}) {
        std::string strToken = std::string("{") + pszName + "}";
        std::string strPath = Quoted(dir.File((std::string(pszName) + ".wav").c_str()));
        for (size_t i; (i = strArgs.find(strToken)) != std::string::npos;)
            strArgs.replace(i, strToken.size(), strPath);
    }
    ToolRun run = RunTool(dir, strArgs);
    EXPECT_EQ(run.dwExit, GetParam().dwExit);
    EXPECT_EQ(run.strErr.rfind("vxwflt: ", 0), 0u) << run.strErr;
    EXPECT_FALSE(Exists(strOut));
    EXPECT_EQ(ReadFileBytes(strIn), inBefore);
}

INSTANTIATE_TEST_SUITE_P(Pcm, ToolRefusal, testing::ValuesIn(kRefusals), RowName<RefusalRow>);

TEST_P(ToolTooLarge, RefusesBeforeWritingAnything)
{
    const TooLargeRow &row = GetParam();
    ScratchDir dir;
    std::string strIn = dir.File("in.wav"), strOut = dir.File("out.wav");
    ASSERT_TRUE(WriteSparseWave(strIn, row.pwfSrc, row.cbData, row.cbData));
    ToolRun run = RunTool(dir, "pcm " + Quoted(strIn) + " " + Quoted(strOut) + " " + row.pszOptions);
    EXPECT_EQ(run.dwExit, 1u) << run.strOut;
    EXPECT_EQ(run.strErr.rfind("vxwflt: pcm: ", 0), 0u) << run.strErr;
    EXPECT_NE(run.strErr.find("2147483647"), std::string::npos) << run.strErr;
    EXPECT_FALSE(Exists(strOut));
}

INSTANTIATE_TEST_SUITE_P(Pcm, ToolTooLarge, testing::ValuesIn(kTooLarge), RowName<TooLargeRow>);

// The limit counts what the file holds, not what a cut data chunk claims: a recording that
// stopped before its sizes were fixed still converts as far as it goes.
TEST(ToolCutSource, ConvertsWhatTheFileHoldsOfAHugeDeclaredSize)
{
    ScratchDir dir;
    std::string strIn = dir.File("in.wav"), strOut = dir.File("out.wav");
    ASSERT_TRUE(WriteSparseWave(strIn, PcmWaveFormat(1, 11025, 8), 0xFFFFFFD0, 1000));
    ToolRun run = RunTool(dir, "pcm " + Quoted(strIn) + " " + Quoted(strOut) +
                                   " --channels 2 --bits 16 --rate 44100");
    ASSERT_EQ(run.dwExit, 0u) << run.strErr;

    PCMWAVEFORMAT pwf;
    Bytes data;
    ASSERT_TRUE(ReadToolWave(strOut, &pwf, &data));
    ExpectFormat(pwf, PcmWaveFormat(2, 44100, 16));
    // The hole's 8-bit 0x00, the lowest sample, widens to 0x8000: four frames of two
    // channels for each source byte.
    Bytes want;
    for (int i = 0; i < 1000 * 4 * 2; ++i)
        Put16(want, 0x8000);
    EXPECT_EQ(data, want);
    EXPECT_NE(run.strOut.find("cut short"), std::string::npos) << run.strOut;
}
