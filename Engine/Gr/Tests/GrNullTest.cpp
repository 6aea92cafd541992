// GrNullTest.cpp: the tests' device is a real device on the recording back end: it notes the device calls,
// answers validation, reads its draws back from the viewport and batch records it issued, and captures the
// back end's image; handles keep it alive and it never becomes the current device.
#include "Engine/Gr/GrNull.h"

#include "Engine/Gr/DdiRecord.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrMaterial.h"

#include <gtest/gtest.h>

#include <vector>

TEST(GrNullDevice, RecordsCallsAndAnswersValidation) {
    HGrDevice device = GrNullDeviceCreate();
    ASSERT_TRUE(device);
    EXPECT_EQ(GrDeviceGetInterface(device), (unsigned)GR_INTERFACE_RECORD);
    EXPECT_EQ(GrDeviceValidate(device), 1u);
    GrDeviceEndFrame(device);
    GrNullDeviceSetValid(device, false);
    EXPECT_EQ(GrDeviceValidate(device), 0u);

    uint32_t calls[4] = {};
    ASSERT_EQ(GrNullDeviceGetCalls(device, calls, 4), 3u);
    EXPECT_EQ(calls[0], (uint32_t)GR_NULL_CALL_VALIDATE);
    EXPECT_EQ(calls[1], (uint32_t)GR_NULL_CALL_END_FRAME);
    EXPECT_EQ(calls[2], (uint32_t)GR_NULL_CALL_VALIDATE);
    // A short buffer gets the oldest calls and still learns the total.
    uint32_t first = 0;
    EXPECT_EQ(GrNullDeviceGetCalls(device, &first, 1), 3u);
    EXPECT_EQ(first, (uint32_t)GR_NULL_CALL_VALIDATE);
    HandleClose(device);
}

TEST(GrNullDevice, NeverBecomesTheCurrentDevice) {
    HGrDevice device = GrNullDeviceCreate();
    EXPECT_EQ(GrDeviceIsCreated(), 0u);
    EXPECT_EQ(GrDeviceValidate(nullptr), 0u);
    GrDeviceEndFrame(nullptr);
    EXPECT_EQ(GrNullDeviceGetCalls(device, nullptr, 0), 0u);
    HandleClose(device);
}

TEST(GrNullDevice, LivesWhileAnyHandleIsOpen) {
    HGrDevice device = GrNullDeviceCreate();
    HGrDevice copy = HandleCast<HGrDevice>(HandleDuplicate(device));
    const unsigned live = HandleGetLiveCount();
    HandleClose(device);
    EXPECT_EQ(GrDeviceValidate(copy), 1u);
    EXPECT_EQ(GrNullDeviceGetCalls(copy, nullptr, 0), 1u);
    HandleClose(copy);
    EXPECT_EQ(HandleGetLiveCount(), live - 2);
}

// A capture reads the recording back end's image: red the column, green the row, blue 0x80.
TEST(GrNullDevice, CapturesTheBackEndsImage) {
    HGrDevice device = GrNullDeviceCreate();
    const GrImageDims dims = {3, 2};
    uint32_t argb[6] = {};
    GrDeviceCapture(device, GR_FORMAT_ARGB8888, &dims, argb);
    EXPECT_EQ(argb[0], 0xFF000080u);
    EXPECT_EQ(argb[2], 0xFF020080u);
    EXPECT_EQ(argb[5], 0xFF020180u);
    uint32_t call = 0;
    ASSERT_EQ(GrNullDeviceGetCalls(device, &call, 1), 1u);
    EXPECT_EQ(call, (uint32_t)GR_NULL_CALL_CAPTURE);
    HandleClose(device);
}

namespace {

// Triangles before a camera looking down +z, drawn through the tests' device.
class GrNullDraws : public ::testing::Test {
protected:
    void SetUp() override {
        m_device = GrNullDeviceCreate();
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.0f, 1000, 1, GR_PERSPECTIVE_VERTICAL);
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        const float vertices[9] = {-1, -1, 0, 1, -1, 0, 0, 1, 0};
        const uint16_t indices[3] = {0, 2, 1};
        m_geoset = GrGeosetCreate(3, GR_FVF_POSITION, vertices, 3, indices, 0);
        const uint32_t grey = 0xFF808080, op = 0, layerFlags = 0;
        m_texture = GrTextureCreateColor(&grey);
        m_material = GrMaterialCreate(1, &m_texture, &op, &layerFlags, nullptr, nullptr, 0, 0);
    }
    void TearDown() override {
        GrDeviceFlush(m_device);
        for (HGrModel model : m_models) HandleClose(model);
        HandleClose(m_material);
        HandleClose(m_texture);
        HandleClose(m_geoset);
        HandleClose(m_device);
    }
    // A model of submodels triangles at depth z.
    HGrModel Model(float z, unsigned submodels = 1) {
        const HGrGeoset geosets[2] = {m_geoset, m_geoset};
        const HGrMaterial materials[2] = {m_material, m_material};
        m_models.push_back(GrModelCreate(submodels, geosets, materials, nullptr, nullptr));
        const MathVec3 at = {0, 0, z};
        GrTransformTranslate(GR_TRANSFORM_WORLD, &at);
        GrModelSetTransform(m_models.back(), 0);
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        GrModelSetCamera(m_models.back());
        return m_models.back();
    }
    std::vector<GrNullDraw> Draws() {
        std::vector<GrNullDraw> draws(GrNullDeviceGetDraws(m_device, nullptr, 0));
        EXPECT_EQ(GrNullDeviceGetDraws(m_device, draws.data(), (unsigned)draws.size()), draws.size());
        return draws;
    }
    std::vector<HGrModel> Drawn() {
        std::vector<HGrModel> models(GrNullDeviceGetDrawnModels(m_device, nullptr, 0));
        GrNullDeviceGetDrawnModels(m_device, models.data(), (unsigned)models.size());
        return models;
    }

    HGrDevice m_device = nullptr;
    HGrGeoset m_geoset = nullptr;
    HGrTexture m_texture = nullptr;
    HGrMaterial m_material = nullptr;
    std::vector<HGrModel> m_models;
};

} // namespace

// The draws are the viewports and batches the device issued, queued or received, in the core's order:
// hidden models are left out and a model's submodels drawn in a row count once.
TEST_F(GrNullDraws, AreTheViewportsAndBatchesIssued) {
    HGrModel pair = Model(5, 2), hidden = Model(6), single = Model(7);
    GrModelSetVisible(hidden, 0);
    const MathRect half = {0, 0, 0.5f, 1};
    GrDeviceSetViewport(m_device, &half);
    const HGrModel models[3] = {pair, hidden, single};
    EXPECT_GT(GrDeviceDrawModels(m_device, 3, models, 0), 0u);
    // Still queued: the device has not flushed yet.
    std::vector<GrNullDraw> draws = Draws();
    ASSERT_EQ(draws.size(), 2u);
    EXPECT_EQ(draws[0].call, (uint32_t)GR_NULL_CALL_SET_VIEWPORT);
    EXPECT_EQ(draws[0].viewport.x1, 0.5f);
    EXPECT_EQ(draws[1].call, (uint32_t)GR_NULL_CALL_DRAW_MODELS);
    EXPECT_EQ(draws[1].first, 0u);
    EXPECT_EQ(draws[1].count, 2u);
    // The order among equal opaque items is the sort's own.
    std::vector<HGrModel> drawn = Drawn();
    ASSERT_EQ(drawn.size(), 2u);
    EXPECT_TRUE((drawn[0] == pair && drawn[1] == single) || (drawn[0] == single && drawn[1] == pair));
    // Flushed: the same draws, now read from the back end's record.
    GrDeviceEndFrame(m_device);
    EXPECT_EQ(Draws().size(), 2u);
    EXPECT_EQ(Drawn(), drawn);
    // Nothing visible issues no batch.
    GrNullDeviceClearDraws(m_device);
    GrDeviceDrawModels(m_device, 1, &hidden, 0);
    EXPECT_TRUE(Draws().empty());
}

// Clearing in the middle of a frame forgets what is still queued, also once it reaches the back end.
TEST_F(GrNullDraws, ClearingForgetsQueuedDraws) {
    HGrModel model = Model(5);
    const MathRect whole = {0, 0, 1, 1};
    GrDeviceSetViewport(m_device, &whole);
    GrDeviceDrawModels(m_device, 1, &model, 0);
    GrNullDeviceClearDraws(m_device);
    EXPECT_TRUE(Draws().empty());
    GrDeviceDrawModels(m_device, 1, &model, 0);
    GrDeviceEndFrame(m_device);
    const std::vector<GrNullDraw> draws = Draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0].call, (uint32_t)GR_NULL_CALL_DRAW_MODELS);
    EXPECT_EQ(Drawn(), std::vector<HGrModel>{model});
}
