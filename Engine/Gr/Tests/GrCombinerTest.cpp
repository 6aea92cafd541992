// GrCombinerTest.cpp: how geometry groups become a combine program, what the program computes, bounds that
// follow the slot matrices, and the repair of bad matrices and bad programs.
#include "Engine/Gr/Tests/GrModelFixture.h"

#include "Engine/Gr/Tests/GrLogCapture.h"

#include <cmath>

namespace {

// Builds small models from one-triangle geosets, sets their slot matrices and compares the
// combiner's internal state with values worked out by hand. Geosets made by Group go through Of
// into a model, Place writes a slot's matrix into its record, and Update runs the combine program
// that fills the records needing a blend or a copy. Results are read straight from the combiner,
// so Update has to run before a blended or copied record is checked. END is the word that closes a
// section of a program.
constexpr uint32_t END = 0xFFFFFFFF;

class GrCombinerFixture : public GrModelFixture {
protected:
    // A geoset of one group using the given slots.
    HGrGeoset Group(std::vector<uint32_t> slots) {
        const float vertices[9] = {-1, -1, 0, 1, -1, 0, 0, 1, 0};
        const uint16_t indices[3] = {0, 1, 2};
        // With a single group, the group's size is also the total number of slot entries, so count
        // is passed in both roles.
        const uint32_t count = (uint32_t)slots.size();
        m_geosets.push_back(
            GrGeosetCreateGrouped(3, GR_FVF_POSITION, vertices, 3, indices, 1, &count, count, slots.data(), 0));
        return m_geosets.back();
    }
    HGrModel Of(std::vector<HGrGeoset> geosets) {
        // One material handle is repeated for each geoset, because the model takes geosets and
        // materials as parallel arrays.
        std::vector<HGrMaterial> materials(geosets.size(), Material(0, 2));
        m_models.push_back(GrModelCreate((unsigned)geosets.size(), geosets.data(), materials.data(), nullptr, nullptr));
        return m_models.back();
    }
    static GrCombiner& Combiner(HGrModel model) { return IGrModelFromHandle(model)->m_combiner; }
    static std::vector<uint32_t> Program(HGrModel model) {
        // The words are copied out, so a program taken before an update can still be compared
        // after the combiner has rebuilt its own.
        const TArray<uint32_t>& words = Combiner(model).m_instruction;
        return std::vector<uint32_t>(words.Ptr(), words.Ptr() + words.Count());
    }
    static float RecordX(HGrModel model, unsigned record) { return Combiner(model).m_transform[record].m[0][3]; }
    static void Update(HGrModel model) { IGrModelFromHandle(model)->UpdateCombiner(); }
};

} // namespace

TEST_F(GrCombinerFixture, GroupLayoutsBecomePrograms) {
    struct Case {
        const char* what;
        std::vector<std::vector<uint32_t>> groups; // one single-group geoset per entry, its slots
        std::vector<uint32_t> program;
        std::vector<uint32_t> slotRecords;
    };
    // A program is a run of sections, each closed by END, and an entry names its destination
    // record and then its sources. Slots {0, 1, 2} map to records {0, 2, 1}, so their entry reads
    // 0, 0, 2, 1: record 0 becomes the average of records 0, 2 and 1. Three-source entries stand
    // in the second section, two-source ones in the third and copies in the fourth. Group records
    // are numbered first; slots that found no group record take the following numbers, the highest
    // slot first.
    const std::vector<Case> cases = {
        {"one single-slot group: terminators only", {{0}}, {END, END, END, END}, {0}},
        {"two one-slot groups on one slot: the later holds it, the earlier copies", {{0}, {0}},
         {END, END, END, 0, 1, END}, {1}},
        {"slots {0, 1}: an extra record and an average", {{0, 1}}, {END, END, 0, 0, 1, END, END}, {0, 1}},
        {"slots {0, 1, 2}", {{0, 1, 2}}, {END, 0, 0, 2, 1, END, END, END}, {0, 2, 1}},
        {"a one-slot group takes its slot from a blend group", {{0, 1}, {1}},
         {END, END, 0, 0, 1, END, END}, {0, 1}},
        {"unused slots get records of their own", {{2}}, {END, END, END, END}, {2, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<HGrGeoset> geosets;
        for (const std::vector<uint32_t>& slots : c.groups) geosets.push_back(Group(slots));
        HGrModel model = Of(geosets);
        EXPECT_EQ(Program(model), c.program);
        // This maps a slot to the record its matrix is written to, which need not be the record of
        // the same number.
        const TArray<uint32_t>& slots = Combiner(model).m_worldToCombined;
        EXPECT_EQ(std::vector<uint32_t>(slots.Ptr(), slots.Ptr() + slots.Count()), c.slotRecords);
    }
}

TEST_F(GrCombinerFixture, ProgramsAverageAndCopySlotMatrices) {
    HGrModel pair = Of({Group({0, 1})});
    Place(pair, {2, 0, 0}, 0);
    Place(pair, {4, 0, 0}, 1);
    Update(pair);
    // Record 0 is both the home of slot 0 and the destination, so its 2 is replaced by (2 + 4) / 2
    // = 3.
    EXPECT_EQ(RecordX(pair, 0), 3);

    HGrModel triple = Of({Group({0, 1, 2})});
    Place(triple, {3, 0, 0}, 0);
    Place(triple, {3, 0, 0}, 1);
    Place(triple, {3, 0, 0}, 2);
    Update(triple);
    // The three-way average is a sum times a rounded third, not a division by 3, so the comparison
    // allows for float rounding.
    EXPECT_FLOAT_EQ(RecordX(triple, 0), 9 * 0.33333334f);

    HGrModel shared = Of({Group({0}), Group({0})});
    // Slot 0 lives in record 1 here, so the 7 in record 0 can come only from the program's copy
    // entry.
    Place(shared, {7, 0, 0}, 0);
    Update(shared);
    EXPECT_EQ(RecordX(shared, 0), 7);
    EXPECT_EQ(RecordX(shared, 1), 7);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    // Loading goes through the world transform, which was set to identity first so that the 7
    // can't be left over from Place.
    GrModelLoadTransform(shared, 0);
    EXPECT_EQ(GrTransformGetMatrix(GR_TRANSFORM_WORLD)->m[0][3], 7);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
}

TEST_F(GrCombinerFixture, BoundsFollowTheMatrices) {
    HGrModel model = Of({Group({0})});
    Place(model, {10, 20, 30});
    Update(model);
    // The triangle spans -1 to 1 in x and y at z = 0, so its own centre is the origin and the
    // moved centre equals the translation.
    const GrBound& moved = IGrModelFromHandle(model)->m_submodel[0].bound;
    EXPECT_EQ(moved.m_center.x, 10);
    EXPECT_EQ(moved.m_center.y, 20);
    EXPECT_EQ(moved.m_center.z, 30);

    // Scaled by 2: the sphere doubles around the moved centre.
    const float radius = moved.m_sphereRadius;
    const MathVec3 scale = {2, 2, 2};
    // GrModelSetTransform takes its matrix from the world transform. Starting from identity makes
    // that matrix a pure scale, and the reset after it keeps the scale out of later steps.
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrTransformScale(GR_TRANSFORM_WORLD, &scale);
    GrModelSetTransform(model, 0);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    Update(model);
    const GrSphere& sphere = Combiner(model).m_combinedTransformedBound[0];
    EXPECT_FLOAT_EQ(sphere.r, 2 * radius);
}

TEST_F(GrCombinerFixture, BadMatricesBecomeTheIdentity) {
    HGrModel model = Of({Group({0})});
    GrModelSetTag(model, 0xAB);
    GrLogCapture log;
    const MathVec3 far = {2000000, 0, 0};
    // Ten bad matrices are set but eight reports are expected, so the loop has to run past the
    // logging cap to show it.
    for (unsigned i = 0; i < 10; ++i) Place(model, far);
    EXPECT_EQ(RecordX(model, 0), 0);
    EXPECT_EQ(Combiner(model).m_transform[0].m[1][1], 1);
    EXPECT_EQ(log.Count(LOG_ERROR, "Bad transform (index 0) set on model 0xab."), 8u);
    EXPECT_EQ(log.Count(LOG_ERROR, "2000000.000000)"), 8u);
    // Just inside the limit is kept.
    Place(model, {999999, 0, 0});
    EXPECT_EQ(RecordX(model, 0), 999999);
}

TEST_F(GrCombinerFixture, AnInvalidProgramIsLoggedAndRebuilt) {
    HGrModel model = Of({Group({0, 1})});
    GrCombiner& combiner = Combiner(model);
    const std::vector<uint32_t> program = Program(model);
    // Word 2 is the destination of the two-source entry. The model has two records, so 99 (0x63 in
    // the log) is out of range.
    combiner.m_instruction[2] = 99;
    // Marking record 0 dirty makes sure the update reads the damaged program.
    combiner.m_combinedDirty = 1;
    GrLogCapture log;
    Update(model);
    EXPECT_EQ(log.Count(LOG_ERROR, "GrCombiner: Invalid combine instruction at 2 of 7 for model 0x0"), 1u);
    EXPECT_EQ(log.Count(LOG_ERROR, "GrCombiner: All instructions: ffffffff ffffffff 00000063 "), 1u);
    EXPECT_EQ(Program(model), program);
    // The record stays marked after the repair, so its blend is still due on a later update.
    EXPECT_EQ(combiner.m_combinedDirty, 1u);
}

TEST_F(GrCombinerFixture, NoGroupsAsserts) {
    const HGrGeoset* none = nullptr;
    const HGrMaterial* noMaterial = nullptr;
    HGrGeoset geoset = Triangle();
    HGrMaterial material = Material(0, 2);
    // Each call breaks one argument and keeps the others valid, so the text matched in the death
    // message belongs to that argument's check.
    EXPECT_DEATH(GrModelCreate(0, &geoset, &material, nullptr, nullptr), "combinedTransformRange");
    EXPECT_DEATH(GrModelCreate(1, none, &material, nullptr, nullptr), "geoset");
    EXPECT_DEATH(GrModelCreate(1, &geoset, noMaterial, nullptr, nullptr), "material");
}
