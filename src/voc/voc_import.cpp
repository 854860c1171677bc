#include "voc/voc_import.h"

#include <cstdio>
#include <cstring>

#include <vxwflt.h>

#include "frame/global_block.h"

namespace {

DWORD SnapToStandardRate(DWORD nRate)
{
    if (nRate < 16538)
        return 11025;
    if (nRate < 33075)
        return 22050;
    return 44100;
}

size_t ChosenCount(const VoiceChain &chain, const VoiceBlockSelection &sel)
{
    if (sel.fConvertAll)
        return chain.blocks.size();
    return sel.nSelected < VOC_MAX_SELECTED ? sel.nSelected : VOC_MAX_SELECTED;
}

// The i-th chosen block; null once a number names no block, which ends the choice as the end
// of the chain would.
const VocSoundBlock *ChosenBlock(const VoiceChain &chain, const VoiceBlockSelection &sel, size_t i)
{
    size_t n = sel.fConvertAll ? i : sel.aSelected[i];
    return n < chain.blocks.size() ? &chain.blocks[n] : nullptr;
}

// The next sample bytes the copy takes, block by block and part by part (a block's own data,
// then its continuation blocks'). Compressed blocks are passed over; they are counted once
// samples behind them have been taken, or at the end of a copy that was not cancelled, so
// that a cancel reaches no block past the piece it stopped.
struct SampleCursor {
    const VoiceChain *pChain;
    const VoiceBlockSelection *pSel;
    size_t iChosen;
    size_t nChosen;
    long long remaining;  // of the total; no block is opened once it is used up
    const VocSoundBlock *pBlock;
    size_t iPart;
    unsigned long long qwAt;
    DWORD cbLeft;
    DWORD nPassed;  // compressed blocks passed over and not yet counted
};

// Moves to the next part that holds bytes; false when the copy has taken everything.
bool NextPart(SampleCursor *c)
{
    for (;;) {
        if (c->pBlock) {
            if (c->cbLeft > 0)
                return true;
            if (c->iPart < c->pBlock->nContinuations) {
                const VocExtent &e = c->pChain->continuations[c->pBlock->iContinuation + c->iPart];
                ++c->iPart;
                c->qwAt = e.qwOffset;
                c->cbLeft = e.cb;
                continue;
            }
            c->pBlock = nullptr;
        }
        if (c->remaining <= 0 || c->iChosen >= c->nChosen)
            return false;
        const VocSoundBlock *b = ChosenBlock(*c->pChain, *c->pSel, c->iChosen++);
        if (!b)
            return false;
        c->remaining -= b->cbSize;
        if (!b->fPcm) {
            ++c->nPassed;
            continue;
        }
        c->pBlock = b;
        c->iPart = 0;
        c->qwAt = b->own.qwOffset;
        c->cbLeft = b->own.cb;
    }
}

struct CopyState {
    HMMIO hmmioVoice;
    HMMIO hmmioWave;
    unsigned long long qwVoicePos;  // where the voice file's handle stands
    unsigned long long qwWavePos;   // where the next piece goes in the wave file; may pass 2 GiB
    BYTE *pbBuffer;
};

// One piece: a window of the voice file read into the transfer buffer from the cursor's bytes
// on, the chosen samples in it moved together to the piece's start (never onto bytes still
// to be moved), and written. The piece goes where PlaceInTransfer puts it and ends on its
// grid of the wave file; what the window held beyond is read again with the next piece. The
// window reaches no further than that end: after a piece that a block's header cut short, the
// next one has only those few bytes to write, and a whole window read for them would be read
// again. *pfMore is false once the cursor has no more parts.
WORD CopyPiece(CopyState *s, SampleCursor *c, DWORD *pnSkipped, DWORD *pcbPiece, bool *pfMore)
{
    const TransferPlace place = PlaceInTransfer(s->pbBuffer, s->qwWavePos, VOC_TRANSFER_BYTES);
    BYTE *const pb = place.pb;
    const DWORD cbOutMax = place.cbPiece;
    const DWORD cbWindow = cbOutMax;
    const unsigned long long qwWindow = c->qwAt;
    if (!MoveVoiceHandle(s->hmmioVoice, &s->qwVoicePos, qwWindow))
        return VXERR_CANNOTREAD;
    LONG n = RiffRead(s->hmmioVoice, pb, static_cast<LONG>(cbWindow));
    if (n < 0)
        return VXERR_CANNOTREAD;
    s->qwVoicePos += static_cast<DWORD>(n);
    DWORD cbOut = 0;
    *pfMore = true;
    while (cbOut < cbOutMax && c->qwAt >= qwWindow && c->qwAt - qwWindow >= cbOut &&
           c->qwAt - qwWindow < cbWindow) {
        const DWORD off = static_cast<DWORD>(c->qwAt - qwWindow);
        DWORD cbTake = c->cbLeft < cbWindow - off ? c->cbLeft : cbWindow - off;
        if (cbTake > cbOutMax - cbOut)
            cbTake = cbOutMax - cbOut;
        if (off + cbTake > static_cast<DWORD>(n))
            return VXERR_CANNOTREAD;
        *pnSkipped += c->nPassed;
        c->nPassed = 0;
        // A run that already stands where it goes (a piece's first, most often) is not moved.
        if (off != cbOut)
            std::memmove(pb + cbOut, pb + off, cbTake);
        cbOut += cbTake;
        c->qwAt += cbTake;
        c->cbLeft -= cbTake;
        if (c->cbLeft > 0)
            break;
        if (!NextPart(c)) {
            *pfMore = false;
            break;
        }
    }
    if (RiffWrite(s->hmmioWave, pb, static_cast<LONG>(cbOut)) != static_cast<LONG>(cbOut))
        return VXERR_CANNOTWRITE;
    s->qwWavePos += cbOut;
    *pcbPiece = cbOut;
    return VXERR_NONE;
}

}  // namespace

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

bool WaveCanDescribe(const PCMWAVEFORMAT &wf)
{
    return wf.wf.nChannels > 0 && wf.wBitsPerSample > 0 && wf.wBitsPerSample % 8 == 0;
}

WORD WriteWaveHeader(const VoiceChain &chain, HMMIO hmmioWave, PCMWAVEFORMAT *pwfDst,
                     MMCKINFO *pckRiff, MMCKINFO *pckData)
{
    if (chain.blocks.empty())
        return VXERR_VOICENODATA;
    const VocSoundBlock &first = chain.blocks.front();
    PCMWAVEFORMAT wf{};
    BuildWaveFormat(first.abParams, first.bKind, &wf);
    if (!WaveCanDescribe(wf))
        return VXERR_BADFORMAT;

    if (RiffSeek(hmmioWave, 0, SEEK_SET) != 0)
        return VXERR_CANNOTWRITE;
    std::memset(pckRiff, 0, sizeof *pckRiff);
    pckRiff->fccType = riff_id::kWave;
    // The provisional size reaches past the data chunk's header, as a reader looking for the
    // data chunk within the form needs.
    pckRiff->cksize = 36;
    if (RiffCreateChunk(hmmioWave, pckRiff, MMIO_CREATERIFF) != 0)
        return VXERR_CANNOTWRITE;
    *pwfDst = wf;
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
    std::memset(pckData, 0, sizeof *pckData);
    pckData->ckid = riff_id::kData;
    pckData->dwDataOffset = pckRiff->dwDataOffset + 4 + 8 + sizeof(PCMWAVEFORMAT) + 8;
    return VXERR_NONE;
}

DWORD SumChosenBlocks(const VoiceChain &chain, const VoiceBlockSelection &sel)
{
    DWORD cbTotal = 0;
    const size_t nChosen = ChosenCount(chain, sel);
    for (size_t i = 0; i < nChosen; ++i) {
        const VocSoundBlock *b = ChosenBlock(chain, sel, i);
        if (!b)
            break;
        cbTotal = cbTotal > 0xFFFFFFFFu - b->cbSize ? 0xFFFFFFFFu : cbTotal + b->cbSize;
    }
    return cbTotal;
}

WORD CopySoundBlocks(HMMIO hmmioVoice, HMMIO hmmioWave, const VoiceChain &chain,
                     const VoiceBlockSelection &sel, MMCKINFO *pckRiff, MMCKINFO *pckData,
                     DWORD cbTotal, const ProgressSink *pSink, DWORD *pnSkipped, bool *pfCopied)
{
    *pnSkipped = 0;
    if (RiffSeek(hmmioVoice, VOC_HEADER_BYTES, SEEK_SET) == -1)
        return VXERR_CANNOTREAD;
    GlobalBlock buffer(GMEM_MOVEABLE | GMEM_DDESHARE, VOC_TRANSFER_BYTES);
    if (!buffer)
        return VXERR_OUTOFMEMORY;

    CopyState s{hmmioVoice, hmmioWave, VOC_HEADER_BYTES, pckData->dwDataOffset, buffer.get()};
    ReportProgress(pSink, 0, cbTotal);
    SampleCursor c{&chain, &sel, 0, ChosenCount(chain, sel), cbTotal, nullptr, 0, 0, 0, 0};
    DWORD cbDone = 0;
    bool fCancelled = false;
    for (bool fMore = NextPart(&c); fMore && !fCancelled;) {
        DWORD cbPiece = 0;
        if (WORD w = CopyPiece(&s, &c, pnSkipped, &cbPiece, &fMore))
            return w;
        cbDone += cbPiece;
        fCancelled = !ReportProgress(pSink, cbDone, cbTotal);
    }
    if (!fCancelled)
        *pnSkipped += c.nPassed;

    if (pfCopied)
        *pfCopied = true;
    // The data and form sizes become final; an odd data size gets its pad byte.
    if (!riff::FormHolds(*pckRiff, *pckData, s.qwWavePos - pckData->dwDataOffset))
        return VXERR_CANNOTWRITE;
    pckData->dwFlags = MMIO_DIRTY;
    pckRiff->dwFlags = MMIO_DIRTY;
    if (RiffAscend(hmmioWave, pckData, 0) != 0 || RiffAscend(hmmioWave, pckRiff, 0) != 0)
        return VXERR_CANNOTWRITE;
    return fCancelled ? VXERR_CANCELLED : VXERR_NONE;
}

WORD ImportVoiceBlocks(HMMIO hmmioVoice, HMMIO hmmioWave, const VoiceChain &chain,
                       const VoiceBlockSelection &sel, PCMWAVEFORMAT *pwfDst,
                       const VoiceImportShell *pShell, VoiceImportResult *pResult)
{
    *pResult = VoiceImportResult{};
    MMCKINFO ckRiff, ckData;
    if (WORD w = WriteWaveHeader(chain, hmmioWave, pwfDst, &ckRiff, &ckData))
        return w;
    pResult->cbTotal = SumChosenBlocks(chain, sel);
    if (pShell && pShell->pfnBeforeCopy && !pShell->pfnBeforeCopy(pShell->pv, pResult->cbTotal)) {
        pResult->fStopped = true;
        return VXERR_NONE;
    }
    return CopySoundBlocks(hmmioVoice, hmmioWave, chain, sel, &ckRiff, &ckData, pResult->cbTotal,
                           pShell ? pShell->pSink : nullptr, &pResult->nSkipped, &pResult->fCopied);
}
