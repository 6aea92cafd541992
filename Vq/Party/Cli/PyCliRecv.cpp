// PyCliRecv.cpp: the handlers of the party messages (434 to 475, 483 to 486) and the receive table of all the
// party messages. Each handler checks what the server names against the state before it changes anything:
// a message the state cannot take is logged at Error and dropped whole.
#include "Vq/Party/Cli/PartyCliLocal.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Mission/Cli/MissionCliTourn.h"

#include <cstring>
#include <iterator>

namespace {

// Gives the client part of the party context. The result points into the context, so the caller
// does not own it, and it is null while there is no context; handlers that use it test for that
// before they touch any state.
PartyClient* PartyRecvClient() {
    PartyCliContext* context = PartyCliGetContext();
    return context ? &context->client : nullptr;
}

// The record a member message names: the one under construction when the id matches it, else the stored
// one; null when none. *building says which.
Party* PartyRecvTarget(PartyClient* client, uint32_t partyId, bool* building) {
    *building = client->m_partyBuilding && client->m_partyBuilding->partyId == partyId;
    // The record under construction wins over a stored one with the same id. While a known party
    // is being rebuilt both exist, and additions must land in the new record, because
    // PartyRecvBuildEnd replaces the stored lists with the new ones.
    return *building ? client->m_partyBuilding : PartyCliLookup(client, partyId);
}

// The party the message needs; null with an Error line when there is none.
Party* PartyRecvNeedParty(PartyClient* client, const char* handler, uint32_t partyId) {
    // For messages where an unknown party is an error. Handlers that take an unknown id as
    // harmless call PartyCliLookup directly and return without a line.
    Party* party = PartyCliLookup(client, partyId);
    if (!party) LogMsg(LOG_ERROR, "%s: party %u is not known; dropped", handler, partyId);
    return party;
}

// The player's entry in the party; null with an Error line when the party does not hold the player.
PartyPlayer* PartyRecvNeedPlayer(Party* party, const char* handler, uint32_t playerId) {
    // A linear search that returns the first entry with the id. The pointer leads into the party's
    // own array, so it holds only until that array grows or is shifted; PartyRecvPlayerRemove also
    // uses it to work out the index.
    for (PartyPlayer& player : PartyEach(party->players))
        if (player.playerId == playerId) return &player;
    LogMsg(LOG_ERROR, "%s: party %u holds no player %u; dropped", handler, party->partyId, playerId);
    return nullptr;
}

// Whether one more entry fits a server-driven list; an Error line when not.
bool PartyRecvRoom(unsigned count, const char* handler, uint32_t partyId, const char* what) {
    // Called before New, so a list stops at exactly PARTY_LIST_MAX entries: with one less the
    // entry is taken, with PARTY_LIST_MAX it is refused. The handler must return on false, or the
    // list would pass its limit.
    if (count < PARTY_LIST_MAX) return true;
    LogMsg(LOG_ERROR, "%s: party %u has %u %s already; dropped", handler, partyId, PARTY_LIST_MAX, what);
    return false;
}

// Posts a UI message about one list entry. The record lives on this stack frame and entry points
// into the party's array, so a listener that needs the data after the broadcast has to copy it.
void PartyRecvPostEntry(PartyClient* client, unsigned uiMsg, const Party* party, const void* entry) {
    // The UI is given the id PartyCliUiPartyId chooses for the party, not the partyId of the
    // message; the removal messages for members and players use the same mapping, so listeners can
    // match additions with removals.
    const PartyUiEntry record = {PartyCliUiPartyId(client, party), entry};
    PartyCliBroadcast(uiMsg, &record);
}

// Posts a UI message that carries one word. As with PartyRecvPostEntry, the record is gone once
// the broadcast returns.
void PartyRecvPostWord(unsigned uiMsg, uint32_t value) {
    const PartyUiWord record = {value};
    PartyCliBroadcast(uiMsg, &record);
}

// ---- Own party, battles, entering

int PartyRecvOwn(const void* msg, void*) {
    // The reader walks the message by the field list given here, and each Word or Text call takes
    // the next field. The calls must therefore follow the order of the list, and a field nobody
    // needs must still be read to reach the one after it.
    CPartyMsgFields f(msg, PARTY_SRV_OWN_CMDS);
    const uint32_t partyId = f.Word();
    const uint32_t leader = f.Word();
    PartyClient* client = PartyRecvClient();
    // The handlers here return 1 also when they drop a message, so the return value does not tell
    // whether anything was changed.
    if (!client) return 1;
    // Party id 0 names no party and keeps the current own party; only the flags and the UI are
    // updated then. An id other than 0 has to be known.
    Party* own = client->m_partyClient;
    // The lookup comes before the first write: an unknown party returns here with the pending
    // flags and the own party as they were.
    if (partyId && !(own = PartyRecvNeedParty(client, "PartyRecvOwn", partyId))) return 1;
    client->flags &= ~PARTY_FLAGS_PENDING;
    client->m_partyClient = own;
    // The leader word does two jobs: any value other than 0 sets the leader flag, and the value
    // itself goes to the UI as the second word. The separate leader message is posted only in this
    // branch; in the other one listeners learn of the loss from the 0 in the own-party message.
    if (leader) {
        client->flags |= PARTY_FLAG_LEADER;
        const PartyUiWords2 record = {partyId, leader};
        PartyCliBroadcast(UI_MSG_PARTY_OWN, &record);
        PartyCliBroadcast(UI_MSG_PARTY_LEADER, nullptr);
    } else {
        client->flags &= ~PARTY_FLAG_LEADER;
        const PartyUiWords2 record = {partyId, 0};
        PartyCliBroadcast(UI_MSG_PARTY_OWN, &record);
    }
    // The own party decides which characters count as members, so all of them are refreshed, and
    // only after m_partyClient and the flags hold their new values.
    AvCharRefreshPartyAll();
    return 1;
}

// 435 and 437: stores the battle; true when it was stored.
bool PartyRecvBattleStore(const void* msg, const uint32_t* cmds, unsigned count, uint32_t* type) {
    // This helper gets the field list as a pointer, which no longer knows its length, so the count
    // has to come along with it.
    CPartyMsgFields f(msg, cmds, count);
    const uint32_t battleId = f.Word();
    *type = f.Word();
    // The text belongs to the message being read. The entry outlives that message, which is why
    // StrCopy below copies the name into the entry's own array, bounded by PARTY_BATTLE_NAME_MAX.
    const wchar* name = f.Text();
    const uint32_t value = f.Word();
    const uint32_t number = f.Word();
    const uint32_t tournamentId = f.Word();
    PartyClient* client = PartyRecvClient();
    if (!client || client->battles.Count() >= PARTY_BATTLES_MAX) return false;
    PartyBattleEntry* entry = new PartyBattleEntry{battleId, *type, {}, value, number, tournamentId};
    StrCopy(entry->name, name, PARTY_BATTLE_NAME_MAX);
    const unsigned slots = client->battles.Count();
    // The battle id is the index in the list. With 2 slots and id 4 the list grows to 5, and slots
    // 2 to 4 are set to null: a null slot is an empty one, and the delete below accepts null. With
    // id 1 the list keeps its size and the old entry is replaced.
    if (battleId >= slots) {
        client->battles.SetCount(battleId + 1);
        for (unsigned i = slots; i <= battleId; ++i) client->battles[i] = nullptr;
    }
    // Why: an entry the server replaces in its slot is the list's own; freeing it keeps it from leaking.
    delete client->battles[battleId];
    client->battles[battleId] = entry;
    return true;
}

// Stores the battle and tells the UI, except for type 6, which is stored without a message. The &&
// order matters: type is compared only after the store reported success.
int PartyRecvBattleAdd(const void* msg, void*) {
    uint32_t type;
    if (PartyRecvBattleStore(msg, PARTY_SRV_BATTLE_ADD_CMDS, std::size(PARTY_SRV_BATTLE_ADD_CMDS), &type) &&
        type != 6)
        PartyCliBroadcast(UI_MSG_PARTY_BATTLES, nullptr);
    return 1;
}

// Same store as PartyRecvBattleAdd but silent, so the server can fill several slots in a row;
// PartyRecvBattlesChanged is the message that makes the UI look at the list.
int PartyRecvBattleSet(const void* msg, void*) {
    uint32_t type;
    PartyRecvBattleStore(msg, PARTY_SRV_BATTLE_SET_CMDS, std::size(PARTY_SRV_BATTLE_SET_CMDS), &type);
    return 1;
}

// Frees the entries before the broadcast, so that a listener which reads the list in answer finds
// it already cleared.
int PartyRecvBattlesClear(const void*, void*) {
    PartyClient* client = PartyRecvClient();
    if (!client) return 1;
    PartyCliFreeBattles(client);
    PartyCliBroadcast(UI_MSG_PARTY_BATTLES, nullptr);
    return 1;
}

// Changes no state and needs no client; it only announces what earlier silent stores did.
int PartyRecvBattlesChanged(const void*, void*) {
    PartyCliBroadcast(UI_MSG_PARTY_BATTLES, nullptr);
    return 1;
}

int PartyRecvBattleRemove(const void* msg, void*) {
    CPartyMsgFields f(msg, PARTY_SRV_BATTLE_REMOVE_CMDS);
    const uint32_t battleId = f.Word();
    PartyClient* client = PartyRecvClient();
    if (!client) return 1;
    // The id is used as an index, so it must be below the slot count: with 5 slots, ids 0 to 4
    // pass.
    if (battleId >= client->battles.Count()) {
        LogMsg(LOG_ERROR, "PartyRecvBattleRemove: battle %u is past the list's %u slots; dropped", battleId,
               client->battles.Count());
        return 1;
    }
    // The slot is emptied and not closed up, because shifting the later entries would change their
    // index and with it their battle id. Code that walks the list must expect null slots. Removing
    // an already empty slot does nothing here but still posts the UI message.
    delete client->battles[battleId];
    client->battles[battleId] = nullptr;
    PartyCliBroadcast(UI_MSG_PARTY_BATTLES, nullptr);
    return 1;
}

// Ends the wait for an answer to an enter request and shows the code. The flag is cleared first,
// so listeners no longer see the request as pending.
int PartyRecvEnterCode(const void* msg, void*) {
    CPartyMsgFields f(msg, PARTY_SRV_ENTER_CODE_CMDS);
    const uint32_t code = f.Word();
    PartyClient* client = PartyRecvClient();
    if (!client) return 1;
    client->flags &= ~PARTY_FLAG_ENTER_PENDING;
    PartyCliDisplayCode(UI_MSG_PARTY_ENTER_CODE, code);
    return 1;
}

// Marks the party as entered and takes one reason on the membership lock, which PartyRecvLeft
// gives back. A repeated message skips the lock but still posts the UI message.
int PartyRecvEntered(const void*, void*) {
    PartyClient* client = PartyRecvClient();
    if (!client) return 1;
    // Why: the lock counts reasons and having entered is one; a repeated 441 must not take it twice, or the
    // one 442 that ends it would leave the membership locked.
    if (!(client->flags & PARTY_FLAG_ENTERED)) PartyCliLockTake(client);
    client->flags = (client->flags & ~PARTY_FLAG_ENTER_PENDING) | PARTY_FLAG_ENTERED;
    PartyRecvPostWord(UI_MSG_PARTY_ENTERED, 1);
    return 1;
}

// The counterpart of PartyRecvEntered: drops the battles, clears both enter flags, tells the UI
// with a 0 and gives the lock back last, after the state it guards has settled.
int PartyRecvLeft(const void*, void*) {
    PartyClient* client = PartyRecvClient();
    if (!client) return 1;
    // Why: only having entered holds the lock this releases; an entry state's lock is released by 473.
    if (!(client->flags & PARTY_FLAG_ENTERED)) {
        LogMsg(LOG_ERROR, "PartyRecvLeft: the party has not entered; dropped");
        return 1;
    }
    PartyCliFreeBattles(client);
    PartyCliBroadcast(UI_MSG_PARTY_BATTLES, nullptr);
    client->flags &= ~(PARTY_FLAG_ENTER_PENDING | PARTY_FLAG_ENTERED);
    PartyRecvPostWord(UI_MSG_PARTY_ENTERED, 0);
    PartyCliLockRelease(client, "PartyRecvLeft");
    return 1;
}

int PartyRecvEntryText(const void* msg, void*) {
    CPartyMsgFields f(msg, PARTY_SRV_ENTRY_TEXT_CMDS);
    const uint32_t value = f.Word();
    const uint32_t flag = f.Word();
    const wchar* text = f.Text();
    PartyClient* client = PartyRecvClient();
    if (!client) return 1;
    // Only the entry-active flag follows this message. The entry state and its lock are left
    // alone; those change in PartyRecvEntryState, which posts the same UI message when an entry
    // begins with a text.
    client->flags = flag ? client->flags | PARTY_FLAG_ENTRY_ACTIVE : client->flags & ~PARTY_FLAG_ENTRY_ACTIVE;
    const PartyUiEntryText record = {text, flag, value};
    PartyCliBroadcast(UI_MSG_PARTY_ENTRY_TEXT, &record);
    return 1;
}

// Only shows a code. It touches no client state, so unlike PartyRecvEnterCode it works without a
// context.
int PartyRecvCode(const void* msg, void*) {
    CPartyMsgFields f(msg, PARTY_SRV_CODE_CMDS);
    PartyCliDisplayCode(UI_MSG_PARTY_CODE, f.Word());
    return 1;
}

int PartyRecvEntryOptions(const void* msg, void*) {
    CPartyMsgFields f(msg, PARTY_SRV_ENTRY_OPTIONS_CMDS);
    const uint32_t options = f.Word();
    PartyClient* client = PartyRecvClient();
    if (!client) return 1;
    // Stored before the refresh call, so that the tournament reminder is worked out with the new
    // options.
    client->entryOptions = options;
    MissionCliTournRefreshReminder();
    return 1;
}

int PartyRecvMode(const void* msg, void*) {
    CPartyMsgFields f(msg, PARTY_SRV_MODE_CMDS);
    const uint32_t value = f.Word();
    PartyClient* client = PartyRecvClient();
    if (!client) return 1;
    // The flag keeps only whether the value is 0, while the UI message carries the value itself.
    client->flags = value ? client->flags | PARTY_FLAG_MODE : client->flags & ~PARTY_FLAG_MODE;
    PartyRecvPostWord(UI_MSG_PARTY_MODE, value);
    return 1;
}

// ---- Members

int PartyRecvNpcAdd(const void* msg, void*) {
    CPartyMsgFields f(msg, PARTY_SRV_NPC_ADD_CMDS);
    const uint32_t partyId = f.Word();
    const uint32_t agent = f.Word();
    const wchar* name = f.Text();
    const uint32_t a = f.Word();
    const uint32_t b = f.Word();
    PartyClient* client = PartyRecvClient();
    if (!client) return 1;
    bool building;
    Party* party = PartyRecvTarget(client, partyId, &building);
    // An unknown party is passed over without a line here, unlike in PartyRecvPlayerAdd.
    if (!party) return 1;
    // An agent already in the list is ignored, so a repeated message makes no second entry. The
    // test stands before the room check: a repeat on a full list is no error. It also lets
    // PartyRecvNpcRemove stop at the first match.
    for (const PartyNpcMember& npc : PartyEach(party->npcs))
        if (npc.agentId == agent) return 1;
    if (!PartyRecvRoom(party->npcs.Count(), "PartyRecvNpcAdd", partyId, "NPC members")) return 1;
    // The whole entry is assigned at once, so no field keeps what the slot held before; the name
    // starts empty and is then copied in from the message text.
    PartyNpcMember* npc = party->npcs.New();
    *npc = PartyNpcMember{agent, {}, a, b};
    StrCopy(npc->name, name, PARTY_NPC_NAME_CHARS);
    party->changed = 1;
    // A party under construction is not announced member by member. PartyRecvBuildEnd publishes
    // the finished lists and refreshes all characters once.
    if (building) return 1;
    PartyRecvPostEntry(client, UI_MSG_PARTY_NPC_ADDED, party, npc);
    AvCharRefreshParty(agent);
    return 1;
}

// Removal looks only at stored parties, not at the record under construction. An unknown party or
// agent changes nothing and posts nothing.
int PartyRecvNpcRemove(const void* msg, void*) {
    CPartyMsgFields f(msg, PARTY_SRV_NPC_REMOVE_CMDS);
    const uint32_t partyId = f.Word();
    const uint32_t agent = f.Word();
    PartyClient* client = PartyRecvClient();
    Party* party = client ? PartyCliLookup(client, partyId) : nullptr;
    if (!party) return 1;
    TArray<PartyNpcMember>& npcs = party->npcs;
    for (unsigned i = 0; i < npcs.Count(); ++i) {
        if (npcs[i].agentId != agent) continue;
        // Closes the gap by moving the later entries down one place, which keeps their order: from
        // A, B, C without A the array becomes B, C, C, and SetCount then cuts the last copy off.
        for (unsigned j = i + 1; j < npcs.Count(); ++j) npcs[j - 1] = npcs[j];
        npcs.SetCount(npcs.Count() - 1);
        party->changed = 1;
        const PartyUiWords2 record = {PartyCliUiPartyId(client, party), agent};
        PartyCliBroadcast(UI_MSG_PARTY_NPC_REMOVED, &record);
        AvCharRefreshParty(agent);
        break;
    }
    return 1;
}

int PartyRecvNpcsClear(const void* msg, void*) {
    CPartyMsgFields f(msg, PARTY_SRV_NPCS_CLEAR_CMDS);
    const uint32_t partyId = f.Word();
    PartyClient* client = PartyRecvClient();
    Party* party = client ? PartyCliLookup(client, partyId) : nullptr;
    if (!party) return 1;
    // The agents that were in the list are not walked one by one; the refresh of all characters
    // below covers them.
    party->npcs.SetCount(0);
    party->changed = 1;
    PartyRecvPostWord(UI_MSG_PARTY_NPCS_CLEARED, PartyCliUiPartyId(client, party));
    AvCharRefreshPartyAll();
    return 1;
}

int PartyRecvOwnedAdd(const void* msg, void*) {
    CPartyMsgFields f(msg, PARTY_SRV_OWNED_ADD_CMDS);
    const uint32_t partyId = f.Word();
    const uint32_t owner = f.Word();
    const uint32_t agent = f.Word();
    const uint32_t hero = f.Word();
    const uint32_t value = f.Word();
    PartyClient* client = PartyRecvClient();
    if (!client) return 1;
    bool building;
    Party* party = PartyRecvTarget(client, partyId, &building);
    if (!party) return 1;
    // There is no test for an agent that is already present: each accepted message appends one
    // entry.
    if (!PartyRecvRoom(party->owned.Count(), "PartyRecvOwnedAdd", partyId, "owned members")) return 1;
    party->changed = 1;
    PartyOwnedMember* owned = party->owned.New();
    *owned = PartyOwnedMember{agent, owner, hero, {0, 0}, value};
    // As in PartyRecvNpcAdd, a record under construction gets no UI message and no refresh until
    // PartyRecvBuildEnd.
    if (building) return 1;
    PartyRecvPostEntry(client, UI_MSG_PARTY_HERO_ADDED, party, owned);
    AvCharRefreshParty(agent);
    return 1;
}

int PartyRecvOwnedRemove(const void* msg, void*) {
    CPartyMsgFields f(msg, PARTY_SRV_OWNED_REMOVE_CMDS);
    const uint32_t partyId = f.Word();
    f.Word(); // the owner: the stored entry's is reported
    const uint32_t agent = f.Word();
    PartyClient* client = PartyRecvClient();
    Party* party = client ? PartyCliLookup(client, partyId) : nullptr;
    if (!party) return 1;
    party->changed = 1;
    TArray<PartyOwnedMember>& owned = party->owned;
    for (unsigned i = 0; i < owned.Count(); ++i) {
        if (owned[i].agentId != agent) continue;
        // A copy is needed because the shift below overwrites slot i, or SetCount cuts it off,
        // while the owner and the hero word are still wanted for the UI message.
        const PartyOwnedMember removed = owned[i];
        for (unsigned j = i + 1; j < owned.Count(); ++j) owned[j - 1] = owned[j];
        owned.SetCount(owned.Count() - 1);
        // Only an entry with a hero word other than 0 is reported to the UI; others leave the list
        // silently. The agent's character is refreshed below in either case, also when no entry
        // matched.
        if (removed.hero) {
            const PartyUiWords4 record = {PartyCliUiPartyId(client, party), agent, removed.ownerId,
                                          removed.hero};
            PartyCliBroadcast(UI_MSG_PARTY_HERO_REMOVED, &record);
        }
        break;
    }
    AvCharRefreshParty(agent);
    return 1;
}

// ---- Invitations

// 452 and 453: links the party into one list.
void PartyRecvInviteLink(const void* msg, const uint32_t* cmds, unsigned count, uint32_t list, unsigned uiMsg,
                         const char* handler) {
    CPartyMsgFields f(msg, cmds, count);
    const uint32_t partyId = f.Word();
    PartyClient* client = PartyRecvClient();
    if (!client) return;
    Party* party = PartyRecvNeedParty(client, handler, partyId);
    if (!party) return;
    // A party has a single link, so it can stand in one invitation list at a time. Without this
    // test, linking it again would take it out of its list while that list's count stayed too
    // high.
    if (party->link.IsLinked()) {
        LogMsg(LOG_ERROR, "%s: party %u is in an invitation list already; dropped", handler, partyId);
        return;
    }
    // The link does not tell which list holds it; inviteList does, and PartyRecvInviteEnd relies
    // on it to choose the right count. It has to change together with the link and the count.
    party->inviteList = list;
    if (list == PARTY_INVITE_SENT) {
        client->invitesSent.LinkTail(party);
        ++client->invitesSentCount;
    } else {
        client->invitesReceived.LinkTail(party);
        ++client->invitesReceivedCount;
    }
    PartyRecvPostWord(uiMsg, PartyCliUiPartyId(client, party));
}

// 454 to 457: unlinks the party from one list.
void PartyRecvInviteEnd(const void* msg, const uint32_t* cmds, unsigned count, uint32_t list, uint32_t reason,
                        const char* handler) {
    CPartyMsgFields f(msg, cmds, count);
    const uint32_t partyId = f.Word();
    PartyClient* client = PartyRecvClient();
    if (!client) return;
    Party* party = PartyRecvNeedParty(client, handler, partyId);
    if (!party) return;
    // Why: the counts follow the lists, so the record must be in the list the message names.
    if (!party->link.IsLinked() || party->inviteList != list) {
        LogMsg(LOG_ERROR, "%s: party %u is not in that invitation list; dropped", handler, partyId);
        return;
    }
    // Link, inviteList and count are all updated before the broadcast, so listeners see a
    // consistent state. The party record itself stays stored, and a later message may link it
    // again.
    party->link.Unlink();
    party->inviteList = PARTY_INVITE_NONE;
    if (list == PARTY_INVITE_SENT)
        --client->invitesSentCount;
    else
        --client->invitesReceivedCount;
    const PartyUiWords2 record = {PartyCliUiPartyId(client, party), reason};
    PartyCliBroadcast(UI_MSG_PARTY_INVITE_ENDED, &record);
}

// Expands to two arguments, the list and its length. It must be given the array itself, since
// std::size does not work on a pointer; that is why the length is taken here, at the call, and not
// in the shared helpers.
#define PARTY_RECV_CMDS(cmds) cmds, (unsigned)std::size(cmds)

// The six invitation handlers that start here only bind a field list, a list to work on, and a UI
// message or an end reason to the two helpers above. The End handlers carry their reason number in
// their name: 0 and 2 end a received invitation, 1 and 3 a sent one.
int PartyRecvInviteSent(const void* msg, void*) {
    PartyRecvInviteLink(msg, PARTY_RECV_CMDS(PARTY_SRV_INVITE_SENT_CMDS), PARTY_INVITE_SENT,
                        UI_MSG_PARTY_INVITE_SENT, "PartyRecvInviteSent");
    return 1;
}
int PartyRecvInviteReceived(const void* msg, void*) {
    PartyRecvInviteLink(msg, PARTY_RECV_CMDS(PARTY_SRV_INVITE_RECEIVED_CMDS), PARTY_INVITE_RECEIVED,
                        UI_MSG_PARTY_INVITE_RECEIVED, "PartyRecvInviteReceived");
    return 1;
}
int PartyRecvInviteSentEnd1(const void* msg, void*) {
    PartyRecvInviteEnd(msg, PARTY_RECV_CMDS(PARTY_SRV_INVITE_SENT_END_1_CMDS), PARTY_INVITE_SENT, 1,
                       "PartyRecvInviteSentEnd1");
    return 1;
}
int PartyRecvInviteReceivedEnd0(const void* msg, void*) {
    PartyRecvInviteEnd(msg, PARTY_RECV_CMDS(PARTY_SRV_INVITE_RECEIVED_END_0_CMDS), PARTY_INVITE_RECEIVED, 0,
                       "PartyRecvInviteReceivedEnd0");
    return 1;
}
int PartyRecvInviteReceivedEnd2(const void* msg, void*) {
    PartyRecvInviteEnd(msg, PARTY_RECV_CMDS(PARTY_SRV_INVITE_RECEIVED_END_2_CMDS), PARTY_INVITE_RECEIVED, 2,
                       "PartyRecvInviteReceivedEnd2");
    return 1;
}
int PartyRecvInviteSentEnd3(const void* msg, void*) {
    PartyRecvInviteEnd(msg, PARTY_RECV_CMDS(PARTY_SRV_INVITE_SENT_END_3_CMDS), PARTY_INVITE_SENT, 3,
                       "PartyRecvInviteSentEnd3");
    return 1;
}

// Changes only the leader flag, not the own party. The UI message carries no data, so the flag is
// set first for listeners that ask for it.
int PartyRecvLeader(const void* msg, void*) {
    CPartyMsgFields f(msg, PARTY_SRV_LEADER_CMDS);
    const uint32_t leader = f.Word();
    PartyClient* client = PartyRecvClient();
    if (!client) return 1;
    client->flags = leader ? client->flags | PARTY_FLAG_LEADER : client->flags & ~PARTY_FLAG_LEADER;
    PartyCliBroadcast(UI_MSG_PARTY_LEADER, nullptr);
    return 1;
}

// ---- Players

int PartyRecvPlayerAdd(const void* msg, void*) {
    CPartyMsgFields f(msg, PARTY_SRV_PLAYER_ADD_CMDS);
    const uint32_t partyId = f.Word();
    const uint32_t playerId = f.Word();
    const uint32_t flags = f.Word();
    PartyClient* client = PartyRecvClient();
    if (!client) return 1;
    bool building;
    // Like the NPC and owned additions this may hit the record under construction, in which case
    // the entry is added without a UI message.
    Party* party = PartyRecvTarget(client, partyId, &building);
    if (!party) {
        LogMsg(LOG_ERROR, "PartyRecvPlayerAdd: party %u is not known; dropped", partyId);
        return 1;
    }
    if (!PartyRecvRoom(party->players.Count(), "PartyRecvPlayerAdd", partyId, "players")) return 1;
    party->changed = 1;
    // Only the two low flag bits are taken from the message: flags 7 is stored as 3. Bit value 4
    // therefore starts clear and is set later by PartyRecvPlayerBit2Set.
    PartyPlayer* player = party->players.New();
    *player = PartyPlayer{playerId, 0, flags & 3};
    if (!building) PartyRecvPostEntry(client, UI_MSG_PARTY_PLAYER_ADDED, party, player);
    return 1;
}

// 460 to 463 and 465: one player flag bit set or cleared. missingOk: a message for an unknown party is
// ignored without a line.
void PartyRecvPlayerBit(const void* msg, const uint32_t* cmds, unsigned count, uint32_t bit, int set,
                        unsigned uiMsg, bool missingOk, const char* handler) {
    CPartyMsgFields f(msg, cmds, count);
    const uint32_t partyId = f.Word();
    const uint32_t playerId = f.Word();
    // A negative set means that the message itself carries the value as its third word. It must be
    // read here, after the two ids, because the reader goes through the fields in order. Any value
    // other than 0 counts as set.
    if (set < 0) set = f.Word() != 0; // 465 carries the value
    PartyClient* client = PartyRecvClient();
    if (!client) return;
    Party* party = missingOk ? PartyCliLookup(client, partyId) : PartyRecvNeedParty(client, handler, partyId);
    if (!party) return;
    // A missing player is logged even when missingOk is true; that switch covers only the unknown
    // party.
    PartyPlayer* player = PartyRecvNeedPlayer(party, handler, playerId);
    if (!player) return;
    // Only the one bit changes. With flags 5 and bit 4, clearing gives 1 and setting leaves 5. The
    // UI message is posted even when the bit already had the value.
    player->flags = set ? player->flags | bit : player->flags & ~bit;
    PartyRecvPostEntry(client, uiMsg, party, player);
}

// These five handlers pass a bit value, not a bit number: 4 for bit 2, 1 for bit 0 and 2 for the
// option. The next argument is 1 to set, 0 to clear, and -1 to read the value from the message.
int PartyRecvPlayerBit2Clear(const void* msg, void*) {
    PartyRecvPlayerBit(msg, PARTY_RECV_CMDS(PARTY_SRV_PLAYER_BIT2_CLEAR_CMDS), 4, 0,
                       UI_MSG_PARTY_PLAYER_BIT2_CLEARED, false, "PartyRecvPlayerBit2Clear");
    return 1;
}
int PartyRecvPlayerBit2Set(const void* msg, void*) {
    PartyRecvPlayerBit(msg, PARTY_RECV_CMDS(PARTY_SRV_PLAYER_BIT2_SET_CMDS), 4, 1,
                       UI_MSG_PARTY_PLAYER_BIT2_SET, false, "PartyRecvPlayerBit2Set");
    return 1;
}
int PartyRecvPlayerBit0Set(const void* msg, void*) {
    PartyRecvPlayerBit(msg, PARTY_RECV_CMDS(PARTY_SRV_PLAYER_BIT0_SET_CMDS), 1, 1,
                       UI_MSG_PARTY_PLAYER_BIT0_SET, false, "PartyRecvPlayerBit0Set");
    return 1;
}
// The one flag message that may name an unknown party without an Error line, hence the true for
// missingOk.
int PartyRecvPlayerBit0Clear(const void* msg, void*) {
    PartyRecvPlayerBit(msg, PARTY_RECV_CMDS(PARTY_SRV_PLAYER_BIT0_CLEAR_CMDS), 1, 0,
                       UI_MSG_PARTY_PLAYER_BIT0_CLEARED, true, "PartyRecvPlayerBit0Clear");
    return 1;
}
int PartyRecvPlayerOption(const void* msg, void*) {
    PartyRecvPlayerBit(msg, PARTY_RECV_CMDS(PARTY_SRV_PLAYER_OPTION_CMDS), 2, -1, UI_MSG_PARTY_PLAYER_OPTION,
                       false, "PartyRecvPlayerOption");
    return 1;
}

int PartyRecvPlayerRemove(const void* msg, void*) {
    CPartyMsgFields f(msg, PARTY_SRV_PLAYER_REMOVE_CMDS);
    const uint32_t partyId = f.Word();
    const uint32_t playerId = f.Word();
    PartyClient* client = PartyRecvClient();
    Party* party = client ? PartyCliLookup(client, partyId) : nullptr;
    if (!party) return 1;
    PartyPlayer* player = PartyRecvNeedPlayer(party, "PartyRecvPlayerRemove", playerId);
    if (!player) return 1;
    TArray<PartyPlayer>& players = party->players;
    // The index comes from the pointer's distance to the start of the array: for the entry at
    // index 1 of 4, entries 2 and 3 move down to 1 and 2. From then on player points at another
    // entry or past the end, so the code below uses the playerId from the message.
    for (unsigned j = (unsigned)(player - players.Ptr()) + 1; j < players.Count(); ++j)
        players[j - 1] = players[j];
    players.SetCount(players.Count() - 1);
    party->changed = 1;
    const PartyUiWords2 record = {PartyCliUiPartyId(client, party), playerId};
    PartyCliBroadcast(UI_MSG_PARTY_PLAYER_REMOVED, &record);
    // Agent 0 means there is no character to refresh for this player, so the call is skipped.
    if (const uint32_t agent = CharCliPlayerGetAgent(playerId)) AvCharRefreshParty(agent);
    return 1;
}

// ---- Building

int PartyRecvBuildBegin(const void* msg, void*) {
    CPartyMsgFields f(msg, PARTY_SRV_BUILD_BEGIN_CMDS);
    const uint32_t partyId = f.Word();
    PartyClient* client = PartyRecvClient();
    if (!client) return 1;
    // Only one party can be under construction. A second begin is dropped and the first record
    // stays, with the members it has gathered so far.
    if (client->m_partyBuilding) {
        LogMsg(LOG_ERROR, "PartyRecvBuildBegin: party %u is being built already; party %u dropped",
               client->m_partyBuilding->partyId, partyId);
        return 1;
    }
    // Why: id 0 names no party; a record under it could never be found again.
    if (!partyId) {
        LogMsg(LOG_ERROR, "PartyRecvBuildBegin: party id 0; dropped");
        return 1;
    }
    // The new record is held only by m_partyBuilding and is not among the stored parties yet.
    // PartyRecvTarget sends additions for this id to it until PartyRecvBuildEnd ends the
    // construction.
    client->m_partyBuilding = PartyCliNewParty(client, partyId);
    return 1;
}

int PartyRecvBuildEnd(const void* msg, void*) {
    CPartyMsgFields f(msg, PARTY_SRV_BUILD_END_CMDS);
    const uint32_t partyId = f.Word();
    PartyClient* client = PartyRecvClient();
    if (!client) return 1;
    Party* built = client->m_partyBuilding;
    // The end must name the party that was begun. On a mismatch the construction stays open, so
    // the right end message can still complete it.
    if (!built || built->partyId != partyId) {
        LogMsg(LOG_ERROR, "PartyRecvBuildEnd: party %u is not the one being built; dropped", partyId);
        return 1;
    }
    // A known party keeps its record and only gets the new lists. Pointers to it, such as
    // m_partyClient, and its place in an invitation list stay valid, which would not hold if the
    // record were swapped for the new one.
    if (Party* existing = PartyCliLookup(client, partyId)) {
        existing->players.Assign(built->players.Ptr(), built->players.Count());
        existing->npcs.Assign(built->npcs.Ptr(), built->npcs.Count());
        existing->owned.Assign(built->owned.Ptr(), built->owned.Count());
        existing->changed = 1;
        PartyCliFreeParty(client, built);
    } else {
        // A new party is stored as the very record that was built, so it must not be freed here.
        built->changed = 1;
        PartyCliStoreParty(client, built);
    }
    // In both cases the pointer has to go: the record was either freed or is now a stored party,
    // and later messages must not treat it as one under construction.
    client->m_partyBuilding = nullptr;
    // The additions made during the construction posted no refresh, so all characters are brought
    // up to date here in one go.
    AvCharRefreshPartyAll();
    return 1;
}

// ---- Notices, choices and the entry state

int PartyRecvNoticeText(const void* msg, void*) {
    CPartyMsgFields f(msg, PARTY_SRV_NOTICE_TEXT_CMDS);
    const PartyUiText record = {f.Text()};
    PartyCliBroadcast(UI_MSG_NOTICE_TEXT, &record);
    return 1;
}

int PartyRecvMarked(const void*, void*) {
    PartyClient* client = PartyRecvClient();
    if (!client) return 1;
    client->flags |= PARTY_FLAG_MARKED;
    PartyCliBroadcast(UI_MSG_PARTY_MARKED, nullptr);
    return 1;
}

// Clears the cancel-pending flag, then shows the code, in the same way as PartyRecvEnterCode does
// for entering. PartyRecvEntryState also clears this flag.
int PartyRecvCancelCode(const void* msg, void*) {
    CPartyMsgFields f(msg, PARTY_SRV_CANCEL_CODE_CMDS);
    const uint32_t code = f.Word();
    PartyClient* client = PartyRecvClient();
    if (!client) return 1;
    client->flags &= ~PARTY_FLAG_CANCEL_PENDING;
    PartyCliDisplayCode(UI_MSG_PARTY_CANCEL_CODE, code);
    return 1;
}

int PartyRecvMissionChoices(const void* msg, void*) {
    // Why: the field reader has no 16-bit list; the decoded layout is the id, the count word, room for 16
    // values of 2 bytes, the repeat's count word, then 16 triples of words.
    const uint8_t* record = (const uint8_t*)msg;
    // Counts and values are copied out with memcpy because msg is read as plain bytes; this needs
    // no alignment and breaks no aliasing rule.
    uint32_t missionCount, tripleCount;
    memcpy(&missionCount, record + 4, 4);
    const uint8_t* missions = record + 8;
    // The second count stands after the full room for the missions, not after the last one used.
    // With room for 16 it is at byte 8 + 32 = 40 and the triples start at byte 44, also when only
    // 3 missions were sent.
    const uint8_t* repeat = missions + 2 * PARTY_MISSION_CHOICES_MAX;
    memcpy(&tripleCount, repeat, 4);
    PartyCliContext* context = PartyCliGetContext();
    if (!context) return 1;
    // The choices are kept in the context and flagged as cached, so they stay available after this
    // message is gone. A later message replaces both lists.
    context->flags |= PARTY_CONTEXT_CHOICES_CACHED;
    context->choiceMissions.SetCount(missionCount);
    for (unsigned i = 0; i < missionCount; ++i) {
        uint16_t mission;
        memcpy(&mission, missions + 2 * i, 2);
        // Each 2-byte value is stored through an element assignment, one at a time; the triples
        // below can be copied as a block because they are full words already.
        context->choiceMissions[i] = mission;
    }
    // The triples are stored flat, three words each: 2 triples make 6 elements and 24 bytes, and
    // triple i starts at element 3 * i.
    context->choiceTriples.SetCount(3 * tripleCount);
    if (tripleCount) memcpy(context->choiceTriples.Ptr(), repeat + 4, 12 * tripleCount);
    // The record points at the context's own arrays, so listeners read the cached lists themselves
    // and no copy is made for them.
    const PartyMissionChoices record2 = {&context->choiceMissions, &context->choiceTriples};
    PartyCliBroadcast(UI_MSG_PARTY_MISSION_CHOICES, &record2);
    return 1;
}

int PartyRecvRedirect(const void*, void*) {
    PartyClient* client = PartyRecvClient();
    if (!client) return 1;
    client->flags |= PARTY_FLAG_REDIRECT;
    PartyCliBroadcast(UI_MSG_PARTY_REDIRECT, nullptr);
    return 1;
}

int PartyRecvEntryState(const void* msg, void*) {
    CPartyMsgFields f(msg, PARTY_SRV_ENTRY_STATE_CMDS);
    const uint32_t state = f.Word();
    const uint32_t flag = f.Word();
    const wchar* text = f.Text();
    PartyClient* client = PartyRecvClient();
    if (!client) return 1;
    // The old state decides what happens: 0 to another value begins an entry and takes the lock, a
    // value to 0 ends it and releases the lock, and a change between two values other than 0 only
    // stores the new one.
    const uint32_t stored = client->entryState;
    // Ending an entry releases the lock, so it must be held. The test comes before any flag is
    // touched, which leaves the state whole when the message is dropped.
    if (!state && stored && !client->m_membershipLockRefCount) {
        LogMsg(LOG_ERROR, "PartyRecvEntryState: the membership lock is not held; dropped");
        return 1;
    }
    client->flags &= ~(PARTY_FLAG_CANCEL_PENDING | PARTY_FLAG_REQUEST_PENDING);
    // The flag needs both words: state 2 with flag 1 sets it, while state 0 clears it whatever the
    // flag says.
    client->flags =
        state && flag ? client->flags | PARTY_FLAG_ENTRY_ACTIVE : client->flags & ~PARTY_FLAG_ENTRY_ACTIVE;
    // A repeated state still updates the flags above but takes no second lock and posts nothing.
    // This keeps the lock at one reason per entry.
    if (state == stored) return 1;
    if (state && !stored) {
        PartyCliLockTake(client);
        PartyRecvPostWord(UI_MSG_PARTY_ENTRY_STATE, 1);
        // The text is shown only when the entry begins and the text is not empty; in the other
        // transitions it is ignored.
        if (text[0]) {
            const PartyUiEntryText record = {text, flag, 0};
            PartyCliBroadcast(UI_MSG_PARTY_ENTRY_TEXT, &record);
        }
    } else if (!state) {
        PartyRecvPostWord(UI_MSG_PARTY_ENTRY_STATE, 0);
        PartyCliLockRelease(client, "PartyRecvEntryState");
    }
    // The new state is stored after the broadcasts, so during them client->entryState still holds
    // the old value; listeners should go by the posted word. The reminder is refreshed after the
    // store.
    client->entryState = state;
    MissionCliTournRefreshReminder();
    return 1;
}

int PartyRecvExtraCount(const void* msg, void*) {
    CPartyMsgFields f(msg, PARTY_SRV_EXTRA_COUNT_CMDS);
    const uint32_t partyId = f.Word();
    const uint32_t count = f.Word();
    PartyClient* client = PartyRecvClient();
    Party* party = client ? PartyCliLookup(client, partyId) : nullptr;
    if (!party) return 1;
    party->extraCount = count;
    const PartyUiWords2 record = {PartyCliUiPartyId(client, party), count};
    PartyCliBroadcast(UI_MSG_PARTY_EXTRA_COUNT, &record);
    return 1;
}

// ---- Request results

void PartyRecvPostResult(uint32_t code, uint32_t kind, const wchar* text) {
    // Any result ends the pending request. The UI message is posted even without a client, since
    // the record does not depend on one.
    if (PartyClient* client = PartyRecvClient()) client->flags &= ~PARTY_FLAG_REQUEST_PENDING;
    const PartyUiResult record = {code, kind, text};
    PartyCliBroadcast(UI_MSG_PARTY_REQUEST_RESULT, &record);
}

int PartyRecvRequestCode(const void* msg, void*) {
    CPartyMsgFields f(msg, PARTY_SRV_REQUEST_CODE_CMDS);
    const uint32_t code = f.Word();
    // The code goes out together with its text from PartyCliResultText. The two handlers below
    // share the UI message but always report PARTY_RESULT_OK.
    PartyRecvPostResult(code, PARTY_RESULT_KIND_CODE, PartyCliResultText(code));
    return 1;
}

int PartyRecvRequestText(const void* msg, void*) {
    CPartyMsgFields f(msg, PARTY_SRV_REQUEST_TEXT_CMDS);
    PartyRecvPostResult(PARTY_RESULT_OK, PARTY_RESULT_KIND_CODE, f.Text());
    return 1;
}

int PartyRecvRequestNotice(const void* msg, void*) {
    CPartyMsgFields f(msg, PARTY_SRV_REQUEST_NOTICE_CMDS);
    const uint32_t code = f.Word();
    // Here the notice code travels in the kind field, since the result itself is OK; a listener
    // has to read kind to tell the notices apart.
    PartyRecvPostResult(PARTY_RESULT_OK, code, PartyCliNoticeText(code));
    return 1;
}

int PartyRecvNotice(const void* msg, void*) {
    CPartyMsgFields f(msg, PARTY_SRV_NOTICE_CMDS);
    const uint32_t code = f.Word();
    // Unlike PartyRecvRequestNotice this answers no request: it posts its own UI message and
    // leaves the request-pending flag as it is.
    const UiMsgPartyNotice record = {code, PartyCliNoticeText(code)};
    PartyCliBroadcast(UI_MSG_PARTY_NOTICE, &record);
    return 1;
}

#undef PARTY_RECV_CMDS

} // namespace

// ---- The receive table

#define PARTY_RECV_ROW(cmds, handler)                                                                        \
    { cmds, (uint32_t)std::size(cmds), handler }
// Each row ties a message's field list and its length to the handler. A handler that reads fields
// must build its reader from the same list as its row, or it would take the fields wrongly. The
// search rows lead to PartyCliRecvSearch handlers, which are not defined here.
const MsgRecvDesc PARTY_SRV_RECV[] = {
    PARTY_RECV_ROW(PARTY_SRV_OWN_CMDS, PartyRecvOwn),
    PARTY_RECV_ROW(PARTY_SRV_BATTLE_ADD_CMDS, PartyRecvBattleAdd),
    PARTY_RECV_ROW(PARTY_SRV_BATTLES_CLEAR_CMDS, PartyRecvBattlesClear),
    PARTY_RECV_ROW(PARTY_SRV_BATTLE_SET_CMDS, PartyRecvBattleSet),
    PARTY_RECV_ROW(PARTY_SRV_BATTLES_CHANGED_CMDS, PartyRecvBattlesChanged),
    PARTY_RECV_ROW(PARTY_SRV_BATTLE_REMOVE_CMDS, PartyRecvBattleRemove),
    PARTY_RECV_ROW(PARTY_SRV_ENTER_CODE_CMDS, PartyRecvEnterCode),
    PARTY_RECV_ROW(PARTY_SRV_ENTERED_CMDS, PartyRecvEntered),
    PARTY_RECV_ROW(PARTY_SRV_LEFT_CMDS, PartyRecvLeft),
    PARTY_RECV_ROW(PARTY_SRV_ENTRY_TEXT_CMDS, PartyRecvEntryText),
    PARTY_RECV_ROW(PARTY_SRV_CODE_CMDS, PartyRecvCode),
    PARTY_RECV_ROW(PARTY_SRV_ENTRY_OPTIONS_CMDS, PartyRecvEntryOptions),
    PARTY_RECV_ROW(PARTY_SRV_MODE_CMDS, PartyRecvMode),
    PARTY_RECV_ROW(PARTY_SRV_NPC_ADD_CMDS, PartyRecvNpcAdd),
    PARTY_RECV_ROW(PARTY_SRV_NPC_REMOVE_CMDS, PartyRecvNpcRemove),
    PARTY_RECV_ROW(PARTY_SRV_NPCS_CLEAR_CMDS, PartyRecvNpcsClear),
    PARTY_RECV_ROW(PARTY_SRV_OWNED_ADD_CMDS, PartyRecvOwnedAdd),
    PARTY_RECV_ROW(PARTY_SRV_OWNED_REMOVE_CMDS, PartyRecvOwnedRemove),
    PARTY_RECV_ROW(PARTY_SRV_INVITE_SENT_CMDS, PartyRecvInviteSent),
    PARTY_RECV_ROW(PARTY_SRV_INVITE_RECEIVED_CMDS, PartyRecvInviteReceived),
    PARTY_RECV_ROW(PARTY_SRV_INVITE_SENT_END_1_CMDS, PartyRecvInviteSentEnd1),
    PARTY_RECV_ROW(PARTY_SRV_INVITE_RECEIVED_END_0_CMDS, PartyRecvInviteReceivedEnd0),
    PARTY_RECV_ROW(PARTY_SRV_INVITE_RECEIVED_END_2_CMDS, PartyRecvInviteReceivedEnd2),
    PARTY_RECV_ROW(PARTY_SRV_INVITE_SENT_END_3_CMDS, PartyRecvInviteSentEnd3),
    PARTY_RECV_ROW(PARTY_SRV_LEADER_CMDS, PartyRecvLeader),
    PARTY_RECV_ROW(PARTY_SRV_PLAYER_ADD_CMDS, PartyRecvPlayerAdd),
    PARTY_RECV_ROW(PARTY_SRV_PLAYER_BIT2_CLEAR_CMDS, PartyRecvPlayerBit2Clear),
    PARTY_RECV_ROW(PARTY_SRV_PLAYER_BIT2_SET_CMDS, PartyRecvPlayerBit2Set),
    PARTY_RECV_ROW(PARTY_SRV_PLAYER_BIT0_SET_CMDS, PartyRecvPlayerBit0Set),
    PARTY_RECV_ROW(PARTY_SRV_PLAYER_BIT0_CLEAR_CMDS, PartyRecvPlayerBit0Clear),
    PARTY_RECV_ROW(PARTY_SRV_PLAYER_REMOVE_CMDS, PartyRecvPlayerRemove),
    PARTY_RECV_ROW(PARTY_SRV_PLAYER_OPTION_CMDS, PartyRecvPlayerOption),
    PARTY_RECV_ROW(PARTY_SRV_BUILD_BEGIN_CMDS, PartyRecvBuildBegin),
    PARTY_RECV_ROW(PARTY_SRV_BUILD_END_CMDS, PartyRecvBuildEnd),
    PARTY_RECV_ROW(PARTY_SRV_NOTICE_TEXT_CMDS, PartyRecvNoticeText),
    PARTY_RECV_ROW(PARTY_SRV_MARKED_CMDS, PartyRecvMarked),
    PARTY_RECV_ROW(PARTY_SRV_CANCEL_CODE_CMDS, PartyRecvCancelCode),
    PARTY_RECV_ROW(PARTY_SRV_MISSION_CHOICES_CMDS, PartyRecvMissionChoices),
    PARTY_RECV_ROW(PARTY_SRV_REDIRECT_CMDS, PartyRecvRedirect),
    PARTY_RECV_ROW(PARTY_SRV_ENTRY_STATE_CMDS, PartyRecvEntryState),
    PARTY_RECV_ROW(PARTY_SRV_EXTRA_COUNT_CMDS, PartyRecvExtraCount),
    PARTY_RECV_ROW(PARTY_SRV_SEARCH_REQUEST_ADD_CMDS, PartyCliRecvSearchRequestAdd),
    PARTY_RECV_ROW(PARTY_SRV_SEARCH_REQUEST_END_CMDS, PartyCliRecvSearchRequestEnd),
    PARTY_RECV_ROW(PARTY_SRV_SEARCH_LISTING_CMDS, PartyCliRecvSearchListing),
    PARTY_RECV_ROW(PARTY_SRV_SEARCH_OWN_CMDS, PartyCliRecvSearchOwn),
    PARTY_RECV_ROW(PARTY_SRV_SEARCH_REMOVE_CMDS, PartyCliRecvSearchRemove),
    PARTY_RECV_ROW(PARTY_SRV_SEARCH_SIZE_CMDS, PartyCliRecvSearchSize),
    PARTY_RECV_ROW(PARTY_SRV_SEARCH_STATE_CMDS, PartyCliRecvSearchState),
    PARTY_RECV_ROW(PARTY_SRV_REQUEST_CODE_CMDS, PartyRecvRequestCode),
    PARTY_RECV_ROW(PARTY_SRV_REQUEST_TEXT_CMDS, PartyRecvRequestText),
    PARTY_RECV_ROW(PARTY_SRV_REQUEST_NOTICE_CMDS, PartyRecvRequestNotice),
    PARTY_RECV_ROW(PARTY_SRV_NOTICE_CMDS, PartyRecvNotice),
};
#undef PARTY_RECV_ROW
const unsigned PARTY_SRV_RECV_COUNT = (unsigned)std::size(PARTY_SRV_RECV);
// Catches a message added without a row, or the reverse, at compile time. It compares only the
// number of rows, so a row with the wrong handler or in the wrong place still compiles.
static_assert(std::size(PARTY_SRV_RECV) == PARTY_SRV_MSG_COUNT, "one row per server message");
