// The two voice-file exports: each checks, tests the destination's room, runs its copy under
// the progress dialog and shows what went wrong.
#include <cstring>

#include "frame/shell_win32.h"
#include "progress/thermo_sink_win32.h"
#include "progress/thermo_state_win32.h"
#include "voc/voc_blocks.h"
#include "voc/voc_export.h"
#include "voc/voc_import.h"
#include "voc/voc_selection_win32.h"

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

// The import's step between its total and its copy: the room test, then the progress dialog.
struct ImportShellStep {
    const FILECONVERT *pfc;
    ThermoSink *pts;
    bool fProgress;  // the dialog is open
};

bool BeforeImportCopy(void *pv, DWORD cbTotal)
{
    auto *step = static_cast<ImportShellStep *>(pv);
    if (!CheckRoom(step->pfc, cbTotal))
        return false;
    OpenProgress(step->pfc, cbTotal);
    InitThermoSink(step->pts);
    step->fProgress = true;
    return true;
}

}  // namespace

extern "C" BOOL WINAPI vxWFLTVOC2WAV(LPFILECONVERT pfc)
{
    g_vocSelection.hmmioVoice = pfc->hmmioSrc;
    if (WORD w = CheckVoiceHeader(pfc->hmmioSrc)) {
        ShowError(pfc->hwndOwner, w);
        return FALSE;
    }
    // The chooser reads the chain into this table as it lists it; the rest of the import
    // reads the table.
    VoiceChain chain;
    g_pChooserChain = &chain;
    // A Unicode dialog: its list takes each line as it stores it, where an ANSI one converts
    // every line on its way in (most of the cost of listing a file of many blocks).
    INT_PTR nChoice = DialogBoxParamW(g_hInstance, L"VOCToWAVDLG", pfc->hwndOwner, VOCToWAVProc,
                                      reinterpret_cast<LPARAM>(pfc));
    g_pChooserChain = nullptr;
    if (nChoice == -1)
        ShowError(pfc->hwndOwner, VXERR_OUTOFMEMORY);
    if (nChoice != 1)
        return FALSE;
    ThermoSink ts;
    ImportShellStep step{pfc, &ts, false};
    VoiceImportShell shell{BeforeImportCopy, &step, &ts.sink};
    VoiceImportResult r;
    WORD w = ImportVoiceBlocks(pfc->hmmioSrc, pfc->hmmioDst, chain, g_vocSelection,
                               reinterpret_cast<PCMWAVEFORMAT *>(pfc->pwfxDst), &shell, &r);
    if (!step.fProgress) {
        // Stopped before the copy: by the room test, which has shown its box, or by a failure.
        if (w)
            ShowError(pfc->hwndOwner, w);
        return FALSE;
    }
    // The warning belongs to the copy: a failure to write the sizes after it is shown next.
    if (r.nSkipped > 0 && r.fCopied)
        ShowMessage(nullptr, VXMSG_CAPTION_WARNING, VXERR_VOICEASSEMBLED, MB_ICONINFORMATION, TRUE);
    return EndCopy(pfc, w);
}

extern "C" BOOL WINAPI vxWFLTWAV2VOC(LPFILECONVERT pfc)
{
    const PCMWAVEFORMAT *pwf = reinterpret_cast<const PCMWAVEFORMAT *>(pfc->pwfxSrc);
    if (!VoiceCanDescribe(*pwf)) {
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
