// AccountCliTest.cpp: the account counters, the account timers with their countdown warnings on the fake
// calendar clock, the server's text, the reset and the receive table, through wire bytes from a server end
// in memory.
#include "Vq/Account/Cli/Tests/AccountCliTestContext.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

namespace {

class AccountCliTest : public AccountCliTestContext {
protected:
    // Lists the ids in array order, so a comparison checks the sorting as well as the contents.
    std::vector<uint32_t> CounterIds() const {
        std::vector<uint32_t> ids;
        for (unsigned i = 0; i < m_context->m_counters.Count(); ++i)
            ids.push_back(m_context->m_counters[i].id);
        return ids;
    }
    std::vector<uint32_t> TimerTypes() const {
        std::vector<uint32_t> types;
        for (unsigned i = 0; i < m_context->m_timers.Count(); ++i)
            types.push_back(m_context->m_timers[i].type);
        return types;
    }
    // The type travels as one byte and both durations as 32 bits; second becomes the handler's
    // secondDuration, from which the secondary end is computed.
    void Start(uint32_t type, uint32_t duration, uint32_t second) {
        ServerSends(MsgTestWire(ACCOUNT_SRV_TIMER_START).U8(type).U32(duration).U32(second));
    }
    void Shorten(uint32_t type, uint32_t duration) {
        ServerSends(MsgTestWire(ACCOUNT_SRV_TIMER_SHORTEN).U8(type).U32(duration));
    }
};

// ---- Counters

TEST_F(AccountCliTest, CountersStaySortedAndAnswerTheirAmounts) {
    // The order of arrival tries each kind of insertion: 44 into the empty array, 3 before it, 100
    // at the end and 36 between two entries. The second 44 must update its entry without adding
    // another.
    ServerSends(AccountWireCounter(44, 5, 2));
    ServerSends(AccountWireCounter(3, 1, 1));
    ServerSends(AccountWireCounter(100, 2, 7));
    ServerSends(AccountWireCounter(36, 9, 0));
    ServerSends(AccountWireCounter(44, 8, 3)); // replaces
    EXPECT_EQ(CounterIds(), (std::vector<uint32_t>{3, 36, 44, 100}));
    EXPECT_EQ(Posted().back(), AccountTestUi(UI_MSG_ACCOUNT_COUNTER, {44, 8, 3}));

    struct CounterCase {
        uint32_t id, total, available;
    };
    // Available is total minus used, so 44 gives 8 - 3 = 5. The absent ids differ in where the
    // search ends: 45 falls between 44 and 100, while 0xFFFF lies past the last entry.
    const CounterCase cases[] = {
        {44, 8, 5},                 // replaced values
        {3, 1, 0},                  // used equal to total
        {100, 2, 0},                // used above total: 0, not a wrapped number
        {36, 9, 9},     {45, 0, 0}, // absent
        {0xFFFF, 0, 0},
    };
    for (const CounterCase& c : cases) {
        SCOPED_TRACE(c.id);
        EXPECT_EQ(AccountCliGetCounterTotal(c.id), c.total);
        EXPECT_EQ(AccountCliGetCounterAvailable(c.id), c.available);
    }
}

// ---- Timers

TEST_F(AccountCliTest, NoTimerAnswersTypeTen) {
    EXPECT_EQ(AccountCliGetTimerType(), ACCOUNT_TIMER_TYPE_NONE);
}

TEST_F(AccountCliTest, AStartSetsTheWarningsAlreadyPassedAndShorteningWarnsOnce) {
    const uint32_t now = TimeGetSeconds();
    // The leading timer runs to the earlier end, so 2000 s are left and not 5000. The start marks
    // the first warning without sending it, and the timer message is the only broadcast.
    Start(4, 2000, 5000);
    EXPECT_EQ(AccountCliGetTimerType(), 4u);
    ASSERT_EQ(m_context->m_timers.Count(), 1u);
    EXPECT_EQ(m_context->m_timers[0].warned, 0x1u); // 2,700 passed, 1,800 not
    EXPECT_EQ(m_context->m_timers[0].endPrimary, now + 2000);
    EXPECT_EQ(m_context->m_timers[0].endSecondary, now + 5000);
    EXPECT_EQ(Posted(), (std::vector<AccountTestMsg>{
                            AccountTestUi(UI_MSG_ACCOUNT_TIMER, {4, 2000, 5000, now + 5000})}));

    // 1700 is below 1,800, so the second bit joins the first: 0x1 becomes 0x3. The first threshold
    // is skipped because its bit is already set.
    Shorten(4, 1700);
    EXPECT_EQ(Posted(),
              (std::vector<AccountTestMsg>{AccountTestUi(UI_MSG_ACCOUNT_TIMER_WARNING, {4, 1700, 0})}));
    EXPECT_EQ(m_context->m_timers[0].warned, 0x3u);
    EXPECT_EQ(m_context->m_timers[0].duration, 1700u);

    Shorten(4, 1600); // no further threshold passed
    EXPECT_TRUE(Posted().empty());
    Shorten(4, 5000); // a longer duration leaves the end where it is
    // The end is still the one set by the shortening to 1600, since a new end is taken only if it
    // is earlier.
    EXPECT_EQ(m_context->m_timers[0].endPrimary, now + 1600);
    EXPECT_TRUE(Posted().empty());
}

TEST_F(AccountCliTest, TimeThatPassedWarnsForEveryThresholdOnTheNextShortening) {
    // 3000 s is above the highest threshold, so no bit is set at the start. The bare Posted() call
    // that follows takes the start's own broadcast out of the way of the next comparison.
    Start(1, 3000, 9000);
    EXPECT_EQ(m_context->m_timers[0].warned, 0u);
    Posted();
    AdvanceSeconds(1300); // 1,700 s left
    Shorten(1, 4000);     // later than the end: only the warnings are brought up to date
    // Thresholds 2,700 and 1,800 have both gone by, and each sends its own warning with the same
    // 1700 s left. Nothing was sent while the clock advanced: the warnings wait for a shortening
    // message.
    EXPECT_EQ(Posted(),
              (std::vector<AccountTestMsg>{AccountTestUi(UI_MSG_ACCOUNT_TIMER_WARNING, {1, 1700, 0}),
                                           AccountTestUi(UI_MSG_ACCOUNT_TIMER_WARNING, {1, 1700, 0})}));
    EXPECT_EQ(m_context->m_timers[0].warned, 0x3u);
    AdvanceSeconds(1700); // the end
    // The new end equals the old one, so it is not taken and the duration stays; with 0 s left,
    // the four remaining thresholds all warn in this one call.
    Shorten(1, 0);
    EXPECT_EQ(Posted().size(), 4u); // 600, 300, 60, 30 with 0 left
    EXPECT_EQ(m_context->m_timers[0].warned, 0x3Fu);
}

TEST_F(AccountCliTest, ALaterTimerRunsToItsSecondaryEndCappedAtItsDuration) {
    // Takes the leading place, so the timers started below are measured by the rule for later
    // positions.
    Start(1, 9000, 9000);
    Posted();
    Start(2, 500, 2000); // not leading: 500 s left (capped), nothing broadcast
    EXPECT_TRUE(Posted().empty());
    // 500 is below 2,700, 1,800 and 600 but not below 300, which gives the three lowest bits.
    EXPECT_EQ(m_context->m_timers[1].warned, 0x7u);
    Start(3, 9000, 100); // its secondary end comes first
    // 100 s to the secondary end is less than the duration, so the cap does not apply; 100 is also
    // below 300, which adds the fourth bit.
    EXPECT_EQ(m_context->m_timers[2].warned, 0xFu);
    Start(1, 1000, 9000); // a restart keeps the timer's place and broadcasts as the leader
    EXPECT_EQ(TimerTypes(), (std::vector<uint32_t>{1, 2, 3}));
    EXPECT_EQ(Posted().size(), 1u);
}

// The second timer's primary end was set at its start; on promotion it is computed anew from the
// time of the removal. 100 s after the start it would have had 400 s left, but it gets its full
// 500 again, while its secondary end stays and shows 7900 s left.
TEST_F(AccountCliTest, RemovingTheLeadingTimerPromotesTheNext) {
    Start(1, 1000, 9000);
    Start(2, 500, 8000);
    Start(3, 700, 7000);
    Posted();
    AdvanceSeconds(100);
    // Read after the advance; the expected ends below are counted from this moment, that of the
    // removal.
    const uint32_t now = TimeGetSeconds();
    const uint32_t secondaryEnd = m_context->m_timers[1].endSecondary;
    ServerSends(MsgTestWire(ACCOUNT_SRV_TIMER_REMOVE).U8(1));
    EXPECT_EQ(Posted(),
              (std::vector<AccountTestMsg>{
                  AccountTestUi(UI_MSG_ACCOUNT_TIMER_REMOVED, {1}),
                  AccountTestUi(UI_MSG_ACCOUNT_TIMER, {2, 500, secondaryEnd - now, secondaryEnd})}));
    EXPECT_EQ(TimerTypes(), (std::vector<uint32_t>{2, 3}));
    EXPECT_EQ(m_context->m_timers[0].endPrimary, now + 500); // restarted at now + its duration
    EXPECT_EQ(AccountCliGetTimerType(), 2u);

    ServerSends(MsgTestWire(ACCOUNT_SRV_TIMER_REMOVE).U8(3)); // not leading: only its removal
    EXPECT_EQ(Posted(),
              (std::vector<AccountTestMsg>{
                  AccountTestUi(UI_MSG_ACCOUNT_TIMER_REMOVED, {3}),
                  AccountTestUi(UI_MSG_ACCOUNT_TIMER, {2, 500, secondaryEnd - now, secondaryEnd})}));
    ServerSends(MsgTestWire(ACCOUNT_SRV_TIMER_REMOVE).U8(2));
    // With no timer left to lead, the removal is the only broadcast.
    EXPECT_EQ(Posted(), (std::vector<AccountTestMsg>{AccountTestUi(UI_MSG_ACCOUNT_TIMER_REMOVED, {2})}));
    EXPECT_EQ(AccountCliGetTimerType(), ACCOUNT_TIMER_TYPE_NONE);
}

TEST_F(AccountCliTest, MessagesForAnAbsentTimerChangeNothing) {
    Start(1, 1000, 9000);
    Posted();
    // Type 7 was never started: both handlers return before they touch the list or broadcast
    // anything.
    Shorten(7, 10);
    ServerSends(MsgTestWire(ACCOUNT_SRV_TIMER_REMOVE).U8(7));
    EXPECT_TRUE(Posted().empty());
    EXPECT_EQ(TimerTypes(), (std::vector<uint32_t>{1}));
    EXPECT_EQ(m_context->m_timers[0].duration, 1000u);
}

TEST_F(AccountCliTest, AnEndPastTheCalendarStaysAtItsLastSecond) {
    // Without the limit, now + 0xFFFFFFFF would wrap to now - 1, an end already past, and the
    // start would mark each warning as given.
    Start(1, 0xFFFFFFFF, 0xFFFFFFFF);
    EXPECT_EQ(m_context->m_timers[0].endPrimary, 0xFFFFFFFFu);
    EXPECT_EQ(m_context->m_timers[0].warned, 0u); // not taken for a timer that has run out
}

// ---- Text, reset, no state

TEST_F(AccountCliTest, TheServersTextGoesToTheInterface) {
    ServerSends(MsgTestWire(ACCOUNT_SRV_TEXT).Text(u"Weekend event"));
    EXPECT_EQ(Posted(),
              (std::vector<AccountTestMsg>{AccountTestUi(UI_MSG_ACCOUNT_TEXT, {}, u"Weekend event")}));
    // The longest text that fits leaves one character for the terminator. The handler overwrites
    // that last place, so the whole text must come through uncut.
    const std::u16string longest(ACCOUNT_TEXT_CHARS - 1, u'x');
    ServerSends(MsgTestWire(ACCOUNT_SRV_TEXT).Text(longest));
    EXPECT_EQ(Posted()[0].text, longest);
}

TEST_F(AccountCliTest, TheResetEmptiesCountersTimersAndThePendingListOnly) {
    ServerSends(AccountWireCounter(2, 3, 1));
    Start(1, 1000, 9000);
    ServerSends(AccountWireUnlockAdd(5, 1, {7}));
    ServerSends(AccountWireUnlockPending(6, {8}));
    ServerSends(MsgTestWire(ACCOUNT_SRV_SKILL_SET).U16(12).U8(1));
    ServerSends(MsgTestWire(ACCOUNT_SRV_FLAG_SET).U8(3).U8(0).U32(0).U32(0).U8(1));
    // The live unlocks, the skills and the flags are set up beside the rest to show that the reset
    // leaves them alone.
    AccountCliReset();
    EXPECT_EQ(AccountCliGetCounterTotal(2), 0u);
    EXPECT_EQ(AccountCliGetTimerType(), ACCOUNT_TIMER_TYPE_NONE);
    EXPECT_EQ(m_context->m_pending.list.Count(), 0u);
    EXPECT_EQ(m_context->m_pending.bits.Count(), 0u);
    EXPECT_TRUE(AccountCliGetUnlockedItems()->IsSet(5));
    EXPECT_TRUE(AccountCliGetUnlockedSkills()->IsSet(12));
    EXPECT_TRUE(m_context->m_flagBits.IsSet(3));
}

TEST_F(AccountCliTest, WithoutStateTheGettersAnswerNoneAndTheHandlersDrop) {
    // Only the slot is emptied; the state lives on behind m_context and goes back into the slot at
    // the end of the test.
    PropSetSlot(PROP_SLOT_ACCOUNT, nullptr);
    EXPECT_EQ(AccountCliGetCounterTotal(1), 0u);
    EXPECT_EQ(AccountCliGetTimerType(), ACCOUNT_TIMER_TYPE_NONE);
    EXPECT_EQ(AccountCliGetUnlockedItems(), nullptr);
    EXPECT_FALSE(AccountCliUnlocksAreLoaded());
    // Runs each handler of the table through its missing-state path; the answer must still be 1.
    for (unsigned i = 0; i < ACCOUNT_SRV_RECV_COUNT; ++i) {
        const MsgRecvDesc& row = ACCOUNT_SRV_RECV[i];
        uint32_t record[256] = {row.cmds[0]};
        EXPECT_EQ(row.dispatch(record, nullptr), 1);
    }
    AccountCliReset();
    // The text handler never looks the context up, so it alone broadcasts, with an empty text from
    // the zeroed record.
    EXPECT_EQ(Posted(), (std::vector<AccountTestMsg>{AccountTestUi(UI_MSG_ACCOUNT_TEXT)})); // needs no state
    PropSetSlot(PROP_SLOT_ACCOUNT, m_context);
}

TEST_F(AccountCliTest, TheReceiveTableServesFifteenToTwentyNineInOrder) {
    ASSERT_EQ(ACCOUNT_SRV_RECV_COUNT, ACCOUNT_SRV_MSG_COUNT);
    // The static_assert beside the table checks only the number of rows; their order is checked
    // here. The cmds are compared as pointers, so each row must refer to the very entry of
    // ACCOUNT_SRV_MSGS with the same index.
    for (unsigned i = 0; i < ACCOUNT_SRV_RECV_COUNT; ++i) {
        EXPECT_EQ(ACCOUNT_SRV_RECV[i].cmds[0], 15 + i);
        EXPECT_EQ(ACCOUNT_SRV_RECV[i].cmds, ACCOUNT_SRV_MSGS[i].cmds);
        EXPECT_NE(ACCOUNT_SRV_RECV[i].dispatch, nullptr);
    }
}

} // namespace
