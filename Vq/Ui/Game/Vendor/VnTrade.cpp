// VnTrade.cpp: the trader's buy and sell pages and their elements.
#include "Vq/Ui/Game/Vendor/VnTrade.h"

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Controls/DlgMsg.h"
#include "Engine/Text/Text.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Game/GmGold.h"
#include "Vq/Ui/Game/GmTipItem.h"
#include "Vq/Ui/Game/Vendor/VnFrame.h"
#include "Vq/Ui/Game/Vendor/VnInventory.h"
#include "Vq/Ui/Game/Vendor/VnItem.h"
#include "Vq/Ui/Game/Vendor/VnLocal.h"
#include "Vq/Ui/Game/Vendor/VnProfession.h"
#include "Vq/Ui/Game/Vendor/VnSell.h"
#include "Vq/Ui/Game/Vendor/VnTransaction.h"
#include "Vq/UiMsg/UiMsg.h"

namespace {

// Runs a trader's buy page and sell page: the player picks an item, asks the server for a price,
// and then confirms the deal at exactly that price. Both pages move through the same states, idle,
// requesting, quote in hand and pending, and BackToIdle is the common way back, cancelling any
// quote still open. Clicks arrive through OnNotify and server answers through AnswerMsg, which
// checks the state and item so that stale answers are dropped. Item elements show a price pushed
// to them by message, with 0 meaning unknown. The buy list is built from the server's offers,
// while the sell page shows the player's own inventory through VnTradeSellFilter.
constexpr uint32_t VN_TRADE_BTN_STYLE = 0x40000, VN_TRADE_GOLD_STYLE = 0xC000, VN_TRADE_DETAIL_STYLE = 0x1000,
                   VN_TRADE_LIST_STYLE = 0x20000, VN_TRADE_LIST_PAGE_STYLE = 0x18000, VN_TRADE_GOLD_TEXT_STYLE = 0x28000,
                   VN_TRADE_ITEM_TEXT_STYLE = 0x8000, VN_TRADE_ITEM_GOLD_DETAIL_STYLE = 0x20000,
                   VN_TRADE_QUANTITY_STYLE = 0x20000, VN_TRADE_PROF_STYLE_FIRST = 0x180100,
                   VN_TRADE_PROF_STYLE = 0x080100;
constexpr uint32_t VN_TRADE_BACKGROUND_CLASS_FLAGS = 2;
constexpr uint32_t VN_TRADE_TEXT_BUY = 964, VN_TRADE_TEXT_EXIT = 967, VN_TRADE_TEXT_GOLD = 1043, VN_TRADE_TEXT_BUY_HELP = 1051,
                   VN_TRADE_TEXT_BUY_HELP_ALT = 99907, VN_TRADE_TEXT_BUY_REQUEST = 1050, VN_TRADE_TEXT_BUY_HELP_QUOTE = 1052,
                   VN_TRADE_TEXT_BUY_ITEM_LABEL = 1053, VN_TRADE_TEXT_BUY_ITEM_UNKNOWN = 1054, VN_TRADE_TEXT_SELL = 1045,
                   VN_TRADE_TEXT_SELL_REQUEST = 1057, VN_TRADE_TEXT_SELL_HELP = 1058, VN_TRADE_TEXT_SELL_HELP_QUOTE = 1059,
                   VN_TRADE_TEXT_SELL_ITEM_LABEL = 1062, VN_TRADE_TEXT_SELL_ITEM_UNKNOWN = 1063, VN_TRADE_TEXT_LOTS = 1044;
constexpr uint32_t VN_TRADE_GOLD_TEXT_COLOR = 0xFFFFEAB8, VN_TRADE_LABEL_COLOR = 0xFFA0A0A0,
                   VN_TRADE_SHORT_LOT_COLOR = 0xFFFC423B;
constexpr uint32_t VN_TRADE_QUANTITY_TEXT_FLAGS = 16, VN_TRADE_TIP_SHOW_ALL = 255;
constexpr uint32_t VN_TRADE_ITEM_FLAG_STACKABLE = 0x80000;
constexpr uint32_t VN_TRADE_REASON_GONE = 10; // the offer is no longer to be had
// Neither value is an ordinary profession: 0 is the last entry of the button table, while 11 has
// no button, so offers marked 11 appear under button 0's filter.
constexpr uint32_t VN_TRADE_PROFESSION_ANY = 0, VN_TRADE_PROFESSION_NONE = 11;
constexpr unsigned VN_TRADE_PRICE_REQUESTS_RESERVE = 32;

// The profession of profBtnN (child code N + 3).
constexpr uint32_t s_vnTradeProfessions[VN_TRADE_BUY_PROFESSION_BUTTONS] = {1, 2, 3, 4, 5, 6, 7, 8, 10, 9, 0};
// Parallel to the profession table: entry N names the button whose child code is
// VN_TRADE_BUY_CHILD_PROFESSION + N. Both arrays and the button count must change together.
const wchar* const s_vnTradeProfessionNames[VN_TRADE_BUY_PROFESSION_BUTTONS] = {
    u"profBtn0", u"profBtn1", u"profBtn2", u"profBtn3", u"profBtn4", u"profBtn5",
    u"profBtn6", u"profBtn7", u"profBtn8", u"profBtn9", u"profBtn10"};

// The caption struct lives on this stack frame, so the pointer handed to the button is good only
// until FrameCreate returns.
uint32_t VnTradeButton(uint32_t parent, uint32_t code, uint32_t textId, const wchar* name) {
    const CtlBtnCreateParam caption = {TextGet(textId)};
    return FrameCreate(parent, VN_TRADE_BTN_STYLE, code, UiCtlBtnProc, (uintptr_t)&caption, name);
}

uint32_t VnTradeText(uint32_t parent, uint32_t style, uint32_t code, uint32_t textId, const wchar* name) {
    const uint32_t text = FrameCreate(parent, style, code, CtlTextProc, 0, name);
    CtlTextSetText(text, TextGet(textId));
    return text;
}

// Depth layer -1 puts the background behind siblings left on the default layer, whatever the order
// in which they are created.
void VnTradeBackground(uint32_t parent) {
    const uint32_t background = FrameCreate(parent, 0, 0, UiCtlViewSkinProc, 0, u"QuoteBackground");
    FrameSetClassFlags(background, UiCtlViewSkinProc, VN_TRADE_BACKGROUND_CLASS_FLAGS, 0);
    FrameSetDepthLayer(background, -1);
}

// Any earlier box under the same code is destroyed first, so repeated failures replace each other
// and a page holds one box at a time. The kind and reason together select the text.
void VnTradeShowFailure(uint32_t page, uint32_t code, uint32_t kind, uint32_t reason) {
    if (const uint32_t old = FrameGetChild(page, code)) FrameDestroy(old);
    FrameCreate(page, DLG_MSG_STYLE_BTN_OK, code, UiCtlMsgBoxProc, (uintptr_t)TextGet(VnTransactionErrorText(kind, reason)),
                nullptr);
}

// ---- Elements: an item with its price (0 unknown)

class VnTradeItem : public VnItem {
public:
    // Takes only the price message and passes the rest down to VnItem. A true result means the
    // message was handled and *answer is valid.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        if (hdr->msgId != VN_TRADE_ITEM_MSG_SET_PRICE) return VnItem::AnswerMsg(hdr, msg, result, answer);
        *answer = 0;
        // The price travels in the message word itself, not behind a pointer. It may arrive many
        // times, and each one replaces the last.
        m_price = (uint32_t)msg;
        const uint32_t gold = FrameGetChild(frameId, VN_TRADE_ITEM_CHILD_GOLD);
        FrameSendMsg(gold, GM_GOLD_MSG_SET_AMOUNT, m_price, nullptr);
        // Outside the detail style, gold and the unknown-price text share one place, so one of the
        // two is visible: price 0 shows the text, price 50 shows the gold. The detail has no such
        // text and keeps its gold visible.
        if (!Detail()) {
            FrameShow(gold, m_price != 0);
            FrameShow(FrameGetChild(frameId, VN_TRADE_ITEM_CHILD_GOLD_UNKNOWN), m_price == 0);
        }
        return true;
    }

protected:
    // The gold, and outside the detail style its label and the unknown-price text (shown until a price comes).
    void CreatePriceChildren(uint32_t goldStyle, uint32_t labelText, uint32_t unknownText) {
        // The passed gold style counts only in the detail style; a list element creates its gold
        // with style 0.
        const uint32_t gold = FrameCreate(frameId, Detail() ? goldStyle : 0, VN_TRADE_ITEM_CHILD_GOLD, GmGoldProc, 0, u"Gold");
        // The detail has neither label nor unknown-price text, so code that looks up those
        // children must test Detail() first, as AnswerMsg does.
        if (Detail()) return;
        FrameShow(gold, 0);
        const uint32_t label = VnTradeText(frameId, VN_TRADE_ITEM_TEXT_STYLE, VN_TRADE_ITEM_CHILD_GOLD_LABEL, labelText,
                                           u"TxtGoldLabel");
        CtlTextSetColor(label, VN_TRADE_LABEL_COLOR);
        VnTradeText(frameId, VN_TRADE_ITEM_TEXT_STYLE, VN_TRADE_ITEM_CHILD_GOLD_UNKNOWN, unknownText, u"TxtGoldUnknown");
    }

    uint32_t m_price = 0;
};

class VnTradeBuyItem : public VnTradeItem {
public:
    void OnCreate(uintptr_t record) override {
        // The price children are created before the base class receives the record and before the
        // form is applied, so both find them in place.
        CreatePriceChildren(VN_TRADE_ITEM_GOLD_DETAIL_STYLE, VN_TRADE_TEXT_BUY_ITEM_LABEL, VN_TRADE_TEXT_BUY_ITEM_UNKNOWN);
        VnItem::OnCreate(record);
        FrameApplyForm(frameId, Detail() ? u"VnTradeBuy-Item-Detail" : u"VnTradeBuy-Item");
    }
};

class VnTradeSellItem : public VnTradeItem {
public:
    void OnCreate(uintptr_t record) override {
        // Style 0 is passed for the gold, so here the detail and the list element create it alike.
        CreatePriceChildren(0, VN_TRADE_TEXT_SELL_ITEM_LABEL, VN_TRADE_TEXT_SELL_ITEM_UNKNOWN);
        // The quantity text exists only outside the detail style, which is why Refresh returns
        // early for a detail before looking it up.
        if (!Detail()) {
            const uint32_t text =
                FrameCreate(frameId, VN_TRADE_QUANTITY_STYLE, VN_TRADE_ITEM_CHILD_QUANTITY, CtlTextProc, 0, u"TxtQuantity");
            CtlTextSetTextFlags(text, VN_TRADE_QUANTITY_TEXT_FLAGS);
        }
        VnItem::OnCreate(record);
    }
    // Runs the base refresh first, then picks the layout and rewrites the lot count. It is called
    // again by AnswerMsg whenever the lot size changes, since the count depends on it.
    void Refresh() override {
        VnItem::Refresh();
        const VnCalls& calls = VnCallsGet();
        // The layout is chosen only while an item is being set; a refresh for a new lot size or
        // quantity keeps the form already applied.
        if (settingItem) {
            if (Detail())
                FrameApplyForm(frameId, u"VnTradeSell-Item-Detail");
            else if (calls.itemFlags(itemId) & VN_TRADE_ITEM_FLAG_STACKABLE)
                FrameApplyForm(frameId, u"VnTradeSell-Item");
            else
                FrameApplyForm(frameId, u"VnTradeSell-Item-NonStackable");
        }
        if (Detail()) return;
        // An empty element has item 0 and counts as quantity 0, without asking for the quantity of
        // an item that does not exist.
        const uint32_t quantity = itemId ? calls.itemQuantity(itemId) : 0;
        // Whole lots only, the remainder is dropped: 25 pieces in lots of 10 give 2. The division
        // relies on m_lot being at least 1, which its initial value and the set-lot message
        // ensure.
        const uint32_t lots = quantity / m_lot;
        const uint32_t text = FrameGetChild(frameId, VN_TRADE_ITEM_CHILD_QUANTITY);
        // The count is hidden when it would say nothing: lot 1 with quantity 1 hides it, lot 1
        // with quantity 3 shows 3. With lots of 10 and 7 pieces it still shows, as 0, so the
        // player sees why the stack cannot be sold.
        const bool shown = m_lot >= 2 || lots >= 2;
        FrameShow(text, shown);
        if (!shown) return;
        CtlTextSetText(text, TextFormat(VN_TRADE_TEXT_LOTS, TEXT_PARAM_NUM1, lots));
        // A stack smaller than one lot gets the warning colour: 7 pieces with a lot of 10 do, 10
        // pieces do not.
        CtlTextSetColor(text, quantity < m_lot ? VN_TRADE_SHORT_LOT_COLOR : VN_TRADE_GOLD_TEXT_COLOR);
    }
    void UpdateTooltip() override {
        // With no item or a lot of 1 the ordinary item tooltip is enough; from 2 upward the stack
        // tooltip describes the item as a lot of m_lot pieces.
        if (!itemId || m_lot < 2) {
            VnItem::UpdateTooltip();
            return;
        }
        const GmTipItemStackCreate tip = {itemId, m_lot, VN_TRADE_TIP_SHOW_ALL};
        FrameSetTooltip(frameId, 0, GmTipItemStackProc, (uintptr_t)&tip, sizeof(tip));
    }
    // Handles the lot message, then falls back to VnTradeItem for the price and from there to
    // VnItem for everything else.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        if (hdr->msgId != VN_TRADE_ITEM_MSG_SET_LOT) return VnTradeItem::AnswerMsg(hdr, msg, result, answer);
        *answer = 0;
        // Why: the lot size comes from the server; a lot of 0 would divide by zero.
        m_lot = (uint32_t)msg ? (uint32_t)msg : 1;
        // Done after m_lot is stored, because UpdateTooltip chooses the tooltip by lot size. The
        // detail element is left out.
        if (!Detail()) UpdateTooltip();
        Refresh();
        return true;
    }

private:
    uint32_t m_lot = 1;
};

// ---- Buy page

class VnTradeBuy : public UiCtlHandler {
public:
    // Builds the page from the service record, then enters idle and subscribes. The offers are not
    // in the record; they come later with VN_UI_PRICE_LIST.
    void OnCreate(uintptr_t record) override {
        // The create record holds a pointer to the service record, hence the double step. Fields
        // needed later are copied into members here.
        const VnServiceRecord* service = record ? (const VnServiceRecord*)*(const uintptr_t*)record : nullptr;
        if (!service) ASSERT_TEXT("param");
        if (service->service != CHAR_TRANSACTION_TRADE_BUY)
            ASSERT_TEXT("param->service == CHAR_TRANSACTION_TRADE_BUY");
        m_lot = service->word5;
        m_professions = service->word4 == VN_TRADER_KIND_PROFESSIONS;
        if (m_professions) {
            // Buttons are created from the last to the first, so button 10, which stands for
            // profession 0, is made first and gets the style with the extra 0x100000 bit. The
            // counter is signed so that the loop can end below 0.
            for (int32_t n = (int32_t)VN_TRADE_BUY_PROFESSION_BUTTONS - 1; n >= 0; --n) {
                const uint32_t style = n == (int32_t)VN_TRADE_BUY_PROFESSION_BUTTONS - 1 ? VN_TRADE_PROF_STYLE_FIRST
                                                                                         : VN_TRADE_PROF_STYLE;
                const uint32_t button = FrameCreate(frameId, style, VN_TRADE_BUY_CHILD_PROFESSION + (uint32_t)n,
                                                    VnProfessionButtonProc, 0, s_vnTradeProfessionNames[n]);
                FrameSendMsg(button, VN_PROFESSION_BTN_MSG_SET, s_vnTradeProfessions[n], nullptr);
            }
        }
        VnTradeBackground(frameId);
        VnTradeButton(frameId, VN_TRADE_BUY_CHILD_BUY, VN_TRADE_TEXT_BUY, u"BtnBuy");
        VnTradeButton(frameId, VN_TRADE_BUY_CHILD_EXIT, VN_TRADE_TEXT_EXIT, u"BtnExit");
        VnTradeButton(frameId, VN_TRADE_BUY_CHILD_REQUEST, VN_TRADE_TEXT_BUY_REQUEST, u"BtnRequestQuote");
        FrameCreate(frameId, VN_TRADE_GOLD_STYLE, VN_TRADE_BUY_CHILD_GOLD, GmGoldProc, 0, u"GoldInv");
        // Item 0 creates an empty detail; HaveQuote fills it and BackToIdle clears and hides it.
        const VnItemCreate none = {0};
        FrameCreate(frameId, VN_TRADE_DETAIL_STYLE, VN_TRADE_BUY_CHILD_DETAIL, VnTradeBuyItemProc, (uintptr_t)&none,
                    u"ItemDetail");
        // The view owns the scrolled page, a selectable frame list. List() fetches that inner
        // page, and all list calls must go to it rather than to the view.
        const CtlViewPageDesc page = {VN_TRADE_LIST_PAGE_STYLE, CtlFrameListSelProc, 0};
        FrameCreate(frameId, VN_TRADE_LIST_STYLE, VN_TRADE_BUY_CHILD_LIST, UiCtlViewSkinProc, (uintptr_t)&page,
                    u"ListItems");
        const uint32_t goldText =
            VnTradeText(frameId, VN_TRADE_GOLD_TEXT_STYLE, VN_TRADE_BUY_CHILD_GOLD_TEXT, VN_TRADE_TEXT_GOLD, u"TxtGoldLabel");
        CtlTextSetColor(goldText, VN_TRADE_GOLD_TEXT_COLOR);
        VnTradeText(frameId, 0, VN_TRADE_BUY_CHILD_HELP,
                    service->word4 == VN_TRADER_KIND_ALT_HELP ? VN_TRADE_TEXT_BUY_HELP_ALT : VN_TRADE_TEXT_BUY_HELP, u"TxtHelp");
        VnTradeText(frameId, 0, VN_TRADE_BUY_CHILD_HELP_QUOTE, VN_TRADE_TEXT_BUY_HELP_QUOTE, u"TxtHelpQuote");
        FrameApplyForm(frameId, u"VnTradeBuy");
        // Must follow the creation of the children, since it shows, hides and enables them by
        // code. The state is still NEW here, so no quote is cancelled.
        BackToIdle();
        // Subscribing comes last, so none of these messages can reach a page whose children or
        // state are not ready.
        for (uint32_t msgId : {VN_UI_TRANSACTION_FAILED, VN_UI_PRICE_LIST, VN_UI_TRANSACTION_DONE,
                               VN_UI_QUOTE, UI_MSG_ITEM_0EC})
            FrameSubscribeMsg(frameId, msgId);
    }
    // Withdraws a quote that is requested or in hand. A pending purchase is not cancelled, because
    // it has already been sent.
    void OnDestroy() override {
        if (m_state == VN_TRADE_BUY_STATE_HAVE_QUOTE || m_state == VN_TRADE_BUY_STATE_REQUESTING)
            VnCallsGet().cancelQuote(CHAR_TRANSACTION_TRADE_BUY);
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)record;
        // Profession buttons occupy a continuous code range and are tested before the switch. Only
        // the change to checked filters the list; the button being unchecked is ignored, so one
        // click causes one filter run.
        if (n.childCode >= VN_TRADE_BUY_CHILD_PROFESSION &&
            n.childCode < VN_TRADE_BUY_CHILD_PROFESSION + VN_TRADE_BUY_PROFESSION_BUTTONS) {
            if (n.notifyId == CTL_BTN_NOTIFY_CHECKED) Filter(VnProfessionButtonGet(n.childId));
            return;
        }
        switch (n.childCode) {
        case VN_TRADE_BUY_CHILD_BUY:
            if (n.notifyId == CTL_BTN_NOTIFY_CLICKED) Buy();
            return;
        case VN_TRADE_BUY_CHILD_EXIT:
            if (n.notifyId == CTL_BTN_NOTIFY_CLICKED) FrameNotify(frameId, VN_PAGE_NOTIFY_CLOSE, 0, 0);
            return;
        case VN_TRADE_BUY_CHILD_REQUEST:
            if (n.notifyId == CTL_BTN_NOTIFY_CLICKED) RequestQuote();
            return;
        case VN_TRADE_BUY_CHILD_LIST:
            if (n.notifyId == CTL_FRAMELIST_NOTIFY_DESELECTED) {
                // Losing the selection drops the quote, as it belonged to that offer. During a
                // purchase it is ignored, since m_quoteItem and m_price are still needed to
                // recognise and apply the answer.
                if (m_state != VN_TRADE_BUY_STATE_PENDING) BackToIdle();
            } else if (n.notifyId == CTL_FRAMELIST_NOTIFY_SELECTED) {
                // Only an idle page reacts by enabling the request button; when another state
                // ends, BackToIdle sets the button from the selection found then.
                if (m_state == VN_TRADE_BUY_STATE_IDLE) FrameEnable(Child(VN_TRADE_BUY_CHILD_REQUEST), 1);
            } else if (n.notifyId == CTL_FRAMELIST_NOTIFY_ITEM && n.wparam) {
                // The list wraps an element's own notification in wparam. The entry's child code
                // is the item id, and a click selects it only while the profession filter leaves
                // it shown.
                const FrameNotifyRecord& entry = *(const FrameNotifyRecord*)n.wparam;
                if (entry.notifyId == VN_ITEM_NOTIFY_CLICK && CtlFrameListIsItemShown(List(), entry.childCode))
                    CtlFrameListSelectItem(List(), entry.childCode);
            }
            return;
        default:
            return;
        }
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        const uint32_t* words = (const uint32_t*)msg;
        switch (hdr->msgId) {
        case VN_PAGE_MSG_TABS_CHANGED:
            BackToIdle();
            return true;
        case VN_UI_PRICE_LIST:
            if (msg) PriceList(*(const CharUiIntListPairs*)msg);
            return true;
        case VN_UI_QUOTE:
            // words holds the item and its price. A late quote for an item no longer asked about
            // fails the comparison and is dropped, so its price cannot be attached to another
            // offer.
            if (words && m_state == VN_TRADE_BUY_STATE_REQUESTING && words[0] == m_quoteItem) HaveQuote(words[1]);
            return true;
        case UI_MSG_ITEM_0EC:
            // Compares the gold again with the quoted price, so the buy button follows the
            // player's purse while a quote is open.
            if (m_state == VN_TRADE_BUY_STATE_HAVE_QUOTE)
                FrameEnable(Child(VN_TRADE_BUY_CHILD_BUY), VnCallsGet().gold() >= m_price);
            return true;
        case VN_UI_TRANSACTION_DONE:
            if (words && words[0] == CHAR_TRANSACTION_TRADE_BUY && m_state == VN_TRADE_BUY_STATE_PENDING) {
                // The list entry takes over the price just paid. This has to happen before
                // BackToIdle, which zeroes both the item and the price.
                if (const uint32_t element = CtlFrameListGetItemFrameId(List(), m_quoteItem))
                    FrameSendMsg(element, VN_TRADE_ITEM_MSG_SET_PRICE, m_price, nullptr);
                BackToIdle();
                VnCallsGet().playSound(VN_TRADE_SOUND);
            }
            return true;
        case VN_UI_TRANSACTION_FAILED:
            // The failure message is shared by all transaction kinds, so the kind is compared, and
            // the state shows whether this page is waiting for an answer at all.
            if (words && words[0] == CHAR_TRANSACTION_TRADE_BUY &&
                (m_state == VN_TRADE_BUY_STATE_PENDING || m_state == VN_TRADE_BUY_STATE_REQUESTING))
                Failed(words[1]);
            return true;
        default:
            return false;
        }
    }

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    uint32_t List() const { return CtlViewGetPage(Child(VN_TRADE_BUY_CHILD_LIST)); }
    // Returns the selected item id, or 0 for none. The two cannot be confused, because PriceList
    // refuses to add an item 0.
    uint32_t Selection() const {
        uint32_t code = 0;
        return CtlFrameListGetSelection(List(), &code) ? code : 0;
    }

    // Resets data, detail and buttons together and may be called in any state. Callers that still
    // need the quoted item, the price or the old state must read them first.
    void BackToIdle() {
        // The old state decides whether there is a quote to cancel, so the test has to come before
        // the assignment to m_state.
        if (m_state == VN_TRADE_BUY_STATE_HAVE_QUOTE || m_state == VN_TRADE_BUY_STATE_REQUESTING)
            VnCallsGet().cancelQuote(CHAR_TRANSACTION_TRADE_BUY);
        m_state = VN_TRADE_BUY_STATE_IDLE;
        m_quoteItem = m_price = 0;
        const uint32_t detail = Child(VN_TRADE_BUY_CHILD_DETAIL);
        FrameSendMsg(detail, VN_ITEM_MSG_CLEAR, 0, nullptr);
        FrameShow(detail, 0);
        FrameShow(Child(VN_TRADE_BUY_CHILD_HELP_QUOTE), 1);
        const uint32_t request = Child(VN_TRADE_BUY_CHILD_REQUEST);
        FrameShow(request, 1);
        FrameEnable(Child(VN_TRADE_BUY_CHILD_BUY), 0);
        // The request button is enabled straight away if an offer is still selected, so the player
        // can ask again without reselecting it.
        FrameEnable(request, Selection() != 0);
    }

    // Replaces the whole list. The value field carries the transaction kind, and first and second
    // are parallel arrays of item ids and prices; if either is null the list ends up empty.
    void PriceList(const CharUiIntListPairs& list) {
        if (list.value != CHAR_TRANSACTION_TRADE_BUY) return;
        BackToIdle();
        const uint32_t page = List();
        CtlFrameListClear(page);
        // Why: the count and ids come from the server.
        const uint32_t count = list.first && list.second ? list.count : 0;
        for (uint32_t i = 0; i < count; ++i) {
            const uint32_t item = list.first[i];
            // The item id doubles as the list's child code, so it must be nonzero and unique: for
            // ids 5, 5, 0 the first 5 is added and the other two are logged and skipped.
            if (!item || CtlFrameListGetItemFrameId(page, item)) {
                LogMsg(LOG_ERROR, "VnTradeBuy: offer %u of item %u is no item or listed twice; left out", i, item);
                continue;
            }
            const VnItemCreate create = {item};
            const uint32_t element = CtlFrameListAddItem(page, 0, item, VnTradeBuyItemProc, (uintptr_t)&create);
            FrameSendMsg(element, VN_ITEM_MSG_SET_CONTEXT, m_lot, nullptr);
            FrameSendMsg(element, VN_TRADE_ITEM_MSG_SET_PRICE, list.second[i], nullptr);
        }
        if (!m_professions) return;
        // Starts the list on the character's own profession. For example, 10 is found at index 8
        // and checks profBtn8. If the table has no match, no filter is applied and every offer
        // stays as it was added.
        const uint32_t primary = VnCallsGet().primaryProfession();
        for (uint32_t n = 0; n < VN_TRADE_BUY_PROFESSION_BUTTONS; ++n) {
            if (s_vnTradeProfessions[n] != primary) continue;
            CtlBtnSetChecked(Child(VN_TRADE_BUY_CHILD_PROFESSION + n), 1);
            Filter(primary);
        }
    }

    // Shows the offers of one profession; 0 also shows those of no profession.
    void Filter(uint32_t profession) {
        const uint32_t page = List();
        uint32_t element = 0, code = 0;
        CtlFrameListGetRelatedItem(page, CTL_FRAMELIST_REL_FIRST, 0, &element, &code);
        const VnCalls& calls = VnCallsGet();
        while (element) {
            const uint32_t own = calls.itemProfession(code);
            // Filtering by 3 shows offers of profession 3 alone; filtering by 0 shows those marked
            // 0 and those marked 11.
            const bool shown = own == profession || (profession == VN_TRADE_PROFESSION_ANY && own == VN_TRADE_PROFESSION_NONE);
            CtlFrameListShowItem(page, code, shown);
            // The current code is passed by value to find its successor and then overwritten with
            // the successor's; the walk ends when element comes back as 0.
            CtlFrameListGetRelatedItem(page, CTL_FRAMELIST_REL_NEXT, code, &element, &code);
        }
    }

    void RequestQuote() {
        const uint32_t item = Selection();
        // One quote at a time: outside idle a click does nothing, so an open request cannot be
        // replaced by another.
        if (m_state != VN_TRADE_BUY_STATE_IDLE || !item) return;
        // Why: the character module sends nothing without a controlled character; waiting for its quote
        // would leave the page requesting for ever.
        if (!VnCallsGet().requestQuote(CHAR_TRANSACTION_TRADE_BUY, false, 0, 0, nullptr, 0, 1, &item)) {
            VnTradeShowFailure(frameId, VN_TRADE_BUY_CHILD_MESSAGE, CHAR_TRANSACTION_TRADE_BUY, VN_REASON_REFUSED);
            return;
        }
        FrameEnable(Child(VN_TRADE_BUY_CHILD_REQUEST), 0);
        m_state = VN_TRADE_BUY_STATE_REQUESTING;
        // Kept so that the answer can be matched. The list selection may move on afterwards, and
        // the purchase must use this item.
        m_quoteItem = item;
    }

    // Moves from requesting to quote in hand: the detail takes the place of the quote help, and
    // the request button is hidden until BackToIdle shows it again.
    void HaveQuote(uint32_t price) {
        m_state = VN_TRADE_BUY_STATE_HAVE_QUOTE;
        m_price = price;
        const uint32_t detail = Child(VN_TRADE_BUY_CHILD_DETAIL);
        const VnItemCreate set = {m_quoteItem};
        FrameSendMsg(detail, VN_ITEM_MSG_SET_CONTEXT, m_lot, nullptr);
        FrameSendMsg(detail, VN_ITEM_MSG_SET_ITEM, (uintptr_t)&set, nullptr);
        FrameSendMsg(detail, VN_TRADE_ITEM_MSG_SET_PRICE, price, nullptr);
        FrameShow(Child(VN_TRADE_BUY_CHILD_REQUEST), 0);
        FrameShow(Child(VN_TRADE_BUY_CHILD_HELP_QUOTE), 0);
        FrameShow(detail, 1);
        // Exactly enough gold suffices: at a price of 100, 100 enables the button and 99 does not.
        FrameEnable(Child(VN_TRADE_BUY_CHILD_BUY), VnCallsGet().gold() >= price);
    }

    void Buy() {
        if (m_state != VN_TRADE_BUY_STATE_HAVE_QUOTE) return;
        // Why: the character module refuses while the character is blocked; the page shows that failure
        // instead of waiting for an answer that never comes.
        if (!VnCallsGet().transact(CHAR_TRANSACTION_TRADE_BUY, m_price, 0, nullptr, nullptr, 0, 1, &m_quoteItem, nullptr)) {
            VnTradeShowFailure(frameId, VN_TRADE_BUY_CHILD_MESSAGE, CHAR_TRANSACTION_TRADE_BUY, VN_REASON_REFUSED);
            return;
        }
        m_state = VN_TRADE_BUY_STATE_PENDING;
        FrameEnable(Child(VN_TRADE_BUY_CHILD_BUY), 0);
    }

    void Failed(uint32_t reason) {
        // Read before the state is overwritten below, because whether the offer is removed depends
        // on which step failed.
        const bool requesting = m_state == VN_TRADE_BUY_STATE_REQUESTING;
        // The request ended with the failure: nothing is left to cancel.
        m_state = VN_TRADE_BUY_STATE_IDLE;
        // Why: reason 10 means the offer is gone; only a quote request removes it. During a purchase the
        // failure is shown like any other and the list stays.
        if (reason == VN_TRADE_REASON_GONE && requesting && CtlFrameListGetItemFrameId(List(), m_quoteItem))
            CtlFrameListRemoveItem(List(), m_quoteItem);
        VnTradeShowFailure(frameId, VN_TRADE_BUY_CHILD_MESSAGE, CHAR_TRANSACTION_TRADE_BUY, reason);
        BackToIdle();
    }

    // The item being quoted or bought, 0 when idle.
    uint32_t m_quoteItem = 0;
    // The quoted price, 0 until a quote arrives. The same value is shown, compared with the gold,
    // sent with the purchase and written to the list entry.
    uint32_t m_price = 0;
    bool m_professions = false;
    uint32_t m_lot = 0;
    // NEW lasts only until OnCreate calls BackToIdle.
    uint32_t m_state = VN_TRADE_BUY_STATE_NEW;
};

// ---- Sell page

class VnTradeSell : public UiCtlHandler {
public:
    // Order matters here: the lot size and the queue must be ready before the inventory panel is
    // created, because the panel's notifications use both.
    void OnCreate(uintptr_t record) override {
        const VnServiceRecord* service = record ? (const VnServiceRecord*)*(const uintptr_t*)record : nullptr;
        if (!service) ASSERT_TEXT("param");
        if (service->service != CHAR_TRANSACTION_TRADE_SELL)
            ASSERT_TEXT("param->service == CHAR_TRANSACTION_TRADE_SELL");
        m_lot = service->word5;
        m_pending.SetAlloc(VN_TRADE_PRICE_REQUESTS_RESERVE);
        VnTradeBackground(frameId);
        VnTradeButton(frameId, VN_TRADE_SELL_CHILD_EXIT, VN_TRADE_TEXT_EXIT, u"BtnExit");
        VnTradeButton(frameId, VN_TRADE_SELL_CHILD_REQUEST, VN_TRADE_TEXT_SELL_REQUEST, u"BtnRequestQuote");
        VnTradeButton(frameId, VN_TRADE_SELL_CHILD_SELL, VN_TRADE_TEXT_SELL, u"BtnSell");
        const VnItemCreate none = {0};
        FrameCreate(frameId, VN_TRADE_DETAIL_STYLE, VN_TRADE_SELL_CHILD_DETAIL, VnTradeSellItemProc, (uintptr_t)&none,
                    u"ItemDetail");
        // The trader kind is handed through the panel to VnTradeSellFilter as its second argument,
        // and each shown item becomes a VnTradeSellItem.
        const VnPlayerInventoryCreate panel = {0, VnTradeSellFilter, service->word4, VnTradeSellItemProc};
        FrameCreate(frameId, 0, VN_TRADE_SELL_CHILD_INVENTORY, VnPlayerInventoryProc, (uintptr_t)&panel,
                    u"PlayerInventory");
        VnTradeText(frameId, 0, VN_TRADE_SELL_CHILD_HELP, VN_TRADE_TEXT_SELL_HELP, u"TxtHelp");
        VnTradeText(frameId, 0, VN_TRADE_SELL_CHILD_HELP_QUOTE, VN_TRADE_TEXT_SELL_HELP_QUOTE, u"TxtHelpQuote");
        FrameApplyForm(frameId, u"VnTradeSell");
        // Items reported while the panel was being built were only queued, as the state was NEW.
        // They are sent here together in batches, and from the next line on each added item is
        // asked about at once.
        SendPriceRequests();
        m_state = VN_TRADE_SELL_STATE_IDLE;
        BackToIdle();
        for (uint32_t msgId : {VN_UI_TRANSACTION_FAILED, VN_UI_PRICE_LIST, VN_UI_TRANSACTION_DONE,
                               VN_UI_QUOTE, UI_MSG_ITEM_0F1, UI_MSG_ITEM_106})
            FrameSubscribeMsg(frameId, msgId);
    }
    void OnDestroy() override {
        // As on the buy page, a sale already sent is left to finish.
        if (m_state == VN_TRADE_SELL_STATE_HAVE_QUOTE || m_state == VN_TRADE_SELL_STATE_REQUESTING)
            VnCallsGet().cancelQuote(CHAR_TRANSACTION_TRADE_SELL);
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)record;
        switch (n.childCode) {
        case VN_TRADE_SELL_CHILD_EXIT:
            if (n.notifyId == CTL_BTN_NOTIFY_CLICKED) FrameNotify(frameId, VN_PAGE_NOTIFY_CLOSE, 0, 0);
            return;
        case VN_TRADE_SELL_CHILD_REQUEST:
            if (n.notifyId == CTL_BTN_NOTIFY_CLICKED) RequestQuote();
            return;
        case VN_TRADE_SELL_CHILD_SELL:
            if (n.notifyId == CTL_BTN_NOTIFY_CLICKED) Sell();
            return;
        case VN_TRADE_SELL_CHILD_INVENTORY:
            if (n.notifyId == VN_INVENTORY_NOTIFY_ADDED) {
                ElementAdded(n.childId, (uint32_t)n.wparam);
            } else if (n.notifyId == VN_INVENTORY_NOTIFY_SELECTION) {
                // The selection is recorded in every state, even while a sale is pending, so that
                // BackToIdle later judges the item selected by then. A null pointer means nothing
                // is selected.
                m_selected = n.wparam ? *(const uint32_t*)n.wparam : 0;
                // A new selection drops the quote for the old one. It is skipped while NEW, when
                // the buttons and texts may not be complete, and while pending, when the quoted
                // item is still needed.
                if (m_state != VN_TRADE_SELL_STATE_PENDING && m_state != VN_TRADE_SELL_STATE_NEW) BackToIdle();
            }
            return;
        default:
            return;
        }
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        const uint32_t* words = (const uint32_t*)msg;
        switch (hdr->msgId) {
        case VN_PAGE_MSG_TABS_CHANGED:
            BackToIdle();
            return true;
        case VN_UI_PRICE_LIST:
            if (msg) PriceList(*(const CharUiIntListPairs*)msg);
            return true;
        case VN_UI_QUOTE:
            if (words && m_state == VN_TRADE_SELL_STATE_REQUESTING && words[0] == m_quoteItem) HaveQuote(words[1]);
            return true;
        case VN_UI_TRANSACTION_DONE:
            if (words && words[0] == CHAR_TRANSACTION_TRADE_SELL && m_state == VN_TRADE_SELL_STATE_PENDING) {
                // The element may be gone if the whole stack was sold; then there is no price to
                // update.
                if (const uint32_t element = Element(m_quoteItem))
                    FrameSendMsg(element, VN_TRADE_ITEM_MSG_SET_PRICE, m_price, nullptr);
                BackToIdle();
                VnCallsGet().playSound(VN_TRADE_SOUND);
            }
            return true;
        case VN_UI_TRANSACTION_FAILED:
            if (words && words[0] == CHAR_TRANSACTION_TRADE_SELL &&
                (m_state == VN_TRADE_SELL_STATE_PENDING || m_state == VN_TRADE_SELL_STATE_REQUESTING)) {
                VnTradeShowFailure(frameId, VN_TRADE_SELL_CHILD_MESSAGE, CHAR_TRANSACTION_TRADE_SELL, words[1]);
                // The request ended with the failure: nothing is left to cancel.
                m_state = VN_TRADE_SELL_STATE_IDLE;
                BackToIdle();
            }
            return true;
        case UI_MSG_ITEM_0F1: // {inventory, item, bag, slot}
            if (words) ItemTaken(words[1]);
            return true;
        case UI_MSG_ITEM_106: // {item, ...}
            if (words) ItemChanged(words[0]);
            return true;
        default:
            return false;
        }
    }

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    // Asks the inventory panel for the element showing an item. The result stays 0 for item 0 or
    // when the panel fills in nothing.
    uint32_t Element(uint32_t item) const {
        uint32_t element = 0;
        if (item) FrameSendMsg(Child(VN_TRADE_SELL_CHILD_INVENTORY), VN_INVENTORY_MSG_GET_ELEMENT, item, &element);
        return element;
    }
    // The trader buys whole lots: with a lot of 10, 10 pieces qualify and 9 do not. Item 0 fails
    // without a quantity lookup.
    bool HoldsLot(uint32_t item) const { return item && VnCallsGet().itemQuantity(item) >= m_lot; }

    void BackToIdle() {
        if (m_state == VN_TRADE_SELL_STATE_HAVE_QUOTE || m_state == VN_TRADE_SELL_STATE_REQUESTING)
            VnCallsGet().cancelQuote(CHAR_TRANSACTION_TRADE_SELL);
        m_state = VN_TRADE_SELL_STATE_IDLE;
        m_quoteItem = m_price = 0;
        const uint32_t detail = Child(VN_TRADE_SELL_CHILD_DETAIL);
        FrameSendMsg(detail, VN_ITEM_MSG_CLEAR, 0, nullptr);
        FrameShow(detail, 0);
        FrameShow(Child(VN_TRADE_SELL_CHILD_HELP_QUOTE), 1);
        const uint32_t request = Child(VN_TRADE_SELL_CHILD_REQUEST);
        FrameShow(request, 1);
        FrameEnable(Child(VN_TRADE_SELL_CHILD_SELL), 0);
        // Unlike on the buy page a selection is not enough; the stack must also hold a full lot.
        FrameEnable(request, HoldsLot(m_selected));
    }

    // Every new element receives the lot size, but a price is requested only for those the panel
    // shows, so filtered items cost no requests.
    void ElementAdded(uint32_t panel, uint32_t item) {
        if (!item) return;
        uint32_t element = 0, shown = 0;
        FrameSendMsg(panel, VN_INVENTORY_MSG_GET_ELEMENT, item, &element);
        if (!element) return;
        FrameSendMsg(element, VN_ITEM_MSG_SET_CONTEXT, m_lot, nullptr);
        FrameSendMsg(element, VN_TRADE_ITEM_MSG_SET_LOT, m_lot, nullptr);
        FrameSendMsg(panel, VN_INVENTORY_MSG_IS_SHOWN, item, &shown);
        if (!shown) return;
        m_pending.Add(item);
        if (m_state != VN_TRADE_SELL_STATE_NEW) SendPriceRequests();
    }

    void SendPriceRequests() {
        while (m_pending.Count()) {
            // Batches are cut from the end so that shortening the array is enough to remove them.
            // With 5 queued and a batch size of 2, entries 3 and 4 go first, then 1 and 2, then 0.
            const unsigned batch = m_pending.Count() < VN_TRADE_PRICE_BATCH ? m_pending.Count() : VN_TRADE_PRICE_BATCH;
            const unsigned from = m_pending.Count() - batch;
            // A refused price check leaves the prices unknown; the elements say so.
            VnCallsGet().requestQuote(CHAR_TRANSACTION_TRADE_SELL, true, 0, batch, m_pending.Ptr() + from, 0, 0, nullptr);
            // Shortened after the call, because the request reads its ids directly from the array.
            // The batch is removed even when refused, which guarantees that the loop ends.
            m_pending.SetCount(from);
        }
    }

    // Fills in prices without touching the state, so answers to price checks can arrive while a
    // quote is open. Ids that no longer have an element are skipped.
    void PriceList(const CharUiIntListPairs& list) {
        if (list.value != CHAR_TRANSACTION_TRADE_SELL) return;
        const uint32_t count = list.first && list.second ? list.count : 0;
        for (uint32_t i = 0; i < count; ++i)
            if (const uint32_t element = Element(list.first[i]))
                FrameSendMsg(element, VN_TRADE_ITEM_MSG_SET_PRICE, list.second[i], nullptr);
    }

    void RequestQuote() {
        if (m_state != VN_TRADE_SELL_STATE_IDLE || !m_selected) return;
        const uint32_t item = m_selected;
        // Why: the character module sends nothing without a controlled character; waiting for its quote
        // would leave the page requesting for ever.
        if (!VnCallsGet().requestQuote(CHAR_TRANSACTION_TRADE_SELL, false, 0, 1, &item, 0, 0, nullptr)) {
            VnTradeShowFailure(frameId, VN_TRADE_SELL_CHILD_MESSAGE, CHAR_TRANSACTION_TRADE_SELL, VN_REASON_REFUSED);
            return;
        }
        FrameEnable(Child(VN_TRADE_SELL_CHILD_REQUEST), 0);
        m_state = VN_TRADE_SELL_STATE_REQUESTING;
        m_quoteItem = item;
    }

    void HaveQuote(uint32_t price) {
        m_state = VN_TRADE_SELL_STATE_HAVE_QUOTE;
        m_price = price;
        const uint32_t detail = Child(VN_TRADE_SELL_CHILD_DETAIL);
        const VnItemCreate set = {m_quoteItem};
        FrameSendMsg(detail, VN_ITEM_MSG_SET_CONTEXT, m_lot, nullptr);
        // The lot is set before the item, so the detail already has the right lot size when the
        // item arrives.
        FrameSendMsg(detail, VN_TRADE_ITEM_MSG_SET_LOT, m_lot, nullptr);
        FrameSendMsg(detail, VN_ITEM_MSG_SET_ITEM, (uintptr_t)&set, nullptr);
        FrameSendMsg(detail, VN_TRADE_ITEM_MSG_SET_PRICE, price, nullptr);
        FrameShow(Child(VN_TRADE_SELL_CHILD_REQUEST), 0);
        FrameShow(Child(VN_TRADE_SELL_CHILD_HELP_QUOTE), 0);
        FrameShow(detail, 1);
        // No gold is compared, since the player receives the price instead of paying it.
        FrameEnable(Child(VN_TRADE_SELL_CHILD_SELL), 1);
    }

    void Sell() {
        if (m_state != VN_TRADE_SELL_STATE_HAVE_QUOTE) return;
        // Why: the character module refuses while the character is blocked; the page shows that failure
        // instead of waiting for an answer that never comes.
        if (!VnCallsGet().transact(CHAR_TRANSACTION_TRADE_SELL, 0, 1, &m_quoteItem, nullptr, m_price, 0, nullptr, nullptr)) {
            VnTradeShowFailure(frameId, VN_TRADE_SELL_CHILD_MESSAGE, CHAR_TRANSACTION_TRADE_SELL, VN_REASON_REFUSED);
            return;
        }
        m_state = VN_TRADE_SELL_STATE_PENDING;
        FrameEnable(Child(VN_TRADE_SELL_CHILD_SELL), 0);
    }

    // Handles an item leaving the inventory. If it was the quoted one, the quote is void, or the
    // pending sale has succeeded.
    void ItemTaken(uint32_t item) {
        if (item && item == m_quoteItem) {
            // Saved before BackToIdle clears it. Since the page is idle afterwards, a later done
            // message fails its pending check and the sound is not played twice.
            const bool pending = m_state == VN_TRADE_SELL_STATE_PENDING;
            BackToIdle();
            if (pending) VnCallsGet().playSound(VN_TRADE_SOUND);
        }
        for (unsigned i = 0; i < m_pending.Count(); ++i) {
            if (m_pending[i] != item) continue;
            // The last entry fills the gap, as the order of price checks does not matter: removing
            // 7 from 7, 8, 9 leaves 9, 8.
            m_pending[i] = m_pending[m_pending.Count() - 1];
            m_pending.SetCount(m_pending.Count() - 1);
            break;
        }
    }

    void ItemChanged(uint32_t item) {
        // When idle there is no quote to protect; only the request button may change, if the
        // selected stack rose above or fell below one lot.
        if (m_state == VN_TRADE_SELL_STATE_IDLE) {
            if (item && item == m_selected) FrameEnable(Child(VN_TRADE_SELL_CHILD_REQUEST), HoldsLot(item));
            return;
        }
        // The quoted item is tested whichever item changed. With a lot of 10, a sale from 25 to 15
        // stays pending until the done message, while one from 15 to 5 ends here as a completed
        // sale.
        if (HoldsLot(m_quoteItem)) return;
        const bool pending = m_state == VN_TRADE_SELL_STATE_PENDING;
        BackToIdle();
        if (pending) VnCallsGet().playSound(VN_TRADE_SOUND);
    }

    uint32_t m_quoteItem = 0;
    uint32_t m_price = 0;
    // Item ids waiting for a price check; filled by ElementAdded and emptied by SendPriceRequests.
    TArray<uint32_t> m_pending;
    // Follows the panel's selection, separately from m_quoteItem, which stays fixed on the item
    // under negotiation.
    uint32_t m_selected = 0;
    uint32_t m_lot = 0;
    // While NEW, added items are queued without being sent and selection changes do not reset the
    // page.
    uint32_t m_state = VN_TRADE_SELL_STATE_NEW;
};

} // namespace

// Decides which inventory items a trader kind accepts. The result is inverted: 0 keeps the item
// and 1 leaves it out. Unknown trader kinds accept nothing.
uint32_t VnTradeSellFilter(uint32_t item, uintptr_t traderKind) {
    const VnCalls& calls = VnCallsGet();
    const uint32_t type = calls.itemType(item), flags = calls.itemFlags(item);
    bool shown = false;
    switch (traderKind) {
    case 10: {
        // Components are looked up only for type 10 without flag 0x100; other items get 0, which
        // the next line rejects together with 1 and 14.
        const uint32_t components = type == 10 && !(flags & 0x100) ? calls.itemComponents(item) : 0;
        shown = components != 0 && components != 1 && components != 14;
        break;
    }
    // Kinds 11 and 258 split type 11 between them: this one requires flag 0x20 and the other
    // forbids it, so no item is accepted by both.
    case 11: shown = type == 11 && !(flags & 0x100) && (flags & 0x20); break;
    case 14: shown = type == 14; break;
    case 31: shown = type == 31; break;
    case VN_TRADER_KIND_PROFESSIONS: shown = type == 8 && calls.itemProperty603(item) == 0 && !(flags & 0x800000); break;
    // The combined mask rejects an item if even one of the three flags is set.
    case 258: shown = type == 11 && !(flags & (0x100 | 0x20 | 0x20000)); break;
    default: break;
    }
    return shown ? 0 : 1;
}

int32_t VnTradeBuyProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<VnTradeBuy>::Proc(hdr, msg, result);
}

int32_t VnTradeSellProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<VnTradeSell>::Proc(hdr, msg, result);
}

// Serves both the list entries and the page's detail; the detail style passed at creation is what
// makes the element behave differently.
int32_t VnTradeBuyItemProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<VnTradeBuyItem>::Proc(hdr, msg, result);
}

int32_t VnTradeSellItemProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<VnTradeSellItem>::Proc(hdr, msg, result);
}
