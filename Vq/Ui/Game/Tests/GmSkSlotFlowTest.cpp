// GmSkSlotFlowTest.cpp: a skill-bar slot against the game peer over loopback on the fixture map: the
// server's bar puts the skill in the slot, a click in the fighting area uses it on the selected foe (the
// peer's record of message 70), and the server's answer (activation, recharge, adrenaline) reaches the
// slot's image as a running recharge clock; with no target selected the spell goes at none, never at the
// player, while a spell for allies goes at the player (the character module's target test on the real
// agents); with automatic targeting choosing the nearest, the spell goes at the foe it chose, which becomes
// the selected target; a hero's skill switched from its slot or announced from the view's key sends the hot-key request.
#include "Vq/Ui/Game/Tests/GmFlowFixture.h"

#include "Engine/Frame/FrameLocal.h"
#include "Net/Peers/PeerSkillScript.h"
#include "Vq/AgentView/AvManager.h"
#include "Vq/AgentView/AvModules.h"
#include "Vq/Char/Cli/ChCliSkill.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Game/Controls/GmCtlSkImage.h"
#include "Vq/Ui/Game/Controls/GmSkHelpers.h"
#include "Vq/Ui/Game/Controls/Tests/GmSkTestTables.h"
#include "Vq/Ui/Game/GmSkLocal.h"
#include "Vq/Ui/Game/GmSkSlot.h"
#include "Vq/Ui/Game/GmViewKeysLocal.h"
#include "Vq/UiMsg/UiMsg.h"

namespace {

constexpr unsigned SKF_SKILL = 2854; // a spell the foe can be its target of
constexpr unsigned SKF_ALLY_SKILL = 2855; // a spell for a living ally, the player among them
constexpr uint8_t SKF_KIND_FOE = 5, SKF_KIND_ALLY = 3;
constexpr uint32_t SKF_RECHARGE = 8;
constexpr uint32_t GM_SKF_FILTER_FOES = 0x8; // the target mask's bit for living foes (allegiance 3)

// Answers the slot's question whether a click switches a hero's skill: yes.
int32_t GmSkSlotFlowAnswerSwitch(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == UI_MSG_GAME_1A2 && result) {
        *(uint32_t*)result = 1;
        return 0;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

class GmSkSlotFlowTest : public GmFlowTest {
protected:
    static void SetUpTestSuite() {
        ConstSkillData row = SkTestRow(SKF_SKILL, 8);
        row.targetKind = SKF_KIND_FOE;
        row.recharge = SKF_RECHARGE;
        row.activation = 1;
        ConstSkillData ally = row;
        ally.skillId = SKF_ALLY_SKILL;
        ally.targetKind = SKF_KIND_ALLY;
        SkTestLoad({row, ally});
    }
    static void TearDownTestSuite() { SkTestLoad({}); }
    void TearDown() override {
        if (m_frames) OnGameThread([] { FrameSystemShutdown(); });
        GmFlowTest::TearDown();
    }
    // On the fixture map with the foe in view, the server makes the map a fighting area and loads the bar:
    // the foe's spell on hotkey 0, the allies' on hotkey 1.
    void EnterWithBar() {
        ASSERT_NO_FATAL_FAILURE(Enter());
        ASSERT_NO_FATAL_FAILURE(MeetFoe());
        ASSERT_TRUE(PeerGameScriptStart(m_game,
                                        {PeerSkillMapKindStep(MISSION_MAP_GAME, 0),
                                         PeerSkillBarStep(PEER_CHAR_AGENT, {SKF_SKILL, SKF_ALLY_SKILL}, 0)},
                                        GM_FLOW_START_MS + m_ms));
        ASSERT_TRUE(PumpUntil(
            [&] {
                Frame();
                uint32_t skill = 0, copy = 0, mapKind = 0;
                OnGameThread([&] {
                    CharCliSkillBarGetSkill(PEER_CHAR_AGENT, 0, &skill, &copy);
                    mapKind = MissionCliGetMap();
                });
                return skill == SKF_SKILL && mapKind == MISSION_MAP_GAME;
            },
            0));
        ASSERT_TRUE(PeerSkillAnswerUses(m_game, PEER_CHAR_AGENT, SKF_SKILL, 0, SKF_RECHARGE, 0));
    }
    uint32_t ImageChild(uint32_t code) {
        uint32_t child = 0;
        OnGameThread([&] { child = FrameGetChild(FrameGetChild(m_slot, GM_SKILL_SLOT_CHILD_IMAGE), code); });
        return child;
    }
    bool m_frames = false;
    uint32_t m_slot = 0;
};

TEST_F(GmSkSlotFlowTest, AClickInAFightingAreaUsesTheSkillOnTheFoeAndShowsTheServersRecharge) {
    ASSERT_NO_FATAL_FAILURE(EnterWithBar());

    OnGameThread([&] {
        FrameSystemInit(m_device);
        m_frames = true;
        m_slot = FrameCreate(0, SKILL_SLOT_STYLE_USABLE, 0, GmSkillSlotProc, 0, nullptr);
        FrameSetRect(m_slot, {100, 100}, {56, 56});
        const uint32_t agent = PEER_CHAR_AGENT;
        FrameSendMsg(m_slot, GM_SKILL_SLOT_MSG_SET_AGENT, (uintptr_t)&agent, nullptr);
        AvSelectSetManual(PEER_CHAR_FOE);
        FrameMsgMouse mouse = {};
        FrameMsgSend(FrameFromId(m_slot), FRAME_MSG_MOUSE_DOWN, (uintptr_t)&mouse, nullptr);
    });
    const std::vector<uint32_t> use = Heard(CHAR_CLI_SKILL_USE);
    ASSERT_GE(use.size(), 3u);
    EXPECT_EQ(use[0], SKF_SKILL);
    EXPECT_EQ(use[1], 0u);            // copy
    EXPECT_EQ(use[2], PEER_CHAR_FOE); // the selected foe, a valid target of the spell

    // The answer's recharge reaches the image as its countdown clock.
    EXPECT_TRUE(PumpUntil(
        [&] {
            Frame();
            return ImageChild(GM_CTL_SKILL_IMAGE_CHILD_RECHARGE) != 0;
        },
        0))
        << "the recharge clock";
    uint32_t remaining = 0;
    OnGameThread([&] { remaining = CharCliSkillBarGetRecharge(PEER_CHAR_AGENT, 0); });
    EXPECT_GT(remaining, 0u);
    EXPECT_LE(remaining, SKF_RECHARGE * 1000);
}

// With no target selected, the foe's spell goes at none (the server refuses it), never at the player's own
// character, whom its kind does not admit; the allies' spell goes at the player, whom its kind admits.
TEST_F(GmSkSlotFlowTest, WithNoTargetAFoesSpellGoesAtNoneAndAnAlliesSpellAtThePlayer) {
    ASSERT_NO_FATAL_FAILURE(EnterWithBar());
    OnGameThread([&] {
        FrameSystemInit(m_device); // the hotkey reads the held keys
        m_frames = true;
        AvSelectSetManual(0);
        GmSkillUseHotkey(PEER_CHAR_AGENT, 0);
    });
    std::vector<uint32_t> use = Heard(CHAR_CLI_SKILL_USE);
    ASSERT_GE(use.size(), 3u);
    EXPECT_EQ(use[0], SKF_SKILL);
    EXPECT_EQ(use[2], 0u);

    OnGameThread([&] { GmSkillUseHotkey(PEER_CHAR_AGENT, 1); });
    ASSERT_TRUE(PumpUntil([&] { return Count(CHAR_CLI_SKILL_USE) >= 2; }, GM_FLOW_FRAME_MS))
        << "the second use";
    use = Heard(CHAR_CLI_SKILL_USE);
    ASSERT_GE(use.size(), 3u);
    EXPECT_EQ(use[0], SKF_ALLY_SKILL);
    EXPECT_EQ(use[2], PEER_CHAR_AGENT);
}

// With automatic targeting choosing by the camera's facing and nothing selected, the foe's spell goes at the foe
// the agent view chose (not at the player, whom its kind does not admit), and that foe becomes the selected
// target. The test stands in for the game camera (behind the player, looking toward the foe) and for what would
// switch the choice on and let it take living foes (target-mask bit 0x8): nothing in the client does yet.
TEST_F(GmSkSlotFlowTest, WithNoTargetAFoesSpellGoesAtTheFoeAutomaticTargetingChose) {
    ASSERT_NO_FATAL_FAILURE(EnterWithBar());
    OnGameThread([&] {
        FrameSystemInit(m_device); // the hotkey reads the held keys
        m_frames = true;
        AvSelectSetManual(0);
        MapPoint player = {};
        AgentGetPosition(&player, PEER_CHAR_AGENT);
        AvManagerSetFocusPoint({player.x, player.y, 0});
        AvManagerSetCamera({player.x - 300, player.y, -150}, {player.x, player.y, 0});
        AvSelectSetTargetFilter(GM_SKF_FILTER_FOES, 0);
        AvSelectSetAutoOptionA(true);
    });
    ASSERT_TRUE(PumpUntil(
        [&] {
            uint32_t automatic = 0;
            OnGameThread([&] { automatic = AvSelectGetAuto(); });
            if (automatic != PEER_CHAR_FOE) Frame();
            return automatic == PEER_CHAR_FOE;
        },
        0))
        << "automatic targeting chooses the foe";
    uint32_t manual = 1;
    OnGameThread([&] {
        GmSkillUseHotkey(PEER_CHAR_AGENT, 0);
        manual = AvSelectGetManual();
        AvSelectSetAutoOptionA(false);
        AvSelectSetTargetFilter(0, GM_SKF_FILTER_FOES);
    });
    const std::vector<uint32_t> use = Heard(CHAR_CLI_SKILL_USE);
    ASSERT_GE(use.size(), 3u);
    EXPECT_EQ(use[0], SKF_SKILL);
    EXPECT_EQ(use[2], PEER_CHAR_FOE);
    EXPECT_EQ(manual, PEER_CHAR_FOE);
}

// A hero's slot, clicked while the game view says a click switches the hero's skill, asks the server to
// switch the skill on that hot key: message 25 with the hero's agent and the hot key.
TEST_F(GmSkSlotFlowTest, AHerosSlotClickedToSwitchSendsTheHotKeyWithTheHerosAgent) {
    ASSERT_NO_FATAL_FAILURE(EnterWithBar());
    GmSkCalls calls = GmSkCallsGet();
    calls.isHero = [](uint32_t agent) { return agent == PEER_CHAR_AGENT; }; // the bar's agent stands in
    GmSkSetCallsForTest(&calls);
    OnGameThread([&] {
        FrameSystemInit(m_device);
        m_frames = true;
        const uint32_t listener = FrameCreate(0, 0, 7, GmSkSlotFlowAnswerSwitch, 0, nullptr);
        FrameSubscribeMsg(listener, UI_MSG_GAME_1A2);
        m_slot = FrameCreate(0, SKILL_SLOT_STYLE_USABLE, 0, GmSkillSlotProc, 1, nullptr);
        FrameSetRect(m_slot, {100, 100}, {56, 56});
        const uint32_t agent = PEER_CHAR_AGENT;
        FrameSendMsg(m_slot, GM_SKILL_SLOT_MSG_SET_AGENT, (uintptr_t)&agent, nullptr);
        FrameMsgMouse mouse = {};
        FrameMsgSend(FrameFromId(m_slot), FRAME_MSG_MOUSE_DOWN, (uintptr_t)&mouse, nullptr);
    });
    EXPECT_EQ(Heard(CHAR_CLI_SKILL_HOTKEY_USE), (std::vector<uint32_t>{PEER_CHAR_AGENT, 1}));
    EXPECT_EQ(Count(CHAR_CLI_SKILL_USE), 0u) << "switched, not used";
    GmSkSetCallsForTest(nullptr);
}

// The game view's requests: the player's skill key chooses the target (the selected foe) and uses the skill
// on it; a hero's skill announced (its key under the held-back key) is the hot-key request with the agent.
TEST_F(GmSkSlotFlowTest, TheViewsSkillKeyAimsAtTheFoeAndAnAnnouncementSendsTheHotKey) {
    ASSERT_NO_FATAL_FAILURE(EnterWithBar());
    const GmViewKeysCalls keys = GmViewKeysDefaultCalls();
    OnGameThread([&] {
        FrameSystemInit(m_device); // the skill key reads the held keys
        m_frames = true;
        AvSelectSetManual(PEER_CHAR_FOE);
        keys.useSkill(PEER_CHAR_AGENT, 0);
    });
    const std::vector<uint32_t> use = Heard(CHAR_CLI_SKILL_USE);
    ASSERT_GE(use.size(), 3u);
    EXPECT_EQ(use[0], SKF_SKILL);
    EXPECT_EQ(use[2], PEER_CHAR_FOE);
    EXPECT_EQ(Count(CHAR_CLI_SKILL_HOTKEY_USE), 0u);

    OnGameThread([&] { keys.heroSkill(GM_HERO_SKILL_ANNOUNCE, PEER_CHAR_AGENT, 1, 0); });
    EXPECT_EQ(Heard(CHAR_CLI_SKILL_HOTKEY_USE), (std::vector<uint32_t>{PEER_CHAR_AGENT, 1}));
}

} // namespace
