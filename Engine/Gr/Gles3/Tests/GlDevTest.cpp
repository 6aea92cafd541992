// GlDevTest.cpp: the GL ES 3 device headless (SDL's dummy driver, EGL's surfaceless platform, Mesa's
// software rasteriser): creation, the surface a settings update makes, clear, read-back, present, a
// surface that cannot be made, window events during an update, and the stored light and haze.
#include "Engine/Gr/Gles3/Tests/GlTestSupport.h"

#include <cmath>
#include <thread>

using namespace IGles3;

namespace {

// What the read-back handed its conversion.
struct ReadBack {
    uint32_t format = 0, pitch = 0;
    GrImageDims size = {};
    std::vector<uint8_t> pixels;
};
ReadBack s_readBack;

// Passed as the conversion callback of a read-back. It ignores the destination and copies the
// source, as the pointer need not stay valid after the call. A 640 by 480 frame with a pitch of
// 2560 gives 1228800 bytes.
void KeepReadBack(void*, uint32_t, const GrImageDims*, const void* sourceBits, uint32_t sourceFormat,
                  const GrImageDims* sourceSize, uint32_t sourcePitch) {
    s_readBack.format = sourceFormat;
    s_readBack.pitch = sourcePitch;
    s_readBack.size = *sourceSize;
    const uint8_t* bytes = (const uint8_t*)sourceBits;
    s_readBack.pixels.assign(bytes, bytes + (size_t)sourcePitch * sourceSize->height);
}

uint32_t ReadBackNow(uint32_t contextIndex) {
    // Cleared first, so a refused read-back leaves an empty record and not the previous frame.
    s_readBack = ReadBack{};
    DdiCmdReadBackBuffer cmd = MakeCmd<DdiCmdReadBackBuffer>(DDI_CMD_READ_BACK_BUFFER);
    cmd.convert = DdiAddrOf((const void*)&KeepReadBack);
    cmd.format = GR_FORMAT_ABGR8888;
    return SendCmd(contextIndex, cmd);
}

// Rows of the last read-back (top first) whose every pixel is r, g, b, a.
unsigned RowsOf(uint32_t first, uint32_t end, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    // The range excludes end. With a width of 0 every row would count as matching, so a successful
    // ReadBackNow must come first.
    unsigned rows = 0;
    for (uint32_t y = first; y < end; ++y) {
        bool same = true;
        for (uint32_t x = 0; x < s_readBack.size.width && same; ++x) {
            const uint8_t* p = &s_readBack.pixels[(size_t)y * s_readBack.pitch + x * 4];
            same = p[0] == r && p[1] == g && p[2] == b && p[3] == a;
        }
        rows += same;
    }
    return rows;
}

// Wrapped entries: the originals and what the wrappers counted.
decltype(GlApi::eglSwapBuffers) s_swap;
unsigned s_swaps;
decltype(GlApi::eglCreatePbufferSurface) s_createPbuffer;
// s_pbufferFailures counts down: it is the number of coming surface creations that CountPbuffer
// refuses. s_pbuffers counts attempts, refused ones included.
unsigned s_pbuffers, s_pbufferFailures;
decltype(GlApi::glFlush) s_flush;
unsigned s_flushes;

EGLBoolean CountSwap(EGLDisplay display, EGLSurface surface) {
    ++s_swaps;
    return s_swap(display, surface);
}
void CountFlush() {
    ++s_flushes;
    s_flush();
}
EGLSurface CountPbuffer(EGLDisplay display, EGLConfig config, const EGLint* attributes) {
    ++s_pbuffers;
    if (s_pbufferFailures) {
        --s_pbufferFailures;
        return EGL_NO_SURFACE;
    }
    return s_createPbuffer(display, config, attributes);
}

class GlDevice : public GlDeviceFixture {
protected:
    void SetUp() override {
        GlDeviceFixture::SetUp();
        // The wrappers go in before any Update, so the first surface of each test is counted.
        s_swap = g_glApi.eglSwapBuffers;
        g_glApi.eglSwapBuffers = CountSwap;
        s_createPbuffer = g_glApi.eglCreatePbufferSurface;
        g_glApi.eglCreatePbufferSurface = CountPbuffer;
        s_flush = g_glApi.glFlush;
        g_glApi.glFlush = CountFlush;
        s_swaps = s_pbuffers = s_pbufferFailures = s_flushes = 0;
    }
};

} // namespace

TEST(GlDeviceCreate, AdaptersAndModes) {
    DdiServiceTable services = FakeServices();
    g_core = FakeCore{};
    DdiCmdCreateContext create = MakeCmd<DdiCmdCreateContext>(DDI_CMD_CREATE_CONTEXT);
    create.services = DdiAddrOf(&services);
    create.adapter = 1;
    EXPECT_EQ(SendCmd(2, create), DDI_STATUS_NO_ADAPTER);
    // A destroy is answered with OK even after a refused creation, and the same context index can
    // be used again.
    EXPECT_EQ(SendCmd(2, MakeCmd<DdiCmd>(DDI_CMD_DESTROY_CONTEXT)), DDI_STATUS_OK);
    create.adapter = 0;
    EXPECT_EQ(SendCmd(2, create), DDI_STATUS_OK);
    EXPECT_EQ(IGlDdiGetContext(2)->caps, CAPS);
    EXPECT_EQ(IGlDdiGetContext(2)->devMode, 2u);
    EXPECT_EQ(SendCmd(2, MakeCmd<DdiCmd>(DDI_CMD_DESTROY_CONTEXT)), DDI_STATUS_OK);
    EXPECT_FALSE(IGlDdiGetContext(2));

    uint32_t caps = 0;
    DdiCmdGetAdapter adapter = MakeCmd<DdiCmdGetAdapter>(DDI_CMD_GET_ADAPTER);
    // The capability query accepts an adapter index that creation would refuse.
    adapter.adapter = 3;
    adapter.flags = DdiAddrOf(&caps);
    EXPECT_EQ(SendCmd(0, adapter), DDI_STATUS_OK);
    // Written as a number, so a change to CAPS shows up here.
    EXPECT_EQ(caps, 0x07B3C1F1u);
    DdiCmdGetDisplayMode mode = MakeCmd<DdiCmdGetDisplayMode>(DDI_CMD_GET_DISPLAY_MODE);
    mode.mode = 0xFFFFFFFF; // past the window system's list
    EXPECT_EQ(SendCmd(0, mode), DDI_STATUS_NO_MODE);
}

TEST(GlDeviceCreate, MissingLibraryAnswers5AndIsDestroyedCleanly) {
    GlBindSetLibraries("libEGL-absent.so.1", nullptr);
    DdiServiceTable services = FakeServices();
    DdiCmdCreateContext create = MakeCmd<DdiCmdCreateContext>(DDI_CMD_CREATE_CONTEXT);
    create.services = DdiAddrOf(&services);
    EXPECT_EQ(SendCmd(3, create), DDI_STATUS_NO_API);
    // The core destroys a context whose creation failed; with no display that must not assert.
    EXPECT_EQ(SendCmd(3, MakeCmd<DdiCmd>(DDI_CMD_DESTROY_CONTEXT)), DDI_STATUS_OK);
    // Later tests in this process need the real libraries, so the names are put back and a load is
    // shown to work after the failed one.
    GlBindSetLibraries(nullptr, nullptr);
    EXPECT_TRUE(GlBindLoad());
}

TEST_F(GlDevice, UpdateMakesThePbufferAndReportsMetrics) {
    EXPECT_EQ(m_context->devSurface, EGL_NO_SURFACE);
    EXPECT_EQ(Update(0x2b8d), DDI_STATUS_OK);
    EXPECT_NE(m_context->devSurface, EGL_NO_SURFACE);
    EXPECT_EQ(s_pbuffers, 1u);
    EXPECT_EQ(m_context->surfaceWidth, 640);
    EXPECT_EQ(m_context->surfaceHeight, 480);
    // Metric 25 is reported for every mode, not just the one in use; the metrics checked below are
    // read for mode 2.
    for (uint32_t mode = 0; mode < GR_MODES; ++mode) EXPECT_EQ(g_core.Reported(mode, 25), 0x4000000);
    EXPECT_EQ(g_core.Reported(2, 19), (int64_t)0x07B3C1F1);
    EXPECT_EQ(g_core.Reported(2, 10), 640);
    EXPECT_EQ(g_core.Reported(2, 11), 480);
    EXPECT_GE(m_context->maxAnisotropy, 1.0f);
}

TEST_F(GlDevice, ClearReadsBackEverywhereAndAScissoredClearOnTop) {
    ASSERT_EQ(Update(0x2b8d), DDI_STATUS_OK);
    EXPECT_EQ(Clear(0xFF336699), DDI_STATUS_OK);
    ASSERT_EQ(ReadBackNow(CONTEXT), DDI_STATUS_OK);
    EXPECT_EQ(s_readBack.format, 24u);
    // 640 pixels of 4 bytes, with no padding between rows.
    EXPECT_EQ(s_readBack.pitch, 2560u);
    EXPECT_EQ(s_readBack.size.width, 640u);
    EXPECT_EQ(s_readBack.size.height, 480u);
    EXPECT_EQ(RowsOf(0, 480, 0x33, 0x66, 0x99, 0xFF), 480u);

    // GL's y axis points up: the top 100 rows are y 380 to 479.
    g_glApi.glEnable(GL_SCISSOR_TEST);
    g_glApi.glScissor(0, 380, 640, 100);
    // The clear keeps to the caller's scissor box. The read-back has its top row first, so GL's y
    // 380 to 479 come out as rows 0 to 99 and the other 380 rows keep the first colour.
    EXPECT_EQ(Clear(0xFF10C020), DDI_STATUS_OK);
    g_glApi.glDisable(GL_SCISSOR_TEST);
    ASSERT_EQ(ReadBackNow(CONTEXT), DDI_STATUS_OK);
    EXPECT_EQ(RowsOf(0, 100, 0x10, 0xC0, 0x20, 0xFF), 100u);
    EXPECT_EQ(RowsOf(100, 480, 0x33, 0x66, 0x99, 0xFF), 380u);
}

// Each present submits the frame: the pbuffer's swap does not, so the frames' commands would otherwise pile
// up in the driver until destroying the device renders them all.
TEST_F(GlDevice, PresentSubmitsEachFrameCountsFramesAndSkipsTheSwapWhenAsked) {
    ASSERT_EQ(Update(0x2b8d), DDI_STATUS_OK);
    EXPECT_EQ(m_context->frameCount, 1u);
    // A flag of 1 leaves out the swap, but the flush and the frame count go on.
    EXPECT_EQ(Present(1), DDI_STATUS_OK);
    EXPECT_EQ(s_swaps, 0u);
    EXPECT_EQ(s_flushes, 1u);
    EXPECT_EQ(m_context->frameCount, 2u);
    EXPECT_EQ(Present(0), DDI_STATUS_OK);
    EXPECT_EQ(s_swaps, 1u);
    EXPECT_EQ(s_flushes, 2u);
    EXPECT_EQ(m_context->frameCount, 3u);
    // One more frame would wrap the counter to 0; it goes to 1 instead.
    m_context->frameCount = 0xFFFFFFFF;
    EXPECT_EQ(Present(0), DDI_STATUS_OK);
    EXPECT_EQ(m_context->frameCount, 1u);
}

TEST_F(GlDevice, ASurfaceThatFailsOnceIsRefusedThenRecovered) {
    GrLogCapture log;
    s_pbufferFailures = 1;
    // The update answers OK although no surface was made; the failure shows in the commands that
    // need one.
    EXPECT_EQ(Update(0x2b8d), DDI_STATUS_OK);
    EXPECT_EQ(m_context->devSurface, EGL_NO_SURFACE);
    EXPECT_EQ(Clear(0xFF000000), DDI_STATUS_NO_ADAPTER);
    EXPECT_EQ(Present(0), DDI_STATUS_NO_ADAPTER);
    EXPECT_EQ(ReadBackNow(CONTEXT), DDI_STATUS_NO_ADAPTER);
    // This refusal makes no attempt at a surface: the count is only 2 after the next update, for
    // the failed creation and the retry.
    EXPECT_EQ(SendCmd(CONTEXT, MakeCmd<DdiCmd>(DDI_CMD_RECREATE_DEVICE)), DDI_STATUS_NO_ADAPTER);
    EXPECT_EQ(s_swaps, 0u);
    EXPECT_EQ(m_context->frameCount, 1u);
    // Four commands were refused above, yet the error is logged once.
    EXPECT_EQ(log.Count(LOG_ERROR, "without an EGL surface or context"), 1u);
    EXPECT_EQ(log.Count(LOG_ERROR, "surface creation failed"), 1u);

    // Any later update tries again, even one that carries no reset bit.
    EXPECT_EQ(Update(0), DDI_STATUS_OK);
    EXPECT_EQ(s_pbuffers, 2u);
    EXPECT_NE(m_context->devSurface, EGL_NO_SURFACE);
    EXPECT_EQ(Clear(0xFF000000), DDI_STATUS_OK);
    EXPECT_EQ(SendCmd(CONTEXT, MakeCmd<DdiCmd>(DDI_CMD_RECREATE_DEVICE)), DDI_STATUS_OK);
    EXPECT_EQ(s_pbuffers, 3u);
}

TEST_F(GlDevice, DisplayChangeDuringAnUpdateIsAppliedByTheNext) {
    ASSERT_EQ(Update(0x2b8d), DDI_STATUS_OK);
    // The hook captures nothing, so the context reaches it through a static.
    static IGles3::CContext* s_context;
    s_context = m_context;
    g_core.onGetMode = [] {
        // Removed before the event is sent, so the hook fires once and not again in later updates.
        g_core.onGetMode = nullptr;
        const GrWindowEvent event = {GR_WINDOW_EVENT_DISPLAY_CHANGE, 0, 0, nullptr};
        IGlDeviceWindowEvent(&event, s_context);
    };
    EXPECT_EQ(Update(0x10000), DDI_STATUS_OK);
    // The event arrived while an update was running, so it only left its bits in pendingMask and
    // the surface was not remade. The next update applies them even though its own mask is 0.
    EXPECT_EQ(m_context->pendingMask, 0x2005u);
    EXPECT_EQ(s_pbuffers, 1u);
    EXPECT_EQ(Update(0), DDI_STATUS_OK);
    EXPECT_EQ(m_context->pendingMask, 0u);
    EXPECT_EQ(s_pbuffers, 2u);

    // Outside an update the event applies the settings at once.
    const GrWindowEvent event = {GR_WINDOW_EVENT_DISPLAY_CHANGE, 0, 0, nullptr};
    IGlDeviceWindowEvent(&event, m_context);
    EXPECT_EQ(s_pbuffers, 3u);
}

TEST_F(GlDevice, ViewportAndClearWithDepthAndStencil) {
    ASSERT_EQ(Update(0x2b8d), DDI_STATUS_OK);
    DdiCmdSetViewport viewport = MakeCmd<DdiCmdSetViewport>(DDI_CMD_SET_VIEWPORT);
    // The aggregate replaces the whole command, so the size and type that MakeCmd filled in are
    // carried over. On a 640 by 480 surface, x from 0.25 to 0.75 gives 160 and a width of 320, and
    // y from 0.5 to 1 gives 240 and a height of 240. Fractions of y count from the bottom, as GL's
    // do.
    viewport = {viewport.bytes, viewport.type, 0.25f, 0.5f, 0.75f, 1.0f, 1};
    EXPECT_EQ(SendCmd(CONTEXT, viewport), DDI_STATUS_OK);
    GLint box[4] = {};
    g_glApi.glGetIntegerv(GL_VIEWPORT, box);
    EXPECT_EQ(box[0], 160);
    EXPECT_EQ(box[1], 240);
    EXPECT_EQ(box[2], 320);
    EXPECT_EQ(box[3], 240);
    DdiCmdClear clear = MakeCmd<DdiCmdClear>(DDI_CMD_CLEAR);
    clear.flags = 7;
    EXPECT_EQ(SendCmd(CONTEXT, clear), DDI_STATUS_OK);
    EXPECT_EQ(g_glApi.glGetError(), (GLenum)GL_NO_ERROR);
}

TEST_F(GlDevice, LightKeepsAClampedFarAndReversedColours) {
    DdiCmdSetLight light = MakeCmd<DdiCmdSetLight>(DDI_CMD_SET_LIGHT);
    light.slot = 31;
    light.lightType = 1;
    const float diffuse[3] = {0.1f, 0.2f, 0.3f}, ambient[3] = {0.4f, 0.5f, 0.6f}, position[3] = {1, 2, 3};
    memcpy(light.diffuse, diffuse, sizeof(diffuse));
    memcpy(light.ambient, ambient, sizeof(ambient));
    memcpy(light.vector, position, sizeof(position));
    // The stored distance is held to 1e19, whose square of 1e38 still fits a float; the square of
    // 1e30 would not. farScale is computed from the distance as sent, before the clamp.
    light.farDist = 1e30f;
    EXPECT_EQ(SendCmd(CONTEXT, light), DDI_STATUS_OK);
    const Light& slot = m_context->lights[31];
    EXPECT_EQ(slot.type, 1u);
    EXPECT_EQ(slot.farDist, 1e19f);
    EXPECT_EQ(slot.farScale, 32.0f / 1e30f);
    for (unsigned i = 0; i < 3; ++i) {
        // The first and third colour components trade places, so diffuse[0] holds 0.3; the
        // position keeps its order.
        EXPECT_EQ(slot.diffuse[i], diffuse[2 - i]);
        EXPECT_EQ(slot.ambient[i], ambient[2 - i]);
        EXPECT_EQ(slot.vector[i], position[i]);
    }
    EXPECT_EQ(slot.diffuse[3], 0.0f);
}

TEST_F(GlDevice, HazeWithEndEqualToStartStaysFinite) {
    struct Case {
        float start, end;
        uint32_t on;
    };
    // Haze is on only when the end is above 0 and not below the start. Equal distances of 10 and
    // 10 stay on, so the scale must not divide by their difference of 0.
    const Case cases[] = {{10, 10, 1}, {10, 0, 0}, {0, 0, 0}, {10, 20, 1}, {20, 10, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.start << " " << c.end);
        DdiCmdSetHaze haze = MakeCmd<DdiCmdSetHaze>(DDI_CMD_SET_HAZE);
        haze.colour = 0xFF804020;
        haze.start = c.start;
        haze.end = c.end;
        EXPECT_EQ(SendCmd(CONTEXT, haze), DDI_STATUS_OK);
        EXPECT_EQ(m_context->hazeOn, c.on);
        if (!c.on) continue;
        for (float value : m_context->haze) EXPECT_TRUE(std::isfinite(value));
        EXPECT_FLOAT_EQ(m_context->hazeColor[0], 128.0f / 255.0f);
        EXPECT_EQ(m_context->hazeColor[3], 1.0f);
    }
    // Left by the case from 10 to 20: 1 / (20 - 10). The last case turned haze off without
    // touching the stored values.
    EXPECT_EQ(m_context->haze[2], 0.1f);

    DdiCmdSetHazeHeight height = MakeCmd<DdiCmdSetHazeHeight>(DDI_CMD_SET_HAZE_HEIGHT);
    height.min = 2;
    height.max = 6;
    EXPECT_EQ(SendCmd(CONTEXT, height), DDI_STATUS_OK);
    // Distance haze is off at this point, so height haze has a switch of its own.
    EXPECT_EQ(m_context->heightHazeOn, 1u);
    EXPECT_EQ(m_context->heightHaze[1], 0.125f);
    EXPECT_EQ(m_context->heightHaze[3], 1.5f);
}

TEST_F(GlDevice, AnotherThreadIsRefusedWhileAContextLives) {
    // The death test runs its block in a child process, so the failed assertion ends the child
    // while the context here lives on.
    EXPECT_DEATH(
        {
            std::thread other([] { SendCmd(CONTEXT, MakeCmd<DdiCmdGetAdapter>(DDI_CMD_GET_ADAPTER)); });
            other.join();
        },
        "s_threadId == threadId");
    // Destroying the last context ends the thread binding, so another thread may enter. The join
    // comes before status is read, since that thread writes it.
    ASSERT_EQ(SendCmd(CONTEXT, MakeCmd<DdiCmd>(DDI_CMD_DESTROY_CONTEXT)), DDI_STATUS_OK);
    uint32_t status = ~0u;
    std::thread other([&status] { status = SendCmd(7, MakeCmd<DdiCmdGetAdapter>(DDI_CMD_GET_ADAPTER)); });
    other.join();
    EXPECT_EQ(status, DDI_STATUS_OK);
}

TEST_F(GlDevice, EightByteDestroyReachesItsHandler) {
    // The bare header is the whole record, and a command without parameters needs no more.
    const DdiCmd destroy = {8, DDI_CMD_DESTROY_CONTEXT};
    EXPECT_EQ(DdiGlEntry(CONTEXT, sizeof(destroy), &destroy), DDI_STATUS_OK);
    EXPECT_FALSE(IGlDdiGetContext(CONTEXT));
}
