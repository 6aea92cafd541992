// AcctCliFlowTest.cpp: the account messages against the game peer over loopback: the peer plays a counter,
// an account timer with its shortening and removal, and an item unlock list, and the getters and the windows
// see them; an unlock index the client cannot take is dropped and the connection carries on.
#include "Vq/Mission/Tests/GameFlowTest.h"

#include "Base/Os/Tests/ExeTestSupport.h"
#include "Base/Rtl/BitArray.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Time.h"
#include "Vq/Account/Cli/AccountCli.h"
#include "Vq/Account/Cli/AccountCliMsg.h"
#include "Vq/Const/ConstItem.h"
#include "Vq/UiMsg/UiMsg.h"

#include <cstdint>
#include <vector>

namespace {

constexpr uint32_t ACCT_FLOW_COUNTER = 4;
constexpr uint32_t ACCT_FLOW_TIMER = 2;

class AcctCliFlowTest : public GameFlowTest {
protected:
    GameFlowUi ReadUi(uint32_t id, uintptr_t msg) override {
        const auto* words = (const uint32_t*)msg;
        switch (id) {
        case UI_MSG_ACCOUNT_COUNTER:
        case UI_MSG_ACCOUNT_TIMER_WARNING:
            return {id, {words[0], words[1], words[2]}, {}};
        case UI_MSG_ACCOUNT_TIMER:
            return {id, {words[0], words[1], words[2], words[3]}, {}};
        case UI_MSG_ACCOUNT_TIMER_REMOVED:
            return {id, {words[0]}, {}};
        default:
            return {id, {}, {}};
        }
    }

    void EnterAccount() {
        ASSERT_NO_FATAL_FAILURE(
            Enter({UI_MSG_ACCOUNT_COUNTER, UI_MSG_ACCOUNT_TIMER, UI_MSG_ACCOUNT_TIMER_WARNING,
                   UI_MSG_ACCOUNT_TIMER_REMOVED, UI_MSG_ITEM_UNLOCKS_REPLACED, UI_MSG_ITEM_UNLOCK_SET}));
    }
    // The calendar clock's seconds as the game thread reads them.
    uint32_t Seconds() {
        uint32_t seconds = 0;
        OnGameThread([&] { seconds = TimeGetSeconds(); });
        return seconds;
    }
};

TEST_F(AcctCliFlowTest, ACounterAndATimerReachTheGettersAndTheWindows) {
    ASSERT_NO_FATAL_FAILURE(EnterAccount());
    OnGameThread([] {
        EXPECT_EQ(AccountCliGetCounterTotal(ACCT_FLOW_COUNTER), 0u);
        EXPECT_EQ(AccountCliGetTimerType(), ACCOUNT_TIMER_TYPE_NONE);
    });

    // The counter, then the same counter used past its total: nothing is left of it.
    ASSERT_NO_FATAL_FAILURE(
        Play({PeerCharRecord(ACCOUNT_SRV_COUNTER).Word(ACCT_FLOW_COUNTER).Word(10).Word(3).Step(0)}, 1));
    EXPECT_EQ(m_ui, (std::vector<GameFlowUi>{{UI_MSG_ACCOUNT_COUNTER, {ACCT_FLOW_COUNTER, 10, 3}, {}}}));
    OnGameThread([] {
        EXPECT_EQ(AccountCliGetCounterTotal(ACCT_FLOW_COUNTER), 10u);
        EXPECT_EQ(AccountCliGetCounterAvailable(ACCT_FLOW_COUNTER), 7u);
    });
    ASSERT_NO_FATAL_FAILURE(
        Play({PeerCharRecord(ACCOUNT_SRV_COUNTER).Word(ACCT_FLOW_COUNTER).Word(10).Word(12).Step(0)}, 1));
    OnGameThread([] {
        EXPECT_EQ(AccountCliGetCounterTotal(ACCT_FLOW_COUNTER), 10u);
        EXPECT_EQ(AccountCliGetCounterAvailable(ACCT_FLOW_COUNTER), 0u);
    });

    // A timer of an hour whose second end is two hours away: it leads, with an hour left.
    const uint32_t before = Seconds();
    ASSERT_NO_FATAL_FAILURE(Play(
        {PeerCharRecord(ACCOUNT_SRV_TIMER_START).Word(ACCT_FLOW_TIMER).Word(3600).Word(7200).Step(0)}, 1));
    const uint32_t after = Seconds();
    ASSERT_EQ(m_ui.size(), 1u);
    EXPECT_EQ(m_ui[0].id, UI_MSG_ACCOUNT_TIMER);
    ASSERT_EQ(m_ui[0].words.size(), 4u);
    EXPECT_EQ(std::vector<uint32_t>(m_ui[0].words.begin(), m_ui[0].words.begin() + 3),
              (std::vector<uint32_t>{ACCT_FLOW_TIMER, 3600, 7200}));
    EXPECT_GE(m_ui[0].words[3], before + 7200); // the second end, on the calendar clock when it came
    EXPECT_LE(m_ui[0].words[3], after + 7200);
    OnGameThread([] { EXPECT_EQ(AccountCliGetTimerType(), ACCT_FLOW_TIMER); });

    // Shortened to 500 seconds: the warnings of 45, 30 and 10 minutes are due at once, in that order.
    ASSERT_NO_FATAL_FAILURE(
        Play({PeerCharRecord(ACCOUNT_SRV_TIMER_SHORTEN).Word(ACCT_FLOW_TIMER).Word(500).Step(0)}, 3));
    const GameFlowUi warning = {UI_MSG_ACCOUNT_TIMER_WARNING, {ACCT_FLOW_TIMER, 500, 0}, {}};
    EXPECT_EQ(m_ui, (std::vector<GameFlowUi>{warning, warning, warning}));

    // Removed: no timer leads.
    ASSERT_NO_FATAL_FAILURE(
        Play({PeerCharRecord(ACCOUNT_SRV_TIMER_REMOVE).Word(ACCT_FLOW_TIMER).Step(0)}, 1));
    EXPECT_EQ(m_ui, (std::vector<GameFlowUi>{{UI_MSG_ACCOUNT_TIMER_REMOVED, {ACCT_FLOW_TIMER}, {}}}));
    OnGameThread([] { EXPECT_EQ(AccountCliGetTimerType(), ACCOUNT_TIMER_TYPE_NONE); });
}

TEST_F(AcctCliFlowTest, AnUnlockListTakesEffectWhenCommittedAndAnIndexOutOfRangeIsDropped) {
    ASSERT_NO_FATAL_FAILURE(EnterAccount());
    OnGameThread([] { EXPECT_FALSE(AccountCliUnlocksAreLoaded()); });

    // Two pending entries, out of order and one without data words; the list is live once committed.
    ASSERT_NO_FATAL_FAILURE(
        Play({PeerCharRecord(ACCOUNT_SRV_UNLOCK_PENDING).Word(7).Repeat(0).Step(0),
              PeerCharRecord(ACCOUNT_SRV_UNLOCK_PENDING).Word(3).Repeat(2).Word(11).Word(12).Step(0),
              PeerCharRecord(ACCOUNT_SRV_UNLOCK_COMMIT).Step(0)},
             1));
    EXPECT_EQ(m_ui, (std::vector<GameFlowUi>{{UI_MSG_ITEM_UNLOCKS_REPLACED, {}, {}}}));
    OnGameThread([] {
        EXPECT_TRUE(AccountCliUnlocksAreLoaded());
        const TBitArray* items = AccountCliGetUnlockedItems();
        ASSERT_NE(items, nullptr);
        EXPECT_TRUE(items->IsSet(3));
        EXPECT_TRUE(items->IsSet(7));
        EXPECT_FALSE(items->IsSet(4));
    });

    // An unlock index past the table: logged and dropped, the list as it was, and the connection carries the
    // next message.
    CLogRecorder log;
    ASSERT_NO_FATAL_FAILURE(
        Play({PeerCharRecord(ACCOUNT_SRV_UNLOCK_ADD).Word(ITEM_PVP_UNLOCK_COUNT).Word(1).Repeat(0).Step(0),
              PeerCharRecord(ACCOUNT_SRV_COUNTER).Word(ACCT_FLOW_COUNTER).Word(1).Word(0).Step(0)},
             1));
    EXPECT_EQ(m_ui, (std::vector<GameFlowUi>{{UI_MSG_ACCOUNT_COUNTER, {ACCT_FLOW_COUNTER, 1, 0}, {}}}));
    EXPECT_EQ(log.Count(LOG_ERROR, "AcctCliRecvUnlockAdd"), 1u);
    OnGameThread([] {
        const TBitArray* items = AccountCliGetUnlockedItems();
        ASSERT_NE(items, nullptr);
        EXPECT_TRUE(items->IsSet(3));
        EXPECT_TRUE(items->IsSet(7));
        EXPECT_FALSE(items->IsSet(ITEM_PVP_UNLOCK_COUNT));
    });
    EXPECT_TRUE(PeerGameConnected(m_game));
}

} // namespace
