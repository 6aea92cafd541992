// GmMissionStatus.h: the mission status panel of the HUD (view child 91, "MissionStatus"): the match's score
// box with up to three timer panels around it (the redirect message, the party-wait message and the game
// clock), each a title, a clock text refreshed four times a second and its buttons, which ask for a mission,
// cancel the party's entry or open the automatic tournament window. The game thread.
#pragma once

#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

#include <cstdint>

// Children of the panel.
enum : uint32_t {
    GM_MISSION_STATUS_CHILD_SCORE = 0,
    GM_MISSION_STATUS_CHILD_REDIRECT = 1,
    GM_MISSION_STATUS_CHILD_PARTY_WAIT = 2,
    GM_MISSION_STATUS_CHILD_CLOCK = 3,
};
// Children of a timer panel.
enum : uint32_t {
    MISSION_TIMER_CHILD_BUTTON0 = 0, // "enter": asks for the context value's mission
    MISSION_TIMER_CHILD_BUTTON1 = 1, // cancel the party's entry
    MISSION_TIMER_CHILD_BUTTON2 = 2, // the automatic tournament window
    MISSION_TIMER_CHILD_CLOCK = 3,
    MISSION_TIMER_CHILD_TITLE = 4,
};

// Timer panel flags.
enum : uint32_t {
    MISSION_TIMER_FLAG_TIP_OPTION = 0x1, // with the tooltip look: its option
    MISSION_TIMER_FLAG_BUTTON0 = 0x2,
    MISSION_TIMER_FLAG_EMPHASIS = 0x4, // button 0 emphasised
    MISSION_TIMER_FLAG_BUTTON1 = 0x8,
    MISSION_TIMER_FLAG_TIP_LOOK = 0x10,
    MISSION_TIMER_FLAG_BUTTON2 = 0x40,
};
// Timer types.
enum : uint32_t {
    TIMER_TYPE_NONE = 0,
    TIMER_TYPE_COUNTDOWN = 1,
    TIMER_TYPE_COUNT_UP = 2,
    TIMER_TYPE_GAME_CLOCK = 3,
    TIMER_TYPES = 4,
};

// Message 85 to a timer panel: msg const MissionTimerMsg*. A record the senders should never make (a type
// of TIMER_TYPES or more, seconds with TIMER_TYPE_NONE, a countdown of 0 or past MISSION_TIMER_SECONDS_MAX)
// is logged at Error and shown without a clock.
constexpr unsigned MISSION_TIMER_MSG_SET = 85;
struct MissionTimerMsg {
    uint32_t seconds;
    uint32_t reserved;
    uint32_t flags;
    const wchar* title; // coded text; null or empty for none
    uint32_t type;
    uint32_t context; // sent back with the buttons' broadcasts
};
// Message 86 to a timer panel: result uint32_t*, the flags in force (button 0's emphasis follows the
// countdown).
constexpr unsigned MISSION_TIMER_MSG_GET_FLAGS = 86;
// Message 85 to the panel: msg the leader-wait value (0 off).
constexpr unsigned GM_MISSION_STATUS_MSG_LEADER_WAIT = 85;

// Record of UI_MSG_MISSION_13D (the party-wait message).
struct GmMissionStatusPartyWait {
    const wchar* text; // coded; null or empty removes the panel
    uint32_t flags;    // bit 0 button 0 (with the tooltip look's option), bit 1 button 1, bit 2 button 2
    uint32_t context;
    uint32_t seconds; // 0: no countdown
};

// The space between side-by-side timer panels and below the row, and between a panel's pieces.
constexpr float GM_MISSION_STATUS_GAP = 10;
constexpr float MISSION_TIMER_PIECE_GAP = 4;
constexpr float MISSION_TIMER_TITLE_WIDTH = 300;
constexpr float MISSION_TIMER_BUTTON_WIDTH = 100;
constexpr float MISSION_TIMER_PERIOD = 0.25f; // seconds between clock refreshes
constexpr uint32_t MISSION_TIMER_EMPHASIS_SECONDS = 30;
// The longest countdown: the largest single-precision number below 2^32, in which the clock counts.
constexpr uint32_t MISSION_TIMER_SECONDS_MAX = 0xFFFFFF00u;

int32_t GmMissionStatusProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t MissionTimerProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// The clock value a timer of type shows after elapsed seconds from value; gameClockMs is the mission
// module's clock for TIMER_TYPE_GAME_CLOCK.
double MissionTimerAdvance(uint32_t type, double value, double elapsed, uint32_t gameClockMs);

// What the panel asks of the mission and party modules, as one table tests replace.
struct GmMissionStatusCalls {
    uint32_t (*mapKind)();     // 0 an outpost
    uint32_t (*missionType)(); // meaningful only on a map
    bool (*pendingList)();     // the party module keeps a pending mission entry
    bool (*isLeader)();
    bool (*testFlag40)();
    const wchar* (*leaderName)(); // coded name of the party's first member; null when unknown
    void (*cancelEntry)();        // game message 163
    uint32_t (*gameClockMs)();    // 0 without a clock
};
GmMissionStatusCalls GmMissionStatusDefaultCalls();
// Replaces the table; null restores the real calls.
void GmMissionStatusSetCallsForTest(const GmMissionStatusCalls* calls);
