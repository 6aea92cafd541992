// AvCharDataTest.cpp: the stat arithmetic (adding with its floor and ceiling, a new maximum that keeps the
// points, advancing by the rates), the records by agent id and the stat as the interface reads it.
#include "Vq/AgentView/AvCharData.h"
#include "Vq/AgentView/AgentView.h"

#include <gtest/gtest.h>

using IAgentView::CCharData;

namespace {

struct StatAddCase {
    float base, delta, result, change;
};
const StatAddCase s_statAddCases[] = {
    {0.3f, -0.5f, 0.0f, -0.3f},  // a positive amount stops at 0
    {-0.2f, -0.5f, -0.2f, 0.0f}, // a negative amount never drops further
    {0.9f, 0.5f, 1.0f, 0.1f},    // the ceiling is 1
    {-0.2f, 0.5f, 0.3f, 0.5f},   // but a negative amount rises
    {0.0f, -0.5f, 0.0f, 0.0f},   // 0 is not above 0: its floor is itself
    {1.5f, 0.1f, 1.0f, -0.5f},   // an amount above 1 comes down to it
};

TEST(CharStatAdd, FloorAndCeiling) {
    for (const StatAddCase& c : s_statAddCases) {
        SCOPED_TRACE(testing::Message() << c.base << " + " << c.delta);
        float result = 7, change = 7;
        CharStatAdd(c.base, c.delta, &result, &change);
        EXPECT_NEAR(result, c.result, 1e-6);
        EXPECT_NEAR(change, c.change, 1e-6);
        CharStatAdd(c.base, c.delta, &result, nullptr); // the change is optional
        EXPECT_NEAR(result, c.result, 1e-6);
    }
}

struct StatMaxCase {
    const char* name;
    CharStat before;
    uint32_t maximum;
    CharStat after;
};
const StatMaxCase s_statMaxCases[] = {
    // 50 of 100 points, then 50 more points of room: 100 of 150.
    {"raise by 50 at half", {0, 0.3f, 1, 0.5f, 100}, 150, {0, 0.2f, 1, 100.0f / 150, 150}},
    // 90 of 100: the gain is whole, 140 of 150.
    {"raise by 50 at 0.9", {0, 0, 1, 0.9f, 100}, 150, {0, 0, 1, 140.0f / 150, 150}},
    // Lowering takes the points away: 150 of 150 becomes 100 of 100.
    {"lower by 50 at full", {0, 0, 1, 1, 150}, 100, {0, 0, 1, 1, 100}},
    // 30 of 150 less 50 points is -20 of 100.
    {"lower below empty", {0, 0, 1, 0.2f, 150}, 100, {0, 0, 1, -0.2f, 100}},
    // The cap and its rate rescale as the value does.
    {"cap rescales", {0.6f, 0, 0.5f, 1, 100}, 150, {0.4f, 0, 100.0f / 150, 1, 150}},
    // The first maximum keeps the fractions.
    {"first maximum", {0, 0.5f, 0.8f, 0.4f, 0}, 200, {0, 0.5f, 0.8f, 0.4f, 200}},
    // 0 resets to full without a maximum.
    {"no maximum", {0.1f, 0.2f, 0.3f, 0.4f, 100}, 0, {0, 0, 1, 1, 0}},
};

TEST(CharStatSetMax, KeepsThePoints) {
    for (const StatMaxCase& c : s_statMaxCases) {
        SCOPED_TRACE(c.name);
        CharStat stat = c.before;
        CharStatSetMax(&stat, c.maximum);
        EXPECT_NEAR(stat.capRate, c.after.capRate, 1e-6);
        EXPECT_NEAR(stat.rate, c.after.rate, 1e-6);
        EXPECT_NEAR(stat.cap, c.after.cap, 1e-6);
        EXPECT_NEAR(stat.value, c.after.value, 1e-6);
        EXPECT_EQ(stat.maximum, c.after.maximum);
    }
}

TEST(CharStatAdvance, RatesMoveValueAndCapWithinTheirBounds) {
    CharStat stat = {-0.5f, 0.25f, 1, 0.5f, 100};
    CharStatAdvance(&stat, 1);
    EXPECT_FLOAT_EQ(stat.value, 0.75f);
    EXPECT_FLOAT_EQ(stat.cap, 0.5f);
    CharStatAdvance(&stat, 2);
    EXPECT_FLOAT_EQ(stat.value, 1.0f); // never above full
    EXPECT_FLOAT_EQ(stat.cap, 0.0f);   // never below empty
    EXPECT_FLOAT_EQ(CharStatShown(stat), 0.0f);
}

// The records live in module state; every test here leaves none behind.
class AvCharDataTest : public ::testing::Test {
protected:
    void TearDown() override { AvCharDataShutdown(); }
};

TEST_F(AvCharDataTest, RecordsAreMadeOnFirstUseAndGoAtShutdown) {
    EXPECT_EQ(AvCharFindData(40), nullptr);
    CCharData* data = AvCharGetData(40);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(AvCharGetData(40), data);
    EXPECT_EQ(AvCharFindData(40), data);
    EXPECT_EQ(AvCharFindData(39), nullptr); // the table grew past ids that have no record
    EXPECT_EQ(AvCharFindData(41), nullptr);
    EXPECT_EQ(data->level, AV_LEVEL_UNKNOWN);
    EXPECT_EQ(data->status, 0u);
    for (const CharStat& stat : data->stats) {
        EXPECT_EQ(stat.cap, 1.0f);
        EXPECT_EQ(stat.value, 1.0f);
        EXPECT_EQ(stat.maximum, 0u);
    }
    AvCharDataShutdown();
    EXPECT_EQ(AvCharFindData(40), nullptr);
}

TEST_F(AvCharDataTest, ResetKeepsOnlyThePose) {
    CCharData* data = AvCharGetData(3);
    data->guild = 9;
    data->primary = 2;
    data->level = 20;
    data->teamColor = 4;
    data->pose = 3;
    data->stats[AV_CHAR_STAT_HEALTH] = {0, 0.1f, 0.5f, 0.2f, 480};
    data->status = CHAR_STATUS_DEAD;
    AvCharDataReset(data);
    CCharData fresh;
    AvCharDataInit(&fresh);
    fresh.pose = 3;
    EXPECT_EQ(memcmp(data, &fresh, sizeof(fresh)), 0);
}

TEST_F(AvCharDataTest, UpdateAdvancesEveryRecord) {
    AvCharGetData(1)->stats[AV_CHAR_STAT_ENERGY] = {0, 0.1f, 1, 0.5f, 50};
    AvCharGetData(9)->stats[AV_CHAR_STAT_HEALTH] = {0.2f, -0.1f, 0.5f, 0.5f, 100};
    AvCharUpdateData(2);
    EXPECT_FLOAT_EQ(AvCharFindData(1)->stats[AV_CHAR_STAT_ENERGY].value, 0.7f);
    EXPECT_FLOAT_EQ(AvCharFindData(9)->stats[AV_CHAR_STAT_HEALTH].value, 0.3f);
    EXPECT_FLOAT_EQ(AvCharFindData(9)->stats[AV_CHAR_STAT_HEALTH].cap, 0.9f);
}

TEST_F(AvCharDataTest, DeathEmptiesTheStatsOnlyWhenItComes) {
    CCharData data;
    AvCharDataInit(&data);
    data.stats[AV_CHAR_STAT_HEALTH].rate = 0.1f;
    AvCharDataChangeStatus(&data, CHAR_STATUS_DEAD | 0x4);
    EXPECT_EQ(data.status, CHAR_STATUS_DEAD | 0x4);
    EXPECT_EQ(data.stats[AV_CHAR_STAT_HEALTH].value, 0.0f);
    EXPECT_EQ(data.stats[AV_CHAR_STAT_HEALTH].rate, 0.0f);

    // Already dead: a change keeps what the server set since; setting the status empties again.
    data.stats[AV_CHAR_STAT_ENERGY].value = 0.5f;
    AvCharDataChangeStatus(&data, CHAR_STATUS_DEAD);
    EXPECT_EQ(data.stats[AV_CHAR_STAT_ENERGY].value, 0.5f);
    AvCharDataSetStatus(&data, CHAR_STATUS_DEAD);
    EXPECT_EQ(data.stats[AV_CHAR_STAT_ENERGY].value, 0.0f);
}

TEST_F(AvCharDataTest, ChangeStartsFromTheCappedAmount) {
    CCharData data;
    AvCharDataInit(&data);
    data.stats[AV_CHAR_STAT_HEALTH].cap = 0.6f; // value 1, but only 0.6 usable
    EXPECT_NEAR(AvCharDataChangeStat(&data, AV_CHAR_STAT_HEALTH, -0.2f), -0.2f, 1e-6);
    EXPECT_NEAR(data.stats[AV_CHAR_STAT_HEALTH].value, 0.4f, 1e-6);
}

TEST_F(AvCharDataTest, DeadRecordTakesTheMaximumAsItIs) {
    CCharData data;
    AvCharDataInit(&data);
    data.stats[AV_CHAR_STAT_HEALTH] = {0, 0, 1, 0.5f, 100};
    AvCharDataSetMax(&data, AV_CHAR_STAT_HEALTH, 150);
    EXPECT_NEAR(data.stats[AV_CHAR_STAT_HEALTH].value, 100.0f / 150, 1e-6);
    data.status = CHAR_STATUS_DEAD;
    AvCharDataSetMax(&data, AV_CHAR_STAT_HEALTH, 300);
    EXPECT_NEAR(data.stats[AV_CHAR_STAT_HEALTH].value, 100.0f / 150, 1e-6);
    EXPECT_EQ(data.stats[AV_CHAR_STAT_HEALTH].maximum, 300u);
}

TEST_F(AvCharDataTest, StatAsTheInterfaceReadsIt) {
    CCharData data;
    AvCharDataInit(&data);
    data.stats[AV_CHAR_STAT_ENERGY] = {0, 0.05f, -0.25f, 0.5f, 60};
    data.status = 0x2;
    AvStatRecord record;
    AvCharDataReadStat(data, AV_CHAR_STAT_ENERGY, &record);
    EXPECT_EQ(record.fraction, 0.0f); // min(cap, value) clamped
    EXPECT_EQ(record.maximum, 60u);
    EXPECT_EQ(record.rate, 0.05f);
    EXPECT_EQ(record.cap, 0.0f); // at least 0
    EXPECT_EQ(record.status, 0x2u);

    // Dead: fraction and rate 0, the maximum and the record's own cap stay.
    data.stats[AV_CHAR_STAT_HEALTH] = {0, 0.1f, 0.75f, 0.5f, 480};
    data.status = CHAR_STATUS_DEAD;
    AvCharDataReadStat(data, AV_CHAR_STAT_HEALTH, &record);
    EXPECT_EQ(record.fraction, 0.0f);
    EXPECT_EQ(record.rate, 0.0f);
    EXPECT_EQ(record.maximum, 480u);
    EXPECT_EQ(record.cap, 0.75f);
}

} // namespace
