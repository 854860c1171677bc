#include "pcm/pcm_reference.h"

#include <cstring>
#include <vector>

#include "common/pcm_model.h"
#include "pcm/pcm_steps.h"

namespace {

// A history area's ring as the model's, and back. The area keeps 33 samples (signed bytes at
// 8 bits, little-endian words at 16) and the slot the next one goes to, counted modulo 33;
// the model counts its position in bytes at 16 bits.
pcm_model::Ring LoadRing(const BYTE *pArea, unsigned cbSample)
{
    pcm_model::Ring ring;
    for (size_t s = 0; s < HALFBAND_TAPS; ++s)
        ring.aSample[s] = cbSample == 1
                              ? static_cast<int8_t>(pArea[s])
                              : static_cast<int16_t>(pArea[2 * s] | (pArea[2 * s + 1] << 8));
    const unsigned uSlot = (pArea[PCM_RING_POSITION] | (pArea[PCM_RING_POSITION + 1] << 8)) %
                           HALFBAND_TAPS;
    ring.pos = uSlot * cbSample;
    return ring;
}

void SaveRing(const pcm_model::Ring &ring, unsigned cbSample, BYTE *pArea)
{
    for (size_t s = 0; s < HALFBAND_TAPS; ++s) {
        const auto v = static_cast<uint16_t>(ring.aSample[s]);
        pArea[cbSample * s] = static_cast<BYTE>(v);
        if (cbSample == 2)
            pArea[2 * s + 1] = static_cast<BYTE>(v >> 8);
    }
    const unsigned uSlot = ring.pos / cbSample;
    pArea[PCM_RING_POSITION] = static_cast<BYTE>(uSlot);
    pArea[PCM_RING_POSITION + 1] = static_cast<BYTE>(uSlot >> 8);
}

WORD FilterByModel(const PCMCONVERT *pcc, WORD wFactor, bool fInterpolate, DWORD *pcbWritten)
{
    const bool fStereo = pcc->pwfSrc->wf.nChannels == 2 && pcc->pwfDst->wf.nChannels == 2;
    const unsigned nBits = pcc->pwfDst->wBitsPerSample == 16 ? 16 : 8;
    const unsigned cbSample = nBits / 8;
    const unsigned nChannels = fStereo ? 2 : 1;
    const unsigned cbFrame = nChannels * cbSample;
    const pcm_model::Bytes in(pcc->pSrc, pcc->pSrc + pcc->cbSrc / cbFrame * cbFrame);
    size_t cOut = 0;
    // Channel by channel, each through its area, so that one area given for both channels
    // carries the left channel's state into the right's, as the core's passes do.
    for (unsigned c = 0; c < nChannels; ++c) {
        BYTE *pArea = fStereo && c == 0 ? pcc->pHistoryLeft : pcc->pHistory;
        pcm_model::Ring ring = LoadRing(pArea, cbSample);
        const std::vector<int32_t> out = pcm_model::FilterChannel(
            pcm_model::ChannelSamples(in, nBits, nChannels, c), ring, nBits, wFactor, fInterpolate);
        SaveRing(ring, cbSample, pArea);
        cOut = out.size();
        for (size_t o = 0; o < out.size(); ++o) {
            BYTE *p = pcc->pDst + o * cbFrame + c * cbSample;
            p[0] = static_cast<BYTE>(out[o]);
            if (cbSample == 2)
                p[1] = static_cast<BYTE>(static_cast<uint16_t>(out[o]) >> 8);
        }
    }
    *pcbWritten = static_cast<DWORD>(cOut * cbFrame);
    return VXERR_NONE;
}

}  // namespace

WORD ReferenceDecimateFiltered(const PCMCONVERT *pcc, WORD wFactor, DWORD *pcbWritten)
{
    return FilterByModel(pcc, wFactor, false, pcbWritten);
}

WORD ReferenceInterpolateFiltered(const PCMCONVERT *pcc, WORD wFactor, DWORD *pcbWritten)
{
    return FilterByModel(pcc, wFactor, true, pcbWritten);
}
