// MdlCloth.cpp: cloth records. The expansion reduces the cloth to half its triangles (locked vertices kept),
// reorders the vertices so that the reduced mesh uses a prefix of them, places every dropped vertex on its
// nearest reduced triangle, and builds the constraint edges of both meshes. A reduced mesh that leaves some
// triangles hanging from no locked vertex is dropped: the solver would let them fall away.
#include "Engine/Model/MdlCloth.h"

#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Model/MdlCursor.h"
#include "Engine/Model/MdlFvf.h"
#include "Engine/Services/MeshReduce/MeshReduce.h"

#include <cmath>
#include <cstring>
#include <unordered_set>

namespace {

// The compressed record's header, unpacked.
struct PackedCloth {
    // countA and countB count 4-byte entries, and value passes through to the output untouched.
    uint32_t countA, countB, value;
    uint8_t flags;
    float weight;
    uint8_t rigidness, bend, texSets;
    // The record stores vertexCount, lockedCount and softCount in 16 bits and recordCount in 8;
    // they are widened here so that size sums need no casts. A vertex number therefore fits
    // uint16_t in every list below.
    uint32_t vertexCount, indexCount, lockedCount, recordCount, softCount;
};

// Appends the value's bytes as they lie in memory, so the type of the argument sets the field's
// width in the record. Passing a uint32_t where the reader expects 16 bits would shift everything
// after it, which is why Write casts some counts.
template <class T> void Append(std::vector<uint8_t>* out, const T& value) {
    const uint8_t* at = reinterpret_cast<const uint8_t*>(&value);
    out->insert(out->end(), at, at + sizeof(T));
}
template <class T> void AppendAll(std::vector<uint8_t>* out, const std::vector<T>& values) {
    const uint8_t* at = reinterpret_cast<const uint8_t*>(values.data());
    out->insert(out->end(), at, at + values.size() * sizeof(T));
}
// Source arrays follow an odd-sized header and may be unaligned, so they are copied bytewise into
// aligned storage. An empty array skips memcpy, since data() of an empty vector may be null.
template <class T> void Copy(const uint8_t* at, size_t count, std::vector<T>* out) {
    out->resize(count);
    if (count) memcpy(out->data(), at, count * sizeof(T));
}

// Vertices are interleaved with a stride of floats: with two texture sets the stride is 7, so
// vertex 3 starts at element 21.
MathVec3 Position(const std::vector<float>& vertices, unsigned floats, unsigned v) {
    return {vertices[(size_t)v * floats], vertices[(size_t)v * floats + 1], vertices[(size_t)v * floats + 2]};
}

// Edge i joins pairs[2 * i] and pairs[2 * i + 1] and rests at lengths[i], so pairs is twice as
// long as lengths.
struct ClothEdges {
    std::vector<uint16_t> pairs;
    std::vector<float> lengths;
};

// The constraint edges of a mesh: its triangle edges, and with bend the edge across every pair of
// neighbouring triangles; edges between two locked vertices are left out.
bool BuildEdges(const std::vector<float>& vertices, unsigned floats, unsigned vertexCount,
                const std::vector<uint16_t>& indices, unsigned lockedCount, bool bend, ClothEdges* out,
                const char** why) {
    MeshReduceAdj adj;
    if (MeshReduceAdjBuild(floats * 4, vertexCount, vertices.data(), (unsigned)indices.size(), indices.data(),
                           MDL_CLOTH_WELD, &adj) == MESH_ADJ_REFUSED) {
        *why = "cloth mesh refused";
        return false;
    }
    // order keeps the edges in the order they were first met and seen only filters repeats;
    // walking the hash set instead would leave the output order to the library.
    std::vector<uint32_t> order;
    std::unordered_set<uint32_t> seen;
    auto add = [&](uint16_t a, uint16_t b) {
        // The smaller vertex goes in the high half, so both directions of an edge give one key:
        // (7, 3) and (3, 7) both become 0x00030007. The locked test further down relies on the low
        // half being the larger vertex.
        const uint32_t key = a < b ? (uint32_t)a << 16 | b : (uint32_t)b << 16 | a;
        if (seen.insert(key).second) order.push_back(key);
    };
    const unsigned triangles = (unsigned)indices.size() / 3;
    for (unsigned t = 0; t < triangles; ++t) {
        const uint16_t* face = &indices[3 * t];
        for (unsigned k = 0; k < 3; ++k) add(face[k], face[(k + 1) % 3]);
        if (!bend) continue;
        for (unsigned k = 0; k < 3; ++k) {
            // Entry 3 * t + k is the triangle across the edge from corner k to the next corner; a
            // negative entry means there is none, as on an open border.
            const int32_t n = adj.indexAdj[3 * t + k];
            if (n < 0) continue;
            const uint16_t* other = &indices[3 * (unsigned)n];
            const uint16_t v0 = face[k], v1 = face[(k + 1) % 3], opposite = face[(k + 2) % 3];
            // Joins the corner facing the shared edge to the neighbour's far corner. For triangles
            // (0, 1, 2) and (2, 1, 3) the shared edge is 1-2, the opposite corner is 0, and the
            // new edge is 0-3. The neighbour finds the same pair on its own turn and add drops it.
            for (unsigned j = 0; j < 3; ++j)
                if (other[j] != v0 && other[j] != v1 && other[j] != opposite) add(opposite, other[j]);
        }
    }
    for (uint32_t key : order) {
        const uint16_t a = (uint16_t)(key >> 16), b = (uint16_t)key;
        // b is the larger vertex of the pair and locked vertices come first, so b below
        // lockedCount means that both ends are locked. This happens before the length test, so two
        // locked vertices may coincide without failing the cloth.
        if (b < lockedCount) continue;
        const MathVec3 pa = Position(vertices, floats, a), pb = Position(vertices, floats, b);
        const float dx = pa.x - pb.x, dy = pa.y - pb.y, dz = pa.z - pb.z;
        const float dist = std::sqrt(dx * dx + dy * dy + dz * dz);
        // Written as a negated range so that a NaN length, for which both comparisons are false,
        // is refused too.
        if (!(dist > 1e-3f && dist < HUGE_VALF)) {
            *why = "cloth edge of length 0.001 or less or not finite";
            return false;
        }
        out->pairs.insert(out->pairs.end(), {a, b});
        out->lengths.push_back(dist);
    }
    // The expanded header stores each edge count in 16 bits, so a larger count would be cut off
    // when written.
    if (out->lengths.size() > 0xFFFF) {
        *why = "cloth of more than 65535 edges";
        return false;
    }
    return true;
}

// Reads and checks the compressed header and its arrays.
struct PackedArrays {
    // These point into the caller's data and own nothing, so the input must outlive them. They may
    // be unaligned: read them through MdlU16 or memcpy, not by casting.
    const uint8_t *array1, *array2, *values, *vertices, *indices, *records, *soft;
    size_t end;
};

// Fills c and a straight from the input before checking them, so neither may be used unless the
// result is true. The array sizes come from counts in the header, and the order of the Take calls
// is the layout of the record.
bool ReadPacked(const uint8_t* data, size_t bytes, PackedCloth* c, PackedArrays* a, const char** why) {
    MdlCursor cursor(data, data + bytes);
    const uint8_t* h = cursor.Take(MDL_CLOTH_PACKED_HEADER_BYTES);
    if (!h) {
        *why = "cloth record cut short";
        return false;
    }
    c->countA = MdlU32(h);
    c->countB = MdlU32(h + 4);
    c->value = MdlU32(h + 8);
    c->flags = h[12];
    memcpy(&c->weight, h + 13, 4);
    c->rigidness = h[17];
    c->bend = h[18];
    c->texSets = h[19];
    c->vertexCount = MdlU16(h + 20);
    c->indexCount = MdlU32(h + 22);
    c->lockedCount = MdlU16(h + 26);
    c->recordCount = h[28];
    c->softCount = MdlU16(h + 29);
    // Sizes are worked out in 64 bits because the counts come from the data: a countA of
    // 0x40000001 times 4 would wrap to 4 in 32 bits and pass as a tiny array.
    const uint64_t stride = 12 + 8ull * c->texSets;
    const uint64_t valueCount = (c->flags & MDL_CLOTH_ALL_VALUES) ? c->vertexCount : c->lockedCount;
    a->array1 = cursor.Take(4ull * c->countA);
    a->array2 = cursor.Take(4ull * c->countB);
    a->values = cursor.Take(4 * valueCount);
    a->vertices = cursor.Take(stride * c->vertexCount);
    a->indices = cursor.Take(2ull * c->indexCount);
    a->records = cursor.Take((uint64_t)MDL_CLOTH_RECORD_BYTES * c->recordCount);
    a->soft = cursor.Take(3ull * c->softCount);
    if (!a->array1 || !a->array2 || !a->values || !a->vertices || !a->indices || !a->records || !a->soft) {
        *why = "cloth record cut short";
        return false;
    }
    a->end = (size_t)(cursor.At() - data);
    if (!c->indexCount || c->indexCount % 3 || !c->vertexCount) {
        *why = "cloth index count not a nonzero multiple of three";
        return false;
    }
    if (c->rigidness < 1 || c->rigidness > 31) {
        *why = "cloth rigidness outside 1-31";
        return false;
    }
    if (!c->lockedCount || c->lockedCount > c->vertexCount) {
        *why = "cloth locked vertex count outside 1 to its vertex count";
        return false;
    }
    // The force divides the wind by the weight factor.
    if (!std::isfinite(c->weight) || c->weight == 0) {
        *why = "cloth weight factor 0 or not finite";
        return false;
    }
    // Checked once here, so that later code can use every index to address vertices without
    // testing it again.
    for (uint32_t i = 0; i < c->indexCount; ++i)
        if (MdlU16(a->indices + 2 * i) >= c->vertexCount) {
            *why = "cloth index out of range";
            return false;
        }
    // A softness entry is three bytes, a 16-bit vertex and a value. Only free vertices may have
    // one, because the expansion stores it at vertex minus lockedCount, which would wrap for a
    // locked vertex.
    for (uint32_t i = 0; i < c->softCount; ++i) {
        const uint16_t v = MdlU16(a->soft + 3 * i);
        if (v < c->lockedCount || v >= c->vertexCount) {
            *why = "cloth softness of a vertex out of range";
            return false;
        }
    }
    return true;
}

// The reduced mesh's triangle nearest to v (through its barycentric point), as weights and corners.
bool PlaceOnReduced(const std::vector<float>& vertices, unsigned floats, unsigned v,
                    const std::vector<uint16_t>& reduced, float weights[3], uint16_t corners[3]) {
    // Each corner is weighted by the area of the triangle that p forms with the other two corners,
    // over the sum of the three. The weights are not negative and add up to 1, so the weighted
    // point lies on the triangle even when p does not.
    const MathVec3 p = Position(vertices, floats, v);
    float best = HUGE_VALF;
    bool found = false;
    for (size_t t = 0; t + 2 < reduced.size(); t += 3) {
        const uint16_t a = reduced[t], b = reduced[t + 1], c = reduced[t + 2];
        const MathVec3 pa = Position(vertices, floats, a), pb = Position(vertices, floats, b),
                       pc = Position(vertices, floats, c);
        const float a1 = MdlTriangleArea(p, pc, pa), a2 = MdlTriangleArea(p, pb, pc),
                    a3 = MdlTriangleArea(p, pa, pb);
        const float s = a1 + a2 + a3;
        // A triangle whose three areas are all zero, or whose sum is NaN, gives no usable weights
        // and is passed over.
        if (!(s > 0)) continue;
        // a2 lies opposite corner a and a1 opposite corner b, hence the swapped order. With a (0,
        // 0), b (1, 0), c (0, 1) and p (1, 1) all three areas are 0.5, the weights are 1/3 each,
        // and the point (1/3, 1/3) misses p by a squared distance of 8/9.
        const float w[3] = {a2 / s, a1 / s, a3 / s};
        const float x = pa.x * w[0] + pb.x * w[1] + pc.x * w[2] - p.x;
        const float y = pa.y * w[0] + pb.y * w[1] + pc.y * w[2] - p.y;
        const float z = pa.z * w[0] + pb.z * w[1] + pc.z * w[2] - p.z;
        const float d = x * x + y * y + z * z;
        // Strictly less, so on a tie the earlier triangle stays and the result depends only on
        // triangle order.
        if (d < best) {
            best = d;
            found = true;
            memcpy(weights, w, sizeof w);
            corners[0] = a;
            corners[1] = b;
            corners[2] = c;
        }
    }
    return found;
}

// The arrays the expansion builds before anything is written. After Reduce, all of them use the
// new vertex numbering.
struct Expanded {
    std::vector<float> values, vertices, softness;
    std::vector<uint16_t> indices, reduced;
    // weights and parents hold three entries for each vertex from reducedVertexCount on, in vertex
    // order; no vertex number is stored with them.
    std::vector<float> weights;
    std::vector<uint16_t> parents;
    ClothEdges full, low;
    uint32_t reducedVertexCount = 0;
    // Stays false when no reduction is tried, and then Write sets MDL_CLOTH_NO_REDUCED.
    bool keepReduced = false;
};

// Reduces the mesh and reorders the vertices: locked ones first, then those of the reduced mesh, then the
// rest, each in order of first use.
bool Reduce(const PackedCloth& c, Expanded* e, const char** why) {
    const unsigned floats = 3 + 2u * c.texSets;
    MeshReduceAdj adj;
    if (MeshReduceAdjBuild(floats * 4, c.vertexCount, e->vertices.data(), c.indexCount, e->indices.data(),
                           MDL_CLOTH_WELD, &adj) == MESH_ADJ_REFUSED) {
        *why = "cloth mesh refused";
        return false;
    }
    // The locked vertices are simply the first lockedCount ones, so the list handed to the reducer
    // is 0, 1, 2 and so on.
    std::vector<uint16_t> locked(c.lockedCount);
    for (unsigned i = 0; i < c.lockedCount; ++i) locked[i] = (uint16_t)i;
    MeshReduceInput in;
    in.fvf = GR_FVF_POSITION | GR_FVF_TEXCOORDS(c.texSets);
    in.vertexCount = c.vertexCount;
    in.vertices = e->vertices.data();
    in.indexCount = c.indexCount;
    in.indices = e->indices.data();
    in.lockedCount = c.lockedCount;
    in.locked = locked.data();
    in.adj = &adj;
    std::vector<uint16_t> reduced;
    // The target is a triangle count: 600 indices are 200 triangles, and 600 / 6 asks for 100.
    if (!MeshReduceToCount(in, c.indexCount / 6, &reduced)) {
        *why = "cloth mesh refused";
        return false;
    }

    std::vector<int32_t> newIndex(c.vertexCount, -1);
    std::vector<uint16_t> order;
    auto place = [&](uint16_t v) {
        if (newIndex[v] >= 0) return;
        newIndex[v] = (int32_t)order.size();
        order.push_back(v);
    };
    // The order of these three loops makes the layout. Locked vertices keep their old numbers, the
    // other vertices of the reduced mesh follow directly, and the full mesh adds what remains.
    for (unsigned v = 0; v < c.lockedCount; ++v) place((uint16_t)v);
    for (uint16_t v : reduced) place(v);
    for (uint16_t v : e->indices) place(v);
    // A vertex that is neither locked nor named by an index gets no new number; carrying on would
    // read past the end of order in the copy below.
    if (order.size() != c.vertexCount) {
        *why = "cloth vertex used by no triangle";
        return false;
    }
    uint32_t top = 0;
    for (uint16_t& v : reduced) {
        v = (uint16_t)newIndex[v];
        // top ends one past the highest vertex the reduced mesh uses, and the vertices from there
        // on need a transition.
        top = std::max<uint32_t>(top, v + 1u);
    }
    for (uint16_t& v : e->indices) v = (uint16_t)newIndex[v];
    std::vector<float> vertices(e->vertices.size());
    std::vector<float> values = e->values, softness = e->softness;
    for (unsigned n = 0; n < c.vertexCount; ++n) {
        const unsigned old = order[n];
        memcpy(&vertices[(size_t)n * floats], &e->vertices[(size_t)old * floats], floats * 4);
        // Values that cover only the locked vertices need no move, because those vertices keep
        // their numbers.
        if (e->values.size() == c.vertexCount) values[n] = e->values[old];
        if (!e->softness.empty() && n >= c.lockedCount)
            softness[n - c.lockedCount] = e->softness[old - c.lockedCount];
    }
    e->vertices = std::move(vertices);
    e->values = std::move(values);
    e->softness = std::move(softness);
    e->reduced = std::move(reduced);
    e->reducedVertexCount = top;

    // Runs after the renumbering, because PlaceOnReduced reads positions and reduced indices in
    // the new numbering. An empty reduced mesh ends here as a failure, since no triangle can place
    // vertex 0.
    for (unsigned v = top; v < c.vertexCount; ++v) {
        float w[3];
        uint16_t corners[3];
        if (!PlaceOnReduced(e->vertices, floats, v, e->reduced, w, corners)) {
            *why = "cloth vertex no reduced triangle can place";
            return false;
        }
        e->weights.insert(e->weights.end(), w, w + 3);
        e->parents.insert(e->parents.end(), corners, corners + 3);
    }
    return true;
}

// Field order and widths must match the offsets and Take calls in MdlClothRead; change both
// together. Fields are appended one by one so that no struct padding gets in.
void Write(const PackedCloth& c, const PackedArrays& a, const Expanded& e, std::vector<uint8_t>* out) {
    uint8_t flags = c.flags;
    if (!e.keepReduced) flags |= MDL_CLOTH_NO_REDUCED;
    Append(out, c.countA);
    Append(out, c.countB);
    Append(out, c.value);
    Append(out, flags);
    Append(out, c.weight);
    Append(out, c.rigidness);
    Append(out, c.bend);
    Append(out, c.texSets);
    Append(out, (uint16_t)c.vertexCount);
    Append(out, c.indexCount);
    Append(out, c.lockedCount);
    Append(out, c.recordCount);
    // Softness is written in full, one float per free vertex or none at all, so this count differs
    // from the compressed record's.
    Append(out, (uint16_t)e.softness.size());
    Append(out, (uint16_t)(e.full.pairs.size() / 2));
    Append(out, (uint16_t)(e.low.pairs.size() / 2));
    Append(out, (uint16_t)e.reducedVertexCount);
    Append(out, (uint32_t)e.reduced.size());
    out->insert(out->end(), a.array1, a.array1 + 4ull * c.countA);
    out->insert(out->end(), a.array2, a.array2 + 4ull * c.countB);
    AppendAll(out, e.values);
    AppendAll(out, e.vertices);
    AppendAll(out, e.indices);
    out->insert(out->end(), a.records, a.records + (size_t)MDL_CLOTH_RECORD_BYTES * c.recordCount);
    AppendAll(out, e.softness);
    AppendAll(out, e.full.pairs);
    AppendAll(out, e.full.lengths);
    AppendAll(out, e.low.pairs);
    AppendAll(out, e.low.lengths);
    AppendAll(out, e.reduced);
    AppendAll(out, e.weights);
    AppendAll(out, e.parents);
}

} // namespace

size_t MdlClothExpand(const uint8_t* data, size_t bytes, std::vector<uint8_t>* out, const char** why) {
    const char* unused;
    if (!why) why = &unused;
    PackedCloth c;
    PackedArrays a;
    if (!ReadPacked(data, bytes, &c, &a, why)) return 0;

    const unsigned floats = 3 + 2u * c.texSets;
    Expanded e;
    Copy(a.values, (c.flags & MDL_CLOTH_ALL_VALUES) ? c.vertexCount : c.lockedCount, &e.values);
    e.vertices.resize((size_t)c.vertexCount * floats);
    memcpy(e.vertices.data(), a.vertices, e.vertices.size() * 4);
    Copy(a.indices, c.indexCount, &e.indices);
    if (c.softCount) {
        // Vertices without an entry stay at 0. With 10 locked vertices, an entry for vertex 12
        // with byte 51 sets slot 2 to 0.2; when a vertex is listed twice the later entry wins.
        e.softness.assign(c.vertexCount - c.lockedCount, 0.0f);
        for (uint32_t i = 0; i < c.softCount; ++i)
            e.softness[MdlU16(a.soft + 3 * i) - c.lockedCount] = a.soft[3 * i + 2] / 255.0f;
    }

    // With every vertex locked there is nothing to simulate at a lower resolution, so the
    // reduction is skipped.
    const bool reduce = !(c.flags & MDL_CLOTH_NO_REDUCED) && c.vertexCount != c.lockedCount;
    if (reduce && !Reduce(c, &e, why)) return 0;
    // Must follow Reduce, which renumbers the vertices; edges built earlier would name the wrong
    // ones.
    if (!BuildEdges(e.vertices, floats, c.vertexCount, e.indices, c.lockedCount, c.bend, &e.full, why))
        return 0;
    if (reduce) {
        e.keepReduced = !e.reduced.empty() &&
                        BuildEdges(e.vertices, floats, e.reducedVertexCount, e.reduced, c.lockedCount, c.bend,
                                   &e.low, why) &&
                        MdlClothConnected(e.reducedVertexCount, (unsigned)e.reduced.size(), e.reduced.data(),
                                          c.lockedCount);
        // Losing the reduced mesh does not fail the record. The vertices stay in their new order,
        // which the full mesh already uses, and the emptied arrays match what the reader expects
        // under MDL_CLOTH_NO_REDUCED.
        if (!e.keepReduced) {
            e.low = {};
            e.reduced.clear();
            e.weights.clear();
            e.parents.clear();
        }
    }
    // The first and only write to out, after every check, so a failure leaves it as it was.
    Write(c, a, e, out);
    return a.end;
}

// Connection goes by vertex number alone: two vertices at the same position with different numbers
// do not join their triangles.
bool MdlClothConnected(unsigned vertexCount, unsigned indexCount, const uint16_t* indices,
                       unsigned lockedCount) {
    if (!indexCount || !indices || indexCount % 3 || !lockedCount) return false;
    // lockedCount may exceed vertexCount when the reduced mesh uses few vertices. The extra slots
    // then read as unused and the check answers false instead of reading out of bounds.
    const unsigned slots = std::max(vertexCount, lockedCount);
    std::vector<bool> used(slots, false);
    for (unsigned i = 0; i < indexCount; ++i) {
        if (indices[i] >= vertexCount) return false;
        used[indices[i]] = true;
    }
    for (unsigned v = 0; v < lockedCount; ++v)
        if (!used[v]) return false;

    // Triangle edges, each once, linked to both their vertices.
    std::vector<std::pair<uint16_t, uint16_t>> edges;
    std::unordered_set<uint32_t> seen;
    std::vector<std::vector<uint32_t>> around(slots);
    for (unsigned i = 0; i < indexCount; i += 3)
        for (unsigned k = 0; k < 3; ++k) {
            uint16_t a = indices[i + k], b = indices[i + (k + 1) % 3];
            if (a > b) std::swap(a, b);
            if (!seen.insert((uint32_t)a << 16 | b).second) continue;
            around[a].push_back((uint32_t)edges.size());
            around[b].push_back((uint32_t)edges.size());
            edges.push_back({a, b});
        }
    std::vector<bool> walked(edges.size(), false);
    std::vector<uint16_t> stack;
    // Floods outwards from each locked vertex. An edge is marked before its far end is pushed, so
    // it is walked once and the loop ends even on closed rings.
    for (unsigned v = 0; v < lockedCount; ++v) {
        stack.push_back((uint16_t)v);
        while (!stack.empty()) {
            const uint16_t at = stack.back();
            stack.pop_back();
            for (uint32_t e : around[at]) {
                if (walked[e]) continue;
                walked[e] = true;
                stack.push_back(edges[e].first == at ? edges[e].second : edges[e].first);
            }
        }
    }
    for (size_t e = 0; e < edges.size(); ++e)
        if (!walked[e]) {
            LogMsg(LOG_ERROR, "Cloth edge (%u, %u) is not connected to a locked vertex.", edges[e].first,
                   edges[e].second);
            return false;
        }
    return true;
}

size_t MdlClothRead(const uint8_t* data, size_t bytes, MdlCloth* cloth) {
    MdlCursor cursor(data, data + bytes);
    const uint8_t* h = cursor.Take(MDL_CLOTH_HEADER_BYTES);
    MdlCloth c;
    bool ok = h != nullptr;
    if (ok) {
        c.countA = MdlU32(h);
        c.countB = MdlU32(h + 4);
        c.value = MdlU32(h + 8);
        c.flags = h[12];
        memcpy(&c.weight, h + 13, 4);
        c.rigidness = h[17];
        c.bend = h[18];
        c.texSets = h[19];
        c.vertexCount = MdlU16(h + 20);
        const uint32_t indexCount = MdlU32(h + 22);
        c.lockedCount = MdlU32(h + 26);
        c.recordCount = MdlU32(h + 30);
        const uint32_t softCount = MdlU16(h + 34), e0 = MdlU16(h + 36), e1 = MdlU16(h + 38);
        c.reducedVertexCount = MdlU16(h + 40);
        const uint32_t reducedCount = MdlU32(h + 42);
        // Vertices past the reduced prefix have one transition each: 100 vertices with 60 in the
        // reduced mesh give 40, or 480 bytes of weights and 240 of parents. The min keeps a bad
        // count from wrapping; the check further down then refuses it.
        const uint64_t transitions =
            c.HasReduced() ? (uint64_t)c.vertexCount - std::min(c.vertexCount, c.reducedVertexCount) : 0;
        const uint64_t valueCount = (c.flags & MDL_CLOTH_ALL_VALUES) ? c.vertexCount : c.lockedCount;
        const uint8_t* at;
        auto take = [&](uint64_t size) { return (at = cursor.Take(size)) != nullptr; };
        // Each array is copied only after its bytes are known to be there, so a huge count fails
        // at take instead of allocating. The first failure stops the chain.
        ok = take(4ull * c.countA) && (Copy(at, 4ull * c.countA, &c.array1), true) && take(4ull * c.countB) &&
             (Copy(at, 4ull * c.countB, &c.array2), true) && take(4 * valueCount) &&
             (Copy(at, valueCount, &c.values), true) && take(4ull * c.VertexFloats() * c.vertexCount) &&
             (Copy(at, (size_t)c.VertexFloats() * c.vertexCount, &c.vertices), true) &&
             take(2ull * indexCount) && (Copy(at, indexCount, &c.indices), true) &&
             take((uint64_t)MDL_CLOTH_RECORD_BYTES * c.recordCount) &&
             (Copy(at, (size_t)MDL_CLOTH_RECORD_BYTES * c.recordCount, &c.records), true) &&
             take(4ull * softCount) && (Copy(at, softCount, &c.softness), true) && take(4ull * e0) &&
             (Copy(at, 2ull * e0, &c.edges), true) && take(4ull * e0) &&
             (Copy(at, e0, &c.restLengths), true) && take(4ull * e1) &&
             (Copy(at, 2ull * e1, &c.reducedEdges), true) && take(4ull * e1) &&
             (Copy(at, e1, &c.reducedRestLengths), true) && take(2ull * reducedCount) &&
             (Copy(at, reducedCount, &c.reducedIndices), true) && take(12 * transitions) &&
             (Copy(at, 3 * transitions, &c.transitionWeights), true) && take(6 * transitions) &&
             (Copy(at, 3 * transitions, &c.transitionParents), true);
        // Every index within its mesh, so the solver never reaches past its particles.
        const uint32_t r = c.HasReduced() ? c.reducedVertexCount : 0;
        // An empty list passes. Without a reduced mesh r is 0, so the reduced lists must then be
        // empty.
        auto below = [](const std::vector<uint16_t>& list, uint32_t n) {
            for (uint16_t v : list)
                if (v >= n) return false;
            return true;
        };
        ok = ok && indexCount % 3 == 0 && reducedCount % 3 == 0 && c.lockedCount <= c.vertexCount &&
             c.reducedVertexCount <= c.vertexCount &&
             (!softCount || softCount == c.vertexCount - c.lockedCount) && below(c.indices, c.vertexCount) &&
             below(c.edges, c.vertexCount) && below(c.reducedEdges, r) && below(c.reducedIndices, r) &&
             below(c.transitionParents, r);
    }
    if (!ok) {
        LogMsg(LOG_ERROR, "Cloth record of %u bytes does not fit or names vertices past its counts.",
               (unsigned)bytes);
        return 0;
    }
    *cloth = std::move(c);
    return (size_t)(cursor.At() - data);
}

bool MdlClothReadAll(MdlBytes section, unsigned count, std::vector<MdlCloth>* cloths) {
    // Records are read into a local list, so cloths is unchanged when one of them fails.
    std::vector<MdlCloth> read(count);
    size_t at = 0;
    for (unsigned i = 0; i < count; ++i) {
        const size_t used = MdlClothRead(section.data + at, section.bytes - at, &read[i]);
        if (!used) return false;
        at += used;
    }
    if (at != section.bytes) {
        LogMsg(LOG_ERROR, "Cloth section has %u bytes past its %u records.", (unsigned)(section.bytes - at),
               count);
        return false;
    }
    *cloths = std::move(read);
    return true;
}

// weight must not be 0; the expansion refuses such records. A wind of (10, 0, 0) with weight 2
// gives (5, 0, 1960).
MathVec3 MdlClothForce(const MathVec3& wind, float weight) {
    return {wind.x / weight, wind.y / weight, wind.z / weight + 980 * weight};
}
