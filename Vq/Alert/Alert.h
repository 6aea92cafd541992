// Alert.h: the message box shown when the graphics device cannot be used: a message, an optional question,
// a link to a help page and "OK" or "Yes"/"No", drawn by the dialog kit without the graphics device.
#pragma once

#include <cstdint>

// Shows message (UTF-8) with the help page urlId until "OK" is pressed or the window is gone. The thread
// that owns the kit's windows; it is blocked meanwhile.
void AlertShow(const char* message, uint32_t urlId);
// Asks: 1 when "Yes" was pressed, 0 for "No" or when the window is gone (also when none could be made).
uint32_t AlertAsk(const char* message, const char* question, uint32_t urlId);
