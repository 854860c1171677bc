// The library's file I/O layer: chunk-level access to RIFF files through handles that the
// host opened. In the DLL these are the platform's mmio handles and the operations forward to
// WINMM, adding what the platform may leave out (a search never leaves its parent's extent
// and never wraps a size into a backward skip; an ascent always leaves an odd chunk padded;
// MMIO_DELETE removes the file). The native build implements the same operations over POSIX
// files and memory.
#pragma once
#ifdef _WIN32
#include <windows.h>
#include <mmsystem.h>
#else
#include <cstdio>  // SEEK_SET, SEEK_CUR and SEEK_END name the origins, as on Windows
#include "platform_types.h"
#endif

// The chunk IDs and list types of the wave files the library reads and writes.
namespace riff_id {
inline constexpr FOURCC kWave = mmioFOURCC('W', 'A', 'V', 'E');
inline constexpr FOURCC kFmt = mmioFOURCC('f', 'm', 't', ' ');
inline constexpr FOURCC kData = mmioFOURCC('d', 'a', 't', 'a');
inline constexpr FOURCC kDisp = mmioFOURCC('D', 'I', 'S', 'P');
inline constexpr FOURCC kPlst = mmioFOURCC('p', 'l', 's', 't');
inline constexpr FOURCC kInfo = mmioFOURCC('I', 'N', 'F', 'O');
inline constexpr FOURCC kIsbj = mmioFOURCC('I', 'S', 'B', 'J');
}  // namespace riff_id

// New position, or -1 (the position then stays). origin: 0 start, 1 current, 2 end. A position
// past the end is allowed; reads there give 0 and writes fill the gap with zeros. Use origin 2
// with offset 0 only: Wine 8 counts other offsets from the end the wrong way.
LONG RiffSeek(HMMIO hmmio, LONG lOffset, int iOrigin);
// Bytes read: all of cb while data lasts, fewer (0 at the end) at the end, -1 on failure.
LONG RiffRead(HMMIO hmmio, void *pv, LONG cb);
// Bytes written; anything but cb is a failure.
LONG RiffWrite(HMMIO hmmio, const void *pv, LONG cb);
// 0 when found, the file then at the chunk's data (behind the type of RIFF and LIST), the record
// filled (fccType 0 for other chunks, dwDataOffset at the type of RIFF and LIST, dwFlags 0).
// uFlags: 0 takes the chunk at the current position; MMIO_FINDCHUNK looks for pck->ckid,
// MMIO_FINDRIFF and MMIO_FINDLIST for pck->fccType, skipping chunks and their pad bytes.
// With a parent the chunk's header (with the type of RIFF and LIST) must lie within the
// parent's data. A header cut short is not found. On failure the position and the record are
// unspecified.
MMRESULT RiffDescend(HMMIO hmmio, MMCKINFO *pck, const MMCKINFO *pckParent, UINT uFlags);
// Writes a chunk header with pck->cksize at the current position (with MMIO_CREATERIFF or
// MMIO_CREATELIST: that ID and pck->fccType); sets dwDataOffset and dwFlags = MMIO_DIRTY.
MMRESULT RiffCreateChunk(HMMIO hmmio, MMCKINFO *pck, UINT uFlags);
// Leaves the chunk; with MMIO_DIRTY the current position ends its data, the size field is
// rewritten when it differs and an odd size gets its zero pad byte. The file then stands
// behind the chunk and its pad, and dwFlags is 0. A clean ascent gives MMIOERR_CANNOTSEEK when
// that end lies beyond what a position can name (a size near 0xFFFFFFFF from a damaged file);
// a dirty one reaches ends up to 4 GiB where the handle can (unbuffered files in the DLL), and
// fails where it cannot. Past 4 GiB the platform's positions wrap to small values that no
// ascent can tell from real ones: see riff::FormHolds (riff_toolkit.h).
MMRESULT RiffAscend(HMMIO hmmio, MMCKINFO *pck, UINT uFlags);
// The file's length in 64 bits, -1 when it cannot be learnt; the position stays. The
// platform's seeks answer 32-bit positions, wrapped past 4 GiB, so files of its own DOS
// procedure are measured through the file handle the procedure keeps; a buffer holding
// unwritten bytes is flushed first. Other procedures (memory files, a host's own) answer
// their seek to the end, read as unsigned 32 bits. Native files and memory files know theirs.
long long RiffFileSize(HMMIO hmmio);
// MMIO_CREATE | MMIO_READWRITE creates (truncates) a file, MMIO_READ and MMIO_READWRITE open
// one; null on failure. MMIO_DELETE removes the file and answers a null handle.
HMMIO RiffOpen(LPCSTR pszFile, DWORD dwFlags);
MMRESULT RiffClose(HMMIO hmmio, UINT uFlags);
// Sets the file's length to cb where the handle allows it: native files and memory files, and
// in the DLL files of the platform's own DOS procedure (a buffered one is flushed first).
// MMSYSERR_NOTSUPPORTED for other handles, MMIOERR_CANNOTWRITE when the cut fails. The
// position stays where it was, even when it now lies past the end.
MMRESULT RiffTruncate(HMMIO hmmio, LONG cb);
// Makes and opens (read and write, unbuffered) a new empty temporary file: in the current
// directory, else in the system's temporary folder. Its name goes to pszPath (cchPath bytes,
// MAX_PATH is enough); null when no file could be made. The caller closes it and removes it
// with RiffOpen(pszPath, MMIO_DELETE).
HMMIO RiffCreateTemp(char *pszPath, size_t cchPath);
// A chunk ID from the first four characters ("fmt ", "data"), case kept, spaces after a
// shorter text.
FOURCC RiffFourCC(LPCSTR psz);

#ifdef _WIN32
// For an export's whole run, the host's handle goes without its mmio buffer (written out
// first) and gets it back, of the same size, on the way out: Wine 8 answers a seek to the end
// of a buffered file with its length when it was opened, hiding what the host wrote since.
// Memory files keep theirs (it is the file). ok() is false when the buffer could not be
// written out; the handle then stays as it was.
class RiffBufferAside {
public:
    explicit RiffBufferAside(HMMIO hmmio);
    ~RiffBufferAside();
    RiffBufferAside(const RiffBufferAside &) = delete;
    RiffBufferAside &operator=(const RiffBufferAside &) = delete;
    bool ok() const { return m_fOk; }

private:
    HMMIO m_hmmio;
    MMIOINFO m_mi = {};
    bool m_fAside = false;
    bool m_fOk = true;
};
#endif

#ifndef _WIN32
// Native only: a file held in memory, for tests and fuzzing. The handle owns a copy of the
// bytes, grows on writes past the end, and is released by RiffClose.
HMMIO RiffOpenMemory(const void *pv, size_t cb);
// The bytes of a memory file as they stand; null (and 0) for a handle over a named file.
const BYTE *RiffMemoryData(HMMIO hmmio, size_t *pcb);
// Makes the n-th file operation from now fail (1 = the next one): a seek, read, write,
// descent, chunk creation, ascent or measure of the length on any handle, or the making of a
// temporary file; a failing
// write puts down the first half of its bytes first. 0 turns failures off. Lets tests reach
// every I/O failure path of the core.
void SetRiffFailure(int nth);
#endif
