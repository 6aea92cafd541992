// OsHardwareWork.cpp: the hardware check's workload, built with -ffp-contract=off so that every sum and
// product is rounded as the expected table assumes.
#include "Base/Os/Win32/OsHardwareLocal.h"

#include <cmath>
#include <cstring>

namespace {

uint32_t HighBits(double value) {
    uint64_t bits;
    memcpy(&bits, &value, sizeof(bits));
    return (uint32_t)(bits >> 32);
}

} // namespace

void OsHardwareRefill(double* block) {
    for (unsigned k = OS_HW_BLOCK_ELEMENTS; k-- > 0;) block[k] = k + 1.0;
}

uint32_t OsHardwareWork(double* e, uint32_t s) {
    for (unsigned n = 0; n < 1024; ++n) {
        s += 0x10293841;
        const unsigned i1 = s & 0xFFFF;
        s *= HighBits(e[i1]);
        const unsigned i2 = s & 0xFFFF;
        s ^= HighBits(e[i2]);
        const double sum = e[i2] + e[i1];
        const unsigned i3 = s & 0xFFFF;
        // Why: the sum reaches element i1 only after element i3's high word was read, so that when i3 is
        // i1 the read sees the element as it was; the expected seeds come from this order.
        s -= HighBits(e[i3]);
        e[i1] = sum;
        e[i2] = e[i3] + e[i2];
        const unsigned i4 = s & 0xFFFF;
        e[i3] = 2 * e[i3];
        e[i4] = e[i4] + e[i1];
        e[i4] = (e[i1] * e[i2]) / (e[i4] + e[i2] + e[i1] + e[i3]);
        // Why: a faulty machine may produce an infinity, which no scaling brings down; it is left for the
        // seed comparison to catch instead of looping for ever.
        while (e[i4] > 4294967295.0 && std::isfinite(e[i4])) e[i4] *= 1.0 / 65536.0;
    }
    return s;
}
