// The check of a source format before it reaches the ACM, shared by the library's conversion
// (on the host's record) and by hosts that read a fmt chunk themselves. It needs nothing but
// the platform's format record.
#pragma once
#ifdef _WIN32
#include <windows.h>
#include <mmsystem.h>
#include <mmreg.h>
#else
#include "frame/platform_types.h"
#endif

// Whether a source format can be handed to the ACM: MMSYSERR_INVALPARAM (the ACM's own answer
// to a record it cannot take) unless channels, rate, block alignment and byte rate are all
// nonzero, the record's cbSize extra bytes lie within the cbFormat bytes it was read from (a
// fmt chunk of 16 bytes has none; a host's record is held to the ACM's largest format), and
// for PCM the sample width, block alignment and byte rate agree with each other; else 0. A
// format that fails would stop the platform's converters inside the stream (a byte rate of 0
// ends the process) or have them read past the record.
MMRESULT CheckSourceFormat(const WAVEFORMATEX *pwfx, DWORD cbFormat);
