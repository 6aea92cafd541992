// PartyCliLocal.h: the party module's state, PartyCliContext, held in property-context slot 19
// (PROP_SLOT_PARTY): the party records with their derived rosters, the invitation lists, the battle guide,
// the flags and locks of the party's requests, the mission choices and the party search. Every operation of
// the module reaches it through PartyCliGetContext. The game thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/BitArray.h"
#include "Base/Rtl/List.h"
#include "Base/Rtl/Pool.h"
#include "Base/Rtl/Types.h"
#include "Vq/Net/Cli/GcMsgRecord.h"
#include "Vq/Party/Cli/PartyCli.h"
#include "Vq/Party/Cli/PartyCliMsg.h"
#include "Vq/UiMsg/UiMsg.h"

#include <cstdint>
#include <span>

// A roster index: the players' or the agents' ids to their roster slots, in an open-addressed table (linear
// probing, a power-of-two size of at least twice the keys). Why not a sorted array searched by halving: the
// windows look members up every frame, and a lookup here reads one or two entries where a search would take
// several dependent steps. slot1 is the roster slot + 1; 0 marks an empty entry.
struct PartyIndexHashEntry {
    uint32_t key;
    uint32_t slot1;
};
struct PartyIndexHash {
    TArray<PartyIndexHashEntry> entries;
    uint32_t shift; // 32 - log2(entries)
};

// The invitation list a record is linked in.
enum : uint32_t {
    PARTY_INVITE_NONE = 0,
    PARTY_INVITE_RECEIVED = 1,
    PARTY_INVITE_SENT = 2,
};

struct PartyClient {
    // A party record (pooled).
    struct Party {
        uint32_t partyId;
        TArray<PartyPlayer> players; // the server's order; the first leads
        TArray<PartyNpcMember> npcs;
        TArray<PartyOwnedMember> owned;
        TArray<uint32_t> minions;
        TArray<PartyMember> roster; // derived while changed is clear
        PartyIndexHash agentIndex;  // agent ids to roster slots, derived with the roster
        PartyIndexHash playerIndex; // player ids to roster slots
        uint32_t extraCount;        // message 475
        uint32_t changed;           // the roster is rebuilt on the next read
        TLink<Party> link;          // in at most one invitation list
        uint32_t inviteList;        // PARTY_INVITE_*: the list link is in
    };

    TArray<PartyBattleEntry*> battles; // owned, by battle id
    uint32_t flags;                    // PARTY_FLAG_*
    uint32_t entryOptions;             // message 445
    LIST_DECLARE(Party, link) invitesReceived;
    LIST_DECLARE(Party, link) invitesSent;
    unsigned invitesReceivedCount;
    unsigned invitesSentCount;
    uint32_t m_membershipLockRefCount;
    TArray<Party*> parties; // by party id
    Party* m_partyBuilding; // between 466 and 467
    Party* m_partyClient;   // the own party
    uint32_t entryState;    // message 473; 0 none
    TPool<Party> pool;
    TArray<uint32_t> recentPlayers; // player ids, oldest first
};

struct PartySearch {
    uint32_t ownSearchId;
    TBitArray sent;                     // requests the own listing addressed, by search id
    TBitArray received;                 // requests addressed to the own listing
    TArray<PartySearchEntry*> listings; // owned, by search id
};

constexpr uint32_t PARTY_CONTEXT_CHOICES_CACHED = 0x1;

struct PartyCliContext {
    uint32_t flags; // PARTY_CONTEXT_*
    PartyClient client;
    TArray<uint32_t> choiceMissions;
    TArray<uint32_t> choiceTriples; // three words per choice
    PartySearch search;
};

// The elements of an array, for range loops.
template <typename T> std::span<T> PartyEach(TArray<T>& array) {
    return {array.Ptr(), array.Count()};
}
template <typename T> std::span<const T> PartyEach(const TArray<T>& array) {
    return {array.Ptr(), array.Count()};
}

// ---- Life and lookup (PyCliContext.cpp)

PartyCliContext* PartyCliCreate();
void PartyCliDestroy(PartyCliContext* context);
PartyCliContext* PartyCliGetContext(); // null when the current property context has none

// ---- Shared by the module's files

using Party = PartyClient::Party;

// Index 0: the own party; else the record stored under that id; null when none.
inline Party* PartyCliLookup(PartyClient* client, uint32_t partyIndex) {
    if (!partyIndex) return client->m_partyClient;
    return partyIndex < client->parties.Count() ? client->parties[partyIndex] : nullptr;
}
// The party id as the UI messages carry it: 0 for the own party.
uint32_t PartyCliUiPartyId(const PartyClient* client, const Party* party);
// A fresh pooled record of that id.
Party* PartyCliNewParty(PartyClient* client, uint32_t partyId);
// Returns a record to the pool, unlinking it.
void PartyCliFreeParty(PartyClient* client, Party* party);
// Stores record under its id, growing the array; a record already there is asserted absent.
void PartyCliStoreParty(PartyClient* client, Party* party);
void PartyCliFreeBattles(PartyClient* client);
void PartyCliFreeListings(PartySearch* search);
void PartyCliLockTake(PartyClient* client);
// False, with an Error line naming the caller, when the lock is not held.
bool PartyCliLockRelease(PartyClient* client, const char* caller);

void PartyCliBroadcast(unsigned uiMsg, const void* record); // record null: no parameter
// Shows the code's text in chat (type 10) when it has one and broadcasts uiMsg {code, text or null}.
void PartyCliDisplayCode(unsigned uiMsg, uint32_t code);
// The coded text of a result code (parameters filled from the current mission), null for none.
const wchar* PartyCliResultText(uint32_t code);
// The coded text of a notice code of 485 and 486, null for a code of PARTY_NOTICE_CODES or more.
const wchar* PartyCliNoticeText(uint32_t code);
// The refusal of gates J and M: the request flag cleared, UI_MSG_PARTY_REQUEST_RESULT {code, 8, text}.
void PartyCliRefuseRequest(PartyClient* client, uint32_t code);

// A tournament as the battle guide asks about it: whether the mission module knows the id, and its flag.
// Tests set one; null: the mission module's schedule answers (known when listed, the flag clear).
using FPartyTournLookup = bool (*)(uint32_t tournamentId, bool* flag);
void PartyCliSetTournLookup(FPartyTournLookup lookup);
bool PartyCliTournFind(uint32_t tournamentId, bool* flag);

// ---- Messages

extern GcMsgSink g_partyCliMsgSink;
using CPartyMsgRecord = TGcMsgRecord<g_partyCliMsgSink>;
using CPartyMsgFields = CGcMsgFields;

// The party search's handlers (PyCliSearch.cpp), in PARTY_SRV_RECV (PyCliRecv.cpp).
int PartyCliRecvSearchRequestAdd(const void* msg, void* param); // 476
int PartyCliRecvSearchRequestEnd(const void* msg, void* param); // 477
int PartyCliRecvSearchListing(const void* msg, void* param);    // 478
int PartyCliRecvSearchOwn(const void* msg, void* param);        // 479
int PartyCliRecvSearchRemove(const void* msg, void* param);     // 480
int PartyCliRecvSearchSize(const void* msg, void* param);       // 481
int PartyCliRecvSearchState(const void* msg, void* param);      // 482
