// PtObserveTest.cpp: the observer's party panels: the party window's observe panel (party buttons of the
// match's teams, their rows, the chosen party's roster, the menu button's record) and the HUD's
// observed-parties panel (columns by width, the list held while the mouse is inside, placement by screen
// half), the highlight over the party button the mouse is over.
#include "Vq/Ui/Game/Party/PtObserve.h"

#include "Engine/Frame/FrameLocal.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Event/Event.h"
#include "Engine/Text/Text.h"
#include "Vq/Char/Cli/ChCliMorale.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Game/Party/PtFrame.h"
#include "Vq/Ui/Game/Party/PtRoster.h"
#include "Vq/Ui/Game/Party/Tests/PtTestWorld.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Pref/PrefLocal.h"
#include "Vq/Pref/Tests/PrefQuietSeams.h"

namespace {

class PtObserveTest : public PtTest {
protected:
    void SetUp() override {
        PtTest::SetUp();
        // The party window's dialog class reads the close-key preference.
        PrefResetForTest();
        m_prefSeams = PrefQuietSeams();
        m_prefSeams.localCopyPath = u"PtObserveTestMissing.dat";
        PrefSetSeams(&m_prefSeams);
        InContext([] { PrInitialize(); });
        m_world.observer = true;
        m_world.mapKind = 1;
        // Three parties of the match: tokens 40-42 for parties 5, 6 and 9; party 9 without colour value.
        m_world.teams = {{40, 5, 2, false, {}}, {41, 6, 3, true, {0, 0, 0, 0, 0, 1, 0}}, {42, 9, 0, false, {}}};
        m_calls.teamName = [](uint32_t party) -> const wchar* {
            static std::u16string name;
            name = u"Team " + std::u16string(1, (char16_t)(u'0' + party));
            return name.c_str();
        };
    }
    void TearDown() override {
        PtTest::TearDown();
        PrefResetForTest();
        PrefSetSeams(nullptr);
    }
    uint32_t Child(uint32_t frame, uint32_t code) {
        uint32_t child = 0;
        InContext([&] { child = frame ? FrameGetChild(frame, code) : 0; });
        return child;
    }
    uint32_t Selected(uint32_t strip) {
        uint32_t party = 0;
        InContext([&] { FrameSendMsg(strip, PT_SWITCH_MSG_GET_PARTY, 0, &party); });
        return party;
    }
    PtObserveButtonLook Look(uint32_t button) {
        PtObserveButtonLook look = {};
        InContext([&] { FrameSendMsg(button, PT_OBSERVE_BUTTON_MSG_GET_LOOK, 0, &look); });
        return look;
    }
    uint32_t RosterParty(uint32_t panel) {
        uint32_t party = 0;
        InContext([&] {
            const uint32_t view = FrameGetChild(panel, PT_OBSERVE_CHILD_VIEW);
            const uint32_t roster = view ? CtlViewGetPage(view) : 0;
            if (roster) FrameSendMsg(roster, PT_ROSTER_MSG_GET_PARTY, 0, &party);
        });
        return party;
    }
    MathRect Rect(uint32_t frame) {
        MathVec2 position = {}, size = {};
        InContext([&] { FrameGetGeometry(frame, &position, &size, nullptr, nullptr); });
        return {position.x, position.y, position.x + size.x, position.y + size.y};
    }
    // The notifications 8 the recording parent received, as their records.
    void RecordNotes() {
        On(m_parent, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr*, uintptr_t msg, void*) {
            const FrameNotifyRecord& n = *(const FrameNotifyRecord*)msg;
            if (n.notifyId == 8 && n.wparam) {
                m_menu.push_back(*(const PtObserveRecord*)n.wparam);
                EXPECT_EQ((const void*)n.lparam, (const void*)&((const PtObserveRecord*)n.wparam)->rect);
            }
            return 0;
        });
    }

    PrefSeams m_prefSeams = {};
    std::vector<PtObserveRecord> m_menu;
};

TEST_F(PtObserveTest, ObserverWindowShowsTheMatchsPartiesAndTheFirstPartysRoster) {
    const uint32_t window = MakeUnderParent(PtFrameProc, 0);
    const uint32_t panel = Child(window, PT_FRAME_CHILD_OBSERVE);
    ASSERT_NE(panel, 0u);
    EXPECT_FALSE(Child(window, PT_FRAME_CHILD_FORMATION));
    EXPECT_FALSE(Child(window, PT_FRAME_CHILD_ROSTER_VIEW));
    const uint32_t strip = Child(panel, PT_OBSERVE_CHILD_SWITCH);
    // Three party buttons (party id + 1) and the menu button; the first party checked and shown.
    for (uint32_t party : {5u, 6u, 9u}) EXPECT_NE(Child(strip, party + 1), 0u) << party;
    const uint32_t menu = Child(strip, PT_SWITCH_CHILD_MENU);
    ASSERT_NE(menu, 0u);
    EXPECT_EQ(Selected(strip), 5u);
    EXPECT_EQ(Look(Child(strip, 6)).image, 1u) << "checked";
    EXPECT_EQ(Look(Child(strip, 7)).image, 0u);
    EXPECT_EQ(Look(menu).image, 4u);
    EXPECT_EQ(RosterParty(panel), 5u);
    uint32_t data = 0;
    InContext([&] { data = FrameGetUserData(panel); });
    EXPECT_EQ(data, 5u);
    std::u16string title;
    InContext([&] { title = PtFrameGetTitle(window); });
    EXPECT_EQ(title, u"Team 5");
    uint32_t placement = 9;
    InContext([&] { FrameSendMsg(window, PT_FRAME_MSG_PLACEMENT, 0, &placement); });
    EXPECT_EQ(placement, 1u);

    // The team look: the colour value, 0 read as 7; an emblem only for the party whose team has a cape.
    struct LookCase {
        uint32_t party, value;
        bool emblem;
    };
    for (const LookCase& c : {LookCase{5, 2, false}, LookCase{6, 3, true}, LookCase{9, 7, false}}) {
        SCOPED_TRACE(c.party);
        const PtObserveButtonLook look = Look(Child(strip, c.party + 1));
        EXPECT_EQ(look.party, c.party);
        EXPECT_EQ(look.teamValue, c.value);
        EXPECT_EQ(look.emblem, c.emblem);
        EXPECT_TRUE(look.hasMaterial);
    }
    // Insets: 2 all round; checked 2, 1, 2, 3 (left, top, right, bottom; kept as left, bottom, right, top).
    MathRect insets = {};
    auto insetsOf = [&](uint32_t button) {
        InContext([&] { FrameGetInsets(&insets, button); });
        return std::vector<float>{insets.x0, insets.y0, insets.x1, insets.y1};
    };
    EXPECT_EQ(insetsOf(Child(strip, 7)), (std::vector<float>{2, 2, 2, 2}));
    EXPECT_EQ(insetsOf(Child(strip, 6)), (std::vector<float>{2, 3, 2, 1}));
    EXPECT_EQ(insetsOf(menu), (std::vector<float>{0, 0, 0, 0}));
}

TEST_F(PtObserveTest, TheHighlightLiesOverAPartyButtonWhileTheMouseIsOverIt) {
    // Why under the root: the hit test keeps within every parent's rectangle, and a recording parent has none.
    const uint32_t window = Make(PtFrameProc, 0);
    const uint32_t strip = Child(Child(window, PT_FRAME_CHILD_OBSERVE), PT_OBSERVE_CHILD_SWITCH);
    const uint32_t button = Child(strip, 7), checked = Child(strip, 6), menu = Child(strip, PT_SWITCH_CHILD_MENU);
    ASSERT_NE(button, 0u);
    ASSERT_NE(menu, 0u);
    RunPass(16);
    EXPECT_FALSE(Look(button).highlight);
    PointAt(button);
    EXPECT_TRUE(Look(button).highlight);
    EXPECT_EQ(Look(button).image, 3u) << "hovered";
    EXPECT_FALSE(Look(checked).highlight);
    // Over the checked button it lies there; the menu button never has it.
    PointAt(checked);
    EXPECT_FALSE(Look(button).highlight);
    EXPECT_TRUE(Look(checked).highlight);
    EXPECT_EQ(Look(checked).image, 1u) << "the checked image stays under it";
    PointAt(menu);
    EXPECT_FALSE(Look(menu).highlight);
    EXPECT_FALSE(Look(checked).highlight);
    PointAt(0);
    EXPECT_FALSE(Look(button).highlight);
    EXPECT_EQ(Look(button).image, 0u);
}

TEST_F(PtObserveTest, ChoosingAPartyShowsItsRosterAndTheMenuGivesItsRecord) {
    const uint32_t window = MakeUnderParent(PtFrameProc, 0);
    RecordNotes();
    const uint32_t panel = Child(window, PT_FRAME_CHILD_OBSERVE);
    const uint32_t strip = Child(panel, PT_OBSERVE_CHILD_SWITCH);
    // A click on party 9's button (it checks on the press): its roster, the title and the window's data.
    InContext([&] { CtlBtnClick(Child(strip, 10)); });
    EXPECT_EQ(Selected(strip), 9u);
    EXPECT_EQ(RosterParty(panel), 9u);
    EXPECT_EQ(Look(Child(strip, 6)).image, 0u) << "the old one unchecked";
    EXPECT_EQ(Look(Child(strip, 10)).image, 1u);
    std::u16string title;
    InContext([&] { title = PtFrameGetTitle(window); });
    EXPECT_EQ(title, u"Team 9");
    // A second click on the chosen party changes nothing.
    const uint32_t view = Child(panel, PT_OBSERVE_CHILD_VIEW);
    InContext([&] { CtlBtnClick(Child(strip, 10)); });
    EXPECT_EQ(Child(panel, PT_OBSERVE_CHILD_VIEW), view);

    // The menu button: notification 8 with the selected party and the button's rectangle in the window.
    RunPass(16);
    InContext([&] { CtlBtnClick(Child(strip, PT_SWITCH_CHILD_MENU)); });
    ASSERT_EQ(m_menu.size(), 1u);
    EXPECT_EQ(m_menu[0].party, 9u);
    MathVec2 corner = {};
    InContext([&] { FrameMapPoint(&corner, Child(strip, PT_SWITCH_CHILD_MENU), {0, 0}, window); });
    EXPECT_FLOAT_EQ(m_menu[0].rect.x0, corner.x);
    EXPECT_FLOAT_EQ(m_menu[0].rect.y0, corner.y);
    EXPECT_FLOAT_EQ(m_menu[0].rect.x1 - m_menu[0].rect.x0, PT_SWITCH_BUTTON);

    // The game view's 91 with such a record: a spawned window shows the record's party.
    const PtObserveRecord record = {{0, 0, 24, 24}, 6};
    InContext([&] { FrameSendMsg(window, PT_FRAME_MSG_OBSERVE_SELECT, (uintptr_t)&record, nullptr); });
    EXPECT_EQ(Selected(strip), 6u);
    EXPECT_EQ(RosterParty(panel), 6u);
    // A record naming a party the match lacks keeps the shown one.
    const PtObserveRecord stranger = {{0, 0, 24, 24}, 77};
    InContext([&] { FrameSendMsg(window, PT_FRAME_MSG_OBSERVE_SELECT, (uintptr_t)&stranger, nullptr); });
    EXPECT_EQ(RosterParty(panel), 6u);
}

TEST_F(PtObserveTest, ButtonsWrapIntoRowsOfTheSwitchsWidth) {
    // Buttons 24 wide, 1 apart, 8 before the menu; a row ends when the next position passes width - 24.
    struct WrapCase {
        float width;
        float height;
        float menuX, menuY;
    };
    const WrapCase cases[] = {
        {200, 24, 82, 0},  // one row: 0, 25, 50, then the menu at 50 + 24 + 8
        {90, 49, 0, 25},   // the menu's position 82 passes 66: it opens a second row
        {60, 49, 32, 25},  // 50 passes 36: the third party opens a second row, the menu beside it
        {40, 99, 0, 75},   // every next position passes 16: one button a row
    };
    const uint32_t panel = Make(PtObserveProc, 0);
    const uint32_t strip = Child(panel, PT_OBSERVE_CHILD_SWITCH);
    for (const WrapCase& c : cases) {
        SCOPED_TRACE(c.width);
        MathVec2 size = {};
        InContext([&] {
            FrameMeasure(&size, strip, {c.width, 0});
            FrameSetRect(strip, {0, 0}, {c.width, size.y});
        });
        EXPECT_FLOAT_EQ(size.y, c.height);
        RunPass(16);
        const MathRect menu = Rect(Child(strip, PT_SWITCH_CHILD_MENU));
        EXPECT_FLOAT_EQ(menu.x0, c.menuX);
        EXPECT_FLOAT_EQ(menu.y0, c.menuY);
    }
}

TEST_F(PtObserveTest, TeamsWithoutPartiesAreSkippedAndAnEmptyMatchShowsNoRoster) {
    m_world.teams = {{40, 0, 0, false, {}}, {41, 6, 1, false, {}}, {42, 0xFFFFFFFF, 0, false, {}}};
    const uint32_t panel = Make(PtObserveProc, 0);
    const uint32_t strip = Child(panel, PT_OBSERVE_CHILD_SWITCH);
    EXPECT_EQ(m_world.errors.size(), 2u);
    EXPECT_NE(Child(strip, 7), 0u);
    EXPECT_EQ(Selected(strip), 6u);
    EXPECT_EQ(RosterParty(panel), 6u);

    m_world.errors.clear();
    m_world.teams.clear();
    const uint32_t empty = Make(PtObserveProc, 0);
    EXPECT_EQ(Selected(Child(empty, PT_OBSERVE_CHILD_SWITCH)), 0u);
    EXPECT_EQ(Child(empty, PT_OBSERVE_CHILD_VIEW), 0u);
    EXPECT_NE(Child(Child(empty, PT_OBSERVE_CHILD_SWITCH), PT_SWITCH_CHILD_MENU), 0u);
    EXPECT_EQ(m_world.errors.size(), 1u);
}

// ---- The observed-parties panel

class PtObservedTest : public PtObserveTest {
protected:
    void SetUp() override {
        PtObserveTest::SetUp();
        m_world.teams.clear();
        for (uint32_t i = 0; i < 8; ++i) m_world.teams.push_back({100 + i, 20 + i, 1 + i % 7, false, {}});
    }
    // The HUD's frame over a box at position, with its columns made by the party module's 0x1000012b.
    uint32_t Hud(const MathVec2& position, const MathVec2& size) {
        uint32_t hud = 0;
        InContext([&] {
            hud = FrameCreate(0, 0, 99, PtObservedPartiesHudProc, 0, nullptr);
            FrameSetRect(hud, position, size);
            FrameBroadcastMsg(UI_MSG_PARTY_MARKED, 0, nullptr);
        });
        m_frames.push_back(hud);
        RunPass(16);
        return hud;
    }
    void Follow(std::vector<uint32_t> tokens) {
        const CharUiObserverTeams teams = {(uint32_t)tokens.size(), tokens.data()};
        Send(UI_MSG_CHAR_10E, &teams);
        RunPass(16);
    }
    PtColumnsParties Parties(uint32_t columns) {
        PtColumnsParties parties = {};
        InContext([&] { FrameSendMsg(columns, PT_COLUMNS_MSG_GET_PARTIES, 0, &parties); });
        return parties;
    }
    std::vector<uint32_t> ShownRosters(uint32_t columns) {
        std::vector<uint32_t> shown;
        InContext([&] {
            for (uint32_t child = FrameGetRelated(columns, FRAME_REL_CHILD_FIRST, 0); child;
                 child = FrameGetRelated(columns, FRAME_REL_CHILD_NEXT, child))
                if (FrameIsShown(child)) shown.push_back(FrameGetChildCode(child) - PT_COLUMNS_CODE_BASE);
        });
        return shown;
    }
};

TEST_F(PtObservedTest, ColumnsFollowThePartyListAndThePanelsWidth) {
    const uint32_t hud = Hud({10, 10}, {500, 300});
    const uint32_t columns = Child(hud, PT_OBSERVED_CHILD_COLUMNS);
    ASSERT_NE(columns, 0u);
    EXPECT_EQ(m_world.observerUpdates, 1u) << "the followed parties asked for at once";
    InContext([&] { EXPECT_TRUE(FrameHasClass(columns, UiCtlBackdropProc)); });
    bool shown = true;
    InContext([&] { shown = FrameIsShown(columns); });
    EXPECT_FALSE(shown) << "hidden until a party is followed";
    // A second 0x1000012b keeps the columns frame.
    InContext([&] { FrameBroadcastMsg(UI_MSG_PARTY_MARKED, 0, nullptr); });
    EXPECT_EQ(Child(hud, PT_OBSERVED_CHILD_COLUMNS), columns);

    // Eight parties in a 500-wide panel: 1,120 wanted, 500 given, ceil(500 / 220) = 3 columns, list order.
    Follow({107, 106, 105, 104, 103, 102, 101, 100});
    InContext([&] { shown = FrameIsShown(columns); });
    EXPECT_TRUE(shown);
    EXPECT_EQ(ShownRosters(columns), (std::vector<uint32_t>{27, 26, 25}));
    const MathRect frame = Rect(columns);
    EXPECT_FLOAT_EQ(frame.x1 - frame.x0, 500);
    const MathRect first = Rect(Child(columns, 27 + PT_COLUMNS_CODE_BASE));
    const MathRect second = Rect(Child(columns, 26 + PT_COLUMNS_CODE_BASE));
    EXPECT_FLOAT_EQ(first.x1 - first.x0, (500 - 8) / 3.0f);
    EXPECT_FLOAT_EQ(second.x0, first.x1 + PT_COLUMNS_GAP);

    // Two parties, one of them twice and a token without party: 560 wanted fits; the rosters reused.
    const uint32_t kept = Child(columns, 26 + PT_COLUMNS_CODE_BASE);
    Follow({106, 999, 101, 106});
    const PtColumnsParties parties = Parties(columns);
    ASSERT_EQ(parties.count, 2u);
    EXPECT_EQ(parties.parties[0], 26u);
    EXPECT_EQ(parties.parties[1], 21u);
    EXPECT_EQ(ShownRosters(columns), (std::vector<uint32_t>{26, 21}));
    EXPECT_EQ(Child(columns, 26 + PT_COLUMNS_CODE_BASE), kept);
    const MathRect two = Rect(columns);
    EXPECT_FLOAT_EQ(two.x1 - two.x0, 500) << "the smaller of 500 and 2 x 280";

    // Nothing followed: the frame hides. A count without a list is an Error line and keeps the list.
    Follow({});
    InContext([&] { shown = FrameIsShown(columns); });
    EXPECT_FALSE(shown);
    m_world.errors.clear();
    Follow({101});
    const CharUiObserverTeams broken = {3, nullptr};
    Send(UI_MSG_CHAR_10E, &broken);
    EXPECT_EQ(m_world.errors.size(), 1u);
    EXPECT_EQ(Parties(columns).count, 1u);
}

TEST_F(PtObservedTest, MouseInsideFreezesThePartyList) {
    const uint32_t hud = Hud({10, 10}, {500, 300});
    const uint32_t columns = Child(hud, PT_OBSERVED_CHILD_COLUMNS);
    Follow({100, 101});
    const uint32_t roster = Child(columns, 20 + PT_COLUMNS_CODE_BASE);
    ASSERT_NE(roster, 0u);
    auto focus = [&](uint32_t now, uint32_t before) {
        const FrameMsgMouseFocus change = {now, before};
        InContext([&] { FrameMsgBroadcast(FRAME_MSG_MOUSE_FOCUS, (uintptr_t)&change, nullptr); });
    };
    focus(roster, 0);
    EXPECT_TRUE(Parties(columns).active);
    Follow({103});
    EXPECT_EQ(Parties(columns).count, 2u) << "held while the mouse is inside";
    focus(0, roster);
    EXPECT_FALSE(Parties(columns).active);
    Follow({103});
    ASSERT_EQ(Parties(columns).count, 1u);
    EXPECT_EQ(Parties(columns).parties[0], 23u);
}

TEST_F(PtObservedTest, ColumnsSitAgainstTheEdgesOfThePanelsScreenHalf) {
    // The root is 1024 x 768; a panel in the lower right places its columns against its right and bottom.
    struct HalfCase {
        MathVec2 position;
        bool left, top;
    };
    for (const HalfCase& c : {HalfCase{{10, 10}, true, true}, HalfCase{{700, 500}, false, false}}) {
        SCOPED_TRACE(c.position.x);
        const uint32_t hud = Hud(c.position, {300, 200});
        const uint32_t columns = Child(hud, PT_OBSERVED_CHILD_COLUMNS);
        Follow({100});
        RunPass(16);
        const MathRect rect = Rect(columns);
        EXPECT_FLOAT_EQ(rect.x1 - rect.x0, 280);
        EXPECT_FLOAT_EQ(rect.x0, c.left ? 0 : 20);
        if (c.top)
            EXPECT_FLOAT_EQ(rect.y0, 0);
        else
            EXPECT_FLOAT_EQ(rect.y1, 200);
        InContext([&] { FrameDestroy(hud); });
    }
}

} // namespace
