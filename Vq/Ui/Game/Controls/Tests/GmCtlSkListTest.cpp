// GmCtlSkListTest.cpp: the skill list's sort methods over fixture rows (group, sort code and name of each
// method, the contradictory rows), its option menus' tables, icons, place and picks, and the skill list
// context (stored and default group states, their broadcasts, the attribute groups that follow the
// character, users and reset).
#include "Vq/Ui/Game/Controls/GmCtlSkListSort.h"

#include "Base/Os/Tests/ExeTestSupport.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Engine/Text/Text.h"
#include "Vq/Const/ConstChar.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Ui/Game/Controls/GmCtlSkList.h"
#include "Vq/Ui/Game/Controls/GmCtlSkListGroup.h"
#include "Vq/Char/Cli/ChCliMorale.h"
#include "Vq/Pref/Pref.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlView.h"
#include "Vq/Ui/Game/Controls/GmCtlSkListLocal.h"
#include "Vq/Ui/Game/Controls/GmSkHelpersLocal.h"
#include "Vq/Ui/Game/Controls/GmSkHelpers.h"
#include "Vq/Ui/Game/Controls/Tests/GmSkHelpersQuiet.h"
#include "Vq/Ui/Game/Controls/Tests/GmSkTestTables.h"
#include "Vq/Ui/Game/SkillListContext.h"
#include "Vq/Ui/Game/GmViewUiMsg.h"
#include "Vq/Char/Cli/ChCliAttrib.h"
#include "Vq/Ui/Controls/UiCtlDropMenu.h"
#include "Vq/UiMsg/UiMsg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

namespace {

// ---- A scripted world: a controlled character, two heroes and their attributes.

constexpr uint32_t SKL_PLAYER = 5, SKL_HERO_A = 6, SKL_HERO_B = 7, SKL_STRANGER = 9, SKL_PLAYER_ID = 3;

// The answers behind the list's replaced calls. Tests change it midway and the lambdas read it at
// every call, so a change shows at the next question without installing the calls again.
struct SklWorld {
    std::map<uint32_t, std::pair<uint32_t, uint32_t>> professions; // agent -> {primary, secondary}
    std::set<std::pair<uint32_t, uint32_t>> attributes;             // {agent, attribute}
    // Preference writes in call order. They are only recorded: sortMethod and viewMode stay as
    // they were, so a test that wants the lists to react must also send the change itself with
    // BroadcastPref.
    std::vector<std::pair<uint32_t, uint32_t>> prefSets;
    // What prefValue reports. The tests set these before they create a list, so that it starts out
    // in that method and mode.
    uint32_t sortMethod = 0, viewMode = 0;
};
// At namespace scope so that the lambdas in SklCalls reach it without a capture.
SklWorld s_sklWorld;

// Builds a fresh table by value, so a test that needs a variant, such as a sealed-deck mission,
// can take one, replace single entries and install it without touching the others.
GmCtlSkListLocalCalls SklCalls() {
    GmCtlSkListLocalCalls calls = {};
    calls.primaryProfession = [](uint32_t agent) {
        const auto found = s_sklWorld.professions.find(agent);
        // An agent without an entry reads as profession 0, the same value the common skills carry.
        return found == s_sklWorld.professions.end() ? 0u : found->second.first;
    };
    calls.secondaryProfession = [](uint32_t agent) {
        const auto found = s_sklWorld.professions.find(agent);
        return found == s_sklWorld.professions.end() ? 0u : found->second.second;
    };
    calls.controlledAgent = [] { return SKL_PLAYER; };
    calls.heroIndexOf = [](uint32_t agent) {
        // Index 0 is a real hero here, so code that asks must compare with
        // GM_CTL_SKILL_LIST_NO_HERO and not with zero. The player and the stranger both get that
        // value.
        return agent == SKL_HERO_A ? 0u : agent == SKL_HERO_B ? 37u : GM_CTL_SKILL_LIST_NO_HERO;
    };
    calls.attributePresent = [](uint32_t agent, uint32_t attribute) {
        return s_sklWorld.attributes.count({agent, attribute}) != 0;
    };
    // The caller owns the cursor. Starting at 0 the calls give SKL_HERO_A, SKL_HERO_B and then 0
    // for the end, and the cursor stays at 2, so further calls keep giving 0.
    calls.heroAgentNext = [](unsigned* cursor) {
        static constexpr uint32_t s_heroes[] = {SKL_HERO_A, SKL_HERO_B};
        return *cursor < 2 ? s_heroes[(*cursor)++] : 0u;
    };
    calls.localPlayerId = [] { return SKL_PLAYER_ID; };
    // Ids 17 and 18 read the scripted sort method and view mode; any other id reads 0.
    calls.prefValue = [](uint32_t pref) { return pref == 17 ? s_sklWorld.sortMethod : pref == 18 ? s_sklWorld.viewMode : 0u; };
    calls.prefFlag = [](uint32_t) { return 0u; };
    calls.prefSetValue = [](uint32_t pref, uint32_t value) { s_sklWorld.prefSets.push_back({pref, value}); };
    calls.missionIsSealedDeck = [] { return false; };
    return calls;
}

// A row of type 4 in which the test then sets only the field it is about, so that one field
// explains the group it gets.
ConstSkillData SklRow(unsigned skill) {
    return SkTestRow(skill, 4);
}

// Base of the other two fixtures as well: it puts the scripted world under the list's code and
// offers the grouping function as plain values. Derived fixtures call its SetUp first and its
// TearDown last.
class GmCtlSkListSortTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        // The world outlives the fixture object, so it is replaced here; otherwise one test's
        // professions and preference writes would reach the next.
        s_sklWorld = SklWorld();
        const GmCtlSkListLocalCalls calls = SklCalls();
        GmCtlSkListSetCallsForTest(&calls);
    }
    void TearDown() override {
        GmCtlSkListSetCallsForTest(nullptr);
        FrameTest::TearDown();
    }
    // Runs f inside the frame context and copies its text before leaving, so the comparison does
    // not hold on to the returned pointer. A null text becomes a visible word, because building a
    // string from null is undefined and a missing name should fail as a plain mismatch.
    template <typename F> std::u16string Coded(F f) {
        std::u16string words;
        InContext([&] {
            const wchar* text = f();
            words = text ? text : u"(null)";
        });
        return words;
    }
    // Passes false as the last argument and is used for the codes only; Name passes true and reads
    // the name. The default agent is all zeros, which stands for no agent.
    GmCtlSkListGroup Group(uint32_t method, const ConstSkillData& row, GmCtlSkListAgentProfessions agent = {}) {
        GmCtlSkListGroup group{};
        InContext([&] { group = GmCtlSkListGroupOf(method, row, agent, false); });
        return group;
    }
    std::u16string Name(uint32_t method, const ConstSkillData& row, GmCtlSkListAgentProfessions agent = {}) {
        return Coded([&] { return GmCtlSkListGroupOf(method, row, agent, true).name; });
    }
    // Belongs to the fixture object, and gtest makes a new one for each test, so the counts cover
    // one test's log lines.
    CLogRecorder m_log;
};

// The group code carries the kind of cost above bit 16 and the amount below it: 0 is free, 0x10003
// is three adrenaline strikes, 0x20005 is 5 energy. Adrenaline is counted in 25s and rounded up,
// so 75 gives 3 and 76 gives 4.
TEST_F(GmCtlSkListSortTest, CostGroupsRunFreeThenAdrenalineThenEnergy) {
    ConstSkillData energy5 = SklRow(1), adrenaline75 = SklRow(2), adrenaline76 = SklRow(3), free = SklRow(4);
    energy5.energyCostIndex = 5; // 5 energy
    adrenaline75.adrenaline = 75;
    adrenaline76.adrenaline = 76;
    const GmCtlSkListGroup e = Group(SKILL_LIST_SORT_COST, energy5), a = Group(SKILL_LIST_SORT_COST, adrenaline75),
                           a4 = Group(SKILL_LIST_SORT_COST, adrenaline76), f = Group(SKILL_LIST_SORT_COST, free);
    EXPECT_EQ(e.groupCode, 0x20005u);
    EXPECT_EQ(a.groupCode, 0x10003u) << "75 adrenaline is three strikes";
    EXPECT_EQ(a4.groupCode, 0x10004u) << "a part strike counts whole";
    EXPECT_EQ(f.groupCode, 0u);
    // Only the order of the sort codes is fixed here, not their values.
    EXPECT_LT(f.sortCode, a.sortCode);
    EXPECT_LT(a.sortCode, a4.sortCode);
    EXPECT_LT(a4.sortCode, e.sortCode);
    EXPECT_EQ(Name(SKILL_LIST_SORT_COST, energy5), Coded([] { return TextFormat(58916, TEXT_PARAM_NUM1, 5); }));
    EXPECT_EQ(Name(SKILL_LIST_SORT_COST, adrenaline75), Coded([] { return TextFormat(58915, TEXT_PARAM_NUM1, 3); }));
    EXPECT_EQ(Name(SKILL_LIST_SORT_COST, free), Coded([] { return TextFormat(892, TEXT_PARAM_NUM1, 0); }));
}

// The group code is the skill's own profession whoever the agent is; the agent changes only the
// sort code and the name. With an agent the ranks are 0 common, 1 primary, 2 secondary, 3 any
// other; without one, every profession that is not common ranks 4.
TEST_F(GmCtlSkListSortTest, ProfessionGroupsFollowTheAgent) {
    ConstSkillData common = SklRow(1), p2 = SklRow(2), p5 = SklRow(3), p7 = SklRow(4);
    p2.profession = 2, p5.profession = 5, p7.profession = 7;
    // Primary 5 and secondary 7, so p5 must rank 1, p7 must rank 2, and p2, which the agent does
    // not have, 3.
    const GmCtlSkListAgentProfessions agent = {SKL_PLAYER, 5, 7};
    struct Case {
        const ConstSkillData& row;
        uint32_t sortWithAgent, sortWithout;
        uint32_t nameWithAgent;
    } cases[] = {{common, 0, 0, 57818}, {p5, 1, 4, 57820}, {p7, 2, 4, 57822}, {p2, 3, 4, 57819}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row.profession);
        EXPECT_EQ(Group(SKILL_LIST_SORT_PROFESSION, c.row, agent).groupCode, c.row.profession);
        EXPECT_EQ(Group(SKILL_LIST_SORT_PROFESSION, c.row, agent).sortCode, c.sortWithAgent);
        EXPECT_EQ(Group(SKILL_LIST_SORT_PROFESSION, c.row).sortCode, c.sortWithout);
        EXPECT_EQ(Name(SKILL_LIST_SORT_PROFESSION, c.row, agent), Coded([&] { return TextGet(c.nameWithAgent); }));
    }
    // Without an agent each profession is its own group, named by 57821 with the profession's name.
    EXPECT_EQ(Name(SKILL_LIST_SORT_PROFESSION, p2), Coded([] {
                  return TextFormat(57821, TEXT_PARAM_SEGMENT1, TextGet(ConstCharGetProfessionName(2)));
              }));
    EXPECT_EQ(Name(SKILL_LIST_SORT_PROFESSION, common), Coded([] { return TextGet(57818); }));
}

// These methods take their codes straight from a field of the row: the recharge, the chapter, the
// elite flag and the activation time. The names have special texts for the end values, such as no
// recharge time or an instant skill.
TEST_F(GmCtlSkListSortTest, RechargeChapterEliteAndActivationGroups) {
    ConstSkillData none = SklRow(1), never = SklRow(2), twelve = SklRow(3);
    // The largest signed 32-bit value marks a skill that does not recharge. It is kept as the sort
    // code, which puts the group behind every real time, but the name is formatted with 0 and not
    // with this number.
    never.recharge = 0x7FFFFFFF;
    twelve.recharge = 12;
    EXPECT_EQ(Group(SKILL_LIST_SORT_RECHARGE, none).sortCode, 0u);
    EXPECT_EQ(Group(SKILL_LIST_SORT_RECHARGE, twelve).sortCode, 12u);
    EXPECT_EQ(Group(SKILL_LIST_SORT_RECHARGE, never).sortCode, 0x7FFFFFFFu) << "no recharge sorts last";
    EXPECT_EQ(Name(SKILL_LIST_SORT_RECHARGE, none), Coded([] { return TextFormat(58917, TEXT_PARAM_NUM1, 0); }));
    EXPECT_EQ(Name(SKILL_LIST_SORT_RECHARGE, never), Coded([] { return TextFormat(58918, TEXT_PARAM_NUM1, 0); }));
    EXPECT_EQ(Name(SKILL_LIST_SORT_RECHARGE, twelve), Coded([] { return TextFormat(58919, TEXT_PARAM_NUM1, 12); }));

    ConstSkillData chapter0 = SklRow(4), chapter3 = SklRow(5);
    chapter3.chapter = 3;
    EXPECT_EQ(Group(SKILL_LIST_SORT_CHAPTER, chapter3).groupCode, 3u);
    EXPECT_EQ(Name(SKILL_LIST_SORT_CHAPTER, chapter0), Coded([] { return TextGet(888); }));
    EXPECT_EQ(Name(SKILL_LIST_SORT_CHAPTER, chapter3), Coded([] { return TextGet(ConstChapterGetText2(3)); }));

    ConstSkillData elite = SkTestRow(6, 4, SKILLFLAG_ELITE);
    // The elite group has the lower code, 0, and all other skills share 1, so elites come first in
    // a list.
    EXPECT_EQ(Group(SKILL_LIST_SORT_ELITE, elite).groupCode, 0u);
    EXPECT_EQ(Group(SKILL_LIST_SORT_ELITE, chapter0).groupCode, 1u);

    ConstSkillData slow = SklRow(7), instant = SklRow(8), odd = SklRow(9);
    slow.activation = 1.75f;
    odd.activation = 0.0004f; // rounds to 0 ms, yet takes a time
    // The code is the time in milliseconds: 1.75 gives 1750, while 0.0004 gives 0.4, which rounds
    // to 0 and so shares its code with the instant skills.
    EXPECT_EQ(Group(SKILL_LIST_SORT_ACTIVATION, slow).groupCode, 1750u);
    EXPECT_EQ(Group(SKILL_LIST_SORT_ACTIVATION, odd).groupCode, 0u);
    EXPECT_EQ(Name(SKILL_LIST_SORT_ACTIVATION, instant), Coded([] { return TextGet(58920); }));
    EXPECT_EQ(Name(SKILL_LIST_SORT_ACTIVATION, slow), Coded([] {
                  return TextFormat(58921, TEXT_PARAM_SEGMENT1, GmSkillFormatQuarters(1.75f));
              }));
}

// The type method packs several fields into one code. For t14 the combo state 2 goes to the top
// four bits, attackCompat 0x21 to bits 16 and up, the type 14 to the second byte and 11 to the
// lowest, which makes 0x20210E0B. Rows without a combo state have 4 at the top, and t22 has its
// profession 8 in the lowest byte.
TEST_F(GmCtlSkListSortTest, SkillTypeCodes) {
    ConstSkillData t6 = SkTestRow(1, 6, 0x800000), t14 = SkTestRow(2, 14), t16 = SkTestRow(3, 16),
                   t22 = SkTestRow(4, 22), t4 = SkTestRow(5, 4);
    t14.attackCompat = 0x21;
    t14.comboState = 2;
    t22.profession = 8;
    struct Case {
        const ConstSkillData& row;
        uint32_t code;
    } cases[] = {
        {t6, (4u << 28) + (1u << 16) + (6u << 8) + 11},     {t14, (2u << 28) + (0x21u << 16) + (14u << 8) + 11},
        {t16, (4u << 28) + (10u << 8) + 11},                {t22, (4u << 28) + (22u << 8) + 8},
        {t4, (4u << 28) + (4u << 8) + 11},
    };
    // Two rows differ from the plain packing: type 16 is coded as type 10, giving 0x40000A0B, and
    // the flag 0x800000 on t6 puts a 1 at bit 16, giving 0x4001060B.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row.type);
        const GmCtlSkListGroup group = Group(SKILL_LIST_SORT_TYPE, c.row);
        EXPECT_EQ(group.groupCode, c.code);
        // The sort code is 0 for every one of these rows, so it does not tell the types apart; the
        // group code alone does.
        EXPECT_EQ(group.sortCode, 0u);
    }
}

// Three kinds of group share one code range without meeting: attributes use their own number, 51
// is for skills with neither, and titles start at 52. The sort codes 0, 1 and 2 put attributes
// first, then titles, then the rest.
TEST_F(GmCtlSkListSortTest, AttributeGroupsAndContradictoryRows) {
    ConstSkillData attrib = SklRow(1), title = SklRow(2), neither = SklRow(3), both = SklRow(4), past = SklRow(5),
                   chapter = SklRow(6);
    attrib.attribute = SK_TEST_ATTRIB;
    title.title = SK_TEST_TITLE;
    both.attribute = SK_TEST_ATTRIB, both.title = SK_TEST_TITLE;
    // Both numbers are beyond their tables, so the row counts as having neither and lands in group
    // 51.
    past.attribute = 60, past.title = 70;
    chapter.chapter = 9;
    EXPECT_EQ(Group(SKILL_LIST_SORT_ATTRIBUTE, attrib).groupCode, SK_TEST_ATTRIB);
    EXPECT_EQ(Group(SKILL_LIST_SORT_ATTRIBUTE, attrib).sortCode, 0u);
    EXPECT_EQ(Group(SKILL_LIST_SORT_ATTRIBUTE, title).groupCode, 52 + SK_TEST_TITLE);
    EXPECT_EQ(Group(SKILL_LIST_SORT_ATTRIBUTE, title).sortCode, 1u);
    EXPECT_EQ(Group(SKILL_LIST_SORT_ATTRIBUTE, neither).groupCode, 51u);
    EXPECT_EQ(Group(SKILL_LIST_SORT_ATTRIBUTE, neither).sortCode, 2u);
    // Valid rows log nothing, which also gives the counts further down a start of zero.
    EXPECT_EQ(m_log.Count(LOG_ERROR, "GmCtlSkListGroupOf"), 0u);

    // Data-file rows that contradict the grouping take its first rule and are reported once per skill.
    EXPECT_EQ(Group(SKILL_LIST_SORT_ATTRIBUTE, both).groupCode, SK_TEST_ATTRIB);
    EXPECT_EQ(Group(SKILL_LIST_SORT_COST, both).groupCode, 0u);
    EXPECT_EQ(Group(SKILL_LIST_SORT_ATTRIBUTE, past).groupCode, 51u);
    EXPECT_EQ(Group(SKILL_LIST_SORT_CHAPTER, chapter).groupCode, 9u);
    // A chapter without a text of its own keeps its number as the group code but takes the name
    // that chapter 0 has.
    EXPECT_EQ(Name(SKILL_LIST_SORT_CHAPTER, chapter), Coded([] { return TextGet(888); }));
    // Skills 4 and 6 were each grouped twice and skill 5 once, yet there are three lines: the
    // report is per skill, not per call.
    EXPECT_EQ(m_log.Count(LOG_ERROR, "GmCtlSkListGroupOf"), 3u);
    EXPECT_EQ(m_log.Count(LOG_ERROR, "GmCtlSkListGroupOf: skill 4 has both an attribute and a title"), 1u);
}

// Needs no fixture, because the menu tables and icon numbers are asked for without a frame or a
// scripted call.
TEST(GmCtlSkListMenu, EntriesPopupOrdersAndIcons) {
    const uint32_t* order = nullptr;
    ASSERT_EQ(GmCtlSkListMenuPopupOrder(GM_CTL_SKILL_LIST_MENU_SORT, &order), 8u);
    // The popup order lists entry values, not positions: the second line of the open sort menu is
    // method 4. The pick test further down relies on this order.
    EXPECT_EQ(std::vector<uint32_t>(order, order + 8), (std::vector<uint32_t>{0, 4, 6, 2, 7, 5, 3, 1}));
    ASSERT_EQ(GmCtlSkListMenuPopupOrder(GM_CTL_SKILL_LIST_MENU_VIEW, &order), 3u);
    EXPECT_EQ(std::vector<uint32_t>(order, order + 3), (std::vector<uint32_t>{2, 1, 0}));
    ASSERT_EQ(GmCtlSkListMenuPopupOrder(GM_CTL_SKILL_LIST_MENU_SEALED, &order), 2u);
    EXPECT_EQ(std::vector<uint32_t>(order, order + 2), (std::vector<uint32_t>{1, 0}));
    // A menu kind without a table answers a count of 0, so a caller must look at the count before
    // it reads the order.
    EXPECT_EQ(GmCtlSkListMenuPopupOrder(6, &order), 0u);

    SkillListMenuEntry entry{};
    ASSERT_TRUE(GmCtlSkListMenuEntryOf(GM_CTL_SKILL_LIST_MENU_SORT, 3, &entry));
    // The icon index is separate from the entry's value: sort method 3 uses icon 2, the same one
    // the open menu draws for it in the icon test below.
    EXPECT_EQ(entry.skillMenuIconIndex, 2u);
    EXPECT_EQ(entry.labelText, 59867u);
    ASSERT_TRUE(GmCtlSkListMenuEntryOf(GM_CTL_SKILL_LIST_MENU_VIEW, 2, &entry));
    EXPECT_EQ(entry.skillMenuIconIndex, 14u);
    // Entries run from 0 to 7 for the sort menu and from 0 to 2 for the view menu; the first value
    // past either is refused.
    EXPECT_FALSE(GmCtlSkListMenuEntryOf(GM_CTL_SKILL_LIST_MENU_SORT, 8, &entry));
    EXPECT_FALSE(GmCtlSkListMenuEntryOf(GM_CTL_SKILL_LIST_MENU_VIEW, 3, &entry));
    EXPECT_EQ(GmCtlSkListMenuNotifyId(GM_CTL_SKILL_LIST_MENU_SORT), 9u);
    EXPECT_EQ(GmCtlSkListMenuNotifyId(GM_CTL_SKILL_LIST_MENU_VIEW), 10u);

    // Enabled: base + 1 for kind 4, base for kind 5; disabled icons exist only for codes 0 to 4.
    EXPECT_EQ(GmCtlSkListMenuIconImage(5, 4, true), 19u);
    // Code 5 has base 18, so kind 5 gives 18 and kind 4 gives 19.
    EXPECT_EQ(GmCtlSkListMenuIconImage(5, 5, true), 18u);
    // The base of code 14 is 0, so 0 is an ordinary answer and cannot be read as no image.
    EXPECT_EQ(GmCtlSkListMenuIconImage(14, 5, true), 0u);
    EXPECT_EQ(GmCtlSkListMenuIconImage(16, 4, true), 33u);
    for (uint32_t code : {0u, 1u, 2u}) EXPECT_EQ(GmCtlSkListMenuIconImage(code, 4, false), 11u) << code;
    for (uint32_t code : {3u, 4u}) EXPECT_EQ(GmCtlSkListMenuIconImage(code, 5, false), 6u) << code;
    // A disabled entry past code 4 falls back to the image it has when enabled, here base 18 for
    // kind 5.
    EXPECT_EQ(GmCtlSkListMenuIconImage(5, 5, false), 18u) << "no disabled image past code 4";
}

// ---- The skill list context

class SkillListContextTest : public GmCtlSkListSortTest {
protected:
    // Adds a frame that subscribes to the group broadcast and keeps each one as {agent, preference
    // type, sort method, group code, expanded}. Tests compare whole vectors, so a surplus
    // broadcast or a wrong order fails as well.
    void SetUp() override {
        GmCtlSkListSortTest::SetUp();
        m_listener = Create();
        InContext([&] { FrameSubscribeMsg(m_listener, UI_MSG_SKILL_LIST_GROUP_EXPANDED); });
        On(m_listener, UI_MSG_SKILL_LIST_GROUP_EXPANDED, [this](const FrameMsgHdr*, uintptr_t msg, void*) {
            const auto* m = (const UiMsgSkillListGroupExpanded*)msg;
            m_broadcasts.push_back({m->agent, m->prefType, m->sortMethod, m->groupCode, m->expanded});
            return 0;
        });
    }
    void TearDown() override {
        // The stored states are not part of the fixture, so they are dropped here, while the frame
        // context and the scripted calls still stand; otherwise a closed group would reach the
        // next test.
        InContext([] { SkillListContextReset(); });
        GmCtlSkListSortTest::TearDown();
    }
    uint32_t Expanded(uint32_t agent, uint32_t prefType, uint32_t method, uint32_t code) {
        // 2 is neither open nor closed, so a question that was not asked fails against both
        // expectations.
        uint32_t expanded = 2;
        InContext([&] { expanded = SkillListContextGetExpanded(agent, prefType, method, code); });
        return expanded;
    }
    void Toggle(uint32_t agent, uint32_t prefType, uint32_t method, uint32_t code) {
        InContext([&] { SkillListContextToggleExpanded(agent, prefType, method, code); });
    }
    uint32_t m_listener = 0;
    std::vector<std::vector<uint32_t>> m_broadcasts;
};

TEST_F(SkillListContextTest, DefaultsAndStatesWithoutStorage) {
    // The scripted character has no attributes yet, and in the deck window's attribute method a
    // group is closed until the character has its attribute. Group 51, other methods and other
    // windows start open.
    EXPECT_EQ(Expanded(SKL_PLAYER, SKILL_LIST_PREF_TYPE_DECK, 0, 7), 0u) << "a deck attribute group starts closed";
    EXPECT_EQ(Expanded(SKL_PLAYER, SKILL_LIST_PREF_TYPE_DECK, 0, 51), 1u);
    EXPECT_EQ(Expanded(SKL_PLAYER, SKILL_LIST_PREF_TYPE_DECK, 1, 3), 1u);
    EXPECT_EQ(Expanded(SKL_PLAYER, SKILL_LIST_PREF_TYPE_CAPTURE, 0, 7), 1u);
    // Preference type 5 or no agent: every group open, and a toggle stores nothing.
    for (const auto& [agent, prefType] : {std::pair<uint32_t, uint32_t>{SKL_PLAYER, GM_CTL_SKILL_LIST_PREF_TYPES}, std::pair<uint32_t, uint32_t>{0u, 1u}}) {
        // The toggle comes before the question on purpose: had it been stored, the open group
        // would now read 0.
        Toggle(agent, prefType, 0, 7);
        EXPECT_EQ(Expanded(agent, prefType, 0, 7), 1u);
    }
    EXPECT_TRUE(m_broadcasts.empty());
}

// A state is stored under four parts together: agent, preference type, sort method and group code.
// The checks change one part at a time and expect the untouched default, 1.
TEST_F(SkillListContextTest, TogglesBroadcastAndKeysAreIndependent) {
    Toggle(SKL_PLAYER, SKILL_LIST_PREF_TYPE_DECK, 0, 7);
    EXPECT_EQ(Expanded(SKL_PLAYER, SKILL_LIST_PREF_TYPE_DECK, 0, 7), 1u);
    Toggle(SKL_PLAYER, SKILL_LIST_PREF_TYPE_DECK, 0, 7);
    EXPECT_EQ(Expanded(SKL_PLAYER, SKILL_LIST_PREF_TYPE_DECK, 0, 7), 0u);
    // The last number is the state after the toggle. The deck group starts closed, so the first
    // toggle reports 1 and the second 0.
    EXPECT_EQ(m_broadcasts, (std::vector<std::vector<uint32_t>>{{SKL_PLAYER, 1, 0, 7, 1}, {SKL_PLAYER, 1, 0, 7, 0}}));

    Toggle(SKL_HERO_B, SKILL_LIST_PREF_TYPE_TOME, 2, 0x20005);
    // This group starts open, so one toggle closes it, the reverse of the deck attribute group
    // above.
    EXPECT_EQ(Expanded(SKL_HERO_B, SKILL_LIST_PREF_TYPE_TOME, 2, 0x20005), 0u);
    EXPECT_EQ(Expanded(SKL_HERO_A, SKILL_LIST_PREF_TYPE_TOME, 2, 0x20005), 1u) << "another user";
    EXPECT_EQ(Expanded(SKL_PLAYER, SKILL_LIST_PREF_TYPE_TOME, 2, 0x20005), 1u);
    EXPECT_EQ(Expanded(SKL_HERO_B, SKILL_LIST_PREF_TYPE_TOME, 5, 0x20005), 1u) << "another sort method";
    EXPECT_EQ(Expanded(SKL_HERO_B, SKILL_LIST_PREF_TYPE_LEARN, 2, 0x20005), 1u) << "another window";

    // An agent that is no user (a hero that left) changes nothing.
    Toggle(SKL_STRANGER, SKILL_LIST_PREF_TYPE_TOME, 2, 0x20005);
    // Two broadcasts from the deck group and one from the hero; the stranger's toggle added none.
    EXPECT_EQ(m_broadcasts.size(), 3u);

    InContext([] { SkillListContextReset(); });
    EXPECT_EQ(Expanded(SKL_HERO_B, SKILL_LIST_PREF_TYPE_TOME, 2, 0x20005), 1u) << "a location change forgets";
}

TEST_F(SkillListContextTest, AttributeGroupsFollowTheCharacter) {
    // A new secondary profession brings attribute 7: its deck group opens and the lists hear of it.
    s_sklWorld.attributes = {{SKL_PLAYER, 7}, {SKL_PLAYER, 40}};
    // The record counts only when its player id is the local player's. It makes the context
    // compare every attribute with what the character now has and broadcast the differences.
    InContext([] { SkillListContextOnAgentRecord(SKL_PLAYER, SKL_PLAYER_ID); });
    EXPECT_EQ(Expanded(SKL_PLAYER, SKILL_LIST_PREF_TYPE_DECK, 0, 7), 1u);
    EXPECT_EQ(Expanded(SKL_PLAYER, SKILL_LIST_PREF_TYPE_DECK, 0, 40), 1u);
    // The walk goes downwards, so 40 is reported before 7.
    EXPECT_EQ(m_broadcasts, (std::vector<std::vector<uint32_t>>{{SKL_PLAYER, 1, 0, 40, 1}, {SKL_PLAYER, 1, 0, 7, 1}}))
        << "attributes 50 down to 0";
    m_broadcasts.clear();
    InContext([] { SkillListContextSyncAll(); });
    EXPECT_TRUE(m_broadcasts.empty()) << "nothing changed";

    // Closed by hand then opened by hand: the attribute's loss still closes it.
    Toggle(SKL_PLAYER, SKILL_LIST_PREF_TYPE_DECK, 0, 7);
    Toggle(SKL_PLAYER, SKILL_LIST_PREF_TYPE_DECK, 0, 7);
    m_broadcasts.clear();
    // Taking the attribute out of the world has no effect by itself; the context notices when
    // OnAttribute makes it ask again.
    s_sklWorld.attributes.erase({SKL_PLAYER, 7});
    InContext([] { SkillListContextOnAttribute(SKL_PLAYER, 7); });
    EXPECT_EQ(Expanded(SKL_PLAYER, SKILL_LIST_PREF_TYPE_DECK, 0, 7), 0u);
    EXPECT_EQ(m_broadcasts, (std::vector<std::vector<uint32_t>>{{SKL_PLAYER, 1, 0, 7, 0}}));

    // Another player's record, a stranger and an attribute past the table change nothing.
    m_broadcasts.clear();
    // Puts a change in waiting: if one of the three calls below compared the player's attribute 7
    // by mistake, it would open the group and broadcast. The change is picked up by the SyncAll
    // further down, which is why 7 appears in its result.
    s_sklWorld.attributes.insert({SKL_PLAYER, 7});
    InContext([] {
        SkillListContextOnAgentRecord(SKL_PLAYER, SKL_PLAYER_ID + 1);
        SkillListContextOnAttribute(SKL_STRANGER, 7);
        SkillListContextOnAttribute(SKL_PLAYER, 51);
    });
    EXPECT_TRUE(m_broadcasts.empty());

    // The heroes are synced after the character, each as its own user.
    s_sklWorld.attributes.insert({SKL_HERO_B, 3});
    InContext([] { SkillListContextSyncAll(); });
    // The player's waiting attribute 7 comes first and then the second hero's attribute 3. The
    // first hero has no attributes, so nothing is sent for it and its group stays closed.
    EXPECT_EQ(m_broadcasts, (std::vector<std::vector<uint32_t>>{{SKL_PLAYER, 1, 0, 7, 1}, {SKL_HERO_B, 1, 0, 3, 1}}));
    EXPECT_EQ(Expanded(SKL_HERO_A, SKILL_LIST_PREF_TYPE_DECK, 0, 3), 0u);
}

// Goes through the view's message handler instead of calling the context, so it covers the way
// from the character's messages to the group states.
TEST_F(SkillListContextTest, TheViewPassesTheCharactersAttributeMessagesOn) {
    // The character client's records: an attribute's full record when it changes, its id when it goes.
    s_sklWorld.attributes = {{SKL_PLAYER, 12}};
    const CharUiAttribRecord record = {SKL_PLAYER, {12, 3, 4, 0, 1}};
    InContext([&] { EXPECT_TRUE(GmViewUiMsg(0, CHAR_UI_ATTRIB_RECORD, (uintptr_t)&record, nullptr)); });
    EXPECT_EQ(Expanded(SKL_PLAYER, SKILL_LIST_PREF_TYPE_DECK, 0, 12), 1u);
    // The world changes before the removal message is sent, so that the message and the
    // character's attributes agree when the context looks.
    s_sklWorld.attributes.clear();
    const CharUiAttribId removed = {SKL_PLAYER, 12};
    InContext([&] { EXPECT_TRUE(GmViewUiMsg(0, CHAR_UI_ATTRIB_REMOVED, (uintptr_t)&removed, nullptr)); });
    EXPECT_EQ(Expanded(SKL_PLAYER, SKILL_LIST_PREF_TYPE_DECK, 0, 12), 0u);
    EXPECT_EQ(m_broadcasts, (std::vector<std::vector<uint32_t>>{{SKL_PLAYER, 1, 0, 12, 1}, {SKL_PLAYER, 1, 0, 12, 0}}));
}

// ---- The list control

TEST(GmCtlSkListGridTest, EntriesPerRowAndMargin) {
    // As many entries as fit, at least one, and half of the leftover width as margin: 200 holds
    // two of 84 and leaves 32, so 16; 300 holds six of 44 and leaves 36, so 18. At width 60 not
    // even one of 84 fits, yet one is placed and the margin stays 0 instead of going negative.
    struct Case {
        float width, entry, margin;
        unsigned perRow;
    } cases[] = {{200, 84, 16, 2}, {60, 84, 0, 1}, {44, 44, 0, 1}, {300, 44, 18, 6}};
    for (const Case& c : cases) {
        // Start values that no case expects, so an output left unwritten is noticed.
        float margin = -1;
        unsigned perRow = 0;
        GmCtlSkListGrid(c.width, c.entry, &margin, &perRow);
        EXPECT_EQ(perRow, c.perRow) << c.width;
        EXPECT_EQ(margin, c.margin) << c.width;
    }
}

// The ids run from 11 to 17. They stay far below 0x10000, the step that the list adds to an
// entry's code for each further copy.
enum : unsigned { SKL_FIRE = 11, SKL_ICE, SKL_STONE, SKL_STORM, SKL_ELITE_FIRE, SKL_BARRED, SKL_BARRED_ELITE };

// Drives the real list control beneath a parent that plays the owner: it records selections and
// drag questions and answers whether a drag may start. Helpers read the result back from the
// frames and not from the list's own data.
class GmCtlSkListTest : public GmCtlSkListSortTest {
protected:
    // The skill table is loaded once for the whole suite and shared, so no test may depend on
    // changing a row.
    static void SetUpTestSuite() {
        auto row = [](unsigned skill, uint8_t profession, uint8_t energy, uint32_t flags = 0) {
            ConstSkillData r = SkTestRow(skill, 4, flags);
            r.profession = profession;
            // An index and not the cost itself: index 5 is 5 energy and 10 is 10, but index 11 is
            // 15, which is why the elite skill appears under group 0x2000F.
            r.energyCostIndex = energy;
            return r;
        };
        // Under the cost method skill SKL_STORM is free, SKL_ICE and SKL_ELITE_FIRE have a group
        // each, and the other four share the 5 energy group 0x20005.
        SkTestLoad({row(SKL_FIRE, 5, 5), row(SKL_ICE, 5, 10), row(SKL_STONE, 7, 5), row(SKL_STORM, 0, 0),
                    row(SKL_ELITE_FIRE, 5, 11, SKILLFLAG_ELITE), row(SKL_BARRED, 5, 5, SKILLFLAG_MISSION_BARRED),
                    row(SKL_BARRED_ELITE, 5, 5, SKILLFLAG_MISSION_BARRED | SKILLFLAG_ELITE)});
    }
    static void TearDownTestSuite() { SkTestLoad({}); }
    void SetUp() override {
        GmCtlSkListSortTest::SetUp();
        // The entries ask the skill helpers whether a skill is available here: no mission, every chapter.
        GmSkHelpersCalls helpers = GmSkHelpersQuietCalls();
        GmSkHelpersSetCallsForTest(&helpers);
        OpenWindow();
        m_parent = Create();
        // The owner's side of the notifications. Selections are copied out as numbers during the
        // call, together with the child code that tells which list sent them.
        On(m_parent, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr*, uintptr_t msg, void*) {
            const auto& n = *(const FrameNotifyRecord*)msg;
            if (n.notifyId == GM_CTL_SKILL_LIST_NOTIFY_SELECTION) {
                const auto* sel = (const SkillListSelection*)n.wparam;
                m_selections.push_back({n.childCode, sel->skillId, sel->flags});
            }
            // The allow question is answered through the pointer in lparam, so the owner writes
            // m_dragAllow there and still returns 0 like for every other notification.
            if (n.notifyId == GM_CTL_SKILL_LIST_NOTIFY_DRAG_ALLOW) *(uint32_t*)n.lparam = m_dragAllow;
            if (n.notifyId == GM_CTL_SKILL_LIST_NOTIFY_DRAG_ALLOW || n.notifyId == GM_CTL_SKILL_LIST_NOTIFY_DRAG_SIZE)
                m_dragAsks.push_back(n.notifyId);
            return 0;
        });
    }
    void TearDown() override {
        InContext([] { SkillListContextReset(); });
        GmSkHelpersSetCallsForTest(nullptr);
        GmCtlSkListSortTest::TearDown();
    }
    // The code is the list's child code beneath the parent and comes back in its notifications, so
    // lists that live at the same time need different codes.
    uint32_t MakeList(uint32_t code, uint32_t style = 0) {
        uint32_t list = 0;
        InContext([&] { list = FrameCreate(m_parent, style | 0x300, code, GmCtlSkListProc, 0, nullptr); });
        return list;
    }
    // The message carries the address of a local, so the list must take what it needs before the
    // send returns.
    void Add(uint32_t list, uint32_t skill, uint32_t flags = 0) {
        const SkillListEntryData entry = {skill, flags};
        InContext([&] { FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_ADD, (uintptr_t)&entry, nullptr); });
    }
    void Send(uint32_t list, unsigned msg, uintptr_t value) {
        InContext([&] { FrameSendMsg(list, msg, value, nullptr); });
    }
    uint32_t Ask(uint32_t list, unsigned msg, uintptr_t value = 0) {
        // A value no question here expects, so a message the list does not answer stands out.
        uint32_t answer = 0xDEAD;
        InContext([&] { FrameSendMsg(list, msg, value, &answer); });
        return answer;
    }
    // The groups in list order: {group code, entry codes in order}.
    std::vector<std::pair<uint32_t, std::vector<uint32_t>>> Groups(uint32_t list) {
        std::vector<std::pair<uint32_t, std::vector<uint32_t>>> groups;
        InContext([&] {
            // Groups are frames in the frame list on the view's page, and each has a frame list of
            // its own for its entries. Both levels are walked alike: the code of the current item
            // finds the next one, and frame id 0 ends the walk.
            const uint32_t page = CtlViewGetPage(FrameGetChild(list, GM_CTL_SKILL_LIST_CHILD_VIEW));
            uint32_t group = 0, code = 0;
            CtlFrameListGetRelatedItem(page, CTL_FRAMELIST_REL_FIRST, 0, &group, &code);
            while (group) {
                std::vector<uint32_t> entries;
                const uint32_t inner = FrameGetChild(group, GM_CTL_SKILL_LIST_GROUP_CHILD_ENTRIES);
                uint32_t entry = 0, entryCode = 0;
                CtlFrameListGetRelatedItem(inner, CTL_FRAMELIST_REL_FIRST, 0, &entry, &entryCode);
                while (entry) {
                    entries.push_back(entryCode);
                    CtlFrameListGetRelatedItem(inner, CTL_FRAMELIST_REL_NEXT, entryCode, &entry, &entryCode);
                }
                groups.push_back({code, entries});
                CtlFrameListGetRelatedItem(page, CTL_FRAMELIST_REL_NEXT, code, &group, &code);
            }
        });
        return groups;
    }
    // Stands in for the preference store, whose announcement the recording prefSetValue does not
    // make. The new value travels in the message; the scripted world keeps the old one.
    void BroadcastPref(uint32_t pref, uint32_t value) {
        const PrefMsg msg = {pref, value};
        InContext([&] { FrameBroadcastMsg(UI_MSG_PREF_VALUE_CHANGED, (uintptr_t)&msg, nullptr); });
    }
    // The entry frame of a listed copy.
    uint32_t Entry(uint32_t list, uint32_t groupCode, uint32_t entryCode) {
        uint32_t entry = 0;
        InContext([&] {
            const uint32_t page = CtlViewGetPage(FrameGetChild(list, GM_CTL_SKILL_LIST_CHILD_VIEW));
            const uint32_t group = CtlFrameListGetItemFrameId(page, groupCode);
            // Without the group there is no entries child to ask, so the result stays 0, as it
            // does for an entry that is not listed.
            if (!group) return;
            entry = CtlFrameListGetItemFrameId(FrameGetChild(group, GM_CTL_SKILL_LIST_GROUP_CHILD_ENTRIES), entryCode);
        });
        return entry;
    }
    uint32_t m_parent = 0;
    std::vector<std::vector<uint32_t>> m_selections; // {list code, skill, flags}
    uint32_t m_dragAllow = 0;                        // what the owner answers a drag's allow question
    std::vector<uint32_t> m_dragAsks;                // the drag notifications the owner received
};

// The same skill may be listed several times. Each copy has its own entry code, the skill id plus
// 0x10000 for each copy before it, so the third copy of skill 11 is 0x2000B.
TEST_F(GmCtlSkListTest, CopiesShareAGroupAndRemovalTakesTheLast) {
    s_sklWorld.sortMethod = SKILL_LIST_SORT_COST;
    const uint32_t list = MakeList(1);
    EXPECT_EQ(Ask(list, GM_CTL_SKILL_LIST_MSG_IS_EMPTY), 1u);
    for (int n = 0; n < 3; ++n) Add(list, SKL_FIRE);
    Add(list, SKL_STONE); // 5 energy as well
    auto fiveEnergy = Groups(list);
    ASSERT_EQ(fiveEnergy.size(), 1u);
    EXPECT_EQ(fiveEnergy[0].first, 0x20005u);
    std::vector<uint32_t> codes = fiveEnergy[0].second;
    // Sorted because this test is about which codes exist, not about their order inside the group.
    std::sort(codes.begin(), codes.end());
    EXPECT_EQ(codes, (std::vector<uint32_t>{SKL_FIRE, SKL_STONE, SKL_FIRE + 0x10000, SKL_FIRE + 0x20000}));
    EXPECT_EQ(Ask(list, GM_CTL_SKILL_LIST_MSG_COPY_COUNT, SKL_FIRE), 3u);

    Send(list, GM_CTL_SKILL_LIST_MSG_REMOVE, SKL_FIRE);
    codes = Groups(list)[0].second;
    EXPECT_EQ(std::count(codes.begin(), codes.end(), SKL_FIRE + 0x20000), 0) << "the last copy goes";
    // Removal takes the highest copy code, so the codes that stay run on from 0 without a gap.
    EXPECT_EQ(Ask(list, GM_CTL_SKILL_LIST_MSG_COPY_COUNT, SKL_FIRE), 2u);
    // A skill the list does not hold, and ids no skill has, change nothing.
    Send(list, GM_CTL_SKILL_LIST_MSG_REMOVE, SKL_ICE);
    Add(list, SKILLS);
    Add(list, 0);
    EXPECT_EQ(m_log.Count(LOG_ERROR, "GmCtlSkListAdd"), 2u);
    EXPECT_EQ(Groups(list).size(), 1u);
    // Two copies of the first skill and one of the other are left, so these three removals empty
    // the only group, and it has to go too.
    for (uint32_t skill : {SKL_FIRE, SKL_FIRE, SKL_STONE}) Send(list, GM_CTL_SKILL_LIST_MSG_REMOVE, skill);
    EXPECT_EQ(Ask(list, GM_CTL_SKILL_LIST_MSG_IS_EMPTY), 1u) << "the empty group is removed";
}

TEST_F(GmCtlSkListTest, TheFirstEntrySelectsItselfAndTheSelectionFollows) {
    s_sklWorld.sortMethod = SKILL_LIST_SORT_COST;
    const uint32_t list = MakeList(2);
    Add(list, SKL_ICE, SKILL_LIST_ENTRY_DESATURATED);
    // An empty list selects the first entry it gets and tells the owner, with the flags the entry
    // was added with and the list's code, 2.
    EXPECT_EQ(m_selections, (std::vector<std::vector<uint32_t>>{{2, SKL_ICE, SKILL_LIST_ENTRY_DESATURATED}}));
    SkillListSelection sel{};
    InContext([&] { FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_GET_SELECTION, 0, &sel); });
    EXPECT_EQ(sel.skillId, (uint32_t)SKL_ICE);
    Add(list, SKL_FIRE);
    EXPECT_EQ(m_selections.size(), 1u) << "later entries leave the selection";
    m_selections.clear();
    Send(list, GM_CTL_SKILL_LIST_MSG_SELECT, SKL_FIRE);
    InContext([&] { FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_GET_SELECTION, 0, &sel); });
    EXPECT_EQ(sel.skillId, (uint32_t)SKL_FIRE);
    ASSERT_FALSE(m_selections.empty());
    // Only the last notification is compared, so the test accepts others before it.
    EXPECT_EQ(m_selections.back(), (std::vector<uint32_t>{2, SKL_FIRE, 0}));
    Send(list, GM_CTL_SKILL_LIST_MSG_SELECT, SKL_STONE); // not listed: nothing
    InContext([&] { FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_GET_SELECTION, 0, &sel); });
    EXPECT_EQ(sel.skillId, (uint32_t)SKL_FIRE);
}

TEST_F(GmCtlSkListTest, ASortMethodChosenInOneListRegroupsEveryList) {
    s_sklWorld.sortMethod = SKILL_LIST_SORT_COST;
    const uint32_t a = MakeList(1), b = MakeList(2, GM_CTL_SKILL_LIST_STYLE_NO_CARD);
    for (uint32_t list : {a, b})
        for (uint32_t skill : {SKL_FIRE, SKL_ICE, SKL_STORM, SKL_ELITE_FIRE}) Add(list, skill);
    auto codes = [&](uint32_t list) {
        std::vector<uint32_t> out;
        for (const auto& group : Groups(list)) out.push_back(group.first);
        return out;
    };
    // Four skills, four groups: 0 for the free one, then 5, 10 and 15 energy as 0x20005, 0x2000A
    // and 0x2000F.
    EXPECT_EQ(codes(a), (std::vector<uint32_t>{0, 0x20005, 0x2000A, 0x2000F})) << "free, then energy ascending";
    // The sort menu of list a picks the elite method: the preference is set, and its broadcast reaches both.
    InContext([&] { FrameNotify(FrameGetChild(a, GM_CTL_SKILL_LIST_CHILD_SORT_MENU), 9, SKILL_LIST_SORT_ELITE, 0); });
    // The pick is only written to the recorder, so neither list has regrouped yet; the broadcast
    // that follows does that, for the list with the menu and the other one alike.
    EXPECT_EQ(s_sklWorld.prefSets, (std::vector<std::pair<uint32_t, uint32_t>>{{PREF_VALUE_SKILL_LIST_SORT_METHOD, 3}}));
    BroadcastPref(PREF_VALUE_SKILL_LIST_SORT_METHOD, SKILL_LIST_SORT_ELITE);
    for (uint32_t list : {a, b}) {
        const auto groups = Groups(list);
        ASSERT_EQ(groups.size(), 2u);
        EXPECT_EQ(groups[0].first, 0u);
        EXPECT_EQ(groups[0].second, (std::vector<uint32_t>{SKL_ELITE_FIRE}));
        EXPECT_EQ(groups[1].second.size(), 3u);
    }
    // The same method again changes nothing; a method past the table is refused with an Error line.
    const auto before = Groups(a);
    BroadcastPref(PREF_VALUE_SKILL_LIST_SORT_METHOD, SKILL_LIST_SORT_ELITE);
    BroadcastPref(PREF_VALUE_SKILL_LIST_SORT_METHOD, 9);
    EXPECT_EQ(Groups(a), before);
    // There are eight methods, so 9 is out of range, and each of the two lists logs its own line.
    EXPECT_EQ(m_log.Count(LOG_ERROR, "GmCtlSkListProc: sort method 9"), 2u);
    // Every method regroups, the chapter method (7) included.
    BroadcastPref(PREF_VALUE_SKILL_LIST_SORT_METHOD, SKILL_LIST_SORT_ACTIVATION);
    // None of the four rows has an activation time, so all fall into the one group with code 0.
    EXPECT_EQ(codes(b), (std::vector<uint32_t>{0}));
}

// Under the profession method the order of the groups depends on the agent, so a profession change
// has to sort the list again though no skill was added or removed.
TEST_F(GmCtlSkListTest, TheProfessionMethodRegroupsOnASecondaryChange) {
    s_sklWorld.sortMethod = SKILL_LIST_SORT_PROFESSION;
    s_sklWorld.professions[SKL_PLAYER] = {5, 0};
    const uint32_t list = MakeList(1);
    // Without an agent every profession would rank 4; with this one, primary 5 ranks 1 and
    // profession 7 ranks 3.
    Send(list, GM_CTL_SKILL_LIST_MSG_SET_AGENT, SKL_PLAYER);
    for (uint32_t skill : {SKL_STONE, SKL_FIRE, SKL_STORM}) Add(list, skill);
    // Gathers the group codes, which are the professions themselves, in the order the list shows
    // them.
    auto sortCodes = [&] {
        std::vector<uint32_t> out;
        for (const auto& group : Groups(list)) out.push_back(group.first);
        return out;
    };
    EXPECT_EQ(sortCodes(), (std::vector<uint32_t>{0, 5, 7})) << "common, primary, other";
    // The world is changed before the broadcast, so that a list that asks for the agent's
    // professions on hearing it gets the new pair. Profession 7 now ranks 1 and 5 ranks 2, which
    // swaps the two groups.
    s_sklWorld.professions[SKL_PLAYER] = {7, 5};
    const CharUiProfession change = {SKL_PLAYER, 7, 5};
    InContext([&] { FrameBroadcastMsg(CHAR_UI_PROFESSION, (uintptr_t)&change, nullptr); });
    EXPECT_EQ(sortCodes(), (std::vector<uint32_t>{0, 7, 5})) << "the new primary first, the secondary next";
    // Under another method the same change leaves the list as it is.
    BroadcastPref(PREF_VALUE_SKILL_LIST_SORT_METHOD, SKILL_LIST_SORT_COST);
    const auto before = Groups(list);
    s_sklWorld.professions[SKL_PLAYER] = {5, 7};
    InContext([&] { FrameBroadcastMsg(CHAR_UI_PROFESSION, (uintptr_t)&change, nullptr); });
    EXPECT_EQ(Groups(list), before);
}

TEST_F(GmCtlSkListTest, StoredGroupStatesOpenAndCloseGroups) {
    s_sklWorld.sortMethod = SKILL_LIST_SORT_COST;
    const uint32_t list = MakeList(1);
    // Both the agent and the preference type are needed: they are part of the key the state is
    // stored under.
    Send(list, GM_CTL_SKILL_LIST_MSG_SET_AGENT, SKL_PLAYER);
    Send(list, GM_CTL_SKILL_LIST_MSG_SET_PREF_TYPE, SKILL_LIST_PREF_TYPE_LEARN);
    Add(list, SKL_FIRE);
    auto shown = [&] {
        uint32_t on = 2;
        InContext([&] {
            const uint32_t page = CtlViewGetPage(FrameGetChild(list, GM_CTL_SKILL_LIST_CHILD_VIEW));
            const uint32_t group = CtlFrameListGetItemFrameId(page, 0x20005);
            // A closed group keeps its frame and hides only the child with its entries, so the
            // visibility of that child is what tells the state.
            on = FrameIsShown(FrameGetChild(group, GM_CTL_SKILL_LIST_GROUP_CHILD_ENTRIES));
        });
        return on;
    };
    EXPECT_EQ(shown(), 1u);
    // Changed through the context and not through the list, which therefore has to follow the
    // broadcast.
    InContext([] { SkillListContextToggleExpanded(SKL_PLAYER, SKILL_LIST_PREF_TYPE_LEARN, SKILL_LIST_SORT_COST, 0x20005); });
    EXPECT_EQ(shown(), 0u);
    // Another window kind keeps its own states.
    Send(list, GM_CTL_SKILL_LIST_MSG_SET_PREF_TYPE, SKILL_LIST_PREF_TYPE_TOME);
    // The same agent, method and group under the other preference type have no stored state, so
    // the default applies and the group opens again.
    EXPECT_EQ(shown(), 1u);
}

TEST_F(GmCtlSkListTest, TheCardHidesWhenTheListWouldBeTooShort) {
    const uint32_t list = MakeList(1), bare = MakeList(2, GM_CTL_SKILL_LIST_STYLE_NO_CARD);
    InContext([&] { EXPECT_EQ(FrameGetChild(bare, GM_CTL_SKILL_LIST_CHILD_CARD), 0u); });
    // Gives both lists the same size and runs a pass first, because the card's visibility and the
    // view's size are read from the finished layout.
    auto layout = [&](float height) {
        bool cardShown = false;
        MathVec2 view{};
        InContext([&] {
            FrameSetRect(list, {0, 0}, {400, height});
            FrameSetRect(bare, {0, 0}, {400, height});
        });
        RunPass(16);
        InContext([&] {
            cardShown = FrameIsShown(FrameGetChild(list, GM_CTL_SKILL_LIST_CHILD_CARD)) != 0;
            FrameGetGeometry(FrameGetChild(bare, GM_CTL_SKILL_LIST_CHILD_VIEW), nullptr, &view, nullptr, nullptr);
        });
        return std::make_pair(cardShown, view.y);
    };
    float bar = 0;
    InContext([&] {
        MathVec2 size{};
        FrameGetPreferredSize(&size, FrameGetChild(list, GM_CTL_SKILL_LIST_CHILD_SORT_MENU));
        bar = size.y;
    });
    // The bar is measured, not assumed. With the menus' height of 23 the limit is 23 + 2 + 145 + 3
    // + 60 = 233: at 233 the card shows, at 232 it is hidden.
    const float fits = bar + 2 + 145 + 3 + 60;
    EXPECT_TRUE(layout(fits).first);
    EXPECT_FALSE(layout(fits - 1).first);
    EXPECT_EQ(layout(fits).second, fits - bar - 2) << "without a card the view takes all below the bar";
}

// The option menus measure as their drawing class says, so the list keeps a bar for them at its top: the
// menus sit in the top-right corner right to left, the header at the top left beside them, and the rows
// start below the bar and the header, in and out of sealed-deck missions.
TEST_F(GmCtlSkListTest, TheMenusSitTopRightAndTheHeaderAboveTheRows) {
    const float width = 400, height = 300, side = 23;
    // Positions are the lower left corner and y grows upwards, so the top edge is the position
    // plus the height, and a frame at the top of the list has Top() equal to the list's height.
    struct Box {
        MathVec2 pos, size;
        float Top() const { return pos.y + size.y; }
        float Right() const { return pos.x + size.x; }
    };
    for (const bool sealed : {false, true}) {
        SCOPED_TRACE(sealed);
        GmCtlSkListLocalCalls calls = SklCalls();
        if (sealed) calls.missionIsSealedDeck = [] { return true; };
        // Installed before the list is created, so that the list meets the right mission kind from
        // its first message on.
        GmCtlSkListSetCallsForTest(&calls);
        const uint32_t list = MakeList(sealed ? 2 : 1, GM_CTL_SKILL_LIST_STYLE_NO_CARD);
        Send(list, GM_CTL_SKILL_LIST_MSG_SET_HEADER, (uintptr_t)u"\x0108\x0107Header\x0001");
        Add(list, SKL_FIRE);
        InContext([&] { FrameSetRect(list, {0, 0}, {width, height}); });
        RunPass(16);
        auto box = [&](uint32_t code) {
            Box b{};
            InContext([&] { FrameGetGeometry(FrameGetChild(list, code), &b.pos, &b.size, nullptr, nullptr); });
            return b;
        };
        // In order from the right edge. With a width of 400 and menus of 23 the view menu ends at
        // 400, the sort menu at 377 and, in a sealed-deck mission, the third menu at 354.
        std::vector<Box> menus = {box(GM_CTL_SKILL_LIST_CHILD_VIEW_MENU), box(GM_CTL_SKILL_LIST_CHILD_SORT_MENU)};
        if (sealed) menus.push_back(box(GM_CTL_SKILL_LIST_CHILD_SEALED_MENU));
        float right = width;
        for (const Box& menu : menus) {
            EXPECT_EQ(menu.size.x, side);
            EXPECT_EQ(menu.size.y, side);
            EXPECT_EQ(menu.Top(), height);
            EXPECT_EQ(menu.Right(), right) << "right to left from the corner";
            right = menu.pos.x;
        }
        const Box header = box(GM_CTL_SKILL_LIST_CHILD_HEADER), rows = box(GM_CTL_SKILL_LIST_CHILD_VIEW);
        EXPECT_EQ(header.Top(), height - 4);
        EXPECT_EQ(header.pos.x, 0);
        // The last box is the leftmost menu, so the header has to end by 354, or by 331 when the
        // sealed menu is there.
        EXPECT_LE(header.Right(), menus.back().pos.x);
        EXPECT_EQ(rows.Top(), height - side - 2) << "the rows start below the bar";
        // The header's top is at 296 and the rows' top at 275, so a header of up to 21 in height
        // stays clear of them.
        EXPECT_LE(rows.Top(), header.pos.y) << "the header is not under the rows";
    }
}

// The sort menu's button and its open list's entries show their icons (what they ask their drawing class to
// draw on the icon layer); an entry picked sets the preference and the button shows the picked method's icon.
TEST_F(GmCtlSkListTest, TheSortMenuShowsItsIconsAndAPickSetsThePreference) {
    s_sklWorld.sortMethod = SKILL_LIST_SORT_COST;
    const uint32_t list = MakeList(1);
    uint32_t drop = 0, button = 0;
    InContext([&] {
        FrameSetRect(m_parent, {0, 0}, {1024, 768});
        FrameSetRect(list, {0, 0}, {400, 300});
        drop = FrameGetChild(FrameGetChild(list, GM_CTL_SKILL_LIST_CHILD_SORT_MENU), 0);
        FrameSendMsg(drop, UI_CTL_DROP_MENU_MSG_GET_BUTTON, (uintptr_t)&button, nullptr);
    });
    ASSERT_NE(button, 0u);
    // The icon a frame draws: a recording class on top hears the requests and passes them down.
    std::map<uint32_t, std::vector<uint32_t>> icons;
    // Puts a recording class above the frame's own. Its handler must pass each request on to the
    // base, or the frame would no longer draw itself.
    auto watch = [&](uint32_t frameId) {
        InContext([&] { FrameAddClass(frameId, FrameTestProc(1), 0); });
        On(
            frameId, FRAME_MSG_DRAW_LAYER,
            [&icons, frameId](const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
                const auto& draw = *(const FrameMsgDrawLayer*)msg;
                if (draw.kind == 4 || draw.kind == 5) icons[frameId].push_back(draw.value);
                return FrameCallBaseProc(hdr, msg, result);
            },
            1);
    };
    // Clears what was recorded, marks the frame's content as out of date so that it is asked to
    // draw again, and returns only the icons of that one pass.
    auto drawn = [&](uint32_t frameId) {
        icons.erase(frameId);
        InContext([&] { FrameContentInvalidate(frameId); });
        RunPass(16);
        return icons[frameId];
    };
    watch(button);
    EXPECT_EQ(drawn(button), std::vector<uint32_t>{7}) << "the cost method's icon";

    // Sends the notification of the button being switched on, which opens the list without a
    // simulated click.
    InContext([&] { FrameNotify(button, UI_CTL_TOGGLE_ICON_NOTIFY_ON, 0, 0); });
    RunPass(16);
    std::vector<std::pair<uint32_t, uint32_t>> entries; // {entry frame, its value}
    InContext([&] {
        const uint32_t open = FrameGetChild(drop, CTL_LIST_ENTRIES);
        for (uint32_t item = FrameGetRelated(open, FRAME_REL_CHILD_FIRST, 0); item;
             item = FrameGetRelated(open, FRAME_REL_CHILD_NEXT, item))
            entries.push_back({item, FrameGetUserData(item)});
    });
    ASSERT_EQ(entries.size(), 8u);
    std::vector<uint32_t> values, entryIcons;
    for (const auto& entry : entries) {
        values.push_back(entry.second);
        uint32_t icon = 0;
        InContext([&] { icon = FrameGetChild(entry.first, UI_CTL_DROP_MENU_ENTRY_ICON); });
        ASSERT_NE(icon, 0u) << "entry " << entry.second << " has an icon";
        watch(icon);
        const std::vector<uint32_t> seen = drawn(icon);
        // 99 is no icon's number here; it marks an entry that drew none and keeps the code from
        // reading the first element of an empty vector.
        entryIcons.push_back(seen.empty() ? 99 : seen[0]);
    }
    EXPECT_EQ(values, (std::vector<uint32_t>{0, 4, 6, 2, 7, 5, 3, 1}));
    // In the order of the values above: method 0 has icon 5, 4 has 8, 6 has 10, 2 has 7, 7 has 11,
    // 5 has 9, 3 has 2 and 1 has 6.
    EXPECT_EQ(entryIcons, (std::vector<uint32_t>{5, 8, 10, 7, 11, 9, 2, 6}));

    // The second entry holds value 4. Notification 7 from an entry is the pick.
    InContext([&] { FrameNotify(entries[1].first, 7, 0, 0); }); // the profession method
    RunPass(16);
    EXPECT_EQ(s_sklWorld.prefSets,
              (std::vector<std::pair<uint32_t, uint32_t>>{{PREF_VALUE_SKILL_LIST_SORT_METHOD, SKILL_LIST_SORT_PROFESSION}}));
    InContext([&] { EXPECT_EQ(FrameGetChild(drop, CTL_LIST_ENTRIES), 0u) << "the pick closes the list"; });
    // No preference broadcast was sent in this test, so the button takes its new icon from the
    // pick itself.
    EXPECT_EQ(drawn(button), std::vector<uint32_t>{8}) << "the profession method's icon";
}

TEST_F(GmCtlSkListTest, TheSealedDeckMenuTellsEveryWindowTheStoredDeckWithTheChosenScope) {
    GmCtlSkListLocalCalls calls = SklCalls();
    calls.missionIsSealedDeck = [] { return true; };
    calls.prefValue = [](uint32_t pref) {
        return pref == PREF_VALUE_SEALED_SEED ? 4711u : pref == PREF_VALUE_SEALED_COUNT ? 30u : 0u;
    };
    calls.prefFlag = [](uint32_t pref) { return pref == 74 || pref == 77 ? 1u : 0u; }; // C1 and C4
    GmCtlSkListSetCallsForTest(&calls);
    const uint32_t list = MakeList(1);
    const uint32_t listener = Create();
    std::vector<std::vector<uint32_t>> heard;
    On(listener, GM_CTL_SKILL_LIST_UI_MSG_SEALED_SETTINGS, [&](const FrameMsgHdr*, uintptr_t msg, void*) {
        const uint32_t* words = (const uint32_t*)msg;
        // The message points to eight words, copied here while the handler runs: the stored seed
        // and count, a word that is 0, four flags and the scope. Preferences 74 and 77 being set
        // makes the flags 1, 0, 0, 1.
        heard.emplace_back(words, words + 8);
        return 0;
    });
    InContext([&] { FrameSubscribeMsg(listener, GM_CTL_SKILL_LIST_UI_MSG_SEALED_SETTINGS); });
    const uint32_t menu = FrameGetChild(list, GM_CTL_SKILL_LIST_CHILD_SEALED_MENU);
    ASSERT_NE(menu, 0u);
    // Id 10 is also what the view menu notifies with, so the id alone does not say which menu was
    // used. The pick's value is the scope and arrives as the last word.
    for (uint32_t scope : {1u, 0u}) InContext([&] { FrameNotify(menu, 10, scope, 0); });
    EXPECT_EQ(heard, (std::vector<std::vector<uint32_t>>{{4711, 30, 0, 1, 0, 0, 1, 1},
                                                         {4711, 30, 0, 1, 0, 0, 1, 0}}));
}

// A strategy is the function behind one sort method: given a skill and an agent it fills in the
// group, the rank, the name and the function that compares entries.
TEST_F(GmCtlSkListTest, StrategiesReadTheTableAndTheAgent) {
    s_sklWorld.professions[SKL_PLAYER] = {5, 7};
    uint32_t group = 0, sort = 0;
    const wchar* name = nullptr;
    CtlFrameListSortHandler compare = nullptr;
    InContext([&] {
        GmCtlSkListGetStrategy(SKILL_LIST_SORT_PROFESSION)(SKL_STONE, SKL_PLAYER, &group, &sort, &name, &compare);
    });
    EXPECT_EQ(group, 7u);
    EXPECT_EQ(sort, 2u) << "the agent's secondary profession";
    EXPECT_NE(name, nullptr);
    EXPECT_EQ(compare, GmCtlSkListCompareEntries);
    // Outputs the caller does not want may be null, and agent 0 means no agent, so the skill of
    // profession 7 now ranks 4.
    InContext([&] { GmCtlSkListGetStrategy(SKILL_LIST_SORT_PROFESSION)(SKL_STONE, 0, nullptr, &sort, nullptr, nullptr); });
    EXPECT_EQ(sort, 4u);
}

TEST_F(GmCtlSkListTest, OnlyALeftPressTheOwnerAllowsStartsADragInEveryViewMode) {
    s_sklWorld.sortMethod = SKILL_LIST_SORT_COST;
    struct Case {
        const char* what;
        uint32_t button, allow;
        std::vector<uint32_t> asks;
        bool dragging;
    };
    // The buttons are 0 left, 1 middle and 2 right. The size is asked for only after the owner has
    // allowed the drag, and for the other buttons the owner is not asked at all, even though it
    // would allow it.
    const Case cases[] = {
        {"the owner allows", 0, 1, {GM_CTL_SKILL_LIST_NOTIFY_DRAG_ALLOW, GM_CTL_SKILL_LIST_NOTIFY_DRAG_SIZE}, true},
        {"the owner leaves allow at 0", 0, 0, {GM_CTL_SKILL_LIST_NOTIFY_DRAG_ALLOW}, false},
        {"a right press", 2, 1, {}, false},
        {"a middle press", 1, 1, {}, false},
    };
    for (uint32_t mode = 0; mode < SKILL_LIST_VIEW_MODES; ++mode) {
        // Set before the list is made, so that its entries are built in this view mode; each mode
        // gets a new list.
        s_sklWorld.viewMode = mode;
        const uint32_t list = MakeList(10 + mode);
        for (uint32_t skill : {SKL_FIRE, SKL_STONE, SKL_ELITE_FIRE}) Add(list, skill);
        for (const Case& c : cases) {
            for (uint32_t skill : {SKL_FIRE, SKL_STONE}) {
                SCOPED_TRACE(std::string(c.what) + ", mode " + std::to_string(mode) + ", skill " + std::to_string(skill));
                const uint32_t entry = Entry(list, 0x20005, skill);
                ASSERT_NE(entry, 0u);
                m_dragAllow = c.allow;
                m_dragAsks.clear();
                InContext([&] {
                    FrameMsgMouse mouse = {};
                    mouse.button = c.button;
                    mouse.over = 1;
                    // Sent straight to the entry's frame, so the test does not depend on where
                    // each view mode places it.
                    FrameMsgSend(FrameFromId(entry), FRAME_MSG_MOUSE_DOWN, (uintptr_t)&mouse, nullptr);
                    EXPECT_EQ(FrameMouseIsDragging(), c.dragging);
                    // Ends a drag that did start; otherwise the next case would still find the
                    // mouse dragging.
                    FrameDragCancel();
                });
                EXPECT_EQ(m_dragAsks, c.asks);
            }
        }
        InContext([&] { FrameDestroy(list); });
    }
}

TEST_F(GmCtlSkListTest, RowModeColoursBarredAndEliteNamesAndShowsTheTags) {
    s_sklWorld.sortMethod = SKILL_LIST_SORT_COST;
    s_sklWorld.viewMode = 2;
    const uint32_t list = MakeList(1);
    // The desaturated flag marks a known skill. It decides where a tag goes: known skills get a
    // tag child, others have the tag written into their name.
    const uint32_t known = SKILL_LIST_ENTRY_DESATURATED;
    struct Case {
        const char* what;
        uint32_t skill, flags;
        uint32_t groupCode;
        uint32_t colour;  // 0: the text's own
        uint32_t tagText; // the tag child's text; 0: no tag child
        uint32_t inlineTag; // the tag written into the name; 0: the plain name
    };
    const Case cases[] = {
        {"plain", SKL_FIRE, 0, 0x20005, 0, 0, 0},
        {"barred", SKL_BARRED, 0, 0x20005, GM_CTL_SKILL_LIST_NAME_COLOUR_BARRED, 0, 0},
        {"barred wins over elite", SKL_BARRED_ELITE, 0, 0x20005, GM_CTL_SKILL_LIST_NAME_COLOUR_BARRED, 0, 0},
        {"elite", SKL_ELITE_FIRE, 0, 0x2000F, GM_CTL_SKILL_LIST_NAME_COLOUR_ELITE, 0, 0},
        {"known, tag 903 wins", SKL_ICE, known | SKILL_LIST_ENTRY_TAG_903 | SKILL_LIST_ENTRY_TAG_904, 0x2000A, 0, 903, 0},
        {"known, tag 904", SKL_STONE, known | SKILL_LIST_ENTRY_TAG_904, 0x20005, 0, 904, 0},
        {"new, tag 904 in the name", SKL_STORM, SKILL_LIST_ENTRY_TAG_904, 0, 0, 0, 904},
    };
    for (const Case& c : cases) Add(list, c.skill, c.flags);
    uint32_t plainColour = 0;
    const uint32_t plain = Entry(list, 0x20005, SKL_FIRE);
    ASSERT_NE(plain, 0u);
    // The usual colour is read from an ordinary row, so rows listed with colour 0 are compared
    // with what the control really uses.
    InContext([&] { plainColour = CtlTextGetColor(FrameGetChild(plain, GM_CTL_SKILL_LIST_ENTRY_CHILD_NAME)); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t entry = Entry(list, c.groupCode, c.skill);
        ASSERT_NE(entry, 0u);
        InContext([&] {
            const uint32_t name = FrameGetChild(entry, GM_CTL_SKILL_LIST_ENTRY_CHILD_NAME);
            ASSERT_NE(name, 0u);
            EXPECT_EQ(CtlTextGetColor(name), c.colour ? c.colour : plainColour);
            const uint32_t tag = FrameGetChild(entry, GM_CTL_SKILL_LIST_ENTRY_CHILD_TAG);
            EXPECT_EQ(tag != 0, c.tagText != 0);
            if (tag) {
                TArray<wchar> coded;
                CtlTextGetCodedText(tag, &coded);
                EXPECT_EQ(std::u16string(coded.Ptr()), std::u16string(TextGet(c.tagText)));
            }
            TArray<wchar> nameCoded;
            CtlTextGetCodedText(name, &nameCoded);
            // A row without a tag in its name is searched for text 904, so the known skill that
            // carries this tag must show it in the tag child and not in the name too.
            const std::u16string words(nameCoded.Ptr()), tagWords(TextGet(c.inlineTag ? c.inlineTag : 904));
            EXPECT_EQ(words.find(tagWords) != std::u16string::npos, c.inlineTag != 0);
        });
    }
    // If the usual colour equalled one of the special ones, the colour checks above would pass
    // without showing a difference.
    EXPECT_NE(plainColour, GM_CTL_SKILL_LIST_NAME_COLOUR_BARRED);
    EXPECT_NE(plainColour, GM_CTL_SKILL_LIST_NAME_COLOUR_ELITE);
}

} // namespace
