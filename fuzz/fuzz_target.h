// Fuzz target convention: each fuzz/<name>_fuzz.cpp defines one entry over the core and ends
// with VX_FUZZ_TARGET(<name>_fuzz, Entry). Built alone it is a libFuzzer binary; built into
// the unit tests (VX_FUZZ_REPLAY) it registers itself so that the replay test runs every file
// of fuzz/corpus/<name>_fuzz/ through it as a regular case.
#pragma once
#include <cstddef>
#include <cstdint>

using FuzzEntry = int (*)(const uint8_t *, size_t);

#ifdef VX_FUZZ_REPLAY
bool RegisterFuzzTarget(const char *pszName, FuzzEntry entry);
#define VX_FUZZ_TARGET(name, entry) \
    static const bool g_registered_##name = RegisterFuzzTarget(#name, entry);
#else
extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size);
#define VX_FUZZ_TARGET(name, entry)                                         \
    extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) \
    {                                                                       \
        return entry(data, size);                                           \
    }
#endif
