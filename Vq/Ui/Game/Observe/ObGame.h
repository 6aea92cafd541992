// ObGame.h: what the observer selection window shows of one observable game: its category and the
// category's name, the event names, the category's collapse preference, the entry's icon and title, the
// card's running time advanced by whole minutes, and how the window's list follows the observe table. The
// game thread.
#pragma once

#include <cstdint>
#include <vector>

constexpr uint32_t OB_CATEGORIES = 14;    // 0..13; 13 holds the games of unknown types
constexpr uint32_t OB_PREF_NONE = 0xFFFFFFFF;
constexpr uint32_t OB_ICON_NONE = 0xFFFFFFFF;
constexpr uint32_t OB_TEXT_EVENT_NUMBER = 2670; // "event N" for an event without a name
constexpr uint32_t OB_TEXT_TITLE = 835, OB_TEXT_NO_TEAM = 834, OB_TEXT_TITLE_NONE = 3, OB_TEXT_TIME = 829;
constexpr uint32_t OB_CARD_CHECK_MS = 30000;

uint32_t ObGameGetCategory(uint32_t type, uint32_t event);
// The event's name text; 0 when it has none.
uint32_t ObserveEventNameGet(uint32_t event);
// The name of a game's category: a text id, and *eventNumber nonzero when the text is 2670 taking the event's
// number.
uint32_t ObGameCategoryName(uint32_t category, uint32_t type, uint32_t event, uint32_t* eventNumber);
// The preference flag holding a category's collapsed state (set: collapsed); OB_PREF_NONE for none.
uint32_t ObGameCategoryPref(uint32_t category);
// The entry's icon in the shared image list; OB_ICON_NONE for none. missionType and iconClass are the game's
// mission's.
uint32_t ObGameEntryIcon(uint32_t event, uint32_t mission, uint32_t missionType, uint32_t iconClass);
// The title's text and whether its second part is team 2's name (else text 834); OB_TEXT_TITLE_NONE alone
// for a team count other than 1 or 2.
uint32_t ObGameTitleText(uint32_t teamCount, bool* secondTeamNamed);
// The card's running time: once at least 60,000 ms passed since *sinceMs, the whole minutes passed are added
// to *minutes and *sinceMs moves on by them; answers whether the time changed. Ticks compare by difference.
bool ObGameCardAdvance(uint32_t* minutes, uint32_t* sinceMs, uint32_t nowMs);
// How the list follows the table: the list keys missing from the table go, the table's keys missing from the
// list come (in key order); a table key of 0 names no game and is skipped with an Error line.
void ObGameListSync(const std::vector<uint32_t>& listKeys, const std::vector<uint32_t>& tableKeys,
                    std::vector<uint32_t>* removed, std::vector<uint32_t>* added);
