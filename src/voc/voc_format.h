// The voice (VOC) file format: a 26-byte header, then a chain of typed blocks ending in a
// terminator. All numbers are little-endian.
//
// Header: offset 0, 19 bytes of magic text; 19, 0x1A; 20, 16-bit offset of the first block
// (written as 26); 22, 16-bit version (major in the high byte; written as 0x0114); 24, 16-bit
// check word, ~version + 0x1234 (written as 0x111F). Readers trust the check word alone and
// always take the first block at 26.
//
// Block header: kind byte, then the body's length as a 24-bit number; a terminator is the
// kind byte alone.
#pragma once
#include "frame/riff_toolkit.h"

#define VOC_HEADER_BYTES   26
#define VOC_BLOCK_HEADER   4
#define VOC_PARAM_BYTES    16       // the caller's parameter buffer: block header and parameters
#define VOC_TRANSFER_BYTES 0x20000  // the conversions move samples in pieces of this size

#define VOC_BLOCK_END       0  // no length bytes
#define VOC_BLOCK_SOUND     1  // time constant, pack, then samples
#define VOC_BLOCK_CONTINUE  2  // more samples of the sound block before it
#define VOC_BLOCK_EXTENDED  8  // 16-bit time constant, pack, mode; then a kind-1 block
#define VOC_BLOCK_SOUND_NEW 9  // rate, bits, channels, format, 4 reserved; then samples

// Parameters of each kind, after the block header.
#define VOC_SOUND_PARAMS     2
#define VOC_EXTENDED_PARAMS  4
#define VOC_SOUND_NEW_PARAMS 12

#define VOC_PACK_PCM8    0  // bPack of kinds 1 and 8
#define VOC_FORMAT_PCM8  0  // wFormat of kind 9
#define VOC_FORMAT_PCM16 4

// Offsets inside the parameter buffer (each parameter 4 bytes further on than in the body).
#define VOCP_KIND         0
#define VOCP_SOUND_TC     4  // kind 1: bTimeConstant
#define VOCP_SOUND_PACK   5
#define VOCP_EXT_TC       4  // kind 8: wTimeConstant
#define VOCP_EXT_PACK     6
#define VOCP_EXT_MODE     7
#define VOCP_NEW_RATE     4  // kind 9: dwSampleRate
#define VOCP_NEW_BITS     8
#define VOCP_NEW_CHANNELS 9
#define VOCP_NEW_FORMAT   10

// A piece of at most cbPiece bytes to write at file offset qwPos, cut so that it ends on a
// multiple of the transfer size: the writes after it then start on those boundaries, which
// some file systems take far faster than writes that straddle their pages.
inline DWORD PieceToBoundary(unsigned long long qwPos, DWORD cbPiece)
{
    DWORD cbToBoundary = VOC_TRANSFER_BYTES - static_cast<DWORD>(qwPos % VOC_TRANSFER_BYTES);
    return cbPiece < cbToBoundary ? cbPiece : cbToBoundary;
}

// What a sound block's parameters say about its samples.
struct VocBlockFormat {
    DWORD nSamplesPerSec;
    WORD nChannels;
    WORD wBitsPerSample;
    bool fPcm;  // uncompressed: laid out as a wave file's data
};

// From a parameter buffer filled by ReadSoundBlockInfo for a block of the given kind.
VocBlockFormat VoiceBlockFormat(const BYTE *pbParams, BYTE bKind);
