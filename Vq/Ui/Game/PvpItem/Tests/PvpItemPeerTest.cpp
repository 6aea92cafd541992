// PvpItemPeerTest.cpp: the game-server peer's answer to a PvP item creation (134), byte for byte as the
// client's descriptions carry it: the new item and where it goes, the piece kept for its slot and the
// equipment record, and the requests it leaves unanswered.
#include "Net/Peers/PeerItemScript.h"
#include "Net/Peers/PeerPvp.h"
#include "Net/Peers/PeerTemplateAnswers.h"

#include "Vq/Item/Cli/ItCliMsg.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

// 134's decoded record: {id, inventory, item, count, four 16-bit upgrades, dye, slot, value}.
std::string PpRequest(uint32_t inventory, uint32_t item, std::vector<uint16_t> upgrades, uint32_t dye,
                      uint32_t slot, uint32_t value) {
    std::string record;
    auto word = [&](uint32_t w) { record.append((const char*)&w, 4); };
    word(ITEM_CLI_PVP_ITEM);
    word(inventory);
    word(item);
    word((uint32_t)upgrades.size());
    upgrades.resize(4);
    for (uint16_t u : upgrades) record.append((const char*)&u, 2);
    word(dye);
    word(slot);
    word(value);
    return record;
}

std::string PpHex(const std::string& bytes, size_t count = std::string::npos) {
    std::string hex;
    char pair[4];
    for (size_t i = 0; i < bytes.size() && i < count; ++i) {
        snprintf(pair, sizeof pair, hex.empty() ? "%02X" : " %02X", (unsigned char)bytes[i]);
        hex += pair;
    }
    return hex;
}

uint32_t PpWord(const std::string& bytes, size_t at) {
    uint32_t w = 0;
    memcpy(&w, bytes.data() + at, 4);
    return w;
}

// Pieces are kept per inventory for the process; these tests keep theirs in inventories of their own.
constexpr uint32_t PP_HERO_INVENTORY = 77, PP_OTHER_INVENTORY = 78;

class PvpItemPeerTest : public ::testing::Test {
protected:
    void SetUp() override { PeerPvpReset(); }
};

} // namespace

TEST_F(PvpItemPeerTest, ThePlayersCreationMakesAnItemInTheSpareBag) {
    const std::vector<PeerGameStep> steps = PeerPvpAnswer(PpRequest(PEER_ITEM_INVENTORY, 7, {1, 2}, 9, 0, 0));
    ASSERT_EQ(steps.size(), 3u);
    // 353: item 900, file 0x1384, type 2, flags 0x10000010 (word 8), quantity 1.
    EXPECT_EQ(PpWord(steps[0].record, 0), (uint32_t)ITEM_SRV_GENERAL_DETAILS);
    EXPECT_EQ(PpHex(steps[0].record.substr(4), 12), "84 03 00 00 84 13 00 00 02 00 00 00");
    EXPECT_EQ(PpWord(steps[0].record, 32), PEER_PVP_ITEM_FLAGS);
    // 318: into the spare bag's last slot; then the inventory's record.
    EXPECT_EQ(PpHex(steps[1].record), "3E 01 00 00 01 00 00 00 84 03 00 00 0E 00 00 00 09 00 00 00");
    EXPECT_EQ(PpHex(steps[2].record, 8), "5C 01 00 00 01 00 00 00");
    // The next creation goes one slot lower; after ten the spare bag is full and only the record comes.
    for (uint32_t n = 1; n < PEER_PVP_ITEMS; ++n) {
        const std::vector<PeerGameStep> next =
            PeerPvpAnswer(PpRequest(PEER_ITEM_INVENTORY, 3, {}, 0, 9, 255));
        ASSERT_EQ(next.size(), 3u);
        EXPECT_EQ(PpWord(next[1].record, 8), PEER_PVP_ITEM_FIRST + n);
        EXPECT_EQ(PpWord(next[1].record, 16), PEER_ITEM_SPARE_BAG_SLOTS - 1 - n);
    }
    EXPECT_EQ(PeerPvpAnswer(PpRequest(PEER_ITEM_INVENTORY, 3, {}, 0, 9, 255)).size(), 1u);
}

TEST_F(PvpItemPeerTest, TheRecordKeepsOnePiecePerSlot) {
    // A hero's inventory: no item, the record alone: 348 {inventory 77, one entry {slot 0, item 7, two
    // upgrades 1 and 2, 0, dye 9}}.
    const std::vector<PeerGameStep> steps = PeerPvpAnswer(PpRequest(PP_HERO_INVENTORY, 7, {1, 2}, 9, 0, 0));
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(PpHex(steps[0].record, 40),
              "5C 01 00 00 4D 00 00 00 01 00 00 00 00 00 00 00 07 00 00 00 02 00 00 00 "
              "01 00 00 00 02 00 00 00 00 00 00 00 09 00 00 00");
    // Another slot joins; the same slot again replaces its piece; no slot (not equipped) changes nothing.
    const std::vector<PeerGameStep> helm = PeerPvpAnswer(PpRequest(PP_HERO_INVENTORY, 3, {}, 0, 4, 0));
    ASSERT_EQ(helm.size(), 1u);
    EXPECT_EQ(PpWord(helm[0].record, 8), 2u);
    const std::vector<PeerGameStep> again = PeerPvpAnswer(PpRequest(PP_HERO_INVENTORY, 2, {}, 0, 4, 0));
    EXPECT_EQ(PpWord(again[0].record, 8), 2u);
    const std::vector<PeerGameStep> loose = PeerPvpAnswer(PpRequest(PP_HERO_INVENTORY, 3, {}, 0, 9, 255));
    ASSERT_EQ(loose.size(), 1u);
    EXPECT_EQ(loose[0].record, again[0].record);
}

TEST_F(PvpItemPeerTest, RequestsOutOfRangeGetNoAnswer) {
    const struct {
        std::string record;
        const char* why;
    } cases[] = {
        {PpRequest(0x10000, 7, {}, 0, 0, 0), "an inventory past 16 bits"},
        {PpRequest(PP_OTHER_INVENTORY, 340, {}, 0, 0, 0), "an item past the table"},
        {PpRequest(PP_OTHER_INVENTORY, 7, {390}, 0, 0, 0), "an upgrade past the unlocks"},
        {PpRequest(PP_OTHER_INVENTORY, 7, {1, 2, 3, 4}, 0, 0, 0), "four upgrades"},
        {PpRequest(PP_OTHER_INVENTORY, 7, {}, 0, 10, 0), "a slot past 9"},
        {PpRequest(PP_OTHER_INVENTORY, 7, {}, 0, 0, 0).substr(0, 20), "too short"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_TRUE(PeerPvpAnswer(c.record).empty());
    }
    // Nothing was kept: the inventory's record is still empty.
    const std::vector<PeerGameStep> steps = PeerPvpAnswer(PpRequest(PP_OTHER_INVENTORY, 7, {}, 0, 9, 255));
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_EQ(PpWord(steps[0].record, 8), 0u);
}
