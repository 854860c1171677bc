// The disk-space test against real drives of the Wine prefix: C: and Z: (the root file
// system), and S:, a small file system of a known size that the test fixture maps when the
// machine lets it mount one.
#include <gtest/gtest.h>

#include <vxwflt.h>

#include "harness.h"

namespace {

// Free bytes available to the caller, or false when the drive cannot be asked.
bool FreeBytes(const char *pszRoot, ULONGLONG *pcb)
{
    ULARGE_INTEGER freeToCaller, total, totalFree;
    if (!GetDiskFreeSpaceExA(pszRoot, &freeToCaller, &total, &totalFree))
        return false;
    *pcb = freeToCaller.QuadPart;
    return true;
}

struct NeedRow {
    DWORD chDrive;
    DWORD cbNeeded;
    BOOL fExpected;
};

}  // namespace

TEST(DiskSpace, LettersNeedsAndNonDrives)
{
    ULONGLONG cbFree = 0;
    ASSERT_TRUE(FreeBytes("C:\\", &cbFree));
    ASSERT_GT(cbFree, 1024u * 1024u) << "the C: drive of the prefix has room";
    const NeedRow rows[] = {
        {'C', 1, TRUE},
        {'c', 1, TRUE},
        {0x12345600u | 'c', 1, TRUE},  // only the low byte names the drive
        {'C', 1024 * 1024, TRUE},
        {'5', 0, TRUE},  // nothing needed: yes, even for no drive at all
        {'!', 0, TRUE},
        {'5', 1, FALSE},  // a digit names no drive
        {'[', 1, FALSE},
        {'q', 1, FALSE},  // a letter with no drive behind it
        {'Q', 1, FALSE},
    };
    for (const NeedRow &row : rows)
        EXPECT_EQ(vxWFLTGetDiskSpace(row.cbNeeded, row.chDrive), row.fExpected)
            << "drive 0x" << std::hex << row.chDrive << std::dec << " need " << row.cbNeeded;
}

TEST(DiskSpace, GraveAccentAsksTheCurrentDrive)
{
    char szDir[MAX_PATH];
    ASSERT_TRUE(GetCurrentDirectoryA(MAX_PATH, szDir));
    char szRoot[4] = {szDir[0], ':', '\\', '\0'};
    ULONGLONG cbFree = 0;
    ASSERT_TRUE(FreeBytes(szRoot, &cbFree));
    DWORD cbMost = cbFree > 0xFFFFFFFFull ? 0xFFFFFFFFu : static_cast<DWORD>(cbFree);
    EXPECT_EQ(vxWFLTGetDiskSpace(cbMost, '`'), vxWFLTGetDiskSpace(cbMost, szDir[0]));
    EXPECT_EQ(vxWFLTGetDiskSpace(1, '`'), TRUE);
}

// A drive with 4 GiB or more free has room for any 32-bit count.
TEST(DiskSpace, LargeDriveAnswersYesForEveryCount)
{
    ULONGLONG cbFree = 0;
    ASSERT_TRUE(FreeBytes("Z:\\", &cbFree));
    if (cbFree < (1ull << 32))
        GTEST_SKIP() << "Z: has less than 4 GiB free here";
    for (DWORD cb : {0x7FFFFFFFu, 0x80000000u, 0xFFFFFFFFu})
        EXPECT_EQ(vxWFLTGetDiskSpace(cb, 'z'), TRUE) << cb;
}

// On a small drive the answer turns exactly at its free space.
TEST(DiskSpace, SmallDriveAnswersAtItsFreeSpace)
{
    ULONGLONG cbFree = 0;
    if (!FreeBytes("S:\\", &cbFree))
        GTEST_SKIP() << "no small drive S: mapped (the machine did not let the fixture mount one)";
    ASSERT_LT(cbFree, 1ull << 32);
    DWORD cb = static_cast<DWORD>(cbFree);
    EXPECT_EQ(vxWFLTGetDiskSpace(cb, 'S'), TRUE);
    EXPECT_EQ(vxWFLTGetDiskSpace(cb, 's'), TRUE);
    EXPECT_EQ(vxWFLTGetDiskSpace(cb + 1, 'S'), FALSE);
    EXPECT_EQ(vxWFLTGetDiskSpace(0xFFFFFFFFu, 's'), FALSE);
}
