// PCMToPCM over arbitrary format records, flags, history contents and sample bytes, each call
// on buffers of exactly cbSrc x the buffer ratio bytes. It must never write outside them or
// hang; a refused format must leave every buffer and history area as it was; and a stream
// converted in pieces of whole groups must give the bytes of converting it at once, with the
// plain filter kernel as with every vector kernel the processor has.
//
// Input: a flags byte, the source and destination formats (channels, bits and a rate, each
// from one byte: most values pick a common or boundary case, the rest read a raw field), the
// initial history contents when asked for, then the samples.
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "frame/global_block.h"
#include "fuzz_target.h"
#include "pcm/pcm_steps.h"

namespace {

constexpr size_t kMaxSamples = 1 << 15;

enum : uint8_t {
    FLAG_FILTER = 0x01,
    FLAG_SHARED_HISTORY = 0x02,  // one area for both channels
    FLAG_HISTORY_BYTES = 0x04,   // the histories start from input bytes, not zeros
    FLAG_SPLIT = 0x08,           // also convert in pieces
    FLAG_NO_BLOCK = 0x10,        // the working block cannot be had
};

void Check(bool f)
{
    if (!f)
        __builtin_trap();
}

struct Input {
    const uint8_t *p;
    size_t cb;

    uint8_t Byte()
    {
        if (cb == 0)
            return 0;
        --cb;
        return *p++;
    }
    uint32_t Dword()
    {
        uint32_t v = 0;
        for (int i = 0; i < 4; ++i)
            v |= uint32_t(Byte()) << (8 * i);
        return v;
    }
};

PCMWAVEFORMAT ReadFormat(Input &in)
{
    static constexpr DWORD kRates[] = {11025, 22050, 44100, 16536, 16537, 33075,
                                       33076, 22000, 8000,  48000, 0,     0xFFFFFFFF};
    PCMWAVEFORMAT f{};
    const uint8_t bChannels = in.Byte();
    f.wf.nChannels = bChannels < 0xF0 ? WORD(1 + (bChannels & 1)) : WORD(bChannels & 0x0F);
    const uint8_t bBits = in.Byte();
    f.wBitsPerSample = bBits < 0xF0 ? WORD((bBits & 1) ? 16 : 8) : WORD(bBits & 0x0F) * 4;
    const uint8_t bRate = in.Byte();
    f.wf.nSamplesPerSec = bRate < 4 * std::size(kRates) ? kRates[bRate % std::size(kRates)]
                                                        : in.Dword();
    return f;
}

struct Stream {
    PCMWAVEFORMAT src;
    PCMWAVEFORMAT dst;
    DWORD fFilter;
    bool fShared;
    BYTE abRight[PCM_RING_BYTES];
    BYTE abLeft[PCM_RING_BYTES];
};

struct Result {
    DWORD dwCode;
    std::vector<BYTE> out;
};

// One call on exactly sized heap buffers, with the checks that hold for every call.
Result Convert(Stream &s, const uint8_t *pb, size_t cb, bool fNoBlock)
{
    PCMCONVERT pcc{};
    pcc.pwfSrc = &s.src;
    pcc.pwfDst = &s.dst;
    pcc.fFilter = s.fFilter;
    pcc.pHistory = s.abRight;
    pcc.pHistoryLeft = s.fShared ? s.abRight : s.abLeft;
    const DWORD dwRatio = PCMToPCMGetBufferRatio(&pcc);
    Check(dwRatio >= 2 && dwRatio <= 16);
    const size_t cbBuffer = cb * dwRatio;
    std::unique_ptr<BYTE[]> pSrc(new BYTE[cbBuffer]);
    std::unique_ptr<BYTE[]> pDst(new BYTE[cbBuffer]);
    std::memset(pSrc.get(), 0x5A, cbBuffer);
    std::memset(pDst.get(), 0xA5, cbBuffer);
    if (cb)
        std::memcpy(pSrc.get(), pb, cb);
    BYTE abRight[PCM_RING_BYTES], abLeft[PCM_RING_BYTES];
    std::memcpy(abRight, s.abRight, PCM_RING_BYTES);
    std::memcpy(abLeft, s.abLeft, PCM_RING_BYTES);

    pcc.pSrc = pSrc.get();
    pcc.pDst = pDst.get();
    pcc.cbSrc = static_cast<DWORD>(cb);
    pcc.cbDst = 12345;
    if (fNoBlock)
        SetGlobalAllocFailure(1);
    const DWORD dwCode = PCMToPCM(&pcc);
    SetGlobalAllocFailure(0);

    Check(dwCode == VXERR_NONE || dwCode == VXERR_BADFORMAT ||
          (dwCode == VXERR_OUTOFMEMORY && fNoBlock));
    Result r{dwCode, {}};
    if (dwCode == VXERR_NONE) {
        Check(pcc.cbSrc == cb);
        Check(pcc.cbDst <= cbBuffer);
        r.out.assign(pDst.get(), pDst.get() + pcc.cbDst);
    } else {
        Check(pcc.cbDst == 0);
        // Neither a refused format nor a missing working block touches a history area.
        Check(std::memcmp(abRight, s.abRight, PCM_RING_BYTES) == 0);
        Check(std::memcmp(abLeft, s.abLeft, PCM_RING_BYTES) == 0);
    }
    if (dwCode == VXERR_BADFORMAT) {
        Check(pcc.cbSrc == cb);
        for (size_t i = 0; i < cbBuffer; ++i) {
            Check(pDst[i] == 0xA5);
            Check(pSrc[i] == (i < cb ? pb[i] : 0x5A));
        }
    }
    return r;
}

int Entry(const uint8_t *data, size_t size)
{
    Input in{data, size};
    const uint8_t bFlags = in.Byte();
    Stream base{};
    base.src = ReadFormat(in);
    base.dst = ReadFormat(in);
    base.fFilter = bFlags & FLAG_FILTER;
    base.fShared = bFlags & FLAG_SHARED_HISTORY;
    if (bFlags & FLAG_HISTORY_BYTES)
        for (size_t i = 0; i < PCM_RING_BYTES; ++i) {
            base.abRight[i] = in.Byte();
            base.abLeft[i] = in.Byte();
        }
    const size_t cb = in.cb < kMaxSamples ? in.cb : kMaxSamples;
    const uint8_t *pb = in.p;

    Stream whole = base;
    const Result r = Convert(whole, pb, cb, bFlags & FLAG_NO_BLOCK);
    if (r.dwCode != VXERR_NONE || !(bFlags & FLAG_SPLIT))
        return 0;

    // Pieces of a whole number of 4-frame groups (the rate factor is 1, 2 or 4), of lengths
    // drawn from the samples themselves, with every kernel. One area shared by both channels
    // carries only one ring from buffer to buffer, so there only the kernels are compared.
    const size_t cbFrame = size_t(base.src.wf.nChannels) * base.src.wBitsPerSample / 8;
    const size_t cbGroup = 4 * cbFrame;
    const size_t cbWhole = cb - cb % cbGroup;
    std::vector<BYTE> plainAll, plainPieces;
    for (HalfBandKernel kernel : {HALFBAND_SCALAR, HALFBAND_SSE2, HALFBAND_AVX2}) {
        if (!SelectHalfBandKernel(kernel))
            continue;
        Stream once = base, split = base;
        const Result all = Convert(once, pb, cbWhole, false);
        std::vector<BYTE> pieces;
        for (size_t off = 0, i = 0; off < cbWhole; ++i) {
            size_t n = cbGroup * (1 + pb[i % cb] % 700);
            n = n < cbWhole - off ? n : cbWhole - off;
            const Result part = Convert(split, pb + off, n, false);
            pieces.insert(pieces.end(), part.out.begin(), part.out.end());
            off += n;
        }
        if (!base.fShared) {
            Check(pieces == all.out);
            Check(std::memcmp(once.abRight, split.abRight, PCM_RING_BYTES) == 0);
            Check(std::memcmp(once.abLeft, split.abLeft, PCM_RING_BYTES) == 0);
        }
        if (kernel == HALFBAND_SCALAR) {
            plainAll = all.out;
            plainPieces = pieces;
        } else {
            Check(all.out == plainAll);
            Check(pieces == plainPieces);
        }
    }
    SelectHalfBandKernel(HALFBAND_AUTO);
    return 0;
}

}  // namespace

VX_FUZZ_TARGET(pcm_convert_fuzz, Entry)
