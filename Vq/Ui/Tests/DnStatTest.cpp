// DnStatTest.cpp: the download and connection status: its tooltip and connection image for a table of
// measurements, and the download icon over real frames on the harness's fake clock against a scripted
// downloader: shown while requests are outstanding and three seconds after, the tracker begun and ended with
// it, nothing while tracking is disabled.
#include "Vq/Ui/Controls/DnStatLocal.h"

#include "Engine/Frame/Tests/FrameInputTest.h"
#include "Engine/Text/Text.h"

#include <string>
#include <vector>

namespace {

// Runs the download and connection status against a scripted downloader held in DnStatWorld. A
// test sets its fields, advances frames with Pass, then checks the icon, tooltip, connection state
// and the recorded begin and end calls. The frame reads the script through s_dnStatFakeCalls,
// whose functions reach the fixture's m_world through s_dnStatWorld, so SetUp has to connect these
// before a frame steps. Two tests skip the frame and hand measurements straight to
// DnStatBuildTooltip. Expected tooltips are put together by DnStatPieces from text ids and
// numbers.
struct DnStatWorld {
    uint32_t busy = 0;
    uint32_t bytes = 0;
    uint32_t last = 0, average = 0;
    uint8_t address[24] = {};
    std::vector<std::string> calls;
};
// The fakes are lambdas without captures, so that they convert to plain function pointers; this
// global is their way to the running test's world. They dereference it unchecked, so it must be
// set while they are installed.
DnStatWorld* s_dnStatWorld;

// Filled by position: the entries must keep the order of DnStatCalls' members.
const DnStatCalls s_dnStatFakeCalls = {
    [] { return s_dnStatWorld->busy; },
    [](uint32_t* bytes) {
        *bytes = s_dnStatWorld->bytes;
        return (int32_t)0;
    },
    [](uint32_t, uint32_t) { s_dnStatWorld->calls.push_back("begin"); },
    [] { s_dnStatWorld->calls.push_back("end"); },
    [](uint32_t* last, uint32_t* average) {
        *last = s_dnStatWorld->last;
        *average = s_dnStatWorld->average;
    },
    [](uint8_t address[24]) { memcpy(address, s_dnStatWorld->address, 24); },
    [] { return (uint32_t)17; },
};

class DnStatTest : public FrameInputTest {
protected:
    // The world pointer is set before the fakes go in, so a call through them finds a world. The
    // reset then clears what an earlier test left in the status code, such as a tracker still
    // running.
    void SetUp() override {
        FrameInputTest::SetUp();
        s_dnStatWorld = &m_world;
        DnStatTestSetCalls(&s_dnStatFakeCalls);
        DnStatTestReset();
    }
    // The base goes first, while the fakes and the world are still in place for whatever its
    // teardown runs. The pointer is cleared last, once the fakes are out.
    void TearDown() override {
        FrameInputTest::TearDown();
        DnStatTestSetCalls(nullptr);
        DnStatTestReset();
        s_dnStatWorld = nullptr;
    }
    // Pass(0) runs a frame without moving the clock, so the timings in the tests count from zero
    // after this returns.
    uint32_t Status() {
        uint32_t frame = 0;
        InContext([&] { frame = FrameCreate(0, 0, 3, DnStatProc, 0, u"DnStat"); });
        FrameSetRect(frame, {10, 10}, {16, 16});
        Pass(0);
        return frame;
    }
    bool IconShown(uint32_t frame) { return FrameIsShown(FrameGetChild(frame, 0)) != 0; }
    // An empty array gives an empty string, without reading its pointer.
    std::u16string Tooltip(uint32_t frame) {
        TArray<wchar> coded;
        DnStatTestGetTooltip(frame, &coded);
        return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
    }

    DnStatWorld m_world;
};

// The expected tooltip built piece by piece as the texts say.
std::u16string DnStatPieces(const std::vector<std::u16string>& pieces) {
    std::u16string text;
    // The first piece stands alone; before a later one goes text 2 as the separator. Pieces a, b,
    // c give a, text 2, b, text 2, c.
    for (const std::u16string& piece : pieces)
        text =
            text.empty() ? piece : std::u16string(TextConcat(TextConcatId(text.c_str(), 2), piece.c_str()));
    return text;
}

} // namespace

TEST_F(DnStatTest, TooltipAndConnectionStateByMeasurement) {
    struct Case {
        const char* name;
        uint32_t last, average, bytes;
        uint32_t state;
        unsigned amountText; // 0: no download line
        uint32_t amount1, amount2;
    };
    // The states change at a last latency of 250 and 750; 749 stays fair although its average is
    // 800. Amounts are whole kilobytes: 1000 * 1024 - 1 bytes give 999 in text 47336. From 1000
    // on, text 47337 takes thousands and tenths, cut and not rounded: 0xFFFFFFFF bytes are 4194303
    // kilobytes, so 4194 and 303 / 100 = 3.
    static const Case s_cases[] = {
        {"nothing measured", 0, 0, 0, DN_STAT_NONE, 0, 0, 0},
        {"good", 249, 100, 0, DN_STAT_GOOD, 0, 0, 0},
        {"250 is fair", 250, 100, 0, DN_STAT_FAIR, 0, 0, 0},
        {"749 is fair", 749, 800, 0, DN_STAT_FAIR, 0, 0, 0},
        {"750 is poor", 750, 100, 0, DN_STAT_POOR, 0, 0, 0},
        {"an average alone counts as measured", 0, 40, 0, DN_STAT_GOOD, 0, 0, 0},
        {"under a kilobyte", 0, 0, 1023, DN_STAT_NONE, 47336, 0, 0},
        {"999 kilobytes", 0, 0, 1000 * 1024 - 1, DN_STAT_NONE, 47336, 999, 0},
        {"1.0 of a thousand", 0, 0, 1000 * 1024, DN_STAT_NONE, 47337, 1, 0},
        {"5.1 of a thousand", 300, 0, 5100 * 1024, DN_STAT_FAIR, 47337, 5, 1},
        {"the largest count", 0, 0, 0xFFFFFFFF, DN_STAT_NONE, 47337, 4194, 3},
    };
    InContext([] {
        for (const Case& c : s_cases) {
            SCOPED_TRACE(c.name);
            // A state the builder failed to write would stay 99 and fail the comparison below.
            uint32_t state = 99;
            const std::u16string text = DnStatBuildTooltip(17, c.last, c.average, nullptr, c.bytes, &state);
            EXPECT_EQ(state, c.state);
            std::vector<std::u16string> pieces = {TextFormat(47357, TEXT_PARAM_NUM1, 17u)};
            // One non-zero value is enough for the latency line, and both numbers are then shown,
            // a zero included.
            if (c.last || c.average)
                pieces.push_back(TextFormat(47339, TEXT_PARAM_NUM1, c.last, TEXT_PARAM_NUM1 + 1, c.average));
            if (c.amountText) {
                const std::u16string amount =
                    c.amountText == 47336
                        ? TextFormat(47336, TEXT_PARAM_NUM1, c.amount1)
                        : TextFormat(47337, TEXT_PARAM_NUM1, c.amount1, TEXT_PARAM_NUM1 + 1, c.amount2);
                pieces.push_back(TextFormat(8, TEXT_PARAM_SEGMENT1, amount.c_str()));
            }
            EXPECT_EQ(text, DnStatPieces(pieces));
        }
    });
}

TEST_F(DnStatTest, TheServerAddressIsShownWithoutItsPort) {
    const uint8_t address[24] = {2, 0, 0x17, 0xE0, 10, 0, 0, 7};
    InContext([&] {
        uint32_t state = 0;
        const std::u16string text = DnStatBuildTooltip(5, 0, 0, address, 0, &state);
        const std::u16string expected =
            DnStatPieces({TextFormat(47357, TEXT_PARAM_NUM1, 5u),
                          TextFormat(47338, TEXT_PARAM_STR1, (const wchar*)u"10.0.0.7")});
        EXPECT_EQ(text, expected);
    });
}

TEST_F(DnStatTest, TheFrameTakesItsLatencyEverySecond) {
    const uint32_t frame = Status();
    EXPECT_EQ(DnStatTestGetState(frame).connection, DN_STAT_NONE);
    EXPECT_TRUE(FrameHasTooltip(frame));
    m_world.last = 750;
    m_world.average = 500;
    // Eleven steps of 100 ms pass the one-second mark, so the values set above are taken once
    // before the check.
    for (unsigned ms = 0; ms < 1100; ms += 100) Pass(100);
    EXPECT_EQ(DnStatTestGetState(frame).connection, DN_STAT_POOR);
    std::u16string expected;
    InContext([&] {
        expected = DnStatPieces({TextFormat(47357, TEXT_PARAM_NUM1, 17u),
                                 TextFormat(47339, TEXT_PARAM_NUM1, 750u, TEXT_PARAM_NUM1 + 1, 500u)});
    });
    EXPECT_EQ(Tooltip(frame), expected);
}

TEST_F(DnStatTest, OneOutstandingRequestShowsTheIconAtLeastThreeSeconds) {
    const uint32_t frame = Status();
    Pass(16);
    EXPECT_FALSE(IconShown(frame));
    EXPECT_TRUE(m_world.calls.empty());

    m_world.busy = 1;
    Pass(16);
    // Busy for a single pass: from here the icon stays up on its minimum time alone.
    m_world.busy = 0;
    EXPECT_TRUE(IconShown(frame));
    EXPECT_EQ(m_world.calls, (std::vector<std::string>{"begin"}));
    unsigned ms = 0;
    // The 10000 ms limit ends the loop should the icon stay up; the upper bound below then fails
    // instead of the test hanging.
    while (IconShown(frame) && ms < 10000) {
        Pass(16);
        ms += 16;
    }
    // Time moves in steps of 16 ms, so three seconds are first reached after 188 passes, at 3008
    // ms. The bounds leave room for a step or so either way.
    EXPECT_GE(ms, 2990u);
    EXPECT_LE(ms, 3050u);
    EXPECT_EQ(m_world.calls, (std::vector<std::string>{"begin", "end"}));
    EXPECT_EQ(DnStatTestGetState(frame).tracking, 0u);
}

TEST_F(DnStatTest, ProgressKeepsTheIconAndTheTooltipCounts) {
    const uint32_t frame = Status();
    m_world.busy = 1;
    Pass(16);
    m_world.busy = 0;
    // Bytes keep arriving every second for five seconds: the icon stays.
    for (unsigned second = 1; second <= 5; ++second) {
        // No request is outstanding any more, so the growing byte count is what renews the three
        // seconds. Without that the icon would go during the fourth second.
        m_world.bytes = second * 100 * 1024;
        for (unsigned ms = 0; ms < 1000; ms += 100) {
            Pass(100);
            EXPECT_TRUE(IconShown(frame));
        }
    }
    std::u16string expected;
    InContext([&] {
        expected =
            DnStatPieces({TextFormat(47357, TEXT_PARAM_NUM1, 17u),
                          TextFormat(8, TEXT_PARAM_SEGMENT1, TextFormat(47336, TEXT_PARAM_NUM1, 500u))});
    });
    EXPECT_EQ(Tooltip(frame), expected);
    // The count now stands still at 500 kilobytes; 3500 ms outlast the three seconds.
    for (unsigned ms = 0; ms < 3500; ms += 100) Pass(100);
    EXPECT_FALSE(IconShown(frame));
    EXPECT_EQ(m_world.calls, (std::vector<std::string>{"begin", "end"}));
}

TEST_F(DnStatTest, DisabledHidesTheIconAtTheNextStepAndStartsNoTracker) {
    const uint32_t frame = Status();
    m_world.busy = 1;
    Pass(16);
    ASSERT_TRUE(IconShown(frame));
    InContext([] { DnStatSetEnabled(0); });
    // Disabling ends the tracker inside the call, before a frame runs, while the icon waits for
    // the next pass.
    EXPECT_EQ(m_world.calls, (std::vector<std::string>{"begin", "end"}));
    Pass(16);
    EXPECT_FALSE(IconShown(frame));
    for (unsigned pass = 0; pass < 10; ++pass) {
        // Both reasons to show the icon hold here, a request outstanding and bytes arriving, and
        // being disabled outweighs them.
        m_world.bytes += 4096;
        Pass(16);
        EXPECT_FALSE(IconShown(frame));
    }
    EXPECT_EQ(m_world.calls, (std::vector<std::string>{"begin", "end"}));
    // Enabled again while the request is still outstanding: a new tracker and the icon.
    InContext([] { DnStatSetEnabled(1); });
    Pass(16);
    EXPECT_TRUE(IconShown(frame));
    EXPECT_EQ(m_world.calls, (std::vector<std::string>{"begin", "end", "begin"}));
}

TEST_F(DnStatTest, ATrackerLeftByADestroyedFrameEndsAtTheNextFramesFirstQuietStep) {
    const uint32_t first = Status();
    m_world.busy = 1;
    Pass(16);
    ASSERT_EQ(m_world.calls, (std::vector<std::string>{"begin"}));
    InContext([&] { FrameDestroy(first); });
    m_world.busy = 0;
    Pass(16);
    EXPECT_EQ(m_world.calls, (std::vector<std::string>{"begin"})); // no frame: the tracker runs on

    // The new frame did not begin this tracker, yet it ends it: the running tracker is remembered
    // outside the frame.
    const uint32_t second = Status();
    Pass(16);
    EXPECT_FALSE(IconShown(second));
    EXPECT_EQ(m_world.calls, (std::vector<std::string>{"begin", "end"}));
    EXPECT_EQ(DnStatTestGetState(second).tracking, 0u);
}
