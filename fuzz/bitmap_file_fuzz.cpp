// The command-line host's bitmap file reader over arbitrary bytes: whatever it accepts must be
// a block whose every part lies inside it and that the writer turns back into a file the
// reader takes again, giving the same block.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_target.h"
// The reader is the tool's own and built into it; here it is compiled into the target.
#include "../tools/bitmap_file.cpp"

namespace {

int Entry(const uint8_t *pb, size_t cb)
{
    std::vector<uint8_t> dib;
    std::string strProblem;
    if (!ReadBitmapFile(pb, cb, &dib, &strProblem)) {
        if (strProblem.empty())
            std::abort();
        return 0;
    }
    DibLayout layout;
    if (!MeasurePackedBitmap(dib.data(), dib.size(), &layout, &strProblem) ||
        layout.cbPicture() != dib.size())
        std::abort();
    std::vector<uint8_t> file, again;
    if (!MakeBitmapFile(dib.data(), dib.size(), &file, &strProblem) ||
        !ReadBitmapFile(file.data(), file.size(), &again, &strProblem) || again != dib)
        std::abort();
    return 0;
}

}  // namespace

VX_FUZZ_TARGET(bitmap_file_fuzz, Entry)
