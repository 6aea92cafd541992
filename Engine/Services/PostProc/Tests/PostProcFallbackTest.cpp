// The bloom imitation: one screen quad made on first use, white, in the grey of the bloom.
#include "Engine/Services/PostProc/PostProcFallback.h"

#include "Engine/Gr/GrNull.h"

#include <gtest/gtest.h>

namespace {

// Checks the bloom imitation on the null device, whose live-object counts and model queries stand
// in for drawn pixels. Model counts are compared with a baseline taken before the first call, so
// one extra model proves that the second call reuses the quad: both list entries are the same
// handle, and its alpha goes from 191 to 159. Four vertices of five floats fill the 20-float
// buffer. The release must bring the count back to the baseline while the list still holds both
// handles, so the list owns nothing.
TEST(PostProcFallbackTest, OneQuadInTheGreyOfTheBloom) {
    HGrDevice device = GrNullDeviceCreate(); // cameras need a device
    const unsigned models = GrNullLiveCount(GR_NULL_MODELS);
    TArray<HGrModel> scene;
    PostProcAddFallbackBloom(&scene, 1.0f, 0);
    ASSERT_EQ(scene.Count(), 1u);
    const HGrModel quad = scene[0];
    EXPECT_EQ(GrNullLiveCount(GR_NULL_MODELS), models + 1);

    GrNullModelInfo info;
    GrNullModelGetInfo(quad, &info);
    EXPECT_EQ(info.alpha, 191u);
    EXPECT_TRUE(info.hasCamera);
    EXPECT_EQ(info.submodels, 1u);
    GrNullMaterialInfo material;
    GrNullModelGetMaterial(quad, 0, &material);
    EXPECT_EQ(material.layers, 1u);
    EXPECT_EQ(material.operations[0], 14u);
    EXPECT_EQ(material.sortOrder, 15);
    EXPECT_EQ(GrNullModelTexel(quad, 0, 1, 1), GrNullColorTexel(0xFFFFFFFF));
    float vertices[20];
    ASSERT_EQ(GrNullModelGetVertices(quad, 0, vertices, 20), 4u);
    for (int v = 0; v < 4; ++v) {
        EXPECT_TRUE(vertices[v * 5] == 0.0f || vertices[v * 5] == 1.0f) << v;
        EXPECT_TRUE(vertices[v * 5 + 1] == 0.0f || vertices[v * 5 + 1] == 1.0f) << v;
    }

    // The same quad again, in the screen mode's grey.
    PostProcAddFallbackBloom(&scene, 1.0f, 1);
    ASSERT_EQ(scene.Count(), 2u);
    EXPECT_EQ(scene[1], quad);
    GrNullModelGetInfo(quad, &info);
    EXPECT_EQ(info.alpha, 159u);
    EXPECT_EQ(GrNullLiveCount(GR_NULL_MODELS), models + 1);

    PostProcReleaseFallback();
    EXPECT_EQ(GrNullLiveCount(GR_NULL_MODELS), models);
    HandleClose(device);
}

} // namespace
