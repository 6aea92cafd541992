// PtUtil.cpp: the party rules shared by the party windows, over the party, mission and character modules.
#include "Vq/Ui/Game/Party/PtUtil.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Text/Text.h"
#include "Vq/Ui/Game/Party/PtLocal.h"
#include "Vq/UiMsg/UiMsg.h"

namespace {

// Answers the party windows' questions about size, membership and search categories by querying
// the calls behind PtCallsGet; apart from constant tables it keeps no state. A hero is identified
// by one 32-bit key, with the owning player in the upper half and the hero's agent in the lower,
// which the selection functions split again. Party 0 is the party the invite checks look in.
// PtUtilCanRemove decides whether a member may be removed, and PtUtilRemoveSelection sends the
// request.
constexpr uint32_t PT_HERO_KEY_LIMIT = 0xFFFF;
constexpr uint32_t PT_MISSION_FLAG_NO_PARTY = 0x80000;
constexpr uint32_t PT_MISSION_FLAG_NO_ENTER = 0x1000000;
constexpr uint32_t PT_ENTER_TYPES = 0x9bf3;
constexpr uint32_t PT_TEXT_TEAM_NUMBER = 2655;
constexpr uint32_t PT_TEXT_EMPTY = 1;

// Used both for subscribing and for recognising messages, so an id added here is covered by both.
constexpr unsigned s_pt_partyMessages[] = {
    UI_MSG_PARTY_NPC_ADDED,  UI_MSG_PARTY_NPC_REMOVED,    UI_MSG_PARTY_NPCS_CLEARED,
    UI_MSG_PARTY_HERO_ADDED, UI_MSG_PARTY_HERO_REMOVED,   UI_MSG_PARTY_PLAYER_ADDED,
    UI_MSG_PARTY_PLAYER_REMOVED, UI_MSG_PARTY_EXTRA_COUNT,
};
// Indexed by display position and giving the category, whereas the name table below is indexed by
// category. Position 0 is category 1, whose name is text 57784.
constexpr uint32_t s_pt_searchCategories[] = {1, 2, 0, 4, 3};
constexpr uint32_t s_pt_searchCategoryNames[] = {57782, 57784, 57785, 57786, 57833};

} // namespace

// Player 3 with agent 0x12 gives 0x00030012. Both ids must be below 0xFFFF, so each fits its half
// and 0xFFFF itself is refused.
uint32_t PtUtilMakeHeroKey(uint32_t playerId, uint32_t heroAgentId) {
    if (!(playerId < PT_HERO_KEY_LIMIT)) ASSERT_TEXT("playerId < 0xFFFF");
    if (!(heroAgentId < PT_HERO_KEY_LIMIT)) ASSERT_TEXT("heroAgentId < 0xFFFF");
    return playerId << 16 | heroAgentId;
}

// The variant for ids that may be out of range: it returns false and leaves *key unwritten instead
// of asserting.
bool PtUtilTryMakeHeroKey(uint32_t playerId, uint32_t heroAgentId, uint32_t* key) {
    if (playerId >= PT_HERO_KEY_LIMIT || heroAgentId >= PT_HERO_KEY_LIMIT) return false;
    *key = playerId << 16 | heroAgentId;
    return true;
}

void PtUtilSplitHeroKey(uint32_t key, uint32_t* playerId, uint32_t* heroAgentId) {
    if (playerId) *playerId = key >> 16;
    if (heroAgentId) *heroAgentId = key & 0xFFFF;
}

unsigned PtUtilGetPartySize(uint32_t party) {
    const PtCalls& calls = PtCallsGet();
    return PtUtilGetPartySizeNoNpc(party) + calls.npcCount(party);
}

unsigned PtUtilGetPartySizeNoNpc(uint32_t party) {
    const PtCalls& calls = PtCallsGet();
    return calls.playerCount(party) + calls.ownedCount(party) + calls.extraCount(party);
}

unsigned PtUtilGetMaxPartySize() {
    return PtCallsGet().maxPartySize();
}

bool PtUtilIsPartyAllowed() {
    return !(PtCallsGet().missionFlags() & PT_MISSION_FLAG_NO_PARTY);
}

bool PtUtilHasEnterButton() {
    const PtCalls& calls = PtCallsGet();
    const uint32_t type = calls.missionType();
    // Each bit of the mask stands for one mission type: type 4 finds its bit set, type 2 does not.
    // Types from 32 up are refused first, because shifting a 32-bit value that far is undefined.
    if (type >= 32 || !(PT_ENTER_TYPES >> type & 1)) return false;
    return !(calls.missionFlags() & PT_MISSION_FLAG_NO_ENTER);
}

bool PtUtilIsSpecialOutpost() {
    const PtCalls& calls = PtCallsGet();
    const uint32_t type = calls.missionType();
    return (type == 4 || type == 15) && calls.mapKind() == PT_MAP_OUTPOST;
}

bool PtUtilCanInvite(uint32_t agentId, uint32_t* playerId) {
    const PtCalls& calls = PtCallsGet();
    if (const uint32_t player = calls.avPlayerId(agentId)) {
        // Written even when the answer is false, so the caller learns which player the agent is.
        // For an agent without a player it stays untouched.
        if (playerId) *playerId = player;
        return !calls.findPlayer(0, player) && !calls.isPlayerInvited(player);
    }
    return calls.avClassFlag(agentId) && !calls.findNpc(0, agentId);
}

// A hero can be removed only by its owner, leader or not. Removing anyone else takes the leader,
// who cannot choose themselves.
bool PtUtilCanRemove(const PartySelection& selection) {
    if (!selection.valid) return false;
    const PtCalls& calls = PtCallsGet();
    switch (selection.memberType) {
    case PT_MEMBER_HERO: {
        uint32_t owner;
        PtUtilSplitHeroKey(selection.id, &owner, nullptr);
        return owner == calls.playerId();
    }
    case PT_MEMBER_PLAYER: return selection.id != calls.playerId() && calls.isLeader();
    default: return calls.isLeader();
    }
}

bool PtUtilRemoveSelection(const PartySelection& selection) {
    if (!selection.valid) return false;
    const PtCalls& calls = PtCallsGet();
    // Why logged instead of asserted: the id comes from a selection that mirrors server data.
    switch (selection.memberType) {
    case PT_MEMBER_HENCHMAN:
        if (!selection.id) break;
        calls.kickAgent(selection.id);
        return true;
    case PT_MEMBER_HERO: {
        uint32_t owner, agent;
        PtUtilSplitHeroKey(selection.id, &owner, &agent);
        // The selection holds the hero's agent, but heroKick takes a hero id, so it is looked up
        // first; 0 means no such hero and ends in the log line below.
        const uint32_t hero = agent ? calls.heroIdOfAgent(agent) : 0;
        if (!owner || !agent || owner != calls.playerId() || !hero) break;
        calls.heroKick(hero);
        return true;
    }
    case PT_MEMBER_INVITE_OUT:
        if (!selection.id) break;
        calls.cancelInvite(selection.id);
        return true;
    case PT_MEMBER_PLAYER:
        if (!selection.id) break;
        calls.kickPlayer(selection.id);
        return true;
    // An unknown member type returns quietly; only a known type with an unusable id breaks out to
    // the error log.
    default: return false;
    }
    LogMsg(LOG_ERROR, "PtUtilRemoveSelection: selection {%u, %u} names no member the player can remove; nothing sent",
           selection.memberType, selection.id);
    return false;
}

const wchar* PtUtilGetPartyName(uint32_t party) {
    const PtCalls& calls = PtCallsGet();
    const wchar* name = calls.teamName(party);
    if (!name) return TextGet(PT_TEXT_EMPTY);
    // A team number of 0 means none, and the bare name is returned.
    if (const uint32_t number = calls.teamNumber(party))
        return TextFormat(PT_TEXT_TEAM_NUMBER, TEXT_PARAM_NUM1, number, TEXT_PARAM_SEGMENT1, name);
    return name;
}

const wchar* PtUtilGetLeaderName(uint32_t party) {
    const PtCalls& calls = PtCallsGet();
    // The player in slot 0 is taken as the leader. The count is checked first so that an empty
    // party does not ask for a slot it lacks.
    const PartyPlayer* leader = calls.playerCount(party) ? calls.player(party, 0) : nullptr;
    const wchar* name = leader ? calls.playerName(leader->playerId) : nullptr;
    return name ? name : TextGet(PT_TEXT_EMPTY);
}

uint32_t PtUtilGetEntryStyle(uint32_t frameId) {
    const bool second = FrameTestStyles(frameId, 0x1000) != 0;
    // Styles 0x1000 and 0x2000 choose one of four bases, and 0x4000 adds a bit. A frame with
    // 0x2000 and 0x4000 gets 0x568000 | 0x200000 = 0x768000.
    uint32_t style = FrameTestStyles(frameId, 0x2000) ? (second ? 0x569000 : 0x568000) : (second ? 0x469000 : 0x468000);
    if (FrameTestStyles(frameId, 0x4000)) style |= 0x200000;
    return style;
}

bool PtUtilIsPartyMessage(unsigned msgId) {
    for (unsigned id : s_pt_partyMessages)
        if (id == msgId) return true;
    return false;
}

void PtUtilSubscribePartyMessages(uint32_t frameId) {
    for (unsigned id : s_pt_partyMessages) FrameSubscribeMsg(frameId, id);
}

uint32_t PtUtilGetSearchCategory(unsigned position) {
    // A position past the end gives 5, which is outside the name table, so
    // PtUtilGetSearchCategoryName turns it into PT_TEXT_NONE.
    return position < std::size(s_pt_searchCategories) ? s_pt_searchCategories[position] : 5;
}

uint32_t PtUtilGetSearchCategoryName(uint32_t category) {
    return category < std::size(s_pt_searchCategoryNames) ? s_pt_searchCategoryNames[category] : PT_TEXT_NONE;
}

// Inverse of PtUtilGetSearchCategory; -1 means the category has no position, and the caller must
// handle that.
int32_t PtUtilGetSearchCategoryPosition(uint32_t category) {
    for (unsigned i = 0; i < std::size(s_pt_searchCategories); ++i)
        if (s_pt_searchCategories[i] == category) return (int32_t)i;
    return -1;
}

bool PtUtilIsLanguageFilterTerritory(uint32_t territory) {
    return territory == 2;
}
