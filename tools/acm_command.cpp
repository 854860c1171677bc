// vxwflt formats, convert and choose: the library's ACM services as a host uses them. The
// format tags the installed codecs offer, a wave file converted into another format through
// vxWFLTConvertWAV, and the format chooser with the library's dialog.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "cli.h"
#include "dialog_answerer.h"
#include "progress_bar.h"
#include "tool.h"

// After the platform headers: the ACM needs them first.
#include <msacm.h>

namespace {

// The short names the convert command takes for the tags of the common codecs.
struct TagName {
    const char *pszShort;
    WORD wTag;
};

constexpr TagName kTagNames[] = {
    {"pcm", 0x0001},  {"ms-adpcm", 0x0002},  {"alaw", 0x0006},
    {"ulaw", 0x0007}, {"ima-adpcm", 0x0011}, {"gsm", 0x0031},
};

const char *ShortName(DWORD dwTag)
{
    for (const TagName &t : kTagNames)
        if (t.wTag == dwTag)
            return t.pszShort;
    return "";
}

// A short name, a decimal number or 0x and hex digits, at most 16 bits.
bool ParseTag(const char *psz, WORD *pwTag)
{
    for (const TagName &t : kTagNames) {
        if (_stricmp(psz, t.pszShort) == 0) {
            *pwTag = t.wTag;
            return true;
        }
    }
    if (!*psz)
        return false;
    const bool fHex = psz[0] == '0' && (psz[1] == 'x' || psz[1] == 'X');
    const char *pszDigits = fHex ? psz + 2 : psz;
    if (!*pszDigits || std::strlen(pszDigits) > 5)
        return false;
    char *pszEnd = nullptr;
    unsigned long ul = std::strtoul(pszDigits, &pszEnd, fHex ? 16 : 10);
    if (*pszEnd || pszDigits[0] == '-' || pszDigits[0] == '+' || ul > 0xFFFF)
        return false;
    *pwTag = WORD(ul);
    return true;
}

// The ACM driver's name for a tag, or empty.
void DriverTagName(WORD wTag, char *psz, size_t cch)
{
    ACMFORMATTAGDETAILSA aftd = {};
    aftd.cbStruct = sizeof aftd;
    aftd.dwFormatTag = wTag;
    psz[0] = '\0';
    if (acmFormatTagDetailsA(nullptr, &aftd, ACM_FORMATTAGDETAILSF_FORMATTAG) == MMSYSERR_NOERROR)
        std::snprintf(psz, cch, "%s", aftd.szFormatTag);
}

void PrintFormat(const char *pszLabel, const char *pszPath, const WAVEFORMATEX *pwfx)
{
    char szName[ACMFORMATTAGDETAILS_FORMATTAG_CHARS];
    DriverTagName(pwfx->wFormatTag, szName, sizeof szName);
    char szBits[32] = "";
    if (pwfx->wBitsPerSample)
        std::snprintf(szBits, sizeof szBits, "%u-bit, ", unsigned(pwfx->wBitsPerSample));
    Print("%-12s %s: %s (0x%04X), %lu Hz, %s%s, %u-byte blocks, %lu bytes/s\n", pszLabel, pszPath,
          szName[0] ? AcpText(szName).c_str() : "?", unsigned(pwfx->wFormatTag),
          (unsigned long)pwfx->nSamplesPerSec, szBits, ChannelName(pwfx->nChannels),
          unsigned(pwfx->nBlockAlign), (unsigned long)pwfx->nAvgBytesPerSec);
}

// What a failing result code of the ACM services means to a user.
const char *ResultText(MMRESULT mmr)
{
    switch (mmr) {
    case MMSYSERR_ERROR:
        return "the input is damaged or the output cannot be written";
    case MMSYSERR_NOMEM:
        return "out of memory";
    case MMSYSERR_INVALPARAM:
        return "the input's format is not usable (block alignment 0)";
    case MMSYSERR_NOTSUPPORTED:
        return "not supported by the installed ACM";
    case ACMERR_NOTPOSSIBLE:
        return "the installed codecs cannot make this conversion";
    case ACMERR_CANCELED:
        return "cancelled";
    case 0xFFFFFFFF:
        return "cancelled in the progress dialog";
    }
    if (mmr >= MMIOERR_BASE && mmr < MMIOERR_BASE + 100)
        return MmioErrorText(mmr);
    return "ACM error";
}

// ---- formats ----------------------------------------------------------------------------

constexpr UINT kTagMessage = WM_APP + 1;

struct FormatTag {
    WORD wTag;
    std::string strName;  // UTF-8
};

std::vector<FormatTag> g_tags;

LRESULT CALLBACK ListWndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == kTagMessage) {
        g_tags.push_back({WORD(wParam), AcpText(reinterpret_cast<const char *>(lParam))});
        return 0;
    }
    return DefWindowProcA(hwnd, uMsg, wParam, lParam);
}

// ---- convert ----------------------------------------------------------------------------

// The source's format record, whole (extra bytes included), from its fmt chunk.
bool ReadSourceFormat(HMMIO hmmio, const char *pszPath, std::vector<BYTE> *pFormat)
{
    MMCKINFO ckRiff = {};
    ckRiff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    if (mmioDescend(hmmio, &ckRiff, nullptr, MMIO_FINDRIFF) != MMSYSERR_NOERROR) {
        Fail("convert: %s is not a wave file (no RIFF WAVE form)", pszPath);
        return false;
    }
    MMCKINFO ckFmt = {};
    const long long cbFile = FileBytes(pszPath);
    if (cbFile < 0 ||
        !FindWaveChunk(hmmio, ckRiff, ULONGLONG(cbFile), mmioFOURCC('f', 'm', 't', ' '), &ckFmt)) {
        Fail("convert: %s has no format chunk", pszPath);
        return false;
    }
    if (ckFmt.cksize < sizeof(PCMWAVEFORMAT) || ckFmt.cksize > 0x10000) {
        Fail("convert: %s has a damaged format chunk (%lu bytes)", pszPath,
             (unsigned long)ckFmt.cksize);
        return false;
    }
    // Room for cbSize even where the file has none (PCM), and it reads as 0 then.
    pFormat->assign(ckFmt.cksize < sizeof(WAVEFORMATEX) ? sizeof(WAVEFORMATEX) : ckFmt.cksize, 0);
    if (mmioRead(hmmio, reinterpret_cast<HPSTR>(pFormat->data()), LONG(ckFmt.cksize)) !=
        LONG(ckFmt.cksize)) {
        Fail("convert: cannot read the format chunk of %s", pszPath);
        return false;
    }
    // Checked as the library checks it, with the reason told.
    if (const char *pszProblem = FormatProblem(reinterpret_cast<WAVEFORMATEX *>(pFormat->data()),
                                               ckFmt.cksize)) {
        Fail("convert: %s cannot be converted: %s", pszPath, pszProblem);
        return false;
    }
    // The library reads the file again from its start.
    mmioSeek(hmmio, 0, SEEK_SET);
    return true;
}

// Converts one file into the format of wTag: 0, or 1 after printing the failure.
int ConvertFile(WORD wTag, const std::string &strIn, const std::string &strOut)
{
    const char *pszIn = strIn.c_str(), *pszOut = strOut.c_str();
    HMMIO hmmioSrc = OpenMmioFile(pszIn, MMIO_READ);
    if (!hmmioSrc)
        return 1;
    std::vector<BYTE> format;
    if (!ReadSourceFormat(hmmioSrc, pszIn, &format)) {
        mmioClose(hmmioSrc, 0);
        return 1;
    }
    OutputFile out(pszOut);
    HMMIO hmmioDst = out.Create();
    if (!hmmioDst) {
        mmioClose(hmmioSrc, 0);
        return 1;
    }

    // The library shows its progress dialog itself, wherever there is a display.
    const std::string strInAcp = AcpPath(strIn), strOutAcp = AcpPath(strOut);
    FILECONVERT fc = {};
    fc.hmmioSrc = hmmioSrc;
    fc.pszSrcFile = strInAcp.c_str();
    fc.pwfxSrc = reinterpret_cast<LPWAVEFORMATEX>(format.data());
    fc.hmmioDst = hmmioDst;
    fc.pszDstFile = strOutAcp.c_str();
    DialogAnswers answers;
    Answerer *pa = StartAnswering(&answers);
    StartProgressBar("convert", FileBytes(pszIn));
    MMRESULT mmr = vxWFLTConvertWAV(&fc, wTag);
    EndProgressBar();
    StopAnswering(pa);
    mmioClose(hmmioSrc, 0);
    const bool fClosed = FinishOutput(hmmioDst, pszOut);

    int nExit = 0;
    if (mmr == MMSYSERR_NOERROR && !fClosed) {
        nExit = 1;
    } else if (mmr != MMSYSERR_NOERROR) {
        // What the library leaves after a failure is an incomplete file: the guard removes it.
        char szName[ACMFORMATTAGDETAILS_FORMATTAG_CHARS];
        DriverTagName(wTag, szName, sizeof szName);
        nExit = Fail("convert: %s to %s (0x%04X) failed with %lu: %s%s", pszIn,
                     szName[0] ? AcpText(szName).c_str() : "an unknown tag", unsigned(wTag),
                     (unsigned long)mmr, ResultText(mmr), DiskNote(pszOut).c_str());
    } else {
        out.Keep();
        PrintFormat("source", pszIn, fc.pwfxSrc);
        PrintFormat("destination", pszOut, fc.pwfxDst);
        const long long cbIn = FileBytes(pszIn), cbOut = FileBytes(pszOut);
        Print("%-12s %lld in, %lld out\n", "file bytes", cbIn, cbOut);
        // The codec takes the source's blocks as they are described; a tiny block alignment
        // makes a huge output.
        if (cbIn > 0 && cbOut / 1000 > cbIn)
            std::fprintf(stderr,
                         "vxwflt: convert: warning: %s is %lld times the size of %s: the "
                         "source's format claims blocks of %u bytes, and the codec decodes "
                         "each into a whole block of samples\n",
                         pszOut, cbOut / cbIn, pszIn, unsigned(fc.pwfxSrc->nBlockAlign));
    }
    // The destination format block is the host's to free.
    if (fc.pwfxDst)
        GlobalFree(GlobalHandle(fc.pwfxDst));
    return nExit;
}

// ---- choose -----------------------------------------------------------------------------

// Wine's format chooser reads a template given by number as a text and ends the process, so
// the host does not open it there.
bool RunningUnderWine()
{
    HMODULE hmod = GetModuleHandleA("ntdll.dll");
    return hmod && GetProcAddress(hmod, "wine_get_version");
}

}  // namespace

int RunChoose(const Invocation &inv)
{
    DWORD fCheck = inv.Has("check") ? 1 : 0;
    const std::string strHelpFile = AcpPath(inv.Value("help-file") ? inv.Value("help-file") : "");
    if (!DisplayCanShowDialogs())
        return Fail("choose: no display here can show the format chooser");
    if (RunningUnderWine())
        return Fail("choose: Wine's format chooser cannot show the library's dialog (it takes "
                    "no dialog template given by number and runs no hook procedures); run "
                    "vxwflt choose on Windows");
    // The chooser opens on 16-bit mono PCM at 22050 Hz; its buffer takes any format.
    BYTE abFormat[64] = {};
    auto *pwfx = reinterpret_cast<WAVEFORMATEX *>(abFormat);
    pwfx->wFormatTag = WAVE_FORMAT_PCM;
    pwfx->nChannels = 1;
    pwfx->nSamplesPerSec = 22050;
    pwfx->wBitsPerSample = 16;
    pwfx->nBlockAlign = 2;
    pwfx->nAvgBytesPerSec = 44100;
    char szTag[ACMFORMATTAGDETAILS_FORMATTAG_CHARS] = "";
    char szFormat[ACMFORMATDETAILS_FORMAT_CHARS] = "";
    MMRESULT mmr = vxWFLTChooseFormat(nullptr, pwfx, &fCheck, szTag, szFormat, strHelpFile.c_str(),
                                      nullptr);
    if (mmr == ACMERR_CANCELED) {
        std::printf("cancelled\n");
        return 0;
    }
    if (mmr != MMSYSERR_NOERROR)
        return Fail("choose: the format chooser answered %u (%s)", unsigned(mmr),
                    mmr == MMSYSERR_NOTSUPPORTED
                        ? "this ACM's chooser runs no hook procedures, which the library's "
                          "dialog needs"
                        : ResultText(mmr));
    std::printf("%-12s %s (0x%04X)\n", "format tag", AcpText(szTag).c_str(),
                unsigned(pwfx->wFormatTag));
    std::printf("%-12s %s\n", "format", AcpText(szFormat).c_str());
    std::printf("%-12s %s\n", "check box", fCheck ? "checked" : "not checked");
    PrintFormat("record", "chosen", pwfx);
    return 0;
}

int RunFormats(const Invocation &inv)
{
    WNDCLASSA wc = {};
    wc.lpfnWndProc = ListWndProc;
    wc.hInstance = GetModuleHandleA(nullptr);
    wc.lpszClassName = "vxwflt format list";
    RegisterClassA(&wc);
    // A message-only window: the listing's messages are sent to it, it is never shown.
    HWND hwnd = CreateWindowExA(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, HWND_MESSAGE, nullptr,
                                wc.hInstance, nullptr);
    if (!hwnd)
        return Fail("formats: cannot create the listing window");
    g_tags.clear();
    MMRESULT mmr = vxWFLTGetFormatTags(hwnd, kTagMessage);
    DestroyWindow(hwnd);
    if (mmr != MMSYSERR_NOERROR)
        return Fail("formats: the listing failed with %u (%s)", unsigned(mmr), ResultText(mmr));
    if (inv.Has("json")) {
        std::printf("{\"formats\": [");
        for (size_t i = 0; i < g_tags.size(); ++i)
            std::printf("%s\n  {\"tag\": %u, \"short\": %s, \"name\": %s}", i ? "," : "",
                        unsigned(g_tags[i].wTag), JsonString(ShortName(g_tags[i].wTag)).c_str(),
                        JsonString(g_tags[i].strName).c_str());
        std::printf("%s]}\n", g_tags.empty() ? "" : "\n");
        return kExitOk;
    }
    std::printf("tag     short      name\n");
    for (const FormatTag &tag : g_tags)
        std::printf("0x%04X  %-10s %s\n", unsigned(tag.wTag), ShortName(tag.wTag),
                    tag.strName.c_str());
    return kExitOk;
}

int RunConvert(const Invocation &inv)
{
    const char *pszTag = inv.Value("to");
    if (!pszTag)
        return inv.Usage("missing --to TAG");
    WORD wTag = 0;
    if (!ParseTag(pszTag, &wTag))
        return inv.Usage("'%s' is not a format tag (a number, 0x and hex digits, or one of "
                         "pcm, ima-adpcm, ms-adpcm, alaw, ulaw, gsm)",
                         pszTag);
    DialogHost host(!Quiet() && StderrIsTerminal());
    return ForEachOutput(inv, ".wav", [wTag](const std::string &strIn, const std::string &strOut) {
        return ConvertFile(wTag, strIn, strOut);
    });
}
