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
    OutputFile *pOut = nullptr;

    bool Open(const char *pszSrc, OutputFile *pOutFile)
    {
        pOut = pOutFile;
        hmmioSrc = OpenMmioFile(pszSrc, MMIO_READ);
        if (hmmioSrc)
            hmmioDst = pOut->Create();
        if (!hmmioDst && hmmioSrc)
            mmioClose(hmmioSrc, 0);
        return hmmioDst != nullptr;
    }

    // Closes both; false (told) when the destination did not reach the disk whole.
    bool Close()
    {
        mmioClose(hmmioSrc, 0);
        return FinishOutput(hmmioDst, pOut->path());
    }
};

// What a conversion made, or why not.
int Report(BOOL fOk, bool fClosed, const char *pszSrc, const char *pszVerb,
           const char *pszFormatLabel, const PCMWAVEFORMAT &pwf, const char *pszFileLabel,
           OutputFile *pOut)
{
    if (!fOk)
        return Fail("%s was not %s", pszSrc, pszVerb);
    if (!fClosed)
        return 1;
    pOut->Keep();
    const long long cbFile = FileBytes(pOut->path());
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

// The chooser's lines for a voice file: the import is run with its chooser read and cancelled,
// before anything would be written. False (told) when the file cannot be opened; a file the
// library refuses shows a message box, answered and printed, and counted in *pnBoxes.
bool ListBlocks(const char *pszPath, std::vector<std::string> *pLines, int *pnBoxes)
{
    HMMIO hmmioSrc = OpenMmioFile(pszPath, MMIO_READ);
    if (!hmmioSrc)
        return false;
    DialogAnswers answers;
    answers.choice = DialogAnswers::READ_AND_CANCEL;
    Answerer *pa = StartAnswering(&answers);
    FILECONVERT fc{};
    PCMWAVEFORMAT pwf{};
    fc.hmmioSrc = hmmioSrc;
    fc.pszSrcFile = pszPath;
    fc.pwfxDst = reinterpret_cast<LPWAVEFORMATEX>(&pwf);
    vxWFLTVOC2WAV(&fc);
    StopAnswering(pa);
    mmioClose(hmmioSrc, 0);
    *pLines = answers.lines;
    *pnBoxes = answers.nBoxes;
    return true;
}

int VocInfo(int argc, char **argv)
{
    if (argc != 1)
        return Fail("usage: vxwflt voc-info IN.voc");
    std::vector<std::string> lines;
    int nBoxes = 0;
    if (!ListBlocks(argv[0], &lines, &nBoxes))
        return 1;
    for (size_t i = 0; i < lines.size(); ++i)
        std::printf("%zu: %s\n", i, lines[i].c_str());
    return nBoxes == 0 ? 0 : 1;
}

// What the library's selection holds: lines past it are dropped without a word.
constexpr size_t kMostSelected = 256;

// A usage error of voc2wav: one line, exit code 2.
int BlocksUsage(const char *pszFormat, unsigned long a = 0, unsigned long b = 0)
{
    std::fputs("vxwflt: voc2wav: ", stderr);
    std::fprintf(stderr, pszFormat, a, b);
    std::fputs(" (try 'vxwflt help voc2wav')\n", stderr);
    return 2;
}

// The format part of a chooser line: everything before its last ", " (the size).
std::string LineFormat(const std::string &strLine)
{
    const size_t i = strLine.rfind(", ");
    return i == std::string::npos ? strLine : strLine.substr(0, i);
}

// Checks the chosen lines (fListed: a --blocks list, else every line for --all) against the
// file's lines: 0 to go on, else the exit code (told). Warns
// of blocks whose format differs from the first one's, or fails for them under fStrict.
int CheckBlocks(const std::vector<int> &blocks, const std::vector<std::string> &lines,
                bool fListed, bool fStrict)
{
    if (lines.empty())
        return Fail("voc2wav: the file lists no sound blocks to choose");
    if (fListed && blocks.size() > kMostSelected)
        return BlocksUsage("--blocks lists %lu lines; the library converts at most %lu",
                           (unsigned long)blocks.size(), (unsigned long)kMostSelected);
    for (size_t i = 0; i < blocks.size(); ++i) {
        const unsigned long n = (unsigned long)blocks[i];
        if (n >= lines.size())
            return BlocksUsage("--blocks: the file has no line %lu (its lines are 0 to %lu)", n,
                               (unsigned long)lines.size() - 1);
        for (size_t j = 0; j < i; ++j) {
            if (blocks[j] == blocks[i])
                return BlocksUsage("--blocks: line %lu is given twice", n);
        }
        if (i > 0 && blocks[i] < blocks[i - 1])
            return BlocksUsage("--blocks: line %lu comes after line %lu; the blocks are copied "
                               "in the file's order, so list them in that order",
                               n, (unsigned long)blocks[i - 1]);
    }
    const std::string strFirst = LineFormat(lines[size_t(blocks[0])]);
    std::string strOthers;
    for (int n : blocks) {
        if (LineFormat(lines[size_t(n)]) != strFirst)
            strOthers += (strOthers.empty() ? "" : ", ") + std::to_string(n);
    }
    if (strOthers.empty())
        return 0;
    if (fStrict)
        return Fail("voc2wav: blocks %s differ in format from block %d (%s); --strict refuses "
                    "them",
                    strOthers.c_str(), blocks[0], strFirst.c_str());
    std::fprintf(stderr,
                 "vxwflt: voc2wav: warning: blocks %s differ in format from block %d (%s); "
                 "their bytes are copied under block %d's format\n",
                 strOthers.c_str(), blocks[0], strFirst.c_str(), blocks[0]);
    return 0;
}

int Voc2Wav(int argc, char **argv)
{
    const char *pszUsage =
        "usage: vxwflt voc2wav IN.voc OUT.wav [--all | --blocks 0,2] [--strict]";
    if (argc < 2)
        return Fail("%s", pszUsage);
    DialogAnswers answers;
    bool fStrict = false;
    for (int i = 2; i < argc; ++i) {
        if (std::strcmp(argv[i], "--strict") == 0)
            fStrict = true;
        else if (std::strcmp(argv[i], "--all") == 0 && answers.choice == DialogAnswers::CHOOSE_NONE)
            answers.choice = DialogAnswers::CHOOSE_ALL;
        else if (std::strcmp(argv[i], "--blocks") == 0 && i + 1 < argc &&
                 answers.choice == DialogAnswers::CHOOSE_NONE) {
            answers.choice = DialogAnswers::CHOOSE_BLOCKS;
            if (!ParseBlockList(argv[++i], &answers.blocks))
                return BlocksUsage("--blocks takes the chooser's line numbers, such as 0,2");
        } else
            return Fail("%s", pszUsage);
    }
    if (answers.choice == DialogAnswers::CHOOSE_NONE && !DisplayCanShowDialogs())
        return Fail("voc2wav: no display here can show the block chooser; give --all or "
                    "--blocks LINES (see vxwflt voc-info IN.voc)");
    if (SameFile(argv[0], argv[1]))
        return Fail("the input and the output are the same file");
    if (answers.choice != DialogAnswers::CHOOSE_NONE) {
        std::vector<std::string> lines;
        int nBoxes = 0;
        if (!ListBlocks(argv[0], &lines, &nBoxes))
            return 1;
        if (nBoxes)
            return Fail("%s was not imported", argv[0]);
        const bool fListed = answers.choice == DialogAnswers::CHOOSE_BLOCKS;
        std::vector<int> all;
        for (size_t i = 0; !fListed && i < lines.size(); ++i)
            all.push_back(int(i));
        if (int nExit = CheckBlocks(fListed ? answers.blocks : all, lines, fListed, fStrict))
            return nExit;
    }
    OutputFile out(argv[1]);
    FilePair files;
    if (!files.Open(argv[0], &out))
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
    const bool fClosed = files.Close();
    return Report(fOk, fClosed, argv[0], "imported", "wave format", pwf, "wave file", &out);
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
    OutputFile out(argv[1]);
    FilePair files;
    if (!files.Open(argv[0], &out))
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
    const bool fClosed = files.Close();
    return Report(fOk, fClosed, argv[0], "exported", "voice data", pwf, "voice file", &out);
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
