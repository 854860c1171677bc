// Arbitrary bytes through chunk preservation as a host runs it: Preserve from the bytes into an
// empty store, Restore from that store into the bytes, and Restore from the bytes taken as a
// store written by another program into a small wave file. Nothing may crash, hang or grow
// without bound, and the promises hold: a successful Preserve leaves a form whose size covers
// the store, a failed Restore leaves its destination as it was, and a successful one adds at
// most what its store holds.
#include <cstddef>
#include <cstdint>
#include <vector>

#include "chunks/chunk_store.h"
#include "frame/riff_io.h"
#include "fuzz_target.h"

namespace {

std::vector<BYTE> Contents(HMMIO hmmio)
{
    size_t cb = 0;
    const BYTE *pb = RiffMemoryData(hmmio, &cb);
    return std::vector<BYTE>(pb, pb + cb);
}

DWORD GetLE32(const BYTE *pb)
{
    return DWORD(pb[0]) | DWORD(pb[1]) << 8 | DWORD(pb[2]) << 16 | DWORD(pb[3]) << 24;
}

void CheckRestore(HMMIO hmmioStore, const std::vector<BYTE> &dst)
{
    HMMIO hmmioDst = RiffOpenMemory(dst.data(), dst.size());
    if (!hmmioDst)
        return;
    const WORD w = RestoreChunks(hmmioStore, hmmioDst);
    const std::vector<BYTE> after = Contents(hmmioDst);
    RiffClose(hmmioDst, 0);
    size_t cbStore = 0;
    RiffMemoryData(hmmioStore, &cbStore);
    if (w != 0 && after != dst)
        __builtin_trap();
    // One pad byte at most besides the store's chunks.
    if (w == 0 && after.size() > dst.size() + cbStore + 1)
        __builtin_trap();
}

int Entry(const uint8_t *pb, size_t cb)
{
    const std::vector<BYTE> input(pb, pb + cb);
    HMMIO hmmioSrc = RiffOpenMemory(pb, cb);
    HMMIO hmmioStore = RiffOpenMemory(nullptr, 0);
    if (hmmioSrc && hmmioStore) {
        WORD wUnknown = 0;
        if (PreserveChunks(hmmioSrc, hmmioStore, &wUnknown) == 0) {
            const std::vector<BYTE> store = Contents(hmmioStore);
            // The kept chunks are pieces of the source; only the last may gain its pad.
            if (store.size() < 12 || store.size() > cb + 1 ||
                GetLE32(store.data() + 4) != store.size() - 8)
                __builtin_trap();
        }
        CheckRestore(hmmioStore, input);
        static const BYTE kWave[] = {'R', 'I', 'F', 'F', 20, 0, 0, 0, 'W', 'A', 'V', 'E',
                                     'd', 'a', 't', 'a', 3,  0, 0, 0, 1,   2,   3,   0};
        CheckRestore(hmmioSrc, std::vector<BYTE>(kWave, kWave + sizeof kWave));
    }
    if (hmmioSrc)
        RiffClose(hmmioSrc, 0);
    if (hmmioStore)
        RiffClose(hmmioStore, 0);
    return 0;
}

}  // namespace

VX_FUZZ_TARGET(chunk_walk_fuzz, Entry)
