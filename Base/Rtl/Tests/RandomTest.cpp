// RandomTest.cpp: the exact sequences of the context generator and of CRandom (known answers worked out from
// the formulas separately), ranges and floats, and one stream per property context.
#include "Base/Rtl/Random.h"

#include "Base/Rtl/Prop.h"

#include <gtest/gtest.h>

#include <cstring>
#include <thread>

namespace {

uint32_t FloatBits(float value) {
    uint32_t bits;
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// A fresh context, current on this thread, so every test starts from the default seeds.
class RandomTest : public testing::Test {
protected:
    void SetUp() override {
        m_context = PropContextCreate(PROP_FLAG_INTERACTIVE);
        PropContextSet(m_context);
    }
    void TearDown() override {
        PropContextSet(nullptr);
        PropContextDestroy(m_context);
    }
    PropContext* m_context = nullptr;
};

} // namespace

TEST_F(RandomTest, ContextGeneratorSequences) {
    struct Case {
        uint32_t seed1, seed2;
        uint32_t values[4];
    };
    static const Case cases[] = {
        {RANDOM_DEFAULT_SEED1, RANDOM_DEFAULT_SEED2, {0x30ED45A2, 0x8AF31F06, 0xF0696900, 0xBCF1D885}},
        {0, 0, {0x30ED45A2, 0x8AF31F06, 0xF0696900, 0xBCF1D885}}, // zero seeds take the defaults
        {1, 2, {0x20D24650, 0xA972D900, 0x9277E34F, 0x142DDE49}},
        {0xFFFFFFFF, 0xFFFFFFFF, {0xB5E6B9AF, 0xE7EF2700, 0xEFAF6300, 0x7B61FAB6}},
        {0x2D0F0003, 0xFFFF0000, {0xFFFFFFFF}}, // both halves at their largest: the sum wraps to all ones
    };
    // A new context needs no seeding to start at the defaults.
    EXPECT_EQ(RandomUnsigned(), 0x30ED45A2u);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seed1);
        RandomSeed(c.seed1, c.seed2);
        for (uint32_t value : c.values) {
            if (!value) break;
            EXPECT_EQ(RandomUnsigned(), value);
        }
    }
}

TEST_F(RandomTest, RangesAndFloats) {
    EXPECT_EQ(RandomRange(100, 1000), 526u); // 100 + 0x30ED45A2 mod 900
    EXPECT_EQ(RandomRange(100, 1000), 998u);
    EXPECT_EQ(RandomRange(100, 1000), 100u);
    for (int i = 0; i < 50; ++i) EXPECT_EQ(RandomRange(5, 6), 5u);
    // An empty range gives its one end (the formula would divide by zero) and still moves the stream on.
    RandomSeed(0, 0);
    EXPECT_EQ(RandomRange(7, 7), 7u);
    EXPECT_EQ(RandomUnsigned(), 0x8AF31F06u);

    RandomSeed(0, 0);
    EXPECT_EQ(FloatBits(RandomFloat()), 0x3E43B516u); // 0.19112048
    EXPECT_EQ(FloatBits(RandomFloat()), 0x3F0AF31Eu); // 0.54277217
    EXPECT_EQ(FloatBits(RandomFloat()), 0x3F706968u); // 0.93910837
    RandomSeed(0x2D0F0003, 0xFFFF0000);               // the next value is 0xFFFFFFFF
    EXPECT_EQ(RandomFloat(), 0.99999994f);
    EXPECT_LT(0.99999994f, 1.0f);

    RandomSeed(0, 0);
    EXPECT_EQ(FloatBits(RandomFloatRange(-2.5f, 10.0f)),
              0xBDE350E0u); // -2.5 + 0.19112048 x 12.5, rounded as floats
}

TEST_F(RandomTest, EachContextHasItsOwnStream) {
    RandomUnsigned();
    RandomUnsigned();
    PropContext* other = PropContextCreate(0);
    PropContextSet(other);
    EXPECT_EQ(RandomUnsigned(), 0x30ED45A2u); // untouched by the first context's draws
    PropContextSet(m_context);
    EXPECT_EQ(RandomUnsigned(), 0xF0696900u); // the first context's third value
    PropContextSet(nullptr);
    PropContextDestroy(other);
}

// A thread with no context of its own uses the default context's generator, the one every such thread shares.
TEST(Random, DefaultContextHasAProcessWideGenerator) {
    void* mainState = PropGetSlot(PROP_SLOT_RANDOM);
    ASSERT_NE(mainState, nullptr);
    void* threadState = nullptr;
    uint32_t drawn = 0;
    RandomSeed(1, 2);
    std::thread([&] {
        threadState = PropGetSlot(PROP_SLOT_RANDOM);
        drawn = RandomUnsigned();
    }).join();
    EXPECT_EQ(threadState, mainState);
    EXPECT_EQ(drawn, 0x20D24650u);
    EXPECT_EQ(RandomUnsigned(), 0xA972D900u); // the stream went on
}

TEST(RandomDeathTest, ContextWithoutGeneratorAsserts) {
    struct Case {
        const char* what;
        void (*run)();
    };
    static const Case cases[] = {
        {"seed", [] { RandomSeed(1, 2); }},
        {"unsigned", [] { RandomUnsigned(); }},
        {"range", [] { RandomRange(1, 2); }},
        {"float", [] { RandomFloat(); }},
        {"float range", [] { RandomFloatRange(1, 2); }},
    };
    for (const Case& c : cases) {
        EXPECT_EXIT(
            {
                PropContextSet(PropContextCreate(PROP_FLAG_NO_CREATORS));
                c.run();
            },
            testing::ExitedWithCode(1), "Assertion: context")
            << c.what;
    }
    EXPECT_EXIT(
        {
            PropContextSet(PropContextNone());
            RandomUnsigned();
        },
        testing::ExitedWithCode(1), "Assertion: context");
}

TEST(CRandom, Sequences) {
    struct Case {
        uint32_t seed;
        uint32_t values[6];
    };
    static const Case cases[] = {
        // Seed 0 means 123459876: 123459876 x 48271 reduced by the step.
        {0, {0x0FC4C5F3, 0x50491DF7, 0x0AD9973E, 0x5A9D139D, 0x7825C62E, 0x5AA42CAF}},
        {123459876, {0x0FC4C5F3, 0x50491DF7, 0x0AD9973E, 0x5A9D139D, 0x7825C62E, 0x5AA42CAF}},
        // The textbook minimal-standard generator gives 2078669041 fifth: the step adds 2^31, not 2^31 - 1.
        {1, {48271, 182605794, 1291394886, 1914720637, 2078669042, 407403954}},
        {42, {2027382, 1226992407, 551494037, 961371815}},
        {44488, {2147480249}},     // negative on the first step (the textbook value is 2147480248)
        {0x7FFFFFFF, {123459876}}, // the step gives 0, which is replaced
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.seed);
        CRandom random, twin;
        random.Initialize(c.seed);
        twin.Initialize(c.seed);
        for (uint32_t value : c.values) {
            if (!value) break;
            EXPECT_EQ(random.GetUnsigned(), value);
            EXPECT_EQ(twin.GetUnsigned(), value);
        }
    }
}

TEST(CRandom, RangesAndFloats) {
    CRandom random;
    random.Initialize(42);
    static const uint32_t expected[] = {15, 13, 16, 18, 18, 19, 12, 14}; // both ends included
    for (uint32_t value : expected) EXPECT_EQ(random.GetRange(10, 20), value);
    random.Initialize(42);
    EXPECT_EQ(random.GetRange(0, 0xFFFFFFFF), 2027382u); // the span wraps to 0: the value itself
    EXPECT_EQ(random.GetRange(9, 9), 9u);

    random.Initialize(42);
    EXPECT_EQ(FloatBits(random.GetFloat()), 0x3A777BB0u);
    EXPECT_EQ(FloatBits(random.GetFloat()), 0x3F1244D6u);
    EXPECT_EQ(FloatBits(random.GetFloat()), 0x3E837C86u);

    // Values from 2^31 - 64 up round to 2^31 as floats and give exactly 1; seeds found by a search.
    random.Initialize(75184839); // next value 0x7FFFFFC3
    EXPECT_EQ(random.GetFloat(), 1.0f);
    random.Initialize(68867533); // next value 0x7FFFFF8F
    EXPECT_EQ(random.GetFloat(), 0.99999994f);
}

TEST(RandomRand, RuntimeSequenceAndSeeding) {
    // The runtime's generator starts from state 1 on every thread and stays within 15 bits.
    unsigned fresh[5];
    std::thread([&] {
        for (unsigned& value : fresh) value = RandomRand();
    }).join();
    static const unsigned expected[] = {41, 18467, 6334, 26500, 19169};
    for (unsigned i = 0; i < 5; ++i) EXPECT_EQ(fresh[i], expected[i]);

    RandomRandSeed(12345);
    EXPECT_EQ(RandomRand(), 7584u);
    EXPECT_EQ(RandomRand(), 19164u);
    EXPECT_EQ(RandomRand(), 25795u);
    // The state wraps in 32 bits: the largest seed still gives 15-bit values.
    RandomRandSeed(0xFFFFFFFF);
    for (int i = 0; i < 1000; ++i) EXPECT_LE(RandomRand(), RANDOM_RAND_MAX);
}
