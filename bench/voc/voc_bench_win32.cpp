// Voice conversion throughput through the DLL, in-process: vxWFLTWAV2VOC and vxWFLTVOC2WAV on a
// large file, each between two plain ReadFile/WriteFile copies of the same bytes in 128 KB
// pieces, in rounds of one chain in the same process and run; each figure is the median ratio
// of the rounds with its 85 % interval, judged by bench/common/verdict.h. First the fixed costs
// of a conversion, apart from its copy; MEGABYTES 0 stops after them. voc_bench DIR MEGABYTES
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include <vxwflt.h>

#include "../common/verdict.h"

namespace {

double Now()
{
    static LARGE_INTEGER freq = [] {
        LARGE_INTEGER f;
        QueryPerformanceFrequency(&f);
        return f;
    }();
    LARGE_INTEGER t;
    QueryPerformanceCounter(&t);
    return double(t.QuadPart) / double(freq.QuadPart);
}

void Put32(BYTE *pb, DWORD dw)
{
    std::memcpy(pb, &dw, 4);
}

// A 16-bit stereo 44100 Hz wave file of cbData sample bytes of noise.
bool MakeWave(const std::string &path, DWORD cbData)
{
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    BYTE header[44] = {'R',  'I',  'F', 'F', 0, 0, 0,  0, 'W', 'A', 'V',  'E',  'f', 'm',
                       't',  ' ',  16,  0,   0, 0, 1,  0, 2,   0,   0x44, 0xAC, 0,   0,
                       0x10, 0xB1, 2,   0,   4, 0, 16, 0, 'd', 'a', 't',  'a'};
    Put32(header + 4, cbData + 36);
    Put32(header + 40, cbData);
    DWORD cb;
    bool fOk = WriteFile(h, header, sizeof header, &cb, nullptr);
    std::vector<BYTE> piece(1 << 20);
    DWORD x = 12345;
    for (BYTE &b : piece) {
        x = x * 1103515245u + 12345u;
        b = BYTE(x >> 24);
    }
    for (DWORD done = 0; fOk && done < cbData;) {
        DWORD n = cbData - done < piece.size() ? cbData - done : DWORD(piece.size());
        fOk = WriteFile(h, piece.data(), n, &cb, nullptr) && cb == n;
        done += n;
    }
    fOk = fOk && FlushFileBuffers(h);
    CloseHandle(h);
    return fOk;
}

// An input written to disk before the rounds that read it. Left dirty in the page cache, an
// input and the outputs of a round together passed the system's threshold for writing back in
// the background (a tenth of the memory here), and the write-back then ran during the rounds.
bool FlushToDisk(const std::string &path)
{
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    const bool fOk = FlushFileBuffers(h);
    CloseHandle(h);
    return fOk;
}

// An output opened as it stands, to be written over from its start.
HMMIO OpenOutput(const std::string &path)
{
    HMMIO h = mmioOpenA(const_cast<char *>(path.c_str()), nullptr, MMIO_READWRITE);
    return h ? h
             : mmioOpenA(const_cast<char *>(path.c_str()), nullptr, MMIO_CREATE | MMIO_READWRITE);
}

// The same bytes copied with ReadFile/WriteFile in pieces of cbPiece through pb.
double CopyThrough(const std::string &from, const std::string &to, BYTE *pb, DWORD cbPiece,
                   ULONGLONG *pcb)
{
    HANDLE hIn = CreateFileA(from.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0,
                             nullptr);
    HANDLE hOut = CreateFileA(to.c_str(), GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, 0, nullptr);
    double t0 = Now();
    DWORD cb = 0, cbWritten = 0;
    *pcb = 0;
    while (ReadFile(hIn, pb, cbPiece, &cb, nullptr) && cb > 0) {
        WriteFile(hOut, pb, cb, &cbWritten, nullptr);
        *pcb += cb;
    }
    double t = Now() - t0;
    CloseHandle(hIn);
    CloseHandle(hOut);
    return t;
}

// The reference: the same bytes copied with ReadFile/WriteFile in 128 KB pieces.
double PlainCopy(const std::string &from, const std::string &to, ULONGLONG *pcb)
{
    std::vector<BYTE> buffer(0x20000);
    return CopyThrough(from, to, buffer.data(), DWORD(buffer.size()), pcb);
}

// Where a shortfall lies: the same bytes copied through the platform's mmio calls, unbuffered,
// in 128 KB pieces, as the conversions read and write.
double MmioCopy(const std::string &from, const std::string &to)
{
    HMMIO hIn = mmioOpenA(const_cast<char *>(from.c_str()), nullptr, MMIO_READ);
    HMMIO hOut = OpenOutput(to);
    std::vector<BYTE> buffer(0x20000);
    double t0 = Now();
    LONG cb;
    while ((cb = mmioRead(hIn, reinterpret_cast<HPSTR>(buffer.data()), LONG(buffer.size()))) > 0)
        mmioWrite(hOut, reinterpret_cast<const char *>(buffer.data()), cb);
    double t = Now() - t0;
    mmioClose(hOut, 0);
    mmioClose(hIn, 0);
    return t;
}

// The platform effect behind where the conversions place a piece in their transfer buffer:
// the same ReadFile/WriteFile copy of a file in 124 KB pieces, from a buffer placed as the
// conversions place a piece (its bytes 512 past their file offset's place in a page, so that
// the system's stores into the cached pages trail its loads) and from one whose bytes sit 12
// bytes before that place (the stores 12 bytes ahead), where a block the heap hands out may
// land. The median (85 % interval) of the rounds' time of the second over the first.
BenchSpread PlacementCost(const std::string &dir, DWORD cbFile)
{
    const std::string from = dir + "\\place-in.bin", to = dir + "\\place-out.bin";
    if (!MakeWave(from, cbFile))
        return {};
    BYTE *pbBlock = static_cast<BYTE *>(
        VirtualAlloc(nullptr, 0x20000 + 0x1000, MEM_COMMIT | MEM_RESERVE, PAGE_READWRITE));
    ULONGLONG cbCopied = 0;
    auto copy = [&](size_t cbAt) {
        return CopyThrough(from, to, pbBlock + cbAt, 0x1F000, &cbCopied);
    };
    std::vector<double> ratios;
    if (pbBlock) {
        copy(512);
        for (int i = 0; i < kBenchRounds; ++i) {
            double tPlaced = 0, tAhead = 0;
            Interleaved(
                i, [&] { tPlaced = copy(512); }, [&] { tAhead = copy(4096 - 12); });
            ratios.push_back(tAhead / tPlaced);
        }
        VirtualFree(pbBlock, 0, MEM_RELEASE);
    }
    DeleteFileA(from.c_str());
    DeleteFileA(to.c_str());
    return SpreadOf(ratios);
}

HHOOK g_hChooserHook;

// Presses "Convert all" in the block chooser as its list is made: a hook on the calling thread,
// so that no watching thread polls the window list (each poll a dozen calls into the window
// system, which under Wine queue behind the library's own window work). The press is posted
// before the chooser's modal loop starts, which takes it as its first message once the dialog
// is filled, as a host that answers without a user does. The hook removes
// itself once it has pressed, so that the progress dialog's windows are made without it.
LRESULT CALLBACK PressConvertAll(int nCode, WPARAM wParam, LPARAM lParam)
{
    LRESULT r = CallNextHookEx(nullptr, nCode, wParam, lParam);
    const auto *pcw = reinterpret_cast<const CBT_CREATEWNDA *>(lParam);
    if (nCode == HCBT_CREATEWND && pcw && pcw->lpcs && g_hChooserHook &&
        pcw->lpcs->hMenu == reinterpret_cast<HMENU>(INT_PTR(201)) && pcw->lpcs->hwndParent) {
        PostMessageA(pcw->lpcs->hwndParent, WM_COMMAND, 203, 0);
        UnhookWindowsHookEx(g_hChooserHook);
        g_hChooserHook = nullptr;
    }
    return r;
}

struct Run {
    double seconds;
    BOOL fOk;
};

Run Wav2Voc(const std::string &wav, const std::string &voc, PCMWAVEFORMAT *pwf)
{
    HMMIO hSrc = mmioOpenA(const_cast<char *>(wav.c_str()), nullptr, MMIO_READ);
    HMMIO hDst = OpenOutput(voc);
    FILECONVERT fc{};
    fc.hmmioSrc = hSrc;
    fc.pwfxSrc = reinterpret_cast<LPWAVEFORMATEX>(pwf);
    fc.hmmioDst = hDst;
    fc.pszDstFile = voc.c_str();
    double t0 = Now();
    BOOL fOk = vxWFLTWAV2VOC(&fc);
    double t = Now() - t0;
    mmioClose(hDst, 0);
    mmioClose(hSrc, 0);
    return {t, fOk};
}

Run Voc2Wav(const std::string &voc, const std::string &wav)
{
    HMMIO hSrc = mmioOpenA(const_cast<char *>(voc.c_str()), nullptr, MMIO_READ);
    HMMIO hDst = OpenOutput(wav);
    PCMWAVEFORMAT wf{};
    FILECONVERT fc{};
    fc.hmmioSrc = hSrc;
    fc.pszSrcFile = voc.c_str();
    fc.hmmioDst = hDst;
    fc.pszDstFile = wav.c_str();
    fc.pwfxDst = reinterpret_cast<LPWAVEFORMATEX>(&wf);
    g_hChooserHook = SetWindowsHookExA(WH_CBT, PressConvertAll, nullptr, GetCurrentThreadId());
    double t0 = Now();
    BOOL fOk = vxWFLTVOC2WAV(&fc);
    double t = Now() - t0;
    if (g_hChooserHook)
        UnhookWindowsHookEx(g_hChooserHook);
    g_hChooserHook = nullptr;
    mmioClose(hDst, 0);
    mmioClose(hSrc, 0);
    return {t, fOk};
}

ULONGLONG FileBytes(const std::string &path)
{
    WIN32_FILE_ATTRIBUTE_DATA fad;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &fad))
        return 0;
    return (ULONGLONG(fad.nFileSizeHigh) << 32) | fad.nFileSizeLow;
}

// The conversions must reach this share of the plain copy's throughput.
constexpr double kTarget = 0.9;
// Rounds of each conversion beside the copy: a round takes one to two seconds, and the
// structural margin is small against the machine's moments (the fixed dialogs alone are 2 to
// 4 % of a copy that runs at 6 to 7 GB/s), so more rounds than elsewhere narrow the median's
// interval: with 81 it runs from the 34th to the 48th sorted round, with 41 from the 16th to
// the 26th.
constexpr int kConversionRounds = 81;

void Report(const char *pszName, const std::vector<double> &ratios, double dMbps, double dMbpsCopy,
            const std::vector<double> &mmioRatios, BOOL fOk)
{
    BenchSpread spread = SpreadOf(ratios);
    char sz[64], szMmio[64];
    std::printf("%-10s %8.0f MB/s   plain copy %8.0f MB/s   ratio %s over %zu rounds   %s "
                "(>= %.1f)\n"
                "%-10s mmio copy against the plain copy %s\n",
                pszName, dMbps, dMbpsCopy, SpreadText(spread, sz, sizeof sz), spread.cRounds,
                fOk ? VerdictText(Judge(spread, kTarget, true)) : "FAILED", kTarget, "",
                SpreadText(SpreadOf(mmioRatios), szMmio, sizeof szMmio));
}

double Median(std::vector<double> v)
{
    return SpreadOf(std::move(v)).dMedian;
}

void DrainQueue()
{
    MSG msg;
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// The fixed costs of one conversion, apart from its copy: the progress dialog as a conversion
// drives it (opened, drained and updated at its first and its last report, closed and drained)
// in its three pieces, and a whole import of a one-block voice file of 4 KB (the chooser, the
// dialog and a copy too short to count). Each the median (85 % interval) of its rounds, in ms.
double ReportFixedCosts(const std::string &dir)
{
    std::vector<double> open, update, close, tiny;
    std::string tinyVoc = dir + "\\fixed.voc", tinyWav = dir + "\\fixed.wav";
    {
        HANDLE h = CreateFileA(tinyVoc.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0,
                               nullptr);
        std::vector<BYTE> v = {'V', 'a', 'n', 't', 'o', 'r', 'i',  'x', ' ', 'V',  'o', 'i',  'c',
                               'e', ' ', 'F', 'i', 'l', 'e', 0x1a, 26,  0,   0x14, 1,   0x1f, 0x11};
        const DWORD cbBody = 4096 + 2;
        v.insert(v.end(), {1, BYTE(cbBody), BYTE(cbBody >> 8), 0, 165, 0});
        v.resize(v.size() + 4096, 0x80);
        v.push_back(0);
        DWORD cb;
        WriteFile(h, v.data(), DWORD(v.size()), &cb, nullptr);
        CloseHandle(h);
    }
    for (int i = 0; i < kBenchRounds; ++i) {
        THERMODLGINFO info{};
        info.dwFlags = THERMO_CONVERT;
        lstrcpyA(info.szText, "status");
        info.cbTotal = 600000000;
        double t0 = Now();
        vxWFLTCreateThermoDlg(&info);
        double t1 = Now();
        DrainQueue();
        vxWFLTUpdateThermoDlg(&info, FALSE);
        info.cbDone = info.cbTotal;
        info.nPercent = 100;
        DrainQueue();
        vxWFLTUpdateThermoDlg(&info, FALSE);
        double t2 = Now();
        vxWFLTEndThermoDlg();
        DrainQueue();
        double t3 = Now();
        open.push_back((t1 - t0) * 1e3);
        update.push_back((t2 - t1) * 1e3);
        close.push_back((t3 - t2) * 1e3);
        tiny.push_back(Voc2Wav(tinyVoc, tinyWav).seconds * 1e3);
    }
    char a[64], b[64], c[64], d[64];
    std::printf("fixed costs, ms: progress dialog open %s, first and last update %s, close %s; "
                "import of a one-block voice file of 4 KB %s\n",
                SpreadText(SpreadOf(open), a, sizeof a), SpreadText(SpreadOf(update), b, sizeof b),
                SpreadText(SpreadOf(close), c, sizeof c), SpreadText(SpreadOf(tiny), d, sizeof d));
    DeleteFileA(tinyVoc.c_str());
    DeleteFileA(tinyWav.c_str());
    return SpreadOf(tiny).dMedian;
}

// Rounds of one conversion of from into to, in one chain of operations: copy, conversion,
// copy, mmio copy, copy, conversion, ... Each conversion and each mmio copy is held against
// the mean of the two plain copies on either side of it, so that the machine's drift over the
// seconds of a round cancels, and every copy but the first and the last serves two rounds.
// *pdMbpsCopy: the copies' median throughput.
template <class Convert>
BOOL ConversionRounds(const char *pszName, const std::string &from, const std::string &to,
                      Convert convert, double *pdMbpsCopy)
{
    BOOL fOk = TRUE;
    ULONGLONG cbCopy = 0;
    std::vector<double> ratios, mbps, mbpsCopy, mmioRatios;
    double tBefore = PlainCopy(from, to, &cbCopy);
    for (int i = 0; i < kConversionRounds; ++i) {
        const Run run = convert();
        const double tAfter = PlainCopy(from, to, &cbCopy);
        const double tCopy = (tBefore + tAfter) / 2;
        fOk = fOk && run.fOk;
        mbps.push_back(FileBytes(from) / 1e6 / run.seconds);
        mbpsCopy.push_back(cbCopy / 1e6 / tCopy);
        ratios.push_back(mbps.back() / mbpsCopy.back());
        const double tMmio = MmioCopy(from, to);
        tBefore = PlainCopy(from, to, &cbCopy);
        mmioRatios.push_back((tAfter + tBefore) / 2 / tMmio);
    }
    Report(pszName, ratios, Median(mbps), Median(mbpsCopy), mmioRatios, fOk);
    *pdMbpsCopy = Median(mbpsCopy);
    return fOk;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: voc_bench DIR MEGABYTES\n");
        return 2;
    }
    std::string dir = argv[1];
    const double msFixed = ReportFixedCosts(dir);
    if (std::atoi(argv[2]) == 0)
        return 0;
    DWORD cbData = DWORD(std::atoi(argv[2])) * 1000000u / 4 * 4;
    std::string wav = dir + "\\bench-in.wav", voc = dir + "\\bench.voc";
    std::string back = dir + "\\bench-back.wav", out = dir + "\\bench-out.bin";
    if (!MakeWave(wav, cbData)) {
        std::fprintf(stderr, "voc_bench: cannot write %s\n", wav.c_str());
        return 1;
    }
    PCMWAVEFORMAT wf{};
    wf.wf.wFormatTag = WAVE_FORMAT_PCM;
    wf.wf.nChannels = 2;
    wf.wf.nSamplesPerSec = 44100;
    wf.wf.nAvgBytesPerSec = 176400;
    wf.wf.nBlockAlign = 4;
    wf.wBitsPerSample = 16;

    std::printf(
        "voice conversions through VXWFLT32.dll, %lu MB of 16-bit stereo samples, files in the "
        "page cache; each conversion between two ReadFile/WriteFile copies of the same file in "
        "128 KB pieces, %d rounds, timed around the export call (chooser and progress dialog "
        "included); ratio: median (85 %% interval) of the rounds' throughput over the mean of "
        "the two copies'\n",
        (unsigned long)(cbData / 1000000), kConversionRounds);
    ULONGLONG cbCopy = 0;
    // Every round writes one output file over in place, the copies and the conversions alike:
    // the page cache then holds its pages from round to round, dirty, and no more of them than
    // one file's (under the system's threshold for writing back in the background). A file cut
    // to nothing gives its pages back, and the writes that follow then take fresh ones, at a
    // cost that swung here from round to round (most likely the virtual machine's free pages
    // handed back to its host). One run before the rounds makes the file.
    PlainCopy(wav, out, &cbCopy);
    double dMbpsCopy = 0;
    BOOL fOk = ConversionRounds(
        "wav2voc", wav, out, [&] { return Wav2Voc(wav, out, &wf); }, &dMbpsCopy);
    // The voice file the imports read, made whole and written to disk before their rounds.
    DeleteFileA(voc.c_str());
    fOk = Wav2Voc(wav, voc, &wf).fOk && FlushToDisk(voc) && fOk;
    fOk = ConversionRounds(
              "voc2wav", voc, out, [&] { return Voc2Wav(voc, out); }, &dMbpsCopy) &&
          fOk;
    char szPlace[64];
    std::printf("placement  a 200 MB copy whose stores lie 12 bytes ahead of its loads in a page takes "
                "%s of the time of one placed as the conversions place their pieces\n",
                SpreadText(PlacementCost(dir, 200000000u), szPlace, sizeof szPlace));
    const double msCopy = FileBytes(voc) / 1e3 / dMbpsCopy;
    std::printf("voc2wav    the one-block import's %.1f ms are %.0f %% of the plain copy's %.0f ms\n",
                msFixed, msFixed / msCopy * 100, msCopy);
    DeleteFileA(out.c_str());
    DeleteFileA(back.c_str());
    fOk = Voc2Wav(voc, back).fOk && fOk;
    bool fSame = fOk && FileBytes(back) == FileBytes(wav);
    std::printf("round trip %s\n",
                fSame ? "gave a wave file of the source's size" : "CHANGED the size");
    for (const std::string &p : {wav, back})
        DeleteFileA(p.c_str());
    // The voice file stays for the memory measurement of vxwflt voc2wav; bench/voc/run removes it.
    return fSame ? 0 : 1;
}
