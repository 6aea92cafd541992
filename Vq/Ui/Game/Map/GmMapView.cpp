// GmMapView.cpp: the world-map picture: its layers and their materials, the chunk table that streams chunk
// pictures in and out, the trail, the markers and the per-frame draw list (GmMapView.h).
#include "Vq/Ui/Game/Map/GmMapView.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Hash.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrProcGeo.h"
#include "Engine/Gr/Img/Img.h"
#include "Vq/Ui/Game/Map/GmMapExplore.h"
#include "Vq/Ui/Game/Map/GmMapGeometry.h"
#include "Vq/Ui/Game/Map/GmMapLocal.h"
#include "Vq/Ui/UiArt.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t MV_MATERIAL_FLAGS = 0x20003E0;
constexpr uint32_t MV_RAMP = 52024, MV_OVERLAY_A0 = 78881, MV_OVERLAY_A1 = 78880, MV_OVERLAY_B = 72304;
constexpr uint32_t MV_GRAIN = 72168, MV_TRAIL = 66630, MV_MARKERS = 111829;
constexpr unsigned MV_CATEGORY = 6;
// Side of one chunk in model units; the layer quads, the streaming window and the camera all
// measure by it. A world 4 chunks wide spans x 0 to 2048.
constexpr float MV_CHUNK = 512;
constexpr float MV_PI = 3.14159265358979f;
constexpr unsigned MV_FORMAT_DXT3 = 17;

// Zero is ruled out first because 0 & (0 - 1) is 0 and would pass the bit test. 8 & 7 is 0, so 8
// passes; 12 & 11 is 8, so 12 fails.
bool IsPow2(uint32_t v) {
    return v && !(v & (v - 1));
}

HGrTexture ArtTexture(uint32_t fileId, uint32_t flags) {
    return GrTextureCreateFromFile(UiArtPath(fileId).text, flags);
}

// A one-layer material; the material holds its own reference on the texture.
HGrMaterial LayerMaterial(HGrTexture texture, uint32_t op, uint32_t layerFlags, uint32_t sort,
                          const int32_t* texTransform = nullptr) {
    return GrMaterialCreate(1, &texture, &op, &layerFlags, nullptr, texTransform, MV_MATERIAL_FLAGS, sort);
}

// The Gr transforms are current state that a model picks up when told to, so the reset must come
// before GrModelSetTransform.
void SetIdentity(HGrModel model) {
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
}

// Index is the texture transform slot that a material names in its texTransform entry. Overlay A
// uses slots 0 and 1, so its two layers can move independently.
void SetTextureScaleOffset(HGrModel model, unsigned index, float sx, float sy, float ox, float oy) {
    const MathVec3 scale = {sx, sy, 1}, offset = {ox, oy, 0};
    GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
    GrTransformScaleOffset(GR_TRANSFORM_TEXTURE, &scale, &offset);
    GrModelSetTextureTransform(model, index);
}

void SetColor(HGrModel model, uint32_t argb) {
    GrModelSetColor(model, &argb);
}

uint32_t Byte(float v) {
    // Why: a NaN or a value past 0..255 from a caller's transparency is held to a byte, not undefined.
    if (!(v > 0)) return 0;
    return v >= 255 ? 255 : (uint32_t)std::floor(v);
}

// Scales colour and alpha together, 0x80 giving 0x80808080. The layers that fade with detail take
// this, while the pictures keep white and vary only the alpha byte.
uint32_t Grey(uint32_t b) {
    return b << 24 | b << 16 | b << 8 | b;
}

// Model space has y pointing up while map coordinates run down, so the layers lie below zero: 4 by
// 3 chunks give {0, -1536, 2048, 0}.
MathRect LayerRect(const GmMapView* view) {
    return {0, -(float)view->chunkCY * MV_CHUNK, (float)view->chunkCX * MV_CHUNK, 0};
}

// The row fills the high word and the column the low one, so no two cells share a key: column 3,
// row 2 gives 0x200000003.
uint64_t ChunkKey(uint32_t x, uint32_t y) {
    return (uint64_t)y << 32 | x;
}

struct ChunkHash {
    size_t operator()(uint64_t key) const { return HashKey8(key); }
};

// Does nothing when the chunk is not in the list. It invalidates iterators into the list, which a
// caller that is looping over it has to allow for.
void Unlink(std::vector<GmMapChunk*>& list, GmMapChunk* chunk) {
    list.erase(std::remove(list.begin(), list.end(), chunk), list.end());
}

// Leaves the entry in view->chunks, so the caller must erase it or drop the whole table. The two
// flags tell which lists still point at the chunk; they have to be right, or a list keeps a
// dangling pointer.
void FreeChunk(GmMapView* view, GmMapChunk* chunk) {
    if (chunk->file) GmMapCallsGet().fileClose(chunk->file);
    if (chunk->model) HandleClose(chunk->model);
    if (chunk->pending) Unlink(view->pending, chunk);
    if (chunk->fading) Unlink(view->fading, chunk);
    delete chunk;
}

// The exploration grid, or an empty one when its width does not match the satellite layer (server data).
MapExploreGrid ViewGrid(GmMapView* view) {
    MapExploreGrid grid = MapExploreGetGrid();
    // Both products are taken in 64 bits so that large sizes from the data cannot wrap into a
    // false match. A width of 0 skips the comparison and is passed on without a log line.
    if (grid.width &&
        (uint64_t)grid.width * MAP_DXT_BLOCK != (uint64_t)view->satelliteCX * view->satelliteTile) {
        if (!view->gridMismatchLogged)
            LogMsg(LOG_ERROR,
                   "GmMapView: an exploration grid %u cells wide does not fit a satellite layer of %u "
                   "pixels; shown unexplored",
                   grid.width, view->satelliteCX * view->satelliteTile);
        view->gridMismatchLogged = true;
        // The dimensions stay but the bits are gone, so the code that reads the grid still sees
        // its size and finds nothing explored.
        return {nullptr, 0, grid.width, grid.height};
    }
    return grid;
}

// ---- Layers

void BuildEdgeMask(GmMapView* view) {
    // Content is already in model space, while worldContent is in map coordinates. Flipping y also
    // swaps its two edges, so that y0 stays the smaller one.
    const MathRect& c = view->content;
    const MathRect w = {view->worldContent.x0, -view->worldContent.y1, view->worldContent.x1,
                        -view->worldContent.y0};
    // The overlap must have a positive width and height; rectangles that merely touch along an
    // edge count as apart and get the narrow band.
    const bool overlaps =
        std::min(c.x1, w.x1) - std::max(c.x0, w.x0) > 0 && std::min(c.y1, w.y1) - std::max(c.y0, w.y0) > 0;
    const float band = overlaps ? 85.0f : 16.0f;
    const uint32_t tiles = std::max(view->parchmentCX, view->parchmentCY);
    // The inset grows by 4 units for each parchment tile past the first on the longer side: 5
    // tiles give 16. The test for zero keeps tiles - 1 from wrapping.
    const float inset = tiles ? 4.0f * (float)(tiles - 1) : 0.0f;
    const MathRect inner = {c.x0 + inset, c.y0 + inset, c.x1 - inset, c.y1 - inset};
    if (!view->edgeMask)
        view->edgeMask = MapBuildEdgeMaskModel(inner, band, view->edgeOuter);
    else
        MapRefitEdgeMaskModel(view->edgeMask, inner, band, view->edgeOuter);
}

void BuildParchment(GmMapView* view) {
    // A world without parchment or chunks leaves the model null, and Append later passes over null
    // models.
    if (!view->parchmentCX || !view->parchmentCY || !view->chunkCX || !view->chunkCY) return;
    std::vector<HGrMaterial> materials;
    const uint32_t black = 0xFF000000;
    for (uint32_t y = 0; y < view->parchmentCY; ++y)
        for (uint32_t x = 0; x < view->parchmentCX; ++x) {
            // The call table requires world < WORLDS, so the check belongs before the call. A cell
            // without a file gets a plain black texture, which keeps one material per tile in row
            // order.
            const wchar* file =
                view->world < WORLDS ? GmMapCallsGet().parchmentFile(view->world, {x, y}) : nullptr;
            HGrTexture texture =
                file ? GrTextureCreateFromFile(file, 0x30) : GrTextureCreateColorEx(&black, 0);
            materials.push_back(LayerMaterial(texture, 7, 410, 0));
            HandleClose(texture);
        }
    view->parchment = MapBuildTiledModel(LayerRect(view), view->parchmentCX, view->parchmentCY, 512, 512,
                                         true, materials.data());
    SetIdentity(view->parchment);
    // The creator's references are dropped once the model is built; the model keeps what it uses.
    for (HGrMaterial m : materials) HandleClose(m);
}

void BuildSatellite(GmMapView* view) {
    const uint32_t S = view->satelliteTile;
    if (!view->satelliteCX || !view->satelliteCY || !view->chunkCX || !view->chunkCY) return;
    // Tiles are DXT3 textures patched in whole blocks, so their side must be a power of two and at
    // least one block. Giving up here leaves satelliteTextures empty, which
    // GmMapViewUpdateSatelliteAlpha takes as its sign to do nothing.
    if (!IsPow2(S) || S < MAP_DXT_BLOCK) {
        LogMsg(LOG_ERROR,
               "GmMapViewBuildSatellite: world %u has satellite tiles of %u pixels; no satellite layer",
               view->world, S);
        return;
    }
    std::vector<HGrMaterial> materials;
    const GrImageDims dims = {S, S};
    for (uint32_t y = 0; y < view->satelliteCY; ++y)
        for (uint32_t x = 0; x < view->satelliteCX; ++x) {
            // The picture is copied from the file into a texture created here, because the alpha
            // of this tile is rewritten later as the player explores.
            HGrTexture tile = GrTextureCreateEmpty(MV_FORMAT_DXT3, &dims, 1, 0x170);
            const wchar* file =
                view->world < WORLDS ? GmMapCallsGet().satelliteFile(view->world, {x, y}) : nullptr;
            if (file) {
                HGrTexture source = GrTextureCreateFromFile(file, 2);
                GrTextureCopy(tile, nullptr, source, 0);
                HandleClose(source);
            }
            // Unlike the parchment textures, this handle stays open: the alpha updates write into
            // the tile by its index, y * satelliteCX + x. GmMapViewDestroy closes it.
            view->satelliteTextures.push_back(tile);
            materials.push_back(LayerMaterial(tile, 7, 410, 0));
        }
    // Writes the starting alpha of the whole layer, in layer pixels: 8 tiles of 256 cover x 0 to
    // 2048. The tiles must all be in satelliteTextures by now, since updates look them up there.
    GmMapViewUpdateSatelliteAlpha(view, 0, 0, (int64_t)view->satelliteCX * S, (int64_t)view->satelliteCY * S);
    view->satellite = MapBuildTiledModel(LayerRect(view), view->satelliteCX, view->satelliteCY, S, S, false,
                                         materials.data());
    SetIdentity(view->satellite);
    for (HGrMaterial m : materials) HandleClose(m);
}

void BuildOverlays(GmMapView* view) {
    const MathRect rect = LayerRect(view);
    // The v range follows the layer's shape so that the art is not stretched: 4 by 3 chunks give
    // 0.75. A world without chunks takes 1 and avoids dividing by zero.
    const float sv = view->chunkCX ? (float)view->chunkCY / (float)view->chunkCX : 1;
    if (view->flags & GM_MAP_VIEW_OVERLAYS) {
        HGrTexture a[2] = {ArtTexture(MV_OVERLAY_A0, 16), ArtTexture(MV_OVERLAY_A1, 16)};
        const uint32_t ops[2] = {7, 7}, layerFlags[2] = {3610, 3610};
        // Both layers read the same texture coordinates but have their own transforms, which lets
        // GmMapViewUpdate scroll them at different scales and speeds.
        const int32_t texArray[2] = {0, 0}, texTransform[2] = {0, 1};
        HGrMaterial ma =
            GrMaterialCreate(2, a, ops, layerFlags, texArray, texTransform, MV_MATERIAL_FLAGS, 0);
        view->overlayA = MapBuildQuadModel(rect, ma, 1, sv);
        SetIdentity(view->overlayA);
        HGrTexture b = ArtTexture(MV_OVERLAY_B, 16);
        const int32_t zero = 0;
        HGrMaterial mb = LayerMaterial(b, 15, 3610, 0, &zero);
        view->overlayB = MapBuildQuadModel(rect, mb, 1, sv);
        SetIdentity(view->overlayB);
        for (HGrTexture t : a) HandleClose(t);
        HandleClose(b);
        HandleClose(ma);
        HandleClose(mb);
    }
    HGrTexture g = ArtTexture(MV_GRAIN, 16);
    const int32_t zero = 0;
    HGrMaterial mg = LayerMaterial(g, 15, 3610, 0, &zero);
    view->grain = MapBuildQuadModel(rect, mg, 1, sv);
    SetIdentity(view->grain);
    // The repeat count comes from the shorter side: 3 chunks are 1536 units, and 1536 / 192 gives
    // 8. One factor serves both axes because the quad's v range already carries the aspect.
    const float repeat = (float)std::min(view->chunkCX, view->chunkCY) * MV_CHUNK / 192;
    SetTextureScaleOffset(view->grain, 0, repeat, repeat, 0, 0);
    HandleClose(g);
    HandleClose(mg);
}

void BuildTrailAndMarkers(GmMapView* view) {
    HGrTexture dots = ArtTexture(MV_TRAIL, 16);
    HGrMaterial trail = LayerMaterial(dots, 7, 402, 15);
    // The trail model draws straight from this dynaset, so RebuildTrail only rewrites the vertices
    // and indices and leaves the model alone. The view keeps the handle for that.
    view->trailDynaset = GrDynasetCreate(GR_VERTEX_XYZ_UV, 0);
    HGrGeoset geometry = HandleCast<HGrGeoset>((HHandle)view->trailDynaset);
    view->trailModel = GrModelCreate(1, &geometry, &trail, nullptr, nullptr);
    GrModelSetCategory(view->trailModel, MV_CATEGORY);
    SetIdentity(view->trailModel);
    HandleClose(trail);
    HandleClose(dots);

    HGrTexture art = ArtTexture(MV_MARKERS, 16);
    const int32_t zero = 0;
    HGrMaterial marker = LayerMaterial(art, 7, 2458, 0, &zero);
    // A unit square centred on the origin lets GmMapViewDrawMarker scale and turn a marker about
    // its own middle.
    const MathRect unit = {-0.5f, -0.5f, 0.5f, 0.5f};
    for (GmMapViewMarker& m : view->markers) {
        // Positions must read as unset before the first GmMapViewUpdate, which turns the second
        // marker whenever its position is set.
        m.position = MapPointUnset();
        m.heading = 0;
        m.model = GrBuildModelRect(&unit, 0, 1, marker);
        GrModelSetVisible(m.model, 0);
        GrModelSetCategory(m.model, MV_CATEGORY);
        SetTextureScaleOffset(m.model, 0, 1, 1, 0, 0);
    }
    HandleClose(marker);
    HandleClose(art);
}

// ---- Chunks

// 1 when the chunk is finished with (built, or given up), 0 when it must wait.
unsigned LoadChunk(GmMapView* view, GmMapChunk* chunk) {
    const GmMapCalls& calls = GmMapCallsGet();
    // A file that is not resident yet is left for a later frame, so the lock below does not stall
    // this one. With materialFlags at 0 the device has refused chunk pictures and nothing more is
    // loaded.
    if (!view->materialFlags || !calls.fileReady(chunk->file)) return 0;
    unsigned bytes = 0;
    const void* data = calls.fileLock(chunk->file, &bytes);
    void** bits = nullptr;
    unsigned format = GR_FORMATS, levels = 0;
    Coord2u dims = {0, 0};
    const unsigned loaded =
        data && bytes ? GrImageLoadFromMemory(bytes, data, &bits, nullptr, &format, &dims, &levels) : 0;
    // Why the checks: a texture takes only sides that are powers of two from 4 and unpaletted formats; a
    // chunk picture that is not one is bad content, given up like an unreadable one.
    if (!loaded || !IsPow2(dims.x) || !IsPow2(dims.y) || dims.x < 4 || dims.y < 4 ||
        format == GR_FORMAT_P_8 || !levels) {
        if (loaded)
            LogMsg(LOG_ERROR,
                   "GmMapViewLoadChunk: chunk (%u, %u) is %u x %u of format %u; left without a picture",
                   chunk->x, chunk->y, dims.x, dims.y, format);
        GrImageFree(bits);
        calls.fileUnlock(chunk->file, data);
        calls.fileClose(chunk->file);
        // Clearing the pointer keeps FreeChunk from closing the file twice. The chunk itself stays
        // in the table without a model, so RefreshChunks does not open the bad file again while
        // the cell is in the window.
        chunk->file = nullptr;
        return 1;
    }
    const GrImageDims size = {dims.x, dims.y};
    // Why without the ownership flag (0x1): only the core's own creators hand their bits over; the copy is
    // freed here.
    HGrTexture texture = GrTextureCreate(bits[0], format, &size, levels, 0x20);
    GrImageFree(bits);
    const uint32_t bufferOp = 7, stageCount = 2;
    // Two stages make up the pass: the chunk picture through the first set of texture coordinates
    // and the ramp through the second.
    const uint32_t argFlags[2] = {9, 514};
    const HGrTexture textures[2] = {texture, view->ramp};
    const uint32_t colorOp[2] = {0, 0}, alphaOp[2] = {16, 13}, texFlags[2] = {384, 384};
    const int32_t texArray[2] = {0, 1}, texTransform[2] = {-1, -1};
    HGrMaterial material =
        GrMaterialCreateMultiPass(1, &bufferOp, &stageCount, 2, argFlags, textures, colorOp, alphaOp,
                                  texFlags, texArray, texTransform, MV_MATERIAL_FLAGS, 0);
    // materialFlags is 1 until the device has been asked, 2 once it has accepted the material and
    // 0 once it has refused. The first finished chunk settles it for the whole view; a refusal
    // also stops RefreshChunks from adding chunks.
    if (view->materialFlags == 1) {
        if (!calls.validateMaterial(material)) {
            LogMsg(LOG_ERROR,
                   "GmMapViewLoadChunk: the device cannot draw chunk pictures; parchment and satellite only");
            view->materialFlags = 0;
            HandleClose(material);
            HandleClose(texture);
            calls.fileUnlock(chunk->file, data);
            return 1;
        }
        view->materialFlags = 2;
    }
    // The geometry is built from the exploration grid as it stands now. Later changes reach a
    // loaded chunk through GmMapViewExploredRectChanged.
    HGrGeoset geoset = MapBuildChunkGeoset(ViewGrid(view), chunk->x, chunk->y);
    chunk->model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    SetIdentity(chunk->model);
    HandleClose(geoset);
    HandleClose(material);
    HandleClose(texture);
    calls.fileUnlock(chunk->file, data);
    return 1;
}

// The window's chunk range clipped to the world: [x0, x1) x [y0, y1).
void WindowRange(const GmMapView* view, int64_t* x0, int64_t* y0, int64_t* x1, int64_t* y1) {
    *x0 = std::max<int64_t>(view->firstChunkX, 0);
    *y0 = std::max<int64_t>(view->firstChunkY, 0);
    *x1 = std::min<int64_t>(view->firstChunkX + (int64_t)view->windowColumns, view->chunkCX);
    *y1 = std::min<int64_t>(view->firstChunkY + (int64_t)view->windowRows, view->chunkCY);
}

// Stamps the chunks in the window as seen now and opens files for cells that have no entry yet. It
// only queues them; LoadChunk builds the pictures from GmMapViewUpdate. A window wholly outside
// the world gives an empty range and the loops do not run.
void RefreshChunks(GmMapView* view) {
    int64_t x0, y0, x1, y1;
    WindowRange(view, &x0, &y0, &x1, &y1);
    const GmMapCalls& calls = GmMapCallsGet();
    for (int64_t y = y0; y < y1; ++y)
        for (int64_t x = x0; x < x1; ++x) {
            GmMapChunk* chunk = GmMapViewFindChunk(view, (uint32_t)x, (uint32_t)y);
            if (!chunk) {
                if (!view->materialFlags) continue;
                chunk = new GmMapChunk{(uint32_t)x, (uint32_t)y, GM_MAP_VIEW_CHUNK_FADE, nullptr, 0, nullptr,
                                       false,       false};
                // The entry is made even when the cell has no file or the file cannot be opened,
                // so the lookup is not repeated each frame. Only chunks with an open file go on
                // the pending list.
                view->chunks.emplace(ChunkKey(chunk->x, chunk->y), chunk);
                const wchar* path =
                    view->world < WORLDS ? calls.chunkFile(view->world, {chunk->x, chunk->y}) : nullptr;
                if (path) chunk->file = calls.fileOpen(path);
                if (chunk->file) {
                    chunk->pending = true;
                    view->pending.push_back(chunk);
                }
            }
            // GmMapViewUpdate drops chunks by the age of this stamp, so existing chunks need it as
            // much as new ones.
            chunk->lastSeen = view->time;
        }
}

// ---- Trail

void RebuildTrail(GmMapView* view) {
    unsigned w = 0, h = 0;
    const uint16_t* grid = GmMapCallsGet().trailGrid(&w, &h);
    if (!grid || !w || !h) return;
    const ConstMissionRect& r = view->mapRect;
    // Holds the cell inside the grid, and a position that is not finite falls to 0, because
    // converting such a value to an integer is undefined.
    auto cell = [](float v, unsigned count) {
        const float c = std::clamp(std::isfinite(v) ? v : 0.0f, 0.0f, (float)(count - 1));
        return (int64_t)std::floor(c);
    };
    const float k = MAP_WORLD_UNITS_PER_MAP_UNIT / 1152;
    const int64_t cx = cell((view->player.x - (float)r.left) * k, w),
                  cy = cell(((float)r.bottom - view->player.y) * k, h);
    // The trail is rebuilt only when the player enters another cell; standing still costs one
    // comparison per frame.
    if (cx == view->trailCellX && cy == view->trailCellY) return;
    view->trailCellX = cx;
    view->trailCellY = cy;
    std::vector<MapVertexUv> vertices;
    std::vector<uint16_t> indices;
    view->trailPoints.clear();
    bool full = false;
    for (unsigned i = 0; i < h && !full; ++i)
        for (unsigned j = 0; j < w; ++j) {
            const uint16_t c = grid[(size_t)i * w + j];
            if (!c) continue;
            // Each point takes four vertices, so size / 4 is the number of points so far. Indices
            // are 16 bits wide, so the limit must keep four times its value within 65536.
            if (vertices.size() / 4 >= GM_MAP_VIEW_TRAIL_POINTS_MAX) {
                LOG_ONCE(LOG_ERROR, "GmMapViewRebuildTrail: more than %u trail points; the rest are left out",
                         GM_MAP_VIEW_TRAIL_POINTS_MAX);
                full = true;
                break;
            }
            // A cell is 1152 world units, or 1152 / 96 = 12 map units, and the low six bits place
            // the point across it. In column 2, bits of 0 give left + 24 and bits of 63 give left
            // + 36.
            const float x = ((float)(c & 63) / 63 * 1152 + (float)j * 1152) / 96 + (float)r.left;
            // Rows count upward from the bottom edge of the map rectangle, hence the subtraction.
            // The next six bits place the point within the row.
            const float y = (float)r.bottom - ((float)(c >> 6 & 63) / 63 * 1152 + (float)i * 1152) / 96;
            // trailPoints is a flat list of x, y pairs in map coordinates; only the vertices below
            // have y negated for model space.
            view->trailPoints.push_back(x);
            view->trailPoints.push_back(y);
            const uint16_t n = (uint16_t)vertices.size();
            vertices.push_back({x - 4, -y - 4, 0, 0, 0});
            vertices.push_back({x + 4, -y - 4, 0, 1, 0});
            vertices.push_back({x - 4, -y + 4, 0, 0, 1});
            vertices.push_back({x + 4, -y + 4, 0, 1, 1});
            // The two triangles share the diagonal from corner 0 to corner 3 and wind the same
            // way.
            const uint16_t tri[6] = {n, (uint16_t)(n + 3), (uint16_t)(n + 2),
                                     n, (uint16_t)(n + 1), (uint16_t)(n + 3)};
            indices.insert(indices.end(), tri, tri + 6);
        }
    // The lock is also made with a count of 0, so a grid without points empties the trail; nothing
    // is copied in that case.
    void* target = GrDynasetLockVertices(view->trailDynaset, (unsigned)vertices.size());
    if (!vertices.empty()) std::copy(vertices.begin(), vertices.end(), (MapVertexUv*)target);
    // Why min and max per axis: the world's box runs downward in model space; given the other way round
    // the box would be empty and the trail culled.
    const MathVec3 boxMin = {0, -(float)view->chunkCY * MV_CHUNK, 0},
                   boxMax = {(float)view->chunkCX * MV_CHUNK, 0, 0};
    GrDynasetUnlockVertices(view->trailDynaset, &boxMin, &boxMax);
    GrDynasetSetIndices(view->trailDynaset, (unsigned)indices.size(), indices.data());
}

// ---- Draw list

void Boundary(GmMapView* view) {
    view->boundaries.push_back((unsigned)view->drawList.size());
}

// The colour is stored on the model, not in the list, so a model added twice in one frame would be
// drawn both times with the last colour.
void Append(GmMapView* view, HGrModel model, uint32_t argb) {
    if (!model) return;
    SetColor(model, argb);
    view->drawList.push_back(model);
}

// Lays the parchment at full strength, then the window's loaded chunks at strength x, each in a
// batch of its own.
void CollectChunks(GmMapView* view, float x) {
    Append(view, view->parchment, Byte(view->transparency * 255) << 24 | 0xFFFFFF);
    Boundary(view);
    int64_t x0, y0, x1, y1;
    WindowRange(view, &x0, &y0, &x1, &y1);
    for (int64_t y = y0; y < y1; ++y)
        for (int64_t cx = x0; cx < x1; ++cx) {
            const GmMapChunk* chunk = GmMapViewFindChunk(view, (uint32_t)cx, (uint32_t)y);
            if (!chunk || !chunk->model) continue;
            float alpha = view->transparency * x;
            // Fade is the time left and runs down to 0: 0.25 left gives a factor of 0, 0.125 gives
            // 0.5. A longer time would go negative, and Byte holds that at 0.
            if (chunk->fade > 0) alpha *= 1 - 4 * chunk->fade;
            Append(view, chunk->model, Byte(alpha * 255) << 24 | 0xFFFFFF);
            Boundary(view);
        }
    // The first marker is preferred and the second stands in when it is unset. If the satellite is
    // blended in afterwards, CollectSatellite overwrites both fields, so this choice lasts only at
    // detail 1.
    view->currentMarker = MapPointIsUnset(view->markers[0].position) ? 1 : 0;
    view->markerAlpha = Byte(view->transparency * 255 * x);
}

void CollectSatellite(GmMapView* view, float x) {
    // With the satellite on its own, nothing has laid the parchment yet. In a blend CollectChunks
    // has already added it, and a second copy would darken or thicken the mix.
    if (x == 1) {
        Append(view, view->parchment, Byte(view->transparency * 255) << 24 | 0xFFFFFF);
        Boundary(view);
    }
    Append(view, view->satellite, Byte(view->transparency * 255 * x) << 24 | 0xFFFFFF);
    Boundary(view);
    view->currentMarker = 1;
    view->markerAlpha = Byte(view->transparency * 255 * x);
}

// Moves the lower left corner of the visible rectangle to the origin. For x 100 to 900 and y 200
// to 800 the offset is (-100, 800): map point (100, 800) lies at model (100, -800) and lands on
// (0, 0), while the top edge lands on 600, the height.
void SetCamera(const GmMapView* view) {
    const MathRect& v = view->visible;
    const float w = v.x1 - v.x0, h = v.y1 - v.y0;
    GrTransformSetIdentity(GR_TRANSFORM_VIEW);
    const MathVec3 offset = {-v.x0, v.y0 + h, 0};
    GrTransformTranslate(GR_TRANSFORM_VIEW, &offset);
    const MathRect ortho = {0, 0, w, h};
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformOrthoOffCenter(GR_TRANSFORM_PROJECTION, &ortho, 1.0f);
}

bool CameraUsable(const GmMapView* view) {
    const MathRect& v = view->visible;
    return std::isfinite(v.x0) && std::isfinite(v.y0) && std::isfinite(v.x1) && std::isfinite(v.y1) &&
           v.x1 > v.x0 && v.y1 > v.y0;
}

} // namespace

// Null means the cell has not been requested or has been dropped since. An entry may still have no
// model, so callers that draw or rebuild test that separately.
GmMapChunk* GmMapViewFindChunk(const GmMapView* view, uint32_t x, uint32_t y) {
    auto it = view->chunks.find(ChunkKey(x, y));
    return it != view->chunks.end() ? it->second : nullptr;
}

// The order matters: the sizes come first because the layer builders read them, the content
// rectangle precedes the edge mask, and the markers exist before the first update. A world outside
// the table keeps its default sizes and is not looked up.
GmMapView* GmMapViewCreate(uint32_t world, uint32_t flags) {
    GmMapView* view = new GmMapView;
    view->ramp = ArtTexture(MV_RAMP, 16);
    view->materialFlags = 1;
    view->world = world;
    view->flags = flags;
    view->frontier = GmMapFrontierSetCreate(world);
    if (world < WORLDS) {
        const ConstWorldData& d = *GmMapCallsGet().worldData(world);
        view->parchmentCX = d.parchmentCX;
        view->parchmentCY = d.parchmentCY;
        view->satelliteCX = d.satelliteCX;
        view->satelliteCY = d.satelliteCY;
        view->chunkCX = d.chunkCX;
        view->chunkCY = d.chunkCY;
        // The satellite layer has 64 pixels per chunk: 32 chunks over 8 tiles give 2048 / 8 = 256
        // pixels a tile. BuildSatellite checks the result, since uneven data would not give a
        // power of two.
        view->satelliteTile = d.satelliteCX ? d.chunkCX * 64 / d.satelliteCX : 0;
        view->worldContent = {(float)d.originX, (float)d.originY, (float)d.pixelWidth, (float)d.pixelHeight};
    }
    const MathRect& wc = view->worldContent;
    view->content = {wc.x0, -wc.y1, wc.x1, -wc.y0};
    view->edgeOuter = view->content;
    BuildOverlays(view);
    BuildEdgeMask(view);
    BuildParchment(view);
    BuildSatellite(view);
    GmMapFrontierSetBuildModels(view->frontier, &view->frontierModels);
    BuildTrailAndMarkers(view);
    view->boundaries.push_back(0);
    // A step of zero time sets the overlays' first transforms and the chunk stamps without
    // advancing anything.
    GmMapViewUpdate(view, 0);
    return view;
}

void GmMapViewDestroy(GmMapView* view) {
    if (!view) return;
    // Layers that the world or the flags left out are still null here, hence the closing call that
    // checks first.
    for (HGrModel m : {view->overlayA, view->overlayB, view->grain, view->edgeMask, view->trailModel,
                       view->satellite, view->parchment, view->markers[0].model, view->markers[1].model})
        HandleCloseIfValid(m);
    if (view->trailDynaset) HandleClose(view->trailDynaset);
    for (HGrTexture t : view->satelliteTextures) HandleClose(t);
    for (auto it = view->frontierModels.rbegin(); it != view->frontierModels.rend(); ++it) HandleClose(*it);
    GmMapFrontierSetDestroy(view->frontier);
    for (auto& entry : view->chunks) {
        GmMapChunk* chunk = entry.second;
        // Clearing the flags spares FreeChunk a search through both lists for each chunk.
        chunk->pending = chunk->fading = false; // the lists go with the view
        FreeChunk(view, chunk);
    }
    HandleCloseIfValid(view->ramp);
    delete view;
}

// One step per frame: load at most one picture, advance the fades, refresh the window, drop old
// chunks, then move the overlays and the second marker. It draws nothing; GmMapViewDraw does that
// from the state left here.
void GmMapViewUpdate(GmMapView* view, float dt) {
    view->time += dt;
    for (GmMapChunk* chunk : view->pending) {
        // A chunk that must wait is passed over, so a slow file does not hold up the ones queued
        // behind it.
        if (!LoadChunk(view, chunk)) continue;
        chunk->pending = false;
        // This changes the vector that the loop is walking, which is valid only because the loop
        // is left by the break below before its iterator is used again.
        Unlink(view->pending, chunk);
        if (chunk->model) {
            chunk->fading = true;
            view->fading.push_back(chunk);
        }
        break; // one chunk picture a frame
    }
    for (size_t i = 0; i < view->fading.size();) {
        GmMapChunk* chunk = view->fading[i];
        // A chunk finished just above already loses this frame's time here. On removal the index
        // stays put, because the next chunk has moved into its place.
        chunk->fade -= dt;
        if (chunk->fade <= 0) {
            chunk->fading = false;
            view->fading.erase(view->fading.begin() + (ptrdiff_t)i);
        } else {
            ++i;
        }
    }
    // Must run before the dropping loop: after a long frame the chunks in the window would
    // otherwise look too old and be freed while in view.
    RefreshChunks(view);
    for (auto it = view->chunks.begin(); it != view->chunks.end();) {
        // Chunks that have left the window are kept for a while, so that panning back does not
        // load and fade them in again.
        if (view->time - it->second->lastSeen >= GM_MAP_VIEW_CHUNK_KEEP) {
            FreeChunk(view, it->second);
            it = view->chunks.erase(it);
        } else {
            ++it;
        }
    }
    if (view->flags & GM_MAP_VIEW_OVERLAYS) {
        // The scale is 1 for a shorter side of 12 chunks, since 12 * 512 is 6144. The differing
        // scales and drift speeds below make the three textures slide against each other.
        const float t = view->time, s = (float)std::min(view->chunkCX, view->chunkCY) * MV_CHUNK / 6144;
        SetTextureScaleOffset(view->overlayA, 0, s, s, -0.01f * t, 0.01f * t);
        SetTextureScaleOffset(view->overlayB, 0, 3 * s, 3 * s, -0.01f * t, 0.01f * t);
        SetTextureScaleOffset(view->overlayA, 1, 1.5f * s, 1.5f * s, -0.005f * t, 0.005f * t);
    }
    GmMapViewMarker& b = view->markers[1];
    if (!MapPointIsUnset(b.position)) {
        // A sixteenth of a turn per unit of time, so a full turn takes 16.
        b.heading -= dt * 0.0625f * 2 * MV_PI;
        // Brings the heading back to 0 up to a full turn even after a very long step: fmod of -7
        // leaves about -0.72, and adding 2 pi gives about 5.57.
        if (b.heading < 0) b.heading = std::fmod(b.heading, 2 * MV_PI) + 2 * MV_PI;
    }
}

// Fills the list in painting order: base pictures, frontiers, grain, overlays, trail and edge mask
// on top. It also sets currentMarker and markerAlpha, so it has to run before the marker is drawn.
void GmMapViewCollect(GmMapView* view) {
    view->drawList.clear();
    view->boundaries.assign(1, 0);
    if (view->trailEnabled) RebuildTrail(view);
    const float D = view->detail;
    const uint32_t T = Byte(view->transparency * 255);
    if (D == 0) {
        CollectSatellite(view, 1);
    } else {
        // The fourth root brings the chunks in early: at detail 0.0625 they already stand at 0.5,
        // while the satellite over them is still at 0.9375.
        CollectChunks(view, std::pow(D, 0.25f));
        if (D < 1) CollectSatellite(view, 1 - D);
    }
    for (HGrModel m : view->frontierModels) Append(view, m, T << 24 | 0xFFFFFF);
    Boundary(view);
    Append(view, view->grain, Grey(Byte(D * 255 * view->transparency)));
    Boundary(view);
    if (view->flags & GM_MAP_VIEW_OVERLAYS) {
        // Overlay A is at full strength up to detail 0.75 and gone from 0.95 on; at 0.85 the
        // factor is 0.5. Overlay B grows with detail instead.
        const float a = std::clamp(1 - (D - 0.75f) / 0.2f, 0.0f, 1.0f);
        Append(view, view->overlayB, Grey(Byte(D * 255 * view->transparency)));
        Append(view, view->overlayA, Byte(a * 255 * view->transparency) << 24 | 0xFFFFFF);
    }
    if (view->trailEnabled) Append(view, view->trailModel, Grey(Byte(D * 255 * view->transparency)));
    Append(view, view->edgeMask, Grey(T));
    Boundary(view);
}

void GmMapViewDraw(GmMapView* view, HGrDevice device) {
    GmMapViewCollect(view);
    // Why: a window not laid out yet has no visible rectangle to project; nothing is drawn then.
    if (CameraUsable(view) && !view->drawList.empty()) {
        SetCamera(view);
        // The camera is applied to the whole list once, after SetCamera has set the view and
        // projection, and the batches below then share it.
        GrModelsSetCamera((unsigned)view->drawList.size(), view->drawList.data());
        for (size_t i = 0; i + 1 < view->boundaries.size(); ++i) {
            const unsigned first = view->boundaries[i], end = view->boundaries[i + 1];
            if (end > first) GrDeviceDrawModels(device, end - first, view->drawList.data() + first, 0);
        }
    }
    // The list borrows its handles, and the next GmMapViewUpdate may free chunks, so nothing is
    // left in it between frames.
    view->drawList.clear();
    view->boundaries.assign(1, 0);
}

// Uses the marker and alpha chosen by the last GmMapViewCollect.
unsigned GmMapViewMarkerDrawAlpha(const GmMapView* view) {
    const GmMapViewMarker& m = view->markers[view->currentMarker];
    unsigned alpha = view->markerAlpha;
    // At full detail the marker fades as the player comes within 36 units, 1296 being 36 squared.
    // At distance 18 an alpha of 200 becomes 18 * 200 / 36 = 100.
    if (view->detail == 1) {
        const float dx = m.position.x - view->player.x, dy = m.position.y - view->player.y;
        const float d2 = dx * dx + dy * dy;
        if (d2 <= 1296) alpha = Byte(std::sqrt(d2) * (float)alpha / 36);
    }
    return alpha;
}

void GmMapViewDrawMarker(GmMapView* view, HGrDevice device) {
    const GmMapViewMarker& m = view->markers[view->currentMarker];
    if (MapPointIsUnset(m.position) || !CameraUsable(view)) return;
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    const MathVec3 at = {m.position.x, -m.position.y, 0}, axis = {0, 0, -1};
    GrTransformTranslate(GR_TRANSFORM_WORLD, &at);
    // The quad is one unit wide, so a marker scale of 1 draws it 24 map units across. A scale that
    // is not positive and finite is left out, and the quad keeps its unit size.
    const float scale = 24 * view->markerScale;
    if (scale > 0 && std::isfinite(scale)) {
        const MathVec3 s = {scale, scale, scale};
        GrTransformScale(GR_TRANSFORM_WORLD, &s);
    }
    GrTransformRotate(GR_TRANSFORM_WORLD, m.heading, &axis);
    // The world transform is shared state, so it is copied to the model only after all the steps
    // above.
    GrModelSetTransform(m.model, 0);
    SetColor(m.model, GmMapViewMarkerDrawAlpha(view) << 24 | 0xFFFFFF);
    SetCamera(view);
    GrModelsSetCamera(1, &m.model);
    GrDeviceDrawModels(device, 1, &m.model, 0);
}

void GmMapViewSetChunkWindow(GmMapView* view, const MathRect& rect) {
    const float w = rect.x1 - rect.x0, h = rect.y1 - rect.y0;
    // Written as a negated test so that NaN counts as a change and the counts below are worked out
    // again. The tolerance keeps rounding noise in a panned rectangle from changing the counts.
    if (!(std::fabs(w - view->windowWidth) <= 0.01f) || !(std::fabs(h - view->windowHeight) <= 0.01f)) {
        view->windowWidth = w;
        view->windowHeight = h;
        // Why clamped: a rectangle from a broken layout must not make the chunk loops endless.
        const double cols = std::ceil((double)w / MV_CHUNK) + 1, rows = std::ceil((double)h / MV_CHUNK) + 1;
        view->windowColumns = cols > 0 && cols < 4096 ? (unsigned)cols : 0;
        view->windowRows = rows > 0 && rows < 4096 ? (unsigned)rows : 0;
    }
    const double fx = std::floor((double)rect.x0 / MV_CHUNK), fy = std::floor((double)rect.y0 / MV_CHUNK);
    // The clamp comes before the conversion, as an oversized double has no defined integer value.
    // Negative chunks are allowed here and clipped in WindowRange, so x0 of -100 gives -1.
    view->firstChunkX = std::isfinite(fx) ? (int64_t)std::clamp(fx, -1e9, 1e9) : 0;
    view->firstChunkY = std::isfinite(fy) ? (int64_t)std::clamp(fy, -1e9, 1e9) : 0;
    RefreshChunks(view);
}

void GmMapViewSetVisibleRect(GmMapView* view, const MathRect& rect) {
    // Stored even when unusable: the drawing functions test it again and draw nothing until a
    // proper rectangle arrives.
    view->visible = rect;
    if (!CameraUsable(view)) return;
    MathRect& o = view->edgeOuter;
    // The outer edge only grows here, so the mask covers each area shown since the content was
    // last set. The visible rectangle has y down, so -y1 is its lower edge in model space.
    const MathRect grown = {std::min(o.x0, rect.x0), std::min(o.y0, -rect.y1), std::max(o.x1, rect.x1),
                            std::max(o.y1, -rect.y0)};
    if (grown.x0 != o.x0 || grown.y0 != o.y0 || grown.x1 != o.x1 || grown.y1 != o.y1) {
        o = grown;
        BuildEdgeMask(view);
    }
}

void GmMapViewSetContentRect(GmMapView* view, const MathRect& rect) {
    const MathRect model = {rect.x0, -rect.y1, rect.x1, -rect.y0};
    const MathRect& c = view->content;
    // An unchanged rectangle returns before edgeOuter is reset, which would otherwise discard the
    // growth and refit the mask for nothing.
    if (model.x0 == c.x0 && model.y0 == c.y0 && model.x1 == c.x1 && model.y1 == c.y1) return;
    view->content = model;
    view->edgeOuter = model;
    BuildEdgeMask(view);
}

void GmMapViewSetMapRect(GmMapView* view, const ConstMissionRect& rect) {
    // Does not recompute the marker heading; call it before GmMapViewSetMarkers, which measures
    // from the centre of this rectangle.
    view->mapRect = rect;
}

void GmMapViewSetPlayerPos(GmMapView* view, MathVec2 point) {
    // A player at exactly (0, 0) counts as not placed yet. The first position redoes the heading,
    // which depends on the player; later moves leave it until the markers are set again.
    const bool first = view->player.x == 0 && view->player.y == 0;
    view->player = point;
    if (first)
        GmMapViewSetMarkers(view, view->markerMode, view->markers[0].position, view->markers[1].position);
}

// An unset position hides its marker. The first marker's heading is worked out here, and stays 0
// without a map rectangle; the second one's is left alone because GmMapViewUpdate keeps it
// turning.
void GmMapViewSetMarkers(GmMapView* view, int32_t mode, MathVec2 markerA, MathVec2 markerB) {
    view->markerMode = mode;
    GmMapViewMarker& a = view->markers[0];
    a.position = markerA;
    view->markers[1].position = markerB;
    a.heading = 0;
    if (!MapPointIsUnset(markerA) && !MapRectIsEmpty(view->mapRect)) {
        const ConstMissionRect& r = view->mapRect;
        const MathVec2 e = {markerA.x - ((float)r.left + (float)r.right) / 2,
                            markerA.y - ((float)r.top + (float)r.bottom) / 2};
        const MathVec2 q = {markerA.x - view->player.x, markerA.y - view->player.y};
        // The heading normally points from the map's centre out through the marker. If the player
        // lies beyond the marker, that would point back at him: centre (0, 0), marker (10, 0) and
        // player (20, 0) give -100, so the direction from player to marker is used.
        const MathVec2 d = e.x * q.x + e.y * q.y < 0 ? q : e;
        // Map y runs down, so it is negated to make angles grow anticlockwise on screen: a
        // direction of (0, -5), straight up, gives a quarter turn.
        a.heading = std::atan2(-d.y, d.x);
    }
    for (unsigned i = 0; i < 2; ++i) {
        GmMapViewMarker& m = view->markers[i];
        const bool shown = !MapPointIsUnset(m.position);
        GrModelSetVisible(m.model, shown ? 1 : 0);
        // The two markers share one picture side by side: the first shows its right half, the
        // second its left half.
        if (shown) SetTextureScaleOffset(m.model, 0, 0.5f, 1, i == 0 ? 0.5f : 0, 0);
    }
}

void GmMapViewClearMarkers(GmMapView* view) {
    GmMapViewSetMarkers(view, -1, MapPointUnset(), MapPointUnset());
}

void GmMapViewSetTransparency(GmMapView* view, float t) {
    // Kept as given; Byte limits the products to 0 to 255 when the list is built.
    view->transparency = t;
}

void GmMapViewSetDetail(GmMapView* view, float amount) {
    // Values outside 0 to 1, and NaN, leave the old detail in place. The drawing code compares
    // with exactly 0 and 1 to choose its layers, so this range must hold.
    if (amount >= 0 && amount <= 1) view->detail = amount;
}

void GmMapViewSetMarkerScale(GmMapView* view, float s) {
    view->markerScale = s;
}

void GmMapViewSetTrailEnabled(GmMapView* view, uint32_t enabled) {
    view->trailEnabled = enabled != 0;
}

void GmMapViewRebuildFrontiers(GmMapView* view) {
    // The old models go and the list is emptied before the set is refreshed and built again, so no
    // closed handle remains among the new ones.
    for (auto it = view->frontierModels.rbegin(); it != view->frontierModels.rend(); ++it) HandleClose(*it);
    view->frontierModels.clear();
    GmMapFrontierSetRefresh(view->frontier);
    GmMapFrontierSetBuildModels(view->frontier, &view->frontierModels);
}

// Takes a rectangle in map units with y down and updates both views of exploration: the geometry
// of loaded chunks and the alpha of the satellite tiles.
void GmMapViewExploredRectChanged(GmMapView* view, const MathRect& rect) {
    auto range = [](float lo, float hi, uint32_t count, int64_t* a, int64_t* b) {
        // The margin of 128 units also rebuilds chunks just beside the change: x from 600 to 700
        // widens to 472 to 828 and takes in chunks 0 and 1. An infinite or NaN bound becomes 0.
        const double from = std::floor(((double)lo - 128) / MV_CHUNK),
                     to = std::ceil(((double)hi + 128) / MV_CHUNK);
        *a = std::isfinite(from) ? (int64_t)std::clamp(from, 0.0, (double)count) : 0;
        *b = std::isfinite(to) ? (int64_t)std::clamp(to, 0.0, (double)count) : 0;
    };
    int64_t x0, x1, y0, y1;
    range(rect.x0, rect.x1, view->chunkCX, &x0, &x1);
    range(rect.y0, rect.y1, view->chunkCY, &y0, &y1);
    for (int64_t y = y0; y < y1; ++y)
        for (int64_t x = x0; x < x1; ++x) {
            GmMapChunk* chunk = GmMapViewFindChunk(view, (uint32_t)x, (uint32_t)y);
            // A chunk without a model needs nothing, as LoadChunk will read the current grid when
            // it builds one.
            if (!chunk || !chunk->model) continue;
            HGrGeoset geoset = MapBuildChunkGeoset(ViewGrid(view), chunk->x, chunk->y);
            // Swaps only the geometry; the model keeps its material and any fade in progress.
            GrModelSetSubmodelGeoset(chunk->model, 0, geoset);
            HandleClose(geoset);
        }
    if (!view->satelliteTile || !view->satelliteCX) return;
    // Map units per satellite pixel: 32 chunks over 8 tiles of 256 give 16384 / 2048 = 8. The 16
    // pixels of margin below are then the same 128 units as for the chunks.
    const double u = (double)view->chunkCX * MV_CHUNK / ((double)view->satelliteTile * view->satelliteCX);
    auto px = [](double v) { return std::isfinite(v) ? (int64_t)std::clamp(v, -1e12, 1e12) : 0; };
    GmMapViewUpdateSatelliteAlpha(view, std::max<int64_t>(0, px(std::floor(rect.x0 / u - 16))),
                                  std::max<int64_t>(0, px(std::floor(rect.y0 / u - 16))),
                                  px(std::ceil(rect.x1 / u + 16)), px(std::ceil(rect.y1 / u + 16)));
}

// The rectangle is in pixels of the whole layer. It is cut into patches that each lie in one tile,
// and each patch is built as a small texture and copied into its tile.
void GmMapViewUpdateSatelliteAlpha(GmMapView* view, int64_t x0, int64_t y0, int64_t x1, int64_t y1) {
    if (view->satelliteTextures.empty()) return;
    const uint32_t S = view->satelliteTile;
    const MapExploreGrid grid = ViewGrid(view);
    std::vector<MapAlphaUpdate> updates((size_t)view->satelliteCX * view->satelliteCY);
    const unsigned n = MapExploreAlphaUpdates(x0, y0, x1, y1, S, view->satelliteCX, view->satelliteCY,
                                              updates.data(), (unsigned)updates.size());
    for (unsigned i = 0; i < n; ++i) {
        const MapAlphaUpdate& up = updates[i];
        const Coord2u dims = {up.width, up.height};
        void** bits = GrImageAlloc(MV_FORMAT_DXT3, dims, 1, nullptr);
        uint8_t* blocks = (uint8_t*)bits[0];
        // The colour part of the blocks can stay zero, because the copy below takes only the
        // alpha. A patch of 64 by 32 pixels has 16 * 8 = 128 blocks.
        std::fill(blocks, blocks + (size_t)up.width / 4 * (up.height / 4) * MAP_DXT3_BLOCK_BYTES, 0);
        MapExploreFillAlpha(grid, up, blocks);
        const GrImageDims size = {up.width, up.height};
        HGrTexture texture = GrTextureCreate(blocks, MV_FORMAT_DXT3, &size, 1, 50);
        // Turns layer pixels into pixels within the tile: x 300 in tile 1 of side 256 is 44.
        const GrPixel at = {(int32_t)(up.x - up.tileX * S), (int32_t)(up.y - up.tileY * S)};
        GrTextureCopy(view->satelliteTextures[(size_t)up.tileY * view->satelliteCX + up.tileX], &at, texture,
                      GR_BLT_PRESERVE_DEST_RGB);
        HandleClose(texture);
        // The texture was created without the ownership flag, so the bits remain ours to free.
        GrImageFree(bits);
    }
}
