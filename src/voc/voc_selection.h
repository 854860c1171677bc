// The voice block selection: how the chooser hands the user's choice to the import. The shell
// keeps the process-wide one (zero at load; nothing resets it between imports) and passes it
// to the core's steps.
#pragma once
#include "frame/riff_io.h"

#define VOC_MAX_SELECTED 256

struct VoiceBlockSelection {
    HMMIO hmmioVoice;   // the voice file of the running import
    DWORD fConvertAll;  // 1: every sound block; 0: only aSelected
    WORD nSelected;
    DWORD aSelected[VOC_MAX_SELECTED];  // sound block numbers, ascending
};
