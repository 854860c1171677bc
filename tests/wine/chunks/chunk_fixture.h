// Shared pieces of the chunk-preservation suite: the files it builds, the two exports as a host
// reaches them, and the error boxes they show.
#pragma once
#include <windows.h>
#include <mmsystem.h>

#include <string>
#include <vector>

#include "common/files.h"
#include "common/riff_io_cases.h"
#include "common/wave_builder.h"
#include "harness.h"

namespace chunktest {

using riff_cases::Bytes;
using riff_cases::ChunkRow;

extern const ChunkRow kFmt, kData, kInfo, kDisp, kPlst, kInst, kSmpl;

// A source with kept, counted and skipped chunks: fmt LIST smpl data DISP cue plst inst.
Bytes SourceFile();
// The store Preserve makes of it: LIST DISP plst inst.
Bytes SourceStore();
// The file the host writes after its edit: fmt and a data chunk of odd length.
Bytes HostFile();
// The host's file with the kept chunks appended.
Bytes RestoredFile();

using vxtest::ReadFileBytes;
using vxtest::WriteFileBytes;

// Opens as a host does, unbuffered unless told; fails the test on a null handle.
HMMIO Open(const std::string &strPath, DWORD dwFlags);

BOOL Preserve(HMMIO hmmioSrc, HMMIO hmmioStore, WORD *pwUnknown);
BOOL Restore(HMMIO hmmioStore, HMMIO hmmioDst);

// The error box of a failure: caption 60 and the message's text, no owner. Checks that exactly
// one box came after the first nBefore the watcher had seen.
void ExpectErrorBox(const BoxWatcher &watcher, size_t nBefore, WORD wCode);
// The UTF-8 text of a message the chunk operations show.
const char *MessageText(WORD wCode);

} // namespace chunktest
