// GmMapExploreTest.cpp: the exploration grid as coverage: neighbourhoods at the grid's edges and past short
// bit arrays, corner coverage, the alpha blocks of a lone cell and its neighbours (and the image library's
// own decoding of them), the chunk geoset, the sub-rectangles of a satellite alpha update, and the explored
// test of a map point.
#include "Vq/Ui/Game/Map/GmMapExplore.h"

#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/Img/Img.h"
#include "Vq/Ui/Game/Map/Tests/GmMapTestWorld.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// A grid of w x h cells with the listed cells explored.
struct Grid {
    std::vector<uint32_t> words;
    MapExploreGrid grid;
    Grid(uint32_t w, uint32_t h, std::vector<std::pair<uint32_t, uint32_t>> cells) {
        words.assign(((size_t)w * h + 31) / 32, 0);
        for (auto [x, y] : cells) words[(x + y * w) / 32] |= 1u << ((x + y * w) % 32);
        grid = {words.data(), (unsigned)words.size(), w, h};
    }
};

unsigned Nibble(uint64_t block, unsigned i, unsigned j) {
    return (unsigned)(block >> (4 * (4 * i + j)) & 15);
}

TEST(GmMapExplore, NeighbourhoodAndCorners) {
    const Grid lone(32, 4, {{5, 2}});
    struct Case {
        const char* name;
        const MapExploreGrid* grid;
        int64_t x, y;
        uint32_t mask;
        float corners[4];
    };
    Grid full(32, 3, {});
    for (uint32_t& w : full.words) w = 0xFFFFFFFF;
    const Grid edge(32, 2, {{0, 0}, {1, 0}, {0, 1}});
    const Grid shortBits(64, 4, {{3, 0}});
    MapExploreGrid cut = shortBits.grid;
    cut.wordCount = 1; // rows 1.. lie past the array
    MapExploreGrid none = lone.grid;
    none.wordCount = 0;
    const Case cases[] = {
        {"the cell itself", &lone.grid, 5, 2, 0x10, {0.25f, 0.25f, 0.25f, 0.25f}},
        {"its right neighbour", &lone.grid, 6, 2, 0x08, {0.25f, 0, 0.25f, 0}},
        {"below it", &lone.grid, 5, 3, 0x02, {0.25f, 0.25f, 0, 0}},
        {"diagonal", &lone.grid, 6, 3, 0x01, {0.25f, 0, 0, 0}},
        {"far away", &lone.grid, 20, 0, 0, {0, 0, 0, 0}},
        {"all explored", &full.grid, 4, 1, 0x1FF, {1, 1, 1, 1}},
        {"grid corner: outside unexplored", &edge.grid, 0, 0, 0x10 | 0x20 | 0x80, {0.25f, 0.5f, 0.5f, 0.75f}},
        {"negative cell", &lone.grid, -1, 2, 0, {0, 0, 0, 0}},
        {"far negative", &lone.grid, -5000000000LL, 2, 0, {0, 0, 0, 0}},
        {"short array", &cut, 3, 1, 0x02, {0.25f, 0.25f, 0, 0}},
        {"no words", &none, 5, 2, 0, {0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t mask = MapExploreNeighbours(*c.grid, c.x, c.y);
        EXPECT_EQ(mask, c.mask);
        float corners[4];
        MapExploreCorners(mask, corners);
        for (unsigned k = 0; k < 4; ++k) EXPECT_FLOAT_EQ(corners[k], c.corners[k]) << k;
    }
}

TEST(GmMapExplore, AlphaBlocks) {
    const Grid lone(32, 4, {{5, 2}});
    // The cell's own block: 3 everywhere; to its right 3, 2, 1, 0 along each row; below, down each column.
    const uint64_t own = MapExploreAlphaBlock(MapExploreNeighbours(lone.grid, 5, 2));
    const uint64_t right = MapExploreAlphaBlock(MapExploreNeighbours(lone.grid, 6, 2));
    const uint64_t below = MapExploreAlphaBlock(MapExploreNeighbours(lone.grid, 5, 3));
    for (unsigned i = 0; i < 4; ++i)
        for (unsigned j = 0; j < 4; ++j) {
            EXPECT_EQ(Nibble(own, i, j), 3u);
            EXPECT_EQ(Nibble(right, i, j), 3 - j);
            EXPECT_EQ(Nibble(below, i, j), 3 - i);
        }
    EXPECT_EQ(MapExploreAlphaBlock(0), 0u);
    EXPECT_EQ(MapExploreAlphaBlock(0x1FF), 0xFFFFFFFFFFFFFFFFull);
}

TEST(GmMapExplore, TheImageLibraryDecodesTheseAlphas) {
    const Grid lone(32, 4, {{1, 1}});
    const MapAlphaUpdate update = {0, 0, 0, 0, 16, 16};
    std::vector<uint8_t> blocks(16 * MAP_DXT3_BLOCK_BYTES);
    for (size_t i = 0; i < blocks.size(); ++i) blocks[i] = (uint8_t)(i * 37 + 11); // colour halves to keep
    const std::vector<uint8_t> before = blocks;
    MapExploreFillAlpha(lone.grid, update, blocks.data());
    for (size_t b = 0; b < 16; ++b)
        EXPECT_EQ(memcmp(&blocks[b * 16 + 8], &before[b * 16 + 8], 8), 0) << "colour of block " << b;
    std::vector<uint32_t> argb(16 * 16);
    const Coord2u dims = {16, 16};
    void* dest[1] = {argb.data()};
    const void* source[1] = {blocks.data()};
    GrImageBlt(dest, nullptr, GR_FORMAT_ARGB_8888, source, nullptr, GR_FORMAT_DXT3, dims, 1, 0);
    // Expected alpha of pixel (x, y): block (x / 4, y / 4), value of the bilinear corners, 4-bit widened.
    for (unsigned y = 0; y < 16; ++y)
        for (unsigned x = 0; x < 16; ++x) {
            const uint64_t block = MapExploreAlphaBlock(MapExploreNeighbours(lone.grid, x / 4, y / 4));
            const unsigned a4 = Nibble(block, y % 4, x % 4);
            EXPECT_EQ(argb[y * 16 + x] >> 24, a4 * 17) << x << ", " << y;
        }
    EXPECT_EQ(argb[5 * 16 + 5] >> 24, 3u * 17); // inside the lone cell
    EXPECT_EQ(argb[5 * 16 + 15] >> 24, 0u);     // the far column of the block to its right
}

TEST(GmMapExplore, ChunkGeoset) {
    const Grid lone(64, 64, {{16, 16}}); // the first cell of chunk (1, 1)
    static MapChunkVertex v[MAP_CHUNK_VERTICES];
    static uint16_t idx[MAP_CHUNK_INDICES];
    MapExploreChunkGeometry(lone.grid, 1, 1, v, idx);
    // Cell (0, 0) of the chunk: corners at (512, -512) .. (544, -544), each coverage 0.25.
    EXPECT_FLOAT_EQ(v[0].x, 512);
    EXPECT_FLOAT_EQ(v[0].y, -512);
    EXPECT_FLOAT_EQ(v[3].x, 544);
    EXPECT_FLOAT_EQ(v[3].y, -544);
    EXPECT_FLOAT_EQ(v[3].u, 1.0f / 16);
    for (unsigned k = 0; k < 4; ++k) {
        EXPECT_FLOAT_EQ(v[k].s, 0.25f);
        EXPECT_FLOAT_EQ(v[k].t, 0.25f);
    }
    // Its right neighbour cell shares the corner values along their common edge.
    EXPECT_FLOAT_EQ(v[4].s, v[1].s);
    EXPECT_FLOAT_EQ(v[6].s, v[3].s);
    EXPECT_FLOAT_EQ(v[5].s, 0);
    const uint16_t first[6] = {0, 3, 2, 0, 1, 3};
    for (unsigned k = 0; k < 6; ++k) EXPECT_EQ(idx[k], first[k]);
    EXPECT_EQ(idx[MAP_CHUNK_INDICES - 1], MAP_CHUNK_VERTICES - 1);
    // Chunk (0, 0)'s bottom-right cell sees the explored cell across the chunk corner.
    MapExploreChunkGeometry(lone.grid, 0, 0, v, idx);
    EXPECT_FLOAT_EQ(v[MAP_CHUNK_VERTICES - 1].s, 0.25f);
    EXPECT_FLOAT_EQ(v[MAP_CHUNK_VERTICES - 1].x, 512);
}

TEST(GmMapExplore, SatelliteUpdateRectangles) {
    struct Case {
        const char* name;
        int64_t x0, y0, x1, y1;
        std::vector<MapAlphaUpdate> expected;
    };
    // Layer of 2 x 2 tiles of 64 pixels.
    const std::vector<Case> cases = {
        {"5 x 3 at (6, 9)", 6, 9, 11, 12, {{0, 0, 4, 8, 8, 4}}},
        {"across the tile edge", 60, 0, 70, 4, {{0, 0, 60, 0, 4, 4}, {1, 0, 64, 0, 8, 4}}},
        {"past the last tile: moved left", 120, 120, 127, 126, {{1, 1, 120, 120, 8, 8}}},
        {"the whole layer",
         0,
         0,
         128,
         128,
         {{0, 0, 0, 0, 64, 64}, {1, 0, 64, 0, 64, 64}, {0, 1, 0, 64, 64, 64}, {1, 1, 64, 64, 64, 64}}},
        {"negative start", -20, -20, 3, 3, {{0, 0, 0, 0, 4, 4}}},
        {"outside", 200, 0, 300, 10, {}},
        {"empty", 12, 12, 12, 20, {}},
        {"empty once rounded down: not", 10, 12, 10, 20, {{0, 0, 8, 12, 4, 8}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MapAlphaUpdate updates[8];
        const unsigned n = MapExploreAlphaUpdates(c.x0, c.y0, c.x1, c.y1, 64, 2, 2, updates, 8);
        ASSERT_EQ(n, c.expected.size());
        for (unsigned i = 0; i < n; ++i) {
            EXPECT_EQ(updates[i].tileX, c.expected[i].tileX);
            EXPECT_EQ(updates[i].tileY, c.expected[i].tileY);
            EXPECT_EQ(updates[i].x, c.expected[i].x);
            EXPECT_EQ(updates[i].y, c.expected[i].y);
            EXPECT_EQ(updates[i].width, c.expected[i].width);
            EXPECT_EQ(updates[i].height, c.expected[i].height);
        }
    }
}

TEST(GmMapExplore, ExploredPoints) {
    auto world = std::make_unique<GmMapTestWorld>();
    struct Case {
        MathVec2 p;
        bool explored;
    };
    // Width 0: everything counts as explored.
    for (const Case& c : {Case{{5, 5}, true}, Case{{-5, 1e9f}, true}})
        EXPECT_EQ(MapIsExplored(c.p), c.explored);
    world->dims[0] = 32;
    world->dims[1] = 2;
    world->Explore(1, 1);
    const Case cases[] = {
        {{40, 40}, true}, // block (1, 1)
        {{31.9f, 40}, false},
        {{-1, 40}, false},   // negative
        {{40, 64}, false},   // below the grid
        {{2000, 40}, false}, // right of the grid
        {{std::numeric_limits<float>::quiet_NaN(), 0}, false},
    };
    for (const Case& c : cases) EXPECT_EQ(MapIsExplored(c.p), c.explored) << c.p.x << ", " << c.p.y;
    world->bits.Clear(); // a grid announced without its bits: nothing explored
    EXPECT_FALSE(MapIsExplored({40, 40}));
}

} // namespace
