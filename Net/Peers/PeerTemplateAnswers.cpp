// PeerTemplateAnswers.cpp: the peer's answers to a new build and to the PvP equipment requests.
#include "Net/Peers/PeerTemplateAnswers.h"

#include "Vq/Char/CharMsg.h"
#include "Vq/Item/Cli/ItCliMsg.h"

#include <cstring>
#include <map>
#include <mutex>

namespace {

// Answers a client's build and equipment requests from decoded records, in which the id is the
// first 32-bit word. PeerTemplateAnswer reads that id and hands the record to one function per
// request, each of which checks the length before it reads further and returns no steps for a
// record it rejects. Attribute and skill bar answers come from the request alone. The other
// answers also need what was kept earlier in two maps shared by all peers under one lock:
// professions set by the caller, and pieces gathered one request at a time until the equipment
// request reads them.
constexpr unsigned PEER_TEMPLATE_ATTRIBS = 16, PEER_TEMPLATE_BAR = 8, PEER_TEMPLATE_UPGRADES = 4;
// A request has room for four upgrades but only three are kept, because the dye takes the last of
// a piece's four values in the answer.
constexpr unsigned PEER_TEMPLATE_PIECES = 7, PEER_TEMPLATE_VALUES = 4, PEER_TEMPLATE_UPGRADES_KEPT = 3;
constexpr uint32_t PEER_TEMPLATE_U8 = 0xFF, PEER_TEMPLATE_U16 = 0xFFFF;

struct PeerTemplateProfessions {
    uint32_t primary, bits;
};
// Entries of upgrades past upgradeCount are zero, and are still sent.
struct PeerTemplatePiece {
    uint32_t item, upgradeCount, upgrades[PEER_TEMPLATE_UPGRADES_KEPT], dye;
};

// Responders run on I/O workers under their peer's lock; several peers may share this.
std::mutex s_peerTemplateLock;
std::map<uint32_t, PeerTemplateProfessions> s_peerTemplateProfessions;
std::map<uint32_t, std::map<uint32_t, PeerTemplatePiece>> s_peerTemplatePieces; // inventory -> slot -> piece

// The record's 32-bit word at byte offset at.
uint32_t PeerTemplateWord(const std::string& record, size_t at) {
    uint32_t word = 0;
    // Copied because the bytes need not be aligned for a uint32_t. The caller must have checked
    // that at + 4 lies within the record.
    memcpy(&word, record.data() + at, 4);
    return word;
}

std::vector<PeerGameStep> PeerTemplateProfessionsAnswer(const std::string& record) {
    if (record.size() < 12) return {};
    const uint32_t agent = PeerTemplateWord(record, 4), secondary = PeerTemplateWord(record, 8);
    std::lock_guard<std::mutex> lock(s_peerTemplateLock);
    const auto kept = s_peerTemplateProfessions.find(agent);
    // The new secondary is echoed but not stored, so a later request starts from the same kept
    // professions.
    if (kept == s_peerTemplateProfessions.end() || secondary > PEER_TEMPLATE_U8) return {};
    // 183's last field is a flag byte; the allowed professions travel in 182.
    return {PeerCharRecord(CHAR_SRV_PROFESSIONS)
                .Word(agent)
                .Word(kept->second.primary)
                .Word(secondary)
                .Word(0)
                .Step(0),
            PeerCharRecord(CHAR_SRV_PROFESSION_VALUE).Word(agent).Word(kept->second.bits).Step(0)};
}

std::vector<PeerGameStep> PeerTemplateAttributesAnswer(const std::string& record) {
    // {id, agent, count, 16 ids, count, 16 ranks}
    if (record.size() < 12 + 4 * PEER_TEMPLATE_ATTRIBS + 4 + 4 * PEER_TEMPLATE_ATTRIBS) return {};
    const uint32_t agent = PeerTemplateWord(record, 4), count = PeerTemplateWord(record, 8);
    // The id list takes its full 16 words whatever the count, so the second count is at byte 12 +
    // 64 = 76 and the ranks start at 80.
    const size_t ranksAt = 12 + 4 * PEER_TEMPLATE_ATTRIBS;
    // Ids and ranks are paired by index, so the two counts must agree.
    if (count > PEER_TEMPLATE_ATTRIBS || PeerTemplateWord(record, ranksAt) != count) return {};
    std::vector<PeerGameStep> steps;
    for (uint32_t n = 0; n < count; ++n) {
        const uint32_t attribute = PeerTemplateWord(record, 12 + 4 * n), rank = PeerTemplateWord(record, ranksAt + 4 + 4 * n);
        // One pair out of range drops the whole answer, including the steps already gathered.
        if (attribute > PEER_TEMPLATE_U8 || rank > PEER_TEMPLATE_U8) return {};
        steps.push_back(PeerCharRecord(CHAR_SRV_ATTRIB_SET).Word(agent).Word(attribute).Word(rank).Word(rank).Step(0));
    }
    return steps;
}

std::vector<PeerGameStep> PeerTemplateBarAnswer(const std::string& record) {
    // {id, agent, count, 8 skills}
    if (record.size() < 12 + 4 * PEER_TEMPLATE_BAR) return {};
    const uint32_t agent = PeerTemplateWord(record, 4), count = PeerTemplateWord(record, 8);
    if (count > PEER_TEMPLATE_BAR) return {};
    // One zero copy per skill keeps both lists the same length; a count of 0 sends two empty ones.
    std::vector<uint32_t> skills(count), copies(count, 0);
    for (uint32_t n = 0; n < count; ++n) skills[n] = PeerTemplateWord(record, 12 + 4 * n);
    return {PeerCharRecord(CHAR_SRV_SKILL_BAR).Word(agent).Words(skills).Words(copies).Word(0).Step(0)};
}

// Stores one piece for a later equipment request. A record that fails a check changes nothing, and
// the caller isn't told.
void PeerTemplateKeepPiece(const std::string& record) {
    // {id, inventory, item, count, 4 upgrades of 16 bits, dye, slot, value}
    if (record.size() < 16 + 2 * PEER_TEMPLATE_UPGRADES + 12) return;
    const uint32_t inventory = PeerTemplateWord(record, 4), item = PeerTemplateWord(record, 8);
    const uint32_t count = PeerTemplateWord(record, 12);
    // The upgrades fill bytes 16 to 23, so the dye is at 24 and the slot at 28. The value at 32
    // must be present but is not read.
    const size_t after = 16 + 2 * PEER_TEMPLATE_UPGRADES;
    const uint32_t dye = PeerTemplateWord(record, after), slot = PeerTemplateWord(record, after + 4);
    // The limit on count also keeps the loop below within piece.upgrades.
    if (count > PEER_TEMPLATE_UPGRADES_KEPT || slot > PEER_TEMPLATE_U8 || item > PEER_TEMPLATE_U16 || dye > PEER_TEMPLATE_U16)
        return;
    PeerTemplatePiece piece = {item, count, {}, dye};
    for (uint32_t n = 0; n < count; ++n) {
        uint16_t upgrade = 0;
        memcpy(&upgrade, record.data() + 16 + 2 * n, 2);
        piece.upgrades[n] = upgrade;
    }
    std::lock_guard<std::mutex> lock(s_peerTemplateLock);
    std::map<uint32_t, PeerTemplatePiece>& pieces = s_peerTemplatePieces[inventory];
    // With seven slots filled, a piece for an eighth is dropped, but one for a slot already filled
    // still replaces it.
    if (pieces.size() >= PEER_TEMPLATE_PIECES && !pieces.count(slot)) return;
    pieces[slot] = piece;
}

std::vector<PeerGameStep> PeerTemplateEquipmentAnswer(const std::string& record) {
    if (record.size() < 8) return {};
    const uint32_t inventory = PeerTemplateWord(record, 4);
    if (inventory > PEER_TEMPLATE_U16) return {};
    std::lock_guard<std::mutex> lock(s_peerTemplateLock);
    // An inventory without pieces gets an empty entry here, and so an answer with a count of 0
    // rather than none. Since the lookup may insert, it needs the lock as much as a write does.
    const std::map<uint32_t, PeerTemplatePiece>& pieces = s_peerTemplatePieces[inventory];
    PeerCharRecord answer(ITEM_SRV_EQUIP_SPEC);
    answer.Word(inventory).Repeat((uint32_t)pieces.size());
    // The map yields the pieces by ascending slot, whatever order they arrived in.
    for (const auto& [slot, piece] : pieces) {
        answer.Word(slot).Word(piece.item).Word(piece.upgradeCount);
        // The values: the upgrades, the dye last.
        for (unsigned n = 0; n < PEER_TEMPLATE_UPGRADES_KEPT; ++n) answer.Word(piece.upgrades[n]);
        answer.Word(piece.dye);
    }
    static_assert(PEER_TEMPLATE_UPGRADES_KEPT + 1 == PEER_TEMPLATE_VALUES, "the dye follows the upgrades");
    return {answer.Step(0)};
}

} // namespace

void PeerTemplateSetProfessions(uint32_t agent, uint32_t primary, uint32_t bits) {
    std::lock_guard<std::mutex> lock(s_peerTemplateLock);
    s_peerTemplateProfessions[agent] = {primary, bits};
}

std::vector<PeerGameStep> PeerTemplateAnswer(const std::string& record) {
    // The id itself needs four bytes, so this comes before the switch reads it.
    if (record.size() < 4) return {};
    switch (PeerTemplateWord(record, 0)) {
    case CHAR_CLI_SECONDARY_PROFESSION_SET: return PeerTemplateProfessionsAnswer(record);
    case CHAR_CLI_ATTRIB_SET: return PeerTemplateAttributesAnswer(record);
    case CHAR_CLI_SKILL_BAR_LOAD: return PeerTemplateBarAnswer(record);
    // Keeping a piece sends nothing back; its effect shows in the next equipment answer.
    case ITEM_CLI_PVP_ITEM: PeerTemplateKeepPiece(record); return {};
    case ITEM_CLI_EQUIP_SPEC: return PeerTemplateEquipmentAnswer(record);
    default: return {};
    }
}

void PeerTemplateAnswersInstall(PeerGame* peer) {
    {
        // Held for the clearing only. Responders take this lock while under their peer's, so it is
        // released before the calls into the peer below.
        std::lock_guard<std::mutex> lock(s_peerTemplateLock);
        s_peerTemplatePieces.clear();
    }
    // The casts give the list a single element type, which the ids' own types might not share.
    for (uint32_t id : {(uint32_t)CHAR_CLI_SECONDARY_PROFESSION_SET, (uint32_t)CHAR_CLI_ATTRIB_SET,
                        (uint32_t)CHAR_CLI_SKILL_BAR_LOAD, (uint32_t)ITEM_CLI_PVP_ITEM, (uint32_t)ITEM_CLI_EQUIP_SPEC})
        PeerGameSetResponder(peer, id, PeerTemplateAnswer);
}
