// CompassTest.cpp: the compass frame over scripted modules: its square and measure, the centre that follows
// the focus (jumping, or gliding for an observer), the rotation by the camera or the lock, the flag queries;
// the minimap's ring texture against a window built from scratch and against the labels of the images it was
// cut from; the markers' visibility, atlas pages, fading and hit tests; the quest effect and the revealed-map
// rule.
#include "Vq/Ui/Game/Compass/Compass.h"

#include "Base/Rtl/Log.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Vq/Ui/Game/Compass/CompassLocal.h"
#include "Vq/Ui/Game/Compass/CompassMap.h"
#include "Vq/Ui/Game/Compass/CompassMarker.h"
#include "Vq/Ui/Game/Compass/CompassModel.h"
#include "Vq/Ui/Game/Compass/Tests/CompassFrameWorld.h"
#include "Vq/Ui/Game/Map/GmMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Error and Perf lines logged while a test runs.
struct CompassLogCapture {
    std::vector<std::string> lines;
    static CompassLogCapture*& Current() {
        static CompassLogCapture* capture = nullptr;
        return capture;
    }
    static unsigned Handler(unsigned severity, const wchar* text) {
        if (Current() && (severity == LOG_ERROR || severity == LOG_PERF)) {
            std::string line = severity == LOG_ERROR ? "Error " : "Perf ";
            for (; *text; ++text) line += (char)*text;
            Current()->lines.push_back(line);
        }
        return 0;
    }
    CompassLogCapture() {
        Current() = this;
        LogAddHandler(Handler);
    }
    ~CompassLogCapture() {
        LogRemoveHandler(Handler);
        Current() = nullptr;
    }
    unsigned Count(const char* part) const {
        unsigned n = 0;
        for (const std::string& line : lines) n += line.find(part) != std::string::npos;
        return n;
    }
};

TEST(CompassGeometry, SquareAndMeasure) {
    struct Case {
        float w, h;
        MathRect rect;
        MathVec2 measure;
    };
    const Case cases[] = {
        {200, 220, {0, 20, 200, 220}, {200, 220}},   // the ratio holds
        {200, 300, {0, 100, 200, 300}, {200, 220}},  // taller: the square at the top, the width kept
        {300, 220, {0, 20, 200, 220}, {200, 220}},   // wider: the height kept
        {100, 100, {0, 9.0909090f, 90.909090f, 100}, {90.909090f, 100}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.w) + " x " + std::to_string(c.h));
        const MathRect r = CompassRectFromSize(c.w, c.h);
        EXPECT_FLOAT_EQ(r.x0, c.rect.x0);
        EXPECT_FLOAT_EQ(r.y0, c.rect.y0);
        EXPECT_FLOAT_EQ(r.x1, c.rect.x1);
        EXPECT_FLOAT_EQ(r.y1, c.rect.y1);
        const MathVec2 m = CompassMeasure(c.w, c.h);
        EXPECT_FLOAT_EQ(m.x, c.measure.x);
        EXPECT_FLOAT_EQ(m.y, c.measure.y);
        // The square never reaches past the frame.
        EXPECT_LE(r.x1, c.w);
        EXPECT_FLOAT_EQ(r.x1 - r.x0, r.y1 - r.y0);
    }
}

TEST(CompassGeometry, RevealedMapRule) {
    ConstMissionClientData both = {}, noImage = {}, noFlag = {};
    both.imageFileId = noFlag.imageFileId = 77;
    both.flags = noImage.flags = GM_MAP_MISSION_FLAG_REVEALED;
    struct Case {
        uint32_t observer, kind;
        const ConstMissionClientData* mission;
        uint32_t revealed;
    };
    const Case cases[] = {
        {1, 2, nullptr, 1}, {0, 1, &both, 1}, {0, 0, &both, 0}, {0, 1, &noImage, 0}, {0, 1, &noFlag, 0}, {0, 1, nullptr, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(GmMapIsFullyRevealedFor(c.observer, c.kind, c.mission), c.revealed);
}

class CompassTestBase : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        OpenWindow(1000, 800);
        m_world.Install(&m_calls);
        CompassSetCallsForTest(&m_calls);
    }
    void TearDown() override {
        if (m_frame) InContext([&] { FrameDestroy(m_frame); });
        CompassSetCallsForTest(nullptr);
        FrameTest::TearDown();
    }
    // The compass of w x h at the window's origin, laid out by a rendered pass.
    CompassObject* MakeCompass(float w = 200, float h = 220) {
        InContext([&] {
            m_frame = FrameCreate(0, 0, 14, CompassFrameProc, 0, nullptr);
            FrameSetRect(m_frame, {0, 0}, {w, h});
        });
        RunPass(16);
        return CompassFind(m_frame);
    }
    void Prepare(float seconds) {
        InContext([&] { FrameMsgBroadcast(FRAME_MSG_PREPARE, (uintptr_t)&seconds, nullptr); });
    }

    CompassFrameWorld m_world;
    CompassCalls m_calls = {};
    uint32_t m_frame = 0;
};

class CompassFrameTest : public CompassTestBase {};

TEST_F(CompassFrameTest, CentreFollowsFocusThenStays) {
    m_world.agents[7] = {{1000, -2000}};
    m_world.focus = 7;
    CompassObject* compass = MakeCompass();
    ASSERT_TRUE(compass);
    ASSERT_TRUE(compass->minimap && compass->markers && compass->rose);
    EXPECT_FLOAT_EQ(compass->rect.y0, 20);
    EXPECT_FLOAT_EQ(compass->centre.valueX, 1000);
    EXPECT_FLOAT_EQ(compass->centre.valueY, -2000);
    // The focus goes and no marker stands in: the centre stays.
    m_world.focus = 0;
    Prepare(0.016f);
    EXPECT_FLOAT_EQ(compass->centre.valueX, 1000);
    // An active marker stands in for a missing focus.
    m_world.markers[3] = {3, {400, 500, 0, 0}, 0, 2, 9, nullptr};
    m_world.activeMarker = 3;
    Prepare(0.016f);
    EXPECT_FLOAT_EQ(compass->centre.valueX, 400);
    EXPECT_FLOAT_EQ(compass->centre.valueY, 500);
    // A focus whose view is gone is no focus.
    m_world.activeMarker = 0;
    m_world.agents[7].valid = false;
    m_world.focus = 7;
    Prepare(0.016f);
    EXPECT_FLOAT_EQ(compass->centre.valueX, 400);
}

TEST_F(CompassFrameTest, ObserverGlides) {
    m_world.observer = true;
    m_world.agents[7] = {{0, 0}};
    m_world.focus = 7;
    CompassObject* compass = MakeCompass();
    Prepare(2.0f); // settled on the first agent
    m_world.agents[8] = {{3000, 0}};
    m_world.focus = 8;
    Prepare(0.1f);
    EXPECT_GT(compass->centre.valueX, 0);
    EXPECT_LT(compass->centre.valueX, 3000);
    for (int i = 0; i < 60; ++i) Prepare(0.05f);
    EXPECT_NEAR(compass->centre.valueX, 3000, 1);
}

TEST_F(CompassFrameTest, RotationByCameraOrLock) {
    m_world.agents[7] = {{100, 100}};
    m_world.focus = 7;
    CompassObject* compass = MakeCompass();
    const auto project = [&](MathVec2 world) {
        MathVec2 point;
        const MathVec2 centre = {compass->centre.valueX, compass->centre.valueY};
        CompassToCompass(world, centre, compass->rotation, 1.0f, compass->rect, &point);
        return MathVec2{point.x, point.y + compass->rect.y0};
    };
    // Locked: a point 4,500 north lands at the top of the disc.
    m_world.locked = true;
    m_world.view = {1, 0, -0.5f};
    Prepare(0.016f);
    MathVec2 p = project({100, 4600});
    EXPECT_NEAR(p.x, 100, 1e-3);
    EXPECT_NEAR(p.y, 0.90625f * 200 + 20, 1e-3);
    // Unlocked with the camera along +x: a point 4,500 along +x lands there instead.
    m_world.locked = false;
    Prepare(0.016f);
    p = project({4600, 100});
    EXPECT_NEAR(p.x, 100, 1e-3);
    EXPECT_NEAR(p.y, 0.90625f * 200 + 20, 1e-3);
    // A camera looking straight down keeps the last direction.
    m_world.view = {0.01f, 0.01f, -1};
    Prepare(0.016f);
    EXPECT_FLOAT_EQ(compass->rotation.x, 1);
    EXPECT_FLOAT_EQ(compass->rotation.y, 0);
    // The inverse takes the point back.
    const MathVec2 world = CompassToWorld(p, {compass->centre.valueX, compass->centre.valueY}, compass->rotation,
                                          compass->rect);
    EXPECT_NEAR(world.x, 4600, 0.5);
    EXPECT_NEAR(world.y, 100, 0.5);
}

TEST_F(CompassFrameTest, FlagQueriesAndControlRule) {
    m_world.heroFlags = {{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()}, {5, 6}};
    m_world.partyFlag = {1, 2};
    MakeCompass();
    struct Case {
        uint32_t flag, placed;
    };
    for (const Case& c : {Case{0, 1}, Case{1, 0}, Case{2, 1}, Case{3, 0}, Case{7, 0}}) {
        uint32_t placed = 99, mode = 99;
        InContext([&] {
            FrameSendMsg(m_frame, COMPASS_MSG_IS_FLAG_PLACED, (uintptr_t)&c.flag, &placed);
            FrameSendMsg(m_frame, COMPASS_MSG_IS_FLAG_MODE, 0, &mode);
        });
        EXPECT_EQ(placed, c.placed) << c.flag;
        EXPECT_EQ(mode, 0u);
    }
    // Without a mode, a flag at a screen point answers 0.
    uint32_t answer = 99;
    const MathVec2 point = {10, 10};
    InContext([&] { FrameSendMsg(m_frame, COMPASS_MSG_FLAG_AT_SCREEN_POINT, (uintptr_t)&point, &answer); });
    EXPECT_EQ(answer, 0u);

    struct Rule {
        uint32_t kind, heroes;
        bool leader;
        uint32_t npcs, owned;
        bool wanted;
    };
    const Rule rules[] = {
        {0, 3, true, 2, 1, false}, // an outpost never, even for a leader with heroes
        {1, 1, false, 0, 0, true},  {1, 0, true, 2, 0, true}, {1, 0, true, 0, 1, true},
        {1, 0, false, 2, 1, false}, {1, 0, true, 0, 0, false},
    };
    for (const Rule& r : rules) {
        m_world.mapKind = r.kind;
        m_world.heroCount = r.heroes;
        m_world.leader = r.leader;
        m_world.npcCount = r.npcs;
        m_world.ownedCount = r.owned;
        EXPECT_EQ(CompassWantsFlagControl(), r.wanted);
    }
}

TEST(CompassGeometry, InsideTheDisc) {
    struct Case {
        MathVec2 point;
        bool inside;
    };
    // The disc of the 200 x 220 frame: centre (100, 120), radius 81.25.
    for (const Case& c : {Case{{100, 120}, true}, Case{{100, 200}, true}, Case{{100, 203}, false},
                          Case{{181, 120}, true}, Case{{5, 5}, false}})
        EXPECT_EQ(CompassIsInsideDisc({0, 20, 200, 220}, c.point), c.inside) << c.point.x << ", " << c.point.y;
}

// ---- The minimap

class CompassMapTest : public CompassTestBase {
protected:
    // The label the block of window texel (tx, ty) must hold, built from the rules alone.
    uint64_t Expected(int32_t tx, int32_t ty) const {
        const CompassFrameWorld& w = m_world;
        const int32_t mw = (int32_t)std::lround((w.mapRect.x1 - w.mapRect.x0) / 96);
        const int32_t mh = (int32_t)std::lround((w.mapRect.y1 - w.mapRect.y0) / 96);
        const int32_t mw4 = (mw + 3) & ~3, mh4 = (mh + 3) & ~3;
        const auto mod = [](int32_t v, int32_t n) { return ((v % n) + n) % n; };
        const uint64_t fallback = CompassTestLabel('D', 0, 0, (uint32_t)mod(tx / 4, 2), (uint32_t)mod(ty / 4, 2));
        if (tx < 0 || ty < 0 || tx >= mw4 || ty >= mh4) return fallback;
        const ConstMissionRect& r = w.missionData.rect2;
        if (r.left == r.right) return fallback;
        const int32_t wx = tx + (int32_t)r.left, wy = ty + (int32_t)r.top;
        const unsigned cx = (unsigned)wx / 512, cy = (unsigned)wy / 512;
        auto image = w.images.find(CompassFrameWorld::ChunkPath(cx, cy));
        if (cx >= 4 || cy >= 4 || image == w.images.end() || image->second.width != 512) return fallback;
        return CompassTestLabel('C', (uint8_t)cx, (uint8_t)cy, (uint32_t)(wx % 512) / 4, (uint32_t)(wy % 512) / 4);
    }
    uint64_t Block(const CompassMapTexels& texels, int32_t tx, int32_t ty) const {
        const auto mod = [](int32_t v, int32_t n) { return ((v % n) + n) % n; };
        uint64_t label;
        memcpy(&label, texels.Bits() + ((size_t)mod(ty, 128) / 4 * 32 + (size_t)mod(tx, 128) / 4) * 8, 8);
        return label;
    }
    // Every block of the window against the rules; the first difference, or "" when none.
    std::string CheckWindow(const CompassMapTexels& texels) const {
        const CompassTexRect win = texels.Window();
        for (int32_t ty = win.y0; ty < win.y1; ty += 4)
            for (int32_t tx = win.x0; tx < win.x1; tx += 4)
                if (Block(texels, tx, ty) != Expected(tx, ty))
                    return "texel " + std::to_string(tx) + ", " + std::to_string(ty);
        return "";
    }
};

TEST_F(CompassMapTest, WalkAcrossEdgesAndChunkBordersEqualsFromScratch) {
    m_world.images.erase(CompassFrameWorld::ChunkPath(1, 2)); // a chunk without a file
    m_world.images[CompassFrameWorld::ChunkPath(2, 2)].width = 256; // a chunk of the wrong size
    CompassLogCapture log;
    InContext([&] {
        CompassMapTexels walked;
        unsigned moves = 0;
        // From beyond the map's top-left corner across it diagonally: map edges, chunk borders (world-map
        // texel 512 lies 4 texels in, 1024 at 516) and the missing and odd chunks.
        for (float t = 0; t <= 1.0f; t += 0.02f) {
            const MathVec2 centre = {-26000 + t * 60000, 30000 - t * 50000};
            moves += walked.Scroll(centre);
            CompassMapTexels scratch;
            ASSERT_TRUE(scratch.Scroll(centre));
            // The walked window holds the one a fresh start wants (it may be larger: it moves only when
            // the wanted one leaves it).
            const CompassTexRect a = walked.Window(), b = scratch.Window();
            ASSERT_TRUE(a.x0 <= b.x0 && a.y0 <= b.y0 && a.x1 >= b.x1 && a.y1 >= b.y1) << "t " << t;
            for (int32_t ty = scratch.Window().y0; ty < scratch.Window().y1; ty += 4)
                for (int32_t tx = scratch.Window().x0; tx < scratch.Window().x1; tx += 4)
                    ASSERT_EQ(Block(walked, tx, ty), Block(scratch, tx, ty)) << "t " << t << " texel " << tx << ", " << ty;
            ASSERT_EQ(CheckWindow(scratch), "") << "t " << t;
            ASSERT_LE(scratch.Window().x1 - scratch.Window().x0, 128);
            ASSERT_LE(scratch.Window().y1 - scratch.Window().y0, 128);
        }
        EXPECT_GT(moves, 10u);
        EXPECT_EQ(walked.Stamp(), moves);
    });
    EXPECT_GE(log.Count("not 512 square"), 1u);
}

TEST_F(CompassMapTest, MoveInsideWindowMakesNoTexture) {
    m_world.focus = 7;
    m_world.agents[7] = {{5000, 5000}};
    CompassObject* compass = MakeCompass();
    ASSERT_EQ(compass->minimap->TexturesMade(), 1u);
    const uint32_t stamp = compass->minimap->Texels().Stamp();
    m_world.agents[7].position = {5100, 5050}; // well within the 32-texel steps
    Prepare(0.016f);
    EXPECT_EQ(compass->minimap->TexturesMade(), 1u);
    EXPECT_EQ(compass->minimap->Texels().Stamp(), stamp);
    m_world.agents[7].position = {15000, 5000};
    Prepare(0.016f);
    EXPECT_EQ(compass->minimap->TexturesMade(), 2u);
    // Without a map nothing is read and nothing made.
    m_world.mapLoaded = false;
    m_world.agents[7].position = {-15000, 5000};
    Prepare(0.016f);
    EXPECT_EQ(compass->minimap->TexturesMade(), 2u);
}

TEST_F(CompassMapTest, FallbacksAndConversions) {
    struct Case {
        const char* name;
        void (*setUp)(CompassFrameWorld& w);
        uint8_t tag; // of the block at the window's centre
        const char* logged;
    };
    const Case cases[] = {
        {"no mission rectangle: the default tile", [](CompassFrameWorld& w) { w.missionData.rect2 = {}; }, 'D', nullptr},
        {"no mission: the default tile", [](CompassFrameWorld& w) { w.mission = MISSIONS; }, 'D', nullptr},
        {"no default tile: transparent", [](CompassFrameWorld& w) {
             w.missionData.rect2 = {};
             w.images.erase(CompassFrameWorld::IdPath(COMPASS_MAP_DEFAULT_TILE));
         }, 0xFF, nullptr},
        {"a default tile of sides not powers of two", [](CompassFrameWorld& w) {
             w.missionData.rect2 = {};
             w.images[CompassFrameWorld::IdPath(COMPASS_MAP_DEFAULT_TILE)].width = 12;
         }, 0xFF, "not powers of two"},
        {"a rectangle off whole blocks", [](CompassFrameWorld& w) { w.missionData.rect2.left = 510; }, 'D', "not on whole blocks"},
        {"chunks outside the world's grid", [](CompassFrameWorld& w) { w.worldData.chunkCX = w.worldData.chunkCY = 1; }, 'D',
         "outside world"},
        {"the mission's own image", [](CompassFrameWorld& w) {
             w.missionData.imageFileId = 4242;
             w.images[CompassFrameWorld::IdPath(4242)] = {'M', 1, 1, 64, 32};
         }, 'M', nullptr},
        {"an own image off whole blocks", [](CompassFrameWorld& w) {
             w.missionData.imageFileId = 4242;
             w.images[CompassFrameWorld::IdPath(4242)] = {'M', 1, 1, 66, 32};
         }, 'D', "not whole blocks"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CompassFrameWorld world;
        world.Install(&m_calls);
        c.setUp(world);
        CompassLogCapture log;
        InContext([&] {
            CompassMapTexels texels;
            ASSERT_TRUE(texels.Scroll({5000, 5000}));
            const CompassTexRect win = texels.Window();
            uint8_t tag;
            memcpy(&tag, texels.Bits() + ((size_t)(((win.y0 + win.y1) / 2) % 128) / 4 * 32 +
                                          (size_t)(((win.x0 + win.x1) / 2) % 128) / 4) * 8, 1);
            EXPECT_EQ(tag, c.tag);
        });
        if (c.logged) EXPECT_GE(log.Count(c.logged), 1u);
        else EXPECT_EQ(log.Count("Error"), 0u);
    }
    m_world.Install(&m_calls);
}

TEST_F(CompassMapTest, ArgbChunkConvertedOnceWithPerfLine) {
    m_world.images[CompassFrameWorld::ChunkPath(1, 2)].argb = true;
    CompassLogCapture log;
    InContext([&] {
        CompassMapTexels texels;
        // Chunk (1, 2) holds world-map texels 512..1023 x 1024..1535: map texels 4.. x 4.. near the top left.
        texels.Scroll({-20000 + 96 * 60, 25000 - 96 * 60});
        texels.Scroll({-20000 + 96 * 100, 25000 - 96 * 60});
        texels.Scroll({-20000 + 96 * 60, 25000 - 96 * 100});
    });
    EXPECT_EQ(log.Count("Converting world minimap texture to DXT1."), 1u);
    EXPECT_EQ(m_world.loads[CompassFrameWorld::ChunkPath(1, 2)], 1u);
}

// ---- Markers

class CompassMarkerTest : public CompassTestBase {
protected:
    void SetUp() override {
        CompassTestBase::SetUp();
        // An outpost map whose grid is the mission's rectangle, 8 x 8 cells, nothing explored yet.
        m_world.mapKind = 0;
        m_world.missionData.rect1 = {0, 0, 256, 256};
        m_world.mapRect = {0, 0, 256 * 96, 256 * 96};
        m_world.dims[0] = m_world.dims[1] = 8;
        m_world.bits.Add(0);
        m_world.bits.Add(0);
    }
    static CharCliMarker Marker(uint32_t id, float x, float y, uint32_t flags, uint32_t icon = 900) {
        return {id, {x, y, 0, 0}, 0, flags, icon, nullptr};
    }
    uint32_t Alpha(const CompassMarker& markers, unsigned page, unsigned quad) const {
        return markers.Vertex(page, quad * 4).colour >> 24;
    }
};

TEST_F(CompassMarkerTest, VisibilityByFlagsAndExploredBits) {
    const float top = 256 * 96;
    m_world.markers[1] = Marker(1, 1000, top - 1000, 0);                               // not on the compass
    m_world.markers[2] = Marker(2, 1000, top - 1000, COMPASS_MARKER_FLAG_COMPASS);     // unexplored cell (0, 0)
    m_world.markers[3] = Marker(3, 1000, top - 1000, COMPASS_MARKER_FLAG_COMPASS | 1); // always
    m_world.markers[4] = Marker(4, 5000, top - 4000, COMPASS_MARKER_FLAG_COMPASS);     // cell (1, 1), explored
    m_world.markers[5] = Marker(5, -500, top - 1000, COMPASS_MARKER_FLAG_COMPASS);     // left of the grid
    m_world.markers[6] = Marker(6, 1000, top + 900000, COMPASS_MARKER_FLAG_COMPASS);   // far above it
    m_world.Explore(40, 40);
    CompassLogCapture log;
    InContext([&] {
        CompassMarker markers({0, 20, 200, 220});
        struct Case {
            uint32_t id;
            bool visible, cell;
        };
        for (const Case& c : {Case{1, false, false}, Case{2, false, true}, Case{3, true, true}, Case{4, true, true},
                              Case{5, false, true}, Case{6, false, true}}) {
            EXPECT_EQ(markers.Visible(c.id), c.visible) << c.id;
            EXPECT_EQ(markers.Cell(c.id) != COMPASS_MARKER_NO_CELL, c.cell) << c.id;
        }
        // Exploring cell (0, 0) shows marker 2 once the change is heard.
        m_world.Explore(0, 0);
        EXPECT_FALSE(markers.Visible(2));
        markers.RefreshVisibility();
        EXPECT_TRUE(markers.Visible(2));
        // A revealed map shows everything on the compass.
        m_world.revealed = true;
        markers.RefreshVisibility();
        EXPECT_TRUE(markers.Visible(5));
        EXPECT_FALSE(markers.Visible(1));
        // An index past the compass's limit is dropped with an Error line.
        markers.SetMarker(Marker(COMPASS_MARKER_INDEX_LIMIT, 0, 0, 3));
        EXPECT_EQ(markers.Cell(COMPASS_MARKER_INDEX_LIMIT), COMPASS_MARKER_NO_CELL);
    });
    EXPECT_EQ(log.Count("past the compass"), 1u);
}

TEST_F(CompassMarkerTest, SeventeenthMarkerOpensAPage) {
    for (uint32_t id = 1; id <= 17; ++id) m_world.markers[id] = Marker(id, 100.0f * id, 100, 3);
    m_world.markers[9].value5 = 2; // tinted
    InContext([&] {
        CompassMarker markers({0, 20, 200, 220});
        EXPECT_EQ(markers.PageCount(), 2u);
        EXPECT_EQ(markers.Cell(16), 15u);
        EXPECT_EQ(markers.Cell(17), 16u);
        // A changed marker keeps its cell.
        markers.SetMarker(Marker(5, 0, 0, 3, 901));
        EXPECT_EQ(markers.Cell(5), 4u);
        markers.BuildQuads({0, 0}, {0, 1});
        EXPECT_EQ(markers.QuadCount(0), 16u);
        EXPECT_EQ(markers.QuadCount(1), 1u);
        // Cell 16 is the first of the second page: texture coordinates (0, 0) to (0.25, 0.25).
        EXPECT_FLOAT_EQ(markers.Vertex(1, 3).u, 0.25f);
        EXPECT_FLOAT_EQ(markers.Vertex(1, 3).v, 0.25f);
    });
    EXPECT_EQ(m_world.tints, std::vector<uint32_t>{2});
}

TEST_F(CompassMarkerTest, FadeRimAndHover) {
    struct Case {
        float x, y;
        uint32_t alpha;
        MathVec2 point; // with the compass locked, rect {0, 20, 200, 220}
    };
    const Case cases[] = {
        {5000, 0, 191, {100 + 81.25f, 120}}, // beyond the range: on the rim
        {0, 3000, 158, {100, 120 + 3000 * 0.40625f / 4500 * 200}},
        {0, 0, 0, {100, 120}}, // the centre: transparent
        {0, 4000, 172, {100, 120 + 4000 * 0.40625f / 4500 * 200}}, // fading up towards the rim
        {0, 500, 70, {100, 120 + 500 * 0.40625f / 4500 * 200}},   // fading out towards the centre
    };
    uint32_t id = 1;
    for (const Case& c : cases) {
        m_world.markers[id] = Marker(id, c.x, c.y, 3);
        ++id;
    }
    InContext([&] {
        CompassMarker markers({0, 20, 200, 220});
        markers.BuildQuads({0, 0}, {0, 1});
        for (unsigned i = 0; i < std::size(cases); ++i) {
            SCOPED_TRACE(i);
            EXPECT_EQ(Alpha(markers, 0, i), cases[i].alpha);
            const CompassMarkerVertex& corner = markers.Vertex(0, i * 4); // top left
            EXPECT_NEAR(corner.x, cases[i].point.x - 12.5f, 1e-3);
            EXPECT_NEAR(corner.y, cases[i].point.y + 12.5f, 1e-3);
        }
        // The hit test finds the nearest marker's point within 3/64 of the width.
        MathVec2 point;
        EXPECT_EQ(markers.HitTest({100 + 81.25f - 5, 121}, &point), 1u);
        EXPECT_FLOAT_EQ(point.x, 100 + 81.25f);
        EXPECT_EQ(markers.HitTest({100, 175}, &point), 2u);
        EXPECT_EQ(markers.HitTest({40, 60}, &point), 0u);
        EXPECT_EQ(markers.FindNear({20, 2990}), 2u);
        EXPECT_EQ(markers.FindNear({2000, 2000}), 0u);
        // Hovered by a dragged flag: opaque white.
        markers.SetHover(3);
        markers.BuildQuads({0, 0}, {0, 1});
        EXPECT_EQ(markers.Vertex(0, 8).colour, 0xFFFFFFFFu);
        // A marker whose record went is skipped.
        m_world.markers.erase(1);
        markers.BuildQuads({0, 0}, {0, 1});
        EXPECT_EQ(markers.QuadCount(0), 4u);
    });
}

TEST_F(CompassMarkerTest, FrameFollowsMarkerMessages) {
    CompassObject* compass = MakeCompass();
    ASSERT_TRUE(compass && compass->markers);
    EXPECT_EQ(compass->markers->PageCount(), 0u);
    m_world.markers[4] = Marker(4, 10, 10, 3);
    const CharUiMapMarker changed = {4};
    InContext([&] { FrameBroadcastMsg(CHAR_UI_MAP_MARKER, (uintptr_t)&changed, nullptr); });
    EXPECT_EQ(compass->markers->PageCount(), 1u);
    EXPECT_TRUE(compass->markers->Visible(4));
}

// ---- Quest effect

TEST(CompassQuestEffectState, FadesAndSwells) {
    struct Case {
        float at;
        uint32_t alpha;
    };
    for (const Case& c : {Case{0.05f, 108}, Case{0.25f, 216}, Case{0.6f, 216}, Case{0.95f, 108}, Case{1.2f, 0}}) {
        CompassQuestEffectState state;
        float scales[2], angles[2];
        uint32_t alpha = 0;
        for (float t = 0; t + 0.0125f < c.at;) {
            const float dt = std::fmin(0.025f, c.at - t);
            alpha = state.Step(dt, scales, angles);
            t += dt;
        }
        EXPECT_EQ(alpha, c.alpha) << c.at;
        if (c.at == 0.25f) {
            EXPECT_GT(scales[0], 0.1f); // growing towards 1
            EXPECT_FLOAT_EQ(scales[1], scales[0] * 1.65f);
            EXPECT_LT(angles[0], 0);
            EXPECT_GT(angles[1], 0);
        }
    }
}

class CompassQuestEffectTest : public CompassTestBase {};

TEST_F(CompassQuestEffectTest, EndsItselfAfterASecond) {
    uint32_t effect = 0;
    const float scale = COMPASS_QUEST_EFFECT_SIZE;
    InContext([&] {
        effect = FrameCreate(0, 0, 0, CompassQuestEffectProc, (uintptr_t)&scale, nullptr);
        FrameSetRect(effect, {100, 100}, {65, 65});
    });
    RunPass(16);
    for (int i = 0; i < 6; ++i) Prepare(0.15f);
    InContext([&] { EXPECT_TRUE(FrameIsValid(effect)); });
    Prepare(0.15f);
    RunPass(16);
    InContext([&] { EXPECT_FALSE(FrameIsValid(effect)); });
}

} // namespace
