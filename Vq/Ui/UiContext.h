// UiContext.h: what the interface keeps per player for as long as the client runs (the player's id, the start
// of the play period, the last playtime reminder) and, beside it, the district-count cache: how many players
// the account server counts in each language's districts of a mission and territory, for the district
// chooser. Both made by UiInitialize and destroyed by UiShutdown. The game thread.
#pragma once

#include <cstdint>

struct EventHdr;

constexpr unsigned UI_PLAYER_ID_WORDS = 4;
constexpr unsigned DISTRICT_COUNT_LANGUAGES = 11; // languages 0 to 10

struct UiContext {
    uint32_t playerId[UI_PLAYER_ID_WORDS]; // zero at creation
    uint32_t playStart;                    // minutes since 2001 (TimeGetMinutes)
    uint32_t lastReminder;                 // minutes, the same clock
};

// The context (a second creation is a program fault), with the district counts and the game view's context.
void UiContextCreate();
void UiContextDestroy(); // nothing without a context
// A new player id clears the district counts and resets the game view's context; the same id changes nothing.
void UiContextSetLocation(const uint32_t playerId[UI_PLAYER_ID_WORDS]);
UiContext* UiContextGet();

// ---- District counts
void DistrictCountsCreate();
void DistrictCountsDestroy();
void DistrictCountsClear();
void DistrictCountsExpire(); // drops every record whose answer is older than 300,999 ms
// Asks the account server for the counts of (mission, territory) unless a query is pending or an answer is
// younger than 31,000 ms.
void DistrictCountsRequest(uint32_t mission, uint32_t territory);
// 0 no record; 1 pending or answered less than 31,000 ms ago; 2 answered 31,000 ms ago or more.
uint32_t DistrictCountsGetStatus(uint32_t mission, uint32_t territory);
// The count of language (below DISTRICT_COUNT_LANGUAGES) for a key whose status is not 0.
uint32_t DistrictCountsGet(uint32_t mission, uint32_t territory, uint32_t language);
// The handler of records posted on the client context (event 36): an answer (record 27 with result 0) for
// a key in the cache stores its counts and broadcasts UI_MSG_DISTRICT_COUNTS; anything else is ignored, and
// a record 27 too short for its fields is logged and dropped.
void DistrictCountsOnRecord(const EventHdr* hdr, const void* data);
