// GrGeosetTest.cpp: geosets and dynasets as the back ends see them through the recording back end's service
// table: groups and transform lists, new indices and the groups left in use, appending into combined buffers
// (and refusing what 16-bit indices cannot hold), texture-set fills, the dynaset's locks, bound and output.
#include "Engine/Gr/Tests/GrLogCapture.h"
#include "Engine/Gr/Tests/GrTestSupport.h"

#include "Engine/Gr/GrDeviceLocal.h"
#include "Engine/Gr/GrGeosetLocal.h"

#include <cmath>
#include <vector>

namespace {

// Position and group: 16 bytes per vertex (format 0x003).
struct PosGroup {
    float p[3];
    uint32_t group;
};

std::vector<PosGroup> Grouped(const std::vector<uint32_t>& groups) {
    std::vector<PosGroup> vertices;
    for (uint32_t g : groups) vertices.push_back({{(float)vertices.size(), 0, 0}, g});
    return vertices;
}

class GrGeosetServices : public GrDeviceFixture {
protected:
    const DdiServiceTable& Services() { return *DdiRecordServices(); }
};

TEST_F(GrGeosetServices, GroupsAndTransformLists) {
    const std::vector<PosGroup> vertices = Grouped({0, 0, 1, 1, 1});
    const uint16_t indices[3] = {0, 2, 4};
    const uint32_t transforms[2] = {3, 7};
    HGrGeoset geoset =
        GrGeosetCreateGrouped(5, 0x003, vertices.data(), 3, indices, 2, nullptr, 2, transforms, 0);
    const CIGrGeoset* object = IGrGeosetFromHandle(geoset);
    ASSERT_EQ(object->m_data->m_groupVertexCount.Count(), 2u);
    EXPECT_EQ(object->m_data->m_groupVertexCount[0], 2u);
    EXPECT_EQ(object->m_data->m_groupVertexCount[1], 3u);
    EXPECT_EQ(IGrGeosetGetTransformCount(object), 8u);
    EXPECT_EQ(IGrGeosetGetGroupCount(object), 2u);
    GrBound bounds[2];
    IGrGeosetGetGroupBounds(object, bounds);
    EXPECT_EQ(bounds[0].m_center.x, 0.5f);
    EXPECT_EQ(bounds[1].m_center.x, 3);

    // The back end's view: slots 16 and 17.
    uint32_t indexCount = 0, vertexCount = 0, count = 0, fvf = 0;
    const uint16_t* readIndices = nullptr;
    const void* readVertices = nullptr;
    Services().geosetGetIndices(object->m_id, &indexCount, &readIndices, &vertexCount);
    EXPECT_EQ(indexCount, 3u);
    EXPECT_EQ(readIndices[2], 4);
    EXPECT_EQ(vertexCount, 5u);
    Services().geosetGetVertices(object->m_id, &count, &readVertices, &fvf);
    EXPECT_EQ(count, 5u);
    EXPECT_EQ(fvf, 0x003u);
    EXPECT_EQ(memcmp(readVertices, vertices.data(), 5 * sizeof(PosGroup)), 0);
    HandleClose(geoset);

    // Without indices one transform; group count 0 is one group.
    const float positions[6] = {};
    geoset = GrGeosetCreateGrouped(2, 0x001, positions, 0, nullptr, 0, nullptr, 0, nullptr, 0);
    EXPECT_EQ(IGrGeosetGetTransformCount(IGrGeosetFromHandle(geoset)), 1u);
    EXPECT_EQ(IGrGeosetGetGroupCount(IGrGeosetFromHandle(geoset)), 1u);
    HandleClose(geoset);
}

TEST_F(GrGeosetServices, NewIndicesKeepTheGroupsInUse) {
    std::vector<uint32_t> groups(20, 0);
    for (unsigned i = 10; i < 20; ++i) groups[i] = 1;
    const std::vector<PosGroup> vertices = Grouped(groups);
    const uint16_t first[3] = {0, 1, 2};
    HGrGeoset geoset = GrGeosetCreateGrouped(20, 0x003, vertices.data(), 3, first, 2, nullptr, 0, nullptr, 0);
    CIGrGeoset* object = IGrGeosetFromHandle(geoset);
    const uint32_t context = GrDeviceResolve(m_device)->m_id;
    DdiRecordClearCalls();

    struct Case {
        unsigned used, groups;
    };
    static const Case s_cases[] = {{10, 2}, {9, 1}, {20, 2}, {0, 1}};
    const uint16_t next[6] = {5, 6, 7, 7, 8, 9};
    for (const Case& c : s_cases) {
        SCOPED_TRACE(c.used);
        Services().idMarkCreated(context, DDI_GEOSET, object->m_id); // the back end built it
        GrGeosetSetIndices(geoset, 6, next, c.used, 0);
        EXPECT_EQ(IGrGeosetGetGroupCount(object), c.groups);
        EXPECT_EQ(IGrGeosetGetUsedVertexCount(object), c.used);
        EXPECT_EQ(IGrGeosetGetIndexCount(object), 6u);
    }
    // Each change told the back end to drop what it built.
    GrDeviceFlush(m_device);
    unsigned releases = 0;
    for (const RecordedCmd& cmd : RecordedCmds())
        if (cmd.Type() == DDI_CMD_RELEASE && cmd.words[2] == DDI_GEOSET && cmd.words[3] == object->m_id)
            ++releases;
    EXPECT_EQ(releases, 4u);

    // A copy with other indices leaves the source alone; adopted indices become the copy's.
    uint16_t* adopted = (uint16_t*)MEM_ALLOC(3 * sizeof(uint16_t));
    adopted[0] = 3, adopted[1] = 2, adopted[2] = 1;
    HGrGeoset copy = GrGeosetCopyWithIndices(geoset, 3, adopted, GR_GEOSET_ADOPT_INDICES);
    const CIGrGeoset* copied = IGrGeosetFromHandle(copy);
    EXPECT_NE(copied->m_id, object->m_id);
    EXPECT_EQ(copied->m_data->m_index[0], 3);
    EXPECT_EQ(IGrGeosetGetIndexCount(object), 6u);
    EXPECT_EQ(copied->m_data->m_vertexCount, 20u);
    HandleClose(copy);
    HandleClose(geoset);
}

// The group bounds a geoset hands out are those of the vertices it holds now, bit for bit: the caller's
// buffer changed between two geosets, an adopted block, a copy, and new indices that drop a group.
TEST_F(GrGeosetServices, GroupBoundsMatchTheVerticesHeld) {
    std::vector<PosGroup> vertices = Grouped({0, 0, 0, 1, 1, 2});
    for (unsigned i = 0; i < vertices.size(); ++i) vertices[i].p[1] = (float)(i * i) * 0.25f - 2.0f;
    const uint16_t indices[3] = {0, 3, 5};
    auto expectFresh = [](const CIGrGeoset* object, const PosGroup* held, unsigned groups) {
        ASSERT_EQ(IGrGeosetGetGroupCount(object), groups);
        GrBound bounds[3], fresh;
        IGrGeosetGetGroupBounds(object, bounds);
        unsigned first = 0;
        for (unsigned group = 0; group < groups; ++group) {
            const unsigned count = object->m_data->m_groupVertexCount[group];
            GrBoundFromPoints(&fresh, count, held + first, sizeof(PosGroup));
            EXPECT_EQ(memcmp(&bounds[group], &fresh, sizeof(fresh)), 0) << "group " << group;
            first += count;
        }
    };
    auto create = [&](const void* from, uint32_t flags) {
        return GrGeosetCreateGrouped(6, 0x003, from, 3, indices, 3, nullptr, 0, nullptr, flags);
    };

    HGrGeoset before = create(vertices.data(), 0);
    const std::vector<PosGroup> held = vertices;
    for (PosGroup& v : vertices) v.p[0] = -3.0f * v.p[0] + 1.0f, v.p[2] = v.p[1] * 0.5f;
    HGrGeoset after = create(vertices.data(), 0);
    expectFresh(IGrGeosetFromHandle(before), held.data(), 3);
    expectFresh(IGrGeosetFromHandle(after), vertices.data(), 3);
    GrBound a[3], b[3];
    IGrGeosetGetGroupBounds(IGrGeosetFromHandle(before), a);
    IGrGeosetGetGroupBounds(IGrGeosetFromHandle(after), b);
    EXPECT_NE(a[0].m_center.x, b[0].m_center.x);

    // A NaN coordinate is skipped; a group whose every x is NaN keeps a NaN centre there.
    std::vector<PosGroup> odd = vertices;
    odd[1].p[0] = NAN;
    odd[3].p[0] = odd[4].p[0] = NAN;
    odd[4].p[1] = odd[3].p[1], odd[4].p[2] = odd[3].p[2]; // a sphere of 0 must still hold the box
    auto* block = (PosGroup*)MEM_ALLOC(6 * sizeof(PosGroup));
    memcpy(block, odd.data(), 6 * sizeof(PosGroup));
    HGrGeoset adopted = create(block, GR_GEOSET_ADOPT_VERTICES);
    expectFresh(IGrGeosetFromHandle(adopted), odd.data(), 3);
    GrBound c[3];
    IGrGeosetGetGroupBounds(IGrGeosetFromHandle(adopted), c);
    EXPECT_EQ(c[0].m_center.x, (odd[0].p[0] + odd[2].p[0]) * 0.5f);
    EXPECT_TRUE(std::isnan(c[1].m_center.x));
    EXPECT_FALSE(std::isnan(c[1].m_center.y));

    HGrGeoset copy = GrGeosetCopyWithIndices(after, 3, indices, 0);
    expectFresh(IGrGeosetFromHandle(copy), vertices.data(), 3);
    GrGeosetSetIndices(after, 3, indices, 4, 0);
    expectFresh(IGrGeosetFromHandle(after), vertices.data(), 2);
    GrGeosetSetIndices(after, 3, indices, 6, 0);
    expectFresh(IGrGeosetFromHandle(after), vertices.data(), 3);
    for (HGrGeoset h : {before, after, adopted, copy}) HandleClose(h);
}

// Making a geoset measures its groups; coordinates that give a bound whose sphere misses its box (every x
// NaN here) must not stop the geoset from being made, copied and queried.
TEST_F(GrGeosetServices, BadCoordinatesDoNotStopTheGeoset) {
    const float vertices[3][3] = {{NAN, 0, 0}, {NAN, 4, 4}, {NAN, 0, 4}};
    const uint16_t indices[3] = {0, 1, 2};
    HGrGeoset geoset = GrGeosetCreate(3, GR_FVF_POSITION, vertices, 3, indices, 0);
    HGrGeoset copy = GrGeosetCopyWithIndices(geoset, 3, indices, 0);
    EXPECT_EQ(IGrGeosetGetUsedVertexCount(IGrGeosetFromHandle(copy)), 3u);
    HandleClose(copy);
    // What a model built on it reads is a bound that holds, with one Error line a group.
    const float far[3][3] = {{INFINITY, INFINITY, 0}, {-INFINITY, 0, INFINITY}, {0, -INFINITY, -INFINITY}};
    HGrGeoset overflowing = GrGeosetCreate(3, GR_FVF_POSITION, far, 3, indices, 0);
    GrLogCapture log;
    for (HGrGeoset h : {geoset, overflowing}) {
        GrBound bound;
        IGrGeosetGetGroupBounds(IGrGeosetFromHandle(h), &bound);
        EXPECT_TRUE(GrBoundSphereHoldsBox(bound));
        EXPECT_EQ(bound.m_sphereRadius, 0.0f);
    }
    EXPECT_EQ(log.Count(LOG_ERROR, "bound nothing"), 2u);
    HandleClose(overflowing);
    HandleClose(geoset);
}

TEST_F(GrGeosetServices, AppendOffsetsIndicesAndRefusesWhatDoesNotFit) {
    const float quad[4][5] = {{0, 0, 0, 0, 0}, {1, 0, 0, 1, 0}, {1, 1, 0, 1, 1}, {0, 1, 0, 0, 1}};
    const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
    CIGrGeoset* geoset = IGrGeosetCreate(4, 0x101, quad, 6, indices, 0);
    std::vector<float> vertices(8 * 8, -1); // 8 vertices of 0x105: a normal is added
    std::vector<uint16_t> combined(12, 0xffff);
    unsigned vertexBase = 0, indexBase = 0;
    GrMatrix texture;
    GrMatrixIdentity(&texture);
    texture.m[0][3] = 0.5f; // moves set 0's u
    EXPECT_EQ(GrGeosetAppend(geoset, vertices.data(), 0x105, combined.data(), &vertexBase, &indexBase,
                             nullptr, &texture),
              1u);
    EXPECT_EQ(GrGeosetAppend(geoset, vertices.data(), 0x105, combined.data(), &vertexBase, &indexBase,
                             nullptr, nullptr),
              1u);
    EXPECT_EQ(vertexBase, 8u);
    EXPECT_EQ(indexBase, 12u);
    EXPECT_EQ(combined[5], 3);
    EXPECT_EQ(combined[6], 4); // the second one's index 0
    EXPECT_EQ(combined[11], 7);
    EXPECT_EQ(vertices[1 * 8 + 6], 1.5f); // first copy's set 0 moved
    EXPECT_EQ(vertices[5 * 8 + 6], 1.0f); // second copy's not
    EXPECT_EQ(vertices[5 * 8 + 3], 0.0f); // the normal added as zeros

    // Indices are 16-bit: at base 65,533 index 3 would pass 65,535; nothing is written, the bases stay.
    vertexBase = 65533;
    indexBase = 0;
    std::vector<uint16_t> untouched(combined);
    EXPECT_EQ(GrGeosetAppend(geoset, vertices.data(), 0x105, combined.data(), &vertexBase, &indexBase,
                             nullptr, nullptr),
              0u);
    EXPECT_EQ(vertexBase, 65533u);
    EXPECT_EQ(indexBase, 0u);
    EXPECT_EQ(combined, untouched);
    vertexBase = 65532; // the highest base that fits
    std::vector<float> big(65536 * 8);
    EXPECT_EQ(
        GrGeosetAppend(geoset, big.data(), 0x105, combined.data(), &vertexBase, &indexBase, nullptr, nullptr),
        1u);
    EXPECT_EQ(combined[2], 65534);

    // Fills of a set the geoset lacks: zeros, a pair, or the mean position.
    std::vector<float> two(4 * 7, 9); // 0x301
    vertexBase = indexBase = 0;
    GrGeosetAppend(geoset, two.data(), 0x301, combined.data(), &vertexBase, &indexBase, nullptr, nullptr);
    GrGeosetFillTexCoords(geoset, two.data(), 0x301, 0, 1, nullptr);
    EXPECT_EQ(two[2 * 7 + 5], 0.5f);
    EXPECT_EQ(two[2 * 7 + 6], 0.5f);
    const float pair[2] = {3, 4};
    GrGeosetFillTexCoords(geoset, two.data(), 0x301, 0, 1, pair);
    EXPECT_EQ(two[3 * 7 + 6], 4);
    GrGeosetZeroTexCoords(geoset, two.data(), 0x301, 0, 1);
    EXPECT_EQ(two[3 * 7 + 5], 0);
    GrGeosetFillTexCoords(geoset, two.data(), 0x301, 0, 0, pair); // the geoset has set 0: untouched
    EXPECT_EQ(two[3 * 7 + 3], 0);
    geoset->DecRef();
}

TEST_F(GrGeosetServices, DynasetLocksBoundAndOutput) {
    HGrDynaset dynaset = GrDynasetCreate(0x101, 2);
    CIGrDynamic* object = IGrDynasetFromHandle(dynaset);
    EXPECT_EQ(Services().dynasetGetIndexCount(object->m_id), 0u); // never locked
    EXPECT_EQ(Services().dynasetGetVertexCount(object->m_id), 0u);
    EXPECT_EQ(Services().dynasetGetFvf(object->m_id), 0x101u);
    EXPECT_EQ(object->m_transformCount, 3u);

    float* vertices = (float*)GrDynasetLockVertices(dynaset, 3);
    uint16_t* indices = GrDynasetLockIndices(dynaset, 3); // while the vertices are locked
    for (unsigned i = 0; i < 15; ++i) vertices[i] = (float)i;
    indices[0] = 2, indices[1] = 1, indices[2] = 0;
    GrDynasetUnlockIndices(dynaset);
    const MathVec3 lo = {-1, -1, -1}, hi = {1, 1, 1};
    GrDynasetUnlockVertices(dynaset, &lo, &hi);
    EXPECT_EQ(object->m_bound.m_center.x, 0);
    EXPECT_EQ(object->m_bound.m_boxExtent.z, 1);
    EXPECT_NEAR(object->m_bound.m_sphereRadius, 1.732f, 1e-3f);

    const uint32_t cameraId = [] {
        uint32_t id;
        const MathPlane* planes;
        const MathPlane* occluders;
        float span;
        unsigned count;
        GrCameraGetCullData(GrTransformGetCamera(), &id, &planes, &span, &count, &occluders);
        return id;
    }();
    float out[15] = {};
    uint16_t outIndices[3] = {};
    uint32_t transformed = 7;
    Services().dynasetOutput(3, out, 0x101, 3, outIndices, object->m_id, cameraId, nullptr, &transformed, 0);
    EXPECT_EQ(out[14], 14);
    EXPECT_EQ(outIndices[0], 2);
    EXPECT_EQ(transformed, 0u);

    // A box reaching past a million is the zero bound.
    GrDynasetLockVertices(dynaset, 3);
    const MathVec3 far = {-2e6f, 0, 0};
    GrDynasetUnlockVertices(dynaset, &far, &hi);
    EXPECT_EQ(object->m_bound.m_sphereRadius, 0);
    EXPECT_EQ(object->m_bound.m_center.x, 0);

    GrDynasetSetIndices(dynaset, 0, nullptr);
    EXPECT_EQ(Services().dynasetGetIndexCount(object->m_id), 0u);
    EXPECT_EQ(static_cast<const CIGrDynamic*>(object)->GetIndexCount(), 0u);
    HandleClose(dynaset);
}

using GrGeosetDeathTest = GrGeosetServices;

TEST_F(GrGeosetDeathTest, CallerMistakesAssert) {
    const float positions[9] = {};
    EXPECT_DEATH(GrGeosetCreateGrouped(3, 0x001, positions, 0, nullptr, 2, nullptr, 0, nullptr, 0),
                 "\\(groupCount <= 1\\) \\|\\| \\(vertexFvf & GR_FVF_GROUP\\)");
    EXPECT_DEATH(GrGeosetCreate(3, 0x100, positions, 0, nullptr, 0), "vertexFvf & GR_FVF_POSITION");
    const std::vector<PosGroup> vertices = Grouped({0, 2});
    EXPECT_DEATH(GrGeosetCreateGrouped(2, 0x003, vertices.data(), 0, nullptr, 2, nullptr, 0, nullptr, 0),
                 "index < m_count");
    const uint32_t zero = 0;
    EXPECT_DEATH(GrGeosetCreateGrouped(3, 0x001, positions, 0, nullptr, 1, &zero, 0, nullptr, 0),
                 "geo->groupTransformCount\\[group\\]");

    // An adopted block smaller than its count.
    uint16_t* small = (uint16_t*)MEM_ALLOC(4);
    EXPECT_DEATH(GrGeosetCreate(3, 0x001, positions, 300, small, GR_GEOSET_ADOPT_INDICES),
                 "m_alloc >= m_count");
    MemFree(small);

    // The dynaset's locks: each twice asserts, each unlock without its lock asserts.
    HGrDynaset dynaset = GrDynasetCreate(0x001, 0);
    EXPECT_DEATH(
        {
            GrDynasetLockVertices(dynaset, 1);
            GrDynasetLockVertices(dynaset, 1);
        },
        "!m_verticesLocked");
    EXPECT_DEATH(
        {
            GrDynasetLockIndices(dynaset, 1);
            GrDynasetLockIndices(dynaset, 1);
        },
        "!m_indicesLocked");
    EXPECT_DEATH(GrDynasetUnlockIndices(dynaset), "m_indicesLocked");
    EXPECT_DEATH(GrDynasetUnlockVertices(dynaset, nullptr, nullptr), "m_verticesLocked");
    // A geoset handle is no dynaset.
    HGrGeoset geoset = GrGeosetCreate(3, 0x001, positions, 0, nullptr, 0);
    EXPECT_DEATH(GrDynasetLockVertices(reinterpret_cast<HGrDynaset>(geoset), 1), "ptr->m_type == type");
    HandleClose(geoset);
    HandleClose(dynaset);
}

} // namespace
