// The steps of a wave-to-voice export: the voice header, kind-9 block headers and the copy of
// the wave data. Each returns an ErrorCode.
#pragma once
#include "frame/progress_sink.h"
#include "frame/riff_io.h"
#include "voc/voc_format.h"

// Data bytes a kind-9 block can hold: its 24-bit length less the 12 parameter bytes.
#define VOC_MAX_BLOCK_DATA 0xFFFFF3u

// Whether kind-9 block headers can describe the source: 8- or 16-bit PCM (the only widths a
// block's format code names) in 1 to 255 channels (the channel count is one byte).
bool VoiceCanDescribe(const PCMWAVEFORMAT &wf);
// The size of the wave file's data chunk (61 no form, 62 no data chunk, 63 empty).
WORD GetWaveDataSize(HMMIO hmmioWave, DWORD *pcbData);
// The 26-byte header at offset 0.
WORD WriteVoiceHeader(HMMIO hmmioVoice);
// A kind-9 block header at the current position; a length above 24 bits is written as the most.
WORD WriteSoundBlockHeader(HMMIO hmmioVoice, const PCMWAVEFORMAT *pwf, DWORD cbLength);
// The wave data's size, the voice header and the first block header.
WORD WriteVoiceStart(HMMIO hmmioWave, HMMIO hmmioVoice, const PCMWAVEFORMAT *pwf, DWORD *pcbData);
// The wave data into blocks behind the first header, a new header whenever a block is full,
// then the terminator. 0xFFFF after a cancel reported by the sink; the voice file is then
// closed with a terminator and the current block's length counts the data written (or, where
// the file cannot seek back to it, the data it was meant to hold).
WORD CopyWaveData(HMMIO hmmioWave, HMMIO hmmioVoice, const PCMWAVEFORMAT *pwf, DWORD cbData,
                  const ProgressSink *pSink);
