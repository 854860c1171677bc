// The voice-file subcommands: voc-info lists the sound blocks as the chooser shows them,
// voc2wav imports a voice file (the chooser answered from the command line, or left to the
// user), wav2voc exports a PCM wave file.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "dialog_answerer.h"
#include "tool.h"

#include <psapi.h>

namespace {

// "0,2,5" into line numbers; false on anything else.
bool ParseBlockList(const char *psz, std::vector<int> *pBlocks)
{
    while (*psz) {
        char *pszEnd = nullptr;
        long n = std::strtol(psz, &pszEnd, 10);
        if (pszEnd == psz || n < 0 || n > 0xFFFF)
            return false;
        pBlocks->push_back(int(n));
        psz = pszEnd;
        if (*psz == ',')
            ++psz;
        else if (*psz)
            return false;
    }
    return !pBlocks->empty();
}

// The source and the new destination of a conversion, opened as the library wants them.
struct FilePair {
    HMMIO hmmioSrc = nullptr;
    HMMIO hmmioDst = nullptr;
    const char *pszDst = nullptr;

    bool Open(const char *pszSrc, const char *pszDstPath)
    {
        pszDst = pszDstPath;
        hmmioSrc = OpenMmioFile(pszSrc, MMIO_READ);
        if (hmmioSrc)
            hmmioDst = OpenMmioFile(pszDst, MMIO_CREATE | MMIO_READWRITE);
        if (!hmmioDst && hmmioSrc)
            mmioClose(hmmioSrc, 0);
        return hmmioDst != nullptr;
    }

    // Closes both and gives the destination's size.
    long long Close()
    {
        mmioClose(hmmioDst, 0);
        mmioClose(hmmioSrc, 0);
        return FileBytes(pszDst);
    }
};

// What a conversion made, or why not.
int Report(BOOL fOk, const char *pszSrc, const char *pszVerb, const char *pszFormatLabel,
           const PCMWAVEFORMAT &pwf, const char *pszFileLabel, long long cbFile)
{
    if (!fOk)
        return Fail("%s was not %s", pszSrc, pszVerb);
    std::printf("%-12s PCM, %s, %u bits, %lu Hz\n", pszFormatLabel, ChannelName(pwf.wf.nChannels),
                unsigned(pwf.wBitsPerSample), (unsigned long)pwf.wf.nSamplesPerSec);
    std::printf("%-12s %lld bytes\n", pszFileLabel, cbFile);
    // The command streams through the library's one transfer buffer: its memory stays small
    // whatever the size of the file.
    PROCESS_MEMORY_COUNTERS pmc{};
    pmc.cb = sizeof pmc;
    if (GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc))
        std::printf("%-12s %.1f MB\n", "peak memory", pmc.PeakWorkingSetSize / 1048576.0);
    return 0;
}

int VocInfo(int argc, char **argv)
{
    if (argc != 1)
        return Fail("usage: vxwflt voc-info IN.voc");
    HMMIO hmmioSrc = OpenMmioFile(argv[0], MMIO_READ);
    if (!hmmioSrc)
        return 1;
    DialogAnswers answers;
    answers.choice = DialogAnswers::READ_AND_CANCEL;
    Answerer *pa = StartAnswering(&answers);
    FILECONVERT fc{};
    PCMWAVEFORMAT pwf{};
    fc.hmmioSrc = hmmioSrc;
    fc.pszSrcFile = argv[0];
    fc.pwfxDst = reinterpret_cast<LPWAVEFORMATEX>(&pwf);
    // The chooser is read and cancelled before anything would be written.
    vxWFLTVOC2WAV(&fc);
    StopAnswering(pa);
    mmioClose(hmmioSrc, 0);
    // One write for the whole listing: a printf a line costs more than the list itself.
    std::string listing;
    for (size_t i = 0; i < answers.lines.size(); ++i) {
        char szNumber[24];
        std::snprintf(szNumber, sizeof szNumber, "%zu: ", i);
        listing += szNumber;
        listing += answers.lines[i];
        listing += '\n';
    }
    std::fwrite(listing.data(), 1, listing.size(), stdout);
    return answers.nBoxes == 0 ? 0 : 1;
}

int Voc2Wav(int argc, char **argv)
{
    const char *pszUsage = "usage: vxwflt voc2wav IN.voc OUT.wav [--all | --blocks 0,2]";
    if (argc < 2)
        return Fail("%s", pszUsage);
    DialogAnswers answers;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--all") == 0 && answers.choice == DialogAnswers::CHOOSE_NONE)
            answers.choice = DialogAnswers::CHOOSE_ALL;
        else if (std::strcmp(argv[i], "--blocks") == 0 && i + 1 < argc &&
                 answers.choice == DialogAnswers::CHOOSE_NONE) {
            answers.choice = DialogAnswers::CHOOSE_BLOCKS;
            if (!ParseBlockList(argv[++i], &answers.blocks))
                return Fail("--blocks takes line numbers such as 0,2");
        } else
            return Fail("%s", pszUsage);
    }
    if (SameFile(argv[0], argv[1]))
        return Fail("the input and the output are the same file");
    FilePair files;
    if (!files.Open(argv[0], argv[1]))
        return 1;
    // Without a choice on the command line the user answers the chooser and any message box.
    Answerer *pa = answers.choice == DialogAnswers::CHOOSE_NONE ? nullptr : StartAnswering(&answers);
    PCMWAVEFORMAT pwf{};
    FILECONVERT fc{};
    fc.hmmioSrc = files.hmmioSrc;
    fc.pszSrcFile = argv[0];
    fc.hmmioDst = files.hmmioDst;
    fc.pszDstFile = argv[1];
    fc.pwfxDst = reinterpret_cast<LPWAVEFORMATEX>(&pwf);
    BOOL fOk = vxWFLTVOC2WAV(&fc);
    if (pa)
        StopAnswering(pa);
    return Report(fOk, argv[0], "imported", "wave format", pwf, "wave file", files.Close());
}

int Wav2Voc(int argc, char **argv)
{
    if (argc != 2)
        return Fail("usage: vxwflt wav2voc IN.wav OUT.voc");
    if (SameFile(argv[0], argv[1]))
        return Fail("the input and the output are the same file");
    WaveReader wr;
    if (!OpenWaveReader(argv[0], &wr))
        return 1;
    PCMWAVEFORMAT pwf = wr.pwf;
    WORD wFormatTag = wr.wFormatTag;
    CloseWaveReader(&wr);
    if (wFormatTag != WAVE_FORMAT_PCM)
        pwf.wf.wFormatTag = wFormatTag;  // the library refuses it with its own message
    FilePair files;
    if (!files.Open(argv[0], argv[1]))
        return 1;
    DialogAnswers answers;
    Answerer *pa = StartAnswering(&answers);
    FILECONVERT fc{};
    fc.hmmioSrc = files.hmmioSrc;
    fc.pwfxSrc = reinterpret_cast<LPWAVEFORMATEX>(&pwf);
    fc.hmmioDst = files.hmmioDst;
    fc.pszDstFile = argv[1];
    BOOL fOk = vxWFLTWAV2VOC(&fc);
    StopAnswering(pa);
    return Report(fOk, argv[0], "exported", "voice data", pwf, "voice file", files.Close());
}

} // namespace

int RunVoc(const char *pszCommand, int argc, char **argv)
{
    if (std::strcmp(pszCommand, "voc-info") == 0)
        return VocInfo(argc, argv);
    if (std::strcmp(pszCommand, "voc2wav") == 0)
        return Voc2Wav(argc, argv);
    return Wav2Voc(argc, argv);
}
