// MapLayer.cpp: the map window's image layer (a mission's own map image in tiles under an edge mask), view
// layer (the world-map picture fed from the camera and the UI messages) and flag layer (the party's and the
// heroes' flags).
#include "Vq/Ui/Game/Map/MapLayer.h"

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrProcGeo.h"
#include "Vq/Ui/Game/Map/GmMapGeometry.h"
#include "Vq/Ui/Game/Map/GmMapLocal.h"
#include "Vq/Ui/Game/Map/GmMapView.h"
#include "Vq/Ui/Game/Map/MapCamera.h"
#include "Vq/Ui/UiArt.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Draws, updates and feeds input to the map layers in map units with y negated, because map y runs
// down while model y runs up. Update calls and UI messages turn camera and game state into models,
// and Draw sends those models on through the applied camera, so it shows what the last update or
// message left. The image, flag and dot layers own their models, while the view layer forwards its
// work to the picture it owns. World and texture transforms are shared state of the graphics core,
// so each use starts from identity.
constexpr uint32_t ML_MATERIAL_FLAGS = 0x20003E0;
constexpr unsigned ML_BLOCK_BYTES = 8;
constexpr unsigned ML_QUESTS = 4;
constexpr uint32_t ML_QUEST_MARKERS[ML_QUESTS] = {0x1000014e, 0x10000151, 0x10000153, 0x10000154};

// The caller owns the returned material and closes its handle once the models that use it are
// made.
HGrMaterial MlMaterial(HGrTexture texture, uint32_t op) {
    return GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, ML_MATERIAL_FLAGS, 0);
}

// The camera has to be applied before the models take it, since GrModelsSetCamera is handed no
// camera of its own. A count of 0 leaves the graphics core untouched.
void DrawModels(const MapCamera* camera, HGrDevice device, unsigned count, HGrModel* models) {
    if (!count) return;
    camera->Apply();
    GrModelsSetCamera(count, models);
    GrDeviceDrawModels(device, count, models, 0);
}

} // namespace

// ---- Own map image

Coord2u MapImageTileCount(const Coord2u& dims) {
    // Rounds up so that a partly filled last tile counts: 300 x 512 pixels give (300 + 255) / 256
    // = 2 across and (512 + 255) / 256 = 2 down.
    return {(dims.x + MAP_IMAGE_TILE - 1) / MAP_IMAGE_TILE, (dims.y + MAP_IMAGE_TILE - 1) / MAP_IMAGE_TILE};
}

void MapImageCutTile(const uint8_t* blocks, const Coord2u& dims, unsigned tx, unsigned ty,
                     uint8_t tile[MAP_IMAGE_TILE_BYTES]) {
    // Cleared first because the loop copies only blocks the image really has, and the constructor
    // reuses one buffer for all tiles.
    memset(tile, 0, MAP_IMAGE_TILE_BYTES);
    // DXT1 stores blocks of 4 x 4 pixels, and a partial block at the edge is stored whole: 300
    // pixels take 75 blocks.
    const unsigned blocksX = (dims.x + 3) / 4, blocksY = (dims.y + 3) / 4;
    constexpr unsigned side = MAP_IMAGE_TILE / 4;
    for (unsigned row = 0; row < side; ++row) {
        // Block positions are computed in 64 bits so that the products of tile, side and row
        // length cannot wrap.
        const uint64_t by = (uint64_t)ty * side + row;
        if (by >= blocksY) break;
        const uint64_t bx = (uint64_t)tx * side;
        if (bx >= blocksX) break;
        // With 75 blocks across, tile 1 starts at block 64 and copies 11 per row; the other 53
        // stay zero.
        const uint64_t count = std::min<uint64_t>(side, blocksX - bx);
        memcpy(tile + (size_t)row * side * ML_BLOCK_BYTES, blocks + (by * blocksX + bx) * ML_BLOCK_BYTES,
               (size_t)count * ML_BLOCK_BYTES);
    }
}

// An early return leaves tiles null, which is the state Update and Draw test for before doing
// anything.
MapImageLayer::MapImageLayer(MapCamera* camera, uint32_t fileId) : MapLayer(camera) {
    void** bits = nullptr;
    unsigned format = GR_FORMATS, levels = 0;
    Coord2u dims = {0, 0};
    if (!fileId || !GmMapCallsGet().loadImage(fileId, &bits, &format, &dims, &levels)) return;
    if (format != GR_FORMAT_DXT1 || !dims.x || !dims.y) {
        LogMsg(LOG_ERROR, "MapImageLayer: map image %u is of format %u, not DXT1; no image", fileId, format);
        GrImageFree(bits);
        return;
    }
    tileCount = MapImageTileCount(dims);
    std::vector<HGrMaterial> materials;
    std::vector<uint8_t> tile(MAP_IMAGE_TILE_BYTES);
    const GrImageDims tileDims = {MAP_IMAGE_TILE, MAP_IMAGE_TILE};
    for (unsigned ty = 0; ty < tileCount.y; ++ty)
        for (unsigned tx = 0; tx < tileCount.x; ++tx) {
            // Only the first entry of bits is cut up, and each tile texture is created with a
            // single level to match.
            MapImageCutTile((const uint8_t*)bits[0], dims, tx, ty, tile.data());
            HGrTexture texture = GrTextureCreate(tile.data(), GR_FORMAT_DXT1, &tileDims, 1, 0x20);
            materials.push_back(MlMaterial(texture, 7));
            HandleClose(texture);
        }
    GrImageFree(bits);
    // One image pixel is one map unit, with the image's top edge at y 0 and the rest below it. The
    // rectangle spans whole tiles, not the image's own size, so pixels are not stretched: 300 x
    // 300 pixels give {0, -512, 512, 0}.
    const MathRect rect = {0, -(float)(tileCount.y * MAP_IMAGE_TILE), (float)(tileCount.x * MAP_IMAGE_TILE),
                           0};
    tiles = MapBuildTiledModel(rect, tileCount.x, tileCount.y, MAP_IMAGE_TILE, MAP_IMAGE_TILE, false,
                               materials.data());
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(tiles, 0);
    for (HGrMaterial m : materials) HandleClose(m);
    // Builds the edge mask for the present view, so that a Draw coming before the first regular
    // update already has it.
    Update(0);
}

MapImageLayer::~MapImageLayer() {
    HandleCloseIfValid(tiles);
    HandleCloseIfValid(edgeMask);
}

// The mask is rebuilt only when the view leaves the rectangle it was last built for. Zooming in
// therefore costs nothing, while a pan past an edge refits it.
void MapImageLayer::Update(float) {
    if (!tiles) return;
    const MathRect v = m_camera->VisibleRect();
    // Negating y swaps the two ends, so y1 supplies the new minimum: {0, 100, 200, 300} becomes
    // {0, -300, 200, -100}.
    const MathRect visible = {v.x0, -v.y1, v.x1, -v.y0};
    const bool inside = edgeMask && visible.x0 >= covered.x0 && visible.y0 >= covered.y0 &&
                        visible.x1 <= covered.x1 && visible.y1 <= covered.y1;
    if (inside) return;
    covered = visible;
    const ConstMissionRect& b = m_camera->bounds;
    // The same flip for the camera's bounds: bottom is the larger value in map units and so
    // becomes the lower edge here.
    const MathRect inner = {(float)b.left, -(float)b.bottom, (float)b.right, -(float)b.top};
    if (!edgeMask)
        edgeMask = MapBuildEdgeMaskModel(inner, 32, covered);
    else
        MapRefitEdgeMaskModel(edgeMask, inner, 32, covered);
}

void MapImageLayer::Draw(HGrDevice device) {
    if (!tiles) return;
    HGrModel models[2] = {tiles, edgeMask};
    DrawModels(m_camera, device, edgeMask ? 2 : 1, models);
}

// ---- World-map picture

MapViewLayer::MapViewLayer(MapCamera* camera, GmMapView* view_) : MapLayer(camera), view(view_) {}

// The layer owns the view it was given, so nobody else may destroy it.
MapViewLayer::~MapViewLayer() {
    GmMapViewDestroy(view);
}

// The view gets its chunk window, visible rectangle and player position before it advances, so
// that one update works on one consistent camera state. GetFollowPoint can also move the camera's
// home point.
void MapViewLayer::Update(float dt) {
    const MathRect rect = m_camera->VisibleRect();
    GmMapViewSetChunkWindow(view, rect);
    GmMapViewSetVisibleRect(view, rect);
    GmMapViewSetPlayerPos(view, m_camera->GetFollowPoint());
    GmMapViewUpdate(view, dt);
}

void MapViewLayer::UiMessage(uint32_t id, const void* record) {
    const GmMapCalls& calls = GmMapCallsGet();
    if (id == MAP_UI_EXPLORED) {
        const MathVec2 p = m_camera->GetFollowPoint();
        // 5000 / 96 is about 52, so a square of some 104 map units around the follow point is
        // reported as changed, not the whole map.
        constexpr float reach = 5000 / MAP_WORLD_UNITS_PER_MAP_UNIT;
        GmMapViewExploredRectChanged(view, {p.x - reach, p.y - reach, p.x + reach, p.y + reach});
    } else if (id == MAP_UI_FRONTIERS) {
        GmMapViewRebuildFrontiers(view);
    } else if (id == MAP_UI_QUEST_CLEAR) {
        GmMapViewClearMarkers(view);
    } else if (id == MAP_UI_QUEST_REMOVED && record) {
        // Markers are cleared only when the removed quest is the one now shown; removal of another
        // quest leaves them alone.
        if (view->markerMode == (int32_t) * (const uint32_t*)record) GmMapViewClearMarkers(view);
    } else if (record && std::find(ML_QUEST_MARKERS, ML_QUEST_MARKERS + ML_QUESTS, id) !=
                             ML_QUEST_MARKERS + ML_QUESTS) {
        const MapUiQuestMarker& m = *(const MapUiQuestMarker*)record;
        uint32_t active = calls.activeQuestId();
        // While a quest is active, markers of other quests are dropped. With no active quest (0)
        // the marker of whichever quest sent the message is taken.
        if (active && active != m.quest) return;
        // An infinite x skips the conversion, so the view receives the unset point for this quest.
        MathVec2 point = MapPointUnset();
        if (!std::isinf(m.point.x)) MapWorldToMapPoint(&point, m_camera->rect, m.point);
        GmMapViewSetMarkers(view, (int32_t)m.quest, MapPointUnset(), point);
    }
}

void MapViewLayer::Draw(HGrDevice device) {
    GmMapViewDraw(view, device);
}

void MapViewLayer::DrawOverlay(HGrDevice device) {
    GmMapViewDrawMarker(view, device);
}

// ---- Flags

namespace {

// The icon of flag index: a 32 x 32 pixel quad cut from column index of four and row of two.
HGrGeoset FlagIcon(unsigned index, unsigned row) {
    // Index 2 in row 1 gives u 0.5 to 0.75 and v 0.5 to 1. The lower corners take v1, because v
    // grows downwards in the art while y grows upwards.
    const float u0 = (float)index * 0.25f, u1 = u0 + 0.25f, v0 = row ? 0.5f : 0, v1 = v0 + 0.5f;
    const MapVertexUv vertices[4] = {
        {-16, -16, 0, u0, v1}, {-16, 16, 0, u0, v0}, {16, -16, 0, u1, v1}, {16, 16, 0, u1, v0}};
    static const uint16_t indices[6] = {0, 1, 2, 2, 1, 3};
    return GrGeosetCreate(4, GR_VERTEX_XYZ_UV, vertices, 6, indices, 0);
}

} // namespace

MapFlagLayer::MapFlagLayer(MapCamera* camera) : MapLayer(camera) {
    // Why one texture for the four icons: each icon's texture coordinates pick its cell of the art.
    HGrTexture art = GrTextureCreateFromFile(UiArtPath(MAP_FLAG_ART).text, 0);
    HGrMaterial material = MlMaterial(art, 7);
    for (unsigned i = 0; i < MAP_FLAGS; ++i) {
        HGrGeoset icon = FlagIcon(i, 0);
        // Each flag starts without a point and hidden; SetFlag below makes it visible once there
        // is a point to show.
        flags[i] = {MapPointUnset(), GrModelCreate(1, &icon, &material, nullptr, nullptr), 0};
        GrModelSetVisible(flags[i].icon, 0);
        HandleClose(icon);
    }
    HandleClose(material);
    HandleClose(art);
    const GmMapCalls& calls = GmMapCallsGet();
    // Index 0 is the party's flag and 1 to 3 are the heroes', so hero numbers passed to heroFlag
    // are one lower than the flag index.
    SetFlag(0, calls.partyFlag());
    for (unsigned i = 1; i < MAP_FLAGS; ++i) {
        MathVec2 p = MapPointUnset();
        calls.heroFlag(i - 1, &p);
        SetFlag(i, p);
    }
}

MapFlagLayer::~MapFlagLayer() {
    for (Flag& f : flags) HandleCloseIfValid(f.icon);
}

void MapFlagLayer::SetFlag(unsigned index, MathVec2 point) {
    Flag& f = flags[index];
    f.point = point;
    // A point that is not finite only hides the icon. Its row and geometry stay as they were,
    // which does no harm since the next finite point replaces both.
    if (std::isinf(point.x) || std::isinf(point.y) || std::isnan(point.x) || std::isnan(point.y)) {
        GrModelSetVisible(f.icon, 0);
        return;
    }
    // Made visible before Place runs, because Place can hide a flag that has no point on this map
    // but does not show one again.
    GrModelSetVisible(f.icon, 1);
    const GmMapCalls& calls = GmMapCallsGet();
    unsigned row = 0, iterator = 0;
    CharCliMarker m;
    // Stops at the first shown marker that is near. Distances are squared world units: offsets 300
    // and 200 give 130000, below 147456, so row 1; 300 and 300 give 180000, so row 0.
    while (!row && calls.enumMarkers(&iterator, &m)) {
        MathVec2 mapPoint = MapPointUnset();
        MapWorldToMapPoint(&mapPoint, m_camera->rect, {m.position.x, m.position.y});
        if (!MapMarkerIsShown(m.value6, mapPoint)) continue;
        const float dx = m.position.x - point.x, dy = m.position.y - point.y;
        if (dx * dx + dy * dy < MAP_FLAG_NEAR_SQUARED) row = 1;
    }
    f.row = row;
    // The row is baked into the quad's texture coordinates, so a change of row needs new geometry.
    HGrGeoset icon = FlagIcon(index, row);
    GrModelSetGeosets(f.icon, 1, &icon);
    HandleClose(icon);
    Place(index);
}

void MapFlagLayer::Place(unsigned index) {
    Flag& f = flags[index];
    MathVec2 p;
    if (!MapWorldToMapPoint(&p, m_camera->rect, f.point)) {
        GrModelSetVisible(f.icon, 0);
        return;
    }
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    const MathVec3 at = {p.x, -p.y, 0};
    GrTransformTranslate(GR_TRANSFORM_WORLD, &at);
    // Cancels the camera's zoom so the flag keeps its size in the window: at zoom 2 the 16 unit
    // half side becomes 8 map units. The quad is centred on its origin, so the flag's point stays
    // put.
    const float scale = 1 / m_camera->Zoom();
    const MathVec3 s = {scale, scale, scale};
    GrTransformScale(GR_TRANSFORM_WORLD, &s);
    GrModelSetTransform(f.icon, 0);
}

void MapFlagLayer::UiMessage(uint32_t id, const void* record) {
    if (!record) return;
    if (id == MAP_UI_PARTY_FLAG) {
        const float* p = (const float*)record;
        SetFlag(0, {p[0], p[1]});
    } else if (id == MAP_UI_HERO_FLAG) {
        const MapUiHeroFlag& h = *(const MapUiHeroFlag*)record;
        const GmMapCalls& calls = GmMapCallsGet();
        uint32_t index = calls.heroIndex(h.agent);
        // Index 0 would overwrite the party's flag, so an agent without a hero index gets the
        // place after the known heroes: with 2 heroes, flag 3. With 3 heroes the result is 4,
        // which the test below refuses.
        if (!index) index = calls.heroCount() + 1;
        if (index < MAP_FLAGS) SetFlag(index, {h.x, h.y});
    }
}

// Only the scale depends on zoom, so the row and geometry are kept. Flags without a finite point
// are skipped because there is nothing to place.
void MapFlagLayer::ZoomChanged() {
    for (unsigned i = 0; i < MAP_FLAGS; ++i)
        if (std::isfinite(flags[i].point.x) && std::isfinite(flags[i].point.y)) Place(i);
}

void MapFlagLayer::Draw(HGrDevice device) {
    HGrModel models[MAP_FLAGS];
    for (unsigned i = 0; i < MAP_FLAGS; ++i) models[i] = flags[i].icon;
    DrawModels(m_camera, device, MAP_FLAGS, models);
}

// ---- Observer's agent dots

namespace {

struct AgentGroup {
    uint32_t mask;
    uint32_t style; // 0x1 colour halved, 0x2 the right half of the dot art
};
// Dots are added in this order, and the limit in Update cuts from the end, so the later groups
// lose dots first.
constexpr AgentGroup ML_GROUPS[MAP_AGENT_GROUPS] = {
    {0xfc0008, 1}, {0x140900, 1}, {0x40001, 1}, {0x1f8d0, 2}, {0x1f808, 0}, {0x5f900, 0}, {0x801, 0},
};
constexpr uint32_t ML_AGENT_FVF = 0x109;
constexpr float ML_DOT_V = 0.484375f;

struct DotVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
// Update copies whole vertices as raw bytes into the dynaset, so padding or a changed field would
// break the layout.
static_assert(sizeof(DotVertex) == 24);

HGrMaterial SortedMaterial(uint32_t art, uint32_t sort) {
    HGrTexture texture = GrTextureCreateFromFile(UiArtPath(art).text, 0);
    const uint32_t op = 7;
    HGrMaterial material =
        GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, ML_MATERIAL_FLAGS, sort);
    HandleClose(texture);
    return material;
}

} // namespace

MapAgentLayer::MapAgentLayer(MapCamera* camera) : MapLayer(camera) {
    HGrMaterial dotMaterial = SortedMaterial(MAP_AGENT_DOT_ART, 10);
    dynaset = GrDynasetCreate(ML_AGENT_FVF, 0);
    // The dynaset itself serves as the model's geometry, so Update can refill the vertices without
    // building a new model.
    HGrGeoset geometry = HandleCast<HGrGeoset>((HHandle)dynaset);
    model = GrModelCreate(1, &geometry, &dotMaterial, nullptr, nullptr);
    GrModelSetCategory(model, 6);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    HandleClose(dotMaterial);
    HGrMaterial highlightMaterial = SortedMaterial(MAP_AGENT_HIGHLIGHT_ART, 11);
    const MathRect unit = {-0.5f, -0.5f, 0.5f, 0.5f};
    highlight = GrBuildModelRect(&unit, 0, 1, highlightMaterial);
    GrModelSetCategory(highlight, 6);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrTransformScaleUniform(GR_TRANSFORM_WORLD, 7);
    GrModelSetTransform(highlight, 0);
    // Colour 0 keeps the highlight unseen until Update finds the focus agent among the dots.
    const uint32_t clear = 0;
    GrModelSetColor(highlight, &clear);
    GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
    const MathVec3 half = {0.5f, 0.5f, 1}, none = {0, 0, 0};
    GrTransformScaleOffset(GR_TRANSFORM_TEXTURE, &half, &none);
    GrModelSetTextureTransform(highlight, 0);
    HandleClose(highlightMaterial);
}

MapAgentLayer::~MapAgentLayer() {
    HandleCloseIfValid(model);
    HandleCloseIfValid(highlight);
    if (dynaset) HandleClose(dynaset);
}

void MapAgentLayer::Update(float) {
    const GmMapCalls& calls = GmMapCallsGet();
    // Half a dot's side in map units, constant in the window: 7 at zoom 1 and 2 at zoom 3.5.
    // AgentAt uses the same value as its hit radius.
    const float r = 7 / m_camera->Zoom();
    bounds = {0, 0, 0, 0};
    focus = calls.focusAgent();
    // Reset on each update, so that a focus agent which no longer has a dot does not leave its
    // highlight behind.
    highlightColor = 0;
    GrModelSetColor(highlight, &highlightColor);
    agents.clear();
    points.clear();
    dots.clear();
    std::vector<DotVertex> vertices;
    std::vector<uint16_t> indices;
    bool first = true;
    for (const AgentGroup& group : ML_GROUPS) {
        scratch.Clear();
        calls.enumAgents(group.mask, &scratch);
        for (unsigned i = 0; i < scratch.Count(); ++i) {
            // Why a limit: one dynaset of 16-bit indices holds 16,383 dots.
            if (vertices.size() + 4 > 65535) break;
            const uint32_t agent = scratch[i];
            MathVec2 p;
            if (!MapWorldToMapPoint(&p, m_camera->rect, calls.agentPoint(agent))) continue;
            uint32_t colour = calls.agentColor(agent);
            // Halves red, green and blue but keeps alpha; the mask removes bits shifted in from
            // the neighbouring channel. 0xFF804020 becomes 0xFF402010.
            if (group.style & 1) colour = (colour & 0xFF000000) | (colour >> 1 & 0x7F7F7F);
            const float u0 = group.style & 2 ? 0.5f : 0, u1 = u0 + 0.5f;
            const uint16_t n = (uint16_t)vertices.size();
            vertices.push_back({p.x - r, -p.y + r, 0, colour, u0, 0});
            vertices.push_back({p.x + r, -p.y + r, 0, colour, u1, 0});
            vertices.push_back({p.x - r, -p.y - r, 0, colour, u0, ML_DOT_V});
            vertices.push_back({p.x + r, -p.y - r, 0, colour, u1, ML_DOT_V});
            const uint16_t quad[6] = {n,
                                      (uint16_t)(n + 1),
                                      (uint16_t)(n + 2),
                                      (uint16_t)(n + 2),
                                      (uint16_t)(n + 1),
                                      (uint16_t)(n + 3)};
            indices.insert(indices.end(), quad, quad + 6);
            agents.push_back(agent);
            points.push_back(p);
            // The first dot starts the rectangle; growing it from zero would wrongly take in the
            // map's origin. It stays in map units, y down.
            bounds = first ? MathRect{p.x, p.y, p.x, p.y}
                           : MathRect{std::min(bounds.x0, p.x), std::min(bounds.y0, p.y),
                                      std::max(bounds.x1, p.x), std::max(bounds.y1, p.y)};
            first = false;
            if (agent == focus) {
                GrTransformSetIdentity(GR_TRANSFORM_WORLD);
                const MathVec3 at = {p.x, -p.y, 0};
                GrTransformTranslate(GR_TRANSFORM_WORLD, &at);
                // The unit quad becomes 3 * r wide against a dot's 2 * r: 21 to 14 at zoom 1.
                GrTransformScaleUniform(GR_TRANSFORM_WORLD, 3 * r);
                GrModelSetTransform(highlight, 0);
                GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
                // Shifts the texture by the dot's own u0, so the highlight comes from the same
                // half of its art as the dot.
                const MathVec3 half = {0.5f, 0.5f, 1}, offset = {u0, 0, 0};
                GrTransformScaleOffset(GR_TRANSFORM_TEXTURE, &half, &offset);
                GrModelSetTextureTransform(highlight, 0);
                highlightColor = 0xFFFFFF00;
                GrModelSetColor(highlight, &highlightColor);
            }
        }
    }
    for (const DotVertex& v : vertices) {
        float colour;
        // Copies the bits of the colour; a numeric conversion to float would alter them.
        memcpy(&colour, &v.colour, 4);
        dots.insert(dots.end(), {v.x, v.y, colour, v.u, v.v});
    }
    void* target = GrDynasetLockVertices(dynaset, (unsigned)vertices.size());
    if (!vertices.empty()) memcpy(target, vertices.data(), vertices.size() * sizeof(DotVertex));
    // Flips the bounds into model space and widens them by half a dot: y 10 to 50 with r 7 gives
    // -57 to -3.
    const MathVec3 boxMin = {bounds.x0 - r, -bounds.y1 - r, 0}, boxMax = {bounds.x1 + r, -bounds.y0 + r, 0};
    GrDynasetUnlockVertices(dynaset, &boxMin, &boxMax);
    GrDynasetSetIndices(dynaset, (unsigned)indices.size(), indices.data());
}

// Searches the points of the last update, so validity is asked again here in case an agent has
// gone since. The distance must be strictly below the radius, and on a tie the earlier dot wins.
// At zoom 2 the radius is 3.5: offsets 3 and 1 hit (10 < 12.25), 3 and 2 miss (13).
uint32_t MapAgentLayer::AgentAt(MathVec2 point) const {
    const float r = 7 / m_camera->Zoom();
    uint32_t best = 0;
    float bestD2 = r * r;
    for (size_t i = 0; i < agents.size(); ++i) {
        const float dx = points[i].x - point.x, dy = points[i].y - point.y, d2 = dx * dx + dy * dy;
        if (d2 < bestD2 && GmMapCallsGet().agentValid(agents[i])) {
            bestD2 = d2;
            best = agents[i];
        }
    }
    return best;
}

unsigned MapAgentLayer::MouseDown(const MapLayerMouse& mouse) {
    const uint32_t agent = AgentAt(m_camera->WindowToMap(mouse.normalised));
    if (!agent) return 0;
    // Set before the selection, so it is in place even if the focus message arrives during that
    // call. UiMessage uses it up once, which keeps the map still when the agent was picked on it.
    skipRecentre = true;
    GmMapCallsGet().selectAgent(mouse.flags & 1 ? 3 : 6, agent);
    return 1;
}

void MapAgentLayer::MouseMove(const MapLayerMouse& mouse) {
    const uint32_t agent = AgentAt(m_camera->WindowToMap(mouse.normalised));
    // The tooltip is touched only when the dot under the mouse changes, not on every move.
    if (agent == hovered) return;
    hovered = agent;
    const GmMapCalls& calls = GmMapCallsGet();
    const wchar* name = agent ? calls.agentName(agent) : nullptr;
    // Maps -1..1 to the window's size and shifts the tooltip off the pointer: the centre of a 400
    // x 300 window gives (232, 118).
    const MathVec2 pixel = {(mouse.normalised.x + 1) * 0.5f * m_camera->width + 32,
                            (mouse.normalised.y + 1) * 0.5f * m_camera->height - 32};
    calls.setTooltip(m_camera->frame, name, pixel);
}

void MapAgentLayer::UiMessage(uint32_t id, const void*) {
    if (id != MAP_UI_FOCUS_CHANGED) return;
    if (skipRecentre) {
        skipRecentre = false;
        return;
    }
    // A focus change from elsewhere lets the camera glide to the follow point instead of jumping.
    m_camera->SetCentre(m_camera->GetFollowPoint(), false);
}

void MapAgentLayer::Draw(HGrDevice device) {
    HGrModel models[2] = {model, highlight};
    DrawModels(m_camera, device, 2, models);
}
