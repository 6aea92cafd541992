// MdlNames.cpp: the name-list chunks of a model file and the conversion of stored seconds to ticks.
#include "Base/Rtl/Log.h"
#include "Engine/Model/MdlCursor.h"

#include <cmath>

// Reads a list of zero-terminated UTF-16 names led by a 32-bit count, and turns float seconds into
// whole ticks. The names gather in a local vector, so a chunk that ends early leaves the caller's
// list empty instead of half filled. A missing chunk also returns 0, without an Error line.
unsigned MdlReadNameList(HRiff riff, uint32_t chunkId, std::vector<std::u16string>* list) {
    list->clear();
    unsigned bytes = 0;
    const uint8_t* data = (const uint8_t*)RiffChunkLock(riff, chunkId, &bytes);
    if (!data) return 0;
    MdlCursor cursor(data, data + bytes);
    const uint8_t* head = cursor.Take(4);
    const uint32_t count = head ? MdlU32(head) : 0;
    std::vector<std::u16string> names;
    bool cut = !head;
    for (uint32_t i = 0; i < count && !cut; ++i) {
        std::u16string name;
        for (;;) {
            const uint8_t* unit = cursor.Take(2);
            if (!unit) {
                cut = true;
                break;
            }
            const char16_t c = MdlU16(unit);
            if (!c) break;
            name.push_back(c);
        }
        if (!cut) names.push_back(std::move(name));
    }
    RiffChunkUnlock(riff, chunkId);
    if (cut) {
        LogMsg(LOG_ERROR, "Model: name list %u cut short, read as empty", chunkId);
        return 0;
    }
    *list = std::move(names);
    return (unsigned)list->size();
}

bool MdlSecondsToTicks(float seconds, int32_t* ticks) {
    const double value = std::trunc((double)seconds * MDL_TICKS_PER_SECOND);
    // The range test comes before the cast because converting an out-of-range double to int32_t is
    // undefined; on failure ticks is left untouched.
    if (!std::isfinite(value) || value < INT32_MIN || value > INT32_MAX) return false;
    *ticks = (int32_t)value;
    return true;
}
