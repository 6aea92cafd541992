// EvtSecret.cpp: the posted record types that carry a secret, and the byte range each keeps it in.
#include "Engine/Event/EventLocal.h"
#include "Engine/Event/EventSecret.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Mem.h"

#include <cstring>
#include <mutex>

namespace {

struct SecretRange {
    uint32_t type;
    unsigned offset;
    unsigned bytes; // 0: a free slot
};

std::mutex s_lock;
SecretRange s_ranges[8];

// The range of a posted record's data, clipped to the data it has; false when the type has none.
bool Find(uint32_t type, unsigned dataBytes, unsigned* offset, unsigned* bytes) {
    std::lock_guard<std::mutex> guard(s_lock);
    for (const SecretRange& range : s_ranges)
        if (range.bytes && range.type == type) {
            *offset = range.offset < dataBytes ? range.offset : dataBytes;
            *bytes = dataBytes - *offset < range.bytes ? dataBytes - *offset : range.bytes;
            return true;
        }
    return false;
}

// The posted record's type and data size; false for any other event or a posted record without a head.
bool PostedHead(unsigned id, unsigned bytes, const void* data, EventPostHead* head) {
    if (id != EVENT_POSTED || bytes < sizeof(EventPostHead)) return false;
    memcpy(head, data, sizeof(*head));
    if (head->bytes > bytes - sizeof(EventPostHead)) head->bytes = bytes - (unsigned)sizeof(EventPostHead);
    return true;
}

} // namespace

void EventSetSecretRange(uint32_t type, unsigned offset, unsigned bytes) {
    std::lock_guard<std::mutex> guard(s_lock);
    SecretRange* free = nullptr;
    for (SecretRange& range : s_ranges) {
        if (range.bytes && range.type == type) {
            range = {type, offset, bytes};
            return;
        }
        if (!range.bytes && !free) free = &range;
    }
    if (!bytes) return;
    ASSERT(free);
    *free = {type, offset, bytes};
}

bool EvtSecretMask(unsigned id, unsigned bytes, const void* data, uint8_t* copy) {
    EventPostHead head;
    unsigned offset, secretBytes;
    if (!PostedHead(id, bytes, data, &head) || !Find(head.type, head.bytes, &offset, &secretBytes))
        return false;
    memcpy(copy, data, bytes);
    memset(copy + sizeof(EventPostHead) + offset, 0, secretBytes);
    return true;
}

void EvtSecretWipe(unsigned id, unsigned bytes, const void* data) {
    EventPostHead head;
    unsigned offset, secretBytes;
    if (!PostedHead(id, bytes, data, &head) || !Find(head.type, head.bytes, &offset, &secretBytes)) return;
    // Why: the queue owns this copy; nothing reads it after the handlers, and its buffer is reused later.
    MemZeroSecure((uint8_t*)data + sizeof(EventPostHead), head.bytes);
}
