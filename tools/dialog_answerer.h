// Answers the library's modal dialogs for a command that runs unattended. The library shows them
// on the thread that called it, so they are answered there, by a hook on that thread: the voice
// block chooser gets the choice the command line made (or is read and cancelled); every message
// box is printed to stderr and closed with OK. The progress dialog is left alone.
#pragma once
#include <windows.h>

#include <string>
#include <string_view>
#include <vector>

struct DialogAnswers {
    enum Choice { CHOOSE_NONE, CHOOSE_ALL, CHOOSE_BLOCKS, READ_AND_CANCEL } choice = CHOOSE_NONE;
    std::vector<int> blocks;  // CHOOSE_BLOCKS: list lines to select
    std::string lines;        // the chooser's lines, in UTF-8, each ended by a line feed,
                              // whatever the choice
    int nBoxes = 0;           // message boxes shown and answered
};

struct Answerer;

// Answers the dialogs that the library shows on this thread from now until StopAnswering. The
// answers record must outlive both. Starts no thread.
Answerer *StartAnswering(DialogAnswers *pAnswers);
void StopAnswering(Answerer *pAnswerer);

// What the tool keeps for a whole command that calls exports which show dialogs, as a host
// keeps its windows: one hidden top-level window of its own, so that the window system's helper
// windows of the thread live for the command and are not made and destroyed with each dialog;
// and, with fReadsProgress (given where a progress bar is drawn: stderr a terminal, not
// --quiet), the one thread that reads the library's progress dialog while the calling thread is
// busy in its copy. The library forgets its current picture when a thread starts or ends: make
// the host before a picture is made current. The window is no owner of the library's dialogs:
// the tool passes none.
class DialogHost {
public:
    explicit DialogHost(bool fReadsProgress);
    ~DialogHost();
    DialogHost(const DialogHost &) = delete;
    DialogHost &operator=(const DialogHost &) = delete;

private:
    HWND hwnd_ = nullptr;
    HANDLE hThread_ = nullptr;
    HANDLE hStop_ = nullptr;
};

// What the answerer calls: pfnPercent with the library's progress dialog's percentage while one
// shows (on the host's reading thread), pfnBeforeMessage before it prints a message box on
// stderr. Null (the default) for none. The two never run at the same time.
void SetProgressHandlers(void (*pfnPercent)(int nPercent), void (*pfnBeforeMessage)());

// False where no one can see a window this process shows: Wine's null graphics driver (the
// headless prefix), or a window station without a visible desktop (a service, a scheduled
// task). A dialog the user must answer would wait for ever there.
bool DisplayCanShowDialogs();

// The lines of a text whose every line ends in a line feed, without it.
std::vector<std::string_view> LinesOf(const std::string &strText);

// ANSI code page text in UTF-8, for the terminal.
std::string AcpToUtf8(const char *psz);
