// The voice-file subcommands: voc-info lists the sound blocks as the chooser shows them,
// voc2wav imports a voice file (the chooser answered from the command line, or left to the
// user), wav2voc exports a PCM wave file.
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "cli.h"
#include "dialog_answerer.h"
#include "progress_bar.h"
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
        return Fail("%s was not %s%s", pszSrc, pszVerb, DiskNote(pOut->path()).c_str());
    if (!fClosed)
        return 1;
    pOut->Keep();
    const long long cbFile = FileBytes(pOut->path());
    Print("%-12s PCM, %s, %u bits, %lu Hz\n", pszFormatLabel, ChannelName(pwf.wf.nChannels),
          unsigned(pwf.wBitsPerSample), (unsigned long)pwf.wf.nSamplesPerSec);
    Print("%-12s %lld bytes\n", pszFileLabel, cbFile);
    // The command streams through the library's one transfer buffer: its memory stays small
    // whatever the size of the file.
    PROCESS_MEMORY_COUNTERS pmc{};
    pmc.cb = sizeof pmc;
    if (!Quiet() && GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc))
        Print("%-12s %.1f MB\n", "peak memory", pmc.PeakWorkingSetSize / 1048576.0);
    return 0;
}

// The chooser's lines for a voice file: the import is run with its chooser read and cancelled,
// before anything would be written. False (told) when the file cannot be opened; a file the
// library refuses shows a message box, answered and printed, and counted in *pnBoxes.
bool ListBlocks(const char *pszPath, std::string *pLines, int *pnBoxes)
{
    HMMIO hmmioSrc = OpenMmioFile(pszPath, MMIO_READ);
    if (!hmmioSrc)
        return false;
    DialogAnswers answers;
    answers.choice = DialogAnswers::READ_AND_CANCEL;
    Answerer *pa = StartAnswering(&answers);
    const std::string strPathAcp = AcpPath(pszPath);
    FILECONVERT fc{};
    PCMWAVEFORMAT pwf{};
    fc.hmmioSrc = hmmioSrc;
    fc.pszSrcFile = strPathAcp.c_str();
    fc.pwfxDst = reinterpret_cast<LPWAVEFORMATEX>(&pwf);
    vxWFLTVOC2WAV(&fc);
    StopAnswering(pa);
    mmioClose(hmmioSrc, 0);
    *pLines = std::move(answers.lines);
    *pnBoxes = answers.nBoxes;
    return true;
}

// What the library's selection holds: lines past it are dropped without a word.
constexpr size_t kMostSelected = 256;

// A usage error of voc2wav: one line, exit code 2.
int BlocksUsage(const char *pszFormat, unsigned long a = 0, unsigned long b = 0)
{
    std::fputs("vxwflt: voc2wav: ", stderr);
    std::fprintf(stderr, pszFormat, a, b);
    std::fputs(" (try 'vxwflt help voc2wav')\n", stderr);
    return kExitUsage;
}

// The format part of a chooser line: everything before its last ", " (the size).
std::string_view LineFormat(std::string_view line)
{
    const size_t i = line.rfind(", ");
    return i == std::string_view::npos ? line : line.substr(0, i);
}

// Checks the chosen lines (fListed: a --blocks list, else every line for --all) against the
// file's lines: 0 to go on, else the exit code (told). Warns
// of blocks whose format differs from the first one's, or fails for them under fStrict.
int CheckBlocks(const std::vector<int> &blocks, const std::vector<std::string_view> &lines,
                bool fListed, bool fStrict)
{
    if (lines.empty())
        return Fail("voc2wav: the file lists no sound blocks to choose");
    if (fListed && blocks.size() > kMostSelected)
        return BlocksUsage("--blocks lists %lu lines; the library converts at most %lu",
                           (unsigned long)blocks.size(), (unsigned long)kMostSelected);
    // Lines seen so far, so that --all over a file of many blocks costs a pass, not a square.
    std::vector<bool> seen(lines.size());
    for (size_t i = 0; i < blocks.size(); ++i) {
        const unsigned long n = (unsigned long)blocks[i];
        if (n >= lines.size())
            return BlocksUsage("--blocks: the file has no line %lu (its lines are 0 to %lu)", n,
                               (unsigned long)lines.size() - 1);
        if (seen[n])
            return BlocksUsage("--blocks: line %lu is given twice", n);
        seen[n] = true;
        if (i > 0 && blocks[i] < blocks[i - 1])
            return BlocksUsage("--blocks: line %lu comes after line %lu; the blocks are copied "
                               "in the file's order, so list them in that order",
                               n, (unsigned long)blocks[i - 1]);
    }
    const std::string strFirst(LineFormat(lines[size_t(blocks[0])]));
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

// "N Hz, M KB" at the end of a chooser line, as numbers; false when the line has no such end.
bool LineNumbers(const std::string &strLine, unsigned long *pnRate, unsigned long *pcKb)
{
    size_t iComma = strLine.rfind(", ", strLine.rfind(" Hz, "));
    if (iComma == std::string::npos)
        return false;
    char szHz[4] = "", szKb[4] = "";
    int cch = 0;
    return std::sscanf(strLine.c_str() + iComma, ", %lu %3[^,], %lu %3s%n", pnRate, szHz, pcKb,
                       szKb, &cch) == 4 &&
           std::strcmp(szHz, "Hz") == 0 && std::strcmp(szKb, "KB") == 0 &&
           iComma + size_t(cch) == strLine.size();
}

void PrintBlocksJson(const std::string &strPath, const std::vector<std::string_view> &lines)
{
    std::printf("{\"file\": %s, \"blocks\": [", JsonString(strPath).c_str());
    for (size_t i = 0; i < lines.size(); ++i) {
        std::printf("%s\n  {\"line\": %zu, \"text\": %s", i ? "," : "", i,
                    JsonString(std::string(lines[i])).c_str());
        unsigned long nRate = 0, cKb = 0;
        if (LineNumbers(std::string(lines[i]), &nRate, &cKb))
            std::printf(", \"rate\": %lu, \"kilobytes\": %lu", nRate, cKb);
        std::printf("}");
    }
    std::printf("%s]}\n", lines.empty() ? "" : "\n");
}

int Voc2WavFile(DialogAnswers answers, bool fStrict, const std::string &strIn,
                const std::string &strOut)
{
    const char *argv[2] = {strIn.c_str(), strOut.c_str()};
    // The lines are checked before the conversion where a check can refuse it: a list of
    // lines, or --strict. --all alone is checked after it from the lines its chooser showed,
    // which saves a second run of the library per file (a batch's main cost).
    const bool fCheckAfter = answers.choice == DialogAnswers::CHOOSE_ALL && !fStrict;
    if (answers.choice != DialogAnswers::CHOOSE_NONE && !fCheckAfter) {
        std::string strLines;
        int nBoxes = 0;
        if (!ListBlocks(argv[0], &strLines, &nBoxes))
            return 1;
        const std::vector<std::string_view> lines = LinesOf(strLines);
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
    const std::string strInAcp = AcpPath(strIn), strOutAcp = AcpPath(strOut);
    fc.hmmioSrc = files.hmmioSrc;
    fc.pszSrcFile = strInAcp.c_str();
    fc.hmmioDst = files.hmmioDst;
    fc.pszDstFile = strOutAcp.c_str();
    fc.pwfxDst = reinterpret_cast<LPWAVEFORMATEX>(&pwf);
    StartProgressBar("voc2wav", FileBytes(argv[0]));
    BOOL fOk = vxWFLTVOC2WAV(&fc);
    EndProgressBar();
    if (pa)
        StopAnswering(pa);
    const bool fClosed = files.Close();
    if (fOk && fCheckAfter && !answers.lines.empty()) {
        const std::vector<std::string_view> lines = LinesOf(answers.lines);
        std::vector<int> all;
        for (size_t i = 0; i < lines.size(); ++i)
            all.push_back(int(i));
        CheckBlocks(all, lines, false, false);  // warns; refuses nothing
    }
    return Report(fOk, fClosed, argv[0], "imported", "wave format", pwf, "wave file", &out);
}

int Wav2VocFile(const std::string &strIn, const std::string &strOut)
{
    const char *argv[2] = {strIn.c_str(), strOut.c_str()};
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
    const std::string strOutAcp = AcpPath(strOut);
    fc.pszDstFile = strOutAcp.c_str();
    StartProgressBar("wav2voc", FileBytes(argv[0]));
    BOOL fOk = vxWFLTWAV2VOC(&fc);
    EndProgressBar();
    StopAnswering(pa);
    const bool fClosed = files.Close();
    return Report(fOk, fClosed, argv[0], "exported", "voice data", pwf, "voice file", &out);
}

}  // namespace

int RunVocInfo(const Invocation &inv)
{
    std::string strLines;
    int nBoxes = 0;
    DialogHost host(false);
    if (!ListBlocks(inv.args[0].c_str(), &strLines, &nBoxes))
        return kExitFailure;
    const std::vector<std::string_view> lines = LinesOf(strLines);
    if (nBoxes)
        return kExitFailure;
    if (inv.Has("json")) {
        PrintBlocksJson(inv.args[0], lines);
        return kExitOk;
    }
    // One write for the whole listing: a printf a line costs more than the list itself.
    std::string listing;
    listing.reserve(strLines.size() + lines.size() * 12);
    for (size_t i = 0; i < lines.size(); ++i) {
        char szNumber[24];
        const auto r = std::to_chars(szNumber, szNumber + sizeof szNumber, i);
        listing.append(szNumber, r.ptr).append(": ").append(lines[i]) += '\n';
    }
    std::fwrite(listing.data(), 1, listing.size(), stdout);
    return kExitOk;
}

int RunVoc2Wav(const Invocation &inv)
{
    DialogAnswers answers;
    if (inv.Has("all") && inv.Has("blocks"))
        return inv.Usage("--all and --blocks exclude each other");
    if (inv.Has("all")) {
        answers.choice = DialogAnswers::CHOOSE_ALL;
    } else if (const char *pszBlocks = inv.Value("blocks")) {
        answers.choice = DialogAnswers::CHOOSE_BLOCKS;
        if (!ParseBlockList(pszBlocks, &answers.blocks))
            return inv.Usage("--blocks takes the chooser's line numbers such as 0,2, not '%s'",
                             pszBlocks);
    }
    if (answers.choice == DialogAnswers::CHOOSE_NONE && !DisplayCanShowDialogs())
        return Fail("voc2wav: no display here can show the block chooser; give --all or "
                    "--blocks LINES (see vxwflt voc-info IN.voc)");
    const bool fStrict = inv.Has("strict");
    // Kept for the whole batch: per file it would cost a thread's start and end, and the
    // window system's helper windows made again for each file's first dialog.
    DialogHost host(!Quiet() && StderrIsTerminal());
    return ForEachOutput(inv, ".wav",
                         [&answers, fStrict](const std::string &strIn, const std::string &strOut) {
                             return Voc2WavFile(answers, fStrict, strIn, strOut);
                         });
}

int RunWav2Voc(const Invocation &inv)
{
    DialogHost host(!Quiet() && StderrIsTerminal());
    return ForEachOutput(inv, ".voc", Wav2VocFile);
}
