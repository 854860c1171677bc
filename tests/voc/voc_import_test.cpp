// The import's file steps over voice files built in memory: the wave header, the total of the
// chosen blocks and the copy, read back byte by byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include <vxwflt.h>

#include "common/mem_file.h"
#include "common/voc_builder.h"
#include "frame/global_block.h"
#include "voc/voc_import.h"
#include "voc/voc_selection.h"

namespace {

using voc::Bytes;

using vxtest::Get16;
using vxtest::Get32;
using vxtest::MemFile;

struct Imported {
    WORD wHeader = 0, wTotal = 0, wCopy = 0;
    DWORD cbTotal = 0, nSkipped = 0;
    PCMWAVEFORMAT wf{};
    Bytes wave;
};

void SelectAll()
{
    g_vocSelection = VoiceBlockSelection{};
    g_vocSelection.fConvertAll = 1;
}

void Select(std::initializer_list<DWORD> blocks)
{
    g_vocSelection = VoiceBlockSelection{};
    for (DWORD n : blocks)
        g_vocSelection.aSelected[g_vocSelection.nSelected++] = n;
}

struct CancelAfter {
    int nReports;
    static bool Report(void *pv, DWORD, DWORD)
    {
        auto *self = static_cast<CancelAfter *>(pv);
        return --self->nReports > 0;
    }
};

// Runs the three steps as the export does and returns the wave file's bytes. nFailAt, when
// not 0, makes the copy's file operation of that number fail.
Imported Import(const Bytes &voiceFile, const ProgressSink *pSink = nullptr, int nFailAt = 0)
{
    Imported r;
    MemFile voice(voiceFile), wave({});
    HMMIO hVoice = voice.get(), hWave = wave.get();
    MMCKINFO ck;
    r.wHeader = WriteWaveHeader(hVoice, hWave, &r.wf, &ck);
    if (!r.wHeader)
        r.wTotal = SumChosenBlocks(hVoice, &r.cbTotal);
    if (!r.wHeader && !r.wTotal) {
        SetRiffFailure(nFailAt);
        r.wCopy = CopySoundBlocks(hVoice, hWave, r.cbTotal, pSink, &r.nSkipped);
        SetRiffFailure(0);
    }
    r.wave = wave.Contents();
    return r;
}

Bytes DataOf(const Imported &r)
{
    return Bytes(r.wave.begin() + 44, r.wave.begin() + 44 + Get32(r.wave, 40));
}

TEST(VoiceImport, OneBlockGivesTheWorkedWaveFile)
{
    SelectAll();
    Bytes samples = voc::Samples(1000);
    Imported r = Import(voc::File({voc::Header(), voc::Sound(165, samples), voc::End()}));
    ASSERT_EQ(r.wHeader | r.wTotal | r.wCopy, 0);
    ASSERT_EQ(r.wave.size(), 1044u);
    EXPECT_EQ(std::memcmp(r.wave.data(), "RIFF", 4), 0);
    EXPECT_EQ(Get32(r.wave, 4), 1036u);
    EXPECT_EQ(std::memcmp(r.wave.data() + 8, "WAVEfmt ", 8), 0);
    EXPECT_EQ(Get32(r.wave, 16), 16u);
    EXPECT_EQ(Get16(r.wave, 20), 1);      // PCM
    EXPECT_EQ(Get16(r.wave, 22), 1);      // channels
    EXPECT_EQ(Get32(r.wave, 24), 11025u);
    EXPECT_EQ(Get32(r.wave, 28), 11025u);
    EXPECT_EQ(Get16(r.wave, 32), 1);      // block align
    EXPECT_EQ(Get16(r.wave, 34), 8);
    EXPECT_EQ(std::memcmp(r.wave.data() + 36, "data", 4), 0);
    EXPECT_EQ(DataOf(r), samples);
    EXPECT_EQ(std::memcmp(&r.wf, r.wave.data() + 20, 16), 0) << "the host's copy of the format";
}

TEST(VoiceImport, OddDataGetsAPadByteThatOnlyTheFormCounts)
{
    SelectAll();
    Imported r = Import(voc::File({voc::Header(), voc::Sound(165, voc::Samples(7)), voc::End()}));
    ASSERT_EQ(r.wCopy, 0);
    ASSERT_EQ(r.wave.size(), 44u + 7 + 1);
    EXPECT_EQ(Get32(r.wave, 40), 7u);
    EXPECT_EQ(Get32(r.wave, 4), r.wave.size() - 8);
    EXPECT_EQ(r.wave.back(), 0);
}

struct RateRow {
    DWORD nBlockRate, nWaveRate;
};

class VoiceImportRate : public testing::TestWithParam<RateRow> {};

TEST_P(VoiceImportRate, IsSnappedToAStandardRate)
{
    SelectAll();
    Imported r = Import(voc::File(
        {voc::Header(), voc::SoundNew(GetParam().nBlockRate, 16, 2, 4, voc::Samples(8)), voc::End()}));
    ASSERT_EQ(r.wCopy, 0);
    EXPECT_EQ(r.wf.wf.nSamplesPerSec, GetParam().nWaveRate);
    EXPECT_EQ(r.wf.wf.nAvgBytesPerSec, GetParam().nWaveRate * 4);
    EXPECT_EQ(r.wf.wf.nBlockAlign, 4);
    EXPECT_EQ(r.wf.wBitsPerSample, 16);
}

INSTANTIATE_TEST_SUITE_P(Rows, VoiceImportRate,
                         testing::Values(RateRow{8000, 11025}, RateRow{16537, 11025},
                                         RateRow{16538, 22050}, RateRow{33074, 22050},
                                         RateRow{33075, 44100}, RateRow{48000, 44100}),
                         [](const auto &info) { return std::to_string(info.param.nBlockRate); });

// A kind-8 block with its data, a kind-1 block and a kind-9 block, each followed by
// continuation blocks, and an unknown kind between.
Bytes ThreeBlockFile()
{
    return voc::File({voc::Header(), voc::Extended(62633, 1), voc::Sound(0, voc::Samples(10, 1)),
                      voc::Continue(voc::Samples(4, 50)), voc::Block(6, {9, 9}),
                      voc::Sound(165, voc::Samples(6, 100)), voc::Continue(voc::Samples(3, 150)),
                      voc::Continue(voc::Samples(2, 160)),
                      voc::SoundNew(22050, 8, 1, 0, voc::Samples(5, 200)),
                      voc::Continue(voc::Samples(1, 250)), voc::End()});
}

Bytes Cat(std::initializer_list<Bytes> parts)
{
    return voc::File(parts);
}

TEST(VoiceImport, ContinuationBlocksBelongToTheirSoundBlock)
{
    SelectAll();
    Imported r = Import(ThreeBlockFile());
    ASSERT_EQ(r.wHeader | r.wTotal | r.wCopy, 0);
    EXPECT_EQ(r.cbTotal, 14u + 11 + 6);
    EXPECT_EQ(DataOf(r), Cat({voc::Samples(10, 1), voc::Samples(4, 50), voc::Samples(6, 100),
                              voc::Samples(3, 150), voc::Samples(2, 160), voc::Samples(5, 200),
                              voc::Samples(1, 250)}));
    EXPECT_EQ(r.wf.wf.nChannels, 2) << "the header describes the first sound block";
    EXPECT_EQ(r.wf.wf.nSamplesPerSec, 44100u);
}

TEST(VoiceImport, SelectedBlocksOnlyUnderTheFirstBlocksHeader)
{
    Select({2});
    Imported r = Import(ThreeBlockFile());
    ASSERT_EQ(r.wCopy, 0);
    EXPECT_EQ(r.cbTotal, 6u);
    EXPECT_EQ(DataOf(r), Cat({voc::Samples(5, 200), voc::Samples(1, 250)}));
    EXPECT_EQ(r.wf.wf.nChannels, 2);

    Select({0, 2});
    r = Import(ThreeBlockFile());
    EXPECT_EQ(DataOf(r), Cat({voc::Samples(10, 1), voc::Samples(4, 50), voc::Samples(5, 200),
                              voc::Samples(1, 250)}));
}

TEST(VoiceImport, NoLineChosenGivesAnEmptyDataChunk)
{
    Select({});
    Imported r = Import(ThreeBlockFile());
    ASSERT_EQ(r.wHeader | r.wTotal | r.wCopy, 0);
    EXPECT_EQ(r.cbTotal, 0u);
    ASSERT_EQ(r.wave.size(), 44u);
    EXPECT_EQ(Get32(r.wave, 40), 0u);
    EXPECT_EQ(Get32(r.wave, 4), 36u);
}

TEST(VoiceImport, CompressedBlocksArePassedOverAndCounted)
{
    SelectAll();
    Bytes file = voc::File({voc::Header(), voc::Sound(165, voc::Samples(9), 1),
                            voc::Continue(voc::Samples(4)), voc::Sound(165, voc::Samples(3, 77)),
                            voc::End()});
    Imported r = Import(file);
    ASSERT_EQ(r.wCopy, 0);
    EXPECT_EQ(r.nSkipped, 1u);
    EXPECT_EQ(r.wf.wf.nSamplesPerSec, 11025u) << "a compressed first block still sets the header";
    EXPECT_EQ(DataOf(r), voc::Samples(3, 77));
}

TEST(VoiceImport, CancelLeavesAConsistentFileOfWhatWasCopied)
{
    SelectAll();
    Bytes samples = voc::Samples(3 * VOC_TRANSFER_BYTES);
    CancelAfter cancel{2};  // the report before the copy, then one piece
    ProgressSink sink{CancelAfter::Report, &cancel};
    Bytes body = {165, 0};
    body.insert(body.end(), samples.begin(), samples.end());
    Imported r = Import(voc::File({voc::Header(), voc::Block(1, body), voc::End()}), &sink);
    EXPECT_EQ(r.wCopy, VXERR_CANCELLED);
    // The first piece ends on a 128 KB boundary of the wave file.
    const DWORD cbFirst = VOC_TRANSFER_BYTES - 44;
    ASSERT_EQ(Get32(r.wave, 40), cbFirst);
    EXPECT_EQ(r.wave.size(), 44u + cbFirst);
    EXPECT_EQ(Get32(r.wave, 4), r.wave.size() - 8);
    EXPECT_EQ(DataOf(r), Bytes(samples.begin(), samples.begin() + cbFirst));
}

TEST(VoiceImport, ProgressReachesTheTotal)
{
    SelectAll();
    struct Last {
        DWORD cbDone = 0, cbTotal = 0, nCalls = 0;
        static bool Report(void *pv, DWORD cbDone, DWORD cbTotal)
        {
            auto *self = static_cast<Last *>(pv);
            EXPECT_GE(cbDone, self->cbDone);
            self->cbDone = cbDone;
            self->cbTotal = cbTotal;
            ++self->nCalls;
            return true;
        }
    } last;
    ProgressSink sink{Last::Report, &last};
    Imported r = Import(ThreeBlockFile(), &sink);
    ASSERT_EQ(r.wCopy, 0);
    EXPECT_EQ(last.cbDone, last.cbTotal);
    EXPECT_EQ(last.cbTotal, 31u);
    EXPECT_GT(last.nCalls, 1u);
}

struct BadRow {
    const char *pszName;
    Bytes blocks;
    WORD wHeader, wCopy;
};

class VoiceImportDamage : public testing::TestWithParam<BadRow> {};

TEST_P(VoiceImportDamage, EndsWithItsCode)
{
    SelectAll();
    Imported r = Import(voc::File({voc::Header(), GetParam().blocks}));
    EXPECT_EQ(r.wHeader, GetParam().wHeader);
    if (!r.wHeader)
        EXPECT_EQ(r.wTotal ? r.wTotal : r.wCopy, GetParam().wCopy);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, VoiceImportDamage,
    testing::Values(
        BadRow{"no_sound_block", voc::End(), VXERR_VOICENODATA, 0},
        BadRow{"data_cut_short", voc::BlockWithLength(1, 100, {165, 0, 1, 2, 3}), 0, VXERR_CANNOTREAD},
        BadRow{"kind9_length_8_short",
               voc::File({voc::BlockWithLength(9, 12 + 8, Cat({Bytes{0x22, 0x56, 0, 0, 8, 1, 0, 0, 0, 0, 0, 0},
                                                               voc::Samples(16, 0)})),
                          voc::End()}),
               0, 0},
        BadRow{"zero_length_sound", voc::File({voc::Sound(165, {}), voc::End()}), 0, 0}),
    [](const auto &info) { return std::string(info.param.pszName); });

// A file cut right behind a compressed block's parameters ends there, as at a terminator: the
// block's samples are passed over unread, and the blocks before it are imported.
struct CutRow {
    const char *pszName;
    Bytes cutBlock;
};

class VoiceImportCut : public testing::TestWithParam<CutRow> {};

TEST_P(VoiceImportCut, EndsAfterTheBlocksBefore)
{
    SelectAll();
    Imported r =
        Import(Cat({voc::Header(), voc::Sound(165, voc::Samples(100)), GetParam().cutBlock}));
    ASSERT_EQ(r.wHeader | r.wTotal | r.wCopy, 0);
    EXPECT_EQ(r.nSkipped, 1u);
    EXPECT_EQ(DataOf(r), voc::Samples(100));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, VoiceImportCut,
    testing::Values(
        CutRow{"kind1_behind_time_constant_and_pack", voc::BlockWithLength(1, 31, {165, 1})},
        // The kind-1 block's own time constant and pack byte are not used.
        CutRow{"kind8_behind_its_data_blocks_header",
               Cat({voc::Extended(62633, 1, 1), voc::BlockWithLength(1, 31, {})})}),
    [](const auto &info) { return std::string(info.param.pszName); });

// Each file operation of the copy made to fail in turn: every failure is reported, so that the
// sizes a failed ascent leaves provisional are never passed off as a finished file, and only
// a copy that the failure did not reach gives the finished file.
TEST(VoiceImport, EveryFailedOperationOfTheCopyIsReported)
{
    SelectAll();
    const Imported clean = Import(ThreeBlockFile());
    ASSERT_EQ(clean.wCopy, 0);
    ASSERT_EQ(Get32(clean.wave, 40) & 1, 1u) << "an odd size, so that a pad byte is written too";
    int nReported = 0;
    for (int n = 1; n < 1000; ++n) {
        Imported r = Import(ThreeBlockFile(), nullptr, n);
        if (r.wCopy == VXERR_NONE) {
            EXPECT_EQ(r.wave, clean.wave) << "failure at operation " << n << " not reported";
            break;
        }
        ++nReported;
        EXPECT_TRUE(r.wCopy == VXERR_NOTWAVEFILE || r.wCopy == VXERR_NODATACHUNK ||
                    r.wCopy == VXERR_CANNOTREAD || r.wCopy == VXERR_CANNOTWRITE)
            << "operation " << n << ": " << r.wCopy;
    }
    EXPECT_GT(nReported, 20) << "the failures reached the copy's operations";
}

TEST(VoiceImport, TransferBufferFailureIsOutOfMemory)
{
    SelectAll();
    Bytes file = voc::File({voc::Header(), voc::Sound(165, voc::Samples(5)), voc::End()});
    MemFile voice(file), wave({});
    HMMIO hVoice = voice.get(), hWave = wave.get();
    MMCKINFO ck;
    PCMWAVEFORMAT wf;
    DWORD cb = 0, nSkipped = 0;
    ASSERT_EQ(WriteWaveHeader(hVoice, hWave, &wf, &ck), 0);
    ASSERT_EQ(SumChosenBlocks(hVoice, &cb), 0);
    SetGlobalAllocFailure(1);
    EXPECT_EQ(CopySoundBlocks(hVoice, hWave, cb, nullptr, &nSkipped), VXERR_OUTOFMEMORY);
    SetGlobalAllocFailure(0);
}

} // namespace
