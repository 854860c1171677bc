// How every bench turns its rounds into a verdict, natively and under Wine: a figure is the
// median of interleaved rounds of the case and its reference (one ratio or overhead per round),
// printed with its spread, the interval that holds the true median with at least 85 %
// confidence whatever the rounds' distribution (two order statistics of the rounds: with eleven
// rounds the third lowest and the third highest). When the target lies inside it the rounds
// cannot tell, and the verdict is UNCERTAIN; else PASS or FAIL by the median. So one noisy
// round moves neither the figure nor the verdict, and more rounds narrow the interval.
#pragma once
#include <algorithm>
#include <cstddef>
#include <cstdio>
#include <vector>

// Rounds of each case and its reference; odd, so that the median is a round's own figure.
constexpr int kBenchRounds = 11;

struct BenchSpread {
    double dMedian = 0;
    double dLow = 0;  // the median's 85 % confidence interval
    double dHigh = 0;
    size_t cRounds = 0;
};

// The largest k for which rounds k and n - 1 - k (in order) hold the median with at least
// 85 % confidence: the chance that k + 1 or more of n rounds fall on one side is a binomial
// tail.
inline size_t MedianIntervalIndex(size_t n)
{
    size_t k = 0;
    for (size_t j = 1; 2 * j < n; ++j) {
        // P(at most j of n fair coin tosses come up heads)
        double dTerm = 1, dTail = 1;
        for (size_t i = 1; i <= j; ++i) {
            dTerm = dTerm * double(n - i + 1) / double(i);
            dTail += dTerm;
        }
        for (size_t i = 0; i < n; ++i)
            dTail /= 2;
        if (1 - 2 * dTail < 0.85)
            break;
        k = j;
    }
    return k;
}

inline BenchSpread SpreadOf(std::vector<double> v)
{
    BenchSpread s;
    s.cRounds = v.size();
    if (v.empty())
        return s;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    s.dMedian = n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
    const size_t k = MedianIntervalIndex(n);
    s.dLow = v[k];
    s.dHigh = v[n - 1 - k];
    return s;
}

enum class BenchVerdict { Pass, Fail, Uncertain };

// fAtLeast: the figure must reach the target (a speed ratio); else stay under it (an overhead).
inline BenchVerdict Judge(const BenchSpread &s, double dTarget, bool fAtLeast)
{
    if (s.cRounds == 0)
        return BenchVerdict::Fail;
    if (s.dLow <= dTarget && dTarget <= s.dHigh)
        return BenchVerdict::Uncertain;
    const bool fMet = fAtLeast ? s.dMedian >= dTarget : s.dMedian <= dTarget;
    return fMet ? BenchVerdict::Pass : BenchVerdict::Fail;
}

inline const char *VerdictText(BenchVerdict v)
{
    switch (v) {
    case BenchVerdict::Pass:
        return "PASS";
    case BenchVerdict::Fail:
        return "FAIL";
    case BenchVerdict::Uncertain:
        return "UNCERTAIN";
    }
    return "FAIL";
}

// "3.41 (3.30-3.52)": the median and its interval, in a field of about 20 characters.
inline const char *SpreadText(const BenchSpread &s, char *psz, size_t cch, int nDigits = 2)
{
    std::snprintf(psz, cch, "%.*f (%.*f-%.*f)", nDigits, s.dMedian, nDigits, s.dLow, nDigits,
                  s.dHigh);
    return psz;
}

// Runs a then b, or b then a, alternating with the round, so that neither always finds the
// caches or the disk in the state the other left them.
template <class A, class B>
void Interleaved(int iRound, A a, B b)
{
    if (iRound % 2 == 0) {
        a();
        b();
    } else {
        b();
        a();
    }
}
