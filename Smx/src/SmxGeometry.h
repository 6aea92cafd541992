// SmxGeometry.h: the occlusion engine: geometry objects made of polygons, trees of bounding boxes over
// them, and the query of how much of a straight path from the listener to a point is blocked, for the
// direct and the reverb sound. The library offers no operation that adds geometry: the system's manager
// stays empty and answers that nothing is blocked; the engine is reached whole through this interface.
#pragma once

#include "Smx/Smx.h"
#include "Smx/src/SmxList.h"

#include <cstdint>

namespace Smx {

class SystemI;

constexpr float GEOMETRY_STOP_FACTOR = 0.05f; // below this for both, the walk ends

enum : unsigned {
    POLYGON_ONE_SIDED = 0x1,  // hit only from its front
    POLYGON_DEGENERATE = 0x4, // zero-length normal: never hit
    POLYGON_OUT_OF_TREE = 0x20000,
};

struct GeometryBox {
    float min[3];
    float max[3];
};

// One entry of a bounds tree: a box and what it stands for.
struct BoundsItem {
    GeometryBox box = {};
    void* owner = nullptr;
    bool inTree = false;
};

// Axis-aligned boxes in a binary tree rebuilt, when items changed, by splitting at the median of the
// longest axis; nodes come from a pool and go back to it.
class BoundsTree {
public:
    BoundsTree() = default;
    ~BoundsTree();
    BoundsTree(const BoundsTree&) = delete;
    BoundsTree& operator=(const BoundsTree&) = delete;

    Result insert(BoundsItem* item); // RESULT_OUT_OF_MEMORY when the item list cannot grow
    void remove(BoundsItem* item);
    void refit(BoundsItem* item); // the item's box changed
    bool empty() const { return m_count == 0; }
    // The union of every item's box; false when the tree is empty.
    bool bounds(GeometryBox* out);
    // Calls visit for every item whose node boxes the segment from p0 to p1 meets; visit answering false
    // ends the whole walk. false when the walk was ended.
    typedef bool (*FVisit)(BoundsItem* item, void* context);
    bool walk(const float p0[3], const float p1[3], FVisit visit, void* context);

private:
    struct Node {
        GeometryBox box;
        int children[2];  // -1 for a leaf
        int first, count; // a leaf's items in m_order
    };
    Result rebuild();
    int build(int first, int count);
    bool walkNode(int node, const float p0[3], const float p1[3], FVisit visit, void* context);

    BoundsItem** m_items = nullptr;
    int m_count = 0, m_capacity = 0;
    BoundsItem** m_order = nullptr; // items in leaf order
    Node* m_nodes = nullptr;        // the node pool
    int m_nodeCount = 0, m_nodeCapacity = 0;
    bool m_dirty = false;
};

struct GeometryPolygon {
    int vertexCount = 0;
    float* vertices = nullptr; // 3 floats each, a fan around vertex 0
    float normal[3] = {};
    float distance = 0;
    unsigned flags = 0;
    float directOcclusion = 0;
    float reverbOcclusion = 0;
    BoundsItem item;
    bool pending = false;
};

class GeometryManager;

// One occluding object: its polygons in its own space, placed in the world by a position and a rotation.
class GeometryObject {
public:
    GeometryManager* manager = nullptr;
    GeometryPolygon* polygons = nullptr;
    int polygonCount = 0, polygonCapacity = 0;
    BoundsTree tree;
    float position[3] = {};
    float rotation[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1}; // rows; world = rotation × local + position
    float inverse[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    GeometryBox localBounds = {};
    GeometryBox worldBounds = {};
    BoundsItem worldItem;
    ListNode pendingLink; // in the manager's pending updates while a polygon or the placement changed

    GeometryObject() { pendingLink.data = this; }
    ~GeometryObject(); // leaves its manager and frees the polygons
    // A polygon of count vertices (3 floats each) and its occlusion factors (clamped to 0..1); *index its
    // number. RESULT_BAD_ARGUMENT for fewer than 3 vertices or none given.
    Result addPolygon(float direct, float reverb, bool oneSided, int count, const float* vertices,
                      int* index);
    // forward and up need not be unit length; RESULT_BAD_ARGUMENT when they are zero or parallel.
    Result setRotation(const float forward[3], const float up[3]);
    Result setPosition(const float position[3]);

    // Joins the manager's pending updates (the manager calls it when the object is added).
    void markPendingFor(GeometryManager* m);

private:
    void markPending() { markPendingFor(manager); }
};

// The system's manager: one query, and the rebuild of the geometry that changed.
class GeometryManager {
public:
    SystemI* system = nullptr;
    bool changed = true; // cleared by every system update
    BoundsTree* worldTree = nullptr;
    int count = 0;
    ListNode pendingUpdates;

    explicit GeometryManager(SystemI* owner = nullptr) : system(owner) {}
    ~GeometryManager();
    GeometryManager(const GeometryManager&) = delete;
    GeometryManager& operator=(const GeometryManager&) = delete;

    // Occlusion (0 nothing blocked .. 1 all) of the straight path from listener to position.
    Result getOcclusion(const float listener[3], const float position[3], float* direct, float* reverb);
    Result flushPendingUpdates();

    // The internal interface that holds geometry: the object takes part in queries until removed.
    Result addGeometry(GeometryObject* object);
    void removeGeometry(GeometryObject* object);
};

} // namespace Smx
