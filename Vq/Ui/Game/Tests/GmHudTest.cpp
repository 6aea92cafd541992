// GmHudTest.cpp: the game view's HUD and floating dialogs over real frames and the real preference store,
// with the modules around the view scripted: dialogs brought to the front or rebuilt, pinning, escape and
// close-all, restore at map entry, placements kept across closing and refused when stored values are not
// finite, the mobile HUD's pages; the HUD's children, show masks of several reasons, the full-screen world
// map and its overlay's reopening, the trade button and the agent-family codes; the auxiliary bag and the
// performance HUD from the real item module and command line.
#include "Vq/Ui/Game/GmDialog.h"
#include "Vq/Ui/Game/GmHud.h"
#include "Vq/Ui/Game/GmStartMenuCmd.h"

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlProgress.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Tools/Pack/PackUi.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/Item/Cli/ItCliRecv.h"
#include "Vq/Item/Cli/ItemCli.h"
#include "Vq/Item/Cli/ItemCliInv.h"
#include "Vq/Param/Param.h"
#include "Vq/Pref/Tests/PrefQuietSeams.h"
#include "Vq/Ui/Controls/DnStat.h"
#include "Vq/Ui/Controls/StClock.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Controls/UiCtlPlace.h"
#include "Vq/Ui/Game/GmAgentStatus.h"
#include "Vq/Ui/Game/GmAgentStatusLocal.h"
#include "Vq/Ui/Game/GmPerf.h"
#include "Vq/Ui/Game/GmView.h"
#include "Vq/Ui/Game/Score/ScoreChart.h"
#include "Vq/Ui/Game/Tests/GmTestWorld.h"
#include "Vq/UiMsg/UiMsg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

namespace {

// File-scope state, because the log handler and the hooks below are plain functions or captureless
// lambdas and cannot reach the fixture. SetUp puts all of it back to empty, so nothing carries
// over from one test to the next.
std::vector<std::string> s_hudErrors;
std::vector<uint32_t> s_hudMobilePages;
uint32_t s_hudStartMenuAvailable; // bit per start-menu item
unsigned s_hudWindowReads, s_hudWindowWrites;
bool s_hudParty; // the player has a party (an observer: parties to watch)

// Collects error lines for the tests to count. Each wide character is cut to one char, which keeps
// ASCII text intact, and that is enough for the prefix test below.
unsigned GmHudTestLog(unsigned severity, const wchar* text) {
    if (severity == LOG_ERROR) {
        std::string line;
        for (const wchar* c = text; *c; ++c) line += (char)*c;
        // The titles' texts have no string files here: only the game view's own lines count.
        if (line.rfind("Gm", 0) == 0) s_hudErrors.push_back(line);
    }
    return 0;
}

// The fixture runs a real view over a scripted world. A test first sets m_world, the s_hud values
// and the stored window records, then calls MakeView, because the view decides at creation which
// children to make, reopen or hide.
class GmHudTest : public FrameTest {
protected:
    // The preference store is reset and given its seams before PrInitialize runs. The HUD's call
    // table starts as a copy of the scripted world's table, so hooks not replaced below keep the
    // world's answers.
    void SetUp() override {
        FrameTest::SetUp();
        OpenWindow();
        PrefResetForTest();
        m_prefSeams = PrefQuietSeams();
        m_prefSeams.localCopyPath = u"GmHudTestMissing.dat";
        PrefSetSeams(&m_prefSeams);
        InContext([] { PrInitialize(); });
        m_world.agents[1] = {219, 1, 0, 0, 1, {}};
        m_world.prefs[103] = 1; // dialog pinning
        m_world.Install();
        // The real window store behind the HUD, counted; the start menu and the mobile menu scripted.
        GmHudCalls hud = m_world.hudCalls;
        // Each of the three window hooks counts the call and then forwards it to the store.
        // Placements therefore really survive closing and reopening, while a test can still
        // require that the view made no access at all.
        hud.windowGet = [](uint32_t pref, PrWindow* record) {
            ++s_hudWindowReads;
            PrGetWindow(pref, record);
        };
        hud.windowSet = [](uint32_t pref, const PrWindow* record) {
            ++s_hudWindowWrites;
            PrSetWindow(pref, record);
        };
        hud.windowSetVisible = [](uint32_t pref, uint32_t visible) {
            ++s_hudWindowWrites;
            PrSetWindowVisible(pref, visible);
        };
        // The shift binds tighter than the and, so this reads bit number item. With the mask 1u <<
        // 1 | 1u << 4, which is 18, item 4 gives 18 >> 4 & 1 = 1 and item 2 gives 4 & 1 = 0.
        hud.startMenuAvailable = [](uint32_t item) { return (s_hudStartMenuAvailable >> item & 1) != 0; };
        hud.startMenuOnBar = [](uint32_t) { return false; };
        // The page is recorded and nothing opens, so a test can compare the exact sequence of
        // pages the view asked for.
        hud.mobileMenuToggle = [](uint32_t, uint32_t page) { s_hudMobilePages.push_back(page); };
        // One switch answers both questions: a player's own party and an observer's parties to
        // watch.
        hud.hasOwnParty = hud.hasObservedParties = [] { return s_hudParty; };
        hud.setFlag = PrSetFlag;
        GmHudSetCallsForTest(&hud);
        s_hudErrors.clear();
        s_hudMobilePages.clear();
        s_hudStartMenuAvailable = 0;
        s_hudParty = false;
        s_hudWindowReads = s_hudWindowWrites = 0;
        LogAddHandler(GmHudTestLog);
    }
    // The view is destroyed while the scripted world still answers. The seams are detached last,
    // before the m_prefSeams member they point to goes away with the fixture. A test that destroys
    // the view itself must set m_view to 0 or make another view, or this would destroy a dead
    // frame id.
    void TearDown() override {
        LogRemoveHandler(GmHudTestLog);
        if (m_view) InContext([&] { FrameDestroy(m_view); });
        GmTestWorld::Uninstall();
        FrameTest::TearDown();
        PrefResetForTest();
        PrefSetSeams(nullptr);
    }
    // Makes the view as a root frame of 1024 by 768 and runs one pass of 16 ms, so tests start
    // from a view that has been through a frame. A connectFlags of 1 is the cinematic start.
    void MakeView(uint32_t connectFlags = 0) {
        InContext([&] {
            m_view = FrameCreate(0, 0, 6, GmViewProc, connectFlags, nullptr);
            FrameSetRect(m_view, {0, 0}, {1024, 768});
        });
        RunPass(16);
    }
    uint32_t Child(uint32_t code) const { return FrameGetChild(m_view, code); }
    // False both for a child that does not exist and for one that is hidden. Where the difference
    // matters, test Child against 0 as well.
    bool Shown(uint32_t code) const {
        const uint32_t child = Child(code);
        return child && FrameIsShown(child);
    }
    // Writes straight to the store, past the counting hooks, so preparing a record does not count
    // as an access by the view.
    void SetWindow(uint32_t pref, const PrWindow& record) {
        InContext([&] { PrSetWindow(pref, &record); });
    }
    // The record travels as an integer holding the address of the caller's data, or 0 for a
    // message without any. For UI_MSG_WINDOW_PLACED it is the address of a variable holding the
    // frame id, not the id itself.
    static void Broadcast(uint32_t msgId, uintptr_t record) { FrameBroadcastMsg(msgId, record, nullptr); }

    PrefSeams m_prefSeams; // Why a member: the store keeps a pointer to its seams
    GmTestWorld m_world;
    uint32_t m_view = 0;
};

// ---- The floating-dialog registry

TEST_F(GmHudTest, ShowingAnOpenDialogBringsItForwardOrRebuildsItWithAParameter) {
    MakeView();
    InContext([&] {
        const uint32_t first = GmViewDialogShow(m_view, GM_DIALOG_ATTRIBUTES, true, 0);
        ASSERT_NE(first, 0u);
        // A dialog's child code is GM_DIALOG_CHILD_FIRST plus its row. Row 42 has code 61 in the
        // score chart test, so the base is 19, and code 27 here is row 8.
        EXPECT_EQ(Child(27), first);
        EXPECT_TRUE(PrIsWindowVisible(57)) << "a remembered dialog stores its visibility";
        EXPECT_EQ(GmViewDialogShow(m_view, GM_DIALOG_ATTRIBUTES, true, 0), first) << "parameter 0: the same frame";
        // A parameter other than 0 destroys the open frame and builds a new one, so a frame id
        // kept from an earlier call is dead. Callers have to go on with the id returned here.
        const uint32_t rebuilt = GmViewDialogShow(m_view, GM_DIALOG_ATTRIBUTES, true, 5);
        EXPECT_NE(rebuilt, first);
        EXPECT_FALSE(FrameIsValid(first));
        EXPECT_EQ(Child(27), rebuilt);
        // Hiding returns 0, removes the frame and also clears the stored visibility, so the dialog
        // would not be remembered as open.
        EXPECT_EQ(GmViewDialogShow(m_view, GM_DIALOG_ATTRIBUTES, false, 0), 0u);
        EXPECT_EQ(Child(27), 0u);
        EXPECT_FALSE(PrIsWindowVisible(57));
        // A toggle opens what is closed and closes what is open.
        EXPECT_NE(GmViewDialogToggle(m_view, GM_DIALOG_INVENTORY, 0), 0u);
        // The toggle's result tells the two directions apart: a frame id when it opened the
        // dialog, 0 when it closed it.
        EXPECT_EQ(GmViewDialogToggle(m_view, GM_DIALOG_INVENTORY, 0), 0u);
        EXPECT_EQ(Child(36), 0u);
    });
}

TEST_F(GmHudTest, TheScoreChartRowTogglesTheScoreChartWindow) {
    constexpr unsigned SCORE_CHART_DIALOG = 42;
    MakeView();
    InContext([&] {
        const uint32_t window = GmViewDialogToggle(m_view, SCORE_CHART_DIALOG, 0);
        ASSERT_NE(window, 0u);
        // Row 42 plus the base of 19 gives child code 61.
        EXPECT_EQ(Child(61), window);
        EXPECT_NE(FrameGetChild(window, SCORE_CHART_CHILD_HISTORY), 0u) << "the window with its chart";
        EXPECT_NE(FrameGetChild(window, SCORE_CHART_CHILD_SCROLL), 0u);
        EXPECT_EQ(GmViewDialogToggle(m_view, SCORE_CHART_DIALOG, 0), 0u);
        EXPECT_EQ(Child(61), 0u);
    });
}

TEST_F(GmHudTest, TheDyeWindowOpensAtItsOwnSizeUnlessAPlacementWasStored) {
    constexpr unsigned DYE_DIALOG = 11;
    constexpr uint32_t DYE_WINDOW_PREF = 60;
    MakeView();
    // Opens the dialog and measures it after a pass, so that the first and the second opening are
    // compared at the same stage of layout.
    auto open = [&] {
        uint32_t frame = 0;
        InContext([&] { frame = GmViewDialogShow(m_view, DYE_DIALOG, true, 0); });
        RunPass(16);
        MathVec2 size = {};
        FrameGetGeometry(frame, nullptr, &size, nullptr, nullptr);
        return std::make_pair(frame, size);
    };
    const auto opened = open();
    const uint32_t frame = opened.first;
    const MathVec2 size = opened.second;
    EXPECT_EQ(size.x, 400.0f);
    EXPECT_EQ(size.y, 600.0f);
    // The player's own size, stored, wins at the next opening.
    InContext([&] {
        // The order matters: the size is changed, then saved from the live frame, and then the
        // dialog is closed. After closing, the frame that holds the size is gone. The next opening
        // must read 500 by 300 from preference 60 instead of the dialog's own 400 by 600.
        FrameSetSize(frame, {500, 300});
        GmViewDialogSaveWindowPref(frame, DYE_WINDOW_PREF);
        GmViewDialogShow(m_view, DYE_DIALOG, false, 0);
    });
    RunPass(16);
    const MathVec2 stored = open().second;
    EXPECT_EQ(stored.x, 500.0f);
    EXPECT_EQ(stored.y, 300.0f);
}

// With the demo content's forms, the dialogs a player opens by key open with a size, inside the view; a
// dialog without a place in the form would fold into the view's corner.
TEST_F(GmHudTest, WithTheDemoFormsTheDialogsOpenWithASizeInsideTheView) {
    const std::string path = ::testing::TempDir() + "GmHudTestForms.ini";
    // The stream is a temporary that is destroyed at the end of this statement, which flushes and
    // closes the file before it is loaded below.
    std::ofstream(path, std::ios::binary) << PackUiFormText();
    // Each byte of the path becomes one UTF-16 unit, which holds for a path in plain ASCII.
    const std::u16string wide(path.begin(), path.end());
    unsigned loaded = 0;
    InContext([&] { loaded = FrameLoadFormFile(wide.c_str()); });
    ASSERT_EQ(loaded, 1u);
    MakeView();
    const std::u16string names[] = {u"Attributes", u"DeckBuilder", u"Friends",     u"Guild",
                                    u"Inventory",  u"Quest",       u"PartySearch", u"ScoreChart"};
    for (const std::u16string& name : names) {
        SCOPED_TRACE(std::string(name.begin(), name.end()));
        // Finds the row by its name, so the test does not depend on row numbers. A name missing
        // from the table stops the search at GM_DIALOGS, and the assertion below ends the test
        // before that number is used as a row.
        unsigned dialog = 0;
        while (dialog < GM_DIALOGS && GmDialogGetRow(dialog).name != name) ++dialog;
        ASSERT_LT(dialog, GM_DIALOGS);
        uint32_t frame = 0;
        InContext([&] { frame = GmViewDialogShow(m_view, dialog, true, 0); });
        RunPass(16);
        ASSERT_NE(frame, 0u);
        MathVec2 position = {}, size = {}, parent = {};
        FrameGetGeometry(frame, &position, &size, &parent, nullptr);
        EXPECT_GT(size.x, 100.0f);
        EXPECT_GT(size.y, 100.0f);
        // Both edges are checked in the parent's coordinates. In a view 1024 wide, a dialog at x
        // 700 and 300 wide ends at 1000 and passes; at x 800 it would end at 1100 and fail.
        EXPECT_TRUE(position.x >= 0 && position.y >= 0 && position.x + size.x <= parent.x &&
                    position.y + size.y <= parent.y)
            << position.x << "," << position.y << " " << size.x << " x " << size.y;
        // Closed again so that each dialog is measured without the earlier ones open beside it.
        InContext([&] { GmViewDialogShow(m_view, dialog, false, 0); });
    }
}

// Pinning needs two things at once: the pinning option, scripted as preference 103, and a window
// preference for the dialog's row. Each failing case takes away just one of them.
TEST_F(GmHudTest, OnlyDialogsWithAWindowPreferenceAndThePinningOptionStayPinned) {
    struct Case {
        uint32_t pinning;
        unsigned dialog;
        bool pinned;
    };
    // The stored placement carries the pinned mark (preference bit 6); a dialog without the pin box drops it.
    for (const Case& c : {Case{1, GM_DIALOG_ATTRIBUTES, true}, Case{0, GM_DIALOG_ATTRIBUTES, false},
                          Case{1, 12 /* FeatBoard: no window preference */, false}}) {
        SCOPED_TRACE(testing::Message() << "pinning " << c.pinning << " dialog " << c.dialog);
        m_world.prefs[103] = c.pinning;
        // The flags are 1 + 2 + 64 = 67. Bit 0 is the remembered visibility and bit 6 the pinned
        // mark.
        SetWindow(57, {1u | 1u << 1 | 1u << 6, 100, 100, 0, 0});
        MakeView();
        uint32_t frame = 0;
        InContext([&] {
            frame = GmViewDialogShow(m_view, c.dialog, true, 0);
            FramePosition position;
            FrameGetPosition(frame, &position);
            // The mark is also set on the frame by hand, because row 12 has no stored record that
            // could bring it. All three cases thus enter the pass with a marked frame, and the
            // result shows whether the mark is kept or dropped. The or leaves the other pin flags
            // as they were.
            position.pinFlags |= FRAME_PIN_MARK;
            FrameSetPosition(frame, &position);
        });
        RunPass(16);
        EXPECT_EQ(UiCtlDlgIsPinned(frame), c.pinned);
        // Every case needs a view made under its own pinning option. Clearing m_view afterwards
        // keeps TearDown from destroying the same frame again.
        InContext([&] { FrameDestroy(m_view); });
        m_view = 0;
    }
}

TEST_F(GmHudTest, EscapeSparesTradeMinionsAndPinnedDialogsWhileCloseAllTakesTheMinions) {
    MakeView();
    uint32_t trade = 0, minions = 0, pinned = 0, attributes = 0;
    InContext([&] {
        trade = GmViewDialogShow(m_view, GM_DIALOG_TRADE, true, 0);
        minions = GmViewDialogShow(m_view, GM_DIALOG_PARTY_MINIONS, true, 0);
        attributes = GmViewDialogShow(m_view, GM_DIALOG_ATTRIBUTES, true, 0);
        // Row 13 has child code 32, the friends dialog. It is marked pinned by hand so that it can
        // be told apart from the unpinned attributes dialog.
        pinned = GmViewDialogShow(m_view, 13, true, 0);
        FramePosition position;
        FrameGetPosition(pinned, &position);
        position.pinFlags |= FRAME_PIN_MARK;
        FrameSetPosition(pinned, &position);
        // The second argument selects the milder escape rule. It closes the attributes dialog but
        // leaves the party minions, which the call with false then takes. The trade window and the
        // pinned dialog outlast both.
        EXPECT_TRUE(GmViewCloseAllDialogs(m_view, true));
    });
    EXPECT_TRUE(FrameIsValid(trade));
    EXPECT_TRUE(FrameIsValid(minions));
    EXPECT_TRUE(FrameIsValid(pinned));
    EXPECT_FALSE(FrameIsValid(attributes));
    InContext([&] { EXPECT_TRUE(GmViewCloseAllDialogs(m_view, false)); });
    EXPECT_FALSE(FrameIsValid(minions));
    EXPECT_TRUE(FrameIsValid(trade));
    EXPECT_TRUE(FrameIsValid(pinned));
    // The result says whether the call closed something, not whether dialogs are open: trade and
    // the pinned dialog are still there, yet it is false.
    InContext([&] { EXPECT_FALSE(GmViewCloseAllDialogs(m_view, false)) << "nothing left that closes"; });
}

TEST_F(GmHudTest, ADialogWhoseCodeIsMaskedIsCreatedHiddenAndShowsWhenTheMaskClears) {
    MakeView();
    InContext([&] {
        // The mask belongs to the child code and not to a frame: it is set here while no child 27
        // exists, and the dialog created next must already obey it.
        GmViewSetChildShown(m_view, 27, false, GM_SHOW_TYPE_CINEMATIC);
        const uint32_t frame = GmViewDialogShow(m_view, GM_DIALOG_ATTRIBUTES, true, 0);
        EXPECT_FALSE(FrameIsShown(frame));
        GmViewSetChildShown(m_view, 27, true, GM_SHOW_TYPE_CINEMATIC);
        EXPECT_TRUE(FrameIsShown(frame));
    });
}

TEST_F(GmHudTest, MapEntryReopensRememberedDialogsButNeverTheAnnouncement) {
    // Minions (rows flags 0x7, no start-menu slot), attributes (slot 1), friends (slot 4, hidden).
    SetWindow(96, {1, 0, 0, 0, 0});
    // Three records with different conditions: 96 is visible and needs no start-menu item, 57 is
    // visible but needs item 1, and 61 is stored as hidden.
    SetWindow(57, {1, 0, 0, 0, 0});
    SetWindow(61, {0, 0, 0, 0, 0});
    s_hudStartMenuAvailable = 0;
    MakeView();
    EXPECT_NE(Child(48), 0u) << "the party minions";
    EXPECT_EQ(Child(27), 0u) << "slot 1 not available";
    EXPECT_EQ(Child(32), 0u);
    EXPECT_EQ(Child(26), 0u) << "the announcement";
    InContext([&] { FrameDestroy(m_view); });
    // Items 1 and 4 are now available. The attributes dialog reopens because its record is visible
    // as well, while friends stays closed although its item is available: a dialog with a
    // start-menu slot needs both conditions.
    s_hudStartMenuAvailable = 1u << 1 | 1u << 4;
    MakeView();
    EXPECT_NE(Child(27), 0u);
    EXPECT_EQ(Child(32), 0u) << "its preference says hidden";
}

TEST_F(GmHudTest, ADialogMovedClosedAndOpenedAgainStandsWhereItWasLeft) {
    MakeView();
    // The offsets are left, bottom, right and top. With the left and top edges pinned, the 120 and
    // the 40 are the values that have to come back.
    const FramePosition moved = {FRAME_PIN_LEFT | FRAME_PIN_TOP, 120, 0, 0, 40};
    uint32_t frame = 0;
    InContext([&] {
        frame = GmViewDialogShow(m_view, GM_DIALOG_ATTRIBUTES, true, 0);
        FrameSetPosition(frame, &moved);
        // This message makes the view store the frame's placement. It has to come before the
        // dialog is closed, while the frame still has a position to read.
        Broadcast(UI_MSG_WINDOW_PLACED, (uintptr_t)&frame);
        GmViewDialogShow(m_view, GM_DIALOG_ATTRIBUTES, false, 0);
        frame = GmViewDialogShow(m_view, GM_DIALOG_ATTRIBUTES, true, 0);
    });
    FramePosition position;
    InContext([&] { FrameGetPosition(frame, &position); });
    // The pinned mark is masked out, so the comparison is about the pinned edges alone.
    EXPECT_EQ(position.pinFlags & ~FRAME_PIN_MARK, moved.pinFlags);
    EXPECT_EQ(position.left, moved.left);
    EXPECT_EQ(position.top, moved.top);
    EXPECT_TRUE(PrIsWindowVisible(57)) << "saving the place keeps the remembered visibility";
    // The vendor has no preference of its own: its place goes to 95.
    InContext([&] {
        const uint32_t vendor = GmViewDialogShow(m_view, GM_DIALOG_VENDOR, true, 0);
        FrameSetPosition(vendor, &moved);
        Broadcast(UI_MSG_WINDOW_PLACED, (uintptr_t)&vendor);
    });
    PrWindow vendorPref;
    PrGetWindow(95, &vendorPref);
    // The record's a field holds the left offset, so 120 shows that the vendor's place was written
    // under 95.
    EXPECT_EQ(vendorPref.a, moved.left);
}

TEST_F(GmHudTest, AStoredPlacementThatNoScreenCanShowIsNotAppliedAndLogged) {
    MakeView();
    const float inf = INFINITY, nan = NAN;
    // Each record spoils a different one of the four offsets. The last value, 1e30, is finite, so
    // a test for NaN and infinity alone would let it through; the size of the value has to be
    // checked too.
    for (const PrWindow& bad : {PrWindow{1, nan, 0, 0, 0}, PrWindow{1, 0, inf, 0, 0}, PrWindow{1, 0, 0, -inf, 0},
                                PrWindow{1, 0, 0, 0, 1e30f}}) {
        SetWindow(57, bad);
        s_hudErrors.clear();
        FramePosition before, after;
        InContext([&] {
            // The parameter 5 forces a rebuild. From the second record on, the dialog is still
            // open from the round before, and a parameter of 0 would return that frame without
            // trying the new record.
            const uint32_t frame = GmViewDialogShow(m_view, GM_DIALOG_ATTRIBUTES, true, 5);
            FrameGetPosition(frame, &after);
            // A plain frame made only to learn which pin flags a new child starts with. The dialog
            // must show the same flags, which proves that nothing of the refused record was
            // applied.
            const uint32_t fresh = FrameCreate(m_view, 0x20, 200, nullptr, 0, nullptr);
            FrameGetPosition(fresh, &before);
            FrameDestroy(fresh);
        });
        for (float v : {after.left, after.bottom, after.right, after.top}) EXPECT_TRUE(std::isfinite(v));
        EXPECT_EQ(after.pinFlags, before.pinFlags) << "the frame keeps its own placement";
        // Exactly one line per refused record; the list was cleared at the start of the round.
        ASSERT_EQ(s_hudErrors.size(), 1u);
        EXPECT_EQ(s_hudErrors[0].rfind("GmViewPlaceFromWindowPref:", 0), 0u) << s_hudErrors[0];
    }
}

TEST_F(GmHudTest, TheMobileHudTogglesMenuPagesAndKeepsNoPlacements) {
    m_world.mobileHud = 1;
    SetWindow(57, {1, 10, 10, 0, 0});
    SetWindow(96, {1, 0, 0, 0, 0}); // the minions would reopen on the desktop
    s_hudWindowReads = s_hudWindowWrites = 0;
    MakeView();
    EXPECT_EQ(Child(48), 0u);
    InContext([&] {
        EXPECT_EQ(GmViewDialogToggle(m_view, GM_DIALOG_INVENTORY, 0), 0u);
        EXPECT_EQ(GmViewDialogToggle(m_view, GM_DIALOG_INV_AGGREGATE, 0), 0u);
        EXPECT_EQ(GmViewDialogToggle(m_view, GM_DIALOG_TRADE, 0), 0u);
        EXPECT_EQ(Child(36), 0u);
        // A dialog no page replaces opens as usual, without its stored place.
        const uint32_t minions = GmViewDialogToggle(m_view, GM_DIALOG_PARTY_MINIONS, 0);
        EXPECT_NE(minions, 0u);
        // From here on come the steps that would touch the store on the desktop: applying all
        // preferences, reporting a placed window, and closing a remembered dialog. The counters
        // below must still be 0 after them.
        GmViewHudApplyAllWindowPrefs(m_view);
        Broadcast(UI_MSG_WINDOW_PLACED, (uintptr_t)&minions);
        GmViewDialogToggle(m_view, GM_DIALOG_PARTY_MINIONS, 0);
        GmViewCloseTransientDialogs(m_view);
    });
    // Inventory and aggregate inventory share page 5, and trade is page 16. The toggles returned 0
    // because no dialog frame was made for them.
    EXPECT_EQ(s_hudMobilePages, (std::vector<uint32_t>{5, 5, 16}));
    EXPECT_EQ(s_hudWindowReads, 0u) << "no window preference read";
    EXPECT_EQ(s_hudWindowWrites, 0u) << "nor written, the remembered visibility included";
}

TEST_F(GmHudTest, AHotkeyLabelIsAskedOnlyForABoundKeyAndAgainAfterARemap) {
    // The names asked for: the label is made from the bound key's name, and an unbound hotkey asks none.
    static std::vector<uint32_t> s_asked;
    // The list is static so that the captureless hook can reach it, and it therefore has to be
    // emptied by hand.
    s_asked.clear();
    GmCalls calls = GmCallsGet();
    calls.keyName = [](uint32_t action) {
        s_asked.push_back(action);
        return (const wchar*)u"";
    };
    GmSetCallsForTest(&calls);
    MakeView();
    InContext([&] { GmViewDialogShow(m_view, GM_DIALOG_ATTRIBUTES, true, 0); });
    EXPECT_TRUE(s_asked.empty()) << "no OS key stands for key action 138 yet";
    uint32_t table[117];
    InContext([&] {
        FrameGetKeyRemapTable(117, table);
        // The index is the OS key and the value the key action it stands for. Key 5 now stands for
        // action 138, the attributes dialog's hotkey, so the view has a bound key to name and asks
        // for it exactly once.
        table[5] = 138;
        FrameSetKeyRemapTable(117, table); // broadcasts the remap the view answers
    });
    EXPECT_EQ(s_asked, std::vector<uint32_t>{138});
    s_asked.clear();
    InContext([&] {
        // Key 5 stands for itself again. Action 138 is unbound, and the remap must not lead to
        // another request for its name.
        table[5] = 5;
        FrameSetKeyRemapTable(117, table);
    });
    EXPECT_TRUE(s_asked.empty());
}

TEST_F(GmHudTest, TemplateKindsNameTheirDialogsAndTransientDialogsCloseTogether) {
    MakeView();
    // The template kinds take consecutive rows starting at 47, so kind 0 is row 47.
    for (unsigned kind = 0; kind < GM_TEMPLATE_KINDS; ++kind) EXPECT_EQ(GmViewTemplateDialog(kind), 47 + kind);
    InContext([&] {
        // With the base of 19 these rows have the child codes 44, 47, 75 and 27. The first three
        // are transient; row 8, the attributes dialog, has to stay open.
        for (unsigned d : {25u, 28u, 56u, 8u}) GmViewDialogShow(m_view, d, true, 0);
        GmViewCloseTransientDialogs(m_view);
    });
    EXPECT_EQ(Child(44), 0u);
    EXPECT_EQ(Child(47), 0u);
    EXPECT_EQ(Child(75), 0u);
    EXPECT_NE(Child(27), 0u);
}

TEST_F(GmHudTest, DialogNotificationsCloseAnswerAndDriveTheTradeButton) {
    m_world.agents[2] = {219, 1, 0, 0, 7, {}}; // another player's character
    MakeView();
    InContext([&] {
        const uint32_t inventory = GmViewDialogShow(m_view, GM_DIALOG_INVENTORY, true, 0);
        // Builds the record a dialog's frame would send: frame id, child code and notification id.
        // Child is looked up on each call, so the frame id is 0 when the dialog is not open.
        const auto notify = [&](unsigned dialog, unsigned id) {
            const FrameNotifyRecord record = {Child(GM_DIALOG_CHILD_FIRST + dialog), GM_DIALOG_CHILD_FIRST + dialog,
                                              id, 0, 0};
            return GmViewDialogNotify(m_view, dialog, record);
        };
        EXPECT_EQ(notify(GM_DIALOG_INVENTORY, 9), 0) << "no aggregate inventory open";
        GmViewDialogShow(m_view, GM_DIALOG_INV_AGGREGATE, true, 0);
        EXPECT_EQ(notify(GM_DIALOG_INVENTORY, 9), 1);
        // Notification 8 from the inventory closes the aggregate inventory, child code 38, and
        // clears its remembered visibility. The same number from the trade dialog further down
        // means something else, since ids are read per dialog.
        notify(GM_DIALOG_INVENTORY, 8);
        EXPECT_EQ(Child(38), 0u);
        EXPECT_FALSE(PrIsWindowVisible(67));
        notify(GM_DIALOG_INVENTORY, 1);
        EXPECT_FALSE(FrameIsValid(inventory));
        // Trade: a tradable target clears the button's bit, a trade that starts (8) sets it and opens the
        // inventory.
        EXPECT_FALSE(Shown(GM_HUD_TRADE_BUTTON));
        GmViewDialogShow(m_view, GM_DIALOG_TRADE, true, 0);
        // The target is set before the notification, because the view works out the button's state
        // from the target when notification 3 arrives.
        m_world.autoTarget = 2;
        notify(GM_DIALOG_TRADE, 3);
        EXPECT_TRUE(Shown(GM_HUD_TRADE_BUTTON));
        notify(GM_DIALOG_TRADE, 8);
        EXPECT_FALSE(Shown(GM_HUD_TRADE_BUTTON));
        EXPECT_NE(Child(36), 0u);
    });
}

// ---- The HUD and its show masks

TEST_F(GmHudTest, TheViewMakesItsHudWithTheClockAndDownloadStatusAsRealChildren) {
    MakeView();
    const uint32_t clock = Child(GM_HUD_CLOCK);
    ASSERT_NE(clock, 0u);
    EXPECT_TRUE(FrameHasClass(clock, StClockProc));
    ASSERT_NE(Child(GM_HUD_DOWNLOAD_STATUS), 0u);
    EXPECT_TRUE(FrameHasClass(Child(GM_HUD_DOWNLOAD_STATUS), DnStatProc));
    // These codes must exist for a player on the desktop HUD, whether shown or not. The ones
    // listed after them must be absent, which is why Child is tested and not Shown.
    for (uint32_t code : {11u, 13u, 14u, 15u, 77u, 82u, 85u, 90u, 91u, 104u, 105u, 106u, 107u, 108u, 113u, 114u,
                          115u, 116u, 120u, 121u, 122u, 123u, 124u, 125u, 126u})
        EXPECT_NE(Child(code), 0u) << code;
    for (uint32_t code : {78u, 84u, 97u, 99u}) EXPECT_EQ(Child(code), 0u) << code;
    EXPECT_FALSE(Shown(GM_HUD_TRADE_BUTTON)) << "no tradable target yet";
    EXPECT_TRUE(FrameHasClass(Child(GM_HUD_TRADE_BUTTON), UiCtlBoxedBtnProc)) << "the trade button is a button";
    InContext([&] { FrameDestroy(m_view); });
    // The observer flag is read when the view makes its children, so the first view is destroyed
    // and a second one made. MakeView overwrites m_view, so the dead id is not kept.
    m_world.observer = 1;
    MakeView();
    EXPECT_NE(Child(97), 0u);
    EXPECT_NE(Child(99), 0u);
    EXPECT_EQ(Child(104), 0u) << "no player HUD for an observer";
    GmViewHudCustomizeInfo info;
    GmViewHudGetCustomizeInfo(m_view, &info);
    EXPECT_EQ(info.codeCount, 9u);
}

TEST_F(GmHudTest, TheMobileHudAndChapterFiveMissionsChangeWhichChildrenAreMade) {
    struct Case {
        uint32_t mobile;
        bool chapter5;
        uint32_t mapKind;
        std::vector<uint32_t> present, absent;
    };
    // Code 126 is missing in two of the cases: chapter 5 on map kind 1, and the mobile HUD.
    // Chapter 5 on map kind 0 has it. An empty list means that nothing is checked for that case,
    // not that the HUD has no such children.
    const Case cases[] = {
        {0, false, 1, {113, 122, 126}, {12, 84, 93, 94, 95, 96}},
        {0, true, 1, {113, 122}, {126}},
        {0, true, 0, {126}, {}},
        {1, false, 1, {12, 84, 93, 94, 95, 96}, {113, 122, 126}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "mobile " << c.mobile << " chapter 5 " << c.chapter5 << " map "
                                        << c.mapKind);
        m_world.mobileHud = c.mobile;
        m_world.chapter5 = c.chapter5;
        m_world.mapKind = c.mapKind;
        MakeView();
        for (uint32_t code : c.present) EXPECT_NE(Child(code), 0u) << code;
        for (uint32_t code : c.absent) EXPECT_EQ(Child(code), 0u) << code;
        InContext([&] { FrameDestroy(m_view); });
        m_view = 0;
    }
}

TEST_F(GmHudTest, AnOutpostOpensAWaitingAuxiliaryBagAndThePerfSwitchAddsThePerformanceHud) {
    // The item module's inventory and the command line as they stand, not scripted.
    struct Case {
        // The bag opens when three conditions meet: map kind 0, an inventory, and a bag in the
        // auxiliary slot. Each of the other cases lacks at least one of them. The perf column is
        // independent of the bag.
        uint32_t mapKind;
        bool inventory, auxBag, perf;
        bool auxOpen;
    };
    const Case cases[] = {
        {0, true, true, false, true},    // an outpost with a bag in slot 6
        {0, true, false, true, false},   // no bag in slot 6
        {1, true, true, false, false},   // an explorable map leaves the bag waiting
        {0, false, false, false, false}, // no inventory yet: nothing asked of it
    };
    constexpr uint32_t INV = 1, BASIC_BAG = 10, AUX_BAG = 11;
    // The performance HUD's own graph needs a graphics device, which this view has not.
    GmPerfCalls perf = GmPerfDefaultCalls();
    perf.graphAddSample = [](HGrPerfGraph, const float*) {};
    GmPerfSetCallsForTest(&perf);
    const uint32_t auxCode = GM_DIALOG_CHILD_FIRST + GM_DIALOG_INV_AUXILIARY;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "map " << c.mapKind << " inventory " << c.inventory << " bag "
                                        << c.auxBag << " perf " << c.perf);
        m_world.mapKind = c.mapKind;
        InContext([&] {
            // The item module keeps its inventory between views. Without this reset the last case,
            // which needs no inventory at all, would find the one from the case before.
            ItemCliReset();
            if (c.inventory) {
                ItemCliOnInventoryCreate(INV, 0);
                ItemCliOnBagAdd(INV, ITEM_BAG_KIND_BASIC, 0, BASIC_BAG, 10, 0);
                if (c.auxBag) ItemCliOnBagAdd(INV, ITEM_BAG_KIND_AUX, ITEM_BAG_SLOT_AUX, AUX_BAG, 5, 0);
            }
            // Set before MakeView, because the performance HUD is made or left out together with
            // the view's other children.
            ParamSetFlag(PARAM_PERF, c.perf ? 1 : 0);
        });
        MakeView();
        EXPECT_EQ(Child(auxCode) != 0, c.auxOpen);
        EXPECT_EQ(Child(GM_HUD_PERF) != 0, c.perf);
        InContext([&] {
            FrameDestroy(m_view);
            ItemCliReset();
            ParamSetFlag(PARAM_PERF, 0);
        });
        m_view = 0;
    }
    // The replaced graph hook is taken out again, so later tests get the default calls.
    GmPerfSetCallsForTest(nullptr);
    EXPECT_TRUE(s_hudErrors.empty());
}

TEST_F(GmHudTest, TheInventorysPvpButtonOpensItemCreationOnlyForAPvpCharacterInAnOutpost) {
    static bool s_pvp;
    // Starts from the table now in force, so the hooks installed by SetUp stay and a single one is
    // replaced.
    GmHudCalls hud = GmHudCallsGet();
    hud.pvpCharacter = [] { return s_pvp; };
    GmHudSetCallsForTest(&hud);
    const uint32_t pvpCode = GM_DIALOG_CHILD_FIRST + GM_DIALOG_PVP_ITEM_CREATE;
    struct Case {
        uint32_t mapKind;
        bool pvp, opens;
    };
    for (const Case& c : {Case{0, true, true}, Case{0, false, false}, Case{1, true, false}}) {
        SCOPED_TRACE(testing::Message() << "map " << c.mapKind << " pvp " << c.pvp);
        m_world.mapKind = c.mapKind;
        s_pvp = c.pvp;
        MakeView();
        InContext([&] {
            GmViewDialogShow(m_view, GM_DIALOG_INVENTORY, true, 0);
            const uint32_t code = GM_DIALOG_CHILD_FIRST + GM_DIALOG_INVENTORY;
            // Notification 11 from the inventory is the PvP button. The dialog opens for a PvP
            // character on map kind 0; the other two cases each miss one of these conditions.
            GmViewDialogNotify(m_view, GM_DIALOG_INVENTORY, {Child(code), code, 11, 0, 0});
        });
        EXPECT_EQ(Child(pvpCode) != 0, c.opens);
        InContext([&] { FrameDestroy(m_view); });
        m_view = 0;
    }
}

TEST_F(GmHudTest, AChildHiddenByCustomisationAndTheCinematicStartNeedsBothGone) {
    SetWindow(4, {0, 0, 0, 0, 0}); // the chat hidden by the player
    SetWindow(16, {0, 0, 0, 0, 0}); // the mission status: always shown whatever its preference says
    // With the connect flag 1 the view starts with the cinematic reason set. The chat now has two
    // reasons to be hidden, its stored preference and the cinematic; the mission status has the
    // cinematic alone.
    MakeView(1);
    EXPECT_FALSE(Shown(GM_HUD_CHAT));
    EXPECT_FALSE(Shown(GM_HUD_MISSION_STATUS)) << "the cinematic start hides it";
    InContext([&] {
        Broadcast(UI_MSG_CINEMATIC_BEGIN, 0);
        Broadcast(UI_MSG_CINEMATIC_END, 0);
    });
    EXPECT_FALSE(Shown(GM_HUD_CHAT)) << "still hidden by the customisation";
    EXPECT_TRUE(Shown(GM_HUD_MISSION_STATUS));
    InContext([&] {
        // The store is changed first and the message sent after it, so the view finds the new
        // visibility when it answers.
        PrSetWindowVisible(4, 1);
        const PrefMsg change = {4, 0};
        Broadcast(UI_MSG_PREF_WINDOW_CHANGED, (uintptr_t)&change);
    });
    EXPECT_TRUE(Shown(GM_HUD_CHAT));
    // The other order: the customisation gone first, the cinematic reason still holds.
    InContext([&] {
        GmViewSetChildShown(m_view, GM_HUD_CHAT, false, GM_SHOW_TYPE_CINEMATIC);
        GmViewSetChildShown(m_view, GM_HUD_CHAT, true, GM_SHOW_TYPE_CUSTOMIZE);
    });
    EXPECT_FALSE(Shown(GM_HUD_CHAT));
    // The mask has one bit per reason, and a child shows when no bit is left. Clearing the
    // customisation bit left the cinematic bit standing.
    EXPECT_EQ(GmViewGetShowMask(GM_HUD_CHAT), 1u << GM_SHOW_TYPE_CINEMATIC);
}

TEST_F(GmHudTest, TheFullScreenWorldMapHidesCodes11To144AndItsOverlayReopensWithoutRecreation) {
    MakeView();
    InContext([&] {
        // The view makes no children with these codes in this test, so plain frames take their
        // place below the hidden range. Code 146, checked further down, lies above it.
        for (uint32_t code : {1u, 7u, 10u}) FrameCreate(m_view, 0, code, nullptr, 0, nullptr);
        GmViewWorldMapShow(m_view, true);
    });
    const uint32_t overlay = Child(GM_HUD_WORLD_MAP);
    ASSERT_NE(overlay, 0u);
    EXPECT_FALSE(GmViewWorldMapIsFullScreen(m_view));
    // Showing the map only starts the overlay's opening. The full-screen state, and with it the
    // hiding of the other children, comes when the view's timer has run out.
    RunPass(400); // the view's timer: full-screen
    ASSERT_TRUE(GmViewWorldMapIsFullScreen(m_view));
    EXPECT_TRUE(GmViewGetFlags() & GM_VIEW_FLAG_WORLD_MAP);
    for (uint32_t code : {11u, 13u, 16u, 79u, 121u, 123u}) EXPECT_FALSE(Shown(code)) << code;
    for (uint32_t code : {1u, 7u, 10u, 146u}) EXPECT_TRUE(Shown(code)) << code;
    InContext([&] { GmViewWorldMapToggle(m_view); });
    // The flag falls and the HUD returns as soon as closing starts, although the overlay frame
    // lives on until its fade has finished.
    EXPECT_FALSE(GmViewGetFlags() & GM_VIEW_FLAG_WORLD_MAP);
    EXPECT_TRUE(Shown(GM_HUD_CHAT));
    EXPECT_EQ(FrameGetUserData(overlay), GM_WORLD_MAP_CLOSING);
    // Shorter than the fade, so the overlay is still closing when it is shown again. The same
    // frame must then be reused, or two overlays would share one child code.
    RunPass(100);
    InContext([&] { GmViewWorldMapShow(m_view, true); });
    EXPECT_EQ(Child(GM_HUD_WORLD_MAP), overlay) << "the closing overlay turns round";
    EXPECT_EQ(FrameGetUserData(overlay), GM_WORLD_MAP_OPENING);
    RunPass(400);
    EXPECT_TRUE(FrameIsValid(overlay)) << "its closing fade no longer destroys it";
    InContext([&] { GmViewWorldMapShow(m_view, false); });
    RunPass(400);
    // The frame is required to be gone after one further pass, not at the very end of the fade.
    RunPass(16);
    EXPECT_FALSE(FrameIsValid(overlay));
}

TEST_F(GmHudTest, TheTradeButtonShowsOnlyForAnotherPlayersTradableCharacter) {
    // The fifth value is the player the agent belongs to. Agent 2 differs from the local player's
    // agent 1 only in that number, which makes it the one tradable target; agents 3 and 5 differ
    // from it in other fields too.
    m_world.agents[2] = {219, 1, 0, 0, 7, {}};
    m_world.agents[3] = {219, 3, 0, 0, 8, {}};
    m_world.agents[4] = {219, 1, 0, 0, 0, {}}; // no player: a creature
    m_world.agents[5] = {512, 7, 0, 0, 9, {}};
    MakeView();
    struct Case {
        uint32_t agent;
        bool shown;
    };
    // The case that shows the button comes first, so the local player's own agent has to hide it
    // again. The last two cases are no target at all and an agent that does not exist.
    for (const Case& c : {Case{2, true}, Case{1, false}, Case{3, false}, Case{4, false}, Case{5, false},
                          Case{0, false}, Case{99, false}}) {
        // The agent view's broadcast of a new target, as the view hears it.
        const AvMsgSelect select = {c.agent, 1, 0, 0, c.agent, 1};
        InContext([&] { Broadcast(AV_MSG_SELECT, (uintptr_t)&select); });
        EXPECT_EQ(Shown(GM_HUD_TRADE_BUTTON), c.shown) << c.agent;
    }
    // A trade window already holding that target keeps the button hidden.
    InContext([&] {
        const uint32_t trade = GmViewDialogShow(m_view, GM_DIALOG_TRADE, true, 0);
        // Adds a procedure on top of the trade window that answers message 86 with 1, as a window
        // holding the target would. Every message is still passed to the base procedure, so the
        // window otherwise works as usual.
        FrameAddClass(trade, [](const FrameMsgHdr* hdr, uintptr_t msg, void* result) -> int32_t {
            if (hdr->msgId == 86 && result) *(uint32_t*)result = 1;
            return FrameCallBaseProc(hdr, msg, result);
        }, 0);
        GmViewTradeTargetChanged(m_view, 2);
    });
    EXPECT_FALSE(Shown(GM_HUD_TRADE_BUTTON));
}

TEST_F(GmHudTest, ThePartyWindowNeedsAPartyAndAnObserverTogglesItByMask) {
    // The flags are 2 + 4 = 6, so the visibility bit is clear. The toggle must open the window all
    // the same and take over the stored left offset of 30.
    SetWindow(75, {1u << 1 | 1u << 2, 30, 0, 0, 50});
    MakeView();
    InContext([&] { GmViewPartyWindowToggle(m_view); });
    EXPECT_EQ(Child(GM_HUD_PARTY), 0u) << "no party to show";
    s_hudParty = true;
    InContext([&] { GmViewPartyWindowToggle(m_view); });
    const uint32_t party = Child(GM_HUD_PARTY);
    ASSERT_NE(party, 0u);
    FramePosition position;
    InContext([&] { FrameGetPosition(party, &position); });
    EXPECT_EQ(position.left, 30) << "placed from window preference 75";
    InContext([&] { GmViewPartyWindowToggle(m_view); });
    EXPECT_EQ(Child(GM_HUD_PARTY), 0u);
    // In an outpost the toggle only brings an open window forward.
    m_world.mapKind = 0;
    // The window was closed by the toggle before. On an explorable map this call would open it
    // again; here it must leave it closed.
    InContext([&] { GmViewPartyWindowToggle(m_view); });
    EXPECT_EQ(Child(GM_HUD_PARTY), 0u);
    InContext([&] { FrameDestroy(m_view); });

    m_world.observer = 1;
    MakeView();
    uint32_t spawned = 0;
    InContext([&] {
        GmViewPartyWindowShow(m_view, true);
        // Made by hand under the spawned party's code, so the toggle has a second window to hide
        // and show together with the party window.
        spawned = FrameCreate(m_view, 0x20, GM_HUD_SPAWNED_PARTY, nullptr, 0, nullptr);
        GmViewPartyWindowToggle(m_view);
    });
    EXPECT_FALSE(Shown(GM_HUD_PARTY));
    EXPECT_FALSE(FrameIsShown(spawned));
    // For an observer the toggle hides both windows by mask instead of destroying them, and
    // preference flag 36 keeps the choice: 0 while hidden, 1 once shown again.
    EXPECT_EQ(PrGetFlag(36), 0u);
    InContext([&] { GmViewPartyWindowToggle(m_view); });
    EXPECT_TRUE(Shown(GM_HUD_PARTY));
    EXPECT_TRUE(FrameIsShown(spawned));
    EXPECT_EQ(PrGetFlag(36), 1u);
    InContext([&] {
        const uint32_t blurb = GmViewShowUnlockBlurb(m_view);
        EXPECT_NE(blurb, 0u);
        // A second request while the blurb is open returns the same frame and makes no new one.
        EXPECT_EQ(GmViewShowUnlockBlurb(m_view), blurb);
    });
}

TEST_F(GmHudTest, PartyTagsMarkOtherPlayersInOutpostsOfOtherWorldsOnly) {
    static uint32_t s_world, s_type, s_agentOf7;
    static const uint32_t* s_record;
    static const uint32_t record[2] = {7, 1};
    GmHudCalls hud = GmHudCallsGet();
    hud.playerWorld = [] { return s_world; };
    hud.missionType = [] { return s_type; };
    // Player 7 gets the agent of the current case. Any other player gets the agent with the same
    // number, so the local player 1 has agent 1.
    hud.playerAgent = [](uint32_t player) { return player == 7 ? s_agentOf7 : player; };
    hud.playerData = [](uint32_t) { return s_record; };
    GmHudSetCallsForTest(&hud);
    m_world.agents[2] = {219, 1, 0, 0, 7, {}};
    struct Case {
        const char* name;
        uint32_t mapKind, world, type, player, agent;
        bool hasRecord, tagged;
        size_t errors;
    };
    // The first case meets every condition, and each later one breaks one of them: map kind,
    // world, mission type, player, record, or agent. Only an agent id too large for its family is
    // logged as an error; the other refusals are silent.
    const Case cases[] = {
        {"another player in an outpost", 0, 2, 0, 7, 2, true, true, 0},
        {"explorable map", 1, 2, 0, 7, 2, true, false, 0},
        {"world 1", 0, 1, 0, 7, 2, true, false, 0},
        {"mission type 19", 0, 2, 19, 7, 2, true, false, 0},
        {"mission type 13", 0, 2, 13, 7, 2, true, false, 0},
        {"the local player", 0, 2, 0, 1, 1, true, false, 0},
        {"no record of the player", 0, 2, 0, 7, 2, false, false, 0},
        {"an agent view that is gone", 0, 2, 0, 7, 5, true, false, 0},
        {"an agent id beyond the family", 0, 2, 0, 7, 0x1000002, true, false, 1},
    };
    MakeView();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_world.mapKind = c.mapKind;
        s_world = c.world;
        s_type = c.type;
        s_agentOf7 = c.agent;
        s_record = c.hasRecord ? record : nullptr;
        s_hudErrors.clear();
        InContext([&] { GmViewPartyTag(m_view, c.player); });
        // For the last case the agent 0x1000002 added to the base 0x4000000 gives 0x5000002, a
        // code in the next family, so this also checks that no child appeared there.
        EXPECT_EQ(Child(GM_HUD_AGENT_PARTY_TAG + c.agent) != 0, c.tagged);
        EXPECT_EQ(s_hudErrors.size(), c.errors);
        // Removes the tag of agent 2, since a tag left from the first case would otherwise still
        // be there when a later case expects none.
        InContext([&] {
            while (const uint32_t tag = Child(GM_HUD_AGENT_PARTY_TAG + 2)) FrameDestroy(tag);
        });
    }
    // A tag made before goes when its player no longer gets one.
    m_world.mapKind = 0;
    s_world = 2;
    s_type = 0;
    s_agentOf7 = 2;
    s_record = record;
    InContext([&] { GmViewPartyTag(m_view, 7); });
    ASSERT_NE(Child(GM_HUD_AGENT_PARTY_TAG + 2), 0u);
    // Without a record the player no longer qualifies. The call must then remove the existing tag,
    // not just decline to make a new one.
    s_record = nullptr;
    InContext([&] { GmViewPartyTag(m_view, 7); });
    EXPECT_EQ(Child(GM_HUD_AGENT_PARTY_TAG + 2), 0u);
}

TEST_F(GmHudTest, AgentFamilyCodesRefuseIdsThatReachTheNextFamily) {
    struct Case {
        uint32_t base, agent;
        bool ok;
        uint32_t code;
    };
    // A family spans 0x1000000 codes. The largest agent id, 0xFFFFFF, gives 0x4000000 + 0xFFFFFF =
    // 0x4FFFFFF, the family's last code; one more would be the first code of the next family.
    for (const Case& c : {Case{GM_HUD_AGENT_TEXT, 0, true, 0x1000000}, Case{GM_HUD_AGENT_PARTY_TAG, 0xFFFFFF, true,
                                                                             0x4FFFFFF},
                          Case{GM_HUD_AGENT_BUBBLE, 0x1000000, false, 7}, Case{GM_HUD_AGENT_MARKER, 0xFFFFFFFF, false,
                                                                               7}}) {
        s_hudErrors.clear();
        // A marker value: after a refusal it must still be 7, so the function may not write to its
        // output when it returns false.
        uint32_t code = 7;
        EXPECT_EQ(GmViewAgentChildCode(c.base, c.agent, &code), c.ok);
        EXPECT_EQ(code, c.code);
        EXPECT_EQ(s_hudErrors.size(), c.ok ? 0u : 1u);
    }
}

// ---- The player's bars

TEST_F(GmHudTest, ThePlayersBarsFollowTheCharacterControlledAfterTheViewWasMade) {
    // Two characters with different health and energy; the view is made before either is controlled.
    static GmAgentStatusCalls status = GmAgentStatusDefaultCalls();
    status.validate = status.charExists = [](uint32_t agent) { return agent == 1 || agent == 2; };
    status.charFlags = [](uint32_t) { return 0u; };
    // The first value is the fraction shown on the bar, on a scale of 2048: agent 2 has 0.75 *
    // 2048 = 1536 and agent 1 has 0.25 * 2048 = 512. The energy below gives 1024 and 2048 in the
    // same way.
    status.health = [](uint32_t agent, AvStatRecord* stat) { *stat = {agent == 2 ? 0.75f : 0.25f, 400, 0, 1, 0}; };
    status.energy = [](uint32_t agent, AvStatRecord* stat) { *stat = {agent == 2 ? 0.5f : 1.0f, 40, 0, 1, 0}; };
    // Reads the scripted world on each call, so changing m_world.controlled is enough to switch
    // characters without installing the hooks again.
    status.controlledAgent = [] { return GmTestWorld::W().controlled; };
    GmAgentStatusSetCallsForTest(&status);
    m_world.agents[2] = {219, 1, 0, 0, 2, {}};
    m_world.controlled = 0;
    MakeView();
    auto bar = [&](uint32_t code, uint32_t child) {
        return CtlProgressGetCurrent(FrameGetChild(Child(code), child));
    };
    const uint32_t health = AGENT_STATUS_CHILD_HEALTH, energy = AGENT_STATUS_CHILD_ENERGY;
    EXPECT_EQ(bar(GM_HUD_STAT_HEALTH, health), 0u) << "nobody controlled yet";
    struct Case {
        uint32_t controlled, health, energy;
    };
    for (const Case& c : {Case{2, 1536, 1024}, Case{1, 512, 2048}, Case{0, 0, 0}}) {
        m_world.controlled = c.controlled;
        // Gives 72, 71 and 70, none of which is an agent the hooks accept. The bars can therefore
        // only be right if the view asks for the controlled agent and does not take the message's
        // number for one.
        const uint32_t player = 70 + c.controlled;
        InContext([&] { Broadcast(UI_MSG_CHAR_021, (uintptr_t)&player); });
        RunPass(16);
        EXPECT_EQ(bar(GM_HUD_STAT_HEALTH, health), c.health) << c.controlled;
        EXPECT_EQ(bar(GM_HUD_STAT_ENERGY, energy), c.energy) << c.controlled;
    }
    // The table is static and outlives the test, so the default calls have to be put back for the
    // tests that follow.
    GmAgentStatusSetCallsForTest(nullptr);
}

TEST_F(GmHudTest, TheStartMenusInventoryItemOpensAndClosesTheInventorysFrame) {
    MakeView();
    const uint32_t code = GM_DIALOG_CHILD_FIRST + GM_DIALOG_INVENTORY;
    ASSERT_EQ(Child(code), 0u);
    uint32_t ran = 0;
    // Start-menu item 7 is the inventory. The result of 1 says that the command ran; the frame
    // itself is looked up by its child code below.
    InContext([&] { ran = GmViewStartMenuCommand(m_view, 7); });
    RunPass(16);
    EXPECT_EQ(ran, 1u);
    ASSERT_NE(Child(code), 0u) << "the inventory's frame";
    EXPECT_TRUE(Shown(code));
    InContext([&] { GmViewStartMenuCommand(m_view, 7); });
    RunPass(16);
    // Holds whether closing destroys the frame or merely hides it, because Shown is false in both
    // cases.
    EXPECT_FALSE(Shown(code)) << "the item again closes it";
}

} // namespace
