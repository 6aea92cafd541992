// ItemTimerTest.cpp: item timers on the agent clock (world 0's queue of a test property context, its clock
// started below the 32-bit wrap): expiry order, removal and rescheduling, destruction, a reaction that
// destroys its own timer, the clock being set under queued entries, and delays beyond the clock's reach.
#include "Vq/Item/ItemTimer.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Agent/AgLocal.h"
#include "Engine/Agent/Agent.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

constexpr uint32_t ITEM_TIMER_TEST_BASE = 0xFFFFFF80u; // 128 ms below the wrap
constexpr uint32_t ITEM_TIMER_TEST_ITEM = 70000;

using ItemTimerTestLog = std::vector<std::string>;

// Logs "e<key>/<data>@<ms after base>" for an expiry, "r<key>/<data>" for a removal and "destroyed".
class ItemTimerTestTimer : public CItemTimer {
public:
    ItemTimerTestTimer(uint32_t itemId, ItemTimerTestLog* log) : CItemTimer(itemId), m_log(log) {}
    ~ItemTimerTestTimer() override { m_log->push_back("destroyed"); }
    void OnExpire(uint32_t key, uint32_t data) override {
        m_log->push_back("e" + std::to_string(key) + "/" + std::to_string(data) + "@" +
                         std::to_string(AgentTimerGetTime() - ITEM_TIMER_TEST_BASE));
        if (onExpire) onExpire(*this, key);
    }
    void OnRemoval(uint32_t key, uint32_t data) override {
        m_log->push_back("r" + std::to_string(key) + "/" + std::to_string(data));
    }

    std::function<void(ItemTimerTestTimer&, uint32_t key)> onExpire;

private:
    ItemTimerTestLog* m_log;
};

// The Error lines logged while it lives.
class ItemTimerTestErrors {
public:
    ItemTimerTestErrors() {
        s_lines.clear();
        LogAddHandler(Handler);
    }
    ~ItemTimerTestErrors() { LogRemoveHandler(Handler); }
    ItemTimerTestErrors(const ItemTimerTestErrors&) = delete;
    ItemTimerTestErrors& operator=(const ItemTimerTestErrors&) = delete;
    const std::vector<std::string>& Lines() const { return s_lines; }

private:
    static unsigned Handler(unsigned severity, const wchar* text) {
        if (severity != LOG_ERROR) return 0;
        std::string line;
        for (; *text; ++text) line += (char)*text;
        s_lines.push_back(line);
        return 0;
    }
    static inline std::vector<std::string> s_lines;
};

class ItemTimerTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_context = PropContextCreate(PROP_FLAG_INTERACTIVE);
        PropContextSet(m_context);
        Clock().SetTime(ITEM_TIMER_TEST_BASE);
    }
    void TearDown() override {
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
    }

    static AgTimerQueue& Clock() { return AgContextGet()->world[WORLD_SYNC].timerQueue; }
    // The agent clock moves on by ms; returns the log since the last call.
    ItemTimerTestLog Advance(uint32_t ms) {
        Clock().Advance(ms);
        return Take();
    }
    ItemTimerTestLog Take() {
        ItemTimerTestLog taken;
        taken.swap(m_log);
        return taken;
    }
    ItemTimerTestTimer* NewTimer() { return new ItemTimerTestTimer(ITEM_TIMER_TEST_ITEM, &m_log); }
    // The timer's place on the agent clock in ms after the base; -1 when it is not queued.
    static int64_t Target(const CItemTimer* timer) {
        return timer->IsLinked() ? (int64_t)(uint32_t)(timer->GetTargetMs() - ITEM_TIMER_TEST_BASE) : -1;
    }

    PropContext* m_context = nullptr;
    ItemTimerTestLog m_log;
};

} // namespace

TEST_F(ItemTimerTest, DelayZeroExpiresInTheSameCallAndQueuesNothing) {
    ItemTimerTestTimer* timer = NewTimer();
    timer->AddEntry(7, 0, 9);
    EXPECT_EQ(Take(), ItemTimerTestLog({"e7/9@0"}));
    EXPECT_EQ(timer->EntryCount(), 0u);
    EXPECT_EQ(Target(timer), -1);
    EXPECT_EQ(Clock().Count(), 0u);
    timer->Destroy();
    EXPECT_EQ(Take(), ItemTimerTestLog({"destroyed"})); // nothing left to remove
}

// The clock crosses the 32-bit wrap between the entries, so the order must come from the signed difference.
TEST_F(ItemTimerTest, EntriesExpireByDueTimeAndEqualDueTimesNewestFirst) {
    ItemTimerTestTimer* timer = NewTimer();
    timer->AddEntry(1, 200, 10);
    EXPECT_EQ(Target(timer), 200);
    timer->AddEntry(2, 50, 20);
    EXPECT_EQ(Target(timer), 50);
    timer->AddEntry(3, 200, 30);
    timer->AddEntry(4, 200, 40);
    timer->AddEntry(5, 300, 50);
    EXPECT_EQ(Target(timer), 50);
    EXPECT_EQ(timer->EntryCount(), 5u);

    EXPECT_EQ(Advance(49), ItemTimerTestLog());
    EXPECT_EQ(Advance(1), ItemTimerTestLog({"e2/20@50"}));
    EXPECT_EQ(Target(timer), 200);
    EXPECT_EQ(Advance(150), ItemTimerTestLog({"e4/40@200", "e3/30@200", "e1/10@200"}));
    EXPECT_EQ(Target(timer), 300);
    EXPECT_EQ(Advance(1000), ItemTimerTestLog({"e5/50@300"}));
    EXPECT_EQ(Target(timer), -1);
    EXPECT_EQ(Clock().Count(), 0u);
    timer->Destroy();
}

TEST_F(ItemTimerTest, RemoveEntryReschedulesOrLeavesTheQueue) {
    ItemTimerTestTimer* timer = NewTimer();
    timer->AddEntry(1, 100, 11);
    timer->AddEntry(2, 200, 22);
    timer->AddEntry(1, 300, 33);
    timer->AddEntry(3, 300, 44);

    timer->RemoveEntry(9); // no such key
    EXPECT_EQ(Take(), ItemTimerTestLog());
    timer->RemoveEntry(2); // not the first: the timer keeps its time
    EXPECT_EQ(Take(), ItemTimerTestLog({"r2/22"}));
    EXPECT_EQ(Target(timer), 100);
    timer->RemoveEntry(1); // the first of two with key 1: the timer waits for the next entry
    EXPECT_EQ(Take(), ItemTimerTestLog({"r1/11"}));
    EXPECT_EQ(Target(timer), 300);
    EXPECT_EQ(timer->EntryCount(), 2u);
    EXPECT_EQ(Advance(299), ItemTimerTestLog());
    EXPECT_EQ(Advance(1), ItemTimerTestLog({"e3/44@300", "e1/33@300"}));

    timer->AddEntry(5, 100, 55);
    timer->RemoveEntry(5); // the last entry: the timer leaves the queue
    EXPECT_EQ(Take(), ItemTimerTestLog({"r5/55"}));
    EXPECT_EQ(Target(timer), -1);
    EXPECT_EQ(Clock().Count(), 0u);
    EXPECT_EQ(Advance(1000), ItemTimerTestLog());
    timer->Destroy();
}

TEST_F(ItemTimerTest, DestroyRemovesEachEntryFirstDueFirst) {
    ItemTimerTestTimer* timer = NewTimer();
    timer->AddEntry(1, 100, 11);
    timer->AddEntry(2, 50, 22);
    timer->AddEntry(3, 100, 33);
    timer->Destroy();
    EXPECT_EQ(Take(), ItemTimerTestLog({"r2/22", "r3/33", "r1/11", "destroyed"}));
    EXPECT_EQ(Clock().Count(), 0u);
    EXPECT_EQ(Advance(1000), ItemTimerTestLog());
}

// As an assignment does when it runs out: the reaction removes its entry and destroys its timer, both from a
// firing and from a delay of 0.
TEST_F(ItemTimerTest, AnExpiryMayDestroyItsTimer) {
    const auto destroy = [](ItemTimerTestTimer& self, uint32_t key) {
        self.RemoveEntry(key);
        self.Destroy();
    };
    ItemTimerTestTimer* timer = NewTimer();
    timer->onExpire = destroy;
    timer->AddEntry(0, 100, 0);
    timer->AddEntry(8, 200, 80);
    EXPECT_EQ(Advance(100), ItemTimerTestLog({"e0/0@100", "r8/80", "destroyed"}));
    EXPECT_EQ(Clock().Count(), 0u);
    EXPECT_EQ(Advance(1000), ItemTimerTestLog());

    timer = NewTimer();
    timer->onExpire = destroy;
    timer->AddEntry(0, 0, 0);
    EXPECT_EQ(Take(), ItemTimerTestLog({"e0/0@1100", "destroyed"}));
    EXPECT_EQ(Clock().Count(), 0u);
}

// The server sets the agent clock while entries wait: the queue moves the timer's target, and the entries
// behind the first move with it, so they neither fall before the clock nor fire at their old distance.
TEST_F(ItemTimerTest, SettingTheClockMovesEveryEntry) {
    ItemTimerTestTimer* timer = NewTimer();
    timer->AddEntry(1, 100, 0);
    timer->AddEntry(2, 200, 0);
    Clock().SetTime(ITEM_TIMER_TEST_BASE + 5000);
    EXPECT_EQ(Target(timer), 5100);
    timer->AddEntry(3, 150, 0); // due at 5150: between the two moved entries
    EXPECT_EQ(Advance(100), ItemTimerTestLog({"e1/0@5100"}));
    EXPECT_EQ(Target(timer), 5150);
    EXPECT_EQ(Advance(50), ItemTimerTestLog({"e3/0@5150"}));
    EXPECT_EQ(Advance(50), ItemTimerTestLog({"e2/0@5200"}));

    timer->AddEntry(4, 100, 0); // due at 5300
    timer->AddEntry(5, 300, 0); // due at 5500
    Clock().SetTime(ITEM_TIMER_TEST_BASE + 1000);
    timer->RemoveEntry(4); // the next entry, moved back with the clock, lies 300 ms ahead
    EXPECT_EQ(Take(), ItemTimerTestLog({"r4/0"}));
    EXPECT_EQ(Target(timer), 1300);
    EXPECT_EQ(Advance(300), ItemTimerTestLog({"e5/0@1300"}));
    timer->Destroy();
}

TEST_F(ItemTimerTest, ADelayBeyondTheClocksReachIsCut) {
    ItemTimerTestErrors errors;
    ItemTimerTestTimer* timer = NewTimer();
    timer->AddEntry(1, 0xFFFFFFFF, 0);
    ASSERT_EQ(errors.Lines().size(), 1u);
    EXPECT_NE(errors.Lines()[0].find("CItemTimer::AddEntry: item 70000"), std::string::npos);
    EXPECT_EQ(Target(timer), ITEM_TIMER_MAX_DELAY_MS);
    timer->AddEntry(2, ITEM_TIMER_MAX_DELAY_MS, 0); // at the limit: no line, due with the cut one
    timer->AddEntry(3, 100, 0);
    EXPECT_EQ(errors.Lines().size(), 1u);
    EXPECT_EQ(Target(timer), 100);
    EXPECT_EQ(Advance(100), ItemTimerTestLog({"e3/0@100"}));
    EXPECT_EQ(Target(timer), ITEM_TIMER_MAX_DELAY_MS);
    timer->Destroy();
    EXPECT_EQ(Take(), ItemTimerTestLog({"r2/0", "r1/0", "destroyed"}));
}

// The item client's timer table: found by item id through the table link, left when the timer is destroyed.
TEST_F(ItemTimerTest, ATimerLeavesItsTableWhenDestroyed) {
    THashTable<CItemTimer> table;
    table.Initialize(ITEM_TIMER_TABLE_LINK, 8);
    const auto find = [&table](uint32_t itemId) -> CItemTimer* {
        for (CItemTimer* timer = table.FindHash(HashData(itemId)); timer; timer = table.FindHashNext(timer))
            if (timer->m_itemId == itemId) return timer;
        return nullptr;
    };
    ItemTimerTestTimer* first = new ItemTimerTestTimer(5, &m_log);
    ItemTimerTestTimer* second = new ItemTimerTestTimer(6, &m_log);
    table.Add(first, HashData(first->m_itemId));
    table.Add(second, HashData(second->m_itemId));
    first->AddEntry(1, 100, 0);
    EXPECT_EQ(find(5), first);
    EXPECT_EQ(find(6), second);

    first->Destroy();
    EXPECT_EQ(find(5), nullptr);
    EXPECT_EQ(table.Head(), second);
    EXPECT_EQ(table.Next(second), nullptr);
    second->Destroy();
    EXPECT_EQ(table.Head(), nullptr);
    EXPECT_EQ(Take(), ItemTimerTestLog({"r1/0", "destroyed", "destroyed"}));
}
