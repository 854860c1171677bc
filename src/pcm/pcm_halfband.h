// Half-band filter kernels of the filtered rate steps, over a linearised piece of one channel
// instead of the ring, so that no inner loop takes a remainder.
//
// A piece is an array of int16 (8-bit samples are stored minus 128): the channel's 32 newest
// ring samples, oldest first, then the samples pushed in this piece. The window of the output
// whose newest sample is piece sample m starts at sample m - 32 (tap k meets sample m - 32 + k).
//
// Decimating by 2, output n's newest sample is 33 + 2n: every odd tap meets an even sample and
// the centre tap the odd sample 17 + 2n. With the even samples E and the odd samples O of a
// piece apart, output n = sum over i = 1..16 of tap(2i - 1) x E[n + i], plus 16384 x O[n + 8];
// two taps on neighbouring even samples make one pmaddwd pair, exact in 32 bits.
#pragma once
#include <cstddef>
#include <cstdint>

#include <vxwflt.h>

#include "pcm/pcm_steps.h"

// The running sum of the 16-bit filter is held within plus or minus this value.
constexpr int32_t HALFBAND_SUM_LIMIT = 1073741820;
// The sum of |taps| is 51038; with every sample of a window within plus or minus this value
// no running sum can pass the limit (51038 x 21038 = 1073737444), so it never applies.
constexpr int32_t HALFBAND_QUIET = 21038;
// Samples a piece carries ahead of its pushes, and the most pushes it takes (a multiple of 4,
// so that the groups of a decimation and the frames of an interpolation never straddle pieces).
constexpr size_t HALFBAND_HISTORY = 32;
constexpr size_t HALFBAND_PIECE_PUSHES = 2048;

// The filter on one window, w[k] meeting tap k (w[32] is the newest sample), products added in
// the order 1, 3, ..., 15, 16, 17, ..., 31 with the running-sum limit; the result is the sum
// shifted right by 15. 8-bit windows never reach the limit, so the 8-bit routines use it too.
int16_t HalfBandFilter(const int16_t *pw);

// Outputs 0 .. cOut - 1 of a decimation by 2 of each of cChannels pieces (apPiece[c], each with
// at least 32 + 2 cOut samples), written to pOut as cOut frames of cChannels words, channel 0
// first, unaligned. Equal to HalfBandFilter window by window, the limit included.
//
// The vector kernels sum the windows of quiet blocks directly. Elsewhere they watch the running
// sums from tap 16 on: before it no sum can reach the limit (the taps before it add up to 17327
// in magnitude, and 17327 x 32768 is below the limit), the first sum beyond a limit is where the
// limit applies, and from there the sum cannot reach the other limit (the taps after 16 add up
// to 17327 too). So the highest and the lowest running sum tell whether, and which, limit held.
void HalfBandHalveScalar(const int16_t *const *apPiece, unsigned cChannels, size_t cOut, BYTE *pOut);
void HalfBandHalveSse2(const int16_t *const *apPiece, unsigned cChannels, size_t cOut, BYTE *pOut);
void HalfBandHalveAvx2(const int16_t *const *apPiece, unsigned cChannels, size_t cOut, BYTE *pOut);
// Outputs 0 .. cOut - 1 of a decimation by 4 (apPiece[c] with at least 32 + 4 cOut samples):
// the odd outputs of the decimation by 2, whose newest samples are pushes 3, 7, 11, ...
void HalfBandQuarterScalar(const int16_t *const *apPiece, unsigned cChannels, size_t cOut,
                           BYTE *pOut);
void HalfBandQuarterSse2(const int16_t *const *apPiece, unsigned cChannels, size_t cOut, BYTE *pOut);
void HalfBandQuarterAvx2(const int16_t *const *apPiece, unsigned cChannels, size_t cOut, BYTE *pOut);

// Outputs 0 .. wFactor cFrames - 1 of an interpolation by wFactor (2 or 4) of one piece that
// holds each frame wFactor times in a row, its history included (pPiece[-1] readable), written
// to pOut in push order, unaligned. Equal to HalfBandFilter window by window.
void HalfBandHoldAvx2(const int16_t *pPiece, unsigned wFactor, size_t cFrames, BYTE *pOut);

// The kernel the filtered steps use: the one selected, or the best the processor has.
HalfBandKernel ActiveHalfBandKernel();
// The decimations by 2 and by 4 above through the given kernel.
void HalfBandHalve(HalfBandKernel kernel, const int16_t *const *apPiece, unsigned cChannels,
                   size_t cOut, BYTE *pOut);
void HalfBandQuarter(HalfBandKernel kernel, const int16_t *const *apPiece, unsigned cChannels,
                     size_t cOut, BYTE *pOut);
// The interpolation above through the given kernel; false, with nothing written, where the
// kernel has none of its own.
bool HalfBandHold(HalfBandKernel kernel, const int16_t *pPiece, unsigned wFactor, size_t cFrames,
                  BYTE *pOut);
