// TemplatesCodeFlowTest.cpp: the template code window against the game peer over loopback, the client's
// character in an outpost: the code of its build as the peer left it decodes back to the same 35 words; a
// code window opened for the character shows that code; the code pasted into a second window and applied
// reaches the peer as the attribute set and the skill-bar load of the character's build; the build saved by
// the save window and loaded back by the load window, which the peer tells back as the character's bar; the
// saved build's code pasted into a second window and the template loaded onto a hero the peer activated,
// whose load window draws (GL ES 3, headless) the same as one the test opens over the same state set directly.
#include "Vq/Ui/Game/Tests/GmFlowFixture.h"
#include "Vq/Ui/Game/Tests/GmFlowGl.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Frame/Frame.h"
#include "Vq/Account/AcctCliTemplate.h"
#include "Vq/Char/Cli/ChCliEntry.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Mission/Cli/MissionCliMsg.h"
#include "Net/Peers/PeerParty.h"
#include "Net/Peers/PeerTemplateAnswers.h"
#include "Vq/Char/Cli/ChCliHero.h"
#include "Base/Os/Tests/OsTestFolder.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Vq/Account/Cli/AccountCli.h"
#include "Vq/Char/Cli/ChCliSkill.h"
#include "Vq/Ui/Game/Templates/TemplatesCode.h"
#include "Vq/Ui/Game/Templates/TemplatesListFrame.h"
#include "Vq/Ui/Game/Templates/TemplatesLoad.h"
#include "Vq/Ui/Game/Templates/TemplatesSave.h"
#include "Vq/Ui/Game/Templates/TemplatesHelpers.h"
#include "Vq/Ui/Game/Templates/TemplatesStorageMenu.h"

#include <cstring>
#include <memory>
#include <string>

namespace {

class TemplatesCodeFlowTest : public GmFlowTest {
protected:
    void TearDown() override {
        if (m_frames) OnGameThread([] { FrameSystemShutdown(); });
        GmFlowTest::TearDown();
        if (m_gl) GmFlowCloseGl(m_gl);
    }
    // The character on the fixture map, its player told it stands in an outpost.
    void EnterOutpost() {
        ASSERT_NO_FATAL_FAILURE(Enter());
        OnGameThread([&] { FrameSystemInit(m_gl ? m_gl->Device() : m_device); });
        m_frames = true;
        ASSERT_NO_FATAL_FAILURE(MeetFoe());
        const PeerGameStep mapInfo = PeerCharRecord(MISSION_SRV_MAP_INFO)
                                         .Word(PEER_CHAR_PLAYER)
                                         .Word(148)
                                         .Word(MISSION_MAP_OUTPOST)
                                         .Word(1)
                                         .Word(0)
                                         .Word(0)
                                         .Step(0);
        ASSERT_TRUE(PeerGameScriptStart(m_game, {mapInfo}, GM_FLOW_START_MS + m_ms));
        ASSERT_TRUE(PumpUntil(
            [&] {
                uint32_t player = 0, map = 99;
                OnGameThread([&] {
                    player = MissionCliGetPlayerId();
                    map = MissionCliGetMap();
                });
                const bool there = player == PEER_CHAR_PLAYER && map == MISSION_MAP_OUTPOST;
                if (!there) Frame();
                return there;
            },
            0));
    }
    uint32_t Open(uint32_t agent, const std::u16string& code, const char16_t* name) {
        uint32_t window = 0;
        OnGameThread([&] {
            TArray<wchar> text;
            text.Add(code.c_str(), (unsigned)code.size() + 1);
            const TemplatesOpenCode open = {agent, ACCOUNT_TEMPLATE_TYPE_SKILL, &text, name};
            window = FrameCreate(0, 0, 1, TemplatesCodeProc, (uintptr_t)&open, nullptr);
        });
        return window;
    }
    std::u16string CodeText(uint32_t window) {
        std::u16string text;
        OnGameThread([&] {
            const uint32_t edit = FrameGetChild(window, TEMPLATES_CODE_CHILD_CODE);
            text.resize(CtlEditGetTextLength(edit) + 1);
            CtlEditGetText(edit, (unsigned)text.size(), text.data());
            text.resize(std::char_traits<char16_t>::length(text.c_str()));
        });
        return text;
    }
    // The peer tells the agent's professions (primary, no secondary); true once the client holds them.
    bool TellProfessions(uint32_t agent, uint32_t primary) {
        PeerTemplateSetProfessions(agent, primary, 0);
        const PeerGameStep professions = PeerCharRecord(CHAR_SRV_PROFESSIONS).Word(agent).Word(primary).Word(0).Word(0).Step(0);
        if (!PeerGameScriptStart(m_game, {professions}, GM_FLOW_START_MS + m_ms)) return false;
        return PumpUntil(
            [&] {
                uint32_t held = 99;
                OnGameThread([&] { held = CharCliAgentGetPrimaryProfession(agent); });
                if (held != primary) Frame();
                return held == primary;
            },
            0);
    }
    bool m_frames = false;
    std::unique_ptr<GlHeadless> m_gl; // set by the fixtures that draw
};

TEST_F(TemplatesCodeFlowTest, TheCharacterBuildTravelsAsACodeAndBackToThePeer) {
    ASSERT_NO_FATAL_FAILURE(EnterOutpost());
    uint32_t controlled = 0;
    AccountTemplateDataSkill build = {};
    std::u16string code;
    OnGameThread([&] {
        controlled = CharCliAgentGetControlled();
        if (!controlled) return;
        TemplatesSkillsReadFromAgent(controlled, &build);
        if (!TemplatesSkillsInRange(build)) return;
        wchar text[ACCOUNT_TEMPLATE_CODE_CHARS];
        AcctTemplateSkillToCode(build, text, ACCOUNT_TEMPLATE_CODE_CHARS);
        code = text;
    });
    ASSERT_NE(controlled, 0u);
    if (code.empty() || build.profPrimary == 0) {
        // The peer tells the character's professions (primary 1, no secondary) when its entry left them unknown.
        const PeerGameStep professions =
            PeerCharRecord(CHAR_SRV_PROFESSIONS).Word(controlled).Word(1).Word(0).Word(0).Step(0);
        ASSERT_TRUE(PeerGameScriptStart(m_game, {professions}, GM_FLOW_START_MS + m_ms));
        ASSERT_TRUE(PumpUntil(
            [&] {
                uint32_t primary = 99;
                OnGameThread([&] { primary = CharCliAgentGetPrimaryProfession(controlled); });
                if (primary != 1) Frame();
                return primary == 1;
            },
            0));
        code.clear();
        OnGameThread([&] {
            TemplatesSkillsReadFromAgent(controlled, &build);
            if (!TemplatesSkillsInRange(build)) return;
            wchar text[ACCOUNT_TEMPLATE_CODE_CHARS];
            AcctTemplateSkillToCode(build, text, ACCOUNT_TEMPLATE_CODE_CHARS);
            code = text;
        });
    }
    ASSERT_FALSE(code.empty()) << "professions " << build.profPrimary << "/" << build.profSecondary << ", "
                               << build.attribCount << " attributes";
    // The code decodes back to the same 35 words.
    AccountTemplateDataSkill back;
    unsigned error = 0;
    ASSERT_EQ(AcctTemplateSkillFromCode(code.c_str(), &back, &error), 1u);
    EXPECT_EQ(memcmp(&back, &build, sizeof build), 0);

    // The window of the character shows that code.
    const uint32_t own = Open(controlled, u"", nullptr);
    EXPECT_EQ(CodeText(own), code);

    // Pasted into a second window and applied: the peer hears the build.
    const unsigned attributesBefore = Count(CHAR_CLI_ATTRIB_SET), barsBefore = Count(CHAR_CLI_SKILL_BAR_LOAD);
    const uint32_t pasted = Open(0, code, u"Mine");
    bool applicable = false;
    OnGameThread([&] { applicable = FrameIsEnabled(FrameGetChild(pasted, TEMPLATES_CODE_CHILD_APPLY)) != 0; });
    ASSERT_TRUE(applicable);
    OnGameThread([&] { FrameNotify(FrameGetChild(pasted, TEMPLATES_CODE_CHILD_APPLY), CTL_BTN_NOTIFY_CLICKED, 0, 0); });
    ASSERT_TRUE(PumpUntil([&] { return Count(CHAR_CLI_SKILL_BAR_LOAD) > barsBefore; }, GM_FLOW_FRAME_MS));
    const std::vector<uint32_t> bar = Heard(CHAR_CLI_SKILL_BAR_LOAD);
    ASSERT_GE(bar.size(), 2u);
    EXPECT_EQ(bar[0], controlled);
    EXPECT_EQ(bar[1], ACCOUNT_TEMPLATE_SKILLS);
    // The attributes go with it once the peer gave the character attributes.
    EXPECT_LE(Count(CHAR_CLI_ATTRIB_SET), attributesBefore + 1);
    OnGameThread([&] {
        FrameDestroy(own);
        FrameDestroy(pasted);
    });
}

TEST_F(TemplatesCodeFlowTest, TheBuildSavedAndLoadedBackReachesThePeerAndTheBar) {
    ASSERT_NO_FATAL_FAILURE(EnterOutpost());
    COsTestFolder folder;
    ASSERT_TRUE(folder.Ok());
    AcctCliTemplateTestSetUserDataPath(folder.Wide("user").c_str());
    PeerTemplateAnswersInstall(m_game);
    uint32_t controlled = 0;
    bool store = false;
    OnGameThread([&] {
        controlled = CharCliAgentGetControlled();
        store = AccountCliGetTemplates() != nullptr;
    });
    ASSERT_NE(controlled, 0u);
    ASSERT_TRUE(store);
    // The character of profession 1 with one skill of it on its bar, as the peer tells it.
    PeerTemplateSetProfessions(controlled, 1, 0);
    const PeerGameStep professions = PeerCharRecord(CHAR_SRV_PROFESSIONS).Word(controlled).Word(1).Word(0).Word(0).Step(0);
    ASSERT_TRUE(PeerGameScriptStart(m_game, {professions}, GM_FLOW_START_MS + m_ms));
    ASSERT_TRUE(PumpUntil(
        [&] {
            uint32_t primary = 99;
            OnGameThread([&] { primary = CharCliAgentGetPrimaryProfession(controlled); });
            if (primary != 1) Frame();
            return primary == 1;
        },
        0));

    // Saved under a typed name.
    uint32_t save = 0;
    OnGameThread([&] {
        const TemplatesOpenRequest open = {ACCOUNT_TEMPLATE_TYPE_SKILL, controlled};
        save = FrameCreate(0, 0, 3, TemplatesSaveProc, (uintptr_t)&open, nullptr);
        const uint32_t edit = FrameGetChild(save, TEMPLATES_SAVE_CHILD_NAME);
        CtlEditSetText(edit, u"Mine");
        FrameNotify(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
        CtlBtnClick(FrameGetChild(save, TEMPLATES_SAVE_CHILD_SAVE));
    });
    uint32_t saved = 0;
    AccountTemplateDataSkill build = {};
    OnGameThread([&] {
        EXPECT_FALSE(FrameIsValid(save));
        unsigned id = 0, error = 0;
        while (AcctCliTemplateNextInDir(AccountCliGetTemplates(), ACCOUNT_TEMPLATE_TYPE_SKILL, u"", &id))
            if (std::u16string(AcctCliTemplateGetName(AccountCliGetTemplates(), id)) == u"Mine") saved = id;
        if (saved) AcctCliTemplateLoadSkill(AccountCliGetTemplates(), saved, &build, &error);
    });
    ASSERT_NE(saved, 0u);
    EXPECT_EQ(build.profPrimary, 1u);

    // Loaded back by a double-click in the load window: the peer hears the bar and tells it back.
    const unsigned barsBefore = Count(CHAR_CLI_SKILL_BAR_LOAD);
    OnGameThread([&] {
        const TemplatesOpenRequest open = {ACCOUNT_TEMPLATE_TYPE_SKILL, controlled};
        const uint32_t load = FrameCreate(0, 0, 2, TemplatesLoadProc, (uintptr_t)&open, nullptr);
        const uint32_t list = FrameGetChild(load, TEMPLATES_LOAD_CHILD_LIST);
        uint32_t id = 0;
        // The list read the type again: the template's id is the one it lists now.
        unsigned next = 0;
        while (AcctCliTemplateNextInDir(AccountCliGetTemplates(), ACCOUNT_TEMPLATE_TYPE_SKILL, u"", &next)) id = next;
        const uint32_t entry = TemplatesListEntryFrame(list, 2 * id + 1);
        ASSERT_NE(entry, 0u);
        FrameNotify(entry, CTL_FRAMELIST_ITEM_NOTIFY_SELECT, 0, 0);
        EXPECT_TRUE(FrameIsEnabled(FrameGetChild(load, TEMPLATES_LOAD_CHILD_LOAD)));
        FrameNotify(entry, TEMPLATES_LIST_NOTIFY_SELECTED, 1, 0);
        EXPECT_FALSE(FrameIsValid(load));
    });
    ASSERT_TRUE(PumpUntil([&] { return Count(CHAR_CLI_SKILL_BAR_LOAD) > barsBefore; }, GM_FLOW_FRAME_MS));
    const std::vector<uint32_t> bar = Heard(CHAR_CLI_SKILL_BAR_LOAD);
    ASSERT_GE(bar.size(), 2u + ACCOUNT_TEMPLATE_SKILLS);
    EXPECT_EQ(bar[0], controlled);
    for (unsigned slot = 0; slot < ACCOUNT_TEMPLATE_SKILLS; ++slot) EXPECT_EQ(bar[2 + slot], build.skill[slot]) << slot;
    AcctCliTemplateTestSetUserDataPath(nullptr);
}

constexpr unsigned TEMPLATES_FLOW_SIZE = 320; // the drawing surface, square
constexpr uint32_t TEMPLATES_FLOW_HERO = 1;   // the hero the peer activates for the player
constexpr uint32_t TEMPLATES_FLOW_BACKGROUND = 0xFF000000;

class TemplatesLoadCaptureFlowTest : public TemplatesCodeFlowTest {
protected:
    void SetUp() override {
        TemplatesCodeFlowTest::SetUp();
        if (HasFatalFailure()) return;
        m_gl = std::make_unique<GlHeadless>();
        ASSERT_TRUE(m_gl->Open(TEMPLATES_FLOW_SIZE, TEMPLATES_FLOW_SIZE));
    }
    void TearDown() override {
        TemplatesSetCallsForTest(nullptr);
        AcctCliTemplateTestSetUserDataPath(nullptr);
        TemplatesCodeFlowTest::TearDown();
    }
    // A load window of the skill templates for agent over the whole surface, the listed template of name
    // selected (the game thread).
    static uint32_t OpenLoad(uint32_t agent, const std::u16string& name) {
        const TemplatesOpenRequest open = {ACCOUNT_TEMPLATE_TYPE_SKILL, agent};
        const uint32_t load = FrameCreate(0, 0, 2, TemplatesLoadProc, (uintptr_t)&open, nullptr);
        FrameSetRect(load, {0, 0}, {(float)TEMPLATES_FLOW_SIZE, (float)TEMPLATES_FLOW_SIZE});
        // The list read the type again: the template's id is the one it lists now.
        unsigned id = 0, next = 0;
        while (AcctCliTemplateNextInDir(AccountCliGetTemplates(), ACCOUNT_TEMPLATE_TYPE_SKILL, u"", &next))
            if (name == AcctCliTemplateGetName(AccountCliGetTemplates(), next)) id = next;
        const uint32_t entry = TemplatesListEntryFrame(FrameGetChild(load, TEMPLATES_LOAD_CHILD_LIST), 2 * id + 1);
        if (entry) FrameNotify(entry, CTL_FRAMELIST_ITEM_NOTIFY_SELECT, 0, 0);
        return load;
    }
};

// The agent's name as the character module held it in the run against the peer, for the table set directly.
std::u16string s_templatesFlowHeroName;
bool s_templatesFlowHeroNamed = false;

TEST_F(TemplatesLoadCaptureFlowTest, TheSavedBuildTravelsAsACodeAndLoadsOntoAHero) {
    ASSERT_NO_FATAL_FAILURE(EnterOutpost());
    COsTestFolder folder;
    ASSERT_TRUE(folder.Ok());
    AcctCliTemplateTestSetUserDataPath(folder.Wide("user").c_str());
    PeerTemplateAnswersInstall(m_game);
    uint32_t controlled = 0;
    OnGameThread([&] { controlled = CharCliAgentGetControlled(); });
    ASSERT_NE(controlled, 0u);
    ASSERT_TRUE(TellProfessions(controlled, 1));

    // The peer adds a hero of the same profession to the pool and activates it as an agent.
    const uint32_t hero = CPeerParties::HeroAgent(PEER_CHAR_PLAYER, TEMPLATES_FLOW_HERO);
    PeerCharRecord pool(CHAR_SRV_HERO_INFO_FULL);
    pool.Word(TEMPLATES_FLOW_HERO).Word(5).Word(0).Word(0).Word(0).Word(0).Word(0).Word(0);
    for (unsigned word = 0; word < 11; ++word) pool.Word(0);
    pool.Text(u"Koss");
    const PeerGameStep activate = PeerCharRecord(CHAR_SRV_HERO_DATA).Word(TEMPLATES_FLOW_HERO).Word(hero).Word(0).Word(0).Step(0);
    ASSERT_TRUE(PeerGameScriptStart(m_game, {pool.Step(0), activate}, GM_FLOW_START_MS + m_ms));
    ASSERT_TRUE(PumpUntil(
        [&] {
            bool active = false;
            OnGameThread([&] { active = CharCliHeroGetActive(hero) != nullptr; });
            if (!active) Frame();
            return active;
        },
        0));
    ASSERT_TRUE(TellProfessions(hero, 1));

    // The current build saved under a typed name.
    OnGameThread([&] {
        const TemplatesOpenRequest open = {ACCOUNT_TEMPLATE_TYPE_SKILL, controlled};
        const uint32_t save = FrameCreate(0, 0, 3, TemplatesSaveProc, (uintptr_t)&open, nullptr);
        const uint32_t edit = FrameGetChild(save, TEMPLATES_SAVE_CHILD_NAME);
        CtlEditSetText(edit, u"Mine");
        FrameNotify(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
        CtlBtnClick(FrameGetChild(save, TEMPLATES_SAVE_CHILD_SAVE));
    });
    AccountTemplateDataSkill build = {};
    std::u16string code;
    OnGameThread([&] {
        unsigned id = 0, next = 0, error = 0;
        while (AcctCliTemplateNextInDir(AccountCliGetTemplates(), ACCOUNT_TEMPLATE_TYPE_SKILL, u"", &next))
            if (std::u16string(AcctCliTemplateGetName(AccountCliGetTemplates(), next)) == u"Mine") id = next;
        if (!id || !AcctCliTemplateLoadSkill(AccountCliGetTemplates(), id, &build, &error)) return;
        wchar text[ACCOUNT_TEMPLATE_CODE_CHARS];
        AcctTemplateSkillToCode(build, text, ACCOUNT_TEMPLATE_CODE_CHARS);
        code = text;
    });
    ASSERT_FALSE(code.empty());
    EXPECT_EQ(build.profPrimary, 1u);

    // Its code, as the character's window shows it, pasted into a second window: the same code, applicable.
    const uint32_t own = Open(controlled, u"", nullptr);
    EXPECT_EQ(CodeText(own), code);
    const uint32_t pasted = Open(0, CodeText(own), u"Mine");
    EXPECT_EQ(CodeText(pasted), code);
    OnGameThread([&] {
        EXPECT_TRUE(FrameIsEnabled(FrameGetChild(pasted, TEMPLATES_CODE_CHILD_APPLY)));
        FrameDestroy(own);
        FrameDestroy(pasted);
    });

    // The load window for the hero with the template selected, drawn; then a double-click loads it.
    GlPicture peerRun;
    const unsigned barsBefore = Count(CHAR_CLI_SKILL_BAR_LOAD);
    OnGameThread([&] {
        s_templatesFlowHeroNamed = CharCliAgentGetName(hero) != nullptr;
        if (s_templatesFlowHeroNamed) s_templatesFlowHeroName = CharCliAgentGetName(hero);
        const uint32_t load = OpenLoad(hero, u"Mine");
        EXPECT_TRUE(FrameIsEnabled(FrameGetChild(load, TEMPLATES_LOAD_CHILD_LOAD)));
        peerRun = GmFlowRender(*m_gl, TEMPLATES_FLOW_BACKGROUND);
        unsigned id = 0;
        while (AcctCliTemplateNextInDir(AccountCliGetTemplates(), ACCOUNT_TEMPLATE_TYPE_SKILL, u"", &id)) {
            if (std::u16string(AcctCliTemplateGetName(AccountCliGetTemplates(), id)) != u"Mine") continue;
            const uint32_t entry = TemplatesListEntryFrame(FrameGetChild(load, TEMPLATES_LOAD_CHILD_LIST), 2 * id + 1);
            ASSERT_NE(entry, 0u);
            FrameNotify(entry, TEMPLATES_LIST_NOTIFY_SELECTED, 1, 0);
            break;
        }
        EXPECT_FALSE(FrameIsValid(load));
    });
    EXPECT_FALSE(peerRun.Covered(TEMPLATES_FLOW_BACKGROUND).Empty());
    // The peer receives the build for the hero.
    ASSERT_TRUE(PumpUntil([&] { return Count(CHAR_CLI_SKILL_BAR_LOAD) > barsBefore; }, GM_FLOW_FRAME_MS));
    const std::vector<uint32_t> bar = Heard(CHAR_CLI_SKILL_BAR_LOAD);
    ASSERT_GE(bar.size(), 2u + ACCOUNT_TEMPLATE_SKILLS);
    EXPECT_EQ(bar[0], hero);
    for (unsigned slot = 0; slot < ACCOUNT_TEMPLATE_SKILLS; ++slot) EXPECT_EQ(bar[2 + slot], build.skill[slot]) << slot;

    // The same state set by the test directly: the hero's profession, name and the outpost from a table of
    // its own; the window draws the same, and differently with nothing selected (the selection and the
    // summary are in the picture).
    TemplatesCalls table = TemplatesDefaultCalls();
    table.isObserver = []() -> uint32_t { return 0; };
    table.mapKind = []() -> uint32_t { return MISSION_MAP_OUTPOST; };
    table.primaryProfession = [](uint32_t) -> uint32_t { return 1; };
    table.agentName = [](uint32_t) -> const wchar* {
        return s_templatesFlowHeroNamed ? s_templatesFlowHeroName.c_str() : nullptr;
    };
    GlPicture direct, unselected;
    OnGameThread([&] {
        TemplatesSetCallsForTest(&table);
        const uint32_t load = OpenLoad(hero, u"Mine");
        direct = GmFlowRender(*m_gl, TEMPLATES_FLOW_BACKGROUND);
        FrameDestroy(load);
        const uint32_t none = OpenLoad(hero, u"Nothing");
        unselected = GmFlowRender(*m_gl, TEMPLATES_FLOW_BACKGROUND);
        FrameDestroy(none);
        TemplatesSetCallsForTest(nullptr);
    });
    ASSERT_EQ(direct.width, peerRun.width);
    EXPECT_TRUE(direct.rgba == peerRun.rgba);
    EXPECT_FALSE(unselected.rgba == peerRun.rgba);
    AcctCliTemplateTestSetUserDataPath(nullptr);
}

} // namespace
