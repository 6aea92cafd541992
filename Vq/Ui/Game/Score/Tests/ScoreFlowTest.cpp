// ScoreFlowTest.cpp: the score windows against the game peer over loopback on the fixture map: the peer's
// score box (422) reaches the box host through the mission module with its icon, label and running countdown;
// its summary (192) reaches the banner through the character module; its history of 300 slices (191 pieces,
// 193) gives the chart window its range with the view at the end, and a new slice (194) moves the view along.
#include "Vq/Ui/Game/Tests/GmFlowFixture.h"

#include "Engine/Controls/CtlScroll.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameLocal.h"
#include "Net/Peers/PeerScore.h"
#include "Vq/Char/CharMsgUi.h"
#include "Vq/Const/ConstTime.h"
#include "Vq/Ui/Game/Score/ScoreBox.h"
#include "Vq/Ui/Game/Score/ScoreChart.h"
#include "Vq/Ui/Game/Score/ScoreSummary.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr uint32_t SCORE_FLOW_SLICES = 300;
const std::u16string s_scoreFlowLabel = u"\u0170";

// Keeps the banner as the game view keeps its child 112: made on the first summary, told the later ones.
int32_t ScoreFlowViewProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == CHAR_UI_SCORE_TEXT && msg) {
        if (const uint32_t banner = FrameGetChild(hdr->frameId, 112)) {
            FrameSendMsg(banner, SCORE_SUMMARY_MSG_UPDATE, msg, nullptr);
        } else if (const uint32_t made =
                       FrameCreate(hdr->frameId, 0x100, 112, ScoreSummaryProc, msg, nullptr)) {
            FrameSetRect(made, {200, 60}, {400, 60});
        }
    }
    return FrameCallBaseProc(hdr, msg, result);
}

class ScoreFlowTest : public GmFlowTest {
protected:
    void TearDown() override {
        if (m_frames) OnGameThread([] { FrameSystemShutdown(); });
        GmFlowTest::TearDown();
    }
    std::u16string Coded(uint32_t frameId) {
        std::u16string text;
        OnGameThread([&] {
            TArray<wchar> coded;
            if (frameId && FrameIsValid(frameId)) CtlTextGetCodedText(frameId, &coded);
            if (coded.Count()) text = coded.Ptr();
        });
        return text;
    }
    uint32_t BoxChild(uint32_t code) {
        uint32_t child = 0;
        OnGameThread([&] {
            const uint32_t box = FrameGetChild(m_host, 0);
            child = box ? FrameGetChild(box, code) : 0;
        });
        return child;
    }
    CtlScrollRange Range(int32_t* position) {
        CtlScrollRange range = {0, 0};
        OnGameThread([&] {
            const uint32_t bar = FrameGetChild(m_chart, SCORE_CHART_CHILD_SCROLL);
            CtlScrollGetRange(bar, &range);
            *position = CtlScrollGetPos(bar);
        });
        return range;
    }

    uint32_t m_host = 0, m_chart = 0, m_view = 0;
    bool m_frames = false;
};

} // namespace

TEST_F(ScoreFlowTest, ThePeersScoreBoxSummaryAndHistoryReachTheScoreWindows) {
    Enter();
    if (HasFatalFailure()) return;
    OnGameThread([&] {
        FrameSystemInit(m_device);
        m_frames = true;
        m_view = FrameCreate(0, 0, 7, ScoreFlowViewProc, 0, nullptr);
        FrameSubscribeMsg(m_view, CHAR_UI_SCORE_TEXT);
        m_host = FrameCreate(0, 0, 40, ScoreBoxHostProc, 0, nullptr);
        FrameSetRect(m_host, {279, 500}, {466, 208});
        m_chart = FrameCreate(0, 0, 61, ScoreChartProc, 0, nullptr);
        FrameSetRect(m_chart, {100, 100}, {512, 400});
    });
    // Two series (bits 1 and 2), three values a slice each.
    std::vector<uint32_t> values(2 * 3 * SCORE_FLOW_SLICES);
    for (uint32_t i = 0; i < values.size(); ++i) values[i] = i * 5 % 256;
    std::vector<PeerGameStep> script = {
        PeerScoreBoxSet({0, 0x2, 60000, s_scoreFlowLabel, 0xFFFFEAB8, u"", 0xFFFFFFFF, 16, 2}),
        PeerScoreSummary(1, u"Blue 3", 2, u"Red 4"),
    };
    for (const PeerGameStep& step : PeerScoreHistory(SCORE_FLOW_SLICES, 0x6, values)) script.push_back(step);
    ASSERT_TRUE(PeerGameScriptStart(m_game, script, GM_FLOW_START_MS + m_ms));
    const uint32_t startMs = m_ms;
    ASSERT_TRUE(PumpUntil(
        [&] {
            Frame();
            OnGameThread([] { FrameRectLayoutPass(); });
            int32_t position = 0;
            return BoxChild(SCORE_BOX_CHILD_COUNTDOWN) && Range(&position).max == 88 + 32;
        },
        0))
        << "the box and the history";

    // The box: the label, image 16 and a countdown from the limit, less at most the frames' time the wait took
    // (on a loaded machine the answers can take many frames).
    EXPECT_EQ(Coded(BoxChild(SCORE_BOX_CHILD_LABEL)), s_scoreFlowLabel);
    EXPECT_NE(BoxChild(SCORE_BOX_CHILD_ICON), 0u);
    const std::u16string countdown = Coded(BoxChild(SCORE_BOX_CHILD_COUNTDOWN));
    const uint32_t lowest = 59 - std::min<uint32_t>((m_ms - startMs) / 1000, 59);
    bool counting = false;
    OnGameThread([&] {
        for (uint32_t seconds = lowest; seconds <= 60 && !counting; ++seconds)
            counting = countdown == ConstTimeFormatDuration(seconds);
    });
    EXPECT_TRUE(counting) << "lowest " << lowest;
    // The banner's two sides.
    uint32_t banner = 0;
    OnGameThread([&] { banner = FrameGetChild(m_view, 112); });
    ASSERT_NE(banner, 0u);
    EXPECT_EQ(Coded(FrameGetChild(banner, SCORE_SUMMARY_CHILD_RIGHT)), u"Red 4");
    // The chart opened on 300 slices stands at the end; the next slice moves it along.
    int32_t position = 0;
    Range(&position);
    EXPECT_EQ(position, 89);
    ASSERT_TRUE(PeerGameScriptStart(m_game, PeerScoreSlice(SCORE_FLOW_SLICES, 0x6, {1, 2, 3, 4, 5, 6}),
                                    GM_FLOW_START_MS + m_ms));
    ASSERT_TRUE(PumpUntil(
        [&] {
            Frame();
            int32_t at = 0;
            return Range(&at).max == 90 + 32;
        },
        0))
        << "the new slice";
    Range(&position);
    EXPECT_EQ(position, 91);
    // The box goes with its removal.
    ASSERT_TRUE(PeerGameScriptStart(m_game, {PeerScoreBoxRemove(0)}, GM_FLOW_START_MS + m_ms));
    ASSERT_TRUE(PumpUntil(
        [&] {
            Frame();
            uint32_t box = 1;
            OnGameThread([&] { box = FrameGetChild(m_host, 0); });
            return box == 0;
        },
        0))
        << "the box removed";
}
