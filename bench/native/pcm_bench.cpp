// Throughput of the PCM converter on the native build, each case beside its reference in
// interleaved rounds (bench/common/pcm_rounds.h): memcpy of the same source, memcpy of what a
// repeat by 4 stores, or soxr's quick mode doing the same rate change on the same frames.
// Figures are input bytes per second; the verdicts follow bench/common/verdict.h.
//
// The bench host of the DLL, which has no soxr of its own, asks for its soxr rounds as it goes:
// `native_bench --soxr-serve=FILE` listens on a port of 127.0.0.1, writes the port's number to FILE, and runs
// a batch of soxr calls on each request of the one host that connects (see SoxrServe).
#include <benchmark/benchmark.h>
#include <soxr.h>
#include <vxwflt.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../common/pcm_rounds.h"

namespace {

double Now()
{
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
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
        m_soxr = soxr_create(c.src.nSamplesPerSec, c.dst.nSamplesPerSec, m_nChannels, &error, &io,
                             &quality, &runtime);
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

// One line from the socket, without its line feed; false at its end.
bool ReadLine(int fd, std::string *pstr)
{
    pstr->clear();
    char ch;
    while (read(fd, &ch, 1) == 1) {
        if (ch == '\n')
            return true;
        *pstr += ch;
    }
    return false;
}

bool WriteText(int fd, const std::string &str)
{
    return write(fd, str.data(), str.size()) == static_cast<ssize_t>(str.size());
}

// The soxr rounds of the DLL's bench host, each run when the host asks, between its own
// rounds of the case, so that both stand in the same moment of the machine. Requests, one a
// line: "PREPARE <case>" (the case's source and resampler; answer "OK" or "ERROR <text>") and
// "RUN <k>" (k calls; answer the seconds they took, or "ERROR <text>"). The connection's end
// ends the server.
int SoxrServe(const char *pszPortFile)
{
    const int fdListen = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t cbSa = sizeof sa;
    if (fdListen < 0 || bind(fdListen, reinterpret_cast<sockaddr *>(&sa), sizeof sa) != 0 ||
        listen(fdListen, 1) != 0 ||
        getsockname(fdListen, reinterpret_cast<sockaddr *>(&sa), &cbSa) != 0) {
        std::perror("native_bench: soxr server");
        return 1;
    }
    std::FILE *pf = std::fopen(pszPortFile, "w");
    if (!pf || std::fprintf(pf, "%u\n", unsigned(ntohs(sa.sin_port))) < 0 || std::fclose(pf) != 0) {
        std::fprintf(stderr, "native_bench: cannot write %s\n", pszPortFile);
        return 1;
    }
    const int fd = accept(fdListen, nullptr, nullptr);
    close(fdListen);
    if (fd < 0) {
        std::perror("native_bench: soxr server");
        return 1;
    }
    std::vector<BYTE> source(kPcmBenchSourceBytes);
    std::unique_ptr<SoxrReference> soxr;
    std::string strLine;
    while (ReadLine(fd, &strLine)) {
        std::string strAnswer;
        if (strLine.rfind("PREPARE ", 0) == 0) {
            const std::string strCase = strLine.substr(8);
            const PcmBenchCase *pCase = nullptr;
            for (const PcmBenchCase &c : kPcmBenchCases)
                pCase = strCase == c.pszName ? &c : pCase;
            soxr.reset();
            if (!pCase) {
                strAnswer = "ERROR no case " + strCase;
            } else {
                PcmFillSource(*pCase, source.data(), kPcmBenchSourceBytes);
                soxr = std::make_unique<SoxrReference>();
                const char *pszError = soxr->Prepare(*pCase, source.data(), kPcmBenchSourceBytes);
                strAnswer = pszError ? std::string("ERROR ") + pszError : "OK";
            }
        } else if (strLine.rfind("RUN ", 0) == 0 && soxr) {
            double d = 0;
            const char *pszError = soxr->Run(std::atol(strLine.c_str() + 4), Now, &d);
            char sz[64];
            std::snprintf(sz, sizeof sz, "%.9f", d);
            strAnswer = pszError ? std::string("ERROR ") + pszError : sz;
        } else {
            strAnswer = "ERROR bad request";
        }
        if (!WriteText(fd, strAnswer + "\n"))
            break;
    }
    close(fd);
    return 0;
}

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
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc == 2 && std::strncmp(argv[1], "--soxr-serve=", 13) == 0)
        return SoxrServe(argv[1] + 13);
    char szSource[512];
    PcmDescribeSource(szSource, sizeof szSource);
    benchmark::AddCustomContext("pcm_source", szSource);
    benchmark::AddCustomContext(
        "pcm_timing",
        "each call timed alone; the source restored from a pristine copy before every call, "
        "untimed; " +
            std::to_string(kBenchRounds) +
            " rounds, each a batch of the case and a "
            "batch of its reference on the same source, in alternating order; MBps is the median "
            "round, ratio the median of the rounds' ratios, _lo and _hi the 85 % confidence "
            "interval of that median");
    benchmark::AddCustomContext(
        "soxr_reference",
        "SOXR_QQ, the case's rates and channels, int16 interleaved in and out (8-bit sources "
        "widened untimed), no dither, one thread, one resampler reused across calls");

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
    return 0;
}
