// MdlInstanceClothTest.cpp: cloths of a delivered model made by the build after the particle clouds, refused
// cloth data leaving the placeholder, the visibility target of a cloth, and the per-frame step: gravity, and
// the resolution following the detail level.
#include "Engine/Gr/GrClothLocal.h"
#include "Engine/Gr/GrModelLocal.h"
#include "Engine/Gr/Tests/GrLogCapture.h"
#include "Engine/Model/MdlAttach.h"
#include "Engine/Model/MdlChunkExpand.h"
#include "Engine/Model/MdlEffectFrame.h"
#include "Engine/Model/Tests/MdlModelFixture.h"
#include "Engine/Model/Tests/MdlPackWriter.h"

#include <gtest/gtest.h>

namespace {

// A 4 x 4 grid of unit quads hanging from row 0 (locked) on transform 0.
MdlPackCloth Sheet() {
    // Vertices go in row by row, five floats each: the position, then one pair of texture
    // coordinates. Row 0 is therefore vertices 0 to 4, which the locked count below relies on.
    MdlPackCloth cloth;
    constexpr unsigned n = 4;
    for (unsigned y = 0; y <= n; ++y)
        for (unsigned x = 0; x <= n; ++x)
            cloth.vertices.insert(cloth.vertices.end(), {float(x), float(y), 0, x / float(n), y / float(n)});
    for (unsigned y = 0; y < n; ++y)
        for (unsigned x = 0; x < n; ++x) {
            // The corners run a, b, c, d around the quad. The first quad is 0, 1, 6, 5 and gives
            // the triangles 0 1 6 and 0 6 5; the 16 quads make 96 indices.
            const uint16_t a = uint16_t(y * (n + 1) + x), b = uint16_t(a + 1), c = uint16_t(a + n + 2),
                           d = uint16_t(a + n + 1);
            cloth.indices.insert(cloth.indices.end(), {a, b, c, a, c, d});
        }
    cloth.locked = uint16_t(n + 1);
    cloth.array1 = {1}; // one vertex group of one transform
    cloth.array2 = {0};
    return cloth;
}

class MdlInstanceClothTest : public MdlModelFixture {
protected:
    // Writes a packed file holding the cloth, with one triangle geoset beside it on request, and
    // creates a model from it at the origin. The tests give each file its own id, so no model can
    // pick up the records of another cloth.
    HModel Make(uint32_t fileId, const MdlPackCloth& cloth, bool withGeoset) {
        MdlPackGeometry geometry;
        geometry.cloths = {MdlWritePackedCloth(cloth)};
        if (withGeoset) {
            MdlPackGeoset triangle;
            triangle.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
            triangle.indices = {0, 1, 2};
            geometry.geosets = {triangle};
        }
        WriteStream(fileId, 0,
                    MdlWritePackedContainer(2, {{3000, MdlWritePackedGeometry(geometry)},
                                                {3001, MdlWritePackedSkeleton(MdlPackDesc{})}}));
        const MathVec3 origin = {0, 0, 0};
        return Keep(ModelCreate(IdPath(fileId).c_str(), &origin, 0, nullptr));
    }
    void SetUp() override {
        MdlModelFixture::SetUp();
        MdlSetBloat(MdlBloatAll);
        ModelSetView(0, 0, 0, 0, 1, 0);
    }
};

} // namespace

// The run without a geoset shows that a cloth alone is enough for a model to count as loaded.
TEST_F(MdlInstanceClothTest, ClothsAreBuiltAfterTheGeosets) {
    for (const bool withGeoset : {true, false}) {
        SCOPED_TRACE(withGeoset);
        HModel model = Make(withGeoset ? 600 : 601, Sheet(), withGeoset);
        ASSERT_EQ(ModelIsLoaded(model), 1u);
        MdlInstance* instance = Instance(model);
        ASSERT_EQ(instance->m_iCloths.size(), 1u);
        const CIGrCloth* cloth = IGrClothFromHandle(instance->m_iCloths[0]);
        // The five vertices of row 0, taken from the sheet's locked count of n + 1.
        EXPECT_EQ(cloth->m_numLockedVerts, 5u);
        EXPECT_EQ(cloth->m_numLodLevels, 2u); // the reduced resolution
        EXPECT_FALSE(cloth->m_cps[0].constraints.empty());
        EXPECT_EQ(instance->m_clothSteps[0].rigidness, 4u);
    }
}

// Each case spoils a fresh copy of the good sheet in one way. The triangle beside it is valid, so
// a load result of 0 shows that one refused cloth fails the whole build.
TEST_F(MdlInstanceClothTest, RefusedClothLeavesThePlaceholder) {
    struct Case {
        const char* what;
        void (*spoil)(MdlPackCloth*);
    };
    const Case cases[] = {
        {"groups that do not add up",
         [](MdlPackCloth* c) {
             // The single group takes one transform, but two are listed.
             c->array2 = {0, 1};
         }},
        {"a group of no transforms", [](MdlPackCloth* c) { c->array1 = {0}; }},
        {"a vertex of a missing group",
         [](MdlPackCloth* c) {
             // One value for each of the five locked vertices; the third names group 3 where group
             // 0 is the only one.
             c->values = {0, 0, 3, 0, 0};
         }},
        {"five texture sets",
         [](MdlPackCloth* c) {
             // With five texture sets a vertex takes 3 + 5 * 2 = 13 floats. The old vertices are
             // read at their stride of 5 for the positions, so the copy must be complete before it
             // replaces the source.
             MdlPackCloth wide = *c;
             wide.texSets = 5;
             wide.vertices.clear();
             for (unsigned v = 0; v < 25; ++v) {
                 const float* p = &c->vertices[5 * v];
                 wide.vertices.insert(wide.vertices.end(), {p[0], p[1], p[2], 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
             }
             *c = wide;
         }},
    };
    uint32_t id = 610;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        MdlPackCloth cloth = Sheet();
        c.spoil(&cloth);
        // Capturing starts before the model is made, because the refusal is logged during the
        // build.
        GrLogCapture log;
        HModel model = Make(id++, cloth, true);
        EXPECT_EQ(ModelIsLoaded(model), 0u);
        EXPECT_EQ(log.Count(LOG_ERROR, "has cloth 0 that the graphics core refuses"), 1u);
        EXPECT_TRUE(Instance(model)->m_iCloths.empty());
    }
}

// The viewer stands at the origin looking along +y, so the two positions are 10 and 5000 units
// straight ahead. The same cloth object is watched throughout: a change of level does not replace
// it.
TEST_F(MdlInstanceClothTest, StepPullsFreeVerticesDownAndFollowsTheDetailLevel) {
    HModel model = Make(620, Sheet(), true);
    MdlInstance* instance = Instance(model);
    ASSERT_EQ(instance->m_iCloths.size(), 1u);
    const CIGrCloth* cloth = IGrClothFromHandle(instance->m_iCloths[0]);
    TArray<HGrModel> list;
    const MathVec3 near = {0, 10, 0}, far = {0, 5000, 0};
    ModelSetTranslation(model, &near);
    // Four steps of 0.05 s give the free vertices 0.2 s to fall.
    for (int frame = 0; frame < 4; ++frame) ModelAnimate(model, 0.05f, &list, 0);
    // Gravity is +z: the last row has fallen, the locked row stays.
    EXPECT_GT(cloth->m_cps[0].cur.back().z, 0.0f);
    // Compared exactly, since a locked vertex must not drift at all while its transform stands
    // still.
    EXPECT_EQ(cloth->m_cps[0].cur.front().z, 0.0f);
    EXPECT_EQ(cloth->m_lodLevel, 0u);

    ModelSetTranslation(model, &far);
    ModelAnimate(model, 0.05f, &list, MODEL_UPDATE_NO_LOD); // no choice made
    EXPECT_EQ(cloth->m_lodLevel, 0u);
    ModelAnimate(model, 0.05f, &list, 0);
    EXPECT_EQ(cloth->m_lodLevel, 1u);
    EXPECT_EQ(instance->m_stateFlags & 0x8, 0x8u);
    // Coming near again restores the full resolution, so the reduced level does not stick.
    ModelSetTranslation(model, &near);
    ModelAnimate(model, 0.05f, &list, 0);
    EXPECT_EQ(cloth->m_lodLevel, 0u);
}

TEST_F(MdlInstanceClothTest, VisibilityTrackSwitchesTheClothAfterTheGeosets) {
    // Submodels: the geoset, then the cloth. One visibility track (gate bit 31, start off, keys at 1000 and
    // 2000: on from 2000) lists cloth 0, put on the loaded records in place of a file's.
    HModel model = Make(602, Sheet(), true);
    ASSERT_EQ(ModelIsLoaded(model), 1u);
    MdlInstance* instance = Instance(model);
    const uint8_t track[16] = {31, 0, 0, 0, 2, 0, 0, 0, 0xE8, 0x03, 0, 0, 0xD0, 0x07, 0, 0};
    const uint8_t list[12] = {1, 0, 0, 0, MDL_VIS_CLOTH, 0, 0, 0, 0, 0, 0, 0};
    // These are the loaded records themselves, not copies of the instance's own, so both are saved
    // here and put back at the end. Otherwise they would still refer to this test's local arrays
    // after it returns.
    auto& tracks = const_cast<MdlSkeletonFile&>(MdlAnimationFile(*instance, instance->m_seqSlot)).m_skeleton;
    auto& lists = instance->m_geom->m_geometry.m_records0x100;
    const auto savedTracks = tracks.m_records0x400;
    const auto savedLists = lists;
    tracks.m_records0x400 = {MdlBytes{track, sizeof(track)}};
    lists = {MdlBytes{list, sizeof(list)}};
    const CIGrModel* grModel = IGrModelFromHandle(instance->m_grModel);
    // The times cover a point before both keys, the second key itself and a point between the
    // keys. The last step goes back in time, so the result must come from the time alone and not
    // from the state left by the step before.
    for (const auto& [t, on] : {std::pair{500, 0u}, {2000, 1u}, {1500, 0u}}) {
        instance->m_seqSlot.time = t;
        MdlFrameVisibility(instance);
        // The list names the cloth, submodel 1, and nothing else; the geoset in submodel 0 must
        // stay visible at each time.
        EXPECT_EQ(grModel->m_submodel[1].visible, on) << t;
        EXPECT_EQ(grModel->m_submodel[0].visible, 1u) << t;
    }
    tracks.m_records0x400 = savedTracks;
    lists = savedLists;
}
