// Throughput of the PCM converter on the native build, each case beside its reference in
// interleaved rounds (bench/common/pcm_rounds.h): memcpy of the same source, memcpy of what a
// repeat by 4 stores, or soxr's quick mode doing the same rate change on the same frames.
// Figures are input bytes per second; the verdicts follow bench/common/verdict.h.
//
// The soxr rounds of every filtered case also go to the file named by PCM_BENCH_SOXR_CSV (one
// line per case: name, then the input MB/s of each round), for the bench host of the DLL,
// which has no soxr of its own.
#include <benchmark/benchmark.h>
#include <soxr.h>
#include <vxwflt.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../common/pcm_rounds.h"

namespace {

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

double RoundSeconds()
{
    const char *psz = std::getenv("BENCH_ROUND_SECONDS");
    const double d = psz ? std::atof(psz) : 0;
    return d > 0 ? d : 0.1;
}

// soxr's quick mode on the case's frames: int16 interleaved in and out (an 8-bit source
// widened first, untimed, since soxr takes no 8-bit samples), no dither (the converter does not
// dither either), one thread, one resampler reused as a stream across the calls.
class SoxrReference : public PcmExternalReference {
public:
    ~SoxrReference() override
    {
        if (m_soxr)
            soxr_delete(m_soxr);
    }

    const char *Prepare(const PcmBenchCase &c, const BYTE *pSource, DWORD cbSource) override
    {
        m_nChannels = c.src.nChannels;
        const unsigned cbSample = c.src.wBitsPerSample / 8;
        m_nFrames = cbSource / (cbSample * m_nChannels);
        m_in.resize(m_nFrames * m_nChannels);
        for (size_t i = 0; i < m_in.size(); ++i) {
            const BYTE *p = pSource + i * cbSample;
            m_in[i] = cbSample == 1 ? static_cast<int16_t>((p[0] - 128) * 256)
                                    : static_cast<int16_t>(p[0] | (p[1] << 8));
        }
        const double dRatio = double(c.dst.nSamplesPerSec) / c.src.nSamplesPerSec;
        m_nOutFrames = static_cast<size_t>(m_nFrames * dRatio) + 256;
        m_out.resize(m_nOutFrames * m_nChannels);
        m_nMinOut = static_cast<size_t>(m_nFrames * dRatio);
        soxr_io_spec_t io = soxr_io_spec(SOXR_INT16_I, SOXR_INT16_I);
        io.flags |= SOXR_NO_DITHER;
        const soxr_quality_spec_t quality = soxr_quality_spec(SOXR_QQ, 0);
        const soxr_runtime_spec_t runtime = soxr_runtime_spec(1);
        soxr_error_t error = nullptr;
        m_soxr = soxr_create(c.src.nSamplesPerSec, c.dst.nSamplesPerSec, m_nChannels, &error,
                             &io, &quality, &runtime);
        if (error)
            return error;
        // The first call also fills the resampler's delay line.
        double d = 0;
        return Run(1, Now, &d);
    }

    const char *Run(long k, PcmClock now, double *pdSeconds) override
    {
        for (long i = 0; i < k; ++i) {
            size_t nIn = 0, nOut = 0;
            const double t0 = now();
            const soxr_error_t error = soxr_process(m_soxr, m_in.data(), m_nFrames, &nIn,
                                                    m_out.data(), m_nOutFrames, &nOut);
            PcmBarrier(m_out.data());
            *pdSeconds += now() - t0;
            if (error)
                return error;
            if (nIn != m_nFrames)
                return "soxr did not take the whole buffer";
            // The delay line holds back a few frames on the first call only.
            if (nOut + 256 < m_nMinOut)
                return "soxr gave too few frames";
        }
        return nullptr;
    }

private:
    soxr_t m_soxr = nullptr;
    unsigned m_nChannels = 0;
    size_t m_nFrames = 0, m_nOutFrames = 0, m_nMinOut = 0;
    std::vector<int16_t> m_in, m_out;
};

std::FILE *g_pfSoxr;

void BenchConvert(benchmark::State &state, const PcmBenchCase *pCase)
{
    const PcmBenchCase &c = *pCase;
    SoxrReference soxr;
    PcmRounds r;
    for (auto _ : state) {
        r = MeasurePcmCase(c, PCMToPCM, PCMToPCMGetBufferRatio, Now, RoundSeconds(),
                           c.target == PcmTarget::Soxr ? &soxr : nullptr);
        double dSeconds = 0;
        for (double d : r.convert)
            dSeconds += kPcmBenchSourceBytes / (d * 1e6);
        state.SetIterationTime(dSeconds > 0 ? dSeconds : 1e-9);
    }
    if (!r.error.empty()) {
        state.SkipWithError(r.error.c_str());
        return;
    }
    const BenchSpread speed = SpreadOf(r.convert);
    const BenchSpread reference = SpreadOf(r.reference);
    const BenchSpread ratio = SpreadOf(PcmRatios(r.convert, r.reference));
    const BenchVerdict verdict = Judge(ratio, PcmTargetValue(c.target), true);
    state.counters["MBps"] = speed.dMedian;
    state.counters["MBps_lo"] = speed.dLow;
    state.counters["MBps_hi"] = speed.dHigh;
    state.counters["ref_MBps"] = reference.dMedian;
    state.counters["ratio"] = ratio.dMedian;
    state.counters["ratio_lo"] = ratio.dLow;
    state.counters["ratio_hi"] = ratio.dHigh;
    state.counters["verdict"] = static_cast<double>(verdict);
    state.SetLabel(std::string(PcmSignalText(c.signal)) + ", target " + PcmTargetText(c.target) +
                   ", " + VerdictText(verdict));
    if (g_pfSoxr && c.target == PcmTarget::Soxr) {
        std::fprintf(g_pfSoxr, "%s", c.pszName);
        for (double d : r.reference)
            std::fprintf(g_pfSoxr, ",%.3f", d);
        std::fprintf(g_pfSoxr, "\n");
        std::fflush(g_pfSoxr);
    }
}

}  // namespace

int main(int argc, char **argv)
{
    char szSource[512];
    PcmDescribeSource(szSource, sizeof szSource);
    benchmark::AddCustomContext("pcm_source", szSource);
    benchmark::AddCustomContext(
        "pcm_timing",
        "each call timed alone; the source restored from a pristine copy before every call, "
        "untimed; " + std::to_string(kBenchRounds) + " rounds, each a batch of the case and a "
        "batch of its reference on the same source, in alternating order; MBps is the median "
        "round, ratio the median of the rounds' ratios, _lo and _hi the 85 % confidence "
        "interval of that median");
    benchmark::AddCustomContext(
        "soxr_reference",
        "SOXR_QQ, the case's rates and channels, int16 interleaved in and out (8-bit sources "
        "widened untimed), no dither, one thread, one resampler reused across calls");
    if (const char *psz = std::getenv("PCM_BENCH_SOXR_CSV"))
        g_pfSoxr = std::fopen(psz, "w");

    for (const PcmBenchCase &c : kPcmBenchCases)
        benchmark::RegisterBenchmark(c.pszName, BenchConvert, &c)
            ->UseManualTime()
            ->Iterations(1)
            ->Unit(benchmark::kMicrosecond);

    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    if (g_pfSoxr)
        std::fclose(g_pfSoxr);
    return 0;
}
