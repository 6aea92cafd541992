// StrBlock.cpp: the bounded walk over packed strings and the forward word copy.
#include "Base/Services/StrBlock.h"

namespace {

// Scans for a zero element before end and moves the cursor only when it finds one, so callers can
// loop until null; an empty string is returned as a non-null pointer to its terminator.
template <class T> const T* NextInBlock(const T** cursor, const T* end) {
    const T* start = *cursor;
    for (const T* p = start; p < end; ++p) {
        if (!*p) {
            *cursor = p + 1;
            return start;
        }
    }
    return nullptr;
}

} // namespace

const char* StrNextInBlock(const char** cursor, const char* end) {
    return NextInBlock(cursor, end);
}

const wchar* StrNextInBlock(const wchar** cursor, const wchar* end) {
    return NextInBlock(cursor, end);
}

void CopyWords(uint32_t* dest, const uint32_t* source, unsigned count) {
    for (unsigned i = 0; i < count; ++i) dest[i] = source[i];
}
