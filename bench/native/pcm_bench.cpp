// Throughput of the PCM converter on the native build, each case beside memcpy of the same
// source buffer timed in the same iterations, and soxr's quick mode halving the same 16-bit
// buffers as the reference of the filtered decimation. Figures are input bytes per second.
#include <benchmark/benchmark.h>
#include <soxr.h>
#include <vxwflt.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <tuple>

#include "../common/pcm_cases.h"

namespace {

using Clock = std::chrono::steady_clock;

struct FreeDeleter {
    void operator()(BYTE *p) const { std::free(p); }
};
using Buffer = std::unique_ptr<BYTE[], FreeDeleter>;

Buffer AllocBuffer(size_t cb)
{
    const size_t cbRounded = (cb + 63) / 64 * 64;
    auto *p = static_cast<BYTE *>(std::aligned_alloc(64, cbRounded));
    if (p)
        std::memset(p, 0, cbRounded);
    // Let the buffer escape, so that copies into it count as observable.
    benchmark::DoNotOptimize(p);
    return Buffer(p);
}

double Seconds(Clock::time_point t0, Clock::time_point t1)
{
    return std::chrono::duration<double>(t1 - t0).count();
}

// The source of a case, made once: the benchmark functions run several times per case while
// the library settles the iteration count.
const BYTE *PristineSource(const PcmBenchCase &c)
{
    static std::map<std::tuple<WORD, WORD, DWORD, PcmSignal>, Buffer> cache;
    const auto key = std::make_tuple(c.src.nChannels, c.src.wBitsPerSample,
                                     c.src.nSamplesPerSec, c.signal);
    Buffer &b = cache[key];
    if (!b) {
        b = AllocBuffer(kPcmBenchSourceBytes);
        if (b)
            PcmFillSource(c, b.get(), kPcmBenchSourceBytes);
    }
    return b.get();
}

// soxr's quick mode halving 16-bit interleaved samples, 44100 to 22050 Hz, one thread and no
// dither (the converter does not dither either): either one resampler reused across calls
// and fed the whole buffer each time, as a stream, or soxr_oneshot per buffer.
struct SoxrHalver {
    unsigned nChannels = 0;
    bool fOneShot = false;
    soxr_io_spec_t io{};
    soxr_quality_spec_t quality{};
    soxr_runtime_spec_t runtime{};
    soxr_t soxr = nullptr;
    ~SoxrHalver()
    {
        if (soxr)
            soxr_delete(soxr);
    }
};

// Null, or what went wrong.
const char *OpenSoxrHalver(SoxrHalver *ph, unsigned nChannels, bool fOneShot)
{
    ph->nChannels = nChannels;
    ph->fOneShot = fOneShot;
    ph->io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
    ph->io.flags |= SOXR_NO_DITHER;
    ph->quality = soxr_quality_spec(SOXR_QQ, 0);
    ph->runtime = soxr_runtime_spec(1);
    soxr_error_t error = nullptr;
    if (!fOneShot)
        ph->soxr = soxr_create(44100, 22050, nChannels, &error, &ph->io, &ph->quality,
                               &ph->runtime);
    return error;
}

// Halves cb bytes from pSrc into pDst (cb bytes of room). Null, or what went wrong.
const char *SoxrHalve(SoxrHalver *ph, const BYTE *pSrc, DWORD cb, BYTE *pDst)
{
    const size_t nFrames = cb / (2 * ph->nChannels);
    size_t nIn = 0, nOut = 0;
    const soxr_error_t error =
        ph->fOneShot ? soxr_oneshot(44100, 22050, ph->nChannels, pSrc, nFrames, &nIn, pDst,
                                    nFrames, &nOut, &ph->io, &ph->quality, &ph->runtime)
                     : soxr_process(ph->soxr, pSrc, nFrames, &nIn, pDst, nFrames, &nOut);
    if (error)
        return error;
    if (nIn != nFrames)
        return "soxr did not take the whole buffer";
    // A reused resampler holds back a few frames of its delay line on the first call only.
    if (nOut + 64 < nFrames / 2)
        return "soxr gave too few frames";
    return nullptr;
}

// One case: each iteration restores the source (the converter works in pSrc), times one
// conversion, restores again and times memcpy of the same bytes into pDst; only the
// conversion and that copy are timed.
void BenchConvert(benchmark::State &state, const PcmBenchCase *pCase)
{
    const PcmBenchCase &c = *pCase;
    PCMWAVEFORMAT pwfSrc = PcmWaveFormat(c.src);
    PCMWAVEFORMAT pwfDst = PcmWaveFormat(c.dst);
    PCMCONVERT pcc;
    std::memset(&pcc, 0, sizeof pcc);
    pcc.pwfSrc = &pwfSrc;
    pcc.pwfDst = &pwfDst;

    const DWORD cbSrc = kPcmBenchSourceBytes;
    const DWORD cbBuffer = PcmBufferBytes(c, cbSrc, PCMToPCMGetBufferRatio(&pcc));
    const BYTE *pPristine = PristineSource(c);
    Buffer src = AllocBuffer(cbBuffer), dst = AllocBuffer(cbBuffer);
    if (!pPristine || !src || !dst) {
        state.SkipWithError("out of memory");
        return;
    }
    BYTE abHistory[2][PCM_HISTORY_BYTES] = {};
    pcc.pSrc = src.get();
    pcc.pDst = dst.get();
    pcc.fFilter = c.fFilter;
    pcc.pHistory = abHistory[0];
    pcc.pHistoryLeft = abHistory[1];

    // A converter that fails or reports a wrong size has no figure.
    std::memcpy(src.get(), pPristine, cbSrc);
    pcc.cbSrc = cbSrc;
    const DWORD dwResult = PCMToPCM(&pcc);
    const DWORD cbExpected = PcmExpectedBytes(c, cbSrc);
    if (dwResult != 0 || pcc.cbDst != cbExpected || pcc.cbSrc != cbSrc) {
        const std::string msg = "PCMToPCM returned " + std::to_string(dwResult) + ", cbDst " +
                                std::to_string(pcc.cbDst) + " (expected " +
                                std::to_string(cbExpected) + "), cbSrc " +
                                std::to_string(pcc.cbSrc);
        state.SkipWithError(msg.c_str());
        return;
    }

    // The filtered halving of 16-bit data also times soxr on the same source in each iteration.
    SoxrHalver halver;
    Buffer soxrOut;
    if (c.target == PcmTarget::Soxr) {
        soxrOut = AllocBuffer(cbSrc);
        const char *pszFailure = soxrOut ? OpenSoxrHalver(&halver, c.src.nChannels, false)
                                         : "out of memory";
        if (!pszFailure)
            pszFailure = SoxrHalve(&halver, pPristine, cbSrc, soxrOut.get());
        if (pszFailure) {
            state.SkipWithError(pszFailure);
            return;
        }
    }

    double dMemcpySeconds = 0, dSoxrSeconds = 0;
    for (auto _ : state) {
        std::memcpy(src.get(), pPristine, cbSrc);
        pcc.cbSrc = cbSrc;
        benchmark::ClobberMemory();
        const auto t0 = Clock::now();
        const DWORD dw = PCMToPCM(&pcc);
        const auto t1 = Clock::now();
        state.SetIterationTime(Seconds(t0, t1));
        if (dw != 0) {
            state.SkipWithError(("PCMToPCM returned " + std::to_string(dw)).c_str());
            break;
        }

        // The reference copy runs warm: an untimed copy first takes the write-backs of the
        // conversion's output, which would otherwise slow memcpy down after a large result.
        std::memcpy(src.get(), pPristine, cbSrc);
        std::memcpy(dst.get(), src.get(), cbSrc);
        benchmark::ClobberMemory();
        const auto t2 = Clock::now();
        std::memcpy(dst.get(), src.get(), cbSrc);
        benchmark::ClobberMemory();
        const auto t3 = Clock::now();
        dMemcpySeconds += Seconds(t2, t3);

        if (halver.soxr) {
            const auto t4 = Clock::now();
            const char *pszFailure = SoxrHalve(&halver, pPristine, cbSrc, soxrOut.get());
            benchmark::ClobberMemory();
            dSoxrSeconds += Seconds(t4, Clock::now());
            if (pszFailure) {
                state.SkipWithError(pszFailure);
                break;
            }
        }
    }
    const double cbDone = double(state.iterations()) * cbSrc;
    state.SetBytesProcessed(static_cast<int64_t>(cbDone));
    if (dMemcpySeconds > 0)
        state.counters["memcpy_MBps"] = cbDone / dMemcpySeconds / 1e6;
    if (dSoxrSeconds > 0)
        state.counters["soxr_MBps"] = cbDone / dSoxrSeconds / 1e6;
    state.SetLabel(std::string(PcmSignalText(c.signal)) + ", target " + PcmTargetText(c.target));
}

// memcpy alone, in the same conditions as the copies timed inside the cases.
void BenchMemcpy(benchmark::State &state)
{
    const DWORD cbSrc = kPcmBenchSourceBytes;
    const BYTE *pPristine = PristineSource(kPcmBenchCases[0]);
    Buffer src = AllocBuffer(cbSrc), dst = AllocBuffer(cbSrc);
    if (!pPristine || !src || !dst) {
        state.SkipWithError("out of memory");
        return;
    }
    for (auto _ : state) {
        std::memcpy(src.get(), pPristine, cbSrc);
        std::memcpy(dst.get(), src.get(), cbSrc);
        benchmark::ClobberMemory();
        const auto t0 = Clock::now();
        std::memcpy(dst.get(), src.get(), cbSrc);
        benchmark::ClobberMemory();
        state.SetIterationTime(Seconds(t0, Clock::now()));
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * cbSrc);
}

struct SoxrCase {
    unsigned nChannels;
    PcmSignal signal;
    bool fOneShot;
};

// soxr alone on the buffers of the filtered halving of 16-bit data; the summary holds the
// converter against the fastest soxr figure of the run for the same buffer.
void BenchSoxr(benchmark::State &state, SoxrCase sc)
{
    const WORD nChannels = static_cast<WORD>(sc.nChannels);
    const PcmBenchCase c = {"", {nChannels, 16, 44100}, {nChannels, 16, 22050}, 1, sc.signal,
                            PcmTarget::None};
    const DWORD cbSrc = kPcmBenchSourceBytes;
    const BYTE *pSrc = PristineSource(c);
    Buffer dst = AllocBuffer(cbSrc);
    SoxrHalver halver;
    const char *pszFailure =
        !pSrc || !dst ? "out of memory" : OpenSoxrHalver(&halver, sc.nChannels, sc.fOneShot);
    // The first call also fills a reused resampler's delay line.
    if (!pszFailure)
        pszFailure = SoxrHalve(&halver, pSrc, cbSrc, dst.get());
    if (pszFailure) {
        state.SkipWithError(pszFailure);
        return;
    }
    for (auto _ : state) {
        const auto t0 = Clock::now();
        pszFailure = SoxrHalve(&halver, pSrc, cbSrc, dst.get());
        benchmark::ClobberMemory();
        state.SetIterationTime(Seconds(t0, Clock::now()));
        if (pszFailure) {
            state.SkipWithError(pszFailure);
            break;
        }
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * cbSrc);
    state.SetLabel(std::string(PcmSignalText(sc.signal)) +
                   (sc.fOneShot ? ", soxr_oneshot" : ", reused resampler"));
}

}  // namespace

int main(int argc, char **argv)
{
    char szSource[512];
    PcmDescribeSource(szSource, sizeof szSource);
    benchmark::AddCustomContext("pcm_source", szSource);
    benchmark::AddCustomContext(
        "pcm_timing",
        "each call timed alone (manual time); the source is restored from a pristine copy "
        "before every call, untimed; memcpy_MBps is memcpy of the same source bytes into pDst "
        "timed in the same iterations, after one untimed warm-up copy");
    benchmark::AddCustomContext(
        "soxr_reference",
        "SOXR_QQ, 44100 to 22050 Hz, int16 interleaved in and out, no dither, one thread; "
        "soxr_MBps is a reused resampler timed in the same iterations as the case");

    benchmark::RegisterBenchmark("memcpy", BenchMemcpy)
        ->UseManualTime()
        ->Unit(benchmark::kMicrosecond);
    for (const PcmBenchCase &c : kPcmBenchCases)
        benchmark::RegisterBenchmark(c.pszName, BenchConvert, &c)
            ->UseManualTime()
            ->Unit(benchmark::kMicrosecond);
    for (const PcmSignal signal : {PcmSignal::Music, PcmSignal::Noise}) {
        for (const unsigned nChannels : {1u, 2u}) {
            for (const bool fOneShot : {false, true}) {
                std::string name = "soxr_qq_halve/16bit_";
                name += nChannels == 1 ? "mono" : "stereo";
                if (signal == PcmSignal::Noise)
                    name += "/noise";
                if (fOneShot)
                    name += "/oneshot";
                benchmark::RegisterBenchmark(name.c_str(), BenchSoxr,
                                             SoxrCase{nChannels, signal, fOneShot})
                    ->UseManualTime()
                    ->Unit(benchmark::kMicrosecond);
            }
        }
    }

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
