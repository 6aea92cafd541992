// GmItemHelpersTest.cpp: the item helpers over a scripted world (a character with agent 10 and inventory 1,
// hero agent 20 with inventory 2): which request each move becomes, the sounds before equip and unequip,
// the owners of inventories, the equipment masks, and the world's refusals.
#include "Vq/Ui/Game/GmItemHelpers.h"

#include "Base/Os/Tests/ExeTestSupport.h"
#include "Vq/Item/Cli/ItemCliInv.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// The defaults describe a single item lying in the character's bag: ITEM_BAG_SLOTS means it is not
// a bag in use, ITEM_EQUIP_SLOTS that nobody wears it. The tests fill this struct by position, so
// {2, 3} is a bag in bag slot 2 holding 3 items; reordering the fields would silently change the
// cases.
struct GmItemTestItem {
    uint32_t ownBagSlot = ITEM_BAG_SLOTS; // a bag in use: its bag slot
    uint32_t held = 0;                    // items in that bag
    uint32_t equipSlot = ITEM_EQUIP_SLOTS;
    uint32_t quantity = 1;
    uint32_t inventory = 1;
};

std::map<uint32_t, GmItemTestItem> s_items;
std::vector<std::string> s_sent;
// The first value is the agent, 20, and the third the inventory, 2; the ownership test expects
// both back.
const CharCliHeroActive s_hero = {20, 7, 2, 0, 0, 0, 0, 0, 0};
bool s_heroActive = true;

// Each caller passes as many values as its format names; the remaining zeros are ignored by
// snprintf. Requests and sounds share one list, so comparing s_sent checks their order as well as
// their content.
void GmItemTestSend(const char* format, uint32_t a, uint32_t b = 0, uint32_t c = 0, uint32_t d = 0) {
    char line[96];
    snprintf(line, sizeof(line), format, a, b, c, d);
    s_sent.push_back(line);
}

class GmItemHelpersTest : public ::testing::Test {
protected:
    void SetUp() override {
        s_items.clear();
        s_sent.clear();
        s_heroActive = true;
        GmItemCalls& calls = GmItemCallsGet();
        calls.controlledAgent = [] { return 10u; };
        calls.playerInventory = [] { return 1u; };
        // Clearing s_heroActive hides the hero from this lookup and from the enumeration below,
        // while items of inventory 2 stay in s_items.
        calls.heroByAgent = [](uint32_t agent) { return s_heroActive && agent == 20 ? &s_hero : nullptr; };
        // The caller's counter is the iterator: starting from 0, the first call returns the hero
        // and raises it to 1, and the next returns null and ends the walk.
        calls.heroEnum = [](unsigned* it) { return s_heroActive && (*it)++ == 0 ? &s_hero : nullptr; };
        // Uses count because operator[] in the callbacks below would insert a default item for an
        // unknown id, and the id would then pass as valid.
        calls.itemValid = [](uint32_t item) { return (uint32_t)s_items.count(item); };
        calls.bagContents = [](uint32_t item, uint32_t* bagSlot, uint32_t* count) {
            *bagSlot = s_items[item].ownBagSlot;
            *count = s_items[item].held;
        };
        calls.equipSlot = [](uint32_t item) { return s_items[item].equipSlot; };
        calls.quantity = [](uint32_t item) { return s_items[item].quantity; };
        calls.itemInventory = [](uint32_t item) { return s_items[item].inventory; };
        // Ids start at 300 so that a bag id cannot be mistaken for a bag slot in the recorded
        // text: slot 4 becomes 304, and a negative slot becomes 0.
        calls.bagId = [](int32_t bagSlot) { return bagSlot < 0 ? 0u : 300u + (uint32_t)bagSlot; };
        calls.moveItem = [](uint32_t item, int32_t bagSlot, uint8_t slot) {
            GmItemTestSend("114 %u bag slot %u slot %u", item, (uint32_t)bagSlot, slot);
            return true;
        };
        calls.splitItem = [](uint32_t item, uint32_t quantity, int32_t bagSlot, uint8_t slot) {
            GmItemTestSend("117 %u x%u bag slot %u slot %u", item, quantity, (uint32_t)bagSlot, slot);
            return true;
        };
        calls.moveBag = [](uint32_t item, int32_t bagSlot, uint8_t slot) {
            GmItemTestSend("125 %u bag slot %u slot %u", item, (uint32_t)bagSlot, slot);
            return true;
        };
        calls.equip = [](uint32_t item) { GmItemTestSend("48 %u", item); };
        calls.heroEquip = [](uint32_t agent, uint32_t item) { GmItemTestSend("49 %u %u", agent, item); };
        calls.unequip = [](uint8_t equipSlot, uint16_t bagId, uint8_t slot) {
            GmItemTestSend("79 %u %u %u", equipSlot, bagId, slot);
        };
        calls.heroUnequip = [](uint32_t agent, uint8_t equipSlot, uint16_t bagId, uint8_t slot) {
            GmItemTestSend("80 %u %u %u %u", agent, equipSlot, bagId, slot);
        };
        calls.playSound = [](uint32_t fileId) { GmItemTestSend("sound %u", fileId); };
    }
    void TearDown() override { GmItemCallsReset(); }
};

// Every case moves item 50 to bag slot 4, slot 6. Bag and item moves carry the bag slot itself,
// while taking off a worn item carries the bag's id, hence 304 in the last two cases.
TEST_F(GmItemHelpersTest, EachMoveBecomesItsRequest) {
    struct Case {
        const char* name;
        GmItemTestItem item;
        uint32_t quantity;
        std::vector<std::string> sent;
    } cases[] = {
        {"bag in use holding items", {2, 3}, 1, {}},
        {"empty bag in use", {2, 0}, 1, {"125 50 bag slot 4 slot 6"}},
        {"bag item lying in a bag", {}, 1, {"114 50 bag slot 4 slot 6"}},
        {"3 of a stack of 10", {ITEM_BAG_SLOTS, 0, ITEM_EQUIP_SLOTS, 10}, 3, {"117 50 x3 bag slot 4 slot 6"}},
        {"10 of 10", {ITEM_BAG_SLOTS, 0, ITEM_EQUIP_SLOTS, 10}, 10, {"114 50 bag slot 4 slot 6"}},
        {"worn by the character", {ITEM_BAG_SLOTS, 0, 4, 1, 1}, 1, {"sound 91625", "79 4 304 6"}},
        {"worn by the hero", {ITEM_BAG_SLOTS, 0, 0, 1, 2}, 1, {"sound 91625", "80 20 0 304 6"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        s_items = {{50, c.item}};
        s_sent.clear();
        // The result must be true exactly when something was sent, so the bag that still holds
        // items has to return false.
        EXPECT_EQ(GmItemMove(50, c.quantity, 4, 6), !c.sent.empty());
        EXPECT_EQ(s_sent, c.sent);
    }
}

TEST_F(GmItemHelpersTest, TheWorldsRefusalsSendNothingAndLog) {
    CLogRecorder log;
    EXPECT_FALSE(GmItemMove(99, 1, 0, 0)) << "an item the state no longer holds";
    // Worn in equip slot 2 of inventory 2, the hero's, so moving it needs a hero that can no
    // longer be found.
    s_items[50] = {ITEM_BAG_SLOTS, 0, 2, 1, 2};
    s_heroActive = false; // the hero just left; its inventory is still there
    EXPECT_FALSE(GmItemMove(50, 1, 0, 0));
    EXPECT_FALSE(GmItemEquip(50, 20));
    EXPECT_FALSE(GmItemUnequip(20, 2, 0, 0));
    // A stack of 5 worn by the character: asking for 2 of them would need a split, which is
    // refused.
    s_items[51] = {ITEM_BAG_SLOTS, 0, 2, 5, 1};
    EXPECT_FALSE(GmItemMove(51, 2, 0, 0)) << "a worn stack moves only whole";
    EXPECT_TRUE(s_sent.empty()) << "no sound either";
    // The three are the missing item 99, item 50 of the absent hero, and the partial move of the
    // worn stack 51.
    EXPECT_EQ(log.Count(LOG_ERROR, "GmItemMove: "), 3u) << log.Text(LOG_ERROR);
    EXPECT_EQ(log.Count(LOG_ERROR, "GmItemEquip: "), 1u);
    EXPECT_EQ(log.Count(LOG_ERROR, "GmItemUnequip: "), 1u);

    // ITEM_BAG_SLOTS is one past the last bag slot. This entry point logs under its own name, so
    // the count of GmItemMove errors above is unaffected.
    GmItemHelpersMove(51, 1, ITEM_BAG_SLOTS, 0);
    EXPECT_EQ(log.Count(LOG_ERROR, "GmItemHelpersMove: "), 1u) << "a bag slot outside the inventory";
    EXPECT_TRUE(s_sent.empty());
}

TEST_F(GmItemHelpersTest, EquipAndUnequipPlayTheirSoundFirst) {
    s_items[50] = {};
    EXPECT_TRUE(GmItemEquip(50, 10));
    EXPECT_TRUE(GmItemEquip(50, 20));
    // Using the item on the character must give the same sound and request as GmItemEquip for
    // agent 10.
    GmItemHelpersUseOnAgent(50, 10);
    // Bag slot -1 gives bag id 0, so the recorded request ends in "0 0".
    EXPECT_TRUE(GmItemUnequip(10, 8, -1, 0));
    EXPECT_EQ(s_sent, (std::vector<std::string>{"sound 91608", "48 50", "sound 91608", "49 20 50", "sound 91608",
                                                "48 50", "sound 91625", "79 8 0 0"}));
}

TEST_F(GmItemHelpersTest, InventoryOwnersAndAgentsInventories) {
    EXPECT_EQ(GmItemGetInventoryAgent(1), 10u);
    EXPECT_EQ(GmItemGetInventoryAgent(2), 20u);
    EXPECT_EQ(GmItemGetInventoryAgent(3), 0u) << "no hero's inventory";
    EXPECT_EQ(GmItemGetAgentInventory(10), 1u);
    EXPECT_EQ(GmItemGetAgentInventory(20), 2u);
    EXPECT_EQ(GmItemGetAgentInventory(30), 0u);
    // Replaces one callback in the middle of the test; TearDown restores the whole table.
    GmItemCallsGet().playerInventory = [] { return 0u; };
    EXPECT_EQ(GmItemGetAgentInventory(10), 0u) << "a character whose inventory has not come";
}

TEST_F(GmItemHelpersTest, EquipmentMasks) {
    struct Case {
        // Bits 0 and 1 belong to one group and bits 2 to 8 to the other: 0x4 is the lowest bit of
        // the second group, 0x100 its highest, and 0x1FF sets both groups.
        uint32_t mask, slots2To8, slots0To1;
    } cases[] = {{0x3, 0, 1}, {0x4, 1, 0}, {0x1, 0, 1}, {0x100, 1, 0}, {0x1FF, 1, 1}, {0, 0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.mask);
        EXPECT_EQ(GmItemEquipMaskHasSlots2To8(c.mask) != 0, c.slots2To8 != 0);
        EXPECT_EQ(GmItemEquipMaskHasSlots0To1(c.mask) != 0, c.slots0To1 != 0);
    }
    // 0x200 is bit 9, just above the mask's last slot, and must stop the program. The parentheses
    // are escaped because the expected message is a regular expression.
    EXPECT_DEATH(GmItemEquipMaskHasSlots2To8(0x200), "equipMask == \\(equipMask & EQUIP_MASK_ALL\\)");
}

} // namespace
