// RIFF files built in memory from rows of (id, bytes), and the PCM wave files and format
// records the tests of both suites start from.
#pragma once
#include <initializer_list>
#include <vector>

#include "bytes.h"

namespace vxtest {

// A header whose size field says cksize, whatever follows (damaged and huge sizes).
inline Bytes Header(const char *ckid, DWORD cksize)
{
    return Cat({Text(ckid), LE32(cksize)});
}

struct ChunkRow {
    const char *ckid;
    Bytes data;
};

// A chunk: header with the data's size, the data, a zero pad byte after an odd size.
inline Bytes Chunk(const ChunkRow &row)
{
    Bytes out = Cat({Header(row.ckid, DWORD(row.data.size())), row.data});
    if (row.data.size() & 1)
        out.push_back(0);
    return out;
}

// Rows laid out as chunks, each padded to an even length.
inline Bytes Chunks(const std::vector<ChunkRow> &rows)
{
    Bytes out;
    for (const ChunkRow &row : rows) {
        Bytes chunk = Chunk(row);
        out.insert(out.end(), chunk.begin(), chunk.end());
    }
    return out;
}

// The data of a RIFF or LIST chunk: its type, then each row as a chunk.
inline Bytes Form(const char *fccType, const std::vector<ChunkRow> &rows)
{
    return Cat({Text(fccType), Chunks(rows)});
}

inline Bytes Form(const char *fccType, std::initializer_list<ChunkRow> rows)
{
    return Form(fccType, std::vector<ChunkRow>(rows));
}

inline Bytes Riff(const char *fccType, const std::vector<ChunkRow> &rows)
{
    return Chunk({"RIFF", Form(fccType, rows)});
}

inline Bytes Riff(const char *fccType, std::initializer_list<ChunkRow> rows)
{
    return Riff(fccType, std::vector<ChunkRow>(rows));
}

// RIFF WAVE holding the rows.
inline Bytes WaveFile(const std::vector<ChunkRow> &rows)
{
    return Riff("WAVE", rows);
}

inline Bytes WaveFile(std::initializer_list<ChunkRow> rows)
{
    return Riff("WAVE", std::vector<ChunkRow>(rows));
}

// A PCM record (or one of another tag with the same fields): frames of nChannels samples of
// whole bytes.
inline PCMWAVEFORMAT PcmWaveFormat(WORD nChannels, DWORD nSamplesPerSec, WORD wBitsPerSample,
                                   WORD wFormatTag = WAVE_FORMAT_PCM)
{
    PCMWAVEFORMAT wf{};
    wf.wf.wFormatTag = wFormatTag;
    wf.wf.nChannels = nChannels;
    wf.wf.nSamplesPerSec = nSamplesPerSec;
    wf.wf.nBlockAlign = WORD(nChannels * wBitsPerSample / 8);
    wf.wf.nAvgBytesPerSec = nSamplesPerSec * wf.wf.nBlockAlign;
    wf.wBitsPerSample = wBitsPerSample;
    return wf;
}

// The record's 16 bytes as a fmt chunk holds them.
inline Bytes FmtBytes(const PCMWAVEFORMAT &wf)
{
    Bytes b;
    Put16(b, wf.wf.wFormatTag);
    Put16(b, wf.wf.nChannels);
    Put32(b, wf.wf.nSamplesPerSec);
    Put32(b, wf.wf.nAvgBytesPerSec);
    Put16(b, wf.wf.nBlockAlign);
    Put16(b, wf.wBitsPerSample);
    return b;
}

// The 44 bytes in front of a wave file's cbData samples, whose RIFF size counts the samples and
// their pad byte (so cbData stays below 0xFFFFFFD4).
inline Bytes WaveHeader(const PCMWAVEFORMAT &wf, DWORD cbData)
{
    return Cat({Header("RIFF", 36 + cbData + (cbData & 1)), Text("WAVE"), Header("fmt ", 16),
                FmtBytes(wf), Header("data", cbData)});
}

// RIFF WAVE { fmt (16 bytes), data } with the data's pad byte. cbDataField, when not ~0, is
// written as the data chunk's size whatever follows; the RIFF size counts the bytes present.
inline Bytes WaveFile(const PCMWAVEFORMAT &wf, const Bytes &data, DWORD cbDataField = ~0u)
{
    const DWORD cbData = DWORD(data.size());
    const Bytes pad(cbData & 1, 0);
    return Cat({Header("RIFF", 36 + cbData + DWORD(pad.size())), Text("WAVE"), Header("fmt ", 16),
                FmtBytes(wf), Header("data", cbDataField == ~0u ? cbData : cbDataField), data, pad});
}

}  // namespace vxtest
