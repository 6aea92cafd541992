// PlatInstanceFake.cpp: the scripted lock of the tests.
#include "Platform/Instance/PlatInstanceFake.h"

#include "Platform/Clock/PlatClock.h"
#include "Platform/Clock/PlatClockFake.h"

#include <cstdio>

// Plays a lock from scripted results, with no file or socket, while counting calls and keeping the
// latest name and title, cut to fit their buffers.
unsigned CPlatInstanceFake::Lock(const char* name) {
    ++lockCalls;
    snprintf(lastName, sizeof(lastName), "%s", name);
    return lockResult;
}

unsigned CPlatInstanceFake::WaitLock(unsigned ms) {
    ++waitCalls;
    waitedMs += ms;
    PlatClockFakeAdvance(ms);
    // The count already includes this call: ownAfter = 3 answers HELD twice, then OWNED.
    return ownAfter && waitCalls >= ownAfter ? PLAT_INSTANCE_OWNED : PLAT_INSTANCE_HELD;
}

bool CPlatInstanceFake::AskToRaise(const char* title) {
    ++raiseCalls;
    snprintf(lastTitle, sizeof(lastTitle), "%s", title);
    return raiseAfter && raiseCalls >= raiseAfter;
}
