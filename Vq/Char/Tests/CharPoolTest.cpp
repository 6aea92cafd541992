// CharPoolTest.cpp: the pool's projection with its top and bottom bounds, a clock set back, the changes that
// store a value, ranges and rates and what they refuse, and how an agent's three pools follow the value
// codes.
#include "Vq/Char/CharPool.h"

#include "Base/Rtl/Log.h"
#include "Vq/AgentView/AvCharData.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace {

// Counts the Error lines logged while it lives.
class CharPoolTestErrors {
public:
    CharPoolTestErrors() {
        s_count = 0;
        LogAddHandler(Handler);
    }
    ~CharPoolTestErrors() { LogRemoveHandler(Handler); }
    unsigned Count() const { return s_count; }

private:
    static unsigned Handler(unsigned severity, const wchar*) {
        s_count += severity == LOG_ERROR;
        return 0;
    }
    static inline unsigned s_count = 0;
};

CharPool CharPoolTestMake(float value, float maximum, float rate, uint32_t time) {
    CharPool pool;
    pool.value = value;
    pool.maximum = maximum;
    pool.rate = rate;
    pool.time = time;
    return pool;
}

void CharPoolTestExpect(const CharPool& pool, float value, float maximum, float rate, uint32_t time) {
    EXPECT_FLOAT_EQ(pool.value, value);
    EXPECT_FLOAT_EQ(pool.maximum, maximum);
    EXPECT_FLOAT_EQ(pool.rate, rate);
    EXPECT_EQ(pool.time, time);
}

// ---- Projection -------------------------------------------------------------------------------------

struct CharPoolTestProjection {
    const char* what;
    float value;
    float rate;
    uint32_t time;
    uint32_t now;
    float expected;
};
const CharPoolTestProjection s_charPoolTestProjections[] = {
    {"rises", 50, 10, 0, 2000, 70},
    {"stops at the maximum", 50, 10, 0, 10000, 100},
    {"falls", 50, -10, 0, 2000, 30},
    {"a positive pool stops at 0", 50, -10, 0, 10000, 0},
    {"a pool the server set below 0 stays", -5, -1, 0, 10000, -5},
    {"one below 0 may rise", -5, 1, 0, 10000, 5},
    {"from a later reference time", 50, 10, 3000, 5000, 70},
    {"across the clock's wrap", 50, 10, 0xFFFFFC18, 1000, 70},
    {"a clock set back projects nothing", 50, 10, 5000, 3000, 50},
    {"nor downwards", 50, -10, 5000, 3000, 50},
    {"nor from far back", 50, 10, 0x7FFFFFFF, 0, 50},
};

TEST(CharPoolGet, Projections) {
    for (const CharPoolTestProjection& c : s_charPoolTestProjections) {
        SCOPED_TRACE(c.what);
        const CharPool pool = CharPoolTestMake(c.value, 100, c.rate, c.time);
        EXPECT_FLOAT_EQ(CharPoolGet(&pool, c.now), c.expected);
    }
}

TEST(CharPoolGet, NewPoolIsFull) {
    const CharPool pool;
    EXPECT_FLOAT_EQ(CharPoolGet(&pool, 123456), 1.0f);
}

TEST(CharPoolUpdate, StoresTheProjection) {
    CharPool pool = CharPoolTestMake(50, 100, -10, 1000);
    CharPoolUpdate(&pool, 3000);
    CharPoolTestExpect(pool, 30, 100, -10, 3000);
    // The server's clock set back: the value holds and the bar moves on from the new time.
    CharPoolUpdate(&pool, 2000);
    CharPoolTestExpect(pool, 30, 100, -10, 2000);
    EXPECT_FLOAT_EQ(CharPoolGet(&pool, 3000), 20);
}

// ---- Stored changes ---------------------------------------------------------------------------------

struct CharPoolTestDelta {
    const char* what;
    float current;
    float delta;
    bool clamp;
    float expected;
};
const CharPoolTestDelta s_charPoolTestDeltas[] = {
    {"within the bounds", 30, 20, true, 50},
    {"cut to the maximum", 90, 20, false, 100},
    {"a positive value clamps at 0", 30, -50, true, 0},
    {"unless it does not clamp", 30, -50, false, -20},
    {"a value at 0 or below clamps at itself", -5, -3, true, -5},
    {"and may still rise", -5, 3, true, -2},
};

TEST(CharPoolAddDelta, Cases) {
    for (const CharPoolTestDelta& c : s_charPoolTestDeltas) {
        SCOPED_TRACE(c.what);
        CharPool pool = CharPoolTestMake(77, 100, 4, 10);
        EXPECT_FLOAT_EQ(CharPoolAddDelta(&pool, 500, c.current, c.delta, c.clamp), c.expected);
        CharPoolTestExpect(pool, c.expected, 100, 4, 500);
    }
}

TEST(CharPoolSet, FractionAndValue) {
    CharPool pool = CharPoolTestMake(10, 200, 3, 0);
    CharPoolSetFraction(&pool, 700, 0.25f);
    CharPoolTestExpect(pool, 50, 200, 3, 700);
    CharPoolSetFraction(&pool, 800, 1.0f);
    CharPoolTestExpect(pool, 200, 200, 3, 800);
    CharPoolSetValue(&pool, 900, 350);
    CharPoolTestExpect(pool, 200, 200, 3, 900);
    CharPoolSetValue(&pool, 1000, -8);
    CharPoolTestExpect(pool, -8, 200, 3, 1000);
}

// ---- Ranges and rates -------------------------------------------------------------------------------

TEST(CharPoolSetRange, AdjustFollowsTheChange) {
    CharPool pool = CharPoolTestMake(100, 100, 0, 0);
    EXPECT_TRUE(CharPoolSetRange(&pool, 1000, 120, true));
    CharPoolTestExpect(pool, 120, 120, 0, 1000);
    EXPECT_FALSE(CharPoolSetRange(&pool, 2000, 120, true)); // the same range: nothing, time kept
    CharPoolTestExpect(pool, 120, 120, 0, 1000);
    EXPECT_TRUE(CharPoolSetRange(&pool, 3000, 100, true));
    CharPoolTestExpect(pool, 100, 100, 0, 3000);

    // A value above its maximum (never stored by the pool itself) rises only to the new one.
    pool = CharPoolTestMake(110, 100, 0, 0);
    EXPECT_TRUE(CharPoolSetRange(&pool, 0, 120, true));
    EXPECT_FLOAT_EQ(pool.value, 120);
}

TEST(CharPoolSetRange, StoresTheProjectionFirst) {
    CharPool pool = CharPoolTestMake(50, 100, 10, 0);
    EXPECT_TRUE(CharPoolSetRange(&pool, 2000, 120, true));
    CharPoolTestExpect(pool, 90, 120, 10, 2000); // 70 at 2 s, then the 20 more
    EXPECT_TRUE(CharPoolSetRange(&pool, 2000, 60, false));
    CharPoolTestExpect(pool, 90, 60, 10, 2000); // without adjust the value stays; reading cuts it
    EXPECT_FLOAT_EQ(CharPoolGet(&pool, 2000), 60);
}

TEST(CharPoolSetRate, ChangesOnlyWhenDifferent) {
    CharPool pool = CharPoolTestMake(50, 100, 10, 0);
    EXPECT_TRUE(CharPoolSetRate(&pool, 2000, -5));
    CharPoolTestExpect(pool, 70, 100, -5, 2000);
    EXPECT_FALSE(CharPoolSetRate(&pool, 4000, -5));
    CharPoolTestExpect(pool, 70, 100, -5, 2000);
    EXPECT_FLOAT_EQ(CharPoolGet(&pool, 4000), 60);
}

// What the server may send that would break the bar: each is refused with one Error line and leaves the pool
// exactly as it was.
TEST(CharPoolRefuses, BadServerValues) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Step {
        const char* what;
        void (*apply)(CharPool* pool, float x);
        float x;
    };
    const Step steps[] = {
        {"fraction above 1", [](CharPool* p, float x) { CharPoolSetFraction(p, 9000, x); }, 1.5f},
        {"fraction NaN", [](CharPool* p, float x) { CharPoolSetFraction(p, 9000, x); }, nan},
        {"fraction -inf", [](CharPool* p, float x) { CharPoolSetFraction(p, 9000, x); }, -inf},
        {"range 0", [](CharPool* p, float x) { EXPECT_FALSE(CharPoolSetRange(p, 9000, x, true)); }, 0},
        {"range below 0", [](CharPool* p, float x) { EXPECT_FALSE(CharPoolSetRange(p, 9000, x, true)); }, -3},
        {"range NaN", [](CharPool* p, float x) { EXPECT_FALSE(CharPoolSetRange(p, 9000, x, true)); }, nan},
        {"range inf", [](CharPool* p, float x) { EXPECT_FALSE(CharPoolSetRange(p, 9000, x, true)); }, inf},
        {"rate NaN", [](CharPool* p, float x) { EXPECT_FALSE(CharPoolSetRate(p, 9000, x)); }, nan},
        {"value inf", [](CharPool* p, float x) { CharPoolSetValue(p, 9000, x); }, -inf},
        {"delta NaN",
         [](CharPool* p, float x) { EXPECT_FLOAT_EQ(CharPoolAddDelta(p, 9000, 40, x, true), 60); }, nan},
        {"current NaN", [](CharPool* p, float x) { CharPoolAddDelta(p, 9000, x, 1, true); }, nan},
    };
    for (const Step& step : steps) {
        SCOPED_TRACE(step.what);
        CharPoolTestErrors errors;
        CharPool pool = CharPoolTestMake(50, 100, 10, 8000);
        step.apply(&pool, step.x);
        CharPoolTestExpect(pool, 50, 100, 10, 8000);
        EXPECT_EQ(errors.Count(), 1u);
    }
}

// ---- An agent's pools -------------------------------------------------------------------------------

class CharPoolsTest : public ::testing::Test {
protected:
    // A at 60 of 100, B at 80 of 100, C at 30 of 50, all still, at time 0.
    CharPool m_pools[CHAR_POOLS] = {CharPoolTestMake(60, 100, 0, 0), CharPoolTestMake(80, 100, 0, 0),
                                    CharPoolTestMake(30, 50, 0, 0)};
};

TEST_F(CharPoolsTest, RangeCodes) {
    CharPoolsOnRangeEvent(m_pools, 0, 1000, 0x29, 120);
    CharPoolTestExpect(m_pools[CHAR_POOL_A], 80, 120, 0, 1000);
    CharPoolTestExpect(m_pools[CHAR_POOL_B], 100, 120, 0, 1000);
    CharPoolsOnRangeEvent(m_pools, 0, 2000, 0x2A, 40);
    CharPoolTestExpect(m_pools[CHAR_POOL_C], 20, 40, 0, 2000);
    CharPoolsOnRangeEvent(m_pools, CHAR_STATUS_DEAD, 3000, 0x2A, 70); // the dead do not adjust
    CharPoolTestExpect(m_pools[CHAR_POOL_C], 20, 70, 0, 3000);

    m_pools[CHAR_POOL_C].rate = -2;
    CharPoolsOnRangeEvent(m_pools, 0, 4000, 0x20, 0);
    CharPoolTestExpect(m_pools[CHAR_POOL_C], 70, 70, 0, 4000);

    CharPoolsOnRangeEvent(m_pools, 0, 5000, 0x21, 500); // not a range code
    CharPoolTestExpect(m_pools[CHAR_POOL_A], 80, 120, 0, 1000);
}

TEST_F(CharPoolsTest, ValueCodes) {
    CharPoolsOnValueEvent(m_pools, 100, 16, -0.8f); // C falls by 40 of 50 and stops at 0
    CharPoolTestExpect(m_pools[CHAR_POOL_C], 0, 50, 0, 100);
    CharPoolsOnValueEvent(m_pools, 200, 55, 0.5f);
    CharPoolTestExpect(m_pools[CHAR_POOL_C], 25, 50, 0, 200);
    CharPoolsOnValueEvent(m_pools, 300, 34, 0.9f);
    CharPoolTestExpect(m_pools[CHAR_POOL_C], 45, 50, 0, 300);
    CharPoolsOnValueEvent(m_pools, 400, 44, -0.1f); // 5 a second
    CharPoolTestExpect(m_pools[CHAR_POOL_C], 45, 50, -5, 400);

    CharPoolsOnValueEvent(m_pools, 500, 33, 0.5f);
    CharPoolTestExpect(m_pools[CHAR_POOL_A], 50, 100, 0, 500);
    CharPoolsOnValueEvent(m_pools, 600, 43, 0.02f);
    CharPoolTestExpect(m_pools[CHAR_POOL_A], 50, 100, 2, 600);

    CharPoolsOnValueEvent(m_pools, 700, 17, 0.5f); // not a value code
    CharPoolTestExpect(m_pools[CHAR_POOL_C], 45, 50, -5, 400);
}

// Rises of A start from B when B is lower, so A never passes what B allows.
TEST_F(CharPoolsTest, RisesOfABoundedByB) {
    CharPoolsSetBound(m_pools, 0, 0.4f, 0.01f); // B: 40, rising 1 a second
    CharPoolTestExpect(m_pools[CHAR_POOL_B], 40, 100, 1, 0);
    CharPoolsOnValueEvent(m_pools, 5000, 52, 0.1f); // from min(60, 45) up 10
    CharPoolTestExpect(m_pools[CHAR_POOL_A], 55, 100, 0, 5000);
    CharPoolsOnValueEvent(m_pools, 5000, 62, -0.8f); // from min(55, 45) down 80, clamped
    CharPoolTestExpect(m_pools[CHAR_POOL_A], 0, 100, 0, 5000);

    CharPoolsSetBound(m_pools, 6000, 1.5f, 0); // a fraction over 1 fills B only to its maximum
    CharPoolTestExpect(m_pools[CHAR_POOL_B], 100, 100, 0, 6000);
}

TEST_F(CharPoolsTest, DeathEmptiesEveryPool) {
    m_pools[CHAR_POOL_A].rate = 3;
    CharPoolsOnStatus(m_pools, 1000, 0x4); // alive: nothing
    CharPoolTestExpect(m_pools[CHAR_POOL_A], 60, 100, 3, 0);
    CharPoolsOnStatus(m_pools, 2000, CHAR_STATUS_DEAD | 0x4);
    CharPoolTestExpect(m_pools[CHAR_POOL_A], 0, 100, 0, 2000);
    CharPoolTestExpect(m_pools[CHAR_POOL_B], 0, 100, 0, 2000);
    CharPoolTestExpect(m_pools[CHAR_POOL_C], 0, 50, 0, 2000);
}

} // namespace
