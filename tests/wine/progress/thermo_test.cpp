// The progress dialog through its exports: texts, percentages, Cancel, the no-cancel layout,
// placement and the owner's state.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include <vxwflt.h>

#include "harness.h"

namespace {

// IDs of the dialog's static controls whose texts the tests read back.
constexpr int kStatus = 101, kTotal = 102, kDone = 103, kPercent = 105;

THERMODLGINFO Info(DWORD dwFlags, const char *pszText, DWORD cbTotal, DWORD cbDone, LONG nPercent,
                   HWND hwndOwner)
{
    THERMODLGINFO info{};
    info.dwFlags = dwFlags;
    // The record is zeroed first, so copying one byte less than the field holds keeps a terminator
    // even when the text is cut.
    std::strncpy(info.szText, pszText, sizeof info.szText - 1);
    info.cbTotal = cbTotal;
    info.cbDone = cbDone;
    info.nPercent = nPercent;
    info.hwndOwner = hwndOwner;
    return info;
}

std::string Text(HWND hwnd, int id)
{
    // Starts empty, so a failed read gives an empty string and not stack contents.
    char sz[256] = "";
    GetDlgItemTextA(hwnd, id, sz, sizeof sz);
    return sz;
}

std::string Caption(HWND hwnd)
{
    char sz[256] = "";
    GetWindowTextA(hwnd, sz, sizeof sz);
    return sz;
}

void Drain()
{
    MSG msg;
    // Handles what is queued for this thread and returns once the queue is empty, where GetMessage
    // would wait. Posted messages reach their window only through such a loop.
    while (PeekMessageA(&msg, nullptr, 0, 0, PM_REMOVE)) {
        TranslateMessage(&msg);
        DispatchMessageA(&msg);
    }
}

// A plain top-level window standing in for the host's main window.
class HostWindow {
public:
    HostWindow(int x = 100, int y = 100, int cx = 400, int cy = 300)
    {
        // A popup without caption or border covers exactly the given rectangle, and the system
        // class STATIC needs no registration.
        hwnd_ = CreateWindowExA(0, "STATIC", "host", WS_POPUP | WS_VISIBLE, x, y, cx, cy, nullptr,
                                nullptr, GetModuleHandleA(nullptr), nullptr);
    }
    // Destroying an owner also destroys the windows it owns, so the tests end the dialog while the
    // host is still alive.
    ~HostWindow() { DestroyWindow(hwnd_); }
    HWND get() const { return hwnd_; }

private:
    HWND hwnd_;
};

std::string SizeLine(const char *pszLabelUtf8, unsigned long kb)
{
    // The labels are UTF-8 literals while the A functions return code-page bytes, so the label is
    // converted before it is compared.
    return Acp(pszLabelUtf8) + std::to_string(kb) + " KB";
}

struct CaptionRow {
    DWORD dwFlags;
    const char *pszCaptionUtf8;
};

}  // namespace

TEST(ThermoDlg, CaptionFollowsTheFirstKindBit)
{
    // Rows with two kinds show which one wins: compress before convert, decompress before process.
    // Flags without a kind, such as THERMO_NOCANCEL alone, give an empty caption.
    const CaptionRow rows[] = {
        {THERMO_COMPRESS, "壓縮..."},
        {THERMO_COMPRESS | THERMO_CONVERT, "壓縮..."},
        {THERMO_DECOMPRESS | THERMO_PROCESS, "解壓縮..."},
        {THERMO_CONVERT, "轉換..."},
        {THERMO_PROCESS, "處理中..."},
        {THERMO_NOCANCEL, ""},
        {0x20, ""},
    };
    HostWindow host;
    for (const CaptionRow &row : rows) {
        THERMODLGINFO info = Info(row.dwFlags, "", 0, 0, 0, host.get());
        HWND hwnd = vxWFLTCreateThermoDlg(&info);
        ASSERT_NE(hwnd, nullptr);
        EXPECT_EQ(Caption(hwnd), Acp(row.pszCaptionUtf8)) << "flags " << row.dwFlags;
        vxWFLTEndThermoDlg();
    }
}

TEST(ThermoDlg, LinesShowTextSizesAndPercentage)
{
    HostWindow host;
    // Sizes are cut to whole KB, not rounded: 5000000 / 1024 is 4882 with 832 bytes over, and 1023
    // bytes are still 0 KB.
    THERMODLGINFO info = Info(THERMO_CONVERT, "status one", 5000000, 1023, 37, host.get());
    HWND hwnd = vxWFLTCreateThermoDlg(&info);
    ASSERT_NE(hwnd, nullptr);
    EXPECT_TRUE(IsWindowVisible(hwnd));
    EXPECT_EQ(Text(hwnd, kStatus), "status one");
    EXPECT_EQ(Text(hwnd, kTotal), SizeLine("總共的大小： ", 4882));
    EXPECT_EQ(Text(hwnd, kDone), SizeLine("已處理： ", 0));
    EXPECT_EQ(Text(hwnd, kPercent), "37 %");

    // Without the refresh flag only the processed line and the percentage follow the record.
    info = Info(0, "status two", 1, 1024, 150, nullptr);
    // The processed size now reaches exactly 1 KB, and Update limits 150 percent to 100.
    EXPECT_EQ(vxWFLTUpdateThermoDlg(&info, FALSE), TRUE);
    EXPECT_EQ(Text(hwnd, kStatus), "status one");
    EXPECT_EQ(Text(hwnd, kTotal), SizeLine("總共的大小： ", 4882));
    EXPECT_EQ(Text(hwnd, kDone), SizeLine("已處理： ", 1));
    EXPECT_EQ(Text(hwnd, kPercent), "100 %");

    info.nPercent = -5;
    // With the refresh flag the status and total lines follow too: a total of 1 byte shows as 0
    // KB. The negative percentage is raised to 0.
    EXPECT_EQ(vxWFLTUpdateThermoDlg(&info, TRUE), TRUE);
    EXPECT_EQ(Text(hwnd, kStatus), "status two");
    EXPECT_EQ(Text(hwnd, kTotal), SizeLine("總共的大小： ", 0));
    EXPECT_EQ(Text(hwnd, kPercent), "0 %");
    vxWFLTEndThermoDlg();
}

TEST(ThermoDlg, CreateShowsAnOverlargePercentageUnchanged)
{
    THERMODLGINFO info = Info(THERMO_PROCESS, "", 0, 0, 150, nullptr);
    HWND hwnd = vxWFLTCreateThermoDlg(&info);
    ASSERT_NE(hwnd, nullptr);
    // Create writes nPercent as it comes; the limits of 0 and 100 that the previous test sees
    // belong to Update.
    EXPECT_EQ(Text(hwnd, kPercent), "150 %");
    vxWFLTEndThermoDlg();
}

TEST(ThermoDlg, StatusTextWithoutTerminatorStaysInItsField)
{
    THERMODLGINFO info = Info(THERMO_PROCESS, "", 0, 0, 0, nullptr);
    // Every byte of the field is set, so no terminator is left in it. The 127 characters expected
    // below show that the dialog bounds the text itself and does not read on into the following
    // members.
    std::memset(info.szText, 'x', sizeof info.szText);
    HWND hwnd = vxWFLTCreateThermoDlg(&info);
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(Text(hwnd, kStatus), std::string(127, 'x'));
    vxWFLTEndThermoDlg();
}

TEST(ThermoDlg, CancelReachesTheCallersLoopUntilTheNextDialog)
{
    HostWindow host;
    THERMODLGINFO info = Info(THERMO_CONVERT, "", 100, 0, 0, host.get());
    HWND hwnd = vxWFLTCreateThermoDlg(&info);
    ASSERT_NE(hwnd, nullptr);
    HWND hwndCancel = GetDlgItem(hwnd, IDCANCEL);
    EXPECT_TRUE(IsWindowEnabled(hwndCancel));
    // TRUE tells the caller to carry on; this is the state before the click.
    EXPECT_EQ(vxWFLTUpdateThermoDlg(&info, FALSE), TRUE);

    // A click, as the user makes it: the button posts its command to the dialog.
    PostMessageA(hwndCancel, BM_CLICK, 0, 0);
    // The click is only queued so far. Without running the queue here the button would still be
    // enabled and Update would still return TRUE.
    Drain();
    EXPECT_FALSE(IsWindowEnabled(hwndCancel));
    // The cancelled state lasts: not just the first Update after the click returns FALSE, so a
    // caller may act on a later one.
    for (int i = 0; i < 3; ++i) {
        info.cbDone += 10;
        EXPECT_EQ(vxWFLTUpdateThermoDlg(&info, FALSE), FALSE);
    }
    EXPECT_TRUE(IsWindow(hwnd)) << "the dialog stays until End";
    vxWFLTEndThermoDlg();
    EXPECT_FALSE(IsWindow(hwnd));
    // The cancelled state outlives the window: End destroys the dialog but does not reset it.
    EXPECT_EQ(vxWFLTUpdateThermoDlg(&info, FALSE), FALSE)
        << "still cancelled before the next Create";

    hwnd = vxWFLTCreateThermoDlg(&info);
    ASSERT_NE(hwnd, nullptr);
    // The same record works again, because Create has cleared the state.
    EXPECT_EQ(vxWFLTUpdateThermoDlg(&info, FALSE), TRUE);
    vxWFLTEndThermoDlg();
}

TEST(ThermoDlg, NoCancelShortensTheDialogByTheButton)
{
    THERMODLGINFO info = Info(THERMO_CONVERT, "", 0, 0, 0, nullptr);
    HWND hwnd = vxWFLTCreateThermoDlg(&info);
    ASSERT_NE(hwnd, nullptr);
    RECT rcFull, rcButton;
    GetWindowRect(hwnd, &rcFull);
    GetClientRect(GetDlgItem(hwnd, IDCANCEL), &rcButton);
    EXPECT_TRUE(IsWindowVisible(GetDlgItem(hwnd, IDCANCEL)));
    // Cancelled here, to see that the no-cancel dialog still clears the flag.
    SendMessageA(hwnd, WM_COMMAND, IDCANCEL, 0);
    vxWFLTEndThermoDlg();

    info.dwFlags = THERMO_CONVERT | THERMO_NOCANCEL;
    hwnd = vxWFLTCreateThermoDlg(&info);
    ASSERT_NE(hwnd, nullptr);
    RECT rcShort;
    GetWindowRect(hwnd, &rcShort);
    // The height lost is that of the button: a dialog of 200 pixels with a button of 28 must
    // become 172 high.
    EXPECT_EQ(rcShort.bottom - rcShort.top,
              (rcFull.bottom - rcFull.top) - (rcButton.bottom - rcButton.top));
    EXPECT_EQ(rcShort.right - rcShort.left, rcFull.right - rcFull.left);
    // Neither dialog has an owner, so both are centred on the screen. Centring after the
    // shortening would put the top edge lower by half the button's height.
    EXPECT_EQ(rcShort.top, rcFull.top) << "shortened after centring: the top edge stays";
    HWND hwndCancel = GetDlgItem(hwnd, IDCANCEL);
    EXPECT_FALSE(IsWindowVisible(hwndCancel));
    EXPECT_FALSE(IsWindowEnabled(hwndCancel));
    EXPECT_EQ(vxWFLTUpdateThermoDlg(&info, FALSE), TRUE);
    vxWFLTEndThermoDlg();
}

TEST(ThermoDlg, OwnerIsDisabledUntilEndAndEndTwiceIsHarmless)
{
    HostWindow host;
    THERMODLGINFO info = Info(THERMO_CONVERT, "", 0, 0, 0, host.get());
    HWND hwnd = vxWFLTCreateThermoDlg(&info);
    ASSERT_NE(hwnd, nullptr);
    EXPECT_EQ(GetWindow(hwnd, GW_OWNER), host.get());
    EXPECT_FALSE(IsWindowEnabled(host.get()));
    EXPECT_EQ(vxWFLTEndThermoDlg(), TRUE);
    EXPECT_TRUE(IsWindowEnabled(host.get()));
    EXPECT_FALSE(IsWindow(hwnd));
    // The dialog is gone and the owner is disabled by hand, so only the second End can enable it
    // again. This shows that the library still knows the owner after the first End.
    EnableWindow(host.get(), FALSE);
    EXPECT_EQ(vxWFLTEndThermoDlg(), TRUE);
    EXPECT_TRUE(IsWindowEnabled(host.get())) << "a second End enables the owner again";
}

TEST(ThermoDlg, NullOwnerLeavesOtherWindowsAloneAndCentresOnTheScreen)
{
    // Catches a Create that disables a window although the record names no owner.
    HostWindow bystander;
    THERMODLGINFO info = Info(THERMO_CONVERT, "", 0, 0, 0, nullptr);
    HWND hwnd = vxWFLTCreateThermoDlg(&info);
    ASSERT_NE(hwnd, nullptr);
    EXPECT_TRUE(IsWindowEnabled(bystander.get()));
    RECT rc;
    GetWindowRect(hwnd, &rc);
    // Screen and dialog are halved separately, which matters for odd sizes: 1024 / 2 - 301 / 2 is
    // 362, while (1024 - 301) / 2 is 361.
    EXPECT_EQ(rc.left, GetSystemMetrics(SM_CXSCREEN) / 2 - (rc.right - rc.left) / 2);
    EXPECT_EQ(rc.top, GetSystemMetrics(SM_CYSCREEN) / 2 - (rc.bottom - rc.top) / 2);
    vxWFLTEndThermoDlg();
    EXPECT_TRUE(IsWindowEnabled(bystander.get()));
}

namespace {

struct PlacementRow {
    const char *pszWhere;
    int x, y;  // the owner's position; its size is 200 x 100
};

// Where the dialog must land: centred over the owner, near edge clamped first, far edge last.
POINT ExpectedOrigin(const RECT &rcOwner, int w, int h)
{
    int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
    int x = rcOwner.left + (rcOwner.right - rcOwner.left) / 2 - w / 2;
    int y = rcOwner.top + (rcOwner.bottom - rcOwner.top) / 2 - h / 2;
    // For a dialog 300 wide on a screen of 1024, an owner 200 wide at -150 gives -200, raised to
    // 0.
    x = x <= 0 ? 0 : x;
    // The same owner at 964 gives 914, and 914 + 300 passes 1024, so x becomes 724. As this step
    // comes last, a dialog wider than the screen gets a negative x.
    x = cx < x + w ? cx - w : x;
    y = y <= 0 ? 0 : y;
    y = cy < y + h ? cy - h : y;
    return {x, y};
}

}  // namespace

TEST(ThermoDlg, CentredOverTheOwnerAndKeptOnTheScreen)
{
    int cx = GetSystemMetrics(SM_CXSCREEN), cy = GetSystemMetrics(SM_CYSCREEN);
    // In the bottom-right row the owner's centre lies 40 pixels right of the screen and 20 below
    // it, so a dialog of whatever size is pushed back from both far edges.
    const PlacementRow rows[] = {
        {"middle", cx / 2 - 100, cy / 2 - 50},
        {"top-left corner", 0, 0},
        {"bottom-right corner", cx - 60, cy - 30},
        {"off the top-left", -150, -80},
    };
    for (const PlacementRow &row : rows) {
        HostWindow host(row.x, row.y, 200, 100);
        THERMODLGINFO info = Info(THERMO_CONVERT, "", 0, 0, 0, host.get());
        HWND hwnd = vxWFLTCreateThermoDlg(&info);
        ASSERT_NE(hwnd, nullptr);
        RECT rcOwner, rcDlg;
        GetWindowRect(host.get(), &rcOwner);
        GetWindowRect(hwnd, &rcDlg);
        // The template gives dialog units, so the pixel size is taken from the created window.
        POINT pt = ExpectedOrigin(rcOwner, rcDlg.right - rcDlg.left, rcDlg.bottom - rcDlg.top);
        EXPECT_EQ(rcDlg.left, pt.x) << row.pszWhere;
        EXPECT_EQ(rcDlg.top, pt.y) << row.pszWhere;
        // These edges are checked without ExpectedOrigin, so an error in its formula cannot hide
        // them.
        if (row.x == 0) {
            EXPECT_EQ(rcDlg.left, 0) << row.pszWhere;
        }
        // Only the bottom-right row qualifies; the middle row starts at cx / 2 - 100.
        if (row.x > cx / 2) {
            EXPECT_EQ(rcDlg.right, cx) << row.pszWhere;
            EXPECT_EQ(rcDlg.bottom, cy) << row.pszWhere;
        }
        vxWFLTEndThermoDlg();
    }
}
