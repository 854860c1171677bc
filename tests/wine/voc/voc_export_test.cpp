// The wave-to-voice export through its export: the voice files it writes, byte by byte, and
// every failure shown in its box.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "voc/voc_fixture.h"

using namespace voctest;

namespace {

// The voice file of the data: the header, kind-9 blocks of at most 0xFFFFF3 data bytes with
// the source's parameters, the terminator.
Bytes VoiceFile(const PCMWAVEFORMAT &wf, const Bytes &data)
{
    Bytes out = voc::Header();
    // The 24-bit length field counts 12 parameter bytes besides the data, so 0xFFFFF3 is the most
    // one block can hold: 0xFFFFF3 + 12 = 0xFFFFFF. Empty data gives no block at all, just header
    // and terminator.
    const size_t cbMost = 0xFFFFF3;
    for (size_t off = 0; off < data.size(); off += cbMost) {
        size_t cb = std::min(cbMost, data.size() - off);
        Bytes piece(data.begin() + static_cast<std::ptrdiff_t>(off),
                    data.begin() + static_cast<std::ptrdiff_t>(off + cb));
        // 16-bit samples carry format code 4 and 8-bit ones 0.
        Bytes block = voc::SoundNew(wf.wf.nSamplesPerSec, BYTE(wf.wBitsPerSample),
                                    BYTE(wf.wf.nChannels), wf.wBitsPerSample == 16 ? 4 : 0, piece);
        out.insert(out.end(), block.begin(), block.end());
    }
    out.push_back(0);
    return out;
}

struct VoiceRow {
    const char *pszWhat;
    PCMWAVEFORMAT wf;
    size_t cbData;
};

}  // namespace

TEST(VocExport, WritesTheVoiceFileOfTheWaveData)
{
    // The last row needs two blocks: the first is full at 0xFFFFF3 bytes, the second holds one
    // byte and has length 13, so the file comes to 26 + 16 + 0xFFFFF3 + 16 + 1 + 1 bytes.
    const VoiceRow rows[] = {
        {"16-bit stereo, 1000 bytes", PcmWaveFormat(2, 44100, 16), 1000},
        {"8-bit mono, odd count", PcmWaveFormat(1, 22050, 8), 777},
        {"one byte more than a block holds", PcmWaveFormat(1, 11025, 8), 0xFFFFF3 + 1},
    };
    for (const VoiceRow &row : rows) {
        SCOPED_TRACE(row.pszWhat);
        Bytes data = voc::Samples(row.cbData, 3);
        Outcome run = RunExport(WaveFile(row.wf, data), row.wf);
        ASSERT_TRUE(run.fOpened);
        EXPECT_EQ(run.fResult, TRUE);
        EXPECT_TRUE(run.boxes.empty()) << Describe(run.boxes);
        Bytes expected = VoiceFile(row.wf, data);
        ASSERT_EQ(run.dst.size(), expected.size());
        EXPECT_TRUE(run.dst == expected);
    }
    // The worked case in figures: 26 + 16 + 1000 + 1 bytes, one block of length 1012.
    Bytes data = voc::Samples(1000);
    Outcome run = RunExport(WaveFile(PcmWaveFormat(2, 44100, 16), data),
                            PcmWaveFormat(2, 44100, 16));
    ASSERT_EQ(run.dst.size(), 1043u);
    // The offsets include the 26 header bytes: the kind at 26, the 24-bit length at 27, the rate
    // at 30, the bits at 34, the channels at 35 and the format code at 36. The samples begin at
    // 42.
    EXPECT_EQ(run.dst[26], 9);
    EXPECT_EQ(Get24(run.dst, 27), 1012u);
    EXPECT_EQ(Get32(run.dst, 30), 44100u);
    EXPECT_EQ(run.dst[34], 16);
    EXPECT_EQ(run.dst[35], 2);
    EXPECT_EQ(Get16(run.dst, 36), 4);
    EXPECT_EQ(run.dst.back(), 0);
}

namespace {

// The export meets the format twice, through pwfxSrc (wf) and in the file's own fmt chunk (wave).
// The rows for message 81 change just the first and keep a valid file, so the refusal must come
// from what the host says.
struct ExportFailureRow {
    const char *pszWhat;
    PCMWAVEFORMAT wf;  // what the host says the source holds
    Bytes wave;
    Dest dest;
    WORD wMessage;
    long long cbDst;  // the voice file's size afterwards; -1 when not looked at
    bool fSourceUntouched;
};

// The RIFF size counts the WAVE tag and the chunks, but not the 8 bytes up to its own end. Chunks
// are joined as they come, with no pad byte, so they have to be passed with even lengths.
Bytes WaveWithChunks(std::initializer_list<Bytes> chunks)
{
    Bytes body;
    PutText(body, "WAVE");
    for (const Bytes &chunk : chunks)
        body.insert(body.end(), chunk.begin(), chunk.end());
    Bytes b;
    PutText(b, "RIFF");
    Put32(b, DWORD(body.size()));
    b.insert(b.end(), body.begin(), body.end());
    return b;
}

Bytes FmtChunk(const PCMWAVEFORMAT &wf)
{
    return vxtest::Chunk({"fmt ", vxtest::FmtBytes(wf)});
}

}  // namespace

TEST(VocExport, FailureShowsItsMessageAndReturnsZero)
{
    const PCMWAVEFORMAT wf = PcmWaveFormat(1, 11025, 8);
    const Bytes good = WaveFile(wf, voc::Samples(100));
    Bytes emptyData;
    PutText(emptyData, "data");
    Put32(emptyData, 0);
    // Messages 61 to 63 leave the voice file empty: the data chunk is looked for before anything
    // is written. With 500 of the 1000 claimed bytes present, the file header (26) and the block
    // header (16) are already out when the read fails, which makes 42 bytes and no terminator.
    const ExportFailureRow rows[] = {
        {"not PCM", PcmWaveFormat(1, 11025, 4, 2), good, Dest::Create, 81, 0, true},
        {"12-bit PCM", PcmWaveFormat(1, 11025, 12), good, Dest::Create, 81, 0, true},
        {"24-bit PCM", PcmWaveFormat(2, 44100, 24), good, Dest::Create, 81, 0, true},
        // A block's channel count is one byte.
        {"256 channels", PcmWaveFormat(256, 11025, 8), good, Dest::Create, 81, 0, true},
        {"no channels", PcmWaveFormat(0, 11025, 8), good, Dest::Create, 81, 0, true},
        {"not a RIFF file", wf,
         Cat({Bytes{'R', 'I', 'F', 'X'}, Bytes(good.begin() + 4, good.end())}), Dest::Create, 61, 0,
         false},
        {"no data chunk", wf, WaveWithChunks({FmtChunk(wf)}), Dest::Create, 62, 0, false},
        {"empty data chunk", wf, WaveWithChunks({FmtChunk(wf), emptyData}), Dest::Create, 63, 0,
         false},
        {"data cut short", wf, WaveFile(wf, voc::Samples(500), 1000), Dest::Create, 70, 42, false},
        {"voice file cannot be written", wf, good, Dest::ReadOnly, 71, 0, false},
    };
    for (const ExportFailureRow &row : rows) {
        SCOPED_TRACE(row.pszWhat);
        Plan plan;
        plan.strSrcName = "HELLO.WAV";
        plan.dest = row.dest;
        Outcome run = RunExport(row.wave, row.wf, plan);
        ASSERT_TRUE(run.fOpened);
        EXPECT_EQ(run.fResult, FALSE);
        ASSERT_EQ(run.boxes.size(), 1u) << Describe(run.boxes);
        EXPECT_EQ(run.boxes[0].caption, ErrorCaption()) << Utf8(run.boxes[0].caption);
        EXPECT_EQ(run.boxes[0].text, MessageText(row.wMessage)) << Utf8(run.boxes[0].text);
        EXPECT_EQ(run.boxes[0].hwndOwner, run.hwndHost);
        if (row.cbDst >= 0) {
            EXPECT_EQ(static_cast<long long>(run.dst.size()), row.cbDst);
        }
        // A freshly opened source stands at 0, so a position still at 0 fits a refusal made from
        // wf alone.
        if (row.fSourceUntouched) {
            EXPECT_EQ(run.lSrcPosition, 0) << "the source is not read";
        }
    }
}
