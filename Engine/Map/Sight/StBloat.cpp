// StBloat.cpp: building the sight chunk at bloat time: the placements of props and zone items, their models'
// solids from the collision data with each model's corner points, the kd-tree over the placements'
// footprints, and the three buffers written in the tree's order.
#include "Engine/Map/MapProp.h"
#include "Engine/Map/Sight/St.h"
#include "Engine/Map/Zones/Zn.h"

#include "Engine/Map/Services/MsChunk.h"
#include "Engine/Model/ModelApi.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

// Turns props and zone items into the node, placement and model records of the sight chunk.
// StBloat checks the stripped payload, gathers the sources and hands them to StBuild, which loads
// each model once, projects its corner points to a footprint and inserts the placement into the
// TreeBuilder. Only when the tree is complete does the Writer walk it: Visit hands out model
// offsets and placement indices, and Finish then writes nodes that refer to them. Nodes,
// placements and models are linked by raw pointers into containers that StBuild keeps alive until
// the Writer is done.
static bool ReadModelPlanes(const wchar* fileName, TArray<uint8_t>* flags, TArray<uint32_t>* planeCounts,
                            TArray<uint8_t>* planes) {
    unsigned error = 0;
    HFile file = ModelOpenCollisionData(fileName, &error);
    if (!file) return false;
    ModelReadCollisionPlanes(file, flags, planeCounts, planes);
    HandleClose(file);
    return true;
}
FStReadPlanes g_stReadPlanes = ReadModelPlanes;

FStZonePlacements g_stZonePlacements = ZnGetPlacements;

namespace {

constexpr unsigned LEAF_LIMIT = 5;         // placements a leaf holds before it splits
constexpr float CORNER_TOLERANCE = 0.01f;  // how far outside a plane a corner point may lie
// Compared with the triple product of the three normals, which is 0 when two of them are parallel
// and is the divisor in AddCorners.
constexpr float CORNER_MIN_TRIPLE = 0.01f; // planes nearer to parallel than this meet in no corner
// A rotation scaled by s has the determinant s cubed, so this limit is met at a scale of about
// 0.002.
constexpr float INVERSE_MIN_DETERMINANT = 1e-8f;
constexpr float MIN_FOOTPRINT_SIDE = 1.0f; // world units a footprint side counts at least for the tree

// A convex solid in model space: a point p is inside where n.p + d <= 0 holds for each plane, so
// the normals point outwards.
struct Solid {
    uint32_t flags;
    std::vector<MathPlane> planes;
};

// One per distinct file name, shared by its placements. The corners of all solids are pooled,
// since they serve only to find the footprint; usable stays false when loading fails, and such a
// model never reaches the Writer.
struct Model {
    std::vector<Solid> solids;
    std::vector<MathVec3> corners;
    bool usable = false;
    uint32_t offset = 0xFFFFFFFF; // in the model buffer, once written
};

// The model is borrowed from StBuild's map. The same placement can hang in several tree nodes, and
// index is what makes them share one record.
struct Placement {
    Model* model;
    float transform[3][4]; // model -> world
    MathRect footprint;
    uint32_t key;
    uint32_t index = 0xFFFFFFFF; // in the placement records, once written
};

// Inner nodes hold placements too, those too large to send down. The axis is not written to the
// node record: it follows from the depth, x (0) at the root and alternating below.
struct TreeNode {
    MathRect rect;
    float split;
    unsigned axis, depth;
    std::unique_ptr<TreeNode> child[2];
    std::vector<Placement*> placements;
    uint32_t offset = 0;
};

// Makes the key under which StBuild shares models, so names that differ only in the case of a to z
// load once; other characters are kept as they are.
std::u16string UpperModelName(const wchar* name) {
    std::u16string upper;
    for (; *name; ++name) upper += (*name >= u'a' && *name <= u'z') ? (wchar)(*name - 32) : *name;
    return upper;
}

MathVec3 CrossProduct(const MathVec3& a, const MathVec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
float Dot(const MathVec3& a, const MathVec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Every meeting point of three of the solid's planes that lies inside (within the tolerance of) all of them.
void AddCorners(const Solid& solid, std::vector<MathVec3>* corners, bool* found) {
    const std::vector<MathPlane>& planes = solid.planes;
    const size_t n = planes.size();
    *found = false;
    for (size_t i = 0; i < n; ++i)
        for (size_t j = i + 1; j < n; ++j)
            for (size_t k = j + 1; k < n; ++k) {
                const MathVec3 a = {planes[i].nx, planes[i].ny, planes[i].nz};
                const MathVec3 b = {planes[j].nx, planes[j].ny, planes[j].nz};
                const MathVec3 c = {planes[k].nx, planes[k].ny, planes[k].nz};
                const MathVec3 bc = CrossProduct(b, c), ca = CrossProduct(c, a), ab = CrossProduct(a, b);
                const float triple = Dot(a, bc);
                // Written as a negated comparison so that a NaN from broken planes is skipped as
                // well; the inside test below does the same.
                if (!(std::fabs(triple) >= CORNER_MIN_TRIPLE)) continue;
                const float da = -planes[i].d, db = -planes[j].d, dc = -planes[k].d;
                // Cramer's rule for n.p = -d on three planes. For x = 1, y = 2, z = 3 the d values
                // are -1, -2, -3, the cross products are the unit axes and triple is 1, which
                // gives p = (1, 2, 3).
                const MathVec3 p = {(da * bc.x + db * ca.x + dc * ab.x) / triple,
                                    (da * bc.y + db * ca.y + dc * ab.y) / triple,
                                    (da * bc.z + db * ca.z + dc * ab.z) / triple};
                bool inside = true;
                for (const MathPlane& q : planes)
                    if (!(q.nx * p.x + q.ny * p.y + q.nz * p.z + q.d <= CORNER_TOLERANCE)) {
                        inside = false;
                        break;
                    }
                if (!inside) continue;
                corners->push_back(p);
                *found = true;
            }
}

// The model's solids from the collision data; usable when it has solids and each has a corner point.
void LoadModel(const wchar* fileName, Model* model) {
    TArray<uint8_t> flags, planeBytes;
    TArray<uint32_t> counts;
    if (!g_stReadPlanes(fileName, &flags, &counts, &planeBytes)) return;
    if (flags.Count() != counts.Count()) ASSERT_TEXT("flags.Count() == planeCounts.Count()");
    unsigned at = 0;
    for (unsigned g = 0; g < flags.Count(); ++g) {
        Solid solid;
        // Keeps the two state bits and the two class bits of the solid flags and drops the upper
        // half of the byte.
        solid.flags = flags[g] & 0x0F;
        // The sum is taken in 64 bits so that a huge plane count cannot wrap around and pass. The
        // solids read so far are dropped, and usable is still false.
        if ((uint64_t)at + 16ull * counts[g] > planeBytes.Count()) {
            LogMsg(LOG_ERROR, "StBloat: plane group %u runs past its planes", g);
            model->solids.clear();
            return;
        }
        solid.planes.resize(counts[g]);
        if (counts[g]) memcpy(solid.planes.data(), planeBytes.Ptr() + at, 16ull * counts[g]);
        at += 16 * counts[g];
        model->solids.push_back(std::move(solid));
    }
    model->usable = !model->solids.empty();
    for (const Solid& solid : model->solids) {
        bool found = false;
        AddCorners(solid, &model->corners, &found);
        // One solid without a corner rules out the whole model. This also covers a solid of no
        // planes, so WriteModel can rely on each solid having some.
        if (!found) model->usable = false;
    }
}

float Area(const MathRect& rect) {
    return (rect.x1 - rect.x0) * (rect.y1 - rect.y0);
}
// Why: a footprint of no width (a wall without thickness) has no area, so it would be sent down into ever
// smaller nodes and copied into every one along its length; a side of at least one unit bounds that.
float FootprintArea(const MathRect& rect) {
    return (rect.x1 - rect.x0 + MIN_FOOTPRINT_SIDE) * (rect.y1 - rect.y0 + MIN_FOOTPRINT_SIDE);
}

class TreeBuilder {
public:
    explicit TreeBuilder(const MathRect& rect) {
        m_root.rect = rect;
        m_root.axis = 0;
        m_root.depth = 0;
        m_root.split = (rect.x0 + rect.x1) * 0.5f;
    }
    TreeNode& Root() { return m_root; }
    void Insert(TreeNode* node, Placement* placement) {
        // Small means at most a quarter of the node's area. In a 100 x 100 node the limit is 2500:
        // a 49 x 49 footprint counts as 50 x 50 and just passes, a 60 x 60 one stays in this node.
        const bool small = FootprintArea(placement->footprint) <= Area(node->rect) * 0.25f;
        const bool full = node->child[0] || node->placements.size() >= LEAF_LIMIT;
        // Why: a bound on the depth keeps a crowd of tiny footprints at one spot from splitting it until the
        // floats run out.
        if (full && small && (node->child[0] || node->depth + 1 < ST_MAX_DEPTH)) {
            if (!node->child[0]) Split(node);
            SendDown(node, placement);
            return;
        }
        node->placements.push_back(placement);
    }

private:
    void SendDown(TreeNode* node, Placement* placement) {
        const MathRect& f = placement->footprint;
        const float lo = node->axis ? f.y0 : f.x0, hi = node->axis ? f.y1 : f.x1;
        // A footprint that only touches the split goes to one side. With a split at 50, 20..50
        // goes to child 0, 50..80 to child 1, and 40..60 to both, as the same pointer and not a
        // copy.
        if (node->split >= hi)
            Insert(node->child[0].get(), placement);
        else if (node->split <= lo)
            Insert(node->child[1].get(), placement);
        else {
            Insert(node->child[0].get(), placement);
            Insert(node->child[1].get(), placement);
        }
    }
    void Split(TreeNode* node) {
        for (unsigned side = 0; side < 2; ++side) {
            auto child = std::make_unique<TreeNode>();
            MathRect r = node->rect;
            if (node->axis == 0)
                (side ? r.x0 : r.x1) = node->split;
            else
                (side ? r.y0 : r.y1) = node->split;
            // Each child takes half of the rectangle and splits across the other axis: 0..100 by
            // 0..60 gives 0..50 and 50..100 in x, both split at y = 30.
            if (!MathRectIsValid(r)) ASSERT_TEXT("MathRectIsValid(rect)");
            child->rect = r;
            child->axis = node->axis ^ 1;
            child->depth = node->depth + 1;
            child->split = child->axis ? (r.y0 + r.y1) * 0.5f : (r.x0 + r.x1) * 0.5f;
            node->child[side] = std::move(child);
        }
        std::vector<Placement*> held;
        // The list is emptied before its placements are handed on, so none stays listed here as
        // well. They go down whatever their size; the test for small applies again only inside the
        // children.
        held.swap(node->placements);
        for (Placement* placement : held) SendDown(node, placement);
    }
    TreeNode m_root;
};

template <typename T> void PutTableValue(TArray<uint8_t>* out, const T& value) {
    out->Add((const uint8_t*)&value, sizeof value);
}

// The inverse of an affine model -> world transform; the transform itself when it cannot be inverted.
void Invert(const float m[3][4], float inv[3][4]) {
    const float a = m[0][0], b = m[0][1], c = m[0][2], d = m[1][0], e = m[1][1], f = m[1][2], g = m[2][0],
                h = m[2][1], i = m[2][2];
    const float det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    if (!(det > INVERSE_MIN_DETERMINANT)) {
        memcpy(inv, m, sizeof(float) * 12);
        return;
    }
    // The adjugate divided by the determinant, for the 3 x 3 part alone; the translation follows
    // from it below.
    const float r[3][3] = {{(e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det},
                           {(f * g - d * i) / det, (a * i - c * g) / det, (c * d - a * f) / det},
                           {(d * h - e * g) / det, (b * g - a * h) / det, (a * e - b * d) / det}};
    for (unsigned row = 0; row < 3; ++row) {
        for (unsigned col = 0; col < 3; ++col) inv[row][col] = r[row][col];
        // The inverse translation is the old one turned back and negated. With a scale of 2 and an
        // offset of 10 the row becomes 0.5 and -5, so world 14 maps to model 2.
        inv[row][3] = -(r[row][0] * m[0][3] + r[row][1] * m[1][3] + r[row][2] * m[2][3]);
    }
}

class Writer {
public:
    void Visit(TreeNode* node) {
        // Parents enter the order before their children, which puts each child offset after its
        // parent's, as the import demands.
        m_order.push_back(node);
        for (Placement* placement : node->placements) {
            if (placement->index != 0xFFFFFFFF) continue;
            // The model goes first because the placement record stores its offset.
            WriteModel(placement->model);
            placement->index = m_placementCount++;
            StPlacement record;
            record.model = placement->model->offset;
            Invert(placement->transform, record.matrix);
            record.key = placement->key;
            PutTableValue(&m_placements, record);
        }
        for (unsigned side : {1u, 0u})
            if (node->child[side]) Visit(node->child[side].get());
    }
    void Finish(TArray<uint8_t>* out) {
        uint32_t offset = 0;
        // Offsets need a pass of their own, since a node names children that come later. A root
        // with 2 placements takes 16 + 8 bytes, so child 1 starts at 24; if that holds 5 it takes
        // 36, and child 0 starts at 60.
        for (TreeNode* node : m_order) {
            node->offset = offset;
            offset += ST_NODE_BYTES + 4 * (uint32_t)node->placements.size();
        }
        TArray<uint8_t> nodes;
        for (TreeNode* node : m_order) {
            for (unsigned side = 0; side < 2; ++side)
                PutTableValue<uint32_t>(&nodes, node->child[side] ? node->child[side]->offset : 0);
            PutTableValue(&nodes, node->split);
            PutTableValue<uint32_t>(&nodes, (uint32_t)node->placements.size());
            for (Placement* placement : node->placements) {
                if (placement->index == 0xFFFFFFFF) ASSERT_TEXT("node.models[i]->index != (unsigned)-1");
                PutTableValue(&nodes, placement->index);
            }
        }
        Record(ST_TAG_NODES, nodes, out);
        Record(ST_TAG_PLACEMENTS, m_placements, out);
        Record(ST_TAG_MODELS, m_models, out);
    }

private:
    // Layout: the solid count, a table with one offset per solid, then per solid its flags, plane
    // count and planes. For a first model of two solids with 6 planes each, the table is at 4 and
    // the solids are at 12 and 116.
    void WriteModel(Model* model) {
        if (model->offset != 0xFFFFFFFF) return;
        if (model->solids.empty()) ASSERT_TEXT("model.solids.Count()");
        model->offset = m_models.Count();
        PutTableValue<uint32_t>(&m_models, (uint32_t)model->solids.size());
        const unsigned table = m_models.Count();
        // Reserves the table with zeros; each entry is filled in once the position of its solid is
        // known. The offsets count from the start of the whole model buffer, not from this model.
        for (size_t s = 0; s < model->solids.size(); ++s) PutTableValue<uint32_t>(&m_models, 0);
        for (size_t s = 0; s < model->solids.size(); ++s) {
            const Solid& solid = model->solids[s];
            if (solid.planes.empty()) ASSERT_TEXT("solid.planes.Count()");
            const uint32_t at = m_models.Count();
            memcpy(m_models.Ptr() + table + 4 * s, &at, 4);
            PutTableValue(&m_models, solid.flags);
            PutTableValue<uint32_t>(&m_models, (uint32_t)solid.planes.size());
            m_models.Add((const uint8_t*)solid.planes.data(), 16 * (unsigned)solid.planes.size());
        }
    }
    static void Record(unsigned tag, const TArray<uint8_t>& data, TArray<uint8_t>* out) {
        MsChunkWrite(MAP_STAGE_BLOAT, tag, data.Count(), nullptr, out);
        // An empty buffer still gets its record, so the three tags are written even when no
        // placement was taken.
        if (data.Count()) out->Add(data.Ptr(), data.Count());
    }
    std::vector<TreeNode*> m_order;
    TArray<uint8_t> m_placements, m_models;
    uint32_t m_placementCount = 0;
};

} // namespace

void StBuild(const MathRect& rect, const StSource* sources, unsigned count, TArray<uint8_t>* out) {
    std::unordered_map<std::u16string, std::unique_ptr<Model>> models;
    std::vector<std::unique_ptr<Placement>> placements;
    for (unsigned i = 0; i < count; ++i) {
        const StSource& source = sources[i];
        if (!source.fileName) continue;
        // A model that failed to load stays in the map too, so its file is not tried again for the
        // next source. The map is only looked up and never walked, so the order of the output
        // depends on the sources and not on hashing.
        std::unique_ptr<Model>& model = models[UpperModelName(source.fileName)];
        if (!model) {
            model = std::make_unique<Model>();
            LoadModel(source.fileName, model.get());
        }
        if (!model->usable) continue;
        auto placement = std::make_unique<Placement>();
        placement->model = model.get();
        placement->key = source.key;
        ModelPlacementBasis(&source.position, &source.forward, &source.up, source.scale,
                            placement->transform[0], placement->transform[1], placement->transform[2]);
        MathRect& f = placement->footprint;
        // Starts inside out so that the first corner sets all four sides; a usable model has at
        // least one. Corners at x = -1 and 1, scaled by 2 and placed at 10, give 8..12. Height is
        // left out because the tree is flat.
        f = {INFINITY, INFINITY, -INFINITY, -INFINITY};
        for (const MathVec3& c : model->corners) {
            const float(&m)[3][4] = placement->transform;
            const float x = m[0][0] * c.x + m[0][1] * c.y + m[0][2] * c.z + m[0][3];
            const float y = m[1][0] * c.x + m[1][1] * c.y + m[1][2] * c.z + m[1][3];
            f = {std::fmin(f.x0, x), std::fmin(f.y0, y), std::fmax(f.x1, x), std::fmax(f.y1, y)};
        }
        if (!MathRectIsValid(f) || !std::isfinite(f.x0) || !std::isfinite(f.y0) || !std::isfinite(f.x1) ||
            !std::isfinite(f.y1)) {
            LogMsg(LOG_ERROR, u"StBloat: a placement of '%s' has no finite footprint; left out",
                   source.fileName);
            continue;
        }
        placements.push_back(std::move(placement));
    }
    MathRect root = rect;
    if (!MathRectIsValid(root)) ASSERT_TEXT("MathRectIsValid(rect)");
    TreeBuilder tree(root);
    for (const std::unique_ptr<Placement>& placement : placements) tree.Insert(&tree.Root(), placement.get());
    Writer writer;
    writer.Visit(&tree.Root());
    writer.Finish(out);
}

unsigned StBloat(const MathRect& rect, const Props* props, Zones* zones, unsigned bytes, const void* data,
                 TArray<uint8_t>* out) {
    if (!data && bytes) ASSERT_TEXT("stripData || !stripDataLength");
    if (!out) ASSERT_TEXT("buffer");
    const uint8_t* at = (const uint8_t*)data;
    const uint8_t* end = at + bytes;
    uint32_t header[2] = {};
    if (bytes >= 8) memcpy(header, at, 8);
    if (bytes < 8 || header[0] != ST_SIGNATURE || header[1] != ST_VERSION) {
        LogMsg(LOG_ERROR, "StBloat: not a sight payload of version %u", ST_VERSION);
        return 0;
    }
    at += 8;
    // The end record has to follow the header directly, since nothing between the two is skipped.
    if (!MsChunkRead(MAP_STAGE_STRIP, &at, end, ST_TAG_END, nullptr)) {
        LogMsg(LOG_ERROR, "StBloat: the end record is missing");
        return 0;
    }
    if (!MathRectIsValid(rect) || !std::isfinite(rect.x0) || !std::isfinite(rect.x1) ||
        !std::isfinite(rect.y0) || !std::isfinite(rect.y1)) {
        LogMsg(LOG_ERROR, "StBloat: the map rectangle is not valid");
        return 0;
    }
    TArray<StSource> sources;
    if (props) {
        TArray<PropPlacement> propPlacements;
        PrGetPlacements(props, &propPlacements);
        for (unsigned i = 0; i < propPlacements.Count(); ++i) {
            const PropPlacement& p = propPlacements[i];
            if (p.flags & PROP_FLAG_SEE_THROUGH) continue;
            sources.Add({p.fileName, p.position, p.forward, p.up, p.scale, (uint32_t)p.key});
        }
    }
    if (zones) {
        // Zone items are placed by their up vector and scale alone: their forward is the fixed (0, 1, 0).
        TArray<ZnPlacement> zonePlacements;
        g_stZonePlacements(zones, 1, 1, &zonePlacements);
        for (unsigned i = 0; i < zonePlacements.Count(); ++i) {
            const ZnPlacement& p = zonePlacements[i];
            sources.Add({p.fileName, p.position, {0, 1, 0}, p.up, p.scale, ST_NO_KEY});
        }
    }
    // The first write to out, after the last check that can refuse, which is how a refusal leaves
    // it untouched. The checked header is passed on as it came.
    out->Add((const uint8_t*)header, 8);
    StBuild(rect, sources.Ptr(), sources.Count(), out);
    MsChunkWrite(MAP_STAGE_BLOAT, ST_TAG_END, 0, nullptr, out);
    return 1;
}
