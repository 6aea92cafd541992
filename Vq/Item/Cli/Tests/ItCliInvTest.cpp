// ItCliInvTest.cpp: inventories, bags and weapon sets through the receivers: the UI messages of each change,
// the accessors after it, the server data the state cannot take, and the reset.
#include "Vq/Item/Cli/ItCliInv.h"
#include "Vq/Item/Cli/ItCliModules.h"
#include "Vq/Item/Cli/Tests/ItCliTestContext.h"

#include "Vq/Download/Download.h"

#include <functional>

namespace {

// Item types by their equipment slot: a weapon (slot 0), an off-hand item (slot 1), armour (slot 5).
constexpr uint32_t IT_INV_TEST_WEAPON = 2;
constexpr uint32_t IT_INV_TEST_OFFHAND = 12;
constexpr uint32_t IT_INV_TEST_ARMOUR = 4;

// The player's inventory and its bags.
constexpr uint32_t INV_ID = 1;
constexpr uint32_t INV_BASIC = 10;   // bag slot 0, 5 slots, opened by INV_BAG_ITEM
constexpr uint32_t INV_EQUIP = 20;   // the equipment bag
constexpr uint32_t INV_STORAGE = 30; // bag slot 7, 4 slots
// The accessors and messages give this value as the bag slot of an item whose bag sits in no bag
// slot, such as one in INV_EQUIP, or of an item in no bag. It is one past the last valid index, so
// it cannot be mistaken for bag slot 0.
constexpr uint32_t INV_NO_SLOT = ITEM_BAG_SLOTS;
// Items: two weapons, an off-hand item, armour, a bag item, a second bag item.
constexpr uint32_t INV_SWORD = 101, INV_AXE = 102, INV_SHIELD = 103, INV_HELM = 104, INV_BAG_ITEM = 900,
                   INV_BAG_ITEM2 = 901;

using InvMsgs = std::vector<ItCliTestMsg>;

// Fixture for the inventory tests. MakePlayer builds the starting state, Take hands over the
// messages recorded since the last clear, and InvDigest turns the bags and inventories into bytes,
// so that a test can compare the state before and after a call.
class ItCliInvTest : public ItCliTestContext {
protected:
    void SetUp() override {
        ItCliTestContext::SetUp();
        // Hands InvDigest to the test context so that bags and inventories can be part of the
        // digest. The tests that expect nothing to change compare Digest() values and would miss
        // an inventory change without it.
        g_itCliTestInvDigest = InvDigest;
    }

    // Inventory INV_ID with INV_BASIC (INV_SWORD in slot 0, INV_HELM in slot 1), INV_EQUIP and INV_STORAGE;
    // INV_AXE, INV_SHIELD and INV_BAG_ITEM2 in no bag; no message left.
    static void MakePlayer() {
        // The order below matters: a bag is refused for an unknown inventory, and a put is refused
        // for an unknown item or bag. So items come first, then the inventory, its bags, and last
        // the puts.
        MakeItem(INV_SWORD, IT_INV_TEST_WEAPON);
        MakeItem(INV_AXE, IT_INV_TEST_WEAPON);
        MakeItem(INV_SHIELD, IT_INV_TEST_OFFHAND);
        MakeItem(INV_HELM, IT_INV_TEST_ARMOUR);
        MakeItem(INV_BAG_ITEM, ITEM_TYPE_BAG);
        MakeItem(INV_BAG_ITEM2, ITEM_TYPE_BAG);
        ItemCliOnInventoryCreate(INV_ID, 0);
        // INV_BAG_ITEM is named as the item that opens this bag but lies in no slot itself. The
        // accessors still count it as in the inventory, through the bag it opens.
        ItemCliOnBagAdd(INV_ID, ITEM_BAG_KIND_BASIC, 0, INV_BASIC, 5, INV_BAG_ITEM);
        ItemCliOnBagAdd(INV_ID, ITEM_BAG_KIND_EQUIP, 0, INV_EQUIP, ITEM_EQUIP_SLOTS, 0);
        ItemCliOnBagAdd(INV_ID, ITEM_BAG_KIND_STORAGE, 7, INV_STORAGE, 4, 0);
        ItemCliOnPut(INV_ID, INV_SWORD, INV_BASIC, 0);
        ItemCliOnPut(INV_ID, INV_HELM, INV_BASIC, 1);
        // Building the player sends messages of its own; dropping them lets a test compare the
        // whole list with just what its own calls send.
        ClearMessages();
    }
    // Reads and clears in one step, so a second Take in the same test returns only what came after
    // the first. Tests that must see no message at all can compare the result with an empty list.
    static InvMsgs Take() {
        InvMsgs messages = AllMessages();
        ClearMessages();
        return messages;
    }
    static const ItCliItem* Item(uint32_t itemId) { return ItCliItemFind(itemId); }

    // Every bag and inventory, items by id and bags by bag id.
    static void InvDigest(std::string* out) {
        const ItCliInvState* s = ItCliGetInvState();
        // Appends the four raw bytes of the value. The digest is only compared within one run, so
        // byte order does not matter.
        const auto word = [out](uint32_t value) { out->append((const char*)&value, sizeof(value)); };
        // A null pointer becomes 0xFFFFFFFF rather than 0, so an empty slot stands apart from a
        // record whose id is 0.
        const auto item = [](const ItCliItem* i) { return i ? i->itemId : 0xFFFFFFFF; };
        const auto bagId = [](const ItCliBag* b) { return b ? b->bagId : 0xFFFFFFFF; };
        for (unsigned id = 0; id < s->bagsById.Count(); ++id) {
            const ItCliBag* b = s->bagsById[id];
            if (!b) continue;
            // The id and the slot count go in before the slots. Without the count, two bags of
            // different lengths could run together into the same bytes.
            for (uint32_t value : {id, b->kind, b->bagSlot, b->bagId, item(b->bagItem), b->itemCount,
                                   b->inventory ? b->inventory->id : 0xFFFFFFFF, b->slots.Count()})
                word(value);
            for (unsigned slot = 0; slot < b->slots.Count(); ++slot) word(item(b->slots[slot]));
        }
        for (unsigned id = 0; id < s->inventoriesById.Count(); ++id) {
            const ItCliInventory* inv = s->inventoriesById[id];
            if (!inv) continue;
            // Besides the plain fields this records whether the inventory is the player's, so a
            // call that wrongly switched the player pointer would change the digest.
            for (uint32_t value :
                 {id, inv->id, bagId(inv->bagEquip), item(inv->heldItem), inv->storageBagCount,
                  inv->currentSet, (uint32_t)inv->equipSpecReady, (uint32_t)inv->other, inv->gold,
                  inv->goldStorage, (uint32_t)(s->player == inv)})
                word(value);
            for (const ItCliBag* bag : inv->bags) word(bagId(bag));
            // Both positions of each weapon set are written in order, so swapping the two items of
            // a pair changes the digest even though the set holds the same items.
            for (const auto& pair : inv->sets)
                for (const ItCliItem* i : pair) word(item(i));
            // The block is optional, so it adds bytes only when present; a block that appears or
            // goes away therefore shows in the digest by length alone.
            if (inv->equipSpec) out->append((const char*)inv->equipSpec, sizeof(*inv->equipSpec));
        }
        // The separate inventory list is covered by its length only, which is enough to show an
        // inventory linked or unlinked without its entry in inventoriesById.
        word(s->inventories.Count());
    }
};

// Builds an expected message. For a put or a take the words are inventory, item, bag slot and
// slot: INV_HELM taken from slot 1 of INV_BASIC is {1, 104, 0, 1}. For an equipped item they are
// inventory, item, equipment slot and whether it is active. Bag ids do not appear in these
// messages, only bag slots.
ItCliTestMsg InvMsg(unsigned id, std::vector<uint32_t> words) {
    return {id, std::move(words)};
}

// ---- The edge cases of the bags

TEST_F(ItCliInvTest, SlotOneInactiveBesideTwoHandedSlotZero) {
    MakePlayer();
    // A two-handed weapon in slot 0 makes whatever lies in slot 1 inactive, without keeping it
    // from being put there.
    MakeItem(200, IT_INV_TEST_WEAPON, ITEM_FLAG_TWO_HANDED);
    ItemCliOnPut(INV_ID, 200, INV_EQUIP, 0);
    ClearMessages();
    ItemCliOnPut(INV_ID, INV_SHIELD, INV_EQUIP, 1);
    // A change in one hand reports both: first the item just put, here inactive (last word 0),
    // then its partner in slot 0, still active (last word 1).
    EXPECT_EQ(Messages(ITEM_UI_ITEM_EQUIPPED),
              (InvMsgs{InvMsg(ITEM_UI_ITEM_EQUIPPED, {INV_ID, INV_SHIELD, 1, 0}),
                       InvMsg(ITEM_UI_ITEM_EQUIPPED, {INV_ID, 200, 0, 1})}));
    // Starts at a value the call would not give, so the 0 below proves that the call wrote it.
    uint32_t active = 7;
    EXPECT_EQ(ItemCliGetEquipped(INV_ID, 1, &active), INV_SHIELD);
    EXPECT_EQ(active, 0u);
    // The set holds both, but the two-handed item hides position 1.
    uint32_t pair[2] = {};
    // The return value is the item in position 0 and the array receives both positions. Position 1
    // reads as 0 here although the shield still carries the bit of set 0, so the hiding happens on
    // reading and the stored set is not changed.
    EXPECT_EQ(ItemCliGetEquipSet(0, pair), 200u);
    EXPECT_EQ(pair[1], 0u);
    EXPECT_EQ(Item(INV_SHIELD)->equipSetMask, 1);

    // Without the two-handed item slot 1 is active again, and reported so.
    ClearMessages();
    // Messages() looks at one message id only, so the unequip, take and set messages of this call
    // are left out of the comparison; what counts is the new report for the shield.
    ItemCliOnTakeOut(INV_ID, 200);
    EXPECT_EQ(Messages(ITEM_UI_ITEM_EQUIPPED),
              (InvMsgs{InvMsg(ITEM_UI_ITEM_EQUIPPED, {INV_ID, INV_SHIELD, 1, 1})}));
    EXPECT_EQ(ItemCliGetEquipped(INV_ID, 1, &active), INV_SHIELD);
    EXPECT_EQ(active, 1u);
}

TEST_F(ItCliInvTest, StorageBagTakesEverySetBit) {
    MakePlayer();
    ItemCliOnWeaponSet(INV_ID, 0, INV_SWORD, 0);
    ItemCliOnWeaponSet(INV_ID, 2, INV_SWORD, INV_SHIELD);
    // Bit n of the mask stands for set n: sets 0 and 2 give 1 + 4 = 0x5. The sword gets these bits
    // while it lies in a basic bag, so belonging to a set does not need the item to be equipped.
    ASSERT_EQ(Item(INV_SWORD)->equipSetMask, 0x5);
    ClearMessages();
    // The move is reported first, then the sets are cleared from low to high, each with its own
    // mask and set message: 0x5 becomes 0x4 after set 0 and 0 after set 2. A single message with
    // the final mask would leave set 2 unreported.
    ItemCliOnMove(INV_ID, INV_SWORD, INV_STORAGE, 3);
    EXPECT_EQ(Take(), (InvMsgs{InvMsg(ITEM_UI_ITEM_TAKEN, {INV_ID, INV_SWORD, 0, 0}),
                               InvMsg(ITEM_UI_ITEM_PUT, {INV_ID, INV_SWORD, 7, 3}),
                               InvMsg(ITEM_UI_SET_MASK, {INV_ID, INV_SWORD, 0x4}),
                               InvMsg(ITEM_UI_SET_CHANGED, {INV_ID, 0}),
                               InvMsg(ITEM_UI_SET_MASK, {INV_ID, INV_SWORD, 0}),
                               InvMsg(ITEM_UI_SET_CHANGED, {INV_ID, 2})}));
    EXPECT_EQ(Item(INV_SWORD)->equipSetMask, 0);
    uint32_t pair[2] = {};
    EXPECT_EQ(ItemCliGetEquipSet(2, pair), 0u);
    EXPECT_EQ(pair[1], INV_SHIELD); // the other position stays
    EXPECT_EQ(ItemCliGetEquipSet(0, pair), 0u);
}

TEST_F(ItCliInvTest, OutsideBagFoundButReportedNowhere) {
    MakePlayer();
    // The call names an inventory, but a bag of this kind is linked to none: it can be reached
    // only by its bag id, and its items count as in no inventory. Bag slot 3 is passed on purpose,
    // to show that the slot is not taken.
    ItemCliOnBagAdd(INV_ID, ITEM_BAG_KIND_OUTSIDE, 3, 60, 2, 0);
    ItemCliOnPut(INV_ID, INV_AXE, 60, 1);
    EXPECT_TRUE(AllMessages().empty());
    const ItCliBag* bag = ItCliBagFind(ItCliGetInvState(), 60);
    ASSERT_NE(bag, nullptr);
    EXPECT_EQ(bag->inventory, nullptr);
    EXPECT_EQ(ItCliBagItemAt(bag, 1), Item(INV_AXE));
    // Checks each bag slot, as the bag could have landed in another one than the slot it was
    // given.
    for (int32_t bagSlot = 0; bagSlot < (int32_t)ITEM_BAG_SLOTS; ++bagSlot)
        EXPECT_NE(ItemCliBagGetId(bagSlot), 60u);
    EXPECT_EQ(ItCliInvFind(ItCliGetInvState(), INV_ID)->bagEquip->bagId, INV_EQUIP);
    EXPECT_EQ(ItemCliGetItemInventoryId(INV_AXE), 0u);
    EXPECT_EQ(ItemCliGetBagSlot(INV_AXE), INV_NO_SLOT);
    // Taking the item out again works through the item's own bag and is just as silent as the put.
    ItemCliOnTakeOut(INV_ID, INV_AXE);
    EXPECT_TRUE(AllMessages().empty());
}

TEST_F(ItCliInvTest, SwapBasicSlotIntoEmptySlot) {
    MakePlayer();
    // Slot 3 holds no bag, so the swap is a plain move of INV_BASIC. The items in it are not
    // touched or reported one by one; they find their bag slot through the bag, so the helm
    // answers 3 from then on.
    ItemCliOnSwapBagSlots(INV_ID, 0, 3);
    EXPECT_EQ(Take(), (InvMsgs{InvMsg(ITEM_UI_BAGS_SWAPPED, {INV_ID, 0, 3})}));
    EXPECT_EQ(ItemCliBagGetId(0), 0u);
    EXPECT_EQ(ItemCliBagGetId(3), INV_BASIC);
    EXPECT_EQ(ItemCliBagGetItemId(3), INV_BAG_ITEM);
    EXPECT_EQ(ItemCliGetBagSlot(INV_HELM), 3u);
    uint32_t bagSlot = 0, count = 0;
    // Asks from the bag item's side: the slot of the bag it opens and how many items lie in that
    // bag, here the sword and the helm.
    ItemCliGetOwnBagSlot(INV_BAG_ITEM, &bagSlot, &count);
    EXPECT_EQ(bagSlot, 3u);
    EXPECT_EQ(count, 2u);
    // Equal slots: nothing at all.
    const ItCliTestDigest before = Digest();
    ItemCliOnSwapBagSlots(INV_ID, 3, 3);
    EXPECT_TRUE(AllMessages().empty());
    EXPECT_TRUE(Digest() == before);
}

TEST_F(ItCliInvTest, EquipSetPositions) {
    MakePlayer();
    // Item id 0 means an empty position and is not an unknown item, so a set can hold an off-hand
    // item alone.
    ItemCliOnWeaponSet(INV_ID, 1, 0, INV_SHIELD);
    // Filled with 7 to prove that both positions are written, also the empty one.
    uint32_t pair[2] = {7, 7};
    EXPECT_EQ(ItemCliGetEquipSet(1, pair), 0u);
    EXPECT_EQ(pair[0], 0u);
    EXPECT_EQ(pair[1], INV_SHIELD);

    // A pair given again in the other order keeps both items in the set.
    ItemCliOnWeaponSet(INV_ID, 3, INV_SWORD, INV_AXE);
    // Each item leaves one position while it takes the other. If clearing the old position dropped
    // the set bit without looking at the second one, an item would sit in set 3 with its bit gone;
    // both must keep 1 << 3 = 0x8.
    ItemCliOnWeaponSet(INV_ID, 3, INV_AXE, INV_SWORD);
    EXPECT_EQ(ItemCliGetEquipSet(3, pair), INV_AXE);
    EXPECT_EQ(pair[1], INV_SWORD);
    EXPECT_EQ(Item(INV_SWORD)->equipSetMask, 0x8);
    EXPECT_EQ(Item(INV_AXE)->equipSetMask, 0x8);

    // The inventory of another character keeps no weapon sets.
    ItemCliOnInventoryCreate(2, 1);
    ClearMessages();
    ItemCliOnWeaponSet(2, 0, INV_SWORD, 0);
    ItemCliOnWeaponSetSelect(2, 1);
    EXPECT_TRUE(AllMessages().empty());
    EXPECT_EQ(Item(INV_SWORD)->equipSetMask, 0x8);
}

// ---- The UI messages of each change

struct ItInvSequenceCase {
    const char* name;
    std::function<void()> prepare; // after MakePlayer, before the messages are recorded
    // The calls under test. What they send must equal the expected list exactly, order included,
    // and they must log no error.
    std::function<void()> change;
    InvMsgs expected;
};

// Each row runs on a freshly built player. The order of the messages is part of the test: a bag
// that goes first reports its items as taken and only then itself as removed, and a weapon going
// into storage by a swap loses its sets before either item is reported as taken.
TEST_F(ItCliInvTest, MessageSequences) {
    const auto none = [] {};
    // Serves as preparation in some rows and as the change under test in another.
    const auto equipSword = [] { ItemCliOnMove(INV_ID, INV_SWORD, INV_EQUIP, 0); };
    // Some rows are silent or partly so. Adding or removing a storage bag sends nothing, even with
    // an item in it. Armour slot 5 sends a set change but no mask, since only slots 0 and 1 belong
    // to a set. Giving a known bag id again closes the old bag, with its items, before the new one
    // is added.
    const ItInvSequenceCase cases[] = {
        {"put basic", none, [] { ItemCliOnPut(INV_ID, INV_AXE, INV_BASIC, 4); }, {InvMsg(ITEM_UI_ITEM_PUT, {INV_ID, INV_AXE, 0, 4})}},
        {"put storage", none, [] { ItemCliOnPut(INV_ID, INV_AXE, INV_STORAGE, 0); },
         {InvMsg(ITEM_UI_ITEM_PUT, {INV_ID, INV_AXE, 7, 0})}},
        {"put weapon", none, [] { ItemCliOnPut(INV_ID, INV_AXE, INV_EQUIP, 0); },
         {InvMsg(ITEM_UI_ITEM_EQUIPPED, {INV_ID, INV_AXE, 0, 1}), InvMsg(ITEM_UI_SET_MASK, {INV_ID, INV_AXE, 1}),
          InvMsg(ITEM_UI_SET_CHANGED, {INV_ID, 0})}},
        {"put off-hand beside a weapon", equipSword, [] { ItemCliOnPut(INV_ID, INV_SHIELD, INV_EQUIP, 1); },
         {InvMsg(ITEM_UI_ITEM_EQUIPPED, {INV_ID, INV_SHIELD, 1, 1}), InvMsg(ITEM_UI_ITEM_EQUIPPED, {INV_ID, INV_SWORD, 0, 1}),
          InvMsg(ITEM_UI_SET_MASK, {INV_ID, INV_SHIELD, 1}), InvMsg(ITEM_UI_SET_CHANGED, {INV_ID, 0})}},
        {"put armour", none, [] { ItemCliOnPut(INV_ID, INV_AXE, INV_EQUIP, 5); },
         {InvMsg(ITEM_UI_ITEM_EQUIPPED, {INV_ID, INV_AXE, 5, 1}), InvMsg(ITEM_UI_SET_CHANGED, {INV_ID, 0})}},
        {"take basic", none, [] { ItemCliOnTakeOut(INV_ID, INV_HELM); }, {InvMsg(ITEM_UI_ITEM_TAKEN, {INV_ID, INV_HELM, 0, 1})}},
        {"take weapon", equipSword, [] { ItemCliOnTakeOut(INV_ID, INV_SWORD); },
         {InvMsg(ITEM_UI_ITEM_UNEQUIPPED, {INV_ID, INV_SWORD, 0}), InvMsg(ITEM_UI_ITEM_TAKEN, {INV_ID, INV_SWORD, INV_NO_SLOT, 0}),
          InvMsg(ITEM_UI_SET_MASK, {INV_ID, INV_SWORD, 0}), InvMsg(ITEM_UI_SET_CHANGED, {INV_ID, 0})}},
        {"move in a bag", none, [] { ItemCliOnMove(INV_ID, INV_SWORD, INV_BASIC, 3); },
         {InvMsg(ITEM_UI_ITEM_TAKEN, {INV_ID, INV_SWORD, 0, 0}), InvMsg(ITEM_UI_ITEM_PUT, {INV_ID, INV_SWORD, 0, 3})}},
        {"move to the weapon slot", none, equipSword,
         {InvMsg(ITEM_UI_ITEM_TAKEN, {INV_ID, INV_SWORD, 0, 0}), InvMsg(ITEM_UI_ITEM_EQUIPPED, {INV_ID, INV_SWORD, 0, 1}),
          InvMsg(ITEM_UI_SET_MASK, {INV_ID, INV_SWORD, 1}), InvMsg(ITEM_UI_SET_CHANGED, {INV_ID, 0})}},
        {"swap", none, [] { ItemCliOnSwapItems(INV_ID, INV_SWORD, INV_HELM); },
         {InvMsg(ITEM_UI_ITEM_TAKEN, {INV_ID, INV_SWORD, 0, 0}), InvMsg(ITEM_UI_ITEM_TAKEN, {INV_ID, INV_HELM, 0, 1}),
          InvMsg(ITEM_UI_ITEM_PUT, {INV_ID, INV_SWORD, 0, 1}), InvMsg(ITEM_UI_ITEM_PUT, {INV_ID, INV_HELM, 0, 0})}},
        {"swap with storage", [] { ItemCliOnWeaponSet(INV_ID, 1, INV_SWORD, 0); ItemCliOnPut(INV_ID, INV_AXE, INV_STORAGE, 2); },
         [] { ItemCliOnSwapItems(INV_ID, INV_SWORD, INV_AXE); },
         {InvMsg(ITEM_UI_SET_MASK, {INV_ID, INV_SWORD, 0}), InvMsg(ITEM_UI_SET_CHANGED, {INV_ID, 1}),
          InvMsg(ITEM_UI_ITEM_TAKEN, {INV_ID, INV_SWORD, 0, 0}), InvMsg(ITEM_UI_ITEM_TAKEN, {INV_ID, INV_AXE, 7, 2}),
          InvMsg(ITEM_UI_ITEM_PUT, {INV_ID, INV_SWORD, 7, 2}), InvMsg(ITEM_UI_ITEM_PUT, {INV_ID, INV_AXE, 0, 0})}},
        {"add basic bag", none, [] { ItemCliOnBagAdd(INV_ID, ITEM_BAG_KIND_BASIC, 1, 11, 3, INV_BAG_ITEM2); },
         {InvMsg(ITEM_UI_BAG_ADDED, {INV_ID, 1, INV_BAG_ITEM2})}},
        {"add storage bag", none, [] { ItemCliOnBagAdd(INV_ID, ITEM_BAG_KIND_STORAGE, 8, 31, 3, 0); }, {}},
        {"add a bag id again", none, [] { ItemCliOnBagAdd(INV_ID, ITEM_BAG_KIND_BASIC, 0, INV_BASIC, 2, 0); },
         {InvMsg(ITEM_UI_ITEM_TAKEN, {INV_ID, INV_SWORD, 0, 0}), InvMsg(ITEM_UI_ITEM_TAKEN, {INV_ID, INV_HELM, 0, 1}),
          InvMsg(ITEM_UI_BAG_REMOVED, {INV_ID, 0}), InvMsg(ITEM_UI_BAG_ADDED, {INV_ID, 0, 0})}},
        {"remove", [] { ItemCliOnWeaponSet(INV_ID, 0, INV_SWORD, 0); }, [] { ItemCliOnBagRemove(INV_ID, INV_BASIC); },
         {InvMsg(ITEM_UI_SET_MASK, {INV_ID, INV_SWORD, 0}), InvMsg(ITEM_UI_SET_CHANGED, {INV_ID, 0}),
          InvMsg(ITEM_UI_ITEM_TAKEN, {INV_ID, INV_SWORD, 0, 0}), InvMsg(ITEM_UI_ITEM_TAKEN, {INV_ID, INV_HELM, 0, 1}),
          InvMsg(ITEM_UI_BAG_REMOVED, {INV_ID, 0})}},
        {"remove storage", [] { ItemCliOnPut(INV_ID, INV_AXE, INV_STORAGE, 2); }, [] { ItemCliOnBagRemove(INV_ID, INV_STORAGE); },
         {}},
        {"compact", [] { ItemCliOnMove(INV_ID, INV_HELM, INV_BASIC, 4); }, [] { ItemCliOnCompact(INV_ID, INV_BASIC); },
         {InvMsg(ITEM_UI_BAG_COMPACTED, {INV_ID, 0})}},
        {"resize below an item", [] { ItemCliOnMove(INV_ID, INV_HELM, INV_BASIC, 4); }, [] { ItemCliOnResize(INV_ID, INV_BASIC, 2); },
         {InvMsg(ITEM_UI_ITEM_TAKEN, {INV_ID, INV_HELM, 0, 4}), InvMsg(ITEM_UI_BAG_RESIZED, {INV_ID, 0, 2})}},
        {"bag item into a bag slot", [] { ItemCliOnPut(INV_ID, INV_BAG_ITEM2, INV_BASIC, 2); },
         [] { ItemCliOnBagEquip(INV_ID, 1, 12, 4, INV_BAG_ITEM2); },
         {InvMsg(ITEM_UI_ITEM_TAKEN, {INV_ID, INV_BAG_ITEM2, 0, 2}), InvMsg(ITEM_UI_BAG_ADDED, {INV_ID, 1, INV_BAG_ITEM2})}},
        {"bag item out of its bag slot",
         [] {
             // Opens bag 12 with four slots in bag slot 1 and fills its last slot. When the bag
             // item leaves, the axe must be let go from {1, 3} before the bag is removed, and only
             // then is the bag item put into its new slot.
             ItemCliOnBagEquip(INV_ID, 1, 12, 4, INV_BAG_ITEM2);
             ItemCliOnPut(INV_ID, INV_AXE, 12, 3);
         },
         [] { ItemCliOnBagLeave(INV_ID, INV_BAG_ITEM2, INV_BASIC, 4); },
         {InvMsg(ITEM_UI_ITEM_TAKEN, {INV_ID, INV_AXE, 1, 3}), InvMsg(ITEM_UI_BAG_REMOVED, {INV_ID, 1}),
          InvMsg(ITEM_UI_ITEM_PUT, {INV_ID, INV_BAG_ITEM2, 0, 4})}},
        {"held item", equipSword, [] { ItemCliOnHeld(INV_ID, INV_AXE); },
         {InvMsg(ITEM_UI_ITEM_EQUIPPED, {INV_ID, INV_SWORD, 0, 0})}},
        {"select a set", none, [] { ItemCliOnWeaponSetSelect(INV_ID, 2); }, {InvMsg(ITEM_UI_SET_SELECTED, {INV_ID, 2})}},
        {"select the current set", none, [] { ItemCliOnWeaponSetSelect(INV_ID, 0); }, {}},
        {"gold", none,
         [] {
             // The messages carry the new total and not the amount moved: 50 given and 20 taken
             // reports 50, then 30; the storage goes from 70 to 0.
             ItemCliOnGold(INV_ID, 50);
             ItemCliOnGoldStorage(INV_ID, 70);
             ItemCliOnGoldTaken(INV_ID, 20);
             ItemCliOnGoldStorageTaken(INV_ID, 70);
         },
         {InvMsg(ITEM_UI_GOLD, {INV_ID, 50}), InvMsg(ITEM_UI_GOLD_STORAGE, {INV_ID, 70}), InvMsg(ITEM_UI_GOLD, {INV_ID, 30}),
          InvMsg(ITEM_UI_GOLD_STORAGE, {INV_ID, 0})}},
    };
    for (const ItInvSequenceCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Without the reset the next MakePlayer would create INV_ID a second time, which is
        // refused with an error.
        ItemCliReset();
        MakePlayer();
        c.prepare();
        ClearMessages();
        c.change();
        EXPECT_EQ(Take(), c.expected);
        EXPECT_EQ(ItCliTestErrorCount(), 0u);
    }
}

TEST_F(ItCliInvTest, StateAfterChanges) {
    MakePlayer();
    // Leaves a gap at slots 1 to 3, which the compact closes by moving the helm from slot 4 to
    // slot 1 while the sword keeps slot 0.
    ItemCliOnMove(INV_ID, INV_HELM, INV_BASIC, 4);
    ItemCliOnCompact(INV_ID, INV_BASIC);
    TArray<uint32_t> items;
    ItemCliBagGetItems(0, &items);
    // The list has one entry for each slot, with 0 for an empty one, so an index in it is a slot
    // number.
    ASSERT_EQ(items.Count(), 5u);
    EXPECT_EQ(items[0], INV_SWORD);
    EXPECT_EQ(items[1], INV_HELM);
    EXPECT_EQ(items[4], 0u);
    EXPECT_EQ(ItemCliGetSlot(INV_HELM), 1);

    // A resize empties the dropped slots first: no item points past the bag.
    ItemCliOnResize(INV_ID, INV_BASIC, 1);
    EXPECT_EQ(ItemCliBagGetSlotCount(0), 1u);
    EXPECT_EQ(ItemCliBagGetItemCount(0), 1u);
    EXPECT_EQ(Item(INV_HELM)->bag, nullptr);
    EXPECT_EQ(ItemCliIsInInventory(INV_HELM), 0u);

    // A move also accepts an item that lies in no bag yet; the axe and the shield go straight into
    // the equipment bag.
    ItemCliOnMove(INV_ID, INV_AXE, INV_EQUIP, 0);
    ItemCliOnMove(INV_ID, INV_SHIELD, INV_EQUIP, 1);
    uint32_t ids[8], count = 0;
    // The basic bags come before the equipment bag in the result. The second argument is the room
    // in ids: with 2 the list is cut and the count says 2, not the full 3.
    ItemCliGetCarriedItems(INV_ID, 8, ids, &count);
    EXPECT_EQ(std::vector<uint32_t>(ids, ids + count),
              (std::vector<uint32_t>{INV_SWORD, INV_AXE, INV_SHIELD}));
    ItemCliGetCarriedItems(INV_ID, 2, ids, &count);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(ItemCliGetEquipSlot(INV_SHIELD), 1u);
    // An item that is not equipped answers ITEM_EQUIP_SLOTS, one past the last slot, because 0 is
    // the weapon slot.
    EXPECT_EQ(ItemCliGetEquipSlot(INV_SWORD), ITEM_EQUIP_SLOTS);
    EXPECT_EQ(ItemCliGetBagSlot(INV_AXE), INV_NO_SLOT); // the equipment bag sits in no bag slot
    EXPECT_EQ(ItemCliGetItemInventoryId(INV_AXE), INV_ID);
    EXPECT_EQ(ItemCliGetItemInventoryId(INV_BAG_ITEM), INV_ID); // by the bag it opens
    EXPECT_EQ(ItemCliGetItemInventoryId(999), 0u);
    EXPECT_EQ(ItemCliGetBagKind4Count(), 1u);
    EXPECT_EQ(ItemCliIsEquippable(INV_AXE), 1u);
    EXPECT_EQ(ItemCliIsEquippable(INV_BAG_ITEM), 0u);
}

TEST_F(ItCliInvTest, FindNextInBags) {
    MakePlayer();
    // Goes into bag slot 2 so that slot 1 stays empty; the search has to step over the gap to get
    // from INV_BASIC to this bag.
    ItemCliOnBagAdd(INV_ID, ITEM_BAG_KIND_BASIC, 2, 11, 3, 0);
    // All three carry the same value 77, which is what the search compares; only their places tell
    // them apart.
    const Details first(300, {}, 1, 77), second(301, {}, 1, 77), stored(302, {}, 1, 77);
    for (const Details* d : {&first, &second, &stored})
        ItemCliOnGeneralDetails(General(d->fields.itemId), d->fields, false);
    ItemCliOnPut(INV_ID, 300, INV_BASIC, 3);
    ItemCliOnPut(INV_ID, 301, 11, 0);
    ItemCliOnPut(INV_ID, 302, INV_STORAGE, 0);
    // The second argument is the item to go on after, and 0 starts from the beginning. From item
    // 300 in slot 3 of the first bag the search runs on into the next bag and finds 301; when
    // nothing follows it returns 0.
    EXPECT_EQ(ItemCliFindNextInBags(77, 0), 300u);
    EXPECT_EQ(ItemCliFindNextInBags(77, 300), 301u);
    EXPECT_EQ(ItemCliFindNextInBags(77, 301), 0u); // storage bags are not searched
    EXPECT_EQ(ItemCliFindNextInBags(77, 302), 0u); // nor searched from
    // The result is a bag slot and not a bag id: INV_BASIC holds three items in five slots, so
    // slot 0 has room.
    EXPECT_EQ(ItCliInvFirstBasicBagWithRoom(), 0u);
}

TEST_F(ItCliInvTest, EquipSpecAfterRequest) {
    MakePlayer();
    // The third field of an entry says how many of its values count: two in the first entry, none
    // in the second.
    const ItemCliEquipSpecEntry entries[] = {{1, 2, 2, {5, 6}}, {3, 4, 0, {}}};
    ItemCliOnEquipSpec(INV_ID, 2, entries); // nothing asked: ignored
    EXPECT_EQ(ItemCliIsEquipSpecReady(INV_ID), 0u);
    // Asking marks the block as awaited. Until the answer arrives the accessor returns 0, and only
    // an awaited answer is stored.
    EXPECT_TRUE(ItCliInvRequestEquipSpec(INV_ID));
    ItemCliEquipSpec block;
    EXPECT_EQ(ItemCliGetEquipSpec(INV_ID, &block), 0u);
    ItemCliOnEquipSpec(INV_ID, 2, entries);
    // Covers both answers of this test: a single message proves that the one nobody asked for was
    // silent.
    EXPECT_EQ(Take(), (InvMsgs{InvMsg(ITEM_UI_EQUIP_SPEC_READY, {INV_ID})}));
    EXPECT_EQ(ItemCliGetEquipSpec(INV_ID, &block), 1u);
    EXPECT_EQ(block.count, 2u);
    EXPECT_EQ(block.entries[0].values[1], 6u);
    EXPECT_EQ(block.entries[1].first, 3u);
    // Entries past the count read as zero, although the local block was not initialised.
    EXPECT_EQ(block.entries[2].first, 0u);
    EXPECT_FALSE(ItCliInvRequestEquipSpec(5));
    EXPECT_EQ(ItCliTestErrorCount("inventory 5"), 1u);
}

TEST_F(ItCliInvTest, CompositeFilesAskedOnPut) {
    // Static so that the hook below can reach it without a capture. It outlives the test, hence
    // the clear before use.
    static std::vector<uint32_t> s_asked;
    s_asked.clear();
    g_itemCliModuleHooks.cpsGetManifestFiles = [](unsigned count, const uint32_t* fileIds,
                                                  TArray<uint32_t>* files) {
        s_asked.insert(s_asked.end(), fileIds, fileIds + count);
        // Returns one file id, so the code that deals with the files of the answer has something
        // to work on.
        files->Add(0x7000);
    };
    DownloadSetEnabled(0); // no file client in the test
    MakePlayer();
    MakeItem(400, IT_INV_TEST_ARMOUR, ITEM_FLAG_COMPOSITE);
    ItemCliOnPut(INV_ID, 400, INV_BASIC, 2);
    ItemCliOnPut(INV_ID, INV_AXE, INV_BASIC, 3);
    // The hook and the download switch are global, so both are put back before the test ends and
    // do not reach the tests after it.
    g_itemCliModuleHooks.cpsGetManifestFiles = nullptr;
    DownloadSetEnabled(1);
    // Only the item with the composite flag is asked for, by its file id; the axe put after it
    // adds nothing.
    EXPECT_EQ(s_asked, (std::vector<uint32_t>{Item(400)->data.fileId}));
}

// ---- Items that go, and the reset

TEST_F(ItCliInvTest, GeneralDataKeepsTheBag) {
    MakePlayer();
    // With false the data is renewed in the existing record, so the item's link to its bag and
    // slot must survive. The removal test below passes true, which drops the item from its slot.
    ItemCliOnGeneral(General(INV_HELM, IT_INV_TEST_ARMOUR), false);
    EXPECT_EQ(ItemCliGetBagSlot(INV_HELM), 0u);
    EXPECT_EQ(ItemCliGetSlot(INV_HELM), 1);
    EXPECT_EQ(ItemCliIsInInventory(INV_HELM), 1u);
    TArray<uint32_t> items;
    ItemCliBagGetItems(0, &items);
    EXPECT_EQ(items[1], INV_HELM);
}

TEST_F(ItCliInvTest, RemovedItemLeavesBagsSetsAndHeld) {
    MakePlayer();
    ItemCliOnMove(INV_ID, INV_SWORD, INV_EQUIP, 0);
    // The sword is now in set 0, through the weapon slot, and in set 2, so its mask is 0x5 before
    // it goes.
    ItemCliOnWeaponSet(INV_ID, 2, INV_SWORD, INV_SHIELD);
    ItemCliOnHeld(INV_ID, INV_SWORD);
    ClearMessages();
    ItemCliOnRemove(0, INV_SWORD);
    // The item is unlinked step by step while its id still means something to the receiver of the
    // messages: unequipped, taken, out of set 0, out of set 2. ITEM_UI_REMOVED therefore has to
    // come last.
    EXPECT_EQ(
        Take(),
        (InvMsgs{InvMsg(ITEM_UI_ITEM_UNEQUIPPED, {INV_ID, INV_SWORD, 0}),
                 InvMsg(ITEM_UI_ITEM_TAKEN, {INV_ID, INV_SWORD, INV_NO_SLOT, 0}),
                 InvMsg(ITEM_UI_SET_MASK, {INV_ID, INV_SWORD, 0x4}), InvMsg(ITEM_UI_SET_CHANGED, {INV_ID, 0}),
                 InvMsg(ITEM_UI_SET_MASK, {INV_ID, INV_SWORD, 0}), InvMsg(ITEM_UI_SET_CHANGED, {INV_ID, 2}),
                 InvMsg(ITEM_UI_REMOVED, {INV_SWORD})}));
    uint32_t pair[2];
    EXPECT_EQ(ItemCliGetEquipSet(2, pair), 0u);
    EXPECT_EQ(pair[1], INV_SHIELD);
    // The held item is a plain pointer, which would be left pointing at the removed record if it
    // were not cleared.
    EXPECT_EQ(ItCliInvFind(ItCliGetInvState(), INV_ID)->heldItem, nullptr);

    // A bag item that goes leaves its bag without a bag item; the replaced record of 351 leaves its slot.
    ItemCliOnRemove(0, INV_BAG_ITEM);
    EXPECT_EQ(ItemCliBagGetId(0), INV_BASIC);
    EXPECT_EQ(ItemCliBagGetItemId(0), 0u);
    // The sword is already gone, so the helm is the last item in the bag and the count falls to 0.
    ItemCliOnGeneral(General(INV_HELM, IT_INV_TEST_ARMOUR), true);
    EXPECT_EQ(ItemCliBagGetItemCount(0), 0u);
    EXPECT_EQ(ItemCliIsInInventory(INV_HELM), 0u);
}

// A removed bag keeps its record but lets its items go, so that the general data that clears the bag of an
// item outside the inventories leaves no slot pointing at it when it goes.
TEST_F(ItCliInvTest, RemovedBagLetsItsItemsGo) {
    MakePlayer();
    ItemCliOnBagRemove(INV_ID, INV_BASIC);
    const ItCliBag* bag = ItCliBagFind(ItCliGetInvState(), INV_BASIC);
    ASSERT_NE(bag, nullptr);
    EXPECT_EQ(bag->itemCount, 0u);
    EXPECT_EQ(ItemCliGetBagSlot(INV_HELM), INV_NO_SLOT);
    // This item counted as in the inventory only through the bag it opened, so it drops out
    // together with the bag.
    EXPECT_EQ(ItemCliIsInInventory(INV_BAG_ITEM), 0u);
    ItemCliOnGeneral(General(INV_HELM, IT_INV_TEST_ARMOUR), false);
    ItemCliOnRemove(0, INV_HELM);
    // Bag id and bag slot are both free again after the removal, so the same ones can be given
    // without an error, and the bag starts empty.
    ItemCliOnBagAdd(INV_ID, ITEM_BAG_KIND_BASIC, 0, INV_BASIC, 3, 0);
    EXPECT_EQ(ItemCliBagGetItemCount(0), 0u);
    EXPECT_EQ(ItCliTestErrorCount(), 0u);
}

TEST_F(ItCliInvTest, ResetLeavesNothing) {
    MakePlayer();
    ItemCliOnWeaponSet(INV_ID, 0, INV_SWORD, INV_SHIELD);
    ItemCliOnInventoryCreate(2, 1);
    ItemCliOnBagAdd(2, ITEM_BAG_KIND_BASIC, 0, 40, 2, 0);
    ItemCliOnPut(2, INV_AXE, 40, 0);
    // The outside bag hangs on no inventory, so a reset that only walked the inventories would
    // leave it in bagsById.
    ItemCliOnBagAdd(INV_ID, ITEM_BAG_KIND_OUTSIDE, 0, 60, 1, 0);
    ItCliInvRequestEquipSpec(INV_ID);
    ClearMessages();
    // Resets the inventory part alone. The item records stay, which is why the loop below can look
    // at them and must find no pointer back to a bag.
    ItCliInvReset(ItCliGetInvState());
    EXPECT_TRUE(AllMessages().empty());
    EXPECT_EQ(ItemCliHasInventory(), 0u);
    const ItCliInvState* state = ItCliGetInvState();
    EXPECT_EQ(state->bagsById.Count(), 0u);
    EXPECT_EQ(state->inventoriesById.Count(), 0u);
    EXPECT_EQ(state->inventories.Count(), 0u);
    for (uint32_t id : {INV_SWORD, INV_AXE, INV_SHIELD, INV_HELM, INV_BAG_ITEM}) {
        SCOPED_TRACE(id);
        EXPECT_EQ(Item(id)->bag, nullptr);
        EXPECT_EQ(Item(id)->ownBag, nullptr);
        EXPECT_EQ(Item(id)->equipSetMask, 0);
        EXPECT_EQ(ItemCliIsInInventory(id), 0u);
    }
    // The inventory message 322 destroys does as much.
    MakePlayer();
    ItemCliOnInventoryDestroy(INV_ID);
    EXPECT_EQ(ItemCliHasInventory(), 0u);
    // Destroying the inventory clears the entries of its bags, while the array itself may keep its
    // length.
    EXPECT_EQ(state->bagsById[INV_BASIC], nullptr);
    EXPECT_EQ(Item(INV_SWORD)->bag, nullptr);
    EXPECT_EQ(Item(INV_BAG_ITEM)->ownBag, nullptr);
    ItemCliReset();
}

// ---- Server data the state cannot take: an Error line, nothing changed, nothing told

struct ItInvMendedCase {
    const char* name;
    // A single receiver call that must be refused as a whole.
    std::function<void()> change;
};

TEST_F(ItCliInvTest, MendedRows) {
    // Claims five values, more than an entry has room for.
    const ItemCliEquipSpecEntry tooMany[] = {{1, 2, 5, {}}};
    // Calls with several steps must check everything before the first one. Swapping the sword with
    // the axe, which is in no bag, must not take the sword out first, and a bag leaving for slot 9
    // of a four-slot bag must not be closed before the slot is found wrong.
    const ItInvMendedCase cases[] = {
        {"put: unknown inventory", [] { ItemCliOnPut(9, INV_AXE, INV_BASIC, 2); }},
        {"put: unknown item", [] { ItemCliOnPut(INV_ID, 999, INV_BASIC, 2); }},
        {"put: unknown bag", [] { ItemCliOnPut(INV_ID, INV_AXE, 77, 2); }},
        {"put: slot past the bag", [] { ItemCliOnPut(INV_ID, INV_AXE, INV_BASIC, 5); }},
        {"put: occupied slot", [] { ItemCliOnPut(INV_ID, INV_AXE, INV_BASIC, 1); }},
        {"put: item in a bag already", [] { ItemCliOnPut(INV_ID, INV_SWORD, INV_BASIC, 2); }},
        {"put: bag of another inventory", [] { ItemCliOnPut(2, INV_AXE, INV_BASIC, 2); }},
        {"add: unknown inventory", [] { ItemCliOnBagAdd(9, ITEM_BAG_KIND_BASIC, 1, 11, 3, 0); }},
        {"add: second equipment bag", [] { ItemCliOnBagAdd(INV_ID, ITEM_BAG_KIND_EQUIP, 0, 21, 9, 0); }},
        {"add: occupied bag slot", [] { ItemCliOnBagAdd(INV_ID, ITEM_BAG_KIND_BASIC, 0, 11, 3, 0); }},
        {"add: bag id out of range", [] { ItemCliOnBagAdd(INV_ID, ITEM_BAG_KIND_BASIC, 1, 65536, 3, 0); }},
        {"add: too many slots", [] { ItemCliOnBagAdd(INV_ID, ITEM_BAG_KIND_BASIC, 1, 11, 256, 0); }},
        {"create: duplicate", [] { ItemCliOnInventoryCreate(INV_ID, 0); }},
        {"create: id out of range", [] { ItemCliOnInventoryCreate(65536, 0); }},
        {"destroy: unknown inventory", [] { ItemCliOnInventoryDestroy(9); }},
        {"compact: unknown bag", [] { ItemCliOnCompact(INV_ID, 77); }},
        {"bag equip: unknown item", [] { ItemCliOnBagEquip(INV_ID, 1, 12, 4, 999); }},
        {"bag equip: bag slot out of range", [] { ItemCliOnBagEquip(INV_ID, 21, 12, 4, INV_BAG_ITEM2); }},
        {"bag equip: occupied bag slot", [] { ItemCliOnBagEquip(INV_ID, 7, 12, 4, INV_BAG_ITEM2); }},
        {"weapon set: set out of range", [] { ItemCliOnWeaponSet(INV_ID, 4, INV_SWORD, 0); }},
        {"weapon set: unknown item", [] { ItemCliOnWeaponSet(INV_ID, 0, INV_SWORD, 999); }},
        {"select: set out of range", [] { ItemCliOnWeaponSetSelect(INV_ID, 4); }},
        {"resize: unknown bag", [] { ItemCliOnResize(INV_ID, 77, 2); }},
        {"resize: too many slots", [] { ItemCliOnResize(INV_ID, INV_BASIC, 300); }},
        {"move: occupied slot", [] { ItemCliOnMove(INV_ID, INV_AXE, INV_BASIC, 0); }},
        {"move: unknown item", [] { ItemCliOnMove(INV_ID, 999, INV_BASIC, 3); }},
        {"swap bag slots: slot above 4", [] { ItemCliOnSwapBagSlots(INV_ID, 0, 5); }},
        {"take out: item outside the inventory", [] { ItemCliOnTakeOut(INV_ID, INV_AXE); }},
        {"take out: bag item in no bag", [] { ItemCliOnTakeOut(INV_ID, INV_BAG_ITEM); }},
        {"take out: item of another inventory", [] { ItemCliOnTakeOut(2, INV_SWORD); }},
        {"remove bag: unknown bag", [] { ItemCliOnBagRemove(INV_ID, 77); }},
        {"remove bag: bag outside the inventory", [] { ItemCliOnBagRemove(INV_ID, 60); }},
        {"held: unknown item", [] { ItemCliOnHeld(INV_ID, 999); }},
        {"swap items: one outside", [] { ItemCliOnSwapItems(INV_ID, INV_SWORD, INV_AXE); }},
        {"swap items: the same item", [] { ItemCliOnSwapItems(INV_ID, INV_SWORD, INV_SWORD); }},
        {"bag leave: item opens no basic bag", [] { ItemCliOnBagLeave(INV_ID, INV_AXE, INV_BASIC, 3); }},
        {"bag leave: slot past the bag", [] { ItemCliOnBagLeave(INV_ID, INV_BAG_ITEM, INV_STORAGE, 9); }},
        {"equip block: values past the entry", [&tooMany] { ItemCliOnEquipSpec(INV_ID, 1, tooMany); }},
    };
    // One player serves all rows, as a refused call must leave nothing behind; a row that does
    // change something would disturb the rows after it.
    MakePlayer();
    // The rows that name a bag or item of another inventory need a second inventory that exists,
    // or they would fail as unknown inventory instead.
    ItemCliOnInventoryCreate(2, 1);
    ItemCliOnBagAdd(INV_ID, ITEM_BAG_KIND_OUTSIDE, 0, 60, 1, 0);
    // An equipment block that was not asked for is ignored without an error. The request has to be
    // pending for the last row to reach the check of its value count.
    ItCliInvRequestEquipSpec(INV_ID);
    ClearMessages();
    for (const ItInvMendedCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Cleared for each row, so the count of exactly one belongs to this call alone.
        g_itCliTestErrors.clear();
        const ItCliTestDigest before = Digest();
        c.change();
        EXPECT_EQ(ItCliTestErrorCount(), 1u);
        EXPECT_TRUE(Digest() == before);
        EXPECT_TRUE(Take().empty());
    }
}

TEST_F(ItCliInvTest, GoldTakenBelowZeroStaysAtZero) {
    MakePlayer();
    ItemCliOnGold(INV_ID, 10);
    // The amounts are unsigned: 10 - 25 would wrap to 4294967281, so the total is held at 0 and
    // the mismatch is logged with both numbers.
    ItemCliOnGoldTaken(INV_ID, 25);
    EXPECT_EQ(ItemCliGetGold(), 0u);
    EXPECT_EQ(ItCliTestErrorCount("25 taken from 10"), 1u);
    // Here the state does take the call: besides the error, the total of 0 is still reported,
    // although it was 0 before.
    ItemCliOnGoldStorageTaken(INV_ID, 1);
    EXPECT_EQ(ItemCliGetGoldStorage(), 0u);
    EXPECT_EQ(Take(), (InvMsgs{InvMsg(ITEM_UI_GOLD, {INV_ID, 10}), InvMsg(ITEM_UI_GOLD, {INV_ID, 0}),
                               InvMsg(ITEM_UI_GOLD_STORAGE, {INV_ID, 0})}));
}

} // namespace

// Windows ask before reading the inventory, also while the module has no state at all.
TEST(ItCliInvNoStateTest, WithoutTheModulesStateThereIsNoInventory) {
    // Runs outside the fixture, so no set-up has made a context. The assert stops the test if one
    // exists, since the answer below would then say nothing about the missing state.
    ASSERT_EQ(ItCliGetContext(), nullptr);
    EXPECT_EQ(ItemCliHasInventory(), 0u);
}
