#include "voc/voc_blocks.h"

#include <cstdio>
#include <cstring>

#include <vxwflt.h>

namespace {

// Reads a block header at the current position. The end of the file where a header should
// be, or a lone terminator byte, is an end (kind 0); a header cut short after another kind is
// a damaged file.
WORD ReadBlockHeader(HMMIO hmmio, BYTE *pbHeader, LONG *pcbRead)
{
    std::memset(pbHeader, 0, VOC_BLOCK_HEADER);
    LONG cb = RiffRead(hmmio, pbHeader, VOC_BLOCK_HEADER);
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
WORD ReadParams(HMMIO hmmio, BYTE *pbParams, BYTE bKind, DWORD *pcbLength)
{
    LONG cb = VOC_BLOCK_HEADER + static_cast<LONG>(ParamBytes(bKind));
    if (RiffRead(hmmio, pbParams, cb) != cb)
        return VXERR_CANNOTREAD;
    *pcbLength = VocLE24(pbParams + 1);
    return *pcbLength < ParamBytes(bKind) ? VXERR_CANNOTREAD : VXERR_NONE;
}

WORD SkipForward(HMMIO hmmio, DWORD cb)
{
    if (cb == 0)
        return VXERR_NONE;
    return RiffSeek(hmmio, static_cast<LONG>(cb), SEEK_CUR) == -1 ? VXERR_CANNOTREAD : VXERR_NONE;
}

} // namespace

WORD CheckVoiceHeader(HMMIO hmmio)
{
    BYTE ab[VOC_HEADER_BYTES] = {};
    if (RiffSeek(hmmio, 0, SEEK_SET) != 0 ||
        RiffRead(hmmio, ab, VOC_HEADER_BYTES) != VOC_HEADER_BYTES)
        return VXERR_CANNOTREAD;
    WORD wVersion = VocLE16(ab + 22);
    WORD wCheck = VocLE16(ab + 24);
    if (wVersion > 0x1233 || wCheck != 0x1233 - wVersion)
        return VXERR_NOTVOICE;
    return VXERR_NONE;
}

WORD FindSoundBlock(HMMIO hmmio, BYTE *pbKind, LONG nBlock)
{
    WORD wCount = 0;
    bool fAfterExtended = false;
    for (;;) {
        BYTE ab[VOC_BLOCK_HEADER];
        LONG cbRead;
        if (WORD w = ReadBlockHeader(hmmio, ab, &cbRead))
            return w;
        *pbKind = ab[0];
        if (ab[0] == VOC_BLOCK_END)
            return VXERR_NONE;
        bool fOwnedData = fAfterExtended && ab[0] == VOC_BLOCK_SOUND;
        fAfterExtended = false;
        if (!fOwnedData && (ab[0] == VOC_BLOCK_SOUND || ab[0] == VOC_BLOCK_EXTENDED ||
                            ab[0] == VOC_BLOCK_SOUND_NEW)) {
            if (nBlock == -1 || static_cast<WORD>(nBlock) == wCount)
                return RiffSeek(hmmio, -VOC_BLOCK_HEADER, SEEK_CUR) == -1 ? VXERR_CANNOTREAD
                                                                           : VXERR_NONE;
            ++wCount;
            fAfterExtended = ab[0] == VOC_BLOCK_EXTENDED;
        }
        if (WORD w = SkipForward(hmmio, VocLE24(ab + 1)))
            return w;
    }
}

WORD ReadSoundBlockInfo(HMMIO hmmio, BYTE *pbParams, BYTE bKind, DWORD *pcbSize)
{
    std::memset(pbParams, 0, VOC_PARAM_BYTES);
    DWORD cbLength = 0;
    DWORD cbSkip = 0;  // what is left of the block after the parameters
    switch (bKind) {
    case VOC_BLOCK_SOUND_NEW:
    case VOC_BLOCK_SOUND:
        if (WORD w = ReadParams(hmmio, pbParams, bKind, &cbLength))
            return w;
        *pcbSize = cbSkip = cbLength - ParamBytes(bKind);
        break;
    case VOC_BLOCK_EXTENDED: {
        if (WORD w = ReadParams(hmmio, pbParams, bKind, &cbLength))
            return w;
        if (WORD w = SkipForward(hmmio, cbLength - VOC_EXTENDED_PARAMS))
            return w;
        // The samples are those of the kind-1 block that must follow; its own time constant
        // and pack byte are passed over with them.
        BYTE ab[VOC_BLOCK_HEADER];
        if (RiffRead(hmmio, ab, VOC_BLOCK_HEADER) != VOC_BLOCK_HEADER)
            return VXERR_CANNOTREAD;
        if (ab[0] != VOC_BLOCK_SOUND)
            return VXERR_NOTVOICE;
        cbSkip = VocLE24(ab + 1);
        if (cbSkip < VOC_SOUND_PARAMS)
            return VXERR_CANNOTREAD;
        *pcbSize = cbSkip - VOC_SOUND_PARAMS;
        break;
    }
    default:
        return VXERR_NONE;
    }
    if (WORD w = SkipForward(hmmio, cbSkip))
        return w;
    return SumContinuationBlocks(hmmio, pcbSize);
}

WORD SumContinuationBlocks(HMMIO hmmio, DWORD *pcbSize)
{
    for (;;) {
        BYTE ab[VOC_BLOCK_HEADER];
        LONG cbRead;
        if (WORD w = ReadBlockHeader(hmmio, ab, &cbRead))
            return w;
        if (ab[0] != VOC_BLOCK_CONTINUE || cbRead < VOC_BLOCK_HEADER) {
            if (cbRead > 0)
                RiffSeek(hmmio, -cbRead, SEEK_CUR);
            return VXERR_NONE;
        }
        DWORD cb = VocLE24(ab + 1);
        if (WORD w = SkipForward(hmmio, cb))
            return w;
        // A total past 32 bits cannot be a wave file's data size; it stays at the most.
        *pcbSize = *pcbSize > 0xFFFFFFFFu - cb ? 0xFFFFFFFFu : *pcbSize + cb;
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
        f.nSamplesPerSec = 256000000u / (f.nChannels * (65536u - VocLE16(pbParams + VOCP_EXT_TC)));
        f.wBitsPerSample = 8;
        f.fPcm = pbParams[VOCP_EXT_PACK] == VOC_PACK_PCM8;
        break;
    case VOC_BLOCK_SOUND_NEW: {
        f.nSamplesPerSec = VocLE32(pbParams + VOCP_NEW_RATE);
        f.nChannels = pbParams[VOCP_NEW_CHANNELS];
        f.wBitsPerSample = pbParams[VOCP_NEW_BITS];
        WORD wFormat = VocLE16(pbParams + VOCP_NEW_FORMAT);
        f.fPcm = wFormat == VOC_FORMAT_PCM8 || wFormat == VOC_FORMAT_PCM16;
        break;
    }
    default:
        break;
    }
    return f;
}
