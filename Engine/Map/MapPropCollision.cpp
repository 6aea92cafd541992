// MapPropCollision.cpp: the collision build the props bloat runs: every prop's outline on the ground, the
// footprints its model's collision data holds placed in the world, which prop owns each collision layer,
// and the portal edges between layers. The path layer builds its data from them.
#include "Engine/Map/MapPropLocal.h"
#include "Engine/Map/Services/MsPathPack.h"
#include "Engine/Map/Services/MsProgress.h"

#include "Base/Rtl/Assert.h"

#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>
#include <vector>

// PrBuildCollision goes through the bloated prop records in order, puts each outline on the ground
// list, and has ModelOf supply the model's footprint, read through g_propReadCollision once per
// name. BuildFootprint thins that footprint with Simplify and places it in the world. Models
// number their layers and portals from 1, so Build carries running bases that shift them to
// numbers unique in the map; the result therefore depends on prop order. Ground and layered points
// are gathered apart and joined at the end, when the portal edges are taken from the ground
// points.
static bool ReadModelCollision(const wchar* fileName, TArray<uint8_t>* vertices, TArray<uint8_t>* layers) {
    unsigned error = 0;
    HFile file = ModelOpenCollisionData(fileName, &error);
    if (!file) return false;
    ModelReadCollisionShapes(file, nullptr, nullptr, vertices, layers);
    HandleClose(file);
    return true;
}

FPropReadCollision g_propReadCollision = ReadModelCollision;

namespace {

constexpr float PROP_MERGE_DISTANCE = 2.0f; // world units off the line below which a vertex is dropped
constexpr uint8_t FOOTPRINT_KEEP = 0x3;     // flags that stop merging
constexpr uint8_t FOOTPRINT_END = 0x2;      // ends a polygon
constexpr uint32_t POINT_PORTAL = 0x4;

// A slice of Build::vertices, held as indices because that vector moves as it grows.
struct CollisionModel {
    unsigned count, first;
    float radius;
};

// The state of one run. The two bases are the highest layer and portal numbers given out so far.
struct Build {
    std::vector<const wchar*> names;
    std::unordered_map<std::u16string, CollisionModel> models; // by upper-case name
    std::vector<PropFootprintVertex> vertices;
    uint32_t layerBase = 0, portalBase = 0;
    TArray<PropCollisionPoint> ground, layered;
    TArray<uint16_t> owners; // the prop of each layer; entry 0 is the ground's
    // Scratch for BuildFootprint, empty between props.
    std::vector<PropFootprintVertex> tmp;
};

// The returned reference stays good while later models are added, since an unordered_map does not
// move its elements.
const CollisionModel& ModelOf(Build* build, const wchar* name) {
    std::u16string key;
    // Only a to z are folded, so names that differ in ASCII case share one entry.
    for (const wchar* c = name; *c; ++c) key += (*c >= u'a' && *c <= u'z') ? (wchar)(*c - 32) : *c;
    auto found = build->models.find(key);
    if (found != build->models.end()) return found->second;
    CollisionModel model = {0, (unsigned)build->vertices.size(), 0};
    TArray<uint8_t> vertexBytes, layers;
    // Why: a model whose file is missing or has no collision data stands on the ground by its outline
    // alone; the bloat of the map must not stop for it.
    if (g_propReadCollision(name, &vertexBytes, &layers)) {
        model.count = vertexBytes.Count() / sizeof(PropFootprintVertex);
        build->vertices.resize(model.first + model.count);
        if (model.count)
            memcpy(&build->vertices[model.first], vertexBytes.Ptr(),
                   model.count * sizeof(PropFootprintVertex));
        const unsigned records = layers.Count() / 16;
        for (unsigned i = 0; i < records; ++i) {
            uint32_t first;
            memcpy(&first, layers.Ptr() + i * 16, 4);
            // Takes the radius from the first layer record whose leading word is 0, else from the
            // last: words 3, 0, 1 pick the second, words 3, 1 the second too. With no records it
            // stays 0.
            if (first != 0 && i + 1 < records) continue;
            memcpy(&model.radius, layers.Ptr() + i * 16 + 4, 4);
            break;
        }
    }
    // A failed read is stored as well, so a missing file is tried once however many props use it.
    return build->models.emplace(key, model).first->second;
}

// The distance of c from the line through a and b.
float LineDistance(const PropFootprintVertex& a, const PropFootprintVertex& b, const PropFootprintVertex& c) {
    const float nx = a.y - b.y, ny = b.x - a.x;
    float lengthSq = nx * nx + ny * ny;
    const float dx = c.x - a.x, dy = c.y - a.y;
    // When a and b coincide there is no line, and the distance to the point is used; this also
    // avoids dividing by zero.
    if (!(lengthSq > 0)) return sqrtf(dx * dx + dy * dy);
    MathFastRecipSqrt(&lengthSq);
    // lengthSq now holds one over the length. For a (0, 0), b (10, 0) and c (5, 1) the sum is 10
    // and the distance 1.
    return fabsf(dx * nx + dy * ny) * lengthSq;
}

// Keeps an anchor and drops the vertices after it while each lies near the line from the anchor to
// its own successor. With (0, 0), (5, 1), (10, 0), (10, 10) the second is 1 unit off and goes; the
// third is about 7 off and becomes the next anchor.
void Simplify(const PropFootprintVertex* v, unsigned count, std::vector<PropFootprintVertex>* tmp) {
    for (unsigned i = 0; i < count;) {
        const PropFootprintVertex& anchor = v[i];
        tmp->push_back(anchor);
        unsigned next = i + 1;
        if (!(anchor.flags & FOOTPRINT_KEEP)) {
            // A candidate needs a successor, so the last vertex is always kept.
            for (; next + 1 < count; ++next) {
                const PropFootprintVertex& candidate = v[next];
                // A change of flags, layer or portal ends the run, so no vertex is merged across
                // such a border.
                if (candidate.flags != anchor.flags || candidate.layer != anchor.layer ||
                    candidate.portal != anchor.portal || (candidate.flags & FOOTPRINT_END))
                    break;
                if (!(LineDistance(anchor, v[next + 1], candidate) < PROP_MERGE_DISTANCE)) break;
            }
        }
        i = next;
    }
}

// Rounds a world coordinate; false when it is no number or lies past what a point can hold.
bool RoundCoordinate(float value, float* rounded) {
    // Written as a negated comparison so that NaN is refused too; the bound lies within the range
    // of a 32-bit signed integer.
    if (!(fabsf(value) < 2.0e9f)) return false;
    *rounded = (float)MathRound(value);
    return true;
}

bool BuildFootprint(Build* build, uint16_t propIndex, const PropRecord& record, const CollisionModel& model) {
    ASSERT(build->tmp.empty());
    Simplify(&build->vertices[model.first], model.count, &build->tmp);
    // Only the horizontal part of forward turns the footprint; up is not used, so height is just
    // scaled and moved. At scale 2 and position (100, 200), vertex (3, 5) lands on (106, 210) for
    // forward (0, 1) and on (110, 194) for forward (1, 0).
    const float s = record.scale, fx = record.forward.x, fy = record.forward.y;
    const MathVec3 p = record.position;
    bool haveLast = false;
    PropCollisionPoint last = {};
    unsigned maxLayer = 0, maxPortal = 0;
    for (const PropFootprintVertex& v : build->tmp) {
        PropCollisionPoint point = {};
        if (!RoundCoordinate(s * (v.y * fx + v.x * fy) + p.x, &point.x) ||
            !RoundCoordinate(s * (v.y * fy - v.x * fx) + p.y, &point.y)) {
            // Cleared on failure too, to keep the rule asserted at the top.
            build->tmp.clear();
            return false;
        }
        point.z = s * v.z + p.z;
        // Layer 0 is the ground for every model and is not shifted; layer 2 on a base of 5 becomes
        // 7.
        point.layer = v.layer ? v.layer + build->layerBase : 0;
        // Rounding can make neighbours coincide, and the repeat is dropped. After a polygon's end
        // the same point is kept, as it starts the next polygon.
        if (haveLast && point.x == last.x && point.y == last.y && point.z == last.z &&
            point.layer == last.layer && !(last.flags & FOOTPRINT_END))
            continue;
        point.flags = v.flags | (v.portal ? POINT_PORTAL : 0);
        point.portal = (uint16_t)(v.portal ? v.portal + build->portalBase : 0);
        point.linked = (uint16_t)(v.portal && v.linked ? v.linked + build->layerBase : 0);
        (v.layer ? build->layered : build->ground).Add(point);
        last = point;
        haveLast = true;
        // The maxima are in the model's own numbers, since the bases are still needed unshifted
        // for the rest of this prop.
        if (v.layer > maxLayer) maxLayer = v.layer;
        if (v.portal > maxPortal) maxPortal = v.portal;
    }
    build->tmp.clear();
    build->portalBase += maxPortal;
    if (maxLayer) {
        while (build->owners.Count() < build->layerBase + maxLayer + 1) build->owners.Add(0);
        // With a base of 5 and two layers the table grows to 8 entries and 6 and 7 name this prop.
        // Entry 0 is made by the first prop with layers.
        for (uint32_t l = build->layerBase + 1; l <= build->layerBase + maxLayer; ++l)
            build->owners[l] = propIndex;
        build->layerBase += maxLayer;
    }
    return true;
}

} // namespace

bool PrBuildCollision(uint8_t* records, unsigned bytes, unsigned count, const TArray<wchar>* fileNames,
                      MsProgress* progress, PropCollisionOutput* output) {
    Build build;
    if (fileNames) {
        unsigned cursor = 0;
        while (const wchar* name = MapPathNext(*fileNames, &cursor)) build.names.push_back(name);
    }
    uint8_t* at = records;
    const uint8_t* end = records + bytes;
    for (unsigned i = 0; i < count; ++i) {
        if ((size_t)(end - at) < sizeof(PropRecord)) return false;
        PropRecord record;
        memcpy(&record, at, sizeof(record));
        const unsigned outlineBytes = record.outlineCount * (unsigned)sizeof(MathVec2);
        // The check above guarantees room for the record, so this subtraction cannot wrap.
        if ((size_t)(end - at) - sizeof(PropRecord) < outlineBytes) return false;
        if (record.nameIndex >= build.names.size()) return false;
        const CollisionModel& model = ModelOf(&build, build.names[record.nameIndex]);
        for (unsigned n = 0; n < record.outlineCount; ++n) {
            PropCollisionPoint point = {};
            memcpy(&point.x, at + sizeof(PropRecord) + n * sizeof(MathVec2), 8);
            // Marks the end of the outline, which keeps it apart from whatever ground points
            // follow.
            if (n + 1 == record.outlineCount) point.flags = FOOTPRINT_END;
            build.ground.Add(point);
        }
        // Without collision data this is 0, which in a record stands for the model's own radius.
        const float radius = record.scale * model.radius;
        memcpy(at + offsetof(PropRecord, radius), &radius, 4);
        // The flag leaves out the model's footprint only; the outline has been added by now.
        if (model.count && !(record.flags & PROP_FLAG_NO_FOOTPRINT) &&
            !BuildFootprint(&build, (uint16_t)i, record, model))
            return false;
        at += sizeof(PropRecord) + outlineBytes;
        if (progress) progress->Set((float)(i + 1) / (float)count);
    }
    output->points.Add(build.ground.Ptr(), build.ground.Count());
    output->points.Add(build.layered.Ptr(), build.layered.Count());
    output->layerOwners.Add(build.owners.Ptr(), build.owners.Count());
    // Each portal edge gives two entries, the flagged point and the one after it. The bound is
    // written as n + 1 so that an empty list does not wrap and a flagged last point has no edge.
    for (unsigned n = 0; n + 1 < build.ground.Count(); ++n) {
        if (!(build.ground[n].flags & POINT_PORTAL)) continue;
        output->portalPoints.Add(MathVec2{build.ground[n].x, build.ground[n].y});
        output->portalPoints.Add(MathVec2{build.ground[n + 1].x, build.ground[n + 1].y});
    }
    return true;
}
