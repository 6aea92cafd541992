// LangTest.cpp: the choosers' list per system language, the text-language rule, and the name ids.
#include "Vq/Lang/Lang.h"

#include <gtest/gtest.h>

namespace {

// The language table is one static shared by the whole process, so a language set in one test
// would carry over into the next.
class LangTest : public ::testing::Test {
protected:
    // Rebuilds the table for language 0, which also restores the fixed order.
    void TearDown() override { LangSetSystemLanguageForTest(0); }
};

TEST_F(LangTest, TheSystemLanguageComesFirst) {
    LangSetSystemLanguageForTest(9); // Polish
    EXPECT_EQ(LangGetEnum(0), 9u);
    EXPECT_EQ(LangGetEnum(1), 0u);
    // Entries ahead of 9 in the fixed order shift back one place, so 8 moves from index 8 to 9; 10
    // and 17 stay put.
    EXPECT_EQ(LangGetEnum(9), 8u);
    EXPECT_EQ(LangGetEnum(10), 10u);
    EXPECT_EQ(LangGetEnum(11), 17u);
}

TEST_F(LangTest, AnUnlistedSystemLanguageKeepsTheFixedOrder) {
    // 12 matches no entry, so the front index stays 0.
    LangSetSystemLanguageForTest(12);
    const uint32_t fixed[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 17};
    ASSERT_EQ(LangGetEnumCount(), 12u);
    for (unsigned i = 0; i < 12; ++i) EXPECT_EQ(LangGetEnum(i), fixed[i]) << i;
}

TEST_F(LangTest, ValidateFallsBackToATextLanguage) {
    LangSetSystemLanguageForTest(8); // Japanese: not a text language
    // Neither 8 nor the system's 8 qualifies, leaving 0.
    EXPECT_EQ(LangValidate(8), 0u);
    EXPECT_EQ(LangValidate(7), 7u);
    LangSetSystemLanguageForTest(3); // German
    EXPECT_EQ(LangValidate(8), 3u);
    EXPECT_EQ(LangValidate(6), 3u);
    EXPECT_EQ(LangValidate(5), 5u);
}

TEST_F(LangTest, NameTextIds) {
    struct Case {
        uint32_t language, name, audio;
    };
    // Ids up to 7 are offsets, 2563 + 7 = 2570; audio offsets run to 9, 57796 + 9 = 57805. 11
    // reaches the default.
    const Case cases[] = {{0, 2563, 57796},   {7, 2570, 57803},  {8, 57795, 57804},   {9, 44179, 57805},
                          {10, 58781, 58782}, {17, 2572, 57806}, {11, 100298, 100298}};
    for (const Case& c : cases) {
        EXPECT_EQ(LangGetNameTextId(c.language), c.name) << c.language;
        EXPECT_EQ(LangGetAudioNameTextId(c.language), c.audio) << c.language;
    }
}

TEST_F(LangTest, AnIndexOutsideTheListIsFatal) {
    EXPECT_DEATH(LangGetEnum(12), "index < arrsize");
}

} // namespace
