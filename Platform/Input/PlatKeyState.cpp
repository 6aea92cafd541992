// PlatKeyState.cpp: one bit per key code in atomic words, so that a watchdog can read them without a lock.
#include "Platform/Input/PlatKeyState.h"

#include <atomic>
#include <cstdint>

namespace {

std::atomic<uint64_t> s_down[PLAT_KEY_CODES / 64];

} // namespace

bool PlatKeyIsDown(unsigned vk) {
    if (vk >= PLAT_KEY_CODES) return false;
    return (s_down[vk / 64].load(std::memory_order_relaxed) >> (vk % 64)) & 1;
}

void PlatKeySetDown(unsigned vk, bool down) {
    if (vk >= PLAT_KEY_CODES) return;
    const uint64_t bit = 1ull << (vk % 64);
    if (down)
        s_down[vk / 64].fetch_or(bit, std::memory_order_relaxed);
    else
        s_down[vk / 64].fetch_and(~bit, std::memory_order_relaxed);
}
