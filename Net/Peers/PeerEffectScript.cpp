// PeerEffectScript.cpp: the buff, morale and bundle steps the game-server peer plays.
#include "Net/Peers/PeerEffectScript.h"

#include "Vq/Char/CharMsg.h"
#include "Vq/Item/Cli/ItCliMsg.h"

namespace {
// Works out to 0x100001. The bundle's item record carries it as its single repeated entry.
constexpr uint32_t PEER_EFFECT_CODE_WORD = 1u << 20 | 1; // property id 1 (bits 20 up), value 1
// Giving and taking a bundle must name the same slot, or the take would leave the item in the
// hands.
constexpr uint32_t PEER_EFFECT_BUNDLE_SLOT = 0; // item slot 0: the hands
constexpr uint32_t PEER_EFFECT_TYPE_BUNDLE = 6;  // the item type a character carries as a bundle
} // namespace

PeerGameStep PeerEffectBuffStep(uint32_t agent, uint32_t source, uint32_t skill, uint32_t level, uint32_t buffId,
                                uint32_t timeMs) {
    return PeerCharRecord(CHAR_SRV_BUFF_TARGET_ADD).Word(agent).Word(source).Word(skill).Word(level).Word(buffId).Step(timeMs);
}

// Two times in two units: seconds is sent to the client as the buff's float field, while timeMs is
// only the time of the step itself.
PeerGameStep PeerEffectBuffTimedStep(uint32_t agent, uint32_t skill, uint32_t level, uint32_t buffId, float seconds,
                                     uint32_t timeMs) {
    return PeerCharRecord(CHAR_SRV_BUFF_TARGET_ADD_TIMED)
        .Word(agent)
        .Word(skill)
        .Word(level)
        .Word(buffId)
        .Float(seconds)
        .Step(timeMs);
}

// No skill is sent here, so the agent and buffId must be those the buff was added with.
PeerGameStep PeerEffectBuffExtendStep(uint32_t agent, uint32_t level, uint32_t buffId, float seconds, uint32_t timeMs) {
    return PeerCharRecord(CHAR_SRV_BUFF_TARGET_EXTEND).Word(agent).Word(level).Word(buffId).Float(seconds).Step(timeMs);
}

PeerGameStep PeerEffectBuffRemoveStep(uint32_t agent, uint32_t buffId, uint32_t timeMs) {
    return PeerCharRecord(CHAR_SRV_BUFF_TARGET_REMOVE).Word(agent).Word(buffId).Step(timeMs);
}

// The word between the skill and buffId is fixed at 0; callers cannot set it. Removing the upkeep
// later takes the same agent and buffId, without the target.
PeerGameStep PeerEffectUpkeepStep(uint32_t target, uint32_t agent, uint32_t skill, uint32_t buffId, uint32_t timeMs) {
    return PeerCharRecord(CHAR_SRV_BUFF_SOURCE_ADD).Word(target).Word(agent).Word(skill).Word(0).Word(buffId).Step(timeMs);
}

PeerGameStep PeerEffectUpkeepRemoveStep(uint32_t agent, uint32_t buffId, uint32_t timeMs) {
    return PeerCharRecord(CHAR_SRV_BUFF_SOURCE_REMOVE).Word(agent).Word(buffId).Step(timeMs);
}

PeerGameStep PeerEffectMoraleStep(uint32_t agent, uint32_t morale, uint32_t timeMs) {
    return PeerCharRecord(CHAR_SRV_MORALE).Word(agent).Word(morale).Step(timeMs);
}

// Both steps have the same time, so their order in the list matters: the item's record comes
// first, and the equip step then names an item already described. The record's second word is
// derived from the item, which keeps it different per item: item 5 gives 0x1005.
std::vector<PeerGameStep> PeerEffectBundleGive(uint32_t agent, uint32_t item, uint32_t timeMs) {
    return {
        PeerCharRecord(ITEM_SRV_GENERAL_DETAILS)
            .Word(item)
            .Word(0x1000 + item)
            .Word(PEER_EFFECT_TYPE_BUNDLE)
            .Word(0)
            .Word(0)
            .Word(0)
            .Word(0)
            .Word(0)
            .Word(0)
            .Word(0)
            .Word(1)
            .Text(u"\x10A0")
            .Repeat(1)
            .Word(PEER_EFFECT_CODE_WORD)
            .Step(timeMs),
        PeerCharRecord(CHAR_SRV_EQUIP_ONE).Word(agent).Word(PEER_EFFECT_BUNDLE_SLOT).Word(item).Step(timeMs),
    };
}

// Item 0 in the hands' slot stands for no item. The item's own record is not withdrawn by this
// step.
PeerGameStep PeerEffectBundleTakeStep(uint32_t agent, uint32_t timeMs) {
    return PeerCharRecord(CHAR_SRV_EQUIP_ONE).Word(agent).Word(PEER_EFFECT_BUNDLE_SLOT).Word(0).Step(timeMs);
}
