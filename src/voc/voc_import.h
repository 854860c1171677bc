// The steps of a voice-to-wave import that touch files: the wave header, the total of the
// chosen blocks and the copy, all over the table of sound blocks that one read of the chain
// made (ReadVoiceChain), with the user's selection passed in. They return ErrorCodes.
#pragma once
#include "frame/progress_sink.h"
#include "frame/riff_io.h"
#include "voc/voc_blocks.h"
#include "voc/voc_format.h"
#include "voc/voc_selection.h"

// The wave format of a sound block: PCM, its channels and width, its rate snapped to 11025,
// 22050 or 44100.
void BuildWaveFormat(const BYTE *pbParams, BYTE bKind, PCMWAVEFORMAT *pwf);
// Whether a wave header can describe the samples: at least one channel and a width of whole
// bytes, so that a frame (nBlockAlign) is a nonzero number of bytes.
bool WaveCanDescribe(const PCMWAVEFORMAT &wf);
// Writes the wave file's first 44 bytes from the chain's first sound block; the format also
// goes to *pwfDst. 81, with nothing written, for a format no wave header can describe. The
// records of the form and of its data chunk are left for the copy's ascents.
WORD WriteWaveHeader(const VoiceChain &chain, HMMIO hmmioWave, PCMWAVEFORMAT *pwfDst,
                     MMCKINFO *pckRiff, MMCKINFO *pckData);
// Sample bytes of the chosen blocks, continuation blocks included (at most ~0).
DWORD SumChosenBlocks(const VoiceChain &chain, const VoiceBlockSelection &sel);
// Copies the chosen blocks' samples into the wave file's data chunk and makes its sizes
// final, also past 2 GiB (71 when they cannot be written). The samples of many blocks are
// gathered into one piece of the transfer buffer; compressed blocks are passed over and
// counted in *pnSkipped. 0xFFFF when the sink reports a cancel (the file is then closed
// consistently with what was copied). *pfCopied, when given, turns true once the copy is over
// and only the sizes remain to be written.
WORD CopySoundBlocks(HMMIO hmmioVoice, HMMIO hmmioWave, const VoiceChain &chain,
                     const VoiceBlockSelection &sel, MMCKINFO *pckRiff, MMCKINFO *pckData,
                     DWORD cbTotal, const ProgressSink *pSink, DWORD *pnSkipped,
                     bool *pfCopied = nullptr);

// What the shell does between the core's steps: after the total, the room test and the
// progress dialog (false stops the import; the shell has shown why).
struct VoiceImportShell {
    bool (*pfnBeforeCopy)(void *pv, DWORD cbTotal);
    void *pv;
    const ProgressSink *pSink;
};

struct VoiceImportResult {
    DWORD cbTotal;
    DWORD nSkipped;  // compressed blocks passed over
    bool fCopied;    // the copy is over (a failure after it wrote the sizes)
    bool fStopped;   // the shell stopped the import before the copy
};

// The import of the chosen blocks as vxWFLTVOC2WAV runs it once the chooser has answered:
// header, total, the shell's step, copy. Returns the first failing step's code.
WORD ImportVoiceBlocks(HMMIO hmmioVoice, HMMIO hmmioWave, const VoiceChain &chain,
                       const VoiceBlockSelection &sel, PCMWAVEFORMAT *pwfDst,
                       const VoiceImportShell *pShell, VoiceImportResult *pResult);
