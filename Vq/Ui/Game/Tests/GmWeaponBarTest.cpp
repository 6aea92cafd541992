// GmWeaponBarTest.cpp: the weapon bar and its slots over a scripted item world: the grid by the bar's shape
// and the hole a hidden set leaves, selection by key and click, cycling past hidden sets, the pending switch
// and its end by a change or a reset, a bundle dropped by a click on the active set, weapons dropped on a
// slot, the key pictures and the fade.
#include "Vq/Ui/Game/GmWeaponBar.h"

#include "Engine/Frame/FrameLocal.h"
#include "Engine/Frame/Tests/FrameRenderTest.h"
#include "Net/Msg/Tests/MsgTestSupport.h"
#include "Net/Peers/PeerWeapon.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Game/GmTradeCart.h"
#include "Vq/Ui/Game/GmViewNotify.h"
#include "Vq/Ui/Game/GmWeaponBarLocal.h"
#include "Vq/Ui/Game/Inventory/InvMsg.h"
#include "Vq/UiMsg/UiMsg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

namespace {

// The id that controlledAgent returns and the only agent agentBundle knows, so a logged "37 77
// ..." or "equip ... 77" shows that the controlled agent was passed on.
constexpr uint32_t WB_AGENT = 77;
// Item ids. The last digit of each picks its icon file in itemTexture, and GmWbWorld::equipMasks
// says where it can be equipped; 0 in a weapon set means no item.
constexpr uint32_t WB_SWORD = 11, WB_SHIELD = 12, WB_HELM = 13, WB_AXE = 14;

// What the bar sees of the game. The callbacks read it afresh on each call, so a test can change a
// field under a living bar; the bar hears nothing of that until the test also sends the matching
// message.
struct GmWbWorld {
    // Not moved by switchSet: a test that wants a switch to succeed sets this itself and then
    // broadcasts UI_MSG_WEAPON_SET_CHANGED.
    uint32_t active = 0;
    uint32_t sets[GM_WEAPON_BAR_SETS][2] = {{WB_SWORD, WB_SHIELD}, {WB_AXE, 0}, {}, {}};
    bool shown[GM_WEAPON_BAR_SETS] = {true, true, true, true};
    // Dropped items with mask 0x1 or 0x2 are accepted by a slot and the helm's 0x4 is refused. An
    // id missing from the map, such as 999, counts as not equippable at all.
    std::map<uint32_t, uint32_t> equipMasks = {{WB_SWORD, 0x1}, {WB_SHIELD, 0x2}, {WB_HELM, 0x4}, {WB_AXE, 0x1}};
    uint32_t bundle = 0;
    bool held148 = false;
    bool gamepad = false;
    // Orders in the sequence they were given: "50 set", "37 agent primary secondary", "drop" and
    // "equip item agent". The equip requests come from the listener frame but share this list, so
    // their order against the switches can be checked.
    std::vector<std::string> calls;
};
// The callbacks capture nothing and reach the world through this pointer. It is set only from
// SetUp to TearDown, and they dereference it without a check.
GmWbWorld* s_wbWorld;

GmWeaponBarCalls GmWbTestCalls() {
    GmWeaponBarCalls calls = {};
    calls.activeSet = [] { return s_wbWorld->active; };
    calls.weaponSet = [](uint32_t set, uint32_t pair[2]) {
        pair[0] = s_wbWorld->sets[set][0];
        pair[1] = s_wbWorld->sets[set][1];
    };
    calls.itemEquippable = [](uint32_t item) { return s_wbWorld->equipMasks.count(item) != 0; };
    calls.itemEquipMask = [](uint32_t item) {
        const auto it = s_wbWorld->equipMasks.find(item);
        return it == s_wbWorld->equipMasks.end() ? 0u : it->second;
    };
    // The range check comes before the subtraction that makes the index: the first pref reads
    // shown[0], the fourth shown[3], and a pref outside the range is off rather than a read past
    // the array.
    calls.prefFlag = [](uint32_t pref) {
        return pref >= GM_WEAPON_BAR_PREF_FIRST && pref < GM_WEAPON_BAR_PREF_FIRST + GM_WEAPON_BAR_SETS &&
               s_wbWorld->shown[pref - GM_WEAPON_BAR_PREF_FIRST];
    };
    // Only logs the request, which leaves the switch unanswered and lets the tests look at the
    // pending state for as long as they like.
    calls.switchSet = [](uint32_t set) { s_wbWorld->calls.push_back("50 " + std::to_string(set)); };
    calls.callSet = [](uint32_t agent, uint32_t primary, uint32_t secondary) {
        s_wbWorld->calls.push_back("37 " + std::to_string(agent) + " " + std::to_string(primary) + " " +
                                   std::to_string(secondary));
    };
    calls.controlledAgent = [] { return WB_AGENT; };
    calls.agentBundle = [](uint32_t agent) { return agent == WB_AGENT ? s_wbWorld->bundle : 0u; };
    calls.dropBundle = [] { s_wbWorld->calls.push_back("drop"); };
    calls.keyAction148Held = [] { return s_wbWorld->held148; };
    calls.gamepad = [] { return s_wbWorld->gamepad; };
    // Item 11 gives WeaponBarIcon1.dds and item 14 gives WeaponBarIcon4.dds. Ids with the same
    // last digit would share a picture.
    calls.itemTexture = [](uint32_t item) {
        const std::u16string name = u"WeaponBarIcon" + std::u16string(1, (char16_t)(u'0' + item % 10)) + u".dds";
        return GrTextureCreateFromFile(name.c_str(), 0);
    };
    return calls;
}

class GmWeaponBarTest : public FrameRenderTest {
protected:
    // The world and the calls must be in place before a test creates a bar, since the bar asks
    // them for its sets and flags.
    void SetUp() override {
        FrameRenderTest::SetUp();
        s_wbWorld = &m_world;
        const GmWeaponBarCalls calls = GmWbTestCalls();
        GmWeaponBarSetCallsForTest(&calls);
        InContext([&] {
            m_parent = Create(0, FRAME_STYLE_FILL_PARENT, 6);
            m_listener = Create(0, 0, 7);
            FrameSubscribeMsg(m_listener, UI_MSG_EQUIP_REQUEST);
        });
        // Stands in for the receiver of equip requests: it writes the item and the agent to the
        // shared log and equips nothing, so the world's sets stay as they were.
        On(m_listener, UI_MSG_EQUIP_REQUEST, [this](const FrameMsgHdr*, uintptr_t msg, void*) {
            const InvEquipRequest* r = (const InvEquipRequest*)msg;
            m_world.calls.push_back("equip " + std::to_string(r->item) + " " + std::to_string(r->agent));
            return 0;
        });
    }
    // The order matters: the bar goes first so that the art count can be checked, and the calls
    // and the world stay until the base class has torn down its frames, which may still reach
    // them.
    void TearDown() override {
        InContext([&] {
            // Tests that destroy their bar set m_bar to 0, so it is not destroyed twice.
            if (m_bar && FrameIsValid(m_bar)) FrameDestroy(m_bar);
        });
        // Runs after every test, so a slot that keeps its use of the art after being destroyed
        // fails whichever test made it.
        EXPECT_EQ(GmWeaponSlotArtUses(), 0);
        FrameRenderTest::TearDown();
        GmWeaponBarSetCallsForTest(nullptr);
        s_wbWorld = nullptr;
    }

    // The bar at (0, 0) of the given size, laid out and drawn.
    uint32_t MakeBar(float w = 400, float h = 100) {
        // Overwrites m_bar, so a test that makes several bars has to destroy each one before the
        // next. The default 400 x 100 gives one row of 100 x 100 slots, 75 apart.
        InContext([&] {
            m_bar = FrameCreate(m_parent, 0, 126, GmWeaponBarProc, 0, u"WeaponBar");
            FrameSetRect(m_bar, {0, 0}, {w, h});
        });
        // SlotRect and the mouse tests need the geometry that this pass lays out.
        Pass();
        return m_bar;
    }
    // Returns 0 for a set without a slot, which is how the tests recognise a hidden set.
    uint32_t Slot(uint32_t set) {
        uint32_t slot = 0;
        InContext([&] { slot = FrameGetChild(m_bar, GmWeaponBarSlotCode(set)); });
        return slot;
    }
    GmWeaponSlotState State(uint32_t set) {
        GmWeaponSlotState state = {};
        InContext([&] { FrameSendMsg(Slot(set), GM_WEAPON_SLOT_MSG_GET_STATE, 0, &state); });
        return state;
    }
    // The bar's active set and pending set.
    std::pair<int32_t, int32_t> Bar() {
        // -9 is neither a set nor the -1 that means no pending switch, so a bar that leaves the
        // message unanswered cannot pass for one in a valid state.
        int32_t words[2] = {-9, -9};
        InContext([&] { FrameSendMsg(m_bar, GM_WEAPON_BAR_MSG_GET_STATE, 0, words); });
        return {words[0], words[1]};
    }
    void Send(unsigned msg, uint32_t value) {
        InContext([&] { FrameMsgSend(FrameFromId(m_bar), msg, (uintptr_t)&value, nullptr); });
    }
    // The record is two words. For the set and item change messages the second word is the set
    // number.
    void Broadcast(unsigned msg, uint32_t first, uint32_t second) {
        const uint32_t record[2] = {first, second};
        InContext([&] { FrameBroadcastMsg(msg, (uintptr_t)record, nullptr); });
    }
    // Changes the world before broadcasting, so the flag read back through prefFlag agrees with
    // the one in the message.
    void PrefFlag(uint32_t set, bool shown) {
        m_world.shown[set] = shown;
        const PrefMsg change = {GM_WEAPON_BAR_PREF_FIRST + set, shown ? 1u : 0u};
        InContext([&] { FrameBroadcastMsg(PREF_MSG_FLAG, (uintptr_t)&change, nullptr); });
    }
    // Steps one slot's fade by hand, which makes its progress exact and independent of the clock.
    void TimeStep(uint32_t set, float seconds) {
        const FrameMsgTimeStep step = {seconds, seconds};
        InContext([&] { FrameMsgSend(FrameFromId(Slot(set)), FRAME_MSG_TIME_STEP, (uintptr_t)&step, nullptr); });
    }
    // Returns what the slot wrote to accept. It starts at 0, so a slot that leaves it alone has
    // refused the item; the tests see 6 for an accepted one. With FRAME_MSG_DRAG_QUERY the slot is
    // only asked and must give no order.
    int32_t Drop(uint32_t set, uint32_t item, unsigned msg = FRAME_MSG_DROP) {
        int32_t accept = 0;
        InContext([&] {
            const GmDragSource source = {GM_DRAG_SOURCE_ITEM, item, 0};
            FrameMsgDrag drag = {0, 0, MOUSE_OP_DRAG_ITEM, &source, 0, &accept, 0, 0};
            FrameMsgSend(FrameFromId(Slot(set)), msg, (uintptr_t)&drag, nullptr);
        });
        return accept;
    }
    // Empties the log as it reads it, so each check covers only the orders since the previous one.
    std::string Calls() {
        std::string joined;
        for (const std::string& call : m_world.calls) joined += (joined.empty() ? "" : ", ") + call;
        m_world.calls.clear();
        return joined;
    }
    MathRect SlotRect(uint32_t set) {
        MathVec2 at = {}, size = {};
        InContext([&] { FrameGetGeometry(Slot(set), &at, &size, nullptr, nullptr); });
        return {at.x, at.y, at.x + size.x, at.y + size.y};
    }

    GmWbWorld m_world;
    uint32_t m_parent = 0, m_listener = 0, m_bar = 0;
};

// Slots are square and each overlaps the one before by a quarter of its side, so n slots of side s
// span s * (1 + 0.75 * (n - 1)). The cells are tied to the set numbers, not to the count of shown
// sets.
TEST_F(GmWeaponBarTest, TheGridFollowsTheBarsShapeAndAHiddenSetLeavesItsCellEmpty) {
    struct GridCase {
        const char* what;
        float w, h;
        bool shown[4];
        MathRect cells[4]; // x0 y0 x1 y1 of each shown set
        MathVec2 measured;
    };
    // s is about 114.29; the second column starts at 0.75 * s, about 85.71, and ends at 1.75 * s =
    // 200. Sets 0 and 1 have the higher y, so the first row runs from 200 - s to 200.
    const float s = 200 / 1.75f; // a square bar: two by two slots overlapping by a quarter
    // In the row, set 3 starts at 3 * 75 = 225 and ends at 325, which is also the measured width.
    // Hiding set 1 changes neither, because its cell is kept.
    const GridCase cases[] = {
        {"four times wider than high: one row", 400, 100, {true, true, true, true},
         {{0, 0, 100, 100}, {75, 0, 175, 100}, {150, 0, 250, 100}, {225, 0, 325, 100}}, {325, 100}},
        {"square: two columns, two rows", 200, 200, {true, true, true, true},
         {{0, 200 - s, s, 200}, {0.75f * s, 200 - s, 1.75f * s, 200}, {0, 200 - 1.75f * s, s, 200 - 0.75f * s},
          {0.75f * s, 200 - 1.75f * s, 1.75f * s, 200 - 0.75f * s}},
         {200, 200}},
        {"set 1 hidden: a hole in the row", 400, 100, {true, false, true, true},
         {{0, 0, 100, 100}, {}, {150, 0, 250, 100}, {225, 0, 325, 100}}, {325, 100}},
    };
    for (const GridCase& c : cases) {
        SCOPED_TRACE(c.what);
        // Set before the bar is made, without a broadcast: a new bar has to read the flags itself.
        for (uint32_t set = 0; set < 4; ++set) m_world.shown[set] = c.shown[set];
        MakeBar(c.w, c.h);
        for (uint32_t set = 0; set < 4; ++set) {
            SCOPED_TRACE(set);
            EXPECT_EQ(Slot(set) != 0, c.shown[set]);
            if (!c.shown[set]) continue;
            const MathRect r = SlotRect(set);
            EXPECT_NEAR(r.x0, c.cells[set].x0, 0.01f);
            EXPECT_NEAR(r.y0, c.cells[set].y0, 0.01f);
            EXPECT_NEAR(r.x1, c.cells[set].x1, 0.01f);
            EXPECT_NEAR(r.y1, c.cells[set].y1, 0.01f);
        }
        MathVec2 measured = {};
        InContext([&] {
            const FrameMsgMeasure measure = {c.w, c.h, &measured};
            FrameMsgSend(FrameFromId(m_bar), FRAME_MSG_MEASURE, (uintptr_t)&measure, nullptr);
        });
        EXPECT_NEAR(measured.x, c.measured.x, 0.01f);
        EXPECT_NEAR(measured.y, c.measured.y, 0.01f);
        // The next case creates a bar under the same parent with the same child code, so this one
        // has to go first.
        InContext([&] { FrameDestroy(m_bar); });
        m_bar = 0;
    }
}

TEST_F(GmWeaponBarTest, ClearingAndSettingAShownSetRemovesAndAddsItsSlotAtOnce) {
    MakeBar();
    PrefFlag(1, false);
    // Checked without a pass in between: the slot is gone as soon as the broadcast returns.
    EXPECT_EQ(Slot(1), 0u);
    Send(WEAPON_BAR_MSG_SELECT, 1); // its key does nothing
    EXPECT_EQ(Calls(), "");
    PrefFlag(1, true);
    ASSERT_NE(Slot(1), 0u);
    // The new slot has no place until it is laid out; it then returns to its old cell at x 75.
    Pass();
    EXPECT_NEAR(SlotRect(1).x0, 75, 0.01f);
}

TEST_F(GmWeaponBarTest, SelectingAndCyclingSwitchOnlyToShownSets) {
    struct SelectCase {
        const char* what;
        uint32_t active;
        bool shown[4];
        unsigned msg;
        uint32_t value;
        const char* calls;
    };
    // For the cycle message 1 means next and 0 previous. With sets 2 and 3 hidden, previous from 0
    // passes 3 and 2 and stops at 1. When the search comes back to the active set, no order is
    // sent.
    const SelectCase cases[] = {
        {"a set key", 0, {true, true, true, true}, WEAPON_BAR_MSG_SELECT, 2, "50 2"},
        {"the key of a hidden set", 0, {true, false, true, true}, WEAPON_BAR_MSG_SELECT, 1, ""},
        {"next skips the hidden set", 0, {true, false, true, true}, WEAPON_BAR_MSG_CYCLE, 1, "50 2"},
        {"previous from 0 reaches 3", 0, {true, true, true, true}, WEAPON_BAR_MSG_CYCLE, 0, "50 3"},
        {"previous skips hidden 3 and 2", 0, {true, true, false, false}, WEAPON_BAR_MSG_CYCLE, 0, "50 1"},
        {"next from 3 wraps to 0", 3, {true, true, true, true}, WEAPON_BAR_MSG_CYCLE, 1, "50 0"},
        {"cycling with no other set shown: the active one again", 2, {false, false, true, false},
         WEAPON_BAR_MSG_CYCLE, 1, ""},
    };
    for (const SelectCase& c : cases) {
        SCOPED_TRACE(c.what);
        m_world.active = c.active;
        for (uint32_t set = 0; set < 4; ++set) m_world.shown[set] = c.shown[set];
        MakeBar();
        Send(c.msg, c.value);
        EXPECT_EQ(Calls(), c.calls);
        // The switch of this case is never answered, and a bar with a pending switch ignores
        // further selections. A new bar starts the next case with nothing pending.
        InContext([&] { FrameDestroy(m_bar); });
        m_bar = 0;
    }
}

TEST_F(GmWeaponBarTest, ASwitchIsPendingUntilTheItemModuleChangesOrResetsTheSet) {
    MakeBar();
    Send(WEAPON_BAR_MSG_SELECT, 2);
    EXPECT_EQ(Calls(), "50 2");
    // The slots show the new set at once.
    EXPECT_TRUE(State(2).active);
    EXPECT_FALSE(State(0).active);
    // The bar keeps the two apart: the active set is still 0 and the pending one is 2, although
    // the slots already highlight 2. A pending set of -1 means none.
    EXPECT_EQ(Bar(), std::make_pair(0, 2));
    Send(WEAPON_BAR_MSG_SELECT, 3); // during the pending switch
    Send(WEAPON_BAR_MSG_CYCLE, 1);
    EXPECT_EQ(Calls(), "");
    // A set number from the server out of range changes nothing.
    Broadcast(UI_MSG_WEAPON_SET_CHANGED, 1, 4);
    EXPECT_EQ(Bar(), std::make_pair(0, 2));
    // The world moves first, so the active set and the number in the message agree when the bar
    // handles the change.
    m_world.active = 2;
    Broadcast(UI_MSG_WEAPON_SET_CHANGED, 1, 2);
    EXPECT_EQ(Bar(), std::make_pair(2, -1));
    EXPECT_TRUE(State(2).active);

    // Refused: a reset puts the highlight back on the active set.
    Send(WEAPON_BAR_MSG_SELECT, 3);
    EXPECT_EQ(Calls(), "50 3");
    EXPECT_TRUE(State(3).active);
    // The 7 is no valid set, yet the reset still ends the pending switch and the highlight returns
    // to set 2.
    Broadcast(UI_MSG_WEAPON_SET_RESET, 0, 7);
    EXPECT_EQ(Bar(), std::make_pair(2, -1));
    EXPECT_TRUE(State(2).active);
    EXPECT_FALSE(State(3).active);

    // A change the bar did not ask for ends the pending switch but keeps the bar's active set.
    Send(WEAPON_BAR_MSG_SELECT, 1);
    // The message names set 0 while the world stays on 2, and the bar ends on 2: the number in an
    // unrequested change is not taken over.
    Broadcast(UI_MSG_WEAPON_SET_CHANGED, 1, 0);
    EXPECT_EQ(Bar(), std::make_pair(2, -1));
    Calls();
}

TEST_F(GmWeaponBarTest, ClickingTheActiveSetDropsABundleAndKeyAction148CallsTheSet) {
    MakeBar();
    const MathRect active = SlotRect(0);
    // Clicking the active set without a bundle does nothing; with one it drops it and sends no switch.
    Down(0, active.x0 + 50, active.y0 + 50, 1);
    Up(0, active.x0 + 50, active.y0 + 50, 0);
    Pass();
    EXPECT_EQ(Calls(), "");
    m_world.bundle = 900;
    Down(0, active.x0 + 50, active.y0 + 50, 1);
    Up(0, active.x0 + 50, active.y0 + 50, 0);
    Pass();
    EXPECT_EQ(Calls(), "drop");
    // A right click does not select.
    const MathRect other = SlotRect(1);
    // x is 175 - 20 = 155. Slot 2's cell starts at 150, but its drawn square starts at 162.5, so
    // the click lands on slot 1, which covers 87.5 to 162.5.
    Down(2, other.x1 - 20, other.y0 + 50, 4);
    Up(2, other.x1 - 20, other.y0 + 50, 0);
    Pass();
    EXPECT_EQ(Calls(), "");
    m_world.bundle = 0;
    m_world.held148 = true;
    Send(WEAPON_BAR_MSG_SELECT, 1);
    // The switch comes first, then the call with the controlled agent and set 1's pair: the axe,
    // 14, and no second item.
    EXPECT_EQ(Calls(), "50 1, 37 77 14 0");
    // Ends the pending switch to set 1; without it the next selection would be ignored.
    Broadcast(UI_MSG_WEAPON_SET_RESET, 0, 0);
    Send(WEAPON_BAR_MSG_SELECT, 2); // an empty set is not called
    EXPECT_EQ(Calls(), "50 2");
}

TEST_F(GmWeaponBarTest, AWeaponDroppedOnAnInactiveSetSwitchesThenEquipsAndAHelmIsRefused) {
    MakeBar();
    EXPECT_EQ(Drop(2, WB_HELM, FRAME_MSG_DRAG_QUERY), 0);
    EXPECT_EQ(Drop(2, WB_HELM), 0);
    EXPECT_EQ(Drop(2, 999), 0); // unknown to the item module
    EXPECT_EQ(Calls(), "");
    // The query accepts the sword but neither switches nor equips; only the drop itself does.
    EXPECT_EQ(Drop(2, WB_SWORD, FRAME_MSG_DRAG_QUERY), 6);
    EXPECT_EQ(Calls(), "");
    // The equip request follows the switch request at once and does not wait for its answer.
    EXPECT_EQ(Drop(2, WB_AXE), 6);
    EXPECT_EQ(Calls(), "50 2, equip 14 77");
    // While that switch is pending another inactive set's drop starts nothing.
    EXPECT_EQ(Drop(3, WB_SWORD), 6);
    EXPECT_EQ(Calls(), "");
    // Once the switch took, on the active set the weapon is equipped at once.
    m_world.active = 2;
    Broadcast(UI_MSG_WEAPON_SET_CHANGED, 1, 2);
    EXPECT_EQ(Drop(2, WB_SHIELD), 6);
    EXPECT_EQ(Calls(), "equip 12 77");
}

TEST_F(GmWeaponBarTest, KeyPicturesFollowTheRemapTableAndTheGamepad) {
    uint32_t table[PREF_KEYS];
    // The table is indexed by OS key and holds the control key it acts as. Starting from the
    // identity leaves every key not named below as itself.
    for (uint32_t i = 0; i < PREF_KEYS; ++i) table[i] = i;
    table[50] = 129; // set 0
    table[95] = 130; // set 1
    table[33] = 131; // set 2
    table[34] = 131; // the first OS key counts
    InContext([&] { FrameSetKeyRemapTable(PREF_KEYS, table); });
    MakeBar();
    struct KeyCase {
        uint32_t set, key, picture;
    };
    // Keys 33 and 34 both act as 131, and set 2 reports the lower one, 33. Set 3's control gets no
    // key from the lines above and shows picture 24, the same one the gamepad gives.
    const KeyCase cases[] = {{0, 50, 1}, {1, 95, 9}, {2, 33, 11}, {3, 117, 24}};
    for (const KeyCase& c : cases) {
        SCOPED_TRACE(c.set);
        EXPECT_EQ(State(c.set).keyIndex, c.key);
        EXPECT_EQ(State(c.set).picture, c.picture);
    }
    // A remap is followed.
    table[50] = 50;
    table[57] = 129;
    InContext([&] { FrameSetKeyRemapTable(PREF_KEYS, table); });
    EXPECT_EQ(State(0).keyIndex, 57u);
    EXPECT_EQ(State(0).picture, 8u);
    // No message goes with this change, so the slot has to ask for the gamepad when its state is
    // read.
    m_world.gamepad = true;
    EXPECT_EQ(State(0).picture, 24u);
}

TEST_F(GmWeaponBarTest, AnActiveSlotFadesFromThreeQuartersToFullIn125Milliseconds) {
    MakeBar();
    ASSERT_EQ(State(2).model, 1u);
    EXPECT_FLOAT_EQ(State(2).fade, 0.75f);
    EXPECT_FLOAT_EQ(State(0).fade, 1.0f);
    EXPECT_FLOAT_EQ(State(0).scale, 100 / 52.0f);
    Send(WEAPON_BAR_MSG_SELECT, 2);
    ASSERT_TRUE(State(2).fading);
    // The fade covers 0.25 in 0.125 s, which is 2 per second or 0.05 per step of 0.025 s: four
    // steps give 0.75 + 0.2 = 0.95 and the fifth reaches 1.
    for (int i = 0; i < 4; ++i) TimeStep(2, 0.025f);
    EXPECT_NEAR(State(2).fade, 0.95f, 1e-5f);
    TimeStep(2, 0.025f);
    EXPECT_FLOAT_EQ(State(2).fade, 1.0f);
    EXPECT_TRUE(State(2).fading); // settled: the next step ends the subscription
    TimeStep(2, 0.025f);
    EXPECT_FALSE(State(2).fading);
    // The old set fades back down and clamps at 0.75.
    for (int i = 0; i < 3; ++i) TimeStep(0, 0.05f);
    EXPECT_FLOAT_EQ(State(0).fade, 0.75f);
    // Only the drawn square takes the mouse: a faded slot of 100 x 100 covers 12.5 .. 87.5.
    uint32_t inside[2] = {};
    InContext([&] {
        for (int i = 0; i < 2; ++i) {
            const float x = i ? 10.0f : 20.0f;
            // Preset to 1, so the check shows that the slot clears the flag at x = 10 and leaves
            // it alone at x = 20.
            inside[i] = 1;
            FrameMsgHitTest hit = {{x, 50}, {100, 100}, &inside[i]};
            FrameMsgSend(FrameFromId(Slot(0)), FRAME_MSG_HIT_TEST_CLIENT, (uintptr_t)&hit, nullptr);
        }
    });
    EXPECT_EQ(inside[0], 1u);
    EXPECT_EQ(inside[1], 0u);
}

TEST_F(GmWeaponBarTest, SlotsFollowTheirSetsItemsAndDrawThemAsIconLayers) {
    MakeBar();
    EXPECT_EQ(State(0).primary, WB_SWORD);
    EXPECT_EQ(State(0).secondary, WB_SHIELD);
    m_world.sets[3][0] = WB_AXE;
    Broadcast(UI_MSG_WEAPON_SET_ITEMS_CHANGED, 1, 3);
    EXPECT_EQ(State(3).primary, WB_AXE);
    // Another set's change leaves it.
    m_world.sets[3][0] = 0;
    Broadcast(UI_MSG_WEAPON_SET_ITEMS_CHANGED, 1, 2);
    EXPECT_EQ(State(3).primary, WB_AXE);
    // Put back before the redraw, so that slot 3 has an icon whether it uses its kept items or
    // reads them again.
    m_world.sets[3][0] = WB_AXE;
    // Each slot draws one model of two quads: the set's layers (the background's two halves, then an icon per
    // item) and the key label.
    InContext([&] { GrNullDeviceClearDraws(m_device); });
    InContext([&] { FrameContentInvalidate(m_bar); });
    for (uint32_t set = 0; set < 4; ++set) InContext([&] { FrameContentInvalidate(Slot(set)); });
    Pass();
    std::vector<unsigned> layers;
    InContext([&] {
        // The first call only asks for the count, which sizes the buffer that the second call
        // fills.
        const unsigned count = GrNullDeviceGetDrawnModels(m_device, nullptr, 0);
        std::vector<HGrModel> drawn(count);
        GrNullDeviceGetDrawnModels(m_device, drawn.data(), count);
        // A model drawn in several batches counts once.
        std::sort(drawn.begin(), drawn.end());
        drawn.erase(std::unique(drawn.begin(), drawn.end()), drawn.end());
        for (HGrModel model : drawn) {
            GrNullModelInfo info = {};
            GrNullModelGetInfo(model, &info);
            // Only the slots' models have two submodels here; anything else drawn in the pass is
            // left out.
            if (info.submodels != 2) continue;
            GrNullMaterialInfo material = {};
            GrNullModelGetMaterial(model, 0, &material);
            layers.push_back(material.layers);
        }
    });
    std::sort(layers.begin(), layers.end());
    // Two background layers plus one per item: set 2 is empty and has 2, sets 1 and 3 hold an axe
    // and have 3, set 0 has 4. Sorting makes the check independent of the draw order.
    EXPECT_EQ(layers, (std::vector<unsigned>{2, 3, 3, 4}));
}

// The peer's answers as the records it sends, byte by byte (its id, then one word per field).
TEST(GmWeaponBarPeer, ASwitchIsAnsweredWithTheSetOrAResetToTheActiveSet) {
    const uint32_t pairs[PEER_WEAPON_SETS][2] = {{WB_SWORD, WB_SHIELD}, {}, {WB_AXE, 0}, {}};
    // Set 0 starts active, and the bit mask 1 << 3 makes the peer refuse set 3.
    const std::vector<PeerGameStep> seed = PeerWeaponSeed(pairs, 0, 1u << 3);
    // One record for each set that holds an item, here sets 0 and 2, and one for the active set;
    // empty sets send nothing.
    ASSERT_EQ(seed.size(), 3u);
    // Words are little-endian: 47 01 is 327, then come a 1, set 0 and the items 0B = 11 and 0C =
    // 12.
    EXPECT_EQ(seed[0].record, MsgTestHex("47 01 00 00 01 00 00 00 00 00 00 00 0B 00 00 00 0C 00 00 00"));
    EXPECT_EQ(seed[1].record, MsgTestHex("47 01 00 00 01 00 00 00 02 00 00 00 0E 00 00 00 00 00 00 00"));
    EXPECT_EQ(seed[2].record, MsgTestHex("48 01 00 00 01 00 00 00 00 00 00 00"));
    struct PeerCase {
        const char* what;
        const char* request;
        const char* answer; // empty: none
        uint32_t active;    // after it
    };
    // The cases share the peer's state and must run in this order: the first makes set 2 active,
    // which the three resets after it name in their last word. Request 32 is 50, answer 48 01 is
    // 328 and the reset 3C 01 is 316.
    const PeerCase cases[] = {
        {"a switch to set 2", "32 00 00 00 02 00 00 00", "48 01 00 00 01 00 00 00 02 00 00 00", 2},
        {"a refused set: reset to the active one", "32 00 00 00 03 00 00 00", "3C 01 00 00 03 00 00 00 02 00 00 00",
         2},
        {"a set out of range", "32 00 00 00 04 00 00 00", "3C 01 00 00 03 00 00 00 02 00 00 00", 2},
        {"a record too short", "32 00 00 00", "3C 01 00 00 03 00 00 00 02 00 00 00", 2},
        {"back to set 0", "32 00 00 00 00 00 00 00", "48 01 00 00 01 00 00 00 00 00 00 00", 0},
        {"another request", "25 00 00 00 00 00 00 00", "", 0},
    };
    for (const PeerCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::vector<PeerGameStep> answer = PeerWeaponAnswer(MsgTestHex(c.request));
        // Request 25 is 37, the set call, which the peer leaves unanswered and which does not move
        // its active set.
        if (!*c.answer) {
            EXPECT_TRUE(answer.empty());
        } else {
            ASSERT_EQ(answer.size(), 1u);
            EXPECT_EQ(answer[0].record, MsgTestHex(c.answer));
        }
        // Checked after the answer, because PeerWeaponAnswer itself moves the active set when it
        // accepts a switch.
        EXPECT_EQ(PeerWeaponActive(), c.active);
    }
}

} // namespace
