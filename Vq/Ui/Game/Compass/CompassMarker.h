// CompassMarker.h: the character module's map markers on the compass: each shown where the player explored
// the world map (or always, or on a revealed map), fading towards the centre and the rim, held on the rim
// beyond the range, opaque while a dragged flag hovers it. Icons are drawn once into 128 x 128 atlas pages of
// 16 cells, so that the markers of a page draw as one model. The game thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/RtlMath.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrGeoset.h"
#include "Vq/Char/Cli/ChCliMap.h"

#include <cstdint>

constexpr uint32_t COMPASS_MARKER_FLAG_ALWAYS = 0x1;  // shown in unexplored areas too
constexpr uint32_t COMPASS_MARKER_FLAG_COMPASS = 0x2; // shown on the compass at all
constexpr uint32_t COMPASS_MARKER_INDEX_LIMIT = 1024; // marker indexes the compass takes
constexpr unsigned COMPASS_MARKER_PAGE_CELLS = 16;
constexpr unsigned COMPASS_MARKER_CELL = 32; // texels of a cell's side
constexpr uint32_t COMPASS_MARKER_NO_CELL = 0xFFFFFFFF;

// Exploration blocks are 96 world units; a grid cell is 32 x 32 blocks.
struct CompassGridRect {
    uint32_t x0, y0, x1, y1;
};
// The exploration grid rect of the current map: the whole map on a revealed map, else the mission's
// world-map rectangle (outpost or game); all zero without a mission.
CompassGridRect CompassMarkerGridRect();
// Whether marker shows by the rules of the explored-block bits (grid: CompassMarkerGridRect).
bool CompassMarkerIsVisible(const CompassGridRect& grid, const CharCliMarker& marker);
// The colour of a marker at offset distance (in compass radii of 1 = COMPASS_RANGE x COMPASS_RADIUS units):
// opaque white when hovered, else white with the fading alpha.
uint32_t CompassMarkerColour(float distance, bool hovered);

// One quad corner as the marker pages draw it; 24 bytes.
struct CompassMarkerVertex {
    float x, y, z;
    uint32_t colour;
    float u, v;
};
static_assert(sizeof(CompassMarkerVertex) == 24);

class CompassMarker {
public:
    explicit CompassMarker(const MathRect& rect); // every marker the module knows goes through SetMarker
    ~CompassMarker();
    CompassMarker(const CompassMarker&) = delete;
    CompassMarker& operator=(const CompassMarker&) = delete;

    void Layout(const MathRect& rect) { m_rect = rect; }
    void AddContent(uint32_t frame);
    // A marker set or changed (UI_MSG_MARKER_CHANGED): its record is read again; an index of
    // COMPASS_MARKER_INDEX_LIMIT or more is logged at Error and dropped.
    void OnMarkerChanged(uint32_t markerIndex);
    void SetMarker(const CharCliMarker& marker);
    // The explored area changed: every entry's visibility again.
    void RefreshVisibility();
    void SetHover(uint32_t markerId) { m_hovered = markerId; }
    // The nearest visible marker within 3/64 of the width of a compass point, and its point; 0 when none.
    uint32_t HitTest(MathVec2 point, MathVec2* markerPoint) const;
    // The visible marker nearest a world point within 3/64 of the compass; 0 when none.
    uint32_t FindNear(MathVec2 world) const;
    // Writes this frame's quads for centre and rotation r.
    void BuildQuads(MathVec2 centre, MathVec2 r);

    // What the tests read.
    unsigned PageCount() const { return m_pages.Count(); }
    unsigned QuadCount(unsigned page) const { return m_quadCounts[page]; }
    const CompassMarkerVertex& Vertex(unsigned page, unsigned i) const { return m_lastVertices[page][i]; }
    uint32_t Cell(uint32_t markerIndex) const;
    bool Visible(uint32_t markerIndex) const;
    const CompassGridRect& Grid() const { return m_grid; }

private:
    struct Entry {
        uint32_t id;
        int32_t visible;
        uint32_t cell;
        float x, y;
    };
    struct Page {
        HGrDynaset dynaset;
        HGrModel model;
        HGrTexture texture;
    };
    void AddPage();
    void DrawIcon(uint32_t cell, const CharCliMarker& marker);

    MathRect m_rect;
    CompassGridRect m_grid;
    TArray<Entry> m_entries;
    TArray<Page> m_pages;
    TArray<TArray<CompassMarkerVertex>> m_vertices;     // collected this frame, per page
    TArray<TArray<CompassMarkerVertex>> m_lastVertices; // written last frame, per page
    TArray<unsigned> m_quadCounts;
    uint32_t m_nextCell = 0;
    uint32_t m_hovered = 0;
};
