// The voice block reader over voice files built in memory.
#include <gtest/gtest.h>

#include <cstdio>

#include <vxwflt.h>

#include "common/mem_file.h"
#include "common/voc_builder.h"
#include "voc/voc_blocks.h"

namespace {

using voc::Bytes;

using vxtest::MemFile;

// One header and the code CheckVoiceHeader must return for it. The name becomes part of the test's
// name, so it has to be unique and made of letters, digits and underscores.
struct HeaderRow {
    const char *pszName;
    Bytes header;
    WORD wExpected;
};

class VoiceHeader : public testing::TestWithParam<HeaderRow> {};

TEST_P(VoiceHeader, IsRecognisedByItsCheckWordAlone)
{
    MemFile f(voc::File({GetParam().header, voc::End()}));
    EXPECT_EQ(CheckVoiceHeader(f.get()), GetParam().wExpected);
}

// In the accepted rows the check word is the complement of the version plus 0x1234, kept to 16
// bits: for 0x0114, 0xFEEB + 0x1234 = 0x1111F, which leaves 0x111F. The magic text may differ, but
// a check word one too high fails. The row with version 0x1234 satisfies the sum (0xEDCB + 0x1234
// = 0xFFFF) and is still refused.
INSTANTIATE_TEST_SUITE_P(
    Rows, VoiceHeader,
    testing::Values(HeaderRow{"v1_20", voc::Header(0x0114, 0x111F), 0},
                    HeaderRow{"v1_10", voc::Header(0x010A, 0x1129), 0},
                    HeaderRow{"other_magic", voc::Header(0x0114, 0x111F, "Something Else Here"), 0},
                    HeaderRow{"bad_check", voc::Header(0x0114, 0x1120), VXERR_NOTVOICE},
                    HeaderRow{"version_above_limit", voc::Header(0x1234, 0xFFFF), VXERR_NOTVOICE},
                    HeaderRow{"short", Bytes(20, 0), VXERR_CANNOTREAD}),
    [](const auto &info) { return std::string(info.param.pszName); });

TEST(VoiceHeader, ShortFileCannotBeRead)
{
    Bytes b = voc::Header();
    // One byte less than the 26 of a full header, the closest cut that must fail.
    b.resize(25);
    MemFile f(b);
    EXPECT_EQ(CheckVoiceHeader(f.get()), VXERR_CANNOTREAD);
}

// Kind 8 + kind 1, kind 1, kind 9, with continuations and unknown kinds between.
Bytes MixedFile()
{
    // The kind 8 block and the kind 1 block behind it count as one sound block, so the file holds
    // three sound blocks.
    return voc::File({voc::Header(), voc::Extended(62633, 1), voc::Sound(0, voc::Samples(10)),
                      voc::Block(5, {1, 2, 3}), voc::Sound(165, voc::Samples(7)),
                      voc::Continue(voc::Samples(1000)), voc::Continue(voc::Samples(500)),
                      voc::SoundNew(22050, 16, 2, 4, voc::Samples(16)),
                      voc::Continue(voc::Samples(3)), voc::End()});
}

TEST(FindSoundBlock, NumbersSoundBlocksInFileOrder)
{
    Bytes b = MixedFile();
    MemFile f(b);
    const BYTE expected[] = {8, 1, 9, 0};
    // Each position is that of the block's own 4-byte header. The first block takes 8 + 16 bytes
    // (kind 8, then kind 1 with 2 parameter bytes and 10 samples) and the unknown block 7, so the
    // second starts at 57. Its 13 bytes and the continuations of 1004 and 504 put the third at
    // 1578. The -1 marks the search past the last block, where the position is not checked.
    const LONG offsets[] = {26, 26 + 8 + 16 + 7, 26 + 8 + 16 + 7 + 13 + 1004 + 504, -1};
    for (LONG n = 0; n < 4; ++n) {
        // Preset to a value no row expects, so that the final 0 must have been stored by the call.
        BYTE bKind = 0xFF;
        RiffSeek(f.get(), 26, SEEK_SET);
        ASSERT_EQ(FindSoundBlock(f.get(), &bKind, n), 0) << n;
        EXPECT_EQ(bKind, expected[n]) << n;
        if (offsets[n] >= 0)
            EXPECT_EQ(f.Pos(), offsets[n]) << n;
    }
}

TEST(FindSoundBlock, NextPassesOverContinuationsAndUnknownKinds)
{
    Bytes b = MixedFile();
    MemFile f(b);
    RiffSeek(f.get(), 26, SEEK_SET);
    std::vector<BYTE> kinds;
    for (;;) {
        BYTE bKind;
        ASSERT_EQ(FindSoundBlock(f.get(), &bKind, -1), 0);
        kinds.push_back(bKind);
        if (bKind == 0)
            break;
        BYTE params[16];
        DWORD cb = 0;
        // FindSoundBlock stops at the block's header; reading the info moves the file past the
        // block, so the next search finds a new one.
        ASSERT_EQ(ReadSoundBlockInfo(f.get(), params, bKind, &cb), 0);
    }
    EXPECT_EQ(kinds, (std::vector<BYTE>{8, 1, 9, 0}));
}

TEST(ReadSoundBlockInfo, SizesIncludeEveryContinuation)
{
    Bytes b = MixedFile();
    MemFile f(b);
    // Data bytes only, without block headers or parameters: the second block has 7 samples of its
    // own plus continuations of 1000 and 500.
    const DWORD expected[] = {10, 7 + 1500, 16 + 3};
    for (LONG n = 0; n < 3; ++n) {
        BYTE bKind, params[16];
        DWORD cb = 0;
        RiffSeek(f.get(), 26, SEEK_SET);
        ASSERT_EQ(FindSoundBlock(f.get(), &bKind, n), 0);
        ASSERT_EQ(ReadSoundBlockInfo(f.get(), params, bKind, &cb), 0);
        EXPECT_EQ(cb, expected[n]) << n;
        EXPECT_EQ(params[0], bKind);
    }
}

struct FormatRow {
    const char *pszName;
    Bytes block;
    DWORD nRate;
    WORD nChannels, wBits;
    bool fPcm;
};

class BlockFormat : public testing::TestWithParam<FormatRow> {};

TEST_P(BlockFormat, ComesFromTheBlockParameters)
{
    const FormatRow &row = GetParam();
    MemFile f(voc::File({voc::Header(), row.block, voc::End()}));
    BYTE bKind, params[16];
    DWORD cb = 0;
    RiffSeek(f.get(), 26, SEEK_SET);
    ASSERT_EQ(FindSoundBlock(f.get(), &bKind, -1), 0);
    ASSERT_EQ(ReadSoundBlockInfo(f.get(), params, bKind, &cb), 0);
    // The format is worked out from the bytes ReadSoundBlockInfo stored, so that call has to come
    // first.
    VocBlockFormat fmt = VoiceBlockFormat(params, bKind);
    EXPECT_EQ(fmt.nSamplesPerSec, row.nRate);
    EXPECT_EQ(fmt.nChannels, row.nChannels);
    EXPECT_EQ(fmt.wBitsPerSample, row.wBits);
    EXPECT_EQ(fmt.fPcm, row.fPcm);
}

// Rates are rounded down. Kind 1 gives 1000000 / (256 - 165) = 10989. Kind 8 gives 256000000 /
// (65536 - 62633) = 88184, halved for stereo to 44092, and overrides the time constant 0 of the
// kind 1 block behind it, which alone would mean 3906. Packed data clears fPcm but still reports 8
// bits.
INSTANTIATE_TEST_SUITE_P(
    Rows, BlockFormat,
    testing::Values(
        FormatRow{"kind1_tc165", voc::Sound(165, voc::Samples(4)), 10989, 1, 8, true},
        FormatRow{"kind1_tc0", voc::Sound(0, voc::Samples(4)), 3906, 1, 8, true},
        FormatRow{"kind1_packed", voc::Sound(165, voc::Samples(4), 1), 10989, 1, 8, false},
        FormatRow{"kind8_stereo",
                  voc::File({voc::Extended(62633, 1), voc::Sound(0, voc::Samples(4))}), 44092, 2, 8,
                  true},
        FormatRow{"kind8_mono", voc::File({voc::Extended(53926, 0), voc::Sound(0, voc::Samples(4))}),
                  22049, 1, 8, true},
        FormatRow{"kind9_pcm16", voc::SoundNew(44100, 16, 2, 4, voc::Samples(8)), 44100, 2, 16, true},
        FormatRow{"kind9_adpcm", voc::SoundNew(8000, 4, 1, 1, voc::Samples(8)), 8000, 1, 4, false}),
    [](const auto &info) { return std::string(info.param.pszName); });

struct DamageRow {
    const char *pszName;
    Bytes blocks;  // after the header
    WORD wExpected;
};

class DamagedChain : public testing::TestWithParam<DamageRow> {};

// Walks every sound block as an import does; the walk ends with the row's code, never moving
// backwards and never looping.
TEST_P(DamagedChain, EndsWithItsCode)
{
    Bytes b = voc::File({voc::Header(), GetParam().blocks});
    MemFile f(b);
    RiffSeek(f.get(), 26, SEEK_SET);
    WORD w = 0;
    LONG lastPos = 26;
    // The bound keeps a reader that never reports an end from hanging the test.
    for (int guard = 0; guard < 100; ++guard) {
        BYTE bKind = 0, params[16];
        DWORD cb = 0;
        // A failure code stays in w for the final check; a normal end has kind 0 and leaves w at
        // 0.
        if ((w = FindSoundBlock(f.get(), &bKind, -1)) || bKind == 0)
            break;
        if ((w = ReadSoundBlockInfo(f.get(), params, bKind, &cb)))
            break;
        ASSERT_GT(f.Pos(), lastPos) << "the reader moved backwards or stood still";
        lastPos = f.Pos();
    }
    EXPECT_EQ(w, GetParam().wExpected);
}

// A chain may end without a terminator, and a kind 1 length reaching past the end of the file is
// accepted. Cut block headers, cut parameters and lengths too small for the parameters (1 of 2
// bytes for kind 1, 3 of 4 for kind 8, 11 of 12 for kind 9) cannot be read. A kind 8 block
// followed by something other than kind 1 gives VXERR_NOTVOICE.
INSTANTIATE_TEST_SUITE_P(
    Rows, DamagedChain,
    testing::Values(
        DamageRow{"terminator_is_last_byte",
                  voc::File({voc::Sound(165, voc::Samples(3)), voc::End()}), 0},
        DamageRow{"file_ends_without_terminator", voc::Sound(165, voc::Samples(3)), 0},
        DamageRow{"empty_chain", {}, 0}, DamageRow{"header_cut_short", {1, 5}, VXERR_CANNOTREAD},
        DamageRow{"kind1_shorter_than_params", voc::BlockWithLength(1, 1, {165, 0}),
                  VXERR_CANNOTREAD},
        DamageRow{"kind9_shorter_than_params", voc::BlockWithLength(9, 11, Bytes(12, 0)),
                  VXERR_CANNOTREAD},
        DamageRow{"kind8_shorter_than_params", voc::BlockWithLength(8, 3, {0, 0, 0, 0}),
                  VXERR_CANNOTREAD},
        DamageRow{"kind8_without_kind1",
                  voc::File({voc::Extended(62633, 0), voc::Continue({1, 2})}), VXERR_NOTVOICE},
        DamageRow{"kind8_data_cut", voc::File({voc::Extended(62633, 0), Bytes{1, 9}}),
                  VXERR_CANNOTREAD},
        DamageRow{"params_cut", Bytes{9, 40, 0, 0, 0x44, 0xAC}, VXERR_CANNOTREAD},
        DamageRow{"huge_length_past_end", voc::BlockWithLength(1, 0xFFFFFF, {165, 0, 1, 2}), 0},
        DamageRow{"zero_length_unknown_kind",
                  voc::File({voc::Block(7, {}), voc::Sound(165, {1}), voc::End()}), 0}),
    [](const auto &info) { return std::string(info.param.pszName); });

TEST(SumContinuationBlocks, StopsAtATerminatorFollowedByMoreBytes)
{
    Bytes b = voc::File({voc::Header(), voc::Continue(voc::Samples(5)), voc::End(),
                         voc::Continue(voc::Samples(9))});
    MemFile f(b);
    RiffSeek(f.get(), 26, SEEK_SET);
    // A nonzero start shows that the sum is added to the caller's count: 100 + 5, without the 9
    // bytes behind the terminator.
    DWORD cb = 100;
    ASSERT_EQ(SumContinuationBlocks(f.get(), &cb), 0);
    EXPECT_EQ(cb, 105u);
    EXPECT_EQ(f.Pos(), 26 + 4 + 5) << "stands at the terminator";
}

}  // namespace
