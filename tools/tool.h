// Shared pieces of the command-line host vxwflt.exe: the subcommands, argument helpers and
// the wave file reading and writing that several subcommands use.
#pragma once
#include <vxwflt.h>

#include <string>

struct Invocation;

// The commands, as the command table in vxwflt.cpp runs them (cli.h). Each returns the
// process exit code.
int RunPcm(const Invocation &inv);
int RunVocInfo(const Invocation &inv);
int RunVoc2Wav(const Invocation &inv);
int RunWav2Voc(const Invocation &inv);
int RunFormats(const Invocation &inv);
int RunConvert(const Invocation &inv);
int RunChoose(const Invocation &inv);
int RunChunksPreserve(const Invocation &inv);
int RunChunksRestore(const Invocation &inv);
int RunAnnotShow(const Invocation &inv);
int RunAnnotSet(const Invocation &inv);

// Prints "vxwflt: <message>" to stderr and returns 1, the exit code of a failure of the work.
int Fail(const char *pszFormat, ...) __attribute__((format(printf, 1, 2)));

// A decimal number of at most nine digits with nothing after it; false otherwise.
bool ParseCount(const char *psz, DWORD *pdw);

// "mono", "stereo" or "N channels" for messages.
const char *ChannelName(WORD nChannels);

// A wave file opened for reading and positioned at the start of its data chunk.
struct WaveReader {
    HMMIO hmmio;
    WORD wFormatTag;
    PCMWAVEFORMAT pwf;  // meaningful when wFormatTag is WAVE_FORMAT_PCM
    MMCKINFO ckRiff;
    MMCKINFO ckData;
    DWORD cbDataHeld;  // what the file holds of the data chunk: less than its size when cut
};

// A wave file being written: RIFF WAVE with fmt and data chunks whose sizes are fixed by
// CloseWaveWriter.
struct WaveWriter {
    HMMIO hmmio;
    const char *pszPath;
    MMCKINFO ckRiff;
    MMCKINFO ckData;
    DWORD cbData;
};

// The platform's mmio keeps file positions in a signed 32-bit LONG: past this size the ascents
// compute and write wrong chunk sizes, so no wave file the tool writes may be larger.
constexpr ULONGLONG kMaxWaveFileBytes = 0x7FFFFFFF;
// The size of the file that CloseWaveWriter leaves for cbData bytes of samples.
ULONGLONG WaveFileBytes(ULONGLONG cbData);
// A file's size in 64 bits (mmio's own seek to the end wraps past 2 GiB); -1 when unknown.
long long FileBytes(const char *pszPath);

// Each of these prints its own message on failure and returns false. A reader is then closed;
// a writer's file is closed and deleted, so that no wave file with wrong sizes is left.
bool OpenWaveReader(const char *pszPath, WaveReader *pwr);
void CloseWaveReader(WaveReader *pwr);
bool OpenWaveWriter(const char *pszPath, const PCMWAVEFORMAT &pwf, WaveWriter *pww);
// Refuses data that would take the file past kMaxWaveFileBytes.
bool WriteWaveData(WaveWriter *pww, const BYTE *pb, DWORD cb);
// Ascends the data and RIFF chunks with their sizes marked dirty, checks that the position
// and the sizes agree with what was written, then closes the file.
bool CloseWaveWriter(WaveWriter *pww);
// Closes and deletes a file left by a failure.
void AbandonWaveWriter(WaveWriter *pww);

// A UTF-8 path as the wide-character name the file APIs take.
std::wstring WidePath(const char *pszUtf8);

// Opens a file (UTF-8 name) through a handle of the wide-character file APIs that mmio's own
// file procedure takes over, unbuffered (as hosts keep files for the library) unless given a
// buffer size. A file opened to be written (MMIO_WRITE or MMIO_READWRITE) is held for
// exclusive use; MMIO_CREATE makes it anew. A file longer than the platform's 32-bit positions
// reach (4 GiB to read, 2 GiB to rewrite) is refused. Prints what went wrong and answers null.
HMMIO OpenMmioFile(const char *pszPath, DWORD dwFlags, LONG cchBuffer = 0);

// The text of an mmio result code.
const char *MmioErrorText(UINT wError);

// True when the two paths name the same file (compared by full path, case-insensitively).
bool SameFile(const char *pszA, const char *pszB);
