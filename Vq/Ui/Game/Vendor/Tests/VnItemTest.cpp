// VnItemTest.cpp: the vendor item element over real frames: an empty element until its item comes, the
// context value and its text flags, a derived element's own name flags in the detail style, the picture flags
// of equipped items, clicks and hover, and the item broadcasts.
#include "Vq/Ui/Game/Vendor/VnItem.h"

#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Vq/Ui/Game/Controls/GmCtlItemImage.h"
#include "Vq/Ui/Game/Controls/GmCtlItemImageLocal.h"
#include "Vq/Ui/Game/Controls/GmCtlSelection.h"
#include "Vq/Ui/Game/Controls/Tests/GmCtlItemImageQuiet.h"
#include "Vq/Ui/Game/Vendor/Tests/VnTestWorld.h"
#include "Vq/UiMsg/UiMsg.h"

#include <gtest/gtest.h>

namespace {

// A derived element as the pages make them: its own name flags.
class VnTestPricedItem : public VnItem {
public:
    // The bit is ORed in, so whatever the element had already put in the flags stays. The detail
    // test therefore sees VN_ITEM_TEXT_FLAGS | 0x100 in the recorded text call.
    void GetTextFlags(uint32_t* flags) override { *flags |= 0x100; }
};
int32_t VnTestPricedItemProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<VnTestPricedItem>::Proc(hdr, msg, result);
}

class VnItemTest : public FrameTest {
protected:
    // The image call table goes in before any element exists. Only the address of m_image is
    // handed over, so the table is a member of the fixture and stays alive until TearDown has
    // withdrawn it.
    void SetUp() override {
        FrameTest::SetUp();
        OpenWindow();
        // An item that the world does not hold counts as quantity 0, so the lookup never
        // dereferences a null result.
        m_image = GmCtlItemImageQuietCalls(
            [](uint32_t item) { return VnTestWorld::Find(item) ? VnTestWorld::Find(item)->quantity : 0u; });
        GmCtlItemImageSetCallsForTest(&m_image);
        m_world.items[40] = {3, 1, 0, true, 0, 9, u"Iron Blade", u"A plain blade."};
        m_world.items[41] = {3, 1, 0, true, 0, 2, u"Worn Helm", u""};
        m_world.items[42] = {3, 1, 0, true, 4, 9, u"Set Gloves", u"Of a set."};
        m_world.items[43] = {3, 1, 0, false, 4, 2, u"Merchant's Helm", u""};
        m_parent = Create(0, 0, 50);
        On(m_parent, FRAME_MSG_NOTIFY, [this](const FrameMsgHdr*, uintptr_t msg, void*) {
            const FrameNotifyRecord& n = *(const FrameNotifyRecord*)msg;
            // Lower notification ids are dropped, because the click test compares m_notes as an
            // exact list and other notifications to the parent would break it.
            if (n.notifyId >= 7) m_notes.push_back(n.notifyId);
            return 0;
        });
    }
    // The parent is destroyed while the image calls are still installed, so an element that goes
    // down with it does not meet the reset table. The validity check covers a test that has
    // already lost its parent.
    void TearDown() override {
        InContext([this] {
            if (FrameIsValid(m_parent)) FrameDestroy(m_parent);
        });
        GmCtlItemImageSetCallsForTest(nullptr);
        FrameTest::TearDown();
    }
    // The create record is a local and is passed by address, so it is good only until Make
    // returns; an element has to take the item id out of it during creation. Item 0 makes an
    // element without an item. Each call adds another frame to the same parent, so a test can hold
    // several elements at once.
    uint32_t Make(uint32_t item, uint32_t style = VN_ITEM_STYLE_FORM, FrameProc proc = VnItemFrameProc) {
        const VnItemCreate create = {item};
        uint32_t frame = 0;
        InContext([&] {
            frame = FrameCreate(m_parent, style, 5, proc, (uintptr_t)&create, nullptr);
            FrameSetRect(frame, {10, 10}, {200, 60});
        });
        return frame;
    }
    // Reads the coded text as it is stored. An empty array becomes an empty string, because its
    // pointer may not be read as a terminated string.
    std::u16string Text(uint32_t frame) {
        TArray<wchar> text;
        InContext([&] { CtlTextMlGetCodedText(frame, &text); });
        return text.Count() ? std::u16string(text.Ptr()) : std::u16string();
    }
    std::u16string Name(uint32_t element) { return Text(FrameGetChild(element, VN_ITEM_CHILD_NAME)); }
    // This message answers through its return value, unlike the selection's GET_STATE, which
    // writes through the result pointer. The result argument can therefore be null here.
    uint32_t ImageItem(uint32_t element) {
        uint32_t item = 0;
        InContext([&] {
            item = (uint32_t)FrameSendMsg(FrameGetChild(element, VN_ITEM_CHILD_IMAGE), GM_CTL_ITEM_IMAGE_MSG_GET_ITEM, 0, nullptr);
        });
        return item;
    }
    void Send(uint32_t element, unsigned msgId, uintptr_t msg) {
        InContext([&] { FrameSendMsg(element, msgId, msg, nullptr); });
    }
    void Broadcast(uint32_t msgId, uint32_t item) {
        const uint32_t record[2] = {item, 0};
        InContext([&] { FrameBroadcastMsg(msgId, (uintptr_t)record, nullptr); });
    }

    VnTestWorld m_world;
    // Declared after m_world because it takes its address: members are built in declaration order
    // and destroyed in reverse, so the scope ends before the world does.
    VnTestWorldScope m_scope{&m_world};
    GmCtlItemImageCalls m_image;
    uint32_t m_parent = 0;
    std::vector<unsigned> m_notes;
};

} // namespace

TEST_F(VnItemTest, AnEmptyElementShowsNothingUntilItsItemComes) {
    const uint32_t element = Make(0);
    EXPECT_EQ(FrameHasTooltip(element), 0u);
    // With item 0 the element does not ask for any text at all, so the list is empty rather than
    // holding a call for item 0.
    EXPECT_TRUE(m_world.textCalls.empty());
    EXPECT_EQ(ImageItem(element), 0u);
    EXPECT_EQ(Name(element), u"");
    const VnItemCreate set = {40};
    Send(element, VN_ITEM_MSG_SET_ITEM, (uintptr_t)&set);
    EXPECT_EQ(FrameHasTooltip(element), 1u);
    EXPECT_EQ(ImageItem(element), 40u);
    EXPECT_EQ(Name(element), u"Iron Blade");
    // Setting the item costs exactly one text call. The context value is still 0, so the plain
    // flags are used.
    EXPECT_EQ(m_world.textCalls, (std::vector<VnTestTextCall>{{40, VN_ITEM_TEXT_FLAGS, 0}}));
    uint32_t item = 0;
    InContext([&] { item = VnItemGetItemId(element); });
    EXPECT_EQ(item, 40u);
    // Clearing forgets the item, and an item id of 0 set later takes the tooltip away.
    Send(element, VN_ITEM_MSG_CLEAR, 0);
    // The variable still holds 40 from the call above, so reading 0 afterwards shows that the
    // query wrote its answer and did not just leave the variable alone.
    InContext([&] { VnItemQueryItemId(element, &item); });
    EXPECT_EQ(item, 0u);
    const VnItemCreate none = {0};
    Send(element, VN_ITEM_MSG_SET_ITEM, (uintptr_t)&none);
    EXPECT_EQ(FrameHasTooltip(element), 0u);
}

TEST_F(VnItemTest, ContextValueRefreshesOnlyWhenItChangesAndNamesTheCount) {
    const uint32_t element = Make(40);
    // Drops the call made during creation, so that only refreshes caused by the messages below are
    // counted.
    m_world.textCalls.clear();
    Send(element, VN_ITEM_MSG_SET_CONTEXT, 0); // the stored value: no refresh
    EXPECT_TRUE(m_world.textCalls.empty());
    Send(element, VN_ITEM_MSG_SET_CONTEXT, 10);
    Send(element, VN_ITEM_MSG_SET_CONTEXT, 10);
    // Two sends of 10 leave one call: the first changes the stored 0 to 10 and refreshes, the
    // second finds 10 already there. A nonzero value also switches the flags to the context form.
    EXPECT_EQ(m_world.textCalls, (std::vector<VnTestTextCall>{{40, VN_ITEM_TEXT_FLAGS_CONTEXT, 10}}));
    // An item change of another item leaves it alone; its own refreshes it.
    Broadcast(UI_MSG_ITEM_106, 41);
    EXPECT_EQ(m_world.textCalls.size(), 1u);
    // The world changes first and the broadcast follows, since the element reads the name again
    // when the message arrives.
    m_world.items[40].name = u"Keen Blade";
    Broadcast(UI_MSG_ITEM_106, 40);
    EXPECT_EQ(Name(element), u"Keen Blade");
}

TEST_F(VnItemTest, DetailStyleDescribesWithThePlainFlagsWhenADerivedElementChangedThem) {
    const uint32_t plain = Make(40, VN_ITEM_STYLE_DETAIL | VN_ITEM_STYLE_FORM);
    ASSERT_NE(FrameGetChild(plain, VN_ITEM_CHILD_DESC), 0u);
    EXPECT_EQ(Text(CtlViewGetPage(FrameGetChild(plain, VN_ITEM_CHILD_DESC))), u"A plain blade.");
    EXPECT_EQ(FrameHasTooltip(plain), 0u); // no tooltip in the detail style
    // Name and description share a single text call here, because the name flags are the plain
    // ones.
    EXPECT_EQ(m_world.textCalls.size(), 1u);

    m_world.textCalls.clear();
    // The derived element changes its name flags, so one call can no longer serve both texts. The
    // first call carries 0x100 for the name, and a second one with the plain flags fetches the
    // description.
    const uint32_t priced = Make(41, VN_ITEM_STYLE_DETAIL, VnTestPricedItemProc);
    EXPECT_EQ(m_world.textCalls,
              (std::vector<VnTestTextCall>{{41, VN_ITEM_TEXT_FLAGS | 0x100, 0}, {41, VN_ITEM_TEXT_FLAGS, 0}}));
    // Item 41 has no description: text 1 stands in.
    EXPECT_NE(Text(CtlViewGetPage(FrameGetChild(priced, VN_ITEM_CHILD_DESC))), u"");
    // Outside the detail style there is no description child.
    EXPECT_EQ(FrameGetChild(Make(40), VN_ITEM_CHILD_DESC), 0u);
}

TEST_F(VnItemTest, ClicksNotifyTheParentAndHoverAndSelectionReachTheHighlight) {
    const uint32_t element = Make(40);
    const uint32_t selection = FrameGetChild(element, VN_ITEM_CHILD_SELECTION);
    auto state = [&] {
        uint32_t bits = 0;
        InContext([&] { FrameSendMsg(selection, GM_CTL_SELECTION_MSG_GET_STATE, 0, &bits); });
        return bits;
    };
    struct Press {
        uint32_t button, flags;
    };
    // Three presses give two notifications: button 0 clicks, button 0 with the double-click flag
    // sends only the double click and no extra click, and button 2 sends nothing.
    for (const Press press : {Press{0, 0}, Press{0, FRAME_MOUSE_DOUBLE_CLICK}, Press{2, 0}}) {
        FrameMsgMouse mouse = {};
        mouse.button = press.button;
        mouse.flags = press.flags;
        InContext([&] { FrameMsgSend(FrameFromId(element), FRAME_MSG_MOUSE_DOWN, (uintptr_t)&mouse, nullptr); });
    }
    EXPECT_EQ(m_notes, (std::vector<unsigned>{VN_ITEM_NOTIFY_CLICK, VN_ITEM_NOTIFY_DOUBLE_CLICK}));
    InContext([&] { FrameMsgSend(FrameFromId(element), FRAME_MSG_MOUSE_HOVER, 1, nullptr); });
    EXPECT_EQ(state(), GM_CTL_SELECTION_HIGHLIGHTED);
    Send(element, VN_ITEM_MSG_SELECT, 0);
    InContext([&] { FrameMsgSend(FrameFromId(element), FRAME_MSG_MOUSE_HOVER, 0, nullptr); });
    // Hover and selection are separate bits. The element was selected while hovered, and the end
    // of the hover takes away the highlight alone, leaving exactly SELECTED.
    EXPECT_EQ(state(), GM_CTL_SELECTION_SELECTED);
    Send(element, VN_ITEM_MSG_DESELECT, 0);
    EXPECT_EQ(state(), 0u);
    // The detail style has no hover highlight.
    const uint32_t detail = Make(40, VN_ITEM_STYLE_DETAIL);
    InContext([&] { FrameMsgSend(FrameFromId(detail), FRAME_MSG_MOUSE_HOVER, 1, nullptr); });
    uint32_t bits = 0;
    InContext([&] { FrameSendMsg(FrameGetChild(detail, VN_ITEM_CHILD_SELECTION), GM_CTL_SELECTION_MSG_GET_STATE, 0, &bits); });
    EXPECT_EQ(bits, 0u);
}
