// MissionCliClock.cpp: the mission clock the game server starts, corrects, stops and removes (382 to 386),
// running on its own between those messages, and the reader the mission progress window asks.
#include "Vq/Mission/Cli/MissionCliClock.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"
#include "Engine/Frame/Frame.h"
#include "Vq/Mission/Cli/MissionCliLocal.h"
#include "Vq/Mission/Cli/MissionCliMsg.h"
#include "Vq/UiMsg/UiMsg.h"

#include <cstdint>

namespace {

// The clock owns its text, so the text goes first. Setting the pointer to null makes a second call
// harmless and tells the handlers and the reader that no clock exists.
void MissionClockFree(MissionContext* context) {
    if (!context->clock) return;
    MemFree(context->clock->text);
    delete context->clock;
    context->clock = nullptr;
}

// Carries the flags and text but no time; a listener gets that from MissionCliGetClock. The text
// is lent from the clock, which frees it when it is replaced or removed.
void MissionClockBroadcastChanged(const MissionClock* clock) {
    const MissionUiClock record = {clock->flags & MISSION_CLOCK_FLAG_SHOWN1 ? 1u : 0u,
                                   clock->flags & MISSION_CLOCK_FLAG_SHOWN2 ? 1u : 0u, clock->text};
    FrameBroadcastMsg(UI_MSG_CLOCK_CHANGED, (uintptr_t)&record, nullptr);
}

void MissionClockBroadcastRemoved() {
    FrameBroadcastMsg(UI_MSG_CLOCK_REMOVED, 0, nullptr);
}

int MissionCliRecvClockCreate(const void* msg, void*) {
    // The fields are read one after another, so these reads must keep the message's order: text,
    // flags, elapsed, limit.
    CMissionMsgFields f(msg, MISSION_SRV_CLOCK_CREATE_CMDS);
    const wchar* text = f.Text();
    const uint32_t flags = f.Word();
    const uint32_t elapsed = f.Word();
    const uint32_t limit = f.Word();
    MissionContext* context = MissionCliGetContext();
    // A second create replaces the clock. Listeners hear of the removal while the old clock can
    // still be read, and of the new one once it is stored.
    if (context->clock) {
        MissionClockBroadcastRemoved();
        MissionClockFree(context);
    }
    MissionClock* clock = new MissionClock{};
    clock->limit = limit;
    // A new clock runs whatever flags the server sent.
    clock->flags = flags | MISSION_CLOCK_FLAG_RUNNING;
    // Dates the start back by the time already run: at tick 10000 with 4000 elapsed the start is
    // 6000.
    clock->time = TimeGetMs() - elapsed;
    clock->text = StrDup(text);
    context->clock = clock;
    MissionClockBroadcastChanged(clock);
    return 1;
}

int MissionCliRecvClockElapsed(const void* msg, void*) {
    const uint32_t elapsed = CMissionMsgFields(msg, MISSION_SRV_CLOCK_ELAPSED_CMDS).Word();
    MissionClock* clock = MissionCliGetContext()->clock;
    if (!clock) return 1;
    if (clock->flags & MISSION_CLOCK_FLAG_RUNNING) {
        // Why: a running clock only ever loses elapsed time; a start that is not later (by the signed
        // difference, ticks wrap) would make it gain.
        const uint32_t start = TimeGetMs() - elapsed;
        // With the start at 6000 and the tick at 10000, a message of 5000 elapsed gives start
        // 5000, a difference of -1000, and is ignored. One of 3000 gives 7000 and is taken.
        if ((int32_t)(start - clock->time) <= 0) return 1;
        clock->time = start;
    } else {
        // A stopped clock holds elapsed milliseconds, so it may move either way; only an equal
        // value is skipped, without a broadcast.
        if (clock->time == elapsed) return 1;
        clock->time = elapsed;
    }
    MissionClockBroadcastChanged(clock);
    return 1;
}

int MissionCliRecvClockStop(const void* msg, void*) {
    const uint32_t elapsed = CMissionMsgFields(msg, MISSION_SRV_CLOCK_STOP_CMDS).Word();
    MissionClock* clock = MissionCliGetContext()->clock;
    if (!clock) return 1;
    // The flag decides how time is read, so both change together: a start tick left here would be
    // taken for elapsed milliseconds.
    clock->flags &= ~MISSION_CLOCK_FLAG_RUNNING;
    clock->time = elapsed;
    return 1;
}

int MissionCliRecvClockText(const void* msg, void*) {
    CMissionMsgFields f(msg, MISSION_SRV_CLOCK_TEXT_CMDS);
    const wchar* text = f.Text();
    const uint32_t flag = f.Word();
    MissionClock* clock = MissionCliGetContext()->clock;
    if (!clock) return 1;
    // Only the first shown flag follows this message; the second and the running flag keep their
    // values.
    if (flag)
        clock->flags |= MISSION_CLOCK_FLAG_SHOWN1;
    else
        clock->flags &= ~MISSION_CLOCK_FLAG_SHOWN1;
    MemFree(clock->text);
    clock->text = StrDup(text);
    MissionClockBroadcastChanged(clock);
    return 1;
}

int MissionCliRecvClockRemove(const void*, void*) {
    MissionContext* context = MissionCliGetContext();
    if (!context->clock) return 1;
    // Freed before the broadcast, so a listener that asks MissionCliGetClock during it already
    // gets 0.
    MissionClockFree(context);
    MissionClockBroadcastRemoved();
    return 1;
}

} // namespace

const MissionRecvRow MISSION_RECV_CLOCK[] = {
    {MISSION_SRV_CLOCK_REMOVE, MissionCliRecvClockRemove},
    {MISSION_SRV_CLOCK_ELAPSED, MissionCliRecvClockElapsed},
    {MISSION_SRV_CLOCK_CREATE, MissionCliRecvClockCreate},
    {MISSION_SRV_CLOCK_STOP, MissionCliRecvClockStop},
    {MISSION_SRV_CLOCK_TEXT, MissionCliRecvClockText},
};
const unsigned MISSION_RECV_CLOCK_COUNT = sizeof(MISSION_RECV_CLOCK) / sizeof(*MISSION_RECV_CLOCK);

// Drops the clock without a broadcast, unlike the remove message, and empties the notice text
// being built.
void MissionCliClockReset(MissionContext* context) {
    ASSERT(context);
    MissionClockFree(context);
    context->noticeText.Clear();
}

uint32_t MissionCliGetClock(uint32_t* ms) {
    ASSERT(ms);
    const MissionContext* context = MissionCliGetContext();
    const MissionClock* clock = context ? context->clock : nullptr;
    if (!clock) {
        *ms = 0;
        return 0;
    }
    // Why: ticks wrap at 32 bits; the unsigned difference is the time run across the wrap too.
    const uint32_t elapsed =
        clock->flags & MISSION_CLOCK_FLAG_RUNNING ? TimeGetMs() - clock->time : clock->time;
    *ms = !clock->limit ? elapsed : elapsed < clock->limit ? clock->limit - elapsed : 0;
    // Still 1 when a limited clock has run out, so *ms of 0 alone doesn't mean there is no clock.
    // With limit 60000, 45000 elapsed gives 15000, and 60000 or more gives 0.
    return 1;
}
