// PeerSkillOfferScript.cpp: the skill offers the game-server peer plays and its answers to the player's
// choices.
#include "Net/Peers/PeerSkillOfferScript.h"

#include "Net/Peers/PeerItemScript.h"
#include "Net/Peers/PeerSkillScript.h"
#include "Vq/Char/CharMsg.h"
#include "Vq/Item/Cli/ItCliMsg.h"

#include <algorithm>
#include <cstring>
#include <mutex>

namespace {

// Plays skill offers and answers what the player does with them, through one SkillOfferState for
// the whole process. PeerSkillOfferAnswer fills in the agent and bar and registers the four
// responders. PeerSkillPlaceStep remembers the offered skill in placing, whether a script or
// SkillOfferOnCapture calls it, and SkillOfferOnPlace then moves that skill into the bar and sends
// the bar again. The state's lock is taken inside each function that touches it, so none of them
// may call another while holding it.
constexpr size_t SKILL_OFFER_BOSSES_PER_MSG = 4, SKILL_OFFER_SKILLS_PER_MSG = 16, SKILL_OFFER_BAR_SLOTS = 8;
constexpr uint32_t SKILL_OFFER_COPIES = 1;
constexpr uint32_t SKILL_OFFER_LATER = 0xFFFFFFFF;

// What the answers need: whose bar, what it holds, and the skill the last offer put up for it.
struct SkillOfferState {
    std::mutex lock;
    uint32_t agent = 0;
    std::vector<uint32_t> bar;
    uint32_t placing = 0;
};
SkillOfferState& OfferState() {
    // A function-local static is constructed once, on first use, even when several threads arrive
    // together.
    static SkillOfferState state;
    return state;
}

// The word at index (after the id) of a decoded record; 0 past its end.
uint32_t SkillOfferWord(const std::string& record, size_t index) {
    uint32_t word = 0;
    // The id fills the first four bytes, so index 1 starts at byte 8 and needs a record of at
    // least 12.
    const size_t at = 4 + index * 4;
    if (at + 4 <= record.size()) memcpy(&word, record.data() + at, 4);
    return word;
}

void SkillOfferAppend(std::vector<PeerGameStep>* steps, uint32_t id, const std::vector<uint32_t>& values, size_t perMsg,
                      uint32_t timeMs) {
    // Splits values over as many messages as they need: six bosses at four per message give one of
    // four and one of two. An empty list adds no step.
    for (size_t at = 0; at < values.size(); at += perMsg) {
        const size_t end = std::min(values.size(), at + perMsg);
        steps->push_back(PeerCharRecord(id).Words({values.begin() + (long)at, values.begin() + (long)end}).Step(timeMs));
    }
}

std::vector<PeerGameStep> SkillOfferOnCapture(const std::string& record) {
    const uint32_t skill = SkillOfferWord(record, 0);
    // Building the second step also sets placing, which is what lets the placement that follows
    // find this skill.
    return {PeerCharRecord(CHAR_SRV_SKILL_VALUE_J).Word(skill).Word(SKILL_OFFER_COPIES).Step(0),
            PeerSkillPlaceStep(skill)};
}

std::vector<PeerGameStep> SkillOfferOnPlace(const std::string& record) {
    const uint32_t slot = SkillOfferWord(record, 0);
    SkillOfferState& state = OfferState();
    std::lock_guard<std::mutex> hold(state.lock);
    // Putting the choice off returns before placing is cleared, so the same skill can still be
    // placed afterwards.
    if (slot == SKILL_OFFER_LATER || slot >= SKILL_OFFER_BAR_SLOTS || !state.placing) return {};
    // Slots between the old end and the chosen one become 0: a bar of three skills with slot 5
    // chosen grows to six entries, slots 3 and 4 empty.
    if (state.bar.size() <= slot) state.bar.resize(slot + 1, 0);
    state.bar[slot] = state.placing;
    // An offer is good for one placement; a second request without a new offer gets no answer.
    state.placing = 0;
    return {PeerSkillBarStep(state.agent, state.bar, 0)};
}

std::vector<PeerGameStep> SkillOfferOnTome(const std::string& record) {
    const uint32_t item = SkillOfferWord(record, 0), skill = SkillOfferWord(record, 1);
    return {PeerCharRecord(CHAR_SRV_SKILL_VALUE_J).Word(skill).Word(SKILL_OFFER_COPIES).Step(0),
            PeerSkillItemGoneStep(item)};
}

std::vector<PeerGameStep> SkillOfferOnRefusal(const std::string&) {
    SkillOfferState& state = OfferState();
    std::lock_guard<std::mutex> hold(state.lock);
    // Without this, a placement after the refusal would still put the refused skill on the bar.
    state.placing = 0;
    return {};
}

} // namespace

std::vector<PeerGameStep> PeerSkillCaptureOfferScript(const std::vector<uint32_t>& bosses,
                                                      const std::vector<uint32_t>& skills, uint32_t timeMs) {
    std::vector<PeerGameStep> steps;
    SkillOfferAppend(&steps, CHAR_SRV_LIST1_APPEND, bosses, SKILL_OFFER_BOSSES_PER_MSG, timeMs);
    SkillOfferAppend(&steps, CHAR_SRV_LIST0_APPEND, skills, SKILL_OFFER_SKILLS_PER_MSG, timeMs);
    steps.push_back(PeerCharRecord(CHAR_SRV_LISTS_SHOW_B).Step(timeMs));
    return steps;
}

PeerGameStep PeerSkillPlaceStep(uint32_t skill, uint32_t timeMs) {
    {
        SkillOfferState& state = OfferState();
        std::lock_guard<std::mutex> hold(state.lock);
        // The skill is remembered when the step is built, not when timeMs comes, so the last step
        // built decides what a placement uses.
        state.placing = skill;
    }
    // The first field carries the skill the dialog offers, the second the unlock bit the client reads as learned.
    return PeerCharRecord(CHAR_SRV_UNLOCK_QUERY).Word(skill).Word(skill).Step(timeMs);
}

PeerGameStep PeerSkillTomeStep(uint32_t item, uint32_t profession, uint32_t elite, uint32_t timeMs) {
    return PeerCharRecord(ITEM_SRV_UI_TRIPLE).Word(item).Word(profession).Word(elite ? 1 : 0).Step(timeMs);
}

PeerGameStep PeerSkillItemGoneStep(uint32_t item, uint32_t timeMs) {
    return PeerCharRecord(ITEM_SRV_TAKE_OUT).Word(PEER_ITEM_INVENTORY).Word(item).Step(timeMs);
}

void PeerSkillOfferAnswer(PeerGame* peer, uint32_t agent, const std::vector<uint32_t>& bar) {
    SkillOfferState& state = OfferState();
    {
        // The state is filled before the responders are registered, so the first request already
        // finds this agent and bar. A later call replaces the state for every peer.
        std::lock_guard<std::mutex> hold(state.lock);
        state.agent = agent;
        state.bar.assign(bar.begin(), bar.begin() + (long)std::min(bar.size(), SKILL_OFFER_BAR_SLOTS));
        state.placing = 0;
    }
    PeerGameSetResponder(peer, CHAR_CLI_CAPTURE_CANCEL, SkillOfferOnRefusal);
    PeerGameSetResponder(peer, CHAR_CLI_CAPTURE_SELECT, SkillOfferOnCapture);
    PeerGameSetResponder(peer, CHAR_CLI_SKILL_UNEQUIP, SkillOfferOnPlace);
    PeerGameSetResponder(peer, ITEM_CLI_USE_TOME, SkillOfferOnTome);
}
