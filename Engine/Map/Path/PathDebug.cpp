// PathDebug.cpp: the debug model of a map's path data: the ground plane's walls as vertical quads and the
// obstacle circles as cylinders, drawn in one colour.
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Map/Path/Path.h"
#include "Engine/Map/Path/PathData.h"

#include <cmath>
#include <set>
#include <tuple>
#include <vector>

// Switches a debug model on and off: PathToggleDebugModel closes the model it holds, or else has
// Build make a new one. GroundWalls reduces the ground trapezoids to wall segments, AddWall raises
// them into a shared mesh, and Cylinder makes a separate mesh for each distinct circle; Close
// turns meshes into geosets. Heights are sampled through this callback while building, so it has
// to be set before the toggle for the model to follow the ground; while it is null everything
// stands at height 0.
FPathAltitude g_pathAltitude = nullptr;

namespace {

constexpr float kReach = 100.0f;              // the walls reach this far below and above the ground
// Keeps the 16-bit indices in range: a wall adds 4 vertices and 6 indices, so a geoset closes at
// 60,006 indices with 40,004 vertices, below 65,536.
constexpr unsigned kMaxGeosetIndices = 60000; // a wall geoset is closed once it holds more
constexpr unsigned kCylinderSides = 16;

float Altitude(MathVec2 point) {
    return g_pathAltitude ? g_pathAltitude(point, 0, 10.0f) : 0.0f;
}

struct Segment {
    MathVec2 a, b;
};

// The parts of [x0, x1] that the neighbours' facing edges ([lo, hi] each) leave open, as wall segments at y.
void OpenParts(float x0, float x1, float y, const PathTrapezoid* const* neighbours, bool facingTop,
               std::vector<Segment>* walls) {
    // The left end of what is not yet covered. This sweep needs the neighbours in rising x. For an
    // edge 0 to 10 with neighbours 0 to 4 and 6 to 10, from becomes 4, the wall 4 to 6 is added,
    // and from ends at 10, leaving no remainder.
    float from = x0;
    for (unsigned i = 0; i < 2 && neighbours[i]; ++i) {
        const PathTrapezoid& n = *neighbours[i];
        const float lo = fmaxf(x0, facingTop ? n.xTopLeft : n.xBottomLeft);
        const float hi = fminf(x1, facingTop ? n.xTopRight : n.xBottomRight);
        // A neighbour outside the edge is skipped; otherwise one starting at 12 would stretch the
        // wall of an edge ending at 10.
        if (hi < lo) continue;
        if (lo > from) walls->push_back({{from, y}, {lo, y}});
        from = fmaxf(from, hi);
    }
    if (x1 > from) walls->push_back({{from, y}, {x1, y}});
}

std::vector<Segment> GroundWalls(const PathMap& ground) {
    std::vector<Segment> walls;
    for (unsigned i = 0; i < ground.trapezoidCount; ++i) {
        const PathTrapezoid& t = ground.trapezoids[i];
        const MathVec2 tl = {t.xTopLeft, t.yTop}, tr = {t.xTopRight, t.yTop};
        const MathVec2 bl = {t.xBottomLeft, t.yBottom}, br = {t.xBottomRight, t.yBottom};
        // A side whose two ends coincide would give a quad without area, so it is left out.
        if (t.portalLeft == PATH_PORTAL_NONE && (tl.x != bl.x || tl.y != bl.y)) walls.push_back({bl, tl});
        if (t.portalRight == PATH_PORTAL_NONE && (tr.x != br.x || tr.y != br.y)) walls.push_back({tr, br});
        // The top edge meets the bottom edges of the trapezoids above, hence false; the bottom
        // edge meets top edges.
        OpenParts(t.xTopLeft, t.xTopRight, t.yTop, t.above, false, &walls);
        OpenParts(t.xBottomLeft, t.xBottomRight, t.yBottom, t.below, true, &walls);
    }
    return walls;
}

struct Mesh {
    std::vector<MathVec3> vertices;
    std::vector<uint16_t> indices;
};

// Leaves the mesh empty, so the caller can go on filling it and its indices start from 0 again.
HGrGeoset Close(Mesh* mesh) {
    HGrGeoset geoset = GrGeosetCreate((unsigned)mesh->vertices.size(), GR_FVF_POSITION, mesh->vertices.data(),
                                      (unsigned)mesh->indices.size(), mesh->indices.data(), 0);
    *mesh = {};
    return geoset;
}

void AddWall(const Segment& wall, Mesh* mesh) {
    const float za = Altitude(wall.a), zb = Altitude(wall.b);
    // Indices count from the start of the current mesh, so base must be read before the four
    // vertices are added.
    const uint16_t base = (uint16_t)mesh->vertices.size();
    // Why: heights point down, so "below" the ground is a greater z.
    mesh->vertices.push_back({wall.a.x, wall.a.y, za + kReach});
    mesh->vertices.push_back({wall.a.x, wall.a.y, za - kReach});
    mesh->vertices.push_back({wall.b.x, wall.b.y, zb - kReach});
    mesh->vertices.push_back({wall.b.x, wall.b.y, zb + kReach});
    for (unsigned k : {0, 1, 2, 0, 2, 3}) mesh->indices.push_back((uint16_t)(base + k));
}

Mesh Cylinder(const PathObstacleCircle& c) {
    Mesh mesh;
    const float top = Altitude({c.x, c.y}), bottom = top + kReach;
    for (unsigned i = 0; i < kCylinderSides; ++i) {
        const float angle = 6.2831853f * (float)i / (float)kCylinderSides;
        const float x = c.x + c.radius * cosf(angle), y = c.y + c.radius * sinf(angle);
        mesh.vertices.push_back({x, y, bottom});
        mesh.vertices.push_back({x, y, top});
    }
    const uint16_t centreBottom = (uint16_t)mesh.vertices.size();
    mesh.vertices.push_back({c.x, c.y, bottom});
    mesh.vertices.push_back({c.x, c.y, top});
    for (unsigned i = 0; i < kCylinderSides; ++i) {
        // Ring vertices lie in pairs, bottom at 2i and top at 2i + 1. The modulo closes the ring:
        // side 15 joins vertices 30 and 31 to 0 and 1.
        const uint16_t a = (uint16_t)(2 * i), b = (uint16_t)(2 * ((i + 1) % kCylinderSides));
        for (uint16_t k : {a, (uint16_t)(a + 1), (uint16_t)(b + 1), a, (uint16_t)(b + 1), b})
            mesh.indices.push_back(k);
        // The two caps are fans around the centre vertices, wound in opposite directions so that
        // they face away from each other.
        for (uint16_t k : {centreBottom, b, a}) mesh.indices.push_back(k);
        for (uint16_t k : {(uint16_t)(centreBottom + 1), (uint16_t)(a + 1), (uint16_t)(b + 1)})
            mesh.indices.push_back(k);
    }
    return mesh;
}

HGrModel Build(const PathState& path, uint32_t colour) {
    // Plane 0 is read without a check here; PathToggleDebugModel makes sure that there is one.
    const PathStaticData& data = *path.staticData;
    std::vector<HGrGeoset> geosets;
    Mesh walls;
    for (const Segment& wall : GroundWalls(data.map[0])) {
        AddWall(wall, &walls);
        if (walls.indices.size() > kMaxGeosetIndices) geosets.push_back(Close(&walls));
    }
    if (!walls.indices.empty()) geosets.push_back(Close(&walls));
    // Why: the grid lists a circle once per cell it touches; it is drawn once.
    std::set<std::tuple<float, float, float>> drawn;
    for (unsigned i = 0; i < data.obstacles.circles.Count(); ++i) {
        const PathObstacleCircle& c = data.obstacles.circles[i];
        // Duplicates are found by exact equality of centre and radius, so circles that differ in
        // any of them are both drawn.
        if (!drawn.insert({c.x, c.y, c.radius}).second) continue;
        Mesh cylinder = Cylinder(c);
        geosets.push_back(Close(&cylinder));
    }
    // With null returned, the path still counts as having no model, and the next toggle builds
    // again.
    if (geosets.empty()) return nullptr;

    HGrTexture texture = GrTextureCreateColor(&colour);
    const uint32_t op = GR_TEXOP_LOAD;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr, 0, GR_SORT_DEFAULT);
    HandleClose(texture);
    // The model takes one material per geoset, so the same handle is repeated for each.
    const std::vector<HGrMaterial> materials(geosets.size(), material);
    HGrModel model =
        GrModelCreate((unsigned)geosets.size(), geosets.data(), materials.data(), nullptr, nullptr);
    HandleClose(material);
    // The local handles are closed only after the model has been created from them; the model's
    // own handle passes to the caller.
    for (HGrGeoset geoset : geosets) HandleClose(geoset);
    return model;
}

} // namespace

void PathToggleDebugModel(PathState* path, uint32_t colour) {
    ASSERT(path);
    if (path->debugModel) {
        HandleClose(path->debugModel);
        path->debugModel = nullptr;
        return;
    }
    if (!path->staticData->map.Count()) return;
    path->debugModel = Build(*path, colour);
}

// Adds nothing while the model is off. The path keeps the handle it hands out, and the next toggle
// closes it.
void PathGetDebugModels(const PathState* path, TArray<HGrModel>* models) {
    ASSERT(path);
    if (path->debugModel) models->Add(path->debugModel);
}
