// Bench host of the DLL: loads VXWFLT32.dll and times its export _PCMToPCM@4 in-process with
// QueryPerformanceCounter on the same cases, buffers and rounds as the native benchmark
// (bench/common/pcm_rounds.h), each beside its reference, and prints a table with the verdicts
// of bench/common/verdict.h.
//
//   wine_bench.exe [--round-seconds=S] [--csv=FILE] [--soxr-port=PORT] [--filter=TEXT]
//
// There is no soxr for Windows here: the filtered cases are held against soxr's rounds run
// natively by `native_bench --soxr-serve`, listening on PORT of 127.0.0.1, which this host
// asks for each round between its own, so that the DLL and soxr alternate in time as every
// other case and its reference do. Without a port the filtered cases have no figure.
#include <winsock2.h>

#include <vxwflt.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../common/pcm_rounds.h"

namespace {

// Counter ticks in one second. Main sets it from QueryPerformanceFrequency before Now is handed to
// MeasurePcmCase; with the initial 1, Now would return raw ticks.
double g_dTicksPerSecond = 1;

// Seconds on the performance counter, whose zero is arbitrary, so only differences mean anything.
// At 10,000,000 ticks a second, 25,000,000 ticks give 2.5.
double Now()
{
    LARGE_INTEGER li;
    QueryPerformanceCounter(&li);
    return double(li.QuadPart) / g_dTicksPerSecond;
}

// The strings point into argv, so they need no freeing and last as long as main.
struct Options {
    double dRoundSeconds = 0.1;
    const char *pszCsv = nullptr;
    // 0 stands for no server, which is also what atoi yields for text that is not a number.
    unsigned nSoxrPort = 0;
    const char *pszFilter = nullptr;  // only the cases whose names hold this
};

bool ParseOptions(int argc, char **argv, Options *popt)
{
    for (int i = 1; i < argc; ++i) {
        const char *psz = argv[i];
        // Gives the text after the key, or null where the argument does not start with it.
        // "--csv=a.csv" gives "a.csv"; a bare "--csv=" gives an empty string, which is not null
        // and so still counts as a match.
        auto value = [psz](const char *pszKey) -> const char * {
            const size_t cch = std::strlen(pszKey);
            return std::strncmp(psz, pszKey, cch) == 0 ? psz + cch : nullptr;
        };
        if (const char *pszRound = value("--round-seconds="))
            popt->dRoundSeconds = std::atof(pszRound);
        else if (const char *pszCsv = value("--csv="))
            popt->pszCsv = pszCsv;
        else if (const char *pszPort = value("--soxr-port="))
            popt->nSoxrPort = unsigned(std::atoi(pszPort));
        else if (const char *pszFilter = value("--filter="))
            popt->pszFilter = pszFilter;
        else {
            std::fprintf(stderr, "wine_bench: unknown argument %s\n", psz);
            return false;
        }
    }
    // atof gives 0 for text that is not a number, so such a value falls back to the default here,
    // as zero and negative ones do.
    if (popt->dRoundSeconds <= 0)
        popt->dRoundSeconds = 0.1;
    return true;
}

// soxr's rounds from the native server: each request a line, each answer a line.
class RemoteSoxr : public PcmExternalReference {
public:
    ~RemoteSoxr() override
    {
        // The socket has to be closed before WSACleanup ends the use of Winsock. Both steps are
        // conditional because Connect may never have been called or may have stopped halfway.
        if (m_socket != INVALID_SOCKET)
            closesocket(m_socket);
        if (m_fStarted)
            WSACleanup();
    }

    bool Connect(unsigned nPort)
    {
        WSADATA wsa;
        // Remembered so that the destructor calls WSACleanup only after a WSAStartup that
        // succeeded.
        m_fStarted = WSAStartup(MAKEWORD(2, 2), &wsa) == 0;
        if (!m_fStarted)
            return false;
        m_socket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
        sockaddr_in sa{};
        sa.sin_family = AF_INET;
        sa.sin_port = htons(static_cast<u_short>(nPort));
        sa.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        // A failed connect leaves the socket open in m_socket; the destructor closes it.
        return m_socket != INVALID_SOCKET &&
               connect(m_socket, reinterpret_cast<sockaddr *>(&sa), sizeof sa) == 0;
    }

    // Sends only the name of the case, not the source bytes, so the server has to know the case by
    // the same name. Null means ready; otherwise the text of the error, which belongs to this
    // object.
    const char *Prepare(const PcmBenchCase &c, const BYTE *, DWORD) override
    {
        std::string strAnswer;
        if (!Ask(std::string("PREPARE ") + c.pszName, &strAnswer))
            return m_strError.c_str();
        return strAnswer == "OK" ? nullptr : Failed(strAnswer);
    }

    // Adds the seconds the server reports for round k to *pdSeconds. The clock passed in goes
    // unused, so the time of the exchange over the socket is not counted. On failure *pdSeconds
    // stays as it was.
    const char *Run(long k, PcmClock, double *pdSeconds) override
    {
        std::string strAnswer;
        if (!Ask("RUN " + std::to_string(k), &strAnswer))
            return m_strError.c_str();
        char *pEnd = nullptr;
        const double d = std::strtod(strAnswer.c_str(), &pEnd);
        // The whole line must be a number: "0.125" passes, while an empty line or "0.125 s" is
        // reported as an error with the server's text.
        if (pEnd == strAnswer.c_str() || *pEnd)
            return Failed(strAnswer);
        *pdSeconds += d;
        return nullptr;
    }

private:
    // Keeps the message in a member because callers get a bare pointer to it, which holds until
    // the next failure or the end of this object.
    const char *Failed(const std::string &str)
    {
        m_strError = "soxr server: " + str;
        return m_strError.c_str();
    }

    // One exchange: blocks until a full line has come and returns it without its newline. On false
    // m_strError is already set, so callers return it as it stands.
    bool Ask(const std::string &strRequest, std::string *pstrAnswer)
    {
        const std::string strLine = strRequest + "\n";
        if (send(m_socket, strLine.data(), int(strLine.size()), 0) != int(strLine.size())) {
            Failed("cannot send");
            return false;
        }
        pstrAnswer->clear();
        char ch;
        // Reading single bytes never takes anything beyond the newline, so no buffer has to be
        // kept between calls. A closed connection (0) or an error (negative) ends the loop.
        while (recv(m_socket, &ch, 1, 0) == 1) {
            if (ch == '\n')
                return true;
            *pstrAnswer += ch;
        }
        Failed("no answer");
        return false;
    }

    bool m_fStarted = false;
    SOCKET m_socket = INVALID_SOCKET;
    std::string m_strError;
};

}  // namespace

// Exits with 2 for a bad argument and 1 when the DLL, its exports or the CSV file cannot be had. A
// case that fails or misses its target shows only in its row, and the exit code stays 0.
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
        std::fprintf(stderr, "wine_bench: cannot load VXWFLT32.dll (error %lu)\n", GetLastError());
        return 1;
    }
    // The 64-bit DLL exports the two under their plain names: x86-64 has no decoration.
#ifdef _WIN64
    const char *pszConvert = "PCMToPCM", *pszBufferRatio = "PCMToPCMGetBufferRatio";
#else
    // 32-bit stdcall names carry a leading underscore and the bytes of their parameters, here 4
    // for one pointer.
    const char *pszConvert = "_PCMToPCM@4", *pszBufferRatio = "_PCMToPCMGetBufferRatio@4";
#endif
    // The step through void * avoids compiler warnings about casting between unlike function
    // pointer types. A null from GetProcAddress stays null and is caught below.
    const auto pfnConvert = reinterpret_cast<PcmConvertProc>(
        reinterpret_cast<void *>(GetProcAddress(hDll, pszConvert)));
    const auto pfnBufferRatio = reinterpret_cast<PcmConvertProc>(
        reinterpret_cast<void *>(GetProcAddress(hDll, pszBufferRatio)));
    if (!pfnConvert || !pfnBufferRatio) {
        std::fprintf(stderr, "wine_bench: VXWFLT32.dll lacks _PCMToPCM@4 or "
                             "_PCMToPCMGetBufferRatio@4\n");
        return 1;
    }
    RemoteSoxr soxr;
    // Without a port Winsock is never started. A server out of reach is not fatal either: only the
    // soxr cases go without figures.
    const bool fSoxr = opt.nSoxrPort && soxr.Connect(opt.nSoxrPort);
    if (opt.nSoxrPort && !fSoxr)
        std::fprintf(stderr, "wine_bench: cannot reach the soxr server on port %u\n", opt.nSoxrPort);

    char szSource[512];
    PcmDescribeSource(szSource, sizeof szSource);
    std::printf("PCM converter through VXWFLT32.dll (_PCMToPCM@4), in-process, input MB/s\n");
    std::printf("%s\n", szSource);
    std::printf("timing: QueryPerformanceCounter (%.0f Hz) around each call, the source restored "
                "before every call, untimed; %d rounds of about %.3f s of calls of the case and "
                "of its reference, alternating; soxr: native, its rounds alternating with the "
                "DLL's (%s)\n",
                g_dTicksPerSecond, kBenchRounds, opt.dRoundSeconds,
                fSoxr ? "server reached" : "no server");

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

    // The headings are arguments, not part of the format, so the % in "85 % interval" prints as it
    // stands. The widths match those of the rows below.
    std::printf("\n%-34s %24s %10s %24s  %s\n", "case", "MB/s (interval)", "ref MB/s",
                "ratio (85 % interval)", "verdict");
    for (const PcmBenchCase &c : kPcmBenchCases) {
        if (opt.pszFilter && !std::strstr(c.pszName, opt.pszFilter))
            continue;
        PcmRounds r;
        if (c.target == PcmTarget::Soxr && !fSoxr)
            r.error = "no soxr server";
        else
            r = MeasurePcmCase(c, pfnConvert, pfnBufferRatio, Now, opt.dRoundSeconds,
                               c.target == PcmTarget::Soxr ? &soxr : nullptr);
        if (!r.error.empty()) {
            // The columns of figures and the verdict stay empty so that the message lands in the
            // last one, error.
            if (pfCsv)
                std::fprintf(pfCsv, "%s,%s,,,,,,,,,\"%s\"\n", c.pszName, PcmTargetText(c.target),
                             r.error.c_str());
            std::printf("%-34s %s\n", c.pszName, r.error.c_str());
            continue;
        }
        const BenchSpread speed = SpreadOf(r.convert);
        const BenchSpread ref = SpreadOf(r.reference);
        // The interval is that of the ratios themselves, not a quotient of the two medians above,
        // and the verdict rests on it.
        const BenchSpread ratio = SpreadOf(PcmRatios(r.convert, r.reference));
        const BenchVerdict verdict = Judge(ratio, PcmTargetValue(c.target), true);
        if (pfCsv)
            std::fprintf(pfCsv, "%s,%s,%.3f,%.3f,%.3f,%.3f,%.4f,%.4f,%.4f,%s,\n", c.pszName,
                         PcmTargetText(c.target), speed.dMedian, speed.dLow, speed.dHigh,
                         ref.dMedian, ratio.dMedian, ratio.dLow, ratio.dHigh, VerdictText(verdict));
        // Two buffers, since both texts are needed in the same printf.
        char szSpeed[64], szRatio[64];
        std::printf("%-34s %24s %10.1f %24s  %s %.2f x %s: %s\n", c.pszName,
                    SpreadText(speed, szSpeed, sizeof szSpeed, 1), ref.dMedian,
                    SpreadText(ratio, szRatio, sizeof szRatio, 3), ">=", PcmTargetValue(c.target),
                    PcmTargetText(c.target), VerdictText(verdict));
        // Shows each row as soon as its case is done, even when the output goes to a pipe.
        std::fflush(stdout);
    }
    if (pfCsv)
        std::fclose(pfCsv);
    // pfnConvert and pfnBufferRatio are invalid from here on, so the DLL is released only after
    // the last case.
    FreeLibrary(hDll);
    return 0;
}
