// AvSeqTest.cpp: the sequence fallback table, the variant ids the model engine falls back from (still there
// after ModelShutdown), the sequence choice, durations and event times on written models, and the view
// utilities: action points, angle wrapping, the cylinder ray test and the formatted log line.
#include "Vq/AgentView/AvSeq.h"
#include "Vq/AgentView/AvUtil.h"

#include "Base/Rtl/Random.h"
#include "Engine/Gr/Tests/GrLogCapture.h"
#include "Engine/Model/MdlInstance.h"
#include "Vq/AgentView/Tests/AvModelFixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <set>
#include <string>

namespace {

struct AvSeqFallbackCase {
    uint32_t id;
    unsigned attempt;
    uint32_t expected;
};
const AvSeqFallbackCase s_avSeqFallbackCases[] = {
    {0x34D2901F, 0, 0x34D2901F},   // attempt 0: the id itself
    {0x34D2901F, 1, 0x337C96C1},   // a row with two fallbacks
    {0x34D2901F, 2, 0x3712868A},   //
    {0x337C96C1, 1, 0x3712868A},   // the first row: one fallback
    {0x337C96C1, 2, AV_SEQ_NONE},  //
    {0x33E47BF0, 1, AV_SEQ_NONE},  // a row without fallbacks
    {0x33E47BF0, 2, AV_SEQ_NONE},  //
    {0x365BE353, 2, 0x337428C9},   // the last row
    {0x338019B5, 1, AV_SEQ_NONE},  // a row that is only ever a fallback target
    {0x12345678, 0, 0x12345678},   // no row: itself, then none
    {0x12345678, 1, AV_SEQ_NONE},  //
    {0x12345678, 2, AV_SEQ_NONE},  //
    {AV_SEQ_NONE, 1, AV_SEQ_NONE}, // the empty slots' key
};

TEST(AvSeqFallback, Cases) {
    for (const AvSeqFallbackCase& c : s_avSeqFallbackCases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.id << " attempt " << c.attempt);
        EXPECT_EQ(AvSeqFallback(c.id, c.attempt), c.expected);
    }
}

// Every row is found whatever chain of neighbours its hash slot lies in: each row's first fallback here.
TEST(AvSeqFallback, EveryRowWithAFallbackIsFound) {
    const std::pair<uint32_t, uint32_t> rows[] = {
        {0x30213BC4, 0x3001EFF5}, {0x3001DCFE, 0x337C96C1}, {0x3001EFF5, 0x338019B5},
        {0x37128598, 0x3712868A}, {0x33E46E31, 0x33E46F23}, {0x370D234D, 0x33E48D3C},
        {0x372F7BDC, 0x33E48DF5}, {0x30022D0D, 0x3001CE8E}, {0x3001CE8E, 0x3001EFF5},
        {0x3011E7B1, 0x337C96C1}, {0x35B1C59C, 0x33E46F23}, {0x365BD0E4, 0x365BEA51},
        {0x37136D6F, 0x371386DC}, {0x372D0C35, 0x372D25A2}, {0x35A3BF31, 0x365BE353},
        {0x365BEA51, 0x37316AC3}, {0x371386DC, 0x365BEA51}, {0x372D25A2, 0x365BEA51},
        {0x304ED229, 0x365BEA51}, {0x304FEF53, 0x365BEA51}, {0x37316AC3, 0x365BEA51},
        {0x300025FB, 0x33E46F23}, {0x33E48D3C, 0x33E46F23}, {0x305EA15B, 0x30321B82},
        {0x34249693, 0x35731EB7}, {0x30398267, 0x305009BE}, {0x3160244C, 0x30398267},
        {0x305009BE, 0x3176ABA3}, {0x3176ABA3, 0x305009BE}, {0x3869A0D8, 0x3712868A},
        {0x37306E37, 0x305009BE}, {0x30500FF1, 0x37306E37}, {0x35621277, 0x35731EB7},
        {0x30321B82, 0x3158BD67}, {0x3158BD67, 0x30321B82}, {0x36557AF2, 0x30321B82},
        {0x3719E6E0, 0x30321B82}, {0x300F0B66, 0x3712868A}, {0x3712868A, 0x33E46F23},
        {0x33D7112B, 0x300F0B66}, {0x33E46F23, 0x3712868A}, {0x370D243F, 0x33D7112B},
        {0x372F7CCE, 0x370D243F}, {0x36FF1A97, 0x304FEF10}, {0x304FEF10, 0x36FF1A97},
        {0x33E48DF5, 0x33E48D3C}, {0x36738A6D, 0x338019B5}, {0x31B7057B, 0x300025FB},
        {0x33BBD495, 0x300F0B66}, {0x337428C9, 0x365BE353}, {0x3712C1C2, 0x365BE353},
        {0x372C6088, 0x365BE353},
    };
    for (auto [id, fallback] : rows) EXPECT_EQ(AvSeqFallback(id, 1), fallback) << std::hex << id;
}

TEST(AvSeqFallbackDeathTest, AnAttemptPastTheFallbacksAsserts) {
    EXPECT_DEATH(AvSeqFallback(0x34D2901F, SEQ_FALLBACKS + 1), "attempt <= SEQ_FALLBACKS");
}

TEST(AvSeqLetterId, LettersShareIndicesAsTheWeaponLettersDo) {
    EXPECT_EQ(AvSeqLetterId(0x337C96C1, 'b'), 0x80318B58u);
    EXPECT_EQ(AvSeqLetterId(0x337C96C1, 0), 0x80318AF6u); // the plain variant: index -97
    EXPECT_EQ(AvSeqLetterId(0x33E46F23, 'u'), 0x8985FC38u);
    const std::pair<char, char> same[] = {{'j', 'k'}, {'q', 'v'}, {'x', 'z'}};
    for (auto [a, b] : same) EXPECT_EQ(AvSeqLetterId(5, a), AvSeqLetterId(5, b)) << a;
    EXPECT_EQ(AvSeqLetterId(5, 'y') - AvSeqLetterId(5, 'a'), 22u);
}

// ---- On written models --------------------------------------------------------------------------------

class AvSeqModelTest : public AvModelFixture {
protected:
    // The animation id of the sequence the model plays now.
    static uint32_t Playing(HModel model) {
        return MdlSequenceId(MdlInstanceFromHandle(model, "model")->m_seqSlot.sequence);
    }
};

constexpr uint32_t AV_SEQ_TEST_TARGET = 0x9F04883F;
constexpr uint32_t AV_SEQ_TEST_FIRST = 0x10;

// Installed once at start-up, the variants stay with the model engine through ModelShutdown: each round
// plays them on a model loaded anew after the last round's shut-down.
TEST_F(AvSeqModelTest, VariantsFallBackInTheModelEngineAcrossShutdowns) {
    for (unsigned round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        HModel model = CreateModel(300 + round, {AV_SEQ_TEST_FIRST, AV_SEQ_TEST_TARGET});
        for (uint32_t id : {0x80318B58u, 0x80318AF6u}) { // 0x337C96C1's 'b' and plain variants
            ModelPlaySequence(model, id, MODEL_PLAY_CUT);
            EXPECT_EQ(Playing(model), AV_SEQ_TEST_TARGET) << std::hex << id;
        }
        for (char c : std::string("bhwsutpd") + '\0') {
            ModelPlaySequence(model, AvSeqLetterId(0x337C96C1, c), MODEL_PLAY_CUT);
            EXPECT_EQ(Playing(model), AV_SEQ_TEST_TARGET) << (int)c;
            ModelPlaySequence(model, AvSeqLetterId(0x365BE353, c), MODEL_PLAY_CUT); // the last row
            EXPECT_EQ(Playing(model), AV_SEQ_TEST_TARGET) << (int)c;
        }
        // Another letter, a row without a variant target, an id without a row: the first sequence.
        for (uint32_t id : {AvSeqLetterId(0x337C96C1, 'a'), AvSeqLetterId(0x37128598, 'b'),
                            AvSeqLetterId(0x12345678, 'b')}) {
            ModelPlaySequence(model, AV_SEQ_TEST_TARGET, MODEL_PLAY_CUT);
            ModelPlaySequence(model, id, MODEL_PLAY_CUT);
            EXPECT_EQ(Playing(model), AV_SEQ_TEST_FIRST) << std::hex << id;
        }
        CloseModels();
        ModelShutdown();
    }
}

TEST_F(AvSeqModelTest, ChooseTakesTheOnlyTheVariantsOrARandomSequence) {
    HModel model = CreateModel(310, {0x10, 0x20, 0x20, 0x20, 0x30});
    EXPECT_EQ(AvSeqChoose(model, 0x20, 5), 2); // (5 - 1) mod 3 = 1: the second of three
    EXPECT_EQ(AvSeqChoose(model, 0x20, 1), 1);
    EXPECT_EQ(AvSeqChoose(model, 0x20, 3), 3);
    EXPECT_EQ(AvSeqChoose(model, 0x20, 4), 1);
    EXPECT_EQ(AvSeqChoose(model, 0x30, 7), 4); // the only one, whatever the variant
    EXPECT_EQ(AvSeqChoose(model, 0x15, 0), SEQ_INDEX_UNDEFINED);
    RandomSeed(7, 11);
    std::set<int> seen;
    for (unsigned i = 0; i < 60; ++i) seen.insert(AvSeqChoose(model, 0x20, 0));
    EXPECT_EQ(seen, (std::set<int>{1, 2, 3}));
}

TEST_F(AvSeqModelTest, DurationsAndEventTimes) {
    HModel plain = CreateModel(320, {0x10, 0x20, 0x30});
    EXPECT_FLOAT_EQ(AvSeqGetDuration(plain, 2), 0.3f);
    EXPECT_FLOAT_EQ(AvSeqGetDuration(plain, SEQ_INDEX_UNDEFINED), 1.0f);

    MdlPackDesc pack;
    pack.sectionFlags |= 0x100;
    pack.events = {{10000, 1}, {25000, 2}, {30000, 1}, {40000, 1}};
    pack.sequences = {{5, {0, 50000}, 0, 3}, {6, {0, 50000}, 3, 4}};
    HModel model = CreatePackedModel(321, pack);
    EXPECT_FLOAT_EQ(AvSeqGetEventTime(model, 0, 2), 0.25f);
    EXPECT_FLOAT_EQ(AvSeqGetEventTime(model, 0, 1), 0.1f); // the first of two
    EXPECT_FLOAT_EQ(AvSeqGetEventTime(model, 1, 1), 0.4f); // only the sequence's own events
    EXPECT_EQ(AvSeqGetEventTime(model, 1, 2), INFINITY);
    EXPECT_EQ(AvSeqGetEventTime(model, 0, 19), INFINITY);
    EXPECT_EQ(AvSeqGetEventTime(model, SEQ_INDEX_UNDEFINED, 1), INFINITY);
}

TEST_F(AvSeqModelTest, ActionPointsAnswerAllOrNothing) {
    HModel model = CreateModel(330, {0x10}, {0xA, 0xB, 0xB}, {1, 2, 3});
    for (unsigned round = 0; round < 2; ++round) { // the scratch is empty again after each query
        MathVec3 position = {9, 9, 9};
        EXPECT_EQ(AvGetActionPoint(model, 0xA, &position), 1u);
        EXPECT_FLOAT_EQ(position.z, 3); // not posed yet: the model's own position
        EXPECT_EQ(AvGetActionPoint(model, 0xC, &position), 0u);
        EXPECT_FLOAT_EQ(position.x, 0);
        EXPECT_FLOAT_EQ(position.z, 0);

        MathVec3 two[2] = {{9, 9, 9}, {9, 9, 9}};
        EXPECT_EQ(AvGetActionPoints(model, 0xB, 2, two), 1u);
        EXPECT_FLOAT_EQ(two[1].y, 2);
        MathVec3 untouched[2] = {{7, 7, 7}, {7, 7, 7}};
        EXPECT_EQ(AvGetActionPoints(model, 0xA, 2, untouched), 0u); // one point, two asked
        EXPECT_FLOAT_EQ(untouched[0].x, 7);
        EXPECT_FLOAT_EQ(untouched[1].z, 7);
        AvUtilShutdown();
    }
}

// ---- Angles, rays and log lines ----------------------------------------------------------------------

TEST(AvWrapAngle, OneStepIntoRange) {
    const std::pair<float, float> cases[] = {
        {7.0f, 0.7168147f},         {-7.0f, -0.7168147f}, {3.0f, 3.0f}, {-3.0f, -3.0f},
        {10.0f, 3.7168147f}, // one step only
        {3.14159274f, 3.14159274f},
    };
    for (auto [angle, expected] : cases) {
        float value = angle;
        AvWrapAngle(&value);
        EXPECT_NEAR(value, expected, 1e-5f) << angle;
    }
}

struct AvRayCase {
    const char* name;
    MathVec3 origin, direction;
    float distance;
    unsigned hit;
    float result;
};
// A cylinder of radius 1 around (0, 0) from z = -2 (top) down to z = 0 (bottom).
const AvRayCase s_avRayCases[] = {
    {"through the side", {-5, 0, -1}, {1, 0, 0}, 100, 1, 4},
    {"nearer hit already", {-5, 0, -1}, {1, 0, 0}, 3, 0, 3},
    {"beside", {-5, 2, -1}, {1, 0, 0}, 100, 0, 100},
    {"over the top", {-5, 0, -3}, {1, 0, 0}, 100, 0, 100},
    {"under the bottom", {-5, 0, 1}, {1, 0, 0}, 100, 0, 100},
    {"grazing the top then inside", {-5, 0, -3}, {1, 0, 0.25f}, 100, 1, 4},
    {"down through, entering at the side", {-5, 0, -6}, {1, 0, 1}, 100, 1, 4},
    {"behind the origin", {5, 0, -1}, {1, 0, 0}, 100, 0, 100},
    {"from inside", {0, 0, -1}, {1, 0, 0}, 100, 1, 0},
    {"straight down", {0, 0, -5}, {0, 0, 1}, 100, 0, 100},
};

TEST(AvRayCylinderTest, Cases) {
    const AvCylinder cylinder = {0, 0, 1, -2, 0};
    for (const AvRayCase& c : s_avRayCases) {
        SCOPED_TRACE(c.name);
        float distance = c.distance;
        EXPECT_EQ(AvRayCylinderTest(cylinder, c.origin, c.direction, &distance), c.hit);
        EXPECT_FLOAT_EQ(distance, c.result);
    }
}

TEST(AvLogF, FormatsIntoOneCutLine) {
    GrLogCapture log;
    AvLogF(LOG_ERROR, "AvTest: agent %u lacks %s", 17u, "a model");
    EXPECT_EQ(log.Count(LOG_ERROR, "AvTest: agent 17 lacks a model"), 1u);
    const std::string longText(400, 'x');
    AvLogF(LOG_DEBUG, "%s", longText.c_str());
    EXPECT_EQ(log.Count(LOG_DEBUG, std::string(255, 'x').c_str()), 1u);
    EXPECT_EQ(log.Count(LOG_DEBUG, std::string(256, 'x').c_str()), 0u);
}

} // namespace
