#include "acm/wave_scan.h"

#include <vxwflt.h>

#include "frame/global_block.h"

namespace {

constexpr FOURCC kWave = mmioFOURCC('W', 'A', 'V', 'E');
constexpr FOURCC kFmt = mmioFOURCC('f', 'm', 't', ' ');
constexpr FOURCC kData = mmioFOURCC('d', 'a', 't', 'a');
constexpr FOURCC kDisp = mmioFOURCC('D', 'I', 'S', 'P');
constexpr FOURCC kPlst = mmioFOURCC('p', 'l', 's', 't');

// A chunk's data must end within the form; its pad byte may lie behind it.
bool EndsInsideForm(const MMCKINFO &ck, const MMCKINFO &form)
{
    return static_cast<unsigned long long>(ck.dwDataOffset) + ck.cksize <=
           static_cast<unsigned long long>(form.dwDataOffset) + form.cksize;
}

// Whether the file holds all of the chunk's data, learnt before anything is allocated for it,
// so that a damaged size never asks for a block the file cannot fill. The file is left at the
// chunk's data.
bool FileHoldsChunk(HMMIO hmmio, const MMCKINFO &ck)
{
    LONG cbFile = RiffSeek(hmmio, 0, SEEK_END);
    if (RiffSeek(hmmio, static_cast<LONG>(ck.dwDataOffset), SEEK_SET) == -1 || cbFile == -1)
        return false;
    return static_cast<unsigned long long>(ck.dwDataOffset) + ck.cksize <=
           static_cast<unsigned long long>(cbFile);
}

// Every chunk of the form in file order: the first data chunk gives the size to convert (the
// later search for the samples finds that one too); kept chunks are copied as they come.
MMRESULT ScanForm(HMMIO hmmioSrc, HMMIO hmmioDst, WaveOutput *pwo)
{
    bool fHaveData = false;
    for (;;) {
        MMCKINFO ck = {};
        if (RiffDescend(hmmioSrc, &ck, &pwo->ckRiffIn, 0) != MMSYSERR_NOERROR)
            return MMSYSERR_NOERROR;
        if (!EndsInsideForm(ck, pwo->ckRiffIn))
            return MMSYSERR_ERROR;
        if (ck.ckid == kData && !fHaveData) {
            pwo->cbData = ck.cksize;
            fHaveData = true;
        } else if (ck.ckid == kDisp || ck.ckid == kPlst) {
            CopyWaveChunk(hmmioSrc, hmmioDst, &ck);
        }
        if (RiffAscend(hmmioSrc, &ck, 0) != MMSYSERR_NOERROR)
            return MMSYSERR_NOERROR;
    }
}

MMRESULT WriteFormatChunk(HMMIO hmmioDst, const WAVEFORMATEX *pwfxDst, DWORD cbFormatBlock,
                          WaveOutput *pwo)
{
    const DWORD cbFormat = WaveFormatSize(pwfxDst);
    if (cbFormat > cbFormatBlock)
        return MMSYSERR_ERROR;
    pwo->ckOut = MMCKINFO{};
    pwo->ckOut.ckid = kFmt;
    pwo->ckOut.cksize = cbFormat;
    if (MMRESULT mmr = RiffCreateChunk(hmmioDst, &pwo->ckOut, 0))
        return mmr;
    pwo->fChunkOpen = true;
    if (RiffWrite(hmmioDst, pwfxDst, static_cast<LONG>(cbFormat)) != static_cast<LONG>(cbFormat))
        return MMSYSERR_ERROR;
    pwo->fChunkOpen = false;
    return RiffAscend(hmmioDst, &pwo->ckOut, 0);
}

} // namespace

DWORD WaveFormatSize(const WAVEFORMATEX *pwfx)
{
    if (pwfx->wFormatTag == WAVE_FORMAT_PCM)
        return sizeof(PCMWAVEFORMAT);
    return sizeof(WAVEFORMATEX) + pwfx->cbSize;
}

MMRESULT BeginWaveOutput(HMMIO hmmioSrc, HMMIO hmmioDst, const WAVEFORMATEX *pwfxDst,
                         DWORD cbFormatBlock, WaveOutput *pwo)
{
    *pwo = WaveOutput{};
    pwo->ckRiffOut.fccType = kWave;
    if (MMRESULT mmr = RiffCreateChunk(hmmioDst, &pwo->ckRiffOut, MMIO_CREATERIFF))
        return mmr;
    pwo->fRiffOpen = true;

    if (RiffSeek(hmmioSrc, 0, SEEK_SET) != 0)
        return MMIOERR_CANNOTSEEK;
    pwo->ckRiffIn.fccType = kWave;
    if (MMRESULT mmr = RiffDescend(hmmioSrc, &pwo->ckRiffIn, nullptr, MMIO_FINDRIFF))
        return mmr;
    if (MMRESULT mmr = ScanForm(hmmioSrc, hmmioDst, pwo))
        return mmr;

    // Back behind the form type, then to the samples.
    if (RiffSeek(hmmioSrc, static_cast<LONG>(pwo->ckRiffIn.dwDataOffset + 4), SEEK_SET) == -1)
        return MMSYSERR_ERROR;
    MMCKINFO ckData = {};
    ckData.ckid = kData;
    if (MMRESULT mmr = RiffDescend(hmmioSrc, &ckData, &pwo->ckRiffIn, MMIO_FINDCHUNK))
        return mmr;

    if (MMRESULT mmr = WriteFormatChunk(hmmioDst, pwfxDst, cbFormatBlock, pwo))
        return mmr;
    pwo->ckOut = MMCKINFO{};
    pwo->ckOut.ckid = kData;
    if (MMRESULT mmr = RiffCreateChunk(hmmioDst, &pwo->ckOut, 0))
        return mmr;
    pwo->fChunkOpen = true;
    return MMSYSERR_NOERROR;
}

bool CopyWaveChunk(HMMIO hmmioSrc, HMMIO hmmioDst, const MMCKINFO *pck)
{
    if (pck->cksize == 0 || !FileHoldsChunk(hmmioSrc, *pck))
        return false;
    GlobalBlock block(GMEM_MOVEABLE | GMEM_ZEROINIT, pck->cksize);
    if (!block)
        return false;
    const LONG cb = static_cast<LONG>(pck->cksize);
    if (RiffRead(hmmioSrc, block.get(), cb) != cb)
        return false;
    MMCKINFO ckOut = {};
    ckOut.ckid = pck->ckid;
    ckOut.cksize = pck->cksize;
    return RiffCreateChunk(hmmioDst, &ckOut, 0) == MMSYSERR_NOERROR &&
           RiffWrite(hmmioDst, block.get(), cb) == cb &&
           RiffAscend(hmmioDst, &ckOut, 0) == MMSYSERR_NOERROR;
}

void CloseWaveOutput(HMMIO hmmioDst, WaveOutput *pwo)
{
    if (pwo->fChunkOpen) {
        pwo->ckOut.dwFlags |= MMIO_DIRTY;
        RiffAscend(hmmioDst, &pwo->ckOut, 0);
        pwo->fChunkOpen = false;
    }
    if (pwo->fRiffOpen) {
        pwo->ckRiffOut.dwFlags |= MMIO_DIRTY;
        RiffAscend(hmmioDst, &pwo->ckRiffOut, 0);
        pwo->fRiffOpen = false;
    }
}
