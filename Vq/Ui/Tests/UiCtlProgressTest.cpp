// UiCtlProgressTest.cpp: the game's progress bars on the recording back end with one-colour art: the
// building blocks (the three-slice fill's quads and texture columns, the placeholder, the rate arrows'
// places, the smoothstep and the colour fade), the stat bar's fill sources, cross-fade, low maximum, border,
// text, arrows and marks, the action bar's skins and pulse, the tinted bar's colour fades and the flat bar's
// geometry and flash, each driven on the fake clock.
#include "Vq/Ui/Controls/UiCtlProgress.h"

#include "Engine/Gr/GrTexture.h"
#include "Vq/Const/ConstChar.h"
#include "Vq/Const/ConstImage.h"
#include "Vq/Ui/Tests/UiArtTest.h"

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Every art file the bars name, at its size.
constexpr UiArtTestFile UI_PROGRESS_TEST_ARTS[] = {
    {205419, 256, 16}, {205420, 256, 16}, {205421, 256, 16}, {205422, 256, 16}, {205423, 32, 32},
    {205424, 32, 32},  {205425, 32, 32},  {205426, 16, 16},  {205427, 16, 16},  {205428, 16, 16},
    {205429, 16, 16},  {205430, 16, 16},  {205431, 16, 16},  {205432, 16, 16},  {205433, 16, 16},
    {205434, 16, 16},  {205435, 16, 16},  {205436, 16, 16},  {205437, 32, 32},  {205438, 16, 16},
    {205439, 16, 16},  {205440, 16, 16},  {205441, 16, 16},  {382133, 32, 32},  {382134, 32, 32},
    {31522, 32, 16},   {198581, 16, 16},  {198582, 16, 16},  {198583, 16, 16},
};
constexpr uint32_t UI_PROGRESS_TEST_TEAM_ART = 205435;
constexpr uint32_t UI_PROGRESS_TEST_MAGENTA = 0xFFFF00FF;

class UiCtlProgressTest : public UiArtTest {
protected:
    UiCtlProgressTest() : UiArtTest(UI_PROGRESS_TEST_ARTS) {}
    void SetUp() override {
        UiArtTest::SetUp();
        // Why: with no frame left the toolkit unregisters every class; the bars live under a frame that
        // stays.
        m_parent = Create();
        FrameSetRect(m_parent, {0, 0}, {1024, 768});
    }

    // A bar of proc at (100, 100) of size with its maximum and value, laid out and drawn.
    uint32_t Bar(FrameProc proc, uint32_t style = 0, MathVec2 size = {104, 20}, uint32_t value = 50,
                 uint32_t maximum = 100) {
        uint32_t frameId = 0;
        InContext([&] {
            frameId = FrameCreate(m_parent, style, 0, proc, 0, nullptr);
            CtlProgressSetMax(frameId, maximum);
            CtlProgressSetCurrent(frameId, value);
        });
        FrameSetRect(frameId, {100, 100}, size);
        Settle();
        return frameId;
    }
    // Passes enough for the art to load and the image lists to take it.
    void Settle() {
        for (unsigned i = 0; i < 4; ++i) Pass(16);
    }
    void Send(uint32_t frameId, unsigned msgId, uintptr_t msg) {
        InContext([&] { FrameSendMsg(frameId, msgId, msg, nullptr); });
    }
    // Passes of ms milliseconds until seconds have gone by on the fake clock.
    void Run(float seconds, uint32_t ms = 10) {
        for (unsigned t = 0; t + ms / 2 < (unsigned)std::lround(seconds * 1000); t += ms) Pass(ms);
    }
    unsigned Count(uint32_t frameId, unsigned layer) const {
        const TArray<HGrModel>* models = LayerModels(frameId, layer);
        return models ? models->Count() : 0;
    }
    // The colour a fill model's page shows (its image fills the page).
    static uint32_t FillTexel(HGrModel model) { return GrNullModelTexel(model, 0, 0, 0); }

    uint32_t m_parent = 0;
};

// ---- Building blocks ----

TEST_F(UiCtlProgressTest, SmoothStepAndColourFade) {
    const struct {
        float a, b, want;
    } steps[] = {{0.2f, 0.2f, 0},         {0, 0.2f, 1}, {0.1f, 0.2f, 0.5f},
                 {0.05f, 0.2f, 0.84375f}, {0.3f, 0, 1}, {0.3f, -1, 1}};
    for (const auto& s : steps)
        EXPECT_NEAR(UiCtlProgressSmoothStep(s.a, s.b), s.want, 1e-5f) << s.a << " " << s.b;

    const struct {
        float left;
        uint32_t from, to, want;
    } fades[] = {
        {0, 0xFF000000, 0xFFFFFFFF, 0xFFFFFFFF},     // done: the new colour
        {0.5f, 0xFF000000, 0xFFFFFFFF, 0xFF000000},  // just set: the old colour
        {0.25f, 0x00000000, 0xFFFFFFFF, 0x7F7F7F7F}, // halfway up: 127.5 truncated
        {0.25f, 0xFFFFFFFF, 0x00000000, 0x7F7F7F7F}, // halfway down: 127.5 truncated, not rounded to 128
        {0.25f, 0xFF102030, 0xFF102030, 0xFF102030}, // no change
    };
    for (const auto& f : fades) EXPECT_EQ(UiCtlProgressBlendColor(f.left, f.from, f.to), f.want) << f.left;
}

TEST_F(UiCtlProgressTest, ThreeSliceFillQuadsAndColumns) {
    const uint32_t white = 0xFFFFFFFF;
    HGrMaterial material = GrMaterialCreateColorEx(&white, 0x20003e0, 0);
    const UiCtlProgressFillSource source = {material, 0, 0, 1, 1, 16, 16, 5, 4};
    struct Case {
        const char* what;
        MathRect rect;
        uint32_t value, maximum;
        std::vector<float> xs, us; // the edges' x and u, left to right
    };
    const Case cases[] = {
        // p = round(10 + 101 * 0.5) = 61 (half away from zero); head 55..73 of the 16-pixel image.
        {"half", {10, 0, 110, 16}, 50, 100, {10, 55, 73, 110}, {0, 0, 1, 1}},
        // The head starts left of x0: no body, the head's first 6 columns cut off.
        {"empty", {10, 0, 110, 16}, 0, 100, {10, 22, 110}, {6.0f / 16, 1, 1}},
        {"maximum 0 is empty", {10, 0, 110, 16}, 7, 0, {10, 22, 110}, {6.0f / 16, 1, 1}},
        // p = 111: the head 105..123 clamped at x1, no tail.
        {"full", {10, 0, 110, 16}, 100, 100, {10, 105, 110}, {0, 0, 1 - 13.0f / 16}},
        // A bar narrower than the head: neither body nor tail.
        {"narrow", {0, 0, 10, 16}, 5, 10, {0, 10}, {0, 0.5f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HGrModel model = UiCtlProgressBuildFill(c.rect, source, c.value, c.maximum);
        const std::vector<float> v = Vertices(model, 0);
        ASSERT_EQ(v.size(), c.xs.size() * 2 * 5);
        EXPECT_EQ(GrNullModelGetIndices(model, 0, nullptr, 0), (c.xs.size() - 1) * 6);
        for (size_t e = 0; e < c.xs.size(); ++e)
            for (unsigned k = 0; k < 2; ++k) {
                const float* p = &v[(2 * e + k) * 5];
                EXPECT_FLOAT_EQ(p[0], c.xs[e]) << "edge " << e;
                EXPECT_NEAR(p[3], c.us[e], 1e-5f) << "edge " << e;
                // The image's top row at the top edge: y1 takes vMin.
                EXPECT_FLOAT_EQ(p[4], p[1] == c.rect.y1 ? 0.0f : 1.0f);
            }
        EXPECT_EQ(Info(model).category, 6u);
        HandleClose(model);
    }
    HandleClose(material);
}

TEST_F(UiCtlProgressTest, PlaceholderSplitsAtTheFraction) {
    const struct {
        uint32_t value, maximum;
        float split;
    } cases[] = {{25, 100, 35}, {0, 0, 10}, {100, 100, 110}};
    for (const auto& c : cases) {
        HGrModel model = UiCtlProgressBuildPlaceholder({10, 0, 110, 16}, c.value, c.maximum);
        ASSERT_EQ(Info(model).submodels, 2u);
        EXPECT_EQ(GrNullModelTexel(model, 0, 0, 0), GrNullColorTexel(UI_PROGRESS_TEST_MAGENTA));
        EXPECT_EQ(GrNullModelTexel(model, 1, 0, 0), GrNullColorTexel(0xFF800080));
        const std::vector<float> filled = Vertices(model, 0), rest = Vertices(model, 1);
        EXPECT_FLOAT_EQ(filled[0], 10);
        EXPECT_FLOAT_EQ(filled[10], c.split);
        EXPECT_FLOAT_EQ(rest[0], c.split);
        EXPECT_FLOAT_EQ(rest[10], 110);
        HandleClose(model);
    }
}

// Arrows of height 16 are 10 wide; the rect is 0..200 around cx 100.
TEST_F(UiCtlProgressTest, RateArrowsPlaces) {
    struct Case {
        const char* what;
        MathRect rect;
        int32_t arrows;
        float textWidth;
        std::vector<float> lefts;
    };
    const Case cases[] = {
        {"+3 beside a text of 40: from cx + 20 + w", {0, 0, 200, 16}, 3, 40, {130, 140, 150}},
        {"+3 near the right edge: four widths from it", {0, 0, 130, 16}, 3, 40, {90, 100, 110}},
        {"-2 without text: ends at cx - 1.5w", {0, 0, 200, 16}, -2, 0, {75, 65}},
        {"-2 near the left edge: three widths from it", {0, 0, 60, 16}, -2, 0, {20, 10}},
        {"+9 stops at the first arrow that leaves the rect", {0, 0, 60, 16}, 9, 0, {}},
        {"+2 in a rect of room for one more: both fit", {0, 0, 60, 16}, 2, 0, {30, 40}},
    };
    UiCtlProgressAcquireRateArrows();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t frameId = Box(m_parent, 10, 10, 400, 40);
        TArray<HGrModel> made;
        On(frameId, FRAME_MSG_CONTENT, [&](const FrameMsgHdr*, uintptr_t msg, void*) {
            if (((const FrameMsgContent*)msg)->layerMask & (1u << 6))
                UiCtlProgressAddRateArrows({frameId, 6, c.rect, c.arrows, 16, c.textWidth, &made});
            return 0;
        });
        Settle();
        std::vector<float> lefts;
        for (unsigned i = 0; i < made.Count(); ++i) {
            const MathRect r = Bounds(made[i]);
            lefts.push_back(r.x0);
            EXPECT_FLOAT_EQ(r.x1 - r.x0, 10);
            EXPECT_FLOAT_EQ(r.y0, 0);
            EXPECT_FLOAT_EQ(r.y1, 16);
            EXPECT_EQ(ArtOf(made[i]), 31522u);
            HandleClose(made[i]);
        }
        EXPECT_EQ(lefts, c.lefts);
        EXPECT_EQ(Count(frameId, 6), c.lefts.size());
        On(frameId, FRAME_MSG_CONTENT, nullptr);
        FrameDestroy(frameId);
    }
    UiCtlProgressReleaseRateArrows();
}

// ---- The stat bar ----

TEST_F(UiCtlProgressTest, StatSkinAndColourChooseTheFill) {
    struct Case {
        unsigned skin, colour;
        uint32_t art; // 0: the placeholder
    };
    const Case cases[] = {
        {0, 8, 205426}, {6, 8, 205432}, {7, 8, 205434}, {8, 8, 205436}, {9, 8, 0}, {3, 2, 0}, {9, 4, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::to_string(c.skin) + "/" + std::to_string(c.colour));
        const uint32_t bar = Bar(UiCtlProgressStatProc);
        Send(bar, UI_CTL_PROGRESS_STAT_MSG_SET_COLOR_ID, c.colour);
        Send(bar, UI_CTL_PROGRESS_STAT_MSG_SET_SKIN, c.skin);
        Settle();
        ASSERT_EQ(Count(bar, 4), 1u);
        HGrModel fill = LayerModel(bar, 4);
        if (c.art)
            EXPECT_EQ(ArtOf(fill), c.art);
        else
            EXPECT_EQ(GrNullModelTexel(fill, 0, 0, 0), GrNullColorTexel(UI_PROGRESS_TEST_MAGENTA));
        FrameDestroy(bar);
    }
}

// The colour table's tints as its loader takes them: a hue of its own for each colour id while it lives, the
// placeholder rows (no change) again afterwards.
class CUiProgressTestTints {
public:
    CUiProgressTestTints() { Load(true); }
    ~CUiProgressTestTints() { Load(false); }

private:
    static void Load(bool distinct) {
        const ConstTableList list = ConstCharTables();
        for (unsigned t = 0; t < list.count; ++t) {
            const ConstTable& table = list.tables[t];
            if (strcmp(table.name, "colour tints") != 0) continue;
            TArray<uint8_t> rows;
            ConstWriter writer(&rows);
            if (!distinct) table.writePlaceholder(writer);
            for (unsigned i = 0; distinct && i < table.count; ++i)
                for (float f : {0.0f, 1.0f, 0.8f * (float)(i + 1), 1.0f, 1.0f}) writer.F32(f);
            ConstReader reader(rows.Ptr(), rows.Count());
            EXPECT_TRUE(table.read(reader));
            table.commit();
        }
    }
};

// The team-health image tinted as the colour table says; colour 0 takes colour 7's tint.
TEST_F(UiCtlProgressTest, StatTeamColoursTintTheTeamImage) {
    const CUiProgressTestTints tints;
    const auto expected = [&](unsigned colorId) {
        HGrTexture art = GrTextureCreateFromFile(CGrTestFiles::IdPath(UI_PROGRESS_TEST_TEAM_ART).c_str(),
                                                 48 | GR_TEXTURE_ENABLE_MODIFICATION);
        const ConstColorTint t = ConstColorGetTint(colorId);
        GrTextureAdjustColor(art, t.brightness, t.contrast, t.hue, t.saturation, t.lightness);
        GrTextureComplete(art);
        const uint32_t texel = GrNullTextureTexel(art, 0, 0);
        HandleClose(art);
        return texel;
    };
    uint32_t shown[8];
    for (unsigned colour = 0; colour < 8; ++colour) {
        SCOPED_TRACE(colour);
        const uint32_t bar = Bar(UiCtlProgressStatProc);
        Send(bar, UI_CTL_PROGRESS_STAT_MSG_SET_COLOR_ID, colour);
        Send(bar, UI_CTL_PROGRESS_STAT_MSG_SET_SKIN, 5);
        Settle();
        shown[colour] = FillTexel(LayerModel(bar, 4));
        EXPECT_EQ(shown[colour], expected(colour ? colour : 7));
        EXPECT_NE(ArtOf(LayerModel(bar, 4)), 205431u); // not skin 5's own image
        FrameDestroy(bar);
    }
    EXPECT_EQ(shown[0], shown[7]);
    for (unsigned colour = 2; colour < 8; ++colour) EXPECT_NE(shown[colour], shown[colour - 1]) << colour;
}

TEST_F(UiCtlProgressTest, StatMaximumZeroAndFullValue) {
    const uint32_t empty = Bar(UiCtlProgressStatProc, 0, {104, 20}, 30, 0);
    Send(empty, UI_CTL_PROGRESS_STAT_MSG_SET_SKIN, 0);
    Settle();
    // Client 0..100: the head starts 6 left of x0, so only head and tail remain.
    std::vector<float> v = Vertices(LayerModel(empty, 4), 0);
    ASSERT_EQ(v.size(), 6u * 5);
    EXPECT_FLOAT_EQ(v[0], 0);
    EXPECT_FLOAT_EQ(v[10], 12);

    const uint32_t full = Bar(UiCtlProgressStatProc, 0, {104, 20}, 100, 100);
    Send(full, UI_CTL_PROGRESS_STAT_MSG_SET_SKIN, 0);
    Settle();
    v = Vertices(LayerModel(full, 4), 0);
    ASSERT_EQ(v.size(), 6u * 5); // body and head: no tail
    EXPECT_FLOAT_EQ(v[25], 100); // the head clamped at x1
}

TEST_F(UiCtlProgressTest, StatCrossFadeBetweenSkins) {
    const uint32_t bar = Bar(UiCtlProgressStatProc);
    Send(bar, UI_CTL_PROGRESS_STAT_MSG_SET_SKIN, 1);
    Settle();
    EXPECT_EQ(Count(bar, 5), 0u); // from none: at once
    Send(bar, UI_CTL_PROGRESS_STAT_MSG_SET_SKIN, 2);
    Pass(16);
    EXPECT_EQ(LayerArts(bar, 4), std::vector<uint32_t>({205428}));
    ASSERT_EQ(LayerArts(bar, 5), std::vector<uint32_t>({205427}));
    EXPECT_NEAR((int)Info(LayerModel(bar, 5)).alpha, 250, 2); // 0.016 s into the fade of 0.2 s
    Pass(84);                                                 // half the fade: the old fill half gone
    EXPECT_NEAR((int)Info(LayerModel(bar, 5)).alpha, 128, 1);
    Pass(100);
    EXPECT_EQ(Count(bar, 5), 0u);
    EXPECT_EQ(LayerArts(bar, 4), std::vector<uint32_t>({205428}));
    // To none: at once, the placeholder.
    Send(bar, UI_CTL_PROGRESS_STAT_MSG_SET_SKIN, 9);
    Pass(16);
    EXPECT_EQ(Count(bar, 5), 0u);
}

TEST_F(UiCtlProgressTest, StatDimmedBarSwitchesAtOnceAtAlpha60) {
    const uint32_t bar = Bar(UiCtlProgressStatProc, UI_CTL_PROGRESS_STYLE_DIM | CTL_PROGRESS_STYLE_PERCENT);
    Send(bar, UI_CTL_PROGRESS_STAT_MSG_SET_SKIN, 1);
    Send(bar, UI_CTL_PROGRESS_STAT_MSG_SET_RATE, 2);
    Settle();
    Send(bar, UI_CTL_PROGRESS_STAT_MSG_SET_SKIN, 2);
    Pass(16);
    EXPECT_EQ(Count(bar, 5), 0u);
    EXPECT_EQ(LayerArts(bar, 4), std::vector<uint32_t>({205428}));
    for (unsigned layer : {4u, 6u, 8u}) {
        ASSERT_GT(Count(bar, layer), 0u) << layer;
        for (unsigned i = 0; i < Count(bar, layer); ++i)
            EXPECT_EQ(Info((*LayerModels(bar, layer))[i]).alpha, 60u) << layer;
    }
}

TEST_F(UiCtlProgressTest, StatLowMaximumReplacesTheCrossFade) {
    const uint32_t bar = Bar(UiCtlProgressStatProc);
    Send(bar, UI_CTL_PROGRESS_STAT_MSG_SET_SKIN, 1);
    Settle();
    Send(bar, UI_CTL_PROGRESS_STAT_MSG_SET_LOW_MAX, 40);
    Send(bar, UI_CTL_PROGRESS_STAT_MSG_SET_SKIN, 2);
    Pass(16);
    EXPECT_EQ(LayerArts(bar, 5), std::vector<uint32_t>({205433}));
    // The low maximum's fill: p = round(0 + 101 * 0.4) = 40, its head 34..52.
    EXPECT_FLOAT_EQ(Vertices(LayerModel(bar, 5), 0)[10], 34);
    Send(bar, UI_CTL_PROGRESS_STAT_MSG_SET_LOW_MAX, 100);
    Pass(16);
    EXPECT_EQ(LayerArts(bar, 5), std::vector<uint32_t>({205427})); // the fade still runs
    Send(bar, UI_CTL_PROGRESS_STAT_MSG_SET_LOW_MAX, 0xFFFFFFFF);
    Run(0.3f);
    EXPECT_EQ(Count(bar, 5), 0u);
}

TEST_F(UiCtlProgressTest, StatBorderByStyle) {
    const struct {
        const char* what;
        uint32_t style;
        uint32_t art;
        MathRect bounds; // around the client rect 0..100 x 0..16 (insets 2), or 0..104 x 0..20 (none)
    } cases[] = {
        {"small", 0, 205438, {-2, -2, 102, 18}},
        {"large", UI_CTL_PROGRESS_STYLE_LARGE_BORDER, 205437, {-7, -2, 111, 22}},
        {"large open right",
         UI_CTL_PROGRESS_STYLE_LARGE_BORDER | UI_CTL_PROGRESS_STYLE_OPEN_RIGHT,
         382133,
         {-7, -2, 104, 22}},
        {"large open left",
         UI_CTL_PROGRESS_STYLE_LARGE_BORDER | UI_CTL_PROGRESS_STYLE_OPEN_LEFT,
         382134,
         {0, -2, 111, 22}},
        {"large open both",
         UI_CTL_PROGRESS_STYLE_LARGE_BORDER | UI_CTL_PROGRESS_STYLE_OPEN_LEFT |
             UI_CTL_PROGRESS_STYLE_OPEN_RIGHT,
         382134,
         {0, -2, 104, 22}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t bar = Bar(UiCtlProgressStatProc, c.style);
        EXPECT_EQ(LayerArts(bar, 6), std::vector<uint32_t>({c.art}));
        EXPECT_UI_ART_RECT(Bounds(LayerModel(bar, 6)), c.bounds.x0, c.bounds.y0, c.bounds.x1, c.bounds.y1);
        FrameDestroy(bar);
    }
}

TEST_F(UiCtlProgressTest, StatMarks) {
    const uint32_t bar = Bar(UiCtlProgressStatProc);
    EXPECT_EQ(Count(bar, 9), 0u);
    const struct {
        unsigned msgId;
        uintptr_t on;
        uint32_t art;
    } steps[] = {
        {UI_CTL_PROGRESS_STAT_MSG_SET_MARK, 1, 205439},
        {UI_CTL_PROGRESS_STAT_MSG_SET_MARK_ALT, 7, 205441},
        {UI_CTL_PROGRESS_STAT_MSG_SET_MARK, 0, 205440},
        {UI_CTL_PROGRESS_STAT_MSG_SET_MARK_ALT, 0, 0},
    };
    for (const auto& s : steps) {
        Send(bar, s.msgId, s.on);
        Pass(16);
        EXPECT_EQ(LayerArts(bar, 9), s.art ? std::vector<uint32_t>({s.art}) : std::vector<uint32_t>());
    }
}

TEST_F(UiCtlProgressTest, StatTextAndArrows) {
    // Client 100 x 16, text height h: arrows h * 10 / 16 wide, right of the text.
    const uint32_t bar = Bar(UiCtlProgressStatProc, CTL_PROGRESS_STYLE_FRACTION, {204, 20}, 100, 100);
    const float h = FrameGetTextHeight(bar), w = h * 10 / 16;
    ASSERT_GT(h, 0);
    ASSERT_LE(0.7f * h, 16);
    Send(bar, UI_CTL_PROGRESS_STAT_MSG_SET_RATE, 1);
    Pass(16);
    const std::vector<HGrModel> texts = LayerOthers(bar, 8);
    ASSERT_EQ(texts.size(), 1u); // "100 / 100"
    std::vector<uint32_t> arts = LayerArts(bar, 8);
    ASSERT_EQ(arts.back(), 31522u);
    const float arrowLeft = Bounds((*LayerModels(bar, 8))[Count(bar, 8) - 1]).x0;
    EXPECT_GT(arrowLeft, 100 + w);

    // A shorter text: the widest text holds the arrows where they were.
    InContext([&] { CtlProgressSetCurrent(bar, 1); });
    Pass(16);
    EXPECT_FLOAT_EQ(Bounds((*LayerModels(bar, 8))[Count(bar, 8) - 1]).x0, arrowLeft);

    // A bar lower than 0.7 text heights: no text, the arrows as without one.
    const uint32_t low = Bar(UiCtlProgressStatProc, CTL_PROGRESS_STYLE_FRACTION, {204, 4 + 0.5f * h}, 1, 100);
    Send(low, UI_CTL_PROGRESS_STAT_MSG_SET_RATE, (uintptr_t)(int32_t)-1);
    Pass(16);
    EXPECT_TRUE(LayerOthers(low, 8).empty());
    ASSERT_EQ(LayerArts(low, 8), std::vector<uint32_t>({31522u}));
    EXPECT_NEAR(Bounds(LayerModel(low, 8)).x1, FrameRoundToPixels(100 - 1.5f * w), 1.0f);
}

TEST_F(UiCtlProgressTest, StatInsetsAndMeasure) {
    const uint32_t small = Bar(UiCtlProgressStatProc),
                   large = Bar(UiCtlProgressStatProc, UI_CTL_PROGRESS_STYLE_LARGE_BORDER);
    MathRect insets;
    FrameGetInsets(&insets, small);
    EXPECT_UI_ART_RECT(insets, 2, 2, 2, 2);
    FrameGetInsets(&insets, large);
    EXPECT_UI_ART_RECT(insets, 0, 0, 0, 0);
    MathVec2 size;
    FrameMeasure(&size, large, {300, 0});
    EXPECT_FLOAT_EQ(size.x, 300);
    EXPECT_FLOAT_EQ(size.y, FrameGetTextHeight(large) + 2);
}

TEST_F(UiCtlProgressTest, StatVerticalBarIsTurned) {
    const uint32_t bar = Bar(UiCtlProgressStatProc, 0, {20, 104});
    Send(bar, UI_CTL_PROGRESS_STAT_MSG_SET_SKIN, 0);
    Pass(16);
    const GrMatrix& m = Info(LayerModel(bar, 4)).world;
    // Built along x, turned so that it grows up the bar.
    EXPECT_FLOAT_EQ(m.m[0][1], -1);
    EXPECT_FLOAT_EQ(m.m[1][0], 1);
}

// ---- The action bar ----

TEST_F(UiCtlProgressTest, ActionSkinsCrossFade) {
    const uint32_t bar = Bar(UiCtlProgressActionProc, 0, {308, 20});
    EXPECT_EQ(GrNullModelTexel(LayerModel(bar, 4), 0, 0, 0), GrNullColorTexel(UI_PROGRESS_TEST_MAGENTA));
    EXPECT_EQ(LayerArts(bar, 8), std::vector<uint32_t>({205424}));
    Send(bar, UI_CTL_PROGRESS_ACTION_MSG_SET_SKIN, 0); // from none: at once
    Pass(16);
    EXPECT_EQ(LayerArts(bar, 4), std::vector<uint32_t>({205419}));
    EXPECT_EQ(Count(bar, 5), 0u);
    // The same skin again: not even a redraw.
    HGrModel before = LayerModel(bar, 4);
    Send(bar, UI_CTL_PROGRESS_ACTION_MSG_SET_SKIN, 0);
    Pass(16);
    EXPECT_EQ(LayerModel(bar, 4), before);

    Send(bar, UI_CTL_PROGRESS_ACTION_MSG_SET_SKIN, 3);
    Pass(16);
    EXPECT_EQ(LayerArts(bar, 4), std::vector<uint32_t>({205422}));
    ASSERT_EQ(LayerArts(bar, 5), std::vector<uint32_t>({205419}));
    Pass(134); // half the fade of 0.3 s
    EXPECT_NEAR((int)Info(LayerModel(bar, 5)).alpha, 128, 1);
    Pass(150);
    EXPECT_EQ(Count(bar, 5), 0u);
    Send(bar, UI_CTL_PROGRESS_ACTION_MSG_SET_SKIN, 4); // to none: at once
    Pass(16);
    EXPECT_EQ(Count(bar, 5), 0u);
}

TEST_F(UiCtlProgressTest, ActionPulseBrightensThenFades) {
    const uint32_t bar = Bar(UiCtlProgressActionProc, 0, {308, 20});
    Send(bar, UI_CTL_PROGRESS_ACTION_MSG_PULSE, 0);
    Pass(16);
    ASSERT_EQ(LayerArts(bar, 9), std::vector<uint32_t>({205423}));
    EXPECT_LE(Info(LayerModel(bar, 9)).alpha, 5u); // 0.016 s in
    GrNullMaterialInfo material;
    GrNullModelGetMaterial(LayerModel(bar, 9), 0, &material);
    EXPECT_EQ(material.operations[0], 4u);
    const struct {
        uint32_t ms;
        unsigned alpha;
    } steps[] = {
        {84, 128},  // halfway up
        {100, 255}, // at 0.2 s its brightest
        {500, 128}, // halfway down
        {490, 0},   // 1.19 s: all but gone
    };
    for (const auto& s : steps) {
        Pass(s.ms);
        ASSERT_EQ(Count(bar, 9), 1u);
        EXPECT_NEAR((int)Info(LayerModel(bar, 9)).alpha, (int)s.alpha, 1);
    }
    Pass(16);
    EXPECT_EQ(Count(bar, 9), 0u); // gone at 1.2 s

    // A second pulse during a pulse restarts it with its own kind.
    Send(bar, UI_CTL_PROGRESS_ACTION_MSG_PULSE, 0);
    Pass(16);
    Pass(200);
    Send(bar, UI_CTL_PROGRESS_ACTION_MSG_PULSE_ALT, 0);
    Pass(16);
    EXPECT_EQ(LayerArts(bar, 9), std::vector<uint32_t>({205425}));
    EXPECT_LE(Info(LayerModel(bar, 9)).alpha, 5u);
    Run(1.1f);
    EXPECT_EQ(Count(bar, 9), 1u);
    Run(0.1f);
    Pass(16);
    EXPECT_EQ(Count(bar, 9), 0u);
}

TEST_F(UiCtlProgressTest, ActionTextNeedsAHorizontalBarHighEnough) {
    const uint32_t probe = Bar(UiCtlProgressActionProc, CTL_PROGRESS_STYLE_PERCENT, {308, 20});
    const float h = FrameGetTextHeight(probe);
    EXPECT_EQ(LayerOthers(probe, 6).size(), 1u);
    const struct {
        const char* what;
        MathVec2 size;
        size_t lines;
    } cases[] = {
        {"0.75 text heights", {308, 4 + 0.75f * h}, 1},
        {"half a text height", {308, 4 + 0.5f * h}, 0},
        {"vertical", {20, 308}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t bar = Bar(UiCtlProgressActionProc, CTL_PROGRESS_STYLE_PERCENT, c.size);
        EXPECT_EQ(LayerOthers(bar, 6).size(), c.lines);
        FrameDestroy(bar);
    }
}

TEST_F(UiCtlProgressTest, ActionAppliesItsOwnOpacity) {
    const uint32_t bar = Bar(UiCtlProgressActionProc, 0, {308, 20});
    FrameSetOpacity(bar, 0.5f);
    Pass(16);
    for (unsigned layer : {4u, 8u}) EXPECT_EQ(Info(LayerModel(bar, layer)).alpha, 128u) << layer;
    MathRect insets;
    FrameGetInsets(&insets, bar);
    EXPECT_UI_ART_RECT(insets, 4, 2, 4, 2);
}

// ---- The tinted bar ----

TEST_F(UiCtlProgressTest, TintedColoursFadeWithoutJumps) {
    const uint32_t bar = Bar(UiCtlProgressTintedProc, 0, {104, 20});
    ASSERT_EQ(LayerArts(bar, 4), std::vector<uint32_t>({198581}));
    EXPECT_EQ(LayerArts(bar, 5), std::vector<uint32_t>({198582}));
    EXPECT_EQ(LayerArts(bar, 8), std::vector<uint32_t>({198583}));
    EXPECT_UI_ART_RECT(Bounds(LayerModel(bar, 8)), -3, -3, 103, 19);
    EXPECT_EQ(Tint(LayerModel(bar, 4)), 0xFFFFFFFFu);

    const uint32_t red = 0xFFFF0000, blue = 0xFF0000FF;
    Send(bar, UI_CTL_PROGRESS_TINTED_MSG_SET_FILL_COLOR, (uintptr_t)&red);
    Send(bar, UI_CTL_PROGRESS_TINTED_MSG_SET_BORDER_COLOR, (uintptr_t)&blue);
    Pass(250);
    const uint32_t halfway = Tint(LayerModel(bar, 4));
    EXPECT_EQ(halfway, UiCtlProgressBlendColor(0.25f, 0xFFFFFFFF, red));
    EXPECT_EQ(Tint(LayerModel(bar, 8)), UiCtlProgressBlendColor(0.25f, 0xFFFFFFFF, blue));
    EXPECT_EQ(Tint(LayerModel(bar, 5)), 0xFFFFFFFFu); // the marker stays as it is

    // A second colour within the fade starts from the colour shown.
    Send(bar, UI_CTL_PROGRESS_TINTED_MSG_SET_FILL_COLOR, (uintptr_t)&blue);
    Pass(250);
    EXPECT_EQ(Tint(LayerModel(bar, 4)), UiCtlProgressBlendColor(0.25f, halfway, blue));
    Pass(250);
    EXPECT_EQ(Tint(LayerModel(bar, 4)), blue);
    // A value change rebuilds the fill in the colour it has.
    InContext([&] { CtlProgressSetCurrent(bar, 80); });
    Pass(16);
    EXPECT_EQ(Tint(LayerModel(bar, 4)), blue);

    Send(bar, UI_CTL_PROGRESS_TINTED_MSG_SET_RATE, 2);
    Pass(16);
    EXPECT_EQ(LayerArts(bar, 6), std::vector<uint32_t>({31522u, 31522u}));
}

// ---- The flat bar ----

struct UiFlatTestGeometry {
    float x, y, width, height;
};
UiFlatTestGeometry UiFlatTestPlace(const GrNullModelInfo& info) {
    return {info.world.m[0][3], info.world.m[1][3], info.world.m[0][0], info.world.m[1][1]};
}

TEST_F(UiCtlProgressTest, FlatGeometry) {
    const float p = FrameGetPixelSize();
    const struct {
        uint32_t value;
        float width; // of the foreground
    } cases[] = {{0, 0.001f * p}, {100, 98 * p}, {50, 49 * p}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value);
        const uint32_t bar = Bar(UiCtlProgressFlatProc, 0, {100 * p, 6 * p}, c.value, 100);
        ASSERT_EQ(Count(bar, 0), 1u);
        ASSERT_EQ(Count(bar, 1), 1u);
        const UiFlatTestGeometry back = UiFlatTestPlace(Info(LayerModel(bar, 0)));
        const UiFlatTestGeometry fore = UiFlatTestPlace(Info(LayerModel(bar, 1)));
        EXPECT_FLOAT_EQ(back.width, 100 * p);
        EXPECT_FLOAT_EQ(back.height, 6 * p);
        EXPECT_FLOAT_EQ(fore.x, p);
        EXPECT_FLOAT_EQ(fore.y, p);
        EXPECT_FLOAT_EQ(fore.width, c.width);
        EXPECT_FLOAT_EQ(fore.height, 4 * p);
        FrameDestroy(bar);
    }
    // Maximum 0: the least width.
    const uint32_t none = Bar(UiCtlProgressFlatProc, 0, {100 * p, 6 * p}, 5, 0);
    EXPECT_FLOAT_EQ(UiFlatTestPlace(Info(LayerModel(none, 1))).width, 0.001f * p);
    MathVec2 size;
    FrameMeasure(&size, none, {300, 0});
    EXPECT_FLOAT_EQ(size.y, 3 * p);
}

TEST_F(UiCtlProgressTest, FlatFlashFallsBackLikeASpring) {
    const uint32_t bar = Bar(UiCtlProgressFlatProc, 0, {100, 6});
    const uint32_t dark = 0xFF000000;
    Send(bar, UI_CTL_PROGRESS_FLAT_MSG_SET_COLOR, (uintptr_t)&dark);
    EXPECT_EQ(Tint(LayerModel(bar, 1)), 0xFF000000u);
    EXPECT_EQ(Tint(LayerModel(bar, 0)), 0xFF000000u);
    Send(bar, UI_CTL_PROGRESS_FLAT_MSG_FLASH, 0);
    EXPECT_EQ(Tint(LayerModel(bar, 1)), 0xFFFFFFFFu);
    Run(1.0f, 16);
    // (1 + 4t) e^-4t at t = 1: about a tenth left.
    const unsigned channel = Tint(LayerModel(bar, 1)) & 0xFF;
    EXPECT_NEAR((int)channel, (int)std::lround(255 * 5 * std::exp(-4.0f)), 4);
    EXPECT_EQ(Tint(LayerModel(bar, 1)) & 0xFFFFFF, channel * 0x010101u);
    // Opacity squared: half opacity shows at a quarter.
    FrameSetOpacity(bar, 0.5f);
    Pass(16);
    EXPECT_EQ(Tint(LayerModel(bar, 0)), 0x40000000u);
}

} // namespace
