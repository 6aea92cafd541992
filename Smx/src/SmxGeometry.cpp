// The occlusion engine: the bounds trees, the geometry objects' rebuild, and the ray walk with the
// polygon test.
#include "Smx/src/SmxGeometry.h"

#include "Smx/src/SmxMemory.h"

#include <cmath>
#include <cstring>
#include <new>

namespace Smx {

namespace {

// Grows a block of count elements of size bytes to hold capacity × 2 (at least minimum); false on failure.
template <class T> bool Grow(T** block, int count, int* capacity, int minimum) {
    // Capacities run 8, 16, 32 for a minimum of 8. The elements move as raw bytes with no
    // constructor run, and pointers into the old block are dead afterwards, so callers that hand
    // out element addresses must renew them.
    const int wanted = *capacity ? *capacity * 2 : minimum;
    T* grown = (T*)SMX_ALLOC(size_t(wanted) * sizeof(T));
    // On failure the old block and capacity are still intact.
    if (!grown) return false;
    if (*block) memcpy((void*)grown, (void*)*block, size_t(count) * sizeof(T));
    SMX_FREE(*block);
    *block = grown;
    *capacity = wanted;
    return true;
}

void Union(GeometryBox* into, const GeometryBox& box) {
    for (int a = 0; a < 3; ++a) {
        into->min[a] = fminf(into->min[a], box.min[a]);
        into->max[a] = fmaxf(into->max[a], box.max[a]);
    }
}

float Dot(const float* a, const float* b) {
    return a[0] * b[0] + a[1] * b[1] + a[2] * b[2];
}

void Cross(const float* a, const float* b, float* out) {
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// Slab clipping: whether the segment p0 → p1 meets the box.
bool SegmentMeetsBox(const float p0[3], const float p1[3], const GeometryBox& box) {
    // t0 to t1 is the stretch of the segment inside all slabs so far, as fractions of its length.
    float t0 = 0.0f, t1 = 1.0f;
    for (int a = 0; a < 3; ++a) {
        const float d = p1[a] - p0[a];
        // A segment parallel to this slab never crosses its faces, and dividing by zero would give
        // no usable fractions, so it is enough to check that the start lies between them.
        if (d == 0.0f) {
            if (p0[a] < box.min[a] || p0[a] > box.max[a]) return false;
            continue;
        }
        // From x = 0 to 10 against a box from 2 to 4 this gives 0.2 and 0.4. Walked the other way
        // it gives 0.8 and 0.6, hence the swap.
        float near = (box.min[a] - p0[a]) / d, far = (box.max[a] - p0[a]) / d;
        if (near > far) {
            const float t = near;
            near = far;
            far = t;
        }
        t0 = fmaxf(t0, near);
        t1 = fminf(t1, far);
        // The comparison is strict, so a segment that just touches the box still counts.
        if (t0 > t1) return false;
    }
    return true;
}

} // namespace

// ---- bounds tree

BoundsTree::~BoundsTree() {
    SMX_FREE(m_items);
    SMX_FREE(m_order);
    SMX_FREE(m_nodes);
}

// Only appends to the list; the nodes are built at the next walk, so a run of inserts costs one
// rebuild. The tree keeps the pointer, so the item must stay at its address until it is removed.
Result BoundsTree::insert(BoundsItem* item) {
    if (item->inTree) return RESULT_OK;
    if (m_count == m_capacity && !Grow(&m_items, m_count, &m_capacity, 8)) return RESULT_OUT_OF_MEMORY;
    m_items[m_count++] = item;
    item->inTree = true;
    m_dirty = true;
    return RESULT_OK;
}

void BoundsTree::remove(BoundsItem* item) {
    if (!item->inTree) return;
    for (int i = 0; i < m_count; ++i)
        if (m_items[i] == item) {
            // The last item fills the gap, so the order of the list is not kept.
            m_items[i] = m_items[--m_count];
            break;
        }
    item->inTree = false;
    m_dirty = true;
}

// The item's box is read again when the tree is rebuilt, so marking is all that is needed after a
// change.
void BoundsTree::refit(BoundsItem* item) {
    if (item->inTree) m_dirty = true;
}

// Works from the item list rather than the nodes and so is right even while a rebuild is due. An
// empty tree returns false and leaves out unwritten.
bool BoundsTree::bounds(GeometryBox* out) {
    if (m_count == 0) return false;
    *out = m_items[0]->box;
    for (int i = 1; i < m_count; ++i) Union(out, m_items[i]->box);
    return true;
}

int BoundsTree::build(int first, int count) {
    // The slot is claimed before the recursion, which puts the root at index 0, where walk starts.
    const int index = m_nodeCount++;
    Node node;
    node.box = m_order[first]->box;
    for (int i = 1; i < count; ++i) Union(&node.box, m_order[first + i]->box);
    node.children[0] = node.children[1] = -1;
    node.first = first;
    node.count = count;
    // One or two items form a leaf. Five items split into 2 and 3, and the 3 into 1 and 2, making
    // 5 nodes.
    if (count > 2) {
        // The median of the items' centres on the box's longest axis.
        int axis = 0;
        for (int a = 1; a < 3; ++a)
            if (node.box.max[a] - node.box.min[a] > node.box.max[axis] - node.box.min[axis]) axis = a;
        // A plain insertion sort: trees here hold few items, and it keeps equal centres in order.
        for (int i = first + 1; i < first + count; ++i) {
            BoundsItem* item = m_order[i];
            // Minimum plus maximum is twice the centre; the factor does not alter the order.
            const float c = item->box.min[axis] + item->box.max[axis];
            int j = i - 1;
            while (j >= first && m_order[j]->box.min[axis] + m_order[j]->box.max[axis] > c) {
                m_order[j + 1] = m_order[j];
                --j;
            }
            m_order[j + 1] = item;
        }
        // Splitting by count, not position, makes both halves non-empty, so the recursion ends
        // even when all centres coincide.
        const int half = count / 2;
        node.children[0] = build(first, half);
        node.children[1] = build(first + half, count - half);
        // A zero count marks an inner node, so walkNode visits items only at leaves.
        node.count = 0;
    }
    m_nodes[index] = node;
    return index;
}

Result BoundsTree::rebuild() {
    m_dirty = false;
    m_nodeCount = 0;
    if (m_count == 0) return RESULT_OK;
    // Splitting down to leaves of one or two items makes fewer than twice as many nodes as items,
    // so the array cannot run out or move during build.
    int orderCapacity = m_count, nodesNeeded = 2 * m_count;
    SMX_FREE(m_order);
    m_order = (BoundsItem**)SMX_ALLOC(size_t(orderCapacity) * sizeof(BoundsItem*));
    if (m_nodeCapacity < nodesNeeded) {
        SMX_FREE(m_nodes);
        m_nodes = (Node*)SMX_ALLOC(size_t(nodesNeeded) * sizeof(Node));
        m_nodeCapacity = m_nodes ? nodesNeeded : 0;
    }
    if (!m_order || !m_nodes) {
        // Marked dirty again so that the next walk retries the allocation.
        m_dirty = true;
        return RESULT_OUT_OF_MEMORY;
    }
    memcpy((void*)m_order, (void*)m_items, size_t(m_count) * sizeof(BoundsItem*));
    build(0, m_count);
    return RESULT_OK;
}

bool BoundsTree::walkNode(int index, const float p0[3], const float p1[3], FVisit visit, void* context) {
    const Node& node = m_nodes[index];
    // Missing the box returns true, because true means the walk goes on; false is kept for a
    // visitor that wants to stop.
    if (!SegmentMeetsBox(p0, p1, node.box)) return true;
    for (int i = 0; i < node.count; ++i)
        if (!visit(m_order[node.first + i], context)) return false;
    for (int child : node.children)
        if (child >= 0 && !walkNode(child, p0, p1, visit, context)) return false;
    return true;
}

bool BoundsTree::walk(const float p0[3], const float p1[3], FVisit visit, void* context) {
    // If the rebuild fails, nothing is visited and the caller sees an unobstructed path.
    if (m_dirty && rebuild() != RESULT_OK) return true;
    if (m_nodeCount == 0) return true;
    return walkNode(0, p0, p1, visit, context);
}

// ---- geometry objects

GeometryObject::~GeometryObject() {
    // Comes first because the manager's world tree and pending list still hold addresses inside
    // this object.
    if (manager) manager->removeGeometry(this);
    for (int i = 0; i < polygonCount; ++i) SMX_FREE(polygons[i].vertices);
    SMX_FREE(polygons);
}

void GeometryObject::markPendingFor(GeometryManager* m) {
    if (!m) return;
    // An empty link means the object is not queued, so several edits before a flush lead to one
    // rebuild.
    if (pendingLink.empty()) m->pendingUpdates.pushBack(&pendingLink);
    m->changed = true;
}

Result GeometryObject::addPolygon(float direct, float reverb, bool oneSided, int count, const float* vertices,
                                  int* index) {
    if (count < 3 || !vertices) return RESULT_BAD_ARGUMENT;
    if (polygonCount == polygonCapacity) {
        // Why rebuilt: the polygons' tree items point into the array, which moves as it grows.
        for (int i = 0; i < polygonCount; ++i) tree.remove(&polygons[i].item);
        if (!Grow(&polygons, polygonCount, &polygonCapacity, 4)) return RESULT_OUT_OF_MEMORY;
        for (int i = 0; i < polygonCount; ++i) {
            polygons[i].item.inTree = false;
            polygons[i].item.owner = &polygons[i];
            polygons[i].pending = true;
        }
    }
    float* copy = (float*)SMX_ALLOC(size_t(count) * 3 * sizeof(float));
    if (!copy) return RESULT_OUT_OF_MEMORY;
    memcpy(copy, vertices, size_t(count) * 3 * sizeof(float));
    // The slot is raw memory from Grow, so the polygon is constructed in place.
    GeometryPolygon* p = new (&polygons[polygonCount]) GeometryPolygon();
    p->vertexCount = count;
    p->vertices = copy;
    p->flags = oneSided ? unsigned(POLYGON_ONE_SIDED) : 0u;
    p->directOcclusion = fminf(fmaxf(direct, 0.0f), 1.0f);
    p->reverbOcclusion = fminf(fmaxf(reverb, 0.0f), 1.0f);
    p->item.owner = p;
    // Plane and box are not computed here; RebuildPolygon does that at the next flush.
    p->pending = true;
    if (index) *index = polygonCount;
    ++polygonCount;
    markPending();
    return RESULT_OK;
}

Result GeometryObject::setRotation(const float forward[3], const float up[3]) {
    float f[3] = {forward[0], forward[1], forward[2]}, u[3] = {up[0], up[1], up[2]}, r[3];
    const float fl = sqrtf(Dot(f, f));
    // Written as a negated test so that a NaN length is refused too. Both refusals come before the
    // matrices are written, so a bad call leaves the old rotation.
    if (!(fl > 0.0f)) return RESULT_BAD_ARGUMENT;
    for (float& v : f) v /= fl;
    Cross(u, f, r); // right = up × forward
    const float rl = sqrtf(Dot(r, r));
    // Up parallel to forward gives no right axis. Up itself need not be at right angles to
    // forward, since it is recomputed below.
    if (!(rl > 1e-6f)) return RESULT_BAD_ARGUMENT;
    for (float& v : r) v /= rl;
    Cross(f, r, u); // the up at right angles to both
    // Columns are where the local axes go: local x → right, y → up, z → forward.
    for (int row = 0; row < 3; ++row) {
        rotation[row * 3 + 0] = r[row];
        rotation[row * 3 + 1] = u[row];
        rotation[row * 3 + 2] = f[row];
    }
    for (int row = 0; row < 3; ++row)
        for (int col = 0; col < 3; ++col) inverse[row * 3 + col] = rotation[col * 3 + row];
    markPending();
    return RESULT_OK;
}

Result GeometryObject::setPosition(const float p[3]) {
    memcpy(position, p, sizeof position);
    // The polygons are unaffected by a move; the flush only needs to renew the world box.
    markPending();
    return RESULT_OK;
}

// ---- the manager

namespace {

struct Ray {
    float start[3];
    float end[3];
    // The factors are the shares of sound still getting through. Two polygons with an occlusion of
    // 0.5 leave 0.25.
    float directFactor;
    float reverbFactor;
    GeometryObject* geometry;
};

bool PolygonHit(const GeometryPolygon& p, const float* p0, const float* p1) {
    if (p.flags & POLYGON_DEGENERATE) return false;
    const float a = Dot(p.normal, p0) - p.distance, b = Dot(p.normal, p1) - p.distance;
    if (a >= 0.0f && b >= 0.0f) return false;
    if (a < 0.0f && b < 0.0f) return false;                      // the segment does not cross the plane
    if ((p.flags & POLYGON_ONE_SIDED) && a < 0.0f) return false; // met from behind
    // The checks above leave one end on each side, so a - b is not zero. With a = 3 and b = -1, t
    // is 0.75.
    const float t = a / (a - b);
    float point[3];
    for (int i = 0; i < 3; ++i) point[i] = p0[i] + t * (p1[i] - p0[i]);
    for (int i = 0; i < p.vertexCount; ++i) {
        const float* v = p.vertices + 3 * i;
        const float* w = p.vertices + 3 * ((i + 1) % p.vertexCount);
        const float edge[3] = {w[0] - v[0], w[1] - v[1], w[2] - v[2]};
        const float offset[3] = {point[0] - v[0], point[1] - v[1], point[2] - v[2]};
        float out[3];
        // Edge × normal points out of the polygon, since the normal was derived from the same
        // winding. A point beyond one edge is a miss, which is correct for convex polygons; a
        // point on an edge counts as a hit.
        Cross(edge, p.normal, out);
        if (Dot(out, offset) > 0.0f) return false;
    }
    return true;
}

bool VisitPolygon(BoundsItem* item, void* context) {
    Ray* ray = static_cast<Ray*>(context);
    const GeometryPolygon& p = *static_cast<GeometryPolygon*>(item->owner);
    if (!PolygonHit(p, ray->start, ray->end)) return true;
    ray->directFactor *= 1.0f - p.directOcclusion;
    ray->reverbFactor *= 1.0f - p.reverbOcclusion;
    // Returning false ends the walk, but only when both factors are negligible; one may still
    // matter after the other has dropped away.
    return !(ray->directFactor < GEOMETRY_STOP_FACTOR && ray->reverbFactor < GEOMETRY_STOP_FACTOR);
}

void ToLocal(const GeometryObject& g, const float* world, float* local) {
    // The position is taken off before the rotation is undone, the reverse of how local points are
    // placed in the world.
    const float d[3] = {world[0] - g.position[0], world[1] - g.position[1], world[2] - g.position[2]};
    for (int row = 0; row < 3; ++row) local[row] = Dot(g.inverse + row * 3, d);
}

bool VisitGeometry(BoundsItem* item, void* context) {
    Ray* ray = static_cast<Ray*>(context);
    GeometryObject* g = static_cast<GeometryObject*>(item->owner);
    // A copy keeps the caller's ray in world space for the next object; the factors go in with it
    // and are copied back below.
    Ray local = *ray;
    ToLocal(*g, ray->start, local.start);
    ToLocal(*g, ray->end, local.end);
    local.geometry = g;
    const bool more = g->tree.walk(local.start, local.end, VisitPolygon, &local);
    ray->directFactor = local.directFactor;
    ray->reverbFactor = local.reverbFactor;
    return more;
}

// A polygon's plane, flags and box from its vertices.
void RebuildPolygon(GeometryObject& g, GeometryPolygon& p) {
    float normal[3] = {};
    const float* v0 = p.vertices;
    // Adds up the cross products of a triangle fan, so a few vertices in line do not spoil the
    // normal. A unit square gives (0, 0, 1) twice, and dividing by the length 2 yields the unit
    // normal.
    for (int i = 1; i + 1 < p.vertexCount; ++i) {
        const float* v1 = p.vertices + 3 * i;
        const float* v2 = p.vertices + 3 * (i + 1);
        const float e1[3] = {v1[0] - v0[0], v1[1] - v0[1], v1[2] - v0[2]};
        const float e2[3] = {v2[0] - v0[0], v2[1] - v0[1], v2[2] - v0[2]};
        float c[3];
        Cross(e1, e2, c);
        for (int a = 0; a < 3; ++a) normal[a] += c[a];
    }
    const float length = sqrtf(Dot(normal, normal));
    if (length > 0.0f) {
        for (int a = 0; a < 3; ++a) p.normal[a] = normal[a] / length;
        p.flags &= ~POLYGON_DEGENERATE;
    } else {
        p.normal[0] = p.normal[1] = p.normal[2] = 0.0f;
        p.flags |= POLYGON_DEGENERATE;
    }
    p.distance = Dot(p.normal, v0);
    // Taken out first because insert ignores an item that is already in, and would then not mark
    // the tree dirty for the new box.
    g.tree.remove(&p.item);
    GeometryBox box = {{v0[0], v0[1], v0[2]}, {v0[0], v0[1], v0[2]}};
    for (int i = 1; i < p.vertexCount; ++i) {
        const GeometryBox point = {{p.vertices[3 * i], p.vertices[3 * i + 1], p.vertices[3 * i + 2]},
                                   {p.vertices[3 * i], p.vertices[3 * i + 1], p.vertices[3 * i + 2]}};
        Union(&box, point);
    }
    const float grow = 0.01f * (box.max[0] - box.min[0]);
    for (int a = 0; a < 3; ++a) box.min[a] -= grow, box.max[a] += grow;
    p.item.box = box;
    if (!(p.flags & POLYGON_OUT_OF_TREE)) g.tree.insert(&p.item);
    p.pending = false;
}

void RebuildGeometry(GeometryManager& m, GeometryObject& g) {
    for (int i = 0; i < g.polygonCount; ++i)
        if (g.polygons[i].pending || !g.polygons[i].item.inTree) RebuildPolygon(g, g.polygons[i]);
    // Without items in the tree the bounds shrink to a point at the local origin.
    if (!g.tree.bounds(&g.localBounds)) g.localBounds = {};
    float centre[3], half[3];
    for (int a = 0; a < 3; ++a) {
        centre[a] = 0.5f * (g.localBounds.min[a] + g.localBounds.max[a]);
        half[a] = 0.5f * (g.localBounds.max[a] - g.localBounds.min[a]);
    }
    for (int row = 0; row < 3; ++row) {
        const float* r = g.rotation + row * 3;
        const float c = Dot(r, centre) + g.position[row];
        // Absolute values give the largest reach along this world axis for any corner. Half sizes
        // of 1 and 1 turned by 45 degrees reach 0.707 + 0.707 = 1.414.
        const float h = fabsf(r[0]) * half[0] + fabsf(r[1]) * half[1] + fabsf(r[2]) * half[2];
        g.worldBounds.min[row] = c - h;
        g.worldBounds.max[row] = c + h;
    }
    g.worldItem.box = g.worldBounds;
    if (m.worldTree) {
        if (g.worldItem.inTree)
            m.worldTree->refit(&g.worldItem);
        else
            m.worldTree->insert(&g.worldItem);
    }
}

} // namespace

GeometryManager::~GeometryManager() {
    while (!pendingUpdates.empty()) pendingUpdates.next->detach();
    if (worldTree) memDelete(worldTree, __FILE__, __LINE__);
}

Result GeometryManager::addGeometry(GeometryObject* g) {
    // An object belongs to one manager at a time and must be removed before it can be added
    // elsewhere.
    if (!g || g->manager) return RESULT_BAD_ARGUMENT;
    if (!worldTree) {
        worldTree = memNew<BoundsTree>(__FILE__, __LINE__, 0);
        if (!worldTree) return RESULT_OUT_OF_MEMORY;
    }
    g->manager = this;
    g->worldItem.owner = g;
    ++count;
    // The object enters the world tree only at the next flush, once its world box is known.
    g->markPendingFor(this);
    return RESULT_OK;
}

void GeometryManager::removeGeometry(GeometryObject* g) {
    if (!g || g->manager != this) return;
    g->pendingLink.detach();
    if (worldTree) worldTree->remove(&g->worldItem);
    g->manager = nullptr;
    --count;
    changed = true;
}

Result GeometryManager::flushPendingUpdates() {
    while (!pendingUpdates.empty()) {
        GeometryObject* g = static_cast<GeometryObject*>(pendingUpdates.next->data);
        // Detached before the rebuild, which also lets the loop reach the next entry.
        pendingUpdates.next->detach();
        RebuildGeometry(*this, *g);
    }
    return RESULT_OK;
}

Result GeometryManager::getOcclusion(const float listener[3], const float position[3], float* direct,
                                     float* reverb) {
    // Edits made since the last query must be in the trees before the walk.
    flushPendingUpdates();
    // The ray starts at the listener, so a one-sided polygon blocks only when the listener is on
    // the side its normal points to.
    Ray ray = {{listener[0], listener[1], listener[2]},
               {position[0], position[1], position[2]},
               1.0f,
               1.0f,
               nullptr};
    if (worldTree) worldTree->walk(ray.start, ray.end, VisitGeometry, &ray);
    // Turns the surviving share into occlusion: 0.25 is reported as 0.75, and a clear path, or a
    // manager with no geometry yet, as 0.
    if (direct) *direct = 1.0f - ray.directFactor;
    if (reverb) *reverb = 1.0f - ray.reverbFactor;
    return RESULT_OK;
}

} // namespace Smx
