// AVX2 kernel of the half-band decimation by 2: sixteen outputs per channel and step, from the
// even and odd samples of each piece (see pcm_halfband.h and the SSE2 kernel, which this one
// follows with twice the lanes). Compiled with -mavx2 and called only when the processor has it.
#include <immintrin.h>

#include <cstring>

#include "pcm/pcm_halfband.h"
#include "pcm/pcm_steps.h"

namespace {

constexpr size_t kBlock = 256;

__m256i Load(const int16_t *p)
{
    return _mm256_loadu_si256(reinterpret_cast<const __m256i *>(p));
}

__m256i Pair(LONG lo, LONG hi)
{
    return _mm256_set1_epi32(static_cast<int>(
        static_cast<uint16_t>(lo) | (static_cast<uint32_t>(static_cast<uint16_t>(hi)) << 16)));
}

LONG EvenTap(int t)
{
    return HalfBandTaps[2 * t - 1];
}

struct Taps {
    __m256i aPair[8];
    __m256i aFirst[16];
    __m256i aSecond[16];
    __m256i vCentreFirst, vCentreSecond;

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

struct Channel {
    const int16_t *pe;
    const int16_t *po;

    void Direct(const Taps &k, size_t b, __m256i *pvEven, __m256i *pvOdd) const
    {
        const __m256i vCentre = Load(po + b + 8);
        __m256i vEven = _mm256_madd_epi16(vCentre, k.vCentreFirst);
        __m256i vOdd = _mm256_madd_epi16(vCentre, k.vCentreSecond);
        __m256i vEven2 = _mm256_setzero_si256(), vOdd2 = _mm256_setzero_si256();
        for (int t = 1; t <= 15; t += 4) {
            vEven = _mm256_add_epi32(vEven, _mm256_madd_epi16(Load(pe + b + t), k.aPair[t / 2]));
            vOdd = _mm256_add_epi32(vOdd, _mm256_madd_epi16(Load(pe + b + t + 1), k.aPair[t / 2]));
            vEven2 = _mm256_add_epi32(vEven2,
                                      _mm256_madd_epi16(Load(pe + b + t + 2), k.aPair[t / 2 + 1]));
            vOdd2 = _mm256_add_epi32(vOdd2,
                                     _mm256_madd_epi16(Load(pe + b + t + 3), k.aPair[t / 2 + 1]));
        }
        *pvEven = _mm256_add_epi32(vEven, vEven2);
        *pvOdd = _mm256_add_epi32(vOdd, vOdd2);
    }

    void Limited(const Taps &k, size_t b, __m256i *pvEven, __m256i *pvOdd) const
    {
        const __m256i vHigh = _mm256_set1_epi32(HALFBAND_SUM_LIMIT);
        const __m256i vLow = _mm256_set1_epi32(-HALFBAND_SUM_LIMIT);
        const __m256i vCentre = Load(po + b + 8);
        __m256i vEven = _mm256_madd_epi16(vCentre, k.vCentreFirst);
        __m256i vOdd = _mm256_madd_epi16(vCentre, k.vCentreSecond);
        for (int t = 1; t <= 7; t += 2) {
            vEven = _mm256_add_epi32(vEven, _mm256_madd_epi16(Load(pe + b + t), k.aPair[t / 2]));
            vOdd = _mm256_add_epi32(vOdd, _mm256_madd_epi16(Load(pe + b + t + 1), k.aPair[t / 2]));
        }
        __m256i vMaxEven = vEven, vMinEven = vEven, vMaxOdd = vOdd, vMinOdd = vOdd;
        for (int t = 9; t <= 16; ++t) {
            const __m256i v = Load(pe + b + t);
            vEven = _mm256_add_epi32(vEven, _mm256_madd_epi16(v, k.aFirst[t - 1]));
            vOdd = _mm256_add_epi32(vOdd, _mm256_madd_epi16(v, k.aSecond[t - 1]));
            vMaxEven = _mm256_max_epi32(vMaxEven, vEven);
            vMinEven = _mm256_min_epi32(vMinEven, vEven);
            vMaxOdd = _mm256_max_epi32(vMaxOdd, vOdd);
            vMinOdd = _mm256_min_epi32(vMinOdd, vOdd);
        }
        auto held = [&](__m256i vSum, __m256i vMax, __m256i vMin) {
            vSum = _mm256_blendv_epi8(vSum, vHigh, _mm256_cmpgt_epi32(vMax, vHigh));
            return _mm256_blendv_epi8(vSum, vLow, _mm256_cmpgt_epi32(vLow, vMin));
        };
        *pvEven = held(vEven, vMaxEven, vMinEven);
        *pvOdd = held(vOdd, vMaxOdd, vMinOdd);
    }

    __m256i Outputs(const Taps &k, size_t b, bool fQuiet) const
    {
        __m256i vEven, vOdd;
        if (fQuiet)
            Direct(k, b, &vEven, &vOdd);
        else
            Limited(k, b, &vEven, &vOdd);
        return _mm256_blend_epi16(_mm256_srai_epi32(vEven, 15),
                                  _mm256_slli_epi32(_mm256_srai_epi32(vOdd, 15), 16), 0xAA);
    }

    // The eight odd ones of them, in order (a held sum shifted fits a word). The even sums
    // are computed into a value nobody reads, which the compiler drops.
    __m128i OddOutputs(const Taps &k, size_t b, bool fQuiet) const
    {
        __m256i vEven, vOdd;
        if (fQuiet)
            Direct(k, b, &vEven, &vOdd);
        else
            Limited(k, b, &vEven, &vOdd);
        vOdd = _mm256_srai_epi32(vOdd, 15);
        // packs works within 128-bit halves: quarters 0 and 2 hold the eight words in order.
        return _mm256_castsi256_si128(
            _mm256_permute4x64_epi64(_mm256_packs_epi32(vOdd, vOdd), 0x08));
    }
};

// Samples 0 .. 2n - 1 of a piece into n even and n odd samples (n a multiple of 16); returns
// whether all of them are quiet.
bool Split(const int16_t *p, size_t n, int16_t *pe, int16_t *po)
{
    __m256i vMax = _mm256_set1_epi16(-32768);
    __m256i vMin = _mm256_set1_epi16(32767);
    for (size_t i = 0; i < n; i += 16) {
        const __m256i a = Load(p + 2 * i);
        const __m256i b = Load(p + 2 * i + 16);
        vMax = _mm256_max_epi16(vMax, _mm256_max_epi16(a, b));
        vMin = _mm256_min_epi16(vMin, _mm256_min_epi16(a, b));
        // packs works within 128-bit halves; the permute puts the quarters back in order.
        const __m256i vEven = _mm256_packs_epi32(_mm256_srai_epi32(_mm256_slli_epi32(a, 16), 16),
                                                 _mm256_srai_epi32(_mm256_slli_epi32(b, 16), 16));
        const __m256i vOdd = _mm256_packs_epi32(_mm256_srai_epi32(a, 16), _mm256_srai_epi32(b, 16));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(pe + i),
                            _mm256_permute4x64_epi64(vEven, 0xD8));
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(po + i),
                            _mm256_permute4x64_epi64(vOdd, 0xD8));
    }
    const __m256i vLoud =
        _mm256_or_si256(_mm256_cmpgt_epi16(vMax, _mm256_set1_epi16(HALFBAND_QUIET)),
                        _mm256_cmpgt_epi16(_mm256_set1_epi16(-HALFBAND_QUIET), vMin));
    return _mm256_testz_si256(vLoud, vLoud) != 0;
}

// As the SSE2 kernel's: with kQuarter only the odd outputs, those of a decimation by 4.
template <unsigned kChannels, bool kQuarter>
size_t Halve(const int16_t *const *apPiece, size_t cOut, BYTE *pOut)
{
    const Taps k;
    alignas(32) int16_t aaEven[kChannels][kBlock + 16];
    alignas(32) int16_t aaOdd[kChannels][kBlock + 16];
    size_t n0 = 0;
    while (n0 + 16 <= cOut) {
        const size_t cBlock = (cOut - n0 < kBlock ? cOut - n0 : kBlock) & ~size_t(15);
        bool fQuiet = true;
        Channel ach[kChannels];
        for (unsigned c = 0; c < kChannels; ++c) {
            fQuiet &= Split(apPiece[c] + 2 * n0, cBlock + 16, aaEven[c], aaOdd[c]);
            ach[c] = Channel{aaEven[c], aaOdd[c]};
        }
        for (size_t b = 0; b < cBlock; b += 16) {
            if constexpr (kQuarter) {
                BYTE *p = pOut + 2 * kChannels * ((n0 + b) / 2);
                const __m128i vLeft = ach[0].OddOutputs(k, b, fQuiet);
                if (kChannels == 1) {
                    _mm_storeu_si128(reinterpret_cast<__m128i *>(p), vLeft);
                } else {
                    const __m128i vRight = ach[kChannels - 1].OddOutputs(k, b, fQuiet);
                    _mm_storeu_si128(reinterpret_cast<__m128i *>(p),
                                     _mm_unpacklo_epi16(vLeft, vRight));
                    _mm_storeu_si128(reinterpret_cast<__m128i *>(p + 16),
                                     _mm_unpackhi_epi16(vLeft, vRight));
                }
                continue;
            }
            BYTE *p = pOut + 2 * kChannels * (n0 + b);
            if (kChannels == 1) {
                _mm256_storeu_si256(reinterpret_cast<__m256i *>(p), ach[0].Outputs(k, b, fQuiet));
            } else {
                const __m256i vLeft = ach[0].Outputs(k, b, fQuiet);
                const __m256i vRight = ach[kChannels - 1].Outputs(k, b, fQuiet);
                // Frames b .. b + 3 and b + 8 .. b + 11, then b + 4 .. b + 7 and b + 12 .. b + 15.
                const __m256i vLo = _mm256_unpacklo_epi16(vLeft, vRight);
                const __m256i vHi = _mm256_unpackhi_epi16(vLeft, vRight);
                _mm256_storeu_si256(reinterpret_cast<__m256i *>(p),
                                    _mm256_permute2x128_si256(vLo, vHi, 0x20));
                _mm256_storeu_si256(reinterpret_cast<__m256i *>(p + 32),
                                    _mm256_permute2x128_si256(vLo, vHi, 0x31));
            }
        }
        n0 += cBlock;
    }
    return n0;
}

}  // namespace

void HalfBandHalveAvx2(const int16_t *const *apPiece, unsigned cChannels, size_t cOut, BYTE *pOut)
{
    const size_t n0 = cChannels == 2 ? Halve<2, false>(apPiece, cOut, pOut)
                                     : Halve<1, false>(apPiece, cOut, pOut);
    // The last few outputs of a buffer.
    const int16_t *apRest[2] = {apPiece[0] + 2 * n0, cChannels == 2 ? apPiece[1] + 2 * n0 : nullptr};
    HalfBandHalveSse2(apRest, cChannels, cOut - n0, pOut + 2 * cChannels * n0);
}

void HalfBandQuarterAvx2(const int16_t *const *apPiece, unsigned cChannels, size_t cOut, BYTE *pOut)
{
    const size_t n0 = cChannels == 2 ? Halve<2, true>(apPiece, 2 * cOut, pOut)
                                     : Halve<1, true>(apPiece, 2 * cOut, pOut);
    const int16_t *apRest[2] = {apPiece[0] + 2 * n0, cChannels == 2 ? apPiece[1] + 2 * n0 : nullptr};
    HalfBandQuarterSse2(apRest, cChannels, cOut - n0 / 2, pOut + 2 * cChannels * (n0 / 2));
}

// ---------------------------------------------------------------------------------------------
// Interpolation of a piece that holds each frame kFactor times
//
// With every frame x[m] pushed kFactor times, the window of push kFactor n + r meets frame
// n + (r + k) / kFactor at tap k, so the odd taps on one frame add up: push kFactor n takes
// S0[n] = sum over d of Q0[d] x[n + d], with Q0[d] the odd taps k of k / kFactor = d, and the
// last push of frame n takes S0[n + 1]. Between them (factor 4) pushes 4n + 1 and 4n + 2 see
// the same samples at every odd tap and take S1[n], with Q1[d] the odd taps of
// (k + 1) / 4 = d. Every push of frame n meets frame n + 16 / kFactor at the centre.
// The regrouped sums equal the running sum only where no limit applies, which the quiet
// blocks guarantee; a block with a loud frame in its windows goes through the decimation
// kernel as before.

namespace {

template <unsigned kFactor>
struct HeldTaps {
    static constexpr unsigned kSpan = 32 / kFactor;  // frames of Q0: 16 or 8
    static constexpr unsigned kSpan1 = kSpan + 2;    // Q1's 9 frames, padded to pairs
    __m256i aS0[kSpan / 2];
    __m256i aS1[kSpan1 / 2];

    HeldTaps()
    {
        LONG q0[kSpan] = {}, q1[kSpan1] = {};
        for (unsigned k = 1; k < HALFBAND_TAPS; k += 2) {
            q0[k / kFactor] += HalfBandTaps[k];
            if (kFactor == 4)
                q1[(k + 1) / kFactor] += HalfBandTaps[k];
        }
        for (unsigned d = 0; d < kSpan; d += 2)
            aS0[d / 2] = Pair(q0[d], q0[d + 1]);
        for (unsigned d = 0; d < kSpan1; d += 2)
            aS1[d / 2] = Pair(q1[d], q1[d + 1]);
    }
};

// 16 sums of frames b + i (i = 0 .. 15, starting at px + b + iShift) as the sums of the even
// and the odd ones, over the given tap pairs.
template <unsigned kPairs>
void HeldSums(const __m256i (&aPair)[kPairs], const int16_t *px, __m256i *pvEven, __m256i *pvOdd)
{
    __m256i vEven = _mm256_setzero_si256(), vOdd = _mm256_setzero_si256();
    for (unsigned t = 0; t < kPairs; ++t) {
        vEven = _mm256_add_epi32(vEven, _mm256_madd_epi16(Load(px + 2 * t), aPair[t]));
        vOdd = _mm256_add_epi32(vOdd, _mm256_madd_epi16(Load(px + 2 * t + 1), aPair[t]));
    }
    *pvEven = vEven;
    *pvOdd = vOdd;
}

// The sums of 16 outputs, even and odd ones apart, shifted into 16 words in order.
__m256i HeldWords(__m256i vEven, __m256i vOdd)
{
    return _mm256_blend_epi16(_mm256_srai_epi32(vEven, 15),
                              _mm256_slli_epi32(_mm256_srai_epi32(vOdd, 15), 16), 0xAA);
}

// Whether frames px[0 .. 31] are all quiet.
bool QuietFrames(const int16_t *px)
{
    const __m256i a = Load(px), b = Load(px + 16);
    const __m256i vMax = _mm256_max_epi16(a, b), vMin = _mm256_min_epi16(a, b);
    const __m256i vLoud =
        _mm256_or_si256(_mm256_cmpgt_epi16(vMax, _mm256_set1_epi16(HALFBAND_QUIET)),
                        _mm256_cmpgt_epi16(_mm256_set1_epi16(-HALFBAND_QUIET), vMin));
    return _mm256_testz_si256(vLoud, vLoud) != 0;
}

// The outputs of pushes p0 .. p0 + cPushes - 1 (cPushes even) through the decimation kernel:
// the outputs of even pushes are the decimation of the piece moved back by one.
void HeldByHalving(const int16_t *pPiece, size_t p0, size_t cPushes, BYTE *pOut)
{
    alignas(32) int16_t aEven[HALFBAND_PIECE_PUSHES / 2], aOdd[HALFBAND_PIECE_PUSHES / 2];
    const int16_t *pBack = pPiece - 1 + p0, *pFront = pPiece + p0;
    const size_t cOut = cPushes / 2;
    HalfBandHalveAvx2(&pBack, 1, cOut, reinterpret_cast<BYTE *>(aEven));
    HalfBandHalveAvx2(&pFront, 1, cOut, reinterpret_cast<BYTE *>(aOdd));
    size_t i = 0;
    for (; i + 8 <= cOut; i += 8) {
        const __m128i ve = _mm_load_si128(reinterpret_cast<const __m128i *>(aEven + i));
        const __m128i vo = _mm_load_si128(reinterpret_cast<const __m128i *>(aOdd + i));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(pOut + 4 * i), _mm_unpacklo_epi16(ve, vo));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(pOut + 4 * i + 16), _mm_unpackhi_epi16(ve, vo));
    }
    for (; i < cOut; ++i) {
        std::memcpy(pOut + 4 * i, aEven + i, 2);
        std::memcpy(pOut + 4 * i + 2, aOdd + i, 2);
    }
}

// x[m] = pPiece[kFactor m] for m = 0 .. cFrames - 1.
template <unsigned kFactor>
void HeldFrames(const int16_t *pPiece, size_t cFrames, int16_t *px)
{
    size_t m = 0;
    for (; m + 16 <= cFrames; m += 16) {
        const int16_t *p = pPiece + kFactor * m;
        // Each 32-bit lane holds one frame twice, so its high word is the frame.
        __m256i v = _mm256_packs_epi32(_mm256_srai_epi32(Load(p), 16),
                                       _mm256_srai_epi32(Load(p + 16), 16));
        if constexpr (kFactor == 2) {
            v = _mm256_permute4x64_epi64(v, 0xD8);
        } else {
            const __m256i w = _mm256_packs_epi32(_mm256_srai_epi32(Load(p + 32), 16),
                                                 _mm256_srai_epi32(Load(p + 48), 16));
            v = _mm256_packs_epi32(_mm256_srai_epi32(v, 16), _mm256_srai_epi32(w, 16));
            v = _mm256_permutevar8x32_epi32(v, _mm256_setr_epi32(0, 4, 1, 5, 2, 6, 3, 7));
        }
        _mm256_storeu_si256(reinterpret_cast<__m256i *>(px + m), v);
    }
    for (; m < cFrames; ++m)
        px[m] = pPiece[kFactor * m];
}

template <unsigned kFactor>
void Hold(const int16_t *pPiece, size_t cFrames, BYTE *pOut)
{
    const HeldTaps<kFactor> k;
    constexpr unsigned kCentre = 16 / kFactor;
    constexpr size_t kHistory = HALFBAND_HISTORY / kFactor;
    // The frames, the history's first, with room for the loads of a block's last pairs.
    alignas(32) int16_t ax[(HALFBAND_HISTORY + HALFBAND_PIECE_PUSHES) / kFactor + 32];
    const size_t cx = kHistory + cFrames;
    HeldFrames<kFactor>(pPiece, cx, ax);
    std::memset(ax + cx, 0, 32 * sizeof(int16_t));
    const __m256i vHighWords = _mm256_set1_epi32(static_cast<int>(0xFFFF0000u));

    size_t b = 0, bLoud = 0;  // loud blocks from bLoud to b wait for the decimation kernel
    auto flush = [&] {
        if (bLoud < b)
            HeldByHalving(pPiece, kFactor * bLoud, kFactor * (b - bLoud),
                          pOut + 2 * kFactor * bLoud);
    };
    for (; b + 16 <= cFrames; b += 16) {
        const int16_t *px = ax + b;
        if (!QuietFrames(px))
            continue;
        flush();
        bLoud = b + 16;
        const __m256i vCentre = Load(px + kCentre);
        const __m256i vCentreEven = _mm256_srai_epi32(_mm256_slli_epi32(vCentre, 16), 2);
        const __m256i vCentreOdd = _mm256_srai_epi32(_mm256_and_si256(vCentre, vHighWords), 2);
        __m256i vE0, vO0, vE0Next, vUnused;
        HeldSums(k.aS0, px, &vE0, &vO0);
        HeldSums(k.aS0, px + 2, &vE0Next, &vUnused);
        const __m256i vFirst = HeldWords(_mm256_add_epi32(vE0, vCentreEven),
                                         _mm256_add_epi32(vO0, vCentreOdd));
        const __m256i vLast = HeldWords(_mm256_add_epi32(vO0, vCentreEven),
                                        _mm256_add_epi32(vE0Next, vCentreOdd));
        BYTE *p = pOut + 2 * kFactor * b;
        auto store = [](BYTE *pAt, __m256i v) {
            _mm256_storeu_si256(reinterpret_cast<__m256i *>(pAt), v);
        };
        if constexpr (kFactor == 2) {
            const __m256i vLo = _mm256_unpacklo_epi16(vFirst, vLast);
            const __m256i vHi = _mm256_unpackhi_epi16(vFirst, vLast);
            store(p, _mm256_permute2x128_si256(vLo, vHi, 0x20));
            store(p + 32, _mm256_permute2x128_si256(vLo, vHi, 0x31));
        } else {
            __m256i vE1, vO1;
            HeldSums(k.aS1, px, &vE1, &vO1);
            const __m256i vMiddle = HeldWords(_mm256_add_epi32(vE1, vCentreEven),
                                              _mm256_add_epi32(vO1, vCentreOdd));
            // Words of frames 0-3 and 8-11 of the block, pushes 0 and 1, then 2 and 3 ...
            const __m256i vA = _mm256_unpacklo_epi16(vFirst, vMiddle);
            const __m256i vB = _mm256_unpackhi_epi16(vFirst, vMiddle);
            const __m256i vC = _mm256_unpacklo_epi16(vMiddle, vLast);
            const __m256i vD = _mm256_unpackhi_epi16(vMiddle, vLast);
            // ... then frames 0-1 | 8-9, 2-3 | 10-11, 4-5 | 12-13 and 6-7 | 14-15 whole.
            const __m256i vP = _mm256_unpacklo_epi32(vA, vC), vQ = _mm256_unpackhi_epi32(vA, vC);
            const __m256i vR = _mm256_unpacklo_epi32(vB, vD), vS = _mm256_unpackhi_epi32(vB, vD);
            store(p, _mm256_permute2x128_si256(vP, vQ, 0x20));
            store(p + 32, _mm256_permute2x128_si256(vR, vS, 0x20));
            store(p + 64, _mm256_permute2x128_si256(vP, vQ, 0x31));
            store(p + 96, _mm256_permute2x128_si256(vR, vS, 0x31));
        }
    }
    b = cFrames;
    flush();
}

}  // namespace

void HalfBandHoldAvx2(const int16_t *pPiece, unsigned wFactor, size_t cFrames, BYTE *pOut)
{
    if (wFactor == 2)
        Hold<2>(pPiece, cFrames, pOut);
    else
        Hold<4>(pPiece, cFrames, pOut);
}
