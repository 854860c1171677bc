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
#include <cstdint>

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

// Where a piece of the conversions goes in the transfer buffer, and how long it may be.
//
// The system copies a write into the file's cached pages with one long string move, which on
// the processors measured here ran a sixth to a third slower when the bytes it stores lay a
// few bytes ahead of the bytes it loads, counted within a 4 KiB page (each load then waits on
// an earlier store that shares its low address bits), and up to a few per cent slower
// anywhere in the page's first half. Where the buffer's block lands is the heap's
// choice, so a copy from the block's start was fast or slow by luck. The piece goes instead
// where its bytes lie kTransferLead bytes past their file offset's place in a page, so that
// the stores trail the loads; the block's first bytes before it go unused.
//
// A piece also ends where a piece grid of the file written ends (kTransferPiece, a whole
// number of pages that leaves room for the placement), so that the writes after the first
// start on page boundaries, which file systems take faster than writes that straddle pages,
// and so that the pieces are the same whatever the block's address.
constexpr DWORD kTransferPage = 4096;
constexpr DWORD kTransferLead = 512;
constexpr DWORD kTransferPiece = VOC_TRANSFER_BYTES - kTransferPage;

struct TransferPlace {
    BYTE *pb;       // where the piece's first byte goes
    DWORD cbPiece;  // at most the bytes wanted, ending on the piece grid
};

inline TransferPlace PlaceInTransfer(BYTE *pbBuffer, unsigned long long qwWritePos, DWORD cbWanted)
{
    const DWORD dwAddress = static_cast<DWORD>(reinterpret_cast<uintptr_t>(pbBuffer) %
                                               kTransferPage);
    const DWORD dwInPage = static_cast<DWORD>(qwWritePos % kTransferPage);
    const DWORD cbSkip = (dwInPage + kTransferLead + kTransferPage - dwAddress) % kTransferPage;
    const DWORD cbToGrid = kTransferPiece - static_cast<DWORD>(qwWritePos % kTransferPiece);
    return {pbBuffer + cbSkip, cbWanted < cbToGrid ? cbWanted : cbToGrid};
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
