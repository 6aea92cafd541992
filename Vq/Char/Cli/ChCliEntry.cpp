// ChCliEntry.cpp: the skill target test and the entry points that find the attribute, profession, observer
// and score states of the current context and forward to them.
#include "Vq/Char/Cli/ChCliEntry.h"

#include "Base/Rtl/Assert.h"
#include "Engine/Agent/Agent.h"
#include "Vq/AgentView/AvCharData.h"
#include "Vq/AgentView/AvModules.h"
#include "Vq/Char/Cli/ChCliBase.h"
#include "Vq/Char/Cli/ChCliHero.h"
#include "Vq/Char/Cli/ChCliLocal.h"
#include "Vq/Char/Cli/ChCliSkill.h"

namespace {

// Class flags (data word 4) the target types read.
constexpr uint32_t CH_ENTRY_FLAG_NOT_RAISABLE = 0x8;
constexpr uint32_t CH_ENTRY_FLAG_TYPE14 = 0x100;
constexpr uint32_t CH_ENTRY_FLAG_TYPE9 = 0x200;
// Types 18 and 19 both read this bit; type 18 also asks for a non-enemy.
constexpr uint32_t CH_ENTRY_FLAG_TYPE18 = 0x4000;
// A dead character with this status bit cannot be raised (type 11).
constexpr uint32_t CH_ENTRY_STATUS_NOT_RAISABLE = 0x4;

// Every allegiance value except hostile passes, so a neutral or unknown one counts as a non-enemy.
bool ChEntryNonEnemy(uint32_t allegiance) {
    return allegiance != CHAR_ALLEGIANCE_HOSTILE;
}

// A member of the local party: a player by player id, any other character by agent id.
bool ChEntryInParty(const ChCliBase* target) {
    // A player's class id carries the player id below the class base bits; masking those off
    // leaves the id the party list is searched by.
    if (target->IsPlayer()) return AvModPartyFindPlayer(target->m_classId & ~CHAR_CLASS_BASE_MASK) != 0;
    return AvModPartyFindNpcMember(target->m_agent) != 0;
}

} // namespace

// Gathers the facts about the target once (allegiance, class flags, alive, self), then each target
// type is one condition over them. The controlled character is looked up only to tell self from
// others and to match a pet's owner.
uint32_t CharCliSkillTargetTest(uint32_t targetType, uint32_t targetAgent) {
    // Agent 0 is a caller's error and asserts, while an agent without a character object is an
    // ordinary case and gets 0.
    ASSERT(targetAgent);
    const ChCliBase* target = CharCliAgentGetObject(targetAgent);
    if (!target) return 0;
    const uint32_t controlledAgent = CharCliAgentGetControlled();
    ASSERT(controlledAgent);
    uint32_t agentDef = 0;
    void* controlledObject = nullptr;
    // agentDef starts at 0, so a lookup that writes nothing fails the assert below just as an
    // agent of another kind does.
    AgentGetDefObject(controlledAgent, &agentDef, &controlledObject);
    ASSERT(agentDef == VQ_AGENTDEF_CHAR);
    const ChCliBase* controlled = CharCliAgentGetObject(controlledAgent);
    if (!controlled) return 0;

    const uint32_t allegiance = CharCliAgentGetAllegiance(targetAgent);
    const uint32_t* data = CharCliAgentGetOwnClassData(targetAgent);
    // Without class data the flags read as 0: types 9, 14, 18 and 19 then refuse the target, and
    // type 11 is not blocked by its flag.
    const uint32_t flags = data ? data[CHAR_DATA_FLAGS] : 0;
    const bool alive = !target->IsDead();
    const bool self = target == controlled;
    const bool nonEnemy = ChEntryNonEnemy(allegiance);
    switch (targetType) {
    case 0:
        return alive && self;
    case 1:
        return alive;
    case 2:
        return alive && !self;
    case 3:
        return nonEnemy && alive;
    case 4:
        return nonEnemy && alive && !self;
    case 5:
    case 16:
        return allegiance == CHAR_ALLEGIANCE_HOSTILE && alive;
    case 6:
        // Only dead party members other than the controlled character pass.
        return !alive && !self && ChEntryInParty(target);
    case 7:
        // An agent that is no pet has owner 0, which cannot match because controlledAgent was
        // asserted to be nonzero.
        return !alive && CharCliPetGetOwner(targetAgent) == controlledAgent;
    case 8:
    case 10:
        // These types are known but accept no target, so they answer 0 without the assert that the
        // default case raises.
        return 0;
    case 9:
        return alive && (flags & CH_ENTRY_FLAG_TYPE9);
    case 11:
        // Either mark alone forbids raising: status bit 0x4 on this character or flag 0x8 on its
        // class. Allegiance is not tested, so a dead hostile character can pass here, unlike in
        // type 15.
        return !alive && !(target->m_status & CH_ENTRY_STATUS_NOT_RAISABLE) &&
               !(flags & CH_ENTRY_FLAG_NOT_RAISABLE);
    case 12:
        return alive && target->IsPlayer();
    case 13:
        return alive && target->IsPlayer() && !self;
    case 14:
        return nonEnemy && alive && (flags & CH_ENTRY_FLAG_TYPE14);
    case 15:
        return nonEnemy && !alive && !self;
    case 18:
        return nonEnemy && alive && (flags & CH_ENTRY_FLAG_TYPE18);
    case 19:
        return alive && (flags & CH_ENTRY_FLAG_TYPE18);
    // Reached by 17 and by everything from 20 upward.
    default:
        ASSERT_NO_CASE(targetType);
        return 0;
    }
}

// This and the attribute calls below, except CharCliAttribEnum, use the context unchecked, so a
// context must be current.
void CharCliAttribDecrease(uint32_t agent, uint32_t attribute) {
    ChCliAttribDecrease(CharCliGetContext()->attribState, agent, attribute);
}

void CharCliAttribIncrease(uint32_t agent, uint32_t attribute) {
    ChCliAttribIncrease(CharCliGetContext()->attribState, agent, attribute);
}

const ChCliAttribRecord* CharCliAttribGetRecord(uint32_t agent, uint32_t attribute) {
    // The attribute is checked here, before it goes on as an index into the agent's records.
    ASSERT(attribute < CHAR_ATTRIBS);
    return ChCliAttribGetRecord(CharCliGetContext()->attribState, agent, attribute);
}

int32_t CharCliAttribGetPoints(uint32_t agent) {
    return ChCliAttribGetPoints(CharCliGetContext()->attribState, agent);
}

int32_t CharCliAttribGetTotal(uint32_t agent) {
    return ChCliAttribGetTotal(CharCliGetContext()->attribState, agent);
}

void CharCliAttribSetAll(uint32_t agent, unsigned count, const uint32_t* attributes, const uint32_t* values) {
    ChCliAttribSetAll(CharCliGetContext()->attribState, agent, count, attributes, values);
}

// Finds nothing while the module has no state (the template code window reads an agent's attributes when it
// opens, which a UI message can do before a map was entered).
const ChCliAttribRecord* CharCliAttribEnum(uint32_t agent, unsigned* iterator) {
    const CharCliContext* context = CharCliGetContext();
    return context ? ChCliAttribEnum(context->attribState, agent, iterator) : nullptr;
}

uint32_t CharCliAgentGetPrimaryProfession(uint32_t agent) {
    return CharCliProfessionGetPrimary(agent);
}

uint32_t CharCliAgentGetSecondaryProfession(uint32_t agent) {
    return CharCliProfessionGetSecondary(agent);
}

uint32_t CharCliAgentGetSecondaryBits(uint32_t agent) {
    return CharCliProfessionGetSecondaryBits(agent);
}

void CharCliObserverRefresh() {
    CharCliObserverRecompute();
}

uint32_t CharCliEnumScores(unsigned* iterator) {
    unsigned series = 0;
    return CharCliScoreEnumSeries(iterator, &series) ? series : 0;
}

void CharCliScoreGet(uint32_t series, uint32_t column, TArray<uint32_t>* out) {
    // Both numbers are checked before the forward; out is passed on as it is, so the caller
    // decides whether it starts empty.
    ASSERT(series < CHAR_SCORE_SERIES);
    ASSERT(column < CHAR_SCORE_VALUES);
    CharCliScoreGetColumn(series, column, out);
}

void CharCliSkillUse(uint32_t agent, uint32_t hotKey, uint32_t target) {
    CharCliSkillBarUse(agent, hotKey, target);
}

void CharCliSkillCancel(uint32_t agent, uint32_t hotKey) {
    CharCliSkillBarCancel(agent, hotKey);
}

uint32_t CharCliSkillGetRechargeRemaining(uint32_t agent, uint32_t hotKey) {
    return CharCliSkillBarGetRecharge(agent, hotKey);
}

uint32_t CharCliEnumKnownSkills(unsigned* bit, uint32_t* skill, uint32_t* copies) {
    // A hit returns exactly 1; at the end both outs are cleared so that the caller never reads the
    // values of the previous skill.
    if (CharCliSkillEnumKnown(bit, skill, copies)) return 1;
    *skill = *copies = 0;
    return 0;
}

uint32_t CharCliSkillGetCopyCount(uint32_t skill) {
    return CharCliSkillGetCopies(skill);
}

const CharCliHeroActive* CharCliHeroEnumActivated(unsigned* iterator) {
    return CharCliHeroEnumActive(iterator);
}

const CharCliHeroRecord* CharCliEnumHeroEntries(unsigned* iterator) {
    return CharCliHeroEnumPool(iterator);
}

// Counts by walking the enumeration with its own iterator: with three activated heroes, three
// calls return a record and the fourth returns null, giving 3.
uint32_t CharCliHeroCount() {
    unsigned iterator = 0, count = 0;
    while (CharCliHeroEnumActive(&iterator)) ++count;
    return count;
}

uint32_t CharCliHeroEntryCount() {
    unsigned iterator = 0, count = 0;
    while (CharCliHeroEnumPool(&iterator)) ++count;
    return count;
}

const CharCliHeroRecord* CharCliHeroGetById(uint32_t hero) {
    return CharCliHeroGetData(hero);
}

const CharCliHeroActive* CharCliHeroGetByAgent(uint32_t agent) {
    return CharCliHeroGetActive(agent);
}

uint32_t CharCliEnumPets(unsigned* iterator) {
    // Works on a copy of the iterator and writes it back only after a pet was found, which keeps
    // the caller's value at the end.
    unsigned next = *iterator;
    CharCliPetRecord pet;
    if (!CharCliPetEnum(&next, &pet)) return 0;
    *iterator = next;
    return pet.agent;
}

uint32_t CharCliPetGetInfo(uint32_t agent, CharCliPetRecord* out) {
    return CharCliPetGet(agent, out);
}
