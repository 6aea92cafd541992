// GrDeviceSettingsTest.cpp: modes, metrics and their change bits, failed updates, the haze stack, the
// viewport's bounds, render targets, constants and the service routines the back end reads them with.
#include "Engine/Gr/Tests/GrTestSupport.h"

#include "Engine/Gr/DdiServiceLocal.h"
#include "Engine/Gr/GrDeviceLocal.h"

using GrDeviceSettings = GrDeviceFixture;

namespace {

uint32_t Pending(HGrDevice device) {
    return GrDeviceResolve(device)->m_pending;
}

// The device with its creation's settings sent, in mode 2.
void Settle(HGrDevice device) {
    GrDeviceSetMode(device, 2);
    ASSERT_EQ(GrDeviceValidate(device), 1u);
    ASSERT_EQ(Pending(device), 0u);
}

} // namespace

TEST_F(GrDeviceSettings, MetricChangeBitsOnlyForTheCurrentMode) {
    struct Case {
        unsigned mode;
        unsigned metric;
        uint32_t bits;
    };
    const Case cases[] = {
        {2, 16, 0x80000 | 0x2000 | 0x400}, // borderless: the window's frame, size and position
        {0, 16, 0},                        // another mode: stored, no bit
        {2, 0, 0x1},
        {2, 7, 0x400},
        {2, 15, 0x800},
        {2, 17, 0}, // reported by the back end only
        {2, 25, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.metric);
        Settle(m_device);
        GrDeviceSetMetric(m_device, c.mode, c.metric, 5);
        EXPECT_EQ(Pending(m_device), c.bits);
        EXPECT_EQ(GrDeviceGetModeMetric(m_device, c.mode, c.metric), 5u);
    }
}

TEST_F(GrDeviceSettings, ModesAndMetricsAsReadBack) {
    EXPECT_EQ(GrDeviceGetMode(m_device), (unsigned)GR_MODES);
    EXPECT_EQ(GrDeviceGetMetric(m_device, 9), 0u); // no mode yet
    Settle(m_device);
    EXPECT_EQ(GrDeviceGetMetric(m_device, 9), 3u);  // shader quality 3 from creation
    EXPECT_EQ(GrDeviceGetMetric(m_device, 12), 0u); // never reported
    GrDeviceSetMode(m_device, 2);                   // the same mode: the mask stays
    EXPECT_EQ(Pending(m_device), 0u);
    GrDeviceSetMode(m_device, 0);
    EXPECT_EQ(Pending(m_device), GR_CHANGE_ALL);
}

TEST_F(GrDeviceSettings, AFailedUpdateResendsTheSameMask) {
    Settle(m_device);
    GrDeviceSetMetric(m_device, 2, 3, 60);
    DdiRecordSetStatus(DDI_CMD_UPDATE_DEVICE, 7);
    EXPECT_EQ(GrDeviceValidate(m_device), 0u);
    EXPECT_EQ(Pending(m_device), 0x10u);
    DdiRecordSetStatus(DDI_CMD_UPDATE_DEVICE, 0);
    DdiRecordClearCalls();
    EXPECT_EQ(GrDeviceValidate(m_device), 1u);
    EXPECT_EQ(RecordedText(), "--\nUPDATE_DEVICE 0x00000010\n");
    EXPECT_EQ(Pending(m_device), 0u);
}

TEST_F(GrDeviceSettings, HazePushSetPopRestoresTheBackEndsValues) {
    Settle(m_device);
    const uint32_t grey = 0xFF808080, red = 0xFFFF0000;
    GrDeviceSetHaze(m_device, &grey, 10, 100);
    GrDeviceSetHazeHeight(m_device, 1, 2);
    GrDevicePushHaze(m_device);
    GrDeviceSetHaze(m_device, &red, 5, 50);
    GrDeviceSetHazeHeight(m_device, 3, 4);
    GrDevicePopHaze(m_device);
    DdiRecordClearCalls();
    GrDeviceFlush(m_device);
    const std::string text = RecordedText();
    // Outside a frame each waits for the update (applyNow 0) and raises the haze bit.
    EXPECT_NE(text.find("SET_HAZE 0xffff0000 5 50 0x00000000\n"
                        "SET_HAZE_HEIGHT 3 4 0x00000000\n"
                        "SET_HAZE 0xff808080 10 100 0x00000000\n"
                        "SET_HAZE_HEIGHT 1 2 0x00000000\n"
                        "UPDATE_DEVICE 0x00000040\n"),
              std::string::npos)
        << text;
    // Inside a frame they apply at once.
    GrDeviceSetHaze(m_device, &red, 1, 2);
    DdiRecordClearCalls();
    GrDeviceFlush(m_device);
    EXPECT_NE(RecordedText().find("SET_HAZE 0xffff0000 1 2 0x00000001\n"), std::string::npos);
}

TEST_F(GrDeviceSettings, ViewportUpToOneIsAccepted) {
    const MathRect whole = {0, 0, 1.0f, 1.0f};
    GrDeviceSetViewport(m_device, &whole);
    EXPECT_EQ(Pending(m_device) & 0x40000, 0x40000u);
}

TEST_F(GrDeviceSettings, RenderTargetKeepsTheSubFrameUntilBackToTheBackBuffer) {
    const uint32_t green = 0xFF00FF00;
    HGrTexture target = GrTextureCreateColorEx(&green, 0);
    GrDeviceSetRenderTarget(m_device, target, 1, nullptr);
    EXPECT_TRUE(GrDeviceResolve(m_device)->InSubFrame());
    const uint32_t colour = 0;
    GrDeviceClear(m_device, 2, &colour);
    DdiRecordClearCalls();
    GrDeviceSetRenderTarget(m_device, nullptr, 1, nullptr);
    // Only the back-buffer change stopped it: the switch to the texture and the clear went out first, then
    // the switch back.
    EXPECT_FALSE(GrDeviceResolve(m_device)->InSubFrame());
    const uint32_t id = GrTextureGetDdiId(target);
    char expected[200];
    snprintf(expected, sizeof(expected),
             "--\nSET_RENDER_TARGET 0x%08x 0xffffffff 0x00000001\nCLEAR 0x00000002 0x00000000\n"
             "--\nSET_RENDER_TARGET 0xffffffff 0xffffffff 0x00000001\n",
             id);
    EXPECT_EQ(RecordedText(), expected);
    // The back end marked the texture it was given as built.
    const uint32_t* words = nullptr;
    ASSERT_GT(DdiIdGetWords(GrDeviceResolve(m_device)->m_id, DDI_TEXTURE, &words), id / 32);
    EXPECT_TRUE(words[id / 32] >> (id % 32) & 1);
    // Releasing the texture tells the context that built it.
    HandleClose(target);
    DdiRecordClearCalls();
    GrDeviceEndFrame(m_device);
    EXPECT_EQ(RecordedCmds()[0].words, (std::vector<uint32_t>{16, DDI_CMD_RELEASE, DDI_TEXTURE, id}));
}

TEST_F(GrDeviceSettings, ServiceRoutinesReadAndReportSettings) {
    const uint32_t context = GrDeviceResolve(m_device)->m_id;
    const float value[4] = {1, 2, 3, 4};
    GrDeviceSetConstant(m_device, 2, value);
    uint32_t count = 0;
    const float* constants = nullptr;
    DdiDeviceGetConstants(context, &count, &constants);
    ASSERT_EQ(count, 3u);
    EXPECT_EQ(constants[0], 0.0f);
    EXPECT_EQ(constants[8 + 3], 4.0f);

    EXPECT_STREQ(DdiDeviceGetTitle(context), "Untitled");
    GrDeviceSetTitle(m_device, u"Welt \u00e4");
    EXPECT_STREQ(DdiDeviceGetTitle(context), "Welt \xc3\xa4");

    uint32_t mode = 9;
    EXPECT_EQ(DdiDeviceGetMode(context, &mode), 0u);
    DdiDeviceSetMode(context, 0, 1);
    EXPECT_EQ(DdiDeviceGetMode(context, &mode), 1u);
    EXPECT_EQ(mode, 0u);
    EXPECT_EQ(Pending(m_device), GR_CHANGE_ALL);
    GrDeviceValidate(m_device);
    DdiDeviceSetModeMetric(context, 0, 23, 4096, 1); // the back end may set the texture limits
    EXPECT_EQ(Pending(m_device), 0u);
    DdiDeviceSetModeMetric(context, 0, 10, 1024, 0); // without notification: no bit
    EXPECT_EQ(Pending(m_device), 0u);
    int32_t metric = 0;
    EXPECT_EQ(DdiDeviceGetMetric(context, 23, &metric), 1u);
    EXPECT_EQ(metric, 4096);
    EXPECT_EQ(DdiDeviceGetMetric(context, 12, &metric), 0u);

    DdiDeviceNotifyReset(context);
    EXPECT_EQ(GrDeviceGetRecreateCount(m_device), 1u);
    DdiRecordClearCalls();
    GrDeviceEndFrame(m_device);
    EXPECT_NE(RecordedText().find("PRESENT 0x00000001\n"), std::string::npos);
    DdiRecordClearCalls();
    GrDeviceEndFrame(m_device);
    EXPECT_NE(RecordedText().find("PRESENT 0x00000000\n"), std::string::npos);
}

TEST_F(GrDeviceSettings, DebugModeSwitchesTheOverlayAndTintsClears) {
    GrDeviceSetDebugMode(m_device, 2);
    EXPECT_EQ(GrDeviceGetDebugMode(m_device), 2u);
    const uint32_t colour = 0xFFFFFFFF;
    GrDeviceClear(m_device, 2, &colour);
    GrDeviceSetDebugMode(m_device, 1);
    DdiRecordClearCalls();
    GrDeviceFlush(m_device);
    EXPECT_EQ(RecordedText(), "--\nSHOW_PERF_HUD 0x00000001\n--\nCLEAR 0x00000003 0x00000080\n");
}

using GrDeviceSettingsDeathTest = GrDeviceFixture;

TEST_F(GrDeviceSettingsDeathTest, ArgumentChecksAssert) {
    const MathRect over = {0, 0, 1.01f, 1.0f};
    EXPECT_DEATH(GrDeviceSetViewport(m_device, &over), "viewport.x1 <= 1");
    EXPECT_DEATH(GrDevicePopHaze(m_device), "m_count");
    EXPECT_DEATH(GrDeviceSetMetric(m_device, 3, 0, 0), "mode < GR_MODES");
    EXPECT_DEATH(GrDeviceSetMetric(m_device, 0, 26, 0), "metric < GR_METRICS");
    EXPECT_DEATH(GrDeviceSetMetric(m_device, 0, GR_METRIC_TEXTURE_MAX_CX, 0), "GR_METRIC_TEXTURE_MAX_CX");
    EXPECT_DEATH(GrDeviceSetRenderTarget(m_device, nullptr, 0, nullptr), "texture \\|\\| useDepthBuffer");
    EXPECT_DEATH(GrDeviceSetDebugMode(m_device, GR_DEBUGS), "debugMode < GR_DEBUGS");
}
