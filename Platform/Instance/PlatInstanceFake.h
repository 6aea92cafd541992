// PlatInstanceFake.h: a scripted single-instance lock for tests; each wait moves the fake clock on.
#pragma once

#include "Platform/Clock/PlatClockFake.h"
#include "Platform/Instance/PlatInstance.h"

class CPlatInstanceFake final : public CPlatInstance {
public:
    // Script: the answer of Lock; AskToRaise answers true from its raiseAfter-th call on (0: never);
    // WaitLock answers OWNED from its ownAfter-th call on (0: never).
    unsigned lockResult = PLAT_INSTANCE_HELD;
    unsigned raiseAfter = 0;
    unsigned ownAfter = 0;
    // Recorded calls.
    unsigned lockCalls = 0;
    unsigned raiseCalls = 0;
    unsigned waitCalls = 0;
    unsigned waitedMs = 0;
    char lastName[256] = {};
    char lastTitle[256] = {};

    unsigned Lock(const char* name) override;
    unsigned WaitLock(unsigned ms) override; // advances the fake clock (PlatClockFakeAdvance) by ms
    bool AskToRaise(const char* title) override;
    void Release() override {}
};
