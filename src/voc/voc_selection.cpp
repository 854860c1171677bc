/*
 * Defines the storage behind the shared voice block selection.
 */
#include "voc/voc_selection.h"

// Zeroed at load, it chooses no blocks.
VoiceBlockSelection g_vocSelection;
