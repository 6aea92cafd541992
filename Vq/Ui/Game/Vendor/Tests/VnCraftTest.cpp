// VnCraftTest.cpp: the crafter's page: the maximum from gold, skill points and carried materials with its
// caps, element icons and tooltips, the costs shown for the chosen quantity, the craft request with whole
// stacks, and a craft needing more stacks than a request carries.
#include "Vq/Ui/Game/Vendor/VnCraft.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Text/Text.h"
#include "Vq/Char/Cli/ChCliValues.h"
#include "Vq/Ui/Game/Vendor/Tests/VnUnlockTestWorld.h"
#include "Vq/Ui/Game/Vendor/VnFrame.h"
#include "Vq/Ui/Game/Vendor/VnItem.h"
#include "Vq/Ui/Game/Vendor/VnQuantity.h"

// Each row works out how many units can be made as the smallest of gold, skill points and material
// limits, then applies the caps and flags. A cost of zero sets no limit, except an element cost of
// zero, which gives 0 even when flag 0x4 is set.
TEST(VnCraftMaximum, CostsCapsAndFlags) {
    struct Case {
        uint32_t gold, points, elementCount, multiplier, carried, haveGold, havePoints, flags, maximum;
    };
    // The gold row gives 250 / 100 = 2 and the skill point row 7 / 3 = 2, both rounded down; their
    // 1000 carried materials keep the element from being the limit.
    const Case cases[] = {
        {0, 0, 2, 5, 25, 0, 0, 0, 2},         // 2 of an element at multiplier 5: 10 a unit, 25 carried
        {100, 0, 1, 1, 1000, 250, 0, 0, 2},   // the gold limits
        {0, 3, 1, 1, 1000, 0, 7, 0, 2},       // the skill points limit
        {0, 0, 1, 1, 1000, 0, 0, 0, 10},      // capped at 10
        {0, 0, 1, 1, 1000, 0, 0, 0x80000, 250},
        {100, 0, 1, 1, 0, 0, 0, 0x4, 1},      // data flag bit 2: one, whatever the costs
        {0, 0, 1, 0, 1000, 0, 0, 0x4, 0},     // a zero element cost: not craftable
    };
    for (const Case& c : cases) {
        const VnCraftFormula formula = {c.gold, c.points, 1, {{5, c.elementCount}}};
        // Carried amounts go by the formula's element slot, not by element number: slot 0 holds
        // the amount for element 5, and the other three stay zero.
        const uint32_t carried[4] = {c.carried};
        EXPECT_EQ(VnCraftMaximum(formula, c.multiplier, c.haveGold, c.havePoints, carried, c.flags), c.maximum)
            << c.gold << " " << c.points << " " << c.elementCount << " " << c.multiplier << " " << c.flags;
    }
}

TEST(VnCraftElementImage, ThirtyEightAndFortySwap) {
    // The rows cover both sides of each boundary: 37 and 39 map to themselves around the swapped
    // pair, and 41 is the first index with no image, answered by -1.
    const std::pair<uint32_t, int32_t> cases[] = {{0, 0}, {37, 37}, {38, 40}, {39, 39}, {40, 38}, {41, -1}, {1000, -1}};
    for (const auto& c : cases) EXPECT_EQ(VnCraftElementImage(c.first), c.second) << c.first;
}

namespace {

// Opens the page with three offers over a bag of 20 stacks of 2, so 40 of element 5. Item 500 can
// then be made 4 times (40 / 10) and item 501 20 times (40 / 2); the quantities chosen in the
// tests depend on these numbers.
class VnCraftTest : public VnUnlockTest {
protected:
    void SetUp() override {
        VnUnlockTest::SetUp();
        // The element count and the multiplier come back separately, and their product is the cost
        // of one unit. For an item without a formula the answer is false and neither output is
        // written.
        m_unlockCalls.itemFormula = [](uint32_t item, VnCraftFormula* formula, uint32_t* multiplier) {
            switch (item) {
            case 500: *formula = {100, 0, 1, {{5, 2}}}; *multiplier = 5; return true;  // 100 gold, 10 of element 5
            case 501: *formula = {0, 4, 1, {{5, 2}}}; *multiplier = 1; return true;    // 4 skill points, 2 of 5
            default: return false;                                                      // 502: no formula
            }
        };
        // Every element gets the same name id; the tooltip test expects text 3 where the name
        // goes.
        m_unlockCalls.elementName = [](uint32_t) { return 100298u; };
        for (uint32_t item : {500u, 501u, 502u}) m_world.items[item].type = 2;
        // Raises the cap from 10 to 250, without which item 501 could never reach the 16 and 17
        // units the stack limit test needs.
        m_world.items[501].flags = 0x80000;
        for (uint32_t stack = 20; stack < 40; ++stack) {
            m_world.items[stack] = VnTestItem{};
            m_world.items[stack].type = 11;
            m_world.items[stack].element = 5;
            m_world.items[stack].quantity = 2;
            m_world.inventory.push_back(stack);
        }
        m_world.goldCarried = 1000;
        // Stat 13 holds the skill points. 100 of them pay for 25 units of item 501, so the
        // materials stay its limit.
        m_unlock.stats[13] = 100;
    }
    void Open() {
        const uint32_t offers[] = {500, 501, 502};
        // The record and the offers it points to end with this call, so the page has to take what
        // it needs from them while it is being created.
        const CharUiDialogueChoice record = {{CHAR_TRANSACTION_CRAFT, 5, 0, 1}, 1.0f, 3, offers, nullptr, 0};
        InContext([&] {
            m_page = FrameCreate(m_parent, 0, 10, VnServicePageProc(CHAR_TRANSACTION_CRAFT), (uintptr_t)&record, nullptr);
            FrameSetRect(m_page, {0, 0}, {600, 500});
        });
    }
    uint32_t Child(uint32_t code) { return FrameGetChild(m_page, code); }
    uint32_t Detail() { return Child(VN_CRAFT_CHILD_DETAIL); }
    void Choose(uint32_t item) {
        InContext([&] { CtlFrameListSelectItem(CtlViewGetPage(Child(VN_CRAFT_CHILD_LIST)), item); });
    }
    void Quantity(uint32_t value) {
        InContext([&] { VnQuantitySetValue(FrameGetChild(Detail(), VN_CRAFT_ITEM_CHILD_QUANTITY), value); });
    }
    // Cells are numbered by formula slot, so Cell(0) is the first element whatever its number. The
    // skill point cell is a separate child of the detail.
    uint32_t Cell(uint32_t code) { return FrameGetChild(FrameGetChild(Detail(), VN_CRAFT_ITEM_CHILD_FORMULA), code); }
    bool Craftable() { return FrameIsEnabled(Child(VN_CRAFT_CHILD_CRAFT)) != 0; }
    void Craft() {
        InContext([&] { CtlBtnClick(Child(VN_CRAFT_CHILD_CRAFT)); });
    }

    uint32_t m_page = 0;
};

} // namespace

TEST_F(VnCraftTest, CostsAndTheRequestWithWholeStacks) {
    Open();
    Choose(500);
    EXPECT_TRUE(Craftable());
    EXPECT_TRUE(FrameIsShown(FrameGetChild(Detail(), VN_CRAFT_ITEM_CHILD_QUANTITY))); // 4 units possible
    EXPECT_FALSE(FrameIsShown(FrameGetChild(Detail(), VN_CRAFT_ITEM_CHILD_SKILL_POINTS)));
    EXPECT_TRUE(FrameIsShown(Cell(0)));
    // Both formulas use a single element, so the second cell has nothing to show.
    EXPECT_FALSE(FrameIsShown(Cell(1)));
    EXPECT_EQ(ColourOf(FrameGetChild(Cell(0), VN_CRAFT_CELL_CHILD_COUNT)), VN_CRAFT_COLOR_ENOUGH);
    Quantity(3);
    Craft();
    ASSERT_EQ(m_world.transacts.size(), 1u);
    const VnTestTransact& sent = m_world.transacts[0];
    // 3 units at 100 gold each.
    EXPECT_EQ(sent.goldGiven, 300u);
    EXPECT_EQ(sent.given.size(), 15u); // 30 of element 5 in stacks of 2
    // The 15 stacks are used up exactly, so no amounts are sent with them.
    EXPECT_TRUE(sent.givenQuantities.empty());
    EXPECT_EQ(sent.received, (std::vector<uint32_t>{500}));
    EXPECT_EQ(sent.receivedQuantities, (std::vector<uint32_t>{3}));
    // The request is still unanswered, which keeps the button off although 4 units could be paid
    // for.
    EXPECT_FALSE(Craftable());
    Broadcast(VN_UI_TRANSACTION_DONE, {CHAR_TRANSACTION_CRAFT});
    EXPECT_EQ(m_world.sounds, (std::vector<uint32_t>{VN_CRAFT_SOUND}));
    // Materials leaving the bags: the cell turns short and crafting stops.
    for (uint32_t stack = 20; stack < 36; ++stack) Broadcast(UI_MSG_ITEM_0F1, {1, stack, 0, 0});
    // Sixteen stacks gone leave 4 stacks, or 8 of the element, less than the 10 a single unit
    // takes.
    EXPECT_EQ(ColourOf(FrameGetChild(Cell(0), VN_CRAFT_CELL_CHILD_COUNT)), VN_CRAFT_COLOR_SHORT);
    EXPECT_FALSE(Craftable());
    // A stack picked up again restores it.
    Broadcast(UI_MSG_ITEM_0EE, {1, 20, 0, 0});
    // Five stacks make exactly 10, enough for one unit but not for the 3 chosen earlier, so the
    // quantity must have dropped with the maximum.
    EXPECT_EQ(ColourOf(FrameGetChild(Cell(0), VN_CRAFT_CELL_CHILD_COUNT)), VN_CRAFT_COLOR_ENOUGH);
    EXPECT_TRUE(Craftable());
}

TEST_F(VnCraftTest, SkillPointsAndTooManyStacks) {
    Open();
    Choose(501);
    EXPECT_TRUE(FrameIsShown(FrameGetChild(Detail(), VN_CRAFT_ITEM_CHILD_SKILL_POINTS)));
    // 17 units need 34 of element 5: 17 stacks of 2, more than a request carries.
    Quantity(17);
    Craft();
    // 17 units are within the maximum of 20 and cost 68 of the 100 skill points, so only the
    // number of stacks stops the request.
    EXPECT_TRUE(m_world.transacts.empty());
    EXPECT_NE(Child(VN_CRAFT_CHILD_MESSAGE), 0u);
    // 16 units take 32 of the element, or 16 stacks, the most a request carries.
    Quantity(16);
    Craft();
    ASSERT_EQ(m_world.transacts.size(), 1u);
    EXPECT_EQ(m_world.transacts[0].given.size(), 16u);
    // Too few skill points: not craftable.
    Broadcast(VN_UI_TRANSACTION_FAILED, {CHAR_TRANSACTION_CRAFT, 1});
    // The failure broadcast just before ends the pending request; without it the button would be
    // off anyway and the check below would prove nothing. The stat is changed before the message
    // that announces it, and 3 points are one short of a unit.
    m_unlock.stats[13] = 3;
    Broadcast(UI_MSG_CHAR_066, {13});
    EXPECT_FALSE(Craftable());
    // An item without a formula is listed but never craftable.
    Choose(502);
    EXPECT_FALSE(Craftable());
    EXPECT_FALSE(FrameIsShown(Cell(0)));
}

TEST_F(VnCraftTest, ShortElementTooltip) {
    const std::u16string shortTip = Coded([] {
        TArray<wchar> tip;
        // 10 needed and 4 carried, so the expected text 974 names the 6 missing; with all 10
        // carried, text 973 holds the label alone.
        VnCraftElementTip(5, 10, 4, &tip);
        // Copied into a string because the array ends with the lambda.
        return std::u16string(tip.Ptr());
    });
    const std::u16string expected = Coded([] {
        TArray<wchar> name, label;
        TextGetInto(&name, 3);
        TextFormatInto(&label, 2506, TEXT_PARAM_NUM1, 10u, TEXT_PARAM_SEGMENT1, name.Ptr());
        return std::u16string(TextFormat(974, TEXT_PARAM_SEGMENT1, label.Ptr(), TEXT_PARAM_NUM1, 6u));
    });
    EXPECT_EQ(shortTip, expected);
    const std::u16string enough = Coded([] {
        TArray<wchar> tip;
        VnCraftElementTip(5, 10, 10, &tip);
        return std::u16string(tip.Ptr());
    });
    EXPECT_EQ(enough, Coded([] {
                  TArray<wchar> name, label;
                  TextGetInto(&name, 3);
                  TextFormatInto(&label, 2506, TEXT_PARAM_NUM1, 10u, TEXT_PARAM_SEGMENT1, name.Ptr());
                  return std::u16string(TextFormat(973, TEXT_PARAM_SEGMENT1, label.Ptr()));
              }));
}

TEST_F(VnCraftTest, TheSkillPointCellShowsItsIconRightOfTheCount) {
    Open();
    Choose(501);
    InContext([&] {
        const uint32_t cell = FrameGetChild(Detail(), VN_CRAFT_ITEM_CHILD_SKILL_POINTS);
        ASSERT_TRUE(FrameIsShown(cell));
        const uint32_t icon = FrameGetChild(cell, VN_CRAFT_CELL_CHILD_ICON);
        const uint32_t count = FrameGetChild(cell, VN_CRAFT_CELL_CHILD_COUNT);
        ASSERT_NE(icon, 0u);
        // Laid out in a cell 60 x 20: the 16 x 16 icon at the right edge, centred; the count left of it.
        FrameSetRect(cell, {0, 0}, {60, 20});
        // Runs the layout now, so that the geometry read below reflects the new rectangle.
        FrameRectLayoutPass();
        MathVec2 at = {0, 0}, size = {0, 0}, countAt = {0, 0}, countSize = {0, 0};
        FrameGetGeometry(icon, &at, &size, nullptr, nullptr);
        FrameGetGeometry(count, &countAt, &countSize, nullptr, nullptr);
        EXPECT_EQ(size.x, 16.0f);
        EXPECT_EQ(size.y, 16.0f);
        // 60 - 16 = 44 across, and (20 - 16) / 2 = 2 down.
        EXPECT_EQ(at.x, 44.0f);
        EXPECT_EQ(at.y, 2.0f);
        EXPECT_LE(countAt.x + countSize.x, at.x);
        // Its measure holds the icon beside the count.
        MathVec2 measured = {0, 0}, text = {0, 0};
        FrameMeasure(&measured, cell, {200, 100});
        FrameMeasure(&text, count, {200, 100});
        // The widths add up with no gap between them. The height is only bounded from below, since
        // the text may be taller than the icon.
        EXPECT_EQ(measured.x, 16.0f + text.x);
        EXPECT_GE(measured.y, 16.0f);
    });
}
