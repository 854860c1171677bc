// The native file I/O layer: the shared scenarios over POSIX files and over memory, then what
// only this layer has (opening modes, memory files, end-relative offsets, the 31-bit limit).
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "common/riff_io_cases.h"
#include "frame/riff_io.h"

using namespace riff_cases;

namespace {

// A scratch folder removed with its files at the end of the scope.
class TempDir {
public:
    TempDir()
    {
        std::string tmpl = testing::TempDir() + "riff_io_XXXXXX";
        path_ = mkdtemp(tmpl.data()) ? tmpl : "";
    }
    ~TempDir()
    {
        for (const std::string &file : files_)
            std::remove(file.c_str());
        rmdir(path_.c_str());
    }
    std::string File(const char *pszName)
    {
        files_.push_back(path_ + "/" + pszName);
        return files_.back();
    }

private:
    std::string path_;
    std::vector<std::string> files_;
};

std::string ScenarioName(const testing::TestParamInfo<Scenario> &info)
{
    return info.param.pszName;
}

std::vector<Scenario> WritableScenarios()
{
    std::vector<Scenario> out;
    for (const Scenario &s : Scenarios())
        if (!s.fReadOnly)
            out.push_back(s);
    return out;
}

} // namespace

class RiffScenarioOverFile : public testing::TestWithParam<Scenario> {};

TEST_P(RiffScenarioOverFile, GivesItsResults)
{
    const Scenario &s = GetParam();
    TempDir dir;
    const std::string path = dir.File("scenario.bin");
    ASSERT_TRUE(WriteFileBytes(path, s.file)) << path;
    HMMIO hmmio = RiffOpen(path.c_str(), s.fReadOnly ? MMIO_READ : MMIO_READWRITE);
    ASSERT_NE(hmmio, nullptr);
    RunSteps(hmmio, s);
    EXPECT_EQ(RiffClose(hmmio, 0), 0u);
    EXPECT_EQ(Show(ReadFileBytes(path)), Show(s.Expected()));
}

INSTANTIATE_TEST_SUITE_P(Posix, RiffScenarioOverFile, testing::ValuesIn(Scenarios()),
                         ScenarioName);

class RiffScenarioOverMemory : public testing::TestWithParam<Scenario> {};

TEST_P(RiffScenarioOverMemory, GivesItsResults)
{
    const Scenario &s = GetParam();
    HMMIO hmmio = RiffOpenMemory(s.file.data(), s.file.size());
    ASSERT_NE(hmmio, nullptr);
    RunSteps(hmmio, s);
    size_t cb = 0;
    const BYTE *pb = RiffMemoryData(hmmio, &cb);
    EXPECT_EQ(Show(Bytes(pb, pb + cb)), Show(s.Expected()));
    EXPECT_EQ(RiffClose(hmmio, 0), 0u);
}

INSTANTIATE_TEST_SUITE_P(Memory, RiffScenarioOverMemory, testing::ValuesIn(WritableScenarios()),
                         ScenarioName);

TEST(RiffOpen, CreateReadAndDelete)
{
    TempDir dir;
    CheckOpenCreateAndDelete(dir.File("open.bin"));
    EXPECT_EQ(RiffClose(nullptr, 0), MMSYSERR_INVALHANDLE);
}

TEST(RiffMemory, CopiesTheBytesAndGrowsOnWrites)
{
    BYTE ab[] = {'a', 'b', 'c'};
    HMMIO hmmio = RiffOpenMemory(ab, sizeof ab);
    ASSERT_NE(hmmio, nullptr);
    ab[0] = 'X';
    char ach[3];
    EXPECT_EQ(RiffRead(hmmio, ach, 3), 3);
    EXPECT_EQ(ach[0], 'a') << "the handle holds its own copy";
    EXPECT_EQ(RiffSeek(hmmio, 1, 0), 1);
    EXPECT_EQ(RiffWrite(hmmio, "1234", 4), 4);
    size_t cb = 0;
    const BYTE *pb = RiffMemoryData(hmmio, &cb);
    EXPECT_EQ(Show(Bytes(pb, pb + cb)), "a1234");
    EXPECT_EQ(RiffClose(hmmio, 0), 0u);

    hmmio = RiffOpenMemory(nullptr, 0);
    ASSERT_NE(hmmio, nullptr);
    EXPECT_EQ(RiffRead(hmmio, ach, 3), 0);
    EXPECT_EQ(RiffClose(hmmio, 0), 0u);
}

TEST(RiffMemory, NoBytesBehindAFileHandle)
{
    TempDir dir;
    const std::string path = dir.File("named.bin");
    ASSERT_TRUE(WriteFileBytes(path, Text("abc"))) << path;
    HMMIO hmmio = RiffOpen(path.c_str(), MMIO_READ);
    ASSERT_NE(hmmio, nullptr);
    size_t cb = 7;
    EXPECT_EQ(RiffMemoryData(hmmio, &cb), nullptr);
    EXPECT_EQ(cb, 0u);
    EXPECT_EQ(RiffClose(hmmio, 0), 0u);
}

// Offsets from the end count forwards, as on Windows (Wine 8 counts them the other way, so the
// library seeks from the end with 0 only).
TEST(RiffSeek, OffsetsFromTheEndAndBadArguments)
{
    const Bytes file = Text("0123456789");
    HMMIO hmmio = RiffOpenMemory(file.data(), file.size());
    ASSERT_NE(hmmio, nullptr);
    EXPECT_EQ(RiffSeek(hmmio, -2, 2), 8);
    char ach[4];
    EXPECT_EQ(RiffRead(hmmio, ach, 4), 2);
    EXPECT_EQ(RiffSeek(hmmio, 5, 2), 15);
    EXPECT_EQ(RiffSeek(hmmio, -11, 2), -1);
    EXPECT_EQ(RiffSeek(hmmio, 0, 1), 15);
    EXPECT_EQ(RiffSeek(hmmio, 0, 3), -1) << "no such origin";
    EXPECT_EQ(RiffRead(hmmio, ach, -1), -1) << "no such count";
    EXPECT_EQ(RiffClose(hmmio, 0), 0u);
}

// Positions are LONGs: the layer never goes past the last one, whatever a size asks for.
TEST(RiffSeek, StopsAtTheLastPosition)
{
    HMMIO hmmio = RiffOpenMemory(nullptr, 0);
    ASSERT_NE(hmmio, nullptr);
    EXPECT_EQ(RiffSeek(hmmio, 0x7FFFFFFF, 0), 0x7FFFFFFF);
    EXPECT_EQ(RiffSeek(hmmio, 1, 1), -1);
    EXPECT_EQ(RiffWrite(hmmio, "x", 1), -1);
    MMCKINFO ck = {mmioFOURCC('a', 'b', 'c', 'd'), 0, 0, 0, 0};
    EXPECT_EQ(RiffCreateChunk(hmmio, &ck, 0), MMIOERR_CANNOTWRITE);
    size_t cb = 1;
    RiffMemoryData(hmmio, &cb);
    EXPECT_EQ(cb, 0u) << "failed writes left the file alone";
    EXPECT_EQ(RiffClose(hmmio, 0), 0u);
}

// Behaviours Wine 8's mmio does not share (so they are no shared scenario): a RIFF or LIST
// whose type is cut short is not found, and a dirty ascent from before the chunk's data
// fails instead of writing a wrapped size.
TEST(RiffDescend, CutTypeOfAListIsNotFound)
{
    const Bytes file = Cat({Header("LIST", 4), Text("IN")});
    HMMIO hmmio = RiffOpenMemory(file.data(), file.size());
    ASSERT_NE(hmmio, nullptr);
    MMCKINFO ck = {};
    EXPECT_EQ(RiffDescend(hmmio, &ck, nullptr, 0), MMIOERR_CHUNKNOTFOUND);
    EXPECT_EQ(RiffClose(hmmio, 0), 0u);
}

TEST(RiffAscend, DirtyFromBeforeTheDataFails)
{
    const Bytes file = Cat({Header("abcd", 3), Text("123")});
    HMMIO hmmio = RiffOpenMemory(file.data(), file.size());
    ASSERT_NE(hmmio, nullptr);
    MMCKINFO ck = {};
    ASSERT_EQ(RiffDescend(hmmio, &ck, nullptr, 0), 0u);
    EXPECT_EQ(RiffSeek(hmmio, 0, 0), 0);
    ck.dwFlags = MMIO_DIRTY;
    EXPECT_EQ(RiffAscend(hmmio, &ck, 0), MMIOERR_CANNOTSEEK);
    size_t cb = 0;
    const BYTE *pb = RiffMemoryData(hmmio, &cb);
    EXPECT_EQ(Show(Bytes(pb, pb + cb)), Show(file));
    EXPECT_EQ(RiffClose(hmmio, 0), 0u);
}

TEST(RiffFourCC, FromText)
{
    for (const FourCCRow &row : FourCCRows()) {
        EXPECT_EQ(RiffFourCC(row.psz), row.fcc) << '"' << row.psz << '"';
    }
}
