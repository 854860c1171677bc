// Known answers of the channel, width and rate steps, written out by hand from the rules of the
// converter, checked through the DLL and, as a check of the reference itself, through the model.
#include <gtest/gtest.h>

#include <climits>

#include "pcm/pcm_fixture.h"

namespace {

// INT_MIN lies outside both 0..255 and the signed 16-bit range, so it cannot be mistaken for a
// real expected sample.
constexpr int kAny = INT_MIN;  // an output the row does not pin down

using Values = std::vector<int>;

// Appends, and does not add element by element: {1, 2} + {3} is {1, 2, 3}. The left side is taken
// by value, so the shared constants used as operands stay unchanged.
Values operator+(Values a, const Values &b)
{
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

Values Repeat(int v, size_t n)
{
    // The parentheses matter: they ask for n copies of v, where braces would ask for a list of two
    // elements.
    return Values(n, v);
}

// Samples as the width stores them: bytes 0..255 at 8 bits, signed words at 16.
Bytes Samples(const Values &v, unsigned nBits)
{
    if (nBits == 16)
        return Words(v);
    Bytes b;
    for (int x : v)
        b.push_back(static_cast<BYTE>(x));
    return b;
}

Values FromSamples(const Bytes &b, unsigned nBits)
{
    if (nBits == 16)
        return ToWords(b);
    // BYTE is unsigned, so 8-bit samples come back as 0..255 with silence at 128, the same scale
    // the rows use.
    return Values(b.begin(), b.end());
}

// The 32 samples that put `high` under every positive tap and `low` under every negative one at
// the 16th output of a decimation by 2 from silence: sample i sits under tap i + 1 then.
Values LimitWindow(int high, int low, int highLate, int lowLate)
{
    // Signs of the taps, indexed by tap number. Entry 0 is never read, since the loop starts at 1.
    // The centre tap is 16, with the positive taps 15 and 17 beside it.
    static constexpr int kSign[33] = {0, -1, 0,  1, 0, -1, 0,  1, 0, -1, 0,  1, 0, -1, 0,  1, 1,
                                      1, 0,  -1, 0, 1, 0,  -1, 0, 1, 0,  -1, 0, 1, 0,  -1, 0};
    Values v;
    for (int k = 1; k <= 32; ++k) {
        // The centre tap counts as early. That lets a row drive the sum to the limit up to and
        // including tap 16 and then turn the later taps against it. LimitWindow(32767, -32768,
        // ...) starts -32768, 0, 32767, 0, following the signs -1, 0, 1, 0.
        bool fLate = k > 16;
        v.push_back(kSign[k] > 0   ? (fLate ? highLate : high)
                    : kSign[k] < 0 ? (fLate ? lowLate : low)
                                   : 0);
    }
    return v;
}

// One case worked by hand, read by both the DLL test and the model test. The values are samples
// and not bytes, with stereo interleaved left first: {100, -100, 200, -200} is two frames.
struct ExampleRow {
    const char *pszName;
    Format src;
    Format dst;
    bool fFilter;
    Values in;
    Values want;  // every output sample, in order; kAny where unchecked
};

const Format kMono8_11k{1, 11025, 8}, kMono8_22k{1, 22050, 8}, kMono8_44k{1, 44100, 8};
const Format kMono16_22k{1, 22050, 16}, kMono16_44k{1, 44100, 16};
const Format kStereo8_22k{2, 22050, 8}, kStereo8_44k{2, 44100, 8};
const Format kStereo16_22k{2, 22050, 16}, kStereo16_44k{2, 44100, 16};

// Answer to a step from silence to 1000: 48 inputs give 24 outputs. From the 16th output on, the
// window holds nothing but the constant and the result stays at 998. These vectors are built at
// run time in the order of their definitions, so they must stay above kExamples, which copies
// them.
const Values kDecimated1000 = Values{-3,   2,   -7,   10,  -20,  32,  -67,  249,
                                     1064, 966, 1018, 988, 1005, 996, 1000, 998} +
                              Repeat(998, 8);
// The same step at 8 bits, from silence at 128 up to 228, settling at 227. The six outputs in the
// middle are left unpinned, but they still count towards the expected length of 24.
const Values kDecimated228 = Values{127, 128, 127, 129, 126, 131, 121, 152, 234} + Repeat(kAny, 6) +
                             Repeat(227, 9);

// The small rows pin down the rounding. Reducing averages toward zero: (-3 + 0) / 2 gives -1,
// where a shift would give -2. Narrowing keeps the high byte and adds 128, so -1 becomes 127 and
// 255 becomes 128. Widening is (b - 128) * 256, so 127 becomes -256. Dropping keeps the last frame
// of each group, so 1..8 by 4 gives 4 and 8.
const ExampleRow kExamples[] = {
    // Channels and width.
    {"reduce8", kStereo8_22k, kMono8_22k, false, {255, 254, 0, 1, 128, 128}, {254, 0, 128}},
    {"reduce16_truncates_toward_zero",
     kStereo16_22k,
     kMono16_22k,
     false,
     {-3, 0, 3, 0, 32767, 32767, -32768, -32768, -32768, 32767},
     {-1, 1, 32767, -32768, 0}},
    {"expand8", kMono8_22k, kStereo8_22k, false, {0, 77, 255}, {0, 0, 77, 77, 255, 255}},
    {"expand16",
     kMono16_22k,
     kStereo16_22k,
     false,
     {-32768, 5, 32767},
     {-32768, -32768, 5, 5, 32767, 32767}},
    {"narrow",
     kMono16_22k,
     kMono8_22k,
     false,
     {0, 32767, -32768, -1, 255, -256},
     {128, 255, 0, 127, 128, 127}},
    {"widen", kMono8_22k, kMono16_22k, false, {128, 255, 0, 127}, {0, 32512, -32768, -256}},
    // Dropping and repeating frames.
    {"drop2", kMono8_22k, kMono8_11k, false, {10, 20, 30, 40}, {20, 40}},
    {"drop4", kMono8_44k, kMono8_11k, false, {1, 2, 3, 4, 5, 6, 7, 8}, {4, 8}},
    {"drop2_incomplete_group", kMono8_22k, kMono8_11k, false, {1, 2, 3, 4, 5}, {2, 4}},
    {"drop2_whole_stereo16_frames",
     kStereo16_44k,
     kStereo16_22k,
     false,
     {100, -100, 200, -200, 300, -300, 400, -400},
     {200, -200, 400, -400}},
    {"drop1_copies", {1, 23000, 8}, kMono8_22k, false, {10, 20, 30}, {10, 20, 30}},
    {"repeat2", kMono8_11k, kMono8_22k, false, {10, 20}, {10, 10, 20, 20}},
    {"repeat1_copies", {1, 22000, 8}, kMono8_22k, false, {10, 20, 30}, {10, 20, 30}},
    // The half-band filter from a silent history.
    {"decimate16_constant_1000", kMono16_44k, kMono16_22k, true, Repeat(1000, 48), kDecimated1000},
    {"decimate8_constant_228", kMono8_44k, kMono8_22k, true, Repeat(228, 48), kDecimated228},
    {"interpolate16_single_16384", kMono16_22k, kMono16_44k, true, {16384}, {0, -35}},
    {"decimate16_silence", kMono16_44k, kMono16_22k, true, Repeat(0, 40), Repeat(0, 20)},
    {"interpolate8_silence", kMono8_22k, kMono8_44k, true, Repeat(128, 20), Repeat(128, 40)},
    {"limit16_positive", kMono16_44k, kMono16_22k, true, LimitWindow(32767, -32768, 32767, -32768),
     Repeat(kAny, 15) + Values{32767}},
    {"limit16_negative", kMono16_44k, kMono16_22k, true, LimitWindow(-32768, 32767, -32768, 32767),
     Repeat(kAny, 15) + Values{-32768}},
    // The running sum passes the limit at the centre tap; the later taps, all against it, are
    // skipped: summing them would give 16383.
    {"limit16_stops_the_sum", kMono16_44k, kMono16_22k, true,
     LimitWindow(32767, -32768, -32768, 32767), Repeat(kAny, 15) + Values{32767}},
    {"limit8_positive", kMono8_44k, kMono8_22k, true, LimitWindow(255, 0, 255, 0),
     Repeat(kAny, 15) + Values{255}},
    {"limit8_negative", kMono8_44k, kMono8_22k, true, LimitWindow(0, 255, 0, 255),
     Repeat(kAny, 15) + Values{0}},
    // Stereo: each channel its own filter and its own place in the frame.
    {"decimate16_left_only", kStereo16_44k, kStereo16_22k, true,
     [] {
         Values v;
         for (int i = 0; i < 48; ++i)
             v = v + Values{1000, 0};
         return v;
     }(),
     [] {
         Values v;
         // The left channel must give the mono answer while the right stays at exactly 0, so any
         // leak between the channels or a swap of their places shows.
         for (int x : kDecimated1000)
             v = v + Values{x, 0};
         return v;
     }()},
    {"decimate16_right_only", kStereo16_44k, kStereo16_22k, true,
     [] {
         Values v;
         for (int i = 0; i < 48; ++i)
             v = v + Values{0, 1000};
         return v;
     }(),
     [] {
         Values v;
         for (int x : kDecimated1000)
             v = v + Values{0, x};
         return v;
     }()},
    {"decimate8_right_only", kStereo8_44k, kStereo8_22k, true,
     [] {
         // The idle channel is held at 128, which is silence at 8 bits; a 0 there would be a full
         // negative signal.
         Values v;
         for (int i = 0; i < 48; ++i)
             v = v + Values{128, 228};
         return v;
     }(),
     [] {
         Values v;
         // Unpinned entries pass through as kAny for the right channel only; the left samples
         // beside them are still checked against 128.
         for (int x : kDecimated228)
             v = v + Values{128, x};
         return v;
     }()},
};

void ExpectOutputs(const Values &got, const Values &want)
{
    // The sizes must match before got is indexed. A failed ASSERT returns from this helper only,
    // so the calling test goes on to its remaining checks.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i)
        if (want[i] != kAny) {
            EXPECT_EQ(got[i], want[i]) << "output sample " << i;
        }
}

void PrintTo(const ExampleRow &row, std::ostream *os)
{
    *os << FormatName(row.src) << " to " << FormatName(row.dst) << (row.fFilter ? " filtered" : "");
}

class PcmWorkedExample : public ::testing::TestWithParam<ExampleRow> {};

TEST_P(PcmWorkedExample, DllGivesTheseSamples)
{
    const ExampleRow &row = GetParam();
    // New histories for each row: the filtered answers hold only for a stream that starts from
    // silence.
    PcmHistories hist;
    PcmCall call = RunPcm(row.src, row.dst, row.fFilter, Samples(row.in, row.src.nBits), hist);
    ASSERT_EQ(call.dwResult, 0u);
    EXPECT_EQ(call.cbDst, row.want.size() * row.dst.nBits / 8);
    ExpectOutputs(FromSamples(call.dst, row.dst.nBits), row.want);
    EXPECT_TRUE(call.fSrcGuards && call.fDstGuards && hist.right.GuardsIntact() &&
                hist.left.GuardsIntact());
}

// Holds the model to the same hand-worked answers. The cross-product test takes its expected
// values from the model, so a failure here puts those in doubt as well.
TEST_P(PcmWorkedExample, ModelGivesTheseSamples)
{
    const ExampleRow &row = GetParam();
    pcm_model::Stream stream;
    pcm_model::Result r = pcm_model::Convert(row.src, row.dst, row.fFilter,
                                             Samples(row.in, row.src.nBits), stream);
    ExpectOutputs(FromSamples(r.dst, row.dst.nBits), row.want);
}

INSTANTIATE_TEST_SUITE_P(Steps, PcmWorkedExample, ::testing::ValuesIn(kExamples),
                         [](const ::testing::TestParamInfo<ExampleRow> &ti) {
                             return std::string(ti.param.pszName);
                         });

// Shows that the two width steps are exact inverses on all 256 byte values: 127 widens to -256,
// whose high byte -1 plus 128 is 127 again.
TEST(PcmWidth, WideningThenNarrowingGivesBackEveryByte)
{
    Bytes all;
    for (int b = 0; b < 256; ++b)
        all.push_back(static_cast<BYTE>(b));
    PcmHistories hist;
    PcmCall wide = RunPcm(kMono8_22k, kMono16_22k, false, all, hist);
    ASSERT_EQ(wide.dwResult, 0u);
    ASSERT_EQ(wide.cbDst, 512u);
    PcmCall narrow = RunPcm(kMono16_22k, kMono8_22k, false, wide.dst, hist);
    ASSERT_EQ(narrow.dwResult, 0u);
    EXPECT_TRUE(SameBytes(narrow.dst, all));
}

}  // namespace
