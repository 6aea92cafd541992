// GmTradeFlowTest.cpp: the trade window and the feat board against the game peer over loopback. A trade with
// the peer's scripted partner: an item into the player cart (2), gold submitted (3), the partner's offer ready,
// Accept (7), the partner changing its offer after the accept, the completion lines in the chat. The feat
// board: the peer hears 141 for the shown page, its entries fill the page, and a page shown again within a
// minute is answered from the mission module's copy.
#include "Vq/Ui/Game/Tests/GmFlowFixture.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlPages.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Frame/Frame.h"
#include "Net/Peers/PeerItemScript.h"
#include "Net/Peers/PeerTradeScript.h"
#include "Vq/Item/Cli/ItemCli.h"
#include "Vq/Item/Cli/ItemCliInv.h"
#include "Vq/Mission/Cli/MissionCliMsg.h"
#include "Vq/Trade/Cli/TradeCli.h"
#include "Vq/Trade/Cli/TradeCliMsg.h"
#include "Vq/Ui/Game/Feat/FeatBoard.h"
#include "Vq/Ui/Game/GmGold.h"
#include "Vq/Ui/Game/GmTrade.h"
#include "Vq/Ui/Game/GmTradeCart.h"
#include "Vq/Ui/Game/GmTradeLocal.h"

#include <string>
#include <vector>

namespace {

std::vector<std::u16string>* s_tradeChat;

class GmTradeFlowTest : public GmFlowTest {
protected:
    void TearDown() override {
        GmTradeSetCallsForTest(nullptr);
        if (m_frames) OnGameThread([] { FrameSystemShutdown(); });
        s_tradeChat = nullptr;
        GmFlowTest::TearDown();
    }
    void EnterWithFrames() {
        ItemMsgRegister();
        ASSERT_NO_FATAL_FAILURE(Enter());
        OnGameThread([&] { FrameSystemInit(m_device); });
        m_frames = true;
    }
    void Play(const std::vector<PeerGameStep>& steps) {
        ASSERT_TRUE(PeerGameScriptStart(m_game, steps, GM_FLOW_START_MS + m_ms));
        for (int i = 0; i < 4; ++i) Frame();
    }
    template <class F> bool Until(F ready) {
        return PumpUntil(
            [&] {
                bool done = false;
                OnGameThread([&] { done = ready(); });
                if (!done) Frame();
                return done;
            },
            0);
    }
    uint32_t State() {
        uint32_t state = 99;
        OnGameThread([&] { FrameSendMsg(m_trade, GM_TRADE_MSG_GET_STATE, 0, &state); });
        return state;
    }
    void Click(uint32_t code) {
        OnGameThread([&] { FrameNotify(FrameGetChild(m_trade, code), CTL_BTN_NOTIFY_CLICKED, 0, 0); });
    }
    bool Enabled(uint32_t code) {
        bool enabled = false;
        OnGameThread([&] {
            const uint32_t child = FrameGetChild(m_trade, code);
            enabled = child && FrameIsEnabled(child);
        });
        return enabled;
    }

    bool m_frames = false;
    uint32_t m_trade = 0;
    std::vector<std::u16string> m_chat;
};

TEST_F(GmTradeFlowTest, ATradeWithThePeersPartner) {
    ASSERT_NO_FATAL_FAILURE(EnterWithFrames());
    ASSERT_TRUE(PeerGameScriptStart(m_game, PeerItemScript(PEER_ITEM_PHASE_SETUP), GM_FLOW_START_MS + m_ms));
    ASSERT_TRUE(Until([] { return ItemCliHasInventory() && ItemCliGetGold() == PEER_ITEM_GOLD; }));
    ASSERT_TRUE(PeerTradeAnswer(m_game, PEER_TRADE_NO_REFUSAL));
    ASSERT_NO_FATAL_FAILURE(Play(PeerTradeOpenScript()));
    ASSERT_TRUE(Until([] { return (TradeCliGetFlags() & TRADE_FLAG_ACTIVE) != 0; }));

    // The chat lines go to the test; the rest is the real modules'.
    s_tradeChat = &m_chat;
    GmTradeCalls calls = GmTradeDefaultCalls();
    calls.chat = [](uint32_t, const wchar* coded) { s_tradeChat->emplace_back(coded); };
    GmTradeSetCallsForTest(&calls);
    OnGameThread([&] {
        const GmTradeCreate create = {0, 1};
        m_trade = FrameCreate(0, 0, 73, GmTradeProc, (uintptr_t)&create, nullptr);
    });
    ASSERT_NE(m_trade, 0u);

    // A single item goes into the player cart at once: 2 {item, 1}.
    const uint32_t item = PEER_ITEM_FIRST + 2;
    OnGameThread([&] {
        const GmTradeCartQuery query = {GM_TRADE_CART_QUERY_TAKE, 0, item};
        uint32_t answer = 0;
        FrameSendMsg(FrameGetChild(m_trade, GM_TRADE_CHILD_CART_PLAYER), GM_TRADE_CART_MSG_SLOT_QUERY,
                     (uintptr_t)&query, &answer);
    });
    EXPECT_EQ(Heard(TRADE_CLI_ADD_ITEM), (std::vector<uint32_t>{item, 1}));
    ASSERT_TRUE(Until([&] { return Enabled(GM_TRADE_CHILD_BTN_MODIFY); }));

    // Gold submitted: 3 {gold}.
    OnGameThread([&] {
        FrameSendMsg(FrameGetChild(m_trade, GM_TRADE_CHILD_GOLD_EDIT_PLAYER), GM_GOLD_EDIT_MSG_SET_VALUE, 250, nullptr);
    });
    Click(GM_TRADE_CHILD_BTN_MODIFY);
    EXPECT_EQ(Heard(TRADE_CLI_SUBMIT), (std::vector<uint32_t>{250}));
    ASSERT_TRUE(Until([&] { return State() == GM_TRADE_STATE_OFFERED; }));
    EXPECT_FALSE(Enabled(GM_TRADE_CHILD_BTN_ACCEPT)) << "the partner is not ready";

    // The partner offers and is ready: Accept (7).
    ASSERT_NO_FATAL_FAILURE(Play(PeerTradeOfferScript({{900, 1}, {901, 5}}, 1500)));
    ASSERT_TRUE(Until([&] { return Enabled(GM_TRADE_CHILD_BTN_ACCEPT); }));
    Click(GM_TRADE_CHILD_BTN_ACCEPT);
    Heard(TRADE_CLI_ACCEPT);
    ASSERT_TRUE(Until([&] { return State() == GM_TRADE_STATE_ACCEPTED; }));

    // The partner changes its offer: back to 2, Accept off until it is ready again.
    ASSERT_NO_FATAL_FAILURE(Play(PeerTradeChangeScript()));
    ASSERT_TRUE(Until([&] { return State() == GM_TRADE_STATE_OFFERED; }));
    EXPECT_FALSE(Enabled(GM_TRADE_CHILD_BTN_ACCEPT));
    ASSERT_NO_FATAL_FAILURE(Play(PeerTradeOfferScript({{900, 1}}, 1500)));
    ASSERT_TRUE(Until([&] { return Enabled(GM_TRADE_CHILD_BTN_ACCEPT); }));
    Click(GM_TRADE_CHILD_BTN_ACCEPT);
    ASSERT_TRUE(Until([&] { return State() == GM_TRADE_STATE_ACCEPTED; }));

    // Completed: a line for each side's offer, and the window goes.
    ASSERT_NO_FATAL_FAILURE(Play(PeerTradeCompleteScript()));
    ASSERT_TRUE(Until([&] { return !FrameIsValid(m_trade); }));
    EXPECT_EQ(m_chat.size(), 2u);
}

TEST_F(GmTradeFlowTest, TheFeatBoardAsksThePeerOncePerPageWithinAMinute) {
    ASSERT_NO_FATAL_FAILURE(EnterWithFrames());
    std::vector<PeerGameStep> entries;
    const std::u16string name; // no title: the row's name text stays empty
    for (uint32_t rank = 0; rank < 4; ++rank)
        entries.push_back(PeerCharRecord(MISSION_SRV_FEAT_LIST)
                              .Word(4)
                              .Word(rank & 1)
                              .Word(0)
                              .Word(rank)
                              .Word(900 - rank)
                              .Text(name)
                              .Repeat(0)
                              .Step(0));
    ASSERT_TRUE(PeerGameSetFeats(m_game, entries));
    uint32_t board = 0;
    OnGameThread([&] {
        board = FrameCreate(0, 0x300, 12, FeatBoardProc, 0, nullptr);
        const uint32_t show[2] = {0, 4};
        FrameBroadcastMsg(FEAT_UI_MSG_SHOW, (uintptr_t)show, nullptr);
    });
    EXPECT_EQ(Heard(MISSION_CLI_FEAT_REQUEST), (std::vector<uint32_t>{4, 0}));
    auto rows = [&](uint32_t page) {
        const uint32_t view = CtlPageGetPageFrame(FrameGetChild(board, FEAT_BOARD_CHILD_TABS), (int32_t)page);
        const uint32_t list = FrameGetChild(CtlViewGetPage(view), FEAT_PAGE_CHILD_LIST);
        unsigned count = 0;
        for (uint32_t rank = 0; rank < 8; ++rank) count += CtlFrameListGetItemFrameId(list, rank) != 0;
        return count;
    };
    ASSERT_TRUE(Until([&] { return rows(0) == 4; }));

    auto pick = [&](uint32_t page) {
        OnGameThread([&] {
            const uint32_t tabs = FrameGetChild(board, FEAT_BOARD_CHILD_TABS);
            CtlPageSelectPage(tabs, (int32_t)page);
            FrameNotify(tabs, CTL_PAGE_NOTIFY_SELECTED, page, 0);
        });
    };
    pick(1);
    ASSERT_TRUE(PumpUntil([&] { return Count(MISSION_CLI_FEAT_REQUEST) == 2; }, GM_FLOW_FRAME_MS));
    pick(0); // answered from the module's copy
    for (int i = 0; i < 10; ++i) Frame();
    EXPECT_EQ(Count(MISSION_CLI_FEAT_REQUEST), 2u);
    OnGameThread([&] {
        EXPECT_EQ(rows(0), 4u);
        FrameDestroy(board);
    });
}

} // namespace
