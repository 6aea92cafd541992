// GrLightPartition.cpp: the tile grid light zones keep their attenuated omni lights in, so that an item
// meets only the lights whose reach overlaps its tiles.
#include "Engine/Gr/GrLightLocal.h"

#include <cmath>

void CPartition::Create(const MathRect& area, unsigned tileSize) {
    ASSERT(tileSize);
    RemoveAll();
    m_area = area;
    m_tileSize = (float)tileSize;
    const float width = area.x1 > area.x0 ? area.x1 - area.x0 : 0;
    const float height = area.y1 > area.y0 ? area.y1 - area.y0 : 0;
    m_cols = (unsigned)ceilf(width / m_tileSize);
    m_rows = (unsigned)ceilf(height / m_tileSize);
    if (!m_cols) m_cols = 1;
    if (!m_rows) m_rows = 1;
    m_tiles.Clear();
    m_tiles.SetCount(m_cols * m_rows);
}

void CPartition::TileRange(float lo, float hi, float origin, unsigned tiles, unsigned* first,
                           unsigned* last) const {
    // Why: clamped to the grid, so that a circle outside the area still sits in the edge tiles and a NaN
    // coordinate lands in tile 0 instead of indexing out of range.
    auto tile = [&](float v) {
        const float t = floorf((v - origin) / m_tileSize);
        if (!(t > 0)) return 0u;
        return t >= (float)tiles ? tiles - 1 : (unsigned)t;
    };
    *first = tile(lo);
    *last = tile(hi);
    if (*last < *first) *last = *first;
}

void CPartition::InsertCircle(CPartitionObject* object, float x, float y, float radius) {
    Remove(object);
    unsigned c0, c1, r0, r1;
    TileRange(x - radius, x + radius, m_area.x0, m_cols, &c0, &c1);
    TileRange(y - radius, y + radius, m_area.y0, m_rows, &r0, &r1);
    for (unsigned r = r0; r <= r1; ++r) {
        for (unsigned c = c0; c <= c1; ++c) {
            const uint32_t tile = r * m_cols + c;
            m_tiles[tile].Add(object);
            object->m_tags.Add(tile);
        }
    }
}

void CPartition::Remove(CPartitionObject* object) {
    for (unsigned t = 0; t < object->m_tags.Count(); ++t) {
        TArray<CPartitionObject*>& tile = m_tiles[object->m_tags[t]];
        for (unsigned i = 0; i < tile.Count(); ++i) {
            if (tile[i] != object) continue;
            tile[i] = *tile.Top();
            tile.Trim(tile.Count() - 1);
            break;
        }
    }
    object->m_tags.Trim(0);
}

void CPartition::RemoveAll() {
    for (unsigned t = 0; t < m_tiles.Count(); ++t) {
        for (unsigned i = 0; i < m_tiles[t].Count(); ++i) m_tiles[t][i]->m_tags.Trim(0);
        m_tiles[t].Trim(0);
    }
}

void CPartition::Query(const MathRect& rect, TArray<CPartitionObject*>* out) {
    out->Trim(0);
    if (!m_tiles.Count()) return;
    ++m_stamp;
    unsigned c0, c1, r0, r1;
    TileRange(rect.x0, rect.x1, m_area.x0, m_cols, &c0, &c1);
    TileRange(rect.y0, rect.y1, m_area.y0, m_rows, &r0, &r1);
    for (unsigned r = r0; r <= r1; ++r) {
        for (unsigned c = c0; c <= c1; ++c) {
            const TArray<CPartitionObject*>& tile = m_tiles[r * m_cols + c];
            for (unsigned i = 0; i < tile.Count(); ++i) {
                if (tile[i]->m_stamp == m_stamp) continue;
                tile[i]->m_stamp = m_stamp;
                out->Add(tile[i]);
            }
        }
    }
}

unsigned CPartition::Count() const {
    unsigned count = 0;
    for (unsigned t = 0; t < m_tiles.Count(); ++t) count += m_tiles[t].Count();
    return count;
}
