// MapLayerTest.cpp: the map window's image, view and flag layers on the recording back end: an own map
// image of 300 x 200 cut into 2 x 1 tiles zero-filled past its edge (and one not DXT1 left out), the quest
// markers reaching the map view, the flags' indices for heroes known and unknown and their row near a shown
// marker.
#include "Vq/Ui/Game/Map/MapLayer.h"

#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Engine/Gr/GrNull.h"
#include "Vq/Ui/Game/Map/GmMapGeometry.h"
#include "Vq/Ui/Game/Map/GmMapView.h"
#include "Vq/Ui/Game/Map/MapCamera.h"
#include "Vq/Ui/Game/Map/Tests/GmMapTestWorld.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

TEST(MapImageTiles, OwnImageOf300By200) {
    const Coord2u dims = {300, 200};
    const Coord2u count = MapImageTileCount(dims);
    EXPECT_EQ(count.x, 2u);
    EXPECT_EQ(count.y, 1u);
    // Blocks numbered by their place: 75 x 50 blocks of 8 bytes.
    std::vector<uint8_t> blocks(75 * 50 * 8);
    for (size_t b = 0; b < 75 * 50; ++b)
        for (unsigned k = 0; k < 8; ++k) blocks[b * 8 + k] = (uint8_t)(b * 3 + k + 1);
    std::vector<uint8_t> tile(MAP_IMAGE_TILE_BYTES);
    struct Probe {
        unsigned tx, row, column;
        bool inside;
        size_t block;
    };
    const Probe probes[] = {
        {0, 0, 0, true, 0},   {0, 10, 63, true, 10 * 75 + 63},
        {1, 0, 0, true, 64},  {1, 49, 10, true, 49 * 75 + 74},
        {1, 0, 11, false, 0}, // past the image's width
        {0, 50, 0, false, 0}, // past its height
    };
    for (const Probe& p : probes) {
        SCOPED_TRACE(std::to_string(p.tx) + " " + std::to_string(p.row) + " " + std::to_string(p.column));
        MapImageCutTile(blocks.data(), dims, p.tx, 0, tile.data());
        const uint8_t* got = &tile[((size_t)p.row * 64 + p.column) * 8];
        for (unsigned k = 0; k < 8; ++k) EXPECT_EQ(got[k], p.inside ? blocks[p.block * 8 + k] : 0);
    }
    // A width that is no multiple of 4 still reads whole blocks and nothing past the image.
    const Coord2u odd = {5, 5};
    std::vector<uint8_t> small(2 * 2 * 8, 0x77);
    MapImageCutTile(small.data(), odd, 0, 0, tile.data());
    EXPECT_EQ(tile[8 + 7], 0x77);
    EXPECT_EQ(tile[16], 0);
}

class MapLayerTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        m_world->mission = 5;
        m_world->Place(5, 1, 0, 0).rect2 = {0, 0, 100, 100};
        m_world->worlds[1].pixelWidth = m_world->worlds[1].pixelHeight = 1000;
        m_world->mapRect = {0, 0, 9600, 9600};
        m_camera.reset(MapCameraCreate(0, false));
        m_camera->width = 100;
        m_camera->height = 100;
        m_camera->SetCentre({50, 50}, true);
    }
    void TearDown() override {
        InContext([&] { m_layer.reset(); });
        FrameTest::TearDown();
    }
    std::unique_ptr<GmMapTestWorld> m_world = std::make_unique<GmMapTestWorld>();
    std::unique_ptr<MapCamera> m_camera;
    std::unique_ptr<MapLayer> m_layer;
};

TEST_F(MapLayerTest, ImageLayerTilesAndMask) {
    m_world->imageId = 600;
    m_world->imageDims = {300, 200};
    m_world->imageBytes.assign(75 * 50 * 8, 0x5A);
    InContext([&] { m_layer = std::make_unique<MapImageLayer>(m_camera.get(), 600); });
    auto* layer = (MapImageLayer*)m_layer.get();
    ASSERT_TRUE(layer->tiles);
    GrNullModelInfo info;
    InContext([&] {
        GrNullModelGetInfo(layer->tiles, &info);
        float v[4 * 5];
        ASSERT_EQ(GrNullModelGetVertices(layer->tiles, 1, v, 4), 4u);
        EXPECT_FLOAT_EQ(v[0], 256); // one pixel one map unit
        EXPECT_FLOAT_EQ(v[10 + 0], 512);
        EXPECT_FLOAT_EQ(v[5 + 1], -256);
    });
    EXPECT_EQ(info.submodels, 2u);
    ASSERT_TRUE(layer->edgeMask);
    EXPECT_FLOAT_EQ(layer->covered.x0, 0);
    EXPECT_FLOAT_EQ(layer->covered.y1, -0.0f);
    // The mask is refitted only when the view leaves what it covers.
    m_camera->SetCentre({60, 60}, true);
    InContext([&] { layer->Update(0); });
    EXPECT_FLOAT_EQ(layer->covered.x0, 10);
    const MathRect kept = layer->covered;
    m_camera->width = 50;
    InContext([&] { layer->Update(0); });
    EXPECT_FLOAT_EQ(layer->covered.x0, kept.x0);

    // An image in another format (or missing) leaves the layer empty.
    m_world->imageFormat = GR_FORMAT_ARGB_8888;
    m_world->imageBytes.assign(300 * 200 * 4, 1);
    InContext([&] { m_layer = std::make_unique<MapImageLayer>(m_camera.get(), 600); });
    EXPECT_FALSE(((MapImageLayer*)m_layer.get())->tiles);
    InContext([&] { m_layer = std::make_unique<MapImageLayer>(m_camera.get(), 601); });
    EXPECT_FALSE(((MapImageLayer*)m_layer.get())->tiles);
}

TEST_F(MapLayerTest, ViewLayerTakesTheQuestMarkers) {
    GmMapView* view = nullptr;
    InContext([&] {
        view = GmMapViewCreate(1, 0);
        m_layer = std::make_unique<MapViewLayer>(m_camera.get(), view);
    });
    const MapUiQuestMarker marker = {12, {960, 9600 - 1920}};
    m_world->activeQuestId = 12;
    InContext([&] { m_layer->UiMessage(0x10000151, &marker); });
    EXPECT_EQ(view->markerMode, 12);
    EXPECT_FLOAT_EQ(view->markers[1].position.x, 10);
    EXPECT_FLOAT_EQ(view->markers[1].position.y, 20);
    EXPECT_TRUE(MapPointIsUnset(view->markers[0].position));
    // Another quest's marker is ignored while a quest is active; removing another quest keeps it.
    const MapUiQuestMarker other = {13, {0, 0}};
    InContext([&] { m_layer->UiMessage(0x1000014e, &other); });
    EXPECT_EQ(view->markerMode, 12);
    const uint32_t removed = 13, own = 12;
    InContext([&] { m_layer->UiMessage(MAP_UI_QUEST_REMOVED, &removed); });
    EXPECT_EQ(view->markerMode, 12);
    InContext([&] { m_layer->UiMessage(MAP_UI_QUEST_REMOVED, &own); });
    EXPECT_EQ(view->markerMode, -1);
    // The layer feeds the view the camera's rectangle.
    InContext([&] { m_layer->Update(0.1f); });
    EXPECT_FLOAT_EQ(view->visible.x0, 0);
    EXPECT_FLOAT_EQ(view->visible.x1, 100);
}

TEST_F(MapLayerTest, FlagIndicesAndRows) {
    m_world->heroes = {{41, {INFINITY, INFINITY}}, {42, {960, 960}}};
    m_world->partyFlagPoint = {480, 480};
    const MathVec2 near = {480 + 300, 480}, far = {480 + 400, 480};
    m_world->AddMarker(1, far.x, far.y, 1);
    InContext([&] { m_layer = std::make_unique<MapFlagLayer>(m_camera.get()); });
    auto* layer = (MapFlagLayer*)m_layer.get();
    EXPECT_EQ(layer->flags[0].row, 0u); // 400 units away: not near
    EXPECT_TRUE(std::isinf(layer->flags[1].point.x));
    EXPECT_FLOAT_EQ(layer->flags[2].point.x, 960);
    // A shown marker within 384 units turns the party flag to row 1; a hidden one does not.
    m_world->AddMarker(2, near.x, near.y, 0);
    m_world->dims[0] = 32;
    m_world->dims[1] = 32;
    const float party[2] = {480, 480};
    InContext([&] { layer->UiMessage(MAP_UI_PARTY_FLAG, party); });
    EXPECT_EQ(layer->flags[0].row, 0u);
    m_world->markers[1].value6 = 1;
    InContext([&] { layer->UiMessage(MAP_UI_PARTY_FLAG, party); });
    EXPECT_EQ(layer->flags[0].row, 1u);
    InContext([&] {
        float v[4 * 5];
        ASSERT_EQ(GrNullModelGetVertices(layer->flags[0].icon, 0, v, 4), 4u);
        EXPECT_FLOAT_EQ(v[1 * 5 + 4], 0.5f); // the second row of the art
    });
    // Heroes: a known agent keeps its place; unknown ones take the next index, up to 3.
    const MapUiHeroFlag known = {42, 100, 100}, unknown = {77, 200, 200};
    InContext([&] { layer->UiMessage(MAP_UI_HERO_FLAG, &known); });
    EXPECT_FLOAT_EQ(layer->flags[2].point.x, 100);
    InContext([&] { layer->UiMessage(MAP_UI_HERO_FLAG, &unknown); });
    EXPECT_FLOAT_EQ(layer->flags[3].point.x, 200);
    m_world->heroes.push_back({43, {0, 0}});
    const MapUiHeroFlag fourth = {78, 300, 300};
    InContext([&] { layer->UiMessage(MAP_UI_HERO_FLAG, &fourth); }); // index 4: ignored
    EXPECT_FLOAT_EQ(layer->flags[3].point.x, 200);
}

TEST_F(MapLayerTest, ObserverDotsSelectionAndRecentre) {
    // Map point (x, y) is world (96 x, 9600 - 96 y).
    auto world = [](float x, float y) { return MathVec2{x * 96, 9600 - y * 96}; };
    m_world->agents = {
        {5, 0x801, world(20, 20), 0xFF204060},    // group 7, style 0
        {6, 0xfc0008, world(40, 20), 0xFF204060}, // group 1: colour halved
        {7, 0x1f8d0, world(60, 20), 0xFF00FF00},  // group 4: the right half of the art
    };
    m_world->focus = 7;
    m_world->focusPosition = world(60, 20);
    InContext([&] {
        m_layer = std::make_unique<MapAgentLayer>(m_camera.get());
        m_layer->Update(0);
    });
    auto* layer = (MapAgentLayer*)m_layer.get();
    ASSERT_EQ(layer->agents, (std::vector<uint32_t>{6, 7, 5})); // in group order
    ASSERT_EQ(layer->dots.size(), 3u * 4 * 5);
    auto colour = [&](unsigned dot) {
        uint32_t c;
        memcpy(&c, &layer->dots[dot * 20 + 2], 4);
        return c;
    };
    EXPECT_EQ(colour(0), 0xFF102030u); // halved
    EXPECT_EQ(colour(2), 0xFF204060u);
    EXPECT_FLOAT_EQ(layer->dots[1 * 20 + 3], 0.5f);   // u of agent 7's first corner
    EXPECT_FLOAT_EQ(layer->dots[0 * 20 + 0], 40 - 7); // a 14-unit dot at zoom 1
    EXPECT_FLOAT_EQ(layer->dots[0 * 20 + 5 * 2 + 4], 0.484375f);
    EXPECT_EQ(layer->highlightColor, 0xFFFFFF00u); // on the focus agent
    // A click selects the nearest agent within 7 units; a double click asks for interaction.
    m_camera->spring.valueX = 58;
    m_camera->spring.valueY = 20;
    EXPECT_EQ(layer->MouseDown({{0, 0}, 0, 0}), 1u);
    EXPECT_EQ(layer->MouseDown({{0, 0}, 0, 1}), 1u);
    ASSERT_EQ(m_world->selected.size(), 2u);
    EXPECT_EQ(m_world->selected[0], (std::pair<uint32_t, uint32_t>{6, 7}));
    EXPECT_EQ(m_world->selected[1], (std::pair<uint32_t, uint32_t>{3, 7}));
    EXPECT_EQ(layer->MouseDown({{0.4f, 0}, 0, 0}), 0u); // (78, 20): none near
    // The focus change that follows a pick does not move the map; the next one does.
    m_camera->spring.targetX = 58;
    layer->UiMessage(MAP_UI_FOCUS_CHANGED, nullptr);
    EXPECT_FLOAT_EQ(m_camera->spring.targetX, 58);
    layer->UiMessage(MAP_UI_FOCUS_CHANGED, nullptr);
    EXPECT_FLOAT_EQ(m_camera->spring.targetX, 60);
    // The name tooltip changes only with the agent under the pointer.
    layer->MouseMove({{0, 0}, 0, 0});
    layer->MouseMove({{0.02f, 0}, 0, 0});
    ASSERT_EQ(m_world->tooltips.size(), 1u);
    EXPECT_EQ(m_world->tooltips[0].first, u"Seven");
    layer->MouseMove({{0.4f, 0}, 0, 0});
    ASSERT_EQ(m_world->tooltips.size(), 2u);
    EXPECT_EQ(m_world->tooltips[1].first, u"(none)");
}

} // namespace
