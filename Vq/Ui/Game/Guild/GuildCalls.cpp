// GuildCalls.cpp: the guild windows' table of outside calls, bound to the real modules.
#include "Vq/Ui/Game/Guild/GuildLocal.h"

#include "Vq/Comm/CommCli.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Item/Cli/ItemCliInv.h"
#include "Vq/Item/Cli/ItemName.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiError.h"
#include "Vq/Ui/UiServices.h"

namespace {

bool GuildIsReady() {
    return GuildCliGetHistoryFlag() != 0;
}
uint32_t GuildAllianceState(uint32_t guildIndex) {
    return GuildCliGetAllianceRank(guildIndex);
}
// True only when the walk yields a second entry; an empty alliance list gives null at the first
// step and so false.
bool GuildAllianceHasOthers() {
    // Without other entries the module hands out the own entry first and nothing after it.
    const GuildAllianceEntry* first = GuildCliNextAllianceEntry(nullptr);
    return first && GuildCliNextAllianceEntry(first);
}
const wchar* GuildFormatGold(uint32_t amount) {
    return ItemCliFormatGold(amount, 0);
}
// A player gets the world of the current session. An observer gets it from the client data of the
// own mission instead, and a mission number outside the table gives 0, so the table is not read
// past its end.
uint32_t GuildWorld() {
    if (!MissionCliIsObserver()) return MissionCliGetWorld();
    const uint32_t mission = MissionCliGetOwnMission();
    return mission < MISSIONS ? ConstMissionGetClientData(mission).world : 0;
}
bool GuildIsObserver() {
    return MissionCliIsObserver() != 0;
}
// Differs from GuildConfirmBox only in the fourth argument, which is false here and true there.
// The alliance pane uses the other one, as it waits for an accepted or cancelled answer.
uint32_t GuildMessageBox(uint32_t parent, uint32_t childCode, const wchar* coded) {
    return UiCreateMessageBox(parent, childCode, coded, false, false);
}
// Hands out a pointer into the guild module's cape, not a copy. Null means the guild has no cape,
// and the alliance pane then hides the tabard.
const uint32_t* GuildCapeWords(uint32_t guildIndex) {
    const GuildCape* cape = GuildCliGetGuildCape(guildIndex);
    return cape ? cape->values : nullptr;
}
const GuildMemberEntry* GuildNextMember(uint32_t* cursor) {
    // The names the guild module hands out are its members' entries (the name is the entry's first field).
    return (const GuildMemberEntry*)GuildCliNextMember(cursor);
}
void GuildValues(uint32_t guildIndex, uint32_t* a, uint32_t* b, uint32_t* c) {
    *a = GuildCliGetGuildNumber1(guildIndex);
    *b = GuildCliGetGuildNumber2(guildIndex);
    *c = GuildCliGetGuildNumber3(guildIndex);
}
int32_t GuildTerritory(uint32_t guildIndex) {
    return (int32_t)GuildCliGetGuildKind(guildIndex);
}
uint32_t GuildConfirmBox(uint32_t parent, uint32_t childCode, const wchar* coded) {
    return UiCreateMessageBox(parent, childCode, coded, true, false);
}
void GuildPlaySound(uint32_t fileId) {
    UiPlaySound(UiArtPath(fileId).text, 0);
}

// While this is set, GuildCallsGet hands it out in place of the default table; null means the real
// modules are used.
const GuildCalls* s_guildCallsTest;

} // namespace

// Module functions whose signature already fits are bound directly, and the small wrappers above
// adapt the rest. The table starts zeroed, so an entry added to GuildCalls stays a null pointer
// until it is bound here.
GuildCalls GuildDefaultCalls() {
    GuildCalls c = {};
    c.isReady = GuildIsReady;
    c.ownGuildIndex = GuildCliGetOwnGuildIndex;
    c.ownRank = GuildCliGetOwnRank;
    c.memberName = GuildCliGetMemberName;
    c.guildName = GuildCliGetGuildName;
    c.guildTag = GuildCliGetGuildTag;
    c.guildStatus = GuildCliGetGuildStatus;
    c.guildFlagged = GuildCliIsGuildFlagged;
    c.guildFaction = GuildCliGetGuildFaction;
    c.guildCape = GuildCapeWords;
    c.isAllianceLeader = GuildCliIsAllianceLeader;
    c.allianceLeader = GuildCliGetAllianceLeader;
    c.allianceState = GuildAllianceState;
    c.allianceHasOthers = GuildAllianceHasOthers;
    c.countMembers3To5 = GuildCliCountOfficers;
    c.invite = GuildCliGetInvite;
    c.nextInvite = GuildCliNextInvite;
    c.inviteCount = GuildCliGetInviteCount;
    c.ownGuildGuid = GuildCliGetOwnGuildGuid;
    c.allianceGuid = GuildCliGetAllianceGuid;
    c.event = GuildCliGetEvent;
    c.message = GuildCliGetMessage;
    c.messageAuthor = GuildCliGetMessageAuthor;
    c.nextMember = GuildNextMember;
    c.guildValues = GuildValues;
    c.guildTerritory = GuildTerritory;
    c.allianceFaction = GuildCliGetAllianceFaction;
    c.nextAllianceEntry = GuildCliNextAllianceEntry;
    c.confirmBox = GuildConfirmBox;
    c.send179 = GuildCliSend179;
    c.send180 = GuildCliSend180;
    c.inviteGuild = GuildCliInviteGuild;
    c.inviteGuest = GuildCliInviteGuest;
    c.inviteMember = GuildCliInviteMember;
    c.acceptInvite = GuildCliAcceptInvite;
    c.declineInvite = GuildCliDeclineInvite;
    c.send184 = GuildCliSend184;
    c.send185 = GuildCliSend185;
    c.send186 = GuildCliSend186;
    c.send187 = GuildCliSend187;
    c.leaveAlliance = GuildCliLeaveAlliance;
    c.send189 = GuildCliSend189;
    c.send191Kind0 = GuildCliSend191Kind0;
    c.send191Kind2 = GuildCliSend191Kind2;
    c.setMessage = GuildCliSetMessage;
    c.gold = ItemCliGetGold;
    c.formatGold = GuildFormatGold;
    c.world = GuildWorld;
    c.missionType = MissionCliGetMissionType;
    c.isObserver = GuildIsObserver;
    c.chat = CommCliDisplayCodedText;
    c.messageBox = GuildMessageBox;
    c.playSound = GuildPlaySound;
    return c;
}

// Keeps the pointer and not a copy, so the table must outlive its use. Passing null brings the
// default table back.
void GuildSetCallsForTest(const GuildCalls* calls) {
    s_guildCallsTest = calls;
}

const GuildCalls& GuildCallsGet() {
    // Built once, on the first call, and kept for the life of the program. The test table is
    // looked up anew at each call, so switching it takes effect at the next GuildCallsGet, but a
    // reference fetched earlier still names the old table.
    static const GuildCalls s_default = GuildDefaultCalls();
    return s_guildCallsTest ? *s_guildCallsTest : s_default;
}
