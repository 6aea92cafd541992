// MapZonesPictureTest.cpp: the fixture map's zones drawn headless through the GL ES 3 back end along a
// camera walk. The map, its tree and grass models and their textures are stored into an archive by the
// content-pack code the client's run uses; the map is loaded from there as the client loads it (bloated from
// the delivered form). Trees (their crowns' green) and grass (its yellow) stand around the camera, and every
// return to a place, by walking back or after a jump, draws the picture of the first visit again.
#include "Engine/Map/MapLocal.h"
#include "Engine/Map/Tests/MapFakeLayers.h"
#include "Engine/Map/Tests/MapLogCapture.h"
#include "Engine/Map/Tests/MapWriter.h"
#include "Engine/Map/Zones/ZnLocal.h"
#include "Tools/Pack/Pack.h"
#include "Tools/Pack/PackZones.h"

#include "Base/Rtl/Exe/Tests/ExeScratchArchive.h"
#include "Base/Rtl/Time.h"
#include "Engine/Gr/Gles3/Tests/GlHeadless.h"
#include "Engine/Model/MdlCache.h"
#include "Engine/Model/Model.h"

#include <gtest/gtest.h>

#include <cmath>
#include <optional>
#include <string>
#include <vector>

namespace {

constexpr unsigned WIDTH = 96, HEIGHT = 64;
constexpr uint32_t MAP_ID = 0x6100;
// The model clock advances by a fixed step each frame.
constexpr uint32_t STEP_MS = 50;
constexpr float STEP_SECONDS = STEP_MS / 1000.0f;
// A stop lasts 0.4 s: longer than a prop takes to fade back in (0.25 s) after the distance faded it.
constexpr unsigned FRAMES_AT_A_PLACE = 8;
const MathRect FIXTURE_RECT = {-3072, -3072, 3072, 3072};
const MathRect LARGER_RECT = {-12288, -12288, 12288, 12288};

float FlatGround(unsigned, unsigned) {
    return 0;
}
uint8_t PlainTexture(unsigned, unsigned) {
    return 0;
}

// A place of the walk: the camera 800 units above the ground there, looking east and down at 45 degrees.
struct Place {
    float x, y;
    MathVec3 Eye() const { return {x, y, -800}; }
    MathVec3 Target() const { return {x + 800, y, 0}; }
};
// On the fixture map: along the west edge of the zones, over the middle half of the map's height where both
// grow. The ends lie more than the grass window's reach (24 cells of 96 units) apart, so walking from one to
// the other releases the grass cells seen at the first; the far corner lies more than 32 cells from both,
// so going there is a jump that rebuilds every window.
constexpr Place SOUTH = {900, -1300}, NORTH = {900, 1300}, FAR_CORNER = {-2600, 2600};
constexpr float WALK_STEP = 200;
// On the larger ground the ends lie more than the trees' window's reach (20 cells of 384 units) apart.
constexpr Place LARGER_SOUTH = {2750, -5000}, LARGER_NORTH = {2750, 5000};

// Pixels by colour: the crowns' green, the trunks' brown and the grass's yellow, as lit and shaded on the
// way (hues, not exact values).
struct Census {
    unsigned crown = 0, trunk = 0, grass = 0;
};
Census Count(const GlPicture& picture) {
    Census census;
    for (unsigned y = 0; y < picture.height; ++y)
        for (unsigned x = 0; x < picture.width; ++x) {
            const uint8_t* p = picture.At(x, y);
            const int r = p[0], g = p[1], b = p[2];
            if (g > 40 && g > 2 * r && g > 2 * b) ++census.crown;
            if (r > 40 && g > 40 && r > 3 * b && g > 3 * b && r * 4 > g * 3 && g * 4 > r * 3) ++census.grass;
            if (r > 40 && r > g + g / 4 && g > b + b / 4) ++census.trunk;
        }
    return census;
}

unsigned Differing(const GlPicture& a, const GlPicture& b) {
    unsigned count = 0;
    for (size_t i = 0; i < a.rgba.size(); i += 4)
        count += a.rgba[i] != b.rgba[i] || a.rgba[i + 1] != b.rgba[i + 1] || a.rgba[i + 2] != b.rgba[i + 2];
    return count;
}

class MapZonesPicture : public testing::Test {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(m_scratch.OpenAsDefault("MapZonesPictureTest"));
        // Why: the layers' animations read the context's clock; frames step it by a fixed amount.
        TimeUseContextClocks();
        TimeSetRealTime(0x01D9000000000000ull, 1000);
        MapFakeReset();
        ASSERT_TRUE(m_gl.emplace().Open(WIDTH, HEIGHT));
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.0f, 60000.0f, (float)WIDTH / HEIGHT,
                               GR_PERSPECTIVE_VERTICAL);
        // The fixture map with its models and textures, stored as the content-pack program stores them.
        std::string error;
        ASSERT_TRUE(PackFixtureMap(m_scratch.Archive(), MAP_ID, &error)) << error;
    }
    void TearDown() override {
        if (MapIsCreated()) MapUnload();
        m_gl.reset();
        m_scratch.Close();
        TimeUseSystemClock();
        EXPECT_EQ(MapFakeGetLive(), 0u);
        // The zones' models and their textures loaded cleanly.
        EXPECT_EQ(m_log.Count(LOG_ERROR, "Model"), 0u);
        EXPECT_EQ(m_log.Count(LOG_ERROR, "MdlTex"), 0u);
    }

    // Loads the map stored as MAP_ID, as the client loads a delivered map, over flat scripted ground of
    // rect's size (a vertex every 96 units).
    void Load(const MathRect& rect) {
        const unsigned cells = (unsigned)((rect.x1 - rect.x0) / 96);
        MapFakeSetHeights(cells + 1, cells + 1, FlatGround);
        MapFakeSetTextures(cells, cells, PlainTexture, {0});
        ASSERT_EQ(MapLoad(ExeTestIdPath(MAP_ID).c_str(), 0, nullptr, nullptr), 1u);
        ASSERT_TRUE(MapGetContext());
        ASSERT_TRUE(MapGetContext()->zones);
        ASSERT_EQ(MapGetContext()->zones->set.zones.size(), 2u) << "the map loaded, not the default one";
    }
    // The fixture map's content under the fixture map's zones over a larger rectangle.
    void StoreLarger() {
        MapDesc desc = MapDescSmall(MAP_STAGE_STRIP, ExeTestIdPath(MAP_ID), LARGER_RECT);
        MapDescAddZones(desc, ExeTestIdPath(MAP_ID + PACK_ZONE_TREE), ExeTestIdPath(MAP_ID + PACK_ZONE_GRASS),
                        LARGER_RECT);
        PackWriteArchiveFile(m_scratch.Archive(), MAP_ID, MapWriteFile(desc));
    }

    // One frame as the game view draws it, then a step of the model clock; the picture read back.
    GlPicture Frame(const Place& place) {
        const MathVec3 eye = place.Eye(), target = place.Target(), up = {0, 0, -1};
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
        MathVec3 direction;
        MapUpdate(0, eye, target, up, &direction);
        MapRenderReflection(0, 0, nullptr);
        ModelSetView(eye.x, eye.y, eye.z, direction.x, direction.y, direction.z);
        TArray<HGrModel> models;
        unsigned asked = 0;
        uint32_t colour = 0;
        MapRender(STEP_SECONDS, &models, nullptr, &asked, &colour);
        m_gl->Clear(colour);
        m_gl->Draw(models.Count(), models.Ptr());
        GrDeviceFlush(nullptr);
        TimeAdvance(STEP_MS);
        return m_gl->Capture();
    }
    // The same number of frames at every stop; the last one's picture.
    GlPicture Visit(const Place& place, const char* name = nullptr) {
        GlPicture picture;
        for (unsigned i = 0; i < FRAMES_AT_A_PLACE; ++i) picture = Frame(place);
        if (name) {
            EXPECT_FALSE(picture.SavePng(name).empty());
        }
        return picture;
    }
    // Frames at every stride between the places (both left out).
    void Walk(const Place& from, const Place& to, float stride = WALK_STEP) {
        const float dx = to.x - from.x, dy = to.y - from.y;
        const unsigned steps = (unsigned)(std::sqrt(dx * dx + dy * dy) / stride);
        for (unsigned i = 1; i < steps; ++i)
            Frame({from.x + dx * (float)i / (float)steps, from.y + dy * (float)i / (float)steps});
    }
    // Whether the window of level holds the cell under place.
    static bool WindowHolds(unsigned level, const Place& place) {
        const float side = ZN_CELL_UNITS * (float)(1u << level);
        return MapGetContext()->zones->map.levels[level].window.Contains((int)std::floor(place.x / side),
                                                                         (int)std::floor(place.y / side));
    }

    CExeScratchArchive m_scratch;
    std::optional<GlHeadless> m_gl;
    MapLogCapture m_log;
};

} // namespace

TEST_F(MapZonesPicture, TreesStandAroundTheCameraAndEveryReturnDrawsTheFirstVisit) {
    Load(FIXTURE_RECT);
    // The first visit after frames enough to read every file the models asked for.
    for (unsigned i = 0; i < 20; ++i) Frame(SOUTH);
    const GlPicture south = Visit(SOUTH, "MapZonesSouth");
    Walk(SOUTH, NORTH);
    const GlPicture north = Visit(NORTH, "MapZonesNorth");
    EXPECT_FALSE(WindowHolds(0, SOUTH)) << "the walk took the south's ground cover away";
    for (const GlPicture* picture : {&south, &north}) {
        SCOPED_TRACE(picture == &south ? "south" : "north");
        const Census census = Count(*picture);
        EXPECT_GE(census.crown, 200u);
        EXPECT_GE(census.trunk, 2u);
    }
    EXPECT_GT(Differing(south, north), WIDTH * HEIGHT / 4) << "another place, another picture";

    // Back on foot, and back from a jump to the far corner. (The trees' window spans this whole map, so here
    // the grass's cells are the ones that go and come back; the larger ground below releases trees too.)
    Walk(NORTH, SOUTH);
    EXPECT_EQ(Differing(Visit(SOUTH, "MapZonesSouthWalkedBack"), south), 0u);
    Visit(FAR_CORNER);
    EXPECT_EQ(Differing(Visit(SOUTH), south), 0u);
    Walk(SOUTH, NORTH);
    EXPECT_EQ(Differing(Visit(NORTH), north), 0u);
}

TEST_F(MapZonesPicture, GrassGrowsAroundTheCamera) {
    Load(FIXTURE_RECT);
    for (unsigned i = 0; i < 20; ++i) Frame(SOUTH);
    const GlPicture south = Visit(SOUTH);
    Walk(SOUTH, NORTH);
    const GlPicture north = Visit(NORTH);
    EXPECT_GE(Count(south).grass, 200u);
    EXPECT_GE(Count(north).grass, 200u);
    Walk(NORTH, SOUTH);
    const GlPicture back = Visit(SOUTH);
    EXPECT_GE(Count(back).grass, 200u);
    EXPECT_EQ(Differing(back, south), 0u);
    EXPECT_EQ(m_log.Count(LOG_ERROR, "ZnGc"), 0u) << "every sprite found its ground-cover entry";
}

TEST_F(MapZonesPicture, OnALargerGroundTreesReturnAfterTheirCellsWereReleased) {
    StoreLarger();
    Load(LARGER_RECT);
    for (unsigned i = 0; i < 20; ++i) Frame(LARGER_SOUTH);
    const GlPicture south = Visit(LARGER_SOUTH, "MapZonesLargerSouth");
    EXPECT_GE(Count(south).crown, 200u);
    // There and back in one step each: jumps that rebuild the windows around the new place.
    const GlPicture north = Visit(LARGER_NORTH);
    EXPECT_FALSE(WindowHolds(2, LARGER_SOUTH)) << "the trees around the south were released";
    EXPECT_GE(Count(north).crown, 200u);
    EXPECT_EQ(Differing(Visit(LARGER_SOUTH), south), 0u);
    // Back on foot from the north: the windows scroll cell by cell on the way.
    Visit(LARGER_NORTH);
    Walk(LARGER_NORTH, LARGER_SOUTH, 2 * WALK_STEP);
    EXPECT_EQ(Differing(Visit(LARGER_SOUTH), south), 0u);
}

// An id too close to the last one leaves no room for the files the map names: refused, nothing stored.
TEST(PackFixtureMapTest, RefusesAMapIdWithoutRoomForItsZoneFiles) {
    CExeScratchArchive scratch;
    ASSERT_NO_FATAL_FAILURE(scratch.Open("PackFixtureMapTest"));
    const HArchive archive = scratch.Archive();
    for (const uint32_t mapId : {0u, FILE_ID_MAX - PACK_ZONE_FILES + 1, FILE_ID_MAX}) {
        SCOPED_TRACE(mapId);
        std::string error;
        EXPECT_FALSE(PackFixtureMap(archive, mapId, &error));
        EXPECT_FALSE(error.empty());
        if (mapId) {
            EXPECT_EQ(FileOpenId(archive, mapId, 0, FILE_OPEN_READ, nullptr), nullptr);
        }
    }
    std::string error;
    EXPECT_TRUE(PackFixtureMap(archive, FILE_ID_MAX - PACK_ZONE_FILES, &error)) << error;
    HFile last = FileOpenId(archive, FILE_ID_MAX, 0, FILE_OPEN_READ, nullptr);
    EXPECT_NE(last, nullptr) << "the last water frame, the last of the files";
    HandleCloseIfValid(last);
}
