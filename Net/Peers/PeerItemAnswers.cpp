// PeerItemAnswers.cpp: the peer's model of the player's inventory and its answers to the item windows'
// requests, each judged against the model and learnt by it as granted.
#include "Net/Peers/PeerItemAnswers.h"

#include "Net/Peers/PeerCharScript.h"
#include "Net/Peers/PeerItemScript.h"
#include "Vq/Char/CharMsg.h"
#include "Vq/Item/Cli/ItCliMsg.h"

#include <cstring>
#include <map>
#include <mutex>

namespace {

constexpr uint32_t ANSWER_NO_SLOT = 9;         // no equipment slot
constexpr uint32_t ANSWER_BASIC_BAG_SLOTS = 5; // bag slots 0 to 4
constexpr uint32_t ANSWER_NO_BAG_SLOT = 21;
constexpr uint32_t ANSWER_SLOT_ANY = 255; // a move's or split's slot: the bag's first free one
constexpr uint32_t ANSWER_KIND_BASIC = 1, ANSWER_KIND_EQUIP = 2, ANSWER_KIND_AUX = 3, ANSWER_KIND_FURTHER = 5;
constexpr uint32_t ANSWER_TYPE_BAG = 3, ANSWER_TYPE_DYE = 10;
constexpr uint32_t ANSWER_DYES_MAX = 4, ANSWER_COLORS = 14;
constexpr uint32_t ANSWER_PROP_COMPONENTS = 590;
// Words of a general-and-details record (353): its id, then the fields; the code's count and words follow the
// name code's 64 units.
constexpr unsigned ANSWER_WORD_ITEM = 1, ANSWER_WORD_TYPE = 3, ANSWER_WORD_DYE = 5, ANSWER_WORD_FLAGS = 8,
                   ANSWER_WORD_QUANTITY = 11;
// Byte offset 176, so the count is word 44 and the first code word is word 45: 12 words of id and
// fields, then 64 two-byte units.
constexpr size_t ANSWER_CODE_COUNT_AT = 4 * 12 + 2 * 64;
constexpr uint32_t ANSWER_CODE_END = 0xC0000000;

// The equipment slot of each item type, as the server keeps it (9: none).
constexpr uint8_t s_answerTypeSlots[] = {2, 0, 0, 9, 5, 0, 0, 2, 9, 9, 9, 9, 1, 6, 9, 0, 4, 9, 9, 3, 9, 9, 0,
                                         9, 1, 2, 0, 0, 0, 9, 9, 9, 0, 9, 9, 0, 0, 9, 9, 9, 9, 9, 0, 9, 7, 8};

// The table's entries are single bytes, so sizeof is also its count: types 0 to 45 are looked up
// and 46 onwards have no slot. Type 45 gives slot 8; bags (3) and dyes (10) give 9 and so cannot
// be worn.
uint32_t AnswerTypeSlot(uint32_t type) {
    return type < sizeof(s_answerTypeSlots) ? s_answerTypeSlots[type] : ANSWER_NO_SLOT;
}

// Copies the bytes rather than casting the pointer, which avoids alignment trouble. One to three
// trailing bytes are dropped, and a record under four bytes gives no words, so callers test for
// empty before reading w[0].
std::vector<uint32_t> AnswerWords(const std::string& record) {
    std::vector<uint32_t> words(record.size() / 4);
    if (!words.empty()) memcpy(words.data(), record.data(), words.size() * 4);
    return words;
}

// A word past the end reads as 0, which callers cannot tell from a stored 0. DyeContent relies on
// this: an item with no details record has a code count of 0.
uint32_t RecordWord(const std::string& record, unsigned index) {
    uint32_t word = 0;
    if (record.size() >= 4 * (index + 1)) memcpy(&word, record.data() + 4 * index, 4);
    return word;
}

// A record too short for the word is left as it is, so writing into an empty details record does
// nothing.
void RecordSetWord(std::string* record, unsigned index, uint32_t word) {
    if (record->size() >= 4 * (index + 1)) memcpy(&(*record)[4 * index], &word, 4);
}

} // namespace

// Each place is held twice, in the item (bag, slot) and in the bag's slots, and TakeOut, Put and
// RemoveBag keep the two in step. Answer checks a request against this state and builds the server
// records that grant it; Grant feeds those same records to Learn, so the model changes by the path
// that also plays the opening inventory. A refusal is an empty list and leaves the model as it
// was. Id 0 means no item or no bag throughout.
struct PeerItemWorld {
    struct Item {
        uint32_t bag = 0, slot = 0; // bag 0: in none
        uint32_t quantity = 1, type = 0, dyeWord = 0;
        uint32_t opens = 0;  // the bag it opens, 0 for none
        std::string details; // its 353 record, empty while only its general data is known
    };
    // The map key is the bag's id, which is separate from bagSlot, its position in the inventory,
    // and from opener, the item that opens it (0 for none). The size of slots is the bag's
    // capacity, and an entry of 0 is a free slot.
    struct Bag {
        uint32_t kind = 0, bagSlot = ANSWER_NO_BAG_SLOT, opener = 0;
        std::vector<uint32_t> slots;
    };

    // Taken by the PeerItemWorld functions below, not by the methods, which expect it to be held
    // already. A method that locked it again would deadlock, since std::mutex is not recursive.
    std::mutex lock;
    std::map<uint32_t, Item> items;
    std::map<uint32_t, Bag> bags;

    // Id 0 gives null even if the map held such a key, so callers can pass an empty slot's value
    // or a missing opener straight in. The pointer stays valid while other items are added or
    // erased, as std::map does not move its nodes.
    Item* FindItem(uint32_t id) {
        auto found = items.find(id);
        return id && found != items.end() ? &found->second : nullptr;
    }
    Bag* FindBag(uint32_t id) {
        auto found = bags.find(id);
        return id && found != bags.end() ? &found->second : nullptr;
    }
    // The equipment bag is passed over whatever its bagSlot says, so it can neither block a bag
    // slot nor be swapped as if it stood in one.
    uint32_t BagAt(uint32_t bagSlot) const {
        for (const auto& [id, bag] : bags)
            if (bag.kind != ANSWER_KIND_EQUIP && bag.bagSlot == bagSlot) return id;
        return 0;
    }
    uint32_t EquipBag() const {
        for (const auto& [id, bag] : bags)
            if (bag.kind == ANSWER_KIND_EQUIP) return id;
        return 0;
    }
    // The item in (bag, slot), 0 when empty; UINT32_MAX when no such place.
    uint32_t At(uint32_t bagId, uint32_t slot) {
        // There are two nonzero outcomes, an occupant's id and UINT32_MAX, so a caller that needs
        // a free place can refuse on any nonzero value and covers a missing bag and a slot out of
        // range as well.
        Bag* bag = FindBag(bagId);
        if (!bag || slot >= bag->slots.size()) return UINT32_MAX;
        return bag->slots[slot];
    }
    // UINT32_MAX stands for both a full and an unknown bag. It can be handed on to At as a slot,
    // where it is out of range and leads to a refusal.
    uint32_t FirstEmpty(uint32_t bagId) {
        Bag* bag = FindBag(bagId);
        if (!bag) return UINT32_MAX;
        for (uint32_t slot = 0; slot < bag->slots.size(); ++slot)
            if (!bag->slots[slot]) return slot;
        return UINT32_MAX;
    }
    bool Empty(uint32_t bagId) {
        Bag* bag = FindBag(bagId);
        if (!bag) return true;
        for (uint32_t item : bag->slots)
            if (item) return false;
        return true;
    }

    // The slot is cleared only if it still names this item, so a stale place cannot wipe out
    // another item's entry. The item stays known, with bag 0.
    void TakeOut(uint32_t id) {
        Item* item = FindItem(id);
        if (!item) return;
        if (Bag* bag = FindBag(item->bag))
            if (item->slot < bag->slots.size() && bag->slots[item->slot] == id) bag->slots[item->slot] = 0;
        item->bag = item->slot = 0;
    }
    // All checks come before TakeOut, so an unknown bag or a slot out of range leaves the item
    // where it was. The old slot is freed before the new one is filled, which also makes putting
    // an item into its present place harmless.
    void Put(uint32_t id, uint32_t bagId, uint32_t slot) {
        Item* item = FindItem(id);
        Bag* bag = FindBag(bagId);
        if (!item || !bag || slot >= bag->slots.size()) return;
        TakeOut(id);
        bag->slots[slot] = id;
        item->bag = bagId;
        item->slot = slot;
    }
    // Two kinds have fixed bag slots, 6 for kind 3 and 5 for kind 5, and the given one is ignored.
    // Both lie outside the five basic slots yet below 21, so Storable accepts these bags while bag
    // slot swaps cannot reach them. An entry with the same id is overwritten without unlinking its
    // items, which is why Learn calls RemoveBag first.
    void AddBag(uint32_t kind, uint32_t bagSlot, uint32_t id, uint32_t count, uint32_t opener) {
        Bag bag;
        bag.kind = kind;
        bag.bagSlot = kind == ANSWER_KIND_AUX ? 6 : kind == ANSWER_KIND_FURTHER ? 5 : bagSlot;
        bag.opener = opener;
        bag.slots.assign(count, 0);
        bags[id] = bag;
        if (Item* item = FindItem(opener)) item->opens = id;
    }
    // The items inside are not erased: they remain known with bag 0, and the opener is freed to
    // open a bag again. Both links must be cut before the erase, because bag points into the map
    // entry.
    void RemoveBag(uint32_t id) {
        Bag* bag = FindBag(id);
        if (!bag) return;
        if (Item* opener = FindItem(bag->opener)) opener->opens = 0;
        for (uint32_t item : bag->slots)
            if (Item* held = FindItem(item)) held->bag = held->slot = 0;
        bags.erase(id);
    }
    // An item already known keeps its bag, slot and opened bag; only its description changes. That
    // is what lets Dye resend a record under the same id without moving the item.
    void Details(const std::string& record) {
        const uint32_t id = RecordWord(record, ANSWER_WORD_ITEM);
        if (!id) return;
        Item& item = items[id];
        item.type = RecordWord(record, ANSWER_WORD_TYPE);
        item.dyeWord = RecordWord(record, ANSWER_WORD_DYE);
        item.quantity = RecordWord(record, ANSWER_WORD_QUANTITY) & 0xFFFF;
        item.details = record;
        // A replace record is stored under the plain details id, so the copies Split and Dye make
        // from it are sent as details of an item and not as another replacement.
        RecordSetWord(&item.details, 0, ITEM_SRV_GENERAL_DETAILS);
    }
    // TakeOut frees the slot and RemoveBag drops any bag the item opens, before the entry itself
    // goes; otherwise a slot or a bag's opener would name an item that no longer exists.
    void Remove(uint32_t id) {
        Item* item = FindItem(id);
        if (!item) return;
        TakeOut(id);
        if (item->opens) RemoveBag(item->opens);
        items.erase(id);
    }

    // Applies one server record to the model. Each case checks the word count, id included, before
    // it reads, and short records, other inventories and unknown ids change nothing. Order matters
    // across records: a bag and an item must be known before a put can join them.
    void Learn(const std::string& record) {
        const std::vector<uint32_t> w = AnswerWords(record);
        if (w.empty()) return;
        const auto has = [&](size_t words) { return w.size() >= words; };
        switch (w[0]) {
        // The item is forgotten first, along with its place and any bag it opens, and then made
        // anew by the fall through. Unlike plain details, a replaced item is in no bag until a
        // later put.
        case ITEM_SRV_GENERAL_DETAILS_REPLACE:
            if (has(2)) Remove(w[1]);
            [[fallthrough]];
        case ITEM_SRV_GENERAL_DETAILS:
            if (has(ANSWER_WORD_QUANTITY + 1)) Details(record);
            return;
        case ITEM_SRV_GENERAL_REPLACE:
            if (has(2)) Remove(w[1]);
            [[fallthrough]];
        // With general data alone the quantity is taken as 1 and older details are cleared, so
        // Split into parts and Dye refuse the item until a details record arrives. Its place is
        // kept.
        case ITEM_SRV_GENERAL:
            if (has(6) && w[1]) {
                Item& item = items[w[1]];
                item.type = w[3];
                item.dyeWord = w[5];
                item.quantity = 1;
                item.details.clear();
            }
            return;
        case ITEM_SRV_QUANTITY:
            if (has(3))
                if (Item* item = FindItem(w[1])) {
                    item->quantity = w[2] & 0xFFFF;
                    // The stored record is kept level with the model, since Dye sends a copy of
                    // it: a stale word here would bring the old quantity back.
                    RecordSetWord(&item->details, ANSWER_WORD_QUANTITY, item->quantity);
                }
            return;
        case ITEM_SRV_BAG_ADD:
            if (has(7) && w[1] == PEER_ITEM_INVENTORY) {
                RemoveBag(w[4]);
                AddBag(w[2], w[3], w[4], w[5], w[6]);
            }
            return;
        case ITEM_SRV_PUT:
        case ITEM_SRV_MOVE:
            if (has(5) && w[1] == PEER_ITEM_INVENTORY) Put(w[2], w[3], w[4]);
            return;
        case ITEM_SRV_SWAP_ITEMS:
            if (has(4) && w[1] == PEER_ITEM_INVENTORY) {
                Item* first = FindItem(w[2]);
                Item* second = FindItem(w[3]);
                if (!first || !second) return;
                // Both places are read before either TakeOut, which zeroes them.
                const uint32_t bag1 = first->bag, slot1 = first->slot, bag2 = second->bag,
                               slot2 = second->slot;
                TakeOut(w[2]);
                TakeOut(w[3]);
                Put(w[2], bag2, slot2);
                Put(w[3], bag1, slot1);
            }
            return;
        case ITEM_SRV_SWAP_BAG_SLOTS:
            if (has(4) && w[1] == PEER_ITEM_INVENTORY && w[2] < ANSWER_BASIC_BAG_SLOTS &&
                w[3] < ANSWER_BASIC_BAG_SLOTS && w[2] != w[3]) {
                // Both bags are looked up before either changes. With slots 1 and 3, once the
                // first bag is marked 3 a search for 3 could find it instead of the second. One
                // slot may be empty, and then the swap is a plain move.
                Bag* first = FindBag(BagAt(w[2]));
                Bag* second = FindBag(BagAt(w[3]));
                if (first) first->bagSlot = w[3];
                if (second) second->bagSlot = w[2];
            }
            return;
        // The opening item leaves its slot and is then in bag 0, linked only through opens. Move
        // and Split therefore refuse it while its bag is in use, and UnequipBag is its way back.
        case ITEM_SRV_BAG_EQUIP:
            if (has(6) && w[1] == PEER_ITEM_INVENTORY) {
                TakeOut(w[5]);
                RemoveBag(w[3]);
                AddBag(ANSWER_KIND_BASIC, w[2], w[3], w[4], w[5]);
            }
            return;
        case ITEM_SRV_BAG_LEAVE:
            if (has(5) && w[1] == PEER_ITEM_INVENTORY)
                if (Item* item = FindItem(w[2])) {
                    RemoveBag(item->opens);
                    Put(w[2], w[3], w[4]);
                }
            return;
        case ITEM_SRV_TAKE_OUT:
            if (has(3) && w[1] == PEER_ITEM_INVENTORY) TakeOut(w[2]);
            return;
        case ITEM_SRV_BAG_REMOVE:
            if (has(3) && w[1] == PEER_ITEM_INVENTORY) RemoveBag(w[2]);
            return;
        case ITEM_SRV_REMOVE:
            // A record whose second word is nonzero and equal to the item id is passed over; the
            // removals built here carry 0 there.
            if (has(3) && !(w[1] && w[1] == w[2])) Remove(w[2]);
            return;
        default:
            return;
        }
    }

    // ---- Answers

    std::vector<PeerGameStep> Grant(std::vector<PeerGameStep> steps) {
        for (const PeerGameStep& step : steps) Learn(step.record);
        return steps;
    }
    static PeerGameStep MoveStep(uint32_t item, uint32_t bag, uint32_t slot) {
        return PeerCharRecord(ITEM_SRV_MOVE)
            .Word(PEER_ITEM_INVENTORY)
            .Word(item)
            .Word(bag)
            .Word(slot)
            .Step(0);
    }
    static PeerGameStep SwapStep(uint32_t first, uint32_t second) {
        return PeerCharRecord(ITEM_SRV_SWAP_ITEMS).Word(PEER_ITEM_INVENTORY).Word(first).Word(second).Step(0);
    }
    static PeerGameStep EquipStep(uint32_t slot, uint32_t item) {
        return PeerCharRecord(CHAR_SRV_EQUIP_ONE).Word(PEER_CHAR_AGENT).Word(slot).Word(item).Step(0);
    }
    // A target the windows may move items into: a bag of the inventory other than the equipment bag.
    bool Storable(uint32_t bagId) {
        const Bag* bag = FindBag(bagId);
        return bag && bag->kind != ANSWER_KIND_EQUIP && bag->bagSlot < ANSWER_NO_BAG_SLOT;
    }
    // Used up by count: 313 with what stays, or 349 for the last.
    static PeerGameStep UseStep(uint32_t id, const Item& item, uint32_t count) {
        if (item.quantity > count)
            return PeerCharRecord(ITEM_SRV_QUANTITY).Word(id).Word(item.quantity - count).Step(0);
        return PeerCharRecord(ITEM_SRV_REMOVE).Word(0).Word(id).Step(0);
    }

    // An occupied target gives a swap, so the item there goes to the place this one leaves. A move
    // onto the item's own place is refused, as is an item in no bag.
    std::vector<PeerGameStep> Move(uint32_t id, uint32_t bag, uint32_t slot) {
        const Item* item = FindItem(id);
        if (!item || !item->bag || !Storable(bag)) return {};
        if (slot == ANSWER_SLOT_ANY) slot = FirstEmpty(bag); // a full bag: no place, refused
        const uint32_t there = At(bag, slot);
        if (there == UINT32_MAX || there == id) return {};
        return Grant({there ? SwapStep(id, there) : MoveStep(id, bag, slot)});
    }

    // Splitting needs a free slot: there is no merging with a stack already there, and At also
    // refuses a slot that does not exist.
    std::vector<PeerGameStep> Split(uint32_t id, uint32_t quantity, uint32_t bag, uint32_t slot) {
        const Item* item = FindItem(id);
        if (slot == ANSWER_SLOT_ANY) slot = FirstEmpty(bag);
        if (!item || !item->bag || !quantity || quantity > item->quantity || !Storable(bag) || At(bag, slot))
            return {};
        // Taking the whole stack is a plain move under the same id, so it needs no details and
        // makes no second item.
        if (quantity == item->quantity) return Grant({MoveStep(id, bag, slot)});
        if (item->details.empty()) return {};
        // The new stack's id is one above the highest known; the map is ordered and holds at least
        // the item being split, so rbegin is valid.
        const uint32_t stack = items.rbegin()->first + 1;
        PeerGameStep created = {0, {}, item->details};
        RecordSetWord(&created.record, ANSWER_WORD_ITEM, stack);
        RecordSetWord(&created.record, ANSWER_WORD_QUANTITY, quantity);
        const uint32_t left = item->quantity - quantity;
        // Taking 5 from a stack of 20 sends a copy of the details with the new id and quantity 5,
        // then its put, then quantity 15 for the old id. The copy has to come before the put,
        // which ignores an unknown item.
        return Grant(
            {created,
             PeerCharRecord(ITEM_SRV_PUT).Word(PEER_ITEM_INVENTORY).Word(stack).Word(bag).Word(slot).Step(0),
             PeerCharRecord(ITEM_SRV_QUANTITY).Word(id).Word(left).Step(0)});
    }

    std::vector<PeerGameStep> SwapBagSlots(uint32_t first, uint32_t second) {
        if (first >= ANSWER_BASIC_BAG_SLOTS || second >= ANSWER_BASIC_BAG_SLOTS || first == second) return {};
        if (!BagAt(first) && !BagAt(second)) return {};
        return Grant({PeerCharRecord(ITEM_SRV_SWAP_BAG_SLOTS)
                          .Word(PEER_ITEM_INVENTORY)
                          .Word(first)
                          .Word(second)
                          .Step(0)});
    }

    // The request counts bag slots from 1, so 3 means slot 2. A 0 wraps round in the subtraction
    // but is refused by its own test. An item that already opens a bag, or a slot already taken,
    // is refused too. This overload answers a request; the one without arguments looks up the
    // equipment bag's id.
    std::vector<PeerGameStep> EquipBag(uint32_t id, uint32_t bagSlotPlusOne) {
        const Item* item = FindItem(id);
        const uint32_t bagSlot = bagSlotPlusOne - 1;
        if (!item || item->type != ANSWER_TYPE_BAG || item->opens || !bagSlotPlusOne ||
            bagSlot >= ANSWER_BASIC_BAG_SLOTS || BagAt(bagSlot))
            return {};
        // Bag ids grow the same way as item ids: with bags 1, 2 and 7 known the new one is 8, and
        // the first ever is 1.
        const uint32_t bag = bags.empty() ? 1 : bags.rbegin()->first + 1;
        return Grant({PeerCharRecord(ITEM_SRV_BAG_EQUIP)
                          .Word(PEER_ITEM_INVENTORY)
                          .Word(bagSlot)
                          .Word(bag)
                          .Word(PEER_ITEM_NEW_BAG_SLOTS)
                          .Word(id)
                          .Step(0)});
    }

    std::vector<PeerGameStep> UnequipBag(uint32_t id, uint32_t bag, uint32_t slotPlusOne) {
        const Item* item = FindItem(id);
        if (!item || !item->opens) return {};
        const Bag* own = FindBag(item->opens);
        // Why: a bag that still holds items would lose them with its bag slot.
        if (!own || own->kind != ANSWER_KIND_BASIC || own->bagSlot >= ANSWER_BASIC_BAG_SLOTS ||
            !Empty(item->opens))
            return {};
        // A request with bag 0 leaves the choice to the peer: the lowest basic slot holding
        // another bag with room. The bag being taken off is skipped, since it is removed before
        // its item is put away.
        if (!bag)
            for (uint32_t bagSlot = 0; bagSlot < ANSWER_BASIC_BAG_SLOTS && !bag; ++bagSlot) {
                const uint32_t each = BagAt(bagSlot);
                if (each && each != item->opens && FirstEmpty(each) != UINT32_MAX) bag = each;
            }
        if (!bag || bag == item->opens || !Storable(bag)) return {};
        // Slots count from 1 here as well, and 0 asks for the first free one. If the named bag is
        // full, FirstEmpty gives UINT32_MAX and the next test refuses it; no other bag is tried.
        const uint32_t slot = slotPlusOne ? slotPlusOne - 1 : FirstEmpty(bag);
        if (At(bag, slot)) return {};
        return Grant({PeerCharRecord(ITEM_SRV_BAG_LEAVE)
                          .Word(PEER_ITEM_INVENTORY)
                          .Word(id)
                          .Word(bag)
                          .Word(slot)
                          .Step(0)});
    }

    // The colour content of a dye (its component property), 0 when it has none.
    static uint32_t DyeContent(const Item& dye) {
        const std::string& record = dye.details;
        const uint32_t count = RecordWord(record, ANSWER_CODE_COUNT_AT / 4);
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t word = RecordWord(record, ANSWER_CODE_COUNT_AT / 4 + 1 + i);
            if (word == ANSWER_CODE_END) break;
            // The property id is in bits 20 to 29 and the value in the low 18 bits: 0x24E00025 has
            // id 0x24E, which is 590, and content 0x25.
            if ((word >> 20 & 0x3FF) == ANSWER_PROP_COMPONENTS) return word & 0x3FFFF;
        }
        return 0;
    }

    std::vector<PeerGameStep> Dye(uint32_t id, uint32_t count, const uint32_t* dyes) {
        const Item* target = FindItem(id);
        if (!target || !target->bag || target->details.empty() || target->type == ANSWER_TYPE_DYE || !count ||
            count > ANSWER_DYES_MAX)
            return {};
        std::map<uint32_t, uint32_t> uses;
        uint32_t mix = 0;
        for (uint32_t i = 0; i < count; ++i) {
            const Item* dye = FindItem(dyes[i]);
            // Uses are counted per stack, so the same dye id listed twice needs a quantity of at
            // least 2. The loop changes no item, so a bad dye late in the list refuses the whole
            // request with nothing used.
            if (!dye || !dye->bag || dye->type != ANSWER_TYPE_DYE || ++uses[dyes[i]] > dye->quantity)
                return {};
            const uint32_t content = DyeContent(*dye);
            if (!content) return {};
            // Content is read four bits at a time from the low end and each colour is pushed in
            // from the right: 0x25 gives 5, then 0x52, and a second dye of 0x3 makes 0x523. Values
            // 0, 14 and 15 are skipped, and the mask keeps the last four colours.
            for (uint32_t rest = content; rest; rest >>= 4) {
                const uint32_t color = rest & 15;
                if (color && color < ANSWER_COLORS) mix = ((mix << 4) | color) & 0xFFFF;
            }
        }
        PeerGameStep dyed = {0, {}, target->details};
        RecordSetWord(&dyed.record, ANSWER_WORD_DYE, mix);
        RecordSetWord(&dyed.record, ANSWER_WORD_FLAGS,
                      RecordWord(dyed.record, ANSWER_WORD_FLAGS) | PEER_ITEM_FLAG_DYED);
        std::vector<PeerGameStep> steps = {dyed};
        // One step per stack with its total use, so two doses from one stack of 3 give a single
        // quantity record of 1. The quantities are read here, before Grant changes them.
        for (const auto& [dye, used] : uses) steps.push_back(UseStep(dye, *FindItem(dye), used));
        return Grant(steps);
    }

    std::vector<PeerGameStep> UseUp(uint32_t id, bool whole) {
        const Item* item = FindItem(id);
        if (!item || !item->bag) return {};
        if (whole) return Grant({PeerCharRecord(ITEM_SRV_REMOVE).Word(0).Word(id).Step(0)});
        return Grant({UseStep(id, *item, 1)});
    }

    // The item must lie in a basic bag, which rules out one already worn or in no bag. The slot
    // comes from the item's type, not from the request; if it is taken, the worn item swaps into
    // the place this one leaves. The equipment record follows the move, and Learn has no case for
    // it.
    std::vector<PeerGameStep> Equip(uint32_t id) {
        const Item* item = FindItem(id);
        const uint32_t equipBag = EquipBag();
        if (!item || !equipBag) return {};
        const Bag* from = FindBag(item->bag);
        const uint32_t slot = AnswerTypeSlot(item->type);
        if (!from || from->kind != ANSWER_KIND_BASIC || slot == ANSWER_NO_SLOT) return {};
        const uint32_t there = At(equipBag, slot);
        if (there == UINT32_MAX) return {};
        return Grant({there ? SwapStep(id, there) : MoveStep(id, equipBag, slot), EquipStep(slot, id)});
    }

    // The target slot must exist and be free: nothing is swapped back on, and 255 is not read here
    // as the first free slot. The closing equipment record carries item 0 for the emptied slot.
    std::vector<PeerGameStep> Unequip(uint32_t equipSlot, uint32_t bag, uint32_t slot) {
        const uint32_t equipBag = EquipBag();
        const uint32_t id = equipBag ? At(equipBag, equipSlot) : UINT32_MAX;
        const Bag* to = FindBag(bag);
        if (!id || id == UINT32_MAX || !to || to->kind != ANSWER_KIND_BASIC || At(bag, slot)) return {};
        return Grant({MoveStep(id, bag, slot), EquipStep(equipSlot, 0)});
    }

    // Expects at least one word, which PeerItemWorldAnswer ensures. A request too short for its
    // arguments is refused like an unknown id.
    std::vector<PeerGameStep> Answer(const std::vector<uint32_t>& w) {
        const auto has = [&](size_t words) { return w.size() >= words; };
        switch (w[0]) {
        case ITEM_CLI_MOVE:
            return has(4) ? Move(w[1], w[2], w[3]) : std::vector<PeerGameStep>();
        case ITEM_CLI_MOVE_QUANTITY:
            return has(5) ? Split(w[1], w[2], w[3], w[4]) : std::vector<PeerGameStep>();
        case ITEM_CLI_BAG_VALUE:
            return has(3) ? SwapBagSlots(w[1], w[2]) : std::vector<PeerGameStep>();
        case ITEM_CLI_EQUIP_BAG:
            return has(3) ? EquipBag(w[1], w[2]) : std::vector<PeerGameStep>();
        case ITEM_CLI_UNEQUIP_BAG:
            return has(4) ? UnequipBag(w[1], w[2], w[3]) : std::vector<PeerGameStep>();
        case ITEM_CLI_DYE:
            // All four dye words must be present even when fewer are used, because Dye receives a
            // pointer to the first and checks the count itself. With count 2 the last two are not
            // read.
            return has(3 + ANSWER_DYES_MAX) ? Dye(w[1], w[2], &w[3]) : std::vector<PeerGameStep>();
        case ITEM_CLI_DESTROY:
            return has(2) ? UseUp(w[1], true) : std::vector<PeerGameStep>();
        case ITEM_CLI_REQUEST_126:
        case ITEM_CLI_USE_ON:
            return has(2) ? UseUp(w[1], false) : std::vector<PeerGameStep>();
        case CHAR_CLI_ITEM_APPLY:
            return has(2) ? Equip(w[1]) : std::vector<PeerGameStep>();
        // The hero forms carry a character first, which shifts the other words by one; any
        // character but the player's own is refused.
        case CHAR_CLI_ITEM_APPLY_HERO:
            return has(3) && w[1] == PEER_CHAR_AGENT ? Equip(w[2]) : std::vector<PeerGameStep>();
        case CHAR_CLI_ITEM_MOVE:
            return has(4) ? Unequip(w[1], w[2], w[3]) : std::vector<PeerGameStep>();
        case CHAR_CLI_ITEM_MOVE_HERO:
            return has(5) && w[1] == PEER_CHAR_AGENT ? Unequip(w[2], w[3], w[4])
                                                     : std::vector<PeerGameStep>();
        // The setting is echoed back without Grant, since the model keeps no visibility.
        case CHAR_CLI_VISIBILITY_SET:
            if (!has(3)) return {};
            return {PeerCharRecord(CHAR_SRV_VISIBILITY).Word(w[1]).Word(w[2]).Step(0)};
        default:
            return {};
        }
    }
};

namespace {

std::mutex s_answerWorldLock;
std::shared_ptr<PeerItemWorld> s_answerWorld; // the one the installed responders answer from

// The pointer is copied under the global lock and the lock released before the world's own is
// taken, so the two are not held together. The copy keeps the world alive if another install
// replaces it meanwhile.
std::vector<PeerGameStep> AnswerInstalled(const std::string& record) {
    std::shared_ptr<PeerItemWorld> world;
    {
        std::lock_guard<std::mutex> guard(s_answerWorldLock);
        world = s_answerWorld;
    }
    return world ? PeerItemWorldAnswer(world.get(), record) : std::vector<PeerGameStep>();
}

constexpr uint32_t s_answerRequests[] = {
    ITEM_CLI_MOVE,           ITEM_CLI_MOVE_QUANTITY,   ITEM_CLI_BAG_VALUE,
    ITEM_CLI_EQUIP_BAG,      ITEM_CLI_UNEQUIP_BAG,     ITEM_CLI_DYE,
    ITEM_CLI_DESTROY,        ITEM_CLI_REQUEST_126,     ITEM_CLI_USE_ON,
    CHAR_CLI_ITEM_APPLY,     CHAR_CLI_ITEM_APPLY_HERO, CHAR_CLI_ITEM_MOVE,
    CHAR_CLI_ITEM_MOVE_HERO, CHAR_CLI_VISIBILITY_SET,
};

} // namespace

// The played steps must be in the order the client got them, because puts into a bag not yet added
// are ignored.
std::shared_ptr<PeerItemWorld> PeerItemWorldCreate(const std::vector<PeerGameStep>& played) {
    std::shared_ptr<PeerItemWorld> world = std::make_shared<PeerItemWorld>();
    PeerItemWorldLearn(world.get(), played);
    return world;
}

void PeerItemWorldLearn(PeerItemWorld* world, const std::vector<PeerGameStep>& steps) {
    std::lock_guard<std::mutex> guard(world->lock);
    for (const PeerGameStep& step : steps) world->Learn(step.record);
}

// Judging a request and learning its result happen under one hold of the lock, so two requests
// cannot both be granted the same free slot or the same new id.
std::vector<PeerGameStep> PeerItemWorldAnswer(PeerItemWorld* world, const std::string& record) {
    const std::vector<uint32_t> w = AnswerWords(record);
    if (w.empty()) return {};
    std::lock_guard<std::mutex> guard(world->lock);
    return world->Answer(w);
}

// An unknown id gives all zeros. Bag 0 alone does not mean unknown, as an item whose bag is
// equipped is also in none.
PeerItemPlace PeerItemWorldPlace(PeerItemWorld* world, uint32_t id) {
    std::lock_guard<std::mutex> guard(world->lock);
    const PeerItemWorld::Item* item = world->FindItem(id);
    if (!item) return {0, 0, 0, 0};
    return {item->bag, item->slot, item->quantity, item->dyeWord};
}

// The world is in place before the first responder is set, so an early request finds it. There is
// one such world for the process: installing for another peer replaces what earlier peers answer
// from.
void PeerItemAnswersInstall(PeerGame* peer, const std::vector<PeerGameStep>& played) {
    std::shared_ptr<PeerItemWorld> world = PeerItemWorldCreate(played);
    {
        std::lock_guard<std::mutex> guard(s_answerWorldLock);
        s_answerWorld = std::move(world);
    }
    for (uint32_t id : s_answerRequests) PeerGameSetResponder(peer, id, AnswerInstalled);
}

// Without an installed world the steps are dropped, not kept for a later install.
void PeerItemAnswersLearn(const std::vector<PeerGameStep>& steps) {
    std::shared_ptr<PeerItemWorld> world;
    {
        std::lock_guard<std::mutex> guard(s_answerWorldLock);
        world = s_answerWorld;
    }
    if (world) PeerItemWorldLearn(world.get(), steps);
}
