// PyCliParty.cpp: the party records as the windows read them: the member lists, the roster with its
// indexes rebuilt lazily, the invitation lists, the battle guide, and the character module's calls (minions
// and the recent-player list).
#include "Vq/Party/Cli/PartyCliLocal.h"

#include "Base/Rtl/Log.h"
#include "Vq/AgentView/AgentView.h"

#include <cstring>

namespace {

// Gives null while property slot 19 holds no context, so the readers below can answer with an
// empty result before the state is created or after it is destroyed.
PartyClient* PartyPartyClient() {
    PartyCliContext* context = PartyCliGetContext();
    return context ? &context->client : nullptr;
}

// Null stands both for a missing context and for an index without a record. Callers that pass 0
// mean the own party.
Party* PartyPartyFind(uint32_t partyIndex) {
    PartyClient* client = PartyPartyClient();
    return client ? PartyCliLookup(client, partyIndex) : nullptr;
}

uint32_t PartyPartyHashAt(uint32_t key, uint32_t shift) {
    // The product wraps at 32 bits. With a shift of 32 minus bits the result is below the table
    // size, so it needs no mask.
    return (key * 0x9E3779B1u) >> shift; // Fibonacci hashing: the high bits of the product
}

// An empty table with room for keys keys.
void PartyPartyHashClear(PartyIndexHash* hash, unsigned keys) {
    // The size is a power of two of at least 8 and at least twice the keys, so half the entries
    // stay empty and a probe always meets one. For 5 keys, 8 is below 10, so bits becomes 4: 16
    // entries and a shift of 28.
    unsigned bits = 3;
    while ((1u << bits) < 2 * keys) ++bits;
    hash->shift = 32 - bits;
    hash->entries.SetCount(1u << bits);
    // A zero slot1 marks an empty entry, so clearing the bytes also drops what an earlier build
    // left behind.
    memset(hash->entries.Ptr(), 0, hash->entries.Bytes());
}

// Adds the key unless it is there: of equal keys, the first row of the roster is the one found.
void PartyPartyHashAdd(PartyIndexHash* hash, uint32_t key, uint32_t slot) {
    // Works as a wrap-around mask only because the count is a power of two.
    const uint32_t mask = hash->entries.Count() - 1;
    uint32_t at = PartyPartyHashAt(key, hash->shift);
    while (hash->entries[at].slot1 && hash->entries[at].key != key) at = (at + 1) & mask;
    // The slot is stored plus one, because 0 has to mean empty: roster row 0 is kept as 1. An
    // equal key found by the probe keeps its first row.
    if (!hash->entries[at].slot1) hash->entries[at] = {key, slot + 1};
}

// The slot is read before the row is appended, so it equals the row's position in the roster. Kind
// goes into the row only; the caller picks the index that matches it.
void PartyPartyAddRow(Party* party, uint32_t kind, uint32_t id, PartyIndexHash* hash) {
    const uint32_t slot = party->roster.Count();
    party->roster.Add(PartyMember{slot, kind, id});
    PartyPartyHashAdd(hash, id, slot);
}

// The roster and both indexes, rebuilt when a list changed since the last read.
void PartyPartyRosterUpdate(Party* party) {
    // Code that alters one of the member lists must set changed, as the minion calls below do, or
    // readers keep getting the old rows. A rebuild overwrites the roster, so a row pointer handed
    // out earlier must not be kept across a list change.
    if (!party->changed) return;
    // Counts the agents for sizing only. An owned member whose owner is not among the players gets
    // no row, so the roster can end up shorter than this sum.
    const unsigned agents = party->npcs.Count() + party->owned.Count() + party->minions.Count();
    party->roster.SetCount(party->players.Count() + agents, 0);
    PartyPartyHashClear(&party->playerIndex, party->players.Count());
    PartyPartyHashClear(&party->agentIndex, agents);
    // Rows run player by player, each followed by the agents that player owns, then the NPC
    // members, then the minions. With players P1 and P2, owned agents A (of P2) and B (of P1), NPC
    // N and minion M, slots 0 to 5 are P1, B, P2, A, N, M.
    for (const PartyPlayer& player : PartyEach(party->players)) {
        PartyPartyAddRow(party, PARTY_MEMBER_PLAYER, player.playerId, &party->playerIndex);
        for (const PartyOwnedMember& owned : PartyEach(party->owned))
            if (owned.ownerId == player.playerId)
                PartyPartyAddRow(party, PARTY_MEMBER_AGENT, owned.agentId, &party->agentIndex);
    }
    for (const PartyNpcMember& npc : PartyEach(party->npcs))
        PartyPartyAddRow(party, PARTY_MEMBER_AGENT, npc.agentId, &party->agentIndex);
    for (uint32_t minion : PartyEach(party->minions))
        PartyPartyAddRow(party, PARTY_MEMBER_AGENT, minion, &party->agentIndex);
    party->changed = 0;
}

// Player ids and agent ids have separate indexes, so the same number may occur as both without one
// hiding the other.
const PartyMember* PartyPartyFindRow(uint32_t partyIndex, uint32_t key, bool agent) {
    Party* party = PartyPartyFind(partyIndex);
    if (!party) return nullptr;
    PartyPartyRosterUpdate(party);
    const PartyIndexHash& hash = agent ? party->agentIndex : party->playerIndex;
    if (!hash.entries.Count()) return nullptr; // a record whose roster was never derived
    const PartyIndexHashEntry* entries = hash.entries.Ptr();
    const uint32_t mask = hash.entries.Count() - 1;
    // Linear probing from the key's home entry. It stops at the first empty entry, which the
    // half-empty table guarantees, and slot1 minus 1 turns the stored value back into a roster
    // row.
    for (uint32_t at = PartyPartyHashAt(key, hash.shift); entries[at].slot1; at = (at + 1) & mask)
        if (entries[at].key == key) return &party->roster[entries[at].slot1 - 1];
    return nullptr;
}

// Whether the list (null: no party) holds an entry whose key is id; *position (when given) its place, else 0.
template <typename T>
bool PartyPartyListFind(const TArray<T>* list, uint32_t T::*key, uint32_t id, unsigned* position) {
    // Position 0 is also the first entry's place, so only the return value tells a miss from a hit
    // there.
    if (position) *position = 0;
    if (!list) return false;
    for (unsigned i = 0; i < list->Count(); ++i) {
        if ((*list)[i].*key != id) continue;
        if (position) *position = i;
        return true;
    }
    return false;
}

template <typename T> const T* PartyPartyAt(const TArray<T>& list, unsigned i) {
    // The index is unsigned, so a negative value passed by a caller becomes huge and yields null.
    // The pointer leads into the list itself and holds only until the list changes.
    return i < list.Count() ? &list[i] : nullptr;
}

// The own party's entry of the player; null when none.
PartyPlayer* PartyPartyOwnPlayer(PartyClient* client, uint32_t playerId) {
    Party* own = client->m_partyClient;
    if (!own) return nullptr;
    for (PartyPlayer& player : PartyEach(own->players))
        if (player.playerId == playerId) return &player;
    return nullptr;
}

// The head must come from the list that received selects, since each step follows that list's own
// links. Ids are appended, so whatever the caller's array already holds stays in front.
void PartyPartyListIds(const Party* head, const PartyClient* client, bool received, TArray<uint32_t>* ids) {
    for (const Party* party = head; party;
         party = received ? client->invitesReceived.Next(party) : client->invitesSent.Next(party))
        ids->Add(party->partyId);
}

} // namespace

// ---- State

uint32_t PartyCliGetOwnPartyId() {
    // The result 0 means there is no own party or no context.
    const Party* own = PartyPartyFind(0);
    return own ? own->partyId : 0;
}
bool PartyCliHasObservedParties() {
    const PartyClient* client = PartyPartyClient();
    if (!client) return false;
    // The table is indexed by party id and PartyCliStoreParty fills the gaps with null, hence the
    // null test before the comparison.
    for (const Party* party : PartyEach(client->parties))
        if (party && party != client->m_partyClient) return true;
    return false;
}
bool PartyCliIsLeader() {
    const PartyClient* client = PartyPartyClient();
    return client && (client->flags & PARTY_FLAG_LEADER);
}
bool PartyCliIsBusy() {
    const PartyClient* client = PartyPartyClient();
    // True from the first PartyCliLockTake until the release that brings the count back to zero;
    // nested takes keep it true.
    return client && client->m_membershipLockRefCount;
}
bool PartyCliTestFlag10() {
    const PartyClient* client = PartyPartyClient();
    return client && (client->flags & PARTY_FLAG_MODE);
}
bool PartyCliTestFlag40() {
    const PartyClient* client = PartyPartyClient();
    return client && (client->flags & PARTY_FLAG_ENTERED);
}
bool PartyCliTestFlag100() {
    const PartyClient* client = PartyPartyClient();
    return client && (client->flags & PARTY_FLAG_MARKED);
}
bool PartyCliHasEntryState() {
    const PartyClient* client = PartyPartyClient();
    return client && client->entryState;
}
bool PartyCliTestEntryState() {
    const PartyClient* client = PartyPartyClient();
    // Bit 0 of entryOptions is enough by itself: with entryState 0 and entryOptions 1 this is true
    // while PartyCliHasEntryState is false.
    return client && (client->entryState == 3 || (client->entryOptions & 1));
}

// ---- Members

unsigned PartyCliGetPlayerCount(uint32_t partyIndex) {
    const Party* party = PartyPartyFind(partyIndex);
    return party ? party->players.Count() : 0;
}
const PartyPlayer* PartyCliGetPlayer(uint32_t partyIndex, unsigned i) {
    const Party* party = PartyPartyFind(partyIndex);
    return party ? PartyPartyAt(party->players, i) : nullptr;
}
bool PartyCliFindPlayer(uint32_t partyIndex, uint32_t playerId, unsigned* position) {
    const Party* party = PartyPartyFind(partyIndex);
    return PartyPartyListFind(party ? &party->players : nullptr, &PartyPlayer::playerId, playerId, position);
}
unsigned PartyCliGetNpcMemberCount(uint32_t partyIndex) {
    const Party* party = PartyPartyFind(partyIndex);
    return party ? party->npcs.Count() : 0;
}
const PartyNpcMember* PartyCliGetNpcMember(uint32_t partyIndex, unsigned i) {
    const Party* party = PartyPartyFind(partyIndex);
    return party ? PartyPartyAt(party->npcs, i) : nullptr;
}
bool PartyCliFindNpcMember(uint32_t partyIndex, uint32_t agentId, unsigned* position) {
    const Party* party = PartyPartyFind(partyIndex);
    return PartyPartyListFind(party ? &party->npcs : nullptr, &PartyNpcMember::agentId, agentId, position);
}
unsigned PartyCliGetOwnedMemberCount(uint32_t partyIndex) {
    const Party* party = PartyPartyFind(partyIndex);
    return party ? party->owned.Count() : 0;
}
const PartyOwnedMember* PartyCliGetOwnedMember(uint32_t partyIndex, unsigned i) {
    const Party* party = PartyPartyFind(partyIndex);
    return party ? PartyPartyAt(party->owned, i) : nullptr;
}
// Unlike the other list searches, this reports the owner's player id rather than a position, and
// sets it to 0 on a miss.
bool PartyCliFindOwnedMember(uint32_t partyIndex, uint32_t agentId, uint32_t* owner) {
    if (owner) *owner = 0;
    const Party* party = PartyPartyFind(partyIndex);
    if (!party) return false;
    for (const PartyOwnedMember& owned : PartyEach(party->owned)) {
        if (owned.agentId != agentId) continue;
        if (owner) *owner = owned.ownerId;
        return true;
    }
    return false;
}
unsigned PartyCliGetMinionCount(uint32_t partyIndex) {
    const Party* party = PartyPartyFind(partyIndex);
    return party ? party->minions.Count() : 0;
}
// Returns a pointer so that an index past the end can be told from a stored agent id.
const uint32_t* PartyCliGetMinion(uint32_t partyIndex, unsigned i) {
    const Party* party = PartyPartyFind(partyIndex);
    return party ? PartyPartyAt(party->minions, i) : nullptr;
}
uint32_t PartyCliGetExtraMemberCount(uint32_t partyIndex) {
    const Party* party = PartyPartyFind(partyIndex);
    return party ? party->extraCount : 0;
}

unsigned PartyCliGetMemberCount(uint32_t partyIndex) {
    // Not const, because a read may rebuild the roster first. The count covers roster rows only:
    // extraCount is not in it, nor are owned members whose owner is missing from the player list.
    Party* party = PartyPartyFind(partyIndex);
    if (!party) return 0;
    PartyPartyRosterUpdate(party);
    return party->roster.Count();
}
const PartyMember* PartyCliGetMember(uint32_t partyIndex, unsigned slot) {
    Party* party = PartyPartyFind(partyIndex);
    if (!party) return nullptr;
    PartyPartyRosterUpdate(party);
    return PartyPartyAt(party->roster, slot);
}
const PartyMember* PartyCliFindMemberByAgent(uint32_t partyIndex, uint32_t agentId) {
    // The agent index covers owned members, NPC members and minions together; an agent in several
    // of those lists yields its earliest roster row.
    return PartyPartyFindRow(partyIndex, agentId, true);
}
const PartyMember* PartyCliFindMemberByPlayer(uint32_t partyIndex, uint32_t playerId) {
    return PartyPartyFindRow(partyIndex, playerId, false);
}

bool PartyCliTestPlayerOption(uint32_t partyIndex, uint32_t playerId) {
    const Party* party = PartyPartyFind(partyIndex);
    // An unknown party answers true, whereas a player missing from a known party answers false
    // below.
    if (!party) return true;
    for (const PartyPlayer& player : PartyEach(party->players))
        if (player.playerId == playerId) return player.flags & 2;
    return false;
}

const PartyPlayer* PartyCliGetRecentPlayer(unsigned i) {
    PartyClient* client = PartyPartyClient();
    if (!client || i >= client->recentPlayers.Count()) return nullptr;
    // The list is stored oldest first and read from its end: with ids 4, 7, 9, index 0 gives 9 and
    // index 2 gives 4. An id whose player is no longer in the own party gives null, so a null does
    // not prove that the list has ended.
    return PartyPartyOwnPlayer(client, client->recentPlayers[client->recentPlayers.Count() - 1 - i]);
}

// ---- Invitations and battles

void PartyCliGetInvitesReceived(TArray<uint32_t>* partyIds) {
    if (const PartyClient* client = PartyPartyClient())
        PartyPartyListIds(client->invitesReceived.Head(), client, true, partyIds);
}
void PartyCliGetInvitesSent(TArray<uint32_t>* partyIds) {
    if (const PartyClient* client = PartyPartyClient())
        PartyPartyListIds(client->invitesSent.Head(), client, false, partyIds);
}
// Looks only at invitations sent, comparing against each player of the invited parties.
bool PartyCliIsPlayerInvited(uint32_t playerId) {
    const PartyClient* client = PartyPartyClient();
    if (!client) return false;
    for (const Party* party = client->invitesSent.Head(); party; party = client->invitesSent.Next(party))
        for (const PartyPlayer& player : PartyEach(party->players))
            if (player.playerId == playerId) return true;
    return false;
}

// The caller starts the cursor at 0 and passes it back unchanged; it is left just past the entry
// returned, so repeated calls walk the table once.
const PartyBattleEntry* PartyCliNextBattle(unsigned* cursor) {
    const PartyClient* client = PartyPartyClient();
    if (!client) return nullptr;
    const unsigned count = client->battles.Count();
    for (unsigned i = *cursor; i < count; ++i) {
        const PartyBattleEntry* entry = client->battles[i];
        if (!entry) continue;
        bool flag;
        // PartyCliTournFind clears flag before anything else, so it is set even when the
        // tournament is unknown.
        const bool known = PartyCliTournFind(entry->tournamentId, &flag);
        // An entry with tournament id 0 passes this test unless its type demands a known
        // tournament. Type 6 needs a known one without the flag, types 7 and 8 a known one with
        // it. While no lookup is installed the flag stays false, so types 7 and 8 are skipped.
        if (entry->tournamentId && !known) continue;
        if (entry->type == 6 && (!known || flag)) continue;
        if ((entry->type == 7 || entry->type == 8) && (!known || !flag)) continue;
        *cursor = i + 1;
        return entry;
    }
    if (*cursor < count) *cursor = count;
    return nullptr;
}

const PartyBattleEntry* PartyCliGetBattle(uint32_t battleId) {
    const PartyClient* client = PartyPartyClient();
    // Battle ids are table positions; null also comes back for an empty place inside the table.
    return client && battleId < client->battles.Count() ? client->battles[battleId] : nullptr;
}

// ---- Calls of the character module

void PartyCliAddMinion(uint32_t partyIndex, uint32_t agentId) {
    // May create the party: a minion can be reported for an id from 1 to 0xFFFF that has no record
    // yet. A repeated agent ends the call without a broadcast or a refresh.
    PartyClient* client = PartyPartyClient();
    if (!client) return;
    Party* party = PartyCliLookup(client, partyIndex);
    if (!party) {
        // Why: index 0 names the own party, which only the server makes; ids are 16-bit on the wire, so a
        // larger one cannot be a party and would grow the table without bound.
        if (!partyIndex || partyIndex > 0xFFFF) {
            LogMsg(LOG_ERROR, "PartyCliAddMinion: no party %u for agent %u; ignored", partyIndex, agentId);
            return;
        }
        party = PartyCliNewParty(client, partyIndex);
        // PartyCliStoreParty asserts that the id's place is free, so this belongs only on the path
        // where the lookup found nothing.
        PartyCliStoreParty(client, party);
    }
    for (uint32_t minion : PartyEach(party->minions))
        if (minion == agentId) return;
    if (party->minions.Count() >= PARTY_LIST_MAX) {
        LogMsg(LOG_ERROR, "PartyCliAddMinion: party %u has %u minions already; agent %u ignored",
               party->partyId, PARTY_LIST_MAX, agentId);
        return;
    }
    const unsigned at = party->minions.Add(agentId);
    // Set before the broadcast, so a window that reads the roster while handling the message
    // already gets the new row.
    party->changed = 1;
    // Carries a pointer into the minion list, not a copy, so a receiver must not keep it past the
    // next change of that list. The party id is sent as 0 for the own party.
    const PartyUiEntry record = {PartyCliUiPartyId(client, party), &party->minions[at]};
    PartyCliBroadcast(UI_MSG_PARTY_MINION_ADDED, &record);
    AvCharRefreshParty(agentId);
}

void PartyCliRemoveMinion(uint32_t partyIndex, uint32_t agentId) {
    PartyClient* client = PartyPartyClient();
    if (!client) return;
    Party* party = PartyCliLookup(client, partyIndex);
    if (!party) return;
    for (unsigned i = 0; i < party->minions.Count(); ++i) {
        if (party->minions[i] != agentId) continue;
        // Closes the gap by shifting, which keeps the order windows see: removing 6 from 5, 6, 7
        // leaves 5, 7. One removal is enough because PartyCliAddMinion refuses duplicates.
        for (unsigned j = i + 1; j < party->minions.Count(); ++j) party->minions[j - 1] = party->minions[j];
        party->minions.SetCount(party->minions.Count() - 1);
        party->changed = 1;
        const PartyUiWords2 record = {PartyCliUiPartyId(client, party), agentId};
        PartyCliBroadcast(UI_MSG_PARTY_MINION_REMOVED, &record);
        break;
    }
    // Runs even if the agent was not in the list, but not if the party is unknown.
    AvCharRefreshParty(agentId);
}

void PartyCliSetPlayerValue(uint32_t playerId, uint32_t value) {
    PartyClient* client = PartyPartyClient();
    if (!client) return;
    PartyPlayer* player = PartyPartyOwnPlayer(client, playerId);
    if (!player) return;
    // The old value must be read before it is overwritten, as it decides whether the recent list
    // has to be searched: this method lists an id only along with a nonzero value.
    const uint32_t old = player->value;
    player->value = value;
    TArray<uint32_t>& recent = client->recentPlayers;
    bool wasNewest = false;
    if (old) {
        for (unsigned i = 0; i < recent.Count(); ++i) {
            if (recent[i] != playerId) continue;
            // Has to be taken before the shift and the shorter count, which would change the
            // comparison. It matters only when the value is being cleared.
            wasNewest = i + 1 == recent.Count();
            for (unsigned j = i + 1; j < recent.Count(); ++j) recent[j - 1] = recent[j];
            recent.SetCount(recent.Count() - 1);
            break;
        }
    }
    if (value) {
        // Why: the list keeps player ids rather than positions, so it stays right when players leave; an id
        // is listed once at most, so the list is bounded by the party's players.
        recent.Add(playerId);
        // Setting a nonzero value moves the player to the end, even if the value is unchanged:
        // with 3, 5, 9 listed, a value for 5 gives 3, 9, 5.
        const PartyUiWords3 record = {playerId, value, 0};
        PartyCliBroadcast(UI_MSG_PARTY_NEWEST, &record);
        return;
    }
    // Clearing a value names the cleared player in the third word. From 3, 5, 9, clearing 9 sends
    // 5, its value and 9, since 5 is now newest; clearing 3 sends 0, 0 and 3, because the newest
    // did not change. The zeros also stay when the list is empty or its last id is not in the own
    // party.
    PartyUiWords3 record = {0, 0, playerId};
    if (wasNewest && recent.Count()) {
        if (const PartyPlayer* newest = PartyPartyOwnPlayer(client, *recent.Top())) {
            record.a = newest->playerId;
            record.b = newest->value;
        }
    }
    PartyCliBroadcast(UI_MSG_PARTY_NEWEST, &record);
}
