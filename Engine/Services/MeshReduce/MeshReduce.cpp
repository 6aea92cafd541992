// MeshReduce.cpp: one Reducer per call. Faces keep their vertex indices; every vertex lists the faces around
// it; edges live in a table by vertex pair, each counting the face sides that use it, and sit in a lazy
// priority queue (an entry is current while its stamp matches the edge's).
#include "Engine/Services/MeshReduce/MeshReduce.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/RtlMath.h"
#include "Engine/Gr/GrFvf.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <queue>

namespace {

// Simplifies an indexed triangle mesh by collapsing edges: one end vertex moves onto the other, so
// the result uses existing vertices and no vertex data is written. Setup checks the input and
// gives each vertex the sums from which collapse errors are computed. Run prices the edges, then
// takes the cheapest from the queue until a cost limit or a number of collapses is reached. A
// collapse kills the faces between the two vertices, rewrites the others and reprices the edges
// around the kept vertex. Copies of one position are moved together so that seams stay closed, and
// Output collects the surviving faces.
constexpr float INF = HUGE_VALF;
// Marks both "no edge" and "no group".
constexpr uint32_t NONE = UINT32_MAX;
constexpr uint8_t EDGE_BORDER = 2; // no neighbour by position
constexpr uint8_t EDGE_SEAM = 4;   // neighbour by index differs from the neighbour by position

float FastSqrt(float x) {
    // The negated test also turns NaN into 0.
    if (!(x > 0)) return 0;
    MathFastSqrt(&x);
    return x;
}

MathVec3 Sub(const MathVec3& a, const MathVec3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}
MathVec3 Cross(const MathVec3& a, const MathVec3& b) {
    MathVec3 c;
    MathVec3Cross(&c, a, b);
    return c;
}
float Dot(const MathVec3& a, const MathVec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}
MathVec3 Unit(const MathVec3& v) {
    float scale = MathVec3LengthSq(v);
    // A vector without length stays zero, so a crushed face yields a zero normal instead of a
    // division by zero.
    if (!(scale > 0)) return {0, 0, 0};
    MathFastRecipSqrt(&scale);
    return {v.x * scale, v.y * scale, v.z * scale};
}

// a², ab, ac, ad, b², bc, bd, c², cd, d² of a plane, and the weight they were scaled by.
struct Quadric {
    float c[10] = {};
    float w = 0;

    void Add(const Quadric& q) {
        for (unsigned i = 0; i < 10; ++i) c[i] += q.c[i];
        w += q.w;
    }
    // The coefficients grow by weight times scale but w by weight alone, so scale makes a plane
    // stricter without raising the weight the error is divided by.
    void AddPlane(const MathVec3& n, float d, float weight, float scale) {
        const float k[10] = {n.x * n.x, n.x * n.y, n.x * n.z, n.x * d, n.y * n.y,
                             n.y * n.z, n.y * d,   n.z * n.z, n.z * d, d * d};
        for (unsigned i = 0; i < 10; ++i) c[i] += k[i] * weight * scale;
        w += weight;
    }
    // Evaluates the summed squared plane distances at p. For one face of area 2, added with weight
    // and scale 2, a point 3 off its plane gives 9 * 4 = 36, then 36 / 2 = 18 and a root of about
    // 4.24. The absolute value covers sums that rounding pushed just below zero.
    float Error(const MathVec3& p, float weight) const {
        if (!(weight > 0)) return 0;
        const float e = c[0] * p.x * p.x + 2 * c[1] * p.x * p.y + 2 * c[2] * p.x * p.z + 2 * c[3] * p.x +
                        c[4] * p.y * p.y + 2 * c[5] * p.y * p.z + 2 * c[6] * p.y + c[7] * p.z * p.z +
                        2 * c[8] * p.z + c[9];
        return FastSqrt(std::fabs(e) / weight);
    }
};

// Weighted sums of u, v and u² + v², enough to get the mean squared distance from any (u, v) to
// all the coordinates added, without storing them.
struct TexQuadric {
    float w = 0, wu = 0, wv = 0, wq = 0;

    void Add(const TexQuadric& t) {
        w += t.w;
        wu += t.wu;
        wv += t.wv;
        wq += t.wq;
    }
    float Error(float u, float v) const {
        if (!(w > 0)) return 0;
        // Weight 1 at u = 0 and weight 1 at u = 2 give w = 2, wu = 2, wq = 4; at u = 1 this is (2
        // - 4 + 4) / 2 = 1. Rounding can take it below zero, hence the floor.
        const float e = std::max(0.0f, (w * (u * u + v * v) - 2 * (u * wu + v * wv) + wq) / w);
        return FastSqrt(w * FastSqrt(e) * 1.4142135f / 6.2831855f);
    }
};

struct Vertex {
    MathVec3 p{};
    float u = 0, v = 0;
    Quadric q;
    TexQuadric t;
    bool locked = false;
    // Index into m_groups, or NONE when the vertex belongs to no group of copies.
    uint32_t group = NONE;
    std::vector<uint32_t> faces; // may hold faces that died since
};

struct Face {
    uint16_t v[3];
    bool alive = true;
};

struct Edge {
    uint16_t r = 0, s = 0; // corner order of the first use
    uint8_t flags = 0;
    bool alive = false;
    // Counts face sides, so the edge lives until the last face using it is killed or rewritten.
    uint32_t uses = 0;
    float cost = 0;
    uint16_t collapse = 0; // the vertex the collapse moves away
    // Stamp of the newest queue entry; 0 until the edge is first queued, and queued stamps start
    // at 1.
    uint32_t stamp = 0;
};

struct QueueEntry {
    float cost;
    uint32_t edge;
    uint32_t stamp;
    // Used with std::greater, this puts the lowest cost on top; equal costs go by edge number,
    // which keeps the order repeatable.
    bool operator>(const QueueEntry& o) const { return cost != o.cost ? cost > o.cost : edge > o.edge; }
};

// Both directions give one key: (3, 7) and (7, 3) become 0x00030007. Vertex numbers must fit in 16
// bits.
uint32_t EdgeKey(uint16_t a, uint16_t b) {
    return a < b ? (uint32_t)a << 16 | b : (uint32_t)b << 16 | a;
}

// Edge numbers by edge key: open addressing over a power of two, kept at most half full; an erase shifts the
// entries after it back, so a search never needs markers of erased entries.
class EdgeMap {
public:
    uint32_t Find(uint32_t key) const {
        if (m_slots.empty()) return NONE;
        // The search ends because at least half of the slots are empty.
        for (size_t at = Home(key);; at = (at + 1) & Mask()) {
            if (m_slots[at].edge == NONE) return NONE;
            if (m_slots[at].key == key) return m_slots[at].edge;
        }
    }
    // key must not be present.
    void Add(uint32_t key, uint32_t edge) {
        // Grows before the table would pass half full: with 64 slots the 33rd entry gives 66 > 64.
        // It also makes the first allocation.
        if (2 * (m_count + 1) > m_slots.size()) Grow();
        size_t at = Home(key);
        while (m_slots[at].edge != NONE) at = (at + 1) & Mask();
        m_slots[at] = {key, edge};
        ++m_count;
    }
    void Erase(uint32_t key) {
        if (m_slots.empty()) return;
        size_t hole = Home(key);
        for (;; hole = (hole + 1) & Mask()) {
            if (m_slots[hole].edge == NONE) return;
            if (m_slots[hole].key == key) break;
        }
        for (size_t next = (hole + 1) & Mask(); m_slots[next].edge != NONE; next = (next + 1) & Mask()) {
            // An entry whose home lies cyclically after the hole, up to itself, stays where it is.
            const size_t home = Home(m_slots[next].key);
            // With the hole at 62 of 64 and next at 1, an entry with home 63 stays, as its search
            // starts after the hole. One with home 62 must move back, or its search would stop at
            // the emptied slot.
            const bool stays = hole < next ? (home > hole && home <= next) : (home > hole || home <= next);
            if (stays) continue;
            m_slots[hole] = m_slots[next];
            hole = next;
        }
        m_slots[hole].edge = NONE;
        --m_count;
    }

private:
    struct Slot {
        uint32_t key;
        uint32_t edge = NONE; // NONE: empty
    };
    // Works as a remainder because the slot count is a power of two.
    size_t Mask() const { return m_slots.size() - 1; }
    size_t Home(uint32_t key) const { return (size_t)((key * 0x9E3779B97F4A7C15ull) >> 24) & Mask(); }
    void Grow() {
        std::vector<Slot> old = std::move(m_slots);
        m_slots.assign(old.empty() ? 64 : 2 * old.size(), Slot{});
        // Add counts the entries again as they are put back, and needs new positions for them
        // because the mask changed.
        m_count = 0;
        for (const Slot& slot : old)
            if (slot.edge != NONE) Add(slot.key, slot.edge);
    }
    std::vector<Slot> m_slots;
    size_t m_count = 0;
};

// Holds the working mesh of a single reduction. Setup must have returned true before Run, and it
// appends to empty containers, so an object is not meant for a second mesh.
class Reducer {
public:
    bool Setup(const MeshReduceInput& in);
    void Run(bool byCost, float limit, uint32_t collapses);
    void Output(std::vector<uint16_t>* out) const;

private:
    bool FaceHas(const Face& f, uint16_t v) const { return f.v[0] == v || f.v[1] == v || f.v[2] == v; }
    float TexArea(uint16_t a, uint16_t b, uint16_t c) const;
    uint32_t FindEdge(uint16_t a, uint16_t b) const;
    uint32_t UseEdge(uint16_t a, uint16_t b);
    void DropEdgeUse(uint16_t a, uint16_t b);
    void KillFace(uint32_t f);
    bool TestCollapse(uint16_t v, uint16_t t) const;
    void Cost(uint32_t e);
    void Queue(uint32_t e);
    void Move(uint16_t v, uint16_t t);
    void Recost(uint16_t t);
    std::vector<uint16_t> Side(uint16_t v) const;
    bool CollapseCoupled(uint32_t taken);

    bool m_hasTex = false;
    std::vector<Vertex> m_verts;
    std::vector<Face> m_faces;
    std::vector<Edge> m_edges;
    // Numbers of dead edges, reused by UseEdge before m_edges grows.
    std::vector<uint32_t> m_freeEdges;
    EdgeMap m_edgeTable;
    std::vector<std::vector<uint16_t>> m_groups;
    std::priority_queue<QueueEntry, std::vector<QueueEntry>, std::greater<QueueEntry>> m_queue;
    uint32_t m_stamp = 0;
};

float Reducer::TexArea(uint16_t a, uint16_t b, uint16_t c) const {
    if (!m_hasTex) return 0;
    const Vertex &A = m_verts[a], &B = m_verts[b], &C = m_verts[c];
    // The absolute value keeps mirrored texture triangles from cancelling the others in a sum.
    return std::fabs(((B.u - A.u) * (C.v - A.v) - (C.u - A.u) * (B.v - A.v)) * 0.5f);
}

uint32_t Reducer::FindEdge(uint16_t a, uint16_t b) const {
    return m_edgeTable.Find(EdgeKey(a, b));
}

// Counts one more face side on the edge, creating it when needed. Creation can reallocate m_edges,
// so Edge references taken earlier must not be used afterwards.
uint32_t Reducer::UseEdge(uint16_t a, uint16_t b) {
    uint32_t e = FindEdge(a, b);
    if (e == NONE) {
        if (m_freeEdges.empty()) {
            e = (uint32_t)m_edges.size();
            m_edges.emplace_back();
        } else {
            e = m_freeEdges.back();
            m_freeEdges.pop_back();
        }
        // A reused number starts clean: with stamp 0 it matches no entry still queued for its
        // former edge.
        m_edges[e] = Edge{};
        m_edges[e].r = a;
        m_edges[e].s = b;
        m_edges[e].alive = true;
        m_edgeTable.Add(EdgeKey(a, b), e);
    }
    ++m_edges[e].uses;
    return e;
}

void Reducer::DropEdgeUse(uint16_t a, uint16_t b) {
    const uint32_t e = FindEdge(a, b);
    if (e == NONE || --m_edges[e].uses) return;
    m_edges[e].alive = false; // its queue entries go stale
    m_edgeTable.Erase(EdgeKey(a, b));
    m_freeEdges.push_back(e);
}

// Gives back the face's three edge uses. It must be called on living faces, as a second call would
// take uses that belong to other faces. The vertices' face lists keep the number until they are
// filtered.
void Reducer::KillFace(uint32_t f) {
    Face& face = m_faces[f];
    face.alive = false;
    for (unsigned k = 0; k < 3; ++k) DropEdgeUse(face.v[k], face.v[(k + 1) % 3]);
}

bool Reducer::Setup(const MeshReduceInput& in) {
    const unsigned stride = GrFvfGetVertexSize(in.fvf);
    const MeshReduceAdj* adj = in.adj;
    // Faces and edge keys hold 16-bit vertex numbers, hence the limit of 65536; a position needs
    // 12 bytes, and both adjacency arrays need one entry per index.
    if (!in.vertices || !in.indices || in.indexCount % 3 || stride < 12 || in.vertexCount > 65536 || !adj ||
        adj->indexAdj.size() != in.indexCount || adj->positionAdj.size() != in.indexCount ||
        (in.lockedCount && !in.locked)) {
        LogMsg(LOG_ERROR, "Mesh reduction refused: %u indices over %u vertices with an adjacency of %u.",
               in.indexCount, in.vertexCount, adj ? (unsigned)adj->indexAdj.size() : 0);
        return false;
    }
    // Indices and locked vertices are checked before anything is sized or filled, as the steps
    // below use them as subscripts unchecked.
    for (unsigned i = 0; i < in.indexCount; ++i)
        if (in.indices[i] >= in.vertexCount) {
            LogMsg(LOG_ERROR, "Mesh reduction refused: index %u names vertex %u of %u.", i, in.indices[i],
                   in.vertexCount);
            return false;
        }
    for (unsigned i = 0; i < in.lockedCount; ++i)
        if (in.locked[i] >= in.vertexCount) {
            LogMsg(LOG_ERROR, "Mesh reduction refused: locked vertex %u of %u.", in.locked[i],
                   in.vertexCount);
            return false;
        }

    // Vertices: position first, texture set 0 after the part its low format bits describe.
    m_hasTex = (in.fvf & 0x100) != 0;
    const unsigned texOffset = GrFvfGetVertexSize(in.fvf & 0xFF);
    const uint8_t* base = static_cast<const uint8_t*>(in.vertices);
    m_verts.resize(in.vertexCount);
    for (unsigned i = 0; i < in.vertexCount; ++i) {
        // Copying bytes works for any stride, whatever the alignment of the vertex data.
        memcpy(&m_verts[i].p, base + (size_t)i * stride, 12);
        if (m_hasTex) {
            memcpy(&m_verts[i].u, base + (size_t)i * stride + texOffset, 4);
            memcpy(&m_verts[i].v, base + (size_t)i * stride + texOffset + 4, 4);
        }
    }
    for (unsigned i = 0; i < in.lockedCount; ++i) m_verts[in.locked[i]].locked = true;

    // Groups of copies of one position.
    const std::vector<uint16_t>& shared = adj->sharedGroups;
    // The list is a run of counts followed by members: 2, 5, 9, 3, 1, 4, 7 means the groups {5, 9}
    // and {1, 4, 7}. A count of 0 or one reaching past the end stops the reading without failing
    // the setup.
    for (size_t at = 0; at < shared.size();) {
        const unsigned n = shared[at];
        if (n < 1 || at + 1 + n > shared.size()) break;
        std::vector<uint16_t> members(shared.begin() + at + 1, shared.begin() + at + 1 + n);
        for (uint16_t m : members)
            if (m >= in.vertexCount || m_verts[m].group != NONE) {
                LogMsg(LOG_ERROR, "Mesh reduction refused: shared vertex %u out of range or in two groups.",
                       m);
                return false;
            }
        for (uint16_t m : members) m_verts[m].group = (uint32_t)m_groups.size();
        m_groups.push_back(std::move(members));
        at += 1 + n;
    }

    // Faces, their edges and their quadrics.
    const unsigned triangles = in.indexCount / 3;
    m_faces.resize(triangles);
    std::vector<MathVec3> normals(triangles);
    std::vector<float> areas(triangles);
    for (unsigned f = 0; f < triangles; ++f) {
        Face& face = m_faces[f];
        memcpy(face.v, in.indices + 3 * f, 6);
        for (unsigned k = 0; k < 3; ++k) {
            Edge& e = m_edges[UseEdge(face.v[k], face.v[(k + 1) % 3])];
            const int32_t byPos = adj->positionAdj[3 * f + k], byIndex = adj->indexAdj[3 * f + k];
            // Flags gather over all the faces sharing the edge, so one side reporting a border or
            // seam marks it for both.
            if (byPos == -1) e.flags |= EDGE_BORDER;
            if (byPos != byIndex) e.flags |= EDGE_SEAM;
            m_verts[face.v[k]].faces.push_back(f);
        }
        const MathVec3 a = m_verts[face.v[0]].p;
        const MathVec3 cross = Cross(Sub(m_verts[face.v[1]].p, a), Sub(m_verts[face.v[2]].p, a));
        normals[f] = Unit(cross);
        areas[f] = FastSqrt(MathVec3LengthSq(cross)) * 0.5f;
        if (!(areas[f] > 0)) continue; // a crushed face adds no error anywhere
        Quadric q;
        // Area is passed as weight and as scale, so the squared distances count by squared area
        // and are later divided by the summed area.
        q.AddPlane(normals[f], -Dot(normals[f], a), areas[f], areas[f]);
        for (uint16_t v : face.v) m_verts[v].q.Add(q);
    }
    // This has to sit between the two face loops: q.w must hold the area of all faces around the
    // vertex, but not yet the weight the border planes add.
    if (m_hasTex)
        for (Vertex& v : m_verts) v.t = {v.q.w, v.q.w * v.u, v.q.w * v.v, v.q.w * (v.u * v.u + v.v * v.v)};

    // Borders and seams hold their place through planes standing on the edge.
    for (unsigned f = 0; f < triangles; ++f) {
        if (!(areas[f] > 0)) continue;
        for (unsigned k = 0; k < 3; ++k) {
            const Edge& e = m_edges[FindEdge(m_faces[f].v[k], m_faces[f].v[(k + 1) % 3])];
            if (!(e.flags & (EDGE_BORDER | EDGE_SEAM))) continue;
            // An edge that is both border and seam gets the two weights added.
            const float scale =
                ((e.flags & EDGE_BORDER) ? in.borderWeight : 0) + ((e.flags & EDGE_SEAM) ? in.seamWeight : 0);
            // The cross product of face normal and edge direction lies in the face, square to the
            // edge. The plane therefore contains the edge: sliding a vertex along a straight
            // border costs nothing there, pulling it inwards does.
            const MathVec3 n = Unit(Cross(normals[f], Sub(m_verts[e.s].p, m_verts[e.r].p)));
            Quadric q;
            q.AddPlane(n, -Dot(n, m_verts[e.r].p), areas[f], scale);
            m_verts[e.r].q.Add(q);
            m_verts[e.s].q.Add(q);
        }
    }

    // Copies of one position share their error.
    for (const std::vector<uint16_t>& group : m_groups) {
        // The total is built first and then written to every member, so each copy prices the error
        // of the whole position.
        Quadric q;
        TexQuadric t;
        for (uint16_t m : group) {
            q.Add(m_verts[m].q);
            t.Add(m_verts[m].t);
        }
        for (uint16_t m : group) {
            m_verts[m].q = q;
            m_verts[m].t = t;
        }
    }
    return true;
}

bool Reducer::TestCollapse(uint16_t v, uint16_t t) const {
    float oldLength = 0, oldTex = 0, newTex = 0;
    for (uint32_t f : m_verts[v].faces) {
        const Face& face = m_faces[f];
        if (!face.alive) continue;
        const MathVec3 p0 = m_verts[face.v[0]].p, p1 = m_verts[face.v[1]].p, p2 = m_verts[face.v[2]].p;
        const MathVec3 oldCross = Cross(Sub(p1, p0), Sub(p2, p0));
        oldLength += FastSqrt(MathVec3LengthSq(oldCross));
        oldTex += TexArea(face.v[0], face.v[1], face.v[2]);
        if (FaceHas(face, t)) continue; // disappears
        uint16_t moved[3];
        for (unsigned k = 0; k < 3; ++k) moved[k] = face.v[k] == v ? t : face.v[k];
        const MathVec3 q0 = m_verts[moved[0]].p;
        const MathVec3 newCross = Cross(Sub(m_verts[moved[1]].p, q0), Sub(m_verts[moved[2]].p, q0));
        if (FastSqrt(MathVec3LengthSq(newCross)) < 0.001f && oldLength >= 0.001f) return false;
        if (Dot(oldCross, newCross) < 0.001f) return false;
        newTex += TexArea(moved[0], moved[1], moved[2]);
    }
    return !(newTex < 0.6f * oldTex);
}

// Prices both directions and keeps the cheaper, storing in collapse the vertex that moves. On a
// tie s moves onto r.
void Reducer::Cost(uint32_t id) {
    Edge& e = m_edges[id];
    const Vertex &r = m_verts[e.r], &s = m_verts[e.s];
    Quadric q = r.q;
    q.Add(s.q);
    TexQuadric t;
    if (m_hasTex) {
        t = r.t;
        t.Add(s.t);
    }
    const float W = q.w, w = t.w;
    const float sum = w + W;
    // Averages the two errors by weight: a geometric error of 2 at weight 3 and a texture error of
    // 6 at weight 1 give (6 + 6) / 4 = 3. Without any weight, a positive error becomes INF.
    auto share = [sum](float error) { return sum > 0 ? error / sum : (error > 0 ? INF : 0); };
    // costS is the price of moving r onto s, so the lock on r matters and the error is measured at
    // s.
    const float costS = share((r.locked ? INF : q.Error(s.p, W) * W) + t.Error(s.u, s.v) * w);
    const float costR = share((s.locked ? INF : q.Error(r.p, W) * W) + t.Error(r.u, r.v) * w);
    uint16_t from, onto;
    if (costR > costS) {
        e.cost = costS;
        from = e.r;
        onto = e.s;
    } else {
        e.cost = costR;
        from = e.s;
        onto = e.r;
    }
    e.collapse = from;
    // INF here means neither end may move, so the shape tests are skipped.
    if (e.cost == INF) return;
    bool ok = TestCollapse(from, onto);
    // The other copies of the moving vertex will have to follow, so their faces must pass as well.
    if (ok && m_verts[from].group != NONE)
        for (uint16_t m : m_groups[m_verts[from].group])
            if (m != from && !TestCollapse(m, onto)) {
                ok = false;
                break;
            }
    // A failed test makes the collapse dearer but does not forbid it.
    if (!ok) e.cost *= 4;
}

// A queued entry cannot be removed or changed, so a new stamp outdates the earlier ones. Call it
// after every change of cost.
void Reducer::Queue(uint32_t e) {
    m_edges[e].stamp = ++m_stamp;
    m_queue.push({m_edges[e].cost, e, m_stamp});
}

// Hands the faces of v to t and adds its error sums to t, then reprices around t. A locked v stays
// as it is.
void Reducer::Move(uint16_t v, uint16_t t) {
    if (v == t || m_verts[v].locked) return;
    std::vector<uint32_t> faces;
    faces.swap(m_verts[v].faces);
    // Faces holding both vertices go first; rewritten, they would have t at two corners.
    for (uint32_t f : faces)
        if (m_faces[f].alive && FaceHas(m_faces[f], t)) KillFace(f);
    for (uint32_t f : faces) {
        Face& face = m_faces[f];
        if (!face.alive) continue;
        // The old uses are dropped while the corners still name v, since edges are found by their
        // vertices. The side opposite v keeps its edge and its use.
        for (unsigned k = 0; k < 3; ++k) {
            const uint16_t a = face.v[k], b = face.v[(k + 1) % 3];
            if (a == v || b == v) DropEdgeUse(a, b);
        }
        for (uint16_t& corner : face.v)
            if (corner == v) corner = t;
        for (unsigned k = 0; k < 3; ++k) {
            const uint16_t a = face.v[k], b = face.v[(k + 1) % 3];
            if (a == t || b == t) UseEdge(a, b);
        }
        m_verts[t].faces.push_back(f);
    }
    // t now also answers for the surfaces v stood for, so error accumulates over successive
    // collapses.
    m_verts[t].q.Add(m_verts[v].q);
    m_verts[t].t.Add(m_verts[v].t);
    Recost(t);
}

// Edges that do not touch t keep their old cost, even when a face beside them changed shape.
void Reducer::Recost(uint16_t t) {
    std::vector<uint32_t>& faces = m_verts[t].faces;
    faces.erase(std::remove_if(faces.begin(), faces.end(), [this](uint32_t f) { return !m_faces[f].alive; }),
                faces.end());
    std::vector<uint32_t> edges;
    for (uint32_t f : faces)
        for (unsigned k = 0; k < 3; ++k) {
            const uint16_t a = m_faces[f].v[k], b = m_faces[f].v[(k + 1) % 3];
            if (a != t && b != t) continue;
            const uint32_t e = FindEdge(a, b);
            // Two faces normally share an edge, so duplicates are filtered to avoid pricing and
            // queueing it twice.
            if (std::find(edges.begin(), edges.end(), e) == edges.end()) edges.push_back(e);
        }
    for (uint32_t e : edges) {
        Cost(e);
        Queue(e);
    }
}

// Returns a copy; a vertex without a group counts as a group of one. Groups are not updated by
// collapses, so members without living faces remain listed.
std::vector<uint16_t> Reducer::Side(uint16_t v) const {
    return m_verts[v].group == NONE ? std::vector<uint16_t>{v} : m_groups[m_verts[v].group];
}

// Collapses the taken edge together with its copies along a seam; false when one of them costs more, so the
// taken edge goes back to the queue at that cost.
bool Reducer::CollapseCoupled(uint32_t taken) {
    Edge& edge = m_edges[taken];
    // Both ends are copied out now: the moves below can reallocate m_edges or reuse this edge's
    // number.
    const uint16_t from = edge.collapse, onto = from == edge.r ? edge.s : edge.r;
    const std::vector<uint16_t> fromSide = Side(from), ontoSide = Side(onto);
    struct Coupled {
        uint16_t from, onto;
    };
    std::vector<Coupled> coupled;
    float highest = edge.cost;
    for (uint16_t a : fromSide)
        for (uint16_t b : ontoSide) {
            // Both ends can belong to one group, and a vertex has no edge to itself.
            const uint32_t e = a == b ? NONE : FindEdge(a, b);
            if (e == NONE) continue;
            highest = std::max(highest, m_verts[a].locked ? INF : m_edges[e].cost);
            coupled.push_back({a, b});
        }
    // At cost 0.2 with a copy at 0.5, the edge is queued again at 0.5 and cheaper edges go first.
    // When it comes back and no copy costs more, it is collapsed. A locked copy raises it to INF.
    if (highest > edge.cost) {
        edge.cost = highest;
        Queue(taken);
        return false;
    }
    for (const Coupled& c : coupled) {
        // Looked up again by its vertices, because earlier moves may have removed the edge and
        // given its number to another.
        const uint32_t e = FindEdge(c.from, c.onto);
        if (e == NONE) continue; // went with an earlier copy
        m_edges[e].collapse = c.from;
        for (uint32_t f : std::vector<uint32_t>(m_verts[c.from].faces))
            if (m_faces[f].alive && FaceHas(m_faces[f], c.onto)) KillFace(f);
        Move(c.from, c.onto);
    }
    // The other copies follow onto the copy whose texture coordinates are nearest.
    if (m_verts[from].group == NONE) return true;
    // Copies with no edge to the other side would otherwise stay behind and open a gap.
    for (uint16_t m : fromSide) {
        if (m_verts[m].locked) continue;
        uint16_t best = onto;
        auto distance = [this, m](uint16_t c) {
            const float du = m_verts[c].u - m_verts[m].u, dv = m_verts[c].v - m_verts[m].v;
            return du * du + dv * dv;
        };
        float nearest = distance(onto);
        // The strict comparison prefers onto on a tie; without texture coordinates all distances
        // are 0, so the copies go to onto.
        for (uint16_t c : ontoSide)
            if (distance(c) < nearest) {
                nearest = distance(c);
                best = c;
            }
        Move(m, best);
    }
    return true;
}

void Reducer::Run(bool byCost, float limit, uint32_t collapses) {
    for (uint32_t e = 0; e < m_edges.size(); ++e)
        if (m_edges[e].alive) {
            Cost(e);
            Queue(e);
        }
    uint32_t done = 0;
    while (!m_queue.empty()) {
        if (!byCost && done >= collapses) break;
        const QueueEntry top = m_queue.top();
        m_queue.pop();
        const Edge& edge = m_edges[top.edge];
        // Skips entries of dead edges and those outdated by a later pricing.
        if (!edge.alive || edge.stamp != top.stamp) continue;
        // The queue yields the cheapest edge first, so once this one is too dear, so are the rest.
        // A cost equal to limit already stops.
        if (edge.cost == INF || (byCost && !(edge.cost < limit))) break;
        // Edges collapsed together along a seam count as one.
        if (CollapseCoupled(top.edge)) ++done;
    }
}

// Appends to out without clearing it. Faces keep their input order and their corner order, so the
// winding is preserved.
void Reducer::Output(std::vector<uint16_t>* out) const {
    for (const Face& face : m_faces)
        if (face.alive) out->insert(out->end(), face.v, face.v + 3);
}

// byCost selects which of limit and collapses applies; the other is ignored. When the setup
// refuses the input, out is left untouched.
bool Reduce(const MeshReduceInput& input, bool byCost, float limit, uint32_t collapses,
            std::vector<uint16_t>* out) {
    Reducer reducer;
    if (!reducer.Setup(input)) return false;
    reducer.Run(byCost, limit, collapses);
    reducer.Output(out);
    return true;
}

} // namespace

bool MeshReduceByCost(const MeshReduceInput& input, float costLimit, std::vector<uint16_t>* out) {
    return Reduce(input, true, costLimit, 0, out);
}

bool MeshReduceToCount(const MeshReduceInput& input, unsigned targetTriangles, std::vector<uint16_t>* out) {
    // A collapse inside a closed surface removes two triangles, hence the halving: from 100
    // triangles to 40 takes 60 / 2 = 30 collapses. Border edges remove one and seam copies go
    // along uncounted, so the target is approximate.
    const uint32_t collapses = ((uint32_t)(input.indexCount / 3) - (uint32_t)targetTriangles) >> 1;
    return Reduce(input, false, 0, collapses, out);
}
