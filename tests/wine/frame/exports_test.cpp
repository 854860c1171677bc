// The DLL as a host sees it: its export table, its imports, and the life-cycle exports.
#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

#include <vxwflt.h>

#include "frame/header_check.h"
#include "harness.h"

namespace {

struct ExportRow {
    const char *pszName;
    WORD wOrdinal;
};

// The export table every host relies on: names exactly as exported, with their ordinals.
// Each build against its own names: the five decorated ones are plain in the 64-bit DLL.
constexpr ExportRow kExports[] = {
    {"WEP", 1},
    {"ThermoDlgProc", 2},
    {"VOCToWAVProc", 3},
    {VX_DECORATED_EXPORT(PCMToPCM, 4), 4},
    {VX_DECORATED_EXPORT(PCMToPCMGetBufferRatio, 4), 5},
    {VX_DECORATED_EXPORT(PCMToPCMGetRatio, 4), 6},
    {VX_DECORATED_EXPORT(vxWFLTGetDiskSpace, 8), 7},
    {VX_DECORATED_EXPORT(vxWFLTInitDLL, 4), 8},
    {"vxWFLTConvertWAV", 20},
    {"vxWFLTGetFormatTags", 30},
    {"vxWFLTChooseFormat", 40},
    {"vxWFLTRiffPreserveChunk", 50},
    {"vxWFLTRiffRestoreChunk", 60},
    {"vxWFLTCreateThermoDlg", 70},
    {"vxWFLTUpdateThermoDlg", 80},
    {"vxWFLTEndThermoDlg", 90},
    {"vxWFLTVOC2WAV", 100},
    {"vxWFLTWAV2VOC", 110},
    {"vxWFLTPCMToPCMGetBufferRatio", 120},
    {"vxWFLTPCMToPCMGetRatio", 130},
    {"vxWFLTPCMToPCM", 140},
    {"vxWFLTSeekDescription", 150},
    {"vxWFLTSeekLabel", 160},
    {"vxWFLTSeekPicture", 170},
    {"vxWFLTPaintPict", 180},
    {"vxWFLTUpdateFile", 190},
    {"vxWFLTSetPictSize", 200},
    {"vxWFLTFormatSuggest", 210},
};

const IMAGE_NT_HEADERS *NtHeaders(HMODULE hmod)
{
    auto *pb = reinterpret_cast<const BYTE *>(hmod);
    auto *pdos = reinterpret_cast<const IMAGE_DOS_HEADER *>(pb);
    return reinterpret_cast<const IMAGE_NT_HEADERS *>(pb + pdos->e_lfanew);
}

}  // namespace

TEST(Exports, EveryNameAndOrdinalGiveTheSameEntry)
{
    HMODULE hmod = TestDll();
    ASSERT_NE(hmod, nullptr);
    for (const ExportRow &row : kExports) {
        FARPROC byName = GetProcAddress(hmod, row.pszName);
        FARPROC byOrdinal = GetProcAddress(hmod, MAKEINTRESOURCEA(row.wOrdinal));
        EXPECT_NE(byName, nullptr) << row.pszName;
        EXPECT_EQ(byName, byOrdinal) << row.pszName << " @" << row.wOrdinal;
    }
}

TEST(Exports, TableHoldsExactlyTheseNames)
{
    HMODULE hmod = TestDll();
    ASSERT_NE(hmod, nullptr);
    auto *pb = reinterpret_cast<const BYTE *>(hmod);
    const IMAGE_DATA_DIRECTORY &dir =
        NtHeaders(hmod)->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_EXPORT];
    auto *pexp = reinterpret_cast<const IMAGE_EXPORT_DIRECTORY *>(pb + dir.VirtualAddress);
    EXPECT_STREQ(reinterpret_cast<const char *>(pb + pexp->Name), "VXWFLT32.dll");
    auto *pNames = reinterpret_cast<const DWORD *>(pb + pexp->AddressOfNames);
    std::set<std::string> names;
    for (DWORD i = 0; i < pexp->NumberOfNames; ++i)
        names.insert(reinterpret_cast<const char *>(pb + pNames[i]));
    std::set<std::string> expected;
    for (const ExportRow &row : kExports)
        expected.insert(row.pszName);
    EXPECT_EQ(names, expected);
}

// The import libraries are made from the .def beside the DLL; it must say what the table says.
TEST(Exports, DefFileAgreesWithTheTable)
{
    std::ifstream def("VXWFLT32.def");
    ASSERT_TRUE(def) << "VXWFLT32.def beside the DLL";
    std::set<std::string> rows;
    std::string line;
    while (std::getline(def, line)) {
        std::istringstream in(line);
        std::string symbol, ordinal, arrow, name;
#ifdef _WIN64
        // The 64-bit rows: `name @ordinal`, the symbol being the export name.
        if (in >> symbol >> ordinal && ordinal[0] == '@' && !(in >> arrow))
            rows.insert(symbol + " " + ordinal.substr(1));
#else
        if (in >> symbol >> ordinal >> arrow >> name && ordinal[0] == '@' && arrow == "==")
            rows.insert(name + " " + ordinal.substr(1));
#endif
    }
    std::set<std::string> expected;
    for (const ExportRow &row : kExports)
        expected.insert(std::string(row.pszName) + " " + std::to_string(row.wOrdinal));
    EXPECT_EQ(rows, expected);
}

// A host linked with the import library reaches the same entries as GetProcAddress.
TEST(Exports, ImportLibraryBindsToTheNamedExports)
{
    auto addr = [](auto pfn) { return reinterpret_cast<void *>(pfn); };
    EXPECT_EQ(addr(&PCMToPCM), addr(TestExport(VX_DECORATED_EXPORT(PCMToPCM, 4))));
    EXPECT_EQ(addr(&vxWFLTGetDiskSpace),
              addr(TestExport(VX_DECORATED_EXPORT(vxWFLTGetDiskSpace, 8))));
    EXPECT_EQ(addr(&WEP), addr(TestExport("WEP")));
    EXPECT_EQ(addr(&vxWFLTUpdateFile), addr(TestExport("vxWFLTUpdateFile")));
}

// The run-times are linked in: a host needs nothing but the DLL and the system.
TEST(Exports, ImportsOnlySystemLibraries)
{
    HMODULE hmod = TestDll();
    ASSERT_NE(hmod, nullptr);
    auto *pb = reinterpret_cast<const BYTE *>(hmod);
    const IMAGE_DATA_DIRECTORY &dir =
        NtHeaders(hmod)->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    const std::set<std::string> system = {"KERNEL32.DLL", "USER32.DLL",  "GDI32.DLL",
                                          "WINMM.DLL",    "MSACM32.DLL", "COMDLG32.DLL",
                                          "MSVCRT.DLL",   "ADVAPI32.DLL"};
    size_t n = 0;
    for (auto *pimp = reinterpret_cast<const IMAGE_IMPORT_DESCRIPTOR *>(pb + dir.VirtualAddress);
         pimp->Name; ++pimp, ++n) {
        std::string name = reinterpret_cast<const char *>(pb + pimp->Name);
        CharUpperA(name.data());
        EXPECT_TRUE(system.count(name)) << "imports " << name;
    }
    EXPECT_GT(n, 0u);
}

TEST(Lifecycle, WepAndInitAnswerOneWhateverTheArgument)
{
    for (DWORD arg : {0u, 1u, 0xFFFFFFFFu}) {
        EXPECT_EQ(WEP(static_cast<int>(arg)), 1);
        EXPECT_EQ(vxWFLTInitDLL(arg), 1);
    }
}

// The header compiles as C (header_check.c) and gives C hosts the same records.
TEST(Header, RecordsHaveTheSameLayoutInC)
{
    HeaderLayout c{};
    HeaderLayoutInC(&c);
    EXPECT_EQ(c.cbFileConvert, sizeof(FILECONVERT));
    EXPECT_EQ(c.cbThermo, sizeof(THERMODLGINFO));
    EXPECT_EQ(c.cbPcmConvert, sizeof(PCMCONVERT));
    EXPECT_EQ(c.cbUpdateFileInfo, sizeof(UPDATEFILEINFO));
    EXPECT_EQ(c.offHwndOwner, offsetof(PCMCONVERT, hwndOwner));
    EXPECT_EQ(c.offIdPicture, offsetof(UPDATEFILEINFO, idPicture));
}
