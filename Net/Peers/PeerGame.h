// PeerGame.h: the game server as a test peer: takes the client's 64-byte hello (its session key and character id
// checked against the account the account peer serves; each login told to a callback), runs the server end of the
// encrypted connection on channel 0, keeps the game messages the client sends (the trade requests 0 to 7, 8 to 13, the
// character messages 14 to 98, 192 and 193, the chat line 100, the item messages 101 to 135, the mission messages 136
// to 150, the party requests 152 to 178 and the guild requests 179 to 191 and the cut-scene skip request 99, by the
// client's own descriptions), answers the feat and watchable-match requests (141, 143), a character creation (139)
// with the new character (392, or 395 with a refusal code) and any client message a test
// scripts an answer for and each guild request (179 to 191) with 306, sends 10 to 14 when a test asks and plays timed
// scripts of the agent messages (30 to 47), the trade messages (0 to 9), the account messages (15 to 29), the character
// messages (48 to 253), the chat forward (262), the gadget messages (263 to 277), the cut-scene messages (254 to 261),
// the guild messages (278 to 308), the item messages (309 to 365), the mission messages the client handles and the
// party messages (434 to 486). Test support only: never linked into the client.
#pragma once

#include "Net/Peers/PeerAuth.h"
#include "Net/Peers/PeerBattle.h"
#include "Net/Peers/PeerTradeRelay.h"

#include <cstdint>
#include <string>
#include <vector>

struct PeerGameOptions {
    PeerServerOptions server; // how the handshake is answered
    // Called on an I/O worker, under the peer's lock, for every hello that held: the character logged in.
    // Null: none.
    void (*onLogin)(const PeerAuthCharacter* character);
};

struct PeerGame;
// account: the login's session key and the characters whose ids the hello may carry (copied). Several
// clients, one connection each, may be logged in at once; the calls below that send use the newest.
PeerGame* PeerGameCreate(const PeerKeyMaterial* material, const PeerAuthAccount* account,
                         const PeerGameOptions* options);
// Takes hellos of account too (copied): the session key names the account, the character id one of its
// characters. Any thread.
void PeerGameAddAccount(PeerGame* peer, const PeerAuthAccount* account);
void PeerGameDestroy(PeerGame* peer); // after its listener
// The chat relay. Every line a client says (100 {value, line} whose first character names a comm type: "!" 3,
// "%" 0, "@" 9, "#" 11, "$" 12) goes at once to every other client whose hello held, as the coded text 93 (text
// 2729 with the line after its designator as the literal, characters below 10 left out, in pieces of 121)
// and 96 {comm type, the sender's character name, no tag}; with echo on, to the sender too (null and off at
// first). A whisper ("\"Name,text") goes to auth (PeerAuthDeliverWhisper; nowhere while null); commands and
// lines without a designator go nowhere. Any thread; auth outlives the peer's connections.
void PeerGameSetWhisperPeer(PeerGame* peer, PeerAuth* auth);
void PeerGameSetChatEcho(PeerGame* peer, bool echo);
PeerEntry PeerGameEntry(PeerGame* peer);

unsigned PeerGameHellos(PeerGame* peer);   // hellos whose key and character held
unsigned PeerGameRefused(PeerGame* peer);  // hellos refused (connection closed)
std::string PeerGameHello(PeerGame* peer); // the newest hello's 64 bytes, as they came
// What it received, in order: the message ids, and per id the last message decoded (its record of the
// description's full size: u32 fields, strings as UTF-16 blocks, blobs as bytes, lists as their count and
// room; a text's room past its terminator and a list's past its count zeroed); empty for an id not received.
std::vector<uint32_t> PeerGameReceived(PeerGame* peer);
std::string PeerGameLast(PeerGame* peer, uint32_t id);
// Sends on the newest encrypted connection: words as the message layer's array form. false when none.
bool PeerGameSendArray(PeerGame* peer, const std::vector<unsigned_ptr>& words);

// One step of a timed script: at timeMs after the script's start, either one of the agent messages 30 to 47
// in the message layer's array form (its id, then one word per value; floats as their bit patterns), or one
// of the character server messages 48 to 253, the item server messages 309 to 365 or the mission server
// messages the peer plays (above) as its decoded record (words empty; PeerCharRecord builds one).
struct PeerGameStep {
    uint32_t timeMs;
    std::vector<uint32_t> words;
    std::string record;
};

// Builds the decoded record of a game module's server message (or a played mission message) along the
// client's own description of it (Vq/Char/CharMsg.h, Vq/Item/Cli/ItCliMsg.h, Vq/Mission/Cli/MissionCliMsg.h):
// one call per field in the description's order, each repetition of a repeat its fields again after Repeat. A
// call of the wrong kind, an id without a description or a field left out makes a step with neither words nor
// record, which PeerGameScriptStart refuses; so do a text without room for its terminator, a list or repeat
// count above its room and a value wider than its field, all kept as given.
class PeerCharRecord {
public:
    explicit PeerCharRecord(uint32_t id);
    PeerCharRecord& Word(uint32_t value); // an agent, uint8, uint16 or uint32 field
    PeerCharRecord& Float(float value);   // a uint32 field carrying a float's bits
    PeerCharRecord& Pair(float x, float y);
    PeerCharRecord& Triple(float x, float y, float z);
    PeerCharRecord& Text(const std::u16string& text);
    PeerCharRecord& Block(const std::vector<uint8_t>& bytes);    // bytes[N]: at most N, zero-padded
    PeerCharRecord& Words(const std::vector<uint32_t>& values);  // uint32[<=N]
    PeerCharRecord& Halves(const std::vector<uint16_t>& values); // uint16[<=N]
    PeerCharRecord& Bytes(const std::vector<uint8_t>& values);   // uint8[<=N]
    PeerCharRecord& Repeat(uint32_t count);
    // The step at timeMs: the record at the description's full size (a repeat's room: its count's
    // repetitions, as the encoder takes it).
    PeerGameStep Step(uint32_t timeMs) const;

private:
    // The next field command, which must be of type; false (the build spoilt) when it is not.
    bool Take(uint32_t type, uint32_t* cmd);
    void Put(const void* data, size_t bytes);

    const uint32_t* m_cmds = nullptr;
    unsigned m_count = 0;
    unsigned m_next = 1;
    unsigned m_repeatFirst = 0; // the first command of a repetition; 0 outside a repeat
    size_t m_repeatAt = 0;      // where the repetitions start in the record
    uint32_t m_repetitions = 0; // the count Repeat gave
    std::string m_record;
    bool m_spoilt = false;
};

// Starts playing script (copied) on the newest encrypted connection, its time 0 at nowMs of whatever
// millisecond clock the caller keeps; a script still playing is dropped. false, with an Error line and
// nothing started, when there is no connection, a step is neither an agent message of its word count nor a
// character or item record its description can carry (size, counts, text terminators, field widths), or the
// steps' times go back.
bool PeerGameScriptStart(PeerGame* peer, const std::vector<PeerGameStep>& script, uint32_t nowMs);
// Sends, in order and in one flush, the steps due by nowMs (signed difference) that were not sent yet,
// encoded with the client's own descriptions (words as the array form, records as the record form). The steps
// still to come; 0 once the script ended, or when the connection went (which ends it). Then the clock's time
// messages (PeerGameSetClock).
unsigned PeerGameScriptRun(PeerGame* peer, uint32_t nowMs);
// The answers to the client's requests, replacing those set before (none at first): to a feat request
// (141 {id, subkey}) the entries of entries (402 records) of that id and subkey in order, then 403 {id,
// subkey}; to a watchable-match request (143) every match of entries (413 records) in order, then 414. Each
// answer goes out at once on the connection the request came on. false, with an Error line and the answers
// unchanged, when a step is not a record of that message its description carries.
bool PeerGameSetFeats(PeerGame* peer, const std::vector<PeerGameStep>& entries);
bool PeerGameSetObserveList(PeerGame* peer, const std::vector<PeerGameStep>& entries);
// The answer to a client message: whenever the client sends requestId, the steps of answer (their times
// ignored) go out at once, in order, on the connection it came on (before the peer's own answer to a feat or
// watchable-match request), and the party, party search and battle services do not see the message (no
// answer of theirs goes beside it). Replaces the answer set before; an empty answer removes it. false,
// with an Error line and the answers unchanged, when a step is not a message the peer plays.
bool PeerGameSetAnswer(PeerGame* peer, uint32_t requestId, const std::vector<PeerGameStep>& answer);
// A computed answer to a client message: whenever the client sends requestId, respond (called on an I/O
// worker under the peer's lock) gets the message's decoded record (as PeerGameLast gives it) and returns the
// steps (times ignored) that go out at once on the connection it came on, after a scripted answer (not for a
// creation session's travel 177, which has its redirect of its own). Null removes it. The goods a trader of
// that connection keeps (PeerGameSetTrader) follow the item messages of both answers.
typedef std::vector<PeerGameStep> (*PeerGameResponder)(const std::string& record);
void PeerGameSetResponder(PeerGame* peer, uint32_t requestId, PeerGameResponder respond);
// As PeerGameSetResponder, respond also told the character whose hello the asking connection held; one
// replaces the other's answer to requestId.
typedef std::vector<PeerGameStep> (*PeerGameCharResponder)(const std::u16string& character, const std::string& record);
void PeerGameSetCharResponder(PeerGame* peer, uint32_t requestId, PeerGameCharResponder respond);
// Told, on an I/O worker under the peer's lock, each record the party and trade services send a client (the
// decoded record, as PeerCharRecord builds it) with the character whose hello the client's connection held, so
// that what a test server keeps of an account can follow a trade. Null (at first): none. Any thread.
typedef void (*PeerGameTold)(const std::u16string& character, const std::string& record);
void PeerGameSetTold(PeerGame* peer, PeerGameTold told);
// The result code (a byte) the peer answers every guild request (179 to 191) with, in 306 {the request's
// value, code} sent at once on the connection the request came on, before the answers set for the request;
// 0 until set.
void PeerGameSetGuildResult(PeerGame* peer, uint32_t code);
// A hello that names an account's session key and holds the account peer's creation ticket as its first value
// (PEER_AUTH_CREATION_TICKET, whatever character id it carries) opens a creation session: no
// login call; once its connection is up the client is told the map information (409 {player 1, mission 0, a
// game map}) and its ready (145) is answered with 394, on which it opens its creation screen. Once the character is made and
// played, the session's party travel (177) is answered with 421, which sends the client on to that mission at
// the account's game address (where its hello names the new character).
// The creation session's end: a character creation (139 {name, appearance, 0, flags}) is answered with 395
// {code} (the name refused) while code is nonzero, else (0, at first) with the new character: 392 {id, name,
// value 0, its summary (PeerSummaryWrite: the request's appearance word, chapter 1, the rest a new summary's)},
// its id's first byte 0xC0 and its second the count of characters the peer created so far. The new character
// joins the account whose session the connection's hello named, so that a later hello may carry its id. Any
// thread.
void PeerGameSetCreateRefusal(PeerGame* peer, uint32_t code);
// The account peer that learns every character 139 made (PeerAuthAddCharacter), so that its selection and play
// (record 35) take the new name; null (at first): none. Any thread; auth outlives the peer's connections.
void PeerGameSetCreatePeer(PeerGame* peer, PeerAuth* auth);
// The party protocol. The newest connection whose hello named character (encrypted) plays as player (a 16-bit
// id, not 0) and leads a party of its own: every party before it is built at it (466, 459 with bit 1 for a
// ready player, 450, 447, 467), its party at every such client, and it is told its party by 434 {party, 1}.
// From then on its requests are answered to every client that plays so (parties get ids from 1, in order):
// 160 {player} and 161 {name} from a leader invite the named player's party (452 to the inviting party, 453
// to the invited, none twice, none to the own party); 156 {party} from the invited leader merges its players
// and heroes into the inviting party (459, 450, 434 {party, 0} to each, 464 and 451 for the old party, its
// henchmen cleared by 449; the invitation ended by 457 and 455, every other of the old party's by 454 and
// 456); 158 {party} and 157 {party} end an invitation (454 to the inviting party, 456 to the invited); 162
// (in a party of two or more players) and a leader's 169 {player} move the player and its heroes out (451,
// 464) into a party of its own, as at the start, a leader's leaving making the next player leader (458 {1},
// the party's invitations ended); 155 {value} from a leader gives its party 446 {value != 0}; 175 {value}
// gives 465 {party, player, value != 0}; the hero requests 30 and 31 {hero} add and remove the sender's hero
// (450 {party, player, its agent (PeerParty.h), hero, 0}, 451); a leader's 159 {agent} brings a henchman set
// below into the party (447 {party, agent, name, 0, 0}, once in all parties), 168 {agent} takes a henchman
// (448) or a hero (451) out. A request the party's state does not allow is answered with nothing; a client
// that goes leaves its party. Mission choices (154 -> 471) are a scripted answer (PeerGameSetAnswer). false,
// with an Error line and nothing sent, when no such connection is up or it or player plays already.
bool PeerGameSetPartyPlayer(PeerGame* peer, const std::u16string& character, uint32_t player);
// An agent a leader's 159 may bring in as a henchman named name (cut to 19 characters). Any thread.
void PeerGameSetPartyHenchman(PeerGame* peer, uint32_t agent, const std::u16string& name);
// An agent the outpost offers to party leaders as a henchman (the party search's henchman page): announced by
// 113 {agent} to every client that plays a party player now and to each that does later, once per agent. Any
// thread.
void PeerGameAddSearchHenchman(PeerGame* peer, uint32_t agent);
// A hero of the account whose character is named character (its pages list it): 116 {hero, level, primary,
// secondary, ..., name (empty: the hero's standard name)} to that character's client when it plays a party
// player, now or once it does; once per hero. Any thread.
void PeerGameAddSearchHero(PeerGame* peer, const std::u16string& character, uint32_t hero, uint32_t level,
                           uint32_t primary, uint32_t secondary, const std::u16string& name);
// The battles offered to the party of the newest encrypted connection (CPeerBattles::Offer, replacing an
// earlier offer), or those of one tournament withdrawn (439 each); that connection's 164 and 153 are answered
// as PeerBattle.h says. false, with nothing sent, when no connection is up, the offer is refused (an Error
// line) or no battle of the tournament was offered. Any thread.
bool PeerGameOfferBattles(PeerGame* peer, const std::vector<PeerBattleOffer>& battles);
bool PeerGameWithdrawBattles(PeerGame* peer, uint32_t tournamentId);
// From now on (tickMs 0: never) the server's clock goes on between the scripts' time messages: each
// PeerGameScriptRun, after the script's due steps, sends 30 {ms since then} on every connection a script told
// the time (30 or 31) whose last time message is tickMs or more ago by its nowMs.
void PeerGameSetClock(PeerGame* peer, uint32_t tickMs);
// From now on the client's movement orders of the controlled character are answered at once with the
// movement of agent (0: not answered): 61 {x, y, plane, direction x, y, code} with 41 to the position plus the
// direction, 62 {x, y, plane} with 41 to the point, 71 {x, y, plane} with 40 (stop) and 72 {x, y, plane} with
// 44 (placed at the point).
void PeerGameSetMovementAgent(PeerGame* peer, uint32_t agent);
// The map the clients share. The character's client (its newest encrypted connection) entered the map as
// agent: every other client in the map gets seen (steps the peer plays, times ignored; PeerCharSeenScript
// shows a player's character) and the entering client each one's own. From then on its movement orders are
// answered with agent's movement (in place of the movement agent's), which goes to the other clients in the
// map too, and when its connection goes they are told the agent left (33). false, with an Error line and
// nothing sent, when no connection of that character is up, it entered already, agent is 0 or a step is not
// a message the peer plays. Any thread.
bool PeerGameEnterMap(PeerGame* peer, const std::u16string& character, uint32_t agent,
                      const std::vector<PeerGameStep>& seen);
// The trades between the clients in the map (PeerTradeRelay.h). The newest connection of character, entered
// in the map, trades as player with its agent, and the peer keeps its account's goods: its inventory's gold
// (a trade's gain told by 320 {inventory, gold}, its loss by 335) and the items it carries: a trade request (73) on
// another trader's agent opens a session at both (5 {the other's player} to the asking client, 0 {the asking
// player} to the asked), each side's items (2 -> 4, whole carried items only) and gold (3 -> 3, no more than it
// keeps) reach the other, 6 withdraws the offer (7 at the other), 4 takes back an acceptance, 7 accepts both
// submitted offers when each receiving bag has room, and once both accepted the gold moves (320 or 335), the
// session ends (9 at each) and each offered item moves: at its giver 333 {inventory, item} and 349 {0, item},
// at the other its 353 record and 318 {inventory, item, receiving bag, slot}; 1 ends it at both (9). Every
// request 1 to 7 is answered 1 {0} done or 1 {1} refused; a client that goes ends its partner's session (9).
// false, with an Error line, when no such connection entered the map or it or player trades already.
bool PeerGameSetTrader(PeerGame* peer, const std::u16string& character, uint32_t player, uint32_t inventory,
                       const PeerTradeGoods& goods);
// The gold the peer keeps for character's account; 0 when it does not trade.
uint32_t PeerGameTraderGold(PeerGame* peer, const std::u16string& character);
// The ids of the items character's account carries, in the order it came by them; empty when it does not trade.
std::vector<uint32_t> PeerGameTraderItems(PeerGame* peer, const std::u16string& character);
// Closes the newest connection from the server's side. false when none.
bool PeerGameClose(PeerGame* peer);
// Whether an encrypted connection is up (a login comes with the hello, before it is).
bool PeerGameConnected(PeerGame* peer);
