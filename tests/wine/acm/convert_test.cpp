// vxWFLTConvertWAV against Wine's ACM and its codecs: round trips through every codec Wine
// encodes, PCM between widths, the conversions Wine refuses, files compressed by ffmpeg, the
// output's chunk order, an empty data chunk, the last partial block, Cancel and the progress
// dialog's texts.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "acm/acm_fixture.h"
#include "harness.h"

using namespace acm;

namespace {

std::string TagText(WORD wTag)
{
    switch (wTag) {
    case kTagIma:
        return "ima";
    case kTagAlaw:
        return "alaw";
    case kTagUlaw:
        return "ulaw";
    case kTagMsAdpcm:
        return "msadpcm";
    case kTagGsm:
        return "gsm";
    case WAVE_FORMAT_PCM:
        return "pcm";
    }
    return "tag" + std::to_string(wTag);
}

std::string ChannelText(WORD nChannels)
{
    return nChannels == 1 ? "mono" : "stereo";
}

Bytes Prefix(const Bytes &b, size_t cb)
{
    return Bytes(b.begin(), b.begin() + std::min(cb, b.size()));
}

using vxtest::SameBytes;

// The output must be RIFF WAVE { kept..., fmt, data } with fmt the destination's record.
void ExpectLayout(const ConvertResult &r, const char *pszIds)
{
    ParsedWave w = ParseWave(r.output);
    ASSERT_TRUE(w.fValid) << w.problem;
    EXPECT_EQ(IdList(w), pszIds);
    if (const Bytes *pFmt = w.Find("fmt ")) {
        EXPECT_EQ(*pFmt, r.dstFormat) << "the fmt chunk must hold the destination format block";
    }
}

Bytes DataOf(const ConvertResult &r)
{
    ParsedWave w = ParseWave(r.output);
    const Bytes *p = w.Find("data");
    return p ? *p : Bytes{};
}

struct RoundTripRow {
    WORD wTag;
    WORD nChannels;
    DWORD nRate;
    double dMinSnrDb;  // of the decoded signal against the source
};

void PrintTo(const RoundTripRow &row, std::ostream *pos)
{
    *pos << TagText(row.wTag) << " " << ChannelText(row.nChannels) << " " << row.nRate;
}

std::vector<RoundTripRow> RoundTripRows()
{
    // ADPCM keeps about 4 bits a sample; the logarithmic codecs about 8.
    const struct {
        WORD wTag;
        double dMinSnrDb;
    } codecs[] = {{kTagIma, 18}, {kTagAlaw, 30}, {kTagUlaw, 30}};
    std::vector<RoundTripRow> rows;
    for (const auto &codec : codecs)
        for (WORD nChannels : {1, 2})
            for (DWORD nRate : {11025u, 22050u, 44100u})
                rows.push_back({codec.wTag, nChannels, nRate, codec.dMinSnrDb});
    return rows;
}

class AcmRoundTrip : public ::testing::TestWithParam<RoundTripRow> {};

}  // namespace

// Each conversion must give exactly what the codec makes of the whole signal in one call: the
// one-second buffers, the partial blocks read again and the end phase lose and repeat nothing.
TEST_P(AcmRoundTrip, CompressesAndDecompressesAsTheCodecDoes)
{
    const RoundTripRow &row = GetParam();
    const Bytes src = PcmFormat(row.nChannels, 16, row.nRate);
    // Two seconds and a bit: two full buffers and a partial one.
    const Bytes pcm = Tones(row.nChannels, row.nRate, row.nRate * 2 + 777);
    const Bytes want = Suggest(src, row.wTag);
    ASSERT_FALSE(want.empty()) << "Wine's ACM no longer suggests this format";

    ConvertResult enc = ConvertWave(WaveFile({{"fmt ", Prefix(src, 16)}, {"data", pcm}}), src,
                                    row.wTag);
    ASSERT_EQ(enc.mmr, MMSYSERR_NOERROR);
    ASSERT_TRUE(enc.fDstSet && !enc.fDstNull);
    EXPECT_EQ(enc.dstFormat, Prefix(want, FormatSize(AsFormat(want))));
    EXPECT_GE(enc.cbDstBlock, 50u) << "the block holds the ACM's largest format";
    ExpectLayout(enc, "fmt  data");
    const Bytes compressed = DataOf(enc);
    EXPECT_TRUE(SameBytes(compressed, ReferenceConvert(src, want, pcm)));

    Bytes encFormat = enc.dstFormat;
    ConvertResult dec = ConvertWave(enc.output, encFormat, WAVE_FORMAT_PCM);
    ASSERT_EQ(dec.mmr, MMSYSERR_NOERROR);
    ExpectLayout(dec, "fmt  data");
    ASSERT_EQ(dec.dstFormat.size(), 16u) << "a PCM destination writes a 16-byte fmt chunk";
    EXPECT_EQ(dec.dstFormat, Prefix(src, 16));
    const Bytes decoded = DataOf(dec);
    EXPECT_TRUE(SameBytes(decoded, ReferenceConvert(encFormat, src, compressed)));
    // The codec converts whole blocks only, so at most one block's frames are missing.
    const size_t cbFrame = row.nChannels * 2;
    const size_t cbBlockFrames = AsFormat(want)->nBlockAlign * 2 * cbFrame;
    EXPECT_LE(decoded.size(), pcm.size());
    EXPECT_GE(decoded.size() + cbBlockFrames, pcm.size());
    EXPECT_GE(SnrDb(Samples16(Prefix(pcm, decoded.size())), Samples16(decoded)), row.dMinSnrDb);
}

INSTANTIATE_TEST_SUITE_P(Codecs, AcmRoundTrip, ::testing::ValuesIn(RoundTripRows()),
                         [](const ::testing::TestParamInfo<RoundTripRow> &ti) {
                             return TagText(ti.param.wTag) + "_" + ChannelText(ti.param.nChannels) +
                                    "_" + std::to_string(ti.param.nRate);
                         });

namespace {

struct WidthRow {
    const char *pszName;
    WORD nChannels;
    WORD nBits;
    DWORD nRate;
};

void PrintTo(const WidthRow &row, std::ostream *pos)
{
    *pos << row.pszName;
}

class AcmPcmWidths : public ::testing::TestWithParam<WidthRow> {};

}  // namespace

// Wine's PCM converter suggests 16 bits for any PCM source: 8-bit samples are widened
// exactly, 16-bit ones copied.
TEST_P(AcmPcmWidths, ConvertsExactly)
{
    const WidthRow &row = GetParam();
    const Bytes src = PcmFormat(row.nChannels, row.nBits, row.nRate);
    const size_t nFrames = row.nRate + row.nRate / 2 + 3;
    const Bytes pcm = row.nBits == 8 ? Ramps8(row.nChannels, nFrames)
                                     : Tones(row.nChannels, row.nRate, nFrames);
    ConvertResult r = ConvertWave(WaveFile({{"fmt ", Prefix(src, 16)}, {"data", pcm}}), src,
                                  WAVE_FORMAT_PCM);
    ASSERT_EQ(r.mmr, MMSYSERR_NOERROR);
    ExpectLayout(r, "fmt  data");
    EXPECT_EQ(r.dstFormat, Prefix(PcmFormat(row.nChannels, 16, row.nRate), 16));
    Bytes want;
    if (row.nBits == 8) {
        for (BYTE b : pcm) {
            want.push_back(0);
            want.push_back(BYTE(b - 128));
        }
    } else {
        want = pcm;
    }
    EXPECT_TRUE(SameBytes(DataOf(r), want));
}

INSTANTIATE_TEST_SUITE_P(Formats, AcmPcmWidths,
                         ::testing::Values(WidthRow{"mono8_11025", 1, 8, 11025},
                                           WidthRow{"stereo8_44100", 2, 8, 44100},
                                           WidthRow{"stereo16_22050", 2, 16, 22050}),
                         [](const ::testing::TestParamInfo<WidthRow> &ti) {
                             return std::string(ti.param.pszName);
                         });

// Wine 8 encodes neither MS ADPCM nor GSM 6.10, and compresses only 16-bit PCM. The library
// answers the ACM's own code and has begun no output.
TEST(AcmConvert, RefusedConversionsAnswerTheAcmsCode)
{
    const struct {
        WORD wTag;
        WORD nBits;
        DWORD nRate;
    } rows[] = {
        {kTagMsAdpcm, 16, 22050}, {kTagGsm, 16, 8000},  {kTagGsm, 16, 22050},
        {kTagIma, 8, 22050},      {kTagAlaw, 8, 11025}, {kTagUlaw, 8, 44100},
        {kTagMsAdpcm, 8, 11025},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(TagText(row.wTag) + " from " + std::to_string(row.nBits) + "-bit " +
                     std::to_string(row.nRate));
        const Bytes src = PcmFormat(1, row.nBits, row.nRate);
        // What the ACM itself answers to the same two calls.
        MMRESULT mmrWant = 0;
        Bytes dst = Suggest(src, row.wTag, &mmrWant);
        if (mmrWant == MMSYSERR_NOERROR) {
            Bytes srcCopy = src;
            HACMSTREAM has = nullptr;
            mmrWant = acmStreamOpen(&has, nullptr, reinterpret_cast<WAVEFORMATEX *>(srcCopy.data()),
                                    reinterpret_cast<WAVEFORMATEX *>(dst.data()), nullptr, 0, 0,
                                    ACM_STREAMOPENF_NONREALTIME);
            if (has)
                acmStreamClose(has, 0);
        }
        ASSERT_NE(mmrWant, MMSYSERR_NOERROR) << "Wine's ACM now makes this conversion";

        const Bytes pcm = row.nBits == 8 ? Ramps8(1, 5000) : Tones(1, row.nRate, 5000);
        ConvertResult r = ConvertWave(WaveFile({{"fmt ", Prefix(src, 16)}, {"data", pcm}}), src,
                                      row.wTag);
        EXPECT_EQ(r.mmr, mmrWant);
        EXPECT_TRUE(r.output.empty()) << "no output is begun before the stream is open";
        ASSERT_TRUE(r.fDstSet && !r.fDstNull) << "the destination block is the host's";
        EXPECT_EQ(AsFormat(r.dstFormat)->wFormatTag, row.wTag);
        EXPECT_TRUE(ThreadDialogs().empty());
    }
}

namespace {

struct FfmpegRow {
    const char *pszName;  // file name in the fixture folder, without .wav
    double dMinSnrDb;     // of our decoding against ffmpeg's
};

void PrintTo(const FfmpegRow &row, std::ostream *pos)
{
    *pos << row.pszName;
}

class AcmFfmpeg : public ::testing::TestWithParam<FfmpegRow> {};

// Written by tests/wine/acm/make-ffmpeg-files before the suite runs.
std::string FixtureFile(const std::string &strName)
{
    return "acm-ffmpeg\\" + strName;
}

}  // namespace

TEST_P(AcmFfmpeg, DecompressesWhatFfmpegCompressed)
{
    const FfmpegRow &row = GetParam();
    const std::string strFile = FixtureFile(std::string(row.pszName) + ".wav");
    Bytes format, data, refFormat, refData;
    ASSERT_TRUE(ReadWave(strFile, &format, &data))
        << strFile << " is missing or damaged: the ctest fixture wine.fixture.AcmFfmpegFiles "
        << "makes it";
    ASSERT_TRUE(
        ReadWave(FixtureFile(std::string(row.pszName) + ".ffmpeg.wav"), &refFormat, &refData));
    const WAVEFORMATEX *pwfx = AsFormat(format);

    ConvertResult r = ConvertWaveFile(strFile, format, WAVE_FORMAT_PCM);
    ASSERT_EQ(r.mmr, MMSYSERR_NOERROR);
    // ffmpeg's fact and LIST chunks are not carried over.
    ExpectLayout(r, "fmt  data");
    EXPECT_EQ(r.dstFormat, Prefix(PcmFormat(pwfx->nChannels, 16, pwfx->nSamplesPerSec), 16));
    const Bytes decoded = DataOf(r);
    EXPECT_TRUE(
        SameBytes(decoded,
                  ReferenceConvert(format, PcmFormat(pwfx->nChannels, 16, pwfx->nSamplesPerSec),
                                   data)));
    // ffmpeg fills whole blocks, so both decoders give every frame.
    EXPECT_EQ(decoded.size(), refData.size());
    EXPECT_GE(SnrDb(Samples16(refData), Samples16(decoded)), row.dMinSnrDb);
}

INSTANTIATE_TEST_SUITE_P(Files, AcmFfmpeg,
                         ::testing::Values(FfmpegRow{"ms_adpcm_mono_11025", 60},
                                           FfmpegRow{"ms_adpcm_stereo_22050", 60},
                                           FfmpegRow{"gsm_mono_8000", 60}),
                         [](const ::testing::TestParamInfo<FfmpegRow> &ti) {
                             return std::string(ti.param.pszName);
                         });

// DISP and plst chunks in input order before fmt, wherever they stood; nothing else carried.
TEST(AcmConvert, KeptChunksThenFmtThenData)
{
    const Bytes src = PcmFormat(2, 16, 22050);
    const Bytes pcm = Tones(2, 22050, 30000);
    const Bytes label = Cat({LE32(1), Text("odd label")});  // odd: padded in the output too
    const Bytes plst = Cat({LE32(1), LE32(7), LE32(0), LE32(3)});
    const Bytes picture = Cat({LE32(8), Bytes(40, 0x11)});
    const Bytes input = WaveFile({{"DISP", label},
                                  {"LIST", Cat({Text("INFO"), Chunk({"ISBJ", Text("subject")})})},
                                  {"fmt ", Prefix(src, 16)},
                                  {"plst", plst},
                                  {"fact", LE32(30000)},
                                  {"data", pcm},
                                  {"cue ", LE32(0)},
                                  {"DISP", picture}});
    for (WORD wTag : {kTagIma, kTagAlaw}) {
        SCOPED_TRACE(TagText(wTag));
        ConvertResult r = ConvertWave(input, src, wTag);
        ASSERT_EQ(r.mmr, MMSYSERR_NOERROR);
        ExpectLayout(r, "DISP plst DISP fmt  data");
        ParsedWave w = ParseWave(r.output);
        ASSERT_EQ(w.chunks.size(), 5u);
        EXPECT_EQ(w.chunks[0].data, label);
        EXPECT_EQ(w.chunks[1].data, plst);
        EXPECT_EQ(w.chunks[2].data, picture);
        EXPECT_TRUE(SameBytes(w.chunks[4].data, ReferenceConvert(src, r.dstFormat, pcm)));
    }
}

namespace {

// The DLL's acmStreamConvert replaced by a double that forwards to the platform's, records
// every call, and can act at a given call.
struct ConvertCall {
    DWORD fdwConvert;
    DWORD cbSrc, cbUsed, cbProduced;
};

struct ConvertDouble {
    decltype(&acmStreamConvert) pfnReal = nullptr;
    std::vector<ConvertCall> calls;
    // Called before the real conversion with the call's number (1 for the first).
    std::function<void(size_t)> before;
    // When set, a last partial block given with END alone is completed with silence, as
    // codecs that fill their last block do.
    DWORD cbPadTo = 0;
};

ConvertDouble *g_pConvert = nullptr;

MMRESULT ACMAPI ConvertThrough(HACMSTREAM has, LPACMSTREAMHEADER pash, DWORD fdwConvert)
{
    ConvertDouble &d = *g_pConvert;
    if (d.before)
        d.before(d.calls.size() + 1);
    MMRESULT mmr = d.pfnReal(has, pash, fdwConvert);
    if (mmr == MMSYSERR_NOERROR && d.cbPadTo && fdwConvert == ACM_STREAMCONVERTF_END &&
        pash->cbDstLengthUsed == 0 && pash->cbSrcLength > 0 && pash->cbSrcLength < d.cbPadTo) {
        Bytes in(d.cbPadTo, 0), out(pash->cbDstLength);
        std::memcpy(in.data(), pash->pbSrc, pash->cbSrcLength);
        ACMSTREAMHEADER ash = {};
        ash.cbStruct = sizeof ash;
        ash.pbSrc = in.data();
        ash.cbSrcLength = DWORD(in.size());
        ash.pbDst = out.data();
        ash.cbDstLength = DWORD(out.size());
        acmStreamPrepareHeader(has, &ash, 0);
        mmr = d.pfnReal(has, &ash, ACM_STREAMCONVERTF_BLOCKALIGN);
        acmStreamUnprepareHeader(has, &ash, 0);
        std::memcpy(pash->pbDst, out.data(), ash.cbDstLengthUsed);
        pash->cbDstLengthUsed = ash.cbDstLengthUsed;
        pash->cbSrcLengthUsed = pash->cbSrcLength;
    }
    d.calls.push_back({fdwConvert, pash->cbSrcLength, pash->cbSrcLengthUsed, pash->cbDstLengthUsed});
    return mmr;
}

class ConvertDoubleScope {
public:
    explicit ConvertDoubleScope(ConvertDouble *pd)
        : patch_(TestDll(), "MSACM32.dll", "acmStreamConvert",
                 reinterpret_cast<const void *>(&ConvertThrough))
    {
        pd->pfnReal = patch_.original<decltype(&acmStreamConvert)>();
        g_pConvert = pd;
    }
    ~ConvertDoubleScope() { g_pConvert = nullptr; }
    bool ok() const { return patch_.ok(); }

private:
    ImportPatch patch_;
};

}  // namespace

TEST(AcmConvert, EmptyDataGivesAnEmptyDataChunk)
{
    const Bytes src = PcmFormat(1, 16, 11025);
    const Bytes disp = Cat({LE32(1), Text("kept")});
    ConvertDouble d;
    ConvertDoubleScope scope(&d);
    ASSERT_TRUE(scope.ok());
    ConvertResult r = ConvertWave(WaveFile({{"fmt ", Prefix(src, 16)}, {"data", {}}, {"DISP", disp}}),
                                  src, kTagIma);
    ASSERT_EQ(r.mmr, MMSYSERR_NOERROR);
    ExpectLayout(r, "DISP fmt  data");
    EXPECT_TRUE(DataOf(r).empty());
    EXPECT_TRUE(d.calls.empty()) << "nothing to convert, nothing to flush";
    EXPECT_TRUE(ThreadDialogs().empty()) << "the progress dialog opens and closes";
}

// Wine's codecs leave a last partial block unconverted; with a codec that completes it on
// END, the end phase writes it, and the output holds the whole signal.
TEST(AcmConvert, LastPartialBlockIsConvertedInTheEndPhase)
{
    const Bytes src = PcmFormat(1, 16, 11025);
    const Bytes dst = Suggest(src, kTagIma);
    ASSERT_FALSE(dst.empty());
    // Samples per block follow the 18-byte record.
    const WORD nPerBlock = WORD(dst[18] | dst[19] << 8);
    const DWORD cbBlockIn = nPerBlock * 2u;
    // More than a second's buffer, ending in a block of 200 frames.
    const size_t nFrames = nPerBlock * 25 + 200;
    const Bytes pcm = Tones(1, 11025, nFrames);
    ConvertDouble d;
    d.cbPadTo = cbBlockIn;
    ConvertDoubleScope scope(&d);
    ASSERT_TRUE(scope.ok());
    ConvertResult r = ConvertWave(WaveFile({{"fmt ", Prefix(src, 16)}, {"data", pcm}}), src,
                                  kTagIma);
    ASSERT_EQ(r.mmr, MMSYSERR_NOERROR);
    ExpectLayout(r, "fmt  data");

    Bytes padded = pcm;
    padded.resize((pcm.size() + cbBlockIn - 1) / cbBlockIn * cbBlockIn, 0);
    EXPECT_TRUE(SameBytes(DataOf(r), ReferenceConvert(src, dst, padded)));
    // The partial block went first with BLOCKALIGN and END, then with END alone.
    bool fFlushed = false;
    for (size_t i = 1; i < d.calls.size(); ++i) {
        const ConvertCall &a = d.calls[i - 1], &b = d.calls[i];
        if (a.fdwConvert == (ACM_STREAMCONVERTF_BLOCKALIGN | ACM_STREAMCONVERTF_END) &&
            a.cbSrc == 400 && a.cbProduced == 0 && b.fdwConvert == ACM_STREAMCONVERTF_END &&
            b.cbSrc == 400 && b.cbProduced > 0)
            fFlushed = true;
    }
    EXPECT_TRUE(fFlushed) << "no END-alone conversion of the 400-byte remainder";
    DWORD cbUsed = 0;
    for (const ConvertCall &c : d.calls)
        cbUsed += c.cbUsed;
    EXPECT_EQ(cbUsed, pcm.size()) << "every source byte is consumed exactly once";
}

// The user's Cancel reaches the loop at the drain that follows it, and the update after that
// buffer stops the conversion: what was converted before is written, the buffer just converted
// is not, and the output is closed.
TEST(AcmConvert, CancelStopsAtTheNextUpdateAndClosesTheOutput)
{
    const Bytes src = PcmFormat(2, 16, 44100);
    const Bytes pcm = Tones(2, 44100, 44100 * 30);
    HANDLE hGo = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    HANDLE hPressed = CreateEventA(nullptr, TRUE, FALSE, nullptr);
    std::string strCaption;
    BoxWatcher watcher([&](const CapturedWindow &w) {
        strCaption = w.caption;
        if (WaitForSingleObject(hGo, 10000) == WAIT_OBJECT_0)
            BoxWatcher::PressButton(w.hwnd, IDCANCEL);
        SetEvent(hPressed);
    });
    ConvertDouble d;
    // Cancel is pressed while the third buffer converts, after two have been written. The wait
    // serves the messages the watcher sends to read the dialog, and leaves the posted Cancel
    // for the library's own drain.
    d.before = [&](size_t n) {
        if (n != 3)
            return;
        SetEvent(hGo);
        while (MsgWaitForMultipleObjects(1, &hPressed, FALSE, 10000, QS_SENDMESSAGE) ==
               WAIT_OBJECT_0 + 1) {
            MSG msg;
            PeekMessageA(&msg, nullptr, 0, 0, PM_NOREMOVE | PM_QS_SENDMESSAGE);
        }
    };
    ConvertDoubleScope scope(&d);
    ASSERT_TRUE(scope.ok());
    ConvertResult r = ConvertWave(WaveFile({{"fmt ", Prefix(src, 16)}, {"data", pcm}}), src,
                                  kTagIma);
    CloseHandle(hGo);
    CloseHandle(hPressed);
    EXPECT_EQ(r.mmr, 0xFFFFFFFFu);
    EXPECT_EQ(strCaption, Acp("壓縮..."));
    // Noticed after the press, long before the thirty buffers are done.
    ASSERT_GE(d.calls.size(), 3u);
    EXPECT_LT(d.calls.size(), 20u);
    ExpectLayout(r, "fmt  data");
    ASSERT_TRUE(r.fDstSet && !r.fDstNull) << "pwfxDst still names the destination format";
    EXPECT_EQ(AsFormat(r.dstFormat)->wFormatTag, kTagIma);
    size_t cbWritten = 0;
    for (size_t i = 0; i + 1 < d.calls.size(); ++i)
        cbWritten += d.calls[i].cbProduced;
    EXPECT_TRUE(SameBytes(DataOf(r), Prefix(ReferenceConvert(src, r.dstFormat, pcm), cbWritten)));
    EXPECT_TRUE(ThreadDialogs().empty());
}

namespace {

// The progress dialog as the first conversion call finds it.
struct ProgressSeen {
    bool fFound = false;
    std::string caption, status, total;
};

std::string ItemText(HWND hwnd, int id)
{
    char sz[256] = "";
    GetDlgItemTextA(hwnd, id, sz, sizeof sz);
    return sz;
}

ProgressSeen g_seen;

// Suggestion and stream doubles for tags no codec of Wine makes: the "suggestion" is the
// source with the tag changed, and the stream copies PCM.
decltype(&acmStreamOpen) g_pfnOpen = nullptr;

MMRESULT ACMAPI SuggestRetagged(HACMDRIVER, LPWAVEFORMATEX pwfxSrc, LPWAVEFORMATEX pwfxDst, DWORD,
                                DWORD)
{
    WORD wTag = pwfxDst->wFormatTag;
    std::memcpy(pwfxDst, pwfxSrc, 16);
    pwfxDst->wFormatTag = wTag;
    pwfxDst->cbSize = 0;
    return MMSYSERR_NOERROR;
}

MMRESULT ACMAPI OpenAsCopy(LPHACMSTREAM phas, HACMDRIVER had, LPWAVEFORMATEX pwfxSrc,
                           LPWAVEFORMATEX, LPWAVEFILTER pwfltr, DWORD_PTR dwCallback,
                           DWORD_PTR dwInstance, DWORD fdwOpen)
{
    return g_pfnOpen(phas, had, pwfxSrc, pwfxSrc, pwfltr, dwCallback, dwInstance, fdwOpen);
}

}  // namespace

TEST(AcmConvert, ProgressShowsTheKindAndTheDestinationsName)
{
    const Bytes pcmFormat = PcmFormat(1, 16, 22050);
    const Bytes pcm = Tones(1, 22050, 22050 * 3);
    const Bytes alaw = Suggest(pcmFormat, kTagAlaw);
    const Bytes alawData = ReferenceConvert(pcmFormat, alaw, pcm);
    const struct {
        WORD wTag;
        bool fFromAlaw;  // decompress the A-law file instead of compressing PCM
        bool fRetagged;  // a tag no codec makes, through the doubles
        const char *pszCaption;
        const char *pszStatus;
    } rows[] = {
        {kTagIma, false, false, "壓縮...", "IMA/DVI ADPCM"},
        {kTagAlaw, false, false, "壓縮...", "CCITT A-Law"},
        {kTagUlaw, false, false, "壓縮...", "CCITT u-Law"},
        {WAVE_FORMAT_PCM, true, false, "解壓縮...", "PCM"},
        // No row in the name table: the driver's own name, else the tag in hex.
        {0x0055, false, true, "壓縮...", nullptr},
        {0x1234, false, true, "壓縮...", "0x1234"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(TagText(row.wTag));
        std::string strStatus = row.pszStatus ? Acp(row.pszStatus) : "";
        if (!row.pszStatus) {
            ACMFORMATTAGDETAILSA aftd = {};
            aftd.cbStruct = sizeof aftd;
            aftd.dwFormatTag = row.wTag;
            ASSERT_EQ(acmFormatTagDetailsA(nullptr, &aftd, ACM_FORMATTAGDETAILSF_FORMATTAG), 0u)
                << "Wine's ACM has no driver for this tag any more";
            strStatus = aftd.szFormatTag;
        }
        g_seen = ProgressSeen{};
        ConvertDouble d;
        d.before = [](size_t n) {
            std::vector<HWND> dialogs = ThreadDialogs();
            if (n != 1 || dialogs.size() != 1)
                return;
            char sz[256] = "";
            GetWindowTextA(dialogs[0], sz, sizeof sz);
            g_seen = {true, sz, ItemText(dialogs[0], 101), ItemText(dialogs[0], 102)};
        };
        ConvertDoubleScope scope(&d);
        ASSERT_TRUE(scope.ok());
        std::unique_ptr<ImportPatch> suggest, open;
        if (row.fRetagged) {
            suggest = std::make_unique<ImportPatch>(TestDll(), "MSACM32.dll", "acmFormatSuggest",
                                                    reinterpret_cast<const void *>(&SuggestRetagged));
            open = std::make_unique<ImportPatch>(TestDll(), "MSACM32.dll", "acmStreamOpen",
                                                 reinterpret_cast<const void *>(&OpenAsCopy));
            g_pfnOpen = open->original<decltype(&acmStreamOpen)>();
        }
        const Bytes &srcFormat = row.fFromAlaw ? alaw : pcmFormat;
        const Bytes &data = row.fFromAlaw ? alawData : pcm;
        ConvertResult r = ConvertWave(
            WaveFile({{"fmt ", Prefix(srcFormat, FormatSize(AsFormat(srcFormat)))}, {"data", data}}),
            srcFormat, row.wTag);
        EXPECT_EQ(r.mmr, MMSYSERR_NOERROR);
        ASSERT_TRUE(g_seen.fFound) << "no progress dialog while converting";
        EXPECT_EQ(g_seen.caption, Acp(row.pszCaption));
        EXPECT_EQ(Utf8(g_seen.status), Utf8(strStatus));
        EXPECT_EQ(Utf8(g_seen.total), "總共的大小： " + std::to_string(data.size() >> 10) + " KB");
    }
}
