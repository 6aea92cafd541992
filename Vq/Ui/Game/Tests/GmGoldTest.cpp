// GmGoldTest.cpp: money on screen and the amount prompts over a scripted item module: what may be stored and
// withdrawn, the display's platinum part and affordability colour, the gold edit's typing, spinner steps and
// followed maximum, the gold icon's drags and cursor; the gold prompt with nothing to move and its Max
// caption; the item prompt's typing, spinner, shrinking stack and leaving item.
#include "Vq/Ui/Game/GmGold.h"

#include "Base/Os/Tests/ExeTestSupport.h"
#include "Base/Os/Tests/OsTestFolder.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/Tests/FrameRenderTest.h"
#include "Engine/Text/Text.h"
#include "Vq/Ui/Controls/UiCtlSpinner.h"
#include "Vq/Ui/Game/GmGoldLocal.h"
#include "Vq/Ui/Game/GmSplit.h"
#include "Vq/UiMsg/UiMsg.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <string>
#include <vector>

namespace {

// Tests the money display, the gold icon, the gold edit and the two amount prompts against a
// scripted item module. The scripted calls read s_goldTestWorld whenever a frame asks, so a test
// changes an amount there and then broadcasts the item message that tells the frames. The frames
// under test are children of one parent, whose handler collects their notifications until Take
// hands them over and empties the list. The prompts close themselves, so a test reads their notice
// and then asks whether the frame is still valid.
struct GmGoldTestWorld {
    uint32_t gold = 0, storage = 0;
    std::map<uint32_t, uint32_t> quantities;
    // Starts at a value no test expects, so an amount that was never formatted does not pass for
    // 0.
    uint32_t formatted = 0xFFFFFFFF, formatFlag = 0;
};
// Shared by the whole file and reset in SetUp; a test that runs several cases sets it again for
// each case that depends on it.
GmGoldTestWorld s_goldTestWorld;

GmGoldCalls GmGoldTestCalls() {
    GmGoldCalls calls = {};
    calls.gold = [] { return s_goldTestWorld.gold; };
    calls.storageGold = [] { return s_goldTestWorld.storage; };
    // Notes what was asked and answers with the same text as Number, so a test can tell which
    // amount a caption was made for.
    calls.formatGold = [](uint32_t amount, uint32_t flag) {
        s_goldTestWorld.formatted = amount;
        s_goldTestWorld.formatFlag = flag;
        return TextFormat(4, TEXT_PARAM_NUM1, amount);
    };
    // An item the test did not name holds 0; find is used so that asking does not add it to the
    // map.
    calls.quantity = [](uint32_t itemId) {
        const auto it = s_goldTestWorld.quantities.find(itemId);
        return it == s_goldTestWorld.quantities.end() ? 0u : it->second;
    };
    return calls;
}

// A notification the test's parent frame received: code, id, wparam, lparam.
struct GmGoldTestNotice {
    uint32_t code;
    unsigned id;
    // With GM_GOLD_NOTIFY_DRAG_END wparam is an address that is no longer good once the handler
    // has returned, so it must not be followed from a stored notice.
    uintptr_t wparam, lparam;
};

class GmGoldTest : public FrameRenderTest {
protected:
    void SetUp() override {
        FrameRenderTest::SetUp();
        s_goldTestWorld = {};
        // The calls are in place before a frame is made, because a following display or edit asks
        // for the gold while it is being created.
        const GmGoldCalls calls = GmGoldTestCalls();
        GmGoldSetCallsForTest(&calls);
        // The parent lies at the root's origin, so a point inside a child needs only the child's
        // own offset added.
        m_parent = Box(0, 0, 0, 600, 400);
        On(m_parent, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr*, uintptr_t msg, void*) {
            const FrameNotifyRecord& n = *(const FrameNotifyRecord*)msg;
            // Ids below FRAME_NOTIFY_EX are left out, so the counts in the tests cover the
            // controls' own notifications alone.
            if (n.notifyId < FRAME_NOTIFY_EX) return 0; // the toolkit's own
            m_notices.push_back({n.childCode, n.notifyId, n.wparam, n.lparam});
            // Why: a drag-end record lives on the sender's stack; its kind is read here.
            if (m_watchDrags && n.notifyId == GM_GOLD_NOTIFY_DRAG_END && n.wparam)
                m_dragKind = ((const FrameMsgDrag*)n.wparam)->value;
            return 0;
        });
    }
    // The scripted calls go last, so that what the base's teardown still runs finds them in place.
    void TearDown() override {
        FrameRenderTest::TearDown();
        GmGoldSetCallsForTest(nullptr);
    }

    // The frame lies at (10, 10) in the parent, 300 by 100, always under child code 5. What create
    // points to is needed during the creation only: GmItemSplitTest::Prompt passes a local that is
    // gone when it returns.
    uint32_t Make(FrameProc proc, uint32_t style, uintptr_t create = 0) {
        uint32_t frame = 0;
        InContext([&] {
            frame = FrameCreate(m_parent, style, 5, proc, create, nullptr);
            FrameSetRect(frame, {10, 10}, {300, 100});
        });
        return frame;
    }
    int32_t Send(uint32_t frame, unsigned msg, uintptr_t value = 0) {
        int32_t answer = 0;
        InContext([&] { answer = FrameSendMsg(frame, msg, value, nullptr); });
        return answer;
    }
    // Sends the two words 1 and gold with the message. It does not change s_goldTestWorld, so a
    // test can tell an amount taken from the record from one that was asked for.
    void Broadcast(unsigned msg, uint32_t gold) {
        const uint32_t record[2] = {1, gold};
        InContext([&] { FrameBroadcastMsg(msg, (uintptr_t)record, nullptr); });
    }
    uint32_t Child(uint32_t frame, uint32_t code) {
        uint32_t child = 0;
        InContext([&] { child = FrameGetChild(frame, code); });
        return child;
    }
    // Types text into an edit field as the player would: the text, then the edit's change notification.
    void Type(uint32_t field, const char16_t* text) {
        InContext([&] {
            CtlEditSetText(field, text);
            FrameNotify(field, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
        });
    }
    std::u16string Field(uint32_t field) {
        wchar text[32] = {};
        InContext([&] { CtlEditGetText(field, 32, text); });
        return text;
    }
    void Notify(uint32_t child, unsigned id) {
        InContext([&] { FrameNotify(child, id, 0, 0); });
    }
    // An empty array has no text to point to and is answered before its pointer is read.
    std::u16string Coded(uint32_t text) {
        TArray<wchar> coded;
        InContext([&] { CtlTextGetCodedText(text, &coded); });
        return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
    }
    // The expected text comes from the same format as the control's, so the tests do not depend on
    // how a number is written.
    std::u16string Number(uint32_t value) {
        std::u16string text;
        InContext([&] { text = TextFormat(4, TEXT_PARAM_NUM1, value); });
        return text;
    }
    bool Shown(uint32_t frame) {
        unsigned shown = 0;
        InContext([&] { shown = FrameIsShown(frame); });
        return shown != 0;
    }
    bool Enabled(uint32_t frame) {
        unsigned enabled = 0;
        InContext([&] { enabled = FrameIsEnabled(frame); });
        return enabled != 0;
    }
    // Tells whether a prompt has closed: a destroyed frame's id is no longer valid.
    bool Valid(uint32_t frame) {
        bool valid = false;
        InContext([&] { valid = FrameIsValid(frame); });
        return valid;
    }
    // The swap leaves the list empty, so a second call returns what came since the first; tests
    // also call it to drop what their preparation caused.
    std::vector<GmGoldTestNotice> Take() {
        std::vector<GmGoldTestNotice> taken;
        taken.swap(m_notices);
        return taken;
    }

    uint32_t m_parent = 0;
    std::vector<GmGoldTestNotice> m_notices;
    uint32_t m_dragKind = 0;
    // Off by default; the drag test turns it on to have the kind read out of the drag record while
    // that still exists.
    bool m_watchDrags = false;
};

// ---- Limits

TEST_F(GmGoldTest, StorableAndWithdrawableAmountsStayWithinBothLimits) {
    struct Case {
        uint32_t gold, storage, storable, withdrawable;
    };
    // The storable amount is the smaller of the purse and the room left in storage (1,000,000 less
    // its gold); the withdrawable amount is the smaller of the storage and the room left in the
    // purse (100,000 less its gold). For 99,990 carried and 50 stored the purse has room for 10.
    // Past a limit the room is 0, where a plain unsigned subtraction would wrap to a huge number.
    const Case cases[] = {
        {100000, 0, 100000, 0},     // a full purse withdraws nothing
        {500, 1000000, 0, 99500},   // a full storage stores nothing
        {500, 999800, 200, 99500},
        {99990, 50, 99990, 10},
        {99000, 5000, 99000, 1000},
        {0, 0, 0, 0},
        {120000, 2000000, 0, 0},    // server counts past the limits
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.gold << " " << c.storage);
        s_goldTestWorld.gold = c.gold;
        s_goldTestWorld.storage = c.storage;
        EXPECT_EQ(GmGoldStorableAmount(), c.storable);
        EXPECT_EQ(GmGoldWithdrawableAmount(), c.withdrawable);
    }
}

// ---- Display

TEST_F(GmGoldTest, TheDisplayShowsPlatinumFromAThousandOrByStyle) {
    struct Case {
        uint32_t style, amount;
        bool platinum;
        uint32_t plat, gold;
    };
    // The platinum part is the amount divided by 1000 and the gold part the rest: 4,294,967,295
    // gives 4,294,967 and 295. The platinum pair hides below 1000 unless the style keeps it.
    const Case cases[] = {
        {0, 999, false, 0, 999},
        {0, 1000, true, 1, 0},
        {GM_GOLD_STYLE_ALWAYS_PLATINUM, 5, true, 0, 5},
        {0, 4294967295u, true, 4294967, 295},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.amount);
        const uint32_t display = Make(GmGoldProc, c.style);
        Send(display, GM_GOLD_MSG_SET_AMOUNT, c.amount);
        EXPECT_EQ(Shown(Child(display, GM_GOLD_CHILD_PLAT_NUMBER)), c.platinum);
        EXPECT_EQ(Shown(Child(display, GM_GOLD_CHILD_PLAT_ICON)), c.platinum);
        EXPECT_EQ(Coded(Child(display, GM_GOLD_CHILD_GOLD_NUMBER)), Number(c.gold));
        // A hidden platinum number is not compared, as its text does not matter.
        if (c.platinum) {
            EXPECT_EQ(Coded(Child(display, GM_GOLD_CHILD_PLAT_NUMBER)), Number(c.plat));
        }
        InContext([&] { FrameDestroy(display); });
    }
    // Single-number mode: the whole amount beside the gold icon and its label.
    const uint32_t single = Make(GmGoldProc, GM_GOLD_STYLE_SINGLE_NUMBER);
    Send(single, GM_GOLD_MSG_SET_AMOUNT, 12345);
    // The amount stays whole here and is not split into 12 and 345.
    EXPECT_EQ(Coded(Child(single, GM_GOLD_CHILD_GOLD_NUMBER)), Number(12345));
    EXPECT_FALSE(Shown(Child(single, GM_GOLD_CHILD_PLAT_NUMBER)));
    EXPECT_TRUE(Child(single, GM_GOLD_CHILD_LABEL));
}

TEST_F(GmGoldTest, AffordabilityColoursRedOnlyWhenTheGoldIsBelowThePrice) {
    struct Case {
        uint32_t style, gold, storage, price;
        bool red;
    };
    // The account style compares the price with purse and storage together, the carried style with
    // the purse alone, and an equal amount is enough. 1000 + 600 covers 1500 and 1000 + 400 does
    // not. In 32 bits the row of largest values would add up to 0xFFFFFFFE, one below the price,
    // and turn red. Without a style the colour stays as it is, even with no gold.
    const Case cases[] = {
        {GM_GOLD_STYLE_AFFORD_ACCOUNT, 1000, 600, 1500, false},
        {GM_GOLD_STYLE_AFFORD_ACCOUNT, 1000, 400, 1500, true},
        {GM_GOLD_STYLE_AFFORD_CARRIED, 1000, 600, 1500, true},
        {GM_GOLD_STYLE_AFFORD_CARRIED, 1500, 0, 1500, false},
        {GM_GOLD_STYLE_AFFORD_ACCOUNT, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFF, false}, // the sum in 64 bits
        {0, 0, 0, 1500, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.style << " " << c.gold << " " << c.storage);
        s_goldTestWorld.gold = c.gold;
        s_goldTestWorld.storage = c.storage;
        const uint32_t display = Make(GmGoldProc, c.style);
        Send(display, GM_GOLD_MSG_SET_AMOUNT, c.price);
        uint32_t colour = 0;
        InContext([&] { colour = CtlTextGetColor(Child(display, GM_GOLD_CHILD_GOLD_NUMBER)); });
        EXPECT_EQ(colour, c.red ? GM_GOLD_COLOUR_UNAFFORDABLE : GM_GOLD_COLOUR);
        InContext([&] { FrameDestroy(display); });
    }
    // A broadcast recolours: storage gold falling below the rest of the price turns it red.
    s_goldTestWorld.gold = 1000;
    s_goldTestWorld.storage = 600;
    const uint32_t display = Make(GmGoldProc, GM_GOLD_STYLE_AFFORD_ACCOUNT);
    Send(display, GM_GOLD_MSG_SET_AMOUNT, 1500);
    // The world changes before the broadcast, so that a display asking for the amounts on the
    // message finds the new ones: 1000 + 100 is below 1500.
    s_goldTestWorld.storage = 100;
    Broadcast(UI_MSG_ITEM_0ED, 100);
    uint32_t colour = 0;
    // The loop read the gold number; this reads the platinum number, which takes the same colour.
    InContext([&] { colour = CtlTextGetColor(Child(display, GM_GOLD_CHILD_PLAT_NUMBER)); });
    EXPECT_EQ(colour, GM_GOLD_COLOUR_UNAFFORDABLE);
}

TEST_F(GmGoldTest, AFollowingDisplayShowsTheBroadcastGold) {
    s_goldTestWorld.gold = 2500;
    const uint32_t display = Make(GmGoldProc, GM_GOLD_STYLE_FOLLOW_CARRIED);
    // No amount was sent: the style fetched 2500 at creation, shown as 2 platinum and 500 gold.
    EXPECT_EQ(Coded(Child(display, GM_GOLD_CHILD_GOLD_NUMBER)), Number(500));
    // The world still holds 2500, so the 7 shown can only have come from the broadcast record.
    Broadcast(UI_MSG_ITEM_0EC, 7);
    EXPECT_EQ(Coded(Child(display, GM_GOLD_CHILD_GOLD_NUMBER)), Number(7));
    EXPECT_FALSE(Shown(Child(display, GM_GOLD_CHILD_PLAT_NUMBER)));
    Broadcast(UI_MSG_ITEM_0ED, 9000); // storage gold: not followed
    EXPECT_EQ(Coded(Child(display, GM_GOLD_CHILD_GOLD_NUMBER)), Number(7));
}

// ---- Gold icon

TEST_F(GmGoldTest, IconsShowTheHandOnlyWithGoldAndDragNothingWithout) {
    struct Case {
        uint32_t style;
        uint32_t kind;
    };
    // The third icon has neither style. It gets carried gold and its broadcast too, and must still
    // show no hand.
    const Case cases[] = {{GM_GOLD_ICON_STYLE_CARRIED, 3}, {GM_GOLD_ICON_STYLE_STORAGE, 4}, {0, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.style);
        // Gold left from the case before would give this icon its hand from the start.
        s_goldTestWorld = {};
        const GmGoldIconCreate create = {1, nullptr};
        uint32_t icon = 0;
        InContext([&] {
            icon = FrameCreate(m_parent, c.style, 2, GmGoldIconProc, (uintptr_t)&create, nullptr);
            FrameSetRect(icon, {100, 100}, {32, 32});
        });
        Pass();
        // The cursor's art is read straight from the frame; no art means that no hand is shown.
        auto hand = [&] { return FrameFromId(icon)->cursor.m_art != nullptr; };
        EXPECT_FALSE(hand()) << "no gold";
        Down(0, 110, 110, 1);
        Up(0, 110, 110, 0);
        Pass();
        EXPECT_TRUE(Take().empty()) << "no gold, no drag";
        (c.kind == 4 ? s_goldTestWorld.storage : s_goldTestWorld.gold) = 50;
        // The carried and the storage amount have a message each, and the icon is sent the one for
        // its own kind.
        Broadcast(c.kind == 4 ? UI_MSG_ITEM_0ED : UI_MSG_ITEM_0EC, 50);
        EXPECT_EQ(hand(), c.kind != 0);
        InContext([&] { FrameDestroy(icon); });
    }
}

TEST_F(GmGoldTest, ADisplayIconDragEndsWithItsKindForwardedToTheOwner) {
    struct Case {
        uint32_t style, kind;
    };
    const Case cases[] = {{GM_GOLD_STYLE_FOLLOW_CARRIED, GM_GOLD_DRAG_KIND_CARRIED},
                          {GM_GOLD_STYLE_FOLLOW_STORAGE, GM_GOLD_DRAG_KIND_STORAGE}};
    // The parent's handler now reads the kind from the drag record as the notification arrives.
    m_watchDrags = true;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.kind);
        // Both amounts are above 0, as an icon without gold starts no drag.
        s_goldTestWorld.gold = 50;
        s_goldTestWorld.storage = 70;
        const uint32_t display = Make(GmGoldProc, c.style | GM_GOLD_STYLE_LEFT_TO_RIGHT);
        // The passes lay out the display's children; the icon's place and size are read only after
        // them.
        Pass();
        Pass();
        MathVec2 position = {}, size = {};
        InContext([&] {
            FrameGetGeometry(FrameGetChild(display, GM_GOLD_CHILD_GOLD_ICON), &position, &size, nullptr, nullptr);
        });
        // An icon without width has no middle to press, and the rest of the case would mean
        // nothing.
        ASSERT_GT(size.x, 0);
        // The display sits at (10, 10) in the parent at the root's origin; the icon inside it.
        const float x = 10 + position.x + size.x / 2, y = 10 + position.y + size.y / 2;
        Take();
        // Cleared so that the kind of the case before cannot stand in for a drag that never ended.
        m_dragKind = 0;
        // The drag is played in the order a player makes it: onto the icon, press, move 40 units
        // with the button held, release, with a pass after the steps so that the frames take them
        // in.
        Move(x, y);
        Down(0, x, y, 1);
        Pass();
        Move(x + 40, y + 40, 1);
        Pass();
        Up(0, x + 40, y + 40, 0);
        Pass();
        const std::vector<GmGoldTestNotice> notices = Take();
        // The display passes the end of its icon's drag to its own parent, once.
        ASSERT_EQ(notices.size(), 1u);
        EXPECT_EQ(notices[0].id, GM_GOLD_NOTIFY_DRAG_END);
        EXPECT_EQ(m_dragKind, c.kind);
        InContext([&] { FrameDestroy(display); });
    }
    // With NO_DRAG the icons start nothing.
    const uint32_t display = Make(GmGoldProc, GM_GOLD_STYLE_FOLLOW_CARRIED | GM_GOLD_STYLE_NO_DRAG);
    Pass();
    Pass();
    MathVec2 position = {}, size = {};
    InContext([&] {
        FrameGetGeometry(FrameGetChild(display, GM_GOLD_CHILD_GOLD_ICON), &position, &size, nullptr, nullptr);
    });
    const float x = 10 + position.x + size.x / 2, y = 10 + position.y + size.y / 2;
    // Drops earlier notices, so that the empty list below speaks for this press alone.
    Take();
    Down(0, x, y, 1);
    Pass();
    Up(0, x + 40, y + 40, 0);
    Pass();
    EXPECT_TRUE(Take().empty());
}

// ---- Gold edit

TEST_F(GmGoldTest, TypingIntoAFieldTakesOrRevertsTheCandidate) {
    struct Case {
        uint32_t maximum, start;
        uint32_t field;
        const char16_t* typed;
        uint32_t value;
        const char16_t *plat, *gold;
    };
    // A typed platinum number replaces the thousands and keeps the rest: 7 over 1234 gives 7234. A
    // typed gold number replaces the rest: 5 gives 1005. A candidate above the maximum is dropped
    // and both fields show the old value again, while an accepted text stays as it was typed, so
    // "010" and the empty field are left alone.
    const Case cases[] = {
        {10000, 1234, GM_GOLD_EDIT_CHILD_EDIT_PLAT, u"7", 7234, u"7", u"234"},
        {5000, 1234, GM_GOLD_EDIT_CHILD_EDIT_PLAT, u"7", 1234, u"1", u"234"}, // over the maximum: reverts
        {0, 0, GM_GOLD_EDIT_CHILD_EDIT_PLAT, u"7", 0, u"0", u"0"},           // maximum 0 keeps 0
        {10000, 1234, GM_GOLD_EDIT_CHILD_EDIT_GOLD, u"5", 1005, u"1", u"5"},
        {10000, 1234, GM_GOLD_EDIT_CHILD_EDIT_GOLD, u"", 1000, u"1", u""},    // empty reads as 0
        {10000, 1234, GM_GOLD_EDIT_CHILD_EDIT_GOLD, u"010", 1010, u"1", u"010"},
        {50000000, 1, GM_GOLD_EDIT_CHILD_EDIT_PLAT, u"99999", 1, u"0", u"1"}, // five places: 99,999,001
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.maximum << " " << c.start);
        const uint32_t edit = Make(GmGoldEditProc, 0);
        Send(edit, GM_GOLD_EDIT_MSG_SET_MAXIMUM, c.maximum);
        Send(edit, GM_GOLD_EDIT_MSG_SET_VALUE, c.start);
        // Drops what setting the maximum and the value may have sent, so that the count below
        // belongs to the typing.
        Take();
        Type(Child(edit, c.field), c.typed);
        EXPECT_EQ(Send(edit, GM_GOLD_EDIT_MSG_GET_VALUE), (int32_t)c.value);
        EXPECT_EQ(Field(Child(edit, GM_GOLD_EDIT_CHILD_EDIT_PLAT)), c.plat);
        EXPECT_EQ(Field(Child(edit, GM_GOLD_EDIT_CHILD_EDIT_GOLD)), c.gold);
        const std::vector<GmGoldTestNotice> notices = Take();
        // One notice for a changed value, carrying the whole amount and not the typed field; a
        // reverted candidate is silent.
        const bool changed = c.value != c.start;
        ASSERT_EQ(notices.size(), changed ? 1u : 0u);
        if (changed) {
            EXPECT_EQ(notices[0].wparam, c.value);
        }
        InContext([&] { FrameDestroy(edit); });
    }
}

TEST_F(GmGoldTest, SpinnerStepsStopAtZeroAndSaturateAtTheTop) {
    struct Case {
        uint32_t value;
        int64_t delta;
        uint32_t minimum, maximum, result;
    };
    // The step is added first and limited after. A sum below 0 leaves the value alone, and one
    // past 2^32 - 1 goes to the maximum: 4,294,967,000 + 1000 does not wrap round to a small
    // number. Then the maximum is applied and the minimum last, so the minimum wins when the two
    // cross; 3 + 1 with a minimum of 5 gives 5.
    const Case cases[] = {
        {0, -1, 0, 10, 0},                     // below 0: nothing
        {5, -1000, 0, 10000, 5},               // a platinum step down from 5 gold: nothing
        {4294967295u, 1, 0, 70000, 70000},     // past 2^32 - 1: the maximum
        {4294967000u, 1000, 0, 4294967295u, 4294967295u},
        {4294967294u, 1000, 4294967294u, 0, 4294967294u}, // a maximum below the minimum keeps the minimum
        {9000, 1000, 0, 9500, 9500},
        {3, 1, 5, 10, 5},
        {7, 1, 0, 10, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.value << " " << c.delta);
        EXPECT_EQ(GmGoldEditStep(c.value, c.delta, c.minimum, c.maximum), c.result);
    }
    // Through the spinners: SpinPlat up adds a platinum, SpinGold down takes a gold, notifying the value.
    const uint32_t edit = Make(GmGoldEditProc, 0);
    Send(edit, GM_GOLD_EDIT_MSG_SET_MAXIMUM, 5000);
    Send(edit, GM_GOLD_EDIT_MSG_SET_VALUE, 1500);
    // 1500 + 1000 is 2500, and one gold less is 2499: the step down borrows from the platinum,
    // leaving 2 and 499.
    Notify(Child(edit, GM_GOLD_EDIT_CHILD_SPIN_PLAT), UI_CTL_SPINNER_NOTIFY_UP);
    Notify(Child(edit, GM_GOLD_EDIT_CHILD_SPIN_GOLD), UI_CTL_SPINNER_NOTIFY_DOWN);
    EXPECT_EQ(Send(edit, GM_GOLD_EDIT_MSG_GET_VALUE), 2499);
    EXPECT_EQ(Field(Child(edit, GM_GOLD_EDIT_CHILD_EDIT_PLAT)), u"2");
    EXPECT_EQ(Field(Child(edit, GM_GOLD_EDIT_CHILD_EDIT_GOLD)), u"499");
    const std::vector<GmGoldTestNotice> notices = Take();
    // Each step sends its own notice; the second holds the final value.
    ASSERT_EQ(notices.size(), 2u);
    EXPECT_EQ(notices[1].wparam, 2499u);
}

TEST_F(GmGoldTest, AFollowedMaximumClampsAndReports) {
    s_goldTestWorld.gold = 5000;
    const uint32_t edit = Make(GmGoldEditProc, GM_GOLD_EDIT_STYLE_CARRIED);
    // Nothing set this maximum: the style took it from the carried gold at creation.
    EXPECT_EQ(Send(edit, GM_GOLD_EDIT_MSG_GET_MAXIMUM), 5000);
    Send(edit, GM_GOLD_EDIT_MSG_SET_VALUE, 4000);
    Send(edit, GM_GOLD_EDIT_MSG_SET_MINIMUM, 3500);
    EXPECT_TRUE(Take().empty()) << "messages 88-91 notify nothing";
    s_goldTestWorld.gold = 3000;
    Broadcast(UI_MSG_ITEM_0EC, 3000);
    // The new maximum of 3000 pulls the value down from 4000, and the minimum then lifts it to
    // 3500, above the maximum.
    EXPECT_EQ(Send(edit, GM_GOLD_EDIT_MSG_GET_VALUE), 3500) << "the minimum holds";
    std::vector<GmGoldTestNotice> notices = Take();
    // The order is part of what is tested: the changed value, the new maximum, then the report
    // that the maximum has fallen below the minimum.
    ASSERT_EQ(notices.size(), 3u);
    EXPECT_EQ(notices[0].id, GM_GOLD_EDIT_NOTIFY_VALUE);
    EXPECT_EQ(notices[1].id, GM_GOLD_EDIT_NOTIFY_MAXIMUM);
    EXPECT_EQ(notices[1].wparam, 3000u);
    EXPECT_EQ(notices[2].id, GM_GOLD_EDIT_NOTIFY_BELOW_MIN);
    // The same maximum again reports nothing; unsubscribed, a change is not followed.
    Broadcast(UI_MSG_ITEM_0EC, 3000);
    EXPECT_TRUE(Take().empty());
    // 0 ends the following, so the gold of 9000 broadcast next leaves the maximum at 3000.
    Send(edit, GM_GOLD_EDIT_MSG_SUBSCRIBE, 0);
    s_goldTestWorld.gold = 9000;
    Broadcast(UI_MSG_ITEM_0EC, 9000);
    EXPECT_EQ(Send(edit, GM_GOLD_EDIT_MSG_GET_MAXIMUM), 3000);
}

// ---- Forms

TEST_F(GmGoldTest, TheFormsPlaceTheChildrenByTheirNames) {
    COsTestFolder folder;
    const std::string path = folder.Native("GmGoldForms.ini");
    // The unnamed stream is closed at the end of this statement, so the file is complete when it
    // is loaded below.
    std::ofstream(path, std::ios::binary) << "[GmGoldEdit]\n"
                                             "DefSize = 200, 40\n"
                                             "EditPlat = 0, 8, 80, 24, LT\n"
                                             "IconPlat = 82, 8, 20, 24, LT\n"
                                             "EditGold = 104, 8, 60, 24, LT\n"
                                             "IconGold = 166, 8, 20, 24, LT\n"
                                             "[GmItemSplit]\n"
                                             "DefSize = 300, 120\n"
                                             "EditValue = 20, 40, 70, 24, LT\n"
                                             "Spinner = 92, 40, 16, 24, LT\n";
    const std::u16string wide(path.begin(), path.end());
    unsigned loaded = 0;
    // The forms are loaded before the frames are made, so that the children can be placed by them.
    InContext([&] { loaded = FrameLoadFormFile(wide.c_str()); });
    ASSERT_EQ(loaded, 1u);
    // A stack of 5 keeps the item prompt open; with a single item it would close itself.
    s_goldTestWorld.quantities[77] = 5;
    const uint32_t edit = Make(GmGoldEditProc, 0);
    const GmItemSplitCreate create = {77, u"ok", u"prompt"};
    const uint32_t prompt = Make(GmItemSplitProc, 0, (uintptr_t)&create);
    Pass();
    Pass();
    // Reads the width a child was given by the layout; it must equal the third number of the
    // child's line in the form.
    auto width = [&](uint32_t frame, uint32_t code) {
        MathVec2 size = {};
        InContext([&] { FrameGetGeometry(FrameGetChild(frame, code), nullptr, &size, nullptr, nullptr); });
        return size.x;
    };
    EXPECT_FLOAT_EQ(width(edit, GM_GOLD_EDIT_CHILD_EDIT_PLAT), 80);
    EXPECT_FLOAT_EQ(width(edit, GM_GOLD_EDIT_CHILD_EDIT_GOLD), 60);
    EXPECT_FLOAT_EQ(width(prompt, GM_ITEM_SPLIT_CHILD_EDIT), 70);
    EXPECT_FLOAT_EQ(width(prompt, GM_ITEM_SPLIT_CHILD_SPINNER), 16);
}

// ---- Gold prompt

TEST_F(GmGoldTest, AGoldPromptWithNothingToMoveClosesAtOnce) {
    const GmGoldSplitCreate create = {u"prompt", u"ok"};
    const uint32_t prompt = Make(GmGoldSplitProc, 0, (uintptr_t)&create);
    // With no gold in the world the creation still succeeds and returns a frame; the prompt is
    // gone after the next pass.
    ASSERT_TRUE(prompt);
    Pass();
    EXPECT_FALSE(Valid(prompt));
    EXPECT_TRUE(Take().empty()) << "no amount";
}

TEST_F(GmGoldTest, TheGoldPromptsMaxShowsTheMoneyStringAndOkSendsTheAmount) {
    // The purse has 2500 but the storage has room for 1000 only, so the smaller number is the one
    // offered.
    s_goldTestWorld.gold = 2500;
    s_goldTestWorld.storage = 999000;
    const GmGoldSplitCreate create = {u"prompt", u"ok"};
    const uint32_t prompt = Make(GmGoldSplitProc, GM_GOLD_SPLIT_STYLE_STORABLE, (uintptr_t)&create);
    EXPECT_EQ(s_goldTestWorld.formatted, 1000u) << "storable: 1,000,000 - 999,000";
    EXPECT_EQ(s_goldTestWorld.formatFlag, 1u);
    const uint32_t ok = Child(prompt, GM_GOLD_SPLIT_CHILD_OK);
    // The prompt starts without an amount, and OK opens once there is one to send.
    EXPECT_FALSE(Enabled(ok));
    InContext([&] { CtlBtnClick(FrameGetChild(prompt, GM_GOLD_SPLIT_CHILD_MAX)); });
    EXPECT_TRUE(Enabled(ok));
    Pass();
    // OK sends the amount and closes the prompt by itself, so the notice and the dead frame can be
    // read without another pass.
    InContext([&] { CtlBtnClick(ok); });
    const std::vector<GmGoldTestNotice> notices = Take();
    ASSERT_EQ(notices.size(), 1u);
    EXPECT_EQ(notices[0].id, GM_GOLD_SPLIT_NOTIFY_AMOUNT);
    EXPECT_EQ(notices[0].wparam, 1000u);
    EXPECT_FALSE(Valid(prompt));
}

// ---- Item prompt

class GmItemSplitTest : public GmGoldTest {
protected:
    // The quantity is set before the prompt is made, because the prompt reads its stack while it
    // is being created.
    uint32_t Prompt(uint32_t quantity) {
        s_goldTestWorld.quantities[kItem] = quantity;
        const GmItemSplitCreate create = {kItem, u"ok", u"prompt"};
        return Make(GmItemSplitProc, 0, (uintptr_t)&create);
    }
    static constexpr uint32_t kItem = 77;
};

TEST_F(GmItemSplitTest, TypedAmountsAreDecimalAndBoundedByTheStack) {
    const uint32_t prompt = Prompt(10);
    const uint32_t edit = Child(prompt, GM_ITEM_SPLIT_CHILD_EDIT), ok = Child(prompt, GM_ITEM_SPLIT_CHILD_OK);
    // The prompt starts at 1, so unlike the gold prompt it can be confirmed at once.
    EXPECT_EQ(Field(edit), u"1");
    EXPECT_TRUE(Enabled(ok));
    struct Step {
        const char16_t* typed;
        const char16_t* shown;
        bool okEnabled;
    };
    // The steps run on one prompt, each from the value the last one left: 11 is above the stack of
    // 10 and brings back the 10 of the row before. The field is rewritten from the value, so
    // "0009" turns into "9", where the gold edit would keep the typed zeros.
    const Step steps[] = {
        {u"0", u"", false},     // 0 empties the field and disables OK
        {u"7", u"7", true},
        {u"010", u"10", true},  // decimal, not octal
        {u"11", u"10", true},   // above the stack: the value stays
        {u"0009", u"9", true},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(std::string(s.typed, s.typed + std::char_traits<char16_t>::length(s.typed)));
        Type(edit, s.typed);
        EXPECT_EQ(Field(edit), s.shown);
        EXPECT_EQ(Enabled(ok), s.okEnabled);
    }
    InContext([&] { CtlBtnClick(ok); });
    const std::vector<GmGoldTestNotice> notices = Take();
    ASSERT_EQ(notices.size(), 1u);
    // The notice names the item in wparam and the amount in lparam: 9, from the last step.
    EXPECT_EQ(notices[0].wparam, kItem);
    EXPECT_EQ(notices[0].lparam, 9u);
    EXPECT_FALSE(Valid(prompt));
}

TEST_F(GmItemSplitTest, TheSpinnerNeverLeavesOneToTheStack) {
    const uint32_t prompt = Prompt(3);
    const uint32_t edit = Child(prompt, GM_ITEM_SPLIT_CHILD_EDIT), spinner = Child(prompt, GM_ITEM_SPLIT_CHILD_SPINNER);
    Notify(spinner, UI_CTL_SPINNER_NOTIFY_DOWN);
    EXPECT_EQ(Field(edit), u"1");
    // Four steps up from 1 would reach 5; the stack of 3 stops them.
    for (int i = 0; i < 4; ++i) Notify(spinner, UI_CTL_SPINNER_NOTIFY_UP);
    EXPECT_EQ(Field(edit), u"3");
    InContext([&] { CtlBtnClick(FrameGetChild(prompt, GM_ITEM_SPLIT_CHILD_MAX)); });
    EXPECT_EQ(Field(edit), u"3");
    // The target the caller stored comes back.
    const GmItemSplitTarget target = {2, 14};
    // The prompt keeps the target for its caller: it is set through the message's value and read
    // back through the result pointer.
    GmItemSplitTarget read = {};
    InContext([&] {
        FrameSendMsg(prompt, GM_ITEM_SPLIT_MSG_SET_TARGET, (uintptr_t)&target, nullptr);
        FrameSendMsg(prompt, GM_ITEM_SPLIT_MSG_GET_TARGET, 0, &read);
    });
    EXPECT_EQ(read.bagSlot, 2u);
    EXPECT_EQ(read.slot, 14u);
}

TEST_F(GmItemSplitTest, ThePromptFollowsAShrinkingStackAndClosesWhenTheItemLeaves) {
    const uint32_t prompt = Prompt(10);
    const uint32_t edit = Child(prompt, GM_ITEM_SPLIT_CHILD_EDIT);
    Type(edit, u"8");
    // The message names an item but carries no count, so the new stack size has to be in the world
    // before the broadcast.
    s_goldTestWorld.quantities[kItem] = 4;
    const uint32_t other[1] = {kItem + 1};
    InContext([&] { FrameBroadcastMsg(UI_MSG_ITEM_106, (uintptr_t)other, nullptr); });
    // The prompt's own stack is already down to 4 here, yet a message about another item does not
    // make it look.
    EXPECT_EQ(Field(edit), u"8") << "another item";
    const uint32_t own[1] = {kItem};
    InContext([&] { FrameBroadcastMsg(UI_MSG_ITEM_106, (uintptr_t)own, nullptr); });
    // The 8 typed earlier is cut to the 4 that are left.
    EXPECT_EQ(Field(edit), u"4");
    // In this record the item's id is the second word, while the message above has it first.
    const uint32_t removedOther[4] = {1, kItem + 1, 0, 0};
    InContext([&] { FrameBroadcastMsg(UI_MSG_ITEM_0F1, (uintptr_t)removedOther, nullptr); });
    EXPECT_TRUE(Valid(prompt));
    const uint32_t removed[4] = {1, kItem, 0, 0};
    InContext([&] { FrameBroadcastMsg(UI_MSG_ITEM_0F1, (uintptr_t)removed, nullptr); });
    EXPECT_FALSE(Valid(prompt));
    // Closing because the item left sends no amount, so the owner moves nothing.
    EXPECT_TRUE(Take().empty());
}

TEST_F(GmItemSplitTest, AStackOfOneClosesThePromptWithAnError) {
    // The recorder is there before the prompt is made, or it would miss an error logged during the
    // creation.
    CLogRecorder log;
    const uint32_t prompt = Prompt(1);
    // The prompt is gone after this pass; one item leaves nothing to split.
    Pass();
    EXPECT_FALSE(Valid(prompt));
    EXPECT_EQ(log.Count(LOG_ERROR, "GmItemSplitProc: item 77 holds 1"), 1u);
}

TEST(GmItemSplitParse, DigitsOnlyInBaseTen) {
    struct Case {
        const char16_t* text;
        uint32_t value;
    };
    // A character that is not a digit makes the whole text 0, so "12a" does not read as 12. A
    // leading zero does not mean octal, and a number past 2^32 - 1 stops at 4,294,967,295 instead
    // of wrapping.
    const Case cases[] = {
        {u"", 0}, {u"0", 0}, {u"010", 10}, {u"12a", 0}, {u"-5", 0}, {u"4294967295", 4294967295u},
        {u"99999999999", 4294967295u},
    };
    for (const Case& c : cases) EXPECT_EQ(GmItemSplitParse(c.text), c.value);
}

} // namespace
