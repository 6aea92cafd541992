// FrameModel.cpp: the models frames show: textured quads, quads cut from art files, nine-slice borders,
// dashed rectangle outlines, and the cache of art-file textures that every frame shares.
#include "Engine/Frame/FrameLocal.h"

#include "Base/Rtl/Str.h"

#include <cmath>

namespace {

constexpr unsigned MODEL_CATEGORY = 6;
constexpr uint32_t MODEL_MATERIAL_FLAGS = 0x20003e0;
constexpr uint32_t ART_TEXTURE_FLAGS = 48;
constexpr uint32_t ART_LAYER_FLAGS = 0x12;
constexpr uint32_t ART_RAW_FLAGS = 0x100000; // the art's flags go to the layer as they are
constexpr uint32_t ART_BLEND_SORTED = 13;    // blend values from here on draw with sort order 12
constexpr int32_t ART_SORT_ORDER = 12;
constexpr unsigned PATTERN_SIZE = 32;
constexpr uint32_t PATTERN_TEXTURE_FLAGS = 48;
constexpr uint32_t PATTERN_OPERATION = 7;
constexpr uint32_t PATTERN_LAYER_FLAGS = 0x400312;

// One vertex of GR_VERTEX_XYZ_UV.
struct Vertex {
    float x, y, z, u, v;
};
static_assert(sizeof(Vertex) == 5 * sizeof(float), "five floats per vertex");

struct ArtEntry {
    uint32_t hash; // StrHashI of the name
    wchar* name;
    HGrTexture texture;
};
TArray<ArtEntry> s_artCache;

// The art file's texture, shared by every frame that shows it; names compare without ASCII case.
HGrTexture ArtTexture(const wchar* artFilename) {
    const uint32_t hash = StrHashI(artFilename);
    for (unsigned i = 0; i < s_artCache.Count(); ++i) {
        const ArtEntry& entry = s_artCache[i];
        if (entry.hash == hash && !StrCmpI(entry.name, artFilename)) return entry.texture;
    }
    HGrTexture texture = GrTextureCreateFromFile(artFilename, ART_TEXTURE_FLAGS);
    if (!texture) ASSERT_TEXT("texture");
    s_artCache.Add({hash, StrDup(artFilename), texture});
    return texture;
}

// One geoset and one material into a model of the toolkit: tagged, its category set, the world transform
// reset and stored.
HGrModel BuildModel(unsigned vertexCount, const Vertex* vertices, unsigned indexCount,
                    const uint16_t* indices, HGrMaterial material) {
    HGrGeoset geoset = GrGeosetCreate(vertexCount, GR_VERTEX_XYZ_UV, vertices, indexCount, indices, 0);
    if (!geoset) ASSERT_TEXT("model");
    HGrModel model = GrModelCreate(1, &geoset, &material, 0, 0);
    HandleClose(geoset);
    if (!model) ASSERT_TEXT("model");
    GrModelSetTag(model, FRAME_MODEL_TAG);
    GrModelSetCategory(model, MODEL_CATEGORY);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    return model;
}

// The four coordinates of one axis of a nine-slice, edges first to last, and their texture coordinates
// (from the art's low edge: left, or for the vertical axis the top).
void SliceAxis(float e0, float e1, float c0, float c1, float size, float pos[4], float tex[4]) {
    const float h = 0.5f / size;
    const bool forward = e1 >= e0;
    const float a = forward ? e0 + c0 : e0 - c0;
    const float b = forward ? e1 - c1 : e1 + c1;
    pos[0] = e0;
    pos[3] = e1;
    tex[0] = h;
    tex[3] = 1 - h;
    const bool crossed = forward ? a > b : a < b;
    if (!crossed) {
        pos[1] = a;
        pos[2] = b;
        tex[1] = h + (1 - 2 * h) * c0 / size;
        tex[2] = h + (1 - 2 * h) * (1 - c1 / size);
        return;
    }
    // The rectangle is narrower than both corners: they share it in proportion to their sizes.
    const float s = e0 + (e1 - e0) * c0 / (c0 + c1);
    pos[1] = pos[2] = s;
    tex[1] = fabsf(s - e0) / size;
    tex[2] = 1 - fabsf(e1 - s) / size;
}

} // namespace

HGrMaterial FrameModelArtMaterial(const wchar* artFilename, uint32_t blend, uint32_t flags) {
    if (!artFilename) ASSERT_TEXT("artFilename");
    HGrTexture texture = ArtTexture(artFilename);
    const uint32_t layerFlags = (flags & ART_RAW_FLAGS) ? flags : flags | ART_LAYER_FLAGS;
    const int32_t sortOrder = blend < ART_BLEND_SORTED ? 0 : ART_SORT_ORDER;
    return GrMaterialCreate(1, &texture, &blend, &layerFlags, 0, 0, MODEL_MATERIAL_FLAGS, sortOrder);
}

HGrModel FrameModelQuad(const MathRect& rect, const MathVec2& uvOrigin, const MathVec2& uvEnd,
                        HGrMaterial material) {
    if (!material) ASSERT_TEXT("material");
    // Texture rows run top-down while frame y runs up: the top edge takes the origin's v.
    const Vertex vertices[4] = {
        {rect.x0, rect.y0, 0, uvOrigin.x, uvEnd.y},
        {rect.x1, rect.y0, 0, uvEnd.x, uvEnd.y},
        {rect.x0, rect.y1, 0, uvOrigin.x, uvOrigin.y},
        {rect.x1, rect.y1, 0, uvEnd.x, uvOrigin.y},
    };
    static const uint16_t INDICES[6] = {0, 2, 1, 1, 2, 3};
    return BuildModel(4, vertices, 6, INDICES, material);
}

HGrModel FrameModelArtQuad(const MathRect& rect, const wchar* artFilename, const GrImageDims& artDims,
                           const GrPixel& pixelOrigin, const GrImageDims& pixelSize, uint32_t blend,
                           uint32_t flags) {
    HGrMaterial material = FrameModelArtMaterial(artFilename, blend, flags);
    const float w = (float)artDims.width, h = (float)artDims.height;
    // Half a texel inside on every side, so that filtering never reaches the neighbouring image.
    const MathVec2 origin = {(float)pixelOrigin.x / w + 0.5f / w, (float)pixelOrigin.y / h + 0.5f / h};
    const MathVec2 end = {(float)(pixelOrigin.x + (int32_t)pixelSize.width) / w - 0.5f / w,
                          (float)(pixelOrigin.y + (int32_t)pixelSize.height) / h - 0.5f / h};
    HGrModel model = FrameModelQuad(rect, origin, end, material);
    HandleClose(material);
    return model;
}

HGrModel FrameModelNineSlice(const MathRect& rect, const MathRect& corners, const wchar* artFilename,
                             const GrImageDims& artDims, uint32_t blend, uint32_t flags) {
    HGrMaterial material = FrameModelArtMaterial(artFilename, blend, flags);
    float xs[4], us[4], ys[4], vs[4];
    SliceAxis(rect.x0, rect.x1, corners.x0, corners.x1, (float)artDims.width, xs, us);
    // Top to bottom, so that v grows from the art's top like u from its left.
    SliceAxis(rect.y1, rect.y0, corners.y1, corners.y0, (float)artDims.height, ys, vs);
    Vertex vertices[16];
    for (unsigned row = 0; row < 4; ++row)
        for (unsigned col = 0; col < 4; ++col)
            vertices[row * 4 + col] = {xs[col], ys[row], 0, us[col], vs[row]};
    uint16_t indices[54];
    unsigned n = 0;
    for (unsigned row = 0; row < 3; ++row) {
        for (unsigned col = 0; col < 3; ++col) {
            // Row r is above row r + 1: its corners are the cell's top ones.
            const uint16_t tl = (uint16_t)(row * 4 + col), tr = (uint16_t)(tl + 1);
            const uint16_t bl = (uint16_t)(tl + 4), br = (uint16_t)(bl + 1);
            const uint16_t cell[6] = {bl, tl, br, br, tl, tr};
            for (uint16_t index : cell) indices[n++] = index;
        }
    }
    HGrModel model = BuildModel(16, vertices, n, indices, material);
    HandleClose(material);
    return model;
}

HGrModel FrameModelPatternOutline(const MathRect& rect, uint32_t colour, uint32_t pattern) {
    uint32_t texels[PATTERN_SIZE * PATTERN_SIZE];
    for (unsigned y = 0; y < PATTERN_SIZE; ++y)
        for (unsigned x = 0; x < PATTERN_SIZE; ++x)
            texels[y * PATTERN_SIZE + x] = (pattern >> x) & 1 ? colour : 0;
    const GrImageDims dims = {PATTERN_SIZE, PATTERN_SIZE};
    HGrTexture texture = GrTextureCreate(texels, GR_FORMAT_ARGB8888, &dims, 1, PATTERN_TEXTURE_FLAGS);
    if (!texture) ASSERT_TEXT("texture");
    const uint32_t operation = PATTERN_OPERATION, layerFlags = PATTERN_LAYER_FLAGS;
    HGrMaterial material =
        GrMaterialCreate(1, &texture, &operation, &layerFlags, 0, 0, MODEL_MATERIAL_FLAGS, 0);
    HandleClose(texture);
    const float width = fabsf(rect.x1 - rect.x0) / PATTERN_SIZE,
                height = fabsf(rect.y1 - rect.y0) / PATTERN_SIZE;
    // Two vertices per edge; u counts pattern repeats along it, so a dash keeps its length on every edge.
    const Vertex vertices[8] = {
        {rect.x0, rect.y0, 0, 0, 0}, {rect.x1, rect.y0, 0, width, 0},  // bottom
        {rect.x0, rect.y1, 0, 0, 0}, {rect.x1, rect.y1, 0, width, 0},  // top
        {rect.x0, rect.y0, 0, 0, 0}, {rect.x0, rect.y1, 0, height, 0}, // left
        {rect.x1, rect.y0, 0, 0, 0}, {rect.x1, rect.y1, 0, height, 0}, // right
    };
    static const uint16_t INDICES[12] = {0, 1, 1, 2, 3, 3, 4, 5, 5, 6, 7, 7};
    HGrModel model = BuildModel(8, vertices, 12, INDICES, material);
    HandleClose(material);
    return model;
}

void FrameArtCacheFlush() {
    for (unsigned i = 0; i < s_artCache.Count(); ++i) {
        HandleClose(s_artCache[i].texture);
        MemFree(s_artCache[i].name);
    }
    s_artCache.Clear();
}
