/*
 * Keeps the shared state and resets it to all zeros.
 */
#include "frame/library_state.h"

LibraryState g_state;

void ResetLibraryState()
{
    g_state = LibraryState{};
}
