// The two voice-file exports: each checks, tests the destination's room, runs its copy under
// the progress dialog and shows what went wrong.
#include <cstring>

#include "frame/shell_win32.h"
#include "progress/thermo_sink_win32.h"
#include "progress/thermo_state_win32.h"
#include "voc/voc_blocks.h"
#include "voc/voc_export.h"
#include "voc/voc_import.h"
#include "voc/voc_selection.h"

namespace {

// Message 72 with the drive as the host wrote it (or as its full path names it).
bool CheckRoom(const FILECONVERT *pfc, DWORD cbNeeded)
{
    char szShown[MAX_PATH];
    if (DestinationHasRoom(pfc->pszDstFile, cbNeeded, szShown, sizeof szShown))
        return true;
    ShowMessageFormatted(pfc->hwndOwner, VXMSG_CAPTION_ERROR, VXERR_DISKFULL, szShown,
                         MB_ICONINFORMATION, TRUE);
    return false;
}

void OpenProgress(const FILECONVERT *pfc, DWORD cbTotal)
{
    THERMODLGINFO info{};
    info.dwFlags = THERMO_CONVERT;
    LoadStringA(g_hInstance, IDS_VOC_STATUS, info.szText, sizeof info.szText);
    info.cbTotal = cbTotal;
    info.hwndOwner = pfc->hwndOwner;
    vxWFLTCreateThermoDlg(&info);
}

// Ends the progress dialog after the copy: an error is shown while it is still up.
BOOL EndCopy(const FILECONVERT *pfc, WORD wCode)
{
    if (wCode != VXERR_NONE && wCode != VXERR_CANCELLED)
        ShowError(pfc->hwndOwner, wCode);
    vxWFLTEndThermoDlg();
    return wCode == VXERR_NONE;
}

} // namespace

extern "C" BOOL WINAPI vxWFLTVOC2WAV(LPFILECONVERT pfc)
{
    g_vocSelection.hmmioVoice = pfc->hmmioSrc;
    if (WORD w = CheckVoiceHeader(pfc->hmmioSrc)) {
        ShowError(pfc->hwndOwner, w);
        return FALSE;
    }
    INT_PTR nChoice = DialogBoxParamA(g_hInstance, "VOCToWAVDLG", pfc->hwndOwner, VOCToWAVProc,
                                      reinterpret_cast<LPARAM>(pfc));
    if (nChoice == -1)
        ShowError(pfc->hwndOwner, VXERR_OUTOFMEMORY);
    if (nChoice != 1)
        return FALSE;
    MMCKINFO ckRiff;
    PCMWAVEFORMAT *pwf = reinterpret_cast<PCMWAVEFORMAT *>(pfc->pwfxDst);
    DWORD cbTotal = 0;
    WORD w = WriteWaveHeader(pfc->hmmioSrc, pfc->hmmioDst, pwf, &ckRiff);
    if (!w)
        w = SumChosenBlocks(pfc->hmmioSrc, &cbTotal);
    if (w) {
        ShowError(pfc->hwndOwner, w);
        return FALSE;
    }
    if (!CheckRoom(pfc, cbTotal))
        return FALSE;
    OpenProgress(pfc, cbTotal);
    ThermoSink ts;
    InitThermoSink(&ts);
    DWORD nSkipped = 0;
    bool fCopied = false;
    w = CopySoundBlocks(pfc->hmmioSrc, pfc->hmmioDst, cbTotal, &ts.sink, &nSkipped, &fCopied);
    // The warning belongs to the copy: a failure to write the sizes after it is shown next.
    if (nSkipped > 0 && fCopied)
        ShowMessage(nullptr, VXMSG_CAPTION_WARNING, VXERR_VOICEASSEMBLED, MB_ICONINFORMATION, TRUE);
    return EndCopy(pfc, w);
}

extern "C" BOOL WINAPI vxWFLTWAV2VOC(LPFILECONVERT pfc)
{
    // Only 8- and 16-bit PCM can be described by a voice block.
    const PCMWAVEFORMAT *pwf = reinterpret_cast<const PCMWAVEFORMAT *>(pfc->pwfxSrc);
    if (pwf->wf.wFormatTag != WAVE_FORMAT_PCM ||
        (pwf->wBitsPerSample != 8 && pwf->wBitsPerSample != 16)) {
        ShowError(pfc->hwndOwner, VXERR_BADFORMAT);
        return FALSE;
    }
    DWORD cbData = 0;
    if (WORD w = WriteVoiceStart(pfc->hmmioSrc, pfc->hmmioDst, pwf, &cbData)) {
        ShowError(pfc->hwndOwner, w);
        return FALSE;
    }
    if (!CheckRoom(pfc, cbData))
        return FALSE;
    OpenProgress(pfc, cbData);
    ThermoSink ts;
    InitThermoSink(&ts);
    return EndCopy(pfc, CopyWaveData(pfc->hmmioSrc, pfc->hmmioDst, pwf, cbData, &ts.sink));
}
