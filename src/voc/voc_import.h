// The steps of a voice-to-wave import that touch files: the wave header, the total of the
// chosen blocks and the copy. They read the voice block selection and return ErrorCodes.
#pragma once
#include "frame/progress_sink.h"
#include "frame/riff_io.h"
#include "voc/voc_format.h"


// The wave format of a sound block: PCM, its channels and width, its rate snapped to 11025,
// 22050 or 44100.
void BuildWaveFormat(const BYTE *pbParams, BYTE bKind, PCMWAVEFORMAT *pwf);
// Writes the wave file's first 44 bytes from the voice file's first sound block; the format
// also goes to *pwfDst.
WORD WriteWaveHeader(HMMIO hmmioVoice, HMMIO hmmioWave, PCMWAVEFORMAT *pwfDst, MMCKINFO *pckRiff);
// Sample bytes of the chosen blocks, continuation blocks included.
WORD SumChosenBlocks(HMMIO hmmioVoice, DWORD *pcbTotal);
// Copies the chosen blocks' samples into the wave file's data chunk and makes its sizes
// final, also past 2 GiB (71 when they cannot be written). Compressed blocks are passed over
// and counted in *pnSkipped. 0xFFFF when the sink reports a cancel (the file is then closed
// consistently with what was copied). *pfCopied, when given, turns true once the copy is
// over and only the sizes remain to be written.
WORD CopySoundBlocks(HMMIO hmmioVoice, HMMIO hmmioWave, DWORD cbTotal, const ProgressSink *pSink,
                     DWORD *pnSkipped, bool *pfCopied = nullptr);
