// Scenarios of the file I/O layer, shared by the native suite (POSIX files and memory) and the
// Wine suite (the DLL's layer over real mmio handles): each starts from a file built from rows
// of (id, bytes), runs a few operations and states what each must answer, where the file must
// then stand, and what the file holds at the end.
#pragma once
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "frame/riff_io.h"
#include "files.h"
#include "wave_builder.h"

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace riff_cases {

using vxtest::Bytes;
using vxtest::Cat;
using vxtest::Chunk;
using vxtest::ChunkRow;
using vxtest::Form;
using vxtest::Header;
using vxtest::LE32;
using vxtest::ReadFileBytes;
using vxtest::Riff;
using vxtest::Show;
using vxtest::Text;
using vxtest::WriteFileBytes;

inline FOURCC Id(const char *psz)
{
    return psz ? mmioFOURCC(psz[0], psz[1], psz[2], psz[3]) : 0;
}

// RIFF WAVE { fmt (3, padded), LIST INFO { ISBJ (5, padded) }, data (4) }, then a chunk
// behind the form. Offsets: fmt 12, LIST 24 (type 32), ISBJ 36, data 50, tail 62, end 72.
inline Bytes WaveWithTail()
{
    return Cat({Riff("WAVE", {{"fmt ", Text("abc")},
                              {"LIST", Form("INFO", {{"ISBJ", Text("hello")}})},
                              {"data", Text("wxyz")}}),
                Chunk({"tail", Text("TT")})});
}

enum class Op { Seek, Read, Write, Descend, Create, Ascend, SetDirty };

constexpr LONG kAnyPos = INT32_MIN;

// One operation on record slot iCk, what it must answer and, when given, where the file then
// stands and what the record holds.
struct Step {
    Op op = Op::Seek;
    int iCk = 0;
    int iParent = -1;            // descend: the parent's slot, -1 for none
    UINT uFlags = 0;
    const char *pszId = nullptr; // the ID or type looked for or created
    LONG lArg = 0;               // seek offset, read count, size of a new chunk
    int iOrigin = 0;
    Bytes data;                  // bytes to write, or that a read must give
    LONG lResult = 0;
    LONG lPos = kAnyPos;
    bool fCheckCk = false;
    MMCKINFO ck = {};

    Step &Gives(LONG l) { lResult = l; return *this; }
    Step &At(LONG l) { lPos = l; return *this; }
    Step &Record(const char *ckid, DWORD cksize, const char *fccType, DWORD dwDataOffset,
                 DWORD dwFlags = 0)
    {
        fCheckCk = true;
        ck = {Id(ckid), cksize, Id(fccType), dwDataOffset, dwFlags};
        return *this;
    }
};

// From the start it must reach the offset; from elsewhere say what it gives.
inline Step Seek(LONG lOffset, int iOrigin)
{
    Step s;
    s.op = Op::Seek;
    s.lArg = lOffset;
    s.iOrigin = iOrigin;
    s.lResult = iOrigin == 0 ? lOffset : kAnyPos;
    return s;
}

// A read of cb bytes that must give these bytes (and their count).
inline Step Read(LONG cb, Bytes expected = {})
{
    Step s;
    s.op = Op::Read;
    s.lArg = cb;
    s.lResult = LONG(expected.size());
    s.data = std::move(expected);
    return s;
}

inline Step Write(Bytes data)
{
    Step s;
    s.op = Op::Write;
    s.lResult = LONG(data.size());
    s.data = std::move(data);
    return s;
}

inline Step Descend(int iCk, UINT uFlags, const char *pszId = nullptr, int iParent = -1)
{
    Step s;
    s.op = Op::Descend;
    s.iCk = iCk;
    s.uFlags = uFlags;
    s.pszId = pszId;
    s.iParent = iParent;
    return s;
}

inline Step NotFound(Step s)
{
    return s.Gives(MMIOERR_CHUNKNOTFOUND);
}

inline Step Create(int iCk, UINT uFlags, const char *pszId, DWORD cksize)
{
    Step s;
    s.op = Op::Create;
    s.iCk = iCk;
    s.uFlags = uFlags;
    s.pszId = pszId;
    s.lArg = LONG(cksize);
    return s;
}

inline Step Ascend(int iCk)
{
    Step s;
    s.op = Op::Ascend;
    s.iCk = iCk;
    return s;
}

// What a caller does to have the size of a descended chunk rewritten.
inline Step SetDirty(int iCk)
{
    Step s;
    s.op = Op::SetDirty;
    s.iCk = iCk;
    return s;
}

struct Scenario {
    Scenario(const char *pszName_, Bytes file_, std::vector<Step> steps_, Bytes result_ = {},
             bool fReadOnly_ = false)
        : pszName(pszName_), file(std::move(file_)), steps(std::move(steps_)),
          result(std::move(result_)), fReadOnly(fReadOnly_)
    {
    }

    const char *pszName;
    Bytes file;
    std::vector<Step> steps;
    Bytes result;   // the file at the end; empty: unchanged
    bool fReadOnly; // opened for reading only (not for memory files)

    const Bytes &Expected() const { return result.empty() ? file : result; }
    bool Writes() const
    {
        for (const Step &st : steps)
            if (st.op == Op::Write || st.op == Op::Create || st.op == Op::SetDirty)
                return true;
        return false;
    }
};

// Test lists show a scenario by its name.
inline void PrintTo(const Scenario &s, std::ostream *pos)
{
    *pos << s.pszName;
}

inline std::string Show(const MMCKINFO &ck)
{
    auto fcc = [](FOURCC f) {
        return Show(Bytes{BYTE(f), BYTE(f >> 8), BYTE(f >> 16), BYTE(f >> 24)});
    };
    char sz[128];
    std::snprintf(sz, sizeof sz, "'%s' size %lu type '%s' data at %lu flags %lx",
                  fcc(ck.ckid).c_str(), static_cast<unsigned long>(ck.cksize),
                  fcc(ck.fccType).c_str(), static_cast<unsigned long>(ck.dwDataOffset),
                  static_cast<unsigned long>(ck.dwFlags));
    return sz;
}

// RiffOpen on a path of a scratch folder: no file to read yet, creation over an old file cuts
// it, what was written reads back, and MMIO_DELETE removes the file (twice is no harm).
inline void CheckOpenCreateAndDelete(const std::string &path)
{
    EXPECT_EQ(RiffOpen(path.c_str(), MMIO_READ), nullptr) << "no such file yet";
    ASSERT_TRUE(WriteFileBytes(path, Text("old contents"))) << path;
    HMMIO hmmio = RiffOpen(path.c_str(), MMIO_CREATE | MMIO_READWRITE);
    ASSERT_NE(hmmio, nullptr);
    EXPECT_EQ(RiffSeek(hmmio, 0, 2), 0) << "created over an old file: truncated";
    EXPECT_EQ(RiffWrite(hmmio, "new", 3), 3);
    EXPECT_EQ(RiffClose(hmmio, 0), 0u);
    EXPECT_EQ(Show(ReadFileBytes(path)), "new");

    hmmio = RiffOpen(path.c_str(), MMIO_READ);
    ASSERT_NE(hmmio, nullptr);
    char sz[8] = {};
    EXPECT_EQ(RiffRead(hmmio, sz, 8), 3);
    EXPECT_STREQ(sz, "new");
    EXPECT_EQ(RiffClose(hmmio, 0), 0u);

    EXPECT_EQ(RiffOpen(path.c_str(), MMIO_DELETE), nullptr);
    FILE *f = std::fopen(path.c_str(), "rb");
    EXPECT_EQ(f, nullptr) << "MMIO_DELETE removes the file";
    if (f)
        std::fclose(f);
    EXPECT_EQ(RiffOpen(path.c_str(), MMIO_DELETE), nullptr) << "deleting twice";
}

inline const char *OpName(Op op)
{
    static const char *const apsz[] = {"seek", "read", "write", "descend", "create", "ascend",
                                       "set dirty"};
    return apsz[static_cast<int>(op)];
}

// Runs the steps on a handle opened over s.file; the caller closes it and compares the file
// with s.Expected().
inline void RunSteps(HMMIO hmmio, const Scenario &s)
{
    MMCKINFO ack[4] = {};
    for (size_t i = 0; i < s.steps.size(); ++i) {
        const Step &st = s.steps[i];
        SCOPED_TRACE(testing::Message() << "step " << i + 1 << " (" << OpName(st.op) << ")");
        MMCKINFO &ck = ack[st.iCk];
        LONG lResult = 0;
        switch (st.op) {
        case Op::Seek:
            lResult = RiffSeek(hmmio, st.lArg, st.iOrigin);
            break;
        case Op::Read: {
            Bytes buf(size_t(st.lArg > 0 ? st.lArg : 0) + 1, 0xAA);
            lResult = RiffRead(hmmio, buf.data(), st.lArg);
            if (lResult == st.lResult && lResult > 0) {
                EXPECT_EQ(Show(Bytes(buf.begin(), buf.begin() + lResult)), Show(st.data));
            }
            break;
        }
        case Op::Write:
            lResult = RiffWrite(hmmio, st.data.data(), LONG(st.data.size()));
            break;
        case Op::Descend:
            ck = {};
            if (st.uFlags & MMIO_FINDCHUNK)
                ck.ckid = Id(st.pszId);
            else
                ck.fccType = Id(st.pszId);
            lResult = LONG(RiffDescend(hmmio, &ck, st.iParent >= 0 ? &ack[st.iParent] : nullptr,
                                       st.uFlags));
            break;
        case Op::Create:
            ck = {};
            if (st.uFlags & (MMIO_CREATERIFF | MMIO_CREATELIST))
                ck.fccType = Id(st.pszId);
            else
                ck.ckid = Id(st.pszId);
            ck.cksize = DWORD(st.lArg);
            lResult = LONG(RiffCreateChunk(hmmio, &ck, st.uFlags));
            break;
        case Op::Ascend:
            lResult = LONG(RiffAscend(hmmio, &ck, 0));
            break;
        case Op::SetDirty:
            ck.dwFlags = MMIO_DIRTY;
            continue;
        }
        EXPECT_TRUE(st.lResult != kAnyPos) << "a relative seek needs its result";
        EXPECT_EQ(lResult, st.lResult);
        if (st.lPos != kAnyPos) {
            EXPECT_EQ(RiffSeek(hmmio, 0, 1), st.lPos) << "position afterwards";
        }
        if (st.fCheckCk) {
            EXPECT_EQ(Show(ck), Show(st.ck));
        }
    }
}

inline const std::vector<Scenario> &Scenarios()
{
    static const std::vector<Scenario> scenarios = {
        {"FindsChunksWithinTheForm", WaveWithTail(),
         {Descend(0, MMIO_FINDRIFF, "WAVE").At(12).Record("RIFF", 54, "WAVE", 8),
          Descend(1, MMIO_FINDCHUNK, "data", 0).At(58).Record("data", 4, nullptr, 58),
          Read(4, Text("wxyz")),
          Seek(12, 0).Gives(12),
          Descend(1, MMIO_FINDCHUNK, "fmt ", 0).At(20).Record("fmt ", 3, nullptr, 20),
          Read(3, Text("abc")),
          Ascend(1).At(24)}},
        {"ChunkBehindTheFormIsNotFound", WaveWithTail(),
         {Descend(0, MMIO_FINDRIFF, "WAVE").At(12),
          NotFound(Descend(1, MMIO_FINDCHUNK, "tail", 0)),
          Seek(12, 0).Gives(12),
          NotFound(Descend(1, MMIO_FINDCHUNK, "none", 0))}},
        {"ChunkBehindTheListIsNotFound", WaveWithTail(),
         {Descend(0, MMIO_FINDRIFF, "WAVE"),
          Descend(1, MMIO_FINDLIST, "INFO", 0).At(36).Record("LIST", 18, "INFO", 32),
          NotFound(Descend(2, MMIO_FINDCHUNK, "data", 1)),
          Seek(36, 0).Gives(36),
          Descend(2, MMIO_FINDCHUNK, "ISBJ", 1).At(44).Record("ISBJ", 5, nullptr, 44),
          Read(5, Text("hello"))}},
        {"WithoutParentTheSearchRunsToTheEnd", WaveWithTail(),
         {Seek(12, 0).Gives(12),
          Descend(0, MMIO_FINDCHUNK, "tail").At(70).Record("tail", 2, nullptr, 70),
          Seek(12, 0).Gives(12),
          Descend(0, MMIO_FINDLIST, "INFO").At(36).Record("LIST", 18, "INFO", 32),
          Seek(12, 0).Gives(12),
          NotFound(Descend(0, MMIO_FINDRIFF, "WAVE")),
          Seek(0, 0),
          NotFound(Descend(0, MMIO_FINDCHUNK, "none"))}},
        // LIST adtl at 12 (type 20), LIST INFO at 34 (type 42), INAM at 46, end 56.
        {"FormsAndListsAreFoundByType",
         Riff("WAVE", {{"LIST", Form("adtl", {{"labl", Text("ab")}})},
                       {"LIST", Form("INFO", {{"INAM", Text("x")}})}}),
         {NotFound(Descend(0, MMIO_FINDRIFF, "AVI ")),
          Seek(0, 0),
          Descend(0, MMIO_FINDRIFF, "WAVE").At(12).Record("RIFF", 48, "WAVE", 8),
          Descend(1, MMIO_FINDLIST, "INFO", 0).At(46).Record("LIST", 14, "INFO", 42),
          Seek(12, 0).Gives(12),
          Descend(1, MMIO_FINDCHUNK, "LIST", 0).At(24).Record("LIST", 14, "adtl", 20),
          Seek(12, 0).Gives(12),
          NotFound(Descend(1, MMIO_FINDLIST, "XXXX", 0))}},
        {"DescendAtThePositionWalksEveryChunk", WaveWithTail(),
         {Descend(0, 0).At(12).Record("RIFF", 54, "WAVE", 8),
          Descend(1, 0, nullptr, 0).At(20).Record("fmt ", 3, nullptr, 20),
          Ascend(1).At(24),
          Descend(1, 0, nullptr, 0).At(36).Record("LIST", 18, "INFO", 32),
          Descend(2, 0, nullptr, 1).At(44).Record("ISBJ", 5, nullptr, 44),
          Ascend(2).At(50),
          NotFound(Descend(2, 0, nullptr, 1)),
          Ascend(1).At(50),
          Descend(1, 0, nullptr, 0).At(58).Record("data", 4, nullptr, 58),
          Ascend(1).At(62),
          NotFound(Descend(1, 0, nullptr, 0)),
          Ascend(0).At(62),
          Descend(1, 0).At(70).Record("tail", 2, nullptr, 70),
          Ascend(1).At(72),
          NotFound(Descend(1, 0))}},
        // zero at 12, one at 20, two at 30, thre at 40, last at 52, end 64.
        {"PadsOfOddChunksAreSkipped",
         Riff("WAVE", {{"zero", {}}, {"one ", {1}}, {"two ", {1, 2}}, {"thre", {1, 2, 3}},
                       {"last", Text("end")}}),
         {Descend(0, MMIO_FINDRIFF, "WAVE").Record("RIFF", 56, "WAVE", 8),
          Descend(1, MMIO_FINDCHUNK, "last", 0).At(60).Record("last", 3, nullptr, 60),
          Read(3, Text("end")),
          Ascend(1).At(64),
          Seek(12, 0).Gives(12),
          Descend(1, 0, nullptr, 0).At(20).Record("zero", 0, nullptr, 20),
          Ascend(1).At(20),
          Descend(1, 0, nullptr, 0).At(28).Record("one ", 1, nullptr, 28),
          Ascend(1).At(30),
          Descend(1, 0, nullptr, 0).At(38),
          Ascend(1).At(40),
          Descend(1, 0, nullptr, 0).At(48).Record("thre", 3, nullptr, 48),
          Ascend(1).At(52)}},
        {"SeeksAndReadsAtTheEnd", Chunk({"abcd", Text("0123456789")}),
         {Seek(0, 2).Gives(18),
          Seek(14, 0).Gives(14),
          Read(10, Text("6789")).At(18),
          Read(10).At(18),
          Seek(40, 0).Gives(40),
          Read(4).At(40),
          Seek(3, 0).Gives(3),
          Seek(-4, 1).Gives(-1).At(3),
          Seek(-1, 0).Gives(-1).At(3),
          Seek(5, 1).Gives(8)}},
        {"CutHeaderIsNotFound", Text("abcd\x03\x00\x00"),
         {NotFound(Descend(0, 0))}},
        {"HeaderEndingTheFileIsFound", Header("abcd", 0),
         {Descend(0, 0).At(8).Record("abcd", 0, nullptr, 8),
          Read(4).At(8)}},
        {"HeaderCutByTheEndOfFileIsNotFound",
         Cat({Header("RIFF", 100), Text("WAVE"), Chunk({"fmt ", Text("ab")}), Text("data\x04")}),
         {Descend(0, MMIO_FINDRIFF, "WAVE").Record("RIFF", 100, "WAVE", 8),
          NotFound(Descend(1, MMIO_FINDCHUNK, "data", 0))}},
        {"ListWhoseTypeTheEndCutsIsNotFound",
         Cat({Header("RIFF", 100), Text("WAVE"), Header("LIST", 4), Text("IN")}),
         {Descend(0, MMIO_FINDRIFF, "WAVE"),
          NotFound(Descend(1, 0, nullptr, 0)),
          Seek(12, 0).Gives(12),
          NotFound(Descend(1, MMIO_FINDLIST, "IN\0\0", 0))}},
        // The form ends at 26, in the middle of the data chunk's header at 22.
        {"HeaderCrossingTheParentsEndIsNotFound",
         Cat({Header("RIFF", 18), Text("WAVE"), Chunk({"fmt ", Text("ab")}),
              Chunk({"data", Text("wxyz")})}),
         {Descend(0, MMIO_FINDRIFF, "WAVE"),
          NotFound(Descend(1, MMIO_FINDCHUNK, "data", 0)),
          Seek(12, 0).Gives(12),
          Descend(1, MMIO_FINDCHUNK, "data").At(30).Record("data", 4, nullptr, 30)}},
        {"SizeRunningPastTheEnd",
         Cat({Header("RIFF", 40), Text("WAVE"), Header("fmt ", 100), Text("ab")}),
         {Descend(0, MMIO_FINDRIFF, "WAVE"),
          NotFound(Descend(1, MMIO_FINDCHUNK, "data", 0)),
          Seek(12, 0).Gives(12),
          Descend(1, 0, nullptr, 0).At(20).Record("fmt ", 100, nullptr, 20),
          Read(100, Text("ab")),
          Ascend(1).At(120)}},
        // 20 + 0xFFFFFFF8 is 12 in 32 bits: a wrapping skip would find abcd again, for ever.
        {"SizeNearTheTopDoesNotWrapBackwards",
         Cat({Header("RIFF", 0x7FFFFFF0), Text("WAVE"), Header("abcd", 0xFFFFFFF8),
              Header("xyzw", 4), Text("1234")}),
         {Descend(0, MMIO_FINDRIFF, "WAVE").Record("RIFF", 0x7FFFFFF0, "WAVE", 8),
          NotFound(Descend(1, MMIO_FINDCHUNK, "xyzw", 0)),
          Seek(12, 0).Gives(12),
          Descend(1, 0, nullptr, 0).At(20).Record("abcd", 0xFFFFFFF8, nullptr, 20),
          Ascend(1).Gives(MMIOERR_CANNOTSEEK)}},
        {"LargestSizesAreReportedButNotSkipped",
         Cat({Header("RIFF", 0xFFFFFFFF), Text("WAVE"), Header("abcd", 0xFFFFFFFF),
              Text("xyzw")}),
         {Descend(0, 0).Record("RIFF", 0xFFFFFFFF, "WAVE", 8),
          NotFound(Descend(1, MMIO_FINDCHUNK, "xyzw", 0)),
          Seek(12, 0).Gives(12),
          Descend(1, MMIO_FINDCHUNK, "abcd", 0).Record("abcd", 0xFFFFFFFF, nullptr, 20),
          Ascend(1).Gives(MMIOERR_CANNOTSEEK),
          Ascend(0).Gives(MMIOERR_CANNOTSEEK)}},
        {"CreatedChunksGetTheirSizesAndPads", {},
         {Create(0, MMIO_CREATERIFF, "WAVE", 0).At(12).Record("RIFF", 0, "WAVE", 8, MMIO_DIRTY),
          Create(1, 0, "fmt ", 0).At(20).Record("fmt ", 0, nullptr, 20, MMIO_DIRTY),
          Write(Text("abc")),
          Ascend(1).At(24).Record("fmt ", 3, nullptr, 20),
          // Created with its final size: nothing to rewrite, the pad still comes.
          Create(1, 0, "data", 5).At(32).Record("data", 5, nullptr, 32, MMIO_DIRTY),
          Write(Text("hello")),
          Ascend(1).At(38).Record("data", 5, nullptr, 32),
          Create(1, MMIO_CREATELIST, "INFO", 77).At(50).Record("LIST", 77, "INFO", 46, MMIO_DIRTY),
          Create(2, 0, "ISBJ", 1).At(58),
          Write(Text("q")),
          Ascend(2).At(60).Record("ISBJ", 1, nullptr, 58),
          Ascend(1).At(60).Record("LIST", 14, "INFO", 46),
          Ascend(0).At(60).Record("RIFF", 52, "WAVE", 8)},
         Riff("WAVE", {{"fmt ", Text("abc")},
                       {"data", Text("hello")},
                       {"LIST", Form("INFO", {{"ISBJ", Text("q")}})}})},
        {"ChunkAppendedToAForm", Riff("WAVE", {{"fmt ", Text("ab")}}),
         {Descend(0, MMIO_FINDRIFF, "WAVE"),
          Seek(0, 2).Gives(22),
          Create(1, 0, "data", 0),
          Write(Text("xyz")),
          Ascend(1).At(34).Record("data", 3, nullptr, 30),
          SetDirty(0),
          Ascend(0).At(34).Record("RIFF", 26, "WAVE", 8)},
         Riff("WAVE", {{"fmt ", Text("ab")}, {"data", Text("xyz")}})},
        {"DirtyShrinkToOddWritesSizeAndPad", Cat({Header("abcd", 3), Text("123")}),
         {Descend(0, 0), Seek(1, 1).Gives(9), SetDirty(0),
          Ascend(0).At(10).Record("abcd", 1, nullptr, 8)},
         Cat({Header("abcd", 1), Text("1"), {0}, Text("3")})},
        {"DirtyShrinkToEvenWritesSizeOnly", Cat({Header("abcd", 3), Text("123")}),
         {Descend(0, 0), Seek(2, 1).Gives(10), SetDirty(0),
          Ascend(0).At(10).Record("abcd", 2, nullptr, 8)},
         Cat({Header("abcd", 2), Text("123")})},
        {"DirtyGrowWritesSizeAndPad", Cat({Header("abcd", 3), Text("123")}),
         {Descend(0, 0), Seek(3, 1).Gives(11), Write(Text("45")), SetDirty(0),
          Ascend(0).At(14).Record("abcd", 5, nullptr, 8)},
         Cat({Header("abcd", 5), Text("12345"), {0}})},
        {"DirtyUnchangedOddAtTheEndGetsItsPad", Cat({Header("abcd", 3), Text("123")}),
         {Descend(0, 0), Seek(3, 1).Gives(11), SetDirty(0),
          Ascend(0).At(12).Record("abcd", 3, nullptr, 8)},
         Cat({Header("abcd", 3), Text("123"), {0}})},
        {"DirtyUnchangedOddZeroesTheByteBehind",
         Cat({Header("abcd", 3), Text("123Q"), Header("efgh", 0)}),
         {Descend(0, 0), Seek(3, 1).Gives(11), SetDirty(0),
          Ascend(0).At(12),
          Descend(1, 0).Record("efgh", 0, nullptr, 20)},
         Cat({Header("abcd", 3), Text("123"), {0}, Header("efgh", 0)})},
        {"WritePastTheEndFillsTheGapWithZeros", Text("xyz"),
         {Seek(5, 0).Gives(5), Write(Text("ZZ")).At(7)},
         Cat({Text("xyz"), {0, 0}, Text("ZZ")})},
        {"ReadOnlyFileRefusesWrites", Cat({Header("abcd", 3), Text("123")}),
         {Write(Text("a")).Gives(-1),
          Seek(0, 0),
          Create(0, 0, "efgh", 0).Gives(MMIOERR_CANNOTWRITE),
          Seek(0, 0),
          Descend(0, 0),
          Seek(3, 1).Gives(11),
          SetDirty(0),
          Ascend(0).Gives(MMIOERR_CANNOTWRITE)},
         {}, true},
    };
    return scenarios;
}

struct FourCCRow {
    const char *psz;
    FOURCC fcc;
};

inline const std::vector<FourCCRow> &FourCCRows()
{
    static const std::vector<FourCCRow> rows = {
        {"fmt ", mmioFOURCC('f', 'm', 't', ' ')},
        {"data", mmioFOURCC('d', 'a', 't', 'a')},
        {"Fmt ", mmioFOURCC('F', 'm', 't', ' ')},  // case kept
        {"ab", mmioFOURCC('a', 'b', ' ', ' ')},
        {"", mmioFOURCC(' ', ' ', ' ', ' ')},
        {"abcdef", mmioFOURCC('a', 'b', 'c', 'd')},
    };
    return rows;
}

// ---------------------------------------------------------------------------------------------
// Files other writers leave: recorders writing to a pipe, and files past 2 and 4 GiB.

// Sizes a writer that cannot seek back leaves in its RIFF and data headers.
constexpr DWORD kSizeUnknown = 0xFFFFFFFF;

// A PCM wave file as a recorder writing to a pipe leaves it: the RIFF and data sizes never
// written back, the chunks before the data, then the samples to the end of the file.
inline Bytes PipeWrittenWave(std::initializer_list<ChunkRow> before, const Bytes &samples)
{
    return Cat({Header("RIFF", kSizeUnknown), Text("WAVE"), vxtest::Chunks(before),
                Header("data", kSizeUnknown), samples});
}

// 16-bit mono PCM at 22050 Hz: the fmt chunk's data.
inline Bytes PcmFmtData()
{
    return vxtest::FmtBytes(vxtest::PcmWaveFormat(1, 22050, 16));
}

constexpr unsigned long long k2GiB = 0x80000000ull;
constexpr unsigned long long k4GiB = 0x100000000ull;

// A file of cbTotal bytes that begins with head, the rest a hole, so that files past 2 and
// 4 GiB cost no disk and no time; false when it cannot be made.
inline bool WriteSparseFile(const std::string &path, const Bytes &head, unsigned long long cbTotal)
{
#ifdef _WIN32
    HANDLE h = CreateFileA(path.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE)
        return false;
    DWORD cb = 0;
    LARGE_INTEGER li;
    li.QuadPart = LONGLONG(cbTotal);
    bool fOk = WriteFile(h, head.data(), DWORD(head.size()), &cb, nullptr) && cb == head.size() &&
               SetFilePointerEx(h, li, nullptr, FILE_BEGIN) && SetEndOfFile(h);
    return CloseHandle(h) && fOk;
#else
    FILE *f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    bool fOk = std::fwrite(head.data(), 1, head.size(), f) == head.size() && std::fflush(f) == 0 &&
               ftruncate(fileno(f), off_t(cbTotal)) == 0;
    return std::fclose(f) == 0 && fOk;
#endif
}

// The first cb bytes of a file (fewer at its end) and its length in 64 bits (-1 when unknown):
// what a refused rewrite of a big file must leave as it was.
inline Bytes ReadFileHead(const std::string &path, size_t cb)
{
    Bytes b(cb);
    FILE *f = std::fopen(path.c_str(), "rb");
    if (!f)
        return {};
    b.resize(std::fread(b.data(), 1, cb, f));
    std::fclose(f);
    return b;
}

inline long long FileLength(const std::string &path)
{
#ifdef _WIN32
    WIN32_FILE_ATTRIBUTE_DATA fad;
    if (!GetFileAttributesExA(path.c_str(), GetFileExInfoStandard, &fad))
        return -1;
    return (long long)(ULONGLONG(fad.nFileSizeHigh) << 32 | fad.nFileSizeLow);
#else
    struct stat st;
    return stat(path.c_str(), &st) == 0 ? (long long)st.st_size : -1;
#endif
}

// The head of a recording past 4 GiB as long recordings are written: the RIFF size never
// written back, a data size that wrapped, the samples' first bytes.
inline Bytes LongRecordingHead()
{
    Bytes samples(984);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = BYTE(i * 7);
    return Cat({Header("RIFF", kSizeUnknown), Text("WAVE"), Chunk({"fmt ", PcmFmtData()}),
                Header("data", 0xFFFFFFF0), samples});
}

} // namespace riff_cases
