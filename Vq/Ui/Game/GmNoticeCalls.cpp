// GmNoticeCalls.cpp: the notices' table of outside calls, bound to the real modules.
#include "Vq/Ui/Game/GmNoticeLocal.h"

#include "Vq/Char/Cli/ChCliSkill.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Const/ConstSkill.h"
#include "Vq/Guild/Cli/GuildCli.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Net/Cli/GcPlatform.h"
#include "Vq/Ui/Controls/UiCtlMissionImage.h"
#include "Vq/Ui/Game/GmUiEntry.h"

namespace {

// Binds each entry of the notices' call table to the character, guild, mission and platform
// modules. Small adapters sit where a module's answer needs a guard or a conversion; the other
// entries point straight at the module's function. GmNoticeCallsGet hands out this table unless a
// test has installed its own.
constexpr uint32_t GM_NOTICE_MAP_NONE = 2;

// MISSIONS, one past the last valid mission, stands for no map. The adapters below test for it
// before they index the mission constants.
uint32_t GmNoticeMission() {
    return MissionCliGetMap() == GM_NOTICE_MAP_NONE ? MISSIONS : MissionCliGetMission();
}

uint32_t GmNoticeDisplayType() {
    const uint32_t mission = GmNoticeMission();
    return mission < MISSIONS ? GmMissionGetDisplayType(mission) : 0;
}

uint32_t GmNoticeNameText(uint32_t mission) {
    return mission < MISSIONS ? ConstMissionGetClientData(mission).nameText : 0;
}

uint32_t GmNoticeGuildMap(uint32_t mission) {
    return mission < MISSIONS ? ConstMissionGetClientData(mission).guildMap : 0;
}

uint32_t GmNoticeHallGuild() {
    // The guild module keeps the hall of the own guild only.
    const uint32_t mission = GmNoticeMission();
    // The range test comes first so that the no-map value can never match a hall mission.
    return mission < MISSIONS && GuildCliGetHallMission() == mission ? GuildCliGetOwnGuildIndex() : 0;
}

bool GmNoticeSteamDeck() {
    return GcPlatformIsSteamDeck() != 0;
}

// Returns 0 for a slot out of range. The slot is unsigned, so an id below the first skill hint
// fails the test too: 5 - 6 wraps to 0xFFFFFFFF.
uint32_t GmNoticeSkillInSlot(uint32_t slot) {
    uint32_t skill = 0, copy = 0;
    // Why the check: the bar asserts its slot, and the hint's id came from the server.
    if (slot < CHAR_SKILL_HOTKEYS) CharCliSkillBarGetSkill(CharCliAgentGetControlled(), slot, &skill, &copy);
    return skill;
}

const GmNoticeCalls* s_gmNoticeTest;

} // namespace

GmNoticeCalls GmNoticeDefaultCalls() {
    GmNoticeCalls calls = {};
    calls.mission = GmNoticeMission;
    calls.displayType = GmNoticeDisplayType;
    calls.mapKind = MissionCliGetMap;
    calls.missionNameText = GmNoticeNameText;
    calls.missionGuildMap = GmNoticeGuildMap;
    calls.hallGuild = GmNoticeHallGuild;
    calls.mapGuild = GuildCliGetLocationHolder;
    calls.guildName = GuildCliGetGuildName;
    calls.guildTag = GuildCliGetGuildTag;
    calls.steamDeck = GmNoticeSteamDeck;
    calls.skillInSlot = GmNoticeSkillInSlot;
    calls.pictureMaterial = UiMaterialFromFileId;
    return calls;
}

void GmNoticeSetCallsForTest(const GmNoticeCalls* calls) {
    // Keeps the pointer and not a copy, so the table must outlive its use here.
    s_gmNoticeTest = calls;
}

const GmNoticeCalls& GmNoticeCallsGet() {
    // Built once, on the first call. A reference obtained earlier does not follow a later change
    // of the test table.
    static const GmNoticeCalls s_real = GmNoticeDefaultCalls();
    return s_gmNoticeTest ? *s_gmNoticeTest : s_real;
}
