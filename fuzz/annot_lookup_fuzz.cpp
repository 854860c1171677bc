// The annotation lookups over arbitrary bytes as a memory file: the chunk walk, the three
// lookups with a host count taken from the input, and the picture block. None may crash, hang,
// read out of bounds or leak; a text never runs past its count, a picture is never shorter
// than 41 bytes.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "annotations/annot_lookup.h"
#include "frame/global_block.h"
#include "fuzz_target.h"

namespace {

void Check(bool f)
{
    if (!f)
        std::abort();
}

// Every chunk of the form and of its lists, as the lookups walk them.
void WalkForm(HMMIO hmmio)
{
    ChunkExtent form;
    DWORD cbFile;
    if (FindWaveForm(hmmio, &form, &cbFile))
        return;
    Check(form.dwEnd <= cbFile && form.dwPaddedEnd <= cbFile);
    ChunkWalk walk = ChildWalk(form);
    for (;;) {
        RiffChunk ck;
        bool fFound;
        if (FindNextChunk(hmmio, &walk, FOURCC_LIST, 0, &ck, &fFound) || !fFound)
            return;
        Check(ck.dwStart + 8 <= form.dwEnd);
        ChunkWalk items = ChildWalk(ContainerExtent(ck, form.dwPaddedEnd));
        while (!FindNextChunk(hmmio, &items, mmioFOURCC('I', 'S', 'B', 'J'), 0, &ck, &fFound) &&
               fFound)
            Check(ck.dwStart + 8 <= items.dwLimit);
    }
}

int Entry(const uint8_t *pb, size_t cb)
{
    if (cb < 1)
        return 0;
    const DWORD cchMax = pb[0];
    HMMIO hmmio = RiffOpenMemory(pb + 1, cb - 1);
    if (!hmmio)
        return 0;
    WalkForm(hmmio);
    char *psz = static_cast<char *>(std::malloc(cchMax + 1));
    if (LookupDescription(hmmio, psz, cchMax) == 0)
        Check(std::strlen(psz) <= cchMax);
    else
        Check(psz[0] == '\0');
    if (LookupLabel(hmmio, psz, cchMax) == 0)
        Check(std::strlen(psz) <= cchMax);
    else
        Check(psz[0] == '\0');
    std::free(psz);
    void *pv = nullptr;
    DWORD cbPicture = 0;
    const WORD w = LookupPicture(hmmio, &pv, &cbPicture);
    Check(w == 0 || (!pv && cbPicture == 0));
    if (pv) {
        Check(cbPicture > 40);
        const BYTE *pbPicture = static_cast<const BYTE *>(pv);
        const DWORD cbHeader = DWORD(pbPicture[0]) | DWORD(pbPicture[1]) << 8 |
                               DWORD(pbPicture[2]) << 16 | DWORD(pbPicture[3]) << 24;
        Check(cbHeader == 12 || cbHeader >= 16);
        GlobalBlockFree(pv);
    }
    RiffClose(hmmio, 0);
    return 0;
}

} // namespace

VX_FUZZ_TARGET(annot_lookup_fuzz, Entry)
