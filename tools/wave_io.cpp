// Wave files for the subcommands, through the platform's multimedia file I/O as a host would
// use it: RIFF WAVE with a fmt chunk and a data chunk.
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "tool.h"

namespace {

constexpr FOURCC kWave = mmioFOURCC('W', 'A', 'V', 'E');
constexpr FOURCC kFmt = mmioFOURCC('f', 'm', 't', ' ');
constexpr FOURCC kData = mmioFOURCC('d', 'a', 't', 'a');
// RIFF, its size and WAVE; fmt with its size and record; data's id and size.
constexpr DWORD kHeaderBytes = 12 + 8 + sizeof(PCMWAVEFORMAT) + 8;

// Buffered, with a buffer as large as a default conversion buffer of 16-bit stereo: the
// platform's 8 KB default cuts each read and write into many system calls, and unbuffered
// files make one of every small read or write that short --buffer-frames ask for.
constexpr LONG kFileBufferBytes = 65536;

}  // namespace

std::wstring WidePath(const char *pszUtf8)
{
    const int cwch = MultiByteToWideChar(CP_UTF8, 0, pszUtf8, -1, nullptr, 0);
    std::wstring w(cwch > 0 ? size_t(cwch) : 1, L'\0');
    if (cwch > 0)
        MultiByteToWideChar(CP_UTF8, 0, pszUtf8, -1, w.data(), cwch);
    w.pop_back();
    return w;
}

namespace {

// What a failed open means for this path, from the error and a look at what is there.
std::string OpenFailure(const char *pszPath, DWORD dwError, bool fWrite, bool fCreate)
{
    const std::wstring w = WidePath(pszPath);
    const DWORD dwAttr = GetFileAttributesW(w.c_str());
    if (dwAttr != INVALID_FILE_ATTRIBUTES && (dwAttr & FILE_ATTRIBUTE_DIRECTORY))
        return "it is a folder, not a file";
    switch (dwError) {
    case ERROR_FILE_NOT_FOUND:
        return "no such file";
    case ERROR_PATH_NOT_FOUND:
    case ERROR_INVALID_NAME:
    case ERROR_BAD_PATHNAME:
        return "no such folder";
    case ERROR_SHARING_VIOLATION:
    case ERROR_LOCK_VIOLATION:
        return fWrite ? "another program (or another vxwflt) has it open; try again when it "
                        "has finished"
                      : "another program (or another vxwflt) is writing it; try again when it "
                        "has finished";
    case ERROR_DISK_FULL:
    case ERROR_HANDLE_DISK_FULL:
        return "the disk is full";
    case ERROR_WRITE_PROTECT:
        return "the disk is write-protected";
    case ERROR_ACCESS_DENIED:
        if (dwAttr != INVALID_FILE_ATTRIBUTES && (dwAttr & FILE_ATTRIBUTE_READONLY))
            return "the file is read-only";
        if (fCreate && dwAttr == INVALID_FILE_ATTRIBUTES)
            return "its folder does not let files be created (read-only or not permitted)";
        return "access denied";
    case ERROR_TOO_MANY_OPEN_FILES:
        return "too many open files";
    default: {
        char sz[48];
        std::snprintf(sz, sizeof sz, "the system's error %lu", (unsigned long)dwError);
        return sz;
    }
    }
}

// The platform's mmio positions are signed 32 bits and its chunk sizes unsigned 32 bits: a
// rewrite cannot reach past 2 GiB, and nothing at all lies within reach past 4 GiB.
constexpr ULONGLONG kMostReadable = 0xFFFFFFFF;
constexpr ULONGLONG kMostRewritable = 0x7FFFFFFF;

}  // namespace

namespace {

// The tool's own writers go through this file procedure over the same handle: the platform's
// does not report a write that fails while its buffer is flushed (a full disk, /dev/full), so
// this one remembers the first failure (a flag beside its mark in adwInfo[1]) and its system
// error (adwInfo[2]). The platform does not hand the procedure back, so the mark tells.
constexpr DWORD kCheckedMark = 0x56584300;
constexpr DWORD kWriteFailedFlag = 1;
LRESULT CALLBACK CheckedIoProc(LPSTR pmi, UINT uMsg, LPARAM lParam1, LPARAM lParam2)
{
    auto *pinfo = reinterpret_cast<MMIOINFO *>(pmi);
    HANDLE hFile = reinterpret_cast<HANDLE>(ULONG_PTR(pinfo->adwInfo[0]));
    switch (uMsg) {
    case MMIOM_OPEN:
        pinfo->lDiskOffset = 0;
        return MMSYSERR_NOERROR;
    case MMIOM_CLOSE:
        return CloseHandle(hFile) && !(pinfo->adwInfo[1] & kWriteFailedFlag) ? MMSYSERR_NOERROR
                                                                             : MMIOERR_CANNOTCLOSE;
    case MMIOM_READ: {
        DWORD cb = 0;
        if (!ReadFile(hFile, reinterpret_cast<void *>(lParam1), DWORD(lParam2), &cb, nullptr))
            return -1;
        pinfo->lDiskOffset += LONG(cb);
        return LRESULT(cb);
    }
    case MMIOM_WRITE:
    case MMIOM_WRITEFLUSH: {
        DWORD cb = 0;
        const BOOL fOk = WriteFile(hFile, reinterpret_cast<const void *>(lParam1), DWORD(lParam2),
                                   &cb, nullptr);
        if (!fOk || cb != DWORD(lParam2)) {
            if (!(pinfo->adwInfo[1] & kWriteFailedFlag)) {
                pinfo->adwInfo[1] |= kWriteFailedFlag;
                pinfo->adwInfo[2] = fOk ? ERROR_DISK_FULL : GetLastError();
            }
            return -1;
        }
        pinfo->lDiskOffset += LONG(cb);
        return LRESULT(cb);
    }
    case MMIOM_SEEK: {
        const DWORD dwMethod = lParam2 == SEEK_CUR   ? FILE_CURRENT
                               : lParam2 == SEEK_END ? FILE_END
                                                     : FILE_BEGIN;
        const DWORD dwPos = SetFilePointer(hFile, LONG(lParam1), nullptr, dwMethod);
        if (dwPos == INVALID_SET_FILE_POINTER || dwPos > 0x7FFFFFFF)
            return -1;
        pinfo->lDiskOffset = LONG(dwPos);
        return LRESULT(dwPos);
    }
    default:
        return -1;
    }
}

}  // namespace

bool WriteFailed(HMMIO hmmio, DWORD *pdwError)
{
    MMIOINFO mi;
    std::memset(&mi, 0, sizeof mi);
    if (mmioGetInfo(hmmio, &mi, 0) != MMSYSERR_NOERROR ||
        (mi.adwInfo[1] & ~kWriteFailedFlag) != kCheckedMark)
        return false;
    *pdwError = mi.adwInfo[2];
    return (mi.adwInfo[1] & kWriteFailedFlag) != 0;
}

HMMIO OpenMmioFile(const char *pszPath, DWORD dwFlags, LONG cchBuffer, bool fChecked)
{
    const bool fCreate = (dwFlags & MMIO_CREATE) != 0;
    const bool fWrite = fCreate || (dwFlags & (MMIO_WRITE | MMIO_READWRITE)) != 0;
    const std::wstring w = WidePath(pszPath);
    // A file about to be rewritten or created is the command's alone: a second writer (or a
    // reader that would see it half-done) fails at once instead of interleaving. New files may
    // be removed while open, so that an interrupt can take them away.
    const DWORD dwShare = fCreate ? FILE_SHARE_DELETE : fWrite ? 0 : FILE_SHARE_READ;
    const DWORD dwAccess = fWrite ? GENERIC_READ | GENERIC_WRITE : GENERIC_READ;
    // A new file first: one that did not exist needs no look at its attributes, which under
    // Wine is another read of the whole folder for a name that is not there.
    HANDLE hFile = fCreate ? CreateFileW(w.c_str(), dwAccess, dwShare, nullptr, CREATE_NEW,
                                         FILE_ATTRIBUTE_NORMAL, nullptr)
                           : INVALID_HANDLE_VALUE;
    if (hFile == INVALID_HANDLE_VALUE) {
        const DWORD dwAttr = fWrite ? GetFileAttributesW(w.c_str()) : INVALID_FILE_ATTRIBUTES;
        if (dwAttr != INVALID_FILE_ATTRIBUTES &&
            (dwAttr & (FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_DIRECTORY)) ==
                FILE_ATTRIBUTE_READONLY) {
            Fail("cannot open %s: the file is read-only", pszPath);
            return nullptr;
        }
        hFile = CreateFileW(w.c_str(), dwAccess, dwShare, nullptr,
                            fCreate ? CREATE_ALWAYS : OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    }
    if (hFile == INVALID_HANDLE_VALUE) {
        const DWORD dwError = GetLastError();
        Fail("cannot %s %s: %s", fCreate ? "create" : "open", pszPath,
             OpenFailure(pszPath, dwError, fWrite, fCreate).c_str());
        return nullptr;
    }
    LARGE_INTEGER li;
    if (!GetFileSizeEx(hFile, &li)) {
        CloseHandle(hFile);
        Fail("cannot measure %s", pszPath);
        return nullptr;
    }
    const ULONGLONG cbFile = ULONGLONG(li.QuadPart);
    const ULONGLONG cbMost = fWrite ? kMostRewritable : kMostReadable;
    if (cbFile > cbMost) {
        CloseHandle(hFile);
        Fail("%s is %llu bytes: past %s, where the platform's 32-bit file positions cannot "
             "reach%s; it was left unchanged",
             pszPath, cbFile, fWrite ? "2 GiB" : "4 GiB", fWrite ? " to rewrite it" : "");
        return nullptr;
    }
    // Handed to mmio's own file procedure as an open file (adwInfo[0]), which closes it.
    MMIOINFO mi;
    std::memset(&mi, 0, sizeof mi);
    mi.cchBuffer = cchBuffer;
    mi.adwInfo[0] = DWORD(reinterpret_cast<ULONG_PTR>(hFile));
    if (fChecked) {
        mi.pIOProc = CheckedIoProc;
        mi.adwInfo[1] = kCheckedMark;
    }
    DWORD dwOpen = (dwFlags & ~(MMIO_CREATE | MMIO_WRITE)) | (fWrite ? MMIO_READWRITE : 0);
    HMMIO hmmio = mmioOpenA(nullptr, &mi, cchBuffer ? dwOpen | MMIO_ALLOCBUF : dwOpen);
    if (!hmmio) {
        CloseHandle(hFile);
        Fail("cannot open %s: %s", pszPath, MmioErrorText(mi.wErrorRet));
    }
    return hmmio;
}

const char *MmioErrorText(UINT wError)
{
    switch (wError) {
    case MMIOERR_FILENOTFOUND:
        return "file not found";
    case MMIOERR_OUTOFMEMORY:
        return "out of memory";
    case MMIOERR_CANNOTOPEN:
        return "cannot open the file";
    case MMIOERR_CANNOTCLOSE:
        return "cannot close the file";
    case MMIOERR_CANNOTREAD:
        return "read error";
    case MMIOERR_CANNOTWRITE:
        return "write error";
    case MMIOERR_CANNOTSEEK:
        return "seek error";
    case MMIOERR_CANNOTEXPAND:
        return "cannot expand the file";
    case MMIOERR_CHUNKNOTFOUND:
        return "chunk not found";
    case MMIOERR_PATHNOTFOUND:
        return "path not found";
    case MMIOERR_ACCESSDENIED:
        return "access denied";
    case MMIOERR_SHARINGVIOLATION:
        return "the file is in use";
    case MMIOERR_TOOMANYOPENFILES:
        return "too many open files";
    case MMIOERR_INVALIDFILE:
        return "invalid file";
    default:
        return "file I/O error";
    }
}

bool FindWaveChunk(HMMIO hmmio, const MMCKINFO &ckRiff, ULONGLONG cbFile, FOURCC ckid, MMCKINFO *pck)
{
    // The form ends where its size says, or with the file when the size runs past it (a
    // recorder writing to a pipe leaves 0xFFFFFFFF there).
    const ULONGLONG cbFormEnd = ULONGLONG(ckRiff.dwDataOffset) + ckRiff.cksize;
    const ULONGLONG cbEnd = cbFormEnd < cbFile ? cbFormEnd : cbFile;
    for (ULONGLONG pos = ULONGLONG(ckRiff.dwDataOffset) + 4; pos + 8 <= cbEnd;) {
        // mmio's positions are signed 32 bits.
        if (pos + 8 > 0x7FFFFFFF || mmioSeek(hmmio, LONG(pos), SEEK_SET) != LONG(pos))
            return false;
        DWORD adw[2];
        if (mmioRead(hmmio, reinterpret_cast<HPSTR>(adw), sizeof adw) != LONG(sizeof adw))
            return false;
        if (adw[0] == ckid) {
            std::memset(pck, 0, sizeof *pck);
            pck->ckid = ckid;
            pck->cksize = adw[1];
            pck->dwDataOffset = DWORD(pos + 8);
            return true;
        }
        pos += 8 + ULONGLONG(adw[1]) + (adw[1] & 1);
    }
    return false;
}

const char *FormatProblem(const WAVEFORMATEX *pwfx, DWORD cbFormat)
{
    if (cbFormat < sizeof(PCMWAVEFORMAT))
        return "its format chunk is shorter than a format record";
    if (pwfx->nChannels == 0)
        return "its format has no channels";
    if (pwfx->nSamplesPerSec == 0)
        return "its format has a sample rate of 0";
    if (pwfx->nBlockAlign == 0)
        return "its format has a block alignment of 0";
    if (pwfx->nAvgBytesPerSec == 0)
        return "its format has a byte rate of 0";
    if (pwfx->wFormatTag == WAVE_FORMAT_PCM) {
        const DWORD cbSample = (DWORD(pwfx->wBitsPerSample) + 7) / 8;
        if (pwfx->wBitsPerSample == 0 || pwfx->nBlockAlign != pwfx->nChannels * cbSample)
            return "its PCM format's block alignment does not match its channels and sample "
                   "width";
        if (pwfx->nAvgBytesPerSec != ULONGLONG(pwfx->nSamplesPerSec) * pwfx->nBlockAlign)
            return "its PCM format's byte rate does not match its rate and block alignment";
        return nullptr;
    }
    const DWORD cbExtra = cbFormat < sizeof(WAVEFORMATEX) ? 0 : cbFormat - sizeof(WAVEFORMATEX);
    if (pwfx->cbSize > cbExtra)
        return "its format's extra size runs past its format chunk";
    return nullptr;
}

bool OpenWaveReader(const char *pszPath, WaveReader *pwr)
{
    std::memset(pwr, 0, sizeof *pwr);
    pwr->hmmio = OpenMmioFile(pszPath, MMIO_READ, kFileBufferBytes);
    if (!pwr->hmmio)
        return false;

    const char *pszProblem = nullptr;
    MMCKINFO ckFmt;
    pwr->ckRiff.fccType = kWave;
    // From the file's size in 64 bits: mmio's own seek to the end wraps past 2 GiB.
    const long long llFile = FileBytes(pszPath);
    const ULONGLONG cbFile = llFile < 0 ? 0 : ULONGLONG(llFile);
    if (llFile < 0)
        pszProblem = "cannot be measured";
    else if (mmioDescend(pwr->hmmio, &pwr->ckRiff, nullptr, MMIO_FINDRIFF) != MMSYSERR_NOERROR)
        pszProblem = "is not a wave file (no RIFF WAVE form)";
    else if (!FindWaveChunk(pwr->hmmio, pwr->ckRiff, cbFile, kFmt, &ckFmt))
        pszProblem = "has no format chunk";
    else if (ckFmt.cksize < sizeof pwr->wFormatTag)
        pszProblem = "has a damaged format chunk";
    if (!pszProblem) {
        // The whole record is checked; only the PCM fields are kept.
        std::vector<BYTE> ab(ckFmt.cksize < 0x10000 ? ckFmt.cksize : 0x10000);
        ab.resize(ab.size() < sizeof(WAVEFORMATEX) ? sizeof(WAVEFORMATEX) : ab.size(), 0);
        const LONG cbWant = LONG(ckFmt.cksize < 0x10000 ? ckFmt.cksize : 0x10000);
        if (mmioRead(pwr->hmmio, reinterpret_cast<HPSTR>(ab.data()), cbWant) != cbWant)
            pszProblem = "has a damaged format chunk";
        std::memcpy(&pwr->wFormatTag, ab.data(), sizeof pwr->wFormatTag);
        std::memcpy(&pwr->pwf, ab.data(), sizeof pwr->pwf);
        const char *pszFormat = pszProblem ? nullptr
                                           : FormatProblem(reinterpret_cast<const WAVEFORMATEX *>(
                                                               ab.data()),
                                                           DWORD(cbWant));
        if (pszFormat) {
            Fail("%s cannot be converted: %s", pszPath, pszFormat);
            CloseWaveReader(pwr);
            return false;
        }
    }
    if (!pszProblem && !FindWaveChunk(pwr->hmmio, pwr->ckRiff, cbFile, kData, &pwr->ckData))
        pszProblem = "has no data chunk";
    if (!pszProblem) {
        DWORD dwStart = pwr->ckData.dwDataOffset;
        ULONGLONG cbAfter = cbFile > dwStart ? cbFile - dwStart : 0;
        pwr->cbDataHeld = DWORD(cbAfter < pwr->ckData.cksize ? cbAfter : pwr->ckData.cksize);
        pwr->fUnfinished = ULONGLONG(pwr->ckRiff.dwDataOffset) + pwr->ckRiff.cksize > cbFile ||
                           cbAfter < pwr->ckData.cksize;
    }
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

long long FileBytes(const char *pszPath)
{
    WIN32_FILE_ATTRIBUTE_DATA fad;
    if (!GetFileAttributesExW(WidePath(pszPath).c_str(), GetFileExInfoStandard, &fad))
        return -1;
    return (long long)(ULONGLONG(fad.nFileSizeHigh) << 32 | fad.nFileSizeLow);
}

ULONGLONG WaveFileBytes(ULONGLONG cbData)
{
    return kHeaderBytes + cbData + (cbData & 1);
}

bool OpenWaveWriter(OutputFile *pOut, const PCMWAVEFORMAT &pwf, WaveWriter *pww)
{
    std::memset(pww, 0, sizeof *pww);
    const char *pszPath = pOut->path();
    pww->pOut = pOut;
    pww->pszPath = pszPath;
    pww->hmmio = pOut->Create(kFileBufferBytes, true);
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
        Fail("cannot write the header of %s: %s", pszPath,
             WriteFailure(pszPath, pww->hmmio).c_str());
        AbandonWaveWriter(pww);
    }
    return fOk;
}

bool WriteWaveData(WaveWriter *pww, const BYTE *pb, DWORD cb)
{
    if (cb == 0)
        return true;
    if (WaveFileBytes(ULONGLONG(pww->cbData) + cb) > kMaxWaveFileBytes) {
        Fail("%s would pass %llu bytes, the most a wave file written here can hold", pww->pszPath,
             kMaxWaveFileBytes);
        AbandonWaveWriter(pww);
        return false;
    }
    if (mmioWrite(pww->hmmio, reinterpret_cast<HPSTR>(const_cast<BYTE *>(pb)), LONG(cb)) !=
        LONG(cb)) {
        Fail("cannot write %s: %s", pww->pszPath, WriteFailure(pww->pszPath, pww->hmmio).c_str());
        AbandonWaveWriter(pww);
        return false;
    }
    pww->cbData += cb;
    return true;
}

bool CloseWaveWriter(WaveWriter *pww)
{
    // The ascents take the sizes from the position; one that disagrees with what was written
    // would be written into the file as it is.
    const DWORD cbEnd = pww->ckData.dwDataOffset + pww->cbData;
    const DWORD cbForm = cbEnd + (pww->cbData & 1) - 8;
    LONG lPos = mmioSeek(pww->hmmio, 0, SEEK_CUR);
    if (lPos < 0 || DWORD(lPos) != cbEnd) {
        Fail("%s: the file position is %ld after %lu bytes of samples", pww->pszPath, (long)lPos,
             (unsigned long)pww->cbData);
        AbandonWaveWriter(pww);
        return false;
    }
    // The data chunk was created with size 0, so its ascent always rewrites the size field,
    // and with it the platform writes the pad byte of an odd size.
    pww->ckData.dwFlags |= MMIO_DIRTY;
    bool fOk = mmioAscend(pww->hmmio, &pww->ckData, 0) == MMSYSERR_NOERROR;
    pww->ckRiff.dwFlags |= MMIO_DIRTY;
    fOk = fOk && mmioAscend(pww->hmmio, &pww->ckRiff, 0) == MMSYSERR_NOERROR;
    if (fOk && (pww->ckData.cksize != pww->cbData || pww->ckRiff.cksize != cbForm ||
                mmioSeek(pww->hmmio, 0, SEEK_CUR) != LONG(cbForm + 8))) {
        Fail("%s: the chunk sizes came out as %lu (data) and %lu (RIFF) for %lu bytes of "
             "samples",
             pww->pszPath, (unsigned long)pww->ckData.cksize, (unsigned long)pww->ckRiff.cksize,
             (unsigned long)pww->cbData);
        AbandonWaveWriter(pww);
        return false;
    }
    if (!fOk) {
        Fail("cannot finish %s: %s", pww->pszPath, WriteFailure(pww->pszPath, pww->hmmio).c_str());
        AbandonWaveWriter(pww);
        return false;
    }
    fOk = FinishOutput(pww->hmmio, pww->pszPath, (long long)cbForm + 8);
    pww->hmmio = nullptr;
    return fOk;
}

void AbandonWaveWriter(WaveWriter *pww)
{
    if (pww->hmmio)
        mmioClose(pww->hmmio, 0);
    pww->hmmio = nullptr;
}

std::string WriteFailure(const char *pszPath, HMMIO hmmio)
{
    DWORD dwError = 0;
    if (hmmio && WriteFailed(hmmio, &dwError) &&
        (dwError == ERROR_DISK_FULL || dwError == ERROR_HANDLE_DISK_FULL))
        return "the disk is full";
    // The free space of the file's own folder, as the path reaches it.
    const std::wstring w = WidePath(pszPath);
    wchar_t wszFull[MAX_PATH];
    wchar_t *pwszName = nullptr;
    const DWORD cch = GetFullPathNameW(w.c_str(), MAX_PATH, wszFull, &pwszName);
    if (cch > 0 && cch < MAX_PATH && pwszName)
        *pwszName = L'\0';
    ULARGE_INTEGER uFree, uTotal, uTotalFree;
    if (cch > 0 && cch < MAX_PATH && GetDiskFreeSpaceExW(wszFull, &uFree, &uTotal, &uTotalFree) &&
        uFree.QuadPart < 65536)
        return "the disk is full";
    return "a write failed";
}

std::string DiskNote(const char *pszPath)
{
    const std::string str = WriteFailure(pszPath);
    return str == "the disk is full" ? "; the disk is full" : "";
}

bool IsDiskFile(HMMIO hmmio)
{
    MMIOINFO mi;
    std::memset(&mi, 0, sizeof mi);
    if (mmioGetInfo(hmmio, &mi, 0) != MMSYSERR_NOERROR ||
        (mi.fccIOProc != FOURCC_DOS && (mi.adwInfo[1] & ~kWriteFailedFlag) != kCheckedMark))
        return false;
    return GetFileType(reinterpret_cast<HANDLE>(ULONG_PTR(mi.adwInfo[0]))) == FILE_TYPE_DISK;
}

bool FinishOutput(HMMIO hmmio, const char *pszPath, long long cbExpected)
{
    if (!IsDiskFile(hmmio))
        cbExpected = -1;
    // mmio reports neither a failed flush of its buffer on close nor one of the file procedure
    // under it, so the flush is asked for first and the disk's size checked last.
    bool fOk = mmioFlush(hmmio, 0) == MMSYSERR_NOERROR;
    DWORD dwError = 0;
    const bool fWriteFailed = WriteFailed(hmmio, &dwError);
    fOk = mmioClose(hmmio, 0) == MMSYSERR_NOERROR && fOk && !fWriteFailed;
    const long long cbFile = FileBytes(pszPath);
    if (fOk && cbExpected >= 0 && cbFile != cbExpected)
        fOk = false;
    if (fOk)
        return true;
    const bool fFull = dwError == ERROR_DISK_FULL || dwError == ERROR_HANDLE_DISK_FULL;
    const std::string strWhy = fFull ? "the disk is full" : WriteFailure(pszPath);
    if (cbExpected >= 0)
        Fail("cannot finish %s: %s (%lld of %lld bytes on disk)", pszPath, strWhy.c_str(), cbFile,
             cbExpected);
    else
        Fail("cannot finish %s: %s", pszPath, strWhy.c_str());
    return false;
}

bool SameFile(const char *pszA, const char *pszB)
{
    BY_HANDLE_FILE_INFORMATION info[2];
    const char *apsz[2] = {pszA, pszB};
    for (int i = 0; i < 2; ++i) {
        HANDLE h = CreateFileW(WidePath(apsz[i]).c_str(), 0,
                               FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                               OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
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
