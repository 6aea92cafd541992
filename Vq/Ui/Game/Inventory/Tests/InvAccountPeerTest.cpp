// InvAccountPeerTest.cpp: the game-server peer's account storage: the steps that open it and its answers to
// the storage window's gold moves (124), byte for byte as the client's descriptions carry them, and the moves
// it refuses without changing the gold it holds.
#include "Net/Peers/PeerItemScript.h"
#include "Net/Peers/PeerStorage.h"

#include "Vq/Char/CharMsg.h"
#include "Vq/Item/Cli/ItCliMsg.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

namespace {

std::string PsRecord(const std::vector<uint32_t>& words) {
    std::string record;
    for (uint32_t word : words) record.append((const char*)&word, 4);
    return record;
}

// A record's bytes as hex pairs.
std::string PsHex(const std::string& bytes) {
    std::string hex;
    char pair[4];
    for (unsigned char b : bytes) {
        snprintf(pair, sizeof pair, hex.empty() ? "%02X" : " %02X", b);
        hex += pair;
    }
    return hex;
}

std::vector<std::string> PsHexes(const std::vector<PeerGameStep>& steps) {
    std::vector<std::string> all;
    for (const PeerGameStep& step : steps) all.push_back(PsHex(step.record));
    return all;
}

std::string PsMove(uint32_t carried, uint32_t storage) {
    return PsRecord({ITEM_CLI_MOVE_GOLD, carried, storage});
}

} // namespace

TEST(PeerStorage, OpeningNamesTheMaterialBagTheGoldAndTheFlags) {
    // 319 {inventory 1, kind 5, bag slot 5, bag 15, 41 slots, no bag item}, 321 {1, 2000}, 131 {0, kind 0,
    // flags 3}.
    EXPECT_EQ(PsHexes(PeerStorageOpenScript(true, true)),
              (std::vector<std::string>{
                  "3F 01 00 00 01 00 00 00 05 00 00 00 05 00 00 00 0F 00 00 00 29 00 00 00 00 00 00 00",
                  "41 01 00 00 01 00 00 00 D0 07 00 00", "83 00 00 00 00 00 00 00 00 00 00 00 03 00 00 00"}));
    // Without the material page and without gold: the notice alone, flags 0.
    EXPECT_EQ(PsHexes(PeerStorageOpenScript(false, false, 0)),
              (std::vector<std::string>{"83 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"}));
}

TEST(PeerStorage, GoldMovesAnsweredByteForByte) {
    PeerStorageLearn(PeerItemScript(PEER_ITEM_PHASE_SETUP), true);
    PeerStorageLearn(PeerStorageOpenScript(false, false), false);
    ASSERT_EQ(PeerStorageCarried(), PEER_ITEM_GOLD);
    ASSERT_EQ(PeerStorageStored(), PEER_STORAGE_GOLD);
    // A deposit of 200: 335 takes it from the carried gold, 321 adds it to storage.
    EXPECT_EQ(PsHexes(PeerStorageAnswer(PsMove(300, 2200))),
              (std::vector<std::string>{"4F 01 00 00 01 00 00 00 C8 00 00 00",
                                        "41 01 00 00 01 00 00 00 C8 00 00 00"}));
    // A withdrawal of 1,000: 336 from storage, 320 to the carried gold.
    EXPECT_EQ(PsHexes(PeerStorageAnswer(PsMove(1300, 1200))),
              (std::vector<std::string>{"50 01 00 00 01 00 00 00 E8 03 00 00",
                                        "40 01 00 00 01 00 00 00 E8 03 00 00"}));
    EXPECT_EQ(PeerStorageCarried(), 1300u);
    EXPECT_EQ(PeerStorageStored(), 1200u);
}

TEST(PeerStorage, MovesThatBreakTheRulesAreRefused) {
    PeerStorageLearn({PeerCharRecord(ITEM_SRV_GOLD).Word(PEER_ITEM_INVENTORY).Word(99000).Step(0),
                      PeerCharRecord(ITEM_SRV_GOLD_STORAGE).Word(PEER_ITEM_INVENTORY).Word(999500).Step(0)},
                     true);
    const struct {
        uint32_t carried, storage;
        const char* why;
    } cases[] = {
        {99000, 999600, "the total grows"},
        {98000, 1000500, "past the storage's limit"},
        {100500, 998000, "past the carried limit"},
        {99000, 999500, "nothing moves"},
        {0xFFFFFFFF, 99000 + 999500 + 1, "a wrapped total"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.why);
        EXPECT_TRUE(PeerStorageAnswer(PsMove(c.carried, c.storage)).empty());
    }
    EXPECT_TRUE(PeerStorageAnswer(PsRecord({ITEM_CLI_MOVE_GOLD, 1})).empty()); // too short
    EXPECT_EQ(PeerStorageCarried(), 99000u);
    EXPECT_EQ(PeerStorageStored(), 999500u);
    // The storage's limit exactly is allowed.
    EXPECT_EQ(PeerStorageAnswer(PsMove(98500, 1000000)).size(), 2u);
}
