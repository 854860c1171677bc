// The filtered rate steps written straight from the ring: every sample is pushed into the
// channel's ring of 33 slots and every output reads the ring slot by slot. Slow and plain on
// purpose; the tests hold DecimateFiltered and InterpolateFiltered against it. The history
// area layout is the one described in pcm_rate.cpp.
#include <algorithm>
#include <cstring>

#include "pcm/pcm_halfband.h"
#include "pcm/pcm_steps.h"

namespace {

struct Ring {
    BYTE abArea[PCM_RING_BYTES];
    unsigned cbSample;  // 1 or 2; positions count bytes, so a step is one sample
    WORD wModulus;      // 33 or 66
    WORD wPos;          // byte offset of the slot the next sample goes to

    void Push(int16_t v)
    {
        if (cbSample == 1) {
            abArea[wPos] = static_cast<BYTE>(v);
        } else {
            abArea[wPos] = static_cast<BYTE>(v);
            abArea[wPos + 1] = static_cast<BYTE>(static_cast<uint16_t>(v) >> 8);
        }
        wPos = RingAdd(wPos, static_cast<WORD>(cbSample), wModulus);
    }

    int32_t Slot(WORD k) const
    {
        const WORD w = RingAdd(wPos, static_cast<WORD>(k * cbSample), wModulus);
        if (cbSample == 1)
            return static_cast<int8_t>(abArea[w]);
        return static_cast<int16_t>(abArea[w] | (abArea[w + 1] << 8));
    }

    // The output after the latest push, as the sample to store.
    void Output(BYTE *p) const
    {
        static const WORD kOrder[17] = {1, 3, 5, 7, 9, 11, 13, 15, 16,
                                        17, 19, 21, 23, 25, 27, 29, 31};
        int32_t lSum = 0;
        for (WORD k : kOrder) {
            const int32_t lProduct = HalfBandTaps[k] * Slot(k);
            if (cbSample == 2) {
                if (lSum > 0 && lProduct > 0 && lSum + lProduct > HALFBAND_SUM_LIMIT) {
                    lSum = HALFBAND_SUM_LIMIT;
                    break;
                }
                if (lSum < 0 && lProduct < 0 && lSum + lProduct < -HALFBAND_SUM_LIMIT) {
                    lSum = -HALFBAND_SUM_LIMIT;
                    break;
                }
            }
            lSum += lProduct;
        }
        const int32_t lOut = lSum >> 15;
        if (cbSample == 2) {
            p[0] = static_cast<BYTE>(lOut);
            p[1] = static_cast<BYTE>(lOut >> 8);
        } else {
            p[0] = static_cast<BYTE>(std::clamp<int32_t>(lOut, -128, 127) + 128);
        }
    }
};

WORD FilterByRing(const PCMCONVERT *pcc, WORD wFactor, bool fInterpolate, DWORD *pcbWritten)
{
    const bool fStereo = pcc->pwfSrc->wf.nChannels == 2 && pcc->pwfDst->wf.nChannels == 2;
    const unsigned cbSample = pcc->pwfDst->wBitsPerSample == 16 ? 2 : 1;
    const unsigned cbFrame = fStereo ? 2 * cbSample : cbSample;
    const size_t cFrames = pcc->cbSrc / cbFrame;
    size_t cOut = 0;
    for (unsigned c = 0; c < (fStereo ? 2u : 1u); ++c) {
        BYTE *pHistory = fStereo && c == 0 ? pcc->pHistoryLeft : pcc->pHistory;
        Ring ring;
        std::memcpy(ring.abArea, pHistory, PCM_RING_BYTES);
        ring.cbSample = cbSample;
        ring.wModulus = static_cast<WORD>(HALFBAND_TAPS * cbSample);
        const WORD wSlot = static_cast<WORD>(ring.abArea[PCM_RING_POSITION] |
                                             (ring.abArea[PCM_RING_POSITION + 1] << 8));
        ring.wPos = static_cast<WORD>(wSlot % HALFBAND_TAPS * cbSample);

        auto sample = [&](size_t f) {
            const BYTE *p = pcc->pSrc + f * cbFrame + c * cbSample;
            return cbSample == 1 ? static_cast<int16_t>(p[0] - 128)
                                 : static_cast<int16_t>(p[0] | (p[1] << 8));
        };
        cOut = 0;
        auto output = [&] { ring.Output(pcc->pDst + cOut++ * cbFrame + c * cbSample); };
        if (fInterpolate) {
            for (size_t f = 0; f < cFrames; ++f)
                for (WORD r = 0; r < wFactor; ++r) {
                    ring.Push(sample(f));
                    output();
                }
        } else {
            size_t f = 0;
            while (f < cFrames) {
                WORD r = 0;
                for (; r < wFactor && f < cFrames; ++r)
                    ring.Push(sample(f++));
                if (r < wFactor)
                    break;  // an incomplete group stays in the ring without an output
                output();
            }
        }
        const WORD wEnd = static_cast<WORD>(ring.wPos / cbSample);
        ring.abArea[PCM_RING_POSITION] = static_cast<BYTE>(wEnd);
        ring.abArea[PCM_RING_POSITION + 1] = static_cast<BYTE>(wEnd >> 8);
        std::memcpy(pHistory, ring.abArea, PCM_RING_BYTES);
    }
    *pcbWritten = static_cast<DWORD>(cOut * cbFrame);
    return VXERR_NONE;
}

}  // namespace

WORD ReferenceDecimateFiltered(const PCMCONVERT *pcc, WORD wFactor, DWORD *pcbWritten)
{
    return FilterByRing(pcc, wFactor, false, pcbWritten);
}

WORD ReferenceInterpolateFiltered(const PCMCONVERT *pcc, WORD wFactor, DWORD *pcbWritten)
{
    return FilterByRing(pcc, wFactor, true, pcbWritten);
}
