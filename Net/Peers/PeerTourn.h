// PeerTourn.h: what the game-server peer plays of the tournament schedule: the table in one batch (367, one
// 369 per tournament, 368), a tournament changed (372) or withdrawn (370), the player's instance as the
// tournament's note (373), and each instance's party list when the client asks for it (150 {tournament,
// instance, value} answered with one 376 per party and 377 {tournament, instance, value}). Every record along
// the client's own descriptions, its fields where the client's tournament windows read them. Test support:
// never linked into the client.
#pragma once

#include "Net/Peers/PeerGame.h"

#include <cstdint>
#include <string>
#include <vector>

// A tournament as the windows show it; times in seconds from the moment the record is sent.
struct PeerTournRecord {
    uint32_t id;     // below 1,024
    uint32_t type;   // 0 or 1 (a byte)
    uint32_t mapRule; // 1 maps of mission type 4, 0 type 15, other any (a byte)
    uint32_t nameText, descriptionText;
    uint32_t startIn, secondIn, thirdIn; // seconds from now: start, second and third time
    uint32_t n1, periodKind, n2;         // the schedule numbers and the period kind (bytes)
    uint32_t instances, detail1, detail2, prize, ticketCount; // 16 bits each
    uint32_t ticketType; // below 32 (a byte)
    uint32_t period;     // 0-5 (a byte)
};

// A party of an instance.
struct PeerTournParty {
    std::u16string name, tag; // 31 and 4 characters are kept
    int32_t opponent;         // index in the instance; -1 none
    uint32_t status;          // 1-13
    uint32_t group;           // not 0: group 1
    uint32_t scoreA[6], scoreB[6]; // A: bytes but A2 and A3 (16 bits); B: bytes, B2 and B3 16 bits, B4 and B5 32
    uint32_t bonus;
};

// 367, one 369 per record, 368: the table replaced as a whole.
std::vector<PeerGameStep> PeerTournTable(const std::vector<PeerTournRecord>& records, uint32_t timeMs = 0);
PeerGameStep PeerTournReplace(const PeerTournRecord& record, uint32_t timeMs = 0); // 372
PeerGameStep PeerTournRemove(uint32_t id, uint32_t timeMs = 0);                    // 370 {id}
// 373 {id, instance, kind 2, no name}: the player plays in that instance.
PeerGameStep PeerTournOwnInstance(uint32_t id, uint32_t instance, uint32_t timeMs = 0);
// One 376 per party in order, then 377 {id, instance, value}.
std::vector<PeerGameStep> PeerTournParties(uint32_t id, uint32_t instance, uint32_t value,
                                           const std::vector<PeerTournParty>& parties, uint32_t timeMs = 0);

// The parties the peer answers for an instance (replacing those kept for it), with the value its 377
// carries (not 0: the client reads 0 as "none arrived"). Installs the answer to 150 on peer. Any thread.
void PeerTournSetParties(PeerGame* peer, uint32_t id, uint32_t instance, const std::vector<PeerTournParty>& parties,
                         uint32_t value = 1);
// The answer to one 150's decoded record (its id, then one word per field): the instance's parties, or
// nothing for an instance without any set. Any thread.
std::vector<PeerGameStep> PeerTournAnswer(const std::string& record);
// Forgets every instance's parties.
void PeerTournClear();
