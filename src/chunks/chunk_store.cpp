#include "chunks/chunk_store.h"

#include <algorithm>
#include <cstdint>
#include <optional>

#include <vxwflt.h>

#include "frame/global_block.h"
#include "frame/riff_toolkit.h"

namespace {

using namespace riff_id;
using riff::ChunkEnd;
using riff::GetLE32;
using riff::IsContainer;
using riff::kLastPos;
using riff::PutLE32;

// Finds the file's WAVE form and learns the file's length: wEndFailure when it cannot, 61
// without a form (or when a header on the way cannot be read), 73 when the walk to it passes
// the positions the platform names.
WORD FindWaveForm(HMMIO hmmio, MMCKINFO *pckForm, int64_t *pllFileEnd, WORD wEndFailure)
{
    *pckForm = MMCKINFO{};
    // Measured in 64 bits: the platform's seek to the end wraps past 4 GiB.
    const long long llEnd = RiffFileSize(hmmio);
    if (llEnd < 0)
        return wEndFailure;
    riff::Found form;
    riff::Cursor c;
    switch (riff::FindWaveForm(hmmio, llEnd, &form, &c)) {
    case riff::STEP_FOUND:
        *pckForm = form.ck;
        *pllFileEnd = llEnd;
        return VXERR_NONE;
    case riff::STEP_TOO_LARGE:
        return VXERR_FILETOOLARGE;
    default:
        return VXERR_NOTWAVEFILE;
    }
}

// The top-level chunks of a WAVE form, entered one after the other on the toolkit's cursor,
// bounded by the form's end or the file's when the form's size runs past it.
struct FormWalk {
    HMMIO hmmio;
    MMCKINFO ckForm;
    int64_t llFileEnd;
    int64_t llLimit;
    riff::Cursor cursor;
    MMCKINFO ck;      // the chunk entered last
};

void RewindWalk(FormWalk *pw)
{
    pw->cursor = {pw->hmmio, int64_t(pw->ckForm.dwDataOffset) + 4, pw->llLimit, pw->llFileEnd,
                  false};
}

// 61 without a WAVE form, 70 when the file cannot be measured.
WORD StartWalk(HMMIO hmmio, FormWalk *pw)
{
    *pw = FormWalk{};
    pw->hmmio = hmmio;
    if (WORD w = FindWaveForm(hmmio, &pw->ckForm, &pw->llFileEnd, VXERR_CANNOTREAD))
        return w;
    pw->llLimit = std::min(int64_t(pw->ckForm.dwDataOffset) + pw->ckForm.cksize, pw->llFileEnd);
    RewindWalk(pw);
    return VXERR_NONE;
}

// Enters the form's next chunk, the file then at its data; *pfFound false at the form's end,
// where a LIST or RIFF header whose type the form does not hold ends it too. A header that
// cannot be read within the form is a read failure, not fewer chunks.
WORD NextChunk(FormWalk *pw, bool *pfFound)
{
    *pfFound = false;
    riff::Found f;
    switch (riff::NextChunk(&pw->cursor, &f)) {
    case riff::STEP_END:
        return VXERR_NONE;
    case riff::STEP_TOO_LARGE:
        return VXERR_FILETOOLARGE;
    case riff::STEP_FAILED:
        return VXERR_CANNOTREAD;
    case riff::STEP_FOUND:
        break;
    }
    if (IsContainer(f.ck.ckid) && int64_t(f.ck.dwDataOffset) + 4 > pw->llLimit) {
        pw->cursor.llNext = int64_t(f.ck.dwDataOffset) - 8;  // a header cut short lies there
        return VXERR_NONE;
    }
    pw->ck = f.ck;
    *pfFound = true;
    return VXERR_NONE;
}

// A chunk whose recorded data the file does not hold is damaged: it is refused before its
// block is taken, so that a size from a damaged file never asks for gigabytes.
bool ChunkDataInFile(const FormWalk &walk, const MMCKINFO &ck)
{
    return (!IsContainer(ck.ckid) || ck.cksize >= 4) && riff::FileHolds(ck, walk.llFileEnd);
}

WORD CopyEnteredChunk(const FormWalk &walk, HMMIO hmmioTo)
{
    if (!ChunkDataInFile(walk, walk.ck))
        return VXERR_CANNOTREAD;
    return CopyChunk(walk.hmmio, hmmioTo, &walk.ck);
}

// Header-only pass over the store: what Restore will append, and whether all of it is there.
WORD MeasureStore(FormWalk *pw, DWORD *pnChunks, int64_t *pcbChunks)
{
    *pnChunks = 0;
    *pcbChunks = 0;
    for (;;) {
        bool fFound;
        if (WORD w = NextChunk(pw, &fFound))
            return w;
        if (!fFound)
            return VXERR_NONE;
        if (ClassifyChunk(pw->ck.ckid) == CHUNK_SKIPPED)
            continue;
        if (!ChunkDataInFile(*pw, pw->ck))
            return VXERR_CANNOTREAD;
        ++*pnChunks;
        *pcbChunks += 8 + ChunkEnd(pw->ck) - pw->ck.dwDataOffset;
    }
}

// Whether chunks can go behind the destination's form: all of the file lies within the
// positions the platform names, no chunk of the form runs past the file's end (a writer that
// could not seek back left its sizes at 0xFFFFFFFF) and the form does not end in a header cut
// short: what went behind would lie within that chunk or finish that header, where no reader
// looks. A chunk that runs past the form's end inside the file is damage (70).
WORD CheckAppendable(HMMIO hmmioDst)
{
    FormWalk walk;
    if (WORD w = StartWalk(hmmioDst, &walk))
        return w;
    if (walk.llFileEnd > kLastPos)
        return VXERR_FILETOOLARGE;
    for (;;) {
        bool fFound;
        if (WORD w = NextChunk(&walk, &fFound))
            return w;
        if (!fFound)
            return walk.cursor.llNext < walk.llLimit ? VXERR_FILEUNFINISHED : VXERR_NONE;
        const int64_t llDataEnd = int64_t(walk.ck.dwDataOffset) + walk.ck.cksize;
        if (llDataEnd > walk.llFileEnd)
            return VXERR_FILEUNFINISHED;
        // Within the file but past the form's end: damage.
        if (llDataEnd > walk.llLimit)
            return VXERR_CANNOTREAD;
    }
}

// Everything an undo of a failed append needs: the old size, the old bytes the chunks were
// about to cover, and the old length.
struct AppendUndo {
    HMMIO hmmio;
    DWORD dwSizeField;
    DWORD cbOldSize;
    int64_t llFormEnd;
    const BYTE *pbCovered;
    LONG cbCovered;
    int64_t llOldEnd;
    int64_t llStop;
};

// Best effort: a handle that failed once may fail again, and then the file keeps what the
// failed steps left.
void UndoAppend(const AppendUndo &u)
{
    BYTE ab[4];
    PutLE32(ab, u.cbOldSize);
    if (RiffSeek(u.hmmio, LONG(u.dwSizeField), SEEK_SET) != -1)
        RiffWrite(u.hmmio, ab, 4);
    if (u.cbCovered > 0 && RiffSeek(u.hmmio, LONG(u.llFormEnd), SEEK_SET) != -1)
        RiffWrite(u.hmmio, u.pbCovered, u.cbCovered);
    if (u.llStop > u.llOldEnd)
        RiffTruncate(u.hmmio, LONG(u.llOldEnd));
}

WORD AppendChunks(FormWalk *pw, HMMIO hmmioDst, DWORD nChunks, bool fPad)
{
    const BYTE bZero = 0;
    if (fPad && RiffWrite(hmmioDst, &bZero, 1) != 1)
        return VXERR_CANNOTWRITE;
    DWORD nCopied = 0;
    while (nCopied < nChunks) {
        bool fFound;
        if (WORD w = NextChunk(pw, &fFound))
            return w;
        // The store held these chunks a moment ago; it can only be short now if it was changed.
        if (!fFound)
            return VXERR_CANNOTREAD;
        if (ClassifyChunk(pw->ck.ckid) == CHUNK_SKIPPED)
            continue;
        if (WORD w = CopyEnteredChunk(*pw, hmmioDst))
            return w;
        ++nCopied;
    }
    return VXERR_NONE;
}

// Closes a form written up to llEnd. Its size goes down with a write of our own, because the
// platform's ascent does not report a write or seek of an I/O procedure that fails; the ascent
// then finds nothing to change, and the file must stand behind the form.
WORD CloseForm(HMMIO hmmio, MMCKINFO *pck, int64_t llEnd)
{
    const DWORD cbSize = DWORD(llEnd - pck->dwDataOffset);
    const LONG lField = LONG(pck->dwDataOffset - 4);
    BYTE ab[4];
    PutLE32(ab, cbSize);
    if (RiffSeek(hmmio, lField, SEEK_SET) != lField || RiffWrite(hmmio, ab, 4) != 4 ||
        RiffSeek(hmmio, LONG(llEnd), SEEK_SET) != llEnd)
        return VXERR_CANNOTWRITE;
    pck->cksize = cbSize;
    pck->dwFlags = MMIO_DIRTY;
    if (RiffAscend(hmmio, pck, 0) != MMSYSERR_NOERROR ||
        RiffSeek(hmmio, 0, SEEK_CUR) != llEnd + riff::PadBytes(cbSize))
        return VXERR_CANNOTWRITE;
    return VXERR_NONE;
}

} // namespace

ChunkClass ClassifyChunk(FOURCC ckid)
{
    switch (ckid) {
    case mmioFOURCC('f', 'm', 't', ' '):
    case mmioFOURCC('d', 'a', 't', 'a'):
    case mmioFOURCC('f', 'a', 'c', 't'):
    case mmioFOURCC('c', 'u', 'e', ' '):
    case mmioFOURCC('J', 'U', 'N', 'K'):
    case mmioFOURCC('P', 'A', 'D', ' '):
        return CHUNK_SKIPPED;
    case mmioFOURCC('L', 'I', 'S', 'T'):
    case mmioFOURCC('D', 'I', 'S', 'P'):
    case mmioFOURCC('p', 'l', 's', 't'):
    case mmioFOURCC('i', 'n', 's', 't'):
        return CHUNK_COPIED;
    default:
        return CHUNK_COUNTED;
    }
}

WORD CopyChunk(HMMIO hmmioFrom, HMMIO hmmioTo, const MMCKINFO *pck)
{
    // No file holds more than a position can name; a container's size must hold its type.
    if (pck->cksize > DWORD(kLastPos) || (IsContainer(pck->ckid) && pck->cksize < 4))
        return VXERR_CANNOTREAD;
    // The platform cannot lock a zero-byte moveable block, so an empty chunk takes one byte.
    GlobalBlock block(GMEM_MOVEABLE | GMEM_DDESHARE, pck->cksize ? pck->cksize : 1);
    if (!block)
        return VXERR_OUTOFMEMORY;
    MMCKINFO ck = {};
    ck.ckid = pck->ckid;
    ck.cksize = pck->cksize;
    UINT uFlags = 0;
    LONG cb = LONG(pck->cksize);
    // The type was read on entering; the creation writes it again.
    if (IsContainer(pck->ckid)) {
        ck.fccType = pck->fccType;
        uFlags = pck->ckid == FOURCC_LIST ? MMIO_CREATELIST : MMIO_CREATERIFF;
        cb -= 4;
    }
    // Every step must leave the file where it should: the platform's chunk operations do not
    // report each failing seek of an I/O procedure.
    const int64_t llStart = RiffSeek(hmmioTo, 0, SEEK_CUR);
    const int64_t llBehindHeader = llStart + 8 + (uFlags ? 4 : 0);
    if (llStart == -1 || RiffCreateChunk(hmmioTo, &ck, uFlags) != MMSYSERR_NOERROR ||
        ck.dwDataOffset != llStart + 8 || RiffSeek(hmmioTo, 0, SEEK_CUR) != llBehindHeader)
        return VXERR_CANNOTWRITE;
    if (RiffRead(hmmioFrom, block.get(), cb) != cb)
        return VXERR_CANNOTREAD;
    if (RiffWrite(hmmioTo, block.get(), cb) != cb)
        return VXERR_CANNOTWRITE;
    // The ascent writes the pad of an odd chunk: without it the next chunk would be misplaced.
    if (RiffAscend(hmmioTo, &ck, 0) != MMSYSERR_NOERROR ||
        RiffSeek(hmmioTo, 0, SEEK_CUR) != ChunkEnd(ck))
        return VXERR_CANNOTWRITE;
    return VXERR_NONE;
}

WORD PreserveChunks(HMMIO hmmioSrc, HMMIO hmmioStore, WORD *pwUnknown)
{
    *pwUnknown = 0;
    MMCKINFO ckStore = {};
    ckStore.fccType = kWave;
    if (RiffSeek(hmmioStore, 0, SEEK_SET) != 0 ||
        RiffCreateChunk(hmmioStore, &ckStore, MMIO_CREATERIFF) != MMSYSERR_NOERROR ||
        ckStore.dwDataOffset != 8 || RiffSeek(hmmioStore, 0, SEEK_CUR) != 12)
        return VXERR_CANNOTWRITE;
    FormWalk walk;
    if (WORD w = StartWalk(hmmioSrc, &walk))
        return w;
    for (;;) {
        bool fFound;
        if (WORD w = NextChunk(&walk, &fFound))
            return w;
        if (!fFound)
            break;
        switch (ClassifyChunk(walk.ck.ckid)) {
        case CHUNK_COUNTED:
            if (*pwUnknown < 0xFFFF)
                ++*pwUnknown;
            break;
        case CHUNK_COPIED:
            if (WORD w = CopyEnteredChunk(walk, hmmioStore))
                return w;
            break;
        case CHUNK_SKIPPED:
            break;
        }
    }
    // A form left with its provisional size would hand Restore nothing.
    const LONG lEnd = RiffSeek(hmmioStore, 0, SEEK_CUR);
    return lEnd == -1 ? VXERR_CANNOTWRITE : CloseForm(hmmioStore, &ckStore, lEnd);
}

WORD RestoreChunks(HMMIO hmmioStore, HMMIO hmmioDst)
{
    MMCKINFO ckDst;
    int64_t llDstEnd = 0;
    if (WORD w = FindWaveForm(hmmioDst, &ckDst, &llDstEnd, VXERR_CANNOTWRITE))
        return w;
    // Appending behind a form that does not even hold its type would overwrite the host's
    // chunks.
    if (ckDst.cksize < 4)
        return VXERR_NOTWAVEFILE;
    if (WORD w = CheckAppendable(hmmioDst))
        return w;
    FormWalk walk;
    if (WORD w = StartWalk(hmmioStore, &walk))
        return w;
    DWORD nChunks = 0;
    int64_t cbChunks = 0;
    if (WORD w = MeasureStore(&walk, &nChunks, &cbChunks))
        return w;

    const int64_t llData = ckDst.dwDataOffset;
    const int64_t llFormEnd = std::min(llData + ckDst.cksize, llDstEnd);
    // A form of odd size lacks the pad of its last chunk; the first new chunk goes behind it.
    const bool fPad = riff::PadBytes(llFormEnd - llData) != 0;
    const int64_t llStop = llFormEnd + fPad + cbChunks;
    if (llStop > kLastPos)
        return VXERR_FILETOOLARGE;
    // Nothing to append and the size already right: the destination is not touched at all.
    if (nChunks == 0 && llStop - llData == ckDst.cksize)
        return VXERR_NONE;

    const LONG cbCovered = LONG(std::min(llDstEnd, llStop) - llFormEnd);
    std::optional<GlobalBlock> covered;
    if (cbCovered > 0) {
        covered.emplace(GMEM_MOVEABLE, DWORD(cbCovered));
        if (!*covered)
            return VXERR_OUTOFMEMORY;
        if (RiffSeek(hmmioDst, LONG(llFormEnd), SEEK_SET) != llFormEnd ||
            RiffRead(hmmioDst, covered->get(), cbCovered) != cbCovered)
            return VXERR_CANNOTREAD;
    }
    RewindWalk(&walk);
    if (RiffSeek(hmmioDst, LONG(llFormEnd), SEEK_SET) != llFormEnd)
        return VXERR_CANNOTWRITE;

    const AppendUndo undo = {hmmioDst, ckDst.dwDataOffset - 4, ckDst.cksize, llFormEnd,
                             covered ? covered->get() : nullptr, cbCovered, llDstEnd, llStop};
    WORD w = AppendChunks(&walk, hmmioDst, nChunks, fPad);
    if (w == VXERR_NONE)
        w = CloseForm(hmmioDst, &ckDst, llStop);
    if (w != VXERR_NONE)
        UndoAppend(undo);
    return w;
}
