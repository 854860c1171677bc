// The files a command creates, removed on every way out but success: a failure of any cause
// (the library's refusal, a cancel, a bad input, a full disk) and an interrupt (Ctrl-C, a
// closed console), which a console control handler catches.
#pragma once
#include <windows.h>

#include <mmsystem.h>

#include <string>

class OutputFile {
public:
    explicit OutputFile(const char *pszPath);  // UTF-8
    // Removes the file if it was created and not kept.
    ~OutputFile();
    OutputFile(const OutputFile &) = delete;
    OutputFile &operator=(const OutputFile &) = delete;

    // Opens the file for the command (CREATE_ALWAYS through the tool's opener, see
    // OpenMmioFile), and from then on an interrupt removes it. Null after printing why.
    HMMIO Create(LONG cchBuffer = 0, bool fChecked = false);
    // The command succeeded: the file stays.
    void Keep();
    const char *path() const { return path_.c_str(); }

private:
    std::string path_;
    bool fCreated_ = false;
    bool fKept_ = false;
};

// Installs the console control handler once; commands call it before creating anything.
void CatchInterrupts();
