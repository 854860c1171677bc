// What the PCM converter tests share: the six exports, byte areas fenced by guard bytes, one
// call of the converter the way a host makes it, and test signals.
#pragma once
#include <windows.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <vxwflt.h>

#include "common/bytes.h"
#include "common/pcm_model.h"
#include "common/wave_builder.h"

using pcm_model::Bytes;
using pcm_model::Format;

struct PcmExports {
    DWORD(WINAPI *pfnConvert)(LPPCMCONVERT);
    DWORD(WINAPI *pfnBufferRatio)(LPPCMCONVERT);
    float(WINAPI *pfnRatio)(LPPCMCONVERT);
    BOOL(WINAPI *pfnVxConvert)(LPPCMCONVERT);
    DWORD(WINAPI *pfnVxBufferRatio)(LPPCMCONVERT);
    float(WINAPI *pfnVxRatio)(LPPCMCONVERT);
};
// The exports by their export names; fails the test when one is missing.
const PcmExports &Pcm();

PCMWAVEFORMAT WaveFormat(const Format &f);
std::string FormatName(const Format &f);  // "stereo16_44100", usable in a test name

constexpr BYTE kGuardByte = 0xAA;

// cb bytes with guard bytes before and behind. cbFront shifts the area's alignment.
class GuardedArea {
public:
    explicit GuardedArea(size_t cb, size_t cbFront = 16, BYTE bFill = 0);
    BYTE *data() { return v_.data() + cbFront_; }
    size_t size() const { return cb_; }
    Bytes Contents() const;
    void Assign(const Bytes &b);  // copies b to the front of the area
    bool GuardsIntact() const;

private:
    static constexpr size_t kBack = 64;
    size_t cb_;
    size_t cbFront_;
    std::vector<BYTE> v_;
};

// The two history areas of one stream, zeroed (silence, position 0) at its start.
struct PcmHistories {
    GuardedArea right{PCM_HISTORY_BYTES, 8};
    GuardedArea left{PCM_HISTORY_BYTES, 24};
};

enum class PcmEntry { Plain, Prefixed };

struct PcmCall {
    DWORD dwResult = 0;
    DWORD cbBufferRatio = 0;
    DWORD cbDst = 0;
    DWORD cbSrcAfter = 0;
    Bytes dst;       // the first cbDst bytes of pDst (as many as the buffer holds)
    Bytes srcAfter;  // all of pSrc after the call
    Bytes dstAll;    // all of pDst after the call
    bool fSrcGuards = false;
    bool fDstGuards = false;
};

// One call: pSrc and pDst sized exactly cbSrc x the DLL's buffer ratio (or cbBuffer when
// nonzero), guarded, pDst filled with bDstFill; misalign shifts the two buffers' addresses.
PcmCall RunPcm(const Format &src, const Format &dst, bool fFilter, const Bytes &in,
               PcmHistories &hist, PcmEntry entry = PcmEntry::Plain, unsigned misalign = 0,
               size_t cbBuffer = 0, HWND hwndOwner = nullptr, BYTE bDstFill = 0x5A);

// Whole frames of a test signal, each channel distinct: noise, full-scale square waves that
// drive the filter's limits, extremes, ramps and silence in turn.
Bytes MakeSignal(const Format &f, size_t nFrames, unsigned seed);

// Little-endian words to bytes and back.
Bytes Words(const std::vector<int> &w);
std::vector<int> ToWords(const Bytes &b);

// Equal bytes, or a message with both sizes and the first differing offset.
using vxtest::SameBytes;
