// PrefDetectTest.cpp: the recommended graphics settings: the answers the local defaults never used (forced
// filtering and the advanced effects, steered by the chip's performance grades), and the first adapter
// standing in when no device is asked or none exists.
#include "Vq/Pref/Tests/PrefTestSupport.h"

TEST(PrefDetect, TheRuleOverCapabilitiesMemoryAndGrades) {
    struct Case {
        const char* name;
        uint32_t caps, mb, gradeA, gradeB;
        PrDetectedSettings out; // filtering, post, advanced, reflections, shadows, terrain, texture
    };
    const Case cases[] = {
        {"nothing", 0, 0, 2, 2, {0, 0, 0, 0, 1, 1, 2}},
        {"anisotropic 4x", 0x2, 8, 2, 2, {1, 0, 0, 0, 1, 1, 2}},
        {"anisotropic, a grade 0", 0x8, 64, 0, 2, {0, 0, 0, 0, 2, 1, 0}},
        {"post-processing, best grades", 0x2008100, 64, 2, 2, {0, 1, 1, 2, 2, 3, 0}},
        {"post-processing, a grade 1", 0x2008104, 64, 2, 1, {1, 1, 0, 2, 2, 3, 0}},
        {"grades past 2 count as 2", 0x2008100, 64, 7, 9, {0, 1, 1, 2, 2, 3, 0}},
        {"post-processing short of memory", 0x2008100, 63, 2, 2, {0, 0, 0, 2, 2, 3, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PrDetectedSettings d;
        PrDetectSettingsFrom(c.caps, c.mb, c.gradeA, c.gradeB, &d);
        EXPECT_EQ(d.forcedFiltering, c.out.forcedFiltering);
        EXPECT_EQ(d.postProcess, c.out.postProcess);
        EXPECT_EQ(d.advancedPostProcess, c.out.advancedPostProcess);
        EXPECT_EQ(d.reflections, c.out.reflections);
        EXPECT_EQ(d.shadowQuality, c.out.shadowQuality);
        EXPECT_EQ(d.terrainQuality, c.out.terrainQuality);
        EXPECT_EQ(d.textureLod, c.out.textureLod);
    }
}

TEST_F(PrefTest, WithoutADeviceTheFirstAdapterAnswersWithUnknownGrades) {
    m_adapterFlags = 0x2008104;
    m_adapterMb = 128;
    Initialize();
    for (unsigned fromDevice : {0u, 1u}) { // no graphics device exists in this test
        PrDetectedSettings d;
        PrDetectSettings(fromDevice, &d);
        EXPECT_EQ(d.forcedFiltering, 1u);
        EXPECT_EQ(d.advancedPostProcess, 1u);
        EXPECT_EQ(d.terrainQuality, 3u);
    }
    m_hasAdapter = false;
    PrDetectedSettings none;
    PrDetectSettings(0, &none);
    EXPECT_EQ(none.postProcess, 0u);
    EXPECT_EQ(none.forcedFiltering, 0u);
    EXPECT_EQ(none.textureLod, 2u);
}
