// Every supported pair of formats through the DLL against the model, two buffers of a stream
// apiece with an empty call between them; then identical formats and trailing partial frames.
#include <gtest/gtest.h>

#include "harness.h"
#include "pcm/pcm_fixture.h"

namespace {

// One parameter set of the cross-product test. The index is the row's position in the table and
// only varies the test data, feeding the signal's seed and an argument of RunPcm, so inserting a
// rate pair changes the signals of the rows after it.
struct ConversionRow {
    Format src;
    Format dst;
    bool fFilter;
    unsigned index;
};

// The result becomes part of a GoogleTest test name, so it must be unique within the suite and
// hold only letters, digits and underscores. A new parameter that is not spelled out here would
// give two rows the same name.
std::string RowName(const Format &src, const Format &dst, bool fFilter)
{
    return FormatName(src) + "_to_" + FormatName(dst) + (fFilter ? "_filtered" : "_dropRepeat");
}

// Crosses 17 rate pairs with two channel counts and two widths on each side and the filter flag:
// 17 * 2 * 2 * 2 * 2 * 2 = 544 rows. rows.size() is read before push_back adds the row, so the
// indices count from 0.
std::vector<ConversionRow> AllSupportedRows()
{
    struct RatePair {
        unsigned nSrc, nDst;
    };
    // The nominal pairs, then raw source rates around the snapping bounds: factor 1 up and
    // down, 16536 and 33075 still snapping low, 48000 and 12000 far from their nominal rates,
    // and an equal pair that is no nominal rate at all.
    static constexpr RatePair kRates[] = {
        {11025, 11025}, {11025, 22050}, {11025, 44100}, {22050, 11025}, {22050, 22050},
        {22050, 44100}, {44100, 11025}, {44100, 22050}, {44100, 44100}, {22000, 22050},
        {23000, 22050}, {16536, 22050}, {33075, 44100}, {33076, 44100}, {48000, 11025},
        {12000, 44100}, {8000, 8000},
    };
    std::vector<ConversionRow> rows;
    for (const RatePair &rates : kRates)
        for (unsigned sc : {1u, 2u})
            for (unsigned dc : {1u, 2u})
                for (unsigned sb : {8u, 16u})
                    for (unsigned db : {8u, 16u})
                        for (bool fFilter : {false, true})
                            rows.push_back({{sc, rates.nSrc, sb},
                                            {dc, rates.nDst, db},
                                            fFilter,
                                            static_cast<unsigned>(rows.size())});
    return rows;
}

// A recognisable filling for a history area that the call must not touch.
void FillUnused(GuardedArea &area)
{
    Bytes b(area.size());
    for (size_t i = 0; i < b.size(); ++i)
        b[i] = static_cast<BYTE>(i * 37 + 5);
    area.Assign(b);
}

// GoogleTest finds this overload through the namespace of the row type, so the two must stay in
// the same namespace. Without it a failure would print the row as raw bytes.
void PrintTo(const ConversionRow &row, std::ostream *os)
{
    *os << RowName(row.src, row.dst, row.fFilter);
}

class PcmConversion : public ::testing::TestWithParam<ConversionRow> {};

TEST_P(PcmConversion, MatchesModelAcrossBuffers)
{
    const ConversionRow &row = GetParam();
    // Guards the table: a row the model refuses would have no expected output to compare with.
    ASSERT_TRUE(pcm_model::Supported(row.src, row.dst));
    // Asking for the filter is not enough: with equal rates there is no rate step, so the
    // histories count as unused and get the pattern. The raw rates are compared here, so 22000 to
    // 22050 counts as filtered although its factor is 1.
    const bool fFiltered = row.fFilter && row.src.nRate != row.dst.nRate;
    const bool fStereoData = row.src.nChannels == 2 && row.dst.nChannels == 2;

    // The histories and the model's stream below live outside the loop, so the filter state runs
    // on from one buffer to the next on both sides. Making either anew for each piece would break
    // the comparison from the second buffer on.
    PcmHistories hist;
    if (!fFiltered)
        FillUnused(hist.right);
    // The left history matters only when a filtered rate step works on two channels, which takes
    // stereo on both sides. With mono on either side a single channel goes through the filter, and
    // it uses the right history.
    if (!(fFiltered && fStereoData))
        FillUnused(hist.left);
    pcm_model::Stream model;

    // The empty buffer sits in the middle so that state disturbed by a call without data shows up
    // in the 64 frames that follow.
    const size_t kFrames[] = {151, 0, 64};  // 151 ends inside a group of 2 and of 4
    for (size_t piece = 0; piece < std::size(kFrames); ++piece) {
        SCOPED_TRACE("buffer " + std::to_string(piece) + " of " + std::to_string(kFrames[piece]) +
                     " frames");
        // Three seeds are set aside for each row: row 5 uses 15, 16 and 17. No two buffers in the
        // suite share a seed.
        Bytes in = MakeSignal(row.src, kFrames[piece], row.index * 3 + static_cast<unsigned>(piece));
        Bytes rightBefore = hist.right.Contents();
        Bytes leftBefore = hist.left.Contents();

        PcmCall call = RunPcm(row.src, row.dst, row.fFilter, in, hist, PcmEntry::Plain,
                              row.index + static_cast<unsigned>(piece));
        // The model must see the same buffers in the same order as the DLL, the empty one
        // included, because this call also advances its stream.
        pcm_model::Result want = pcm_model::Convert(row.src, row.dst, row.fFilter, in, model);

        ASSERT_EQ(call.dwResult, 0u);
        EXPECT_EQ(call.cbBufferRatio, pcm_model::BufferRatio(row.src, row.dst));
        EXPECT_EQ(call.cbDst, want.dst.size());
        EXPECT_TRUE(SameBytes(call.dst, want.dst)) << "pDst";
        EXPECT_EQ(call.cbSrcAfter, in.size()) << "cbSrc is restored";
        const Bytes &srcWant = want.fCopiedBack ? want.work : in;
        // The min keeps the end iterator inside srcAfter. If that buffer is shorter than expected,
        // the check fails on the size instead of reading past the end.
        EXPECT_TRUE(
            SameBytes(Bytes(call.srcAfter.begin(),
                            call.srcAfter.begin() + std::min(srcWant.size(), call.srcAfter.size())),
                      srcWant))
            << (want.fCopiedBack ? "pSrc holds the data before the channel expansion"
                                 : "pSrc is untouched");
        EXPECT_TRUE(call.fSrcGuards) << "write outside pSrc";
        EXPECT_TRUE(call.fDstGuards) << "write outside pDst";
        EXPECT_TRUE(hist.right.GuardsIntact()) << "write outside pHistory";
        EXPECT_TRUE(hist.left.GuardsIntact()) << "write outside pHistoryLeft";
        // Contents are compared only where the model says the call leaves the history alone. A
        // history that is in use shows its correctness through the samples of the next buffer.
        if (!want.fRightHistory) {
            EXPECT_EQ(hist.right.Contents(), rightBefore) << "pHistory is not this call's";
        }
        if (!want.fLeftHistory) {
            EXPECT_EQ(hist.left.Contents(), leftBefore) << "pHistoryLeft is not this call's";
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Supported, PcmConversion, ::testing::ValuesIn(AllSupportedRows()),
                         [](const ::testing::TestParamInfo<ConversionRow> &ti) {
                             return RowName(ti.param.src, ti.param.dst, ti.param.fFilter);
                         });

// Same channels, width and rate: an exact copy of every byte, partial frames included, and
// neither history touched although the filter is asked for.
struct IdentityRow {
    Format f;
    size_t cb;
};

void PrintTo(const IdentityRow &row, std::ostream *os)
{
    *os << FormatName(row.f) << ", " << row.cb << " bytes";
}

class PcmIdentity : public ::testing::TestWithParam<IdentityRow> {};

// Runs each row through both entries with fresh histories. No model is needed, as the input itself
// is the expected output.
TEST_P(PcmIdentity, CopiesExactlyAndLeavesHistoriesAlone)
{
    const IdentityRow &row = GetParam();
    for (PcmEntry entry : {PcmEntry::Plain, PcmEntry::Prefixed}) {
        SCOPED_TRACE(entry == PcmEntry::Plain ? "PCMToPCM" : "vxWFLTPCMToPCM");
        PcmHistories hist;
        FillUnused(hist.right);
        FillUnused(hist.left);
        // One snapshot serves both histories, because FillUnused writes the same pattern into
        // areas of equal size.
        Bytes histBefore = hist.right.Contents();
        // One frame more than the whole frames in cb, then cut to the exact byte count. For 4003
        // bytes of 16-bit stereo that is 4003 / 4 + 1 = 1001 frames, or 4004 bytes, less one. A cb
        // of 0 makes one frame and drops it.
        Bytes in = MakeSignal(row.f, row.cb / (row.f.nChannels * row.f.nBits / 8) + 1, 11);
        in.resize(row.cb);

        BoxWatcher watcher;  // a box would answer for a failure, and would otherwise block
        PcmCall call = RunPcm(row.f, row.f, true, in, hist, entry);
        EXPECT_TRUE(watcher.Seen().empty());
        // The two entries report success in opposite ways: PCMToPCM returns 0, the prefixed one
        // returns 1.
        EXPECT_EQ(call.dwResult, entry == PcmEntry::Plain ? 0u : 1u);
        EXPECT_EQ(call.cbDst, row.cb);
        EXPECT_TRUE(SameBytes(call.dst, in));
        EXPECT_TRUE(SameBytes(Bytes(call.srcAfter.begin(), call.srcAfter.begin() + row.cb), in));
        EXPECT_EQ(call.cbSrcAfter, row.cb);
        EXPECT_EQ(hist.right.Contents(), histBefore);
        EXPECT_EQ(hist.left.Contents(), histBefore);
        EXPECT_TRUE(call.fSrcGuards && call.fDstGuards && hist.right.GuardsIntact() &&
                    hist.left.GuardsIntact());
    }
}

INSTANTIATE_TEST_SUITE_P(
    Formats, PcmIdentity,
    ::testing::Values(IdentityRow{{1, 11025, 8}, 1000}, IdentityRow{{2, 44100, 16}, 4003},
                      IdentityRow{{1, 8000, 16}, 777}, IdentityRow{{2, 96000, 8}, 5},
                      IdentityRow{{2, 22050, 16}, 0}),
    [](const ::testing::TestParamInfo<IdentityRow> &ti) {
        return FormatName(ti.param.f) + "_" + std::to_string(ti.param.cb) + "bytes";
    });

// A byte count that is not a whole number of units: each step converts whole units only and
// cbDst counts what was written.
struct PartialRow {
    const char *pszName;
    Format src;
    Format dst;
    bool fFilter;
    size_t cb;
};

void PrintTo(const PartialRow &row, std::ostream *os)
{
    *os << RowName(row.src, row.dst, row.fFilter) << ", " << row.cb << " bytes";
}

class PcmPartialFrames : public ::testing::TestWithParam<PartialRow> {};

TEST_P(PcmPartialFrames, CountOnlyWhatIsWritten)
{
    const PartialRow &row = GetParam();
    // Asks for cb frames, which is at least cb bytes in any of these formats, and then cuts to the
    // odd length.
    Bytes in = MakeSignal(row.src, row.cb, 5);
    in.resize(row.cb);
    PcmHistories hist;
    pcm_model::Stream model;
    PcmCall call = RunPcm(row.src, row.dst, row.fFilter, in, hist);
    pcm_model::Result want = pcm_model::Convert(row.src, row.dst, row.fFilter, in, model);
    ASSERT_EQ(call.dwResult, 0u);
    EXPECT_EQ(call.cbDst, want.dst.size());
    EXPECT_TRUE(SameBytes(call.dst, want.dst));
    EXPECT_EQ(call.cbSrcAfter, row.cb);
    EXPECT_TRUE(call.fSrcGuards && call.fDstGuards);
}

// The unit depends on the step. reduce16 has 7 bytes, one whole 4-byte frame, and gives 2 bytes.
// drop16_stereo has 38 bytes, 9 whole frames, which make two full groups of 4 and give 2 frames, 8
// bytes. widen_to_half_frame works by the sample: 5 bytes become 10, two and a half stereo frames.
INSTANTIATE_TEST_SUITE_P(
    Steps, PcmPartialFrames,
    ::testing::Values(PartialRow{"reduce16", {2, 22050, 16}, {1, 22050, 16}, false, 7},
                      PartialRow{"reduce8", {2, 22050, 8}, {1, 22050, 8}, false, 5},
                      PartialRow{"narrow", {1, 22050, 16}, {1, 22050, 8}, false, 5},
                      PartialRow{"widen_to_half_frame", {2, 22050, 8}, {2, 22050, 16}, false, 5},
                      PartialRow{"expand16", {1, 22050, 16}, {2, 22050, 16}, false, 5},
                      PartialRow{"drop16_mono", {1, 44100, 16}, {1, 22050, 16}, false, 9},
                      PartialRow{"drop16_stereo", {2, 44100, 16}, {2, 11025, 16}, false, 38},
                      PartialRow{"repeat16_mono", {1, 22050, 16}, {1, 44100, 16}, false, 9},
                      PartialRow{"repeat16_stereo", {2, 11025, 16}, {2, 22050, 16}, false, 15},
                      PartialRow{"decimate16_mono", {1, 44100, 16}, {1, 22050, 16}, true, 9},
                      PartialRow{"interpolate16_mono", {1, 11025, 16}, {1, 44100, 16}, true, 9}),
    [](const ::testing::TestParamInfo<PartialRow> &ti) { return std::string(ti.param.pszName); });

}  // namespace
