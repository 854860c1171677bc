// vxwflt.exe: the command-line host of VXWFLT32.dll. It links with the import library like any
// third-party host and reaches the library only through its exports; each command is one
// service of the library.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "cli.h"
#include "dialog_answerer.h"
#include "progress_bar.h"
#include "tool.h"

namespace {

// Describes the commands of the tool in one table and defines the helpers they share for errors,
// counts and channel names. main prepares text output and the progress handlers, then hands the
// arguments to RunCommandLine, whose result becomes the exit code. Commands() gives code outside
// this file the table, where a row ties a name and its help to the function that runs it. Handlers
// look options up by the names spelled here, as RunVoc2Wav does with "blocks", so a renamed option
// must change in both places. RunVocInfo reads args[0] without a check and relies on its row's 1,
// 1 for it.
const std::vector<CommandSpec> kCommands = {
    {"pcm", "IN.wav OUT.wav", "converts PCM samples to other channels, widths and rates",
     "Converts the samples of a PCM wave file through the library's PCM converter into\n"
     "another channel count (1 or 2), sample width (8 or 16 bits) and rate (11025, 22050\n"
     "or 44100 Hz), buffer by buffer, and writes a PCM wave file. Options not given keep\n"
     "the source's value. --filter changes the rate through the half-band filter\n"
     "instead of dropping or repeating frames.\n",
     {{"channels", 0, "N", "1 or 2 channels"},
      {"bits", 0, "N", "8 or 16 bits a sample"},
      {"rate", 0, "N", "11025, 22050 or 44100 Hz"},
      {"filter", 0, nullptr, "rate through the half-band filter, not by dropping"},
      {"buffer-frames", 0, "N", "source frames a buffer (16384; whole rate groups)"}},
     2, 2, true, true, RunPcm},
    {"voc-info", "IN.voc", "lists the sound blocks of a voice file",
     "Prints the lines of the import's block chooser, numbered from 0: channels, sample\n"
     "width, the block's own rate and its size (continuation blocks included).\n",
     {{"json", 0, nullptr, "prints one JSON document"}},
     1, 1, false, false, RunVocInfo},
    {"voc2wav", "IN.voc OUT.wav", "imports the sound blocks of a voice file",
     "Imports a voice file into a PCM wave file through the library. The chooser's lines\n"
     "(see voc-info) are chosen with --all or --blocks; the library copies the chosen\n"
     "blocks in the file's order, so a list must be in that order, without repeats.\n"
     "Blocks whose channels, width or rate differ from the first chosen one are copied\n"
     "under its format, with a warning (--strict: a failure). Without --all or\n"
     "--blocks the chooser is shown for the user; where no display can show it, the\n"
     "command fails at once.\n",
     {{"all", 0, nullptr, "converts every block"},
      {"blocks", 0, "LIST", "converts the listed lines, in the file's order: 0,2,5"},
      {"strict", 0, nullptr, "fails for blocks of another format than the first"}},
     2, 2, true, true, RunVoc2Wav},
    {"wav2voc", "IN.wav OUT.voc", "exports a PCM wave file as a voice file",
     "Exports an 8- or 16-bit PCM wave file as a voice file through the library.\n",
     {},
     2, 2, true, true, RunWav2Voc},
    {"formats", "", "lists the format tags of the installed ACM codecs",
     "Lists the format tags that the installed ACM codecs offer, with the short name that\n"
     "convert takes and the driver's name.\n",
     {{"json", 0, nullptr, "prints one JSON document"}},
     0, 0, false, false, RunFormats},
    {"convert", "IN.wav OUT.wav", "converts a wave file into another ACM format",
     "Converts a wave file into the format the ACM suggests for TAG through the library,\n"
     "under its progress dialog, and prints the source and destination formats.\n",
     {{"to", 0, "TAG", "a number (17, 0x11) or pcm, ima-adpcm, ms-adpcm, alaw, ulaw, gsm"}},
     2, 2, true, true, RunConvert},
    {"choose", "", "opens the library's format chooser",
     "Opens the format chooser with the library's dialog and prints the choice.\n",
     {{"check", 0, nullptr, "checks the chooser's check box at the start"},
      {"help-file", 0, "FILE", "the help file the chooser's Help button opens"}},
     0, 0, false, false, RunChoose},
    {"chunks preserve", "IN.wav STORE", "keeps the chunks an editor would lose",
     "Copies the chunks of a wave file that an editor would lose (LIST, DISP, plst, inst)\n"
     "into a new store file and prints how many other chunks cannot be kept.\n",
     {},
     2, 2, false, true, RunChunksPreserve},
    {"chunks restore", "STORE OUT.wav", "puts kept chunks back into a wave file",
     "Appends the chunks kept in a store file to the end of the wave form of OUT.wav and\n"
     "corrects its RIFF size.\n",
     {},
     2, 2, false, true, RunChunksRestore},
    {"annot show", "FILE.wav", "prints the label, description and picture",
     "Prints the label, description and picture of a wave file.\n",
     {{"picture", 0, "OUT.bmp", "saves the picture as a bitmap file"},
      {"json", 0, nullptr, "prints one JSON document"}},
     1, 1, false, false, RunAnnotShow},
    {"annot set", "FILE.wav", "changes the label, description and picture",
     "Changes the annotations of a wave file in place, as a host's annotation dialog\n"
     "does; an empty TEXT removes the label or description. Texts are stored in the\n"
     "ANSI code page; a character it cannot hold is refused unless --lossy. The\n"
     "library keeps at most 126 bytes of a label and 510 of a description.\n",
     {{"label", 0, "TEXT", "the new label"},
      {"description", 0, "TEXT", "the new description"},
      {"picture", 0, "IN.bmp", "the new picture, from a bitmap file"},
      {"no-picture", 0, nullptr, "removes the picture"},
      {"lossy", 0, nullptr, "stores characters the code page lacks as its nearest fit"}},
     1, 1, false, true, RunAnnotSet},
};

} // namespace

// The reference stays valid until the program ends. The table is built during static
// initialization, so code that runs before main in another file must not count on it being filled.
const std::vector<CommandSpec> &Commands()
{
    return kCommands;
}

// Takes a printf format without the program's name or a line end, since both are added here. Text
// from outside, such as a path, belongs in an argument and not in the format, where a percent sign
// would be read as a conversion. The result is the same failure code each time, so a command can
// end with "return Fail(...)", while a bool helper ignores it and returns false.
int Fail(const char *pszFormat, ...)
{
    // The bar is cleared before the message is written, so that the two do not share a line.
    ClearProgressBar();
    // Buffered normal output goes out first, which keeps it ahead of the error when both streams
    // reach the same terminal or file.
    std::fflush(stdout);
    std::fputs("vxwflt: ", stderr);
    va_list args;
    va_start(args, pszFormat);
    std::vfprintf(stderr, pszFormat, args);
    va_end(args);
    std::fputc('\n', stderr);
    std::fflush(stderr);
    return kExitFailure;
}

// Accepts plain decimal digits only: a sign, a space, a 0x prefix or an empty text gives false,
// and *pdw then keeps its old value.
bool ParseCount(const char *psz, DWORD *pdw)
{
    size_t cch = std::strlen(psz);
    // Nine digits reach 999999999 at most, which fits a DWORD, so the sum below cannot overflow.
    // Leading zeros count too: 0000000001 has ten characters and is refused.
    if (cch == 0 || cch > 9)
        return false;
    DWORD dw = 0;
    for (size_t i = 0; i < cch; ++i) {
        if (psz[i] < '0' || psz[i] > '9')
            return false;
        // "407" goes 4, 40, 407.
        dw = dw * 10 + DWORD(psz[i] - '0');
    }
    *pdw = dw;
    return true;
}

// The caller must not free the result. Counts other than 1 and 2 share one static buffer, so a
// later call with such a count overwrites the earlier text.
const char *ChannelName(WORD nChannels)
{
    static char szOther[32];
    if (nChannels == 1)
        return "mono";
    if (nChannels == 2)
        return "stereo";
    // The longest text, "65535 channels", needs 15 bytes with its terminator.
    std::snprintf(szOther, sizeof szOther, "%u channels", unsigned(nChannels));
    return szOther;
}

int main()
{
    SetUpTextOutput();
    SetProgressHandlers(UpdateProgressPercent, ClearProgressBar);
    // The arguments are passed on as UTF-8 because WidePath decodes paths from that encoding.
    return RunCommandLine(Utf8Arguments());
}
