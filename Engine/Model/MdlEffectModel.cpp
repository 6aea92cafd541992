// MdlEffectModel.cpp: diagnostic effect models: the collision data's solids, layers and paths, bounding
// cylinders, the marker of a model with lights and where its sounds are heard.
#include "Engine/Model/MdlEffectModel.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrProcGeo.h"
#include "Engine/Model/MdlCursor.h"
#include "Engine/Model/MdlInstance.h"
#include "Engine/Model/MdlMaterialSet.h"
#include "Engine/Model/MdlTexture.h"
#include "Engine/Model/ModelApi.h"

#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr unsigned SEGMENTS = 30;
constexpr uint32_t FLAG_EFFECT_REPLACES_GEOSETS = 0x400, TAG_BITS = 0xD0000000;
constexpr uint32_t CYLINDER_COLOR = 0x80808080, LIGHTS_COLOR = 0xA8FFFF00, LIGHTS_MATERIAL_FLAGS = 256;
constexpr float LIGHTS_RADIUS = 100, LIGHTS_HEIGHT = 5000;
constexpr uint32_t SOUND_BOX_COLOR = 0xA80000FF, SOUND_BOX_FLAGS = 384;
constexpr uint32_t SOUND_RANGE_COLOR = 0x7F00FF00, SOUND_RANGE_FLAGS = 320;
constexpr float SOUND_BOX_HALF = 5, SOUND_DEFAULT_RADIUS = 1080, SOUND_RANGE_HALF_HEIGHT = 50;
constexpr unsigned SOUND_RECORD_BYTES = 18;

// A cylinder about the vertical axis through the origin; heights are z values, up being -z.
HGrModel Cylinder(float radius, float z0, float z1, HGrMaterial material) {
    // Why: the sizes come from the model file; a shape the builder would refuse is not drawn.
    if (!(radius > 0) || !std::isfinite(radius) || !std::isfinite(z0) || !std::isfinite(z1)) return nullptr;
    const MathVec2 centre = {0, 0}, range = {std::fmin(z0, z1), std::fmax(z0, z1)};
    return GrBuildModelCylinder(&centre, radius, &range, SEGMENTS, material);
}

// Bounding cylinder {radius, maximum, minimum} shown from its top (-maximum) down to its bottom.
HGrModel BoundingCylinder(const MdlCylinder& c) {
    float z0, z1;
    if (c.maximum >= 0 && c.minimum > 0) {
        z0 = -c.maximum, z1 = -c.minimum;
    } else if (c.maximum >= 0) {
        z0 = -c.maximum, z1 = 0;
    } else {
        z0 = 0, z1 = -c.maximum;
    }
    HGrMaterial material = GrMaterialCreateColor(&CYLINDER_COLOR);
    HGrModel model = Cylinder(c.radius, z0, z1, material);
    HandleClose(material);
    if (!model) return nullptr;
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    return model;
}

// ---- Collision solids, collision layers and paths --------------------------------------------------------

constexpr float SOLID_HALF_SIZE = 100000, CLIP_EPSILON = 1e-8f, CLIP_TOLERANCE = 1e-2f;
constexpr uint32_t SOLID_COLOR_CLEAR = 0xFF000000, WHITE_COLOR = 0xFFFFFFFF;
constexpr float WALL_NORMAL_LOW = -100, WALL_NORMAL_HIGH = 100, WALL_NARROW_LOW = -25, WALL_NARROW_HIGH = 0;
constexpr float STRIP_NORMAL_HALF = 10, STRIP_NARROW_HALF = 5, POINT_HALF = 20;
constexpr uint8_t PATH_SINGLE_POINT = 0x1, PATH_END = 0x2; // MODEL_FLAG_COLLISION_END
constexpr unsigned PATH_RECORD_BYTES = 16, PLANE_BYTES = 16;
constexpr size_t MAX_VERTICES = 0xFFFF;

} // namespace

// Shapes gathered for one effect model: one submodel per geoset.
struct MdlShapeList {
    std::vector<HGrGeoset> geosets;
    std::vector<HGrMaterial> materials; // not referenced: the module's fallback materials
    std::vector<uint32_t> colors;
    ~MdlShapeList() {
        for (HGrGeoset geoset : geosets) HandleClose(geoset);
    }
    void Add(HGrGeoset geoset, HGrMaterial material, uint32_t color) {
        if (!geoset) return;
        geosets.push_back(geoset);
        materials.push_back(material);
        colors.push_back(color);
    }
    void AddCopies(const MdlShapeList& from) {
        for (size_t i = 0; i < from.geosets.size(); ++i)
            Add(HandleCast<HGrGeoset>(HandleDuplicate(from.geosets[i])), from.materials[i], from.colors[i]);
    }
    HGrModel Model() const {
        if (geosets.empty()) return nullptr;
        return GrModelCreate((unsigned)geosets.size(), geosets.data(), materials.data(), nullptr,
                             colors.data());
    }
};

// What a geometry keeps of the shapes its diagnostic views derive, made on first use: only the first request
// reads the collision data (kinds 1 to 4) or copies the geosets (kinds 5 and 6).
struct MdlEffectShapes {
    bool solidsMade = false, pathsMade = false, linesMade = false, boneWeightsMade = false;
    MdlShapeList solids, walls, flatPaths;
    std::vector<HGrGeoset> lines;       // one per geoset, null where a geoset gives none
    std::vector<HGrGeoset> boneWeights; // one per geoset, or none when one cannot be copied
    ~MdlEffectShapes() {
        for (HGrGeoset geoset : lines) HandleCloseIfValid(geoset);
        for (HGrGeoset geoset : boneWeights) HandleClose(geoset);
    }
};

void MdlEffectShapesDelete::operator()(MdlEffectShapes* shapes) const {
    delete shapes;
}

namespace {

MdlEffectShapes& ShapesOf(MdlGeometry* geometry) {
    if (!geometry->m_effectShapes) geometry->m_effectShapes.reset(new MdlEffectShapes);
    return *geometry->m_effectShapes;
}

// Triangles as fans over polygons of position-only vertices.
struct Mesh {
    std::vector<MathVec3> vertices;
    std::vector<uint16_t> indices;
    bool AddPolygon(const std::vector<MathVec3>& polygon) {
        if (polygon.size() < 3 || vertices.size() + polygon.size() > MAX_VERTICES) return false;
        const uint16_t first = (uint16_t)vertices.size();
        vertices.insert(vertices.end(), polygon.begin(), polygon.end());
        for (uint16_t i = 1; i + 1u < polygon.size(); ++i) {
            indices.push_back(first);
            indices.push_back((uint16_t)(first + i));
            indices.push_back((uint16_t)(first + i + 1));
        }
        return true;
    }
    HGrGeoset Geoset() const {
        if (indices.empty()) return nullptr;
        return GrGeosetCreate((unsigned)vertices.size(), GR_FVF_POSITION, vertices.data(),
                              (unsigned)indices.size(), indices.data(), 0); // copied: the arrays are ours
    }
};

struct Plane {
    MathVec3 n;
    float d;
    float Distance(const MathVec3& p) const { return n.x * p.x + n.y * p.y + n.z * p.z + d; }
};

MathVec3 Add(const MathVec3& a, const MathVec3& b, float scale) {
    return {a.x + b.x * scale, a.y + b.y * scale, a.z + b.z * scale};
}

// Keeps the part of polygon where the plane's distance is above the epsilon (points within it count as on
// the plane). False when the cut point drifts from the plane (planes of bad data); the polygon empties when
// no point lies on the kept side.
bool Clip(std::vector<MathVec3>* polygon, const Plane& plane) {
    std::vector<MathVec3> kept;
    bool anyInside = false;
    const size_t count = polygon->size();
    for (size_t i = 0; i < count; ++i) {
        const MathVec3& a = (*polygon)[i];
        const MathVec3& b = (*polygon)[(i + 1) % count];
        const float da = plane.Distance(a), db = plane.Distance(b);
        const bool aIn = da > CLIP_EPSILON, aOut = da < -CLIP_EPSILON;
        const bool bIn = db > CLIP_EPSILON, bOut = db < -CLIP_EPSILON;
        anyInside |= aIn;
        if (!aOut) kept.push_back(a);
        if ((aIn && bOut) || (aOut && bIn)) {
            // In double: the quads are 200,000 units wide and the cut must land within the tolerance.
            const double t = (double)da / ((double)da - db);
            const MathVec3 cut = {(float)(a.x + (b.x - (double)a.x) * t),
                                  (float)(a.y + (b.y - (double)a.y) * t),
                                  (float)(a.z + (b.z - (double)a.z) * t)};
            if (!(std::fabs(plane.Distance(cut)) < CLIP_TOLERANCE)) return false;
            kept.push_back(cut);
        }
    }
    if (!anyInside) kept.clear();
    polygon->swap(kept);
    return true;
}

// The faces of one solid: each plane's large quad cut by all the others. False for planes of bad data.
bool SolidFaces(const std::vector<Plane>& planes, Mesh* mesh) {
    for (size_t i = 0; i < planes.size(); ++i) {
        const Plane& plane = planes[i];
        const MathVec3 ref = std::fabs(plane.n.z) > 0.95f ? MathVec3{1, 0, 0} : MathVec3{0, 0, -1};
        const float along = ref.x * plane.n.x + ref.y * plane.n.y + ref.z * plane.n.z;
        MathVec3 u = Add(ref, plane.n, -along), v;
        MathVec3Normalize(&u, u);
        MathVec3Cross(&v, plane.n, u);
        const MathVec3 origin = {-plane.d * plane.n.x, -plane.d * plane.n.y, -plane.d * plane.n.z};
        std::vector<MathVec3> polygon = {
            Add(Add(origin, u, SOLID_HALF_SIZE), v, SOLID_HALF_SIZE),
            Add(Add(origin, u, -SOLID_HALF_SIZE), v, SOLID_HALF_SIZE),
            Add(Add(origin, u, -SOLID_HALF_SIZE), v, -SOLID_HALF_SIZE),
            Add(Add(origin, u, SOLID_HALF_SIZE), v, -SOLID_HALF_SIZE),
        };
        for (size_t j = 0; j < planes.size() && !polygon.empty(); ++j)
            if (j != i && !Clip(&polygon, planes[j])) return false;
        if (!polygon.empty() && !mesh->AddPolygon(polygon)) return false;
    }
    return true;
}

uint32_t SolidColor(uint8_t flags) {
    uint32_t rgb;
    if (flags & 0x1)
        rgb = 0x00FF00;
    else if (flags & 0x2)
        rgb = 0x0000FF;
    else if (flags == 12)
        rgb = 0xCF6060;
    else if (flags & 0x4)
        rgb = 0xFFFF00;
    else if (flags & 0x8)
        rgb = 0x00FFFF;
    else
        return SOLID_COLOR_CLEAR;
    return 0x60000000u | rgb;
}

// Kind 1: every plane group of the collision data is a solid.
void AddSolids(HFile file, MdlShapeList* shapes) {
    TArray<uint8_t> flags, bytes;
    TArray<uint32_t> counts;
    ModelReadCollisionPlanes(file, &flags, &counts, &bytes);
    size_t offset = 0;
    for (unsigned g = 0; g < flags.Count(); ++g) {
        std::vector<Plane> planes;
        bool valid = true;
        for (uint32_t p = 0; p < counts[g]; ++p, offset += PLANE_BYTES) {
            const uint8_t* at = bytes.Ptr() + offset;
            Plane plane = {{MdlF32(at), MdlF32(at + 4), MdlF32(at + 8)}, MdlF32(at + 12)};
            const float length =
                std::sqrt(plane.n.x * plane.n.x + plane.n.y * plane.n.y + plane.n.z * plane.n.z);
            // Why: the planes come from the file; one without a direction or not finite gives no faces.
            if (!(length > 1e-6f) || !std::isfinite(length) || !std::isfinite(plane.d)) valid = false;
            if (valid)
                planes.push_back(
                    {{plane.n.x / length, plane.n.y / length, plane.n.z / length}, plane.d / length});
        }
        Mesh mesh;
        if (!valid || !SolidFaces(planes, &mesh)) {
            LogMsg(LOG_ERROR, "MdlEffectModel: collision solid %u has planes that make no faces; not shown",
                   g);
            continue;
        }
        shapes->Add(mesh.Geoset(), ModelTexFallback(MDL_MTL_PLAIN), SolidColor(flags[g]));
    }
}

struct PathPoint {
    MathVec3 position;
    uint8_t flags;
    bool narrow;
};

// Walks the path records: single points, and segments from a point to the next; a segment's end that ends
// its path is not a start. Records a well-formed file never has (a segment start at the end of the list or
// ending a path) are skipped.
template <class FPoint, class FSegment>
void WalkPaths(const TArray<uint8_t>& records, FPoint point, FSegment segment) {
    const unsigned count = records.Count() / PATH_RECORD_BYTES;
    std::vector<PathPoint> points(count);
    for (unsigned i = 0; i < count; ++i) {
        const uint8_t* at = records.Ptr() + PATH_RECORD_BYTES * i;
        points[i] = {{MdlF32(at + 4), MdlF32(at + 8), MdlF32(at + 12)}, at[1], at[0] != 0};
    }
    for (unsigned i = 0; i < count; ++i) {
        const PathPoint& curr = points[i];
        if (curr.flags & PATH_SINGLE_POINT) {
            point(curr);
            continue;
        }
        if (i + 1 >= count || (curr.flags & PATH_END)) continue;
        segment(curr, points[i + 1]);
        if (points[i + 1].flags & PATH_END) ++i;
    }
}

bool Finite(const MathVec3& p) {
    return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z);
}

// Kind 2's walls: a vertical quad along each segment.
void AddWalls(const TArray<uint8_t>& records, MdlShapeList* shapes) {
    Mesh meshes[2]; // normal, narrow
    WalkPaths(
        records, [](const PathPoint&) {},
        [&](const PathPoint& a, const PathPoint& b) {
            if (!Finite(a.position) || !Finite(b.position)) return;
            const float low = a.narrow ? WALL_NARROW_LOW : WALL_NORMAL_LOW;
            const float high = a.narrow ? WALL_NARROW_HIGH : WALL_NORMAL_HIGH;
            const MathVec3 &p = a.position, &q = b.position;
            meshes[a.narrow].AddPolygon({{p.x, p.y, p.z + low},
                                         {q.x, q.y, q.z + low},
                                         {q.x, q.y, q.z + high},
                                         {p.x, p.y, p.z + high}});
        });
    shapes->Add(meshes[0].Geoset(), ModelTexFallback(MDL_MTL_TRANSLUCENT_RED), WHITE_COLOR);
    shapes->Add(meshes[1].Geoset(), ModelTexFallback(MDL_MTL_TRANSLUCENT_GREEN), WHITE_COLOR);
}

// Kind 4: horizontal strips along the segments and squares at single points.
void AddFlatPaths(const TArray<uint8_t>& records, MdlShapeList* shapes) {
    Mesh meshes[3]; // normal, narrow, points
    WalkPaths(
        records,
        [&](const PathPoint& a) {
            if (!Finite(a.position)) return;
            const MathVec3& p = a.position;
            meshes[2].AddPolygon({{p.x - POINT_HALF, p.y - POINT_HALF, p.z},
                                  {p.x + POINT_HALF, p.y - POINT_HALF, p.z},
                                  {p.x + POINT_HALF, p.y + POINT_HALF, p.z},
                                  {p.x - POINT_HALF, p.y + POINT_HALF, p.z}});
        },
        [&](const PathPoint& a, const PathPoint& b) {
            const MathVec3 &p = a.position, &q = b.position;
            const float dx = q.x - p.x, dy = q.y - p.y, length = std::sqrt(dx * dx + dy * dy);
            if (!(length > 0) || !std::isfinite(length) || !Finite(p) || !Finite(q)) return;
            const float half = a.narrow ? STRIP_NARROW_HALF : STRIP_NORMAL_HALF;
            const float sx = -dy / length * half, sy = dx / length * half;
            meshes[a.narrow].AddPolygon({{p.x + sx, p.y + sy, p.z},
                                         {q.x + sx, q.y + sy, q.z},
                                         {q.x - sx, q.y - sy, q.z},
                                         {p.x - sx, p.y - sy, p.z}});
        });
    shapes->Add(meshes[0].Geoset(), ModelTexFallback(MDL_MTL_RED), WHITE_COLOR);
    shapes->Add(meshes[1].Geoset(), ModelTexFallback(MDL_MTL_GREEN), WHITE_COLOR);
    shapes->Add(meshes[2].Geoset(), ModelTexFallback(MDL_MTL_WHITE), WHITE_COLOR);
}

// Reads what the requested kinds need of the collision data into the cache; false when the file does not
// open (nothing is cached then, so a later request tries again).
bool ReadCollisionShapes(const MdlGeometryFile& file, bool solids, bool paths, MdlEffectShapes* cache) {
    HFile data = ModelOpenCollisionData(file.m_name.c_str(), nullptr);
    if (!data) return false;
    if (paths && !cache->pathsMade) {
        TArray<uint8_t> records;
        ModelReadCollisionShapes(data, nullptr, nullptr, &records, nullptr);
        AddWalls(records, &cache->walls);
        AddFlatPaths(records, &cache->flatPaths);
        cache->pathsMade = true;
    }
    if (solids && !cache->solidsMade) {
        AddSolids(data, &cache->solids);
        cache->solidsMade = true;
    }
    HandleClose(data);
    return true;
}

HGrModel Collision(const MdlInstance& instance, uint32_t kind) {
    MdlEffectShapes& cache = ShapesOf(&instance.m_geom->m_geometry);
    const bool solids = kind == MDL_EFFECT_SOLIDS || kind == MDL_EFFECT_SOLIDS_LAYERS_AND_PATHS;
    const bool walls = kind == MDL_EFFECT_LAYERS_AND_PATHS || kind == MDL_EFFECT_SOLIDS_LAYERS_AND_PATHS;
    const bool paths = walls || kind == MDL_EFFECT_FLAT_PATHS;
    if (((solids && !cache.solidsMade) || (paths && !cache.pathsMade)) &&
        !ReadCollisionShapes(*instance.m_geom, solids, paths, &cache))
        return nullptr;
    MdlShapeList shapes;
    if (walls) {
        for (HGrGeoset layer : instance.m_geom->m_geometry.m_collision)
            if (layer)
                shapes.Add(HandleCast<HGrGeoset>(HandleDuplicate(layer)),
                           ModelTexFallback(MDL_MTL_TRANSLUCENT_BLUE), WHITE_COLOR);
        shapes.AddCopies(cache.walls);
    }
    if (solids) shapes.AddCopies(cache.solids);
    if (kind == MDL_EFFECT_FLAT_PATHS) shapes.AddCopies(cache.flatPaths);
    return shapes.Model();
}

// ---- Bone weights ---------------------------------------------------------------------------------------

constexpr uint32_t BONE_WEIGHT_FVF = GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_DIFFUSE;

struct BoneWeightVertex {
    float x, y, z;
    uint32_t group;
    uint32_t color;
};
static_assert(sizeof(BoneWeightVertex) == 20);

// Opaque white for one bone, red for two, green for three, blue for four.
uint32_t BoneColor(uint32_t bones) {
    const uint32_t color = (0xFF000000u >> ((8 * (bones - 1)) & 31)) | 0xFF000000u;
    return color == 0xFF000000u ? 0xFFFFFFFFu : color;
}

// A copy of a geoset in position, blend group and colour by the number of bones of each vertex's group; it
// keeps the groups and bones, so it follows the model's pose.
HGrGeoset BoneWeightCopy(const MdlGeoset& geoset) {
    if (!(geoset.grFvf & GR_FVF_POSITION) || !geoset.vertexCount || !geoset.indexCount[0]) return nullptr;
    std::vector<uint32_t> counts(geoset.groupCount), ids(geoset.transformIdCount);
    for (uint32_t g = 0; g < geoset.groupCount; ++g) counts[g] = MdlU32(geoset.groupTransformCounts + 4 * g);
    for (uint32_t t = 0; t < geoset.transformIdCount; ++t) ids[t] = MdlU32(geoset.transformIds + 4 * t);
    std::vector<BoneWeightVertex> vertices(geoset.vertexCount);
    for (uint32_t v = 0; v < geoset.vertexCount; ++v) {
        const uint8_t* source = geoset.vertices + (size_t)geoset.stride * v;
        BoneWeightVertex& out = vertices[v];
        out.x = MdlF32(source), out.y = MdlF32(source + 4), out.z = MdlF32(source + 8);
        out.group = (geoset.grFvf & GR_FVF_GROUP) ? MdlU32(source + 12) : 0;
        const uint32_t group = out.group & 0xFF;
        out.color = BoneColor(group < counts.size() ? counts[group] : 1);
    }
    std::vector<uint16_t> indices(geoset.indexCount[0]);
    memcpy(indices.data(), geoset.indices[0], indices.size() * sizeof(uint16_t));
    return GrGeosetCreateGrouped(geoset.vertexCount, BONE_WEIGHT_FVF, vertices.data(),
                                 (unsigned)indices.size(), indices.data(), geoset.groupCount,
                                 counts.empty() ? nullptr : counts.data(), (unsigned)ids.size(),
                                 ids.empty() ? nullptr : ids.data(), 0);
}

// The instance's clouds, cloths, lightnings and streaks, in the order of its own model's submodels after the
// geosets, each with the material it draws with there.
void AddEffectParts(const MdlInstance& instance, MdlShapeList* shapes) {
    std::vector<HHandle> parts;
    for (const MdlCloudState& cloud : instance.m_iClouds) parts.push_back((HHandle)cloud.cloud);
    for (HGrCloth cloth : instance.m_iCloths) parts.push_back((HHandle)cloth);
    for (HGrLightning lightning : instance.m_iLightnings) parts.push_back((HHandle)lightning);
    for (HGrStreak streak : instance.m_iStreaks) parts.push_back((HHandle)streak);
    const unsigned first = (unsigned)instance.m_geom->m_geometry.m_geosets.size();
    for (unsigned k = 0; k < parts.size(); ++k) {
        HGrMaterial material = MdlInstanceSubmodelMaterial(&instance, first + k);
        shapes->Add(HandleCast<HGrGeoset>(HandleDuplicate(parts[k])),
                    material ? material : MdlInstanceFallbackMaterial(&instance), WHITE_COLOR);
    }
}

// One copy per geoset, so that visibility tracks switch the copies by the geosets' indices; none when a
// geoset cannot be copied. The effect parts follow.
HGrModel BoneWeights(const MdlInstance& instance) {
    MdlGeometry& geometry = instance.m_geom->m_geometry;
    MdlEffectShapes& cache = ShapesOf(&geometry);
    if (!cache.boneWeightsMade) {
        cache.boneWeightsMade = true;
        for (const MdlGeoset& geoset : geometry.m_geosets) {
            HGrGeoset copy = BoneWeightCopy(geoset);
            if (!copy) {
                for (HGrGeoset made : cache.boneWeights) HandleClose(made);
                cache.boneWeights.clear();
                break;
            }
            cache.boneWeights.push_back(copy);
        }
    }
    if (cache.boneWeights.size() != geometry.m_geosets.size()) return nullptr;
    MdlShapeList shapes;
    for (HGrGeoset copy : cache.boneWeights)
        shapes.Add(HandleCast<HGrGeoset>(HandleDuplicate(copy)), ModelTexFallback(MDL_MTL_FALLBACK),
                   WHITE_COLOR);
    AddEffectParts(instance, &shapes);
    return shapes.Model();
}

// ---- Normal lines -----------------------------------------------------------------------------------------

constexpr uint32_t LINE_FVF = GR_FVF_POSITION | GR_FVF_GROUP;
constexpr float LINE_LENGTH = 4.0f;

struct LineVertex {
    float x, y, z;
    uint32_t group;
};

// The byte offset of a component in a vertex of fvf (GrFvf.h: components packed in bit order).
unsigned ComponentOffset(uint32_t fvf, uint32_t component) {
    static const struct {
        uint32_t bit;
        unsigned bytes;
    } s_sizes[] = {{GR_FVF_POSITION, 12}, {GR_FVF_GROUP, 4},    {GR_FVF_NORMAL, 12},
                   {GR_FVF_DIFFUSE, 4},   {GR_FVF_TANGENT, 12}, {GR_FVF_BITANGENT, 12}};
    unsigned offset = 0;
    for (const auto& size : s_sizes) {
        if (size.bit == component) break;
        if (fvf & size.bit) offset += size.bytes;
    }
    return offset;
}

// Every vertex of the geoset as degenerate triangles from it along its normal ((0, 0, -1) without normals),
// then its tangent and bitangent when the format has them, in the vertex's blend group (so the lines follow
// the pose). Null when the lines would need more vertices than 16-bit indices reach.
HGrGeoset LinesCopy(const MdlGeoset& geoset) {
    if (!(geoset.grFvf & GR_FVF_POSITION) || !geoset.vertexCount) return nullptr;
    std::vector<uint32_t> directions = {GR_FVF_NORMAL};
    for (uint32_t component : {GR_FVF_TANGENT, GR_FVF_BITANGENT})
        if (geoset.grFvf & component) directions.push_back(component);
    const size_t count = (size_t)geoset.vertexCount * directions.size() * 3;
    if (count > MAX_VERTICES) return nullptr;
    std::vector<uint32_t> counts(geoset.groupCount), ids(geoset.transformIdCount);
    for (uint32_t g = 0; g < geoset.groupCount; ++g) counts[g] = MdlU32(geoset.groupTransformCounts + 4 * g);
    for (uint32_t t = 0; t < geoset.transformIdCount; ++t) ids[t] = MdlU32(geoset.transformIds + 4 * t);
    std::vector<LineVertex> vertices;
    vertices.reserve(count);
    for (uint32_t v = 0; v < geoset.vertexCount; ++v) {
        const uint8_t* source = geoset.vertices + (size_t)geoset.stride * v;
        const uint32_t group = (geoset.grFvf & GR_FVF_GROUP) ? MdlU32(source + 12) : 0;
        const LineVertex at = {MdlF32(source), MdlF32(source + 4), MdlF32(source + 8), group};
        for (uint32_t component : directions) {
            float d[3] = {0, 0, -1};
            if (geoset.grFvf & component) {
                const uint8_t* from = source + ComponentOffset(geoset.grFvf, component);
                d[0] = MdlF32(from), d[1] = MdlF32(from + 4), d[2] = MdlF32(from + 8);
            }
            const LineVertex tip = {at.x + LINE_LENGTH * d[0], at.y + LINE_LENGTH * d[1],
                                    at.z + LINE_LENGTH * d[2], group};
            vertices.insert(vertices.end(), {at, tip, tip});
        }
    }
    std::vector<uint16_t> indices(vertices.size());
    for (size_t i = 0; i < indices.size(); ++i) indices[i] = (uint16_t)i;
    return GrGeosetCreateGrouped((unsigned)vertices.size(), LINE_FVF, vertices.data(),
                                 (unsigned)indices.size(), indices.data(), geoset.groupCount,
                                 counts.empty() ? nullptr : counts.data(), (unsigned)ids.size(),
                                 ids.empty() ? nullptr : ids.data(), 0);
}

// One submodel per geoset: its lines in the white line material, or, when it has none, the geoset itself
// in its material. The effect parts follow.
HGrModel Lines(const MdlInstance& instance) {
    MdlGeometry& geometry = instance.m_geom->m_geometry;
    MdlEffectShapes& cache = ShapesOf(&geometry);
    if (!cache.linesMade) {
        cache.linesMade = true;
        for (const MdlGeoset& geoset : geometry.m_geosets) cache.lines.push_back(LinesCopy(geoset));
    }
    MdlShapeList shapes;
    for (unsigned i = 0; i < geometry.m_geosets.size(); ++i) {
        if (cache.lines[i]) {
            shapes.Add(HandleCast<HGrGeoset>(HandleDuplicate(cache.lines[i])),
                       ModelTexFallback(MDL_MTL_WHITE_NORMALS), WHITE_COLOR);
            continue;
        }
        HGrMaterial material = MdlInstanceSubmodelMaterial(&instance, i);
        if (i >= geometry.m_levelGeosets.size() || !material) return nullptr;
        shapes.Add(HandleCast<HGrGeoset>(HandleDuplicate(geometry.m_levelGeosets[i][0])), material,
                   WHITE_COLOR);
    }
    AddEffectParts(instance, &shapes);
    return shapes.Model();
}

// Every sound record of the skeleton: a small box where it sits and a cylinder as wide as it is heard.
HGrModel SoundShapes(const MdlInstance& instance) {
    const MdlSkeleton& skeleton = instance.m_skel->m_skeleton;
    const unsigned count = skeleton.m_soundCount;
    if (!count) return nullptr;
    const uint8_t* records = skeleton.m_sounds.data + 4ull * count;
    std::vector<HGrGeoset> geosets;
    std::vector<HGrMaterial> materials;
    HGrMaterial box = GrMaterialCreateColorEx(&SOUND_BOX_COLOR, SOUND_BOX_FLAGS, 0);
    HGrMaterial range = GrMaterialCreateColorEx(&SOUND_RANGE_COLOR, SOUND_RANGE_FLAGS, 0);
    for (unsigned i = 0; i < count; ++i) {
        const uint8_t* record = records + SOUND_RECORD_BYTES * i;
        const MathVec3 at = {(float)(int16_t)MdlU16(record + 12), (float)(int16_t)MdlU16(record + 14),
                             (float)(int16_t)MdlU16(record + 16)};
        float radius = MdlF32(record + 8);
        if (radius == 0) radius = SOUND_DEFAULT_RADIUS;
        const MathVec3 low = {at.x - SOUND_BOX_HALF, at.y - SOUND_BOX_HALF, at.z - SOUND_BOX_HALF};
        const MathVec3 high = {at.x + SOUND_BOX_HALF, at.y + SOUND_BOX_HALF, at.z + SOUND_BOX_HALF};
        geosets.push_back(GrBuildGeosetBox(&low, &high));
        materials.push_back(box);
        // Why: the radius comes from the file; a range the builder would refuse shows only the box.
        if (!(radius > 0) || !std::isfinite(radius)) continue;
        const MathVec2 centre = {at.x, at.y};
        const MathVec2 heights = {at.z - SOUND_RANGE_HALF_HEIGHT, at.z + SOUND_RANGE_HALF_HEIGHT};
        geosets.push_back(GrBuildGeosetCylinder(&centre, radius, &heights, SEGMENTS));
        materials.push_back(range);
    }
    HGrModel model =
        GrModelCreate((unsigned)geosets.size(), geosets.data(), materials.data(), nullptr, nullptr);
    for (HGrGeoset geoset : geosets) HandleClose(geoset);
    HandleClose(box);
    HandleClose(range);
    return model;
}

HGrModel BuildEffectModel(const MdlInstance& instance) {
    // A placeholder has no file data to show.
    if (!(instance.m_flags & MODEL_FLAG_BUILT) || !instance.m_geom || !instance.m_skel) return nullptr;
    switch (instance.m_effectModelKind) {
    case MDL_EFFECT_CYLINDER_0:
    case MDL_EFFECT_CYLINDER_1:
        return BoundingCylinder(instance.m_skel->m_skeleton.m_cylinders[instance.m_effectModelKind - 7]);
    case MDL_EFFECT_LIGHTS: {
        if (!instance.m_geom->m_geometry.m_lightCount) return nullptr;
        HGrMaterial material = GrMaterialCreateColorEx(&LIGHTS_COLOR, LIGHTS_MATERIAL_FLAGS, 0);
        HGrModel model = Cylinder(LIGHTS_RADIUS, -LIGHTS_HEIGHT, LIGHTS_HEIGHT, material);
        HandleClose(material);
        return model;
    }
    case MDL_EFFECT_SOLIDS:
    case MDL_EFFECT_LAYERS_AND_PATHS:
    case MDL_EFFECT_SOLIDS_LAYERS_AND_PATHS:
    case MDL_EFFECT_FLAT_PATHS:
        return Collision(instance, instance.m_effectModelKind);
    case MDL_EFFECT_LINES:
        return Lines(instance);
    case MDL_EFFECT_BONE_WEIGHTS:
        return BoneWeights(instance);
    case MDL_EFFECT_SOUNDS:
        return SoundShapes(instance);
    default:
        return nullptr;
    }
}

} // namespace

void MdlEffectModelRebuild(MdlInstance* instance) {
    if (!instance->m_effectModelKind) return;
    HandleCloseIfValid(instance->m_grEffectModel);
    instance->m_grEffectModel = nullptr;
    instance->m_flags &= ~FLAG_EFFECT_REPLACES_GEOSETS;
    instance->m_grEffectModel = BuildEffectModel(*instance);
    if (!instance->m_grEffectModel) return;
    if (instance->m_effectModelKind == MDL_EFFECT_LINES ||
        instance->m_effectModelKind == MDL_EFFECT_BONE_WEIGHTS)
        instance->m_flags |= FLAG_EFFECT_REPLACES_GEOSETS;
    instance->m_flags |= MODEL_FLAG_DIRTY;
    const uint32_t fileId = ExtractArchiveFileId(instance->m_skel->m_name.c_str(), nullptr);
    GrModelSetTag(instance->m_grEffectModel, fileId | TAG_BITS);
}

void ModelSetEffectModelKind(HModel model, uint32_t kind) {
    MdlInstance* instance = MdlInstanceFromHandle(model, "iModel");
    if (instance->m_effectModelKind) {
        HandleCloseIfValid(instance->m_grEffectModel);
        instance->m_grEffectModel = nullptr;
        instance->m_flags &= ~FLAG_EFFECT_REPLACES_GEOSETS;
    }
    instance->m_effectModelKind = kind;
    MdlEffectModelRebuild(instance);
}
