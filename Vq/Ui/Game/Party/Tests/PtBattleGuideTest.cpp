// PtBattleGuideTest.cpp: the battle guide over scripted battles: the order by kind, the main, details and
// name-row rules, joining (the name only for a named battle), a tournament's confirmation and its battles
// withdrawn, what reopening restores, the content of types the tables do not cover, and the entries' icons.
#include "Vq/Ui/Game/Party/PtBattleGuide.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlImg.h"
#include "Engine/Controls/CtlView.h"
#include "Vq/Ui/Game/Controls/GmCtlSelection.h"
#include "Vq/Ui/Game/GmDialog.h"
#include "Vq/Ui/Game/Party/Tests/PtTestWorld.h"

#include <cmath>

namespace {

// Scripts a world of battles and tournament records and checks what the battle guide shows and
// sends for it. The call table built here reads that world and logs the guide's joins and leaves
// as text, so a test compares plain strings. The fixture installs the table before a test and
// takes it out after. Tests on CPtBattleGuide change the battles and then call OnBattlesChanged
// themselves; the window test posts UI_MSG_PARTY_BATTLES for the same purpose, and the window
// tests reach the controls inside InContext.
struct PtBattleWorld {
    std::vector<PartyBattleEntry> battles;
    std::map<uint32_t, PtBattleTournament> tournaments;
    uint32_t mapKind = PT_BATTLE_KIND_A;
    std::vector<std::string> sent;
};
// The table's lambdas capture nothing, so they find the running test's world through this pointer.
// They use it unchecked: it must be set whenever the table is installed.
PtBattleWorld* s_battleWorld = nullptr;

PtBattleGuideCalls PtBattleTestCalls() {
    PtBattleGuideCalls c = {};
    // The cursor is the index of the next battle: a call hands out the entry and moves on by one,
    // and at the end answers null with the cursor left as it is. The pointers lead into the
    // vector, so adding or erasing a battle invalidates them.
    c.next = [](unsigned* cursor) -> const PartyBattleEntry* {
        return *cursor < s_battleWorld->battles.size() ? &s_battleWorld->battles[(*cursor)++] : nullptr;
    };
    // Null is how a battle that was withdrawn, or never offered, shows itself to the guide.
    c.battle = [](uint32_t id) -> const PartyBattleEntry* {
        for (const PartyBattleEntry& battle : s_battleWorld->battles)
            if (battle.battleId == id) return &battle;
        return nullptr;
    };
    // An id without a record answers false and leaves *out untouched.
    c.tournament = [](uint32_t id, PtBattleTournament* out) {
        auto it = s_battleWorld->tournaments.find(id);
        if (it == s_battleWorld->tournaments.end()) return false;
        *out = it->second;
        return true;
    };
    c.mapKind = [] { return s_battleWorld->mapKind; };
    // Logs the message number, the battle id and the name. A join without a name keeps the
    // separating space, which is why the tests expect "164 2 " with a blank at the end.
    c.join = [](uint32_t id, const wchar* name) { s_battleWorld->sent.push_back("164 " + std::to_string(id) + " " + PtNarrow(name)); };
    c.leave = [] { s_battleWorld->sent.push_back("153"); };
    return c;
}

class PtBattleGuideTest : public PtTest {
protected:
    // The world pointer is set before the table goes in, so no call can meet a null world. The
    // table is a member because its address is handed over and must hold until TearDown.
    void SetUp() override {
        PtTest::SetUp();
        s_battleWorld = &m_battles;
        m_calls = PtBattleTestCalls();
        PtBattleGuideSetCallsForTest(&m_calls);
    }
    // The reverse order of SetUp: the table is taken out while the world pointer still stands.
    void TearDown() override {
        PtBattleGuideSetCallsForTest(nullptr);
        s_battleWorld = nullptr;
        PtTest::TearDown();
    }
    // Appends at the end, so the order of these calls is the order of arrival. Fields not named
    // here stay zero, which leaves the name empty.
    void Battle(uint32_t id, uint32_t type, uint32_t tournament = 0) {
        PartyBattleEntry battle = {};
        battle.battleId = id, battle.type = type, battle.tournamentId = tournament;
        m_battles.battles.push_back(battle);
    }

    PtBattleWorld m_battles;
    PtBattleGuideCalls m_calls;
};

} // namespace

TEST_F(PtBattleGuideTest, BattlesSortByKindKeepingArrivalAndSkipTypesNeverListed) {
    // The ids run from 10 in this order, so 15 and 20 are the two battles of type 0. The expected
    // list reads as types 6, 7, 0, 0, 1, 3, 2, 5, 4: 15 stays ahead of 20 because it came first,
    // and 18 and 19 (types 8 and 9) are left out.
    const uint32_t types[] = {4, 5, 2, 3, 1, 0, 7, 6, 8, 9, 0};
    for (uint32_t i = 0; i < std::size(types); ++i) Battle(10 + i, types[i]);
    CPtBattleGuide guide;
    guide.Open({});
    EXPECT_EQ(guide.GetBattles(), (std::vector<uint32_t>{17, 16, 15, 20, 14, 13, 12, 11, 10}));
    // Opened with an empty memory, the guide object selects nothing; 0 stands for no selection.
    EXPECT_EQ(guide.GetSelection(), 0u);
    EXPECT_TRUE(m_world.errors.empty());
    Battle(30, 12); // a type the tables do not know sorts with code 0, after type 6
    guide.OnBattlesChanged();
    EXPECT_EQ(guide.GetBattles(), (std::vector<uint32_t>{17, 30, 16, 15, 20, 14, 13, 12, 11, 10}));
    EXPECT_EQ(PtBattleGuideSortCode(12), 0u);
}

TEST_F(PtBattleGuideTest, MainDetailsAndNameRowFollowTheSelectedType) {
    struct Case {
        uint32_t type;
        uint32_t ticket;
        bool enabled;
        uint32_t text;
        bool details, nameRow;
    };
    // The ticket is the last field of the tournament record. For type 7 a ticket of 1 turns the
    // button off but keeps its text and the details. Type 3 is off because no name has been set,
    // and 59780 is the text when the selection offers nothing to join.
    const Case cases[] = {
        {0, 0, true, 59871, false, false},  {2, 0, true, 59871, false, false}, {4, 0, true, 59871, false, false},
        {3, 0, false, 63140, false, true},  {5, 0, true, 63140, false, false}, {6, 0, true, 59783, true, false},
        {7, 0, true, 59784, true, false},   {7, 1, false, 59784, true, false}, {10, 0, false, 59783, true, false},
        {1, 0, false, 59780, false, false}, // type 1 has no content in map kind A
        {12, 0, false, 59780, false, false},
    };
    // Each case gets one battle and a new guide, so no selection or name carries over. Every
    // battle names tournament 5, also those of types that show no details.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type);
        m_battles.battles.clear();
        m_battles.tournaments[5] = {700, 1, 2, c.ticket};
        Battle(1, c.type, 5);
        CPtBattleGuide guide;
        guide.Open({});
        guide.Select(1);
        const PtBattleMainButton main = guide.GetMainButton();
        EXPECT_EQ(main.enabled, c.enabled);
        EXPECT_EQ(main.text, c.text);
        EXPECT_EQ(guide.IsDetailsShown(), c.details);
        EXPECT_EQ(guide.IsNameRowShown(), c.nameRow);
        EXPECT_EQ(guide.GetNameLabel(), c.nameRow ? 59813u : 3u);
    }
    CPtBattleGuide none;
    none.Open({});
    // An id that is not in the list leaves the button as it is for no selection: off, with text
    // 59780.
    none.Select(99);
    EXPECT_EQ(none.GetMainButton().text, 59780u);
    EXPECT_FALSE(none.GetMainButton().enabled);
}

TEST_F(PtBattleGuideTest, NamedBattleNeedsANameAndOtherBattlesJoinWithoutOne) {
    Battle(1, 3);
    Battle(2, 0);
    CPtBattleGuide guide;
    guide.Open({});
    guide.Select(1);
    // The refused press must send nothing either: the log checked below begins with the join that
    // carries the name.
    EXPECT_FALSE(guide.PressMain());
    guide.SetName(u"Wolves");
    EXPECT_TRUE(guide.GetMainButton().enabled);
    EXPECT_TRUE(guide.PressMain());
    // The name typed for battle 1 is still set here, yet the join of battle 2 must go out without
    // it.
    guide.Select(2);
    EXPECT_TRUE(guide.PressMain());
    guide.Leave();
    EXPECT_EQ(m_battles.sent, (std::vector<std::string>{"164 1 Wolves", "164 2 ", "153"}));
    EXPECT_EQ(guide.GetNameLimit(), 32u);
    // The limit follows the map kind at the time of the call: the same open guide answers 32 and
    // then 20.
    m_battles.mapKind = PT_BATTLE_KIND_B;
    EXPECT_EQ(guide.GetNameLimit(), 20u);
}

TEST_F(PtBattleGuideTest, ReopeningSelectsTheLastTypeAndRefillsTheNameOfTheMapKind) {
    Battle(1, 0);
    Battle(2, 3);
    Battle(3, 3);
    PtBattleGuideMemory memory;
    CPtBattleGuide guide;
    guide.Open(memory);
    guide.Select(3);
    guide.SetName(u"Outpost A name");
    // Close stores the type, not the battle: battle 3 was selected, but reopening picks battle 2,
    // the first of type 3.
    guide.Close(&memory);
    EXPECT_EQ(memory.lastType, 3u);
    CPtBattleGuide again;
    again.Open(memory);
    EXPECT_EQ(again.GetSelection(), 2u); // the first battle of that type
    EXPECT_EQ(again.GetName(), u"Outpost A name");
    m_battles.mapKind = PT_BATTLE_KIND_B; // kind B keeps a name of its own
    // Opening again replaces the name the guide held, so nothing of kind A's name shows under kind
    // B.
    again.Open(memory);
    EXPECT_EQ(again.GetName(), u"");
    // Closing without a selection overwrites the remembered type 3 with PT_BATTLE_TYPE_NONE
    // instead of keeping it.
    again.Select(0);
    again.Close(&memory);
    EXPECT_EQ(memory.lastType, PT_BATTLE_TYPE_NONE);
}

TEST_F(PtBattleGuideTest, TournamentConfirmationJoinsItsBattleAndGoesWithItsBattles) {
    Battle(1, 7, 40);
    Battle(2, 6, 41);
    CPtBattleGuide guide;
    guide.Open({});
    guide.Select(1);
    EXPECT_FALSE(guide.PressMain()); // asks first
    // The confirmation is known by its tournament (40), not by the battle (1). No tournament
    // record is scripted here, so the question does not depend on one.
    EXPECT_EQ(guide.GetConfirmation(), 40u);
    EXPECT_TRUE(m_battles.sent.empty());
    EXPECT_TRUE(guide.Confirm());
    EXPECT_EQ(m_battles.sent, std::vector<std::string>{"164 1 "});

    m_battles.sent.clear();
    guide.PressMain();
    // Battle 2 of tournament 41 remains, so the question must go because its own tournament has no
    // battle left, not because the list is empty. The selection falls to 0 and does not move on to
    // battle 2.
    m_battles.battles.erase(m_battles.battles.begin()); // the tournament's battles withdrawn
    guide.OnBattlesChanged();
    EXPECT_EQ(guide.GetConfirmation(), 0u);
    EXPECT_EQ(guide.GetSelection(), 0u);
    EXPECT_FALSE(guide.Confirm());
    EXPECT_TRUE(m_battles.sent.empty());
}

TEST_F(PtBattleGuideTest, ContentByTypeAndMapKindWithUncoveredTypesEmpty) {
    struct Case {
        uint32_t type, kind;
        PtBattleContent content;
    };
    // Types without content give text 3 for both title and description, and icon 0. Type 1 shows
    // that this depends on the map kind: it has texts in kind B and none in kind A.
    const Case cases[] = {
        {0, PT_BATTLE_KIND_A, {59785, 59786, 1}}, {0, PT_BATTLE_KIND_B, {59787, 59788, 1}},
        {1, PT_BATTLE_KIND_B, {59892, 59893, 0}}, {1, PT_BATTLE_KIND_A, {3, 3, 0}},
        {6, PT_BATTLE_KIND_B, {59801, 59802, 2}}, {7, PT_BATTLE_KIND_A, {59797, 59798, 3}},
        {10, PT_BATTLE_KIND_B, {63137, 63138, 2}}, {11, PT_BATTLE_KIND_B, {3, 3, 0}},
        {4, PT_BATTLE_KINDS, {59791, 59792, 0}}, // outside both kinds: kind A's texts
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.type << " " << c.kind);
        const PtBattleContent content = PtBattleGuideGetContent(c.type, c.kind);
        EXPECT_EQ(content.title, c.content.title);
        EXPECT_EQ(content.description, c.content.description);
        EXPECT_EQ(content.icon, c.content.icon);
    }
}

// The window as the game view's registry makes it: its list in kind order, a named battle joined with the
// typed name by Enter, the type and name back on reopening, and cancel and close each sending 153.
TEST_F(PtBattleGuideTest, WindowFromItsRegistryRowListsJoinsAndRemembers) {
    Battle(10, 0);
    Battle(11, 3);
    Battle(12, 6, 5);
    m_battles.tournaments[5] = {1, 4, 2, 0};
    // GM_DIALOGS means not found. The row is looked up by name so that the test does not depend on
    // its position in the registry.
    unsigned dialog = GM_DIALOGS;
    for (unsigned d = 0; d < GM_DIALOGS; ++d)
        if (std::u16string(GmDialogGetRow(d).name) == u"PartyBattle") dialog = d;
    ASSERT_LT(dialog, (unsigned)GM_DIALOGS);
    ASSERT_EQ(GmDialogGetRow(dialog).frameProc, &PartyBattle);
    const auto open = [&] {
        uint32_t window = 0;
        InContext([&] {
            const GmDialogRow& row = GmDialogGetRow(dialog);
            window = FrameCreate(0, row.frameStyle, GM_DIALOG_CHILD_FIRST + dialog, row.frameProc, 0, row.name);
            FrameSetRect(window, {0, 0}, {500, 400});
        });
        m_frames.push_back(window);
        return window;
    };
    // Enters InContext itself and is also called from inside InContext lambdas below, so InContext
    // has to allow nesting.
    const auto list = [&](uint32_t window) {
        uint32_t page = 0;
        InContext([&] { page = CtlViewGetPage(FrameGetChild(window, PT_BATTLE_CHILD_LIST)); });
        return page;
    };
    // The listed battle ids, the selected one in brackets.
    const auto entries = [&](uint32_t window) {
        std::string out;
        InContext([&] {
            const uint32_t page = CtlViewGetPage(FrameGetChild(window, PT_BATTLE_CHILD_LIST));
            uint32_t selected = 0, item = 0, code = 0;
            CtlFrameListGetSelection(page, &selected);
            // The code read last serves as the position: each step asks for the item after it, and
            // an item of 0 ends the walk.
            for (CtlFrameListGetRelatedItem(page, CTL_FRAMELIST_REL_FIRST, 0, &item, &code); item;
                 CtlFrameListGetRelatedItem(page, CTL_FRAMELIST_REL_NEXT, code, &item, &code)) {
                if (!out.empty()) out += " ";
                out += code == selected ? "[" + std::to_string(code) + "]" : std::to_string(code);
            }
        });
        return out;
    };
    // The order of the questions matters: a missing child is reported first, and a hidden one
    // reads "hidden" whether or not it is enabled.
    const auto state = [&](uint32_t window, uint32_t code) {
        std::string out;
        InContext([&] {
            const uint32_t child = FrameGetChild(window, code);
            out = !child ? "none" : !FrameIsShown(child) ? "hidden" : FrameIsEnabled(child) ? "on" : "off";
        });
        return out;
    };

    uint32_t window = open();
    EXPECT_EQ(entries(window), "[12] 10 11"); // no type remembered: the list's first entry
    EXPECT_EQ(state(window, PT_BATTLE_CHILD_DETAILS), "on");
    InContext([&] { CtlFrameListSelectItem(list(window), 11); });
    EXPECT_EQ(state(window, PT_BATTLE_CHILD_DETAILS), "hidden");
    EXPECT_EQ(state(window, PT_BATTLE_CHILD_NAME), "on");
    EXPECT_EQ(state(window, PT_BATTLE_CHILD_MAIN), "off"); // a named battle without a name
    InContext([&] {
        const uint32_t edit = FrameGetChild(window, PT_BATTLE_CHILD_NAME);
        CtlEditSetText(edit, u"Crew");
        FrameNotify(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    });
    EXPECT_EQ(state(window, PT_BATTLE_CHILD_MAIN), "on");
    InContext([&] { FrameNotify(FrameGetChild(window, PT_BATTLE_CHILD_NAME), CTL_EDIT_NOTIFY_ENTER, 0, 0); });
    EXPECT_EQ(m_battles.sent, (std::vector<std::string>{"164 11 Crew"}));
    // Starts as true, so the check below passes only when FrameIsValid really answered false.
    bool valid = true;
    InContext([&] { valid = FrameIsValid(window); });
    EXPECT_FALSE(valid); // joining closes the guide without 153

    window = open(); // the type and the name come back
    EXPECT_EQ(entries(window), "12 10 [11]");
    std::string name;
    InContext([&] {
        wchar text[40] = {};
        CtlEditGetText(FrameGetChild(window, PT_BATTLE_CHILD_NAME), 40, text);
        name = PtNarrow(text);
    });
    EXPECT_EQ(name, "Crew");

    // A tournament's battle asks first; its question goes when the server withdraws the tournament's battles.
    Battle(13, 7, 6);
    m_battles.tournaments[6] = {2, 1, 1, 0};
    Send(UI_MSG_PARTY_BATTLES, nullptr);
    // Type 7 goes between types 6 and 0, and the selection stays on battle 11 although its
    // position moved from third to fourth.
    EXPECT_EQ(entries(window), "12 13 10 [11]");
    InContext([&] {
        CtlFrameListSelectItem(list(window), 13);
        CtlBtnClick(FrameGetChild(window, PT_BATTLE_CHILD_MAIN));
    });
    EXPECT_EQ(state(window, PT_BATTLE_CHILD_CONFIRM), "on");
    // Removes battle 13, added last; battle 12 of tournament 5 stays listed.
    m_battles.battles.pop_back();
    Send(UI_MSG_PARTY_BATTLES, nullptr);
    // "none", not "hidden": the question's frame has to be gone.
    EXPECT_EQ(state(window, PT_BATTLE_CHILD_CONFIRM), "none");
    EXPECT_EQ(m_battles.sent.size(), 1u); // nothing joined meanwhile
    // Emptied so that the final check counts exactly one 153 for cancel and one for close; a
    // cancel that sent it twice would show as a third entry.
    m_battles.sent.clear();
    InContext([&] { CtlBtnClick(FrameGetChild(window, PT_BATTLE_CHILD_CANCEL)); });
    window = open();
    InContext([&] { FrameClose(window); });
    EXPECT_EQ(m_battles.sent, (std::vector<std::string>{"153", "153"}));
}

// Each entry shows its type's icon (types 3, 0, 6 and 7: icons 0, 1, 2, 3; 2 and 4, whose texts carry the
// server's battle name, 0) from the entries' one list, 64 x 64 at the entry's left margin; the guide made
// again after the last entry went has its icons again. The pointer over an entry lights its highlight, a
// press over its texts selects it.
TEST_F(PtBattleGuideTest, EntriesShowTheirTypesIconAndTakeThePointer) {
    Battle(1, 3);
    Battle(2, 0);
    Battle(3, 6, 5);
    Battle(4, 7, 6);
    // Server names in the texts of types 2 and 4, one with markup: shown as they stand.
    Battle(5, 2);
    Battle(6, 4);
    const std::u16string names[] = {u"Ridge", u"<b>x</b>"};
    for (int i = 0; i < 2; ++i) {
        const std::u16string& name = names[i];
        // The copy writes no terminator; the name ends properly because Battle() zeroed the entry.
        // Indexes 4 and 5 are battles 5 and 6.
        std::copy(name.begin(), name.end(), m_battles.battles[4 + i].name);
        m_battles.battles[4 + i].number = 3;
    }
    m_battles.tournaments[5] = {1, 4, 2, 0};
    m_battles.tournaments[6] = {2, 1, 1, 0};
    // Pairs of battle id and expected icon index.
    const std::pair<uint32_t, int32_t> icons[] = {{1, 0}, {2, 1}, {3, 2}, {4, 3}, {5, 0}, {6, 0}};
    for (int round = 0; round < 2; ++round) {
        uint32_t window = 0;
        InContext([&] {
            window = FrameCreate(0, 0x20, 46, PartyBattle, 0, u"PartyBattle");
            FrameSetRect(window, {0, 0}, {500, 600});
        });
        RunPass(16);
        for (const std::pair<uint32_t, int32_t>& each : icons) {
            const uint32_t battle = each.first;
            const int32_t icon = each.second;
            SCOPED_TRACE(testing::Message() << "round " << round << " battle " << battle);
            InContext([&] {
                const uint32_t page = CtlViewGetPage(FrameGetChild(window, PT_BATTLE_CHILD_LIST));
                const uint32_t entry = CtlFrameListGetItemFrameId(page, battle);
                // A failed assertion leaves only this lambda: the rest of this battle's checks are
                // skipped and the loop goes on to the next battle.
                ASSERT_NE(entry, 0u);
                const uint32_t image = FrameGetChild(entry, PT_BATTLE_ENTRY_CHILD_ICON);
                ASSERT_NE(image, 0u);
                EXPECT_EQ(CtlImageListGetIndex(image), icon);
                MathVec2 at = {}, size = {};
                FrameGetGeometry(image, &at, &size, nullptr, nullptr);
                EXPECT_FLOAT_EQ(size.x, PT_BATTLE_ICON_SIZE);
                EXPECT_FLOAT_EQ(size.y, PT_BATTLE_ICON_SIZE);
                // The left margin is half the entry's text height rounded up: a height of 15 gives
                // 7.5, so 8.
                EXPECT_FLOAT_EQ(at.x, std::ceil(FrameGetTextHeight(entry) / 2));
            });
        }
        // The pointer over an entry lights its highlight; moved away, puts it out.
        MathVec2 centre = {};
        uint32_t highlight = 0;
        InContext([&] {
            const uint32_t page = CtlViewGetPage(FrameGetChild(window, PT_BATTLE_CHILD_LIST));
            const uint32_t entry = CtlFrameListGetItemFrameId(page, 1);
            MathVec2 size = {};
            FrameGetGeometry(entry, nullptr, &size, nullptr, nullptr);
            // Turns the middle of battle 1's entry into coordinates of frame 0, which the injected
            // mouse events need. Battle 1 is fourth in the list (3, 4, 2, 1, 5, 6).
            FrameMapPoint(&centre, entry, {size.x / 2, size.y / 2}, 0);
            highlight = FrameGetChild(entry, PT_BATTLE_ENTRY_CHILD_HIGHLIGHT);
        });
        // A point outside the 500 x 600 window. It comes second in the loop, so the highlight must
        // first light and then go out.
        const MathVec2 away = {1000, 700};
        for (const MathVec2& at : {centre, away}) {
            EventMouseData move = {};
            move.button = EVENT_NO_BUTTON;
            // Mouse events carry the position as a fraction of a 1024 x 768 screen: x 1000 becomes
            // about 0.977.
            move.x = at.x / 1024.0f, move.y = at.y / 768.0f;
            Inject(EVENT_MOUSE_MOVE, &move, sizeof(move));
            RunPass(16);
            uint32_t state = 0;
            InContext([&] { FrameSendMsg(highlight, GM_CTL_SELECTION_MSG_GET_STATE, 0, &state); });
            // Only bit 0 of the state is compared. The exact comparison of x holds because the
            // point is a copy of centre.
            EXPECT_EQ(state & 1, at.x == centre.x ? 1u : 0u) << "round " << round << " at " << at.x;
        }
        // A press over the entry's texts selects it.
        for (const uint32_t id : {EVENT_MOUSE_MOVE, EVENT_MOUSE_DOWN, EVENT_MOUSE_UP}) {
            EventMouseData press = {};
            // The move comes first because the pointer was left at the far point. It carries no
            // button, while down and up name button 0; the buttons mask is 1 only for the press
            // itself.
            press.button = id == EVENT_MOUSE_MOVE ? EVENT_NO_BUTTON : 0;
            press.x = centre.x / 1024.0f, press.y = centre.y / 768.0f;
            press.buttons = id == EVENT_MOUSE_DOWN ? 1 : 0;
            Inject(id, &press, sizeof(press));
            RunPass(16);
        }
        uint32_t selected = 0;
        InContext([&] {
            CtlFrameListGetSelection(CtlViewGetPage(FrameGetChild(window, PT_BATTLE_CHILD_LIST)), &selected);
        });
        EXPECT_EQ(selected, 1u) << "round " << round;
        // Destroyed within the round, so that the second window is made when no entry of the first
        // is left.
        InContext([&] { FrameDestroy(window); });
    }
}
