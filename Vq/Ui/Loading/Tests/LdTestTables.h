// LdTestTables.h: the loading screen tests' missions: the placeholder table image with the regions of a few
// missions set, loaded as the start-up loads the tables; and the placeholder image again.
#pragma once

#include "Vq/Const/ConstLoad.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Const/Tests/ConstMissionTestTables.h"

#include <gtest/gtest.h>

#include <cstddef>

// Missions whose regions the tests set: two inside the picture table, one past it.
constexpr uint32_t LD_TEST_MISSION_REGION12 = 3, LD_TEST_MISSION_REGION26 = 4, LD_TEST_MISSION_REGION27 = 5;

// Call under ASSERT_NO_FATAL_FAILURE.
inline void LdTestLoadRegions() {
    constexpr size_t REGION = offsetof(ConstMissionClientData, region);
    ConstTestLoadMissionWords({{LD_TEST_MISSION_REGION12, REGION, 12},
                               {LD_TEST_MISSION_REGION26, REGION, 26},
                               {LD_TEST_MISSION_REGION27, REGION, 27}});
}

inline void LdTestLoadPlaceholderTables() {
    TArray<uint8_t> placeholder;
    ConstImageWritePlaceholder(&placeholder);
    EXPECT_TRUE(ConstLoadTables(placeholder.Count(), placeholder.Ptr()));
}
