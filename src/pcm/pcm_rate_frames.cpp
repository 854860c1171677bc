// The unfiltered rate steps of the PCM converter: dropping and repeating frames.
#include <algorithm>
#include <cassert>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "pcm/pcm_pieces.h"
#include "pcm/pcm_steps.h"

namespace {

// Frames are copied whole as plain integers of their size.
template <class Frame, unsigned kFactor>
void DropPiece(const BYTE *pIn, BYTE *pOut, size_t cGroups)
{
    // Output frame g is the last input frame of group g: with a factor of 4, group 0 gives frame 3
    // and group 1 gives frame 7. The index is relative to pIn, so pIn must stand at the start of a
    // group.
    for (size_t g = 0; g < cGroups; ++g) {
        Frame v;
        std::memcpy(&v, pIn + (g * kFactor + kFactor - 1) * sizeof(Frame), sizeof(Frame));
        std::memcpy(pOut + g * sizeof(Frame), &v, sizeof(Frame));
    }
}

// The same choice of frame as DropPiece, for factors known only at run time. cFactor must be at
// least 1, or the index of the first group would wrap below zero.
template <class Frame>
void DropPieceAny(const BYTE *pIn, BYTE *pOut, size_t cGroups, size_t cFactor)
{
    for (size_t g = 0; g < cGroups; ++g)
        std::memcpy(pOut + g * sizeof(Frame), pIn + (g * cFactor + cFactor - 1) * sizeof(Frame),
                    sizeof(Frame));
}

#if defined(__SSE2__)
// Each frame of a vector twice: the low and the high half of the frames, doubled.
template <size_t kBytes>
void Double(__m128i v, __m128i *pLo, __m128i *pHi)
{
    // Interleaving a vector with itself puts each unit beside its copy: a b c d becomes a a b b in
    // the low result and c c d d in the high one. The last branch takes units of 8 bytes, which
    // RepeatAll needs when it doubles pairs of 4-byte frames.
    if constexpr (kBytes == 1) {
        *pLo = _mm_unpacklo_epi8(v, v);
        *pHi = _mm_unpackhi_epi8(v, v);
    } else if constexpr (kBytes == 2) {
        *pLo = _mm_unpacklo_epi16(v, v);
        *pHi = _mm_unpackhi_epi16(v, v);
    } else if constexpr (kBytes == 4) {
        *pLo = _mm_unpacklo_epi32(v, v);
        *pHi = _mm_unpackhi_epi32(v, v);
    } else {
        *pLo = _mm_unpacklo_epi64(v, v);
        *pHi = _mm_unpackhi_epi64(v, v);
    }
}
#endif

// Repeating grows the data, so it walks from the last frame to the first (see GrowBackward).
template <class Frame, unsigned kFactor>
void RepeatAll(const BYTE *pIn, BYTE *pOut, BYTE *pCopy, size_t cFrames)
{
    constexpr size_t cb = sizeof(Frame);
    auto one = [&](size_t i) {
        // The repeats are gathered here first, so the source frame has been read in full before
        // PutBytes stores anything, even where pCopy lies over the input.
        BYTE ab[kFactor * cb];
        for (unsigned r = 0; r < kFactor; ++r)
            std::memcpy(ab + r * cb, pIn + i * cb, cb);
        PutBytes(pOut, pCopy, i * kFactor * cb, ab, sizeof ab);
    };
    size_t i = cFrames;
#if defined(__SSE2__)
    constexpr size_t kPerVector = 16 / cb;
    // Takes the odd frames off the end until a whole number of vectors is left, so the vector loop
    // lands exactly on 0. With 4-byte frames and 10 of them, frames 9 and 8 go singly, then 4 to
    // 7, then 0 to 3.
    for (; i % kPerVector; --i)
        one(i - 1);
    while (i > 0) {
        i -= kPerVector;
        // The whole vector is loaded before any store. At i = 0 the output offset equals the input
        // offset, so a store through a pCopy that overlays the source would otherwise destroy
        // frames still to be read.
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pIn + i * cb));
        const size_t off = i * kFactor * cb;
        __m128i lo, hi;
        Double<cb>(v, &lo, &hi);
        // One input vector gives kFactor output vectors. The other branch stores exactly four, so
        // this template fits factors 2 and 4 only.
        if constexpr (kFactor == 2) {
            PutVector(pOut, pCopy, off, lo);
            PutVector(pOut, pCopy, off + 16, hi);
        } else {
            __m128i a, b;
            // Doubling again in units of two frames turns a a b b into a a a a and b b b b, which
            // keeps the repeats of a frame together.
            Double<2 * cb>(lo, &a, &b);
            PutVector(pOut, pCopy, off, a);
            PutVector(pOut, pCopy, off + 16, b);
            Double<2 * cb>(hi, &a, &b);
            PutVector(pOut, pCopy, off + 32, a);
            PutVector(pOut, pCopy, off + 48, b);
        }
    }
#endif
    // After the vector loop i is already 0; without SSE2 this loop does all the work.
    for (; i > 0; --i)
        one(i - 1);
}

template <class Frame>
void RepeatAllAny(const BYTE *pIn, BYTE *pOut, BYTE *pCopy, size_t cFrames, size_t cFactor)
{
    // Output frame (i - 1) * cFactor never lies before input frame i - 1, so going downwards
    // overwrites only input that has already been read.
    for (size_t i = cFrames; i > 0; --i) {
        Frame v;
        std::memcpy(&v, pIn + (i - 1) * sizeof(Frame), sizeof(Frame));
        // The repeats go from last to first as well: with a factor of 3, frame 1 fills output
        // frames 5, 4 and 3.
        for (size_t r = cFactor; r > 0; --r)
            PutBytes(pOut, pCopy, ((i - 1) * cFactor + r - 1) * sizeof(Frame), &v, sizeof(Frame));
    }
}

template <class Frame>
DWORD DropFrames(const PCMCONVERT *pcc, WORD wFactor, bool fCopyBack)
{
    const size_t cbGroup = sizeof(Frame) * wFactor;
    // The division drops an incomplete group: 100 bytes of 4-byte frames at factor 4 make 6 groups
    // of 16, and the last 4 bytes give no output.
    const size_t cGroups = pcc->cbSrc / cbGroup;
    return static_cast<DWORD>(ShrinkInPieces(pcc, cGroups, cbGroup, sizeof(Frame), fCopyBack,
                                             [wFactor](const BYTE *pIn, BYTE *pOut, size_t n) {
                                                 // Factors 2 and 4 get loops with the factor fixed at
                                                 // compile time; others, such as 3, take the general
                                                 // loop.
                                                 switch (wFactor) {
                                                 case 2:
                                                     DropPiece<Frame, 2>(pIn, pOut, n);
                                                     break;
                                                 case 4:
                                                     DropPiece<Frame, 4>(pIn, pOut, n);
                                                     break;
                                                 default:
                                                     DropPieceAny<Frame>(pIn, pOut, n, wFactor);
                                                     break;
                                                 }
                                             }));
}

template <class Frame>
DWORD RepeatFrames(const PCMCONVERT *pcc, WORD wFactor, bool fCopyBack)
{
    const size_t cFrames = pcc->cbSrc / sizeof(Frame);
    return static_cast<DWORD>(
        GrowBackward(pcc, cFrames, sizeof(Frame) * wFactor, fCopyBack,
                     [wFactor](const BYTE *pIn, BYTE *pOut, BYTE *pCopy, size_t n) {
                         switch (wFactor) {
                         case 2:
                             RepeatAll<Frame, 2>(pIn, pOut, pCopy, n);
                             break;
                         case 4:
                             RepeatAll<Frame, 4>(pIn, pOut, pCopy, n);
                             break;
                         default:
                             RepeatAllAny<Frame>(pIn, pOut, pCopy, n, wFactor);
                             break;
                         }
                     }));
}

// Frame size at the rate step: stereo only when both formats are, at the destination width.
unsigned RateFrameBytes(const PCMCONVERT *pcc)
{
    // Reduction to mono runs before the rate step and expansion to stereo after it, so if either
    // side is mono the frames here hold one sample.
    const bool fStereo = pcc->pwfSrc->wf.nChannels == 2 && pcc->pwfDst->wf.nChannels == 2;
    // The width step has already run, so the source width no longer matters.
    const unsigned cbSample = pcc->pwfDst->wBitsPerSample == 8 ? 1 : 2;
    return fStereo ? 2 * cbSample : cbSample;
}

}  // namespace

DWORD DecimateFast(const PCMCONVERT *pcc, WORD wFactor, bool fCopyBack)
{
    assert(wFactor != 0);
    // Where assert is compiled out, this still keeps a zero factor from reaching the division by
    // the group size in DropFrames.
    if (wFactor == 0)
        return 0;
    if (wFactor == 1) {
        // Every frame is its own group: a plain copy, and the copy back would change nothing.
        std::memmove(pcc->pDst, pcc->pSrc, pcc->cbSrc);
        return pcc->cbSrc;
    }
    // Only the frame size matters: 8-bit stereo and 16-bit mono both move as 2-byte integers.
    switch (RateFrameBytes(pcc)) {
    case 1:
        return DropFrames<uint8_t>(pcc, wFactor, fCopyBack);
    case 2:
        return DropFrames<uint16_t>(pcc, wFactor, fCopyBack);
    default:
        return DropFrames<uint32_t>(pcc, wFactor, fCopyBack);
    }
}

DWORD RepeatFast(const PCMCONVERT *pcc, WORD wFactor, bool fCopyBack)
{
    // At factor 1 the source already equals the result, so fCopyBack needs no work.
    if (wFactor == 1) {
        std::memmove(pcc->pDst, pcc->pSrc, pcc->cbSrc);
        return pcc->cbSrc;
    }
    switch (RateFrameBytes(pcc)) {
    case 1:
        return RepeatFrames<uint8_t>(pcc, wFactor, fCopyBack);
    case 2:
        return RepeatFrames<uint16_t>(pcc, wFactor, fCopyBack);
    default:
        return RepeatFrames<uint32_t>(pcc, wFactor, fCopyBack);
    }
}
