// The PCM converter's entry points: the dispatcher that runs the steps in their fixed order,
// and the two functions that tell a host how large the result and its buffers will be.
#include <cassert>
#include <cmath>
#include <cstring>

#include "pcm/pcm_steps.h"

namespace {

constexpr bool IsNominalRate(DWORD dwRate)
{
    return dwRate == 11025 || dwRate == 22050 || dwRate == 44100;
}

// The source rate snapped to 11025, 22050 or 44100 when the rates differ; itself otherwise.
DWORD NominalSourceRate(DWORD dwSrc, DWORD dwDst)
{
    if (dwSrc == dwDst)
        return dwSrc;
    if (dwSrc < 16537)
        return 11025;
    if (dwSrc <= 33075)
        return 22050;
    return 44100;
}

// Channels 1 or 2, widths 8 or 16, and equal rates or a destination at one of the nominal
// rates (the nominal source rate always is one). Everything else is refused: these are the
// conversions for which the rate factor is 1, 2 or 4 and the buffer ratio covers every
// intermediate result.
bool IsSupported(const PCMWAVEFORMAT &src, const PCMWAVEFORMAT &dst)
{
    auto fChannels = [](WORD n) { return n == 1 || n == 2; };
    auto fWidth = [](WORD n) { return n == 8 || n == 16; };
    return fChannels(src.wf.nChannels) && fChannels(dst.wf.nChannels) &&
           fWidth(src.wBitsPerSample) && fWidth(dst.wBitsPerSample) &&
           (src.wf.nSamplesPerSec == dst.wf.nSamplesPerSec || IsNominalRate(dst.wf.nSamplesPerSec));
}

void CopyBack(const PCMCONVERT *pcc, DWORD cb)
{
    std::memmove(pcc->pSrc, pcc->pDst, cb);
}

}  // namespace

extern "C" DWORD WINAPI PCMToPCM(LPPCMCONVERT pcc)
{
    pcc->cbDst = 0;
    const PCMWAVEFORMAT &src = *pcc->pwfSrc;
    const PCMWAVEFORMAT &dst = *pcc->pwfDst;
    if (!IsSupported(src, dst))
        return VXERR_BADFORMAT;

    const DWORD cbEntry = pcc->cbSrc;
    bool fRan = false;

    if (src.wf.nChannels > dst.wf.nChannels) {
        pcc->cbSrc = ConvertChannels(pcc, true);
        fRan = true;
    }
    if (src.wBitsPerSample != dst.wBitsPerSample) {
        pcc->cbSrc = ConvertSampleWidth(pcc, true);
        fRan = true;
    }

    const DWORD dwSrcRate = src.wf.nSamplesPerSec;
    const DWORD dwDstRate = dst.wf.nSamplesPerSec;
    if (dwSrcRate != dwDstRate) {
        // The direction comes from the raw rates, the factor from the nominal one.
        const DWORD dwNominal = NominalSourceRate(dwSrcRate, dwDstRate);
        DWORD cb = 0;
        if (dwSrcRate > dwDstRate) {
            const WORD wFactor = static_cast<WORD>(dwNominal / dwDstRate);
            assert(wFactor != 0);
            if (pcc->fFilter) {
                const WORD wCode = DecimateFiltered(pcc, wFactor, &cb);
                if (wCode != VXERR_NONE)
                    return wCode;
                CopyBack(pcc, cb);
            } else {
                cb = DecimateFast(pcc, wFactor, true);
            }
        } else {
            const WORD wFactor = static_cast<WORD>(dwDstRate / dwNominal);
            assert(wFactor != 0);
            if (pcc->fFilter) {
                const WORD wCode = InterpolateFiltered(pcc, wFactor, &cb);
                if (wCode != VXERR_NONE)
                    return wCode;
                CopyBack(pcc, cb);
            } else {
                cb = RepeatFast(pcc, wFactor, true);
            }
        }
        pcc->cbSrc = cb;
        fRan = true;
    }

    if (src.wf.nChannels < dst.wf.nChannels) {
        // The result stays in pDst only.
        pcc->cbSrc = ConvertChannels(pcc, false);
        fRan = true;
    }
    if (!fRan)
        std::memmove(pcc->pDst, pcc->pSrc, pcc->cbSrc);

    pcc->cbDst = pcc->cbSrc;
    pcc->cbSrc = cbEntry;
    return VXERR_NONE;
}

extern "C" float WINAPI PCMToPCMGetRatio(LPPCMCONVERT pcc)
{
    const PCMWAVEFORMAT &src = *pcc->pwfSrc;
    const PCMWAVEFORMAT &dst = *pcc->pwfDst;
    DWORD dwNum = DWORD(dst.wf.nChannels) * dst.wBitsPerSample;
    DWORD dwDen = DWORD(src.wf.nChannels) * src.wBitsPerSample;
    // Equal rates cancel: leaving them out keeps a large rate from wrapping the products.
    if (src.wf.nSamplesPerSec != dst.wf.nSamplesPerSec) {
        dwNum *= dst.wf.nSamplesPerSec;
        dwDen *= NominalSourceRate(src.wf.nSamplesPerSec, dst.wf.nSamplesPerSec);
    }
    // Only a format without channels, bits or rate gives 0; it holds no samples to convert.
    if (dwDen == 0)
        return 0.0f;
    return static_cast<float>(double(dwNum) / double(dwDen));
}

extern "C" DWORD WINAPI PCMToPCMGetBufferRatio(LPPCMCONVERT pcc)
{
    // The floor of 2 covers widening before a rate reduction. No conversion that PCMToPCM
    // carries out needs more than 16 times its source (refused formats write nothing), so
    // larger ratios are held at 16, which also keeps cbSrc x ratio within a host's reach.
    const float r = PCMToPCMGetRatio(pcc);
    if (std::isnan(r) || r < 2.0f)
        return 2;
    if (r >= 16.0f)
        return 16;
    return static_cast<DWORD>(r);
}
