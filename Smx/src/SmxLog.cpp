// SmxLog.cpp: error lines handed to the host's handler or written to the standard error stream.
#include "Smx/src/SmxLog.h"

#include <cstdarg>
#include <cstdio>

namespace Smx {

namespace {

void StandardError(const char* text) {
    fprintf(stderr, "Error: %s\n", text);
}

FLogHandler s_handler = StandardError;

} // namespace

void logSetHandler(FLogHandler handler) {
    s_handler = handler ? handler : StandardError;
}

void logError(const char* format, ...) {
    char text[512];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    s_handler(text);
}

} // namespace Smx
