// The DLL's file I/O layer over real mmio handles under Wine, opened as a host opens them
// (unbuffered and buffered): the shared scenarios, file removal and chunk IDs.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "../common/riff_io_cases.h"
#include "frame/riff_io.h"
#include "harness.h"

using namespace riff_cases;

namespace {

bool Exists(const std::string &path)
{
    return GetFileAttributesA(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

} // namespace

// One Wine process runs the whole table; a failure names its scenario and handle kind.
// Buffered handles take the scenarios that only read: Wine 8's buffered mmio loses a write
// that a descent follows, garbles one that a read follows, and takes writes on a handle
// opened for reading. The library opens its own files unbuffered.
TEST(RiffIo, SharedScenariosOverMmioHandles)
{
    const struct {
        const char *pszKind;
        DWORD dwFlags;
    } kinds[] = {{"unbuffered", 0}, {"buffered", MMIO_ALLOCBUF}};
    ScratchDir dir;
    const std::string path = dir.File("scenario.bin");
    for (const auto &kind : kinds) {
        for (const Scenario &s : Scenarios()) {
            if ((kind.dwFlags & MMIO_ALLOCBUF) && s.Writes())
                continue;
            SCOPED_TRACE(testing::Message() << s.pszName << ", " << kind.pszKind);
            WriteFileBytes(path, s.file);
            HMMIO hmmio = mmioOpenA(const_cast<LPSTR>(path.c_str()), nullptr,
                                    (s.fReadOnly ? MMIO_READ : MMIO_READWRITE) | kind.dwFlags);
            ASSERT_NE(hmmio, nullptr);
            RunSteps(hmmio, s);
            EXPECT_EQ(mmioClose(hmmio, 0), 0u);
            EXPECT_EQ(Show(ReadFileBytes(path)), Show(s.Expected()));
        }
    }
}

TEST(RiffIo, OpenCreateAndDelete)
{
    ScratchDir dir;
    const std::string path = dir.File("open.bin");
    EXPECT_EQ(RiffOpen(path.c_str(), MMIO_READ), nullptr) << "no such file yet";

    WriteFileBytes(path, Text("old contents"));
    HMMIO hmmio = RiffOpen(path.c_str(), MMIO_CREATE | MMIO_READWRITE);
    ASSERT_NE(hmmio, nullptr);
    EXPECT_EQ(RiffSeek(hmmio, 0, 2), 0) << "created over an old file: truncated";
    EXPECT_EQ(RiffWrite(hmmio, "new", 3), 3);
    EXPECT_EQ(RiffClose(hmmio, 0), 0u);
    EXPECT_EQ(Show(ReadFileBytes(path)), "new");

    EXPECT_EQ(RiffOpen(path.c_str(), MMIO_DELETE), nullptr);
    EXPECT_FALSE(Exists(path)) << "MMIO_DELETE removes the file";
    EXPECT_EQ(RiffOpen(path.c_str(), MMIO_DELETE), nullptr) << "deleting twice";
}

TEST(RiffIo, FourCCFromText)
{
    for (const FourCCRow &row : FourCCRows()) {
        EXPECT_EQ(RiffFourCC(row.psz), row.fcc) << '"' << row.psz << '"';
    }
}
