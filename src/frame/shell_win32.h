// Shared services of the Win32 shell: the module handle, message boxes, dialog placement.
#pragma once
#include <windows.h>
#include <vxwflt.h>

extern HINSTANCE g_hInstance;

// The entry callback the C run-time's start-up code calls on every notification.
extern "C" BOOL WINAPI DllMain(HINSTANCE hinst, DWORD dwReason, LPVOID pvReserved);

// Shows a task-modal box with caption and text from the string table; a text ID without a
// string shows its number. Returns MessageBoxA's answer.
int ShowMessage(HWND hwndOwner, UINT idCaption, UINT idText, UINT uStyle, BOOL fBeep);
// As ShowMessage, with the text a format that receives one string argument.
int ShowMessageFormatted(HWND hwndOwner, UINT idCaption, UINT idFormat, LPCSTR pszArg, UINT uStyle,
                         BOOL fBeep);
// The error box of the conversions: caption 60, information icon, beep.
inline void ShowError(HWND hwndOwner, WORD wCode)
{
    ShowMessage(hwndOwner, VXMSG_CAPTION_ERROR, wCode, MB_ICONINFORMATION, TRUE);
}
// The disk-space test of a conversion's destination path. A path that begins with a drive
// letter asks that drive; any other path (relative, or a network name) asks the drive or share
// its full path names. On 0, pszShown (3 bytes or more, cchShown in all) holds the letter to
// show: the host's own when it wrote one, else the one of the full path, or the share.
BOOL DestinationHasRoom(LPCSTR pszDstFile, DWORD cbNeeded, char *pszShown, size_t cchShown);
// Centres hwndMove over hwndRef (over the screen when hwndRef is null), kept on the screen.
void CenterDialog(HWND hwndRef, HWND hwndMove);
