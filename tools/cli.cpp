/*
 * Turns the argument list into a command run and holds the text helpers that commands print with.
 * RunCommandLine answers version and help itself, finds the command in the table from Commands(),
 * has ParseArguments sort the words into an Invocation, sets the quiet flag and calls pfnRun;
 * ForEachOutput then runs a command's work once, or once per input. The same table feeds the help
 * texts and the option check. SetUpTextOutput has to run before the first output, because it
 * changes the streams' buffering. Print, Warn and UsageLine clear the progress bar and flush the
 * other stream first, which keeps lines in order.
 */
#include "cli.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include <fcntl.h>
#include <io.h>
#include <shellapi.h>

#include "progress_bar.h"
#include "tool.h"

namespace {

bool g_fQuiet = false;
bool g_fUnixText = false;
// Kept in a global because the exit handler that puts it back takes no arguments.
UINT g_cpConsoleBefore = 0;

const OptionSpec kHelpOption = {"help", 'h', nullptr, "prints this help and exits"};
const OptionSpec kQuietOption = {"quiet", 'q', nullptr,
                                 "prints nothing but errors, and no progress bar"};
const OptionSpec kOutputDirOption = {"output-dir", 'o', "DIR",
                                     "converts each input into DIR under its own base name"};

// The options a command takes: its own and the common ones.
std::vector<const OptionSpec *> OptionsOf(const CommandSpec &cmd)
{
    // The pointers lead into cmd and the constants above, so the list must not outlive the
    // command. Its order is the order of the help text, and on a shared name or letter
    // ParseArguments takes the later entry.
    std::vector<const OptionSpec *> options;
    for (const OptionSpec &opt : cmd.options)
        options.push_back(&opt);
    if (cmd.fBatch)
        options.push_back(&kOutputDirOption);
    if (cmd.fQuiet)
        options.push_back(&kQuietOption);
    options.push_back(&kHelpOption);
    return options;
}

// The word after "vxwflt" that names a command: "annot" of "annot set".
std::string GroupOf(const CommandSpec &cmd)
{
    const char *pszSpace = std::strchr(cmd.pszName, ' ');
    return pszSpace ? std::string(cmd.pszName, pszSpace) : std::string(cmd.pszName);
}

// Asks for the space as well as the name, since GroupOf gives a one-word command back whole and
// would make it look like a group of its own.
bool IsGroup(const std::string &strName)
{
    for (const CommandSpec &cmd : Commands())
        if (std::strchr(cmd.pszName, ' ') && GroupOf(cmd) == strName)
            return true;
    return false;
}

const CommandSpec *FindCommand(const std::string &strName)
{
    for (const CommandSpec &cmd : Commands())
        if (strName == cmd.pszName)
            return &cmd;
    return nullptr;
}

// "pcm, formats, ..." or a group's "preserve or restore".
std::string Subcommands(const std::string &strGroup)
{
    std::string str;
    for (const CommandSpec &cmd : Commands()) {
        if (GroupOf(cmd) != strGroup || !std::strchr(cmd.pszName, ' '))
            continue;
        if (!str.empty())
            str += " or ";
        str += std::strchr(cmd.pszName, ' ') + 1;
    }
    return str;
}

// One line on stderr naming the problem, with the hint where to read more.
int UsageLine(const std::string &strHelpTopic, const char *pszFormat, va_list args)
{
    ClearProgressBar();
    std::fflush(stdout);
    char sz[1024];
    std::vsnprintf(sz, sizeof sz, pszFormat, args);
    // An empty topic points to the general help. With the topic annot the line reads "vxwflt:
    // annot: ... (try 'vxwflt help annot')".
    std::string strHint = strHelpTopic.empty() ? "vxwflt help" : "vxwflt help " + strHelpTopic;
    std::fprintf(stderr, "vxwflt: %s%s%s (try '%s')\n", strHelpTopic.c_str(),
                 strHelpTopic.empty() ? "" : ": ", sz, strHint.c_str());
    std::fflush(stderr);
    return kExitUsage;
}

int GeneralUsage(const char *pszFormat, ...) __attribute__((format(printf, 1, 2)));
int GeneralUsage(const char *pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    int nExit = UsageLine("", pszFormat, args);
    va_end(args);
    return nExit;
}

int GroupUsage(const std::string &strGroup, const char *pszFormat, ...)
    __attribute__((format(printf, 2, 3)));
int GroupUsage(const std::string &strGroup, const char *pszFormat, ...)
{
    va_list args;
    va_start(args, pszFormat);
    int nExit = UsageLine(strGroup, pszFormat, args);
    va_end(args);
    return nExit;
}

void PrintGeneralHelp()
{
    std::printf("usage: vxwflt COMMAND ARGUMENTS... [OPTIONS]\n"
                "       vxwflt help [COMMAND] | vxwflt COMMAND --help | vxwflt --version\n"
                "\n"
                "commands:\n");
    for (const CommandSpec &cmd : Commands()) {
        std::string strUsage = std::string(cmd.pszName) + " " + cmd.pszArgs;
        std::printf("  %-32s %s\n", strUsage.c_str(), cmd.pszSummary);
    }
    std::printf("  %-32s %s\n", "help [COMMAND]", "prints this list, or a command's usage");
    std::printf("  %-32s %s\n", "version", "prints the versions of the tool and the library");
    std::printf("\n"
                "Options take a value as --opt VALUE or --opt=VALUE; -- ends the options.\n"
                "Text is UTF-8. pcm, voc2wav, wav2voc and convert take several inputs with\n"
                "-o DIR. Exit codes: 0 success, 1 a failure of the work, 2 a command line the\n"
                "tool cannot take.\n");
}

void PrintCommandHelp(const CommandSpec &cmd)
{
    std::printf("usage: vxwflt %s %s [options]\n", cmd.pszName, cmd.pszArgs);
    if (cmd.fBatch) {
        // The batch form takes the inputs alone: the first word of the arguments, repeated.
        std::string strIn(cmd.pszArgs, std::strcspn(cmd.pszArgs, " "));
        std::printf("       vxwflt %s %s... -o DIR [options]\n", cmd.pszName, strIn.c_str());
    }
    std::printf("\n%s\n", cmd.pszHelp);
    std::printf("options:\n");
    for (const OptionSpec *po : OptionsOf(cmd)) {
        // Without a letter, four spaces take the place of "-o, ", which keeps the long names in
        // one column.
        std::string strForm = po->chShort ? std::string("-") + po->chShort + ", " : "    ";
        strForm += std::string("--") + po->pszName;
        if (po->pszValue)
            strForm += std::string(" ") + po->pszValue;
        std::printf("  %-24s %s\n", strForm.c_str(), po->pszHelp);
    }
}

// The help of a word: a command, or every subcommand of a group.
bool PrintHelpOf(const std::string &strTopic)
{
    // A full name such as "annot set" is tried before a group, so the loop below meets only
    // two-word commands of that group.
    if (const CommandSpec *pcmd = FindCommand(strTopic)) {
        PrintCommandHelp(*pcmd);
        return true;
    }
    if (!IsGroup(strTopic))
        return false;
    bool fFirst = true;
    for (const CommandSpec &cmd : Commands()) {
        if (GroupOf(cmd) != strTopic)
            continue;
        if (!fFirst)
            std::printf("\n");
        PrintCommandHelp(cmd);
        fFirst = false;
    }
    return true;
}

// The version resource of the loaded library, "unknown" where it has none.
std::string LibraryVersion()
{
    // Finds the DLL only if the process has it loaded already; the call neither loads it nor adds
    // a reference that would need freeing.
    HMODULE hmod = GetModuleHandleW(L"VXWFLT32.dll");
    wchar_t wszPath[MAX_PATH];
    if (!hmod || !GetModuleFileNameW(hmod, wszPath, MAX_PATH))
        return "unknown";
    DWORD dwIgnored = 0;
    DWORD cb = GetFileVersionInfoSizeW(wszPath, &dwIgnored);
    if (cb == 0)
        return "unknown";
    std::vector<BYTE> info(cb);
    // Will point into info, so it is good only as long as that vector lives.
    VS_FIXEDFILEINFO *pffi = nullptr;
    UINT cbFixed = 0;
    if (!GetFileVersionInfoW(wszPath, 0, cb, info.data()) ||
        !VerQueryValueW(info.data(), L"\\", reinterpret_cast<void **>(&pffi), &cbFixed) ||
        cbFixed < sizeof *pffi)
        return "unknown";
    char sz[64];
    // Each DWORD holds two 16-bit parts, and the fourth is left out: 0x00010002 and 0x00030004
    // give "1.2.3".
    std::snprintf(sz, sizeof sz, "%u.%u.%u", unsigned(HIWORD(pffi->dwFileVersionMS)),
                  unsigned(LOWORD(pffi->dwFileVersionMS)), unsigned(HIWORD(pffi->dwFileVersionLS)));
    return sz;
}

void PrintVersion()
{
    std::printf("vxwflt %s\n", VXWFLT_VERSION_STRING);
    std::printf("VXWFLT32.dll %s\n", LibraryVersion().c_str());
}

// Asks for more than two characters, so the bare "--" is none. The separate value of an option may
// thus be "-5", "-" or "--", but not "--name".
bool LooksLikeLongOption(const std::string &str)
{
    return str.size() > 2 && str[0] == '-' && str[1] == '-';
}

// The arguments after the command's name into pinv; kExitOk, or kExitUsage after saying why.
int ParseArguments(const std::vector<std::string> &argv, size_t iFirst, Invocation *pinv)
{
    // pCommand must be set already: it decides which options are known and how many arguments fit.
    // On kExitUsage pinv may hold only a part of the line.
    const CommandSpec &cmd = *pinv->pCommand;
    const std::vector<const OptionSpec *> options = OptionsOf(cmd);
    bool fOptionsEnded = false;
    for (size_t i = iFirst; i < argv.size(); ++i) {
        const std::string &str = argv[i];
        // A lone "-" and an empty word count as arguments, as does everything after "--". Options
        // and arguments may be mixed in any order.
        if (fOptionsEnded || str.size() < 2 || str[0] != '-') {
            pinv->args.push_back(str);
            continue;
        }
        if (str == "--") {
            fOptionsEnded = true;
            continue;
        }
        const OptionSpec *po = nullptr;
        std::string strValue;
        bool fInlineValue = false;
        if (str[1] == '-') {
            size_t iEq = str.find('=');
            // The name ends at the first "=", so --opt=a=b gives the value "a=b", and --opt= gives
            // an empty value that still counts as given. Without "=", npos as the length takes the
            // rest of the word.
            std::string strName = str.substr(2, iEq == std::string::npos ? iEq : iEq - 2);
            if (iEq != std::string::npos) {
                strValue = str.substr(iEq + 1);
                fInlineValue = true;
            }
            for (const OptionSpec *p : options)
                if (strName == p->pszName)
                    po = p;
        } else {
            for (const OptionSpec *p : options)
                if (p->chShort && p->chShort == str[1])
                    po = p;
            // What follows the letter is its value: -oDIR gives "DIR", and -o=DIR gives "=DIR".
            // Letters of options without a value cannot be joined, so -qh is refused as a whole.
            if (po && str.size() > 2) {
                if (!po->pszValue)
                    return pinv->Usage("unknown option %s", str.c_str());
                strValue = str.substr(2);
                fInlineValue = true;
            }
        }
        if (!po)
            return pinv->Usage("unknown option %s", str.c_str());
        if (po->pszValue && !fInlineValue) {
            // A value that starts with -- is given as --opt=VALUE: taken apart, it is far more
            // often a forgotten value before the next option.
            if (i + 1 >= argv.size() || LooksLikeLongOption(argv[i + 1]))
                return pinv->Usage("--%s needs a value (%s)", po->pszName, po->pszValue);
            strValue = argv[++i];
        } else if (!po->pszValue && fInlineValue) {
            return pinv->Usage("--%s takes no value", po->pszName);
        }
        // Checked by the long name, so -o A --output-dir B is caught too. With no option held
        // twice, Value can stop at the first match.
        if (pinv->Has(po->pszName))
            return pinv->Usage("--%s is given twice", po->pszName);
        pinv->options.emplace_back(po->pszName, strValue);
    }

    const size_t cArgs = pinv->args.size();
    // With an output folder each argument is an input, so cMinArgs and cMaxArgs do not apply.
    if (cmd.fBatch && pinv->Has("output-dir")) {
        if (cArgs == 0)
            return pinv->Usage("-o needs at least one input");
        return kExitOk;
    }
    if (cArgs < cmd.cMinArgs) {
        // The first missing word of the usage line.
        const char *psz = cmd.pszArgs;
        // Steps over one word of the usage line per argument given: for "IN OUT" and one argument
        // it stops at "OUT".
        for (size_t i = 0; i < cArgs && *psz; ++i) {
            psz += std::strcspn(psz, " ");
            psz += std::strspn(psz, " ");
        }
        std::string strMissing(psz, std::strcspn(psz, " "));
        return pinv->Usage("missing %s", strMissing.c_str());
    }
    if (cArgs > cmd.cMaxArgs)
        return pinv->Usage("unexpected argument '%s'", pinv->args[cmd.cMaxArgs].c_str());
    return kExitOk;
}

bool IsHelpWord(const std::string &str)
{
    return str == "--help" || str == "-h";
}

// --help or -h before any --.
bool AsksForHelp(const std::vector<std::string> &argv, size_t iFirst)
{
    // Every word before "--" is looked at, even one that stands as an option's value.
    for (size_t i = iFirst; i < argv.size() && argv[i] != "--"; ++i)
        if (IsHelpWord(argv[i]))
            return true;
    return false;
}

// The base name of a path without its extension: "C:\a\song.voc" gives "song".
std::string Stem(const std::string &strPath)
{
    size_t iStart = strPath.find_last_of("\\/:");
    std::string str = iStart == std::string::npos ? strPath : strPath.substr(iStart + 1);
    size_t iDot = str.rfind('.');
    // A dot at the front is part of the name: ".voc" stays whole, while "a.b.voc" gives "a.b".
    if (iDot != std::string::npos && iDot > 0)
        str.resize(iDot);
    return str;
}

// Changes ASCII letters alone; the bytes of longer UTF-8 sequences lie outside that range and pass
// through.
std::string Lower(std::string str)
{
    for (char &ch : str)
        if (ch >= 'A' && ch <= 'Z')
            ch = char(ch - 'A' + 'a');
    return str;
}

}  // namespace

bool Invocation::Has(const char *pszName) const
{
    // Works for options without a value too: they are stored with an empty string, and Value gives
    // null only for a missing option.
    return Value(pszName) != nullptr;
}

// The pointer leads into this Invocation's own strings: it ends with the Invocation and may end
// when an option is added.
const char *Invocation::Value(const char *pszName) const
{
    for (const auto &option : options)
        if (option.first == pszName)
            return option.second.c_str();
    return nullptr;
}

int Invocation::Usage(const char *pszFormat, ...) const
{
    va_list ap;
    va_start(ap, pszFormat);
    int nExit = UsageLine(pCommand->pszName, pszFormat, ap);
    va_end(ap);
    return nExit;
}

// Leaves *pdw alone when the option is missing, so the caller puts the default there first. A
// given 0 or a text that is no count ends in a usage error, so the result has to be checked before
// *pdw is used.
int Invocation::Count(const char *pszName, DWORD *pdw) const
{
    const char *psz = Value(pszName);
    if (!psz)
        return kExitOk;
    DWORD dw = 0;
    if (!ParseCount(psz, &dw) || dw == 0)
        return Usage("--%s takes a positive whole number, not '%s'", pszName, psz);
    *pdw = dw;
    return kExitOk;
}

namespace {

// Whether a command's output stands already. Under Wine every look-up of a name that does not
// exist reads its whole folder, for a name differing only in case: one look per output serves
// both the check that it is not the input and a batch's cleanup, and the output is then
// created without another (see OpenMmioFile).
bool OutputExists(const std::string &strOut)
{
    return GetFileAttributesW(Utf8ToWide(strOut).c_str()) != INVALID_FILE_ATTRIBUTES;
}

}  // namespace

int ForEachOutput(const Invocation &inv, const char *pszExt,
                  const std::function<int(const std::string &, const std::string &)> &fnOne)
{
    const char *pszDir = inv.Value("output-dir");
    const char *pszCommand = inv.pCommand->pszName;
    // Only an output that stands already can be its input.
    auto runOne = [&](const std::string &strIn, const std::string &strOut, bool fOutputExists) {
        if (fOutputExists && SameFile(strIn.c_str(), strOut.c_str()))
            return Fail("%s: %s and %s are the same file", pszCommand, strIn.c_str(),
                        strOut.c_str());
        return fnOne(strIn, strOut);
    };
    // The single form reads two arguments without a check of its own: a command that uses it needs
    // a cMinArgs of at least 2.
    if (!pszDir)
        return runOne(inv.args[0], inv.args[1], OutputExists(inv.args[1]));
    DWORD dwAttributes = GetFileAttributesW(Utf8ToWide(pszDir).c_str());
    if (dwAttributes == INVALID_FILE_ATTRIBUTES || !(dwAttributes & FILE_ATTRIBUTE_DIRECTORY))
        return Fail("%s: %s is not a folder", pszCommand, pszDir);
    std::string strDir = pszDir;
    // Joined in the folder's own style: a Unix path under Wine keeps its slashes.
    const char chSeparator = strDir.find('/') != std::string::npos &&
                                     strDir.find('\\') == std::string::npos
                                 ? '/'
                                 : '\\';
    // A trailing colon gets no separator: "C:" means the current folder of that drive, and a
    // backslash behind it would mean the root.
    if (!strDir.empty() && strDir.back() != '\\' && strDir.back() != '/' && strDir.back() != ':')
        strDir += chSeparator;

    size_t cFailed = 0;
    std::string strFirstFailed;
    std::set<std::string> made;  // the outputs of this run, so that none replaces another
    for (const std::string &strIn : inv.args) {
        std::string strOut = strDir + Stem(strIn) + pszExt;
        int nExit;
        // a\song.voc and b\Song.voc both lead to song plus pszExt, and the second is refused
        // before it runs. It counts as failed, but the earlier output is not deleted.
        if (!made.insert(Lower(strOut)).second) {
            nExit = Fail("%s: %s is not converted: %s is the output of an earlier input",
                         pszCommand, strIn.c_str(), strOut.c_str());
        } else {
            Print("%s -> %s\n", strIn.c_str(), strOut.c_str());
            // Asked before the run, since afterwards a file left by the failed command could not
            // be told from one that stood there before.
            const bool fExisted = OutputExists(strOut);
            nExit = runOne(strIn, strOut, fExisted);
            // Whatever the command's own cleanup did, a failed input leaves no new file behind.
            if (nExit != kExitOk && !fExisted)
                DeleteFileW(Utf8ToWide(strOut).c_str());
        }
        // The count goes up on each failure, and the comparison with its old value keeps the name
        // of the first. The loop then goes on with the next input.
        if (nExit != kExitOk && cFailed++ == 0)
            strFirstFailed = strIn;
    }
    const size_t cFiles = inv.args.size();
    if (cFailed == 0) {
        Print("%s: %lu file%s converted into %s\n", pszCommand, (unsigned long)cFiles,
              cFiles == 1 ? "" : "s", pszDir);
        return kExitOk;
    }
    return Fail("%s: %lu of %lu files converted, %lu failed (the first: %s)", pszCommand,
                (unsigned long)(cFiles - cFailed), (unsigned long)cFiles, (unsigned long)cFailed,
                strFirstFailed.c_str());
}

int RunCommandLine(const std::vector<std::string> &argv)
{
    if (argv.empty())
        return GeneralUsage("no command given");
    const std::string &strFirst = argv[0];
    if (strFirst == "--version" || strFirst == "version") {
        if (argv.size() > 1)
            return GeneralUsage("%s takes no arguments", strFirst.c_str());
        PrintVersion();
        return kExitOk;
    }
    if (strFirst == "help" || IsHelpWord(strFirst)) {
        if (argv.size() == 1) {
            PrintGeneralHelp();
            return kExitOk;
        }
        std::string strTopic = argv[1];
        // Joins the words with spaces, the form of the table's names: help annot set looks for
        // "annot set".
        for (size_t i = 2; i < argv.size(); ++i)
            strTopic += " " + argv[i];
        if (!PrintHelpOf(strTopic))
            return GeneralUsage("no command '%s'", strTopic.c_str());
        return kExitOk;
    }

    Invocation inv;
    size_t iFirst = 1;
    if (IsGroup(strFirst)) {
        // A bare group name is a usage error, while the group with --help or -h prints the help of
        // its subcommands and succeeds.
        if (argv.size() < 2 || IsHelpWord(argv[1])) {
            if (argv.size() >= 2) {
                PrintHelpOf(strFirst);
                return kExitOk;
            }
            return GroupUsage(strFirst, "needs a subcommand: %s", Subcommands(strFirst).c_str());
        }
        inv.pCommand = FindCommand(strFirst + " " + argv[1]);
        if (!inv.pCommand)
            return GroupUsage(strFirst, "unknown subcommand '%s' (%s)", argv[1].c_str(),
                              Subcommands(strFirst).c_str());
        iFirst = 2;
    } else {
        inv.pCommand = FindCommand(strFirst);
        if (!inv.pCommand)
            return GeneralUsage("unknown command '%s'", strFirst.c_str());
    }
    // Comes before the parsing, so help is printed even where arguments are missing or an option
    // is unknown.
    if (AsksForHelp(argv, iFirst)) {
        PrintCommandHelp(*inv.pCommand);
        return kExitOk;
    }
    int nExit = ParseArguments(argv, iFirst, &inv);
    if (nExit != kExitOk)
        return nExit;
    // Has to come before the command runs, since Print and Warn look at the flag on each call.
    SetQuiet(inv.Has("quiet"));
    nExit = inv.pCommand->pfnRun(inv);
    EndProgressBar();
    return nExit;
}

// ---- Text ----------------------------------------------------------------------------------

std::wstring Utf8ToWide(const std::string &str)
{
    // The conversion fails on a length of 0, and its result of 0 would not tell an empty text from
    // a failure.
    if (str.empty())
        return std::wstring();
    // The first call only counts, the second fills. With the length passed instead of -1, no
    // terminator is counted or written into the string.
    int cwch = MultiByteToWideChar(CP_UTF8, 0, str.data(), int(str.size()), nullptr, 0);
    std::wstring wstr(size_t(cwch), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, str.data(), int(str.size()), wstr.data(), cwch);
    return wstr;
}

std::string WideToUtf8(const std::wstring &wstr)
{
    if (wstr.empty())
        return std::string();
    // For UTF-8 the last two arguments have to be null, or the call fails.
    int cb = WideCharToMultiByte(CP_UTF8, 0, wstr.data(), int(wstr.size()), nullptr, 0, nullptr,
                                 nullptr);
    std::string str(size_t(cb), '\0');
    WideCharToMultiByte(CP_UTF8, 0, wstr.data(), int(wstr.size()), str.data(), cb, nullptr, nullptr);
    return str;
}

std::string AcpText(const char *pszAcp)
{
    std::string str(pszAcp);
    if (str.empty())
        return str;
    int cwch = MultiByteToWideChar(CP_ACP, 0, str.data(), int(str.size()), nullptr, 0);
    std::wstring wstr(size_t(cwch), L'\0');
    MultiByteToWideChar(CP_ACP, 0, str.data(), int(str.size()), wstr.data(), cwch);
    return WideToUtf8(wstr);
}

namespace {

// Both calls need the same dwFlags, or the counted size might not fit the text. pfDefault may be
// null; otherwise it is set to TRUE when a character had to be replaced.
std::string WideToAcp(const std::wstring &wstr, DWORD dwFlags, BOOL *pfDefault)
{
    if (wstr.empty())
        return std::string();
    int cb = WideCharToMultiByte(CP_ACP, dwFlags, wstr.data(), int(wstr.size()), nullptr, 0,
                                 nullptr, pfDefault);
    std::string str(size_t(cb), '\0');
    WideCharToMultiByte(CP_ACP, dwFlags, wstr.data(), int(wstr.size()), str.data(), cb, nullptr,
                        pfDefault);
    return str;
}

}  // namespace

bool ToAcp(const std::string &strUtf8, bool fLossy, std::string *pstrAcp, std::string *pstrBad)
{
    const std::wstring wstr = Utf8ToWide(strUtf8);
    // Here Windows puts a similar or the default character where the code page has none, and the
    // caller is not told.
    if (fLossy) {
        *pstrAcp = WideToAcp(wstr, 0, nullptr);
        return true;
    }
    // Without best fit, a character the code page lacks becomes the default one and sets this
    // flag, instead of turning quietly into a similar letter. The way back to UTF-16 then catches
    // a loss that the flag does not show.
    BOOL fDefault = FALSE;
    *pstrAcp = WideToAcp(wstr, WC_NO_BEST_FIT_CHARS, &fDefault);
    // The code page's default character stands in for what it cannot hold; a text that held
    // it in the first place comes back unchanged.
    if (!fDefault && Utf8ToWide(AcpText(pstrAcp->c_str())) == wstr)
        return true;
    for (size_t i = 0; i < wstr.size(); ++i) {
        // A surrogate pair has to be tried as one character, since its halves mean nothing alone.
        size_t cwch = IS_HIGH_SURROGATE(wstr[i]) && i + 1 < wstr.size() ? 2 : 1;
        std::wstring wstrOne = wstr.substr(i, cwch);
        BOOL fOneDefault = FALSE;
        std::string strOne = WideToAcp(wstrOne, WC_NO_BEST_FIT_CHARS, &fOneDefault);
        if (fOneDefault || Utf8ToWide(AcpText(strOne.c_str())) != wstrOne) {
            // D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 = 0x1F600.
            unsigned cp = cwch == 2 ? 0x10000 + ((wstr[i] - 0xD800) << 10) + (wstr[i + 1] - 0xDC00)
                                    : unsigned(wstr[i]);
            char sz[64];
            std::snprintf(sz, sizeof sz, "'%s' (U+%04X)", WideToUtf8(wstrOne).c_str(), cp);
            *pstrBad = sz;
            return false;
        }
        i += cwch - 1;
    }
    // Reached when each character converts alone but the text as a whole does not.
    pstrBad->assign(1, '?');
    return false;
}

// Converts as ToAcp does with fLossy, so a replaced character leaves no sign in the result.
std::string AcpPath(const std::string &strUtf8)
{
    return WideToAcp(Utf8ToWide(strUtf8), 0, nullptr);
}

std::vector<std::string> Utf8Arguments()
{
    std::vector<std::string> argv;
    int cArgs = 0;
    // Taken from Windows as UTF-16, since the arguments of a plain main come in the ANSI code page
    // and lose what it cannot hold.
    LPWSTR *ppwsz = CommandLineToArgvW(GetCommandLineW(), &cArgs);
    if (!ppwsz)
        return argv;
    for (int i = 1; i < cArgs; ++i)
        argv.push_back(WideToUtf8(ppwsz[i]));
    LocalFree(ppwsz);
    return argv;
}

namespace {

void RestoreConsoleCodePage()
{
    SetConsoleOutputCP(g_cpConsoleBefore);
}

// What the Wine runner says of stderr, or -1 when it says nothing.
int EnvironmentFlag(const char *pszName)
{
    const char *psz = std::getenv(pszName);
    if (!psz || !*psz)
        return -1;
    // Gives 1 for any text but "0", so "no" counts as 1 as well.
    return std::strcmp(psz, "0") != 0;
}

}  // namespace

void SetUpTextOutput()
{
    // A console (Windows', or the one Wine makes for a Unix terminal) shows UTF-8 once told;
    // its code page is put back at the end.
    DWORD dwMode;
    // The call succeeds on console handles alone and fails for a file or a pipe; the mode it gives
    // is not used.
    const bool fOutConsole = GetConsoleMode(GetStdHandle(STD_OUTPUT_HANDLE), &dwMode);
    const bool fErrConsole = GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &dwMode);
    if (fOutConsole || fErrConsole) {
        // The exit handler is registered only after a change that worked, so a console already on
        // UTF-8 is left as it is.
        g_cpConsoleBefore = GetConsoleOutputCP();
        if (g_cpConsoleBefore != CP_UTF8 && SetConsoleOutputCP(CP_UTF8))
            std::atexit(RestoreConsoleCodePage);
    }
    // The C library writes to a console a byte at a time, which splits UTF-8 sequences into
    // bytes the console cannot show; buffered, each line goes out whole (the printing helpers
    // flush, each stream before the other's lines).
    if (fOutConsole)
        std::setvbuf(stdout, nullptr, _IOFBF, 4096);
    if (fErrConsole)
        std::setvbuf(stderr, nullptr, _IOFBF, 4096);
    const char *pszText = std::getenv("VXWFLT_TEXT");
    g_fUnixText = pszText && std::strcmp(pszText, "unix") == 0;
    if (g_fUnixText) {
        // Bytes as they are: LF, as the Unix terminal or pipe behind Wine expects.
        _setmode(_fileno(stdout), _O_BINARY);
        _setmode(_fileno(stderr), _O_BINARY);
    }
}

bool StderrIsTerminal()
{
    // A value in the variable wins; only without one is the handle itself asked.
    int nFlag = EnvironmentFlag("VXWFLT_STDERR_TERMINAL");
    if (nFlag >= 0)
        return nFlag == 1;
    DWORD dwMode;
    return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &dwMode) != 0;
}

bool Quiet()
{
    return g_fQuiet;
}

void SetQuiet(bool fQuiet)
{
    g_fQuiet = fQuiet;
}

void Print(const char *pszFormat, ...)
{
    if (g_fQuiet)
        return;
    ClearProgressBar();
    // On a console both streams are buffered: whatever the other holds goes out first.
    std::fflush(stderr);
    va_list args;
    va_start(args, pszFormat);
    std::vprintf(pszFormat, args);
    va_end(args);
    std::fflush(stdout);
}

// Does not look at the quiet flag, so that errors can get through; Warn tests it before calling.
// args is used up here, and the caller ends it.
void PrintMessage(const char *pszFormat, va_list args)
{
    ClearProgressBar();
    std::fflush(stdout);
    std::fputs("vxwflt: ", stderr);
    std::vfprintf(stderr, pszFormat, args);
    std::fputc('\n', stderr);
    std::fflush(stderr);
}

void Warn(const char *pszFormat, ...)
{
    if (g_fQuiet)
        return;
    va_list args;
    va_start(args, pszFormat);
    PrintMessage(pszFormat, args);
    va_end(args);
}

// ---- JSON ----------------------------------------------------------------------------------

std::string JsonString(const std::string &str)
{
    // The quotes around the text are part of the result, so a caller adds none.
    std::string out = "\"";
    // Read as unsigned, so that UTF-8 bytes from 0x80 up are not negative: they would pass for
    // control characters below 0x20.
    for (unsigned char ch : str) {
        switch (ch) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\t':
            out += "\\t";
            break;
        default:
            if (ch < 0x20) {
                char sz[8];
                std::snprintf(sz, sizeof sz, "\\u%04x", unsigned(ch));
                out += sz;
            } else {
                out += char(ch);
            }
        }
    }
    return out + "\"";
}
