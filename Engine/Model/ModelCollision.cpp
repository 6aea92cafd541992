// ModelCollision.cpp: the collision layers of a model's geometry (queries in world space) and the readers of
// a model file's collision data (stream 11).
#include "Engine/Model/MdlAnimate.h"
#include "Engine/Model/MdlCursor.h"
#include "Engine/Model/MdlInstance.h"

#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrGeoset.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Every reader checks a chunk's first word before using the rest: 2 for the shapes, 1 for the
// other three.
enum : uint32_t {
    CHUNK_SHAPES = 4004,
    CHUNK_CYLINDERS = 4007,
    CHUNK_PLANES = 4011,
    CHUNK_CLASS_FLAGS = 4012,
};

// A downward probe starts this far above the point asked about (the world's up is -z).
constexpr float PROBE_HEIGHT = 12000;
// Of unit length, so the distance of a hit along it is a plain difference in z.
constexpr MathVec3 DOWN = {0, 0, 1};

// Makes the instance's placement the world transform for the length of a query.
class WorldPose {
public:
    // Why: the placement the instance is drawn with, its scale included; a scaled model's surfaces are
    // where it shows them.
    explicit WorldPose(const MdlInstance& instance) {
        // The push must come before the load: the load then changes only the new top entry, and
        // the pop in the destructor brings the caller's world transform back.
        GrTransformPush(GR_TRANSFORM_WORLD);
        MdlLoadWorldTransform(&instance, false);
    }
    // Runs on every way out of a query, so the early returns need no cleanup of their own.
    ~WorldPose() { GrTransformPop(GR_TRANSFORM_WORLD, 1); }
    // A copy would pop a second time for a single push.
    WorldPose(const WorldPose&) = delete;
    WorldPose& operator=(const WorldPose&) = delete;
};

// Works on the raw bits of the coordinates, so the same corners in the same order give the same
// sum, while 0 and -0 count as different. With 3 corners the sum starts at 3, and a first corner
// of (0, 0, 0) makes it 3 << 4 = 48.
uint32_t Checksum(const TArray<MathVec3>& corners) {
    uint32_t sum = corners.Count();
    for (unsigned i = 0; i < corners.Count(); ++i) {
        uint32_t x, y, z;
        memcpy(&x, &corners[i].x, 4);
        memcpy(&y, &corners[i].y, 4);
        memcpy(&z, &corners[i].z, 4);
        sum = z ^ y ^ (sum << 4) ^ x;
    }
    return sum;
}

// The collision container of a locked file; null when it is not a container of type 2.
HRiff OpenContainer(HFile file, const void** data) {
    unsigned bytes = 0;
    *data = FileLock(file, &bytes);
    // On success the file stays locked, because the container is read in place from the locked
    // bytes; CloseContainer ends both.
    if (*data && RiffGetType(bytes, *data) == 2) return RiffOpen(RIFF_OPEN_IN_PLACE, bytes, *data);
    if (*data) FileUnlock(file, *data);
    *data = nullptr;
    return nullptr;
}

// The container goes first, since it still refers to the locked bytes.
void CloseContainer(HFile file, HRiff riff, const void* data) {
    HandleClose(riff);
    FileUnlock(file, data);
}

// A chunk {lead word, count, count x 16 bytes} appended to out when it is whole and leads with lead.
void AppendRecords(HRiff riff, uint32_t chunkId, uint32_t lead, TArray<uint8_t>* out) {
    unsigned bytes = 0;
    const uint8_t* chunk = (const uint8_t*)RiffChunkLock(riff, chunkId, &bytes);
    if (!chunk) return;
    // The size test has to lead: it guards both reads and keeps bytes - 8 from wrapping. The
    // product is taken in 64 bits, as a count of 0x10000000 would come out as 0 in 32. A count of
    // 3 needs a chunk of at least 56 bytes; extra bytes are ignored.
    if (bytes >= 8 && MdlU32(chunk) == lead && 16ull * MdlU32(chunk + 4) <= bytes - 8u)
        out->Add(chunk + 8, 16 * MdlU32(chunk + 4));
    RiffChunkUnlock(riff, chunkId);
}

} // namespace

unsigned ModelQueryCollisionGeoset(HModel model, const MathVec3* point, unsigned layer, float radius,
                                   HGrGeoset* geoset, uint32_t* checksum, unsigned* changed) {
    const MdlInstance* instance = MdlInstanceFromHandle(model, "iModel");
    if (!layer) ASSERT_TEXT("layer");
    if (!geoset) ASSERT_TEXT("geoset");
    if (!checksum) ASSERT_TEXT("checksum");
    if (!changed) ASSERT_TEXT("geosetChanged");
    const std::vector<HGrGeoset>& layers = instance->m_geom->m_geometry.m_collision;
    // Unlike ModelGetCollisionHeight, which answers 0, a layer past the end asserts here.
    if (layer - 1 >= layers.size()) ASSERT_TEXT("layer < m_collisionCount");
    TArray<MathVec3> corners;
    {
        WorldPose pose(*instance);
        const MathVec3 start = {point->x, point->y, point->z - PROBE_HEIGHT};
        // Both calls need the pose: the probe is given in world space, and the collected corners
        // are then moved to world space in place. For a point at z = -100 the probe starts at z =
        // -12100.
        GrGeosetCollectTriangles(layers[layer - 1], &start, &DOWN, radius, &corners);
        GrTransformPoints(GR_TRANSFORM_WORLD, 0, corners.Count(), (float*)corners.Ptr());
    }
    *changed = 1;
    // Finding nothing counts as a change each time, even when the geoset was null already.
    if (!corners.Count()) {
        *checksum = 0;
        HandleCloseIfValid(*geoset);
        *geoset = nullptr;
        return 1;
    }
    const uint32_t sum = Checksum(corners);
    // The caller has to hand back the geoset and checksum of the previous call together; a
    // matching sum leaves that geoset in use.
    if (sum == *checksum) {
        *changed = 0;
        return 0;
    }
    std::vector<uint16_t> indices(corners.Count());
    // Corners are not shared between triangles, so index i simply names corner i.
    for (unsigned i = 0; i < corners.Count(); ++i) indices[i] = (uint16_t)i;
    HandleCloseIfValid(*geoset);
    *geoset =
        GrGeosetCreate(corners.Count(), GR_FVF_POSITION, corners.Ptr(), corners.Count(), indices.data(), 0);
    *checksum = sum;
    return 1;
}

// Layers are tried in number order and the first one hit wins, even if a later layer is nearer.
// The end point gives only the direction; the reach comes from the value passed in *distance.
unsigned ModelIntersectCollision(HModel model, const MathVec3* start, const MathVec3* end, float radius,
                                 float* distance, unsigned* layer) {
    const MdlInstance* instance = MdlInstanceFromHandle(model, "iModel");
    if (!distance) ASSERT_TEXT("dist");
    if (!layer) ASSERT_TEXT("layer");
    const std::vector<HGrGeoset>& layers = instance->m_geom->m_geometry.m_collision;
    // A unit direction, so that distances are world units along the segment.
    MathVec3 direction = {end->x - start->x, end->y - start->y, end->z - start->z};
    const float length =
        std::sqrt(direction.x * direction.x + direction.y * direction.y + direction.z * direction.z);
    // From (0, 0, 0) to (3, 4, 0) the length is 5 and the direction (0.6, 0.8, 0). A segment of no
    // length keeps a zero direction instead of dividing by 0.
    if (length > 0) direction = {direction.x / length, direction.y / length, direction.z / length};
    // Kept so that each layer starts with the caller's reach, and a miss gives it back unchanged.
    const float given = *distance;
    WorldPose pose(*instance);
    for (unsigned i = 0; i < layers.size(); ++i) {
        *distance = given;
        if (GrGeosetIntersectCylinder(layers[i], start, &direction, radius, distance)) {
            *layer = i + 1;
            return 1;
        }
    }
    *distance = given;
    *layer = 0;
    return 0;
}

unsigned ModelGetCollisionHeight(HModel model, const MathVec3* point, unsigned layer, float radius,
                                 float* height) {
    const MdlInstance* instance = MdlInstanceFromHandle(model, "iModel");
    if (!layer) ASSERT_TEXT("layer");
    if (!height) ASSERT_TEXT("height");
    const std::vector<HGrGeoset>& layers = instance->m_geom->m_geometry.m_collision;
    if (layer > layers.size()) return 0;
    WorldPose pose(*instance);
    const MathVec3 start = {point->x, point->y, point->z - PROBE_HEIGHT};
    // No limit on the way down. With the point at z = -50 the probe starts at -12050, and a hit
    // after 12040 gives the height -10, 40 units below the point. *height is left alone when 0 is
    // returned.
    float distance = std::numeric_limits<float>::infinity();
    if (!GrGeosetIntersectCylinder(layers[layer - 1], &start, &DOWN, radius, &distance)) return 0;
    *height = point->z - PROBE_HEIGHT + distance;
    return 1;
}

HFile ModelOpenCollisionData(const wchar* fileName, unsigned* error) {
    unsigned ignored = 0;
    // The error is read again for the log line below, so it needs a place even when the caller
    // passes none.
    if (!error) error = &ignored;
    const uint32_t fileId = ExtractArchiveFileId(fileName, nullptr);
    HFile file = nullptr;
    if (!fileId) {
        file = FileOpen(fileName, FILE_OPEN_READ, error);
    } else {
        file = FileOpenId(nullptr, fileId, MDL_STREAM_COLLISION, FILE_OPEN_READ, error);
        // The stream may not have been made yet: MdlBloatFile is asked to make it, and the open is
        // tried once more only if that succeeds.
        if (!file && MdlBloatFile(fileId))
            file = FileOpenId(nullptr, fileId, MDL_STREAM_COLLISION, FILE_OPEN_READ, error);
    }
    if (!file) {
        FileNameRec shown;
        FileNameRecInit(&shown, fileName);
        LogMsg(LOG_ERROR, u"Model: collision data for model file '%s' could not be opened (%u)", shown.name,
               *error);
    }
    return file;
}

void ModelReadCollisionShapes(HFile file, uint32_t* skelFlags, uint32_t* geoFlags, TArray<uint8_t>* shapes,
                              TArray<uint8_t>* cylinders) {
    // With a null file the flag outputs keep their values; with an unreadable container they
    // become 0.
    if (!file) return;
    if (skelFlags) *skelFlags = 0;
    if (geoFlags) *geoFlags = 0;
    const void* data = nullptr;
    HRiff riff = OpenContainer(file, &data);
    if (!riff) return;
    unsigned bytes = 0;
    const uint8_t* flags = (const uint8_t*)RiffChunkLock(riff, CHUNK_CLASS_FLAGS, &bytes);
    if (flags) {
        if (bytes >= 12 && MdlU32(flags) == 1) {
            // The geometry's flags are stored before the skeleton's, the reverse of the parameter
            // order.
            if (geoFlags) *geoFlags = MdlU32(flags + 4);
            if (skelFlags) *skelFlags = MdlU32(flags + 8);
        }
        RiffChunkUnlock(riff, CHUNK_CLASS_FLAGS);
    }
    if (shapes) AppendRecords(riff, CHUNK_SHAPES, 2, shapes);
    if (cylinders) AppendRecords(riff, CHUNK_CYLINDERS, 1, cylinders);
    CloseContainer(file, riff, data);
}

void ModelReadCollisionPlanes(HFile file, TArray<uint8_t>* flags, TArray<uint32_t>* planeCounts,
                              TArray<uint8_t>* planes) {
    if (!flags) ASSERT_TEXT("flags");
    if (!planeCounts) ASSERT_TEXT("planeCounts");
    if (!planes) ASSERT_TEXT("planes");
    if (!file) return;
    const void* data = nullptr;
    HRiff riff = OpenContainer(file, &data);
    if (!riff) return;
    unsigned bytes = 0;
    const uint8_t* chunk = (const uint8_t*)RiffChunkLock(riff, CHUNK_PLANES, &bytes);
    if (chunk) {
        // Indexed by the group's kind, 0 to 4: kind 3, for example, yields the flag byte 4.
        static constexpr uint8_t s_flagOfKind[] = {12, 13, 14, 4, 8};
        MdlCursor cursor(chunk, chunk + bytes);
        const uint8_t* head = cursor.Take(8);
        // A chunk too short for its head, or with another leading word, counts as having no
        // groups.
        const uint32_t groups = head && MdlU32(head) == 1 ? MdlU32(head + 4) : 0;
        for (uint32_t g = 0; g < groups; ++g) {
            const uint8_t* group = cursor.Take(8);
            const uint8_t* records = group ? cursor.Take(16ull * MdlU32(group + 4)) : nullptr;
            if (!records) {
                LogMsg(LOG_ERROR, "Model: collision plane group %u runs past its chunk", g);
                // Leaves the loop, not the function, so the chunk and container are still
                // released; groups already appended stay.
                break;
            }
            const uint32_t kind = MdlU32(group), count = MdlU32(group + 4);
            if (kind >= sizeof(s_flagOfKind)) {
                LogMsg(LOG_ERROR, "Model: collision plane group of unknown kind %u", kind);
                break;
            }
            // Appended only after both checks, which keeps the three arrays in step. The planes
            // have no separators: with counts 4 and 6 the second group starts at byte 64.
            flags->Add(s_flagOfKind[kind]);
            planeCounts->Add(count);
            planes->Add(records, 16 * count);
        }
        RiffChunkUnlock(riff, CHUNK_PLANES);
    }
    CloseContainer(file, riff, data);
}
