// How the sample steps walk their buffers so that the dispatcher's copy back (the result also
// over the start of pSrc) costs little and never lands on source bytes still to be read.
#pragma once
#include <algorithm>
#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include <vxwflt.h>

// Bytes of input of one piece of a shrinking step.
constexpr size_t PCM_PIECE_BYTES = 16384;

// A step that shrinks the data: cUnits input units of cbIn bytes from pcc->pSrc become output
// units of cbOut <= cbIn bytes at the same unit index in pcc->pDst, through
// piece(pIn, pOut, n) for a cache-sized piece at a time, walking forward. With fCopyBack each
// finished piece is copied over pSrc at its output offset, which lies before anything still
// to be read. Returns the bytes written to pDst.
template <class Piece>
size_t ShrinkInPieces(const PCMCONVERT *pcc, size_t cUnits, size_t cbIn, size_t cbOut,
                      bool fCopyBack, Piece piece)
{
    const size_t cPerPiece = std::max<size_t>(1, PCM_PIECE_BYTES / cbIn);
    for (size_t u = 0; u < cUnits; u += cPerPiece) {
        const size_t n = std::min(cPerPiece, cUnits - u);
        piece(pcc->pSrc + u * cbIn, pcc->pDst + u * cbOut, n);
        if (fCopyBack)
            std::memmove(pcc->pSrc + u * cbOut, pcc->pDst + u * cbOut, n * cbOut);
    }
    return cUnits * cbOut;
}

// A step that grows the data: cUnits input units of cbIn bytes become output units of
// cbOut > cbIn bytes, through grow(pIn, pOut, pCopy, n) once over the whole buffer. With
// fCopyBack pCopy is pcc->pSrc and grow stores every result there as well as in pOut (from the
// same registers); otherwise it is null. grow must walk its units from the last to the first:
// unit i's result lands at i x cbOut >= i x cbIn, after every unit still to be read.
template <class Grow>
size_t GrowBackward(const PCMCONVERT *pcc, size_t cUnits, size_t cbOut, bool fCopyBack, Grow grow)
{
    grow(pcc->pSrc, pcc->pDst, fCopyBack ? pcc->pSrc : nullptr, cUnits);
    return cUnits * cbOut;
}

// Stores of a growing step: into pOut, and into pCopy when there is one.
inline void PutBytes(BYTE *pOut, BYTE *pCopy, size_t off, const void *pv, size_t cb)
{
    std::memcpy(pOut + off, pv, cb);
    if (pCopy)
        std::memcpy(pCopy + off, pv, cb);
}

#if defined(__SSE2__)
inline void PutVector(BYTE *pOut, BYTE *pCopy, size_t off, __m128i v)
{
    _mm_storeu_si128(reinterpret_cast<__m128i *>(pOut + off), v);
    if (pCopy)
        _mm_storeu_si128(reinterpret_cast<__m128i *>(pCopy + off), v);
}
#endif
