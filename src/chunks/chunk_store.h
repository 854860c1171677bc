// Chunk preservation: before an edit, the chunks of a wave file that an editor does not handle
// are copied into a store file (a RIFF WAVE form of their own); after the edit they are appended
// from it to the file the editor wrote. Only the top-level chunks of a WAVE form are looked at;
// a LIST travels whole. Each operation returns an ErrorCode and shows nothing.
#pragma once
#include "frame/riff_io.h"

enum ChunkClass {
    CHUNK_SKIPPED,  // fmt, data, fact, cue, JUNK, PAD: the editor writes or drops them itself
    CHUNK_COUNTED,  // any other ID: lost by the edit, counted by Preserve, passed on by Restore
    CHUNK_COPIED,   // LIST, DISP, plst, inst: kept by both
};

ChunkClass ClassifyChunk(FOURCC ckid);

// Writes, from offset 0 of the store, a WAVE form holding the source's LIST, DISP, plst and inst
// chunks in their order, and counts in *pwUnknown (16 bits, held at 65535) the chunks it loses.
// The store is not shortened. 61 when the source has no WAVE form, 64, 70 when a copied chunk's
// data is cut short or cannot be read, 71 when the store cannot be written, 73 when a chunk
// lies past the 2 GiB the platform's positions reach. After a failure the store holds what was
// copied so far and *pwUnknown what was counted.
WORD PreserveChunks(HMMIO hmmioSrc, HMMIO hmmioStore, WORD *pwUnknown);

// Appends every chunk of the store's form that is not skipped, in its order, at the end of the
// destination's form, and makes the form's size cover them. The form ends where its size says
// (or at the end of the file, when the size runs past it); bytes behind it are overwritten as
// far as the chunks reach, and any left over stay outside the form. 61 when either file has no
// WAVE form (or the destination's is too short to hold its type), 64, 70, 71; 73 when the
// destination is, or would become, longer than the platform's positions reach; 74 when a chunk
// of the destination's form runs past the end of the file (a writer that could not seek back
// left its size unknown), since the chunks would land within its extent.
// A failure leaves the destination as it was: nothing is written before the store has been
// walked; after writing began, the old bytes behind the form and the old size are put back and
// the file is cut to its old length. Where the handle cannot be cut (a memory file of the
// platform, a custom I/O procedure) the bytes appended so far stay behind the old end, outside
// the restored form.
WORD RestoreChunks(HMMIO hmmioStore, HMMIO hmmioDst);

// Copies the chunk that was just entered in hmmioFrom (the position at its data, behind the
// type of a LIST or RIFF) into a new chunk at hmmioTo's position, through one global block of
// the chunk's size, and leaves hmmioTo behind the new chunk and its pad. 64, 70, 71.
WORD CopyChunk(HMMIO hmmioFrom, HMMIO hmmioTo, const MMCKINFO *pck);
