// PyCliRequest.cpp: the party's requests (152 to 169, 175 to 178) behind their gates: the leader's requests,
// the enter, battle and mission requests with their result codes, and the party-wide travel.
#include "Vq/Party/Cli/PartyCliLocal.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Net/Cli/Gc.h"

#include <cstddef>
#include <cstring>

namespace {

// Gates each outgoing party request on the client state, packs the request into a record and hands
// it to the connection. The helpers fetch the shared PartyClient and decide whether a refusal is
// silent, logged or shown to the player as a result code. Entry, battle, mission and redirect
// requests also mark themselves pending in client->flags, but only once the send reports success,
// and later requests test those flags before they go out. Nothing here waits for an answer.
PartyClient* PartyRequestClient() {
    PartyCliContext* context = PartyCliGetContext();
    return context ? &context->client : nullptr;
}

// The state with an own party; null (an Error line naming the sender) without one.
PartyClient* PartyRequestOwn(const char* sender) {
    PartyClient* client = PartyRequestClient();
    // A missing context returns null without a log line; the Error line below is kept for a
    // context that has no own party.
    if (!client) return nullptr;
    if (!client->m_partyClient) {
        LogMsg(LOG_ERROR, "%s: no own party; nothing sent", sender);
        return nullptr;
    }
    return client;
}

// The gate of the leader's requests: an own party, and nothing (not even a line) for a non-leader.
PartyClient* PartyRequestLeader(const char* sender) {
    PartyClient* client = PartyRequestOwn(sender);
    return client && (client->flags & PARTY_FLAG_LEADER) ? client : nullptr;
}

// Whether the party is in the invitation list; an Error line when not.
bool PartyRequestInList(PartyClient* client, uint32_t partyId, uint32_t list, const char* sender) {
    // Party id 0 skips the lookup and ends in the Error line like an unknown id.
    const Party* party = partyId ? PartyCliLookup(client, partyId) : nullptr;
    // The party must be linked and carry the list asked for, so an invitation that was received
    // cannot be cancelled as if it had been sent.
    if (party && party->link.IsLinked() && party->inviteList == list) return true;
    LogMsg(LOG_ERROR, "%s: party %u is not in that invitation list; nothing sent", sender, partyId);
    return false;
}

// The record of 176, whose place id is a fixed block the field writer does not fill: the layer's form (the
// id, the block in place, the flag as a word).
struct PartyMsgTravelHall {
    uint32_t id;
    uint8_t placeId[PARTY_PLACE_ID_BYTES];
    uint32_t flag;
};
// The struct is sent as raw bytes with its sizeof, so its layout is the message layout. Two 4-byte
// words leave 16 bytes for the block between them; a changed block size or added padding that
// breaks this stops the build.
static_assert(sizeof(PartyMsgTravelHall) == 24, "the record of 176");

// Sends a filled record on the sink's connection as CPartyMsgRecord::Send does.
bool PartyRequestSendRecord(const char* sender, unsigned bytes, const void* record) {
    // A test connection, when set, takes precedence over the game connection.
    MsgConn* conn = g_partyCliMsgSink.testConn ? g_partyCliMsgSink.testConn : GcGetGameConn();
    if (!conn) {
        // The flag sits in the shared sink, not per sender: three failed sends in a row give one
        // line, naming the first sender. The next send that finds a connection clears it, so a
        // later loss is logged again.
        if (!g_partyCliMsgSink.noConnLogged)
            LogMsg(LOG_ERROR, "%s: no game connection; nothing sent (logged once until one is there)",
                   sender);
        g_partyCliMsgSink.noConnLogged = true;
        return false;
    }
    g_partyCliMsgSink.noConnLogged = false;
    MsgConnSendStruct(conn, bytes, record);
    return true;
}

// Taking the array by reference keeps its length N in the type, which a plain pointer would lose.
template <size_t N> bool PartyRequestSendEmpty(const uint32_t (&cmds)[N], const char* sender) {
    return CPartyMsgRecord(cmds).Send(sender);
}

template <size_t N> bool PartyRequestSendWord(const uint32_t (&cmds)[N], uint32_t value, const char* sender) {
    return CPartyMsgRecord(cmds).Word(value).Send(sender);
}

// Gates E1 and E2 (152, 153): leader, entered or not, nothing pending.
template <size_t N> void PartyRequestEnterLeave(const uint32_t (&cmds)[N], bool leaving, const char* sender) {
    PartyClient* client = PartyRequestOwn(sender);
    if (!client) return;
    // The checks overwrite each other, so the last one that applies wins: busy beats not-now,
    // which beats leader-only. A non-leader with a request pending is told PARTY_RESULT_BUSY.
    uint32_t code = client->flags & PARTY_FLAG_LEADER ? PARTY_RESULT_OK : PARTY_RESULT_LEADER_ONLY;
    // Entering needs the entered flag clear and leaving needs it set. With leaving false and the
    // flag set, false != true gives PARTY_RESULT_NOT_NOW.
    if (leaving != !!(client->flags & PARTY_FLAG_ENTERED)) code = PARTY_RESULT_NOT_NOW;
    if (client->flags & PARTY_FLAGS_PENDING) code = PARTY_RESULT_BUSY;
    if (code != PARTY_RESULT_OK) {
        PartyCliDisplayCode(UI_MSG_PARTY_CODE, code);
        return;
    }
    // Set only after a successful send, so a request that never left does not count as pending.
    if (PartyRequestSendEmpty(cmds, sender)) client->flags |= PARTY_FLAG_ENTER_PENDING;
}

} // namespace

void PartyCliSendEnter() {
    PartyRequestEnterLeave(PARTY_CLI_ENTER_CMDS, false, "PartyCliSendEnter");
}

// Marks the same PARTY_FLAG_ENTER_PENDING as PartyCliSendEnter, so the flag alone does not tell
// which of the two is under way.
void PartyCliSendLeave() {
    PartyRequestEnterLeave(PARTY_CLI_LEAVE_ENTRY_CMDS, true, "PartyCliSendLeave");
}

void PartyCliShowMissionChoices() {
    PartyCliContext* context = PartyCliGetContext();
    if (!context) return;
    // Cached choices are broadcast at once. Without them the call only sends the request and
    // broadcasts nothing itself.
    if (context->flags & PARTY_CONTEXT_CHOICES_CACHED) {
        // The record is a local holding pointers into the context, so a listener must not keep the
        // record's address after the broadcast.
        const PartyMissionChoices record = {&context->choiceMissions, &context->choiceTriples};
        PartyCliBroadcast(UI_MSG_PARTY_MISSION_CHOICES, &record);
        return;
    }
    PartyRequestSendEmpty(PARTY_CLI_MISSION_CHOICES_CMDS, "PartyCliShowMissionChoices");
}

void PartyCliSetMode(uint32_t value) {
    PartyClient* client = PartyRequestOwn("PartyCliSetMode");
    if (!client) return;
    // Any nonzero value sets the flag and goes out as 1. The local flag changes before the send
    // and without a leader check.
    client->flags = value ? client->flags | PARTY_FLAG_MODE : client->flags & ~PARTY_FLAG_MODE;
    PartyRequestSendWord(PARTY_CLI_SET_MODE_CMDS, value ? 1u : 0u, "PartyCliSetMode");
}

void PartyCliAcceptInvite(uint32_t partyId) {
    PartyClient* client = PartyRequestLeader("PartyCliAcceptInvite");
    // The leader gate runs first, so a non-leader gets no Error line about the invitation list
    // either.
    if (!client || !PartyRequestInList(client, partyId, PARTY_INVITE_RECEIVED, "PartyCliAcceptInvite"))
        return;
    PartyRequestSendWord(PARTY_CLI_ACCEPT_INVITE_CMDS, partyId, "PartyCliAcceptInvite");
}

void PartyCliCancelInvite(uint32_t partyId) {
    PartyClient* client = PartyRequestLeader("PartyCliCancelInvite");
    // Looks in the sent list, where accepting and declining look in the received one.
    if (!client || !PartyRequestInList(client, partyId, PARTY_INVITE_SENT, "PartyCliCancelInvite")) return;
    PartyRequestSendWord(PARTY_CLI_CANCEL_INVITE_CMDS, partyId, "PartyCliCancelInvite");
}

void PartyCliDeclineInvite(uint32_t partyId) {
    PartyClient* client = PartyRequestLeader("PartyCliDeclineInvite");
    if (!client || !PartyRequestInList(client, partyId, PARTY_INVITE_RECEIVED, "PartyCliDeclineInvite"))
        return;
    PartyRequestSendWord(PARTY_CLI_DECLINE_INVITE_CMDS, partyId, "PartyCliDeclineInvite");
}

void PartyCliInviteAgent(uint32_t agentId) {
    if (PartyRequestLeader("PartyCliInviteAgent"))
        PartyRequestSendWord(PARTY_CLI_INVITE_AGENT_CMDS, agentId & 0xFFFF, "PartyCliInviteAgent");
}

void PartyCliInvitePlayer(uint32_t playerId) {
    if (PartyRequestLeader("PartyCliInvitePlayer"))
        PartyRequestSendWord(PARTY_CLI_INVITE_PLAYER_CMDS, playerId & 0xFFFF, "PartyCliInvitePlayer");
}

void PartyCliInviteByName(const wchar* name) {
    if (!PartyRequestLeader("PartyCliInviteByName")) return;
    wchar cut[PARTY_NAME_CHARS];
    // A null name goes out as an empty text; the request is still sent.
    StrCopy(cut, name ? name : u"", PARTY_NAME_CHARS);
    CPartyMsgRecord(PARTY_CLI_INVITE_NAME_CMDS).Text(cut).Send("PartyCliInviteByName");
}

void PartyCliLeave() {
    PartyClient* client = PartyRequestClient();
    const Party* own = client ? client->m_partyClient : nullptr;
    // Counts players, npcs and owned together and needs at least two: a lone player sends nothing,
    // while one player with one owned entry (1 + 0 + 1 = 2) may leave. Having no own party is
    // silent here, unlike in PartyRequestOwn.
    if (!own || own->players.Count() + own->npcs.Count() + own->owned.Count() < 2) return;
    PartyRequestSendEmpty(PARTY_CLI_LEAVE_CMDS, "PartyCliLeave");
}

void PartyCliCancelEntry() {
    PartyClient* client = PartyRequestClient();
    if (!client) return;
    // PARTY_FLAG_ENTER_PENDING is not tested, so a pending enter request does not by itself block
    // the cancel. Neither an own party nor leadership is asked for.
    if (client->flags & (PARTY_FLAG_CANCEL_PENDING | PARTY_FLAG_REQUEST_PENDING)) {
        PartyCliDisplayCode(UI_MSG_PARTY_CODE, PARTY_RESULT_NOT_NOW);
        return;
    }
    if (PartyRequestSendEmpty(PARTY_CLI_CANCEL_ENTRY_CMDS, "PartyCliCancelEntry"))
        client->flags |= PARTY_FLAG_CANCEL_PENDING;
}

void PartyCliJoinBattle(uint32_t battleId, const wchar* text) {
    PartyClient* client = PartyRequestOwn("PartyCliJoinBattle");
    if (!client) return;
    uint32_t code;
    // The first matching case decides, unlike in PartyRequestEnterLeave. The last test rejects id
    // 0, then checks the bound before it reads the slot, so an unknown id or an empty slot gives
    // PARTY_RESULT_NOT_NOW.
    if (client->flags & PARTY_FLAGS_PENDING)
        code = PARTY_RESULT_BUSY;
    else if (!(client->flags & PARTY_FLAG_ENTERED) || client->entryState)
        code = PARTY_RESULT_NOT_NOW;
    else if (!(client->flags & PARTY_FLAG_LEADER))
        code = PARTY_RESULT_LEADER_ONLY;
    else if (battleId && battleId < client->battles.Count() && client->battles[battleId])
        code = PARTY_RESULT_OK;
    else
        code = PARTY_RESULT_NOT_NOW;
    if (code != PARTY_RESULT_OK) {
        PartyCliRefuseRequest(client, code);
        return;
    }
    wchar cut[PARTY_BATTLE_TEXT_CHARS];
    StrCopy(cut, text ? text : u"", PARTY_BATTLE_TEXT_CHARS);
    if (CPartyMsgRecord(PARTY_CLI_JOIN_BATTLE_CMDS).Word(battleId).Text(cut).Send("PartyCliJoinBattle"))
        client->flags |= PARTY_FLAG_REQUEST_PENDING;
}

void PartyCliJoinBattleByTournament(uint32_t tournamentId) {
    unsigned cursor = 0;
    uint32_t battleId = 0;
    // Takes the first battle with that tournament id. Without a match battleId stays 0, which
    // PartyCliJoinBattle refuses, so the player still gets a result code.
    while (const PartyBattleEntry* entry = PartyCliNextBattle(&cursor)) {
        if (entry->tournamentId != tournamentId) continue;
        battleId = entry->battleId;
        break;
    }
    PartyCliJoinBattle(battleId, u"");
}

void PartyCliEnterMission(uint32_t value) {
    // MISSIONS stands for no particular mission and selects the short request; value travels as
    // the third argument, and the 0 is not sent.
    PartyCliEnterMissionChoice(MISSIONS, 0, value);
}

void PartyCliEnterMissionChoice(uint32_t mission, uint32_t value, uint32_t value2) {
    PartyClient* client = PartyRequestClient();
    if (!client) return;
    // A nonzero entryState outranks missing leadership, and the pending check below outranks both.
    uint32_t code = client->entryState                  ? PARTY_RESULT_NOT_NOW
                    : client->flags & PARTY_FLAG_LEADER ? PARTY_RESULT_OK
                                                        : PARTY_RESULT_LEADER_ONLY;
    if (client->flags & PARTY_FLAGS_PENDING) code = PARTY_RESULT_BUSY;
    if (code != PARTY_RESULT_OK) {
        PartyCliRefuseRequest(client, code);
        return;
    }
    // Checked after the result codes, so a refusal reaches the player even without an own party;
    // only a request that would otherwise go out logs the missing party.
    if (!PartyRequestOwn("PartyCliEnterMissionChoice")) return;
    // The short request carries only the low byte of value2. The long one sends 16 bits of
    // mission, value whole and the same low byte: value2 0x102 goes out as 0x02.
    const bool sent = mission == MISSIONS ? PartyRequestSendWord(PARTY_CLI_ENTER_MISSION_CMDS, value2 & 0xFF,
                                                                 "PartyCliEnterMission")
                                          : CPartyMsgRecord(PARTY_CLI_ENTER_MISSION_CHOICE_CMDS)
                                                .Word(mission & 0xFFFF)
                                                .Word(value)
                                                .Word(value2 & 0xFF)
                                                .Send("PartyCliEnterMissionChoice");
    if (sent) client->flags |= PARTY_FLAG_REQUEST_PENDING;
}

void PartyCliRedirect() {
    PartyClient* client = PartyRequestClient();
    // All conditions fail silently, with no result code or log line, unlike the mission requests.
    // The PARTY_FLAG_REDIRECT flag must be set for the request to go out.
    if (!client || !(client->flags & PARTY_FLAG_LEADER) || !(client->flags & PARTY_FLAG_REDIRECT) ||
        (client->flags & PARTY_FLAGS_PENDING) || client->entryState)
        return;
    if (PartyRequestSendEmpty(PARTY_CLI_REDIRECT_CMDS, "PartyCliRedirect"))
        client->flags |= PARTY_FLAG_REQUEST_PENDING;
}

void PartyCliKickAgent(uint32_t agentId) {
    if (PartyRequestLeader("PartyCliKickAgent"))
        PartyRequestSendWord(PARTY_CLI_KICK_AGENT_CMDS, agentId & 0xFFFF, "PartyCliKickAgent");
}

void PartyCliKickPlayer(uint32_t playerId) {
    if (PartyRequestLeader("PartyCliKickPlayer"))
        PartyRequestSendWord(PARTY_CLI_KICK_PLAYER_CMDS, playerId & 0xFFFF, "PartyCliKickPlayer");
}

void PartyCliSetPlayerOption(uint32_t value) {
    // Any member may send this; only an own party is needed.
    if (PartyRequestOwn("PartyCliSetPlayerOption"))
        PartyRequestSendWord(PARTY_CLI_PLAYER_OPTION_CMDS, value & 0xFF, "PartyCliSetPlayerOption");
}

void PartyCliTravelGuildHall(const uint8_t placeId[PARTY_PLACE_ID_BYTES], uint32_t flag) {
    // Travel needs just the client context, not an own party or leadership.
    if (!PartyRequestClient()) return;
    PartyMsgTravelHall record = {PARTY_CLI_TRAVEL_HALL, {}, flag & 0xFF};
    // The array bound in the parameter is not enforced by C++: placeId must point to at least
    // PARTY_PLACE_ID_BYTES readable bytes.
    memcpy(record.placeId, placeId, PARTY_PLACE_ID_BYTES);
    PartyRequestSendRecord("PartyCliTravelGuildHall", sizeof(record), &record);
}

void PartyCliTravel(uint32_t mission, uint32_t territory, uint32_t district, uint32_t language,
                    uint32_t flag) {
    if (!PartyRequestClient()) return;
    // The order of the Word calls is the field order of the message, and each mask cuts the
    // argument to 8 or 16 bits, so district 0x10005 would go out as 5.
    CPartyMsgRecord(PARTY_CLI_TRAVEL_CMDS)
        .Word(mission & 0xFFFF)
        .Word(territory & 0xFF)
        .Word(district & 0xFFFF)
        .Word(language & 0xFF)
        .Word(flag & 0xFF)
        .Send("PartyCliTravel");
}

void PartyCliTravel178(uint32_t flag) {
    if (PartyRequestClient())
        PartyRequestSendWord(PARTY_CLI_TRAVEL_178_CMDS, flag & 0xFF, "PartyCliTravel178");
}
