// GrPerfTest.cpp: the counters' frame window and periods on a fake clock, the counters the back ends may
// add, the graphs and the device's frame-time graph with its stall handling.
#include "Engine/Gr/Tests/GrTestSupport.h"

#include "Engine/Gr/DdiServiceLocal.h"
#include "Engine/Gr/GrDeviceLocal.h"
#include "Platform/Clock/PlatClock.h"
#include "Platform/Clock/PlatClockFake.h"

namespace {

// Starts the fake clock near a 32-bit wrap and the counters afresh at its tick.
class GrPerfClock : public GrDeviceFixture {
protected:
    void SetUp() override {
        PlatClockFakeStart(0xFFFFFF00u, 0x01D0000000000000ull);
        GrDeviceFixture::SetUp();
    }
    void TearDown() override {
        GrDeviceFixture::TearDown();
        PlatClockFakeStop();
    }
    // Ends frames at the given milliseconds after the start, adding draws each frame.
    void Frames(std::initializer_list<uint32_t> stamps, std::initializer_list<uint32_t> draws) {
        uint32_t at = 0;
        auto draw = draws.begin();
        for (uint32_t stamp : stamps) {
            PlatClockFakeAdvance(stamp - at);
            at = stamp;
            GrPerfAddCounter(GR_COUNTER_DRAW_CALLS, *draw++);
            GrPerfFrameStep();
        }
    }
};

} // namespace

TEST_F(GrPerfClock, WindowKeepsTheLastRecordASecondOlder) {
    Frames({400, 800, 2000}, {2, 4, 7});
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, 3), 7u); // the 800 and 2000 records only
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, 0), 7u);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, 2), 7u);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, 4), 13u);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_FRAMES, 3), 1u);
}

TEST_F(GrPerfClock, NothingPrunedWithinASecond) {
    Frames({400, 800, 1200}, {2, 4, 7});
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, 3), 13u); // 0 to 1200
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, 0), 4u);  // (13 + 1) / 3
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_FRAMES, 3), 3u);
}

TEST_F(GrPerfClock, PeriodsAroundTheFrameInProgress) {
    Frames({16}, {5});
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, 2), 5u); // right after the first frame
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, 1), 0u);
    GrPerfAddCounter(GR_COUNTER_VIDMEM_TOTAL, 9);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_VIDMEM_TOTAL, 1), 9u);
    EXPECT_EQ(GrPerfGetCounter(GR_COUNTER_VIDMEM_TOTAL, 4), 0u);
}

TEST_F(GrPerfClock, FrameTimeGraphShowsAStallWithTheCarry) {
    // The device's graph was created with the device, at the fake clock's start.
    auto sample = [this](uint32_t ms, float expected[2]) {
        PlatClockFakeAdvance(ms);
        DdiRecordClearCalls();
        GrDeviceEndFrame(m_device);
        for (const RecordedCmd& cmd : RecordedCmds()) {
            if (cmd.Type() != DDI_CMD_UPDATE_PERF_GRAPH) continue;
            const float* values = DdiAddrTo<const float>(DdiAddr{cmd.words[3], cmd.words[4]});
            expected[0] = values[0];
            expected[1] = values[1];
        }
    };
    float got[2] = {};
    sample(16, got); // average 0.002 s, carry 0.014 s
    EXPECT_FLOAT_EQ(got[0], 16.0f);
    EXPECT_FLOAT_EQ(got[1], 2.0f);
    sample(250, got); // a stall: raw time plus the carry, which is then cleared
    EXPECT_FLOAT_EQ(got[0], 250.0f);
    EXPECT_FLOAT_EQ(got[1], 264.0f);
    sample(16, got); // the average did not move: 0.002 + (0.016 - 0.002) / 8, no carry left
    EXPECT_FLOAT_EQ(got[1], 3.75f);
}

TEST_F(GrPerfClock, GraphsAnswerTheBackEndWhileAlive) {
    const wchar* const names[] = {u"a", u"b"};
    const wchar* const toggles[] = {u"t"};
    const uint32_t colours[] = {1, 2};
    const GrPerfRange range = {0, 10};
    HGrPerfGraph graph = GrPerfGraphCreate(u"Graph", 2, names, colours, &range, 1, toggles);
    const float values[2] = {3, 4};
    GrPerfGraphAddSample(graph, values);
    DdiRecordClearCalls();
    GrDeviceFlush(m_device);
    uint32_t id = 0;
    for (const RecordedCmd& cmd : RecordedCmds())
        if (cmd.Type() == DDI_CMD_UPDATE_PERF_GRAPH) id = cmd.words[2];
    ASSERT_NE(id, 0u);

    const wchar* title = nullptr;
    const wchar* const* series = nullptr;
    const uint32_t* seriesColours = nullptr;
    const GrPerfRange* seriesRange = nullptr;
    const wchar* const* toggleNames = nullptr;
    uint32_t seriesCount = 9, toggleCount = 9, toggleMask = 0;
    DdiPerfGraphSetToggles(id, 5);
    DdiPerfGraphGetData(id, &title, &seriesCount, &series, &seriesColours, &seriesRange, &toggleCount,
                        &toggleNames, &toggleMask);
    EXPECT_EQ(seriesCount, 2u);
    EXPECT_EQ(toggleCount, 1u);
    EXPECT_EQ(toggleMask, 5u);
    EXPECT_EQ(seriesColours[1], 2u);
    EXPECT_EQ(std::u16string(series[1]), u"b");

    // Gone: the back end built it, so it hears of the release; the data reports nothing.
    HandleClose(graph);
    seriesCount = toggleCount = 9;
    DdiPerfGraphGetData(id, &title, &seriesCount, &series, &seriesColours, &seriesRange, &toggleCount,
                        &toggleNames, &toggleMask);
    EXPECT_EQ(seriesCount, 0u);
    EXPECT_EQ(toggleCount, 0u);
    DdiRecordClearCalls();
    GrDeviceFlush(m_device);
    EXPECT_EQ(RecordedCmds()[0].words, (std::vector<uint32_t>{16, DDI_CMD_RELEASE, DDI_PERF_GRAPH, id}));
}

TEST(GrPerfDeathTest, OutsideCountersAndTooManyTogglesAssert) {
    EXPECT_DEATH(GrPerfAddCounter(GR_COUNTER_FRAMES, 1), "GR_COUNTER_DRAW_CALLS");
    EXPECT_DEATH(GrPerfGetCounter(GR_COUNTERS, 0), "counter < GR_COUNTERS");
    EXPECT_DEATH(GrPerfGetCounter(0, GR_PERIODS), "period < GR_PERIODS");
    const wchar* names[33];
    for (const wchar*& name : names) name = u"x";
    const uint32_t colour = 0;
    const GrPerfRange range = {0, 1};
    EXPECT_DEATH(GrPerfGraphCreate(u"t", 1, names, &colour, &range, 33, names), "toggleCount <= 32");
}
