// TemplatesPeerTest.cpp: the game-server peer's answers to a new build and to the PvP equipment requests, as
// the template windows' requests meet them: the professions with the kept primary and bits, each attribute
// set, the bar, the pieces kept per inventory and told back, and records the answers refuse.
#include "Net/Peers/PeerTemplateAnswers.h"

#include "Vq/Char/CharMsg.h"
#include "Vq/Item/Cli/ItCliMsg.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

using TpWords = std::vector<uint32_t>;

std::string TpRecord(const TpWords& words) {
    return std::string((const char*)words.data(), words.size() * 4);
}

// Each answer step's words, cut to at most keep.
std::vector<TpWords> TpAnswer(const std::string& request, size_t keep) {
    std::vector<TpWords> steps;
    for (const PeerGameStep& step : PeerTemplateAnswer(request)) {
        TpWords words(std::min(step.record.size() / 4, keep));
        if (!words.empty()) memcpy(words.data(), step.record.data(), words.size() * 4);
        steps.push_back(words);
    }
    return steps;
}

// 16 {agent, count, 16 ids, count, 16 ranks}.
std::string TpAttributes(uint32_t agent, const TpWords& ids, const TpWords& ranks) {
    TpWords words = {CHAR_CLI_ATTRIB_SET, agent, (uint32_t)ids.size()};
    for (unsigned n = 0; n < 16; ++n) words.push_back(n < ids.size() ? ids[n] : 0);
    words.push_back((uint32_t)ranks.size());
    for (unsigned n = 0; n < 16; ++n) words.push_back(n < ranks.size() ? ranks[n] : 0);
    return TpRecord(words);
}

// 134 {inventory, item, count, 4 upgrades of 16 bits, dye, slot, value}.
std::string TpPiece(uint32_t inventory, uint32_t item, std::vector<uint16_t> upgrades, uint32_t dye, uint32_t slot) {
    std::string record = TpRecord({ITEM_CLI_PVP_ITEM, inventory, item, (uint32_t)upgrades.size()});
    upgrades.resize(4);
    record.append((const char*)upgrades.data(), 8);
    return record + TpRecord({dye, slot, 255});
}

} // namespace

TEST(TemplatesPeerAnswers, NewBuildIsToldBack) {
    const uint32_t agent = 71;
    // The secondary profession: told with the kept primary (183, its flag byte 0), then the kept bits (182);
    // none without them. Bits past a byte (professions 8 to 10) travel whole.
    EXPECT_TRUE(TpAnswer(TpRecord({CHAR_CLI_SECONDARY_PROFESSION_SET, agent, 3}), 8).empty());
    for (uint32_t bits : {0x0Eu, 0x7FEu}) {
        PeerTemplateSetProfessions(agent, 1, bits);
        const std::vector<PeerGameStep> told =
            PeerTemplateAnswer(TpRecord({CHAR_CLI_SECONDARY_PROFESSION_SET, agent, 3}));
        ASSERT_EQ(told.size(), 2u) << bits;
        EXPECT_EQ(told[0].record, TpRecord({CHAR_SRV_PROFESSIONS, agent, 1, 3, 0})) << bits;
        EXPECT_EQ(told[1].record, TpRecord({CHAR_SRV_PROFESSION_VALUE, agent, bits})) << bits;
    }

    // The attributes, one rank each.
    EXPECT_EQ(TpAnswer(TpAttributes(agent, {2, 20}, {9, 12}), 8),
              (std::vector<TpWords>{{CHAR_SRV_ATTRIB_SET, agent, 2, 9, 9}, {CHAR_SRV_ATTRIB_SET, agent, 20, 12, 12}}));

    // The bar: its skills, no copies.
    TpWords bar = {CHAR_CLI_SKILL_BAR_LOAD, agent, 8, 300, 600, 5, 0, 0, 0, 0, 9};
    EXPECT_EQ(TpAnswer(TpRecord(bar), 12),
              (std::vector<TpWords>{{CHAR_SRV_SKILL_BAR, agent, 8, 300, 600, 5, 0, 0, 0, 0, 9, 8}}));
    EXPECT_EQ(TpAnswer(TpRecord(bar), 100)[0].back(), 0u); // the reset word
}

TEST(TemplatesPeerAnswers, PiecesAreKeptPerInventoryAndToldBack) {
    const std::string ask = TpRecord({ITEM_CLI_EQUIP_SPEC, 5});
    // Nothing kept yet: the record without pieces.
    EXPECT_EQ(TpAnswer(ask, 3), (std::vector<TpWords>{{ITEM_SRV_EQUIP_SPEC, 5, 0}}));
    EXPECT_TRUE(PeerTemplateAnswer(TpPiece(5, 12, {3, 4}, 2, 1)).empty());
    EXPECT_TRUE(PeerTemplateAnswer(TpPiece(5, 30, {}, 0, 0)).empty());
    EXPECT_TRUE(PeerTemplateAnswer(TpPiece(5, 13, {7}, 0, 1)).empty()); // replaces slot 1
    EXPECT_TRUE(PeerTemplateAnswer(TpPiece(6, 40, {}, 0, 2)).empty());  // another inventory
    EXPECT_TRUE(PeerTemplateAnswer(TpPiece(5, 50, {1, 2, 3, 4}, 0, 3)).empty()); // four upgrades: not kept
    // Slot, item, upgrade count, three upgrades and the dye per piece, by slot.
    EXPECT_EQ(TpAnswer(ask, 17), (std::vector<TpWords>{{ITEM_SRV_EQUIP_SPEC, 5, 2, 0, 30, 0, 0, 0, 0, 0, 1, 13, 1, 7, 0, 0, 0}}));
}

TEST(TemplatesPeerAnswers, RecordsOutOfRangeGetNothing) {
    PeerTemplateSetProfessions(72, 1, 0);
    const std::string cases[] = {
        std::string(3, '\0'),                                      // no id
        TpRecord({CHAR_CLI_SECONDARY_PROFESSION_SET, 72}),         // too short
        TpRecord({CHAR_CLI_SECONDARY_PROFESSION_SET, 72, 256}),    // wider than its field
        TpAttributes(72, {2, 4}, {9}),                             // counts disagree
        TpAttributes(72, {300}, {9}),                              // attribute wider than its field
        TpRecord({CHAR_CLI_ATTRIB_SET, 72, 1, 2}),                 // too short
        TpRecord({CHAR_CLI_SKILL_BAR_LOAD, 72, 9, 0, 0, 0, 0, 0, 0, 0, 0}), // past the bar
        TpRecord({ITEM_CLI_EQUIP_SPEC, 0x10000}),                  // wider than its field
        TpRecord({CHAR_CLI_ATTRIB_INCREASE, 72, 1, 2}),            // not answered here
    };
    for (const std::string& c : cases) {
        SCOPED_TRACE(c.size());
        EXPECT_TRUE(PeerTemplateAnswer(c).empty());
    }
}
