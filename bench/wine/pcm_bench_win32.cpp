// Bench host of the DLL: loads VXWFLT32.dll, times its export _PCMToPCM@4 in-process with
// QueryPerformanceCounter on the same cases and buffers as the native benchmark, each beside
// memcpy of the same source timed in the same iterations, and prints a table.
//
//   wine_bench.exe [--min-time=SECONDS] [--csv=FILE]
//                  [--soxr-mono=MBPS] [--soxr-stereo=MBPS]
//                  [--soxr-mono-noise=MBPS] [--soxr-stereo-noise=MBPS]
//
// There is no soxr for Windows here: the soxr figures, when given, are the native ones of the
// same run and are printed as such.
#include <malloc.h>
#include <vxwflt.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../common/pcm_cases.h"

namespace {

typedef DWORD(WINAPI *PcmToPcmProc)(LPPCMCONVERT);

struct Exports {
    PcmToPcmProc pfnConvert;
    PcmToPcmProc pfnBufferRatio;
};

struct Options {
    double dMinSeconds = 0.1;  // of timed calls per batch
    const char *pszCsv = nullptr;
    // soxr's figures in MB/s, [channels - 1][signal], 0 when not given.
    double adSoxr[2][2] = {};
};

constexpr int kBatches = 3;

BYTE *AllocBuffer(size_t cb)
{
    auto *p = static_cast<BYTE *>(_aligned_malloc((cb + 63) / 64 * 64, 64));
    if (p)
        std::memset(p, 0, (cb + 63) / 64 * 64);
    return p;
}

// Keeps the compiler from dropping or moving copies around the timer reads.
inline void Barrier(const void *p)
{
    asm volatile("" : : "r"(p) : "memory");
}

LONGLONG Now()
{
    LARGE_INTEGER li;
    QueryPerformanceCounter(&li);
    return li.QuadPart;
}

double g_dTicksPerSecond = 1;

struct Figure {
    double dMBps = 0;        // converter (or memcpy alone), median of the batches
    double dMemcpyMBps = 0;  // memcpy in the same iterations, median of the batches
    std::string error;       // no figure when set
};

double Median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

struct Buffers {
    BYTE *pPristine;
    BYTE *pSrc;
    BYTE *pDst;
    ~Buffers()
    {
        _aligned_free(pPristine);
        _aligned_free(pSrc);
        _aligned_free(pDst);
    }
};

// Batches of iterations, each restoring the source (the converter works in pSrc), timing one
// call, restoring again and timing memcpy of the same bytes into pDst; a batch lasts until its
// timed calls add up to the minimum time.
Figure MeasureCase(const Exports &ex, const PcmBenchCase &c, const Options &opt)
{
    Figure fig;
    PCMWAVEFORMAT pwfSrc = PcmWaveFormat(c.src);
    PCMWAVEFORMAT pwfDst = PcmWaveFormat(c.dst);
    PCMCONVERT pcc;
    std::memset(&pcc, 0, sizeof pcc);
    pcc.pwfSrc = &pwfSrc;
    pcc.pwfDst = &pwfDst;

    const DWORD cbSrc = kPcmBenchSourceBytes;
    const DWORD cbBuffer = PcmBufferBytes(c, cbSrc, ex.pfnBufferRatio(&pcc));
    Buffers b = {AllocBuffer(cbSrc), AllocBuffer(cbBuffer), AllocBuffer(cbBuffer)};
    if (!b.pPristine || !b.pSrc || !b.pDst) {
        fig.error = "out of memory";
        return fig;
    }
    PcmFillSource(c, b.pPristine, cbSrc);
    BYTE abHistory[2][PCM_HISTORY_BYTES] = {};
    pcc.pSrc = b.pSrc;
    pcc.pDst = b.pDst;
    pcc.fFilter = c.fFilter;
    pcc.pHistory = abHistory[0];
    pcc.pHistoryLeft = abHistory[1];

    std::memcpy(b.pSrc, b.pPristine, cbSrc);
    pcc.cbSrc = cbSrc;
    const DWORD dwResult = ex.pfnConvert(&pcc);
    const DWORD cbExpected = PcmExpectedBytes(c, cbSrc);
    if (dwResult != 0 || pcc.cbDst != cbExpected || pcc.cbSrc != cbSrc) {
        char sz[160];
        std::snprintf(sz, sizeof sz, "PCMToPCM returned %lu, cbDst %lu (expected %lu), cbSrc %lu",
                      (unsigned long)dwResult, (unsigned long)pcc.cbDst,
                      (unsigned long)cbExpected, (unsigned long)pcc.cbSrc);
        fig.error = sz;
        return fig;
    }

    std::vector<double> convert, copy;
    for (int batch = 0; batch < kBatches; ++batch) {
        LONGLONG ticksConvert = 0, ticksCopy = 0;
        long nIterations = 0;
        while (nIterations < 3 || ticksConvert < opt.dMinSeconds * g_dTicksPerSecond) {
            std::memcpy(b.pSrc, b.pPristine, cbSrc);
            pcc.cbSrc = cbSrc;
            Barrier(b.pSrc);
            const LONGLONG t0 = Now();
            const DWORD dw = ex.pfnConvert(&pcc);
            const LONGLONG t1 = Now();
            if (dw != 0) {
                fig.error = "PCMToPCM returned " + std::to_string(dw);
                return fig;
            }
            ticksConvert += t1 - t0;

            // The reference copy runs warm: an untimed copy first takes the write-backs of
            // the conversion's output, which would otherwise slow memcpy down after a large
            // result.
            std::memcpy(b.pSrc, b.pPristine, cbSrc);
            std::memcpy(b.pDst, b.pSrc, cbSrc);
            Barrier(b.pDst);
            const LONGLONG t2 = Now();
            std::memcpy(b.pDst, b.pSrc, cbSrc);
            Barrier(b.pDst);
            const LONGLONG t3 = Now();
            ticksCopy += t3 - t2;
            ++nIterations;
        }
        const double cbDone = double(nIterations) * cbSrc;
        convert.push_back(cbDone / (ticksConvert / g_dTicksPerSecond) / 1e6);
        copy.push_back(cbDone / (std::max<LONGLONG>(ticksCopy, 1) / g_dTicksPerSecond) / 1e6);
    }
    fig.dMBps = Median(convert);
    fig.dMemcpyMBps = Median(copy);
    return fig;
}

// memcpy alone, in the same conditions as the copies timed inside the cases.
Figure MeasureMemcpy(const Options &opt)
{
    Figure fig;
    const DWORD cbSrc = kPcmBenchSourceBytes;
    Buffers b = {AllocBuffer(cbSrc), AllocBuffer(cbSrc), AllocBuffer(cbSrc)};
    if (!b.pPristine || !b.pSrc || !b.pDst) {
        fig.error = "out of memory";
        return fig;
    }
    PcmFillSource(kPcmBenchCases[0], b.pPristine, cbSrc);
    std::vector<double> copy;
    for (int batch = 0; batch < kBatches; ++batch) {
        LONGLONG ticks = 0;
        long nIterations = 0;
        while (nIterations < 3 || ticks < opt.dMinSeconds * g_dTicksPerSecond) {
            std::memcpy(b.pSrc, b.pPristine, cbSrc);
            std::memcpy(b.pDst, b.pSrc, cbSrc);
            Barrier(b.pDst);
            const LONGLONG t0 = Now();
            std::memcpy(b.pDst, b.pSrc, cbSrc);
            Barrier(b.pDst);
            ticks += Now() - t0;
            ++nIterations;
        }
        const double dSeconds = std::max<LONGLONG>(ticks, 1) / g_dTicksPerSecond;
        copy.push_back(double(nIterations) * cbSrc / dSeconds / 1e6);
    }
    fig.dMBps = fig.dMemcpyMBps = Median(copy);
    return fig;
}

bool ParseOptions(int argc, char **argv, Options *popt)
{
    for (int i = 1; i < argc; ++i) {
        const char *psz = argv[i];
        auto value = [psz](const char *pszKey) -> const char * {
            const size_t cch = std::strlen(pszKey);
            return std::strncmp(psz, pszKey, cch) == 0 ? psz + cch : nullptr;
        };
        if (const char *v = value("--min-time="))
            popt->dMinSeconds = std::atof(v);
        else if (const char *v = value("--csv="))
            popt->pszCsv = v;
        else if (const char *v = value("--soxr-mono="))
            popt->adSoxr[0][0] = std::atof(v);
        else if (const char *v = value("--soxr-stereo="))
            popt->adSoxr[1][0] = std::atof(v);
        else if (const char *v = value("--soxr-mono-noise="))
            popt->adSoxr[0][1] = std::atof(v);
        else if (const char *v = value("--soxr-stereo-noise="))
            popt->adSoxr[1][1] = std::atof(v);
        else {
            std::fprintf(stderr, "wine_bench: unknown argument %s\n", psz);
            return false;
        }
    }
    if (popt->dMinSeconds <= 0)
        popt->dMinSeconds = 0.1;
    return true;
}

}  // namespace

int main(int argc, char **argv)
{
    Options opt;
    if (!ParseOptions(argc, argv, &opt))
        return 2;
    LARGE_INTEGER liFrequency;
    QueryPerformanceFrequency(&liFrequency);
    g_dTicksPerSecond = double(liFrequency.QuadPart);

    HMODULE hDll = LoadLibraryA("VXWFLT32.dll");
    if (!hDll) {
        std::fprintf(stderr, "wine_bench: cannot load VXWFLT32.dll (error %lu)\n",
                     GetLastError());
        return 1;
    }
    Exports ex;
    // The 64-bit DLL exports the two under their plain names: x86-64 has no decoration.
#ifdef _WIN64
    const char *pszConvert = "PCMToPCM", *pszBufferRatio = "PCMToPCMGetBufferRatio";
#else
    const char *pszConvert = "_PCMToPCM@4", *pszBufferRatio = "_PCMToPCMGetBufferRatio@4";
#endif
    ex.pfnConvert = reinterpret_cast<PcmToPcmProc>(
        reinterpret_cast<void *>(GetProcAddress(hDll, pszConvert)));
    ex.pfnBufferRatio = reinterpret_cast<PcmToPcmProc>(
        reinterpret_cast<void *>(GetProcAddress(hDll, pszBufferRatio)));
    if (!ex.pfnConvert || !ex.pfnBufferRatio) {
        std::fprintf(stderr, "wine_bench: VXWFLT32.dll lacks _PCMToPCM@4 or "
                             "_PCMToPCMGetBufferRatio@4\n");
        return 1;
    }

    char szSource[512];
    PcmDescribeSource(szSource, sizeof szSource);
    std::printf("PCM converter through VXWFLT32.dll (_PCMToPCM@4), in-process, input MB/s\n");
    std::printf("%s\n", szSource);
    std::printf("timing: QueryPerformanceCounter (%.0f Hz) around each call, source restored "
                "from a pristine copy before every call, untimed; memcpy of the same source into "
                "pDst timed in the same iterations, after one untimed warm-up copy; median of "
                "%d batches of at least %.2f s\n",
                g_dTicksPerSecond, kBatches, opt.dMinSeconds);
    if (opt.adSoxr[0][0] > 0 || opt.adSoxr[1][0] > 0)
        std::printf("soxr QQ reference: the native soxr figures of the same run (soxr is not "
                    "available for Windows here): mono %.1f MB/s, stereo %.1f MB/s; on the "
                    "noise buffers mono %.1f MB/s, stereo %.1f MB/s\n",
                    opt.adSoxr[0][0], opt.adSoxr[1][0], opt.adSoxr[0][1], opt.adSoxr[1][1]);
    else
        std::printf("soxr QQ reference: not given (soxr is not available for Windows here; "
                    "bench/run passes the native figure of the same run)\n");

    FILE *pfCsv = nullptr;
    if (opt.pszCsv) {
        pfCsv = std::fopen(opt.pszCsv, "w");
        if (!pfCsv) {
            std::fprintf(stderr, "wine_bench: cannot write %s\n", opt.pszCsv);
            return 1;
        }
        std::fprintf(pfCsv, "case,target,mbps,memcpy_mbps,error\n");
    }

    std::printf("\n%-34s %10s %12s %7s  %s\n", "case", "MB/s", "memcpy MB/s", "ratio",
                "against target");
    auto report = [&](const char *pszName, const Figure &fig, const PcmBenchCase *pc) {
        if (pfCsv)
            std::fprintf(pfCsv, "%s,%s,%.3f,%.3f,\"%s\"\n", pszName,
                         PcmTargetText(pc ? pc->target : PcmTarget::None), fig.dMBps,
                         fig.dMemcpyMBps, fig.error.c_str());
        if (!fig.error.empty()) {
            std::printf("%-34s %10s %12s %7s  %s\n", pszName, "-", "-", "-", fig.error.c_str());
            return;
        }
        const double dRatio = fig.dMBps / fig.dMemcpyMBps;
        std::string verdict;
        char sz[128];
        const PcmTarget target = pc ? pc->target : PcmTarget::None;
        if (target == PcmTarget::Memcpy) {
            std::snprintf(sz, sizeof sz, ">= %.2f x memcpy: %s", kPcmMemcpyTarget,
                          dRatio >= kPcmMemcpyTarget ? "PASS" : "FAIL");
            verdict = sz;
        } else if (target == PcmTarget::Soxr) {
            const double dSoxr = opt.adSoxr[pc->src.nChannels == 1 ? 0 : 1]
                                           [pc->signal == PcmSignal::Noise ? 1 : 0];
            if (dSoxr > 0)
                std::snprintf(sz, sizeof sz, "%.2f x soxr QQ (%.1f MB/s); >= %.0f x: %s",
                              fig.dMBps / dSoxr, dSoxr, kPcmSoxrTarget,
                              fig.dMBps / dSoxr >= kPcmSoxrTarget ? "PASS" : "FAIL");
            else
                std::snprintf(sz, sizeof sz, ">= %.0f x soxr QQ: no soxr figure given",
                              kPcmSoxrTarget);
            verdict = sz;
        }
        std::printf("%-34s %10.1f %12.1f %7.3f  %s\n", pszName, fig.dMBps, fig.dMemcpyMBps,
                    dRatio, verdict.c_str());
        std::fflush(stdout);
    };

    report("memcpy", MeasureMemcpy(opt), nullptr);
    for (const PcmBenchCase &c : kPcmBenchCases)
        report(c.pszName, MeasureCase(ex, c, opt), &c);
    if (pfCsv)
        std::fclose(pfCsv);
    FreeLibrary(hDll);
    return 0;
}
