// Coll.cpp: the "Collision" chunk's polygons and the edges they give the path builder.
#include "Engine/Map/Collision/Coll.h"

#include <cstring>
#include <new>

// Turns the chunk's bytes into two flat arrays, in which each polygon finds its vertices by first
// index and count, then walks those runs to give one edge record per vertex. Loading yields a
// whole layer or null, and CollDestroy releases it. Edges and points are appended, so what the
// caller's arrays held stays.
static constexpr uint32_t COLL_SIGNATURE = 0xfa9a8550;
static constexpr uint8_t COLL_VERSION = 0;
static constexpr unsigned COLL_HEADER_BYTES = 9;
static constexpr unsigned COLL_VERTEX_BYTES = 9;

Coll* CollCreate() {
    Coll* collision = new Coll;
    collision->polygons.SetChunk(64);
    collision->vertices.SetChunk(21);
    return collision;
}

static bool ParsePolygons(Coll* collision, const uint8_t* at, const uint8_t* end) {
    if (end - at < (ptrdiff_t)COLL_HEADER_BYTES) return false;
    uint32_t signature;
    memcpy(&signature, at, 4);
    if (signature != COLL_SIGNATURE || at[4] != COLL_VERSION) return false;
    uint16_t polygonCount;
    memcpy(&polygonCount, at + 5, 2); // the u16 after it, the vertex total, is implied by the polygons
    at += COLL_HEADER_BYTES;
    for (unsigned p = 0; p < polygonCount; ++p) {
        if (end - at < 1) return false;
        const unsigned n = *at++;
        // This one check covers the whole vertex loop: n = 4 needs 36 bytes left.
        if ((uint64_t)(end - at) < (uint64_t)n * COLL_VERTEX_BYTES) return false;
        // Count() is read before the vertices go in, so it is the index of this polygon's first
        // one.
        collision->polygons.Add({p, n, collision->vertices.Count(), 1});
        for (unsigned v = 0; v < n; ++v, at += COLL_VERTEX_BYTES) {
            int32_t x, y;
            // Nine-byte records leave the integers unaligned, hence the copies.
            memcpy(&x, at, 4);
            memcpy(&y, at + 4, 4);
            collision->vertices.Add({(float)x, (float)y, at[8]});
        }
    }
    return true;
}

Coll* CollLoad(unsigned bytes, const void* data, unsigned parse) {
    Coll* collision = CollCreate();
    if (!parse) return collision;
    const uint8_t* at = (const uint8_t*)data;
    // A failed parse may have added some polygons already, so the whole layer goes.
    if (!data || !ParsePolygons(collision, at, at + bytes)) {
        CollDestroy(collision);
        return nullptr;
    }
    return collision;
}

void CollDestroy(Coll* collision) {
    delete collision;
}

void CollAppendPathEdges(const Coll* collision, TArray<CollPathEdge>* edges, TArray<CollPoint>* points) {
    if (!collision) return;
    uint16_t nextId = 0x8000;
    bool addNext = false;
    for (unsigned p = 0; p < collision->polygons.Count(); ++p) {
        const CollPolygon& polygon = collision->polygons[p];
        for (unsigned v = 0; v < polygon.vertexCount; ++v) {
            const CollVertex& vertex = collision->vertices[polygon.firstVertex + v];
            // Comes before the vertex's own point, so points pair up: A and B flagged, then C
            // plain, give A, B, B, C.
            if (addNext) points->Add({vertex.x, vertex.y});
            CollPathEdge edge = {vertex.x, vertex.y, {}, 0, 0, {}};
            addNext = false;
            if (vertex.flags & 0x3) {
                // With both bits set the flags become 0x1C.
                if (vertex.flags & 0x1) edge.flags |= 0x4 | 0x8;
                if (vertex.flags & 0x2) edge.flags |= 0x4 | 0x10;
                edge.id = nextId++;
                points->Add({vertex.x, vertex.y});
                addNext = true;
            }
            if (v + 1 == polygon.vertexCount) edge.flags |= 0x2;
            edges->Add(edge);
        }
    }
}
