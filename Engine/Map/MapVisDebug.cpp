// MapVisDebug.cpp: the visibility grid's debug display: a picture of the window's terrain with the cells the
// camera cannot see darkened, and wireframe boxes of the height ranges around the camera, green where a ray
// reached the cell, red where none did. Built from the grid's last update; the game thread.
#include "Engine/Map/MapLocal.h"

#include "Base/Rtl/Handle.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrMaterial.h"

#include <cstring>
#include <vector>

namespace {

constexpr unsigned DEBUG_CX = 256, DEBUG_CY = 256;
constexpr unsigned DEBUG_TERRAIN_CELLS = 512; // terrain cells a picture side: two a pixel
constexpr uint16_t DEBUG_CLEAR = 0x5555;
constexpr uint16_t DEBUG_WATER = 0x3391; // terrain at or below the threshold
constexpr int BOX_REACH = 16;            // cells on each side of the camera's
constexpr float DEBUG_CELL_SIZE = 192.0f;
constexpr float LINE_BOUNDS = 90000.0f;
constexpr uint32_t COLOR_SEEN = 0xFF00FF00, COLOR_HIDDEN = 0xFFFF0000, COLOR_CAMERA = 0xFF0000FF;
// The line sets: the boxes a ray reached (and the camera's), and the hidden ones.
constexpr unsigned LINE_SETS = 2;

struct LineVertex {
    float x, y, z;
    uint32_t color;
};
constexpr uint32_t LINE_FVF = GR_FVF_POSITION | GR_FVF_DIFFUSE;
static_assert(sizeof(LineVertex) == 16);

struct DebugState {
    HGrModel image = nullptr;
    HGrModel lines = nullptr;
    HGrDynaset sets[LINE_SETS] = {};
    uint16_t pixels[DEBUG_CX * DEBUG_CY];
    std::vector<float> heights;
    std::vector<uint8_t> texBytes;
    std::vector<LineVertex> vertices[LINE_SETS];
    std::vector<uint16_t> indices;
};

DebugState& DebugPicture() {
    static DebugState* s_state = new DebugState;
    return *s_state;
}

// RGB 565 pixel -> the same pixel darkened towards grey.
const uint16_t* DarkenTable() {
    static uint16_t* s_table = nullptr;
    if (!s_table) {
        s_table = new uint16_t[65536];
        for (unsigned v = 0; v < 65536; ++v) {
            const unsigned r = v >> 11, g = (v >> 5) & 63, b = v & 31;
            const unsigned nr = (g + 2 * b + 4 * r) >> 4, ng = (r + g + b) >> 2,
                           nb = (g + 2 * r + 4 * b) >> 4;
            s_table[v] = (uint16_t)(nr << 11 | ng << 5 | nb);
        }
    }
    return s_table;
}

// Terrain colours, and water wherever the terrain reaches down to the threshold.
void DrawTerrain(DebugState& d, const MapVisDebugSource& src) {
    for (uint16_t& p : d.pixels) p = DEBUG_CLEAR;
    const int x1 =
        src.x1 < src.originX + (int)DEBUG_TERRAIN_CELLS ? src.x1 : src.originX + (int)DEBUG_TERRAIN_CELLS;
    const int y1 =
        src.y1 < src.originY + (int)DEBUG_TERRAIN_CELLS ? src.y1 : src.originY + (int)DEBUG_TERRAIN_CELLS;
    if (x1 <= src.x0 || y1 <= src.y0) return;
    const unsigned w = (unsigned)(x1 - src.x0), h = (unsigned)(y1 - src.y0);
    d.heights.resize((size_t)w * h);
    d.texBytes.resize((size_t)w * h);
    MapGetTerrainHeights((unsigned)src.x0, (unsigned)src.y0, (unsigned)x1, (unsigned)y1, d.heights.data());
    unsigned colorCount = 0;
    const uint16_t* colors = MapGetTerrainColors(&colorCount);
    if (colors)
        MapGetTerrainTexBytes((unsigned)src.x0, (unsigned)src.y0, (unsigned)x1, (unsigned)y1,
                              d.texBytes.data());
    for (unsigned j = 0; j < h; ++j)
        for (unsigned i = 0; i < w; ++i) {
            const unsigned xImage = (unsigned)(src.x0 + (int)i - src.originX) >> 1;
            const unsigned yImage = (unsigned)(src.y0 + (int)j - src.originY) >> 1;
            if (!(xImage < DEBUG_CX)) ASSERT_TEXT("xImage < DEBUG_CX");
            if (!(yImage < DEBUG_CY)) ASSERT_TEXT("yImage < DEBUG_CY");
            uint16_t& pixel = d.pixels[yImage * DEBUG_CX + xImage];
            if (d.heights[(size_t)j * w + i] >= src.thresholdZ) {
                pixel = DEBUG_WATER;
                continue;
            }
            // Why: a texture byte past the terrain's colour table would read outside it; such a cell keeps
            // the colour it has.
            const uint8_t texture = d.texBytes[(size_t)j * w + i];
            if (colors && texture < colorCount) pixel = colors[texture];
        }
}

// Darkens the pixels of the cells of level that are not set in type 0.
void DarkenHidden(DebugState& d, unsigned level) {
    const unsigned levelMask = (1u << level) - 1;
    if (DEBUG_CY & levelMask) ASSERT_TEXT("!(DEBUG_CY & levelMask)");
    const uint32_t* bits = MapVisGetLevel(0, level, nullptr);
    const unsigned words = ((MAP_CX >> level) + 31) >> 5;
    const uint16_t* darken = DarkenTable();
    for (unsigned y = 0; y < DEBUG_CY; ++y) {
        const uint32_t* row = bits + (y >> level) * words;
        for (unsigned x = 0; x < DEBUG_CX; ++x) {
            const unsigned cell = x >> level;
            if (!((row[cell >> 5] >> (cell & 31)) & 1)) {
                uint16_t& pixel = d.pixels[y * DEBUG_CX + x];
                pixel = darken[pixel];
            }
        }
    }
}

// The picture as a texture on a flat square over the window's first 512 x 512 terrain cells.
void ShowImage(DebugState& d, const MapVisDebugSource& src) {
    const GrImageDims dims = {DEBUG_CX, DEBUG_CY};
    HGrTexture texture = GrTextureCreate(d.pixels, GR_FORMAT_RGB565, &dims, 1,
                                         GR_TEXTURE_NO_MIP_LEVELS | GR_TEXTURE_SINGLE_LEVEL);
    const uint32_t op = GR_TEXOP_LOAD;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, 0, GR_SORT_DEFAULT);
    HandleClose(texture);
    if (!d.image) {
        // A unit square, u across and v down, which the model's transform stretches over the picture's area.
        static const float square[4][5] = {
            {0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {1, -1, 0, 1, 1}, {0, -1, 0, 0, 1}};
        static const uint16_t triangles[6] = {0, 1, 2, 0, 2, 3};
        HGrGeoset geoset = GrGeosetCreate(4, GR_VERTEX_XYZ_UV, square, 6, triangles, 0);
        d.image = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
        HandleClose(geoset);
    } else {
        GrModelSetSubmodelMaterial(d.image, 0, material);
    }
    HandleClose(material);
    const float side = DEBUG_TERRAIN_CELLS * 96.0f;
    const MathVec3 corner = {src.worldX, src.worldY, 0}, scale = {side, side, 1};
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrTransformTranslate(GR_TRANSFORM_WORLD, &corner);
    GrTransformScale(GR_TRANSFORM_WORLD, &scale);
    GrModelSetTransform(d.image, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
}

// The 12 edges of a box, each stored as the triangle (from, to, to).
void AddBox(std::vector<LineVertex>* out, float x0, float y0, float x1, float y1, float top, float bottom,
            uint32_t color) {
    const float corners[8][3] = {{x0, y0, top},    {x1, y0, top},    {x1, y1, top},    {x0, y1, top},
                                 {x0, y0, bottom}, {x1, y0, bottom}, {x1, y1, bottom}, {x0, y1, bottom}};
    static const uint8_t edges[12][2] = {{0, 1}, {1, 2}, {2, 3}, {3, 0}, {4, 5}, {5, 6},
                                         {6, 7}, {7, 4}, {0, 4}, {1, 5}, {2, 6}, {3, 7}};
    for (const auto& e : edges) {
        const float* a = corners[e[0]];
        const float* b = corners[e[1]];
        out->push_back({a[0], a[1], a[2], color});
        out->push_back({b[0], b[1], b[2], color});
        out->push_back({b[0], b[1], b[2], color});
    }
}

void BuildBoxes(DebugState& d, const MapVisDebugSource& src) {
    for (auto& set : d.vertices) set.clear();
    const int i0 = src.cameraX - BOX_REACH > 0 ? src.cameraX - BOX_REACH : 0;
    const int j0 = src.cameraY - BOX_REACH > 0 ? src.cameraY - BOX_REACH : 0;
    const int i1 = src.cameraX + BOX_REACH < (int)MAP_CX ? src.cameraX + BOX_REACH : (int)MAP_CX;
    const int j1 = src.cameraY + BOX_REACH < (int)MAP_CY ? src.cameraY + BOX_REACH : (int)MAP_CY;
    for (int j = j0; j < j1; ++j)
        for (int i = i0; i < i1; ++i) {
            const MapVisCell& range = src.ranges[j * MAP_VIS_GRID_STRIDE + i];
            const bool seen = (src.rays[j * MAP_CX_DWORDS + (i >> 5)] >> (i & 31)) & 1;
            const bool camera = i == src.cameraX && j == src.cameraY;
            const uint32_t color = camera ? COLOR_CAMERA : (seen ? COLOR_SEEN : COLOR_HIDDEN);
            const float x = src.worldX + DEBUG_CELL_SIZE * (float)i,
                        y = src.worldY - DEBUG_CELL_SIZE * (float)j;
            AddBox(&d.vertices[seen || camera ? 0 : 1], x, y, x + DEBUG_CELL_SIZE, y - DEBUG_CELL_SIZE,
                   range.top, range.bottom, color);
        }
}

void UploadLines(DebugState& d) {
    if (!d.lines) {
        const uint32_t white = 0xFFFFFFFF;
        HGrTexture texture = GrTextureCreateColor(&white);
        // White modulated by the vertex colour and alpha.
        const uint32_t op = GR_TEXOP_LOAD, flags = 0x2 | 0x20 | 0x40;
        HGrMaterial material =
            GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr, 0, GR_SORT_DEFAULT);
        HandleClose(texture);
        HGrGeoset geosets[LINE_SETS];
        HGrMaterial materials[LINE_SETS];
        for (unsigned k = 0; k < LINE_SETS; ++k) {
            d.sets[k] = GrDynasetCreate(LINE_FVF, 0);
            geosets[k] = HandleCast<HGrGeoset>((HHandle)d.sets[k]);
            materials[k] = material;
        }
        d.lines = GrModelCreate(LINE_SETS, geosets, materials, nullptr, nullptr);
        HandleClose(material);
    }
    const MathVec3 boxMin = {-LINE_BOUNDS, -LINE_BOUNDS, -LINE_BOUNDS};
    const MathVec3 boxMax = {LINE_BOUNDS, LINE_BOUNDS, LINE_BOUNDS};
    for (unsigned k = 0; k < LINE_SETS; ++k) {
        const std::vector<LineVertex>& vertices = d.vertices[k];
        void* dest = GrDynasetLockVertices(d.sets[k], (unsigned)vertices.size());
        if (!vertices.empty()) memcpy(dest, vertices.data(), vertices.size() * sizeof(LineVertex));
        GrDynasetUnlockVertices(d.sets[k], &boxMin, &boxMax);
        // Why: at most 32 x 32 boxes of 36 vertices, so 16-bit indices address every one.
        d.indices.resize(vertices.size());
        for (size_t n = 0; n < vertices.size(); ++n) d.indices[n] = (uint16_t)n;
        GrDynasetSetIndices(d.sets[k], (unsigned)d.indices.size(), d.indices.data());
    }
}

} // namespace

void MapVisDebugUpdate() {
    MapVisDebugSource src;
    MapVisGetDebugSource(&src);
    ASSERT(src.valid); // after the grid's first update
    DebugState& d = DebugPicture();
    DrawTerrain(d, src);
    DarkenHidden(d, 0);
    DarkenHidden(d, MAP_VIS_LEVELS - 1);
    ShowImage(d, src);
    BuildBoxes(d, src);
    UploadLines(d);
}

void MapVisDebugAddImage(TArray<HGrModel>* models) {
    if (DebugPicture().image) models->Add(DebugPicture().image);
}

void MapVisDebugAddLines(TArray<HGrModel>* models) {
    if (DebugPicture().lines) models->Add(DebugPicture().lines);
}

void MapVisDebugDestroy() {
    DebugState& d = DebugPicture();
    if (d.image) HandleClose(d.image);
    if (d.lines) HandleClose(d.lines);
    for (HGrDynaset& set : d.sets)
        if (set) HandleClose(set);
    d.image = d.lines = nullptr;
    for (HGrDynaset& set : d.sets) set = nullptr;
}
