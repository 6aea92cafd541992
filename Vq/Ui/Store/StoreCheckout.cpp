// StoreCheckout.cpp: the checkout panel (purchase list, the panel's answer to failed purchases), the
// confirmation panel and the amounts panel.
#include "Vq/Ui/Store/StoreCheckout.h"

#include "Vq/Ui/Store/StoreControls.h"
#include "Vq/Ui/Store/StoreFrame.h"
#include "Vq/Ui/Store/StoreNavBar.h"
#include "Vq/Ui/Store/StoreShopCart.h"

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlDef.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Text/Text.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/Ui/UiError.h"

#include <algorithm>
#include <cstdio>

namespace {

// Three frame controls around a purchase. The checkout panel fetches the cart by broadcast
// whenever it is asked for the purchase list, copies it into the caller's arrays and disables the
// cart list until the checkout-complete message arrives. Purchase results reach it as posted
// records, and a failure that is neither a cancel nor a running transaction opens an error box.
// The confirmation panel turns a purchase record into a sentence with its number and passes two
// button clicks to its parent. The amounts panel spreads a record's amounts over price texts,
// hides some empty rows and lays out the rest through the shared row tables.
constexpr const char* STORE_CHECKOUT_TRACE = "IUi::Store::Checkout::CCheckout::FrameProc";
constexpr const char* STORE_CHECKOUT_NET_TRACE = "IUi::Store::Checkout::CCheckout::OnFrameNet";
constexpr uint32_t STORE_CHECKOUT_TEXT = 37711;
constexpr uint32_t STORE_CONFIRM_TEXT = 34894;
constexpr uint32_t STORE_CONFIRM_TEXT_CONTINUE = 38394;
constexpr uint32_t STORE_CONFIRM_TEXT_CLOSE = 38393;
constexpr uint32_t STORE_CONFIRM_NOTIFY_CLOSE = 7;
constexpr uint32_t STORE_CONFIRM_NOTIFY_CONTINUE = 8;
constexpr uint32_t STORE_ERROR_USER_CANCELED = 1;
// The labels of the amounts' rows (children 5..9) and, top to bottom, the rows {label, value}.
constexpr uint32_t STORE_AMOUNT_LABELS[STORE_AMOUNTS] = {34893, 34885, 34880, 34883, 34881};
// Values are children 0..4 and labels 5..9, so a label's text is STORE_AMOUNT_LABELS[code - 5].
// The right column here must list the same children in the same order as STORE_AMOUNT_VALUE_OF, or
// the amounts no longer run 0..4 from top to bottom. Example: amount 0 goes to child 2, whose
// label is child 7 with text 34880, in the top row.
constexpr uint32_t STORE_AMOUNT_ROWS[STORE_AMOUNTS][2] = {{7, 2}, {6, 1}, {5, 0}, {8, 3}, {9, 4}};
constexpr uint32_t STORE_AMOUNT_VALUE_OF[STORE_AMOUNTS] = {2, 1, 0, 3, 4};

// The cart comes back through the broadcast's result pointer. It stays null when nothing answers,
// so callers must test it.
StoreShopCart* StoreCheckoutCart() {
    StoreShopCart* cart = nullptr;
    FrameBroadcastMsg(STORE_MSG_GET_CART, 0, &cart);
    return cart;
}

class CCheckout : public UiCtlHandler {
public:
    static void ClassCreate(FrameClassCreate* record) {
        LogMsg(LOG_PERF, "%s FRAME_MSG_CLASS_CREATE", STORE_CHECKOUT_TRACE);
        record->baseProc = CtlDefProc;
    }
    // The two subscriptions belong to the handlers below: posted records are read in OnFrameNet,
    // and the checkout-complete message in AnswerMsg enables the cart list again.
    void OnCreate(uintptr_t) override {
        FrameCreate(frameId, 0x1300, STORE_CHECKOUT_CHILD_CART, StoreCartListProc, 0, nullptr);
        const uint32_t amounts = FrameCreate(frameId, 0x300, STORE_CHECKOUT_CHILD_AMOUNTS, StoreAmountsProc, 0, nullptr);
        FrameAddClass(amounts, StoreHoverClassProc, 0);
        FrameCreate(frameId, 0x300, STORE_CHECKOUT_CHILD_TEXT, CtlTextMlProc, (uintptr_t)TextGet(STORE_CHECKOUT_TEXT), nullptr);
        FrameSubscribeMsg(frameId, FRAME_MSG_POSTED);
        FrameSubscribeMsg(frameId, STORE_MSG_CHECKOUT_COMPLETE);
    }
    void OnFrameNet(uintptr_t record) override;
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        const float g = FrameGetTextStyleHeight(0);
        // One rectangle goes by address through all the steps, so the order of the calls decides
        // the arrangement: text, amounts, then cart, with a gap of one text height before each.
        MathRect margins = {0, 0, layout.width, layout.height};
        FrameMarginsShrink(g, FRAME_MARGINS_BOTTOM, &margins);
        FrameMarginsPlace(Child(STORE_CHECKOUT_CHILD_TEXT), 0x105, &margins, nullptr);
        FrameMarginsShrink(g, FRAME_MARGINS_BOTTOM, &margins);
        FrameMarginsPlace(Child(STORE_CHECKOUT_CHILD_AMOUNTS), 0x89, &margins, nullptr);
        FrameMarginsShrink(g, FRAME_MARGINS_RIGHT, &margins);
        FrameMarginsPlace(Child(STORE_CHECKOUT_CHILD_CART), 0x60, &margins, nullptr);
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer);

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    void FillList(StoreCheckoutList* list) const;
};

void CCheckout::FillList(StoreCheckoutList* list) const {
    // The count is cleared before the cart is looked up, so a caller gets an empty list rather
    // than old rows when there is no cart.
    list->count = 0;
    const StoreShopCart* cart = StoreCheckoutCart();
    if (!cart) return;
    for (unsigned i = 0; i < cart->entries.Count(); ++i) {
        // Why: the purchase list has room for one row per store entry; a cart is never longer, but the
        // arrays must not be overrun if it were.
        if (list->count >= STORE_ENTRIES) {
            LogMsg(LOG_ERROR, "StoreCheckoutGet: a cart of %u rows; the first %u go", cart->entries.Count(), STORE_ENTRIES);
            break;
        }
        const StoreCartEntry& row = cart->entries[i];
        // Codes and quantities are parallel arrays: index n in both describes the same cart row,
        // and count grows only after both are written.
        list->codes[list->count] = StoreShopItemCode(StoreEntryOf(row.record));
        list->quantities[list->count] = row.quantity;
        ++list->count;
    }
}

// Sorts a purchase result into silent and reported outcomes. It leaves the cart list's enabled
// state alone; that changes in AnswerMsg.
void CCheckout::OnFrameNet(uintptr_t record) {
    const FrameMsgPosted& posted = *(const FrameMsgPosted*)record;
    if (posted.type != STORE_REC_PURCHASE) return;
    LogMsg(LOG_PERF, "%s", STORE_CHECKOUT_NET_TRACE);
    // Zeroed first, so the status shown as the box's sub-code is defined even if the reader fails
    // before writing it. The UINT32_MAX set on failure matches no named case and therefore ends in
    // the default branch with an error box.
    StorePurchaseRecord result = {};
    // A malformed answer (logged by the reader) is a failed purchase, as the store frame takes it.
    if (!StorePurchaseRead(posted.data, posted.bytes, &result)) result.error = UINT32_MAX;
    switch (result.error) {
    case 0: LogMsg(LOG_PERF, "%s NET_SUCCESS", STORE_CHECKOUT_NET_TRACE); break;
    case STORE_ERROR_USER_CANCELED: LogMsg(LOG_PERF, "%s NET_ERR_USER_CANCELED", STORE_CHECKOUT_NET_TRACE); break;
    case STORE_ERROR_TRANSACTION_IN_PROGRESS:
        LogMsg(LOG_PERF, "%s NET_ERR_TRANSACTION_IN_PROGRESS", STORE_CHECKOUT_NET_TRACE);
        break;
    default: {
        LogMsg(LOG_PERF, "%s default", STORE_CHECKOUT_NET_TRACE);
        UiErrorRecord box = {};
        box.code = result.error;
        box.subCode = result.status;
        UiCreateErrorBox(frameId, STORE_CHECKOUT_CHILD_ERROR, STORE_CHECKOUT_ERROR_SOURCE, &box);
        break;
    }
    }
}

// Returns true for a message it handled, with 0 as the answer. The purchase list itself travels
// through result, not through answer.
bool CCheckout::AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
    (void)msg;
    *answer = 0;
    switch (hdr->msgId) {
    case STORE_CHECKOUT_MSG_GET:
        LogMsg(LOG_PERF, "%s STORE_CHECKOUT_MSG_GET", STORE_CHECKOUT_TRACE);
        // A null result skips the copy, but the cart list is still disabled. The list is filled at
        // the time of the request, so later cart changes do not reach it.
        if (result) FillList((StoreCheckoutList*)result);
        FrameEnable(Child(STORE_CHECKOUT_CHILD_CART), 0);
        return true;
    // A log line is enough here because the panel keeps no copy of the cart; FillList asks for it
    // again at the next STORE_CHECKOUT_MSG_GET.
    case STORE_CHECKOUT_MSG_UPDATE_CART: LogMsg(LOG_PERF, "%s STORE_MSG_UPDATE_CART", STORE_CHECKOUT_TRACE); return true;
    case STORE_MSG_CHECKOUT_COMPLETE:
        LogMsg(LOG_PERF, "%s STORE_MSG_CHECKOUT_COMPLETE", STORE_CHECKOUT_TRACE);
        FrameEnable(Child(STORE_CHECKOUT_CHILD_CART), 1);
        return true;
    default: return false;
    }
}

// ---- Confirmation panel ----

class CStoreConfirm : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        // The text starts empty and gets its sentence when STORE_CONFIRM_MSG_RESULT brings a
        // record.
        FrameCreate(frameId, 0x300, STORE_CONFIRM_CHILD_TEXT, CtlTextMlProc, 0, nullptr);
        const uint32_t next = FrameCreate(frameId, 0x40300, STORE_CONFIRM_CHILD_CONTINUE, UiCtlBtnProc, 0, nullptr);
        CtlBtnSetText(next, TextGet(STORE_CONFIRM_TEXT_CONTINUE));
        const uint32_t close = FrameCreate(frameId, 0x40300, STORE_CONFIRM_CHILD_CLOSE, UiCtlBtnProc, 0, nullptr);
        CtlBtnSetText(close, TextGet(STORE_CONFIRM_TEXT_CLOSE));
    }
    // Translates the child's code into the parent's code, and the two do not match: child 0
    // (continue) sends 8, child 1 (close) sends 7. Other children return before the click sound.
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& note = *(const FrameNotifyRecord*)record;
        if (note.notifyId != CTL_BTN_NOTIFY_CLICKED) return;
        if (note.childCode == STORE_CONFIRM_CHILD_CONTINUE) FrameNotify(frameId, STORE_CONFIRM_NOTIFY_CONTINUE, 0, 0);
        else if (note.childCode == STORE_CONFIRM_CHILD_CLOSE) FrameNotify(frameId, STORE_CONFIRM_NOTIFY_CLOSE, 0, 0);
        else return;
        StoreClickSound();
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        const float g = FrameGetTextStyleHeight(0) / 2;
        MathVec2 text = {0, 0}, next = {0, 0}, close = {0, 0};
        FrameMeasure(&text, Child(STORE_CONFIRM_CHILD_TEXT), {layout.width, layout.height});
        FrameSetRect(Child(STORE_CONFIRM_CHILD_TEXT), {0, g}, {layout.width, text.y});
        FrameGetPreferredSize(&next, Child(STORE_CONFIRM_CHILD_CONTINUE));
        FrameGetPreferredSize(&close, Child(STORE_CONFIRM_CHILD_CLOSE));
        // The buttons start 6g + text.y down and sit g to either side of the centre. With g = 8, a
        // text 40 high and a panel 400 wide, y is 88; a continue button 100 wide starts at 92 and
        // the close button at 208, leaving 16 between them.
        const float centre = layout.width / 2, y = g + text.y + g + 4 * g;
        FrameSetRect(Child(STORE_CONFIRM_CHILD_CONTINUE), {centre - g - next.x, y}, next);
        FrameSetRect(Child(STORE_CONFIRM_CHILD_CLOSE), {centre + g, y}, close);
    }
    // Must stay in step with OnLayout. With g = 8, a text 40 high and a button 24 high this gives
    // 8 + 40 + 32 + 24 + 16 = 120; OnLayout ends the button at 88 + 24 = 112, so g remains below
    // it. The continue button's height stands for both.
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        const float g = FrameGetTextStyleHeight(0) / 2;
        MathVec2 text = {0, 0}, next = {0, 0};
        FrameMeasure(&text, Child(STORE_CONFIRM_CHILD_TEXT), {measure.width, measure.height});
        FrameGetPreferredSize(&next, Child(STORE_CONFIRM_CHILD_CONTINUE));
        *measure.result = {measure.width, g + text.y + 4 * g + next.y + 2 * g};
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        if (hdr->msgId != STORE_CONFIRM_MSG_RESULT) return false;
        *answer = 0;
        // A null record counts as handled and leaves the text as it was.
        if (!msg) return true;
        const StorePurchaseRecord& record = *(const StorePurchaseRecord*)msg;
        // The longest 32-bit number, -2147483648, takes 11 characters and the terminator, so 16 is
        // enough for both arrays. The digits and the sign are ASCII, which is why a plain cast
        // widens them; the loop stops before the terminator, so it is written separately.
        char number[16];
        snprintf(number, sizeof(number), "%d", (int)record.number);
        wchar wide[16];
        unsigned n = 0;
        for (; number[n]; ++n) wide[n] = (wchar)number[n];
        wide[n] = 0;
        CtlTextMlSetText(Child(STORE_CONFIRM_CHILD_TEXT), TextFormat(STORE_CONFIRM_TEXT, (unsigned)TEXT_PARAM_STR1, (const wchar*)wide));
        return true;
    }

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
};

// ---- Amounts panel ----

class CStoreAmounts : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        // Child codes carry the meaning here: values take 0..4 and labels follow from
        // STORE_AMOUNTS on, as the row tables expect.
        for (uint32_t code = 0; code < STORE_AMOUNTS; ++code)
            FrameCreate(frameId, 0x300, code, StorePriceTextProc, 0, nullptr);
        for (uint32_t i = 0; i < STORE_AMOUNTS; ++i)
            FrameCreate(frameId, 0x8300, STORE_AMOUNTS + i, CtlTextMlProc, (uintptr_t)TextGet(STORE_AMOUNT_LABELS[i]), nullptr);
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        const float g = FrameGetTextStyleHeight(0) / 2;
        float valueWidth = 0;
        // The value column is as wide as the widest value, hidden rows included, so all values
        // share one left edge.
        for (const auto& row : STORE_AMOUNT_ROWS) valueWidth = std::max(valueWidth, Size(row[1]).x);
        float y = g;
        for (const auto& row : STORE_AMOUNT_ROWS) {
            // The value's visibility decides for the whole row. A hidden row does not advance y,
            // so the rows below close up.
            if (!FrameIsShown(Child(row[1]))) continue;
            const MathVec2 value = Size(row[1]), label = Size(row[0]);
            const float height = std::max(value.y, label.y);
            FrameSetRect(Child(row[1]), {layout.width - g - valueWidth, y}, {valueWidth, value.y});
            // With a width of 300, g = 8 and a value column of 60, the value starts at 232 and the
            // label runs from 8 to 224, one g short of it. The clamp keeps a narrow panel from
            // giving a negative width.
            const float labelWidth = std::max(0.0f, layout.width - 2 * g - valueWidth - g);
            FrameSetRect(Child(row[0]), {g, y}, {labelWidth, label.y});
            y += height + g;
        }
    }
    // Skips the same rows as OnLayout and adds the same gaps. Two shown rows 16 high with g = 8
    // give 8 + 24 + 24 = 56. The 3g in the width are the left edge, the gap between label and
    // value, and the right edge.
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        const float g = FrameGetTextStyleHeight(0) / 2;
        float width = 0, height = g;
        for (const auto& row : STORE_AMOUNT_ROWS) {
            if (!FrameIsShown(Child(row[1]))) continue;
            const MathVec2 value = Size(row[1]), label = Size(row[0]);
            width = std::max(width, value.x + label.x);
            height += std::max(value.y, label.y) + g;
        }
        *measure.result = {width + 3 * g, height};
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        if (hdr->msgId != STORE_AMOUNTS_MSG_COST) return false;
        *answer = 0;
        if (!msg) return true;
        const StorePurchaseRecord& cost = *(const StorePurchaseRecord*)msg;
        // Why: the slot indexes the price columns; a record from outside may carry any number.
        if (cost.currency >= STORE_CURRENCIES) {
            LogMsg(LOG_ERROR, "StoreAmounts: currency slot %u; the amounts stay", cost.currency);
            return true;
        }
        for (unsigned i = 0; i < STORE_AMOUNTS; ++i) {
            // A fresh zeroed record for each amount leaves listPrice at 0, so StorePriceText gives
            // a single price and not the pair of old and new price.
            StorePriceRecord price = {};
            price.prices[cost.currency] = cost.amounts[i];
            price.currency = cost.currency;
            const uint32_t value = Child(STORE_AMOUNT_VALUE_OF[i]);
            // The message carries the address of a local. That works because CStorePriceText
            // formats the text while it handles the message and keeps no pointer.
            FrameSendMsg(value, STORE_PRICE_MSG_SET, (uintptr_t)&price, nullptr);
            // Amounts 2, 3 and 4 show their rows only when above 0.
            if (i >= 1 && i <= 3) {
                // The index runs from 0, so the rows of amounts[0] and amounts[4] are never hidden
                // here. Amounts of 10, 0, 2.5, 0 and 12.5 show the first, third and fifth rows.
                const bool shown = cost.amounts[i] > 0;
                FrameShow(value, shown);
                FrameShow(Child(LabelOf(STORE_AMOUNT_VALUE_OF[i])), shown);
            }
        }
        // New texts and hidden rows change what OnMeasure returns, so the panel's size has to be
        // worked out again.
        FrameInvalidateSize(frameId);
        return true;
    }

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    MathVec2 Size(uint32_t code) const {
        MathVec2 size = {0, 0};
        FrameGetPreferredSize(&size, Child(code));
        return size;
    }
    // Finds the label in a value's row. The 0 at the end would name a value child, but the loop
    // always matches for codes from STORE_AMOUNT_VALUE_OF, since each of them is in
    // STORE_AMOUNT_ROWS.
    static uint32_t LabelOf(uint32_t value) {
        for (const auto& row : STORE_AMOUNT_ROWS)
            if (row[1] == value) return row[0];
        return 0;
    }
};

} // namespace

int32_t StoreCheckoutProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<CCheckout>::Proc(hdr, msg, result);
}

int32_t StoreConfirmProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<CStoreConfirm>::Proc(hdr, msg, result);
}

// An amount out of range gives UINT32_MAX, as 0 is itself a valid child code.
uint32_t StoreAmountChild(unsigned amount) {
    return amount < STORE_AMOUNTS ? STORE_AMOUNT_VALUE_OF[amount] : UINT32_MAX;
}

int32_t StoreAmountsProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<CStoreAmounts>::Proc(hdr, msg, result);
}
