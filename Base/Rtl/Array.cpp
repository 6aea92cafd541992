// Array.cpp: the growth policy and the reallocation step shared by every TArray.
#include "Base/Rtl/Array.h"

namespace {

// Why: the policy's sums and products are taken in 64 bits so that a huge request never wraps to a small one.
unsigned Saturate(uint64_t value) {
    return value > 0xFFFFFFFFu ? 0xFFFFFFFFu : (unsigned)value;
}

} // namespace

unsigned ArrayCalcAlloc(unsigned needed, unsigned alloc, unsigned& chunk) {
    ASSERT(chunk);
    if (!alloc) return needed;
    const uint64_t n = needed, a = alloc;
    uint64_t k = chunk;
    const uint64_t doubled = 2 * a;
    if (n >= (doubled > k ? doubled : k)) return needed;
    if (n < k) return Saturate(n > doubled ? n : doubled);
    if (n >= a + k) return Saturate((n + k - 1) / k * k);
    if (n >= 16 * k) {
        k *= 2;
        chunk = (unsigned)k; // n < 2^32 here, so the doubled chunk is below 2^29
    }
    return Saturate(a + k);
}

void* ArrayRealloc(void* block, unsigned bytes) {
    if (!bytes) return nullptr;
    if (block) {
        if (void* same = MemRealloc(block, bytes, MEM_FLAG_IN_PLACE, __FILE__, __LINE__)) return same;
    }
    return MemAlloc(bytes, 0, __FILE__, __LINE__);
}
