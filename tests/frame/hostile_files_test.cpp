// The readers and writers of the core over files that other writers leave: wave files that a
// recorder wrote to a pipe (RIFF and data sizes never written back) and files past 2 and 4 GiB
// (sparse, so that they cost no disk). Readers take what such a file holds; a rewrite that
// cannot be done right refuses before it writes, leaving the file byte for byte as it was.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>

#include <unistd.h>

#include <vxwflt.h>

#include "acm/wave_scan.h"
#include "annotations/annot_lookup.h"
#include "annotations/annot_update.h"
#include "chunks/chunk_store.h"
#include "common/annot_cases.h"
#include "common/mem_file.h"
#include "frame/library_state.h"
#include "frame/riff_toolkit.h"
#include "voc/voc_export.h"

using namespace riff_cases;

namespace {

using vxtest::MemFile;

Bytes Samples(size_t cb)
{
    Bytes b(cb);
    for (size_t i = 0; i < cb; ++i)
        b[i] = BYTE(i * 13 + 5);
    return b;
}

const ChunkRow kFmt = {"fmt ", PcmFmtData()};
const ChunkRow kInfo = {"LIST", Form("INFO", {{"ISBJ", Text("hi")}})};
const ChunkRow kLabel = {"DISP", Cat({LE32(1), Text("lab")})};

// fmt, LIST INFO, a label, then 1001 bytes of samples to the end of the file.
Bytes PipeFile()
{
    return PipeWrittenWave({kFmt, kInfo, kLabel}, Samples(1001));
}

// A folder of its own for the big files, removed with them.
class BigFileTest : public testing::Test {
protected:
    void SetUp() override
    {
        char szDir[] = "/tmp/vxbigXXXXXX";
        ASSERT_NE(mkdtemp(szDir), nullptr);
        dir_ = szDir;
    }
    void TearDown() override
    {
        for (const std::string &path : files_)
            unlink(path.c_str());
        rmdir(dir_.c_str());
    }
    std::string Sparse(const char *pszName, const Bytes &head, unsigned long long cb)
    {
        const std::string path = dir_ + "/" + pszName;
        files_.push_back(path);
        EXPECT_TRUE(WriteSparseFile(path, head, cb)) << path;
        return path;
    }

private:
    std::string dir_;
    std::vector<std::string> files_;
};

}  // namespace

// The walk of the toolkit: a size left unknown ends with the file and is marked; a header past
// the platform's last position is out of reach, not the end of the form.
TEST(RiffCursor, EndsWithTheFileAndSaysWhatLiesOutOfReach)
{
    MemFile pipe(PipeFile());
    riff::Found form, f;
    riff::Cursor c;
    ASSERT_EQ(riff::FindWaveForm(pipe.get(), RiffFileSize(pipe.get()), &form, &c), riff::STEP_FOUND);
    EXPECT_TRUE(form.fOverrun);
    EXPECT_EQ(c.llLimit, (long long)PipeFile().size());
    const char *const apszIds[] = {"fmt ", "LIST", "DISP", "data"};
    for (const char *pszId : apszIds) {
        ASSERT_EQ(riff::NextChunk(&c, &f), riff::STEP_FOUND) << pszId;
        EXPECT_EQ(f.ck.ckid, Id(pszId));
        EXPECT_EQ(f.fOverrun, pszId[0] == 'd') << pszId;
    }
    EXPECT_EQ(f.llDataEnd, (long long)PipeFile().size());
    EXPECT_EQ(riff::NextChunk(&c, &f), riff::STEP_END);
    EXPECT_TRUE(c.fOverrun);

    // A data chunk that ends past 2 GiB in a file that goes on behind it.
    const Bytes head = Cat(
        {Header("RIFF", 0xC0000000), Text("WAVE"), Chunk(kFmt), Header("data", 0x90000000)});
    MemFile big(head);
    // As though the file's length were what its form's size says.
    ASSERT_EQ(riff::FindWaveForm(big.get(), 0xC0000008, &form, &c), riff::STEP_FOUND);
    ASSERT_EQ(riff::NextChunk(&c, &f), riff::STEP_FOUND);
    ASSERT_EQ(riff::NextChunk(&c, &f), riff::STEP_FOUND);
    EXPECT_EQ(riff::NextChunk(&c, &f), riff::STEP_TOO_LARGE);
}

// Each reader takes the samples and chunks the file holds, where the sizes would send it past
// the end of the file or wrap.
TEST(PipeWrittenFile, ReadersTakeWhatTheFileHolds)
{
    const Bytes file = PipeFile();
    {
        MemFile src(file), dst({});
        WAVEFORMATEX wfx = {1, 1, 22050, 44100, 2, 16, 0};
        WaveOutput wo;
        EXPECT_EQ(BeginWaveOutput(src.get(), dst.get(), &wfx, sizeof wfx, &wo), 0u) << "ACM";
        EXPECT_EQ(wo.cbData, 1001u);
        CloseWaveOutput(dst.get(), &wo);
    }
    {
        MemFile wave(file), voice({});
        PCMWAVEFORMAT pwf = {{1, 1, 22050, 44100, 2}, 16};
        DWORD cbData = 0;
        EXPECT_EQ(WriteVoiceStart(wave.get(), voice.get(), &pwf, &cbData), 0) << "voice export";
        EXPECT_EQ(cbData, 1001u);
        EXPECT_EQ(CopyWaveData(wave.get(), voice.get(), &pwf, cbData, nullptr), 0);
        const Bytes out = voice.Contents();
        ASSERT_EQ(out.size(), 26u + 16 + 1001 + 1);
        EXPECT_EQ(Show(Bytes(out.begin() + 42, out.end() - 1)), Show(Samples(1001)));
    }
    {
        MemFile src(file), store({});
        WORD wUnknown = 9;
        EXPECT_EQ(PreserveChunks(src.get(), store.get(), &wUnknown), VXERR_NONE) << "preserve";
        EXPECT_EQ(wUnknown, 0);
        EXPECT_EQ(Show(store.Contents()), Show(Riff("WAVE", {kInfo, kLabel})));
    }
    {
        MemFile src(file);
        char sz[64];
        EXPECT_EQ(LookupLabel(src.get(), sz, 63), VXERR_NONE);
        EXPECT_STREQ(sz, "lab");
        EXPECT_EQ(LookupDescription(src.get(), sz, 63), VXERR_NONE);
        EXPECT_STREQ(sz, "hi");
    }
}

// A new chunk behind a chunk that runs past the end of the file would lie within that chunk,
// where no reader finds it: such a rewrite is refused and the file left as it was. Chunks
// before the samples are still replaced and removed.
TEST(PipeWrittenFile, NothingIsAppendedBehindTheSamples)
{
    const Bytes dib = Cat({LE32(40), Bytes(44, 0x5A)});
    const AnnotPicture picture = {dib.data(), DWORD(dib.size())};
    const Bytes cut = [] {
        Bytes b = Riff("WAVE", {kFmt, {"data", Samples(100)}});
        b.resize(b.size() - 30);
        return b;
    }();
    const Bytes noLabel = PipeWrittenWave({kFmt}, Samples(1001));
    const struct {
        const char *pszWhat;
        Bytes file;
        AnnotKind kind;
        const char *pszText;
    } refused[] = {
        {"picture behind pipe samples", PipeFile(), ANNOT_PICTURE, nullptr},
        {"label behind pipe samples", noLabel, ANNOT_LABEL, "new"},
        {"description behind pipe samples", noLabel, ANNOT_DESCRIPTION, "new"},
        {"label behind cut samples", cut, ANNOT_LABEL, "new"},
    };
    for (const auto &row : refused) {
        MemFile f(row.file);
        EXPECT_EQ(RewriteAnnotation(f.get(), row.kind, row.pszText, picture), VXERR_UNFINISHED)
            << row.pszWhat;
        EXPECT_EQ(Show(f.Contents()), Show(row.file)) << row.pszWhat;
    }

    MemFile f(PipeFile());
    EXPECT_EQ(RewriteAnnotation(f.get(), ANNOT_LABEL, "longer label"), VXERR_NONE);
    EXPECT_EQ(RewriteAnnotation(f.get(), ANNOT_DESCRIPTION, ""), VXERR_NONE);
    // The form's size now says where the file ends; the samples' stays unknown.
    const Bytes relabelled = Cat({Header("RIFF", DWORD(PipeFile().size() - 8 + 8 - 22)),
                                  Text("WAVE"), Chunk(kFmt),
                                  Chunk({"DISP", Cat({LE32(1), Text("longer label")})}),
                                  Header("data", kSizeUnknown), Samples(1001)});
    EXPECT_EQ(Show(f.Contents()), Show(relabelled));

    MemFile store(Riff("WAVE", {kInfo})), dst(noLabel);
    EXPECT_EQ(RestoreChunks(store.get(), dst.get()), VXERR_FILEUNFINISHED);
    EXPECT_EQ(Show(dst.Contents()), Show(noLabel));
}

// Files past 2 GiB cannot be rewritten through 32-bit positions, and past 4 GiB the platform's
// positions wrap onto the samples: every rewrite refuses before writing, and the lookups say
// why they cannot look.
TEST_F(BigFileTest, RewritesRefuseFilesPastTwoGiB)
{
    const Bytes head = LongRecordingHead();
    const Bytes dib = Cat({LE32(40), Bytes(44, 0x5A)});
    const AnnotPicture picture = {dib.data(), DWORD(dib.size())};
    for (unsigned long long cb : {k2GiB + 1028, k4GiB + 1028}) {
        SCOPED_TRACE(testing::Message() << cb << " bytes");
        const std::string path = Sparse("long.wav", head, cb);
        HMMIO hmmio = RiffOpen(path.c_str(), MMIO_READWRITE);
        ASSERT_NE(hmmio, nullptr);
        EXPECT_EQ(RiffFileSize(hmmio), (long long)cb);
        EXPECT_EQ(RewriteAnnotation(hmmio, ANNOT_LABEL, "x"), VXERR_TOOLARGE);
        EXPECT_EQ(RewriteAnnotation(hmmio, ANNOT_PICTURE, nullptr, picture), VXERR_TOOLARGE);
        EXPECT_EQ(RewriteAnnotation(hmmio, ANNOT_DESCRIPTION, "x"), VXERR_TOOLARGE);
        char sz[8];
        EXPECT_EQ(LookupLabel(hmmio, sz, 7), VXERR_TOOLARGE);
        void *pv = &pv;
        DWORD cbPicture = 1;
        EXPECT_EQ(LookupPicture(hmmio, &pv, &cbPicture), VXERR_TOOLARGE);
        EXPECT_EQ(pv, nullptr);
        MemFile store(Riff("WAVE", {kInfo}));
        EXPECT_EQ(RestoreChunks(store.get(), hmmio), VXERR_FILETOOLARGE);
        RiffClose(hmmio, 0);
        EXPECT_EQ(FileLength(path), (long long)cb);
        Bytes want = head;
        want.resize(65536, 0);
        EXPECT_EQ(Show(ReadFileHead(path, 65536)), Show(want));
    }
}

// A source whose chunks go on past 2 GiB: what lies behind is out of reach, which Preserve
// says instead of keeping nothing.
TEST_F(BigFileTest, PreserveSaysWhatItCannotReach)
{
    const DWORD cbData = 0x90000000;
    const Bytes head = Cat({Header("RIFF", 4 + 24 + 8 + cbData + 20), Text("WAVE"), Chunk(kFmt),
                            Header("data", cbData)});
    const std::string path = Sparse("big.wav", head, 12 + 24 + 8 + cbData + 20);
    HMMIO hmmio = RiffOpen(path.c_str(), MMIO_READ);
    ASSERT_NE(hmmio, nullptr);
    MemFile store({});
    WORD wUnknown = 0;
    EXPECT_EQ(PreserveChunks(hmmio, store.get(), &wUnknown), VXERR_FILETOOLARGE);
    RiffClose(hmmio, 0);
}

// The other places where an appended chunk would vanish: behind a header the form's end cuts
// short (it would finish that header), and behind a chunk that runs past the form's end inside
// the file (it would lie within that chunk). The chunk restore and the annotation rewrite both
// refuse and leave the file as it was.
TEST(DamagedForm, NothingIsAppendedWhereNoReaderFindsIt)
{
    const Bytes fmt = Chunk(kFmt);
    const Bytes cutHeader = Cat(
        {Header("RIFF", DWORD(4 + fmt.size() + 5)), Text("WAVE"), fmt, Text("LIST"), Bytes{9}});
    const Bytes pastForm = Cat({Header("RIFF", DWORD(4 + fmt.size() + 8 + 4)), Text("WAVE"), fmt,
                                Header("junk", 20), Bytes(20, 0x77)});
    const struct {
        const char *pszWhat;
        Bytes file;
        WORD wRestore, wRewrite;
    } rows[] = {
        {"header cut by the form's end", cutHeader, VXERR_FILEUNFINISHED, VXERR_UNFINISHED},
        {"chunk past the form's end", pastForm, VXERR_CANNOTREAD, VXERR_READ},
    };
    for (const auto &row : rows) {
        MemFile store(Riff("WAVE", {kInfo})), dst(row.file);
        EXPECT_EQ(RestoreChunks(store.get(), dst.get()), row.wRestore) << row.pszWhat;
        EXPECT_EQ(Show(dst.Contents()), Show(row.file)) << row.pszWhat;
        MemFile f(row.file);
        EXPECT_EQ(RewriteAnnotation(f.get(), ANNOT_LABEL, "new"), row.wRewrite) << row.pszWhat;
        EXPECT_EQ(Show(f.Contents()), Show(row.file)) << row.pszWhat;
    }
}
