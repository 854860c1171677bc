// Whole files written and read back through the C library, the same on both platforms.
#pragma once
#include <cstdio>
#include <string>

#include "bytes.h"

namespace vxtest {

// False when the file cannot be created or takes fewer bytes than given.
inline bool WriteFileBytes(const std::string &path, const Bytes &b)
{
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    const bool fOk = b.empty() || std::fwrite(b.data(), 1, b.size(), f) == b.size();
    return std::fclose(f) == 0 && fOk;
}

// The file's bytes; empty when it cannot be opened.
inline Bytes ReadFileBytes(const std::string &path)
{
    Bytes b;
    if (FILE *f = std::fopen(path.c_str(), "rb")) {
        BYTE ab[65536];
        for (size_t cb; (cb = std::fread(ab, 1, sizeof ab, f)) > 0;)
            b.insert(b.end(), ab, ab + cb);
        std::fclose(f);
    }
    return b;
}

}  // namespace vxtest
