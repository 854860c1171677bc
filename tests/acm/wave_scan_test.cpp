// The file side of the ACM conversion over memory files: the format size rule, the output's
// chunk order, what is carried over from the input, and what a damaged input or a failure
// leaves in the output once its chunks are closed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <iterator>
#include <ostream>
#include <string>
#include <vector>

#include <vxwflt.h>

#include "acm/wave_scan.h"
#include "common/mem_file.h"
#include "common/wave_builder.h"
#include "frame/global_block.h"

using vxtest::Bytes;
using vxtest::Cat;
using vxtest::Chunk;
using vxtest::ChunkRow;
using vxtest::Header;
using vxtest::LE32;
using vxtest::MemFile;
using vxtest::SameBytes;
using vxtest::Text;

static void PrintTo(ChunkCopy copy, std::ostream *pos)
{
    *pos << (copy == ChunkCopy::Copied    ? "Copied"
             : copy == ChunkCopy::LeftOut ? "LeftOut"
                                          : "OutputLost");
}

namespace {

// A format record as the ACM hands it over: the 18 bytes of WAVEFORMATEX, then cbSize extras.
Bytes FormatRecord(WORD wTag, WORD cbSize, Bytes extra = {})
{
    Bytes b = {BYTE(wTag), BYTE(wTag >> 8), 1, 0};        // tag, mono
    b = Cat({b, LE32(11025), LE32(5588), {0, 1, 4, 0}});  // rate, bytes/s, align, bits
    b = Cat({b, {BYTE(cbSize), BYTE(cbSize >> 8)}, extra});
    return b;
}

const Bytes kImaFormat = FormatRecord(0x11, 2, {0xF9, 0x01});  // 20 bytes in the file
// A PCM record written by the ACM still carries a cbSize field, which the file does not get.
const Bytes kPcmFormat = FormatRecord(WAVE_FORMAT_PCM, 0);

const WAVEFORMATEX *AsFormat(const Bytes &b)
{
    return reinterpret_cast<const WAVEFORMATEX *>(b.data());
}

Bytes Samples(size_t cb, BYTE bSeed)
{
    Bytes b(cb);
    for (size_t i = 0; i < cb; ++i)
        b[i] = BYTE(bSeed + i * 13);
    return b;
}

struct Written {
    MMRESULT mmr = 0;
    DWORD cbData = 0;
    Bytes atInput;  // the first bytes read from the input after the scan
    Bytes output;   // the output once its chunks are closed
};

// Runs the scan over the input as the conversion does, writes the given converted bytes into
// the open data chunk on success, then closes the output.
Written Begin(const Bytes &input, const Bytes &format, const Bytes &converted = {},
              size_t cbPeek = 4, DWORD cbFormatBlock = 50)
{
    Written w;
    MemFile src(input), dst({});
    HMMIO hmmioSrc = src.get(), hmmioDst = dst.get();
    EXPECT_TRUE(hmmioSrc && hmmioDst);
    if (!hmmioSrc || !hmmioDst)
        return w;
    Bytes block(cbFormatBlock > format.size() ? cbFormatBlock : format.size());
    std::memcpy(block.data(), format.data(), format.size());
    WaveOutput wo;
    w.mmr = BeginWaveOutput(hmmioSrc, hmmioDst, reinterpret_cast<const WAVEFORMATEX *>(block.data()),
                            cbFormatBlock, &wo);
    w.cbData = wo.cbData;
    if (w.mmr == MMSYSERR_NOERROR) {
        w.atInput.resize(cbPeek);
        LONG cb = RiffRead(hmmioSrc, w.atInput.data(), LONG(cbPeek));
        w.atInput.resize(cb > 0 ? size_t(cb) : 0);
        if (!converted.empty())
            EXPECT_EQ(RiffWrite(hmmioDst, converted.data(), LONG(converted.size())),
                      LONG(converted.size()));
    }
    CloseWaveOutput(hmmioDst, &wo);
    EXPECT_FALSE(wo.fRiffOpen || wo.fChunkOpen);
    w.output = dst.Contents();
    return w;
}

Bytes WaveOf(std::initializer_list<ChunkRow> rows)
{
    return vxtest::WaveFile(rows);
}

}  // namespace

TEST(WaveFormatSize, PcmIsSixteenBytesOthersEighteenPlusExtra)
{
    const struct {
        WORD wTag;
        WORD cbSize;
        DWORD cbWant;
    } rows[] = {
        {WAVE_FORMAT_PCM, 0, 16},
        {WAVE_FORMAT_PCM, 22, 16},  // a PCM record's cbSize is not part of it
        {0x0002, 32, 50},
        {0x0011, 2, 20},
        {0x0006, 0, 18},
        {0x0000, 0, 18},
        {0x1234, 0xFFFF, 18 + 0xFFFF},
    };
    for (const auto &row : rows) {
        Bytes b = FormatRecord(row.wTag, row.cbSize);
        EXPECT_EQ(WaveFormatSize(AsFormat(b)), row.cbWant)
            << "tag " << row.wTag << ", cbSize " << row.cbSize;
    }
}

namespace {

struct LayoutCase {
    const char *pszName;
    Bytes input;
    Bytes format;
    // The output's chunks before fmt, and the expected input data chunk's size.
    std::vector<ChunkRow> kept;
    DWORD cbData;
    Bytes atSamples;  // what the input reads at the samples
};

void PrintTo(const LayoutCase &c, std::ostream *pos)
{
    *pos << c.pszName;
}

const Bytes kSamples = Samples(12, 0x40);
const Bytes kFmtIn = FormatRecord(WAVE_FORMAT_PCM, 0);
const Bytes kPcmIn = Bytes(kFmtIn.begin(), kFmtIn.begin() + 16);

std::vector<LayoutCase> LayoutCases()
{
    const Bytes disp1 = Cat({LE32(1), Text("label")});  // odd size: padded in both files
    const Bytes disp2 = Cat({LE32(8), Samples(6, 1)});
    const Bytes plst = Cat({LE32(1), LE32(7), LE32(0), LE32(3)});
    return {
        {"PlainWave",
         WaveOf({{"fmt ", kPcmIn}, {"data", kSamples}}),
         kImaFormat,
         {},
         12,
         Bytes(kSamples.begin(), kSamples.begin() + 4)},
        {"PcmDestinationHasNoExtraSize",
         WaveOf({{"fmt ", kPcmIn}, {"data", kSamples}}),
         kPcmFormat,
         {},
         12,
         Bytes(kSamples.begin(), kSamples.begin() + 4)},
        {"KeptChunksInInputOrderBeforeFmt",
         WaveOf({{"DISP", disp1},
                 {"fmt ", kPcmIn},
                 {"LIST", Cat({Text("INFO"), Chunk({"ISBJ", Text("subject")})})},
                 {"plst", plst},
                 {"fact", LE32(6)},
                 {"data", kSamples},
                 {"cue ", LE32(0)},
                 {"DISP", disp2}}),
         kImaFormat,
         {{"DISP", disp1}, {"plst", plst}, {"DISP", disp2}},
         12,
         Bytes(kSamples.begin(), kSamples.begin() + 4)},
        {"EmptyKeptChunkLeftOut",
         WaveOf({{"DISP", {}}, {"fmt ", kPcmIn}, {"plst", plst}, {"data", kSamples}}),
         kImaFormat,
         {{"plst", plst}},
         12,
         Bytes(kSamples.begin(), kSamples.begin() + 4)},
        {"IdsComparedExactly",
         WaveOf({{"disp", disp2}, {"PLST", plst}, {"fmt ", kPcmIn}, {"data", kSamples}}),
         kImaFormat,
         {},
         12,
         Bytes(kSamples.begin(), kSamples.begin() + 4)},
        {"EmptyDataChunk",
         WaveOf({{"fmt ", kPcmIn}, {"data", {}}, {"DISP", disp2}}),
         kImaFormat,
         {{"DISP", disp2}},
         0,
         Bytes{'D', 'I', 'S', 'P'}},
        {"FirstOfTwoDataChunks",
         WaveOf({{"fmt ", kPcmIn}, {"data", kSamples}, {"data", Samples(30, 9)}}),
         kImaFormat,
         {},
         12,
         Bytes(kSamples.begin(), kSamples.begin() + 4)},
        // A kept chunk that the file ends inside is left out whole; the form's size allows it.
        {"CutKeptChunkLeftOut",
         Cat({Header("RIFF", 4 + 24 + 8 + 12 + 8 + 100), Text("WAVE"), Chunk({"fmt ", kPcmIn}),
              Chunk({"data", kSamples}), Header("DISP", 100), LE32(1), Text("short")}),
         kImaFormat,
         {},
         12,
         Bytes(kSamples.begin(), kSamples.begin() + 4)},
    };
}

class WaveLayout : public ::testing::TestWithParam<LayoutCase> {};

}  // namespace

TEST_P(WaveLayout, KeptChunksThenFmtThenData)
{
    const LayoutCase &c = GetParam();
    const Bytes converted = Samples(7, 0x90);
    Written w = Begin(c.input, c.format, converted);
    ASSERT_EQ(w.mmr, MMSYSERR_NOERROR);
    EXPECT_EQ(w.cbData, c.cbData);
    EXPECT_EQ(w.atInput, c.atSamples) << "the input must stand at the first sample";

    const DWORD cbFormat = WaveFormatSize(AsFormat(c.format));
    Bytes want = Text("WAVE");
    for (const ChunkRow &row : c.kept)
        want = Cat({want, Chunk(row)});
    want = Cat({want, Chunk({"fmt ", Bytes(c.format.begin(), c.format.begin() + cbFormat)}),
                Chunk({"data", converted})});
    EXPECT_TRUE(SameBytes(w.output, Chunk({"RIFF", want})));
}

INSTANTIATE_TEST_SUITE_P(Inputs, WaveLayout, ::testing::ValuesIn(LayoutCases()),
                         [](const ::testing::TestParamInfo<LayoutCase> &info) {
                             return std::string(info.param.pszName);
                         });

namespace {

struct FailureCase {
    const char *pszName;
    Bytes input;
    MMRESULT mmrWant;
    // What the closed output holds inside its form: the kept chunks copied before the failure.
    std::vector<ChunkRow> kept;
    bool fFmtOpen;  // the failure came with the fmt chunk open
    DWORD cbFormatBlock = 50;
};

void PrintTo(const FailureCase &c, std::ostream *pos)
{
    *pos << c.pszName;
}

std::vector<FailureCase> FailureCases()
{
    const Bytes disp = Cat({LE32(1), Text("abcd")});
    const Bytes body = Cat({Chunk({"DISP", disp}), Chunk({"fmt ", kPcmIn})});
    return {
        {"NotRiff", Cat({Text("RIFX"), LE32(4), Text("WAVE")}), MMIOERR_CHUNKNOTFOUND, {}, false},
        {"NotWave", vxtest::Riff("AVI ", {{"data", kSamples}}), MMIOERR_CHUNKNOTFOUND, {}, false},
        {"EmptyFile", {}, MMIOERR_CHUNKNOTFOUND, {}, false},
        {"NoDataChunk",
         WaveOf({{"DISP", disp}, {"fmt ", kPcmIn}}),
         MMIOERR_CHUNKNOTFOUND,
         {{"DISP", disp}},
         false},
        // The data chunk lies behind the form's end: it does not belong to the form.
        {"DataBehindTheForm",
         Cat({Header("RIFF", DWORD(4 + body.size())), Text("WAVE"), body, Chunk({"data", kSamples})}),
         MMIOERR_CHUNKNOTFOUND,
         {{"DISP", disp}},
         false},
        // Only the header fits in the form; its data would run past the form's end.
        {"ChunkRunsPastTheForm",
         Cat({Header("RIFF", DWORD(4 + body.size() + 8 + 4)), Text("WAVE"), body,
              Header("data", 12), kSamples}),
         MMSYSERR_ERROR,
         {{"DISP", disp}},
         false},
        {"HugeChunkSize",
         Cat({Header("RIFF", DWORD(4 + body.size() + 8)), Text("WAVE"), body,
              Header("plst", 0xFFFFFFF0u)}),
         MMSYSERR_ERROR,
         {{"DISP", disp}},
         false},
        {"FormatLargerThanItsBlock",
         WaveOf({{"fmt ", kPcmIn}, {"data", kSamples}}),
         MMSYSERR_ERROR,
         {},
         false,
         19},
    };
}

class WaveLayoutFailure : public ::testing::TestWithParam<FailureCase> {};

}  // namespace

TEST_P(WaveLayoutFailure, AnswersTheCodeAndLeavesAClosedForm)
{
    const FailureCase &c = GetParam();
    Written w = Begin(c.input, kImaFormat, {}, 4, c.cbFormatBlock);
    EXPECT_EQ(w.mmr, c.mmrWant);
    Bytes want = Text("WAVE");
    for (const ChunkRow &row : c.kept)
        want = Cat({want, Chunk(row)});
    EXPECT_TRUE(SameBytes(w.output, Chunk({"RIFF", want})));
}

INSTANTIATE_TEST_SUITE_P(Inputs, WaveLayoutFailure, ::testing::ValuesIn(FailureCases()),
                         [](const ::testing::TestParamInfo<FailureCase> &info) {
                             return std::string(info.param.pszName);
                         });

// A kept chunk whose block cannot be had is left out; the scan goes on with the next.
TEST(CopyWaveChunk, ChunkWithoutMemoryIsLeftOut)
{
    const Bytes disp = Cat({LE32(8), Samples(8, 3)});
    const Bytes plst = Cat({LE32(1), LE32(7), LE32(0), LE32(3)});
    const Bytes input = WaveOf(
        {{"DISP", disp}, {"plst", plst}, {"fmt ", kPcmIn}, {"data", kSamples}});
    SetGlobalAllocFailure(1);
    Written w = Begin(input, kImaFormat);
    SetGlobalAllocFailure(0);
    ASSERT_EQ(w.mmr, MMSYSERR_NOERROR);
    Bytes want = Cat({Text("WAVE"), Chunk({"plst", plst}),
                      Chunk({"fmt ", Bytes(kImaFormat.begin(), kImaFormat.begin() + 20)}),
                      Chunk({"data", {}})});
    EXPECT_TRUE(SameBytes(w.output, Chunk({"RIFF", want})));
}

// The copy on its own: same ID, size and bytes, and the answer says whether it was made.
TEST(CopyWaveChunk, CopiesWholeOrNotAtAll)
{
    const struct {
        const char *pszName;
        Bytes file;  // the input: one chunk header and what follows it
        ChunkCopy want;
    } rows[] = {
        {"even", Cat({Header("DISP", 4), Text("abcd")}), ChunkCopy::Copied},
        {"odd", Cat({Header("DISP", 3), Text("abc"), {0}}), ChunkCopy::Copied},
        {"odd without its pad", Cat({Header("plst", 3), Text("abc")}), ChunkCopy::Copied},
        {"empty", Header("DISP", 0), ChunkCopy::LeftOut},
        {"cut", Cat({Header("DISP", 9), Text("abcd")}), ChunkCopy::LeftOut},
    };
    for (const auto &row : rows) {
        MemFile src(row.file), dst({});
        HMMIO hmmioSrc = src.get(), hmmioDst = dst.get();
        MMCKINFO ck = {};
        ASSERT_EQ(RiffDescend(hmmioSrc, &ck, nullptr, 0), MMSYSERR_NOERROR) << row.pszName;
        EXPECT_EQ(CopyWaveChunk(hmmioSrc, hmmioDst, &ck), row.want) << row.pszName;
        const Bytes got = dst.Contents();
        Bytes want;
        if (row.want == ChunkCopy::Copied) {
            Bytes data(row.file.begin() + 8, row.file.begin() + 8 + ck.cksize);
            want = Chunk({row.file[0] == 'D' ? "DISP" : "plst", data});
        }
        EXPECT_TRUE(SameBytes(got, want)) << row.pszName;
    }
}

// A copy that fails once its output chunk is begun takes it back: the next chunk is written
// over it, as though it had never been begun.
TEST(CopyWaveChunk, FailedOutputStepLeavesNothingBehind)
{
    const Bytes disp = Cat({LE32(8), Samples(4, 3)});
    const Bytes plst = Cat({LE32(1), LE32(7), LE32(0), LE32(3)});  // longer: covers the DISP
    const Bytes input = Cat({Chunk({"DISP", disp}), Chunk({"plst", plst})});
    // The copy's file steps: two seeks that measure the input, its read, then the output's
    // chunk header, bytes and ascent.
    const struct {
        const char *pszStep;
        int nFail;
    } rows[] = {{"read", 3}, {"header", 4}, {"bytes", 5}, {"ascent", 6}};
    for (const auto &row : rows) {
        MemFile src(input), dst({});
        HMMIO hmmioSrc = src.get(), hmmioDst = dst.get();
        MMCKINFO ck = {};
        ASSERT_EQ(RiffDescend(hmmioSrc, &ck, nullptr, 0), MMSYSERR_NOERROR);
        SetRiffFailure(row.nFail);
        EXPECT_EQ(CopyWaveChunk(hmmioSrc, hmmioDst, &ck), ChunkCopy::LeftOut) << row.pszStep;
        SetRiffFailure(0);
        ASSERT_EQ(RiffSeek(hmmioSrc, LONG(ck.dwDataOffset + ck.cksize), SEEK_SET),
                  LONG(ck.dwDataOffset + ck.cksize));
        ASSERT_EQ(RiffDescend(hmmioSrc, &ck, nullptr, 0), MMSYSERR_NOERROR);
        EXPECT_EQ(CopyWaveChunk(hmmioSrc, hmmioDst, &ck), ChunkCopy::Copied) << row.pszStep;
        EXPECT_TRUE(SameBytes(dst.Contents(), Chunk({"plst", plst}))) << row.pszStep;
    }
}

// The file side as the conversion drives it (the output begun, converted bytes written into
// its data chunk, the output closed), with each file step in turn failing once. A success
// must leave the whole form: the size of the data to convert, fmt and data as written, and of
// the kept chunks any that were copied, since one that cannot be copied is left out.
// Past 4 GiB no RIFF size can count what was written, and the platform's positions, from
// which an ascent takes the sizes, wrap to small values: the close writes no size and fails.
TEST(CloseWaveOutput, FormPast4GiBGetsNoSizeAndFails)
{
    const Bytes input = WaveOf({{"fmt ", kPcmIn}, {"data", Samples(40, 7)}});
    Bytes block = kImaFormat;
    block.resize(50);
    for (const unsigned long long qwCounted : {33ull, 0xFFFFFFF0ull}) {
        SCOPED_TRACE(qwCounted);
        MemFile src(input), dst({});
        HMMIO hmmioSrc = src.get(), hmmioDst = dst.get();
        WaveOutput wo;
        ASSERT_EQ(BeginWaveOutput(hmmioSrc, hmmioDst, AsFormat(block), 50, &wo), 0u);
        const Bytes converted = Samples(33, 0x90);
        ASSERT_EQ(RiffWrite(hmmioDst, converted.data(), 33), 33);
        wo.qwDataOut = qwCounted;
        const Bytes before = dst.Contents();
        const MMRESULT mmr = CloseWaveOutput(hmmioDst, &wo);
        EXPECT_FALSE(wo.fRiffOpen || wo.fChunkOpen);
        const Bytes after = dst.Contents();
        if (qwCounted == 33) {
            EXPECT_EQ(mmr, 0u);
            EXPECT_NE(after, before) << "the sizes are written";
        } else {
            EXPECT_EQ(mmr, MMRESULT(MMIOERR_CANNOTWRITE));
            EXPECT_TRUE(SameBytes(after, before)) << "no size written";
        }
    }
}

TEST(WaveOutputFaults, ASuccessLeavesTheWholeForm)
{
    const Bytes disp = Cat({LE32(1), Text("label")});
    const Bytes plst = Cat({LE32(1), LE32(7), LE32(0), LE32(3)});
    const Bytes input = WaveOf(
        {{"DISP", disp}, {"fmt ", kPcmIn}, {"data", Samples(400, 7)}, {"plst", plst}});
    const Bytes converted = Samples(33, 0x90);  // odd: the data chunk's ascent pads it
    const Bytes tail = Cat({Chunk({"fmt ", Bytes(kImaFormat.begin(), kImaFormat.begin() + 20)}),
                            Chunk({"data", converted})});
    const Bytes whole = Chunk(
        {"RIFF", Cat({Text("WAVE"), Chunk({"DISP", disp}), Chunk({"plst", plst}), tail})});
    const Bytes successes[] = {
        whole,
        Chunk({"RIFF", Cat({Text("WAVE"), Chunk({"DISP", disp}), tail})}),
        Chunk({"RIFF", Cat({Text("WAVE"), Chunk({"plst", plst}), tail})}),
        Chunk({"RIFF", Cat({Text("WAVE"), tail})}),
    };
    Bytes block = kImaFormat;
    block.resize(50);
    for (int n = 1;; ++n) {
        ASSERT_LT(n, 200) << "the run never came to an end";
        SCOPED_TRACE("file step " + std::to_string(n) + " fails");
        MemFile src(input), dst({});
        HMMIO hmmioSrc = src.get(), hmmioDst = dst.get();
        WaveOutput wo;
        SetRiffFailure(n);
        MMRESULT mmr = BeginWaveOutput(hmmioSrc, hmmioDst, AsFormat(block), 50, &wo);
        const LONG cbConverted = LONG(converted.size());
        if (mmr == MMSYSERR_NOERROR &&
            RiffWrite(hmmioDst, converted.data(), cbConverted) != cbConverted)
            mmr = MMSYSERR_ERROR;
        const MMRESULT mmrClose = CloseWaveOutput(hmmioDst, &wo);
        if (mmr == MMSYSERR_NOERROR)
            mmr = mmrClose;
        // A step behind the run takes the failure once every step of the run has had it.
        const bool fPastTheRun = RiffSeek(hmmioDst, 0, SEEK_CUR) == -1;
        SetRiffFailure(0);
        const Bytes output = dst.Contents();
        if (fPastTheRun) {
            EXPECT_EQ(mmr, MMSYSERR_NOERROR);
            EXPECT_TRUE(SameBytes(output, whole));
        }
        if (mmr == MMSYSERR_NOERROR) {
            EXPECT_EQ(wo.cbData, 400u);
            EXPECT_TRUE(std::find(std::begin(successes), std::end(successes), output) !=
                        std::end(successes))
                << "a success left " << output.size() << " bytes that are not the form";
        }
        if (fPastTheRun)
            break;
    }
}

// The formats the ACM is handed: a zero field, a PCM record whose fields disagree, or extra
// bytes the record does not hold are refused as the ACM refuses a record it cannot take.
TEST(CheckSourceFormat, RefusesWhatTheAcmCannotSurvive)
{
    const WAVEFORMATEX pcm = {WAVE_FORMAT_PCM, 2, 22050, 88200, 4, 16, 0};
    const WAVEFORMATEX ima = {0x11, 1, 22050, 11100, 512, 4, 2};
    const struct {
        const char *pszWhat;
        WAVEFORMATEX wfx;
        DWORD cbFormat;
        MMRESULT mmr;
    } rows[] = {
        {"PCM", pcm, 16, MMSYSERR_NOERROR},
        {"PCM, any cbSize", {WAVE_FORMAT_PCM, 2, 22050, 88200, 4, 16, 0xFFFF}, 16, 0},
        {"12-bit PCM in 2 bytes", {WAVE_FORMAT_PCM, 1, 8000, 16000, 2, 12, 0}, 16, 0},
        {"no channels", {WAVE_FORMAT_PCM, 0, 22050, 88200, 4, 16, 0}, 16, MMSYSERR_INVALPARAM},
        {"no rate", {WAVE_FORMAT_PCM, 2, 0, 88200, 4, 16, 0}, 16, MMSYSERR_INVALPARAM},
        {"no byte rate", {WAVE_FORMAT_PCM, 2, 22050, 0, 4, 16, 0}, 16, MMSYSERR_INVALPARAM},
        {"no block", {WAVE_FORMAT_PCM, 2, 22050, 88200, 0, 16, 0}, 16, MMSYSERR_INVALPARAM},
        {"no bits", {WAVE_FORMAT_PCM, 2, 22050, 88200, 4, 0, 0}, 16, MMSYSERR_INVALPARAM},
        {"block not the frame", {WAVE_FORMAT_PCM, 2, 22050, 44100, 2, 16, 0}, 16, MMSYSERR_INVALPARAM},
        {"byte rate not rate x block",
         {WAVE_FORMAT_PCM, 2, 22050, 88201, 4, 16, 0},
         16,
         MMSYSERR_INVALPARAM},
        {"byte rate that wraps",
         {WAVE_FORMAT_PCM, 2, 0x40000001, 4, 4, 16, 0},
         16,
         MMSYSERR_INVALPARAM},
        {"PCM chunk too short", pcm, 14, MMSYSERR_INVALPARAM},
        {"IMA, extra bytes held", ima, 20, MMSYSERR_NOERROR},
        {"IMA, extra bytes not held", ima, 19, MMSYSERR_INVALPARAM},
        {"A-law in a 16-byte chunk", {6, 1, 8000, 8000, 1, 8, 0}, 16, MMSYSERR_NOERROR},
        {"A-law claiming extra bytes in 16", {6, 1, 8000, 8000, 1, 8, 2}, 16, MMSYSERR_INVALPARAM},
        {"IMA, no byte rate", {0x11, 1, 22050, 0, 512, 4, 2}, 20, MMSYSERR_INVALPARAM},
    };
    for (const auto &row : rows) {
        EXPECT_EQ(CheckSourceFormat(&row.wfx, row.cbFormat), row.mmr) << row.pszWhat;
    }
    EXPECT_EQ(CheckSourceFormat(nullptr, 18), MMSYSERR_INVALPARAM);
}
