// Exports whose services are not built yet. Each answers a failure: 0 (or null), the
// general-error code 80 for the annotation operations, MMSYSERR_NOTSUPPORTED for the ACM
// family. A service's own file replaces its entries here when it is built.
#include "frame/shell.h"

extern "C" {

MMRESULT WINAPI vxWFLTGetFormatTags(HWND, UINT) { return MMSYSERR_NOTSUPPORTED; }
MMRESULT WINAPI vxWFLTChooseFormat(HWND, LPWAVEFORMATEX, LPDWORD, LPSTR, LPSTR, LPCSTR,
                                   const DWORD *)
{
    return MMSYSERR_NOTSUPPORTED;
}
MMRESULT WINAPI vxWFLTFormatSuggest(LPWAVEFORMATEX, LPWAVEFORMATEX *ppwfxDst, DWORD)
{
    if (ppwfxDst)
        *ppwfxDst = nullptr;
    return MMSYSERR_NOTSUPPORTED;
}
MMRESULT WINAPI vxWFLTConvertWAV(LPFILECONVERT, DWORD) { return MMSYSERR_NOTSUPPORTED; }

BOOL WINAPI vxWFLTRiffPreserveChunk(HMMIO, HMMIO, WORD *) { return FALSE; }
BOOL WINAPI vxWFLTRiffRestoreChunk(HMMIO, HMMIO) { return FALSE; }

DWORD WINAPI vxWFLTSeekDescription(HMMIO, LPSTR, DWORD) { return VXERR_GENERAL; }
DWORD WINAPI vxWFLTSeekLabel(HMMIO, LPSTR, DWORD) { return VXERR_GENERAL; }
DWORD WINAPI vxWFLTSeekPicture(HMMIO, LPVOID *ppPicture)
{
    if (ppPicture)
        *ppPicture = nullptr;
    return VXERR_GENERAL;
}
void WINAPI vxWFLTPaintPict(HDC, int, int, DWORD, const BITMAPINFO *) {}
DWORD WINAPI vxWFLTUpdateFile(UPDATEFILEINFO) { return VXERR_GENERAL; }
void WINAPI vxWFLTSetPictSize(BITMAPINFOHEADER *) {}

} // extern "C"
