// TradeCliFlowTest.cpp: a trade session against the game peer over loopback: the peer opens it and the
// client acknowledges at once; an item the player offers enters the offer only when the peer's result says
// done; the peer's cancellation ends the session and takes the player's items back out of the window.
#include "Vq/Mission/Tests/GameFlowTest.h"

#include "Vq/Trade/Cli/TradeCli.h"
#include "Vq/Trade/Cli/TradeCliMsg.h"
#include "Vq/UiMsg/UiMsg.h"

#include <cstdint>
#include <vector>

namespace {

constexpr uint32_t TRADE_FLOW_ID = 77;
constexpr uint32_t TRADE_FLOW_ITEM = 500, TRADE_FLOW_QUANTITY = 3;
constexpr uint32_t TRADE_FLOW_REFUSED_ITEM = 501;

class TradeCliFlowTest : public GameFlowTest {
protected:
    GameFlowUi ReadUi(uint32_t id, uintptr_t msg) override {
        const auto* words = (const uint32_t*)msg;
        switch (id) {
        case UI_MSG_TRADE_OPENED:
            return {id, {words[0], words[1]}, {}};
        case UI_MSG_TRADE_ITEM_OFFERED:
        case UI_MSG_TRADE_ITEM_WITHDRAWN:
            return {id, {words[0]}, {}};
        default:
            return {id, {}, {}};
        }
    }

    // The player's offer as the window reads it: item and quantity of each entry.
    std::vector<uint32_t> PlayerOffer() {
        std::vector<uint32_t> offer;
        OnGameThread([&] {
            unsigned count = 0;
            const TradeOfferEntry* entries = nullptr;
            TradeCliGetPlayerOffer(nullptr, &count, &entries);
            for (unsigned i = 0; i < count; ++i) {
                offer.push_back(entries[i].item);
                offer.push_back(entries[i].quantity);
            }
        });
        return offer;
    }
    // The result the peer answers every item request with.
    void AnswerItems(uint32_t code) {
        ASSERT_TRUE(PeerGameSetAnswer(m_game, TRADE_CLI_ADD_ITEM,
                                      {PeerCharRecord(TRADE_SRV_RESULT).Word(code).Step(0)}));
    }
};

TEST_F(TradeCliFlowTest, ASessionThePeerOpensTakesTheItemsItAcceptsAndEndsWhenThePeerCancels) {
    ASSERT_NO_FATAL_FAILURE(
        Enter({UI_MSG_TRADE_OPENED, UI_MSG_TRADE_ITEM_OFFERED, UI_MSG_TRADE_ITEM_WITHDRAWN, UI_MSG_TRADE_DONE,
               UI_MSG_TRADE_REFUSED, UI_MSG_TRADE_CANCELLED}));

    // 0 {id}: acknowledged at once with 0 {id}, and the window opens as the peer's.
    ASSERT_NO_FATAL_FAILURE(Play({PeerCharRecord(TRADE_SRV_OPEN).Word(TRADE_FLOW_ID).Step(0)}, 1));
    EXPECT_EQ(Heard(TRADE_CLI_ACK), Words({TRADE_CLI_ACK, TRADE_FLOW_ID}));
    EXPECT_EQ(m_ui, (std::vector<GameFlowUi>{{UI_MSG_TRADE_OPENED, {1, TRADE_FLOW_ID}, {}}}));
    OnGameThread([] { EXPECT_EQ(TradeCliGetFlags(), TRADE_FLAG_ACTIVE); });

    // 2 answered by 1 {0}: the item enters the offer, the window hears of it, then of the result.
    ASSERT_NO_FATAL_FAILURE(AnswerItems(0));
    m_ui.clear();
    OnGameThread([] { EXPECT_TRUE(TradeCliAddItem(TRADE_FLOW_ITEM, TRADE_FLOW_QUANTITY)); });
    ASSERT_TRUE(SawUi(UI_MSG_TRADE_DONE));
    EXPECT_EQ(Heard(TRADE_CLI_ADD_ITEM), Words({TRADE_CLI_ADD_ITEM, TRADE_FLOW_ITEM, TRADE_FLOW_QUANTITY}));
    EXPECT_EQ(m_ui, (std::vector<GameFlowUi>{{UI_MSG_TRADE_ITEM_OFFERED, {TRADE_FLOW_ITEM}, {}},
                                             {UI_MSG_TRADE_DONE, {}, {}}}));
    EXPECT_EQ(PlayerOffer(), (std::vector<uint32_t>{TRADE_FLOW_ITEM, TRADE_FLOW_QUANTITY}));

    // 2 answered by 1 {1}: refused, the offer as it was, and the next request may go.
    ASSERT_NO_FATAL_FAILURE(AnswerItems(1));
    m_ui.clear();
    OnGameThread([] { EXPECT_TRUE(TradeCliAddItem(TRADE_FLOW_REFUSED_ITEM, 1)); });
    ASSERT_TRUE(SawUi(UI_MSG_TRADE_REFUSED));
    EXPECT_EQ(Heard(TRADE_CLI_ADD_ITEM, 2), Words({TRADE_CLI_ADD_ITEM, TRADE_FLOW_REFUSED_ITEM, 1}));
    EXPECT_EQ(m_ui, (std::vector<GameFlowUi>{{UI_MSG_TRADE_REFUSED, {}, {}}}));
    EXPECT_EQ(PlayerOffer(), (std::vector<uint32_t>{TRADE_FLOW_ITEM, TRADE_FLOW_QUANTITY}));
    OnGameThread([] { EXPECT_FALSE(TradeCliIsBusy()); });

    // 9: the session ends; the player's item leaves the window before the window hears of the end.
    ASSERT_NO_FATAL_FAILURE(Play({PeerCharRecord(TRADE_SRV_CANCELLED).Step(0)}, 2));
    EXPECT_EQ(m_ui, (std::vector<GameFlowUi>{{UI_MSG_TRADE_ITEM_WITHDRAWN, {TRADE_FLOW_ITEM}, {}},
                                             {UI_MSG_TRADE_CANCELLED, {}, {}}}));
    EXPECT_TRUE(PlayerOffer().empty());
    OnGameThread([] {
        EXPECT_EQ(TradeCliGetFlags(), 0u);
        EXPECT_FALSE(TradeCliIsBusy());
    });
    // No session: a result the peer sends now is ignored (nothing pending to settle, nothing shown).
    ASSERT_NO_FATAL_FAILURE(Play({PeerCharRecord(TRADE_SRV_RESULT).Word(0).Step(0),
                                  PeerCharRecord(TRADE_SRV_OPENED).Word(TRADE_FLOW_ID + 1).Step(0)},
                                 1));
    EXPECT_EQ(m_ui, (std::vector<GameFlowUi>{{UI_MSG_TRADE_OPENED, {0, TRADE_FLOW_ID + 1}, {}}}));
    EXPECT_TRUE(PlayerOffer().empty());
}

} // namespace
