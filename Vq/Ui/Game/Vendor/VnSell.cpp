// VnSell.cpp: the merchant's sell page and its element.
#include "Vq/Ui/Game/Vendor/VnSell.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/RtlMath.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/DlgMsg.h"
#include "Engine/Text/Text.h"
#include "Vq/Lang/LangText.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Game/GmGold.h"
#include "Vq/Ui/Game/Vendor/VnInventory.h"
#include "Vq/Ui/Game/Vendor/VnItem.h"
#include "Vq/Ui/Game/Vendor/VnLocal.h"
#include "Vq/Ui/Game/Vendor/VnQuantity.h"
#include "Vq/Ui/Game/Vendor/VnTransaction.h"

#include <algorithm>

namespace {

constexpr uint32_t VN_SELL_BTN_EXIT_STYLE = 0x40000, VN_SELL_BTN_SELL_STYLE = 0x40002, VN_SELL_DETAIL_STYLE = 0x1001,
                   VN_SELL_HELP_STYLE = 0x40000, VN_SELL_CONFIRM_STYLE = 0x254000,
                   VN_SELL_MESSAGE_STYLE = DLG_MSG_STYLE_BTN_OK;
constexpr uint32_t VN_TEXT_EXIT = 967, VN_TEXT_SELL = 1045, VN_TEXT_HELP = 1046, VN_TEXT_QUANTITY = 1044,
                   VN_TEXT_CONFIRM = 36303;
constexpr uint32_t VN_SELL_QUANTITY_TEXT_STYLE = 0x20000, VN_SELL_QUANTITY_TEXT_FLAGS = 16;
constexpr uint32_t VN_SELL_NAME_FLAGS = 255;
constexpr uint32_t VN_SELL_EQUIP_SLOT_NONE = 9;
// Either of these two bits is enough to make the page ask before selling.
constexpr uint32_t VN_SELL_PRECIOUS_FLAGS = 0x10 | 0x20000;
constexpr uint32_t VN_SELL_SOUND = 144761;
constexpr uint32_t VN_SELL_QUANTITY_MAX = 0xFF; // one byte a given item on the wire

// ---- Sell element

class VnSellItem : public VnItem {
public:
    // The element comes in two layouts. The detail element has a quantity picker whose number
    // decides the gold shown and later the amount sold; the others have a plain text with the
    // stack size. Refresh finds these children by their codes, so they are created before the base
    // class takes the item.
    void OnCreate(uintptr_t record) override {
        FrameCreate(frameId, 0, VN_SELL_ITEM_CHILD_GOLD, GmGoldProc, 0, u"Gold");
        if (!Detail()) {
            const uint32_t text = FrameCreate(frameId, VN_SELL_QUANTITY_TEXT_STYLE, VN_SELL_ITEM_CHILD_QUANTITY_TEXT,
                                              CtlTextProc, 0, u"TxtQuantity");
            CtlTextSetTextFlags(text, VN_SELL_QUANTITY_TEXT_FLAGS);
        } else {
            FrameCreate(frameId, 0, VN_SELL_ITEM_CHILD_QUANTITY, VnQuantityFrameProc, 0, u"QuantityEdit");
        }
        VnItem::OnCreate(record);
        FrameApplyForm(frameId, Detail() ? u"VnSell-Item-Detail" : u"VnSell-Item");
    }
    // Runs the base refresh, then brings the quantity control up to date and shows the gold for
    // the resulting count: the picked amount in the detail element, the whole stack elsewhere.
    void Refresh() override {
        VnItem::Refresh();
        const uint32_t quantity = itemId ? VnCallsGet().itemQuantity(itemId) : 0;
        uint32_t count = quantity;
        if (Detail()) {
            const uint32_t picker = FrameGetChild(frameId, VN_SELL_ITEM_CHILD_QUANTITY);
            // The maximum has to come before the value, because the picker clamps to the maximum
            // it holds: still at 1, it would turn a stack of 250 into 1.
            FrameSendMsg(picker, VN_QUANTITY_MSG_SET_MAXIMUM, quantity, nullptr);
            // A newly set item starts with its whole stack picked. A refresh of the same item
            // keeps the user's choice, which the new maximum has already lowered if the stack
            // shrank.
            if (settingItem) VnQuantitySetValue(picker, quantity);
            FrameShow(picker, quantity > 1);
            // Read back from the picker, so the gold shown matches the amount it will report when
            // selling.
            count = VnQuantityGetValue(picker);
        } else {
            const uint32_t text = FrameGetChild(frameId, VN_SELL_ITEM_CHILD_QUANTITY_TEXT);
            FrameShow(text, quantity > 1);
            if (quantity > 1) CtlTextSetText(text, TextFormat(VN_TEXT_QUANTITY, TEXT_PARAM_NUM1, quantity));
        }
        ShowGold(count);
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)record;
        // The picker notifies only for the user's changes; after changes made by Refresh, Refresh
        // updates the gold itself.
        if (n.childCode == VN_SELL_ITEM_CHILD_QUANTITY && n.notifyId == VN_QUANTITY_NOTIFY_CHANGED)
            ShowGold((uint32_t)n.wparam);
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        if (hdr->msgId == VN_SELL_ITEM_MSG_GET_QUANTITY) {
            *answer = 0;
            // The answer comes from the picker, which only the detail element creates; the page
            // asks that element alone.
            if (!result) ASSERT_TEXT("result");
            *(uint32_t*)result = VnQuantityGetValue(FrameGetChild(frameId, VN_SELL_ITEM_CHILD_QUANTITY));
            return true;
        }
        return VnItem::AnswerMsg(hdr, msg, result, answer);
    }

private:
    // Takes the count from the caller because the notification carries it. A count of 250 at
    // 20000000 each is 5000000000, shown as 4294967295; without an item the gold is 0.
    void ShowGold(uint32_t count) {
        // Why: a server value times a count can pass 32 bits; the display shows the largest amount then.
        const uint64_t gold = (uint64_t)count * (itemId ? VnSellUnitPrice(itemId) : 0);
        FrameSendMsg(FrameGetChild(frameId, VN_SELL_ITEM_CHILD_GOLD), GM_GOLD_MSG_SET_AMOUNT,
                     gold > 0xFFFFFFFFu ? 0xFFFFFFFFu : (uint32_t)gold, nullptr);
    }
};

// ---- Page

uint32_t VnButton(uint32_t parent, uint32_t style, uint32_t code, uint32_t textId, const wchar* name) {
    // The caption lives only until this function returns, so the button has to take it in during
    // creation.
    const CtlBtnCreateParam caption = {TextGet(textId)};
    return FrameCreate(parent, style, code, UiCtlBtnProc, (uintptr_t)&caption, name);
}

// A selection in the inventory panel loads the detail element, and the sell button reads the
// quantity back from it. Precious items pass through a confirmation box before Sell; others go
// straight there. Once a request is out, m_issued stays set until a transaction message reports
// how the sale ended, and only then is a sound played or a failure shown.
class VnSell : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        // The record points to a word holding the address of the service record, which is required
        // here and used only for the check below.
        const VnServiceRecord* service = record ? (const VnServiceRecord*)*(const uintptr_t*)record : nullptr;
        if (!service) ASSERT_TEXT("param");
        if (service->service != CHAR_TRANSACTION_SELL) ASSERT_TEXT("param->service == CHAR_TRANSACTION_SELL");
        // The outcome of a sale arrives through these two messages, handled in AnswerMsg; without
        // the subscriptions m_issued would never be cleared.
        FrameSubscribeMsg(frameId, VN_UI_TRANSACTION_FAILED);
        FrameSubscribeMsg(frameId, VN_UI_TRANSACTION_DONE);
        VnButton(frameId, VN_SELL_BTN_EXIT_STYLE, VN_SELL_CHILD_EXIT, VN_TEXT_EXIT, u"BtnExit");
        VnButton(frameId, VN_SELL_BTN_SELL_STYLE, VN_SELL_CHILD_SELL, VN_TEXT_SELL, u"BtnSell");
        // Item 0 creates the detail element empty; SelectionChanged fills it later.
        const VnItemCreate none = {0};
        FrameCreate(frameId, VN_SELL_DETAIL_STYLE, VN_SELL_CHILD_DETAIL, VnSellItemProc, (uintptr_t)&none, u"ItemDetail");
        // The panel is handed the same element procedure as the detail element; Detail() decides
        // which layout each one gets.
        const VnPlayerInventoryCreate panel = {0, nullptr, 0, VnSellItemProc};
        FrameCreate(frameId, 0, VN_SELL_CHILD_INVENTORY, VnPlayerInventoryProc, (uintptr_t)&panel, u"PlayerInventory");
        const uint32_t help = FrameCreate(frameId, VN_SELL_HELP_STYLE, VN_SELL_CHILD_HELP, CtlTextProc, 0, u"TxtHelp");
        CtlTextSetText(help, TextGet(VN_TEXT_HELP));
        FrameApplyForm(frameId, u"VnSell");
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)record;
        switch (n.childCode) {
        case VN_SELL_CHILD_EXIT:
            if (n.notifyId == CTL_BTN_NOTIFY_CLICKED) FrameNotify(frameId, VN_PAGE_NOTIFY_CLOSE, 0, 0);
            return;
        case VN_SELL_CHILD_SELL:
            if (n.notifyId == CTL_BTN_NOTIFY_CLICKED) SellClicked();
            return;
        case VN_SELL_CHILD_INVENTORY:
            // The two notifications carry different things: a selection passes a pointer to the
            // item id, null for no selection, while a double click passes the id itself. The
            // double click counts only on the selected item and presses the sell button, so it
            // takes the same route as a click, confirmation included.
            if (n.notifyId == VN_INVENTORY_NOTIFY_SELECTION)
                SelectionChanged(n.wparam ? *(const uint32_t*)n.wparam : 0);
            else if (n.notifyId == VN_INVENTORY_NOTIFY_DOUBLE_CLICK && m_selected && (uint32_t)n.wparam == m_selected)
                CtlBtnClick(FrameGetChild(frameId, VN_SELL_CHILD_SELL));
            return;
        case VN_SELL_CHILD_CONFIRM:
            // Any other result sells nothing. The box still speaks of the selected item, because
            // SelectionChanged destroys it whenever the selection changes.
            if (n.notifyId == DLG_MSG_RESULT_YES) Sell();
            return;
        default:
            return;
        }
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        // The first word is the transaction kind; for a failure the second is the reason.
        const uint32_t* words = (const uint32_t*)msg;
        if (hdr->msgId == VN_UI_TRANSACTION_FAILED) {
            // Only an answer to a sale this page has sent counts; messages of other transaction
            // kinds, or with no sale pending, are answered without effect.
            if (words && words[0] == CHAR_TRANSACTION_SELL && m_issued) {
                m_issued = false;
                ShowFailure(VnTransactionErrorText(words[0], words[1]));
            }
            return true;
        }
        if (hdr->msgId == VN_UI_TRANSACTION_DONE) {
            if (words && words[0] == CHAR_TRANSACTION_SELL && m_issued) {
                m_issued = false;
                VnCallsGet().playSound(VN_SELL_SOUND);
            }
            return true;
        }
        return false;
    }

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }

    void SelectionChanged(uint32_t item) {
        // An open question names the previous item, and a Yes to it would now sell the new one.
        if (const uint32_t confirm = Child(VN_SELL_CHILD_CONFIRM)) FrameDestroy(confirm);
        const uint32_t detail = Child(VN_SELL_CHILD_DETAIL);
        m_selected = item;
        if (item) {
            // An item whose unit price is 0 can be looked at but not sold.
            FrameEnable(Child(VN_SELL_CHILD_SELL), VnSellUnitPrice(item) != 0);
            FrameShow(detail, 1);
            const VnItemCreate set = {item};
            FrameSendMsg(detail, VN_ITEM_MSG_SET_ITEM, (uintptr_t)&set, nullptr);
            return;
        }
        // The detail element is emptied as well as hidden, so it keeps no item that is no longer
        // selected.
        FrameSendMsg(detail, VN_ITEM_MSG_CLEAR, 0, nullptr);
        FrameShow(detail, 0);
        FrameEnable(Child(VN_SELL_CHILD_SELL), 0);
    }

    void SellClicked() {
        if (!m_selected) return;
        const VnCalls& calls = VnCallsGet();
        // One of these is enough to ask first: the item is customized, can be equipped, has a
        // nonzero equipment set mask or carries one of the precious flags. A plain stack of
        // materials with none of them sells at the first click.
        const bool precious = calls.itemCustomized(m_selected) || calls.itemEquipSlot(m_selected) != VN_SELL_EQUIP_SLOT_NONE ||
                              calls.itemEquipSetMask(m_selected) != 0 || (calls.itemFlags(m_selected) & VN_SELL_PRECIOUS_FLAGS);
        if (!precious) {
            Sell();
            return;
        }
        // Clicking again while the question is open replaces the box, so two never share the child
        // code.
        if (const uint32_t old = Child(VN_SELL_CHILD_CONFIRM)) FrameDestroy(old);
        TArray<wchar> name, coded;
        const wchar* itemName = calls.itemName(m_selected, VN_SELL_NAME_FLAGS);
        if (itemName && *itemName) {
            // Copies the name with its terminator, so the formatting below does not depend on how
            // long the returned pointer stays valid.
            name.Assign(itemName, StrLen(itemName) + 1);
            TextFormatInto(&coded, VN_TEXT_CONFIRM, TEXT_PARAM_SEGMENT1, name.Ptr());
        } else {
            // An item without a name still gets its question, with an empty string in the name's
            // place.
            TextFormatInto(&coded, VN_TEXT_CONFIRM, TEXT_PARAM_STR1, (const wchar*)u"");
        }
        const uint32_t box = FrameCreate(frameId, VN_SELL_CONFIRM_STYLE, VN_SELL_CHILD_CONFIRM, UiCtlMsgBoxProc,
                                         (uintptr_t)coded.Ptr(), nullptr);
        // Without a box there is no way to confirm, so the item stays unsold.
        if (!box) return;
        FrameAddClass(box, UiCtlDlgProc, 0);
        FrameSendMsg(box, DLG_MSG_MSG_SET_YES_TEXT, (uintptr_t)TextGet(TEXT_ID_YES), nullptr);
        FrameSendMsg(box, DLG_MSG_MSG_SET_NO_TEXT, (uintptr_t)TextGet(TEXT_ID_NO), nullptr);
    }

    // Both the direct click and the confirmed one end here. The quantity is read only now, so a
    // change made in the picker while the question was open is respected.
    void Sell() {
        if (!m_selected) return;
        uint32_t quantity = 0;
        FrameSendMsg(Child(VN_SELL_CHILD_DETAIL), VN_SELL_ITEM_MSG_GET_QUANTITY, 0, &quantity);
        // Multiplied in 64 bits so that the check below sees the real amount: 250 at 20000000 is
        // 5000000000, which 32 bits would turn into 705032704.
        const uint64_t gold = (uint64_t)VnSellUnitPrice(m_selected) * quantity;
        // Why: the wire carries a byte per quantity and 32 bits of gold; a sale that does not fit is not sent
        // rather than sent for a wrapped amount.
        if (quantity > VN_SELL_QUANTITY_MAX || gold > 0xFFFFFFFFu) {
            LogMsg(LOG_ERROR, "VnSell: %u of item %u for %llu gold does not fit the request; not sold", quantity,
                   m_selected, (unsigned long long)gold);
            // Nothing was sent, so no answer will come; the page reports the refusal itself and
            // leaves m_issued alone.
            ShowFailure(VnTransactionErrorText(CHAR_TRANSACTION_SELL, VN_REASON_REFUSED));
            return;
        }
        const uint32_t given[1] = {m_selected};
        // The check above limits the quantity to 255, so the cast loses nothing.
        const uint8_t quantities[1] = {(uint8_t)quantity};
        // Why: the character module refuses while the character is blocked; waiting for an answer that never
        // comes would show a failure as a sale under way.
        if (!VnCallsGet().transact(CHAR_TRANSACTION_SELL, 0, 1, given, quantities, (uint32_t)gold, 0, nullptr, nullptr)) {
            ShowFailure(VnTransactionErrorText(CHAR_TRANSACTION_SELL, VN_REASON_REFUSED));
            return;
        }
        // Set only after the request went out, so that AnswerMsg takes the next sell result as
        // this page's own.
        m_issued = true;
    }

    void ShowFailure(uint32_t textId) {
        // A new failure replaces the one still open, keeping a single box under this child code.
        if (const uint32_t old = Child(VN_SELL_CHILD_MESSAGE)) FrameDestroy(old);
        FrameCreate(frameId, VN_SELL_MESSAGE_STYLE, VN_SELL_CHILD_MESSAGE, UiCtlMsgBoxProc, (uintptr_t)TextGet(textId),
                    nullptr);
    }

    // True from a sent request until its success or failure message arrives.
    bool m_issued = false;
    // The item id selected in the inventory panel, 0 for none; SellClicked and Sell do nothing
    // without one.
    uint32_t m_selected = 0;
};

} // namespace

// The price goes through single precision, which is exact only up to 2^24: a value of 16777217
// becomes 16777216. The gold display, the sell button's state and the request all use this
// function, so the player is shown the amount that is asked for. An unknown item has value 0 and
// so price 0.
uint32_t VnSellUnitPrice(uint32_t itemId) {
    // Why: the value comes from the server; from 0xFFFFFF80 up it rounds to 2^32 in single precision, which no
    // unsigned holds.
    return MathRoundUnsigned((float)std::min(VnCallsGet().itemValue(itemId), VN_PRICE_MAX));
}

int32_t VnSellProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<VnSell>::Proc(hdr, msg, result);
}

int32_t VnSellItemProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<VnSellItem>::Proc(hdr, msg, result);
}
