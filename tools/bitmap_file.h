// Bitmap files (.bmp) in and out of the tool, as the library's pictures: a packed bitmap
// (header, colour table, bits in one block) that the library paints and finds again. The reader
// takes only what the painting supports and refuses the rest with a reason; every count from
// the file is summed in 64 bits. Portable: no platform calls, so that it can be fuzzed natively.
#pragma once
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Where the parts of a packed bitmap lie, from the block's start.
struct DibLayout {
    uint32_t cbHeader = 0;
    uint32_t cbTable = 0;  // the masks of a 40-byte bit-field header, then the colour entries
    uint32_t cbBits = 0;
    uint32_t cbPicture() const { return cbHeader + cbTable + cbBits; }
};

// Measures a packed bitmap of cb bytes as the library paints it: header sizes 12, 40, 52, 56,
// 108 and 124; 1, 4, 8 or 24 bits uncompressed, 16 or 32 bits uncompressed or in bit fields,
// run-length 8 and 4; one plane; width and height from 1 to 65535; the colour table no larger
// than the bit count can index. The bits are the rows' bytes (or biSizeImage when it is
// larger), or biSizeImage when compressed. False with a reason when the header is none of
// these or the block is too short for what it describes.
bool MeasurePackedBitmap(const uint8_t *pb, size_t cb, DibLayout *pLayout, std::string *pstrProblem);

// The packed bitmap of a bitmap file's bytes: the header and table as they stand behind the
// 14-byte file header, then the bits from where the file header says they start (inside the
// file, behind the table), more than 40 bytes in all (the library finds no smaller picture).
// False with a reason otherwise.
bool ReadBitmapFile(const uint8_t *pb, size_t cb, std::vector<uint8_t> *pDib,
                    std::string *pstrProblem);

// A bitmap file for a packed bitmap: the file header, whose bits offset is the header's and
// the table's size, then the block. False with a reason when the block is no bitmap the
// reader would take back.
bool MakeBitmapFile(const uint8_t *pbDib, size_t cbDib, std::vector<uint8_t> *pFile,
                    std::string *pstrProblem);
