// MapVisDebugTest.cpp: the visibility grid's debug display on the recording back end: the picture's terrain
// colours, water and darkened hidden cells read back as texels, and the boxes around the camera read back
// from the line model's vertex sets.
#include "Engine/Map/Map.h"
#include "Engine/Map/MapLocal.h"

#include "Engine/Map/Tests/MapFakeLayers.h"

#include "Base/Rtl/Prop.h"
#include "Engine/Gr/GrGeosetLocal.h"
#include "Engine/Gr/GrModelLocal.h"
#include "Engine/Gr/GrNull.h"
#include "Engine/Gr/Tests/GrTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <utility>
#include <vector>

namespace {

constexpr unsigned SIDE_CHUNKS = 40;
constexpr unsigned VERTICES = SIDE_CHUNKS * 32 + 1;
constexpr float HALF_EXTENT = SIDE_CHUNKS * 3072 / 2;
// A camera at world (1000, -1000) sits on terrain column and row 650: the window starts at terrain cell 256
// in both axes, and the camera's window cell is 197.
constexpr float CAMERA = 1000;
constexpr int ORIGIN = 256;
constexpr unsigned CAMERA_CELL = 197;

constexpr uint16_t CLEAR = 0x5555, WATER = 0x3391, GREEN = 0x07E0;
constexpr uint16_t GREEN_DARK = 0x19E3, GREEN_DARKER = 0x10A2; // darkened once and twice

float Plateau(unsigned, unsigned) {
    return -500;
}
// The plateau with a lake (ground at 0) over terrain cells 700 to 759 and rows 600 to 679.
float Lake(unsigned x, unsigned y) {
    return x >= 700 && x < 760 && y >= 600 && y < 680 ? 0.0f : -500.0f;
}
// A wall 1500 units high over vertex columns 700 to 703.
float HighWall(unsigned x, unsigned) {
    return x >= 700 && x < 704 ? -1500.0f : 0.0f;
}
// Texture byte 0 to 3 by the parity of the cell's column and row; 200 (past any table) from row 700 on.
uint8_t Parity(unsigned x, unsigned y) {
    return y >= 700 ? 200 : (uint8_t)((x & 1) + 2 * (y & 1));
}
uint8_t Zero(unsigned, unsigned) {
    return 0;
}

void EveryColumn(const MathVec2&, const GrCullRange& rows, GrCullSpan* spans, GrCullBounds*) {
    for (int r = rows.min; r < rows.max; ++r) spans[r - rows.min] = {-1000000, 1000000};
}
// From the camera's world column rightwards.
void RightOfCamera(const MathVec2&, const GrCullRange& rows, GrCullSpan* spans, GrCullBounds*) {
    for (int r = rows.min; r < rows.max; ++r) spans[r - rows.min] = {(int)floorf(CAMERA / 192), 1000000};
}

struct LineVertex {
    float x, y, z;
    uint32_t color;
};
struct Box {
    float x0, y0, x1, y1, top, bottom;
    uint32_t color;
    unsigned set;
};

class MapVisDebugTest : public GrDeviceFixture {
protected:
    void SetUp() override {
        GrDeviceFixture::SetUp();
        m_context = PropContextCreate(PROP_FLAG_INTERACTIVE);
        PropContextSet(m_context);
        MapFakeReset();
        g_mapVisFrustum = EveryColumn;
        MapVisReset();
    }
    void TearDown() override {
        MapUnload();
        MapFakeSetTextures(1, 1, Zero, {});
        g_mapVisFrustum = m_frustum;
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
        GrDeviceFixture::TearDown();
    }
    void MakeMap(FMapFakeHeight height, FMapFakeTexture texture, std::vector<uint16_t> colors) {
        MapFakeSetHeights(VERTICES, VERTICES, height);
        MapFakeSetTextures(VERTICES, VERTICES, texture, std::move(colors));
        MapVisReset();
        MsProgress progress;
        PropSetSlot(PROP_SLOT_MAP, MapDataCreate(MAP_TYPE_CLIENT,
                                                 {SIDE_CHUNKS * 3072.0f, SIDE_CHUNKS * 3072.0f}, &progress));
    }
    // One map update with the debug display: the grid, then the picture and boxes.
    void Update(float x, float y, float z, float threshold, bool allVisible = false) {
        int changed = 0, below = 0;
        MapVisUpdate(x, y, z, threshold, &changed, &below);
        if (allVisible) MapVisSetAllVisible();
        MapVisDebugUpdate();
    }
    HGrModel Image() {
        TArray<HGrModel> models;
        MapVisDebugAddImage(&models);
        return models.Count() == 1 ? models[0] : nullptr;
    }
    HGrModel Lines() {
        TArray<HGrModel> models;
        MapVisDebugAddLines(&models);
        return models.Count() == 1 ? models[0] : nullptr;
    }
    // The picture's pixel as RGB 565 (the texel's top bits of each channel).
    uint16_t Pixel(unsigned x, unsigned y) {
        const uint32_t argb = GrNullModelTexel(Image(), 0, x, y);
        return (uint16_t)(((argb >> 19) & 31) << 11 | ((argb >> 10) & 63) << 5 | ((argb >> 3) & 31));
    }
    // The boxes of the line model's vertex sets, checking that every edge is stored as (from, to, to).
    std::vector<Box> Boxes() {
        std::vector<Box> boxes;
        CIGrModel* model = IGrModelFromHandle(Lines());
        EXPECT_EQ(model->m_submodel.Count(), 2u);
        for (unsigned set = 0; set < model->m_submodel.Count(); ++set) {
            CIGrDynamic* dynamic = model->m_submodel[set].dynaset;
            std::vector<LineVertex> v(dynamic->GetVertexCount());
            std::vector<uint16_t> indices(dynamic->GetIndexCount());
            uint32_t transformed = 0;
            dynamic->Output((unsigned)v.size(), v.data(), GR_FVF_POSITION | GR_FVF_DIFFUSE,
                            (unsigned)indices.size(), indices.data(), nullptr, nullptr, &transformed, 0);
            EXPECT_EQ(v.size() % 36, 0u);
            EXPECT_EQ(indices.size(), v.size());
            for (size_t first = 0; first + 36 <= v.size(); first += 36) {
                Box box = {INFINITY, INFINITY,  -INFINITY,      -INFINITY,
                           INFINITY, -INFINITY, v[first].color, set};
                for (size_t k = first; k < first + 36; ++k) {
                    box.x0 = fminf(box.x0, v[k].x), box.x1 = fmaxf(box.x1, v[k].x);
                    box.y0 = fminf(box.y0, v[k].y), box.y1 = fmaxf(box.y1, v[k].y);
                    box.top = fminf(box.top, v[k].z), box.bottom = fmaxf(box.bottom, v[k].z);
                    EXPECT_EQ(v[k].color, box.color);
                    if ((k - first) % 3 == 2) {
                        EXPECT_EQ(v[k].x, v[k - 1].x);
                        EXPECT_EQ(v[k].y, v[k - 1].y);
                        EXPECT_EQ(v[k].z, v[k - 1].z);
                    }
                }
                boxes.push_back(box);
            }
        }
        return boxes;
    }

    PropContext* m_context = nullptr;
    void (*m_frustum)(const MathVec2&, const GrCullRange&, GrCullSpan*, GrCullBounds*) = g_mapVisFrustum;
};

// The pixel column or row of a terrain cell's column or row for the camera at (CAMERA, -CAMERA).
unsigned PixelOf(int cell) {
    return (unsigned)(cell - ORIGIN) >> 1;
}

} // namespace

TEST_F(MapVisDebugTest, NothingToAddBeforeTheFirstUpdate) {
    MakeMap(Plateau, Zero, {GREEN});
    EXPECT_EQ(Image(), nullptr);
    EXPECT_EQ(Lines(), nullptr);
}

TEST_F(MapVisDebugTest, PictureShowsTerrainColoursAndWater) {
    const std::vector<uint16_t> colors = {0x1111, 0x2222, 0x3333, 0xF81F};
    struct Case {
        const char* name;
        std::vector<uint16_t> colors;
        int cellX, cellY;
        uint16_t expected;
    };
    const Case cases[] = {
        // A pixel covers 2 x 2 cells; the last of them (odd column, odd row: byte 3) wins.
        {"land", colors, 400, 400, 0xF81F},
        {"land at the picture's corner", colors, ORIGIN, ORIGIN, 0xF81F},
        {"lake at or below the threshold", colors, 710, 610, WATER},
        {"byte past the table", colors, 400, 720, CLEAR},
        {"terrain without textures", {}, 400, 400, CLEAR},
        {"water without textures", {}, 710, 610, WATER},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MakeMap(Lake, Parity, c.colors);
        Update(CAMERA, -CAMERA, -3000, -50, true);
        ASSERT_TRUE(Image());
        EXPECT_EQ(Pixel(PixelOf(c.cellX), PixelOf(c.cellY)), c.expected);
        MapUnload();
        EXPECT_EQ(Image(), nullptr);
    }
}

TEST_F(MapVisDebugTest, PictureBeyondTheMapEdgeStaysClear) {
    MakeMap(Plateau, Zero, {GREEN});
    // At the map's west edge the window starts 12 chunks (192 pixels) left of the terrain.
    Update(-HALF_EXTENT + 10, -CAMERA, -3000, -50, true);
    EXPECT_EQ(Pixel(191, 100), CLEAR);
    EXPECT_EQ(Pixel(192, 100), GREEN);
    EXPECT_EQ(Pixel(255, 255), GREEN);
}

TEST_F(MapVisDebugTest, HiddenCellsAreDarkenedPerLevel) {
    MakeMap(Plateau, Zero, {GREEN});
    g_mapVisFrustum = RightOfCamera;
    Update(CAMERA, -CAMERA, -3000, -50);
    const struct {
        unsigned x;
        uint16_t expected;
    } cases[] = {
        {CAMERA_CELL + 30, GREEN},     // seen
        {CAMERA_CELL + 2, GREEN},      // right of the frustum's first column
        {CAMERA_CELL - 1, GREEN_DARK}, // hidden, its level-4 cell partly seen
        {192, GREEN_DARK},             // the first column of that level-4 cell
        {191, GREEN_DARKER},           // hidden in both levels
        {20, GREEN_DARKER},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x);
        EXPECT_EQ(Pixel(c.x, CAMERA_CELL), c.expected);
    }
}

TEST_F(MapVisDebugTest, LaterUpdatesReplaceThePictureOnTheSameModel) {
    MakeMap(Lake, Zero, {GREEN});
    Update(CAMERA, -CAMERA, -3000, -50, true);
    const HGrModel image = Image(), lines = Lines();
    ASSERT_TRUE(image && lines);
    const unsigned models = GrNullLiveCount(GR_NULL_MODELS);
    EXPECT_EQ(Pixel(PixelOf(710), PixelOf(610)), WATER);
    // The threshold now lies below the lake's ground: land colour there.
    Update(CAMERA, -CAMERA, -3000, 100, true);
    EXPECT_EQ(Image(), image);
    EXPECT_EQ(Lines(), lines);
    EXPECT_EQ(GrNullLiveCount(GR_NULL_MODELS), models);
    EXPECT_EQ(Pixel(PixelOf(710), PixelOf(610)), GREEN);
    // The square is stretched over the picture's 512 x 512 cells from the window's corner.
    GrNullModelInfo info;
    GrNullModelGetInfo(image, &info);
    const float corner = -HALF_EXTENT + ORIGIN * 96, side = 512 * 96;
    EXPECT_FLOAT_EQ(info.world.m[0][0] + info.world.m[0][3], corner + side);
    EXPECT_FLOAT_EQ(-info.world.m[1][1] + info.world.m[1][3], HALF_EXTENT - ORIGIN * 96 - side);
    MapUnload();
    EXPECT_EQ(GrNullLiveCount(GR_NULL_MODELS), models - 2);
}

TEST_F(MapVisDebugTest, BoxesAroundTheCamera) {
    MakeMap(HighWall, Zero, {GREEN});
    // In front of the wall (terrain cells 700 to 703, visibility cells 350 and 351), 150 units up.
    const float cameraX = -HALF_EXTENT + 680 * 96 + 10;
    Update(cameraX, 0, -150, -50);
    const std::vector<Box> boxes = Boxes();
    EXPECT_EQ(boxes.size(), 32u * 32u);
    std::map<std::pair<int, int>, Box> byCell; // visibility cell of the map
    for (const Box& box : boxes) {
        EXPECT_FLOAT_EQ(box.x1 - box.x0, 192);
        EXPECT_FLOAT_EQ(box.y1 - box.y0, 192);
        EXPECT_EQ(box.set, box.color == 0xFFFF0000 ? 1u : 0u);
        byCell[{(int)lroundf((box.x0 + HALF_EXTENT) / 192), (int)lroundf((HALF_EXTENT - box.y1) / 192)}] =
            box;
    }
    const int row = (int)(HALF_EXTENT / 192); // the camera's row of visibility cells
    struct Case {
        int cell;
        uint32_t color;
        float top, bottom;
    };
    const Case cases[] = {
        {340, 0xFF0000FF, -240, 0},      // the camera's
        {332, 0xFF00FF00, -240, 0},      // seen ground
        {350, 0xFF00FF00, -1740, -1500}, // the wall, 1500 high and its top raised by 240
        {351, 0xFF00FF00, -1740, 0},     // its far side down to the ground
        {354, 0xFFFF0000, -240, 0},      // behind the wall
        {355, 0xFFFF0000, -240, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.cell);
        auto found = byCell.find({c.cell, row});
        ASSERT_NE(found, byCell.end());
        EXPECT_EQ(found->second.color, c.color);
        EXPECT_FLOAT_EQ(found->second.top, c.top);
        EXPECT_FLOAT_EQ(found->second.bottom, c.bottom);
    }
    // 16 cells each side of the camera's.
    EXPECT_TRUE(byCell.count({340 - 16, row - 16}));
    EXPECT_FALSE(byCell.count({340 - 17, row}));
    EXPECT_TRUE(byCell.count({340 + 15, row + 15}));
    EXPECT_FALSE(byCell.count({340 + 16, row}));
}

TEST_F(MapVisDebugTest, TextureBytesAndColoursComeFromTheTerrain) {
    MakeMap(Plateau, Parity, {0x1111, 0x2222});
    unsigned count = 0;
    const uint16_t* colors = MapGetTerrainColors(&count);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(colors[1], 0x2222);
    // Rectangles inside one block and across block edges in both axes, up to the last row of bytes.
    const struct {
        unsigned x0, y0, x1, y1;
    } cases[] = {{3, 4, 9, 6}, {30, 60, 70, 100}, {0, 690, 97, 710}, {1250, 1270, 1281, 1281}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.x0);
        std::vector<uint8_t> bytes((size_t)(c.x1 - c.x0) * (c.y1 - c.y0), 0xEE);
        MapGetTerrainTexBytes(c.x0, c.y0, c.x1, c.y1, bytes.data());
        unsigned wrong = 0;
        for (unsigned y = c.y0; y < c.y1; ++y)
            for (unsigned x = c.x0; x < c.x1; ++x)
                wrong += bytes[(size_t)(y - c.y0) * (c.x1 - c.x0) + (x - c.x0)] != Parity(x, y);
        EXPECT_EQ(wrong, 0u);
    }
}
