// AgentTextFloatTest.cpp: floating texts and numbers over real frames: the glyphs and spline a number is
// built with (a sign and at most five digits), the lifetimes of the two rising-text rows and of a number,
// floaters of one agent pushed alternately left and right, the size by distance, and the curves themselves.
#include "Vq/Ui/Game/Tests/AgentTextTestWorld.h"

#include "Engine/Controls/CtlText.h"

#include <cmath>
#include <climits>

namespace {

class AgentTextFloatTest : public AgentTextTest {
protected:
    uint32_t Number(uint32_t agent, int32_t value, uint32_t kind = 0) {
        const AtNumberCreate create = {agent, kind, 0, 0, 0, 0, 0, 0, 0, value, 0};
        return Make(AtModelNumberFrameProc, &create, AT_CHILD_FLOAT + agent);
    }
    // The glyph of each quad of a number's model, left to right, from its texture cell.
    static std::vector<uint32_t> Glyphs(const AtFloat* floater) {
        std::vector<uint32_t> glyphs;
        const HGrModel model = floater ? ((const AtModelFloat*)floater)->m_model : nullptr;
        if (!model) return glyphs;
        const unsigned count = GrNullModelGetVertices(model, 0, nullptr, 0);
        std::vector<float> v(count * 5);
        GrNullModelGetVertices(model, 0, v.data(), count);
        for (unsigned q = 0; q + 4 <= count; q += 4) {
            const float u = v[q * 5 + 3], vMax = v[q * 5 + 4]; // vertex 0: x0, y 0, at vMax
            glyphs.push_back((uint32_t)std::lround(u / 0.25f) + 4 * ((uint32_t)std::lround(vMax / 0.25f) - 1));
        }
        return glyphs;
    }
    // Runs the clock by seconds in passes of 50 ms.
    void Run(float seconds) {
        for (int ms = (int)std::lround(seconds * 1000); ms > 0; ms -= 50) RunPass((uint32_t)std::min(ms, 50));
    }
};

} // namespace

TEST_F(AgentTextFloatTest, ANumberShowsASignAndAtMostFiveDigitsOnItsSpline) {
    m_world.agents[1].position = WorldAt(500, 300);
    struct Case {
        int32_t value;
        std::vector<uint32_t> glyphs;
        uint32_t spline;
    };
    const Case cases[] = {
        {-125, {10, 1, 2, 5}, 1},
        {7, {11, 7}, 0},
        {0, {0}, 1},
        {99999, {11, 9, 9, 9, 9, 9}, 0},
        {150000, {11, 9, 9, 9, 9, 9}, 0},  // larger magnitudes show the largest that fits
        {INT_MIN, {10, 9, 9, 9, 9, 9}, 1}, // no positive counterpart: still five nines
        {-10, {10, 1, 0}, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        const uint32_t frame = Number(1, c.value);
        const AtFloat* floater = AtFloatFind(frame);
        ASSERT_NE(floater, nullptr);
        EXPECT_EQ(Glyphs(floater), c.glyphs);
        const AtModelFloat* model = (const AtModelFloat*)floater;
        EXPECT_EQ(model->m_spline, c.spline);
        EXPECT_FLOAT_EQ(model->m_width, 16.0f * (float)c.glyphs.size());
        EXPECT_FLOAT_EQ(model->m_height, 52.0f);
        InContext([frame] { FrameDestroy(frame); });
    }
    EXPECT_EQ(AtFloatCount(), 0u);
    EXPECT_TRUE(m_world.errors.empty());
}

TEST_F(AgentTextFloatTest, RisingTextsAndNumbersLiveTheirRowsAndSplinesTime) {
    m_world.agents[2].position = WorldAt(500, 300);
    const std::u16string text = Coded(u"Smite");
    struct Case {
        const char* name;
        uint32_t fast;  // rising text's row; 2: a number
        float lifetime; // seconds
    };
    for (const Case c : {Case{"fast row", 1, 1.25f}, Case{"slow row", 0, 2.0f}, Case{"number", 2, 1.25f}}) {
        SCOPED_TRACE(c.name);
        uint32_t frame;
        if (c.fast == 2) {
            frame = Number(2, 42);
        } else {
            const AtFloatCreate create = {2, 0, text.c_str(), 0xFFFF0000, 0, c.fast};
            frame = Make(AtFloatFrameProc, &create, AT_CHILD_FLOAT + 2);
        }
        m_pack.CompleteDownloads();
        EXPECT_FALSE(FrameIsShown(frame)); // hidden until its first update
        Run(0.1f);
        EXPECT_TRUE(FrameIsShown(frame));
        Run(c.lifetime - 0.2f);
        EXPECT_TRUE(FrameIsValid(frame));
        Run(0.2f);
        RunPass(0);
        EXPECT_FALSE(FrameIsValid(frame));
        EXPECT_EQ(AtFloatCount(), 0u);
    }
    EXPECT_TRUE(m_world.errors.empty());
}

TEST_F(AgentTextFloatTest, FloatersOfOneAgentEndSideBySideAlternatelyLeftAndRight) {
    m_world.agents[3].position = WorldAt(500, 300);
    const uint32_t first = Number(3, 7), second = Number(3, 8), third = Number(3, 9);
    const AtFloat *a = AtFloatFind(first), *b = AtFloatFind(second), *c = AtFloatFind(third);
    ASSERT_TRUE(a && b && c);
    EXPECT_NEAR(b->m_rect.x1 + 10, a->m_rect.x0, 1e-3); // left of the first, 10 units apart
    EXPECT_NEAR(c->m_rect.x0, a->m_rect.x1 + 10, 1e-3); // then right of it
    EXPECT_FLOAT_EQ(b->m_rect.y0, a->m_rect.y0);
    // They keep their sideways places as they rise.
    RunPass(100);
    EXPECT_NEAR(b->m_rect.x1 + 10, a->m_rect.x0, 1e-3);
    EXPECT_GT(a->m_rect.y0, 300.0f);

    // Two rising texts of one agent: the second is pushed aside by 4 units past the first.
    const AtFloatCreate create = {3, 0, nullptr, 0xFFFFFFFF, 0, 1};
    const uint32_t t1 = Make(AtFloatFrameProc, &create, AT_CHILD_FLOAT + 3);
    const uint32_t t2 = Make(AtFloatFrameProc, &create, AT_CHILD_FLOAT + 3);
    const AtFloat *f1 = AtFloatFind(t1), *f2 = AtFloatFind(t2);
    ASSERT_TRUE(f1 && f2);
    EXPECT_FALSE(std::min(f1->m_rect.x1, f2->m_rect.x1) > std::max(f1->m_rect.x0, f2->m_rect.x0) &&
                 std::min(f1->m_rect.y1, f2->m_rect.y1) > std::max(f1->m_rect.y0, f2->m_rect.y0));
}

TEST_F(AgentTextFloatTest, AFarFloaterIsEightTenthsOfItsNearSizeAndNeverBelowHalf) {
    m_world.agents[4].position = {0, 10, 0};
    m_world.floaterPref = 100;
    struct Case {
        MathVec3 eye;
        float distanceFactor;
    };
    const float base = std::min(1 / FrameGetUiScaleFactor(), 1.0f) * 1.5f;
    for (const Case c : {Case{{0, 10, 0}, 1.1f}, Case{{0, 10 + 1732.05f, 0}, 0.8f}, Case{{0, 10 + 10000, 0}, 0.8f}}) {
        m_world.eye = c.eye;
        const uint32_t frame = Number(4, 5);
        const AtModelFloat* model = (const AtModelFloat*)AtFloatFind(frame);
        ASSERT_NE(model, nullptr);
        EXPECT_NEAR(model->m_factor, std::max(base * c.distanceFactor, 0.5f), 1e-3);
        InContext([frame] { FrameDestroy(frame); });
    }
}

TEST(AgentTextCurve, KeysAreHitAndTheEndsHold) {
    const AtKey keys[] = {{0, 1}, {1, 3}, {2, 2}, {2, 5}};
    struct Case {
        unsigned count;
        float t;
        bool cubic;
        float value;
    };
    const Case cases[] = {
        {0, 0.5f, false, 0},   // no keys
        {1, 5, true, 1},       // one key
        {4, -1, true, 1},      // before the first
        {4, 3, true, 5},       // after the last
        {4, 0.5f, false, 2},   // linear halfway
        {4, 1, true, 3},       // on a key
        {3, 0.5f, true, 2.0625f}, // Catmull-Rom, the first key standing in before it and the last after
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.t);
        EXPECT_NEAR(AtCurveEval(keys, c.count, c.t, c.cubic), c.value, 1e-5);
    }
    // The splines: each lasts 1.25 s; a positive number's opacity starts near 0 and ends at 0.
    for (unsigned spline = 0; spline < FLOATER_SPLINES; ++spline) EXPECT_FLOAT_EQ(AtSplineDuration(spline), 1.25f);
    EXPECT_FLOAT_EQ(AtSplineEval(0, 1, 0), 0.001f);
    EXPECT_FLOAT_EQ(AtSplineEval(0, 1, 1.25f), 0.0f);
    EXPECT_FLOAT_EQ(AtSplineEval(1, 0, 0.07879f), 1.230104f);
    EXPECT_NEAR(AtSplineEval(0, 2, 0.625f), (42.102146f + 150) / 2, 1e-3);
}

TEST_F(AgentTextFloatTest, AModelTextIsBuiltWhenItsTextArrivesAndLivesItsSpline) {
    m_world.agents[5].position = WorldAt(500, 300);
    const AtModelTextCreate create = {5, 0, FIXTURE_PAIR, 0xFF00FF00, 0, {}, 0, {}};
    const uint32_t frame = Make(AtModelTextFrameProc, &create, AT_CHILD_FLOAT + 5);
    EXPECT_EQ(AtFloatFind(frame), nullptr); // nothing to show before its text
    Decode();
    const AtModelFloat* floater = (const AtModelFloat*)AtFloatFind(frame);
    ASSERT_NE(floater, nullptr);
    EXPECT_NE(floater->m_model, nullptr);
    EXPECT_EQ(floater->m_spline, 2u);
    EXPECT_GT(floater->m_width, 0.0f);
    Run(1.15f);
    EXPECT_TRUE(FrameIsValid(frame));
    Run(0.25f); // the frames' smoothed time trails the clock by a pass or two after a pass of no time
    RunPass(0);
    EXPECT_FALSE(FrameIsValid(frame));

    // Without a text id: an Error line, nothing shown.
    const AtModelTextCreate none = {5, 0, 0, 0xFF00FF00, 0, {}, 0, {}};
    const uint32_t empty = Make(AtModelTextFrameProc, &none, AT_CHILD_FLOAT + 5);
    Decode();
    EXPECT_FALSE(FrameIsShown(empty));
    EXPECT_EQ(m_world.errors.size(), 1u);
}

TEST_F(AgentTextFloatTest, ASkillsNameAboveANumberIsColouredByItsSource) {
    m_world.agents[6].position = WorldAt(500, 300);
    m_world.agents[20].allegiance = 1;
    m_world.agents[21].allegiance = 3;
    struct Case {
        uint32_t source;
        uint32_t colour;
    };
    for (const Case c : {Case{20, 0xFFFFFF00}, Case{21, 0xFFFF8080}, Case{99, 0xFFFF8080}}) {
        SCOPED_TRACE(c.source);
        const AtNumberCreate create = {6, 0, FIXTURE_PAIR, 0, 0, 0, 7, 2, c.source, -30, 0};
        const uint32_t frame = Make(AtModelNumberFrameProc, &create, AT_CHILD_FLOAT + 6);
        const uint32_t name = FrameGetChild(frame, 2);
        ASSERT_NE(name, 0u);
        EXPECT_EQ(CtlTextGetColor(name), c.colour);
        const AtModelFloat* floater = (const AtModelFloat*)AtFloatFind(frame);
        ASSERT_NE(floater, nullptr);
        EXPECT_EQ(Glyphs(floater), (std::vector<uint32_t>{10, 3, 0}));
        InContext([frame] { FrameDestroy(frame); });
    }
}

TEST_F(AgentTextFloatTest, ASkillIconStandsRightOfTheDigits) {
    m_world.agents[7].position = WorldAt(500, 300);
    const AtNumberCreate create = {7, 0, 0, 0, 0, 0, 42, 1, 0, 250, 0};
    const uint32_t frame = Make(AtModelNumberFrameProc, &create, AT_CHILD_FLOAT + 7);
    const AtModelNumber* number = (const AtModelNumber*)AtFloatFind(frame);
    ASSERT_NE(number, nullptr);
    ASSERT_NE(number->m_model, nullptr);
    GrNullModelInfo info = {};
    GrNullModelGetInfo(number->m_model, &info);
    EXPECT_EQ(info.submodels, 2u);
    EXPECT_FLOAT_EQ(number->m_width, 16.0f * 4 + 42); // "+250" and the icon
    ASSERT_EQ(m_world.icons.size(), 1u);
    EXPECT_EQ(m_world.icons[0].second, 42u);
    EXPECT_EQ((unsigned)number->m_skillImage, m_world.icons[0].first);
    // The icon's quad: 32 wide, 10 right of the digits' end.
    float v[4 * 5];
    ASSERT_EQ(GrNullModelGetVertices(number->m_model, 1, v, 4), 4u);
    EXPECT_FLOAT_EQ(v[0], 16.0f * 4 - 8 * 4 + 10);
    EXPECT_FLOAT_EQ(v[5] - v[0], 32.0f);
    InContext([frame] { FrameDestroy(frame); });
    // A number without display mode 1 composes no icon.
    const AtNumberCreate plain = {7, 0, 0, 0, 0, 0, 42, 0, 0, 250, 0};
    const uint32_t second = Make(AtModelNumberFrameProc, &plain, AT_CHILD_FLOAT + 7);
    EXPECT_EQ(m_world.icons.size(), 1u);
    EXPECT_EQ(((const AtModelNumber*)AtFloatFind(second))->m_skillImage, -1);
}

TEST_F(AgentTextFloatTest, TheDefaultTextStyleWordKeepsTheFramesOwnStyle) {
    // The style word comes with the message; the toolkit's "default" value must not reach it.
    m_world.agents[8].position = WorldAt(500, 300);
    const AtFloatCreate rising = {8, 0, nullptr, 0xFFFFFFFF, 0xFFFFFFFF, 1};
    const AtNumberCreate number = {8, 0, FIXTURE_PAIR, 0, 0xFFFFFFFF, 0, 7, 2, 0, 12, 0};
    const AtModelTextCreate text = {8, 0, FIXTURE_PAIR, 0xFFFFFFFF, 0xFFFFFFFF, {}, 0, {}};
    const uint32_t frames[] = {Make(AtFloatFrameProc, &rising, AT_CHILD_FLOAT + 8),
                               Make(AtModelNumberFrameProc, &number, AT_CHILD_FLOAT + 8),
                               Make(AtModelTextFrameProc, &text, AT_CHILD_FLOAT + 8)};
    Decode();
    for (const uint32_t frame : frames) EXPECT_NE(AtFloatFind(frame), nullptr);
}
