// GmEffectFlowTest.cpp: the effects strips and the bundle button against the game peer over loopback on the
// fixture map: a timed and a maintained buff on the player, morale, an upkeep and a bundle reach the strips
// and the button through the character module; an extension, the removals and the bundle taken back clear
// them again; a double click on the upkeep icon asks the server to drop it (41).
#include "Vq/Ui/Game/Tests/GmFlowFixture.h"

#include "Engine/Frame/FrameLocal.h"
#include "Net/Peers/PeerEffectScript.h"
#include "Vq/Char/CharMsg.h"
#include "Vq/Item/Cli/ItCliMsg.h"
#include "Vq/Ui/Controls/UiIcon.h"
#include "Vq/Ui/Game/GmBundle.h"
#include "Vq/Ui/Game/GmEffect.h"
#include "Vq/Ui/Game/GmContextParts.h"
#include "Vq/Ui/Game/GmEffectLocal.h"
#include "Vq/Ui/Game/GmHud.h"

#include <functional>

namespace {

constexpr uint32_t FX_FLOW_TIMED_SKILL = 5, FX_FLOW_KEPT_SKILL = 6, FX_FLOW_UPKEEP_SKILL = 7;
constexpr uint32_t FX_FLOW_TIMED_BUFF = 900, FX_FLOW_KEPT_BUFF = 901, FX_FLOW_UPKEEP_BUFF = 902;
constexpr uint32_t FX_FLOW_BUNDLE = 777;

class GmEffectFlowTest : public GmFlowTest {
protected:
    void SetUp() override {
        GmFlowTest::SetUp();
        // The preferences are not started in these tests (tooltips stay on), and the character module learns
        // of no controlled character from the fixture's entry: the bundle button follows the player's agent.
        m_calls = GmEffectDefaultCalls();
        m_calls.prefFlag = [](uint32_t) { return 0u; };
        m_calls.controlledAgent = [] { return PEER_CHAR_AGENT; };
        GmEffectSetCallsForTest(&m_calls);
        // The help guide of the game-UI context, which the strips tell of the skills they meet.
        GmHelpGuideContextCreate();
    }
    void TearDown() override {
        GmEffectSetCallsForTest(nullptr);
        GmHelpGuideContextDestroy();
        if (m_frames) OnGameThread([] {
                UiIconShutdown();
                FrameSystemShutdown();
            });
        GmFlowTest::TearDown();
    }
    void MakeHud() {
        OnGameThread([&] {
            FrameSystemInit(m_device);
            UiIconInit();
            m_frames = true;
            m_root = FrameCreate(0, 0, 6, nullptr, 0, nullptr);
            FrameSetRect(m_root, {0, 0}, {1024, 768});
            const uint32_t agent = PEER_CHAR_AGENT;
            m_strip = FrameCreate(m_root, 0x1000, GM_HUD_EFFECTS, GmEffectProc, 0, nullptr);
            FrameSendMsg(m_strip, GM_EFFECT_MSG_SET_AGENT, (uintptr_t)&agent, nullptr);
            m_upkeep = FrameCreate(m_root, 0x3000, GM_HUD_SKILL_UPKEEP, GmEffectProc, 0, nullptr);
            FrameSendMsg(m_upkeep, GM_EFFECT_MSG_SET_AGENT, (uintptr_t)&agent, nullptr);
            m_bundle = FrameCreate(m_root, 0, GM_HUD_BUNDLE, GmBundleProc, 0, nullptr);
        });
    }
    // Plays script and runs frames, each with the toolkit's time step, until done holds on the game thread.
    void PlayUntil(const std::vector<PeerGameStep>& script, const std::function<bool()>& done, const char* what) {
        ASSERT_TRUE(PeerGameScriptStart(m_game, script, GM_FLOW_START_MS + m_ms));
        ASSERT_TRUE(PumpUntil(
            [&] {
                Frame();
                bool arrived = false;
                OnGameThread([&] {
                    FrameMsgTimeStep step = {GM_FLOW_FRAME_MS / 1000.0f, GM_FLOW_FRAME_MS / 1000.0f};
                    FrameMsgBroadcast(FRAME_MSG_TIME_STEP, (uintptr_t)&step, nullptr);
                    arrived = done();
                });
                return arrived;
            },
            0))
            << what;
    }
    uint32_t Carried() {
        uint32_t carried = 0;
        FrameSendMsg(m_bundle, GM_BUNDLE_MSG_GET_CARRIED, 0, &carried);
        return carried;
    }
    float Duration(uint32_t skill) {
        GmEffectIconState state = {};
        if (const uint32_t icon = FrameGetChild(m_strip, GM_EFFECT_SKILL_FIRST + skill))
            FrameSendMsg(icon, GM_EFFECT_ICON_MSG_GET_STATE, 0, &state);
        return state.duration;
    }

    GmEffectCalls m_calls = {};
    bool m_frames = false;
    uint32_t m_root = 0, m_strip = 0, m_upkeep = 0, m_bundle = 0;
};

TEST_F(GmEffectFlowTest, TheServersBuffsMoraleUpkeepAndBundleComeAndGo) {
    ItemMsgRegister(); // the bundle is an item the item module must know
    ASSERT_NO_FATAL_FAILURE(Enter());
    ASSERT_NO_FATAL_FAILURE(MeetFoe());
    ASSERT_NO_FATAL_FAILURE(MakeHud());

    std::vector<PeerGameStep> arrive = {
        PeerEffectBuffTimedStep(PEER_CHAR_AGENT, FX_FLOW_TIMED_SKILL, 3, FX_FLOW_TIMED_BUFF, 10, 0),
        PeerEffectBuffStep(PEER_CHAR_AGENT, PEER_CHAR_FOE, FX_FLOW_KEPT_SKILL, 2, FX_FLOW_KEPT_BUFF, 0),
        PeerEffectMoraleStep(PEER_CHAR_AGENT, 90, 0),
        PeerEffectUpkeepStep(PEER_CHAR_FOE, PEER_CHAR_AGENT, FX_FLOW_UPKEEP_SKILL, FX_FLOW_UPKEEP_BUFF, 0),
    };
    for (const PeerGameStep& step : PeerEffectBundleGive(PEER_CHAR_AGENT, FX_FLOW_BUNDLE, 0)) arrive.push_back(step);
    PlayUntil(
        arrive,
        [&] {
            return Duration(FX_FLOW_TIMED_SKILL) > 9 && FrameGetChild(m_strip, GM_EFFECT_SKILL_FIRST + FX_FLOW_KEPT_SKILL) &&
                   FrameGetChild(m_strip, GM_EFFECT_MORALE) &&
                   FrameGetChild(m_upkeep, GM_EFFECT_UPKEEP_FIRST + FX_FLOW_UPKEEP_BUFF) && Carried() == FX_FLOW_BUNDLE;
        },
        "the buffs, morale, upkeep and bundle");

    // A double click on the upkeep icon asks the server to drop that buff.
    OnGameThread([&] {
        FrameMsgMouse mouse = {};
        mouse.flags = FRAME_MOUSE_DOUBLE_CLICK;
        mouse.buttonState = 1;
        FrameMsgSend(FrameFromId(FrameGetChild(m_upkeep, GM_EFFECT_UPKEEP_FIRST + FX_FLOW_UPKEEP_BUFF)),
                     FRAME_MSG_MOUSE_DOWN, (uintptr_t)&mouse, nullptr);
    });
    const std::vector<uint32_t> dropped = Heard(CHAR_CLI_EFFECT_DROP);
    ASSERT_FALSE(dropped.empty());
    EXPECT_EQ(dropped[0], FX_FLOW_UPKEEP_BUFF);

    PlayUntil(
        {
            PeerEffectBuffExtendStep(PEER_CHAR_AGENT, 3, FX_FLOW_TIMED_BUFF, 20, 0),
            PeerEffectBuffRemoveStep(PEER_CHAR_AGENT, FX_FLOW_KEPT_BUFF, 0),
            PeerEffectMoraleStep(PEER_CHAR_AGENT, 100, 0),
            PeerEffectUpkeepRemoveStep(PEER_CHAR_AGENT, FX_FLOW_UPKEEP_BUFF, 0),
            PeerEffectBundleTakeStep(PEER_CHAR_AGENT, 0),
        },
        [&] {
            return Duration(FX_FLOW_TIMED_SKILL) > 19 && !FrameGetChild(m_strip, GM_EFFECT_SKILL_FIRST + FX_FLOW_KEPT_SKILL) &&
                   !FrameGetChild(m_strip, GM_EFFECT_MORALE) &&
                   !FrameGetChild(m_upkeep, GM_EFFECT_UPKEEP_FIRST + FX_FLOW_UPKEEP_BUFF) && Carried() == 0;
        },
        "the extension, the removals and the bundle taken back");
}

} // namespace
