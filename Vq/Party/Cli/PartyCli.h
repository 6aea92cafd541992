// PartyCli.h: the party module: the client's copy of the parties of the current map (the own party and the
// others, with their players, NPC members, owned members and minions), the invitations between them, the
// battle guide and the party-search board, as the game server reports them; the accessors the party, HUD and
// map windows read, the requests they send, and the receive rows of the party messages.
//
// Everything runs on the game thread and reads the state of the current property context (slot 19); with no
// party state every accessor answers "none" and every request does nothing. A party index of 0 is the own
// party; any other value is a party id. Pointers the accessors return stay valid until the next party message
// or reset.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"
#include "Net/Msg/Msg.h"

#include <cstdint>

// ---- Flags and limits

constexpr uint32_t PARTY_FLAG_ENTER_PENDING = 0x1;
constexpr uint32_t PARTY_FLAG_CANCEL_PENDING = 0x2;
constexpr uint32_t PARTY_FLAG_REQUEST_PENDING = 0x4;
constexpr uint32_t PARTY_FLAG_ENTRY_ACTIVE = 0x8;
constexpr uint32_t PARTY_FLAG_MODE = 0x10;
constexpr uint32_t PARTY_FLAG_REDIRECT = 0x20;
constexpr uint32_t PARTY_FLAG_ENTERED = 0x40;
constexpr uint32_t PARTY_FLAG_LEADER = 0x80;
constexpr uint32_t PARTY_FLAG_MARKED = 0x100;
constexpr uint32_t PARTY_FLAGS_PENDING =
    PARTY_FLAG_ENTER_PENDING | PARTY_FLAG_CANCEL_PENDING | PARTY_FLAG_REQUEST_PENDING;

// Result codes the client's own gates produce; the server's codes index the same text table.
constexpr uint32_t PARTY_RESULT_BUSY = 2;     // another request of the kind is outstanding
constexpr uint32_t PARTY_RESULT_NOT_NOW = 43; // not allowed in the current state
constexpr uint32_t PARTY_RESULT_LEADER_ONLY = 56;
constexpr uint32_t PARTY_RESULT_OK = 81;       // allowed; also the count of result codes with a text
constexpr uint32_t PARTY_NOTICE_CODES = 8;     // notice codes of 485 and 486 with a text
constexpr uint32_t PARTY_RESULT_KIND_CODE = 8; // the second word of UI_MSG_PARTY_REQUEST_RESULT: a code

constexpr unsigned PARTY_BATTLES_MAX = 20;     // battle-list slots past which 435 and 437 are ignored
constexpr unsigned PARTY_LIST_MAX = 64;        // players, NPC, owned members and minions a party keeps
constexpr unsigned PARTY_NPC_NAME_CHARS = 20;  // with the terminator
constexpr unsigned PARTY_BATTLE_NAME_MAX = 32; // with the terminator
constexpr unsigned PARTY_LISTING_TEXT_CHARS = 32;
constexpr unsigned PARTY_LISTING_NAME_CHARS = 20;

// ---- Records

struct PartyPlayer {
    uint32_t playerId;
    uint32_t value; // PartyCliSetPlayerValue's; 0 on arrival
    uint32_t flags; // bit 0: 462/463; bit 1: the player option (459, 465); bit 2: 461/460
};
struct PartyNpcMember {
    uint32_t agentId;
    wchar name[PARTY_NPC_NAME_CHARS]; // terminated
    uint32_t a, b;
};
struct PartyOwnedMember {
    uint32_t agentId;
    uint32_t ownerId; // a player id
    uint32_t hero;    // the hero number; 0 none
    uint32_t zero[2];
    uint32_t value;
};
// A roster row: slot is the row's own position; kind 0 a player (id a player id), 1 an agent.
struct PartyMember {
    uint32_t slot;
    uint32_t kind;
    uint32_t id;
};
constexpr uint32_t PARTY_MEMBER_PLAYER = 0;
constexpr uint32_t PARTY_MEMBER_AGENT = 1;

struct PartyBattleEntry {
    uint32_t battleId; // its slot in the battle list
    uint32_t type;     // 0..10
    wchar name[PARTY_BATTLE_NAME_MAX];
    uint32_t value;
    uint32_t number;
    uint32_t tournamentId; // 0: none
};

// A party-search listing (message 478).
struct PartySearchEntry {
    uint32_t searchId;
    uint32_t category;
    uint32_t stateB;
    uint32_t district; // the listing party's district instance
    uint32_t byteC;
    uint32_t size;
    uint32_t byteD;
    wchar description[PARTY_LISTING_TEXT_CHARS];
    wchar leaderName[PARTY_LISTING_NAME_CHARS];
    uint32_t bytes[3];
    uint32_t number;
};

// The mission choices of message 471 as UI_MSG_PARTY_MISSION_CHOICES carries them.
struct PartyMissionChoices {
    const TArray<uint32_t>* missions; // mission ids
    const TArray<uint32_t>* triples;  // three words per choice
};

// ---- UI records (the parameter of the party UI messages; valid during the broadcast)

struct PartyUiWord { // {value}
    uint32_t value;
};
struct PartyUiWords2 { // {a, b}
    uint32_t a, b;
};
struct PartyUiWords3 { // UI_MSG_PARTY_NEWEST {player, value, removed player}
    uint32_t a, b, c;
};
struct PartyUiWords4 { // UI_MSG_PARTY_HERO_REMOVED {party, agent, owner, hero}
    uint32_t a, b, c, d;
};
struct PartyUiEntry { // {party (0: own), entry}
    uint32_t party;
    const void* entry;
};
struct PartyUiCode { // the display of a code: {code, coded text or null}
    uint32_t code;
    const wchar* text;
};
struct PartyUiResult { // UI_MSG_PARTY_REQUEST_RESULT {code, PARTY_RESULT_KIND_CODE or notice code, text}
    uint32_t code;
    uint32_t kind;
    const wchar* text;
};
struct PartyUiEntryText { // UI_MSG_PARTY_ENTRY_TEXT {coded text, flag, value}
    const wchar* text;
    uint32_t flag;
    uint32_t value;
};
struct PartyUiText { // UI_MSG_NOTICE_TEXT {coded text}
    const wchar* text;
};
struct PartyUiListing { // UI_MSG_PARTY_LISTING_ADDED / _CHANGED {listing, change mask}
    const PartySearchEntry* listing;
    uint32_t change;
};

// ---- State

uint32_t PartyCliGetOwnPartyId(); // 0 when none
bool PartyCliHasObservedParties(); // a party other than the own one is held (what an observer watches)
bool PartyCliIsLeader();
bool PartyCliIsBusy(); // the membership lock is held
bool PartyCliTestFlag10();
bool PartyCliTestFlag40();
bool PartyCliTestFlag100();
bool PartyCliHasEntryState();
bool PartyCliTestEntryState(); // entry state 3, or bit 0 of the entry options

// ---- Members (null or 0 for a missing party or an index past the end)

unsigned PartyCliGetPlayerCount(uint32_t partyIndex);
const PartyPlayer* PartyCliGetPlayer(uint32_t partyIndex, unsigned i);
bool PartyCliFindPlayer(uint32_t partyIndex, uint32_t playerId, unsigned* position); // position may be null
unsigned PartyCliGetNpcMemberCount(uint32_t partyIndex);
const PartyNpcMember* PartyCliGetNpcMember(uint32_t partyIndex, unsigned i);
bool PartyCliFindNpcMember(uint32_t partyIndex, uint32_t agentId, unsigned* position); // position may be null
unsigned PartyCliGetOwnedMemberCount(uint32_t partyIndex);
const PartyOwnedMember* PartyCliGetOwnedMember(uint32_t partyIndex, unsigned i);
bool PartyCliFindOwnedMember(uint32_t partyIndex, uint32_t agentId, uint32_t* owner); // owner may be null
unsigned PartyCliGetMinionCount(uint32_t partyIndex);
const uint32_t* PartyCliGetMinion(uint32_t partyIndex, unsigned i);
uint32_t PartyCliGetExtraMemberCount(uint32_t partyIndex);
// The roster: players each followed by the owned members they own, then NPC members, then minions.
unsigned PartyCliGetMemberCount(uint32_t partyIndex);
const PartyMember* PartyCliGetMember(uint32_t partyIndex, unsigned slot);
const PartyMember* PartyCliFindMemberByAgent(uint32_t partyIndex, uint32_t agentId);
const PartyMember* PartyCliFindMemberByPlayer(uint32_t partyIndex, uint32_t playerId);
// Bit 1 of the player's flags; true for a missing party, false for a player not in it.
bool PartyCliTestPlayerOption(uint32_t partyIndex, uint32_t playerId);
// The i-th most recent player given a value (0 = newest), as the own party's entry; null when none.
const PartyPlayer* PartyCliGetRecentPlayer(unsigned i);

// ---- Invitations and battles

void PartyCliGetInvitesReceived(TArray<uint32_t>* partyIds); // appends, in list order
void PartyCliGetInvitesSent(TArray<uint32_t>* partyIds);
bool PartyCliIsPlayerInvited(uint32_t playerId); // among the players of a party the own party invited
// The next battle from *cursor that the mission module's tournaments allow, the cursor left after it; null at
// the end.
const PartyBattleEntry* PartyCliNextBattle(unsigned* cursor);
const PartyBattleEntry* PartyCliGetBattle(uint32_t battleId);

// ---- Calls of the character module

void PartyCliAddMinion(uint32_t partyIndex, uint32_t agentId); // makes the party record when missing
void PartyCliRemoveMinion(uint32_t partyIndex, uint32_t agentId);
void PartyCliSetPlayerValue(uint32_t playerId, uint32_t value); // own party only; 0 clears

// ---- Reset: the client left the game server; everything goes, nothing is posted.

void PartyCliReset();

// ---- Requests (channel 0). Nothing is sent without a game connection (logged once); a request flag is set
// only when its message went out.

void PartyCliSendEnter();                     // 152; gate: leader, not entered, nothing pending
void PartyCliSendLeave();                     // 153; gate: leader, entered, nothing pending
void PartyCliShowMissionChoices();            // 154, or the cached choices posted again
void PartyCliSetMode(uint32_t value);         // 155
void PartyCliAcceptInvite(uint32_t partyId);  // 156; leader; the party invited the own party
void PartyCliCancelInvite(uint32_t partyId);  // 157; leader; the own party invited the party
void PartyCliDeclineInvite(uint32_t partyId); // 158; leader; the party invited the own party
void PartyCliInviteAgent(uint32_t agentId);   // 159; leader
void PartyCliInvitePlayer(uint32_t playerId); // 160; leader
void PartyCliInviteByName(const wchar* name); // 161; leader; cut to 19 characters
void PartyCliLeave();                         // 162; only in a party of two or more
void PartyCliCancelEntry();                   // 163
void PartyCliJoinBattle(uint32_t battleId, const wchar* text); // 164; text cut to 63 characters
void PartyCliJoinBattleByTournament(uint32_t tournamentId);
void PartyCliEnterMission(uint32_t value); // 165
// 166, or 165 with value2 for mission MISSIONS.
void PartyCliEnterMissionChoice(uint32_t mission, uint32_t value, uint32_t value2);
void PartyCliRedirect();                                                // 167
void PartyCliKickAgent(uint32_t agentId);                               // 168; leader
void PartyCliKickPlayer(uint32_t playerId);                             // 169; leader
void PartyCliSetPlayerOption(uint32_t value);                           // 175
void PartyCliTravelGuildHall(const uint8_t placeId[16], uint32_t flag); // 176
void PartyCliTravel(uint32_t mission, uint32_t territory, uint32_t district, uint32_t language,
                    uint32_t flag);    // 177
void PartyCliTravel178(uint32_t flag); // 178

// ---- Party search

const PartySearchEntry* PartyCliGetSearchEntry(uint32_t searchId);
const PartySearchEntry* PartyCliSearchNext(unsigned* cursor);
uint32_t PartyCliGetSearchId();
bool PartyCliSearchTestSent(uint32_t searchId);
bool PartyCliSearchTestReceived(uint32_t searchId);
void PartyCliPostSearch(uint32_t kind, const wchar* text, uint32_t searchId); // 170; leader; cut to 31
void PartyCliSendSearch171();                                                 // 171; leader
void PartyCliSearchRequest(uint32_t searchId);                                // 172; the listing exists
void PartyCliSearchAnswer(uint32_t searchId);                                 // 173; the listing exists
void PartyCliSearchSend174(uint32_t value);                                   // 174; own search id set

// ---- Receive rows

// The party messages' receive rows with their handlers, in PARTY_SRV_MSGS's order (PartyCliMsg.h). Every
// handler answers 1; server data the state cannot take is logged at Error and dropped.
extern const MsgRecvDesc PARTY_SRV_RECV[];
extern const unsigned PARTY_SRV_RECV_COUNT;
