// Replays every committed input under fuzz/corpus/<target>/ through the entry point of that
// fuzz target, one test case per file, so that an input that once crashed stays fixed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <ostream>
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

struct CorpusInput {
    std::string strTarget;
    fs::path path;
    std::string strName;  // the test's name: target and file name
};

void PrintTo(const CorpusInput &input, std::ostream *pos)
{
    *pos << input.path.lexically_relative(CorpusRoot()).string();
}

std::string TestName(const std::string &strTarget, const fs::path &path)
{
    std::string str = strTarget + "_" + path.filename().string();
    for (char &ch : str)
        if (!std::isalnum(static_cast<unsigned char>(ch)))
            ch = '_';
    return str;
}

std::vector<CorpusInput> CorpusInputs()
{
    std::vector<CorpusInput> inputs;
    std::set<std::string> names;
    for (const auto &[strTarget, entry] : Targets()) {
        std::error_code ec;
        std::vector<fs::path> paths;
        for (const fs::directory_entry &file : fs::directory_iterator(CorpusRoot() / strTarget, ec))
            if (file.is_regular_file())
                paths.push_back(file.path());
        std::sort(paths.begin(), paths.end());
        for (const fs::path &path : paths) {
            std::string strName = TestName(strTarget, path);
            while (!names.insert(strName).second)
                strName += "_";
            inputs.push_back({strTarget, path, strName});
        }
    }
    return inputs;
}

} // namespace

bool RegisterFuzzTarget(const char *pszName, FuzzEntry entry)
{
    return Targets().emplace(pszName, entry).second;
}

class FuzzCorpus : public testing::TestWithParam<CorpusInput> {};

TEST_P(FuzzCorpus, Replays)
{
    const CorpusInput &input = GetParam();
    std::ifstream in(input.path, std::ios::binary);
    ASSERT_TRUE(in) << input.path;
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in),
                                     std::istreambuf_iterator<char>()};
    const int rc = Targets().at(input.strTarget)(bytes.data(), bytes.size());
    EXPECT_TRUE(rc == 0 || rc == -1) << "a fuzz entry answers 0, or -1 to refuse an input";
}

INSTANTIATE_TEST_SUITE_P(Seeds, FuzzCorpus, testing::ValuesIn(CorpusInputs()),
                         [](const testing::TestParamInfo<CorpusInput> &info) {
                             return info.param.strName;
                         });
GTEST_ALLOW_UNINSTANTIATED_PARAMETERIZED_TEST(FuzzCorpus);

// A corpus folder without its target would never be replayed, a target without seeds would
// be fuzzed from nothing.
TEST(FuzzCorpusLayout, EveryFolderHasItsTargetAndEveryTargetSeeds)
{
    std::set<std::string> seeded;
    for (const CorpusInput &input : CorpusInputs())
        seeded.insert(input.strTarget);
    for (const auto &[strTarget, entry] : Targets()) {
        EXPECT_TRUE(seeded.count(strTarget)) << "no seeds in " << (CorpusRoot() / strTarget);
    }
    std::error_code ec;
    for (const fs::directory_entry &dir : fs::directory_iterator(CorpusRoot(), ec)) {
        if (dir.is_directory()) {
            EXPECT_TRUE(Targets().count(dir.path().filename().string()))
                << dir.path() << " names no fuzz target linked into the tests";
        }
    }
}
