// Wave files for the subcommands, through the platform's multimedia file I/O as a host would
// use it: RIFF WAVE with a fmt chunk and a data chunk.
#include <cstring>

#include "tool.h"

namespace {

constexpr FOURCC kWave = mmioFOURCC('W', 'A', 'V', 'E');
constexpr FOURCC kFmt = mmioFOURCC('f', 'm', 't', ' ');
constexpr FOURCC kData = mmioFOURCC('d', 'a', 't', 'a');

// The platform's search for a chunk may run past the end of its parent; a chunk found there
// does not belong to the form.
bool InsideParent(const MMCKINFO &ck, const MMCKINFO &parent)
{
    return ck.dwDataOffset <= parent.dwDataOffset + parent.cksize;
}

bool FindChunk(HMMIO hmmio, FOURCC ckid, const MMCKINFO &parent, MMCKINFO *pck)
{
    std::memset(pck, 0, sizeof *pck);
    pck->ckid = ckid;
    return mmioDescend(hmmio, pck, &parent, MMIO_FINDCHUNK) == MMSYSERR_NOERROR &&
           InsideParent(*pck, parent);
}

HMMIO OpenFile(const char *pszPath, DWORD dwFlags)
{
    MMIOINFO mi;
    std::memset(&mi, 0, sizeof mi);
    HMMIO hmmio = mmioOpenA(const_cast<LPSTR>(pszPath), &mi, dwFlags | MMIO_ALLOCBUF);
    if (!hmmio)
        Fail("cannot open %s: %s", pszPath, MmioErrorText(mi.wErrorRet));
    return hmmio;
}

} // namespace

const char *MmioErrorText(UINT wError)
{
    switch (wError) {
    case MMIOERR_FILENOTFOUND: return "file not found";
    case MMIOERR_OUTOFMEMORY: return "out of memory";
    case MMIOERR_CANNOTOPEN: return "cannot open the file";
    case MMIOERR_CANNOTCLOSE: return "cannot close the file";
    case MMIOERR_CANNOTREAD: return "read error";
    case MMIOERR_CANNOTWRITE: return "write error";
    case MMIOERR_CANNOTSEEK: return "seek error";
    case MMIOERR_CANNOTEXPAND: return "cannot expand the file";
    case MMIOERR_CHUNKNOTFOUND: return "chunk not found";
    case MMIOERR_PATHNOTFOUND: return "path not found";
    case MMIOERR_ACCESSDENIED: return "access denied";
    case MMIOERR_SHARINGVIOLATION: return "the file is in use";
    case MMIOERR_TOOMANYOPENFILES: return "too many open files";
    case MMIOERR_INVALIDFILE: return "invalid file";
    default: return "file I/O error";
    }
}

bool OpenWaveReader(const char *pszPath, WaveReader *pwr)
{
    std::memset(pwr, 0, sizeof *pwr);
    pwr->hmmio = OpenFile(pszPath, MMIO_READ);
    if (!pwr->hmmio)
        return false;

    const char *pszProblem = nullptr;
    MMCKINFO ckFmt;
    pwr->ckRiff.fccType = kWave;
    if (mmioDescend(pwr->hmmio, &pwr->ckRiff, nullptr, MMIO_FINDRIFF) != MMSYSERR_NOERROR)
        pszProblem = "is not a wave file (no RIFF WAVE form)";
    else if (!FindChunk(pwr->hmmio, kFmt, pwr->ckRiff, &ckFmt))
        pszProblem = "has no format chunk";
    else if (ckFmt.cksize < sizeof pwr->wFormatTag)
        pszProblem = "has a damaged format chunk";
    if (!pszProblem) {
        // Only the PCM fields are kept; a longer format record's extra bytes are skipped.
        BYTE ab[sizeof(PCMWAVEFORMAT)] = {};
        LONG cbWant = LONG(ckFmt.cksize < sizeof ab ? ckFmt.cksize : sizeof ab);
        if (mmioRead(pwr->hmmio, reinterpret_cast<HPSTR>(ab), cbWant) != cbWant)
            pszProblem = "has a damaged format chunk";
        std::memcpy(&pwr->wFormatTag, ab, sizeof pwr->wFormatTag);
        std::memcpy(&pwr->pwf, ab, sizeof pwr->pwf);
        if (!pszProblem && pwr->wFormatTag == WAVE_FORMAT_PCM && ckFmt.cksize < sizeof ab)
            pszProblem = "has a damaged format chunk";
    }
    if (!pszProblem && mmioAscend(pwr->hmmio, &ckFmt, 0) != MMSYSERR_NOERROR)
        pszProblem = "has a damaged format chunk";
    if (!pszProblem && !FindChunk(pwr->hmmio, kData, pwr->ckRiff, &pwr->ckData))
        pszProblem = "has no data chunk";
    if (pszProblem) {
        Fail("%s %s", pszPath, pszProblem);
        CloseWaveReader(pwr);
        return false;
    }
    return true;
}

void CloseWaveReader(WaveReader *pwr)
{
    if (pwr->hmmio)
        mmioClose(pwr->hmmio, 0);
    pwr->hmmio = nullptr;
}

bool OpenWaveWriter(const char *pszPath, const PCMWAVEFORMAT &pwf, WaveWriter *pww)
{
    std::memset(pww, 0, sizeof *pww);
    pww->hmmio = OpenFile(pszPath, MMIO_CREATE | MMIO_WRITE);
    if (!pww->hmmio)
        return false;

    // Sizes start at 0 and are fixed when the chunks are ascended at the end.
    MMCKINFO ckFmt;
    std::memset(&ckFmt, 0, sizeof ckFmt);
    ckFmt.ckid = kFmt;
    ckFmt.cksize = sizeof pwf;
    pww->ckRiff.fccType = kWave;
    pww->ckData.ckid = kData;
    PCMWAVEFORMAT pwfCopy = pwf;
    bool fOk = mmioCreateChunk(pww->hmmio, &pww->ckRiff, MMIO_CREATERIFF) == MMSYSERR_NOERROR &&
               mmioCreateChunk(pww->hmmio, &ckFmt, 0) == MMSYSERR_NOERROR &&
               mmioWrite(pww->hmmio, reinterpret_cast<HPSTR>(&pwfCopy), sizeof pwfCopy) ==
                   LONG(sizeof pwfCopy) &&
               mmioAscend(pww->hmmio, &ckFmt, 0) == MMSYSERR_NOERROR &&
               mmioCreateChunk(pww->hmmio, &pww->ckData, 0) == MMSYSERR_NOERROR;
    if (!fOk) {
        Fail("cannot write the header of %s", pszPath);
        AbandonWaveWriter(pww);
    }
    return fOk;
}

bool WriteWaveData(WaveWriter *pww, const BYTE *pb, DWORD cb)
{
    if (cb == 0)
        return true;
    if (mmioWrite(pww->hmmio, reinterpret_cast<HPSTR>(const_cast<BYTE *>(pb)), LONG(cb)) !=
        LONG(cb))
        return false;
    pww->cbData += cb;
    return true;
}

bool CloseWaveWriter(WaveWriter *pww)
{
    // The data chunk was created with size 0, so its ascent always rewrites the size field,
    // and with it the platform writes the pad byte of an odd size.
    pww->ckData.dwFlags |= MMIO_DIRTY;
    bool fOk = mmioAscend(pww->hmmio, &pww->ckData, 0) == MMSYSERR_NOERROR;
    pww->ckRiff.dwFlags |= MMIO_DIRTY;
    fOk = fOk && mmioAscend(pww->hmmio, &pww->ckRiff, 0) == MMSYSERR_NOERROR;
    fOk = mmioClose(pww->hmmio, 0) == MMSYSERR_NOERROR && fOk;
    pww->hmmio = nullptr;
    return fOk;
}

void AbandonWaveWriter(WaveWriter *pww)
{
    if (pww->hmmio)
        mmioClose(pww->hmmio, 0);
    pww->hmmio = nullptr;
}

bool SameFile(const char *pszA, const char *pszB)
{
    BY_HANDLE_FILE_INFORMATION info[2];
    const char *apsz[2] = {pszA, pszB};
    for (int i = 0; i < 2; ++i) {
        HANDLE h = CreateFileA(apsz[i], 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                               nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return false;
        BOOL fGot = GetFileInformationByHandle(h, &info[i]);
        CloseHandle(h);
        if (!fGot)
            return false;
    }
    return info[0].dwVolumeSerialNumber == info[1].dwVolumeSerialNumber &&
           info[0].nFileIndexHigh == info[1].nFileIndexHigh &&
           info[0].nFileIndexLow == info[1].nFileIndexLow;
}
