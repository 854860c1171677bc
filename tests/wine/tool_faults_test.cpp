// vxwflt.exe against hostile files and places: open errors, a second writer, full disks,
// devices, files past the reach of 32-bit positions, bitmaps that lie about their sizes, voice
// block lists that make no sense, and a display nobody can see. Every case checks the exit
// code, what the tool says, and that what it created is gone and what it rewrites is unchanged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "../common/annot_cases.h"
#include "../common/riff_io_cases.h"
#include "../common/voc_builder.h"
#include "harness.h"

namespace {

using annot_cases::Bytes;
using annot_cases::Cat;
using annot_cases::LE16;
using annot_cases::LE32;
using annot_cases::Text;

// Wraps a path in double quotes so that one with spaces reaches the tool as a single argument.
// Quotes inside the string are not escaped, which holds because a Windows file name cannot contain
// one.
std::string Quoted(const std::string &str)
{
    return "\"" + str + "\"";
}

// True for folders as well as files. Every failure to read the attributes counts as absence, so
// the checks that an output is gone rest on this one call.
bool Exists(const std::string &strPath)
{
    return GetFileAttributesA(strPath.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// ASSERT_TRUE needs a function returning void, and on failure it leaves only this helper: the
// failure is recorded but the calling test runs on.
void Put(const std::string &strPath, const Bytes &b)
{
    ASSERT_TRUE(riff_cases::WriteFileBytes(strPath, b)) << strPath;
}

Bytes Get(const std::string &strPath)
{
    return riff_cases::ReadFileBytes(strPath);
}

// A plain, case-sensitive substring search. An empty text is found in every string, so a row that
// expects silence has to compare with "" instead of calling this.
bool Has(const std::string &str, const char *psz)
{
    return str.find(psz) != std::string::npos;
}

// Replaces each {name} of the template with its path, quoted.
std::string Args(std::string str, const std::vector<std::pair<std::string, std::string>> &paths)
{
    // Names are matched with their braces and by case, so {voc} and {VOC} can stand for different
    // paths in one template. A pair the template does not use is passed over, and a token without
    // a pair stays in the text as it is.
    for (const auto &p : paths) {
        std::string strToken = "{";
        strToken += p.first;
        strToken += '}';
        // Each search starts again from the beginning and ends when no token is left. A path must
        // therefore not contain its own token, or the replacement would go on forever.
        for (size_t i; (i = str.find(strToken)) != std::string::npos;)
            str.replace(i, strToken.size(), Quoted(p.second));
    }
    return str;
}

// 16-bit mono PCM at 8000 Hz with cb bytes of samples, and what else is asked.
Bytes PcmWave(size_t cb, std::vector<riff_cases::ChunkRow> extra = {})
{
    // The extra chunks follow the samples, so a label or picture lies behind the data chunk.
    // Without extras the file is 44 bytes of headers plus cb, for example 444 bytes for
    // PcmWave(400).
    std::vector<riff_cases::ChunkRow> rows = {annot_cases::Fmt(), annot_cases::Data(cb)};
    rows.insert(rows.end(), extra.begin(), extra.end());
    return annot_cases::Wave(rows);
}

// A bitmap file: file header with the offset of the bits, then the header, table and bits.
Bytes BitmapFile(const Bytes &header, const Bytes &table, const Bytes &bits, DWORD dwOffBits = 0)
{
    // An offset of 0 asks for the true one: a 40-byte header with two 4-byte colours gives 14 + 40
    // + 8 = 62. Any other value is written as given, which lets a row lie about where its bits
    // start.
    const DWORD cbOff = dwOffBits ? dwOffBits : DWORD(14 + header.size() + table.size());
    // The file size field stays true even when the offset of the bits is a false one, so such a
    // row has a single thing wrong with it.
    const DWORD cbFile = DWORD(14 + header.size() + table.size() + bits.size());
    return Cat({Text("BM"), LE32(cbFile), LE32(0), LE32(cbOff), header, table, bits});
}

// Fills the fields the rows vary and leaves the others at the defaults of annot_cases::InfoHeader.
// The values are passed on unchecked, so a row can ask for a width of 0, a negative height for a
// top-down picture or a compression that does not exist.
Bytes InfoHeader(DWORD cbHeader, LONG cx, LONG cy, WORD wBits, DWORD dwCompression = 0,
                 DWORD cbImage = 0, DWORD nUsed = 0)
{
    annot_cases::InfoHeader h;
    h.cbHeader = cbHeader;
    h.cx = cx;
    h.cy = cy;
    h.wBits = wBits;
    h.dwCompression = dwCompression;
    h.cbImage = cbImage;
    h.nClrUsed = nUsed;
    return annot_cases::InfoHeaderBytes(h);
}

// Reads the size from the directory entry without opening the file, which suits files of several
// GiB. A missing file gives 0, the same as an empty one.
ULONGLONG SizeOf(const std::string &strPath)
{
    WIN32_FILE_ATTRIBUTE_DATA fad;
    if (!GetFileAttributesExA(strPath.c_str(), GetFileExInfoStandard, &fad))
        return 0;
    // The high half is widened before the shift, since shifting a 32-bit value by 32 is undefined.
    // A file of 4 GiB + 1028 bytes has high 1 and low 1028.
    return ULONGLONG(fad.nFileSizeHigh) << 32 | fad.nFileSizeLow;
}

// ---- Opening ---------------------------------------------------------------------------

TEST(ToolOpenErrors, SayWhatHappened)
{
    ScratchDir dir;
    // No row may leave out.wav behind, so it is never deleted between rows, and one found after
    // any row is a failure of that row.
    const std::string strIn = dir.File("in.wav"), strOut = dir.File("out.wav");
    const std::string strDir = dir.File("folder"), strRo = dir.File("ro.wav");
    Put(strIn, PcmWave(400));
    CreateDirectoryA(strDir.c_str(), nullptr);
    // Each row has one path at fault, and the message must name that fault: a missing file and a
    // missing folder are told apart, though both keep the input from opening.
    const struct {
        const char *pszName;
        const char *pszArgs;
        const char *pszSays;
    } rows[] = {
        {"input is a folder", "pcm {dir} {out}", "it is a folder"},
        {"output is a folder", "pcm {in} {dir}", "it is a folder"},
        {"input not there", "pcm {missing} {out}", "no such file"},
        {"input's folder not there", "pcm {nofolder} {out}", "no such folder"},
        {"output's folder not there", "pcm {in} {nofolder}", "no such folder"},
        {"rewrite of a read-only file", "annot set {ro} --label x", "read-only"},
        {"read-only output", "pcm {in} {ro}", "read-only"},
        {"read-only store", "chunks restore {in} {ro}", "read-only"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.pszName);
        // The read-only mark of the previous row has to go first, or Put could not write the file
        // again. In the first row the file does not exist yet and the call just fails, which is
        // why its result is not looked at.
        SetFileAttributesA(strRo.c_str(), FILE_ATTRIBUTE_NORMAL);
        Put(strRo, PcmWave(400, {annot_cases::Label("Old")}));
        SetFileAttributesA(strRo.c_str(), FILE_ATTRIBUTE_READONLY);
        // Taken after the file is rebuilt, so the comparison below covers this row's run alone.
        const Bytes roBefore = Get(strRo);
        ToolRun run = RunTool(dir, Args(row.pszArgs, {{"in", strIn},
                                                      {"out", strOut},
                                                      {"dir", strDir},
                                                      {"ro", strRo},
                                                      {"missing", dir.File("missing.wav")},
                                                      {"nofolder", dir.File("no\\x.wav")}}));
        EXPECT_EQ(run.dwExit, 1u) << run.strOut;
        EXPECT_TRUE(Has(run.strErr, row.pszSays)) << run.strErr;
        EXPECT_FALSE(Exists(strOut));
        EXPECT_EQ(Get(strRo), roBefore);
        EXPECT_TRUE(GetFileAttributesA(strDir.c_str()) & FILE_ATTRIBUTE_DIRECTORY);
    }
    // Windows does not delete a read-only file, so the mark is taken off before the scratch folder
    // is done with.
    SetFileAttributesA(strRo.c_str(), FILE_ATTRIBUTE_NORMAL);
}

// An output that names the input, however spelt, would be created over it: refused, the input
// kept byte for byte, alone and in a batch (a voice file named .wav is its own output there).
TEST(ToolOpenErrors, AnOutputThatIsTheInputIsRefused)
{
    ScratchDir dir;
    const std::string strVoc = dir.File("in.voc"), strWave = dir.File("in.wav");
    const std::string strVoiceWav = dir.File("voice.wav");
    // The same voice bytes are stored under two names. The copy called voice.wav makes the batch
    // row work: voc2wav derives voice.wav as its output name, and with -o naming the same folder
    // that is the input itself.
    const Bytes voice = voc::File({voc::Header(), voc::Sound(0xA6, voc::Samples(300)), voc::End()});
    const Bytes wave = PcmWave(400);
    Put(strVoc, voice);
    Put(strWave, wave);
    Put(strVoiceWav, voice);
    // The whole path is put in upper case, so the text differs from strVoc while Windows, which
    // ignores case in file names, finds the same file.
    std::string strDirUpper = dir.path();
    // The cast matters because toupper is undefined for a negative char, which a path with
    // characters beyond ASCII can hold.
    for (char &ch : strDirUpper)
        ch = char(std::toupper(static_cast<unsigned char>(ch)));
    // The first three rows repeat the path exactly, the next two spell it by case and by a "\.\"
    // step, and the last gives only a folder. A plain comparison of the two arguments would catch
    // just the first three.
    const char *const apszArgs[] = {
        "voc2wav --all {voc} {voc}", "voc2wav --blocks 0 {voc} {voc}",
        "wav2voc {wav} {wav}",       "voc2wav --all {voc} {VOC}",
        "wav2voc {wav} {dotted}",    "voc2wav --all -o {dir} {voicewav}",
    };
    for (const char *pszArgs : apszArgs) {
        SCOPED_TRACE(pszArgs);
        ToolRun run = RunTool(dir, Args(pszArgs, {{"voc", strVoc},
                                                  {"wav", strWave},
                                                  {"voicewav", strVoiceWav},
                                                  {"VOC", strDirUpper + "\\IN.VOC"},
                                                  {"dotted", dir.path() + "\\.\\in.wav"},
                                                  {"dir", dir.path()}}));
        EXPECT_EQ(run.dwExit, 1u) << run.strOut;
        EXPECT_TRUE(Has(run.strErr, "the same file")) << run.strErr;
        // All three files are compared after every row, including the ones the row does not name,
        // so damage by one command cannot be hidden by the next.
        EXPECT_EQ(Get(strVoc), voice);
        EXPECT_EQ(Get(strWave), wave);
        EXPECT_EQ(Get(strVoiceWav), voice);
    }
}

// ---- Two writers -----------------------------------------------------------------------

// Another writer holds the file as the platform's mmio opens it for a host: the tool does not
// write beside it.
TEST(ToolTwoWriters, ARewriteFailsAtOnceWhileAnotherWriterHoldsTheFile)
{
    ScratchDir dir;
    const std::string strWave = dir.File("w.wav"), strStore = dir.File("store.riff");
    // The store is itself a RIFF file holding just a label chunk, enough for chunks restore to
    // have something to write into the wave.
    Put(strStore, annot_cases::Wave({annot_cases::Label("kept")}));
    const char *const apszArgs[] = {"annot set {w} --label New", "chunks restore {store} {w}"};
    for (const char *pszArgs : apszArgs) {
        SCOPED_TRACE(pszArgs);
        // Written afresh before the file is opened below, so each command meets the same starting
        // bytes and no handle is in the way of the write.
        Put(strWave, PcmWave(400, {annot_cases::Label("Old")}));
        const Bytes before = Get(strWave);
        // mmioOpenA takes a non-const string, hence the cast. The handle stays open for the whole
        // run of the tool, and that is the condition under test.
        HMMIO hmmio = mmioOpenA(const_cast<LPSTR>(strWave.c_str()), nullptr, MMIO_READWRITE);
        ASSERT_NE(hmmio, nullptr);
        const DWORD dwStart = GetTickCount();
        ToolRun run = RunTool(dir, Args(pszArgs, {{"w", strWave}, {"store", strStore}}));
        // Closed before the file is read back, so that the comparison does not have to share the
        // file with this handle.
        mmioClose(hmmio, 0);
        EXPECT_EQ(run.dwExit, 1u) << run.strOut;
        EXPECT_TRUE(Has(run.strErr, "has it open")) << run.strErr;
        // The limit tells an immediate refusal from a tool that waits for the other writer to
        // finish. The unsigned difference stays right even if the tick counter wraps to 0 in
        // between.
        EXPECT_LT(GetTickCount() - dwStart, 20000u);
        EXPECT_EQ(Get(strWave), before);
    }
}

// A tool that has been started but not waited for. StartTool fills it and Finish must be called
// once for each, as it closes the three handles and reads the text back from strErrPath.
struct Started {
    PROCESS_INFORMATION pi = {};
    HANDLE hErr = INVALID_HANDLE_VALUE;
    std::string strErrPath;
};

// Starts the tool and returns at once, so that two of them can run side by side. Tools that
// overlap need different pszErrName values, because CREATE_ALWAYS would empty a file already in
// use.
Started StartTool(const ScratchDir &dir, const std::string &strArgs, const char *pszErrName)
{
    char szExe[MAX_PATH];
    // The tool is looked for beside the test program: the path of the running module is cut after
    // its last backslash and the tool's name appended. The current directory therefore plays no
    // part.
    GetModuleFileNameA(nullptr, szExe, MAX_PATH);
    *(std::strrchr(szExe, '\\') + 1) = '\0';
    const std::string strExe = std::string(szExe) + "vxwflt.exe";
    std::string strCmd = Quoted(strExe) + " " + strArgs;
    Started s;
    s.strErrPath = dir.File(pszErrName);
    // The TRUE makes the handle inheritable. Together with the inherit argument of CreateProcessA
    // it lets the child write to this file; without either one the child would have no usable
    // output.
    SECURITY_ATTRIBUTES sa = {sizeof sa, nullptr, TRUE};
    s.hErr = CreateFileA(s.strErrPath.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &sa, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
    STARTUPINFOA si = {};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES;
    // Both streams go to one file, so what Finish returns as error text also holds anything the
    // tool printed on standard output.
    si.hStdOutput = s.hErr;
    si.hStdError = s.hErr;
    // The command line parameter is a non-const pointer, so strCmd is kept as a modifiable string.
    // A failed start is recorded with EXPECT_TRUE because ASSERT_TRUE cannot be used in a function
    // that returns a value.
    EXPECT_TRUE(CreateProcessA(strExe.c_str(), strCmd.data(), nullptr, nullptr, TRUE, 0, nullptr,
                               nullptr, &si, &s.pi));
    return s;
}

// Waits for a tool from StartTool, closes its handles and hands back its exit code and text. It
// may be called while the other tool is still running.
DWORD Finish(Started *ps, std::string *pstrErr)
{
    // If the exit code cannot be read, this value stays and does not pass for success.
    DWORD dwExit = 99;
    // A tool that hangs is ended after 60 seconds, so that it cannot hold up the whole test run or
    // keep the wave file open for the rounds that follow.
    if (WaitForSingleObject(ps->pi.hProcess, 60000) != WAIT_OBJECT_0)
        TerminateProcess(ps->pi.hProcess, 99);
    GetExitCodeProcess(ps->pi.hProcess, &dwExit);
    CloseHandle(ps->pi.hProcess);
    CloseHandle(ps->pi.hThread);
    // This write handle has to be closed before the text is read, since a reader that does not
    // share writing could not open the file beside it.
    CloseHandle(ps->hErr);
    const Bytes err = Get(ps->strErrPath);
    *pstrErr = std::string(err.begin(), err.end());
    return dwExit;
}

// Two annot set at once: each either makes its change or fails saying so; the file stays one
// whole wave form holding the label of a writer that succeeded.
TEST(ToolTwoWriters, TwoRewritesAtOnceLoseNothingSilently)
{
    ScratchDir dir;
    const std::string strWave = dir.File("w.wav");
    // Whether the two runs really overlap is up to the scheduler, so the race is repeated, each
    // round from a fresh file.
    for (int nRound = 0; nRound < 5; ++nRound) {
        SCOPED_TRACE(nRound);
        Put(strWave, PcmWave(20000, {annot_cases::Label("Old")}));
        // Each writer sets a label and a description that belong together. A file with First
        // beside Two would show that the changes of both had been mixed.
        Started a = StartTool(dir,
                              "annot set " + Quoted(strWave) +
                                  " --label First --description "
                                  "One",
                              "a.txt");
        Started b = StartTool(dir,
                              "annot set " + Quoted(strWave) +
                                  " --label Second --description "
                                  "Two",
                              "b.txt");
        std::string strErrA, strErrB;
        // Both tools are already running here, so waiting for the first one does not put them in
        // sequence.
        const DWORD dwA = Finish(&a, &strErrA), dwB = Finish(&b, &strErrB);
        // A refusal is an accepted outcome, but only with a message about the other writer. Any
        // other failure, such as a damaged file met halfway, does not pass.
        EXPECT_TRUE(dwA == 0 || Has(strErrA, "has it open")) << strErrA;
        EXPECT_TRUE(dwB == 0 || Has(strErrB, "has it open")) << strErrB;
        // The two may not shut each other out: at least one change has to succeed, and the last
        // check of the round relies on that.
        ASSERT_TRUE(dwA == 0 || dwB == 0);
        const Bytes after = Get(strWave);
        // A RIFF header with its form type is 12 bytes long. The check comes first because the
        // next line reads bytes 4 to 7.
        ASSERT_GE(after.size(), 12u);
        // The RIFF size is little-endian. The last byte is widened before its shift, since a value
        // of 128 or more moved up by 24 would not fit a signed int.
        const DWORD cbForm = after[4] | after[5] << 8 | after[6] << 16 | DWORD(after[7]) << 24;
        // The RIFF size leaves out the 8 bytes of its own id and size field, so a whole file is
        // exactly that much longer. A tail left by the other writer or a cut end breaks the
        // equality.
        EXPECT_EQ(size_t(cbForm) + 8, after.size());
        ToolRun show = RunTool(dir, "annot show " + Quoted(strWave));
        ASSERT_EQ(show.dwExit, 0u) << show.strErr;
        const bool fFirst = Has(show.strOut, "First") && Has(show.strOut, "One");
        const bool fSecond = Has(show.strOut, "Second") && Has(show.strOut, "Two");
        // When both succeeded one after the other, either pair may be the one left. What counts is
        // that the pair found is complete and its writer reported success.
        EXPECT_TRUE((fFirst && dwA == 0) || (fSecond && dwB == 0)) << show.strOut;
    }
}

// ---- Full disks and devices ------------------------------------------------------------

// Fills drive S: to its last byte for the scope; false when S: is not mapped.
class FullDrive {
public:
    // Construct this only after everything the test needs on S: has been written, as no later
    // write there finds room. On either early return ok() stays false.
    FullDrive() : path_("S:\\filler.bin")
    {
        ULARGE_INTEGER uFree, uTotal, uTotalFree;
        // The call only tests whether the drive is there; the three sizes are not used.
        if (!GetDiskFreeSpaceExA("S:\\", &uFree, &uTotal, &uTotalFree))
            return;
        HANDLE h = CreateFileA(path_.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
        if (h == INVALID_HANDLE_VALUE)
            return;
        std::vector<BYTE> block(1 << 20, 0x5A);
        // A failed or short write halves the request, and whatever was written stays. The size
        // goes from 1048576 through 524288 down to 1, and after a failure at 1 byte the division
        // gives 0 and ends the loop: not even one byte fits any more.
        for (DWORD cb = DWORD(block.size()); cb > 0;) {
            DWORD cbDone = 0;
            if (!WriteFile(h, block.data(), cb, &cbDone, nullptr) || cbDone < cb)
                cb /= 2;
        }
        // The file stays on the disk after the close and keeps the space taken until the
        // destructor deletes it.
        CloseHandle(h);
        fOk_ = true;
    }
    // Also runs when an ASSERT leaves the test early, so the drive does not stay full for the
    // tests after it. If the filler was never created, the deletion fails without effect.
    ~FullDrive() { DeleteFileA(path_.c_str()); }
    bool ok() const { return fOk_; }

private:
    std::string path_;
    bool fOk_ = false;
};

TEST(ToolFullDisk, EveryWriterFailsNamingTheDiskAndLeavesNothing)
{
    ULARGE_INTEGER uFree, uTotal, uTotalFree;
    // A machine without the small drive skips the test instead of failing it, and the check comes
    // before anything is created.
    if (!GetDiskFreeSpaceExA("S:\\", &uFree, &uTotal, &uTotalFree))
        GTEST_SKIP() << "the small drive S: is not mapped";
    ScratchDir dir;
    // The inputs lie in the scratch folder, not on S:, so reading them is not affected by the full
    // drive and the only thing that can fail is the writing.
    const std::string strWave = dir.File("in.wav"), strVoc = dir.File("in.voc");
    const std::string strPictured = dir.File("pictured.wav"), strStore = dir.File("in.riff");
    // Results smaller than the tool's 64 KB file buffer.
    Put(strWave, PcmWave(4000, {annot_cases::Info({annot_cases::Item("ISBJ", "kept")}),
                                annot_cases::Label("kept")}));
    Put(strVoc, voc::File({voc::Header(), voc::Sound(0xA6, voc::Samples(6000)), voc::End()}));
    Put(strPictured, PcmWave(400, {annot_cases::Picture(annot_cases::PictureA())}));
    Put(strStore, annot_cases::Wave({annot_cases::Label("restored label")}));
    // The rewritten files lie on S: before it fills.
    const std::string strTarget = "S:\\target.wav", strTarget2 = "S:\\target2.wav";
    // A run that stopped at an ASSERT may have left its targets on S:. They are removed first, to
    // start from an unoccupied drive.
    DeleteFileA(strTarget.c_str());
    DeleteFileA(strTarget2.c_str());
    // 12 bytes short of two 4 KB pages: every growth needs a new page.
    Put(strTarget, PcmWave(8120, {annot_cases::Label("Old")}));
    // The headers take 44 bytes, the samples 8120 and the label chunk 16 (an 8-byte chunk header,
    // a 4-byte format and "Old" with its zero): 8180 bytes, against 8192 in two pages.
    Put(strTarget2, PcmWave(8120, {annot_cases::Label("Old")}));
    // Longer than a whole 4096-byte page, so this description cannot fit into the 12 bytes left at
    // the end of the target. It has no spaces and can go on the command line unquoted.
    const std::string strBig(5000, 'd');

    struct Row {
        const char *pszName;
        std::string strArgs;
        std::string strCreated;  // removed again, or empty
        std::string strRewritten;
    };
    const std::string strOut = "S:\\out.bin";
    // Rows with {out} must fail to create a file, and the last three must fail to enlarge one that
    // exists. Two-change rows matter because the first change must not remain when the second
    // finds no room.
    const Row rows[] = {
        {"pcm", "pcm {wave} {out}", strOut, ""},
        {"pcm, widened", "pcm {wave} {out} --channels 2", strOut, ""},
        {"voc2wav", "voc2wav {voc} {out} --all", strOut, ""},
        {"wav2voc", "wav2voc {wave} {out}", strOut, ""},
        {"convert", "convert {wave} {out} --to ulaw", strOut, ""},
        {"chunks preserve", "chunks preserve {wave} {out}", strOut, ""},
        {"annot show --picture", "annot show {pictured} --picture {out}", strOut, ""},
        {"chunks restore", "chunks restore {store} {target}", "", strTarget},
        {"annot set, one change", "annot set {target} --description " + strBig, "", strTarget},
        {"annot set, two changes", "annot set {target2} --label New --description " + strBig, "",
         strTarget2},
    };
    // Saved in the same order as the loop at the end of each row, which pairs file and bytes by
    // position alone. Both lists have to be changed together.
    std::vector<Bytes> inputs;
    for (const std::string &s : {strWave, strVoc, strPictured, strStore})
        inputs.push_back(Get(s));
    const Bytes target = Get(strTarget), target2 = Get(strTarget2);

    // From here on S: is full. The targets have been written and read back by now, and the object
    // lives to the end of the test.
    FullDrive full;
    ASSERT_TRUE(full.ok());
    for (const Row &row : rows) {
        SCOPED_TRACE(row.pszName);
        ToolRun run = RunTool(dir, Args(row.strArgs, {{"wave", strWave},
                                                      {"voc", strVoc},
                                                      {"pictured", strPictured},
                                                      {"store", strStore},
                                                      {"target", strTarget},
                                                      {"target2", strTarget2},
                                                      {"out", strOut}}));
        EXPECT_EQ(run.dwExit, 1u) << run.strOut << run.strErr;
        EXPECT_TRUE(Has(run.strErr, "disk is full")) << run.strErr;
        if (!row.strCreated.empty()) {
            EXPECT_FALSE(Exists(row.strCreated));
        }
        // Both targets are compared in every row, so a command that fails on one file is also
        // shown to have left the other alone.
        EXPECT_EQ(Get(strTarget), target);
        EXPECT_EQ(Get(strTarget2), target2);
        size_t i = 0;
        for (const std::string &s : {strWave, strVoc, strPictured, strStore})
            EXPECT_EQ(Get(s), inputs[i++]) << s;
    }
    // Reached only when no ASSERT stopped the test; the deletions near the top take care of the
    // other case.
    DeleteFileA(strTarget.c_str());
    DeleteFileA(strTarget2.c_str());
}

TEST(ToolDevices, AFailingDeviceIsAFailureAndNoDeviceIsRemoved)
{
    ScratchDir dir;
    const std::string strIn = dir.File("in.wav");
    Put(strIn, PcmWave(4000));
    // /dev/full refuses every write as if the disk had no room, so the failure path runs without
    // the small drive. The tool deletes an output it could not finish, and a device must be exempt
    // from that.
    ToolRun full = RunTool(dir, "pcm " + Quoted(strIn) + " /dev/full");
    EXPECT_EQ(full.dwExit, 1u) << full.strOut;
    EXPECT_TRUE(Has(full.strErr, "disk is full")) << full.strErr;
    // /dev/null accepts everything, so the same command must succeed here: a device is allowed as
    // an output, and only the failed writes make the difference.
    ToolRun null = RunTool(dir, "pcm " + Quoted(strIn) + " /dev/null");
    EXPECT_EQ(null.dwExit, 0u) << null.strErr;
    // Still the devices they were.
    for (const char *psz : {"/dev/full", "/dev/null"}) {
        // OPEN_EXISTING keeps this check from creating the name itself when the device has gone.
        HANDLE h = CreateFileA(psz, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
        ASSERT_NE(h, INVALID_HANDLE_VALUE) << psz;
        // An ordinary file put in the place of the device would open just as well but report
        // FILE_TYPE_DISK.
        EXPECT_EQ(GetFileType(h), DWORD(FILE_TYPE_CHAR)) << psz;
        CloseHandle(h);
    }
}

// ---- Files past 2 and 4 GiB ------------------------------------------------------------

TEST(ToolBigFiles, FilesPastThePositionsReachAreRefusedUnchanged)
{
    ScratchDir dir;
    // As long recordings are written: RIFF size 0xFFFFFFFF, data size 0xFFFFFFF0.
    Bytes head = Cat({Text("RIFF"), LE32(0xFFFFFFFF), Text("WAVE")});
    const Bytes fmt = riff_cases::Chunk(annot_cases::Fmt());
    head.insert(head.end(), fmt.begin(), fmt.end());
    // The sizes in the header are the same for all rows and say nothing about the true length, so
    // the tool has to measure the file itself.
    head = Cat({head, Text("data"), LE32(0xFFFFFFF0)});
    const struct {
        const char *pszName;
        // 4 GiB + 1028 is chosen with care: cut to 32 bits it becomes 1028 and looks like a tiny
        // file. 3 GiB fits 32 unsigned bits but is past 2147483647, the largest signed position.
        ULONGLONG cb;
        const char *pszArgs;
        const char *pszSays;
    } rows[] = {
        {"label into 4 GiB + 1028", (1ull << 32) + 1028, "annot set {big} --label x", "past 2 GiB"},
        {"restore into 4 GiB + 1028", (1ull << 32) + 1028, "chunks restore {store} {big}",
         "past 2 GiB"},
        {"label into 3 GiB", 3ull << 30, "annot set {big} --label x", "past 2 GiB"},
        {"pcm from 4 GiB + 1028", (1ull << 32) + 1028, "pcm {big} {out}", "past 4 GiB"},
        {"voc export from 4 GiB + 1028", (1ull << 32) + 1028, "wav2voc {big} {out}", "past 4 GiB"},
    };
    const std::string strBig = dir.File("big.wav"), strOut = dir.File("out.bin");
    const std::string strStore = dir.File("store.riff");
    Put(strStore, annot_cases::Wave({annot_cases::Label("kept")}));
    for (const auto &row : rows) {
        SCOPED_TRACE(row.pszName);
        // Only the header is given, and the rest up to row.cb reads as zeros. A sparse file takes
        // little real space although its length is several GiB.
        ASSERT_TRUE(riff_cases::WriteSparseFile(strBig, head, row.cb));
        ToolRun run = RunTool(dir, Args(row.pszArgs,
                                        {{"big", strBig}, {"store", strStore}, {"out", strOut}}));
        EXPECT_EQ(run.dwExit, 1u) << run.strOut;
        EXPECT_TRUE(Has(run.strErr, row.pszSays)) << run.strErr;
        EXPECT_TRUE(Has(run.strErr, "32-bit")) << run.strErr;
        EXPECT_FALSE(Exists(strOut));
        // Together with the comparison of the first bytes below this stands in for a full
        // comparison: an appended chunk would change the length, a corrected header the beginning.
        EXPECT_EQ(SizeOf(strBig), row.cb);
        // 64 bytes past the header are read too, to catch a write at the start of the samples. The
        // buffer begins as zeros, so a read that fails cannot match the header.
        Bytes now(head.size() + 64);
        // The beginning is read through a handle because loading the whole file, as Get does,
        // would take gigabytes of memory.
        HANDLE h = CreateFileA(strBig.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                               OPEN_EXISTING, 0, nullptr);
        DWORD cbRead = 0;
        ReadFile(h, now.data(), DWORD(now.size()), &cbRead, nullptr);
        CloseHandle(h);
        Bytes want = head;
        want.resize(now.size(), 0);
        EXPECT_EQ(now, want);
        // The file is removed after each row, so the next one is built from nothing with its own
        // length.
        DeleteFileA(strBig.c_str());
    }
}

// ---- Unfinished files and source formats -----------------------------------------------

// RIFF and data sizes 0xFFFFFFFF, as a recorder writing to a pipe leaves them, over 16-bit mono
// samples at 8000 Hz.
Bytes PipeWritten(size_t cbSamples)
{
    // The data chunk header is written by hand because its size must be false; only the bare
    // sample bytes are taken from annot_cases::Data.
    const Bytes fmt = riff_cases::Chunk(annot_cases::Fmt());
    return Cat({Text("RIFF"), LE32(0xFFFFFFFF), Text("WAVE"), fmt, Text("data"), LE32(0xFFFFFFFF),
                annot_cases::Data(cbSamples).data});
}

TEST(ToolUnfinishedFiles, AreReadToTheirEndAndPcmWritesThemOutFinished)
{
    ScratchDir dir;
    const std::string strIn = dir.File("pipe.wav"), strOut = dir.File("out.bin");
    const Bytes input = PipeWritten(2000);
    Put(strIn, input);
    ToolRun pcm = RunTool(dir, "pcm " + Quoted(strIn) + " " + Quoted(strOut));
    ASSERT_EQ(pcm.dwExit, 0u) << pcm.strErr;
    EXPECT_TRUE(Has(pcm.strOut, "left unfinished by its writer")) << pcm.strOut;
    // The result must equal a file made properly from the same samples: the RIFF size becomes 2036
    // and the data size 2000 in place of the two 0xFFFFFFFF values.
    EXPECT_EQ(Get(strOut), PcmWave(2000));
    const char *const apszReaders[] = {"wav2voc {in} {out}", "convert {in} {out} --to ulaw",
                                       "annot show {in}", "chunks preserve {in} {out}"};
    for (const char *pszArgs : apszReaders) {
        SCOPED_TRACE(pszArgs);
        // Removes what the pcm run or the previous reader wrote, so that each command starts
        // without an output.
        DeleteFileA(strOut.c_str());
        ToolRun run = RunTool(dir, Args(pszArgs, {{"in", strIn}, {"out", strOut}}));
        EXPECT_EQ(run.dwExit, 0u) << run.strErr;
    }
    // A rewrite would append where no reader finds it: refused, the file as it was.
    ToolRun set = RunTool(dir, "annot set " + Quoted(strIn) + " --label hi");
    // Reading and rewriting are held to different rules: the commands above accept the unfinished
    // sizes, while this one has to refuse and leave every byte.
    EXPECT_EQ(set.dwExit, 1u) << set.strOut;
    EXPECT_TRUE(Has(set.strErr, "unfinished")) << set.strErr;
    EXPECT_EQ(Get(strIn), input);
}

TEST(ToolSourceFormats, AFormatTheConvertersCannotTakeIsRefusedBeforeAnyOutput)
{
    ScratchDir dir;
    const std::string strIn = dir.File("in.wav"), strOut = dir.File("out.bin");
    // tag, channels, rate, byte rate, block alignment, bits, then cbSize and extra bytes
    const struct {
        // The sound version of these formats is 8000 Hz, mono, 16 bits: 2 bytes a block and 16000
        // a second. A row with a zero also breaks that arithmetic, yet it must be reported by its
        // zero and not as a mismatch. In the stereo row 2 channels of 16 bits need 4 bytes a
        // block, but the header says 2. The last row announces 100 extra bytes and has none.
        const char *pszName;
        Bytes fmt;
        const char *pszSays;
    } rows[] = {
        {"byte rate 0", Cat({LE16(1), LE16(1), LE32(8000), LE32(0), LE16(2), LE16(16)}),
         "byte rate of 0"},
        {"no channels", Cat({LE16(1), LE16(0), LE32(8000), LE32(16000), LE16(2), LE16(16)}),
         "no channels"},
        {"rate 0", Cat({LE16(1), LE16(1), LE32(0), LE32(16000), LE16(2), LE16(16)}),
         "sample rate of 0"},
        {"block alignment 0", Cat({LE16(1), LE16(1), LE32(8000), LE32(16000), LE16(0), LE16(16)}),
         "block alignment of 0"},
        {"PCM block alignment against its width",
         Cat({LE16(1), LE16(2), LE32(8000), LE32(16000), LE16(2), LE16(16)}), "does not match"},
        {"PCM byte rate against its rate",
         Cat({LE16(1), LE16(1), LE32(8000), LE32(8000), LE16(2), LE16(16)}), "does not match"},
        {"extra bytes past the chunk",
         Cat({LE16(0x11), LE16(1), LE32(8000), LE32(4055), LE16(256), LE16(4), LE16(100)}),
         "extra size"},
    };
    // The three commands write different kinds of output, but each must turn the format down with
    // the same reason.
    const char *const apszCommands[] = {"pcm {in} {out}", "convert {in} {out} --to pcm",
                                        "wav2voc {in} {out}"};
    for (const auto &row : rows) {
        // The fmt chunk is written from raw bytes, so the impossible values reach the file as they
        // stand. The 800 sample bytes are in order and the format alone is at fault.
        Put(strIn, annot_cases::Wave({{"fmt ", row.fmt}, annot_cases::Data(800)}));
        for (const char *pszArgs : apszCommands) {
            SCOPED_TRACE(std::string(row.pszName) + ": " + pszArgs);
            ToolRun run = RunTool(dir, Args(pszArgs, {{"in", strIn}, {"out", strOut}}));
            EXPECT_EQ(run.dwExit, 1u) << run.strOut;
            EXPECT_TRUE(Has(run.strErr, "cannot be converted")) << run.strErr;
            EXPECT_TRUE(Has(run.strErr, row.pszSays)) << run.strErr;
            EXPECT_FALSE(Exists(strOut));
        }
    }
}

// An IMA ADPCM source claiming 1-byte blocks: the codec decodes each byte into a whole block.
TEST(ToolSourceFormats, AnOutputMoreThanAThousandTimesItsInputIsTold)
{
    ScratchDir dir;
    const std::string strIn = dir.File("ima.wav"), strOut = dir.File("out.wav");
    Bytes samples;
    // 50 rounds of 4 bytes make 200 bytes, which at a block alignment of 1 are 200 blocks. With
    // 1017 samples a block and 2 bytes a sample they decode to 406800 bytes, 2034 times the sample
    // data.
    for (int i = 0; i < 50; ++i)
        samples.insert(samples.end(), {0x12, 0x34, 0x56, 0x78});
    Put(strIn, annot_cases::Wave({{"fmt ", Cat({LE16(0x11), LE16(1), LE32(8000), LE32(4000),
                                                LE16(1), LE16(4), LE16(2), LE16(1017)})},
                                  {"data", samples}}));
    ToolRun run = RunTool(dir, "convert " + Quoted(strIn) + " " + Quoted(strOut) + " --to pcm");
    // The unusual growth is told on stderr but is no error: the exit code stays 0.
    ASSERT_EQ(run.dwExit, 0u) << run.strErr;
    EXPECT_TRUE(Has(run.strErr, "times the size of")) << run.strErr;
    // A conversion of ordinary size says nothing.
    Put(strIn, PcmWave(4000));
    // 16-bit samples become one byte each here, so the output is smaller than its input and stderr
    // has to stay empty.
    ToolRun plain = RunTool(dir, "convert " + Quoted(strIn) + " " + Quoted(strOut) + " --to ulaw");
    ASSERT_EQ(plain.dwExit, 0u) << plain.strErr;
    EXPECT_EQ(plain.strErr, "");
}

// ---- Bitmaps ---------------------------------------------------------------------------

TEST(ToolBitmaps, RefusesWhatTheLibraryCannotPaintOrFindAndLeavesTheWave)
{
    ScratchDir dir;
    const std::string strWave = dir.File("w.wav"), strBmp = dir.File("bad.bmp");
    // Two colours of four bytes each, black and white, the full table for 1 bit a pixel.
    const Bytes palette2 = {0, 0, 0, 0, 255, 255, 255, 0};
    // An 8 by 2 picture at 1 bit needs one byte a row, and bitmap rows are padded to 4 bytes: 8
    // bytes in all. Rows that use these bits unchanged have their fault elsewhere.
    const Bytes bits8 = {0xA5, 0, 0, 0, 0x5A, 0, 0, 0};
    // Most rows take one correct 1-bit picture and break one field. The offset of 20 falls between
    // 14 and 54, within the info header. Three colours used are more than the two that 1 bit can
    // index. The last row is well formed but small: a 12-byte core header and 16 bytes of bits are
    // 28 bytes, and the message speaks of more than 40.
    const struct {
        const char *pszName;
        Bytes file;
        const char *pszSays;
    } rows[] = {
        {"bits offset near 4 GiB", BitmapFile(InfoHeader(40, 8, 2, 1), palette2, bits8, 0xFFFFFFF0),
         "past the end of the file"},
        {"bits offset inside the table", BitmapFile(InfoHeader(40, 8, 2, 1), palette2, bits8, 20),
         "inside its header"},
        {"header size near 4 GiB", BitmapFile(InfoHeader(40, 8, 2, 1), palette2, bits8),
         "none the library takes"},
        {"header size 16", BitmapFile(InfoHeader(40, 8, 2, 1), palette2, bits8),
         "none the library takes"},
        {"compression 0xFFFFFFFF, no image size",
         BitmapFile(InfoHeader(40, 8, 2, 1, 0xFFFFFFFF), palette2, bits8), "compression"},
        {"run-length without an image size",
         BitmapFile(InfoHeader(40, 2, 1, 8, 1, 0, 1), {0, 0, 0, 0}, {2, 0, 0, 1}), "no image size"},
        {"bits cut short", BitmapFile(InfoHeader(40, 8, 2, 1), palette2, {0xA5, 0, 0, 0}),
         "past the end of the file"},
        {"width 0", BitmapFile(InfoHeader(40, 0, 2, 1), palette2, bits8), "not positive"},
        {"wider than 65535", BitmapFile(InfoHeader(40, 70000, 1, 1), palette2, bits8), "65535"},
        {"table larger than the bits index",
         BitmapFile(InfoHeader(40, 8, 2, 1, 0, 0, 3), Cat({palette2, {1, 2, 3, 0}}), bits8),
         "colour table"},
        {"8 bits in bit fields", BitmapFile(InfoHeader(40, 4, 2, 8, 3), palette2, bits8),
         "do not go with"},
        {"cut in the header", Bytes{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0, 40, 0, 0, 0, 8},
         "cut short"},
        {"not a bitmap", Text("GIF89a not a bitmap at all"), "not a bitmap"},
        {"a picture the library does not find again",
         BitmapFile(annot_cases::CoreHeaderBytes(2, 2, 24), {}, Bytes(16, 7)), "more than 40"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.pszName);
        Bytes file = row.file;
        // The header size is the first field after the 14-byte file header. It is overwritten in
        // the finished file, as little-endian 0xFFFFFFF0, so the header keeps its real 40 bytes
        // while claiming almost 4 GiB.
        if (std::strcmp(row.pszName, "header size near 4 GiB") == 0)
            std::memcpy(&file[14], "\xF0\xFF\xFF\xFF", 4);
        // The size was 40 with its upper three bytes 0, so changing the lowest byte is enough to
        // make it 16.
        if (std::strcmp(row.pszName, "header size 16") == 0)
            file[14] = 16;
        Put(strBmp, file);
        // The wave already has a label and a picture, and the command changes both. The refused
        // picture must hold back the new label too, so that no half of the request is carried out.
        Put(strWave, PcmWave(400, {annot_cases::Label("Old"),
                                   annot_cases::Picture(annot_cases::PictureA())}));
        const Bytes before = Get(strWave);
        ToolRun run = RunTool(dir, "annot set " + Quoted(strWave) + " --label New --picture " +
                                       Quoted(strBmp));
        EXPECT_EQ(run.dwExit, 1u) << run.strOut;
        EXPECT_TRUE(Has(run.strErr, "cannot be the picture")) << run.strErr;
        EXPECT_TRUE(Has(run.strErr, row.pszSays)) << run.strErr;
        EXPECT_TRUE(Has(run.strErr, "left unchanged")) << run.strErr;
        EXPECT_EQ(Get(strWave), before);
    }
}

// Set from a bitmap file, saved back by annot show: the same file, whose bits offset is its
// header's and table's size, for every header size the library takes.
TEST(ToolBitmaps, SavedPictureIsTheFileThatWasSetForEveryHeaderSize)
{
    ScratchDir dir;
    const std::string strWave = dir.File("w.wav"), strIn = dir.File("in.bmp");
    const std::string strBack = dir.File("back.bmp");
    Bytes palette16;
    // At i = 15 the first byte is 240 and the second 15, so all values stay within a byte and the
    // 16 colours differ from each other.
    for (int i = 0; i < 16; ++i)
        palette16.insert(palette16.end(), {BYTE(i * 16), BYTE(255 - i * 16), BYTE(i), 0});
    // Three masks for 5, 6 and 5 bits. With a 40-byte header they follow it and count as the
    // table; in the 52-byte row they belong to the header, so its table is empty.
    const Bytes masks = Cat({LE32(0xF800), LE32(0x07E0), LE32(0x001F)});
    const struct {
        // The core headers have colours of 3 bytes, the others of 4. Bits are given with their row
        // padding: 3 pixels at 4 bits take 2 bytes and are stored as 4, so two rows make 8.
        const char *pszName;
        Bytes header, table, bits;
    } rows[] = {
        {"core, 24 bits", annot_cases::CoreHeaderBytes(4, 3, 24), {}, Bytes(36, 0x3C)},
        {"core, 1 bit",
         annot_cases::CoreHeaderBytes(8, 8, 1),
         {0, 0, 0, 255, 255, 255},
         Bytes(32, 0xA5)},
        {"40, 4 bits", InfoHeader(40, 3, 2, 4), palette16, {0x12, 0x30, 0, 0, 0x45, 0x60, 0, 0}},
        {"40, 8 bits, 2 colours used",
         InfoHeader(40, 2, 1, 8, 0, 0, 2),
         {0, 0, 0, 0, 255, 255, 255, 0},
         {1, 0, 0, 0}},
        {"40, bit fields", InfoHeader(40, 2, 1, 16, 3), masks, {0x1F, 0, 0xE0, 0x07}},
        {"40, run-length 8", InfoHeader(40, 2, 1, 8, 1, 4, 1), {9, 9, 9, 0}, {2, 0, 0, 1}},
        {"52, 16 bits", InfoHeader(52, 2, 1, 16, 3), {}, {0x1F, 0, 0xE0, 0x07}},
        {"56, 32 bits", InfoHeader(56, 1, 2, 32), {}, {1, 2, 3, 4, 5, 6, 7, 8}},
        {"108, 8 bits top-down",
         InfoHeader(108, 2, -2, 8, 0, 0, 1),
         {9, 8, 7, 0},
         {0, 0, 0, 0, 0, 0, 0, 0}},
        {"124, 24 bits", InfoHeader(124, 1, 1, 24), {}, {1, 2, 3, 0}},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.pszName);
        // Called without an offset, so the field holds the true sum of header and table, which the
        // saved file must have as well.
        const Bytes file = BitmapFile(row.header, row.table, row.bits);
        Put(strIn, file);
        Put(strWave, PcmWave(400));
        ToolRun set = RunTool(dir, "annot set " + Quoted(strWave) + " --picture " + Quoted(strIn));
        ASSERT_EQ(set.dwExit, 0u) << set.strErr;
        // Without this a show that wrote nothing could pass on the file of the row before.
        DeleteFileA(strBack.c_str());
        ToolRun show = RunTool(dir,
                               "annot show " + Quoted(strWave) + " --picture " + Quoted(strBack));
        ASSERT_EQ(show.dwExit, 0u) << show.strErr;
        const Bytes back = Get(strBack);
        EXPECT_EQ(back, file);
        ASSERT_GE(back.size(), 14u);
        // The offset field starts at byte 10. Its two lower bytes are enough, as the largest here
        // is 14 + 124 = 138.
        EXPECT_EQ(DWORD(back[10] | back[11] << 8), 14 + row.header.size() + row.table.size());
    }
}

// ---- Reading back ----------------------------------------------------------------------

// The library replaces the first text DISP chunk and a reader takes the last: the tool says
// the label it was asked for is not what a reader sees.
TEST(ToolReadBack, SaysWhenAReaderDoesNotSeeTheNewLabel)
{
    ScratchDir dir;
    const std::string strWave = dir.File("w.wav");
    // With two labels, New takes the place of First while Last stays behind it, and a reader still
    // ends up with Last.
    Put(strWave, PcmWave(400, {annot_cases::Label("First"), annot_cases::Label("Last")}));
    ToolRun run = RunTool(dir, "annot set " + Quoted(strWave) + " --label New");
    // The exit code is 1 because the label a reader finds is not the one asked for, even though
    // the command did write to the file.
    EXPECT_EQ(run.dwExit, 1u) << run.strOut;
    EXPECT_TRUE(Has(run.strErr, "a reader finds another label")) << run.strErr;
    // A file with one label takes the new one without a word.
    Put(strWave, PcmWave(400, {annot_cases::Label("Only")}));
    ToolRun one = RunTool(dir, "annot set " + Quoted(strWave) + " --label New --no-picture");
    EXPECT_EQ(one.dwExit, 0u) << one.strErr;
    EXPECT_TRUE(Has(one.strOut, "New")) << one.strOut;
}

// ---- Voice block choices ---------------------------------------------------------------

// Five blocks: four of 8-bit mono at one rate, and the fourth line stereo 16-bit at another.
Bytes FiveBlocks()
{
    return voc::File({voc::Header(), voc::Sound(0xA6, voc::Samples(100)),
                      voc::Sound(0xA6, voc::Samples(200, 3)), voc::Sound(0xA6, voc::Samples(300, 5)),
                      voc::SoundNew(22050, 16, 2, 4, voc::Samples(400, 7)),
                      voc::Sound(0xA6, voc::Samples(500, 9)), voc::End()});
}

// "0,1,...,n-1".
std::string LineList(int n)
{
    // The comma goes in front of every number but the first, so LineList(3) is "0,1,2" and
    // LineList(0) is empty.
    std::string str;
    for (int i = 0; i < n; ++i) {
        if (i)
            str += ',';
        str += std::to_string(i);
    }
    return str;
}

TEST(ToolBlocks, ListsThatMakeNoSenseAreUsageErrors)
{
    ScratchDir dir;
    const std::string strVoc = dir.File("five.voc"), strOut = dir.File("out.wav");
    Put(strVoc, FiveBlocks());
    const std::string strMany = LineList(300);
    Bytes many = voc::Header();
    // Blocks are appended in a loop because there are 300 of them, more than the 256 a selection
    // holds. BYTE(i) starts again at 0 from block 256, which does no harm, as only the sizes are
    // checked.
    for (int i = 0; i < 300; ++i) {
        const Bytes block = voc::Sound(0xA6, voc::Samples(10, BYTE(i)));
        many.insert(many.end(), block.begin(), block.end());
    }
    // A block type of 0 ends a voice file.
    many.push_back(0);
    const std::string strManyVoc = dir.File("many.voc");
    Put(strManyVoc, many);
    const struct {
        const char *pszName;
        std::string strVoc, strBlocks;
        const char *pszSays;
    } rows[] = {
        {"past the last line", strVoc, "5", "no line 5"},
        {"one in range, one past", strVoc, "0,99", "no line 99"},
        {"repeated", strVoc, "0,2,2", "given twice"},
        {"out of the file's order", strVoc, "4,0", "comes after"},
        {"empty", strVoc, "\"\"", "line numbers"},
        {"more lines than the selection holds", strManyVoc, strMany, "at most 256"},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.pszName);
        ToolRun run = RunTool(dir, "voc2wav " + Quoted(row.strVoc) + " " + Quoted(strOut) +
                                       " --blocks " + row.strBlocks);
        // Usage errors end with 2, unlike the 1 for a run that failed at its work.
        EXPECT_EQ(run.dwExit, 2u) << run.strOut << run.strErr;
        EXPECT_TRUE(Has(run.strErr, row.pszSays)) << run.strErr;
        // Exactly one line is printed: the reason, with no second message after it.
        EXPECT_EQ(std::count(run.strErr.begin(), run.strErr.end(), '\n'), 1) << run.strErr;
        EXPECT_FALSE(Exists(strOut));
    }
    // All 256 of a list the selection holds are converted.
    const std::string str256 = LineList(256);
    ToolRun run = RunTool(dir, "voc2wav " + Quoted(strManyVoc) + " " + Quoted(strOut) +
                                   " --blocks " + str256);
    ASSERT_EQ(run.dwExit, 0u) << run.strErr;
    // The limit of 256 is inclusive. Each block holds 10 bytes, so the output is 44 + 2560 = 2604
    // bytes.
    EXPECT_EQ(SizeOf(strOut), 44u + 256 * 10);
}

TEST(ToolBlocks, BlocksOfAnotherFormatAreNamedAndStrictRefusesThem)
{
    ScratchDir dir;
    const std::string strVoc = dir.File("five.voc"), strOut = dir.File("out.wav");
    Put(strVoc, FiveBlocks());
    // The first chosen block sets the format the others are compared with. With 0,3,4 block 3 is
    // the odd one, while with 3,4 it is the measure and block 4 is named. Without --strict this is
    // only a remark and the exit code stays 0.
    const struct {
        const char *pszChoice;
        bool fStrict;
        DWORD dwExit;
        const char *pszSays;  // on stderr; empty: nothing there
    } rows[] = {
        {"--blocks 0,1,2", false, 0, ""},
        {"--blocks 0,3,4", false, 0, "blocks 3 differ in format from block 0"},
        {"--blocks 3,4", false, 0, "blocks 4 differ in format from block 3"},
        {"--all", false, 0, "blocks 3 differ in format from block 0"},
        {"--blocks 0,3,4", true, 1, "--strict"},
        {"--all", true, 1, "--strict"},
        {"--blocks 0,1", true, 0, ""},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(std::string(row.pszChoice) + (row.fStrict ? " --strict" : ""));
        // Needed because rows that succeed leave an output, and the last check takes a file found
        // after a strict refusal as an error.
        DeleteFileA(strOut.c_str());
        ToolRun run = RunTool(dir, "voc2wav " + Quoted(strVoc) + " " + Quoted(strOut) + " " +
                                       row.pszChoice + (row.fStrict ? " --strict" : ""));
        EXPECT_EQ(run.dwExit, row.dwExit) << run.strErr;
        // An empty text would be found in any output, so rows that expect silence compare the
        // whole of stderr instead.
        if (*row.pszSays) {
            EXPECT_TRUE(Has(run.strErr, row.pszSays)) << run.strErr;
        } else {
            EXPECT_EQ(run.strErr, "");
        }
        // The output must be there exactly when the run succeeded, which covers both directions in
        // one check.
        EXPECT_EQ(Exists(strOut), row.dwExit == 0);
    }
}

// ---- No display ------------------------------------------------------------------------

TEST(ToolHeadless, NothingWaitsForADialogNobodyCanSee)
{
    ScratchDir dir;
    const std::string strVoc = dir.File("five.voc"), strOut = dir.File("out.wav");
    Put(strVoc, FiveBlocks());
    const DWORD dwStart = GetTickCount();
    // With neither --all nor --blocks the choice would have to come from the chooser. The tool
    // must fail at once and name both options as the way to go on.
    ToolRun run = RunTool(dir, "voc2wav " + Quoted(strVoc) + " " + Quoted(strOut));
    // A dialog left waiting would keep the run from ending, so the time taken is checked along
    // with the exit code.
    EXPECT_LT(GetTickCount() - dwStart, 20000u);
    EXPECT_EQ(run.dwExit, 1u) << run.strOut;
    EXPECT_TRUE(Has(run.strErr, "--all") && Has(run.strErr, "--blocks")) << run.strErr;
    EXPECT_FALSE(Exists(strOut));
    // This command exists for the dialog alone, so there is no option to point to and the message
    // just states the reason.
    ToolRun choose = RunTool(dir, "choose");
    EXPECT_EQ(choose.dwExit, 1u) << choose.strOut;
    EXPECT_TRUE(Has(choose.strErr, "no display")) << choose.strErr;
    // A voice file the library refuses: its message box is answered and printed.
    Put(strVoc, Text("not a voice file at all, but long enough to be read"));
    // --all settles the choice beforehand, so the only dialog that can come up is the library's
    // message box about the file.
    ToolRun bad = RunTool(dir, "voc2wav " + Quoted(strVoc) + " " + Quoted(strOut) + " --all");
    EXPECT_EQ(bad.dwExit, 1u) << bad.strOut;
    // Only the start of a printed box line is checked, up to the bracket before the caption, so
    // the test does not depend on the wording.
    EXPECT_TRUE(Has(bad.strErr, "vxwflt: [")) << bad.strErr;
    EXPECT_FALSE(Exists(strOut));
}

}  // namespace
