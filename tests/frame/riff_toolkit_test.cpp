// The RIFF toolkit's own rules: how far a form can count its last chunk, and the one chunk
// copier in both of its orders.
#include <gtest/gtest.h>

#include "common/mem_file.h"
#include "common/wave_builder.h"
#include "frame/riff_toolkit.h"

using namespace vxtest;

namespace {

// The form's size counts from its type to the end of the last chunk's pad byte, and no more
// than 0xFFFFFFFF bytes of it can be written.
TEST(RiffToolkit, FormHoldsItsLastChunkUpToTheLargestSize)
{
    const MMCKINFO ckForm = {FOURCC_RIFF, 0, riff_id::kWave, 8, 0};
    const MMCKINFO ckData = {riff_id::kData, 0, 0, 44, 0};
    // 0xFFFFFFFF - 36 is odd: its pad byte would be the one past the largest size.
    const unsigned long long cbOdd = 0xFFFFFFFFull - (44 - 8);
    const struct {
        const char *pszName;
        unsigned long long cbData;
        bool fHolds;
    } rows[] = {
        {"empty", 0, true},
        {"odd, with its pad", 3, true},
        {"the largest, even", cbOdd - 1, true},
        {"one byte more, its pad tips it over", cbOdd, false},
        {"past 4 GiB", 0x100000000ull, false},
    };
    for (const auto &row : rows)
        EXPECT_EQ(riff::FormHolds(ckForm, ckData, row.cbData), row.fHolds) << row.pszName;
}

// A LIST goes whole, type included, in either order; a cut chunk leaves the output untouched
// when the data are read first, and its header behind when the header goes out first.
TEST(RiffToolkit, CopyChunkInEitherOrder)
{
    const Bytes list = Chunk({"LIST", Form("INFO", {{"ISBJ", Text("odd")}})});
    const Bytes cut = Cat({Header("DISP", 9), Text("abc")});
    const struct {
        const char *pszName;
        const Bytes *pSource;
        riff::CopyOrder order;
        riff::CopyResult want;
        Bytes result;
    } rows[] = {
        {"list, read first", &list, riff::COPY_WHOLE_OR_NOTHING, riff::COPY_DONE, list},
        {"list, header first", &list, riff::COPY_HEADER_FIRST, riff::COPY_DONE, list},
        {"cut, read first", &cut, riff::COPY_WHOLE_OR_NOTHING, riff::COPY_CANNOT_READ, {}},
        {"cut, header first", &cut, riff::COPY_HEADER_FIRST, riff::COPY_CANNOT_READ,
         Header("DISP", 9)},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.pszName);
        MemFile src(*row.pSource), dst({});
        MMCKINFO ck = {};
        ASSERT_EQ(RiffDescend(src.get(), &ck, nullptr, 0), MMSYSERR_NOERROR);
        EXPECT_EQ(riff::CopyChunk(src.get(), dst.get(), ck, row.order, GMEM_MOVEABLE), row.want);
        EXPECT_TRUE(SameBytes(dst.Contents(), row.result));
        if (row.want == riff::COPY_DONE)
            EXPECT_EQ(RiffSeek(dst.get(), 0, SEEK_CUR), LONG(row.result.size()));
    }
}

// Read first, a write that fails once the header is out takes the chunk back: the output
// stands at its header again, so what comes next is written over it.
TEST(RiffToolkit, CopyReadFirstTakesABegunChunkBack)
{
    const Bytes disp = Chunk({"DISP", Text("abcdef")});
    MemFile src(disp), dst(Text("head"));
    ASSERT_EQ(RiffSeek(dst.get(), 0, SEEK_END), 4);
    MMCKINFO ck = {};
    ASSERT_EQ(RiffDescend(src.get(), &ck, nullptr, 0), MMSYSERR_NOERROR);
    SetRiffFailure(3);  // the read, the header, then the bytes
    EXPECT_EQ(riff::CopyChunk(src.get(), dst.get(), ck, riff::COPY_WHOLE_OR_NOTHING, GMEM_MOVEABLE),
              riff::COPY_CANNOT_WRITE);
    SetRiffFailure(0);
    EXPECT_EQ(RiffSeek(dst.get(), 0, SEEK_CUR), 4);
}

}  // namespace
