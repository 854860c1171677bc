// Every message and string constant of the headers has its text in the string table that the
// Wine suite holds the DLL to, so that no code can ship without a message.
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <iterator>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include "common/string_table.h"

namespace {

using string_table::kStrings;
using string_table::StringRow;

// Name and value of every `#define VXERR_/VXMSG_/IDS_ number` line of a header.
std::map<std::string, unsigned long> StringConstants(const std::string &path)
{
    std::ifstream in(path);
    EXPECT_TRUE(in) << path;
    std::map<std::string, unsigned long> constants;
    const std::regex define(R"(^#define\s+((VXERR|VXMSG|IDS)_\w+)\s+(0[xX][0-9A-Fa-f]+|\d+)\b)");
    for (std::string line; std::getline(in, line);) {
        std::smatch m;
        if (std::regex_search(line, m, define))
            constants[m[1]] = std::stoul(m[3], nullptr, 0);
    }
    return constants;
}

bool HasRow(unsigned long id)
{
    return std::any_of(std::begin(kStrings), std::end(kStrings),
                       [id](const StringRow &row) { return row.id == id; });
}

}  // namespace

TEST(StringTable, EveryCodeAndStringConstantHasItsText)
{
    const std::string dir = VX_SOURCE_DIR;
    std::map<std::string, unsigned long> constants = StringConstants(dir + "/include/vxwflt.h");
    constants.merge(StringConstants(dir + "/res/resource.h"));
    // The parse itself must see the header's codes, else the check below passes on nothing.
    ASSERT_EQ(constants.count("VXERR_NOTWAVE"), 1u);
    ASSERT_EQ(constants.count("VXMSG_CAPTION_ERROR"), 1u);
    ASSERT_EQ(constants.count("IDS_VOC_BLOCK"), 1u);
    // Success, a cancel and the base of the format-tag names are no messages of their own.
    const std::set<std::string> notMessages = {"VXERR_NONE", "VXERR_CANCELLED",
                                               "IDS_FORMATTAG_BASE"};
    std::string missing;
    for (const auto &[name, id] : constants)
        if (!notMessages.count(name) && !HasRow(id))
            missing += " " + name + "=" + std::to_string(id);
    EXPECT_EQ(missing, "") << "constants without a text in the string table";
}

TEST(StringTable, EachIdHasOneText)
{
    std::set<UINT> ids;
    std::string repeated;
    for (const StringRow &row : kStrings)
        if (!ids.insert(row.id).second)
            repeated += " " + std::to_string(row.id);
    EXPECT_EQ(repeated, "");
}
