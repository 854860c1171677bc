/*
 * Converts buffers of PCM between channel counts, sample widths and rates, one whole pass per
 * step. Convert drives it: channels are averaged down and the width changed first, then the rate
 * step runs at the destination width, and a mono to stereo expansion comes last. The rate step
 * either drops or repeats frames or runs a low-pass filter over each channel. The filter's rings
 * live in the caller's Stream, so buffers of one stream must be converted in order with the same
 * Stream.
 */
#include "common/pcm_model.h"

#include <algorithm>

namespace pcm_model {

namespace {

// Half-band low-pass, 1/32768 units, symmetric about index 16; the odd taps alternate in sign
// and all even ones but the centre are zero. Sum 32722.
constexpr std::array<int32_t, 33> kTaps = {0, -69,  0, 152,   0, -309,  0,     564,   0, -976,
                                           0, 1688, 0, -3225, 0, 10344, 16384, 10344, 0, -3225,
                                           0, 1688, 0, -976,  0, 564,   0,     -309,  0, 152,
                                           0, -69,  0};
// The order of the running sum matters where the 16-bit limit cuts it short.
constexpr std::array<unsigned, 17> kTapOrder = {1,  3,  5,  7,  9,  11, 13, 15, 16,
                                                17, 19, 21, 23, 25, 27, 29, 31};
// 2^30 - 4, so that after the shift by 15 in FilterOutput the two limits become 32767 and -32768,
// which just fit a word.
constexpr int32_t kSumLimit = 1073741820;

bool IsNominal(unsigned nRate)
{
    return nRate == 11025 || nRate == 22050 || nRate == 44100;
}

// The cast to int16_t restores the sign: bytes FF FF give -1, not 65535. The caller makes sure
// that i + 1 is inside b.
int32_t Word(const Bytes &b, size_t i)
{
    return static_cast<int16_t>(static_cast<uint16_t>(b[i] | (b[i + 1] << 8)));
}

void PutWord(Bytes &b, int32_t v)
{
    b.push_back(static_cast<uint8_t>(v & 0xFF));
    b.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

// Averages each left and right pair. The division rounds toward zero, so words -3 and 0 give -1; a
// trailing incomplete frame is dropped.
Bytes ReduceChannels(const Bytes &in, unsigned nBits)
{
    Bytes out;
    if (nBits == 8) {
        for (size_t i = 0; i + 2 <= in.size(); i += 2)
            out.push_back(static_cast<uint8_t>((in[i] + in[i + 1]) / 2));
    } else {
        for (size_t i = 0; i + 4 <= in.size(); i += 4)
            PutWord(out, (Word(in, i) + Word(in, i + 2)) / 2);
    }
    return out;
}

Bytes ExpandChannels(const Bytes &in, unsigned nBits)
{
    Bytes out;
    size_t cbUnit = nBits == 8 ? 1 : 2;
    for (size_t i = 0; i + cbUnit <= in.size(); i += cbUnit)
        for (int copy = 0; copy < 2; ++copy)
            out.insert(out.end(), in.begin() + i, in.begin() + i + cbUnit);
    return out;
}

// Bytes are unsigned around 128 and words signed around 0. Word -1 becomes 127, since the shift
// rounds down; byte 255 becomes 32512 and byte 0 becomes -32768.
Bytes ChangeWidth(const Bytes &in, unsigned nFromBits)
{
    Bytes out;
    if (nFromBits == 16) {
        for (size_t i = 0; i + 2 <= in.size(); i += 2)
            out.push_back(static_cast<uint8_t>((Word(in, i) >> 8) + 128));
    } else {
        for (uint8_t b : in)
            PutWord(out, (b - 128) * 256);
    }
    return out;
}

// Unfiltered decimation. With 4-byte frames and a factor of 2, bytes 4 to 7 of each 8 are kept; an
// incomplete last group yields nothing.
Bytes KeepLastOfGroups(const Bytes &in, size_t cbFrame, unsigned nFactor)
{
    Bytes out;
    size_t cbGroup = cbFrame * nFactor;
    for (size_t i = 0; i + cbGroup <= in.size(); i += cbGroup)
        out.insert(out.end(), in.begin() + i + cbGroup - cbFrame, in.begin() + i + cbGroup);
    return out;
}

Bytes RepeatFrames(const Bytes &in, size_t cbFrame, unsigned nFactor)
{
    Bytes out;
    for (size_t i = 0; i + cbFrame <= in.size(); i += cbFrame)
        for (unsigned copy = 0; copy < nFactor; ++copy)
            out.insert(out.end(), in.begin() + i, in.begin() + i + cbFrame);
    return out;
}

// Overwrites the oldest sample and leaves pos on the next oldest. At 16 bits pos goes 62, 64, 0,
// so it is halved to index the array.
void Push(Ring &ring, int32_t sample, unsigned nBits)
{
    uint16_t step = nBits == 16 ? 2 : 1;
    uint16_t n = nBits == 16 ? 66 : 33;
    ring.aSample[ring.pos / step] = sample;
    ring.pos = RingAdd(static_cast<uint16_t>(ring.pos), step, n);
}

// Tap k meets the sample k places after the oldest one, which pos points at once Push has run. At
// 16 bits with pos 60, tap 16 reads (60 + 32) % 66 = 26, slot 13.
int32_t FilterOutput(const Ring &ring, unsigned nBits)
{
    uint16_t step = nBits == 16 ? 2 : 1;
    uint16_t n = nBits == 16 ? 66 : 33;
    int32_t sum = 0;
    for (unsigned k : kTapOrder) {
        unsigned slot = RingAdd(static_cast<uint16_t>(ring.pos), static_cast<uint16_t>(k * step),
                                n) /
                        step;
        int32_t product = kTaps[k] * ring.aSample[slot];
        if (nBits == 16) {
            int64_t total = static_cast<int64_t>(sum) + product;
            if (sum > 0 && product > 0 && total > kSumLimit) {
                // The remaining taps are skipped, even those that would have pulled the sum back
                // under the limit.
                sum = kSumLimit;
                break;
            }
            if (sum < 0 && product < 0 && total < -kSumLimit) {
                sum = -kSumLimit;
                break;
            }
        }
        sum += product;
    }
    // Rounds down. The taps sum to slightly less than 32768, so a steady input of 1000 settles at
    // 998.
    int32_t out = sum >> 15;
    if (nBits == 16)
        return out;
    // The absolute taps add up to 51038, so an 8-bit result can reach about 197 and has to be
    // clamped before the offset is restored.
    return std::clamp(out, -128, 127) + 128;
}

// Takes the frame count from the first channel, so there must be at least one and the others must
// be as long.
Bytes Interleave(const std::vector<std::vector<int32_t>> &channels, unsigned nBits)
{
    Bytes out;
    for (size_t i = 0; i < channels[0].size(); ++i)
        for (const std::vector<int32_t> &c : channels) {
            if (nBits == 16)
                PutWord(out, c[i]);
            else
                out.push_back(static_cast<uint8_t>(c[i]));
        }
    return out;
}

}  // namespace

// The samples of one channel in ring form, from whole frames only.
std::vector<int32_t> ChannelSamples(const Bytes &in, unsigned nBits, unsigned nChannels,
                                    unsigned iChannel)
{
    size_t cbSample = nBits / 8;
    size_t cbFrame = cbSample * nChannels;
    std::vector<int32_t> samples;
    for (size_t i = 0; i + cbFrame <= in.size(); i += cbFrame) {
        size_t at = i + iChannel * cbSample;
        samples.push_back(nBits == 16 ? Word(in, at) : in[at] - 128);
    }
    return samples;
}

namespace {

std::vector<int32_t> DecimateChannel(const std::vector<int32_t> &samples, Ring &ring,
                                     unsigned nBits, unsigned nFactor)
{
    std::vector<int32_t> out;
    // Counting restarts with each call: five samples at a factor of 2 give two outputs, and the
    // fifth remains as history without counting toward the next call's first group.
    unsigned nInGroup = 0;
    for (int32_t s : samples) {
        Push(ring, s, nBits);
        if (++nInGroup == nFactor) {
            out.push_back(FilterOutput(ring, nBits));
            nInGroup = 0;
        }
    }
    return out;
}

std::vector<int32_t> InterpolateChannel(const std::vector<int32_t> &samples, Ring &ring,
                                        unsigned nBits, unsigned nFactor)
{
    std::vector<int32_t> out;
    for (int32_t s : samples)
        for (unsigned i = 0; i < nFactor; ++i) {
            Push(ring, s, nBits);
            out.push_back(FilterOutput(ring, nBits));
        }
    return out;
}

}  // namespace

std::vector<int32_t> FilterChannel(const std::vector<int32_t> &samples, Ring &ring, unsigned nBits,
                                   unsigned nFactor, bool fInterpolate)
{
    return fInterpolate ? InterpolateChannel(samples, ring, nBits, nFactor)
                        : DecimateChannel(samples, ring, nBits, nFactor);
}

uint16_t RingAdd(uint16_t a, uint16_t b, uint16_t n)
{
    return static_cast<uint16_t>(static_cast<uint16_t>(a + b) % n);
}

// Equal rates pass whatever they are. Otherwise the destination must be exactly 11025, 22050 or
// 44100, while the source is first rounded by NominalRate.
bool Supported(const Format &src, const Format &dst)
{
    auto fine = [](const Format &f) {
        return (f.nChannels == 1 || f.nChannels == 2) && (f.nBits == 8 || f.nBits == 16);
    };
    if (!fine(src) || !fine(dst))
        return false;
    return src.nRate == dst.nRate ||
           (IsNominal(NominalRate(src.nRate, dst.nRate)) && IsNominal(dst.nRate));
}

// The bounds lie about midway between neighbouring rates: 8000 counts as 11025, 33075 still as
// 22050 and 33076 as 44100.
unsigned NominalRate(unsigned nSrcRate, unsigned nDstRate)
{
    if (nSrcRate == nDstRate)
        return nSrcRate;
    if (nSrcRate < 16537)
        return 11025;
    if (nSrcRate <= 33075)
        return 22050;
    return 44100;
}

// The real source rate picks the direction and the nominal one the quotient, which for supported
// pairs with differing rates is 1, 2 or 4. From 8000 to 22050 it is 22050 / 11025 = 2.
uint16_t RateFactor(const Format &src, const Format &dst)
{
    unsigned nominal = NominalRate(src.nRate, dst.nRate);
    unsigned q = src.nRate > dst.nRate ? nominal / dst.nRate : dst.nRate / nominal;
    return static_cast<uint16_t>(q);
}

// Output bytes per input byte: 8-bit mono at 11025 to 16-bit stereo at 22050 gives 8.
float Ratio(const Format &src, const Format &dst)
{
    uint32_t num = dst.nChannels * dst.nBits * dst.nRate;
    uint32_t den = src.nChannels * src.nBits * NominalRate(src.nRate, dst.nRate);
    return static_cast<float>(num) / static_cast<float>(den);
}

uint32_t BufferRatio(const Format &src, const Format &dst)
{
    float r = Ratio(src, dst);
    // Written as a negated test so that a NaN also ends up as 2. Larger ratios lose their fraction
    // in the cast.
    if (!(r >= 2.0f))
        r = 2.0f;
    return static_cast<uint32_t>(r);
}

// Averaging comes first, at the source width, and the order shows in the result: words 255 and 257
// average to 256 and become byte 129, whereas narrowing first would give 128 and 129, averaging to
// 128.
Bytes BeforeRateStep(const Format &src, const Format &dst, const Bytes &in)
{
    Bytes work = in;
    if (src.nChannels > dst.nChannels)
        work = ReduceChannels(work, src.nBits);
    if (src.nBits != dst.nBits)
        work = ChangeWidth(work, src.nBits);
    return work;
}

Result Convert(const Format &src, const Format &dst, bool fFilter, const Bytes &in, Stream &stream)
{
    Result r{};
    Bytes work = BeforeRateStep(src, dst, in);
    // A channel expansion does not count here, as it is written only to dst.
    r.fCopiedBack = src.nChannels > dst.nChannels || src.nBits != dst.nBits;

    if (src.nRate != dst.nRate) {
        r.fCopiedBack = true;
        unsigned nFactor = RateFactor(src, dst);
        bool fStereo = src.nChannels == 2 && dst.nChannels == 2;
        unsigned nChannels = fStereo ? 2 : 1;
        bool fDown = src.nRate > dst.nRate;
        if (!fFilter) {
            size_t cbFrame = nChannels * dst.nBits / 8;
            work = fDown ? KeepLastOfGroups(work, cbFrame, nFactor)
                         : RepeatFrames(work, cbFrame, nFactor);
        } else {
            std::vector<std::vector<int32_t>> channels;
            for (unsigned c = 0; c < nChannels; ++c) {
                // Data that is mono at this point, including stereo just reduced and mono yet to
                // be expanded, runs through the right ring.
                Ring &ring = fStereo && c == 0 ? stream.left : stream.right;
                std::vector<int32_t> samples = ChannelSamples(work, dst.nBits, nChannels, c);
                channels.push_back(FilterChannel(samples, ring, dst.nBits, nFactor, !fDown));
            }
            work = Interleave(channels, dst.nBits);
            r.fRightHistory = true;
            r.fLeftHistory = fStereo;
        }
    }

    if (r.fCopiedBack)
        r.work = work;
    // Expanding after the rate step means that a mono source is filtered once and both output
    // channels are identical.
    r.dst = src.nChannels < dst.nChannels ? ExpandChannels(work, dst.nBits) : work;
    return r;
}

}  // namespace pcm_model
