// The bitmap header arithmetic over headers built in code: where the bits begin, the width and
// height painted, the size a host's bitmap is recorded with, and whether a block holds it all.
#include <gtest/gtest.h>

#include <ostream>

#include "annotations/dib_header.h"
#include "common/annot_cases.h"

using namespace annot_cases;

namespace {

struct DibRow {
    const char *pszName;
    Bytes header;     // the header alone; a block of exactly the sized length is made of it
    DWORD nColors;    // table entries
    DWORD cbToBits;   // offset of the bits
    WORD cx, cy;      // painted width and height
    DWORD cbBits;     // bytes of the bits as painted
    DWORD cbPicture;  // the recorded size
};

void PrintTo(const DibRow &row, std::ostream *pos)
{
    *pos << row.pszName;
}

InfoHeader Info(LONG cx, LONG cy, WORD wBits, DWORD cbImage = 0, DWORD nClrUsed = 0,
                DWORD dwCompression = 0, DWORD cbHeader = 40)
{
    InfoHeader h;
    h.cx = cx;
    h.cy = cy;
    h.wBits = wBits;
    h.cbImage = cbImage;
    h.nClrUsed = nClrUsed;
    h.dwCompression = dwCompression;
    h.cbHeader = cbHeader;
    return h;
}

const DibRow kRows[] = {
    {"Bits8TableFromBitCount", InfoHeaderBytes(Info(4, 2, 8, 8)), 256, 40 + 1024, 4, 2, 8,
     40 + 1024 + 8},
    {"Bits8TableFromClrUsed", InfoHeaderBytes(Info(4, 2, 8, 8, 16)), 16, 40 + 64, 4, 2, 8,
     40 + 64 + 8},
    {"Bits24NoTable", InfoHeaderBytes(Info(3, 2, 24, 24)), 0, 40, 3, 2, 24, 40 + 24},
    {"Bits24WithClrUsedTable", InfoHeaderBytes(Info(3, 2, 24, 24, 2)), 2, 48, 3, 2, 24, 48 + 24},
    {"Core4Bits", CoreHeaderBytes(5, 3, 4), 16, 12 + 48, 5, 3, 12, 12 + 48 + 12},
    {"Core24Bits", CoreHeaderBytes(2, 2, 24), 0, 12, 2, 2, 16, 12 + 16},
    {"Core1Bit", CoreHeaderBytes(40, 1, 1), 2, 12 + 6, 40, 1, 8, 12 + 6 + 8},
    // 36 bytes hold biClrUsed; 24 do not, and what lies in its place belongs to the table.
    {"Header36HoldsClrUsed", InfoHeaderBytes(Info(4, 1, 8, 4, 3, 0, 36)), 3, 36 + 12, 4, 1, 4,
     36 + 12 + 4},
    {"Header24TableFromBitCount", InfoHeaderBytes(Info(4, 1, 4, 4, 0, 0, 24)), 16, 24 + 64, 4, 1, 4,
     24 + 64 + 4},
    {"OneBit32x32", InfoHeaderBytes(Info(32, 32, 1, 128)), 2, 48, 32, 32, 128, 176},
    // biSizeImage 0: the rows' bytes, each row padded to 4 bytes.
    {"SizeImageZeroComputed", InfoHeaderBytes(Info(33, 3, 1)), 2, 48, 33, 3, 24, 48 + 24},
    {"SizeImageZero24Bits", InfoHeaderBytes(Info(5, 2, 24)), 0, 40, 5, 2, 32, 40 + 32},
    {"TopDownHasItsRows", InfoHeaderBytes(Info(4, -3, 8)), 256, 40 + 1024, 4, 3, 12, 40 + 1024 + 12},
    {"Bits16Rgb", InfoHeaderBytes(Info(3, 2, 16)), 0, 40, 3, 2, 16, 40 + 16},
    {"Bits16BitfieldsMasks", InfoHeaderBytes(Info(3, 2, 16, 0, 0, 3)), 0, 52, 3, 2, 16, 52 + 16},
    {"Bits32BitfieldsMasksInAV4Header", InfoHeaderBytes(Info(3, 2, 32, 0, 0, 3, 108)), 0, 108, 3, 2,
     24, 108 + 24},
    {"Bits32Rgb", InfoHeaderBytes(Info(2, 2, 32, 16)), 0, 40, 2, 2, 16, 40 + 16},
    // Run-length bits are what biSizeImage says.
    {"Rle8TakesSizeImage", InfoHeaderBytes(Info(100, 100, 8, 30, 0, 1)), 256, 40 + 1024, 100, 100,
     30, 40 + 1024 + 30},
    // The painted width and height keep their low 16 bits; the rows are read in full.
    {"WideKeepsTheLow16BitsOfItsWidth", InfoHeaderBytes(Info(0x10002, 1, 24, 16)), 0, 40, 2, 1,
     (0x10002 * 24 + 31) / 32 * 4, 40 + 16},
    {"TallKeepsTheLow16BitsOfItsHeight", InfoHeaderBytes(Info(1, 0x10001, 24, 16)), 0, 40, 1, 1,
     4 * 0x10001, 40 + 16},
};

class AnnotDibHeader : public testing::TestWithParam<DibRow> {};

TEST_P(AnnotDibHeader, ReadsItsFields)
{
    const DibRow &row = GetParam();
    const BYTE *pb = row.header.data();
    EXPECT_EQ(DibHeaderSize(pb), row.header.size());
    EXPECT_EQ(DibColorCount(pb), row.nColors);
    EXPECT_EQ(DibBits(pb) - pb, ptrdiff_t(row.cbToBits));
    EXPECT_EQ(DibWidth(pb), row.cx);
    EXPECT_EQ(DibHeight(pb), row.cy);
    EXPECT_EQ(DibBitsBytes(pb), row.cbBits);
    DWORD cb = 0;
    EXPECT_TRUE(DibPictureSize(pb, &cb));
    EXPECT_EQ(cb, row.cbPicture);
}

// A block that ends where the painting stops reading holds the bitmap; one byte less does
// not. The bytes behind the header are 0xFF, so a field read from the table would show.
TEST_P(AnnotDibHeader, FitsTheBlockOfItsSize)
{
    const DibRow &row = GetParam();
    Bytes block = row.header;
    block.resize(std::max<size_t>(row.header.size(), row.cbToBits + row.cbBits), 0xFF);
    const DWORD cbRead = row.cbToBits + row.cbBits;
    EXPECT_TRUE(DibFits(block.data(), cbRead));
    EXPECT_FALSE(DibFits(block.data(), cbRead - 1));
}

INSTANTIATE_TEST_SUITE_P(Rows, AnnotDibHeader, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<DibRow> &info) {
                             return std::string(info.param.pszName);
                         });

TEST(AnnotDibSizes, MalformedHeadersNeverFit)
{
    for (DWORD cbHeader : {0u, 4u, 11u, 13u, 14u, 15u}) {
        Bytes b = InfoHeaderBytes(Info(1, 1, 24, 4));
        b[0] = BYTE(cbHeader);
        b.resize(4096, 0);
        EXPECT_FALSE(DibFits(b.data(), DWORD(b.size()))) << "header size " << cbHeader;
    }
    Bytes core = CoreHeaderBytes(1, 1, 24);
    core.resize(16, 0);
    EXPECT_TRUE(DibFits(core.data(), 16));
}

// A header that claims more than 32 bits can count is not a size at all.
TEST(AnnotDibSizes, SizeBeyond32BitsIsRefused)
{
    DWORD cb = 12345;
    EXPECT_FALSE(DibPictureSize(InfoHeaderBytes(Info(1, 1, 8, 0xFFFFFF00, 0x40000000)).data(), &cb));
    EXPECT_FALSE(DibPictureSize(InfoHeaderBytes(Info(0x7FFFFFFF, 0x7FFFFFFF, 32)).data(), &cb));
    EXPECT_EQ(cb, 12345u);
    EXPECT_FALSE(DibFits(InfoHeaderBytes(Info(0x7FFFFFFF, 0x7FFFFFFF, 32)).data(), 0xFFFFFFFF));
}

}  // namespace
