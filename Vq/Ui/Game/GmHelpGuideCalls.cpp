// GmHelpGuideCalls.cpp: what the help guide asks of the character, mission, guild and table modules.
#include "Vq/Ui/Game/GmHelpGuide.h"

#include "Vq/AgentView/AgentView.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Char/Cli/ChCliEntry.h"
#include "Vq/Char/Cli/ChCliQuest.h"
#include "Vq/Char/Cli/ChCliSkill.h"
#include "Vq/Const/ConstChar.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Const/ConstSkill.h"
#include "Vq/Guild/Cli/GuildCli.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Ui/UiServices.h"

namespace {

// Adapts the character, mission, guild and constant-table modules to the signatures of
// GmHelpGuideCalls and returns them as one table by value. A few members point straight at a
// module's function; the others go through a small wrapper that narrows the module's answer to
// what the guide reads. No wrapper keeps state, so each call asks its module afresh.
const wchar* GmHelpCallQuestName(uint32_t quest) {
    CharQuestInfo info = {};
    CharCliGetQuestInfo(quest, &info);
    return info.name;
}

bool GmHelpCallHasQuestEntries() {
    // One step from a zeroed iterator is enough: -1 marks the end, so another first answer means
    // that there is at least one entry.
    unsigned iterator = 0;
    return CharCliEnumQuestEntries(&iterator) != (uint32_t)-1;
}

// The guild module's two name lists: its guild records by index from 1 (only the ones it has a name for
// count), then the guilds of the invitations it keeps.
void GmHelpCallGuildNames(std::vector<std::u16string>* names) {
    for (uint32_t index = 1; index <= GUILD_LIST_MAX; ++index)
        if (const wchar* name = GuildCliGetGuildName(index)) names->push_back(name);
    // The invitations' names are appended without comparing them, so a guild found in both lists
    // appears twice in names.
    uint32_t cursor = 0;
    while (const GuildInviteEntry* invite = GuildCliNextInvite(&cursor)) names->push_back(invite->guildName);
}

uint32_t GmHelpCallControlled() {
    const uint32_t agent = CharCliAgentGetControlled();
    // An id that AvValidate refuses is turned into 0, so callers have a single "none" value to
    // test.
    return agent && AvValidate(agent) ? agent : 0;
}

void GmHelpCallProfessions(uint32_t agent, uint32_t* primary, uint32_t* secondary) {
    *primary = CharCliAgentGetPrimaryProfession(agent);
    *secondary = CharCliAgentGetSecondaryProfession(agent);
}

uint32_t GmHelpCallSkillBarSkill(uint32_t agent, uint32_t slot) {
    // The zero start makes a slot read as empty if the call writes nothing; copy is there for the
    // signature and is dropped.
    uint32_t skill = 0, copy = 0;
    CharCliSkillBarGetSkill(agent, slot, &skill, &copy);
    return skill;
}

uint32_t GmHelpCallSkillNameText(uint32_t skill) {
    return ConstSkillGetData(skill)->nameText;
}

uint32_t GmHelpCallMissionType(uint32_t mission) {
    return ConstMissionGetClientData(mission).type;
}

uint32_t GmHelpCallMissionNameText(uint32_t mission) {
    return ConstMissionGetClientData(mission).nameText;
}

} // namespace

GmHelpGuideCalls GmHelpGuideDefaultCalls() {
    // Value-initialised, so a member added to the table but not assigned here is null instead of
    // indeterminate.
    GmHelpGuideCalls calls = {};
    calls.enumQuests = CharCliEnumQuests;
    calls.questName = GmHelpCallQuestName;
    calls.hasQuestEntries = GmHelpCallHasQuestEntries;
    calls.currentMission = MissionCliGetMission;
    calls.currentMapKind = MissionCliGetMap;
    calls.guildNames = GmHelpCallGuildNames;
    calls.controlledAgent = GmHelpCallControlled;
    calls.professions = GmHelpCallProfessions;
    calls.skillBarSkill = GmHelpCallSkillBarSkill;
    calls.skillNameText = GmHelpCallSkillNameText;
    calls.missionType = GmHelpCallMissionType;
    calls.missionNameText = GmHelpCallMissionNameText;
    calls.professionNameText = ConstCharGetProfessionName;
    calls.openUrl = UiOpenUrlText;
    return calls;
}
