// vxWFLTPaintPict into a memory device context, compared pixel by pixel with the bitmap as
// this test decodes it: every bit count in both header layouts, bit-field and top-down
// bitmaps, the stretching mode, and pictures whose recorded size cannot hold their bits.
#include <gtest/gtest.h>

#include <cstring>
#include <ostream>
#include <string>

#include "annot_fixture.h"

using namespace annottest;
using namespace annot_cases;

namespace {

constexpr COLORREF kUntouched = 0x00ABCDEF;

// A 32-bit top-down DIB section selected into a memory DC, every pixel kUntouched.
class Canvas {
public:
    Canvas(int cx, int cy) : cx_(cx), cy_(cy)
    {
        hdc_ = CreateCompatibleDC(nullptr);
        BITMAPINFO bi = {};
        bi.bmiHeader = {sizeof(BITMAPINFOHEADER), cx, -cy, 1, 32, BI_RGB, 0, 0, 0, 0, 0};
        void *pv = nullptr;
        hbm_ = CreateDIBSection(hdc_, &bi, DIB_RGB_COLORS, &pv, nullptr, 0);
        pdw_ = static_cast<DWORD *>(pv);
        hbmOld_ = SelectObject(hdc_, hbm_);
        for (int i = 0; i < cx * cy; ++i)
            pdw_[i] = kUntouched;
    }
    ~Canvas()
    {
        SelectObject(hdc_, hbmOld_);
        DeleteObject(hbm_);
        DeleteDC(hdc_);
    }
    Canvas(const Canvas &) = delete;
    Canvas &operator=(const Canvas &) = delete;
    HDC dc() const { return hdc_; }
    COLORREF At(int x, int y) const
    {
        GdiFlush();
        return pdw_[y * cx_ + x] & 0xFFFFFF;
    }
    int Changed() const
    {
        int n = 0;
        for (int y = 0; y < cy_; ++y)
            for (int x = 0; x < cx_; ++x)
                n += At(x, y) != kUntouched;
        return n;
    }

private:
    int cx_, cy_;
    HDC hdc_;
    HBITMAP hbm_;
    HGDIOBJ hbmOld_;
    DWORD *pdw_;
};

struct PaintRow {
    const char *pszName;
    bool fCore;
    WORD wBits;
    DWORD dwCompression;  // BI_RGB or BI_BITFIELDS
    LONG cx, cy;          // cy < 0: top-down
    DWORD nClrUsed;
    DWORD cbHeader;  // of the 40-byte family
};

void PrintTo(const PaintRow &row, std::ostream *pos)
{
    *pos << row.pszName;
}

// A bitmap of pseudo-random pixels and the colour each pixel must get (rows from the top). Bit-field and 16-bit colours use only a channel's lowest and highest values, whose
// widening to 8 bits no device may round.
struct TestBitmap {
    Bytes dib;
    std::vector<COLORREF> expected;
    int cx, cy;
};

// A pixel of the canvas as its memory holds it: 0x00RRGGBB.
COLORREF Rgb(BYTE r, BYTE g, BYTE b)
{
    return COLORREF(r) << 16 | COLORREF(g) << 8 | b;
}

DWORD Rand(DWORD *pSeed)
{
    *pSeed = *pSeed * 1103515245 + 12345;
    return *pSeed >> 16;
}

TestBitmap Make(const PaintRow &row)
{
    TestBitmap t;
    t.cx = int(row.cx);
    t.cy = int(row.cy < 0 ? -row.cy : row.cy);
    DWORD seed = DWORD(row.wBits * 7919 + row.cx * 31 + row.cy);
    Bytes header, table;
    std::vector<COLORREF> palette;
    const DWORD nColors = row.wBits <= 8 ? (row.nClrUsed ? row.nClrUsed : 1u << row.wBits) : 0;
    for (DWORD i = 0; i < nColors; ++i) {
        const BYTE r = BYTE(Rand(&seed)), g = BYTE(Rand(&seed)), b = BYTE(Rand(&seed));
        palette.push_back(Rgb(r, g, b));
        table.insert(table.end(), {b, g, r});
        if (!row.fCore)
            table.push_back(0);
    }
    const size_t cbRow = RowBytes(row.cx, row.wBits);
    if (row.fCore) {
        header = CoreHeaderBytes(WORD(row.cx), WORD(row.cy), row.wBits);
    } else {
        InfoHeader h;
        h.cx = row.cx;
        h.cy = row.cy;
        h.wBits = row.wBits;
        h.dwCompression = row.dwCompression;
        h.cbImage = DWORD(cbRow * t.cy);
        h.nClrUsed = row.nClrUsed;
        h.cbHeader = row.cbHeader;
        header = InfoHeaderBytes(h);
    }
    // The channel masks (red, green, blue) and how a pixel value is made.
    DWORD adwMask[3] = {0x7C00, 0x03E0, 0x001F};
    if (row.wBits == 16 && row.dwCompression == BI_BITFIELDS)
        adwMask[0] = 0xF800, adwMask[1] = 0x07E0;
    if (row.wBits == 32)
        adwMask[0] = 0xFF0000, adwMask[1] = 0xFF00, adwMask[2] = 0xFF;
    if (row.dwCompression == BI_BITFIELDS && row.cbHeader == 40)
        for (DWORD dw : adwMask)
            table = Cat({table, LE32(dw)});
    else if (row.dwCompression == BI_BITFIELDS)
        for (int i = 0; i < 3; ++i)
            for (int k = 0; k < 4; ++k)
                header[40 + 4 * i + k] = BYTE(adwMask[i] >> (8 * k));

    Bytes bits(cbRow * t.cy, 0);
    t.expected.assign(size_t(t.cx) * t.cy, 0);
    for (int r = 0; r < t.cy; ++r) {
        const int yImage = row.cy < 0 ? r : t.cy - 1 - r;
        BYTE *pbRow = bits.data() + cbRow * r;
        for (int x = 0; x < t.cx; ++x) {
            COLORREF cr;
            if (row.wBits <= 8) {
                const DWORD i = Rand(&seed) % nColors;
                const int nBit = x * row.wBits;
                pbRow[nBit / 8] |= BYTE(i << (8 - row.wBits - nBit % 8));
                cr = palette[i];
            } else if (row.wBits == 24 || (row.wBits == 32 && row.dwCompression == BI_RGB)) {
                const BYTE b = BYTE(Rand(&seed)), g = BYTE(Rand(&seed)), rr = BYTE(Rand(&seed));
                BYTE *pb = pbRow + x * (row.wBits / 8);
                pb[0] = b, pb[1] = g, pb[2] = rr;
                cr = Rgb(rr, g, b);
            } else {
                const DWORD nPick = Rand(&seed);
                DWORD dwPixel = 0;
                BYTE abChannel[3];
                for (int c = 0; c < 3; ++c) {
                    const bool fOn = (nPick >> c) & 1;
                    dwPixel |= fOn ? adwMask[c] : 0;
                    abChannel[c] = fOn ? 255 : 0;
                }
                for (int k = 0; k < row.wBits / 8; ++k)
                    pbRow[x * (row.wBits / 8) + k] = BYTE(dwPixel >> (8 * k));
                cr = Rgb(abChannel[0], abChannel[1], abChannel[2]);
            }
            t.expected[size_t(yImage) * t.cx + x] = cr;
        }
    }
    t.dib = Cat({header, table, bits});
    return t;
}

const PaintRow kRows[] = {
    {"Info1Bit", false, 1, BI_RGB, 37, 5, 0, 40},
    {"Info4Bits", false, 4, BI_RGB, 13, 6, 0, 40},
    {"Info8Bits", false, 8, BI_RGB, 11, 7, 0, 40},
    {"Info8BitsShortTable", false, 8, BI_RGB, 9, 4, 20, 40},
    {"Info24Bits", false, 24, BI_RGB, 7, 5, 0, 40},
    {"Core1Bit", true, 1, BI_RGB, 35, 4, 0, 12},
    {"Core4Bits", true, 4, BI_RGB, 9, 6, 0, 12},
    {"Core8Bits", true, 8, BI_RGB, 10, 3, 0, 12},
    {"Core24Bits", true, 24, BI_RGB, 5, 5, 0, 12},
    {"Info16Bits555", false, 16, BI_RGB, 9, 4, 0, 40},
    {"Info16BitsBitfields565", false, 16, BI_BITFIELDS, 9, 4, 0, 40},
    {"Info32Bits", false, 32, BI_RGB, 6, 3, 0, 40},
    {"Info32BitsBitfields", false, 32, BI_BITFIELDS, 6, 3, 0, 40},
    {"V4Header32BitsBitfields", false, 32, BI_BITFIELDS, 5, 4, 0, 108},
    {"TopDown8Bits", false, 8, BI_RGB, 11, -7, 0, 40},
    {"TopDown24Bits", false, 24, BI_RGB, 7, -5, 0, 40},
    {"TopDown16BitsBitfields", false, 16, BI_BITFIELDS, 9, -4, 0, 40},
};

class AnnotPaint : public testing::TestWithParam<PaintRow> {};

void ExpectPainted(const Canvas &canvas, const TestBitmap &t, int x0, int y0, int cxCanvas,
                   int cyCanvas)
{
    int nWrong = 0;
    for (int y = 0; y < cyCanvas; ++y) {
        for (int x = 0; x < cxCanvas; ++x) {
            const bool fInside = x >= x0 && x < x0 + t.cx && y >= y0 && y < y0 + t.cy;
            const COLORREF cr = fInside ? t.expected[size_t(y - y0) * t.cx + (x - x0)] : kUntouched;
            if (canvas.At(x, y) != cr && nWrong++ < 5)
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") is " << std::hex
                              << canvas.At(x, y) << ", expected " << cr;
        }
    }
    EXPECT_EQ(nWrong, 0) << "pixels that differ";
}

// Painted at (3, 2), once as a bitmap of the host's and once as the current picture.
TEST_P(AnnotPaint, EveryPixelAsTheBitmapSays)
{
    const TestBitmap t = Make(GetParam());
    const int cx = t.cx + 7, cy = t.cy + 5;
    {
        Canvas canvas(cx, cy);
        vxWFLTPaintPict(canvas.dc(), 3, 2, 0, reinterpret_cast<const BITMAPINFO *>(t.dib.data()));
        ExpectPainted(canvas, t, 3, 2, cx, cy);
    }
    {
        HostPicture picture(t.dib);
        Canvas canvas(cx, cy);
        vxWFLTPaintPict(canvas.dc(), 3, 2, 0, reinterpret_cast<const BITMAPINFO *>(picture.get()));
        ExpectPainted(canvas, t, 3, 2, cx, cy);
    }
}

INSTANTIATE_TEST_SUITE_P(Bitmaps, AnnotPaint, testing::ValuesIn(kRows),
                         [](const testing::TestParamInfo<PaintRow> &ti) {
                             return std::string(ti.param.pszName);
                         });

TEST(AnnotPaintMode, StretchingModeSetUnlessThereIsNoBitmap)
{
    const TestBitmap t = Make(kRows[0]);
    Canvas canvas(40, 8);
    SetStretchBltMode(canvas.dc(), BLACKONWHITE);
    vxWFLTPaintPict(canvas.dc(), 0, 0, 0, nullptr);
    EXPECT_EQ(GetStretchBltMode(canvas.dc()), BLACKONWHITE);
    EXPECT_EQ(canvas.Changed(), 0);
    vxWFLTPaintPict(canvas.dc(), 0, 0, 0, reinterpret_cast<const BITMAPINFO *>(t.dib.data()));
    EXPECT_EQ(GetStretchBltMode(canvas.dc()), COLORONCOLOR);
    EXPECT_GT(canvas.Changed(), 0);
}

// The current picture's size bounds what is painted: a picture whose bits reach past the size
// recorded for it is not painted at all; the same bitmap with its true size is.
TEST(AnnotPaintMode, CurrentPictureIsNotPaintedPastItsSize)
{
    PaintRow row = {"Info8Bits", false, 8, BI_RGB, 16, 16, 0, 40};
    TestBitmap t = Make(row);
    const DWORD cbImage = DWORD(RowBytes(16, 8) * 16);
    {
        // biSizeImage one row short: vxWFLTSetPictSize records a block that ends too soon.
        t.dib[20] = BYTE(cbImage - 16);
        t.dib[21] = BYTE((cbImage - 16) >> 8);
        HostPicture picture(t.dib);
        Canvas canvas(20, 20);
        vxWFLTPaintPict(canvas.dc(), 0, 0, 0, reinterpret_cast<const BITMAPINFO *>(picture.get()));
        EXPECT_EQ(canvas.Changed(), 0);
        EXPECT_EQ(GetStretchBltMode(canvas.dc()), COLORONCOLOR);
    }
    // From a file: the picture chunk holds the header and table but half the bits.
    ScratchDir dir;
    const std::string path = dir.File("cut.wav");
    Bytes cut(t.dib.begin(), t.dib.end() - cbImage / 2);
    ASSERT_TRUE(WriteFileBytes(path, Wave({Picture(cut)})));
    HMMIO hmmio = mmioOpenA(const_cast<LPSTR>(path.c_str()), nullptr, MMIO_READ);
    ASSERT_NE(hmmio, nullptr);
    void *pv = nullptr;
    ASSERT_EQ(vxWFLTSeekPicture(hmmio, &pv), 0u);
    mmioClose(hmmio, 0);
    ASSERT_NE(pv, nullptr);
    {
        Canvas canvas(20, 20);
        vxWFLTPaintPict(canvas.dc(), 0, 0, 0, static_cast<const BITMAPINFO *>(pv));
        EXPECT_EQ(canvas.Changed(), 0);
    }
    GlobalUnlock(GlobalHandle(pv));
    GlobalFree(GlobalHandle(pv));
    ClearCurrentPicture();

    // Whole, from a file, the same bitmap is painted.
    ASSERT_TRUE(WriteFileBytes(path, Wave({Picture(Make(row).dib)})));
    hmmio = mmioOpenA(const_cast<LPSTR>(path.c_str()), nullptr, MMIO_READ);
    ASSERT_EQ(vxWFLTSeekPicture(hmmio, &pv), 0u);
    mmioClose(hmmio, 0);
    Canvas canvas(20, 20);
    vxWFLTPaintPict(canvas.dc(), 2, 1, 0, static_cast<const BITMAPINFO *>(pv));
    ExpectPainted(canvas, Make(row), 2, 1, 20, 20);
    GlobalUnlock(GlobalHandle(pv));
    GlobalFree(GlobalHandle(pv));
    ClearCurrentPicture();
}

}  // namespace
