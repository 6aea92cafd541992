// CtlImeCandTest.cpp: the candidate window: slots, numbers and texts from a candidate record, page sizes
// out of range, the indicator, the buttons and the scroll bar, the highlight, the commands a chosen candidate
// and the scroll bar send, and where the controls and slots are placed.
#include "Engine/Controls/CtlImeCand.h"

#include "Engine/Controls/CtlEditLocal.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextSelectable.h"
#include "Engine/Frame/Tests/FrameInputTest.h"

#include <string>
#include <vector>

namespace {

// At file scope because the recorder is a plain function with no context argument. It outlives
// each test, so SetUp empties it.
std::vector<std::string> s_commands;

// A command is kept as "command a b", for example "3 0 23", so a test can compare several calls
// and their order in one string.
void RecordDeviceCommand(unsigned command, uint32_t a, uint32_t b) {
    s_commands.push_back(std::to_string(command) + " " + std::to_string(a) + " " + std::to_string(b));
}
void NoText(const wchar*, unsigned) {}
void NoSelection(unsigned, unsigned, unsigned) {}
void NoRect(int, int, int, int) {}
// The initialisers are positional and must follow the member order of CtlEditImeOps. Only device
// commands are recorded; the other three do nothing.
const CtlEditImeOps COMMAND_RECORDER = {RecordDeviceCommand, NoText, NoSelection, NoRect};

// Ten strings "c0" to "c9", enough for any page.
const wchar STRINGS[] = u"c0\0c1\0c2\0c3\0c4\0c5\0c6\0c7\0c8\0c9";

class CtlImeCandTest : public FrameInputTest {
protected:
    // The recorder is installed before the window exists, so nothing the window sends can go
    // elsewhere. The 600 x 40 size is what the placement test measures against.
    void SetUp() override {
        FrameInputTest::SetUp();
        s_commands.clear();
        CtlEditSetImeOps(&COMMAND_RECORDER);
        m_window = FrameCreate(0, 0x120, CTL_EDIT_CHILD_CANDIDATES, CtlImeCandProc, 0, nullptr);
        FrameSetRect(m_window, {10, 10}, {600, 40});
    }
    // The reverse of SetUp: the window is destroyed while the recorder is still in place, and the
    // base is torn down last.
    void TearDown() override {
        FrameDestroy(m_window);
        CtlEditSetImeOps(nullptr);
        FrameInputTest::TearDown();
    }
    void Update(uint32_t vertical, uint32_t count, uint32_t first, int32_t selection, uint32_t pageStart,
                uint32_t pageSize, uint32_t curPageSize) {
        // A selection of -1 becomes the largest unsigned value, which the window takes as no
        // selection. The record is a local, so it is only valid for the duration of the send.
        const FrameMsgImeCandidates record = {
            {vertical, count, first, (uint32_t)selection, pageStart, pageSize, curPageSize, 0}, STRINGS};
        FrameSendMsg(m_window, CTL_IME_CAND_MSG_UPDATE, (uintptr_t)&record, nullptr);
    }
    uint32_t Child(uint32_t code) const { return FrameGetChild(m_window, code); }
    // Each slot as "number:text", "-" when hidden, the text in brackets when disabled.
    std::string Slots() const {
        std::string all;
        for (uint32_t code = CHILD_CANDIDATE_FIRST; code < CHILD_CANDIDATE_TERM; ++code) {
            const uint32_t slot = Child(code);
            std::string entry = "-";
            if (FrameIsShown(slot)) {
                TArray<wchar> text;
                CtlTextSelectableGetText(slot, &text);
                std::string chars;
                // The last element is the terminating zero and is left out. Writing i + 1 <
                // Count() also works for an empty array, where Count() - 1 would wrap around.
                for (unsigned i = 0; i + 1 < text.Count(); ++i) chars += (char)text[i];
                entry = std::to_string(CtlTextSelectableGetNumber(slot).number) + ":" +
                        (FrameIsEnabled(slot) ? chars : "[" + chars + "]");
            }
            all += (all.empty() ? "" : " ") + entry;
        }
        return all;
    }
    std::string Indicator() const {
        TArray<wchar> text;
        CtlTextGetDecodedText(Child(CTL_IME_CAND_CHILD_INDICATOR), &text);
        std::string chars;
        for (unsigned i = 0; i + 1 < text.Count(); ++i) chars += (char)text[i];
        return chars;
    }
    // Handing over the commands also forgets them, so a call whose result is ignored serves to
    // discard earlier ones.
    std::string Commands() {
        std::string all;
        for (const std::string& command : s_commands) all += (all.empty() ? "" : ", ") + command;
        s_commands.clear();
        return all;
    }

    uint32_t m_window = 0;
};

TEST_F(CtlImeCandTest, SlotsShowThePageNumberedWithTheirStringsAndOutOfRangePageSizesAreClamped) {
    struct Case {
        const char* name;
        uint32_t pageSize, curPageSize;
        const char* slots;
    };
    // The page size decides how many slots are shown, the current page size how many of them hold
    // a candidate. With 10 and 3 all ten stay, and the last seven are empty and disabled.
    const Case cases[] = {
        {"page size 9: slots 2 to 10 numbered 1 to 9", 9, 9,
         "1:c0 2:c1 3:c2 4:c3 5:c4 6:c5 7:c6 8:c7 9:c8 -"},
        {"page size 10: the tenth shows 0", 10, 10, "1:c0 2:c1 3:c2 4:c3 5:c4 6:c5 7:c6 8:c7 9:c8 0:c9"},
        {"a last page of 3 keeps all 10 slots", 10, 3, "1:c0 2:c1 3:c2 4:[] 5:[] 6:[] 7:[] 8:[] 9:[] 0:[]"},
        {"page size 0 becomes 1", 0, 1, "1:c0 - - - - - - - - -"},
        {"page sizes 12 become 10", 12, 12, "1:c0 2:c1 3:c2 4:c3 5:c4 6:c5 7:c6 8:c7 9:c8 0:c9"},
        {"a current page size of 12 becomes 10", 4, 12, "1:c0 2:c1 3:c2 4:c3 - - - - - -"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The same window serves all rows, so each update must also undo the one before: going
        // from ten slots to one has to hide nine.
        Update(0, 30, 1, -1, 0, c.pageSize, c.curPageSize);
        EXPECT_EQ(Slots(), c.slots);
    }
    // A page of candidates without their strings changes nothing.
    const FrameMsgImeCandidates broken = {{0, 30, 1, ~0u, 0, 5, 5, 0}, nullptr};
    FrameSendMsg(m_window, CTL_IME_CAND_MSG_UPDATE, (uintptr_t)&broken, nullptr);
    // The expected text is that of the last row above, so changing that row means changing this
    // one too.
    EXPECT_EQ(Slots(), "1:c0 2:c1 3:c2 4:c3 - - - - - -");
}

TEST_F(CtlImeCandTest, TheIndicatorButtonsAndScrollBarFollowTheSelectionAndTheOrientation) {
    struct Case {
        const char* name;
        uint32_t vertical;
        int32_t selection;
        uint32_t pageStart;
        const char* indicator;  // "" when hidden
        int next, prev, scroll; // -1 hidden, else enabled
    };
    // Selections and page starts count from 0, the indicator from 1: selection 12 of 25 reads
    // "13/25". Without a selection, start 9 with pages of 9 is page 2, and 25 candidates fill 3
    // pages.
    const Case cases[] = {
        {"no selection: page / pages, no buttons", 0, -1, 9, "2/3", -1, -1, -1},
        {"a selection: selected / count and buttons", 0, 12, 9, "13/25", 1, 1, -1},
        {"the first page: no previous page", 0, 3, 0, "4/25", 1, 0, -1},
        {"the last page: no next page", 0, 20, 18, "21/25", 0, 1, -1},
        {"vertical: a scroll bar and no indicator", 1, 12, 9, "", -1, -1, 1},
        {"vertical without a selection: nothing", 1, -1, 9, "", -1, -1, -1},
    };
    // Folds shown and enabled into one number, so a hidden button is told apart from a disabled
    // one.
    auto state = [this](uint32_t code) {
        return FrameIsShown(Child(code)) ? (int)FrameIsEnabled(Child(code)) : -1;
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The page starting at 18 is the last, with 25 - 18 = 7 candidates left.
        Update(c.vertical, 25, 1, c.selection, c.pageStart, 9, c.pageStart == 18 ? 7 : 9);
        EXPECT_EQ(FrameIsShown(Child(CTL_IME_CAND_CHILD_INDICATOR)) ? Indicator() : "", c.indicator);
        EXPECT_EQ(state(CTL_IME_CAND_CHILD_NEXT), c.next);
        EXPECT_EQ(state(CTL_IME_CAND_CHILD_PREV), c.prev);
        EXPECT_EQ(state(CTL_IME_CAND_CHILD_SCROLL), c.scroll);
    }
    const uint32_t scroll = Child(CTL_IME_CAND_CHILD_SCROLL);
    // The last row hid the bar, but its values can still be read. The range runs over candidate
    // indices, 0 to 25 - 1, its size is the page size and its position the page start.
    CtlScrollRange range;
    CtlScrollGetRange(scroll, &range);
    EXPECT_EQ(range.min, 0);
    EXPECT_EQ(range.max, 24);
    EXPECT_EQ(CtlScrollGetSize(scroll), 9u);
    EXPECT_EQ(CtlScrollGetPos(scroll), 9);
}

TEST_F(CtlImeCandTest, TheSelectedCandidateIsHighlightedAndTheHighlightMovesWithIt) {
    // Lists the codes of slots that are both shown and selected. The first slot has code 2, so
    // selection 22 on a page starting at 20 is 2 + 22 - 20 = 4.
    auto highlighted = [this] {
        std::string all;
        for (uint32_t code = CHILD_CANDIDATE_FIRST; code < CHILD_CANDIDATE_TERM; ++code)
            if (FrameIsShown(Child(code)) && CtlTextSelectableIsSelected(Child(code)))
                all += std::to_string(code) + " ";
        return all;
    };
    Update(0, 30, 1, 22, 20, 9, 9);
    EXPECT_EQ(highlighted(), "4 ");
    Update(0, 30, 1, 25, 20, 9, 9);
    EXPECT_EQ(highlighted(), "7 ");
    Update(0, 30, 1, 29, 20, 9, 9); // beyond the page
    EXPECT_EQ(highlighted(), "");
    Update(0, 30, 1, 20, 20, 9, 9);
    EXPECT_EQ(highlighted(), "2 ");
    Update(0, 30, 1, -1, 20, 10, 10); // the selection goes: slots are no longer selectable
    EXPECT_EQ(highlighted(), "");
    EXPECT_FALSE(CtlTextSelectableIsSelectable(Child(CHILD_CANDIDATE_FIRST)));
    // A current page longer than the page: the selection on a hidden slot highlights nothing.
    Update(0, 30, 1, 25, 20, 2, 8);
    // Selection 25 falls on code 7, but a page size of 2 shows only codes 2 and 3. Selection 21
    // falls on code 3 and is highlighted again.
    EXPECT_EQ(highlighted(), "");
    Update(0, 30, 1, 21, 20, 2, 8);
    EXPECT_EQ(highlighted(), "3 ");
}

TEST_F(CtlImeCandTest, AChosenCandidateAndTheScrollBarTalkToTheInputMethod) {
    Update(0, 30, 1, 21, 20, 9, 9);
    // Drops whatever the update itself sent, so the next check sees the choice alone.
    Commands();
    FrameNotify(Child(5), CTL_TEXTSEL_NOTIFY_ACTIVATE, 0, 0); // the fourth slot
    // Code 5 is three slots after the first, so the candidate is 20 + 3 = 23. Command 3 carries
    // that index and must come before command 2.
    EXPECT_EQ(Commands(), "3 0 23, 2 0 0");
    FrameNotify(Child(5), CTL_TEXTSEL_NOTIFY_SELECT, 0, 0); // a press on an unselected slot asks nothing here
    EXPECT_EQ(Commands(), "");

    Update(1, 30, 1, 12, 10, 9, 9);
    const uint32_t scroll = Child(CTL_IME_CAND_CHILD_SCROLL);
    struct Case {
        unsigned notifyId;
        uintptr_t wparam;
        const char* command;
    };
    // Each row starts from page start 10, as no update follows a command: LINE_PREV gives 9 even
    // after LINE_NEXT gave 11. A page step is one less than the page size, so 10 + 8 = 18 and 10 -
    // 8 = 2. The largest start is 30 - 9 = 21.
    const Case cases[] = {
        {CTL_SCROLL_NOTIFY_LINE_NEXT, 0, "4 0 11"},
        {CTL_SCROLL_NOTIFY_LINE_PREV, 0, "4 0 9"},
        {CTL_SCROLL_NOTIFY_PAGE_NEXT, 0, "4 0 18"},
        {CTL_SCROLL_NOTIFY_PAGE_PREV, 0, "4 0 2"},
        {CTL_SCROLL_NOTIFY_POSITION, 5, "4 0 5"},
        {CTL_SCROLL_NOTIFY_POSITION, 1000, "4 0 21"}, // clamped by the bar: the last page
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.notifyId);
        FrameNotify(scroll, c.notifyId, c.wparam, 0);
        EXPECT_EQ(Commands(), c.command);
    }
}

TEST_F(CtlImeCandTest, ControlsArePlacedFromTheRightAndSlotsFillTheRestLeftToRightOrTopToBottom) {
    Update(0, 30, 1, 21, 18, 3, 3);
    Pass();
    MathVec2 position, size;
    FrameGetGeometry(Child(CTL_IME_CAND_CHILD_INDICATOR), &position, &size, nullptr, nullptr);
    // Child positions are relative to the window, so the right edge is its width of 600 and not
    // 610.
    EXPECT_EQ(position.x + size.x, 600);
    EXPECT_EQ(size.y, 40);
    float right = position.x - 6; // the indicator's gap
    for (uint32_t code : {CTL_IME_CAND_CHILD_NEXT, CTL_IME_CAND_CHILD_PREV}) {
        FrameGetGeometry(Child(code), &position, &size, nullptr, nullptr);
        EXPECT_EQ(position.x + size.x, right) << code;
        // Walking leftwards, the next button touches the previous one, and a gap of 2 parts the
        // latter from the slots. After the loop right is the limit the slots must keep to.
        right = position.x - (code == CTL_IME_CAND_CHILD_PREV ? 2 : 0);
    }
    float left = 0;
    for (uint32_t code = CHILD_CANDIDATE_FIRST; code < CHILD_CANDIDATE_FIRST + 3; ++code) {
        FrameGetGeometry(Child(code), &position, &size, nullptr, nullptr);
        EXPECT_EQ(position.x, left) << code;
        EXPECT_GT(size.x, 16) << code; // the number's column and the text
        // Slots follow each other without gaps, so each one's right edge is where the next must
        // start.
        left += size.x;
    }
    EXPECT_LE(left, right);

    // With no selection a vertical window has no scroll bar, which is why the slots can take the
    // full width.
    Update(1, 30, 1, -1, 18, 3, 3);
    Pass();
    // y grows upwards, so the first slot hangs from 40 and each slot's bottom is the top of the
    // next.
    float top = 40;
    for (uint32_t code = CHILD_CANDIDATE_FIRST; code < CHILD_CANDIDATE_FIRST + 3; ++code) {
        FrameGetGeometry(Child(code), &position, &size, nullptr, nullptr);
        EXPECT_EQ(position.x, 0) << code;
        EXPECT_EQ(size.x, 600) << code;
        EXPECT_EQ(position.y + size.y, top) << code;
        top = position.y;
    }
    MathVec2 measured;
    FrameMeasure(&measured, m_window, {0, 0});
    EXPECT_GE(measured.x, 60); // the column's minimum
    // 40 - top is the summed height of the three slots, which has to be the measured height as
    // well.
    EXPECT_EQ(measured.y, 40 - top);
}

} // namespace
