// GrNullModelTest.cpp: the core's models read through GrNull.h keep what they were made with and live as
// long as their references; the tests' device notes the cursor it shows and the models it draws.
#include "Engine/Gr/GrNull.h"

#include <gtest/gtest.h>

namespace {

// One colour of 4 x 4 blocks: 0xFFFF ends, every index 0 (white).
const uint8_t BITS[32 * 32 / 2] = {};
const GrImageDims DIMS = {32, 32};

unsigned Live(unsigned kind) {
    return GrNullLiveCount(kind);
}

} // namespace

TEST(GrNullModel, HoldsItsPartsAndSwitchesMaterials) {
    const unsigned before[GR_NULL_OBJECT_KINDS] = {Live(0), Live(1), Live(2), Live(3)};
    HGrTexture first = GrTextureCreate(BITS, GR_FORMAT_BLOCK4, &DIMS, 1, 0);
    const uint32_t red = 0xFFFF0000;
    HGrTexture second = GrTextureCreateColorEx(&red, 0);
    const float vertices[4 * 5] = {};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    const uint32_t op = 7, layerFlags = 18;
    HGrMaterial materialA = GrMaterialCreate(1, &first, &op, &layerFlags, 0, 0, 0x20003e0, 11);
    HGrMaterial materialB = GrMaterialCreate(1, &second, &op, &layerFlags, 0, 0, 0x20003e0, 11);
    HGrGeoset geoset = GrGeosetCreate(4, GR_VERTEX_XYZ_UV, vertices, 6, indices, 0);
    HGrModel model = GrModelCreate(1, &geoset, &materialA, 0, 0);
    HandleClose(geoset);
    const uint32_t firstId = GrTextureGetDdiId(first), secondId = GrTextureGetDdiId(second);
    HandleClose(first);
    // The material keeps the texture alive after its handle went.
    EXPECT_EQ(GrNullModelTextureId(model, 0), firstId);
    EXPECT_EQ(GrNullModelTexel(model, 0, 31, 31), 0xFF000000u);
    GrModelSetSubmodelMaterial(model, 0, materialB);
    EXPECT_EQ(GrNullModelTextureId(model, 0), secondId);
    EXPECT_EQ(GrNullModelTexel(model, 0, 0, 0), red);
    HandleClose(materialA);
    HandleClose(materialB);
    HandleClose(second);
    EXPECT_EQ(Live(GR_NULL_MODELS), before[GR_NULL_MODELS] + 1);
    HandleClose(model);
    for (unsigned kind = 0; kind < GR_NULL_OBJECT_KINDS; ++kind) EXPECT_EQ(Live(kind), before[kind]) << kind;
}

TEST(GrNullDevice, RecordsTheCursorAndTheModelsDrawn) {
    HGrDevice device = GrNullDeviceCreate();
    EXPECT_FALSE(GrNullDeviceGetCursor(device, nullptr, nullptr));
    HGrTexture texture = GrTextureCreate(BITS, GR_FORMAT_BLOCK4, &DIMS, 1, 0x44);
    const GrPixel hot = {3, 4};
    GrDeviceSetCursor(device, texture, &hot);
    uint32_t image = 0;
    GrPixel shown = {};
    EXPECT_TRUE(GrNullDeviceGetCursor(device, &image, &shown));
    EXPECT_EQ(image, GrTextureGetDdiId(texture));
    EXPECT_EQ(shown.x, 3);
    EXPECT_EQ(shown.y, 4);
    GrDeviceSetCursor(device, nullptr, nullptr);
    EXPECT_TRUE(GrNullDeviceGetCursor(device, &image, &shown));
    EXPECT_EQ(image, DDI_INVALID_ID);
    EXPECT_EQ(GrDeviceDrawModels(device, 0, nullptr, 1), 0u);
    EXPECT_EQ(GrDeviceDrawModels(nullptr, 0, nullptr, 1), 0u); // no device: nothing queued, nothing recorded
    uint32_t calls[4] = {};
    ASSERT_EQ(GrNullDeviceGetCalls(device, calls, 4), 3u);
    EXPECT_EQ(calls[0], (uint32_t)GR_NULL_CALL_SET_CURSOR);
    EXPECT_EQ(calls[1], (uint32_t)GR_NULL_CALL_SET_CURSOR);
    EXPECT_EQ(calls[2], (uint32_t)GR_NULL_CALL_DRAW_MODELS);
    HandleClose(texture);
    HandleClose(device);
}

