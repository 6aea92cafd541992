// Coll.h: the map's collision polygons, read while a map is bloated so that its path data can be built from
// them; a loaded client map keeps an empty layer. The game thread.
#pragma once

#include "Base/Rtl/Array.h"

struct CollVertex {
    float x, y;
    uint32_t flags; // bit 0, bit 1: the vertex starts an edge the path builder marks
};
struct CollPolygon {
    uint32_t index, vertexCount, firstVertex, one;
};
struct Coll {
    TArray<CollPolygon> polygons;
    TArray<CollVertex> vertices;
};

// The path builder's edge record, 24 bytes.
struct CollPathEdge {
    float x, y;
    uint8_t zero[8];
    uint32_t flags;
    uint16_t id;
    uint8_t pad[2];
};
static_assert(sizeof(CollPathEdge) == 24);
struct CollPoint {
    float x, y;
};

Coll* CollCreate();
// parse 0: an empty layer (the chunk is not kept); parse 1: the payload's polygons, or null when the
// signature or version differ or the data ends early.
Coll* CollLoad(unsigned bytes, const void* data, unsigned parse);
void CollDestroy(Coll* collision);
// Appends an edge record per vertex of every polygon; flagged vertices get ids from 0x8000 on and add their
// position and the next walked vertex's position to points. collision may be null (nothing appended).
void CollAppendPathEdges(const Coll* collision, TArray<CollPathEdge>* edges, TArray<CollPoint>* points);
