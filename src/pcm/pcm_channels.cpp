// Channel and sample-width steps of the PCM converter.
#include <bit>
#include <cstring>

#include "pcm/pcm_pieces.h"
#include "pcm/pcm_steps.h"

// NarrowSamples takes byte 2 * i + 1 as a word's high byte, and WidenSamples writes the low byte
// first; both depend on this order.
static_assert(std::endian::native == std::endian::little, "samples are handled as stored");

namespace {

// (left + right) / 2 of unsigned bytes: never negative, so it rounds down.
void MixBytes(const BYTE *pIn, BYTE *pOut, size_t cFrames)
{
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i vLow = _mm_set1_epi16(0xFF);
    // Each 16-bit lane is one frame, left in the low byte and right in the high one. The sum is at
    // most 510, so it cannot overflow the lane: 255 and 254 give 509, then 254.
    auto mix = [&](__m128i v) {
        return _mm_srli_epi16(_mm_add_epi16(_mm_and_si128(v, vLow), _mm_srli_epi16(v, 8)), 1);
    };
    for (; i + 16 <= cFrames; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pIn + 2 * i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pIn + 2 * i + 16));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(pOut + i), _mm_packus_epi16(mix(a), mix(b)));
    }
#endif
    for (; i < cFrames; ++i)
        pOut[i] = static_cast<BYTE>((pIn[2 * i] + pIn[2 * i + 1]) >> 1);
}

// (left + right) / 2 of signed words added in 32 bits, the division truncating toward zero.
void MixWords(const BYTE *pIn, BYTE *pOut, size_t cFrames)
{
    size_t i = 0;
#if defined(__SSE2__)
    // Each 32-bit lane is one frame. Shifting left and back by 16 sign-extends the left word; the
    // right word needs only the arithmetic shift down.
    auto mix = [](__m128i v) {
        const __m128i vSum = _mm_add_epi32(_mm_srai_epi32(_mm_slli_epi32(v, 16), 16),
                                           _mm_srai_epi32(v, 16));
        // Adding 1 to a negative sum before the shift makes it truncate toward zero.
        return _mm_srai_epi32(_mm_add_epi32(vSum, _mm_srli_epi32(vSum, 31)), 1);
    };
    for (; i + 8 <= cFrames; i += 8) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pIn + 4 * i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pIn + 4 * i + 16));
        // A mean of two words fits a word, so the saturating pack changes nothing.
        _mm_storeu_si128(reinterpret_cast<__m128i *>(pOut + 2 * i), _mm_packs_epi32(mix(a), mix(b)));
    }
#endif
    for (; i < cFrames; ++i) {
        int16_t as[2];
        std::memcpy(as, pIn + 4 * i, 4);
        const int16_t v = static_cast<int16_t>((as[0] + as[1]) / 2);
        std::memcpy(pOut + 2 * i, &v, 2);
    }
}

// (s >> 8) + 128 on 8 bits: the high byte with its top bit inverted.
void NarrowSamples(const BYTE *pIn, BYTE *pOut, size_t cSamples)
{
    size_t i = 0;
#if defined(__SSE2__)
    const __m128i vTop = _mm_set1_epi8(static_cast<char>(0x80));
    for (; i + 16 <= cSamples; i += 16) {
        const __m128i a = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pIn + 2 * i));
        const __m128i b = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pIn + 2 * i + 16));
        // The logical shift leaves 0 to 255 in each lane, which the unsigned pack keeps exactly. A
        // sample of -1 (0xFFFF) becomes 0xFF, then 0x7F, or 127.
        const __m128i v = _mm_packus_epi16(_mm_srli_epi16(a, 8), _mm_srli_epi16(b, 8));
        _mm_storeu_si128(reinterpret_cast<__m128i *>(pOut + i), _mm_xor_si128(v, vTop));
    }
#endif
    for (; i < cSamples; ++i)
        pOut[i] = static_cast<BYTE>(pIn[2 * i + 1] ^ 0x80);
}

// The growing steps walk from the last unit to the first (see GrowBackward).

void DoubleBytes(const BYTE *pIn, BYTE *pOut, BYTE *pCopy, size_t cSamples)
{
    size_t i = cSamples;
#if defined(__SSE2__)
    // The odd samples at the end go first, so that the blocks below finish exactly at 0: of 35
    // samples, 34 to 32 go singly, then the blocks at 16 and 0.
    for (; i % 16; --i) {
        const BYTE ab[2] = {pIn[i - 1], pIn[i - 1]};
        PutBytes(pOut, pCopy, 2 * (i - 1), ab, 2);
    }
    while (i > 0) {
        // The block is loaded whole before its 32 bytes go out at 2 * i and above. Input still
        // unread lies below i, so writing over the input's own start destroys only samples already
        // taken.
        i -= 16;
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pIn + i));
        PutVector(pOut, pCopy, 2 * i, _mm_unpacklo_epi8(v, v));
        PutVector(pOut, pCopy, 2 * i + 16, _mm_unpackhi_epi8(v, v));
    }
#endif
    // Does all the work without SSE2; after the vector loop i is already 0.
    for (; i > 0; --i) {
        const BYTE ab[2] = {pIn[i - 1], pIn[i - 1]};
        PutBytes(pOut, pCopy, 2 * (i - 1), ab, 2);
    }
}

void DoubleWords(const BYTE *pIn, BYTE *pOut, BYTE *pCopy, size_t cSamples)
{
    // Both copies are gathered in ab before anything is written, since at k = 0 the output offset
    // equals the input offset.
    auto one = [&](size_t k) {
        BYTE ab[4];
        std::memcpy(ab, pIn + 2 * k, 2);
        std::memcpy(ab + 2, pIn + 2 * k, 2);
        PutBytes(pOut, pCopy, 4 * k, ab, 4);
    };
    size_t i = cSamples;
#if defined(__SSE2__)
    for (; i % 8; --i)
        one(i - 1);
    while (i > 0) {
        i -= 8;
        const __m128i v = _mm_loadu_si128(reinterpret_cast<const __m128i *>(pIn + 2 * i));
        PutVector(pOut, pCopy, 4 * i, _mm_unpacklo_epi16(v, v));
        PutVector(pOut, pCopy, 4 * i + 16, _mm_unpackhi_epi16(v, v));
    }
#endif
    for (; i > 0; --i)
        one(i - 1);
}

// (b - 128) * 256: b with its top bit inverted as the high byte, 0 as the low byte.
void WidenSamples(const BYTE *pIn, BYTE *pOut, BYTE *pCopy, size_t cSamples)
{
    auto one = [&](size_t k) {
        // The middle value 128 becomes 0, 0 becomes -32768 and 255 becomes 0x7F00, or 32512.
        const BYTE ab[2] = {0, static_cast<BYTE>(pIn[k] ^ 0x80)};
        PutBytes(pOut, pCopy, 2 * k, ab, 2);
    };
    size_t i = cSamples;
#if defined(__SSE2__)
    const __m128i vTop = _mm_set1_epi8(static_cast<char>(0x80));
    const __m128i vZero = _mm_setzero_si128();
    for (; i % 16; --i)
        one(i - 1);
    while (i > 0) {
        i -= 16;
        const __m128i v = _mm_xor_si128(_mm_loadu_si128(reinterpret_cast<const __m128i *>(pIn + i)),
                                        vTop);
        // With zero as the first operand, the interleave puts it in each word's low byte and the
        // sample in the high byte.
        PutVector(pOut, pCopy, 2 * i, _mm_unpacklo_epi8(vZero, v));
        PutVector(pOut, pCopy, 2 * i + 16, _mm_unpackhi_epi8(vZero, v));
    }
#endif
    for (; i > 0; --i)
        one(i - 1);
}

}  // namespace

// The channel counts must differ, since equal counts would take the expansion branch. PCMToPCM
// reduces before the width step and expands after it, which is why the width is read from the
// source format in one case and the destination in the other. cbSrc must be the byte count at that
// stage, and the result becomes the next cbSrc.
DWORD ConvertChannels(const PCMCONVERT *pcc, bool fCopyBack)
{
    if (pcc->pwfSrc->wf.nChannels > pcc->pwfDst->wf.nChannels) {
        // Reduction at the source width: the byte path at exactly 8 bits, words otherwise.
        if (pcc->pwfSrc->wBitsPerSample == 8)
            return static_cast<DWORD>(
                ShrinkInPieces(pcc, pcc->cbSrc / 2, 2, 1, fCopyBack, MixBytes));
        // The division drops an incomplete last frame: 10 bytes hold two stereo frames of 4 bytes.
        return static_cast<DWORD>(ShrinkInPieces(pcc, pcc->cbSrc / 4, 4, 2, fCopyBack, MixWords));
    }
    // Expansion at the destination width.
    if (pcc->pwfDst->wBitsPerSample == 8)
        return static_cast<DWORD>(GrowBackward(pcc, pcc->cbSrc, 2, fCopyBack, DoubleBytes));
    return static_cast<DWORD>(GrowBackward(pcc, pcc->cbSrc / 2, 4, fCopyBack, DoubleWords));
}

// Works on single samples, so the channel count does not matter. The widths must differ, because
// equal ones would be widened as if they were bytes.
DWORD ConvertSampleWidth(const PCMCONVERT *pcc, bool fCopyBack)
{
    if (pcc->pwfDst->wBitsPerSample < pcc->pwfSrc->wBitsPerSample)
        return static_cast<DWORD>(
            ShrinkInPieces(pcc, pcc->cbSrc / 2, 2, 1, fCopyBack, NarrowSamples));
    return static_cast<DWORD>(GrowBackward(pcc, pcc->cbSrc, 2, fCopyBack, WidenSamples));
}
