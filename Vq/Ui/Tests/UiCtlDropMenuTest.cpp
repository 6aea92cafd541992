// UiCtlDropMenuTest.cpp: the drop menu with the toggle icon button over real frames and mouse input: opening
// asks the owner to fill the list, a pick reports its user value, a disabled entry is never picked, the
// button of an open menu only closes it, disabling closes it; and the toggle button's press, touch and
// drawing requests.
#include "Vq/Ui/Controls/UiCtlDropMenu.h"

#include "Engine/Controls/CtlFrameList.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Tests/UiArtTest.h"

#include <string>
#include <utility>
#include <vector>

namespace {

// Two fixtures drive live frames with injected mouse and touch events and read the outcome from
// notifications, child frames and logged draw requests. In the menu fixture the owner's handler
// records what the menu sends and calls Fill inside the FILL notification itself. Tests open the
// list with Open, read it through Entries, and clear m_notes before the step they judge. The
// toggle fixture sets the button class over a frame that turns draw requests into short strings,
// which Draws returns after a forced redraw. Input is followed by Pass before its effect is
// checked.
constexpr UiArtTestFile UI_MENU_TEST_ARTS[] = {{399907, 32, 4}};

// One notification as the owner saw it. The defaulted comparison lets a test compare whole
// vectors, so an extra, missing or reordered notification fails as well as a wrong value.
struct UiMenuTestNote {
    unsigned notifyId;
    uintptr_t wparam;
    bool operator==(const UiMenuTestNote&) const = default;
};

class UiCtlDropMenuTest : public UiArtTest {
protected:
    UiCtlDropMenuTest() : UiArtTest(UI_MENU_TEST_ARTS) {}
    void SetUp() override {
        UiArtTest::SetUp();
        m_owner = Create();
        FrameSetRect(m_owner, {0, 0}, {1024, 768});
        On(m_owner, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr*, uintptr_t msg, void*) {
            const FrameNotifyRecord& record = *(const FrameNotifyRecord*)msg;
            // m_menu stays 0 until FrameCreate returns, so a notification from a nonzero child id
            // during creation is dropped here. Ids below FRAME_NOTIFY_EX are left out of the log
            // too.
            if (record.childId != m_menu || record.notifyId < FRAME_NOTIFY_EX) return 0;
            m_notes.push_back({record.notifyId, record.wparam});
            // The list is filled before the handler returns, so the menu has its entries when its
            // notification call comes back.
            if (record.notifyId == UI_CTL_DROP_MENU_NOTIFY_FILL) Fill();
            return 0;
        });
        // The menu gets the address of m_create, which is a fixture member and so outlives this
        // call.
        m_menu = FrameCreate(m_owner, 0, 0, UiCtlDropMenuProc, (uintptr_t)&m_create, nullptr);
        FrameSetRect(m_menu, {100, 600}, {200, 24});
        Pass();
    }

    // The owner's entries: 11, a disabled 22, a separator, 33.
    void Fill() {
        const UiCtlDropMenuEntryCreate entry = {0, nullptr, 0, nullptr};
        const UiCtlDropMenuEntrySpec specs[] = {{nullptr, (uintptr_t)&entry, 11},
                                                {nullptr, (uintptr_t)&entry, 22},
                                                {nullptr, (uintptr_t)&entry, 33}};
        FrameSendMsg(m_menu, UI_CTL_DROP_MENU_MSG_ADD, (uintptr_t)&specs[0], nullptr);
        FrameSendMsg(m_menu, UI_CTL_DROP_MENU_MSG_ADD_DISABLED, (uintptr_t)&specs[1], nullptr);
        FrameSendMsg(m_menu, UI_CTL_DROP_MENU_MSG_ADD_SEPARATOR, 0, nullptr);
        FrameSendMsg(m_menu, UI_CTL_DROP_MENU_MSG_ADD, (uintptr_t)&specs[2], nullptr);
    }

    // A closed menu has no such child and gives 0, which the tests use as the sign of closed. Ask
    // again after each opening instead of keeping the id.
    uint32_t List() const { return FrameGetChild(m_menu, CTL_LIST_ENTRIES); }
    uint32_t Button() const {
        // The answer is written through the pointer; starting at 0 means an unanswered message
        // reads as no button.
        uint32_t button = 0;
        FrameSendMsg(m_menu, UI_CTL_DROP_MENU_MSG_GET_BUTTON, (uintptr_t)&button, nullptr);
        return button;
    }
    // The entries of the open list in order, with their user values.
    std::vector<std::pair<uint32_t, uint32_t>> Entries() const {
        std::vector<std::pair<uint32_t, uint32_t>> entries;
        for (uint32_t item = FrameGetRelated(List(), FRAME_REL_CHILD_FIRST, 0); item;
             item = FrameGetRelated(List(), FRAME_REL_CHILD_NEXT, item))
            if (FrameGetChildCode(item) == 0) entries.push_back({item, FrameGetUserData(item)});
        return entries;
    }
    // The centre of a frame in root units.
    static MathVec2 Centre(uint32_t frameId) {
        MathVec2 size, centre;
        FrameGetGeometry(frameId, nullptr, &size, nullptr, nullptr);
        // The size is in the frame's own units, so half of it is a local point that still has to
        // be mapped: a 200 x 24 frame gives (100, 12) before mapping.
        FrameMapPoint(&centre, frameId, {size.x / 2, size.y / 2}, 0);
        return centre;
    }
    // The pointer arrives before the press, and a pass after each event lets hover, press and
    // release be handled one at a time.
    void Click(const MathVec2& at) {
        Move(at.x, at.y);
        Pass();
        Down(0, at.x, at.y, 1);
        Pass();
        Up(0, at.x, at.y, 0);
        Pass();
    }
    // A point of the button the open list does not cover.
    MathVec2 FreeButtonPoint() const {
        MathVec2 listPos = {0, 0}, listSize = {0, 0};
        if (List()) {
            FrameGetGeometry(List(), nullptr, &listSize, nullptr, nullptr);
            FrameMapPoint(&listPos, List(), {0, 0}, 0);
        }
        // The menu covers x 100 to 300 and y 600 to 624, so this point is 5 units in from its
        // right edge and at half its height. Moving the menu in SetUp means moving this point.
        const MathVec2 point = {295, 612};
        // Left and top edges count as covered, right and bottom ones do not. A closed list covers
        // nothing.
        const bool covered = List() && point.x >= listPos.x && point.x < listPos.x + listSize.x &&
                             point.y >= listPos.y && point.y < listPos.y + listSize.y;
        // A fatal ASSERT needs a void function, and this one returns a point, so a covered point
        // is reported and the test goes on.
        EXPECT_FALSE(covered);
        return point;
    }
    // Expects a closed menu: on an open one the same click would close it and the assertion would
    // fail. A failed ASSERT leaves only this helper, not the calling test.
    void Open() {
        Click(FreeButtonPoint());
        // Takes the pointer off the button and the list, so later checks do not depend on what it
        // hovers.
        Move(900, 100);
        Pass();
        ASSERT_NE(List(), 0u);
    }

    UiCtlDropMenuCreate m_create = {UiCtlToggleIconProc, 7};
    uint32_t m_owner = 0, m_menu = 0;
    std::vector<UiMenuTestNote> m_notes;
};

TEST_F(UiCtlDropMenuTest, OpeningAsksTheOwnerToFillAndAPickReportsItsValue) {
    EXPECT_EQ(List(), 0u);
    Open();
    EXPECT_EQ(m_notes, std::vector<UiMenuTestNote>({{UI_CTL_DROP_MENU_NOTIFY_FILL, 0}}));
    const auto entries = Entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_EQ(entries[0].second, 11u);
    EXPECT_EQ(entries[2].second, 33u);
    EXPECT_NE(FrameGetChild(List(), 1), 0u); // the separator
    m_notes.clear();
    // The entry after the separator is picked, which shows that the separator does not shift the
    // reported value.
    Click(Centre(entries[2].first));
    EXPECT_EQ(m_notes, std::vector<UiMenuTestNote>({{UI_CTL_DROP_MENU_NOTIFY_PICKED, 33}}));
    EXPECT_EQ(List(), 0u);
}

TEST_F(UiCtlDropMenuTest, ADisabledEntryCannotBePicked) {
    Open();
    const auto entries = Entries();
    ASSERT_EQ(entries.size(), 3u);
    EXPECT_FALSE(FrameIsEnabled(entries[1].first));
    m_notes.clear();
    Click(Centre(entries[1].first));
    // Other notifications are allowed here; the rule is just that no pick is among them.
    for (const UiMenuTestNote& note : m_notes) EXPECT_NE(note.notifyId, UI_CTL_DROP_MENU_NOTIFY_PICKED);
}

TEST_F(UiCtlDropMenuTest, TheButtonOfAnOpenMenuClosesItWithoutReopening) {
    Open();
    m_notes.clear();
    Click(FreeButtonPoint());
    EXPECT_EQ(List(), 0u);
    // Closing and reopening within the click would have left a FILL note, so an empty log rules
    // that out too.
    EXPECT_TRUE(m_notes.empty());
    Pass();
    // The next click opens it again.
    Open();
    EXPECT_EQ(m_notes, std::vector<UiMenuTestNote>({{UI_CTL_DROP_MENU_NOTIFY_FILL, 0}}));
}

TEST_F(UiCtlDropMenuTest, DisablingTheMenuClosesTheListAndDisablesTheButton) {
    Open();
    FrameEnable(m_menu, 0);
    Pass();
    EXPECT_EQ(List(), 0u);
    EXPECT_FALSE(FrameIsEnabled(Button()));
    FrameEnable(m_menu, 1);
    Pass();
    EXPECT_TRUE(FrameIsEnabled(Button()));
    // Enabling must leave the menu closed but usable, since Open succeeds only from the closed
    // state.
    Open();
}

TEST_F(UiCtlDropMenuTest, ClearingRefillsTheOpenList) {
    Open();
    m_notes.clear();
    FrameSendMsg(m_menu, UI_CTL_DROP_MENU_MSG_CLEAR, 0, nullptr);
    // There is no Pass after the message, so the refill must happen while CLEAR is being handled.
    EXPECT_EQ(m_notes, std::vector<UiMenuTestNote>({{UI_CTL_DROP_MENU_NOTIFY_FILL, 0}}));
    // Three, not six: the old entries are gone before the owner adds its own again.
    EXPECT_EQ(Entries().size(), 3u);
}

// ---- Toggle icon button ----

class UiCtlToggleIconTest : public UiArtParentTest {
protected:
    UiCtlToggleIconTest() : UiArtParentTest(UI_MENU_TEST_ARTS) {}
    // A toggle button on a recording class that logs what it is asked to draw.
    uint32_t Toggle(uint32_t style = 0) {
        const uint32_t frameId = Box(m_parent, 100, 100, 24, 24, style, 1);
        On(
            frameId, FRAME_MSG_DRAW_LAYER,
            [this](const FrameMsgHdr*, uintptr_t msg, void*) {
                const FrameMsgDrawLayer& draw = *(const FrameMsgDrawLayer*)msg;
                if (draw.kind == 0) return 0; // the toolkit's own background request
                // The form is layer:kind, with the value added for layer 1 alone. Layer 1, kind 5
                // and value 5 give "1:5/5", where the value is the icon set below.
                m_draws.push_back(std::to_string(draw.layer) + ":" + std::to_string(draw.kind) +
                                  (draw.layer == 1 ? "/" + std::to_string(draw.value) : ""));
                return 0;
            },
            1);
        FrameAddClass(frameId, UiCtlToggleIconProc, 0);
        FrameSendMsg(frameId, UI_CTL_TOGGLE_ICON_MSG_SET_ICON, 5, nullptr);
        Pass();
        return frameId;
    }
    std::vector<std::string> Draws(uint32_t frameId) {
        // Requests from earlier passes are dropped and the whole content is redrawn, so the result
        // is the full drawing and not just what changed.
        m_draws.clear();
        FrameContentInvalidate(frameId);
        Pass();
        return m_draws;
    }

    std::vector<std::string> m_draws;
};

TEST_F(UiCtlToggleIconTest, APressTogglesAndTheDrawingFollowsTheState) {
    const uint32_t button = Toggle();
    using V = std::vector<std::string>;
    EXPECT_EQ(Draws(button), V({"0:2", "1:5/5"}));
    Move(110, 110);
    Pass();
    // Hovering adds the layer 2 request and leaves the other two as they were.
    EXPECT_EQ(Draws(button), V({"0:2", "1:5/5", "2:3"}));
    Down(0, 110, 110, 1);
    Pass();
    // The notification is already there before the button is released: a mouse toggles on the
    // press.
    EXPECT_EQ(m_notified, std::vector<unsigned>({UI_CTL_TOGGLE_ICON_NOTIFY_ON}));
    // Turned on, layers 0 and 1 change kind, from 2 to 1 and from 5 to 4, and the hover layer is
    // absent although the pointer has not moved.
    EXPECT_EQ(Draws(button), V({"0:1", "1:4/5"}));
    Up(0, 110, 110, 0);
    Pass();
    Down(0, 110, 110, 1);
    Pass();
    Up(0, 110, 110, 0);
    Pass();
    EXPECT_EQ(m_notified,
              std::vector<unsigned>({UI_CTL_TOGGLE_ICON_NOTIFY_ON, UI_CTL_TOGGLE_ICON_NOTIFY_OFF}));
    // Turned on by message: silent.
    FrameSendMsg(button, UI_CTL_TOGGLE_ICON_MSG_SET_ON, 1, nullptr);
    EXPECT_EQ(m_notified.size(), 2u);
    Move(900, 700);
    Pass();
    // With the pointer away the drawing equals the one under the press, so it follows the on state
    // and not the mouse.
    EXPECT_EQ(Draws(button), V({"0:1", "1:4/5"}));
    MathVec2 size;
    FrameMeasure(&size, button, {100, 18});
    // The width follows the height offered, 18 of 100 by 18; with 100 by 100 offered, the height
    // stops at 24.
    EXPECT_FLOAT_EQ(size.x, 18);
    FrameMeasure(&size, button, {100, 100});
    EXPECT_FLOAT_EQ(size.y, 24);
}

TEST_F(UiCtlToggleIconTest, ATouchTogglesOnlyWhenLiftedOverTheButton) {
    const uint32_t button = Toggle();
    struct Case {
        const char* name;
        MathVec2 lift;
        bool toggles;
    };
    // The button covers 100 to 124 both ways, so (112, 112) is inside. The abandoned touch runs
    // first on the same button, so the second case also shows that it leaves nothing behind.
    static const Case cases[] = {{"lifted outside", {600, 500}, false}, {"lifted over it", {112, 112}, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        m_notified.clear();
        Touch(EVENT_TOUCH_DOWN, 0, 110, 110);
        Pass();
        // Unlike a mouse press, the touch going down reports nothing yet.
        EXPECT_TRUE(m_notified.empty());
        Touch(EVENT_TOUCH_MOVE, 0, c.lift.x, c.lift.y);
        Pass();
        Touch(EVENT_TOUCH_UP, 0, c.lift.x, c.lift.y);
        Pass();
        EXPECT_EQ(m_notified.size(), c.toggles ? 1u : 0u);
    }
    (void)button;
}

TEST_F(UiCtlToggleIconTest, WithoutMouseItDrawsNoBodyAndTakesNoClick) {
    const uint32_t button = Toggle(UI_CTL_TOGGLE_ICON_NO_MOUSE);
    EXPECT_EQ(Draws(button), std::vector<std::string>({"1:5/5"}));
    Move(110, 110);
    Down(0, 110, 110, 1);
    Pass();
    Up(0, 110, 110, 0);
    Pass();
    EXPECT_TRUE(m_notified.empty());
    FrameSendMsg(button, UI_CTL_TOGGLE_ICON_MSG_HIGHLIGHT, 1, nullptr);
    // The message brings the same layer 2 request that hovering brings on an ordinary button,
    // still without a layer 0 body.
    EXPECT_EQ(Draws(button), std::vector<std::string>({"1:5/5", "2:3"}));
}

} // namespace
