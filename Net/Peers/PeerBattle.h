// PeerBattle.h: the game peer's battle offers: the battles a client's party may enter (436 to empty its list,
// 437 each but the last, 435 the last, which announces them), the battles of a tournament withdrawn (439),
// and the answers to the client's join (164) and leave (153) requests. Test support only; the game peer calls
// it under its lock.
#pragma once

#include "Net/Peers/PeerParty.h"

#include <cstdint>
#include <string>
#include <vector>

// One offered battle, as 435 carries it.
struct PeerBattleOffer {
    uint32_t battleId; // 1 to 19: the client keeps at most 20 slots and joins no battle 0
    uint32_t type;     // 0 to 10
    std::u16string name;
    uint32_t value;
    uint32_t number; // a byte
    uint32_t tournamentId;
};

class CPeerBattles {
public:
    // client's party is offered battles (replacing any earlier offer): 441 (the party entered) when it had
    // not entered yet, 436, then the battles in the given order, 437 each but the last and 435 the last, and
    // 438 when the last is of type 6 (which 435 leaves unannounced). false, with an Error line and nothing
    // sent, for a battle id of 0 or past 19, one id twice, a type past 10, a number past 255 or a name of 32
    // characters or more.
    bool Offer(const void* client, const std::vector<PeerBattleOffer>& battles,
               std::vector<PeerPartyOut>* out);
    // The offered battles of tournamentId go (439 each). false, with nothing sent, when none was offered.
    bool Withdraw(const void* client, uint32_t tournamentId, std::vector<PeerPartyOut>* out);
    // A request of client (id and its decoded record, u32 slots; a text at its full room). 164 {battle, name}
    // for an offered battle of an entered party: the party waits for it (473 {1, 0, ""}); for any other
    // battle, or before the party entered: 483 {43}. 153: an entered party leaves (442, its offers
    // forgotten); else 440 {43}. Other ids and records too short: nothing.
    void Take(const void* client, uint32_t id, const std::string& record, std::vector<PeerPartyOut>* out);
    // client's connection went: its offers are forgotten.
    void Drop(const void* client);

private:
    struct Party {
        const void* client;
        bool entered;
        std::vector<PeerBattleOffer> offers;
    };
    Party* Of(const void* client);
    Party& Make(const void* client);

    std::vector<Party> m_parties;
};
