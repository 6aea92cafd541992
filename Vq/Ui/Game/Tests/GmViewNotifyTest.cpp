// GmViewNotifyTest.cpp: the game view's answers to its children's notifications, to a click on the world and
// to drags and drops, over real frames with the modules around the view scripted: an item dropped after
// trade activity asks for 60 s, the drop feedback by kind, the swipe zone's touch, the party frames' limit,
// and the records a notification needs that are missing (one Error line, nothing done).
#include "Vq/Ui/Game/GmViewNotify.h"

#include "Base/Os/Tests/ExeTestSupport.h"
#include "Base/Rtl/StandIn.h"
#include "Base/Rtl/Time.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Controls/DlgMsg.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Engine/Text/Text.h"
#include "Vq/Ui/Game/GmCoreAction.h"
#include "Vq/Ui/Game/GmDialog.h"
#include "Vq/Ui/Game/GmGoldLocal.h"
#include "Vq/Ui/Game/GmHud.h"
#include "Vq/Ui/Game/GmSelectMission.h"
#include "Vq/Ui/Game/GmSplit.h"
#include "Vq/Ui/Game/GmView.h"
#include "Vq/Ui/Game/GmViewUiMsg.h"
#include "Vq/Ui/Game/Party/PtFrame.h"
#include "Vq/Ui/Game/Party/PtObserve.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Pref/Tests/PrefQuietSeams.h"
#include "Vq/Ui/Game/Tests/GmTestWorld.h"
#include "Vq/UiMsg/UiMsg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

namespace {

// What the notify table was asked to do, in order.
std::vector<std::string> s_gmNotifyLog;
// The scripted item module: valid items and their quantities; the gold carried; a bag's contents.
struct GmNotifyItem {
    // Handed to the drop and split prompts as the size of the stack, and used as the quantity when
    // a whole stack is moved.
    uint32_t quantity;
    // Reaches the view through GmCalls' itemFlags, not through the notify table. The value 0x100
    // on item 502 is what makes the drag query answer 0.
    uint32_t flags;
};
// An id missing from the map counts as an item that has gone: itemValid answers false, and the
// quantity and flags read 0. Tests erase an entry to play an item vanishing while a prompt is
// open.
std::map<uint32_t, GmNotifyItem> s_gmNotifyItems;
uint32_t s_gmNotifyGold;
// The two words bagContents writes out: the contents first, then the second count. A bag drag is
// accepted for {4, 0} and refused for {4, 1} and {0, 0}.
uint32_t s_gmNotifyBag[2];
// The visible party window uses one of these places, so a limit of 3 leaves room for two spawned
// frames.
uint32_t s_gmNotifyLimit = 3;
uint32_t s_gmNotifyDeveloper;
uint32_t s_gmNotifyMission;
uint32_t s_gmNotifyViewFlags;
bool s_gmNotifyPartyEntered, s_gmNotifyLeader;
std::u16string s_gmNotifyName;

// Formats one call as a line of text so that a test can compare a whole sequence at once.
// Arguments the format does not name are ignored by snprintf. Every value travels as 32 bits, so
// formats may use %u or %d but no wider or floating conversions.
void GmNotifyTestRecord(const char* format, uint32_t a = 0, uint32_t b = 0, uint32_t c = 0, uint32_t d = 0) {
    char line[96];
    snprintf(line, sizeof(line), format, a, b, c, d);
    s_gmNotifyLog.push_back(line);
}

// Selections and other broadcasts the view makes.
struct GmNotifyHeard {
    // Filled from the first words of a broadcast's record. For UI_MSG_GAME_0B3 these are the flags
    // and the agent id. For the other two messages the first word lands in flags and id stays 0,
    // so a trade request for agent 40 compares as {UI_MSG_AGENT_TRADE, 40, 0}.
    uint32_t msg, flags, id;
    bool operator==(const GmNotifyHeard&) const = default;
};

// Builds a real view over scripted modules. What the view asks of the notify table lands in
// s_gmNotifyLog, what it broadcasts lands in m_heard, and what it asks of the test world lands in
// m_world.calls. The scripted state sits at file scope so that the table's lambdas need no
// capture, which is why SetUp must reset every piece of it.
class GmViewNotifyTest : public FrameTest {
protected:
    // The order matters: the window and the preferences come first, then the world and the call
    // tables, and the view last, so that nothing the view does while being created reaches an
    // unscripted module.
    void SetUp() override {
        FrameTest::SetUp();
        OpenWindow();
        // The dialog chrome and the message box read the preferences.
        PrefResetForTest();
        m_prefSeams = PrefQuietSeams();
        m_prefSeams.localCopyPath = u"GmViewNotifyTestMissing.dat";
        PrefSetSeams(&m_prefSeams);
        InContext([] { PrInitialize(); });
        m_world.agents[1] = {219, 1, 0, 0, 1, {}};
        // Agent 40 plays the character, which a click selects and which refuses dragged objects.
        // Agent 41 plays the gadget that objects can be applied to.
        m_world.agents[40] = {219, 3, 0, 0, 0, {}};
        m_world.agents[41] = {512, 7, 0, 0, 0, {}};
        m_world.Install();
        s_gmNotifyLog.clear();
        // Item 500 is a single item, 501 a stack of three and 502 a single item whose flags forbid
        // dropping.
        s_gmNotifyItems = {{500, {1, 0}}, {501, {3, 0}}, {502, {1, 0x100}}};
        s_gmNotifyGold = 0;
        s_gmNotifyBag[0] = s_gmNotifyBag[1] = 0;
        s_gmNotifyLimit = 3;
        s_gmNotifyDeveloper = 0;
        s_gmNotifyMission = 0;
        s_gmNotifyViewFlags = 0;
        s_gmNotifyPartyEntered = s_gmNotifyLeader = false;
        // The name is kept in a string because itemName hands out a pointer into it. Question
        // formats the same string, so the expected and the shown question are built from one name.
        InContext([] { s_gmNotifyName = TextGet(1000); });
        // Starts from the table in force once the world is installed and replaces one entry, so
        // the other calls keep the world's behaviour.
        GmCalls view = GmCallsGet();
        view.itemFlags = [](uint32_t item) {
            auto it = s_gmNotifyItems.find(item);
            return it == s_gmNotifyItems.end() ? 0u : it->second.flags;
        };
        GmSetCallsForTest(&view);
        // Starts from the default calls, so an entry that is not replaced below still does its
        // real work.
        GmViewNotifyCalls calls = GmViewNotifyDefaultCalls();
        calls.dropItem = [](uint32_t item, uint32_t quantity) { GmNotifyTestRecord("drop %u %u", item, quantity); };
        calls.dropGold = [](uint32_t amount) { GmNotifyTestRecord("gold %u", amount); };
        calls.applyToAgent = [](uint32_t agent, uint32_t value) { GmNotifyTestRecord("apply %u %u", agent, value); };
        calls.itemValid = [](uint32_t item) { return s_gmNotifyItems.count(item) != 0; };
        calls.itemQuantity = [](uint32_t item) {
            auto it = s_gmNotifyItems.find(item);
            return it == s_gmNotifyItems.end() ? 0u : it->second.quantity;
        };
        calls.itemName = [](uint32_t) { return (const wchar*)s_gmNotifyName.c_str(); };
        calls.bagContents = [](uint32_t, uint32_t* contents, uint32_t* second) {
            *contents = s_gmNotifyBag[0];
            *second = s_gmNotifyBag[1];
        };
        calls.goldCarried = [] { return s_gmNotifyGold; };
        calls.itemRequest = [](uint32_t message) { GmNotifyTestRecord("item %u", message); };
        calls.itemMove = [](uint32_t item, uint32_t quantity, uint32_t bag, uint32_t slot) {
            GmNotifyTestRecord("move %u %u %u %u", item, quantity, bag, slot);
        };
        calls.itemUseOnAgent = [](uint32_t item, uint32_t agent) { GmNotifyTestRecord("use %u %u", item, agent); };
        // The first argument is left out of the line; only the item, bag and slot are recorded.
        calls.splitItem = [](uint32_t, uint32_t item, uint32_t bag, uint32_t slot) {
            GmNotifyTestRecord("split %u %u %u", item, bag, slot);
        };
        calls.partyLimit = [] { return s_gmNotifyLimit; };
        calls.isDeveloper = [] { return s_gmNotifyDeveloper; };
        calls.mission = [] { return s_gmNotifyMission; };
        calls.partyFlag40 = [] { return s_gmNotifyPartyEntered; };
        calls.partyLeader = [] { return s_gmNotifyLeader; };
        calls.avViewFlags = [](uint32_t) { return s_gmNotifyViewFlags; };
        // Records just the sign of each coordinate, so the expected line does not depend on the
        // exact projected point. A click at (0.75, -0.25) gives "walk 1 0".
        calls.walkClick = [](MathVec2 p) { GmNotifyTestRecord("walk %u %u", p.x > 0, p.y > 0); };
        calls.walkButtonUp = [] { GmNotifyTestRecord("walkButtonUp"); };
        calls.walkSetButtons = [](uint32_t state, bool) { GmNotifyTestRecord("walkButtons %u", state); };
        // The stick is cut to whole numbers, so any deflection below 1 also reads as 0.
        calls.walkSetStick = [](MathVec2 s) { GmNotifyTestRecord("stick %d %d", (uint32_t)(int)s.x, (uint32_t)(int)s.y); };
        calls.camNoteHint = [] { GmNotifyTestRecord("camHint"); };
        calls.interact = [](uint32_t agent, uint32_t alt, uint32_t flags) {
            GmNotifyTestRecord("interact %u %u %u", agent, alt, flags);
        };
        calls.keyDown = [](uint32_t, uint32_t key) { GmNotifyTestRecord("key %u", key); };
        calls.postQuit = [] { GmNotifyTestRecord("quit"); };
        GmViewNotifySetCallsForTest(&calls);
        // The item prompts read their stacks from the same scripted items.
        GmGoldCalls gold = GmGoldDefaultCalls();
        // Sharing the lambda keeps the prompt's maximum and the view's own quantity in step: Max
        // on item 501 gives 3 in both.
        gold.quantity = calls.itemQuantity;
        GmGoldSetCallsForTest(&gold);
        // The activity stamp lives outside the fixture, so without this reset a stamp left by one
        // test could make a later one ask before dropping.
        InContext([] { GmViewTradeSetActivity(0); });
        MakeView();
    }
    // The view goes first, while the scripted calls still answer whatever its destruction asks.
    // The preferences are reset before their seams are taken away, and m_prefSeams outlives both
    // steps because it is a member.
    void TearDown() override {
        if (m_view) InContext([&] { FrameDestroy(m_view); });
        GmViewNotifySetCallsForTest(nullptr);
        GmGoldSetCallsForTest(nullptr);
        GmTestWorld::Uninstall();
        FrameTest::TearDown();
        PrefResetForTest();
        PrefSetSeams(nullptr);
    }
    // Creates the view and a separate listener for its broadcasts, then lets one frame run. Called
    // again by the click test after it destroys the view, in order to build one under a changed
    // preference.
    void MakeView() {
        InContext([&] {
            m_view = FrameCreate(0, 0, 6, GmViewProc, 0, nullptr);
            FrameSetRect(m_view, {0, 0}, {1024, 768});
            m_listener = Create();
            FrameSubscribeMsg(m_listener, UI_MSG_GAME_0B3);
            FrameSubscribeMsg(m_listener, UI_MSG_AGENT_TRADE);
            FrameSubscribeMsg(m_listener, UI_MSG_TRAVEL_OWN_MISSION);
        });
        // The handler captures msg by value, because it runs long after the loop has moved on to
        // the next message.
        for (uint32_t msg : {UI_MSG_GAME_0B3, UI_MSG_AGENT_TRADE, UI_MSG_TRAVEL_OWN_MISSION})
            On(m_listener, msg, [this, msg](const FrameMsgHdr*, uintptr_t record, void*) {
                // The record is read as plain 32-bit words. A broadcast without a record is noted
                // with zeros, as leaving observation shows.
                const uint32_t* words = (const uint32_t*)record;
                m_heard.push_back({msg, words ? words[0] : 0u, words && msg == UI_MSG_GAME_0B3 ? words[1] : 0u});
                return 0;
            });
        // One frame lets the creation work settle. Clearing both logs afterwards means a test sees
        // only what it caused itself.
        RunPass(16);
        s_gmNotifyLog.clear();
        LogClear();
    }
    // A recording frame of code under the view in place of the HUD's.
    uint32_t RecordingChild(uint32_t code) {
        // The view finds its children by code, so the real child has to go before another can
        // stand under the same code and receive its messages.
        InContext([&] {
            if (const uint32_t old = FrameGetChild(m_view, code)) FrameDestroy(old);
        });
        return Create(m_view, 0, code);
    }
    // The view's child of code (made as a recording frame when the HUD has none).
    uint32_t Child(uint32_t code) {
        // Prefers the child that is already there, so handlers a test attached to it beforehand
        // still answer when Notify uses the same code.
        uint32_t child = 0;
        InContext([&] { child = FrameGetChild(m_view, code); });
        return child ? child : Create(m_view, 0, code);
    }
    // The notification is sent from a child with the given code, because the view chooses its
    // answer by the pair of child code and notification id. A code without a child gets a bare
    // recording frame, which answers none of the view's questions unless a test has given it
    // handlers.
    void Notify(uint32_t code, unsigned id, uintptr_t wparam = 0, uintptr_t lparam = 0) {
        const uint32_t child = Child(code);
        InContext([&] { FrameNotify(child, id, wparam, lparam); });
    }
    // The preset -7 is not an answer any case expects from the view, so getting it back means the
    // view left the result untouched. That is a different outcome from writing 0, which refuses
    // the drag.
    int32_t Feedback(uint32_t kind, const GmDragSource* source, int32_t preset = -7) {
        int32_t result = preset;
        FrameMsgDrag drag = {0.25f, -0.5f, kind, source, 0, &result, 0, 0};
        InContext([&] { FrameMsgSend(FrameArg(m_view), FRAME_MSG_DRAG_QUERY, (uintptr_t)&drag, nullptr); });
        return result;
    }
    // Sends the drop alone, without the drag query that would normally come before it, so the drop
    // handler has to check the kind and the source for itself. The point is the same (0.25, -0.5)
    // that the compass part expects.
    void Drop(uint32_t kind, const GmDragSource* source) {
        int32_t accept = 1;
        FrameMsgDrag drag = {0.25f, -0.5f, kind, source, 0, &accept, 0, 0};
        InContext([&] { FrameMsgSend(FrameArg(m_view), FRAME_MSG_DROP, (uintptr_t)&drag, nullptr); });
    }
    // Calls the view's click handler directly instead of sending a mouse message. The buttons are
    // a bit mask: 1 is a single button and 7 is three held together.
    void Click(float x, float y, uint32_t flags = 0, uint32_t buttons = 1) {
        FrameMsgMouse mouse = {};
        mouse.flags = flags;
        mouse.x = x;
        mouse.y = y;
        mouse.buttonState = buttons;
        InContext([&] { GmViewWorldClick(m_view, mouse); });
    }
    // Unlike Child this creates nothing, so a result of 0 proves that the view has no such dialog
    // or frame.
    uint32_t ViewChild(uint32_t code) {
        uint32_t child = 0;
        InContext([&] { child = FrameGetChild(m_view, code); });
        return child;
    }
    // Reads the text in its coded form, before it becomes display text, so it can be compared with
    // Question without depending on a language. A box without text gives an empty string.
    std::u16string BoxText(uint32_t box) {
        TArray<wchar> coded;
        InContext([&] { CtlTextMlGetCodedText(CtlViewGetPage(FrameGetChild(box, DLG_MSG_TEXT)), &coded); });
        return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
    }
    std::u16string Question(uint32_t text) {
        std::u16string coded;
        InContext([&] { coded = TextFormat(text, TEXT_PARAM_SEGMENT1, s_gmNotifyName.c_str()); });
        return coded;
    }

    GmTestWorld m_world;
    PrefSeams m_prefSeams; // Why a member: the store keeps a pointer to its seams
    uint32_t m_view = 0, m_listener = 0;
    std::vector<GmNotifyHeard> m_heard;
};

TEST_F(GmViewNotifyTest, AnItemDroppedSoonAfterTradeAsksForSixtySecondsThenDropsAtOnce) {
    // No trade activity yet: the single item drops at once.
    InContext([&] { GmViewDropItem(m_view, 500); });
    EXPECT_EQ(s_gmNotifyLog, std::vector<std::string>{"drop 500 1"});

    // The trade window's activity (its notification 7) reaches the view through the dialogs' row.
    s_gmNotifyLog.clear();
    // An ASSERT inside a lambda leaves only the lambda, so the test itself would carry on after a
    // failure here.
    InContext([&] {
        const uint32_t window = GmViewDialogShow(m_view, GM_DIALOG_TRADE, true, 0);
        ASSERT_NE(window, 0u);
        FrameNotify(window, 7, 0, 0);
        EXPECT_EQ(GmViewTradeGetActivity(), TimeGetMs());
        // Closed again so that the question below comes from the age of the activity and not from
        // an open trade window.
        GmViewDialogShow(m_view, GM_DIALOG_TRADE, false, 0);
    });
    // The activity is now 59000 ms old, still inside the 60000 ms window. The further 1000 ms
    // below brings it to 60000, which already counts as old enough to drop without a question.
    RunPass(59000);
    InContext([&] { GmViewDropItem(m_view, 500); });
    EXPECT_TRUE(s_gmNotifyLog.empty()) << "a question, no drop";
    const uint32_t question = ViewChild(GM_NOTIFY_CHILD_DROP_QUESTION);
    ASSERT_NE(question, 0u);
    EXPECT_EQ(BoxText(question), Question(1112));
    // The box carries the item id as its user data, and Yes works from that, not from a variable
    // of the view.
    InContext([&] { EXPECT_EQ(FrameGetUserData(question), 500u); });
    // Yes drops one of the item the question holds.
    InContext([&] { FrameNotify(question, DLG_MSG_RESULT_YES, 0, 0); });
    EXPECT_EQ(s_gmNotifyLog, std::vector<std::string>{"drop 500 1"});

    // A minute after the activity it drops without asking.
    s_gmNotifyLog.clear();
    RunPass(1000);
    InContext([&] { GmViewDropItem(m_view, 500); });
    EXPECT_EQ(s_gmNotifyLog, std::vector<std::string>{"drop 500 1"});

    // An open trade window that holds an offer asks with text 1111, however old the activity.
    s_gmNotifyLog.clear();
    // Stands in for the trade window under the code the dialogs use. Answering 1 to message 86
    // says that it holds an offer.
    const uint32_t trade = Create(m_view, 0, GM_DIALOG_CHILD_FIRST + GM_DIALOG_TRADE);
    On(trade, 86, [](const FrameMsgHdr*, uintptr_t, void* result) {
        *(uint32_t*)result = 1;
        return 0;
    });
    InContext([&] { GmViewDropItem(m_view, 500); });
    EXPECT_TRUE(s_gmNotifyLog.empty());
    EXPECT_EQ(BoxText(ViewChild(GM_NOTIFY_CHILD_DROP_QUESTION)), Question(1111));
}

TEST_F(GmViewNotifyTest, AStackAsksForTheAmountAndAnOutpostDropsNothing) {
    // The item prompt over the stack of three: Max, then OK drops the three.
    InContext([&] { GmViewDropItem(m_view, 501); });
    const uint32_t amount = ViewChild(GM_NOTIFY_CHILD_DROP_AMOUNT);
    ASSERT_NE(amount, 0u);
    EXPECT_TRUE(s_gmNotifyLog.empty());
    InContext([&] {
        CtlBtnClick(FrameGetChild(amount, GM_ITEM_SPLIT_CHILD_MAX));
        CtlBtnClick(FrameGetChild(amount, GM_ITEM_SPLIT_CHILD_OK));
    });
    // The 3 is the prompt's amount after Max, taken from the scripted quantity of item 501.
    EXPECT_EQ(s_gmNotifyLog, std::vector<std::string>{"drop 501 3"});
    EXPECT_EQ(ViewChild(GM_NOTIFY_CHILD_DROP_AMOUNT), 0u) << "the prompt goes on OK";

    // In an outpost the prompt's amount drops nothing.
    s_gmNotifyLog.clear();
    // Map kind 0 is the outpost and 1 the explorable map. The prompt still opens there; the
    // refusal comes only when OK delivers the amount.
    m_world.mapKind = 0;
    InContext([&] { GmViewDropItem(m_view, 501); });
    const uint32_t again = ViewChild(GM_NOTIFY_CHILD_DROP_AMOUNT);
    ASSERT_NE(again, 0u);
    InContext([&] { CtlBtnClick(FrameGetChild(again, GM_ITEM_SPLIT_CHILD_OK)); });
    EXPECT_TRUE(s_gmNotifyLog.empty());

    CLogRecorder log;
    InContext([&] { GmViewDropItem(m_view, 999); });
    EXPECT_EQ(log.Count(LOG_ERROR, "GmViewDropItem"), 1u) << "an item that went is logged, nothing asked";
    EXPECT_TRUE(s_gmNotifyLog.empty());
}

TEST_F(GmViewNotifyTest, ASplitMovesThePromptsAmountToTheTargetItWasGiven) {
    uint32_t prompt = 0;
    // Bag 3 and slot 4 are given when the prompt opens and have to be kept until OK. In the
    // expected "move 501 3 3 4" the first 3 is the quantity and the second the bag.
    InContext([&] { prompt = GmViewSplitItem(m_view, 501, 3, 4); });
    ASSERT_NE(prompt, 0u);
    EXPECT_EQ(ViewChild(GM_NOTIFY_CHILD_SPLIT_AMOUNT), prompt);
    InContext([&] {
        CtlBtnClick(FrameGetChild(prompt, GM_ITEM_SPLIT_CHILD_MAX));
        CtlBtnClick(FrameGetChild(prompt, GM_ITEM_SPLIT_CHILD_OK));
    });
    EXPECT_EQ(s_gmNotifyLog, std::vector<std::string>{"move 501 3 3 4"});

    // An item gone by the time OK is pressed moves nothing.
    s_gmNotifyLog.clear();
    InContext([&] { prompt = GmViewSplitItem(m_view, 501, 5, 6); });
    ASSERT_NE(prompt, 0u);
    // Removing the item while the prompt is open shows that it is checked again on OK and not just
    // when the prompt was made.
    s_gmNotifyItems.erase(501);
    InContext([&] { CtlBtnClick(FrameGetChild(prompt, GM_ITEM_SPLIT_CHILD_OK)); });
    EXPECT_TRUE(s_gmNotifyLog.empty());
}

TEST_F(GmViewNotifyTest, TheDropFeedbackByKind) {
    const GmDragSource item = {GM_DRAG_SOURCE_ITEM, 500, 0}, noDrop = {GM_DRAG_SOURCE_ITEM, 502, 0};
    // The third field is the source's word 8. Any drag of kind 8 in an outpost is accepted with it
    // at 0 and left unanswered with it at 8.
    const GmDragSource word8 = {GM_DRAG_SOURCE_ITEM, 0, 8}, object = {GM_DRAG_SOURCE_AGENT_OBJECT, 9, 0};
    struct Case {
        const char* name;
        uint32_t kind;
        const GmDragSource* source;
        uint32_t mapKind;
        bool cutscene;
        uint32_t bag[2];
        uint32_t picked, viewFlags;
        // Zero refuses the drag and a positive value is the feedback to show. -7 is Feedback's
        // preset, so it marks a case where the view writes no answer.
        int32_t result; // -7: left unchanged
    };
    // An object needs both a gadget and bit 4 of its view flags: agent 41 with flags 4 gives 15,
    // 41 with flags 0 gives 0, and character 40 gives 0 even with flags 4. With nothing picked the
    // answer stays unwritten. Kind 7 is accepted even in an outpost during a cut-scene, where gold
    // is refused in either.
    const Case cases[] = {
        {"compass", 0, nullptr, 1, false, {}, 0, 0, 1},
        {"gold in an explorable map", 3, &item, 1, false, {}, 0, 0, 5},
        {"gold in an outpost", 3, &item, 0, false, {}, 0, 0, 0},
        {"gold in a cut-scene", 3, &item, 1, true, {}, 0, 0, 0},
        {"an item", 5, &item, 1, false, {}, 0, 0, 5},
        {"an item that may not be dropped", 5, &noDrop, 1, false, {}, 0, 0, 0},
        {"an item without a source", 5, nullptr, 1, false, {}, 0, 0, 0},
        {"a bag with contents", 6, &item, 1, false, {4, 0}, 0, 0, 5},
        {"a bag with a second count", 6, &item, 1, false, {4, 1}, 0, 0, 0},
        {"an empty bag", 6, &item, 1, false, {0, 0}, 0, 0, 0},
        {"kind 7", 7, nullptr, 0, true, {}, 0, 0, 5},
        {"kind 8 in an outpost", 8, &item, 0, false, {}, 0, 0, 5},
        {"kind 8 elsewhere", 8, &item, 1, false, {}, 0, 0, -7},
        {"kind 8 from a source of word 8", 8, &word8, 0, false, {}, 0, 0, -7},
        {"a start-menu entry", 9, nullptr, 1, false, {}, 0, 0, 9},
        {"a start-menu button", 10, nullptr, 1, false, {}, 0, 0, 10},
        {"an object over a gadget that takes it", 15, &object, 1, false, {}, 41, 4, 15},
        {"an object over a gadget that does not", 15, &object, 1, false, {}, 41, 0, 0},
        {"an object over a character", 15, &object, 1, false, {}, 40, 4, 0},
        {"an object over nothing", 15, &object, 1, false, {}, 0, 4, -7},
        {"an unknown kind", 42, nullptr, 1, false, {}, 0, 0, 0},
    };
    // Each round sets every scripted value the cases vary, so the order of the rows does not
    // affect their results.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_world.mapKind = c.mapKind;
        m_world.cutscene = c.cutscene;
        m_world.picked = c.picked;
        s_gmNotifyBag[0] = c.bag[0];
        s_gmNotifyBag[1] = c.bag[1];
        s_gmNotifyViewFlags = c.viewFlags;
        EXPECT_EQ(Feedback(c.kind, c.source), c.result);
    }
    // An object dragged over the view marks it hovered by a drag, at the drag's point.
    EXPECT_TRUE(GmViewGetFlags() & GM_VIEW_FLAG_DRAG_HOVER);
    // These flags were set by the object rows and are still up after the unknown kind that
    // followed.
    EXPECT_TRUE(GmViewGetFlags() & GM_VIEW_FLAG_POINTER_OVER);
    EXPECT_TRUE(GmViewGetFlags() & GM_VIEW_FLAG_MOUSE_MOVED);
}

TEST_F(GmViewNotifyTest, DropsOfGoldItemsAndObjects) {
    const GmDragSource gold = {GM_DRAG_SOURCE_ITEM, 0, 0}, item = {GM_DRAG_SOURCE_ITEM, 500, 0};
    const GmDragSource object = {GM_DRAG_SOURCE_AGENT_OBJECT, 9, 0}, wrongSource = {GM_DRAG_SOURCE_AGENT_OBJECT, 500, 0};
    // One gold or none: dropped at once; more: the amount dialog, whose amount is dropped.
    s_gmNotifyGold = 1;
    // With one gold carried there is nothing to choose, so "gold 1" is logged and no dialog
    // appears. With 250 the dialog opens and nothing is logged until it reports an amount.
    Drop(GM_DRAG_KIND_GOLD, &gold);
    EXPECT_EQ(ViewChild(GM_NOTIFY_CHILD_GOLD_AMOUNT), 0u);
    s_gmNotifyGold = 250;
    Drop(GM_DRAG_KIND_GOLD, &gold);
    EXPECT_NE(ViewChild(GM_NOTIFY_CHILD_GOLD_AMOUNT), 0u);
    // Plays the dialog's confirmation: notification 7 carries the chosen amount, 120 of the 250
    // carried.
    Notify(GM_NOTIFY_CHILD_GOLD_AMOUNT, 7, 120);
    Drop(GM_DRAG_KIND_ITEM, &item);
    Drop(GM_DRAG_KIND_ITEM, &wrongSource); // an item needs an item source
    m_world.picked = 41;
    Drop(GM_DRAG_KIND_AGENT_OBJECT, &object);
    m_world.picked = 0;
    Drop(GM_DRAG_KIND_AGENT_OBJECT, &object); // nothing under the cursor
    // The second object drop and the item drop with an object source add no line, which comparing
    // the whole log proves.
    EXPECT_EQ(s_gmNotifyLog, (std::vector<std::string>{"gold 1", "gold 120", "drop 500 1", "apply 41 9"}));

    // The compass hears the drop as the screen point under it (-1..1, as the view hears it), where it plants its
    // flag.
    const uint32_t compass = RecordingChild(GM_HUD_COMPASS);
    bool heard = false;
    MathVec2 point = {0, 0};
    const MathVec2 expected = {0.25f, -0.5f};
    On(compass, 85, [&](const FrameMsgHdr*, uintptr_t msg, void*) {
        heard = true;
        // The point is copied out while the handler runs, since the message's pointer is not kept
        // for later.
        point = *(const MathVec2*)msg;
        return 0;
    });
    Drop(GM_DRAG_KIND_COMPASS, nullptr);
    EXPECT_TRUE(heard);
    EXPECT_FLOAT_EQ(point.x, expected.x);
    EXPECT_FLOAT_EQ(point.y, expected.y);
}

TEST_F(GmViewNotifyTest, AWorldClickSelectsWalksOrOnlyClosesTheTransientDialogs) {
    struct Case {
        const char* name;
        float x;
        uint32_t flags, buttons, picked, observer, mission, developer;
        // The exact broadcasts expected. A selection has flags 2, and a double click adds 1 to
        // make 3.
        std::vector<GmNotifyHeard> heard;
        std::vector<std::string> log;
        bool closesDialogs;
    };
    const float inf = INFINITY;
    // The rows show the order of the checks. A point that is not finite stops everything, even the
    // closing of dialogs. Every other row closes them, including those where observing, mission
    // 467 or a click coming from the gamepad prevents any selection or walk.
    const std::vector<Case> cases = {
        {"an agent", -0.4f, 0, 1, 40, 0, 0, 0, {{UI_MSG_GAME_0B3, 2, 40}}, {}, true},
        {"a double click", -0.4f, FRAME_MOUSE_DOUBLE_CLICK, 1, 40, 0, 0, 0, {{UI_MSG_GAME_0B3, 3, 40}}, {}, true},
        {"the ground", 0.75f, 0, 1, 0, 0, 0, 0, {}, {"camHint", "walk 1 0"}, true},
        {"the ground observing", 0.75f, 0, 1, 0, 1, 0, 0, {}, {}, true},
        {"the ground of mission 467", 0.75f, 0, 1, 0, 0, 467, 0, {}, {}, true},
        {"flag 0x2", -0.4f, FRAME_MOUSE_FROM_GAMEPAD, 1, 40, 0, 0, 0, {}, {}, true},
        {"an infinite point", inf, 0, 1, 40, 0, 0, 0, {}, {}, false},
        {"three buttons of a developer", -0.4f, 0, 7, 40, 0, 0, 1, {}, {}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_world.picked = c.picked;
        m_world.observer = c.observer;
        s_gmNotifyMission = c.mission;
        s_gmNotifyDeveloper = c.developer;
        m_heard.clear();
        s_gmNotifyLog.clear();
        m_world.calls.clear();
        uint32_t npc = 0;
        // An open NPC dialog is the probe for the closing of transient dialogs. It is shown anew
        // for each row because most clicks take it away.
        InContext([&] { npc = GmViewDialogShow(m_view, GM_DIALOG_NPC_INTERACT, true, 0); });
        ASSERT_NE(npc, 0u);
        Click(c.x, -0.25f, c.flags, c.buttons);
        EXPECT_EQ(m_heard, c.heard);
        EXPECT_EQ(s_gmNotifyLog, c.log);
        EXPECT_EQ(ViewChild(GM_DIALOG_CHILD_FIRST + GM_DIALOG_NPC_INTERACT) == 0, c.closesDialogs);
        // Three buttons held by a developer turn the camera to the picked agent, which shows up in
        // the world's calls and replaces the selection.
        if (c.developer) {
            EXPECT_EQ(m_world.calls, std::vector<std::string>{"camAgent 40"});
        }
    }
    // The click move preference off: the ground is not walked to.
    InContext([&] { FrameDestroy(m_view); });
    m_world.prefs[23] = 0;
    m_world.observer = 0;
    s_gmNotifyMission = 0;
    MakeView();
    m_world.picked = 0;
    Click(0.75f, -0.25f);
    EXPECT_TRUE(s_gmNotifyLog.empty());
}

TEST_F(GmViewNotifyTest, TheSwipeZoneTracksOneTouchAndATapClicksTheWorld) {
    // Each touch is a finger id and a point. Fingers 2 and 3 differ in id, which is what the
    // tracking goes by.
    const GmSwipeTouch down = {2, {100, 100}}, moved = {2, {110, 95}}, other = {3, {0, 0}};
    m_world.picked = 40;
    Notify(GM_HUD_SWIPE_ZONE, 8, 0, (uintptr_t)&down);
    EXPECT_TRUE(m_heard.empty() && s_gmNotifyLog.empty()) << "a tap without a tracked touch does nothing";
    EXPECT_EQ(GmViewSwipeTouch(), -1);

    // Notification 7 begins tracking and holds on to finger 2; the later one from finger 3 does
    // not replace it.
    Notify(GM_HUD_SWIPE_ZONE, 7, 0, (uintptr_t)&down);
    Notify(GM_HUD_SWIPE_ZONE, 7, 0, (uintptr_t)&other); // a second finger is not tracked
    EXPECT_EQ(GmViewSwipeTouch(), 2);
    m_world.calls.clear();
    Notify(GM_HUD_SWIPE_ZONE, 9);
    Notify(GM_HUD_SWIPE_ZONE, 10, 0, (uintptr_t)&moved);
    Notify(GM_HUD_SWIPE_ZONE, 10, 0, (uintptr_t)&other);
    // Three notifications lead to two calls: the move of finger 3 turns nothing because finger 2
    // is the tracked one.
    EXPECT_EQ(m_world.calls, (std::vector<std::string>{"mode 5 on", "look 4"}));
    // The tap ends the tracking, selects the agent under it with flags 2 like a single mouse
    // click, and lets go of the walk buttons.
    Notify(GM_HUD_SWIPE_ZONE, 8, 0, (uintptr_t)&moved);
    EXPECT_EQ(m_heard, (std::vector<GmNotifyHeard>{{UI_MSG_GAME_0B3, 2, 40}}));
    EXPECT_EQ(s_gmNotifyLog, (std::vector<std::string>{"walkButtonUp", "walkButtons 0"}));
    EXPECT_EQ(GmViewSwipeTouch(), -1);

    // A lost touch is forgotten.
    Notify(GM_HUD_SWIPE_ZONE, 7, 0, (uintptr_t)&down);
    // The loss is reported without a touch record, so whatever finger was tracked is dropped.
    Notify(GM_HUD_SWIPE_ZONE, 11);
    EXPECT_EQ(GmViewSwipeTouch(), -1);
}

TEST_F(GmViewNotifyTest, PartyFramesAreDraggedOutUpToTheMissionsLimit) {
    const MathRect rect = {10, 20, 210, 120};
    const uint32_t party = Child(GM_HUD_PARTY);
    // A spawned frame takes over the party window's minimum size, which the check for 150 below
    // relies on.
    InContext([&] { FrameSetMinSize(party, {150, 90}); });
    s_gmNotifyLimit = 3; // the visible party window counts as one
    Notify(GM_HUD_PARTY, 8, 77, (uintptr_t)&rect);
    Notify(GM_HUD_PARTY, 8, 78, (uintptr_t)&rect);
    // Two spawned frames and the party window make three, so the next request reaches the limit.
    EXPECT_EQ(GmViewSpawnedPartyCount(), 2u);
    Notify(GM_HUD_PARTY, 8, 79, (uintptr_t)&rect);
    EXPECT_EQ(GmViewSpawnedPartyCount(), 2u) << "at the limit no frame is spawned";
    RunPass(16); // the layout places them
    InContext([&] {
        const uint32_t spawned = FrameGetChild(m_view, GM_HUD_SPAWNED_PARTY);
        ASSERT_NE(spawned, 0u);
        FrameIntSize minimum;
        FrameGetMinSize(&minimum, spawned);
        EXPECT_EQ(minimum.x, 150);
        MathVec2 position, size;
        FrameGetGeometry(spawned, &position, &size, nullptr, nullptr);
        // The rectangle runs from x 10 to 210, so its middle is (10 + 210) / 2 = 110. Comparing
        // centres keeps the check independent of the width the layout gives the frame.
        EXPECT_FLOAT_EQ(position.x + size.x * 0.5f, 110) << "centred on the data's rectangle";
        // Closing a spawned frame makes room for another.
        FrameDestroy(spawned);
    });
    EXPECT_EQ(GmViewSpawnedPartyCount(), 1u);
    Notify(GM_HUD_PARTY, 8, 80, (uintptr_t)&rect);
    EXPECT_EQ(GmViewSpawnedPartyCount(), 2u);

    // The mission selection opens from the party window; a spawned frame asking for it is logged and dropped.
    TArray<uint32_t> missions, foes;
    // Holds pointers to the arrays, so the entries added further down are seen through the same
    // record.
    const PartyMissionChoices choices = {&missions, &foes};
    Notify(GM_HUD_PARTY, 9, (uintptr_t)&choices); // nothing to choose from: no dialog
    EXPECT_EQ(ViewChild(GM_DIALOG_CHILD_FIRST + GM_DIALOG_SELECT_MISSION), 0u);
    missions.Add(1);
    for (uint32_t word : {5u, 838u, 839u}) foes.Add(word);
    Notify(GM_HUD_PARTY, 9, (uintptr_t)&choices);
    EXPECT_NE(ViewChild(GM_DIALOG_CHILD_FIRST + GM_DIALOG_SELECT_MISSION), 0u);
    {
        CLogRecorder log;
        // The 5 is not a pointer to mission choices. The view must turn the notification away by
        // its sender before reading the record.
        InContext([&] { FrameNotify(FrameGetChild(m_view, GM_HUD_SPAWNED_PARTY), 9, 5, 0); });
        EXPECT_EQ(log.Count(LOG_ERROR, "GmViewChildNotify"), 1u);
    }

    // Observing, closing the party window hides it; flag preference 36 goes off only with no spawned frame.
    m_world.observer = 1;
    // Switched on first so that the view turning it off can be observed.
    InContext([] { PrSetFlag(36, 1); });
    Notify(GM_HUD_PARTY, 7);
    EXPECT_EQ(GmViewGetShowMask(GM_HUD_PARTY) & 1, 1);
    InContext([&] { EXPECT_EQ(PrGetFlag(36), 1u); });
    // Spawned frames share one code, so the lookup is repeated until it finds none.
    InContext([&] {
        while (const uint32_t spawned = FrameGetChild(m_view, GM_HUD_SPAWNED_PARTY)) FrameDestroy(spawned);
    });
    EXPECT_EQ(GmViewSpawnedPartyCount(), 0u);
    Notify(GM_HUD_PARTY, 7);
    InContext([&] { EXPECT_EQ(PrGetFlag(36), 0u); });
}

TEST_F(GmViewNotifyTest, ADraggedOutPartyOpensAPartyWindowShowingThatParty) {
    // An observer of a match of three parties (tokens 40-42 for parties 5, 6 and 9).
    m_world.observer = 1;
    m_world.partyCalls.teamTokens = [](TArray<uint32_t>* tokens) {
        for (uint32_t token : {40u, 41u, 42u}) tokens->Add(token);
    };
    // Token 40 is party 5, 41 is party 6 and anything else is party 9.
    m_world.partyCalls.findTeam = [](uint32_t token) { return token == 40 ? 5u : token == 41 ? 6u : 9u; };
    m_world.partyCalls.teamName = [](uint32_t party) -> const wchar* {
        // Static because the caller gets a pointer into the string, which has to stay valid after
        // the return. Each call overwrites the previous name, and the single character only works
        // for parties 0 to 9.
        static std::u16string name;
        name = u"Team " + std::u16string(1, (char16_t)(u'0' + party));
        return name.c_str();
    };
    // The party calls were changed after SetUp had installed the world, so the table is set again.
    PtSetCallsForTest(&m_world.partyCalls);
    s_gmNotifyLimit = 3;
    // The observe panel's menu record: the rectangle of party 6's button in the window, and the party.
    const PtObserveRecord record = {{10, 20, 60, 44}, 6};
    // The first parameter points to the whole record and the second to the rectangle inside it, so
    // the view can place the frame and also learn which party was dragged.
    Notify(GM_HUD_PARTY, 8, (uintptr_t)&record, (uintptr_t)&record.rect);
    ASSERT_EQ(GmViewSpawnedPartyCount(), 1u);
    RunPass(16);
    InContext([&] {
        const uint32_t spawned = FrameGetChild(m_view, GM_HUD_SPAWNED_PARTY);
        ASSERT_NE(spawned, 0u);
        const uint32_t observe = FrameGetChild(spawned, PT_FRAME_CHILD_OBSERVE);
        ASSERT_NE(observe, 0u);
        // Party 6 is the second of the match, so a window that fell back to the first party would
        // show 5 and fail here.
        EXPECT_EQ(FrameGetUserData(observe), 6u) << "the record's party, not the match's first";
        const wchar* title = nullptr;
        FrameSendMsg(spawned, 120, 0, &title);
        ASSERT_NE(title, nullptr);
        EXPECT_EQ(std::u16string(title), u"Team 6");
    });
}

TEST_F(GmViewNotifyTest, TheMessageBoxOpensThePartyBattleForALeaderOfAnEnteredParty) {
    const uint32_t status = RecordingChild(GM_HUD_MISSION_STATUS);
    const uint32_t answerer = Create(m_view);
    unsigned opened = 0;
    // The view asks the mission status with message 87 which frame to tell, and then sends that
    // frame message 85.
    On(status, 87, [&](const FrameMsgHdr*, uintptr_t, void* result) {
        *(uint32_t*)result = answerer;
        return 0;
    });
    On(answerer, 85, [&](const FrameMsgHdr*, uintptr_t msg, void*) {
        // Counts only messages whose value is 1, so any other value would leave the count short.
        opened += msg == 1;
        return 0;
    });
    const uint32_t battle = GM_DIALOG_CHILD_FIRST + 27;
    Notify(6, 7); // the party has not entered: nothing
    EXPECT_EQ(ViewChild(battle), 0u);
    s_gmNotifyPartyEntered = true;
    Notify(6, 7); // entered, not the leader: only the status's frame hears it
    EXPECT_EQ(ViewChild(battle), 0u);
    // The status's frame hears each press once the party has entered, leader or not, so the count
    // is 1 here and 2 after the leader's press. Only the leader also gets the dialog.
    EXPECT_EQ(opened, 1u);
    s_gmNotifyLeader = true;
    Notify(6, 7);
    EXPECT_NE(ViewChild(battle), 0u);
    EXPECT_EQ(opened, 2u);
}

TEST_F(GmViewNotifyTest, NotificationRowsAndTheRecordsTheyNeed) {
    const uint32_t target = 40;
    m_world.autoTarget = target;
    // Notifiers that answer the view's questions.
    const uint32_t splitDialog = Child(GM_NOTIFY_CHILD_SPLIT_AMOUNT);
    On(splitDialog, GM_NOTIFY_MSG_SPLIT_TARGET, [](const FrameMsgHdr*, uintptr_t, void* result) {
        *(GmBagSlot*)result = {3, 4};
        return 0;
    });
    const uint32_t move = Child(88);
    On(move, GM_NOTIFY_MSG_BAG_SLOT, [](const FrameMsgHdr*, uintptr_t, void* result) {
        *(GmBagSlot*)result = {5, 6};
        return 0;
    });
    const uint32_t use = Child(87);
    On(use, GM_NOTIFY_MSG_AGENT, [](const FrameMsgHdr*, uintptr_t, void* result) {
        *(uint32_t*)result = 41;
        return 0;
    });
    struct Row {
        uint32_t code;
        unsigned id;
        uintptr_t wparam, lparam;
        const char* log;   // what the view asks of the modules; null: nothing
        const char* error; // its Error line; null: none
    };
    // Code 119 moves the amount in lparam, 2, while 88 moves the full stack of 3. For code 118 an
    // lparam one above UINT32_MAX must be refused too: cut to 32 bits it would turn into 0.
    const Row rows[] = {
        {117, 7, 0, 0, nullptr, "a gold amount of 0"},
        {118, 7, 0, 0, nullptr, "named no item"},
        {118, 7, 0, 2, nullptr, "named no item"},
        {118, 7, 501, 0, nullptr, "named no item"},
        {118, 7, 501, (uintptr_t)UINT32_MAX + 1, nullptr, "named no item"},
        {119, 7, 501, 2, "move 501 2 3 4", nullptr},
        {88, 7, 501, 0, "move 501 3 5 6", nullptr},
        {88, 7, 0, 0, nullptr, "without an item"},
        {89, 7, 501, 0, nullptr, "named no bag and slot"},
        {87, 7, 500, 0, "use 500 41", nullptr},
        {86, 7, 500, 0, "drop 500 1", nullptr},
        {110, 12, 0, 0, "item 122", nullptr},
        {110, 10, 0, 0, "item 120", nullptr},
        {111, 12, 0, 0, "item 121", nullptr},
        {108, 12, 0, 0, "quit", nullptr},
        {93, 7, 0, 0, "interact 40 0 0", nullptr},
        {93, 8, 304, 0, "key 304", nullptr},
        {84, 7, 0, 0, nullptr, nullptr},
        {84, 8, 0, 0, "stick 0 0", nullptr},
        {103, 7, 40, 9, nullptr, "proximity action 9"},
        {200, 7, 0, 0, nullptr, nullptr}, // not a row
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(std::to_string(r.code) + " " + std::to_string(r.id));
        s_gmNotifyLog.clear();
        // A new recorder for every row, so one row's Error line cannot satisfy the next.
        CLogRecorder log;
        Notify(r.code, r.id, r.wparam, r.lparam);
        EXPECT_EQ(s_gmNotifyLog, r.log ? std::vector<std::string>{r.log} : std::vector<std::string>{});
        // Rows without an error must log none, so an unknown row such as code 200 has to be
        // ignored silently.
        EXPECT_EQ(log.Count(LOG_ERROR, "GmViewChildNotify"), r.error ? 1u : 0u);
        if (r.error) {
            EXPECT_EQ(log.Count(LOG_ERROR, r.error), 1u);
        }
    }

    // Broadcasts: the trade request with the current target, leaving observation.
    m_heard.clear();
    Notify(GM_HUD_TRADE_BUTTON, 7);
    Notify(98, 12);
    // The trade request takes its 40 from the world's autoTarget, set at the start of the test,
    // since the notification itself carries no agent.
    EXPECT_EQ(m_heard, (std::vector<GmNotifyHeard>{{UI_MSG_AGENT_TRADE, target, 0}, {UI_MSG_TRAVEL_OWN_MISSION, 0, 0}}));

    // The level progress opens the skills and attributes; the world map's close closes its overlay.
    Notify(GM_HUD_LEVEL_PROGRESS, 7);
    EXPECT_NE(ViewChild(GM_DIALOG_CHILD_FIRST + 10), 0u);
    InContext([&] { GmViewWorldMapShow(m_view, true); });
    Notify(GM_HUD_WORLD_MAP, 7);
    InContext([&] {
        const uint32_t overlay = FrameGetChild(m_view, GM_HUD_WORLD_MAP);
        // Closing may take time, so the overlay passes either when it is already gone or when its
        // user data says it is closing.
        EXPECT_TRUE(!overlay || FrameGetUserData(overlay) == GM_WORLD_MAP_CLOSING);
    });
}

} // namespace
