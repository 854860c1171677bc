// vxwflt.exe answering the library's dialogs on its own: the voice block chooser takes the
// command line's choice and every message box is printed once with its caption and text, file
// after file of a batch; on a terminal the progress bar is cleared before a box is printed.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../common/files.h"
#include "../common/voc_builder.h"
#include "harness.h"

namespace {

using vxtest::Bytes;

std::string Quoted(const std::string &str)
{
    return "\"" + str + "\"";
}

size_t Count(const std::string &str, const std::string &strPart)
{
    size_t n = 0;
    for (size_t i = 0; (i = str.find(strPart, i)) != std::string::npos; i += strPart.size())
        ++n;
    return n;
}

// The lines the tool prints for the library's boxes: caption 60 or 90, then the message.
const std::string kNotVoice = "vxwflt: [聲波篩波器 I/O 錯誤] 這不是一個語音檔。\n";
const std::string kNoData = "vxwflt: [聲波篩波器 I/O 錯誤] 語音檔沒有資料。\n";
const std::string kPacked = "vxwflt: [聲波篩波器 I/O 警告] 語音檔內含組裝區塊，無法匯入。\n";

Bytes Text(const std::string &str)
{
    return Bytes(str.begin(), str.end());
}

// Three blocks of one format (300, 200 and 100 sample bytes); the last one packed when fPacked,
// which the import passes over with warning 92.
Bytes ThreeBlocks(bool fPacked)
{
    return voc::File({voc::Header(), voc::Sound(165, voc::Samples(300, 1)),
                      voc::Sound(165, voc::Samples(200, 2)),
                      voc::Sound(165, voc::Samples(100, 3), fPacked ? 1 : 0), voc::End()});
}

// Sets an environment variable of this process, which the tool inherits, for one scope.
class ScopedEnvironment {
public:
    ScopedEnvironment(const char *pszName, const char *pszValue) : name_(pszName)
    {
        char sz[64];
        const DWORD cch = GetEnvironmentVariableA(pszName, sz, sizeof sz);
        fHad_ = cch > 0 && cch < sizeof sz;
        if (fHad_)
            old_ = sz;
        SetEnvironmentVariableA(pszName, pszValue);
    }
    ~ScopedEnvironment() { SetEnvironmentVariableA(name_.c_str(), fHad_ ? old_.c_str() : nullptr); }
    ScopedEnvironment(const ScopedEnvironment &) = delete;
    ScopedEnvironment &operator=(const ScopedEnvironment &) = delete;

private:
    std::string name_, old_;
    bool fHad_ = false;
};

// One run over good files, a file that is no voice file, one without sound blocks (its box
// comes up while the chooser fills its list, and the chooser closes unanswered) and one with a
// packed block: each chosen line converted in every good file, each box printed exactly once.
TEST(ToolDialogs, EveryFileOfABatchGetsItsChoiceAndEachBoxIsPrintedOnce)
{
    ScratchDir dir;
    const std::string strOutDir = dir.File("out");
    ASSERT_TRUE(CreateDirectoryA(strOutDir.c_str(), nullptr));
    const struct {
        const char *pszName;
        Bytes file;
    } inputs[] = {
        {"one", ThreeBlocks(false)},
        {"bad", Text("not a voice file at all, but long enough to be read")},
        {"empty", voc::File({voc::Header(), voc::End()})},
        {"packed", ThreeBlocks(true)},
        {"two", ThreeBlocks(false)},
    };
    std::string strInputs;
    for (const auto &in : inputs) {
        const std::string strPath = dir.File((std::string(in.pszName) + ".voc").c_str());
        ASSERT_TRUE(vxtest::WriteFileBytes(strPath, in.file));
        strInputs += " " + Quoted(strPath);
    }
    const struct {
        const char *pszChoice;
        size_t cbGood, cbPacked;  // the sample bytes of each output
        size_t cPackedWarnings;
    } rows[] = {
        // A list is checked against the chooser's lines first: two runs of the library a file.
        {"--blocks 1", 200, 200, 0},
        {"--blocks 0,2", 400, 300, 1},
        {"--all", 600, 500, 1},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.pszChoice);
        for (const char *pszName : {"one", "bad", "empty", "packed", "two"})
            DeleteFileA((strOutDir + "\\" + pszName + ".wav").c_str());
        ToolRun run = RunTool(dir, std::string("voc2wav ") + row.pszChoice + " --quiet -o " +
                                       Quoted(strOutDir) + strInputs);
        EXPECT_EQ(run.dwExit, 1u) << run.strErr;
        EXPECT_EQ(Count(run.strErr, kNotVoice), 1u) << run.strErr;
        EXPECT_EQ(Count(run.strErr, kNoData), 1u) << run.strErr;
        EXPECT_EQ(Count(run.strErr, kPacked), row.cPackedWarnings) << run.strErr;
        EXPECT_EQ(Count(run.strErr, "vxwflt: ["), 2 + row.cPackedWarnings) << run.strErr;
        EXPECT_EQ(Count(run.strErr, "3 of 5 files converted, 2 failed"), 1u) << run.strErr;
        for (const char *pszName : {"one", "two", "packed"}) {
            const size_t cbSamples = std::string(pszName) == "packed" ? row.cbPacked : row.cbGood;
            EXPECT_EQ(vxtest::ReadFileBytes(strOutDir + "\\" + pszName + ".wav").size(),
                      44 + cbSamples)
                << pszName;
        }
        for (const char *pszName : {"bad", "empty"})
            EXPECT_EQ(GetFileAttributesA((strOutDir + "\\" + pszName + ".wav").c_str()),
                      INVALID_FILE_ATTRIBUTES)
                << pszName;
    }
}

// The bar shows with the library's progress dialog; a box during the copy clears it first, so
// the box's line starts on a clean line, and on a pipe nothing but the line is printed.
TEST(ToolDialogs, ABoxDuringTheCopyClearsTheProgressBarFirst)
{
    ScratchDir dir;
    const std::string strVoc = dir.File("packed.voc"), strOut = dir.File("out.wav");
    ASSERT_TRUE(vxtest::WriteFileBytes(strVoc, ThreeBlocks(true)));
    const std::string strCleared = "\r" + std::string(79, ' ') + "\r";
    for (const char *pszTerminal : {"1", "0"}) {
        SCOPED_TRACE(std::string("VXWFLT_STDERR_TERMINAL=") + pszTerminal);
        DeleteFileA(strOut.c_str());
        ToolRun run;
        {
            ScopedEnvironment terminal("VXWFLT_STDERR_TERMINAL", pszTerminal);
            run = RunTool(dir, "voc2wav --all " + Quoted(strVoc) + " " + Quoted(strOut));
        }
        EXPECT_EQ(run.dwExit, 0u) << run.strErr;
        EXPECT_EQ(vxtest::ReadFileBytes(strOut).size(), 44u + 500u);
        if (*pszTerminal == '0') {
            EXPECT_EQ(run.strErr, kPacked);
            continue;
        }
        const size_t iBar = run.strErr.find("\rvoc2wav   0% [--------------------]");
        const size_t iBox = run.strErr.find(kPacked);
        ASSERT_NE(iBar, std::string::npos) << run.strErr;
        ASSERT_NE(iBox, std::string::npos) << run.strErr;
        EXPECT_LT(iBar, iBox);
        EXPECT_EQ(Count(run.strErr, kPacked), 1u);
        ASSERT_GE(iBox, strCleared.size());
        EXPECT_EQ(run.strErr.substr(iBox - strCleared.size(), strCleared.size()), strCleared)
            << run.strErr;
        // Whatever the bar drew after the box is erased before the report.
        const std::string strAfter = run.strErr.substr(iBox + kPacked.size());
        EXPECT_TRUE(strAfter.empty() ||
                    (strAfter.size() >= strCleared.size() &&
                     strAfter.substr(strAfter.size() - strCleared.size()) == strCleared))
            << run.strErr;
    }
}

}  // namespace

namespace {

struct ForeignBox {
    HANDLE hShown;
    int nAnswer;
};

DWORD WINAPI ShowForeignBox(LPVOID pv)
{
    auto *pb = static_cast<ForeignBox *>(pv);
    SetEvent(pb->hShown);
    pb->nAnswer = MessageBoxA(nullptr, "not the tool's", "test", MB_OKCANCEL);
    return 0;
}

}  // namespace

// Another program's box on the same desktop (here, this test's own) is none of the tool's
// business: when its own dialogs close, the activation that passes to that box is left alone.
TEST(ToolDialogs, OtherProgramsBoxesAreLeftAlone)
{
    ScratchDir dir;
    const std::string strOutDir = dir.File("out");
    ASSERT_TRUE(CreateDirectoryA(strOutDir.c_str(), nullptr));
    std::string strInputs;
    for (const char *pszName : {"a", "bad", "b"}) {
        const std::string strPath = dir.File((std::string(pszName) + ".voc").c_str());
        const Bytes file = std::string(pszName) == "bad" ? Text("not a voice file, long enough")
                                                         : ThreeBlocks(false);
        ASSERT_TRUE(vxtest::WriteFileBytes(strPath, file));
        strInputs += " " + Quoted(strPath);
    }
    ForeignBox box{CreateEventA(nullptr, TRUE, FALSE, nullptr), -1};
    HANDLE hThread = CreateThread(nullptr, 0, ShowForeignBox, &box, 0, nullptr);
    ASSERT_NE(hThread, nullptr);
    WaitForSingleObject(box.hShown, INFINITE);
    HWND hwndBox = nullptr;
    for (int i = 0; i < 500 && !hwndBox; ++i, Sleep(10))
        hwndBox = FindWindowA(nullptr, "test");
    ASSERT_NE(hwndBox, nullptr);

    ToolRun run = RunTool(dir, "voc2wav --all --quiet -o " + Quoted(strOutDir) + strInputs);
    EXPECT_EQ(run.dwExit, 1u) << run.strErr;
    EXPECT_EQ(Count(run.strErr, kNotVoice), 1u) << run.strErr;
    EXPECT_EQ(WaitForSingleObject(hThread, 0), static_cast<DWORD>(WAIT_TIMEOUT))
        << "the tool answered this process's box with " << box.nAnswer;
    EXPECT_TRUE(IsWindow(hwndBox));

    PostMessageA(hwndBox, WM_COMMAND, IDCANCEL, 0);
    WaitForSingleObject(hThread, 10000);
    CloseHandle(hThread);
    CloseHandle(box.hShown);
    EXPECT_EQ(box.nAnswer, IDCANCEL);
}
