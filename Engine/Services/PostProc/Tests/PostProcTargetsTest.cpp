// The passes' surfaces on the recording back end: made for the wanted slots, kept while the back buffer
// and the device stay the same, re-made on a new size, nothing for an empty back buffer.
#include "Engine/Services/PostProc/PostProcTargets.h"

#include "Engine/Gr/GrNull.h"

#include <gtest/gtest.h>

namespace {

class PostProcTargetsTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_device = GrNullDeviceCreate();
        GrDeviceSetMode(m_device, GR_MODE_FULLSCREEN);
        SetSize(64, 32);
    }
    void TearDown() override {
        PostProcTargetsRelease();
        HandleClose(m_device);
    }
    void SetSize(uint32_t width, uint32_t height) {
        GrDeviceSetMetric(m_device, GR_MODE_FULLSCREEN, 10, width);
        GrDeviceSetMetric(m_device, GR_MODE_FULLSCREEN, 11, height);
    }
    HGrDevice m_device = nullptr;
};

TEST_F(PostProcTargetsTest, WantedSlotsAreMadeOnce) {
    struct Case {
        uint32_t request;
        uint32_t made; // bit n: slot n has a texture
    } const cases[] = {{0x70, 0x70}, {0x7C, 0x7C}, {0xF0, 0xF0}, {0x1FC, 0x1FC}};
    for (const Case& c : cases) {
        PostProcTargetsRelease();
        const unsigned recreates = GrDeviceGetRecreateCount(m_device);
        ASSERT_EQ(PostProcTargetsInit(m_device, c.request), 1u) << c.request;
        EXPECT_EQ(GrDeviceGetRecreateCount(m_device), recreates + 1) << c.request;
        uint32_t made = 0;
        for (unsigned slot = 0; slot < POST_SURFACES; ++slot)
            made |= PostProcGetRenderTarget(slot) ? 1u << slot : 0;
        EXPECT_EQ(made, c.made) << c.request;
        EXPECT_EQ(PostProcGetTargets().GetDims(POST_SURFACE_QUARTER_A).width, 16u);

        // The same size and device: nothing is made again.
        const HGrTexture scene = PostProcGetRenderTarget(POST_SURFACE_SCENE);
        EXPECT_EQ(PostProcTargetsPrepare(m_device), 1u);
        EXPECT_EQ(GrDeviceGetRecreateCount(m_device), recreates + 1);
        EXPECT_EQ(PostProcGetRenderTarget(POST_SURFACE_SCENE), scene);
    }
    EXPECT_EQ(PostProcGetRenderTarget(POST_SURFACE_BACK_BUFFER), nullptr);
    EXPECT_EQ(PostProcGetRenderTarget(POST_SURFACES), nullptr);
}

TEST_F(PostProcTargetsTest, NewSizeResizesTheSameSurfaces) {
    ASSERT_EQ(PostProcTargetsInit(m_device, 0x70), 1u);
    const HGrTexture quarter = PostProcGetRenderTarget(POST_SURFACE_QUARTER_B);
    SetSize(128, 64);
    EXPECT_EQ(PostProcTargetsPrepare(m_device), 1u);
    EXPECT_EQ(PostProcGetRenderTarget(POST_SURFACE_QUARTER_B), quarter);
    EXPECT_EQ(PostProcGetTargets().dims[0], 128u);
    EXPECT_EQ(PostProcGetTargets().GetDims(POST_SURFACE_QUARTER_B).width, 32u);

    // A changed request goes through a release first (the options reset post-processing): the new
    // request's slots are made at the old size.
    PostProcTargetsRelease();
    EXPECT_EQ(PostProcTargetsInit(m_device, 0xF0), 1u);
    EXPECT_EQ(PostProcGetTargets().surfaceFlags, 0xF0u);
    EXPECT_NE(PostProcGetRenderTarget(POST_SURFACE_SCRATCH), nullptr);
}

TEST_F(PostProcTargetsTest, EmptyBackBufferIsNotUsableButNotFailed) {
    ASSERT_EQ(PostProcTargetsInit(m_device, 0x70), 1u);
    SetSize(0, 32);
    EXPECT_EQ(PostProcTargetsPrepare(m_device), 0u);
    EXPECT_EQ(PostProcGetTargets().failed, 0);
    EXPECT_EQ(PostProcTargetsPrepare(m_device), 0u); // still empty the next frame
    SetSize(64, 32);                                 // back again: usable
    EXPECT_EQ(PostProcTargetsPrepare(m_device), 1u);
}

TEST_F(PostProcTargetsTest, DeviceRecreatedElsewhereIsTestedNotRemade) {
    ASSERT_EQ(PostProcTargetsInit(m_device, 0x70), 1u);
    const HGrTexture scene = PostProcGetRenderTarget(POST_SURFACE_SCENE);
    GrDeviceRecreate(m_device);
    const unsigned recreates = GrDeviceGetRecreateCount(m_device);
    EXPECT_EQ(PostProcTargetsPrepare(m_device), 1u);
    EXPECT_EQ(GrDeviceGetRecreateCount(m_device), recreates); // the test passed: no recreation of its own
    EXPECT_EQ(PostProcGetTargets().recreateCount, int(recreates));
    EXPECT_EQ(PostProcGetRenderTarget(POST_SURFACE_SCENE), scene);
}

TEST_F(PostProcTargetsTest, ReleaseForgetsEverything) {
    ASSERT_EQ(PostProcTargetsInit(m_device, 0x1FC), 1u);
    PostProcTargetsRelease();
    const PostRenderTargets& t = PostProcGetTargets();
    EXPECT_EQ(t.surfaceFlags, 0u);
    EXPECT_EQ(t.dims[0], 0u);
    for (unsigned slot = 0; slot < POST_SURFACES; ++slot) EXPECT_EQ(t.surfaces[slot], nullptr) << slot;
}

} // namespace
