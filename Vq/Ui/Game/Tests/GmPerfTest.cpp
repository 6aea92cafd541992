// GmPerfTest.cpp: the performance display over scripted graphics, sound and message counters on the fake
// clock: nothing shown before the first refresh is decoded, the refresh once a second, one graph sample per
// display and frame (memory in mebibytes), and the graph and timer living from the first display to the last.
#include "Vq/Ui/Game/GmPerf.h"

#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Engine/Text/Tests/TextTestPack.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// Runs the performance display on fake calls whose effects land in a GmPerfWorld. The fakes are
// captureless lambdas, so they reach that world through s_perf. SetUp points s_perf at the
// fixture's world before it installs the calls. TearDown destroys the frames still listed, then
// removes the calls and clears the pointer. Between the two, the tests make displays, run passes
// on the fake clock and read the counters.
struct GmPerfWorld {
    unsigned graphsMade = 0, graphsClosed = 0, refreshes = 0;
    std::vector<std::vector<float>> samples;
    // The fourth value is 5242880 bytes, which a sample must show as 5.
    unsigned stats[GM_PERF_SERIES] = {3, 1, 2, 5u << 20, 7};
};
GmPerfWorld* s_perf;

GmPerfCalls GmPerfTestCalls() {
    GmPerfCalls calls = {};
    calls.graphCreate = []() -> HGrPerfGraph {
        ++s_perf->graphsMade;
        // A made-up handle the fakes do not dereference. It must differ from null, since the tests
        // tell a living graph from a closed one by that.
        return (HGrPerfGraph)(uintptr_t)0x1000;
    };
    calls.graphClose = [](HGrPerfGraph) { ++s_perf->graphsClosed; };
    calls.graphAddSample = [](HGrPerfGraph, const float* values) {
        // Copies the values, so a sample outlives the array it was passed in.
        s_perf->samples.emplace_back(values, values + GM_PERF_SERIES);
    };
    calls.grCounter = [](unsigned counter, unsigned) -> uint32_t {
        if (counter == 12) ++s_perf->refreshes; // asked once per refresh
        return counter;
    };
    calls.soundStat = [](unsigned index) { return s_perf->stats[index]; };
    calls.netRate = [](unsigned counter) { return counter == 0 ? 300u : 900u; };
    return calls;
}

class GmPerfTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        OpenWindow(1000, 800);
        s_perf = &m_world;
        m_calls = GmPerfTestCalls();
        GmPerfSetCallsForTest(&m_calls);
    }
    void TearDown() override {
        // The frames go while the calls and s_perf still stand, because the last display closes
        // the graph through them.
        for (uint32_t frame : m_frames) InContext([&] { FrameDestroy(frame); });
        GmPerfSetCallsForTest(nullptr);
        s_perf = nullptr;
        FrameTest::TearDown();
    }
    uint32_t Make() {
        uint32_t frame = 0;
        InContext([&] {
            frame = FrameCreate(0, 0, 7, GmPerfProc, 0, u"Perf");
            FrameSetRect(frame, {0, 700}, {400, 30});
        });
        m_frames.push_back(frame);
        return frame;
    }
    // Takes the frame off the list too, or TearDown would destroy it again. The frame must come
    // from Make and still be listed.
    void Destroy(uint32_t frame) {
        InContext([&] { FrameDestroy(frame); });
        m_frames.erase(std::find(m_frames.begin(), m_frames.end(), frame));
    }
    bool Shows(uint32_t frame) {
        bool shows = false;
        InContext([&] { shows = GmPerfGetShownText(frame) != nullptr; });
        return shows;
    }

    GmPerfWorld m_world;
    GmPerfCalls m_calls;
    std::vector<uint32_t> m_frames;
};

} // namespace

TEST_F(GmPerfTest, NothingShowsBeforeTheFirstTextIsDecodedThenItRefreshesEverySecond) {
    CTextTestPack pack(16, 0);
    pack.AddStandard();
    InContext([&] { pack.Register(); });
    const uint32_t frame = Make();
    EXPECT_FALSE(Shows(frame));
    EXPECT_EQ(m_world.refreshes, 0u) << "the first refresh runs at the next pass";
    RunPass(16);
    EXPECT_EQ(m_world.refreshes, 1u);
    // Decoding needs the pack pumped. The bound of four turns a text that does not come into a
    // failed check instead of an endless loop.
    for (int i = 0; i < 4 && !Shows(frame); ++i) {
        InContext([&] { pack.PumpAll(); });
        RunPass(16);
    }
    EXPECT_TRUE(Shows(frame));
    // The loop above took at most 64 ms, so these 20 passes of 100 ms add two refreshes to the
    // first one.
    for (int i = 0; i < 20; ++i) RunPass(100); // two seconds
    EXPECT_EQ(m_world.refreshes, 3u);
}

TEST_F(GmPerfTest, EveryDisplayAddsOneSampleAFrameWithMemoryInMebibytes) {
    const uint32_t first = Make();
    RunPass(16);
    ASSERT_FALSE(m_world.samples.empty());
    EXPECT_EQ(m_world.samples.back(), (std::vector<float>{3, 1, 2, 5, 7}));
    const uint32_t second = Make();
    // Drops the samples taken so far, so the count below covers a single frame.
    m_world.samples.clear();
    RunPass(16);
    EXPECT_EQ(m_world.samples.size(), 2u) << "two displays, two samples a frame";
    EXPECT_EQ(m_world.graphsMade, 1u) << "one shared graph";
    Destroy(first);
    Destroy(second);
}

TEST_F(GmPerfTest, TheLastDisplayTakesTimerAndGraphAlongAndANewOneRecreatesThem) {
    const uint32_t first = Make();
    const uint32_t second = Make();
    RunPass(16);
    Destroy(first);
    EXPECT_EQ(m_world.graphsClosed, 0u);
    Destroy(second);
    EXPECT_EQ(m_world.graphsClosed, 1u);
    EXPECT_EQ(GmPerfGetGraph(), nullptr);
    const unsigned refreshes = m_world.refreshes;
    m_world.samples.clear();
    // Three seconds, long enough for a timer still running to refresh again.
    for (int i = 0; i < 30; ++i) RunPass(100);
    EXPECT_EQ(m_world.refreshes, refreshes) << "the timer stopped";
    EXPECT_TRUE(m_world.samples.empty());

    Make();
    RunPass(16);
    EXPECT_EQ(m_world.graphsMade, 2u);
    EXPECT_NE(GmPerfGetGraph(), nullptr);
    EXPECT_EQ(m_world.refreshes, refreshes + 1);
}
