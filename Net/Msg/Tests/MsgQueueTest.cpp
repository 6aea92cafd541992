// MsgQueueTest.cpp: send queues and the byte-rate counters on the fake clock, and the connection table.
#include "Net/Msg/Tests/MsgTestSupport.h"

#include "Base/Os/Win32/Exe/ExeClock.h"
#include "Base/Rtl/Prop.h"
#include "Platform/Clock/PlatClock.h"
#include "Platform/Clock/PlatClockFake.h"

#include <cmath>

namespace {

constexpr uint32_t QUEUE_CHANNEL = 140;
const uint32_t s_queuedMessage[] = {3};
const MsgSendDesc s_queueSend[] = {{s_queuedMessage, 1}};

// Starts the fake clock a little before a 32-bit wrap, at a multiple of 512 ms plus offset.
class MsgClockTest : public MsgKeyTest {
protected:
    void SetUp() override {
        MsgKeyTest::SetUp();
        // Why: each test starts far from the last one's times, so the process-wide counters' old slots
        // lie outside the 4-second window.
        static uint32_t s_start = 0xFFF00000;
        s_start += 0x10000;
        PlatClockFakeStart(s_start, 0);
        MsgChannelRegister(QUEUE_CHANNEL, nullptr, s_queueSend, 1, nullptr, 0);
    }
    void TearDown() override {
        MsgChannelUnregister(QUEUE_CHANNEL, nullptr);
        PlatClockFakeStop();
        MsgKeyTest::TearDown();
    }
    // An encrypted client connection with its output captured (the server end is not needed).
    MsgConn* Connection() {
        MsgConn* conn = MsgConnAlloc(MsgCapture::Client(), QUEUE_CHANNEL, nullptr);
        const uint8_t key[20] = {1};
        MsgConnStartCipher(conn, key);
        return conn;
    }
};

TEST_F(MsgClockTest, NewQueueFlushesAtOnce) {
    MsgQueue* queue = MsgQueueCreate(16);
    MsgConn* conn = Connection();
    MsgConnSetQueue(conn, queue);
    const uint32_t idOnly = 3;
    MsgConnSendStruct(conn, 4, &idOnly);
    EXPECT_LT(MsgQueueGetFlushDelay(queue), 0.0f);
    MsgQueueFlush(queue);
    EXPECT_EQ(MsgCapture::s_writes[0].size(), 1u);
    EXPECT_TRUE(std::isinf(MsgQueueGetFlushDelay(queue))); // nothing listed after the flush

    // The next one waits for the period.
    MsgConnSendStruct(conn, 4, &idOnly);
    EXPECT_FLOAT_EQ(MsgQueueGetFlushDelay(queue), 0.016f);
    PlatClockFakeAdvance(10);
    EXPECT_FLOAT_EQ(MsgQueueGetFlushDelay(queue), 0.006f);
    PlatClockFakeAdvance(10);
    EXPECT_FLOAT_EQ(MsgQueueGetFlushDelay(queue), -0.004f);
    MsgQueueFlush(queue);
    EXPECT_EQ(MsgCapture::s_writes[0].size(), 2u);

    MsgConnDestroy(conn, false, 0);
    MsgQueueDestroy(queue);
}

TEST_F(MsgClockTest, EmptyQueueReportsInfinityAndFlushKeepsItsTime) {
    MsgQueue* queue = MsgQueueCreate(16);
    EXPECT_TRUE(std::isinf(MsgQueueGetFlushDelay(queue)));
    MsgQueueFlush(queue); // nothing listed: lastFlush stays, so the first real flush is still due at once
    MsgConn* conn = Connection();
    MsgConnSetQueue(conn, queue);
    const uint32_t idOnly = 3;
    MsgConnSendStruct(conn, 4, &idOnly);
    EXPECT_LT(MsgQueueGetFlushDelay(queue), 0.0f);
    MsgQueueSetFlushMs(queue, 1000);
    EXPECT_FLOAT_EQ(MsgQueueGetFlushDelay(queue), 0.983f); // still measured from creation less 17 ms
    // Destroying the queue first leaves the connection unlisted and usable.
    MsgQueueDestroy(queue);
    MsgConnSendStruct(conn, 4, &idOnly);
    MsgConnDestroy(conn, false, 0);
}

TEST_F(MsgClockTest, QueueFlushesEachListedConnectionOnce) {
    MsgQueue* queue = MsgQueueCreate(16);
    MsgConn* a = Connection();
    MsgConn* b = Connection();
    MsgConnSetQueue(a, queue);
    MsgConnSetQueue(b, queue);
    const uint32_t idOnly = 3;
    for (int i = 0; i < 3; ++i) {
        MsgConnSendStruct(a, 4, &idOnly);
        MsgConnSendStruct(b, 4, &idOnly);
    }
    MsgQueueFlush(queue);
    ASSERT_EQ(MsgCapture::s_writes[0].size(), 2u);
    EXPECT_EQ(MsgCapture::s_writes[0][0].size(), 6u);
    MsgConnDestroy(a, false, 0); // a destroyed connection leaves its queue
    MsgConnSendStruct(b, 4, &idOnly);
    PlatClockFakeAdvance(20);
    MsgQueueFlush(queue);
    EXPECT_EQ(MsgCapture::s_writes[0].size(), 3u);
    MsgConnDestroy(b, false, 0);
    MsgQueueDestroy(queue);
}

TEST_F(MsgClockTest, RatesOverTheLastFourSeconds) {
    PlatClockFakeAdvance((512 - (ExeGetMs() & 511)) & 511); // to the start of a 512-ms bucket
    for (unsigned counter : {MSG_PERF_RECV, MSG_PERF_SEND}) {
        SCOPED_TRACE(counter);
        MsgPerfAdd(counter, 1000);
        EXPECT_EQ(MsgPerfGetRate(counter), 0u); // one bucket alone
        PlatClockFakeAdvance(512);
        MsgPerfAdd(counter, 1024);
        EXPECT_EQ(MsgPerfGetRate(counter), 1024u * 1000 / 512);
        PlatClockFakeAdvance(512);
        EXPECT_EQ(MsgPerfGetRate(counter), 1024u * 1000 / 1024); // the older slot over a longer time
        PlatClockFakeAdvance(5120);
        EXPECT_EQ(MsgPerfGetRate(counter), 0u); // traffic older than 4 s
        // After the pause one slot advances, carrying the total: the next bucket's rate is its bytes alone.
        MsgPerfAdd(counter, 100);
        EXPECT_EQ(MsgPerfGetRate(counter), 0u);
        PlatClockFakeAdvance(512);
        MsgPerfAdd(counter, 512);
        EXPECT_EQ(MsgPerfGetRate(counter), 512u * 1000 / 512);
        // A pause of two buckets inside the window: one slot advances, carrying the total, so the rate
        // spreads the new bytes over the whole gap.
        PlatClockFakeAdvance(1536);
        MsgPerfAdd(counter, 768);
        EXPECT_EQ(MsgPerfGetRate(counter), (512u + 768u) * 1000 / 2048);
        PlatClockFakeAdvance(10000);
    }
}

TEST(MsgPerfDeathTest, UnknownCounterIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(MsgPerfGetRate(2), "counter < ");
    EXPECT_DEATH(MsgPerfAdd(2, 1), "counter < ");
}

// A fresh context with a connection table of two empty entries, current on this thread.
void TableOfTwo() {
    PropContextSet(PropContextCreate(0));
    MsgPropGet()->msgConns.SetCount(2);
    MsgPropGet()->msgConns[1] = nullptr;
}

TEST(MsgPropDeathTest, RemovingAnotherConnectionIsFatal) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    MsgConn* other = (MsgConn*)&s_queueSend;
    EXPECT_DEATH((TableOfTwo(), MsgPropRemoveConn(other, 1)), "prop->msgConns\\[playerId\\] == msgConn");
    EXPECT_DEATH((TableOfTwo(), MsgPropRemoveConn(other, 5)), "index < m_count");
}

} // namespace
