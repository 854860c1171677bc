/*
 * Walks the chunks of a RIFF file with 64-bit sums, so that a damaged size cannot wrap a position
 * backwards. A Cursor carries the extent and the place of the next header; NextChunk reads one
 * header, records it in a Found and moves the cursor on, and the searches repeat that until a
 * chunk matches or the walk stops. Each header read starts with its own seek, so a caller may move
 * the file between steps.
 */
#include "frame/riff_toolkit.h"

#include <algorithm>

namespace riff {

DWORD DataBytes(HMMIO hmmio, const MMCKINFO &ck)
{
    if (ck.cksize != kSizeUnknown)
        return ck.cksize;
    const long long llFile = RiffFileSize(hmmio);
    return llFile < 0 ? ck.cksize : HeldBytes(ck, llFile);
}

Cursor ChildCursor(const Cursor &parent, const Found &container)
{
    return {parent.hmmio, (long long)container.ck.dwDataOffset + 4, container.llDataEnd,
            parent.llFileEnd, false};
}

Step NextChunk(Cursor *pc, Found *pf)
{
    const long long llAt = pc->llNext;
    if (llAt + 8 > pc->llLimit)
        return STEP_END;
    // Room for a type is asked before the ID is known: from 0x7FFFFFF4 the twelfth byte is just
    // the last reachable one.
    if (llAt + 12 > kLastPos + 1)
        return STEP_TOO_LARGE;
    BYTE ab[8];
    if (RiffSeek(pc->hmmio, LONG(llAt), SEEK_SET) != LONG(llAt) || RiffRead(pc->hmmio, ab, 8) != 8)
        return STEP_FAILED;
    MMCKINFO ck = {GetLE32(ab), GetLE32(ab + 4), 0, DWORD(llAt + 8), 0};
    // The type of a RIFF or LIST comes with the header when the extent holds it.
    if (IsContainer(ck.ckid) && ck.cksize >= 4 && llAt + 12 <= pc->llLimit) {
        if (RiffRead(pc->hmmio, ab, 4) != 4)
            return STEP_FAILED;
        ck.fccType = GetLE32(ab);
    }
    const long long llDeclared = (long long)ck.dwDataOffset + ck.cksize;
    pf->ck = ck;
    pf->llDataEnd = std::min(llDeclared, pc->llLimit);
    pf->fOverrun = llDeclared > pc->llFileEnd;
    pc->fOverrun = pc->fOverrun || pf->fOverrun;
    // Counted from the declared size, not the cut one, so a chunk that overruns the limit makes
    // the next call answer STEP_END.
    pc->llNext = llDeclared + PadBytes(ck.cksize);
    return STEP_FOUND;
}

Step FindChunk(Cursor *pc, FOURCC ckid, FOURCC fccType, Found *pf)
{
    for (;;) {
        const Step s = NextChunk(pc, pf);
        if (s != STEP_FOUND || (pf->ck.ckid == ckid && (fccType == 0 || pf->ck.fccType == fccType)))
            return s;
    }
}

Step FindWaveForm(HMMIO hmmio, long long llFileEnd, Found *pfForm, Cursor *pc)
{
    Cursor top = {hmmio, 0, llFileEnd, llFileEnd, false};
    const Step s = FindChunk(&top, FOURCC_RIFF, riff_id::kWave, pfForm);
    if (s == STEP_FOUND)
        *pc = ChildCursor(top, *pfForm);
    return s;
}

Step FindWaveChunk(HMMIO hmmio, FOURCC ckid, Found *pfForm, Found *pf)
{
    *pfForm = Found{};
    const long long llFile = RiffFileSize(hmmio);
    if (llFile < 0)
        return STEP_FAILED;
    Cursor c;
    const Step s = FindWaveForm(hmmio, llFile, pfForm, &c);
    if (s != STEP_FOUND) {
        // A failed search leaves the last chunk it passed in the record.
        pfForm->ck.ckid = 0;
        return s;
    }
    return FindChunk(&c, ckid, 0, pf);
}

} // namespace riff
