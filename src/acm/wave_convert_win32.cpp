// vxWFLTConvertWAV: a wave file's audio through an ACM stream into a new wave file, under the
// progress dialog. The file structure is the core's (wave_scan); here are the stream, its
// buffers, the copy loop and the clean-up. Every outcome is a result code; nothing is shown.
#include "acm/wave_scan.h"
#include "frame/global_block.h"
#include "frame/progress_sink.h"
#include "frame/shell_win32.h"
#include "progress/thermo_sink_win32.h"
#include "resource.h"

// After the platform headers that the shell header brings: the ACM needs them first.
#include <msacm.h>

namespace {

// A cancel in the progress dialog; its low half is the ErrorCode of a cancel.
constexpr MMRESULT kCancelled = 0xFFFFFFFF;

struct ConversionContext {
    WaveOutput out;
    ACMSTREAMHEADER ash;
    HACMSTREAM has;       // null when no stream is open
    BYTE *pbDst;          // converted bytes; null when not allocated
    BYTE *pbSrc;          // bytes read from the input; null when not allocated
    DWORD cbFormatBlock;  // size of the destination format block
    bool fThermo;         // the progress dialog is up
    MMRESULT mmrClose;    // the output's closing: 0, or its first failing ascent's code
};

// Returns 0, or the ACM's code when the header cannot be unprepared; the stream and both
// buffers then stay, since the driver may still hold them.
MMRESULT EndConversion(const FILECONVERT *pfc, ConversionContext *pctx)
{
    if (pctx->fThermo) {
        vxWFLTEndThermoDlg();
        pctx->fThermo = false;
    }
    if (pfc->hmmioDst)
        pctx->mmrClose = CloseWaveOutput(pfc->hmmioDst, &pctx->out);
    if (pctx->has) {
        if (pctx->ash.fdwStatus & ACMSTREAMHEADER_STATUSF_PREPARED) {
            // The header is unprepared with the lengths it was prepared with, which the user
            // fields keep.
            pctx->ash.cbSrcLength = static_cast<DWORD>(pctx->ash.dwSrcUser);
            pctx->ash.cbDstLength = static_cast<DWORD>(pctx->ash.dwDstUser);
            if (MMRESULT mmr = acmStreamUnprepareHeader(pctx->has, &pctx->ash, 0))
                return mmr;
        }
        acmStreamClose(pctx->has, 0);
        pctx->has = nullptr;
    }
    GlobalBlockFree(pctx->pbSrc);
    pctx->pbSrc = nullptr;
    GlobalBlockFree(pctx->pbDst);
    pctx->pbDst = nullptr;
    return MMSYSERR_NOERROR;
}

MMRESULT EndWith(const FILECONVERT *pfc, ConversionContext *pctx, MMRESULT mmr)
{
    EndConversion(pfc, pctx);
    return mmr;
}

MMRESULT PrepareWaveOutput(const FILECONVERT *pfc, ConversionContext *pctx)
{
    THERMODLGINFO info = {};
    info.dwFlags = pfc->pwfxDst->wFormatTag == WAVE_FORMAT_PCM ? THERMO_DECOMPRESS : THERMO_COMPRESS;
    info.hwndOwner = pfc->hwndOwner;
    vxWFLTCreateThermoDlg(&info);
    pctx->fThermo = true;
    if (MMRESULT mmr = BeginWaveOutput(pfc->hmmioSrc, pfc->hmmioDst, pfc->pwfxDst,
                                       pctx->cbFormatBlock, &pctx->out))
        return EndWith(pfc, pctx, mmr);
    return MMSYSERR_NOERROR;
}

// The tag's row of the name table, else the driver's own name, else the tag in hex.
void LoadTagName(WORD wTag, char *psz, int cch)
{
    const UINT id = IDS_FORMATTAG_BASE + wTag;
    if (id <= 0xFFFF && LoadStringA(g_hInstance, id, psz, cch) > 0)
        return;
    ACMFORMATTAGDETAILSA aftd = {};
    aftd.cbStruct = sizeof aftd;
    aftd.dwFormatTag = wTag;
    if (acmFormatTagDetailsA(nullptr, &aftd, ACM_FORMATTAGDETAILSF_FORMATTAG) == MMSYSERR_NOERROR &&
        aftd.szFormatTag[0]) {
        lstrcpynA(psz, aftd.szFormatTag, cch);
        return;
    }
    wsprintfA(psz, "0x%04X", unsigned(wTag));
}

DWORD Smaller(DWORD a, DWORD b)
{
    return a < b ? a : b;
}

// Reads the next piece into the source buffer; the count, or -1 on a failed read.
LONG ReadSource(const FILECONVERT *pfc, ConversionContext *pctx, DWORD cb)
{
    return RiffRead(pfc->hmmioSrc, pctx->pbSrc, static_cast<LONG>(cb));
}

// The part of a piece the codec did not take is read again with the next one. False when the
// input cannot be put back, since what it reads next would not follow the samples taken.
bool Consume(const FILECONVERT *pfc, const ConversionContext *pctx, LONG cbRead, DWORD *pcbDone)
{
    const DWORD cbUsed = pctx->ash.cbSrcLengthUsed;
    if (static_cast<DWORD>(cbRead) > cbUsed &&
        RiffSeek(pfc->hmmioSrc, -static_cast<LONG>(static_cast<DWORD>(cbRead) - cbUsed),
                 SEEK_CUR) == -1)
        return false;
    *pcbDone += cbUsed;
    return true;
}

MMRESULT Convert(ConversionContext *pctx, LONG cbRead, DWORD fdwConvert)
{
    pctx->ash.cbSrcLength = static_cast<DWORD>(cbRead);
    pctx->ash.cbDstLengthUsed = 0;
    return acmStreamConvert(pctx->has, &pctx->ash, fdwConvert);
}

bool WriteConverted(const FILECONVERT *pfc, ConversionContext *pctx)
{
    const LONG cb = static_cast<LONG>(pctx->ash.cbDstLengthUsed);
    if (RiffWrite(pfc->hmmioDst, pctx->pbDst, cb) != cb)
        return false;
    pctx->out.qwDataOut += pctx->ash.cbDstLengthUsed;
    return true;
}

MMRESULT ConvertWaveData(const FILECONVERT *pfc, ConversionContext *pctx)
{
    const DWORD cbData = pctx->out.cbData;
    const DWORD cbBuffer = static_cast<DWORD>(pctx->ash.dwSrcUser);
    THERMODLGINFO info = {};
    LoadTagName(pfc->pwfxDst->wFormatTag, info.szText, sizeof info.szText);
    info.cbTotal = cbData;
    vxWFLTUpdateThermoDlg(&info, TRUE);
    ThermoSink ts;
    InitThermoSink(&ts);
    DWORD cbDone = 0;

    // Whole blocks, each buffer's partial block read again with the next.
    while (cbDone < cbData) {
        LONG cbRead = ReadSource(pfc, pctx, Smaller(cbData - cbDone, cbBuffer));
        if (cbRead < 0)
            return EndWith(pfc, pctx, MMIOERR_CANNOTREAD);
        if (cbRead == 0)
            break;
        if (MMRESULT mmr = Convert(pctx, cbRead, ACM_STREAMCONVERTF_BLOCKALIGN))
            return EndWith(pfc, pctx, mmr);
        if (!Consume(pfc, pctx, cbRead, &cbDone))
            return EndWith(pfc, pctx, MMIOERR_CANNOTSEEK);
        if (pctx->ash.cbDstLengthUsed == 0)
            break;
        if (!ReportProgress(&ts.sink, cbDone, cbData))
            return EndWith(pfc, pctx, kCancelled);
        if (!WriteConverted(pfc, pctx))
            return EndWith(pfc, pctx, MMSYSERR_ERROR);
    }

    // The rest, then the codec's last partial block and whatever it still holds.
    MMRESULT mmrResult = MMSYSERR_NOERROR;
    while (cbData != 0) {
        info.cbDone = cbData;
        info.nPercent = 100;
        if (!vxWFLTUpdateThermoDlg(&info, FALSE))
            return EndWith(pfc, pctx, kCancelled);
        const DWORD cbWant = Smaller(cbData - cbDone, cbBuffer);
        LONG cbRead = 0;
        if (cbWant != 0) {
            cbRead = ReadSource(pfc, pctx, cbWant);
            if (cbRead < 0)
                return EndWith(pfc, pctx, MMIOERR_CANNOTREAD);
            if (cbRead == 0)
                break;
        }
        if (MMRESULT mmr = Convert(pctx, cbRead,
                                   ACM_STREAMCONVERTF_BLOCKALIGN | ACM_STREAMCONVERTF_END))
            return EndWith(pfc, pctx, mmr);
        if (pctx->ash.cbDstLengthUsed == 0) {
            mmrResult = Convert(pctx, cbRead, ACM_STREAMCONVERTF_END);
            if (pctx->ash.cbDstLengthUsed == 0)
                break;
        }
        if (!WriteConverted(pfc, pctx))
            return EndWith(pfc, pctx, MMSYSERR_ERROR);
        if (!Consume(pfc, pctx, cbRead, &cbDone))
            return EndWith(pfc, pctx, MMIOERR_CANNOTSEEK);
    }
    // A form whose sizes could not be written is no conversion; a flush's code comes first.
    EndConversion(pfc, pctx);
    return mmrResult != MMSYSERR_NOERROR ? mmrResult : pctx->mmrClose;
}

}  // namespace

extern "C" MMRESULT WINAPI vxWFLTConvertWAV(LPFILECONVERT pfc, DWORD wFormatTag)
{
    LPWAVEFORMATEX pwfxSrc = pfc->pwfxSrc;
    // The source buffer holds whole blocks of the source.
    if (!pwfxSrc || pwfxSrc->nBlockAlign == 0)
        return MMSYSERR_INVALPARAM;
    DWORD cbMax = 0;
    if (MMRESULT mmr = acmMetrics(nullptr, ACM_METRIC_MAX_SIZE_FORMAT, &cbMax))
        return mmr;
    // The host's record, before any stream is opened or output begun; no format the ACM takes
    // is larger than its largest.
    if (MMRESULT mmr = CheckSourceFormat(pwfxSrc, cbMax))
        return mmr;

    ConversionContext ctx = {};
    const DWORD cbSrcFormat = WaveFormatSize(pwfxSrc);
    ctx.cbFormatBlock = cbSrcFormat > cbMax ? cbSrcFormat : cbMax;
    // The block is the host's from here on, whatever the result.
    pfc->pwfxDst = static_cast<LPWAVEFORMATEX>(
        GlobalBlockAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, ctx.cbFormatBlock));
    if (!pfc->pwfxDst)
        return MMSYSERR_ERROR;
    pfc->pwfxDst->wFormatTag = LOWORD(wFormatTag);
    if (MMRESULT mmr = acmFormatSuggest(nullptr, pwfxSrc, pfc->pwfxDst, ctx.cbFormatBlock,
                                        ACM_FORMATSUGGESTF_WFORMATTAG))
        return mmr;
    if (MMRESULT mmr = acmStreamOpen(&ctx.has, nullptr, pwfxSrc, pfc->pwfxDst, nullptr, 0, 0,
                                     ACM_STREAMOPENF_NONREALTIME))
        return mmr;

    // One second of the source in whole blocks, and what the codec makes of it.
    const DWORD cbSrc = pwfxSrc->nAvgBytesPerSec - pwfxSrc->nAvgBytesPerSec % pwfxSrc->nBlockAlign;
    DWORD cbDst = 0;
    if (MMRESULT mmr = acmStreamSize(ctx.has, cbSrc, &cbDst, ACM_STREAMSIZEF_SOURCE)) {
        acmStreamClose(ctx.has, 0);
        return mmr;
    }
    ctx.pbSrc = static_cast<BYTE *>(GlobalBlockAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, cbSrc));
    ctx.pbDst = static_cast<BYTE *>(GlobalBlockAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, cbDst));
    if (!ctx.pbSrc || !ctx.pbDst)
        return EndWith(pfc, &ctx, MMSYSERR_NOMEM);
    ctx.ash.cbStruct = sizeof ctx.ash;
    ctx.ash.pbSrc = ctx.pbSrc;
    ctx.ash.cbSrcLength = cbSrc;
    ctx.ash.dwSrcUser = cbSrc;
    ctx.ash.pbDst = ctx.pbDst;
    ctx.ash.cbDstLength = cbDst;
    ctx.ash.dwDstUser = cbDst;
    if (MMRESULT mmr = acmStreamPrepareHeader(ctx.has, &ctx.ash, 0))
        return EndWith(pfc, &ctx, mmr);

    if (MMRESULT mmr = PrepareWaveOutput(pfc, &ctx))
        return mmr;
    return ConvertWaveData(pfc, &ctx);
}
