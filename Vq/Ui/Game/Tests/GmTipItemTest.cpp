// GmTipItemTest.cpp: the item tooltips over scripted item texts: what each variant puts into its children,
// the stack line's two texts, the refresh on an item's change (only the item named), the sizes the layout
// adds up from its children (measured by a recording class), and the misuse the variants refuse.
#include "Vq/Ui/Game/GmTipItem.h"

#include "Vq/Item/Cli/ItemCli.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Game/GmItemHelpers.h"
#include "Vq/UiMsg/UiMsg.h"

#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Engine/Text/Text.h"

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Coded literals: what a text shows, readable back from the child's coded text.
std::u16string GmTipTestLiteral(const std::u16string& text) {
    // One unit opens the literal and one closes it, so "Sword" becomes seven units. Equal words
    // give equal coded strings, which lets the tests compare whole strings.
    return std::u16string(1, (char16_t)CONCAT_LITERAL) + text + std::u16string(1, (char16_t)TERM_INTERMEDIATE);
}

struct GmTipTestTexts {
    std::u16string title, body;
};
std::map<uint32_t, GmTipTestTexts> s_texts; // by item id
// Read with operator[], so an item not listed here has quantity 0.
std::map<uint32_t, uint32_t> s_quantity;
// One line for each scripted text call, in call order. Comparing the whole list proves which texts
// were evaluated and also that no further one was.
std::vector<std::string> s_calls;
// These own the characters behind the pointers the scripted calls hand out. Such a pointer holds
// only until the next scripted call assigns the same string.
std::u16string s_scratchTitle, s_scratchBody;

void GmTipTestItemText(uint32_t item, uint32_t textFlags, uint32_t count, uint32_t extra, const wchar** title,
                       const wchar** body) {
    // Logs the arguments in the order id, text flags, count, extra: a plain tooltip over item 30
    // gives "item 30 255 0 0".
    s_calls.push_back("item " + std::to_string(item) + " " + std::to_string(textFlags) + " " +
                      std::to_string(count) + " " + std::to_string(extra));
    s_scratchTitle = GmTipTestLiteral(s_texts[item].title);
    s_scratchBody = s_texts[item].body.empty() ? u"" : GmTipTestLiteral(s_texts[item].body);
    *title = s_scratchTitle.c_str();
    *body = s_scratchBody.c_str();
}

class GmTipItemTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        OpenWindow();
        s_texts = {{30, {u"Sword", u"Damage 5"}}, {31, {u"Helm", u"Armor 7"}}, {32, {u"Bag", u""}}};
        s_quantity = {{30, 7}};
        s_calls.clear();
        // A reference to the table itself, so the assignments below take effect directly and last
        // until TearDown resets it.
        GmTipItemCalls& calls = GmTipItemCallsGet();
        calls.itemText = GmTipTestItemText;
        // Gets an index, not an item id, and leaves the body null: a variant must cope with a
        // title alone.
        calls.pvpItemText = [](uint32_t index, uint32_t, const wchar** title, const wchar** body) {
            s_calls.push_back("pvp " + std::to_string(index));
            s_scratchTitle = GmTipTestLiteral(u"Pvp");
            *title = s_scratchTitle.c_str();
            *body = nullptr;
        };
        // Gives neither text, the case in which even the title has to fall back to the empty text.
        calls.unlockText = [](uint32_t index, uint32_t, const wchar** title, const wchar** body) {
            s_calls.push_back("unlock " + std::to_string(index));
            *title = *body = nullptr;
        };
        calls.itemName = [](uint32_t item, uint32_t) {
            s_scratchTitle = GmTipTestLiteral(s_texts[item].title);
            return (const wchar*)s_scratchTitle.c_str();
        };
        calls.quantity = [](uint32_t item) { return s_quantity[item]; };
        // Only item 30 lies in inventory 1, the one playerInventory names below, so it alone
        // counts as the player's own.
        calls.itemInventory = [](uint32_t item) { return item == 30 ? 1u : 0u; };
        calls.charExists = [](uint32_t agent) { return agent == 10; };
        // Agent 10 becomes 1010, a value that cannot be mistaken for the agent id when it turns up
        // as the last number of a logged call.
        calls.charTextValue = [](uint32_t agent) { return agent + 1000; };
        // Element 3 has flag 0x1 and the others 0x100, so the two elements tested take different
        // body texts.
        calls.element = [](uint32_t element, uint32_t* nameText, uint32_t* flags) {
            *nameText = 9000 + element;
            *flags = element == 3 ? 0x1 : 0x100;
        };
        GmItemCalls& items = GmItemCallsGet();
        items.controlledAgent = [] { return 10u; };
        items.playerInventory = [] { return 1u; };
        items.heroEnum = [](unsigned*) { return (const CharCliHeroActive*)nullptr; };
    }
    void TearDown() override {
        GmTipItemCallsReset();
        GmItemCallsReset();
        FrameTest::TearDown();
    }
    // The record goes in by address and is often a temporary of the calling statement. A tooltip
    // must therefore take what it needs during creation, since a later refresh can no longer read
    // the record.
    template <class R> uint32_t Tip(FrameProc proc, const R& record, uint32_t style = 0) {
        uint32_t tip = 0;
        InContext([&] { tip = FrameCreate(0, style, 0, proc, (uintptr_t)&record, nullptr); });
        return tip;
    }
    static std::u16string Coded(uint32_t tip, uint32_t code) {
        const uint32_t child = FrameGetChild(tip, code);
        // A missing child reads differently from a child whose text is empty, so a test can tell a
        // variant without that line from one that left it blank.
        if (!child) return u"<none>";
        TArray<wchar> coded;
        CtlTextMlGetCodedText(child, &coded);
        return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
    }
    // Takes the expected words from the text module by id, so the tests hold no wording of their
    // own.
    std::u16string Text(unsigned textId) {
        std::u16string words;
        InContext([&] { words = TextGet(textId); });
        return words;
    }
    // The broadcast is not addressed to one tooltip: each open one has to compare the id with its
    // own items. The word lives on the stack and is valid only while the broadcast runs.
    void Updated(uint32_t item) {
        InContext([&] {
            const ItemUiWord word = {item};
            FrameBroadcastMsg(ITEM_UI_CHANGED, (uintptr_t)&word, nullptr);
        });
    }
};

TEST_F(GmTipItemTest, EachVariantFillsItsChildren) {
    std::vector<uint32_t> shown;
    const uint32_t listener = Create();
    // Subscribed before the first tooltip exists, because the announcement comes during creation.
    InContext([&] { FrameSubscribeMsg(listener, UI_MSG_GAME_1A6); });
    On(listener, UI_MSG_GAME_1A6, [&](const FrameMsgHdr*, uintptr_t msg, void*) {
        // The message holds two words, the tooltip's frame and its item, so each announcement adds
        // two entries to the list.
        shown.push_back(((const uint32_t*)msg)[0]);
        shown.push_back(((const uint32_t*)msg)[1]);
        return 0;
    });
    const uint32_t plain = Tip(GmTipItemProc, GmTipItemCreate{30, 255});
    EXPECT_TRUE(FrameHasClass(plain, UiCtlTipProc));
    EXPECT_EQ(Coded(plain, GM_TIP_ITEM_CHILD_TITLE), GmTipTestLiteral(u"Sword"));
    EXPECT_EQ(Coded(plain, GM_TIP_ITEM_CHILD_BODY), GmTipTestLiteral(u"Damage 5"));
    EXPECT_EQ(Coded(plain, GM_TIP_ITEM_CHILD_EXTRA), u"<none>");
    EXPECT_EQ(shown, (std::vector<uint32_t>{plain, 30})) << "the plain tooltip announces itself";

    const uint32_t bag = Tip(GmTipItemProc, GmTipItemCreate{32, 255});
    EXPECT_EQ(Coded(bag, GM_TIP_ITEM_CHILD_BODY), Text(1)) << "no description: the empty text";

    // The owner style asks for the text as the owner sees it: item 30 is in the player's
    // inventory, the controlled agent is 10, and its text value 1010 becomes the extra argument.
    const uint32_t owned = Tip(GmTipItemProc, GmTipItemCreate{30, 255}, GM_TIP_ITEM_STYLE_OWNER);
    // The record holds item, count, flags, while the log puts the flags first: {31, 4, 7} is
    // logged as "item 31 7 4 0".
    const uint32_t counted = Tip(GmTipItemCountProc, GmTipItemCountCreate{31, 4, 7});
    // 339 is the highest index accepted; MisuseIsFatal shows 340 refused.
    const uint32_t pvp = Tip(GmTipItemPvpProc, GmTipItemCreate{339, 255});
    const uint32_t unlock = Tip(GmTipItemUnlockProc, GmTipItemCreate{12, 255});
    EXPECT_EQ(Coded(pvp, GM_TIP_ITEM_CHILD_TITLE), GmTipTestLiteral(u"Pvp"));
    EXPECT_EQ(Coded(unlock, GM_TIP_ITEM_CHILD_TITLE), Text(1));
    (void)owned;
    (void)counted;
    // Checked before the comparison tooltip is made, so the list holds one evaluation for each of
    // the six tooltips so far, in order of creation.
    EXPECT_EQ(s_calls, (std::vector<std::string>{"item 30 255 0 0", "item 32 255 0 0",
                                                 "item 30 255 0 1010", // evaluated for its owner, agent 10
                                                 "item 31 7 4 0", "pvp 339", "unlock 12"}));

    // The first item fills the title and body, the second the TITLE_B and EXTRA children. EXTRA is
    // the same child code that carries the stack line in the stack variant.
    const uint32_t compare = Tip(GmTipItemCompareProc, GmTipItemCompareCreate{30, 31, 255});
    EXPECT_EQ(Coded(compare, GM_TIP_ITEM_CHILD_TITLE), GmTipTestLiteral(u"Sword"));
    EXPECT_EQ(Coded(compare, GM_TIP_ITEM_CHILD_BODY), GmTipTestLiteral(u"Damage 5"));
    EXPECT_EQ(Coded(compare, GM_TIP_ITEM_CHILD_TITLE_B), GmTipTestLiteral(u"Helm"));
    EXPECT_EQ(Coded(compare, GM_TIP_ITEM_CHILD_EXTRA), GmTipTestLiteral(u"Armor 7"));

    for (const uint32_t element : {3u, 4u}) {
        const uint32_t tip = Tip(GmTipItemElementProc, GmTipItemElementCreate{element});
        EXPECT_EQ(Coded(tip, GM_TIP_ITEM_CHILD_TITLE), Text(9000 + element));
        EXPECT_EQ(Coded(tip, GM_TIP_ITEM_CHILD_BODY), Text(element == 3 ? 2458 : 2457));
    }
}

// The line counts whole stacks by integer division: 7 items in stacks of 5 make 1 and use text
// 1060 with 1 and 5. With 3 items there is no full stack, and text 1061 names the stack size
// alone. The case 5 of 5 pins the boundary, where one exact stack already counts.
TEST_F(GmTipItemTest, TheStackLineCountsFullStacks) {
    struct Case {
        uint32_t quantity, stackSize;
        unsigned textId;
        uint32_t stacks;
    } cases[] = {{7, 5, 1060, 1}, {3, 5, 1061, 0}, {10, 5, 1060, 2}, {5, 5, 1060, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.quantity);
        // Set before the tooltip is created, since creation already builds the line.
        s_quantity[30] = c.quantity;
        const uint32_t tip = Tip(GmTipItemStackProc, GmTipItemStackCreate{30, c.stackSize, 255});
        std::u16string expected;
        InContext([&] {
            const std::u16string name = GmTipTestLiteral(u"Sword");
            expected = c.stacks ? TextFormat(1060, TEXT_PARAM_SEGMENT1, name.c_str(), TEXT_PARAM_NUM1, c.stacks,
                                             TEXT_PARAM_NUM1 + 1, c.stackSize)
                                : TextFormat(1061, TEXT_PARAM_SEGMENT1, name.c_str(), TEXT_PARAM_NUM1, c.stackSize);
        });
        EXPECT_EQ(Coded(tip, GM_TIP_ITEM_CHILD_EXTRA), expected);
        EXPECT_EQ(Coded(tip, GM_TIP_ITEM_CHILD_TITLE), GmTipTestLiteral(u"Sword"));
        InContext([&] { FrameDestroy(tip); });
    }
    // 12 items in stacks of 5 start the tooltip with two full stacks; the drop to 3 forces the
    // other text, not just another number. The map change alone is silent, and Updated tells the
    // tooltip.
    s_quantity[30] = 12;
    const uint32_t tip = Tip(GmTipItemStackProc, GmTipItemStackCreate{30, 5, 255});
    s_quantity[30] = 3;
    Updated(30);
    std::u16string expected;
    InContext([&] {
        expected = TextFormat(1061, TEXT_PARAM_SEGMENT1, GmTipTestLiteral(u"Sword").c_str(), TEXT_PARAM_NUM1, 5);
    });
    EXPECT_EQ(Coded(tip, GM_TIP_ITEM_CHILD_EXTRA), expected) << "the stack line follows the item's change";
}

TEST_F(GmTipItemTest, AChangeRefreshesOnlyTheItemItNames) {
    const uint32_t plain = Tip(GmTipItemProc, GmTipItemCreate{30, 255});
    const uint32_t compare = Tip(GmTipItemCompareProc, GmTipItemCompareCreate{30, 31, 255});
    // Index 31 equals the helm's item id on purpose, to catch a refresh that compares the number
    // without knowing what it stands for.
    const uint32_t pvp = Tip(GmTipItemPvpProc, GmTipItemCreate{31, 255});
    // Creating the three tooltips logged calls too; from here the log holds only what a refresh
    // evaluates.
    s_calls.clear();
    s_texts[31] = {u"Great Helm", u"Armor 9"};
    Updated(31);
    EXPECT_EQ(s_calls, std::vector<std::string>{"item 31 255 0 0"})
        << "only the comparison's second item; a PvP index that equals the id is no item";
    EXPECT_EQ(Coded(compare, GM_TIP_ITEM_CHILD_TITLE_B), GmTipTestLiteral(u"Great Helm"));
    EXPECT_EQ(Coded(compare, GM_TIP_ITEM_CHILD_EXTRA), GmTipTestLiteral(u"Armor 9"));
    EXPECT_EQ(Coded(plain, GM_TIP_ITEM_CHILD_TITLE), GmTipTestLiteral(u"Sword"));
    EXPECT_EQ(Coded(pvp, GM_TIP_ITEM_CHILD_TITLE), GmTipTestLiteral(u"Pvp"));

    s_calls.clear();
    s_texts[30] = {u"Sword", u"Damage 6"};
    Updated(30);
    // Two evaluations: the plain tooltip and the first half of the comparison both show item 30.
    // The second half is not evaluated again.
    EXPECT_EQ(s_calls, (std::vector<std::string>{"item 30 255 0 0", "item 30 255 0 0"}));
    EXPECT_EQ(Coded(plain, GM_TIP_ITEM_CHILD_BODY), GmTipTestLiteral(u"Damage 6"));
    s_calls.clear();
    Updated(99);
    EXPECT_TRUE(s_calls.empty()) << "another item changes nothing";
}

// The children measure as a recording class says; the tooltip adds them up.
class GmTipItemMeasureTest : public GmTipItemTest {
protected:
    void Script(uint32_t tip, uint32_t code, MathVec2 size) {
        const uint32_t child = FrameGetChild(tip, code);
        // A failed ASSERT returns from Script only; the test that called it goes on.
        ASSERT_NE(child, 0u);
        // Added on top of the child's own class, so the scripted size replaces the one its real
        // text would measure.
        FrameAddClass(child, FrameTestProc(1), 0);
        On(
            child, FRAME_MSG_MEASURE,
            [this, code, size](const FrameMsgHdr*, uintptr_t msg, void*) {
                const FrameMsgMeasure* measure = (const FrameMsgMeasure*)msg;
                offered[code] = {measure->width, measure->height};
                *measure->result = size;
                return 0;
            },
            1);
    }
    // Takes and returns content sizes. The insets are added to the offer and taken off the result,
    // so the numbers in the tests do not depend on the tooltip's border.
    MathVec2 Measure(uint32_t tip, float width, float height) {
        MathRect insets = {};
        FrameGetInsets(&insets, tip);
        MathVec2 size = {};
        FrameMeasure(&size, tip, {width + insets.x0 + insets.x1, height + insets.y0 + insets.y1});
        return {size.x - insets.x0 - insets.x1, size.y - insets.y0 - insets.y1};
    }
    // The latest size offered to each scripted child, by child code; a new measure overwrites the
    // old entry.
    std::map<uint32_t, MathVec2> offered;
};

// The width is that of the wider child, capped at the smaller of the offer and 400. The height is
// title, a gap of 5 and body: 20 + 5 + 40 = 65. A body of height 0 drops the gap as well, leaving
// 20.
TEST_F(GmTipItemMeasureTest, TitleGapBodyAndTheWidthCap) {
    struct Case {
        const char* name;
        MathVec2 title, body;
        float available;
        MathVec2 size;
        float bodyOffered;
    } cases[] = {
        {"title and body", {100, 20}, {150, 40}, 1000, {150, 65}, 400},
        {"empty body: no gap", {100, 20}, {0, 0}, 1000, {100, 20}, 400},
        {"long body wraps at 400", {100, 20}, {400, 120}, 1000, {400, 145}, 400},
        {"narrower offer", {100, 20}, {300, 60}, 300, {300, 85}, 300},
        {"a body wider than offered is cut", {100, 20}, {900, 60}, 1000, {400, 85}, 400},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const uint32_t tip = Tip(GmTipItemProc, GmTipItemCreate{30, 255});
        Script(tip, GM_TIP_ITEM_CHILD_TITLE, c.title);
        Script(tip, GM_TIP_ITEM_CHILD_BODY, c.body);
        const MathVec2 size = Measure(tip, c.available, 500);
        EXPECT_FLOAT_EQ(size.x, c.size.x);
        EXPECT_FLOAT_EQ(size.y, c.size.y);
        EXPECT_FLOAT_EQ(offered[GM_TIP_ITEM_CHILD_BODY].x, c.bodyOffered);
        // Only the title's height is taken off, not the gap of 5: 500 - 20 = 480.
        EXPECT_FLOAT_EQ(offered[GM_TIP_ITEM_CHILD_BODY].y, 500 - c.title.y) << "the body gets what is left";
        InContext([&] { FrameDestroy(tip); });
    }
}

TEST_F(GmTipItemMeasureTest, StackLineAndComparisonAddALineOrHalfALine) {
    float line = 0;
    const uint32_t stack = Tip(GmTipItemStackProc, GmTipItemStackCreate{30, 5, 255});
    // Read from the tooltip itself, because the line height depends on its font.
    InContext([&] { line = FrameGetTextHeight(stack); });
    ASSERT_GT(line, 0);
    Script(stack, GM_TIP_ITEM_CHILD_TITLE, {100, 20});
    Script(stack, GM_TIP_ITEM_CHILD_BODY, {120, 40});
    Script(stack, GM_TIP_ITEM_CHILD_EXTRA, {180, 16});
    MathVec2 size = Measure(stack, 1000, 500);
    EXPECT_FLOAT_EQ(size.x, 180);
    // Title, gap and body as in the plain tooltip, then one whole text line of space before the
    // stack line's 16.
    EXPECT_FLOAT_EQ(size.y, 20 + 5 + 40 + line + 16);

    const uint32_t compare = Tip(GmTipItemCompareProc, GmTipItemCompareCreate{30, 31, 255});
    Script(compare, GM_TIP_ITEM_CHILD_TITLE, {100, 20});
    // The first item has no body, so its title stands without the gap of 5 that the second title
    // keeps.
    Script(compare, GM_TIP_ITEM_CHILD_BODY, {0, 0});
    Script(compare, GM_TIP_ITEM_CHILD_TITLE_B, {90, 20});
    Script(compare, GM_TIP_ITEM_CHILD_EXTRA, {200, 30});
    size = Measure(compare, 1000, 500);
    EXPECT_FLOAT_EQ(size.x, 200);
    // First title 20, half a text line between the items, then second title 20, gap 5 and body 30.
    EXPECT_FLOAT_EQ(size.y, 20 + line * 0.5f + 20 + 5 + 30);
}

// Each statement runs in a child process, so the tooltip never exists in this one. The second
// argument has to match what the dying process prints, here the name or condition that was
// checked.
TEST_F(GmTipItemTest, MisuseIsFatal) {
    EXPECT_DEATH(Tip(GmTipItemStackProc, GmTipItemStackCreate{30, 0, 255}), "m_stackSize");
    EXPECT_DEATH(Tip(GmTipItemProc, GmTipItemCreate{0, 255}), "itemId");
    EXPECT_DEATH(Tip(GmTipItemPvpProc, GmTipItemCreate{340, 255}), "pvpItemIndex < ITEM_PVP_ITEM_COUNT");
}

} // namespace
