// The rules of RIFF files that the library's readers and writers share, on top of the file
// I/O layer: little-endian fields, the pad byte, chunk ends counted in 64 bits, the last
// position the platform can name, and a bounded walk over a container's chunks.
#pragma once
#include "frame/riff_io.h"

namespace riff {

// File positions are signed 32 bits on the platform: no byte past this one can be reached.
inline constexpr long long kLastPos = 0x7FFFFFFF;

inline WORD GetLE16(const BYTE *pb)
{
    return WORD(pb[0] | pb[1] << 8);
}

inline DWORD GetLE32(const BYTE *pb)
{
    return DWORD(pb[0]) | DWORD(pb[1]) << 8 | DWORD(pb[2]) << 16 | DWORD(pb[3]) << 24;
}

inline void PutLE16(BYTE *pb, WORD w)
{
    pb[0] = BYTE(w);
    pb[1] = BYTE(w >> 8);
}

inline void PutLE32(BYTE *pb, DWORD dw)
{
    for (int i = 0; i < 4; ++i)
        pb[i] = BYTE(dw >> (8 * i));
}

// The zero byte that follows a chunk of odd size.
inline constexpr DWORD PadBytes(unsigned long long cb)
{
    return DWORD(cb & 1);
}

inline constexpr bool IsContainer(FOURCC ckid)
{
    return ckid == FOURCC_RIFF || ckid == FOURCC_LIST;
}

// Where the chunk's data and pad end, without wrapping.
inline constexpr long long ChunkEnd(const MMCKINFO &ck)
{
    return (long long)ck.dwDataOffset + ck.cksize + PadBytes(ck.cksize);
}

// Whether a file of llFileEnd bytes holds all of the chunk's data, as its size says: asked
// before anything is allocated for it, so that a damaged size never asks for a block the file
// cannot fill.
inline bool FileHolds(const MMCKINFO &ck, long long llFileEnd)
{
    return (long long)ck.dwDataOffset + ck.cksize <= llFileEnd;
}

// The bytes of the chunk's data that a file of llFileEnd bytes holds.
inline DWORD HeldBytes(const MMCKINFO &ck, long long llFileEnd)
{
    const long long llHeld = llFileEnd - (long long)ck.dwDataOffset;
    return llHeld <= 0 ? 0 : llHeld < (long long)ck.cksize ? DWORD(llHeld) : ck.cksize;
}

// The size a writer leaves in a RIFF or data chunk when it cannot seek back to write the real
// one (a recorder writing to a pipe): the chunk then ends where what encloses it ends.
inline constexpr DWORD kSizeUnknown = 0xFFFFFFFF;

// Where the chunk's data end: by its size, or for a size left unknown, at llEnclosingEnd (the
// parent's data end, or the file's for a form).
inline long long DataEnd(const MMCKINFO &ck, long long llEnclosingEnd)
{
    const long long llData = ck.dwDataOffset;
    if (ck.cksize == kSizeUnknown)
        return llEnclosingEnd > llData ? llEnclosingEnd : llData;
    return llData + ck.cksize;
}

// The bytes of the chunk's data to read: its size, or for a size left unknown, what the file
// holds of it. The position stays.
DWORD DataBytes(HMMIO hmmio, const MMCKINFO &ck);

// What a step of a walk met.
enum Step {
    STEP_FOUND,
    STEP_END,       // no further header lies wholly within the walk's extent
    STEP_FAILED,    // a seek or read failed where the extent holds a header
    STEP_TOO_LARGE, // the next header lies past the last position the platform can name
};

// A walk over the chunks of one extent, in file order. Its limit is the parent's data end as
// its size says, or the file's end where that size runs past it: a size from a pipe-written
// or cut file ends with the file. All sums are 64-bit.
struct Cursor {
    HMMIO hmmio;
    long long llNext;     // where the next header begins
    long long llLimit;
    long long llFileEnd;
    bool fOverrun;        // a chunk met so far runs past the end of the file
};

// A chunk as a walk found it: the record as the file has it (dwDataOffset behind the header,
// fccType 0 unless a RIFF or LIST of 4 bytes or more holds one within the extent), and where
// its data end within the walk's limit.
struct Found {
    MMCKINFO ck;
    long long llDataEnd;  // dwDataOffset + cksize, cut to the walk's limit
    bool fOverrun;        // its size runs past the end of the file
};

// The walk over the children of a container found by a walk: behind its type.
Cursor ChildCursor(const Cursor &parent, const Found &container);
// The next chunk; the file then stands at its data (behind a container's type).
Step NextChunk(Cursor *pc, Found *pf);
// The next chunk with that ID and, when fccType is not 0, that type.
Step FindChunk(Cursor *pc, FOURCC ckid, FOURCC fccType, Found *pf);

// The first top-level RIFF form of type WAVE of a file of llFileEnd bytes (RiffFileSize), found
// from offset 0; *pc then walks its chunks. STEP_END when there is none.
Step FindWaveForm(HMMIO hmmio, long long llFileEnd, Found *pfForm, Cursor *pc);
// The first chunk with that ID in the file's WAVE form; the file then stands at its data.
// STEP_END when the form or the chunk is missing (*pfForm tells which: its ckid is 0 without
// a form); STEP_FAILED also when the file's length cannot be learnt.
Step FindWaveChunk(HMMIO hmmio, FOURCC ckid, Found *pfForm, Found *pf);

} // namespace riff
