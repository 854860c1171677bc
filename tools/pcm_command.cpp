// vxwflt pcm: converts a PCM wave file through the library's PCM converter, buffer by buffer,
// in the order the converter expects of a host: formats, buffer ratio, buffers of that ratio,
// history areas kept from one buffer to the next.
#include <cstdio>
#include <cstring>
#include <vector>

#include "cli.h"
#include "progress_bar.h"
#include "tool.h"

namespace {

constexpr DWORD kDefaultBufferFrames = 16384;
// Keeps a buffer, times the largest buffer ratio (16) and the widest frame (4 bytes), far
// below the 32-bit byte counts of the converter.
constexpr DWORD kMaxBufferFrames = 1u << 20;

struct PcmOptions {
    const char *pszIn = nullptr;
    const char *pszOut = nullptr;
    DWORD nChannels = 0, nBits = 0, nRate = 0;  // 0: keep the source's
    bool fFilter = false;
    DWORD cFramesPerBuffer = kDefaultBufferFrames;
};

// The rate the converter takes the source for when the rates differ.
DWORD NominalRate(DWORD nRate)
{
    if (nRate < 16537)
        return 11025;
    if (nRate <= 33075)
        return 22050;
    return 44100;
}

bool IsNominal(DWORD nRate)
{
    return nRate == 11025 || nRate == 22050 || nRate == 44100;
}

// The converter's rate factor: the quotient of the nominal source rate and the destination
// rate, in the direction of the raw rates, cut to 16 bits.
WORD RateFactor(DWORD nSrc, DWORD nDst)
{
    if (nSrc > nDst)
        return WORD(NominalRate(nSrc) / nDst);
    if (nSrc < nDst)
        return WORD(nDst / NominalRate(nSrc));
    return 1;
}

// What the conversion writes from cbSource bytes: the converter takes whole rate groups and
// gives a destination frame for each group, or the rate factor's frames for each frame.
ULONGLONG ResultBytes(const PCMWAVEFORMAT &src, const PCMWAVEFORMAT &dst, DWORD cbSource)
{
    DWORD nSrcRate = src.wf.nSamplesPerSec, nDstRate = dst.wf.nSamplesPerSec;
    ULONGLONG cFrames = cbSource / src.wf.nBlockAlign;
    DWORD wFactor = RateFactor(nSrcRate, nDstRate);
    cFrames = nSrcRate > nDstRate ? cFrames / wFactor : cFrames * wFactor;
    return cFrames * dst.wf.nBlockAlign;
}

void FillFormat(PCMWAVEFORMAT *ppwf, DWORD nChannels, DWORD nBits, DWORD nRate)
{
    ppwf->wf.wFormatTag = WAVE_FORMAT_PCM;
    ppwf->wf.nChannels = WORD(nChannels);
    ppwf->wf.nSamplesPerSec = nRate;
    ppwf->wf.nBlockAlign = WORD(nChannels * nBits / 8);
    ppwf->wf.nAvgBytesPerSec = nRate * ppwf->wf.nBlockAlign;
    ppwf->wBitsPerSample = WORD(nBits);
}

// The library's converter does not check its formats; the host refuses what it cannot do.
bool CheckSupported(const PCMWAVEFORMAT &src, const PCMWAVEFORMAT &dst)
{
    const PCMWAVEFORMAT *apwf[2] = {&src, &dst};
    const char *apszRole[2] = {"source", "destination"};
    for (int i = 0; i < 2; ++i) {
        WORD nChannels = apwf[i]->wf.nChannels, nBits = apwf[i]->wBitsPerSample;
        if (nChannels != 1 && nChannels != 2) {
            Fail("pcm: unsupported conversion: the %s has %u channels (mono or stereo only)",
                 apszRole[i], unsigned(nChannels));
            return false;
        }
        if (nBits != 8 && nBits != 16) {
            Fail("pcm: unsupported conversion: the %s has %u-bit samples (8 or 16 only)",
                 apszRole[i], unsigned(nBits));
            return false;
        }
    }
    DWORD nSrc = src.wf.nSamplesPerSec, nDst = dst.wf.nSamplesPerSec;
    if (nSrc == nDst)
        return true;
    if (!IsNominal(nDst) || nSrc == 0) {
        Fail("pcm: unsupported conversion: %lu Hz to %lu Hz (rates change only between "
             "11025, 22050 and 44100 Hz)",
             (unsigned long)nSrc, (unsigned long)nDst);
        return false;
    }
    return true;
}

void PrintFormat(const char *pszLabel, const char *pszPath, const PCMWAVEFORMAT &pwf)
{
    Print("%-12s %s: PCM %lu Hz, %u-bit, %s\n", pszLabel, pszPath,
          (unsigned long)pwf.wf.nSamplesPerSec, unsigned(pwf.wBitsPerSample),
          ChannelName(pwf.wf.nChannels));
}

// Converts the open source's data chunk into the open destination and finishes it: 0, or 1
// after printing the failure.
int ConvertStream(const PcmOptions &opt, WaveReader *pwr, PCMWAVEFORMAT *ppwfSrc,
                  PCMWAVEFORMAT *ppwfDst, WaveWriter *pww)
{
    PCMCONVERT pcc;
    std::memset(&pcc, 0, sizeof pcc);
    pcc.pwfSrc = ppwfSrc;
    pcc.pwfDst = ppwfDst;
    DWORD nBufferRatio = PCMToPCMGetBufferRatio(&pcc);
    float flRatio = PCMToPCMGetRatio(&pcc);
    if (nBufferRatio < 2 || nBufferRatio > 16)
        return Fail("pcm: the converter answers a buffer ratio of %lu", (unsigned long)nBufferRatio);

    // A downward rate change consumes frames in groups of the rate factor; cutting the
    // stream between groups makes the buffers convert exactly as the whole stream would.
    DWORD nSrcRate = ppwfSrc->wf.nSamplesPerSec, nDstRate = ppwfDst->wf.nSamplesPerSec;
    DWORD wFactor = RateFactor(nSrcRate, nDstRate);
    DWORD cGroup = nSrcRate > nDstRate ? wFactor : 1;
    DWORD cFrames = opt.cFramesPerBuffer / wFactor * wFactor;
    if (cFrames == 0)
        cFrames = wFactor;
    DWORD cbFrame = ppwfSrc->wf.nBlockAlign;
    DWORD cbBuffer = cFrames * cbFrame;
    std::vector<BYTE> abSrc(size_t(cbBuffer) * nBufferRatio);
    std::vector<BYTE> abDst(size_t(cbBuffer) * nBufferRatio);
    // Zero history stands for silence before the stream.
    BYTE abHistoryLeft[PCM_HISTORY_BYTES] = {};
    BYTE abHistory[PCM_HISTORY_BYTES] = {};

    DWORD cbLeft = pwr->ckData.cksize;
    StartProgressBar("pcm", (long long)pwr->cbDataHeld);
    DWORD cbIn = 0, cBuffers = 0, cbDropped = 0;
    bool fCut = false;
    while (cbLeft > 0) {
        DWORD cbWant = cbLeft < cbBuffer ? cbLeft : cbBuffer;
        LONG cbRead = mmioRead(pwr->hmmio, reinterpret_cast<HPSTR>(abSrc.data()), LONG(cbWant));
        if (cbRead < 0)
            return Fail("pcm: cannot read %s", opt.pszIn);
        if (DWORD(cbRead) < cbWant)
            fCut = true;
        cbLeft = fCut ? 0 : cbLeft - cbWant;
        // Only the stream's end can hold a partial frame or rate group.
        DWORD cbWhole = DWORD(cbRead) / (cbFrame * cGroup) * (cbFrame * cGroup);
        cbDropped += DWORD(cbRead) - cbWhole;
        if (cbWhole == 0)
            continue;

        pcc.pSrc = abSrc.data();
        pcc.pDst = abDst.data();
        pcc.cbSrc = cbWhole;
        pcc.fFilter = opt.fFilter;
        pcc.pHistory = abHistory;
        pcc.pHistoryLeft = abHistoryLeft;
        pcc.hwndOwner = nullptr;
        if (!vxWFLTPCMToPCM(&pcc))
            return Fail("pcm: the converter failed on buffer %lu", (unsigned long)cBuffers + 1);
        if (pcc.cbDst > abDst.size())
            return Fail("pcm: the converter reported %lu bytes from a %lu-byte buffer",
                        (unsigned long)pcc.cbDst, (unsigned long)abDst.size());
        if (!WriteWaveData(pww, abDst.data(), pcc.cbDst))
            return 1;
        cbIn += cbWhole;
        ++cBuffers;
        UpdateProgressBytes(cbIn);
    }
    EndProgressBar();
    if (!CloseWaveWriter(pww))
        return 1;

    PrintFormat("source", opt.pszIn, *ppwfSrc);
    PrintFormat("destination", opt.pszOut, *ppwfDst);
    const char *pszMode = "no rate change";
    if (nSrcRate != nDstRate && opt.fFilter)
        pszMode = "rate through the half-band filter";
    else if (nSrcRate > nDstRate)
        pszMode = "rate by dropping frames";
    else if (nSrcRate < nDstRate)
        pszMode = "rate by repeating frames";
    Print("%-12s %s, rate factor %lu\n", "conversion", pszMode, (unsigned long)wFactor);
    Print("%-12s %lu in, %lu out (ratio %g, buffer ratio %lu, %lu buffer%s of up to %lu "
          "frames)\n",
          "bytes", (unsigned long)cbIn, (unsigned long)pww->cbData, double(flRatio),
          (unsigned long)nBufferRatio, (unsigned long)cBuffers, cBuffers == 1 ? "" : "s",
          (unsigned long)cFrames);
    if (pwr->fUnfinished && (pwr->ckRiff.cksize == 0xFFFFFFFF || pwr->ckData.cksize == 0xFFFFFFFF))
        Print("%-12s %s was left unfinished by its writer (its sizes say 0xFFFFFFFF); %s is "
              "a finished wave file\n",
              "note", opt.pszIn, opt.pszOut);
    else if (fCut)
        Print("%-12s the data chunk of %s is cut short\n", "note", opt.pszIn);
    if (cbDropped)
        Print("%-12s %lu trailing bytes of a partial frame or rate group not converted\n", "note",
              (unsigned long)cbDropped);
    return 0;
}

// Converts one file: 0, or 1 after printing the failure.
int ConvertFile(const PcmOptions &opt)
{
    WaveReader wr;
    if (!OpenWaveReader(opt.pszIn, &wr))
        return 1;
    if (wr.wFormatTag != WAVE_FORMAT_PCM) {
        CloseWaveReader(&wr);
        return Fail("pcm: %s is not a PCM wave file (format tag 0x%04X)", opt.pszIn,
                    unsigned(wr.wFormatTag));
    }
    PCMWAVEFORMAT src = wr.pwf;
    PCMWAVEFORMAT dst;
    FillFormat(&dst, opt.nChannels ? opt.nChannels : src.wf.nChannels,
               opt.nBits ? opt.nBits : src.wBitsPerSample,
               opt.nRate ? opt.nRate : src.wf.nSamplesPerSec);
    if (!CheckSupported(src, dst)) {
        CloseWaveReader(&wr);
        return 1;
    }
    if (src.wf.nBlockAlign != src.wf.nChannels * src.wBitsPerSample / 8) {
        CloseWaveReader(&wr);
        return Fail("pcm: %s has a block alignment of %u for %s %u-bit samples", opt.pszIn,
                    unsigned(src.wf.nBlockAlign), ChannelName(src.wf.nChannels),
                    unsigned(src.wBitsPerSample));
    }

    // Refused before the output exists; the writer's own limit would stop it only part-way.
    ULONGLONG cbResult = ResultBytes(src, dst, wr.cbDataHeld);
    if (WaveFileBytes(cbResult) > kMaxWaveFileBytes) {
        CloseWaveReader(&wr);
        return Fail("pcm: %s would be %llu bytes, more than the %llu bytes a wave file written "
                    "here can hold",
                    opt.pszOut, WaveFileBytes(cbResult), kMaxWaveFileBytes);
    }

    OutputFile out(opt.pszOut);
    WaveWriter ww;
    if (!OpenWaveWriter(&out, dst, &ww)) {
        CloseWaveReader(&wr);
        return 1;
    }
    int nExit = ConvertStream(opt, &wr, &src, &dst, &ww);
    CloseWaveReader(&wr);
    if (nExit != 0)
        AbandonWaveWriter(&ww);
    else
        out.Keep();
    return nExit;
}

}  // namespace

int RunPcm(const Invocation &inv)
{
    PcmOptions opt;
    int nExit = kExitOk;
    for (const auto &count : {std::make_pair("channels", &opt.nChannels),
                              std::make_pair("bits", &opt.nBits), std::make_pair("rate", &opt.nRate),
                              std::make_pair("buffer-frames", &opt.cFramesPerBuffer)})
        if (nExit == kExitOk)
            nExit = inv.Count(count.first, count.second);
    if (nExit != kExitOk)
        return nExit;
    if (opt.cFramesPerBuffer > kMaxBufferFrames)
        return inv.Usage("--buffer-frames takes at most %lu", (unsigned long)kMaxBufferFrames);
    opt.fFilter = inv.Has("filter");
    return ForEachOutput(inv, ".wav", [&opt](const std::string &strIn, const std::string &strOut) {
        PcmOptions one = opt;
        one.pszIn = strIn.c_str();
        one.pszOut = strOut.c_str();
        return ConvertFile(one);
    });
}
