// CharCli.h: the character module's calls that the preferences make.
#pragma once

#include <cstdint>

// Sends the character preference block for the active character: 0 when no character is active, else 1.
// The game thread.
uint32_t CharCliSendPrefs(unsigned bytes, const void* data);
