// GmMatch.h: the presentation of a team match's teams at its start (a child of the game view): one badge per
// team, with its cape, name, territory and number, on a circle around the middle of the screen; the badges
// appear one after another, stay ten seconds and fade, and the presentation removes itself after the last. It reads
// the mission module's match teams and sends nothing. The game thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

#include <cstdint>

// Children of a badge.
enum : uint32_t {
    GM_MATCH_BADGE_CHILD_NAME = 0,
    GM_MATCH_BADGE_CHILD_TERRITORY = 1,
    GM_MATCH_BADGE_CHILD_NUMBER = 2,
    GM_MATCH_BADGE_CHILD_DOLL = 3,
};
// Timers of a badge: 0 fades it in, 1 fades it out.
enum : uint32_t {
    GM_MATCH_TIMER_SHOW = 0,
    GM_MATCH_TIMER_HIDE = 1,
};
// The presentation's child code under the game view: a code of its own (0 is the animation monitor's, which
// the view finds by that code).
constexpr uint32_t GM_MATCH_VIEW_CHILD = 148;
constexpr uint32_t GM_MATCH_STYLE = 0xA0;      // the presentation's frame style
constexpr float GM_MATCH_BADGE_WIDTH = 300;    // a badge's preferred size
constexpr float GM_MATCH_BADGE_HEIGHT = 96;
constexpr int32_t GM_MATCH_TERRITORY_NONE = -1; // a team whose territory is not known: no territory text

// The presentation's create parameter (a pointer to it): the match's team tokens, at least one.
struct GmMatchTokens {
    const uint32_t* tokens;
    uint32_t count;
};

// On a game map of mission type 3, 12 or 16 with at least two teams, creates the presentation under the
// game view's frame (child GM_MATCH_VIEW_CHILD); nothing otherwise. Returns the presentation, or 0.
uint32_t GmMatchShowTeams(uint32_t viewFrame);

// The presentation; create parameter const GmMatchTokens*. An empty or missing token list shows nothing and
// the presentation removes itself; a token whose team the mission module does not know gets no badge.
int32_t GmMatchProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// Where the badges stand: the radius of the circle for count teams (100, 200 up to four, 240 from five) and
// the start delay in seconds of the index-th badge (2, then 0.2 more each when there are more than two).
float GmMatchRadius(uint32_t count);
float GmMatchDelay(uint32_t index, uint32_t count);

// What the presentation reads of the game modules, as one table tests replace.
struct GmMatchCalls {
    uint32_t (*mapKind)();                          // MISSION_MAP_*
    uint32_t (*missionType)();                      // 0 without a current mission
    void (*teamTokens)(TArray<uint32_t>* tokens);   // appends; a token may come once per party of its team
    uint32_t (*party)(uint32_t teamToken);          // the team's first party id; 0 when the team is gone
    const wchar* (*name)(uint32_t partyId);         // coded; scratch
    uint32_t (*number)(uint32_t partyId);           // the number shown with the name; 0 none
    uint32_t (*rating)(uint32_t partyId);           // 0 none
    int32_t (*territory)(uint32_t partyId);         // GM_MATCH_TERRITORY_NONE when not known
    uint32_t (*colour)(uint32_t partyId);           // colour id 1..7; 0 none
    const uint32_t* (*cape)(uint32_t partyId);      // seven cape values, or null; read at once
};
GmMatchCalls GmMatchDefaultCalls();
// Replaces the table; null restores the real calls.
void GmMatchSetCallsForTest(const GmMatchCalls* calls);
