// ObGameSelect.h: the observer's game selection window "ObserveSelect": the observable games by category with
// the selected one's card, Observe and Close buttons, the list asked for on opening and every 15 s, and the
// automatic mode that picks a game from the rotation every 15 s. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Vq/Mission/Cli/MissionCliMatch.h"

#include <cstdint>

enum : uint32_t {
    OB_SELECT_CHILD_HEADING = 0,
    OB_SELECT_CHILD_LIST = 1,
    OB_SELECT_CHILD_EMPTY = 2,
    OB_SELECT_CHILD_CLOSE = 3,
    OB_SELECT_CHILD_OBSERVE = 4,
    OB_SELECT_CHILD_AUTO = 5,
};
constexpr uint32_t OB_SELECT_UI_PENDING_DONE = 0x1000010d, OB_SELECT_UI_TABLE = 0x1000010f;
constexpr uint32_t OB_AUTO_MSG_RESTART = 85;
constexpr uint32_t OB_AUTO_NOTIFY_DUE = 7;
constexpr uint32_t OB_PREF_AUTO_OBSERVE = 26;
constexpr int32_t OB_AUTO_SECONDS = 15;

int32_t ObGameSelectProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t ObAutoObserveProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// The window's state for tests: the selected key and whether an observe request is pending.
uint32_t ObGameSelectSelected(uint32_t frame);
bool ObGameSelectPending(uint32_t frame);

// What the window asks of the mission module; tests script it.
struct ObGameSelectCalls {
    void (*requestList)();
    void (*observe)(uint32_t key);
    uint32_t (*count)();
    const MissionCliObserveData* (*at)(unsigned index);
};
ObGameSelectCalls ObGameSelectDefaultCalls();
void ObGameSelectSetCallsForTest(const ObGameSelectCalls* calls); // null restores the real calls
