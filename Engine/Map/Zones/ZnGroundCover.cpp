// ZnGroundCover.cpp: the ground-cover table and atlas, clusters of 4 x 4 cells as one model each, their fade
// with distance and the sway phase.
#include "Engine/Map/Zones/ZnGroundCover.h"

#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/Img/Img.h"
#include "Engine/Map/MapQuery.h"
#include "Engine/Map/Zones/ZnGroundCoverData.h"
#include "Engine/Model/MdlCluster.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {

constexpr float TWO_PI = 6.2831855f;
constexpr unsigned SUBSTITUTE_FORMAT = 261; // position, normal, one texture set
constexpr uint32_t ATLAS_TEXTURE_FLAGS = GR_TEXTURE_ENABLE_MODIFICATION;
constexpr uint32_t SWAY_FILL = 0x120; // texture set 1 zeros, set 2 the sprite's world x, y
constexpr unsigned CLUSTER_CATEGORY = 8;
constexpr float FADE_BAND = 768.0f;
constexpr uint32_t PROGRAMMABLE_FLAGS = 0x810080, SORT_ORDER = 10;
constexpr uint32_t OP_BLEND_ALPHA = 7; // the layer times the vertex colour; a pass blended by its alpha
// The light map's stage: coordinates from the view-space position through the model's texture transform 0.
constexpr int32_t VIEW_POSITION = -1, LIGHT_MAP_TRANSFORM = 0;

// The sway constants; "znAfs" also carries the phase in w.
constexpr float ZN_CONST[3][4] = {{6.2831855f, -3.1415927f, 1.0f, -0.5f},
                                  {-2.5239851e-7f, 2.4760900e-5f, -0.0013888397f, 0.041666642f},
                                  {0.15915494f, 0.25f, 0.001f, 0.0f}};
constexpr float AFS_AMPLITUDE = 16.0f, AFS_STRENGTH = 0.2f;

HGrTexture MapLightMap(unsigned vertexX, unsigned vertexY) {
    return MapGetTerrainLightMap(vertexX, vertexY);
}
FZnGcLightMap s_lightMapSource = MapLightMap;

struct Entry {
    bool used = false;
    HGrGeoset geoset = nullptr;
    float uRow[3] = {}, vRow[3] = {};
    uint32_t flags = 0; // bit 0: sways
};

unsigned ClassOf(uint32_t width, uint32_t height) {
    unsigned bits = 0;
    for (uint64_t area = (uint64_t)width * height / 64; area > 1; area >>= 1) ++bits;
    return bits;
}
GrImageDims ClassDims(unsigned c) {
    return {8u << ((c + 1) / 2), 8u << (c / 2)};
}

// A white DXT3 texture of width x height.
HGrTexture WhiteTexture(uint32_t width, uint32_t height) {
    // Why: the texture needs power-of-two sides of at least 4; a coded size is one already, but nothing
    // here may hand the core a side it refuses.
    auto side = [](uint32_t value) {
        uint32_t p = 4;
        while (p < value && p < 2048) p <<= 1;
        return p;
    };
    const uint32_t w = side(width), h = side(height);
    std::vector<uint8_t> bits((size_t)(w / 4) * (h / 4) * 16, 0);
    for (size_t at = 0; at < bits.size(); at += 16) {
        memset(bits.data() + at, 0xFF, 12); // opaque alpha, both colours white
    }
    const GrImageDims dims = {w, h};
    return GrTextureCreate(bits.data(), GR_FORMAT_DXT3, &dims, 1, 0);
}

// An upright 32 x 32 quad standing on the origin, facing -z.
HGrGeoset SubstituteQuad() {
    struct Vertex {
        float position[3], normal[3], uv[2];
    };
    const Vertex vertices[4] = {{{-16, 0, 0}, {0, 0, -1}, {0, 1}},
                                {{16, 0, 0}, {0, 0, -1}, {1, 1}},
                                {{-16, 0, -32}, {0, 0, -1}, {0, 0}},
                                {{16, 0, -32}, {0, 0, -1}, {1, 0}}};
    const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    return GrGeosetCreate(4, SUBSTITUTE_FORMAT, vertices, 6, indices, 0);
}

} // namespace

struct ZnGroundCover {
    std::vector<Entry> entries; // by ground-cover list index
    HGrTexture atlas = nullptr;
    uint32_t mapFlags = 0;
    float phase = 0;
    EZnGcProgrammable programmable = ZN_GC_PROGRAMMABLE_UNTESTED;
    HGrMaterialProgram programs[ZN_GC_PROGRAMS] = {}; // made on first use
    // A cluster's submodels as the graphics core takes them: each sprite's placement and atlas rows, and
    // pointers to them. Kept between rebuilds, which a step of the camera makes dozens of.
    struct Rows {
        float x[4], y[4], z[4], u[3], v[3];
    };
    std::vector<HGrGeoset> geosets;
    std::vector<Rows> rows;
    std::vector<const float*> px, py, pz, pu, pv;
};

namespace {

HGrMaterialProgram Program(ZnGroundCover* gc, unsigned which) {
    if (!gc->programs[which]) {
        const bool vertex = which != ZN_GC_PROGRAM_PIXEL;
        const ZnGcData& data = g_znGcPrograms[which];
        gc->programs[which] =
            GrMaterialProgramCreate(vertex ? GR_PROGRAM_VERTEX : GR_PROGRAM_PIXEL, data.bytes, data.data,
                                    vertex ? ZN_GC_VERTEX_CONSTANT_COUNT : ZN_GC_PIXEL_CONSTANT_COUNT,
                                    vertex ? ZN_GC_VERTEX_CONSTANTS : ZN_GC_PIXEL_CONSTANTS);
    }
    return gc->programs[which];
}

uint32_t AfsId() {
    static const uint32_t s_id = GrMatConstFind("znAfs");
    return s_id;
}

void SetSwayConstants(const ZnGroundCover* gc) {
    static const char* const s_names[3] = {"znConst1", "znConst2", "znConst3"};
    for (unsigned i = 0; i < 3; ++i) GrDeviceSetConstant(nullptr, GrMatConstFind(s_names[i]), ZN_CONST[i]);
    const float afs[4] = {AFS_AMPLITUDE, AFS_STRENGTH, 0.0f, gc->phase};
    GrDeviceSetConstant(nullptr, AfsId(), afs);
}

// The cluster's material, first applicable: the built-in material file of the light map and the atlas, the
// programmable material of the two (tried on the device once), the atlas alone. caps: the device's
// capability bits; multiTextured: whether the material samples the light map.
HGrMaterial ClusterMaterial(ZnGroundCover* gc, uint32_t caps, HGrTexture lightMap, bool sways,
                            bool* multiTextured) {
    const bool programs = (caps & ZN_GC_CAP_VERTEX_PROGRAMS) && (caps & ZN_GC_CAP_PIXEL_PROGRAMS);
    const HGrTexture textures[2] = {lightMap, gc->atlas};
    if (!(caps & ZN_GC_CAP_PROGRAMMABLE) && programs && lightMap) {
        const bool variant = gc->mapFlags & ZN_GC_MAP_FLAG_VARIANT;
        const unsigned image = sways ? (variant ? ZN_GC_IMAGE_SWAY_FLAGGED : ZN_GC_IMAGE_SWAY)
                                     : (variant ? ZN_GC_IMAGE_STILL_FLAGGED : ZN_GC_IMAGE_STILL);
        const uint32_t transform = LIGHT_MAP_TRANSFORM;
        *multiTextured = true;
        return GrMaterialCreateFromMemory(g_znGcImages[image].bytes, g_znGcImages[image].data, 2, textures, 1,
                                          &transform, 0);
    }
    if (gc->programmable != ZN_GC_PROGRAMMABLE_REFUSED && lightMap && programs) {
        const HGrMaterialProgram pixel = Program(gc, ZN_GC_PROGRAM_PIXEL);
        const HGrMaterialProgram vertex = sways ? Program(gc, ZN_GC_PROGRAM_SWAY_VS) : nullptr;
        const uint32_t count = 2;
        const uint32_t texFlags[2] = {GR_TEXFLAG_TRANSFORM | GR_TEXFLAG_GENERATED_3D, 0};
        const int32_t texArray[2] = {VIEW_POSITION, 0}, texTransform[2] = {LIGHT_MAP_TRANSFORM, -1};
        const uint32_t frameBlend = OP_BLEND_ALPHA;
        HGrMaterial material =
            GrMaterialCreateProgrammable(1, &pixel, &vertex, &count, textures, texFlags, texArray,
                                         texTransform, &frameBlend, PROGRAMMABLE_FLAGS, SORT_ORDER);
        if (gc->programmable == ZN_GC_PROGRAMMABLE_UNTESTED) {
            if (GrDeviceValidateMaterial(nullptr, material)) {
                gc->programmable = ZN_GC_PROGRAMMABLE_ACCEPTED;
                SetSwayConstants(gc);
            } else {
                HandleClose(material);
                material = nullptr;
                gc->programmable = ZN_GC_PROGRAMMABLE_REFUSED;
            }
        }
        if (material) {
            *multiTextured = true;
            return material;
        }
    }
    const uint32_t op = OP_BLEND_ALPHA;
    const uint32_t layerFlags = 0x12;
    *multiTextured = false;
    return GrMaterialCreate(1, &gc->atlas, &op, &layerFlags, nullptr, nullptr, 0x10080, SORT_ORDER);
}

// The light map of the terrain chunk holding the block whose corner cell is (x0, y0 + 3), counted from the
// bounds' first column and their high-y edge; null off the terrain.
HGrTexture BlockLightMap(int x0, int y0, const ZnGcBounds& bounds) {
    const int64_t x = (int64_t)x0 - bounds.x0, y = (int64_t)bounds.y1 - ((int64_t)y0 + ZN_GC_CLUSTER_CELLS);
    if (x < 0 || y < 0 || x > INT32_MAX || y > INT32_MAX) return nullptr;
    return s_lightMapSource((unsigned)x, (unsigned)y);
}

} // namespace

void ZnGcSetLightMapSource(FZnGcLightMap source) {
    s_lightMapSource = source ? source : MapLightMap;
}

EZnGcProgrammable ZnGcGetProgrammableState(const ZnGroundCover* gc) {
    return gc->programmable;
}

void ZnGcAtlasSize(uint32_t width, uint32_t height, uint32_t* atlasWidth, uint32_t* atlasHeight) {
    const bool fits = height >= 8 && height <= width && width <= 2 * height && width <= ZN_GC_MAX_SIDE;
    *atlasWidth = fits ? width : 8;
    *atlasHeight = fits ? height : 8;
}

bool ZnGcPackAtlas(const uint32_t* widths, const uint32_t* heights, unsigned count, GrPixel* places,
                   GrImageDims* atlas) {
    std::vector<unsigned> classOf(count);
    unsigned perClass[ZN_GC_CLASSES] = {}, needed[ZN_GC_CLASSES] = {};
    for (unsigned i = 0; i < count; ++i) {
        uint32_t w, h;
        ZnGcAtlasSize(widths[i], heights[i], &w, &h);
        classOf[i] = std::min(ClassOf(w, h), ZN_GC_CLASSES - 1);
        ++perClass[classOf[i]];
    }
    for (unsigned c = 0; c < ZN_GC_CLASSES; ++c) needed[c] = perClass[c] + (c ? (needed[c - 1] + 1) / 2 : 0);
    if (needed[ZN_GC_CLASSES - 1] > 1) {
        LogMsg(LOG_ERROR, "Maximum groundcover texture budget exceeded");
        for (unsigned i = 0; i < count; ++i) places[i] = {0, 0};
        *atlas = ClassDims(ZN_GC_CLASSES - 1);
        return false;
    }
    unsigned a = 1;
    while (a < ZN_GC_CLASSES - 1) {
        bool single = true;
        for (unsigned c = a; c < ZN_GC_CLASSES; ++c) single = single && needed[c] == 1;
        if (single) break;
        ++a;
    }
    *atlas = ClassDims(a);
    // The nodes class by class from the root down: the first of each class split into the class below, the
    // rest leaves for the class's textures, taken from the last in the list to the first.
    std::vector<GrPixel> nodes = {{0, 0}};
    for (unsigned c = a + 1; c-- > 0;) {
        const unsigned below = c ? needed[c - 1] : 0;
        const unsigned split = (below + 1) / 2;
        std::vector<GrPixel> children;
        for (unsigned n = 0; n < split && n < nodes.size(); ++n) {
            children.push_back(nodes[n]);
            if (children.size() < below) {
                const GrImageDims dims = ClassDims(c);
                GrPixel second = nodes[n];
                if (c & 1)
                    second.x += (int32_t)dims.width / 2;
                else
                    second.y += (int32_t)dims.height / 2;
                children.push_back(second);
            }
        }
        unsigned leaf = split;
        for (unsigned i = count; i-- > 0;) {
            if (classOf[i] != c) continue;
            if (leaf >= nodes.size()) ASSERT_TEXT("leaf < nodes.size()");
            places[i] = nodes[leaf++];
        }
        nodes.swap(children);
    }
    return true;
}

uint8_t ZnGcFadeAlpha(float dist, unsigned detailLevel) {
    const unsigned reach = detailLevel < 2 ? 1920 * detailLevel : 3840 * detailLevel;
    const float g = (float)((reach / 96 + 3) * 96);
    const float start = g - FADE_BAND;
    if (dist > g) return 0;
    if (dist <= start) return 255;
    return (uint8_t)std::lround(std::max(0.0f, 1 - (dist - start) / (g - start)) * 255);
}

ZnGroundCover* ZnGcCreate(const ZnGcModel* models, unsigned count, uint32_t mapFlags) {
    ZnGroundCover* gc = new ZnGroundCover;
    gc->mapFlags = mapFlags;
    gc->entries.resize(count);
    std::vector<unsigned> used;
    std::vector<const wchar*> names;
    for (unsigned i = 0; i < count; ++i)
        if (models[i].used && models[i].name) {
            used.push_back(i);
            names.push_back(models[i].name);
        }
    if (used.empty()) return gc;
    const unsigned n = (unsigned)used.size();
    std::vector<HGrGeoset> geosets(n);
    std::vector<uint32_t> texIndex(n), clusterFlags(n);
    std::vector<HGrTexture> distinct(n);
    unsigned texCount = 0;
    GetClusterInfo(n, names.data(), geosets.data(), &texCount, texIndex.data(), distinct.data(),
                   clusterFlags.data());
    // The size of each distinct texture is the coded size of its first name; a name whose model could not
    // be loaded gets a white texture of its own.
    std::vector<HGrTexture> textures;
    std::vector<uint32_t> widths, heights;
    std::vector<unsigned> textureOf(n);
    for (unsigned t = 0; t < texCount; ++t) {
        textures.push_back(distinct[t]);
        widths.push_back(0);
        heights.push_back(0);
    }
    for (unsigned k = 0; k < n; ++k) {
        const ZnGcModel& model = models[used[k]];
        if (!geosets[k]) {
            geosets[k] = SubstituteQuad();
            clusterFlags[k] = 0;
            textureOf[k] = (unsigned)textures.size();
            textures.push_back(WhiteTexture(model.width, model.height));
            widths.push_back(model.width);
            heights.push_back(model.height);
            continue;
        }
        if (texIndex[k] >= texCount) ASSERT_TEXT("texIndex[index] < texCount");
        textureOf[k] = texIndex[k];
        if (!widths[texIndex[k]]) {
            widths[texIndex[k]] = model.width;
            heights[texIndex[k]] = model.height;
        }
    }
    std::vector<GrPixel> places(textures.size());
    GrImageDims atlas = {};
    ZnGcPackAtlas(widths.data(), heights.data(), (unsigned)textures.size(), places.data(), &atlas);
    gc->atlas =
        GrTextureCreateEmpty(GR_FORMAT_DXT3, &atlas, 0, ATLAS_TEXTURE_FLAGS | GR_TEXTURE_NO_MIP_LEVELS);
    for (size_t t = 0; t < textures.size(); ++t) {
        uint32_t w, h;
        ZnGcAtlasSize(widths[t], heights[t], &w, &h);
        // Why: a texture too large for the atlas reserves only an 8 x 8 node; copying all of it would
        // overwrite its neighbours, so it stays white there instead.
        if (textures[t] && w == widths[t] && h == heights[t])
            GrTextureCopy(gc->atlas, &places[t], textures[t], 0);
        HandleCloseIfValid(textures[t]);
    }
    const float W = (float)atlas.width, H = (float)atlas.height;
    for (unsigned k = 0; k < n; ++k) {
        Entry& entry = gc->entries[used[k]];
        const unsigned t = textureOf[k];
        uint32_t w, h;
        ZnGcAtlasSize(widths[t], heights[t], &w, &h);
        entry.used = true;
        entry.geoset = geosets[k];
        entry.flags = clusterFlags[k] & MDL_CLUSTER_CLASS_0x1000 ? ZN_CLUSTER_FLAG_SWAYS : 0;
        const float uRow[3] = {(float)w / W, 0, (float)places[t].x / W};
        const float vRow[3] = {0, (float)h / H, (float)places[t].y / H};
        memcpy(entry.uRow, uRow, sizeof uRow);
        memcpy(entry.vRow, vRow, sizeof vRow);
    }
    return gc;
}

void ZnGcDestroy(ZnGroundCover* gc) {
    if (!gc) return;
    for (Entry& entry : gc->entries) HandleCloseIfValid(entry.geoset);
    for (HGrMaterialProgram program : gc->programs) HandleCloseIfValid(program);
    HandleCloseIfValid(gc->atlas);
    delete gc;
}

HGrTexture ZnGcGetAtlas(const ZnGroundCover* gc) {
    return gc->atlas;
}

bool ZnGcGetEntry(const ZnGroundCover* gc, unsigned coverIndex, float uRow[3], float vRow[3], uint32_t* flags,
                  HGrGeoset* geoset) {
    if (coverIndex >= gc->entries.size() || !gc->entries[coverIndex].used) return false;
    const Entry& entry = gc->entries[coverIndex];
    memcpy(uRow, entry.uRow, sizeof entry.uRow);
    memcpy(vRow, entry.vRow, sizeof entry.vRow);
    *flags = entry.flags;
    *geoset = entry.geoset;
    return true;
}

void ZnGcReleaseCluster(ZnCluster* cluster) {
    HandleCloseIfValid(cluster->model);
    cluster->model = nullptr;
    cluster->alpha = 0;
    cluster->flags = 0;
}

void ZnGcRebuildCluster(ZnGroundCover* gc, ZnCluster* cluster, int x0, int y0, const ZnGcSprite* sprites,
                        unsigned count, const ZnGcBounds& bounds) {
    ZnGcReleaseCluster(cluster);
    cluster->centerX = (float)x0 * ZN_GC_CELL + 2 * ZN_GC_CELL;
    cluster->centerY = (float)y0 * ZN_GC_CELL + 2 * ZN_GC_CELL;
    // The terrain chunk of 32 x 32 cells holding the block, counted from the bounds' first column and from
    // their high-y edge; the offset is minus its low corner in world units.
    const int column = x0 - bounds.x0, row = bounds.y1 - (y0 + (int)ZN_GC_CLUSTER_CELLS);
    const int chunkX = (column >= 0 ? column : column - 31) / 32 * 32;
    const int chunkRow = (row >= 0 ? row : row - 31) / 32 * 32;
    cluster->terrainOffsetX = -ZN_GC_CELL * (float)(bounds.x0 + chunkX);
    cluster->terrainOffsetY = -ZN_GC_CELL * (float)(bounds.y1 - chunkRow - 32);
    std::vector<HGrGeoset>& geosets = gc->geosets;
    std::vector<ZnGroundCover::Rows>& rows = gc->rows;
    geosets.clear();
    rows.clear();
    float zSum = 0;
    uint32_t sways = 0;
    for (unsigned i = 0; i < count; ++i) {
        const ZnGcSprite& p = sprites[i];
        float uRow[3], vRow[3];
        uint32_t flags = 0;
        HGrGeoset geoset = nullptr;
        if (!ZnGcGetEntry(gc, p.coverIndex, uRow, vRow, &flags, &geoset)) {
            LogMsg(LOG_ERROR, "ZnGcRebuildCluster: a sprite of ground-cover index %u, which has no entry",
                   p.coverIndex);
            continue;
        }
        const MathVec3& f = p.forward;
        const MathVec3& u = p.up;
        const MathVec3 s = {f.y * u.z - f.z * u.y, f.z * u.x - f.x * u.z, f.x * u.y - f.y * u.x};
        geosets.push_back(geoset);
        rows.push_back({{-s.x, s.y, -s.z, p.position.x},
                        {-f.x, f.y, -f.z, p.position.y},
                        {-u.x, u.y, -u.z, p.position.z},
                        {uRow[0], uRow[1], uRow[2]},
                        {vRow[0], vRow[1], vRow[2]}});
        zSum += p.position.z;
        sways |= flags;
    }
    if (geosets.empty()) return;
    cluster->z = zSum / (float)geosets.size();
    const bool swaying = sways & ZN_CLUSTER_FLAG_SWAYS;
    // Why: only the light-mapped materials read the light map, so it is not asked for on a device that
    // cannot draw them.
    const uint32_t caps = GrDeviceIsCreated() ? GrDeviceGetMetric(nullptr, ZN_GC_METRIC_CAPS) : 0;
    HGrTexture lightMap = (caps & ZN_GC_CAP_VERTEX_PROGRAMS) && (caps & ZN_GC_CAP_PIXEL_PROGRAMS)
                              ? BlockLightMap(x0, y0, bounds)
                              : nullptr;
    bool multiTextured = false;
    HGrMaterial material = ClusterMaterial(gc, caps, lightMap, swaying, &multiTextured);
    HandleCloseIfValid(lightMap);
    for (std::vector<const float*>* column : {&gc->px, &gc->py, &gc->pz, &gc->pu, &gc->pv})
        column->resize(rows.size());
    for (size_t i = 0; i < rows.size(); ++i) {
        gc->px[i] = rows[i].x;
        gc->py[i] = rows[i].y;
        gc->pz[i] = rows[i].z;
        gc->pu[i] = rows[i].u;
        gc->pv[i] = rows[i].v;
    }
    cluster->model = GrModelCreateWithTransforms((unsigned)geosets.size(), geosets.data(), material,
                                                 gc->px.data(), gc->py.data(), gc->pz.data(), gc->pu.data(),
                                                 gc->pv.data(), swaying ? SWAY_FILL : 0);
    HandleClose(material);
    if (!cluster->model) return;
    cluster->flags = (swaying ? ZN_CLUSTER_FLAG_SWAYS : 0) | (multiTextured ? CLUSTER_FLAG_MULTITEXTURED : 0);
    if (swaying && multiTextured) {
        // The swaying program measures each vertex's height from the cluster's ground.
        static const uint32_t s_baseId = GrMatConstFind("znBase");
        float base[4] = {cluster->z, 0, 0, 0};
        uint32_t words[4];
        memcpy(words, base, sizeof words);
        GrModelSetSubmodelConstant(cluster->model, 0, s_baseId, words);
    }
    cluster->alpha = 255;
    const uint32_t white = 0xFFFFFFFF;
    GrModelSetSubmodelColor(cluster->model, 0, &white);
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(cluster->model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    GrModelSetCategory(cluster->model, CLUSTER_CATEGORY);
}

void ZnGcUpdateCluster(ZnGroundCover*, ZnCluster* cluster, float eyeX, float eyeY, unsigned detailLevel) {
    if (!cluster->model) return;
    const float dx = cluster->centerX - eyeX, dy = cluster->centerY - eyeY;
    const uint8_t alpha = ZnGcFadeAlpha(std::sqrt(dx * dx + dy * dy), detailLevel);
    if (alpha != cluster->alpha) {
        cluster->alpha = alpha;
        const uint32_t color = (uint32_t)alpha << 24 | 0xFFFFFF;
        GrModelSetSubmodelColor(cluster->model, 0, &color);
    }
    if (!(cluster->flags & CLUSTER_FLAG_MULTITEXTURED)) return;
    // The light map spans the chunk's 3072 units from its low corner, its rows from the high-y edge down;
    // its coordinates come from the view-space position, so the view is undone first.
    const MathVec3 scale = {1 / ZN_GC_LIGHT_MAP_UNITS, -1 / ZN_GC_LIGHT_MAP_UNITS, 1};
    const MathVec3 top = {0, 1, 0};
    const MathVec3 offset = {cluster->terrainOffsetX, cluster->terrainOffsetY, 0};
    GrTransformPush(GR_TRANSFORM_TEXTURE);
    GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
    GrTransformScaleOffset(GR_TRANSFORM_TEXTURE, &scale, &top);
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, &offset);
    GrTransformMultiplyInverseView(GR_TRANSFORM_TEXTURE);
    GrModelSetTextureTransform(cluster->model, LIGHT_MAP_TRANSFORM);
    GrTransformPop(GR_TRANSFORM_TEXTURE, 1);
}

void ZnGcAdvanceSway(ZnGroundCover* gc, float elapsed, float swayRate) {
    gc->phase = std::fmod(gc->phase + elapsed * swayRate, TWO_PI);
    if (!GrDeviceIsCreated()) return;
    const float afs[4] = {AFS_AMPLITUDE, AFS_STRENGTH, 0.0f, gc->phase};
    GrDeviceSetConstant(nullptr, AfsId(), afs);
}

float ZnGcGetSwayPhase(const ZnGroundCover* gc) {
    return gc->phase;
}
