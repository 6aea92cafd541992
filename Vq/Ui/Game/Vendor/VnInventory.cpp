// VnInventory.cpp: the player inventory panel of the vendor pages and its bag selector: the lists kept in
// step with the item broadcasts, the headings, and the selection that moves on when its item goes.
#include "Vq/Ui/Game/Vendor/VnInventory.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Text/Text.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Controls/UiTip.h"
#include "Vq/Ui/Game/GmGold.h"
#include "Vq/Ui/Game/Vendor/VnItem.h"
#include "Vq/Ui/Game/Vendor/VnLocal.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/UiMsg/UiMsg.h"

namespace {

// Keeps one item list per bag, each under a heading, and one selected item across all of them. The
// bag selector owns which bags are shown: its check buttons notify the panel, and the panel asks
// it again whenever it needs to know. Item broadcasts add, remove or refilter elements, and each
// such step also renews the bag's heading and the selection. An item that is about to vanish must
// be deselected while it is still in its list, since the search for a successor starts from its
// place. Filtered items and those of switched-off bags stay in their lists, merely hidden.
constexpr int32_t s_vnBags[VN_INVENTORY_BAGS] = {VN_BAG_EQUIPPED, 0, 1, 2, 3, 4};
// Headings and lists are items of the same page list, so their codes must not meet: index 2 has
// heading 2 and list 9.
constexpr uint32_t VN_INVENTORY_LIST_CODE = 7; // list codes 7 to 12 after heading codes 0 to 5
constexpr uint32_t VN_INVENTORY_GOLD_STYLE = 0xc000, VN_INVENTORY_VIEW_STYLE = 0x20000,
                   VN_INVENTORY_GOLD_TEXT_STYLE = 0x10000, VN_INVENTORY_HEADING_STYLE = 0xa4000;
constexpr uint32_t VN_INVENTORY_GOLD_TEXT = 1043, VN_INVENTORY_GOLD_TEXT_COLOR = 0xFFFFEAB8;
constexpr uint32_t VN_TEXT_EQUIPPED = 1042, VN_TEXT_EMPTY_BAG = 1041;
constexpr uint32_t VN_ITEM_TYPE_UNLISTED = 6;
constexpr uint32_t VN_BAG_NAME_FLAGS = 2;
constexpr uint32_t VN_EQUIP_SLOTS = 9;
constexpr uint32_t VN_BAG_BUTTON_STYLE = 0x10000;
constexpr float VN_BAG_BUTTON_SIZE = 32;

// The panel's index of a bag (0 for 21, 1 to 5 for bags 0 to 4), or -1.
int VnBagIndex(int32_t bag) {
    // The position in the table is the index used throughout the panel: bag 3 is found at index 4.
    // Callers take -1 as a bag to ignore.
    for (int i = 0; i < (int)VN_INVENTORY_BAGS; ++i)
        if (s_vnBags[i] == bag) return i;
    return -1;
}

// ---- Bag selector

class VnBagSelect : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        const VnCalls& calls = VnCallsGet();
        // The bag number itself is the button's child code, so a notification's child code can be
        // read back as the bag.
        for (int32_t bag : s_vnBags) {
            const CtlBtnCreateParam none = {nullptr};
            const uint32_t button = FrameCreate(frameId, VN_BAG_BUTTON_STYLE | CTL_BTN_STYLE_CHECKBOX, (uint32_t)bag,
                                                UiCtlBtnProc, (uintptr_t)&none, nullptr);
            FrameSetTooltipPlacement(button, 10, 3, {0, 0});
            if (bag == VN_BAG_EQUIPPED) {
                SetTip(button, TextGet(VN_TEXT_EQUIPPED));
                // The equipped button has no preference flag; its first state comes from the
                // selector's create style.
                CtlBtnSetChecked(button, FrameTestStyles(frameId, VN_BAG_SELECT_STYLE_EQUIPPED) ? 1 : 0);
                continue;
            }
            const uint32_t bagItem = calls.bagItemId(bag);
            SetTip(button, bagItem ? calls.itemName(bagItem, VN_BAG_NAME_FLAGS) : nullptr);
            // A slot without a bag is disabled and unchecked, whatever its stored preference says.
            FrameEnable(button, bagItem != 0);
            CtlBtnSetChecked(button, bagItem && calls.prefFlag(VnBagGetFlagPref(bag)) ? 1 : 0);
        }
        FrameSubscribeMsg(frameId, UI_MSG_ITEM_0E3);
        FrameSubscribeMsg(frameId, UI_MSG_ITEM_0E6);
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)record;
        const int32_t bag = (int32_t)n.childCode;
        if (VnBagIndex(bag) < 0) return;
        if (n.notifyId != CTL_BTN_NOTIFY_CHECKED && n.notifyId != CTL_BTN_NOTIFY_UNCHECKED) return;
        const bool on = n.notifyId == CTL_BTN_NOTIFY_CHECKED;
        const uint32_t pref = VnBagGetFlagPref(bag);
        // The equipped bag yields PREF_FLAGS, which this test rejects, so its switch is not
        // stored.
        if (pref < PREF_FLAGS) VnCallsGet().setPrefFlag(pref, on ? 1 : 0);
        FrameNotify(frameId, on ? VN_BAG_SELECT_NOTIFY_ON : VN_BAG_SELECT_NOTIFY_OFF, (uintptr_t)bag, 0);
    }
    void OnLayout(uintptr_t) override {
        float x = 0;
        for (int32_t bag : s_vnBags) {
            FrameSetRect(FrameGetChild(frameId, (uint32_t)bag), {x, 0}, {VN_BAG_BUTTON_SIZE, VN_BAG_BUTTON_SIZE});
            x += VN_BAG_BUTTON_SIZE;
        }
    }
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& msg = *(const FrameMsgMeasure*)record;
        // Six buttons of 32 side by side make 192 by 32, matching the positions 0 to 160 set in
        // the layout.
        if (msg.result) *msg.result = {VN_BAG_BUTTON_SIZE * VN_INVENTORY_BAGS, VN_BAG_BUTTON_SIZE};
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        const uint32_t* words = (const uint32_t*)msg;
        switch (hdr->msgId) {
        case VN_BAG_SELECT_MSG_IS_SHOWN: {
            const int32_t bag = (int32_t)msg;
            *answer = VnBagIndex(bag) >= 0 && CtlBtnIsChecked(FrameGetChild(frameId, (uint32_t)bag)) ? 1 : 0;
            return true;
        }
        case UI_MSG_ITEM_0E3:
            // Broadcasts about another inventory are answered but change nothing.
            if (words && words[0] == VnCallsGet().inventoryId()) Attached((int32_t)words[1]);
            return true;
        case UI_MSG_ITEM_0E6:
            if (words && words[0] == VnCallsGet().inventoryId()) Detached((int32_t)words[1]);
            return true;
        default:
            return false;
        }
    }

private:
    static void SetTip(uint32_t button, const wchar* coded) {
        // The size counts the terminator: a text of 5 characters passes 6 times the character
        // size. A null text sets no tooltip.
        if (coded) FrameSetTooltip(button, 0, UiTipTextProc, (uintptr_t)coded, (StrLen(coded) + 1) * (unsigned)sizeof(wchar));
    }
    uint32_t Button(int32_t bag) const {
        // Why: the bag slot comes with the broadcast; only the five bag buttons are attached and detached.
        if (bag < 0 || bag > 4) {
            LogMsg(LOG_ERROR, "VnBagSelect: bag slot %d is no inventory bag; ignored", bag);
            return 0;
        }
        return FrameGetChild(frameId, (uint32_t)bag);
    }
    void Attached(int32_t bag) {
        const uint32_t button = Button(bag);
        if (!button) return;
        FrameEnable(button, 1);
        CtlBtnSetChecked(button, 1); // by message: the preference flag stays as it is
        // The panel hears of the new bag only through this notification, because the check above
        // does not pass through OnNotify. The button is checked first, so the panel already finds
        // the bag on when it asks.
        FrameNotify(frameId, VN_BAG_SELECT_NOTIFY_ON, (uintptr_t)bag, 0);
    }
    void Detached(int32_t bag) {
        const uint32_t button = Button(bag);
        if (!button) return;
        FrameEnable(button, 0);
        // A bag that was switched off is already hidden in the panel, so there is nothing to
        // report.
        if (!CtlBtnIsChecked(button)) return;
        CtlBtnSetChecked(button, 0);
        FrameNotify(frameId, VN_BAG_SELECT_NOTIFY_OFF, (uintptr_t)bag, 0);
    }
};

// ---- Panel

class VnPlayerInventory : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override;
    void OnNotify(uintptr_t record) override;
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer);

private:
    // The page inside the scrolling view is itself a frame list; it holds the headings and the bag
    // lists, which in turn hold the item elements.
    uint32_t Page() const { return CtlViewGetPage(FrameGetChild(frameId, VN_INVENTORY_CHILD_LIST)); }
    uint32_t List(int index) const { return FrameGetChild(Page(), VN_INVENTORY_LIST_CODE + (uint32_t)index); }
    uint32_t Heading(int index) const { return FrameGetChild(Page(), (uint32_t)index); }
    bool BagOn(int index) const {
        // Asked afresh each time and not cached, so the button's check state is the one record of
        // which bags are on.
        return VnBagSelectIsShown(FrameGetChild(frameId, VN_INVENTORY_CHILD_BAG_SELECT), s_vnBags[index]) != 0;
    }
    uint32_t Element(int index, uint32_t item) const {
        // Index -1 or item 0 gives frame 0, so callers can pass an empty selection or a failed
        // search without a test of their own.
        return index < 0 || !item ? 0 : CtlFrameListGetItemFrameId(List(index), item);
    }
    // Returns an item id, or 0 when no shown item stands in that relation; the sibling matters for
    // next and previous, and is 0 for first and last.
    uint32_t FirstShown(int index, int32_t relation, uint32_t sibling) const {
        uint32_t frame = 0, code = 0;
        CtlFrameListGetRelatedShownItem(List(index), relation, sibling, &frame, &code);
        return frame ? code : 0;
    }
    // A nonzero filter answer means hide; without a filter nothing is hidden.
    bool Filtered(uint32_t item) const { return m_filter && m_filter(item, m_userData) != 0; }

    void Add(int index, uint32_t item);
    void Remove(int index, uint32_t item);
    void UpdateHeading(int index);
    void Select(int index, uint32_t item);
    void Reselect();
    void SwitchBag(int index, bool on);
    int IndexOfItem(uint32_t item) const {
        // Tries the bags in panel order and takes the first that holds the item, shown or hidden;
        // -1 when none does.
        for (int i = 0; i < (int)VN_INVENTORY_BAGS; ++i)
            if (Element(i, item)) return i;
        return -1;
    }

    VnInventoryFilter m_filter = nullptr;
    uintptr_t m_userData = 0;
    FrameProc m_elementProc = nullptr;
    int32_t m_selectedBag = -1; // the panel's index of the bag, -1 none
    // Zero exactly when m_selectedBag is -1; Select writes the two together and must stay the only
    // place that does.
    uint32_t m_selectedItem = 0;
};

void VnPlayerInventory::OnCreate(uintptr_t record) {
    // The create message's record holds a pointer to the parameter block, hence the two steps.
    const VnPlayerInventoryCreate* create = record ? (const VnPlayerInventoryCreate*)*(const uintptr_t*)record : nullptr;
    if (!create) ASSERT_TEXT("param");
    if (!create->elementProc) ASSERT_TEXT("param->elementProc");
    for (uint32_t msgId : {UI_MSG_ITEM_0EE, UI_MSG_ITEM_0EF, UI_MSG_ITEM_0F1, UI_MSG_ITEM_0F2, UI_MSG_ITEM_106})
        FrameSubscribeMsg(frameId, msgId);
    m_filter = create->filter;
    m_userData = create->userData;
    m_elementProc = create->elementProc;
    // Must exist before the loop below asks which bags are on.
    FrameCreate(frameId, create->bagSelectStyle, VN_INVENTORY_CHILD_BAG_SELECT, VnBagSelectProc, 0, u"BagSelect");
    FrameCreate(frameId, VN_INVENTORY_GOLD_STYLE, VN_INVENTORY_CHILD_GOLD, GmGoldProc, 0, u"GoldInv");
    const CtlViewPageDesc page = {0, CtlFrameListProc, 0};
    FrameCreate(frameId, VN_INVENTORY_VIEW_STYLE, VN_INVENTORY_CHILD_LIST, UiCtlViewSkinProc, (uintptr_t)&page,
                u"ListItems");
    const uint32_t goldText =
        FrameCreate(frameId, VN_INVENTORY_GOLD_TEXT_STYLE, VN_INVENTORY_CHILD_GOLD_TEXT, CtlTextProc, 0, u"TxtGold");
    CtlTextSetText(goldText, TextGet(VN_INVENTORY_GOLD_TEXT));
    CtlTextSetColor(goldText, VN_INVENTORY_GOLD_TEXT_COLOR);
    const uint32_t list = Page();
    for (int i = 0; i < (int)VN_INVENTORY_BAGS; ++i) {
        // Each heading is added directly before its list, so the two stand together on the page.
        CtlFrameListAddItem(list, VN_INVENTORY_HEADING_STYLE, (uint32_t)i, CtlTextProc, 0);
        CtlFrameListAddItem(list, 0, VN_INVENTORY_LIST_CODE + (uint32_t)i, CtlFrameListProc, 0);
    }
    // The lists are still empty here, so Reselect finds nothing and sends no notification. The
    // headings first take their empty-bag form, and each Add below renews them.
    for (int i = 0; i < (int)VN_INVENTORY_BAGS; ++i) {
        const bool on = BagOn(i);
        CtlFrameListShowItem(list, (uint32_t)i, on);
        CtlFrameListShowItem(list, VN_INVENTORY_LIST_CODE + (uint32_t)i, on);
        if (on) {
            UpdateHeading(i);
            if (!m_selectedItem) Reselect();
        } else if (m_selectedBag == i) {
            Reselect();
        }
    }
    const VnCalls& calls = VnCallsGet();
    // Equipped items go in first; the first one that is shown in a switched-on bag becomes the
    // opening selection through Add.
    for (uint32_t slot = 0; slot < VN_EQUIP_SLOTS; ++slot)
        if (const uint32_t item = calls.equipped(slot)) Add(0, item);
    TArray<uint32_t> items;
    for (int i = 1; i < (int)VN_INVENTORY_BAGS; ++i) {
        calls.bagItems(s_vnBags[i], &items);
        // Zero entries are slots without an item.
        for (unsigned s = 0; s < items.Count(); ++s)
            if (items[s]) Add(i, items[s]);
    }
    FrameApplyForm(frameId, u"VnPlayerInventory");
}

void VnPlayerInventory::UpdateHeading(int index) {
    const VnCalls& calls = VnCallsGet();
    const wchar* name = nullptr;
    if (s_vnBags[index] == VN_BAG_EQUIPPED) {
        name = TextGet(VN_TEXT_EQUIPPED);
    } else {
        const uint32_t bagItem = calls.bagItemId(s_vnBags[index]);
        // Without a bag in the slot the heading is left as it was.
        if (!bagItem) return;
        name = calls.itemName(bagItem, VN_BAG_NAME_FLAGS);
        if (!name) return;
    }
    const uint32_t heading = Heading(index);
    // Counts shown items only: a bag whose items are all filtered out gets the empty-bag heading.
    if (FirstShown(index, CTL_FRAMELIST_REL_FIRST, 0)) {
        CtlTextSetText(heading, name);
        return;
    }
    TArray<wchar> copy;
    // Formatting reads this copy instead of the string itemName returned; a name of 4 characters
    // needs 5 with its terminator.
    copy.Assign(name, StrLen(name) + 1);
    CtlTextSetText(heading, TextFormat(VN_TEXT_EMPTY_BAG, TEXT_PARAM_SEGMENT1, copy.Ptr()));
}

void VnPlayerInventory::Add(int index, uint32_t item) {
    // Why: the id comes with a broadcast; 0 names no item.
    if (!item || VnCallsGet().itemType(item) == VN_ITEM_TYPE_UNLISTED) return;
    const uint32_t list = List(index);
    // An item already in the list is taken out and built again, so it gets a fresh element.
    // Reselect comes before the removal, because it needs the old element's place.
    if (CtlFrameListGetItemFrameId(list, item)) {
        if (m_selectedItem == item) Reselect();
        CtlFrameListRemoveItem(list, item);
    }
    const VnItemCreate create = {item};
    CtlFrameListAddItem(list, 0, item, m_elementProc, (uintptr_t)&create);
    // A filtered item is added all the same, so that a later change broadcast can reveal it
    // without building it again.
    if (Filtered(item)) CtlFrameListShowItem(list, item, 0);
    UpdateHeading(index);
    // Both tests are needed: an item can be unhidden in its own list while the whole bag is
    // switched off. This also selects a lone item again after it was rebuilt above.
    if (!m_selectedItem && BagOn(index) && CtlFrameListIsItemShown(list, item)) Select(index, item);
    FrameNotify(frameId, VN_INVENTORY_NOTIFY_ADDED, item, 0);
}

void VnPlayerInventory::Remove(int index, uint32_t item) {
    // Items that were never listed, such as those of the unlisted type, end here.
    if (!Element(index, item)) return;
    // The selection moves on first; once the element is gone there is no place to search from.
    if (m_selectedItem == item) Reselect();
    CtlFrameListRemoveItem(List(index), item);
    UpdateHeading(index);
}

void VnPlayerInventory::Select(int index, uint32_t item) {
    // Choosing the selected item again sends nothing, and neither does clearing an empty
    // selection.
    if (item == m_selectedItem) return;
    // The old element is looked up before the members below are overwritten, since they are what
    // locates it.
    if (const uint32_t old = Element(m_selectedBag, m_selectedItem)) FrameSendMsg(old, VN_ITEM_MSG_DESELECT, 0, nullptr);
    m_selectedItem = item;
    m_selectedBag = item ? index : -1;
    if (!item) {
        FrameNotify(frameId, VN_INVENTORY_NOTIFY_SELECTION, 0, 0);
        return;
    }
    const uint32_t element = Element(index, item);
    FrameSendMsg(element, VN_ITEM_MSG_SELECT, 0, nullptr);
    uint32_t selected = 0;
    VnItemQueryItemId(element, &selected);
    // Listeners get the address of a local, valid only during the call, or 0 when the selection
    // was cleared.
    FrameNotify(frameId, VN_INVENTORY_NOTIFY_SELECTION, (uintptr_t)&selected, 0);
}

void VnPlayerInventory::Reselect() {
    // Must run while the selected item is still shown in its list. If its bag has been switched
    // off, that bag is skipped and the search moves to the others.
    const int from = m_selectedBag;
    // Forward: after the selection in its bag, then the first of each later bag.
    if (from >= 0 && BagOn(from))
        if (const uint32_t next = FirstShown(from, CTL_FRAMELIST_REL_NEXT, m_selectedItem)) return Select(from, next);
    // With no selection the search starts at index 0, which makes this a plain search for the
    // first shown item.
    for (int i = from < 0 ? 0 : from + 1; i < (int)VN_INVENTORY_BAGS; ++i)
        if (BagOn(i))
            if (const uint32_t first = FirstShown(i, CTL_FRAMELIST_REL_FIRST, 0)) return Select(i, first);
    // Backward: before the selection in its bag, then the last of each earlier bag, round to the bag itself.
    if (from >= 0) {
        if (BagOn(from))
            if (const uint32_t prev = FirstShown(from, CTL_FRAMELIST_REL_PREV, m_selectedItem)) return Select(from, prev);
        // Adding 5 modulo 6 steps back by one: from index 2 the order is 1, 0, 5, 4, 3, and the
        // loop ends on reaching 2 again.
        for (int i = (from + (int)VN_INVENTORY_BAGS - 1) % (int)VN_INVENTORY_BAGS; i != from;
             i = (i + (int)VN_INVENTORY_BAGS - 1) % (int)VN_INVENTORY_BAGS)
            if (BagOn(i))
                if (const uint32_t last = FirstShown(i, CTL_FRAMELIST_REL_LAST, 0)) return Select(i, last);
    }
    // Nothing else is shown, so the selection is cleared and listeners are told so.
    Select(-1, 0);
}

void VnPlayerInventory::SwitchBag(int index, bool on) {
    const uint32_t page = Page();
    CtlFrameListShowItem(page, (uint32_t)index, on);
    CtlFrameListShowItem(page, VN_INVENTORY_LIST_CODE + (uint32_t)index, on);
    if (on) {
        // A bag attached since the last update gets its name here, as the heading could not be set
        // while the slot was empty.
        UpdateHeading(index);
        if (!m_selectedItem) Reselect();
    } else if (m_selectedBag == index) {
        Reselect();
    }
}

void VnPlayerInventory::OnNotify(uintptr_t record) {
    const FrameNotifyRecord* n = (const FrameNotifyRecord*)record;
    if (n->childCode == VN_INVENTORY_CHILD_BAG_SELECT) {
        // The selector passes the bag number, not the panel's index: bag 0 arrives as 0 and
        // becomes index 1.
        const int index = VnBagIndex((int32_t)n->wparam);
        if (index >= 0 && (n->notifyId == VN_BAG_SELECT_NOTIFY_ON || n->notifyId == VN_BAG_SELECT_NOTIFY_OFF))
            SwitchBag(index, n->notifyId == VN_BAG_SELECT_NOTIFY_ON);
        return;
    }
    if (n->childCode != VN_INVENTORY_CHILD_LIST) return;
    // An element's notification comes wrapped by its bag list and by the page list the view passes on.
    while (n && n->notifyId == CTL_FRAMELIST_NOTIFY_ITEM && (n->childCode < VN_INVENTORY_LIST_CODE + VN_INVENTORY_BAGS))
        n = (const FrameNotifyRecord*)n->wparam;
    // Whatever remains after unwrapping must come from an item element; headings and other
    // children have another frame procedure.
    if (!n || !FrameHasClass(n->childId, m_elementProc)) return;
    const uint32_t item = n->childCode;
    // Unwrapping drops the bag list's record, so the bag is found again from the item id, which is
    // the element's child code.
    const int index = IndexOfItem(item);
    if (index < 0) return;
    // A click selects. A double click is only passed on, with the item id by value, unlike the
    // selection notification, which carries an address.
    if (n->notifyId == VN_ITEM_NOTIFY_CLICK) Select(index, item);
    else if (n->notifyId == VN_ITEM_NOTIFY_DOUBLE_CLICK) FrameNotify(frameId, VN_INVENTORY_NOTIFY_DOUBLE_CLICK, item, 0);
}

bool VnPlayerInventory::AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
    *answer = 0;
    const uint32_t* words = (const uint32_t*)msg;
    const VnCalls& calls = VnCallsGet();
    switch (hdr->msgId) {
    case VN_INVENTORY_MSG_GET_ELEMENT: {
        if (!msg) ASSERT_TEXT("itemId");
        if (!result) ASSERT_TEXT("frameId");
        // An item in no list gives index -1, and Element turns that into frame 0 for the caller.
        const int index = IndexOfItem((uint32_t)msg);
        *(uint32_t*)result = Element(index, (uint32_t)msg);
        return true;
    }
    case VN_INVENTORY_MSG_IS_SHOWN: {
        if (!msg) ASSERT_TEXT("itemId");
        if (!result) ASSERT_TEXT("shown");
        // Tells whether the item is unhidden in its own list; the bag's switch is not consulted.
        const int index = IndexOfItem((uint32_t)msg);
        *(uint32_t*)result = index >= 0 && CtlFrameListIsItemShown(List(index), (uint32_t)msg) ? 1 : 0;
        return true;
    }
    case UI_MSG_ITEM_0EE: // {inventory, item, bag, slot}: placed in a bag
        // The comparison is unsigned, so a negative bag number is rejected as well. Bag 2 goes to
        // index 3.
        if (words && words[0] == calls.inventoryId() && words[2] <= 4) Add(VnBagIndex((int32_t)words[2]), words[1]);
        return true;
    case UI_MSG_ITEM_0EF: // {inventory, item, ...}: equipped
        if (words && words[0] == calls.inventoryId()) Add(0, words[1]);
        return true;
    case UI_MSG_ITEM_0F1: // {inventory, item, bag, slot}: taken from a bag
        if (words && words[0] == calls.inventoryId() && words[2] <= 4) Remove(VnBagIndex((int32_t)words[2]), words[1]);
        return true;
    case UI_MSG_ITEM_0F2: // {inventory, item, slot}: unequipped
        if (words && words[0] == calls.inventoryId()) Remove(0, words[1]);
        return true;
    case UI_MSG_ITEM_106: { // {item, ...}: changed
        if (!words) return true;
        const int index = IndexOfItem(words[0]);
        // Index 0 is the equipped list and -1 an unlisted item; neither is filtered again here.
        if (index > 0) {
            const bool wasSelected = m_selectedItem == words[0];
            const bool show = !Filtered(words[0]);
            // Reselect runs before the item is hidden, while its neighbours can still be found
            // from it.
            if (!show && wasSelected) Reselect();
            CtlFrameListShowItem(List(index), words[0], show);
            UpdateHeading(index);
            // An item that becomes visible takes the selection if there was none.
            if (show && !m_selectedItem && BagOn(index)) Select(index, words[0]);
        }
        return true;
    }
    default:
        return false;
    }
}

} // namespace

int32_t VnPlayerInventoryProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<VnPlayerInventory>::Proc(hdr, msg, result);
}

int32_t VnBagSelectProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<VnBagSelect>::Proc(hdr, msg, result);
}

uint32_t VnBagSelectIsShown(uint32_t bagSelect, int32_t bag) {
    // The bag travels in the message argument itself, not behind a pointer, and the answer is 1 or
    // 0.
    return (uint32_t)FrameSendMsg(bagSelect, VN_BAG_SELECT_MSG_IS_SHOWN, (uintptr_t)bag, nullptr);
}

uint32_t VnBagGetFlagPref(int32_t bag) {
    // The flags are not one run: bag 3 has 64 but bag 4 has 79, so they cannot be computed from
    // the bag number.
    static const uint32_t s_prefs[5] = {61, 62, 63, 64, 79};
    // Any other bag, the equipped one included, gets PREF_FLAGS, which callers must test for
    // before storing a flag.
    return bag >= 0 && bag < 5 ? s_prefs[bag] : PREF_FLAGS;
}
