// The colour ramps the build gives particle clouds and lightnings whose material colours them by age.
#include "Engine/Model/Tests/MdlModelFixture.h"

#include "Engine/Gr/GrEffectLocal.h"

namespace {

using MdlInstanceRampTest = MdlModelFixture;

} // namespace

TEST_F(MdlInstanceRampTest, AnAgeRampTakesTheColourTrackOfTheMaterialsKey) {
    // Colour track 77: bytes (10, 20, 30, 255) at 0, (40, 50, 60, 128) at 0.2 s, the longest lifetime of both
    // effects, so the ramp runs from the first colour to the second.
    constexpr uint32_t FIRST = 0xFF1E140A, LAST = 0x803C3228;
    MdlDesc base = MdlFixtureModel();
    base.colorTracks = {{77, {0, 20000}, {10, 20, 30, 255, 40, 50, 60, 128}}};
    MdlDescCloud cloud;
    cloud.lifetime[0] = cloud.lifetime[1] = 0.2f;
    base.clouds = {cloud};
    base.lightnings = {MdlDescLightning{}};
    struct Case {
        const char* name;
        uint16_t layerFlags; // file flag 0x8 sets the material's age-ramp bit
        uint32_t key;
        bool ramp;
    };
    const Case cases[] = {
        {"age ramp", 0x9, 77, true},
        {"colour track only", 0x1, 77, false},
        {"a key no track has", 0x9, 78, false},
        {"no key", 0x9, 0, false},
    };
    uint32_t fileId = 760;
    for (const Case& c : cases) {
        MdlDesc desc = base;
        desc.layered[0].stages[0].layerFlags = c.layerFlags;
        desc.layered[0].animKey = c.key;
        HModel model = Create(fileId++, desc);
        ASSERT_EQ(ModelIsLoaded(model), 1u) << c.name;
        const MdlInstance* instance = Instance(model);
        const std::vector<uint32_t>& cloudRamp =
            IGrCloudFromHandle(instance->m_iClouds[0].cloud)->m_colorRamp;
        const std::vector<uint32_t>& boltRamp =
            IGrLightningFromHandle(instance->m_iLightnings[0])->m_colorRamp;
        for (const std::vector<uint32_t>* ramp : {&cloudRamp, &boltRamp}) {
            if (!c.ramp) {
                EXPECT_EQ(*ramp, std::vector<uint32_t>{0xFFFFFFFF}) << c.name;
                continue;
            }
            ASSERT_GT(ramp->size(), 2u) << c.name << (ramp == &cloudRamp ? " cloud" : " lightning");
            EXPECT_EQ(ramp->front(), FIRST) << c.name;
            EXPECT_EQ(ramp->back(), LAST) << c.name;
        }
    }
}
