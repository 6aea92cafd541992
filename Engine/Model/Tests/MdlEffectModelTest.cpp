// Diagnostic effect models: which kinds build a second model, its tag and drawing, and cylinders a file's
// bad sizes would make the builder refuse.
#include "Engine/Model/Tests/MdlModelFixture.h"

#include "Engine/Gr/GrModelLocal.h"
#include "Engine/Model/MdlEffectModel.h"

#include <cmath>

namespace {

using MdlEffectModelTest = MdlModelFixture;

} // namespace

TEST_F(MdlEffectModelTest, KindsBuildTheirModel) {
    MdlDesc noLights = MdlFixtureModel();
    noLights.lightRecords.clear();
    MdlDesc badCylinder = MdlFixtureModel();
    badCylinder.cylinders = {{0, -20, 60, 0}};
    MdlDesc nanCylinder = MdlFixtureModel();
    nanCylinder.cylinders = {{0, 20, NAN, 0}};
    struct Case {
        const char* name;
        const MdlDesc* desc;
        uint32_t kind;
        bool built;
    };
    const MdlDesc fixture = MdlFixtureModel();
    const Case cases[] = {
        {"first cylinder", &fixture, MDL_EFFECT_CYLINDER_0, true},
        {"second cylinder", &fixture, MDL_EFFECT_CYLINDER_1, true},
        {"lights", &fixture, MDL_EFFECT_LIGHTS, true},
        {"lights without lights", &noLights, MDL_EFFECT_LIGHTS, false},
        {"negative radius", &badCylinder, MDL_EFFECT_CYLINDER_0, false},
        {"height not finite", &nanCylinder, MDL_EFFECT_CYLINDER_0, false},
        {"a kind not built", &fixture, 5, false},
        {"none", &fixture, MDL_EFFECT_NONE, false},
    };
    uint32_t id = 900;
    for (const Case& c : cases) {
        HModel model = Create(id, *c.desc);
        ASSERT_EQ(ModelIsLoaded(model), 1u) << c.name;
        MdlInstance* instance = Instance(model);
        ModelSetEffectModelKind(model, c.kind);
        EXPECT_EQ(instance->m_grEffectModel != nullptr, c.built) << c.name;
        if (!c.built) {
            ++id;
            continue;
        }
        EXPECT_EQ(IGrModelFromHandle(instance->m_grEffectModel)->m_tag, id | 0xD0000000u) << c.name;
        TArray<HGrModel> list;
        ModelAnimate(model, 0.001f, &list, 0);
        bool drawn = false;
        for (unsigned i = 0; i < list.Count(); ++i) drawn |= list[i] == instance->m_grEffectModel;
        EXPECT_TRUE(drawn) << c.name;
        // Kind 0 takes it away again.
        ModelSetEffectModelKind(model, MDL_EFFECT_NONE);
        EXPECT_EQ(instance->m_grEffectModel, nullptr) << c.name;
        ++id;
    }
}
