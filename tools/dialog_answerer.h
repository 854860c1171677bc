// Answers the library's modal dialogs for a command that runs unattended: a thread watches this
// process for the voice block chooser and for message boxes. The chooser gets the choice the
// command line made (or is read and cancelled); every message box is printed to stderr and
// closed with OK.
#pragma once
#include <windows.h>

#include <string>
#include <vector>

struct DialogAnswers {
    enum Choice { CHOOSE_NONE, CHOOSE_ALL, CHOOSE_BLOCKS, READ_AND_CANCEL } choice = CHOOSE_NONE;
    std::vector<int> blocks;        // CHOOSE_BLOCKS: list lines to select
    std::vector<std::string> lines; // the chooser's lines, in UTF-8, whatever the choice
    int nBoxes = 0;                 // message boxes shown and answered
};

struct Answerer;

// Starts the watcher, once its thread runs; StopAnswering ends it. The answers record must
// outlive both.
Answerer *StartAnswering(DialogAnswers *pAnswers);
// What the watcher calls, on its thread: pfnPercent with the library's progress dialog's
// percentage while one shows, pfnBeforeMessage before it prints a message box on stderr. Null
// (the default) for none.
void SetProgressHandlers(void (*pfnPercent)(int nPercent), void (*pfnBeforeMessage)());
void StopAnswering(Answerer *pAnswerer);

// False where no one can see a window this process shows: Wine's null graphics driver (the
// headless prefix), or a window station without a visible desktop (a service, a scheduled
// task). A dialog the user must answer would wait for ever there.
bool DisplayCanShowDialogs();

// ANSI code page text in UTF-8, for the terminal.
std::string AcpToUtf8(const char *psz);
