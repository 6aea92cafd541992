// PtMinionRoster.h: the minion roster (the team agents of one party in two collapsible groups) and the
// floating window "PartyMinions" that shows the own party's roster in a scrolling view sized to it. The
// game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// Roster: create parameter the party index (0: the own party).
constexpr uint32_t PT_MINION_STYLE_EMPTY = 0x10000;  // no children, no subscriptions (a host fills it)
constexpr uint32_t PT_MINION_STYLE_COMPACT = 0x1000; // only creatures with flag 0x400
enum : uint32_t {
    PT_MINION_CHILD_FIRST_LIST = 1,
    PT_MINION_CHILD_SECOND_LIST = 2,
    PT_MINION_CHILD_FIRST_HEADING = 4,
    PT_MINION_CHILD_SECOND_HEADING = 5,
    PT_MINION_CHILD_HOST = 6,
};
// Creature flags that decide the group.
constexpr uint32_t PT_MONSTER_FLAG_FIRST = 0x100, PT_MONSTER_FLAG_SECOND = 0x4000, PT_MONSTER_FLAG_COMPACT = 0x400;
enum : unsigned {
    PT_MINION_MSG_GET_SELECTION = 86, // result: PartySelection*
    PT_MINION_MSG_GET_CHANGED = 87,   // result: uint32_t*; the flag is cleared
};
int32_t PtMinionRosterProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// The window (child 0: the view whose page is the own party's roster).
constexpr uint32_t PT_MINIONS_CHILD_VIEW = 0;
constexpr float PT_MINIONS_MIN_WIDTH = 200;
int32_t PtPartyMinionsProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
