/*
 * Resolves the converter's exports, makes one conversion call through them with fenced buffers,
 * and generates repeatable test signals. RunPcm asks the DLL for the buffer ratio first, sizes
 * both areas from the answer, calls the chosen entry and gathers the results in a PcmCall. The
 * history areas belong to the caller, so one PcmHistories passed to successive calls carries a
 * stream on. MakeSignal builds the channels one by one and interleaves them in the byte layout of
 * the format.
 */
#include "pcm/pcm_fixture.h"

#include <algorithm>
#include <cstring>

#include "harness.h"

const PcmExports &Pcm()
{
    // Resolved on the first call only; later calls return the same table.
    static const PcmExports exports = {
        TestExportAs<DWORD(WINAPI *)(LPPCMCONVERT)>(VX_DECORATED_EXPORT(PCMToPCM, 4)),
        TestExportAs<DWORD(WINAPI *)(LPPCMCONVERT)>(VX_DECORATED_EXPORT(PCMToPCMGetBufferRatio, 4)),
        TestExportAs<float(WINAPI *)(LPPCMCONVERT)>(VX_DECORATED_EXPORT(PCMToPCMGetRatio, 4)),
        TestExportAs<BOOL(WINAPI *)(LPPCMCONVERT)>("vxWFLTPCMToPCM"),
        TestExportAs<DWORD(WINAPI *)(LPPCMCONVERT)>("vxWFLTPCMToPCMGetBufferRatio"),
        TestExportAs<float(WINAPI *)(LPPCMCONVERT)>("vxWFLTPCMToPCMGetRatio"),
    };
    return exports;
}

PCMWAVEFORMAT WaveFormat(const Format &f)
{
    return vxtest::PcmWaveFormat(static_cast<WORD>(f.nChannels), f.nRate,
                                 static_cast<WORD>(f.nBits));
}

std::string FormatName(const Format &f)
{
    std::string name = f.nChannels == 1 ? "mono" : f.nChannels == 2 ? "stereo" : "channels";
    // Counts other than 1 and 2 are written as a number: 3 channels of 16 bits at 8000 give
    // "channels3_16_8000".
    if (f.nChannels > 2 || f.nChannels == 0) {
        name += std::to_string(f.nChannels);
        name += '_';
    }
    name += std::to_string(f.nBits);
    name += '_';
    name += std::to_string(f.nRate);
    return name;
}

GuardedArea::GuardedArea(size_t cb, size_t cbFront, BYTE bFill)
    : cb_(cb), cbFront_(cbFront), v_(cbFront + cb + kBack, kGuardByte)
{
    // The vector starts as guard bytes throughout; refilling the middle leaves the two fences that
    // GuardsIntact checks.
    std::fill(v_.begin() + cbFront_, v_.begin() + cbFront_ + cb_, bFill);
}

Bytes GuardedArea::Contents() const
{
    return Bytes(v_.begin() + cbFront_, v_.begin() + cbFront_ + cb_);
}

void GuardedArea::Assign(const Bytes &b)
{
    // Longer input is cut at cb_; shorter input leaves the rest of the area as it was.
    std::copy(b.begin(), b.begin() + std::min(b.size(), cb_), v_.begin() + cbFront_);
}

bool GuardedArea::GuardsIntact() const
{
    auto guard = [](BYTE b) { return b == kGuardByte; };
    return std::all_of(v_.begin(), v_.begin() + cbFront_, guard) &&
           std::all_of(v_.begin() + cbFront_ + cb_, v_.end(), guard);
}

PcmCall RunPcm(const Format &src, const Format &dst, bool fFilter, const Bytes &in,
               PcmHistories &hist, PcmEntry entry, unsigned misalign, size_t cbBuffer,
               HWND hwndOwner, BYTE bDstFill)
{
    PCMWAVEFORMAT wfSrc = WaveFormat(src);
    PCMWAVEFORMAT wfDst = WaveFormat(dst);
    PcmCall call;

    PCMCONVERT ratioQuery{};
    ratioQuery.pwfSrc = &wfSrc;
    ratioQuery.pwfDst = &wfDst;
    // The query carries only the two formats, because the buffers cannot be sized before the
    // answer: 100 bytes at ratio 4 need 400.
    call.cbBufferRatio = Pcm().pfnBufferRatio(&ratioQuery);
    size_t cb = cbBuffer ? cbBuffer : in.size() * call.cbBufferRatio;

    // The two fronts differ modulo 4, so source and destination are misaligned differently:
    // misalign 0 gives 16 and 17, misalign 3 gives 19 and 16.
    GuardedArea areaSrc(cb, 16 + misalign % 4, 0x33);
    GuardedArea areaDst(cb, 16 + (misalign + 1) % 4, bDstFill);
    areaSrc.Assign(in);

    PCMCONVERT pc{};
    pc.pSrc = areaSrc.data();
    pc.pwfSrc = &wfSrc;
    pc.pDst = areaDst.data();
    pc.pwfDst = &wfDst;
    pc.cbSrc = static_cast<DWORD>(in.size());
    // A conspicuous preset, so that a call which leaves cbDst unwritten shows in the result.
    pc.cbDst = 0xDEADBEEF;
    // 0x10000 has a zero low word, so a converter that tested only 16 bits would miss the filter
    // request.
    pc.fFilter = fFilter ? (misalign % 2 ? 0x10000u : 1u)
                         : 0u;  // any nonzero value asks for the filter
    pc.pHistory = hist.right.data();
    pc.pHistoryLeft = hist.left.data();
    pc.hwndOwner = hwndOwner;
    call.dwResult = entry == PcmEntry::Plain ? Pcm().pfnConvert(&pc) : Pcm().pfnVxConvert(&pc);

    call.cbDst = pc.cbDst;
    call.cbSrcAfter = pc.cbSrc;
    call.srcAfter = areaSrc.Contents();
    call.dstAll = areaDst.Contents();
    // The limit keeps the copy inside the area when cbDst exceeds it, as the preset does.
    call.dst.assign(call.dstAll.begin(), call.dstAll.begin() + std::min<size_t>(pc.cbDst, cb));
    call.fSrcGuards = areaSrc.GuardsIntact();
    call.fDstGuards = areaDst.GuardsIntact();
    return call;
}

namespace {

struct Lcg {
    uint32_t state;
    uint32_t Next()
    {
        state = state * 1664525u + 1013904223u;
        // The low bits of such a generator repeat after short periods, so eight are dropped.
        return state >> 8;
    }
};

// One channel, as signed values of the sample width's range.
std::vector<int> ChannelSignal(unsigned nBits, size_t n, unsigned seed)
{
    const int hi = nBits == 16 ? 32767 : 127;
    const int lo = nBits == 16 ? -32768 : -128;
    // Both ends count: 65536 values for 16 bits, 256 for 8.
    const uint32_t span = static_cast<uint32_t>(hi - lo + 1);
    Lcg lcg{seed * 2654435761u + 1};
    std::vector<int> out;
    unsigned kind = seed % 6;
    while (out.size() < n) {
        // Runs last 20 to 59 samples; the last one is cut at n.
        size_t len = 20 + lcg.Next() % 40;
        for (size_t i = 0; i < len && out.size() < n; ++i) {
            switch (kind) {
            case 0:
                out.push_back(lo + static_cast<int>(lcg.Next() % span));
                break;
            case 1:
                out.push_back((i / 2) % 2 ? lo : hi);
                break;  // period 4: every odd tap sees its own sign
            case 2:
                out.push_back(hi);
                break;
            case 3:
                // With 16 bits the ramp climbs 997 a sample; with 8 bits 997 modulo 256 is 229, so
                // it falls by 27 and wraps.
                out.push_back(lo + static_cast<int>((i * 997u) % span));
                break;
            case 4:
                out.push_back(i % 2 ? lo : hi);
                break;
            default:
                out.push_back(0);
                break;
            }
        }
        // One or two kinds further, so a kind never follows itself.
        kind = (kind + 1 + lcg.Next() % 2) % 6;
    }
    return out;
}

}  // namespace

Bytes MakeSignal(const Format &f, size_t nFrames, unsigned seed)
{
    std::vector<std::vector<int>> channels;
    for (unsigned c = 0; c < f.nChannels; ++c)
        channels.push_back(ChannelSignal(f.nBits, nFrames, seed * 7 + c * 3 + 1));
    Bytes out;
    for (size_t i = 0; i < nFrames; ++i)
        for (const std::vector<int> &ch : channels) {
            if (f.nBits == 16) {
                out.push_back(static_cast<BYTE>(ch[i] & 0xFF));
                out.push_back(static_cast<BYTE>((ch[i] >> 8) & 0xFF));
            } else {
                // 8-bit samples are unsigned around 128: -128 becomes 0, silence becomes 128.
                out.push_back(static_cast<BYTE>(ch[i] + 128));
            }
        }
    return out;
}

Bytes Words(const std::vector<int> &w)
{
    Bytes out;
    for (int v : w) {
        out.push_back(static_cast<BYTE>(v & 0xFF));
        out.push_back(static_cast<BYTE>((v >> 8) & 0xFF));
    }
    return out;
}

std::vector<int> ToWords(const Bytes &b)
{
    std::vector<int> out;
    // The cast to int16_t restores the sign, so FF FF gives -1; an odd last byte is dropped.
    for (size_t i = 0; i + 2 <= b.size(); i += 2)
        out.push_back(static_cast<int16_t>(static_cast<uint16_t>(b[i] | (b[i + 1] << 8))));
    return out;
}
