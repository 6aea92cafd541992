// MapVisTest.cpp: the visibility window over scripted terrains (flat, a wall, a pit): every cell a
// brute-force sight line reaches is set, cells behind a wall are not, the frustum clips, the terrain's
// edge marks the below-threshold bitmap, chunk steps read only the new chunks, and recasts follow the eye.
#include "Engine/Map/Map.h"
#include "Engine/Map/MapLocal.h"

#include "Engine/Map/Tests/MapFakeLayers.h"
#include "Engine/Map/Tests/MapWriter.h"

#include "Base/Rtl/Prop.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <vector>

namespace {

constexpr unsigned CHUNKS = 40; // the test map's chunks a side
constexpr float HALF = CHUNKS * 3072 / 2;

float Flat(unsigned, unsigned) {
    return 0;
}
// A wall 1500 units high, 4 vertices thick, across the map at vertex column 700.
float Wall(unsigned x, unsigned) {
    return x >= 700 && x < 704 ? -1500.0f : 0.0f;
}
// A plateau 500 units high with a pit down to 0 between vertex columns 700 and 760, rows 600 to 680.
float Pit(unsigned x, unsigned y) {
    return x >= 700 && x < 760 && y >= 600 && y < 680 ? 0.0f : -500.0f;
}

void WholeWindow(const MathVec2&, const GrCullRange& rows, GrCullSpan* spans, GrCullBounds*) {
    for (int r = rows.min; r < rows.max; ++r) spans[r - rows.min] = {-1000000, 1000000};
}
int s_frustumFirstColumn;
void RightHalf(const MathVec2&, const GrCullRange& rows, GrCullSpan* spans, GrCullBounds*) {
    for (int r = rows.min; r < rows.max; ++r) spans[r - rows.min] = {s_frustumFirstColumn, 1000000};
}

bool Bit(unsigned type, unsigned level, unsigned x, unsigned y) {
    const uint32_t* bits = MapVisGetLevel(type, level, nullptr);
    const unsigned words = ((MAP_CX >> level) + 31) >> 5;
    return (bits[y * words + (x >> 5)] >> (x & 31)) & 1;
}

class MapVisTest : public testing::Test {
protected:
    void SetUp() override {
        m_context = PropContextCreate(PROP_FLAG_INTERACTIVE);
        PropContextSet(m_context);
        MapFakeReset();
        g_mapVisFrustum = WholeWindow;
        MapVisReset();
    }
    void TearDown() override {
        MapUnload();
        g_mapVisFrustum = m_frustum;
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
    }
    // A map of CHUNKS x CHUNKS chunks centred on the origin, current in the context, with heights.
    void MakeMap(FMapFakeHeight height, unsigned chunks = CHUNKS) {
        m_height = height;
        m_chunks = chunks;
        MapFakeSetHeights(chunks * 32 + 1, chunks * 32 + 1, height);
        MsProgress progress;
        MapContext* map = MapDataCreate(MAP_TYPE_CLIENT, {chunks * 3072.0f, chunks * 3072.0f}, &progress);
        PropSetSlot(PROP_SLOT_MAP, map);
        MapFakeReset();
    }
    int Update(float x, float y, float z, float threshold = -50) {
        int changed = -1, below = -1;
        MapVisUpdate(x, y, z, threshold, &changed, &below);
        m_camera = {x, y, z};
        m_below = below;
        return changed;
    }
    // The window's first chunk, as the grid places it for the last camera.
    void Window(int* wcx, int* wcy) const {
        const float half = m_chunks * 3072 / 2.0f;
        *wcx = (int)floorf((m_camera.x + half) / 3072) - 12;
        *wcy = (int)floorf((half - m_camera.y) / 3072) - 12;
    }
    // A cell's range as the grid computes it: the tops and bottoms of its 3 x 3 vertices, heights above 0
    // read as 0; outside the terrain, null.
    bool CellRange(int cellX, int cellY, float* top, float* bottom) const {
        const int limit = (int)m_chunks * 16;
        if (cellX < 0 || cellY < 0 || cellX >= limit || cellY >= limit) return false;
        *top = INFINITY;
        *bottom = -INFINITY;
        for (int vy = 2 * cellY; vy <= 2 * cellY + 2; ++vy)
            for (int vx = 2 * cellX; vx <= 2 * cellX + 2; ++vx) {
                const float h = fminf(m_height((unsigned)vx, (unsigned)vy), 0.0f);
                *top = fminf(*top, h);
                *bottom = fmaxf(*bottom, h);
            }
        *top -= MapVisGetHeightOffset();
        return true;
    }
    // The window's cell ranges, computed once per camera for the reference.
    void TableRanges() {
        Window(&m_wcx, &m_wcy);
        m_ranges.assign(MAP_CX * MAP_CY, {0, 0, false});
        for (int y = 0; y < (int)MAP_CY; ++y)
            for (int x = 0; x < (int)MAP_CX; ++x) {
                Cached& c = m_ranges[y * MAP_CX + x];
                c.inside = CellRange(m_wcx * 16 + x, m_wcy * 16 + y, &c.top, &c.bottom);
            }
        // Why: the reference looks at a cell's 3 x 3 block at every half step of every sight line; the
        // lowest bottom of the block gives its lowest horizon (the horizon grows with the bottom), and
        // the block counts only when all of it lies in the window.
        m_around.assign(MAP_CX * MAP_CY, {0, 0, false});
        for (int y = 0; y < (int)MAP_CY; ++y)
            for (int x = 0; x < (int)MAP_CX; ++x) {
                Cached& a = m_around[y * MAP_CX + x];
                a = {0, INFINITY, true};
                for (int ny = -1; ny <= 1; ++ny)
                    for (int nx = -1; nx <= 1; ++nx) {
                        float top, bottom;
                        if (!Range(m_wcx * 16 + x + nx, m_wcy * 16 + y + ny, &top, &bottom)) a.inside = false;
                        else a.bottom = fminf(a.bottom, bottom);
                    }
            }
    }
    bool Range(int mapX, int mapY, float* top, float* bottom) const {
        const int x = mapX - m_wcx * 16, y = mapY - m_wcy * 16;
        if (x < 0 || y < 0 || x >= (int)MAP_CX || y >= (int)MAP_CY) return false;
        const Cached& c = m_ranges[y * MAP_CX + x];
        *top = c.top;
        *bottom = c.bottom;
        return c.inside;
    }
    // The brute-force reference: the terrain cell (map cells of 192 units) is visible from the eye when no
    // cell on the way (with its neighbours, for the rays' cell choices) holds a horizon that passes at or
    // above the target's top. Cells within 3 of the eye or of the target are not judged.
    bool SurelyVisible(int cellX, int cellY) const {
        const float half = m_chunks * 3072 / 2.0f;
        const float ex = (m_camera.x + half) / 192, ey = (half - m_camera.y) / 192, eyeZ = m_camera.z - 50;
        const float tx = cellX + 0.5f, ty = cellY + 0.5f;
        float top, bottom;
        if (!Range(cellX, cellY, &top, &bottom)) return false;
        const float length = hypotf(tx - ex, ty - ey);
        if (length < 6) return false;
        for (float d = 1.5f; d < length - 3; d += 0.5f) {
            const float px = ex + (tx - ex) * d / length, py = ey + (ty - ey) * d / length;
            // The cell under the point and its neighbours: all in the window, none with a horizon at or
            // above the target's top.
            const int x = (int)floorf(px) - m_wcx * 16, y = (int)floorf(py) - m_wcy * 16;
            if (x < 0 || y < 0 || x >= (int)MAP_CX || y >= (int)MAP_CY) return false;
            const Cached& around = m_around[y * MAP_CX + x];
            if (!around.inside) return false;
            const float horizon = eyeZ + (around.bottom - eyeZ) * (length + 1.5f) / (d - 1.5f);
            if (horizon <= top + 1) return false;
        }
        return true;
    }
    // Compares level 0 of type 0 with the reference over the whole window: every surely visible cell set.
    // Answers the count of cells the reference judged visible.
    unsigned CheckAgainstReference() {
        TableRanges();
        const int wcx = m_wcx, wcy = m_wcy;
        unsigned judged = 0;
        // Every fifth cell each way (and its neighbours on the way) keeps the reference quick.
        for (int y = 1; y < (int)MAP_CY - 1; y += 5)
            for (int x = 1; x < (int)MAP_CX - 1; x += 5) {
                if (!SurelyVisible(wcx * 16 + x, wcy * 16 + y)) continue;
                ++judged;
                EXPECT_TRUE(Bit(0, 0, x, y)) << "cell " << x << ", " << y;
                if (!Bit(0, 0, x, y)) return judged;
            }
        return judged;
    }

    struct Cached {
        float top, bottom;
        bool inside;
    };
    std::vector<Cached> m_ranges;
    std::vector<Cached> m_around; // of each window cell's 3 x 3 block: the lowest bottom; inside when all are
    int m_wcx = 0, m_wcy = 0;
    PropContext* m_context = nullptr;
    void (*m_frustum)(const MathVec2&, const GrCullRange&, GrCullSpan*, GrCullBounds*) = g_mapVisFrustum;
    FMapFakeHeight m_height = Flat;
    unsigned m_chunks = CHUNKS;
    MathVec3 m_camera = {};
    int m_below = 0;
};

} // namespace

TEST_F(MapVisTest, FirstUpdateThenAllVisible) {
    MakeMap(Flat);
    EXPECT_EQ(Update(100, 100, -200), 1);
    MapVisSetAllVisible();
    for (unsigned type = 0; type < MAP_VIS_TYPES; ++type)
        for (unsigned level = 0; level < MAP_VIS_LEVELS; ++level) {
            const uint32_t* end = nullptr;
            const uint32_t* bits = MapVisGetLevel(type, level, &end);
            EXPECT_EQ(end - bits, (ptrdiff_t)((MAP_CY >> level) * (((MAP_CX >> level) + 31) >> 5)));
            for (; bits < end; ++bits) ASSERT_EQ(*bits, 0xFFFFFFFFu);
        }
}

TEST_F(MapVisTest, SightLinesOverFlatWallAndPit) {
    struct Case {
        const char* name;
        FMapFakeHeight height;
        MathVec3 camera;
        unsigned minimumJudged;
    };
    const Case cases[] = {
        {"flat", Flat, {1000, 1000, -300}, 3000},
        {"wall", Wall, {-HALF + 680 * 96, 0, -150}, 500},
        {"pit", Pit, {-HALF + 600 * 96, HALF - 640 * 96, -700}, 1000},
        {"pit from above", Pit, {-HALF + 730 * 96, HALF - 640 * 96, -6000}, 1000},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MapVisReset();
        MakeMap(c.height);
        Update(c.camera.x, c.camera.y, c.camera.z);
        EXPECT_GE(CheckAgainstReference(), c.minimumJudged);
        MapUnload();
    }
}

TEST_F(MapVisTest, CellsBehindAWallAreHidden) {
    MakeMap(Wall);
    Update(-HALF + 680 * 96, 0, -150);
    int wcx, wcy;
    Window(&wcx, &wcy);
    // Ground cells 20 to 60 cells behind the wall (vertex column 700 is cell 350), on the camera's row.
    const unsigned row = 200;
    unsigned hidden = 0;
    for (int cell = 370; cell < 410; ++cell) hidden += !Bit(0, 0, (unsigned)(cell - wcx * 16), row);
    EXPECT_EQ(hidden, 40u);
    // In front of the wall the ground is seen; a map without visibility data raises tops by 240.
    EXPECT_TRUE(Bit(0, 0, (unsigned)(345 - wcx * 16), row));
    EXPECT_EQ(MapVisGetHeightOffset(), 240.0f);
}

TEST_F(MapVisTest, HeightOffsetRaisesTops) {
    // Behind a low ridge the ground is seen only with the default 240 units on every top.
    MakeMap([](unsigned x, unsigned) { return x >= 700 && x < 710 ? -100.0f : 0.0f; });
    const float camX = -HALF + 680 * 96;
    Update(camX, 0, -10);
    int wcx, wcy;
    Window(&wcx, &wcy);
    auto seenBehind = [&] {
        unsigned seen = 0;
        for (int cell = 370; cell < 390; ++cell) seen += Bit(0, 0, (unsigned)(cell - wcx * 16), 200);
        return seen;
    };
    const unsigned withDefault = seenBehind();
    MapVisReset();
    MapVisSetHeightOffset(0); // as a "VisData" chunk may set
    Update(camX, 0, -10);
    EXPECT_GT(withDefault, seenBehind());
}

TEST_F(MapVisTest, FrustumClipsLevelZeroAndThePyramidFollows) {
    MakeMap(Flat);
    const float camX = 1000;
    s_frustumFirstColumn = (int)floorf(camX / 192); // world-aligned columns from the camera's to the right
    g_mapVisFrustum = RightHalf;
    Update(camX, 1000, -300);
    int wcx, wcy;
    Window(&wcx, &wcy);
    const int cameraColumn = (int)floorf((camX + HALF) / 192) - wcx * 16;
    for (unsigned y = 1; y < MAP_CY - 1; y += 7) {
        EXPECT_FALSE(Bit(0, 0, (unsigned)cameraColumn - 20, y));
        EXPECT_TRUE(Bit(0, 0, (unsigned)cameraColumn + 20, y));
    }
    // A level-L cell is set when any of the 2 x 2 cells below it is.
    for (unsigned level = 1; level < MAP_VIS_LEVELS; ++level)
        for (unsigned y = 0; y < (MAP_CY >> level); ++y)
            for (unsigned x = 0; x < (MAP_CX >> level); ++x) {
                const bool any = Bit(0, level - 1, 2 * x, 2 * y) || Bit(0, level - 1, 2 * x + 1, 2 * y) ||
                                 Bit(0, level - 1, 2 * x, 2 * y + 1) ||
                                 Bit(0, level - 1, 2 * x + 1, 2 * y + 1);
                ASSERT_EQ(Bit(0, level, x, y), any) << level << ": " << x << ", " << y;
            }
    EXPECT_EQ(m_below, 1); // the ground lies below the threshold altitude of 50
}

TEST_F(MapVisTest, TerrainEdgeMarksTheBelowBitmap) {
    MakeMap(Flat, 8);                    // 8 x 8 chunks: the window reaches past every edge
    Update(-12288 + 500, 0, -300, 1e9f); // the threshold lies below everything: nothing is "below" it
    int wcx, wcy;
    Window(&wcx, &wcy);
    const unsigned firstOutside = (unsigned)(-wcx * 16 - 1); // the window column left of the terrain
    unsigned edge = 0, visible = 0;
    for (unsigned y = 1; y < MAP_CY - 1; ++y) {
        edge += Bit(1, 0, firstOutside, y);
        visible += Bit(0, 0, firstOutside, y);
    }
    EXPECT_GT(edge, 0u);    // rays stopped by the wall outside the terrain while still descending
    EXPECT_EQ(visible, 0u); // which are never visible themselves
    EXPECT_TRUE(Bit(0, 0, firstOutside + 2, 200));
    EXPECT_FALSE(Bit(1, 0, firstOutside + 2, 200));
}

TEST_F(MapVisTest, ChunkStepReadsOnlyNewChunksAndRecastsFollowTheEye) {
    MakeMap(Flat);
    EXPECT_EQ(Update(1000, 1000, -300), 1);
    EXPECT_EQ(MapFakeGetHeightReads().size(), 625u);
    MapFakeReset();
    EXPECT_EQ(Update(1000 + 3072, 1000, -300), 1);
    ASSERT_EQ(MapFakeGetHeightReads().size(), 25u);
    const unsigned newColumn = (unsigned)(floorf((1000 + 3072 + HALF) / 3072) + 12) * 32;
    for (const auto& read : MapFakeGetHeightReads()) EXPECT_EQ(read.first, newColumn);

    MapFakeReset();
    struct Step {
        const char* name;
        float x, z, threshold;
        int changed;
    };
    const Step steps[] = {
        {"same place", 1000 + 3072, -300, -50, 0},
        {"lower", 1000 + 3072, -250, -50, 0},
        {"up 40 from the last cast", 1000 + 3072, -340, -50, 0},
        {"up 60 from the last cast", 1000 + 3072, -360, -50, 1},
        {"another cell of the chunk", 1000 + 3072 + 200, -360, -50, 1},
        {"another threshold", 1000 + 3072 + 200, -360, -60, 1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        EXPECT_EQ(Update(s.x, 1000, s.z, s.threshold), s.changed);
    }
    EXPECT_TRUE(MapFakeGetHeightReads().empty());
}

TEST_F(MapVisTest, ToggleVisDataSwitchesTheStoredHeightsAndRereadsTheTerrain) {
    // A ridge 300 units high 10 cells in front of the camera hides the ground a few cells behind it (the rays
    // stop at the highest top, 540 units up, soon after).
    MakeMap([](unsigned x, unsigned) { return x >= 700 && x < 710 ? -300.0f : 0.0f; });
    // "VisData" that lifts every cell's top to 530 units: the ground just behind the ridge is seen.
    MapDescVisChunk lifted;
    lifted.base = -530;
    lifted.scale = 0;
    lifted.codes = {1, 1, 254}; // 256 cells of code 1
    const MapBytes payload = MapWriteVisData(MAP_VIS_DEFAULT_HEIGHT_OFFSET, CHUNKS, CHUNKS,
                                             std::vector<MapDescVisChunk>(CHUNKS * CHUNKS, lifted));
    MapContext* map = MapGetContext();
    map->visData = MapVisDataLoad(map->params, (unsigned)payload.size(), payload.data());
    ASSERT_TRUE(map->visData);

    const float camX = -HALF + 680 * 96;
    auto seenBehindRidge = [&] {
        int wcx, wcy;
        Window(&wcx, &wcy);
        unsigned seen = 0;
        for (int cell = 355; cell < 359; ++cell) seen += Bit(0, 0, (unsigned)(cell - wcx * 16), 200);
        return seen;
    };
    EXPECT_EQ(Update(camX, 0, -10), 1);
    EXPECT_GT(seenBehindRidge(), 0u);
    EXPECT_EQ(Update(camX, 0, -10), 0); // nothing moved

    // Off: the cache is dropped and the terrain alone decides; the offset returns to its default.
    MapVisSetHeightOffset(0);
    MapToggleVisData();
    EXPECT_EQ(MapVisGetHeightOffset(), MAP_VIS_DEFAULT_HEIGHT_OFFSET);
    MapFakeReset();
    EXPECT_EQ(Update(camX, 0, -10), 1);
    EXPECT_EQ(MapFakeGetHeightReads().size(), 625u); // every chunk of the window read again
    EXPECT_EQ(seenBehindRidge(), 0u);

    // On again (as every other test expects it).
    MapToggleVisData();
    EXPECT_EQ(Update(camX, 0, -10), 1);
    EXPECT_GT(seenBehindRidge(), 0u);
}
