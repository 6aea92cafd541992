// GmSkDlgCalls.cpp: the skill dialogs' table of outside calls, bound to the character, mission, account and
// item modules.
#include "Vq/Ui/Game/GmSkDlgLocal.h"

#include "Vq/Account/Cli/AccountCli.h"
#include "Vq/Char/Cli/ChCliEntry.h"
#include "Vq/Char/Cli/ChCliSkill.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Char/Cli/CharCliRequest.h"
#include "Vq/Item/Cli/ItCliRequest.h"
#include "Vq/Item/Cli/ItemCli.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Ui/Game/Controls/GmCtlSkList.h"

namespace {

// Keeps the one table of function pointers through which the skill dialogs reach other modules. It
// is filled with the real calls on first use, so it does not depend on the order in which files
// are initialised. Replacing it assigns in place, so references handed out earlier see the new
// calls.
GmSkDlgCalls& SkDlgTable() {
    static GmSkDlgCalls s_calls = GmSkDlgDefaultCalls();
    return s_calls;
}

} // namespace

GmSkDlgCalls GmSkDlgDefaultCalls() {
    GmSkDlgCalls calls = {};
    calls.skillListProc = GmCtlSkListProc;
    calls.controlledAgent = CharCliAgentGetControlled;
    calls.agentName = CharCliAgentGetName;
    // Agent 0, meaning no controlled character, yields profession 0 for both without asking the
    // character module.
    calls.professions = [](uint32_t agent, uint32_t* primary, uint32_t* secondary) {
        *primary = agent ? CharCliAgentGetPrimaryProfession(agent) : 0;
        *secondary = agent ? CharCliAgentGetSecondaryProfession(agent) : 0;
    };
    // Known means that at least one copy is reported.
    calls.skillKnown = [](uint32_t skill) { return CharCliSkillGetCopies(skill) != 0; };
    // The copy number is dropped; the dialogs need only the skill, 0 for an empty slot.
    calls.barSkill = [](uint32_t agent, uint32_t slot) {
        uint32_t skill = 0, copy = 0;
        CharCliSkillBarGetSkill(agent, slot, &skill, &copy);
        return skill;
    };
    calls.chapterMaskPvm = MissionCliGetChapterMaskPvm;
    calls.accountUnlockedSkills = AccountCliGetUnlockedSkills;
    calls.itemExists = [](uint32_t item) { return ItemCliValidate(item) != 0; };
    calls.captureCancel = CharCliCaptureCancel;
    calls.captureChoose = CharCliCaptureSelect;
    // Message 60 carries one word: the bar slot the new skill goes to.
    calls.skillPlace = CharCliSkillUnequip;
    calls.useTome = [](uint32_t item, uint32_t skill) { ItemCliUseTome(item, skill); };
    return calls;
}

void GmSkDlgSetCallsForTest(const GmSkDlgCalls* calls) {
    SkDlgTable() = calls ? *calls : GmSkDlgDefaultCalls();
}

const GmSkDlgCalls& GmSkDlgCallsGet() {
    return SkDlgTable();
}
