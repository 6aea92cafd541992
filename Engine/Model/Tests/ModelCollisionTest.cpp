// Collision layers of a model's geometry queried in world space, and the readers of the collision data
// stream (stream 11): opening it (expanding the file when it is missing), shapes, cylinders, class flags
// and plane groups.
#include "Engine/Model/Tests/MdlModelFixture.h"

#include <cstring>

namespace {

using ModelCollisionTest = MdlModelFixture;

// A flat square at z = 0 of both windings, so that a probe from either side meets it.
MdlDesc Floor() {
    MdlDesc desc = MdlFixtureModel();
    MdlDescMesh mesh;
    // Four corners as x, y, z triples, reaching 100 units from the origin each way. The tests that
    // query inside or beside the floor depend on this size.
    mesh.positions = {-100, -100, 0, 100, -100, 0, 100, 100, 0, -100, 100, 0};
    // The first two triangles cover the square, and the last two are the same ones with their
    // second and third corners swapped, so they face the other way.
    mesh.indices = {0, 1, 2, 0, 2, 3, 0, 2, 1, 0, 3, 2};
    // This single mesh is the layer that the queries below address as 1, and layer 2 is past the
    // count.
    desc.collision = {mesh};
    return desc;
}

// Wraps words as the only chunk of a container, so that a test can give counts and lead values
// that do not fit the data. The chunk has to be unlocked before the container is written out.
std::vector<uint8_t> OneChunkContainer(uint32_t type, uint32_t chunkId, const std::vector<uint32_t>& words) {
    HRiff riff = RiffCreate(type);
    TArray<uint8_t>* chunk = RiffChunkWriteLock(riff, chunkId);
    chunk->Assign((const uint8_t*)words.data(), (unsigned)(4 * words.size()));
    RiffChunkWriteUnlock(riff, chunkId);
    TArray<uint8_t> buffer;
    RiffWrite(riff, &buffer);
    HandleClose(riff);
    return std::vector<uint8_t>(buffer.Ptr(), buffer.Ptr() + buffer.Count());
}

} // namespace

TEST_F(ModelCollisionTest, AQueryGivesANewGeosetOnlyWhenTheTrianglesChange) {
    // A larger z is lower in the world: the floor lies at z = 10, below a query point at z = 0.
    HModel model = Create(500, Floor(), 0, {0, 0, 10});
    HGrGeoset geoset = nullptr;
    uint32_t checksum = 0;
    // 7 is neither of the two answers, so the checks prove that the call wrote the value.
    unsigned changed = 7;
    const MathVec3 point = {0, 0, 0};
    EXPECT_EQ(ModelQueryCollisionGeoset(model, &point, 1, 0, &geoset, &checksum, &changed), 1u);
    EXPECT_EQ(changed, 1u);
    ASSERT_NE(geoset, nullptr);
    EXPECT_NE(checksum, 0u);
    const HGrGeoset first = geoset;
    // The geoset and checksum of the first call go back in. The triangles are the same, so the
    // handle must be left alone and not replaced by an equal one.
    EXPECT_EQ(ModelQueryCollisionGeoset(model, &point, 1, 0, &geoset, &checksum, &changed), 0u);
    EXPECT_EQ(changed, 0u);
    EXPECT_EQ(geoset, first);
    // Nothing below: the geoset goes.
    const MathVec3 away = {5000, 0, 0};
    EXPECT_EQ(ModelQueryCollisionGeoset(model, &away, 1, 0, &geoset, &checksum, &changed), 1u);
    EXPECT_EQ(geoset, nullptr);
    EXPECT_EQ(checksum, 0u);
}

TEST_F(ModelCollisionTest, HeightAndSegmentFollowThePlacedModel) {
    HModel model = Create(510, Floor(), 0, {0, 0, 10});
    struct Case {
        const char* name;
        MathVec3 point;
        unsigned layer;
        unsigned found;
        float height;
    };
    // The floor's own z of 0 plus the model's 10 gives the height 10. An x of 500 is beyond the
    // 100 units the square reaches.
    const Case cases[] = {
        {"above", {20, 30, -50}, 1, 1, 10},
        {"beside", {500, 0, -50}, 1, 0, 0},
        {"layer past the count", {0, 0, -50}, 2, 0, 0},
    };
    for (const Case& c : cases) {
        float height = -1;
        EXPECT_EQ(ModelGetCollisionHeight(model, &c.point, c.layer, 0, &height), c.found) << c.name;
        if (c.found) EXPECT_NEAR(height, c.height, 0.01f) << c.name;
    }
    // Distances along the segment are in world units.
    const MathVec3 start = {10, 30, 0}, end = {10, 30, 20};
    // The distance is both input and output: it starts at 20, a hit lowers it to 10, and a miss
    // leaves it as it was.
    float distance = 20;
    unsigned layer = 9;
    EXPECT_EQ(ModelIntersectCollision(model, &start, &end, 0, &distance, &layer), 1u);
    EXPECT_EQ(layer, 1u);
    EXPECT_NEAR(distance, 10, 0.001f);
    // This segment runs from z = -40 to z = 0 and stops above the floor at 10. The distance must
    // be set to 20 again first, because the hit changed it.
    const MathVec3 high = {10, 30, -40};
    distance = 20;
    EXPECT_EQ(ModelIntersectCollision(model, &high, &start, 0, &distance, &layer), 0u);
    EXPECT_EQ(layer, 0u);
    EXPECT_EQ(distance, 20.0f);
}

TEST_F(ModelCollisionTest, AScaledModelsLayersAreWhereItIsDrawn) {
    HModel model = Create(515, Floor(), 0, {0, 0, 10});
    ModelSetScale(model, 2); // the floor reaches 200 units out
    // x = 150 lies outside the unscaled square but inside the scaled one, so finding the floor
    // proves that the scale counts. The height stays 10, since 0 * 2 + 10 is 10.
    const MathVec3 point = {150, -150, -50};
    float height = -1;
    EXPECT_EQ(ModelGetCollisionHeight(model, &point, 1, 0, &height), 1u);
    EXPECT_NEAR(height, 10, 0.01f);
    // In the model's own space the floor is only 5 units from the start, because the scale is 2.
    // The answer must be converted back to 10 world units.
    const MathVec3 start = {150, -150, 0}, end = {150, -150, 20};
    float distance = 20;
    unsigned layer = 0;
    EXPECT_EQ(ModelIntersectCollision(model, &start, &end, 0, &distance, &layer), 1u);
    EXPECT_NEAR(distance, 10, 0.001f);
}

TEST_F(ModelCollisionTest, CollisionDataIsOpenedOrExpandedFirst) {
    // Only 520 has a collision stream. The other two have just a few bytes in stream 0, so opening
    // them has to go through the expansion.
    WriteStream(520, MDL_STREAM_COLLISION, MdlWriteCollisionFile({}));
    WriteStream(521, 0, {1, 2, 3});
    WriteStream(522, 0, {1, 2, 3});
    struct Case {
        const char* name;
        std::u16string path;
        bool expands;
        bool opens;
        unsigned bloats;
    };
    const Case cases[] = {
        {"present", IdPath(520), false, true, 0},
        {"expanded on demand", IdPath(521), true, true, 1},
        {"expansion fails", IdPath(522), false, false, 1},
        {"missing disk file", Wide(m_folder + "/none.mdl"), false, false, 0},
    };
    for (const Case& c : cases) {
        MdlBloatRecorder::calls = 0;
        // The recorder supplies these bytes as the result of the expansion, and an empty vector
        // makes it fail. That case still counts one call, while the missing disk file never gets
        // as far as an expansion.
        MdlBloatRecorder::collision = c.expands ? MdlWriteCollisionFile({}) : std::vector<uint8_t>{};
        GrLogCapture log;
        unsigned error = 0;
        HFile file = ModelOpenCollisionData(c.path.c_str(), &error);
        EXPECT_EQ(file != nullptr, c.opens) << c.name;
        EXPECT_EQ(log.Count(LOG_ERROR, "could not be opened"), c.opens ? 0u : 1u) << c.name;
        EXPECT_EQ(MdlBloatRecorder::calls, c.bloats) << c.name;
        // The file is null in the cases that fail to open.
        HandleCloseIfValid(file);
    }
}

TEST_F(ModelCollisionTest, ShapesCylindersAndClassFlagsAreReadWhereWhole) {
    MdlDescCollisionFile full;
    full.geometryFlags = 0x11;
    full.skeletonFlags = 0x22;
    full.shapes = 2;
    full.cylinders = 1;
    MdlDescCollisionFile noFlags = full;
    noFlags.classFlags = false;
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        uint32_t geoFlags, skelFlags;
        unsigned shapeBytes, cylinderBytes;
    };
    // Shape and cylinder records take 16 bytes each, so two shapes give 32. The cut chunk promises
    // 5 shapes, or 80 bytes, but holds only 16, and nothing of it is taken. The first word must
    // also be the expected one, 2 for shapes.
    const Case cases[] = {
        {"whole", MdlWriteCollisionFile(full), 0x11, 0x22, 32, 16},
        {"no class flags", MdlWriteCollisionFile(noFlags), 0, 0, 32, 16},
        {"shapes cut short", OneChunkContainer(2, 4004, {2, 5, 0, 0, 0, 0}), 0, 0, 0, 0},
        {"shapes of another lead", OneChunkContainer(2, 4004, {1, 1, 0, 0, 0, 0}), 0, 0, 0, 0},
        {"short class flags", OneChunkContainer(2, 4012, {1, 0x11}), 0, 0, 0, 0},
        {"container of type 5", OneChunkContainer(5, 4004, {2, 1, 0, 0, 0, 0}), 9, 9, 0, 0},
        {"not a container", {1, 2, 3}, 9, 9, 0, 0},
    };
    uint32_t fileId = 530;
    for (const Case& c : cases) {
        WriteStream(fileId, MDL_STREAM_COLLISION, c.file);
        // The id moves on only after the path is built, so each case reads the stream just written
        // for it.
        HFile file = ModelOpenCollisionData(IdPath(fileId++).c_str(), nullptr);
        ASSERT_NE(file, nullptr) << c.name;
        // Both start at 9 so that an answer of 0 shows the reader cleared them, even for a file it
        // could not use.
        uint32_t geoFlags = 9, skelFlags = 9;
        TArray<uint8_t> shapes, cylinders;
        shapes.Add(0xAB); // appended to, never replaced
        ModelReadCollisionShapes(file, &skelFlags, &geoFlags, &shapes, &cylinders);
        EXPECT_EQ(geoFlags, c.geoFlags == 9 ? 0u : c.geoFlags) << c.name;
        EXPECT_EQ(skelFlags, c.skelFlags == 9 ? 0u : c.skelFlags) << c.name;
        EXPECT_EQ(shapes.Count(), 1 + c.shapeBytes) << c.name;
        EXPECT_EQ(shapes[0], 0xAB) << c.name;
        EXPECT_EQ(cylinders.Count(), c.cylinderBytes) << c.name;
        // Index 20 is the byte added beforehand, then the 16 bytes of record 0, then three more.
        if (c.shapeBytes) EXPECT_EQ(shapes[1 + 16 + 3], 1 + 3) << c.name; // byte 3 of record 1
        HandleClose(file);
    }
    // A null file and null outputs must be accepted without a crash.
    ModelReadCollisionShapes(nullptr, nullptr, nullptr, nullptr, nullptr);
}

TEST_F(ModelCollisionTest, PlaneGroupsGiveTheirFlagCountAndPlanes) {
    MdlDescCollisionFile kinds;
    // Each pair is a kind and a plane count. Kinds 0 to 4 become the flags 12, 13, 14, 4 and 8,
    // and a group without planes still gets its flag and count.
    kinds.planeGroups = {{0, 1}, {1, 2}, {2, 0}, {3, 1}, {4, 1}};
    MdlDescCollisionFile unknown;
    // Kind 5 stops the read, so the valid group after it is not reported either.
    unknown.planeGroups = {{1, 1}, {5, 1}, {0, 1}};
    struct Case {
        const char* name;
        std::vector<uint8_t> file;
        std::vector<uint8_t> flags;
        std::vector<uint32_t> counts;
        unsigned errors;
    };
    // In the third case the second group claims 3 planes, or 12 words, with only one word left.
    // The group before it is kept and one error is logged, whereas a wrong first word gives
    // nothing and logs nothing.
    const Case cases[] = {
        {"every kind", MdlWriteCollisionFile(kinds), {12, 13, 14, 4, 8}, {1, 2, 0, 1, 1}, 0},
        {"unknown kind ends the read", MdlWriteCollisionFile(unknown), {13}, {1}, 1},
        {"group past the chunk", OneChunkContainer(2, 4011, {1, 2, 0, 1, 0, 0, 0, 0, 4, 3, 0}), {12}, {1}, 1},
        {"other lead", OneChunkContainer(2, 4011, {2, 1, 0, 0}), {}, {}, 0},
    };
    uint32_t fileId = 560;
    for (const Case& c : cases) {
        WriteStream(fileId, MDL_STREAM_COLLISION, c.file);
        HFile file = ModelOpenCollisionData(IdPath(fileId++).c_str(), nullptr);
        TArray<uint8_t> flags, planes;
        TArray<uint32_t> counts;
        GrLogCapture log;
        ModelReadCollisionPlanes(file, &flags, &counts, &planes);
        EXPECT_EQ(std::vector<uint8_t>(flags.Ptr(), flags.Ptr() + flags.Count()), c.flags) << c.name;
        EXPECT_EQ(std::vector<uint32_t>(counts.Ptr(), counts.Ptr() + counts.Count()), c.counts) << c.name;
        // Each plane takes 16 bytes, so the first case's 1 + 2 + 0 + 1 + 1 planes give 80.
        unsigned planeCount = 0;
        for (uint32_t count : c.counts) planeCount += count;
        EXPECT_EQ(planes.Count(), 16 * planeCount) << c.name;
        EXPECT_EQ(log.Count(LOG_ERROR, "collision plane group"), c.errors) << c.name;
        HandleClose(file);
    }
}
