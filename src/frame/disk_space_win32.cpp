// The disk-space test run before a conversion writes its file.
#include <cstring>

#include "frame/shell_win32.h"

namespace {

// 'a' or 'A' is 1, 'z' 26; the grave accent gives 0 (the current drive); anything else
// falls outside 1-26.
int DriveNumberFromLetter(char chDrive)
{
    char sz[2] = {chDrive, '\0'};
    CharLowerA(sz);
    return static_cast<signed char>(sz[0]) - 96;
}

// Free bytes in 64 bits, so that drives with 4 GiB or more answer correctly; 0 when the
// drive cannot be queried.
ULONGLONG GetDriveFreeBytes(int nDrive)
{
    char szRoot[4] = {'A', ':', '\\', '\0'};
    LPCSTR pszRoot = nullptr;
    if (nDrive < 0 || nDrive > 26)
        return 0;
    if (nDrive > 0) {
        szRoot[0] = static_cast<char>('A' + nDrive - 1);
        pszRoot = szRoot;
    }
    ULARGE_INTEGER freeToCaller, total, totalFree;
    if (!GetDiskFreeSpaceExA(pszRoot, &freeToCaller, &total, &totalFree))
        return 0;
    return freeToCaller.QuadPart;
}

}  // namespace

extern "C" BOOL WINAPI vxWFLTGetDiskSpace(DWORD cbNeeded, DWORD chDrive)
{
    if (cbNeeded == 0)
        return TRUE;
    int nDrive = DriveNumberFromLetter(static_cast<char>(chDrive & 0xFF));
    return GetDriveFreeBytes(nDrive) >= cbNeeded ? TRUE : FALSE;
}

namespace {

bool IsDriveLetter(char ch)
{
    return (ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z');
}

// The root of a network path "\\server\share\...": "\\server\share\".
bool ShareRoot(const char *pszFull, char *pszRoot, size_t cchRoot)
{
    if (pszFull[0] != '\\' || pszFull[1] != '\\')
        return false;
    const char *p = pszFull + 2;
    int nSeparators = 0;
    while (*p && nSeparators < 2) {
        if (*p == '\\')
            ++nSeparators;
        ++p;
    }
    size_t cch = static_cast<size_t>(p - pszFull);
    if (cch + 2 > cchRoot)
        return false;
    std::memcpy(pszRoot, pszFull, cch);
    if (nSeparators < 2)
        pszRoot[cch++] = '\\';
    pszRoot[cch] = '\0';
    return true;
}

}  // namespace

BOOL DestinationHasRoom(LPCSTR pszDstFile, DWORD cbNeeded, char *pszShown, size_t cchShown)
{
    const char *psz = pszDstFile ? pszDstFile : "";
    pszShown[0] = psz[0];
    pszShown[1] = '\0';
    if (IsDriveLetter(psz[0]) && psz[1] == ':')
        return vxWFLTGetDiskSpace(cbNeeded, static_cast<BYTE>(psz[0]));
    if (cbNeeded == 0)
        return TRUE;
    char szFull[MAX_PATH];
    DWORD cch = GetFullPathNameA(psz, sizeof szFull, szFull, nullptr);
    if (cch == 0 || cch >= sizeof szFull)
        return FALSE;
    if (IsDriveLetter(szFull[0]) && szFull[1] == ':') {
        pszShown[0] = szFull[0];
        return vxWFLTGetDiskSpace(cbNeeded, static_cast<BYTE>(szFull[0]));
    }
    char szRoot[MAX_PATH];
    if (!ShareRoot(szFull, szRoot, sizeof szRoot))
        return FALSE;
    lstrcpynA(pszShown, szRoot, static_cast<int>(cchShown));
    ULARGE_INTEGER freeToCaller, total, totalFree;
    if (!GetDiskFreeSpaceExA(szRoot, &freeToCaller, &total, &totalFree))
        return FALSE;
    return freeToCaller.QuadPart >= cbNeeded;
}
