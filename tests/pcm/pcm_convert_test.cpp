// The converter's dispatcher, ratios, channel, width, drop and repeat steps through PCMToPCM.
#include <cmath>
#include <functional>
#include <limits>

#include "frame/global_block.h"
#include "pcm/pcm_test_util.h"

namespace {

using namespace pcm_test;

// ---------------------------------------------------------------------------------------------
// Exact results of small inputs

struct ExactCase {
    // Becomes the test's name suffix through the lambda at the instantiation, so it must be unique
    // in the table and hold only letters, digits and underscores, as GoogleTest demands.
    const char *pszName;
    Format src;
    Format dst;
    // Raw little-endian bytes, which need not make up whole frames; several rows end in a partial
    // one on purpose.
    Bytes in;
    Bytes out;
};

// GoogleTest prints a failing parameter through this operator; without it the report would be a
// dump of the struct's raw memory.
std::ostream &operator<<(std::ostream &os, const ExactCase &c)
{
    return os << c.pszName;
}

class ExactTest : public testing::TestWithParam<ExactCase> {};

TEST_P(ExactTest, GivesTheseBytes)
{
    const ExactCase &c = GetParam();
    // The third argument switches the filter off, so rate changes go through the plain drop and
    // repeat steps, whose results can be worked out by hand.
    Stream stream(c.src, c.dst, false);
    // Comparing whole vectors checks the length too, so a row fails if a partial frame is
    // converted or a byte too many is counted.
    EXPECT_EQ(stream.Convert(c.in), c.out);
}

// Lets the tables spell bytes as plain ints; each is cut to its low 8 bits.
Bytes B(std::initializer_list<int> v)
{
    Bytes b;
    for (int x : v)
        b.push_back(static_cast<BYTE>(x));
    return b;
}

// The values sit where rounding rules differ. In mix8, (255 + 254) / 2 gives 254. In mix16, (-3 +
// 0) / 2 gives -1, where a shift would give -2. In narrow, -1 is 0xFFFF, whose high byte 0xFF
// becomes 0x7F, or 127. In mix_widen_repeat, 0 and 2 average to 1, which widens to (1 - 128) * 256
// = -32512 and is written twice. In drop1_near_nominal, 30000 counts as 22050, so the factor is 1
// and every frame stays.
const ExactCase kExact[] = {
    // Channel reduction: bytes round down, words truncate toward zero.
    {"mix8", S8(22050), M8(22050), B({255, 254, 0, 1, 128, 128}), B({254, 0, 128})},
    {"mix16", S16(22050), M16(22050),
     Words({-3, 0, 3, 0, 32767, 32767, -32768, -32768, -32768, 32767}),
     Words({-1, 1, 32767, -32768, 0})},
    {"double8", M8(22050), S8(22050), B({0, 7, 255}), B({0, 0, 7, 7, 255, 255})},
    {"double16", M16(22050), S16(22050), Words({-32768, 5, 32767}),
     Words({-32768, -32768, 5, 5, 32767, 32767})},
    // Width: the high byte with its top bit inverted, and back.
    {"narrow", M16(8000), M8(8000), Words({0, 32767, -32768, -1, 255, -256}),
     B({128, 255, 0, 127, 128, 127})},
    {"widen", M8(8000), M16(8000), B({128, 255, 0, 127}), Words({0, 32512, -32768, -256})},
    // A partial frame or sample at the end is not converted and not counted.
    {"mix16_partial_frame", S16(22050), M16(22050), B({2, 0, 4, 0, 9, 9, 9}), Words({3})},
    {"mix8_partial_frame", S8(22050), M8(22050), B({10, 20, 30}), B({15})},
    {"narrow_partial_sample", M16(8000), M8(8000), B({0, 0x40, 0x11}), B({0xC0})},
    {"identical_partial_frame_copied", S16(8000), S16(8000), B({1, 2, 3, 4, 5}), B({1, 2, 3, 4, 5})},
    // Drop path: the last frame of every group; an incomplete group gives nothing.
    {"drop2_8bit", M8(44100), M8(22050), B({10, 20, 30, 40}), B({20, 40})},
    {"drop4_8bit", M8(44100), M8(11025), B({1, 2, 3, 4, 5, 6, 7, 8}), B({4, 8})},
    {"drop2_odd_count", M8(22050), M8(11025), B({1, 2, 3, 4, 5}), B({2, 4})},
    {"drop4_incomplete_group", M8(44100), M8(11025), B({1, 2, 3, 4, 5, 6, 7}), B({4})},
    {"drop2_16bit_stereo", S16(44100), S16(22050), Words({1, -1, 2, -2, 3, -3, 4, -4}),
     Words({2, -2, 4, -4})},
    {"drop4_8bit_stereo", S8(44100), S8(11025), B({1, 2, 3, 4, 5, 6, 7, 8, 9, 10}), B({7, 8})},
    {"drop1_near_nominal", M8(30000), M8(22050), B({1, 2, 3}), B({1, 2, 3})},
    // Repeat path.
    {"repeat2_8bit", M8(22050), M8(44100), B({10, 20}), B({10, 10, 20, 20})},
    {"repeat4_16bit_stereo", S16(11025), S16(44100), Words({1, -1}),
     Words({1, -1, 1, -1, 1, -1, 1, -1})},
    {"repeat1_near_nominal", M8(22000), M8(22050), B({10, 20}), B({10, 20})},
    {"repeat2_partial_frame", S16(22050), S16(44100), B({1, 2, 3, 4, 5, 6}),
     B({1, 2, 3, 4, 1, 2, 3, 4})},
    // Steps together: reduction, widening, repeat; and widening, drop, expansion.
    {"mix_widen_repeat", S8(11025), M16(22050), B({0, 2, 255, 255}),
     Words({-32512, -32512, 32512, 32512})},
    {"widen_drop_double", M8(44100), S16(22050), B({1, 2, 3, 4}),
     Words({-32256, -32256, -31744, -31744})},
};

INSTANTIATE_TEST_SUITE_P(Pcm, ExactTest, testing::ValuesIn(kExact),
                         [](const auto &info) { return std::string(info.param.pszName); });

// Widening puts the byte into the high half of a word with a zero low half, and narrowing drops
// only that low half, so the round trip loses nothing. The opposite order would lose the low byte
// of each word.
TEST(PcmWidth, WideningThenNarrowingGivesBackEveryByte)
{
    Bytes all(256);
    // The counter is an int because a BYTE would wrap from 255 to 0 and the loop would not end.
    for (int i = 0; i < 256; ++i)
        all[i] = static_cast<BYTE>(i);
    Stream widen(M8(8000), M16(8000), false);
    Stream narrow(M16(8000), M8(8000), false);
    EXPECT_EQ(narrow.Convert(widen.Convert(all)), all);
}

// ---------------------------------------------------------------------------------------------
// Long buffers against the sample-by-sample definition: the steps run in cache-sized pieces
// with the copy back done piece by piece, forward or backward, so lengths cross many pieces.

struct LongCase {
    const char *pszName;
    Format src;
    Format dst;
    // The definition: source bytes to result bytes.
    std::function<Bytes(const Bytes &)> define;
};

std::ostream &operator<<(std::ostream &os, const LongCase &c)
{
    return os << c.pszName;
}

// Joins the low byte at i with the high byte at i + 1; the cast restores the sign, so FF FF reads
// as -1. The caller must make sure that i + 1 is inside the buffer.
int16_t Word(const Bytes &b, size_t i)
{
    return static_cast<int16_t>(b[i] | (b[i + 1] << 8));
}

// Appends the low 16 bits of v, low byte first, so -256 is stored as 00 FF. Word reads back the
// same value as long as v fits in 16 signed bits.
void PutWord(Bytes &b, int v)
{
    b.push_back(static_cast<BYTE>(v));
    b.push_back(static_cast<BYTE>(v >> 8));
}

// Models three steps with one loop: dropping, repeating, and mono to stereo, which is the same as
// repeating each sample twice. The division discards a partial frame at the end. cFactor must not
// be 0 when dropping, because it is then a divisor.
Bytes Frames(const Bytes &in, size_t cbFrame, size_t cFactor, bool fDrop)
{
    Bytes out;
    const size_t cFrames = in.size() / cbFrame;
    for (size_t f = 0; f < cFrames; ++f) {
        auto frame = in.begin() + static_cast<std::ptrdiff_t>(f * cbFrame);
        if (fDrop) {
            // Keeps the last frame of each group: with a factor of 4, frames 3, 7, 11 and so on. A
            // group cut short by the end of the input has no such frame and yields nothing.
            if (f % cFactor == cFactor - 1)
                out.insert(out.end(), frame, frame + static_cast<std::ptrdiff_t>(cbFrame));
        } else {
            for (size_t r = 0; r < cFactor; ++r)
                out.insert(out.end(), frame, frame + static_cast<std::ptrdiff_t>(cbFrame));
        }
    }
    return out;
}

// Each row changes just one of channel count, width and rate, so that one step runs and the test
// can tell what the source must hold afterwards. A row that both widens and doubles would break
// that check, since the widened data is copied back although the channels expand.
const LongCase kLong[] = {
    {"mix8", S8(44100), M8(44100),
     [](const Bytes &in) {
         Bytes out;
         // Written as i + 1 < size and not i < size - 1, which would wrap around for an empty
         // input because the size is unsigned.
         for (size_t i = 0; i + 1 < in.size(); i += 2)
             out.push_back(static_cast<BYTE>((in[i] + in[i + 1]) / 2));
         return out;
     }},
    {"mix16", S16(44100), M16(44100),
     [](const Bytes &in) {
         Bytes out;
         // Both words are promoted to int, so the sum of two full-scale samples does not overflow,
         // and the division truncates toward zero.
         for (size_t i = 0; i + 3 < in.size(); i += 4)
             PutWord(out, (Word(in, i) + Word(in, i + 2)) / 2);
         return out;
     }},
    {"double8", M8(44100), S8(44100), [](const Bytes &in) { return Frames(in, 1, 2, false); }},
    {"double16", M16(44100), S16(44100), [](const Bytes &in) { return Frames(in, 2, 2, false); }},
    {"narrow", M16(44100), M8(44100),
     [](const Bytes &in) {
         Bytes out;
         // The shift rounds toward minus infinity, as taking the high byte does: -1 >> 8 is -1 and
         // gives 127. Dividing by 256 would give 0 and so 128.
         for (size_t i = 0; i + 1 < in.size(); i += 2)
             out.push_back(static_cast<BYTE>((Word(in, i) >> 8) + 128));
         return out;
     }},
    {"widen", M8(44100), M16(44100),
     [](const Bytes &in) {
         Bytes out;
         // Centres the byte on zero before scaling: 0 becomes -32768, 128 becomes 0 and 255
         // becomes 32512.
         for (BYTE b : in)
             PutWord(out, (b - 128) * 256);
         return out;
     }},
    {"drop2_8bit_stereo", S8(44100), S8(22050),
     [](const Bytes &in) { return Frames(in, 2, 2, true); }},
    {"drop4_16bit_mono", M16(44100), M16(11025),
     [](const Bytes &in) { return Frames(in, 2, 4, true); }},
    {"drop4_16bit_stereo", S16(44100), S16(11025),
     [](const Bytes &in) { return Frames(in, 4, 4, true); }},
    {"drop2_8bit_mono", M8(44100), M8(22050),
     [](const Bytes &in) { return Frames(in, 1, 2, true); }},
    {"repeat2_16bit_stereo", S16(22050), S16(44100),
     [](const Bytes &in) { return Frames(in, 4, 2, false); }},
    {"repeat4_8bit_mono", M8(11025), M8(44100),
     [](const Bytes &in) { return Frames(in, 1, 4, false); }},
    {"repeat4_16bit_mono", M16(11025), M16(44100),
     [](const Bytes &in) { return Frames(in, 2, 4, false); }},
    {"repeat2_8bit_stereo", S8(22050), S8(44100),
     [](const Bytes &in) { return Frames(in, 2, 2, false); }},
};

class LongTest : public testing::TestWithParam<LongCase> {};

TEST_P(LongTest, MatchesTheDefinitionAndLeavesItInTheSource)
{
    const LongCase &c = GetParam();
    // Every step but the channel expansion is copied back over the source.
    const bool fCopyBack = c.src.nChannels >= c.dst.nChannels;
    // The fixed seed makes failures repeatable. The generator runs on from one length to the next,
    // so each length gets different data.
    std::mt19937 rng(7);
    // For 16-bit stereo, 1 and 3 bytes hold no whole frame and the expected result is empty, while
    // 8191, 8195 and 65539 each leave 3 bytes over. The other lengths sit on or near powers of
    // two, or well past them.
    for (size_t cb : {1u, 3u, 4096u, 8191u, 8192u, 8195u, 40000u, 65539u}) {
        SCOPED_TRACE(cb);
        const Bytes in = RandomBytes(rng, cb);
        // A new stream for each length keeps anything left in the buffers by the previous length
        // out of this one.
        Stream stream(c.src, c.dst, false);
        const Call call = stream.Run(in);
        const Bytes expected = c.define(in);
        // The checks are ASSERTs because a failed conversion would make the slices of the source
        // below meaningless.
        ASSERT_EQ(call.dwCode, 0u);
        ASSERT_EQ(call.result, expected);
        // pSrc holds the last copied-back step's output (all of it, for these one-step cases).
        if (fCopyBack)
            ASSERT_EQ(Bytes(call.srcAfter.begin(),
                            call.srcAfter.begin() + static_cast<std::ptrdiff_t>(expected.size())),
                      expected);
        else
            ASSERT_EQ(Bytes(call.srcAfter.begin(),
                            call.srcAfter.begin() + static_cast<std::ptrdiff_t>(in.size())),
                      in);
    }
}

INSTANTIATE_TEST_SUITE_P(Pcm, LongTest, testing::ValuesIn(kLong),
                         [](const auto &info) { return std::string(info.param.pszName); });

// ---------------------------------------------------------------------------------------------
// Ratio and buffer ratio

struct RatioCase {
    Format src;
    Format dst;
    // Result bytes per source byte. It is the product of the rate, channel and width factors.
    float fRatio;  // NaN: not checked
    // How many times the source size a buffer must hold. It is at least 2 in all rows, even where
    // the result shrinks: 8-bit 44100 to 16-bit 11025 ends at half the size, but widening comes
    // first and doubles the data in the source buffer.
    DWORD dwBufferRatio;
};

std::ostream &operator<<(std::ostream &os, const RatioCase &c)
{
    return os << c.src << "_to_" << c.dst;
}

class RatioTest : public testing::TestWithParam<RatioCase> {};

TEST_P(RatioTest, RatioAndBufferRatio)
{
    const RatioCase &c = GetParam();
    Stream stream(c.src, c.dst, false);
    // No conversion runs here; the stream only supplies the control block with the two formats
    // that the ratio functions read.
    PCMCONVERT pcc = stream.Block();
    // A NaN compares unequal to everything, itself included, so without this guard the marked rows
    // would fail whatever the function returned.
    if (!std::isnan(c.fRatio))
        EXPECT_FLOAT_EQ(PCMToPCMGetRatio(&pcc), c.fRatio);
    EXPECT_EQ(PCMToPCMGetBufferRatio(&pcc), c.dwBufferRatio);
}

// Marks rows whose ratio is left unchecked. It cannot be mistaken for an expected ratio, since no
// comparison with it could succeed.
constexpr float kAny = std::numeric_limits<float>::quiet_NaN();

// From 16-bit stereo at 44100 to 8-bit mono at 11025, the factors are 1/4 for rate, 1/2 for
// channels and 1/2 for width, which gives 0.0625. The snapping rows come in pairs around a
// boundary: 16536 counts as 11025 and 16537 as 22050, and 33075 counts as 22050 and 33076 as
// 44100. At a rate of 0x80000000, doubling in 32 bits would wrap to 0, so the equal-rate rows show
// that the rate stays out of the product.
const RatioCase kRatios[] = {
    {S16(44100), M8(11025), 0.0625f, 2},
    {M8(11025), S16(44100), 16.0f, 16},
    {S16(44100), M8(22050), 0.125f, 2},
    {M8(44100), M16(11025), 0.5f, 2},
    {M16(22050), M16(44100), 2.0f, 2},
    {M8(22050), S16(22050), 4.0f, 4},
    {S8(11025), S8(44100), 4.0f, 4},
    {M16(44100), M16(44100), 1.0f, 2},
    // The source rate snapped to its nominal rate.
    {M8(22000), M8(22050), 1.0f, 2},
    {M8(16536), M8(44100), 4.0f, 4},
    {M8(16537), M8(44100), 2.0f, 2},
    {M8(33075), M8(11025), 0.5f, 2},
    {M8(33076), M8(11025), 0.25f, 2},
    {M8(48000), M8(22050), 0.5f, 2},
    // Equal rates that are none of the nominal ones: channels and widths only, even where the
    // products with the rate would not fit in 32 bits.
    {M8(8000), S16(8000), 4.0f, 4},
    {M8(0x80000000u), S16(0x80000000u), 4.0f, 4},
    {S16(12345), M8(12345), 0.25f, 2},
    {M8(0), M8(0), 1.0f, 2},
    // Formats the converter refuses: no division by zero, and a huge ratio held at 16.
    {{0, 8, 22050}, M8(22050), 0.0f, 2},
    {{1, 0, 11025}, M8(22050), 0.0f, 2},
    {M8(11025), {2, 16, 0xFFFFFFFFu}, kAny, 16},
    {M8(11025), {200, 200, 44100}, kAny, 16},
};

// The names are built from the two formats alone, so no pair may appear twice in the table;
// GoogleTest rejects duplicate names.
INSTANTIATE_TEST_SUITE_P(Pcm, RatioTest, testing::ValuesIn(kRatios), [](const auto &info) {
    return Name(info.param.src) + "_to_" + Name(info.param.dst);
});

// ---------------------------------------------------------------------------------------------
// The dispatcher's edge cases

TEST(PcmDispatch, IdenticalFormatsCopyAndLeaveSourceAndHistoryAlone)
{
    std::mt19937 rng(1);
    // Includes rates that are not nominal, 8000 and 12345, which are accepted because source and
    // destination are equal.
    for (Format f : {M8(44100), S16(44100), S8(8000), M16(12345)}) {
        SCOPED_TRACE(Name(f));
        // The filter is requested, so an untouched history shows that equal formats bypass the
        // rate step and not merely that filtering was off.
        Stream stream(f, f, true);
        // The two areas get different marks, so that a write to either one or an exchange of the
        // two would show.
        std::memset(stream.HistoryRight().data(), 0x5C, PCM_RING_BYTES);
        std::memset(stream.HistoryLeft().data(), 0x3E, PCM_RING_BYTES);
        // With 4-byte frames, 1001 bytes leave one byte over, and a plain copy must carry it
        // along.
        const Bytes in = RandomBytes(rng, 1001);
        const Call call = stream.Run(in);
        EXPECT_EQ(call.dwCode, 0u);
        EXPECT_EQ(call.result, in);
        EXPECT_EQ(call.cbSrcAfter, in.size());
        EXPECT_EQ(Bytes(call.srcAfter.begin(), call.srcAfter.begin() + 1001), in);
        EXPECT_EQ(stream.HistoryRight().All(), Bytes(PCM_RING_BYTES, 0x5C));
        EXPECT_EQ(stream.HistoryLeft().All(), Bytes(PCM_RING_BYTES, 0x3E));
    }
}

TEST(PcmDispatch, EmptySourceGivesEmptyResult)
{
    // The pairs reach sixteenfold growth, all the reducing steps, the plain copy and a rate step
    // by a factor of 1, each with and without the filter.
    for (bool fFilter : {false, true})
        for (auto [src, dst] : {std::pair{M8(11025), S16(44100)},
                                {S16(44100), M8(11025)},
                                {S8(22050), S8(22050)},
                                {M16(22000), M16(22050)}}) {
            SCOPED_TRACE(Name(src) + "_to_" + Name(dst));
            Stream stream(src, dst, fFilter);
            const Call call = stream.Run({});
            EXPECT_EQ(call.dwCode, 0u);
            EXPECT_EQ(call.cbDst, 0u);
            EXPECT_EQ(call.cbSrcAfter, 0u);
        }
}

// Each input byte grows by 2 in widening, by 4 in repeating and by 2 in channel expansion. The
// expansion comes last and is not copied back, so the source ends up holding the mono data as it
// stood before it.
TEST(PcmDispatch, SixteenfoldLeavesTheWidenedRepeatedMonoInTheSource)
{
    const Bytes in = {0, 128, 255};
    Stream stream(M8(11025), S16(44100), false);
    const Call call = stream.Run(in);
    ASSERT_EQ(call.dwCode, 0u);
    ASSERT_EQ(call.cbDst, 16 * in.size());
    const Bytes mono = Words(
        {-32768, -32768, -32768, -32768, 0, 0, 0, 0, 32512, 32512, 32512, 32512});
    // The 3 input bytes become 3 * 2 * 4 = 24 bytes of mono. The source buffer may be longer, so
    // only these are compared.
    EXPECT_EQ(Bytes(call.srcAfter.begin(), call.srcAfter.begin() + 24), mono);
    EXPECT_EQ(call.result, Frames(mono, 2, 2, false));
}

TEST(PcmDispatch, ReductionsCountWhatTheyWrite)
{
    std::mt19937 rng(2);
    const Bytes in = RandomBytes(rng, 800);
    Stream eighth(S16(44100), M8(22050), false);
    // The 800 bytes are halved three times, by mixing, narrowing and dropping every other frame.
    EXPECT_EQ(eighth.Convert(in).size(), 100u);
    // Widening first doubles the data, then the drop by 4 leaves half the source.
    Stream widen(M8(44100), M16(11025), false);
    // The 800 bytes become 1600 and then 400. The drop is the last step and is copied back, so the
    // source must begin with the result.
    const Call call = widen.Run(in);
    ASSERT_EQ(call.dwCode, 0u);
    EXPECT_EQ(call.cbDst, 400u);
    EXPECT_EQ(Bytes(call.srcAfter.begin(), call.srcAfter.begin() + 400), call.result);
}

// ---------------------------------------------------------------------------------------------
// Refused formats: 81 and nothing touched

struct RefusedCase {
    Format src;
    Format dst;
};

std::ostream &operator<<(std::ostream &os, const RefusedCase &c)
{
    return os << c.src << "_to_" << c.dst;
}

class RefusedTest : public testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedTest, Returns81AndTouchesNothing)
{
    const RefusedCase &c = GetParam();
    for (bool fFilter : {false, true}) {
        Stream stream(c.src, c.dst, fFilter);
        // These marks differ from each other and from the 0x77 fill of the buffers, so a failure
        // shows where stray bytes came from.
        std::memset(stream.HistoryRight().data(), 0x11, PCM_RING_BYTES);
        std::memset(stream.HistoryLeft().data(), 0x22, PCM_RING_BYTES);
        std::mt19937 rng(3);
        const Bytes in = RandomBytes(rng, 64);
        // The second argument is the byte that Run puts wherever the input does not reach: behind
        // it in the source buffer and throughout the destination.
        const Call call = stream.Run(in, 0x77);
        EXPECT_EQ(call.dwCode, 81u);
        EXPECT_EQ(call.cbDst, 0u);
        EXPECT_EQ(call.cbSrcAfter, in.size());
        Bytes src = in;
        // Builds the expected source buffer, the input followed by the fill byte, so writes behind
        // the data are caught as well.
        src.resize(call.srcAfter.size(), 0x77);
        EXPECT_EQ(call.srcAfter, src);
        EXPECT_EQ(call.dstAfter, Bytes(call.dstAfter.size(), 0x77));
        EXPECT_EQ(stream.HistoryRight().All(), Bytes(PCM_RING_BYTES, 0x11));
        EXPECT_EQ(stream.HistoryLeft().All(), Bytes(PCM_RING_BYTES, 0x22));
    }
}

// Covers channel counts of 0, 3 and 6, widths of 0, 12 and 24 bits on one side or the other, and
// then rates. A rate such as 8000 is refused as a destination only when the source rate differs;
// the exact cases convert from 8000 to 8000.
const RefusedCase kRefused[] = {
    {{0, 8, 22050}, M8(22050)},
    {{3, 16, 44100}, S16(44100)},
    {S16(44100), {6, 16, 44100}},
    {{1, 12, 22050}, M16(22050)},
    {M16(22050), {1, 24, 22050}},
    {M8(22050), {1, 0, 22050}},
    // Differing rates with the destination at none of the nominal rates.
    {M16(44100), M16(8000)},
    {M16(44100), M16(48000)},
    {M16(44100), M16(0)},
    {M16(16000), M16(12000)},  // would give a factor of 0
    {S8(11025), S8(88200)},
};

INSTANTIATE_TEST_SUITE_P(Pcm, RefusedTest, testing::ValuesIn(kRefused), [](const auto &info) {
    return Name(info.param.src) + "_to_" + Name(info.param.dst);
});

// ---------------------------------------------------------------------------------------------
// No working block: 64, with nothing read or written by the rate step

struct NoBlockCase {
    const char *pszName;
    Format src;
    Format dst;
    // The source count after the channel and width steps, which have already run when the rate
    // step fails: still 64 without them, 32 after mixing and 128 after widening.
    DWORD cbBeforeRate;  // of the 64-byte source
};

std::ostream &operator<<(std::ostream &os, const NoBlockCase &c)
{
    return os << c.pszName;
}

class NoBlockTest : public testing::TestWithParam<NoBlockCase> {
protected:
    // The failure switch is global, so it is cleared here too; a test body that ended early would
    // otherwise pass the failure on to later tests.
    void TearDown() override { SetGlobalAllocFailure(0); }
};

TEST_P(NoBlockTest, Returns64AndLeavesTheHistory)
{
    const NoBlockCase &c = GetParam();
    Stream stream(c.src, c.dst, true);
    std::memset(stream.HistoryRight().data(), 0x31, PCM_RING_BYTES);
    std::memset(stream.HistoryLeft().data(), 0x32, PCM_RING_BYTES);
    std::mt19937 rng(4);
    const Bytes in = RandomBytes(rng, 64);
    // Switched on only around Run, after the stream and its input exist, and off again before the
    // second call at the end.
    SetGlobalAllocFailure(1);
    const Call call = stream.Run(in, 0x77);
    SetGlobalAllocFailure(0);
    EXPECT_EQ(call.dwCode, 64u);
    EXPECT_EQ(call.cbDst, 0u);
    EXPECT_EQ(call.cbSrcAfter, c.cbBeforeRate);
    EXPECT_EQ(stream.HistoryRight().All(), Bytes(PCM_RING_BYTES, 0x31));
    EXPECT_EQ(stream.HistoryLeft().All(), Bytes(PCM_RING_BYTES, 0x32));
    // An unchanged count is not proof that no step ran: mixing 8-bit stereo and widening the
    // result would also leave 64 bytes. The widths are therefore compared too.
    if (c.cbBeforeRate == in.size() && c.src.wBits == c.dst.wBits) {
        // No step ran before the rate step: the source is as it was and pDst untouched.
        EXPECT_EQ(Bytes(call.srcAfter.begin(), call.srcAfter.begin() + 64), in);
        EXPECT_EQ(call.dstAfter, Bytes(call.dstAfter.size(), 0x77));
    } else {
        // Both buffers hold the data as it stood before the rate step.
        EXPECT_EQ(Bytes(call.srcAfter.begin(), call.srcAfter.begin() + c.cbBeforeRate),
                  Bytes(call.dstAfter.begin(), call.dstAfter.begin() + c.cbBeforeRate));
    }
    // The next call gets its block and succeeds.
    EXPECT_EQ(stream.Run(in).dwCode, 0u);
}

// The first four rows change only the rate and take the untouched-buffers branch of the test. The
// last two run a channel or width step first and take the other branch.
const NoBlockCase kNoBlock[] = {
    {"decimate16", M16(44100), M16(22050), 64},
    {"decimate8_stereo", S8(44100), S8(11025), 64},
    {"interpolate16_stereo", S16(22050), S16(44100), 64},
    {"interpolate8", M8(11025), M8(22050), 64},
    {"mix_then_decimate", S16(44100), M16(22050), 32},
    {"widen_then_interpolate", M8(22050), M16(44100), 128},
};

INSTANTIATE_TEST_SUITE_P(Pcm, NoBlockTest, testing::ValuesIn(kNoBlock),
                         [](const auto &info) { return std::string(info.param.pszName); });

}  // namespace
