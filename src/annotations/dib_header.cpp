/*
 * Works out how large the parts of a packed bitmap are and where its bits begin, from the header
 * fields alone. Core headers are read at their own offsets, the others through InfoField, so a
 * field that a short header lacks reads as 0 and the defaults for 0 apply. The table and bits
 * sizes build on these readers, and the fit test and picture size add both to the header size.
 * Nothing is kept between calls.
 */
#include "annotations/dib_header.h"

#include "frame/riff_toolkit.h"

namespace {

// biCompression values that matter here; the others (run-length and embedded images) give
// their bits' size in biSizeImage.
constexpr DWORD kBiRgb = 0;
constexpr DWORD kBiBitfields = 3;

using riff::GetLE16;
using riff::GetLE32;

// A field of the 40-byte layout, 0 when the header is too short to hold it.
DWORD InfoField(const BYTE *pb, DWORD dwOffset, DWORD cbField)
{
    // A 16-byte header holds the bit count (14 + 2 = 16) but not the compression (16 + 4 = 20),
    // which therefore reads as 0, uncompressed.
    const DWORD cbHeader = GetLE32(pb);
    if (cbHeader < dwOffset + cbField || dwOffset + cbField > DIB_INFO_HEADER_BYTES)
        return 0;
    return cbField == 2 ? GetLE16(pb + dwOffset) : GetLE32(pb + dwOffset);
}

bool IsCore(const BYTE *pb)
{
    return GetLE32(pb) == DIB_CORE_HEADER_BYTES;
}

uint64_t Magnitude(DWORD dw)
{
    // Widened before negating, because -2147483648 has no positive counterpart in 32 bits.
    const int64_t l = int32_t(dw);
    return uint64_t(l < 0 ? -l : l);
}

DWORD BitCount(const BYTE *pb)
{
    return IsCore(pb) ? GetLE16(pb + 10) : InfoField(pb, 14, 2);
}

DWORD Compression(const BYTE *pb)
{
    return IsCore(pb) ? kBiRgb : InfoField(pb, 16, 4);
}

bool IsUncompressed(const BYTE *pb)
{
    const DWORD dwCompression = Compression(pb);
    return dwCompression == kBiRgb || dwCompression == kBiBitfields;
}

// The rows' bytes: each row padded to a whole number of 32-bit words.
uint64_t RowsBytes(const BYTE *pb)
{
    uint64_t cx, cy;
    if (IsCore(pb)) {
        cx = GetLE16(pb + 4);
        cy = GetLE16(pb + 6);
    } else {
        cx = Magnitude(InfoField(pb, 4, 4));
        cy = Magnitude(InfoField(pb, 8, 4));
    }
    // A row of 5 pixels at 24 bits has 120 bits: (120 + 31) / 32 = 4 words, 16 bytes.
    const uint64_t cbRow = (cx * BitCount(pb) + 31) / 32 * 4;
    // No block comes near this; the cap keeps the sums below from wrapping.
    constexpr uint64_t kCap = uint64_t(1) << 40;
    // Dividing the cap tests the product without forming it; the test of cy keeps a height of 0
    // from dividing by zero.
    return cy && cbRow > kCap / cy ? kCap : cbRow * cy;
}

}  // namespace

DWORD DibHeaderSize(const void *pv)
{
    return GetLE32(static_cast<const BYTE *>(pv));
}

WORD DibWidth(const void *pv)
{
    const BYTE *pb = static_cast<const BYTE *>(pv);
    return WORD(IsCore(pb) ? GetLE16(pb + 4) : InfoField(pb, 4, 4));
}

WORD DibHeight(const void *pv)
{
    const BYTE *pb = static_cast<const BYTE *>(pv);
    return WORD(IsCore(pb) ? GetLE16(pb + 6) : Magnitude(InfoField(pb, 8, 4)));
}

DWORD DibColorCount(const void *pv)
{
    const BYTE *pb = static_cast<const BYTE *>(pv);
    if (!IsCore(pb)) {
        const DWORD nUsed = InfoField(pb, 32, 4);
        if (nUsed)
            return nUsed;
    }
    const DWORD nBits = BitCount(pb);
    return nBits <= 8 ? DWORD(1) << nBits : 0;
}

uint64_t DibTableBytes(const void *pv)
{
    const BYTE *pb = static_cast<const BYTE *>(pv);
    if (IsCore(pb))
        return uint64_t(DibColorCount(pv)) * 3;
    // Longer headers hold their masks themselves.
    const uint64_t cbMasks = GetLE32(pb) == DIB_INFO_HEADER_BYTES && Compression(pb) == kBiBitfields
                                 ? 12
                                 : 0;
    return cbMasks + uint64_t(DibColorCount(pv)) * 4;
}

uint64_t DibBitsBytes(const void *pv)
{
    const BYTE *pb = static_cast<const BYTE *>(pv);
    return IsUncompressed(pb) ? RowsBytes(pb) : InfoField(pb, 20, 4);
}

const BYTE *DibBits(const void *pv)
{
    return static_cast<const BYTE *>(pv) + DibHeaderSize(pv) + size_t(DibTableBytes(pv));
}

bool DibFits(const void *pv, DWORD cb)
{
    const DWORD cbHeader = DibHeaderSize(pv);
    if (cbHeader != DIB_CORE_HEADER_BYTES && cbHeader < 16)
        return false;
    // The sum is 64-bit, so a huge colour count cannot wrap to a small size and pass.
    return uint64_t(cbHeader) + DibTableBytes(pv) + DibBitsBytes(pv) <= cb;
}

bool DibPictureSize(const void *pv, DWORD *pcb)
{
    const BYTE *pb = static_cast<const BYTE *>(pv);
    // Unlike DibBitsBytes, this takes a nonzero biSizeImage as it stands even for an uncompressed
    // bitmap, so the two can differ.
    uint64_t cbBits = IsCore(pb) ? RowsBytes(pb) : InfoField(pb, 20, 4);
    if (cbBits == 0 && IsUncompressed(pb))
        cbBits = RowsBytes(pb);
    const uint64_t cb = uint64_t(DibHeaderSize(pv)) + DibTableBytes(pv) + cbBits;
    // On failure *pcb keeps its old value.
    if (cb > 0xFFFFFFFFu)
        return false;
    *pcb = DWORD(cb);
    return true;
}
