#include "voc/voc_export.h"

#include <cstdio>

#include <vxwflt.h>

#include "frame/global_block.h"
#include "frame/riff_toolkit.h"
#include "voc/voc_import.h"

namespace {

constexpr LONG kFirstBlock = VOC_HEADER_BYTES;
constexpr LONG kFirstData = VOC_HEADER_BYTES + VOC_BLOCK_HEADER + VOC_SOUND_NEW_PARAMS;

// Leaves the wave file at its first sample byte.
WORD FindWaveData(HMMIO hmmioWave, MMCKINFO *pckData)
{
    MMCKINFO ckRiff{};
    if (RiffSeek(hmmioWave, 0, SEEK_SET) != 0)
        return VXERR_NOTWAVEFILE;
    ckRiff.fccType = riff_id::kWave;
    if (RiffDescend(hmmioWave, &ckRiff, nullptr, MMIO_FINDRIFF) != 0)
        return VXERR_NOTWAVEFILE;
    *pckData = MMCKINFO{};
    pckData->ckid = riff_id::kData;
    if (RiffDescend(hmmioWave, pckData, &ckRiff, MMIO_FINDCHUNK) != 0)
        return VXERR_NODATACHUNK;
    pckData->cksize = riff::DataBytes(hmmioWave, *pckData);
    return VXERR_NONE;
}

// A relative seek that must arrive at qwTo. The platform names positions in 32 bits (past
// 2 GiB it answers them negative, past 4 GiB wrapped) yet moves a short way from anywhere, so
// only the low 32 bits of the answer can be compared.
bool SeekBy(HMMIO hmmio, LONG lBy, unsigned long long qwTo)
{
    const LONG l = RiffSeek(hmmio, lBy, SEEK_CUR);
    return l != -1 && static_cast<DWORD>(l) == static_cast<DWORD>(qwTo);
}

// Gives the block whose header stands at qwHeader the length cbLength and returns to qwEnd,
// where the file stands. The seeks are relative, since the file may have passed 2 GiB. A file
// that cannot seek back there (a buffered handle past 2 GiB) stays at its end and the block
// keeps the length it was written with. No length field's position reads as -1 in 32 bits
// (headers stand 26 + n x 16777219 bytes in), so -1 is always a failed seek.
WORD FixBlockLength(HMMIO hmmioVoice, unsigned long long qwHeader, DWORD cbLength,
                    unsigned long long qwEnd)
{
    BYTE ab[3];
    riff::PutLE24(ab, cbLength);
    const LONG cbBack = static_cast<LONG>(qwEnd - (qwHeader + 1));
    const LONG l = RiffSeek(hmmioVoice, -cbBack, SEEK_CUR);
    if (l == -1)
        return VXERR_NONE;
    if (static_cast<DWORD>(l) != static_cast<DWORD>(qwHeader + 1) ||
        RiffWrite(hmmioVoice, ab, 3) != 3 || !SeekBy(hmmioVoice, cbBack - 3, qwEnd))
        return VXERR_CANNOTWRITE;
    return VXERR_NONE;
}

}  // namespace

bool VoiceCanDescribe(const PCMWAVEFORMAT &wf)
{
    return wf.wf.wFormatTag == WAVE_FORMAT_PCM &&
           (wf.wBitsPerSample == 8 || wf.wBitsPerSample == 16) && wf.wf.nChannels >= 1 &&
           wf.wf.nChannels <= 0xFF;
}

WORD GetWaveDataSize(HMMIO hmmioWave, DWORD *pcbData)
{
    MMCKINFO ckData;
    if (WORD w = FindWaveData(hmmioWave, &ckData))
        return w;
    *pcbData = ckData.cksize;
    return ckData.cksize == 0 ? VXERR_EMPTYDATA : VXERR_NONE;
}

WORD WriteVoiceHeader(HMMIO hmmioVoice)
{
    static const char kMagic[] = "Vantorix Voice File";
    BYTE ab[VOC_HEADER_BYTES];
    for (int i = 0; i < 19; ++i)
        ab[i] = static_cast<BYTE>(kMagic[i]);
    ab[19] = 0x1A;
    const WORD wVersion = 0x0114;
    riff::PutLE16(ab + 20, VOC_HEADER_BYTES);
    riff::PutLE16(ab + 22, wVersion);
    riff::PutLE16(ab + 24, static_cast<WORD>(~wVersion + 0x1234));
    if (RiffSeek(hmmioVoice, 0, SEEK_SET) != 0 ||
        RiffWrite(hmmioVoice, ab, VOC_HEADER_BYTES) != VOC_HEADER_BYTES)
        return VXERR_CANNOTWRITE;
    return VXERR_NONE;
}

WORD WriteSoundBlockHeader(HMMIO hmmioVoice, const PCMWAVEFORMAT *pwf, DWORD cbLength)
{
    BYTE ab[VOC_BLOCK_HEADER + VOC_SOUND_NEW_PARAMS] = {};
    ab[0] = VOC_BLOCK_SOUND_NEW;
    riff::PutLE24(ab + 1, cbLength > 0xFFFFFF ? 0xFFFFFF : cbLength);
    riff::PutLE32(ab + VOCP_NEW_RATE, pwf->wf.nSamplesPerSec);
    ab[VOCP_NEW_BITS] = static_cast<BYTE>(pwf->wBitsPerSample);
    ab[VOCP_NEW_CHANNELS] = static_cast<BYTE>(pwf->wf.nChannels);
    riff::PutLE16(ab + VOCP_NEW_FORMAT,
                  pwf->wBitsPerSample == 16 ? VOC_FORMAT_PCM16 : VOC_FORMAT_PCM8);
    if (RiffWrite(hmmioVoice, ab, sizeof ab) != static_cast<LONG>(sizeof ab))
        return VXERR_CANNOTWRITE;
    return VXERR_NONE;
}

WORD WriteVoiceStart(HMMIO hmmioWave, HMMIO hmmioVoice, const PCMWAVEFORMAT *pwf, DWORD *pcbData)
{
    if (WORD w = GetWaveDataSize(hmmioWave, pcbData))
        return w;
    if (WORD w = WriteVoiceHeader(hmmioVoice))
        return w;
    DWORD cbLength = *pcbData > 0xFFFFFFFFu - VOC_SOUND_NEW_PARAMS
                         ? 0xFFFFFFFFu
                         : *pcbData + VOC_SOUND_NEW_PARAMS;
    return WriteSoundBlockHeader(hmmioVoice, pwf, cbLength);
}

WORD CopyWaveData(HMMIO hmmioWave, HMMIO hmmioVoice, const PCMWAVEFORMAT *pwf, DWORD cbData,
                  const ProgressSink *pSink)
{
    MMCKINFO ckData;
    if (WORD w = FindWaveData(hmmioWave, &ckData))
        return w;
    if (RiffSeek(hmmioVoice, kFirstData, SEEK_SET) != kFirstData)
        return VXERR_CANNOTWRITE;
    GlobalBlock buffer(GMEM_MOVEABLE | GMEM_DDESHARE, VOC_TRANSFER_BYTES);
    if (!buffer)
        return VXERR_OUTOFMEMORY;
    ReportProgress(pSink, 0, cbData);

    // Counted unsigned, with positions in 64 bits: a data chunk above 2 GiB is copied whole.
    DWORD cbRemaining = cbData, cbInBlock = 0, cbDone = 0;
    unsigned long long qwHeader = kFirstBlock, qwPos = kFirstData;
    bool fCancelled = false;
    while (cbRemaining > 0 && !fCancelled) {
        DWORD cbPiece = cbRemaining < VOC_TRANSFER_BYTES ? cbRemaining : VOC_TRANSFER_BYTES;
        if (cbInBlock >= VOC_MAX_BLOCK_DATA) {
            qwHeader = qwPos;
            DWORD cbLength = cbRemaining > 0xFFFFFFFFu - VOC_SOUND_NEW_PARAMS
                                 ? 0xFFFFFFFFu
                                 : cbRemaining + VOC_SOUND_NEW_PARAMS;
            if (WORD w = WriteSoundBlockHeader(hmmioVoice, pwf, cbLength))
                return w;
            qwPos += VOC_BLOCK_HEADER + VOC_SOUND_NEW_PARAMS;
            cbInBlock = 0;
        }
        if (cbPiece + cbInBlock >= VOC_MAX_BLOCK_DATA)
            cbPiece = VOC_MAX_BLOCK_DATA - cbInBlock;
        const TransferPlace place = PlaceInTransfer(buffer.get(), qwPos, cbPiece);
        cbPiece = place.cbPiece;
        LONG cb = static_cast<LONG>(cbPiece);
        if (RiffRead(hmmioWave, place.pb, cb) != cb)
            return VXERR_CANNOTREAD;
        if (RiffWrite(hmmioVoice, place.pb, cb) != cb)
            return VXERR_CANNOTWRITE;
        cbRemaining -= cbPiece;
        cbInBlock += cbPiece;
        cbDone += cbPiece;
        qwPos += cbPiece;
        fCancelled = !ReportProgress(pSink, cbDone, cbData);
    }
    // After a cancel the block's length counts what was written, so the file stays readable.
    if (fCancelled && cbRemaining > 0) {
        if (WORD w = FixBlockLength(hmmioVoice, qwHeader, cbInBlock + VOC_SOUND_NEW_PARAMS, qwPos))
            return w;
    }
    BYTE bEnd = VOC_BLOCK_END;
    if (RiffWrite(hmmioVoice, &bEnd, 1) != 1)
        return VXERR_CANNOTWRITE;
    return fCancelled ? VXERR_CANCELLED : VXERR_NONE;
}
