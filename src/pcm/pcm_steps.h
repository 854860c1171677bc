// Internal interface of the PCM converter: the steps that PCMToPCM runs in its fixed order
// (channel reduction, width, rate, channel expansion), the half-band filter, and the hook the
// tests use to hold each filter kernel against the others.
//
// Every step reads pcc->cbSrc bytes from pcc->pSrc, writes its result into pcc->pDst from the
// first byte and returns the number of bytes it wrote (whole output units only: a trailing
// partial unit or an incomplete group of frames gives nothing). A step never changes the block;
// the dispatcher carries the counts. With fCopyBack the step also leaves its result over the
// start of pSrc (the dispatcher's copy back) as it goes: a shrinking step copies each
// cache-sized piece back, a growing one stores every result into both buffers (pcm_pieces.h).
#pragma once
#include <cstddef>
#include <cstdint>

#include <vxwflt.h>

// Stereo to mono at the source width, or mono to stereo at the destination width.
DWORD ConvertChannels(const PCMCONVERT *pcc, bool fCopyBack);
// 16 to 8 bits or 8 to 16 bits, sample by sample.
DWORD ConvertSampleWidth(const PCMCONVERT *pcc, bool fCopyBack);
// Keeps the last frame of every group of wFactor frames.
DWORD DecimateFast(const PCMCONVERT *pcc, WORD wFactor, bool fCopyBack);
// Writes every frame wFactor times in a row.
DWORD RepeatFast(const PCMCONVERT *pcc, WORD wFactor, bool fCopyBack);
// Half-band filtered rate change, one pass per channel through the history areas. Return 0
// with *pcbWritten set, or VXERR_OUTOFMEMORY (nothing read or written) when the working block
// cannot be had. wFactor must not be 0.
WORD DecimateFiltered(const PCMCONVERT *pcc, WORD wFactor, DWORD *pcbWritten);
WORD InterpolateFiltered(const PCMCONVERT *pcc, WORD wFactor, DWORD *pcbWritten);

// Ring arithmetic: (a + b) mod n on 16 bits, and a - b brought into 0 to n - 1.
WORD RingAdd(WORD a, WORD b, WORD n);
WORD RingSub(WORD a, WORD b, WORD n);

// The 33 coefficients of the half-band filter, in units of 1/32768.
extern const LONG HalfBandTaps[33];
constexpr size_t HALFBAND_TAPS = 33;
// Size of a history area and of the working block.
constexpr size_t PCM_RING_BYTES = 150;
// Offset in a history area of the ring position (a little-endian word, 0 to 32).
constexpr size_t PCM_RING_POSITION = 66;

// The filter kernel of the filtered steps (vector kernels serve every factor of 1, 2 and 4;
// SCALAR is the plain window-by-window filter); AUTO, the default, takes the best the processor
// has. Returns false, selecting nothing, when the processor lacks the kernel.
enum HalfBandKernel { HALFBAND_AUTO, HALFBAND_SCALAR, HALFBAND_SSE2, HALFBAND_AVX2 };
bool SelectHalfBandKernel(HalfBandKernel kernel);
