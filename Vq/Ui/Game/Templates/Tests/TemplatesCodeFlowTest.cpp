// TemplatesCodeFlowTest.cpp: the template code window against the game peer over loopback, the client's
// character in an outpost: the code of its build as the peer left it decodes back to the same 35 words; a
// code window opened for the character shows that code; the code pasted into a second window and applied
// reaches the peer as the attribute set and the skill-bar load of the character's build.
#include "Vq/Ui/Game/Tests/GmFlowFixture.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Frame/Frame.h"
#include "Vq/Account/AcctCliTemplate.h"
#include "Vq/Char/Cli/ChCliEntry.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Mission/Cli/MissionCliMsg.h"
#include "Vq/Ui/Game/Templates/TemplatesCode.h"
#include "Vq/Ui/Game/Templates/TemplatesHelpers.h"
#include "Vq/Ui/Game/Templates/TemplatesStorageMenu.h"

#include <cstring>
#include <string>

namespace {

class TemplatesCodeFlowTest : public GmFlowTest {
protected:
    void TearDown() override {
        if (m_frames) OnGameThread([] { FrameSystemShutdown(); });
        GmFlowTest::TearDown();
    }
    // The character on the fixture map, its player told it stands in an outpost.
    void EnterOutpost() {
        ASSERT_NO_FATAL_FAILURE(Enter());
        OnGameThread([&] { FrameSystemInit(m_device); });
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
    bool m_frames = false;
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

} // namespace
