// PeerVendorScript.cpp: the merchant's visit and the peer's answers to the vendor requests.
#include "Net/Peers/PeerVendorScript.h"

#include "Net/Peers/PeerItemAnswers.h"
#include "Net/Peers/PeerItemScript.h"
#include "Vq/Char/CharMsg.h"
#include "Vq/Item/Cli/ItCliMsg.h"

#include <algorithm>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

namespace {

// A transaction or quote names one of these services in the word after its id, and
// VendorDealAnswer or VendorQuote picks the rules by it. The page announcements carry the same
// numbers, which is how VendorLearnStep tells the buy page's list from the trainer's. Refusals and
// closing steps echo the number back.
constexpr uint32_t VENDOR_BUY = 1, VENDOR_COLLECT = 2, VENDOR_CRAFT = 3, VENDOR_LEARN = 10, VENDOR_SELL = 11, VENDOR_TRADE_BUY = 12,
                   VENDOR_TRADE_SELL = 13;
constexpr uint32_t VENDOR_BAG_BASIC = 1;     // the bag kind bought stacks go into
constexpr uint32_t VENDOR_LIST_PRICES = 2;   // 224's kind that appends to list 1
constexpr uint32_t VENDOR_STACK_MAX = 250;   // the most a stack holds
constexpr uint32_t VENDOR_LIST_ROOM = 16;    // 132's and 224's room
constexpr size_t VENDOR_ITEM_QUANTITY = 11;  // the word of 353's record that holds the quantity

// An item the model knows, be it an offer or a carried stack. Both start from a details record; a
// put, move or swap is what gives one a bag. The whole record is kept so that VendorBuy can copy
// an offer's data and change just the id and the quantity.
struct VendorItem {
    std::string record; // its 353 record, for a stack made of it
    uint32_t value = 0;
    uint32_t quantity = 0;
    uint32_t bag = 0, slot = 0; // bag 0: not carried
};

// bagSlot orders the bags when VendorEmptySlot looks for room; slots is the number of stacks the
// bag holds, numbered from 0.
struct VendorBag {
    uint32_t bagSlot, slots;
};

// What the peer takes the player to hold and the vendor to offer. items and taken describe the
// same placement from two sides, so code that changes an item's bag or slot must update taken as
// well, or VendorEmptySlot would hand out an occupied slot or pass over a free one.
struct VendorWorld {
    uint32_t gold = 0;
    std::map<uint32_t, VendorItem> items;
    std::map<uint32_t, VendorBag> bags;              // basic bags by id
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> taken; // {bag, slot} -> item
    std::set<uint32_t> offers, skills;
    std::vector<uint32_t> listed; // list 0 as the steps played it
    float scale = 1;
    uint32_t lot = 1;
    // Moves on only when VendorBuy succeeds, so a refused purchase uses up no ids.
    uint32_t nextItem = PEER_VENDOR_NEW_FIRST;
    uint32_t quoteKind = 0, quoteItem = 0, quotePrice = 0; // kind 0: none held
    std::map<uint32_t, uint32_t> formulas;                  // crafted item -> material units per unit
};

// Responders run on I/O workers under their peer's lock; several peers may share this.
std::mutex s_vendorLock;
// The public functions take s_vendorLock and pass this model down by pointer. The helpers that
// receive a world take no lock themselves, because a std::mutex must not be locked again by the
// thread that holds it.
VendorWorld s_vendor;

// Counts in words, with the message id as word 0 and the first field as word 1. A word past the
// end reads as 0, so a short record yields zeros instead of reading out of bounds.
uint32_t VendorWord(const std::string& record, size_t word) {
    uint32_t value = 0;
    if (record.size() >= 4 * (word + 1)) memcpy(&value, record.data() + 4 * word, 4);
    return value;
}

// The same read by byte offset, for the list helpers, whose callers give field positions in bytes.
uint32_t VendorWordAt(const std::string& record, size_t offset) {
    uint32_t value = 0;
    if (record.size() >= offset + 4) memcpy(&value, record.data() + offset, 4);
    return value;
}

// A list of u32 values (count word, then room words) at offset; false when the count passes the room.
bool VendorList(const std::string& record, size_t offset, std::vector<uint32_t>* values) {
    const uint32_t count = VendorWordAt(record, offset);
    // The full room must be present even for a short list, since the fields behind it sit at fixed
    // offsets: a list at byte 12 takes 4 + 64 bytes and the next field starts at 80. On failure
    // nothing has been appended.
    if (count > VENDOR_LIST_ROOM || record.size() < offset + 4 + 4 * VENDOR_LIST_ROOM) return false;
    for (uint32_t i = 0; i < count; ++i) values->push_back(VendorWordAt(record, offset + 4 + 4 * i));
    return true;
}

// A list of u8 values (count word, then room bytes) at offset.
bool VendorBytes(const std::string& record, size_t offset, std::vector<uint32_t>* values) {
    const uint32_t count = VendorWordAt(record, offset);
    if (count > VENDOR_LIST_ROOM || record.size() < offset + 4 + VENDOR_LIST_ROOM) return false;
    // The cast keeps quantities above 127 right where char is signed: byte 0xFA has to read as
    // 250, not as -6 widened to a huge unsigned number.
    for (uint32_t i = 0; i < count; ++i) values->push_back((uint8_t)record[offset + 4 + i]);
    return true;
}

// Builds an offer's details record. The order of the words matters: VendorLearnStep reads the
// value back from word 9 and the quantity from word 11, counting the id as word 0. The name is a
// single character, so nameText 4011 gives 0x10AB.
PeerGameStep VendorOfferStep(uint32_t item, uint32_t type, uint32_t flags, uint32_t value, uint32_t nameText) {
    return PeerCharRecord(ITEM_SRV_GENERAL_DETAILS)
        .Word(item)
        .Word(0x1000 + item)
        .Word(type)
        .Word(0)
        .Word(0)
        .Word(0)
        .Word(0)
        .Word(flags)
        .Word(value)
        .Word(item) // a kind key of its own
        .Word(1)
        .Text(std::u16string(1, (char16_t)(0x100 + nameText)))
        .Repeat(1)
        .Word(1u << 20 | 1) // property 1 of value 1
        .Step(0);
}

// Takes the step by value and returns the stamped copy; the scripts build their steps at time 0
// and set the real time in one pass at the end.
PeerGameStep VendorAt(PeerGameStep step, uint32_t timeMs) {
    step.timeMs = timeMs;
    return step;
}

// Applies one server step to the model. Scripted steps and the peer's own answers both come
// through here, so the model follows what the client was told rather than what a request asked
// for. Ids without a case change nothing.
void VendorLearnStep(VendorWorld* world, const PeerGameStep& step) {
    const std::string& r = step.record;
    if (r.size() < 4) return;
    switch (VendorWord(r, 0)) {
    case ITEM_SRV_BAG_ADD: // {inventory, kind, bag slot, bag, slots, bag item}
        if (VendorWord(r, 1) == PEER_ITEM_INVENTORY && VendorWord(r, 2) == VENDOR_BAG_BASIC)
            world->bags[VendorWord(r, 4)] = {VendorWord(r, 3), VendorWord(r, 5)};
        break;
    case ITEM_SRV_GOLD: // gold added
        if (VendorWord(r, 1) == PEER_ITEM_INVENTORY) world->gold += VendorWord(r, 2);
        break;
    case ITEM_SRV_GOLD_TAKEN:
        // Taking more than is held leaves 0 rather than wrapping round: 30 taken from 20 removes
        // 20.
        if (VendorWord(r, 1) == PEER_ITEM_INVENTORY) world->gold -= std::min(world->gold, VendorWord(r, 2));
        break;
    case ITEM_SRV_GENERAL_DETAILS: {
        // operator[] makes the entry on first sight. For a known id the data is refreshed while
        // bag and slot stay, so a repeated details record does not drop a carried stack from its
        // place.
        VendorItem& item = world->items[VendorWord(r, 1)];
        item.record = r;
        item.value = VendorWord(r, 9);
        item.quantity = VendorWord(r, VENDOR_ITEM_QUANTITY);
        break;
    }
    case ITEM_SRV_PUT: // {inventory, item, bag, slot}
    case ITEM_SRV_MOVE: {
        auto found = world->items.find(VendorWord(r, 2));
        if (found == world->items.end() || VendorWord(r, 1) != PEER_ITEM_INVENTORY) break;
        // The old slot is freed before the new position is written, as the key is built from the
        // item's current bag and slot. For an item not yet carried the key is {0, 0} and the erase
        // finds nothing.
        world->taken.erase({found->second.bag, found->second.slot});
        found->second.bag = VendorWord(r, 3), found->second.slot = VendorWord(r, 4);
        world->taken[{found->second.bag, found->second.slot}] = found->first;
        break;
    }
    case ITEM_SRV_SWAP_ITEMS: { // {inventory, item, item}
        auto first = world->items.find(VendorWord(r, 2)), second = world->items.find(VendorWord(r, 3));
        if (first == world->items.end() || second == world->items.end() || VendorWord(r, 1) != PEER_ITEM_INVENTORY)
            break;
        // Both positions change hands, so a slot that was occupied stays occupied and nothing is
        // erased from taken. If one of the two was not carried, it receives the other's slot and
        // the other ends with bag 0, which the checks below keep out of taken.
        std::swap(first->second.bag, second->second.bag);
        std::swap(first->second.slot, second->second.slot);
        if (first->second.bag) world->taken[{first->second.bag, first->second.slot}] = first->first;
        if (second->second.bag) world->taken[{second->second.bag, second->second.slot}] = second->first;
        break;
    }
    case ITEM_SRV_SWAP_BAG_SLOTS: { // {inventory, bag slot, bag slot}
        if (VendorWord(r, 1) != PEER_ITEM_INVENTORY) break;
        const uint32_t a = VendorWord(r, 2), b = VendorWord(r, 3);
        // Only bagSlot changes. Stacks are placed by bag id, so they travel with their bag and
        // taken stays valid. With a bag in just one of the two slots, that bag moves to the other.
        for (auto& [id, bag] : world->bags)
            if (bag.bagSlot == a || bag.bagSlot == b) bag.bagSlot = bag.bagSlot == a ? b : a;
        break;
    }
    case ITEM_SRV_QUANTITY: {
        auto found = world->items.find(VendorWord(r, 1));
        if (found != world->items.end()) found->second.quantity = VendorWord(r, 2);
        break;
    }
    case ITEM_SRV_REMOVE: {
        // The inventory word is not compared here: the removals built in this code carry 0 in that
        // place, and a comparison like that of the other cases could make the model miss its own
        // sales.
        auto found = world->items.find(VendorWord(r, 2));
        if (found == world->items.end()) break;
        world->taken.erase({found->second.bag, found->second.slot});
        world->items.erase(found);
        break;
    }
    case CHAR_SRV_LIST0_APPEND: {
        std::vector<uint32_t> values;
        // Appends, because a long list arrives in several steps of at most 16 values; a page
        // announcement then uses the gathered list and empties it.
        if (VendorList(r, 4, &values)) world->listed.insert(world->listed.end(), values.begin(), values.end());
        break;
    }
    case CHAR_SRV_DIALOG_FLOAT: // the buy page takes list 0 as its offers
        if (VendorWord(r, 1) == VENDOR_BUY) {
            // Offers are added to the earlier ones, not put in their place, so a trader's quotes
            // can still refer to offers listed on a previous buy page.
            world->offers.insert(world->listed.begin(), world->listed.end());
            memcpy(&world->scale, r.data() + 8, 4);
        }
        // Cleared for whatever page was announced, so that its list cannot leak into the next one,
        // such as offers turning up among the trainer's skills.
        world->listed.clear();
        break;
    case CHAR_SRV_DIALOG_CHOICES:
        // Bit 31 is a mark on the listed value, not part of the skill. It is masked off so that
        // PeerVendorAnswer can look the plain id up; a marked skill is therefore granted like an
        // unmarked one.
        if (VendorWord(r, 1) == VENDOR_LEARN)
            for (uint32_t skill : world->listed) world->skills.insert(skill & 0x7FFFFFFF);
        world->listed.clear();
        break;
    case CHAR_SRV_DIALOG_EXTRA:
        // The buy and sell pages share one lot, so the page learnt last decides it.
        if (VendorWord(r, 1) == VENDOR_TRADE_BUY || VendorWord(r, 1) == VENDOR_TRADE_SELL) world->lot = VendorWord(r, 3);
        break;
    default:
        break;
    }
}

// Plays steps into the model as the client learns them, and returns them.
std::vector<PeerGameStep> VendorPlay(VendorWorld* world, std::vector<PeerGameStep> steps) {
    // In order, since a put is ignored unless the details record of its item came before it.
    for (const PeerGameStep& step : steps) VendorLearnStep(world, step);
    return steps;
}

// One shape for both gold messages: id chooses between gold added and gold taken, and gold is the
// amount moved, not the new total.
PeerGameStep VendorGoldStep(uint32_t id, uint32_t gold) {
    return PeerCharRecord(id).Word(PEER_ITEM_INVENTORY).Word(gold).Step(0);
}

// A refusal is not played into the model, so a refused request leaves gold, stacks and quote as
// they were.
std::vector<PeerGameStep> VendorRefuse(uint32_t kind) {
    return {PeerCharRecord(CHAR_SRV_DIALOG_NOTICE).Word(kind).Word(PEER_VENDOR_REFUSED).Step(0)};
}

// The first empty slot of the basic bags, by bag slot; false when none.
bool VendorEmptySlot(const VendorWorld& world, const std::set<std::pair<uint32_t, uint32_t>>& also, uint32_t* bag,
                     uint32_t* slot) {
    // The bags map is ordered by bag id, so it is turned round to walk by bag slot instead: bag 9
    // in bag slot 0 is filled before bag 4 in bag slot 1.
    std::map<uint32_t, uint32_t> bySlot; // bag slot -> bag id
    for (const auto& [id, kept] : world.bags) bySlot[kept.bagSlot] = id;
    for (const auto& [bagSlot, id] : bySlot)
        for (uint32_t s = 0; s < world.bags.at(id).slots; ++s)
            if (!world.taken.count({id, s}) && !also.count({id, s})) {
                *bag = id, *slot = s;
                return true;
            }
    return false;
}

// A transaction: the gold and items each side gives, with their quantities.
struct VendorDeal {
    // The quantity lists run parallel to the item lists once VendorReadDeal succeeds, and the code
    // after it indexes both with the same i.
    uint32_t kind = 0, goldGiven = 0, goldReceived = 0;
    std::vector<uint32_t> given, givenQuantities, received, receivedQuantities;
    bool givenWhole = false; // the given stacks named without quantities
};

// Reads either transaction message into one form. The kind is read before the lists can fail, so
// the caller can still name the service in its refusal.
bool VendorReadDeal(const std::string& r, VendorDeal* deal) {
    const uint32_t id = VendorWord(r, 0);
    deal->kind = VendorWord(r, 1);
    deal->goldGiven = VendorWord(r, 2);
    if (id == CHAR_CLI_TRANSACT) {
        if (!VendorList(r, 12, &deal->given) || !VendorList(r, 84, &deal->received)) return false;
        // Word 20 is byte 80, directly behind the given list that starts at byte 12; the received
        // list follows at byte 84.
        deal->goldReceived = VendorWord(r, 20);
        deal->givenWhole = true;
        deal->givenQuantities.assign(deal->given.size(), 1);
        deal->receivedQuantities.assign(deal->received.size(), 1);
        return true;
    }
    if (!VendorList(r, 12, &deal->given) || !VendorBytes(r, 80, &deal->givenQuantities) ||
        !VendorList(r, 104, &deal->received) || !VendorBytes(r, 172, &deal->receivedQuantities))
        return false;
    deal->goldReceived = VendorWordAt(r, 100);
    // Must be noted before the empty list is filled with ones below; afterwards "no quantities"
    // and "one of each" would look the same, and whole stacks would be taken for single units.
    deal->givenWhole = deal->givenQuantities.empty();
    // Why: a side without quantities goes with ones; a count that differs from the items' names no deal.
    if (deal->givenQuantities.empty()) deal->givenQuantities.assign(deal->given.size(), 1);
    if (deal->receivedQuantities.empty()) deal->receivedQuantities.assign(deal->received.size(), 1);
    return deal->givenQuantities.size() == deal->given.size() &&
           deal->receivedQuantities.size() == deal->received.size();
}

// The price of a unit is rounded first and then multiplied, so a total is a multiple of the unit
// price. Value 25 at scale 1 is 50 a unit and 150 for three; value 5 at scale 1.25 is 12.5,
// rounded to 13, and 52 for four. VENDOR_BUY accepts exactly this sum.
uint64_t VendorOfferPrice(const VendorWorld& world, uint32_t item, uint32_t quantity) {
    const float unit = (float)world.items.at(item).value * world.scale * 2;
    return (uint64_t)(unit + 0.5f) * quantity;
}

// New stacks of offers (quantities as given) bought for gold: the steps, or none when not granted.
std::vector<PeerGameStep> VendorBuy(VendorWorld* world, uint32_t kind, uint32_t gold,
                                    const std::vector<uint32_t>& offers, const std::vector<uint32_t>& quantities) {
    // The price is the caller's to judge; here it only has to be covered by the gold held. An
    // empty result means not granted, which VendorDealAnswer turns into the refusal.
    if (offers.empty() || gold > world->gold) return {};
    // The gold step comes first even when gold is 0. VendorCollect and VendorCraft count on that
    // position when they drop it or move it to the front.
    std::vector<PeerGameStep> steps = {VendorGoldStep(ITEM_SRV_GOLD_TAKEN, gold)};
    std::set<std::pair<uint32_t, uint32_t>> placed;
    uint32_t next = world->nextItem;
    for (size_t i = 0; i < offers.size(); ++i) {
        if (!quantities[i] || quantities[i] > VENDOR_STACK_MAX || !world->items.count(offers[i])) return {};
        uint32_t bag, slot;
        // Room is judged on the model as it stands before the deal, so a slot that this same deal
        // empties by handing in a whole stack does not count as free yet.
        if (!VendorEmptySlot(*world, placed, &bag, &slot)) return {};
        placed.insert({bag, slot});
        std::string record = world->items.at(offers[i]).record;
        const uint32_t item = next++;
        // Word 1 is the item id. The new stack needs its own, or learning the record would
        // overwrite the offer it was copied from.
        memcpy(record.data() + 4, &item, 4);
        memcpy(record.data() + 4 * VENDOR_ITEM_QUANTITY, &quantities[i], 4);
        steps.push_back({0, {}, record});
        steps.push_back(PeerCharRecord(ITEM_SRV_PUT).Word(PEER_ITEM_INVENTORY).Word(item).Word(bag).Word(slot).Step(0));
    }
    // Reached only when every stack found its place; the early returns above leave the counter
    // alone.
    world->nextItem = next;
    steps.push_back(PeerCharRecord(CHAR_SRV_DIALOG_CLOSE).Word(kind).Step(0));
    return steps;
}

// Carried stacks sold (quantities as given) for gold: the steps, or none when not granted.
std::vector<PeerGameStep> VendorSell(VendorWorld* world, uint32_t kind, uint32_t gold,
                                     const std::vector<uint32_t>& items, const std::vector<uint32_t>& quantities) {
    // The sum is made in 64 bits so that a sale that would carry the gold past the 32-bit total is
    // refused instead of wrapping.
    if (items.empty() || (uint64_t)world->gold + gold > 0xFFFFFFFFu) return {};
    std::vector<PeerGameStep> steps;
    std::set<uint32_t> seen;
    for (size_t i = 0; i < items.size(); ++i) {
        auto found = world->items.find(items[i]);
        // seen refuses a stack named twice. Each entry is checked against the unchanged model, so
        // a stack of 10 named twice with 6 units would otherwise pass both times and sell 12.
        if (found == world->items.end() || !found->second.bag || !seen.insert(items[i]).second) return {};
        const VendorItem& item = found->second;
        if (!quantities[i] || quantities[i] > item.quantity) return {};
        // A stack sold to the last unit is removed rather than set to quantity 0: 10 of 10 gives a
        // removal, 4 of 10 a new quantity of 6.
        steps.push_back(quantities[i] == item.quantity
                            ? PeerCharRecord(ITEM_SRV_REMOVE).Word(0).Word(items[i]).Step(0)
                            : PeerCharRecord(ITEM_SRV_QUANTITY).Word(items[i]).Word(item.quantity - quantities[i]).Step(0));
    }
    steps.push_back(VendorGoldStep(ITEM_SRV_GOLD, gold));
    steps.push_back(PeerCharRecord(CHAR_SRV_DIALOG_CLOSE).Word(kind).Step(0));
    return steps;
}

// Units taken from carried stacks, each named once: 313 with what stays (349 for a whole stack); none when a
// stack is not carried or holds too few.
bool VendorTake(const VendorWorld& world, const std::vector<uint32_t>& items, const std::vector<uint32_t>& quantities,
                std::vector<PeerGameStep>* steps) {
    // On failure steps may already hold entries for the earlier stacks, so the caller has to drop
    // it; both callers then return an empty answer.
    std::set<uint32_t> seen;
    for (size_t i = 0; i < items.size(); ++i) {
        auto found = world.items.find(items[i]);
        if (found == world.items.end() || !found->second.bag || !seen.insert(items[i]).second) return false;
        const VendorItem& item = found->second;
        if (!quantities[i] || quantities[i] > item.quantity) return false;
        steps->push_back(quantities[i] == item.quantity
                             ? PeerCharRecord(ITEM_SRV_REMOVE).Word(0).Word(items[i]).Step(0)
                             : PeerCharRecord(ITEM_SRV_QUANTITY).Word(items[i]).Word(item.quantity - quantities[i]).Step(0));
    }
    return true;
}

// The units given of each stack: the whole stacks when named without quantities, else the amounts given.
std::vector<uint32_t> VendorGivenAmounts(const VendorWorld& world, const VendorDeal& deal) {
    std::vector<uint32_t> amounts = deal.givenQuantities;
    // givenWhole ends the loop at once when amounts were named. An unknown item gets 0, an amount
    // that VendorTake and VendorSell both refuse.
    for (size_t i = 0; i < deal.given.size() && deal.givenWhole; ++i)
        amounts[i] = world.items.count(deal.given[i]) ? world.items.at(deal.given[i]).quantity : 0;
    return amounts;
}

// A collection: the trophies handed in (whole stacks, or the amounts given), one stack of the reward made.
std::vector<PeerGameStep> VendorCollect(VendorWorld* world, const VendorDeal& deal) {
    if (deal.given.empty() || deal.received.size() != 1 || deal.goldGiven || deal.goldReceived) return {};
    const std::vector<uint32_t> amounts = VendorGivenAmounts(*world, deal);
    std::vector<PeerGameStep> steps;
    // The stacks are checked before VendorBuy runs, because VendorBuy advances nextItem on
    // success; in this order a failed hand-in leaves the model untouched.
    if (!VendorTake(*world, deal.given, amounts, &steps)) return {};
    std::vector<PeerGameStep> made = VendorBuy(world, deal.kind, 0, deal.received, {1});
    if (made.empty()) return {};
    steps.insert(steps.end(), made.begin() + 1, made.end()); // no gold moves
    return steps;
}

// A craft: the gold paid and the formula's units a crafted unit from the given stacks, in order; the crafted
// stack made.
std::vector<PeerGameStep> VendorCraft(VendorWorld* world, const VendorDeal& deal) {
    // Why: the client names the material stacks without amounts, which go as ones on 77; the formula decides.
    if (deal.given.empty() || deal.received.size() != 1 || deal.goldReceived) return {};
    auto formula = world->formulas.find(deal.received[0]);
    if (formula == world->formulas.end()) return {};
    // Widened to 64 bits before multiplying. With 5 units a crafted unit and 3 crafted, need is
    // 15; given stacks of 10 and 20 then yield 10 and 5, and the second keeps 15.
    uint64_t need = (uint64_t)formula->second * deal.receivedQuantities[0];
    std::vector<uint32_t> stacks, amounts;
    for (uint32_t item : deal.given) {
        auto found = world->items.find(item);
        if (found == world->items.end() || !need) return {}; // unknown, or more stacks than the units need
        const uint32_t take = (uint32_t)std::min<uint64_t>(need, found->second.quantity);
        stacks.push_back(item), amounts.push_back(take);
        need -= take;
    }
    std::vector<PeerGameStep> steps;
    // Units still needed mean too little material. VendorTake adds the checks the loop leaves out:
    // that each stack is carried and named once.
    if (need || !VendorTake(*world, stacks, amounts, &steps)) return {};
    std::vector<PeerGameStep> made = VendorBuy(world, deal.kind, deal.goldGiven, deal.received, deal.receivedQuantities);
    if (made.empty()) return {};
    steps.insert(steps.begin(), made.front()); // the gold first
    steps.insert(steps.end(), made.begin() + 1, made.end());
    return steps;
}

// Judges a deal by its service and plays the granted steps into the model, so the next request
// sees the result. The cases leave steps empty for whatever they do not grant, and the one check
// after the switch makes the refusal of it.
std::vector<PeerGameStep> VendorDealAnswer(VendorWorld* world, const VendorDeal& deal) {
    std::vector<PeerGameStep> steps;
    switch (deal.kind) {
    case VENDOR_COLLECT:
        steps = VendorCollect(world, deal);
        break;
    case VENDOR_CRAFT:
        steps = VendorCraft(world, deal);
        break;
    case VENDOR_BUY: {
        if (!deal.given.empty() || deal.goldReceived) break;
        uint64_t price = 0;
        for (size_t i = 0; i < deal.received.size(); ++i) {
            // This lookup has to come before pricing: an item that is known but not offered, such
            // as a carried stack, must not be bought.
            if (!world->offers.count(deal.received[i])) return VendorRefuse(deal.kind);
            price += VendorOfferPrice(*world, deal.received[i], deal.receivedQuantities[i]);
        }
        if (price != deal.goldGiven) break;
        steps = VendorBuy(world, deal.kind, deal.goldGiven, deal.received, deal.receivedQuantities);
        break;
    }
    case VENDOR_SELL: {
        if (!deal.received.empty() || deal.goldGiven) break;
        const std::vector<uint32_t> amounts = VendorGivenAmounts(*world, deal);
        uint64_t most = 0;
        for (size_t i = 0; i < deal.given.size(); ++i) {
            auto found = world->items.find(deal.given[i]);
            if (found == world->items.end()) return VendorRefuse(deal.kind);
            // The value is a ceiling, not a fixed price: for 5 units of value 10 the client may
            // ask for 50 or less, and 51 is refused.
            most += (uint64_t)found->second.value * amounts[i];
        }
        if (deal.goldReceived > most) break;
        steps = VendorSell(world, deal.kind, deal.goldReceived, deal.given, amounts);
        break;
    }
    case VENDOR_TRADE_BUY:
        // The deal must repeat the held quote exactly, in service, item and price. The amount
        // comes from the lot, so quantities named in the request play no part.
        if (world->quoteKind == deal.kind && deal.received.size() == 1 && deal.received[0] == world->quoteItem &&
            deal.given.empty() && deal.goldGiven == world->quotePrice && !deal.goldReceived)
            steps = VendorBuy(world, deal.kind, deal.goldGiven, deal.received, {world->lot});
        break;
    case VENDOR_TRADE_SELL:
        if (world->quoteKind == deal.kind && deal.given.size() == 1 && deal.given[0] == world->quoteItem &&
            deal.received.empty() && deal.goldReceived == world->quotePrice && !deal.goldGiven)
            steps = VendorSell(world, deal.kind, deal.goldReceived, deal.given, {world->lot});
        break;
    default:
        break;
    }
    if (steps.empty()) return VendorRefuse(deal.kind);
    // A quote serves one granted deal. A refused one has returned above and keeps its quote, so
    // the client may try again at the quoted price.
    if (deal.kind == VENDOR_TRADE_BUY || deal.kind == VENDOR_TRADE_SELL) world->quoteKind = 0;
    return VendorPlay(world, steps);
}

// 76 {kind, flag, gold, items given, gold, items received}.
std::vector<PeerGameStep> VendorQuote(VendorWorld* world, const std::string& r) {
    const uint32_t kind = VendorWord(r, 1), check = VendorWord(r, 2);
    std::vector<uint32_t> given, received;
    if (!VendorList(r, 16, &given) || !VendorList(r, 88, &received)) return {};
    if (kind == VENDOR_TRADE_SELL && check) {
        std::vector<uint32_t> ids, prices;
        for (uint32_t item : given) {
            auto found = world->items.find(item);
            // Items that are not carried are left out rather than failing the check. ids and
            // prices grow together, so the two lists sent stay parallel.
            if (found == world->items.end() || !found->second.bag) continue;
            ids.push_back(item), prices.push_back(found->second.value * world->lot);
        }
        if (ids.empty()) return VendorRefuse(kind);
        return {PeerCharRecord(CHAR_SRV_LIST_APPEND).Word(0).Words(ids).Step(0),
                PeerCharRecord(CHAR_SRV_LIST_APPEND).Word(VENDOR_LIST_PRICES).Words(prices).Step(0),
                PeerCharRecord(CHAR_SRV_LISTS_SHOW).Word(kind).Step(0)};
    }
    uint32_t item = 0, price = 0;
    if (kind == VENDOR_TRADE_BUY && received.size() == 1 && given.empty() && world->offers.count(received[0])) {
        item = received[0];
        price = (uint32_t)VendorOfferPrice(*world, item, world->lot);
    } else if (kind == VENDOR_TRADE_SELL && given.size() == 1 && received.empty()) {
        auto found = world->items.find(given[0]);
        if (found != world->items.end() && found->second.bag && found->second.quantity >= world->lot)
            item = given[0], price = found->second.value * world->lot;
    }
    // Item 0 stands for "nothing to quote". The refusal leaves an earlier quote in place, as the
    // held one is replaced only below.
    if (!item) return VendorRefuse(kind);
    world->quoteKind = kind, world->quoteItem = item, world->quotePrice = price;
    return {PeerCharRecord(CHAR_SRV_NOTICE_PAIR).Word(item).Word(price).Step(0)};
}

// The trainer's skills listed (132, a list's room at a time) and announced (203 {10}); nothing without skills.
void VendorSkillSteps(const std::vector<uint32_t>& skills, std::vector<PeerGameStep>* steps) {
    // 20 skills go out as one list of 16 and one of 4; the model joins them again until the
    // announcement below.
    for (size_t at = 0; at < skills.size(); at += VENDOR_LIST_ROOM) {
        const size_t end = std::min(skills.size(), at + VENDOR_LIST_ROOM);
        steps->push_back(PeerCharRecord(CHAR_SRV_LIST0_APPEND)
                             .Words({skills.begin() + (long)at, skills.begin() + (long)end})
                             .Step(0));
    }
    if (!skills.empty()) steps->push_back(PeerCharRecord(CHAR_SRV_DIALOG_CHOICES).Word(VENDOR_LEARN).Step(0));
}

} // namespace

// Builds the steps without touching the model; they count for the answers once PeerVendorLearn has
// seen them. The order matters: the details make the offers known, the list names them, and the
// buy page's announcement claims and empties the list before the skills use it.
std::vector<PeerGameStep> PeerVendorVisitScript(const std::vector<uint32_t>& skills, uint32_t timeMs) {
    std::vector<PeerGameStep> steps = {
        VendorOfferStep(PEER_VENDOR_OFFER_PLAIN, 11, PEER_VENDOR_ITEM_STACKABLE, PEER_VENDOR_OFFER_VALUE, 4011),
        VendorOfferStep(PEER_VENDOR_OFFER_WEAPON, 2, 0, PEER_VENDOR_WEAPON_VALUE, 4000),
        PeerCharRecord(CHAR_SRV_DIALOG_PARTNER).Word(PEER_VENDOR_MERCHANT).Step(0),
        PeerCharRecord(CHAR_SRV_LIST0_APPEND).Words({PEER_VENDOR_OFFER_PLAIN, PEER_VENDOR_OFFER_WEAPON}).Step(0),
        PeerCharRecord(CHAR_SRV_DIALOG_FLOAT).Word(VENDOR_BUY).Float(1.0f).Step(0),
        PeerCharRecord(CHAR_SRV_DIALOG_VALUE).Word(VENDOR_SELL).Word(0).Step(0),
    };
    VendorSkillSteps(skills, &steps);
    for (PeerGameStep& step : steps) step = VendorAt(step, timeMs);
    return steps;
}

// Leaves the offers out, so a model that learns it on top of an earlier visit keeps that visit's
// offers and gains the skills.
std::vector<PeerGameStep> PeerVendorTrainerScript(uint32_t agent, const std::vector<uint32_t>& skills, uint32_t timeMs) {
    std::vector<PeerGameStep> steps = {PeerCharRecord(CHAR_SRV_DIALOG_PARTNER).Word(agent).Step(0)};
    VendorSkillSteps(skills, &steps);
    for (PeerGameStep& step : steps) step = VendorAt(step, timeMs);
    return steps;
}

// Sets the lot for quotes and lot deals. The offers have to come from a merchant's visit learnt by
// the same model, or each buy quote is refused.
std::vector<PeerGameStep> PeerVendorTraderScript(uint32_t traderKind, uint32_t lot, uint32_t timeMs) {
    return {PeerCharRecord(CHAR_SRV_DIALOG_EXTRA).Word(VENDOR_TRADE_BUY).Word(traderKind).Word(lot).Word(0).Step(timeMs),
            PeerCharRecord(CHAR_SRV_DIALOG_EXTRA).Word(VENDOR_TRADE_SELL).Word(traderKind).Word(lot).Word(0).Step(timeMs)};
}

void PeerVendorLearn(const std::vector<PeerGameStep>& played, bool reset) {
    std::lock_guard<std::mutex> lock(s_vendorLock);
    // Replaces the whole model: formulas, the held quote and the id counter go too, so
    // PeerVendorFormula has to be called after a reset to have effect.
    if (reset) s_vendor = {};
    for (const PeerGameStep& step : played) VendorLearnStep(&s_vendor, step);
}

// The lock is held from reading the request until the answer is in the model, so two peers cannot
// both spend the same gold or fill the same slot.
std::vector<PeerGameStep> PeerVendorAnswer(const std::string& record) {
    std::lock_guard<std::mutex> lock(s_vendorLock);
    switch (VendorWord(record, 0)) {
    case CHAR_CLI_TRANSACT:
    case CHAR_CLI_TRANSACT_QUANTITIES: {
        VendorDeal deal;
        if (record.size() < 8) return {};
        if (!VendorReadDeal(record, &deal)) return VendorRefuse(deal.kind);
        return VendorDealAnswer(&s_vendor, deal);
    }
    case CHAR_CLI_TRADE_QUOTE_REQUEST:
        return record.size() < 8 ? std::vector<PeerGameStep>{} : VendorQuote(&s_vendor, record);
    case CHAR_CLI_TRADE_QUOTE_CANCEL:
        // Only the service that holds the quote can cancel it. A cancel gets no answer, whether or
        // not it matched.
        if (record.size() >= 8 && VendorWord(record, 1) == s_vendor.quoteKind) s_vendor.quoteKind = 0;
        return {};
    case CHAR_CLI_VENDOR_OPEN: {
        if (record.size() < 8) return {};
        // The top byte is the tag and the lower 24 bits the skill: 0x0A000005 asks for skill 5.
        // The skill stays in the offered set, so the same request is granted again.
        const uint32_t value = VendorWord(record, 1), skill = value & 0xFFFFFF;
        if ((value & 0xFF000000) != PEER_VENDOR_LEARN_TAG || !s_vendor.skills.count(skill))
            return VendorRefuse(VENDOR_LEARN);
        return {PeerCharRecord(CHAR_SRV_SKILL_VALUE_J).Word(skill).Word(1).Step(0)};
    }
    default:
        return {};
    }
}

// The item also needs a learnt details record before it can be crafted, since the crafted stack is
// a copy of it. Calling again for the same item replaces the amount.
void PeerVendorFormula(uint32_t item, uint32_t perUnit) {
    std::lock_guard<std::mutex> lock(s_vendorLock);
    s_vendor.formulas[item] = perUnit;
}

// Takes the lock, so it gives the total between two answers and not one from the middle of a deal.
uint32_t PeerVendorGold() {
    std::lock_guard<std::mutex> lock(s_vendorLock);
    return s_vendor.gold;
}

// The bag test keeps offers out: their records carry a quantity too, but they have no bag and
// count as 0.
uint32_t PeerVendorQuantity(uint32_t item) {
    std::lock_guard<std::mutex> lock(s_vendorLock);
    auto found = s_vendor.items.find(item);
    return found != s_vendor.items.end() && found->second.bag ? found->second.quantity : 0;
}

namespace {

// The installed answer; the inventory's answers learn the stacks it makes and takes, so that they can move
// them.
std::vector<PeerGameStep> VendorAnswerInstalled(const std::string& record) {
    std::vector<PeerGameStep> answer = PeerVendorAnswer(record);
    // Called after PeerVendorAnswer has returned and released s_vendorLock, so the vendor's lock
    // is not held while the inventory's answers learn. A refusal is passed on as well.
    PeerItemAnswersLearn(answer);
    return answer;
}

} // namespace

// The model is filled before the responders are set, so the first request already meets the played
// gold, bags and offers. One responder serves all five ids, as PeerVendorAnswer dispatches on the
// record's first word.
void PeerVendorAnswersInstall(PeerGame* peer, const std::vector<PeerGameStep>& played) {
    PeerVendorLearn(played, true);
    for (uint32_t id : {CHAR_CLI_VENDOR_OPEN, CHAR_CLI_TRANSACT, CHAR_CLI_TRADE_QUOTE_CANCEL,
                        CHAR_CLI_TRADE_QUOTE_REQUEST, CHAR_CLI_TRANSACT_QUANTITIES})
        PeerGameSetResponder(peer, id, VendorAnswerInstalled);
}
