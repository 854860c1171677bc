// Replays every committed input under fuzz/corpus/<target>/ through the entry point of that
// fuzz target, so that an input that once crashed stays fixed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "fuzz_target.h"

namespace fs = std::filesystem;

namespace {

// Filled during static initialisation, before any test is listed.
std::map<std::string, FuzzEntry> &Targets()
{
    static std::map<std::string, FuzzEntry> targets;
    return targets;
}

fs::path CorpusRoot()
{
    return fs::path(VX_SOURCE_DIR) / "fuzz" / "corpus";
}

// A target's committed inputs, in name order.
std::vector<fs::path> CorpusFiles(const std::string &strTarget)
{
    std::error_code ec;
    std::vector<fs::path> paths;
    for (const fs::directory_entry &file : fs::directory_iterator(CorpusRoot() / strTarget, ec))
        if (file.is_regular_file())
            paths.push_back(file.path());
    std::sort(paths.begin(), paths.end());
    return paths;
}

std::vector<std::string> TargetNames()
{
    std::vector<std::string> names;
    for (const auto &[strTarget, entry] : Targets())
        names.push_back(strTarget);
    return names;
}

std::string TestName(const std::string &strTarget)
{
    std::string str = strTarget;
    for (char &ch : str)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return str;
}

}  // namespace

bool RegisterFuzzTarget(const char *pszName, FuzzEntry entry)
{
    return Targets().emplace(pszName, entry).second;
}

// One case per target: its corpus grows with every long fuzzing run, its files stay many.
class FuzzCorpus : public testing::TestWithParam<std::string> {};

TEST_P(FuzzCorpus, ReplaysEveryInput)
{
    const FuzzEntry entry = Targets().at(GetParam());
    for (const fs::path &path : CorpusFiles(GetParam())) {
        SCOPED_TRACE(path.lexically_relative(CorpusRoot()).string());
        // A crash ends the process before any trace is shown: the last name printed is its.
        std::fprintf(stderr, "replaying %s\n", path.filename().string().c_str());
        std::ifstream in(path, std::ios::binary);
        ASSERT_TRUE(in) << path;
        const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                         std::istreambuf_iterator<char>()};
        const int rc = entry(bytes.data(), bytes.size());
        EXPECT_TRUE(rc == 0 || rc == -1) << "a fuzz entry answers 0, or -1 to refuse an input";
    }
}

INSTANTIATE_TEST_SUITE_P(Seeds, FuzzCorpus, testing::ValuesIn(TargetNames()),
                         [](const testing::TestParamInfo<std::string> &info) {
                             return TestName(info.param);
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(FuzzCorpus);

// A corpus folder without its target would never be replayed, a target without seeds would
// be fuzzed from nothing.
TEST(FuzzCorpusLayout, EveryFolderHasItsTargetAndEveryTargetSeeds)
{
    for (const std::string &strTarget : TargetNames()) {
        EXPECT_FALSE(CorpusFiles(strTarget).empty()) << "no seeds in " << (CorpusRoot() / strTarget);
    }
    std::error_code ec;
    for (const fs::directory_entry &dir : fs::directory_iterator(CorpusRoot(), ec)) {
        if (dir.is_directory()) {
            EXPECT_TRUE(Targets().count(dir.path().filename().string()))
                << dir.path() << " names no fuzz target linked into the tests";
        }
    }
}
