// Every way vxWFLTConvertWAV can fail, one row each: the failure is made by a damaged input or
// by a double in the DLL's import table that answers one call with a failure. Each row states
// the result, what the destination holds (closed), and that the stream, the buffers and the
// progress dialog are gone.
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
    AscendFmt,        // the output fmt chunk's ascent
    SeekBehindType,   // the seek to just behind the input's form type
    Convert,
    Read,
};

// Which call fails and how; the counters of the calls seen.
struct FaultPlan {
    Fn fn = Fn::None;
    int nth = 0;
    LONG lAnswer = 0;
    int aCalls[16] = {};
    int nOpens = 0, nCloses = 0;
    int nAllocs = 0, nFrees = 0;
    std::vector<DWORD> produced;  // bytes of each successful conversion call
};

FaultPlan g_plan;

bool Strikes(Fn fn)
{
    return g_plan.fn == fn && ++g_plan.aCalls[int(fn)] == g_plan.nth;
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
    return Strikes(Fn::CreateChunk) ? MMRESULT(g_plan.lAnswer) : g_real.create(hmmio, pck, uFlags);
}

// A failing write writes nothing and answers the plan's count.
LONG WINAPI WriteDouble(HMMIO hmmio, const char *pch, LONG cch)
{
    return Strikes(Fn::Write) ? g_plan.lAnswer : g_real.write(hmmio, pch, cch);
}

MMRESULT WINAPI AscendDouble(HMMIO hmmio, LPMMCKINFO pck, UINT uFlags)
{
    if (pck->ckid == mmioFOURCC('f', 'm', 't', ' ') && (pck->dwFlags & MMIO_DIRTY) &&
        Strikes(Fn::AscendFmt))
        return MMRESULT(g_plan.lAnswer);
    return g_real.ascend(hmmio, pck, uFlags);
}

constexpr LONG kBehindFormType = 12;  // the input's RIFF header and its type

LONG WINAPI SeekDouble(HMMIO hmmio, LONG lOffset, int iOrigin)
{
    if (lOffset == kBehindFormType && iOrigin == SEEK_SET && Strikes(Fn::SeekBehindType))
        return g_plan.lAnswer;
    return g_real.seek(hmmio, lOffset, iOrigin);
}

LONG WINAPI ReadDouble(HMMIO hmmio, HPSTR pch, LONG cch)
{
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
    }
    bool ok() const
    {
        for (const auto &p : patches_)
            if (!p->ok())
                return false;
        return true;
    }

private:
    template <typename Fn> void Add(const char *pszDll, const char *pszName, Fn pfnDouble, Fn *ppfnReal)
    {
        patches_.push_back(std::make_unique<ImportPatch>(TestDll(), pszDll, pszName,
                                                         reinterpret_cast<const void *>(pfnDouble)));
        *ppfnReal = patches_.back()->original<Fn>();
    }
    std::vector<std::unique_ptr<ImportPatch>> patches_;
};

enum class Dst { Untouched, Null, Block };

struct FaultRow {
    const char *pszName;
    Fn fn;
    int nth;
    LONG lAnswer;
    MMRESULT mmrWant;
    Dst dst;
    // The closed output: nullptr for an empty file, else its chunk IDs.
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
// the DISP, then one per buffer.
std::vector<FaultRow> FaultRows()
{
    return {
        {"Converted", Fn::None, 0, 0, MMSYSERR_NOERROR, Dst::Block, "DISP fmt  data", 3},
        {"MetricsFail", Fn::Metrics, 1, MMSYSERR_NOTSUPPORTED, MMSYSERR_NOTSUPPORTED,
         Dst::Untouched, nullptr},
        {"NoFormatBlock", Fn::GlobalAlloc, 1, 0, MMSYSERR_ERROR, Dst::Null, nullptr},
        {"StreamSizeFails", Fn::StreamSize, 1, MMSYSERR_INVALPARAM, MMSYSERR_INVALPARAM,
         Dst::Block, nullptr},
        {"NoSourceBuffer", Fn::GlobalAlloc, 2, 0, MMSYSERR_NOMEM, Dst::Block, nullptr},
        {"NoDestinationBuffer", Fn::GlobalAlloc, 3, 0, MMSYSERR_NOMEM, Dst::Block, nullptr},
        {"PrepareHeaderFails", Fn::PrepareHeader, 1, MMSYSERR_INVALHANDLE, MMSYSERR_INVALHANDLE,
         Dst::Block, nullptr},
        {"RiffNotCreated", Fn::CreateChunk, 1, MMIOERR_CANNOTWRITE, MMIOERR_CANNOTWRITE,
         Dst::Block, nullptr},
        // A kept chunk without memory is left out; the conversion goes on.
        {"NoBlockForKeptChunk", Fn::GlobalAlloc, 4, 0, MMSYSERR_NOERROR, Dst::Block,
         "fmt  data", 3},
        {"FmtNotCreated", Fn::CreateChunk, 3, MMIOERR_CANNOTWRITE, MMIOERR_CANNOTWRITE,
         Dst::Block, "DISP"},
        {"DataNotCreated", Fn::CreateChunk, 4, MMIOERR_CANNOTWRITE, MMIOERR_CANNOTWRITE,
         Dst::Block, "DISP fmt "},
        {"FormatWriteShort", Fn::Write, 2, 3, MMSYSERR_ERROR, Dst::Block, "DISP fmt "},
        {"FmtNotClosed", Fn::AscendFmt, 1, MMIOERR_CANNOTSEEK, MMIOERR_CANNOTSEEK, Dst::Block,
         "DISP fmt "},
        {"CannotSeekBehindFormType", Fn::SeekBehindType, 1, -1, MMSYSERR_ERROR, Dst::Block,
         "DISP"},
        {"ConvertFails", Fn::Convert, 2, MMSYSERR_INVALFLAG, MMSYSERR_INVALFLAG, Dst::Block,
         "DISP fmt  data", 1},
        {"ReadFails", Fn::Read, 3, -1, MMIOERR_CANNOTREAD, Dst::Block, "DISP fmt  data", 1},
        {"DataWriteShort", Fn::Write, 4, 100, MMSYSERR_ERROR, Dst::Block, "DISP fmt  data", 1},
        {"NotAWaveFile", Fn::None, 0, 0, MMIOERR_CHUNKNOTFOUND, Dst::Block, "", 0, "notwave"},
        {"NoDataChunk", Fn::None, 0, 0, MMIOERR_CHUNKNOTFOUND, Dst::Block, "DISP", 0, "nodata"},
        {"ChunkRunsPastTheForm", Fn::None, 0, 0, MMSYSERR_ERROR, Dst::Block, "DISP", 0,
         "pastform"},
        {"ZeroBlockAlign", Fn::None, 0, 0, MMSYSERR_INVALPARAM, Dst::Untouched, nullptr, 0,
         "zeroalign"},
    };
}

class AcmFaults : public ::testing::TestWithParam<FaultRow> {};

} // namespace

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
    // What the library took is given back: streams closed, buffers and copy blocks freed,
    // the destination format block alone kept for the host (the harness frees it after the
    // doubles are gone).
    EXPECT_EQ(g_plan.nOpens, g_plan.nCloses) << "a stream was left open";
    EXPECT_EQ(g_plan.nAllocs - g_plan.nFrees, row.dst == Dst::Block ? 1 : 0)
        << "a block was not freed";
    EXPECT_TRUE(ThreadDialogs().empty()) << "the progress dialog is still up";

    if (!row.pszIds) {
        EXPECT_TRUE(r.output.empty()) << r.output.size() << " bytes written";
        return;
    }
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
                         [](const ::testing::TestParamInfo<FaultRow> &info) {
                             return std::string(info.param.pszName);
                         });
