// The DLL's resources as the platform hands them out: every string of the table under code
// page 950, and the three dialog templates, both as stored bytes and as created dialogs.
#include <gtest/gtest.h>

#include <windows.h>

#include <algorithm>
#include <iterator>
#include <set>
#include <span>
#include <string>
#include <vector>

#include "common/string_table.h"
#include "harness.h"

namespace {

std::wstring Wide(const char *pszUtf8)
{
    // The length includes the terminator, because the source length is -1: "abc" gives 4, so the
    // string gets 3 characters and the second call writes the terminator over the string's own.
    // Invalid UTF-8 gives 0 and an empty string.
    int cwch = MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, pszUtf8, -1, nullptr, 0);
    std::wstring wide(cwch > 0 ? cwch - 1 : 0, L'\0');
    MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, pszUtf8, -1, wide.data(), cwch);
    return wide;
}

std::string ResName(LPCSTR pszName)
{
    // An integer name is a small number in a pointer and must not be read as text.
    // MAKEINTRESOURCEA(70) becomes "#70", the form that kTemplates lists.
    if (!IS_INTRESOURCE(pszName))
        return pszName;
    std::string name = "#";
    name += std::to_string(reinterpret_cast<ULONG_PTR>(pszName));
    return name;
}

// ---------------------------------------------------------------------------------------------
// The string table.

using string_table::kStrings;
using string_table::StringRow;

// Every ID that has a non-empty string: string blocks hold sixteen counted UTF-16 strings,
// block n holding IDs (n - 1) * 16 to (n - 1) * 16 + 15.
BOOL CALLBACK CollectStringBlock(HMODULE hmod, LPCSTR, LPSTR pszName, LONG_PTR lp)
{
    // The caller's set travels through the enumeration as its LONG_PTR parameter.
    auto *pIds = reinterpret_cast<std::set<UINT> *>(lp);
    // IDs are computed from the block number, so a named block has none. Returning TRUE after the
    // failure lets the enumeration go on to the other blocks.
    if (!IS_INTRESOURCE(pszName)) {
        ADD_FAILURE() << "string block with the name " << pszName;
        return TRUE;
    }
    UINT uBlock = static_cast<UINT>(reinterpret_cast<ULONG_PTR>(pszName));
    HRSRC hrsrc = FindResourceA(hmod, pszName, RT_STRING);
    const WORD *pw = hrsrc ? static_cast<const WORD *>(LockResource(LoadResource(hmod, hrsrc)))
                           : nullptr;
    if (!pw) {
        ADD_FAILURE() << "string block " << uBlock << " cannot be loaded";
        return TRUE;
    }
    // The resource size is in bytes, the walk goes in words.
    const WORD *pwEnd = pw + SizeofResource(hmod, hrsrc) / sizeof(WORD);
    // Each entry is a count followed by that many characters without a terminator, and an unused
    // ID is a lone zero. Entry 3 of block 7 has the ID 6 * 16 + 3 = 99.
    for (UINT i = 0; i < 16 && pw < pwEnd; ++i) {
        WORD cch = *pw++;
        if (cch != 0)
            pIds->insert((uBlock - 1) * 16 + i);
        // A count larger than what is left stops at pwEnd, which also ends the loop.
        pw += std::min<size_t>(cch, static_cast<size_t>(pwEnd - pw));
    }
    return TRUE;
}

// ---------------------------------------------------------------------------------------------
// The dialog templates.

struct ControlRow {
    // -1 stands for a control without an ID of its own, stored as the word 0xFFFF. Several
    // controls of one dialog may have it, so the tests match controls by position.
    int id;
    const char *pszClass;
    const char *pszText;  // UTF-8
    DWORD dwStyle;
    short x, y, cx, cy;
};

struct TemplateRow {
    // The lookup ignores case while the enumeration returns the stored spelling, so the two names
    // may differ, as VOCToWAVDLG and VOCTOWAVDLG do.
    LPCSTR pszName;         // as the library asks for it
    const char *pszStored;  // as the module lists it
    DWORD dwStyle;
    DWORD dwExStyle;
    short x, y, cx, cy;
    const char *pszTitle;  // UTF-8
    WORD wPointSize;
    const char *pszFace;  // UTF-8
    // A view only; the arrays below have static storage and outlive it.
    std::span<const ControlRow> controls;
};

// The rows follow the template order, on which both dialog tests rely. Positions and sizes are
// dialog units, as stored.
constexpr ControlRow kThermoControls[] = {
    {101, "STATIC", "", 0x50020000, 8, 10, 156, 8},
    {102, "STATIC", "", 0x50020000, 8, 21, 156, 8},
    {103, "STATIC", "", 0x50020000, 8, 32, 156, 8},
    {-1, "STATIC", "", 0x50000007, 8, 46, 156, 10},
    {104, "STATIC", "", 0x50000007, 10, 48, 152, 6},
    {105, "STATIC", "0", 0x50020000, 78, 58, 24, 8},
    {2, "BUTTON", "取消", 0x50010001, 66, 72, 40, 14},
};

constexpr ControlRow kVocToWavControls[] = {
    {201, "LISTBOX", "", 0x50A11849, 12, 12, 190, 92},
    {203, "BUTTON", "全部轉換(&A)", 0x50010001, 215, 12, 48, 14},
    {202, "BUTTON", "轉換(&C)", 0x50010000, 215, 30, 48, 14},
    {2, "BUTTON", "取消", 0x50010000, 215, 48, 49, 14},
};

constexpr ControlRow kChooserControls[] = {
    {-1, "STATIC", "聲音品質架構(&Q)：", 0x50000000, 5, 5, 115, 8},
    {100, "COMBOBOX", "", 0x50210103, 5, 15, 115, 60},
    {103, "BUTTON", "另存新檔(&S)...", 0x50010000, 122, 14, 51, 14},
    {104, "BUTTON", "移除(&R)", 0x50010000, 175, 14, 45, 14},
    {-1, "STATIC", "格式(&F)：", 0x50000000, 5, 41, 44, 8},
    {101, "COMBOBOX", "", 0x50210103, 50, 39, 170, 60},
    {-1, "STATIC", "屬性(&A)：", 0x50000000, 5, 59, 44, 8},
    {102, "COMBOBOX", "", 0x50210213, 50, 57, 170, 60},
    {1, "BUTTON", "確定", 0x50010001, 90, 90, 40, 14},
    {2, "BUTTON", "取消", 0x50010000, 134, 90, 40, 14},
    {9, "BUTTON", "說明(&H)", 0x50010000, 178, 90, 40, 14},
    {72, "BUTTON", " 光碟同步(&C)", 0x50010003, 5, 75, 214, 10},  // begins with a space
};

const TemplateRow kTemplates[] = {
    {"THERMODLG", "THERMODLG", 0x90C020C0, 0, 70, 24, 172, 94, "", 10, "新細明體", kThermoControls},
    {"VOCToWAVDLG", "VOCTOWAVDLG", 0x80C820C0, 0, 36, 24, 276, 112, "語音轉換到波型 - [%s]", 10,
     "新細明體", kVocToWavControls},
    {MAKEINTRESOURCEA(70), "#70", 0x90C820C0, 0, 10, 20, 225, 108, "錄音設定", 10, "新細明體",
     kChooserControls},
};

// A template as stored: the classic layout (a header, then DWORD-aligned items), with names
// and classes given either as strings or as 0xFFFF and an ordinal.
struct ParsedControl {
    DWORD dwStyle = 0, dwExStyle = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    WORD wId = 0;
    // The class is held as ClassName returns it, ready to compare with the upper-case names of the
    // tables.
    std::wstring cls, text;
    WORD cbCreationData = 0;
};

struct ParsedTemplate {
    // When set, the other members keep their defaults, because parsing stops at once.
    bool fExtended = false;
    DWORD dwStyle = 0, dwExStyle = 0;
    short x = 0, y = 0, cx = 0, cy = 0;
    std::wstring menu, cls, title, face;
    WORD wPointSize = 0;
    std::vector<ParsedControl> controls;
    bool fTruncated = false;
    size_t cbLeft = 0;  // bytes after the last item
};

// Reads little-endian fields one after another from bytes it does not own. The first read past the
// end sets fTruncated_ and moves to the end, after which numbers read as 0 and strings as empty. A
// caller can therefore parse straight through and ask Truncated() once afterwards.
class TemplateReader {
public:
    TemplateReader(const BYTE *pb, size_t cb) : pbStart_(pb), pb_(pb), pbEnd_(pb + cb) {}

    WORD Word()
    {
        if (pbEnd_ - pb_ < 2) {
            fTruncated_ = true;
            pb_ = pbEnd_;
            return 0;
        }
        // Put together from bytes, so the position need not be aligned: C0 20 gives 0x20C0.
        WORD w = static_cast<WORD>(pb_[0] | pb_[1] << 8);
        pb_ += 2;
        return w;
    }
    DWORD Dword()
    {
        // The low word is read in a statement of its own, because the order of two Word() calls
        // within one expression is not fixed.
        DWORD lo = Word();
        return lo | static_cast<DWORD>(Word()) << 16;
    }
    short Short() { return static_cast<short>(Word()); }
    std::wstring String()
    {
        std::wstring str;
        // A string without a terminator ends at the end of the data and keeps the characters read
        // so far.
        for (WORD w = Word(); w != 0 && !fTruncated_; w = Word())
            str.push_back(static_cast<wchar_t>(w));
        return str;
    }
    // A string, or an ordinal written as "#n" so that it never equals a plain name.
    std::wstring StringOrOrdinal()
    {
        // Only a look ahead: if the word is not 0xFFFF the position is unchanged and String()
        // starts with it. FF FF 80 00 gives "#128".
        if (pbEnd_ - pb_ >= 2 && pb_[0] == 0xFF && pb_[1] == 0xFF) {
            Word();
            return L"#" + std::to_wstring(Word());
        }
        return String();
    }
    void AlignDword()
    {
        // Counted from the start of the template, not from the address: after an item that ends at
        // offset 38 reading goes on at 40.
        while ((pb_ - pbStart_) % 4 != 0 && pb_ < pbEnd_)
            ++pb_;
    }
    bool Truncated() const { return fTruncated_; }
    size_t Left() const { return static_cast<size_t>(pbEnd_ - pb_); }

private:
    const BYTE *pbStart_, *pb_, *pbEnd_;
    bool fTruncated_ = false;
};

// The predefined classes that templates may name by ordinal.
std::wstring ClassName(const std::wstring &cls)
{
    // The order is that of the ordinals 0x80 to 0x85, so "#129" becomes EDIT.
    static const wchar_t *const kOrdinals[] = {L"BUTTON",  L"EDIT",      L"STATIC",
                                               L"LISTBOX", L"SCROLLBAR", L"COMBOBOX"};
    for (int i = 0; i < 6; ++i)
        if (cls == L"#" + std::to_wstring(0x80 + i))
            return kOrdinals[i];
    // Window class names do not depend on case, so a name stored as "Button" must equal BUTTON.
    std::wstring upper = cls;
    CharUpperBuffW(upper.data(), static_cast<DWORD>(upper.size()));
    return upper;
}

ParsedTemplate ParseTemplate(const BYTE *pb, size_t cb)
{
    ParsedTemplate t;
    TemplateReader r(pb, cb);
    // An extended template starts with the version 1 and the signature 0xFFFF; read as a classic
    // header, these would give the style 0xFFFF0001.
    if (cb >= 4 && pb[0] == 1 && pb[1] == 0 && pb[2] == 0xFF && pb[3] == 0xFF) {
        t.fExtended = true;  // the extended layout is not this library's
        return t;
    }
    t.dwStyle = r.Dword();
    t.dwExStyle = r.Dword();
    WORD cdit = r.Word();
    t.x = r.Short();
    t.y = r.Short();
    t.cx = r.Short();
    t.cy = r.Short();
    t.menu = r.StringOrOrdinal();
    t.cls = r.StringOrOrdinal();
    t.title = r.String();
    // Size and face are stored only with DS_SETFONT. Read without it, they would swallow the start
    // of the first control.
    if (t.dwStyle & DS_SETFONT) {
        t.wPointSize = r.Word();
        t.face = r.String();
    }
    // Stopping at truncation keeps a wrong count from adding thousands of empty controls.
    for (WORD i = 0; i < cdit && !r.Truncated(); ++i) {
        // The strings before an item can end on any word, so without this step padding would be
        // read as the style.
        r.AlignDword();
        ParsedControl c;
        c.dwStyle = r.Dword();
        c.dwExStyle = r.Dword();
        c.x = r.Short();
        c.y = r.Short();
        c.cx = r.Short();
        c.cy = r.Short();
        c.wId = r.Word();
        c.cls = ClassName(r.StringOrOrdinal());
        c.text = r.StringOrOrdinal();
        // Only the count is read. The next control is found as long as it is 0, which the test
        // checks for each control.
        c.cbCreationData = r.Word();
        t.controls.push_back(c);
    }
    t.fTruncated = r.Truncated();
    t.cbLeft = r.Left();
    return t;
}

BOOL CALLBACK CollectDialogName(HMODULE, LPCSTR, LPSTR pszName, LONG_PTR lp)
{
    reinterpret_cast<std::set<std::string> *>(lp)->insert(ResName(pszName));
    return TRUE;
}

// Handles nothing, so that the created dialog shows the template as it stands.
INT_PTR CALLBACK PlainDlgProc(HWND, UINT msg, WPARAM, LPARAM)
{
    // TRUE for WM_INITDIALOG lets the system set the default focus; 0 for other messages leaves
    // them to the default handling.
    return msg == WM_INITDIALOG;
}

std::string WindowTextA(HWND hwnd)
{
    char sz[512] = "";
    int cch = GetWindowTextA(hwnd, sz, sizeof sz);
    return std::string(sz, cch > 0 ? cch : 0);
}

}  // namespace

TEST(ResourceStrings, EveryIdLoadsItsTextUnderCodePage950)
{
    HMODULE hmod = TestDll();
    ASSERT_NE(hmod, nullptr);
    // Under another code page the A functions would return other bytes, and the comparisons below
    // would fail for a reason that has nothing to do with the table.
    ASSERT_EQ(GetACP(), 950u) << "the suite runs under the Traditional Chinese code page";
    for (const StringRow &row : kStrings) {
        SCOPED_TRACE("string ID " + std::to_string(row.id));
        // The stored UTF-16 text, character for character.
        wchar_t wsz[512] = L"";
        // A missing ID returns 0 and compares as an empty string.
        int cwch = LoadStringW(hmod, row.id, wsz, 512);
        EXPECT_EQ(std::wstring(wsz, cwch > 0 ? cwch : 0), Wide(row.pszText));
        // What the library's own LoadStringA calls get: the exact code-page 950 bytes, which
        // hold every character of the text.
        std::string expected = Acp(row.pszText);
        // There and back again: a character that code page 950 lacks would come back changed.
        EXPECT_EQ(Utf8(expected), row.pszText) << "the text has no code-page 950 form";
        char sz[512] = "";
        int cch = LoadStringA(hmod, row.id, sz, sizeof sz);
        std::string actual(sz, cch > 0 ? cch : 0);
        EXPECT_EQ(actual, expected) << "as UTF-8: " << Utf8(actual);
    }
}

TEST(ResourceStrings, TableHoldsNoOtherIds)
{
    HMODULE hmod = TestDll();
    ASSERT_NE(hmod, nullptr);
    std::set<UINT> stored;
    ASSERT_TRUE(EnumResourceNamesA(hmod, RT_STRING, CollectStringBlock,
                                   reinterpret_cast<LONG_PTR>(&stored)));
    // The IDs are gathered first, so one failure names them all. Together the two lists compare
    // the sets in both directions.
    std::string extra, missing;
    for (UINT id : stored)
        if (std::none_of(std::begin(kStrings), std::end(kStrings),
                         [id](const StringRow &row) { return row.id == id; }))
            (extra += ' ') += std::to_string(id);
    for (const StringRow &row : kStrings)
        if (!stored.count(row.id))
            (missing += ' ') += std::to_string(row.id);
    EXPECT_EQ(extra, "") << "IDs with a string that the table does not list";
    EXPECT_EQ(missing, "") << "IDs of the table without a string";
}

TEST(ResourceDialogs, TemplatesHoldTheirStylesPlacesFontsAndControls)
{
    HMODULE hmod = TestDll();
    ASSERT_NE(hmod, nullptr);

    std::set<std::string> names;
    // The result needs no check: a failed enumeration leaves names incomplete and the comparison
    // below fails.
    EnumResourceNamesA(hmod, RT_DIALOG, CollectDialogName, reinterpret_cast<LONG_PTR>(&names));
    std::set<std::string> expectedNames;
    for (const TemplateRow &tpl : kTemplates)
        expectedNames.insert(tpl.pszStored);
    EXPECT_EQ(names, expectedNames) << "the module holds exactly the three templates";

    for (const TemplateRow &tpl : kTemplates) {
        SCOPED_TRACE("template " + ResName(tpl.pszName));
        HRSRC hrsrc = FindResourceA(hmod, tpl.pszName, RT_DIALOG);
        ASSERT_NE(hrsrc, nullptr);
        // The pointer leads into the loaded module, so nothing is freed.
        auto *pb = static_cast<const BYTE *>(LockResource(LoadResource(hmod, hrsrc)));
        ASSERT_NE(pb, nullptr);
        ParsedTemplate t = ParseTemplate(pb, SizeofResource(hmod, hrsrc));

        // Fatal, because the members of an extended template were never filled in.
        ASSERT_FALSE(t.fExtended) << "classic template expected";
        EXPECT_FALSE(t.fTruncated);
        EXPECT_EQ(t.dwStyle, tpl.dwStyle) << std::hex << t.dwStyle;
        EXPECT_EQ(t.dwExStyle, tpl.dwExStyle) << std::hex << t.dwExStyle;
        EXPECT_EQ(t.x, tpl.x);
        EXPECT_EQ(t.y, tpl.y);
        EXPECT_EQ(t.cx, tpl.cx);
        EXPECT_EQ(t.cy, tpl.cy);
        EXPECT_EQ(t.menu, L"") << "no menu";
        EXPECT_EQ(t.cls, L"") << "no window class";
        EXPECT_EQ(t.title, Wide(tpl.pszTitle));
        EXPECT_EQ(t.wPointSize, tpl.wPointSize);
        EXPECT_EQ(t.face, Wide(tpl.pszFace));
        // Up to three bytes may follow as padding to a DWORD.
        EXPECT_LT(t.cbLeft, 4u) << "bytes after the last control";

        // Fatal, because the loop indexes both lists by the same number.
        ASSERT_EQ(t.controls.size(), tpl.controls.size());
        for (size_t i = 0; i < tpl.controls.size(); ++i) {
            const ControlRow &want = tpl.controls[i];
            const ParsedControl &got = t.controls[i];
            SCOPED_TRACE("control " + std::to_string(i) + ", ID " + std::to_string(want.id));
            EXPECT_EQ(got.wId, static_cast<WORD>(want.id));
            EXPECT_EQ(got.cls, Wide(want.pszClass));
            EXPECT_EQ(got.text, Wide(want.pszText));
            EXPECT_EQ(got.dwStyle, want.dwStyle) << std::hex << got.dwStyle;
            EXPECT_EQ(got.dwExStyle, 0u) << std::hex << got.dwExStyle;
            EXPECT_EQ(got.x, want.x);
            EXPECT_EQ(got.y, want.y);
            EXPECT_EQ(got.cx, want.cx);
            EXPECT_EQ(got.cy, want.cy);
            EXPECT_EQ(got.cbCreationData, 0);
        }
    }
}

TEST(ResourceDialogs, CreatedDialogsShowTheirTitlesFontsAndControls)
{
    HMODULE hmod = TestDll();
    ASSERT_NE(hmod, nullptr);
    for (const TemplateRow &tpl : kTemplates) {
        SCOPED_TRACE("template " + ResName(tpl.pszName));
        // A modeless dialog is returned at once, so it can be examined without a message loop.
        HWND hdlg = CreateDialogParamA(hmod, tpl.pszName, nullptr, PlainDlgProc, 0);
        ASSERT_NE(hdlg, nullptr) << "error " << GetLastError();

        EXPECT_EQ(WindowTextA(hdlg), Acp(tpl.pszTitle));
        // 0x80C820C0 lacks WS_VISIBLE, so the second dialog must stay hidden while the other two
        // appear.
        EXPECT_EQ(IsWindowVisible(hdlg) != FALSE, (tpl.dwStyle & WS_VISIBLE) != 0);
        LOGFONTW lf{};
        auto hfont = reinterpret_cast<HFONT>(SendMessageA(hdlg, WM_GETFONT, 0, 0));
        ASSERT_NE(hfont, nullptr) << "the dialog has the template's font";
        // Returns the description the font was created from, so the face is the template's even
        // where another font is drawn in its place.
        ASSERT_NE(GetObjectW(hfont, sizeof lf, &lf), 0);
        EXPECT_EQ(std::wstring(lf.lfFaceName), Wide(tpl.pszFace));

        // The children come in template order.
        HWND hwndChild = GetWindow(hdlg, GW_CHILD);
        for (const ControlRow &want : tpl.controls) {
            SCOPED_TRACE("control ID " + std::to_string(want.id));
            ASSERT_NE(hwndChild, nullptr);
            EXPECT_EQ(static_cast<WORD>(GetDlgCtrlID(hwndChild)), static_cast<WORD>(want.id));
            char szClass[64] = "";
            GetClassNameA(hwndChild, szClass, sizeof szClass);
            // Windows reports its own spelling, such as "Button", so the comparison ignores case.
            EXPECT_EQ(lstrcmpiA(szClass, want.pszClass), 0) << szClass;
            std::string text = Acp(want.pszText);
            EXPECT_EQ(WindowTextA(hwndChild), text);
            // A lookup by ID finds the first match, so for the labels that share -1 it could
            // return another one's text.
            if (want.id != -1) {
                char sz[512] = "";
                int cch = GetDlgItemTextA(hdlg, want.id, sz, sizeof sz);
                EXPECT_EQ(std::string(sz, cch > 0 ? cch : 0), text) << "as UTF-8: " << Utf8(sz);
            }
            hwndChild = GetWindow(hwndChild, GW_HWNDNEXT);
        }
        EXPECT_EQ(hwndChild, nullptr) << "no further controls";
        DestroyWindow(hdlg);
    }
}
