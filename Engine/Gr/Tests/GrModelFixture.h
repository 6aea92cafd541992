// GrModelFixture.h: a recording device with a camera looking down +z, and small models to draw: one
// triangle each, placed by slot 0, with flat materials of a chosen operation, sort order and flags.
#pragma once

#include "Engine/Gr/Tests/GrTestSupport.h"

#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModelLocal.h"

#include <vector>

constexpr uint32_t GR_TEST_LIT_LAYER = 0x21; // layer flags (vertex colour into argument op 1): a lit shader

class GrModelFixture : public GrDeviceFixture {
protected:
    void SetUp() override {
        GrDeviceFixture::SetUp();
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.0f, 1000, 1, GR_PERSPECTIVE_VERTICAL);
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    }
    void TearDown() override {
        if (m_device) GrDeviceFlush(m_device);
        for (HGrModel model : m_models) HandleClose(model);
        for (HGrMaterial material : m_materials) HandleClose(material);
        for (HGrGeoset geoset : m_geosets) HandleClose(geoset);
        for (HGrTexture texture : m_textures) HandleClose(texture);
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        GrDeviceFixture::TearDown();
    }
    // A triangle of size around the origin, vertices position only.
    HGrGeoset Triangle(float size = 1) {
        const float vertices[9] = {-size, -size, 0, size, -size, 0, 0, size, 0};
        const uint16_t indices[3] = {0, 2, 1}; // facing -z, towards the camera
        m_geosets.push_back(GrGeosetCreate(3, GR_FVF_POSITION, vertices, 3, indices, 0));
        return m_geosets.back();
    }
    // A one-layer material of op over a colour texture of argb.
    HGrMaterial Material(uint32_t op, uint32_t sortOrder, uint32_t argb = 0xFF808080, uint32_t flags = 0,
                         uint32_t layerFlags = 0) {
        m_textures.push_back(GrTextureCreateColor(&argb));
        m_materials.push_back(
            GrMaterialCreate(1, &m_textures.back(), &op, &layerFlags, nullptr, nullptr, flags, sortOrder));
        return m_materials.back();
    }
    // A model of geoset and material at position, with the current camera.
    HGrModel Model(HGrGeoset geoset, HGrMaterial material, MathVec3 at) {
        m_models.push_back(GrModelCreate(1, &geoset, &material, nullptr, nullptr));
        Place(m_models.back(), at);
        GrModelSetCamera(m_models.back());
        return m_models.back();
    }
    void Place(HGrModel model, MathVec3 at, unsigned slot = 0) {
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        GrTransformTranslate(GR_TRANSFORM_WORLD, &at);
        GrModelSetTransform(model, slot);
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    }
    static uint32_t Id(HGrModel model) { return IGrModelFromHandle(model)->m_id; }

    std::vector<HGrModel> m_models;
    std::vector<HGrMaterial> m_materials;
    std::vector<HGrGeoset> m_geosets;
    std::vector<HGrTexture> m_textures;
};
