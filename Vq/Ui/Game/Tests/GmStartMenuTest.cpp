// GmStartMenuTest.cpp: the start menu over real frames with the mission, party and preference modules
// scripted: which items show, are usable and available; the start-menu buttons' anchors and stored
// placement; the bar's list placement and its press-drag-release; the commands the items run.
#include "Vq/Ui/Game/GmStartMenu.h"

#include "Base/Rtl/StandIn.h"
#include "Engine/Frame/FrameGamepadLocal.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Engine/Text/Tests/TextTestPack.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Pref/PrefLocal.h"
#include "Vq/Pref/Tests/PrefQuietSeams.h"
#include "Vq/Ui/Game/GmContext.h"
#include "Vq/Ui/Game/GmHud.h"
#include "Vq/Ui/Game/GmMobileLayout.h"
#include "Vq/Ui/Game/GmStartMenuBase.h"
#include "Vq/Ui/Game/GmStartMenuCmd.h"
#include "Vq/UiMsg/UiMsg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace {

// Each test hangs a bar, a mobile button or placed buttons under a view frame and feeds them
// messages. Questions to the rest of the game are answered from the fields of SmTestWorld, and
// what the menu asks for ends up in its commands and windows. Notifications reach SmTestViewProc,
// which notes the bar's place and run requests and then hands each notification to the real
// GmViewStartMenuNotify, so choosing an entry ends as a line of text in commands. SetUp installs
// preferences, context and call tables before it creates the view; TearDown removes them after the
// view is destroyed.
constexpr unsigned SM_TEST_CAPTION_TEXT = 842; // the bar's caption, "Menu"

// The scripted modules behind the start menu's call table.
struct SmTestWorld {
    // All zero describes an ordinary player in an outpost; mapKind 1 is a game map.
    uint32_t developer = 0, gameMaster = 0, mapKind = 0, observer = 0, missionFlags = 0, missionType = 0;
    uint32_t chapter5 = 0, steamDeck = 0, scores = 0, partyId = 0;
    // Preference 105 permits dragging entries out and starts switched on. An id that is not in the
    // map reads as 0.
    std::map<uint32_t, uint32_t> flags = {{105, 1}};
    // Placement records by preference id. Item n uses 38 + n: item 0 is 38, the inventory (7) is
    // 45.
    std::map<uint32_t, PrWindow> windows;
    bool mobile = false;
    std::vector<std::string> commands;

    // The lambdas in the call tables capture nothing and find the world through this pointer. It
    // is null outside Install and Uninstall, and W() may be used only between the two.
    static SmTestWorld*& Current() {
        static SmTestWorld* world = nullptr;
        return world;
    }
    static SmTestWorld& W() { return *Current(); }
    // Takes up to two numbers; a format that uses fewer ignores the rest. Lines are cut at 63
    // characters.
    static void Log(const char* format, uint32_t a = 0, uint32_t b = 0) {
        char line[64];
        snprintf(line, sizeof(line), format, a, b);
        W().commands.push_back(line);
    }

    void Install() {
        // Set before the tables go in, because each of their lambdas goes through it.
        Current() = this;
        GmStartMenuCalls c = {};
        c.isDeveloper = [] { return W().developer; };
        c.isGameMaster = [] { return W().gameMaster; };
        c.mapKind = [] { return W().mapKind; };
        c.isObserver = [] { return W().observer; };
        c.missionFlags = [] { return W().missionFlags; };
        c.missionType = [] { return W().missionType; };
        c.isChapter5 = [] { return W().chapter5; };
        c.isSteamDeck = [] { return W().steamDeck; };
        c.hasScores = [] { return W().scores; };
        c.ownPartyId = [] { return W().partyId; };
        c.prefFlag = [](uint32_t pref) { return W().flags[pref]; };
        c.prefGetWindow = [](uint32_t pref, PrWindow* record) {
            // An item that was never stored reads as flags 3 with zero edges, the same record that
            // removing a button writes, so both count as not placed.
            auto it = W().windows.find(pref);
            *record = it == W().windows.end() ? PrWindow{3, 0, 0, 0, 0} : it->second;
        };
        c.prefSetWindow = [](uint32_t pref, const PrWindow* record) { W().windows[pref] = *record; };
        GmStartMenuSetCallsForTest(&c);

        GmStartMenuCmdCalls cmd = {};
        cmd.isMobileHud = [] { return W().mobile; };
        // The second number tells opening from closing: "show 17 1" opens dialog 17 and "show 17
        // 0" closes it.
        cmd.dialogShow = [](uint32_t, unsigned dialog, bool show, uintptr_t) -> uint32_t {
            Log("show %u %u", dialog, show);
            return 0;
        };
        cmd.dialogToggle = [](uint32_t, unsigned dialog, uintptr_t) -> uint32_t {
            Log("toggle %u", dialog);
            return 0;
        };
        cmd.worldMapToggle = [](uint32_t) { Log("world map"); };
        cmd.partyWindowToggle = [](uint32_t) { Log("party window"); };
        cmd.leaveObserveQuestion = [](uint32_t) { Log("leave observe"); };
        // The # flag writes the prefix too, as in "broadcast 0x10000171".
        cmd.broadcast = [](uint32_t msg) { Log("broadcast %#x", msg); };
        GmStartMenuCmdSetCallsForTest(&cmd);
    }
    // The tables are taken out before the pointer is cleared, so none of their lambdas can run
    // without a world.
    static void Uninstall() {
        GmStartMenuSetCallsForTest(nullptr);
        GmStartMenuCmdSetCallsForTest(nullptr);
        Current() = nullptr;
    }
};

// The game view's stand-in: records the start menu's requests to it.
std::vector<std::pair<unsigned, uint32_t>> s_smViewNotes;
// A copy of the sender's record. SetUp does not clear it, so read it only after s_smViewNotes
// shows a place request from the same test.
GmStartMenuDrop s_smLastDrop;

int32_t SmTestViewProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == FRAME_MSG_NOTIFY) {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)msg;
        // The bar's button base reports its clicks too; the view acts on the start menu's two.
        const bool fromBar = notify.childCode == GM_START_MENU_BAR_CHILD;
        // The third value is read as a GmStartMenuDrop for a place request only; in other
        // notifications it need not point to one.
        if (fromBar && notify.notifyId == GM_START_MENU_NOTIFY_PLACE)
            s_smLastDrop = *(const GmStartMenuDrop*)notify.lparam;
        if (fromBar && (notify.notifyId == GM_START_MENU_NOTIFY_PLACE || notify.notifyId == GM_START_MENU_NOTIFY_RUN))
            s_smViewNotes.push_back({notify.notifyId, (uint32_t)notify.wparam});
        // Runs for all children, so placed buttons and the mobile button act through the real
        // handler although they leave no note. Tests of those look at commands instead.
        GmViewStartMenuNotify(hdr->frameId, notify);
    }
    return FrameCallBaseProc(hdr, msg, result);
}

// Shared fixture for a view of 1024 by 768 with y running upwards, so (10, 10) is near the lower
// left corner. The helpers wrap each frame call in InContext.
class GmStartMenuTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        OpenWindow(1024, 768);
        // The mobile menu's dialog chrome reads the real preferences.
        PrefResetForTest();
        m_prefSeams = PrefQuietSeams();
        m_prefSeams.localCopyPath = u"GmStartMenuTestMissing.dat";
        PrefSetSeams(&m_prefSeams);
        InContext([] { PrInitialize(); });
        // The mobile menu's pages are the game's windows, which read the game-UI context.
        InContext([] { GmContextCreate(); });
        // Installed before the view exists, so frames created from here on get scripted answers
        // from their first message.
        m_world.Install();
        s_smViewNotes.clear();
        InContext([&] {
            m_view = FrameCreate(0, 0, 6, SmTestViewProc, 0, nullptr);
            FrameSetRect(m_view, {0, 0}, {1024, 768});
        });
        RunPass(16);
    }
    // The view goes first, while world, context and preferences are still in place, so anything
    // its frames ask for as they are destroyed is still answered.
    void TearDown() override {
        InContext([&] { FrameDestroy(m_view); });
        SmTestWorld::Uninstall();
        InContext([] { GmContextDestroy(); });
        FrameTest::TearDown();
        PrefResetForTest();
        PrefSetSeams(nullptr);
    }
    // A member, so the address handed to PrefSetSeams stays valid until TearDown replaces it with
    // null.
    PrefSeams m_prefSeams{};

    // The point is the bar's lower left corner in the view. ListOpensTowardsTheScreenMiddle
    // computes with the size 84 by 21, so the two must change together.
    uint32_t MakeBar(const MathVec2& at) {
        uint32_t bar = 0;
        InContext([&] {
            bar = FrameCreate(m_view, 0x20, GM_START_MENU_BAR_CHILD, GmStartMenuProc, 0, u"StartMenuBar");
            FrameSetRect(bar, at, {84, 21});
        });
        RunPass(16);
        return bar;
    }
    // Sends straight to the given frame, with no search for the frame under the pointer, so the
    // point is in that frame's own space. The held argument is the button state after the event: 1
    // for a press or a drag, 0 for a release.
    void Mouse(uint32_t frame, unsigned msgId, const MathVec2& at, uint32_t held, uint32_t flags = 0) {
        FrameMsgMouse mouse = {};
        mouse.button = 0;
        mouse.flags = flags;
        mouse.x = at.x;
        mouse.y = at.y;
        mouse.buttonState = held;
        InContext([&] { FrameMsgSend(FrameArg(frame), msgId, (uintptr_t)&mouse, nullptr); });
    }
    // The centre of the list's row of code in the bar's space.
    MathVec2 RowCentre(uint32_t bar, uint32_t code) {
        // Starts far outside the bar, so a mapping that wrote nothing could not be mistaken for a
        // hit on a row.
        MathVec2 out = {-1000, -1000};
        InContext([&] {
            const uint32_t list = FrameGetChild(bar, GM_START_MENU_LIST_CHILD);
            const uint32_t row = FrameGetChild(list, code);
            MathVec2 position, size;
            // The row's position is relative to the list, while the bar receives the mouse
            // messages, so the centre has to be mapped from one to the other. A row at (10, 40) of
            // 180 by 20 has its centre at (100, 50) in the list.
            FrameGetGeometry(row, &position, &size, nullptr, nullptr);
            FrameMapPoint(&out, list, {position.x + size.x / 2, position.y + size.y / 2}, bar);
        });
        return out;
    }
    // Gives 0 while the list is closed, which is how the tests check whether it is open.
    uint32_t List(uint32_t bar) {
        uint32_t list = 0;
        InContext([&] { list = FrameGetChild(bar, GM_START_MENU_LIST_CHILD); });
        return list;
    }

    SmTestWorld m_world;
    uint32_t m_view = 0;
};

// ---- Items ------------------------------------------------------------------------------------------------

TEST_F(GmStartMenuTest, ItemRulesFollowMapObserverPartyAndMission) {
    // Item 2's caption: the deck builder's name changes in chapter-5 missions.
    EXPECT_EQ(GmStartMenuItemGetTextId(2), 35893u);
    // The caption is worked out on each call, so changing the world takes effect at once.
    m_world.chapter5 = 1;
    EXPECT_EQ(GmStartMenuItemGetTextId(2), 78943u);
    EXPECT_EQ(GmStartMenuItemGetTextId(0), 843u);
    // Put back because chapter 5 has a rule of its own for the inventory, which would hide the
    // observer's rule in the last case.
    m_world.chapter5 = 0;

    // The three answers are separate. Party search without a party is visible and enabled yet not
    // available, and the hidden leave-observation item is enabled all the same.
    struct Case {
        const char* what;
        uint32_t mapKind, observer, partyId;
        unsigned item;
        uint32_t visible, enabled, available;
    };
    const Case cases[] = {
        {"observe-select in an outpost", 0, 0, 0, 10, 1, 1, 1},
        {"observe-select on a game map is greyed", 1, 0, 0, 10, 1, 0, 0},
        {"an observer has no observe-select", 1, 1, 0, 10, 0, 0, 0},
        {"an observer leaves observation instead", 1, 1, 0, 11, 1, 1, 1},
        {"a player sees no leave-observation", 0, 0, 0, 11, 0, 1, 0},
        {"party search in an outpost without a party", 0, 0, 0, 14, 1, 1, 0},
        {"party search in an outpost in a party", 0, 0, 7, 14, 1, 1, 1},
        {"no party search on a game map", 1, 0, 7, 14, 0, 1, 0},
        {"the party window only on a game map", 0, 0, 7, 13, 0, 1, 0},
        {"the party window on a game map", 1, 0, 0, 13, 1, 1, 1},
        {"an observer's inventory is greyed", 1, 1, 0, 7, 1, 0, 0},
    };
    for (const Case& c : cases) {
        // Each case sets all three fields, so nothing carries over from the one before.
        m_world.mapKind = c.mapKind;
        m_world.observer = c.observer;
        m_world.partyId = c.partyId;
        EXPECT_EQ(GmStartMenuItemIsVisible(c.item), c.visible) << c.what;
        EXPECT_EQ(GmStartMenuItemIsEnabled(c.item), c.enabled) << c.what;
        EXPECT_EQ(GmStartMenuItemIsAvailable(c.item), c.available) << c.what;
    }
}

TEST_F(GmStartMenuTest, MissionFlagsAndScoresGateItems) {
    m_world.mapKind = 1;
    EXPECT_EQ(GmStartMenuItemIsEnabled(16), 0u) << "no scores and no scored map";
    m_world.scores = 1;
    EXPECT_EQ(GmStartMenuItemIsEnabled(16), 1u);
    // Taken back so that the mission flag alone decides the next two answers.
    m_world.scores = 0;
    m_world.missionFlags = 0x40000;
    EXPECT_EQ(GmStartMenuItemIsEnabled(16), 1u) << "a scored game map";
    m_world.mapKind = 0;
    EXPECT_EQ(GmStartMenuItemIsEnabled(16), 0u) << "the scored flag counts on a game map only";

    // This flag greys party search (14), here in an outpost.
    m_world.missionFlags = 0x80000;
    EXPECT_EQ(GmStartMenuItemIsEnabled(14), 0u);
    m_world.missionFlags = 0;
    // Mission type 4 greys the map window (9); the test of the view's restored buttons relies on
    // the same rule.
    m_world.missionType = 4;
    EXPECT_EQ(GmStartMenuItemIsEnabled(9), 0u);
    m_world.missionType = 0;

    // Chapter 5 greys the inventory on a game map, not in an outpost.
    m_world.chapter5 = 1;
    EXPECT_EQ(GmStartMenuItemIsEnabled(7), 1u);
    m_world.mapKind = 1;
    EXPECT_EQ(GmStartMenuItemIsEnabled(7), 0u);
    // Hides item 0 altogether instead of greying it.
    m_world.steamDeck = 1;
    EXPECT_EQ(GmStartMenuItemIsVisible(0), 0u);
}

TEST_F(GmStartMenuTest, ItemsByControlKeyCountThroughSharedKeys) {
    // Counts the matches to skip and moves on with each call: 0xC2 finds item 10, then 11, then
    // nothing, and index goes 0, 1, 2, 3. The call that finds nothing moves it too, so start from
    // 0 for another key. START_MENU_ITEMS means no item.
    unsigned index = 0;
    EXPECT_EQ(GmStartMenuFindItemByKey(0xC2, &index), 10u);
    EXPECT_EQ(GmStartMenuFindItemByKey(0xC2, &index), 11u);
    EXPECT_EQ(GmStartMenuFindItemByKey(0xC2, &index), START_MENU_ITEMS);
    EXPECT_EQ(index, 3u);
    index = 0;
    EXPECT_EQ(GmStartMenuFindItemByKey(0x100, &index), START_MENU_ITEMS) << "a key no item carries";

    uint32_t control = 0, os = 0;
    InContext([&] { GmStartMenuItemGetKeys(7, &control, &os); });
    EXPECT_EQ(control, 0x8Bu);
    EXPECT_EQ(os, 117u) << "the identity key map binds the control key to no keyboard key";
    InContext([&] {
        uint32_t table[117];
        for (unsigned i = 0; i < 117; ++i) table[i] = i;
        // The search runs backwards, from control key to table position. 0x8B is 139, beyond the 0
        // to 116 of an identity table, so the first lookup gave 117 for none; with this entry it
        // gives 23.
        table[23] = 0x8B;
        FrameSetKeyRemapTable(117, table);
        // The control key pointer may be null when only the keyboard key is wanted.
        GmStartMenuItemGetKeys(7, nullptr, &os);
    });
    EXPECT_EQ(os, 23u);
}

// ---- Start-menu buttons -----------------------------------------------------------------------------------

TEST_F(GmStartMenuTest, DroppedButtonAnchorsToTheNearerEdgeOrCentre) {
    // The view is 1024 x 768 and a button 24 x 24. Stored flags: 1 shown, 4 left, 8 top, 0x10 right, 0x20 bottom.
    struct Case {
        const char* what;
        MathVec2 point;
        uint32_t flags;
    };
    // Each axis compares the button's distance to the nearer edge with the distance from its
    // centre to the view's centre. At x 250 the button's centre is 262, so both distances are 250
    // and the tie goes to the edge. At 251 they are 251 and 249, so the centre wins and no edge
    // flag is stored. On y, 186 and 187 fall out the same way against the centre line at 384.
    const Case cases[] = {
        {"lower left corner", {10, 10}, 0x1 | 0x4 | 0x20},
        {"upper right corner", {990, 734}, 0x1 | 0x10 | 0x8},
        {"centre on both axes", {500, 372}, 0x1},
        {"as far from the centre as from the left and bottom", {250, 186}, 0x1 | 0x4 | 0x20},
        {"just nearer the centre line", {251, 187}, 0x1},
    };
    for (const Case& c : cases) {
        // Child code 127 and preference 38 both belong to item 0.
        InContext([&] { GmStartMenuIconPlace(0, m_view, 127, c.point); });
        const PrWindow& stored = m_world.windows[38];
        EXPECT_EQ(stored.flags, c.flags) << c.what;
    }
    // A left- and bottom-anchored button stores its edges as left, top, right, bottom.
    InContext([&] { GmStartMenuIconPlace(0, m_view, 127, {10, 20}); });
    const PrWindow& stored = m_world.windows[38];
    // The point (10, 20) and the size 24 give left 10, top 20 + 24 = 44, right 10 + 24 = 34 and
    // bottom 20.
    EXPECT_EQ(stored.a, 10);
    EXPECT_EQ(stored.b, 44);
    EXPECT_EQ(stored.c, 34);
    EXPECT_EQ(stored.d, 20);
    EXPECT_EQ(GmStartMenuIconIsPlaced(0), 1u);
}

TEST_F(GmStartMenuTest, ButtonRestoresWhereItWasLeftAndRemovalForgetsIt) {
    FramePosition placed = {}, restored = {};
    uint32_t first = 0, second = 0;
    InContext([&] {
        // This point covers both kinds of anchor: 10 units from the right edge on x, and nearer
        // the centre on y, where the button's centre at 312 lies 72 from 384 but its lower edge
        // 300 from the bottom.
        GmStartMenuIconPlace(7, m_view, 134, {990, 300});
        first = FrameGetChild(m_view, 134);
        FrameGetPosition(first, &placed);
        // Restoring reads the record that Place has just stored, so the comparison below checks
        // the way out and back.
        GmStartMenuIconRestore(7, m_view, 134);
        second = FrameGetChild(m_view, 134);
        FrameGetPosition(second, &restored);
    });
    EXPECT_NE(second, first) << "the old button is replaced";
    EXPECT_EQ(restored.pinFlags, placed.pinFlags);
    EXPECT_EQ(restored.left, placed.left);
    EXPECT_EQ(restored.bottom, placed.bottom);
    EXPECT_EQ(restored.right, placed.right);
    EXPECT_EQ(restored.top, placed.top);

    InContext([&] { GmStartMenuIconRemove(7, m_view, 134); });
    // Removal overwrites the record with the not-placed one and does not erase it, so the entry is
    // still there to inspect.
    const PrWindow& stored = m_world.windows[45];
    EXPECT_EQ(stored.flags, 3u);
    EXPECT_EQ(stored.a + stored.b + stored.c + stored.d, 0.0f);
    EXPECT_EQ(GmStartMenuIconIsPlaced(7), 0u);
    // Starts at 1 so that the 0 expected below can only come from the lookup.
    uint32_t left = 1;
    InContext([&] { left = FrameGetChild(m_view, 134); });
    EXPECT_EQ(left, 0u);
}

TEST_F(GmStartMenuTest, TheViewRestoresPlacedAvailableButtonsOnly) {
    // 0x25 is 1 + 4 + 0x20: shown, held at left and bottom. The edges left 100, top 144, right
    // 124, bottom 120 make a 24 by 24 button at (100, 120).
    m_world.windows[45] = {0x25, 100, 144, 124, 120}; // inventory (7): placed
    m_world.windows[47] = {0x25, 200, 144, 224, 120}; // map window (9): placed, unavailable below
    // Greys the map window, so its button must stay away although its record says it is placed.
    m_world.missionType = 4;
    // Lets the view create its buttons and then lists the child codes present. Item n has code 127
    // + n, so the inventory shows up as 134.
    const auto buttons = [&] {
        std::vector<uint32_t> codes;
        InContext([&] {
            GmViewCreateStartMenuButtons(m_view);
            for (uint32_t code = 127; code < 127 + START_MENU_ITEMS; ++code)
                if (FrameGetChild(m_view, code)) codes.push_back(code);
        });
        return codes;
    };
    EXPECT_EQ(buttons(), std::vector<uint32_t>{134});
    // Takes away both the frame and the stored placement; with the frame alone gone, the next call
    // would build the button again.
    InContext([&] { GmStartMenuIconRemove(7, m_view, 134); });
    EXPECT_TRUE(buttons().empty()) << "a removed button is not restored";
}

TEST_F(GmStartMenuTest, StoredRecordsOutOfRangeRestoreAsNotPlaced) {
    const float nan = std::numeric_limits<float>::quiet_NaN(), inf = std::numeric_limits<float>::infinity();
    const PrWindow records[] = {
        {0x25, nan, 0, 0, 0}, {0x25, 0, inf, 0, 0}, {0x25, 0, 0, -inf, 0}, {0x25, 0, 0, 0, 1e30f},
    };
    // Each record has its bad number in a different edge. 1e30 is finite but far out of range, so
    // a check for finite values alone would let it through.
    for (const PrWindow& record : records) {
        m_world.windows[40] = record;
        FramePosition position = {};
        InContext([&] {
            GmStartMenuIconRestore(2, m_view, 129);
            FrameGetPosition(FrameGetChild(m_view, 129), &position);
        });
        EXPECT_EQ(position.pinFlags, FRAME_PIN_FORM);
        // One check covers four edges: a NaN or an infinity in any of them keeps the sum from
        // being 0.
        EXPECT_EQ(position.left + position.bottom + position.right + position.top, 0.0f);
    }
    // A drop point that is not finite stores nothing.
    m_world.windows.erase(38);
    InContext([&] { GmStartMenuIconPlace(0, m_view, 127, {nan, 10}); });
    // Uses count because operator[] would create the very record whose absence is checked.
    EXPECT_EQ(m_world.windows.count(38), 0u);
}

// ---- Bar and list -----------------------------------------------------------------------------------------

// The bar's caption ("Menu") is drawn with the button's text: layer 7 is the key focus's blinking layer,
// which the text pass may not fill, so a caption put there never showed.
TEST_F(GmStartMenuTest, TheBarsCaptionIsDrawnOnTheTextLayer) {
    CTextTestPack pack(1024, 0);
    // Strings are found by position, so the list has to reach index 842; the 842 entries before it
    // stay empty.
    std::vector<PackString> strings(SM_TEST_CAPTION_TEXT + 1);
    strings[SM_TEST_CAPTION_TEXT] = {u"Menu"};
    pack.AddFile(LANGUAGE_ENGLISH, strings);
    InContext([&] { pack.Register(); });
    for (const MathVec2 at : {MathVec2{900, 50}, MathVec2{10, 700}}) {
        const uint32_t bar = MakeBar(at);
        // Has to come between making the bar and the next pass, so that the caption's text is
        // there when that pass draws it.
        InContext([&] { pack.PumpAll(); });
        RunPass(16);
        unsigned onText = 0, onFocus = 0;
        InContext([&] {
            const CFrameContent& content = FrameFromId(bar)->content;
            // The number of layers is checked before indexing; a layer that does not exist counts
            // as empty.
            onText = content.m_layers.Count() > 6 ? content.m_layers[6].Count() : 0;
            onFocus = content.m_layers.Count() > 7 ? content.m_layers[7].Count() : 0;
        });
        EXPECT_GT(onText, 0u) << at.x;
        EXPECT_EQ(onFocus, 0u) << at.x;
        // The next bar uses the same child code under the same view, so this one has to go first.
        InContext([&] { FrameDestroy(bar); });
    }
}

TEST_F(GmStartMenuTest, ListOpensTowardsTheScreenMiddle) {
    struct Case {
        const char* what;
        MathVec2 bar;
        bool above, rightAligned;
    };
    const Case cases[] = {
        {"lower right quarter", {900, 50}, true, true},
        {"upper left quarter", {10, 700}, false, false},
    };
    for (const Case& c : cases) {
        const uint32_t bar = MakeBar(c.bar);
        InContext([&] { GmStartMenuSendToggle(bar); });
        // The list needs a pass before its size can be read.
        RunPass(16);
        MathVec2 position = {}, size = {};
        InContext([&] { FrameGetGeometry(List(bar), &position, &size, nullptr, nullptr); });
        ASSERT_GT(size.y, 0) << c.what;
        EXPECT_GE(size.x, 180) << c.what;
        // The list overlaps the bar by 15 units. Opening upwards, its lower edge is at 21 - 15 = 6
        // in the bar's space. Opening downwards, its upper edge is at 15, so a list 300 high
        // starts at -285.
        EXPECT_EQ(position.y, c.above ? 21 - 15 : 15 - size.y) << c.what;
        // Right-aligned means that both right edges meet at x 84; a list 180 wide then starts at
        // -96.
        EXPECT_EQ(position.x, c.rightAligned ? 84 - size.x : 0) << c.what;
        // The deep inset lies on the edge that overlaps the bar.
        MathRect insets = {};
        InContext([&] { FrameGetInsets(&insets, List(bar)); });
        if (c.rightAligned) {
            EXPECT_EQ(insets.x0, 10) << c.what;
            EXPECT_EQ(insets.x1, 4) << c.what;
        }
        // y0 is the lower edge and y1 the upper one, so a list above the bar has its deep inset at
        // the bottom.
        if (c.above) EXPECT_EQ(insets.y0, 24) << c.what;
        else EXPECT_EQ(insets.y1, 24) << c.what;
        InContext([&] { GmStartMenuSendToggle(bar); });
        // Closing takes effect at once, with no pass in between.
        EXPECT_EQ(List(bar), 0u) << "a second toggle closes it";
        InContext([&] { FrameDestroy(bar); });
    }
}

TEST_F(GmStartMenuTest, ListHoldsVisibleItemsAndDividers) {
    m_world.observer = 1;
    const uint32_t bar = MakeBar({10, 10});
    InContext([&] { GmStartMenuSendToggle(bar); });
    RunPass(16);
    std::vector<uint32_t> codes;
    InContext([&] {
        const uint32_t list = List(bar);
        // Walks the children in sibling order until the lookup gives 0. That order runs from the
        // lowest row to the highest.
        for (uint32_t child = FrameGetRelated(list, FRAME_REL_CHILD_FIRST, 0); child;
             child = FrameGetRelated(list, FRAME_REL_CHILD_NEXT, child))
            codes.push_back(FrameGetChildCode(child));
    });
    // Observing on an outpost map: no observe-select (10), no party window (13); dividers numbered apart.
    const std::vector<uint32_t> expected = {3, 12, 6, 0x100, 16, 14, 5, 4, 0x101, 11, 9, 8, 0x102, 15, 2, 0, 7, 1};
    // 17 items less the two hidden ones, plus three dividers, make 18 codes. Dividers count from
    // 0x100, which keeps them clear of the item numbers. Party search (14) is listed though there
    // is no party, since only visibility decides.
    EXPECT_EQ(codes, expected);
    // Item 3 is the lowest row and item 1 the highest.
    EXPECT_LT(RowCentre(bar, 3).y, RowCentre(bar, 12).y);
    EXPECT_LT(RowCentre(bar, 7).y, RowCentre(bar, 1).y);
}

TEST_F(GmStartMenuTest, EntriesShowTheBoundKeyOnlyWithoutTheGamepad) {
    InContext([] {
        uint32_t table[117];
        for (unsigned i = 0; i < 117; ++i) table[i] = i;
        table[23] = 0x8B; // a keyboard key bound to the inventory's control key
        FrameSetKeyRemapTable(117, table);
        FrameEnableGamepadSupport();
    });
    const uint32_t bar = MakeBar({10, 10});
    // The keyboard comes first, then the gamepad, with the same key table both times.
    for (unsigned gamepad : {0u, 1u}) {
        uint32_t inventoryKey = 0, attributesKey = 0;
        InContext([&] {
            FrameSetInputDevice(gamepad, gamepad ? 0 : -1);
            // The list is opened only after the device is set and closed again at the end of the
            // round, so each round looks at freshly built rows.
            GmStartMenuSendToggle(bar);
            // Child 3 of a row shows the bound key; 0 means that the row has none.
            inventoryKey = FrameGetChild(FrameGetChild(List(bar), 7), 3);
            attributesKey = FrameGetChild(FrameGetChild(List(bar), 1), 3);
            GmStartMenuSendToggle(bar);
        });
        EXPECT_EQ(inventoryKey != 0, gamepad == 0) << "gamepad " << gamepad;
        EXPECT_EQ(attributesKey, 0u) << "no key bound";
    }
    // Gamepad support belongs to the frame system and not to this test, so it is switched back for
    // the tests that follow.
    InContext([] { FrameGamepadTestReset(); });
}

TEST_F(GmStartMenuTest, PressDragReleaseRunsOnlyAnEnabledEntry) {
    m_world.mapKind = 1; // observe-select (10) is shown greyed on a game map
    const uint32_t bar = MakeBar({10, 10});
    Mouse(bar, FRAME_MSG_MOUSE_DOWN, {5, 5}, 1);
    RunPass(16);
    // The press alone opens the list, before any release.
    ASSERT_NE(List(bar), 0u);

    // A move of 3 units tracks nothing; a release then chooses nothing either.
    Mouse(bar, FRAME_MSG_MOUSE_MOVE, {8, 5}, 1);
    Mouse(bar, FRAME_MSG_MOUSE_UP, {8, 5}, 0);
    EXPECT_TRUE(s_smViewNotes.empty());
    ASSERT_NE(List(bar), 0u);

    struct Case {
        const char* what;
        uint32_t row;
        bool runs;
    };
    // The enabled entry must come last: it closes the list, while the other two leave it open for
    // the check that begins the next case.
    const Case cases[] = {
        {"a greyed entry", 10, false},
        {"a divider", 0x101, false},
        {"an enabled entry", 7, true},
    };
    for (const Case& c : cases) {
        s_smViewNotes.clear();
        ASSERT_NE(List(bar), 0u) << c.what;
        Mouse(bar, FRAME_MSG_MOUSE_DOWN, {5, 5}, 1); // closes the list...
        Mouse(bar, FRAME_MSG_MOUSE_DOWN, {5, 5}, 1); // ...and opens a new one
        RunPass(16);
        // Read only after the pass, because the rows of a new list have no position to read before
        // it.
        const MathVec2 at = RowCentre(bar, c.row);
        // This move is what starts the tracking; as shown above, a release after a move of only 3
        // units chooses nothing.
        Mouse(bar, FRAME_MSG_MOUSE_MOVE, at, 1);
        Mouse(bar, FRAME_MSG_MOUSE_UP, at, 0);
        if (c.runs) {
            ASSERT_EQ(s_smViewNotes.size(), 1u) << c.what;
            EXPECT_EQ(s_smViewNotes[0].first, GM_START_MENU_NOTIFY_RUN) << c.what;
            EXPECT_EQ(s_smViewNotes[0].second, c.row) << c.what;
            EXPECT_EQ(List(bar), 0u) << c.what;
            // Comparing the whole list also proves that the greyed entry and the divider ran
            // nothing.
            EXPECT_EQ(m_world.commands, std::vector<std::string>{"show 17 1"}) << c.what;
        } else {
            EXPECT_TRUE(s_smViewNotes.empty()) << c.what;
            EXPECT_NE(List(bar), 0u) << c.what << ": the list stays open";
        }
    }
}

TEST_F(GmStartMenuTest, GamepadPressOpensWithoutChoosingOnTheFirstRelease) {
    const uint32_t bar = MakeBar({10, 10});
    // Same press as with the mouse, but flagged as coming from the gamepad, whose button is
    // normally let go before an entry is picked.
    Mouse(bar, FRAME_MSG_MOUSE_DOWN, {5, 5}, 1, FRAME_MOUSE_FROM_GAMEPAD);
    RunPass(16);
    const MathVec2 at = RowCentre(bar, 7);
    Mouse(bar, FRAME_MSG_MOUSE_MOVE, at, 1);
    Mouse(bar, FRAME_MSG_MOUSE_UP, at, 0);
    EXPECT_TRUE(s_smViewNotes.empty()) << "the first release only arms the list";
    // No second press is needed: once armed, the list takes the next move and release as the
    // choice.
    Mouse(bar, FRAME_MSG_MOUSE_MOVE, at, 1);
    Mouse(bar, FRAME_MSG_MOUSE_UP, at, 0);
    ASSERT_EQ(s_smViewNotes.size(), 1u);
    EXPECT_EQ(s_smViewNotes[0].second, 7u);
}

TEST_F(GmStartMenuTest, DraggingAnEntryOutNeedsFlagPreference105) {
    const uint32_t bar = MakeBar({10, 10});
    // With the flag off the release chooses the entry and closes the list, which is why it is
    // opened again when needed.
    for (uint32_t allowed : {0u, 1u}) {
        m_world.flags[105] = allowed;
        s_smViewNotes.clear();
        if (!List(bar)) InContext([&] { GmStartMenuSendToggle(bar); });
        RunPass(16);
        uint32_t row = 0;
        InContext([&] { row = FrameGetChild(List(bar), 7); });
        // Sent to the row itself and not to the bar, because dragging out begins at the entry. The
        // pointer then moves 10 units, from x 2 to 12.
        Mouse(row, FRAME_MSG_MOUSE_DOWN, {2, 2}, 1);
        Mouse(row, FRAME_MSG_MOUSE_MOVE, {12, 2}, 1);
        Mouse(row, FRAME_MSG_MOUSE_UP, {12, 2}, 0);
        // Without a drag the release chooses the entry; a drag under way keeps it from choosing.
        EXPECT_EQ(s_smViewNotes.size(), allowed ? 0u : 1u) << "flag 105 = " << allowed;
        // Ends the drag that the second round leaves under way, before the fixture destroys the
        // frames.
        InContext([] { FrameDragCancel(); });
        RunPass(16);
    }
}

TEST_F(GmStartMenuTest, EntryDroppedOnTheViewAsksToPlaceAButton) {
    const uint32_t bar = MakeBar({10, 10});
    InContext([&] { GmStartMenuSendToggle(bar); });
    RunPass(16);
    uint32_t row = 0;
    InContext([&] { row = FrameGetChild(List(bar), 4); });
    // Where the button's lower left corner should end up. The message carries (112, 92) mapped
    // into the row's space; the 12 units of the grab point come off again and the notification
    // reports (100, 80).
    const MathVec2 drop = {100, 80};
    InContext([&] {
        FrameMsgDrag end = {};
        // The drop point in the row's space, less the grab point.
        FrameMapPoint((MathVec2*)&end.x, m_view, {drop.x + 12, drop.y + 12}, row);
        end.accept = 1;
        FrameMsgSend(FrameArg(row), FRAME_MSG_DRAG_END, (uintptr_t)&end, nullptr);
    });
    ASSERT_EQ(s_smViewNotes.size(), 1u);
    EXPECT_EQ(s_smViewNotes[0].first, GM_START_MENU_NOTIFY_PLACE);
    EXPECT_EQ(s_smLastDrop.item, 4u);
    // The point has gone through two mappings in floating point, so it is compared with a
    // tolerance.
    EXPECT_NEAR(s_smLastDrop.point.x, drop.x, 0.01);
    EXPECT_NEAR(s_smLastDrop.point.y, drop.y, 0.01);
    EXPECT_EQ(List(bar), 0u);
    // The view placed the button where the entry was dropped.
    uint32_t button = 0;
    // Item 4 has child code 127 + 4 = 131.
    InContext([&] { button = FrameGetChild(m_view, 127 + 4); });
    EXPECT_NE(button, 0u);
    // The button's centre at (112, 92) is nearer the left and bottom edges than the middle: 100
    // against 400 on x and 80 against 292 on y. Preference 42 is 38 + 4.
    EXPECT_EQ(m_world.windows[42].flags, 0x1u | 0x4 | 0x20);
}

TEST_F(GmStartMenuTest, ButtonsRunTheirItemAndGoWhenDroppedOnTheBar) {
    m_world.windows[45] = {0x25, 100, 144, 124, 120};
    InContext([&] { GmStartMenuIconRestore(7, m_view, 134); });
    // Notification 7 from a placed button runs its item; 10 takes the button away, and 12 moves it
    // to the point passed with it.
    InContext([&] { FrameNotify(FrameGetChild(m_view, 134), 7, 0, 0); });
    ASSERT_EQ(m_world.commands.size(), 1u);
    EXPECT_EQ(m_world.commands[0], "show 17 1");
    // The bar accepts a dragged button; the button then reports its removal.
    const uint32_t bar = MakeBar({10, 10});
    int32_t accept = 0;
    InContext([&] {
        FrameMsgDrag query = {};
        query.value = GM_START_MENU_DRAG_BUTTON;
        // The bar gives its answer through this pointer, so accept starts at 0 to show that it was
        // written.
        query.acceptWord = &accept;
        FrameMsgSend(FrameArg(bar), FRAME_MSG_DRAG_QUERY, (uintptr_t)&query, nullptr);
        FrameNotify(FrameGetChild(m_view, 134), 10, 0, 0);
    });
    EXPECT_EQ(accept, 9);
    EXPECT_EQ(m_world.windows[45].flags, 3u);
    uint32_t left = 1;
    InContext([&] { left = FrameGetChild(m_view, 134); });
    EXPECT_EQ(left, 0u);

    // A button dragged elsewhere on the view stands where it was dropped.
    InContext([&] {
        // The record now says not placed, yet restoring still makes a button to send the next
        // notification from.
        GmStartMenuIconRestore(7, m_view, 134);
        const MathVec2 to = {900, 700};
        // The point is a local passed by address, so it must be read before this call returns.
        FrameNotify(FrameGetChild(m_view, 134), 12, 0, (uintptr_t)&to);
    });
    // (900, 700) puts the centre at (912, 712), 100 units of space from the right edge and 44 from
    // the top, hence the right and top anchors.
    EXPECT_EQ(m_world.windows[45].flags, 0x1u | 0x10 | 0x8);
    // The view takes entries and buttons dragged over it, and nothing else of them.
    for (uint32_t kind : {9u, 10u, 3u}) {
        int32_t answer = 0;
        FrameMsgDrag query = {};
        query.value = kind;
        query.acceptWord = &answer;
        // For kinds 9 and 10 the view answers with the kind itself; for 3 it returns false and
        // leaves the answer at 0.
        EXPECT_EQ(GmViewStartMenuDragFeedback(query), kind != 3) << kind;
        EXPECT_EQ(answer, kind == 3 ? 0 : (int32_t)kind) << kind;
    }
}


TEST_F(GmStartMenuTest, MobileMenuButtonOpensTheSameList) {
    uint32_t button = 0;
    InContext([&] {
        button = FrameCreate(m_view, 0, 94, GmMobileMenuBtnProc, 0, nullptr);
        FrameSetRect(button, {0, 696}, {72, 72});
    });
    RunPass(16);
    Mouse(button, FRAME_MSG_MOUSE_DOWN, {5, 5}, 1);
    // The mobile button keeps its list under the same child code as the bar, so List works for
    // both.
    EXPECT_NE(List(button), 0u);
    GmMobileMenuBtnAnswer answer = {};
    InContext([&] {
        FrameSendMsg(button, 97, 0, nullptr);
        // Message 96 fills in the record passed as its result.
        FrameSendMsg(button, 96, 0, &answer);
    });
    EXPECT_EQ(List(button), 0u) << "message 97 toggles it closed";
    EXPECT_EQ(answer.frameId, button);
    EXPECT_FLOAT_EQ(answer.value, 0.65f);
    // A chosen entry runs through the view as from the bar.
    InContext([&] { FrameSendMsg(button, 97, 0, nullptr); });
    RunPass(16);
    uint32_t row = 0;
    InContext([&] { row = FrameGetChild(List(button), 7); });
    // Press and release at one point are a plain choice, with no drag between them.
    Mouse(row, FRAME_MSG_MOUSE_DOWN, {2, 2}, 1);
    Mouse(row, FRAME_MSG_MOUSE_UP, {2, 2}, 0);
    EXPECT_EQ(List(button), 0u);
    // Checked through commands because SmTestViewProc notes requests from the bar's child code
    // only.
    EXPECT_EQ(m_world.commands, std::vector<std::string>{"show 17 1"});
    InContext([&] { FrameDestroy(button); });
}

// ---- Commands ---------------------------------------------------------------------------------------------

TEST_F(GmStartMenuTest, EachItemRunsItsCommand) {
    struct Case {
        unsigned item;
        uint32_t mapKind, observer, partyId;
        const char* desktop;
        const char* mobile; // null: as on the desktop
    };
    // Items 11 and 13 need a game map, 11 an observer as well and 14 a party, or they would not be
    // available and would run nothing. On mobile, items 0 and 7 share page 5. The numbers after
    // "show" are the dialog and 1 for open.
    const Case cases[] = {
        {0, 0, 0, 0, "show 19 1", "menu 5"},
        {1, 0, 0, 0, "toggle 8", nullptr},
        {2, 0, 0, 0, "show 10 1", "menu 15"},
        {3, 0, 0, 0, "broadcast 0x10000171", nullptr},
        {4, 0, 0, 0, "show 13 1", "menu 1"},
        {5, 0, 0, 0, "show 14 1", "menu 2"},
        {6, 0, 0, 0, "show 16 1", "menu 3"},
        {7, 0, 0, 0, "show 17 1", "menu 5"},
        {8, 0, 0, 0, "world map", nullptr},
        {9, 0, 0, 0, "show 23 1", "menu 8"},
        {10, 0, 0, 0, "show 26 1", "menu 9"},
        {11, 1, 1, 0, "leave observe", nullptr},
        {12, 0, 0, 0, "broadcast 0x10000172", nullptr},
        {13, 1, 0, 0, "party window", nullptr},
        {14, 0, 0, 3, "show 30 1", "menu 11"},
        {15, 0, 0, 0, "show 40 1", "menu 13"},
        {16, 0, 0, 0, "show 42 1", "menu 14"},
    };
    // Without scores item 16 would be greyed, as no scored mission flag is set.
    m_world.scores = 1;
    for (bool mobile : {false, true}) {
        m_world.mobile = mobile;
        for (const Case& c : cases) {
            m_world.mapKind = c.mapKind;
            m_world.observer = c.observer;
            m_world.partyId = c.partyId;
            m_world.commands.clear();
            uint32_t ran = 0, menuPage = 0;
            InContext([&] {
                ran = GmViewStartMenuCommand(m_view, c.item);
                // The open page is read and then destroyed in the same step. A menu left open
                // would make the next command close it instead of opening its own page.
                if (const uint32_t menu = FrameGetChild(m_view, GM_MOBILE_MENU_CHILD)) {
                    menuPage = FrameGetUserData(menu);
                    FrameDestroy(menu);
                }
            });
            EXPECT_EQ(ran, 1u) << "item " << c.item;
            const std::string expected = mobile && c.mobile ? c.mobile : c.desktop;
            std::string got = m_world.commands.empty() ? "" : m_world.commands[0];
            // A page number takes the place of the logged text, since opening a page logs no
            // command. Items without a mobile form open no menu and keep their desktop line.
            if (menuPage) got = "menu " + std::to_string(menuPage);
            EXPECT_EQ(got, expected) << "item " << c.item << (mobile ? " mobile" : " desktop");
        }
    }
}

TEST_F(GmStartMenuTest, OpenDialogClosesAndUnavailableItemsDoNothing) {
    // Starts at 1 so that the 0 checked below must come from the second command.
    uint32_t ran = 1;
    InContext([&] {
        // The view looks for an open dialog as its child with code 19 + the dialog's number, so a
        // bare frame with code 36 is enough to stand for dialog 17.
        FrameCreate(m_view, 0, 19 + 17, nullptr, 0, nullptr); // the inventory is open
        GmViewStartMenuCommand(m_view, 7);
        m_world.observer = 1; // an observer's inventory is greyed
        ran = GmViewStartMenuCommand(m_view, 7);
    });
    ASSERT_EQ(m_world.commands.size(), 1u);
    // With the dialog already open, the same command asks to close it.
    EXPECT_EQ(m_world.commands[0], "show 17 0");
    EXPECT_EQ(ran, 0u);

    m_world.observer = 0;
    m_world.mobile = true;
    uint32_t page = 0;
    InContext([&] {
        GmViewStartMenuCommand(m_view, 14); // no party: party search is unavailable
        GmViewStartMenuCommand(m_view, 4);  // opens page 1
        GmViewStartMenuCommand(m_view, 5);  // the open menu closes whichever page it shows
        page = FrameGetChild(m_view, GM_MOBILE_MENU_CHILD) ? 1 : 0;
    });
    // Still the one line from the desktop half: the mobile steps log nothing.
    EXPECT_EQ(m_world.commands.size(), 1u);
    EXPECT_EQ(page, 0u);
}

// ---- Mobile layout ----------------------------------------------------------------------------------------

TEST_F(GmStartMenuTest, MobileLayoutAt1280By720) {
    const uint32_t codes[] = {84, 12, 103, 85, 121, 120, 123, 114, 115, 93, 100, 13, 95, 14, 90, 124, 96, 94, 77};
    uint32_t view = 0;
    InContext([&] {
        // A separate view without the test's handler, since this test calls the layout directly
        // and reads only positions.
        view = FrameCreate(0, 0, 6, nullptr, 0, nullptr);
        FrameSetRect(view, {0, 0}, {1280, 720});
        // Bare frames with the right codes are enough: the layout finds its parts by child code.
        for (uint32_t code : codes) FrameCreate(view, 0, code, nullptr, 0, nullptr);
        GmViewMobileLayout(view, 1280, 720);
    });
    RunPass(16);
    struct Case {
        uint32_t code;
        MathRect rect; // x, y, width, height
    };
    // For a width of 1280 the margin m is 18.75, the middle column c is 281.6 wide and its left
    // edge is at 499.2.
    const float m = 1280 * 15.0f / 1024, c = 0.22f * 1280, columnLeft = (1280 - c) / 2;
    // Within the column, health runs from 504.2 to 640 and energy from 640 to 775.8, each 135.8
    // wide; together they span the 271.6 of the level progress above them.
    const Case cases[] = {
        {84, {0, 0, 384, 720}},                            // joystick: 0.3 W x H
        {12, {384, 144, 896, 576}},                        // swipe zone from (0.3 W, 0.2 H)
        {103, {640 + 38.4f, 360 - 96, 192, 128}},          // proximity window
        {85, {columnLeft + 5, 4, c - 10, 20}},             // level progress across the 0.22 W column
        {121, {columnLeft + 5, 29, c / 2 - 5, 20}},        // health
        {120, {columnLeft + c / 2, 29, c / 2 - 5, 20}},    // energy
        {94, {0, 720 - 72, 72, 72}},                       // menu button
    };
    InContext([&] {
        for (const Case& k : cases) {
            MathVec2 at, size;
            FrameGetGeometry(FrameGetChild(view, k.code), &at, &size, nullptr, nullptr);
            EXPECT_NEAR(at.x, k.rect.x0, 0.01) << k.code;
            EXPECT_NEAR(at.y, k.rect.y0, 0.01) << k.code;
            EXPECT_NEAR(size.x, k.rect.x1, 0.01) << k.code;
            EXPECT_NEAR(size.y, k.rect.y1, 0.01) << k.code;
        }
        // The action cluster keeps its grid's aspect (12 columns by 10 rows) within 0.45 H - m, at the right
        // margin.
        MathVec2 at, size;
        FrameGetGeometry(FrameGetChild(view, 93), &at, &size, nullptr, nullptr);
        // 324 - 18.75 gives a height of 305.25, and with 12 columns to 10 rows a width of 366.3.
        EXPECT_NEAR(size.y, 0.45f * 720 - m, 0.01);
        // Multiplied crosswise, so the 12 to 10 ratio is checked without a division.
        EXPECT_NEAR(size.x * 10, size.y * 12, 0.05);
        EXPECT_NEAR(at.x + size.x, 1280 - m, 0.01);
        // Goes only after the last rectangle has been read, as the children are destroyed with it.
        FrameDestroy(view);
    });
}

} // namespace
