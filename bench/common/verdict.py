"""The benches' verdict rule for the script benches, as bench/common/verdict.h holds it for the
C++ ones: a figure is the median of its rounds, with the interval that holds the median with at
least 85 % confidence; UNCERTAIN where the target lies inside that interval."""
import math


def interval_index(n):
    """The largest k for which rounds k and n - 1 - k (in order) hold the median with at least
    85 % confidence: the chance that k + 1 or more of n rounds fall on one side is a binomial
    tail."""
    k = 0
    for j in range(1, n):
        if 2 * j >= n:
            break
        tail = sum(math.comb(n, i) for i in range(j + 1)) / 2 ** n
        if 1 - 2 * tail < 0.85:
            break
        k = j
    return k


def spread(values):
    """(median, low, high) of the rounds' figures."""
    v = sorted(values)
    n = len(v)
    median = v[n // 2] if n % 2 else (v[n // 2 - 1] + v[n // 2]) / 2
    k = interval_index(n)
    return median, v[k], v[n - 1 - k]


def judge(median, low, high, target, at_least):
    """at_least: the figure must reach the target (a speed ratio); else stay under it."""
    if low <= target <= high:
        return "UNCERTAIN"
    met = median >= target if at_least else median <= target
    return "PASS" if met else "FAIL"
