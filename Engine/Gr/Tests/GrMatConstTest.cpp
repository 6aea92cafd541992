// GrMatConstTest.cpp: constant names get ids in the order first seen, keep the smaller register count on a
// conflict, and map back to their names.
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/Tests/GrLogCapture.h"

#include <gtest/gtest.h>

#include <string>

// The table lives for the whole run, so each name here is used by this test alone.
TEST(GrMatConst, IdsNamesAndRegisterConflicts) {
    GrLogCapture log;
    const uint32_t first = GrMatConstGetId("matTestFirst", 4);
    EXPECT_EQ(GrMatConstGetId("matTestSecond", 1), first + 1);
    EXPECT_EQ(GrMatConstGetId("matTestFirst", 4), first);     // no new record
    EXPECT_EQ(GrMatConstGetId("MATTESTFIRST", 4), first + 2); // case matters
    EXPECT_STREQ(GrMatConstGetName(first), "matTestFirst");
    EXPECT_STREQ(GrMatConstGetName(first + 2), "MATTESTFIRST");
    EXPECT_STREQ(GrMatConstGetName(0xFFFFFFF0), ""); // never handed out
    EXPECT_EQ(log.Count(LOG_ERROR, "Constant"), 0u);

    // A lookup registers one register; a back end that later asks for 4 is told, and 1 stays.
    const uint32_t x = GrMatConstFind("matTestX");
    EXPECT_EQ(GrMatConstGetId("matTestX", 4), x);
    EXPECT_EQ(log.Count(LOG_ERROR, "Constant matTestX already specified as 1 registers not 4."), 1u);
    GrMatConstGetId("matTestX", 1);
    EXPECT_EQ(log.Count(LOG_ERROR, "Constant matTestX"), 1u); // still 1: no further conflict

    // A smaller count wins.
    const uint32_t y = GrMatConstGetId("matTestY", 4);
    EXPECT_EQ(GrMatConstGetId("matTestY", 2), y);
    EXPECT_EQ(log.Count(LOG_ERROR, "Constant matTestY already specified as 4 registers not 2."), 1u);
    GrMatConstGetId("matTestY", 4);
    EXPECT_EQ(log.Count(LOG_ERROR, "Constant matTestY already specified as 2 registers not 4."), 1u);
}

// The very first name of the process gets id 0: checked in a child so that other tests' names do not count.
TEST(GrMatConstDeathTest, TheFirstNameGetsIdZero) {
    GTEST_FLAG_SET(death_test_style, "threadsafe"); // a fresh process, not a fork of this one
    EXPECT_EXIT(
        {
            const bool ok = GrMatConstGetId("matTestOnly", 1) == 0 && GrMatConstGetId("matTestNext", 1) == 1;
            exit(ok ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
}
