// PeerSheet.cpp: the peer's character-sheet messages and its answers to the displayed-title requests.
#include "Net/Peers/PeerSheet.h"

#include "Vq/Char/CharMsg.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>

namespace {

// Builds the character-sheet messages as single steps and answers the two title requests from a
// small model shared by the whole process. PeerSheetTitleRecord stores a title's tier as it builds
// the record, and PeerSheetTitleAnswer looks that tier up later, so a title must be sent before a
// choice of it gets an answer. PeerSheetAnswersInstall stores the player and registers
// PeerSheetAnswer, which passes that player on with each request. s_peerSheetLock guards both the
// tiers and the player.
constexpr unsigned PEER_SHEET_WORD_TIER = 2;

// Responders run on I/O workers under their peer's lock; several peers may share this.
std::mutex s_peerSheetLock;
std::map<uint32_t, uint32_t> s_peerSheetTiers; // title: its current tier
uint32_t s_peerSheetPlayer;

std::vector<PeerGameStep> PeerSheetAnswer(const std::string& record) {
    uint32_t player = 0;
    {
        // The inner scope releases the lock before PeerSheetTitleAnswer takes the same mutex;
        // std::mutex is not recursive, so holding it across that call would deadlock.
        std::lock_guard<std::mutex> lock(s_peerSheetLock);
        player = s_peerSheetPlayer;
    }
    return PeerSheetTitleAnswer(player, record);
}

} // namespace

PeerGameStep PeerSheetStats(const uint32_t (&values)[PEER_SHEET_STATS]) {
    PeerCharRecord record(CHAR_SRV_STATS);
    for (uint32_t value : values) record.Word(value);
    return record.Step(0);
}

PeerGameStep PeerSheetStatAdd(uint32_t stat, uint32_t delta) {
    if (stat >= PEER_SHEET_STATS) return {};
    return PeerCharRecord(CHAR_SRV_STAT_ADD).Word(stat).Word(delta).Step(0);
}

PeerGameStep PeerSheetFactionLimit(uint32_t faction, uint32_t limit) {
    // The message id is computed from faction, so this bound keeps it within the four limit
    // messages: faction 2 gives 234 + 2 = 236.
    if (faction >= PEER_SHEET_FACTIONS) return {};
    return PeerCharRecord(CHAR_SRV_FACTION_VALUE_1 + faction).Word(limit).Step(0);
}

PeerGameStep PeerSheetSealedDeck(uint32_t agent, uint32_t seed) {
    return PeerCharRecord(CHAR_SRV_SKILL_TEMPLATE_MODE).Word(agent).Word(seed).Step(0);
}

PeerGameStep PeerSheetTitleRecord(const PeerSheetTitle& title) {
    PeerCharRecord record(CHAR_SRV_TITLE_SET);
    record.Word(title.title);
    for (uint32_t word : title.words) record.Word(word);
    const PeerGameStep step = record.Text(title.caption).Text(title.tooltip).Step(0);
    // A step without a record tells the client nothing, so the tier kept earlier for this title
    // stays.
    if (!step.record.empty()) {
        std::lock_guard<std::mutex> lock(s_peerSheetLock);
        s_peerSheetTiers[title.title] = title.words[PEER_SHEET_WORD_TIER];
    }
    return step;
}

PeerGameStep PeerSheetTitleProgress(uint32_t title, uint32_t points) {
    return PeerCharRecord(CHAR_SRV_TITLE_VALUE).Word(title).Word(points).Step(0);
}

PeerGameStep PeerSheetTier(uint32_t tier, uint32_t flags, uint32_t rank, const std::u16string& name) {
    return PeerCharRecord(CHAR_SRV_TITLE_TIER_SET).Word(tier).Word(flags).Word(rank).Text(name).Step(0);
}

std::vector<PeerGameStep> PeerSheetTitleAnswer(uint32_t player, const std::string& record) {
    if (record.size() < 4) return {};
    uint32_t words[2] = {};
    // A clear request may hold its id alone; the copy is capped at eight bytes and words[1] then
    // stays 0.
    memcpy(words, record.data(), std::min(record.size(), sizeof words));
    uint32_t value = 0;
    if (words[0] == CHAR_CLI_TITLE_SET) {
        if (record.size() < 8) return {};
        std::lock_guard<std::mutex> lock(s_peerSheetLock);
        // With title 7 kept at tier 3, {88, 7} is answered with {244, player, 3}, and {89} with
        // {244, player, 0}.
        const auto kept = s_peerSheetTiers.find(words[1]);
        if (kept == s_peerSheetTiers.end()) return {};
        value = kept->second;
    } else if (words[0] != CHAR_CLI_TITLE_CLEAR) {
        return {};
    }
    return {PeerCharRecord(CHAR_SRV_PLAYER_VALUE).Word(player).Word(value).Step(0)};
}

void PeerSheetAnswersInstall(PeerGame* peer, uint32_t player) {
    {
        std::lock_guard<std::mutex> lock(s_peerSheetLock);
        s_peerSheetPlayer = player;
    }
    PeerGameSetResponder(peer, CHAR_CLI_TITLE_SET, PeerSheetAnswer);
    PeerGameSetResponder(peer, CHAR_CLI_TITLE_CLEAR, PeerSheetAnswer);
}
