// The file I/O layer of the native build: the chunk operations over POSIX files and over
// memory, giving the results the DLL gets from the platform. Positions are kept in 64 bits so
// that no size read from a file can wrap; only positions a LONG can name are ever reached.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "frame/riff_io.h"
#include "frame/riff_toolkit.h"

// The operations share this one position. Positioned reads and writes leave the descriptor's own
// offset alone, so pos is what counts for both kinds of file.
struct RiffFile {
    int fd;                 // -1 for a memory file
    std::vector<BYTE> mem;  // the bytes of a memory file
    int64_t pos;            // may stand past the end
};

namespace {

using riff::ChunkEnd;
using riff::GetLE32;
using riff::IsContainer;
using riff::kLastPos;
using riff::PadBytes;
using riff::PutLE32;

int g_nFailIn;  // counts down to the operation that SetRiffFailure makes fail; 0 is off

bool InjectedFailure()
{
    // With 3 set, two calls count down to 2 and 1 and pass; the next reaches 0 and fails. At 0 the
    // countdown is off, so one setting gives one failure.
    return g_nFailIn > 0 && --g_nFailIn == 0;
}

int64_t FileSize(const RiffFile *f)
{
    if (f->fd < 0)
        return int64_t(f->mem.size());
    struct stat st;
    return fstat(f->fd, &st) == 0 ? int64_t(st.st_size) : -1;
}

// Bytes read at pos, fewer at the end; -1 on failure.
int64_t ReadAt(const RiffFile *f, int64_t pos, void *pv, size_t cb)
{
    if (f->fd < 0) {
        // Also keeps the subtraction below from wrapping when the position stands past the end.
        if (pos >= int64_t(f->mem.size()))
            return 0;
        size_t n = std::min(cb, f->mem.size() - size_t(pos));
        if (n)
            std::memcpy(pv, f->mem.data() + pos, n);
        return int64_t(n);
    }
    size_t done = 0;
    // A read may return less than asked before the end, so it is repeated until cb is met or 0
    // marks the end.
    while (done < cb) {
        ssize_t n = pread(f->fd, static_cast<BYTE *>(pv) + done, cb - done, off_t(pos + done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
            return -1;
        if (n == 0)
            break;
        done += size_t(n);
    }
    return int64_t(done);
}

// Writes all of cb at pos; a gap before pos reads as zeros afterwards.
bool WriteAt(RiffFile *f, int64_t pos, const void *pv, size_t cb)
{
    // The end is checked before anything is written, so a refused write changes nothing. An end
    // exactly at kLastPos is still accepted.
    if (pos < 0 || pos + int64_t(cb) > kLastPos)
        return false;
    if (f->fd < 0) {
        size_t end = size_t(pos) + cb;
        if (end > f->mem.size()) {
            try {
                // New elements are zero, which fills any gap before pos. A failed resize leaves
                // the old bytes as they were.
                f->mem.resize(end);
            } catch (const std::bad_alloc &) {
                return false;
            }
        }
        if (cb)
            std::memcpy(f->mem.data() + pos, pv, cb);
        return true;
    }
    size_t done = 0;
    while (done < cb) {
        ssize_t n = pwrite(f->fd, static_cast<const BYTE *>(pv) + done, cb - done,
                           off_t(pos + done));
        if (n < 0 && errno == EINTR)
            continue;
        // Zero counts as a failure too, since retrying without progress could loop forever.
        if (n <= 0)
            return false;
        done += size_t(n);
    }
    return true;
}

// Reads the header at the current position, with the type of RIFF and LIST, into *pck and
// moves behind it. False when it does not lie wholly before limit or in the file.
bool ReadHeader(RiffFile *f, int64_t limit, MMCKINFO *pck)
{
    BYTE ab[12];
    const int64_t start = f->pos;
    // A header may end exactly at the limit: with limit 100, a start of 92 passes and 93 does not.
    if (start + 8 > limit || ReadAt(f, start, ab, 8) != 8)
        return false;
    // The data offset stays at start + 8 even for RIFF and LIST, because their type counts as part
    // of the data size. For a RIFF at 0 the offset is 8 while the position moves on to 12.
    MMCKINFO ck = {GetLE32(ab), GetLE32(ab + 4), 0, DWORD(start + 8), 0};
    int64_t behind = start + 8;
    if (IsContainer(ck.ckid)) {
        if (start + 12 > limit || ReadAt(f, start + 8, ab + 8, 4) != 4)
            return false;
        ck.fccType = GetLE32(ab + 8);
        behind += 4;
    }
    *pck = ck;
    // Set last, so a header that is refused leaves both the position and *pck untouched.
    f->pos = behind;
    return true;
}

// The flags are tested in this order and the first one set decides. With none set, whatever chunk
// stands at the position matches.
bool Matches(const MMCKINFO &ck, FOURCC ckid, FOURCC fccType, UINT uFlags)
{
    if (uFlags & MMIO_FINDCHUNK)
        return ck.ckid == ckid;
    if (uFlags & MMIO_FINDRIFF)
        return ck.ckid == FOURCC_RIFF && ck.fccType == fccType;
    if (uFlags & MMIO_FINDLIST)
        return ck.ckid == FOURCC_LIST && ck.fccType == fccType;
    return true;
}

}  // namespace

void SetRiffFailure(int nth)
{
    g_nFailIn = nth;
}

LONG RiffSeek(HMMIO hmmio, LONG lOffset, int iOrigin)
{
    if (InjectedFailure())
        return -1;
    int64_t base;
    switch (iOrigin) {
    case 0:
        base = 0;
        break;
    case 1:
        base = hmmio->pos;
        break;
    case 2:
        base = FileSize(hmmio);
        if (base < 0)
            return -1;
        break;
    default:
        return -1;
    }
    // The sum is taken in 64 bits, so a large offset from a large position is refused below
    // instead of wrapping.
    const int64_t to = base + lOffset;
    if (to < 0 || to > kLastPos)
        return -1;
    hmmio->pos = to;
    return LONG(to);
}

LONG RiffRead(HMMIO hmmio, void *pv, LONG cb)
{
    if (cb < 0 || InjectedFailure())
        return -1;
    int64_t n = ReadAt(hmmio, hmmio->pos, pv, size_t(cb));
    if (n < 0)
        return -1;
    // A short read advances by what it got, so the next read continues at the true end.
    hmmio->pos += n;
    return LONG(n);
}

LONG RiffWrite(HMMIO hmmio, const void *pv, LONG cb)
{
    if (cb < 0)
        return -1;
    // A failing write may have put down part of its bytes, as a full disk does.
    if (InjectedFailure()) {
        // The position does not move although bytes were put down: a failing write of 10 leaves 5
        // behind it.
        WriteAt(hmmio, hmmio->pos, pv, size_t(cb) / 2);
        return -1;
    }
    if (!WriteAt(hmmio, hmmio->pos, pv, size_t(cb)))
        return -1;
    hmmio->pos += cb;
    return cb;
}

MMRESULT RiffDescend(HMMIO hmmio, MMCKINFO *pck, const MMCKINFO *pckParent, UINT uFlags)
{
    if (InjectedFailure())
        return MMIOERR_CANNOTREAD;
    // Added in 64 bits, because the offset and size of a damaged parent can pass 32 bits together.
    // Without a parent only the end of the file or the last position stops the search.
    const int64_t limit = pckParent ? int64_t(pckParent->dwDataOffset) + pckParent->cksize
                                    : INT64_MAX;
    for (;;) {
        // Headers go into a local record so that the ID or type being sought in *pck survives the
        // chunks that are skipped.
        MMCKINFO ck;
        if (!ReadHeader(hmmio, limit, &ck))
            return MMIOERR_CHUNKNOTFOUND;
        if (Matches(ck, pck->ckid, pck->fccType, uFlags)) {
            *pck = ck;
            return MMSYSERR_NOERROR;
        }
        const int64_t next = ChunkEnd(ck);
        // A damaged size that points past the last position ends the search here.
        if (next > kLastPos)
            return MMIOERR_CHUNKNOTFOUND;
        hmmio->pos = next;
    }
}

MMRESULT RiffCreateChunk(HMMIO hmmio, MMCKINFO *pck, UINT uFlags)
{
    if (InjectedFailure())
        return MMIOERR_CANNOTWRITE;
    if (uFlags & MMIO_CREATERIFF)
        pck->ckid = FOURCC_RIFF;
    else if (uFlags & MMIO_CREATELIST)
        pck->ckid = FOURCC_LIST;
    BYTE ab[12];
    PutLE32(ab, pck->ckid);
    // The size is the caller's estimate; the dirty ascent corrects it if the data turns out
    // different.
    PutLE32(ab + 4, pck->cksize);
    PutLE32(ab + 8, pck->fccType);
    const size_t cb = (uFlags & (MMIO_CREATERIFF | MMIO_CREATELIST)) ? 12 : 8;
    const int64_t start = hmmio->pos;
    if (!WriteAt(hmmio, start, ab, cb))
        return MMIOERR_CANNOTWRITE;
    // For RIFF and LIST this points at the type just written, so a form left empty gets size 4 on
    // ascent.
    pck->dwDataOffset = DWORD(start + 8);
    pck->dwFlags = MMIO_DIRTY;
    hmmio->pos = start + int64_t(cb);
    return MMSYSERR_NOERROR;
}

MMRESULT RiffAscend(HMMIO hmmio, MMCKINFO *pck, UINT)
{
    if (InjectedFailure())
        return MMIOERR_CANNOTWRITE;
    if (pck->dwFlags & MMIO_DIRTY) {
        const int64_t end = hmmio->pos;
        // A position before the data would give a negative size, and an offset below 4 leaves no
        // room for the size field in front of it.
        if (end < int64_t(pck->dwDataOffset) || pck->dwDataOffset < 4)
            return MMIOERR_CANNOTSEEK;
        // With data at 20 and the position at 25 the size is 5. It is written at 16, the pad goes
        // to 25 and the file ends up at 26.
        const DWORD cbData = DWORD(end - pck->dwDataOffset);
        if (cbData != pck->cksize) {
            BYTE ab[4];
            PutLE32(ab, cbData);
            if (!WriteAt(hmmio, int64_t(pck->dwDataOffset) - 4, ab, 4))
                return MMIOERR_CANNOTWRITE;
            pck->cksize = cbData;
        }
        // The pad byte is not counted in the size, which is why the size is settled first.
        if (PadBytes(cbData)) {
            const BYTE bPad = 0;
            if (!WriteAt(hmmio, end, &bPad, 1))
                return MMIOERR_CANNOTWRITE;
        }
        // Clearing the flag makes a repeated ascent a clean one, which goes by the recorded size
        // and ignores the current position.
        pck->dwFlags = 0;
    }
    const int64_t behind = ChunkEnd(*pck);
    if (behind > kLastPos)
        return MMIOERR_CANNOTSEEK;
    hmmio->pos = behind;
    return MMSYSERR_NOERROR;
}

long long RiffFileSize(HMMIO hmmio)
{
    if (InjectedFailure())
        return -1;
    return FileSize(hmmio);
}

HMMIO RiffOpen(LPCSTR pszFile, DWORD dwFlags)
{
    if (!pszFile)
        return nullptr;
    if (dwFlags & MMIO_DELETE) {
        // The result is dropped because the answer is null either way; callers cannot tell from it
        // whether the file was removed.
        unlink(pszFile);
        return nullptr;
    }
    int oflag;
    // MMIO_READ is 0, so it is the case with neither bit set. Both bits together are refused.
    switch (dwFlags & (MMIO_WRITE | MMIO_READWRITE)) {
    case MMIO_READ:
        oflag = O_RDONLY;
        break;
    case MMIO_WRITE:
        oflag = O_WRONLY;
        break;
    case MMIO_READWRITE:
        oflag = O_RDWR;
        break;
    default:
        return nullptr;
    }
    if (dwFlags & MMIO_CREATE)
        oflag |= O_CREAT | O_TRUNC;
    int fd = open(pszFile, oflag | O_CLOEXEC, 0666);
    if (fd < 0)
        return nullptr;
    HMMIO hmmio = new (std::nothrow) RiffFile{fd, {}, 0};
    if (!hmmio)
        close(fd);
    return hmmio;
}

HMMIO RiffOpenMemory(const void *pv, size_t cb)
{
    HMMIO hmmio = new (std::nothrow) RiffFile{-1, {}, 0};
    if (!hmmio)
        return nullptr;
    try {
        const BYTE *pb = static_cast<const BYTE *>(pv);
        // A null pv gives an empty file whatever cb says.
        hmmio->mem.assign(pb, pb + (pb ? cb : 0));
    } catch (const std::bad_alloc &) {
        delete hmmio;
        return nullptr;
    }
    return hmmio;
}

const BYTE *RiffMemoryData(HMMIO hmmio, size_t *pcb)
{
    const bool fMemory = hmmio->fd < 0;
    *pcb = fMemory ? hmmio->mem.size() : 0;
    // The pointer goes into the vector itself, so a write that grows the file, a truncation or a
    // close can invalidate it.
    return fMemory ? hmmio->mem.data() : nullptr;
}

MMRESULT RiffTruncate(HMMIO hmmio, LONG cb)
{
    if (cb < 0)
        return MMIOERR_CANNOTWRITE;
    if (hmmio->fd >= 0)
        return ftruncate(hmmio->fd, off_t(cb)) == 0 ? MMSYSERR_NOERROR : MMIOERR_CANNOTWRITE;
    try {
        // This can lengthen the file as well, with zeros. The position is left alone, even past
        // the new end.
        hmmio->mem.resize(size_t(cb));
    } catch (const std::bad_alloc &) {
        return MMIOERR_CANNOTWRITE;
    }
    return MMSYSERR_NOERROR;
}

HMMIO RiffCreateTemp(char *pszPath, size_t cchPath)
{
    if (InjectedFailure())
        return nullptr;
    const char *pszTmp = std::getenv("TMPDIR");
    // The current directory is tried first; an unset or empty TMPDIR falls back to /tmp.
    const char *const apszDir[] = {".", pszTmp && *pszTmp ? pszTmp : "/tmp"};
    for (const char *pszDir : apszDir) {
        char szName[4096];
        // A name that was cut would lose the trailing X characters that mkostemp needs to replace.
        if (std::snprintf(szName, sizeof szName, "%s/vxmXXXXXX", pszDir) >= int(sizeof szName))
            continue;
        int fd = mkostemp(szName, O_CLOEXEC);
        if (fd < 0)
            continue;
        // The length must be below cchPath to leave room for the terminating zero.
        HMMIO hmmio = std::strlen(szName) < cchPath ? new (std::nothrow) RiffFile{fd, {}, 0}
                                                    : nullptr;
        if (!hmmio) {
            // The file already exists by now, so it is closed and removed before giving up. The
            // next directory is not tried.
            close(fd);
            unlink(szName);
            return nullptr;
        }
        std::strcpy(pszPath, szName);
        return hmmio;
    }
    return nullptr;
}

MMRESULT RiffClose(HMMIO hmmio, UINT)
{
    if (!hmmio)
        return MMSYSERR_INVALHANDLE;
    // A memory file has no descriptor to close. The record is deleted even when close fails, so
    // the handle is gone in both cases.
    const bool fClosed = hmmio->fd < 0 || close(hmmio->fd) == 0;
    delete hmmio;
    return fClosed ? MMSYSERR_NOERROR : MMIOERR_CANNOTCLOSE;
}

FOURCC RiffFourCC(LPCSTR psz)
{
    char ach[4] = {' ', ' ', ' ', ' '};
    // Stops at the terminator, leaving the spaces: "ab" becomes "ab  ", and anything after a
    // fourth character is ignored.
    for (int i = 0; i < 4 && psz[i]; ++i)
        ach[i] = psz[i];
    return mmioFOURCC(ach[0], ach[1], ach[2], ach[3]);
}
