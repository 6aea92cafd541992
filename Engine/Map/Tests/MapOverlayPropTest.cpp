// MapOverlayPropTest.cpp: overlays standing on a prop's walkable plane, cut from the collision layers of a
// real model file over the scripted terrain and path data: the plane's layer at the prop's surface, and the
// previous mark kept when the prop gives nothing.
#include "Engine/Map/MapOverlay.h"
#include "Engine/Map/MapPropLocal.h"

#include "Engine/Gr/GrGeosetLocal.h"
#include "Engine/Gr/GrModelLocal.h"
#include "Engine/Map/Tests/MapFakeLayers.h"
#include "Engine/Map/Tests/MapLogCapture.h"
#include "Engine/Model/Tests/MdlModelFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t FILE_ID = 700;
constexpr uint32_t PLANE = 3; // the prop's plane in the path data

// A flat upward-facing rectangle at height z (model space, z down).
MdlDescMesh Floor(float x0, float y0, float x1, float y1, float z) {
    MdlDescMesh mesh;
    mesh.positions = {x0, y0, z, x1, y0, z, x1, y1, z, x0, y1, z};
    mesh.indices = {0, 2, 1, 0, 3, 2};
    return mesh;
}

struct Box {
    float x0 = INFINITY, y0 = INFINITY, x1 = -INFINITY, y1 = -INFINITY, z0 = INFINITY, z1 = -INFINITY;
};

class MapOverlayPropTest : public MdlModelFixture {
protected:
    void SetUp() override {
        MdlModelFixture::SetUp();
        // Layer 1 a roof 100 up over 200 x 200; layer 2 a balcony 40 up over x 0..100.
        MdlDesc desc = MdlFixtureModel();
        desc.collision = {Floor(-100, -100, 100, 100, -100), Floor(0, -100, 100, 100, -40)};
        WriteStream(FILE_ID, MDL_STREAM_EXPANDED, MdlWriteFile(desc));
        MapFakeReset();
        MapLoad(u"(null)", 0, nullptr, nullptr);
        MapFakeReset();
        const uint32_t white = 0xFFFFFFFF;
        m_texture = GrTextureCreateColor(&white);
        m_props = MapGetContext()->props;
        IProps::Prop* prop = AddProp(true);
        ASSERT_NE(prop->model, nullptr);
    }
    void TearDown() override {
        for (HMapOverlay overlay : m_overlays) HandleClose(overlay);
        MapUnload();
        HandleClose(m_texture);
        MdlModelFixture::TearDown();
    }
    // A prop of the model at (500, 600) on ground at 0; with its model made or without one.
    IProps::Prop* AddProp(bool withModel) {
        const PropRecord record = {0, {500, 600, 0}, {0, 0, -1}, {0, 1, 0}, 1, 0, 0, 0};
        IProps::Prop* prop = PropsAdd(m_props, record, IdPath(FILE_ID).c_str());
        if (withModel) PropCreateModel(m_props, prop);
        return prop;
    }
    HMapOverlay Circle(float radius) {
        m_overlays.push_back(MapOverlayCreateRadius(radius, 1, &m_texture, nullptr));
        return m_overlays.back();
    }
    // Renders once: the models drawn.
    static TArray<HGrModel> Render() {
        TArray<HGrModel> models;
        MapOverlaysRender(MapGetContext(), 0.1f, &models);
        return models;
    }
    static HGrModel ModelOf(HMapOverlay overlay) {
        MapOverlayInfo info;
        MapOverlayGetInfo(overlay, &info);
        return info.model;
    }
    // The box of the overlay's geometry, which must be in the terrain marks' form: world positions alone.
    static Box GeometryBox(HMapOverlay overlay) {
        Box box;
        const HGrModel model = ModelOf(overlay);
        if (!model) return box;
        const CIGrGeosetData& data = *IGrModelFromHandle(model)->m_submodel[0].geoset->m_data;
        EXPECT_EQ(data.m_fvf, (uint32_t)GR_FVF_POSITION);
        for (unsigned i = 0; i < data.m_vertexCount; ++i) {
            MathVec3 p;
            memcpy(&p, data.m_vertices.Ptr() + i * data.m_vertexSize, sizeof(p));
            box = {fminf(box.x0, p.x), fminf(box.y0, p.y), fmaxf(box.x1, p.x),
                   fmaxf(box.y1, p.y), fminf(box.z0, p.z), fmaxf(box.z1, p.z)};
        }
        return box;
    }
    static bool TerrainAsked() {
        for (const std::string& call : MapFakeGetCalls())
            if (call.rfind("TrnQueryGeo", 0) == 0) return true;
        return false;
    }

    Props* m_props = nullptr;
    HGrTexture m_texture = nullptr;
    std::vector<HMapOverlay> m_overlays;
};

} // namespace

TEST_F(MapOverlayPropTest, TheMarkIsCutFromThePlanesLayerAtThePropsSurface) {
    MapFakeScript& script = MapFakeGetScript();
    script.altitude = 0; // the ground under the prop
    script.propOfPlane = 0;
    struct Case {
        int pathLayer;
        MathVec2 at;
        Box box;
    };
    const Case cases[] = {
        {0, {520, 610}, {490, 580, 550, 640, -100, -100}}, // the roof, the whole square
        {1, {510, 610}, {500, 580, 540, 640, -40, -40}},   // the balcony, cut at its edge x = 500
    };
    HMapOverlay overlay = Circle(30);
    uint32_t plane = PLANE;
    for (const Case& c : cases) {
        script.layerOfPlane = c.pathLayer;
        MapFakeGetCalls().clear();
        MapOverlaySetPosition(overlay, {c.at.x, c.at.y, plane++, 0}, {0, 1});
        EXPECT_EQ(Render().Count(), 1u) << c.pathLayer;
        EXPECT_FALSE(TerrainAsked()) << c.pathLayer;
        const Box box = GeometryBox(overlay);
        EXPECT_EQ(box.x0, c.box.x0) << c.pathLayer;
        EXPECT_EQ(box.y0, c.box.y0) << c.pathLayer;
        EXPECT_EQ(box.x1, c.box.x1) << c.pathLayer;
        EXPECT_EQ(box.y1, c.box.y1) << c.pathLayer;
        EXPECT_EQ(box.z0, c.box.z0) << c.pathLayer;
        EXPECT_EQ(box.z1, c.box.z1) << c.pathLayer;
    }
    // Back on the ground the terrain cuts it again.
    MapFakeGetCalls().clear();
    MapOverlaySetPosition(overlay, {100, 100, 0, 0}, {0, 1});
    Render();
    EXPECT_TRUE(TerrainAsked());
}

TEST_F(MapOverlayPropTest, APropThatGivesNothingKeepsThePreviousMark) {
    MapFakeScript& script = MapFakeGetScript();
    script.propOfPlane = 0;
    script.layerOfPlane = 0;
    HMapOverlay overlay = Circle(30);
    MapOverlaySetPosition(overlay, {500, 600, PLANE, 0}, {0, 1});
    Render();
    const HGrModel mark = ModelOf(overlay);
    ASSERT_NE(mark, nullptr);
    AddProp(false); // prop 1, whose model was never made

    struct Case {
        const char* name;
        int prop, layer;
        MathVec2 at;
        const char* logged; // an Error line, or null
    };
    const Case cases[] = {
        {"a plane without a prop", -1, -1, {510, 600}, nullptr},
        {"a prop without a model", 1, 0, {510, 600}, nullptr},
        {"nothing of the layer under the mark", 0, 0, {900, 600}, nullptr},
        {"a prop past the props", 7, 0, {510, 600}, "names prop 7 of 2"},
        {"a layer past the model's", 0, 5, {510, 600}, "collision layer 6 refused; the model has 2"},
    };
    uint32_t plane = PLANE + 1;
    for (const Case& c : cases) {
        script.propOfPlane = c.prop;
        script.layerOfPlane = c.layer;
        MapLogCapture log;
        MapOverlaySetPosition(overlay, {c.at.x, c.at.y, plane++, 0}, {0, 1});
        EXPECT_EQ(Render().Count(), 1u) << c.name;
        EXPECT_EQ(ModelOf(overlay), mark) << c.name;
        EXPECT_EQ(GeometryBox(overlay).x0, 470.0f) << c.name;
        if (c.logged) EXPECT_EQ(log.Count(LOG_ERROR, c.logged), 1u) << c.name;
        EXPECT_EQ(log.Count(LOG_ERROR), c.logged ? 1u : 0u) << c.name;
    }
}
