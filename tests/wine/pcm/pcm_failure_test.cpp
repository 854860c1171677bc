// How the converter fails: formats it does not support, and a filtered rate step without its
// working block (the DLL's GlobalAlloc import replaced for the test). The prefixed entry shows
// the failure in a message box, caught by the box watcher.
#include <gtest/gtest.h>

#include "harness.h"
#include "pcm/pcm_fixture.h"

namespace {

// The expected texts are compared with the captured strings after Utf8 has converted those, so
// these literals have to reach the program as UTF-8.
const char kCaption[] = "聲波篩波器 I/O 錯誤";
const char kBadFormat[] = "不支援的波型格式。";
const char kOutOfMemory[] = "記憶體不足，無法執行操作。";

// A top-level window of this test to own the message boxes.
class OwnerWindow {
public:
    // The window is created without WS_VISIBLE, so it never appears on screen. Windows lets only
    // the creating thread destroy a window, so the object must be made and destroyed on the same
    // thread.
    OwnerWindow()
        : hwnd_(CreateWindowExA(0, "STATIC", "pcm owner", WS_OVERLAPPEDWINDOW, 0, 0, 200, 100,
                                nullptr, nullptr, GetModuleHandleA(nullptr), nullptr))
    {
    }
    ~OwnerWindow() { DestroyWindow(hwnd_); }
    // Copying is ruled out because each copy would destroy the same window again.
    OwnerWindow(const OwnerWindow &) = delete;
    OwnerWindow &operator=(const OwnerWindow &) = delete;
    HWND hwnd() const { return hwnd_; }

private:
    HWND hwnd_;
};

// Each byte is i * 13 + seed, cut to 8 bits. With seeds 1 and 2 the areas start 1, 14, 27 and 2,
// 15, 28, so a history written into the other one's place is noticed too.
void FillPattern(GuardedArea &area, unsigned seed)
{
    Bytes b(area.size());
    for (size_t i = 0; i < b.size(); ++i)
        b[i] = static_cast<BYTE>(i * 13 + seed);
    area.Assign(b);
}

// Expects exactly one box, with the converter's caption, the given text and the given owner. The
// count is asserted first because seen[0] does not exist when no box came up.
void ExpectOneBox(const BoxWatcher &watcher, HWND hwndOwner, const char *pszText)
{
    std::vector<CapturedWindow> seen = watcher.Seen();
    ASSERT_EQ(seen.size(), 1u);
    EXPECT_EQ(Utf8(seen[0].caption), kCaption);
    EXPECT_EQ(Utf8(seen[0].text), pszText);
    EXPECT_EQ(seen[0].hwndOwner, hwndOwner);
}

struct UnsupportedRow {
    const char *pszName;
    Format src;
    Format dst;
    bool fFilter;
};

// Each row breaks one rule of the supported formats. identical_but_32_bit matters because
// identical formats are otherwise copied whatever their rate, even 96000: the width must be
// refused before that shortcut applies. The names become test names, so they must be unique and
// free of spaces.
const UnsupportedRow kUnsupported[] = {
    {"three_source_channels", {3, 22050, 16}, {1, 22050, 16}, false},
    {"no_destination_channels", {1, 22050, 16}, {0, 22050, 16}, true},
    {"source_width_12", {2, 22050, 12}, {2, 22050, 16}, false},
    {"destination_width_24", {1, 22050, 8}, {1, 22050, 24}, true},
    {"identical_but_32_bit", {1, 22050, 32}, {1, 22050, 32}, false},
    {"destination_8000", {1, 22050, 16}, {1, 8000, 16}, true},
    {"destination_48000", {1, 44100, 16}, {1, 48000, 16}, false},
    {"factor_would_be_0", {1, 16000, 16}, {1, 12000, 16}, true},
    {"factor_would_be_0_unfiltered", {1, 16000, 16}, {1, 12000, 16}, false},
    {"destination_rate_0", {1, 22050, 16}, {1, 0, 16}, true},
    {"up_to_16000", {2, 8000, 16}, {2, 16000, 16}, false},
    {"up_to_32000", {1, 11025, 8}, {1, 32000, 8}, true},
};

void PrintTo(const UnsupportedRow &row, std::ostream *os)
{
    *os << FormatName(row.src) << " to " << FormatName(row.dst) << (row.fFilter ? " filtered" : "");
}

class PcmUnsupported : public ::testing::TestWithParam<UnsupportedRow> {};

TEST_P(PcmUnsupported, WritesNothingAndSaysSo)
{
    const UnsupportedRow &row = GetParam();
    // Keeps the table and the model in agreement: a row the model accepts belongs in the
    // conversion tests.
    ASSERT_FALSE(pcm_model::Supported(row.src, row.dst));
    OwnerWindow owner;
    ASSERT_NE(owner.hwnd(), nullptr);
    Bytes in = MakeSignal(Format{1, 8000, 8}, 64,
                          3);  // bytes, whatever the format would make of them

    for (PcmEntry entry : {PcmEntry::Plain, PcmEntry::Prefixed}) {
        SCOPED_TRACE(entry == PcmEntry::Plain ? "PCMToPCM" : "vxWFLTPCMToPCM");
        PcmHistories hist;
        FillPattern(hist.right, 1);
        FillPattern(hist.left, 2);
        Bytes rightBefore = hist.right.Contents(), leftBefore = hist.left.Contents();
        // A new watcher for each entry, made before the call, so that a box seen here can only
        // belong to this call.
        BoxWatcher watcher;
        // A known fill lets the test prove that nothing was written anywhere in the buffer, which
        // cbDst being 0 would not show by itself.
        const BYTE bDstFill = 0x5A;
        PcmCall call = RunPcm(row.src, row.dst, row.fFilter, in, hist, entry, 0, in.size() * 16,
                              owner.hwnd(), bDstFill);

        // The plain entry hands back the error code. The prefixed one returns 0 for failure, the
        // very value that means success from the plain entry.
        EXPECT_EQ(call.dwResult,
                  entry == PcmEntry::Plain ? static_cast<DWORD>(VXERR_BADFORMAT) : 0u);
        EXPECT_EQ(call.cbDst, 0u);
        EXPECT_EQ(call.cbSrcAfter, in.size());
        EXPECT_TRUE(SameBytes(Bytes(call.srcAfter.begin(), call.srcAfter.begin() + in.size()), in));
        EXPECT_TRUE(SameBytes(call.dstAll, Bytes(call.dstAll.size(), bDstFill))) << "pDst";
        EXPECT_EQ(hist.right.Contents(), rightBefore);
        EXPECT_EQ(hist.left.Contents(), leftBefore);
        EXPECT_TRUE(call.fSrcGuards && call.fDstGuards && hist.right.GuardsIntact() &&
                    hist.left.GuardsIntact());
        if (entry == PcmEntry::Plain) {
            EXPECT_TRUE(watcher.Seen().empty()) << "PCMToPCM shows nothing";
        } else {
            ExpectOneBox(watcher, owner.hwnd(), kBadFormat);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Formats, PcmUnsupported, ::testing::ValuesIn(kUnsupported),
                         [](const ::testing::TestParamInfo<UnsupportedRow> &ti) {
                             return std::string(ti.param.pszName);
                         });

// Runs the same filtered conversion through both entries and expects the same samples. One watcher
// spans both calls, so neither may show a box.
TEST(PcmPrefixedEntry, SucceedsWithoutABox)
{
    const Format src{2, 44100, 16}, dst{1, 22050, 8};
    Bytes in = MakeSignal(src, 100, 9);
    // Each call needs its own histories: the filter changes them, and a shared pair would make the
    // second call continue from the first instead of from the same start.
    PcmHistories hist, histPlain;
    BoxWatcher watcher;
    PcmCall call = RunPcm(src, dst, true, in, hist, PcmEntry::Prefixed);
    PcmCall plain = RunPcm(src, dst, true, in, histPlain, PcmEntry::Plain);
    EXPECT_EQ(call.dwResult, 1u);
    EXPECT_EQ(plain.dwResult, 0u);
    EXPECT_TRUE(SameBytes(call.dst, plain.dst));
    EXPECT_EQ(call.cbSrcAfter, in.size());
    EXPECT_TRUE(watcher.Seen().empty());
}


// One call of the replaced GlobalAlloc: what was asked for and the handle returned, null when the
// replacement refused.
struct AllocRecord {
    UINT uFlags;
    SIZE_T cb;
    HGLOBAL h;
};
// The replacements must keep the signatures of the Windows functions and so cannot be handed a
// context; they record into globals. The lists grow until a test clears them, which has to happen
// before each call that is to be judged alone.
std::vector<AllocRecord> g_allocs;
std::vector<HGLOBAL> g_frees;
// Set from the import patches before the converter runs. The recording replacements call through
// these pointers, which are null until then.
HGLOBAL(WINAPI *g_pfnRealAlloc)(UINT, SIZE_T);
HGLOBAL(WINAPI *g_pfnRealFree)(HGLOBAL);

// Records the request before refusing it, so a test can tell a failure for want of memory from one
// that never reached the allocation.
HGLOBAL WINAPI FailingGlobalAlloc(UINT uFlags, SIZE_T cb)
{
    g_allocs.push_back({uFlags, cb, nullptr});
    return nullptr;
}

HGLOBAL WINAPI RecordingGlobalAlloc(UINT uFlags, SIZE_T cb)
{
    HGLOBAL h = g_pfnRealAlloc(uFlags, cb);
    g_allocs.push_back({uFlags, cb, h});
    return h;
}

HGLOBAL WINAPI RecordingGlobalFree(HGLOBAL h)
{
    g_frees.push_back(h);
    return g_pfnRealFree(h);
}

struct MemoryRow {
    const char *pszName;
    Format src;
    Format dst;
};

// The filtered rate step alone; after a channel reduction and narrowing; after widening.
const MemoryRow kMemoryRows[] = {
    {"decimate_only", {1, 44100, 16}, {1, 22050, 16}},
    {"after_reduce_and_narrow", {2, 44100, 16}, {1, 22050, 8}},
    {"after_widen", {1, 11025, 8}, {2, 44100, 16}},
};

void PrintTo(const MemoryRow &row, std::ostream *os)
{
    *os << FormatName(row.src) << " to " << FormatName(row.dst) << " filtered";
}

class PcmOutOfMemory : public ::testing::TestWithParam<MemoryRow> {};

// With GlobalAlloc failing, the steps before the rate step still run and leave their results
// behind. The test therefore expects a half-finished conversion, unlike an unsupported format,
// which leaves everything as it was.
TEST_P(PcmOutOfMemory, FilteredStepStopsWithCode64)
{
    const MemoryRow &row = GetParam();
    ImportPatch patch(TestDll(), "KERNEL32.dll", "GlobalAlloc",
                      reinterpret_cast<void *>(FailingGlobalAlloc));
    ASSERT_TRUE(patch.ok()) << "the DLL imports GlobalAlloc";
    OwnerWindow owner;
    Bytes in = MakeSignal(row.src, 64, 21);
    Bytes before = pcm_model::BeforeRateStep(row.src, row.dst, in);
    // Found by comparing the data: decimate_only has nothing to do before the rate step and stays
    // equal, while after_reduce_and_narrow shrinks 64 frames from 256 bytes to 64.
    const bool fStepsRan = before != in;

    for (PcmEntry entry : {PcmEntry::Plain, PcmEntry::Prefixed}) {
        SCOPED_TRACE(entry == PcmEntry::Plain ? "PCMToPCM" : "vxWFLTPCMToPCM");
        g_allocs.clear();
        PcmHistories hist;
        FillPattern(hist.right, 3);
        FillPattern(hist.left, 4);
        Bytes rightBefore = hist.right.Contents(), leftBefore = hist.left.Contents();
        BoxWatcher watcher;
        const BYTE bDstFill = 0x5A;
        PcmCall call = RunPcm(row.src, row.dst, true, in, hist, entry, 0, 0, owner.hwnd(), bDstFill);

        EXPECT_EQ(call.dwResult,
                  entry == PcmEntry::Plain ? static_cast<DWORD>(VXERR_OUTOFMEMORY) : 0u);
        EXPECT_FALSE(g_allocs.empty()) << "the failure came from the working block";
        EXPECT_EQ(call.cbDst, 0u);
        // On success cbSrc is restored to the caller's count, but this failure leaves the size of
        // the intermediate data, 64 instead of 256 in the reducing row.
        EXPECT_EQ(call.cbSrcAfter, before.size()) << "cbSrc as it stood before the rate step";
        EXPECT_TRUE(
            SameBytes(Bytes(call.srcAfter.begin(), call.srcAfter.begin() + before.size()), before))
            << "pSrc";
        // The earlier steps leave their result in pDst as well, even though cbDst reports 0. Only
        // when no such step ran must the fill still be intact.
        if (fStepsRan) {
            EXPECT_TRUE(
                SameBytes(Bytes(call.dstAll.begin(), call.dstAll.begin() + before.size()), before))
                << "pDst";
        } else {
            EXPECT_TRUE(SameBytes(call.dstAll, Bytes(call.dstAll.size(), bDstFill)))
                << "pDst untouched";
        }
        // The histories must come through a failed call unchanged, or the filter state would have
        // moved on without any output.
        EXPECT_EQ(hist.right.Contents(), rightBefore);
        EXPECT_EQ(hist.left.Contents(), leftBefore);
        EXPECT_TRUE(call.fSrcGuards && call.fDstGuards && hist.right.GuardsIntact() &&
                    hist.left.GuardsIntact());
        if (entry == PcmEntry::Plain) {
            EXPECT_TRUE(watcher.Seen().empty());
        } else {
            ExpectOneBox(watcher, owner.hwnd(), kOutOfMemory);
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Conversions, PcmOutOfMemory, ::testing::ValuesIn(kMemoryRows),
                         [](const ::testing::TestParamInfo<MemoryRow> &ti) {
                             return std::string(ti.param.pszName);
                         });

// Lets the allocations go through but records them, to check how many blocks a call takes, their
// flags and size, and that each is given back.
TEST(PcmWorkingBlock, OneSharedBlockPerFilteredCallFreedBeforeReturn)
{
    ImportPatch patchAlloc(TestDll(), "KERNEL32.dll", "GlobalAlloc",
                           reinterpret_cast<void *>(RecordingGlobalAlloc));
    ImportPatch patchFree(TestDll(), "KERNEL32.dll", "GlobalFree",
                          reinterpret_cast<void *>(RecordingGlobalFree));
    ASSERT_TRUE(patchAlloc.ok() && patchFree.ok());
    // Both originals must be fetched before the first RunPcm, since the recording functions
    // forward to them.
    g_pfnRealAlloc = patchAlloc.original<HGLOBAL(WINAPI *)(UINT, SIZE_T)>();
    g_pfnRealFree = patchFree.original<HGLOBAL(WINAPI *)(HGLOBAL)>();

    struct Case {
        Format src;
        Format dst;
        bool fFilter;
        // Blocks expected for the whole call. Stereo filtering still expects 1, because its two
        // channel passes share the block.
        size_t nBlocks;
    };
    const Case kCases[] = {
        {{2, 44100, 16}, {2, 22050, 16}, true, 1},  // two channel passes, one block
        {{1, 11025, 8}, {1, 44100, 8}, true, 1},
        {{2, 44100, 16}, {2, 22050, 16}, false, 0},  // dropping frames needs no memory
        {{2, 22050, 16}, {1, 22050, 8}, true, 0},    // no rate step
    };
    for (const Case &c : kCases) {
        SCOPED_TRACE(FormatName(c.src) + " to " + FormatName(c.dst) +
                     (c.fFilter ? " filtered" : ""));
        g_allocs.clear();
        g_frees.clear();
        PcmHistories hist;
        PcmCall call = RunPcm(c.src, c.dst, c.fFilter, MakeSignal(c.src, 50, 2), hist);
        ASSERT_EQ(call.dwResult, 0u);
        // An assertion and not an expectation: together with the same check on g_frees it keeps
        // the indexing in the last loop within both lists.
        ASSERT_EQ(g_allocs.size(), c.nBlocks);
        for (const AllocRecord &a : g_allocs) {
            EXPECT_EQ(a.uFlags, static_cast<UINT>(GMEM_MOVEABLE | GMEM_DDESHARE));
            EXPECT_EQ(a.cb, static_cast<SIZE_T>(PCM_HISTORY_BYTES));
        }
        // The list is read right after the call returns, so a block that the converter kept for
        // later would leave the count short.
        ASSERT_EQ(g_frees.size(), c.nBlocks);
        // The freed handle must be the one that was handed out; equal counts alone would also
        // accept freeing something else.
        for (size_t i = 0; i < c.nBlocks; ++i)
            EXPECT_EQ(g_frees[i], g_allocs[i].h);
    }
}

}  // namespace
