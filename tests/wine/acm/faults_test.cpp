// Every way vxWFLTConvertWAV can fail, one row each: the failure is made by a damaged input or
// by a double in the DLL's import table that answers one call with a failure. Each row states
// the result, what the destination holds (closed), and that the stream, the buffers and the
// progress dialog are gone. A sweep then fails each call of each file function in turn: a
// success must still hold the whole conversion.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "acm/acm_fixture.h"
#include "harness.h"

using namespace acm;

namespace {

enum class Fn {
    None,
    Metrics,
    GlobalAlloc,
    StreamSize,
    PrepareHeader,
    CreateChunk,
    Write,
    WriteAndSeek,  // a write, and the next file call if it is a seek
    Ascend,
    AscendFmt,   // the output fmt chunk's ascent
    AscendData,  // the output data chunk's
    AscendRiff,  // the output RIFF chunk's
    Seek,
    SeekBehindType,  // the seek to just behind the input's form type
    SeekBack,        // a seek back over bytes the codec did not take
    Descend,
    Convert,
    Read,
};

// Which call fails and how; the counters of the calls seen.
struct FaultPlan {
    Fn fn = Fn::None;
    int nth = 0;
    LONG lAnswer = 0;
    int aCalls[32] = {};
    bool fFailNextSeek = false;
    int nOpens = 0, nCloses = 0;
    int nAllocs = 0, nFrees = 0;
    std::vector<DWORD> produced;  // bytes of each successful conversion call
};

FaultPlan g_plan;

bool Strikes(Fn fn)
{
    return g_plan.fn == fn && ++g_plan.aCalls[int(fn)] == g_plan.nth;
}

// Any other file call disarms WriteAndSeek: only a seek straight after its write fails.
void FileCall()
{
    g_plan.fFailNextSeek = false;
}

// The platform's functions behind the doubles.
struct Originals {
    decltype(&acmMetrics) metrics;
    decltype(&GlobalAlloc) alloc;
    decltype(&GlobalFree) free;
    decltype(&acmStreamSize) size;
    decltype(&acmStreamPrepareHeader) prepare;
    decltype(&acmStreamOpen) open;
    decltype(&acmStreamClose) close;
    decltype(&acmStreamConvert) convert;
    decltype(&mmioCreateChunk) create;
    decltype(&mmioWrite) write;
    decltype(&mmioAscend) ascend;
    decltype(&mmioSeek) seek;
    decltype(&mmioRead) read;
    decltype(&mmioDescend) descend;
} g_real;

MMRESULT ACMAPI MetricsDouble(HACMOBJ hao, UINT uMetric, LPVOID pMetric)
{
    return Strikes(Fn::Metrics) ? MMRESULT(g_plan.lAnswer) : g_real.metrics(hao, uMetric, pMetric);
}

HGLOBAL WINAPI AllocDouble(UINT uFlags, SIZE_T cb)
{
    if (Strikes(Fn::GlobalAlloc))
        return nullptr;
    HGLOBAL h = g_real.alloc(uFlags, cb);
    g_plan.nAllocs += h != nullptr;
    return h;
}

HGLOBAL WINAPI FreeDouble(HGLOBAL h)
{
    ++g_plan.nFrees;
    return g_real.free(h);
}

MMRESULT ACMAPI SizeDouble(HACMSTREAM has, DWORD cbInput, LPDWORD pcbOutput, DWORD fdw)
{
    return Strikes(Fn::StreamSize) ? MMRESULT(g_plan.lAnswer)
                                   : g_real.size(has, cbInput, pcbOutput, fdw);
}

MMRESULT ACMAPI PrepareDouble(HACMSTREAM has, LPACMSTREAMHEADER pash, DWORD fdw)
{
    return Strikes(Fn::PrepareHeader) ? MMRESULT(g_plan.lAnswer) : g_real.prepare(has, pash, fdw);
}

MMRESULT ACMAPI OpenDouble(LPHACMSTREAM phas, HACMDRIVER had, LPWAVEFORMATEX pwfxSrc,
                           LPWAVEFORMATEX pwfxDst, LPWAVEFILTER pwfltr, DWORD_PTR dwCallback,
                           DWORD_PTR dwInstance, DWORD fdwOpen)
{
    MMRESULT mmr = g_real.open(phas, had, pwfxSrc, pwfxDst, pwfltr, dwCallback, dwInstance, fdwOpen);
    g_plan.nOpens += mmr == MMSYSERR_NOERROR;
    return mmr;
}

MMRESULT ACMAPI CloseDouble(HACMSTREAM has, DWORD fdw)
{
    ++g_plan.nCloses;
    return g_real.close(has, fdw);
}

MMRESULT ACMAPI ConvertDouble(HACMSTREAM has, LPACMSTREAMHEADER pash, DWORD fdw)
{
    if (Strikes(Fn::Convert))
        return MMRESULT(g_plan.lAnswer);
    MMRESULT mmr = g_real.convert(has, pash, fdw);
    if (mmr == MMSYSERR_NOERROR)
        g_plan.produced.push_back(pash->cbDstLengthUsed);
    return mmr;
}

MMRESULT WINAPI CreateDouble(HMMIO hmmio, LPMMCKINFO pck, UINT uFlags)
{
    FileCall();
    return Strikes(Fn::CreateChunk) ? MMRESULT(g_plan.lAnswer) : g_real.create(hmmio, pck, uFlags);
}

// A failing write writes nothing and answers the plan's count.
LONG WINAPI WriteDouble(HMMIO hmmio, const char *pch, LONG cch)
{
    FileCall();
    if (Strikes(Fn::Write))
        return g_plan.lAnswer;
    if (Strikes(Fn::WriteAndSeek)) {
        g_plan.fFailNextSeek = true;
        return g_plan.lAnswer;
    }
    return g_real.write(hmmio, pch, cch);
}

// The output chunk whose ascent the plan fails; the output's chunks are the dirty ones.
FOURCC AscentFailed(Fn fn)
{
    switch (fn) {
    case Fn::AscendFmt:
        return mmioFOURCC('f', 'm', 't', ' ');
    case Fn::AscendData:
        return mmioFOURCC('d', 'a', 't', 'a');
    case Fn::AscendRiff:
        return FOURCC_RIFF;
    default:
        return 0;
    }
}

MMRESULT WINAPI AscendDouble(HMMIO hmmio, LPMMCKINFO pck, UINT uFlags)
{
    FileCall();
    const bool fKeyed = (pck->dwFlags & MMIO_DIRTY) && pck->ckid == AscentFailed(g_plan.fn);
    if (Strikes(Fn::Ascend) || (fKeyed && Strikes(g_plan.fn)))
        return MMRESULT(g_plan.lAnswer);
    return g_real.ascend(hmmio, pck, uFlags);
}

constexpr LONG kBehindFormType = 12;  // the input's RIFF header and its type

LONG WINAPI SeekDouble(HMMIO hmmio, LONG lOffset, int iOrigin)
{
    if (g_plan.fFailNextSeek) {
        g_plan.fFailNextSeek = false;
        return -1;
    }
    const bool fBehindType = lOffset == kBehindFormType && iOrigin == SEEK_SET;
    const bool fBack = lOffset < 0 && iOrigin == SEEK_CUR;
    if (Strikes(Fn::Seek) || (fBehindType && Strikes(Fn::SeekBehindType)) ||
        (fBack && Strikes(Fn::SeekBack)))
        return g_plan.lAnswer;
    return g_real.seek(hmmio, lOffset, iOrigin);
}

MMRESULT WINAPI DescendDouble(HMMIO hmmio, LPMMCKINFO pck, const MMCKINFO *pckParent, UINT uFlags)
{
    FileCall();
    return Strikes(Fn::Descend) ? MMRESULT(g_plan.lAnswer)
                                : g_real.descend(hmmio, pck, pckParent, uFlags);
}

LONG WINAPI ReadDouble(HMMIO hmmio, HPSTR pch, LONG cch)
{
    FileCall();
    return Strikes(Fn::Read) ? g_plan.lAnswer : g_real.read(hmmio, pch, cch);
}

// Puts every double in place for the scope of a test.
class Doubles {
public:
    Doubles()
    {
        Add("MSACM32.dll", "acmMetrics", &MetricsDouble, &g_real.metrics);
        Add("KERNEL32.dll", "GlobalAlloc", &AllocDouble, &g_real.alloc);
        Add("KERNEL32.dll", "GlobalFree", &FreeDouble, &g_real.free);
        Add("MSACM32.dll", "acmStreamSize", &SizeDouble, &g_real.size);
        Add("MSACM32.dll", "acmStreamPrepareHeader", &PrepareDouble, &g_real.prepare);
        Add("MSACM32.dll", "acmStreamOpen", &OpenDouble, &g_real.open);
        Add("MSACM32.dll", "acmStreamClose", &CloseDouble, &g_real.close);
        Add("MSACM32.dll", "acmStreamConvert", &ConvertDouble, &g_real.convert);
        Add("WINMM.dll", "mmioCreateChunk", &CreateDouble, &g_real.create);
        Add("WINMM.dll", "mmioWrite", &WriteDouble, &g_real.write);
        Add("WINMM.dll", "mmioAscend", &AscendDouble, &g_real.ascend);
        Add("WINMM.dll", "mmioSeek", &SeekDouble, &g_real.seek);
        Add("WINMM.dll", "mmioRead", &ReadDouble, &g_real.read);
        Add("WINMM.dll", "mmioDescend", &DescendDouble, &g_real.descend);
    }
    bool ok() const
    {
        for (const auto &p : patches_)
            if (!p->ok())
                return false;
        return true;
    }

private:
    template <typename Fn>
    void Add(const char *pszDll, const char *pszName, Fn pfnDouble, Fn *ppfnReal)
    {
        patches_.push_back(std::make_unique<ImportPatch>(TestDll(), pszDll, pszName,
                                                         reinterpret_cast<const void *>(pfnDouble)));
        *ppfnReal = patches_.back()->original<Fn>();
    }
    std::vector<std::unique_ptr<ImportPatch>> patches_;
};

enum class Dst { Untouched, Null, Block };

// What the library took is given back: streams closed, buffers and copy blocks freed, the
// destination format block alone kept for the host (the harness frees it after the doubles
// are gone).
void ExpectGivenBack(Dst dst)
{
    EXPECT_EQ(g_plan.nOpens, g_plan.nCloses) << "a stream was left open";
    EXPECT_EQ(g_plan.nAllocs - g_plan.nFrees, dst == Dst::Block ? 1 : 0) << "a block was not freed";
    EXPECT_TRUE(ThreadDialogs().empty()) << "the progress dialog is still up";
}

// The chunk IDs of a row whose failure came in writing a size or putting the output back:
// the file then keeps what it has, which is the host's to discard, and is not looked at.
constexpr const char *kLeftAsItIs = "(left as it is)";

struct FaultRow {
    const char *pszName;
    Fn fn;
    int nth;
    LONG lAnswer;
    MMRESULT mmrWant;
    Dst dst;
    // The closed output: nullptr for an empty file, kLeftAsItIs, else its chunk IDs.
    const char *pszIds;
    // Buffers converted and written before the failure (data holds their output).
    int nBuffersWritten = 0;
    const char *pszInput = "good";  // good, notwave, nodata, pastform, zeroalign
};

void PrintTo(const FaultRow &row, std::ostream *pos)
{
    *pos << row.pszName;
}

// The input: a DISP chunk, fmt, and 2.5 seconds of 16-bit mono at 22050 Hz. Its calls, in
// order: GlobalAlloc format block, source buffer, destination buffer, the DISP copy;
// mmioCreateChunk RIFF, DISP, fmt, data; mmioWrite DISP, fmt, then one per buffer; mmioRead
// the form's type, the DISP, then one per buffer; mmioDescend the RIFF form, then the scan's.
std::vector<FaultRow> FaultRows()
{
    return {
        {"Converted", Fn::None, 0, 0, MMSYSERR_NOERROR, Dst::Block, "DISP fmt  data", 3},
        {"MetricsFail", Fn::Metrics, 1, MMSYSERR_NOTSUPPORTED, MMSYSERR_NOTSUPPORTED,
         Dst::Untouched, nullptr},
        {"NoFormatBlock", Fn::GlobalAlloc, 1, 0, MMSYSERR_ERROR, Dst::Null, nullptr},
        {"StreamSizeFails", Fn::StreamSize, 1, MMSYSERR_INVALPARAM, MMSYSERR_INVALPARAM, Dst::Block,
         nullptr},
        {"NoSourceBuffer", Fn::GlobalAlloc, 2, 0, MMSYSERR_NOMEM, Dst::Block, nullptr},
        {"NoDestinationBuffer", Fn::GlobalAlloc, 3, 0, MMSYSERR_NOMEM, Dst::Block, nullptr},
        {"PrepareHeaderFails", Fn::PrepareHeader, 1, MMSYSERR_INVALHANDLE, MMSYSERR_INVALHANDLE,
         Dst::Block, nullptr},
        {"RiffNotCreated", Fn::CreateChunk, 1, MMIOERR_CANNOTWRITE, MMIOERR_CANNOTWRITE, Dst::Block,
         nullptr},
        // A kept chunk without memory is left out; the conversion goes on.
        {"NoBlockForKeptChunk", Fn::GlobalAlloc, 4, 0, MMSYSERR_NOERROR, Dst::Block, "fmt  data", 3},
        // So is one whose bytes cannot be written: fmt is written over its header.
        {"KeptChunkWriteShort", Fn::Write, 1, 3, MMSYSERR_NOERROR, Dst::Block, "fmt  data", 3},
        // Unless the output cannot be put back to that header either.
        {"KeptChunkNotTakenBack", Fn::WriteAndSeek, 1, 3, MMSYSERR_ERROR, Dst::Block, kLeftAsItIs},
        // A scan cut short still converts the whole data chunk.
        {"ScanCutShort", Fn::Descend, 2, MMIOERR_CHUNKNOTFOUND, MMSYSERR_NOERROR, Dst::Block,
         "fmt  data", 3},
        {"FmtNotCreated", Fn::CreateChunk, 3, MMIOERR_CANNOTWRITE, MMIOERR_CANNOTWRITE, Dst::Block,
         "DISP"},
        {"DataNotCreated", Fn::CreateChunk, 4, MMIOERR_CANNOTWRITE, MMIOERR_CANNOTWRITE, Dst::Block,
         "DISP fmt "},
        {"FormatWriteShort", Fn::Write, 2, 3, MMSYSERR_ERROR, Dst::Block, "DISP fmt "},
        {"FmtNotClosed", Fn::AscendFmt, 1, MMIOERR_CANNOTSEEK, MMIOERR_CANNOTSEEK, Dst::Block,
         "DISP fmt "},
        {"CannotSeekBehindFormType", Fn::SeekBehindType, 1, -1, MMSYSERR_ERROR, Dst::Block, "DISP"},
        {"ConvertFails", Fn::Convert, 2, MMSYSERR_INVALFLAG, MMSYSERR_INVALFLAG, Dst::Block,
         "DISP fmt  data", 1},
        {"ReadFails", Fn::Read, 4, -1, MMIOERR_CANNOTREAD, Dst::Block, "DISP fmt  data", 1},
        {"CannotSeekBack", Fn::SeekBack, 1, -1, MMIOERR_CANNOTSEEK, Dst::Block, "DISP fmt  data", 0},
        {"DataWriteShort", Fn::Write, 4, 100, MMSYSERR_ERROR, Dst::Block, "DISP fmt  data", 1},
        {"DataNotClosed", Fn::AscendData, 1, MMIOERR_CANNOTWRITE, MMIOERR_CANNOTWRITE, Dst::Block,
         kLeftAsItIs},
        {"RiffNotClosed", Fn::AscendRiff, 1, MMIOERR_CANNOTSEEK, MMIOERR_CANNOTSEEK, Dst::Block,
         kLeftAsItIs},
        {"NotAWaveFile", Fn::None, 0, 0, MMIOERR_CHUNKNOTFOUND, Dst::Block, "", 0, "notwave"},
        {"NoDataChunk", Fn::None, 0, 0, MMIOERR_CHUNKNOTFOUND, Dst::Block, "DISP", 0, "nodata"},
        {"ChunkRunsPastTheForm", Fn::None, 0, 0, MMSYSERR_ERROR, Dst::Block, "DISP", 0, "pastform"},
        {"ZeroBlockAlign", Fn::None, 0, 0, MMSYSERR_INVALPARAM, Dst::Untouched, nullptr, 0,
         "zeroalign"},
    };
}

class AcmFaults : public ::testing::TestWithParam<FaultRow> {};

}  // namespace

TEST_P(AcmFaults, AnswerTheCodeAndCleanUp)
{
    const FaultRow &row = GetParam();
    const std::string strInput = row.pszInput;
    Bytes src = PcmFormat(1, 16, 22050);
    const Bytes pcm = Tones(1, 22050, 22050 * 5 / 2);
    // Even-sized, so that no ascent writes a pad byte of its own.
    const Bytes disp = Cat({LE32(1), Text("labels")});
    const Bytes fmt(src.begin(), src.begin() + 16);
    Bytes input = WaveFile({{"DISP", disp}, {"fmt ", fmt}, {"data", pcm}});
    if (strInput == "notwave")
        input = riff_cases::Riff("AVI ", {{"DISP", disp}, {"data", pcm}});
    else if (strInput == "nodata")
        input = WaveFile({{"DISP", disp}, {"fmt ", fmt}});
    else if (strInput == "pastform")
        // The form ends behind the data chunk's header.
        input = Cat({Header("RIFF", DWORD(4 + Chunk({"DISP", disp}).size() +
                                          Chunk({"fmt ", fmt}).size() + 8)),
                     Text("WAVE"), Chunk({"DISP", disp}), Chunk({"fmt ", fmt}),
                     Header("data", DWORD(pcm.size())), pcm});
    else if (strInput == "zeroalign")
        reinterpret_cast<WAVEFORMATEX *>(src.data())->nBlockAlign = 0;

    g_plan = FaultPlan{};
    ConvertResult r;
    {
        Doubles doubles;
        ASSERT_TRUE(doubles.ok());
        g_plan.fn = row.fn;
        g_plan.nth = row.nth;
        g_plan.lAnswer = row.lAnswer;
        r = ConvertWave(input, src, kTagIma);
    }
    EXPECT_EQ(r.mmr, row.mmrWant);
    if (row.fn != Fn::None) {
        EXPECT_GE(g_plan.aCalls[int(row.fn)], row.nth) << "the failing call was never made";
    }

    switch (row.dst) {
    case Dst::Untouched:
        EXPECT_FALSE(r.fDstSet);
        break;
    case Dst::Null:
        EXPECT_TRUE(r.fDstSet && r.fDstNull);
        break;
    case Dst::Block:
        ASSERT_TRUE(r.fDstSet && !r.fDstNull);
        EXPECT_EQ(AsFormat(r.dstFormat)->wFormatTag, kTagIma);
        break;
    }
    ExpectGivenBack(row.dst);

    if (!row.pszIds) {
        EXPECT_TRUE(r.output.empty()) << r.output.size() << " bytes written";
        return;
    }
    if (row.pszIds == kLeftAsItIs)
        return;
    ParsedWave w = ParseWave(r.output);
    ASSERT_TRUE(w.fValid) << "the output is not a closed RIFF form: " << w.problem;
    EXPECT_EQ(IdList(w), std::string(*row.pszIds ? row.pszIds : "(none)"));
    if (const Bytes *pDisp = w.Find("DISP")) {
        EXPECT_EQ(*pDisp, disp);
    }
    if (const Bytes *pFmt = w.Find("fmt ")) {
        EXPECT_TRUE(pFmt->empty() || *pFmt == r.dstFormat);
    }
    if (const Bytes *pData = w.Find("data")) {
        EXPECT_GE(g_plan.produced.size(), size_t(row.nBuffersWritten))
            << "fewer buffers were converted than were to be written";
        size_t cbWant = 0;
        for (int i = 0; i < row.nBuffersWritten && size_t(i) < g_plan.produced.size(); ++i)
            cbWant += g_plan.produced[size_t(i)];
        const Bytes ref = ReferenceConvert(src, r.dstFormat, pcm);
        EXPECT_EQ(pData->size(), cbWant);
        EXPECT_TRUE(*pData == Bytes(ref.begin(), ref.begin() + std::min(cbWant, ref.size())))
            << "the data written is not the start of the conversion";
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, AcmFaults, ::testing::ValuesIn(FaultRows()),
                         [](const ::testing::TestParamInfo<FaultRow> &ti) {
                             return std::string(ti.param.pszName);
                         });

namespace {

struct SweepRow {
    const char *pszName;
    Fn fn;
    LONG lAnswer;  // what each failing call answers
};

void PrintTo(const SweepRow &row, std::ostream *pos)
{
    *pos << row.pszName;
}

bool SameChunk(const ParsedChunk &a, const ParsedChunk &b)
{
    return a.id == b.id && a.data == b.data;
}

// got is want (kept chunks, fmt, data) with none, some or all of the kept chunks left out.
::testing::AssertionResult WholeBarKeptChunks(const ParsedWave &got, const ParsedWave &want)
{
    const size_t nGot = got.chunks.size(), nWant = want.chunks.size();
    if (nGot < 2 || !SameChunk(got.chunks[nGot - 2], want.chunks[nWant - 2]) ||
        !SameChunk(got.chunks[nGot - 1], want.chunks[nWant - 1]))
        return ::testing::AssertionFailure()
               << "fmt and data are not the conversion's (" << IdList(got) << ")";
    size_t j = 0;
    for (size_t i = 0; i + 2 < nGot; ++i, ++j) {
        while (j + 2 < nWant && !SameChunk(got.chunks[i], want.chunks[j]))
            ++j;
        if (j + 2 == nWant)
            return ::testing::AssertionFailure()
                   << "kept chunk " << i << " (" << got.chunks[i].id << ") is not the input's";
    }
    return ::testing::AssertionSuccess();
}

class AcmFaultSweep : public ::testing::TestWithParam<SweepRow> {};

}  // namespace

// Each call of one file function fails in turn, once, on an input with kept chunks before and
// after its data. Whatever the answer, the library cleans up; when it answers 0, the output is
// the conversion's, bar kept chunks that could not be copied.
TEST_P(AcmFaultSweep, ASuccessHoldsTheWholeConversion)
{
    const SweepRow &row = GetParam();
    const Bytes src = PcmFormat(1, 16, 22050);
    const Bytes plst = Cat({LE32(1), LE32(7), LE32(0), LE32(3)});
    const Bytes input = WaveFile({{"DISP", Cat({LE32(1), Text("labels")})},
                                  {"fmt ", Bytes(src.begin(), src.begin() + 16)},
                                  {"data", Tones(1, 22050, 22050 * 5 / 2)},
                                  {"plst", plst}});
    const ConvertResult good = ConvertWave(input, src, kTagIma);
    ASSERT_EQ(good.mmr, MMSYSERR_NOERROR);
    const ParsedWave want = ParseWave(good.output);
    ASSERT_EQ(IdList(want), "DISP plst fmt  data");

    for (int n = 1;; ++n) {
        ASSERT_LT(n, 200) << "the calls never came to an end";
        SCOPED_TRACE("call " + std::to_string(n) + " fails");
        g_plan = FaultPlan{};
        ConvertResult r;
        {
            Doubles doubles;
            ASSERT_TRUE(doubles.ok());
            g_plan.fn = row.fn;
            g_plan.nth = n;
            g_plan.lAnswer = row.lAnswer;
            r = ConvertWave(input, src, kTagIma);
        }
        if (g_plan.aCalls[int(row.fn)] < n)
            break;  // each call has failed once
        ExpectGivenBack(Dst::Block);
        if (r.mmr != MMSYSERR_NOERROR)
            continue;
        const ParsedWave w = ParseWave(r.output);
        ASSERT_TRUE(w.fValid) << "answered 0, left no closed form: " << w.problem;
        EXPECT_TRUE(WholeBarKeptChunks(w, want));
    }
}

INSTANTIATE_TEST_SUITE_P(
    Calls, AcmFaultSweep,
    ::testing::Values(SweepRow{"Write", Fn::Write, -1}, SweepRow{"Read", Fn::Read, -1},
                      SweepRow{"Seek", Fn::Seek, -1},
                      SweepRow{"CreateChunk", Fn::CreateChunk, MMIOERR_CANNOTWRITE},
                      SweepRow{"Ascend", Fn::Ascend, MMIOERR_CANNOTWRITE},
                      SweepRow{"Descend", Fn::Descend, MMIOERR_CHUNKNOTFOUND}),
    [](const ::testing::TestParamInfo<SweepRow> &ti) { return std::string(ti.param.pszName); });
