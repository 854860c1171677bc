// Arbitrary bytes as a voice file, through the block reader and the import's steps: the walk
// of the block routines, which the chain reader's table must match block for block and code
// for code, the total of the chosen blocks (all of them, and a selection taken from the
// input), and the copy into a memory wave file. Every walk must end, and a copy that ends
// without a failure must leave a consistent wave file.
#include <cstring>
#include <vector>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "frame/riff_io.h"
#include "fuzz_target.h"
#include "voc/voc_blocks.h"
#include "voc/voc_import.h"

namespace {

[[noreturn]] void Fail(const char *pszWhat)
{
    std::fprintf(stderr, "voc_reader_fuzz: %s\n", pszWhat);
    std::abort();
}

DWORD LE32(const BYTE *pb)
{
    return DWORD(pb[0]) | DWORD(pb[1]) << 8 | DWORD(pb[2]) << 16 | DWORD(pb[3]) << 24;
}

struct WalkedBlock {
    BYTE bKind;
    BYTE abParams[VOC_PARAM_BYTES];
    DWORD cbSize;
};

// The chooser's walk over the block routines: every sound block with its parameters, from the
// first block to the end of the chain. Each step moves forward, so there are never more steps
// than bytes. Returns the code the walk ended with, 83 for a file without a sound block.
WORD WalkBlocks(HMMIO hmmio, size_t cbFile, std::vector<WalkedBlock> *pBlocks)
{
    if (RiffSeek(hmmio, VOC_HEADER_BYTES, SEEK_SET) == -1)
        Fail("a memory file cannot seek to its first block");
    LONG lLast = VOC_HEADER_BYTES - 1;
    for (size_t nSteps = 0;; ++nSteps) {
        if (nSteps > cbFile)
            Fail("the block walk does not end");
        BYTE bKind = VOC_BLOCK_END;
        if (WORD w = FindSoundBlock(hmmio, &bKind, -1))
            return w;
        if (bKind == VOC_BLOCK_END)
            return pBlocks->empty() ? 83 : 0;
        LONG lBlock = RiffSeek(hmmio, 0, SEEK_CUR);
        if (lBlock <= lLast)
            Fail("the search stopped at or before the block it last found");
        lLast = lBlock;
        WalkedBlock b{};
        b.bKind = bKind;
        if (WORD w = ReadSoundBlockInfo(hmmio, b.abParams, bKind, &b.cbSize))
            return w;
        if (RiffSeek(hmmio, 0, SEEK_CUR) <= lBlock)
            Fail("reading a block's parameters moved backwards");
        (void)VoiceBlockFormat(b.abParams, bKind);
        pBlocks->push_back(b);
    }
}

void CompareWithChain(HMMIO hmmio, size_t cbFile, VoiceChain *pChain, WORD *pwChain)
{
    std::vector<WalkedBlock> walked;
    WORD wWalk = WalkBlocks(hmmio, cbFile, &walked);
    *pwChain = ReadVoiceChain(hmmio, pChain);
    if (*pwChain != wWalk)
        Fail("the chain reader ends with another code than the block routines");
    if (pChain->blocks.size() != walked.size())
        Fail("the chain reader found another number of blocks");
    for (size_t i = 0; i < walked.size(); ++i) {
        const VocSoundBlock &b = pChain->blocks[i];
        if (b.bKind != walked[i].bKind || b.cbSize != walked[i].cbSize ||
            std::memcmp(b.abParams, walked[i].abParams, VOC_PARAM_BYTES) != 0)
            Fail("the chain reader's block differs from the block routines'");
    }
}

// Counts the copy's reports and answers a cancel at the report the input chose (0: never).
struct CancelAt {
    DWORD nReport;
    DWORD nCalls = 0;
    DWORD cbLast = 0;

    static bool Report(void *pv, DWORD cbDone, DWORD)
    {
        auto *self = static_cast<CancelAt *>(pv);
        if (cbDone < self->cbLast)
            Fail("the progress went backwards");
        self->cbLast = cbDone;
        return ++self->nCalls != self->nReport;
    }
};

// The wave file left by a copy that ended without a failure: sizes final and consistent.
void CheckWaveFile(HMMIO hWave, DWORD cbTotal, bool fCancelled, DWORD nSkipped)
{
    size_t cb = 0;
    const BYTE *pb = RiffMemoryData(hWave, &cb);
    if (cb < 44)
        Fail("the wave file is shorter than its header");
    DWORD cbData = LE32(pb + 40);
    if (LE32(pb + 4) != cb - 8)
        Fail("the form size is not the file size less 8");
    if (cbData + (cbData & 1) != cb - 44)
        Fail("the data size is not the bytes behind the header less the pad");
    if ((cbData & 1) && pb[cb - 1] != 0)
        Fail("the pad byte is not zero");
    if (!fCancelled && nSkipped == 0 && cbData != cbTotal)
        Fail("the copy did not take what the total counted");
    if (cbData > cbTotal)
        Fail("the copy took more than the total counted");
}

void Import(HMMIO hVoice, const VoiceChain &chain, const VoiceBlockSelection &sel,
            const uint8_t *pb, size_t cb)
{
    HMMIO hWave = RiffOpenMemory(nullptr, 0);
    if (!hWave)
        return;
    PCMWAVEFORMAT wf;
    MMCKINFO ckRiff, ckData;
    DWORD nSkipped = 0;
    if (WriteWaveHeader(chain, hWave, &wf, &ckRiff, &ckData) == 0) {
        if (wf.wf.nChannels == 0 || wf.wf.nBlockAlign == 0)
            Fail("a wave header no reader can decode");
        DWORD cbTotal = SumChosenBlocks(chain, sel);
        CancelAt cancel{cb ? DWORD(pb[cb / 2] % 4) : 0};
        ProgressSink sink{CancelAt::Report, &cancel};
        WORD w = CopySoundBlocks(hVoice, hWave, chain, sel, &ckRiff, &ckData, cbTotal, &sink,
                                 &nSkipped);
        if (w == 0 || w == 0xFFFF)
            CheckWaveFile(hWave, cbTotal, w == 0xFFFF, nSkipped);
    }
    RiffClose(hWave, 0);
}

int Entry(const uint8_t *pb, size_t cb)
{
    HMMIO hVoice = RiffOpenMemory(pb, cb);
    if (!hVoice)
        return 0;
    (void)CheckVoiceHeader(hVoice);
    VoiceChain chain;
    WORD wChain = 0;
    CompareWithChain(hVoice, cb, &chain, &wChain);
    if (wChain != 0) {
        RiffClose(hVoice, 0);
        return 0;
    }

    VoiceBlockSelection sel{};
    sel.hmmioVoice = hVoice;
    sel.fConvertAll = 1;
    Import(hVoice, chain, sel, pb, cb);

    // A selection from the input's last bytes: how many numbers, then the numbers (small
    // ones, so that they name blocks that exist; repeats and disorder included).
    sel.fConvertAll = 0;
    if (cb > 0) {
        size_t n = pb[cb - 1] % 9;
        for (size_t i = 0; i < n && i + 2 <= cb; ++i)
            sel.aSelected[sel.nSelected++] = pb[cb - 2 - i] % 6;
    }
    Import(hVoice, chain, sel, pb, cb);
    RiffClose(hVoice, 0);
    return 0;
}

}  // namespace

VX_FUZZ_TARGET(voc_reader_fuzz, Entry)
