// Builds voice files in memory from rows of blocks, for the tests of the voice reader and of
// the conversions.
#pragma once
#include <initializer_list>

#include "bytes.h"

namespace voc {

using vxtest::Bytes;

// Header: magic, 0x1A, first block at 26, version, check word.
inline Bytes Header(WORD wVersion = 0x0114, WORD wCheck = 0x111F, const char *pszMagic = nullptr)
{
    const char *psz = pszMagic ? pszMagic : "Vantorix Voice File";
    // A shorter magic is padded with spaces; nothing past its end is read.
    Bytes b(19, ' ');
    for (size_t i = 0; i < b.size() && psz[i]; ++i)
        b[i] = BYTE(psz[i]);
    b.push_back(0x1A);
    for (WORD w : {WORD(26), wVersion, wCheck})
        vxtest::Put16(b, w);
    return b;
}

// The head's bytes, then the tail's, in one allocation.
inline Bytes Join(std::initializer_list<BYTE> head, const Bytes &tail)
{
    Bytes b;
    b.reserve(head.size() + tail.size());
    b.insert(b.end(), head.begin(), head.end());
    b.insert(b.end(), tail.begin(), tail.end());
    return b;
}

// A block whose length field says cbLength, whatever body follows.
inline Bytes BlockWithLength(BYTE bKind, DWORD cbLength, const Bytes &body)
{
    return vxtest::Cat({{bKind}, vxtest::LE24(cbLength), body});
}

inline Bytes Block(BYTE bKind, const Bytes &body)
{
    return BlockWithLength(bKind, DWORD(body.size()), body);
}

inline Bytes Samples(size_t cb, BYTE bFirst = 1)
{
    Bytes b(cb);
    for (size_t i = 0; i < cb; ++i)
        b[i] = BYTE(bFirst + i * 7);
    return b;
}

// Kind 1: time constant, pack, samples.
inline Bytes Sound(BYTE bTimeConstant, const Bytes &samples, BYTE bPack = 0)
{
    return Block(1, Join({bTimeConstant, bPack}, samples));
}

// Kind 8: 16-bit time constant, pack, mode (0 mono).
inline Bytes Extended(WORD wTimeConstant, BYTE bMode, BYTE bPack = 0)
{
    return Block(8, vxtest::Cat({vxtest::LE16(wTimeConstant), {bPack, bMode}}));
}

// Kind 9: rate, bits, channels, format, 4 reserved, samples.
inline Bytes SoundNew(DWORD dwRate, BYTE bBits, BYTE bChannels, WORD wFormat, const Bytes &samples)
{
    return Block(9, vxtest::Cat({vxtest::LE32(dwRate),
                                 {bBits, bChannels},
                                 vxtest::LE16(wFormat),
                                 {0, 0, 0, 0},
                                 samples}));
}

inline Bytes Continue(const Bytes &samples)
{
    return Block(2, samples);
}

inline Bytes End()
{
    return {0};
}

inline Bytes File(std::initializer_list<Bytes> parts)
{
    return vxtest::Cat(parts);
}

}  // namespace voc
