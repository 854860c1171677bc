// Byte strings for the tests of both suites: little-endian fields put and got, texts, joins,
// a printable form, and a comparison that says where two strings part.
#pragma once
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#else
#include "frame/platform_types.h"
#endif

namespace vxtest {

using Bytes = std::vector<BYTE>;

inline void Put16(Bytes &b, WORD w)
{
    b.push_back(BYTE(w));
    b.push_back(BYTE(w >> 8));
}

// Block lengths of voice files are 24 bits wide.
inline void Put24(Bytes &b, DWORD dw)
{
    b.push_back(BYTE(dw));
    b.push_back(BYTE(dw >> 8));
    b.push_back(BYTE(dw >> 16));
}

inline void Put32(Bytes &b, DWORD dw)
{
    Put24(b, dw);
    b.push_back(BYTE(dw >> 24));
}

// The text's characters without its terminator.
inline void PutText(Bytes &b, const char *psz)
{
    while (*psz)
        b.push_back(BYTE(*psz++));
}

inline Bytes LE16(WORD w)
{
    return {BYTE(w), BYTE(w >> 8)};
}

inline Bytes LE24(DWORD dw)
{
    return {BYTE(dw), BYTE(dw >> 8), BYTE(dw >> 16)};
}

inline Bytes LE32(DWORD dw)
{
    return {BYTE(dw), BYTE(dw >> 8), BYTE(dw >> 16), BYTE(dw >> 24)};
}

inline Bytes Text(const char *psz)
{
    return Bytes(psz, psz + std::strlen(psz));
}

// The fields at off; a read past the end throws, which fails the test that made it.
inline WORD Get16(const Bytes &b, size_t off)
{
    return WORD(b.at(off) | b.at(off + 1) << 8);
}

inline DWORD Get24(const Bytes &b, size_t off)
{
    return DWORD(b.at(off)) | DWORD(b.at(off + 1)) << 8 | DWORD(b.at(off + 2)) << 16;
}

inline DWORD Get32(const Bytes &b, size_t off)
{
    return Get24(b, off) | DWORD(b.at(off + 3)) << 24;
}

// The parts one after the other, in one allocation.
inline Bytes Cat(std::initializer_list<Bytes> parts)
{
    size_t cb = 0;
    for (const Bytes &part : parts)
        cb += part.size();
    Bytes out;
    out.reserve(cb);
    for (const Bytes &part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

// Printable characters as they are, every other byte (and the backslash) as \xNN.
inline std::string Show(const Bytes &b)
{
    std::string out;
    for (BYTE by : b) {
        char sz[8];
        std::snprintf(sz, sizeof sz, by >= 0x20 && by < 0x7F && by != '\\' ? "%c" : "\\x%02x", by);
        out += sz;
    }
    return out;
}

// Equal bytes; else both sizes, the offset of the first difference and up to 8 bytes of each
// from there, in hex.
inline ::testing::AssertionResult SameBytes(const Bytes &got, const Bytes &want)
{
    if (got == want)
        return ::testing::AssertionSuccess();
    size_t i = 0;
    while (i < got.size() && i < want.size() && got[i] == want[i])
        ++i;
    auto around = [i](const Bytes &b) {
        std::string s;
        for (size_t j = i; j < b.size() && j < i + 8; ++j) {
            char sz[4];
            std::snprintf(sz, sizeof sz, " %02x", b[j]);
            s += sz;
        }
        return s.empty() ? std::string(" (end)") : s;
    };
    return ::testing::AssertionFailure() << "got " << got.size() << " bytes, want " << want.size()
                                         << "; first difference at offset " << i << ": got"
                                         << around(got) << ", want" << around(want);
}

}  // namespace vxtest
