// GuildFuzz.cpp: guild UI message records of any order and content (members of any type, status, minutes and
// report tick, added, changed, removed and added twice; invitations of any kind and age; alliance selections
// and pending transactions; transaction outcomes of any id and code; message-of-the-day changes and rank
// changes while editing; history events of any date and text) into the guild windows' member list, invitation
// rules, alliance buttons, transaction manager, message-of-the-day pane and history over a scripted guild
// module. Nothing may assert; every category's
// header counts equal its rows (online ones too), no member is listed twice, the selection is a listed member
// or none, every pending transaction waits for an outcome, and no alliance button is enabled without a
// selection or while a transaction is pending.
//
// Input: a sequence of operations, each an opcode byte and its bytes.
#include "Engine/Frame/Frame.h"
#include "Engine/Text/Text.h"
#include "Fuzz/FuzzFrameContext.h"
#include "Fuzz/FuzzInput.h"
#include "Vq/Ui/Game/Guild/GuildAlliance.h"
#include "Vq/Ui/Game/Guild/GuildInvitation.h"
#include "Vq/Ui/Game/Guild/GuildLocal.h"
#include "Vq/Ui/Game/Guild/GuildMember.h"
#include "Vq/Ui/Game/Guild/GuildMotd.h"
#include "Vq/Ui/Game/Guild/GuildTransaction.h"

#include <set>
#include <string>

namespace {

const uint8_t* s_input = nullptr;
size_t s_inputSize = 0;

#define Check(ok) ((ok) ? (void)0 : FuzzCheckFailed("GuildFuzz", #ok, __LINE__, s_input, s_inputSize))

uint32_t s_rank = 5, s_world = 2, s_missionType = 0, s_gold = 0;
bool s_leader = true;
std::u16string s_message;
std::set<uint32_t> s_refused; // ids the module answered at once
const uint8_t s_guid[16] = {1};

uint32_t GuildFuzzValue(FuzzReader* in) {
    static const uint32_t special[] = {0,  1,  2,  3,   4,      5,          6,         7,
                                       39, 40, 60, 480, 0xFFFF, 0x7FFFFFFF, 0xFFFFFFFF};
    return in->Pick(special);
}

void GuildFuzzRequest(uint32_t id) {
    // A low rank makes the module refuse at once, as the real one does.
    if (s_rank < 4) GuildTransactionComplete(id, 25);
}

GuildCalls GuildFuzzCalls() {
    GuildCalls c = {};
    c.isReady = [] { return true; };
    c.ownGuildIndex = [] { return 1u; };
    c.ownRank = [] { return s_rank; };
    c.memberName = []() -> const wchar* { return u"Me"; };
    c.guildName = [](uint32_t i) -> const wchar* { return i % 3 ? u"Guild" : nullptr; };
    c.guildTag = [](uint32_t i) -> const wchar* { return i % 3 ? u"TAG" : nullptr; };
    c.guildStatus = [](uint32_t i) { return i * 7 % 60; };
    c.guildFlagged = [](uint32_t i) { return (i & 4) != 0; };
    c.guildFaction = [](uint32_t i, uint32_t* faction, uint32_t* points) { *faction = i % 5, *points = i; };
    c.guildCape = [](uint32_t i) -> const uint32_t* {
        static const uint32_t cape[GUILD_CAPE_VALUES] = {1, 2, 3, 0, 1, 2, 0};
        return i % 2 ? cape : nullptr;
    };
    c.isAllianceLeader = [] { return s_leader; };
    c.allianceLeader = [] { return 1u; };
    c.allianceState = [](uint32_t i) { return i % 4; };
    c.allianceHasOthers = [] { return s_leader; };
    c.countMembers3To5 = [] { return 1u; };
    c.invite = [](uint32_t) -> const GuildInviteEntry* { return nullptr; };
    c.ownGuildGuid = []() -> const uint8_t* { return s_guid; };
    c.allianceGuid = [](uint32_t i) -> const uint8_t* { return i & 1 ? s_guid : nullptr; };
    c.message = []() -> const wchar* { return s_message.c_str(); };
    c.messageAuthor = []() -> const wchar* { return s_message.empty() ? u"" : u"Author"; };
    c.send179 = c.send180 = c.inviteGuild = c.inviteGuest = c.inviteMember = c.send184 = c.send186 =
        c.send189 = c.send191Kind0 = c.send191Kind2 = [](const wchar*, uint32_t id) { GuildFuzzRequest(id); };
    c.acceptInvite = c.declineInvite = c.send185 = [](uint32_t, uint32_t id) { GuildFuzzRequest(id); };
    c.send187 = c.leaveAlliance = [](uint32_t id) { GuildFuzzRequest(id); };
    c.setMessage = [](const wchar* text, uint32_t) {
        if (s_rank >= 4) s_message = text;
    };
    c.gold = [] { return s_gold; };
    c.formatGold = [](uint32_t amount) { return TextFormat(2498, TEXT_PARAM_NUM1, amount); };
    c.world = [] { return s_world; };
    c.missionType = [] { return s_missionType; };
    c.isObserver = [] { return false; };
    c.chat = [](uint32_t, const wchar*) {};
    c.messageBox = [](uint32_t, uint32_t, const wchar*) { return 0u; };
    c.playSound = [](uint32_t) {};
    return c;
}

// The text service of the frame system's context builds the windows' coded texts.
void GuildFuzzStart(const EventHdr*, const void*) {
    FrameSystemInit(FuzzFrameDevice());
}

void GuildFuzzCheckList(const CGuildMemberList& list) {
    std::set<uint32_t> seen;
    for (const GuildMemberCategory& category : list.Categories()) {
        unsigned online = 0;
        for (const GuildMemberRow& row : category.rows) {
            Check(seen.insert(row.index).second);
            Check(row.type == category.type);
            online += row.online != 0;
        }
        Check(category.countTotal == category.rows.size());
        Check(category.countOnline == online);
        Check(!category.rows.empty() || (list.Manage() && (category.type == 1 || category.type == 2)));
    }
    Check(!list.Selection() || seen.count(list.Selection()));
}

} // namespace

int GuildFuzzOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    s_input = data;
    s_inputSize = size;
    FuzzReader in = {data, size, 0};
    s_rank = 5, s_world = 2, s_missionType = 0, s_gold = 0, s_leader = true;
    s_message.clear();
    const GuildCalls calls = GuildFuzzCalls();
    GuildSetCallsForTest(&calls);
    FuzzFrameStart(GuildFuzzStart);
    GuildTransactionInit(0);

    CGuildMemberList list;
    CGuildMotd motd;
    motd.Create();
    CGuildHistory history;
    CGuildAlliancePane pane;
    uint32_t now = 0xFFFF0000u, allianceSelected = 0, alliancePending = 0;
    std::set<uint32_t> pending;
    while (in.More()) {
        switch (in.Byte() % 12) {
        case 0:
        case 1: { // a member added (0x100000D8) or in the initial fill
            GuildMemberRow row = {GuildFuzzValue(&in), GuildFuzzValue(&in), (uint32_t)(in.Byte() % 5),
                                  GuildFuzzValue(&in), in.Word(),           {}};
            row.charName[0] = (wchar)(u'a' + in.Byte() % 4);
            row.charName[1] = (wchar)in.Byte();
            list.Add(row, now);
            break;
        }
        case 2: { // changed (0x100000DA)
            GuildMemberRow row = {GuildFuzzValue(&in), GuildFuzzValue(&in), (uint32_t)(in.Byte() % 5),
                                  GuildFuzzValue(&in), in.Word(),           {}};
            row.charName[0] = (wchar)(u'a' + in.Byte() % 4);
            list.Change(row, now);
            break;
        }
        case 3:
            list.Remove(GuildFuzzValue(&in));
            break;
        case 4:
            list.SetManage(in.Byte() & 1);
            if (in.Byte() & 1) list.SelectFirst();
            break;
        case 5:
            now += in.Word() % (120 * 60000);
            break;
        case 6: { // an invitation's time left and its list's buttons
            const uint32_t left = GuildInvitationMinutesLeft(GuildFuzzValue(&in), in.Word(), now);
            Check(left <= 480);
            const GuildTimeLeft text = GuildInvitationTimeLeft(left);
            Check(text.text == 519 ? text.count >= 1 && text.count <= 8 : text.count < 60);
            const GuildInviteButtonInput input = {GuildFuzzValue(&in),  GuildFuzzValue(&in),
                                                  GuildFuzzValue(&in),  (in.Byte() & 1) != 0,
                                                  (in.Byte() & 1) != 0, (in.Byte() & 1) != 0};
            const GuildInviteButtons b = GuildInvitationButtons(input);
            Check(!b.acceptEnabled ||
                  (b.acceptExists && input.selected && !input.rowPending && !input.acceptPending));
            Check(!b.declineEnabled || (b.declineExists && input.selected && !input.rowPending));
            break;
        }
        case 7: { // the invite edit of any kind, with any gold
            s_gold = GuildFuzzValue(&in);
            if (const GuildInviteDef* def = GuildInviteDefGet(in.Byte() % 4)) {
                const GuildInvitePress press = GuildInviteEditPress(*def, s_gold);
                if (press == GUILD_INVITE_SEND || (press == GUILD_INVITE_CONFIRM && (in.Byte() & 1))) {
                    if (const uint32_t id = GuildInviteEditSend(*def, u"Name")) pending.insert(id);
                } else {
                    GuildInviteEditText(*def, press, s_gold, u"Name");
                }
            }
            break;
        }
        case 8: { // the alliance pane: a selection, a button confirmed
            allianceSelected = in.Byte() & 1 ? GuildFuzzValue(&in) : 0;
            s_leader = in.Byte() & 1;
            s_missionType = in.Byte() % 6;
            s_world = in.Byte() % 3;
            const uint32_t button = 3 + in.Byte() % 5;
            const GuildAllianceButtons b = GuildAllianceButtonStates(allianceSelected, alliancePending);
            for (unsigned code = 0; code < GUILD_ALLIANCE_BTNS; ++code)
                Check(!b.enabled[code] || (allianceSelected && !alliancePending));
            if (in.Byte() & 1) {
                GuildAllianceEntry entry = {};
                entry.guildIndex = GuildFuzzValue(&in);
                entry.rank = GuildFuzzValue(&in);
                const GuildUiAllianceEntry record = {in.Byte() & 1 ? &entry : nullptr};
                pane.OnEntry(&record);
            }
            if (in.Byte() & 1) pane.OnRemoved(GuildFuzzValue(&in));
            if (in.Byte() & 1) pane.Select(allianceSelected);
            for (const GuildAllianceCategory& category : pane.List().Categories()) {
                Check(category.count == category.rows.size());
                Check(!category.rows.empty() || (pane.List().Manage() && category.state == 1));
            }
            if (button == GUILD_ALLIANCE_BTN_TRAVEL)
                GuildAllianceTravelGuid(allianceSelected);
            else if (const uint32_t id = GuildAllianceConfirm(button, allianceSelected, alliancePending))
                alliancePending = id, pending.insert(id);
            break;
        }
        case 9: { // an outcome of any id and code
            uint32_t id = GuildFuzzValue(&in);
            if (in.Byte() & 1 && !pending.empty()) id = *pending.begin();
            GuildTransactionComplete(id, in.Byte());
            pending.erase(id);
            if (id == alliancePending) alliancePending = 0;
            break;
        }
        case 10: { // a transaction of any type the windows start
            static const uint32_t nameTypes[] = {1, 2, 6, 9, 10, 11, 13, 16, 17, 18};
            const uint32_t type = nameTypes[in.Byte() % 10];
            if (const uint32_t id = GuildTransactionBegin(type, GuildOperandText(u"Op"), u"Op"))
                pending.insert(id);
            break;
        }
        default: { // the message of the day
            switch (in.Byte() % 7) {
            case 0:
                motd.Edit();
                break;
            case 1:
                motd.Cancel();
                break;
            case 2:
                motd.Submit();
                break;
            case 3:
                motd.Type(std::u16string(in.Byte() * 2, u'm'));
                break;
            case 4:
                motd.OnChanged(u"Theirs", in.Byte() & 1 ? u"Other" : u"");
                break;
            case 5: { // a history event of any date and text words
                GuildEventEntry event = {};
                event.value = in.Word();
                const unsigned words = in.Byte() % GUILD_TEXT_CHARS;
                for (unsigned i = 0; i < words; ++i) event.text[i] = in.Unit();
                const GuildUiEvent record = {in.Byte() & 1 ? &event : nullptr};
                const size_t before = history.Rows().size();
                Check(history.OnEvent(&record) == (history.Rows().size() == before + 1));
                break;
            }
            default:
                s_rank = in.Byte() % 7;
                motd.OnRank(s_rank);
                break;
            }
            Check(!motd.Editing() || s_rank >= 4);
            Check(motd.Text().size() < GUILD_MOTD_CHARS);
            break;
        }
        }
        GuildFuzzCheckList(list);
        Check(GuildTransactionPendingCount() == pending.size());
        for (uint32_t id : pending) Check(GuildTransactionIsPending(id));
    }
    GuildTransactionDestroy();
    FuzzFrameQuit();
    FuzzFrameClose();
    GuildSetCallsForTest(nullptr);
    return 0;
}
