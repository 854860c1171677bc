/*
 * Makes wave data in memory, sends it through vxWFLTConvertWAV by way of real files, and takes the
 * result apart for comparison. ConvertWave puts its input on disk for ConvertWaveFile, which opens
 * both files, makes the call and reads the output back; ParseWave then splits such bytes into
 * chunks. Suggest and ReferenceConvert ask the ACM directly, so a test can hold the library's
 * format and data against the codec's own. When a step fails, these helpers mostly hand back an
 * empty or default result, which the caller has to check.
 */
#include "acm/acm_fixture.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace acm {

namespace {

// The caller must make sure that four bytes exist at off. Each byte becomes a DWORD before its
// shift, because 0x80 or more shifted by 24 as an int would run into the sign bit.
DWORD LE32At(const Bytes &b, size_t off)
{
    return DWORD(b[off]) | DWORD(b[off + 1]) << 8 | DWORD(b[off + 2]) << 16 |
           DWORD(b[off + 3]) << 24;
}

std::string IdAt(const Bytes &b, size_t off)
{
    return std::string(reinterpret_cast<const char *>(&b[off]), 4);
}

} // namespace

DWORD FormatSize(const WAVEFORMATEX *pwfx)
{
    // cbSize is read only for other tags, since a 16-byte PCM record ends before that field.
    return pwfx->wFormatTag == WAVE_FORMAT_PCM ? 16 : 18 + DWORD(pwfx->cbSize);
}

Bytes FormatBytes(const WAVEFORMATEX *pwfx)
{
    auto *pb = reinterpret_cast<const BYTE *>(pwfx);
    // The memory behind pwfx must really hold the size its cbSize claims: with cbSize 2, 20 bytes
    // are copied.
    return Bytes(pb, pb + FormatSize(pwfx));
}

Bytes PcmFormat(WORD nChannels, WORD nBits, DWORD nRate)
{
    return Cat({vxtest::FmtBytes(vxtest::PcmWaveFormat(nChannels, nRate, nBits)), vxtest::LE16(0)});
}

Bytes Suggest(const Bytes &src, WORD wTag, MMRESULT *pmmr)
{
    Bytes block(std::max<size_t>(64, src.size()), 0);
    auto *pwfx = reinterpret_cast<WAVEFORMATEX *>(block.data());
    // ACM_FORMATSUGGESTF_WFORMATTAG makes the tag an input, so it has to be in place before the
    // call.
    pwfx->wFormatTag = wTag;
    MMRESULT mmr = acmFormatSuggest(nullptr, const_cast<WAVEFORMATEX *>(AsFormat(src)), pwfx,
                                    DWORD(block.size()), ACM_FORMATSUGGESTF_WFORMATTAG);
    if (pmmr)
        *pmmr = mmr;
    if (mmr != MMSYSERR_NOERROR)
        return {};
    Bytes record = FormatBytes(pwfx);
    // Room for cbSize, which a PCM record's 16 bytes lack.
    if (record.size() < sizeof(WAVEFORMATEX))
        record.resize(sizeof(WAVEFORMATEX), 0);
    return record;
}

Bytes Tones(WORD nChannels, DWORD nRate, size_t nFrames)
{
    Bytes b;
    b.reserve(nFrames * nChannels * 2);
    const double kPi = 3.14159265358979323846;
    for (size_t i = 0; i < nFrames; ++i) {
        const double t = double(i) / nRate;
        for (WORD c = 0; c < nChannels; ++c) {
            // The amplitudes add up to 0.5, so the scaled sample stays near 16384 at most and fits
            // a short. Channel 0 mixes 440 and 1234 Hz, channel 1 880 and 1534 Hz, so swapped
            // channels show up.
            double v = 0.3 * std::sin(2 * kPi * 440.0 * (c + 1) * t) +
                       0.2 * std::sin(2 * kPi * (1234.0 + 300.0 * c) * t + c);
            auto s = static_cast<short>(std::lround(v * 32767));
            b.push_back(BYTE(s));
            b.push_back(BYTE(unsigned(s) >> 8));
        }
    }
    return b;
}

Bytes Ramps8(WORD nChannels, size_t nFrames)
{
    Bytes b;
    // The cast keeps the low byte, so the ramps wrap: frame 86 of channel 0 is 258, stored as 2,
    // and frame 52 of channel 1 is -5, stored as 251.
    for (size_t i = 0; i < nFrames; ++i)
        for (WORD c = 0; c < nChannels; ++c)
            b.push_back(BYTE(c == 0 ? i * 3 : 255 - i * 5));
    return b;
}

std::vector<short> Samples16(const Bytes &b)
{
    // An odd last byte is dropped: 5 bytes give 2 samples.
    std::vector<short> v(b.size() / 2);
    for (size_t i = 0; i < v.size(); ++i)
        v[i] = static_cast<short>(b[2 * i] | b[2 * i + 1] << 8);
    return v;
}

double SnrDb(const std::vector<short> &want, const std::vector<short> &got)
{
    double dSignal = 0, dNoise = 0;
    for (size_t i = 0; i < want.size() && i < got.size(); ++i) {
        dSignal += double(want[i]) * want[i];
        dNoise += (double(want[i]) - got[i]) * (double(want[i]) - got[i]);
    }
    // Equal samples would divide by zero, so they get a fixed high figure. Two vectors with no
    // overlap end here too.
    if (dNoise == 0)
        return 200;
    return 10 * std::log10(dSignal / dNoise);
}

// The pointer leads into chunks, so it holds only while this ParsedWave lives and its chunks stay
// unchanged.
const Bytes *ParsedWave::Find(const char *pszId) const
{
    for (const ParsedChunk &c : chunks)
        if (c.id == pszId)
            return &c.data;
    return nullptr;
}

ParsedWave ParseWave(const Bytes &file)
{
    ParsedWave w;
    // The length test comes first, so that a short file is turned away before the IDs are read.
    if (file.size() < 12 || IdAt(file, 0) != "RIFF" || IdAt(file, 8) != "WAVE") {
        w.problem = "no RIFF WAVE header (" + std::to_string(file.size()) + " bytes)";
        return w;
    }
    const DWORD cbRiff = LE32At(file, 4);
    // The RIFF size leaves out the ID and the size field itself: a 44-byte file must say 36.
    if (size_t(cbRiff) + 8 != file.size()) {
        w.problem = "RIFF size " + std::to_string(cbRiff) + " in a file of " +
                    std::to_string(file.size()) + " bytes";
        return w;
    }
    size_t off = 12;
    while (off < file.size()) {
        if (off + 8 > file.size()) {
            w.problem = "a chunk header cut at offset " + std::to_string(off);
            return w;
        }
        const DWORD cb = LE32At(file, off + 4);
        if (off + 8 + size_t(cb) > file.size()) {
            w.problem = IdAt(file, off) + " chunk of " + std::to_string(cb) +
                        " bytes runs past the end";
            return w;
        }
        w.chunks.push_back({IdAt(file, off), Bytes(file.begin() + off + 8,
                                                   file.begin() + off + 8 + cb)});
        // Chunks start on even offsets. A 13-byte chunk at offset 12 ends at 33, and the next one
        // starts at 34.
        off += 8 + cb + (cb & 1);
    }
    // The data was already found to fit, so off can pass the end only by the pad byte of an odd
    // last chunk.
    if (off != file.size()) {
        w.problem = "the last chunk's pad byte is missing";
        return w;
    }
    w.fValid = true;
    return w;
}

std::string IdList(const ParsedWave &w)
{
    std::string str;
    for (const ParsedChunk &c : w.chunks)
        str += (str.empty() ? "" : " ") + c.id;
    return str.empty() ? "(none)" : str;
}

void WriteFileBytes(const std::string &strPath, const Bytes &b)
{
    // ASSERT_TRUE leaves only this function, which must return void for it; the caller carries on
    // after a failure.
    ASSERT_TRUE(vxtest::WriteFileBytes(strPath, b)) << strPath;
}

bool ReadWave(const std::string &strPath, Bytes *pFormat, Bytes *pData)
{
    ParsedWave w = ParseWave(ReadFileBytes(strPath));
    const Bytes *pFmt = w.Find("fmt ");
    const Bytes *pDat = w.Find("data");
    if (!w.fValid || !pFmt || !pDat || pFmt->size() < 16)
        return false;
    *pFormat = *pFmt;
    // A 16-byte PCM record grows to 18 with cbSize 0, so it can be read as a WAVEFORMATEX.
    if (pFormat->size() < sizeof(WAVEFORMATEX))
        pFormat->resize(sizeof(WAVEFORMATEX), 0);
    *pData = *pDat;
    return true;
}

ConvertResult ConvertWaveFile(const std::string &strInput, const Bytes &srcFormat, DWORD wTag,
                              HWND hwndOwner)
{
    ConvertResult r;
    ScratchDir dir;
    const std::string strOutput = dir.File("out.wav");
    HMMIO hmmioSrc = mmioOpenA(const_cast<LPSTR>(strInput.c_str()), nullptr, MMIO_READ);
    HMMIO hmmioDst = mmioOpenA(const_cast<LPSTR>(strOutput.c_str()), nullptr,
                               MMIO_CREATE | MMIO_WRITE);
    EXPECT_NE(hmmioSrc, nullptr) << strInput;
    EXPECT_NE(hmmioDst, nullptr) << strOutput;
    if (!hmmioSrc || !hmmioDst)
        return r;
    // The library reads the format from the host's memory, which stays valid for the call.
    Bytes format = srcFormat;
    // This is neither null nor a real block, which lets the result tell an untouched pwfxDst from
    // one set to null. It is compared, not dereferenced.
    auto *const pwfxSentinel = reinterpret_cast<LPWAVEFORMATEX>(0x5A5A0000);
    FILECONVERT fc = {hmmioSrc, strInput.c_str(), reinterpret_cast<LPWAVEFORMATEX>(format.data()),
                      hmmioDst, strOutput.c_str(), pwfxSentinel, 0xDEADBEEF, hwndOwner};
    r.mmr = vxWFLTConvertWAV(&fc, wTag);
    r.fDstSet = fc.pwfxDst != pwfxSentinel;
    r.fDstNull = fc.pwfxDst == nullptr;
    if (r.fDstSet && fc.pwfxDst) {
        // The host owns the block now. Its size and bytes are taken before the unlock and the
        // free, after which the pointer is dead.
        HGLOBAL h = GlobalHandle(fc.pwfxDst);
        r.cbDstBlock = GlobalSize(h);
        r.dstFormat = FormatBytes(fc.pwfxDst);
        GlobalUnlock(h);
        EXPECT_EQ(GlobalFree(h), nullptr) << "the destination format block is not a global block";
    }
    mmioClose(hmmioSrc, 0);
    EXPECT_EQ(mmioClose(hmmioDst, 0), MMSYSERR_NOERROR) << "the library left the output unusable";
    // Read after mmioClose, which flushes what the output handle still buffers.
    r.output = ReadFileBytes(strOutput);
    return r;
}

ConvertResult ConvertWave(const Bytes &input, const Bytes &srcFormat, DWORD wTag, HWND hwndOwner)
{
    ScratchDir dir;
    const std::string strInput = dir.File("in.wav");
    WriteFileBytes(strInput, input);
    return ConvertWaveFile(strInput, srcFormat, wTag, hwndOwner);
}

Bytes ReferenceConvert(const Bytes &srcFormat, const Bytes &dstFormat, const Bytes &in)
{
    if (in.empty())
        return {};
    Bytes src = srcFormat, dst = dstFormat;
    HACMSTREAM has = nullptr;
    MMRESULT mmr = acmStreamOpen(&has, nullptr, reinterpret_cast<WAVEFORMATEX *>(src.data()),
                                 reinterpret_cast<WAVEFORMATEX *>(dst.data()), nullptr, 0, 0,
                                 ACM_STREAMOPENF_NONREALTIME);
    EXPECT_EQ(mmr, MMSYSERR_NOERROR) << "the reference stream does not open";
    if (mmr)
        return {};
    DWORD cbOut = 0;
    EXPECT_EQ(acmStreamSize(has, DWORD(in.size()), &cbOut, ACM_STREAMSIZEF_SOURCE), 0u);
    Bytes inCopy = in, out(cbOut + 16);
    ACMSTREAMHEADER ash = {};
    ash.cbStruct = sizeof ash;
    ash.pbSrc = inCopy.data();
    ash.cbSrcLength = DWORD(inCopy.size());
    ash.pbDst = out.data();
    ash.cbDstLength = DWORD(out.size());
    EXPECT_EQ(acmStreamPrepareHeader(has, &ash, 0), 0u);
    EXPECT_EQ(acmStreamConvert(has, &ash, ACM_STREAMCONVERTF_BLOCKALIGN), 0u);
    // Shrinking does not move the buffer, so pbDst is still right for the unprepare call, which
    // must come before the stream is closed.
    out.resize(ash.cbDstLengthUsed);
    acmStreamUnprepareHeader(has, &ash, 0);
    acmStreamClose(has, 0);
    return out;
}

namespace {

BOOL CALLBACK CollectDialog(HWND hwnd, LPARAM lp)
{
    char szClass[32] = "";
    GetClassNameA(hwnd, szClass, sizeof szClass);
    if (lstrcmpA(szClass, "#32770") == 0 && IsWindowVisible(hwnd))
        reinterpret_cast<std::vector<HWND> *>(lp)->push_back(hwnd);
    // TRUE keeps the enumeration going, so every matching window of the thread is collected.
    return TRUE;
}

} // namespace

std::vector<HWND> ThreadDialogs()
{
    std::vector<HWND> v;
    EnumThreadWindows(GetCurrentThreadId(), CollectDialog, reinterpret_cast<LPARAM>(&v));
    return v;
}

} // namespace acm
