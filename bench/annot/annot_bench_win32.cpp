// Bench host of the annotation rewrite: in a wave file of 200 MB (made in the current folder,
// removed at the end) whose label chunk stands before the samples, it changes the label's
// length through vxWFLTUpdateFile, as a host does, timed in-process with
// QueryPerformanceCounter around the export call; beside it, in the same run, a plain copy of
// the same file with ReadFile and WriteFile. Rounds interleave the two, the label growing and
// shrinking; each round gives the ratio update / copy, held against the target of at most 1.5
// by the rule of bench/common/verdict.h (the median of the rounds, its 85 % interval, UNCERTAIN
// when the target lies inside it).
//
//   annot_bench.exe [--size-mb=N] [--runs=N]
#include <vxwflt.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "../common/verdict.h"

namespace {

constexpr DWORD kBlock = 1024 * 1024;  // the copy's reads and writes
constexpr double kTarget = 1.5;
constexpr int kIdLabel = 101, kIdDescription = 102, kIdPicture = 103;
const char kWave[] = "annot-bench.wav";
const char kCopy[] = "annot-bench-copy.wav";

double g_dTicksPerSecond = 1;

LONGLONG Now()
{
    LARGE_INTEGER li;
    QueryPerformanceCounter(&li);
    return li.QuadPart;
}

double Seconds(LONGLONG llFrom, LONGLONG llTo)
{
    return double(llTo - llFrom) / g_dTicksPerSecond;
}

void Put32(BYTE *pb, DWORD dw)
{
    for (int i = 0; i < 4; ++i)
        pb[i] = BYTE(dw >> (8 * i));
}

// The label of a run: 10 characters on even runs, 18 on odd ones, so every change moves the
// samples (by 8 bytes, padding included) one way or the other.
std::string LabelOf(int nRun)
{
    return nRun % 2 ? "a longer label #" + std::to_string(nRun % 10) + "!"
                    : "label #" + std::to_string(nRun % 10) + "..";
}

// RIFF WAVE: fmt (16-bit stereo, 44100 Hz), the label, data of cbData bytes.
bool MakeWave(DWORD cbData)
{
    HANDLE h = CreateFileA(kWave, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    const std::string label = LabelOf(0);
    const DWORD cbLabel = 4 + DWORD(label.size());
    std::vector<BYTE> head(12 + 24 + 8 + ((cbLabel + 1) & ~1u) + 8, 0);
    BYTE *pb = head.data();
    std::memcpy(pb, "RIFF", 4);
    Put32(pb + 4, DWORD(head.size()) - 8 + cbData);
    std::memcpy(pb + 8, "WAVEfmt ", 8);
    Put32(pb + 16, 16);
    const BYTE abFmt[16] = {1, 0, 2, 0, 0x44, 0xAC, 0, 0, 0x10, 0xB1, 2, 0, 4, 0, 16, 0};
    std::memcpy(pb + 20, abFmt, 16);
    std::memcpy(pb + 36, "DISP", 4);
    Put32(pb + 40, cbLabel);
    Put32(pb + 44, 1);
    std::memcpy(pb + 48, label.data(), label.size());
    BYTE *pbData = pb + head.size() - 8;
    std::memcpy(pbData, "data", 4);
    Put32(pbData + 4, cbData);
    DWORD cb;
    bool fOk = WriteFile(h, head.data(), DWORD(head.size()), &cb, nullptr) && cb == head.size();
    std::vector<BYTE> block(kBlock);
    for (DWORD i = 0; i < kBlock; ++i)
        block[i] = BYTE(i * 7 + (i >> 11));
    for (DWORD cbDone = 0; fOk && cbDone < cbData; cbDone += cb) {
        const DWORD n = std::min(kBlock, cbData - cbDone);
        fOk = WriteFile(h, block.data(), n, &cb, nullptr) && cb == n;
    }
    return CloseHandle(h) && fOk;
}

// The plain copy: the whole file through a 1 MB buffer into a new file.
bool TimeCopy(double *pdSeconds)
{
    std::vector<BYTE> buf(kBlock);
    const LONGLONG llStart = Now();
    HANDLE hSrc = CreateFileA(kWave, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    HANDLE hDst = CreateFileA(kCopy, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                              FILE_ATTRIBUTE_NORMAL, nullptr);
    bool fOk = hSrc != INVALID_HANDLE_VALUE && hDst != INVALID_HANDLE_VALUE;
    for (DWORD cbRead = 1; fOk && cbRead;) {
        DWORD cbWritten = 0;
        fOk = ReadFile(hSrc, buf.data(), kBlock, &cbRead, nullptr) &&
              (!cbRead ||
               (WriteFile(hDst, buf.data(), cbRead, &cbWritten, nullptr) && cbWritten == cbRead));
    }
    if (hSrc != INVALID_HANDLE_VALUE)
        CloseHandle(hSrc);
    if (hDst != INVALID_HANDLE_VALUE)
        CloseHandle(hDst);
    *pdSeconds = Seconds(llStart, Now());
    DeleteFileA(kCopy);
    return fOk;
}

INT_PTR CALLBACK HostDlgProc(HWND, UINT uMsg, WPARAM, LPARAM)
{
    return uMsg == WM_INITDIALOG;
}

// The host's annotation dialog (never shown): label field, description field, picture.
HWND MakeDialog()
{
    std::vector<WORD> t;
    auto dword = [&t](DWORD dw) {
        t.push_back(LOWORD(dw));
        t.push_back(HIWORD(dw));
    };
    dword(WS_POPUP);
    dword(0);
    t.insert(t.end(), {3, 0, 0, 210, 120, 0, 0, 0});
    const WORD aId[] = {kIdLabel, kIdDescription, kIdPicture};
    for (int i = 0; i < 3; ++i) {
        if (t.size() & 1)
            t.push_back(0);
        dword((i < 2 ? ES_AUTOHSCROLL | WS_BORDER : SS_LEFT) | WS_CHILD | WS_VISIBLE);
        dword(0);
        t.insert(t.end(), {4, WORD(4 + 20 * i), 200, 12, aId[i], 0xFFFF,
                           WORD(i < 2 ? 0x0081 : 0x0082), 0, 0});
    }
    return CreateDialogIndirectParamA(GetModuleHandleA(nullptr),
                                      reinterpret_cast<LPCDLGTEMPLATEA>(t.data()), nullptr,
                                      HostDlgProc, 0);
}

// One label change; only the export call is timed.
bool TimeUpdate(HWND hDlg, int nRun, double *pdSeconds)
{
    HMMIO hmmio = mmioOpenA(const_cast<LPSTR>(kWave), nullptr, MMIO_READWRITE);
    if (!hmmio)
        return false;
    UPDATEFILEINFO info;
    std::memset(&info, 0, sizeof info);
    info.hDlg = hDlg;
    info.phmmio = &hmmio;
    lstrcpynA(info.szOldLabel, LabelOf(nRun).c_str(), sizeof info.szOldLabel);
    info.idLabel = kIdLabel;
    info.idDescription = kIdDescription;
    info.idPicture = kIdPicture;
    const std::string label = LabelOf(nRun + 1);
    SetDlgItemTextA(hDlg, kIdLabel, label.c_str());
    SetDlgItemTextA(hDlg, kIdDescription, "");
    const LONGLONG llStart = Now();
    const DWORD dw = vxWFLTUpdateFile(info);
    *pdSeconds = Seconds(llStart, Now());
    char sz[128] = "";
    const bool fOk = dw == 0 && vxWFLTSeekLabel(hmmio, sz, 126) == 0 && label == sz;
    mmioClose(hmmio, 0);
    if (!fOk)
        std::fprintf(stderr, "annot_bench: the update answered %lu, the label reads '%s'\n",
                     static_cast<unsigned long>(dw), sz);
    return fOk;
}

}  // namespace

int main(int argc, char **argv)
{
    DWORD cMB = 200;
    int nRuns = kBenchRounds;
    for (int i = 1; i < argc; ++i) {
        if (std::strncmp(argv[i], "--size-mb=", 10) == 0)
            cMB = DWORD(std::strtoul(argv[i] + 10, nullptr, 10));
        else if (std::strncmp(argv[i], "--runs=", 7) == 0)
            nRuns = std::atoi(argv[i] + 7);
        else {
            std::fprintf(stderr, "usage: annot_bench.exe [--size-mb=N] [--runs=N]\n");
            return 2;
        }
    }
    if (cMB < 1 || cMB > 1500 || nRuns < 1) {
        std::fprintf(stderr, "annot_bench: --size-mb takes 1 to 1500, --runs 1 or more\n");
        return 2;
    }
    LARGE_INTEGER li;
    QueryPerformanceFrequency(&li);
    g_dTicksPerSecond = double(li.QuadPart);

    const DWORD cbData = cMB * 1024 * 1024;
    if (!MakeWave(cbData)) {
        std::fprintf(stderr, "annot_bench: cannot write %s\n", kWave);
        DeleteFileA(kWave);
        return 1;
    }
    HWND hDlg = MakeDialog();
    std::vector<double> copies, updates;
    bool fOk = hDlg != nullptr;
    double dUnused;
    fOk = fOk && TimeCopy(&dUnused);  // both then start from a file the system has cached
    std::vector<double> ratios;
    for (int i = 0; fOk && i < nRuns; ++i) {
        double dUpdate = 0, dCopy = 0;
        Interleaved(
            i, [&] { fOk = TimeUpdate(hDlg, i, &dUpdate) && fOk; },
            [&] { fOk = TimeCopy(&dCopy) && fOk; });
        updates.push_back(dUpdate);
        copies.push_back(dCopy);
        ratios.push_back(dUpdate / dCopy);
    }
    if (hDlg)
        DestroyWindow(hDlg);
    DeleteFileA(kWave);
    DeleteFileA(kCopy);
    if (!fOk) {
        std::fprintf(stderr, "annot_bench: a run failed\n");
        return 1;
    }
    const BenchSpread sUpdate = SpreadOf(updates), sCopy = SpreadOf(copies);
    const BenchSpread sRatio = SpreadOf(ratios);
    char sz[64];
    std::printf("label change near the start of a %lu MB wave file (%d rounds, median and "
                "its 85 %% interval)\n",
                static_cast<unsigned long>(cMB), nRuns);
    std::printf("  %-44s %s s\n", "vxWFLTUpdateFile, in-process",
                SpreadText(sUpdate, sz, sizeof sz, 3));
    std::printf("  %-44s %s s\n", "plain copy, ReadFile/WriteFile of 1 MB",
                SpreadText(sCopy, sz, sizeof sz, 3));
    std::printf("  %-44s %s   target at most %.1f: %s\n", "update / copy",
                SpreadText(sRatio, sz, sizeof sz, 2), kTarget,
                VerdictText(Judge(sRatio, kTarget, false)));
    return 0;
}
