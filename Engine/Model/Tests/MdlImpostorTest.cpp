// Impostors: octants and picture sizes, the far decision at the distance, the fade in and out and its hold,
// target sets shared by octant, and stop, device reset and start leaving nothing released in use.
#include "Engine/Model/Tests/MdlModelFixture.h"

#include "Engine/Gr/GrModelLocal.h"
#include "Engine/Model/MdlAnimate.h"
#include "Engine/Model/MdlImpostor.h"

#include <cmath>

namespace {

constexpr unsigned METRIC_CAPS = 19;
constexpr float DISTANCE = 3000; // the fixture's bounds give the nearest default distance

class MdlImpostorTest : public MdlModelFixture {
protected:
    void SetUp() override {
        MdlModelFixture::SetUp();
        GrDeviceSetMode(m_device, GR_MODE_FULLSCREEN);
        GrDeviceSetMetric(m_device, GR_MODE_FULLSCREEN, METRIC_CAPS, MDL_IMPOSTOR_CAPABILITY);
        ModelImpostorsStart();
        ASSERT_TRUE(MdlImpostorsAvailable());
        ModelSetView(0, 0, 0, 0, 1, 0);
    }
    void TearDown() override {
        ModelImpostorsStop();
        MdlModelFixture::TearDown();
    }
    // The fixture model with impostors allowed, at position facing forward.
    HModel Make(uint32_t fileId, MathVec3 position = {0, 0, 0}, MathVec3 forward = {0, 1, 0}) {
        MdlDesc desc = MdlFixtureModel();
        desc.sectionFlags = 0x2;
        HModel model = Create(fileId, desc, 0, position);
        const MathVec3 up = {0, 0, -1};
        ModelSetPosition(model, &position, &forward, &up);
        return model;
    }
    // Animates with the viewer at distance along -x from the model at the origin; answers what is drawn.
    std::vector<HGrModel> Draw(HModel model, float distance, uint32_t flags = 0) {
        ModelSetView(-distance, 0, 0, 1, 0, 0);
        TArray<HGrModel> list;
        ModelAnimate(model, 0, &list, flags);
        std::vector<HGrModel> drawn;
        for (unsigned i = 0; i < list.Count(); ++i) drawn.push_back(list[i]);
        return drawn;
    }
    static bool Has(const std::vector<HGrModel>& drawn, HGrModel model) {
        return std::find(drawn.begin(), drawn.end(), model) != drawn.end();
    }
};

} // namespace

TEST(MdlImpostor, OctantsAndPictureSizes) {
    struct OctantCase {
        float x, y;
        unsigned octant;
    };
    const OctantCase octants[] = {
        {1, 0, 4},  {0, 1, 2},  {-1, 0, 7}, {0, -1, 5}, {1, 2, 2},   {2, 1, 3},
        {-1, 2, 1}, {-2, 1, 0}, {1, -2, 5}, {2, -1, 4}, {-1, -2, 6}, {-2, -1, 7},
    };
    for (const OctantCase& c : octants) EXPECT_EQ(MdlImpostorOctant(c.x, c.y), c.octant) << c.x << " " << c.y;
    struct SizeCase {
        float radius, height;
        unsigned width, pictureHeight;
    };
    const SizeCase sizes[] = {
        {100, 40, 64, 32}, {10, 80, 32, 32}, {20, 100, 32, 64}, {45, 90, 32, 32}, {46, 90, 64, 64}};
    for (const SizeCase& c : sizes) {
        unsigned w, h;
        MdlImpostorPictureSize(c.radius, c.height, &w, &h);
        EXPECT_EQ(w, c.width) << c.radius << " " << c.height;
        EXPECT_EQ(h, c.pictureHeight) << c.radius << " " << c.height;
    }
}

TEST_F(MdlImpostorTest, AtTheDistanceTheQuadReplacesTheModel) {
    HModel model = Make(800);
    MdlInstance* instance = Instance(model);
    ASSERT_TRUE(instance->m_flags & MODEL_FLAG_IMPOSTOR);
    EXPECT_FLOAT_EQ(instance->m_impostorDistSq, DISTANCE * DISTANCE);
    Draw(model, 100); // textures become ready
    std::vector<HGrModel> drawn = Draw(model, 100);
    EXPECT_TRUE(Has(drawn, instance->m_grModel));
    EXPECT_EQ(MdlImpostorFade(instance->m_impostorId), 0);

    // A near model's picture is rendered ahead, so that it is there when the model goes far.
    EXPECT_EQ(MdlImpostorRenderedTargets(), 1u);

    // A fresh impostor first seen at exactly its distance starts fully faded in: only the quad draws.
    HModel fresh = Make(802);
    MdlInstance* freshInstance = Instance(fresh);
    freshInstance->m_stateFlags |= MDL_STATE_TEXTURES_READY;
    drawn = Draw(fresh, DISTANCE);
    EXPECT_EQ(MdlImpostorFade(freshInstance->m_impostorId), MDL_IMPOSTOR_FADE_TICKS);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0], MdlImpostorQuad(freshInstance->m_impostorId));
    EXPECT_EQ(MdlImpostorRenderedTargets(), 2u);
    // Just inside the distance it fades back toward the model.
    MdlSetClock(MdlClock() + 50000);
    drawn = Draw(fresh, DISTANCE - 1);
    EXPECT_EQ(MdlImpostorFade(freshInstance->m_impostorId), 100000);
    EXPECT_TRUE(Has(drawn, freshInstance->m_grModel));
    EXPECT_TRUE(Has(drawn, MdlImpostorQuad(freshInstance->m_impostorId)));
}

TEST_F(MdlImpostorTest, FadesOver150000TicksAndHoldsWithFlag2) {
    HModel model = Make(810);
    MdlInstance* instance = Instance(model);
    Draw(model, 100);
    Draw(model, 100);
    const uint32_t id = instance->m_impostorId;
    struct Step {
        float distance;
        int32_t ticks;
        uint32_t flags;
        int32_t fade;
    };
    const Step steps[] = {
        {DISTANCE, 50000, 0, 50000},   {DISTANCE, 50000, 0, 100000}, {DISTANCE, 50000, 0x2, 100000},
        {DISTANCE, 100000, 0, 150000}, {100, 100000, 0, 50000},      {100, 100000, 0, 0},
    };
    for (const Step& step : steps) {
        MdlSetClock(MdlClock() + (uint32_t)step.ticks);
        Draw(model, step.distance, step.flags);
        EXPECT_EQ(MdlImpostorFade(id), step.fade) << step.ticks << " " << step.flags;
    }
    // While fading the opacity is split: at 100000 the quad takes two thirds of 255.
    MdlSetClock(MdlClock() + 100000);
    Draw(model, DISTANCE);
    const CIGrModel* quad = IGrModelFromHandle(MdlImpostorQuad(id));
    EXPECT_EQ(quad->m_submodel[0].colour >> 24, 170u);
    EXPECT_EQ(instance->m_drawAlpha, 85u);
}

TEST_F(MdlImpostorTest, TargetSetsAreSharedWithinAnOctant) {
    HModel first = Make(820, {0, 0, 0}, {0, 1, 0});
    const float s = std::sqrt(0.5f);
    HModel second = Make(820, {500, 0, 0}, {0.1f, std::sqrt(1 - 0.01f), 0});
    HModel third = Make(820, {900, 0, 0}, {1, 0, 0});
    const unsigned set = MdlImpostorTargetSetOf(Instance(first)->m_impostorId);
    EXPECT_EQ(MdlImpostorTargetSetOf(Instance(second)->m_impostorId), set);
    EXPECT_NE(MdlImpostorTargetSetOf(Instance(third)->m_impostorId), set);

    // The first is drawn far: one picture. Turning within its octant keeps set and picture; turning into
    // another octant moves it.
    Instance(first)->m_stateFlags |= MDL_STATE_TEXTURES_READY;
    Draw(first, DISTANCE);
    EXPECT_EQ(MdlImpostorRenderedTargets(), 1u);
    const MathVec3 origin = {0, 0, 0}, up = {0, 0, -1};
    const MathVec3 within = {0.2f, std::sqrt(1 - 0.04f), 0}, across = {s, -s, 0};
    ModelSetPosition(first, &origin, &within, &up);
    EXPECT_EQ(MdlImpostorTargetSetOf(Instance(first)->m_impostorId), set);
    Draw(first, DISTANCE);
    EXPECT_EQ(MdlImpostorRenderedTargets(), 1u);
    ModelSetPosition(first, &origin, &across, &up);
    EXPECT_NE(MdlImpostorTargetSetOf(Instance(first)->m_impostorId), set);
}

TEST_F(MdlImpostorTest, StopResetAndStartLeaveNothingReleasedInUse) {
    HModel model = Make(830);
    MdlInstance* instance = Instance(model);
    instance->m_stateFlags |= MDL_STATE_TEXTURES_READY;
    ASSERT_EQ(Draw(model, DISTANCE).size(), 1u);
    const HGrModel quad = MdlImpostorQuad(instance->m_impostorId);
    ASSERT_NE(quad, nullptr);

    // A device reset draws every picture again; the quad takes the new material.
    GrDeviceRecreate(m_device);
    ModelAdvanceTime(0.001f);
    EXPECT_EQ(MdlImpostorRenderedTargets(), 1u);
    std::vector<HGrModel> drawn = Draw(model, DISTANCE);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_NE(IGrModelFromHandle(drawn[0])->m_submodel[0].material, nullptr);

    // A stop releases pictures and quads; the model is drawn as itself until a start.
    ModelImpostorsStop();
    EXPECT_EQ(MdlImpostorRenderedTargets(), 0u);
    drawn = Draw(model, DISTANCE);
    EXPECT_TRUE(Has(drawn, instance->m_grModel));
    ModelImpostorsStart();
    drawn = Draw(model, DISTANCE);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0], MdlImpostorQuad(instance->m_impostorId));
    EXPECT_EQ(MdlImpostorRenderedTargets(), 1u);
}

TEST_F(MdlImpostorTest, WithoutTheCapabilityModelsAreAlwaysDrawn) {
    ModelImpostorsStop();
    GrDeviceSetMetric(m_device, GR_MODE_FULLSCREEN, METRIC_CAPS, 0);
    ModelImpostorsStart();
    EXPECT_FALSE(MdlImpostorsAvailable());
    HModel model = Make(840);
    Instance(model)->m_stateFlags |= MDL_STATE_TEXTURES_READY;
    EXPECT_TRUE(Has(Draw(model, DISTANCE * 2), Instance(model)->m_grModel));
}

TEST_F(MdlImpostorTest, FullSheetsGiveTheRoomOfUnusedPicturesToTheOneInUse) {
    // 14 sheets hold 896 pictures of 32 x 32: 112 target sets (7 files, 8 facing octants, 2 variants) seen
    // from all eight sides fill them; a model of another file then finds no room and is drawn itself.
    constexpr unsigned PICTURES = MDL_IMPOSTOR_SHEETS * 64;
    const float pi = 3.14159265f;
    auto drawFrom = [&](HModel model, unsigned side, float distance) {
        const float t = pi / 8 + side * pi / 4;
        ModelSetView(-distance * std::cos(t), -distance * std::sin(t), 0, std::cos(t), std::sin(t), 0);
        TArray<HGrModel> list;
        ModelAnimate(model, 0, &list, 0);
        std::vector<HGrModel> drawn;
        for (unsigned i = 0; i < list.Count(); ++i) drawn.push_back(list[i]);
        return drawn;
    };
    std::vector<HModel> models;
    for (unsigned file = 0; file < 7; ++file)
        for (unsigned octant = 0; octant < 8; ++octant)
            for (uint32_t variant : {0u, 0x40u}) {
                const float t = pi / 8 + octant * pi / 4;
                MdlDesc desc = MdlFixtureModel();
                desc.sectionFlags = 0x2;
                const MathVec3 origin = {0, 0, 0}, forward = {std::cos(t), std::sin(t), 0}, up = {0, 0, -1};
                HModel model = Create(1000 + file, desc, variant);
                ModelSetPosition(model, &origin, &forward, &up);
                Instance(model)->m_stateFlags |= MDL_STATE_TEXTURES_READY;
                for (unsigned side = 0; side < 8; ++side) drawFrom(model, side, 100); // rendered ahead
                models.push_back(model);
            }
    ASSERT_EQ(MdlImpostorRenderedTargets(), PICTURES);
    HModel other = Make(1100);
    MdlInstance* last = Instance(other);
    last->m_stateFlags |= MDL_STATE_TEXTURES_READY;
    EXPECT_TRUE(Has(Draw(other, DISTANCE), last->m_grModel));
    EXPECT_EQ(MdlImpostorFade(last->m_impostorId), 0);

    // In the next update only the other model is looked at; the upkeep frees the pictures nobody used and
    // the other model's picture is made.
    ModelAdvanceTime(1.0f);
    Draw(other, DISTANCE);
    ModelAdvanceTime(0.001f);
    EXPECT_LT(MdlImpostorRenderedTargets(), PICTURES);
    MdlSetClock(MdlClock() + MDL_IMPOSTOR_FADE_TICKS);
    const std::vector<HGrModel> drawn = Draw(other, DISTANCE);
    ASSERT_EQ(drawn.size(), 1u);
    EXPECT_EQ(drawn[0], MdlImpostorQuad(last->m_impostorId));
}

TEST_F(MdlImpostorTest, BoundsThatAreNotFiniteGiveNoImpostor) {
    struct Case {
        const char* name;
        MdlDescCylinder cylinder;
    };
    const Case cases[] = {
        {"radius", {0, NAN, 60, 0}},
        {"maximum", {0, 20, INFINITY, 0}},
        {"minimum", {0, 20, 60, -INFINITY}},
    };
    uint32_t id = 850;
    for (const Case& c : cases) {
        MdlDesc desc = MdlFixtureModel();
        desc.sectionFlags = 0x2;
        desc.cylinders = {c.cylinder};
        HModel model = Create(id++, desc);
        MdlInstance* instance = Instance(model);
        EXPECT_FALSE(instance->m_flags & MODEL_FLAG_IMPOSTOR) << c.name;
        instance->m_stateFlags |= MDL_STATE_TEXTURES_READY;
        EXPECT_TRUE(Has(Draw(model, DISTANCE * 2), instance->m_grModel)) << c.name;
    }
}
