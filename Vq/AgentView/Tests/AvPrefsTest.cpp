// AvPrefsTest.cpp: the agent view's preference switch: the shadow qualities it keeps, those past the highest
// that it reads as the highest with an Error line, the quality through a map's start and end, and a
// preference it does not have.
#include "Vq/AgentView/AgentView.h"

#include "Engine/Gr/Tests/GrLogCapture.h"
#include "Vq/AgentView/Tests/AvTestScene.h"

#include <gtest/gtest.h>

namespace {

TEST(AvPrefs, KeepsShadowQualitiesUpToFourAndReadsLargerOnesAsFour) {
    struct Step {
        uint32_t value, kept;
        unsigned errors;
    };
    const Step steps[] = {
        {0, 0, 0}, {4, 4, 0}, {3, 3, 0}, {5, 4, 1}, {1, 1, 0}, {0xFFFFFFFF, 4, 1}, {2, 2, 0},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.value);
        GrLogCapture log;
        AvSetPref(AV_PREF_SHADOW_QUALITY, step.value);
        EXPECT_EQ(AvGetPref(AV_PREF_SHADOW_QUALITY), step.kept);
        EXPECT_EQ(log.Count(LOG_ERROR, "AvSetPref: shadow quality"), step.errors);
    }
}

using AvPrefsScene = AvTestScene;

TEST_F(AvPrefsScene, TheShadowQualityOutlivesTheMap) {
    AvSetPref(AV_PREF_SHADOW_QUALITY, 4);
    AvShutdown(); // leaving the map
    EXPECT_EQ(AvGetPref(AV_PREF_SHADOW_QUALITY), 4u);
    AvStartup(); // and entering the next
    EXPECT_EQ(AvGetPref(AV_PREF_SHADOW_QUALITY), 4u);
    AvSetPref(AV_PREF_SHADOW_QUALITY, 0);
}

TEST(AvPrefs, AnotherPreferenceAsserts) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(AvGetPref(1), "No valid case for switch variable 'pref'");
    EXPECT_DEATH(AvSetPref(1, 0), "No valid case for switch variable 'pref'");
}

} // namespace
