// PeerSkillScript.cpp: the skill bar load and the skill-use answer the game-server peer plays.
#include "Net/Peers/PeerSkillScript.h"

#include "Net/Peers/PeerCharScript.h"
#include "Net/Peers/PeerEffectScript.h"
#include "Vq/Char/CharMsg.h"
#include "Vq/Const/ConstSkill.h"
#include "Vq/Mission/Cli/MissionCliMsg.h"

// Builds the map-kind, skill-bar and skill-use messages and sets the fixed answers to the client's
// skill uses. PeerSkillUseAnswer lists the steps of one use, and PeerSkillAnswerUses sets that
// list for the three use requests. The demo pair does the same for PEER_CHAR_AGENT:
// PeerSkillDemoScript loads the bar, and PeerSkillAnswerDemoUses answers for its first skill with
// a buff added. No state is kept here.
PeerGameStep PeerSkillMapKindStep(uint32_t mapKind, uint32_t timeMs) {
    return PeerCharRecord(MISSION_SRV_MAP_INFO)
        .Word(PEER_CHAR_PLAYER)
        .Word(PEER_CHAR_MAP)
        .Word(mapKind)
        .Word(1)
        .Word(0)
        .Word(0)
        .Step(timeMs);
}

PeerGameStep PeerSkillBarStep(uint32_t agent, const std::vector<uint32_t>& skills, uint32_t timeMs) {
    // One copy number goes with each skill, so both arrays must have the same length; three skills
    // send three zeros.
    const std::vector<uint32_t> copies(skills.size(), 0);
    return PeerCharRecord(CHAR_SRV_SKILL_BAR).Word(agent).Words(skills).Words(copies).Word(1).Step(timeMs);
}

std::vector<PeerGameStep> PeerSkillUseAnswer(uint32_t agent, uint32_t skill, uint32_t copy, uint32_t rechargeSeconds,
                                             uint32_t adrenaline) {
    return {
        PeerCharRecord(CHAR_SRV_SKILL_VALUE_C).Word(agent).Word(skill).Word(copy).Step(0),
        PeerCharRecord(CHAR_SRV_SKILL_VALUE_D).Word(agent).Step(0),
        PeerCharRecord(CHAR_SRV_SKILL_SLOT_C).Word(agent).Word(skill).Word(copy).Word(rechargeSeconds).Step(0),
        PeerCharRecord(CHAR_SRV_SKILL_VALUE_G).Word(agent).Word(skill).Word(copy).Word(adrenaline).Step(0),
    };
}

bool PeerSkillAnswerUses(PeerGame* peer, uint32_t agent, uint32_t skill, uint32_t copy, uint32_t rechargeSeconds,
                         uint32_t adrenaline) {
    // The answer is built once from the arguments and not from the request's own fields, so it
    // names this skill and copy whichever one the client uses.
    const std::vector<PeerGameStep> answer = PeerSkillUseAnswer(agent, skill, copy, rechargeSeconds, adrenaline);
    bool ok = true;
    // The call stands before && ok so that it still runs after a failure: each request gets its
    // answer set, and the result is false if one of them failed.
    for (uint32_t request : {(uint32_t)CHAR_CLI_SKILL_USE, (uint32_t)CHAR_CLI_SKILL_USE_TYPE14,
                             (uint32_t)CHAR_CLI_SKILL_BAR_USE})
        ok = PeerGameSetAnswer(peer, request, answer) && ok;
    return ok;
}

std::vector<PeerGameStep> PeerSkillDemoScript() {
    std::vector<uint32_t> skills;
    // Takes consecutive ids from the first fixture skill until the hotkeys are full, which puts
    // CONST_SKILL_FIXTURE_FIRST on hotkey 0, the skill the demo answer is for.
    for (uint32_t skill = CONST_SKILL_FIXTURE_FIRST; skills.size() < CHAR_SKILL_HOTKEYS; ++skill) skills.push_back(skill);
    return {PeerSkillBarStep(PEER_CHAR_AGENT, skills, 0)};
}

bool PeerSkillAnswerDemoUses(PeerGame* peer) {
    constexpr uint32_t DEMO_RECHARGE_SECONDS = 8, DEMO_LEVEL = 8, DEMO_BUFF = 1;
    constexpr float DEMO_BUFF_SECONDS = 20.0f;
    // Why the buff: the first fixture skill is an enchantment on its user, so the effects strip shows it and
    // blinks before it ends.
    std::vector<PeerGameStep> answer =
        PeerSkillUseAnswer(PEER_CHAR_AGENT, CONST_SKILL_FIXTURE_FIRST, 0, DEMO_RECHARGE_SECONDS, 0);
    // Added last, so the buff follows the activation, recharge and adrenaline steps.
    answer.push_back(PeerEffectBuffTimedStep(PEER_CHAR_AGENT, CONST_SKILL_FIXTURE_FIRST, DEMO_LEVEL, DEMO_BUFF,
                                             DEMO_BUFF_SECONDS, 0));
    bool ok = true;
    for (uint32_t request : {(uint32_t)CHAR_CLI_SKILL_USE, (uint32_t)CHAR_CLI_SKILL_USE_TYPE14,
                             (uint32_t)CHAR_CLI_SKILL_BAR_USE})
        ok = PeerGameSetAnswer(peer, request, answer) && ok;
    return ok;
}
