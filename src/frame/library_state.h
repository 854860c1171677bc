// Process-wide state of the library. The entry callback stores the module handle and clears
// the items below on every notification, thread attach and detach included; the state of
// the other services (progress dialog, chooser, voice selection, filter blocks) is their own.
#pragma once
#ifdef _WIN32
#include <windows.h>
#else
#include "platform_types.h"
#endif

struct LibraryState {
    HWND hwndTagNotify;  // receives one message per format tag while tags are listed
    UINT uTagMsg;        // the message number sent to it
    DWORD idLabel;       // control IDs of the host's annotation dialog
    DWORD idDescription;
    DWORD idPicture;
    void *pPicture;  // the current picture: packed bitmap and its size in bytes
    DWORD cbPicture;
};

extern LibraryState g_state;

void ResetLibraryState();
