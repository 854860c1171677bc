// The disk-space test run before a conversion writes its file.
#include "frame/shell.h"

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

} // namespace

extern "C" BOOL WINAPI vxWFLTGetDiskSpace(DWORD cbNeeded, DWORD chDrive)
{
    if (cbNeeded == 0)
        return TRUE;
    int nDrive = DriveNumberFromLetter(static_cast<char>(chDrive & 0xFF));
    return GetDriveFreeBytes(nDrive) >= cbNeeded ? TRUE : FALSE;
}
