// GmMapViewTest.cpp: the map view over a scripted world of 4 x 4 chunks with 2 x 2 parchment and satellite
// tiles on the recording back end, driven by a fake clock (the update's seconds): the layers and the draw
// list by detail, chunk streaming (one built a frame, the fade-in, keeping and evicting), the markers, the
// trail, the exploration updates and bad chunk pictures; the draw streams by detail against golden text.
#include "Vq/Ui/Game/Map/GmMapView.h"

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/GrModelLocal.h"
#include "Engine/Gr/GrNull.h"
#include "Engine/Gr/Img/Img.h"
#include "Engine/Gr/Tests/GrGolden.h"
#include "Vq/Ui/Game/Map/GmMapExplore.h"
#include "Vq/Ui/Game/Map/GmMapGeometry.h"
#include "Vq/Ui/Game/Map/Tests/GmMapTestWorld.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <vector>

namespace {

constexpr uint32_t TEST_WORLD = 3;
constexpr float PI = 3.14159265f;

struct ViewErrors {
    std::vector<std::string> lines;
    static ViewErrors*& Current() {
        static ViewErrors* capture = nullptr;
        return capture;
    }
    static unsigned Handler(unsigned severity, const wchar* text) {
        if (Current() && severity == LOG_ERROR) {
            std::string line;
            for (; *text; ++text) line += (char)*text;
            Current()->lines.push_back(line);
        }
        return 0;
    }
    ViewErrors() {
        Current() = this;
        LogAddHandler(Handler);
    }
    ~ViewErrors() {
        LogRemoveHandler(Handler);
        Current() = nullptr;
    }
};

// A TGA picture of side x side pixels of one colour.
std::vector<uint8_t> Picture(uint32_t side, uint32_t argb) {
    const Coord2u dims = {side, side};
    void** bits = GrImageAlloc(GR_FORMAT_ARGB_8888, dims, 1, nullptr);
    std::fill((uint32_t*)bits[0], (uint32_t*)bits[0] + side * side, argb);
    ImgFileData data;
    GrImageEncode(&data, u"chunk.tga", bits, nullptr, GR_FORMAT_ARGB_8888, dims, 1);
    GrImageFree(bits);
    return std::vector<uint8_t>(data.Ptr(), data.Ptr() + data.Count());
}

class GmMapViewTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        ConstWorldData& w = m_world->worlds[TEST_WORLD];
        w.chunkCX = w.chunkCY = 4;
        w.parchmentCX = w.parchmentCY = 2;
        w.satelliteCX = w.satelliteCY = 2;
        w.tileSize = 512;
        w.originX = 0;
        w.originY = 0;
        w.pixelWidth = 2048;
        w.pixelHeight = 2048;
        m_world->worlds[7] = w; // a world without files
        m_world->hasFiles[TEST_WORLD] = true;
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 4; ++x)
                m_world->AddFile(
                    {u'c', (char16_t)(u'0' + TEST_WORLD), (char16_t)(u'0' + x), (char16_t)(u'0' + y)},
                    Picture(16, 0xFF000000 | (x * 64) << 16 | (y * 64) << 8));
        m_world->dims[0] = 64;
        m_world->dims[1] = 64;
    }
    void TearDown() override {
        if (m_view) InContext([&] { GmMapViewDestroy(m_view); });
        m_view = nullptr;
        FrameTest::TearDown();
    }
    GmMapView* Make(uint32_t world = TEST_WORLD) {
        InContext([&] {
            m_view = GmMapViewCreate(world, GM_MAP_VIEW_OVERLAYS);
            GmMapViewSetTransparency(m_view, 1);
        });
        return m_view;
    }
    void Update(float dt) {
        InContext([&] { GmMapViewUpdate(m_view, dt); });
    }
    void Window(MathRect r) {
        InContext([&] {
            GmMapViewSetChunkWindow(m_view, r);
            GmMapViewSetVisibleRect(m_view, r);
        });
    }
    std::vector<HGrModel> Collect() {
        std::vector<HGrModel> list;
        InContext([&] {
            GmMapViewCollect(m_view);
            list = m_view->drawList;
        });
        return list;
    }
    bool Drawn(const std::vector<HGrModel>& list, HGrModel m) {
        return m && std::find(list.begin(), list.end(), m) != list.end();
    }
    unsigned ChunksBuilt() {
        unsigned n = 0;
        for (auto& e : m_view->chunks) n += e.second->model != nullptr;
        return n;
    }

    std::unique_ptr<GmMapTestWorld> m_world = std::make_unique<GmMapTestWorld>();
    GmMapView* m_view = nullptr;
};

TEST_F(GmMapViewTest, WorldWithoutFilesHasBlackParchmentAndNoPendingChunk) {
    Make(7);
    ASSERT_TRUE(m_view->parchment);
    InContext([&] {
        for (unsigned i = 0; i < 4; ++i)
            EXPECT_EQ(GrNullModelTexel(m_view->parchment, i, 0, 0), GrNullColorTexel(0xFF000000));
    });
    Window({0, 0, 2048, 2048});
    Update(0.1f);
    EXPECT_EQ(m_view->chunks.size(), 16u);
    EXPECT_TRUE(m_view->pending.empty());
    EXPECT_EQ(ChunksBuilt(), 0u);
    EXPECT_EQ(m_view->satelliteTextures.size(), 4u); // empty tiles kept
}

TEST_F(GmMapViewTest, OneChunkBuiltPerFrameAndFadingIn) {
    Make();
    Window({0, 0, 1000, 1000}); // 3 x 3 chunks of the window lie inside the world
    EXPECT_EQ(m_view->pending.size(), 9u);
    for (unsigned frame = 1; frame <= 9; ++frame) {
        Update(0);
        EXPECT_EQ(ChunksBuilt(), frame);
    }
    EXPECT_TRUE(m_view->pending.empty());
    // A built chunk fades in linearly over 0.25 s from 0.
    GmMapChunk* last = GmMapViewFindChunk(m_view, 2, 2);
    ASSERT_TRUE(last && last->model);
    EXPECT_FLOAT_EQ(last->fade, 0.25f);
    struct Step {
        float dt;
        unsigned alpha;
    };
    for (const Step& s : {Step{0, 0}, Step{0.125f, 127}, Step{0.125f, 255}}) {
        Update(s.dt);
        InContext([&] {
            GmMapViewCollect(m_view);
            GrNullModelInfo info;
            GrNullModelGetInfo(last->model, &info);
            EXPECT_NEAR((double)info.alpha, (double)s.alpha, 1.0) << s.dt;
        });
    }
    EXPECT_FALSE(last->fading);
}

TEST_F(GmMapViewTest, DetailChoosesTheLayers) {
    Make();
    Window({0, 0, 600, 600});
    for (int i = 0; i < 6; ++i) Update(0.5f);
    ASSERT_GT(ChunksBuilt(), 0u);
    HGrModel chunk = GmMapViewFindChunk(m_view, 0, 0)->model;
    ASSERT_TRUE(chunk);
    struct Case {
        float detail;
        bool chunks, satellite;
    };
    for (const Case& c : {Case{0, false, true}, Case{0.5f, true, true}, Case{1, true, false}}) {
        SCOPED_TRACE(c.detail);
        InContext([&] { GmMapViewSetDetail(m_view, c.detail); });
        const std::vector<HGrModel> list = Collect();
        EXPECT_EQ(Drawn(list, chunk), c.chunks);
        EXPECT_EQ(Drawn(list, m_view->satellite), c.satellite);
        EXPECT_TRUE(Drawn(list, m_view->parchment));
        EXPECT_TRUE(Drawn(list, m_view->edgeMask));
        EXPECT_EQ(list.back(), m_view->edgeMask);
    }
    InContext([&] { GmMapViewSetDetail(m_view, 1.5f); }); // outside 0..1: kept
    EXPECT_FLOAT_EQ(m_view->detail, 1);
}

TEST_F(GmMapViewTest, ChunksAwayLessThanTenSecondsStay) {
    Make();
    Window({0, 0, 100, 100}); // chunks (0..1) x (0..1)
    for (int i = 0; i < 4; ++i) Update(0.1f);
    GmMapChunk* first = GmMapViewFindChunk(m_view, 0, 0);
    ASSERT_TRUE(first && first->model);
    const unsigned opens = m_world->files[0].opens;
    Window({1536, 1536, 1636, 1636}); // far corner
    Update(9.0f);
    Window({0, 0, 100, 100}); // back within 10 s: the same record, not opened again
    Update(0.1f);
    EXPECT_EQ(GmMapViewFindChunk(m_view, 0, 0), first);
    EXPECT_EQ(m_world->files[0].opens, opens);
    Window({1536, 1536, 1636, 1636});
    Update(10.0f);
    EXPECT_EQ(GmMapViewFindChunk(m_view, 0, 0), nullptr); // evicted
    EXPECT_NE(GmMapViewFindChunk(m_view, 3, 3), nullptr);
}

TEST_F(GmMapViewTest, SmallWindowChangesKeepTheGrid) {
    Make();
    Window({0, 0, 1024, 1024});
    EXPECT_EQ(m_view->windowColumns, 3u);
    Window({0, 0, 1023.995f, 1024});
    EXPECT_EQ(m_view->windowColumns, 3u);
    EXPECT_FLOAT_EQ(m_view->windowWidth, 1024);
    Window({0, 0, 1025, 1024});
    EXPECT_EQ(m_view->windowColumns, 4u);
    Window({0, 0, 1e30f, std::nanf("")}); // a broken layout: no chunk loops without end
    EXPECT_EQ(m_view->windowRows, 0u);
}

TEST_F(GmMapViewTest, MarkersTurnAndPoint) {
    Make();
    InContext([&] {
        GmMapViewSetMapRect(m_view, {100, 100, 300, 300});
        GmMapViewSetPlayerPos(m_view, {150, 200});
        GmMapViewSetMarkers(m_view, 5, MapPointUnset(), {400, 400});
    });
    // Marker B turns once in 16 s.
    const float start = m_view->markers[1].heading;
    Update(4);
    EXPECT_NEAR(std::fmod(start - m_view->markers[1].heading + 2 * PI, 2 * PI), PI / 2, 1e-3);
    Update(12);
    EXPECT_NEAR(std::fmod(m_view->markers[1].heading - start + 2 * PI, 2 * PI), 0, 1e-3);
    EXPECT_GE(m_view->markers[1].heading, 0);
    // Marker A points from the map's centre, unless the player lies beyond it.
    InContext([&] { GmMapViewSetMarkers(m_view, 5, {300, 200}, MapPointUnset()); });
    EXPECT_NEAR(m_view->markers[0].heading, 0, 1e-5); // along +x from the centre (200, 200)
    InContext([&] {
        GmMapViewSetPlayerPos(m_view, {350, 200});
        GmMapViewSetMarkers(m_view, 5, {300, 200}, MapPointUnset());
    });
    EXPECT_NEAR(std::fabs(m_view->markers[0].heading), PI, 1e-5); // towards the player's side
    InContext([&] { GmMapViewClearMarkers(m_view); });
    EXPECT_EQ(m_view->markerMode, -1);
    EXPECT_TRUE(MapPointIsUnset(m_view->markers[0].position));
}

TEST_F(GmMapViewTest, MarkerFadesNearThePlayerOnlyAtFullDetail) {
    Make();
    Window({0, 0, 600, 600});
    InContext([&] {
        GmMapViewSetPlayerPos(m_view, {100, 100});
        GmMapViewSetMarkers(m_view, 1, MapPointUnset(), {118, 100});
        GmMapViewCollect(m_view);
    });
    EXPECT_EQ(GmMapViewMarkerDrawAlpha(m_view), 127u); // 18 of 36 units
    InContext([&] {
        GmMapViewSetDetail(m_view, 0.5f);
        GmMapViewCollect(m_view);
    });
    EXPECT_EQ(GmMapViewMarkerDrawAlpha(m_view), 127u); // (1 - 0.5) of full, not faded by distance
    InContext([&] {
        GmMapViewSetDetail(m_view, 0);
        GmMapViewCollect(m_view);
    });
    EXPECT_EQ(GmMapViewMarkerDrawAlpha(m_view), 255u);
}

TEST_F(GmMapViewTest, TrailPointsAndItsRebuild) {
    m_world->trailColumns = 3;
    m_world->trailRows = 2;
    m_world->trail = {0, 0x8000 | (63 << 6) | 0, 0, 0, 0, 0x8000 | (0 << 6) | 63};
    Make();
    Window({0, 0, 600, 600});
    InContext([&] {
        GmMapViewSetMapRect(m_view, {100, 100, 136, 124});
        GmMapViewSetTrailEnabled(m_view, 1);
        GmMapViewSetPlayerPos(m_view, {101, 123});
        GmMapViewCollect(m_view);
    });
    EXPECT_EQ(m_view->trailCellX, 0);
    EXPECT_EQ(m_view->trailCellY, 0);
    EXPECT_TRUE(Drawn(Collect(), m_view->trailModel));
    // Cell (1, 0) at (0, 63) of 63: x = 1152 / 96 + 100 = 112, y = 124 - 1152 / 96 = 112; cell (2, 1) at
    // (63, 0): x = (1152 + 2304) / 96 + 100 = 136, y = 124 - 1152 / 96 = 112.
    EXPECT_EQ(m_view->trailPoints, (std::vector<float>{112, 112, 136, 112}));
    // The same cell does not rebuild; leaving it does.
    m_world->trail[1] = 0;
    InContext([&] { GmMapViewCollect(m_view); });
    EXPECT_EQ(m_view->trailPoints.size(), 4u);
    InContext([&] {
        GmMapViewSetPlayerPos(m_view, {130, 110});
        GmMapViewCollect(m_view);
    });
    EXPECT_EQ(m_view->trailPoints, (std::vector<float>{136, 112}));
    // Disabled (an outpost, or mission flag 0x40000): neither rebuilt nor drawn.
    InContext([&] { GmMapViewSetTrailEnabled(m_view, 0); });
    EXPECT_FALSE(Drawn(Collect(), m_view->trailModel));
}

TEST_F(GmMapViewTest, ExplorationReachesChunksAndSatellite) {
    Make();
    Window({0, 0, 100, 100});
    for (int i = 0; i < 4; ++i) Update(0.1f);
    GmMapChunk* chunk = GmMapViewFindChunk(m_view, 0, 0);
    ASSERT_TRUE(chunk && chunk->model);
    float v[4 * 5];
    m_world->Explore(2, 2);
    InContext([&] {
        // Before the change the chunk shows nothing explored; the satellite tile's block neither.
        EXPECT_EQ(GrNullTextureTexel(m_view->satelliteTextures[0], 9, 9) >> 24, 0u);
        GmMapViewExploredRectChanged(m_view, {64, 64, 96, 96});
        EXPECT_EQ(GrNullTextureTexel(m_view->satelliteTextures[0], 9, 9) >> 24, 3u * 17);
        ASSERT_EQ(GrNullModelGetVertices(chunk->model, 0, v, 4), 1024u);
    });
    // The grid of the wrong width is treated as unexplored, logged once.
    m_world->dims[0] = 96;
    ViewErrors errors;
    InContext([&] {
        GmMapViewExploredRectChanged(m_view, {64, 64, 96, 96});
        GmMapViewExploredRectChanged(m_view, {64, 64, 96, 96});
        EXPECT_EQ(GrNullTextureTexel(m_view->satelliteTextures[0], 9, 9) >> 24, 0u);
    });
    EXPECT_EQ(errors.lines.size(), 1u);
}

TEST_F(GmMapViewTest, BadChunkPicturesAreGivenUp) {
    m_world->files[0].data = {1, 2, 3, 4, 5};         // no reader takes it
    m_world->files[1].data = Picture(12, 0xFFFFFFFF); // read, but no texture takes its sides
    Make();
    ViewErrors errors;
    Window({0, 0, 100, 100});
    for (int i = 0; i < 6; ++i) Update(0.1f);
    EXPECT_TRUE(m_view->pending.empty());
    EXPECT_EQ(GmMapViewFindChunk(m_view, 0, 0)->model, nullptr);
    EXPECT_EQ(GmMapViewFindChunk(m_view, 0, 0)->file, nullptr); // closed, never retried
    EXPECT_EQ(GmMapViewFindChunk(m_view, 1, 0)->model, nullptr);
    EXPECT_NE(GmMapViewFindChunk(m_view, 0, 1)->model, nullptr);
    EXPECT_FALSE(errors.lines.empty());
}

TEST_F(GmMapViewTest, ADeviceWithoutTheChunkMaterialKeepsTheBaseLayers) {
    m_world->materialsValid = false;
    Make();
    Window({0, 0, 600, 600});
    for (int i = 0; i < 6; ++i) Update(0.1f);
    EXPECT_EQ(m_view->materialFlags, 0u);
    EXPECT_EQ(ChunksBuilt(), 0u);
    const std::vector<HGrModel> list = Collect();
    EXPECT_TRUE(Drawn(list, m_view->parchment));
    Update(11);
    Window({1536, 1536, 1636, 1636});
    Update(11);
    EXPECT_EQ(GmMapViewFindChunk(m_view, 0, 0), nullptr); // still evicted; no new records
    EXPECT_EQ(GmMapViewFindChunk(m_view, 3, 3), nullptr);
}

// The draw stream of one frame of the view over the test world with both factions' places, the trail and
// both markers set, as the recording back end receives it: at the chunk detail (parchment, the built chunks
// fading in, the frontier, grain, overlays, trail, edge mask and marker A) and at the satellite detail (the
// satellite over the parchment and marker B). A change of the layers' order, colours, materials or the
// marker chosen shows as a difference of the golden text.
TEST_F(GmMapViewTest, DrawStreamsByDetailMatchTheGoldenText) {
    m_world->worlds[2] = m_world->worlds[TEST_WORLD];
    m_world->hasFiles[2] = true;
    for (uint32_t y = 0; y < 4; ++y)
        for (uint32_t x = 0; x < 4; ++x)
            m_world->AddFile({u'c', u'2', (char16_t)(u'0' + x), (char16_t)(u'0' + y)},
                             Picture(16, 0xFF000000 | (x * 64) << 16 | (y * 64) << 8));
    m_world->Place(10, 2, 350, 300).value44 = 0;
    m_world->Place(11, 2, 450, 300).value44 = 1;
    m_world->trailColumns = m_world->trailRows = 2;
    m_world->trail = {0x8000 | 31 << 6 | 31, 0, 0, 0};
    for (int y = 6; y <= 13; ++y)
        for (int x = 10; x <= 21; ++x) m_world->Explore(x, y);
    struct GoldenCase {
        const char* name;
        float detail;
    } cases[] = {{"GmMapViewChunkDetail", 1}, {"GmMapViewSatelliteDetail", 0}};
    for (const GoldenCase& c : cases) {
        SCOPED_TRACE(c.name);
        Make(2);
        Window({0, 0, 1024, 768});
        InContext([&] {
            GmMapViewSetDetail(m_view, c.detail);
            GmMapViewSetMapRect(m_view, {600, 100, 624, 124});
            GmMapViewSetTrailEnabled(m_view, 1);
            GmMapViewSetPlayerPos(m_view, {900, 700});
            GmMapViewSetMarkers(m_view, 1, {200, 600}, {850, 300});
        });
        // Every chunk of the window built and faded in.
        for (int frame = 0; frame < 12; ++frame) Update(0.1f);
        std::string stream;
        InContext([&] {
            // The view's models by name: the core orders a batch's items by ids, which depend on what ran
            // before.
            std::map<uint32_t, std::string> names;
            auto name = [&](HGrModel model, const std::string& text) {
                if (model) names[IGrModelFromHandle(model)->m_id] = text;
            };
            name(m_view->parchment, "parchment");
            name(m_view->satellite, "satellite");
            name(m_view->grain, "grain");
            name(m_view->overlayA, "overlayA");
            name(m_view->overlayB, "overlayB");
            name(m_view->trailModel, "trail");
            name(m_view->edgeMask, "edgeMask");
            name(m_view->markers[0].model, "markerA");
            name(m_view->markers[1].model, "markerB");
            for (size_t i = 0; i < m_view->frontierModels.size(); ++i)
                name(m_view->frontierModels[i], "frontier" + std::to_string(i));
            for (const auto& entry : m_view->chunks)
                name(entry.second->model,
                     "chunk" + std::to_string(entry.second->x) + std::to_string(entry.second->y));
            DdiRecordClearCalls();
            GmMapViewDraw(m_view, m_device);
            GmMapViewDrawMarker(m_view, m_device);
            GrDeviceFlush(m_device);
            stream = GrGoldenSortedBatchStream([&](uint32_t id) {
                const auto found = names.find(id);
                return found == names.end() ? std::string("unnamed") : found->second;
            });
        });
        // Why the geometry names go: the trail's dynamic buffer takes its id from a pool of its own, so its
        // name among the static geometries depends on what ran before; the model names say what is drawn.
        stream = std::regex_replace(stream, std::regex(" g[0-9]+ "), " ");
        EXPECT_FALSE(stream.empty());
        GrGoldenCheck(MAP_TEST_GOLDEN, c.name, stream);
        InContext([&] { GmMapViewDestroy(m_view); });
        m_view = nullptr;
    }
}

} // namespace
