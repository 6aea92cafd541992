// PeerTradeRelay.h: the game peer's trades between two of its clients: a trade request (73) on the other's
// character opens a session at both, each side's offer of items and gold reaches the other, and once both
// accepted the gold and the items move between the accounts the peer keeps. Test support only; the game peer
// calls it under its lock.
#pragma once

#include "Net/Peers/PeerParty.h"

#include <cstdint>
#include <map>
#include <string>
#include <utility>
#include <vector>

// An item an account carries that a trade may move: its id and quantity, the record that describes it to a
// client (353, sent to the account that receives it), and the bag and slot it lies in.
struct PeerTradeItem {
    uint32_t item, quantity;
    std::string details;
    uint32_t bag, slot;
};
// What an account trades with: its gold, the items it carries, and the bag (of receiveSlots slots) the items
// it receives go into, each into the lowest slot no carried item holds.
struct PeerTradeGoods {
    uint32_t gold;
    std::vector<PeerTradeItem> items;
    uint32_t receiveBag, receiveSlots;
};

class CPeerTrades {
public:
    // client plays as player with its character as agent, carrying goods in inventory. false when the client,
    // the player or the agent trades already or one of them is 0.
    bool Join(const void* client, uint32_t player, uint32_t agent, uint32_t inventory, const PeerTradeGoods& goods);
    // client's connection went: its partner's session is cancelled (9).
    void Drop(const void* client, std::vector<PeerPartyOut>* out);
    // A request of client: the trade request 73 {agent} and the trade messages 1 to 7. A request the session's
    // state does not allow is refused (1 {1}): among them an item the account does not carry, part of a stack,
    // an item offered twice, and an acceptance when either side's receiving bag has no room for what it would
    // get. Anything from a client that did not join, a trade request on an agent no trader plays or while
    // either trades, or a record too short, is answered with nothing.
    void Take(const void* client, uint32_t id, const std::string& record, std::vector<PeerPartyOut>* out);
    // What the peer's other services told client of its inventory (a decoded record as the peer sends it): the
    // kept goods follow gold added (320) or taken (335), an item described (353) and put into a bag (318),
    // moved (331) or swapped (338), its quantity (313) and its removal (349); anything else, or a client that
    // did not join, changes nothing.
    void Learn(const void* client, const std::string& record);
    // The gold the peer keeps for client's account; 0 for a client that did not join.
    uint32_t Gold(const void* client) const;
    // The items client's account carries, in the order it came by them; empty for a client that did not join.
    std::vector<PeerTradeItem> Items(const void* client) const;

private:
    struct Trader {
        const void* client;
        uint32_t player, agent, inventory;
        PeerTradeGoods goods;
        const void* partner = nullptr; // the client it trades with; null: none
        std::vector<std::pair<uint32_t, uint32_t>> items; // its offer {item, quantity}
        uint32_t offerGold = 0;
        bool submitted = false, accepted = false;
        std::map<uint32_t, std::string> described; // items described (353) and not yet carried
    };

    Trader* Of(const void* client);
    void Open(Trader& asking, Trader& asked, std::vector<PeerPartyOut>* out);
    void Answer(Trader& trader, uint32_t id, const uint32_t* words, size_t count, std::vector<PeerPartyOut>* out);
    void Complete(Trader& a, Trader& b, std::vector<PeerPartyOut>* out);
    bool Offerable(const Trader& trader, uint32_t item, uint32_t quantity) const;
    bool HasRoom(const Trader& receiver, size_t count) const;
    void Move(Trader& from, Trader& to, uint32_t item, std::vector<PeerPartyOut>* out);
    void End(Trader& trader); // the session forgotten

    std::vector<Trader> m_traders;
};
