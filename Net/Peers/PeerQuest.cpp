// PeerQuest.cpp: the game peer's mission clock, redirect and entry state, progress bars, quests, objectives and
// completion notices as mission, party and character records along the client's own descriptions, its answers to
// the quest requests, and the fixture mission's opening.
#include "Net/Peers/PeerQuest.h"

#include "Net/Peers/PeerScore.h"
#include "Vq/Char/CharMsg.h"
#include "Vq/Mission/Cli/MissionCliMsg.h"
#include "Vq/Party/Cli/PartyCliMsg.h"

#include <cstring>
#include <map>
#include <mutex>

namespace {

// A plain text as the coded string of text 8 with it as literal parameter 7, as the client shows one.
std::u16string PeerQuestLiteral(const std::u16string& text) {
    // Two coding units go before the text and a closing 0x1 after it, so a literal is three units
    // longer than its text: u"Idol" becomes 0x108, 0x107, the four letters and 0x1, seven units in
    // all. Fields with a small limit must allow for these three.
    std::u16string coded = {(char16_t)(0x100 + 8), (char16_t)(0x100 + 7)};
    coded += text;
    coded += (char16_t)0x1;
    return coded;
}

// Responders run on I/O workers under their peer's lock; tests set the quests from their own thread.
std::mutex s_peerQuestLock;
// Keyed by quest id and read or changed only under s_peerQuestLock. There is one map for the whole
// process, so peers that have these answers installed share it: a quest abandoned at one is gone
// for the others too.
std::map<uint32_t, PeerQuestKept> s_peerQuestKept;

} // namespace

// The chained calls append fields in the order they are written, here and in the functions below,
// so that order is the record's layout and must not follow a reordering of the parameters.
PeerGameStep PeerQuestClockCreate(const std::u16string& text, uint32_t flags, uint32_t elapsedMs, uint32_t limitMs,
                                  uint32_t timeMs) {
    return PeerCharRecord(MISSION_SRV_CLOCK_CREATE).Text(text).Word(flags).Word(elapsedMs).Word(limitMs).Step(timeMs);
}

PeerGameStep PeerQuestClockElapsed(uint32_t elapsedMs, uint32_t timeMs) {
    return PeerCharRecord(MISSION_SRV_CLOCK_ELAPSED).Word(elapsedMs).Step(timeMs);
}

PeerGameStep PeerQuestClockText(const std::u16string& text, uint32_t flags, uint32_t timeMs) {
    return PeerCharRecord(MISSION_SRV_CLOCK_TEXT).Text(text).Word(flags).Step(timeMs);
}

// The record carries value, flag, text, the reverse of the parameter order.
PeerGameStep PeerQuestRedirect(const std::u16string& text, uint32_t flag, uint32_t value, uint32_t timeMs) {
    return PeerCharRecord(PARTY_SRV_ENTRY_TEXT).Word(value).Word(flag).Text(text).Step(timeMs);
}

PeerGameStep PeerQuestEntryState(uint32_t state, uint32_t flag, const std::u16string& text, uint32_t timeMs) {
    return PeerCharRecord(PARTY_SRV_ENTRY_STATE).Word(state).Word(flag).Text(text).Step(timeMs);
}

// look is cut to its low byte before it is widened to a word, so -1 goes out as 255 and not as
// 0xFFFFFFFF.
PeerGameStep PeerQuestBarCreate(const PeerQuestBar& bar, uint32_t timeMs) {
    return PeerCharRecord(MISSION_SRV_BAR_CREATE)
        .Word(bar.id)
        .Text(bar.caption)
        .Text(bar.tooltip)
        .Word((uint32_t)(uint8_t)bar.look)
        .Float(bar.rate)
        .Float(bar.fill)
        .Word(bar.fillColour)
        .Word(bar.borderColour)
        .Step(timeMs);
}

PeerGameStep PeerQuestBarRemove(uint32_t id, uint32_t timeMs) {
    return PeerCharRecord(MISSION_SRV_BAR_REMOVE).Word(id).Step(timeMs);
}

// Only id, look, rate, fill and the two colours are sent; the caption and tooltip in bar are
// ignored, so a changed text does not reach the client this way.
PeerGameStep PeerQuestBarUpdate(const PeerQuestBar& bar, uint32_t timeMs) {
    return PeerCharRecord(MISSION_SRV_BAR_UPDATE)
        .Word(bar.id)
        .Word((uint32_t)(uint8_t)bar.look)
        .Float(bar.rate)
        .Float(bar.fill)
        .Word(bar.fillColour)
        .Word(bar.borderColour)
        .Step(timeMs);
}

PeerGameStep PeerQuestAdd(const PeerQuest& quest, uint32_t timeMs) {
    // Without a marker the shorter record is used, and x, y and map of the quest are left unread.
    if (!quest.marker)
        return PeerCharRecord(CHAR_SRV_CHALLENGE_ADD_BRIEF)
            .Word(quest.id)
            .Word(quest.flags)
            .Text(quest.name)
            .Text(quest.group)
            .Text(quest.location)
            .Word(quest.mission)
            .Step(timeMs);
    return PeerCharRecord(CHAR_SRV_CHALLENGE_ADD)
        .Word(quest.id)
        .Pair(quest.x, quest.y)
        .Word(0)
        .Word(quest.map)
        .Word(quest.flags)
        .Text(quest.name)
        .Text(quest.group)
        .Text(quest.location)
        .Word(quest.mission)
        .Step(timeMs);
}

PeerGameStep PeerQuestDetails(uint32_t id, const std::u16string& description, const std::u16string& markup,
                              uint32_t timeMs) {
    return PeerCharRecord(CHAR_SRV_CHALLENGE_DESC).Word(id).Text(description).Text(markup).Step(timeMs);
}

PeerGameStep PeerQuestStepsUpdate(uint32_t id, const std::u16string& markup, uint32_t timeMs) {
    return PeerCharRecord(CHAR_SRV_CHALLENGE_DESC_UPDATE).Word(id).Text(markup).Step(timeMs);
}

PeerGameStep PeerQuestActivate(uint32_t id, uint32_t timeMs) {
    // The fields follow the order of the quest record with a marker: id, position, a zero word,
    // map. An infinite position and PEER_QUEST_NO_MISSION as the map take the place of a real
    // marker.
    return PeerCharRecord(CHAR_SRV_CHALLENGE_ACTIVATE)
        .Word(id)
        .Pair(__builtin_huge_valf(), __builtin_huge_valf())
        .Word(0)
        .Word(PEER_QUEST_NO_MISSION)
        .Step(timeMs);
}

PeerGameStep PeerQuestObjectiveAdd(uint32_t id, uint32_t flags, const std::u16string& text, uint32_t timeMs) {
    return PeerCharRecord(CHAR_SRV_QUEST_ADD).Word(id).Word(flags).Text(text).Step(timeMs);
}

PeerGameStep PeerQuestObjectiveDone(uint32_t id, uint32_t timeMs) {
    return PeerCharRecord(CHAR_SRV_QUEST_FLAG).Word(id).Step(timeMs);
}

PeerGameStep PeerQuestObjectiveText(uint32_t id, const std::u16string& text, uint32_t timeMs) {
    return PeerCharRecord(CHAR_SRV_QUEST_TEXT).Word(id).Text(text).Step(timeMs);
}

// Value 3 travels before value 2: a call with (10, 20, 30) sends 10, 30, 20. The mission and
// listed notices below swap them in the same way.
PeerGameStep PeerQuestCompleted(uint32_t value1, uint32_t value2, uint32_t value3, uint32_t timeMs) {
    return PeerCharRecord(CHAR_SRV_CHALLENGE_NOTICE).Word(value1).Word(value3).Word(value2).Step(timeMs);
}

PeerGameStep PeerQuestMissionCompleted(uint32_t gained, uint32_t held, uint32_t value1, uint32_t value2,
                                       uint32_t value3, uint32_t timeMs) {
    return PeerCharRecord(CHAR_SRV_MISSION_NOTICE)
        .Word(gained)
        .Word(held)
        .Word(value1)
        .Word(value3)
        .Word(value2)
        .Step(timeMs);
}

PeerGameStep PeerQuestListedCompleted(uint32_t value1, uint32_t value2, uint32_t value3, uint32_t timeMs) {
    return PeerCharRecord(CHAR_SRV_NOTICE_LIST).Word(value1).Word(value3).Word(value2).Step(timeMs);
}

std::vector<PeerGameStep> PeerQuestMedalCompleted(uint32_t medal, const std::u16string& notes,
                                                  const std::vector<PeerQuestMedal>& rewards, uint32_t timeMs) {
    std::vector<PeerGameStep> steps;
    // The reward records must precede the closing one, which shows what they brought. Their values
    // go out in plain order 1, 2, 3, unlike the notices above. With no rewards the closing record
    // is sent alone.
    for (const PeerQuestMedal& reward : rewards)
        steps.push_back(PeerCharRecord(CHAR_SRV_RESULT_ENTRY)
                            .Word(reward.medal)
                            .Word(reward.value1)
                            .Word(reward.value2)
                            .Word(reward.value3)
                            .Step(timeMs));
    steps.push_back(PeerCharRecord(CHAR_SRV_RESULT_SHOW).Word(medal).Text(notes).Step(timeMs));
    return steps;
}

// This record has no place for a value 2, hence the gap in the parameters.
PeerGameStep PeerQuestOtherCompleted(uint32_t mission, uint32_t value1, uint32_t value3, uint32_t timeMs) {
    return PeerCharRecord(CHAR_SRV_COMPLETION_BIT_6).Word(mission).Word(value1).Word(value3).Step(timeMs);
}

void PeerQuestKeep(const std::vector<PeerQuestKept>& quests) {
    // Clearing and refilling happen under one lock, so a request answered meanwhile sees either
    // the old set or the new one, never a half-filled map. If an id occurs twice the last entry
    // wins; an empty list leaves every request unanswered.
    std::lock_guard<std::mutex> lock(s_peerQuestLock);
    s_peerQuestKept.clear();
    for (const PeerQuestKept& quest : quests) s_peerQuestKept[quest.id] = quest;
}

std::vector<PeerGameStep> PeerQuestAnswer(const std::string& record) {
    // Both words read below, the request and the quest id, need eight bytes; longer records are
    // accepted and the rest is ignored.
    if (record.size() < 8) return {};
    uint32_t w[2];
    memcpy(w, record.data(), sizeof w);
    const uint32_t request = w[0], id = w[1];
    // Held until the return value is built, because kept points into the map and PeerQuestKeep on
    // another thread would invalidate it.
    std::lock_guard<std::mutex> lock(s_peerQuestLock);
    const auto kept = s_peerQuestKept.find(id);
    // The lookup comes before the switch, so abandoning the same quest twice gets one removal and
    // then no answer.
    if (kept == s_peerQuestKept.end()) return {};
    switch (request) {
    case CHAR_CLI_CHALLENGE_COMMAND:
        // The erase ends the life of kept; the reply uses id, which was copied from the record.
        s_peerQuestKept.erase(kept);
        return {PeerCharRecord(CHAR_SRV_CHALLENGE_REMOVE).Word(id).Step(0)};
    case CHAR_CLI_CHALLENGE_REQUEST:
        return {PeerQuestDetails(id, kept->second.description, kept->second.markup)};
    case CHAR_CLI_CHALLENGE_SELECT:
        // The quest stays kept, so it can be chosen again or abandoned later.
        return {PeerQuestActivate(id)};
    default:
        return {};
    }
}

// Installing leaves the kept quests as they are. Until PeerQuestKeep has supplied some, the
// responders find nothing and answer nothing.
void PeerQuestAnswersInstall(PeerGame* peer) {
    for (uint32_t request : {CHAR_CLI_CHALLENGE_COMMAND, CHAR_CLI_CHALLENGE_REQUEST, CHAR_CLI_CHALLENGE_SELECT})
        PeerGameSetResponder(peer, request, PeerQuestAnswer);
}

// Id 7 must stay the id of the quest that PeerQuestFixtureMission adds, or the log texts would
// belong to a quest the client was not given.
std::vector<PeerQuestKept> PeerQuestFixtureQuests() {
    return {{7, PeerQuestLiteral(u"An old relic lies in the shrine."),
             PeerQuestLiteral(u"{s}Find the shrine{s}Bring back the relic")}};
}

// This only builds the steps. For the quest's later requests to be answered,
// PeerQuestFixtureQuests must also be passed to PeerQuestKeep.
std::vector<PeerGameStep> PeerQuestFixtureMission(uint32_t timeMs) {
    std::vector<PeerGameStep> steps;
    // Nothing elapsed of a limit of 15 * 60 * 1000 = 900000 ms; a limit of 0 would make the clock
    // count up instead.
    steps.push_back(PeerQuestClockCreate(PeerQuestLiteral(u"Time left"), 0x1, 0, 15 * 60 * 1000, timeMs));
    const PeerScoreBox box = {0, 0x4, 0, PeerQuestLiteral(u"Relics"), 0xFFFFEAB8, PeerQuestLiteral(u"2"), 0xFFFFFFFF,
                              18, 0};
    steps.push_back(PeerScoreBoxSet(box, timeMs));
    steps.push_back(PeerQuestBarCreate({0, PeerQuestLiteral(u"Gate"), u"", 0, 0, 0.75f, 0xFF40C040, 0xFFFFFFFF}, timeMs));
    steps.push_back(PeerQuestBarCreate({1, PeerQuestLiteral(u"Shrine"), u"", 0, 0, 0.25f, 0xFFC04040, 0xFFFFFFFF}, timeMs));
    steps.push_back(PeerQuestObjectiveAdd(1, 0x1, PeerQuestLiteral(u"Open the gate"), timeMs));
    steps.push_back(PeerQuestObjectiveAdd(2, 0x1, PeerQuestLiteral(u"Light the shrine"), timeMs));
    steps.push_back(PeerQuestObjectiveAdd(3, 0x1, PeerQuestLiteral(u"Return to the camp"), timeMs));
    // Why names this short: message 80 carries the name and the group text in 8 characters each, coding and
    // terminator included; a longer one would not be played at all.
    const PeerQuest quest = {7, 0, PeerQuestLiteral(u"Idol"), PeerQuestLiteral(u"Bay"), u"", PEER_QUEST_NO_MISSION};
    steps.push_back(PeerQuestAdd(quest, timeMs));
    // The texts come after the quest they describe, and from the same source as the kept ones, so
    // a details request can repeat exactly what was played here.
    for (const PeerQuestKept& kept : PeerQuestFixtureQuests())
        steps.push_back(PeerQuestDetails(kept.id, kept.description, kept.markup, timeMs));
    return steps;
}
