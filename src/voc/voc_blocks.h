// Reading the block chain of a voice file through the file I/O layer. Each routine returns an
// ErrorCode: 0, 70 (the file cannot be read: a header or parameters cut short, a failed read or
// seek, a block shorter than its kind's parameters) or 82 (not a voice file).
#pragma once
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
