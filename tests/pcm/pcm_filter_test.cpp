// The half-band filtered rate steps: exact outputs, streams split across buffers, channel
// separation, the history layout, and every kernel against the plain ring implementation.
#include <algorithm>
#include <array>
#include <functional>

#include "pcm/pcm_halfband.h"
#include "pcm/pcm_reference.h"
#include "pcm/pcm_test_util.h"

namespace {

using namespace pcm_test;

// Takes the value first and the count second, the reverse of the vector constructor. The
// parentheses matter there: braces would make a vector of the two numbers n and v.
std::vector<int> Repeat(int v, size_t n)
{
    return std::vector<int>(n, v);
}

class KernelTest : public testing::TestWithParam<HalfBandKernel> {};

std::string KernelParamName(const testing::TestParamInfo<HalfBandKernel> &info)
{
    return KernelName(info.param);
}

// ---------------------------------------------------------------------------------------------
// Exact outputs

TEST_P(KernelTest, ConstantSixteenBitDecimation)
{
    PCM_USE_KERNEL(GetParam());
    for (Format src : {M16(44100), S16(44100)}) {
        SCOPED_TRACE(Name(src));
        Format dst = src;
        // Only the rate differs, so the filtered decimation is the one step that runs.
        dst.nRate = 22050;
        Stream stream(src, dst, true);
        const size_t cOut = 600;  // several vectors and a tail
        const std::vector<int> out = ToWords(
            stream.Convert(Words(Repeat(1000, 2 * cOut * src.nChannels))));
        // The first 16 outputs are the filter filling up from silence. Output n sees samples up to
        // 2n + 1, so output 16 is the first whose 33-sample window, samples 1 to 33, holds nothing
        // but the constant. It settles at 998 and not 1000 because the taps add up to slightly
        // less than a gain of one.
        std::vector<int> expected = {-3,   2,   -7,   10,  -20,  32,  -67,  249,
                                     1064, 966, 1018, 988, 1005, 996, 1000, 998};
        expected.resize(cOut, 998);
        std::vector<int> expectedFrames;
        // Both channels carry the same input, so each expected value appears once per channel in
        // every frame.
        for (int v : expected)
            expectedFrames.insert(expectedFrames.end(), src.nChannels, v);
        EXPECT_EQ(out, expectedFrames);
    }
}

TEST_P(KernelTest, ConstantEightBitDecimation)
{
    PCM_USE_KERNEL(GetParam());
    Stream stream(M8(44100), M8(22050), true);
    // 228 is 100 above the 8-bit midpoint of 128. With the filter's gain just under one, the
    // settled value falls a little short of 100 and rounds down to 99, which is stored as 227.
    const Bytes out = stream.Convert(Bytes(200, 228));
    ASSERT_EQ(out.size(), 100u);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 9),
              Bytes({127, 128, 127, 129, 126, 131, 121, 152, 234}));
    // Outputs 9 to 15 are left unchecked; from output 16 on the window is full, which leaves 100 -
    // 16 = 84 settled bytes.
    EXPECT_EQ(Bytes(out.begin() + 16, out.end()), Bytes(84, 227));
}

// The sample is pushed twice, once for each output. The first output is 0; for the second, the
// sample has reached tap 1, which is -69, and 16384 * -69 / 32768 = -34.5 rounds down to -35.
TEST(PcmFilter, InterpolatingOneSampleFromSilence)
{
    Stream stream(M16(22050), M16(44100), true);
    EXPECT_EQ(ToWords(stream.Convert(Words({16384}))), std::vector<int>({0, -35}));
}

TEST_P(KernelTest, SilenceStaysSilent)
{
    PCM_USE_KERNEL(GetParam());
    struct Row {
        Format src;
        Format dst;
        BYTE bSilence;
    };
    // Silence is 0 in 16 bits but 128 in 8 bits. The last row, 33000 to 22050, is a filtered step
    // by a factor of 1, since 33000 counts as 22050.
    for (const Row &r : {Row{M16(44100), M16(22050), 0}, Row{S16(44100), S16(11025), 0},
                         Row{M8(44100), M8(11025), 128}, Row{S8(44100), S8(22050), 128},
                         Row{M16(11025), M16(44100), 0}, Row{S8(22050), S8(44100), 128},
                         Row{M16(33000), M16(22050), 0}}) {
        SCOPED_TRACE(Name(r.src) + "_to_" + Name(r.dst));
        Stream stream(r.src, r.dst, true);
        const Bytes out = stream.Convert(Bytes(4400, r.bSilence));
        // An empty result would pass the comparison below without showing anything.
        EXPECT_FALSE(out.empty());
        EXPECT_EQ(out, Bytes(out.size(), r.bSilence));
    }
}

// Taps that meet output 16 of a decimation by 2 from silence: its window is samples 1 to 33.
std::vector<int> LimitWindow(int nPositive, int nNegative)
{
    // Sample 0 lies before the window, so tap k meets sample 1 + k and the vector needs 34 entries
    // for 33 taps. Samples at zero taps stay 0.
    std::vector<int> v(34, 0);
    // Matching each sample's sign to its tap makes all products point the same way, which gives
    // the largest sum the filter can meet; swapping the two arguments gives the most negative one.
    for (size_t k = 0; k < HALFBAND_TAPS; ++k) {
        if (HalfBandTaps[k] > 0)
            v[1 + k] = nPositive;
        else if (HalfBandTaps[k] < 0)
            v[1 + k] = nNegative;
    }
    return v;
}

// The plain sum of a window's products, limit ignored.
int64_t PlainSum(const std::vector<int> &v, size_t iFirst)
{
    // The sum is kept in 64 bits so that it stays exact beyond the limit the kernels apply.
    int64_t s = 0;
    for (size_t k = 0; k < HALFBAND_TAPS; ++k)
        s += int64_t(HalfBandTaps[k]) * v[iFirst + k];
    return s;
}

// A window whose running sum after tap 17 is exactly limit + nDelta (or its negative), with
// tap 19 then taking 105 million off again: the limit applies exactly when nDelta >= 1.
std::vector<int> EdgeWindow(int nDelta, bool fNegative)
{
    std::vector<int> w(HALFBAND_TAPS, 0);
    // Three large samples around the centre tap bring the sum near the limit; taps 1 and 3 then
    // adjust it to the exact value.
    w[15] = w[17] = 32767;
    w[16] = 24161;
    w[19] = 32767;
    // Taps 1 and 3 make up the rest: 152 x3 - 69 x1 = remainder.
    int64_t rest = int64_t(HALFBAND_SUM_LIMIT) + nDelta;
    // What remains is the part of the target that taps 1 and 3 have to supply.
    for (size_t k : {15u, 16u, 17u})
        rest -= int64_t(HalfBandTaps[k]) * w[k];
    // Solves 152 * x3 - 69 * x1 = rest in whole numbers. 152 and 69 share no factor, so as x3 runs
    // from 0 to 68 the left side takes each remainder modulo 69 once, and exactly one x3 makes the
    // division by 69 exact.
    for (int x3 = 0; x3 < 69; ++x3)
        if ((152 * x3 - rest) % 69 == 0) {
            w[3] = x3;
            w[1] = static_cast<int>((152 * x3 - rest) / 69);
            break;
        }
    // Negating all samples negates the sum exactly. No sample set here is -32768, whose negation
    // would not fit in 16 bits.
    if (fNegative)
        for (int &x : w)
            x = -x;
    return w;
}

// The running sum after taps 1, 3, ..., 15, 16, 17 of a window.
int64_t SumThroughTap17(const std::vector<int> &w)
{
    int64_t s = 0;
    // Steps by 2 through the odd taps up to 15, then by 1 to reach 16 and 17, and by 2 again to
    // leave the loop. The even taps passed over meet zero samples in the edge windows.
    for (size_t k = 1; k <= 17; k += (k < 15 || k == 17) ? 2 : 1)
        s += int64_t(HalfBandTaps[k]) * w[k];
    return s;
}

// Checks the helper itself, so that a failure in the limit tests below points to a kernel and not
// to a badly built window.
TEST(PcmFilter, EdgeWindowsReachTheLimitExactly)
{
    for (int nDelta : {-1, 0, 1, 2})
        for (bool fNegative : {false, true}) {
            const int64_t s = SumThroughTap17(EdgeWindow(nDelta, fNegative));
            EXPECT_EQ(s, (fNegative ? -1 : 1) * (int64_t(HALFBAND_SUM_LIMIT) + nDelta));
        }
}

TEST_P(KernelTest, LoudWindowsHitTheRunningSumLimit)
{
    PCM_USE_KERNEL(GetParam());
    struct Row {
        const char *pszName;
        std::vector<int> in;
        int nExpected;  // output 16
    };
    // Positive taps 15, 16, 17 pass the limit at tap 17 although tap 19 would bring the total
    // back under it: the limit holds the running sum, so the result is 32767 all the same.
    std::vector<int> early(34, 0);
    // Tap k meets sample 1 + k, as in LimitWindow. Tap 19 comes after the sum has passed the limit
    // and pulls the total down again.
    for (size_t k : {13u, 15u, 16u, 17u, 19u})
        early[1 + k] = 32767;
    // Confirms the premise: without a limit on the running sum this window would give less than
    // 32767, so that output can only come from the limit having been applied midway.
    ASSERT_LT(PlainSum(early, 1) >> 15, 32767);
    std::vector<int> earlyNegative(34, 0);
    for (size_t k : {13u, 15u, 16u, 17u, 19u})
        earlyNegative[1 + k] = -32768;
    ASSERT_GT(PlainSum(earlyNegative, 1) >> 15, -32768);
    // Windows that reach the limit exactly are not held; one beyond it is.
    auto atEdge = [](int nDelta, bool fNegative) {
        std::vector<int> v = EdgeWindow(nDelta, fNegative);
        v.insert(v.begin(), 0);  // output 16's window is samples 1 to 33
        return v;
    };
    // These windows are not held at the limit, so their expected output is the plain total, with
    // tap 19's contribution included.
    const std::vector<int> atLimit = atEdge(0, false), atLimitNegative = atEdge(0, true);
    const Row rows[] = {
        {"full_positive", LimitWindow(32767, -32768), 32767},
        {"full_negative", LimitWindow(-32768, 32767), -32768},
        {"early_positive", early, 32767},
        {"early_negative", earlyNegative, -32768},
        {"at_limit", atLimit, static_cast<int>(PlainSum(atLimit, 1) >> 15)},
        {"at_limit_negative", atLimitNegative, static_cast<int>(PlainSum(atLimitNegative, 1) >> 15)},
        {"one_beyond", atEdge(1, false), 32767},
        {"one_beyond_negative", atEdge(1, true), -32768},
    };
    // Keeps the unheld results well away from full scale, so that being held and not being held
    // cannot give the same output.
    ASSERT_LT(PlainSum(atLimit, 1) >> 15, 32000);
    ASSERT_GT(PlainSum(atLimitNegative, 1) >> 15, -32000);
    for (const Row &r : rows)
        for (Format f : {M16(44100), S16(44100)}) {
            SCOPED_TRACE(std::string(r.pszName) + " " + Name(f));
            // The window sits in the middle of a longer buffer, in both channels.
            std::vector<int> in;
            // Frames 0 to 33 carry the row's samples and the frames up to 999 are zero, with the
            // same value in each channel.
            for (size_t i = 0; i < 1000; ++i)
                for (int c = 0; c < f.nChannels; ++c)
                    in.push_back(i < r.in.size() ? r.in[i] : 0);
            Format dst = f;
            dst.nRate = 22050;
            Stream stream(f, dst, true);
            const std::vector<int> out = ToWords(stream.Convert(Words(in)));
            ASSERT_EQ(out.size(), 500u * f.nChannels);
            // Output frame 16 is the one whose window is samples 1 to 33. The channels are
            // interleaved, so it begins at index 16 * nChannels.
            for (int c = 0; c < f.nChannels; ++c)
                EXPECT_EQ(out[16 * f.nChannels + c], r.nExpected);
        }
}

INSTANTIATE_TEST_SUITE_P(Pcm, KernelTest, testing::ValuesIn(kAllKernels), KernelParamName);

// ---------------------------------------------------------------------------------------------
// The history area

TEST(PcmFilter, RingArithmeticWrapsIntoTheRing)
{
    struct Row {
        bool fAdd;
        WORD a, b, n, wExpected;
    };
    // RingAdd(65535, 1, 33) must give 0: the sum wraps to 0 before the remainder is taken, while
    // 65536 % 33 would be 31. RingSub must not wrap that way: 0 - 1 has to give slot 32, but 65535
    // % 33 is 30.
    const Row rows[] = {
        {true, 32, 1, 33, 0},    {true, 5, 30, 33, 2},  {true, 64, 2, 66, 0},
        {true, 65535, 1, 33, 0},  // the sum is cut to 16 bits before the remainder
        {false, 0, 1, 33, 32},   {false, 0, 2, 66, 64}, {false, 5, 40, 33, 31},
        {false, 7, 7, 33, 0},    {false, 40, 1, 33, 6},
    };
    for (const Row &r : rows)
        EXPECT_EQ(r.fAdd ? RingAdd(r.a, r.b, r.n) : RingSub(r.a, r.b, r.n), r.wExpected)
            << (r.fAdd ? "RingAdd(" : "RingSub(") << r.a << ", " << r.b << ", " << r.n << ")";
}

TEST(PcmFilter, HistoryHoldsTheRingAndItsPosition)
{
    // 40 pushes from silence: sample i went to slot i mod 33, the next goes to slot 7.
    std::vector<int> in(40);
    // The values rise from 100 in steps of 100, so each slot's content tells which sample was
    // stored there.
    for (size_t i = 0; i < in.size(); ++i)
        in[i] = 100 * (static_cast<int>(i) + 1);
    Stream stream(M16(22050), M16(44100), true);
    // The ring's 33 words take 66 bytes and its position another 2. Everything from byte 68 on is
    // marked to show that the step leaves it alone.
    std::memset(stream.HistoryRight().data() + 68, 0x5A, PCM_RING_BYTES - 68);
    stream.Convert(Words(std::vector<int>(in.begin(), in.begin() + 20)));
    const Bytes h = stream.HistoryRight().All();
    // Interpolation by 2 pushed each of the 20 samples twice: 40 pushes.
    for (size_t slot = 0; slot < 33; ++slot) {
        // 40 pushes go once round the 33 slots and then overwrite slots 0 to 6. Slot 0 holds push
        // 33, which is sample 33 / 2 = 16, or 1700; slot 7 still holds push 7, which is sample 3,
        // or 400.
        const size_t push = slot < 7 ? 33 + slot : slot;  // the newest push into that slot
        EXPECT_EQ(static_cast<int16_t>(h[2 * slot] | (h[2 * slot + 1] << 8)), in[push / 2])
            << "slot " << slot;
    }
    // The position is stored low byte first and names the next slot to write: 40 % 33 = 7.
    EXPECT_EQ(h[PCM_RING_POSITION] | (h[PCM_RING_POSITION + 1] << 8), 7);
    EXPECT_EQ(Bytes(h.begin() + 68, h.end()), Bytes(PCM_RING_BYTES - 68, 0x5A));
}

TEST(PcmFilter, EightBitRingHoldsSignedSamples)
{
    Stream stream(M8(44100), M8(22050), true);
    stream.Convert({0, 255, 128, 1, 200});  // an odd count: the last sample stays in the ring
    const Bytes h = stream.HistoryRight().All();
    // Each byte is stored less 128: 0 becomes 0x80, which is -128, 255 becomes 0x7F, and 200
    // becomes 72, or 0x48. The sixth slot was not reached and still holds the initial silence.
    EXPECT_EQ(Bytes(h.begin(), h.begin() + 6), Bytes({0x80, 0x7F, 0x00, 0x81, 0x48, 0x00}));
    // All five samples moved the position on, the unpaired one included, although it produced no
    // output.
    EXPECT_EQ(h[PCM_RING_POSITION], 5);
    EXPECT_EQ(h[PCM_RING_POSITION + 1], 0);
}

// ---------------------------------------------------------------------------------------------
// Streams across buffers

struct StreamCase {
    Format src;
    Format dst;
};

std::ostream &operator<<(std::ostream &os, const StreamCase &c)
{
    return os << c.src << "_to_" << c.dst;
}

// Divides the rates as given, without snapping them to nominal ones, so rows must be chosen where
// both ways agree: 33000 / 22050 is 1 either way. For 16536 to 44100 it would give 2, while the
// converter counts 16536 as 11025 and repeats 4 times.
WORD FactorOf(const StreamCase &c)
{
    return static_cast<WORD>(c.src.nRate > c.dst.nRate ? c.src.nRate / c.dst.nRate
                                                       : c.dst.nRate / c.src.nRate);
}

class StreamTest : public testing::TestWithParam<StreamCase> {};

// A 16-bit value as a sample of the width: a word, or its high byte offset by 128.
void AppendSample(Bytes &b, WORD wBits, int v)
{
    if (wBits == 16) {
        b.push_back(static_cast<BYTE>(v));
        b.push_back(static_cast<BYTE>(v >> 8));
    } else {
        // The shift rounds down, so -1 becomes 127 and -32768 becomes 0.
        b.push_back(static_cast<BYTE>((v >> 8) + 128));
    }
}

// A signal that fills most of the sample range, with loud bursts.
Bytes Signal(std::mt19937 &rng, const Format &f, size_t cFrames)
{
    Bytes b;
    std::uniform_int_distribution<int> d(-32768, 32767);
    for (size_t i = 0; i < cFrames * f.nChannels; ++i) {
        // Every third run of 300 samples is at full range and the rest at a quarter of it. The
        // index counts samples and not frames, so a run is 150 frames long in stereo.
        const int v = (i / 300) % 3 == 0 ? d(rng) : d(rng) / 4;
        AppendSample(b, f.wBits, v);
    }
    return b;
}

TEST_P(StreamTest, SplitStreamEqualsWholeStream)
{
    const StreamCase &c = GetParam();
    const WORD wFactor = FactorOf(c);
    const bool fDown = c.src.nRate > c.dst.nRate;
    const size_t cbFrame = c.src.nChannels * c.src.wBits / 8;
    std::mt19937 rng(11);
    // A multiple of the factor, so that a decimated stream ends on a whole group.
    const size_t cFrames = 6000 * wFactor;
    const Bytes in = Signal(rng, c.src, cFrames);
    for (HalfBandKernel k : kAllKernels) {
        // Selects the kernel for this pass of the loop; one that cannot be selected here is
        // skipped and does not count as a failure.
        KernelScope scope(k);
        if (!scope.ok())
            continue;
        SCOPED_TRACE(KernelName(k));
        Stream whole(c.src, c.dst, true);
        // The reference is the same kernel run in one call, so this test shows that splitting
        // changes nothing; whether the kernel itself is right is checked by the step tests below.
        const Bytes expected = whole.Convert(in);
        // Pieces of varying frame counts; whole groups when decimating.
        Stream split(c.src, c.dst, true);
        Bytes got;
        size_t f = 0;
        // Some pieces are shorter than the 33-sample window and take most of it from the history,
        // while others are far longer.
        const size_t aLengths[] = {1, 7, 2048, 33, 2, 4000, 5, 64, 3000};
        for (size_t i = 0; f < cFrames; ++i) {
            // When decimating, a piece must hold whole groups. Leftover frames would enter the
            // ring without giving an output, and later outputs would then fall on different
            // samples than in the unsplit stream.
            size_t n = aLengths[i % std::size(aLengths)] * (fDown ? wFactor : 1);
            // Trims the last piece to what is left. That is still a whole number of groups,
            // because the total and the pieces before it are multiples of the factor.
            n = std::min(n, cFrames - f);
            got = Concat(got,
                         split.Convert(
                             Bytes(in.begin() + static_cast<std::ptrdiff_t>(f * cbFrame),
                                   in.begin() + static_cast<std::ptrdiff_t>((f + n) * cbFrame))));
            f += n;
        }
        EXPECT_EQ(got, expected);
        // Equal histories, positions included, mean that the two streams would also continue
        // alike.
        EXPECT_EQ(split.HistoryRight().All(), whole.HistoryRight().All());
        EXPECT_EQ(split.HistoryLeft().All(), whole.HistoryLeft().All());
    }
}

// The last two rows have a factor of 1: both source rates count as 22050, yet they differ from the
// destination, so the filter step still runs.
const StreamCase kStreams[] = {
    {M16(44100), M16(22050)}, {S16(44100), S16(22050)}, {M16(44100), M16(11025)},
    {S16(44100), S16(11025)}, {M8(44100), M8(22050)},   {S8(44100), S8(22050)},
    {M8(22050), M8(11025)},   {S8(44100), S8(11025)},   {M16(22050), M16(44100)},
    {S16(11025), S16(44100)}, {M8(11025), M8(44100)},   {S8(22050), S8(44100)},
    {M16(33000), M16(22050)}, {S8(22000), S8(22050)},
};

INSTANTIATE_TEST_SUITE_P(Pcm, StreamTest, testing::ValuesIn(kStreams), [](const auto &info) {
    return Name(info.param.src) + "_to_" + Name(info.param.dst);
});

// A stereo stream must give exactly what two mono streams give for its left and right signals,
// both in output and in final history.
TEST(PcmFilter, StereoChannelsNeverMix)
{
    for (Format f : {S16(44100), S8(44100)})
        for (DWORD dwDst : {22050u, 11025u}) {
            SCOPED_TRACE(Name(f) + " to " + std::to_string(dwDst));
            const Format mono{1, f.wBits, f.nRate};
            std::mt19937 rng(5);
            const size_t cbSample = f.wBits / 8;
            const Bytes left = Signal(rng, mono, 5000);
            Bytes right(left.size());
            // Sets the high byte of each sample and leaves the low byte of 16-bit samples at 0,
            // which makes a pattern unrelated to the random left channel.
            for (size_t i = 0; i < right.size(); i += cbSample)  // a different signal
                right[i + cbSample - 1] = static_cast<BYTE>(i * 37 + 5);
            Bytes stereo;
            for (size_t i = 0; i < left.size(); i += cbSample) {
                stereo.insert(stereo.end(), left.begin() + i, left.begin() + i + cbSample);
                stereo.insert(stereo.end(), right.begin() + i, right.begin() + i + cbSample);
            }
            Stream both(f, {2, f.wBits, dwDst}, true);
            // Different starting histories make an exchange of the two areas visible from the
            // first output on. The 66 bytes cover the ring but not its position, which stays as
            // the stream set it.
            std::memset(both.HistoryLeft().data(), 0x10, 66);
            std::memset(both.HistoryRight().data(), 0xF0, 66);
            Stream l(mono, {1, f.wBits, dwDst}, true);
            Stream r(mono, {1, f.wBits, dwDst}, true);
            // A mono stream keeps its ring in the right-hand area, so the left channel's starting
            // history goes there in the stream that models it.
            std::memset(l.HistoryRight().data(), 0x10, 66);
            std::memset(r.HistoryRight().data(), 0xF0, 66);
            const Bytes out = both.Convert(stereo);
            const Bytes outL = l.Convert(left);
            const Bytes outR = r.Convert(right);
            ASSERT_EQ(out.size(), outL.size() + outR.size());
            Bytes expected;
            for (size_t i = 0; i < outL.size(); i += cbSample) {
                expected.insert(expected.end(), outL.begin() + i, outL.begin() + i + cbSample);
                expected.insert(expected.end(), outR.begin() + i, outR.begin() + i + cbSample);
            }
            EXPECT_EQ(out, expected);
            EXPECT_EQ(both.HistoryLeft().All(), l.HistoryRight().All());
            EXPECT_EQ(both.HistoryRight().All(), r.HistoryRight().All());
        }
}

// ---------------------------------------------------------------------------------------------
// Every kernel against the ring implementation, step by step

struct StepCase {
    const char *pszName;
    WORD nChannels;
    WORD wBits;
    // Passed straight to the step function and independent of any rates, which allows factors such
    // as 3 that the nominal rates do not produce.
    WORD wFactor;
    bool fInterpolate;
};

std::ostream &operator<<(std::ostream &os, const StepCase &c)
{
    return os << c.pszName;
}

// One filtered step on a piece of a stream, its output placed inside guards.
struct StepState {
    // Entry 1 serves as pHistory, used for mono and the right channel, and entry 0 as
    // pHistoryLeft.
    std::array<Guarded, 2> aHistory{Guarded(PCM_RING_BYTES), Guarded(PCM_RING_BYTES)};
    bool fShared = false;  // one area for both channels
};

// Calls the step function directly, without the dispatcher, on the tested kernel or on the ring
// reference. The history in st is changed in place, so successive calls continue one stream.
Bytes RunStep(const StepCase &c, bool fReference, StepState &st, const Bytes &in, DWORD *pcb)
{
    // The two rates stay the same even for interpolation; the step gets its direction from the
    // function chosen and its factor as an argument.
    PCMWAVEFORMAT src = Pcm({c.nChannels, c.wBits, 44100});
    PCMWAVEFORMAT dst = Pcm({c.nChannels, c.wBits, 22050});
    // Enough for interpolation. For decimation it is far more than needed, and the surplus is
    // checked below for stray writes.
    const size_t cbOut = in.size() * c.wFactor;
    Guarded bufSrc(in.size()), bufDst(cbOut);
    bufSrc.Fill(in);
    // Filling the output with the guard byte makes anything written past the reported count show
    // up, even inside the buffer.
    std::memset(bufDst.data(), kGuardByte, cbOut);
    PCMCONVERT pcc{};
    pcc.pSrc = bufSrc.data();
    pcc.pDst = bufDst.data();
    pcc.pwfSrc = &src;
    pcc.pwfDst = &dst;
    pcc.cbSrc = static_cast<DWORD>(in.size());
    pcc.fFilter = 1;
    pcc.pHistory = st.aHistory[1].data();
    pcc.pHistoryLeft = st.fShared ? st.aHistory[1].data() : st.aHistory[0].data();
    // Picks one of four functions with the same parameters: interpolating or decimating, reference
    // or tested.
    const WORD wCode = c.fInterpolate ? (fReference ? ReferenceInterpolateFiltered
                                                    : InterpolateFiltered)(&pcc, c.wFactor, pcb)
                                      : (fReference ? ReferenceDecimateFiltered
                                                    : DecimateFiltered)(&pcc, c.wFactor, pcb);
    EXPECT_EQ(wCode, 0u);
    EXPECT_TRUE(bufSrc.GuardsIntact());
    EXPECT_TRUE(bufDst.GuardsIntact());
    EXPECT_TRUE(st.aHistory[0].GuardsIntact());
    EXPECT_TRUE(st.aHistory[1].GuardsIntact());
    EXPECT_EQ(bufSrc.All(), in) << "the source is read only";
    const Bytes all = bufDst.All();
    EXPECT_EQ(Bytes(all.begin() + *pcb, all.end()), Bytes(cbOut - *pcb, kGuardByte))
        << "bytes written beyond the count";
    return bufDst.Head(*pcb);
}

using Pattern = std::function<int(std::mt19937 &, size_t)>;

struct NamedPattern {
    const char *pszName;
    // Gets the generator and the running sample index, and returns a 16-bit value that
    // AppendSample scales to the width under test.
    Pattern next;
};

const NamedPattern kPatterns[] = {
    {"noise", [](std::mt19937 &rng, size_t) { return static_cast<int>(rng() & 0xFFFF) - 32768; }},
    {"limit_signs",  // the tap signs at full scale, sliding through every alignment
     [](std::mt19937 &, size_t i) {
         // Each tap's sign is held for three samples, so the pattern slides slowly against the
         // window.
         const LONG t = HalfBandTaps[(i / 3) % HALFBAND_TAPS];
         return t > 0 ? 32767 : t < 0 ? -32768 : 0;
     }},
    {"alternating", [](std::mt19937 &, size_t i) { return (i / 2) % 2 ? 32767 : -32768; }},
    {"max", [](std::mt19937 &, size_t) { return 32767; }},
    {"min", [](std::mt19937 &, size_t) { return -32768; }},
    {"silence", [](std::mt19937 &, size_t) { return 0; }},
    {"bursts",  // quiet music with rare full-scale clicks
     [](std::mt19937 &rng, size_t i) {
         return i % 977 == 0 ? ((rng() & 1) ? 32767 : -32768)
                             : static_cast<int>(rng() % 16001) - 8000;
     }},
    {"limit_edges",  // the edge windows, 35 samples apart so that every alignment occurs
     [](std::mt19937 &, size_t i) {
         // Static, so the eight windows are built once and not for every sample.
         static const std::vector<int> aw[8] = {EdgeWindow(-1, false), EdgeWindow(0, false),
                                                EdgeWindow(1, false),  EdgeWindow(2, false),
                                                EdgeWindow(-1, true),  EdgeWindow(0, true),
                                                EdgeWindow(1, true),   EdgeWindow(2, true)};
         // Each stretch of 35 samples holds one window of 33 and two zeros. As 35 is odd, steps of
         // 2 or 4 samples meet the windows at changing offsets.
         const size_t k = i % 35;
         return k < HALFBAND_TAPS ? aw[(i / 35) % 8][k] : 0;
     }},
    {"near_quiet_edge",
     [](std::mt19937 &rng, size_t) { return static_cast<int>(rng() % 3) - 1 + 21038; }},
};

// iStart is the number of samples already produced, so patterns that depend on the index run on
// across pieces. In stereo, successive indices alternate between the channels.
Bytes Samples(const StepCase &c, const NamedPattern &p, std::mt19937 &rng, size_t cFrames,
              size_t iStart)
{
    Bytes b;
    for (size_t i = 0; i < cFrames * c.nChannels; ++i) {
        AppendSample(b, c.wBits, p.next(rng, iStart + i));
    }
    return b;
}

class StepTest : public testing::TestWithParam<StepCase> {};

TEST_P(StepTest, EveryKernelMatchesTheRing)
{
    const StepCase &c = GetParam();
    const size_t cbFrame = c.nChannels * c.wBits / 8;
    // The steps by 2 and 4 have kernels of their own.
    const bool fKernels = c.wFactor == 2 || c.wFactor == 4;
    for (HalfBandKernel k : kAllKernels) {
        KernelScope scope(k);
        // Factors other than 2 and 4 have no kernels of their own, so one pass with the scalar
        // setting is enough for them.
        if (!scope.ok() || (!fKernels && k != HALFBAND_SCALAR))
            continue;
        for (const NamedPattern &p : kPatterns)
            for (bool fShared : {false, true}) {
                // With one channel there is no second area to share, so the run would repeat the
                // previous one.
                if (fShared && c.nChannels == 1)
                    continue;
                SCOPED_TRACE(std::string(KernelName(k)) + " " + p.pszName +
                             (fShared ? " shared history" : ""));
                // Seeding again for each combination gives all kernels the same history and the
                // same data.
                std::mt19937 rng(99);
                StepState fast, ref;
                fast.fShared = ref.fShared = fShared;
                // Start from an arbitrary history, positions included, even an out-of-range one.
                for (int h = 0; h < 2; ++h) {
                    const Bytes init = RandomBytes(rng, PCM_RING_BYTES);
                    // Both sides start from identical bytes, so any later difference comes from
                    // the step itself.
                    fast.aHistory[h].Fill(init);
                    ref.aHistory[h].Fill(init);
                }
                size_t iSample = 0;
                // The state is carried through all the pieces, among them an empty one and several
                // that are no multiple of 2 or 4. Those leave incomplete groups, after which the
                // rings must still agree.
                for (size_t cFrames : {3000u, 1u, 0u, 6u, 4097u, 31u, 64u, 2u}) {
                    const Bytes in = Samples(c, p, rng, cFrames, iSample);
                    iSample += cFrames * c.nChannels;
                    Bytes inPartial = in;
                    // Applies to the pieces of 1, 31 and 64 frames. A one-byte frame cannot be
                    // partial, so 8-bit mono is left out.
                    if (cFrames % 3 == 1 && cbFrame > 1)
                        inPartial.push_back(0x42);  // a partial frame: not read
                    DWORD cbFast = 0, cbRef = 0;
                    const Bytes outFast = RunStep(c, false, fast, inPartial, &cbFast);
                    const Bytes outRef = RunStep(c, true, ref, inPartial, &cbRef);
                    ASSERT_EQ(cbFast, cbRef) << cFrames << " frames";
                    ASSERT_EQ(outFast, outRef) << cFrames << " frames";
                    // Compared after each piece and not just at the end, so a failure names the
                    // piece in which the histories first parted.
                    ASSERT_EQ(fast.aHistory[0].All(), ref.aHistory[0].All()) << cFrames;
                    ASSERT_EQ(fast.aHistory[1].All(), ref.aHistory[1].All()) << cFrames;
                }
            }
    }
}

// The rows with factors 1 and 3 run on the scalar setting alone and cover the general path for
// other factors.
const StepCase kSteps[] = {
    {"dec2_16bit_mono", 1, 16, 2, false},   {"dec2_16bit_stereo", 2, 16, 2, false},
    {"dec4_16bit_mono", 1, 16, 4, false},   {"dec4_16bit_stereo", 2, 16, 4, false},
    {"dec2_8bit_mono", 1, 8, 2, false},     {"dec2_8bit_stereo", 2, 8, 2, false},
    {"dec4_8bit_mono", 1, 8, 4, false},     {"dec4_8bit_stereo", 2, 8, 4, false},
    {"dec1_16bit_stereo", 2, 16, 1, false}, {"dec3_8bit_mono", 1, 8, 3, false},
    {"int2_16bit_mono", 1, 16, 2, true},    {"int4_16bit_stereo", 2, 16, 4, true},
    {"int2_8bit_stereo", 2, 8, 2, true},    {"int1_8bit_mono", 1, 8, 1, true},
    {"int2_16bit_stereo", 2, 16, 2, true},  {"int4_8bit_mono", 1, 8, 4, true},
    {"int4_16bit_mono", 1, 16, 4, true},
};

INSTANTIATE_TEST_SUITE_P(Pcm, StepTest, testing::ValuesIn(kSteps),
                         [](const auto &info) { return std::string(info.param.pszName); });

}  // namespace
