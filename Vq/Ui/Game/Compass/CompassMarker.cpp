// CompassMarker.cpp: the markers on the compass: visibility by the explored-block bits, atlas cells drawn
// once per marker change, the per-frame quads with their fading alpha, and the hit tests of a compass point
// and a world point.
#include "Vq/Ui/Game/Compass/CompassMarker.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/GrModel.h"
#include "Vq/Const/ConstChar.h"
#include "Vq/Ui/Game/Compass/CompassLocal.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Turns marker records from the character module into textured quads. SetMarker is the way in for
// the constructor and for OnMarkerChanged: it stores visibility in an entry indexed by marker id
// and, for a compass marker, reserves an atlas cell and draws the icon there. BuildQuads then runs
// per frame, reading positions afresh, writing vertices to the pages and leaving the resulting
// points in the entries. HitTest works on those stored points, so it finds nothing until
// BuildQuads has run, while FindNear works on world positions and does not depend on it.
constexpr uint32_t CMK_FVF = 0x109;
constexpr uint32_t CMK_MATERIAL_FLAGS = 0x020003E0;
constexpr uint32_t CMK_TEXTURE_FLAGS = 0x70;
constexpr unsigned CMK_CATEGORY = 6;
constexpr unsigned CMK_PAGE_TEXELS = 128;
// The square of 3/64 (0.046875), so hit tests can compare squared distances without a root.
constexpr float CMK_HIT_SQ = 0.0021972656f;
constexpr float CMK_FADE_IN = 0.1015625f;  // below: fading towards the centre
constexpr float CMK_FADE_RIM = 0.328125f;  // above: fading up towards the rim

// Negative input and NaN both give -1, which the caller's cx >= 0 and cy >= 0 tests then reject
// before anything is cast to unsigned.
float CmkFloorUnsigned(float v) {
    return v >= 0 ? std::floor(v) : -1.0f;
}

} // namespace

CompassGridRect CompassMarkerGridRect() {
    const CompassCalls& calls = CompassCallsGet();
    if (calls.mapRevealed()) {
        if (!calls.mapLoaded()) return {0, 0, 0, 0};
        MathRect map;
        calls.mapRect(&map);
        const float w = (map.x1 - map.x0) / 96.0f, h = (map.y1 - map.y0) / 96.0f;
        // Non-finite and non-positive sizes become 0, and the cap of 2^24 keeps the float within
        // what uint32_t can hold. A map 6144 units wide gives 64 blocks.
        const auto whole = [](float v) { return std::isfinite(v) && v > 0 ? (uint32_t)std::fmin(v, 1 << 24) : 0u; };
        return {0, 0, whole(w), whole(h)};
    }
    const ConstMissionClientData* mission = calls.missionData(calls.mission());
    if (!mission) return {0, 0, 0, 0};
    const ConstMissionRect& r = calls.mapKind() == CONST_MAP_KIND_OUTPOST ? mission->rect1 : mission->rect2;
    return {r.left, r.top, r.right, r.bottom};
}

// The order of the tests matters: without the compass flag nothing else can show the marker, and
// the exploration bits decide only when the always flag, a revealed map and an empty grid (dims[0]
// of 0) have not already settled it.
bool CompassMarkerIsVisible(const CompassGridRect& grid, const CharCliMarker& marker) {
    const CompassCalls& calls = CompassCallsGet();
    if (!(marker.value6 & COMPASS_MARKER_FLAG_COMPASS)) return false;
    if (marker.value6 & COMPASS_MARKER_FLAG_ALWAYS) return true;
    if (calls.mapRevealed()) return true;
    const uint32_t* dims = calls.mapDims();
    if (!dims[0]) return true;
    float bx = (float)grid.x0, by = (float)grid.y0;
    // With an empty grid rect the marker's position is ignored and the block at the rect's origin
    // decides. Otherwise the position is added as an offset from the map's left and top edges; y
    // is flipped because world y grows upward and rows grow downward.
    if (grid.x0 < grid.x1 && grid.y0 < grid.y1) {
        if (!calls.mapLoaded()) return false;
        MathRect map;
        calls.mapRect(&map);
        bx += (marker.position.x - map.x0) / 96.0f;
        by += (map.y1 - marker.position.y) / 96.0f;
    }
    const float cx = CmkFloorUnsigned(bx / 32.0f), cy = CmkFloorUnsigned(by / 32.0f);
    // Why not asserted: the marker's position comes from the server; a block outside the grid (or before
    // its origin) is simply not explored.
    if (!(cx >= 0 && cy >= 0 && cx < (float)dims[0] && cy < (float)dims[1])) return false;
    // Bits are stored row by row, 32 to a word. With 10 cells per row, block (114, 64) lies in
    // cell (3, 2), which is bit 23 of word 0. The 64-bit product cannot wrap, and a bit past the
    // end of the array counts as unexplored.
    const uint64_t bit = (uint64_t)dims[0] * (uint64_t)cy + (uint64_t)cx;
    const TArray<uint32_t>* bits = calls.mapBits();
    if (bit / 32 >= bits->Count()) return false;
    return ((*bits)[(unsigned)(bit / 32)] >> (bit % 32)) & 1;
}

uint32_t CompassMarkerColour(float distance, bool hovered) {
    if (hovered) return 0xFFFFFFFF;
    // Why each test asks "greater": a distance that is not a number (a marker at a non-finite point) falls
    // through to transparent instead of converting a NaN.
    uint32_t alpha = 0;
    // The ramps meet the flat parts: 0.05078125 gives 79, CMK_FADE_IN to CMK_FADE_RIM gives 158,
    // 0.3671875 gives 174, and 0.40625 reaches 191.25, cut to 191. A marker exactly at the centre
    // has alpha 0.
    if (distance > COMPASS_RADIUS) alpha = 191;
    else if (distance > CMK_FADE_RIM)
        alpha = (uint32_t)(158.1f + (distance - CMK_FADE_RIM) / 0.078125f * 33.149994f);
    else if (distance >= CMK_FADE_IN) alpha = 158;
    else if (distance > 0) alpha = (uint32_t)(158.1f * distance / CMK_FADE_IN);
    return alpha << 24 | 0xFFFFFF;
}

// The grid rect is read once here and kept for the object's life; SetMarker and RefreshVisibility
// both test against this copy. It must be set before the loop below, which already uses it.
CompassMarker::CompassMarker(const MathRect& rect) : m_rect(rect), m_grid(CompassMarkerGridRect()) {
    m_entries.SetChunk(12);
    m_pages.SetChunk(9);
    const CompassCalls& calls = CompassCallsGet();
    unsigned iterator = 0;
    CharCliMarker marker;
    while (calls.enumMarkers(&iterator, &marker)) SetMarker(marker);
}

CompassMarker::~CompassMarker() {
    for (unsigned p = 0; p < m_pages.Count(); ++p) {
        Page& page = m_pages[p];
        HandleClose(page.dynaset);
        HandleClose(page.model);
        HandleClose(page.texture);
    }
}

// Adds the models of the pages that exist at the time of the call; a page made by a later
// SetMarker is not among them.
void CompassMarker::AddContent(uint32_t frame) {
    for (unsigned p = 0; p < m_pages.Count(); ++p) FrameContentAddModels(frame, 1, &m_pages[p].model, COMPASS_LAYER_MARKERS);
}

// When the record cannot be read the entry stays as it was; BuildQuads and HitTest read the record
// again themselves and skip the marker if that fails.
void CompassMarker::OnMarkerChanged(uint32_t markerIndex) {
    CharCliMarker marker;
    if (CompassCallsGet().getMarker(markerIndex, &marker)) SetMarker(marker);
}

void CompassMarker::SetMarker(const CharCliMarker& marker) {
    if (marker.markerId >= COMPASS_MARKER_INDEX_LIMIT) {
        LogMsg(LOG_ERROR, "CompassMarker::SetMarker: marker index %u is past the compass's %u; dropped",
               marker.markerId, COMPASS_MARKER_INDEX_LIMIT);
        return;
    }
    // Entries are indexed by marker id, so gaps are filled with blanks: a first marker of id 5
    // creates entries 0 to 5. A blank has id 0 and is invisible, and its infinite point can never
    // pass the distance test in HitTest.
    while (m_entries.Count() <= marker.markerId) {
        const float inf = std::numeric_limits<float>::infinity();
        m_entries.Add({0, 0, COMPASS_MARKER_NO_CELL, inf, inf});
    }
    Entry& entry = m_entries[marker.markerId];
    if (!entry.id) entry.id = marker.markerId;
    entry.visible = CompassMarkerIsVisible(m_grid, marker);
    // The entry is already marked invisible here. A marker that loses the compass flag keeps its
    // cell and gets the same one back when the flag returns.
    if (!(marker.value6 & COMPASS_MARKER_FLAG_COMPASS)) return;
    // Cells are handed out in sequence and never returned, one per marker id, so the index limit
    // of 1024 also bounds the atlas at 64 pages. Cell 16 is the first to need page 1.
    if (entry.cell == COMPASS_MARKER_NO_CELL) {
        entry.cell = m_nextCell++;
        while (m_pages.Count() <= entry.cell / COMPASS_MARKER_PAGE_CELLS) AddPage();
    }
    // Redrawn on every change, since the icon or its tint may differ from what the cell holds.
    DrawIcon(entry.cell, marker);
}

void CompassMarker::AddPage() {
    Page page;
    const GrImageDims dims = {CMK_PAGE_TEXELS, CMK_PAGE_TEXELS};
    page.texture = GrTextureCreateEmpty(GR_FORMAT_ARGB_8888, &dims, 0, CMK_TEXTURE_FLAGS);
    const uint32_t operation = 7, layerFlags = 0x1E2;
    HGrMaterial material =
        GrMaterialCreate(1, &page.texture, &operation, &layerFlags, nullptr, nullptr, CMK_MATERIAL_FLAGS, 11);
    // The geoset is the dynaset under another handle type, so the model draws whatever BuildQuads
    // last wrote into it.
    page.dynaset = GrDynasetCreate(CMK_FVF, 0);
    HGrGeoset geoset = HandleCast<HGrGeoset>((HHandle)page.dynaset);
    page.model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    HandleClose(material);
    GrModelSetCategory(page.model, CMK_CATEGORY);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(page.model, 0);
    m_pages.Add(page);
    // These three arrays run parallel to m_pages and must grow with it, because BuildQuads uses
    // one page index for all of them.
    m_vertices.New(1)->SetChunk(10);
    m_lastVertices.New(1);
    m_quadCounts.Add(0);
}

void CompassMarker::DrawIcon(uint32_t cell, const CharCliMarker& marker) {
    // An icon id of 0 names no file: the cell stays as it is.
    if (!marker.value7) return;
    wchar path[FILE_ID_PATH_CHARS];
    FileIdToPath(marker.value7, path);
    HGrTexture icon = GrTextureCreateFromFile(path, CMK_TEXTURE_FLAGS);
    // A failed load leaves the cell's earlier texels in place.
    if (!icon) return;
    // Tint 0 means none. The tint goes onto the loaded icon before the copy, so neighbouring cells
    // of the page are not touched.
    if (marker.value5) {
        if (marker.value5 <= COLOR_ID_LAST) CompassCallsGet().tintTexture(icon, marker.value5);
        else LogMsg(LOG_ERROR, "CompassMarker::DrawIcon: marker %u names tint %u; drawn untinted", marker.markerId,
                    marker.value5);
    }
    // Cells run left to right, four to a row: cell 22 is c = 6 on page 1, column 2 and row 1, at
    // texel (64, 32).
    const unsigned c = cell % COMPASS_MARKER_PAGE_CELLS;
    const GrPixel position = {(int32_t)(COMPASS_MARKER_CELL * (c % 4)), (int32_t)(COMPASS_MARKER_CELL * (c / 4))};
    GrTextureCopy(m_pages[cell / COMPASS_MARKER_PAGE_CELLS].texture, &position, icon, 0);
    HandleClose(icon);
}

void CompassMarker::RefreshVisibility() {
    const CompassCalls& calls = CompassCallsGet();
    for (unsigned e = 0; e < m_entries.Count(); ++e) {
        Entry& entry = m_entries[e];
        CharCliMarker marker;
        if (entry.id && calls.getMarker(entry.id, &marker)) entry.visible = CompassMarkerIsVisible(m_grid, marker);
    }
}

uint32_t CompassMarker::Cell(uint32_t markerIndex) const {
    return markerIndex < m_entries.Count() ? m_entries[markerIndex].cell : COMPASS_MARKER_NO_CELL;
}

bool CompassMarker::Visible(uint32_t markerIndex) const {
    return markerIndex < m_entries.Count() && m_entries[markerIndex].visible;
}

void CompassMarker::BuildQuads(MathVec2 centre, MathVec2 r) {
    const CompassCalls& calls = CompassCallsGet();
    const float size = std::fmin(m_rect.x1 - m_rect.x0, m_rect.y1 - m_rect.y0);
    // Half the side of a quad: at a size of 256 it is 16, so the quad is 32 wide, one unit per
    // texel of its cell.
    const float h = size * 16.0f / 256.0f;
    for (unsigned e = 0; e < m_entries.Count(); ++e) {
        Entry& entry = m_entries[e];
        CharCliMarker marker;
        if (!entry.visible || !entry.id || !calls.getMarker(entry.id, &marker)) continue;
        if (entry.cell == COMPASS_MARKER_NO_CELL) continue;
        if (!std::isfinite(marker.position.x) || !std::isfinite(marker.position.y)) continue;
        float dx = (marker.position.x - centre.x) * COMPASS_RADIUS / COMPASS_RANGE;
        float dy = (marker.position.y - centre.y) * COMPASS_RADIUS / COMPASS_RANGE;
        const float distance = std::sqrt(dx * dx + dy * dy);
        // Only the offset is pulled back to the rim. The distance keeps its true value, so the
        // colour below is still the one for a marker out of range.
        if (distance > COMPASS_RADIUS) {
            dx *= COMPASS_RADIUS / distance;
            dy *= COMPASS_RADIUS / distance;
        }
        const uint32_t colour = CompassMarkerColour(distance, entry.id == m_hovered);
        // Rotates the offset with r as (sine, cosine): (0, 1) leaves it unchanged, (1, 0) turns
        // (dx, dy) into (-dy, dx).
        const float u = r.y * dx - r.x * dy, v = r.y * dy + r.x * dx;
        const float x = (u + 0.5f) * size, y = (v + 0.5f) * size + m_rect.y0;
        // Kept for HitTest, which compares against the point where the marker was last drawn,
        // including one held on the rim.
        entry.x = x;
        entry.y = y;
        const unsigned c = entry.cell % COMPASS_MARKER_PAGE_CELLS;
        const float uL = COMPASS_MARKER_CELL * (c % 4) / (float)CMK_PAGE_TEXELS;
        const float vT = COMPASS_MARKER_CELL * (c / 4) / (float)CMK_PAGE_TEXELS;
        TArray<CompassMarkerVertex>& vertices = m_vertices[entry.cell / COMPASS_MARKER_PAGE_CELLS];
        vertices.Add({x - h, y + h, 0, colour, uL, vT});
        vertices.Add({x + h, y + h, 0, colour, uL + 0.25f, vT});
        vertices.Add({x - h, y - h, 0, colour, uL, vT + 0.25f});
        vertices.Add({x + h, y - h, 0, colour, uL + 0.25f, vT + 0.25f});
    }
    const MathVec3 low = {0, 0, 0}, high = {256, 256, 256};
    // Pages without quads are written too; otherwise they would go on showing the markers of an
    // earlier frame.
    for (unsigned p = 0; p < m_pages.Count(); ++p) {
        Page& page = m_pages[p];
        TArray<CompassMarkerVertex>& vertices = m_vertices[p];
        const unsigned count = vertices.Count();
        void* out = GrDynasetLockVertices(page.dynaset, count);
        if (count) memcpy(out, vertices.Ptr(), count * sizeof(CompassMarkerVertex));
        GrDynasetUnlockVertices(page.dynaset, &low, &high);
        const unsigned quads = count / 4;
        uint16_t* indices = GrDynasetLockIndices(page.dynaset, quads * 6);
        // Two triangles share the edge between corners 1 and 2; quad 1 becomes 4, 5, 6, 6, 5, 7. A
        // page has at most 16 quads, one per cell, so 16-bit indices suffice.
        static const uint16_t QUAD[6] = {0, 1, 2, 2, 1, 3};
        for (unsigned k = 0; k < quads; ++k)
            for (unsigned i = 0; i < 6; ++i) indices[k * 6 + i] = (uint16_t)(QUAD[i] + 4 * k);
        GrDynasetUnlockIndices(page.dynaset);
        m_quadCounts[p] = quads;
        m_lastVertices[p].Assign(vertices.Ptr(), count);
        // Emptied after the copy, so the next frame collects from nothing instead of appending to
        // this one.
        vertices.Trim(0);
    }
}

uint32_t CompassMarker::HitTest(MathVec2 point, MathVec2* markerPoint) const {
    const CompassCalls& calls = CompassCallsGet();
    const float width = m_rect.x1 - m_rect.x0;
    uint32_t best = 0;
    float bestSq = 0;
    for (unsigned e = 0; e < m_entries.Count(); ++e) {
        const Entry& entry = m_entries[e];
        CharCliMarker marker;
        if (!entry.visible || !entry.id || !calls.getMarker(entry.id, &marker)) continue;
        const float dx = entry.x - point.x, dy = entry.y - point.y;
        const float sq = (dx * dx + dy * dy) / (width * width);
        // The negated test also rejects NaN and infinity, as from a blank point or a zero width.
        // At a width of 256 the reach is 12 units. On a tie the earlier entry stays.
        if (!(sq <= CMK_HIT_SQ) || (best && sq >= bestSq)) continue;
        best = entry.id;
        bestSq = sq;
        if (markerPoint) *markerPoint = {entry.x, entry.y};
    }
    return best;
}

// Measures from current world positions, scaled as in BuildQuads but neither rotated nor held on
// the rim, so an out-of-range marker is found at its real place. On a tie the later entry wins,
// unlike in HitTest.
uint32_t CompassMarker::FindNear(MathVec2 world) const {
    const CompassCalls& calls = CompassCallsGet();
    uint32_t best = 0;
    float bestSq = 0;
    for (unsigned e = 0; e < m_entries.Count(); ++e) {
        const Entry& entry = m_entries[e];
        CharCliMarker marker;
        if (!entry.visible || !calls.getMarker(entry.id, &marker)) continue;
        const float dx = (world.x - marker.position.x) * COMPASS_RADIUS / COMPASS_RANGE;
        const float dy = (world.y - marker.position.y) * COMPASS_RADIUS / COMPASS_RANGE;
        const float sq = dx * dx + dy * dy;
        if (!(sq <= 0.002197265625f) || (best && sq > bestSq)) continue;
        best = entry.id;
        bestSq = sq;
    }
    return best;
}
