/*
 * Finds a WAVE form's description, label and picture by walking RIFF chunks and copies them out.
 * Each lookup first has FindWaveForm bound the form by the file's real length, then turns that
 * extent into a walk with ChildWalk and steps it with FindNextChunk. The walk keeps its own
 * position, so a lookup can read a chunk's data between steps. A missing annotation is success
 * with an empty result, while a failure at any step discards what was gathered before it.
 */
#include "annotations/annot_lookup.h"

#include <algorithm>
#include <cstdint>

#include <vxwflt.h>

#include "frame/global_block.h"
#include "frame/riff_toolkit.h"

namespace {

using namespace riff_id;
using riff::GetLE32;
using riff::kLastPos;
using riff::PadBytes;
// Message 4 doubles as the lookups' "the picture's bytes cannot all be read".
constexpr WORD kPictureCut = VXERR_WRITE;

// Sums of an offset and a chunk size are made in 64 bits and cut here, since a damaged size could
// wrap a DWORD and give an end before the start.
DWORD Clamp(uint64_t qw, DWORD dwMost)
{
    return qw < dwMost ? DWORD(qw) : dwMost;
}

// Reads k text bytes at the file's position into the host's buffer and ends them with a null.
WORD ReadText(HMMIO hmmio, LPSTR pszText, DWORD k)
{
    // The kLastPos test comes first because k is then cast to LONG.
    if (k > kLastPos || RiffRead(hmmio, pszText, LONG(k)) != LONG(k))
        return VXERR_READ;
    pszText[k] = '\0';
    return VXERR_NONE;
}

} // namespace

// Example: a LIST at 100 with size 7 has its data at 108, so dwEnd is 115 and dwPaddedEnd 116; if
// the parent ends at 115, both are 115.
ChunkExtent ContainerExtent(const RiffChunk &ck, DWORD dwParentEnd)
{
    const uint64_t qwData = uint64_t(ck.dwStart) + 8;
    return {ck, Clamp(qwData + ck.cksize, dwParentEnd),
            Clamp(qwData + ck.cksize + PadBytes(ck.cksize), dwParentEnd)};
}

ChunkWalk ChildWalk(const ChunkExtent &ext)
{
    // Skips the 8-byte header and the 4-byte type.
    return {ext.ck.dwStart + 12, ext.dwEnd};
}

WORD FindNextChunk(HMMIO hmmio, ChunkWalk *pWalk, FOURCC ckid, FOURCC fccType, RiffChunk *pck,
                   bool *pfFound)
{
    *pfFound = false;
    riff::Cursor c = {hmmio, pWalk->dwPos, pWalk->dwLimit, pWalk->dwLimit, false};
    riff::Found f;
    const riff::Step s = riff::FindChunk(&c, ckid, fccType, &f);
    // Written back whatever the outcome, so the next call goes on behind the chunk just found.
    pWalk->dwPos = Clamp(uint64_t(c.llNext), 0xFFFFFFFF);
    switch (s) {
    case riff::STEP_FOUND:
        *pck = {f.ck.dwDataOffset - 8, f.ck.ckid, f.ck.cksize, f.ck.fccType};
        *pfFound = true;
        return VXERR_NONE;
    case riff::STEP_END:
        return VXERR_NONE;
    case riff::STEP_TOO_LARGE:
        return VXERR_TOOLARGE;
    default:
        return VXERR_READ;
    }
}

WORD FindWaveForm(HMMIO hmmio, ChunkExtent *pForm, DWORD *pcbFile)
{
    // Measured in 64 bits: the platform's seek to the end wraps past 4 GiB, where a lookup
    // would see a small file and miss what lies behind the samples.
    const long long llEnd = RiffFileSize(hmmio);
    if (llEnd < 0)
        return VXERR_READ;
    // Refusing such files here is what lets the lookups cast chunk offsets to LONG later.
    if (llEnd > kLastPos)
        return VXERR_TOOLARGE;
    *pcbFile = DWORD(llEnd);
    riff::Found form;
    riff::Cursor c;
    switch (riff::FindWaveForm(hmmio, llEnd, &form, &c)) {
    case riff::STEP_FOUND:
        *pForm = ContainerExtent({form.ck.dwDataOffset - 8, form.ck.ckid, form.ck.cksize,
                                  form.ck.fccType},
                                 DWORD(llEnd));
        return VXERR_NONE;
    case riff::STEP_END:
        return VXERR_NOTWAVE;
    default:
        return VXERR_READ;
    }
}

WORD ReadDispFormat(HMMIO hmmio, const RiffChunk &ck, DWORD *pdwFormat)
{
    BYTE ab[ANNOT_DISP_FORMAT_BYTES];
    const LONG lData = LONG(ck.dwStart + 8);
    if (RiffSeek(hmmio, lData, SEEK_SET) != lData ||
        RiffRead(hmmio, ab, sizeof ab) != LONG(sizeof ab))
        return VXERR_READ;
    *pdwFormat = GetLE32(ab);
    return VXERR_NONE;
}

WORD LookupDescription(HMMIO hmmio, LPSTR pszText, DWORD cchMax)
{
    pszText[0] = '\0';
    ChunkExtent form;
    DWORD cbFile;
    if (WORD w = FindWaveForm(hmmio, &form, &cbFile))
        return w;
    ChunkWalk walk = ChildWalk(form);
    RiffChunk ck;
    bool fFound;
    if (WORD w = FindNextChunk(hmmio, &walk, FOURCC_LIST, kInfo, &ck, &fFound))
        return w;
    if (!fFound)
        return VXERR_NONE;
    // Built from ck before the next search overwrites it. Only this first INFO list is searched,
    // even if a later one holds an ISBJ item.
    ChunkWalk items = ChildWalk(ContainerExtent(ck, form.dwPaddedEnd));
    if (WORD w = FindNextChunk(hmmio, &items, kIsbj, 0, &ck, &fFound))
        return w;
    if (!fFound)
        return VXERR_NONE;
    const LONG lData = LONG(ck.dwStart + 8);
    WORD w = RiffSeek(hmmio, lData, SEEK_SET) == lData
                 ? ReadText(hmmio, pszText, std::min(ck.cksize, cchMax))
                 : WORD(VXERR_READ);
    // A short read may have left part of the text in the buffer.
    if (w)
        pszText[0] = '\0';
    return w;
}

WORD LookupLabel(HMMIO hmmio, LPSTR pszText, DWORD cchMax)
{
    pszText[0] = '\0';
    ChunkExtent form;
    DWORD cbFile;
    if (WORD w = FindWaveForm(hmmio, &form, &cbFile))
        return w;
    ChunkWalk walk = ChildWalk(form);
    for (;;) {
        RiffChunk ck;
        bool fFound;
        DWORD dwFormat = 0;
        WORD w = FindNextChunk(hmmio, &walk, kDisp, 0, &ck, &fFound);
        if (!w && !fFound)
            return VXERR_NONE;
        // Too short to hold a format; skipping it also keeps the subtraction below from wrapping.
        if (!w && ck.cksize < ANNOT_DISP_FORMAT_BYTES)
            continue;
        if (!w)
            w = ReadDispFormat(hmmio, ck, &dwFormat);
        // A later text chunk replaces what an earlier one gave; one without text changes nothing.
        const DWORD r = ck.cksize - ANNOT_DISP_FORMAT_BYTES;
        // ReadDispFormat has left the file just behind the format, so the text is read without
        // another seek.
        if (!w && dwFormat == ANNOT_CF_TEXT && r != 0)
            w = ReadText(hmmio, pszText, std::min(r, cchMax));
        // An error in a later chunk also clears a label already read from an earlier one.
        if (w) {
            pszText[0] = '\0';
            return w;
        }
    }
}

WORD ReadPictureData(HMMIO hmmio, void *pv, DWORD cb)
{
    if (cb > kLastPos || RiffRead(hmmio, pv, LONG(cb)) != LONG(cb))
        return kPictureCut;
    // Fewer than 4 bytes cannot hold the header's size field; the 0 is then refused below.
    const DWORD cbHeader = cb >= 4 ? GetLE32(static_cast<const BYTE *>(pv)) : 0;
    // 12 is the size of a BITMAPCOREHEADER; in the longer headers the fields up to the bit count
    // take 16 bytes.
    if (cbHeader < 12 || (cbHeader > 12 && cbHeader < 16))
        return VXERR_READ;
    return VXERR_NONE;
}

WORD LookupPicture(HMMIO hmmio, void **ppPicture, DWORD *pcbPicture)
{
    *ppPicture = nullptr;
    *pcbPicture = 0;
    ChunkExtent form;
    DWORD cbFile;
    if (WORD w = FindWaveForm(hmmio, &form, &cbFile))
        return w;
    ChunkWalk walk = ChildWalk(form);
    void *pvKept = nullptr;  // the picture of the last picture chunk read so far
    DWORD cbKept = 0;
    WORD w;
    for (;;) {
        RiffChunk ck;
        bool fFound;
        DWORD dwFormat = 0;
        w = FindNextChunk(hmmio, &walk, kDisp, 0, &ck, &fFound);
        if (w || !fFound)
            break;
        if (ck.cksize < ANNOT_DISP_FORMAT_BYTES)
            continue;
        if ((w = ReadDispFormat(hmmio, ck, &dwFormat)) != 0)
            break;
        if (dwFormat != ANNOT_CF_DIB)
            continue;
        // The format's 4 bytes have been read, so dwStart + 12 is not past the file's end and the
        // subtraction below cannot wrap. A chunk at 100 in a file of 1000 bytes leaves 888 for the
        // picture.
        const DWORD n = ck.cksize - ANNOT_DISP_FORMAT_BYTES;
        // A picture must hold more than a 40-byte BITMAPINFOHEADER; a smaller one fails the whole
        // lookup instead of being skipped.
        if (n <= 40) {
            w = VXERR_READ;
            break;
        }
        // More than the file holds cannot be read; no need to ask for the memory first.
        if (n > cbFile - (ck.dwStart + 12)) {
            w = kPictureCut;
            break;
        }
        GlobalBlock block(GMEM_MOVEABLE, n);
        if (!block) {
            w = VXERR_NOMEM;
            break;
        }
        if ((w = ReadPictureData(hmmio, block.get(), n)) != 0)
            break;
        // The earlier picture is given up only once the new one has been read and checked; release
        // then keeps the block from being freed with its holder.
        GlobalBlockFree(pvKept);
        pvKept = block.release();
        cbKept = n;
    }
    // The outputs are still null and 0 here, so the caller never sees the freed block.
    if (w) {
        GlobalBlockFree(pvKept);
        return w;
    }
    *ppPicture = pvKept;
    *pcbPicture = cbKept;
    return VXERR_NONE;
}
