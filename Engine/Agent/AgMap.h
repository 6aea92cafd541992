// AgMap.h: a world's coarse grid of square cells over the world rectangle; every agent registers its id in
// the cells its circles touch, in two layers (0 its body circle, 1 its view circle), as a bit set per cell.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Map/Map.h"

#include <cstdint>

constexpr float AG_CELL_SIZE = 2048.0f;
constexpr unsigned AG_CELL_LINKS = 2;

// A cell rectangle: x0 <= cx < x1, y0 <= cy < y1, in signed bytes.
struct AgCellRect {
    int8_t x0, y0, x1, y1;
};
inline bool operator==(const AgCellRect& a, const AgCellRect& b) {
    return a.x0 == b.x0 && a.y0 == b.y0 && a.x1 == b.x1 && a.y1 == b.y1;
}
inline bool operator!=(const AgCellRect& a, const AgCellRect& b) {
    return !(a == b);
}

// The cells a circle touches (a circle that only touches a cell border counts that cell); not clamped.
AgCellRect AgCellRectOfCircle(const MapPoint& point, float radius);

class AgCellMap {
public:
    AgCellMap();
    ~AgCellMap();
    AgCellMap(const AgCellMap&) = delete;
    AgCellMap& operator=(const AgCellMap&) = delete;

    const AgCellRect& Dims() const { return m_dims; }
    // Resizes both layers to the rectangle; kept cells keep their bits, new cells start empty.
    void SetDims(const AgCellRect& dims);
    // Asserts that the point lies inside the map (in world units).
    void CheckPoint(const MapPoint& point) const;
    // Whether the point lies inside the map (in world units); the checked form of CheckPoint.
    bool Contains(float x, float y) const;
    void Clamp(AgCellRect* rect) const;
    void Add(unsigned link, uint32_t agent, const AgCellRect& rect);
    void Remove(unsigned link, uint32_t agent, const AgCellRect& rect);
    // Clamps newRect; when it differs from *stored, moves the agent's bit and stores it: true.
    bool Move(unsigned link, uint32_t agent, AgCellRect* stored, AgCellRect newRect);
    // Empties result, then ORs into it the bit sets of the (clamped) rectangle's cells.
    TArray<uint32_t>* Collect(TArray<uint32_t>* result, unsigned link, AgCellRect rect) const;

private:
    // Asserts a valid layer and a rectangle that is not inverted and lies inside m_dims.
    void CheckLinkRect(unsigned link, const AgCellRect& rect) const;
    TArray<uint32_t>& Cell(unsigned link, int cx, int cy);
    const TArray<uint32_t>& Cell(unsigned link, int cx, int cy) const;

    TArray<TArray<uint32_t>> m_layers[AG_CELL_LINKS];
    AgCellRect m_dims = {0, 0, 0, 0};
};

// The agent's view of the cell update: what it hands in and what it gets back.
struct AgCellUpdateIn {
    MapPoint point;      // invalid (both +infinity) when the agent has no position
    float velocity[2];   // units per second
    float bodyRadius;    // spacing / 2 + bounding radius
    float viewRadius;    // the first visibility radius, else the body radius
    uint32_t time;       // now
    bool inWorld;        // INTERNAL_FLAG_IN_WORLD
    bool invisible;      // AGENT_FLAG_INVISIBLE
};
// Registers the agent's two rectangles for the new point (out of the world: no cell) and predicts when it
// next changes cells: *timeCellEvent is that time, or 0 when none. True when either registration changed.
bool AgCellMapUpdateAgent(AgCellMap* map, uint32_t agent, const AgCellUpdateIn& in, AgCellRect* cellRect,
                          AgCellRect* viewCellRect, uint32_t* timeCellEvent);
