// The file side of an ACM conversion: the input's chunk scan and the output's RIFF structure.
// The output is a RIFF WAVE form holding the input's DISP and plst chunks in input order, the
// destination's fmt chunk and a data chunk that stays open for the converted samples. Results
// are the file I/O layer's codes (MMIOERR_*), MMSYSERR_ERROR (1) for the conversion's own
// failures, 0 on success; nothing is shown.
#pragma once
#include "acm/source_format.h"
#include "frame/riff_io.h"

#ifdef _WIN32
#include <mmreg.h>
#endif

// What the output's writing and its closing share. The records are the file I/O layer's.
struct WaveOutput {
    MMCKINFO ckRiffOut;  // the output's RIFF WAVE chunk
    MMCKINFO ckRiffIn;   // the input's RIFF WAVE chunk
    MMCKINFO ckOut;      // the output's fmt chunk, later its data chunk
    bool fRiffOpen;      // ckRiffOut has been created and not yet ascended
    bool fChunkOpen;     // likewise ckOut
    DWORD cbData;        // size of the input's data chunk: the source bytes to convert
    unsigned long long qwDataOut;  // bytes written into the output's data chunk so far
};

// Size of a wave format record: 16 bytes for PCM (its cbSize, if any, is not part of it),
// otherwise the 18-byte WAVEFORMATEX and the cbSize extra bytes.
DWORD WaveFormatSize(const WAVEFORMATEX *pwfx);

// Starts the output at the destination's current position: the RIFF chunk, the kept chunks of
// the input, the fmt chunk with WaveFormatSize(pwfxDst) bytes of *pwfxDst, and an open data
// chunk. The input is left at the first byte of its data chunk, whose size is in cbData.
// cbFormatBlock is the size of the block behind pwfxDst; a record claiming to be larger than
// it answers 1, and so does a kept chunk whose failed copy could not be taken back out of the
// output. Whatever the answer, CloseWaveOutput closes what was opened.
MMRESULT BeginWaveOutput(HMMIO hmmioSrc, HMMIO hmmioDst, const WAVEFORMATEX *pwfxDst,
                         DWORD cbFormatBlock, WaveOutput *pwo);

// What became of a kept chunk in the output.
enum class ChunkCopy {
    Copied,
    LeftOut,     // the output stands where it stood before the chunk
    OutputLost,  // begun, and the output could not be put back: where it stands is unknown
};

// Copies the chunk the input stands in (at its data) to the output with the same ID, size and
// bytes. The chunk is read whole first, so a chunk that cannot be read or held (a size of 0
// included) leaves the output untouched. A chunk whose bytes or ascent fail once its header is
// written is taken back by a seek to that header, so that what follows overwrites it.
ChunkCopy CopyWaveChunk(HMMIO hmmioSrc, HMMIO hmmioDst, const MMCKINFO *pck);

// Ascends the output chunks that are open, the inner one first, so that their sizes are
// those written so far (counted in qwDataOut). Answers the first failing ascent's code, else
// 0; MMIOERR_CANNOTWRITE, with no size written, for a form past 4 GiB.
MMRESULT CloseWaveOutput(HMMIO hmmioDst, WaveOutput *pwo);
