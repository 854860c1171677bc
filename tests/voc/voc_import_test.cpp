// The import over voice files built in memory, as vxWFLTVOC2WAV runs it: the chain read as
// the chooser reads it, then the core's import of the chosen blocks (header, total, the
// shell's step, copy), the wave file read back byte by byte.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>

#include <vxwflt.h>

#include "common/mem_file.h"
#include "common/voc_builder.h"
#include "frame/global_block.h"
#include "voc/voc_import.h"

namespace {

using voc::Bytes;

using vxtest::Get16;
using vxtest::Get32;
using vxtest::MemFile;

// wHeader: the code of the steps before the total (the chooser's read of the chain and the
// wave header); wTotal: the total's (which reads no file); wCopy: the copy's.
struct Imported {
    WORD wHeader = 0, wTotal = 0, wCopy = 0;
    DWORD cbTotal = 0, nSkipped = 0;
    PCMWAVEFORMAT wf{};
    Bytes wave;
    bool fReachedCopy = false;
};

VoiceBlockSelection g_sel;

void SelectAll()
{
    g_sel = VoiceBlockSelection{};
    g_sel.fConvertAll = 1;
}

void Select(std::initializer_list<DWORD> blocks)
{
    g_sel = VoiceBlockSelection{};
    for (DWORD n : blocks)
        g_sel.aSelected[g_sel.nSelected++] = n;
}

struct CancelAfter {
    int nReports;
    static bool Report(void *pv, DWORD, DWORD)
    {
        auto *self = static_cast<CancelAfter *>(pv);
        return --self->nReports > 0;
    }
};

// The shell's step before the copy: notes that the import got there and arms the failure of
// the copy's file operation of that number (0: none).
struct BeforeCopy {
    Imported *pr;
    int nFailAt;
    static bool Step(void *pv, DWORD)
    {
        auto *self = static_cast<BeforeCopy *>(pv);
        self->pr->fReachedCopy = true;
        SetRiffFailure(self->nFailAt);
        return true;
    }
};

// Runs the import as the export does and returns the wave file's bytes. nFailAt, when not 0,
// makes the copy's file operation of that number fail.
Imported Import(const Bytes &voiceFile, const ProgressSink *pSink = nullptr, int nFailAt = 0)
{
    Imported r;
    MemFile voice(voiceFile), wave({});
    HMMIO hVoice = voice.get(), hWave = wave.get();
    VoiceChain chain;
    r.wHeader = ReadVoiceChain(hVoice, &chain);
    if (!r.wHeader) {
        BeforeCopy before{&r, nFailAt};
        VoiceImportShell shell{BeforeCopy::Step, &before, pSink};
        VoiceImportResult result;
        WORD w = ImportVoiceBlocks(hVoice, hWave, chain, g_sel, &r.wf, &shell, &result);
        SetRiffFailure(0);
        (r.fReachedCopy ? r.wCopy : r.wHeader) = w;
        r.cbTotal = result.cbTotal;
        r.nSkipped = result.nSkipped;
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
    EXPECT_EQ(Get16(r.wave, 20), 1);  // PCM
    EXPECT_EQ(Get16(r.wave, 22), 1);  // channels
    EXPECT_EQ(Get32(r.wave, 24), 11025u);
    EXPECT_EQ(Get32(r.wave, 28), 11025u);
    EXPECT_EQ(Get16(r.wave, 32), 1);  // block align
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
    Imported r = Import(
        voc::File({voc::Header(), voc::SoundNew(GetParam().nBlockRate, 16, 2, 4, voc::Samples(8)),
                   voc::End()}));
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
    // The first piece ends on the piece grid of the wave file.
    const DWORD cbFirst = kTransferPiece - 44;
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
        BadRow{"data_cut_short", voc::BlockWithLength(1, 100, {165, 0, 1, 2, 3}), 0,
               VXERR_CANNOTREAD},
        BadRow{"kind9_length_8_short",
               voc::File({voc::BlockWithLength(9, 12 + 8,
                                               Cat({Bytes{0x22, 0x56, 0, 0, 8, 1, 0, 0, 0, 0, 0, 0},
                                                    voc::Samples(16, 0)})),
                          voc::End()}),
               0, 0},
        BadRow{"zero_length_sound", voc::File({voc::Sound(165, {}), voc::End()}), 0, 0}),
    [](const auto &info) { return std::string(info.param.pszName); });

// A first block whose format no wave header can describe (no channels, or a width of no
// whole bytes, which gives no frame size) is refused as unconvertible before the wave file
// is touched; widths of whole bytes pass.
struct FormatRow {
    const char *pszName;
    BYTE bBits, bChannels;
    WORD wHeader;
};

class VoiceImportFormat : public testing::TestWithParam<FormatRow> {};

TEST_P(VoiceImportFormat, IsRefusedWhenNoWaveHeaderCanDescribeIt)
{
    SelectAll();
    const FormatRow &row = GetParam();
    Imported r = Import(voc::File(
        {voc::Header(), voc::SoundNew(22050, row.bBits, row.bChannels, 0, voc::Samples(24)),
         voc::Sound(165, voc::Samples(6)), voc::End()}));
    EXPECT_EQ(r.wHeader, row.wHeader);
    if (row.wHeader) {
        EXPECT_FALSE(r.fReachedCopy);
        EXPECT_TRUE(r.wave.empty()) << "nothing written";
    } else {
        ASSERT_EQ(r.wCopy, 0);
        EXPECT_EQ(r.wf.wf.nBlockAlign, row.bChannels * row.bBits / 8);
        EXPECT_EQ(r.wf.wf.nAvgBytesPerSec, 22050u * r.wf.wf.nBlockAlign);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, VoiceImportFormat,
                         testing::Values(FormatRow{"no_channels", 8, 0, VXERR_BADFORMAT},
                                         FormatRow{"no_bits", 0, 1, VXERR_BADFORMAT},
                                         FormatRow{"seven_bits", 7, 1, VXERR_BADFORMAT},
                                         FormatRow{"seven_bits_stereo", 7, 2, VXERR_BADFORMAT},
                                         FormatRow{"twelve_bits_stereo", 12, 2, VXERR_BADFORMAT},
                                         FormatRow{"255_bits", 255, 1, VXERR_BADFORMAT},
                                         FormatRow{"24_bits", 24, 1, 0},
                                         FormatRow{"255_channels", 16, 255, 0}),
                         [](const auto &info) { return std::string(info.param.pszName); });

// Thousands of small blocks, kinds mixed and continuations between, read through the chain
// reader's window (its edges fall inside headers, parameters and samples): the table matches
// the block routines' walk block for block, and the copy takes every sample in a few pieces.
TEST(VoiceImport, ManySmallBlocksMatchTheBlockRoutinesAndCopyInFewPieces)
{
    Bytes file = voc::Header(), expected;
    for (int i = 0; i < 3000; ++i) {
        Bytes samples = voc::Samples(1 + i % 13, BYTE(i));
        Bytes more = voc::Samples(i % 3, BYTE(i + 100));
        switch (i % 3) {
        case 0:
            file = Cat({file, voc::Sound(165, samples)});
            break;
        case 1:
            file = Cat({file, voc::Extended(62633, 1), voc::Sound(0, samples)});
            break;
        default:
            file = Cat({file, voc::Block(5, {1, 2, 3}), voc::SoundNew(22050, 8, 1, 0, samples)});
            break;
        }
        if (!more.empty())
            file = Cat({file, voc::Continue(more)});
        expected = Cat({expected, samples, more});
    }
    file = Cat({file, voc::End()});

    HMMIO h = RiffOpenMemory(file.data(), file.size());
    VoiceChain chain;
    ASSERT_EQ(ReadVoiceChain(h, &chain), 0);
    ASSERT_EQ(chain.blocks.size(), 3000u);
    ASSERT_EQ(RiffSeek(h, VOC_HEADER_BYTES, SEEK_SET), VOC_HEADER_BYTES);
    for (const VocSoundBlock &b : chain.blocks) {
        BYTE bKind = 0, abParams[VOC_PARAM_BYTES];
        DWORD cbSize = 0;
        ASSERT_EQ(FindSoundBlock(h, &bKind, -1), 0);
        ASSERT_EQ(ReadSoundBlockInfo(h, abParams, bKind, &cbSize), 0);
        ASSERT_EQ(b.bKind, bKind);
        ASSERT_EQ(b.cbSize, cbSize);
        ASSERT_EQ(std::memcmp(b.abParams, abParams, VOC_PARAM_BYTES), 0);
    }
    RiffClose(h, 0);

    SelectAll();
    struct Count {
        DWORD nCalls = 0;
        static bool Report(void *pv, DWORD, DWORD)
        {
            ++static_cast<Count *>(pv)->nCalls;
            return true;
        }
    } count;
    ProgressSink sink{Count::Report, &count};
    Imported r = Import(file, &sink);
    ASSERT_EQ(r.wHeader | r.wCopy, 0);
    EXPECT_EQ(r.cbTotal, expected.size());
    EXPECT_EQ(DataOf(r), expected);
    EXPECT_LE(count.nCalls, 2u) << "the report before the copy, then one piece of all blocks";
}

// Wherever the heap puts the transfer buffer, a piece's bytes sit kTransferLead past their
// file offset's place in a page, the piece stays inside the buffer, and the pieces are the
// same: they end on the grid of the file written.
TEST(TransferPlacement, LeadsTheFileOffsetAndKeepsThePiecesWhateverTheAddress)
{
    alignas(4096) static BYTE abArena[VOC_TRANSFER_BYTES + 2 * 4096];
    const size_t acbBufferAt[] = {0, 1, 8, 12, 408, 2048, 3584, 4084, 4095};
    const unsigned long long aqwPos[] = {0,
                                         42,
                                         44,
                                         kTransferPiece - 1,
                                         kTransferPiece,
                                         3 * kTransferPiece + 2000,
                                         0x80000000ull + 44,
                                         0x1000000000ull + 4095};
    for (size_t cbAt : acbBufferAt) {
        BYTE *pbBuffer = abArena + cbAt;
        for (unsigned long long qwPos : aqwPos) {
            SCOPED_TRACE(testing::Message() << "buffer at +" << cbAt << ", position " << qwPos);
            const TransferPlace place = PlaceInTransfer(pbBuffer, qwPos, VOC_TRANSFER_BYTES);
            const uintptr_t address = reinterpret_cast<uintptr_t>(place.pb);
            EXPECT_EQ((address - qwPos) % kTransferPage, kTransferLead);
            EXPECT_GE(place.pb, pbBuffer);
            EXPECT_LE(place.pb + place.cbPiece, pbBuffer + VOC_TRANSFER_BYTES);
            EXPECT_EQ((qwPos + place.cbPiece) % kTransferPiece, 0u) << "ends on the grid";
            EXPECT_EQ(PlaceInTransfer(pbBuffer, qwPos, 100).cbPiece,
                      place.cbPiece < 100 ? place.cbPiece : 100u)
                << "no more than asked for";
        }
    }
}

// Large blocks whose ends fall inside a piece: the runs on either side of a block's header are
// joined, and the next piece, which only fills up to the next end of the wave file's piece grid,
// takes the few bytes the header cost.
TEST(VoiceImport, BlocksEndingInsideAPieceCopyWhole)
{
    SelectAll();
    const Bytes a = voc::Samples(VOC_TRANSFER_BYTES + 70001, 3), more = voc::Samples(4099, 9),
                b = voc::Samples(2 * VOC_TRANSFER_BYTES + 5, 5), c = voc::Samples(17, 200);
    const Bytes file = voc::File({voc::Header(), voc::Sound(165, a), voc::Continue(more),
                                  voc::Sound(165, b), voc::Sound(165, c), voc::End()});
    Imported r = Import(file);
    ASSERT_EQ(r.wHeader | r.wCopy, 0);
    EXPECT_EQ(DataOf(r), Cat({a, more, b, c}));
}

// Selections name blocks by their full number: line 65537 of a long list is block 65537, not
// block 1 as a count in 16 bits would find.
TEST(VoiceImport, SelectedNumbersPast65535NameTheirOwnBlocks)
{
    Bytes file = voc::Header();
    file.reserve(70000 * 7);
    for (int i = 0; i < 70000; ++i) {
        const Bytes block = voc::Sound(165, {BYTE(i), BYTE(i >> 8), BYTE(i >> 16)});
        file.insert(file.end(), block.begin(), block.end());
    }
    file.push_back(0);
    Select({1, 65537, 69999, 70000});
    Imported r = Import(file);
    ASSERT_EQ(r.wHeader | r.wCopy, 0);
    EXPECT_EQ(DataOf(r), (Bytes{1, 0, 0, 0x01, 0x00, 0x01, 0x6F, 0x11, 0x01}));
}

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
    Imported r = Import(
        Cat({voc::Header(), voc::Sound(165, voc::Samples(100)), GetParam().cutBlock}));
    ASSERT_EQ(r.wHeader | r.wTotal | r.wCopy, 0);
    EXPECT_EQ(r.nSkipped, 1u);
    EXPECT_EQ(DataOf(r), voc::Samples(100));
}

INSTANTIATE_TEST_SUITE_P(
    Rows, VoiceImportCut,
    testing::Values(CutRow{"kind1_behind_time_constant_and_pack",
                           voc::BlockWithLength(1, 31, {165, 1})},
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
    // The copy gathers small blocks into one piece: a block of ten pieces behind the three
    // gives it many operations to fail.
    Bytes file = ThreeBlockFile();
    file.pop_back();  // the terminator, behind the block added
    file = Cat({file, voc::Sound(165, voc::Samples(10 * VOC_TRANSFER_BYTES)), voc::End()});
    const Imported clean = Import(file);
    ASSERT_EQ(clean.wCopy, 0);
    ASSERT_EQ(Get32(clean.wave, 40) & 1, 1u) << "an odd size, so that a pad byte is written too";
    int nReported = 0;
    for (int n = 1; n < 1000; ++n) {
        Imported r = Import(file, nullptr, n);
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
    VoiceChain chain;
    MMCKINFO ckRiff, ckData;
    PCMWAVEFORMAT wf;
    DWORD nSkipped = 0;
    ASSERT_EQ(ReadVoiceChain(hVoice, &chain), 0);
    ASSERT_EQ(WriteWaveHeader(chain, hWave, &wf, &ckRiff, &ckData), 0);
    DWORD cb = SumChosenBlocks(chain, g_sel);
    SetGlobalAllocFailure(1);
    EXPECT_EQ(CopySoundBlocks(hVoice, hWave, chain, g_sel, &ckRiff, &ckData, cb, nullptr, &nSkipped),
              VXERR_OUTOFMEMORY);
    SetGlobalAllocFailure(0);
}

}  // namespace
