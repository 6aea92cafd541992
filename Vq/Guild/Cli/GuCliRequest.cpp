// GuCliRequest.cpp: the guild windows' requests (messages 179 to 191) with their gates: the own rank for
// most, an existing invitation for 182 and 183, the alliance's leadership for 188. A refused request posts
// UI_MSG_GUILD_RESULT {value, code} and sends nothing.
#include "Vq/Guild/Cli/GuildCliLocal.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Vq/Net/Cli/Gc.h"

#include <cstring>

namespace {

// One less than the rank itself because GuildReqRanked compares with a strict greater-than: 5 - 1
// = 4, so rank 5 passes and rank 4 is refused.
constexpr uint32_t GUILD_REQ_LEADER = GUILD_RANK_LEADER - 1;   // the gate: a rank above 4
// Worked the same way: 4 - 1 = 3, which lets ranks 4 and 5 through.
constexpr uint32_t GUILD_REQ_OFFICER = GUILD_RANK_OFFICER - 1; // the gate: a rank above 3

// Sends a filled record on the sink's connection; false, logged once until a connection is there, without
// one.
bool GuildReqSend(const char* sender, unsigned bytes, const void* record) {
    // A connection set by a test takes precedence over the real game connection.
    MsgConn* conn = g_guildCliMsgSink.testConn ? g_guildCliMsgSink.testConn : GcGetGameConn();
    if (!conn) {
        // The latch keeps repeated clicks without a connection from filling the log; the first
        // failure names its sender.
        if (!g_guildCliMsgSink.noConnLogged)
            LogMsg(LOG_ERROR, "%s: no game connection; nothing sent (logged once until one is there)",
                   sender);
        g_guildCliMsgSink.noConnLogged = true;
        return false;
    }
    // Rearms the latch, so a later loss of the connection is logged once again.
    g_guildCliMsgSink.noConnLogged = false;
    // The length is that of the decoded record with every text at full field size, not the length
    // on the wire.
    MsgConnSendStruct(conn, bytes, record);
    return true;
}

// The guild state when the own rank is above below; else null, with the refusal posted when there is a
// state.
GuildCliContext* GuildReqRanked(uint32_t below, uint32_t value) {
    GuildCliContext* context = GuildCliGetContext();
    // Without a guild state nothing is posted, so a caller can't tell this null from a rank
    // refusal.
    if (!context) return nullptr;
    if (context->ownRank > below) return context;
    GuildCliPostResult(value, GUILD_RESULT_RANK);
    return nullptr;
}

// A request carrying a player's name (179, 180, 184, 186, 189), sent past the gate.
void GuildReqName(uint32_t id, uint32_t below, const wchar* name, uint32_t value, const char* sender) {
    // Checked ahead of the gate, so a null name is caught even for a player whose rank would be
    // refused.
    ASSERT(name);
    if (!GuildReqRanked(below, value)) return;
    // The empty braces zero the whole name block, so no stale stack contents lie behind a short
    // name.
    GuildMsgName record = {id, value, {}};
    // The limit counts the terminator: at most 19 characters of the name go out.
    StrCopy(record.name, name, GUILD_PLAYER_CHARS);
    GuildReqSend(sender, sizeof(record), &record);
}

// Message 181 for all three kinds. The name field has 32 characters here even when a player is
// invited, because the same field also carries guild names.
void GuildReqInvite(uint32_t kind, uint32_t below, const wchar* name, uint32_t value, const char* sender) {
    ASSERT(name);
    if (!GuildReqRanked(below, value)) return;
    GuildMsgInvite record = {GUILD_CLI_INVITE, value, {}, kind};
    StrCopy(record.name, name, GUILD_NAME_CHARS);
    GuildReqSend(sender, sizeof(record), &record);
}

// 182 and 183: the invitation in slot must exist.
void GuildReqAnswer(uint32_t id, uint32_t slot, uint32_t value, const char* sender) {
    // Null covers both an empty slot and a missing guild state; the test below tells them apart,
    // so that a result is posted only when there is a state.
    const GuildInviteEntry* invite = GuildCliGetInvite(slot);
    if (!invite) {
        if (GuildCliGetContext()) GuildCliPostResult(value, GUILD_RESULT_NO_INVITE);
        return;
    }
    // Guild id and kind come from the stored entry, since the slot number is the client's own and
    // isn't part of the message. The entry stays in its slot here.
    GuildMsgInviteAnswer record = {id, value, {}, invite->kind};
    memcpy(record.guid, invite->guid, GUILD_ID_BYTES);
    GuildReqSend(sender, sizeof(record), &record);
}

// Message 191 with the officers' gate built in; unlike in 181, the kind stands before the name in
// the record.
void GuildReqKindName(uint32_t kind, const wchar* name, uint32_t value, const char* sender) {
    ASSERT(name);
    if (!GuildReqRanked(GUILD_REQ_OFFICER, value)) return;
    GuildMsgKindName record = {GUILD_CLI_NAME_191, value, kind, {}};
    StrCopy(record.name, name, GUILD_NAME_CHARS);
    GuildReqSend(sender, sizeof(record), &record);
}

} // namespace

void GuildCliSend179(const wchar* name, uint32_t value) {
    GuildReqName(GUILD_CLI_MEMBER_179, GUILD_REQ_LEADER, name, value, "GuildCliSend179");
}

void GuildCliSend180(const wchar* name, uint32_t value) {
    GuildReqName(GUILD_CLI_MEMBER_180, GUILD_REQ_LEADER, name, value, "GuildCliSend180");
}

void GuildCliInviteGuild(const wchar* name, uint32_t value) {
    GuildReqInvite(GUILD_INVITE_ALLIANCE, GUILD_REQ_LEADER, name, value, "GuildCliInviteGuild");
}

void GuildCliInviteGuest(const wchar* name, uint32_t value) {
    GuildReqInvite(GUILD_INVITE_GUEST, GUILD_REQ_OFFICER, name, value, "GuildCliInviteGuest");
}

void GuildCliInviteMember(const wchar* name, uint32_t value) {
    GuildReqInvite(GUILD_INVITE_MEMBER, GUILD_REQ_OFFICER, name, value, "GuildCliInviteMember");
}

void GuildCliAcceptInvite(uint32_t slot, uint32_t value) {
    GuildReqAnswer(GUILD_CLI_ACCEPT_INVITE, slot, value, "GuildCliAcceptInvite");
}

void GuildCliDeclineInvite(uint32_t slot, uint32_t value) {
    GuildReqAnswer(GUILD_CLI_DECLINE_INVITE, slot, value, "GuildCliDeclineInvite");
}

void GuildCliSend184(const wchar* name, uint32_t value) {
    GuildReqName(GUILD_CLI_MEMBER_184, GUILD_REQ_OFFICER, name, value, "GuildCliSend184");
}

void GuildCliSend185(uint32_t guildIndex, uint32_t value) {
    // The field is 16 bits wide on the wire, so 65535 is the highest index it can carry.
    ASSERT(guildIndex <= 0xFFFF);
    if (!GuildReqRanked(GUILD_REQ_LEADER, value)) return;
    const GuildMsgValueWord record = {GUILD_CLI_GUILD_185, value, guildIndex};
    GuildReqSend("GuildCliSend185", sizeof(record), &record);
}

void GuildCliSend186(const wchar* name, uint32_t value) {
    GuildReqName(GUILD_CLI_MEMBER_186, GUILD_REQ_OFFICER, name, value, "GuildCliSend186");
}

void GuildCliSend187(uint32_t value) {
    // The state is needed only as a sign that the module is alive; no rank is compared and no
    // result is posted.
    if (!GuildCliGetContext()) return;
    const GuildMsgValue record = {GUILD_CLI_187, value};
    GuildReqSend("GuildCliSend187", sizeof(record), &record);
}

void GuildCliLeaveAlliance(uint32_t value) {
    GuildCliContext* context = GuildCliGetContext();
    // Without an own entry the leader is reported as 0, which equals an ownIndex of 0, so a player
    // without a guild sends nothing either.
    if (!context || GuildCliGetAllianceLeader() == context->ownIndex) return;
    const GuildMsgValue record = {GUILD_CLI_LEAVE_ALLIANCE, value};
    GuildReqSend("GuildCliLeaveAlliance", sizeof(record), &record);
}

void GuildCliSend189(const wchar* name, uint32_t value) {
    GuildReqName(GUILD_CLI_MEMBER_189, GUILD_REQ_OFFICER, name, value, "GuildCliSend189");
}

void GuildCliSetMessage(const wchar* text, uint32_t value) {
    ASSERT(text);
    // The context is kept, unlike in the name requests, because the local message is changed after
    // the send.
    GuildCliContext* context = GuildReqRanked(GUILD_REQ_OFFICER, value);
    if (!context) return;
    GuildMsgSetMessage record = {GUILD_CLI_SET_MESSAGE, value, {}};
    StrCopy(record.text, text, GUILD_MESSAGE_CHARS);
    // The local copy changes at once, without waiting for the server, but only if the record went
    // out. It is taken from the record, so it holds the text as already cut to the field; the
    // stored author isn't touched here.
    if (GuildReqSend("GuildCliSetMessage", sizeof(record), &record))
        GuildCliCopyText(context->message, record.text);
}

void GuildCliSend191Kind0(const wchar* name, uint32_t value) {
    GuildReqKindName(0, name, value, "GuildCliSend191Kind0");
}

void GuildCliSend191Kind2(const wchar* name, uint32_t value) {
    GuildReqKindName(2, name, value, "GuildCliSend191Kind2");
}
