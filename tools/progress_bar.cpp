/*
 * Keeps one status line on stderr up to date by overwriting it in place with carriage returns. The
 * state lives in a single global record, and the functions here that change it do so under one
 * lock. Starting a bar resets the record, byte and percentage updates both pass through Advance,
 * which limits how often Draw runs, and ending the bar erases the line and resets the record,
 * after which updates do nothing.
 */
#include "progress_bar.h"

#include <cstdio>
#include <string>

#include "cli.h"

namespace {

constexpr int kLineColumns = 79;
constexpr int kBarColumns = 20;
constexpr DWORD kRedrawMs = 100;

struct Bar {
    bool fActive = false;
    bool fDrawn = false;
    std::string strLabel;
    ULONGLONG cbTotal = 0;
    ULONGLONG cbDone = 0;
    ULONGLONG msStart = 0;
    ULONGLONG msDrawn = 0;
};

// The bar is shared by the command's thread and the thread that reads the library's dialog.
struct Lock {
    Lock() { EnterCriticalSection(Section()); }
    ~Lock() { LeaveCriticalSection(Section()); }
    Lock(const Lock &) = delete;
    Lock &operator=(const Lock &) = delete;
    // Function-local statics set the section up on first use, before any caller can enter it.
    static CRITICAL_SECTION *Section()
    {
        static CRITICAL_SECTION cs;
        static const bool fInit = (InitializeCriticalSection(&cs), true);
        (void)fInit;
        return &cs;
    }
};

Bar g_bar;

std::string Bytes(ULONGLONG cb)
{
    char sz[32];
    if (cb >= 1048576ULL * 1024)
        std::snprintf(sz, sizeof sz, "%.2f GB", double(cb) / (1048576.0 * 1024));
    else if (cb >= 1048576)
        std::snprintf(sz, sizeof sz, "%.1f MB", double(cb) / 1048576.0);
    else
        std::snprintf(sz, sizeof sz, "%.0f KB", double(cb) / 1024.0);
    return sz;
}

// The caller holds the lock. With 50 of 200 bytes done it shows 25%, five '#' and fifteen '-'.
void Draw(ULONGLONG msNow)
{
    const Bar &b = g_bar;
    // Capped so that the subtraction for the time left cannot wrap below zero.
    const ULONGLONG cbDone = b.cbDone < b.cbTotal ? b.cbDone : b.cbTotal;
    const int nPercent = b.cbTotal ? int(cbDone * 100 / b.cbTotal) : 0;
    const int cFull = b.cbTotal ? int(cbDone * kBarColumns / b.cbTotal) : 0;
    std::string strBar(size_t(cFull), '#');
    strBar.resize(kBarColumns, '-');
    const double sElapsed = double(msNow - b.msStart) / 1000.0;
    std::string strRate = "-", strLeft = "-";
    if (sElapsed > 0.2 && cbDone > 0) {
        const double flRate = double(cbDone) / sElapsed;
        strRate = Bytes(ULONGLONG(flRate)) + "/s";
        const unsigned sLeft = unsigned(double(b.cbTotal - cbDone) / flRate + 0.5);
        char sz[32];
        std::snprintf(sz, sizeof sz, "%u:%02u", sLeft / 60, sLeft % 60);
        strLeft = sz;
    }
    char szLine[256];
    std::snprintf(szLine, sizeof szLine, "%s %3d%% [%s] %s / %s  %s  %s left",
                  b.strLabel.c_str(), nPercent, strBar.c_str(), Bytes(cbDone).c_str(),
                  Bytes(b.cbTotal).c_str(), strRate.c_str(), strLeft.c_str());
    std::string strLine = szLine;
    if (strLine.size() > size_t(kLineColumns))
        strLine.resize(size_t(kLineColumns));
    // Padding to full width overwrites what a longer earlier line left behind.
    strLine.resize(size_t(kLineColumns), ' ');
    std::fprintf(stderr, "\r%s\r", strLine.c_str());
    std::fflush(stderr);
    g_bar.fDrawn = true;
    g_bar.msDrawn = msNow;
}

void Advance(ULONGLONG cbDone)
{
    Lock lock;
    // A count lower than the last is dropped, so the bar never runs backwards.
    if (!g_bar.fActive || cbDone < g_bar.cbDone)
        return;
    g_bar.cbDone = cbDone;
    const ULONGLONG msNow = GetTickCount64();
    // After a clear fDrawn is false, so the next update redraws without waiting out the interval.
    if (!g_bar.fDrawn || msNow - g_bar.msDrawn >= kRedrawMs)
        Draw(msNow);
}

} // namespace

void StartProgressBar(const char *pszLabel, long long cbTotal)
{
    if (Quiet() || cbTotal <= 0 || !StderrIsTerminal())
        return;
    Lock lock;
    g_bar = Bar();
    g_bar.fActive = true;
    g_bar.strLabel = pszLabel;
    g_bar.cbTotal = ULONGLONG(cbTotal);
    g_bar.msStart = GetTickCount64();
}

void UpdateProgressBytes(ULONGLONG cbDone)
{
    Advance(cbDone);
}

void UpdateProgressPercent(int nPercent)
{
    ULONGLONG cbTotal;
    {
        Lock lock;
        cbTotal = g_bar.cbTotal;
    }
    if (nPercent < 0)
        nPercent = 0;
    if (nPercent > 100)
        nPercent = 100;
    // Multiplies before dividing to keep precision: 33% of 250 bytes gives 82.
    Advance(cbTotal * ULONGLONG(nPercent) / 100);
}

void ClearProgressBar()
{
    Lock lock;
    if (g_bar.fDrawn) {
        std::fprintf(stderr, "\r%*s\r", kLineColumns, "");
        std::fflush(stderr);
    }
    g_bar.fDrawn = false;
}

void EndProgressBar()
{
    Lock lock;
    // Enters the section a second time, which a critical section allows its owning thread. It must
    // precede the reset, which would lose fDrawn and leave the line on screen.
    ClearProgressBar();
    g_bar = Bar();
}
