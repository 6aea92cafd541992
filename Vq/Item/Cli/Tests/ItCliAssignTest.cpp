// ItCliAssignTest.cpp: timed assignment on the agent clock (309 and 345) and items as agents: the owner an
// item view gets, the pick-up it shows, the item's agent id over the agent's life.
#include "Tools/Pack/PackCharacter.h"
#include "Tools/Pack/PackItemArt.h"
#include "Vq/Item/Cli/Tests/ItCliTestContext.h"

#include <cmath>
#include <limits>

namespace {

// Follows an assignment from ItemCliOnAssign, which flags the item and queues a timer, to its end
// by the clock, a pick-up, new general data or a removal. The helpers look at both halves, the
// timer list and the item's flag, because an ended assignment must leave neither. The later tests
// tie items to agents, where the order of assignment and agent decides which owner the item's view
// shows.
class ItCliAssignTest : public ItCliTestContext {
protected:
    unsigned TimerCount() const {
        unsigned count = 0;
        for (const CItemTimer* t = m_context->timers.Head(); t; t = m_context->timers.Next(t)) ++count;
        return count;
    }
    // The item must exist, as the record found is read without a null check.
    static bool IsAssigned(uint32_t itemId) {
        return ItCliItemFind(itemId)->internalFlags & ITEM_FLAG_INTERNAL_ASSIGNED;
    }
};

TEST_F(ItCliAssignTest, AssignmentEndsWhenTheClockReachesIt) {
    MakeItem(5);
    AddItemAgent(40, 5);
    g_itCliTestStandIns.clear();
    ItemCliOnAssign(5, 7, 1.5f);
    EXPECT_TRUE(IsAssigned(5));
    ASSERT_NE(ItCliTestItemView(40), nullptr);
    EXPECT_EQ(ItCliTestItemView(40)->m_owner, 0u) << "an assignment in force shows no owner yet";
    // 1.5 seconds are 1500 ms: at 1499 the assignment still holds, and one more millisecond ends
    // it.
    AdvanceClock(1499);
    EXPECT_TRUE(IsAssigned(5));
    AdvanceClock(1);
    EXPECT_FALSE(IsAssigned(5));
    EXPECT_EQ(TimerCount(), 0u);
    EXPECT_EQ(ItCliTestItemView(40)->m_owner, 0u);
}

TEST_F(ItCliAssignTest, ZeroSecondsEndsInTheSameCall) {
    MakeItem(5);
    ItemCliOnAssign(5, 7, 0);
    EXPECT_FALSE(IsAssigned(5));
    EXPECT_EQ(TimerCount(), 0u);
}

TEST_F(ItCliAssignTest, SecondAssignmentReplacesTheFirst) {
    MakeItem(5);
    ItemCliOnAssign(5, 7, 10);
    ItemCliOnAssign(5, 8, 2);
    ASSERT_EQ(TimerCount(), 1u);
    const CItemTimer* timer = ItCliAssignFind(5);
    EXPECT_EQ(timer->EntryCount(), 1u);
    EXPECT_EQ(timer->m_ownerAgent, 8);
    // Reaches the 2 seconds of the second assignment. A timer left from the first, due at 10
    // seconds, would still be counted below.
    AdvanceClock(2000);
    EXPECT_FALSE(IsAssigned(5));
    EXPECT_EQ(TimerCount(), 0u);
}

TEST_F(ItCliAssignTest, SecondsBecomeADelayWithoutUndefinedConversions) {
    struct Case {
        float seconds;
        uint32_t dueMs; // 0: ends in the call
    };
    // Seconds are rounded to whole milliseconds: 0.0004 gives 0.4 ms and ends in the call, 0.0006
    // gives 0.6 ms and waits 1. NaN and negatives count as 0, and large values stop at the
    // maximum, since converting an out-of-range float to an integer is undefined in C++.
    const Case cases[] = {
        {std::numeric_limits<float>::quiet_NaN(), 0},
        {-3.0f, 0},
        {-std::numeric_limits<float>::infinity(), 0},
        {0.0004f, 0},
        {0.0006f, 1},
        {2.2f, 2200},
        {1e30f, ITEM_TIMER_MAX_DELAY_MS},
        {std::numeric_limits<float>::infinity(), ITEM_TIMER_MAX_DELAY_MS},
    };
    MakeItem(5);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seconds);
        ItemCliOnAssign(5, 7, c.seconds);
        EXPECT_EQ(IsAssigned(5), c.dueMs != 0);
        if (c.dueMs) {
            const CItemTimer* timer = ItCliAssignFind(5);
            ASSERT_NE(timer, nullptr);
            EXPECT_EQ(timer->GetTargetMs() - AgentTimerGetTime(), c.dueMs);
        }
        // Withdraws what is still pending, so the next case starts with no assignment.
        ItemCliOnPickUp(5, 0);
    }
    EXPECT_EQ(ItCliTestErrorCount(), 0u);
}

TEST_F(ItCliAssignTest, PickUpWithdrawsAndShowsThePickUp) {
    MakeItem(5, 2, ITEM_FLAG_ASSIGNABLE | 0x1);
    AddItemAgent(40, 5);
    ItemCliOnAssign(5, 7, 10);
    g_itCliTestStandIns.clear();
    ItemCliOnPickUp(5, 12);
    EXPECT_FALSE(IsAssigned(5));
    EXPECT_EQ(TimerCount(), 0u);
    // The pick-up clears ITEM_FLAG_ASSIGNABLE and leaves the unrelated bit 0x1 set.
    EXPECT_EQ(ItemCliGetData(5)->flags, 0x1u);
    // The picker has no character view here: the item's view goes at once.
    EXPECT_EQ(AvGetType(40), 0u);
    AdvanceClock(10000); // nothing left to fire
    EXPECT_TRUE(g_itCliTestStandIns.empty());
}

TEST_F(ItCliAssignTest, AssignmentWithoutDetailsOrItemIsDropped) {
    ItemCliOnGeneral(General(5), false);
    const ItCliTestDigest before = Digest();
    ItemCliOnAssign(5, 7, 10);
    ItemCliOnAssign(6, 7, 10);
    ItemCliOnPickUp(6, 7);
    EXPECT_EQ(ItCliTestErrorCount("no item 5 with details"), 1u);
    // Two, because the assignment and the pick-up of item 6 are both logged.
    EXPECT_EQ(ItCliTestErrorCount("no item 6"), 2u);
    EXPECT_TRUE(Digest() == before);
}

TEST_F(ItCliAssignTest, NewGeneralDataOrRemovalWithdrawsTheAssignment) {
    MakeItem(5);
    MakeItem(6);
    ItemCliOnAssign(5, 7, 10);
    ItemCliOnAssign(6, 7, 10);
    ItemCliOnGeneral(General(5), false);
    ItemCliOnRemove(0, 6);
    EXPECT_FALSE(IsAssigned(5));
    // Covers item 6 as well: its record is gone, so its flag can no longer be read.
    EXPECT_EQ(TimerCount(), 0u);
}

// ---- Items as agents

TEST_F(ItCliAssignTest, ItemAssignedWhenItsAgentAppearsGetsItsOwnerAtOnce) {
    MakeItem(5);
    ItemCliOnAssign(5, 7, 10);
    g_itCliTestStandIns.clear();
    // The agent comes after the assignment here, so its view starts with owner 7. In the first
    // test the view was there before the assignment and kept owner 0.
    AddItemAgent(40, 5);
    EXPECT_EQ(ItCliItemFind(5)->agentId, 40u);
    EXPECT_EQ(ItemCliGetAgentItem(40), 5u);
    EXPECT_EQ(AvItemGetId(40), 5u);
    ASSERT_NE(ItCliTestItemView(40), nullptr);
    EXPECT_EQ(ItCliTestItemView(40)->m_owner, 7u);
}

TEST_F(ItCliAssignTest, AfterItsAgentGoesTheItemAnswersWithAgentZero) {
    // The item's model file, so that the only Error lines counted are the ones an item without its agent
    // would log (a missing model file is one in its own right).
    for (const auto& [id, bytes] : PackItemArtServedFiles())
        if (id == PACK_ITEM_GROUND_MODEL_ID) ASSERT_TRUE(PackModelFile(General(5).fileId, bytes));
    MakeItem(5, 2, 0x20);
    AddItemAgent(40, 5);
    RemoveAgent(40);
    EXPECT_EQ(ItCliItemFind(5)->agentId, 0u);
    EXPECT_EQ(ItemCliGetData(5)->flags, 0x20u);
    EXPECT_EQ(AvItemGetId(40), 0u);
    // A change normally reaches the item's view; with agent id 0 there is none to look for, and
    // nothing may be logged.
    ItemCliOnQuantity(5, 2);
    EXPECT_EQ(ItCliTestErrorCount(), 0u);
}

TEST_F(ItCliAssignTest, AgentOfAnUnknownItemGetsNoView) {
    AddItemAgent(40, 5);
    EXPECT_EQ(ItCliTestErrorCount("no item 5"), 1u);
    EXPECT_EQ(AvItemGetId(40), 0u);
    EXPECT_EQ(ItemCliGetAgentItem(40), 5u);
    RemoveAgent(40); // its record is freed all the same (LSan)
}

TEST_F(ItCliAssignTest, AgentItemOfAnotherAgentAsserts) {
    AgAgentInit init = AgTestAgentInit(41, 0, 0);
    init.agentDef = VQ_AGENTDEF_CHAR;
    AgTestAgentCreate(init);
    EXPECT_DEATH(ItemCliGetAgentItem(41), "VQ_AGENTDEF_ITEM");
    // Agent 41 exists but is a character; agent 42 was not created, so a different assert stops
    // the call.
    EXPECT_DEATH(ItemCliGetAgentItem(42), "result");
}

} // namespace
