// ScoreCaptureTest.cpp: a row of score boxes drawn by the GL ES 3 back end headless over flat icon art: the
// picture equals a reference composed from the same art, each box's icon cell at the place the slots and the
// box layout compute (computed here from the slot table, not read back from the frames), black elsewhere;
// kind 12 shows no icon. The score chart drawn the same way: each team's line in its colour at the height of
// its value, and a team switched off gone while the other keeps its colour.
#include "Vq/Ui/Game/Score/ScoreBox.h"
#include "Vq/Ui/Game/Score/ScoreChart.h"

#include "Engine/Frame/FrameLocal.h"
#include "Vq/Mission/Cli/MissionCliMatch.h"
#include "Vq/Ui/Game/Score/ScoreLocal.h"
#include "Vq/Ui/Game/Tests/GmFlowGl.h"
#include "Vq/Ui/Tests/UiCaptureSupport.h"
#include "Vq/UiMsg/UiMsg.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace {

constexpr unsigned SCORE_CAPTURE_TOLERANCE = 12;
const PackFlatArtDesc SCORE_CAPTURE_ART = {SCORE_BOX_ICON_ART, 512, 128, 52, 52};

class ScoreCapture : public UiCaptureFixture {
protected:
    void SetUp() override {
        UiCaptureFixture::SetUp();
        if (HasFatalFailure()) return;
        std::string error;
        ASSERT_TRUE(PackWriteFlatArt(m_archive.Archive(), SCORE_CAPTURE_ART, &error)) << error;
        m_calls = ScoreDefaultCalls();
        m_calls.boxTimer = [](uint32_t) { return 0u; };
        ScoreSetCallsForTest(&m_calls);
        // The host near the root's top: in the upper half, so the first row lies at its top.
        MathVec2 root;
        FrameGetRootSize(&root);
        m_at = {7, root.y - 215};
        m_host = FrameCreate(0, 0, 40, ScoreBoxHostProc, 0, nullptr);
        FrameSetRect(m_host, m_at, {466, 208});
    }
    void TearDown() override {
        if (m_host) FrameDestroy(m_host);
        UiCaptureFixture::TearDown();
        ScoreSetCallsForTest(nullptr);
    }
    // A box of an icon alone (no label, no value text), untinted (colour id 0).
    void Icon(uint32_t id, uint32_t kind) {
        const MissionUiScoreEntry entry = {0, 0, u"", 0, u"", 0, kind, 0};
        const MissionUiScoreSet set = {id, &entry};
        FrameBroadcastMsg(UI_MSG_SCORE_ENTRY_SET, (uintptr_t)&set, nullptr);
    }
    GlPicture DrawAfter(float seconds) {
        // Why drawn each frame: the device loads the art in the background over its frames.
        for (float t = 0; t < seconds; t += 0.125f) {
            GmFlowToolkitFrame(0.125f);
            FrameCacheDraw(0.125f);
            GrDeviceFlush(nullptr);
        }
        return Draw();
    }
    // The colour the reference shows at root point (x, y): the icon cell of the box whose icon covers it,
    // else the background. An icon alone stands centred at its box's top, less the gap below the (empty)
    // label; the box stands on its cell's bottom edge and is as high as the gap and the icon.
    uint32_t Reference(float x, float y, const std::vector<std::pair<uint32_t, uint32_t>>& boxes) const {
        for (const auto& [id, kind] : boxes) {
            if (!ScoreBoxIconShown(kind)) continue;
            const MathRect cell = ScoreBoxSlot(id, SCORE_BOX_PLACE_UPPER, {466, 208});
            const float x0 = m_at.x + cell.x0 + (SCORE_BOX_CELL_W - SCORE_BOX_ICON) / 2;
            const float y0 = m_at.y + cell.y0;
            if (x >= x0 && x < x0 + SCORE_BOX_ICON && y >= y0 && y < y0 + SCORE_BOX_ICON)
                return PackFlatArtColor(SCORE_BOX_ICON_ART, kind);
        }
        return BACKGROUND;
    }

    ScoreCalls m_calls = {};
    MathVec2 m_at = {0, 0};
    uint32_t m_host = 0;
};

} // namespace

TEST_F(ScoreCapture, ARowOfBoxesShowsEachIconCellAtItsSlot) {
    const std::vector<std::pair<uint32_t, uint32_t>> boxes = {{1, 16}, {0, 3}, {2, 9}, {3, 12}};
    for (const auto& [id, kind] : boxes) Icon(id, kind);
    const GlPicture picture = DrawAfter(1);
    const std::string saved = picture.SavePng("ScoreCapture-row");
    SCOPED_TRACE(saved);
    // Kinds 16, 3 and 9 differ in colour from one another and from the background; kind 12 shows nothing.
    ASSERT_NE(PackFlatArtColor(SCORE_BOX_ICON_ART, 16), PackFlatArtColor(SCORE_BOX_ICON_ART, 3));
    ASSERT_NE(PackFlatArtColor(SCORE_BOX_ICON_ART, 9), PackFlatArtColor(SCORE_BOX_ICON_ART, 3));
    // Every pixel of the host's first-row band and the band below it, sampled two units inside each icon's
    // edges (where texture filtering meets the background), against the reference.
    unsigned mismatches = 0, compared = 0;
    for (float y = m_at.y + 1; y < m_at.y + 207; y += 3)
        for (float x = m_at.x + 1; x < m_at.x + 465; x += 3) {
            const uint32_t here = Reference(x, y, boxes);
            bool edge = false;
            for (float dx : {-2.0f, 2.0f})
                for (float dy : {-2.0f, 2.0f}) edge |= Reference(x + dx, y + dy, boxes) != here;
            if (edge) continue;
            ++compared;
            MathVec2 root;
            FrameGetRootSize(&root);
            const float scale = (float)picture.width / root.x;
            const uint8_t* got =
                picture.At((unsigned)(x * scale), picture.height - 1 - (unsigned)(y * scale));
            const int want[3] = {(int)(here >> 16 & 0xFF), (int)(here >> 8 & 0xFF), (int)(here & 0xFF)};
            bool same = true;
            for (unsigned c = 0; c < 3; ++c)
                same &= std::abs(got[c] - want[c]) <= (int)SCORE_CAPTURE_TOLERANCE;
            if (!same && mismatches++ < 5)
                ADD_FAILURE() << "at " << x << ", " << y << ": got " << (int)got[0] << " " << (int)got[1]
                              << " " << (int)got[2] << ", want " << want[0] << " " << want[1] << " "
                              << want[2];
        }
    EXPECT_GT(compared, 10000u);
    EXPECT_EQ(mismatches, 0u);
}

namespace {

// Two teams of constant values: team 1 at 40 in red, team 2 at 200 in green.
constexpr uint32_t SCORE_CAPTURE_LOW = 40, SCORE_CAPTURE_HIGH = 200;

class ScoreChartCapture : public ScoreCapture {
protected:
    void SetUp() override {
        ScoreCapture::SetUp();
        if (HasFatalFailure()) return;
        m_calls.nextTeam = [](unsigned* index) -> uint32_t { return *index < 2 ? ++*index : 0; };
        m_calls.values = [](uint32_t team, uint32_t, TArray<uint32_t>* out) {
            for (unsigned i = 0; i < 400; ++i) out->Add(team == 1 ? SCORE_CAPTURE_LOW : SCORE_CAPTURE_HIGH);
        };
        m_calls.teamArgb = [](uint32_t team) { return team == 1 ? 0xFFFF0000u : 0xFF00FF00u; };
        m_chart = FrameCreate(0, 0, 0, ScoreHistoryProc, 0, nullptr);
        FrameSetRect(m_chart, {20, 20}, {512, 256});
    }
    void TearDown() override {
        if (m_chart) FrameDestroy(m_chart);
        ScoreCapture::TearDown();
    }
    // The root point of the line of value at chart x.
    MathVec2 Line(float x, uint32_t value) const { return {20 + x, 20 + 12 + 244.0f * (float)value / 255}; }

    uint32_t m_chart = 0;
};

} // namespace

TEST_F(ScoreChartCapture, EachTeamsLineShowsInItsColourAtItsValueAndASwitchedOffTeamGoes) {
    // A line of alpha 192 over the black background.
    const uint32_t red = 0xFFC00000, green = 0xFF00C000;
    GlPicture picture = DrawAfter(0.25f);
    std::string saved = picture.SavePng("ScoreChartCapture-both");
    SCOPED_TRACE(saved);
    for (float x : {40.0f, 200.0f, 480.0f}) {
        SCOPED_TRACE(x);
        UiCaptureExpectPixel(picture, Line(x, SCORE_CAPTURE_LOW), red, SCORE_CAPTURE_TOLERANCE, 0, 1);
        UiCaptureExpectPixel(picture, Line(x, SCORE_CAPTURE_HIGH), green, SCORE_CAPTURE_TOLERANCE, 0, 2);
        UiCaptureExpectPixel(picture, Line(x, 120), BACKGROUND, SCORE_CAPTURE_TOLERANCE, 0, 0);
    }
    // The grid's middle dashed line (grey dashes 4 units long every 8) and its gaps.
    UiCaptureExpectPixel(picture, {20 + 8 * 20 + 2, 20 + 12 + 122}, 0xFF808080, 40, 0, 3);
    UiCaptureExpectPixel(picture, {20 + 8 * 20 + 6, 20 + 12 + 122}, BACKGROUND, 40, 0, 0);
    const uint32_t off[2] = {0, 0};
    FrameSendMsg(m_chart, SCORE_CHART_MSG_ENABLE, (uintptr_t)off, nullptr);
    picture = DrawAfter(0.125f);
    saved = picture.SavePng("ScoreChartCapture-off");
    UiCaptureExpectPixel(picture, Line(200, SCORE_CAPTURE_LOW), BACKGROUND, SCORE_CAPTURE_TOLERANCE, 0, 1);
    UiCaptureExpectPixel(picture, Line(200, SCORE_CAPTURE_HIGH), green, SCORE_CAPTURE_TOLERANCE, 0, 2);
}
