// A rewrite is one splice: the bytes [dwStart, dwEnd) of the file (the old chunk or item, or
// nothing where a new one goes) become the new bytes, the bytes behind move by the difference,
// and the size fields of the containers around it follow.
//
// The bytes behind move in place, through the copy block, so that a rewrite costs about one
// copy of them. Before anything is overwritten, the temporary file receives what no other
// place keeps: the old bytes of the range and, when the file grows by d, its last d bytes. A
// failure then undoes the steps taken, newest first: the moved bytes go back, the saved ones
// are copied back, the old size fields are rewritten, and the file is cut to its old length.
// When the file grows, the bytes past its old end are written last, so that where the handle
// cannot be cut a failure before that leaves the length as it was.
#include "annotations/annot_update.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <optional>

#include <vxwflt.h>

#include "annotations/annot_lookup.h"
#include "frame/global_block.h"
#include "frame/riff_toolkit.h"

namespace {

using namespace riff_id;
using riff::kLastPos;
using riff::PadBytes;
// A growth this small is written from the stack: a plain append of a text takes no block.
constexpr DWORD kSmallBytes = 1024;

struct SizeField {
    DWORD dwOffset;
    DWORD dwOld;
    DWORD dwNew;
};

// The new bytes are a head (a pad byte to reach an even offset, chunk headers), a body (the
// text or the picture, the caller's memory) and a pad byte after an odd body.
struct Splice {
    DWORD cbFile;
    DWORD dwForm;
    DWORD dwStart;
    DWORD dwEnd;
    BYTE abHead[24];
    DWORD cbHead;
    const BYTE *pbBody;
    DWORD cbBody;
    DWORD cbPad;
    SizeField aSize[2];
    int cSize;
};

int64_t NewBytes(const Splice &sp)
{
    return int64_t(sp.cbHead) + sp.cbBody + sp.cbPad;
}

int64_t Growth(const Splice &sp)
{
    return NewBytes(sp) - (int64_t(sp.dwEnd) - sp.dwStart);
}

void AddHead(Splice *psp, DWORD dw)
{
    riff::PutLE32(psp->abHead + psp->cbHead, dw);
    psp->cbHead += 4;
}

void SetBody(Splice *psp, const void *pv, DWORD cb)
{
    psp->pbBody = static_cast<const BYTE *>(pv);
    psp->cbBody = cb;
    psp->cbPad = PadBytes(cb);
}

// The range where a new child of the container goes: its end as its size says, behind a zero
// pad byte when that end is odd (taking the place of the container's own pad where it has one).
void SetAppendRange(Splice *psp, const ChunkExtent &ext)
{
    const DWORD dwAt = std::max(ext.dwEnd, ext.ck.dwStart + 12);
    psp->dwStart = dwAt;
    psp->dwEnd = dwAt;
    if (PadBytes(dwAt)) {
        psp->abHead[psp->cbHead++] = 0;
        if (dwAt < ext.dwPaddedEnd)
            psp->dwEnd = dwAt + 1;
    }
}

void SetChunkRange(Splice *psp, const RiffChunk &ck, const ChunkExtent &parent)
{
    // Up to an even offset, where the next chunk begins.
    const int64_t qwEnd = int64_t(ck.dwStart) + 8 + ck.cksize;
    psp->dwStart = ck.dwStart;
    psp->dwEnd = DWORD(std::min(qwEnd + PadBytes(qwEnd), int64_t(parent.dwPaddedEnd)));
}

// The containers' sizes once the splice is known: their data end (or the range's end, when
// the range takes their pad byte) moved by the growth.
WORD AddSize(Splice *psp, const ChunkExtent &ext)
{
    const int64_t qwNew = std::max<int64_t>(ext.dwEnd, psp->dwEnd) + Growth(*psp) -
                          (int64_t(ext.ck.dwStart) + 8);
    if (qwNew < 0 || qwNew > 0xFFFFFFFF)
        return VXERR_WRITE;
    psp->aSize[psp->cSize++] = {ext.ck.dwStart + 4, ext.ck.cksize, DWORD(qwNew)};
    return VXERR_NONE;
}

// A new chunk goes behind the container's last one. When a chunk there runs past the end of
// the file (a writer that could not seek back left its size at 0xFFFFFFFF), or the container
// ends in a header cut short, the new one would lie within that chunk or finish that header,
// where no reader finds it: 6. A chunk that runs past the container's end inside the file is
// damage: 2.
WORD CheckAppendable(HMMIO hmmio, const ChunkExtent &ext, DWORD cbFile)
{
    riff::Cursor c = {hmmio, (long long)ext.ck.dwStart + 12, ext.dwEnd, cbFile, false};
    riff::Found f;
    riff::Step s;
    while ((s = riff::NextChunk(&c, &f)) == riff::STEP_FOUND) {
        if (f.fOverrun)
            return VXERR_UNFINISHED;
        if ((long long)f.ck.dwDataOffset + f.ck.cksize > c.llLimit)
            return VXERR_READ;
    }
    if (s != riff::STEP_END)
        return VXERR_READ;
    return c.llNext < c.llLimit ? VXERR_UNFINISHED : VXERR_NONE;
}

// Label and picture: the first DISP chunk of the format that holds data.
WORD PlanDisp(HMMIO hmmio, DWORD dwFormat, const void *pvBody, DWORD cbBody, Splice *psp)
{
    ChunkExtent form;
    if (WORD w = FindWaveForm(hmmio, &form, &psp->cbFile))
        return w;
    psp->dwForm = form.ck.dwStart;
    ChunkWalk walk = ChildWalk(form);
    for (;;) {
        RiffChunk ck;
        bool fFound;
        if (WORD w = FindNextChunk(hmmio, &walk, kDisp, 0, &ck, &fFound))
            return w;
        if (!fFound)
            break;
        if (ck.cksize <= ANNOT_DISP_FORMAT_BYTES)
            continue;
        DWORD dwFound;
        if (WORD w = ReadDispFormat(hmmio, ck, &dwFound))
            return w;
        if (dwFound == dwFormat) {
            SetChunkRange(psp, ck, form);
            break;
        }
    }
    if (cbBody == 0 && psp->dwStart == 0)
        return VXERR_NONE;
    if (cbBody > kLastPos)
        return VXERR_WRITE;
    if (psp->dwStart == 0) {
        if (WORD w = CheckAppendable(hmmio, form, psp->cbFile))
            return w;
        SetAppendRange(psp, form);
    }
    if (cbBody) {
        AddHead(psp, kDisp);
        AddHead(psp, ANNOT_DISP_FORMAT_BYTES + cbBody);
        AddHead(psp, dwFormat);
        SetBody(psp, pvBody, cbBody);
    }
    return AddSize(psp, form);
}

// Description: the first ISBJ item of the first LIST INFO chunk; the list's other items stay.
WORD PlanDescription(HMMIO hmmio, const char *pszText, Splice *psp)
{
    const DWORD cch = DWORD(std::strlen(pszText));
    ChunkExtent form;
    if (WORD w = FindWaveForm(hmmio, &form, &psp->cbFile))
        return w;
    psp->dwForm = form.ck.dwStart;
    ChunkWalk walk = ChildWalk(form);
    RiffChunk ck;
    bool fFound;
    if (WORD w = FindNextChunk(hmmio, &walk, FOURCC_LIST, kInfo, &ck, &fFound))
        return w;
    if (!fFound) {
        if (cch == 0)
            return VXERR_NONE;
        if (WORD w = CheckAppendable(hmmio, form, psp->cbFile))
            return w;
        SetAppendRange(psp, form);
        AddHead(psp, FOURCC_LIST);
        AddHead(psp, 4 + 8 + cch + PadBytes(cch));
        AddHead(psp, kInfo);
        AddHead(psp, kIsbj);
        AddHead(psp, cch);
        SetBody(psp, pszText, cch);
        return AddSize(psp, form);
    }
    const ChunkExtent list = ContainerExtent(ck, form.dwPaddedEnd);
    ChunkWalk items = ChildWalk(list);
    if (WORD w = FindNextChunk(hmmio, &items, kIsbj, 0, &ck, &fFound))
        return w;
    if (!fFound && cch == 0)
        return VXERR_NONE;
    if (fFound) {
        SetChunkRange(psp, ck, list);
    } else {
        if (WORD w = CheckAppendable(hmmio, list, psp->cbFile))
            return w;
        SetAppendRange(psp, list);
    }
    if (cch) {
        AddHead(psp, kIsbj);
        AddHead(psp, cch);
        SetBody(psp, pszText, cch);
    } else {
        const DWORD cbItems = std::max(list.dwEnd, psp->dwEnd) - (list.ck.dwStart + 12);
        if (cbItems == psp->dwEnd - psp->dwStart) {
            // The item was all the list held: the list goes too.
            psp->dwStart = list.ck.dwStart;
            psp->dwEnd = list.dwPaddedEnd;
            return AddSize(psp, form);
        }
    }
    if (WORD w = AddSize(psp, list))
        return w;
    return AddSize(psp, form);
}

// The temporary file, closed and deleted on every way out.
class TempFile {
public:
    TempFile() = default;
    TempFile(const TempFile &) = delete;
    TempFile &operator=(const TempFile &) = delete;
    ~TempFile()
    {
        if (hmmio_) {
            RiffClose(hmmio_, 0);
            RiffOpen(szPath_, MMIO_DELETE);
        }
    }
    bool Create() { return (hmmio_ = RiffCreateTemp(szPath_, sizeof szPath_)) != nullptr; }
    HMMIO get() const { return hmmio_; }

private:
    HMMIO hmmio_ = nullptr;
    char szPath_[1024];
};

struct Buffer {
    BYTE *pb;
    DWORD cb;
};

bool SeekTo(HMMIO hmmio, int64_t qwPos)
{
    return RiffSeek(hmmio, LONG(qwPos), SEEK_SET) == LONG(qwPos);
}

// From the wave file into the temporary file.
WORD SaveBytes(HMMIO hmmio, int64_t qwFrom, HMMIO hmmioTemp, int64_t qwTo, int64_t cb,
               const Buffer &buf)
{
    if (!SeekTo(hmmio, qwFrom))
        return VXERR_READ;
    if (!SeekTo(hmmioTemp, qwTo))
        return VXERR_WRITE;
    for (int64_t qwDone = 0; qwDone < cb;) {
        const LONG n = LONG(std::min<int64_t>(buf.cb, cb - qwDone));
        if (RiffRead(hmmio, buf.pb, n) != n)
            return VXERR_READ;
        if (RiffWrite(hmmioTemp, buf.pb, n) != n)
            return VXERR_WRITE;
        qwDone += n;
    }
    return VXERR_NONE;
}

// From the temporary file back into the wave file.
WORD LoadBytes(HMMIO hmmioTemp, int64_t qwFrom, HMMIO hmmio, int64_t qwTo, int64_t cb,
               const Buffer &buf)
{
    if (!SeekTo(hmmioTemp, qwFrom))
        return VXERR_WRITE;
    if (!SeekTo(hmmio, qwTo))
        return VXERR_READ;
    for (int64_t qwDone = 0; qwDone < cb;) {
        const LONG n = LONG(std::min<int64_t>(buf.cb, cb - qwDone));
        if (RiffRead(hmmioTemp, buf.pb, n) != n || RiffWrite(hmmio, buf.pb, n) != n)
            return VXERR_WRITE;
        qwDone += n;
    }
    return VXERR_NONE;
}

// How far a move got: the bytes moved, and a piece read but not (wholly) written, which the
// buffer still holds.
struct MoveProgress {
    int64_t cbDone = 0;
    int64_t qwInFlight = 0;
    LONG cbInFlight = 0;
};

// Moves cb bytes from qwFrom to qwTo within the file: upwards from the top piece down,
// downwards from the bottom piece up, so that no piece is overwritten before it is read.
WORD MoveBytes(HMMIO hmmio, int64_t qwFrom, int64_t qwTo, int64_t cb, const Buffer &buf,
               MoveProgress *pmp)
{
    const bool fUp = qwTo > qwFrom;
    while (pmp->cbDone < cb) {
        const LONG n = LONG(std::min<int64_t>(buf.cb, cb - pmp->cbDone));
        const int64_t qwPiece = fUp ? qwFrom + cb - pmp->cbDone - n : qwFrom + pmp->cbDone;
        if (!SeekTo(hmmio, qwPiece) || RiffRead(hmmio, buf.pb, n) != n)
            return VXERR_READ;
        pmp->qwInFlight = qwPiece;
        pmp->cbInFlight = n;
        if (!SeekTo(hmmio, qwPiece + (qwTo - qwFrom)))
            return VXERR_READ;
        if (RiffWrite(hmmio, buf.pb, n) != n)
            return VXERR_WRITE;
        pmp->cbInFlight = 0;
        pmp->cbDone += n;
    }
    return VXERR_NONE;
}

// Puts back what a move did: the piece in flight where it came from (its write may have
// overwritten part of it), then the moved bytes, the other way.
WORD UndoMove(HMMIO hmmio, int64_t qwFrom, int64_t qwTo, int64_t cb, const Buffer &buf,
              const MoveProgress &mp)
{
    if (mp.cbInFlight &&
        (!SeekTo(hmmio, mp.qwInFlight) || RiffWrite(hmmio, buf.pb, mp.cbInFlight) != mp.cbInFlight))
        return VXERR_WRITE;
    const bool fUp = qwTo > qwFrom;
    const int64_t qwSkip = fUp ? cb - mp.cbDone : 0;
    MoveProgress back;
    return MoveBytes(hmmio, qwTo + qwSkip, qwFrom + qwSkip, mp.cbDone, buf, &back);
}

// The new bytes [qwFrom, qwTo) into pb.
void CopyNewBytes(const Splice &sp, int64_t qwFrom, int64_t qwTo, BYTE *pb)
{
    const int64_t cbHead = sp.cbHead, cbBody = sp.cbBody;
    for (int64_t q = qwFrom; q < qwTo;) {
        if (q < cbHead) {
            const int64_t n = std::min(qwTo, cbHead) - q;
            std::memcpy(pb, sp.abHead + q, size_t(n));
            pb += n;
            q += n;
        } else if (q < cbHead + cbBody) {
            const int64_t n = std::min(qwTo, cbHead + cbBody) - q;
            std::memcpy(pb, sp.pbBody + (q - cbHead), size_t(n));
            pb += n;
            q += n;
        } else {
            *pb++ = 0;
            ++q;
        }
    }
}

// The new bytes [qwFrom, qwTo) at their place in the file, the body straight from its memory.
WORD WriteNewBytes(HMMIO hmmio, const Splice &sp, int64_t qwFrom, int64_t qwTo)
{
    if (qwFrom >= qwTo)
        return VXERR_NONE;
    if (!SeekTo(hmmio, sp.dwStart + qwFrom))
        return VXERR_READ;
    const int64_t cbHead = sp.cbHead, cbBody = sp.cbBody;
    const struct {
        int64_t qwBegin, qwEnd;
        const BYTE *pb;
    } parts[] = {{0, cbHead, sp.abHead},
                 {cbHead, cbHead + cbBody, sp.pbBody},
                 {cbHead + cbBody, cbHead + cbBody + sp.cbPad, reinterpret_cast<const BYTE *>("")}};
    for (const auto &part : parts) {
        const int64_t qwBegin = std::max(qwFrom, part.qwBegin);
        const int64_t qwEnd = std::min(qwTo, part.qwEnd);
        if (qwBegin >= qwEnd)
            continue;
        const LONG n = LONG(qwEnd - qwBegin);
        if (RiffWrite(hmmio, part.pb + (qwBegin - part.qwBegin), n) != n)
            return VXERR_WRITE;
    }
    return VXERR_NONE;
}

WORD WriteSizes(HMMIO hmmio, const Splice &sp, bool fOld)
{
    for (int i = 0; i < sp.cSize; ++i) {
        const SizeField &f = sp.aSize[i];
        if (f.dwOld == f.dwNew)
            continue;
        BYTE ab[4];
        riff::PutLE32(ab, fOld ? f.dwOld : f.dwNew);
        if (!SeekTo(hmmio, f.dwOffset))
            return VXERR_READ;
        if (RiffWrite(hmmio, ab, 4) != 4)
            return VXERR_WRITE;
    }
    return VXERR_NONE;
}

// The d bytes past the old end: the end of the new bytes, where they reach past it, then the
// saved end of the bytes behind the range.
WORD WriteGrowth(HMMIO hmmio, const Splice &sp, HMMIO hmmioTemp, int64_t qwSaved,
                 const Buffer &buf)
{
    const int64_t qwFile = sp.cbFile, d = Growth(sp), cbNew = NewBytes(sp);
    const int64_t qwTailAt = int64_t(sp.dwEnd) - sp.dwStart;  // the saved bytes in the temp file
    if (!SeekTo(hmmio, qwFile))
        return VXERR_READ;
    bool fTempAt = false;
    for (int64_t q = qwFile; q < qwFile + d;) {
        const LONG n = LONG(std::min<int64_t>(buf.cb, qwFile + d - q));
        for (LONG i = 0; i < n;) {
            const int64_t qwNew = q + i - sp.dwStart;
            LONG k;
            if (qwNew < cbNew) {
                k = LONG(std::min<int64_t>(n - i, cbNew - qwNew));
                CopyNewBytes(sp, qwNew, qwNew + k, buf.pb + i);
            } else {
                const int64_t qwSrc = q + i - d;
                k = LONG(std::min<int64_t>(n - i, qwFile - qwSrc));
                if (!fTempAt && !SeekTo(hmmioTemp, qwTailAt + (qwSrc - qwSaved)))
                    return VXERR_WRITE;
                fTempAt = true;
                if (RiffRead(hmmioTemp, buf.pb + i, k) != k)
                    return VXERR_WRITE;
            }
            i += k;
        }
        if (RiffWrite(hmmio, buf.pb, n) != n)
            return VXERR_WRITE;
        q += n;
    }
    return VXERR_NONE;
}

// What the modifying steps have begun, for the undo.
struct Steps {
    bool fMove = false;
    bool fNew = false;
    bool fSizes = false;
    bool fGrowth = false;
    MoveProgress move;
};

WORD ApplySplice(HMMIO hmmio, const Splice &sp, DWORD cbBlock)
{
    const int64_t qwFile = sp.cbFile, a = sp.dwStart, b = sp.dwEnd;
    const int64_t cbNew = NewBytes(sp), d = Growth(sp);
    if (cbNew == 0 && a == b)
        return VXERR_NONE;
    if (qwFile + d > kLastPos)
        return VXERR_TOOLARGE;
    // Where the file grows, its last d bytes (or all behind the range) have no other place.
    const int64_t qwSaved = d > 0 ? std::max(b, qwFile - d) : qwFile;
    const bool fSave = b > a || qwFile > b;

    TempFile temp;
    if (fSave && !temp.Create())
        return VXERR_WRITE;
    BYTE abSmall[kSmallBytes];
    Buffer buf = {abSmall, kSmallBytes};
    std::optional<GlobalBlock> block;
    if (fSave || d > kSmallBytes) {
        block.emplace(GMEM_MOVEABLE, cbBlock);
        if (!*block)
            return VXERR_WRITE;
        buf = {block->get(), cbBlock};
    }
    if (fSave) {
        WORD w = SaveBytes(hmmio, a, temp.get(), 0, b - a, buf);
        if (!w && qwFile > qwSaved)
            w = SaveBytes(hmmio, qwSaved, temp.get(), b - a, qwFile - qwSaved, buf);
        if (w)
            return w;
    }

    Steps st;
    const int64_t cbMove = d > 0 ? qwSaved - b : qwFile - b;
    WORD w = VXERR_NONE;
    if (d <= 0) {
        st.fNew = true;
        w = WriteNewBytes(hmmio, sp, 0, cbNew);
        if (!w && d < 0) {
            st.fMove = true;
            w = MoveBytes(hmmio, b, b + d, cbMove, buf, &st.move);
        }
    } else {
        if (cbMove > 0) {
            st.fMove = true;
            w = MoveBytes(hmmio, b, b + d, cbMove, buf, &st.move);
        }
        if (!w) {
            st.fNew = true;
            w = WriteNewBytes(hmmio, sp, 0, std::min(cbNew, qwFile - a));
        }
    }
    if (!w) {
        st.fSizes = true;
        w = WriteSizes(hmmio, sp, false);
    }
    if (!w && d > 0) {
        st.fGrowth = true;
        w = WriteGrowth(hmmio, sp, temp.get(), qwSaved, buf);
    }
    if (!w) {
        // Bytes past the new end stay outside the form where the handle cannot be cut.
        if (d < 0)
            RiffTruncate(hmmio, LONG(qwFile + d));
        return VXERR_NONE;
    }

    // Undo, newest first; the first failure's code is the answer whatever happens here.
    if (st.fMove)
        UndoMove(hmmio, b, b + d, cbMove, buf, st.move);
    if ((st.fMove || st.fNew) && d > 0 && qwFile > qwSaved)
        LoadBytes(temp.get(), b - a, hmmio, qwSaved, qwFile - qwSaved, buf);
    if ((st.fMove || st.fNew) && b > a)
        LoadBytes(temp.get(), 0, hmmio, a, b - a, buf);
    if (st.fSizes)
        WriteSizes(hmmio, sp, true);
    if (st.fGrowth)
        RiffTruncate(hmmio, LONG(qwFile));
    return w;
}

} // namespace

bool IsLeadByte950(BYTE b)
{
    return b >= 0x81 && b <= 0xFE;
}

DWORD WholeCharacterBytes(const char *psz, DWORD cbMost, bool (*pfnIsLeadByte)(BYTE))
{
    DWORD cb = 0;
    while (cb < cbMost && psz[cb]) {
        const DWORD cbChar = pfnIsLeadByte(BYTE(psz[cb])) && psz[cb + 1] ? 2 : 1;
        if (cb + cbChar > cbMost)
            break;
        cb += cbChar;
    }
    return cb;
}

WORD RewriteAnnotation(HMMIO hmmio, AnnotKind kind, const char *pszText,
                       const AnnotPicture &picture, DWORD cbCopyBlock)
{
    Splice sp = {};
    const char *psz = pszText ? pszText : "";
    WORD w;
    switch (kind) {
    case ANNOT_LABEL:
        w = PlanDisp(hmmio, ANNOT_CF_TEXT, psz, DWORD(std::strlen(psz)), &sp);
        break;
    case ANNOT_PICTURE:
        w = PlanDisp(hmmio, ANNOT_CF_DIB, picture.pv, picture.pv ? picture.cb : 0, &sp);
        break;
    default:
        w = PlanDescription(hmmio, psz, &sp);
        break;
    }
    if (!w)
        w = ApplySplice(hmmio, sp, std::max<DWORD>(cbCopyBlock, 1));
    // A rewrite leaves the host's handle inside the form, behind its type, as a fresh search
    // for the form would.
    if (!w)
        RiffSeek(hmmio, LONG(sp.dwForm + 12), SEEK_SET);
    return w;
}

WORD UpdateAnnotations(HMMIO hmmio, const AnnotChanges &changes)
{
    if (changes.pszLabel)
        if (WORD w = RewriteAnnotation(hmmio, ANNOT_LABEL, changes.pszLabel))
            return w;
    if (changes.fPicture)
        if (WORD w = RewriteAnnotation(hmmio, ANNOT_PICTURE, nullptr, changes.picture))
            return w;
    if (changes.pszDescription)
        if (WORD w = RewriteAnnotation(hmmio, ANNOT_DESCRIPTION, changes.pszDescription))
            return w;
    return VXERR_NONE;
}
