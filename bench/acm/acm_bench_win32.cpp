// Bench host of the ACM conversion: a large 16-bit stereo PCM file is compressed to IMA ADPCM
// and decompressed again, once through vxWFLTConvertWAV and once through a bare loop of the
// same ACM stream calls (same formats, same buffer sizes, same mmio reads and writes, no
// progress dialog, no chunk scan), in interleaved rounds, timed with QueryPerformanceCounter.
// Each round gives the library's overhead over the bare loop; the figure is their median with
// its 85 % interval and the verdict of bench/common/verdict.h. The first round checks that both
// wrote the same files. Each round's outputs are deleted before the next round, so that the
// page cache never writes one round's 600 MB back while the next is being timed.
//
//   acm_bench.exe [--mb=N] [--rounds=N]
//
// The files are made in the current folder and removed at the end.
#include <vxwflt.h>

#include <msacm.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../common/verdict.h"

namespace {

constexpr double kTargetOverheadPercent = 5;
const char kSource[] = "acm_bench_source.wav";

LONGLONG Now()
{
    LARGE_INTEGER li;
    QueryPerformanceCounter(&li);
    return li.QuadPart;
}

double Seconds(LONGLONG ticks)
{
    LARGE_INTEGER li;
    QueryPerformanceFrequency(&li);
    return double(ticks) / double(li.QuadPart);
}

WAVEFORMATEX PcmStereo16()
{
    WAVEFORMATEX wfx = {};
    wfx.wFormatTag = WAVE_FORMAT_PCM;
    wfx.nChannels = 2;
    wfx.nSamplesPerSec = 44100;
    wfx.wBitsPerSample = 16;
    wfx.nBlockAlign = 4;
    wfx.nAvgBytesPerSec = 44100 * 4;
    return wfx;
}

void PutLE32(BYTE *pb, DWORD dw)
{
    for (int i = 0; i < 4; ++i)
        pb[i] = BYTE(dw >> (8 * i));
}

// RIFF WAVE { fmt (16), data (cbData) } of two tones, written with plain file writes.
bool MakeSource(DWORD cbData)
{
    HANDLE h = CreateFileA(kSource, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    BYTE abHeader[44];
    const WAVEFORMATEX wfx = PcmStereo16();
    std::memcpy(abHeader, "RIFF", 4);
    PutLE32(abHeader + 4, 36 + cbData);
    std::memcpy(abHeader + 8, "WAVEfmt ", 8);
    PutLE32(abHeader + 16, 16);
    std::memcpy(abHeader + 20, &wfx, 16);
    std::memcpy(abHeader + 36, "data", 4);
    PutLE32(abHeader + 40, cbData);
    DWORD cbDone = 0;
    bool fOk = WriteFile(h, abHeader, sizeof abHeader, &cbDone, nullptr) && cbDone == 44;
    // Ten seconds of signal, repeated.
    std::vector<BYTE> piece(44100 * 4 * 10);
    for (size_t i = 0; i < piece.size() / 4; ++i) {
        const double t = double(i) / 44100;
        const auto l = short(12000 * std::sin(2 * 3.14159265358979 * 440 * t));
        const auto r = short(9000 * std::sin(2 * 3.14159265358979 * 1250 * t + 1));
        piece[4 * i] = BYTE(l);
        piece[4 * i + 1] = BYTE(unsigned(l) >> 8);
        piece[4 * i + 2] = BYTE(r);
        piece[4 * i + 3] = BYTE(unsigned(r) >> 8);
    }
    for (DWORD cbLeft = cbData; fOk && cbLeft > 0;) {
        const DWORD cb = std::min<DWORD>(cbLeft, DWORD(piece.size()));
        fOk = WriteFile(h, piece.data(), cb, &cbDone, nullptr) && cbDone == cb;
        cbLeft -= cb;
    }
    CloseHandle(h);
    return fOk;
}

// The whole format record of a wave file, and its data chunk's size; the file is left at the
// first sample.
bool OpenInput(HMMIO hmmio, std::vector<BYTE> *pFormat, DWORD *pcbData)
{
    MMCKINFO ckRiff = {}, ck = {};
    ckRiff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    if (mmioDescend(hmmio, &ckRiff, nullptr, MMIO_FINDRIFF))
        return false;
    ck.ckid = mmioFOURCC('f', 'm', 't', ' ');
    if (mmioDescend(hmmio, &ck, &ckRiff, MMIO_FINDCHUNK))
        return false;
    pFormat->assign(std::max<DWORD>(ck.cksize, sizeof(WAVEFORMATEX)), 0);
    if (mmioRead(hmmio, reinterpret_cast<HPSTR>(pFormat->data()), LONG(ck.cksize)) !=
        LONG(ck.cksize))
        return false;
    mmioAscend(hmmio, &ck, 0);
    ck = {};
    ck.ckid = mmioFOURCC('d', 'a', 't', 'a');
    if (mmioDescend(hmmio, &ck, &ckRiff, MMIO_FINDCHUNK))
        return false;
    *pcbData = ck.cksize;
    return true;
}

DWORD FormatSize(const WAVEFORMATEX *pwfx)
{
    return pwfx->wFormatTag == WAVE_FORMAT_PCM ? 16 : 18 + DWORD(pwfx->cbSize);
}

struct Run {
    bool fOk = false;
    double dSeconds = 0;
    std::string error;
};

Run Fail(const std::string &str)
{
    Run r;
    r.error = str;
    return r;
}

// Through the library, as a host calls it.
Run ThroughDll(const char *pszIn, const char *pszOut, WORD wTag)
{
    HMMIO hmmioSrc = mmioOpenA(const_cast<LPSTR>(pszIn), nullptr, MMIO_READ);
    HMMIO hmmioDst = mmioOpenA(const_cast<LPSTR>(pszOut), nullptr, MMIO_CREATE | MMIO_WRITE);
    std::vector<BYTE> format;
    DWORD cbData = 0;
    if (!hmmioSrc || !hmmioDst || !OpenInput(hmmioSrc, &format, &cbData))
        return Fail("cannot open the files");
    FILECONVERT fc = {hmmioSrc, pszIn,  reinterpret_cast<LPWAVEFORMATEX>(format.data()),
                      hmmioDst, pszOut, nullptr,
                      0,        nullptr};
    const LONGLONG t0 = Now();
    MMRESULT mmr = vxWFLTConvertWAV(&fc, wTag);
    const LONGLONG t1 = Now();
    mmioClose(hmmioSrc, 0);
    mmioClose(hmmioDst, 0);
    if (fc.pwfxDst)
        GlobalFree(GlobalHandle(fc.pwfxDst));
    if (mmr)
        return Fail("vxWFLTConvertWAV answered " + std::to_string(mmr));
    Run r;
    r.fOk = true;
    r.dSeconds = Seconds(t1 - t0);
    return r;
}

// What the bare loop may add of the library's own work, one piece at a time, so that each
// one's cost can be measured against the plain loop (--factors).
enum class Extra {
    None,
    Dialog,         // the progress dialog up, updated after every buffer
    DialogPaced,    // the same, paced as the library paces it: drain every 25 ms, update 100 ms
    DialogFaster,   // drained every 25 ms, updated every 50 ms
    DrainOnly,      // the dialog up, the queue drained every 25 ms, never updated
    GlobalBuffers,  // the buffers from GlobalAlloc, as the library takes them
};

const char *ExtraName(Extra e)
{
    switch (e) {
    case Extra::None:
        return "bare loop";
    case Extra::Dialog:
        return "+ progress dialog, updated every buffer";
    case Extra::DialogPaced:
        return "+ progress dialog, paced (drain 25 ms, update 100 ms)";
    case Extra::DialogFaster:
        return "+ progress dialog, paced (drain 25 ms, update 50 ms)";
    case Extra::DrainOnly:
        return "+ progress dialog, drained every 25 ms, not updated";
    case Extra::GlobalBuffers:
        return "+ buffers from GlobalAlloc";
    }
    return "";
}

void DrainMessages()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// The same stream calls on the same buffers, written as plainly as they can be: the input
// opened and positioned, the output's three chunks, one-second buffers, whole blocks with the
// rest read again, and the codec flushed at the end.
Run BareLoop(const char *pszIn, const char *pszOut, WORD wTag, Extra extra = Extra::None)
{
    HMMIO hmmioSrc = mmioOpenA(const_cast<LPSTR>(pszIn), nullptr, MMIO_READ);
    HMMIO hmmioDst = mmioOpenA(const_cast<LPSTR>(pszOut), nullptr, MMIO_CREATE | MMIO_WRITE);
    std::vector<BYTE> format;
    DWORD cbData = 0;
    if (!hmmioSrc || !hmmioDst || !OpenInput(hmmioSrc, &format, &cbData))
        return Fail("cannot open the files");
    // Timed from where the library's call begins to where it returns.
    const LONGLONG t0 = Now();
    auto *pwfxSrc = reinterpret_cast<WAVEFORMATEX *>(format.data());
    DWORD cbMax = 0;
    acmMetrics(nullptr, ACM_METRIC_MAX_SIZE_FORMAT, &cbMax);
    std::vector<BYTE> dst(std::max(cbMax, FormatSize(pwfxSrc)), 0);
    auto *pwfxDst = reinterpret_cast<WAVEFORMATEX *>(dst.data());
    pwfxDst->wFormatTag = wTag;
    HACMSTREAM has = nullptr;
    if (acmFormatSuggest(nullptr, pwfxSrc, pwfxDst, DWORD(dst.size()),
                         ACM_FORMATSUGGESTF_WFORMATTAG) ||
        acmStreamOpen(&has, nullptr, pwfxSrc, pwfxDst, nullptr, 0, 0, ACM_STREAMOPENF_NONREALTIME))
        return Fail("the stream does not open");
    const DWORD cbSrc = pwfxSrc->nAvgBytesPerSec - pwfxSrc->nAvgBytesPerSec % pwfxSrc->nBlockAlign;
    DWORD cbDst = 0;
    acmStreamSize(has, cbSrc, &cbDst, ACM_STREAMSIZEF_SOURCE);
    std::vector<BYTE> srcVector(cbSrc), outVector(cbDst);
    BYTE *pbSrc = srcVector.data(), *pbDst = outVector.data();
    HGLOBAL hSrc = nullptr, hDst = nullptr;
    if (extra == Extra::GlobalBuffers) {
        hSrc = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, cbSrc);
        hDst = GlobalAlloc(GMEM_MOVEABLE | GMEM_ZEROINIT, cbDst);
        pbSrc = static_cast<BYTE *>(GlobalLock(hSrc));
        pbDst = static_cast<BYTE *>(GlobalLock(hDst));
    }
    THERMODLGINFO info = {};
    const bool fDialog = extra != Extra::None && extra != Extra::GlobalBuffers;
    const DWORD dwDrainMs = 25;  // as the library drains
    const DWORD dwUpdateMs = extra == Extra::DrainOnly      ? 0xFFFFFFFF
                             : extra == Extra::DialogFaster ? 50
                                                            : 100;
    if (fDialog) {
        info.dwFlags = wTag == WAVE_FORMAT_PCM ? THERMO_DECOMPRESS : THERMO_COMPRESS;
        vxWFLTCreateThermoDlg(&info);
        info.cbTotal = cbData;
        vxWFLTUpdateThermoDlg(&info, TRUE);
    }
    DWORD dwLastDrain = GetTickCount(), dwLastUpdate = dwLastDrain;
    ACMSTREAMHEADER ash = {};
    ash.cbStruct = sizeof ash;
    ash.pbSrc = pbSrc;
    ash.cbSrcLength = cbSrc;
    ash.pbDst = pbDst;
    ash.cbDstLength = cbDst;
    acmStreamPrepareHeader(has, &ash, 0);

    MMCKINFO ckRiff = {}, ckFmt = {}, ckData = {};
    ckRiff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    ckFmt.ckid = mmioFOURCC('f', 'm', 't', ' ');
    ckFmt.cksize = FormatSize(pwfxDst);
    ckData.ckid = mmioFOURCC('d', 'a', 't', 'a');
    mmioCreateChunk(hmmioDst, &ckRiff, MMIO_CREATERIFF);
    mmioCreateChunk(hmmioDst, &ckFmt, 0);
    mmioWrite(hmmioDst, reinterpret_cast<const char *>(pwfxDst), LONG(ckFmt.cksize));
    mmioAscend(hmmioDst, &ckFmt, 0);
    mmioCreateChunk(hmmioDst, &ckData, 0);

    bool fOk = true;
    DWORD cbDone = 0;
    DWORD fdw = ACM_STREAMCONVERTF_BLOCKALIGN;
    while (fOk) {
        const DWORD cbWant = std::min(cbData - cbDone, cbSrc);
        LONG cbRead = cbWant ? mmioRead(hmmioSrc, reinterpret_cast<HPSTR>(pbSrc), LONG(cbWant)) : 0;
        if (cbRead < 0)
            return Fail("a read failed");
        ash.cbSrcLength = DWORD(cbRead);
        ash.cbDstLengthUsed = 0;
        if (acmStreamConvert(has, &ash, fdw))
            return Fail("a conversion failed");
        if (ash.cbSrcLengthUsed < DWORD(cbRead))
            mmioSeek(hmmioSrc, -LONG(DWORD(cbRead) - ash.cbSrcLengthUsed), SEEK_CUR);
        cbDone += ash.cbSrcLengthUsed;
        if (fDialog) {
            info.cbDone = cbDone;
            info.nPercent = LONG(ULONGLONG(cbDone) * 100 / (cbData ? cbData : 1));
            const DWORD dwNow = GetTickCount();
            if (extra == Extra::Dialog) {
                DrainMessages();
                vxWFLTUpdateThermoDlg(&info, FALSE);
            } else if (dwNow - dwLastDrain >= dwDrainMs) {
                dwLastDrain = dwNow;
                DrainMessages();
                if (dwNow - dwLastUpdate >= dwUpdateMs) {
                    dwLastUpdate = dwNow;
                    vxWFLTUpdateThermoDlg(&info, FALSE);
                }
            }
        }
        if (ash.cbDstLengthUsed)
            fOk = mmioWrite(hmmioDst, reinterpret_cast<const char *>(pbDst),
                            LONG(ash.cbDstLengthUsed)) == LONG(ash.cbDstLengthUsed);
        else if (fdw & ACM_STREAMCONVERTF_END)
            break;
        else
            fdw |= ACM_STREAMCONVERTF_END;
    }
    ash.cbSrcLength = cbSrc;
    acmStreamUnprepareHeader(has, &ash, 0);
    acmStreamClose(has, 0);
    mmioAscend(hmmioDst, &ckData, 0);
    mmioAscend(hmmioDst, &ckRiff, 0);
    if (fDialog)
        vxWFLTEndThermoDlg();
    if (hSrc) {
        GlobalUnlock(hSrc);
        GlobalFree(hSrc);
        GlobalUnlock(hDst);
        GlobalFree(hDst);
    }
    const LONGLONG t1 = Now();
    mmioClose(hmmioSrc, 0);
    mmioClose(hmmioDst, 0);
    if (!fOk)
        return Fail("a write failed");
    Run r;
    r.fOk = true;
    r.dSeconds = Seconds(t1 - t0);
    return r;
}

// Whether two files hold the same bytes.
bool SameFiles(const char *pszA, const char *pszB)
{
    HANDLE ha = CreateFileA(pszA, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    HANDLE hb = CreateFileA(pszB, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    bool fSame = ha != INVALID_HANDLE_VALUE && hb != INVALID_HANDLE_VALUE;
    std::vector<BYTE> a(1 << 20), b(1 << 20);
    while (fSame) {
        DWORD cba = 0, cbb = 0;
        ReadFile(ha, a.data(), DWORD(a.size()), &cba, nullptr);
        ReadFile(hb, b.data(), DWORD(b.size()), &cbb, nullptr);
        fSame = cba == cbb && std::memcmp(a.data(), b.data(), cba) == 0;
        if (cba == 0)
            break;
    }
    if (ha != INVALID_HANDLE_VALUE)
        CloseHandle(ha);
    if (hb != INVALID_HANDLE_VALUE)
        CloseHandle(hb);
    return fSame;
}

}  // namespace

int main(int argc, char **argv)
{
    DWORD nMB = 600;
    int nRounds = kBenchRounds;
    bool fFactors = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--mb=", 5) == 0)
            nMB = DWORD(std::atoi(argv[i] + 5));
        else if (std::strncmp(argv[i], "--rounds=", 9) == 0)
            nRounds = std::max(1, std::atoi(argv[i] + 9));
        else if (std::strcmp(argv[i], "--factors") == 0)
            fFactors = true;
        else {
            std::fprintf(stderr, "usage: acm_bench.exe [--mb=N] [--rounds=N] [--factors]\n");
            return 2;
        }
    }
    if (nMB == 0 || nMB > 2000) {
        std::fprintf(stderr, "acm_bench: --mb takes 1 to 2000\n");
        return 2;
    }
    const DWORD cbData = nMB * 1024 * 1024 / 4 * 4;
    if (!MakeSource(cbData)) {
        std::fprintf(stderr, "acm_bench: cannot write %s\n", kSource);
        return 1;
    }

    // The compressed file the decompression reads is the last round's output of the first
    // step, kept.
    struct Step {
        const char *pszName;
        const char *pszIn;
        const char *pszDll;
        const char *pszBare;
        WORD wTag;
    } steps[] = {
        {"PCM to IMA ADPCM", kSource, "acm_bench_dll.ima.wav", "acm_bench_bare.ima.wav", 0x0011},
        {"IMA ADPCM to PCM", "acm_bench_dll.ima.wav", "acm_bench_dll.pcm.wav",
         "acm_bench_bare.pcm.wav", WAVE_FORMAT_PCM},
    };
    int nExit = 0;
    std::printf("ACM conversion of %lu MB of 16-bit stereo PCM at 44100 Hz, %d rounds (%d for "
                "the decompression) of the DLL and the bare loop in alternating order\n",
                (unsigned long)nMB, nRounds, 2 * nRounds - 1);
    std::printf("overhead: (DLL - bare loop) / bare loop of each round; median with the "
                "85 %% interval of the median, target at most %.0f %%\n\n",
                kTargetOverheadPercent);
    std::printf("%-18s %22s %22s %24s %9s  %s\n", "conversion", "DLL s (interval)",
                "bare loop s (interval)", "overhead % (interval)", "DLL MB/s", "verdict");
    for (const Step &s : steps) {
        std::vector<double> dll, bare, overhead;
        std::string error;
        const bool fKeep = s.wTag != WAVE_FORMAT_PCM;
        // The decompression takes less than half the time of the compression, and its rounds
        // scatter more: it gets twice the rounds.
        const int nStepRounds = fKeep ? nRounds : 2 * nRounds - 1;
        for (int i = 0; i < nStepRounds && error.empty(); ++i) {
            Run a, b;
            Interleaved(
                i, [&] { a = ThroughDll(s.pszIn, s.pszDll, s.wTag); },
                [&] { b = BareLoop(s.pszIn, s.pszBare, s.wTag); });
            if (!a.fOk || !b.fOk)
                error = a.fOk ? b.error : a.error;
            else if (i == 0 && !SameFiles(s.pszDll, s.pszBare))
                error = "the DLL and the bare loop wrote different files";
            dll.push_back(a.dSeconds);
            bare.push_back(b.dSeconds);
            overhead.push_back((a.dSeconds - b.dSeconds) / b.dSeconds * 100);
            DeleteFileA(s.pszBare);
            if (!(fKeep && i + 1 == nStepRounds))
                DeleteFileA(s.pszDll);
        }
        if (!error.empty()) {
            std::printf("%-18s failed: %s\n", s.pszName, error.c_str());
            nExit = 1;
            break;
        }
        const BenchSpread sDll = SpreadOf(dll), sBare = SpreadOf(bare);
        const BenchSpread sOverhead = SpreadOf(overhead);
        char sz1[64], sz2[64], sz3[64];
        std::printf("%-18s %22s %22s %24s %9.1f  %s\n", s.pszName,
                    SpreadText(sDll, sz1, sizeof sz1, 3), SpreadText(sBare, sz2, sizeof sz2, 3),
                    SpreadText(sOverhead, sz3, sizeof sz3, 1), double(cbData) / 1e6 / sDll.dMedian,
                    VerdictText(Judge(sOverhead, kTargetOverheadPercent, false)));
        std::fflush(stdout);
    }
    // Each of the library's own pieces of work added to the bare loop alone, each beside the
    // plain loop in its own interleaved rounds.
    for (const Step &s : steps) {
        if (!fFactors || nExit)
            break;
        std::printf("\n%s: the bare loop with one piece of the library's work added\n", s.pszName);
        for (Extra extra : {Extra::Dialog, Extra::DialogPaced, Extra::DialogFaster,
                            Extra::DrainOnly, Extra::GlobalBuffers}) {
            std::vector<double> overhead;
            for (int i = 0; i < nRounds; ++i) {
                Run a, b;
                Interleaved(
                    i, [&] { a = BareLoop(s.pszIn, s.pszDll, s.wTag, extra); },
                    [&] { b = BareLoop(s.pszIn, s.pszBare, s.wTag); });
                if (a.fOk && b.fOk)
                    overhead.push_back((a.dSeconds - b.dSeconds) / b.dSeconds * 100);
                DeleteFileA(s.pszBare);
                if (s.wTag == WAVE_FORMAT_PCM)
                    DeleteFileA(s.pszDll);
            }
            char sz[64];
            std::printf("  %-54s %24s %%\n", ExtraName(extra),
                        SpreadText(SpreadOf(overhead), sz, sizeof sz, 1));
        }
    }
    std::printf("\n(MB/s counts the PCM side's bytes.)\n");
    for (const char *psz : {kSource, "acm_bench_dll.ima.wav", "acm_bench_bare.ima.wav",
                            "acm_bench_dll.pcm.wav", "acm_bench_bare.pcm.wav"})
        DeleteFileA(psz);
    return nExit;
}
