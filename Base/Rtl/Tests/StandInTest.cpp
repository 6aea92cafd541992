// StandInTest.cpp: a stand-in logs its first call once per receiver and hands every call, formatted, to the
// recorder; texts and lists format as the recorder shows them.
#include "Base/Rtl/StandIn.h"

#include "Base/Rtl/Log.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// The two callbacks below are plain functions with no user pointer, so they leave their results in
// these file-level vectors. The vectors outlive a test, which is why SetUp clears them.
std::vector<std::string> s_standInCalls;
std::vector<std::u16string> s_standInLines;

void StandInTestRecorder(const char* receiver, const char* args) {
    s_standInCalls.push_back(std::string(receiver) + " " + args);
}
unsigned StandInTestLog(unsigned severity, const wchar* text) {
    // Only debug lines are kept, so a line logged at another severity can't upset the exact counts
    // the tests check.
    if (severity == LOG_DEBUG) s_standInLines.push_back(text);
    return 0;
}

class StandInTest : public testing::Test {
protected:
    void SetUp() override {
        s_standInCalls.clear();
        s_standInLines.clear();
        LogAddHandler(StandInTestLog);
        // Setting a recorder also forgets which receivers were already logged, so each test sees
        // first calls whatever ran before it.
        StandInSetRecorder(StandInTestRecorder);
    }
    void TearDown() override {
        StandInSetRecorder(nullptr);
        LogRemoveHandler(StandInTestLog);
    }
};

TEST_F(StandInTest, LogsTheFirstCallOfEachReceiverAndRecordsEveryCall) {
    StandInCall("HeroEnable", "%u", 3u);
    StandInCall("HeroEnable", "%u", 4u);
    StandInCall("PetRemove", "%u", 9u);
    EXPECT_EQ(s_standInCalls, (std::vector<std::string>{"HeroEnable 3", "HeroEnable 4", "PetRemove 9"}));
    EXPECT_EQ(s_standInLines, (std::vector<std::u16string>{u"HeroEnable: not built yet; ignored",
                                                           u"PetRemove: not built yet; ignored"}));
    // A new recorder starts the log over.
    StandInSetRecorder(StandInTestRecorder);
    StandInCall("HeroEnable", "%u", 5u);
    // Two lines came from the first calls of HeroEnable and PetRemove; the third is HeroEnable
    // again, counted as new after the reset.
    EXPECT_EQ(s_standInLines.size(), 3u);
}

TEST_F(StandInTest, TextsAndListsFormatForTheRecorder) {
    const uint32_t words[] = {1, 2, 300};
    const uint8_t bytes[] = {7, 255};
    std::vector<uint32_t> many(40, 1);
    // The temporaries live until the end of the full expression, so the pointers from Str() stay
    // valid throughout the call.
    StandInCall("Call", "%s %s %s %s %s", CStandInText(u"Nam\u00e9").Str(), CStandInText(nullptr).Str(),
                CStandInList(3, words).Str(), CStandInList(2, bytes).Str(), CStandInList(0, words).Str());
    StandInCall("Long", "%s", CStandInList((unsigned)many.size(), many.data()).Str());
    ASSERT_EQ(s_standInCalls.size(), 2u);
    EXPECT_EQ(s_standInCalls[0], "Call Nam\xc3\xa9 null [1 2 300] [7 255] []");
    // The list holds 40 ones; the text stops early and marks the rest with dots.
    EXPECT_EQ(s_standInCalls[1], "Long [1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 1 ...]");
}

TEST_F(StandInTest, WithoutARecorderOnlyTheFirstCallIsLogged) {
    // The log handler stays installed, so the line is still caught while nothing reaches
    // s_standInCalls.
    StandInSetRecorder(nullptr);
    StandInCall("Quiet", "%u", 1u);
    StandInCall("Quiet", "%u", 2u);
    EXPECT_TRUE(s_standInCalls.empty());
    EXPECT_EQ(s_standInLines.size(), 1u);
}

} // namespace
