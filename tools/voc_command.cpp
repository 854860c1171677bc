// The voice-file subcommands: voc-info lists the sound blocks as the chooser shows them,
// voc2wav imports a voice file (the chooser answered from the command line, or left to the
// user), wav2voc exports a PCM wave file.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cli.h"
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
    Print("%-12s PCM, %s, %u bits, %lu Hz\n", pszFormatLabel, ChannelName(pwf.wf.nChannels),
          unsigned(pwf.wBitsPerSample), (unsigned long)pwf.wf.nSamplesPerSec);
    Print("%-12s %lld bytes\n", pszFileLabel, cbFile);
    // The command streams through the library's one transfer buffer: its memory stays small
    // whatever the size of the file.
    PROCESS_MEMORY_COUNTERS pmc{};
    pmc.cb = sizeof pmc;
    if (GetProcessMemoryInfo(GetCurrentProcess(), &pmc, sizeof pmc))
        Print("%-12s %.1f MB\n", "peak memory", pmc.PeakWorkingSetSize / 1048576.0);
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

void PrintBlocksJson(const std::string &strPath, const std::vector<std::string> &lines)
{
    std::printf("{\"file\": %s, \"blocks\": [", JsonString(strPath).c_str());
    for (size_t i = 0; i < lines.size(); ++i) {
        std::printf("%s\n  {\"line\": %zu, \"text\": %s", i ? "," : "", i,
                    JsonString(lines[i]).c_str());
        unsigned long nRate = 0, cKb = 0;
        if (LineNumbers(lines[i], &nRate, &cKb))
            std::printf(", \"rate\": %lu, \"kilobytes\": %lu", nRate, cKb);
        std::printf("}");
    }
    std::printf("%s]}\n", lines.empty() ? "" : "\n");
}

int Voc2WavFile(DialogAnswers answers, const std::string &strIn, const std::string &strOut)
{
    if (SameFile(strIn.c_str(), strOut.c_str()))
        return Fail("the input and the output are the same file");
    FilePair files;
    if (!files.Open(strIn.c_str(), strOut.c_str()))
        return 1;
    // Without a choice on the command line the user answers the chooser and any message box.
    Answerer *pa = answers.choice == DialogAnswers::CHOOSE_NONE ? nullptr : StartAnswering(&answers);
    const std::string strInAcp = AcpPath(strIn), strOutAcp = AcpPath(strOut);
    PCMWAVEFORMAT pwf{};
    FILECONVERT fc{};
    fc.hmmioSrc = files.hmmioSrc;
    fc.pszSrcFile = strInAcp.c_str();
    fc.hmmioDst = files.hmmioDst;
    fc.pszDstFile = strOutAcp.c_str();
    fc.pwfxDst = reinterpret_cast<LPWAVEFORMATEX>(&pwf);
    BOOL fOk = vxWFLTVOC2WAV(&fc);
    if (pa)
        StopAnswering(pa);
    return Report(fOk, strIn.c_str(), "imported", "wave format", pwf, "wave file", files.Close());
}

int Wav2VocFile(const std::string &strIn, const std::string &strOut)
{
    if (SameFile(strIn.c_str(), strOut.c_str()))
        return Fail("the input and the output are the same file");
    WaveReader wr;
    if (!OpenWaveReader(strIn.c_str(), &wr))
        return 1;
    PCMWAVEFORMAT pwf = wr.pwf;
    WORD wFormatTag = wr.wFormatTag;
    CloseWaveReader(&wr);
    if (wFormatTag != WAVE_FORMAT_PCM)
        pwf.wf.wFormatTag = wFormatTag;  // the library refuses it with its own message
    FilePair files;
    if (!files.Open(strIn.c_str(), strOut.c_str()))
        return 1;
    DialogAnswers answers;
    Answerer *pa = StartAnswering(&answers);
    const std::string strOutAcp = AcpPath(strOut);
    FILECONVERT fc{};
    fc.hmmioSrc = files.hmmioSrc;
    fc.pwfxSrc = reinterpret_cast<LPWAVEFORMATEX>(&pwf);
    fc.hmmioDst = files.hmmioDst;
    fc.pszDstFile = strOutAcp.c_str();
    BOOL fOk = vxWFLTWAV2VOC(&fc);
    StopAnswering(pa);
    return Report(fOk, strIn.c_str(), "exported", "voice data", pwf, "voice file", files.Close());
}

} // namespace

int RunVocInfo(const Invocation &inv)
{
    const std::string &strIn = inv.args[0];
    HMMIO hmmioSrc = OpenMmioFile(strIn.c_str(), MMIO_READ);
    if (!hmmioSrc)
        return 1;
    DialogAnswers answers;
    answers.choice = DialogAnswers::READ_AND_CANCEL;
    Answerer *pa = StartAnswering(&answers);
    const std::string strInAcp = AcpPath(strIn);
    FILECONVERT fc{};
    PCMWAVEFORMAT pwf{};
    fc.hmmioSrc = hmmioSrc;
    fc.pszSrcFile = strInAcp.c_str();
    fc.pwfxDst = reinterpret_cast<LPWAVEFORMATEX>(&pwf);
    // The chooser is read and cancelled before anything would be written.
    vxWFLTVOC2WAV(&fc);
    StopAnswering(pa);
    mmioClose(hmmioSrc, 0);
    if (answers.nBoxes != 0)
        return kExitFailure;
    if (inv.Has("json")) {
        PrintBlocksJson(strIn, answers.lines);
        return kExitOk;
    }
    for (size_t i = 0; i < answers.lines.size(); ++i)
        std::printf("%zu: %s\n", i, answers.lines[i].c_str());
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
            return inv.Usage("--blocks takes line numbers such as 0,2, not '%s'", pszBlocks);
    }
    return ForEachOutput(inv, ".wav", [&answers](const std::string &strIn,
                                                 const std::string &strOut) {
        return Voc2WavFile(answers, strIn, strOut);
    });
}

int RunWav2Voc(const Invocation &inv)
{
    return ForEachOutput(inv, ".voc", Wav2VocFile);
}
