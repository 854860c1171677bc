// A host of either build of the DLL that converts voice files the way an editor does, for the
// comparison of what the two builds write: both files open through mmio, the source's format
// read by the host, the chooser answered with "convert all", every message box a failure.
// Usage: voice_host import IN.voc OUT.wav | voice_host export IN.wav OUT.voc
#include <windows.h>

#include <cstdio>
#include <cstring>

#include <vxwflt.h>

#include "dialog_answerer.h"

namespace {

// The fmt chunk of a wave file, as a host reads it before it asks for an export.
bool ReadWaveFormat(const char *pszPath, PCMWAVEFORMAT *pwf)
{
    HMMIO h = mmioOpenA(const_cast<LPSTR>(pszPath), nullptr, MMIO_READ);
    if (!h)
        return false;
    MMCKINFO ckRiff{}, ck{};
    ckRiff.fccType = mmioFOURCC('W', 'A', 'V', 'E');
    bool fOk = mmioDescend(h, &ckRiff, nullptr, MMIO_FINDRIFF) == 0;
    ck.ckid = mmioFOURCC('f', 'm', 't', ' ');
    fOk = fOk && mmioDescend(h, &ck, &ckRiff, MMIO_FINDCHUNK) == 0 && ck.cksize >= sizeof *pwf;
    fOk = fOk && mmioRead(h, reinterpret_cast<HPSTR>(pwf), sizeof *pwf) == sizeof *pwf;
    mmioClose(h, 0);
    return fOk;
}

int Convert(bool fImport, const char *pszSrc, const char *pszDst)
{
    PCMWAVEFORMAT wfSrc{};
    if (!fImport && !ReadWaveFormat(pszSrc, &wfSrc)) {
        std::fprintf(stderr, "voice_host: %s has no readable wave format\n", pszSrc);
        return 1;
    }
    HMMIO hSrc = mmioOpenA(const_cast<LPSTR>(pszSrc), nullptr, MMIO_READ);
    HMMIO hDst = mmioOpenA(const_cast<LPSTR>(pszDst), nullptr, MMIO_CREATE | MMIO_READWRITE);
    if (!hSrc || !hDst) {
        std::fprintf(stderr, "voice_host: cannot open %s or %s\n", pszSrc, pszDst);
        return 1;
    }
    BYTE abDstFormat[16] = {};
    FILECONVERT fc{};
    fc.hmmioSrc = hSrc;
    fc.pszSrcFile = pszSrc;
    fc.pwfxSrc = reinterpret_cast<LPWAVEFORMATEX>(&wfSrc);
    fc.hmmioDst = hDst;
    fc.pszDstFile = pszDst;
    fc.pwfxDst = reinterpret_cast<LPWAVEFORMATEX>(abDstFormat);
    DialogAnswers answers;
    answers.choice = DialogAnswers::CHOOSE_ALL;
    Answerer *pa = StartAnswering(&answers);
    BOOL fResult = fImport ? vxWFLTVOC2WAV(&fc) : vxWFLTWAV2VOC(&fc);
    StopAnswering(pa);
    bool fClosed = mmioClose(hSrc, 0) == 0;
    fClosed = mmioClose(hDst, 0) == 0 && fClosed;
    if (fResult != TRUE || answers.nBoxes != 0 || !fClosed) {
        std::fprintf(stderr, "voice_host: %s %s: result %d, %d message boxes\n",
                     fImport ? "import" : "export", pszSrc, fResult, answers.nBoxes);
        return 1;
    }
    return 0;
}

}  // namespace

int main(int argc, char **argv)
{
    if (argc == 4 && std::strcmp(argv[1], "import") == 0)
        return Convert(true, argv[2], argv[3]);
    if (argc == 4 && std::strcmp(argv[1], "export") == 0)
        return Convert(false, argv[2], argv[3]);
    std::fprintf(stderr, "usage: voice_host import IN.voc OUT.wav | export IN.wav OUT.voc\n");
    return 2;
}
