// PeerQuest.h: what the game peer plays of a mission's HUD and the character's quests: the mission clock
// (384 created, 383 elapsed, 386 text), progress bars (416 created, 417 removed, 418 changed), quests (73 with a
// marker, 80 without, 76 their log texts, 83 made active), the mission's objectives (187 added, 188 done, 189
// new text) and the completion notices (78, 150); and the fixture mission's opening. Test support: never linked into the client.
#pragma once

#include "Net/Peers/PeerGame.h"

#include <cstdint>
#include <string>
#include <vector>

constexpr uint32_t PEER_QUEST_NO_MISSION = 880;

// 384 {text, flags (0x1 the tooltip look, 0x2 no clock), elapsed ms, limit ms (0 counts up)}.
PeerGameStep PeerQuestClockCreate(const std::u16string& text, uint32_t flags, uint32_t elapsedMs, uint32_t limitMs,
                                  uint32_t timeMs = 0);
PeerGameStep PeerQuestClockElapsed(uint32_t elapsedMs, uint32_t timeMs = 0);                        // 383
PeerGameStep PeerQuestClockText(const std::u16string& text, uint32_t flags, uint32_t timeMs = 0); // 386

// A progress bar as the mission module keeps it.
struct PeerQuestBar {
    uint32_t id; // 0..31
    std::u16string caption, tooltip;
    int32_t look;
    float rate, fill;
    uint32_t fillColour, borderColour;
};
PeerGameStep PeerQuestBarCreate(const PeerQuestBar& bar, uint32_t timeMs = 0); // 416
PeerGameStep PeerQuestBarRemove(uint32_t id, uint32_t timeMs = 0);            // 417
// 418 {id, look, rate, fill, fill colour, border colour}.
PeerGameStep PeerQuestBarUpdate(const PeerQuestBar& bar, uint32_t timeMs = 0);

// A quest: texts are the coded strings the client shows (the name, the group text, the location text).
struct PeerQuest {
    uint32_t id;
    uint32_t flags;
    std::u16string name, group, location;
    uint32_t mission = PEER_QUEST_NO_MISSION;
    bool marker = false; // with a marker at (x, y) on map
    float x = 0, y = 0;
    uint32_t map = PEER_QUEST_NO_MISSION;
};
PeerGameStep PeerQuestAdd(const PeerQuest& quest, uint32_t timeMs = 0); // 73 with a marker, else 80
// 76 {id, description, step markup}.
PeerGameStep PeerQuestDetails(uint32_t id, const std::u16string& description, const std::u16string& markup,
                              uint32_t timeMs = 0);
PeerGameStep PeerQuestActivate(uint32_t id, uint32_t timeMs = 0); // 83 without marker
PeerGameStep PeerQuestObjectiveAdd(uint32_t id, uint32_t flags, const std::u16string& text, uint32_t timeMs = 0);
PeerGameStep PeerQuestObjectiveDone(uint32_t id, uint32_t timeMs = 0);                                // 188
PeerGameStep PeerQuestObjectiveText(uint32_t id, const std::u16string& text, uint32_t timeMs = 0);    // 189

// The completion notices the display shows: 78 {value 1, value 3, value 2} of a finished quest (all 0: no
// reward) and 150 {flags gained, flags held, value 1, value 3, value 2} of a finished mission.
PeerGameStep PeerQuestCompleted(uint32_t value1, uint32_t value2, uint32_t value3, uint32_t timeMs = 0);
PeerGameStep PeerQuestMissionCompleted(uint32_t gained, uint32_t held, uint32_t value1, uint32_t value2,
                                       uint32_t value3, uint32_t timeMs = 0);

// The fixture mission's HUD at its opening: a counting-down clock, a score box, two progress bars, three
// objectives and a quest with its log texts, all at timeMs.
std::vector<PeerGameStep> PeerQuestFixtureMission(uint32_t timeMs = 0);
