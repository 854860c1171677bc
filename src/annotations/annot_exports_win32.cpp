// The annotation exports: the three lookups, the update from the host's dialog and the sizing
// of a host's bitmap. Each returns its ErrorCode; nothing is shown.
#include <cstring>

#include "annotations/annot_lookup.h"
#include "annotations/annot_update.h"
#include "annotations/dib_header.h"
#include "frame/library_state.h"
#include "frame/riff_io.h"
#include "frame/shell_win32.h"

namespace {

// The field's text as the host left it, cut at the field's end when it has no null there.
template <size_t N> void CopyField(const char (&achField)[N], char (&achCopy)[N + 1])
{
    size_t cch = 0;
    while (cch < N && achField[cch])
        ++cch;
    std::memcpy(achCopy, achField, cch);
    achCopy[cch] = '\0';
}

bool IsAnsiLeadByte(BYTE b)
{
    return IsDBCSLeadByte(b) != FALSE;
}

template <size_t N> void ReadField(HWND hDlg, DWORD id, char (&achText)[N], DWORD cbMost)
{
    if (GetDlgItemTextA(hDlg, int(id), achText, int(N)) <= 0)
        achText[0] = '\0';
    achText[WholeCharacterBytes(achText, cbMost, IsAnsiLeadByte)] = '\0';
}

} // namespace

extern "C" DWORD WINAPI vxWFLTSeekDescription(HMMIO hmmio, LPSTR pszText, DWORD cchMax)
{
    RiffBufferAside aside(hmmio);
    return LookupDescription(hmmio, pszText, cchMax);
}

extern "C" DWORD WINAPI vxWFLTSeekLabel(HMMIO hmmio, LPSTR pszText, DWORD cchMax)
{
    RiffBufferAside aside(hmmio);
    return LookupLabel(hmmio, pszText, cchMax);
}

// The picture found becomes the current picture, whether or not the host takes its address.
extern "C" DWORD WINAPI vxWFLTSeekPicture(HMMIO hmmio, LPVOID *ppPicture)
{
    RiffBufferAside aside(hmmio);
    void *pv = nullptr;
    DWORD cb = 0;
    const WORD w = LookupPicture(hmmio, &pv, &cb);
    g_state.pPicture = pv;
    g_state.cbPicture = cb;
    if (ppPicture)
        *ppPicture = pv;
    return w;
}

extern "C" DWORD WINAPI vxWFLTUpdateFile(UPDATEFILEINFO info)
{
    g_state.idLabel = info.idLabel;
    g_state.idDescription = info.idDescription;
    g_state.idPicture = info.idPicture;
    // At most 126 and 510 bytes, cut at a whole character of the ANSI code page: the fields
    // are read with room to spare, since the platform cuts a text to the count it is given
    // byte-wise, inside a double-byte character.
    char szLabel[4 * ANNOT_LABEL_MAX], szDescription[4 * ANNOT_DESCRIPTION_MAX];
    ReadField(info.hDlg, info.idLabel, szLabel, ANNOT_LABEL_MAX);
    ReadField(info.hDlg, info.idDescription, szDescription, ANNOT_DESCRIPTION_MAX);
    char szOldLabel[sizeof info.szOldLabel + 1];
    char szOldDescription[sizeof info.szOldDescription + 1];
    CopyField(info.szOldLabel, szOldLabel);
    CopyField(info.szOldDescription, szOldDescription);

    AnnotChanges changes = {};
    if (lstrcmpA(szLabel, szOldLabel) != 0)
        changes.pszLabel = szLabel;
    changes.fPicture = info.fPictureChanged != 0;
    changes.picture = {g_state.pPicture, g_state.cbPicture};
    if (lstrcmpA(szDescription, szOldDescription) != 0)
        changes.pszDescription = szDescription;
    if (!changes.pszLabel && !changes.fPicture && !changes.pszDescription)
        return VXERR_NONE;
    if (!info.phmmio)
        return VXERR_READ;
    // The rewrite moves the file's bytes in blocks of its own, past the host's buffer.
    RiffBufferAside aside(*info.phmmio);
    if (!aside.ok())
        return VXERR_WRITE;
    return UpdateAnnotations(*info.phmmio, changes);
}

extern "C" void WINAPI vxWFLTSetPictSize(BITMAPINFOHEADER *pbih)
{
    DWORD cb;
    if (!pbih || !DibPictureSize(pbih, &cb))
        return;
    g_state.pPicture = pbih;
    g_state.cbPicture = cb;
}
