// FrameProcessTest.cpp: smoothing of the frame time, passes in which no time passed, the order of a
// rendered frame, what a minimised window draws when it comes back, window and DPI changes, and the
// broadcasts of posted records, the on-screen keyboard and the input method's language.
#include "Engine/Frame/Tests/FrameTestHarness.h"

#include <cstring>

using FrameProcess = FrameTest;

TEST_F(FrameProcess, ShortStepsAreSmoothedAndTheCarryKeepsTheTotal) {
    const uint32_t frame = Create();
    FrameSubscribeMsg(frame, FRAME_MSG_TIME_STEP);
    std::vector<FrameMsgTimeStep> steps;
    On(frame, FRAME_MSG_TIME_STEP, [&steps](const FrameMsgHdr*, uintptr_t msg, void*) {
        steps.push_back(*(const FrameMsgTimeStep*)msg);
        return 0;
    });
    RunPass(16);
    ASSERT_EQ(steps.size(), 1u);
    EXPECT_FLOAT_EQ(steps[0].smoothed, 0.02825f); // 0.03 + (0.016 - 0.03) * 0.125
    EXPECT_FLOAT_EQ(steps[0].raw, 0.016f);
    RunPass(300); // a long step passes through with the carry of -0.01225
    EXPECT_FLOAT_EQ(steps[1].smoothed, 0.3f - 0.01225f);
    RunPass(300); // which it used up
    EXPECT_FLOAT_EQ(steps[2].smoothed, 0.3f);
    RunPass(16); // the average did not move over the long steps
    EXPECT_FLOAT_EQ(steps[3].smoothed, 0.02825f + (0.016f - 0.02825f) * 0.125f);

    // Equal steps settle on their length, and the smoothed total keeps up with the real one.
    double smoothed = 0, raw = 0;
    for (unsigned i = 0; i < 200; ++i) {
        RunPass(16);
        smoothed += steps.back().smoothed;
        raw += steps.back().raw;
    }
    EXPECT_NEAR(steps.back().smoothed, 0.016f, 1e-5);
    EXPECT_NEAR(smoothed + steps[3].smoothed, raw + steps[3].raw, 1e-4);
}

TEST_F(FrameProcess, APassWithoutTimeDoesNothing) {
    OpenWindow();
    const uint32_t frame = Create();
    for (unsigned msgId : {FRAME_MSG_TIME_STEP, FRAME_MSG_UPDATE, FRAME_MSG_PREPARE, FRAME_MSG_POST_RENDER})
        FrameSubscribeMsg(frame, msgId);
    std::vector<float> smoothed;
    On(frame, FRAME_MSG_TIME_STEP, [&smoothed](const FrameMsgHdr*, uintptr_t msg, void*) {
        smoothed.push_back(((const FrameMsgTimeStep*)msg)->smoothed);
        return 0;
    });
    FrameSetTimer(frame, 1, 0);
    FrameDestroy(Create());
    LogClear();
    DeviceLog();
    RunPass(0);
    EXPECT_EQ(Log(), "");       // no time step, no timer, no frame
    EXPECT_EQ(DeviceLog(), ""); // nothing drawn
    EXPECT_EQ(Create(), 4u);    // and no id freed
    RunPass(16);
    const std::string log = Log();
    for (const char* part : {"TIME_STEP", "UPDATE", "TIMER", "PREPARE", "POST_RENDER"})
        EXPECT_NE(log.find(part), std::string::npos) << part;

    // Not even with a carry to pay back: the smoothing goes on as if the pass had not been.
    RunPass(0);
    RunPass(16);
    ASSERT_EQ(smoothed.size(), 2u);
    const float carry = 0.016f - smoothed[0];
    const float average = smoothed[0] + (0.016f - smoothed[0]) * 0.125f;
    EXPECT_FLOAT_EQ(smoothed[1], average + carry * 0.125f);
}

TEST_F(FrameProcess, ARenderedFrameRunsItsStepsInOrder) {
    OpenWindow();
    const uint32_t frame = Create();
    for (unsigned msgId : {FRAME_MSG_UPDATE, FRAME_MSG_PREPARE, FRAME_MSG_POST_RENDER})
        FrameSubscribeMsg(frame, msgId);
    FrameSetTimer(frame, 5, 0);
    TraceSteps();
    LogClear();
    RunPass(16);
    EXPECT_EQ(Log(), "#1, 2 UPDATE 0.02825 0.016, #2, 2 TIMER 5 0.016, #3, #4, #5, "
                     "2 GET_INSETS, 2 MEASURE, 2 GET_INSETS, 2 RECT_CHANGED, #6, #7, #8, dev:Validate, #9, "
                     "2 PREPARE 0.02825, #10, #11, dev:SetCursor, #12, dev:Clear, #13, dev:SetViewport, "
                     "dev:SetViewport, #14, #15, #16, "
                     "2 POST_RENDER, #17, "
                     "dev:EndFrame, #18");
    RunPass(16); // the target is cleared only after the window changed
    EXPECT_EQ(Log().find("dev:Clear"), std::string::npos);
}

TEST_F(FrameProcess, TheFirstFrameAfterAMinimiseGetsTheTimeSinceUpToASecond) {
    OpenWindow();
    const uint32_t frame = Create();
    FrameSubscribeMsg(frame, FRAME_MSG_PREPARE);
    std::vector<float> prepared;
    On(frame, FRAME_MSG_PREPARE, [&prepared](const FrameMsgHdr*, uintptr_t msg, void*) {
        prepared.push_back(*(const float*)msg);
        return 0;
    });
    RunPass(300);
    ASSERT_EQ(prepared.size(), 1u);
    EXPECT_FLOAT_EQ(prepared[0], 0.3f);
    struct Case {
        unsigned passes; // of 300 ms while minimised
        float prepare;
    };
    static const Case cases[] = {{2, 0.6f}, {5, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.passes);
        prepared.clear();
        DeviceLog();
        InjectSize(0, 0);
        for (unsigned i = 0; i < c.passes; ++i) RunPass(300);
        EXPECT_EQ(DeviceLog(), "");
        EXPECT_TRUE(prepared.empty());
        InjectSize(1024, 768);
        RunPass(300); // its own step is not added: the window came back in its queue
        ASSERT_EQ(prepared.size(), 1u);
        EXPECT_FLOAT_EQ(prepared[0], c.prepare);
        EXPECT_EQ(DeviceLog(), "Validate Clear SetViewport SetViewport EndFrame");
    }
}

TEST_F(FrameProcess, WindowAndDpiChanges) {
    const uint32_t frame = Create();
    FrameSubscribeMsg(frame, FRAME_MSG_SCREEN_SIZE);
    LogClear();
    DeviceLog();
    RunPass(16);
    EXPECT_EQ(DeviceLog(), ""); // no window: nothing to draw into
    InjectSize(1280, 1024);
    RunPass(16);
    EXPECT_EQ(Log(), "2 SCREEN_SIZE, 2 GET_INSETS, 2 MEASURE, 2 GET_INSETS, 2 RECT_CHANGED");
    // The first drawn frame shows the cursor; the root's viewport is set, then the whole screen's again.
    EXPECT_EQ(DeviceLog(), "Validate SetCursor Clear SetViewport SetViewport EndFrame");
    RunPass(16);
    EXPECT_EQ(DeviceLog(), "Validate SetViewport SetViewport EndFrame");
    InjectDpi(144, 144); // the same screen: the root is recomputed but nothing is broadcast
    RunPass(16);
    EXPECT_EQ(Log(), "2 GET_INSETS, 2 MEASURE, 2 GET_INSETS, 2 RECT_CHANGED"); // every frame laid out again
    EXPECT_EQ(DeviceLog(), "Validate Clear SetViewport SetViewport EndFrame");
    InjectSize(0, 0);
    InjectDpi(96, 96); // minimised: the DPI waits for the window
    RunPass(16);
    EXPECT_EQ(DeviceLog(), "");
    InjectSize(0, 0); // a second invalid size while minimised changes nothing
    RunPass(16);
    EXPECT_FALSE(s_rootFromWindow);
}

TEST_F(FrameProcess, PostedRecordsAndInputNewsAreBroadcast) {
    const uint32_t frame = Create();
    for (unsigned msgId : {FRAME_MSG_POSTED, FRAME_MSG_OSK_DISMISSED, FRAME_MSG_IME_LANGUAGE})
        FrameSubscribeMsg(frame, msgId);
    std::string posted;
    On(frame, FRAME_MSG_POSTED, [&posted](const FrameMsgHdr*, uintptr_t msg, void*) {
        const FrameMsgPosted* record = (const FrameMsgPosted*)msg;
        posted.assign((const char*)record->data, record->bytes);
        return 0;
    });
    LogClear();
    InContext([this] { EventPost(m_context, 7, 3, "abc", 3); });
    Inject(EVENT_OSK_DISMISSED, nullptr, 0);
    RunPass(0);
    EXPECT_EQ(Log(), "2 POSTED 3 7 3, 2 OSK_DISMISSED");
    EXPECT_EQ(posted, "abc");

    // The input method's language: a change is broadcast; simplified Chinese from the input-method layer
    // (source 0) sets two device metrics once.
    struct Case {
        uint32_t source, status, language;
        const char* log;
        const char* device;
    };
    static const Case cases[] = {
        {1, 1, 3, "2 IME_LANGUAGE 0 3", ""},
        {0, 1, 3, "", "GetModeMetric SetMetric SetMetric"},
        {0, 2, 3, "", "GetModeMetric"},
        {0, 1, 4, "2 IME_LANGUAGE 3 4", ""},
    };
    FrameKeySetImeLanguage(0);
    DeviceLog();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.language);
        const uint32_t data[3] = {c.source, c.status, c.language};
        Inject(EVENT_IME_STATUS, data, sizeof(data));
        RunPass(0);
        EXPECT_EQ(Log(), c.log);
        EXPECT_EQ(DeviceLog(), c.device);
    }
    EXPECT_EQ(GrDeviceGetModeMetric(m_device, 0, 2), 1u);
    EXPECT_EQ(GrDeviceGetModeMetric(m_device, 0, 5), 0u);
}

TEST_F(FrameProcess, WrongEventSizesAssert) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    const uint32_t half = 0;
    for (unsigned id : {EVENT_SIZE, EVENT_DPI}) {
        SCOPED_TRACE(id);
        EXPECT_DEATH(
            {
                Inject(id, &half, sizeof(half));
                RunPass(0);
            },
            "hdr.bytes == sizeof\\(\\*data\\)");
    }
}
