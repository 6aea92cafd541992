// PeerTradeRelay.cpp: the game peer's trades between two clients: the sessions, the offers each side makes
// and the gold and items the peer keeps per account, encoded with the client's own trade and item descriptions.
#include "Net/Peers/PeerTradeRelay.h"

#include "Net/Peers/PeerGame.h"
#include "Vq/Char/CharMsg.h"
#include "Vq/Item/Cli/ItCliMsg.h"
#include "Vq/Trade/Cli/TradeCliMsg.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr uint32_t RESULT_DONE = 0, RESULT_REFUSED = 1;
constexpr size_t TRADE_WORDS_MAX = 2;

constexpr size_t TRADE_DETAILS_QUANTITY = 11; // the word of 353's record that holds the quantity

uint32_t TradeDetailsQuantity(const std::string& record) {
    uint32_t quantity = 0;
    if (record.size() >= 4 * (TRADE_DETAILS_QUANTITY + 1)) memcpy(&quantity, record.data() + 4 * TRADE_DETAILS_QUANTITY, 4);
    return quantity;
}

void SendTo(const void* client, const PeerGameStep& step, std::vector<PeerPartyOut>* out) {
    out->push_back({client, step.record});
}

} // namespace

bool CPeerTrades::Join(const void* client, uint32_t player, uint32_t agent, uint32_t inventory,
                       const PeerTradeGoods& goods) {
    if (!client || !player || !agent) return false;
    for (const Trader& t : m_traders)
        if (t.client == client || t.player == player || t.agent == agent) return false;
    m_traders.push_back({client, player, agent, inventory, goods});
    return true;
}

void CPeerTrades::Drop(const void* client, std::vector<PeerPartyOut>* out) {
    Trader* trader = Of(client);
    if (!trader) return;
    if (Trader* partner = Of(trader->partner)) {
        End(*partner);
        SendTo(partner->client, PeerCharRecord(TRADE_SRV_CANCELLED).Step(0), out);
    }
    m_traders.erase(m_traders.begin() + (trader - m_traders.data()));
}

void CPeerTrades::Take(const void* client, uint32_t id, const std::string& record, std::vector<PeerPartyOut>* out) {
    Trader* trader = Of(client);
    if (!trader) return;
    uint32_t words[TRADE_WORDS_MAX] = {};
    const size_t count = std::min(TRADE_WORDS_MAX, record.size() < 4 ? 0 : (record.size() - 4) / 4);
    memcpy(words, record.data() + std::min<size_t>(record.size(), 4), count * 4);
    if (id == CHAR_CLI_TRADE_REQUEST) {
        Trader* asked = nullptr;
        for (Trader& t : m_traders)
            if (count && t.agent == words[0] && t.client != client) asked = &t;
        if (asked && !trader->partner && !asked->partner) Open(*trader, *asked, out);
        return;
    }
    if (id >= TRADE_CLI_CANCEL && id <= TRADE_CLI_ACCEPT && trader->partner) Answer(*trader, id, words, count, out);
}

void CPeerTrades::Learn(const void* client, const std::string& record) {
    Trader* trader = Of(client);
    uint32_t w[5] = {};
    if (!trader || record.size() < 12) return;
    memcpy(w, record.data(), std::min(record.size(), sizeof w));
    std::vector<PeerTradeItem>& carried = trader->goods.items;
    const auto held = std::find_if(carried.begin(), carried.end(), [&w](const PeerTradeItem& c) {
        return c.item == (w[0] == ITEM_SRV_GENERAL_DETAILS || w[0] == ITEM_SRV_QUANTITY ? w[1] : w[2]);
    });
    const bool ours = w[1] == trader->inventory;
    switch (w[0]) {
    case ITEM_SRV_GOLD:
        // Why saturating: the client's own sum stops at the largest amount too.
        if (ours) trader->goods.gold = w[2] > UINT32_MAX - trader->goods.gold ? UINT32_MAX : trader->goods.gold + w[2];
        break;
    case ITEM_SRV_GOLD_TAKEN:
        if (ours) trader->goods.gold -= std::min(trader->goods.gold, w[2]);
        break;
    case ITEM_SRV_GENERAL_DETAILS:
        if (held != carried.end()) held->details = record, held->quantity = TradeDetailsQuantity(record);
        else trader->described[w[1]] = record;
        break;
    case ITEM_SRV_PUT:
    case ITEM_SRV_MOVE: {
        if (!ours || record.size() < sizeof w) break;
        if (held != carried.end()) {
            held->bag = w[3], held->slot = w[4];
            break;
        }
        auto described = trader->described.find(w[2]);
        if (described == trader->described.end()) break;
        carried.push_back({w[2], TradeDetailsQuantity(described->second), described->second, w[3], w[4]});
        trader->described.erase(described);
        break;
    }
    case ITEM_SRV_SWAP_ITEMS: {
        const auto other = std::find_if(carried.begin(), carried.end(), [&w](const PeerTradeItem& c) { return c.item == w[3]; });
        if (!ours || record.size() < 16 || held == carried.end() || other == carried.end()) break;
        std::swap(held->bag, other->bag);
        std::swap(held->slot, other->slot);
        break;
    }
    case ITEM_SRV_QUANTITY:
        if (held != carried.end()) held->quantity = w[2];
        break;
    case ITEM_SRV_REMOVE:
        if (held != carried.end()) carried.erase(held);
        trader->described.erase(w[2]);
        break;
    default:
        break;
    }
}

uint32_t CPeerTrades::Gold(const void* client) const {
    for (const Trader& t : m_traders)
        if (t.client == client) return t.goods.gold;
    return 0;
}

std::vector<PeerTradeItem> CPeerTrades::Items(const void* client) const {
    for (const Trader& t : m_traders)
        if (t.client == client) return t.goods.items;
    return {};
}

CPeerTrades::Trader* CPeerTrades::Of(const void* client) {
    for (Trader& t : m_traders)
        if (client && t.client == client) return &t;
    return nullptr;
}

// The asking client's session opens without a prompt (5), the asked one's with one (0, which it acknowledges);
// each names the other's player.
void CPeerTrades::Open(Trader& asking, Trader& asked, std::vector<PeerPartyOut>* out) {
    asking.partner = asked.client;
    asked.partner = asking.client;
    SendTo(asking.client, PeerCharRecord(TRADE_SRV_OPENED).Word(asked.player).Step(0), out);
    SendTo(asked.client, PeerCharRecord(TRADE_SRV_OPEN).Word(asking.player).Step(0), out);
}

void CPeerTrades::Answer(Trader& trader, uint32_t id, const uint32_t* words, size_t count,
                         std::vector<PeerPartyOut>* out) {
    Trader& partner = *Of(trader.partner);
    bool done = true;
    switch (id) {
    case TRADE_CLI_CANCEL:
        SendTo(trader.client, PeerCharRecord(TRADE_SRV_RESULT).Word(RESULT_DONE).Step(0), out);
        for (Trader* side : {&trader, &partner}) SendTo(side->client, PeerCharRecord(TRADE_SRV_CANCELLED).Step(0), out);
        End(trader);
        End(partner);
        return;
    case TRADE_CLI_ADD_ITEM:
        done = count == 2 && !trader.submitted && Offerable(trader, words[0], words[1]);
        if (done) {
            trader.items.push_back({words[0], words[1]});
            SendTo(partner.client, PeerCharRecord(TRADE_SRV_PARTNER_ITEM).Word(words[0]).Word(words[1]).Step(0), out);
        }
        break;
    case TRADE_CLI_SUBMIT:
        // Why refused: the peer keeps the account's gold, and an offer above it could never be paid.
        done = count >= 1 && !trader.submitted && words[0] <= trader.goods.gold;
        if (done) {
            trader.submitted = true;
            trader.offerGold = words[0];
            SendTo(partner.client, PeerCharRecord(TRADE_SRV_PARTNER_GOLD).Word(words[0]).Step(0), out);
        }
        break;
    case TRADE_CLI_UNACCEPT:
        done = trader.accepted;
        trader.accepted = trader.submitted = false;
        break;
    case TRADE_CLI_MODIFY:
        done = trader.submitted;
        if (done) {
            trader.submitted = trader.accepted = partner.accepted = false;
            trader.items.clear();
            trader.offerGold = 0;
            SendTo(partner.client, PeerCharRecord(TRADE_SRV_PARTNER_CHANGED).Step(0), out);
        }
        break;
    case TRADE_CLI_ACCEPT:
        // Why both offers: the partner accepts only what it saw submitted. Why the room: an item the receiver
        // has no slot for would be lost.
        done = trader.submitted && partner.submitted && HasRoom(trader, partner.items.size()) &&
               HasRoom(partner, trader.items.size());
        trader.accepted = done;
        break;
    default: done = false; break; // 5, taking an item back, is not offered by this partner
    }
    SendTo(trader.client, PeerCharRecord(TRADE_SRV_RESULT).Word(done ? RESULT_DONE : RESULT_REFUSED).Step(0), out);
    if (trader.accepted && partner.accepted) Complete(trader, partner, out);
}

// Both accepted: each account's gold becomes what it kept and what the other offered, the difference told to
// each client (320 what it gained, 335 what it lost, nothing when even), and the session ends at both (9);
// then each offered item leaves its giver (taken out of its bag, 333, and gone, 349) and reaches the other
// (described, 353, and put into its receiving bag, 318).
void CPeerTrades::Complete(Trader& a, Trader& b, std::vector<PeerPartyOut>* out) {
    a.goods.gold = a.goods.gold - a.offerGold + b.offerGold;
    b.goods.gold = b.goods.gold - b.offerGold + a.offerGold;
    for (Trader* side : {&a, &b}) {
        const uint32_t given = side->offerGold, got = (side == &a ? b : a).offerGold;
        // Why the difference: the client adds 320's amount to the gold it shows and takes 335's from it.
        if (got != given)
            SendTo(side->client,
                   PeerCharRecord(got > given ? ITEM_SRV_GOLD : ITEM_SRV_GOLD_TAKEN)
                       .Word(side->inventory)
                       .Word(got > given ? got - given : given - got)
                       .Step(0),
                   out);
        SendTo(side->client, PeerCharRecord(TRADE_SRV_CANCELLED).Step(0), out);
    }
    for (const auto& [item, quantity] : a.items) Move(a, b, item, out);
    for (const auto& [item, quantity] : b.items) Move(b, a, item, out);
    End(a);
    End(b);
}

// Why whole items only: the peer keeps no stack it could split, so part of a stack is refused.
bool CPeerTrades::Offerable(const Trader& trader, uint32_t item, uint32_t quantity) const {
    for (const auto& offered : trader.items)
        if (offered.first == item) return false;
    for (const PeerTradeItem& carried : trader.goods.items)
        if (carried.item == item) return quantity && quantity == carried.quantity;
    return false;
}

// The slots of the receiving bag no carried item holds number count or more.
bool CPeerTrades::HasRoom(const Trader& receiver, size_t count) const {
    size_t held = 0;
    for (const PeerTradeItem& carried : receiver.goods.items)
        if (carried.bag == receiver.goods.receiveBag && carried.slot < receiver.goods.receiveSlots) ++held;
    return receiver.goods.receiveSlots - held >= count;
}

void CPeerTrades::Move(Trader& from, Trader& to, uint32_t item, std::vector<PeerPartyOut>* out) {
    std::vector<PeerTradeItem>& carried = from.goods.items;
    const auto moving = std::find_if(carried.begin(), carried.end(), [item](const PeerTradeItem& c) { return c.item == item; });
    if (moving == carried.end()) return; // offers hold only carried items
    PeerTradeItem given = *moving;
    carried.erase(moving);
    SendTo(from.client, PeerCharRecord(ITEM_SRV_TAKE_OUT).Word(from.inventory).Word(item).Step(0), out);
    SendTo(from.client, PeerCharRecord(ITEM_SRV_REMOVE).Word(0).Word(item).Step(0), out);
    given.bag = to.goods.receiveBag;
    given.slot = 0;
    const auto holds = [&given](const PeerTradeItem& held) { return held.bag == given.bag && held.slot == given.slot; };
    while (std::any_of(to.goods.items.begin(), to.goods.items.end(), holds)) ++given.slot;
    out->push_back({to.client, given.details});
    SendTo(to.client, PeerCharRecord(ITEM_SRV_PUT).Word(to.inventory).Word(item).Word(given.bag).Word(given.slot).Step(0),
           out);
    to.goods.items.push_back(std::move(given));
}

void CPeerTrades::End(Trader& trader) {
    trader.partner = nullptr;
    trader.items.clear();
    trader.offerGold = 0;
    trader.submitted = trader.accepted = false;
}
