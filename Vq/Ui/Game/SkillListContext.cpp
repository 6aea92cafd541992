// SkillListContext.cpp: the skill lists' remembered group states and the users' attribute bits.
#include "Vq/Ui/Game/SkillListContext.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Hash.h"
#include "Engine/Frame/Frame.h"
#include "Vq/Const/ConstSkill.h"
#include "Vq/Ui/Game/Controls/GmCtlSkList.h"
#include "Vq/Ui/Game/Controls/GmCtlSkListLocal.h"
#include "Vq/UiMsg/UiMsg.h"

#include <memory>
#include <unordered_map>
#include <vector>

namespace {

// Names one group of one list. The user is not part of the key, because each user has a table of
// its own.
struct SkillListGroupKey {
    uint32_t prefType, sortMethod, groupCode;
    bool operator==(const SkillListGroupKey&) const = default;
};
// Three words without padding, which matches the 12 bytes the hash below fills.
static_assert(sizeof(SkillListGroupKey) == 12);

struct SkillListGroupKeyHash {
    size_t operator()(const SkillListGroupKey& key) const {
        uint8_t bytes[12];
        const uint32_t words[3] = {key.prefType, key.sortMethod, key.groupCode};
        // Bytes are taken by shifts, lowest first, so the hash input does not depend on the
        // machine's byte order: n = 5 takes bits 8 to 15 of sortMethod.
        for (unsigned n = 0; n < 12; ++n) bytes[n] = (uint8_t)(words[n / 4] >> (8 * (n % 4)));
        return HashData(bytes, sizeof(bytes));
    }
};

struct SkillListUser {
    // 1 is expanded, 0 collapsed. A group without an entry has the default of
    // SkListContextDefault.
    std::unordered_map<SkillListGroupKey, uint32_t, SkillListGroupKeyHash> expanded;
    std::vector<uint32_t> attributes; // bit n: attribute n; trailing zero words dropped
};

struct SkillListContext {
    SkillListUser users[SKILL_LIST_USERS];
};

SkillListContext& SkListContext() {
    static SkillListContext s_skillListContext;
    return s_skillListContext;
}

// The user of an agent: 0 the controlled character, hero index + 1; SKILL_LIST_USERS for none.
uint32_t SkListContextUserOf(uint32_t agentId) {
    const GmCtlSkListLocalCalls& calls = GmCtlSkListCallsGet();
    // The test for zero comes first so that agent 0 does not match when no agent is controlled.
    if (agentId && agentId == calls.controlledAgent()) return 0;
    const uint32_t hero = calls.heroIndexOf(agentId);
    // The bound is checked before adding 1: an index of 0xFFFFFFFF would otherwise wrap to 0, the
    // controlled character's slot.
    return hero < SKILL_LIST_USERS - 1 ? hero + 1 : SKILL_LIST_USERS;
}

// Attribute groups of the deck list under sort method 0 start collapsed; every other group starts
// expanded.
uint32_t SkListContextDefault(const SkillListGroupKey& key) {
    return key.prefType == SKILL_LIST_PREF_TYPE_DECK && key.sortMethod == 0 && key.groupCode < CONST_ATTRIBS ? 0 : 1;
}

void SkListContextCheckKey(uint32_t prefType, uint32_t sortMethod) {
    ASSERT(prefType < GM_CTL_SKILL_LIST_PREF_TYPES);
    ASSERT(sortMethod < SKILL_LIST_SORT_METHODS);
}

// Stores the flag before broadcasting, so a receiver that asks for the state gets the new one. An
// unchanged flag sends nothing.
void SkListContextSet(uint32_t agentId, const SkillListGroupKey& key, uint32_t* flag, uint32_t expanded) {
    if (*flag == expanded) return;
    *flag = expanded;
    UiMsgSkillListGroupExpanded msg = {agentId, key.prefType, key.sortMethod, key.groupCode, expanded};
    FrameBroadcastMsg(UI_MSG_SKILL_LIST_GROUP_EXPANDED, (uintptr_t)&msg, nullptr);
}

// Acts only when an attribute appears or disappears: its deck group then expands or collapses.
// Between such changes a state toggled by hand stays.
void SkListContextDerive(uint32_t agentId, uint32_t user, uint32_t attribute) {
    ASSERT(agentId);
    ASSERT(attribute < CONST_ATTRIBS);
    SkillListUser& u = SkListContext().users[user];
    const bool present = GmCtlSkListCallsGet().attributePresent(agentId, attribute);
    const uint32_t word = attribute / 32, bit = 1u << (attribute % 32);
    // A word past the end of the vector counts as all bits clear.
    const bool known = word < u.attributes.size() && (u.attributes[word] & bit);
    if (known == present) return;
    if (present) {
        if (u.attributes.size() <= word) u.attributes.resize(word + 1, 0);
        u.attributes[word] |= bit;
    } else {
        // The word exists here: known differs from present, so the bit was set.
        u.attributes[word] &= ~bit;
        while (!u.attributes.empty() && u.attributes.back() == 0) u.attributes.pop_back();
    }
    const SkillListGroupKey key = {SKILL_LIST_PREF_TYPE_DECK, 0, attribute};
    auto found = u.expanded.find(key);
    if (found == u.expanded.end()) {
        // Without an entry the group already has its default, collapsed, so there is nothing to
        // store or send.
        if (!present) return;
        // The entry starts at the default 0, not at 1, so that SkListContextSet sees a change and
        // broadcasts it.
        found = u.expanded.emplace(key, SkListContextDefault(key)).first;
    }
    SkListContextSet(agentId, key, &found->second, present ? 1 : 0);
}

void SkListContextDeriveAll(uint32_t agentId) {
    const uint32_t user = SkListContextUserOf(agentId);
    if (user >= SKILL_LIST_USERS) return;
    // The decrement after the test visits CONST_ATTRIBS - 1 down to 0 and ends without an unsigned
    // index passing below zero inside the body.
    for (uint32_t attribute = CONST_ATTRIBS; attribute-- > 0;) SkListContextDerive(agentId, user, attribute);
}

} // namespace

uint32_t SkillListContextGetExpanded(uint32_t agentId, uint32_t prefType, uint32_t sortMethod, uint32_t groupCode) {
    // The value one past the last preference type means no remembered state: always expanded. It
    // must return before the key check, which would assert on it.
    if (!agentId || prefType == GM_CTL_SKILL_LIST_PREF_TYPES) return 1;
    SkListContextCheckKey(prefType, sortMethod);
    const SkillListGroupKey key = {prefType, sortMethod, groupCode};
    const uint32_t user = SkListContextUserOf(agentId);
    if (user >= SKILL_LIST_USERS) return SkListContextDefault(key);
    const SkillListUser& u = SkListContext().users[user];
    const auto found = u.expanded.find(key);
    // Reading adds no entry, so asking for a state leaves the table as it was.
    return found == u.expanded.end() ? SkListContextDefault(key) : found->second;
}

void SkillListContextToggleExpanded(uint32_t agentId, uint32_t prefType, uint32_t sortMethod, uint32_t groupCode) {
    if (!agentId || prefType == GM_CTL_SKILL_LIST_PREF_TYPES) return;
    SkListContextCheckKey(prefType, sortMethod);
    const uint32_t user = SkListContextUserOf(agentId);
    // Why: a list may show an agent that has just stopped being a hero; its header click changes nothing.
    if (user >= SKILL_LIST_USERS) return;
    const SkillListGroupKey key = {prefType, sortMethod, groupCode};
    auto& table = SkListContext().users[user].expanded;
    auto found = table.find(key);
    // The default is stored first so that the flip starts from what the list showed: an untouched
    // attribute group goes from 0 to 1.
    if (found == table.end()) found = table.emplace(key, SkListContextDefault(key)).first;
    SkListContextSet(agentId, key, &found->second, found->second ? 0 : 1);
}

void SkillListContextOnAttribute(uint32_t agentId, uint32_t attribute) {
    const uint32_t user = SkListContextUserOf(agentId);
    // An attribute out of range is dropped here, before the assertion in SkListContextDerive.
    if (user >= SKILL_LIST_USERS || attribute >= CONST_ATTRIBS) return;
    SkListContextDerive(agentId, user, attribute);
}

void SkillListContextOnAgentRecord(uint32_t agentId, uint32_t playerId) {
    const GmCtlSkListLocalCalls& calls = GmCtlSkListCallsGet();
    // Only records of the local player count; a zero player id is refused even if the local id is
    // zero too.
    if (!agentId || !playerId || playerId != calls.localPlayerId()) return;
    SkListContextDeriveAll(agentId);
}

void SkillListContextSyncAll() {
    const GmCtlSkListLocalCalls& calls = GmCtlSkListCallsGet();
    if (const uint32_t controlled = calls.controlledAgent()) SkListContextDeriveAll(controlled);
    // The cursor carries the walk's position between calls; agent 0 ends it.
    unsigned cursor = 0;
    while (const uint32_t hero = calls.heroAgentNext(&cursor)) SkListContextDeriveAll(hero);
}

void SkillListContextReset() {
    // Flags and bits are cleared together: a bit left set would make the next derivation see no
    // change and leave the group collapsed. No broadcast is sent.
    for (SkillListUser& user : SkListContext().users) {
        user.expanded.clear();
        user.attributes.clear();
    }
}
