// vxwflt formats and convert as a user runs them: a separate process, its output and exit
// code, and the file it writes against what the library writes for the same call.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "acm/acm_fixture.h"
#include "harness.h"

using namespace acm;

namespace {

BOOL CALLBACK CollectTag(HACMDRIVERID, LPACMFORMATTAGDETAILSA paftd, DWORD_PTR dwInstance, DWORD)
{
    char sz[96];
    std::snprintf(sz, sizeof sz, "0x%04lX", static_cast<unsigned long>(paftd->dwFormatTag));
    reinterpret_cast<std::vector<std::pair<std::string, std::string>> *>(dwInstance)
        ->push_back({sz, paftd->szFormatTag});
    return TRUE;
}

}  // namespace

TEST(AcmTool, FormatsListsEveryTagWithItsName)
{
    std::vector<std::pair<std::string, std::string>> tags;
    ACMFORMATTAGDETAILSA aftd = {};
    aftd.cbStruct = sizeof aftd;
    ASSERT_EQ(acmFormatTagEnumA(nullptr, &aftd, CollectTag, reinterpret_cast<DWORD_PTR>(&tags), 0),
              0u);
    ScratchDir dir;
    ToolRun run = RunTool(dir, "formats");
    EXPECT_EQ(run.dwExit, 0u) << run.strErr;
    size_t nLines = 0;
    for (char ch : run.strOut)
        nLines += ch == '\n';
    EXPECT_EQ(nLines, tags.size() + 1) << "a heading and one line per tag:\n" << run.strOut;
    for (const auto &[strTag, strName] : tags) {
        const size_t at = run.strOut.find(strTag);
        ASSERT_NE(at, std::string::npos) << strTag << " missing:\n" << run.strOut;
        const std::string strLine = run.strOut.substr(at, run.strOut.find('\n', at) - at);
        EXPECT_NE(strLine.find(strName), std::string::npos) << strLine;
    }
}

// The tool hands the library the source's whole format record and the tag it was given, so
// its file is the library's own for that call; a refusal leaves no file behind.
TEST(AcmTool, ConvertWritesWhatTheLibraryWrites)
{
    ScratchDir dir;
    const Bytes src = PcmFormat(2, 16, 22050);
    const Bytes input = WaveFile({{"DISP", Cat({LE32(1), Text("kept")})},
                                  {"fmt ", Bytes(src.begin(), src.begin() + 16)},
                                  {"data", Tones(2, 22050, 30000)}});
    const std::string strIn = dir.File("in.wav");
    WriteFileBytes(strIn, input);
    const Bytes ima = ConvertWave(input, src, kTagIma).output;
    const Bytes ulaw = ConvertWave(input, src, kTagUlaw).output;
    ASSERT_FALSE(ima.empty());

    const struct {
        const char *pszTo;
        DWORD dwExit;
        const Bytes *pWant;   // the file wanted, or null for none
        const char *pszSays;  // on stdout when it succeeds, stderr otherwise
    } rows[] = {
        {"ima-adpcm", 0, &ima, "IMA ADPCM (0x0011)"},
        {"0x11", 0, &ima, "IMA ADPCM (0x0011)"},
        {"7", 0, &ulaw, "(0x0007)"},
        {"ULAW", 0, &ulaw, "(0x0007)"},
        {"gsm", 1, nullptr, "failed with 512"},
        {"0x10000", 2, nullptr, "is not a format tag"},
        {"adpcm", 2, nullptr, "is not a format tag"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.pszTo);
        const std::string strOut = dir.File("out.wav");
        DeleteFileA(strOut.c_str());
        ToolRun run = RunTool(dir, "convert \"" + strIn + "\" \"" + strOut + "\" --to " + row.pszTo);
        EXPECT_EQ(run.dwExit, row.dwExit) << run.strErr;
        const std::string &strSaid = row.dwExit == 0 ? run.strOut : run.strErr;
        EXPECT_NE(strSaid.find(row.pszSays), std::string::npos) << strSaid;
        if (row.pWant) {
            EXPECT_EQ(ReadFileBytes(strOut), *row.pWant);
        } else {
            EXPECT_EQ(GetFileAttributesA(strOut.c_str()), INVALID_FILE_ATTRIBUTES);
        }
    }
}
