// CtlTextSelectableTest.cpp: the natural order of item texts, what a press and a release tell the list, the
// selected item that becomes unselectable or disabled, the decode that a repeated text does not restart, and
// a click in a selection list.
#include "Engine/Controls/CtlTextSelectable.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Frame/Tests/FrameInputTest.h"
#include "Engine/Text/Tests/TextTestPack.h"

#include <string>
#include <vector>

namespace {

class CtlTextSelectableTest : public FrameInputTest {
protected:
    // A parent over the whole root that records its children's own notifications: an item's as "id"
    // ("10:code"), a list's as "id:code" or "item:id".
    uint32_t Parent() {
        const uint32_t parent = Create();
        FrameSetRect(parent, {0, 0}, {1024, 768});
        On(parent, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr*, uintptr_t msg, void*) {
            const FrameNotifyRecord* record = (const FrameNotifyRecord*)msg;
            if (record->notifyId < FRAME_NOTIFY_EX) return 0;
            std::string note = std::to_string(record->notifyId);
            if (record->childCode == 0) { // a list: its item's notification, or a code
                if (record->notifyId == CTL_FRAMELIST_NOTIFY_ITEM)
                    note = "item:" + std::to_string(((const FrameNotifyRecord*)record->wparam)->notifyId);
                else
                    note += ":" + std::to_string(record->wparam);
            } else if (record->notifyId == CTL_TEXTSEL_NOTIFY_DECODED) {
                note += ":" + std::to_string(record->wparam);
            }
            notes += (notes.empty() ? "" : ", ") + note;
            return 0;
        });
        return parent;
    }
    // An item at 100..200 x 100..120.
    uint32_t Item(uint32_t parent, uint32_t style) {
        const uint32_t item = FrameCreate(parent, style, 1, CtlTextSelectableProc, 0, nullptr);
        CtlTextSelectableSetLiteral(item, u"Item");
        FrameSetRect(item, {100, 100}, {100, 20});
        Pass();
        return item;
    }
    void Click() {
        Move(150, 110);
        Down(0, 150, 110, 1);
        Pass();
        Up(0, 150, 110, 0);
        Pass();
    }
    std::u16string Shown(uint32_t item) {
        TArray<wchar> text;
        CtlTextSelectableGetText(item, &text);
        return std::u16string(text.Ptr());
    }
    std::string Notes() {
        std::string all;
        all.swap(notes);
        return all;
    }

    std::string notes;
};

} // namespace

TEST(CtlTextNaturalCompare, Order) {
    struct Case {
        const char16_t* a;
        const char16_t* b;
        int result;
    };
    static const Case cases[] = {
        {u"item 2", u"item 10", -1}, // equal after the numbers: the numbers decide
        {u"a10b", u"a9c", -1},       // the letters after the digit runs decide before the numbers
        {u"a1b2", u"a2b1", -1},      // the first numbers differ, so they decide at the next digit run
        {u"item 10", u"item 2", 1},
        {u"item 7", u"item 7", 0},
        {u"x0x10", u"x16", 0}, // hexadecimal
        {u"x010", u"x9", -1},  // octal: 8
        {u"a", u"a1", -1},     // a terminator before a digit
        {u"", u"", 0},
        {u"b", u"a99", 1},
        {u"v99999999999", u"v4294967295", 0}, // both saturate
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a, c.a + std::char_traits<char16_t>::length(c.a)) + " / " +
                     std::string(c.b, c.b + std::char_traits<char16_t>::length(c.b)));
        EXPECT_EQ(CtlTextNaturalCompare(c.a, c.b), c.result);
        EXPECT_EQ(CtlTextNaturalCompare(c.b, c.a), -c.result);
    }
}

TEST_F(CtlTextSelectableTest, APressAsksForTheSelectionAndActivatesOnPressOrRelease) {
    struct Case {
        const char* what;
        uint32_t style;
        float upX;
        const char* afterMove;
        const char* afterDown;
        const char* afterUp;
    };
    const Case cases[] = {
        {"activate on press", 0, 150, "", "8, 9", ""},
        {"activate on release", CTL_TEXTSEL_STYLE_ACTIVATE_ON_RELEASE, 150, "", "8", "9"},
        {"released outside", CTL_TEXTSEL_STYLE_ACTIVATE_ON_RELEASE, 400, "", "8", ""},
        // With no list to select it, every move over the item asks again.
        {"select on hover", CTL_TEXTSEL_STYLE_SELECT_ON_HOVER, 150, "8", "8, 9", "8"},
    };
    const uint32_t parent = Parent();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t item = Item(parent, c.style);
        Move(150, 110);
        Pass();
        EXPECT_EQ(Notes(), c.afterMove);
        Down(0, 150, 110, 1);
        Pass();
        EXPECT_EQ(Notes(), c.afterDown);
        Move(c.upX, 110, 1);
        Up(0, c.upX, 110, 0);
        Pass();
        EXPECT_EQ(Notes(), c.afterUp);
        // An unselectable item reports nothing.
        CtlTextSelectableSetSelectable(item, 0);
        Click();
        EXPECT_EQ(Notes(), "");
        FrameDestroy(item);
        Move(500, 500);
        Pass();
        Notes();
    }
}

TEST_F(CtlTextSelectableTest, ASelectedItemThatCannotStaySelectedAsksToBeDropped) {
    const uint32_t parent = Parent();
    struct Case {
        const char* what;
        bool selected;
        void (*change)(uint32_t item);
        const char* notes;
    };
    const Case cases[] = {
        {"made unselectable", true, [](uint32_t item) { CtlTextSelectableSetSelectable(item, 0); }, "7"},
        {"disabled", true, [](uint32_t item) { FrameEnable(item, 0); }, "7"},
        {"unselected, made unselectable", false,
         [](uint32_t item) { CtlTextSelectableSetSelectable(item, 0); }, ""},
        {"unselected, disabled", false, [](uint32_t item) { FrameEnable(item, 0); }, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const uint32_t item = Item(parent, 0);
        if (c.selected) FrameSendMsg(item, CTL_FRAMELIST_ITEM_MSG_SELECTED, 0, nullptr);
        EXPECT_EQ(CtlTextSelectableIsSelected(item), c.selected ? 1u : 0u);
        c.change(item);
        EXPECT_EQ(Notes(), c.notes);
        FrameDestroy(item);
    }
}

TEST_F(CtlTextSelectableTest, TheSameCodedTextDoesNotRestartTheDecode) {
    CTextTestPack pack(16, 1000); // files arrive when the test says so
    pack.AddStandard();
    const uint32_t parent = Parent();
    std::u16string apples, other;
    uint32_t item = 0;
    InContext([&] {
        pack.Register();
        TextSetLanguage(LANGUAGE_ENGLISH);
        apples = TextFormat(FIXTURE_APPLES, 1, 12345);
        other = TextFormat(FIXTURE_APPLES, 1, 2);
        item = FrameCreate(parent, 0, 1, CtlTextSelectableProc, (uintptr_t)apples.c_str(), nullptr);
    });
    Pass();
    EXPECT_EQ(Shown(item), u"");
    pack.CompleteDownloads();
    Pass();
    EXPECT_EQ(Shown(item), u"12,345 apples");
    EXPECT_EQ(Notes(), "10:0");

    // The strings are resident now: a decode started again would answer at once.
    InContext([&] { CtlTextSelectableSetText(item, apples.c_str()); });
    Pass();
    EXPECT_EQ(Shown(item), u"12,345 apples");
    EXPECT_EQ(Notes(), "");

    InContext([&] { CtlTextSelectableSetText(item, other.c_str()); });
    Pass();
    EXPECT_EQ(Shown(item), u"2 apples");
    EXPECT_EQ(Notes(), "10:0");

    // A plain text is shown at once and a language change leaves it; null clears the text.
    CtlTextSelectableSetLiteral(item, u"Plain");
    EXPECT_EQ(Shown(item), u"Plain");
    InContext([&] { FrameSetLanguage(LANGUAGE_ENGLISH, 1 | 2); });
    Pass();
    EXPECT_EQ(Shown(item), u"Plain");
    CtlTextSelectableSetText(item, nullptr);
    EXPECT_EQ(Shown(item), u"");
    EXPECT_EQ(Notes(), "");
}

TEST_F(CtlTextSelectableTest, MeasuresItsTextAndNumberColumn) {
    const uint32_t parent = Parent();
    const uint32_t item =
        FrameCreate(parent, CTL_TEXTSEL_STYLE_SINGLE_LINE, 1, CtlTextSelectableProc, 0, nullptr);
    const float line = FrameGetTextHeight(item);
    MathVec2 text;
    FrameMeasureText(&text, item, u"Item", (unsigned)-1, {0, 0, 300, 300}, FRAME_TEXT_SINGLE_LINE,
                     FRAME_TEXT_STYLE_DEFAULT, 0, nullptr);
    struct Case {
        const char* what;
        const char16_t* literal;
        int32_t number;
        float width, height;
    };
    // The insets {1, 0, 1, 2} come around what the item measures.
    const Case cases[] = {
        {"no text yet: one line", nullptr, -1, 2, line + 2},
        {"text", u"Item", -1, text.x + 2, text.y + 2},
        {"text after a number", u"Item", 7, text.x + 20 + 2, text.y + 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CtlTextSelectableSetLiteral(item, c.literal);
        CtlTextSelectableSetNumber(item, c.number, 20);
        MathVec2 size;
        FrameMeasure(&size, item, {300, 300});
        EXPECT_FLOAT_EQ(size.x, c.width);
        EXPECT_FLOAT_EQ(size.y, c.height);
    }
    const CtlTextSelectableNumber number = CtlTextSelectableGetNumber(item);
    EXPECT_EQ(number.number, 7);
    EXPECT_EQ(number.width, 20);
}

TEST_F(CtlTextSelectableTest, AClickInASelectionListSelectsTheItemThenActivatesIt) {
    const uint32_t parent = Parent();
    const uint32_t list = FrameCreate(parent, 0, 0, CtlFrameListSelProc, 0, nullptr);
    FrameSetRect(list, {100, 100}, {100, 40});
    const uint32_t first = CtlFrameListAddItem(list, 0, 1, CtlTextSelectableProc, 0);
    const uint32_t second = CtlFrameListAddItem(list, 0, 2, CtlTextSelectableProc, 0);
    CtlTextSelectableSetLiteral(first, u"First");
    CtlTextSelectableSetLiteral(second, u"Second");
    Pass();
    Click(); // 150, 110: the lower item
    EXPECT_EQ(Notes(), "9:2, item:9");
    EXPECT_EQ(CtlTextSelectableIsSelected(second), 1u);
    Click(); // already selected: only the activation
    EXPECT_EQ(Notes(), "item:9");

    // The items sort by their texts in the natural order.
    CtlTextSelectableSetLiteral(first, u"Item 10");
    CtlTextSelectableSetLiteral(second, u"Item 9");
    CtlFrameListSetSortHandler(list, CtlTextSelectableCompare);
    uint32_t code = 0;
    CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_REL_FIRST, 0, nullptr, &code);
    EXPECT_EQ(code, 2u);
}

TEST_F(CtlTextSelectableTest, DrawsTheNumberInItsColumnAndTheTextAfterIt) {
    const uint32_t parent = Parent();
    const uint32_t item = Item(parent, CTL_TEXTSEL_STYLE_SINGLE_LINE);
    CtlTextSelectableSetNumber(item, 42, 30);
    // A class on top of the item sees what it sends itself to draw.
    FrameAddClass(item, FrameTestProc(1), 0);
    std::vector<std::string> drawn;
    for (unsigned msgId : {CTL_TEXTSEL_MSG_DRAW_TEXT, CTL_TEXTSEL_MSG_DRAW_NUMBER}) {
        On(
            item, msgId,
            [&drawn](const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
                const FrameTextMsg* text = (const FrameTextMsg*)msg;
                drawn.push_back(std::to_string(hdr->msgId) + " " + std::string(text->text, text->text + 2) +
                                " " + std::to_string((int)text->rect.x0) + ".." +
                                std::to_string((int)text->rect.x1) + " flags " + std::to_string(text->a));
                return FrameCallBaseProc(hdr, msg, result);
            },
            1);
    }
    unsigned highlights = 0;
    On(
        item, CTL_TEXTSEL_MSG_DRAW_HIGHLIGHT,
        [&highlights](const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
            ++highlights;
            return FrameCallBaseProc(hdr, msg, result);
        },
        1);
    FrameContentInvalidate(item);
    Pass();
    // The client is 98 wide inside the insets {1, 0, 1, 2}.
    EXPECT_EQ(drawn, (std::vector<std::string>{"96 42 0..30 flags 0", "95 It 30..98 flags 16"}));
    EXPECT_EQ(highlights, 1u);
}
