// GcPlatformFake.h: a game platform library for tests of the platform login: a fixed account, and tickets
// that the test hands out (GcPlatformFakeDeliver) as the platform's callback would. Header only; one fake
// per process at a time.
#pragma once

#include "Vq/Net/Cli/GcPlatform.h"

#include <cstdint>
#include <vector>

struct GcPlatformFake {
    uint32_t nextTicket = 70; // the handle the next request gets; 0: the request fails at once
    std::vector<uint32_t> cancelled;
    unsigned requests = 0;
    static inline GcPlatformFake* current = nullptr;
};

constexpr uint64_t GC_PLATFORM_FAKE_ACCOUNT = 76561197960287930ull;
constexpr const char* GC_PLATFORM_FAKE_ACCOUNT_TEXT = "76561197960287930";
// The ticket bytes the fake hands out and their text as the layer makes it.
constexpr uint8_t GC_PLATFORM_FAKE_TICKET[] = {0x14, 0x00, 0xA7, 0x3C};
constexpr const char* GC_PLATFORM_FAKE_TICKET_TEXT = "1400a73c";

inline const GcPlatformApi* GcPlatformFakeApi() {
    static const GcPlatformApi s_api = {
        [] { return true; },
        [] {},
        [] {},
        [] { return GC_PLATFORM_FAKE_ACCOUNT; },
        [] { return "Tester"; },
        [] { return 4242u; },
        [] { return false; },
        [](const char*) {
            ++GcPlatformFake::current->requests;
            return GcPlatformFake::current->nextTicket;
        },
        [](uint32_t handle) { GcPlatformFake::current->cancelled.push_back(handle); },
        [](int, int, int, int) { return false; },
        [] {},
    };
    return &s_api;
}

// The platform answers the pending request (handle) with the ticket, or with a failure.
inline void GcPlatformFakeDeliver(uint32_t handle, bool ok) {
    GcPlatformOnTicket(handle, ok ? 1 : 2, GC_PLATFORM_FAKE_TICKET, sizeof(GC_PLATFORM_FAKE_TICKET));
}
