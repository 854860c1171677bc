// The PCM converter's benchmark cases and their source signals, shared by the native
// benchmark (Google Benchmark over the core) and the bench host that times the DLL's export
// under Wine, so that both measure the same conversions on the same bytes.
#pragma once
#include <vxwflt.h>

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>

// Every case converts a source buffer of this many bytes (about 12 s of 16-bit stereo at
// 44100 Hz): well above the 512 KiB L2 of a core here and well inside the shared L3, with
// room for the largest result (four times the source).
constexpr DWORD kPcmBenchSourceBytes = 2u << 20;

enum class PcmSignal {
    Music,  // tones and noise at typical music levels
    Noise,  // full-scale white noise: every sample anywhere in the sample range
};

// What a case's figure is held against, as the ratio of its speed to the reference's on the
// same source in interleaved rounds.
enum class PcmTarget {
    Memcpy,  // at least kPcmMemcpyTarget times memcpy of the same source
    Store,   // at least kPcmStoreTarget times memcpy of what it stores: the result into pDst
             // and the copy back into pSrc. For the growing steps: a doubling stores four times
             // its source, which puts it at the very figure of the Memcpy target.
    Soxr,    // at least kPcmSoxrTarget times soxr's quick mode doing the same rate change on
             // the same frames
    None,    // reported only
};
constexpr double kPcmMemcpyTarget = 0.25;
constexpr double kPcmStoreTarget = 0.8;
constexpr double kPcmSoxrTarget = 3.0;

struct PcmBenchFormat {
    WORD nChannels;
    WORD wBitsPerSample;
    DWORD nSamplesPerSec;
};

struct PcmBenchCase {
    const char *pszName;
    PcmBenchFormat src;
    PcmBenchFormat dst;
    DWORD fFilter;
    PcmSignal signal;
    PcmTarget target;
};

// The cases: name, source and destination (channels, bits, rate), filter, signal, target.
namespace pcm_bench_table {
using enum PcmSignal;
using enum PcmTarget;
// The table keeps its columns.
// clang-format off
inline constexpr PcmBenchCase kCases[] = {
    {"channels_2to1/8bit",               {2,  8, 44100}, {1,  8, 44100}, 0, Music, Memcpy},
    {"channels_2to1/16bit",              {2, 16, 44100}, {1, 16, 44100}, 0, Music, Memcpy},
    {"channels_1to2/8bit",               {1,  8, 44100}, {2,  8, 44100}, 0, Music, Store},
    {"channels_1to2/16bit",              {1, 16, 44100}, {2, 16, 44100}, 0, Music, Store},
    {"width_16to8/mono",                 {1, 16, 44100}, {1,  8, 44100}, 0, Music, Memcpy},
    {"width_8to16/mono",                 {1,  8, 44100}, {1, 16, 44100}, 0, Music, Store},
    {"drop2/8bit_mono",                  {1,  8, 44100}, {1,  8, 22050}, 0, Music, Memcpy},
    {"drop2/8bit_stereo",                {2,  8, 44100}, {2,  8, 22050}, 0, Music, Memcpy},
    {"drop2/16bit_mono",                 {1, 16, 44100}, {1, 16, 22050}, 0, Music, Memcpy},
    {"drop2/16bit_stereo",               {2, 16, 44100}, {2, 16, 22050}, 0, Music, Memcpy},
    {"drop4/8bit_mono",                  {1,  8, 44100}, {1,  8, 11025}, 0, Music, Memcpy},
    {"drop4/8bit_stereo",                {2,  8, 44100}, {2,  8, 11025}, 0, Music, Memcpy},
    {"drop4/16bit_mono",                 {1, 16, 44100}, {1, 16, 11025}, 0, Music, Memcpy},
    {"drop4/16bit_stereo",               {2, 16, 44100}, {2, 16, 11025}, 0, Music, Memcpy},
    {"repeat2/8bit_mono",                {1,  8, 22050}, {1,  8, 44100}, 0, Music, Store},
    {"repeat2/8bit_stereo",              {2,  8, 22050}, {2,  8, 44100}, 0, Music, Store},
    {"repeat2/16bit_mono",               {1, 16, 22050}, {1, 16, 44100}, 0, Music, Store},
    {"repeat2/16bit_stereo",             {2, 16, 22050}, {2, 16, 44100}, 0, Music, Store},
    {"repeat4/8bit_mono",                {1,  8, 11025}, {1,  8, 44100}, 0, Music, Store},
    {"repeat4/8bit_stereo",              {2,  8, 11025}, {2,  8, 44100}, 0, Music, Store},
    {"repeat4/16bit_mono",               {1, 16, 11025}, {1, 16, 44100}, 0, Music, Store},
    {"repeat4/16bit_stereo",             {2, 16, 11025}, {2, 16, 44100}, 0, Music, Store},

    {"filtered_dec2/8bit_mono",          {1,  8, 44100}, {1,  8, 22050}, 1, Music, Soxr},
    {"filtered_dec2/8bit_stereo",        {2,  8, 44100}, {2,  8, 22050}, 1, Music, Soxr},
    {"filtered_dec2/16bit_mono",         {1, 16, 44100}, {1, 16, 22050}, 1, Music, Soxr},
    {"filtered_dec2/16bit_stereo",       {2, 16, 44100}, {2, 16, 22050}, 1, Music, Soxr},
    {"filtered_dec2/16bit_mono/noise",   {1, 16, 44100}, {1, 16, 22050}, 1, Noise, Soxr},
    {"filtered_dec2/16bit_stereo/noise", {2, 16, 44100}, {2, 16, 22050}, 1, Noise, Soxr},
    {"filtered_dec4/8bit_mono",          {1,  8, 44100}, {1,  8, 11025}, 1, Music, Soxr},
    {"filtered_dec4/8bit_stereo",        {2,  8, 44100}, {2,  8, 11025}, 1, Music, Soxr},
    {"filtered_dec4/16bit_mono",         {1, 16, 44100}, {1, 16, 11025}, 1, Music, Soxr},
    {"filtered_dec4/16bit_stereo",       {2, 16, 44100}, {2, 16, 11025}, 1, Music, Soxr},
    {"filtered_int2/8bit_mono",          {1,  8, 22050}, {1,  8, 44100}, 1, Music, Soxr},
    {"filtered_int2/8bit_stereo",        {2,  8, 22050}, {2,  8, 44100}, 1, Music, Soxr},
    {"filtered_int2/16bit_mono",         {1, 16, 22050}, {1, 16, 44100}, 1, Music, Soxr},
    {"filtered_int2/16bit_stereo",       {2, 16, 22050}, {2, 16, 44100}, 1, Music, Soxr},
    {"filtered_int4/8bit_mono",          {1,  8, 11025}, {1,  8, 44100}, 1, Music, Soxr},
    {"filtered_int4/8bit_stereo",        {2,  8, 11025}, {2,  8, 44100}, 1, Music, Soxr},
    {"filtered_int4/16bit_mono",         {1, 16, 11025}, {1, 16, 44100}, 1, Music, Soxr},
    {"filtered_int4/16bit_stereo",       {2, 16, 11025}, {2, 16, 44100}, 1, Music, Soxr},
};
// clang-format on
}  // namespace pcm_bench_table
inline constexpr const auto &kPcmBenchCases = pcm_bench_table::kCases;

inline const char *PcmTargetText(PcmTarget target)
{
    switch (target) {
    case PcmTarget::Memcpy:
        return "memcpy";
    case PcmTarget::Store:
        return "store";
    case PcmTarget::Soxr:
        return "soxr";
    case PcmTarget::None:
        return "none";
    }
    return "none";
}

inline double PcmTargetValue(PcmTarget target)
{
    return target == PcmTarget::Store  ? kPcmStoreTarget
           : target == PcmTarget::Soxr ? kPcmSoxrTarget
                                       : kPcmMemcpyTarget;
}

inline const char *PcmSignalText(PcmSignal signal)
{
    return signal == PcmSignal::Noise ? "full-scale noise" : "music";
}

inline PCMWAVEFORMAT PcmWaveFormat(const PcmBenchFormat &f)
{
    PCMWAVEFORMAT pwf;
    std::memset(&pwf, 0, sizeof pwf);
    pwf.wf.wFormatTag = 1;
    pwf.wf.nChannels = f.nChannels;
    pwf.wf.nSamplesPerSec = f.nSamplesPerSec;
    pwf.wf.nBlockAlign = static_cast<WORD>(f.nChannels * f.wBitsPerSample / 8);
    pwf.wf.nAvgBytesPerSec = f.nSamplesPerSec * pwf.wf.nBlockAlign;
    pwf.wBitsPerSample = f.wBitsPerSample;
    return pwf;
}

// The result size the converter must report for cbSrc bytes of this case: the cases use the
// nominal rates only and whole groups of frames, so it is the plain size ratio.
inline DWORD PcmExpectedBytes(const PcmBenchCase &c, DWORD cbSrc)
{
    const uint64_t num = uint64_t(c.dst.nChannels) * c.dst.wBitsPerSample * c.dst.nSamplesPerSec;
    const uint64_t den = uint64_t(c.src.nChannels) * c.src.wBitsPerSample * c.src.nSamplesPerSec;
    return static_cast<DWORD>(uint64_t(cbSrc) * num / den);
}

// Bytes each of pSrc and pDst gets: what the converter asks for (kept within reason), and
// never less than the result or twice the source, so that a converter that under-reports
// cannot make the bench write past its buffers.
inline DWORD PcmBufferBytes(const PcmBenchCase &c, DWORD cbSrc, DWORD dwBufferRatio)
{
    const DWORD dwRatio = dwBufferRatio < 2 ? 2 : dwBufferRatio > 64 ? 64 : dwBufferRatio;
    uint64_t cb = uint64_t(cbSrc) * dwRatio;
    if (cb < PcmExpectedBytes(c, cbSrc))
        cb = PcmExpectedBytes(c, cbSrc);
    return static_cast<DWORD>(cb);
}

// A small fixed generator so that both builds fill identical buffers.
struct PcmNoise {
    uint32_t s = 0x9E3779B9u;
    uint32_t Next()
    {
        s ^= s << 13;
        s ^= s >> 17;
        s ^= s << 5;
        return s;
    }
    // Roughly Gaussian, unit variance: sum of four uniforms.
    double Normal()
    {
        double sum = 0;
        for (int i = 0; i < 4; ++i)
            sum += (Next() >> 8) * (1.0 / 16777216.0);
        return (sum - 2.0) * 1.7320508;
    }
};

// One channel of the music-like signal at time t: five tones of falling level under a slow
// swell, a little noise. Peaks stay near -4 dBFS, the RMS near -16 dBFS, as mastered music.
inline double PcmMusicSample(double t, int nChannel, double dRate, PcmNoise &noise)
{
    static const double kTones[][2] = {
        {110.0, 0.22}, {440.0, 0.14}, {1250.0, 0.07}, {3700.0, 0.035}, {9000.0, 0.015}};
    const double kTwoPi = 6.283185307179586;
    double v = 0;
    int i = 0;
    for (const auto &tone : kTones) {
        const double f = tone[0] * (nChannel == 0 ? 1.0 : 1.0 + 0.01 * (i + 1));
        if (f < 0.45 * dRate)
            v += tone[1] * std::sin(kTwoPi * f * t + nChannel * 0.7 * i);
        ++i;
    }
    const double swell = 0.7 + 0.3 * std::sin(kTwoPi * (0.37 + 0.05 * nChannel) * t);
    return v * swell + 0.02 * noise.Normal();
}

// Fills cb bytes of source samples in the case's source format.
inline void PcmFillSource(const PcmBenchCase &c, BYTE *pb, DWORD cb)
{
    PcmNoise noise;
    const int nChannels = c.src.nChannels;
    const DWORD cbSample = c.src.wBitsPerSample / 8;
    const DWORD nSamples = cb / cbSample;
    const double dRate = c.src.nSamplesPerSec;
    for (DWORD i = 0; i < nSamples; ++i) {
        int v;
        if (c.signal == PcmSignal::Noise) {
            v = static_cast<int16_t>(noise.Next() >> 16);
        } else {
            const double t = (i / nChannels) / dRate;
            double d = PcmMusicSample(t, static_cast<int>(i % nChannels), dRate, noise) * 32767.0;
            d = d > 32767.0 ? 32767.0 : d < -32768.0 ? -32768.0 : d;
            v = static_cast<int>(std::lround(d));
        }
        if (cbSample == 1) {
            pb[i] = static_cast<BYTE>((v >> 8) + 128);
        } else {
            pb[2 * i] = static_cast<BYTE>(v & 0xFF);
            pb[2 * i + 1] = static_cast<BYTE>((v >> 8) & 0xFF);
        }
    }
}

// Peak and RMS of a source buffer in dBFS, for the description printed with the figures.
inline void PcmMeasureLevels(const PcmBenchCase &c, const BYTE *pb, DWORD cb, double *pdPeak,
                             double *pdRms)
{
    const DWORD cbSample = c.src.wBitsPerSample / 8;
    const DWORD nSamples = cb / cbSample;
    double peak = 0, sum = 0;
    for (DWORD i = 0; i < nSamples; ++i) {
        double v;
        if (cbSample == 1)
            v = (pb[i] - 128) * 256.0;
        else
            v = static_cast<int16_t>(pb[2 * i] | (pb[2 * i + 1] << 8));
        v /= 32768.0;
        peak = std::fabs(v) > peak ? std::fabs(v) : peak;
        sum += v * v;
    }
    *pdPeak = 20.0 * std::log10(peak > 0 ? peak : 1e-9);
    *pdRms = 10.0 * std::log10(nSamples && sum > 0 ? sum / nSamples : 1e-18);
}

// The line that says what was measured, printed by both benches.
inline void PcmDescribeSource(char *psz, size_t cch)
{
    const PcmBenchCase music16 = {"", {2, 16, 44100},   {2, 16, 44100},
                                  0,  PcmSignal::Music, PcmTarget::None};
    const PcmBenchCase noise16 = {"", {2, 16, 44100},   {2, 16, 44100},
                                  0,  PcmSignal::Noise, PcmTarget::None};
    static BYTE ab[1u << 18];
    double musicPeak, musicRms, noisePeak, noiseRms;
    PcmFillSource(music16, ab, sizeof ab);
    PcmMeasureLevels(music16, ab, sizeof ab, &musicPeak, &musicRms);
    PcmFillSource(noise16, ab, sizeof ab);
    PcmMeasureLevels(noise16, ab, sizeof ab, &noisePeak, &noiseRms);
    std::snprintf(psz, cch,
                  "source %u bytes (%u KiB) per case; music: tones 110-9000 Hz under a swell "
                  "plus noise, peak %.1f dBFS, RMS %.1f dBFS; noise: full-scale white, peak "
                  "%.1f dBFS, RMS %.1f dBFS; MB = 10^6 bytes of input",
                  unsigned(kPcmBenchSourceBytes), unsigned(kPcmBenchSourceBytes / 1024), musicPeak,
                  musicRms, noisePeak, noiseRms);
}
