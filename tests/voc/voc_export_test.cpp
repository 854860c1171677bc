// The export's file steps over wave files built in memory, the voice files read back byte by
// byte and through the voice reader.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include <vxwflt.h>

#include "common/mem_file.h"
#include "common/voc_builder.h"
#include "common/wave_builder.h"
#include "frame/global_block.h"
#include "voc/voc_blocks.h"
#include "voc/voc_export.h"

namespace {

using voc::Bytes;

using vxtest::MemFile;
using vxtest::PcmWaveFormat;

// RIFF WAVE of 16-bit stereo at 44100 Hz holding the samples (the export takes its format
// from the caller).
Bytes WaveFile(const Bytes &samples)
{
    return vxtest::WaveFile(PcmWaveFormat(2, 44100, 16), samples);
}

struct Exported {
    WORD wStart = 0, wCopy = 0;
    DWORD cbData = 0;
    Bytes voice;
};

// nFailAt, when not 0, makes the copy's file operation of that number fail.
Exported Export(const Bytes &wave, const PCMWAVEFORMAT &wf, const ProgressSink *pSink = nullptr,
                int nFailAt = 0)
{
    Exported r;
    MemFile waveFile(wave), voiceFile({});
    HMMIO hWave = waveFile.get(), hVoice = voiceFile.get();
    r.wStart = WriteVoiceStart(hWave, hVoice, &wf, &r.cbData);
    if (!r.wStart) {
        SetRiffFailure(nFailAt);
        r.wCopy = CopyWaveData(hWave, hVoice, &wf, r.cbData, pSink);
        SetRiffFailure(0);
    }
    r.voice = voiceFile.Contents();
    return r;
}

TEST(VoiceExport, StereoSixteenBitGivesTheWorkedVoiceFile)
{
    Bytes samples = voc::Samples(1000);
    Exported r = Export(WaveFile(samples), PcmWaveFormat(2, 44100, 16));
    ASSERT_EQ(r.wStart | r.wCopy, 0);
    Bytes expected = voc::File({voc::Header(), voc::SoundNew(44100, 16, 2, 4, samples), voc::End()});
    EXPECT_EQ(r.voice.size(), 1043u);
    EXPECT_EQ(r.voice, expected);
}

TEST(VoiceExport, FormatCodeIsZeroForWidthsOtherThanSixteen)
{
    for (WORD wBits : {WORD(8), WORD(12)}) {
        Exported r = Export(WaveFile(voc::Samples(6)), PcmWaveFormat(1, 22050, wBits));
        ASSERT_EQ(r.wCopy, 0);
        EXPECT_EQ(r.voice[26 + 10], 0) << wBits;
        EXPECT_EQ(r.voice[26 + 8], wBits & 0xFF);
    }
}

struct SplitRow {
    DWORD cbData;
    std::vector<DWORD> lengths;  // of the kind-9 blocks, in order
};

class VoiceExportSplit : public testing::TestWithParam<SplitRow> {};

TEST_P(VoiceExportSplit, BlocksHoldAtMostTheLengthFieldsWorth)
{
    Bytes samples(GetParam().cbData);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = BYTE(i * 13 + (i >> 20));
    Exported r = Export(WaveFile(samples), PcmWaveFormat(1, 11025, 8));
    ASSERT_EQ(r.wStart | r.wCopy, 0);
    size_t off = 26;
    Bytes data;
    for (DWORD cbLength : GetParam().lengths) {
        ASSERT_LT(off + 16, r.voice.size());
        EXPECT_EQ(r.voice[off], 9);
        EXPECT_EQ(vxtest::Get24(r.voice, off + 1), cbLength);
        data.insert(data.end(), r.voice.begin() + off + 16, r.voice.begin() + off + 4 + cbLength);
        off += 4 + cbLength;
    }
    ASSERT_EQ(off + 1, r.voice.size());
    EXPECT_EQ(r.voice[off], 0) << "terminator";
    EXPECT_TRUE(data == samples);
}

INSTANTIATE_TEST_SUITE_P(Rows, VoiceExportSplit,
                         testing::Values(SplitRow{16777203, {0xFFFFFF}},
                                         SplitRow{16777204, {0xFFFFFF, 13}},
                                         SplitRow{20000000, {0xFFFFFF, 3222809}}),
                         [](const auto &info) { return std::to_string(info.param.cbData); });

TEST(VoiceExport, EmptyOrMissingDataIsRefusedBeforeWriting)
{
    Exported r = Export(WaveFile({}), PcmWaveFormat(1, 11025, 8));
    EXPECT_EQ(r.wStart, VXERR_EMPTYDATA);
    EXPECT_TRUE(r.voice.empty());

    Bytes noData = WaveFile({});
    noData.resize(36);  // the form holds only its fmt chunk
    r = Export(noData, PcmWaveFormat(1, 11025, 8));
    EXPECT_EQ(r.wStart, VXERR_NODATACHUNK);

    r = Export(voc::Samples(64), PcmWaveFormat(1, 11025, 8));
    EXPECT_EQ(r.wStart, VXERR_NOTWAVEFILE);
    EXPECT_TRUE(r.voice.empty());
}

struct CancelAfter {
    int nReports;
    static bool Report(void *pv, DWORD, DWORD)
    {
        return --static_cast<CancelAfter *>(pv)->nReports > 0;
    }
};

TEST(VoiceExport, CancelLeavesAReadableVoiceFile)
{
    Bytes samples = voc::Samples(3 * VOC_TRANSFER_BYTES + 5);
    CancelAfter cancel{2};
    ProgressSink sink{CancelAfter::Report, &cancel};
    Exported r = Export(WaveFile(samples), PcmWaveFormat(1, 11025, 8), &sink);
    EXPECT_EQ(r.wCopy, VXERR_CANCELLED);
    // The first piece ends on the piece grid of the voice file.
    const DWORD cbFirst = kTransferPiece - 42;
    ASSERT_EQ(r.voice.size(), 26u + 16 + cbFirst + 1);
    EXPECT_EQ(vxtest::Get24(r.voice, 27), cbFirst + 12) << "counts only what was written";
    EXPECT_EQ(r.voice.back(), 0);

    // The voice reader walks it to its terminator.
    MemFile voice(r.voice);
    HMMIO h = voice.get();
    BYTE bKind, params[16];
    DWORD cb = 0;
    ASSERT_EQ(CheckVoiceHeader(h), 0);
    RiffSeek(h, 26, SEEK_SET);
    ASSERT_EQ(FindSoundBlock(h, &bKind, -1), 0);
    ASSERT_EQ(ReadSoundBlockInfo(h, params, bKind, &cb), 0);
    EXPECT_EQ(cb, cbFirst);
    ASSERT_EQ(FindSoundBlock(h, &bKind, -1), 0);
    EXPECT_EQ(bKind, 0);
}

// Each file operation of a cancelled copy made to fail in turn: every failure is reported,
// except a failed seek back to the block's length field, after which the block keeps the
// length it was written with and the file still gets its terminator.
TEST(VoiceExport, CancelWithAFailedOperationIsReportedOrKeepsTheBlocksFirstLength)
{
    const Bytes samples = voc::Samples(3 * VOC_TRANSFER_BYTES + 5);
    const PCMWAVEFORMAT wf = PcmWaveFormat(1, 11025, 8);
    const DWORD cbFirst = kTransferPiece - 42;
    const Bytes first(samples.begin(), samples.begin() + cbFirst);
    const Bytes fixed = voc::File({voc::Header(), voc::SoundNew(11025, 8, 1, 0, first), voc::End()});
    Bytes kept = fixed;
    const DWORD cbLength = DWORD(samples.size()) + 12;
    for (int i = 0; i < 3; ++i)
        kept[27 + i] = BYTE(cbLength >> (8 * i));
    bool fKept = false;
    for (int n = 1; n < 100; ++n) {
        CancelAfter cancel{2};
        ProgressSink sink{CancelAfter::Report, &cancel};
        Exported r = Export(WaveFile(samples), wf, &sink, n);
        if (r.wCopy == VXERR_CANCELLED && r.voice == fixed)
            break;  // no operation failed
        if (r.wCopy == VXERR_CANCELLED) {
            EXPECT_TRUE(r.voice == kept) << "operation " << n;
            fKept = true;
            continue;
        }
        EXPECT_TRUE(r.wCopy == VXERR_NOTWAVEFILE || r.wCopy == VXERR_NODATACHUNK ||
                    r.wCopy == VXERR_CANNOTREAD || r.wCopy == VXERR_CANNOTWRITE)
            << "operation " << n << ": " << r.wCopy;
    }
    EXPECT_TRUE(fKept) << "a failed seek back still ends the file";
}

TEST(VoiceExport, TruncatedWaveDataCannotBeRead)
{
    Bytes wave = WaveFile(voc::Samples(100));
    wave.resize(wave.size() - 30);
    Exported r = Export(wave, PcmWaveFormat(1, 11025, 8));
    EXPECT_EQ(r.wStart, 0);
    EXPECT_EQ(r.wCopy, VXERR_CANNOTREAD);
}

TEST(VoiceExport, TransferBufferFailureIsOutOfMemory)
{
    Bytes wave = WaveFile(voc::Samples(10));
    PCMWAVEFORMAT wf = PcmWaveFormat(1, 11025, 8);
    MemFile waveFile(wave), voiceFile({});
    HMMIO hWave = waveFile.get(), hVoice = voiceFile.get();
    DWORD cb = 0;
    ASSERT_EQ(WriteVoiceStart(hWave, hVoice, &wf, &cb), 0);
    SetGlobalAllocFailure(1);
    EXPECT_EQ(CopyWaveData(hWave, hVoice, &wf, cb, nullptr), VXERR_OUTOFMEMORY);
    SetGlobalAllocFailure(0);
}

}  // namespace
