// GmFightCaptureFlowTest.cpp: the HUD's skill bar and effects strip drawn by the GL ES 3 back end without a
// window after a fight the game peer plays over loopback (a skill used and recharging, a timed buff, morale),
// and again after the same state is set straight through the character module: at a skill recharging at half,
// a buff with 4 s left and morale 90, both pictures are the same, the slot's recharge clock stands and the
// strip draws.
#include "Vq/Ui/Game/Tests/GmFlowView.h"

#include "Base/Os/Win32/Input/OsInput.h"
#include "Engine/Event/EventLocal.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Gr/Gles3/Tests/GlHeadless.h"
#include "Tools/Pack/Pack.h"
#include "Net/Peers/PeerEffectScript.h"
#include "Net/Peers/PeerFile.h"
#include "Net/Peers/PeerSkillScript.h"
#include "Vq/Char/Cli/ChCliBuff.h"
#include "Vq/Char/Cli/ChCliMorale.h"
#include "Vq/Char/Cli/ChCliSkill.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Ui/Controls/UiIcon.h"
#include "Vq/Ui/Game/Controls/Tests/GmSkTestTables.h"
#include "Vq/Ui/Game/GmContextParts.h"
#include "Vq/Ui/Game/GmEffect.h"
#include "Vq/Ui/Game/GmHud.h"
#include "Vq/Ui/Game/Controls/GmCtlSkImage.h"
#include "Vq/Ui/Game/GmSkBar.h"
#include "Vq/Ui/Game/GmSkSlot.h"

#include <cstring>
#include <memory>

namespace {

constexpr unsigned FIGHT_CAPTURE_WIDTH = 640, FIGHT_CAPTURE_HEIGHT = 480;
constexpr uint32_t FIGHT_CAPTURE_SKILL = 2854, FIGHT_CAPTURE_RECHARGE_S = 8;
constexpr uint32_t FIGHT_CAPTURE_BUFF = 900, FIGHT_CAPTURE_LEVEL = 8, FIGHT_CAPTURE_MORALE = 90;
constexpr float FIGHT_CAPTURE_BUFF_S = 8;
constexpr uint32_t FIGHT_CAPTURE_HALF_MS = FIGHT_CAPTURE_RECHARGE_S * 1000 / 2;
constexpr uint32_t FIGHT_CAPTURE_BACKGROUND = 0xFFFFFFFF; // the recharge clock darkens

class GmFightCaptureFlowTest : public GmFlowViewTest {
protected:
    GmFightCaptureFlowTest() {
        m_width = FIGHT_CAPTURE_WIDTH;
        m_height = FIGHT_CAPTURE_HEIGHT;
        m_background = FIGHT_CAPTURE_BACKGROUND;
    }
    static void SetUpTestSuite() {
        ConstSkillData row = SkTestRow(FIGHT_CAPTURE_SKILL, 8);
        row.targetKind = 1;
        row.recharge = FIGHT_CAPTURE_RECHARGE_S;
        row.activation = 1;
        SkTestLoad({row});
    }
    static void TearDownTestSuite() { SkTestLoad({}); }
    void SetUp() override {
        GmFlowViewTest::SetUp();
        if (HasFatalFailure()) return;
        m_calls = GmEffectDefaultCalls();
        m_calls.prefFlag = [](uint32_t) { return 0u; };
        m_calls.controlledAgent = [] { return PEER_CHAR_AGENT; };
        GmEffectSetCallsForTest(&m_calls);
        // The help guide of the game-UI context, which the strips tell of the skills they meet.
        GmHelpGuideContextCreate();
    }
    // The toolkit over the GL ES 3 device, once the client's context stands (after the entry).
    void StartFrames() {
        // The interface's start-up content a log-in brings (glyph files, the form file, the bars' art).
        GmFlowViewTest::StartFrames();
        OnGameThread([] { UiIconInit(); });
    }
    void TearDown() override {
        GmEffectSetCallsForTest(nullptr);
        GmHelpGuideContextDestroy();
        if (m_frames) OnGameThread([] { UiIconShutdown(); });
        GmFlowViewTest::TearDown();
    }

    // The bar and the strip as the HUD makes them, following the player's agent.
    void MakeHud() {
        OnGameThread([&] {
            m_root = FrameCreate(0, FRAME_STYLE_FILL_PARENT, 6, nullptr, 0, nullptr);
            const uint32_t agent = PEER_CHAR_AGENT;
            m_bar = FrameCreate(m_root, 0xC000, GM_HUD_SKILL_BAR, GmSkillBarProc, 0, nullptr);
            FrameSetRect(m_bar, {100, 380}, {400, 50});
            FrameSendMsg(m_bar, GM_SKILL_BAR_MSG_SET_AGENT, (uintptr_t)&agent, nullptr);
            m_strip = FrameCreate(m_root, 0x1000, GM_HUD_EFFECTS, GmEffectProc, 0, nullptr);
            FrameSetRect(m_strip, {100, 40}, {300, 60});
            FrameSendMsg(m_strip, GM_EFFECT_MSG_SET_AGENT, (uintptr_t)&agent, nullptr);
        });
    }
    void DestroyHud() {
        OnGameThread([&] { FrameDestroy(m_root); });
        m_root = m_bar = m_strip = 0;
    }
    // The fight's state on the player's agent, as the character module holds it once it arrived.
    static bool Arrived() {
        unsigned iterator = 0;
        return CharCliSkillBarGetRecharge(PEER_CHAR_AGENT, 0) != 0 &&
               CharCliBuffEnumTargets(PEER_CHAR_AGENT, &iterator) != nullptr &&
               CharCliMoraleGet(PEER_CHAR_AGENT) == FIGHT_CAPTURE_MORALE;
    }
    // The clock on until the recharge stands at half, then the toolkit's time steps over the same 4 s, each
    // phase alike whatever the tick it arrived at.
    void RunToHalf() {
        uint32_t left = 0;
        OnGameThread([&] { left = CharCliSkillBarGetRecharge(PEER_CHAR_AGENT, 0); });
        ASSERT_GE(left, FIGHT_CAPTURE_HALF_MS);
        Pump(1, left - FIGHT_CAPTURE_HALF_MS);
        OnGameThread([&] {
            ASSERT_EQ(CharCliSkillBarGetRecharge(PEER_CHAR_AGENT, 0), FIGHT_CAPTURE_HALF_MS);
            for (uint32_t ms = 0; ms < FIGHT_CAPTURE_HALF_MS; ms += GM_FLOW_FRAME_MS) {
                FrameMsgTimeStep step = {GM_FLOW_FRAME_MS / 1000.0f, GM_FLOW_FRAME_MS / 1000.0f};
                FrameMsgBroadcast(FRAME_MSG_TIME_STEP, (uintptr_t)&step, nullptr);
            }
        });
    }
    // Pixels of a and b that differ, within the picture's rows [top, bottom) (top first).
    static unsigned Differing(const GlPicture& a, const GlPicture& b, unsigned top, unsigned bottom) {
        unsigned count = 0;
        for (unsigned y = top; y < bottom && y < a.height; ++y)
            for (unsigned x = 0; x < a.width; ++x)
                count += memcmp(a.At(x, y), b.At(x, y), 4) != 0;
        return count;
    }

    GmEffectCalls m_calls = {};
    uint32_t m_root = 0, m_bar = 0, m_strip = 0;
};

TEST_F(GmFightCaptureFlowTest, TheHudAfterTheServersFightEqualsTheSameStateSetThroughTheModules) {
    ASSERT_NO_FATAL_FAILURE(Enter());
    ASSERT_NO_FATAL_FAILURE(MeetFoe());
    StartFrames();
    ASSERT_NO_FATAL_FAILURE(MakeHud());
    const GlPicture empty = Render();

    // The fight as the server plays it: the bar, a use's answer, a timed buff and morale, all at one tick.
    std::vector<PeerGameStep> fight = {PeerSkillMapKindStep(MISSION_MAP_GAME, 0),
                                       PeerSkillBarStep(PEER_CHAR_AGENT, {FIGHT_CAPTURE_SKILL}, 0)};
    for (const PeerGameStep& step :
         PeerSkillUseAnswer(PEER_CHAR_AGENT, FIGHT_CAPTURE_SKILL, 0, FIGHT_CAPTURE_RECHARGE_S, 0))
        fight.push_back(step);
    fight.push_back(PeerEffectBuffTimedStep(PEER_CHAR_AGENT, FIGHT_CAPTURE_SKILL, FIGHT_CAPTURE_LEVEL,
                                            FIGHT_CAPTURE_BUFF, FIGHT_CAPTURE_BUFF_S, 0));
    fight.push_back(PeerEffectMoraleStep(PEER_CHAR_AGENT, FIGHT_CAPTURE_MORALE, 0));
    ASSERT_TRUE(PeerGameScriptStart(m_game, fight, GM_FLOW_START_MS + m_ms));
    PeerGameScriptRun(m_game, GM_FLOW_START_MS + m_ms);
    ASSERT_TRUE(PumpUntil(
        [&] {
            bool arrived = false;
            OnGameThread([&] { arrived = Arrived(); });
            return arrived;
        },
        0));
    ASSERT_NO_FATAL_FAILURE(RunToHalf());
    OnGameThread([&] {
        const uint32_t image = FrameGetChild(FrameGetChild(m_bar, 0), GM_SKILL_SLOT_CHILD_IMAGE);
        EXPECT_NE(FrameGetChild(image, GM_CTL_SKILL_IMAGE_CHILD_RECHARGE), 0u) << "slot 0's recharge clock";
    });
    const GlPicture fromPeer = Render();

    // The same state straight through the character module, on fresh frames.
    DestroyHud();
    OnGameThread([] {
        CharCliSkillRemoveAgent(PEER_CHAR_AGENT);
        CharCliBuffRemoveAgent(PEER_CHAR_AGENT);
        CharCliMoraleSet(PEER_CHAR_AGENT, 100);
    });
    ASSERT_NO_FATAL_FAILURE(MakeHud());
    EXPECT_EQ(Differing(Render(), empty, 0, FIGHT_CAPTURE_HEIGHT), 0u) << "the state is gone before it is set";
    OnGameThread([] {
        const uint32_t skills[] = {FIGHT_CAPTURE_SKILL}, copies[] = {0};
        CharCliSkillBarLoad(PEER_CHAR_AGENT, 1, skills, copies, 1);
        CharCliSkillBarActivate(PEER_CHAR_AGENT, FIGHT_CAPTURE_SKILL, 0);
        CharCliSkillBarActivateEnd(PEER_CHAR_AGENT);
        CharCliSkillRechargeStart(PEER_CHAR_AGENT, FIGHT_CAPTURE_SKILL, 0, FIGHT_CAPTURE_RECHARGE_S);
        CharCliSkillBarAdrenalineSet(PEER_CHAR_AGENT, FIGHT_CAPTURE_SKILL, 0, 0);
        CharCliBuffTargetAddTimed(PEER_CHAR_AGENT, FIGHT_CAPTURE_SKILL, FIGHT_CAPTURE_LEVEL, FIGHT_CAPTURE_BUFF,
                                  FIGHT_CAPTURE_BUFF_S);
        CharCliMoraleSet(PEER_CHAR_AGENT, FIGHT_CAPTURE_MORALE);
    });
    ASSERT_NO_FATAL_FAILURE(RunToHalf());
    const GlPicture direct = Render();

    ASSERT_EQ(fromPeer.rgba.size(), direct.rgba.size());
    EXPECT_EQ(Differing(fromPeer, direct, 0, FIGHT_CAPTURE_HEIGHT), 0u);
    // Not two empty pictures: the strip (the lower half of the picture) draws the fight.
    EXPECT_GT(Differing(fromPeer, empty, FIGHT_CAPTURE_HEIGHT / 2, FIGHT_CAPTURE_HEIGHT), 0u);
    if (HasFailure()) {
        fromPeer.SavePng("GmFightCaptureFromPeer");
        direct.SavePng("GmFightCaptureDirect");
    }
}

} // namespace
