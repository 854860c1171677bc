// Bench host of the DLL: loads VXWFLT32.dll and times its export _PCMToPCM@4 in-process with
// QueryPerformanceCounter on the same cases, buffers and rounds as the native benchmark
// (bench/common/pcm_rounds.h), each beside its reference, and prints a table with the verdicts
// of bench/common/verdict.h.
//
//   wine_bench.exe [--round-seconds=S] [--csv=FILE] [--soxr=FILE] [--filter=TEXT]
//
// There is no soxr for Windows here: the filtered cases are held against the native soxr
// rounds of the same run, read from FILE (one line per case: name, then each round's input
// MB/s): each round of the DLL beside the median of soxr's rounds, since the two programs'
// rounds do not alternate in time.
#include <vxwflt.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <vector>

#include "../common/pcm_rounds.h"

namespace {

double g_dTicksPerSecond = 1;

double Now()
{
    LARGE_INTEGER li;
    QueryPerformanceCounter(&li);
    return double(li.QuadPart) / g_dTicksPerSecond;
}

struct Options {
    double dRoundSeconds = 0.1;
    const char *pszCsv = nullptr;
    const char *pszSoxr = nullptr;
    const char *pszFilter = nullptr;  // only the cases whose names hold this
};

bool ParseOptions(int argc, char **argv, Options *popt)
{
    for (int i = 1; i < argc; ++i) {
        const char *psz = argv[i];
        auto value = [psz](const char *pszKey) -> const char * {
            const size_t cch = std::strlen(pszKey);
            return std::strncmp(psz, pszKey, cch) == 0 ? psz + cch : nullptr;
        };
        if (const char *pszRound = value("--round-seconds="))
            popt->dRoundSeconds = std::atof(pszRound);
        else if (const char *pszCsv = value("--csv="))
            popt->pszCsv = pszCsv;
        else if (const char *pszSoxr = value("--soxr="))
            popt->pszSoxr = pszSoxr;
        else if (const char *pszFilter = value("--filter="))
            popt->pszFilter = pszFilter;
        else {
            std::fprintf(stderr, "wine_bench: unknown argument %s\n", psz);
            return false;
        }
    }
    if (popt->dRoundSeconds <= 0)
        popt->dRoundSeconds = 0.1;
    return true;
}

// Case name -> soxr's rounds, from the native benchmark's file.
std::map<std::string, std::vector<double>> ReadSoxrRounds(const char *pszFile)
{
    std::map<std::string, std::vector<double>> rounds;
    std::FILE *pf = pszFile ? std::fopen(pszFile, "r") : nullptr;
    if (!pf)
        return rounds;
    char sz[1024];
    while (std::fgets(sz, sizeof sz, pf)) {
        char *pComma = std::strchr(sz, ',');
        if (!pComma)
            continue;
        std::vector<double> &v = rounds[std::string(sz, pComma)];
        for (char *p = pComma; p && *p == ',';) {
            char *pEnd = nullptr;
            v.push_back(std::strtod(p + 1, &pEnd));
            p = pEnd;
        }
    }
    std::fclose(pf);
    return rounds;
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
    // The 64-bit DLL exports the two under their plain names: x86-64 has no decoration.
#ifdef _WIN64
    const char *pszConvert = "PCMToPCM", *pszBufferRatio = "PCMToPCMGetBufferRatio";
#else
    const char *pszConvert = "_PCMToPCM@4", *pszBufferRatio = "_PCMToPCMGetBufferRatio@4";
#endif
    const auto pfnConvert = reinterpret_cast<PcmConvertProc>(
        reinterpret_cast<void *>(GetProcAddress(hDll, pszConvert)));
    const auto pfnBufferRatio = reinterpret_cast<PcmConvertProc>(
        reinterpret_cast<void *>(GetProcAddress(hDll, pszBufferRatio)));
    if (!pfnConvert || !pfnBufferRatio) {
        std::fprintf(stderr, "wine_bench: VXWFLT32.dll lacks _PCMToPCM@4 or "
                             "_PCMToPCMGetBufferRatio@4\n");
        return 1;
    }
    const auto soxr = ReadSoxrRounds(opt.pszSoxr);

    char szSource[512];
    PcmDescribeSource(szSource, sizeof szSource);
    std::printf("PCM converter through VXWFLT32.dll (_PCMToPCM@4), in-process, input MB/s\n");
    std::printf("%s\n", szSource);
    std::printf("timing: QueryPerformanceCounter (%.0f Hz) around each call, the source restored "
                "before every call, untimed; %d rounds of about %.3f s of calls of the case and "
                "of its reference, alternating; soxr: the native rounds of the same run (%s)\n",
                g_dTicksPerSecond, kBenchRounds, opt.dRoundSeconds,
                soxr.empty() ? "none given" : "given");

    std::FILE *pfCsv = nullptr;
    if (opt.pszCsv) {
        pfCsv = std::fopen(opt.pszCsv, "w");
        if (!pfCsv) {
            std::fprintf(stderr, "wine_bench: cannot write %s\n", opt.pszCsv);
            return 1;
        }
        std::fprintf(pfCsv, "case,target,mbps,mbps_lo,mbps_hi,ref_mbps,ratio,ratio_lo,ratio_hi,"
                            "verdict,error\n");
    }

    std::printf("\n%-34s %24s %10s %24s  %s\n", "case", "MB/s (interval)", "ref MB/s",
                "ratio (85 % interval)", "verdict");
    for (const PcmBenchCase &c : kPcmBenchCases) {
        if (opt.pszFilter && !std::strstr(c.pszName, opt.pszFilter))
            continue;
        PcmRounds r = MeasurePcmCase(c, pfnConvert, pfnBufferRatio, Now, opt.dRoundSeconds,
                                     nullptr);
        if (r.error.empty() && c.target == PcmTarget::Soxr) {
            const auto it = soxr.find(c.pszName);
            if (it == soxr.end())
                r.error = "no soxr rounds given";
            else  // soxr's median beside each round: the two runs are not interleaved in time
                r.reference.assign(r.convert.size(), SpreadOf(it->second).dMedian);
        }
        if (!r.error.empty()) {
            if (pfCsv)
                std::fprintf(pfCsv, "%s,%s,,,,,,,,,\"%s\"\n", c.pszName, PcmTargetText(c.target),
                             r.error.c_str());
            std::printf("%-34s %s\n", c.pszName, r.error.c_str());
            continue;
        }
        const BenchSpread speed = SpreadOf(r.convert);
        const BenchSpread ref = SpreadOf(r.reference);
        const BenchSpread ratio = SpreadOf(PcmRatios(r.convert, r.reference));
        const BenchVerdict verdict = Judge(ratio, PcmTargetValue(c.target), true);
        if (pfCsv)
            std::fprintf(pfCsv, "%s,%s,%.3f,%.3f,%.3f,%.3f,%.4f,%.4f,%.4f,%s,\n", c.pszName,
                         PcmTargetText(c.target), speed.dMedian, speed.dLow, speed.dHigh,
                         ref.dMedian, ratio.dMedian, ratio.dLow, ratio.dHigh,
                         VerdictText(verdict));
        char szSpeed[64], szRatio[64];
        std::printf("%-34s %24s %10.1f %24s  %s %.2f x %s: %s\n", c.pszName,
                    SpreadText(speed, szSpeed, sizeof szSpeed, 1), ref.dMedian,
                    SpreadText(ratio, szRatio, sizeof szRatio, 3), ">=", PcmTargetValue(c.target),
                    PcmTargetText(c.target), VerdictText(verdict));
        std::fflush(stdout);
    }
    if (pfCsv)
        std::fclose(pfCsv);
    FreeLibrary(hDll);
    return 0;
}
