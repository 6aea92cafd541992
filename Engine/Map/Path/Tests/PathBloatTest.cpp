// PathBloatTest.cpp: the map's path bloat end to end on a generated map of 256 x 256 cells: rolling hills, a
// lake, a crater, a cliff, a walled building from the collision data and a bridge prop whose deck is its own
// plane joined to the ground by two crossings. The stripped payload is written by the content tools with the
// checksum of their own bloat, as a map producer does.
#include "Engine/Map/Collision/Coll.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/MapProp.h"
#include "Engine/Map/Path/Path.h"
#include "Engine/Map/Path/PathData.h"
#include "Engine/Map/Path/PathPlanes.h"
#include "Engine/Map/Path/PathTileMap.h"
#include "Engine/Map/Terrain/Trn.h"
#include "Engine/Map/Terrain/TrnData.h"
#include "Engine/Map/Tests/MapLogCapture.h"
#include "Tools/Path/PwPath.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace {

constexpr unsigned CELLS = 256;
constexpr float SIDE = 96.0f * CELLS;
constexpr uint16_t BRIDGE_PROP = 5;
constexpr MathVec2 GROUND_SEED = {3000, 3000};

// An 8-bit grey PNG of w x h pixels.
void SavePng(const std::string& path, unsigned w, unsigned h, const std::vector<uint8_t>& pixels) {
    std::vector<uint8_t> raw;
    for (unsigned y = 0; y < h; ++y) {
        raw.push_back(0);
        raw.insert(raw.end(), pixels.begin() + y * w, pixels.begin() + (y + 1) * w);
    }
    uLongf packedSize = compressBound(uLong(raw.size()));
    std::vector<uint8_t> packed(packedSize);
    ASSERT_EQ(compress2(packed.data(), &packedSize, raw.data(), uLong(raw.size()), 9), Z_OK);
    packed.resize(packedSize);
    std::string file = "\x89PNG\r\n\x1a\n";
    auto be32 = [](std::string* s, uint32_t v) {
        for (int i = 3; i >= 0; --i) s->push_back(char(v >> (8 * i)));
    };
    auto chunk = [&](const char* type, const std::string& body) {
        std::string typed = std::string(type, 4) + body;
        be32(&file, uint32_t(body.size()));
        file += typed;
        be32(&file, uint32_t(crc32(0, (const Bytef*)typed.data(), uInt(typed.size()))));
    };
    std::string header;
    be32(&header, w);
    be32(&header, h);
    header += std::string("\x08\x00\x00\x00\x00", 5);
    chunk("IHDR", header);
    chunk("IDAT", std::string(packed.begin(), packed.end()));
    chunk("IEND", "");
    std::ofstream(path, std::ios::binary).write(file.data(), std::streamsize(file.size()));
}

float Height(float x, float y) {
    float h = -250.0f + 200.0f * sinf(x / 2000.0f) * cosf(y / 1700.0f); // hills of at most 6 degrees
    if (hypotf((x - 7000) / 700, (y - 5000) / 1500) < 1) h = 100;       // a lake under the bridge: blocked
    const float r = hypotf(x - 18000, y - 18000); // a crater: a steep ring around a floor
    if (r > 1500 && r < 2100) h -= (2100 - fabsf(r - 1800) * 2 - 1500) * 1.7f;
    if (x > 20000 && y > 2000 && y < 10000) h -= 1000; // a cliff 1,000 units high
    return h;
}

PathPoint Pt(float x, float y, int32_t map, int32_t flags = 0, uint16_t portal = 0, uint16_t target = 0) {
    return {x, y, 0, map, flags, portal, target};
}

// The layers a map's bloat has built when it reaches the path chunk.
struct Layers {
    MapBloatState state = {};
    Layers() {
        state.params.rect = {0, 0, SIDE, SIDE};
        state.terrain = TrnAlloc({CELLS, CELLS}, state.params.rect, 0);
        for (unsigned y = 0; y < CELLS; ++y)
            for (unsigned x = 0; x < CELLS; ++x)
                state.terrain->mapMgr.heights.At(x, y) = Height(96.0f * x, SIDE - 96.0f * y);
        // A walled building 12000..13000 square.
        state.collision = CollCreate();
        const float b[5][2] = {
            {12000, 12000}, {12000, 13000}, {13000, 13000}, {13000, 12000}, {12000, 12000}};
        for (const auto& v : b) state.collision->vertices.Add({v[0], v[1], 0});
        state.collision->polygons.Add({0, 5, 0, 1});
        // The bridge: on the ground a footprint at each end whose outer side is the crossing; the deck
        // 6000..8000 x 4500..5500 is plane 1, its two ends the crossings back.
        state.props = PrCreate(state.params.rect);
        const PathPoint points[] = {
            Pt(6000, 5500, 0, 4 | 8, 1, 1),
            Pt(6000, 4500, 0),
            Pt(6200, 4500, 0),
            Pt(6200, 5500, 0),
            Pt(6000, 5500, 0, 2),
            Pt(8000, 4500, 0, 4 | 8, 2, 1),
            Pt(8000, 5500, 0),
            Pt(7800, 5500, 0),
            Pt(7800, 4500, 0),
            Pt(8000, 4500, 0, 2),
            Pt(6000, 4500, 1, 4 | 8, 1, 0),
            Pt(6000, 5500, 1),
            Pt(8000, 5500, 1, 4 | 8, 2, 0),
            Pt(8000, 4500, 1),
            Pt(6000, 4500, 1, 2),
            Pt(7000, 5000, 1, 1),
        };
        for (const PathPoint& p : points)
            state.props->collisionPoints.Add(
                {p.x, p.y, 0, uint32_t(p.map), uint32_t(p.flags), p.portal, p.targetMap});
        state.props->layerOwners.Add(0);
        state.props->layerOwners.Add(BRIDGE_PROP);
        for (MathVec2 p :
             {MathVec2{6000, 5500}, MathVec2{6000, 4500}, MathVec2{8000, 4500}, MathVec2{8000, 5500}})
            state.props->portalPoints.Add(p);
    }
    ~Layers() {
        TrnFree(state.terrain);
        CollDestroy(state.collision);
        PrDestroy(state.props);
    }
    std::vector<uint8_t> Bloat(const std::vector<uint8_t>& strip) {
        TArray<uint8_t> out;
        if (!PathBloat(2, &state, 0, unsigned(strip.size()), strip.data(), nullptr, nullptr, &out)) return {};
        return {out.Ptr(), out.Term()};
    }
};

struct PathFree {
    void operator()(PathState* p) const { PathDestroy(p); }
};
using Path = std::unique_ptr<PathState, PathFree>;

Path Import(const std::vector<uint8_t>& bytes) {
    const uint32_t id[4] = {1, 2, 3, 4};
    return Path(PathCreateFromData(id, unsigned(bytes.size()), bytes.data(), nullptr));
}

TEST(PathBloat, GeneratedMapWithBuildingAndBridgeBuildsImportsAndRepeats) {
    Layers layers;
    // The content tools bloat once and store the checksum that bloat gave.
    PwStrip strip = {7, {{GROUND_SEED.x, GROUND_SEED.y}}, 0};
    const std::vector<uint8_t> draft = layers.Bloat(PwWriteStrip(strip));
    ASSERT_FALSE(draft.empty());
    ASSERT_TRUE(PwBloatChecksum(draft, &strip.checksum));
    const std::vector<uint8_t> stripped = PwWriteStrip(strip);

    const std::vector<uint8_t> first = layers.Bloat(stripped);
    const std::vector<uint8_t> second = layers.Bloat(stripped);
    ASSERT_FALSE(first.empty());
    EXPECT_EQ(first, second);

    const Path path = Import(first);
    ASSERT_TRUE(path);
    EXPECT_EQ(PathIsValid(path.get()), 1u);
    const TArray<PathMap>& maps = path->staticData->map;
    ASSERT_EQ(maps.Count(), 2u);
    EXPECT_EQ(PathGetMapIndex(path.get(), BRIDGE_PROP, 0), 1u);
    // The two crossings pair across the planes.
    ASSERT_EQ(maps[1].portalCount, 2u);
    for (unsigned i = 0; i < 2; ++i) {
        ASSERT_TRUE(maps[1].portals[i].pair);
        EXPECT_EQ(maps[1].portals[i].pair->map, 0u);
        EXPECT_EQ(maps[1].portals[i].pair->pair, &maps[1].portals[i]);
    }
    // A payload whose stored checksum differs imports as stale.
    if (strip.checksum) {
        const Path stale = Import(layers.Bloat(PwWriteStrip({7, {{GROUND_SEED.x, GROUND_SEED.y}}, 0})));
        ASSERT_TRUE(stale);
        EXPECT_EQ(PathIsValid(stale.get()), 0u);
    }

    // The ground tile map: covered around the seed and along the bridge's approaches, not inside the
    // building, the crater or beyond the cliff.
    uint32_t dims[2];
    TArray<uint8_t> tiles;
    PathGetTileMap(path.get(), layers.state.params.rect, dims, &tiles);
    ASSERT_EQ(dims[0], CELLS);
    ASSERT_EQ(dims[1], CELLS);
    auto tile = [&](float x, float y) {
        return tiles[unsigned((SIDE - y) / 96) * dims[0] + unsigned(x / 96)];
    };
    EXPECT_EQ(tile(GROUND_SEED.x, GROUND_SEED.y), 0);
    EXPECT_EQ(tile(5800, 5000), 0);
    EXPECT_EQ(tile(7000, 5000), 1);
    EXPECT_EQ(tile(8200, 5000), 0);
    EXPECT_EQ(tile(12500, 12500), 1);
    EXPECT_EQ(tile(18000, 18000), 1);
    EXPECT_EQ(tile(22000, 6000), 1);
    std::vector<uint8_t> pixels(tiles.Count());
    for (unsigned i = 0; i < tiles.Count(); ++i) pixels[i] = tiles[i] ? 40 : 220;
    SavePng(testing::TempDir() + "PathBloatGroundTiles.png", dims[0], dims[1], pixels); // the test's artefact
}

TEST(PathBloat, MissingInputsAndMalformedPayloadsFailWithALogLine) {
    Layers layers;
    const std::vector<uint8_t> good = PwWriteStrip({1, {{GROUND_SEED.x, GROUND_SEED.y}}, 0});
    struct Case {
        const char* name;
        std::vector<uint8_t> strip;
        const char* line;
    } cases[] = {
        {"no ground seed", PwWriteStrip({1, {}, 0}), "PathBloat: the terrain gave the ground no wall"},
        {"seed out of range", PwWriteStrip({1, {{200000, 0}}, 0}), "lies outside +-131071"},
        {"truncated", std::vector<uint8_t>(good.begin(), good.begin() + 12),
         "no header of version 12 or no source"},
        {"no end", std::vector<uint8_t>(good.begin(), good.end() - 1), "stripped payload has no end"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MapLogCapture log;
        TArray<uint8_t> out;
        out.Add(uint8_t(9));
        EXPECT_EQ(
            PathBloat(2, &layers.state, 0, unsigned(c.strip.size()), c.strip.data(), nullptr, nullptr, &out),
            0u);
        EXPECT_EQ(out.Count(), 1u) << "what the buffer held stays";
        EXPECT_EQ(log.Count(LOG_ERROR, c.line), 1u);
    }
    MapBloatState bare = {};
    MapLogCapture log;
    TArray<uint8_t> out;
    EXPECT_EQ(PathBloat(2, &bare, 0, unsigned(good.size()), good.data(), nullptr, nullptr, &out), 0u);
    EXPECT_EQ(log.Count(LOG_ERROR, "PathBloat: the map has no terrain"), 1u);
}

} // namespace
