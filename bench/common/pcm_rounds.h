// The rounds of one PCM converter case, the same for the native benchmark (over the core) and
// the bench host of the DLL (over its export): kBenchRounds rounds, each a batch of calls of the
// case and a batch of its reference over the same source bytes, the two in alternating order.
// Every call starts from the pristine source (the converter works in pSrc), restored untimed.
#pragma once
#include <vxwflt.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "pcm_cases.h"
#include "verdict.h"

// The current time in seconds, from whichever clock the host has.
using PcmClock = double (*)();
using PcmConvertProc = DWORD(WINAPI *)(LPPCMCONVERT);

// A reference that is not memcpy (soxr, natively): prepared once on the case's pristine
// source, then timed k runs at a time. Each returns null, or what went wrong.
struct PcmExternalReference {
    virtual ~PcmExternalReference() = default;
    virtual const char *Prepare(const PcmBenchCase &c, const BYTE *pSource, DWORD cbSource) = 0;
    virtual const char *Run(long k, PcmClock now, double *pdSeconds) = 0;
};

struct PcmRounds {
    std::vector<double> convert;    // input MB/s of each round's batch of the case
    std::vector<double> reference;  // of the reference's batch in the same round
    std::string error;              // no figures when set
};

// Keeps the compiler from dropping or moving copies around the clock reads.
inline void PcmBarrier(const void *p)
{
    asm volatile("" : : "r"(p) : "memory");
}

// A 64-byte aligned, zeroed buffer.
struct PcmBuffer {
    std::unique_ptr<BYTE[]> store;
    BYTE *p = nullptr;
    explicit PcmBuffer(size_t cb) : store(new (std::nothrow) BYTE[cb + 64])
    {
        if (store) {
            p = store.get() + (64 - reinterpret_cast<uintptr_t>(store.get()) % 64) % 64;
            std::memset(p, 0, cb);
        }
    }
};

// Measures one case: its converter through pfnConvert, its reference by its target (memcpy of
// the source, memcpy of what it stores, or pExternal; none for a Soxr case without pExternal,
// whose reference comes from elsewhere). A batch runs about dRoundSeconds of calls.
inline PcmRounds MeasurePcmCase(const PcmBenchCase &c, PcmConvertProc pfnConvert,
                                PcmConvertProc pfnBufferRatio, PcmClock now, double dRoundSeconds,
                                PcmExternalReference *pExternal)
{
    PcmRounds r;
    PCMWAVEFORMAT pwfSrc = PcmWaveFormat(c.src);
    PCMWAVEFORMAT pwfDst = PcmWaveFormat(c.dst);
    PCMCONVERT pcc;
    std::memset(&pcc, 0, sizeof pcc);
    pcc.pwfSrc = &pwfSrc;
    pcc.pwfDst = &pwfDst;

    const DWORD cbSrc = kPcmBenchSourceBytes;
    const DWORD cbBuffer = PcmBufferBytes(c, cbSrc, pfnBufferRatio(&pcc));
    const DWORD cbExpected = PcmExpectedBytes(c, cbSrc);
    PcmBuffer pristine(cbSrc), src(cbBuffer), dst(cbBuffer);
    PcmBuffer copy(c.target == PcmTarget::Store ? cbExpected : 0);
    if (!pristine.p || !src.p || !dst.p || !copy.p) {
        r.error = "out of memory";
        return r;
    }
    PcmFillSource(c, pristine.p, cbSrc);
    BYTE abHistory[2][PCM_HISTORY_BYTES] = {};
    pcc.pSrc = src.p;
    pcc.pDst = dst.p;
    pcc.fFilter = c.fFilter;
    pcc.pHistory = abHistory[0];
    pcc.pHistoryLeft = abHistory[1];

    // A converter that fails or reports a wrong size has no figure.
    auto convertOnce = [&](double *pdSeconds) {
        std::memcpy(src.p, pristine.p, cbSrc);
        pcc.cbSrc = cbSrc;
        PcmBarrier(src.p);
        const double t0 = now();
        const DWORD dw = pfnConvert(&pcc);
        *pdSeconds += now() - t0;
        if (dw != 0 || pcc.cbDst != cbExpected || pcc.cbSrc != cbSrc) {
            r.error = "PCMToPCM returned " + std::to_string(dw) + ", cbDst " +
                      std::to_string(pcc.cbDst) + " (expected " + std::to_string(cbExpected) +
                      "), cbSrc " + std::to_string(pcc.cbSrc);
            return false;
        }
        return true;
    };
    double dFirst = 0;
    if (!convertOnce(&dFirst) || !convertOnce(&dFirst))
        return r;
    if (c.target == PcmTarget::Store)
        std::memcpy(copy.p, dst.p, cbExpected);
    if (pExternal) {
        if (const char *psz = pExternal->Prepare(c, pristine.p, cbSrc)) {
            r.error = psz;
            return r;
        }
    }
    const double dCall = dFirst / 2 > 1e-7 ? dFirst / 2 : 1e-7;
    const long k = dRoundSeconds / dCall < 3 ? 3 : static_cast<long>(dRoundSeconds / dCall);
    const double cbBatch = double(k) * cbSrc;

    auto convertBatch = [&] {
        double d = 0;
        for (long i = 0; i < k && r.error.empty(); ++i)
            convertOnce(&d);
        r.convert.push_back(cbBatch / d / 1e6);
    };
    auto referenceBatch = [&] {
        double d = 0;
        if (pExternal) {
            if (const char *psz = pExternal->Run(k, now, &d))
                r.error = psz;
        } else {
            for (long i = 0; i < k; ++i) {
                // The conditions of a call of the case: the source freshly restored.
                std::memcpy(src.p, pristine.p, cbSrc);
                if (c.target == PcmTarget::Store) {
                    PcmBarrier(src.p);
                    const double t0 = now();
                    std::memcpy(dst.p, copy.p, cbExpected);
                    std::memcpy(src.p, dst.p, cbExpected);
                    PcmBarrier(src.p);
                    d += now() - t0;
                } else {
                    // The copy runs warm: an untimed copy first takes the write-backs of the
                    // conversion's output, which would otherwise slow memcpy down after a
                    // large result.
                    std::memcpy(dst.p, src.p, cbSrc);
                    PcmBarrier(dst.p);
                    const double t0 = now();
                    std::memcpy(dst.p, src.p, cbSrc);
                    PcmBarrier(dst.p);
                    d += now() - t0;
                }
            }
        }
        r.reference.push_back(d > 0 ? cbBatch / d / 1e6 : 0);
    };
    const bool fReference = c.target != PcmTarget::Soxr || pExternal;
    for (int i = 0; i < kBenchRounds && r.error.empty(); ++i) {
        if (fReference)
            Interleaved(i, convertBatch, referenceBatch);
        else
            convertBatch();
    }
    if (!r.error.empty()) {
        r.convert.clear();
        r.reference.clear();
    }
    return r;
}

// The case's figure against its reference: the ratio of their speeds in each round.
inline std::vector<double> PcmRatios(const std::vector<double> &convert,
                                     const std::vector<double> &reference)
{
    std::vector<double> v;
    for (size_t i = 0; i < convert.size() && i < reference.size(); ++i)
        if (reference[i] > 0)
            v.push_back(convert[i] / reference[i]);
    return v;
}
