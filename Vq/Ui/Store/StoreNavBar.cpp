// StoreNavBar.cpp: the navigation bar with its cart drop-down, the category bar, and the cart list and its
// rows (name, quantity edit, remove button, price, icon).
#include "Vq/Ui/Store/StoreNavBar.h"

#include "Vq/Ui/Store/StoreControls.h"
#include "Vq/Ui/Store/StoreFrame.h"
#include "Vq/Ui/Store/StoreShopCart.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/RtlMath.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlImg.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Text/Text.h"
#include "Vq/Net/Cli/GcPlatform.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiCtlHandler.h"

#include <cmath>
#include <cstdio>

namespace {

// Shows the cart's contents and readiness along the store's navigation bar, in its drop-down and
// on the checkout panel. No frame here keeps a cart pointer: each asks for the cart by broadcast
// when it needs it, then refreshes from the broadcasts about added, removed, updated and replaced
// entries. Clicks and edits travel upward, from row to cart or from list to bar to the bar's
// parent, while quantities and leave orders travel down from the list to its rows. A row is
// identified by the store entry it answers for, and gives that identity up before it fades away.
// The cart has to be changed before its broadcast goes out, since the handlers read it afresh.
constexpr float STORE_NAV_SPRING = 0.25f;
constexpr float STORE_NAV_DROP_FADE = 0.125f;
// The point of the spring's 0 to 1 travel at which the drop-down's fades start, so a nearly flat
// panel is not seen at full opacity.
constexpr float STORE_NAV_DROP_EDGE = 0.15f;
constexpr float STORE_NAV_HEIGHT = 32;
constexpr float STORE_NAV_DROP_WIDTH = 375;
constexpr float STORE_NAV_DROP_HEIGHT = 370;
constexpr uint32_t STORE_NAV_TEXT_CART = 32947;
constexpr uint32_t STORE_NAV_TEXT_CHECKOUT = 38536;
constexpr uint32_t STORE_NAV_TEXT_LEAVE = 38551;
constexpr uint32_t STORE_NAV_NOTIFY_CHECKOUT = 85;
constexpr uint32_t STORE_NAV_NOTIFY_LEAVE = 86;
constexpr uint32_t STORE_CART_TEXT_CLOSE = 40;
constexpr uint32_t STORE_CART_TEXT_REMOVE = 40824;
constexpr uint32_t STORE_CART_TEXT_QUANTITY = 34888;
constexpr uint32_t STORE_CART_ICON = 200559;
constexpr float STORE_CART_ICON_SIDE = 16;
constexpr float STORE_CART_FADE = 0.25f;
// Bounds both the parser and the buffer that the edit's text is read into, so the highest quantity
// that can be typed is 999.
constexpr unsigned STORE_QUANTITY_DIGITS = 3;
constexpr uint32_t STORE_CATEGORY_TEXT = 32944;
constexpr uint32_t STORE_CATEGORY_STRIP = 200548;
constexpr uint32_t STORE_CATEGORY_LAYER = 4;
// The toolkit's placement words named by the layouts below.
constexpr uint32_t PLACE_FROM_RIGHT = FRAME_MARGINS_CONSUME_X | FRAME_MARGINS_TOP | FRAME_MARGINS_RIGHT;
constexpr uint32_t PLACE_FROM_RIGHT_CENTRED = FRAME_MARGINS_CONSUME_X | FRAME_MARGINS_RIGHT | FRAME_MARGINS_CENTER;
constexpr uint32_t PLACE_FROM_LEFT = FRAME_MARGINS_CONSUME_X | FRAME_MARGINS_LEFT | FRAME_MARGINS_TOP;

// Whoever holds the cart writes its address through the broadcast's result pointer. With no answer
// the pointer stays null, so callers must allow for a null cart. Ask again for each use rather
// than storing the pointer.
StoreShopCart* StoreNavCart() {
    StoreShopCart* cart = nullptr;
    FrameBroadcastMsg(STORE_MSG_GET_CART, 0, &cart);
    return cart;
}

// Reads the elapsed time as the float at the start of the prepare record. A null record, NaN,
// infinity or a negative time all become 0, which keeps bad values out of the spring.
float StoreNavSeconds(uintptr_t record) {
    const float seconds = record ? *(const float*)record : 0;
    return std::isfinite(seconds) && seconds > 0 ? seconds : 0;
}

// Places child in margins with flags and a fixed height (0: measured).
void StoreNavPlace(uint32_t child, uint32_t flags, MathRect* margins, float height) {
    FrameMarginsParams params = {};
    if (height > 0) {
        params.inputMask = FRAME_MARGINS_INPUT_HEIGHT;
        params.height = height;
    }
    // With FRAME_MARGINS_CONSUME_X in flags the placed child's width is taken out of margins, so
    // successive calls with the same rectangle set children side by side. The order of the calls
    // is therefore the order on screen.
    FrameMarginsPlace(child, flags, margins, &params);
}

// ---- Navigation bar ----

class CStoreNavBar : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        FrameCreate(frameId, 0x4300, STORE_NAV_CHILD_CART, StoreButtonProc, STORE_NAV_TEXT_CART, nullptr);
        const uint32_t checkout =
            FrameCreate(frameId, 0x8300, STORE_NAV_CHILD_CHECKOUT, StoreButtonProc, STORE_NAV_TEXT_CHECKOUT, nullptr);
        // Disabled until a cart notification or message shows that the cart is ready;
        // EnableCheckout is what turns it on.
        FrameEnable(checkout, 0);
        FrameCreate(frameId, 0x2300, STORE_NAV_CHILD_LEAVE, StoreButtonProc, STORE_NAV_TEXT_LEAVE, nullptr);
        const uint32_t drop = FrameCreate(frameId, 0x300, STORE_NAV_CHILD_DROP_DOWN, StoreCartListProc, 0, nullptr);
        // Has to agree with m_dropShown starting as false: OnPrepare fades the panel in only from
        // that state.
        FrameSetOpacity(drop, 0);
        FrameSetDepthLayer(drop, 2);
        // Why the quantity changes too: the store frame tells readiness only on its product pages, and a row's
        // quantity can go to 0 on the promotion page as well; a cart not ready is never sent.
        for (unsigned msgId : {(unsigned)FRAME_MSG_PREPARE, (unsigned)STORE_MSG_STORE_RESET,
                               (unsigned)STORE_MSG_ITEM_SHOW_DETAILS, (unsigned)STORE_MSG_UPDATE_TO_CART})
            FrameSubscribeMsg(frameId, msgId);
        FrameSetMouseMask(frameId, 0, 0xFFFFFFFF);
    }
    void OnNotify(uintptr_t record) override;
    void OnPrepare(uintptr_t record) override;
    void OnLayout(uintptr_t record) override;
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        const float g = FrameGetTextStyleHeight(0) / 2;
        float width = 2 * g;
        // Relies on the child codes of cart, checkout and leave being consecutive, with the
        // drop-down's code after them so that it adds no width. The starting 2 * g stands for the
        // two gaps OnLayout leaves between three buttons: with g = 8 and widths 80, 100 and 60 the
        // bar measures 256.
        for (uint32_t code = STORE_NAV_CHILD_CART; code <= STORE_NAV_CHILD_LEAVE; ++code) {
            MathVec2 size = {0, 0};
            FrameMeasure(&size, Child(code), {measure.width, STORE_NAV_HEIGHT});
            width += size.x;
        }
        *measure.result = {width, STORE_NAV_HEIGHT};
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer);

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    // Sets only the spring's target; OnPrepare moves, shrinks and fades the panel over the
    // following frames.
    void CloseDropDown() {
        if (Child(STORE_NAV_CHILD_DROP_DOWN)) m_spring.target = 0;
    }
    // The checkout button follows the cart's readiness, and is offered only with a platform account.
    void EnableCheckout(bool ready) {
        // Readiness alone does not enable the button: without an account text it stays disabled
        // even for a full cart.
        const uint32_t checkout = Child(STORE_NAV_CHILD_CHECKOUT);
        FrameEnable(checkout, ready && StoreCheckoutOffered());
        FrameContentInvalidate(checkout);
    }

    // The last value received with STORE_MSG_ITEM_SHOW_DETAILS; UINT32_MAX stands for no entry.
    uint32_t m_lastShown = UINT32_MAX;
    // Its target is only ever set to 0 or 1, which is why OnPrepare can compare it exactly.
    MathSpring m_spring = {STORE_NAV_SPRING, 0, 0, 0};
    bool m_dropShown = false; // the drop-down faded in (created at opacity 0)
};

void CStoreNavBar::OnNotify(uintptr_t record) {
    const FrameNotifyRecord& note = *(const FrameNotifyRecord*)record;
    switch (note.childCode) {
    case STORE_NAV_CHILD_CART:
        // Toggles on the target, not on the current value, so a second click while the panel is
        // still opening sends it back at once.
        if (note.notifyId == 7 && Child(STORE_NAV_CHILD_DROP_DOWN)) m_spring.target = m_spring.target > 0 ? 0.0f : 1.0f;
        break;
    case STORE_NAV_CHILD_CHECKOUT:
        if (note.notifyId == 7) FrameNotify(frameId, STORE_NAV_NOTIFY_CHECKOUT, 0, 0);
        break;
    case STORE_NAV_CHILD_LEAVE:
        if (note.notifyId == 7) FrameNotify(frameId, STORE_NAV_NOTIFY_LEAVE, 0, 0);
        break;
    case STORE_NAV_CHILD_DROP_DOWN:
        // The drop-down's checkout button ends in the same notification as the bar's own, so the
        // parent has one case to handle.
        if (note.notifyId == STORE_CART_NOTIFY_CHECKOUT) FrameNotify(frameId, STORE_NAV_NOTIFY_CHECKOUT, 0, 0);
        if (note.notifyId == STORE_CART_NOTIFY_CLOSE) {
            CloseDropDown();
            FrameContentInvalidate(Child(STORE_NAV_CHILD_CART));
        }
        // Sent by the list when rows come or go. It also drives the panel: adding an entry opens
        // it, and removing the last one closes it. Anything that sends this notification can
        // therefore reopen a panel the player has closed.
        if (note.notifyId == STORE_CART_NOTIFY_NOT_EMPTY) {
            const bool notEmpty = note.wparam != 0;
            FrameSendMsg(Child(STORE_NAV_CHILD_CART), STORE_BUTTON_MSG_GLOW, notEmpty, nullptr);
            // Why: a row of quantity 0 cannot be bought; the button follows readiness, not just rows.
            EnableCheckout(notEmpty && StoreCartIsReady(StoreNavCart()));
            if (Child(STORE_NAV_CHILD_DROP_DOWN)) m_spring.target = notEmpty ? 1.0f : 0.0f;
        }
        break;
    default: break;
    }
}

void CStoreNavBar::OnPrepare(uintptr_t record) {
    m_spring.Update(StoreNavSeconds(record));
    const uint32_t drop = Child(STORE_NAV_CHILD_DROP_DOWN);
    // Without a drop-down there is nothing to place, but the spring above has already been
    // advanced.
    if (!drop) return;
    MathVec2 position, size, parent;
    uint32_t pins = 0;
    FrameGetGeometry(frameId, &position, &size, &parent, &pins);
    // A spring value below 0 would give the panel a negative height.
    const float open = m_spring.value > 0 ? m_spring.value : 0;
    // The top edge rises by as much as the height grows, so the bottom edge stays at -61, above
    // the bar. At open = 0.5 the panel runs from y = -246 for 185 units; at 1 it runs from -431
    // for 370. The right edge stays 10 inside the bar's, since 385 - 375 = 10.
    FrameSetRect(drop, {size.x - 385, -61 - STORE_NAV_DROP_HEIGHT * open}, {STORE_NAV_DROP_WIDTH, STORE_NAV_DROP_HEIGHT * open});
    // Why from the opacity it has: a toggle in the middle of a fade turns it around instead of jumping.
    if (m_dropShown && m_spring.target == 0 && m_spring.value < STORE_NAV_DROP_EDGE) {
        m_dropShown = false;
        FrameFadeOpacity(drop, 1, 0, STORE_NAV_DROP_FADE, 0);
    }
    if (!m_dropShown && m_spring.target == 1 && m_spring.value > STORE_NAV_DROP_EDGE) {
        m_dropShown = true;
        FrameFadeOpacity(drop, 0, 1, STORE_NAV_DROP_FADE, 0);
    }
}

void CStoreNavBar::OnLayout(uintptr_t record) {
    const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
    const float g = FrameGetTextStyleHeight(0) / 2;
    MathRect margins = {0, 0, layout.width, layout.height};
    // Listed from the right edge inward, so the bar reads checkout, cart, leave from left to
    // right. The gap g is taken before the second and third buttons only, which matches the two
    // gaps counted in OnMeasure.
    const uint32_t order[] = {STORE_NAV_CHILD_LEAVE, STORE_NAV_CHILD_CART, STORE_NAV_CHILD_CHECKOUT};
    for (unsigned i = 0; i < 3; ++i) {
        if (i) FrameMarginsShrink(g, FRAME_MARGINS_RIGHT, &margins);
        StoreNavPlace(Child(order[i]), PLACE_FROM_RIGHT, &margins, STORE_NAV_HEIGHT);
    }
}

// Returns true when the message is dealt with here, even if its payload was unusable, and false to
// leave it to others; answer is 0 in either case.
bool CStoreNavBar::AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
    *answer = 0;
    switch (hdr->msgId) {
    case STORE_NAV_MSG_CART_RECT: {
        if (!result) return true;
        // Starts as zeros, so a cart button without geometry yields an empty rectangle instead of
        // stray values.
        MathVec2 position = {0, 0}, size = {0, 0}, parent;
        uint32_t pins = 0;
        FrameGetGeometry(Child(STORE_NAV_CHILD_CART), &position, &size, &parent, &pins);
        *(MathRect*)result = {position.x, position.y, position.x + size.x, position.y + size.y};
        return true;
    }
    // Goes through the leave button instead of notifying the parent directly, so leaving keeps a
    // single path through OnNotify.
    case STORE_NAV_MSG_EXIT_AGAIN: FrameSendMsg(Child(STORE_NAV_CHILD_LEAVE), STORE_BUTTON_MSG_CLICK, 0, nullptr); return true;
    case STORE_NAV_MSG_CART_READY:
        FrameSendMsg(Child(STORE_NAV_CHILD_CART), STORE_BUTTON_MSG_GLOW, msg != 0, nullptr);
        EnableCheckout(msg != 0);
        return true;
    case STORE_MSG_STORE_RESET:
        CloseDropDown();
        FrameSendMsg(Child(STORE_NAV_CHILD_CART), STORE_BUTTON_MSG_GLOW, 0, nullptr);
        return true;
    case STORE_MSG_ITEM_SHOW_DETAILS:
        // Closes the panel only when a different entry comes up. For the sequence 12, 12,
        // UINT32_MAX, 12 the first message closes it, the second is ignored, the third is just
        // remembered, and the fourth closes it again.
        if (msg == m_lastShown) return true;
        m_lastShown = (uint32_t)msg;
        if (m_lastShown != UINT32_MAX) {
            CloseDropDown();
            FrameContentInvalidate(Child(STORE_NAV_CHILD_CART));
        }
        return true;
    // The message's payload is ignored; readiness is worked out from the whole cart, because one
    // row at quantity 0 is enough to block checkout.
    case STORE_MSG_UPDATE_TO_CART: EnableCheckout(StoreCartIsReady(StoreNavCart())); return true;
    case STORE_NAV_MSG_GET_VIEW:
        if (result) *(StoreNavBarView*)result = {m_spring.target, m_spring.value, m_lastShown};
        return true;
    default: return false;
    }
}

// ---- Category bar ----

class CStoreCategoryBar : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        FrameCreate(frameId, 0x10300, 0, StoreButtonProc, STORE_CATEGORY_TEXT, nullptr);
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& note = *(const FrameNotifyRecord*)record;
        if (note.childCode != 0 || note.notifyId != 7) return;
        // The store button played the click sound itself.
        FrameSendMsg(note.childId, STORE_BUTTON_MSG_SELECT, 1, nullptr);
        FrameBroadcastMsg(STORE_MSG_SET_CATEGORY, 1, nullptr);
    }
    void OnContent(uintptr_t record) override {
        const FrameMsgContent& content = *(const FrameMsgContent*)record;
        // Draws only when layer bit 0 is being rebuilt; other content passes must not add the
        // strip a second time.
        if (!(content.layerMask & 1u)) return;
        const MathRect& c = content.client;
        // The strip keeps a fixed 256 by 66 rectangle at the client's top left, however wide the
        // bar is.
        FrameContentAddArt(frameId, {c.x0, c.y0, c.x0 + 256, c.y0 + 66}, UiArtPath(STORE_CATEGORY_STRIP).text,
                           {256, 64}, {0, 0}, {256, 64}, 402, 0, STORE_CATEGORY_LAYER, nullptr);
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        MathRect margins = {0, 0, layout.width, layout.height};
        // Keeps 50 units free at the right before the button is placed against that edge.
        FrameMarginsShrink(50, FRAME_MARGINS_RIGHT, &margins);
        StoreNavPlace(FrameGetChild(frameId, 0), FRAME_MARGINS_CONSUME_X | FRAME_MARGINS_FILL_Y | FRAME_MARGINS_RIGHT,
                      &margins, 0);
    }
};

// ---- Cart list ----

class CStoreCartList : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override;
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& note = *(const FrameNotifyRecord*)record;
        if (note.notifyId != CTL_BTN_NOTIFY_CLICKED) return;
        if (note.childCode == STORE_CART_CHILD_CHECKOUT) FrameNotify(frameId, STORE_CART_NOTIFY_CHECKOUT, 0, 0);
        else if (note.childCode == STORE_CART_CHILD_CLOSE) FrameNotify(frameId, STORE_CART_NOTIFY_CLOSE, 0, 0);
        else return;
        // These are ordinary buttons, not store buttons, so the list plays the click sound. The
        // early returns above keep other notifications silent.
        StoreClickSound();
    }
    void OnLayout(uintptr_t record) override;
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer);

private:
    // The style given at creation selects the mode. In checkout mode the checkout and close
    // children do not exist, so code that touches them must test the mode or the child first.
    bool CheckoutMode() const { return FrameTestStyles(frameId, STORE_CART_STYLE_CHECKOUT) != 0; }
    uint32_t Page() const { return CtlViewGetPage(FrameGetChild(frameId, STORE_CART_CHILD_VIEW)); }
    // The row showing entry, 0 for none (rows that are leaving answer for none).
    uint32_t RowOf(uint32_t entry) const {
        // Asks each row in list order which entry it shows. The answer is preset to
        // STORE_ENTRY_NONE on every pass, so a frame that does not reply cannot inherit the
        // previous row's entry. Rows that are fading out are still in the list but answer
        // STORE_ENTRY_NONE, so the search goes past them.
        uint32_t frame = 0, code = 0;
        CtlFrameListGetRelatedItem(Page(), CTL_FRAMELIST_REL_FIRST, 0, &frame, &code);
        while (frame) {
            uint32_t shown = STORE_ENTRY_NONE;
            FrameSendMsg(frame, STORE_CART_ROW_MSG_ENTRY, 0, &shown);
            if (shown == entry) return frame;
            CtlFrameListGetRelatedItem(Page(), CTL_FRAMELIST_REL_NEXT, code, &frame, &code);
        }
        return 0;
    }
    void AddRow(uint32_t entry);
    // With notify set, the parent is told whether rows remain, which in the bar also opens or
    // closes the panel. With notify clear, only the list's own checkout button is refreshed. In
    // checkout mode that button is absent and its update is skipped.
    void CartChanged(bool notify) {
        const StoreShopCart* cart = StoreNavCart();
        const bool notEmpty = cart && cart->entries.Count() > 0;
        if (notify) FrameNotify(frameId, STORE_CART_NOTIFY_NOT_EMPTY, notEmpty, 0);
        if (const uint32_t checkout = FrameGetChild(frameId, STORE_CART_CHILD_CHECKOUT))
            FrameEnable(checkout, StoreCartIsReady(cart) && StoreCheckoutOffered());
    }

    // Code for the next row. It goes up for every row added and is not wound back on removal, so a
    // new row cannot clash with one that is still fading out under its old code.
    uint32_t m_nextRow = 0;
};

void CStoreCartList::OnCreate(uintptr_t) {
    const bool checkout = CheckoutMode();
    const CtlViewPageDesc page = {0x300, CtlFrameListProc, 0};
    FrameCreate(frameId, checkout ? 0x20300 : 0xA0300, STORE_CART_CHILD_VIEW, CtlViewProc, (uintptr_t)&page, nullptr);
    const StoreShopCart* cart = StoreNavCart();
    if (!checkout) {
        // Only a first guess from the row count; CartChanged(false) below replaces it with full
        // readiness, so a cart holding a row at quantity 0 also ends up with the button disabled.
        const bool empty = !cart || !cart->entries.Count();
        const uint32_t button = FrameCreate(frameId, 0x40300 | (empty ? (uint32_t)FRAME_STYLE_DISABLED : 0u),
                                            STORE_CART_CHILD_CHECKOUT, UiCtlBtnProc, 0, nullptr);
        CtlBtnSetText(button, TextGet(STORE_NAV_TEXT_CHECKOUT));
        const uint32_t close = FrameCreate(frameId, 0x40300, STORE_CART_CHILD_CLOSE, UiCtlBtnProc, 0, nullptr);
        CtlBtnSetText(close, TextGet(STORE_CART_TEXT_CLOSE));
    }
    // Entries already in the cart get their rows here, because the list subscribes to additions
    // only afterwards.
    if (cart)
        for (unsigned i = 0; i < cart->entries.Count(); ++i) AddRow(StoreEntryOf(cart->entries[i].record));
    // Notifying here would make a bar open its panel merely because the list was created with a
    // filled cart.
    if (!checkout) CartChanged(false);
    for (unsigned msgId : {(unsigned)STORE_MSG_ADD_TO_CART, (unsigned)STORE_MSG_REMOVE_TO_CART,
                           (unsigned)STORE_MSG_UPDATE_TO_CART})
        FrameSubscribeMsg(frameId, msgId);
    FrameAddClass(frameId, StoreHoverClassProc, checkout ? 0 : 1);
}

void CStoreCartList::AddRow(uint32_t entry) {
    // The list's mode is handed to the row as its own style, and the entry as its create
    // parameter, which the row checks against the table in OnCreate.
    const uint32_t row = CtlFrameListAddItem(Page(), CheckoutMode() ? STORE_CART_STYLE_CHECKOUT : 0, m_nextRow++,
                                             StoreCartRowProc, entry);
    FrameFadeOpacity(row, 0, 1, STORE_CART_FADE, FRAME_FADE_FROM_SOURCE);
}

void CStoreCartList::OnLayout(uintptr_t record) {
    const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
    // Written as negated comparisons so that NaN is turned away along with zero and negative
    // sizes.
    if (!(layout.width > 0) || !(layout.height > 0)) return;
    const uint32_t view = FrameGetChild(frameId, STORE_CART_CHILD_VIEW);
    if (CheckoutMode()) {
        FrameSetRect(view, {10, 10}, {layout.width - 10, layout.height - 10});
        return;
    }
    const uint32_t checkout = FrameGetChild(frameId, STORE_CART_CHILD_CHECKOUT), close = FrameGetChild(frameId, STORE_CART_CHILD_CLOSE);
    MathVec2 button = {0, 0}, closeSize = {0, 0};
    FrameGetPreferredSize(&button, checkout);
    FrameGetPreferredSize(&closeSize, close);
    // Works leftward from the right edge. In a 375 by 370 list with a 100 by 24 checkout button
    // and a 60 wide close button, checkout starts at x = 265 and close at 195. The view then
    // starts at y = 44 and is 316 high, which leaves 10 below it.
    const float checkoutX = layout.width - button.x - 10;
    FrameSetRect(checkout, {checkoutX, 10}, button);
    FrameSetRect(close, {checkoutX - 10 - closeSize.x, 10}, closeSize);
    const float height = layout.height - 30 - button.y;
    // While the panel is growing or shrinking it can be lower than the button and its spacing, so
    // the view's height is held at 1 or more.
    FrameSetRect(view, {10, 20 + button.y}, {layout.width - 20, height > 1 ? height : 1});
}

bool CStoreCartList::AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
    *answer = 0;
    switch (hdr->msgId) {
    case STORE_MSG_ADD_TO_CART:
        // An entry outside the table gets no row, but the message still counts as handled.
        if (msg >= STORE_ENTRIES) return true;
        AddRow((uint32_t)msg);
        if (!CheckoutMode()) CartChanged(true);
        return true;
    case STORE_MSG_REMOVE_TO_CART:
        // The range test matters for the search too: STORE_ENTRY_NONE must not reach RowOf, as it
        // would match a row that is already leaving.
        if (msg < STORE_ENTRIES)
            if (const uint32_t row = RowOf((uint32_t)msg)) FrameSendMsg(row, STORE_CART_ROW_MSG_LEAVE, 0, nullptr);
        CartChanged(true);
        return true;
    case STORE_MSG_UPDATE_TO_CART: {
        // Here msg is a pointer to a StoreCartUpdate, unlike the add and remove messages, where it
        // is the entry itself.
        if (!msg) return true;
        const StoreCartUpdate& update = *(const StoreCartUpdate*)msg;
        if (const uint32_t row = RowOf(update.entry)) FrameSendMsg(row, STORE_CART_ROW_MSG_QUANTITY, update.quantity, nullptr);
        // No notification: the bar subscribes to this same message, and telling it that the cart
        // is not empty would reopen a closed panel whenever a quantity changes.
        CartChanged(false);
        return true;
    }
    default: return false;
    }
}

// ---- Cart row ----

class CStoreCartRow : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override;
    void OnNotify(uintptr_t record) override;
    void OnLayout(uintptr_t record) override;
    void OnMeasure(uintptr_t record) override;
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer);

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    bool CheckoutMode() const { return FrameTestStyles(frameId, STORE_CART_STYLE_CHECKOUT) != 0; }
    void ShowQuantity(uint32_t quantity) {
        // The edit holds the number's plain digits, as the player types them.
        char digits[16];
        // The longest uint32_t has ten digits, so number and terminator fit both 16-character
        // buffers. Each character is then widened one by one, which is sound because %u yields
        // only ASCII digits.
        snprintf(digits, sizeof(digits), "%u", quantity);
        wchar text[16];
        unsigned n = 0;
        for (; digits[n]; ++n) text[n] = (wchar)digits[n];
        text[n] = 0;
        CtlEditSetText(Child(STORE_CART_ROW_CHILD_QUANTITY), text);
        Colour(quantity);
    }
    // Marks a row whose quantity of 0 keeps the cart from being ready. Any other quantity restores
    // the normal colour.
    void Colour(uint32_t quantity) {
        CtlTextMlSetColor(Child(STORE_CART_ROW_CHILD_NAME), quantity ? STORE_CART_ROW_NAME_COLOUR : STORE_CART_ROW_NAME_COLOUR_ZERO);
    }
    void RefreshPrice() {
        const StoreShopCart* cart = StoreNavCart();
        // A leaving row or one created with a bad entry holds STORE_ENTRY_NONE and must not be
        // used to look up a price.
        if (!cart || m_entry >= STORE_ENTRIES) return;
        const StorePriceRecord price = StoreShopCartRowPrice(cart, m_entry);
        // The record lives on this stack frame, so the address sent is valid only until the send
        // returns.
        FrameSendMsg(Child(STORE_CART_ROW_CHILD_PRICE), STORE_PRICE_MSG_SET, (uintptr_t)&price, nullptr);
    }

    uint32_t m_entry = STORE_ENTRY_NONE;
};

void CStoreCartRow::OnCreate(uintptr_t record) {
    // A missing record is given the first out-of-range value, so it takes the same path as a bad
    // entry: logged, then shown as an empty row.
    const uintptr_t param = record ? *(const uintptr_t*)record : STORE_ENTRIES;
    // Why: the entry comes from a list item's parameter; one past the table would read beyond it.
    if (param >= STORE_ENTRIES) LogMsg(LOG_ERROR, "StoreCartRow: entry %u; the row shows nothing", (unsigned)param);
    m_entry = param < STORE_ENTRIES ? (uint32_t)param : STORE_ENTRY_NONE;
    const uint32_t remove = FrameCreate(frameId, 0x40300, STORE_CART_ROW_CHILD_REMOVE, UiCtlBtnProc, 0, nullptr);
    CtlBtnSetText(remove, TextGet(STORE_CART_TEXT_REMOVE));
    const uint32_t edit = FrameCreate(frameId, CTL_EDIT_STYLE_NUMERIC, STORE_CART_ROW_CHILD_QUANTITY, UiCtlGameEditProc, 0, nullptr);
    FrameSendMsg(edit, CTL_EDIT_MSG_SET_PROMPT, (uintptr_t)TextGet(STORE_CART_TEXT_QUANTITY), nullptr);
    FrameAddClass(edit, StoreEditFilterProc, 0);
    CtlEditSetMaxChars(edit, STORE_QUANTITY_DIGITS + 1);
    const wchar* name = m_entry < STORE_ENTRIES ? TextGet(ConstStoreGetEntry(m_entry)->thirdText) : nullptr;
    FrameCreate(frameId, 0x300, STORE_CART_ROW_CHILD_NAME, CtlTextMlProc, (uintptr_t)name, nullptr);
    FrameCreate(frameId, 0x8300, STORE_CART_ROW_CHILD_PRICE, StorePriceTextProc, 0, nullptr);
    const CtlImgDesc icon = {StoreCreatePictureMaterial(STORE_CART_ICON, false), {1, 1}, {0, 0},
                             {STORE_CART_ICON_SIDE, STORE_CART_ICON_SIDE}};
    FrameCreate(frameId, 0x300, STORE_CART_ROW_CHILD_ICON, CtlImgProc, (uintptr_t)&icon, nullptr);
    // Gives up the row's own handle, which must wait until the image frame has been created from
    // the descriptor.
    HandleCloseIfValid(icon.material);
    const StoreShopCart* cart = StoreNavCart();
    // Takes the quantity from the cart, so rows built for an existing cart show what was chosen
    // before. Without a cart or a valid entry it shows 0, with the name in the zero colour.
    ShowQuantity(cart && m_entry < STORE_ENTRIES ? StoreShopCartGetQuantity(cart, m_entry) : 0);
    RefreshPrice();
    for (unsigned msgId : {(unsigned)STORE_MSG_ADD_TO_CART, (unsigned)STORE_MSG_REMOVE_TO_CART,
                           (unsigned)STORE_MSG_CART_ITEM_REPLACED})
        FrameSubscribeMsg(frameId, msgId);
}

void CStoreCartRow::OnNotify(uintptr_t record) {
    const FrameNotifyRecord& note = *(const FrameNotifyRecord*)record;
    StoreShopCart* cart = StoreNavCart();
    if (!cart || m_entry >= STORE_ENTRIES) return;
    if (note.childCode == STORE_CART_ROW_CHILD_REMOVE && note.notifyId == CTL_BTN_NOTIFY_CLICKED) {
        // Both controls are disabled before the cart is touched, because the row stays on screen
        // while it fades and a second click or a late edit must not reach the cart. The row itself
        // goes only when the list sends STORE_CART_ROW_MSG_LEAVE.
        FrameEnable(Child(STORE_CART_ROW_CHILD_REMOVE), 0);
        FrameEnable(Child(STORE_CART_ROW_CHILD_QUANTITY), 0);
        StoreShopCartRemove(cart, m_entry);
        StoreClickSound();
    } else if (note.childCode == STORE_CART_ROW_CHILD_QUANTITY && note.notifyId == CTL_EDIT_NOTIFY_CHANGED) {
        // Room for three digits and the terminator, with the same size passed to the read below.
        // An emptied edit parses as 0, which sets the quantity to 0 and does not remove the entry.
        wchar text[STORE_QUANTITY_DIGITS + 1] = {};
        CtlEditGetText(note.childId, STORE_QUANTITY_DIGITS + 1, text);
        const uint32_t quantity = StoreQuantityParse(text);
        StoreShopCartSetQuantity(cart, m_entry, quantity);
        // Only the colour is refreshed; calling ShowQuantity would overwrite the text the player
        // is still typing.
        Colour(quantity);
    }
}

void CStoreCartRow::OnLayout(uintptr_t record) {
    const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
    if (!(layout.width > 0) || !(layout.height > 0)) return;
    const float g = FrameGetTextStyleHeight(0) / 2;
    MathRect m = {g, g, layout.width - g, layout.height};
    FrameSetRect(Child(STORE_CART_ROW_CHILD_ICON), {m.x0, m.y0}, {STORE_CART_ICON_SIDE, STORE_CART_ICON_SIDE});
    m.x0 += STORE_CART_ICON_SIDE + g;
    if (CheckoutMode()) {
        // Everything shares one line here. Price goes to the far right, then remove, then
        // quantity, each followed by a gap, and the name must come last because it fills whatever
        // width is left.
        for (uint32_t code : {(uint32_t)STORE_CART_ROW_CHILD_PRICE, (uint32_t)STORE_CART_ROW_CHILD_REMOVE,
                              (uint32_t)STORE_CART_ROW_CHILD_QUANTITY}) {
            StoreNavPlace(Child(code), PLACE_FROM_RIGHT_CENTRED, &m, 0);
            FrameMarginsShrink(g, FRAME_MARGINS_RIGHT, &m);
        }
        StoreNavPlace(Child(STORE_CART_ROW_CHILD_NAME), FRAME_MARGINS_FILL_X | FRAME_MARGINS_CENTER, &m, 0);
        return;
    }
    MathVec2 price = {0, 0}, name = {0, 0};
    FrameGetPreferredSize(&price, Child(STORE_CART_ROW_CHILD_PRICE));
    FrameSetRect(Child(STORE_CART_ROW_CHILD_PRICE), {m.x1 - price.x, m.y0}, price);
    // The name gets the space between icon and price, less one gap. With g = 8, a 355 wide row and
    // a 60 wide price, the content runs from 32 to 347, the price starts at 287 and the name is
    // 247 wide, ending at 279. Narrow rows can make this negative, hence the clamps below.
    const float nameWidth = m.x1 - m.x0 - price.x - g;
    FrameMeasure(&name, Child(STORE_CART_ROW_CHILD_NAME), {nameWidth > 0 ? nameWidth : 0, layout.height});
    FrameSetRect(Child(STORE_CART_ROW_CHILD_NAME), {m.x0, m.y0}, {nameWidth > 0 ? nameWidth : 0, name.y});
    // The second line starts one gap below the taller of name and price, so neither runs into the
    // buttons. With y0 = 8, a name 30 high, a price 16 high and g = 8 it starts at 46.
    MathRect line = {m.x0, m.y0 + (name.y > price.y ? name.y : price.y) + g, m.x1, layout.height - g};
    StoreNavPlace(Child(STORE_CART_ROW_CHILD_REMOVE), PLACE_FROM_RIGHT, &line, 0);
    FrameMarginsShrink(g, FRAME_MARGINS_RIGHT, &line);
    StoreNavPlace(Child(STORE_CART_ROW_CHILD_QUANTITY), PLACE_FROM_RIGHT, &line, 0);
}

void CStoreCartRow::OnMeasure(uintptr_t record) {
    const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
    const float g = FrameGetTextStyleHeight(0) / 2;
    MathVec2 name = {0, 0}, button = {0, 0};
    FrameMeasure(&name, Child(STORE_CART_ROW_CHILD_NAME), {measure.width, measure.height});
    // The icon's side is the least height of the first line. With g = 8 and a name 30 high this
    // gives 46; outside checkout mode a 24 high button and another gap bring it to 78.
    float height = g + (name.y > STORE_CART_ICON_SIDE ? name.y : STORE_CART_ICON_SIDE) + g;
    if (!CheckoutMode()) {
        FrameGetPreferredSize(&button, Child(STORE_CART_ROW_CHILD_REMOVE));
        height += button.y + g;
    }
    *measure.result = {measure.width, height};
}

bool CStoreCartRow::AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
    *answer = 0;
    switch (hdr->msgId) {
    case STORE_CART_ROW_MSG_ENTRY:
        if (result) *(uint32_t*)result = m_entry;
        return true;
    case STORE_CART_ROW_MSG_QUANTITY: ShowQuantity((uint32_t)msg); return true;
    case STORE_CART_ROW_MSG_LEAVE:
        // Why: the row lives on while it fades; a row added again for the same entry must be found instead.
        m_entry = STORE_ENTRY_NONE;
        // FRAME_FADE_DESTROY ends the frame when the fade does, so nobody has to delete the row
        // afterwards.
        FrameFadeOpacity(frameId, 1, 0, STORE_CART_FADE, FRAME_FADE_DESTROY);
        return true;
    case STORE_MSG_ADD_TO_CART:
    // The payload is not looked at: any entry coming or going makes the row ask the cart for its
    // price again, even when the entry is another one.
    case STORE_MSG_REMOVE_TO_CART: RefreshPrice(); return true;
    case STORE_MSG_CART_ITEM_REPLACED: {
        if (!msg || m_entry >= STORE_ENTRIES) return true;
        const StoreCartReplaced& replaced = *(const StoreCartReplaced*)msg;
        // The broadcast reaches every row, and only the one showing the replaced record takes it
        // up. If entry 12 gives way to 15, the row showing 12 keeps its place and its quantity
        // text but answers for 15 from then on.
        if (!replaced.before || !replaced.after || StoreEntryOf(replaced.before) != m_entry) return true;
        m_entry = StoreEntryOf(replaced.after);
        // Has to follow the change of m_entry, since the price is looked up by it.
        RefreshPrice();
        CtlTextMlSetText(Child(STORE_CART_ROW_CHILD_NAME), TextGet(replaced.after->thirdText));
        return true;
    }
    default: return false;
    }
}

} // namespace

int32_t StoreNavBarProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<CStoreNavBar>::Proc(hdr, msg, result);
}

int32_t StoreCategoryBarProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<CStoreCategoryBar>::Proc(hdr, msg, result);
}

int32_t StoreCartListProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<CStoreCartList>::Proc(hdr, msg, result);
}

int32_t StoreCartRowProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<CStoreCartRow>::Proc(hdr, msg, result);
}

uint32_t StoreQuantityParse(const wchar* text) {
    uint32_t value = 0;
    // The conditions run left to right, so a null text is never indexed and a terminator stops the
    // loop. "12a" goes 1, 12 and stops; "1234" yields 123. With three digits at most the value
    // cannot overflow.
    for (unsigned i = 0; text && i < STORE_QUANTITY_DIGITS && text[i] >= u'0' && text[i] <= u'9'; ++i)
        value = value * 10 + (uint32_t)(text[i] - u'0');
    return value;
}

bool StoreCartIsReady(const StoreShopCart* cart) {
    // An empty cart needs its own test, because the loop below would find no zero quantity and
    // call it ready.
    if (!cart || !cart->entries.Count()) return false;
    for (unsigned i = 0; i < cart->entries.Count(); ++i)
        if (!cart->entries[i].quantity) return false;
    return true;
}

bool StoreCheckoutOffered() {
    // An empty account text is taken to mean that there is no account to pay with.
    return GcPlatformGetAccountIdText()[0] != 0;
}
