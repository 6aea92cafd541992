// PartyMsgFuzz.cpp: any bytes as the game server's party messages (434 to 486) through the decoder and the
// real handlers of the party receive table, in the reads the fuzzer chooses, on a fresh property context
// holding the party state (slot 19), with a frame subscribed to every UI message the module broadcasts: the
// frame reads each record as a window does (an entry pointer must point into its party's list, a listing be
// the one stored under its id, a text be terminated). Between reads the input may have the character module
// call in (minions come and go, players get values). After every read the party state holds together: only
// the defined flag bits, the membership lock held once for having entered and once for an entry state, every
// stored record under its own id with its lists within their bounds and a roster whose rows and indexes
// match the lists, the invitation lists' counts equal to the records linked in them, the own party either
// none or a stored record, the battles and listings under their own ids. Afterwards PartyCliReset leaves no
// party, battle or listing, and the slot's destroyer frees the rest (LeakSanitizer checks).
//
// Input: byte 0: bits 0-3 how many of the next bytes are reads, bit 4 PartyCliReset after the first read
// (the client left the game server while messages still come), bit 5 the character module's call after each
// read, chosen by the read's byte (bits 6-7: add a minion, remove one, give a player a value, none; bits 3-5
// the party index or the value, bits 0-2 the agent or the own party's player). Each read byte is its read's
// length. Then the stream: a message's 16-bit id, then its fields.
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Str.h"
#include "Engine/Frame/Frame.h"
#include "Fuzz/FuzzArchive.h"
#include "Fuzz/FuzzDispatch.h"
#include "Fuzz/FuzzFrameContext.h"
#include "Net/Msg/MsgLocal.h"
#include "Vq/Party/Cli/PartyCliLocal.h"
#include "Vq/UiMsg/UiMsg.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr uint32_t PARTY_MSG_FUZZ_FLAGS = 0x1FF;        // PARTY_FLAG_ENTER_PENDING to PARTY_FLAG_MARKED
constexpr uint32_t PARTY_MSG_FUZZ_MINION_AGENT = 1000;  // the first agent the character module names
constexpr unsigned PARTY_MSG_FUZZ_SEARCH_IDS = 0x10000; // search ids are 16-bit on the wire

constexpr unsigned PARTY_MSG_FUZZ_UI[] = {
    UI_MSG_PARTY_OWN,
    UI_MSG_PARTY_NEWEST,
    UI_MSG_PARTY_BATTLES,
    UI_MSG_PARTY_ENTER_CODE,
    UI_MSG_PARTY_ENTERED,
    UI_MSG_PARTY_CODE,
    UI_MSG_PARTY_MODE,
    UI_MSG_PARTY_NPC_ADDED,
    UI_MSG_PARTY_NPC_REMOVED,
    UI_MSG_PARTY_NPCS_CLEARED,
    UI_MSG_PARTY_HERO_ADDED,
    UI_MSG_PARTY_HERO_REMOVED,
    UI_MSG_PARTY_INVITE_RECEIVED,
    UI_MSG_PARTY_INVITE_SENT,
    UI_MSG_PARTY_LEADER,
    UI_MSG_PARTY_PLAYER_ADDED,
    UI_MSG_PARTY_PLAYER_BIT0_SET,
    UI_MSG_PARTY_PLAYER_BIT2_CLEARED,
    UI_MSG_PARTY_PLAYER_BIT0_CLEARED,
    UI_MSG_PARTY_PLAYER_BIT2_SET,
    UI_MSG_PARTY_PLAYER_REMOVED,
    UI_MSG_PARTY_PLAYER_OPTION,
    UI_MSG_PARTY_LOCK,
    UI_MSG_PARTY_MARKED,
    UI_MSG_PARTY_CANCEL_CODE,
    UI_MSG_PARTY_ENTRY_TEXT,
    UI_MSG_PARTY_MISSION_CHOICES,
    UI_MSG_PARTY_REDIRECT,
    UI_MSG_PARTY_ENTRY_STATE,
    UI_MSG_PARTY_INVITE_ENDED,
    UI_MSG_PARTY_EXTRA_COUNT,
    UI_MSG_PARTY_LISTING_ADDED,
    UI_MSG_PARTY_SEARCH_ID,
    UI_MSG_PARTY_LISTING_REMOVED,
    UI_MSG_PARTY_LISTING_CHANGED,
    UI_MSG_PARTY_REQUEST_RECEIVED,
    UI_MSG_PARTY_REQUEST_ENDED,
    UI_MSG_PARTY_REQUEST_SENT,
    UI_MSG_PARTY_REQUEST_RESULT,
    UI_MSG_PARTY_MINION_ADDED,
    UI_MSG_PARTY_MINION_REMOVED,
    UI_MSG_PARTY_NOTICE,
    UI_MSG_NOTICE_TEXT,
    UI_MSG_CHAT_LINE,
};

[[noreturn]] void PartyMsgFuzzFail(const char* what, int line) {
    fprintf(stderr, "PartyMsgFuzz: check failed at line %d: %s\n", line, what);
    abort();
}
#define PARTY_MSG_FUZZ_CHECK(ok) ((ok) ? (void)0 : PartyMsgFuzzFail(#ok, __LINE__))

// A text the module hands out: terminated within room characters (room 0: any length; ASan reports a read
// past its buffer or of a freed one).
void PartyMsgFuzzText(const wchar* text, unsigned room = 0) {
    if (!text) return;
    const unsigned chars = StrLen(text);
    PARTY_MSG_FUZZ_CHECK(!room || chars < room);
}

// The record a party index names as the UI messages carry it (0: the own party).
const Party* PartyMsgFuzzUiParty(uint32_t partyIndex) {
    const PartyCliContext* context = PartyCliGetContext();
    return context ? PartyCliLookup(const_cast<PartyClient*>(&context->client), partyIndex) : nullptr;
}

// An entry pointer of a UI record: inside the list of the party the record names.
template <typename T>
void PartyMsgFuzzCheckEntry(uint32_t partyIndex, const void* entry, const TArray<T>& (*list)(const Party*)) {
    const Party* party = PartyMsgFuzzUiParty(partyIndex);
    PARTY_MSG_FUZZ_CHECK(party);
    const TArray<T>& items = list(party);
    const T* at = (const T*)entry;
    PARTY_MSG_FUZZ_CHECK(at >= items.Ptr() && at < items.Ptr() + items.Count());
}
const TArray<PartyPlayer>& PartyMsgFuzzPlayers(const Party* party) {
    return party->players;
}
const TArray<PartyNpcMember>& PartyMsgFuzzNpcs(const Party* party) {
    return party->npcs;
}
const TArray<PartyOwnedMember>& PartyMsgFuzzOwned(const Party* party) {
    return party->owned;
}
const TArray<uint32_t>& PartyMsgFuzzMinions(const Party* party) {
    return party->minions;
}

void PartyMsgFuzzCheckListing(const PartySearchEntry* listing) {
    PARTY_MSG_FUZZ_CHECK(listing && PartyCliGetSearchEntry(listing->searchId) == listing);
    PartyMsgFuzzText(listing->description, PARTY_LISTING_TEXT_CHARS);
    PartyMsgFuzzText(listing->leaderName, PARTY_LISTING_NAME_CHARS);
}

// The frame of the party windows: every record as a window reads it.
int32_t PartyMsgFuzzListener(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId < FRAME_MSG_EX) return FrameCallBaseProc(hdr, msg, result);
    switch (hdr->msgId) {
    case UI_MSG_PARTY_NPC_ADDED: {
        const auto* record = (const PartyUiEntry*)msg;
        PartyMsgFuzzCheckEntry(record->party, record->entry, PartyMsgFuzzNpcs);
        PartyMsgFuzzText(((const PartyNpcMember*)record->entry)->name, PARTY_NPC_NAME_CHARS);
        break;
    }
    case UI_MSG_PARTY_HERO_ADDED: {
        const auto* record = (const PartyUiEntry*)msg;
        PartyMsgFuzzCheckEntry(record->party, record->entry, PartyMsgFuzzOwned);
        break;
    }
    case UI_MSG_PARTY_MINION_ADDED: {
        const auto* record = (const PartyUiEntry*)msg;
        PartyMsgFuzzCheckEntry(record->party, record->entry, PartyMsgFuzzMinions);
        break;
    }
    case UI_MSG_PARTY_PLAYER_ADDED:
    case UI_MSG_PARTY_PLAYER_BIT0_SET:
    case UI_MSG_PARTY_PLAYER_BIT2_CLEARED:
    case UI_MSG_PARTY_PLAYER_BIT0_CLEARED:
    case UI_MSG_PARTY_PLAYER_BIT2_SET:
    case UI_MSG_PARTY_PLAYER_OPTION: {
        const auto* record = (const PartyUiEntry*)msg;
        PartyMsgFuzzCheckEntry(record->party, record->entry, PartyMsgFuzzPlayers);
        break;
    }
    case UI_MSG_PARTY_NPC_REMOVED:
    case UI_MSG_PARTY_PLAYER_REMOVED:
    case UI_MSG_PARTY_INVITE_ENDED:
    case UI_MSG_PARTY_EXTRA_COUNT:
    case UI_MSG_PARTY_MINION_REMOVED:
        PARTY_MSG_FUZZ_CHECK(PartyMsgFuzzUiParty(((const PartyUiWords2*)msg)->a));
        break;
    case UI_MSG_PARTY_NPCS_CLEARED:
    case UI_MSG_PARTY_INVITE_RECEIVED:
    case UI_MSG_PARTY_INVITE_SENT:
        PARTY_MSG_FUZZ_CHECK(PartyMsgFuzzUiParty(((const PartyUiWord*)msg)->value));
        break;
    case UI_MSG_PARTY_HERO_REMOVED:
        PARTY_MSG_FUZZ_CHECK(PartyMsgFuzzUiParty(((const PartyUiWords4*)msg)->a));
        break;
    case UI_MSG_PARTY_NEWEST: {
        // The newest player named is the own party's.
        const auto* record = (const PartyUiWords3*)msg;
        PARTY_MSG_FUZZ_CHECK(!record->b || PartyCliFindPlayer(0, record->a, nullptr));
        break;
    }
    case UI_MSG_PARTY_ENTER_CODE:
    case UI_MSG_PARTY_CODE:
    case UI_MSG_PARTY_CANCEL_CODE:
        PartyMsgFuzzText(((const PartyUiCode*)msg)->text);
        break;
    case UI_MSG_PARTY_ENTRY_TEXT:
        PartyMsgFuzzText(((const PartyUiEntryText*)msg)->text, PARTY_TEXT_CHARS);
        break;
    case UI_MSG_NOTICE_TEXT:
        PartyMsgFuzzText(((const PartyUiText*)msg)->text, PARTY_TEXT_CHARS);
        break;
    case UI_MSG_PARTY_REQUEST_RESULT:
        PartyMsgFuzzText(((const PartyUiResult*)msg)->text);
        break;
    case UI_MSG_PARTY_NOTICE:
        PartyMsgFuzzText(((const UiMsgPartyNotice*)msg)->text);
        break;
    case UI_MSG_CHAT_LINE:
        PartyMsgFuzzText(((const UiMsgChatLine*)msg)->text);
        break;
    case UI_MSG_PARTY_MISSION_CHOICES: {
        const auto* record = (const PartyMissionChoices*)msg;
        PARTY_MSG_FUZZ_CHECK(record->missions->Count() <= PARTY_MISSION_CHOICES_MAX &&
                             record->triples->Count() <= 3 * PARTY_MISSION_CHOICES_MAX &&
                             record->triples->Count() % 3 == 0);
        break;
    }
    case UI_MSG_PARTY_LISTING_ADDED:
    case UI_MSG_PARTY_LISTING_CHANGED:
        PartyMsgFuzzCheckListing(((const PartyUiListing*)msg)->listing);
        break;
    case UI_MSG_PARTY_LISTING_REMOVED: // after the listing went
        PARTY_MSG_FUZZ_CHECK(!PartyCliGetSearchEntry(((const PartyUiWord*)msg)->value));
        break;
    default:
        break;
    }
    return 0;
}

void PartyMsgFuzzStarted(const EventHdr*, const void*) {
    FrameSystemInit(FuzzFrameDevice());
    const uint32_t frame = FrameCreate(0, 0, 0, PartyMsgFuzzListener, 0, nullptr);
    for (unsigned id : PARTY_MSG_FUZZ_UI) FrameSubscribeMsg(frame, id);
}

void PartyMsgFuzzStop() {
    FuzzFrameQuit();
    FuzzFrameClose();
}

// A list that is linked through the records' links: each record stored and marked for that list; its length.
unsigned PartyMsgFuzzCheckInviteList(const PartyClient* client, const Party* head, bool received) {
    unsigned count = 0;
    for (const Party* party = head; party;
         party = received ? client->invitesReceived.Next(party) : client->invitesSent.Next(party)) {
        PARTY_MSG_FUZZ_CHECK(party->inviteList == (received ? PARTY_INVITE_RECEIVED : PARTY_INVITE_SENT));
        PARTY_MSG_FUZZ_CHECK(party->partyId < client->parties.Count() &&
                             client->parties[party->partyId] == party);
        PARTY_MSG_FUZZ_CHECK(++count <= client->parties.Count());
    }
    return count;
}

// The roster as the windows read it: the players each followed by the owned members they own, then the NPC
// members, then the minions; every row found again by its id (the first row of an id when it repeats).
void PartyMsgFuzzCheckRoster(uint32_t partyIndex, const Party* party) {
    unsigned rows = party->players.Count() + party->npcs.Count() + party->minions.Count();
    for (const PartyOwnedMember& owned : PartyEach(party->owned))
        for (const PartyPlayer& player : PartyEach(party->players))
            if (owned.ownerId == player.playerId) ++rows;
    PARTY_MSG_FUZZ_CHECK(PartyCliGetMemberCount(partyIndex) == rows);
    for (unsigned slot = 0; slot < rows; ++slot) {
        const PartyMember* row = PartyCliGetMember(partyIndex, slot);
        PARTY_MSG_FUZZ_CHECK(row && row->slot == slot &&
                             (row->kind == PARTY_MEMBER_PLAYER || row->kind == PARTY_MEMBER_AGENT));
        const PartyMember* found = row->kind == PARTY_MEMBER_PLAYER
                                       ? PartyCliFindMemberByPlayer(partyIndex, row->id)
                                       : PartyCliFindMemberByAgent(partyIndex, row->id);
        PARTY_MSG_FUZZ_CHECK(found && found->kind == row->kind && found->id == row->id &&
                             found->slot <= slot);
    }
    PARTY_MSG_FUZZ_CHECK(!PartyCliGetMember(partyIndex, rows));
    for (const PartyNpcMember& npc : PartyEach(party->npcs)) {
        PARTY_MSG_FUZZ_CHECK(PartyCliFindMemberByAgent(partyIndex, npc.agentId));
        PartyMsgFuzzText(npc.name, PARTY_NPC_NAME_CHARS);
    }
    for (uint32_t minion : PartyEach(party->minions))
        PARTY_MSG_FUZZ_CHECK(PartyCliFindMemberByAgent(partyIndex, minion));
    for (const PartyPlayer& player : PartyEach(party->players))
        PARTY_MSG_FUZZ_CHECK(PartyCliFindMemberByPlayer(partyIndex, player.playerId));
}

// The accessors the windows read answer from the party's lists (of equal ids, the first entry's).
void PartyMsgFuzzCheckAccessors(uint32_t index, const Party* party) {
    PARTY_MSG_FUZZ_CHECK(PartyCliGetPlayerCount(index) == party->players.Count() &&
                         PartyCliGetNpcMemberCount(index) == party->npcs.Count() &&
                         PartyCliGetOwnedMemberCount(index) == party->owned.Count() &&
                         PartyCliGetMinionCount(index) == party->minions.Count() &&
                         PartyCliGetExtraMemberCount(index) == party->extraCount);
    PARTY_MSG_FUZZ_CHECK(!PartyCliGetPlayer(index, party->players.Count()) &&
                         !PartyCliGetNpcMember(index, party->npcs.Count()) &&
                         !PartyCliGetOwnedMember(index, party->owned.Count()) &&
                         !PartyCliGetMinion(index, party->minions.Count()));
    const bool sentList = party->inviteList == PARTY_INVITE_SENT;
    for (unsigned i = 0; i < party->players.Count(); ++i) {
        const PartyPlayer& player = party->players[i];
        unsigned position;
        PARTY_MSG_FUZZ_CHECK(PartyCliGetPlayer(index, i) == &player);
        PARTY_MSG_FUZZ_CHECK(PartyCliFindPlayer(index, player.playerId, &position) && position <= i &&
                             party->players[position].playerId == player.playerId);
        PARTY_MSG_FUZZ_CHECK(PartyCliTestPlayerOption(index, player.playerId) ==
                             ((party->players[position].flags & 2) != 0));
        if (sentList) PARTY_MSG_FUZZ_CHECK(PartyCliIsPlayerInvited(player.playerId));
    }
    for (unsigned i = 0; i < party->npcs.Count(); ++i) {
        unsigned position;
        PARTY_MSG_FUZZ_CHECK(PartyCliGetNpcMember(index, i) == &party->npcs[i]);
        PARTY_MSG_FUZZ_CHECK(PartyCliFindNpcMember(index, party->npcs[i].agentId, &position) &&
                             position == i);
    }
    for (unsigned i = 0; i < party->owned.Count(); ++i) {
        const PartyOwnedMember& owned = party->owned[i];
        uint32_t owner;
        PARTY_MSG_FUZZ_CHECK(PartyCliGetOwnedMember(index, i) == &owned);
        unsigned first = 0;
        while (party->owned[first].agentId != owned.agentId) ++first;
        PARTY_MSG_FUZZ_CHECK(PartyCliFindOwnedMember(index, owned.agentId, &owner) &&
                             owner == party->owned[first].ownerId);
    }
    for (unsigned i = 0; i < party->minions.Count(); ++i)
        PARTY_MSG_FUZZ_CHECK(PartyCliGetMinion(index, i) == &party->minions[i]);
}

void PartyMsgFuzzCheckParty(const PartyClient* client, uint32_t id, const Party* party) {
    PARTY_MSG_FUZZ_CHECK(id && party->partyId == id);
    PARTY_MSG_FUZZ_CHECK(party->players.Count() <= PARTY_LIST_MAX && party->npcs.Count() <= PARTY_LIST_MAX &&
                         party->owned.Count() <= PARTY_LIST_MAX && party->minions.Count() <= PARTY_LIST_MAX);
    PARTY_MSG_FUZZ_CHECK(party->link.IsLinked() == (party->inviteList != PARTY_INVITE_NONE));
    for (const PartyPlayer& player : PartyEach(party->players)) PARTY_MSG_FUZZ_CHECK(!(player.flags & ~7u));
    for (unsigned i = 0; i < party->npcs.Count(); ++i)
        for (unsigned j = 0; j < i; ++j)
            PARTY_MSG_FUZZ_CHECK(party->npcs[i].agentId != party->npcs[j].agentId);
    for (unsigned i = 0; i < party->minions.Count(); ++i)
        for (unsigned j = 0; j < i; ++j) PARTY_MSG_FUZZ_CHECK(party->minions[i] != party->minions[j]);
    // The own party is reached as index 0 as well as under its id.
    const uint32_t index = party == client->m_partyClient ? 0 : id;
    PartyMsgFuzzCheckRoster(index, party);
    PartyMsgFuzzCheckAccessors(index, party);
}

void PartyMsgFuzzCheckSearch(const PartySearch* search) {
    PARTY_MSG_FUZZ_CHECK(search->listings.Count() <= PARTY_MSG_FUZZ_SEARCH_IDS);
    unsigned listed = 0;
    for (uint32_t id = 0; id < search->listings.Count(); ++id) {
        const PartySearchEntry* listing = search->listings[id];
        if (!listing) continue;
        ++listed;
        PARTY_MSG_FUZZ_CHECK(listing->searchId == id);
        PartyMsgFuzzCheckListing(listing);
    }
    unsigned cursor = 0;
    while (PartyCliSearchNext(&cursor)) --listed;
    PARTY_MSG_FUZZ_CHECK(!listed);
    PARTY_MSG_FUZZ_CHECK(search->ownSearchId < PARTY_MSG_FUZZ_SEARCH_IDS);
}

// After every read.
void PartyMsgFuzzCheck() {
    const PartyCliContext* context = PartyCliGetContext();
    PARTY_MSG_FUZZ_CHECK(context);
    const PartyClient* client = &context->client;
    PARTY_MSG_FUZZ_CHECK(!(client->flags & ~PARTY_MSG_FUZZ_FLAGS));
    PARTY_MSG_FUZZ_CHECK(!(context->flags & ~PARTY_CONTEXT_CHOICES_CACHED));
    PARTY_MSG_FUZZ_CHECK(client->entryState <= 0xFF);
    // The lock is held once for having entered (441 to 442) and once for an entry state (473).
    const uint32_t reasons = ((client->flags & PARTY_FLAG_ENTERED) ? 1 : 0) + (client->entryState ? 1 : 0);
    PARTY_MSG_FUZZ_CHECK(client->m_membershipLockRefCount == reasons);
    PARTY_MSG_FUZZ_CHECK(PartyCliIsBusy() == (reasons != 0));
    PARTY_MSG_FUZZ_CHECK(PartyCliIsLeader() == ((client->flags & PARTY_FLAG_LEADER) != 0) &&
                         PartyCliTestFlag10() == ((client->flags & PARTY_FLAG_MODE) != 0) &&
                         PartyCliTestFlag40() == ((client->flags & PARTY_FLAG_ENTERED) != 0) &&
                         PartyCliTestFlag100() == ((client->flags & PARTY_FLAG_MARKED) != 0) &&
                         PartyCliHasEntryState() == (client->entryState != 0) &&
                         PartyCliTestEntryState() == (client->entryState == 3 || (client->entryOptions & 1)));

    PARTY_MSG_FUZZ_CHECK(client->parties.Count() <= 0x10000);
    PARTY_MSG_FUZZ_CHECK(client->parties.Count() == 0 || !client->parties[0]);
    for (uint32_t id = 0; id < client->parties.Count(); ++id)
        if (const Party* party = client->parties[id]) PartyMsgFuzzCheckParty(client, id, party);
    if (const Party* own = client->m_partyClient)
        PARTY_MSG_FUZZ_CHECK(own->partyId < client->parties.Count() && client->parties[own->partyId] == own);
    PARTY_MSG_FUZZ_CHECK(PartyCliGetOwnPartyId() ==
                         (client->m_partyClient ? client->m_partyClient->partyId : 0));
    if (const Party* building = client->m_partyBuilding) {
        PARTY_MSG_FUZZ_CHECK(building->partyId && !building->link.IsLinked());
        PARTY_MSG_FUZZ_CHECK(building->partyId >= client->parties.Count() ||
                             client->parties[building->partyId] != building);
    }

    PARTY_MSG_FUZZ_CHECK(PartyMsgFuzzCheckInviteList(client, client->invitesReceived.Head(), true) ==
                         client->invitesReceivedCount);
    PARTY_MSG_FUZZ_CHECK(PartyMsgFuzzCheckInviteList(client, client->invitesSent.Head(), false) ==
                         client->invitesSentCount);
    TArray<uint32_t> ids;
    PartyCliGetInvitesReceived(&ids);
    PartyCliGetInvitesSent(&ids);
    PARTY_MSG_FUZZ_CHECK(ids.Count() == client->invitesReceivedCount + client->invitesSentCount);

    // The battle guide: every entry under its own id, named with a terminated text; the walk ends.
    for (uint32_t id = 0; id < client->battles.Count(); ++id) {
        const PartyBattleEntry* battle = client->battles[id];
        if (!battle) continue;
        PARTY_MSG_FUZZ_CHECK(battle->battleId == id && PartyCliGetBattle(id) == battle);
        PartyMsgFuzzText(battle->name, PARTY_BATTLE_NAME_MAX);
    }
    unsigned cursor = 0, walked = 0;
    while (const PartyBattleEntry* battle = PartyCliNextBattle(&cursor)) {
        PARTY_MSG_FUZZ_CHECK(PartyCliGetBattle(battle->battleId) == battle && cursor == battle->battleId + 1);
        PARTY_MSG_FUZZ_CHECK(++walked <= client->battles.Count());
    }

    PARTY_MSG_FUZZ_CHECK(context->choiceMissions.Count() <= PARTY_MISSION_CHOICES_MAX);
    PARTY_MSG_FUZZ_CHECK(context->choiceTriples.Count() <= 3 * PARTY_MISSION_CHOICES_MAX &&
                         context->choiceTriples.Count() % 3 == 0);
    if (!(context->flags & PARTY_CONTEXT_CHOICES_CACHED))
        PARTY_MSG_FUZZ_CHECK(!context->choiceMissions.Count() && !context->choiceTriples.Count());

    // The recent players: each listed once; the newest first, each an own player's entry or none.
    for (unsigned i = 0; i < client->recentPlayers.Count(); ++i)
        for (unsigned j = 0; j < i; ++j)
            PARTY_MSG_FUZZ_CHECK(client->recentPlayers[i] != client->recentPlayers[j]);
    for (unsigned i = 0; i < client->recentPlayers.Count(); ++i)
        if (const PartyPlayer* player = PartyCliGetRecentPlayer(i))
            PARTY_MSG_FUZZ_CHECK(PartyCliFindPlayer(0, player->playerId, nullptr));
    PARTY_MSG_FUZZ_CHECK(!PartyCliGetRecentPlayer(client->recentPlayers.Count()));

    PartyMsgFuzzCheckSearch(&context->search);
}

// After PartyCliReset: no party, battle, listing or lock is left.
void PartyMsgFuzzCheckEmpty() {
    PartyMsgFuzzCheck();
    const PartyCliContext* context = PartyCliGetContext();
    const PartyClient* client = &context->client;
    PARTY_MSG_FUZZ_CHECK(!client->flags && !client->entryState && !client->m_membershipLockRefCount);
    PARTY_MSG_FUZZ_CHECK(!client->m_partyClient && !client->m_partyBuilding && !client->parties.Count());
    PARTY_MSG_FUZZ_CHECK(!client->battles.Count() && !client->recentPlayers.Count());
    PARTY_MSG_FUZZ_CHECK(client->invitesReceived.Empty() && client->invitesSent.Empty());
    PARTY_MSG_FUZZ_CHECK(!client->invitesReceivedCount && !client->invitesSentCount);
    PARTY_MSG_FUZZ_CHECK(!context->flags && !context->search.listings.Count());
}

// The character module's call a read's byte chooses.
void PartyMsgFuzzCharCall(uint8_t byte) {
    const uint32_t partyIndex = (byte >> 3) & 7;
    const uint32_t agent = PARTY_MSG_FUZZ_MINION_AGENT + (byte & 7);
    switch (byte >> 6) {
    case 0:
        PartyCliAddMinion(partyIndex, agent);
        break;
    case 1:
        PartyCliRemoveMinion(partyIndex, agent);
        break;
    case 2:
        if (const PartyPlayer* player = PartyCliGetPlayer(0, byte & 7))
            PartyCliSetPlayerValue(player->playerId, partyIndex);
        break;
    default:
        break;
    }
}

} // namespace

int PartyMsgFuzzOneInput(const uint8_t* data, size_t size) {
    static const bool s_ready =
        (FuzzArchiveOpen("PartyMsgFuzz"), FuzzFrameStart(PartyMsgFuzzStarted), atexit(PartyMsgFuzzStop),
         MsgChannelRegister(MSG_CHANNEL_GAME, nullptr, nullptr, 0, PARTY_SRV_RECV, PARTY_SRV_RECV_COUNT),
         true);
    (void)s_ready;
    if (size < 2 || size > 16384) return 0;
    const unsigned readCount = data[0] & 0xF;
    const bool resetAfterFirst = data[0] & 0x10;
    const bool charCalls = data[0] & 0x20;
    if (size < 1 + (size_t)readCount) return 0;
    const uint8_t* steps = data + 1;
    const uint8_t* stream = steps + readCount;
    const uint8_t* end = data + size;

    PropContext* process = PropContextGet();
    PropContext* prop = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(prop);
    PartyMsgFuzzCheckEmpty();
    MsgConn* conn = MsgConnAlloc(nullptr, MSG_CHANNEL_GAME, nullptr);
    FuzzDispatchInReads(conn, steps, readCount, stream, end, [&](unsigned i, int ok) {
        PartyMsgFuzzCheck();
        if (!ok) return false;
        if (i == 0 && resetAfterFirst) {
            PartyCliReset();
            PartyMsgFuzzCheckEmpty();
        }
        if (charCalls && i < readCount) {
            PartyMsgFuzzCharCall(steps[i]);
            PartyMsgFuzzCheck();
        }
        return true;
    });
    MsgConnDestroy(conn, false, 0);
    PartyCliReset();
    PartyMsgFuzzCheckEmpty();
    PropContextSet(process);
    PropContextDestroy(prop); // the party state's destroyer
    return 0;
}
