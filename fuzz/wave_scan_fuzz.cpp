// The ACM conversion's chunk scan over arbitrary input: a destination format record of any
// contents and a wave file of any bytes. The scan must never crash, hang or read out of
// bounds, and whatever it answers, the closed output must be one RIFF WAVE form whose size
// fits, holding only kept chunks, then (on success) fmt of the format's size and data.
//
// Input: byte 0 gives the format block's size (18 + the byte), the next that many bytes are
// the block (zeros where the input is short), the rest is the wave file.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "acm/wave_scan.h"
#include "frame/riff_io.h"
#include "fuzz_target.h"

namespace {

constexpr FOURCC kRiff = mmioFOURCC('R', 'I', 'F', 'F');
using namespace riff_id;

DWORD LE32(const BYTE *pb)
{
    return DWORD(pb[0]) | DWORD(pb[1]) << 8 | DWORD(pb[2]) << 16 | DWORD(pb[3]) << 24;
}

void Require(bool f)
{
    if (!f)
        __builtin_trap();
}

// The output as the scan must leave it, read byte by byte.
void CheckOutput(const BYTE *pb, size_t cb, MMRESULT mmr, DWORD cbFormat, const BYTE *pbFormat)
{
    Require(cb >= 12 && LE32(pb) == kRiff && LE32(pb + 8) == kWave);
    Require(LE32(pb + 4) + 8 + (LE32(pb + 4) & 1) == cb);
    size_t off = 12;
    bool fFmt = false, fData = false;
    while (off < cb) {
        Require(off + 8 <= cb && !fData);
        const FOURCC ckid = LE32(pb + off);
        const DWORD cksize = LE32(pb + off + 4);
        Require(off + 8 + cksize <= cb);
        if (ckid == kFmt) {
            Require(!fFmt && cksize == cbFormat &&
                    std::memcmp(pb + off + 8, pbFormat, cbFormat) == 0);
            fFmt = true;
        } else if (ckid == kData) {
            Require(fFmt && cksize == 0);
            fData = true;
        } else {
            Require(!fFmt && (ckid == kDisp || ckid == kPlst) && cksize > 0);
        }
        off += 8 + cksize + (cksize & 1);
    }
    Require(off == cb);
    if (mmr == MMSYSERR_NOERROR)
        Require(fData);
}

int Entry(const uint8_t *pbIn, size_t cbIn)
{
    if (cbIn == 0)
        return -1;
    const DWORD cbBlock = 18 + DWORD(pbIn[0]);
    std::vector<BYTE> block(cbBlock, 0);
    const size_t cbRecord = cbIn - 1 < cbBlock ? cbIn - 1 : cbBlock;
    std::memcpy(block.data(), pbIn + 1, cbRecord);
    const uint8_t *pbWave = pbIn + 1 + cbRecord;
    const size_t cbWave = cbIn - 1 - cbRecord;

    HMMIO hmmioSrc = RiffOpenMemory(pbWave, cbWave);
    HMMIO hmmioDst = RiffOpenMemory(nullptr, 0);
    if (!hmmioSrc || !hmmioDst)
        __builtin_trap();
    const auto *pwfx = reinterpret_cast<const WAVEFORMATEX *>(block.data());
    WaveOutput wo;
    const MMRESULT mmr = BeginWaveOutput(hmmioSrc, hmmioDst, pwfx, cbBlock, &wo);
    if (mmr == MMSYSERR_NOERROR) {
        // The input stands at the samples: reading them stays within the file.
        BYTE ab[64];
        Require(RiffRead(hmmioSrc, ab, sizeof ab) >= 0);
    }
    CloseWaveOutput(hmmioDst, &wo);
    size_t cbOut = 0;
    const BYTE *pbOut = RiffMemoryData(hmmioDst, &cbOut);
    CheckOutput(pbOut, cbOut, mmr, WaveFormatSize(pwfx), block.data());
    RiffClose(hmmioSrc, 0);
    RiffClose(hmmioDst, 0);
    return 0;
}

}  // namespace

VX_FUZZ_TARGET(wave_scan_fuzz, Entry)
