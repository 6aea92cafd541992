// GmHelpGuideTest.cpp: the help guide over scripted character, mission and guild modules: its histories of
// missions and skills (order, limits, announcements, ids from the server refused), the groups' entries (skills
// on the bar left out, at most ten, guild names once and never empty, quests captioned by their coded names and
// malformed names skipped, a mission kind without a text), groups
// hidden while none of their links has a page, and the search that opens the wiki's search or URL entry 20.
#include "Vq/Ui/Game/GmHelpGuide.h"

#include "Base/Rtl/Log.h"
#include "Base/Services/Url.h"
#include "Base/Services/UrlLocal.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Engine/Text/Text.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Const/ConstSkill.h"
#include "Vq/Guild/Cli/GuildCliLocal.h"
#include "Vq/Guild/Cli/GuildCliMsg.h"
#include "Vq/Ui/Controls/UiCtlLink.h"
#include "Vq/Ui/Game/GmContextParts.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

const char GM_HELP_TEST_WIKI[] = "https://wiki.site.test";

// What the scripted modules answer, and what the guide did to them. The lambdas of GmHelpTestCalls
// read these fields at the moment of the call, so a test may change one between two steps and the
// next call sees it. The mission starts as MISSIONS, an id past the table, so no current mission
// counts until a test sets one.
struct GmHelpWorld {
    std::vector<std::pair<uint32_t, std::u16string>> quests;
    bool questEntries = false;
    uint32_t mission = MISSIONS, mapKind = 0;
    std::vector<std::u16string> guilds;
    uint32_t agent = 7;
    uint32_t professions[2] = {0, 0};
    uint32_t bar[GM_HELP_SKILL_BAR_SLOTS] = {};
    uint32_t missionType = 0;
    std::vector<std::string> opened;
    std::vector<std::string> errors;
    unsigned missionBroadcasts = 0, skillBroadcasts = 0;
};
// The lambdas and the log handler capture nothing and reach the running test's world through this
// pointer. SetUp points it at the fixture's member and TearDown clears it after both have been
// taken out of use.
GmHelpWorld* s_help;

GmHelpGuideCalls GmHelpTestCalls() {
    GmHelpGuideCalls calls = {};
    // The iterator is an index that moves past the quest just returned. At the end it stays put
    // and the answer is (uint32_t)-1, so a quest with that id could not be scripted.
    calls.enumQuests = [](unsigned* iterator) -> uint32_t {
        return *iterator < s_help->quests.size() ? s_help->quests[(*iterator)++].first : (uint32_t)-1;
    };
    // Returns the world's own characters, so the pointer holds until m_world.quests is assigned
    // again. An unknown quest has a null name, which differs from the empty name of a scripted
    // one.
    calls.questName = [](uint32_t quest) -> const wchar* {
        for (const auto& q : s_help->quests)
            if (q.first == quest) return q.second.c_str();
        return nullptr;
    };
    calls.hasQuestEntries = [] { return s_help->questEntries; };
    calls.currentMission = [] { return s_help->mission; };
    calls.currentMapKind = [] { return s_help->mapKind; };
    calls.guildNames = [](std::vector<std::u16string>* names) { *names = s_help->guilds; };
    calls.controlledAgent = [] { return s_help->agent; };
    calls.professions = [](uint32_t, uint32_t* a, uint32_t* b) {
        *a = s_help->professions[0];
        *b = s_help->professions[1];
    };
    // Agent 0 reads as a bar full of zeros, which is how a test plays the state without a
    // controlled character. The slot is used as an index unchecked and must stay below
    // GM_HELP_SKILL_BAR_SLOTS.
    calls.skillBarSkill = [](uint32_t agent, uint32_t slot) { return agent ? s_help->bar[slot] : 0u; };
    // The scripted name texts are the id plus a fixed offset for its kind: skill 12 is text 1012,
    // mission 12 is 2012 and profession 3 is 3003.
    calls.skillNameText = [](uint32_t skill) { return 1000 + skill; };
    calls.missionType = [](uint32_t) { return s_help->missionType; };
    calls.missionNameText = [](uint32_t mission) { return 2000 + mission; };
    calls.professionNameText = [](uint32_t profession) { return 3000 + profession; };
    // The address is kept instead of opened, so a test can compare what the search asked for, and
    // in which order.
    calls.openUrl = [](const char* url) { s_help->opened.push_back(url); };
    return calls;
}

// Keeps the Error lines that begin with "Gm" or "CHelp" and passes over the rest, so that errors
// logged by other modules don't upset the exact counts in the tests. Each character is cut down to
// one byte, which is enough for plain ASCII messages.
unsigned GmHelpTestLog(unsigned severity, const wchar* text) {
    if (severity != LOG_ERROR || !s_help) return 0;
    std::string line;
    for (; *text; ++text) line += (char)*text;
    if (line.rfind("Gm", 0) == 0 || line.rfind("CHelp", 0) == 0) s_help->errors.push_back(line);
    return 0;
}

// Runs the guide's context over m_world. The helpers wrap their calls in InContext and copy the
// results out, so the tests compare plain vectors and don't hold on to the module's nodes.
class GmHelpGuideTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        OpenWindow(1000, 800);
        // The world must be in place before the scripted calls and the log handler are, because
        // both go through s_help.
        s_help = &m_world;
        m_calls = GmHelpTestCalls();
        GmHelpGuideSetCallsForTest(&m_calls);
        LogAddHandler(GmHelpTestLog);
        UrlResetSites();
        UrlSetLanguage(URL_LANGUAGE_ENGLISH);
        // Wiki, web and help sites get made-up hosts after the reset, so the addresses built in a
        // test don't depend on what an earlier one set.
        UrlSetSite(URL_SITE_WIKI, GM_HELP_TEST_WIKI);
        UrlSetSite(URL_SITE_WEB, "https://www.site.test");
        UrlSetSite(URL_SITE_HELP, "https://help.site.test");
        m_listener = Create();
        InContext([this] {
            GmHelpGuideContextCreate();
            // The listener subscribes here to both history messages. Counting them is left to the
            // tests, which attach a handler with On before they add anything.
            FrameSubscribeMsg(m_listener, GM_HELP_MSG_MISSIONS);
            FrameSubscribeMsg(m_listener, GM_HELP_MSG_SKILLS);
        });
    }
    void TearDown() override {
        // The context goes first, while the scripted calls, the log handler and s_help still
        // stand, so anything it asks for or logs on the way out finds a live world.
        InContext([] { GmHelpGuideContextDestroy(); });
        UrlResetSites();
        UrlClearLanguage();
        LogRemoveHandler(GmHelpTestLog);
        GmHelpGuideSetCallsForTest(nullptr);
        s_help = nullptr;
        FrameTest::TearDown();
    }

    // The recent missions, most recent first, with each pair packed into one number: mission 1 on
    // map kind 1 gives 11, mission 5 on kind 0 gives 50. This stays unambiguous while map kinds
    // are below 10.
    std::vector<uint32_t> Missions() {
        std::vector<uint32_t> out;
        InContext([&] {
            const GmHelpMissionNode* nodes;
            const unsigned count = GmHelpGuideGetMissions(&nodes);
            for (unsigned i = 0; i < count; ++i) out.push_back(nodes[i].mission * 10 + nodes[i].mapKind);
        });
        return out;
    }
    std::vector<uint32_t> Skills() {
        std::vector<uint32_t> out;
        InContext([&] {
            const GmHelpSkillNode* nodes;
            const unsigned count = GmHelpGuideGetSkills(&nodes);
            for (unsigned i = 0; i < count; ++i) out.push_back(nodes[i].skill);
        });
        return out;
    }
    std::vector<GmHelpEntry> Entries(uint32_t type) {
        std::vector<GmHelpEntry> entries;
        InContext([&] { GmHelpGuideGroupEntries(type, &entries); });
        return entries;
    }
    // Text id's coded string, as the server sends names.
    std::u16string Coded(uint32_t textId) {
        std::u16string coded;
        InContext([&] { coded = TextGet(textId); });
        return coded;
    }
    static std::vector<uint32_t> Values(const std::vector<GmHelpEntry>& entries) {
        std::vector<uint32_t> values;
        for (const GmHelpEntry& e : entries) values.push_back(e.value);
        return values;
    }
    // The pass after the broadcast lets the guide's frames catch up before the test looks at them.
    void Broadcast(uint32_t msgId, uintptr_t msg = 0) {
        InContext([&] { FrameBroadcastMsg(msgId, msg, nullptr); });
        RunPass(16);
    }
    // The dialog over the window, laid out.
    uint32_t OpenGuide() {
        uint32_t guide = 0;
        InContext([&] {
            guide = FrameCreate(0, 0x20, 35, GmHelpGuideProc, 0, nullptr);
            FrameSetRect(guide, {100, 100}, {500, 600});
        });
        for (int i = 0; i < 3; ++i) RunPass(16);
        return guide;
    }
    // Asks the dialog's view for its page. If nothing answers, the result stays 0, which callers
    // can test for.
    uint32_t Page(uint32_t guide) {
        uint32_t page = 0;
        InContext([&] { FrameSendMsg(FrameGetChild(guide, GM_HELP_CHILD_VIEW), CTL_VIEW_MSG_GET_PAGE, 0, &page); });
        return page;
    }
    // Whether the page shows the group of type.
    bool GroupShown(uint32_t page, uint32_t type) {
        // Starts as neither yes nor no, so a list that doesn't answer the message counts as not
        // shown.
        int32_t shown = -1;
        InContext([&] {
            // The topics sit in a list of their own, while the other groups share one where the
            // group type is the item code.
            const uint32_t list = FrameGetChild(page, type == GM_HELP_GROUP_TOPICS ? GM_HELP_PAGE_CHILD_TOPICS
                                                                                    : GM_HELP_PAGE_CHILD_GROUPS);
            FrameSendMsg(list, CTL_FRAMELIST_MSG_IS_ITEM_SHOWN, type, &shown);
        });
        return shown == 1;
    }

    GmHelpWorld m_world;
    GmHelpGuideCalls m_calls;
    uint32_t m_listener = 0;
};

} // namespace

// The steps build on each other in one history, so their order matters: a pair is looked up by
// mission and map kind together, moved or put in front, and the list is cut at five.
TEST_F(GmHelpGuideTest, RecentMissionsKeepFiveMostRecentFirstAndAnnounceOnlyChanges) {
    On(m_listener, GM_HELP_MSG_MISSIONS, [this](const FrameMsgHdr*, uintptr_t, void*) {
        ++m_world.missionBroadcasts;
        return 0;
    });
    // The broadcasts field is the running total after the step, not the number sent by it. A step
    // that repeats the total above it therefore expects silence.
    struct Step {
        uint32_t mission, mapKind;
        std::vector<uint32_t> after; // mission * 10 + map kind
        unsigned broadcasts;
    };
    // At the eighth step mission 2 stands fourth in 50, 40, 30, 20, 11. It moves to the front, the
    // others keep their order and 11 stays, since a move adds no entry. The order did change, so
    // the total rises from 6 to 7.
    const Step steps[] = {
        {1, 0, {10}, 1},
        {1, 0, {10}, 1}, // already first: nothing
        {1, 1, {11, 10}, 2}, // another map kind is another pair
        {2, 0, {20, 11, 10}, 3},
        {3, 0, {30, 20, 11, 10}, 4},
        {4, 0, {40, 30, 20, 11, 10}, 5},
        {5, 0, {50, 40, 30, 20, 11}, 6}, // the sixth drops the oldest
        {20 / 10, 0, {20, 50, 40, 30, 11}, 7}, // re-entered: to the front, no duplicate
        {MISSIONS, 0, {20, 50, 40, 30, 11}, 7}, // past the table: refused
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.mission);
        InContext([&] { GmHelpGuideAddMission(s.mission, s.mapKind); });
        EXPECT_EQ(Missions(), s.after);
        EXPECT_EQ(m_world.missionBroadcasts, s.broadcasts);
    }
    // The one error comes from the id MISSIONS. The repeated and re-entered missions are ordinary
    // cases and log nothing.
    EXPECT_EQ(m_world.errors.size(), 1u);
    InContext([] { GmHelpGuideContextReset(); });
    EXPECT_TRUE(Missions().empty());
}

TEST_F(GmHelpGuideTest, RecentSkillsKeepEighteenAndTheFirstIsNotReannounced) {
    On(m_listener, GM_HELP_MSG_SKILLS, [this](const FrameMsgHdr*, uintptr_t, void*) {
        ++m_world.skillBroadcasts;
        return 0;
    });
    for (uint32_t skill = 1; skill <= 18; ++skill) InContext([&] { GmHelpGuideAddSkill(skill); });
    EXPECT_EQ(m_world.skillBroadcasts, 18u);
    const GmHelpSkillNode* node = nullptr;
    // Adding the skill that is already first still returns its node. A null result means that the
    // id was refused, not that nothing changed.
    InContext([&] { node = GmHelpGuideAddSkill(18); });
    ASSERT_NE(node, nullptr);
    EXPECT_EQ(node->skill, 18u);
    EXPECT_EQ(m_world.skillBroadcasts, 18u) << "the first skill is not re-announced";
    InContext([&] { GmHelpGuideAddSkill(19); });
    std::vector<uint32_t> expected;
    // After 1 to 19 went in one by one, the list runs from 19 down to 2: eighteen entries, with
    // skill 1 dropped.
    for (uint32_t skill = 19; skill >= 2; --skill) expected.push_back(skill);
    EXPECT_EQ(Skills(), expected) << "the 19th pushes out the oldest";
    // Skill 5 is already in the list, so it moves to the front and the length stays at eighteen.
    InContext([&] { GmHelpGuideAddSkill(5); });
    EXPECT_EQ(Skills().front(), 5u);
    EXPECT_EQ(Skills().size(), 18u);
    InContext([&] { node = GmHelpGuideAddSkill(SKILLS); });
    EXPECT_EQ(node, nullptr);
    EXPECT_EQ(m_world.errors.size(), 1u);
    // Eighteen first additions, then skill 19 and the move of skill 5 make twenty. The repeated 18
    // and the refused SKILLS add none.
    EXPECT_EQ(m_world.skillBroadcasts, 20u);
}

TEST_F(GmHelpGuideTest, TheSkillGroupLeavesOutTheBarAndListsAtMostTen) {
    for (uint32_t skill = 30; skill >= 11; --skill) InContext([&] { GmHelpGuideAddSkill(skill); });
    // Recent skills, most recent first: 11, 12, ..., 28 (18 kept).
    m_world.bar[0] = 12, m_world.bar[7] = 14;
    // Skills 12 and 14 are on the bar, and the limit of ten applies after they are taken out: 11,
    // 13 and 15 to 22 are listed. Cutting at ten first would leave eight.
    EXPECT_EQ(Values(Entries(GM_HELP_GROUP_SKILLS)),
              (std::vector<uint32_t>{11, 13, 15, 16, 17, 18, 19, 20, 21, 22}));
    // With no bar to compare against, 12 and 14 are no longer left out. The list is still cut at
    // ten and the character group has nothing to show.
    m_world.agent = 0; // without a controlled character no skill is on a bar
    EXPECT_EQ(Values(Entries(GM_HELP_GROUP_SKILLS)).size(), 10u);
    EXPECT_EQ(Values(Entries(GM_HELP_GROUP_SKILLS)).front(), 11u);
    EXPECT_TRUE(Entries(GM_HELP_GROUP_CHARACTER).empty());

    m_world.agent = 7;
    m_world.professions[0] = 3, m_world.professions[1] = 11; // 11: the module's "no profession"
    const std::vector<GmHelpEntry> character = Entries(GM_HELP_GROUP_CHARACTER);
    ASSERT_EQ(character.size(), 3u);
    EXPECT_EQ(character[0].linkMsg, (unsigned)UI_CTL_WEB_LINK_MSG_SET_PROFESSION);
    // The profession comes first, followed by the bar's skills in slot order. The six slots
    // holding 0 give no entry and no error.
    EXPECT_EQ(Values(character), (std::vector<uint32_t>{3, 12, 14}));
    EXPECT_EQ(m_world.errors.size(), 1u) << "profession 11 is skipped with an Error line";
}

// Checks which names and ids become entries. The guild list keeps the order of first appearance,
// so the second Owls is dropped without a log line while the empty name costs an error.
TEST_F(GmHelpGuideTest, GuildsQuestsAndTopics) {
    m_world.guilds = {u"Owls", u"", u"Bats", u"Owls"};
    const std::vector<GmHelpEntry> guilds = Entries(GM_HELP_GROUP_GUILDS);
    ASSERT_EQ(guilds.size(), 2u);
    EXPECT_EQ(guilds[0].name, u"Owls");
    EXPECT_EQ(guilds[1].name, u"Bats");
    EXPECT_EQ(m_world.errors.size(), 1u) << "the empty name";

    m_world.quests = {{600, Coded(2600)}, {5000, Coded(7000)}};
    m_world.mission = 12, m_world.mapKind = 1;
    // Quest 5000 is left out although its name is made the same way as that of 600. Mission 12 is
    // current, but it gets no entry while hasQuestEntries answers false.
    EXPECT_EQ(Values(Entries(GM_HELP_GROUP_QUESTS)), (std::vector<uint32_t>{600}));
    m_world.questEntries = true;
    // Once the mission has quest entries it follows the quests as a link of another kind, carrying
    // its map kind along with its id.
    const std::vector<GmHelpEntry> quests = Entries(GM_HELP_GROUP_QUESTS);
    ASSERT_EQ(quests.size(), 2u);
    EXPECT_EQ(quests[1].linkMsg, (unsigned)UI_CTL_WEB_LINK_MSG_SET_MISSION);
    EXPECT_EQ(quests[1].value, 12u);
    EXPECT_EQ(quests[1].mapKind, 1u);

    // The topics come in this fixed order, which isn't sorted by value, so the comparison also
    // guards the order on the page.
    EXPECT_EQ(Values(Entries(GM_HELP_GROUP_TOPICS)), (std::vector<uint32_t>{4, 5, 19, 3, 39}));
}

// The guide's guild names come from the guild module's records (none here), then from the guilds of its
// invitations, in the module's order.
TEST_F(GmHelpGuideTest, TheGuildNamesTakeTheInvitationsGuildsToo) {
    std::vector<std::u16string> names;
    InContext([&] {
        // Inside the lambda a failed ASSERT leaves just the lambda. The names then stay empty and
        // the comparison at the end fails as well.
        ASSERT_NE(GuildCliGetContext(), nullptr);
        for (const char16_t* guild : {u"Iron Wolves", u"Salt Crows"}) {
            GuildMsgInviteAdd invite = {291, {}, {}, u"SC", u"Someone", 0, 0, 0};
            // std::u16string::copy writes no terminator. The name ends at the zeros left by the
            // initialiser, and the limit of GUILD_NAME_CHARS - 1 keeps the last character free for
            // one.
            std::u16string(guild).copy(invite.guildName, GUILD_NAME_CHARS - 1);
            GuildCliRecvInviteAdd(&invite, nullptr);
        }
        // Calls the default guildNames directly, since the fixture has put the scripted version in
        // its place for the guide.
        GmHelpGuideDefaultCalls().guildNames(&names);
        // Clears the guild module's invitations again, so that they don't show up in a later test.
        GuildCliReset();
    });
    EXPECT_EQ(names, std::vector<std::u16string>({u"Iron Wolves", u"Salt Crows"}));
}

TEST_F(GmHelpGuideTest, AQuestCaptionIsItsCodedNameAndAMalformedNameIsSkipped) {
    // A caption may consist of several coded parts: the joined name puts \x02 between two of them
    // and must be accepted like a single one.
    const std::u16string named = Coded(2600), joined = Coded(2601) + u'\x02' + Coded(2602);
    const std::u16string unterminated = named + u"\x03x"; // a literal run never closed
    m_world.quests = {{600, named}, {601, u"Find the key"}, {602, unterminated}, {603, u""}, {604, joined}};
    const std::vector<GmHelpEntry> quests = Entries(GM_HELP_GROUP_QUESTS);
    ASSERT_EQ(Values(quests), (std::vector<uint32_t>{600, 604}));
    EXPECT_EQ(quests[0].linkMsg, (unsigned)UI_CTL_WEB_LINK_MSG_SET_QUEST);
    // The caption includes its closing zero as a counted character, so it is one longer than the
    // name. Comparing with the bare name would fail.
    EXPECT_EQ(quests[0].caption, named + u'\0');
    EXPECT_EQ(quests[1].caption, joined + u'\0');
    EXPECT_EQ(m_world.errors.size(), 3u) << "a plain, an unterminated and an empty name";

    // The guide built over these quests shows their group.
    const uint32_t guide = OpenGuide();
    EXPECT_TRUE(GroupShown(Page(guide), GM_HELP_GROUP_QUESTS));
    InContext([&] { FrameDestroy(guide); });
}

TEST_F(GmHelpGuideTest, AMissionTypeWithoutAKindTextLogsAndUsesText3) {
    struct Case {
        uint32_t type, mapKind, text;
        bool error;
    };
    // Text 3 alone doesn't show that a type is missing, as type 20 on map kind 1 has it as its
    // regular text. For this reason each case also says whether an Error line is due.
    const Case cases[] = {
        {0, 0, 70144, false}, {0, 1, 70143, false}, {12, 1, 70150, false}, {7, 0, 70149, false},
        {20, 1, 3, false},    // the table's own text 3
        {2, 0, 3, true},      {4, 1, 3, true},      {14, 0, 3, true},      {21, 1, 3, true},
        {0, 2, 3, true}, // a map kind other than 0 or 1
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type * 10 + c.mapKind);
        m_world.errors.clear();
        uint32_t text = 0;
        InContext([&] { text = GmHelpGuideMissionKindText(77, c.type, c.mapKind); });
        EXPECT_EQ(text, c.text);
        // An ASSERT, because the next check reads errors[0] and needs it to exist.
        ASSERT_EQ(m_world.errors.size(), c.error ? 1u : 0u);
        if (c.error) {
            EXPECT_EQ(m_world.errors[0], "CHelpEntryGroupFrame::CreateEntryForWikiMission() ERROR: There's no type "
                                         "string for missionId 77 and missionMap (" +
                                             std::to_string(c.mapKind) + ")");
        }
    }
}

TEST_F(GmHelpGuideTest, AGroupWithoutPagesIsHiddenUntilALinkGainsOne) {
    // A name too long for an address gives a link without a page.
    m_world.guilds = {std::u16string(300, u'x')};
    const uint32_t guide = OpenGuide();
    const uint32_t page = Page(guide);
    ASSERT_NE(page, 0u);
    EXPECT_TRUE(GroupShown(page, GM_HELP_GROUP_TOPICS));
    EXPECT_FALSE(GroupShown(page, GM_HELP_GROUP_GUILDS));
    EXPECT_FALSE(GroupShown(page, GM_HELP_GROUP_MISSIONS)) << "no mission yet";

    // The long name stays in the list beside the new one. One link with a page is enough to show
    // the group.
    m_world.guilds.push_back(u"Owls");
    // Changing the world tells the guide nothing. This message makes it read the guild names
    // again.
    Broadcast(UI_MSG_GUILD_RESET);
    EXPECT_TRUE(GroupShown(page, GM_HELP_GROUP_GUILDS));
    // No broadcast is needed here, because adding a mission to the history announces the change
    // itself.
    InContext([] { GmHelpGuideAddMission(3, 0); });
    RunPass(16);
    EXPECT_TRUE(GroupShown(page, GM_HELP_GROUP_MISSIONS));

    m_world.guilds = {std::u16string(300, u'y')};
    Broadcast(UI_MSG_GUILD_RESET);
    EXPECT_FALSE(GroupShown(page, GM_HELP_GROUP_GUILDS));
    InContext([&] { FrameDestroy(guide); });
}

TEST_F(GmHelpGuideTest, AClosedHeaderStaysClosedInTheNextGuide) {
    const uint32_t guide = OpenGuide();
    const uint32_t page = Page(guide);
    uint32_t group = 0;
    InContext([&] {
        FrameSendMsg(FrameGetChild(page, GM_HELP_PAGE_CHILD_GROUPS), CTL_FRAMELIST_MSG_GET_ITEM_FRAME_ID,
                     GM_HELP_GROUP_SKILLS, &group);
    });
    ASSERT_NE(group, 0u);
    // One bit for each of six groups, with a set bit meaning open, so 0x3F is all of them.
    EXPECT_EQ(GmHelpGuideOpenBits(), 0x3Fu);
    // The header reports the change with notification 7, where the value 0 closes the group and 1
    // opens it. The skills group owns bit 3, so 0x3F without 0x08 leaves 0x37.
    InContext([&] { FrameNotify(FrameGetChild(group, GM_HELP_GROUP_CHILD_HEADER), 7, 0, 0); });
    EXPECT_EQ(GmHelpGuideOpenBits(), 0x37u);
    InContext([&] { FrameDestroy(guide); });
    const uint32_t again = OpenGuide();
    InContext([&] {
        // The second guide has frames of its own, so the group must be looked up again. The id
        // held from the first one is dead.
        FrameSendMsg(FrameGetChild(Page(again), GM_HELP_PAGE_CHILD_GROUPS), CTL_FRAMELIST_MSG_GET_ITEM_FRAME_ID,
                     GM_HELP_GROUP_SKILLS, &group);
        EXPECT_FALSE(FrameIsShown(FrameGetChild(group, GM_HELP_GROUP_CHILD_LIST)));
        FrameNotify(FrameGetChild(group, GM_HELP_GROUP_CHILD_HEADER), 7, 1, 0);
    });
    EXPECT_EQ(GmHelpGuideOpenBits(), 0x3Fu);
    InContext([&] { FrameDestroy(again); });
}

TEST_F(GmHelpGuideTest, TheSearchOpensTheEscapedSearchOrUrlEntry20) {
    const uint32_t guide = OpenGuide();
    // Fills in the edit and sends it by one of the two ways, the Enter notification or a click on
    // the button, so both paths are covered.
    const auto search = [&](const char16_t* text, bool enter) {
        InContext([&] {
            const uint32_t edit = FrameGetChild(guide, GM_HELP_CHILD_EDIT);
            FrameSendMsg(edit, CTL_EDIT_MSG_SET_TEXT, (uintptr_t)text, nullptr);
            if (enter)
                FrameNotify(edit, CTL_EDIT_NOTIFY_ENTER, 0, 0);
            else
                FrameSendMsg(FrameGetChild(guide, GM_HELP_CHILD_SEARCH), CTL_BTN_MSG_CLICK, 0, nullptr);
        });
        RunPass(16);
    };
    search(u"", false);
    search(u"a b&c", true);
    char entry20[GM_HELP_SEARCH_CHARS], expected[GM_HELP_SEARCH_CHARS];
    UrlGet(GM_HELP_URL_EMPTY_SEARCH, sizeof(entry20), entry20);
    UrlBuildSearch(u"a b&c", sizeof(expected), expected);
    ASSERT_EQ(m_world.opened.size(), 2u);
    EXPECT_EQ(m_world.opened[0], entry20);
    EXPECT_EQ(m_world.opened[1], expected);
    // The expected address comes from UrlBuildSearch too, so equality wouldn't reveal wrong
    // escaping. This literal does: the space becomes + and the ampersand %26.
    EXPECT_NE(m_world.opened[1].find("a+b%26c"), std::string::npos) << m_world.opened[1];
    InContext([&] { FrameDestroy(guide); });
}
