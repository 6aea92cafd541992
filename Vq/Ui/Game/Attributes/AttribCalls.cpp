// AttribCalls.cpp: the attribute pieces' table of outside calls, bound to the real modules.
#include "Vq/Ui/Game/Attributes/AttribLocal.h"

#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Char/Cli/CharCliRequest.h"
#include "Vq/Char/Cli/ChCliEntry.h"
#include "Vq/Char/Cli/ChCliValues.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/Const/ConstChar.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Const/ConstSkill.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Ui/Game/Feat/FeatBoard.h"
#include "Vq/Ui/Game/GmAgentDoll.h"
#include "Vq/Ui/Game/GmView.h"

namespace {

// Null unless a test has put its own table here. AttribCallsGet looks at it on each call, so a
// swap takes effect at the next call. Just the pointer is kept, so a test's table must outlive its
// use.
const AttribCalls* s_attribTest;

// Faction 3 has no case of its own: it takes the default, as would any number above 3.
uint32_t AttribFactionLimit(uint32_t faction) {
    switch (faction) {
    case 0:
        return CharCliGetFactionValue1();
    case 1:
        return CharCliGetFactionValue2();
    case 2:
        return CharCliGetFactionValue3();
    default:
        return CharCliGetFactionValue4();
    }
}

uint32_t AttribMissionWorld() {
    const uint32_t mission = MissionCliGetMission();
    // The bound is tested before the lookup, so an id at or above MISSIONS gives world 0 instead
    // of indexing past the table.
    return mission < MISSIONS ? ConstMissionGetClientData(mission).world : 0;
}

// The title record's words in their order: flags, points, tier, tier threshold, badges, next tier, next
// threshold, lowest displayable tier; its two texts the caption and tooltip templates.
bool AttribTitle(uint32_t title, AttribTitleData* out) {
    const CharCliTitle* record = CharCliTitleGetRecord(title);
    // An unknown title leaves out untouched, so the caller must look at the return value first.
    if (!record) return false;
    // Word 6 is cast to signed, so a stored 0xFFFFFFFF arrives as -1, the mark for a title at its
    // top tier.
    const uint32_t* w = record->words;
    *out = {w[0], w[1], w[2], w[3], w[4], w[5], (int32_t)w[6], w[7], record->name, record->text2};
    return true;
}

const wchar* AttribTierName(uint32_t tier, bool withRank) {
    if (!CharCliTitleTierGet(tier)) return nullptr;
    return CharCliTitleTierGetName(tier, 0, withRank);
}

// The local player's displayed title tier: the player's value (message 244), 0 while none is displayed.
uint32_t AttribPlayerTitleTier() {
    const uint32_t player = MissionCliGetPlayerId();
    const uint32_t tier = player ? CharCliPlayerGetValue(player) : 0;
    // No player and no displayed title both turn from 0 into 0xFFFFFFFF, so a caller must test for
    // that value and not for 0.
    return tier ? tier : 0xFFFFFFFF;
}

} // namespace

AttribCalls AttribDefaultCalls() {
    // Starts empty, so an entry left unset is null. The window tests account, playerName,
    // dollProc, badgeListProc and playerId before use, but calls mobileHud, controlledAgent and
    // professions directly.
    AttribCalls calls = {};
    calls.record = CharCliAttribGetRecord;
    calls.enumerate = CharCliAttribEnum;
    calls.points = CharCliAttribGetPoints;
    calls.total = CharCliAttribGetTotal;
    calls.increase = CharCliAttribIncrease;
    calls.decrease = CharCliAttribDecrease;
    calls.stat = CharCliGetStat;
    calls.mapKind = MissionCliGetMap;
    calls.pvpMode = MissionCliIsPvpMode;
    calls.missionFlags = MissionCliGetMissionFlags;
    calls.nameText = [](uint32_t attribute) { return (uint32_t)ConstAttribGetNameText(attribute); };
    calls.descText = [](uint32_t attribute) { return (uint32_t)ConstAttribGetDescText(attribute); };
    calls.experienceRange = CharCliExperienceGetLevelRange;
    calls.factionLimit = AttribFactionLimit;
    calls.missionWorld = AttribMissionWorld;
    calls.enumTitles = CharCliEnumTitles;
    calls.title = AttribTitle;
    calls.tier = CharCliTitleTierFind;
    calls.tierName = AttribTierName;
    calls.playerTitleTier = AttribPlayerTitleTier;
    // The player id is asked at the time of the call, because this table is built once and then
    // kept.
    calls.playerFlags = [] { return CharCliPlayerGetFlags(MissionCliGetPlayerId()); };
    calls.titleDisplay = CharCliTitleSelect;
    calls.titleHide = CharCliTitleClear;
    calls.controlledAgent = CharCliAgentGetControlled;
    calls.agentName = CharCliAgentGetName;
    calls.professions = AvGetProfessions;
    calls.professionName = [](uint32_t profession) {
        return profession < CHAR_PROFESSIONS ? ConstCharGetProfessionName(profession) : 3u;
    };
    calls.mobileHud = GmViewIsMobileHud;
    calls.dollProc = GmAgentDollProc;
    calls.badgeListProc = GmCtlBadgeListProc;
    calls.playerId = MissionCliGetPlayerId;
    calls.playerName = [] { return CharCliPlayerGetName(MissionCliGetPlayerId()); };
    calls.account = CharCliGetSelf;
    calls.secondaryBits = CharCliAgentGetSecondaryBits;
    // False leaves both outputs untouched: the agent is no active hero. True with heroFound false
    // and flags 0 means an active hero whose record was not found.
    calls.hero = [](uint32_t agent, bool* heroFound, uint32_t* heroFlags) {
        const CharCliHeroActive* active = CharCliHeroGetByAgent(agent);
        if (!active) return false;
        const CharCliHeroRecord* record = CharCliHeroGetById(active->hero);
        *heroFound = record != nullptr;
        *heroFlags = record ? record->flags : 0;
        return true;
    };
    return calls;
}

void AttribSetCallsForTest(const AttribCalls* calls) {
    s_attribTest = calls;
}

const AttribCalls& AttribCallsGet() {
    // Built once, at the first call, even when a test table is set at that moment.
    static const AttribCalls s_real = AttribDefaultCalls();
    return s_attribTest ? *s_attribTest : s_real;
}
