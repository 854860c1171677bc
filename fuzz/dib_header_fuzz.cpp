// The bitmap header arithmetic over arbitrary bytes: every reader on a block that holds the
// header's fixed fields, and whenever the block is said to hold the whole bitmap, every byte
// of its bits touched, so that a wrong answer reads out of bounds.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "annotations/dib_header.h"
#include "fuzz_target.h"

namespace {

int Entry(const uint8_t *pb, size_t cb)
{
    // The readers may look at the first 40 bytes whatever the block holds.
    const size_t cbBlock = cb < DIB_INFO_HEADER_BYTES ? DIB_INFO_HEADER_BYTES : cb;
    std::vector<BYTE> block(cbBlock, 0);
    if (cb)
        std::memcpy(block.data(), pb, cb);
    const BYTE *pbBlock = block.data();
    volatile DWORD dwSink = DibHeaderSize(pbBlock) + DibWidth(pbBlock) + DibHeight(pbBlock) +
                            DibColorCount(pbBlock) + DWORD(DibTableBytes(pbBlock)) +
                            DWORD(DibBitsBytes(pbBlock));
    DWORD cbPicture;
    if (DibPictureSize(pbBlock, &cbPicture))
        dwSink = dwSink + cbPicture;
    if (cb <= 0xFFFFFFFF && DibFits(pbBlock, DWORD(cb))) {
        const BYTE *pbBits = DibBits(pbBlock);
        const uint64_t cbBits = DibBitsBytes(pbBlock);
        if (pbBits < pbBlock || uint64_t(pbBits - pbBlock) + cbBits > cb)
            std::abort();
        for (uint64_t i = 0; i < cbBits; ++i)
            dwSink = dwSink + pbBits[i];
    }
    (void)dwSink;
    return 0;
}

}  // namespace

VX_FUZZ_TARGET(dib_header_fuzz, Entry)
