// GmTradeTest.cpp: the trade window over a scripted trade module (requests recorded, answers broadcast as the
// module broadcasts them): the prompt and View, adds, the submit, the partner's readiness and Accept, the
// partner changing its offer after the accept, gold shrinking below the submission, the confirmation for a
// customised item, the cancel that waits for the server, a partner offer larger than the cart, and requests
// that arrive while another is pending.
#include "Vq/Ui/Game/GmTrade.h"

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Engine/Text/Text.h"
#include "Vq/Ui/Game/GmGold.h"
#include "Vq/Ui/Game/GmGoldLocal.h"
#include "Vq/Ui/Game/GmTradeCart.h"
#include "Vq/Ui/Game/GmTradeLocal.h"
#include "Vq/UiMsg/UiMsg.h"

#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

namespace {

// The trade module as the window sees it: the message each request sends, and the offers.
struct TradeWorld {
    // Filled by TradeSend alone, in sending order. The argument is 0 for requests that carry none,
    // and an add records its item but not its quantity.
    std::vector<std::pair<uint32_t, uint32_t>> sent; // {game message, argument}
    // pending goes up with each recorded request and comes down only in Answer. With session
    // false, the cancel call reports success without sending, and the session flags read 0.
    bool pending = false, session = true;
    uint32_t gold = 5000; // carried
    // Written when the submit goes out, not when it is answered; the unsubmit call leaves it as it
    // is.
    uint32_t playerGold = 0;
    std::vector<TradeOfferEntry> player, partner;
    uint32_t partnerGold = 0;
    std::vector<uint32_t> customized;
    std::vector<std::u16string> chat;
    unsigned errors = 0;
    std::u16string partnerName; // coded, as the character module keeps a player's name
};
// The replaced calls are lambdas without captures and the log handler is a plain function, so this
// pointer is their way to the running test's world. It must be set before any of them runs.
TradeWorld* s_trade;

// Models a module that takes one request at a time: while one is pending, a second is neither
// recorded nor sent. The false result also tells addItem and submit to leave the offer alone.
bool TradeSend(uint32_t message, uint32_t arg = 0) {
    if (s_trade->pending) return false;
    s_trade->sent.push_back({message, arg});
    s_trade->pending = true;
    return true;
}

// Starts from the default table, so an entry not replaced below keeps its default.
GmTradeCalls TradeTestCalls() {
    GmTradeCalls calls = GmTradeDefaultCalls();
    calls.itemValid = [](uint32_t item) { return item != 0; };
    // Item 20 is the one stack, of 10; other items count as 1. This is what separates an add that
    // goes out at once from one that asks for a quantity.
    calls.itemQuantity = [](uint32_t item) { return item == 20 ? 10u : 1u; };
    calls.itemFlags = [](uint32_t) { return 0u; };
    calls.itemInInventoryBag = [](uint32_t) { return true; };
    calls.itemIsBagInUse = [](uint32_t) { return false; };
    calls.itemCustomized = [](uint32_t item) {
        for (uint32_t c : s_trade->customized)
            if (c == item) return true;
        return false;
    };
    calls.itemTitle = [](uint32_t, uint32_t) -> const wchar* { return nullptr; };
    calls.itemName = [](uint32_t item, uint32_t, uint32_t) -> const wchar* {
        return TextFormat(8, TEXT_PARAM_STR1, item == 31 ? u"Sword" : u"Thing");
    };
    calls.formatGold = [](uint32_t amount) { return TextFormat(2498, TEXT_PARAM_NUM1, amount); };
    // Without a session there is nothing to cancel on the server, so the call succeeds and leaves
    // sent and pending untouched.
    calls.cancel = [] { return s_trade->session ? TradeSend(1) : true; };
    calls.accept = [] { return TradeSend(7); };
    calls.unaccept = [] { return TradeSend(4); };
    // The entry joins the player's offer as soon as the request goes out. Answer does not edit the
    // offer, whichever way it replies.
    calls.addItem = [](uint32_t item, uint32_t quantity) {
        if (!TradeSend(2, item)) return false;
        s_trade->player.push_back({item, quantity});
        return true;
    };
    calls.removeItem = [](uint32_t item) { return TradeSend(5, item); };
    calls.submit = [](uint32_t gold) {
        if (!TradeSend(3, gold)) return false;
        s_trade->playerGold = gold;
        return true;
    };
    calls.unsubmit = [] { return TradeSend(6); };
    calls.busy = [] { return s_trade->pending; };
    calls.sessionFlags = [] { return s_trade->session ? TRADE_FLAG_ACTIVE : 0u; };
    // Hands out a pointer into the world's own vector. It holds until the vector next grows, so it
    // must be read again after an add.
    calls.playerOffer = [](uint32_t* gold, unsigned* count, const TradeOfferEntry** entries) {
        *gold = s_trade->playerGold;
        *count = (unsigned)s_trade->player.size();
        *entries = s_trade->player.empty() ? nullptr : s_trade->player.data();
    };
    calls.partnerOffer = [](uint32_t* gold, unsigned* count, const TradeOfferEntry** entries) {
        *gold = s_trade->partnerGold;
        *count = (unsigned)s_trade->partner.size();
        *entries = s_trade->partner.empty() ? nullptr : s_trade->partner.data();
    };
    calls.setPartnerName = [](const wchar*) {};
    // Player 77 is the only one known here and gets the coded name; another id gives null, which
    // the last test reaches with 78.
    calls.playerName = [](uint32_t player) -> const wchar* {
        return player == 77 ? s_trade->partnerName.c_str() : nullptr;
    };
    calls.playerNameAlt = [](uint32_t player) -> const wchar* { return player == 77 ? u"Brenna" : nullptr; };
    calls.chat = [](uint32_t, const wchar* coded) { s_trade->chat.emplace_back(coded); };
    calls.playSound = [](uint32_t) {};
    return calls;
}

GmGoldCalls TradeGoldCalls() {
    GmGoldCalls calls = GmGoldDefaultCalls();
    // Read from the world at each call, so a test can lower the carried gold in the middle of a
    // trade.
    calls.gold = [] { return s_trade->gold; };
    calls.storageGold = [] { return 0u; };
    // Must agree with itemQuantity in TradeTestCalls, or the two modules would see different
    // stacks for the same item.
    calls.quantity = [](uint32_t item) { return item == 20 ? 10u : 1u; };
    return calls;
}

// Counts only errors whose text begins with "GmT", so errors logged under other prefixes do not
// upset the tests' counts. The letters are compared in order and the test stops at the first
// mismatch, so a shorter text is not read past its terminator.
unsigned TradeTestLog(unsigned severity, const wchar* text) {
    if (severity == LOG_ERROR && text[0] == 'G' && text[1] == 'm' && text[2] == 'T') ++s_trade->errors;
    return 0;
}

using Sent = std::vector<std::pair<uint32_t, uint32_t>>;

// Each test plays both sides. Open, Click and DropItem act as the player, and what the window
// requests lands in m_world.sent; Answer and Broadcast act as the module replying. State,
// CartCount, Enabled and m_notified then show how the window reacted.
class GmTradeTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        OpenWindow();
        // Comes before the tables are installed, because their entries follow this pointer without
        // checking it.
        s_trade = &m_world;
        InContext([this] { m_world.partnerName = TextFormat(8, TEXT_PARAM_STR1, u"Brenna"); });
        // The tables are fixture members because the setters below take their address: they must
        // outlive the window, and a test can swap an entry after the install, as
        // ARefusedAddGivesTheItemBack does.
        m_calls = TradeTestCalls();
        m_gold = TradeGoldCalls();
        GmTradeSetCallsForTest(&m_calls);
        GmGoldSetCallsForTest(&m_gold);
        LogAddHandler(TradeTestLog);
        InContext([this] {
            m_parent = Create();
            On(m_parent, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr*, uintptr_t msg, void*) {
                const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)msg;
                // 73 is the child code under which the tests create the trade window. The lower
                // bound keeps out notifications with smaller ids, so m_notified can be compared
                // whole.
                if (notify.childCode == 73 && notify.notifyId >= GM_TRADE_NOTIFY_ENDED) m_notified.push_back(notify.notifyId);
                return 0;
            });
        });
    }
    void TearDown() override {
        // The parent goes first, while the calls and s_trade are still in place for whatever its
        // children do as they are destroyed. The pointer is cleared only after both tables are
        // uninstalled.
        InContext([this] { FrameDestroy(m_parent); });
        LogRemoveHandler(TradeTestLog);
        GmGoldSetCallsForTest(nullptr);
        GmTradeSetCallsForTest(nullptr);
        s_trade = nullptr;
        FrameTest::TearDown();
    }
    // A prompt of 1 opens on the View and Decline question, 0 goes straight to the sheet. The
    // partner is player 77, the one with a name.
    void Open(uint32_t prompt) {
        InContext([&] {
            const GmTradeCreate create = {prompt, 77};
            m_trade = FrameCreate(m_parent, 0, 73, GmTradeProc, (uintptr_t)&create, nullptr);
            FrameSetRect(m_trade, {100, 100}, {450, 420});
        });
        RunPass(16);
    }
    // Gives 0 once the window is gone, so Enabled reports false after a close and no lookup is
    // made in a dead frame.
    uint32_t Child(uint32_t code) { return FrameIsValid(m_trade) ? FrameGetChild(m_trade, code) : 0; }
    uint32_t State() {
        // 99 is what comes back if the window leaves the value alone, so a missing reply shows up
        // in the comparison.
        uint32_t state = 99;
        InContext([&] { FrameSendMsg(m_trade, GM_TRADE_MSG_GET_STATE, 0, &state); });
        return state;
    }
    void Click(uint32_t code) {
        // Raises the button's notification directly, without asking whether the button is enabled.
        // Tests use this to check that the window itself turns down a click it should not act on.
        InContext([&] { FrameNotify(Child(code), CTL_BTN_NOTIFY_CLICKED, 0, 0); });
    }
    // The trade module answers the pending request.
    void Answer(bool success) {
        // Cleared before the broadcast, because the window may look at busy or send its next
        // request while handling the answer; with pending still set, TradeSend would refuse it.
        m_world.pending = false;
        InContext([&] { FrameBroadcastMsg(success ? UI_MSG_TRADE_DONE : UI_MSG_TRADE_REFUSED, 0, nullptr); });
    }
    // For messages without data. Unlike Answer it leaves pending alone, so a partner's change can
    // arrive while a request is still open.
    void Broadcast(uint32_t msgId) {
        InContext([&] { FrameBroadcastMsg(msgId, 0, nullptr); });
    }
    // The player drops an item from the inventory on the player cart's first free slot.
    void DropItem(uint32_t item) {
        InContext([&] {
            const GmTradeCartQuery query = {GM_TRADE_CART_QUERY_TAKE, 0, item};
            uint32_t answer = 0;
            // The answer is not looked at: tests judge a drop by the messages sent and by
            // CartCount.
            FrameSendMsg(Child(GM_TRADE_CHILD_CART_PLAYER), GM_TRADE_CART_MSG_SLOT_QUERY, (uintptr_t)&query, &answer);
        });
    }
    uint32_t CartCount(uint32_t code) {
        uint32_t count = 0;
        InContext([&] { FrameSendMsg(Child(code), GM_TRADE_CART_MSG_COUNT, 0, &count); });
        return count;
    }
    bool Enabled(uint32_t code) { return Child(code) && FrameIsEnabled(Child(code)); }
    // The player's offer submitted with gold and the partner's offer ready: state 2, Accept on.
    void ReachOffered(uint32_t gold) {
        // The gold must be in the edit before Modify, since that value is what gets submitted:
        // ReachOffered(1234) records {3, 1234}. No request may be pending on entry, or the submit
        // is refused and the state does not advance.
        InContext([&] { FrameSendMsg(Child(GM_TRADE_CHILD_GOLD_EDIT_PLAYER), GM_GOLD_EDIT_MSG_SET_VALUE, gold, nullptr); });
        Click(GM_TRADE_CHILD_BTN_MODIFY);
        Answer(true);
        // This broadcast marks the partner as ready and has the window read its offer, so a test
        // fills m_world.partner before calling ReachOffered.
        Broadcast(UI_MSG_TRADE_PARTNER_GOLD);
    }

    TradeWorld m_world;
    GmTradeCalls m_calls;
    GmGoldCalls m_gold;
    uint32_t m_parent = 0, m_trade = 0;
    std::vector<uint32_t> m_notified;
};

} // namespace

TEST_F(GmTradeTest, ThePromptBecomesTheSheetOnView) {
    Open(1);
    EXPECT_NE(Child(GM_TRADE_CHILD_TXT_PROMPT), 0u);
    EXPECT_NE(Child(GM_TRADE_CHILD_BTN_VIEW), 0u);
    EXPECT_EQ(Child(GM_TRADE_CHILD_CART_PLAYER), 0u);
    EXPECT_EQ(State(), GM_TRADE_STATE_NONE);
    // Takes the message route to the sheet; the next test reaches it through the View button.
    InContext([&] { FrameSendMsg(m_trade, GM_TRADE_MSG_VIEW, 0, nullptr); });
    EXPECT_EQ(State(), GM_TRADE_STATE_EDITING);
    EXPECT_EQ(Child(GM_TRADE_CHILD_TXT_PROMPT), 0u);
    EXPECT_NE(Child(GM_TRADE_CHILD_CART_PLAYER), 0u);
    EXPECT_EQ(m_notified, std::vector<uint32_t>{GM_TRADE_NOTIFY_VIEWED});
    EXPECT_FALSE(Enabled(GM_TRADE_CHILD_BTN_ACCEPT));
}

// The server may answer "wait" (the freeze) while the prompt is up, here to the Decline's cancel: the prompt
// stays whole and usable, and the sheet it opens is frozen.
TEST_F(GmTradeTest, AFreezeDuringThePromptKeepsItAndTheSheetOpensFrozen) {
    Open(1);
    Click(GM_TRADE_CHILD_BTN_DECLINE);
    EXPECT_EQ(m_world.sent, (Sent{{1, 0}}));
    // The freeze arrives while the cancel is still pending, and the refusal follows it.
    Broadcast(UI_MSG_TRADE_168);
    Answer(false);
    const uint32_t count = 3;
    // The offer count comes while no cart exists yet, so the prompt must get through it unchanged.
    InContext([&] { FrameBroadcastMsg(UI_MSG_TRADE_OFFER_COUNT, (uintptr_t)&count, nullptr); });
    EXPECT_EQ(State(), GM_TRADE_STATE_NONE);
    EXPECT_NE(Child(GM_TRADE_CHILD_TXT_PROMPT), 0u);
    EXPECT_TRUE(Enabled(GM_TRADE_CHILD_BTN_VIEW));
    EXPECT_TRUE(Enabled(GM_TRADE_CHILD_BTN_DECLINE));

    Click(GM_TRADE_CHILD_BTN_VIEW);
    EXPECT_EQ(State(), GM_TRADE_STATE_FROZEN);
    EXPECT_EQ(Child(GM_TRADE_CHILD_BTN_VIEW), 0u);
    EXPECT_EQ(m_notified, std::vector<uint32_t>{GM_TRADE_NOTIFY_VIEWED});
    EXPECT_FALSE(Enabled(GM_TRADE_CHILD_GOLD_EDIT_PLAYER));
    EXPECT_FALSE(Enabled(GM_TRADE_CHILD_BTN_ACCEPT));
    // Forgets the Decline's cancel, so the checks below see only what the frozen sheet sends.
    m_world.sent.clear();
    DropItem(31);
    Click(GM_TRADE_CHILD_BTN_MODIFY);
    EXPECT_TRUE(m_world.sent.empty()) << "a frozen offer takes no item and no submission";
    EXPECT_EQ(CartCount(GM_TRADE_CHILD_CART_PLAYER), 0u);
    InContext([&] { FrameClose(m_trade); });
    EXPECT_EQ(m_world.sent, (Sent{{1, 0}})) << "the cancel still goes out";
}

TEST_F(GmTradeTest, AScriptedTradeFromAddToAccept) {
    Open(0);
    // A single item goes in at once (message 2); a stack of 10 asks for its quantity first.
    DropItem(31);
    EXPECT_EQ(m_world.sent, (Sent{{2, 31}}));
    EXPECT_FALSE(Enabled(GM_TRADE_CHILD_BTN_MODIFY)) << "one request at a time";
    DropItem(32); // while the add is pending: taken back at once
    // Item 32 came while the add of 31 was pending, so the one entry left is 31.
    EXPECT_EQ(CartCount(GM_TRADE_CHILD_CART_PLAYER), 1u);
    Answer(true);
    EXPECT_TRUE(Enabled(GM_TRADE_CHILD_BTN_MODIFY));
    DropItem(20);
    // Still only the add of 31: the stack waits in the split child and nothing goes out until a
    // quantity is chosen.
    EXPECT_EQ(m_world.sent.size(), 1u);
    EXPECT_NE(FrameGetChild(Child(GM_TRADE_CHILD_CART_PLAYER), GM_TRADE_CART_CHILD_SPLIT), 0u);

    // Gold submitted (3), the partner ready, Accept (7).
    ReachOffered(1234);
    EXPECT_EQ(m_world.sent.back(), (std::pair<uint32_t, uint32_t>{3, 1234}));
    EXPECT_EQ(State(), GM_TRADE_STATE_OFFERED);
    EXPECT_TRUE(Enabled(GM_TRADE_CHILD_BTN_ACCEPT));
    Click(GM_TRADE_CHILD_BTN_ACCEPT);
    EXPECT_EQ(m_world.sent.back().first, 7u);
    Answer(true);
    EXPECT_EQ(State(), GM_TRADE_STATE_ACCEPTED);

    // The partner changes its offer: back to state 2, Accept off until it is ready again.
    Broadcast(UI_MSG_TRADE_PARTNER_CLEARED);
    EXPECT_EQ(State(), GM_TRADE_STATE_OFFERED);
    EXPECT_FALSE(Enabled(GM_TRADE_CHILD_BTN_ACCEPT));
    Broadcast(UI_MSG_TRADE_PARTNER_GOLD);
    EXPECT_TRUE(Enabled(GM_TRADE_CHILD_BTN_ACCEPT));

    // Completed: one chat line per side that gave something, then the window goes.
    m_world.partnerGold = 50;
    Broadcast(UI_MSG_TRADE_CANCELLED);
    EXPECT_FALSE(FrameIsValid(m_trade));
    EXPECT_EQ(m_world.chat.size(), 2u);
    EXPECT_EQ(m_notified.back(), (uint32_t)GM_TRADE_NOTIFY_ENDED);
}

TEST_F(GmTradeTest, GoldBelowTheSubmissionWithdrawsItAndReopensEditing) {
    Open(0);
    ReachOffered(3000);
    m_world.sent.clear();
    // 3000 was submitted out of 5000 carried. At 2000 the submission is no longer covered, so the
    // window has to withdraw it with message 6.
    m_world.gold = 2000;
    InContext([&] {
        FrameSendMsg(Child(GM_TRADE_CHILD_GOLD_EDIT_PLAYER), GM_GOLD_EDIT_MSG_SET_VALUE, 2000, nullptr);
        // The notification the edit gives its owner when its value changes, raised by hand after
        // the value is set.
        FrameNotify(Child(GM_TRADE_CHILD_GOLD_EDIT_PLAYER), GM_GOLD_EDIT_NOTIFY_VALUE, 2000, 0);
    });
    EXPECT_EQ(m_world.sent, (Sent{{6, 0}}));
    Answer(true);
    EXPECT_EQ(State(), GM_TRADE_STATE_EDITING);
    EXPECT_EQ(m_world.sent.size(), 1u) << "the 0 entry is dropped, nothing else is withdrawn";
    EXPECT_TRUE(Enabled(GM_TRADE_CHILD_GOLD_EDIT_PLAYER));
    EXPECT_TRUE(Enabled(GM_TRADE_CHILD_BTN_MODIFY));
}

TEST_F(GmTradeTest, ACustomisedPartnerItemAsksBeforeAccepting) {
    Open(0);
    m_world.partner = {{31, 1}, {40, 2}};
    // One customised item out of the two is enough to bring up the question.
    m_world.customized = {31};
    ReachOffered(0);
    m_world.sent.clear();
    Click(GM_TRADE_CHILD_BTN_ACCEPT);
    EXPECT_TRUE(m_world.sent.empty());
    const uint32_t confirm = Child(GM_TRADE_CHILD_CONFIRM);
    ASSERT_NE(confirm, 0u);
    // No leaves the offer as it stood: no request goes out and the state stays 2, so the player
    // can still accept later.
    InContext([&] { FrameNotify(confirm, 10 /* No */, 0, 0); });
    EXPECT_TRUE(m_world.sent.empty());
    EXPECT_EQ(State(), GM_TRADE_STATE_OFFERED);
    InContext([&] { FrameNotify(confirm, 12 /* Yes */, 0, 0); });
    EXPECT_EQ(m_world.sent, (Sent{{7, 0}}));
}

TEST_F(GmTradeTest, AnEighthPartnerItemKeepsAcceptOff) {
    Open(0);
    // Eight entries against a cart that shows seven. The player could not see the last one, so
    // Accept stays off and an error is logged.
    for (uint32_t item = 1; item <= 8; ++item) m_world.partner.push_back({item, 1});
    ReachOffered(0);
    EXPECT_EQ(CartCount(GM_TRADE_CHILD_CART_PARTNER), 7u);
    EXPECT_FALSE(Enabled(GM_TRADE_CHILD_BTN_ACCEPT));
    EXPECT_GE(m_world.errors, 1u);
    m_world.sent.clear();
    Click(GM_TRADE_CHILD_BTN_ACCEPT); // even a click that reaches it sends nothing
    EXPECT_TRUE(m_world.sent.empty());
}

TEST_F(GmTradeTest, ClosingSendsACancelAndWaitsForTheAnswer) {
    Open(0);
    InContext([&] { FrameClose(m_trade); });
    EXPECT_EQ(m_world.sent, (Sent{{1, 0}}));
    // Closing only asks. The window stays until the module answers, since the server may refuse
    // the cancel.
    EXPECT_TRUE(FrameIsValid(m_trade));
    Answer(false); // refused: the window stays usable
    EXPECT_TRUE(FrameIsValid(m_trade));
    EXPECT_TRUE(Enabled(GM_TRADE_CHILD_BTN_CANCEL));
    InContext([&] { FrameClose(m_trade); });
    Answer(true);
    EXPECT_FALSE(FrameIsValid(m_trade));
    ASSERT_FALSE(m_world.chat.empty());
}

TEST_F(GmTradeTest, ARefusedAddGivesTheItemBack) {
    Open(0);
    DropItem(31);
    Answer(false);
    EXPECT_EQ(CartCount(GM_TRADE_CHILD_CART_PLAYER), 0u);
    EXPECT_TRUE(Enabled(GM_TRADE_CHILD_BTN_MODIFY));
    // A request the idle module refuses outright (here: a quantity it cannot carry) does not hang the window.
    m_calls.addItem = [](uint32_t, uint32_t) { return false; };
    // The add fails with nothing pending, so no answer will ever arrive to undo it. The window
    // must take the item back at once instead of waiting with its buttons off.
    DropItem(32);
    EXPECT_EQ(CartCount(GM_TRADE_CHILD_CART_PLAYER), 0u);
    EXPECT_TRUE(Enabled(GM_TRADE_CHILD_BTN_MODIFY));
}

TEST_F(GmTradeTest, AWindowWithoutItsRecordStaysEmptyAndCloses) {
    // The create parameter is 0, so the window has neither a prompt flag nor a partner. It logs
    // one error and builds no controls.
    InContext([&] { m_trade = FrameCreate(m_parent, 0, 73, GmTradeProc, 0, nullptr); });
    EXPECT_EQ(m_world.errors, 1u);
    EXPECT_EQ(Child(GM_TRADE_CHILD_BTN_VIEW), 0u);
    // A window without children still hears broadcasts and has to let them pass.
    Broadcast(UI_MSG_TRADE_DONE);
    InContext([&] { FrameClose(m_trade); });
    EXPECT_FALSE(FrameIsValid(m_trade));
    EXPECT_TRUE(m_world.sent.empty());
}

TEST_F(GmTradeTest, TheSheetStacksThePartnersOfferAboveThePlayersAndTheButtonsBelow) {
    Open(0);
    m_world.partner = {{31, 1}};
    Broadcast(UI_MSG_TRADE_PARTNER_GOLD);
    // The caption given a width (no string file is loaded here, so its text measures none), so that a row
    // whose width stayed consumed would shift what follows it.
    InContext([&] {
        const uint32_t caption = Child(GM_TRADE_CHILD_TXT_PARTNER_OFFER);
        // Adds a second procedure to the caption so that its measure message can be answered here;
        // the 1 passed to On below picks the same one.
        FrameAddClass(caption, FrameTestProc(1), 0);
        On(caption, FRAME_MSG_MEASURE, [](const FrameMsgHdr*, uintptr_t msg, void*) {
            const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)msg;
            // The result pointer can be null, so it is checked before the size is written.
            if (measure.result) *measure.result = {120, 14};
            return 0;
        }, 1);
        // The sheet was already laid out with the old caption width, so the next pass has to
        // measure it again.
        FrameInvalidateLayout(m_trade);
    });
    RunPass(16);
    struct Box {
        float bottom, top, left, right;
    };
    // Turns position and size into edges. As y grows upward, position.y is the bottom edge and the
    // top is position.y plus the height.
    auto box = [&](uint32_t code) {
        MathVec2 position = {0, 0}, size = {0, 0};
        FrameGetGeometry(Child(code), &position, &size, nullptr, nullptr);
        return Box{position.y, position.y + size.y, position.x, position.x + size.x};
    };
    MathVec2 window = {0, 0};
    FrameGetGeometry(m_trade, nullptr, &window, nullptr, nullptr);
    // From the top down; frame y grows upward.
    const uint32_t order[] = {GM_TRADE_CHILD_TXT_PARTNER_OFFER, GM_TRADE_CHILD_CART_PARTNER, GM_TRADE_CHILD_TXT_PLAYER_OFFER,
                              GM_TRADE_CHILD_CART_PLAYER, GM_TRADE_CHILD_BTN_CANCEL};
    for (size_t i = 0; i < sizeof(order) / sizeof(order[0]); ++i) {
        SCOPED_TRACE(order[i]);
        const Box b = box(order[i]);
        EXPECT_GT(b.top, b.bottom);
        // Half a unit of slack here and below absorbs rounding in the layout.
        EXPECT_GE(b.bottom, -0.5f);
        EXPECT_LE(b.top, window.y + 0.5f);
        if (i) {
            // Each box's top may reach the bottom of the one before it but not go above it, so
            // equal edges pass.
            EXPECT_LE(b.top, box(order[i - 1]).bottom + 0.5f) << "below the one before";
        }
    }
    // The partner's row (the caption, then its gold) ends where it is: what follows starts again at the left.
    const Box caption = box(GM_TRADE_CHILD_TXT_PARTNER_OFFER), partnerGold = box(GM_TRADE_CHILD_GOLD_PARTNER);
    EXPECT_GT(caption.right, caption.left) << "the caption has a width, so a shift would show";
    EXPECT_GE(partnerGold.left, caption.right);
    for (uint32_t code : {GM_TRADE_CHILD_TXT_PLAYER_OFFER, GM_TRADE_CHILD_CART_PLAYER, GM_TRADE_CHILD_BTN_CANCEL}) {
        SCOPED_TRACE(code);
        // If the caption's 120 stayed consumed after its row, these would start about 120 further
        // right, far beyond the 0.5 allowed.
        EXPECT_NEAR(box(code).left, caption.left, 0.5f);
    }
    // The buttons share their row without overlapping.
    const Box cancel = box(GM_TRADE_CHILD_BTN_CANCEL), modify = box(GM_TRADE_CHILD_BTN_MODIFY),
              accept = box(GM_TRADE_CHILD_BTN_ACCEPT);
    EXPECT_LE(cancel.right, modify.left + 0.5f);
    EXPECT_LE(modify.right, accept.left + 0.5f);
    EXPECT_GE(cancel.right - cancel.left, 100.0f);
    // The partner's offer is ready after the broadcast above, so the text for a partner still
    // changing its offer stays hidden.
    EXPECT_FALSE(FrameIsShown(Child(GM_TRADE_CHILD_TXT_PARTNER_MODIFYING)));
}

TEST_F(GmTradeTest, APartnerWhoseNameIsGoneShowsTextThree) {
    InContext([&] {
        const GmTradeCreate create = {0, 78}; // a player the character module does not know
        m_trade = FrameCreate(m_parent, 0, 73, GmTradeProc, (uintptr_t)&create, nullptr);
    });
    std::u16string shown, expected;
    InContext([&] {
        TArray<wchar> coded;
        CtlTextGetCodedText(Child(GM_TRADE_CHILD_TXT_PARTNER_OFFER), &coded);
        // With an empty array shown stays empty, so a missing caption fails the comparison and no
        // pointer is read.
        if (coded.Count()) shown = coded.Ptr();
        TArray<wchar> name;
        TextGetInto(&name, 3);
        // Builds the expected caption from text 1104 with text 3 in the name's place. The name is
        // passed as TEXT_PARAM_SEGMENT1, not as the TEXT_PARAM_STR1 the fixture uses for plain
        // letters.
        expected = TextFormat(1104, TEXT_PARAM_SEGMENT1, name.Ptr());
    });
    EXPECT_EQ(shown, expected);
    // The missing name changes only the caption; the sheet still opens for editing.
    EXPECT_EQ(State(), GM_TRADE_STATE_EDITING);
}
