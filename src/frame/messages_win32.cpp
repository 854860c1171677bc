// Message boxes: the one way the library shows a failure or a warning.
#include <cstdio>

#include "frame/shell_win32.h"

namespace {

// Loads a string-table text; an ID without a string yields its number.
void LoadTextOrNumber(UINT id, char *psz, int cch)
{
    if (LoadStringA(g_hInstance, id, psz, cch) <= 0)
        std::snprintf(psz, cch, "%u", id);
}

int ShowBox(HWND hwndOwner, UINT idCaption, const char *pszText, UINT uStyle, BOOL fBeep)
{
    HCURSOR hcurOld = SetCursor(LoadCursorA(nullptr, IDC_ARROW));
    char szCaption[128] = "";
    LoadStringA(g_hInstance, idCaption, szCaption, sizeof szCaption);
    if (fBeep)
        MessageBeep(uStyle);
    int id = MessageBoxA(hwndOwner, pszText, szCaption, uStyle | MB_TASKMODAL);
    SetCursor(hcurOld);
    return id;
}

}  // namespace

int ShowMessage(HWND hwndOwner, UINT idCaption, UINT idText, UINT uStyle, BOOL fBeep)
{
    char szText[256];
    LoadTextOrNumber(idText, szText, 255);
    return ShowBox(hwndOwner, idCaption, szText, uStyle, fBeep);
}

int ShowMessageFormatted(HWND hwndOwner, UINT idCaption, UINT idFormat, LPCSTR pszArg, UINT uStyle,
                         BOOL fBeep)
{
    char szFormat[256];
    char szText[256];
    if (LoadStringA(g_hInstance, idFormat, szFormat, 255) <= 0)
        std::snprintf(szText, sizeof szText, "%u", idFormat);
    else
        std::snprintf(szText, sizeof szText, szFormat, pszArg);  // NOLINT: our own format
    return ShowBox(hwndOwner, idCaption, szText, uStyle, fBeep);
}
