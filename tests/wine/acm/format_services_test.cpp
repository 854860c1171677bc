// The format services: the tag listing against the ACM's own enumeration, the chooser through
// a double of the ACM's chooser built from the DLL's template 70, with the help engine
// recorded, and the suggestion. Wine 8's own chooser cannot serve: it runs no hooks, and it
// reads a template name given as an integer resource ID as a string, which ends the process.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "acm/acm_fixture.h"
#include "harness.h"

using namespace acm;

namespace {

// One tag as either side reports it. Equality covers number and name, so comparing two vectors of
// these also compares the order of the listing.
struct TagSeen {
    DWORD dwTag;
    std::string name;
    bool operator==(const TagSeen &o) const { return dwTag == o.dwTag && name == o.name; }
};

// GoogleTest finds this by argument type and uses it to show differing lists as numbers and names
// instead of raw bytes.
void PrintTo(const TagSeen &t, std::ostream *pos)
{
    *pos << t.dwTag << " '" << t.name << "'";
}

constexpr UINT kTagMsg = WM_APP + 7;
// Filled by TagWndProc and shared by the calls of a test, so it has to be cleared before each call
// whose messages are counted.
std::vector<TagSeen> g_tags;
// The one message number TagWndProc records. A listing that used another number would fall through
// to DefWindowProcA and leave g_tags empty.
UINT g_uListenFor = kTagMsg;

// Takes the tag from wParam and the address of its name from lParam. The text is copied while the
// message is being handled, so the sender may reuse its buffer for the next tag.
LRESULT CALLBACK TagWndProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    if (uMsg == g_uListenFor) {
        const char *psz = reinterpret_cast<const char *>(lParam);
        // The bound is the 48 characters of the ACM's szFormatTag. A name without a terminator is
        // recorded as 48 characters and fails the comparison instead of being read on without end.
        g_tags.push_back({DWORD(wParam), std::string(psz, strnlen(psz, 48))});
        return 0;
    }
    return DefWindowProcA(hwnd, uMsg, wParam, lParam);
}

// The instance value carries the address of the vector to fill. Returning TRUE asks the ACM for
// the next tag; FALSE would end the enumeration after this one.
BOOL CALLBACK CollectTag(HACMDRIVERID, LPACMFORMATTAGDETAILSA paftd, DWORD_PTR dwInstance, DWORD)
{
    reinterpret_cast<std::vector<TagSeen> *>(dwInstance)
        ->push_back({paftd->dwFormatTag, paftd->szFormatTag});
    return TRUE;
}

// A window standing for the host's, receiving the listing's messages.
class TagWindow {
public:
    // The window is never made visible, which does not keep it from receiving messages. The
    // registration's result is not looked at here: if no class is there to use, the window is
    // null, and the test asserts on that.
    TagWindow()
    {
        WNDCLASSA wc = {};
        wc.lpfnWndProc = TagWndProc;
        wc.hInstance = GetModuleHandleA(nullptr);
        wc.lpszClassName = "acm tag listener";
        RegisterClassA(&wc);
        hwnd_ = CreateWindowExA(0, wc.lpszClassName, "", WS_POPUP, 0, 0, 10, 10, nullptr, nullptr,
                                wc.hInstance, nullptr);
    }
    ~TagWindow() { DestroyWindow(hwnd_); }
    HWND get() const { return hwnd_; }

private:
    HWND hwnd_;
};

}  // namespace

TEST(FormatTags, EveryTagReachesTheWindowWithItsName)
{
    std::vector<TagSeen> want;
    ACMFORMATTAGDETAILSA aftd = {};
    // The ACM reads the size before it fills the record and refuses the call when it is not set.
    aftd.cbStruct = sizeof aftd;
    MMRESULT mmrWant = acmFormatTagEnumA(nullptr, &aftd, CollectTag,
                                         reinterpret_cast<DWORD_PTR>(&want), 0);
    // With no tags at all, the comparisons below would hold for a listing that sends nothing.
    ASSERT_FALSE(want.empty());

    TagWindow window;
    ASSERT_NE(window.get(), nullptr);
    g_tags.clear();
    g_uListenFor = kTagMsg;
    // No message loop runs between this call and the comparison, so a tag that was posted rather
    // than sent would still sit in the queue and be missed.
    EXPECT_EQ(vxWFLTGetFormatTags(window.get(), kTagMsg), mmrWant);
    EXPECT_EQ(g_tags, want) << "one message per tag, in the ACM's order, before the call returns";

    // The message number is the call's own, every time.
    g_tags.clear();
    g_uListenFor = kTagMsg + 1;
    EXPECT_EQ(vxWFLTGetFormatTags(window.get(), kTagMsg + 1), mmrWant);
    EXPECT_EQ(g_tags.size(), want.size());

    // Without a window the messages go nowhere; the answer is still the enumeration's.
    g_tags.clear();
    // The window still exists and still listens for this number, so a message that reached it in
    // spite of the null handle would be recorded.
    EXPECT_EQ(vxWFLTGetFormatTags(nullptr, kTagMsg + 1), mmrWant);
    EXPECT_TRUE(g_tags.empty());
}

namespace {

// ---- the chooser's double -----------------------------------------------------------------

const char kDoubleTag[] = "Double tag name, forty-seven characters long..";
// 127 characters and the terminator fill the 128 bytes of szFormat exactly, so a copy that is one
// byte short shows in the result.
const std::string kDoubleFormat(127, 'F');

// The chooser's record copied as it came in, before the dialog puts names into it. Pointers in the
// copy are the library's own, so tests can compare addresses.
struct ChooserCall {
    bool fCalled = false;
    ACMFORMATCHOOSEA afc = {};
};
ChooserCall g_chooserCall;

struct HelpCall {
    HWND hwnd;
    std::string file;
    UINT uCommand;
    ULONG_PTR dwData;
};
// Calls to the help engine in order of arrival, emptied when a ChooserDoubles is made.
std::vector<HelpCall> g_help;

// The ACM's chooser as far as the library relies on it: the dialog from the caller's template,
// the hook called first for every message, OK filling the names, Cancel answering
// ACMERR_CANCELED.
INT_PTR CALLBACK ChooserDoubleProc(HWND hwnd, UINT uMsg, WPARAM wParam, LPARAM lParam)
{
    // DialogBoxParamA passes the record along with this message. It is stored before the hook is
    // called, because later messages can reach the record in no other way.
    if (uMsg == WM_INITDIALOG)
        SetWindowLongPtrA(hwnd, DWLP_USER, lParam);
    auto *pafc = reinterpret_cast<LPACMFORMATCHOOSEA>(GetWindowLongPtrA(hwnd, DWLP_USER));
    // A dialog gets some messages, such as WM_SETFONT, before WM_INITDIALOG. The slot is still
    // zero then, and there is no hook to ask.
    if (!pafc)
        return FALSE;
    // For WM_INITDIALOG the hook gets the caller's lCustData in place of the dialog's own lParam,
    // as the ACM promises. A nonzero answer ends the handling here: a hook that claimed the OK
    // command would leave the names unfilled and the dialog open.
    if ((pafc->fdwStyle & ACMFORMATCHOOSE_STYLEF_ENABLEHOOK) && pafc->pfnHook &&
        pafc->pfnHook(hwnd, uMsg, wParam, uMsg == WM_INITDIALOG ? pafc->lCustData : lParam))
        return TRUE;
    switch (uMsg) {
    case WM_INITDIALOG:
        return TRUE;
    case WM_COMMAND:
        if (LOWORD(wParam) == IDOK) {
            lstrcpynA(pafc->szFormatTag, kDoubleTag, sizeof pafc->szFormatTag);
            lstrcpynA(pafc->szFormat, kDoubleFormat.c_str(), sizeof pafc->szFormat);
            // The value given here comes back from DialogBoxParamA in ChooseDouble and becomes the
            // chooser's answer.
            EndDialog(hwnd, MMSYSERR_NOERROR);
            return TRUE;
        }
        if (LOWORD(wParam) == IDCANCEL) {
            EndDialog(hwnd, ACMERR_CANCELED);
            return TRUE;
        }
        break;
    }
    return FALSE;
}

// Stands in for acmFormatChooseA. The dialog is modal, so the call blocks until OK or Cancel ends
// it; the record is copied first because the dialog changes it.
MMRESULT ACMAPI ChooseDouble(LPACMFORMATCHOOSEA pafc)
{
    g_chooserCall.fCalled = true;
    g_chooserCall.afc = *pafc;
    INT_PTR n = DialogBoxParamA(pafc->hInstance, pafc->pszTemplateName, pafc->hwndOwner,
                                ChooserDoubleProc, reinterpret_cast<LPARAM>(pafc));
    // DialogBoxParamA answers -1 when it cannot make the dialog, for instance when the template is
    // not found. Other values are the ones ChooserDoubleProc passed to EndDialog.
    return n == -1 ? MMSYSERR_ERROR : MMRESULT(n);
}

// Records the call and reports success without opening anything. The file name is copied, since
// the caller's buffer may be gone when the test compares it; a null name is recorded as an empty
// one.
BOOL WINAPI WinHelpDouble(HWND hwnd, LPCSTR pszFile, UINT uCommand, ULONG_PTR dwData)
{
    g_help.push_back({hwnd, pszFile ? pszFile : "", uCommand, dwData});
    return TRUE;
}

class ChooserDoubles {
public:
    // Points the DLL's imports at the two doubles and empties their records, so that a test or
    // table row starts with nothing from the one before.
    ChooserDoubles()
        : choose_(TestDll(), "MSACM32.dll", "acmFormatChooseA",
                  reinterpret_cast<const void *>(&ChooseDouble)),
          help_(TestDll(), "USER32.dll", "WinHelpA", reinterpret_cast<const void *>(&WinHelpDouble))
    {
        g_chooserCall = ChooserCall{};
        g_help.clear();
    }
    // Has to be asserted before the library is called: without a patch in place the call would go
    // to the real chooser or the real help engine.
    bool ok() const { return choose_.ok() && help_.ok(); }

private:
    ImportPatch choose_, help_;
};

// The owner handed to the chooser. The system's STATIC class needs no registration and no window
// procedure of the test's own.
class HostWindow {
public:
    HostWindow()
    {
        hwnd_ = CreateWindowExA(0, "STATIC", "host", WS_POPUP | WS_VISIBLE, 100, 100, 400, 300,
                                nullptr, nullptr, GetModuleHandleA(nullptr), nullptr);
    }
    ~HostWindow() { DestroyWindow(hwnd_); }
    HWND get() const { return hwnd_; }

private:
    HWND hwnd_;
};

// The caption comes from the DLL's template, so it tells the chooser from other windows the
// watcher may report.
bool IsChooser(const CapturedWindow &w)
{
    return w.caption == Acp("錄音設定");
}

// One chooser call as a host makes it, the caller's buffers filled with markers.
struct ChooseRun {
    MMRESULT mmr = 0;
    DWORD fCheck = 0;
    std::string tag, format;
    // Larger than the 50 bytes the library tells the chooser it may fill, so a full-sized answer
    // stays inside.
    BYTE abFormat[64] = {};
};

// Written into the name buffers before the call. Finding it afterwards shows that the library left
// them alone.
const char kUntouched[] = "untouched";

// The run is the caller's, so that the format buffer's address stays what the chooser saw.
void Choose(ChooseRun &run, HWND hwndOwner, DWORD fCheckIn, const char *pszHelpFile,
            const DWORD *pHelpIDs)
{
    run.fCheck = fCheckIn;
    // The sizes of the ACM's own texts, szFormatTag and szFormat. The longest names the double can
    // give fit with their terminators.
    std::vector<char> tag(48, 0), format(128, 0);
    lstrcpyA(tag.data(), kUntouched);
    lstrcpyA(format.data(), kUntouched);
    Bytes pcm = PcmFormat(1, 16, 22050);
    std::memcpy(run.abFormat, pcm.data(), pcm.size());
    run.mmr = vxWFLTChooseFormat(hwndOwner, reinterpret_cast<LPWAVEFORMATEX>(run.abFormat),
                                 &run.fCheck, tag.data(), format.data(), pszHelpFile, pHelpIDs);
    run.tag = tag.data();
    run.format = format.data();
}

}  // namespace

TEST(FormatChooser, OpensTheAcmsChooserWithTemplate70AndTheHook)
{
    ChooserDoubles doubles;
    ASSERT_TRUE(doubles.ok());
    HostWindow host;
    // Must exist before Choose is called: Choose does not return until somebody closes the dialog,
    // and this callback is what does so.
    BoxWatcher watcher([](const CapturedWindow &w) { BoxWatcher::PressButton(w.hwnd, IDCANCEL); });
    ChooseRun run;
    Choose(run, host.get(), 0, "help.hlp", nullptr);
    EXPECT_EQ(run.mmr, MMRESULT(ACMERR_CANCELED));
    ASSERT_TRUE(g_chooserCall.fCalled);

    const ACMFORMATCHOOSEA &afc = g_chooserCall.afc;
#ifdef _WIN64
    // Byte-packed as the ACM declares it, with its nine handles and pointers at 8 bytes.
    EXPECT_EQ(afc.cbStruct, 268u);
#else
    // Fourteen fields of 4 bytes and two texts of 48 and 128: 56 + 176 = 232.
    EXPECT_EQ(afc.cbStruct, 232u);
#endif
    // The sum of 0x04 for help, 0x08 for the hook, 0x10 for the template and 0x40 for starting
    // from the format in the buffer.
    EXPECT_EQ(afc.fdwStyle, 0x5Cu) << "show help, hook, template, start from the buffer";
    EXPECT_EQ(afc.hwndOwner, host.get());
    EXPECT_EQ(afc.pwfx, reinterpret_cast<LPWAVEFORMATEX>(run.abFormat));
    // Room for an 18-byte WAVEFORMATEX with 32 extra bytes, the size of the MS ADPCM record in the
    // suggestion test.
    EXPECT_EQ(afc.cbwfx, 50u);
    EXPECT_EQ(afc.pszTitle, nullptr);
    EXPECT_EQ(afc.pszName, nullptr);
    EXPECT_EQ(afc.cchName, 0u);
    // Limits the choice to formats a device can record. This flag compares against no format, so
    // pwfxEnum can stay null.
    EXPECT_EQ(afc.fdwEnum, DWORD(ACM_FORMATENUMF_INPUT));
    EXPECT_EQ(afc.pwfxEnum, nullptr);
    EXPECT_EQ(afc.hInstance, reinterpret_cast<HINSTANCE>(TestDll()));
    EXPECT_EQ(afc.pszTemplateName, MAKEINTRESOURCEA(70));
    EXPECT_EQ(afc.lCustData, 0);
    // The hook lies inside the DLL and its address is not known here; what it does is tested
    // through the check box and help tests.
    EXPECT_NE(afc.pfnHook, nullptr);

    ASSERT_TRUE(watcher.WaitForCount(1));
    const CapturedWindow w = watcher.Seen()[0];
    EXPECT_TRUE(IsChooser(w)) << Utf8(w.caption);
    EXPECT_EQ(w.hwndOwner, host.get());
    bool fBox = false;
    // The double builds the dialog from the instance and template name it was given, so finding
    // this control with its text shows that both lead to the DLL's template.
    for (const CapturedControl &c : w.controls)
        fBox = fBox || (c.id == 72 && c.text == Acp(" 光碟同步(&C)"));
    EXPECT_TRUE(fBox) << "the template's check box 72";
}

namespace {

struct CheckRow {
    // Also becomes the last part of the test's name, so it must be unique among the rows and made
    // of letters and digits.
    const char *pszName;
    DWORD fCheckIn;
    bool fClick;  // the user clicks check box 72
    int idEnd;    // then OK or Cancel
    // The state before any click.
    bool fShownChecked;
    MMRESULT mmrWant;
    DWORD fCheckOut;
};

void PrintTo(const CheckRow &row, std::ostream *pos)
{
    *pos << row.pszName;
}

class FormatChooserCheck : public ::testing::TestWithParam<CheckRow> {};

}  // namespace

// The check box shows the caller's state, follows the user's clicks, and reaches the caller
// only with OK; the names likewise.
TEST_P(FormatChooserCheck, CarriesTheCheckBoxState)
{
    const CheckRow &row = GetParam();
    ChooserDoubles doubles;
    ASSERT_TRUE(doubles.ok());
    HostWindow host;
    // The watcher's callback writes these by reference, so they are declared ahead of the watcher
    // and outlive it.
    bool fShownChecked = false, fCheckedAfterClick = false;
    BoxWatcher watcher([&](const CapturedWindow &w) {
        if (!IsChooser(w))
            return;
        HWND hwndBox = GetDlgItem(w.hwnd, 72);
        // Read before the click, since the click changes it.
        fShownChecked = SendMessageA(hwndBox, BM_GETCHECK, 0, 0) == BST_CHECKED;
        // BM_CLICK makes the button notify its dialog as a real click does, so the library's hook
        // sees the same WM_COMMAND.
        if (row.fClick)
            SendMessageA(hwndBox, BM_CLICK, 0, 0);
        fCheckedAfterClick = SendMessageA(hwndBox, BM_GETCHECK, 0, 0) == BST_CHECKED;
        // Comes last: it ends the dialog, and the check box goes with it.
        BoxWatcher::PressButton(w.hwnd, row.idEnd);
    });
    ChooseRun run;
    Choose(run, host.get(), row.fCheckIn, "help.hlp", nullptr);
    ASSERT_TRUE(watcher.WaitForCount(1));
    EXPECT_EQ(fShownChecked, row.fShownChecked);
    EXPECT_EQ(fCheckedAfterClick, row.fClick ? !row.fShownChecked : row.fShownChecked);
    EXPECT_EQ(run.mmr, row.mmrWant);
    // Row CancelKeepsAnyValue passes 7: the box shows it as checked, and after Cancel the caller
    // must still find 7, not a 1 taken from the box.
    EXPECT_EQ(run.fCheck, row.fCheckOut);
    if (row.mmrWant == MMSYSERR_NOERROR) {
        EXPECT_EQ(run.tag, kDoubleTag);
        EXPECT_EQ(run.format, kDoubleFormat);
    } else {
        EXPECT_EQ(run.tag, kUntouched);
        EXPECT_EQ(run.format, kUntouched);
    }
}

// ClickOffThenOk as an example: 1 comes in, the box shows checked, one click clears it, and OK
// hands 0 back. ClickThenCancel goes from 0 to a checked box, but the caller keeps its 0.
INSTANTIATE_TEST_SUITE_P(
    Rows, FormatChooserCheck,
    ::testing::Values(CheckRow{"OkKeepsTheCheck", 1, false, IDOK, true, MMSYSERR_NOERROR, 1},
                      CheckRow{"ClickOnThenOk", 0, true, IDOK, false, MMSYSERR_NOERROR, 1},
                      CheckRow{"ClickOffThenOk", 1, true, IDOK, true, MMSYSERR_NOERROR, 0},
                      CheckRow{"ClickThenCancel", 0, true, IDCANCEL, false, ACMERR_CANCELED, 0},
                      CheckRow{"CancelKeepsAnyValue", 7, false, IDCANCEL, true, ACMERR_CANCELED, 7}),
    [](const ::testing::TestParamInfo<CheckRow> &ti) { return std::string(ti.param.pszName); });

// Help opens the topics whatever the table; context help needs the table.
TEST(FormatChooser, HelpGoesToTheHelpEngine)
{
    // Pairs of control and help topic, closed by a pair of zeros, as WinHelp reads them. The
    // double never looks inside; the test compares the table's address.
    const DWORD aHelpIDs[] = {101, 5001, 102, 5002, 0, 0};
    // One name at the longest length the library passes on whole, and one beyond it.
    const std::string str127(127, 'h'), str200(200, 'k');
    const struct {
        const char *pszName;
        std::string file;
        const DWORD *pHelpIDs;
    } rows[] = {
        {"with a table", "vxwflt.hlp", aHelpIDs},
        {"without a table", "vxwflt.hlp", nullptr},
        {"a 127-character name", str127, aHelpIDs},
        {"a 200-character name", str200, aHelpIDs},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.pszName);
        ChooserDoubles doubles;
        ASSERT_TRUE(doubles.ok());
        HostWindow host;
        // Kept from the callback for comparison by value; the windows are gone once Choose has
        // returned.
        HWND hwndChooser = nullptr, hwnd101 = nullptr, hwnd102 = nullptr;
        BoxWatcher watcher([&](const CapturedWindow &w) {
            if (!IsChooser(w))
                return;
            hwndChooser = w.hwnd;
            hwnd101 = GetDlgItem(w.hwnd, 101);
            hwnd102 = GetDlgItem(w.hwnd, 102);
            // This message and the next two are sent, not posted. Each is finished before the next
            // begins, which fixes the order of the entries in g_help.
            SendMessageA(GetDlgItem(w.hwnd, IDHELP), BM_CLICK, 0, 0);
            // F1 help names its control in the record's item handle, while a right click below
            // passes the control in wParam. Both must reach the help engine with the control's
            // handle, not the dialog's.
            HELPINFO hi = {sizeof hi, HELPINFO_WINDOW, 101, hwnd101, 0, {20, 20}};
            SendMessageA(w.hwnd, WM_HELP, 0, reinterpret_cast<LPARAM>(&hi));
            SendMessageA(w.hwnd, WM_CONTEXTMENU, reinterpret_cast<WPARAM>(hwnd102),
                         MAKELPARAM(30, 30));
            BoxWatcher::PressButton(w.hwnd, IDCANCEL);
        });
        ChooseRun run;
        Choose(run, host.get(), 0, row.file.c_str(), row.pHelpIDs);
        ASSERT_TRUE(watcher.WaitForCount(1));
        EXPECT_EQ(run.mmr, MMRESULT(ACMERR_CANCELED));
        // The 200-character name is expected cut to its first 127 characters; shorter names pass
        // through substr unchanged.
        const std::string strFile = row.file.substr(0, 127);
        // The Help button's call belongs to the chooser itself and carries no data. Without a
        // table it is the single call expected, with one it is the first of three.
        std::vector<HelpCall> want = {{hwndChooser, strFile, HELP_FINDER, 0}};
        if (row.pHelpIDs) {
            const auto table = reinterpret_cast<ULONG_PTR>(row.pHelpIDs);
            want.push_back({hwnd101, strFile, HELP_WM_HELP, table});
            want.push_back({hwnd102, strFile, HELP_CONTEXTMENU, table});
        }
        // Stops the test on a missing or surplus call before the loop indexes both lists.
        ASSERT_EQ(g_help.size(), want.size());
        for (size_t i = 0; i < want.size(); ++i) {
            EXPECT_EQ(g_help[i].hwnd, want[i].hwnd) << "call " << i;
            EXPECT_EQ(g_help[i].file, want[i].file) << "call " << i;
            EXPECT_EQ(g_help[i].uCommand, want[i].uCommand) << "call " << i;
            EXPECT_EQ(g_help[i].dwData, want[i].dwData) << "call " << i;
        }
    }
}

namespace {

// The DLL's global memory, counted, with the allocations failing on request.
struct MemoryCount {
    // The real functions, called through by the doubles. They have to be set before the library
    // allocates anything.
    decltype(&GlobalAlloc) pfnAlloc;
    decltype(&GlobalFree) pfnFree;
    bool fFail;
    // Allocations count when they succeed, frees whenever they are asked for, so the difference is
    // the number of blocks still held.
    int nAllocs, nFrees;
} g_memory;

HGLOBAL WINAPI CountedAlloc(UINT uFlags, SIZE_T cb)
{
    // A null handle is how GlobalAlloc itself reports that there is no memory.
    HGLOBAL h = g_memory.fFail ? nullptr : g_memory.pfnAlloc(uFlags, cb);
    g_memory.nAllocs += h != nullptr;
    return h;
}

HGLOBAL WINAPI CountedFree(HGLOBAL h)
{
    // Counts a free of null as well, so a needless one after a failed allocation upsets the
    // balance the test checks.
    ++g_memory.nFrees;
    return g_memory.pfnFree(h);
}

}  // namespace

// The suggestion is the ACM's own, in a block as large as the larger of the source's format
// and the ACM's largest, handed to the caller; a failure frees it and hands over nothing.
TEST(FormatSuggest, HandsOverTheAcmsSuggestion)
{
    DWORD cbMax = 0;
    ASSERT_EQ(acmMetrics(nullptr, ACM_METRIC_MAX_SIZE_FORMAT, &cbMax), 0u);
    const Bytes pcm16 = PcmFormat(1, 16, 22050);
    const Bytes ima = Suggest(pcm16, kTagIma);
    const Bytes msadpcm = Suggest(PcmFormat(1, 16, 11025), kTagMsAdpcm);
    ASSERT_FALSE(ima.empty());
    ASSERT_EQ(msadpcm.size(), 50u) << "an MS ADPCM record carries 32 extra bytes";
    Bytes pcmWithSize = pcm16;
    // Taken at its word, this would make the source 18 + 65535 = 65553 bytes long, and both the
    // reading of it and the block's size would go wrong.
    reinterpret_cast<WAVEFORMATEX *>(pcmWithSize.data())->cbSize = 0xFFFF;  // not part of PCM

    const struct {
        const char *pszName;
        Bytes src;
        WORD wTag;
        bool fAccepted;  // by Wine's ACM
        bool fNoMemory = false;
    } rows[] = {
        {"pcm to ima", pcm16, kTagIma, true},
        {"pcm to alaw", PcmFormat(2, 16, 44100), kTagAlaw, true},
        {"ima to pcm", ima, WAVE_FORMAT_PCM, true},
        {"msadpcm to pcm", msadpcm, WAVE_FORMAT_PCM, true},
        {"pcm with a stray cbSize to ima", pcmWithSize, kTagIma, true},
        {"pcm to gsm", pcm16, kTagGsm, false},
        {"no memory", pcm16, kTagIma, true, true},
    };
    for (const auto &row : rows) {
        SCOPED_TRACE(row.pszName);
        MMRESULT mmrAcm = 0;
        // The expected answer is taken before the imports are patched, so the failing allocation
        // of the last row cannot affect it.
        const Bytes want = Suggest(row.src, row.wTag, &mmrAcm);
        // The table's column is a premise, not a result: if the ACM accepted or refused other
        // pairs, the rows would no longer cover the paths they are named for.
        ASSERT_EQ(mmrAcm == MMSYSERR_NOERROR, row.fAccepted) << "Wine's ACM changed its answer";
        Bytes src = row.src;
        // Neither null nor a real block, so the checks can tell a pointer set to null on failure
        // from one that was never written.
        auto *const pSentinel = reinterpret_cast<LPWAVEFORMATEX>(0x5A5A0000);
        LPWAVEFORMATEX pwfx = pSentinel;
        MMRESULT mmr;
        {
            // Both patches are made for the one call, so the counts hold what the library did
            // during it and nothing of the test's own.
            ImportPatch alloc(TestDll(), "KERNEL32.dll", "GlobalAlloc",
                              reinterpret_cast<const void *>(&CountedAlloc));
            ImportPatch free(TestDll(), "KERNEL32.dll", "GlobalFree",
                             reinterpret_cast<const void *>(&CountedFree));
            ASSERT_TRUE(alloc.ok() && free.ok());
            // Filled after the patches, which supply the original functions, and before the call,
            // which needs them. The counts start again at zero for each row.
            g_memory = {alloc.original<decltype(&GlobalAlloc)>(),
                        free.original<decltype(&GlobalFree)>(), row.fNoMemory, 0, 0};
            mmr = vxWFLTFormatSuggest(reinterpret_cast<LPWAVEFORMATEX>(src.data()), &pwfx, row.wTag);
        }
        // The one block is the caller's on success and freed otherwise.
        EXPECT_EQ(g_memory.nAllocs - g_memory.nFrees, mmr == MMSYSERR_NOERROR ? 1 : 0);
        if (row.fNoMemory) {
            EXPECT_EQ(mmr, MMRESULT(MMSYSERR_ERROR));
            EXPECT_EQ(pwfx, nullptr);
            continue;
        }
        // The library passes the ACM's own code on, also for the refused GSM row.
        EXPECT_EQ(mmr, mmrAcm);
        if (mmr != MMSYSERR_NOERROR) {
            EXPECT_EQ(pwfx, nullptr);
            continue;
        }
        ASSERT_NE(pwfx, nullptr);
        ASSERT_NE(pwfx, pSentinel);
        // The block is as large as the ACM's largest format and often longer than the suggestion
        // in it, so just the bytes that belong to the format are compared.
        EXPECT_EQ(FormatBytes(pwfx), Bytes(want.begin(), want.begin() + FormatSize(AsFormat(want))));
        const DWORD cbSrc = FormatSize(AsFormat(row.src));
        // The library hands over a pointer; GlobalHandle finds the handle that GlobalSize and
        // GlobalFree want.
        HGLOBAL h = GlobalHandle(pwfx);
        EXPECT_EQ(GlobalSize(h), SIZE_T(std::max(cbSrc, cbMax)));
        // GlobalFree answers null when it succeeds and the handle itself when it fails.
        EXPECT_EQ(GlobalFree(h), nullptr) << "the host frees the block with GlobalFree";
    }
}
