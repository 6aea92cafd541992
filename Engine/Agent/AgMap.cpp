// AgMap.cpp: the cell map of a world (bit sets of agent ids per cell, two layers) and the registration of
// an agent's circles in it, with the prediction of its next change of cells.
#include "Engine/Agent/AgMap.h"

#include "Base/Rtl/Assert.h"

#include <cmath>

namespace {

constexpr uint32_t AG_MAP_NO_DELAY = 0xFFFFFFFFu;
constexpr float AG_MAP_MAX_DELAY_MS = 60000.0f;

// Why: a cell bound is a signed byte; clamping in float first keeps the narrowing defined for any input,
// infinities and NaN included (NaN goes to the low end).
int8_t AgMapClampBound(float cells) {
    if (!(cells >= -128.0f)) return -128;
    if (cells > 127.0f) return 127;
    return (int8_t)cells;
}

int8_t AgMapClampInto(int8_t value, int8_t low, int8_t high) {
    return value < low ? low : value > high ? high : value;
}

bool AgMapRectIsEmpty(const AgCellRect& rect) {
    return rect.x0 == rect.x1 || rect.y0 == rect.y1;
}

void AgMapAssertLink(unsigned link) {
    if (link >= AG_CELL_LINKS) ASSERT_TEXT("link < LINKS");
}

} // namespace

AgCellRect AgCellRectOfCircle(const MapPoint& point, float radius) {
    AgCellRect rect;
    rect.x0 = AgMapClampBound(std::ceil((point.x - radius) / AG_CELL_SIZE) - 1.0f);
    rect.y0 = AgMapClampBound(std::ceil((point.y - radius) / AG_CELL_SIZE) - 1.0f);
    rect.x1 = AgMapClampBound(std::floor((point.x + radius) / AG_CELL_SIZE) + 1.0f);
    rect.y1 = AgMapClampBound(std::floor((point.y + radius) / AG_CELL_SIZE) + 1.0f);
    return rect;
}

AgCellMap::AgCellMap() = default;
AgCellMap::~AgCellMap() = default;

void AgCellMap::SetDims(const AgCellRect& dims) {
    ASSERT(dims.x1 >= dims.x0 && dims.y1 >= dims.y0);
    m_dims = dims;
    unsigned count = (unsigned)((dims.y1 - dims.y0) * (dims.x1 - dims.x0));
    for (TArray<TArray<uint32_t>>& layer : m_layers) layer.SetCount(count);
}

void AgCellMap::CheckPoint(const MapPoint& point) const {
    if (!(point.x >= m_dims.x0 * AG_CELL_SIZE)) ASSERT_TEXT("point.position.x >= m_dims.x0 * CELL_SIZE");
    if (!(point.x <= m_dims.x1 * AG_CELL_SIZE)) ASSERT_TEXT("point.position.x <= m_dims.x1 * CELL_SIZE");
    if (!(point.y >= m_dims.y0 * AG_CELL_SIZE)) ASSERT_TEXT("point.position.y >= m_dims.y0 * CELL_SIZE");
    if (!(point.y <= m_dims.y1 * AG_CELL_SIZE)) ASSERT_TEXT("point.position.y <= m_dims.y1 * CELL_SIZE");
}

bool AgCellMap::Contains(float x, float y) const {
    return x >= m_dims.x0 * AG_CELL_SIZE && x <= m_dims.x1 * AG_CELL_SIZE && y >= m_dims.y0 * AG_CELL_SIZE &&
           y <= m_dims.y1 * AG_CELL_SIZE;
}

void AgCellMap::Clamp(AgCellRect* rect) const {
    if (rect->x1 < rect->x0) ASSERT_TEXT("rect->x1 >= rect->x0");
    if (rect->y1 < rect->y0) ASSERT_TEXT("rect->y1 >= rect->y0");
    rect->x0 = AgMapClampInto(rect->x0, m_dims.x0, m_dims.x1);
    rect->x1 = AgMapClampInto(rect->x1, m_dims.x0, m_dims.x1);
    rect->y0 = AgMapClampInto(rect->y0, m_dims.y0, m_dims.y1);
    rect->y1 = AgMapClampInto(rect->y1, m_dims.y0, m_dims.y1);
}

void AgCellMap::CheckLinkRect(unsigned link, const AgCellRect& rect) const {
    AgMapAssertLink(link);
    if (rect.x1 < rect.x0) ASSERT_TEXT("rect.x1 >= rect.x0");
    if (rect.y1 < rect.y0) ASSERT_TEXT("rect.y1 >= rect.y0");
    if (rect.x0 < m_dims.x0) ASSERT_TEXT("rect.x0 >= m_dims.x0");
    if (rect.y0 < m_dims.y0) ASSERT_TEXT("rect.y0 >= m_dims.y0");
    if (rect.x1 > m_dims.x1) ASSERT_TEXT("rect.x1 <= m_dims.x1");
    if (rect.y1 > m_dims.y1) ASSERT_TEXT("rect.y1 <= m_dims.y1");
}

void AgCellMap::Add(unsigned link, uint32_t agent, const AgCellRect& rect) {
    CheckLinkRect(link, rect);
    unsigned word = agent / 32;
    uint32_t bit = 1u << (agent % 32);
    for (int cy = rect.y0; cy < rect.y1; ++cy) {
        for (int cx = rect.x0; cx < rect.x1; ++cx) {
            TArray<uint32_t>& cell = Cell(link, cx, cy);
            unsigned count = cell.Count();
            if (word >= count) {
                cell.SetCount(word + 1);
                for (unsigned i = count; i <= word; ++i) cell[i] = 0;
            }
            cell[word] |= bit;
        }
    }
}

void AgCellMap::Remove(unsigned link, uint32_t agent, const AgCellRect& rect) {
    CheckLinkRect(link, rect);
    unsigned word = agent / 32;
    uint32_t bit = 1u << (agent % 32);
    for (int cy = rect.y0; cy < rect.y1; ++cy) {
        for (int cx = rect.x0; cx < rect.x1; ++cx) {
            TArray<uint32_t>& cell = Cell(link, cx, cy);
            if (word >= cell.Count()) continue;
            cell[word] &= ~bit;
            if (cell[word] || word + 1 != cell.Count()) continue;
            unsigned count = word;
            while (count && !cell[count - 1]) --count;
            cell.Trim(count);
        }
    }
}

bool AgCellMap::Move(unsigned link, uint32_t agent, AgCellRect* stored, AgCellRect newRect) {
    Clamp(&newRect);
    if (newRect == *stored) return false;
    // Why: an agent never registered stores {0, 0, 0, 0}, which lies outside a map away from the origin;
    // an empty rectangle holds no bit to clear.
    if (!AgMapRectIsEmpty(*stored)) Remove(link, agent, *stored);
    Add(link, agent, newRect);
    *stored = newRect;
    return true;
}

TArray<uint32_t>* AgCellMap::Collect(TArray<uint32_t>* result, unsigned link, AgCellRect rect) const {
    AgMapAssertLink(link);
    Clamp(&rect);
    result->Trim(0);
    for (int cy = rect.y0; cy < rect.y1; ++cy) {
        for (int cx = rect.x0; cx < rect.x1; ++cx) {
            const TArray<uint32_t>& cell = Cell(link, cx, cy);
            unsigned count = result->Count();
            if (cell.Count() > count) {
                result->SetCount(cell.Count());
                for (unsigned i = count; i < cell.Count(); ++i) (*result)[i] = 0;
            }
            uint32_t* words = result->Ptr();
            const uint32_t* source = cell.Ptr();
            for (unsigned i = 0; i < cell.Count(); ++i) words[i] |= source[i];
        }
    }
    return result;
}

TArray<uint32_t>& AgCellMap::Cell(unsigned link, int cx, int cy) {
    return m_layers[link][(unsigned)((cy - m_dims.y0) * (m_dims.x1 - m_dims.x0) + (cx - m_dims.x0))];
}

const TArray<uint32_t>& AgCellMap::Cell(unsigned link, int cx, int cy) const {
    return m_layers[link][(unsigned)((cy - m_dims.y0) * (m_dims.x1 - m_dims.x0) + (cx - m_dims.x0))];
}

namespace {

// Distance along one axis (toward the sign of v) until the circle's leading edge reaches the far border of
// its cells, low and high being the rectangle's bounds on that axis.
float AgMapBorderDistance(float p, float v, float radius, int low, int high) {
    if (v > 0.0f) return high * AG_CELL_SIZE - (p + radius);
    return p - radius - low * AG_CELL_SIZE;
}

// Milliseconds until the agent leaves its cells along one axis (0 x, 1 y), or AG_MAP_NO_DELAY when it does
// not move along it. An invisible agent's body holds no cell, so only its view counts.
uint32_t AgMapAxisDelay(const AgCellUpdateIn& in, const AgCellRect& body, const AgCellRect& view,
                        unsigned axis) {
    float v = in.velocity[axis];
    if (v == 0.0f) return AG_MAP_NO_DELAY;
    float p = axis ? in.point.y : in.point.x;
    float distance = axis ? AgMapBorderDistance(p, v, in.viewRadius, view.y0, view.y1)
                          : AgMapBorderDistance(p, v, in.viewRadius, view.x0, view.x1);
    if (!in.invisible) {
        float bodyDistance = axis ? AgMapBorderDistance(p, v, in.bodyRadius, body.y0, body.y1)
                                  : AgMapBorderDistance(p, v, in.bodyRadius, body.x0, body.x1);
        distance = std::fmin(distance, bodyDistance);
    }
    if (!(distance > 0.0f)) distance = 0.0f;
    float ms = distance * 1000.0f / std::fabs(v);
    // Why: a huge or non-finite quotient must not reach the integer conversion.
    if (!(ms < AG_MAP_MAX_DELAY_MS)) ms = AG_MAP_MAX_DELAY_MS;
    uint32_t delay = (uint32_t)std::ceil(ms);
    return delay ? delay : 1;
}

} // namespace

bool AgCellMapUpdateAgent(AgCellMap* map, uint32_t agent, const AgCellUpdateIn& in, AgCellRect* cellRect,
                          AgCellRect* viewCellRect, uint32_t* timeCellEvent) {
    *timeCellEvent = 0;
    const MapPoint& p = in.point;
    bool placed = in.inWorld && !(p.x == INFINITY && p.y == INFINITY);
    AgCellRect body = {0, 0, 0, 0};
    AgCellRect view = {0, 0, 0, 0};
    if (placed) {
        if (!in.invisible) body = AgCellRectOfCircle(p, in.bodyRadius);
        view = AgCellRectOfCircle(p, in.viewRadius);
    }
    bool changed = false;
    if (body != *cellRect) changed = map->Move(0, agent, cellRect, body);
    if (view != *viewCellRect) changed = map->Move(1, agent, viewCellRect, view) || changed;
    if (!placed) return changed;

    uint32_t delayX = AgMapAxisDelay(in, body, view, 0);
    uint32_t delayY = AgMapAxisDelay(in, body, view, 1);
    uint32_t delay = delayX < delayY ? delayX : delayY;
    if (delay != AG_MAP_NO_DELAY) {
        uint32_t time = in.time + delay;
        *timeCellEvent = time ? time : 1;
    }
    return changed;
}
