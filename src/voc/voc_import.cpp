#include "voc/voc_import.h"

#include <cstdio>
#include <cstring>

#include <vxwflt.h>

#include "frame/global_block.h"
#include "voc/voc_blocks.h"
#include "voc/voc_selection.h"

namespace {

DWORD SnapToStandardRate(DWORD nRate)
{
    if (nRate < 16538)
        return 11025;
    if (nRate < 33075)
        return 22050;
    return 44100;
}

// Walks the chosen sound blocks: every one in file order, or the selected numbers in turn.
struct ChosenBlocks {
    WORD iNext = 0;

    // Leaves the voice file at the next chosen block; kind 0 when there is none.
    WORD Next(HMMIO hmmio, BYTE *pbKind)
    {
        *pbKind = VOC_BLOCK_END;
        if (g_vocSelection.fConvertAll)
            return FindSoundBlock(hmmio, pbKind, -1);
        if (iNext >= g_vocSelection.nSelected || iNext >= VOC_MAX_SELECTED)
            return VXERR_NONE;
        if (RiffSeek(hmmio, VOC_HEADER_BYTES, SEEK_SET) == -1)
            return VXERR_CANNOTREAD;
        return FindSoundBlock(hmmio, pbKind, static_cast<LONG>(g_vocSelection.aSelected[iNext++]));
    }
};

// Reads a chosen block's parameters up to its first sample byte: its own sample size and
// whether the samples are uncompressed.
WORD ReadBlockStart(HMMIO hmmio, BYTE bKind, DWORD *pcbOwn, bool *pfPcm)
{
    BYTE ab[VOC_PARAM_BYTES] = {};
    DWORD cbParams = 0;
    switch (bKind) {
    case VOC_BLOCK_SOUND:
        cbParams = VOC_BLOCK_HEADER + VOC_SOUND_PARAMS;
        break;
    case VOC_BLOCK_EXTENDED:
        cbParams = VOC_BLOCK_HEADER + VOC_EXTENDED_PARAMS;
        break;
    case VOC_BLOCK_SOUND_NEW:
        cbParams = VOC_BLOCK_HEADER + VOC_SOUND_NEW_PARAMS;
        break;
    default:
        return VXERR_CANNOTREAD;
    }
    if (RiffRead(hmmio, ab, static_cast<LONG>(cbParams)) != static_cast<LONG>(cbParams))
        return VXERR_CANNOTREAD;
    DWORD cbLength = VocLE24(ab + 1);
    if (cbLength < cbParams - VOC_BLOCK_HEADER)
        return VXERR_CANNOTREAD;
    *pfPcm = VoiceBlockFormat(ab, bKind).fPcm;
    *pcbOwn = cbLength - (cbParams - VOC_BLOCK_HEADER);
    if (bKind != VOC_BLOCK_EXTENDED)
        return VXERR_NONE;
    // Past any bytes the extended block holds beyond its parameters, to its kind-1 block's
    // samples.
    if (cbLength > VOC_EXTENDED_PARAMS &&
        RiffSeek(hmmio, static_cast<LONG>(cbLength - VOC_EXTENDED_PARAMS), SEEK_CUR) == -1)
        return VXERR_CANNOTREAD;
    // The kind-1 block's header alone: its time constant and pack byte are passed over unread,
    // so a file cut right behind that header still ends as at a terminator.
    BYTE abData[VOC_BLOCK_HEADER];
    if (RiffRead(hmmio, abData, sizeof abData) != static_cast<LONG>(sizeof abData))
        return VXERR_CANNOTREAD;
    if (abData[0] != VOC_BLOCK_SOUND)
        return VXERR_NOTVOICE;
    cbLength = VocLE24(abData + 1);
    if (cbLength < VOC_SOUND_PARAMS)
        return VXERR_CANNOTREAD;
    *pcbOwn = cbLength - VOC_SOUND_PARAMS;
    if (RiffSeek(hmmio, VOC_SOUND_PARAMS, SEEK_CUR) == -1)
        return VXERR_CANNOTREAD;
    return VXERR_NONE;
}

// The length of the continuation block at the current position, the file then at its data;
// false (the file unmoved) when another kind stands there.
WORD EnterContinuation(HMMIO hmmio, bool *pfFound, DWORD *pcb)
{
    BYTE ab[VOC_BLOCK_HEADER] = {};
    LONG cbRead = RiffRead(hmmio, ab, VOC_BLOCK_HEADER);
    if (cbRead < 0)
        return VXERR_CANNOTREAD;
    *pfFound = cbRead == VOC_BLOCK_HEADER && ab[0] == VOC_BLOCK_CONTINUE;
    if (*pfFound)
        *pcb = VocLE24(ab + 1);
    else if (cbRead > 0 && RiffSeek(hmmio, -cbRead, SEEK_CUR) == -1)
        return VXERR_CANNOTREAD;
    return VXERR_NONE;
}

struct CopyState {
    HMMIO hmmioVoice;
    HMMIO hmmioWave;
    unsigned long long qwWavePos;  // where the next piece goes in the wave file; may pass 2 GiB
    BYTE *pbBuffer;
    DWORD cbTotal;
    DWORD cbDone;
    const ProgressSink *pSink;
    bool fCancelled;
};

// Copies cb sample bytes through the transfer buffer, reporting after every piece.
WORD CopySamples(CopyState *s, DWORD cb)
{
    while (cb > 0 && !s->fCancelled) {
        LONG cbPiece = static_cast<LONG>(
            PieceToBoundary(s->qwWavePos, cb < VOC_TRANSFER_BYTES ? cb : VOC_TRANSFER_BYTES));
        if (RiffRead(s->hmmioVoice, s->pbBuffer, cbPiece) != cbPiece)
            return VXERR_CANNOTREAD;
        if (RiffWrite(s->hmmioWave, s->pbBuffer, cbPiece) != cbPiece)
            return VXERR_CANNOTWRITE;
        cb -= static_cast<DWORD>(cbPiece);
        s->qwWavePos += static_cast<DWORD>(cbPiece);
        s->cbDone += static_cast<DWORD>(cbPiece);
        s->fCancelled = !ReportProgress(s->pSink, s->cbDone, s->cbTotal);
    }
    return VXERR_NONE;
}

// Copies (or passes over) a block's samples and those of its continuation blocks; *pcb is
// what the block held.
WORD TakeBlockSamples(CopyState *s, DWORD cbOwn, bool fPcm, DWORD *pcb)
{
    DWORD cb = cbOwn;
    for (bool fMore = true; fMore && !s->fCancelled;) {
        WORD w = fPcm ? CopySamples(s, cb)
                      : (RiffSeek(s->hmmioVoice, static_cast<LONG>(cb), SEEK_CUR) == -1
                             ? VXERR_CANNOTREAD
                             : VXERR_NONE);
        if (w)
            return w;
        *pcb += cb;
        if (s->fCancelled)
            break;
        if ((w = EnterContinuation(s->hmmioVoice, &fMore, &cb)))
            return w;
    }
    return VXERR_NONE;
}

} // namespace

void BuildWaveFormat(const BYTE *pbParams, BYTE bKind, PCMWAVEFORMAT *pwf)
{
    VocBlockFormat f = VoiceBlockFormat(pbParams, bKind);
    pwf->wf.wFormatTag = WAVE_FORMAT_PCM;
    pwf->wf.nChannels = f.nChannels;
    pwf->wf.nSamplesPerSec = SnapToStandardRate(f.nSamplesPerSec);
    pwf->wf.nAvgBytesPerSec = DWORD(f.nChannels) * f.wBitsPerSample * pwf->wf.nSamplesPerSec / 8;
    pwf->wf.nBlockAlign = static_cast<WORD>(f.nChannels * f.wBitsPerSample / 8);
    pwf->wBitsPerSample = f.wBitsPerSample;
}

WORD WriteWaveHeader(HMMIO hmmioVoice, HMMIO hmmioWave, PCMWAVEFORMAT *pwfDst, MMCKINFO *pckRiff)
{
    BYTE bKind = VOC_BLOCK_END;
    BYTE abParams[VOC_PARAM_BYTES] = {};
    DWORD cbSize = 0;
    if (RiffSeek(hmmioVoice, VOC_HEADER_BYTES, SEEK_SET) == -1)
        return VXERR_CANNOTREAD;
    if (WORD w = FindSoundBlock(hmmioVoice, &bKind, -1))
        return w;
    if (bKind == VOC_BLOCK_END)
        return VXERR_VOICENODATA;
    if (WORD w = ReadSoundBlockInfo(hmmioVoice, abParams, bKind, &cbSize))
        return w;

    if (RiffSeek(hmmioWave, 0, SEEK_SET) != 0)
        return VXERR_CANNOTWRITE;
    std::memset(pckRiff, 0, sizeof *pckRiff);
    pckRiff->fccType = riff_id::kWave;
    // The provisional size reaches past the data chunk's header, so that the copy finds it.
    pckRiff->cksize = 36;
    if (RiffCreateChunk(hmmioWave, pckRiff, MMIO_CREATERIFF) != 0)
        return VXERR_CANNOTWRITE;
    BuildWaveFormat(abParams, bKind, pwfDst);
    BYTE ab[32];
    FOURCC fccFmt = RiffFourCC("fmt ");
    FOURCC fccData = RiffFourCC("data");
    DWORD cbFmt = sizeof(PCMWAVEFORMAT), cbData = 0;
    std::memcpy(ab, &fccFmt, 4);
    std::memcpy(ab + 4, &cbFmt, 4);
    std::memcpy(ab + 8, pwfDst, sizeof(PCMWAVEFORMAT));
    std::memcpy(ab + 24, &fccData, 4);
    std::memcpy(ab + 28, &cbData, 4);
    // "fmt " and its size, the format record, "data" and its size: each write whole or 71.
    if (RiffWrite(hmmioWave, ab, 8) != 8 || RiffWrite(hmmioWave, ab + 8, 16) != 16 ||
        RiffWrite(hmmioWave, ab + 24, 8) != 8)
        return VXERR_CANNOTWRITE;
    return VXERR_NONE;
}

WORD SumChosenBlocks(HMMIO hmmioVoice, DWORD *pcbTotal)
{
    *pcbTotal = 0;
    if (RiffSeek(hmmioVoice, VOC_HEADER_BYTES, SEEK_SET) == -1)
        return VXERR_CANNOTREAD;
    ChosenBlocks chosen;
    for (;;) {
        BYTE bKind;
        if (WORD w = chosen.Next(hmmioVoice, &bKind))
            return w;
        if (bKind == VOC_BLOCK_END)
            return VXERR_NONE;
        BYTE abParams[VOC_PARAM_BYTES];
        DWORD cb = 0;
        if (WORD w = ReadSoundBlockInfo(hmmioVoice, abParams, bKind, &cb))
            return w;
        *pcbTotal = *pcbTotal > 0xFFFFFFFFu - cb ? 0xFFFFFFFFu : *pcbTotal + cb;
    }
}

WORD CopySoundBlocks(HMMIO hmmioVoice, HMMIO hmmioWave, DWORD cbTotal, const ProgressSink *pSink,
                     DWORD *pnSkipped, bool *pfCopied)
{
    *pnSkipped = 0;
    MMCKINFO ckRiff{}, ckData{};
    if (RiffSeek(hmmioWave, 0, SEEK_SET) != 0)
        return VXERR_NOTWAVEFILE;
    ckRiff.fccType = riff_id::kWave;
    if (RiffDescend(hmmioWave, &ckRiff, nullptr, MMIO_FINDRIFF) != 0)
        return VXERR_NOTWAVEFILE;
    ckData.ckid = riff_id::kData;
    if (RiffDescend(hmmioWave, &ckData, &ckRiff, MMIO_FINDCHUNK) != 0)
        return VXERR_NODATACHUNK;
    if (RiffSeek(hmmioVoice, VOC_HEADER_BYTES, SEEK_SET) == -1)
        return VXERR_CANNOTREAD;
    GlobalBlock buffer(GMEM_MOVEABLE | GMEM_DDESHARE, VOC_TRANSFER_BYTES);
    if (!buffer)
        return VXERR_OUTOFMEMORY;

    CopyState s{hmmioVoice, hmmioWave, ckData.dwDataOffset, buffer.get(), cbTotal, 0, pSink, false};
    ReportProgress(pSink, 0, cbTotal);
    long long remaining = cbTotal;
    ChosenBlocks chosen;
    while (remaining > 0 && !s.fCancelled) {
        BYTE bKind;
        if (WORD w = chosen.Next(hmmioVoice, &bKind))
            return w;
        if (bKind == VOC_BLOCK_END)
            break;
        DWORD cbOwn = 0, cbBlock = 0;
        bool fPcm = false;
        if (WORD w = ReadBlockStart(hmmioVoice, bKind, &cbOwn, &fPcm))
            return w;
        if (!fPcm)
            ++*pnSkipped;
        if (WORD w = TakeBlockSamples(&s, cbOwn, fPcm, &cbBlock))
            return w;
        remaining -= cbBlock;
    }

    if (pfCopied)
        *pfCopied = true;
    // The data and form sizes become final; an odd data size gets its pad byte.
    if (!RiffFormHolds(ckRiff, ckData, s.qwWavePos - ckData.dwDataOffset))
        return VXERR_CANNOTWRITE;
    ckData.dwFlags = MMIO_DIRTY;
    ckRiff.dwFlags = MMIO_DIRTY;
    if (RiffAscend(hmmioWave, &ckData, 0) != 0 || RiffAscend(hmmioWave, &ckRiff, 0) != 0)
        return VXERR_CANNOTWRITE;
    return s.fCancelled ? VXERR_CANCELLED : VXERR_NONE;
}
