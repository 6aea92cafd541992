// GmSkHelpersCalls.cpp: the skill helpers' table of outside calls, bound to the real modules.
#include "Vq/Ui/Game/Controls/GmSkHelpersLocal.h"

#include "Vq/AgentView/AgentView.h"
#include "Vq/Char/Cli/ChCliEntry.h"
#include "Vq/Char/Cli/ChCliSkill.h"
#include "Vq/Char/Cli/ChCliValues.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Char/Cli/CharCliRequest.h"
#include "Vq/Const/ConstSealed.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Game/GmViewKeys.h"

namespace {

bool SkCallsIsHero(uint32_t agent) {
    return CharCliHeroGetByAgent(agent) != nullptr;
}

// An agent without a record for the attribute reads as level 0. A stored negative value passes
// through unchanged, so flooring it is left to the caller.
int32_t SkCallsAttributeValue(uint32_t agent, uint32_t attribute) {
    const ChCliAttribRecord* record = CharCliAttribGetRecord(agent, attribute);
    return record ? record->value : 0;
}

// Positions in the title record's array of words. They must follow that record's layout, since the
// compiler cannot check a plain index.
constexpr unsigned SK_TITLE_WORD_TIER = 2, SK_TITLE_WORD_LOWEST_TIER = 7;

// On false neither output is written, so a caller must test the result before it reads tier or
// lowestTier.
bool SkCallsTitleRecord(uint32_t title, uint32_t* tier, uint32_t* lowestTier) {
    const CharCliTitle* record = CharCliTitleGetRecord(title);
    if (!record) return false;
    *tier = record->words[SK_TITLE_WORD_TIER];
    *lowestTier = record->words[SK_TITLE_WORD_LOWEST_TIER];
    return true;
}

bool SkCallsSealedDeckHas(unsigned skill, uint32_t seed, unsigned profession, bool elite) {
    return ConstSealedDeckContains(skill, seed, profession, elite);
}

uint32_t SkCallsSkillBarSkill(uint32_t agent, unsigned hotkey) {
    // Starting at 0 makes a slot that the call leaves unfilled read as no skill. The copy is
    // fetched only because the call returns both.
    uint32_t skill = 0, copy = 0;
    CharCliSkillBarGetSkill(agent, hotkey, &skill, &copy);
    return skill;
}

bool SkCallsValidate(uint32_t agent) {
    return AvValidate(agent);
}

// The skill table refuses rows of a kind the test has no answer for, so every kind asked is one it knows.
bool SkCallsCanTarget(uint32_t targetKind, uint32_t agent) {
    return CharCliSkillTargetTest(targetKind, agent) != 0;
}

// Reads the slot again instead of taking a skill id, so the skill and its copy come from the same
// read at the moment of use. An empty slot (skill 0) sends nothing.
void SkCallsSkillUse(uint32_t agent, unsigned hotkey, uint32_t target, bool queue) {
    uint32_t skill = 0, copy = 0;
    CharCliSkillBarGetSkill(agent, hotkey, &skill, &copy);
    if (skill) CharCliSkillUse(skill, copy, target, queue ? 1 : 0);
}

GmSkHelpersCalls s_skHelpersCalls = GmSkHelpersDefaultCalls();

} // namespace

GmSkHelpersCalls GmSkHelpersDefaultCalls() {
    // Zeroed first, so a member added to the struct but not bound below is null and fails when
    // called. A function is bound directly where its signature matches the member exactly; the
    // SkCalls wrappers adapt the others.
    GmSkHelpersCalls calls = {};
    calls.prefFlag = PrGetFlag;
    calls.prefValue = PrGetValue;
    calls.currentMission = MissionCliGetMission;
    calls.isChapter5Mission = MissionCliIsChapter5Mission;
    calls.isPvpMode = MissionCliIsPvpMode;
    calls.playerFlag11 = CharCliPlayerTestFlag11;
    calls.chapterMaskPvp = MissionCliGetChapterMaskPvp;
    calls.chapterMaskPvm = MissionCliGetChapterMaskPvm;
    calls.controlledAgent = CharCliAgentGetControlled;
    calls.primaryProfession = CharCliAgentGetPrimaryProfession;
    calls.isHero = SkCallsIsHero;
    calls.attributeValue = SkCallsAttributeValue;
    calls.titleNext = CharCliEnumTitles;
    calls.titleRecord = SkCallsTitleRecord;
    // Why: the tier index is a word of a server message; a tier the server never described is not read.
    calls.titleTier = CharCliTitleTierFind;
    calls.sealedDeckHas = SkCallsSealedDeckHas;
    calls.skillBarSkill = SkCallsSkillBarSkill;
    calls.keyAction148Held = GmIsKeyAction148Held;
    calls.selectManual = AvSelectGetManual;
    calls.selectAuto = AvSelectGetAuto;
    calls.validate = SkCallsValidate;
    calls.autoIsActive = AvSelectIsSteerTimerRunning;
    calls.setManual = AvSelectSetManual;
    calls.canTarget = SkCallsCanTarget;
    calls.skillUse = SkCallsSkillUse;
    return calls;
}

// Copies the whole table, so the caller's may be a local. Members it leaves null stay null and are
// not filled from the defaults.
void GmSkHelpersSetCallsForTest(const GmSkHelpersCalls* calls) {
    s_skHelpersCalls = calls ? *calls : GmSkHelpersDefaultCalls();
}

// The reference is to the one live table, so a reference kept across a replacement sees the new
// calls.
const GmSkHelpersCalls& GmSkHelpersCallsGet() {
    return s_skHelpersCalls;
}
