// Helpers of the converter tests: buffers inside 0xAA guards, format records, and a stream
// that converts buffer after buffer through PCMToPCM with its own pair of history areas.
#pragma once
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <ostream>
#include <random>
#include <string>
#include <vector>

#include <vxwflt.h>

#include "common/wave_builder.h"
#include "pcm/pcm_steps.h"

namespace pcm_test {

using vxtest::Bytes;

constexpr BYTE kGuardByte = 0xAA;

// cb usable bytes with guard bytes on both sides; the usable part starts at an odd address
// offset so that nothing may rely on alignment.
class Guarded {
public:
    explicit Guarded(size_t cb = 0) : m_ab(kGuard + cb + kGuard, kGuardByte), m_cb(cb) {}
    BYTE *data() { return m_ab.data() + kGuard; }
    const BYTE *data() const { return m_ab.data() + kGuard; }
    size_t size() const { return m_cb; }
    Bytes Head(size_t cb) const { return Bytes(data(), data() + cb); }
    Bytes All() const { return Head(m_cb); }
    void Fill(const Bytes &b)
    {
        std::copy(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(std::min(b.size(), m_cb)),
                  data());
    }
    bool GuardsIntact() const
    {
        for (size_t i = 0; i < kGuard; ++i)
            if (m_ab[i] != kGuardByte || m_ab[kGuard + m_cb + i] != kGuardByte)
                return false;
        return true;
    }

private:
    static constexpr size_t kGuard = 37;
    Bytes m_ab;
    size_t m_cb;
};

struct Format {
    WORD nChannels;
    WORD wBits;
    DWORD nRate;
};

// Mono and stereo, 8 and 16 bits, at a rate.
constexpr Format M8(DWORD r)
{
    return {1, 8, r};
}
constexpr Format S8(DWORD r)
{
    return {2, 8, r};
}
constexpr Format M16(DWORD r)
{
    return {1, 16, r};
}
constexpr Format S16(DWORD r)
{
    return {2, 16, r};
}

inline std::ostream &operator<<(std::ostream &os, const Format &f)
{
    return os << f.nChannels << "ch" << f.wBits << "bit" << f.nRate;
}

inline std::string Name(const Format &f)
{
    return std::to_string(f.nChannels) + "ch" + std::to_string(f.wBits) + "bit" +
           std::to_string(f.nRate);
}

inline PCMWAVEFORMAT Pcm(const Format &f)
{
    return vxtest::PcmWaveFormat(f.nChannels, f.nRate, f.wBits);
}

// 16-bit samples as little-endian bytes, and back.
inline Bytes Words(const std::vector<int> &v)
{
    Bytes b;
    for (int s : v) {
        b.push_back(static_cast<BYTE>(s & 0xFF));
        b.push_back(static_cast<BYTE>((s >> 8) & 0xFF));
    }
    return b;
}

inline std::vector<int> ToWords(const Bytes &b)
{
    std::vector<int> v;
    for (size_t i = 0; i + 1 < b.size(); i += 2)
        v.push_back(static_cast<int16_t>(b[i] | (b[i + 1] << 8)));
    return v;
}

inline Bytes Concat(const Bytes &a, const Bytes &b)
{
    Bytes r = a;
    r.insert(r.end(), b.begin(), b.end());
    return r;
}

inline Bytes RandomBytes(std::mt19937 &rng, size_t cb)
{
    Bytes b(cb);
    for (auto &x : b)
        x = static_cast<BYTE>(rng());
    return b;
}

// What one PCMToPCM call did.
struct Call {
    DWORD dwCode;
    Bytes result;    // the first cbDst bytes of pDst
    Bytes srcAfter;  // the whole of pSrc after the call
    Bytes dstAfter;  // the whole of pDst after the call
    DWORD cbSrcAfter;
    DWORD cbDst;
};

// A stream from one format to another: each Convert() is one PCMToPCM call on buffers of
// exactly cbSrc x the buffer ratio bytes inside guards, with the stream's history areas
// (also guarded) kept from call to call. Every call checks the guards.
class Stream {
public:
    Stream(Format src, Format dst, bool fFilter)
        : m_src(Pcm(src)), m_dst(Pcm(dst)), m_fFilter(fFilter), m_histRight(PCM_RING_BYTES),
          m_histLeft(PCM_RING_BYTES)
    {
        std::memset(m_histRight.data(), 0, PCM_RING_BYTES);
        std::memset(m_histLeft.data(), 0, PCM_RING_BYTES);
    }

    PCMCONVERT Block()
    {
        PCMCONVERT pcc{};
        pcc.pwfSrc = &m_src;
        pcc.pwfDst = &m_dst;
        pcc.fFilter = m_fFilter;
        pcc.pHistory = m_histRight.data();
        pcc.pHistoryLeft = m_histLeft.data();
        return pcc;
    }

    DWORD BufferRatio()
    {
        PCMCONVERT pcc = Block();
        return PCMToPCMGetBufferRatio(&pcc);
    }

    // The buffers start filled with fill (0xAA by default) beyond the source bytes.
    Call Run(const Bytes &in, BYTE fill = kGuardByte)
    {
        const size_t cb = in.size() * BufferRatio();
        Guarded src(cb), dst(cb);
        std::memset(src.data(), fill, cb);
        std::memset(dst.data(), fill, cb);
        src.Fill(in);
        PCMCONVERT pcc = Block();
        pcc.pSrc = src.data();
        pcc.pDst = dst.data();
        pcc.cbSrc = static_cast<DWORD>(in.size());
        pcc.cbDst = 0xDEADBEEF;
        Call call;
        call.dwCode = PCMToPCM(&pcc);
        call.cbSrcAfter = pcc.cbSrc;
        call.cbDst = pcc.cbDst;
        EXPECT_LE(pcc.cbDst, cb);
        call.result = dst.Head(pcc.cbDst <= cb ? pcc.cbDst : cb);
        call.srcAfter = src.All();
        call.dstAfter = dst.All();
        EXPECT_TRUE(src.GuardsIntact()) << "pSrc overrun";
        EXPECT_TRUE(dst.GuardsIntact()) << "pDst overrun";
        EXPECT_TRUE(m_histRight.GuardsIntact()) << "pHistory overrun";
        EXPECT_TRUE(m_histLeft.GuardsIntact()) << "pHistoryLeft overrun";
        return call;
    }

    // One successful call: its result, with cbSrc checked to be restored.
    Bytes Convert(const Bytes &in)
    {
        const Call call = Run(in);
        EXPECT_EQ(call.dwCode, 0u);
        EXPECT_EQ(call.cbSrcAfter, in.size()) << "cbSrc not restored";
        return call.result;
    }

    Guarded &HistoryRight() { return m_histRight; }
    Guarded &HistoryLeft() { return m_histLeft; }

private:
    PCMWAVEFORMAT m_src;
    PCMWAVEFORMAT m_dst;
    bool m_fFilter;
    Guarded m_histRight;
    Guarded m_histLeft;
};

// Makes every filtered call use one kernel while in scope; skips the test when the processor
// lacks it.
class KernelScope {
public:
    explicit KernelScope(HalfBandKernel k) : m_fOk(SelectHalfBandKernel(k)) {}
    ~KernelScope() { SelectHalfBandKernel(HALFBAND_AUTO); }
    bool ok() const { return m_fOk; }

private:
    bool m_fOk;
};

inline const char *KernelName(HalfBandKernel k)
{
    switch (k) {
    case HALFBAND_AUTO:
        return "auto";
    case HALFBAND_SCALAR:
        return "scalar";
    case HALFBAND_SSE2:
        return "sse2";
    case HALFBAND_AVX2:
        return "avx2";
    }
    return "?";
}

constexpr HalfBandKernel kAllKernels[] = {HALFBAND_SCALAR, HALFBAND_SSE2, HALFBAND_AVX2};

#define PCM_USE_KERNEL(k)                    \
    ::pcm_test::KernelScope kernelScope_(k); \
    if (!kernelScope_.ok())                  \
    GTEST_SKIP() << "processor lacks the " << ::pcm_test::KernelName(k) << " kernel"

}  // namespace pcm_test
