// GmCharActionTest.cpp: the character action button: which actions its menu offers and in which order, a
// press that opens and a second that closes, the 4-unit threshold before a drag picks items, a release over an
// item or outside every item, and the name copy that never keeps half a surrogate pair.
#include "Vq/Ui/Game/GmCharAction.h"

#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Frame/Tests/FrameRenderTest.h"
#include "Engine/Text/Text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class GmCharActionTest : public FrameRenderTest {
protected:
    void SetUp() override {
        FrameRenderTest::SetUp();
        m_parent = Box(0, 0, 0, 1024, 768);
        On(m_parent, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr*, uintptr_t msg, void*) {
            const FrameNotifyRecord& n = *(const FrameNotifyRecord*)msg;
            if (n.notifyId == CHAR_ACTION_NOTIFY_CHOSEN) m_chosen.push_back((uint32_t)n.wparam);
            return 0;
        });
    }
    uint32_t Make(uint32_t mask) {
        const GmCharActionCreate create = {mask, u"Bo"};
        uint32_t button = 0;
        InContext([&] {
            button = FrameCreate(m_parent, 0, 3, GmCharActionProc, (uintptr_t)&create, nullptr);
            FrameSetRect(button, {400, 300}, {100, 20});
        });
        Pass();
        return button;
    }
    uint32_t Menu(uint32_t button) {
        uint32_t menu = 0;
        InContext([&] { menu = FrameGetChild(button, CHAR_ACTION_CHILD_MENU); });
        return menu;
    }
    std::vector<uint32_t> Items(uint32_t menu) {
        std::vector<uint32_t> codes;
        InContext([&] {
            uint32_t item = 0, code = 0;
            CtlFrameListGetRelatedItem(menu, CTL_FRAMELIST_REL_FIRST, 0, &item, &code);
            while (item) {
                codes.push_back(code);
                CtlFrameListGetRelatedItem(menu, CTL_FRAMELIST_REL_NEXT, code, &item, &code);
            }
        });
        return codes;
    }
    // The centre of an item's rectangle in root units.
    MathVec2 ItemCentre(uint32_t menu, uint32_t code) {
        MathRect r = {};
        InContext([&] { r = CtlFrameListGetItemRect(menu, code); });
        return {(r.x0 + r.x1) / 2, (r.y0 + r.y1) / 2};
    }
    uint32_t ItemColour(uint32_t menu, uint32_t code) {
        uint32_t colour = 0;
        InContext([&] {
            FrameSendMsg(FrameGetChild(CtlFrameListGetItemFrameId(menu, code), 0), CTLTEXT_MSG_GET_COLOR, 0, &colour);
        });
        return colour;
    }
    // A press at the button's point (480, 310), clear of the menu (its texts are not measured here).
    void Press() {
        Move(480, 310);
        Down(0, 480, 310, 1);
        Pass();
    }

    uint32_t m_parent = 0;
    std::vector<uint32_t> m_chosen;
};

TEST_F(GmCharActionTest, TheMaskChoosesTheItemsInOrderAndASecondPressCloses) {
    EXPECT_EQ(Menu(Make(0)), 0u);
    Press();
    Up(0, 480, 310, 0);
    Pass();
    EXPECT_EQ(Menu(Make(0)), 0u) << "a mask of 0 opens nothing";

    const uint32_t button = Make(0x24);
    Press();
    Up(0, 480, 310, 0);
    Pass();
    const uint32_t menu = Menu(button);
    ASSERT_NE(menu, 0u);
    EXPECT_EQ(Items(menu), (std::vector<uint32_t>{2, 5}));
    Press();
    Up(0, 480, 310, 0);
    Pass();
    EXPECT_EQ(Menu(button), 0u);
    EXPECT_TRUE(m_chosen.empty());
}

TEST_F(GmCharActionTest, DraggingPastFourUnitsHighlightsAndAReleaseChooses) {
    const uint32_t button = Make(0x24);
    Press();
    const uint32_t menu = Menu(button);
    ASSERT_NE(menu, 0u);
    const MathVec2 five = ItemCentre(menu, 5);
    Move(483, 310, 1);
    Pass();
    EXPECT_EQ(ItemColour(menu, 2), 0xFFF0F0F0u);
    // 3 units: still no drag, so a release here is no choice.
    Up(0, 483, 310, 0);
    Pass();
    EXPECT_TRUE(m_chosen.empty());
    ASSERT_NE(Menu(button), 0u) << "a click leaves the menu open";

    // Press again (closes), press once more (opens), then drag onto item 5 and release over it.
    Press();
    Up(0, 480, 310, 0);
    Press();
    const uint32_t again = Menu(button);
    ASSERT_NE(again, 0u);
    Move(485, 310, 1);
    Move(five.x, five.y, 1);
    Pass();
    EXPECT_EQ(ItemColour(again, 5), 0xFFFFEAB8u);
    EXPECT_EQ(ItemColour(again, 2), 0xFFF0F0F0u);
    Up(0, five.x, five.y, 0);
    Pass();
    EXPECT_EQ(m_chosen, std::vector<uint32_t>{5});
    EXPECT_EQ(Menu(button), 0u) << "a choice closes the menu";
}

TEST_F(GmCharActionTest, AReleaseOutsideEveryItemAfterADragChoosesNothing) {
    const uint32_t button = Make(0x3F);
    Press();
    ASSERT_NE(Menu(button), 0u);
    EXPECT_EQ(Items(Menu(button)), (std::vector<uint32_t>{0, 1, 2, 3, 4, 5}));
    Move(900, 700, 1);
    Pass();
    Up(0, 900, 700, 0);
    Pass();
    EXPECT_TRUE(m_chosen.empty());
}

TEST_F(GmCharActionTest, TheNameIsCutWithoutHalfAPair) {
    // 18 letters, then a pair: a 19-character cut would keep only its first half.
    std::u16string name(18, u'a');
    name += u"\xD83D\xDE00";
    std::u16string whole(18, u'a');
    InContext([&] {
        EXPECT_EQ(std::u16string(GmCharActionText(1, name.c_str())),
                  std::u16string(TextFormat(439, TEXT_PARAM_STR1, whole.c_str())));
        EXPECT_EQ(std::u16string(GmCharActionText(0, u"Bo")), std::u16string(TextFormat(443, TEXT_PARAM_STR1, u"Bo")));
    });
}

} // namespace
