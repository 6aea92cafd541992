// PeerQuest.h: what the game peer plays of a mission's HUD and the character's quests: the mission clock
// (384 created, 383 elapsed, 386 text), the party's redirect text and entry state (443, 473), progress bars (416
// created, 417 removed, 418 changed), quests (73 with a marker, 80 without, 76 their log texts, 83 made active),
// the mission's objectives (187 added, 188 done, 189 new text) and the completion notices (78, 108, 150, 151 with
// its 152 records, 251); the answers to the character's quest requests (17 to 20); and the fixture mission's
// opening. Test support: never linked into the client.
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

// 443 {value (16 bits), flag, text}: the redirect message the status panel shows as a timer of value seconds, with
// its cancel button when flag is nonzero; an empty text takes it away.
PeerGameStep PeerQuestRedirect(const std::u16string& text, uint32_t flag, uint32_t value, uint32_t timeMs = 0);
// 473 {state, flag, text} (a byte each and the text): the party's entry state; a state going to 0 ends the
// redirect message, one leaving 0 shows text (when not empty) as the redirect message.
PeerGameStep PeerQuestEntryState(uint32_t state, uint32_t flag, const std::u16string& text, uint32_t timeMs = 0);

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
// 84 {id, step markup}: a quest's steps told again (the client takes them for a quest of flag bit 0 only).
PeerGameStep PeerQuestStepsUpdate(uint32_t id, const std::u16string& markup, uint32_t timeMs = 0);
PeerGameStep PeerQuestActivate(uint32_t id, uint32_t timeMs = 0); // 83 without marker
PeerGameStep PeerQuestObjectiveAdd(uint32_t id, uint32_t flags, const std::u16string& text, uint32_t timeMs = 0);
PeerGameStep PeerQuestObjectiveDone(uint32_t id, uint32_t timeMs = 0);                                // 188
PeerGameStep PeerQuestObjectiveText(uint32_t id, const std::u16string& text, uint32_t timeMs = 0);    // 189

// The completion notices the display shows: 78 {value 1, value 3, value 2} of a finished quest (all 0: no
// reward) and 150 {flags gained, flags held, value 1, value 3, value 2} of a finished mission.
PeerGameStep PeerQuestCompleted(uint32_t value1, uint32_t value2, uint32_t value3, uint32_t timeMs = 0);
PeerGameStep PeerQuestMissionCompleted(uint32_t gained, uint32_t held, uint32_t value1, uint32_t value2,
                                       uint32_t value3, uint32_t timeMs = 0);

// 108: a finished quest of the listed kind, its values in the order 78 carries them.
PeerGameStep PeerQuestListedCompleted(uint32_t value1, uint32_t value2, uint32_t value3, uint32_t timeMs = 0);
// A medal mission's finish: one 152 {medal, value 1, value 2, value 3} per reward, then 151 {medal, notes}, which
// shows them with the notes (a coded text).
struct PeerQuestMedal {
    uint32_t medal; // 1..3
    uint32_t value1, value2, value3;
};
std::vector<PeerGameStep> PeerQuestMedalCompleted(uint32_t medal, const std::u16string& notes,
                                                  const std::vector<PeerQuestMedal>& rewards, uint32_t timeMs = 0);
// 251 {mission (16 bits), value 1, value 3}: another kind of finish of mission, marked done.
PeerGameStep PeerQuestOtherCompleted(uint32_t mission, uint32_t value1, uint32_t value3, uint32_t timeMs = 0);

// The quests the peer keeps for its answers (replacing those kept before), with their log texts.
struct PeerQuestKept {
    uint32_t id;
    std::u16string description, markup;
};
void PeerQuestKeep(const std::vector<PeerQuestKept>& quests);
// The answer to one quest request's decoded record (its id, then one word per field), as the server gives it: an
// abandoned quest (17 {id}) is removed (82 {id}) and no longer kept; a details request (18 {id}) gets the log
// texts (76); a chosen quest (20 {id, no marker}) is made active without a marker (83). Clearing the active
// quest (19) needs no answer; nor does a quest the peer does not keep, a record too short or another id.
std::vector<PeerGameStep> PeerQuestAnswer(const std::string& record);
// Installs the answers to 17 to 20 as responders of peer (replacing any set for them). Any thread.
void PeerQuestAnswersInstall(PeerGame* peer);

// The fixture mission's HUD at its opening: a counting-down clock, a score box, two progress bars, three
// objectives and a quest with its log texts, all at timeMs.
std::vector<PeerGameStep> PeerQuestFixtureMission(uint32_t timeMs = 0);
// The fixture mission's quest with its log texts, as the peer keeps it for its answers.
std::vector<PeerQuestKept> PeerQuestFixtureQuests();
