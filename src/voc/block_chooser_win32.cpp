// The voice block chooser: one line per sound block; the user converts all, the selected
// lines, or nothing.
#include <cstdio>
#include <cstring>

#include "frame/shell_win32.h"

#include <commdlg.h>
#include "progress/thermo_state_win32.h"
#include "voc/voc_blocks.h"
#include "voc/voc_selection.h"

namespace {

// Copies psz into a buffer of cch bytes, cut at a character boundary of the ANSI code page.
void CopyWholeCharacters(char *pszDst, size_t cch, const char *psz)
{
    size_t i = 0;
    while (psz[i]) {
        size_t n = IsDBCSLeadByte(static_cast<BYTE>(psz[i])) && psz[i + 1] ? 2 : 1;
        if (i + n >= cch)
            break;
        i += n;
    }
    std::memcpy(pszDst, psz, i);
    pszDst[i] = '\0';
}

// The template's title with the file's title in place of its "%s", at most 127 characters.
void SetChooserCaption(HWND hDlg, LPCSTR pszSrcFile)
{
    char szFormat[128] = "";
    char szTitle[128] = "";
    GetWindowTextA(hDlg, szFormat, sizeof szFormat);
    if (!pszSrcFile || GetFileTitleA(pszSrcFile, szTitle, sizeof szTitle) != 0)
        szTitle[0] = '\0';
    char szWide[512];
    std::snprintf(szWide, sizeof szWide, szFormat, szTitle);  // our own template's format
    char szCaption[128];
    CopyWholeCharacters(szCaption, sizeof szCaption, szWide);
    SetWindowTextA(hDlg, szCaption);
}

void AddBlockLine(HWND hDlg, const BYTE *pbParams, BYTE bKind, DWORD cbSize)
{
    VocBlockFormat f = VoiceBlockFormat(pbParams, bKind);
    UINT idChannels = f.nChannels == 1 ? IDS_VOC_MONO : IDS_VOC_STEREO;
    UINT idWidth = IDS_VOC_8BIT;
    if (bKind == VOC_BLOCK_SOUND_NEW && f.wBitsPerSample != 8)
        idWidth = IDS_VOC_16BIT;
    if (bKind == VOC_BLOCK_SOUND)
        idChannels = IDS_VOC_MONO;
    char szChannels[128] = "", szWidth[15] = "";
    LoadStringA(g_hInstance, idChannels, szChannels, sizeof szChannels);
    LoadStringA(g_hInstance, idWidth, szWidth, sizeof szWidth);
    char szBlock[128] = "";
    LoadStringA(g_hInstance, IDS_VOC_BLOCK, szBlock, sizeof szBlock);
    char szPieces[400];
    std::snprintf(szPieces, sizeof szPieces, "%s - %s %s, %lu Hz, %lu KB", szBlock, szChannels,
                  szWidth, static_cast<unsigned long>(f.nSamplesPerSec),
                  static_cast<unsigned long>(cbSize >> 10));
    char szLine[128];
    CopyWholeCharacters(szLine, sizeof szLine, szPieces);
    SendDlgItemMessageA(hDlg, IDC_BLOCKLIST, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(szLine));
}

WORD FillBlockList(HMMIO hmmio, HWND hDlg)
{
    BYTE bKind = VOC_BLOCK_END;
    if (RiffSeek(hmmio, VOC_HEADER_BYTES, SEEK_SET) == -1)
        return VXERR_CANNOTREAD;
    if (WORD w = FindSoundBlock(hmmio, &bKind, -1))
        return w;
    if (bKind == VOC_BLOCK_END)
        return VXERR_VOICENODATA;
    while (bKind != VOC_BLOCK_END) {
        BYTE abParams[VOC_PARAM_BYTES];
        DWORD cbSize = 0;
        if (WORD w = ReadSoundBlockInfo(hmmio, abParams, bKind, &cbSize))
            return w;
        AddBlockLine(hDlg, abParams, bKind, cbSize);
        if (WORD w = FindSoundBlock(hmmio, &bKind, -1))
            return w;
    }
    return VXERR_NONE;
}

} // namespace

// Answers TRUE for a handled message and FALSE otherwise.
extern "C" INT_PTR CALLBACK VOCToWAVProc(HWND hDlg, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    switch (uMsg) {
    case WM_INITDIALOG: {
        auto *pfc = reinterpret_cast<const FILECONVERT *>(lParam);
        CenterDialog(GetParent(hDlg), hDlg);
        SetChooserCaption(hDlg, pfc ? pfc->pszSrcFile : nullptr);
        if (WORD w = FillBlockList(g_vocSelection.hmmioVoice, hDlg)) {
            ShowError(pfc ? pfc->hwndOwner : nullptr, w);
            EndDialog(hDlg, 0);
            return TRUE;
        }
        SendDlgItemMessageA(hDlg, IDC_BLOCKLIST, LB_SETSEL, TRUE, 0);
        return TRUE;
    }
    case WM_PAINT:
        PaintDialogFace(hDlg);
        return TRUE;
    case WM_COMMAND:
        switch (LOWORD(wParam)) {
        case IDCANCEL:
            EndDialog(hDlg, 0);
            return TRUE;
        case IDC_BLOCKLIST:
            if (HIWORD(wParam) != LBN_DBLCLK)
                return FALSE;
            PostMessageA(hDlg, WM_COMMAND, IDC_CONVERT, 0);
            return TRUE;
        case IDC_CONVERT: {
            LRESULT n = SendDlgItemMessageA(hDlg, IDC_BLOCKLIST, LB_GETSELITEMS, VOC_MAX_SELECTED,
                                            reinterpret_cast<LPARAM>(g_vocSelection.aSelected));
            g_vocSelection.fConvertAll = 0;
            g_vocSelection.nSelected = static_cast<WORD>(n < 0 ? 0 : n);
            EndDialog(hDlg, 1);
            return TRUE;
        }
        case IDC_CONVERTALL:
            g_vocSelection.fConvertAll = 1;
            EndDialog(hDlg, 1);
            return TRUE;
        default:
            return FALSE;
        }
    default:
        return FALSE;
    }
}
