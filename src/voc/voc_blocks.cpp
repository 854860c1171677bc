#include "voc/voc_blocks.h"

#include <cstdio>
#include <cstring>
#include <new>

#include <vxwflt.h>

namespace {

// Where the parser reads: the handle itself (every read and seek goes to the file and the
// file's position is the parser's), or a window of the file held in memory, so that a chain
// of many small blocks costs a read of the window for hundreds of them. In a window, qwPos is
// the parser's position and the handle stands where the last read left it.
struct VocSource {
    HMMIO hmmio;
    BYTE *pbWindow;  // null: straight to the handle
    DWORD cbWindowMax;
    unsigned long long qwPos;
    unsigned long long qwHandle;
    unsigned long long qwWindow;  // the file offset of pbWindow[0]
    DWORD cbWindow;               // bytes held
    bool fWindowAtEnd;            // the read that filled it reached the file's end
};

// Bytes read as RiffRead counts them: all of cb while data lasts, fewer at the end, -1 on a
// failed read or seek.
LONG SourceRead(VocSource *s, BYTE *pb, LONG cb)
{
    if (!s->pbWindow)
        return RiffRead(s->hmmio, pb, cb);
    const unsigned long long qwEnd = s->qwWindow + s->cbWindow;
    bool fHeld = s->qwPos >= s->qwWindow && s->qwPos <= qwEnd &&
                 (s->qwPos + static_cast<DWORD>(cb) <= qwEnd || s->fWindowAtEnd);
    if (!fHeld) {
        if (!MoveVoiceHandle(s->hmmio, &s->qwHandle, s->qwPos))
            return -1;
        LONG n = RiffRead(s->hmmio, s->pbWindow, static_cast<LONG>(s->cbWindowMax));
        if (n < 0)
            return -1;
        s->qwHandle += static_cast<DWORD>(n);
        s->qwWindow = s->qwPos;
        s->cbWindow = static_cast<DWORD>(n);
        s->fWindowAtEnd = static_cast<DWORD>(n) < s->cbWindowMax;
    }
    DWORD cbHeld = static_cast<DWORD>(s->qwWindow + s->cbWindow - s->qwPos);
    DWORD cbGot = static_cast<DWORD>(cb) < cbHeld ? static_cast<DWORD>(cb) : cbHeld;
    std::memcpy(pb, s->pbWindow + (s->qwPos - s->qwWindow), cbGot);
    s->qwPos += cbGot;
    return static_cast<LONG>(cbGot);
}

// A relative move; false when the seek fails. A window moves without touching the file.
bool SourceSkip(VocSource *s, LONG cb)
{
    if (!s->pbWindow)
        return RiffSeek(s->hmmio, cb, SEEK_CUR) != -1;
    s->qwPos += static_cast<unsigned long long>(static_cast<long long>(cb));
    return true;
}

// Reads a block header at the current position. The end of the file where a header should
// be, or a lone terminator byte, is an end (kind 0); a header cut short after another kind is
// a damaged file.
WORD ReadBlockHeader(VocSource *s, BYTE *pbHeader, LONG *pcbRead)
{
    std::memset(pbHeader, 0, VOC_BLOCK_HEADER);
    LONG cb = SourceRead(s, pbHeader, VOC_BLOCK_HEADER);
    *pcbRead = cb;
    if (cb < 0)
        return VXERR_CANNOTREAD;
    if (cb < VOC_BLOCK_HEADER && cb > 0 && pbHeader[0] != VOC_BLOCK_END)
        return VXERR_CANNOTREAD;
    return VXERR_NONE;
}

DWORD ParamBytes(BYTE bKind)
{
    switch (bKind) {
    case VOC_BLOCK_SOUND:
        return VOC_SOUND_PARAMS;
    case VOC_BLOCK_EXTENDED:
        return VOC_EXTENDED_PARAMS;
    case VOC_BLOCK_SOUND_NEW:
        return VOC_SOUND_NEW_PARAMS;
    default:
        return 0;
    }
}

// Reads a sound block's header and parameters into the buffer; refuses a block too short to
// hold its parameters, so that no size below ever runs backwards.
WORD ReadParams(VocSource *s, BYTE *pbParams, BYTE bKind, DWORD *pcbLength)
{
    LONG cb = VOC_BLOCK_HEADER + static_cast<LONG>(ParamBytes(bKind));
    if (SourceRead(s, pbParams, cb) != cb)
        return VXERR_CANNOTREAD;
    *pcbLength = riff::GetLE24(pbParams + 1);
    return *pcbLength < ParamBytes(bKind) ? VXERR_CANNOTREAD : VXERR_NONE;
}

WORD SkipForward(VocSource *s, DWORD cb)
{
    if (cb == 0)
        return VXERR_NONE;
    return SourceSkip(s, static_cast<LONG>(cb)) ? VXERR_NONE : VXERR_CANNOTREAD;
}

WORD FindBlock(VocSource *s, BYTE *pbKind, LONG nBlock)
{
    WORD wCount = 0;
    bool fAfterExtended = false;
    for (;;) {
        BYTE ab[VOC_BLOCK_HEADER];
        LONG cbRead;
        if (WORD w = ReadBlockHeader(s, ab, &cbRead))
            return w;
        *pbKind = ab[0];
        if (ab[0] == VOC_BLOCK_END)
            return VXERR_NONE;
        bool fOwnedData = fAfterExtended && ab[0] == VOC_BLOCK_SOUND;
        fAfterExtended = false;
        if (!fOwnedData && (ab[0] == VOC_BLOCK_SOUND || ab[0] == VOC_BLOCK_EXTENDED ||
                            ab[0] == VOC_BLOCK_SOUND_NEW)) {
            if (nBlock == -1 || static_cast<WORD>(nBlock) == wCount)
                return SourceSkip(s, -VOC_BLOCK_HEADER) ? VXERR_NONE : VXERR_CANNOTREAD;
            ++wCount;
            fAfterExtended = ab[0] == VOC_BLOCK_EXTENDED;
        }
        if (WORD w = SkipForward(s, riff::GetLE24(ab + 1)))
            return w;
    }
}

// The continuation blocks at the current position; with a record, in a window, where their
// data lies.
WORD SumContinuations(VocSource *s, DWORD *pcbSize, std::vector<VocExtent> *pExtents)
{
    for (;;) {
        BYTE ab[VOC_BLOCK_HEADER];
        LONG cbRead;
        if (WORD w = ReadBlockHeader(s, ab, &cbRead))
            return w;
        if (ab[0] != VOC_BLOCK_CONTINUE || cbRead < VOC_BLOCK_HEADER) {
            if (cbRead > 0)
                SourceSkip(s, -cbRead);
            return VXERR_NONE;
        }
        DWORD cb = riff::GetLE24(ab + 1);
        if (pExtents)
            pExtents->push_back({s->qwPos, cb});
        if (WORD w = SkipForward(s, cb))
            return w;
        // A total past 32 bits cannot be a wave file's data size; it stays at the most.
        *pcbSize = *pcbSize > 0xFFFFFFFFu - cb ? 0xFFFFFFFFu : *pcbSize + cb;
    }
}

// ReadSoundBlockInfo over a source; with a record, in a window, it also notes where the
// block's own samples and its continuations lie.
WORD ReadInfo(VocSource *s, BYTE *pbParams, BYTE bKind, DWORD *pcbSize, VocExtent *pOwn,
              std::vector<VocExtent> *pExtents)
{
    std::memset(pbParams, 0, VOC_PARAM_BYTES);
    DWORD cbLength = 0;
    DWORD cbSkip = 0;  // what is left of the block after the parameters
    unsigned long long qwOwn = 0;
    switch (bKind) {
    case VOC_BLOCK_SOUND_NEW:
    case VOC_BLOCK_SOUND:
        if (WORD w = ReadParams(s, pbParams, bKind, &cbLength))
            return w;
        *pcbSize = cbSkip = cbLength - ParamBytes(bKind);
        qwOwn = s->qwPos;
        break;
    case VOC_BLOCK_EXTENDED: {
        if (WORD w = ReadParams(s, pbParams, bKind, &cbLength))
            return w;
        if (WORD w = SkipForward(s, cbLength - VOC_EXTENDED_PARAMS))
            return w;
        // The samples are those of the kind-1 block that must follow; its own time constant
        // and pack byte are passed over with them.
        BYTE ab[VOC_BLOCK_HEADER];
        if (SourceRead(s, ab, VOC_BLOCK_HEADER) != VOC_BLOCK_HEADER)
            return VXERR_CANNOTREAD;
        if (ab[0] != VOC_BLOCK_SOUND)
            return VXERR_NOTVOICE;
        cbSkip = riff::GetLE24(ab + 1);
        if (cbSkip < VOC_SOUND_PARAMS)
            return VXERR_CANNOTREAD;
        *pcbSize = cbSkip - VOC_SOUND_PARAMS;
        qwOwn = s->qwPos + VOC_SOUND_PARAMS;
        break;
    }
    default:
        return VXERR_NONE;
    }
    if (pOwn)
        *pOwn = {qwOwn, *pcbSize};
    if (WORD w = SkipForward(s, cbSkip))
        return w;
    return SumContinuations(s, pcbSize, pExtents);
}

VocSource HandleSource(HMMIO hmmio)
{
    return VocSource{hmmio, nullptr, 0, 0, 0, 0, 0, false};
}

// The window of the chain reader: small, since a chain of large blocks reads one window per
// block, yet holding hundreds of the smallest blocks.
constexpr DWORD kChainWindow = 4096;

}  // namespace

bool MoveVoiceHandle(HMMIO hmmio, unsigned long long *pqwAt, unsigned long long qwTo)
{
    while (*pqwAt != qwTo) {
        long long d = static_cast<long long>(qwTo - *pqwAt);
        LONG l = d > 0x40000000 ? 0x40000000 : d < -0x40000000 ? -0x40000000 : static_cast<LONG>(d);
        if (RiffSeek(hmmio, l, SEEK_CUR) == -1)
            return false;
        *pqwAt += static_cast<unsigned long long>(static_cast<long long>(l));
    }
    return true;
}

WORD CheckVoiceHeader(HMMIO hmmio)
{
    BYTE ab[VOC_HEADER_BYTES] = {};
    if (RiffSeek(hmmio, 0, SEEK_SET) != 0 ||
        RiffRead(hmmio, ab, VOC_HEADER_BYTES) != VOC_HEADER_BYTES)
        return VXERR_CANNOTREAD;
    WORD wVersion = riff::GetLE16(ab + 22);
    WORD wCheck = riff::GetLE16(ab + 24);
    if (wVersion > 0x1233 || wCheck != 0x1233 - wVersion)
        return VXERR_NOTVOICE;
    return VXERR_NONE;
}

WORD FindSoundBlock(HMMIO hmmio, BYTE *pbKind, LONG nBlock)
{
    VocSource s = HandleSource(hmmio);
    return FindBlock(&s, pbKind, nBlock);
}

WORD ReadSoundBlockInfo(HMMIO hmmio, BYTE *pbParams, BYTE bKind, DWORD *pcbSize)
{
    VocSource s = HandleSource(hmmio);
    return ReadInfo(&s, pbParams, bKind, pcbSize, nullptr, nullptr);
}

WORD SumContinuationBlocks(HMMIO hmmio, DWORD *pcbSize)
{
    VocSource s = HandleSource(hmmio);
    return SumContinuations(&s, pcbSize, nullptr);
}

WORD ReadVoiceChain(HMMIO hmmio, VoiceChain *pChain)
{
    pChain->blocks.clear();
    pChain->continuations.clear();
    if (RiffSeek(hmmio, VOC_HEADER_BYTES, SEEK_SET) == -1)
        return VXERR_CANNOTREAD;
    BYTE abWindow[kChainWindow];
    VocSource s{hmmio, abWindow, kChainWindow, VOC_HEADER_BYTES, VOC_HEADER_BYTES, 0, 0, false};
    try {
        for (;;) {
            BYTE bKind = VOC_BLOCK_END;
            if (WORD w = FindBlock(&s, &bKind, -1))
                return w;
            if (bKind == VOC_BLOCK_END)
                return pChain->blocks.empty() ? VXERR_VOICENODATA : VXERR_NONE;
            VocSoundBlock b{};
            b.bKind = bKind;
            b.iContinuation = pChain->continuations.size();
            if (WORD w = ReadInfo(&s, b.abParams, bKind, &b.cbSize, &b.own, &pChain->continuations))
                return w;
            b.nContinuations = pChain->continuations.size() - b.iContinuation;
            b.fPcm = VoiceBlockFormat(b.abParams, bKind).fPcm;
            pChain->blocks.push_back(b);
        }
    } catch (const std::bad_alloc &) {
        return VXERR_OUTOFMEMORY;
    }
}

VocBlockFormat VoiceBlockFormat(const BYTE *pbParams, BYTE bKind)
{
    VocBlockFormat f{};
    switch (bKind) {
    case VOC_BLOCK_SOUND:
        f.nSamplesPerSec = 1000000u / (256u - pbParams[VOCP_SOUND_TC]);
        f.nChannels = 1;
        f.wBitsPerSample = 8;
        f.fPcm = pbParams[VOCP_SOUND_PACK] == VOC_PACK_PCM8;
        break;
    case VOC_BLOCK_EXTENDED:
        f.nChannels = pbParams[VOCP_EXT_MODE] ? 2 : 1;
        f.nSamplesPerSec = 256000000u /
                           (f.nChannels * (65536u - riff::GetLE16(pbParams + VOCP_EXT_TC)));
        f.wBitsPerSample = 8;
        f.fPcm = pbParams[VOCP_EXT_PACK] == VOC_PACK_PCM8;
        break;
    case VOC_BLOCK_SOUND_NEW: {
        f.nSamplesPerSec = riff::GetLE32(pbParams + VOCP_NEW_RATE);
        f.nChannels = pbParams[VOCP_NEW_CHANNELS];
        f.wBitsPerSample = pbParams[VOCP_NEW_BITS];
        WORD wFormat = riff::GetLE16(pbParams + VOCP_NEW_FORMAT);
        f.fPcm = wFormat == VOC_FORMAT_PCM8 || wFormat == VOC_FORMAT_PCM16;
        break;
    }
    default:
        break;
    }
    return f;
}
