// GmSkBarTest.cpp: the skill bar (grid, edge and mode sent to the slots once, gamepad gap and labels), the
// skill-bar slot (clicks by map and style, drag acceptance, copies and conflicts of a placement, the hero's
// lost unlock, the image driven by the character module's broadcasts, a slot out of step) and the skill
// tooltip (stat order, refresh rules), over a scripted world.
#include "Vq/Ui/Game/GmSkBar.h"

#include "Base/Os/Tests/ExeTestSupport.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Vq/Char/Cli/ChCliAttrib.h"
#include "Vq/Char/Cli/ChCliSkill.h"
#include "Vq/Char/Cli/ChCliValues.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Game/Controls/GmCtlSkImage.h"
#include "Vq/Ui/Game/Controls/GmCtlSkStat.h"
#include "Vq/Ui/Game/Controls/GmSkHelpers.h"
#include "Vq/Ui/Game/GmSkSlot.h"
#include "Vq/Ui/Game/GmTipSkill.h"
#include "Vq/Ui/Game/Tests/GmSkTestWorld.h"
#include "Vq/UiMsg/UiMsg.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

namespace {

// Runs the frame procedures of the skill bar, its slots and the skill tooltip on made-up skill
// rows, then compares what they did with tables of cases. Two shared records carry the evidence:
// GmSkWorld().log holds the calls that left the interface as short strings, and GmSkSpy() holds
// the messages that reached a spied frame. A test sets the world first, creates its frame, clears
// the record it is about to read, acts and compares. These ids show up as bare digits in the
// expected strings, so renumbering them breaks those strings.
enum : unsigned {
    SKB_PLAIN = 1,  // recharge 20
    SKB_OTHER,      // a second skill, duplicable
    SKB_NEW,        // elite, title 5
    SKB_ELITE,      // elite and limited: its removal is told in the chat
    SKB_TITLE6,     // title 6
    SKB_ALL_STATS,  // every figure but energy and upkeep
    SKB_UPKEEP,     // energy and an upkeep
    SKB_ENDLESS,    // recharge 0x7FFFFFFF
};

// Each row starts with a recharge of 20, which the recharge test expects back as the total of 20
// seconds. A row that needs another value overwrites it afterwards, as SKB_ENDLESS does.
ConstSkillData SkbRow(unsigned id, uint32_t flags = 0) {
    ConstSkillData row = SkTestRow(id, 8, flags);
    row.recharge = 20;
    return row;
}

// Fixture for the slot, bar and tooltip tests. The skill rows are set up once for the suite and
// shared, so tests change only the scripted world, not the rows. The helpers enter the frame
// context themselves through InContext.
class GmSkBarTest : public GmSkFrameTest {
protected:
    static void TearDownTestSuite() { TearDownSuite(); }
    static void SetUpTestSuite() {
        // These two share the elite flag, which is what makes them conflict on one bar. Only the
        // second is limited, so only its removal should produce a chat line.
        ConstSkillData newSkill = SkbRow(SKB_NEW, SKILLFLAG_ELITE), elite = SkbRow(SKB_ELITE, SKILLFLAG_ELITE | SKILLFLAG_LIMITED);
        newSkill.title = 5;
        ConstSkillData title6 = SkbRow(SKB_TITLE6);
        title6.title = 6;
        // The four figures set here and the recharge from SkbRow make the five stats the tooltip
        // test looks for. Giving this row an energy cost or an upkeep would change that expected
        // order.
        ConstSkillData all = SkbRow(SKB_ALL_STATS, SKILLFLAG_EXTRA_COST);
        all.adrenaline = 50;
        all.healthSacrifice = 10;
        all.extraCost = 15;
        all.activation = 2;
        ConstSkillData upkeep = SkbRow(SKB_UPKEEP);
        upkeep.energyCostIndex = 12;
        upkeep.activation = 1;
        // This value in duration0 is what marks the skill as an upkeep; with the energy,
        // activation and recharge figures the tooltip then shows four stats.
        upkeep.duration0 = CONST_SKILL_UPKEEP;
        ConstSkillData endless = SkbRow(SKB_ENDLESS);
        endless.recharge = 0x7FFFFFFF;
        ASSERT_NO_FATAL_FAILURE(SetUpSuite("GmSkBarTest", {SkbRow(SKB_PLAIN), SkbRow(SKB_OTHER, SKILLFLAG_DUPLICABLE), newSkill, elite, title6,
                                                        all, upkeep, endless}));
    }
    // A slot of style for agent at hotkey, 56 x 56 at (100, 100), its image spied.
    uint32_t Slot(uint32_t style, uint32_t agent, uint32_t hotkey) {
        uint32_t slot = 0;
        InContext([&] {
            slot = FrameCreate(0, style, 0, GmSkillSlotProc, hotkey, nullptr);
            FrameSetRect(slot, {100, 100}, {56, 56});
            FrameAddClass(FrameGetChild(slot, GM_SKILL_SLOT_CHILD_IMAGE), GmSkSpyProc, 0);
            FrameSendMsg(slot, GM_SKILL_SLOT_MSG_SET_AGENT, (uintptr_t)&agent, nullptr);
        });
        return slot;
    }
    uint32_t Image(uint32_t slot) {
        uint32_t image = 0;
        InContext([&] { image = FrameGetChild(slot, GM_SKILL_SLOT_CHILD_IMAGE); });
        return image;
    }
    // Sends only the press of button 0, with no release. A press that starts a drag therefore
    // leaves it running, and the test has to end it.
    void Click(uint32_t slot) {
        InContext([&] {
            FrameMsgMouse mouse = {};
            mouse.button = 0;
            FrameMsgSend(FrameFromId(slot), FRAME_MSG_MOUSE_DOWN, (uintptr_t)&mouse, nullptr);
        });
    }
    // The accept word starts at 0, so a slot that never writes it reads as a refusal. Passing
    // FRAME_MSG_DROP sends the same record as a drop instead of a query.
    int32_t Query(uint32_t slot, const GmSkillDragData& data, unsigned msgId = FRAME_MSG_DRAG_QUERY) {
        int32_t accept = 0;
        InContext([&] {
            FrameMsgDrag drag = {};
            drag.value = MOUSE_OP_DRAG_SKILL;
            drag.data = &data;
            drag.acceptWord = &accept;
            FrameMsgSend(FrameFromId(slot), msgId, (uintptr_t)&drag, nullptr);
        });
        return accept;
    }
    // For broadcasts whose message word is the address of a record. Messages that carry a plain
    // value in that word are sent directly by the tests.
    void Broadcast(unsigned msgId, const void* record) {
        InContext([&] { FrameBroadcastMsg(msgId, (uintptr_t)record, nullptr); });
    }
};

// ---- The bar

TEST(GmSkillBarGrid, ColumnsRowsCellAndGap) {
    struct Case {
        float w, h;
        bool single, gamepad;
        unsigned cols, rows;
        float cell, gap;
    };
    // The eight slots go in 8, 4, 2 or 1 columns, whichever has cols x cols / 8 nearest to width /
    // height. For 200 x 100 the aspect is 2, which 4 x 4 / 8 matches, so the grid is 4 x 2 with
    // cells of 50. The gamepad gap of 6 is taken off before dividing: (400 - 6) / 8 = 49.25, which
    // still fits the height of 50.
    const Case cases[] = {
        {400, 50, false, false, 8, 1, 50, 0},       // aspect 8 matches 8 x 8 / 8
        {100, 100, false, false, 2, 4, 25, 0},      // |1 - 0.5| beats |1 - 2|
        {400, 50, false, true, 8, 1, 49.25f, 6},    // the gap comes off the long side
        {50, 400, false, true, 1, 8, 49.25f, 6},
        {200, 100, false, false, 4, 2, 50, 0},
        {400, 100, true, false, 8, 1, 50, 0},       // a single row whatever the aspect
        {400, 0, false, false, 8, 1, 0, 0},         // no height: no cells, no division
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.w << " x " << c.h << " single " << c.single << " pad " << c.gamepad);
        const GmSkillBarGrid grid = GmSkillBarComputeGrid(c.w, c.h, c.single, c.gamepad);
        EXPECT_EQ(grid.cols, c.cols);
        EXPECT_EQ(grid.rows, c.rows);
        EXPECT_FLOAT_EQ(grid.cell, c.cell);
        // With no height the gap is left open, so the 0 in that row of the table is not a promise.
        if (c.h > 0) {
            EXPECT_FLOAT_EQ(grid.gap, c.gap);
        }
    }
}

TEST(GmSkillBarGrid, EdgeFromTheRectangleAndModeRows) {
    struct Case {
        FrameMsgRectChanged rect;
        uint32_t edge;
    };
    // Position, size and the area the bar lies in; y grows upward, so y 10 of 768 is the lower
    // half. A wide bar is judged by its height on the screen and a tall one by its side. The wide
    // cases are centred, 312 + 400 / 2 = 512 being half of 1024, so left or right cannot sway
    // them.
    const Case cases[] = {
        {{{312, 10}, {400, 50}, {1024, 768}}, 0},  // lower half
        {{{312, 600}, {400, 50}, {1024, 768}}, 3}, // upper half
        {{{10, 200}, {50, 400}, {1024, 768}}, 1},  // vertical, left
        {{{900, 200}, {50, 400}, {1024, 768}}, 2}, // vertical, right
    };
    for (const Case& c : cases) EXPECT_EQ(GmSkillBarEdgeFromRect(c.rect), c.edge);
    // The second argument is the edge, here 3 for the upper half. Since y grows upward, the offset
    // of -18 moves the tip down.
    const GmSkillBarMode* upper = GmSkillBarGetMode(0, 3);
    ASSERT_NE(upper, nullptr);
    EXPECT_EQ(upper->tipAnchor, 3u);
    EXPECT_EQ(upper->tipAlign, 10u);
    EXPECT_FLOAT_EQ(upper->tipOffset.x, 0);
    EXPECT_FLOAT_EQ(upper->tipOffset.y, -18);
    // The recorder is made only now, so the count covers just the two calls below. 2 is out of
    // range for the first argument and 4 for the edge; each call returns null and logs one error.
    CLogRecorder log;
    EXPECT_EQ(GmSkillBarGetMode(2, 0), nullptr);
    EXPECT_EQ(GmSkillBarGetMode(0, 4), nullptr);
    EXPECT_EQ(log.Count(LOG_ERROR, "GmSkillBarGetMode"), 2u);
}

TEST_F(GmSkBarTest, MovingToTheUpperHalfSendsTheNewModeToEverySlotOnce) {
    uint32_t bar = 0;
    InContext([&] {
        bar = FrameCreate(0, 0xC000, 0, GmSkillBarProc, 0, nullptr);
        FrameSetRect(bar, {312, 10}, {400, 50});
    });
    // Lets the bar settle at the lower edge before the spies go on, so that the modes sent at the
    // start are not counted with those of the move.
    RunPass(16);
    std::vector<uint32_t> slots;
    InContext([&] {
        for (uint32_t i = 0; i < SKILL_BAR_SLOTS; ++i) slots.push_back(FrameGetChild(bar, i));
        for (uint32_t slot : slots) FrameAddClass(slot, GmSkSpyProc, 0);
        FrameSetRect(bar, {312, 600}, {400, 50});
    });
    RunPass(16);
    for (uint32_t slot : slots) {
        // Exactly one message per slot is wanted: none would leave the slots with the old edge,
        // and more would mean the bar repeats a mode it has already sent.
        const std::vector<GmSkSpied> modes = Spied(slot, GM_SKILL_SLOT_MSG_SET_MODE);
        ASSERT_EQ(modes.size(), 1u);
        EXPECT_EQ(modes[0].words[0], 3u); // edge
        EXPECT_EQ(modes[0].words[1], 0u); // locked: a fighting area
    }
    GmSkSpy().clear();
    // The bar really moves, but it stays wide and in the upper half, so the edge is still 3 and no
    // slot should hear of it.
    InContext([&] { FrameSetRect(bar, {100, 500}, {400, 50}); });
    RunPass(16);
    for (uint32_t slot : slots) EXPECT_TRUE(Spied(slot, GM_SKILL_SLOT_MSG_SET_MODE).empty());
}

TEST_F(GmSkBarTest, TheGamepadOpensAGapAfterTheFourthSlotAndLabelsSlotsZeroAndFour) {
    uint32_t bar = 0;
    InContext([&] {
        FrameEnableGamepadSupport();
        // The gamepad is made the active device before the bar exists, so the bar is created in
        // that mode.
        FrameSetInputDevice(1, 0);
        bar = FrameCreate(0, 0xC000, 0, GmSkillBarProc, 0, nullptr);
        // 406 is 8 x 50 + 6, so the cells stay exactly 50 wide and the gap alone shifts the second
        // half: slot 4 starts 50 + 6 = 56 after slot 3.
        FrameSetRect(bar, {0, 0}, {406, 50});
    });
    RunPass(16);
    RunPass(16);
    InContext([&] {
        ASSERT_TRUE(FrameIsGamepadActive());
        MathVec2 p3, p4, p0, l1, l2;
        FrameGetGeometry(FrameGetChild(bar, 3), &p3, nullptr, nullptr, nullptr);
        FrameGetGeometry(FrameGetChild(bar, 4), &p4, nullptr, nullptr, nullptr);
        FrameGetGeometry(FrameGetChild(bar, 0), &p0, nullptr, nullptr, nullptr);
        EXPECT_FLOAT_EQ(p4.x - p3.x, 50 + 6);
        ASSERT_NE(FrameGetChild(bar, GM_SKILL_BAR_CHILD_MODIFIER_1), 0u);
        ASSERT_NE(FrameGetChild(bar, GM_SKILL_BAR_CHILD_MODIFIER_2), 0u);
        FrameGetGeometry(FrameGetChild(bar, GM_SKILL_BAR_CHILD_MODIFIER_1), &l1, nullptr, nullptr, nullptr);
        FrameGetGeometry(FrameGetChild(bar, GM_SKILL_BAR_CHILD_MODIFIER_2), &l2, nullptr, nullptr, nullptr);
        // The labels line up with the first slot of each group of four. The second has to follow
        // slot 4 past the gap, not sit at four cells from the left.
        EXPECT_FLOAT_EQ(l1.x, p0.x);
        EXPECT_FLOAT_EQ(l2.x, p4.x);
        // Leaving the gamepad must take the labels away again. The pass that follows gives the bar
        // its chance to do so before the check.
        FrameSetInputDevice(0, -1);
    });
    RunPass(16);
    InContext([&] { EXPECT_EQ(FrameGetChild(bar, GM_SKILL_BAR_CHILD_MODIFIER_1), 0u); });
}

// ---- The slot

TEST_F(GmSkBarTest, AClickUsesDragsCallsOrAsksForTheDeckBuilderByMapAndStyle) {
    struct Case {
        const char* what;
        uint32_t style, mapKind;
        bool held148;
        // The joined calls expected from the press. An empty string with deckBuilder false means
        // that the press started a drag instead, which is checked through FrameMouseIsDragging.
        const char* log;
        bool deckBuilder;
    };
    const Case cases[] = {
        {"usable in a fighting area", SKILL_SLOT_STYLE_USABLE, GM_SK_MAP_GAME, false, "use 5 2", false},
        {"usable in an outpost: a drag", SKILL_SLOT_STYLE_USABLE, GM_SK_MAP_OUTPOST, false, "", false},
        {"key 148 in an outpost", SKILL_SLOT_STYLE_USABLE, GM_SK_MAP_OUTPOST, true, "35 9 5", false},
        {"deck-builder button", SKILL_SLOT_STYLE_USABLE | SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON, GM_SK_MAP_OUTPOST,
         false, "", true},
        {"not usable in a fighting area: a drag", 0, GM_SK_MAP_GAME, false, "", false},
    };
    uint32_t listener = 0;
    // Reset before each case, so it stays 0 unless the slot asks for the deck builder. The message
    // word is the address of an agent id, which the handler copies.
    uint32_t asked = 0;
    listener = Create(0, 0, 0, nullptr, 1);
    On(listener, UI_MSG_GAME_194, [&](const FrameMsgHdr*, uintptr_t msg, void*) {
        asked = *(const uint32_t*)msg;
        return 0;
    }, 1);
    InContext([&] { FrameSubscribeMsg(listener, UI_MSG_GAME_194); });
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The world is set before the slot is made, because the slot reads its skill while it
        // takes its agent. The style is given at creation, so each case needs a slot of its own.
        GmSkWorld().bar[{GMSK_PLAYER, 2}] = {SKB_PLAIN, 0};
        GmSkWorld().mapKind = c.mapKind;
        GmSkWorld().held148 = c.held148;
        GmSkWorld().log.clear();
        asked = 0;
        const uint32_t slot = Slot(c.style, GMSK_PLAYER, 2);
        Click(slot);
        // In "use 5 2" the 5 is the player's agent id and the 2 is the hotkey.
        EXPECT_EQ(GmSkJoin(GmSkWorld().log), c.log);
        EXPECT_EQ(asked, c.deckBuilder ? GMSK_PLAYER : 0u);
        InContext([&] {
            // A drag left the skill's picture under the pointer; it goes with the drag's end.
            EXPECT_EQ(FrameMouseIsDragging(), std::string(c.log).empty() && !c.deckBuilder);
            // A drag left running would make the next case's FrameMouseIsDragging true whatever
            // its press did, so it is ended here, and the slot is destroyed after it.
            FrameDragCancel();
            FrameDestroyDragFrame();
            FrameDestroy(slot);
        });
    }
}

TEST_F(GmSkBarTest, DragsFromAListAreRefusedInAFightingAreaAndBarMovesAcceptedAnywhere) {
    struct Case {
        uint32_t mapKind;
        GmSkillDragData data;
        int32_t effect;
    };
    // The data names the skill, its agent and the hotkey it came from, where
    // SKILL_DRAG_FROM_OUTSIDE stands for a list. An effect of 3 is an acceptance and 0 a refusal.
    // The first four rows differ only in map and source: the fighting area refuses the list but
    // lets hotkey 4 move.
    const Case cases[] = {
        {GM_SK_MAP_GAME, {SKB_OTHER, GMSK_PLAYER, SKILL_DRAG_FROM_OUTSIDE}, 0},
        {GM_SK_MAP_OUTPOST, {SKB_OTHER, GMSK_PLAYER, SKILL_DRAG_FROM_OUTSIDE}, 3},
        {GM_SK_MAP_GAME, {SKB_OTHER, GMSK_PLAYER, 4}, 3},
        {GM_SK_MAP_OUTPOST, {SKB_OTHER, GMSK_PLAYER, 4}, 3},
        {GM_SK_MAP_OUTPOST, {SKB_PLAIN, GMSK_PLAYER, 4}, 0}, // the skill the slot shows
        {GM_SK_MAP_OUTPOST, {SKB_OTHER, GMSK_HERO, 4}, 0},   // another agent's
    };
    // The slot at hotkey 1 shows this skill. Dragging the same skill from hotkey 4 would change
    // nothing, and the fifth case expects its refusal.
    GmSkWorld().bar[{GMSK_PLAYER, 1}] = {SKB_PLAIN, 0};
    const uint32_t slot = Slot(SKILL_SLOT_STYLE_USABLE, GMSK_PLAYER, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "map " << c.mapKind << " skill " << c.data.skillId << " agent "
                                        << c.data.agentId << " hotkey " << c.data.hotKeyIndex);
        GmSkWorld().mapKind = c.mapKind;
        // Cleared for each case so that exactly one mark message can be asked for. A refusal sends
        // one too, with value 0, which puts out a mark left by an accepted drag before it.
        GmSkSpy().clear();
        EXPECT_EQ(Query(slot, c.data), c.effect);
        const std::vector<GmSkSpied> mark = Spied(Image(slot), GM_CTL_SKILL_IMAGE_MSG_SHOW_DROP_TARGET);
        ASSERT_EQ(mark.size(), 1u);
        EXPECT_EQ(mark[0].value != 0, c.effect != 0);
    }
    // A move within the bar goes to the character module; the mark goes off after the drop.
    GmSkWorld().mapKind = GM_SK_MAP_GAME;
    // The drop says that its skill comes from hotkey 4, so the scripted bar has to hold it there.
    GmSkWorld().bar[{GMSK_PLAYER, 4}] = {SKB_OTHER, 0};
    GmSkSpy().clear();
    Query(slot, {SKB_OTHER, GMSK_PLAYER, 4}, FRAME_MSG_DROP);
    // Agent 5, from hotkey 4 to hotkey 1. The log is not cleared after the queries above, so this
    // also shows that asking about a drag makes no call.
    EXPECT_EQ(GmSkJoin(GmSkWorld().log), "move 5 4 1");
    const std::vector<GmSkSpied> mark = Spied(Image(slot), GM_CTL_SKILL_IMAGE_MSG_SHOW_DROP_TARGET);
    ASSERT_FALSE(mark.empty());
    // The drop may send more than one mark message; what counts is that the last one turns it off.
    EXPECT_EQ(mark.back().value, 0u);
    // The toolkit's hover word (1 as a drag comes over the slot, 0 as it leaves): the mark goes as it leaves.
    for (uint32_t hover : {1u, 0u}) {
        GmSkSpy().clear();
        // The hover word is the message value itself and not an address. Coming over the slot
        // sends no mark, since the query decides that; leaving sends one with value 0.
        InContext([&] { FrameMsgSend(FrameFromId(slot), FRAME_MSG_DRAG_HOVER, hover, nullptr); });
        const std::vector<GmSkSpied> left = Spied(Image(slot), GM_CTL_SKILL_IMAGE_MSG_SHOW_DROP_TARGET);
        EXPECT_EQ(left.size(), hover ? 0u : 1u) << hover;
        if (!left.empty()) EXPECT_EQ(left[0].value, 0u);
    }
}

TEST_F(GmSkBarTest, PlacingSkillsFollowsCopiesAndConflicts) {
    GmSkWorld().mapKind = GM_SK_MAP_OUTPOST;
    // The second copy of a skill owned once moves it: the old hotkey is cleared, the new gets copy 0.
    GmSkWorld().copies[SKB_PLAIN] = 1;
    GmSkWorld().bar[{GMSK_PLAYER, 6}] = {SKB_PLAIN, 0};
    uint32_t slot = Slot(SKILL_SLOT_STYLE_USABLE, GMSK_PLAYER, 1);
    InContext([&] { EXPECT_TRUE(GmSkillSlotPlaceSkill(slot, SKB_PLAIN)); });
    // Each entry reads agent, hotkey, skill, copy, and skill 0 empties the hotkey. The old place
    // is emptied before the new one is filled, so one copy is never asked to sit on two hotkeys.
    EXPECT_EQ(GmSkJoin(GmSkWorld().log), "set 5 6 0 0, set 5 1 1 0");

    // A duplicable skill owned twice: the free copy 1 goes on beside copy 0.
    GmSkWorld().log.clear();
    GmSkWorld().copies[SKB_OTHER] = 2;
    // Each step writes its own bar and does not build on what the placement before it left behind.
    GmSkWorld().bar.clear();
    GmSkWorld().bar[{GMSK_PLAYER, 6}] = {SKB_OTHER, 0};
    InContext([&] { EXPECT_TRUE(GmSkillSlotPlaceSkill(slot, SKB_OTHER)); });
    // Copy 0 is on hotkey 6, so the free copy 1 is used and nothing has to be cleared.
    EXPECT_EQ(GmSkJoin(GmSkWorld().log), "set 5 1 2 1");
    // A plain skill owned twice may sit on the bar once: the other copy gives way.
    GmSkWorld().log.clear();
    GmSkWorld().copies[SKB_PLAIN] = 2;
    GmSkWorld().bar.clear();
    GmSkWorld().bar[{GMSK_PLAYER, 6}] = {SKB_PLAIN, 0};
    InContext([&] { EXPECT_TRUE(GmSkillSlotPlaceSkill(slot, SKB_PLAIN)); });
    // Compare the first step: there the only copy moved and kept number 0. Here the skill is owned
    // twice, so the free copy 1 is placed although clearing hotkey 6 releases copy 0. The clearing
    // comes from the rule against duplicates, not from a lack of copies.
    EXPECT_EQ(GmSkJoin(GmSkWorld().log), "set 5 6 0 0, set 5 1 1 1");

    // An elite title-5 skill beside an elite and a title-6 skill clears both, lowest first; the limited one's
    // removal is told in chat channel 10.
    GmSkWorld().log.clear();
    GmSkWorld().bar.clear();
    GmSkWorld().copies[SKB_NEW] = 1;
    GmSkWorld().bar[{GMSK_PLAYER, 3}] = {SKB_ELITE, 0};
    GmSkWorld().bar[{GMSK_PLAYER, 5}] = {SKB_TITLE6, 0};
    InContext([&] { EXPECT_TRUE(GmSkillSlotPlaceSkill(slot, SKB_NEW)); });
    // Hotkey 3 goes before hotkey 5, and the new skill is set only after both are clear. The chat
    // line directly follows the removal of the limited skill; the title-6 skill on hotkey 5 goes
    // without one.
    EXPECT_EQ(GmSkJoin(GmSkWorld().log), "set 5 3 0 0, chat 10, set 5 5 0 0, set 5 1 3 0");

    // Not owned: nothing.
    GmSkWorld().log.clear();
    // SKB_TITLE6 was put on the bar above but has no entry in copies. The call must return false
    // before it clears anything, or a failed placement would cost the player the skills already
    // there.
    InContext([&] { EXPECT_FALSE(GmSkillSlotPlaceSkill(slot, SKB_TITLE6)); });
    EXPECT_TRUE(GmSkWorld().log.empty());
}

TEST_F(GmSkBarTest, AHeroWhoseAccountLostTheUnlockRefusesThePlacement) {
    GmSkWorld().mapKind = GM_SK_MAP_OUTPOST;
    // A slot of the hero's agent, whose placements are checked against heroUnlocked. The set does
    // not hold SKB_OTHER yet.
    const uint32_t slot = Slot(SKILL_SLOT_STYLE_USABLE, GMSK_HERO, 0);
    CLogRecorder log;
    InContext([&] { EXPECT_FALSE(GmSkillSlotPlaceSkill(slot, SKB_OTHER)); });
    EXPECT_TRUE(GmSkWorld().log.empty());
    EXPECT_EQ(log.Count(LOG_ERROR, "GmSkillSlotPlaceSkill: the account has skill 2 no longer unlocked"), 1u);
    GmSkWorld().heroUnlocked.insert(SKB_OTHER);
    // The same slot now accepts the skill without being made anew, so the unlock is looked up at
    // each placement and not remembered from creation. The entry reads agent 6, hotkey 0, skill 2,
    // copy 0.
    InContext([&] { EXPECT_TRUE(GmSkillSlotPlaceSkill(slot, SKB_OTHER)); });
    EXPECT_EQ(GmSkJoin(GmSkWorld().log), "set 6 0 2 0");
}

TEST_F(GmSkBarTest, RechargeTimesGoToTheImage) {
    struct Case {
        unsigned skill;
        uint32_t remainingMs;
        float remaining, total;
    };
    const float inf = std::numeric_limits<float>::infinity();
    // Milliseconds come in, seconds go to the image. 5000 becomes 5 of the row's 20. 30000 becomes
    // 30, and the total is raised to 30 so that the remaining time never exceeds it. SKB_ENDLESS
    // has no usable total in its row, so 4000 gives 4 of 4.
    const Case cases[] = {
        {SKB_PLAIN, 0, 0, 0},
        {SKB_PLAIN, 0x7FFFFFFF, inf, inf}, // disabled until further notice
        {SKB_PLAIN, 5000, 5, 20},
        {SKB_PLAIN, 30000, 30, 30},        // longer than the table says: the total follows
        {SKB_ENDLESS, 4000, 4, 4},         // a skill without a recharge of its own
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "skill " << c.skill << " remaining " << c.remainingMs);
        GmSkWorld().bar[{GMSK_PLAYER, 0}] = {c.skill, 0};
        GmSkWorld().recharge = c.remainingMs;
        // Cleared before the slot is made, because the times of interest are sent while it takes
        // its agent.
        GmSkSpy().clear();
        const uint32_t slot = Slot(SKILL_SLOT_STYLE_USABLE, GMSK_PLAYER, 0);
        const std::vector<GmSkSpied> times = Spied(Image(slot), GM_CTL_SKILL_IMAGE_MSG_SET_RECHARGE);
        // The slot may send times more than once while it is set up; the last ones are those the
        // image keeps.
        ASSERT_FALSE(times.empty());
        EXPECT_EQ(times.back().floats[0], c.remaining);
        EXPECT_EQ(times.back().floats[1], c.total);
        InContext([&] { FrameDestroy(slot); });
    }
}

TEST_F(GmSkBarTest, TheCharacterModulesBroadcastsDriveTheImage) {
    GmSkWorld().bar[{GMSK_PLAYER, 2}] = {SKB_PLAIN, 0};
    const uint32_t slot = Slot(SKILL_SLOT_STYLE_USABLE, GMSK_PLAYER, 2);
    const uint32_t image = Image(slot);
    // Drops what the image was told during creation, so that the list below holds only answers to
    // the broadcasts.
    GmSkSpy().clear();
    const CharUiSkillGain gain = {GMSK_PLAYER, 7.5f};
    Broadcast(CHAR_UI_SKILL_ADRENALINE_GAIN, &gain);
    // These records name the hotkey in their second word, while the pending and active ones name
    // the skill and its copy. The slot has to match each kind by its own key: the record for
    // hotkey 3 must not reach the image of hotkey 2.
    const CharUiSkillWords disabled = {{GMSK_PLAYER, 2, 1, 0}}, otherHotkey = {{GMSK_PLAYER, 3, 1, 0}};
    Broadcast(CHAR_UI_SKILL_DISABLED, &disabled);
    Broadcast(CHAR_UI_SKILL_DISABLED, &otherHotkey);
    const CharUiSkillWords pending = {{GMSK_PLAYER, SKB_PLAIN, 0, 1}}, active = {{GMSK_PLAYER, SKB_PLAIN, 0, 1}};
    Broadcast(CHAR_UI_SKILL_PENDING, &pending);
    Broadcast(CHAR_UI_SKILL_ACTIVE, &active);
    const CharUiSkillRecharge recharge = {GMSK_PLAYER, SKB_PLAIN, 0, 3, 20};
    Broadcast(CHAR_UI_SKILL_RECHARGE, &recharge);
    // Same skill and times but another agent, so the slot must let it pass.
    const CharUiSkillRecharge otherAgent = {GMSK_OTHER, SKB_PLAIN, 0, 3, 20};
    Broadcast(CHAR_UI_SKILL_RECHARGE, &otherAgent);
    std::vector<unsigned> ids;
    for (const GmSkSpied& s : GmSkSpy())
        if (s.frameId == image) ids.push_back(s.msgId);
    // One message for each broadcast that concerns this slot, in the order sent: adrenaline,
    // disabled, pending, active, recharge. The other hotkey and the other agent add nothing; had
    // either got through, 90 or 99 would appear twice.
    EXPECT_EQ(ids, (std::vector<unsigned>{89, 90, 97, 98, 99}));
    EXPECT_FLOAT_EQ(Spied(image, 89)[0].floats[0], 7.5f);
    EXPECT_EQ(Spied(image, 90)[0].value, 1u);

    // A new skill on the hotkey in a fighting area plays the capture flare before the image shows it.
    GmSkSpy().clear();
    GmSkWorld().bar[{GMSK_PLAYER, 2}] = {SKB_OTHER, 0};
    // The record names only the agent. The slot finds the new skill by reading its hotkey from the
    // bar again, which is why the bar is changed before the broadcast.
    const uint32_t changed[4] = {GMSK_PLAYER, 0, 0, 0};
    Broadcast(UI_MSG_CHAR_05E, changed);
    ASSERT_FALSE(GmSkSpy().empty());
    // The flare has to come first: once the image has the new skill, the old state it starts from
    // is gone.
    EXPECT_EQ(GmSkSpy()[0].msgId, (unsigned)GM_CTL_SKILL_IMAGE_MSG_PLAY_CAPTURE);
    ASSERT_EQ(Spied(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL).size(), 1u);
    EXPECT_EQ(Spied(image, GM_CTL_SKILL_IMAGE_MSG_SET_SKILL)[0].value, (uintptr_t)SKB_OTHER);
}

TEST_F(GmSkBarTest, ADeckBuilderButtonSlotDarkensWhileADeckBuilderHoldsAnAgent) {
    const uint32_t button = Slot(SKILL_SLOT_STYLE_USABLE | SKILL_SLOT_STYLE_DECK_BUILDER_BUTTON, GMSK_PLAYER, 1);
    const uint32_t plain = Slot(SKILL_SLOT_STYLE_USABLE, GMSK_PLAYER, 2);
    auto darkened = [&](uint32_t slot) {
        uint32_t darkener = 0;
        InContext([&] { darkener = FrameGetChild(slot, GM_SKILL_SLOT_CHILD_DARKENER); });
        return darkener != 0;
    };
    // The deck builder tells its agent as the message word, 0 when it closes.
    InContext([&] { FrameBroadcastMsg(UI_MSG_GAME_192, GMSK_HERO, nullptr); });
    EXPECT_TRUE(darkened(button));
    EXPECT_FALSE(darkened(plain));
    InContext([&] { FrameBroadcastMsg(UI_MSG_GAME_192, 0, nullptr); });
    EXPECT_FALSE(darkened(button));
}

TEST_F(GmSkBarTest, ASlotOutOfStepWithTheBarReReadsInsteadOfActing) {
    GmSkWorld().bar[{GMSK_PLAYER, 0}] = {SKB_PLAIN, 0};
    const uint32_t slot = Slot(SKILL_SLOT_STYLE_USABLE, GMSK_PLAYER, 0);
    // Only the scripted bar changes, so the slot still shows SKB_PLAIN.
    GmSkWorld().bar[{GMSK_PLAYER, 0}] = {SKB_OTHER, 0}; // the bar changed; its broadcast has not come yet
    GmSkSpy().clear();
    CLogRecorder log;
    const CharUiSkillWords pending = {{GMSK_PLAYER, SKB_PLAIN, 0, 1}};
    // The broadcast names the skill the slot still shows, so by its own state the slot would take
    // it as meant for itself. Comparing with the bar first is what reveals the mismatch.
    Broadcast(CHAR_UI_SKILL_PENDING, &pending);
    EXPECT_EQ(log.Count(LOG_ERROR, "GmSkillSlotProc: hotkey 0 of agent 5 showed skill 1"), 1u);
    const std::vector<GmSkSpied> skill = Spied(Image(slot), GM_CTL_SKILL_IMAGE_MSG_SET_SKILL);
    // The slot is brought back in step by one re-read, which hands the image the skill now on the
    // hotkey.
    ASSERT_EQ(skill.size(), 1u);
    EXPECT_EQ(skill[0].value, (uintptr_t)SKB_OTHER);
    EXPECT_TRUE(Spied(Image(slot), GM_CTL_SKILL_IMAGE_MSG_SHOW_ACTIVE).size() == 1u); // the refresh's, not the flag
    EXPECT_EQ(Spied(Image(slot), GM_CTL_SKILL_IMAGE_MSG_SHOW_ACTIVE)[0].value, 0u);
}

// ---- The tooltip

TEST_F(GmSkBarTest, TheTooltipLaysItsStatsOutRightToLeftInItsOrder) {
    struct Case {
        unsigned skill;
        std::vector<uint32_t> order; // right to left
    };
    // The numbers are the child codes of the stats. Both rows with figures begin with 6 and 5, the
    // recharge and the activation they have in common, and differ in the costs that follow to the
    // left.
    const Case cases[] = {
        {SKB_ALL_STATS, {6, 5, 1, 9, 4}},
        {SKB_UPKEEP, {6, 5, 3, 7}},
        {SKB_ENDLESS, {}}, // no recharge figure for 0x7FFFFFFF, no costs
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.skill);
        uint32_t tip = 0;
        const TipSkillMsgCreate create = {c.skill, 0, TipSkillMsgCreate::POWER_RANGE, 0, 0};
        InContext([&] {
            tip = FrameCreate(0, 0, 0, GmTipSkillProc, (uintptr_t)&create, nullptr);
            FrameSetRect(tip, {0, 0}, {600, 200});
        });
        RunPass(16);
        InContext([&] {
            // Starts far to the right, so the first stat passes whatever its place; after that
            // each stat is held against its right-hand neighbour.
            float previous = 1e9f;
            unsigned stats = 0;
            // Counting every stat child catches one that the case does not list, which the loop
            // over the expected codes would miss.
            for (uint32_t code = 0; code < TIP_SKILL_CHILD_STAT_TERM; ++code) stats += FrameGetChild(tip, code) != 0;
            EXPECT_EQ(stats, c.order.size());
            for (uint32_t code : c.order) {
                SCOPED_TRACE(code);
                const uint32_t stat = FrameGetChild(tip, code);
                ASSERT_NE(stat, 0u);
                MathVec2 position, size;
                FrameGetGeometry(stat, &position, &size, nullptr, nullptr);
                // The right edge must not pass the left edge of the stat before it, give or take
                // 0.01 for rounding. This checks the order and the lack of overlap at once.
                EXPECT_LT(position.x + size.x, previous + 0.01f);
                EXPECT_GE(size.x, TIP_SKILL_STAT_MIN_WIDTH);
                previous = position.x;
            }
            FrameDestroy(tip);
        });
    }
}

TEST_F(GmSkBarTest, ATooltipWithoutFiguresIsStillAsWideAsItsDescriptionNeedsUpTo200) {
    struct Case {
        const char* what;
        MathVec2 name, desc; // what the two texts measure to when unbounded
        MathVec2 size;
    };
    // Width is the larger of the description, held to 200, and the name plus 2: 500 is cut to 200,
    // 120 stays as it is, and a name of 250 gives 252. Height is 20 + 40 for the two texts and 5
    // more, 65 in each case.
    const Case cases[] = {
        {"a long description wraps at 200", {60, 20}, {500, 40}, {200, 65}},
        {"a short one sets the width", {60, 20}, {120, 40}, {120, 65}},
        {"a wide name wins", {250, 20}, {500, 40}, {252, 65}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint32_t tip = 0;
        // SKB_ENDLESS shows no stats, so the two texts alone decide the size.
        const TipSkillMsgCreate create = {SKB_ENDLESS, 0, TipSkillMsgCreate::POWER_RANGE, 0, 0};
        InContext([&] { tip = FrameCreate(0, 0, 0, GmTipSkillProc, (uintptr_t)&create, nullptr); });
        for (uint32_t code : {(uint32_t)TIP_SKILL_CHILD_NAME, (uint32_t)TIP_SKILL_CHILD_DESCRIPTION}) {
            const MathVec2 natural = code == TIP_SKILL_CHILD_NAME ? c.name : c.desc;
            uint32_t child = 0;
            InContext([&] {
                child = FrameGetChild(tip, code);
                // The extra class lets the test answer the measuring itself, so the result does
                // not depend on fonts or on the text of the skill.
                FrameAddClass(child, FrameTestProc(1), 0);
            });
            On(
                child, FRAME_MSG_MEASURE,
                [natural](const FrameMsgHdr*, uintptr_t msg, void*) {
                    // A width of 0 means no bound. A bound cuts the width but leaves the height
                    // alone, unlike real wrapping, so the expected heights stay plain sums.
                    const FrameMsgMeasure* m = (const FrameMsgMeasure*)msg;
                    *m->result = {m->width > 0 ? std::min(m->width, natural.x) : natural.x, natural.y};
                    return 0;
                },
                1);
        }
        InContext([&] {
            // The frame's insets are taken off the measured size, so the table holds the content
            // alone and does not depend on the border.
            MathRect insets = {};
            FrameGetInsets(&insets, tip);
            MathVec2 size = {};
            FrameMeasure(&size, tip, {0, 0});
            EXPECT_FLOAT_EQ(size.x - insets.x0 - insets.x1, c.size.x);
            EXPECT_FLOAT_EQ(size.y - insets.y0 - insets.y1, c.size.y);
            FrameDestroy(tip);
        });
    }
}

TEST_F(GmSkBarTest, TheTooltipRefreshesOnlyForItsAgentAttributeTitleAndTheFullTextPreference) {
    // Needed only for its attribute, so that the matching cases follow the row and repeat no
    // number.
    const ConstSkillData row = SkbRow(SKB_PLAIN);
    constexpr uint32_t AGENT = TipSkillMsgCreate::POWER_AGENT, RANGE = TipSkillMsgCreate::POWER_RANGE;
    struct Case {
        const char* what;
        unsigned skill;
        uint32_t powerType;
        unsigned msgId;
        CharUiAttribRecord attrib; // the attribute broadcast's record
        uint32_t value;            // the title's or the preference's
        bool refreshed;
    };
    // A tooltip made for an agent follows that agent's attribute and the skill's title; one made
    // for a range belongs to no agent's values and ignores both. The full-text preference changes
    // the wording itself, so even a range tooltip follows it. Title 5 is the one SetUpTestSuite
    // gave SKB_NEW.
    const Case cases[] = {
        {"own agent, the skill's attribute", SKB_PLAIN, AGENT, CHAR_UI_ATTRIB_RECORD,
         {GMSK_PLAYER, {(int32_t)row.attribute, 0, 0, 0, 0}}, 0, true},
        {"another agent", SKB_PLAIN, AGENT, CHAR_UI_ATTRIB_RECORD, {GMSK_OTHER, {(int32_t)row.attribute, 0, 0, 0, 0}},
         0, false},
        {"another attribute", SKB_PLAIN, AGENT, CHAR_UI_ATTRIB_RECORD, {GMSK_PLAYER, {3, 0, 0, 0, 0}}, 0, false},
        {"range: attribute ignored", SKB_PLAIN, RANGE, CHAR_UI_ATTRIB_RECORD,
         {GMSK_PLAYER, {(int32_t)row.attribute, 0, 0, 0, 0}}, 0, false},
        {"the skill's title", SKB_NEW, AGENT, CHAR_UI_TITLE, {}, 5, true},
        {"another title", SKB_NEW, AGENT, CHAR_UI_TITLE, {}, 6, false},
        {"range: title ignored", SKB_NEW, RANGE, CHAR_UI_TITLE, {}, 5, false},
        {"range: full text", SKB_PLAIN, RANGE, PREF_MSG_FLAG, {}, GM_SKILL_PREF_FLAG_FULL_TEXT, true},
        {"range: another preference", SKB_PLAIN, RANGE, PREF_MSG_FLAG, {}, 52, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        uint32_t tip = 0, desc = 0;
        const TipSkillMsgCreate create = {c.skill, 0, c.powerType, GMSK_PLAYER, 0};
        InContext([&] {
            tip = FrameCreate(0, 0, 0, GmTipSkillProc, (uintptr_t)&create, nullptr);
            desc = FrameGetChild(tip, TIP_SKILL_CHILD_DESCRIPTION);
            // The spy goes on after the tooltip is created, so the text set at creation is not
            // taken for a refresh.
            FrameAddClass(desc, GmSkSpyProc, 0);
        });
        GmSkSpy().clear();
        // Each broadcast has its own record type, so the value is wrapped to suit the message. A
        // record of the wrong shape would be misread through the bare address.
        if (c.msgId == PREF_MSG_FLAG) {
            const PrefMsg pref = {c.value, 1};
            Broadcast(PREF_MSG_FLAG, &pref);
        } else if (c.msgId == CHAR_UI_TITLE) {
            const CharUiValue title = {c.value};
            Broadcast(CHAR_UI_TITLE, &title);
        } else {
            Broadcast(c.msgId, &c.attrib);
        }
        // A refresh shows as the description's text being set again, once and no more; a tooltip
        // that is not concerned must leave it untouched.
        EXPECT_EQ(Spied(desc, CTLTEXTML_MSG_SET_TEXT).size(), c.refreshed ? 1u : 0u);
        InContext([&] { FrameDestroy(tip); });
    }
}

} // namespace
