// The filtered rate steps of the core, done by the tests' reference model (common/pcm_model.h)
// over the host's history areas: the same contract as DecimateFiltered and
// InterpolateFiltered, without the working block. The tests hold the fast paths against it.
#pragma once
#include <vxwflt.h>

WORD ReferenceDecimateFiltered(const PCMCONVERT *pcc, WORD wFactor, DWORD *pcbWritten);
WORD ReferenceInterpolateFiltered(const PCMCONVERT *pcc, WORD wFactor, DWORD *pcbWritten);
