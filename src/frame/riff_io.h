// The library's file I/O layer: chunk-level access to RIFF files through handles that the
// host opened. In the DLL these are the platform's mmio handles and the operations forward to
// WINMM, adding what the platform may leave out (a search never leaves its parent's extent;
// an ascent always leaves an odd chunk padded). The native build implements the same
// operations over POSIX files and memory.
#pragma once
#ifdef _WIN32
#include <windows.h>
#include <mmsystem.h>
#else
#include "platform_types.h"
#endif

// New position, or -1. origin: 0 start, 1 current, 2 end.
LONG RiffSeek(HMMIO hmmio, LONG lOffset, int iOrigin);
// Bytes read: all of cb while data lasts, fewer (0 at the end) at the end, -1 on failure.
LONG RiffRead(HMMIO hmmio, void *pv, LONG cb);
// Bytes written; anything but cb is a failure.
LONG RiffWrite(HMMIO hmmio, const void *pv, LONG cb);
// 0 when found, the file then at the chunk's data (behind the type of RIFF and LIST).
// With a parent the search stays within the parent's data.
MMRESULT RiffDescend(HMMIO hmmio, MMCKINFO *pck, const MMCKINFO *pckParent, UINT uFlags);
// Writes a chunk header with pck->cksize at the current position; pck->dwFlags = MMIO_DIRTY.
MMRESULT RiffCreateChunk(HMMIO hmmio, MMCKINFO *pck, UINT uFlags);
// Leaves the chunk; with MMIO_DIRTY the current position ends its data, the size field is
// rewritten when it differs and an odd size gets its zero pad byte.
MMRESULT RiffAscend(HMMIO hmmio, MMCKINFO *pck, UINT uFlags);
// MMIO_CREATE | MMIO_READWRITE creates (truncates) a file, MMIO_READ opens one, MMIO_DELETE
// removes it (and answers a null handle).
HMMIO RiffOpen(LPCSTR pszFile, DWORD dwFlags);
MMRESULT RiffClose(HMMIO hmmio, UINT uFlags);
// A chunk ID from four characters ("fmt ", "data"), case kept.
FOURCC RiffFourCC(LPCSTR psz);

#ifndef _WIN32
// Native only: a file held in memory, for tests and fuzzing. The handle owns a copy of the
// bytes, grows on writes past the end, and is released by RiffClose.
HMMIO RiffOpenMemory(const void *pv, size_t cb);
// The bytes of a memory file as they stand.
const BYTE *RiffMemoryData(HMMIO hmmio, size_t *pcb);
#endif
