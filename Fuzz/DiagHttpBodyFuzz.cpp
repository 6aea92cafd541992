// DiagHttpBodyFuzz.cpp: the diagnostic's HTTP body over arbitrary answers: a body found lies inside the
// answer, right after "<body>" and right before "</body>", and holds no "</body>" of its own.
#include "Net/DiagLib/DiagLocal.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

int DiagHttpBodyFuzzOneInput(const uint8_t* data, size_t size) {
    const char* text = (const char*)data;
    size_t offset = 0, length = 0;
    if (!DiagHttpBody(text, size, &offset, &length)) return 0;
    if (offset < 6 || offset > size || length > size - offset || size - offset - length < 7) abort();
    if (memcmp(text + offset - 6, "<body>", 6) != 0 || memcmp(text + offset + length, "</body>", 7) != 0)
        abort();
    for (size_t at = offset; at + 7 <= offset + length; ++at)
        if (memcmp(text + at, "</body>", 7) == 0) abort();
    return 0;
}
