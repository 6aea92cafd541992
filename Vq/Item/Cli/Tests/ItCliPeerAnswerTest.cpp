// ItCliPeerAnswerTest.cpp: the game peer's answers to the item windows' requests over the inventory it plays
// (the setup and the kit): each request as a table of granted and refused cases, then runs of requests whose
// answers build on the ones before.
#include "Net/Peers/PeerCharScript.h"
#include "Net/Peers/PeerItemAnswers.h"
#include "Net/Peers/PeerItemScript.h"
#include "Vq/Char/CharMsg.h"
#include "Vq/Const/ConstItem.h"
#include "Vq/Item/Cli/ItCliMsg.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr uint32_t INV = PEER_ITEM_INVENTORY;
constexpr uint32_t BASIC = PEER_ITEM_BAG_BASIC, EQUIP = PEER_ITEM_BAG_EQUIP, KIT = PEER_ITEM_BAG_KIT,
                   SPARE = PEER_ITEM_BAG_SPARE;
constexpr uint32_t NEW_STACK = PEER_ITEM_SPARE_BAG_ITEM + 1;              // the next free item id
constexpr uint32_t NEW_BAG = PEER_ITEM_BAG_SPARE + 1;                     // the next free bag id
constexpr uint32_t AGENT = PEER_CHAR_AGENT;
constexpr uint32_t DYE_MIX = 0x234; // the plain dye's colour 2, then the premixed one's 3 and 4

std::string Record(const std::vector<uint32_t>& words) {
    std::string record;
    for (uint32_t word : words) record.append((const char*)&word, 4);
    return record;
}

// The leading words of each answered step (as many as the expectation lists).
std::vector<std::vector<uint32_t>> Heads(const std::vector<PeerGameStep>& steps,
                                         const std::vector<std::vector<uint32_t>>& expected) {
    std::vector<std::vector<uint32_t>> heads;
    for (size_t i = 0; i < steps.size(); ++i) {
        const size_t count = i < expected.size() ? expected[i].size() : 1;
        std::vector<uint32_t> words(count, 0);
        memcpy(words.data(), steps[i].record.data(), std::min(steps[i].record.size(), 4 * count));
        heads.push_back(words);
    }
    return heads;
}

std::vector<PeerGameStep> Played() {
    std::vector<PeerGameStep> played = PeerItemScript(PEER_ITEM_PHASE_SETUP);
    const std::vector<PeerGameStep> kit = PeerItemScript(PEER_ITEM_PHASE_KIT);
    played.insert(played.end(), kit.begin(), kit.end());
    return played;
}

struct AnswerCase {
    const char* what;
    std::vector<uint32_t> request;
    std::vector<std::vector<uint32_t>> answer; // the leading words of each step; empty: refused
};

const AnswerCase s_answerCases[] = {
    // Moves (114): into an empty slot, onto another item, nowhere new, out of the bags' reach.
    {"move to an empty slot", {ITEM_CLI_MOVE, 105, BASIC, 22}, {{ITEM_SRV_MOVE, INV, 105, BASIC, 22}}},
    {"move onto another item", {ITEM_CLI_MOVE, 105, BASIC, 3}, {{ITEM_SRV_SWAP_ITEMS, INV, 105, 104}}},
    {"move to its own place", {ITEM_CLI_MOVE, 105, BASIC, 4}, {}},
    {"move past the bag's slots", {ITEM_CLI_MOVE, 105, BASIC, 25}, {}},
    {"move into the equipment bag", {ITEM_CLI_MOVE, 105, EQUIP, 4}, {}},
    {"move into an unknown bag", {ITEM_CLI_MOVE, 105, 77, 0}, {}},
    {"move of an unknown item", {ITEM_CLI_MOVE, 999, BASIC, 22}, {}},
    // Slot 255 (the windows' drop on a bag): the bag's first free slot.
    {"move to any slot",
     {ITEM_CLI_MOVE, 105, KIT, 255},
     {{ITEM_SRV_MOVE, INV, 105, KIT, PEER_ITEM_KIT_COUNT}}},
    // Splits (117): part of the stack makes a new one, the whole stack moves, too many or none is refused.
    {"split three of ten",
     {ITEM_CLI_MOVE_QUANTITY, PEER_ITEM_STACK, 3, SPARE, 0},
     {{ITEM_SRV_GENERAL_DETAILS, NEW_STACK, 0x1000 + PEER_ITEM_STACK},
      {ITEM_SRV_PUT, INV, NEW_STACK, SPARE, 0},
      {ITEM_SRV_QUANTITY, PEER_ITEM_STACK, 7}}},
    {"split the whole stack",
     {ITEM_CLI_MOVE_QUANTITY, PEER_ITEM_STACK, 10, SPARE, 1},
     {{ITEM_SRV_MOVE, INV, PEER_ITEM_STACK, SPARE, 1}}},
    {"split more than the stack", {ITEM_CLI_MOVE_QUANTITY, PEER_ITEM_STACK, 11, SPARE, 0}, {}},
    {"split none", {ITEM_CLI_MOVE_QUANTITY, PEER_ITEM_STACK, 0, SPARE, 0}, {}},
    {"split onto an item", {ITEM_CLI_MOVE_QUANTITY, PEER_ITEM_STACK, 3, KIT, 0}, {}},
    {"split into any slot",
     {ITEM_CLI_MOVE_QUANTITY, PEER_ITEM_STACK, 3, KIT, 255},
     {{ITEM_SRV_GENERAL_DETAILS, NEW_STACK, 0x1000 + PEER_ITEM_STACK},
      {ITEM_SRV_PUT, INV, NEW_STACK, KIT, PEER_ITEM_KIT_COUNT},
      {ITEM_SRV_QUANTITY, PEER_ITEM_STACK, 7}}},
    // Bag slots swapped (116).
    {"bags swapped", {ITEM_CLI_BAG_VALUE, 0, 2}, {{ITEM_SRV_SWAP_BAG_SLOTS, INV, 0, 2}}},
    {"a bag onto an empty slot", {ITEM_CLI_BAG_VALUE, 1, 4}, {{ITEM_SRV_SWAP_BAG_SLOTS, INV, 1, 4}}},
    {"two empty slots", {ITEM_CLI_BAG_VALUE, 3, 4}, {}},
    {"a slot with itself", {ITEM_CLI_BAG_VALUE, 1, 1}, {}},
    {"a slot past the basic ones", {ITEM_CLI_BAG_VALUE, 0, 5}, {}},
    // A bag item into a bag slot (107, the slot plus one).
    {"bag item into slot 3",
     {ITEM_CLI_EQUIP_BAG, PEER_ITEM_BAG_ITEM, 4},
     {{ITEM_SRV_BAG_EQUIP, INV, 3, NEW_BAG, PEER_ITEM_NEW_BAG_SLOTS, PEER_ITEM_BAG_ITEM}}},
    {"bag item into a held slot", {ITEM_CLI_EQUIP_BAG, PEER_ITEM_BAG_ITEM, 2}, {}},
    {"bag item into no slot", {ITEM_CLI_EQUIP_BAG, PEER_ITEM_BAG_ITEM, 0}, {}},
    {"bag item past the basic slots", {ITEM_CLI_EQUIP_BAG, PEER_ITEM_BAG_ITEM, 6}, {}},
    {"no bag item", {ITEM_CLI_EQUIP_BAG, PEER_ITEM_SWORD, 4}, {}},
    {"a bag item that opens no bag taken out", {ITEM_CLI_UNEQUIP_BAG, PEER_ITEM_BAG_ITEM, SPARE, 1}, {}},
    // Dyes (106): the dyes' colours in order, each dye used up by one.
    {"helm dyed with two dyes",
     {ITEM_CLI_DYE, PEER_ITEM_HELM, 2, PEER_ITEM_DYE_PLAIN, PEER_ITEM_DYE_PREMIXED, 0, 0},
     {{ITEM_SRV_GENERAL_DETAILS, PEER_ITEM_HELM, 0x1000 + PEER_ITEM_HELM, 16, 0, DYE_MIX, 0, 0,
       PEER_ITEM_FLAG_DYED},
      {ITEM_SRV_QUANTITY, PEER_ITEM_DYE_PLAIN, 4},
      {ITEM_SRV_REMOVE, 0, PEER_ITEM_DYE_PREMIXED}}},
    {"one dye twice",
     {ITEM_CLI_DYE, PEER_ITEM_HELM, 2, PEER_ITEM_DYE_PLAIN, PEER_ITEM_DYE_PLAIN, 0, 0},
     {{ITEM_SRV_GENERAL_DETAILS, PEER_ITEM_HELM, 0x1000 + PEER_ITEM_HELM, 16, 0, 0x22},
      {ITEM_SRV_QUANTITY, PEER_ITEM_DYE_PLAIN, 3}}},
    {"the last dye twice",
     {ITEM_CLI_DYE, PEER_ITEM_HELM, 2, PEER_ITEM_DYE_PREMIXED, PEER_ITEM_DYE_PREMIXED, 0, 0},
     {}},
    {"a dye dyed", {ITEM_CLI_DYE, PEER_ITEM_DYE_PLAIN, 1, PEER_ITEM_DYE_PREMIXED, 0, 0, 0}, {}},
    {"dyed with no dye", {ITEM_CLI_DYE, PEER_ITEM_HELM, 1, PEER_ITEM_STACK, 0, 0, 0}, {}},
    {"no dyes", {ITEM_CLI_DYE, PEER_ITEM_HELM, 0, 0, 0, 0, 0}, {}},
    {"five dyes", {ITEM_CLI_DYE, PEER_ITEM_HELM, 5, PEER_ITEM_DYE_PLAIN, 0, 0, 0}, {}},
    // Destroyed (105), used (126), a tool used on an item (108).
    {"destroyed", {ITEM_CLI_DESTROY, PEER_ITEM_STACK}, {{ITEM_SRV_REMOVE, 0, PEER_ITEM_STACK}}},
    {"one of three used",
     {ITEM_CLI_REQUEST_126, PEER_ITEM_CONSUMABLE},
     {{ITEM_SRV_QUANTITY, PEER_ITEM_CONSUMABLE, 2}}},
    {"a tool used on the sword",
     {ITEM_CLI_USE_ON, PEER_ITEM_TOOL_FIRST, PEER_ITEM_SWORD},
     {{ITEM_SRV_REMOVE, 0, PEER_ITEM_TOOL_FIRST}}},
    {"an unknown item used", {ITEM_CLI_REQUEST_126, 999}, {}},
    // Equipped (48, 49 for the player's character): into its type's slot, swapping with what sat there.
    {"sword for the weapon",
     {CHAR_CLI_ITEM_APPLY, PEER_ITEM_SWORD},
     {{ITEM_SRV_SWAP_ITEMS, INV, PEER_ITEM_SWORD, PEER_ITEM_WEAPON},
      {CHAR_SRV_EQUIP_ONE, AGENT, 0, PEER_ITEM_SWORD}}},
    {"helm into its empty slot",
     {CHAR_CLI_ITEM_APPLY_HERO, AGENT, PEER_ITEM_HELM},
     {{ITEM_SRV_MOVE, INV, PEER_ITEM_HELM, EQUIP, 4}, {CHAR_SRV_EQUIP_ONE, AGENT, 4, PEER_ITEM_HELM}}},
    {"a hero without an inventory here", {CHAR_CLI_ITEM_APPLY_HERO, AGENT + 40, PEER_ITEM_HELM}, {}},
    {"an item of no equipment slot", {CHAR_CLI_ITEM_APPLY, PEER_ITEM_STACK}, {}},
    {"an equipped item again", {CHAR_CLI_ITEM_APPLY, PEER_ITEM_WEAPON}, {}},
    // Unequipped (79, 80 for the player's character) into an empty slot of a carried bag.
    {"weapon into the spare bag",
     {CHAR_CLI_ITEM_MOVE, 0, SPARE, 2},
     {{ITEM_SRV_MOVE, INV, PEER_ITEM_WEAPON, SPARE, 2}, {CHAR_SRV_EQUIP_ONE, AGENT, 0, 0}}},
    {"off-hand item into the spare bag",
     {CHAR_CLI_ITEM_MOVE_HERO, AGENT, 1, SPARE, 0},
     {{ITEM_SRV_MOVE, INV, PEER_ITEM_OFFHAND, SPARE, 0}, {CHAR_SRV_EQUIP_ONE, AGENT, 1, 0}}},
    {"an empty equipment slot", {CHAR_CLI_ITEM_MOVE, 4, SPARE, 2}, {}},
    {"onto an item", {CHAR_CLI_ITEM_MOVE, 0, KIT, 0}, {}},
    {"into the equipment bag", {CHAR_CLI_ITEM_MOVE, 0, EQUIP, 5}, {}},
    {"past the equipment slots", {CHAR_CLI_ITEM_MOVE, 9, SPARE, 2}, {}},
    // The display flags (87).
    {"display flags", {CHAR_CLI_VISIBILITY_SET, 0x2, 0x3}, {{CHAR_SRV_VISIBILITY, 0x2, 0x3}}},
};

TEST(ItCliPeerAnswer, EachRequestGrantedOrRefusedByTheInventoryThePeerPlayed) {
    const std::vector<PeerGameStep> played = Played();
    for (const AnswerCase& c : s_answerCases) {
        SCOPED_TRACE(c.what);
        const std::shared_ptr<PeerItemWorld> world = PeerItemWorldCreate(played);
        const std::vector<PeerGameStep> answer = PeerItemWorldAnswer(world.get(), Record(c.request));
        EXPECT_EQ(Heads(answer, c.answer), c.answer);
        // Every answered step is a record the peer can play.
        for (const PeerGameStep& step : answer) EXPECT_FALSE(step.record.empty());
        // A record cut short of its fields is answered with nothing.
        for (size_t words = 1; words < c.request.size(); ++words) {
            const std::vector<uint32_t> cut(c.request.begin(), c.request.begin() + words);
            EXPECT_TRUE(PeerItemWorldAnswer(world.get(), Record(cut)).empty()) << words << " words";
        }
    }
    const std::shared_ptr<PeerItemWorld> world = PeerItemWorldCreate(played);
    EXPECT_TRUE(PeerItemWorldAnswer(world.get(), std::string("\x72", 1)).empty());
    EXPECT_TRUE(PeerItemWorldAnswer(world.get(), std::string()).empty());
}

TEST(ItCliPeerAnswer, AnswersBuildOnTheOnesBefore) {
    const std::shared_ptr<PeerItemWorld> world = PeerItemWorldCreate(Played());
    PeerItemWorld* w = world.get();
    const auto ask = [&](const std::vector<uint32_t>& request) {
        return PeerItemWorldAnswer(w, Record(request));
    };
    const auto place = [&](uint32_t item) {
        const PeerItemPlace p = PeerItemWorldPlace(w, item);
        return std::vector<uint32_t>{p.bag, p.slot, p.quantity, p.dyeWord};
    };

    // The split stack: the new one takes part of the quantity and its place, and can itself be moved.
    ASSERT_EQ(ask({ITEM_CLI_MOVE_QUANTITY, PEER_ITEM_STACK, 3, SPARE, 0}).size(), 3u);
    EXPECT_EQ(place(NEW_STACK), (std::vector<uint32_t>{SPARE, 0, 3, 0}));
    EXPECT_EQ(place(PEER_ITEM_STACK),
              (std::vector<uint32_t>{KIT, PEER_ITEM_STACK - PEER_ITEM_KIT_FIRST, 7, 0}));
    EXPECT_TRUE(ask({ITEM_CLI_MOVE_QUANTITY, PEER_ITEM_STACK, 8, SPARE, 1}).empty());
    EXPECT_EQ(ask({ITEM_CLI_MOVE, NEW_STACK, SPARE, 1}).size(), 1u);
    EXPECT_EQ(place(NEW_STACK), (std::vector<uint32_t>{SPARE, 1, 3, 0}));

    // The dyed helm keeps its place and takes the mix; the premixed dye is gone, a second dye with it
    // refused.
    ASSERT_EQ(
        ask({ITEM_CLI_DYE, PEER_ITEM_HELM, 2, PEER_ITEM_DYE_PLAIN, PEER_ITEM_DYE_PREMIXED, 0, 0}).size(), 3u);
    EXPECT_EQ(place(PEER_ITEM_HELM),
              (std::vector<uint32_t>{KIT, PEER_ITEM_HELM - PEER_ITEM_KIT_FIRST, 1, DYE_MIX}));
    EXPECT_EQ(place(PEER_ITEM_DYE_PREMIXED)[2], 0u);
    EXPECT_TRUE(ask({ITEM_CLI_DYE, PEER_ITEM_SWORD, 1, PEER_ITEM_DYE_PREMIXED, 0, 0, 0}).empty());

    // A bag item opens a bag in slot 3; holding an item, it cannot leave; emptied, it goes into the first
    // basic bag with room (slot 0's, whose first empty slot is 20) and its bag slot is free again.
    ASSERT_EQ(ask({ITEM_CLI_EQUIP_BAG, PEER_ITEM_BAG_ITEM, 4}).size(), 1u);
    EXPECT_TRUE(ask({ITEM_CLI_EQUIP_BAG, PEER_ITEM_BAG_ITEM, 5}).empty()); // opens a bag already
    ASSERT_EQ(ask({ITEM_CLI_MOVE, PEER_ITEM_CONSUMABLE, NEW_BAG, 0}).size(), 1u);
    EXPECT_TRUE(ask({ITEM_CLI_UNEQUIP_BAG, PEER_ITEM_BAG_ITEM, 0, 0}).empty());
    ASSERT_EQ(ask({ITEM_CLI_MOVE, PEER_ITEM_CONSUMABLE, KIT, 19}).size(), 1u);
    EXPECT_TRUE(ask({ITEM_CLI_UNEQUIP_BAG, PEER_ITEM_BAG_ITEM, NEW_BAG, 1}).empty()); // into its own bag
    const std::vector<PeerGameStep> left = ask({ITEM_CLI_UNEQUIP_BAG, PEER_ITEM_BAG_ITEM, 0, 0});
    EXPECT_EQ(Heads(left, {{ITEM_SRV_BAG_LEAVE, INV, PEER_ITEM_BAG_ITEM, BASIC, 20}}),
              (std::vector<std::vector<uint32_t>>{{ITEM_SRV_BAG_LEAVE, INV, PEER_ITEM_BAG_ITEM, BASIC, 20}}));
    EXPECT_EQ(place(PEER_ITEM_BAG_ITEM), (std::vector<uint32_t>{BASIC, 20, 1, 0}));
    EXPECT_TRUE(ask({ITEM_CLI_MOVE, PEER_ITEM_CONSUMABLE, NEW_BAG, 0}).empty()); // the bag is gone
    EXPECT_EQ(ask({ITEM_CLI_EQUIP_BAG, PEER_ITEM_BAG_ITEM, 4}).size(), 1u);      // and its slot free

    // Swapped bag slots: the kit bag now answers for slot 4, slot 1 is empty.
    ASSERT_EQ(ask({ITEM_CLI_BAG_VALUE, 1, 4}).size(), 1u);
    EXPECT_TRUE(ask({ITEM_CLI_BAG_VALUE, 1, 3}).size() == 1u); // slot 3 holds the reopened bag
    EXPECT_TRUE(ask({ITEM_CLI_BAG_VALUE, 1, 3}).size() == 1u); // and back

    // Equipped and unequipped: the sword in the weapon's slot, the weapon where the sword was; the sword out
    // again leaves the slot empty, a second unequip is refused.
    ASSERT_EQ(ask({CHAR_CLI_ITEM_APPLY, PEER_ITEM_SWORD}).size(), 2u);
    EXPECT_EQ(place(PEER_ITEM_SWORD), (std::vector<uint32_t>{EQUIP, 0, 1, 0}));
    EXPECT_EQ(place(PEER_ITEM_WEAPON), // undyed, as the script made it
              (std::vector<uint32_t>{KIT, PEER_ITEM_SWORD - PEER_ITEM_KIT_FIRST, 1, ITEM_COLOR_DEFAULT}));
    ASSERT_EQ(ask({CHAR_CLI_ITEM_MOVE, 0, SPARE, 5}).size(), 2u);
    EXPECT_EQ(place(PEER_ITEM_SWORD), (std::vector<uint32_t>{SPARE, 5, 1, 0}));
    EXPECT_TRUE(ask({CHAR_CLI_ITEM_MOVE, 0, SPARE, 6}).empty());

    // Used up: the last of three consumables goes; a destroyed item cannot be used after.
    for (uint32_t left3 : {2u, 1u}) {
        ASSERT_EQ(ask({ITEM_CLI_REQUEST_126, PEER_ITEM_CONSUMABLE}).size(), 1u);
        EXPECT_EQ(place(PEER_ITEM_CONSUMABLE)[2], left3);
    }
    EXPECT_EQ(Heads(ask({ITEM_CLI_REQUEST_126, PEER_ITEM_CONSUMABLE}),
                    {{ITEM_SRV_REMOVE, 0, PEER_ITEM_CONSUMABLE}}),
              (std::vector<std::vector<uint32_t>>{{ITEM_SRV_REMOVE, 0, PEER_ITEM_CONSUMABLE}}));
    EXPECT_TRUE(ask({ITEM_CLI_REQUEST_126, PEER_ITEM_CONSUMABLE}).empty());
}

} // namespace
