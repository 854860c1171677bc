// Wave files with annotations, bitmaps, and the update cases that the native suite (the core
// over memory and POSIX files) and the Wine suite (the DLL, a host's dialog and real files)
// both run: each a file before, what changes, and the file after, byte for byte.
#pragma once
#include <cstring>
#include <ostream>
#include <string>
#include <vector>

#include "riff_io_cases.h"
#include "wave_builder.h"

namespace annot_cases {

using vxtest::Bytes;
using vxtest::Cat;
using vxtest::ChunkRow;
using vxtest::Chunks;
using vxtest::Header;
using vxtest::LE16;
using vxtest::LE32;
using vxtest::Text;

inline Bytes Wave(const std::vector<ChunkRow> &rows)
{
    return vxtest::WaveFile(rows);
}

// 16-bit mono PCM at 8000 Hz.
// Where the file's RIFF WAVE form begins (0 when it has none).
inline size_t WaveFormStart(const Bytes &file)
{
    for (size_t i = 0; i + 12 <= file.size(); ++i)
        if (!std::memcmp(&file[i], "RIFF", 4) && !std::memcmp(&file[i + 8], "WAVE", 4))
            return i;
    return 0;
}

inline ChunkRow Fmt()
{
    return {"fmt ", vxtest::FmtBytes(vxtest::PcmWaveFormat(1, 8000, 16))};
}

// cb sample bytes counting up from seed, so that a moved byte shows.
inline ChunkRow Data(size_t cb, BYTE bSeed = 0)
{
    Bytes b(cb);
    for (size_t i = 0; i < cb; ++i)
        b[i] = BYTE(bSeed + i * 7 + (i >> 8));
    return {"data", b};
}

inline ChunkRow Disp(DWORD dwFormat, const Bytes &data)
{
    return {"DISP", Cat({LE32(dwFormat), data})};
}

inline ChunkRow Label(const char *psz)
{
    return Disp(1, Text(psz));
}

inline ChunkRow Picture(const Bytes &dib)
{
    return Disp(8, dib);
}

inline ChunkRow Info(const std::vector<ChunkRow> &items)
{
    return {"LIST", Cat({Text("INFO"), Chunks(items)})};
}

inline ChunkRow Item(const char *pszId, const char *pszText)
{
    return {pszId, Text(pszText)};
}

// A 40-byte bitmap header; the colour table and the bits follow it in the callers' bytes.
struct InfoHeader {
    LONG cx = 8, cy = 2;
    WORD wBits = 1;
    DWORD dwCompression = 0;
    DWORD cbImage = 0;
    DWORD nClrUsed = 0;
    DWORD cbHeader = 40;  // a longer one is padded with zeros
};

inline Bytes InfoHeaderBytes(const InfoHeader &h)
{
    Bytes b = Cat({LE32(h.cbHeader), LE32(DWORD(h.cx)), LE32(DWORD(h.cy)), LE16(1), LE16(h.wBits),
                   LE32(h.dwCompression), LE32(h.cbImage), LE32(2835), LE32(2835), LE32(h.nClrUsed),
                   LE32(0)});
    b.resize(h.cbHeader, 0);
    return b;
}

inline Bytes CoreHeaderBytes(WORD cx, WORD cy, WORD wBits)
{
    return Cat({LE32(12), LE16(cx), LE16(cy), LE16(1), LE16(wBits)});
}

// Bytes of a row of cx pixels of wBits each, padded to 32 bits.
inline size_t RowBytes(LONG cx, WORD wBits)
{
    return (size_t(cx) * wBits + 31) / 32 * 4;
}

// Two small pictures for the update cases: 1 bit, 8 x 2 (56 bytes), and 4 bits, 3 x 3 in the
// core layout (72 bytes, even), each with its biSizeImage or rows so that its sized length is
// its length.
inline Bytes PictureA()
{
    InfoHeader h;
    h.cbImage = 8;
    return Cat({InfoHeaderBytes(h), {0, 0, 0, 0, 255, 255, 255, 0}, {0xA5, 0, 0, 0, 0x5A, 0, 0, 0}});
}

inline Bytes PictureB()
{
    Bytes table;
    for (int i = 0; i < 16; ++i)
        table.insert(table.end(), {BYTE(i * 16), BYTE(255 - i * 16), BYTE(i * 5)});
    return Cat(
        {CoreHeaderBytes(3, 3, 4), table, {0x12, 0x30, 0, 0, 0x45, 0x60, 0, 0, 0x78, 0x90, 0, 0}});
}

enum class PictureChange { Kept, Cleared, SetA, SetB };

struct UpdateCase {
    const char *pszName;
    Bytes before;
    const char *pszLabel;        // null: the field keeps the old text
    const char *pszDescription;  // likewise
    PictureChange picture;
    Bytes after;  // the whole file; the form ends where its RIFF size says
};

inline void PrintTo(const UpdateCase &c, std::ostream *pos)
{
    *pos << c.pszName;
}

inline Bytes PictureBytes(PictureChange p)
{
    return p == PictureChange::SetA ? PictureA() : p == PictureChange::SetB ? PictureB() : Bytes{};
}

// The cases that pass through the whole update. The changes always come in the order label,
// picture, description.
inline const std::vector<UpdateCase> &UpdateCases()
{
    using P = PictureChange;
    static const Bytes tail = vxtest::Chunk({"tail", Text("TAIL!")});
    static const std::vector<UpdateCase> cases = {
        {"NothingChanged", Wave({Fmt(), Label("lab"), Data(10)}), nullptr, nullptr, P::Kept,
         Wave({Fmt(), Label("lab"), Data(10)})},
        {"LabelAppendedBehindTheLastChunk", Wave({Fmt(), Data(10)}), "abc", nullptr, P::Kept,
         Wave({Fmt(), Data(10), Label("abc")})},
        {"LabelReplacedWhereItStands", Wave({Fmt(), Label("old"), Data(10)}), "a longer label",
         nullptr, P::Kept, Wave({Fmt(), Label("a longer label"), Data(10)})},
        {"LabelShortened", Wave({Fmt(), Label("a longer label"), Data(10)}), "abc", nullptr,
         P::Kept, Wave({Fmt(), Label("abc"), Data(10)})},
        {"LabelClearedTakesItsChunkAway", Wave({Fmt(), Label("old"), Data(10)}), "", nullptr,
         P::Kept, Wave({Fmt(), Data(10)})},
        {"ClearedLabelOfAFileWithoutOne", Wave({Fmt(), Data(10)}), "", nullptr, P::Kept,
         Wave({Fmt(), Data(10)})},
        {"FirstOfTwoLabelsReplaced", Wave({Label("A"), Data(4), Label("B")}), "C", nullptr, P::Kept,
         Wave({Label("C"), Data(4), Label("B")})},
        {"LabelChunkWithoutTextIsNotReplaced", Wave({Label(""), Data(4)}), "x", nullptr, P::Kept,
         Wave({Label(""), Data(4), Label("x")})},
        {"OtherClipboardFormatsStay", Wave({Disp(2, Text("metafile")), Data(4)}), "x", nullptr,
         P::Kept, Wave({Disp(2, Text("metafile")), Data(4), Label("x")})},
        {"PictureAppended", Wave({Fmt(), Data(6)}), nullptr, nullptr, P::SetB,
         Wave({Fmt(), Data(6), Picture(PictureB())})},
        {"PictureReplacedBetweenLabels", Wave({Label("a"), Picture(PictureA()), Label("b")}),
         nullptr, nullptr, P::SetB, Wave({Label("a"), Picture(PictureB()), Label("b")})},
        {"PictureRemovedWhenNoneIsCurrent", Wave({Picture(PictureA()), Data(6)}), nullptr, nullptr,
         P::Cleared, Wave({Data(6)})},
        {"NoPictureToRemove", Wave({Fmt(), Data(6)}), nullptr, nullptr, P::Cleared,
         Wave({Fmt(), Data(6)})},
        {"DescriptionAppendedAsANewList", Wave({Fmt(), Data(10)}), nullptr, "subject", P::Kept,
         Wave({Fmt(), Data(10), Info({Item("ISBJ", "subject")})})},
        {"DescriptionReplacedAmongTheOtherItems",
         Wave({Fmt(), Info({Item("INAM", "title"), Item("ISBJ", "old"), Item("ICMT", "c")}),
               Data(10)}),
         nullptr, "a new subject", P::Kept,
         Wave({Fmt(), Info({Item("INAM", "title"), Item("ISBJ", "a new subject"), Item("ICMT", "c")}),
               Data(10)})},
        {"DescriptionRemovedFromAmongTheOtherItems",
         Wave({Fmt(), Info({Item("INAM", "title"), Item("ISBJ", "old"), Item("ICMT", "c")}),
               Data(10)}),
         nullptr, "", P::Kept,
         Wave({Fmt(), Info({Item("INAM", "title"), Item("ICMT", "c")}), Data(10)})},
        {"ListLeftEmptyIsRemoved", Wave({Fmt(), Info({Item("ISBJ", "old")}), Data(10)}), nullptr,
         "", P::Kept, Wave({Fmt(), Data(10)})},
        {"DescriptionAddedAtTheEndOfAListWithoutOne",
         Wave({Fmt(), Info({Item("INAM", "title"), Item("ICMT", "c")}), Data(10)}), nullptr, "subj",
         P::Kept,
         Wave({Fmt(), Info({Item("INAM", "title"), Item("ICMT", "c"), Item("ISBJ", "subj")}),
               Data(10)})},
        {"OnlyTheFirstInfoListCounts",
         Wave({Info({Item("INAM", "t")}), Data(4), Info({Item("ISBJ", "second")})}), nullptr, "d",
         P::Kept,
         Wave({Info({Item("INAM", "t"), Item("ISBJ", "d")}), Data(4),
               Info({Item("ISBJ", "second")})})},
        {"OtherListTypesArePassedOver",
         Wave({{"LIST", Cat({Text("adtl"), vxtest::Chunk({"ISBJ", Text("no")})})}, Data(4)}),
         nullptr, "yes", P::Kept,
         Wave({{"LIST", Cat({Text("adtl"), vxtest::Chunk({"ISBJ", Text("no")})})},
               Data(4),
               Info({Item("ISBJ", "yes")})})},
        {"AllThreeInAFileWithoutAnnotations", Wave({Fmt(), Data(10)}), "label", "description",
         P::SetA,
         Wave({Fmt(), Data(10), Label("label"), Picture(PictureA()),
               Info({Item("ISBJ", "description")})})},
        {"AllThreeReplaced",
         Wave({Fmt(), Label("old label"), Picture(PictureA()),
               Info({Item("ISBJ", "old description"), Item("ISFT", "x")}), Data(30)}),
         "new", "the new description", P::SetB,
         Wave({Fmt(), Label("new"), Picture(PictureB()),
               Info({Item("ISBJ", "the new description"), Item("ISFT", "x")}), Data(30)})},
        {"AllThreeRemoved",
         Wave({Fmt(), Label("old label"), Picture(PictureA()), Info({Item("ISBJ", "old")}),
               Data(30)}),
         "", "", P::Cleared, Wave({Fmt(), Data(30)})},
        // Behind the form: appends go to the form's end and what lies behind moves along.
        {"AppendBeforeBytesBehindTheForm", Cat({Wave({Fmt(), Data(10)}), tail}), "ab", "subject",
         P::Kept,
         Cat({Wave({Fmt(), Data(10), Label("ab"), Info({Item("ISBJ", "subject")})}), tail})},
        {"ShortenedFormKeepsTheBytesBehindIt",
         Cat({Wave({Fmt(), Label("a long label"), Data(10)}), tail}), "", nullptr, P::Kept,
         Cat({Wave({Fmt(), Data(10)}), tail})},
        // An odd last chunk without its pad, counted or not by the RIFF size.
        {"OddFormWithoutPadGetsOne",
         Cat({Header("RIFF", 4 + 8 + 3), Text("WAVEdata"), LE32(3), Text("xyz")}), "ab", nullptr,
         P::Kept, Wave({{"data", Text("xyz")}, Label("ab")})},
        {"OddFormPadTakenByTheAppend",
         Cat({Header("RIFF", 4 + 8 + 3), Text("WAVEdata"), LE32(3), Text("xyz"), {0}}), "ab",
         nullptr, P::Kept, Wave({{"data", Text("xyz")}, Label("ab")})},
        // A RIFF size past the file's end: the form is what the file holds.
        {"FormCutShortByTheFile", Cat({Header("RIFF", 1000), Text("WAVE"), Chunks({Data(6)})}),
         "ab", nullptr, P::Kept, Wave({Data(6), Label("ab")})},
        {"FormFoundBehindALeadingChunk",
         Cat({vxtest::Chunk({"JUNK", Text("xx")}), Wave({Data(4)})}), "ab", nullptr, P::Kept,
         Cat({vxtest::Chunk({"JUNK", Text("xx")}), Wave({Data(4), Label("ab")})})},
    };
    return cases;
}

}  // namespace annot_cases
