// The header arithmetic of a packed device-independent bitmap: one block holding the header,
// then the colour table (behind the three colour masks of a bit-field bitmap with a 40-byte
// header), then the bits. A header of 12 bytes is the core layout (16-bit width and height,
// 3-byte table entries); any other size is read as the 40-byte layout or a longer one of its
// family (4-byte entries).
//
// The readers look only at the header's own fields: the 4 bytes of its size, and no more than
// the first 12 bytes of a core header or the first min(header size, 40) bytes of the others,
// so a block that holds that much can be asked anything. Counts that come from the header are
// summed in 64 bits.
#pragma once
#include <cstdint>
#ifdef _WIN32
#include <windows.h>
#else
#include "frame/platform_types.h"
#endif

#define DIB_CORE_HEADER_BYTES 12u
#define DIB_INFO_HEADER_BYTES 40u

// The header size: the block's first unsigned 32-bit field.
DWORD DibHeaderSize(const void *pv);
// bcWidth of a core header, else the low 16 bits of biWidth.
WORD DibWidth(const void *pv);
// bcHeight of a core header, else the low 16 bits of biHeight's magnitude: a top-down bitmap
// (negative biHeight) has as many rows as the bottom-up one of the same height.
WORD DibHeight(const void *pv);
// Entries of the colour table: biClrUsed when the header holds it (36 bytes or more) and it is
// not 0; else 2 to the power of the bit count up to 8 bits, none above (16, 24, 32 bits).
DWORD DibColorCount(const void *pv);
// Bytes from the header's end to the bits: the masks of a bit-field bitmap with a 40-byte
// header (12), then the table's entries of 3 (core) or 4 bytes.
uint64_t DibTableBytes(const void *pv);
// Bytes of the bits as the painting reads them: for an uncompressed bitmap, rows of width x bit
// count rounded up to 4 bytes, times the rows; for a compressed one, biSizeImage.
uint64_t DibBitsBytes(const void *pv);
// The address of the bits: the block + header size + DibTableBytes.
const BYTE *DibBits(const void *pv);
// True when the header size is 12 or at least 16 and the header, table and bits all lie within
// the first cb bytes of the block.
bool DibFits(const void *pv, DWORD cb);
// The size that makes the bitmap the current picture: header + table + bits, the bits being
// biSizeImage, or for an uncompressed bitmap whose biSizeImage is 0 (and for a core header) the
// rows' bytes. False when that does not fit in 32 bits.
bool DibPictureSize(const void *pv, DWORD *pcb);
