// The half-band filter of the filtered rate steps: its taps, the ring arithmetic of the history
// areas, the filter on one window and the choice of its vector kernel.
#include <bit>
#include <cstring>

#include "pcm/pcm_halfband.h"
#include "pcm/pcm_steps.h"

// Computes half-band filter outputs one window at a time in scalar code and routes block requests
// to a scalar, SSE2 or AVX2 kernel. HalfBandFilter defines the result that the vector kernels must
// match bit for bit, including where the running sum is held. SelectHalfBandKernel stores a choice
// in g_kernel, ActiveHalfBandKernel reads it or falls back to detection, and the caller passes the
// answer to the dispatchers, which do not check availability again.
static_assert(std::endian::native == std::endian::little, "samples are handled as stored");

// Symmetric about the centre (tap k equals tap 32 - k); every even tap but the centre is zero.
// They sum to 32722, so a constant comes out scaled by 32722/32768; the sum of their magnitudes
// is 51038.
const LONG HalfBandTaps[33] = {
    0, -69,   0, 152,  0, -309, 0, 564, 0, -976, 0, 1688, 0, -3225, 0, 10344, 16384, 10344,
    0, -3225, 0, 1688, 0, -976, 0, 564, 0, -309, 0, 152,  0, -69,   0,
};

// The sum is cut to 16 bits before the remainder, so a + b must stay below 65536, and n must not
// be zero.
WORD RingAdd(WORD a, WORD b, WORD n)
{
    return static_cast<WORD>(static_cast<WORD>(a + b) % n);
}

WORD RingSub(WORD a, WORD b, WORD n)
{
    // C++ remainders keep the sign of the dividend: 2 - 5 with n = 32 gives -3, which the next
    // line lifts to 29.
    const int r = (static_cast<int>(a) - static_cast<int>(b)) % n;
    return static_cast<WORD>(r < 0 ? r + n : r);
}

int16_t HalfBandFilter(const int16_t *pw)
{
    static constexpr uint8_t kOrder[17] = {1,  3,  5,  7,  9,  11, 13, 15, 16,
                                           17, 19, 21, 23, 25, 27, 29, 31};
    int32_t lSum = 0;
    for (uint8_t k : kOrder) {
        // The limit is tested on the running sum, so the order in kOrder affects the result and
        // must not be rearranged.
        const int32_t lProduct = HalfBandTaps[k] * pw[k];
        if (lSum > 0 && lProduct > 0 && lSum > HALFBAND_SUM_LIMIT - lProduct) {
            lSum = HALFBAND_SUM_LIMIT;
            // The remaining taps are skipped, so later products of opposite sign cannot pull the
            // sum back. The held sums shift to 32767 and -32768, which both fit the return type.
            break;
        }
        if (lSum < 0 && lProduct < 0 && lSum < -HALFBAND_SUM_LIMIT - lProduct) {
            lSum = -HALFBAND_SUM_LIMIT;
            break;
        }
        lSum += lProduct;
    }
    return static_cast<int16_t>(lSum >> 15);
}

void HalfBandHalveScalar(const int16_t *const *apPiece, unsigned cChannels, size_t cOut, BYTE *pOut)
{
    for (size_t n = 0; n < cOut; ++n)
        for (unsigned c = 0; c < cChannels; ++c) {
            // Output n ends at sample 33 + 2n, so its 33-sample window starts at 1 + 2n.
            const int16_t v = HalfBandFilter(apPiece[c] + 1 + 2 * n);
            std::memcpy(pOut + 2 * (n * cChannels + c), &v, 2);
        }
}

void HalfBandQuarterScalar(const int16_t *const *apPiece, unsigned cChannels, size_t cOut,
                           BYTE *pOut)
{
    for (size_t n = 0; n < cOut; ++n)
        for (unsigned c = 0; c < cChannels; ++c) {
            // This is output 2n + 1 of the decimation by 2: 1 + 2(2n + 1) = 3 + 4n.
            const int16_t v = HalfBandFilter(apPiece[c] + 3 + 4 * n);
            std::memcpy(pOut + 2 * (n * cChannels + c), &v, 2);
        }
}

// ---------------------------------------------------------------------------------------------
// Kernel choice

namespace {

HalfBandKernel g_kernel = HALFBAND_AUTO;

// SSE2 is settled when this file is compiled, AVX2 by asking the processor at run time.
bool KernelAvailable(HalfBandKernel kernel)
{
    switch (kernel) {
    case HALFBAND_AUTO:
    case HALFBAND_SCALAR:
        return true;
    case HALFBAND_SSE2:
#if defined(__SSE2__)
        return true;
#else
        return false;
#endif
    case HALFBAND_AVX2:
#if defined(__i386__) || defined(__x86_64__)
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx2");
#else
        return false;
#endif
    }
    return false;
}

}  // namespace

HalfBandKernel ActiveHalfBandKernel()
{
    if (g_kernel != HALFBAND_AUTO)
        return g_kernel;
    // Detection runs once, on the first call without a selection; selecting HALFBAND_AUTO later
    // returns to this cached result.
    static const HalfBandKernel s_best = KernelAvailable(HALFBAND_AVX2)   ? HALFBAND_AVX2
                                         : KernelAvailable(HALFBAND_SSE2) ? HALFBAND_SSE2
                                                                          : HALFBAND_SCALAR;
    return s_best;
}

void HalfBandHalve(HalfBandKernel kernel, const int16_t *const *apPiece, unsigned cChannels,
                   size_t cOut, BYTE *pOut)
{
    switch (kernel) {
    case HALFBAND_AVX2:
        HalfBandHalveAvx2(apPiece, cChannels, cOut, pOut);
        return;
    case HALFBAND_SSE2:
        HalfBandHalveSse2(apPiece, cChannels, cOut, pOut);
        return;
    // HALFBAND_AUTO is not resolved here but runs the scalar code, so pass the result of
    // ActiveHalfBandKernel.
    case HALFBAND_AUTO:
    case HALFBAND_SCALAR:
        break;
    }
    HalfBandHalveScalar(apPiece, cChannels, cOut, pOut);
}

bool SelectHalfBandKernel(HalfBandKernel kernel)
{
    // A refused kernel leaves the earlier selection in force.
    if (!KernelAvailable(kernel))
        return false;
    g_kernel = kernel;
    return true;
}

void HalfBandQuarter(HalfBandKernel kernel, const int16_t *const *apPiece, unsigned cChannels,
                     size_t cOut, BYTE *pOut)
{
    switch (kernel) {
    case HALFBAND_AVX2:
        HalfBandQuarterAvx2(apPiece, cChannels, cOut, pOut);
        return;
    case HALFBAND_SSE2:
        HalfBandQuarterSse2(apPiece, cChannels, cOut, pOut);
        return;
    case HALFBAND_AUTO:
    case HALFBAND_SCALAR:
        break;
    }
    HalfBandQuarterScalar(apPiece, cChannels, cOut, pOut);
}

bool HalfBandHold(HalfBandKernel kernel, const int16_t *pPiece, unsigned wFactor, size_t cFrames,
                  BYTE *pOut)
{
    // HalfBandHoldAvx2 treats any factor other than 2 as 4, so other factors must be turned away
    // here.
    if (kernel != HALFBAND_AVX2 || (wFactor != 2 && wFactor != 4))
        return false;
    HalfBandHoldAvx2(pPiece, wFactor, cFrames, pOut);
    return true;
}
