// SSE2 kernel of the half-band decimation by 2: eight outputs per channel and step, from the
// even and odd samples of each piece (see pcm_halfband.h).
#include "pcm/pcm_halfband.h"

#include "pcm/pcm_steps.h"

#if defined(__SSE2__)
#include <emmintrin.h>

namespace {

// Outputs that share one split into even and odd samples and one quiet test.
constexpr size_t kBlock = 256;

__m128i Load(const int16_t *p)
{
    return _mm_loadu_si128(reinterpret_cast<const __m128i *>(p));
}

// Two taps as one pmaddwd pair.
__m128i Pair(LONG lo, LONG hi)
{
    return _mm_set1_epi32(static_cast<int>(
        static_cast<uint16_t>(lo) | (static_cast<uint32_t>(static_cast<uint16_t>(hi)) << 16)));
}

// Tap t (1-16) of the even samples: tap 2t - 1 of the filter.
LONG EvenTap(int t)
{
    return HalfBandTaps[2 * t - 1];
}

struct Taps {
    __m128i aPair[8];     // taps 2t - 1 and 2t + 1 for t = 1, 3, ..., 15
    __m128i aFirst[16];   // tap t on the first sample of a lane pair
    __m128i aSecond[16];  // tap t on the second
    __m128i vCentreFirst, vCentreSecond;

    Taps()
    {
        for (int t = 1; t <= 15; t += 2)
            aPair[t / 2] = Pair(EvenTap(t), EvenTap(t + 1));
        for (int t = 1; t <= 16; ++t) {
            aFirst[t - 1] = Pair(EvenTap(t), 0);
            aSecond[t - 1] = Pair(0, EvenTap(t));
        }
        vCentreFirst = Pair(HalfBandTaps[16], 0);
        vCentreSecond = Pair(0, HalfBandTaps[16]);
    }
};

// One channel's even samples pe and odd samples po of a block. Lane v of a vector loaded at pe + q
// is the pair E[q + 2v], E[q + 2v + 1]: loads at pe + b + t give output b + 2v (the "even"
// outputs) and, moved on by one, output b + 2v + 1 (the "odd" outputs).
struct Channel {
    const int16_t *pe;
    const int16_t *po;

    // Both sums of four outputs each, the limit left out: first the even outputs, then the
    // odd ones, which keeps few registers live (32-bit code has eight). With kOddOnly only the
    // odd outputs, which are those of a decimation by 4.
    template <bool kOddOnly>
    void Direct(const Taps &k, size_t b, __m128i *pvEven, __m128i *pvOdd) const
    {
        const __m128i vCentre = Load(po + b + 8);
        if constexpr (!kOddOnly) {
            __m128i vEven = _mm_madd_epi16(vCentre, k.vCentreFirst);
            for (int t = 1; t <= 15; t += 2)
                vEven = _mm_add_epi32(vEven, _mm_madd_epi16(Load(pe + b + t), k.aPair[t / 2]));
            *pvEven = vEven;
        }
        __m128i vOdd = _mm_madd_epi16(vCentre, k.vCentreSecond);
        for (int t = 1; t <= 15; t += 2)
            vOdd = _mm_add_epi32(vOdd, _mm_madd_epi16(Load(pe + b + t + 1), k.aPair[t / 2]));
        *pvOdd = vOdd;
    }

    // The same with the limit. SSE2 has no 32-bit max or min, so each running sum is kept
    // biased by -1073741828 (wrapping), which turns "beyond either limit" into one signed
    // comparison with -8. A sum held by a limit keeps its sign to the end (the taps after 16
    // cannot bring it back across 0), so the sign of the final sum tells which limit it was.
    template <bool kOddOnly>
    void Limited(const Taps &k, size_t b, __m128i *pvEven, __m128i *pvOdd) const
    {
        const __m128i vBias = _mm_set1_epi32(-HALFBAND_SUM_LIMIT - 8);
        const __m128i vEdge = _mm_set1_epi32(-8);
        // Taps 1 to 16 in any order.
        const __m128i vCentre = Load(po + b + 8);
        __m128i vEven = _mm_setzero_si128(), vHitEven = _mm_setzero_si128();
        if constexpr (!kOddOnly)
            vEven = _mm_add_epi32(vBias, _mm_madd_epi16(vCentre, k.vCentreFirst));
        __m128i vOdd = _mm_add_epi32(vBias, _mm_madd_epi16(vCentre, k.vCentreSecond));
        for (int t = 1; t <= 7; t += 2) {
            if constexpr (!kOddOnly)
                vEven = _mm_add_epi32(vEven, _mm_madd_epi16(Load(pe + b + t), k.aPair[t / 2]));
            vOdd = _mm_add_epi32(vOdd, _mm_madd_epi16(Load(pe + b + t + 1), k.aPair[t / 2]));
        }
        if constexpr (!kOddOnly)
            vHitEven = _mm_cmpgt_epi32(vEven, vEdge);
        __m128i vHitOdd = _mm_cmpgt_epi32(vOdd, vEdge);
        // Taps 17 to 31 one by one: one load serves both.
        for (int t = 9; t <= 16; ++t) {
            const __m128i v = Load(pe + b + t);
            if constexpr (!kOddOnly) {
                vEven = _mm_add_epi32(vEven, _mm_madd_epi16(v, k.aFirst[t - 1]));
                vHitEven = _mm_or_si128(vHitEven, _mm_cmpgt_epi32(vEven, vEdge));
            }
            vOdd = _mm_add_epi32(vOdd, _mm_madd_epi16(v, k.aSecond[t - 1]));
            vHitOdd = _mm_or_si128(vHitOdd, _mm_cmpgt_epi32(vOdd, vEdge));
        }
        auto held = [&](__m128i vBiased, __m128i vHit) {
            const __m128i vSum = _mm_sub_epi32(vBiased, vBias);
            const __m128i vPositive = _mm_cmpgt_epi32(vSum, _mm_setzero_si128());
            const __m128i vLimit =
                _mm_or_si128(_mm_and_si128(vPositive, _mm_set1_epi32(HALFBAND_SUM_LIMIT)),
                             _mm_andnot_si128(vPositive, _mm_set1_epi32(-HALFBAND_SUM_LIMIT)));
            return _mm_or_si128(_mm_and_si128(vHit, vLimit), _mm_andnot_si128(vHit, vSum));
        };
        if constexpr (!kOddOnly)
            *pvEven = held(vEven, vHitEven);
        *pvOdd = held(vOdd, vHitOdd);
    }

    // Eight outputs in order: each sum shifted into a word, even outputs low.
    __m128i Outputs(const Taps &k, size_t b, bool fQuiet) const
    {
        __m128i vEven, vOdd;
        if (fQuiet)
            Direct<false>(k, b, &vEven, &vOdd);
        else
            Limited<false>(k, b, &vEven, &vOdd);
        const __m128i vLowWord = _mm_set1_epi32(0xFFFF);
        return _mm_or_si128(_mm_and_si128(_mm_srai_epi32(vEven, 15), vLowWord),
                            _mm_slli_epi32(_mm_srai_epi32(vOdd, 15), 16));
    }

    // The four odd ones of them, in the low four words (a held sum shifted fits a word).
    __m128i OddOutputs(const Taps &k, size_t b, bool fQuiet) const
    {
        __m128i vOdd;
        if (fQuiet)
            Direct<true>(k, b, nullptr, &vOdd);
        else
            Limited<true>(k, b, nullptr, &vOdd);
        vOdd = _mm_srai_epi32(vOdd, 15);
        return _mm_packs_epi32(vOdd, vOdd);
    }
};

// Samples 0 .. 2n - 1 of a piece into n even and n odd samples (n a multiple of 8); returns
// whether all of them are quiet.
bool Split(const int16_t *p, size_t n, int16_t *pe, int16_t *po)
{
    __m128i vMax = _mm_set1_epi16(-32768);
    __m128i vMin = _mm_set1_epi16(32767);
    for (size_t i = 0; i < n; i += 8) {
        const __m128i a = Load(p + 2 * i);
        const __m128i b = Load(p + 2 * i + 8);
        vMax = _mm_max_epi16(vMax, _mm_max_epi16(a, b));
        vMin = _mm_min_epi16(vMin, _mm_min_epi16(a, b));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(pe + i),
                         _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(a, 16), 16),
                                         _mm_srai_epi32(_mm_slli_epi32(b, 16), 16)));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(po + i),
                         _mm_packs_epi32(_mm_srai_epi32(a, 16), _mm_srai_epi32(b, 16)));
    }
    // Quiet when max <= limit and -min <= limit, tested on all eight words at once.
    const __m128i vQuiet = _mm_set1_epi16(HALFBAND_QUIET);
    const __m128i vLoud = _mm_or_si128(_mm_cmpgt_epi16(vMax, vQuiet),
                                       _mm_cmplt_epi16(vMin, _mm_set1_epi16(-HALFBAND_QUIET)));
    return _mm_movemask_epi8(vLoud) == 0;
}

// Outputs 0 .. cOut - 1 of the decimation by 2 in whole steps of eight, or with kQuarter only
// the odd ones of them (outputs 0 .. cOut / 2 - 1 of the decimation by 4). Returns the
// outputs of the decimation by 2 it went through.
template <unsigned kChannels, bool kQuarter>
size_t Halve(const int16_t *const *apPiece, size_t cOut, BYTE *pOut)
{
    const Taps k;
    alignas(16) int16_t aaEven[kChannels][kBlock + 16];
    alignas(16) int16_t aaOdd[kChannels][kBlock + 16];
    size_t n0 = 0;
    while (n0 + 8 <= cOut) {
        const size_t cBlock = (cOut - n0 < kBlock ? cOut - n0 : kBlock) & ~size_t(7);
        bool fQuiet = true;
        Channel ach[kChannels];
        for (unsigned c = 0; c < kChannels; ++c) {
            fQuiet &= Split(apPiece[c] + 2 * n0, cBlock + 16, aaEven[c], aaOdd[c]);
            ach[c] = Channel{aaEven[c], aaOdd[c]};
        }
        for (size_t b = 0; b < cBlock; b += 8) {
            if constexpr (kQuarter) {
                BYTE *p = pOut + 2 * kChannels * ((n0 + b) / 2);
                const __m128i vLeft = ach[0].OddOutputs(k, b, fQuiet);
                if (kChannels == 1) {
                    _mm_storel_epi64(reinterpret_cast<__m128i *>(p), vLeft);
                } else {
                    const __m128i vRight = ach[kChannels - 1].OddOutputs(k, b, fQuiet);
                    _mm_storeu_si128(reinterpret_cast<__m128i *>(p),
                                     _mm_unpacklo_epi16(vLeft, vRight));
                }
                continue;
            }
            BYTE *p = pOut + 2 * kChannels * (n0 + b);
            if (kChannels == 1) {
                _mm_storeu_si128(reinterpret_cast<__m128i *>(p), ach[0].Outputs(k, b, fQuiet));
            } else {
                const __m128i vLeft = ach[0].Outputs(k, b, fQuiet);
                const __m128i vRight = ach[kChannels - 1].Outputs(k, b, fQuiet);
                _mm_storeu_si128(reinterpret_cast<__m128i *>(p), _mm_unpacklo_epi16(vLeft, vRight));
                _mm_storeu_si128(reinterpret_cast<__m128i *>(p + 16),
                                 _mm_unpackhi_epi16(vLeft, vRight));
            }
        }
        n0 += cBlock;
    }
    return n0;
}

}  // namespace

void HalfBandHalveSse2(const int16_t *const *apPiece, unsigned cChannels, size_t cOut, BYTE *pOut)
{
    const size_t n0 = cChannels == 2 ? Halve<2, false>(apPiece, cOut, pOut)
                                     : Halve<1, false>(apPiece, cOut, pOut);
    const int16_t *apRest[2] = {apPiece[0] + 2 * n0, cChannels == 2 ? apPiece[1] + 2 * n0 : nullptr};
    HalfBandHalveScalar(apRest, cChannels, cOut - n0, pOut + 2 * cChannels * n0);
}

void HalfBandQuarterSse2(const int16_t *const *apPiece, unsigned cChannels, size_t cOut, BYTE *pOut)
{
    const size_t n0 = cChannels == 2 ? Halve<2, true>(apPiece, 2 * cOut, pOut)
                                     : Halve<1, true>(apPiece, 2 * cOut, pOut);
    const int16_t *apRest[2] = {apPiece[0] + 2 * n0, cChannels == 2 ? apPiece[1] + 2 * n0 : nullptr};
    HalfBandQuarterScalar(apRest, cChannels, cOut - n0 / 2, pOut + 2 * cChannels * (n0 / 2));
}

#else

void HalfBandHalveSse2(const int16_t *const *apPiece, unsigned cChannels, size_t cOut, BYTE *pOut)
{
    HalfBandHalveScalar(apPiece, cChannels, cOut, pOut);
}

void HalfBandQuarterSse2(const int16_t *const *apPiece, unsigned cChannels, size_t cOut, BYTE *pOut)
{
    HalfBandQuarterScalar(apPiece, cChannels, cOut, pOut);
}

#endif
