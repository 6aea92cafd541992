// StClockLocal.h: the clock's outside calls as one table, which tests replace.
#pragma once

#include "Vq/Ui/Controls/StClock.h"

struct StClockCalls {
    uint64_t (*now)();        // the local file time
    uint64_t (*serverTime)(); // the game server's file time
};
// null: the real calls (TimeGetFileTime and the mission module's server time).
void StClockTestSetCalls(const StClockCalls* calls);
