// Reading the block chain of a voice file through the file I/O layer. Each routine returns an
// ErrorCode: 0, 70 (the file cannot be read: a header or parameters cut short, a failed read or
// seek, a block shorter than its kind's parameters) or 82 (not a voice file).
#pragma once
#include <vector>

#include "frame/riff_io.h"
#include "voc/voc_format.h"

// Reads the 26-byte header at offset 0 and checks its version and check word.
WORD CheckVoiceHeader(HMMIO hmmio);
// From the current position, finds sound block number nBlock (its low 16 bits count), or the
// next one for -1, and leaves the file at its first byte; *pbKind is its kind, or
// VOC_BLOCK_END when the chain (or the file) ends first.
WORD FindSoundBlock(HMMIO hmmio, BYTE *pbKind, LONG nBlock);
// For the sound block at the current position: fills the parameter buffer
// (VOC_PARAM_BYTES), gives the size of its sample data with every continuation block after it,
// and leaves the file behind the block and its continuations.
WORD ReadSoundBlockInfo(HMMIO hmmio, BYTE *pbParams, BYTE bKind, DWORD *pcbSize);
// Adds the lengths of the continuation blocks at the current position to *pcbSize and leaves
// the file at the first block of another kind.
WORD SumContinuationBlocks(HMMIO hmmio, DWORD *pcbSize);

// Moves the handle from *pqwAt (where it stands, in 64 bits) to qwTo by relative seeks, in
// steps a 32-bit offset can name, so that it reaches any offset past 2 GiB; false when a seek
// fails (*pqwAt then says where the handle stands).
bool MoveVoiceHandle(HMMIO hmmio, unsigned long long *pqwAt, unsigned long long qwTo);

// A run of sample bytes in the voice file.
struct VocExtent {
    unsigned long long qwOffset;
    DWORD cb;
};

// One sound block of a chain: what the chooser lists and where the copy finds its samples.
struct VocSoundBlock {
    BYTE bKind;
    BYTE abParams[VOC_PARAM_BYTES];  // as ReadSoundBlockInfo fills them
    bool fPcm;                       // uncompressed: its samples can be copied as they are
    DWORD cbSize;                    // sample bytes with its continuation blocks (at most ~0)
    VocExtent own;                   // its own sample data
    size_t iContinuation;            // its continuation blocks' data in VoiceChain::continuations
    size_t nContinuations;
};

// The sound blocks of a voice file in file order: their number is their index.
struct VoiceChain {
    std::vector<VocSoundBlock> blocks;
    std::vector<VocExtent> continuations;
};

// Reads the chain from offset 26 to its terminator (or the file's end) in one forward pass,
// through a small read window: the walk that lists the blocks, with the same codes (83 when
// the file holds no sound block, 64 when the table cannot grow). The handle is left anywhere.
WORD ReadVoiceChain(HMMIO hmmio, VoiceChain *pChain);
