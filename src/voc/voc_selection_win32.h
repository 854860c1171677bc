// The process-wide voice block selection and the chain the running import read for its
// chooser.
#pragma once
#include "voc/voc_blocks.h"
#include "voc/voc_selection.h"

extern VoiceBlockSelection g_vocSelection;
// While vxWFLTVOC2WAV runs its chooser: the table the chooser fills from the voice file, so
// that the import reads the chain once. Null when a host runs the chooser itself.
extern VoiceChain *g_pChooserChain;
