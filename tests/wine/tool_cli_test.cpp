// vxwflt.exe's command line as a user meets it: help, usage errors and their exit codes, the
// option forms, the version, UTF-8 names and texts, batches over folders and JSON output. The
// tool is started with the wide-character process API, so that arguments reach it as typed.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <vxwflt.h>

#include "../common/voc_builder.h"
#include "harness.h"

namespace {

using Bytes = std::vector<BYTE>;

// Converts in two calls: the first asks for the length, the second fills the string. The length -1
// makes both count the terminator, so "abc" gives 4 and the resize trims it to 3; an empty string
// gives 1 and ends up empty.
std::wstring Wide(const std::string &strUtf8)
{
    int cwch = MultiByteToWideChar(CP_UTF8, 0, strUtf8.c_str(), -1, nullptr, 0);
    std::wstring wstr(size_t(cwch), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, strUtf8.c_str(), -1, wstr.data(), cwch);
    wstr.resize(wstr.size() - 1);
    return wstr;
}

// Gives an empty vector when the file cannot be opened, just as for an empty file. Callers that
// must tell the two apart check the size or call Exists.
Bytes ReadBytes(const std::string &strUtf8Path)
{
    Bytes b;
    HANDLE h = CreateFileW(Wide(strUtf8Path).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                           OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return b;
    BYTE ab[65536];
    DWORD cb = 0;
    // At the end of a file ReadFile succeeds with a count of 0, so the count has to end the loop,
    // not the return value alone.
    while (ReadFile(h, ab, sizeof ab, &cb, nullptr) && cb > 0)
        b.insert(b.end(), ab, ab + cb);
    CloseHandle(h);
    return b;
}

// Replaces a file of the same name, which lets a test reuse one path for several inputs. The
// ASSERT leaves only this function, and needs it to return void; the calling test records the
// failure and runs on.
void WriteBytes(const std::string &strUtf8Path, const Bytes &b)
{
    HANDLE h = CreateFileW(Wide(strUtf8Path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0,
                           nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE) << strUtf8Path;
    DWORD cb = 0;
    EXPECT_TRUE(WriteFile(h, b.data(), DWORD(b.size()), &cb, nullptr) && cb == b.size());
    CloseHandle(h);
}

// Is true for a folder as well as for a file, since any attributes at all count.
bool Exists(const std::string &strUtf8Path)
{
    return GetFileAttributesW(Wide(strUtf8Path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// The tool run with UTF-8 arguments, in pszCwd when given.
ToolRun RunCli(const ScratchDir &dir, const std::string &strArgs, const char *pszCwd = nullptr)
{
    // Held in a named variable because the pointer passed below must stay valid for the whole
    // call.
    const std::wstring wstrCwd = pszCwd ? Wide(pszCwd) : std::wstring();
    return RunToolWide(dir, Wide(strArgs), pszCwd ? wstrCwd.c_str() : nullptr);
}

// Adds the quotes but escapes nothing, so the text must hold no quote and must not end in a
// backslash, which would turn the closing quote into a literal one.
std::string Quoted(const std::string &str)
{
    return "\"" + str + "\"";
}

// Counts line ends, not pieces of text: a last line without its newline is not counted, so a count
// of 1 also tells that a newline was written.
size_t Lines(const std::string &str)
{
    size_t n = 0;
    for (char ch : str)
        n += ch == '\n';
    return n;
}

// Appends the low cb bytes of dw, lowest first, as RIFF stores its numbers: 11025 is 0x2B11 and
// with cb 4 goes out as 11 2B 00 00. cb may be at most 4, the width of dw.
void PutLe(Bytes &b, DWORD dw, int cb)
{
    for (int i = 0; i < cb; ++i)
        b.push_back(BYTE(dw >> (8 * i)));
}

// A PCM wave file: mono 8-bit at 11025 Hz unless told, cb sample bytes.
Bytes Wave(size_t cb, WORD nChannels = 1, WORD nBits = 8, DWORD nRate = 11025)
{
    Bytes b = {'R', 'I', 'F', 'F'};
    // The RIFF size counts everything after its own 8-byte header: 4 for "WAVE", 24 for the fmt
    // chunk, 8 for the data header, then the samples and their pad byte. For cb = 300 that is 336,
    // in a file of 344 bytes.
    PutLe(b, DWORD(36 + cb + (cb & 1)), 4);
    b.insert(b.end(), {'W', 'A', 'V', 'E', 'f', 'm', 't', ' '});
    PutLe(b, 16, 4);
    PutLe(b, WAVE_FORMAT_PCM, 2);
    PutLe(b, nChannels, 2);
    PutLe(b, nRate, 4);
    // Bytes per second, then bytes per frame: 44100 Hz, 2 channels and 16 bits give 176400 and 4.
    PutLe(b, nRate * nChannels * nBits / 8, 4);
    PutLe(b, nChannels * nBits / 8, 2);
    PutLe(b, nBits, 2);
    b.insert(b.end(), {'d', 'a', 't', 'a'});
    // The data size leaves out the pad byte, although the RIFF size above includes it.
    PutLe(b, DWORD(cb), 4);
    // The bytes run 3, 10, 17 and so on, modulo 256. As 7 is odd, the pattern repeats only after
    // 256 bytes, so dropped or shifted samples change the content.
    for (size_t i = 0; i < cb; ++i)
        b.push_back(BYTE(i * 7 + 3));
    // RIFF chunks start on even offsets, so an odd count of sample bytes is followed by one zero
    // byte.
    if (cb & 1)
        b.push_back(0);
    return b;
}

// A voice file of one 8-bit mono block (time constant 165: 11111 Hz) of cb samples, and a
// second block at 22222 Hz when fTwo.
Bytes Voice(size_t cb, bool fTwo = false)
{
    // The second block has half the samples of the first, so the two differ in size as well as in
    // rate and a listing that mixes them up shows.
    if (fTwo)
        return voc::File({voc::Header(), voc::Sound(165, voc::Samples(cb)),
                          voc::Sound(211, voc::Samples(cb / 2)), voc::End()});
    return voc::File({voc::Header(), voc::Sound(165, voc::Samples(cb)), voc::End()});
}

// ---- a small JSON reader: enough to check that the output is one well-formed document -------

struct Json {
    // kind tells which of the fields below was filled; the others keep their defaults. A fresh
    // value is a null.
    enum Kind { NUL, BOOL, NUMBER, STRING, ARRAY, OBJECT } kind = NUL;
    double number = 0;
    bool boolean = false;
    std::string text;
    std::vector<Json> items;
    // Sorted by key, so the order in the document is not kept. The reader refuses a repeated key
    // before it could replace an earlier one here.
    std::map<std::string, Json> members;

    // A missing member gives one shared null value instead of inserting anything, so lookups can
    // be chained on a const value without a check at each step. By kind alone, a missing member
    // and one that is null look the same.
    const Json &operator[](const char *psz) const
    {
        static const Json none;
        auto it = members.find(psz);
        return it == members.end() ? none : it->second;
    }
};

// A recursive descent over one cursor, i_: Value looks at the next character and calls String,
// Word or itself, and each success leaves the cursor just after what was read. On failure the
// cursor and the output stay half done, so the caller must drop both.
class JsonReader {
public:
    explicit JsonReader(const std::string &str) : s_(str) {}

    // The document, or false when the text is not exactly one JSON value.
    bool Read(Json *pj)
    {
        if (!Value(pj, 0))
            return false;
        // White space after the value, such as the newline that ends the output, is allowed;
        // anything else left over means the text is not a single document.
        Space();
        return i_ == s_.size();
    }

private:
    void Space()
    {
        while (i_ < s_.size() && std::strchr(" \t\r\n", s_[i_]))
            ++i_;
    }
    // Skips white space before it compares, and keeps that skip even when the character does not
    // match. It therefore suits the marks between values, not characters inside a string.
    bool Eat(char ch)
    {
        Space();
        if (i_ < s_.size() && s_[i_] == ch) {
            ++i_;
            return true;
        }
        return false;
    }
    bool Word(const char *psz)
    {
        size_t cch = std::strlen(psz);
        // compare clips to what is left of the text, so a cut-off word such as "tru" is simply
        // unequal. What follows the word is not looked at here: for "nullx" the stray x makes the
        // caller's next step fail.
        if (s_.compare(i_, cch, psz) != 0)
            return false;
        i_ += cch;
        return true;
    }
    bool String(std::string *pstr)
    {
        if (!Eat('"'))
            return false;
        while (i_ < s_.size() && s_[i_] != '"') {
            unsigned char ch = static_cast<unsigned char>(s_[i_++]);
            // JSON forbids raw control characters inside strings, so a tab or newline that the
            // tool failed to escape is caught here.
            if (ch < 0x20)
                return false;
            // Bytes from 0x80 up pass through unchanged, which keeps UTF-8 text as the tool wrote
            // it.
            if (ch != '\\') {
                *pstr += char(ch);
                continue;
            }
            if (i_ >= s_.size())
                return false;
            char chEscape = s_[i_++];
            // Two parallel tables: the letter's index in the first picks the character in the
            // second. For an escaped n the index is 5, where the second holds a newline.
            const char *pszFrom = "\"\\/bfnrt", *pszTo = "\"\\/\b\f\n\r\t";
            // strchr also finds the terminator when asked for a zero character, so chEscape is
            // tested too; otherwise a zero byte after a backslash would count as a known escape.
            if (const char *p = std::strchr(pszFrom, chEscape); p && chEscape) {
                *pstr += pszTo[p - pszFrom];
            } else if (chEscape == 'u' && i_ + 4 <= s_.size()) {
                unsigned long cp = std::stoul(s_.substr(i_, 4), nullptr, 16);
                i_ += 4;
                if (cp >= 0x80)
                    return false;  // the tool writes only control characters this way
                *pstr += char(cp);
            } else {
                return false;
            }
        }
        // The loop stops at the closing quote or at the end of the text. Eat takes the quote in
        // the first case and fails in the second, which refuses an unterminated string.
        return Eat('"');
    }
    // Expects a fresh Json in *pj: it adds to items, members and text without clearing them, and
    // for null it sets nothing.
    bool Value(Json *pj, int nDepth)
    {
        Space();
        // The outermost value has depth 0, so a value at depth 33 is refused; the limit bounds the
        // recursion on runaway nesting.
        if (i_ >= s_.size() || nDepth > 32)
            return false;
        char ch = s_[i_];
        if (ch == '{') {
            pj->kind = Json::OBJECT;
            ++i_;
            if (Eat('}'))
                return true;
            do {
                std::string strKey;
                Json value;
                // A key must follow each comma, so a trailing comma fails in String. The count
                // refuses a repeated key, which the map would otherwise hide.
                if (!String(&strKey) || !Eat(':') || !Value(&value, nDepth + 1) ||
                    pj->members.count(strKey))
                    return false;
                pj->members[strKey] = value;
            } while (Eat(','));
            return Eat('}');
        }
        if (ch == '[') {
            pj->kind = Json::ARRAY;
            ++i_;
            if (Eat(']'))
                return true;
            do {
                // The element is added first and then filled in place. The recursion grows only
                // that element's own vectors, so the pointer to it stays valid.
                pj->items.emplace_back();
                if (!Value(&pj->items.back(), nDepth + 1))
                    return false;
            } while (Eat(','));
            return Eat(']');
        }
        if (ch == '"') {
            pj->kind = Json::STRING;
            return String(&pj->text);
        }
        if (Word("true") || Word("false")) {
            pj->kind = Json::BOOL;
            pj->boolean = s_[i_ - 1] == 'e' && s_[i_ - 2] == 'u';  // "true", not "false"
            return true;
        }
        // Nothing to store, as a fresh value already has the kind NUL.
        if (Word("null"))
            return true;
        size_t iStart = i_;
        if (i_ < s_.size() && s_[i_] == '-')
            ++i_;
        // Gathers the run of characters a number can hold and leaves the conversion to stod:
        // "-1.5e3," stops at the comma and gives -1500.
        while (i_ < s_.size() &&
               (std::isdigit(static_cast<unsigned char>(s_[i_])) || std::strchr(".eE+-", s_[i_])))
            ++i_;
        // Nothing was taken, so the character starts no value at all. This is also where the array
        // "[1,]" fails, at its closing bracket.
        if (i_ == iStart)
            return false;
        pj->kind = Json::NUMBER;
        pj->number = std::stod(s_.substr(iStart, i_ - iStart));
        return true;
    }

    // Only a reference, so the text must outlive the reader. ParseJson meets this by using the
    // reader within a single expression.
    const std::string &s_;
    size_t i_ = 0;
};

// Resets *pj before reading, because the reader only adds to it and a test may pass the same Json
// again. References taken into the old value do not survive that. The failure message carries the
// whole text.
testing::AssertionResult ParseJson(const std::string &str, Json *pj)
{
    *pj = Json();
    if (JsonReader(str).Read(pj))
        return testing::AssertionSuccess();
    return testing::AssertionFailure() << "not one JSON document:\n" << str;
}

// ---- the cases ------------------------------------------------------------------------------

// How the tool prints a label: the field name in 12 columns and a space.
const std::string kLabelLine = "label        ";

// Both the check of the help list and the CliHelp suite run over this table, so a name added here
// is tested in both. A subcommand stands with its group, separated by one space, which the group
// check splits on.
const char *const kCommandNames[] = {
    "pcm",    "voc-info",        "voc2wav",        "wav2voc",    "formats",   "convert",
    "choose", "chunks preserve", "chunks restore", "annot show", "annot set",
};

// A command line the tool cannot take; {in} is a wave file, {voc} a voice file, {out} an output
// that must not appear, {dir} a folder. The message names the problem and the topic's help.
struct UsageRow {
    // Becomes part of the test's name, so it must be unique and made of letters, digits and
    // underscores only.
    const char *pszName;
    // Each token in braces is replaced by a quoted path before the run, and may occur more than
    // once in a row.
    const char *pszArgs;
    // Matched as a substring of the one line on stderr, so a distinctive part of the message is
    // enough.
    const char *pszSays;
    const char *pszTopic;  // what the hint names after "vxwflt help"
};

const UsageRow kUsageErrors[] = {
    {"NoCommand", "", "no command given", ""},
    {"UnknownCommand", "frobnicate {in}", "unknown command 'frobnicate'", ""},
    {"HelpOfNoCommand", "help frobnicate", "no command 'frobnicate'", ""},
    {"VersionWithArgument", "--version now", "takes no arguments", ""},
    {"UnknownOption", "pcm {in} {out} --speed 2", "unknown option --speed", "pcm"},
    {"UnknownShortOption", "pcm {in} {out} -x", "unknown option -x", "pcm"},
    {"MissingValue", "pcm {in} {out} --rate", "--rate needs a value", "pcm"},
    {"ValueLooksLikeAnOption", "pcm {in} {out} --rate --filter", "--rate needs a value", "pcm"},
    {"BadInlineValue", "pcm {in} {out} --rate=fast", "not 'fast'", "pcm"},
    {"ZeroValue", "pcm {in} {out} --bits 0", "positive whole number", "pcm"},
    {"SwitchWithValue", "pcm {in} {out} --filter=yes", "--filter takes no value", "pcm"},
    {"OptionTwice", "pcm {in} {out} --rate 22050 --rate=11025", "--rate is given twice", "pcm"},
    {"MissingOutput", "pcm {in}", "missing OUT.wav", "pcm"},
    {"MissingInput", "wav2voc", "missing IN.wav", "wav2voc"},
    {"ExtraArgument", "pcm {in} {out} {in}", "unexpected argument", "pcm"},
    {"BatchWithoutInputs", "pcm -o {dir}", "-o needs at least one input", "pcm"},
    {"OutputDirWithoutValue", "pcm {in} -o", "--output-dir needs a value", "pcm"},
    {"BufferTooLarge", "pcm {in} {out} --buffer-frames 2000000", "at most", "pcm"},
    {"NoSubcommand", "annot", "needs a subcommand: show or set", "annot"},
    {"UnknownSubcommand", "chunks keep {in} {out}", "unknown subcommand 'keep'", "chunks"},
    {"LabelWithoutValue", "annot set {in} --label", "--label needs a value", "annot set"},
    {"NothingToSet", "annot set {in}", "nothing to change", "annot set"},
    {"PictureAndNoPicture", "annot set {in} --picture {in} --no-picture", "exclude each other",
     "annot set"},
    {"AllAndBlocks", "voc2wav {voc} {out} --all --blocks 0", "exclude each other", "voc2wav"},
    {"BlocksNotNumbers", "voc2wav {voc} {out} --blocks one", "not 'one'", "voc2wav"},
    {"ConvertWithoutTag", "convert {in} {out}", "missing --to TAG", "convert"},
    {"ConvertBadTag", "convert {in} {out} --to=nothing", "'nothing' is not a format tag", "convert"},
    {"JsonOnAConversion", "pcm {in} {out} --json", "unknown option --json", "pcm"},
    {"QuietOnAListing", "formats --quiet", "unknown option --quiet", "formats"},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of
// UsageRow. Without it a failing row would be printed as raw bytes.
void PrintTo(const UsageRow &row, std::ostream *pos)
{
    *pos << row.pszName;
}

std::string UsageRowName(const testing::TestParamInfo<UsageRow> &info)
{
    return info.param.pszName;
}

// GoogleTest allows no spaces or dashes in a test name, so "chunks preserve" becomes
// chunks_preserve and "voc-info" becomes voc_info. Two commands must not end up with the same
// name.
std::string CommandRowName(const testing::TestParamInfo<const char *> &info)
{
    std::string str = info.param;
    for (char &ch : str)
        if (ch == ' ' || ch == '-')
            ch = '_';
    return str;
}

class CliHelp : public testing::TestWithParam<const char *> {};
class CliUsage : public testing::TestWithParam<UsageRow> {};

}  // namespace

TEST(CliHelpList, NamesEveryCommandOnStdout)
{
    ScratchDir dir;
    for (const char *pszForm : {"help", "--help", "-h"}) {
        SCOPED_TRACE(pszForm);
        ToolRun run = RunCli(dir, pszForm);
        EXPECT_EQ(run.dwExit, 0u);
        EXPECT_EQ(run.strErr, "");
        // The newline and two spaces before the name and the space after it tie the match to a
        // whole entry at the start of a line, so a name mentioned inside a description does not
        // count.
        for (const char *pszName : kCommandNames)
            EXPECT_NE(run.strOut.find(std::string("\n  ") + pszName + " "), std::string::npos)
                << pszName << " is not listed:\n"
                << run.strOut;
    }
}

// Each command's help, asked for in each way, is its usage and options on stdout, the same
// text every way; a group's help holds each of its subcommands.
TEST_P(CliHelp, PrintsTheCommandsUsageOnStdout)
{
    const std::string strName = GetParam();
    ScratchDir dir;
    std::string strFirst;
    // In the last form IN names no real file: a request for help must win over the arguments
    // beside it, before any of them is opened.
    for (const std::string &strArgs :
         {"help " + strName, strName + " --help", strName + " -h", strName + " IN --help"}) {
        SCOPED_TRACE(strArgs);
        ToolRun run = RunCli(dir, strArgs);
        EXPECT_EQ(run.dwExit, 0u);
        EXPECT_EQ(run.strErr, "");
        // rfind with position 0 can match only at the start, so this tests for a prefix without
        // searching the rest.
        EXPECT_EQ(run.strOut.rfind("usage: vxwflt " + strName + " ", 0), 0u) << run.strOut;
        EXPECT_NE(run.strOut.find("-h, --help"), std::string::npos) << run.strOut;
        // The first form's text becomes the reference; the later forms are compared with it, and
        // so is the group's help below.
        if (strFirst.empty())
            strFirst = run.strOut;
        EXPECT_EQ(run.strOut, strFirst);
    }
    // For "annot set" this runs "help annot", whose output must hold the full text of "help annot
    // set" unchanged.
    if (size_t iSpace = strName.find(' '); iSpace != std::string::npos) {
        ToolRun run = RunCli(dir, "help " + strName.substr(0, iSpace));
        EXPECT_EQ(run.dwExit, 0u);
        EXPECT_NE(run.strOut.find(strFirst), std::string::npos) << run.strOut;
    }
}

INSTANTIATE_TEST_SUITE_P(Cli, CliHelp, testing::ValuesIn(kCommandNames), CommandRowName);

TEST_P(CliUsage, OneLineOnStderrAndExitTwo)
{
    const UsageRow &row = GetParam();
    ScratchDir dir;
    // strOut is only named here, never created, so its existence after the run can only be the
    // tool's doing.
    const std::string strIn = dir.File("in.wav"), strOut = dir.File("out.wav");
    WriteBytes(strIn, Wave(100));
    WriteBytes(dir.File("in.voc"), Voice(100));
    CreateDirectoryA(dir.File("dir").c_str(), nullptr);
    // Several rows name this file as the one to change, as "annot set {in}" does, so a refused
    // command must be shown to leave it byte for byte the same.
    const Bytes inBefore = ReadBytes(strIn);

    std::string strArgs = row.pszArgs;
    const std::pair<const char *, std::string> tokens[] = {{"{in}", strIn},
                                                           {"{out}", strOut},
                                                           {"{voc}", dir.File("in.voc")},
                                                           {"{dir}", dir.File("dir")}};
    // Searches from the start after each replacement until the token is gone, which ends only
    // because no path contains a token itself. The quotes keep a path with spaces one argument.
    for (const auto &token : tokens)
        for (size_t i; (i = strArgs.find(token.first)) != std::string::npos;)
            strArgs.replace(i, std::strlen(token.first), Quoted(token.second));
    ToolRun run = RunCli(dir, strArgs);
    EXPECT_EQ(run.dwExit, 2u) << run.strErr;
    EXPECT_EQ(run.strOut, "");
    // The message and its hint share one line, so exactly one newline is expected.
    EXPECT_EQ(Lines(run.strErr), 1u) << run.strErr;
    EXPECT_EQ(run.strErr.rfind("vxwflt: ", 0), 0u) << run.strErr;
    EXPECT_NE(run.strErr.find(row.pszSays), std::string::npos) << run.strErr;
    // The topic "pcm" gives "(try 'vxwflt help pcm')"; an empty topic adds no space and gives
    // "(try 'vxwflt help')".
    const std::string strTopic = *row.pszTopic ? std::string(" ") + row.pszTopic : "";
    const std::string strHint = "(try 'vxwflt help" + strTopic + "')\n";
    // A test for the ending. The length is compared first, because the unsigned subtraction would
    // wrap on a shorter text and compare would throw.
    EXPECT_EQ(run.strErr.size() >= strHint.size() &&
                  run.strErr.compare(run.strErr.size() - strHint.size(), strHint.size(), strHint) ==
                      0,
              true)
        << run.strErr;
    EXPECT_FALSE(Exists(strOut));
    EXPECT_EQ(ReadBytes(strIn), inBefore);
}

INSTANTIATE_TEST_SUITE_P(Cli, CliUsage, testing::ValuesIn(kUsageErrors), UsageRowName);

// --opt=VALUE is --opt VALUE; -o DIR, -oDIR and --output-dir=DIR are one option; after -- a
// name that starts with a dash is a file.
TEST(CliOptionForms, SpellingsOfOneOptionGiveTheSameResult)
{
    ScratchDir dir;
    const std::string strIn = dir.File("in.wav");
    // 1000 bytes of 16-bit stereo are 250 frames, so both the rate and the width have to be
    // converted.
    WriteBytes(strIn, Wave(1000, 2, 16, 44100));
    Bytes first;
    for (const char *pszOptions : {"--rate 22050 --bits 8", "--rate=22050 --bits=8"}) {
        SCOPED_TRACE(pszOptions);
        const std::string strOut = dir.File("out.wav");
        // Removes the previous form's result, which would otherwise pass for this form's if the
        // tool wrote nothing.
        DeleteFileA(strOut.c_str());
        ToolRun run = RunCli(dir, "pcm " + Quoted(strIn) + " " + Quoted(strOut) + " " + pszOptions);
        ASSERT_EQ(run.dwExit, 0u) << run.strErr;
        Bytes out = ReadBytes(strOut);
        // Guards the fixed offsets read below: the header alone takes 44 bytes, so more than that
        // means there are samples too.
        ASSERT_GT(out.size(), 44u);
        EXPECT_EQ(out[24] | out[25] << 8, 22050) << "the rate in the header";
        EXPECT_EQ(out[34], 8) << "the width in the header";
        if (first.empty())
            first = out;
        EXPECT_EQ(out, first);
    }

    const std::string strDir = dir.File("batch");
    ASSERT_TRUE(CreateDirectoryA(strDir.c_str(), nullptr));
    // In the joined forms the quotes go round the option and the folder together, so that a folder
    // with spaces still arrives as part of one argument.
    for (const std::string &strForm :
         {"-o " + Quoted(strDir), Quoted("-o" + strDir), Quoted("--output-dir=" + strDir)}) {
        SCOPED_TRACE(strForm);
        DeleteFileA((strDir + "\\in.wav").c_str());
        ToolRun run = RunCli(dir, "pcm --rate 22050 --bits 8 " + strForm + " " + Quoted(strIn));
        ASSERT_EQ(run.dwExit, 0u) << run.strErr;
        // The batch result must equal the one from the single-file form above, so it also ties the
        // two ways of naming an output together.
        EXPECT_EQ(ReadBytes(strDir + "\\in.wav"), first);
    }

    // Names relative to the folder, so that they start with the dashes.
    WriteBytes(dir.File("-in.wav"), Wave(1000, 2, 16, 44100));
    // Without the -- both names are read as options, so the same files that convert below are a
    // usage error here.
    ToolRun refused = RunCli(dir, "pcm -in.wav --out.wav", dir.path().c_str());
    EXPECT_EQ(refused.dwExit, 2u) << refused.strErr;
    ToolRun run = RunCli(dir, "pcm --rate 22050 --bits 8 -- -in.wav --out.wav", dir.path().c_str());
    ASSERT_EQ(run.dwExit, 0u) << run.strErr;
    EXPECT_EQ(ReadBytes(dir.File("--out.wav")), first);
    // --help after -- is a file name, not a request for help.
    ToolRun late = RunCli(dir, "pcm -- -in.wav --help", dir.path().c_str());
    EXPECT_EQ(late.dwExit, 0u) << late.strErr;
    EXPECT_TRUE(Exists(dir.File("--help")));
}

TEST(CliVersion, PrintsTheToolsAndTheLibrarysVersion)
{
    ScratchDir dir;
    // The library's own version where its version resource says it, else an honest "unknown".
    const bool fResource = FindResourceA(TestDll(), MAKEINTRESOURCEA(1), MAKEINTRESOURCEA(16));
    // The whole output is compared, so both lines, their order and the final newline are fixed.
    // The second line depends on the library under test, not on the tool.
    const std::string strWant = std::string("vxwflt ") + VXWFLT_VERSION_STRING + "\nVXWFLT32.dll " +
                                (fResource ? VXWFLT_VERSION_STRING : "unknown") + "\n";
    for (const char *pszForm : {"--version", "version"}) {
        SCOPED_TRACE(pszForm);
        ToolRun run = RunCli(dir, pszForm);
        EXPECT_EQ(run.dwExit, 0u);
        EXPECT_EQ(run.strOut, strWant);
        EXPECT_EQ(run.strErr, "");
    }
}

// Names and texts in any script: files with accented and Chinese names open and are created,
// a Traditional Chinese label is stored in the code page and shown back in UTF-8; an accented
// label the code page cannot hold is refused, naming the character, and stored with --lossy.
TEST(CliUnicode, NamesAndTextsInAndOut)
{
    ScratchDir dir;
    const std::string strIn = dir.File("chanson-é.wav"), strOut = dir.File("輸出-ü.wav");
    WriteBytes(strIn, Wave(600));
    ToolRun run = RunCli(dir, "pcm " + Quoted(strIn) + " " + Quoted(strOut) + " --channels 2");
    ASSERT_EQ(run.dwExit, 0u) << run.strErr;
    // The 600 mono bytes double to 1200 when a second channel is made, after a 44-byte header.
    EXPECT_EQ(ReadBytes(strOut).size(), 44u + 1200u);
    EXPECT_NE(run.strOut.find("chanson-é.wav"), std::string::npos) << run.strOut;

    const std::string strLabel = "中文標籤：聲音";
    run = RunCli(dir, "annot set " + Quoted(strOut) + " --label " + Quoted(strLabel));
    ASSERT_EQ(run.dwExit, 0u) << run.strErr;
    EXPECT_NE(run.strOut.find(kLabelLine + strLabel + "\n"), std::string::npos) << run.strOut;
    // The file holds the code page's bytes, not UTF-8.
    const Bytes file = ReadBytes(strOut);
    // The expected bytes depend on the system's ANSI code page, so this test needs one that can
    // hold the label's characters.
    const std::string strAcp = Acp(strLabel.c_str());
    const Bytes strStored(strAcp.begin(), strAcp.end());
    EXPECT_NE(std::search(file.begin(), file.end(), strStored.begin(), strStored.end()), file.end());
    run = RunCli(dir, "annot show " + Quoted(strOut));
    EXPECT_EQ(run.dwExit, 0u) << run.strErr;
    EXPECT_NE(run.strOut.find(kLabelLine + strLabel + "\n"), std::string::npos) << run.strOut;

    // Read after the first label was stored, so the comparison below shows that the refused
    // command kept that label too.
    const Bytes before = ReadBytes(strOut);
    run = RunCli(dir, "annot set " + Quoted(strOut) + " --label Ünïcødé");
    EXPECT_EQ(run.dwExit, 2u);
    EXPECT_NE(run.strErr.find("'Ü' (U+00DC)"), std::string::npos) << run.strErr;
    EXPECT_NE(run.strErr.find("--lossy"), std::string::npos) << run.strErr;
    EXPECT_EQ(ReadBytes(strOut), before);

    run = RunCli(dir, "annot set " + Quoted(strOut) + " --label Ünïcødé --lossy");
    ASSERT_EQ(run.dwExit, 0u) << run.strErr;
    // What the code page makes of it, as the platform's own conversion does.
    const std::wstring wstrLabel = Wide("Ünïcødé");
    // With no flags the conversion may choose a similar plain letter or the default character,
    // depending on the code page. The expected text is therefore computed here instead of written
    // out.
    char szLossy[64] = "";
    WideCharToMultiByte(CP_ACP, 0, wstrLabel.c_str(), -1, szLossy, sizeof szLossy, nullptr, nullptr);
    run = RunCli(dir, "annot show " + Quoted(strOut));
    EXPECT_NE(run.strOut.find(kLabelLine + Utf8(szLossy) + "\n"), std::string::npos) << run.strOut;
}

// A folder of files in one run: each good one converted under its base name, the bad one
// reported, the others still done, a summary, exit 1; the same run with good files only
// exits 0.
TEST(CliBatch, OneBadFileAmongGoodOnes)
{
    ScratchDir dir;
    const std::string strOutDir = dir.File("out");
    ASSERT_TRUE(CreateDirectoryA(strOutDir.c_str(), nullptr));
    // The voice files' two blocks differ in rate: each good one's import warns of it.
    struct {
        // pszExt is the extension of the outputs and pszGoodExt that of the inputs. For pcm they
        // are equal, and only the separate output folder keeps the two apart.
        const char *pszCommand, *pszExt, *pszGoodExt;
        Bytes good;
        // Counted over the whole batch: two good voice files with one warning each make 2, and the
        // bad file adds none.
        size_t cWarnings;
    } const commands[] = {
        {"voc2wav --all", ".wav", ".voc", Voice(300, true), 2},
        {"wav2voc", ".voc", ".wav", Wave(300), 0},
        {"pcm --channels 2", ".wav", ".wav", Wave(300), 0},
    };
    for (const auto &c : commands) {
        SCOPED_TRACE(c.pszCommand);
        std::string strArgs = std::string(c.pszCommand) + " -o " + Quoted(strOutDir);
        std::vector<std::string> names = {"one", "bad", "three"};
        for (const std::string &strName : names) {
            const std::string strPath = dir.File((strName + c.pszGoodExt).c_str());
            // The bad file's seven bytes match neither a wave nor a voice header, so it fails
            // whatever the command expects.
            WriteBytes(strPath,
                       strName == "bad" ? Bytes{'n', 'o', 't', ' ', 'o', 'n', 'e'} : c.good);
            // The pcm round writes the same .wav names as the voc2wav round, so old results must
            // go before Exists can prove anything.
            DeleteFileA((strOutDir + "\\" + strName + c.pszExt).c_str());
            strArgs.append(" ").append(Quoted(strPath));
        }
        ToolRun run = RunCli(dir, strArgs);
        EXPECT_EQ(run.dwExit, 1u) << run.strErr;
        EXPECT_TRUE(Exists(strOutDir + "\\one" + c.pszExt));
        EXPECT_TRUE(Exists(strOutDir + "\\three" + c.pszExt));
        EXPECT_GT(ReadBytes(strOutDir + "\\three" + c.pszExt).size(), 44u);
        EXPECT_FALSE(Exists(strOutDir + "\\bad" + c.pszExt));
        EXPECT_NE(run.strErr.find("bad" + std::string(c.pszGoodExt)), std::string::npos)
            << run.strErr;
        // Starts the backward search before the final newline, so it finds the one that ends the
        // line before. When there is only one line, rfind gives npos, and adding 1 wraps it to 0,
        // which takes the whole text.
        const std::string strLast = run.strErr.substr(
            run.strErr.rfind('\n', run.strErr.size() - 2) + 1);
        EXPECT_NE(strLast.find("2 of 3 files converted, 1 failed"), std::string::npos) << run.strErr;
        size_t cWarnings = 0;
        // The step after each hit moves past its first character; without it find would return the
        // same place forever.
        for (size_t i = 0; (i = run.strErr.find("differ in format", i)) != std::string::npos; ++i)
            ++cWarnings;
        EXPECT_EQ(cWarnings, c.cWarnings) << run.strErr;

        // Its output is already there from the batch above, so this also shows that an existing
        // file is replaced. For voc2wav it shows that a warning alone does not change the exit
        // code.
        ToolRun good = RunCli(dir,
                              std::string(c.pszCommand) + " -o " + Quoted(strOutDir) + " " +
                                  Quoted(dir.File((std::string("one") + c.pszGoodExt).c_str())));
        EXPECT_EQ(good.dwExit, 0u) << good.strErr;
        EXPECT_NE(good.strOut.find("1 file converted"), std::string::npos) << good.strOut;
    }
}

// Two inputs of one base name would write one output: the second is refused, not written over
// the first.
TEST(CliBatch, SecondInputOfTheSameNameIsRefused)
{
    ScratchDir dir;
    ASSERT_TRUE(CreateDirectoryA(dir.File("a").c_str(), nullptr));
    ASSERT_TRUE(CreateDirectoryA(dir.File("out").c_str(), nullptr));
    WriteBytes(dir.File("song.wav"), Wave(300));
    // The names differ only in case, which Windows treats as the same file, so a comparison that
    // minds case would miss the clash.
    WriteBytes(dir.File("a\\SONG.wav"), Wave(100));
    ToolRun run = RunCli(dir, "pcm -o " + Quoted(dir.File("out")) + " " +
                                  Quoted(dir.File("song.wav")) + " " +
                                  Quoted(dir.File("a\\SONG.wav")));
    EXPECT_EQ(run.dwExit, 1u);
    EXPECT_NE(run.strErr.find("the output of an earlier input"), std::string::npos) << run.strErr;
    // The first input has 300 sample bytes and the second 100, so the size tells whose output was
    // kept.
    EXPECT_EQ(ReadBytes(dir.File("out\\song.wav")).size(), 44u + 300u);
}

TEST(CliJson, ListingsAreOneDocument)
{
    ScratchDir dir;
    // formats: the tags as numbers, the same ones as the table.
    ToolRun run = RunCli(dir, "formats --json");
    ASSERT_EQ(run.dwExit, 0u) << run.strErr;
    Json j;
    ASSERT_TRUE(ParseJson(run.strOut, &j));
    // A reference into j, good only until the next ParseJson replaces its content; blocks below is
    // bound by the same rule.
    const Json &formats = j["formats"];
    ASSERT_EQ(formats.kind, Json::ARRAY);
    ASSERT_FALSE(formats.items.empty());
    ToolRun table = RunCli(dir, "formats");
    // The table has one heading line above its formats, hence the 1.
    EXPECT_EQ(Lines(table.strOut), formats.items.size() + 1);
    bool fPcm = false;
    for (const Json &f : formats.items) {
        ASSERT_EQ(f["tag"].kind, Json::NUMBER);
        EXPECT_EQ(f["name"].kind, Json::STRING);
        fPcm = fPcm || (f["tag"].number == 1 && f["short"].text == "pcm");
    }
    EXPECT_TRUE(fPcm) << run.strOut;

    // voc-info: a line per block, its rate and size as numbers.
    const std::string strVoc = dir.File("兩塊.voc");
    WriteBytes(strVoc, Voice(3000, true));
    run = RunCli(dir, "voc-info --json " + Quoted(strVoc));
    ASSERT_EQ(run.dwExit, 0u) << run.strErr;
    ASSERT_TRUE(ParseJson(run.strOut, &j));
    EXPECT_EQ(j["file"].text, strVoc);
    const Json &blocks = j["blocks"];
    ASSERT_EQ(blocks.items.size(), 2u) << run.strOut;
    // The rate is 1000000 / (256 - time constant): 165 gives 1000000 / 91, about 10989, and 211
    // gives 1000000 / 45, about 22222. The tolerance of 1.0 below allows for rounding to whole
    // hertz.
    const double aRates[] = {1000000.0 / (256 - 165), 1000000.0 / (256 - 211)};
    table = RunCli(dir, "voc-info " + Quoted(strVoc));
    for (size_t i = 0; i < 2; ++i) {
        const Json &b = blocks.items[i];
        EXPECT_EQ(b["line"].number, double(i));
        EXPECT_NEAR(b["rate"].number, aRates[i], 1.0);
        // Whole kilobytes, rounded down: the 3000 samples of the first block come to 2 and the
        // 1500 of the second to 1.
        EXPECT_EQ(b["kilobytes"].number, i == 0 ? 2 : 1);
        // Ties the two forms together: the table's line must be the block's number, a colon and
        // exactly the JSON text.
        EXPECT_NE(table.strOut.find(std::to_string(i) + ": " + b["text"].text + "\n"),
                  std::string::npos)
            << table.strOut;
    }

    // annot show: the texts in UTF-8, the picture as null or its numbers.
    const std::string strWave = dir.File("w.wav");
    WriteBytes(strWave, Wave(10));
    run = RunCli(dir, "annot show --json " + Quoted(strWave));
    ASSERT_EQ(run.dwExit, 0u) << run.strErr;
    ASSERT_TRUE(ParseJson(run.strOut, &j));
    EXPECT_EQ(j["label"].kind, Json::STRING);
    // A file without a label still has the member, as an empty string, while a picture that is not
    // there is null.
    EXPECT_EQ(j["label"].text, "");
    EXPECT_EQ(j["picture"].kind, Json::NUL);
    // Quotes, a tab and a backslash, which JSON escapes.
    const std::string strDescription = "他說 \"好\"\t\\ 完";
    // The command line needs its own escapes: a backslash before a quote makes the quote literal,
    // while the one before a space stays as it is. The tool thus receives exactly strDescription.
    run = RunCli(dir, "annot set " + Quoted(strWave) +
                          " --label 標籤 --description \"他說 \\\"好\\\"\t\\ 完\"");
    ASSERT_EQ(run.dwExit, 0u) << run.strErr;
    run = RunCli(dir, "annot show --json " + Quoted(strWave));
    ASSERT_TRUE(ParseJson(run.strOut, &j));
    EXPECT_EQ(j["label"].text, "標籤");
    EXPECT_EQ(j["description"].text, strDescription);
}
