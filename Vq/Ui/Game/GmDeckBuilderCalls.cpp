// GmDeckBuilderCalls.cpp: the skills pane's table of outside calls, bound to the character, mission,
// account, preference and chat modules and to the game-UI context.
#include "Vq/Ui/Game/GmDeckBuilderLocal.h"

#include "Vq/Account/Cli/AccountCli.h"
#include "Vq/Char/CharMsg.h"
#include "Vq/Char/Cli/ChCliEntry.h"
#include "Vq/Char/Cli/ChCliHero.h"
#include "Vq/Char/Cli/ChCliSkill.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Comm/CommCli.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Const/ConstSealed.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Game/Controls/GmCtlSkImage.h"
#include "Vq/Ui/Game/Controls/GmCtlSkList.h"
#include "Vq/Ui/Game/GmContext.h"
#include "Vq/Ui/Game/GmPosseRoster.h"
#include "Vq/Ui/Game/GmSkBar.h"
#include "Vq/Ui/Game/GmStartMenuParts.h"
#include "Vq/Ui/Game/GmTipSkill.h"
#include "Vq/Ui/Game/Templates/TemplatesStorageMenu.h"

namespace {

// Fills one table of function pointers, through which the skills pane reaches the other modules,
// and hands it out. The table is built with the real calls the first time it is asked for;
// GmDeckSetCallsForTest overwrites its contents in place, so a reference got earlier from
// GmDeckCallsGet sees the new pointers. Entries whose signature already fits point straight at the
// module's function; the rest are captureless lambdas that adapt arguments or give a plain value
// where an agent, mission or context is missing. Nothing here locks, so all use belongs on one
// thread.
GmDeckCalls& DeckTable() {
    static GmDeckCalls s_calls = GmDeckDefaultCalls();
    return s_calls;
}

} // namespace

GmDeckCalls GmDeckDefaultCalls() {
    GmDeckCalls calls = {};
    calls.skillListProc = GmCtlSkListProc;
    calls.skillBarProc = GmSkillBarProc;
    calls.skillImageProc = Controls::SkillImage::Proc;
    calls.rosterProc = GmPosseRosterProc;
    calls.templatesProc = TemplatesStorageMenuProc;
    calls.dividerProc = UiCtlDividerProc;
    calls.skillTipProc = GmTipSkillProc;
    calls.controlledAgent = CharCliAgentGetControlled;
    calls.agentName = CharCliAgentGetName;
    // Agent 0 has no professions: both come back 0 without the character module being asked.
    calls.professions = [](uint32_t agent, uint32_t* primary, uint32_t* secondary) {
        *primary = agent ? CharCliAgentGetPrimaryProfession(agent) : 0;
        *secondary = agent ? CharCliAgentGetSecondaryProfession(agent) : 0;
    };
    // Two lookups: the agent gives the active hero, whose id gives the record. False means the
    // agent is no hero and leaves *found untouched, so the caller sets it first; true with *found
    // false means a hero whose record is absent.
    calls.heroSkills = [](uint32_t agent, bool* found, std::vector<uint32_t>* skills) {
        const CharCliHeroActive* active = CharCliHeroGetByAgent(agent);
        if (!active) return false;
        const CharCliHeroRecord* record = CharCliHeroGetById(active->hero);
        *found = record != nullptr;
        // At most CHAR_HERO_LIST entries are read, whatever listCount says.
        if (record)
            for (uint32_t i = 0; i < record->listCount && i < CHAR_HERO_LIST; ++i)
                skills->push_back(record->list[i]);
        return true;
    };
    // Counts records in enumeration order until one carries the agent: a match on the third record
    // gives 2.
    calls.heroIndex = [](uint32_t agent) {
        unsigned iterator = 0;
        int index = 0;
        while (const CharCliHeroRecord* record = CharCliEnumHeroEntries(&iterator)) {
            if (record->agent == agent) return index;
            ++index;
        }
        return -1;
    };
    calls.inventoryNext = [](unsigned* iterator, uint32_t* skill, uint32_t* copies) {
        return CharCliEnumKnownSkills(iterator, skill, copies) != 0;
    };
    calls.characterUnlocked = [] {
        const TBitArray* bits = nullptr;
        return CharCliGetUnlockBits(&bits);
    };
    calls.accountUnlocked = AccountCliGetUnlockedSkills;
    calls.playerFlags = [] { return CharCliPlayerGetFlags(MissionCliGetPlayerId()); };
    // Both outputs start at 0, so a slot the module does not fill reads as empty; the copy is
    // dropped.
    calls.barSkill = [](uint32_t agent, uint32_t slot) {
        uint32_t skill = 0, copy = 0;
        CharCliSkillBarGetSkill(agent, slot, &skill, &copy);
        return skill;
    };
    calls.mapKind = MissionCliGetMap;
    // Before the first map there is no mission to ask.
    calls.chapter5 = [] { return MissionCliGetMission() < MISSIONS ? MissionCliIsChapter5Mission() : 0u; };
    calls.missionFlags = [] { return MissionCliGetMission() < MISSIONS ? MissionCliGetMissionFlags() : 0u; };
    calls.missionType = [] { return MissionCliGetMission() < MISSIONS ? MissionCliGetMissionType() : 0u; };
    calls.sealedMission = [] { return ConstMissionIsSealedDeck(MissionCliGetMission()); };
    // The deck comes from the fixed pools by seed and size; the five weights are kept with the settings.
    calls.sealedDeal = [](uint32_t seed, uint32_t count, const uint32_t*, std::vector<uint32_t>* out) {
        // Appended after whatever out already holds, with every profession in it;
        // GmDeckSkillsCollect does the filtering by profession.
        TArray<uint32_t> dealt;
        ConstSealedDeckBuild(&dealt, seed, count, CONST_SEALED_ALL_PROFESSIONS, false);
        out->insert(out->end(), dealt.Ptr(), dealt.Ptr() + dealt.Count());
    };
    calls.prefFlag = PrGetFlag;
    calls.prefSetFlag = PrSetFlag;
    calls.prefValue = PrGetValue;
    calls.chatCoded = CommCliDisplayCodedText;
    // Windows opened before the interface's context (or after it) keep no selections.
    calls.selectionSlots = []() -> uint32_t* {
        return GmContextExists() ? GmContextGet()->deckWords : nullptr;
    };
    calls.setSecondary = [](uint32_t agent, uint32_t profession) {
        CharMsgSendSecondaryProfessionSet(agent, (uint8_t)profession);
    };
    return calls;
}

void GmDeckSetCallsForTest(const GmDeckCalls* calls) {
    // The assignment copies the table, so the caller's own need not outlive the call.
    DeckTable() = calls ? *calls : GmDeckDefaultCalls();
}

const GmDeckCalls& GmDeckCallsGet() {
    return DeckTable();
}
