// What the ACM tests share: wave files built in code, one conversion through the DLL as a host
// makes it, the output's chunks, reference conversions through the platform's ACM directly,
// signal measures, and replacement of the DLL's imports by test doubles.
#pragma once
#include <windows.h>
#include <mmsystem.h>
#include <mmreg.h>
#include <msacm.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include <vxwflt.h>

#include "common/riff_io_cases.h"
#include "common/files.h"
#include "common/wave_builder.h"
#include "harness.h"

namespace acm {

using riff_cases::Bytes;
using riff_cases::Cat;
using riff_cases::Chunk;
using riff_cases::ChunkRow;
using riff_cases::Header;
using riff_cases::LE32;
using riff_cases::Text;

constexpr WORD kTagIma = 0x0011;
constexpr WORD kTagMsAdpcm = 0x0002;
constexpr WORD kTagAlaw = 0x0006;
constexpr WORD kTagUlaw = 0x0007;
constexpr WORD kTagGsm = 0x0031;

// A format record's bytes: 16 for PCM, 18 plus cbSize otherwise.
DWORD FormatSize(const WAVEFORMATEX *pwfx);
Bytes FormatBytes(const WAVEFORMATEX *pwfx);
inline const WAVEFORMATEX *AsFormat(const Bytes &b)
{
    return reinterpret_cast<const WAVEFORMATEX *>(b.data());
}
// A PCM record (18 bytes, cbSize 0).
Bytes PcmFormat(WORD nChannels, WORD nBits, DWORD nRate);
// What the ACM suggests for the tag from the source: the record, or empty when it refuses.
Bytes Suggest(const Bytes &src, WORD wTag, MMRESULT *pmmr = nullptr);

// Frames of 16-bit PCM, each channel its own mix of two tones, at about half of full scale.
Bytes Tones(WORD nChannels, DWORD nRate, size_t nFrames);
// 8-bit unsigned PCM ramps, each channel distinct.
Bytes Ramps8(WORD nChannels, size_t nFrames);
std::vector<short> Samples16(const Bytes &b);
// Signal-to-noise ratio of got against want in dB, over the frames both hold; the lengths
// must match for the figure to mean anything and are checked by the callers.
double SnrDb(const std::vector<short> &want, const std::vector<short> &got);

// A wave file: RIFF WAVE with the rows as chunks in order.
using vxtest::WaveFile;

// The chunks of a written file: valid when the file is one RIFF WAVE form whose size field
// and chunks fill the file exactly.
struct ParsedChunk {
    std::string id;
    Bytes data;
};
struct ParsedWave {
    bool fValid = false;
    std::string problem;
    std::vector<ParsedChunk> chunks;
    const Bytes *Find(const char *pszId) const;  // the first chunk with the ID, or null
};
ParsedWave ParseWave(const Bytes &file);
// "DISP plst fmt  data" for messages.
std::string IdList(const ParsedWave &w);

struct ConvertResult {
    MMRESULT mmr = 0;
    Bytes output;          // the destination file after the call
    bool fDstSet = false;  // pwfxDst changed from the sentinel the test put there
    bool fDstNull = false;
    Bytes dstFormat;       // the block's first FormatSize bytes when it was handed over
    SIZE_T cbDstBlock = 0; // GlobalSize of the block
};

// Writes the input to a scratch file, opens both files with mmioOpenA as a host does, calls
// vxWFLTConvertWAV and frees the destination format block the host receives.
ConvertResult ConvertWave(const Bytes &input, const Bytes &srcFormat, DWORD wTag,
                          HWND hwndOwner = nullptr);
// The same with an input file already on disk.
ConvertResult ConvertWaveFile(const std::string &strInput, const Bytes &srcFormat, DWORD wTag,
                              HWND hwndOwner = nullptr);

// The whole input converted in one call of the platform's ACM: whole blocks only, as the
// platform's codecs take them.
Bytes ReferenceConvert(const Bytes &srcFormat, const Bytes &dstFormat, const Bytes &in);

// A file's bytes, and one written.
using vxtest::ReadFileBytes;
void WriteFileBytes(const std::string &strPath, const Bytes &b);
// The format record of a wave file's fmt chunk (whole), and its data chunk.
bool ReadWave(const std::string &strPath, Bytes *pFormat, Bytes *pData);

// This thread's visible dialogs (#32770), the progress dialog among them while it is up.
std::vector<HWND> ThreadDialogs();

} // namespace acm
