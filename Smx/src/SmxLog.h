// SmxLog.h: the library's error lines. The library stands below Base, so the host installs the handler
// that carries them into its own log; without one they go to the standard error stream.
#pragma once

namespace Smx {

// Receives each line without its severity; called on whichever thread logs.
typedef void (*FLogHandler)(const char* text);

// Installs the handler (null puts back the standard error stream). Only while no other thread logs.
void logSetHandler(FLogHandler handler);

// Formats one line at severity Error (cut at 511 characters) and hands it to the handler. Any thread.
void logError(const char* format, ...) __attribute__((format(printf, 1, 2)));

} // namespace Smx
