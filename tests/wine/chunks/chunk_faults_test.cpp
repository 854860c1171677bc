// Restore and Preserve through an mmio I/O procedure of the test's own that fails the k-th read,
// write or seek. For every k, Restore either appends everything or shows its message and leaves
// the destination as it was; Preserve either writes the whole store or shows its message.
// The procedure is installed for the extension FLT: a host opens "NAME.FLT+" and the procedure
// works on the file NAME.FLT.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "chunks/chunk_fixture.h"

using namespace chunktest;
using namespace riff_cases;

namespace {

const FOURCC kFaultProc = mmioFOURCC('F', 'L', 'T', ' ');

enum Fault { FAULT_READ, FAULT_WRITE, FAULT_SEEK };
const char *const kFaultNames[] = {"read", "write", "seek"};

struct FaultPlan {
    Fault kind;
    int nFailAt;     // the operation of that kind that fails, counted from 1; 0 none
    int anSeen[3];   // operations so far, by kind
};
FaultPlan g_plan;

bool FailsNow(Fault kind)
{
    return ++g_plan.anSeen[kind] == g_plan.nFailAt && g_plan.kind == kind;
}

LRESULT CALLBACK FaultProc(LPSTR pszInfo, UINT uMsg, LPARAM lParam1, LPARAM lParam2)
{
    auto *pmi = reinterpret_cast<MMIOINFO *>(pszInfo);
    HANDLE hFile = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(pmi->adwInfo[0]));
    switch (uMsg) {
    case MMIOM_OPEN: {
        std::string strName = reinterpret_cast<const char *>(lParam1);
        strName = strName.substr(0, strName.find('+'));
        const bool fWrite = (pmi->dwFlags & (MMIO_WRITE | MMIO_READWRITE)) != 0;
        hFile = CreateFileA(strName.c_str(), GENERIC_READ | (fWrite ? GENERIC_WRITE : 0),
                            FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                            (pmi->dwFlags & MMIO_CREATE) ? CREATE_ALWAYS : OPEN_EXISTING, 0,
                            nullptr);
        if (hFile == INVALID_HANDLE_VALUE)
            return MMIOERR_CANNOTOPEN;
        pmi->adwInfo[0] = static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(hFile));
        pmi->lDiskOffset = 0;
        return MMSYSERR_NOERROR;
    }
    case MMIOM_CLOSE:
        CloseHandle(hFile);
        return MMSYSERR_NOERROR;
    case MMIOM_READ: {
        DWORD cb = 0;
        if (FailsNow(FAULT_READ) ||
            !ReadFile(hFile, reinterpret_cast<void *>(lParam1), DWORD(lParam2), &cb, nullptr))
            return -1;
        pmi->lDiskOffset += LONG(cb);
        return LRESULT(cb);
    }
    case MMIOM_WRITE:
    case MMIOM_WRITEFLUSH: {
        DWORD cb = 0;
        if (FailsNow(FAULT_WRITE) || !WriteFile(hFile, reinterpret_cast<const void *>(lParam1),
                                                DWORD(lParam2), &cb, nullptr))
            return -1;
        pmi->lDiskOffset += LONG(cb);
        return LRESULT(cb);
    }
    case MMIOM_SEEK: {
        if (FailsNow(FAULT_SEEK))
            return -1;
        const DWORD dwMethod = lParam2 == SEEK_SET ? FILE_BEGIN
                               : lParam2 == SEEK_CUR ? FILE_CURRENT
                                                     : FILE_END;
        const DWORD dwPos = SetFilePointer(hFile, LONG(lParam1), nullptr, dwMethod);
        if (dwPos == INVALID_SET_FILE_POINTER)
            return -1;
        pmi->lDiskOffset = LONG(dwPos);
        return LRESULT(dwPos);
    }
    default:
        return -1;
    }
}

class FaultProcInstalled {
public:
    FaultProcInstalled() { mmioInstallIOProcA(kFaultProc, FaultProc, MMIO_INSTALLPROC); }
    ~FaultProcInstalled() { mmioInstallIOProcA(kFaultProc, nullptr, MMIO_REMOVEPROC); }
};

struct FaultRow {
    const char *pszName;
    bool fDstFaulty;    // else the store
    Fault kind;
    WORD awCodes[3];    // the messages a fault of this kind may bring (0 ends the list)
};

const FaultRow kRestoreRows[] = {
    {"store_read", false, FAULT_READ, {61, 70}},
    {"store_seek", false, FAULT_SEEK, {61, 70}},
    {"destination_read", true, FAULT_READ, {61, 70}},
    {"destination_write", true, FAULT_WRITE, {71}},
    {"destination_seek", true, FAULT_SEEK, {61, 70, 71}},
};

void ExpectBoxAmong(const BoxWatcher &watcher, size_t nBefore, const WORD *pwCodes)
{
    const std::vector<CapturedWindow> seen = watcher.Seen();
    ASSERT_EQ(seen.size(), nBefore + 1) << "one box for the failure";
    const std::string strText = Utf8(seen.back().text);
    WORD wShown = 0;
    for (const WORD *pw = pwCodes; pw < pwCodes + 3 && *pw; ++pw)
        if (strText == MessageText(*pw))
            wShown = *pw;
    EXPECT_NE(wShown, 0) << "unexpected text: " << strText;
    ExpectErrorBox(watcher, nBefore, wShown ? wShown : pwCodes[0]);
}

// The store's form is read through the procedure, or the destination is. A destination that
// the procedure serves cannot be cut, so a failure after writing began may leave the chunks
// appended so far behind the old end; everything up to it, the form's size included, is as it
// was. A destination of the platform's own procedure is byte for byte as it was.
TEST(ChunkFaults, RestoreSucceedsOrLeavesTheDestination)
{
    FaultProcInstalled installed;
    BoxWatcher watcher;
    ScratchDir dir;
    const std::string strStore = dir.File("store.FLT"), strDst = dir.File("edited.FLT");
    const struct {
        const char *pszName;
        Bytes dst;
        Bytes result;
    } files[] = {
        {"plain", HostFile(), RestoredFile()},
        {"bytes behind the form", Cat({HostFile(), Text("0123456789")}), RestoredFile()},
    };
    for (const auto &file : files) {
        for (const FaultRow &row : kRestoreRows) {
            int nOps = 0, nFailures = 0;
            for (int k = 0; k == 0 || k <= nOps; ++k) {
                SCOPED_TRACE(testing::Message() << file.pszName << ", " << row.pszName << ", "
                                                << kFaultNames[row.kind] << " " << k << " fails");
                ASSERT_TRUE(WriteFileBytes(strStore, SourceStore()));
                ASSERT_TRUE(WriteFileBytes(strDst, file.dst));
                HMMIO hmmioStore = Open(strStore + (row.fDstFaulty ? "" : "+"), MMIO_READ);
                HMMIO hmmioDst = Open(strDst + (row.fDstFaulty ? "+" : ""), MMIO_READWRITE);
                ASSERT_TRUE(hmmioStore && hmmioDst);
                g_plan = {row.kind, k, {}};
                const size_t nBefore = watcher.Seen().size();
                const BOOL f = Restore(hmmioStore, hmmioDst);
                const int nSeen = g_plan.anSeen[row.kind];
                g_plan = {};
                mmioClose(hmmioDst, 0);
                mmioClose(hmmioStore, 0);
                const Bytes after = ReadFileBytes(strDst);
                if (k == 0) {
                    ASSERT_EQ(f, TRUE);
                    nOps = nSeen;
                    ASSERT_GT(nOps, 0) << "the procedure serves the file";
                }
                if (f) {
                    EXPECT_EQ(watcher.Seen().size(), nBefore);
                    EXPECT_EQ(Show(after), Show(file.result));
                    continue;
                }
                ++nFailures;
                ExpectBoxAmong(watcher, nBefore, row.awCodes);
                if (row.fDstFaulty) {
                    ASSERT_GE(after.size(), file.dst.size());
                    EXPECT_EQ(Show(Bytes(after.begin(), after.begin() + file.dst.size())),
                              Show(file.dst));
                } else {
                    EXPECT_EQ(Show(after), Show(file.dst));
                }
            }
            EXPECT_GT(nFailures, 0) << file.pszName << ", " << row.pszName;
        }
    }
}

// A source read through the procedure: a fault never passes for the end of the form, so
// Preserve either writes every kept chunk or says it could not read.
TEST(ChunkFaults, PreserveSucceedsOrSaysSo)
{
    FaultProcInstalled installed;
    BoxWatcher watcher;
    ScratchDir dir;
    const std::string strSrc = dir.File("song.FLT"), strStore = dir.File("song.riff");
    ASSERT_TRUE(WriteFileBytes(strSrc, SourceFile()));
    const WORD awCodes[3] = {61, 70};
    for (Fault kind : {FAULT_READ, FAULT_SEEK}) {
        int nOps = 0, nFailures = 0;
        for (int k = 0; k == 0 || k <= nOps; ++k) {
            SCOPED_TRACE(testing::Message() << kFaultNames[kind] << " " << k << " fails");
            HMMIO hmmioSrc = Open(strSrc + "+", MMIO_READ);
            HMMIO hmmioStore = Open(strStore, MMIO_CREATE | MMIO_READWRITE);
            ASSERT_TRUE(hmmioSrc && hmmioStore);
            g_plan = {kind, k, {}};
            const size_t nBefore = watcher.Seen().size();
            WORD wUnknown = 0;
            const BOOL f = Preserve(hmmioSrc, hmmioStore, &wUnknown);
            const int nSeen = g_plan.anSeen[kind];
            g_plan = {};
            mmioClose(hmmioStore, 0);
            mmioClose(hmmioSrc, 0);
            if (k == 0) {
                ASSERT_EQ(f, TRUE);
                nOps = nSeen;
            }
            if (f) {
                EXPECT_EQ(watcher.Seen().size(), nBefore);
                EXPECT_EQ(wUnknown, 1);
                EXPECT_EQ(Show(ReadFileBytes(strStore)), Show(SourceStore()));
            } else {
                ++nFailures;
                ExpectBoxAmong(watcher, nBefore, awCodes);
            }
        }
        EXPECT_GT(nFailures, 0) << kFaultNames[kind];
    }
}

} // namespace
