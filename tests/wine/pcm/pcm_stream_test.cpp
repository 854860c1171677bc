// A filtered stream cut into buffers: whole groups per buffer give the bytes of one call over the
// whole stream; a buffer that ends inside a group leaves its samples in the ring, as the model does.
#include <gtest/gtest.h>

#include "pcm/pcm_fixture.h"

namespace {

struct StreamRow {
    unsigned nBits;
    unsigned nChannels;
    unsigned nSrcRate;
    unsigned nDstRate;
};

std::string StreamRowName(const StreamRow &row)
{
    const char *pszDir = row.nSrcRate > row.nDstRate ? "decimate" : "interpolate";
    unsigned nFactor = row.nSrcRate > row.nDstRate ? row.nSrcRate / row.nDstRate
                                                   : row.nDstRate / row.nSrcRate;
    return std::string(row.nChannels == 1 ? "mono" : "stereo") + std::to_string(row.nBits) + "_" +
           pszDir + std::to_string(nFactor);
}

void PrintTo(const StreamRow &row, std::ostream *os)
{
    *os << StreamRowName(row);
}

std::vector<StreamRow> StreamRows(bool fWithInterpolation)
{
    std::vector<StreamRow> rows;
    for (unsigned nBits : {8u, 16u})
        for (unsigned nChannels : {1u, 2u})
            for (StreamRow rates : {StreamRow{0, 0, 44100, 22050}, StreamRow{0, 0, 44100, 11025},
                                    StreamRow{0, 0, 11025, 22050}, StreamRow{0, 0, 11025, 44100}})
                if (fWithInterpolation || rates.nSrcRate > rates.nDstRate)
                    rows.push_back({nBits, nChannels, rates.nSrcRate, rates.nDstRate});
    return rows;
}

class PcmStream : public ::testing::TestWithParam<StreamRow> {
protected:
    Format Src() const { return {GetParam().nChannels, GetParam().nSrcRate, GetParam().nBits}; }
    Format Dst() const { return {GetParam().nChannels, GetParam().nDstRate, GetParam().nBits}; }
    size_t FrameBytes() const { return GetParam().nChannels * GetParam().nBits / 8; }
    bool Down() const { return GetParam().nSrcRate > GetParam().nDstRate; }
    unsigned Factor() const { return pcm_model::RateFactor(Src(), Dst()); }

    // Feeds `signal` in pieces of the given frame counts (the last piece takes the rest), each
    // through the DLL and the model from one pair of zeroed histories; appends the outputs.
    void Feed(const Bytes &signal, const std::vector<size_t> &frames, Bytes &dll, Bytes &model)
    {
        PcmHistories hist;
        pcm_model::Stream stream;
        size_t at = 0;
        for (size_t i = 0; at < signal.size(); ++i) {
            size_t cb = i < frames.size() ? std::min(frames[i] * FrameBytes(), signal.size() - at)
                                          : signal.size() - at;
            Bytes piece(signal.begin() + at, signal.begin() + at + cb);
            at += cb;
            PcmCall call = RunPcm(Src(), Dst(), true, piece, hist, PcmEntry::Plain,
                                  static_cast<unsigned>(i));
            ASSERT_EQ(call.dwResult, 0u) << "piece " << i;
            ASSERT_TRUE(call.fSrcGuards && call.fDstGuards && hist.right.GuardsIntact() &&
                        hist.left.GuardsIntact())
                << "piece " << i;
            dll.insert(dll.end(), call.dst.begin(), call.dst.end());
            Bytes want = pcm_model::Convert(Src(), Dst(), true, piece, stream).dst;
            model.insert(model.end(), want.begin(), want.end());
        }
    }
};

// Piece lengths in groups (frames for interpolation) chosen around the ring's 33 slots.
const std::vector<size_t> kPieces = {1, 32, 7, 33, 2, 34, 65, 1, 66, 3, 17};

TEST_P(PcmStream, WholeGroupPiecesGiveTheWholeStream)
{
    const size_t nFrames = 1200;
    Bytes signal = MakeSignal(Src(), nFrames, 40 + GetParam().nBits + GetParam().nChannels);
    Bytes whole, wholeModel, split, splitModel;
    Feed(signal, {nFrames}, whole, wholeModel);
    std::vector<size_t> frames;
    for (size_t n : kPieces)
        frames.push_back(Down() ? n * Factor() : n);
    Feed(signal, frames, split, splitModel);

    EXPECT_TRUE(SameBytes(whole, wholeModel)) << "one call against the model";
    EXPECT_TRUE(SameBytes(split, whole)) << "pieces against one call";
}

// An interpolation makes every sample's outputs at once, so only decimation has groups to cut.
class PcmStreamCutGroups : public PcmStream {};

TEST_P(PcmStreamCutGroups, PieceEndingInsideAGroupKeepsItsSamples)
{
    const size_t nFrames = 600;
    Bytes signal = MakeSignal(Src(), nFrames, 70 + GetParam().nBits + GetParam().nChannels);
    std::vector<size_t> frames;
    for (size_t n : kPieces)
        frames.push_back(n * Factor() +
                         (n % 3 == 0 ? 0 : 1));  // most pieces end one frame into a group
    Bytes split, model;
    Feed(signal, frames, split, model);
    EXPECT_TRUE(SameBytes(split, model));
}

auto StreamName = [](const ::testing::TestParamInfo<StreamRow> &info) {
    return StreamRowName(info.param);
};
INSTANTIATE_TEST_SUITE_P(Filtered, PcmStream, ::testing::ValuesIn(StreamRows(true)), StreamName);
INSTANTIATE_TEST_SUITE_P(Filtered, PcmStreamCutGroups, ::testing::ValuesIn(StreamRows(false)),
                         StreamName);

}  // namespace
