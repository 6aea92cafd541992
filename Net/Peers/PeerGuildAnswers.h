// PeerGuildAnswers.h: the game-server peer's guild: it keeps one guild (its record, the client's character
// and rank in it, the members, the alliance's other guilds, the message of the day, the invitations it sent
// the client) and answers each guild request the client sends, when the result the peer gives is 0 (done),
// with the change it makes: a member or guest invitation (181 kind 2 or 1) adds the named character as a
// member of type 1 or 2 (295); removing a guest or a member (184, 186) takes him out (296); 189 makes a
// member an officer (301 and 298); the leader's 179 hands the lead to an officer (who becomes type 5, the
// character an officer: 301 and 298 for both, then 285) and 180 makes an officer a member again; leaving
// (187) ends the membership (305); a new message of the day (190) is told back with its author (303);
// declining an invitation (183) removes it (292) and accepting one (182) removes it and lets the character
// join. For the alliance: the leading guild's leader removes a member guild from it (185, by index) or takes
// back a guild's invitation (191 kind 0, by name), a guild led by another leaves it (188): each 279 with the
// guild id that goes. 191 kind 2 takes back a member invitation (296). A request refused (a nonzero result),
// naming nobody the guild holds or asking what the guild's state does not allow gets no change. The 306 that
// carries the result goes first (PeerGame). Test support: never linked into the client.
#pragma once

#include "Net/Peers/PeerGame.h"

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

struct PeerGuildMember {
    std::u16string name;
    uint32_t type;   // 1 to 5
    uint32_t online; // the member's online status
};

// Another guild of the kept guild's alliance.
struct PeerGuildAlly {
    uint32_t index; // its index on the connection (not 0, not the kept guild's)
    uint8_t guid[16];
    std::u16string name, tag;
    uint32_t status;
    uint32_t rank; // in the alliance: 1 invited, 2 member, 3 its leader
};

struct PeerGuildSetup {
    uint32_t index; // the guild's index on the connection (not 0)
    uint8_t guid[16];
    std::u16string name, tag;
    uint32_t status;
    std::u16string player;                   // the client's character
    uint32_t rank;                           // its rank in the guild (3 once it joins by an invitation)
    std::vector<PeerGuildMember> members;    // beside the player
    std::u16string message, author;          // no 303 while the message is empty
    std::vector<PeerGuildAlly> allies;       // none: the kept guild leads an alliance of its own
    uint32_t faction = 4, factionPoints = 0; // 4: of no faction
    uint32_t cape[7] = {};                   // shown by the client from status 20
};

// Keeps guild (replacing what was kept, invitations dropped) with the client's character outside it (its
// invitations may let it join).
void PeerGuildKeep(const PeerGuildSetup& guild);
// Keeps guild (replacing what was kept, invitations dropped) and returns the messages that make the client a
// member: 289 with the guild's record, 280 {index, guid, rank}, 295 for the player and every member in order,
// 288 with each ally's record and 278 {index, guid, rank, 0} with its alliance entry, 303 when there is a
// message, then 284 (the guild's data complete).
std::vector<PeerGameStep> PeerGuildSeed(const PeerGuildSetup& guild);
// An invitation of the kept guild for the client's character (kind 1 guest, 2 member) from inviter: 291; kept
// until the client answers it.
PeerGameStep PeerGuildInvitation(uint32_t kind, const std::u16string& inviter, uint32_t valueA,
                                 uint32_t valueB);
// The result the peer gives every guild request (PeerGameSetGuildResult) and by which its answers change the
// guild (only 0 does); a null peer: only the answers learn it. Any thread.
void PeerGuildSetResult(PeerGame* peer, uint32_t code);
// The change one request's decoded record (as PeerGameLast gives it) makes; none for a record too short, of
// another id, refused or naming nothing the guild holds.
std::vector<PeerGameStep> PeerGuildAnswer(const std::string& record);
// Installs the answers to 179 to 191 as responders of peer (replacing any set for them) with the result 0.
void PeerGuildAnswersInstall(PeerGame* peer);

// ---- The guild vendor
// Its pages, and its answers to the requests they send, judged against the kept guild and the vendor model's
// gold (PeerVendorScript.h, which learns the gold each answer takes):
// - 54 {price, name, tag} founds the guild `founded` with the typed name and tag, the character its leader
//   (rank 5): 335 with the price, 289, 280, 295 and 284 as PeerGuildSeed gives them, 204 {8}; a name the peer
//   knows (the kept guild's, an ally's) is refused with reason 14;
// - 52 {price, service} buys a service offered at that price the guild does not own: 335, 204 {5};
// - 53 {0, faction, 5000} moves 5000 of the character's points of the page's faction (stat 1 for faction 0, 3
//   for faction 1) to the guild of that faction: 238 {stat, -5000}, 290 {index, faction, points}, 204 {6};
// - 56 {price, seven cape values} gives the guild its leader's cape: 335, 288 with the cape (status raised
//   to 20, from which the client shows it), 308, 204 {9}.
// Anything else the character may not do (no guild, or one already, a price other than the page's, gold or
// points short, a rank below 5, a service owned or not offered) is 198 {kind, 2} and changes nothing; a
// record too short or of another id gets nothing.
struct PeerGuildVendor {
    uint32_t registerPrice, tabardPrice;
    std::vector<std::pair<uint32_t, uint32_t>> services; // offered: service (1 to 14) and its price
    uint32_t owned;                                      // the services the guild owns (bit n: service n)
    uint32_t faction;                                    // the donation page's: 0 or 1
    uint32_t points;                                     // the character's points of that faction
    PeerGuildSetup founded;                              // what 54 founds (name and tag as typed)
};
constexpr uint32_t PEER_GUILD_NAME_TAKEN = 14; // 198's reason for a guild name in use
// Learns vendor (replacing what the peer held of it) and returns 238 {stat, points}: the character's points,
// on a client that has none of that stat.
PeerGameStep PeerGuildVendorLearn(const PeerGuildVendor& vendor);
// The vendor's pages of kinds (5, 6, 8 or 9; others are skipped), in that order, as the peer holds them now:
// 200 {5, offered, owned}, 201 {6, faction}, 195 {8, register price}, 195 {9, tabard price}.
std::vector<PeerGameStep> PeerGuildVendorPages(const std::vector<uint32_t>& kinds);
// The answer to one request's decoded record (as PeerGameLast gives it).
std::vector<PeerGameStep> PeerGuildVendorAnswer(const std::string& record);
uint32_t PeerGuildVendorOwned();  // the services the guild owns now
uint32_t PeerGuildVendorPoints(); // the character's faction points now
// Installs the answers to 52, 53, 54 and 56 as responders of peer. Any thread.
void PeerGuildVendorInstall(PeerGame* peer);
