// The command line of vxwflt.exe: one table of commands with their help, one option parser for
// all of them, the exit codes, and the text conventions of what the tool prints and takes.
#pragma once
#include <cstdarg>
#include <windows.h>

#include <functional>
#include <string>
#include <vector>

// Success, a failure of the work itself, and a command line the tool cannot take.
constexpr int kExitOk = 0;
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;

struct OptionSpec {
    const char *pszName;   // the long name without its dashes
    char chShort;          // a one-letter form, or 0
    const char *pszValue;  // the value's placeholder in the help ("N"); null for a switch
    const char *pszHelp;
};

struct Invocation;
using CommandProc = int (*)(const Invocation &);

struct CommandSpec {
    const char *pszName;     // "pcm", or a group and its subcommand: "annot set"
    const char *pszArgs;     // the arguments in the usage line: "IN.wav OUT.wav"
    const char *pszSummary;  // one line in the list of commands
    const char *pszHelp;     // what the command does, in lines of at most 78 columns
    std::vector<OptionSpec> options;
    size_t cMinArgs, cMaxArgs;
    // Takes -o DIR: then one or more inputs, each converted into DIR; without it cMaxArgs.
    bool fBatch;
    // Takes --quiet (the commands that write files and print only a report).
    bool fQuiet;
    CommandProc pfnRun;
};

// The table of every command, in the order the help lists them.
const std::vector<CommandSpec> &Commands();

// A command line the parser has taken: the command, its arguments and its options.
struct Invocation {
    const CommandSpec *pCommand = nullptr;
    std::vector<std::string> args;                             // UTF-8
    std::vector<std::pair<std::string, std::string>> options;  // long name, value ("" for a switch)

    bool Has(const char *pszName) const;
    // The option's value, or null when it was not given.
    const char *Value(const char *pszName) const;
    // Prints "vxwflt: CMD: <message> (try 'vxwflt help CMD')" on one line and answers
    // kExitUsage.
    int Usage(const char *pszFormat, ...) const __attribute__((format(printf, 2, 3)));
    // A positive decimal count of at most nine digits in *pdw, when the option was given;
    // kExitOk, or kExitUsage after saying what is wrong.
    int Count(const char *pszName, DWORD *pdw) const;
};

// Runs fnOne on the command's input and output: IN OUT, or with -o DIR each input into DIR
// under its base name with the extension pszExt (".wav"), one after another. A failure is
// reported and the rest go on; a batch ends with a one-line summary and kExitFailure when any
// input failed. An output that is its input itself is refused before fnOne runs.
int ForEachOutput(const Invocation &inv, const char *pszExt,
                  const std::function<int(const std::string &, const std::string &)> &fnOne);

// Runs the command line (the arguments after the program's name): help, version, or a command.
int RunCommandLine(const std::vector<std::string> &argv);

// ---- Text ----------------------------------------------------------------------------------

// The program's arguments in UTF-8, from the wide command line, without the program's name.
std::vector<std::string> Utf8Arguments();
// Sets up stdout and stderr once at start: LF and UTF-8 when the Wine runner says the tool
// speaks to a Unix terminal or pipe (VXWFLT_TEXT=unix), the console's conventions otherwise.
void SetUpTextOutput();
// True when stderr is a terminal that a progress bar can be drawn on.
bool StderrIsTerminal();
// --quiet was given: only errors are printed.
bool Quiet();
void SetQuiet(bool fQuiet);

std::wstring Utf8ToWide(const std::string &str);
std::string WideToUtf8(const std::wstring &wstr);
// ANSI code page text (what the library stores and shows) in UTF-8.
std::string AcpText(const char *pszAcp);
// UTF-8 text in the ANSI code page. Without fLossy a character the code page cannot hold is
// refused: false, with the character and its code point in *pstrBad ("'é' (U+00E9)"). With
// fLossy such characters take the code page's nearest fit or its default character.
bool ToAcp(const std::string &strUtf8, bool fLossy, std::string *pstrAcp, std::string *pstrBad);
// A UTF-8 path as the library shows it in its dialogs, in the ANSI code page, best fit.
std::string AcpPath(const std::string &strUtf8);

// Prints to stdout unless --quiet.
void Print(const char *pszFormat, ...) __attribute__((format(printf, 1, 2)));
// Prints "vxwflt: <message>" to stderr unless --quiet.
void Warn(const char *pszFormat, ...) __attribute__((format(printf, 1, 2)));
// "vxwflt: <message>" on stderr, the progress bar cleared and stdout flushed first: the one
// way Fail and Warn print.
void PrintMessage(const char *pszFormat, va_list args);

// ---- JSON ----------------------------------------------------------------------------------

// A UTF-8 text as a JSON string, quotes included.
std::string JsonString(const std::string &str);
