// The filtered rate steps of the PCM converter: the half-band decimation and interpolation
// with their per-channel history areas.
#include <algorithm>
#include <cassert>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "frame/global_block.h"
#include "frame/riff_toolkit.h"
#include "pcm/pcm_halfband.h"
#include "pcm/pcm_steps.h"

// History area of one channel (150 bytes, kept by the host between the buffers of a stream):
//   bytes  0-32   8-bit ring: 33 slots of one signed byte, the sample minus 128
//   bytes  0-65   16-bit ring: 33 slots of one signed little-endian word
//   bytes 66-67   ring position: the slot the next sample goes to, little-endian, 0 to 32
//                 (a larger value, which only a host's own filling can leave, counts modulo 33)
//   the rest      carried along unchanged
// Just after a push the slot at the position holds the oldest of the 33 samples. All zeros is
// silence before the stream, with the first sample going to slot 0.
//
// A pass copies a history area into the working block, reads the ring out of it into the head
// of a piece, filters the channel's samples piece by piece (each piece carrying the last 32
// samples of the one before), and writes the last 33 samples and the new position into the
// block, which goes back into the history area.

namespace {

// Addresses of the working blocks, valid during a call of each routine.
BYTE *g_pDecimate8Block;
BYTE *g_pDecimate16Block;
BYTE *g_pInterpolate8Block;
BYTE *g_pInterpolate16Block;

// Takes a routine's working block into its process-wide variable, and frees and forgets it on
// every way out.
class WorkingBlock {
public:
    explicit WorkingBlock(BYTE *&rpBlock) : m_rpBlock(rpBlock)
    {
        m_rpBlock = static_cast<BYTE *>(
            GlobalBlockAlloc(GMEM_MOVEABLE | GMEM_DDESHARE, PCM_RING_BYTES));
    }
    ~WorkingBlock()
    {
        GlobalBlockFree(m_rpBlock);
        m_rpBlock = nullptr;
    }
    WorkingBlock(const WorkingBlock &) = delete;
    WorkingBlock &operator=(const WorkingBlock &) = delete;
    BYTE *get() const { return m_rpBlock; }

private:
    BYTE *&m_rpBlock;
};

constexpr size_t kPiecePushes = HALFBAND_PIECE_PUSHES;
constexpr WORD kSlots = HALFBAND_TAPS;

struct RatePass {
    const BYTE *pSrc;
    BYTE *pDst;
    size_t cFrames;      // whole frames of the data
    unsigned cbFrame;    // 1, 2 or 4
    unsigned cbSample;   // 1 or 2
    unsigned cChannels;  // channels this pass filters: 1, or 2 side by side
    unsigned iChannel;   // with one channel: its place in the frame
    WORD wFactor;
    bool fInterpolate;
    HalfBandKernel kernel;
    BYTE *apHistory[2];  // history area of each channel of the pass
};

int16_t ReadSample(const BYTE *p, unsigned cbSample)
{
    return cbSample == 1 ? static_cast<int16_t>(p[0] - 128) : static_cast<int16_t>(riff::GetLE16(p));
}

// Ring slot s of the block as a filter value, and back.
int16_t RingSample(const BYTE *pBlock, unsigned cbSample, WORD s)
{
    return cbSample == 1 ? static_cast<int16_t>(static_cast<int8_t>(pBlock[s]))
                         : static_cast<int16_t>(riff::GetLE16(pBlock + 2 * s));
}

void SetRingSample(BYTE *pBlock, unsigned cbSample, WORD s, int16_t v)
{
    if (cbSample == 1)
        pBlock[s] = static_cast<BYTE>(v);
    else
        riff::PutLE16(pBlock + 2 * s, static_cast<WORD>(v));
}

// The block's ring, oldest of the 32 newest samples first, into the head of a piece. Returns
// the position.
WORD LoadRing(const BYTE *pBlock, unsigned cbSample, int16_t *pe)
{
    const WORD wPos = riff::GetLE16(pBlock + PCM_RING_POSITION) % kSlots;
    for (size_t f = 0; f < HALFBAND_HISTORY; ++f) {
        // Sample f was pushed 32 - f pushes before the next one.
        const WORD s = RingSub(wPos, static_cast<WORD>(HALFBAND_HISTORY - f), kSlots);
        pe[f] = RingSample(pBlock, cbSample, s);
    }
    return wPos;
}

// The last 33 samples of a final piece of n >= 1 pushes that began at ring position wPos, and
// the position after them, into the block.
void SaveRing(BYTE *pBlock, unsigned cbSample, const int16_t *pe, WORD wPos, size_t n)
{
    assert(n >= 1 && wPos < kSlots);
    for (size_t f = n - 1; f < n + HALFBAND_HISTORY; ++f) {
        // Sample f of the piece went into slot wPos + f - 32.
        const WORD s = f >= HALFBAND_HISTORY
                           ? RingAdd(wPos, static_cast<WORD>((f - HALFBAND_HISTORY) % kSlots),
                                     kSlots)
                           : RingSub(wPos, static_cast<WORD>(HALFBAND_HISTORY - f), kSlots);
        SetRingSample(pBlock, cbSample, s, pe[f]);
    }
    riff::PutLE16(pBlock + PCM_RING_POSITION, RingAdd(wPos, static_cast<WORD>(n % kSlots), kSlots));
}

// n samples of one channel, cbFrame bytes apart, as filter values.
void GatherChannel(const BYTE *p, unsigned cbFrame, unsigned cbSample, int16_t *pv, size_t n)
{
    if (cbSample == 2 && cbFrame == 2) {
        std::memcpy(pv, p, n * 2);
    } else if (cbSample == 1 && cbFrame == 1) {
        size_t i = 0;
#if defined(__SSE2__)
        const __m128i vZero = _mm_setzero_si128();
        const __m128i vSilence = _mm_set1_epi16(128);
        for (; i + 16 <= n; i += 16) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + i));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(pv + i),
                             _mm_sub_epi16(_mm_unpacklo_epi8(v, vZero), vSilence));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(pv + i + 8),
                             _mm_sub_epi16(_mm_unpackhi_epi8(v, vZero), vSilence));
        }
#endif
        for (; i < n; ++i)
            pv[i] = static_cast<int16_t>(p[i] - 128);
    } else if (cbSample == 2) {
        for (size_t i = 0; i < n; ++i)
            pv[i] = static_cast<int16_t>(riff::GetLE16(p + i * cbFrame));
    } else {
        for (size_t i = 0; i < n; ++i)
            pv[i] = static_cast<int16_t>(p[i * cbFrame] - 128);
    }
}

// n stereo frames as filter values, the left channel into pl and the right into pr.
void SplitStereo(const BYTE *p, unsigned cbSample, int16_t *pl, int16_t *pr, size_t n)
{
    size_t f = 0;
#if defined(__SSE2__)
    // Sign-extended low and high halves of each 32-bit lane, packed back to words.
    auto left = [](__m128i a, __m128i b) {
        return _mm_packs_epi32(_mm_srai_epi32(_mm_slli_epi32(a, 16), 16),
                               _mm_srai_epi32(_mm_slli_epi32(b, 16), 16));
    };
    auto right = [](__m128i a, __m128i b) {
        return _mm_packs_epi32(_mm_srai_epi32(a, 16), _mm_srai_epi32(b, 16));
    };
    if (cbSample == 2) {
        for (; f + 8 <= n; f += 8) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 4 * f));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 4 * f + 16));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(pl + f), left(a, b));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(pr + f), right(a, b));
        }
    } else {
        const __m128i vZero = _mm_setzero_si128();
        const __m128i vSilence = _mm_set1_epi16(128);
        for (; f + 8 <= n; f += 8) {
            const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(p + 2 * f));
            const __m128i a = _mm_sub_epi16(_mm_unpacklo_epi8(v, vZero), vSilence);
            const __m128i b = _mm_sub_epi16(_mm_unpackhi_epi8(v, vZero), vSilence);
            _mm_storeu_si128(reinterpret_cast<__m128i *>(pl + f), left(a, b));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(pr + f), right(a, b));
        }
    }
#endif
    for (; f < n; ++f) {
        pl[f] = ReadSample(p + 2 * f * cbSample, cbSample);
        pr[f] = ReadSample(p + (2 * f + 1) * cbSample, cbSample);
    }
}

template <unsigned kFactor>
void HoldFramesBy(const int16_t *pFrames, size_t cFrames, int16_t *pPush)
{
    size_t f = 0;
#if defined(__SSE2__)
    // Eight frames a step, all loaded before their results are stored: with the frames in the
    // last 1/kFactor of the output area, a step's stores end at or before its next frame.
    for (; f + 8 <= cFrames; f += 8) {
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pFrames + f));
        const __m128i lo = _mm_unpacklo_epi16(v, v), hi = _mm_unpackhi_epi16(v, v);
        auto *pOut = reinterpret_cast<__m128i *>(pPush + f * kFactor);
        if constexpr (kFactor == 2) {
            _mm_storeu_si128(pOut, lo);
            _mm_storeu_si128(pOut + 1, hi);
        } else {
            _mm_storeu_si128(pOut, _mm_unpacklo_epi32(lo, lo));
            _mm_storeu_si128(pOut + 1, _mm_unpackhi_epi32(lo, lo));
            _mm_storeu_si128(pOut + 2, _mm_unpacklo_epi32(hi, hi));
            _mm_storeu_si128(pOut + 3, _mm_unpackhi_epi32(hi, hi));
        }
    }
#endif
    for (; f < cFrames; ++f)
        for (unsigned r = 0; r < kFactor; ++r)
            pPush[f * kFactor + r] = pFrames[f];
}

// Each of cFrames values wFactor times in a row; pFrames may lie in the second half of the
// output area, as long as no value is overwritten before it is read.
void HoldFrames(const int16_t *pFrames, size_t cFrames, WORD wFactor, int16_t *pPush)
{
    switch (wFactor) {
    case 2:
        HoldFramesBy<2>(pFrames, cFrames, pPush);
        break;
    case 4:
        HoldFramesBy<4>(pFrames, cFrames, pPush);
        break;
    default:
        for (size_t f = 0; f < cFrames; ++f) {
            const int16_t v = pFrames[f];
            for (WORD r = 0; r < wFactor; ++r)
                pPush[f * wFactor + r] = v;
        }
    }
}

// Pushes iPush .. iPush + n - 1 of the pass into the pieces after their history.
void FillPieces(const RatePass &rp, int16_t *const *apPiece, uint64_t iPush, size_t n)
{
    int16_t *pPush = apPiece[0] + HALFBAND_HISTORY;
    if (rp.cChannels == 2 && !rp.fInterpolate) {
        // Both channels of stereo frames, decimating: one push per frame.
        SplitStereo(rp.pSrc + iPush * rp.cbFrame, rp.cbSample, pPush, apPiece[1] + HALFBAND_HISTORY,
                    n);
        return;
    }
    if (rp.cChannels == 2) {
        // Both channels interpolating, by a factor that divides the pieces: each channel's
        // frames go into the end of its push area and are spread forward, as below.
        const size_t cFrames = n / rp.wFactor;
        int16_t *pRight = apPiece[1] + HALFBAND_HISTORY;
        SplitStereo(rp.pSrc + iPush / rp.wFactor * rp.cbFrame, rp.cbSample, pPush + (n - cFrames),
                    pRight + (n - cFrames), cFrames);
        HoldFrames(pPush + (n - cFrames), cFrames, rp.wFactor, pPush);
        HoldFrames(pRight + (n - cFrames), cFrames, rp.wFactor, pRight);
        return;
    }
    const BYTE *pChannel = rp.pSrc + rp.iChannel * rp.cbSample;
    if (!rp.fInterpolate) {
        GatherChannel(pChannel + iPush * rp.cbFrame, rp.cbFrame, rp.cbSample, pPush, n);
        return;
    }
    // Interpolating: every frame is pushed wFactor times in a row.
    if (kPiecePushes % rp.wFactor == 0) {
        // Pieces then begin and end on whole frames. The frames are read into the end of the
        // push area and spread forward, never over a frame still to be read.
        const size_t cFrames = n / rp.wFactor;
        int16_t *pFrames = pPush + (n - cFrames);
        GatherChannel(pChannel + iPush / rp.wFactor * rp.cbFrame, rp.cbFrame, rp.cbSample, pFrames,
                      cFrames);
        HoldFrames(pFrames, cFrames, rp.wFactor, pPush);
        return;
    }
    for (size_t i = 0; i < n; ++i) {
        const uint64_t f = (iPush + i) / rp.wFactor;
        pPush[i] = ReadSample(pChannel + f * rp.cbFrame, rp.cbSample);
    }
}

// Output iOut of channel c of the pass.
BYTE *OutputAt(const RatePass &rp, uint64_t iOut, unsigned c)
{
    const unsigned iChannel = rp.cChannels == 2 ? c : rp.iChannel;
    return rp.pDst + iOut * rp.cbFrame + iChannel * rp.cbSample;
}

// cOut outputs of every channel of the pass from filter values in frame order, from iOut on.
void StoreValues(const RatePass &rp, const int16_t *pv, size_t cOut, uint64_t iOut)
{
    if (rp.cChannels * rp.cbSample == rp.cbFrame) {
        // The pass fills whole frames: the values are the samples in order.
        BYTE *p = OutputAt(rp, iOut, 0);
        const size_t cValues = cOut * rp.cChannels;
        if (rp.cbSample == 2) {
            std::memcpy(p, pv, cValues * 2);
            return;
        }
        size_t i = 0;
#if defined(__SSE2__)
        // packsswb clamps to -128..127; flipping the top bit adds 128.
        const __m128i vFlip = _mm_set1_epi8(static_cast<char>(0x80));
        for (; i + 16 <= cValues; i += 16) {
            const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pv + i));
            const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pv + i + 8));
            _mm_storeu_si128(reinterpret_cast<__m128i *>(p + i),
                             _mm_xor_si128(_mm_packs_epi16(a, b), vFlip));
        }
#endif
        for (; i < cValues; ++i)
            p[i] = static_cast<BYTE>(std::clamp<int16_t>(pv[i], -128, 127) + 128);
        return;
    }
    // One channel of stereo frames.
    BYTE *p = OutputAt(rp, iOut, 0);
    const size_t cbFrame = rp.cbFrame;
    if (rp.cbSample == 2) {
        for (size_t o = 0; o < cOut; ++o)
            std::memcpy(p + o * cbFrame, pv + o, 2);
    } else {
        for (size_t o = 0; o < cOut; ++o)
            p[o * cbFrame] = static_cast<BYTE>(std::clamp<int16_t>(pv[o], -128, 127) + 128);
    }
}

// Whether the history at the head of each piece holds every frame wFactor times, as the pushes
// after it do when interpolating. A host's own history, or the ring of another step, may not.
bool HistoryHoldsFrames(const int16_t *const *apPiece, unsigned cChannels, WORD wFactor)
{
    for (unsigned c = 0; c < cChannels; ++c)
        for (size_t j = 0; j < HALFBAND_HISTORY; ++j)
            if (apPiece[c][j] != apPiece[c][j - j % wFactor])
                return false;
    return true;
}

// n values of each of two channels as n frames.
void InterleaveChannels(const int16_t *pl, const int16_t *pr, size_t n, int16_t *pOut)
{
    size_t i = 0;
#if defined(__SSE2__)
    for (; i + 8 <= n; i += 8) {
        const __m128i vl = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pl + i));
        const __m128i vr = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pr + i));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(pOut + 2 * i), _mm_unpacklo_epi16(vl, vr));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(pOut + 2 * i + 8), _mm_unpackhi_epi16(vl, vr));
    }
#endif
    for (; i < n; ++i) {
        pOut[2 * i] = pl[i];
        pOut[2 * i + 1] = pr[i];
    }
}

// The outputs of an interpolating piece through the kernel's own interpolation, where it has
// one and the piece holds whole frames; returns false, with nothing written, otherwise.
bool HoldPieces(const RatePass &rp, const int16_t *const *apPiece, size_t n, uint64_t iOut)
{
    if ((rp.wFactor != 2 && rp.wFactor != 4) ||
        !HistoryHoldsFrames(apPiece, rp.cChannels, rp.wFactor))
        return false;
    assert(n % rp.wFactor == 0);
    const size_t cFrames = n / rp.wFactor;
    alignas(16) int16_t aaOut[2][kPiecePushes];
    const bool fDirect = rp.cChannels == 1 && rp.cbSample == 2 && rp.cbFrame == 2;
    BYTE *pFirst = fDirect ? OutputAt(rp, iOut, 0) : reinterpret_cast<BYTE *>(aaOut[0]);
    if (!HalfBandHold(rp.kernel, apPiece[0], rp.wFactor, cFrames, pFirst))
        return false;
    if (fDirect)
        return true;
    if (rp.cChannels == 1) {
        StoreValues(rp, aaOut[0], n, iOut);
        return true;
    }
    alignas(16) int16_t avBoth[2 * kPiecePushes];
    HalfBandHold(rp.kernel, apPiece[1], rp.wFactor, cFrames, reinterpret_cast<BYTE *>(aaOut[1]));
    InterleaveChannels(aaOut[0], aaOut[1], n, avBoth);
    StoreValues(rp, avBoth, n, iOut);
    return true;
}

// The outputs of a piece of n pushes starting at push iPush; returns the next output index.
// apPiece[0][-1] must be readable.
uint64_t FilterPieces(const RatePass &rp, const int16_t *const *apPiece, uint64_t iPush, size_t n,
                      uint64_t iOut)
{
    if (rp.fInterpolate && HoldPieces(rp, apPiece, n, iOut))
        return iOut + n;
    int16_t av[kPiecePushes];
    const bool fKernel = rp.kernel != HALFBAND_SCALAR;
    const bool fEvery = rp.fInterpolate || rp.wFactor == 1;
    if (fKernel && !fEvery && (rp.wFactor == 2 || rp.wFactor == 4)) {
        const size_t cOut2 = n / 2;
        const bool fWhole = rp.cChannels * rp.cbSample == rp.cbFrame;
        if (rp.wFactor == 2 && rp.cbSample == 2 && fWhole) {
            HalfBandHalve(rp.kernel, apPiece, rp.cChannels, cOut2, OutputAt(rp, iOut, 0));
            return iOut + cOut2;
        }
        if (rp.wFactor == 2) {
            HalfBandHalve(rp.kernel, apPiece, rp.cChannels, cOut2, reinterpret_cast<BYTE *>(av));
            StoreValues(rp, av, cOut2, iOut);
            return iOut + cOut2;
        }
        const size_t cOut = n / 4;
        if (rp.cbSample == 2 && fWhole) {
            HalfBandQuarter(rp.kernel, apPiece, rp.cChannels, cOut, OutputAt(rp, iOut, 0));
            return iOut + cOut;
        }
        HalfBandQuarter(rp.kernel, apPiece, rp.cChannels, cOut, reinterpret_cast<BYTE *>(av));
        StoreValues(rp, av, cOut, iOut);
        return iOut + cOut;
    }
    if (fKernel && fEvery) {
        // An output after every push: those after odd pushes are the decimation by 2 of the
        // piece, those after even pushes the decimation by 2 of the piece moved back by one.
        // Both come as frames of the pass's channels, and are dealt out alternately.
        const unsigned cChannels = rp.cChannels;
        alignas(16) int16_t aEven[kPiecePushes], aOdd[kPiecePushes];
        alignas(16) int16_t avBoth[2 * kPiecePushes];
        const int16_t *apBack[2] = {apPiece[0] - 1, cChannels == 2 ? apPiece[1] - 1 : nullptr};
        HalfBandHalve(rp.kernel, apBack, cChannels, (n + 1) / 2, reinterpret_cast<BYTE *>(aEven));
        HalfBandHalve(rp.kernel, apPiece, cChannels, n / 2, reinterpret_cast<BYTE *>(aOdd));
        size_t i = 0;
#if defined(__SSE2__)
        auto load = [](const int16_t *p) {
            return _mm_load_si128(reinterpret_cast<const __m128i *>(p));
        };
        auto store = [&avBoth](size_t at, __m128i v) {
            _mm_store_si128(reinterpret_cast<__m128i *>(avBoth + at), v);
        };
        if (cChannels == 1) {
            for (; i + 16 <= n; i += 16) {
                const __m128i ve = load(aEven + i / 2), vo = load(aOdd + i / 2);
                store(i, _mm_unpacklo_epi16(ve, vo));
                store(i + 8, _mm_unpackhi_epi16(ve, vo));
            }
        } else {
            for (; i + 8 <= n; i += 8) {
                const __m128i ve = load(aEven + i), vo = load(aOdd + i);
                store(2 * i, _mm_unpacklo_epi32(ve, vo));
                store(2 * i + 8, _mm_unpackhi_epi32(ve, vo));
            }
        }
#endif
        for (; i < n; ++i)
            for (unsigned c = 0; c < cChannels; ++c)
                avBoth[i * cChannels + c] = ((i & 1) ? aOdd : aEven)[i / 2 * cChannels + c];
        StoreValues(rp, avBoth, n, iOut);
        return iOut + n;
    }
    assert(rp.cChannels == 1);
    const int16_t *pe = apPiece[0];
    size_t cOut = 0;
    for (size_t i = 0; i < n; ++i) {
        if (!rp.fInterpolate && (iPush + i + 1) % rp.wFactor != 0)
            continue;
        // Push i is piece sample 32 + i; its window starts 32 samples earlier.
        av[cOut++] = HalfBandFilter(pe + i);
    }
    StoreValues(rp, av, cOut, iOut);
    return iOut + cOut;
}

// Filters one pass; returns the number of outputs per channel.
uint64_t RunPass(const RatePass &rp, BYTE *pBlock)
{
    // One spare sample ahead of each piece, for the piece moved back by one.
    int16_t aaStore[2][1 + HALFBAND_HISTORY + kPiecePushes];
    int16_t *apPiece[2] = {aaStore[0] + 1, aaStore[1] + 1};
    WORD awPos[2] = {0, 0};
    for (unsigned c = 0; c < rp.cChannels; ++c) {
        aaStore[c][0] = 0;
        std::memcpy(pBlock, rp.apHistory[c], PCM_RING_BYTES);
        awPos[c] = LoadRing(pBlock, rp.cbSample, apPiece[c]);
    }
    const uint64_t cPushes = rp.fInterpolate ? uint64_t(rp.cFrames) * rp.wFactor : rp.cFrames;
    uint64_t iPush = 0;
    uint64_t iOut = 0;
    while (iPush < cPushes) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(kPiecePushes, cPushes - iPush));
        FillPieces(rp, apPiece, iPush, n);
        iOut = FilterPieces(rp, apPiece, iPush, n, iOut);
        iPush += n;
        for (unsigned c = 0; c < rp.cChannels; ++c) {
            if (iPush == cPushes) {
                std::memcpy(pBlock, rp.apHistory[c], PCM_RING_BYTES);
                SaveRing(pBlock, rp.cbSample, apPiece[c], awPos[c], n);
                std::memcpy(rp.apHistory[c], pBlock, PCM_RING_BYTES);
            } else {
                std::memmove(apPiece[c], apPiece[c] + n, HALFBAND_HISTORY * sizeof(int16_t));
                awPos[c] = RingAdd(awPos[c], static_cast<WORD>(n % kSlots), kSlots);
            }
        }
    }
    return iOut;
}

bool Overlap(const BYTE *pa, const BYTE *pb, size_t cb)
{
    const uintptr_t a = reinterpret_cast<uintptr_t>(pa);
    const uintptr_t b = reinterpret_cast<uintptr_t>(pb);
    return (a > b ? a - b : b - a) < cb;
}

WORD FilterRate(const PCMCONVERT *pcc, WORD wFactor, bool fInterpolate, DWORD *pcbWritten)
{
    *pcbWritten = 0;
    const bool f16 = pcc->pwfDst->wBitsPerSample == 16;
    WorkingBlock block(fInterpolate ? (f16 ? g_pInterpolate16Block : g_pInterpolate8Block)
                                    : (f16 ? g_pDecimate16Block : g_pDecimate8Block));
    if (!block.get())
        return VXERR_OUTOFMEMORY;
    assert(wFactor != 0);
    if (wFactor == 0)
        return VXERR_NONE;

    const bool fStereo = pcc->pwfSrc->wf.nChannels == 2 && pcc->pwfDst->wf.nChannels == 2;
    RatePass rp{};
    rp.pSrc = pcc->pSrc;
    rp.pDst = pcc->pDst;
    rp.cbSample = f16 ? 2 : 1;
    rp.cbFrame = fStereo ? 2 * rp.cbSample : rp.cbSample;
    rp.cFrames = pcc->cbSrc / rp.cbFrame;
    rp.wFactor = wFactor;
    rp.fInterpolate = fInterpolate;
    rp.kernel = ActiveHalfBandKernel();

    uint64_t cOut;
    // The left and right passes are independent unless the host gave one area for both, so
    // the vector kernels take both channels in one sweep when the areas are apart (pieces
    // then hold whole frames: the factor divides them).
    if (fStereo && (wFactor == 2 || wFactor == 4) && rp.kernel != HALFBAND_SCALAR &&
        !Overlap(pcc->pHistoryLeft, pcc->pHistory, PCM_RING_BYTES)) {
        rp.cChannels = 2;
        rp.apHistory[0] = pcc->pHistoryLeft;
        rp.apHistory[1] = pcc->pHistory;
        cOut = RunPass(rp, block.get());
    } else {
        rp.cChannels = 1;
        rp.iChannel = 0;
        rp.apHistory[0] = fStereo ? pcc->pHistoryLeft : pcc->pHistory;
        cOut = RunPass(rp, block.get());
        if (fStereo) {
            rp.iChannel = 1;
            rp.apHistory[0] = pcc->pHistory;
            RunPass(rp, block.get());
        }
    }
    *pcbWritten = static_cast<DWORD>(cOut * rp.cbFrame);
    return VXERR_NONE;
}

}  // namespace

WORD DecimateFiltered(const PCMCONVERT *pcc, WORD wFactor, DWORD *pcbWritten)
{
    return FilterRate(pcc, wFactor, false, pcbWritten);
}

WORD InterpolateFiltered(const PCMCONVERT *pcc, WORD wFactor, DWORD *pcbWritten)
{
    return FilterRate(pcc, wFactor, true, pcbWritten);
}
