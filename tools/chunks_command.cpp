// The chunk-preservation subcommands: "chunks preserve" keeps the chunks of a wave file that an
// editor would lose in a store file and tells how many it cannot keep; "chunks restore" appends
// the kept chunks to the wave file that the editor wrote. The library's message boxes are
// answered and printed to stderr.
#include <cstdio>
#include <cstring>

#include "cli.h"
#include "dialog_answerer.h"
#include "tool.h"

int RunChunksPreserve(const Invocation &inv)
{
    const char *argv[2] = {inv.args[0].c_str(), inv.args[1].c_str()};
    if (SameFile(argv[0], argv[1]))
        return Fail("the wave file and the store are the same file");
    DialogHost host(false);
    HMMIO hmmioSrc = OpenMmioFile(argv[0], MMIO_READ);
    if (!hmmioSrc)
        return 1;
    OutputFile out(argv[1]);
    HMMIO hmmioStore = out.Create();
    if (!hmmioStore) {
        mmioClose(hmmioSrc, 0);
        return 1;
    }
    DialogAnswers answers;
    Answerer *pa = StartAnswering(&answers);
    WORD wUnknown = 0;
    BOOL fOk = vxWFLTRiffPreserveChunk(hmmioSrc, hmmioStore, &wUnknown);
    StopAnswering(pa);
    mmioClose(hmmioSrc, 0);
    const bool fClosed = FinishOutput(hmmioStore, argv[1]);
    if (!fOk)
        return Fail("the chunks of %s were not preserved%s", argv[0], DiskNote(argv[1]).c_str());
    if (!fClosed)
        return 1;
    out.Keep();
    const long long cbStore = FileBytes(argv[1]);
    Print("%-14s %s, %lld bytes\n", "store file", argv[1], cbStore);
    Print("%-14s %u%s\n", "unknown chunks", unsigned(wUnknown), wUnknown ? " (not kept)" : "");
    return 0;
}

int RunChunksRestore(const Invocation &inv)
{
    const char *argv[2] = {inv.args[0].c_str(), inv.args[1].c_str()};
    if (SameFile(argv[0], argv[1]))
        return Fail("the store and the wave file are the same file");
    DialogHost host(false);
    HMMIO hmmioStore = OpenMmioFile(argv[0], MMIO_READ);
    if (!hmmioStore)
        return 1;
    HMMIO hmmioDst = OpenMmioFile(argv[1], MMIO_READWRITE);
    if (!hmmioDst) {
        mmioClose(hmmioStore, 0);
        return 1;
    }
    const long long cbBefore = FileBytes(argv[1]);
    DialogAnswers answers;
    Answerer *pa = StartAnswering(&answers);
    BOOL fOk = vxWFLTRiffRestoreChunk(hmmioStore, hmmioDst);
    StopAnswering(pa);
    mmioClose(hmmioDst, 0);
    mmioClose(hmmioStore, 0);
    const long long cbAfter = FileBytes(argv[1]);
    if (!fOk)
        return Fail("the chunks of %s were not restored into %s%s", argv[0], argv[1],
                    DiskNote(argv[1]).c_str());
    Print("%-14s %s, %lld bytes (%lld before)\n", "wave file", argv[1], cbAfter, cbBefore);
    return 0;
}
