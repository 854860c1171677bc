// A file of the native file layer held in memory, closed however the test ends (an assertion
// that fails returns early).
#pragma once
#include "bytes.h"
#include "frame/riff_io.h"

namespace vxtest {

class MemFile {
public:
    explicit MemFile(const Bytes &b) : hmmio_(RiffOpenMemory(b.data(), b.size())) {}
    ~MemFile() { RiffClose(hmmio_, 0); }
    MemFile(const MemFile &) = delete;
    MemFile &operator=(const MemFile &) = delete;
    HMMIO get() const { return hmmio_; }
    LONG Pos() const { return RiffSeek(hmmio_, 0, SEEK_CUR); }
    // The bytes as they stand.
    Bytes Contents() const
    {
        size_t cb = 0;
        const BYTE *pb = RiffMemoryData(hmmio_, &cb);
        return Bytes(pb, pb + cb);
    }

private:
    HMMIO hmmio_;
};

}  // namespace vxtest
