// A plain reference model of the PCM converter, written for the tests and sharing nothing with
// the library: one step at a time over byte vectors, the filter over a 33-slot ring stepped
// with RingAdd, no tricks. The DLL's output bytes (Wine suite) and the core's filter kernels
// (native suite, through pcm_reference.h) are compared with it.
#pragma once
#include <array>
#include <cstdint>
#include <vector>

namespace pcm_model {

using Bytes = std::vector<uint8_t>;

struct Format {
    unsigned nChannels;
    unsigned nRate;
    unsigned nBits;
};

// One channel's filter state: 33 samples (8-bit data as byte - 128, 16-bit data as the word)
// and the position the next sample goes to. At 16 bits the position counts bytes (0..64, even),
// at 8 bits slots, exactly as the ring arithmetic is described.
struct Ring {
    std::array<int32_t, 33> aSample{};
    unsigned pos = 0;
};

// The filter state of one stream, kept by the caller between buffers like the two history areas.
struct Stream {
    Ring left;   // left channel of stereo data
    Ring right;  // right channel of stereo data, or the only channel of mono data
};

struct Result {
    Bytes dst;           // the cbDst bytes of pDst
    bool fCopiedBack;    // a channel reduction, width or rate step ran: pSrc then holds...
    Bytes work;          // ...these bytes (the data before a channel expansion)
    bool fRightHistory;  // the filtered rate step used pHistory
    bool fLeftHistory;   // ... and pHistoryLeft
};

bool Supported(const Format &src, const Format &dst);
unsigned NominalRate(unsigned nSrcRate, unsigned nDstRate);
uint16_t RateFactor(const Format &src, const Format &dst);
float Ratio(const Format &src, const Format &dst);
uint32_t BufferRatio(const Format &src, const Format &dst);

uint16_t RingAdd(uint16_t a, uint16_t b, uint16_t n);

// One call of the converter on a supported pair.
Result Convert(const Format &src, const Format &dst, bool fFilter, const Bytes &in, Stream &stream);

// The samples of channel iChannel of whole frames, in ring form (8-bit data as byte - 128).
std::vector<int32_t> ChannelSamples(const Bytes &in, unsigned nBits, unsigned nChannels,
                                    unsigned iChannel);
// The filtered rate step on one channel's samples through its ring: decimating, an output
// after every group of nFactor samples (an incomplete group stays in the ring); interpolating,
// each sample pushed nFactor times with an output after every push. Outputs are words at 16
// bits and stored bytes (value + 128, clamped) at 8 bits.
std::vector<int32_t> FilterChannel(const std::vector<int32_t> &samples, Ring &ring, unsigned nBits,
                                   unsigned nFactor, bool fInterpolate);

// The data as it stands before the rate step (channel reduction and width change done).
Bytes BeforeRateStep(const Format &src, const Format &dst, const Bytes &in);

}  // namespace pcm_model
