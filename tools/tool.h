// Shared pieces of the command-line host vxwflt.exe: the subcommands, argument helpers and
// the wave file reading and writing that several subcommands use.
#pragma once
#include <vxwflt.h>

#include <mmreg.h>

#include <string>

#include "output_file.h"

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
    // A size runs past the end of the file: a recorder that could not seek back (it wrote to a
    // pipe) left 0xFFFFFFFF, or the file was cut.
    bool fUnfinished;
};

// Finds a chunk of the form by its chunk headers, summed in 64 bits: a size that runs past the
// end of the file (cbFile bytes) ends with the file. Leaves the file at the chunk's data.
bool FindWaveChunk(HMMIO hmmio, const MMCKINFO &ckRiff, ULONGLONG cbFile, FOURCC ckid,
                   MMCKINFO *pck);
// What keeps a format record (read from cbFormat bytes of a fmt chunk, with room for cbSize
// behind it) from the converters, or null: channels, rate, block alignment and byte rate must
// be nonzero, the extra bytes inside the chunk, and a PCM record's fields agree with each other.
// The library holds a source format to the same rules before the ACM sees it.
const char *FormatProblem(const WAVEFORMATEX *pwfx, DWORD cbFormat);

// A wave file being written: RIFF WAVE with fmt and data chunks whose sizes are fixed by
// CloseWaveWriter.
struct WaveWriter {
    HMMIO hmmio;
    OutputFile *pOut;  // removes the file unless the command keeps it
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
// "; the disk is full" when the drive of the path has no room left (for the message of a
// library's failure), else empty.
std::string DiskNote(const char *pszPath);
// True when the handle is a file on a disk (not a device such as NUL or /dev/full).
bool IsDiskFile(HMMIO hmmio);
// Flushes and closes a file the command wrote, and checks that the disk took it: false (after
// printing what happened, naming a full disk) when the flush or close fails, or when the file
// on disk is not the cbExpected bytes written (-1: not known).
bool FinishOutput(HMMIO hmmio, const char *pszPath, long long cbExpected = -1);
// The message for a write that failed: names a full disk when the handle's procedure saw one
// or the file's drive has no room.
std::string WriteFailure(const char *pszPath, HMMIO hmmio = nullptr);

// Each of these prints its own message on failure and returns false. A reader is then closed;
// a writer's file is closed and left to its OutputFile, which removes it.
bool OpenWaveReader(const char *pszPath, WaveReader *pwr);
void CloseWaveReader(WaveReader *pwr);
bool OpenWaveWriter(OutputFile *pOut, const PCMWAVEFORMAT &pwf, WaveWriter *pww);
// Refuses data that would take the file past kMaxWaveFileBytes.
bool WriteWaveData(WaveWriter *pww, const BYTE *pb, DWORD cb);
// Ascends the data and RIFF chunks with their sizes marked dirty, checks that the position
// and the sizes agree with what was written, then flushes and closes the file and checks that
// it holds every byte on disk (a full disk may only show in the last flush or close).
bool CloseWaveWriter(WaveWriter *pww);
// Closes a file left by a failure.
void AbandonWaveWriter(WaveWriter *pww);

// A UTF-8 path as the wide-character name the file APIs take.
std::wstring WidePath(const char *pszUtf8);

// Opens a file (UTF-8 name) through a handle of the wide-character file APIs that mmio's own
// file procedure takes over, unbuffered (as hosts keep files for the library) unless given a
// buffer size. A file opened to be written (MMIO_WRITE or MMIO_READWRITE) is held for
// exclusive use; MMIO_CREATE makes it anew. A file longer than the platform's 32-bit positions
// reach (4 GiB to read, 2 GiB to rewrite) is refused. Prints what went wrong and answers null.
// fChecked: through the tool's own file procedure over the handle, which remembers a failed
// write (see WriteFailed); only for the tool's own writers, the library wants the platform's.
HMMIO OpenMmioFile(const char *pszPath, DWORD dwFlags, LONG cchBuffer = 0, bool fChecked = false);
// True when a write through a handle opened with fChecked failed; *pdwError the system's error.
bool WriteFailed(HMMIO hmmio, DWORD *pdwError);

// The text of an mmio result code.
const char *MmioErrorText(UINT wError);

// True when the two paths name the same file (compared by full path, case-insensitively).
bool SameFile(const char *pszA, const char *pszB);
