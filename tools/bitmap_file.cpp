/*
 * Measures packed bitmaps and moves them in and out of .bmp files. MeasurePackedBitmap is the gate
 * both ways: it reads the header, refuses what cannot be painted and fills a DibLayout with the
 * sizes of the three parts. ReadBitmapFile runs it on the bytes behind the file header, takes the
 * bits from the offset the file gives, joins the two pieces and measures the result again.
 * MakeBitmapFile measures first, then puts a 14-byte file header in front.
 */
#include "bitmap_file.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr uint32_t kCoreHeader = 12;
constexpr uint32_t kInfoHeader = 40;
constexpr uint32_t kV5Header = 124;
constexpr size_t kFileHeader = 14;
// Nothing the tool hands the library may pass what its 32-bit sizes count.
constexpr uint64_t kMostBytes = 0x7FFFFFFF;

enum : uint32_t { kRgb = 0, kRle8 = 1, kRle4 = 2, kBitfields = 3 };
// bV5CSType values whose profile lies behind the bits, where a packed copy would lose it.
constexpr uint32_t kProfileLinked = 0x4C494E4B;    // 'LINK'
constexpr uint32_t kProfileEmbedded = 0x4D424544;  // 'MBED'

uint32_t Get16(const uint8_t *pb)
{
    return uint32_t(pb[0]) | uint32_t(pb[1]) << 8;
}

uint32_t Get32(const uint8_t *pb)
{
    return Get16(pb) | Get16(pb + 2) << 16;
}

void Put32(uint8_t *pb, uint32_t dw)
{
    for (int i = 0; i < 4; ++i)
        pb[i] = uint8_t(dw >> (8 * i));
}

// Returns false so that a check can refuse in one return statement. The arguments arrive as
// unsigned long long whatever their type was, so a format may hold at most two conversions, each
// %llu; text past 159 characters is cut.
bool Refuse(std::string *pstr, const char *pszFormat, unsigned long long a = 0,
            unsigned long long b = 0)
{
    char sz[160];
    std::snprintf(sz, sizeof sz, pszFormat, a, b);
    *pstr = sz;
    return false;
}

bool KnownHeaderSize(uint32_t cb)
{
    return cb == kCoreHeader || cb == kInfoHeader || cb == 52 || cb == 56 || cb == 108 ||
           cb == kV5Header;
}

}  // namespace

bool MeasurePackedBitmap(const uint8_t *pb, size_t cb, DibLayout *pLayout, std::string *pstrProblem)
{
    if (cb < 4)
        return Refuse(pstrProblem, "the bitmap header is cut short");
    const uint32_t cbHeader = Get32(pb);
    if (!KnownHeaderSize(cbHeader))
        return Refuse(pstrProblem,
                      "its header of %llu bytes is none the library takes (12, 40, 52, 56, "
                      "108 or 124)",
                      cbHeader);
    if (cb < cbHeader)
        return Refuse(pstrProblem, "the bitmap header is cut short");
    const bool fCore = cbHeader == kCoreHeader;
    uint64_t cx, cy;
    // A 12-byte header has no fields for compression, image size or colour count, so these
    // starting values stand for it: uncompressed, no size given, a full table.
    uint32_t nPlanes, nBits, dwCompression = kRgb, cbImage = 0, nUsed = 0;
    if (fCore) {
        cx = Get16(pb + 4);
        cy = Get16(pb + 6);
        nPlanes = Get16(pb + 8);
        nBits = Get16(pb + 10);
    } else {
        // Widened to 64 bits before the sign is turned, since -2147483648 has no positive 32-bit
        // counterpart. A negative height counts by its magnitude; a negative width is refused
        // below.
        const int64_t lx = int32_t(Get32(pb + 4)), ly = int32_t(Get32(pb + 8));
        cx = uint64_t(lx < 0 ? -lx : lx);
        cy = uint64_t(ly < 0 ? -ly : ly);
        nPlanes = Get16(pb + 12);
        nBits = Get16(pb + 14);
        dwCompression = Get32(pb + 16);
        cbImage = Get32(pb + 20);
        nUsed = Get32(pb + 32);
        if (int32_t(Get32(pb + 4)) <= 0)
            return Refuse(pstrProblem, "its width is not positive");
        if (cbHeader == kV5Header &&
            (Get32(pb + 56) == kProfileLinked || Get32(pb + 56) == kProfileEmbedded))
            return Refuse(pstrProblem, "it carries a colour profile, which the picture cannot "
                                       "keep");
    }
    // The painting takes width and height as 16-bit counts.
    if (cx == 0 || cy == 0 || cx > 0xFFFF || cy > 0xFFFF)
        return Refuse(pstrProblem, "it is %llu x %llu pixels (1 to 65535 each way are painted)", cx,
                      cy);
    if (nPlanes != 1)
        return Refuse(pstrProblem, "it has %llu planes (1 is painted)", nPlanes);

    bool fBitsOk;
    switch (dwCompression) {
    case kRgb:
        fBitsOk = nBits == 1 || nBits == 4 || nBits == 8 || nBits == 24 ||
                  (!fCore && (nBits == 16 || nBits == 32));
        break;
    case kRle8:
        fBitsOk = nBits == 8;
        break;
    case kRle4:
        fBitsOk = nBits == 4;
        break;
    case kBitfields:
        fBitsOk = nBits == 16 || nBits == 32;
        break;
    default:
        return Refuse(pstrProblem,
                      "its compression %llu is none the library paints (uncompressed, "
                      "run-length 8 or 4, bit fields)",
                      dwCompression);
    }
    if (!fBitsOk)
        return Refuse(pstrProblem, "%llu bits per pixel do not go with its compression %llu", nBits,
                      dwCompression);

    // The colour table as the library counts it: biClrUsed, else every index of the bit count.
    const uint64_t nIndexed = nBits <= 8 ? uint64_t(1) << nBits : 256;
    if (nUsed > nIndexed)
        return Refuse(pstrProblem, "its colour table of %llu entries is larger than %llu", nUsed,
                      nIndexed);
    // Up to 8 bits, a count of 0 means a full table, so 4 bits give 16 entries. Above 8 bits it
    // means no table, though one of up to 256 entries may still be declared.
    const uint64_t nColors = nUsed ? nUsed : nBits <= 8 ? nIndexed : 0;
    // The 40-byte header has its three 4-byte masks behind it; the larger ones hold them inside,
    // and counting 12 more bytes there would misplace the colours and the bits.
    const uint64_t cbMasks = cbHeader == kInfoHeader && dwCompression == kBitfields ? 12 : 0;
    const uint64_t cbTable = cbMasks + nColors * (fCore ? 3 : 4);

    // Rows are padded to a multiple of 4 bytes: 3 pixels of 24 bits are 72 bits, (72 + 31) / 32 =
    // 3 words, 12 bytes. At 65535 x 65535 pixels of 32 bits the product passes 32 bits, hence
    // uint64_t.
    const uint64_t cbRows = (cx * nBits + 31) / 32 * 4 * cy;
    uint64_t cbBits;
    if (dwCompression == kRgb || dwCompression == kBitfields) {
        if (cbImage != 0 && cbImage < cbRows)
            return Refuse(pstrProblem,
                          "its image size of %llu bytes is smaller than its %llu "
                          "bytes of rows",
                          cbImage, cbRows);
        cbBits = cbImage > cbRows ? cbImage : cbRows;
    } else {
        if (cbImage == 0)
            return Refuse(pstrProblem, "it is compressed but gives no image size");
        cbBits = cbImage;
    }
    const uint64_t cbPicture = cbHeader + cbTable + cbBits;
    if (cbPicture > kMostBytes)
        return Refuse(pstrProblem, "it would take %llu bytes, more than a picture can hold",
                      cbPicture);
    // Filled in before the length check, so that a caller can tell a block that is merely too
    // short (cbHeader set) from a refused header (cbHeader still 0). The limit above makes the
    // narrowing to 32 bits lossless.
    pLayout->cbHeader = cbHeader;
    pLayout->cbTable = uint32_t(cbTable);
    pLayout->cbBits = uint32_t(cbBits);
    if (cb < cbPicture)
        return Refuse(pstrProblem, "the bitmap holds %llu of its %llu bytes", cb, cbPicture);
    return true;
}

bool ReadBitmapFile(const uint8_t *pb, size_t cb, std::vector<uint8_t> *pDib,
                    std::string *pstrProblem)
{
    if (cb < kFileHeader + 4 || pb[0] != 'B' || pb[1] != 'M')
        return Refuse(pstrProblem, "it is not a bitmap file");
    // Starts with zero sizes. When only the length falls short, the reading goes on so that the
    // checks below can name the part of the file that is cut.
    DibLayout layout;
    // Header and table first: the bits need not follow them directly.
    if (!MeasurePackedBitmap(pb + kFileHeader, cb - kFileHeader, &layout, pstrProblem) &&
        layout.cbHeader == 0)
        return false;
    const uint64_t cbToBits = uint64_t(layout.cbHeader) + layout.cbTable;
    if (kFileHeader + cbToBits > cb)
        return Refuse(pstrProblem, "the file is cut inside its header or colour table");
    const uint64_t dwOffBits = Get32(pb + 10);
    if (dwOffBits < kFileHeader + cbToBits)
        return Refuse(pstrProblem,
                      "its bits would start at %llu, inside its header or colour "
                      "table (which end at %llu)",
                      dwOffBits, kFileHeader + cbToBits);
    if (dwOffBits + layout.cbBits > cb)
        return Refuse(pstrProblem, "its bits run to %llu, past the end of the file at %llu",
                      dwOffBits + layout.cbBits, cb);
    // Bytes between the table and the bits are left out: with a 40-byte header, no table and an
    // offset of 64, the 10 bytes from 54 to 63 are dropped.
    pDib->assign(pb + kFileHeader, pb + kFileHeader + cbToBits);
    pDib->insert(pDib->end(), pb + dwOffBits, pb + dwOffBits + layout.cbBits);
    // Measured again as the block the library will get, so that every check holds for it.
    if (!MeasurePackedBitmap(pDib->data(), pDib->size(), &layout, pstrProblem))
        return false;
    // The library's lookup passes over a picture chunk of 40 bytes or fewer.
    if (pDib->size() <= kInfoHeader)
        return Refuse(pstrProblem,
                      "it makes a picture of %llu bytes, and the library finds only "
                      "pictures of more than 40 again",
                      pDib->size());
    return true;
}

bool MakeBitmapFile(const uint8_t *pbDib, size_t cbDib, std::vector<uint8_t> *pFile,
                    std::string *pstrProblem)
{
    DibLayout layout;
    if (!MeasurePackedBitmap(pbDib, cbDib, &layout, pstrProblem))
        return false;
    pFile->assign(kFileHeader, 0);
    (*pFile)[0] = 'B';
    (*pFile)[1] = 'M';
    Put32(pFile->data() + 2, uint32_t(kFileHeader + layout.cbPicture()));
    // An 8-bit picture with a 40-byte header and 256 colours has its bits at 14 + 40 + 1024 =
    // 1078.
    Put32(pFile->data() + 10, uint32_t(kFileHeader + layout.cbHeader + layout.cbTable));
    // The measured size, not cbDib, sets how much is copied, so bytes behind the picture stay out
    // and the size written at offset 2 agrees with the file.
    pFile->insert(pFile->end(), pbDib, pbDib + layout.cbPicture());
    return true;
}
