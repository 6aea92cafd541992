// MapMarkerLayer.cpp: the map window's marker layer: slots and pages of marker icons, their visibility by
// exploration, the per-page geosets, the highlight of the active marker and the marker click.
#include "Vq/Ui/Game/Map/MapLayer.h"

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrProcGeo.h"
#include "Vq/Ui/Game/Map/GmMap.h"
#include "Vq/Ui/Game/Map/GmMapExplore.h"
#include "Vq/Ui/Game/Map/GmMapFrontier.h"
#include "Vq/Ui/Game/Map/GmMapGeometry.h"
#include "Vq/Ui/Game/Map/GmMapLocal.h"
#include "Vq/Ui/Game/Map/MapCamera.h"
#include "Vq/Ui/UiArt.h"

#include <cmath>

namespace {

// Keeps one lasting slot per marker id and packs the icons into shared page textures, so that a
// page of markers draws as one submodel. SetMarker records a marker's visibility and icon and
// drops its page's geoset when that geometry is out of date. Update rebuilds dropped geosets, and
// the whole model when a page was added, so it has to run between a change and the next Draw.
// Mouse handling looks up marker positions afresh, while the drawn quads keep those of the last
// rebuild.
constexpr uint32_t MML_TEXTURE_FLAGS = 112;
// 128 / 32 gives 4 cells a side, thus the 16 icons of a page. The masks and shifts by 2 bits on
// slot codes depend on this.
constexpr unsigned MML_PAGE = 128, MML_CELL = 32;
constexpr unsigned MML_CATEGORY = 6;
constexpr uint32_t MML_MATERIAL_FLAGS = 0x20003E0;

HGrMaterial Material(HGrTexture texture, uint32_t op) {
    return GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, MML_MATERIAL_FLAGS, 0);
}

} // namespace

bool MapMarkerIsShown(uint32_t flags, MathVec2 mapPoint) {
    return (flags & 1) || GmMapIsFullyRevealed() || MapIsExplored(mapPoint);
}

MapMarkerLayer::MapMarkerLayer(MapCamera* camera) : MapLayer(camera) {
    HGrTexture texture = GrTextureCreateFromFile(UiArtPath(MAP_MARKER_HIGHLIGHT_ART).text, 0);
    HGrMaterial material = Material(texture, 4);
    const MathRect unit = {-0.5f, -0.5f, 0.5f, 0.5f};
    highlight = GrBuildModelRect(&unit, 0, 1, material);
    GrModelSetCategory(highlight, MML_CATEGORY);
    HandleClose(material);
    HandleClose(texture);
    // Runs the exploration message once by hand to take in the markers that already exist; that
    // branch does not read the record.
    UiMessage(MAP_UI_EXPLORED, nullptr);
}

MapMarkerLayer::~MapMarkerLayer() {
    for (Page& p : pages) {
        HandleCloseIfValid(p.geoset);
        // Each page receives its material and texture when it is created, but its geoset may be
        // null while a rebuild is pending.
        HandleClose(p.material);
        HandleClose(p.texture);
    }
    HandleCloseIfValid(model);
    HandleCloseIfValid(highlight);
}

// False means the marker is unknown or has no point on this map. Callers either test the result or
// preset the point.
bool MapMarkerLayer::MapPointOf(uint32_t markerId, MathVec2* point) const {
    CharCliMarker m;
    if (!GmMapCallsGet().getMarker(markerId, &m)) return false;
    return MapWorldToMapPoint(point, m_camera->rect, {m.position.x, m.position.y});
}

// A null geoset is the request to rebuild, and it covers all icons of the page. The code must
// belong to a page that already exists.
void MapMarkerLayer::ReleaseGeoset(uint32_t code) {
    Page& page = pages[code / MARKER_PAGE_IMAGE_COUNT];
    if (page.geoset) HandleClose(page.geoset);
    page.geoset = nullptr;
}

void MapMarkerLayer::SetMarker(uint32_t id) {
    // Why a limit: the ids come from the server and size the table.
    if (!id || id >= MAP_MARKER_ID_LIMIT) {
        LogMsg(LOG_ERROR, "MapMarkerLayerSetMarker: marker id %u refused (0 or %u and above)", id,
               MAP_MARKER_ID_LIMIT);
        return;
    }
    // The id is the index, so id 5 needs 6 entries. The reference to the slot is taken after the
    // resize, which may move the table.
    if (slots.size() <= id) slots.resize((size_t)id + 1, Slot{0, 0, 0});
    Slot& slot = slots[id];
    CharCliMarker marker;
    if (!GmMapCallsGet().getMarker(id, &marker)) {
        // A marker that has gone is hidden but keeps its slot and code, so it returns to the same
        // cell if it comes back.
        if (slot.markerId) {
            slot.shown = 0;
            ReleaseGeoset(slot.code);
        }
        return;
    }
    MathVec2 point = MapPointUnset();
    MapWorldToMapPoint(&point, m_camera->rect, {marker.position.x, marker.position.y});
    const uint32_t shown = MapMarkerIsShown(marker.value6, point) ? 1 : 0;
    if (slot.markerId) {
        if (shown != slot.shown) {
            slot.shown = shown;
            ReleaseGeoset(slot.code);
        }
    } else {
        // Codes 0, 16, 32 and so on open a new page. The model then has too few submodels and must
        // be made anew.
        if (nextCode % MARKER_PAGE_IMAGE_COUNT == 0) {
            const GrImageDims dims = {MML_PAGE, MML_PAGE};
            Page page = {nullptr, nullptr, GrTextureCreateEmpty(0, &dims, 0, MML_TEXTURE_FLAGS)};
            page.material = Material(page.texture, 7);
            pages.push_back(page);
            modelDirty = true;
        }
        slot = {id, nextCode++, shown};
        // A new icon on a page already built needs its quad added, so that page's geoset is
        // dropped as well.
        ReleaseGeoset(slot.code);
    }
    if (!marker.value7) return;
    HGrTexture icon = GrTextureCreateFromFile(UiArtPath(marker.value7).text, MML_TEXTURE_FLAGS);
    // Tinted before the copy, so that the colour touches this icon alone and not its neighbours on
    // the page.
    if (marker.value5) GmMapCallsGet().tintTexture(icon, marker.value5);
    const uint32_t k = slot.code;
    // Code 22 lies on page 22 / 16 = 1, column 22 & 3 = 2 and row (22 >> 2) & 3 = 1, so it is
    // copied to pixel (64, 32).
    const GrPixel cell = {(int32_t)((k & 3) * MML_CELL), (int32_t)(((k >> 2) & 3) * MML_CELL)};
    GrTextureCopy(pages[k / MARKER_PAGE_IMAGE_COUNT].texture, &cell, icon, 0);
    HandleClose(icon);
}

void MapMarkerLayer::Update(float) {
    bool missing = false;
    for (const Page& p : pages) missing |= p.geoset == nullptr;
    const float zoom = m_camera->Zoom();
    if (missing) {
        std::vector<std::vector<GmMapRibbonVertex>> vertices(pages.size());
        // Dividing by zoom keeps icons the same size in the window: half a side is 16 map units at
        // zoom 1 and 8 at zoom 2. ZoomChanged drops the geosets because this size is baked into
        // them.
        const float half = 16 / zoom;
        for (const Slot& slot : slots) {
            if (!slot.markerId) continue;
            MathVec2 p = MapPointUnset();
            MapPointOf(slot.markerId, &p);
            // Why: a marker without a point on this map (none loaded) is drawn nowhere rather than at
            // infinity.
            if (MapPointIsUnset(p)) p = {0, 0};
            // A hidden marker keeps its quad but with zero alpha, so each page has one quad per
            // slot whatever is shown.
            const uint32_t colour = slot.shown ? 0xFFFFFFFF : 0x00FFFFFF;
            // The same cell as in SetMarker, as a fraction of the page: code 22 gives u 0.5 to
            // 0.75 and v 0.25 to 0.5.
            const float u0 = (float)((slot.code & 3) * MML_CELL) / MML_PAGE,
                        v0 = (float)(((slot.code >> 2) & 3) * MML_CELL) / MML_PAGE;
            const float u1 = u0 + (float)MML_CELL / MML_PAGE, v1 = v0 + (float)MML_CELL / MML_PAGE;
            std::vector<GmMapRibbonVertex>& list = vertices[slot.code / MARKER_PAGE_IMAGE_COUNT];
            list.push_back({p.x - half, -p.y + half, 0, colour, u0, v0});
            list.push_back({p.x + half, -p.y + half, 0, colour, u1, v0});
            list.push_back({p.x - half, -p.y - half, 0, colour, u0, v1});
            list.push_back({p.x + half, -p.y - half, 0, colour, u1, v1});
        }
        for (size_t i = 0; i < pages.size(); ++i) {
            Page& page = pages[i];
            if (page.geoset) continue;
            std::vector<uint16_t> indices;
            // A page has at most 16 quads, thus 64 vertices, which 16-bit indices hold easily.
            for (uint16_t n = 0; n < vertices[i].size(); n += 4) {
                const uint16_t quad[6] = {n,
                                          (uint16_t)(n + 1),
                                          (uint16_t)(n + 2),
                                          (uint16_t)(n + 2),
                                          (uint16_t)(n + 1),
                                          (uint16_t)(n + 3)};
                indices.insert(indices.end(), quad, quad + 6);
            }
            page.geoset = GrGeosetCreate((unsigned)vertices[i].size(), GM_MAP_FRONTIER_FVF,
                                         vertices[i].data(), (unsigned)indices.size(), indices.data(), 0);
            // With the set of pages unchanged, the new geoset is swapped into the existing model;
            // otherwise the rebuild below picks it up.
            if (!modelDirty && model) GrModelSetSubmodelGeoset(model, (unsigned)i, page.geoset);
        }
    }
    // Comes after the geoset pass, so no page handed to the new model still has a null geoset.
    if (modelDirty && !pages.empty()) {
        std::vector<HGrGeoset> geosets;
        std::vector<HGrMaterial> materials;
        for (const Page& p : pages) {
            geosets.push_back(p.geoset);
            materials.push_back(p.material);
        }
        HandleCloseIfValid(model);
        model = GrModelCreate((unsigned)pages.size(), geosets.data(), materials.data(), nullptr, nullptr);
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        GrModelSetTransform(model, 0);
        GrModelSetCategory(model, MML_CATEGORY);
        modelDirty = false;
    }
    const uint32_t active = GmMapCallsGet().activeMarker();
    MathVec2 p;
    if (active && MapPointOf(active, &p)) {
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        const MathVec3 at = {p.x, -p.y, 0};
        GrTransformTranslate(GR_TRANSFORM_WORLD, &at);
        // The unit quad grows to 32 / zoom, the full side of an icon, so the highlight matches the
        // marker beneath it.
        GrTransformScaleUniform(GR_TRANSFORM_WORLD, 32 / zoom);
        GrModelSetTransform(highlight, 0);
    }
}

uint32_t MapMarkerLayer::MarkerAt(MathVec2 point) const {
    // Slightly less than half an icon's side, 13 against 16 at zoom 1. Hidden markers are skipped,
    // so the mouse cannot reveal them.
    const float r = 13 / m_camera->Zoom();
    uint32_t best = 0;
    float bestD2 = r * r;
    for (const Slot& slot : slots) {
        MathVec2 p;
        if (!slot.markerId || !slot.shown || !MapPointOf(slot.markerId, &p)) continue;
        const float dx = p.x - point.x, dy = p.y - point.y, d2 = dx * dx + dy * dy;
        if (d2 < bestD2) {
            bestD2 = d2;
            best = slot.markerId;
        }
    }
    return best;
}

unsigned MapMarkerLayer::MouseDown(const MapLayerMouse& mouse) {
    const uint32_t id = MarkerAt(m_camera->WindowToMap(mouse.normalised));
    if (!id) return 0;
    // Only an observer's click is sent on, but a click on a marker counts as taken for everyone.
    if (GmMapCallsGet().isObserver()) GmMapCallsGet().sendMarkerClick(id);
    return 1;
}

void MapMarkerLayer::MouseMove(const MapLayerMouse& mouse) {
    const uint32_t id = MarkerAt(m_camera->WindowToMap(mouse.normalised));
    if (id == hovered) return;
    hovered = id;
    CharCliMarker marker;
    const GmMapCalls& calls = GmMapCallsGet();
    // Leaving all markers, a marker that is gone and one without text all end in the branch that
    // clears the tooltip.
    if (id && calls.getMarker(id, &marker) && marker.text) {
        const MathVec2 pixel = {(mouse.normalised.x + 1) * 0.5f * m_camera->width + 32,
                                (mouse.normalised.y + 1) * 0.5f * m_camera->height - 32};
        calls.setTooltip(m_camera->frame, marker.text, pixel);
    } else {
        calls.setTooltip(m_camera->frame, nullptr, {0, 0});
    }
}

void MapMarkerLayer::UiMessage(uint32_t id, const void* record) {
    if (id == MAP_UI_EXPLORED) {
        unsigned iterator = 0;
        CharCliMarker m;
        // Ids are gathered first, so the enumeration is finished before SetMarker starts changing
        // slots and pages.
        std::vector<uint32_t> ids;
        while (GmMapCallsGet().enumMarkers(&iterator, &m)) ids.push_back(m.markerId);
        for (uint32_t marker : ids) SetMarker(marker);
    } else if (id == MAP_UI_MARKER && record) {
        SetMarker(*(const uint32_t*)record);
    }
}

void MapMarkerLayer::ZoomChanged() {
    for (Page& p : pages) {
        HandleCloseIfValid(p.geoset);
        p.geoset = nullptr;
    }
}

void MapMarkerLayer::Draw(HGrDevice device) {
    if (!model) return;
    m_camera->Apply();
    HGrModel models[2] = {model, highlight};
    // The highlight keeps its last transform when no marker is active, so it is left out of the
    // draw by the count.
    const unsigned count = GmMapCallsGet().activeMarker() ? 2 : 1;
    GrModelsSetCamera(count, models);
    GrDeviceDrawModels(device, count, models, 0);
}
