/*
 * Judges a format record by arithmetic alone: PCM by its sizes, any other tag by its extra bytes.
 */
#include "acm/source_format.h"

MMRESULT CheckSourceFormat(const WAVEFORMATEX *pwfx, DWORD cbFormat)
{
    if (!pwfx || pwfx->nChannels == 0 || pwfx->nSamplesPerSec == 0 || pwfx->nBlockAlign == 0 ||
        pwfx->nAvgBytesPerSec == 0 || cbFormat < sizeof(PCMWAVEFORMAT))
        return MMSYSERR_INVALPARAM;
    if (pwfx->wFormatTag == WAVE_FORMAT_PCM) {
        // Rounded up to whole bytes: 12 bits take 2, so 12-bit stereo needs a block alignment of
        // 4.
        const DWORD cbSample = (DWORD(pwfx->wBitsPerSample) + 7) / 8;
        // The 64-bit product keeps a huge rate from wrapping round to a matching byte rate.
        const bool fConsistent = pwfx->wBitsPerSample != 0 &&
                                 pwfx->nBlockAlign == pwfx->nChannels * cbSample &&
                                 pwfx->nAvgBytesPerSec ==
                                     (unsigned long long)pwfx->nSamplesPerSec * pwfx->nBlockAlign;
        return fConsistent ? MMSYSERR_NOERROR : MMSYSERR_INVALPARAM;
    }
    // A record without the cbSize field (a 16-byte chunk) has no extra bytes.
    const DWORD cbExtra = cbFormat < sizeof(WAVEFORMATEX) ? 0 : cbFormat - sizeof(WAVEFORMATEX);
    // A 20-byte chunk leaves 20 - 18 = 2 bytes for cbSize to claim.
    return pwfx->cbSize <= cbExtra ? MMSYSERR_NOERROR : MMSYSERR_INVALPARAM;
}
