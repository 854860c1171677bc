// The file I/O layer over arbitrary bytes as a memory file, walked the way the library's
// readers walk wave files: every chunk, into RIFF and LIST chunks, each chunk's data read,
// then the lookups of a wave reader. It must never crash, hang or read out of bounds.
#include <cstddef>
#include <cstdint>

#include "frame/riff_io.h"
#include "fuzz_target.h"

namespace {

// Deep enough for any real file; bounds the recursion on nested LISTs.
constexpr int kMaxDepth = 8;

void ReadData(HMMIO hmmio, DWORD cbLeft)
{
    BYTE ab[512];
    while (cbLeft) {
        LONG cb = RiffRead(hmmio, ab, LONG(cbLeft < sizeof ab ? cbLeft : sizeof ab));
        if (cb <= 0)
            return;
        cbLeft -= DWORD(cb);
    }
}

void Walk(HMMIO hmmio, const MMCKINFO *pckParent, int nDepth)
{
    for (;;) {
        MMCKINFO ck = {};
        if (RiffDescend(hmmio, &ck, pckParent, 0) != MMSYSERR_NOERROR)
            return;
        const bool fContainer = ck.ckid == FOURCC_RIFF || ck.ckid == FOURCC_LIST;
        if (fContainer && nDepth < kMaxDepth)
            Walk(hmmio, &ck, nDepth + 1);
        else
            ReadData(hmmio, ck.cksize);
        if (RiffAscend(hmmio, &ck, 0) != MMSYSERR_NOERROR)
            return;
    }
}

void FindInForm(HMMIO hmmio, const MMCKINFO &form, UINT uFlags, FOURCC fcc)
{
    if (RiffSeek(hmmio, LONG(form.dwDataOffset + 4), 0) == -1)
        return;
    MMCKINFO ck = {};
    if (uFlags == MMIO_FINDCHUNK)
        ck.ckid = fcc;
    else
        ck.fccType = fcc;
    if (RiffDescend(hmmio, &ck, &form, uFlags) == MMSYSERR_NOERROR)
        ReadData(hmmio, ck.cksize);
}

int Entry(const uint8_t *pb, size_t cb)
{
    HMMIO hmmio = RiffOpenMemory(pb, cb);
    if (!hmmio)
        return 0;
    Walk(hmmio, nullptr, 0);
    MMCKINFO form = {};
    form.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    if (RiffSeek(hmmio, 0, 0) == 0 &&
        RiffDescend(hmmio, &form, nullptr, MMIO_FINDRIFF) == MMSYSERR_NOERROR) {
        FindInForm(hmmio, form, MMIO_FINDCHUNK, mmioFOURCC('f', 'm', 't', ' '));
        FindInForm(hmmio, form, MMIO_FINDCHUNK, mmioFOURCC('d', 'a', 't', 'a'));
        FindInForm(hmmio, form, MMIO_FINDLIST, mmioFOURCC('I', 'N', 'F', 'O'));
    }
    RiffClose(hmmio, 0);
    return 0;
}

}  // namespace

VX_FUZZ_TARGET(riff_io_fuzz, Entry)
