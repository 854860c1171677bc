// vxwflt.exe: the command-line host of VXWFLT32.dll. It links with the import library like any
// third-party host and reaches the library only through its exports; each subcommand is one
// service of the library.
#include <cstdarg>
#include <cstdio>
#include <cstring>

#include "tool.h"

namespace {

const char kUsage[] =
    "usage: vxwflt COMMAND ARGUMENTS...\n"
    "\n"
    "commands:\n"
    "  pcm IN.wav OUT.wav [--channels N] [--bits N] [--rate N] [--filter]\n"
    "                     [--buffer-frames N]\n"
    "      Converts the samples of a PCM wave file through the library's PCM converter\n"
    "      into another channel count (1 or 2), sample width (8 or 16 bits) and rate\n"
    "      (11025, 22050 or 44100 Hz), buffer by buffer, and writes a PCM wave file.\n"
    "      Options not given keep the source's value. --filter changes the rate through\n"
    "      the half-band filter instead of dropping or repeating frames.\n"
    "      --buffer-frames sets the source frames per buffer (default 16384, rounded\n"
    "      down to a whole number of rate groups).\n"
    "  formats\n"
    "      Lists the format tags that the installed ACM codecs offer, with their names.\n"
    "  convert IN.wav OUT.wav --to TAG\n"
    "      Converts a wave file into the format the ACM suggests for TAG (a number, 0x and\n"
    "      hex digits, or pcm, ima-adpcm, ms-adpcm, alaw, ulaw, gsm) through the library,\n"
    "      under its progress dialog, and prints the source and destination formats.\n"
    "  choose [--check] [--help-file FILE]\n"
    "      Opens the format chooser with the library's dialog and prints the choice.\n"
    "  chunks preserve IN.wav STORE\n"
    "      Copies the chunks of a wave file that an editor would lose (LIST, DISP, plst,\n"
    "      inst) into a new store file and prints how many other chunks cannot be kept.\n"
    "  chunks restore STORE OUT.wav\n"
    "      Appends the chunks kept in a store file to the end of the wave form of OUT.wav\n"
    "      and corrects its RIFF size.\n"
    "  annot show FILE.wav [--picture OUT.bmp]\n"
    "      Prints the label, description and picture of a wave file; --picture saves\n"
    "      the picture as a bitmap file.\n"
    "  annot set FILE.wav [--label TEXT] [--description TEXT]\n"
    "                     [--picture IN.bmp | --no-picture]\n"
    "      Changes the annotations of a wave file in place, as a host's annotation\n"
    "      dialog does; an empty TEXT removes the label or description. Texts are taken\n"
    "      in the ANSI code page; the library keeps at most 126 characters of a label\n"
    "      and 510 of a description.\n"
    "  help\n"
    "      Prints this text.\n"
    "\n"
    "Every failure is reported on stderr and ends the program with exit code 1.\n";

} // namespace

int Fail(const char *pszFormat, ...)
{
    std::fputs("vxwflt: ", stderr);
    va_list args;
    va_start(args, pszFormat);
    std::vfprintf(stderr, pszFormat, args);
    va_end(args);
    std::fputc('\n', stderr);
    return 1;
}

bool ParseCount(const char *psz, DWORD *pdw)
{
    size_t cch = std::strlen(psz);
    if (cch == 0 || cch > 9)
        return false;
    DWORD dw = 0;
    for (size_t i = 0; i < cch; ++i) {
        if (psz[i] < '0' || psz[i] > '9')
            return false;
        dw = dw * 10 + DWORD(psz[i] - '0');
    }
    *pdw = dw;
    return true;
}

const char *ChannelName(WORD nChannels)
{
    static char szOther[32];
    if (nChannels == 1)
        return "mono";
    if (nChannels == 2)
        return "stereo";
    std::snprintf(szOther, sizeof szOther, "%u channels", unsigned(nChannels));
    return szOther;
}

int main(int argc, char **argv)
{
    if (argc < 2) {
        Fail("no command given");
        std::fputs(kUsage, stderr);
        return 1;
    }
    const char *pszCommand = argv[1];
    if (std::strcmp(pszCommand, "pcm") == 0)
        return RunPcm(argc - 2, argv + 2);
    if (std::strcmp(pszCommand, "voc-info") == 0 || std::strcmp(pszCommand, "voc2wav") == 0 ||
        std::strcmp(pszCommand, "wav2voc") == 0)
        return RunVoc(pszCommand, argc - 2, argv + 2);
    if (std::strcmp(pszCommand, "formats") == 0 || std::strcmp(pszCommand, "convert") == 0 ||
        std::strcmp(pszCommand, "choose") == 0)
        return RunAcm(pszCommand, argc - 2, argv + 2);
    if (std::strcmp(pszCommand, "chunks") == 0)
        return RunChunks(argc - 2, argv + 2);
    if (std::strcmp(pszCommand, "annot") == 0)
        return RunAnnot(argc - 2, argv + 2);
    if (std::strcmp(pszCommand, "help") == 0 || std::strcmp(pszCommand, "--help") == 0 ||
        std::strcmp(pszCommand, "-h") == 0) {
        std::fputs(kUsage, stdout);
        return 0;
    }
    Fail("unknown command '%s'", pszCommand);
    std::fputs(kUsage, stderr);
    return 1;
}
