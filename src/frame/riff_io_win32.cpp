// The file I/O layer in the DLL: the platform's mmio, plus what Wine 8's mmio leaves out
// (measured): its searches pass the parent's end, and skip a chunk by adding its size in 32
// bits, so that a size near 0xFFFFFFFF wraps the skip backwards and a damaged file can keep a
// search circling for ever; a dirty ascent that has no size to rewrite writes no pad byte;
// MMIO_DELETE opens the file instead of removing it.
#include <algorithm>
#include <climits>

#include "frame/riff_io.h"
#include "frame/riff_toolkit.h"

namespace {

using riff::ChunkEnd;
using riff::IsContainer;
using riff::kLastPos;
using riff::PadBytes;

// Where the header read by a descent ends: behind the type of RIFF and LIST.
long long HeaderEnd(const MMCKINFO &ck)
{
    return (long long)ck.dwDataOffset + (IsContainer(ck.ckid) ? 4 : 0);
}

// The platform's descent takes a RIFF or LIST whose type the file's end cut off; read back,
// the type tells. Leaves the file behind the type.
bool TypeInFile(HMMIO hmmio, const MMCKINFO &ck)
{
    if (!IsContainer(ck.ckid))
        return true;
    FOURCC fcc;
    return mmioSeek(hmmio, LONG(ck.dwDataOffset), SEEK_SET) == LONG(ck.dwDataOffset) &&
           mmioRead(hmmio, reinterpret_cast<HPSTR>(&fcc), 4) == 4;
}

// Wine 8 answers the position of an unbuffered file past 2 GiB in 32 bits, and its dirty
// ascent from there writes the right size but cannot seek back behind the chunk: it leaves the
// file behind the size field, so that an enclosing form would get a size counted from there.
// Here the size goes down by hand and the way back is taken in relative steps.
MMRESULT AscendPastTwoGiB(HMMIO hmmio, MMCKINFO *pck, DWORD dwEnd)
{
    if (dwEnd < pck->dwDataOffset || pck->dwDataOffset < 4 || pck->dwDataOffset - 4 > kLastPos ||
        dwEnd == 0xFFFFFFFF)
        return MMIOERR_CANNOTSEEK;
    const DWORD cb = dwEnd - pck->dwDataOffset;
    DWORD dwPadded = dwEnd;
    if (PadBytes(cb)) {
        if (mmioWrite(hmmio, "", 1) != 1)
            return MMIOERR_CANNOTWRITE;
        ++dwPadded;
    }
    char ach[4];
    riff::PutLE32(reinterpret_cast<BYTE *>(ach), cb);
    const LONG lField = LONG(pck->dwDataOffset - 4);
    if (mmioSeek(hmmio, lField, SEEK_SET) != lField)
        return MMIOERR_CANNOTSEEK;
    if (mmioWrite(hmmio, ach, 4) != 4)
        return MMIOERR_CANNOTWRITE;
    for (DWORD dwAt = pck->dwDataOffset; dwAt != dwPadded;) {
        const DWORD dwStep = std::min<DWORD>(dwPadded - dwAt, 0x40000000);
        if (mmioSeek(hmmio, LONG(dwStep), SEEK_CUR) == -1)
            return MMIOERR_CANNOTSEEK;
        dwAt += dwStep;
    }
    if (DWORD(mmioSeek(hmmio, 0, SEEK_CUR)) != dwPadded)
        return MMIOERR_CANNOTSEEK;
    pck->cksize = cb;
    pck->dwFlags = 0;
    return MMSYSERR_NOERROR;
}

bool Matches(const MMCKINFO &ck, const MMCKINFO &key, UINT uFlags)
{
    if (uFlags & MMIO_FINDCHUNK)
        return ck.ckid == key.ckid;
    if (uFlags & MMIO_FINDRIFF)
        return ck.ckid == FOURCC_RIFF && ck.fccType == key.fccType;
    if (uFlags & MMIO_FINDLIST)
        return ck.ckid == FOURCC_LIST && ck.fccType == key.fccType;
    return true;
}

}  // namespace

LONG RiffSeek(HMMIO hmmio, LONG lOffset, int iOrigin)
{
    return mmioSeek(hmmio, lOffset, iOrigin);
}

LONG RiffRead(HMMIO hmmio, void *pv, LONG cb)
{
    return mmioRead(hmmio, static_cast<HPSTR>(pv), cb);
}

LONG RiffWrite(HMMIO hmmio, const void *pv, LONG cb)
{
    return mmioWrite(hmmio, static_cast<const char *>(pv), cb);
}

// A search takes one chunk at a time with the platform's descent at the position, and skips
// with a seek of our own, so that the parent's end and the 31-bit positions bound it: one
// descent and one seek per chunk passed.
MMRESULT RiffDescend(HMMIO hmmio, MMCKINFO *pck, const MMCKINFO *pckParent, UINT uFlags)
{
    const long long limit = pckParent ? (long long)pckParent->dwDataOffset + pckParent->cksize
                                      : LLONG_MAX;
    for (;;) {
        MMCKINFO ck = {};
        MMRESULT mmr = mmioDescend(hmmio, &ck, nullptr, 0);
        if (mmr != MMSYSERR_NOERROR)
            return mmr;
        if (HeaderEnd(ck) > limit)
            return MMIOERR_CHUNKNOTFOUND;
        if (Matches(ck, *pck, uFlags)) {
            if (!TypeInFile(hmmio, ck))
                return MMIOERR_CHUNKNOTFOUND;
            *pck = ck;
            return MMSYSERR_NOERROR;
        }
        const long long next = ChunkEnd(ck);
        if (next > kLastPos)
            return MMIOERR_CHUNKNOTFOUND;
        if (mmioSeek(hmmio, LONG(next), SEEK_SET) == -1)
            return MMIOERR_CANNOTSEEK;
    }
}

RiffBufferAside::RiffBufferAside(HMMIO hmmio) : m_hmmio(hmmio)
{
    if (!hmmio || mmioGetInfo(hmmio, &m_mi, 0) != MMSYSERR_NOERROR || !m_mi.pchBuffer ||
        m_mi.fccIOProc == FOURCC_MEM)
        return;
    m_fOk = mmioSetBuffer(hmmio, nullptr, 0, 0) == MMSYSERR_NOERROR;
    m_fAside = m_fOk;
}

RiffBufferAside::~RiffBufferAside()
{
    if (m_fAside)
        mmioSetBuffer(m_hmmio, (m_mi.dwFlags & MMIO_ALLOCBUF) ? nullptr : m_mi.pchBuffer,
                      m_mi.cchBuffer, 0);
}

MMRESULT RiffCreateChunk(HMMIO hmmio, MMCKINFO *pck, UINT uFlags)
{
    return mmioCreateChunk(hmmio, pck, uFlags);
}

MMRESULT RiffAscend(HMMIO hmmio, MMCKINFO *pck, UINT uFlags)
{
    const bool fDirty = (pck->dwFlags & MMIO_DIRTY) != 0;
    // The platform's seek behind a clean chunk would wrap back into the file.
    if (!fDirty && ChunkEnd(*pck) > kLastPos)
        return MMIOERR_CANNOTSEEK;
    if (fDirty) {
        // A buffered file past 2 GiB answers -1: its position is lost, and so is the size.
        const LONG lPos = mmioSeek(hmmio, 0, SEEK_CUR);
        if (lPos == -1)
            return MMIOERR_CANNOTSEEK;
        if (lPos < 0)
            return AscendPastTwoGiB(hmmio, pck, DWORD(lPos));
    }
    const DWORD cbBefore = pck->cksize;
    MMRESULT mmr = mmioAscend(hmmio, pck, uFlags);
    if (mmr != MMSYSERR_NOERROR || !fDirty || !PadBytes(pck->cksize) || pck->cksize != cbBefore)
        return mmr;
    // The size field was right, so Wine wrote nothing, yet left the file behind the pad. Where
    // the platform pads anyway this rewrites the same zero.
    if (mmioSeek(hmmio, -1, SEEK_CUR) == -1)
        return MMIOERR_CANNOTSEEK;
    if (mmioWrite(hmmio, "", 1) != 1)
        return MMIOERR_CANNOTWRITE;
    return MMSYSERR_NOERROR;
}

HMMIO RiffOpen(LPCSTR pszFile, DWORD dwFlags)
{
    HMMIO hmmio = mmioOpenA(const_cast<LPSTR>(pszFile), nullptr, dwFlags);
    if (!(dwFlags & MMIO_DELETE))
        return hmmio;
    // Windows answers TRUE for a removed file; Wine hands back an open handle to a file that
    // is still there.
    if (hmmio && GetFileAttributesA(pszFile) != INVALID_FILE_ATTRIBUTES) {
        mmioClose(hmmio, 0);
        DeleteFileA(pszFile);
    }
    return nullptr;
}

namespace {

// The platform's DOS procedure keeps the file's handle in adwInfo[0], as the documentation of
// mmioOpen describes for handing it an open file. The field is 32 bits in both builds; a 64-bit
// process's handles fit in 32 and are sign-extended back.
HANDLE DosFileHandle(const MMIOINFO &mi)
{
    return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(static_cast<LONG>(mi.adwInfo[0])));
}

}  // namespace

long long RiffFileSize(HMMIO hmmio)
{
    MMIOINFO mi = {};
    if (mmioGetInfo(hmmio, &mi, 0) == MMSYSERR_NOERROR && mi.fccIOProc == FOURCC_DOS) {
        if ((mi.dwFlags & MMIO_DIRTY) && mmioFlush(hmmio, 0) != MMSYSERR_NOERROR)
            return -1;
        LARGE_INTEGER li;
        if (GetFileSizeEx(DosFileHandle(mi), &li))
            return li.QuadPart;
    }
    const LONG lPos = mmioSeek(hmmio, 0, SEEK_CUR);
    const LONG lEnd = mmioSeek(hmmio, 0, SEEK_END);
    if (lPos != -1)
        mmioSeek(hmmio, lPos, SEEK_SET);
    return lEnd == -1 ? -1 : (long long)DWORD(lEnd);
}

MMRESULT RiffTruncate(HMMIO hmmio, LONG cb)
{
    MMIOINFO mi = {};
    if (cb < 0 || mmioGetInfo(hmmio, &mi, 0) != MMSYSERR_NOERROR || mi.fccIOProc != FOURCC_DOS)
        return MMSYSERR_NOTSUPPORTED;
    const LONG lPos = mmioSeek(hmmio, 0, SEEK_CUR);
    if (mi.pchBuffer && (mmioFlush(hmmio, MMIO_EMPTYBUF) != MMSYSERR_NOERROR ||
                         mmioGetInfo(hmmio, &mi, 0) != MMSYSERR_NOERROR))
        return MMIOERR_CANNOTWRITE;
    HANDLE hFile = DosFileHandle(mi);
    const bool fCut = SetFilePointer(hFile, cb, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER &&
                      SetEndOfFile(hFile);
    // Back where the procedure believes the file stands, then where the caller stood (Wine 8
    // forgets the position of a buffered file when its buffer is emptied).
    SetFilePointer(hFile, mi.lDiskOffset, nullptr, FILE_BEGIN);
    if (lPos != -1)
        mmioSeek(hmmio, lPos, SEEK_SET);
    return fCut ? MMSYSERR_NOERROR : MMIOERR_CANNOTWRITE;
}

// The name comes from GetTempFileNameA, which also makes the file; a folder where that fails
// (not writable, or gone) passes the turn to the next.
HMMIO RiffCreateTemp(char *pszPath, size_t cchPath)
{
    char szTempDir[MAX_PATH];
    const DWORD cchTempDir = GetTempPathA(MAX_PATH, szTempDir);
    const char *const apszDir[] = {".", cchTempDir && cchTempDir < MAX_PATH ? szTempDir : nullptr};
    for (const char *pszDir : apszDir) {
        char szName[MAX_PATH];
        if (!pszDir || !GetTempFileNameA(pszDir, "vxmmu", 0, szName))
            continue;
        HMMIO hmmio = lstrlenA(szName) < int(cchPath)
                          ? mmioOpenA(szName, nullptr, MMIO_CREATE | MMIO_READWRITE)
                          : nullptr;
        if (hmmio) {
            lstrcpyA(pszPath, szName);
            return hmmio;
        }
        DeleteFileA(szName);
    }
    return nullptr;
}

MMRESULT RiffClose(HMMIO hmmio, UINT uFlags)
{
    return mmioClose(hmmio, uFlags);
}

FOURCC RiffFourCC(LPCSTR psz)
{
    return mmioStringToFOURCCA(psz, 0);
}
