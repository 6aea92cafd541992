// ExeWorkerTest.cpp: ordered delivery per connection with a fake file back end, queued calls on the
// workers, and the idle procedures with their slots.
#include "Base/Os/Tests/ExeTestSupport.h"

#include "Base/Rtl/Prop.h"
#include "Platform/Kernel/PlatThread.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <new>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

// ---- A fake file back end ----

struct FakeOp {
    NtOp head;
    unsigned index; // position in the test's issue order
};

struct FakeLog {
    std::mutex lock;
    std::vector<std::string> events; // "W0" write 0 completed, "F2" flush 2 ran, "Q1" queued write 1 issued
    std::vector<uint32_t> tids;      // the thread of each event
    CPlatEvent destroyed{true};
    unsigned destroyCount = 0;

    void Note(char kind, const NtOp* op) {
        std::lock_guard<std::mutex> guard(lock);
        events.push_back(std::string(1, kind) + std::to_string(((const FakeOp*)op)->index));
        tids.push_back(PlatThreadCurrentTid());
    }
    std::string Joined() {
        std::lock_guard<std::mutex> guard(lock);
        std::string text;
        for (const std::string& e : events) text += (text.empty() ? "" : " ") + e;
        return text;
    }
};
FakeLog* s_fake = nullptr;

bool FakeTransfer(NtConn*, NtOp* op, uint32_t) {
    s_fake->Note(op->ioId ? 'W' : 'P', op);
    return true;
}
bool FakeFlush(NtConn*, NtOp* op, uint32_t) {
    s_fake->Note('F', op);
    return true;
}
bool FakeMarker(NtConn*, NtOp* op, uint32_t) {
    s_fake->Note('N', op);
    return true;
}
// Issuing a queued write makes it a write in flight; the test completes it later.
bool FakeIssueQueuedWrite(NtConn*, NtOp* op, uint32_t bytes) {
    EXPECT_EQ(bytes, NT_NO_BYTES);
    op->opType = OP_FILE_WRITE;
    s_fake->Note('Q', op);
    return true;
}
void FakeDestroy(NtConn* conn) {
    {
        std::lock_guard<std::mutex> guard(s_fake->lock);
        ++s_fake->destroyCount;
    }
    conn->~NtConn();
    MemFree(conn);
    s_fake->destroyed.Set();
}

NtBackEnd FakeBackEnd() {
    NtBackEnd backEnd = {};
    backEnd.handlers[OP_FILE_READ] = FakeTransfer;
    backEnd.handlers[OP_FILE_WRITE] = FakeTransfer;
    backEnd.handlers[OP_FILE_FLUSH] = FakeFlush;
    backEnd.handlers[OP_FILE_NOTIFY] = FakeMarker;
    backEnd.handlers[OP_QUEUED_FILE_WRITE] = FakeIssueQueuedWrite;
    backEnd.destroyFile = FakeDestroy;
    return backEnd;
}

class ExeDeliveryTest : public testing::Test {
protected:
    void SetUp() override {
        s_fake = &m_log;
        NtSetBackEnd(FakeBackEnd());
        m_conn = new (MEM_ALLOC(sizeof(NtConn))) NtConn;
        NtConnInit(m_conn, NT_FILE);
    }
    void TearDown() override {
        ExeTestStopPool();
        NtSetBackEnd(NtBackEnd{});
        s_fake = nullptr;
    }

    // Issues an operation as a back end does: id (unless a piece), list, reference.
    FakeOp* Issue(char kind) {
        FakeOp* op = new (MEM_ALLOC(sizeof(FakeOp))) FakeOp{};
        op->index = (unsigned)m_ops.size();
        op->head.pending = 1;
        switch (kind) {
        case 'W':
            op->head.opType = OP_FILE_WRITE;
            break;
        case 'P':
            op->head.opType = OP_FILE_WRITE;
            break;
        case 'F':
            op->head.opType = OP_FILE_FLUSH;
            break;
        case 'N':
            op->head.opType = OP_FILE_NOTIFY;
            break;
        case 'Q':
            op->head.opType = OP_QUEUED_FILE_WRITE;
            break;
        }
        CPlatCritSectScope scope(m_conn->lock);
        if (kind != 'P') op->head.ioId = NtConnNextId(m_conn);
        m_conn->opList.LinkTail(&op->head);
        m_conn->refs.fetch_add(1);
        m_ops.push_back(op);
        return op;
    }
    uint32_t DoneId() {
        CPlatCritSectScope scope(m_conn->lock);
        return m_conn->doneId;
    }
    // Hands a waiter (one reference for the operation, one for the test) to an operation.
    NtWaiter* Wait(FakeOp* op) {
        NtWaiter* waiter = NtWaiterCreate();
        waiter->refs.fetch_add(1);
        op->head.signalComplete = waiter;
        return waiter;
    }

    FakeLog m_log;
    NtConn* m_conn = nullptr;
    std::vector<FakeOp*> m_ops;
};

} // namespace

TEST_F(ExeDeliveryTest, CompletionsInAnyOrderAreDeliveredInIssueOrder) {
    struct DeliveryCase {
        const char* ops;                // W write, P piece (no id), F flush, N marker, Q queued write
        std::vector<unsigned> complete; // operations completing, in this order
        std::vector<uint32_t> done;     // the done id after each completion
        const char* events;             // what the back end saw
    };
    const DeliveryCase cases[] = {
        // The flush behind two writes starts only once the first write arrives, on that thread.
        {"WWF", {1, 0}, {0, 3}, "W1 W0 F2"},
        {"WWW", {2, 0, 1}, {0, 1, 3}, "W2 W0 W1"},
        // A piece carries no id: the done id moves only for the write behind it.
        {"PW", {1, 0}, {0, 1}, "W1 P0"},
        // A queued write is issued when it reaches the head, and counts when it completes.
        {"WQW", {0, 2, 1}, {1, 1, 3}, "W0 Q1 W2 W1"},
        // A marker reports after everything before it; the write behind it is not held.
        {"WNW", {2, 0}, {0, 3}, "W2 W0 N1"},
    };
    for (const DeliveryCase& c : cases) {
        SCOPED_TRACE(c.ops);
        m_log.events.clear();
        m_ops.clear();
        const uint32_t base = DoneId();
        for (const char* kind = c.ops; *kind; ++kind) Issue(*kind);
        for (unsigned step = 0; step < c.complete.size(); ++step) {
            NtDispatch(m_conn, &m_ops[c.complete[step]]->head, 100);
            EXPECT_EQ(DoneId() - base, c.done[step]) << "after step " << step;
        }
        EXPECT_EQ(m_log.Joined(), c.events);
        EXPECT_TRUE(m_conn->opList.Empty());
        EXPECT_EQ(m_conn->refs.load(), 1u);
    }
    NtConnRelease(m_conn); // the owner's reference: the record goes
    EXPECT_EQ(m_log.destroyCount, 1u);
}

TEST_F(ExeDeliveryTest, WaiterIsReleasedOnlyWithTheOperationsBeforeIt) {
    Issue('W');
    FakeOp* second = Issue('W');
    NtWaiter* waiter = Wait(second);
    NtDispatch(m_conn, &second->head, 100);
    EXPECT_FALSE(waiter->event.Wait(0)); // completed, but the first write is still out
    EXPECT_EQ(DoneId(), 0u);
    NtDispatch(m_conn, &m_ops[0]->head, 100);
    EXPECT_TRUE(waiter->event.Wait(0));
    EXPECT_EQ(DoneId(), 2u);
    NtWaiterRelease(waiter);
    NtConnRelease(m_conn);
    EXPECT_EQ(m_log.destroyCount, 1u);
}

TEST_F(ExeDeliveryTest, IdsSkipZeroWhenTheyWrap) {
    m_conn->nextId = 0xFFFFFFFEu;
    m_conn->doneId = 0xFFFFFFFEu;
    EXPECT_EQ(Issue('W')->head.ioId, 0xFFFFFFFFu);
    EXPECT_EQ(Issue('W')->head.ioId, 1u);
    NtDispatch(m_conn, &m_ops[0]->head, 1);
    EXPECT_EQ(DoneId(), 0xFFFFFFFFu);
    NtDispatch(m_conn, &m_ops[1]->head, 1);
    EXPECT_EQ(DoneId(), 1u);
    NtConnRelease(m_conn);
}

TEST_F(ExeDeliveryTest, ReverseCompletionsOnTheWorkers) {
    ExeTestSetProcessorCount(1); // two workers
    ExeInitialize();
    Issue('W');
    FakeOp* second = Issue('W');
    FakeOp* flush = Issue('F');
    NtWaiter* secondWait = Wait(second);
    NtWaiter* flushWait = Wait(flush);
    // A thread blocked on the second write, as IoFileWaitComplete blocks.
    std::atomic<bool> released{false};
    std::thread waiter([&] {
        secondWait->event.Wait(EXE_WAIT_INFINITE);
        released.store(true);
    });
    ASSERT_TRUE(NtConnPost(m_conn, &second->head, 100));
    ASSERT_TRUE(NtConnPost(m_conn, &m_ops[0]->head, 100));
    ASSERT_TRUE(flushWait->event.Wait(60000));
    waiter.join();
    EXPECT_TRUE(released.load());
    EXPECT_EQ(DoneId(), 3u);
    {
        std::lock_guard<std::mutex> guard(m_log.lock);
        ASSERT_EQ(m_log.events.size(), 3u);
        EXPECT_EQ(m_log.events[2], "F2"); // after both writes
        // On a worker that delivered one of the writes, never on this thread.
        EXPECT_TRUE(m_log.tids[2] == m_log.tids[0] || m_log.tids[2] == m_log.tids[1]);
        EXPECT_NE(m_log.tids[2], PlatThreadCurrentTid());
    }
    NtWaiterRelease(secondWait);
    NtWaiterRelease(flushWait);
    NtConnRelease(m_conn);
    EXPECT_TRUE(m_log.destroyed.Wait(60000));
    EXPECT_EQ(m_log.destroyCount, 1u);
}

TEST(ExeDelivery, UnknownConnectionTypeIsLoggedNotFreed) {
    CLogRecorder log;
    NtConn conn;
    NtConnInit(&conn, NT_SOCKET_DELETED);
    NtConnRelease(&conn);
    EXPECT_EQ(log.Count(LOG_ERROR, "NtConnCompleteOp"), 1u);
}

TEST(ExeDeliveryDeathTest, DispatchChecksItsOperation) {
    EXPECT_EXIT(
        {
            NtOp op{};
            op.opType = NT_OP_TYPES;
            NtDispatch(nullptr, &op, 0);
        },
        testing::ExitedWithCode(1), "No valid case for switch variable 'opType'");
    EXPECT_EXIT(
        {
            NtOp op{};
            op.opType = OP_FILE_READ;
            NtDispatch(nullptr, &op, NT_NO_BYTES);
        },
        testing::ExitedWithCode(1), "bytes != \\(dword\\) -1");
    EXPECT_EXIT(
        {
            NtOp op{};
            op.opType = OP_SOCKET_READ; // no socket back end installed
            NtDispatch(nullptr, &op, 0);
        },
        testing::ExitedWithCode(1), "No valid case for switch variable 'opType'");
    EXPECT_EXIT(
        {
            NtOp* op = new (MEM_ALLOC(sizeof(NtOp))) NtOp{};
            op->signalComplete = NtWaiterCreate();
            NtOpFree(op);
        },
        testing::ExitedWithCode(1), "!signalComplete");
}

// ---- Queued calls ----

namespace {

struct CallCount {
    std::atomic<unsigned> runs{0};
    std::atomic<unsigned> offWorker{0}; // calls that ran anywhere but a worker
    unsigned expected = 0;
    CPlatEvent done{true};
};

void CountCall(void* param) {
    CallCount* count = (CallCount*)param;
    char name[16];
    PlatThreadGetCurrentName(name, sizeof(name));
    if (strcmp(name, "NtWorker") || !ExeGetFailWaitCall()) count->offWorker.fetch_add(1);
    if (count->runs.fetch_add(1) + 1 == count->expected) count->done.Set();
}

} // namespace

TEST(ExePool, QueuedCallsRunOnceEachOnTheWorkers) {
    ExeTestSetProcessorCount(2); // four workers
    ExeInitialize();
    CallCount count;
    count.expected = 4 * 2500;
    std::vector<std::thread> posters;
    for (int p = 0; p < 4; ++p)
        posters.emplace_back([&] {
            for (int i = 0; i < 2500; ++i) ASSERT_TRUE(ExeQueueCall(CountCall, &count));
        });
    for (std::thread& poster : posters) poster.join();
    ASSERT_TRUE(count.done.Wait(60000));
    ExeTestStopPool();
    EXPECT_EQ(count.runs.load(), count.expected);
    EXPECT_EQ(count.offWorker.load(), 0u);
}

// ---- Idle procedures ----

namespace {

uint32_t s_answers[3];
std::vector<char> s_calls;
unsigned s_seenNumber;
uint32_t s_seenNow;
unsigned s_seenFailWait;
PropContext* s_seenContext;

unsigned Answer(char name, unsigned index, uint32_t now, unsigned number) {
    s_calls.push_back(name);
    s_seenNumber = number;
    s_seenNow = now;
    s_seenFailWait = ExeGetFailWaitCall();
    s_seenContext = PropContextGet();
    return s_answers[index];
}
unsigned IdleA(uint32_t now, unsigned number) {
    return Answer('A', 0, now, number);
}
unsigned IdleB(uint32_t now, unsigned number) {
    return Answer('B', 1, now, number);
}
unsigned IdleC(uint32_t now, unsigned number) {
    return Answer('C', 2, now, number);
}

class ExeIdleTest : public testing::Test {
protected:
    void SetUp() override {
        ExeTestSetProcessorCount(1);
        s_calls.clear();
    }
    void TearDown() override {
        for (FExeIdleProc proc : {IdleA, IdleB, IdleC})
            for (int i = 0; i < 4; ++i) ExeIdleProcRemove(proc);
        ExeTestStopPool();
    }
    // Registers (which starts the layer and wakes a worker) and stops the workers again, so that only this
    // thread runs them; what the woken worker ran is forgotten.
    void Register(std::initializer_list<FExeIdleProc> procs) {
        for (FExeIdleProc proc : procs) ExeIdleProcAdd(proc);
        ExeTestStopPool();
        s_calls.clear();
    }
};

} // namespace

TEST_F(ExeIdleTest, RunAnswersTheSmallestWishUnsigned) {
    struct AnswerCase {
        std::vector<FExeIdleProc> procs;
        uint32_t answers[3];
        unsigned expected;
    };
    const AnswerCase cases[] = {
        {{}, {0, 0, 0}, EXE_WAIT_INFINITE},               // nothing registered: no wish
        {{IdleA, IdleB}, {EXE_WAIT_INFINITE, 50, 0}, 50}, // -1 is no wish at all
        {{IdleA, IdleB}, {(uint32_t)-5, 50, 0}, 50},      // nor is any other negative answer
        {{IdleA, IdleB, IdleC}, {7, 0, 30}, 0},           // 0: at once
        {{IdleA, IdleB}, {30, 30, 0}, 30},
    };
    for (const AnswerCase& c : cases) {
        SCOPED_TRACE(c.procs.size());
        for (FExeIdleProc proc : c.procs) ExeIdleProcAdd(proc);
        ExeTestStopPool();
        memcpy(s_answers, c.answers, sizeof(s_answers));
        EXPECT_EQ(ExeIdleProcsRun(1234, 2), c.expected);
        for (FExeIdleProc proc : c.procs) ExeIdleProcRemove(proc);
    }
}

TEST_F(ExeIdleTest, RunClearsTheWaitFlagAndTheContext) {
    Register({IdleA});
    s_answers[0] = 5;
    PropContext* context = PropContextCreate(PROP_FLAG_NO_CREATORS);
    PropContextSet(context);
    ExeSetFailWaitCall(1); // as on a worker
    EXPECT_EQ(ExeIdleProcsRun(777, 3), 5u);
    EXPECT_EQ(ExeGetFailWaitCall(), 1u);
    ExeSetFailWaitCall(0);
    EXPECT_EQ(s_seenFailWait, 0u);     // idle procedures may block
    EXPECT_EQ(s_seenContext, nullptr); // and run in the default context
    EXPECT_EQ(PropContextGet(), nullptr);
    EXPECT_EQ(s_seenNow, 777u);
    EXPECT_EQ(s_seenNumber, 3u);
    PropContextDestroy(context);
}

TEST_F(ExeIdleTest, AddTwiceRunsTwiceAndRemoveTakesTheFirst) {
    Register({IdleA, IdleB, IdleA, IdleC});
    s_answers[0] = s_answers[1] = s_answers[2] = EXE_WAIT_INFINITE;
    ExeIdleProcsRun(0, 1);
    EXPECT_EQ(std::string(s_calls.begin(), s_calls.end()), "ABAC");
    ExeIdleProcRemove(IdleA); // the last entry takes the first A's place
    ExeIdleProcRemove([](uint32_t, unsigned) -> unsigned { return 0; }); // absent: ignored
    s_calls.clear();
    ExeIdleProcsRun(0, 1);
    EXPECT_EQ(std::string(s_calls.begin(), s_calls.end()), "CBA");
}

TEST_F(ExeIdleTest, WorkerKeepsItsSlotOnlyWhileAnsweredZero) {
    Register({IdleA});
    ExeClock clock;
    ExeClockInit(&clock);
    struct SlotCase {
        uint32_t answer;
        unsigned timeout;
        bool keeps;
    };
    static const SlotCase s_cases[] = {
        {0, 0, true},
        {50, 50, false},
        {EXE_WAIT_INFINITE, EXE_WAIT_INFINITE, false},
    };
    const int32_t counter = s_exe.idleCounter.load(); // -1 with two workers
    for (const SlotCase& c : s_cases) {
        SCOPED_TRACE(c.answer);
        s_answers[0] = c.answer;
        NtWorkerState worker = {&clock, 1, false};
        EXPECT_EQ(NtWorkerIdle(&worker), c.timeout);
        EXPECT_EQ(worker.holdsIdleSlot, c.keeps);
        EXPECT_EQ(s_exe.idleCounter.load(), counter + (c.keeps ? 1 : 0));
        if (c.keeps) {
            // A second worker finds no slot free and waits without running anything.
            NtWorkerState other = {&clock, 2, false};
            s_calls.clear();
            EXPECT_EQ(NtWorkerIdle(&other), EXE_WAIT_INFINITE);
            EXPECT_TRUE(s_calls.empty());
            EXPECT_EQ(s_exe.idleCounter.load(), counter + 1);
            // The holder runs again without taking a second slot, and gives it back on a wish.
            s_answers[0] = 10;
            EXPECT_EQ(NtWorkerIdle(&worker), 10u);
            EXPECT_FALSE(worker.holdsIdleSlot);
        }
        EXPECT_EQ(s_exe.idleCounter.load(), counter);
    }
}

namespace {

std::atomic<bool> s_addedLate{false};

unsigned LateProc(uint32_t, unsigned) {
    return EXE_WAIT_INFINITE;
}

// Adds LateProc on its first run (which starts the workers: the one woken finds the slot held) and wishes 50.
unsigned AddLateOnce(uint32_t, unsigned) {
    if (s_addedLate.exchange(true)) return EXE_WAIT_INFINITE;
    ExeIdleProcAdd(LateProc);
    return 50;
}

} // namespace

TEST_F(ExeIdleTest, AProcedureAddedDuringARunIsRunAgainAtOnce) {
    s_addedLate.store(true); // the worker that Register wakes adds nothing
    Register({AddLateOnce});
    s_addedLate.store(false);
    ExeClock clock;
    ExeClockInit(&clock);
    NtWorkerState worker = {&clock, 1, false};
    // The wish of 50 would leave the new procedure to the worker woken for it, which found no slot free.
    EXPECT_EQ(NtWorkerIdle(&worker), 0u);
    EXPECT_FALSE(worker.holdsIdleSlot);
    ExeTestStopPool();
    ExeIdleProcRemove(AddLateOnce);
    ExeIdleProcRemove(LateProc);
}

namespace {

struct BusyIdle {
    std::atomic<unsigned> inside{0};
    std::atomic<unsigned> most{0};
    std::atomic<unsigned> calls{0};
    std::atomic<bool> stop{false};
    std::mutex lock;
    std::set<unsigned> numbers;
};
BusyIdle* s_busy = nullptr;

unsigned BusyIdleProc(uint32_t, unsigned number) {
    if (s_busy->stop.load()) return EXE_WAIT_INFINITE;
    const unsigned now = s_busy->inside.fetch_add(1) + 1;
    for (unsigned most = s_busy->most.load(); now > most && !s_busy->most.compare_exchange_weak(most, now);) {
    }
    {
        std::lock_guard<std::mutex> guard(s_busy->lock);
        s_busy->numbers.insert(number);
    }
    s_busy->calls.fetch_add(1);
    std::this_thread::yield();
    s_busy->inside.fetch_sub(1);
    return 0; // always busy
}

} // namespace

TEST(ExePool, BusyIdleProcedureHoldsAtMostHalfTheWorkers) {
    struct PoolCase {
        unsigned processors;
        unsigned workers;
        unsigned slots;
    };
    static const PoolCase s_cases[] = {{1, 2, 1}, {2, 4, 2}};
    for (const PoolCase& c : s_cases) {
        SCOPED_TRACE(c.workers);
        BusyIdle busy;
        s_busy = &busy;
        ExeTestSetProcessorCount(c.processors);
        ExeIdleProcAdd(BusyIdleProc);
        for (unsigned i = 0; i < c.workers; ++i) ExeQueueCall(nullptr, nullptr); // wake every worker
        // Calls posted while the idle procedure spins are still taken.
        CallCount count;
        count.expected = 500;
        for (unsigned i = 0; i < count.expected; ++i) ExeQueueCall(CountCall, &count);
        ASSERT_TRUE(count.done.Wait(60000));
        while (busy.calls.load() < 1000) std::this_thread::yield();
        busy.stop.store(true);
        ExeIdleProcRemove(BusyIdleProc);
        ExeTestStopPool();
        EXPECT_GE(busy.most.load(), 1u);
        EXPECT_LE(busy.most.load(), c.slots);
        std::lock_guard<std::mutex> guard(busy.lock);
        EXPECT_LE(busy.numbers.size(), c.slots); // a worker answered 0 keeps its slot
        for (unsigned number : busy.numbers) {
            EXPECT_GE(number, 1u);
            EXPECT_LE(number, c.workers);
        }
        s_busy = nullptr;
    }
}

namespace {

CPlatEvent* s_lateIdleRan = nullptr;

unsigned LateIdleProc(uint32_t, unsigned) {
    s_lateIdleRan->Set();
    return EXE_WAIT_INFINITE;
}

} // namespace

TEST(ExePool, IdleProcedureAddedWhileEveryWorkerWaitsRuns) {
    ExeTestSetProcessorCount(1); // two workers
    ExeInitialize();
    // Let the workers run out of work: with no idle procedure they wait without a time-out.
    CallCount count;
    count.expected = 2;
    for (unsigned i = 0; i < count.expected; ++i) ExeQueueCall(CountCall, &count);
    ASSERT_TRUE(count.done.Wait(60000));
    CPlatEvent ran{true};
    s_lateIdleRan = &ran;
    ExeIdleProcAdd(LateIdleProc);
    EXPECT_TRUE(ran.Wait(60000));
    ExeIdleProcRemove(LateIdleProc);
    ExeTestStopPool();
    s_lateIdleRan = nullptr;
}
