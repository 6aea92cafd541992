// Dx9FrameTest.cpp: the frame commands on the stand-in: viewport, render targets with their depth
// surfaces, clears, the present with its frame cap and per-frame upkeep, the read-back of a multisampled
// back buffer, the copy of the back buffer, and haze.
#include "Base/Os/Win32/Input/OsInputLocal.h"
#include "Engine/Gr/Dx9/Tests/Dx9TestSupport.h"
#include "Platform/Clock/PlatClockFake.h"

#include <cmath>

using namespace IDx9;

namespace {

// Adds a first Update to the common fixture, so each test begins with the settings already
// applied. A failed assertion in SetUp keeps the test body from running at all.
class DxFrame : public DxFixture {
protected:
    void SetUp() override {
        DxFixture::SetUp();
        ASSERT_EQ(Update(0x2b8d), DDI_STATUS_OK);
    }
};

// What the last read-back handed to the callback. The format starts at 99 because 0 is an answer
// the tests expect, and an untouched field must not pass for it.
struct ReadBack {
    unsigned calls = 0;
    bool bits = false;
    uint32_t format = 99, pitch = 0;
    GrImageDims size = {};
};
// Shared by the callback and the tests. A test resets it before each read-back whose calls it
// counts, since it outlives the test.
ReadBack s_readBack;

// Keeps only whether there were bits, never the pointer, so nothing refers to the surface after
// the call returns. The size is read unconditionally, so it has to be supplied even when the read
// failed and bits is null.
void KeepReadBack(void*, uint32_t, const GrImageDims*, const void* bits, uint32_t format,
                  const GrImageDims* size, uint32_t pitch) {
    ++s_readBack.calls;
    s_readBack.bits = bits != nullptr;
    s_readBack.format = format;
    s_readBack.size = *size;
    s_readBack.pitch = pitch;
}

// The callback travels as a plain address, so the compiler does not check its signature against
// what the back end calls; the parameters of KeepReadBack have to be kept in step by hand.
DdiCmdReadBackBuffer ReadBackCmd() {
    DdiCmdReadBackBuffer cmd = MakeDxCmd<DdiCmdReadBackBuffer>(DDI_CMD_READ_BACK_BUFFER);
    cmd.convert = DdiAddrOf((const void*)&KeepReadBack);
    return cmd;
}

} // namespace

// Fractions count y from the bottom and pixels from the top, so the pixel y comes from the upper
// edge. On 800 x 600 the first case gives x = 0.25 * 800 = 200, y = (1 - 0.5) * 600 = 300, width
// 0.5 * 800 = 400 and height 0.5 * 600 = 300.
TEST_F(DxFrame, ViewportFractionsBecomePixelsWithYDown) {
    struct Case {
        float x0, y0, x1, y1;
        PlatD3dViewport expected;
    };
    const Case cases[] = {
        {0.25f, 0.0f, 0.75f, 0.5f, {200, 300, 400, 300, 0.0f, 1.0f}},
        {0.0f, 0.0f, 1.0f, 1.0f, {0, 0, 800, 600, 0.0f, 1.0f}},
        {0.0f, 0.5f, 0.5f, 1.0f, {0, 0, 400, 300, 0.0f, 1.0f}},
    };
    for (const Case& c : cases) {
        DdiCmdSetViewport cmd = MakeDxCmd<DdiCmdSetViewport>(DDI_CMD_SET_VIEWPORT);
        cmd.x0 = c.x0;
        cmd.y0 = c.y0;
        cmd.x1 = c.x1;
        cmd.y1 = c.y1;
        // The device's viewport is read right after the command, so it must be applied at once.
        cmd.applyNow = 1;
        ASSERT_EQ(Run(cmd), DDI_STATUS_OK);
        const PlatD3dViewport v = PlatD3d9FakeDevice().viewport;
        EXPECT_EQ(v.x, c.expected.x);
        EXPECT_EQ(v.y, c.expected.y);
        EXPECT_EQ(v.width, c.expected.width);
        EXPECT_EQ(v.height, c.expected.height);
    }
}

TEST_F(DxFrame, TargetsShareOneGrowingDepthSurface) {
    g_dxCore.textures = {{7, {1024, 1024}}, {8, {512, 512}}, {9, {256, 256}}};
    // The last argument asks for depth. 1024 x 1024 does not fit within the 800 x 600 back
    // buffer's depth surface, so a larger shared one is needed.
    ASSERT_EQ(SetTarget(7, DDI_INVALID_ID, 1), DDI_STATUS_OK);
    PlatD3d9FakeDeviceState device = PlatD3d9FakeDevice();
    EXPECT_EQ(device.renderTarget.width, 1024u);
    EXPECT_EQ(device.depthStencil.width, 1024u); // the shared surface, grown
    EXPECT_EQ(device.depthStencil.height, 1024u);
    EXPECT_EQ(m_context->depthDisabled, 0u);
    EXPECT_EQ(PlatD3d9FakeDevice().viewport.width, 1024u);

    ASSERT_EQ(SetTarget(8, DDI_INVALID_ID, 1), DDI_STATUS_OK);
    device = PlatD3d9FakeDevice();
    EXPECT_EQ(device.depthStencil.width, 800u); // fits the back buffer: its depth surface
    EXPECT_EQ(device.depthStencil.format, (uint32_t)PLAT_D3DFMT_D24S8);

    ASSERT_EQ(SetTarget(9, DDI_INVALID_ID, 0), DDI_STATUS_OK);
    EXPECT_EQ(PlatD3d9FakeDevice().depthStencil.format, 0u); // drawn without depth
    EXPECT_EQ(m_context->depthDisabled, 1u);
    // Returning to the back buffer brings its depth back even though the last argument is 0; only
    // a texture target can go without.
    ASSERT_EQ(SetTarget(DDI_INVALID_ID, DDI_INVALID_ID, 0), DDI_STATUS_OK);
    EXPECT_EQ(m_context->depthDisabled, 0u);
    EXPECT_EQ(PlatD3d9FakeDevice().renderTarget.width, 800u);
    // One creation for the whole sequence: the targets of 512 and 256 and the return to the back
    // buffer needed no new surface.
    EXPECT_EQ(PlatD3d9FakeJournalCount("CreateDepthStencilSurface"), 1u);
}

TEST_F(DxFrame, TargetFailuresAnswer3And8) {
    // Empties the message queue, so that the count below holds only what this test's present
    // posted.
    OsInputReset();
    g_dxCore.textures = {{7, {1024, 1024}}, {8, {256, 256}}};
    PlatD3d9FakeFail("SetRenderTarget", PLAT_D3DERR_DRIVERINTERNALERROR);
    EXPECT_EQ(SetTarget(8, DDI_INVALID_ID, 1), DDI_STATUS_NOT_READY);
    EXPECT_EQ(m_context->resourceFailed, 1u);
    EXPECT_EQ(Present(), DDI_STATUS_OK); // tells the window, once
    // The present that told the window also cleared the flag; left set, it would make later
    // presents report the same failure again.
    EXPECT_EQ(m_context->resourceFailed, 0u);
    OsMsg msg = {};
    unsigned app0 = 0;
    while (OsInputReadMsg(&msg)) app0 += msg.type == OS_MSG_APP0;
    EXPECT_EQ(app0, 1u);

    PlatD3d9FakeFail("CreateDepthStencilSurface", PLAT_D3DERR_OUTOFVIDEOMEMORY);
    // Texture 7 is used because its 1024 x 1024 needs a depth surface of its own. The 256 x 256
    // one would share the back buffer's and never reach the creation that is made to fail.
    EXPECT_EQ(SetTarget(7, DDI_INVALID_ID, 1), 8u);
    EXPECT_EQ(PlatD3d9FakeDevice().depthStencil.format, 0u);
}

TEST_F(DxFrame, ClearsOnlyWhatTheDepthFormatHas) {
    // The three bits are colour, depth and stencil, together 7; without stencil 3 is left.
    ASSERT_EQ(Clear(1 | 2 | 4), DDI_STATUS_OK);
    EXPECT_EQ(PlatD3d9FakeJournalCount("Clear flags 7"), 1u);
    // No draw or explicit begin came before, so the clear itself opened the scene.
    EXPECT_TRUE(PlatD3d9FakeDevice().inScene);

    // On a D16 device the stencil is left out without a word.
    TearDown();
    PlatD3d9FakeMachine machine = DxOneAdapterMachine();
    machine.adapters[0].d24s8 = false;
    Start(machine);
    ASSERT_EQ(Update(0x2b8d), DDI_STATUS_OK);
    ASSERT_EQ(Clear(1 | 2 | 4), DDI_STATUS_OK);
    EXPECT_EQ(PlatD3d9FakeJournalCount("Clear flags 3"), 1u);
    EXPECT_EQ(PlatD3d9FakeJournalCount("Clear of"), 0u);
}

TEST_F(DxFrame, FrameCapSleepsThroughTheClock) {
    PlatClockFakeStart(0xFFFFFF00u, 130000000000000000ull); // near the tick's wrap
    g_dxCore.metrics[3] = 60;
    ASSERT_EQ(Update(0x10), DDI_STATUS_OK);
    // 1000 / 60 is 16.67, cut to whole milliseconds.
    ASSERT_EQ(m_context->minFrameMs, 16u);
    ASSERT_EQ(Present(), DDI_STATUS_OK); // the first present sleeps its cap from time 0 at most: none
    const uint32_t start = PlatClockTickMs();
    PlatClockFakeAdvance(10);
    ASSERT_EQ(Present(), DDI_STATUS_OK);
    EXPECT_EQ(PlatClockTickMs() - start, 16u); // slept 6
    ASSERT_EQ(Present(), DDI_STATUS_OK);       // measured from before that sleep: 6 elapsed, sleeps 10
    // The present before took its time at start + 10, before sleeping. This one begins at start +
    // 16, finds 6 ms gone and sleeps the other 10.
    EXPECT_EQ(PlatClockTickMs() - start, 26u);

    const uint32_t presents = PlatD3d9FakeDevice().presents, frames = m_context->frameCount;
    ASSERT_EQ(Present(1), DDI_STATUS_OK); // no present and no sleep, but the frame counts
    EXPECT_EQ(PlatClockTickMs() - start, 26u);
    EXPECT_EQ(PlatD3d9FakeDevice().presents, presents);
    EXPECT_EQ(m_context->frameCount, frames + 1);
    PlatClockFakeStop();
    // The swap chain's estimate, four frames: the windowed device shows the 1024 x 768 desktop.
    EXPECT_EQ(g_dxCore.counters[GR_COUNTER_VIDMEM_TOTAL], 4u * 1024 * 768 * 4);
}

TEST_F(DxFrame, ReadBackResolvesAMultisampledBackBuffer) {
    g_dxCore.metrics[5] = 3;
    ASSERT_EQ(Update(0x2b8d), DDI_STATUS_OK);
    // Level 3 in the metric stands for 4 samples.
    ASSERT_EQ(PlatD3d9FakeDevice().params.multiSampleType, 4u);
    s_readBack = {};
    // Cleared after the Update, so the counts below cover the read-back alone.
    PlatD3d9FakeClearJournal();
    EXPECT_EQ(Run(ReadBackCmd()), DDI_STATUS_OK);
    // GetRenderTargetData cannot read a multisampled surface, so the picture is first resolved
    // into a target with 0 samples by a StretchRect of equal size.
    EXPECT_EQ(PlatD3d9FakeJournalCount("CreateRenderTarget 800x600 format 3 pool 0 samples 0"), 1u);
    EXPECT_EQ(PlatD3d9FakeJournalCount("StretchRect 800x600 to 800x600"), 1u);
    EXPECT_EQ(PlatD3d9FakeJournalCount("GetRenderTargetData"), 1u);
    EXPECT_EQ(s_readBack.calls, 1u);
    EXPECT_TRUE(s_readBack.bits);
    EXPECT_EQ(s_readBack.format, 0u);
    // 800 pixels of 4 bytes.
    EXPECT_EQ(s_readBack.pitch, 3200u);
    EXPECT_EQ(PlatD3d9FakeDevice().liveDefaultObjects, 2u); // the resolve target is gone again

    // The resolve target cannot be made twice: logged, and the read still answers for itself.
    GrLogCapture log;
    // Two failures are needed: after the first, managed resources are evicted and the creation is
    // tried once more, as the single EvictManagedResources below shows.
    PlatD3d9FakeFail("CreateRenderTarget", PLAT_D3DERR_OUTOFVIDEOMEMORY, 2);
    s_readBack = {};
    EXPECT_EQ(Run(ReadBackCmd()), DDI_STATUS_UNKNOWN_COMMAND);
    EXPECT_EQ(log.Count(LOG_ERROR, "Unable to create temp resolving surface"), 1u);
    // The callback runs even though the read failed, with null bits, so a receiver has to test
    // them.
    EXPECT_EQ(s_readBack.calls, 1u);
    EXPECT_FALSE(s_readBack.bits);
    EXPECT_EQ(PlatD3d9FakeJournalCount("EvictManagedResources"), 1u);

    PlatD3d9FakeFail("GetRenderTargetData", PLAT_D3DERR_DEVICELOST);
    EXPECT_EQ(Run(ReadBackCmd()), DDI_STATUS_DEVICE_LOST);
    PlatD3d9FakeFail("GetRenderTargetData", PLAT_D3DERR_NOTAVAILABLE);
    EXPECT_EQ(Run(ReadBackCmd()), DDI_STATUS_NOT_POSSIBLE);
}

TEST_F(DxFrame, CopyBackBufferNeedsEqualSizes) {
    g_dxCore.textures = {{7, {800, 600}}, {8, {512, 512}}};
    DdiCmdId copy = MakeDxCmd<DdiCmdId>(DDI_CMD_COPY_BACK_BUFFER);
    copy.id = 7;
    EXPECT_EQ(Run(copy), DDI_STATUS_OK);
    // Filter 0, because sizes are equal and nothing is scaled.
    EXPECT_EQ(PlatD3d9FakeJournalCount("StretchRect 800x600 to 800x600 filter 0"), 1u);
    copy.id = 8;
    EXPECT_EQ(Run(copy), DDI_STATUS_NOT_POSSIBLE);
    PlatD3d9FakeLoseDevice();
    // The loss is noticed by a present, which still answers OK; the commands after it report the
    // lost device.
    EXPECT_EQ(Present(), DDI_STATUS_OK);
    // The id is still 8, whose size does not match, yet the answer is the lost device: that check
    // comes before the one for sizes.
    EXPECT_EQ(Run(copy), DDI_STATUS_DEVICE_LOST);
}

TEST_F(DxFrame, HazeStaysFiniteAndHeightHazeFollowsTheAdapter) {
    struct Case {
        float start, end;
        uint32_t on;
    };
    // Haze is on when end is not below start. The case 10 to 10 has no width, so a plain division
    // by end - start would give an infinity; the check on the values guards against that.
    for (const Case& c : {Case{10, 0, 0}, Case{10, 10, 1}, Case{0, 100, 1}, Case{20, 10, 0}}) {
        DdiCmdSetHaze haze = MakeDxCmd<DdiCmdSetHaze>(DDI_CMD_SET_HAZE);
        haze.colour = 0xFF804020;
        haze.start = c.start;
        haze.end = c.end;
        EXPECT_EQ(Run(haze), DDI_STATUS_OK);
        EXPECT_EQ(m_context->hazeOn, c.on);
        if (c.on) {
            for (float value : m_context->haze) EXPECT_TRUE(std::isfinite(value));
        }
    }
    EXPECT_FLOAT_EQ(m_context->hazeColor[0], 128.0f / 255.0f);
    // 1 / (100 - 0), left by the third case. The last case switches haze off and does not
    // overwrite it.
    EXPECT_EQ(m_context->haze[2], 0.01f);

    DdiCmdSetHazeHeight height = MakeDxCmd<DdiCmdSetHazeHeight>(DDI_CMD_SET_HAZE_HEIGHT);
    height.min = 0;
    height.max = 4;
    EXPECT_EQ(Run(height), DDI_STATUS_OK);
    EXPECT_EQ(m_context->heightHaze[1], 0.125f);
    m_context->info.compatFlags |= 0x8; // adapters that ignore height haze
    height.max = 8;
    EXPECT_EQ(Run(height), DDI_STATUS_OK);
    // Still the value for a maximum of 4: with the flag set the command answers OK and leaves the
    // numbers alone.
    EXPECT_EQ(m_context->heightHaze[1], 0.125f);
}

TEST_F(DxFrame, ReadBackOfARenderTarget) {
    g_dxCore.textures = {{7, {256, 128}}, {8, {0, 0}}};
    ASSERT_EQ(SetTarget(7, DDI_INVALID_ID, 0), DDI_STATUS_OK);
    s_readBack = {};
    EXPECT_EQ(Run(ReadBackCmd()), DDI_STATUS_OK);
    EXPECT_EQ(s_readBack.size.width, 256u);
    EXPECT_EQ(s_readBack.size.height, 128u);
    // 256 pixels of 4 bytes; size and pitch follow the current target, not the back buffer.
    EXPECT_EQ(s_readBack.pitch, 1024u);
    EXPECT_TRUE(s_readBack.bits);
    EXPECT_EQ(PlatD3d9FakeJournalCount("StretchRect"), 0u); // a target is never multisampled here
}

TEST_F(DxFrame, GammaRampIsAppliedAnewWhenUnchanged) {
    g_dxCore.metrics[4] = 65536; // 1.0: the identity
    ASSERT_EQ(Update(0x20), DDI_STATUS_OK);
    const PlatD3dGammaRamp first = PlatD3d9FakeDevice().gamma;
    // Eight bits are spread over sixteen by multiplying by 257, since 255 * 257 = 65535. Entry 128
    // is then 32896, give or take one for rounding.
    EXPECT_NEAR(first.red[128], 128 * 257, 1);
    ASSERT_EQ(Update(0x20), DDI_STATUS_OK);
    const PlatD3dGammaRamp second = PlatD3d9FakeDevice().gamma;
    // The lowest bit of the last red entry flips, so a repeated ramp differs from the one before
    // by a single step in 65536 and still reaches the device. Other entries, such as blue 254,
    // stay as they were.
    EXPECT_EQ(second.red[255], first.red[255] ^ 1);
    EXPECT_EQ(second.blue[254], first.blue[254]);
    EXPECT_EQ(PlatD3d9FakeJournalCount("SetGammaRamp"), 2u);
    g_dxCore.metrics[4] = 2 * 65536;
    ASSERT_EQ(Update(0x20), DDI_STATUS_OK);
    EXPECT_GT(PlatD3d9FakeDevice().gamma.red[64], first.red[64]); // gamma 2 lifts the dark half
}
