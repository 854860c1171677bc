#include "acm/wave_scan.h"

#include <climits>

#include <vxwflt.h>

#include "frame/global_block.h"
#include "frame/riff_toolkit.h"

namespace {

using namespace riff_id;

// A chunk's data must end within the form; its pad byte may lie behind it. A size left
// unknown by a writer that could not seek back ends with the form, and the form's with the
// file, whose length is asked only then.
bool EndsInsideForm(HMMIO hmmio, const MMCKINFO &ck, const MMCKINFO &form)
{
    if (ck.cksize != riff::kSizeUnknown && form.cksize != riff::kSizeUnknown)
        return static_cast<long long>(ck.dwDataOffset) + ck.cksize <=
               static_cast<long long>(form.dwDataOffset) + form.cksize;
    const long long llFile = RiffFileSize(hmmio);
    const long long llFormEnd = riff::DataEnd(form, llFile < 0 ? LLONG_MAX : llFile);
    return riff::DataEnd(ck, llFormEnd) <= llFormEnd;
}

// Whether the file holds all of the chunk's data; the file is left at the chunk's data.
bool FileHoldsChunk(HMMIO hmmio, const MMCKINFO &ck, long long llFileEnd)
{
    if (RiffSeek(hmmio, static_cast<LONG>(ck.dwDataOffset), SEEK_SET) == -1 || llFileEnd < 0)
        return false;
    return riff::FileHolds(ck, llFileEnd);
}

// Every chunk of the form in file order; kept chunks are copied as they come. A step that fails
// ends the scan as the form's end does, so the data size is not taken here but from the
// search for the samples, which finds the same first data chunk.
MMRESULT ScanForm(HMMIO hmmioSrc, HMMIO hmmioDst, const MMCKINFO &ckRiffIn)
{
    for (;;) {
        MMCKINFO ck = {};
        if (RiffDescend(hmmioSrc, &ck, &ckRiffIn, 0) != MMSYSERR_NOERROR)
            return MMSYSERR_NOERROR;
        if (!EndsInsideForm(hmmioSrc, ck, ckRiffIn))
            return MMSYSERR_ERROR;
        if ((ck.ckid == kDisp || ck.ckid == kPlst) &&
            CopyWaveChunk(hmmioSrc, hmmioDst, &ck) == ChunkCopy::OutputLost)
            return MMSYSERR_ERROR;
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
    if (MMRESULT mmr = ScanForm(hmmioSrc, hmmioDst, pwo->ckRiffIn))
        return mmr;

    // Back behind the form type, then to the samples.
    if (RiffSeek(hmmioSrc, static_cast<LONG>(pwo->ckRiffIn.dwDataOffset + 4), SEEK_SET) == -1)
        return MMSYSERR_ERROR;
    MMCKINFO ckData = {};
    ckData.ckid = kData;
    if (MMRESULT mmr = RiffDescend(hmmioSrc, &ckData, &pwo->ckRiffIn, MMIO_FINDCHUNK))
        return mmr;
    // Checked by the scan, unless a failing step ended it before this chunk.
    if (!EndsInsideForm(hmmioSrc, ckData, pwo->ckRiffIn))
        return MMSYSERR_ERROR;
    pwo->cbData = riff::DataBytes(hmmioSrc, ckData);

    if (MMRESULT mmr = WriteFormatChunk(hmmioDst, pwfxDst, cbFormatBlock, pwo))
        return mmr;
    pwo->ckOut = MMCKINFO{};
    pwo->ckOut.ckid = kData;
    if (MMRESULT mmr = RiffCreateChunk(hmmioDst, &pwo->ckOut, 0))
        return mmr;
    pwo->fChunkOpen = true;
    return MMSYSERR_NOERROR;
}

ChunkCopy CopyWaveChunk(HMMIO hmmioSrc, HMMIO hmmioDst, const MMCKINFO *pck)
{
    if (pck->cksize == 0 || !FileHoldsChunk(hmmioSrc, *pck, RiffFileSize(hmmioSrc)))
        return ChunkCopy::LeftOut;
    GlobalBlock block(GMEM_MOVEABLE | GMEM_ZEROINIT, pck->cksize);
    if (!block)
        return ChunkCopy::LeftOut;
    const LONG cb = static_cast<LONG>(pck->cksize);
    if (RiffRead(hmmioSrc, block.get(), cb) != cb)
        return ChunkCopy::LeftOut;
    MMCKINFO ckOut = {};
    ckOut.ckid = pck->ckid;
    ckOut.cksize = pck->cksize;
    if (RiffCreateChunk(hmmioDst, &ckOut, 0) != MMSYSERR_NOERROR)
        return ChunkCopy::LeftOut;
    const LONG lHeader = static_cast<LONG>(ckOut.dwDataOffset) - 8;
    if (RiffWrite(hmmioDst, block.get(), cb) == cb &&
        RiffAscend(hmmioDst, &ckOut, 0) == MMSYSERR_NOERROR)
        return ChunkCopy::Copied;
    return RiffSeek(hmmioDst, lHeader, SEEK_SET) == -1 ? ChunkCopy::OutputLost
                                                        : ChunkCopy::LeftOut;
}

MMRESULT CloseWaveOutput(HMMIO hmmioDst, WaveOutput *pwo)
{
    MMRESULT mmrFirst = MMSYSERR_NOERROR;
    if (pwo->fChunkOpen && pwo->ckOut.ckid == kData && pwo->fRiffOpen &&
        !RiffFormHolds(pwo->ckRiffOut, pwo->ckOut, pwo->qwDataOut)) {
        pwo->fChunkOpen = false;
        pwo->fRiffOpen = false;
        return MMIOERR_CANNOTWRITE;
    }
    if (pwo->fChunkOpen) {
        pwo->ckOut.dwFlags |= MMIO_DIRTY;
        mmrFirst = RiffAscend(hmmioDst, &pwo->ckOut, 0);
        pwo->fChunkOpen = false;
    }
    if (pwo->fRiffOpen) {
        pwo->ckRiffOut.dwFlags |= MMIO_DIRTY;
        const MMRESULT mmr = RiffAscend(hmmioDst, &pwo->ckRiffOut, 0);
        if (mmrFirst == MMSYSERR_NOERROR)
            mmrFirst = mmr;
        pwo->fRiffOpen = false;
    }
    return mmrFirst;
}
