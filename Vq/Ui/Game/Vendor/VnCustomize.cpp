// VnCustomize.cpp: the customizer's page and its item control.
#include "Vq/Ui/Game/Vendor/VnCustomize.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/DlgMsg.h"
#include "Engine/Text/Text.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Game/GmGold.h"
#include "Vq/Ui/Game/Vendor/VnInventory.h"
#include "Vq/Ui/Game/Vendor/VnItem.h"
#include "Vq/Ui/Game/Vendor/VnLocal.h"
#include "Vq/Ui/Game/Vendor/VnSell.h"
#include "Vq/Ui/Game/Vendor/VnTransaction.h"
#include "Vq/Ui/Game/Vendor/VnUnlockLocal.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/UiMsg/UiMsg.h"

namespace {

// Lets the player pay for customizing one inventory item. The page keeps the announced price and
// hosts an inventory list narrowed by the filter; a selection there goes to the detail control as
// an item followed by the price. The detail control weighs gold, price and item, and notifies the
// page, which sets the Customize button from the answer. A click sends the transaction, and
// m_issued then marks it as open until its done or failed message arrives. The list and the detail
// control share one item class, whose Detail() separates the two roles.
constexpr uint32_t VN_CUSTOMIZE_STYLE_EXIT = 0x40000, VN_CUSTOMIZE_STYLE_BTN = 0x40002, VN_CUSTOMIZE_STYLE_DETAIL = 0x1001,
                   VN_CUSTOMIZE_STYLE_HELP = 0x40000, VN_CUSTOMIZE_STYLE_GOLD = 0x20000, VN_CUSTOMIZE_STYLE_DONE = 0x28000,
                   VN_CUSTOMIZE_BAG_STYLE = 0x1000;
constexpr int32_t VN_CUSTOMIZE_DONE_TEXT_STYLE = 2;
constexpr uint32_t VN_CUSTOMIZE_TEXT_EXIT = 967, VN_CUSTOMIZE_TEXT_CUSTOMIZE = 977, VN_CUSTOMIZE_TEXT_HELP = 978,
                   VN_CUSTOMIZE_TEXT_DONE = 979;

// Item 0 means no item and answers false before the call is made.
bool VnCustomizable(uint32_t item) {
    return item && VnUnlockCallsGet().itemCustomizable(item);
}

// ---- Item control

class VnCustomizeItem : public VnItem {
public:
    // The gold child exists only in the detail form and the customized mark only in the list form,
    // so the other methods look a child up and test for 0. Both are made before VnItem::OnCreate,
    // so that a Refresh during it would find them.
    void OnCreate(uintptr_t record) override {
        if (Detail()) {
            FrameCreate(frameId, VN_CUSTOMIZE_STYLE_GOLD, VN_CUSTOMIZE_ITEM_CHILD_GOLD, GmGoldProc, 0, u"Gold");
        } else {
            const uint32_t done = FrameCreate(frameId, VN_CUSTOMIZE_STYLE_DONE, VN_CUSTOMIZE_ITEM_CHILD_CUSTOMIZED, CtlTextProc, 0, u"TxtCustomized");
            FrameSetTextStyle(done, VN_CUSTOMIZE_DONE_TEXT_STYLE);
            FrameShow(done, 0);
        }
        FrameSubscribeMsg(frameId, UI_MSG_ITEM_0EC);
        VnItem::OnCreate(record);
        FrameApplyForm(frameId, Detail() ? u"VnCustomize-Item-Detail" : u"VnCustomize-Item");
    }
    void Refresh() override {
        VnItem::Refresh();
        // A customized item stays in the list but is drawn in the done color; the mark below is
        // filled and shown for it in the list form alone.
        const bool customized = itemId && VnCallsGet().itemCustomized(itemId);
        CtlTextMlSetColor(FrameGetChild(frameId, VN_ITEM_CHILD_NAME), customized ? VN_CUSTOMIZE_COLOR_DONE : VN_CUSTOMIZE_COLOR_NORMAL);
        if (const uint32_t done = FrameGetChild(frameId, VN_CUSTOMIZE_ITEM_CHILD_CUSTOMIZED)) {
            if (customized) CtlTextSetText(done, TextGet(VN_CUSTOMIZE_TEXT_DONE));
            FrameShow(done, customized);
        }
        // settingItem acts as the force flag: while it is set, the page is told even an unchanged
        // result, because the page disables its button on its own when the selection is cleared or
        // a transaction starts.
        Afford(settingItem);
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        switch (hdr->msgId) {
        case VN_CUSTOMIZE_ITEM_MSG_SET_PRICE:
            *answer = 0;
            m_price = (uint32_t)msg;
            if (const uint32_t gold = FrameGetChild(frameId, VN_CUSTOMIZE_ITEM_CHILD_GOLD))
                FrameSendMsg(gold, GM_GOLD_MSG_SET_AMOUNT, m_price, nullptr);
            Afford(false);
            return true;
        case UI_MSG_ITEM_0EC:
            *answer = 0;
            // The message's content is not read; gold, price and item are simply weighed again,
            // and the page hears of it only if the result changed.
            Afford(false);
            return true;
        default:
            return VnItem::AnswerMsg(hdr, msg, result, answer);
        }
    }

private:
    // Works out whether the item can be bought and tells the page when that changed or when
    // forced. List items keep the result but send nothing, since the page's button follows the
    // detail control alone.
    void Afford(bool force) {
        // The whole && chain is the condition of the ?:, so the result is exactly 0 or 1. Gold
        // equal to the price is enough: 500 gold against a price of 500 gives 1, 499 gives 0.
        const uint32_t affordable = itemId && VnCallsGet().gold() >= m_price && VnCustomizable(itemId) ? 1 : 0;
        if (affordable == m_affordable && !force) return;
        m_affordable = affordable;
        if (Detail()) FrameNotify(frameId, VN_CUSTOMIZE_ITEM_NOTIFY_AFFORDABLE, affordable, 0);
    }

    // Starts at a value that is neither 0 nor 1, so the first check counts as a change and is
    // reported.
    uint32_t m_affordable = 0xFFFFFFFF;
    uint32_t m_price = 0;
};

// The caption is a local, so the button may use the pointer only while FrameCreate runs.
uint32_t VnCustomizeButton(uint32_t parent, uint32_t style, uint32_t code, uint32_t textId, const wchar* name) {
    const CtlBtnCreateParam caption = {TextGet(textId)};
    return FrameCreate(parent, style, code, UiCtlBtnProc, (uintptr_t)&caption, name);
}

// ---- Page

class VnCustomize : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        // The record points to the create parameter, which is itself the pointer to the
        // announcement, hence the two steps.
        const VnServiceRecord* service = record ? (const VnServiceRecord*)*(const uintptr_t*)record : nullptr;
        if (!service) ASSERT_TEXT("param");
        if (service->service != CHAR_TRANSACTION_CUSTOMIZE) ASSERT_TEXT("param->service == CHAR_TRANSACTION_CUSTOMIZE");
        m_price = service->words[1];
        VnCustomizeButton(frameId, VN_CUSTOMIZE_STYLE_EXIT, VN_CUSTOMIZE_CHILD_EXIT, VN_CUSTOMIZE_TEXT_EXIT, u"BtnExit");
        // Starts disabled; the detail control's notification is what enables it later.
        FrameEnable(VnCustomizeButton(frameId, VN_CUSTOMIZE_STYLE_BTN, VN_CUSTOMIZE_CHILD_CUSTOMIZE, VN_CUSTOMIZE_TEXT_CUSTOMIZE,
                                      u"BtnCustomize"),
                    0);
        // The detail control is created without an item and hidden until something is selected.
        const VnItemCreate none = {0};
        FrameShow(FrameCreate(frameId, VN_CUSTOMIZE_STYLE_DETAIL, VN_CUSTOMIZE_CHILD_DETAIL, VnCustomizeItemProc, (uintptr_t)&none,
                              u"ItemDetail"),
                  0);
        const VnPlayerInventoryCreate panel = {VN_CUSTOMIZE_BAG_STYLE, VnCustomizeInventoryFilter, 0, VnCustomizeItemProc};
        FrameCreate(frameId, 0, VN_CUSTOMIZE_CHILD_INVENTORY, VnPlayerInventoryProc, (uintptr_t)&panel, u"PlayerInventory");
        CtlTextSetText(FrameCreate(frameId, VN_CUSTOMIZE_STYLE_HELP, VN_CUSTOMIZE_CHILD_HELP, CtlTextProc, 0, u"TxtHelp"),
                       TextGet(VN_CUSTOMIZE_TEXT_HELP));
        FrameApplyForm(frameId, u"VnCustomize");
        for (uint32_t msgId : {UI_MSG_ITEM_0EC, VN_UI_TRANSACTION_FAILED, VN_UI_TRANSACTION_DONE}) FrameSubscribeMsg(frameId, msgId);
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)record;
        switch (n.childCode) {
        case VN_CUSTOMIZE_CHILD_EXIT:
            if (n.notifyId == CTL_BTN_NOTIFY_CLICKED) FrameNotify(frameId, VN_PAGE_NOTIFY_CLOSE, 0, 0);
            return;
        case VN_CUSTOMIZE_CHILD_CUSTOMIZE:
            if (n.notifyId == CTL_BTN_NOTIFY_CLICKED) Customize();
            return;
        case VN_CUSTOMIZE_CHILD_DETAIL:
            // The one place that can enable the button. While a transaction is open, a result of 1
            // still leaves it disabled, so a second one cannot be started from it.
            if (n.notifyId == VN_CUSTOMIZE_ITEM_NOTIFY_AFFORDABLE) FrameEnable(Child(VN_CUSTOMIZE_CHILD_CUSTOMIZE), n.wparam && !m_issued);
            return;
        case VN_CUSTOMIZE_CHILD_INVENTORY:
            // The two notifications carry wparam differently: a selection passes a pointer to the
            // item id, null for none, while a double click passes the id itself. A double click
            // counts only on the item already selected.
            if (n.notifyId == VN_INVENTORY_NOTIFY_SELECTION) Selected(n.wparam ? *(const uint32_t*)n.wparam : 0);
            else if (n.notifyId == VN_INVENTORY_NOTIFY_DOUBLE_CLICK && m_selected && (uint32_t)n.wparam == m_selected)
                CtlBtnClick(Child(VN_CUSTOMIZE_CHILD_CUSTOMIZE));
            return;
        default:
            return;
        }
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        const uint32_t* words = (const uint32_t*)msg;
        switch (hdr->msgId) {
        case UI_MSG_ITEM_0EC:
            return true;
        case VN_UI_TRANSACTION_FAILED:
            // words[0] is the transaction kind and words[1] the reason of a failure. Without the
            // m_issued test, the page would also react to a customize transaction it did not send.
            if (words && words[0] == CHAR_TRANSACTION_CUSTOMIZE && m_issued) {
                m_issued = false;
                if (const uint32_t old = Child(VN_CUSTOMIZE_CHILD_MESSAGE)) FrameDestroy(old);
                ShowFailure(words[1]);
            }
            return true;
        case VN_UI_TRANSACTION_DONE:
            if (words && words[0] == CHAR_TRANSACTION_CUSTOMIZE && m_issued) {
                m_issued = false;
                VnCallsGet().playSound(VN_CUSTOMIZE_SOUND);
            }
            return true;
        default:
            return false;
        }
    }

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    // Moves the page to a new selection; 0 clears and hides the detail control and disables the
    // button directly.
    void Selected(uint32_t item) {
        const uint32_t detail = Child(VN_CUSTOMIZE_CHILD_DETAIL);
        m_selected = item;
        if (!item) {
            FrameSendMsg(detail, VN_ITEM_MSG_CLEAR, 0, nullptr);
            FrameShow(detail, 0);
            FrameEnable(Child(VN_CUSTOMIZE_CHILD_CUSTOMIZE), 0);
            return;
        }
        const VnItemCreate set = {item};
        FrameSendMsg(detail, VN_ITEM_MSG_SET_ITEM, (uintptr_t)&set, nullptr);
        // Sent after the item, so the last check uses both. With 300 gold and a price of 500, a
        // check made while m_price is still 0 gives 1; the price then turns it to 0, and that
        // change is notified.
        FrameSendMsg(detail, VN_CUSTOMIZE_ITEM_MSG_SET_PRICE, m_price, nullptr);
        FrameShow(detail, 1);
    }
    void Customize() {
        // Nothing is sent without a selection or while an earlier transaction awaits its answer.
        if (!m_selected || m_issued) return;
        FrameEnable(Child(VN_CUSTOMIZE_CHILD_CUSTOMIZE), 0);
        const uint32_t given[1] = {m_selected};
        // Why: the character module refuses while the character is blocked; the page shows that failure at
        // once instead of waiting for an answer that never comes.
        if (!VnCallsGet().transact(CHAR_TRANSACTION_CUSTOMIZE, m_price, 1, given, nullptr, 0, 0, nullptr, nullptr)) {
            ShowFailure(VN_REASON_REFUSED);
            return;
        }
        // Set only once the transaction was accepted, so a refusal leaves none open. An answer is
        // expected after transact returns; one arriving earlier would find the flag false and be
        // ignored.
        m_issued = true;
    }
    void ShowFailure(uint32_t reason) {
        // The old box goes first, so that the message child code names one frame at a time.
        if (const uint32_t old = Child(VN_CUSTOMIZE_CHILD_MESSAGE)) FrameDestroy(old);
        FrameCreate(frameId, DLG_MSG_STYLE_BTN_OK, VN_CUSTOMIZE_CHILD_MESSAGE, UiCtlMsgBoxProc,
                    (uintptr_t)TextGet(VnTransactionErrorText(CHAR_TRANSACTION_CUSTOMIZE, reason)), nullptr);
    }

    uint32_t m_price = 0;
    uint32_t m_selected = 0;
    bool m_issued = false;
};

} // namespace

uint32_t VnCustomizeInventoryFilter(uint32_t item, uintptr_t) {
    const VnCalls& calls = VnCallsGet();
    // The order of the tests matters: the flag is required of every item, but a customized one is
    // shown without asking whether it could be customized again. Nonzero hides, so the last line
    // turns the answer round.
    if (!(calls.itemFlags(item) & VN_CUSTOMIZE_ITEM_FLAG)) return 1;
    if (calls.itemCustomized(item)) return 0;
    return VnCustomizable(item) ? 0 : 1;
}

int32_t VnCustomizeProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<VnCustomize>::Proc(hdr, msg, result);
}

int32_t VnCustomizeItemProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<VnCustomizeItem>::Proc(hdr, msg, result);
}
