// VnBuy.cpp: the merchant's buy page and its element.
#include "Vq/Ui/Game/Vendor/VnBuy.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/RtlMath.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Controls/DlgMsg.h"
#include "Engine/Text/Text.h"
#include "Vq/Char/Cli/ChCliValues.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Game/GmGold.h"
#include "Vq/Ui/Game/Vendor/VnItem.h"
#include "Vq/Ui/Game/Vendor/VnLocal.h"
#include "Vq/Ui/Game/Vendor/VnQuantity.h"
#include "Vq/Ui/Game/Vendor/VnSell.h"
#include "Vq/Ui/Game/Vendor/VnTransaction.h"
#include "Vq/UiMsg/UiMsg.h"

namespace {

// Sells one kind of item at a time. The same element class draws the list rows and the larger
// detail pane, with Detail() telling the two apart. Selecting a row makes the page hand that item
// to the detail, which works out the quantity limit and total, then notifies the page whether the
// gold suffices. The page holds the price scale, and the elements ask for it through a
// notification whenever they need a price. Buy() takes item and quantity from the detail, and
// m_issued then blocks another purchase until a done or failed message arrives.
constexpr uint32_t VN_BUY_BTN_BUY_STYLE = 0x40002, VN_BUY_BTN_EXIT_STYLE = 0x40000, VN_BUY_LIST_STYLE = 0x20000,
                   VN_BUY_LIST_PAGE_STYLE = 0x18000, VN_BUY_GOLD_STYLE = 0xC000, VN_BUY_DETAIL_STYLE = 0x1001,
                   VN_BUY_HELP_STYLE = 0x40000, VN_BUY_GOLD_TEXT_STYLE = 0x28000, VN_BUY_ITEM_GOLD_STYLE = 0x20000;
constexpr uint32_t VN_BUY_TEXT_BUY = 964, VN_BUY_TEXT_EXIT = 967, VN_BUY_TEXT_HELP = 965, VN_BUY_TEXT_GOLD = 1043;
constexpr uint32_t VN_BUY_GOLD_TEXT_COLOR = 0xFFFFEAB8;
constexpr uint32_t VN_BUY_QUANTITY_MAX = 0xFF; // one byte a received item on the wire

// ---- Buy element

class VnBuyItem : public VnItem {
public:
    // The gold and quantity children are created before the base OnCreate runs, so a refresh
    // started from there already finds them. A list row gets no quantity box, which is why other
    // methods test Detail() before using it.
    void OnCreate(uintptr_t record) override {
        FrameCreate(frameId, VN_BUY_ITEM_GOLD_STYLE, VN_BUY_ITEM_CHILD_GOLD, GmGoldProc, 0, u"Gold");
        if (Detail()) FrameCreate(frameId, 0, VN_BUY_ITEM_CHILD_QUANTITY, VnQuantityFrameProc, 0, u"QuantityEdit");
        FrameSubscribeMsg(frameId, UI_MSG_ITEM_0EC);
        VnItem::OnCreate(record);
        FrameApplyForm(frameId, Detail() ? u"VnBuy-Item-Detail" : u"VnBuy-Item");
    }
    void Refresh() override {
        VnItem::Refresh();
        // Past this point the quantity goes back to 1 and the page is notified again, so other
        // refreshes stop here and keep the number the player chose.
        if (!settingItem) return;
        const uint32_t quantity = Detail() ? UpdateMaximum(true) : 1;
        UpdatePrice(quantity, true);
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)record;
        if (n.childCode == VN_BUY_ITEM_CHILD_QUANTITY && n.notifyId == VN_QUANTITY_NOTIFY_CHANGED)
            UpdatePrice((uint32_t)n.wparam, false);
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        switch (hdr->msgId) {
        case VN_BUY_ITEM_MSG_GET_QUANTITY:
            *answer = 0;
            if (!result) ASSERT_TEXT("result");
            if (!Detail()) ASSERT_TEXT("detail");
            *(uint32_t*)result = VnQuantityGetValue(FrameGetChild(frameId, VN_BUY_ITEM_CHILD_QUANTITY));
            return true;
        case UI_MSG_ITEM_0EC:
            *answer = 0;
            // Recomputes limit and total but keeps the chosen quantity, unlike Refresh, which
            // resets it. With no item set there is nothing to price.
            if (Detail() && itemId) UpdatePrice(UpdateMaximum(false), false);
            return true;
        default:
            return VnItem::AnswerMsg(hdr, msg, result, answer);
        }
    }
    uint32_t UnitPrice() {
        // The owner writes through this local's address while FrameNotify runs, so the value is
        // ready on the next line. A row's request reaches the page wrapped in a list notification,
        // the detail's directly.
        float scale = 1.0f;
        FrameNotify(frameId, VN_BUY_ITEM_NOTIFY_PRICE_SCALE, (uintptr_t)&scale, 0);
        return VnBuyUnitPrice(itemId, scale);
    }

private:
    // The quantity box's maximum from the gold; its value after (reset to 1 for a new item).
    uint32_t UpdateMaximum(bool reset) {
        const VnCalls& calls = VnCallsGet();
        const uint32_t maximum = VnBuyMaximum(UnitPrice(), calls.gold(), calls.itemFlags(itemId));
        const uint32_t picker = FrameGetChild(frameId, VN_BUY_ITEM_CHILD_QUANTITY);
        // The order matters: the new maximum goes in first, then the optional reset, and the value
        // is read back last, so the caller prices what the box really holds.
        FrameSendMsg(picker, VN_QUANTITY_MSG_SET_MAXIMUM, maximum, nullptr);
        // With a maximum of 1 there is nothing to choose, so the box is hidden. It still holds the
        // value that is read below.
        FrameShow(picker, maximum > 1);
        if (reset) VnQuantitySetValue(picker, 1);
        return VnQuantityGetValue(picker);
    }
    void UpdatePrice(uint32_t quantity, bool justSet) {
        // Multiplied in 64 bits so that a large total cannot wrap round to a small one. The
        // display stops at 0xFFFFFFFF, while the comparison with the player's gold uses the full
        // total.
        const uint64_t total = (uint64_t)quantity * UnitPrice();
        FrameSendMsg(FrameGetChild(frameId, VN_BUY_ITEM_CHILD_GOLD), GM_GOLD_MSG_SET_AMOUNT,
                     total > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)total, nullptr);
        if (!Detail()) return;
        const uint32_t affordable = VnCallsGet().gold() >= total ? 1 : 0;
        // The page hears only about changes, except for a newly set item. The page clears its own
        // flag on deselection while this element keeps its old answer, so without justSet,
        // choosing another affordable item would leave the buy button off.
        if (affordable == m_affordable && !justSet) return;
        m_affordable = affordable;
        FrameNotify(frameId, VN_BUY_ITEM_NOTIFY_AFFORDABLE, affordable, 0);
    }

    // Starts at a value that is neither 0 nor 1, so the first result counts as a change.
    uint32_t m_affordable = 0xFFFFFFFF;
};

uint32_t VnBuyButton(uint32_t parent, uint32_t style, uint32_t code, uint32_t textId, const wchar* name) {
    const CtlBtnCreateParam caption = {TextGet(textId)};
    return FrameCreate(parent, style, code, UiCtlBtnProc, (uintptr_t)&caption, name);
}

// ---- Page

class VnBuy : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        // The create record holds a pointer to the parameter, so it is dereferenced once to reach
        // the announcement. A missing record ends in the same assertion as a null parameter.
        const CharUiDialogueChoice* service = record ? (const CharUiDialogueChoice*)*(const uintptr_t*)record : nullptr;
        if (!service) ASSERT_TEXT("param");
        if (service->head.kind != CHAR_TRANSACTION_BUY) ASSERT_TEXT("param->service == CHAR_TRANSACTION_BUY");
        // Stored before any child is created, because elements may ask for the scale as soon as
        // they get an item.
        m_scale = service->scale;
        FrameSubscribeMsg(frameId, VN_UI_TRANSACTION_FAILED);
        FrameSubscribeMsg(frameId, VN_UI_TRANSACTION_DONE);
        VnBuyButton(frameId, VN_BUY_BTN_BUY_STYLE, VN_BUY_CHILD_BUY, VN_BUY_TEXT_BUY, u"BtnBuy");
        VnBuyButton(frameId, VN_BUY_BTN_EXIT_STYLE, VN_BUY_CHILD_EXIT, VN_BUY_TEXT_EXIT, u"BtnExit");
        const CtlViewPageDesc page = {VN_BUY_LIST_PAGE_STYLE, CtlFrameListSelProc, 0};
        const uint32_t view =
            FrameCreate(frameId, VN_BUY_LIST_STYLE, VN_BUY_CHILD_LIST, UiCtlViewSkinProc, (uintptr_t)&page, u"ListItems");
        FrameAddClass(view, UiCtlBackdropProc, 0);
        FrameCreate(frameId, VN_BUY_GOLD_STYLE, VN_BUY_CHILD_GOLD, GmGoldProc, 0, u"GoldInv");
        // Item id 0 makes an empty detail. It stays hidden until a row is selected.
        const VnItemCreate none = {0};
        const uint32_t detail =
            FrameCreate(frameId, VN_BUY_DETAIL_STYLE, VN_BUY_CHILD_DETAIL, VnBuyItemProc, (uintptr_t)&none, u"Detail");
        FrameShow(detail, 0);
        CtlTextSetText(FrameCreate(frameId, VN_BUY_HELP_STYLE, VN_BUY_CHILD_HELP, CtlTextProc, 0, u"TxtHelp"),
                       TextGet(VN_BUY_TEXT_HELP));
        const uint32_t goldText =
            FrameCreate(frameId, VN_BUY_GOLD_TEXT_STYLE, VN_BUY_CHILD_GOLD_TEXT, CtlTextProc, 0, u"TxtGold");
        CtlTextSetText(goldText, TextGet(VN_BUY_TEXT_GOLD));
        CtlTextSetColor(goldText, VN_BUY_GOLD_TEXT_COLOR);
        const uint32_t list = CtlViewGetPage(view);
        // Why: the count and ids come from the server; the record carries them as a list.
        const uint32_t count = service->values ? service->count : 0;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t item = service->values[i];
            // The item id doubles as the entry's code in the list, so it must be nonzero and
            // unique. Offers 5, 0, 5, 9 give two rows, 5 and 9, and two log lines.
            if (!item || CtlFrameListGetItemFrameId(list, item)) {
                LogMsg(LOG_ERROR, "VnBuy: offer %u of item %u is no item or listed twice; left out", i, item);
                continue;
            }
            const VnItemCreate create = {item};
            CtlFrameListAddItem(list, 0, item, VnBuyItemProc, (uintptr_t)&create);
        }
        FrameApplyForm(frameId, u"VnBuy");
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord* n = (const FrameNotifyRecord*)record;
        switch (n->childCode) {
        case VN_BUY_CHILD_BUY:
            if (n->notifyId == CTL_BTN_NOTIFY_CLICKED) Buy();
            return;
        case VN_BUY_CHILD_EXIT:
            if (n->notifyId == CTL_BTN_NOTIFY_CLICKED) FrameNotify(frameId, VN_PAGE_NOTIFY_CLOSE, 0, 0);
            return;
        case VN_BUY_CHILD_DETAIL:
            if (n->notifyId == VN_BUY_ITEM_NOTIFY_AFFORDABLE) {
                m_affordable = n->wparam != 0;
                UpdateBuyButton();
            } else if (n->notifyId == VN_BUY_ITEM_NOTIFY_PRICE_SCALE && n->wparam) {
                *(float*)n->wparam = m_scale;
            }
            return;
        case VN_BUY_CHILD_LIST:
            ListNotify(n);
            return;
        default:
            return;
        }
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        const uint32_t* words = (const uint32_t*)msg;
        if (hdr->msgId == VN_UI_TRANSACTION_FAILED) {
            // words[0] is the transaction kind and words[1] the reason. Without m_issued the page
            // would also react to answers for a purchase it did not start. The message counts as
            // handled either way.
            if (words && words[0] == CHAR_TRANSACTION_BUY && m_issued) {
                m_issued = false;
                ShowFailure(VnTransactionErrorText(words[0], words[1]));
                UpdateBuyButton();
            }
            return true;
        }
        if (hdr->msgId == VN_UI_TRANSACTION_DONE) {
            if (words && words[0] == CHAR_TRANSACTION_BUY && m_issued) {
                m_issued = false;
                VnCallsGet().playSound(VN_BUY_SOUND);
                UpdateBuyButton();
            }
            return true;
        }
        return false;
    }

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    // Combines affordability, no pending purchase and an item in the detail. Call it after
    // changing m_affordable or m_issued, since nothing else brings the button up to date.
    void UpdateBuyButton() {
        // Why: a second click while a purchase is pending would buy twice.
        FrameEnable(Child(VN_BUY_CHILD_BUY), m_affordable && !m_issued && VnItemGetItemId(Child(VN_BUY_CHILD_DETAIL)));
    }
    void ListNotify(const FrameNotifyRecord* n) {
        if (n->notifyId == CTL_FRAMELIST_NOTIFY_DESELECTED) {
            const uint32_t detail = Child(VN_BUY_CHILD_DETAIL);
            FrameSendMsg(detail, VN_ITEM_MSG_CLEAR, 0, nullptr);
            FrameShow(detail, 0);
            // Forgets the old item's affordability. The next selection makes the detail report
            // afresh, which turns the button on again.
            m_affordable = false;
            FrameEnable(Child(VN_BUY_CHILD_BUY), 0);
            return;
        }
        if (n->notifyId == CTL_FRAMELIST_NOTIFY_SELECTED) {
            const uint32_t item = (uint32_t)n->wparam; // the entry's code is its item id
            const uint32_t detail = Child(VN_BUY_CHILD_DETAIL);
            const VnItemCreate set = {item};
            // The item is set before the detail is shown, so the previous contents do not appear.
            // Setting it also leads to the affordability notification that updates the buy button.
            FrameSendMsg(detail, VN_ITEM_MSG_SET_ITEM, (uintptr_t)&set, nullptr);
            FrameShow(detail, 1);
            return;
        }
        if (n->notifyId != CTL_FRAMELIST_NOTIFY_ITEM || !n->wparam) return;
        // The list wraps a row's own notification: wparam points to the inner record, whose
        // childCode is the row's item id. Scale requests from rows are answered here, those from
        // the detail in OnNotify.
        const FrameNotifyRecord* entry = (const FrameNotifyRecord*)n->wparam;
        if (entry->notifyId == VN_ITEM_NOTIFY_DOUBLE_CLICK) CtlBtnClick(Child(VN_BUY_CHILD_BUY));
        else if (entry->notifyId == VN_BUY_ITEM_NOTIFY_PRICE_SCALE && entry->wparam) *(float*)entry->wparam = m_scale;
        else if (entry->notifyId == VN_ITEM_NOTIFY_CLICK) CtlFrameListSelectItem(CtlViewGetPage(n->childId), entry->childCode);
    }
    void Buy() {
        const uint32_t detail = Child(VN_BUY_CHILD_DETAIL);
        const uint32_t item = VnItemGetItemId(detail);
        // Checked here as well as through the button's state, so a call without an item or during
        // a pending purchase sends nothing.
        if (!item || m_issued) return;
        // Zero counts as no answer: if the detail leaves it untouched, the range check below
        // rejects the purchase.
        uint32_t quantity = 0;
        FrameSendMsg(detail, VN_BUY_ITEM_MSG_GET_QUANTITY, 0, &quantity);
        const uint64_t gold = (uint64_t)VnBuyUnitPrice(item, m_scale) * quantity;
        // Both values are narrowed for the request, so they must fit first. A quantity of 256
        // would become 0 as a byte, and 100 units at 50,000,000 gold make 5,000,000,000, more than
        // 32 bits hold.
        if (!quantity || quantity > VN_BUY_QUANTITY_MAX || gold > 0xFFFFFFFFu) {
            LogMsg(LOG_ERROR, "VnBuy: %u of item %u for %llu gold does not fit the request; not bought", quantity, item,
                   (unsigned long long)gold);
            ShowFailure(VnTransactionErrorText(CHAR_TRANSACTION_BUY, VN_REASON_REFUSED));
            return;
        }
        const uint32_t received[1] = {item};
        const uint8_t quantities[1] = {(uint8_t)quantity};
        // Why: the character module refuses while the character is blocked; the page shows that failure at
        // once instead of waiting for an answer that never comes.
        if (!VnCallsGet().transact(CHAR_TRANSACTION_BUY, (uint32_t)gold, 0, nullptr, nullptr, 0, 1, received, quantities)) {
            ShowFailure(VnTransactionErrorText(CHAR_TRANSACTION_BUY, VN_REASON_REFUSED));
            return;
        }
        // Set only once the request has been accepted. A refused one leaves the button usable, as
        // no answer would arrive to clear the flag.
        m_issued = true;
        UpdateBuyButton();
    }
    void ShowFailure(uint32_t textId) {
        // Removes the earlier box first, so that only one failure box uses this child code.
        if (const uint32_t old = Child(VN_BUY_CHILD_MESSAGE)) FrameDestroy(old);
        FrameCreate(frameId, DLG_MSG_STYLE_BTN_OK, VN_BUY_CHILD_MESSAGE, UiCtlMsgBoxProc, (uintptr_t)TextGet(textId), nullptr);
    }

    float m_scale = 1.0f;
    bool m_issued = false;
    bool m_affordable = false;
};

} // namespace

uint32_t VnBuyUnitPrice(uint32_t itemId, float scale) {
    // An item of value 15 at scale 1.0 costs 30, and at scale 1.5 it costs 45.
    const float price = (float)VnCallsGet().itemValue(itemId) * scale * 2;
    // Why: the scale comes from the server; a negative or huge one gives no price below zero or past 32 bits.
    if (!(price >= 0)) return 0;
    // Compared while still a float, because converting a number beyond the integer range would not
    // give a usable price. The test above is written as a negation so that a NaN also yields 0.
    if (price >= (float)VN_PRICE_MAX) return VN_PRICE_MAX;
    return MathRoundUnsigned(price);
}

uint32_t VnBuyMaximum(uint32_t unitPrice, uint32_t gold, uint32_t itemFlags) {
    // With 100 gold and a unit price of 30 the result is 3. A free item skips the division by zero
    // and ends at the cap, 10 or 250.
    uint32_t maximum = unitPrice ? gold / unitPrice : 0xFFFFFFFFu;
    // With 20 gold and a price of 30 the division gives 0, but the box still offers 1. The total
    // of 30 then exceeds the gold, and that keeps the buy button off.
    if (maximum < 1) maximum = 1;
    const uint32_t cap = (itemFlags & VN_BUY_ITEM_FLAG_STACKABLE) ? VN_BUY_CAP_STACKABLE : VN_BUY_CAP;
    return maximum < cap ? maximum : cap;
}

int32_t VnBuyProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<VnBuy>::Proc(hdr, msg, result);
}

int32_t VnBuyItemProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<VnBuyItem>::Proc(hdr, msg, result);
}
