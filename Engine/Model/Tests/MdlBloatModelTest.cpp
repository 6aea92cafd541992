// MdlBloatModelTest.cpp: a compressed model file end to end: stream 0 expanded by the loader's registered
// expansion, the model built with three distinct detail levels, and a second expansion writing the same
// bytes; the character fixture's sequences in id order and its limbs' ends where its poses put them.
#include "Engine/Model/MdlChunkExpand.h"
#include "Engine/Model/MdlFile.h"
#include "Engine/Model/Tests/MdlModelFixture.h"
#include "Engine/Model/Tests/MdlPackWriter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

class MdlBloatModelTest : public MdlModelFixture {
protected:
    std::vector<uint8_t> Stream(uint32_t fileId, unsigned stream) {
        HFile file = FileOpenId(nullptr, fileId, stream, FILE_OPEN_READ, nullptr);
        if (!file) return {};
        unsigned bytes = 0;
        const void* data = FileLock(file, &bytes);
        std::vector<uint8_t> out(static_cast<const uint8_t*>(data),
                                 static_cast<const uint8_t*>(data) + bytes);
        FileUnlock(file, data);
        HandleClose(file);
        return out;
    }
};

} // namespace

TEST_F(MdlBloatModelTest, CompressedFixtureBuildsWithThreeLevels) {
    MdlSetBloat(MdlBloatAll);
    const std::vector<uint8_t> packed = MdlPackedFixtureModel();
    WriteStream(500, 0, packed);
    const MathVec3 origin = {0, 0, 0};
    HModel model = Keep(ModelCreate(IdPath(500).c_str(), &origin, 0, nullptr));
    ASSERT_EQ(1u, ModelIsLoaded(model));
    const MdlGeometry& geometry = Instance(model)->m_geom->m_geometry;
    ASSERT_EQ(1u, geometry.m_geosets.size());
    const MdlGeoset& geoset = geometry.m_geosets[0];
    EXPECT_EQ(12u * 12u * 6u, geoset.indexCount[0]);
    EXPECT_LT(geoset.indexCount[1], geoset.indexCount[0]);
    EXPECT_LT(geoset.indexCount[2], geoset.indexCount[1]);
    const std::array<HGrGeoset, 3>& levels = geometry.m_levelGeosets[0];
    EXPECT_NE(levels[0], levels[1]);
    EXPECT_NE(levels[1], levels[2]);

    // The same stream 0 expanded again gives the same streams.
    const std::vector<uint8_t> main = Stream(500, MDL_STREAM_EXPANDED),
                               second = Stream(500, MDL_STREAM_COLLISION);
    ASSERT_FALSE(main.empty());
    ASSERT_EQ(1u, MdlBloat(500, (unsigned)packed.size(), packed.data(), nullptr));
    EXPECT_EQ(main, Stream(500, MDL_STREAM_EXPANDED));
    EXPECT_EQ(second, Stream(500, MDL_STREAM_COLLISION));
}

namespace {

// Where a point of the character lies once the sequence of id has played to fraction of its length.
MathVec3 CharacterPoint(HModel model, uint32_t id, unsigned variant, float fraction, uint32_t point) {
    unsigned count = 0, first = 0;
    ModelFindSequences(model, id, &count, &first);
    EXPECT_LT(variant, count);
    ModelPlaySequenceIndex(model, first + variant, MODEL_PLAY_CUT | MODEL_PLAY_ONCE);
    ModelSequenceInfo info;
    ModelGetSequenceInfo(model, first + variant, &info);
    TArray<HGrModel> list;
    ModelAnimate(model, fraction * info.seconds, &list, 0);
    TArray<MathVec3> positions;
    ModelGetActionPoints(model, point, &positions, nullptr);
    EXPECT_EQ(positions.Count(), 1u);
    return positions.Count() ? positions[0] : MathVec3{NAN, NAN, NAN};
}

} // namespace

TEST_F(MdlBloatModelTest, TheCharacterListsItsSequencesByIdAndMovesItsLimbs) {
    MdlSetBloat(MdlBloatAll);
    WriteStream(501, 0, MdlPackedCharacterModel());
    const MathVec3 origin = {0, 0, 0};
    HModel model = Keep(ModelCreate(IdPath(501).c_str(), &origin, 0, nullptr));
    ASSERT_EQ(1u, ModelIsLoaded(model));
    TArray<uint32_t> ids;
    ModelGetSequenceIds(model, &ids);
    std::vector<uint32_t> expected{MDL_CHAR_ANIM_DEATH_S,  MDL_CHAR_ANIM_DEATH_U,     MDL_CHAR_ANIM_CALM_S,
                                   MDL_CHAR_ANIM_CALM_U,   MDL_CHAR_ANIM_WALK_S,      MDL_CHAR_ANIM_WALK_U,
                                   MDL_CHAR_ANIM_RUN_S,    MDL_CHAR_ANIM_RUN_U,       MDL_CHAR_ANIM_ALERT_S,
                                   MDL_CHAR_ANIM_ALERT_U,  MDL_CHAR_ANIM_ALERT_U,     MDL_CHAR_ANIM_ALERT_U,
                                   MDL_CHAR_ANIM_ATTACK_U, MDL_CHAR_ANIM_CAST_U,      MDL_CHAR_ANIM_HIT_U,
                                   MDL_CHAR_ANIM_KNOCKDOWN_U, MDL_CHAR_SEQ_EMOTE, MDL_CHAR_SEQ_CINEMATIC};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(std::vector<uint32_t>(ids.Ptr(), ids.Ptr() + ids.Count()), expected);
    // The event sequences carry their keys at their times; walk carries the footfalls only.
    for (unsigned i = 0; i < ids.Count(); ++i) {
        unsigned count = 0;
        const MdlEvent* events = ModelGetSequenceEvents(model, i, &count);
        if (ids[i] == MDL_CHAR_ANIM_ATTACK_U) {
            ASSERT_EQ(count, 5u);
            EXPECT_EQ(events[2].kind, 1);
            EXPECT_NEAR(events[2].seconds, MDL_CHAR_EVENT_STRIKE, 1e-5f);
        } else if (ids[i] == MDL_CHAR_ANIM_WALK_U) {
            ASSERT_EQ(count, 2u);
            EXPECT_EQ(events[1].kind, 6);
            EXPECT_NEAR(events[1].seconds, MDL_CHAR_EVENT_FOOT_1, 1e-5f);
        } else if (ids[i] == MDL_CHAR_ANIM_CALM_U) {
            EXPECT_EQ(count, 0u);
        }
    }

    // Standing: the feet on the ground under the hips, the hands at the ends of the hanging arms.
    const struct {
        uint32_t point;
        MathVec3 at;
    } standing[] = {{MDL_CHAR_POINT_FOOT_0, {-5, 0, 0}},
                    {MDL_CHAR_POINT_FOOT_1, {5, 0, 0}},
                    {MDL_CHAR_POINT_HAND_0, {-13, 0, -38}},
                    {MDL_CHAR_POINT_HAND_1, {13, 0, -38}}};
    for (const auto& c : standing) {
        const MathVec3 got = CharacterPoint(model, MDL_CHAR_ANIM_CALM_U, 0, 0.5f, c.point);
        EXPECT_NEAR(got.x, c.at.x, 0.01f) << c.point;
        EXPECT_NEAR(got.y, c.at.y, 0.01f) << c.point;
        EXPECT_NEAR(got.z, c.at.z, 0.01f) << c.point;
    }
    // Walking, the feet swing to opposite sides; dead, the body lies on the ground.
    const MathVec3 foot0 = CharacterPoint(model, MDL_CHAR_ANIM_WALK_S, 0, 0, MDL_CHAR_POINT_FOOT_0);
    const MathVec3 foot1 = CharacterPoint(model, MDL_CHAR_ANIM_WALK_S, 0, 0, MDL_CHAR_POINT_FOOT_1);
    EXPECT_GT(std::fabs(foot0.y), 5);
    EXPECT_LT(foot0.y * foot1.y, 0);
    const MathVec3 hand = CharacterPoint(model, MDL_CHAR_ANIM_DEATH_U, 0, 1, MDL_CHAR_POINT_HAND_0);
    EXPECT_NEAR(hand.z, 0, 0.1f);
    EXPECT_NEAR(std::fabs(hand.y), 38, 0.1f);
    // The alert variants raise the arms higher one after the other.
    float previous = 0;
    for (unsigned variant = 0; variant < MDL_CHAR_ALERT_U_SEQUENCES; ++variant) {
        const float reach =
            std::fabs(CharacterPoint(model, MDL_CHAR_ANIM_ALERT_U, variant, 0.5f, MDL_CHAR_POINT_HAND_1).y);
        EXPECT_GT(reach, previous) << variant;
        previous = reach;
    }
}
