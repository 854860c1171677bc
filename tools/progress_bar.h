// A one-line progress bar on stderr for the long commands: percentage, bytes done and total,
// rate and time left. It is drawn only when stderr is a terminal and --quiet is not given;
// any other line the tool prints clears it first. Its calls may come from any thread.
#pragma once
#include <windows.h>

// Starts the bar for a piece of work of cbTotal bytes (the input's size); none when the size is
// unknown (negative) or zero.
void StartProgressBar(const char *pszLabel, long long cbTotal);
// The work has come to cbDone bytes, or to nPercent of its total.
void UpdateProgressBytes(ULONGLONG cbDone);
void UpdateProgressPercent(int nPercent);
// Erases the bar's line, for another line to be printed; the next update draws it again.
void ClearProgressBar();
// Erases the bar's line and ends the bar.
void EndProgressBar();
