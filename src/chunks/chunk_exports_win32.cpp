// The two chunk-preservation exports: each runs its core operation and shows what went wrong.
#include "chunks/chunk_store.h"
#include "frame/riff_io.h"
#include "frame/shell_win32.h"

namespace {

BOOL Report(WORD wCode)
{
    if (wCode == VXERR_NONE)
        return TRUE;
    ShowError(nullptr, wCode);
    return FALSE;
}

}  // namespace

extern "C" BOOL WINAPI vxWFLTRiffPreserveChunk(HMMIO hmmioSrc, HMMIO hmmioStore, WORD *pwUnknown)
{
    WORD wUnknown = 0;
    RiffBufferAside asideSrc(hmmioSrc), asideStore(hmmioStore);
    return Report(PreserveChunks(hmmioSrc, hmmioStore, pwUnknown ? pwUnknown : &wUnknown));
}

extern "C" BOOL WINAPI vxWFLTRiffRestoreChunk(HMMIO hmmioStore, HMMIO hmmioDst)
{
    RiffBufferAside asideStore(hmmioStore), asideDst(hmmioDst);
    return Report(RestoreChunks(hmmioStore, hmmioDst));
}
