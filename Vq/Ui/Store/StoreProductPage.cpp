// StoreProductPage.cpp: the product page (selection by category and entry, the cross-fading detail views,
// the add button and its reason, the purchase's flying picture) and the promotion page.
#include "Vq/Ui/Store/StoreProductPage.h"

#include "Vq/Ui/Store/StoreControls.h"
#include "Vq/Ui/Store/StoreDetails.h"
#include "Vq/Ui/Store/StoreProductList.h"
#include "Vq/Ui/Store/StoreShopCart.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/RtlMath.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlImg.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Text/Text.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiCtlHandler.h"

#include <algorithm>
#include <cmath>

namespace {

// Runs the store's product page, the picture that flies to the cart after a purchase, and the
// promotion page. A category change picks the first priced entry of a fixed order, and that pick
// or a clicked row swaps two detail views, refreshes price and button, and is broadcast to the
// list. The selection methods only set spring targets; the prepare message moves the springs and
// places the children. Adding starts a flyer frame that runs on its own spring and fades itself
// out. The cart is asked for by broadcast whenever it is needed and may be missing.
constexpr float STORE_PAGE_FADE = 0.25f;
constexpr float STORE_PAGE_VIEW_SPRING = 0.25f;
constexpr float STORE_PAGE_LIST_SPRING = 0.125f;
constexpr uint32_t STORE_PAGE_TEXT_REASON_NONE = 54242;
constexpr uint32_t STORE_PAGE_TEXT_ADD = 32948;
constexpr uint32_t STORE_PAGE_REASON_COLOUR = 0xFFFC423B;
constexpr int32_t STORE_PAGE_TEXT_STYLE = 7;
constexpr int32_t STORE_PAGE_FLYER_LAYER = 3;
// This and STORE_NOTIFY_BACK are both 7. The product page sends one and the promotion page the
// other, so a receiver has to tell them apart by the notifying frame.
constexpr uint32_t STORE_NOTIFY_CART_RECT = 7;
constexpr uint32_t STORE_NOTIFY_BACK = 7;

// The order in which StoreCategoryFirstPriced tries entries when a category opens. It does not
// order the visible list, which sorts by table record.
const uint32_t s_storeOrder0[] = {17, 67, 14, 66, 7, 8, 9, 10, 11, 12, 65, 31, 32, 33, 34, 35, 36, 0, 1, 2, 3, 4, 5, 68, 64};
const uint32_t s_storeOrder1[] = {91, 92, 93, 88, 89, 90, 84, 87, 85, 81, 86, 82, 83, 77, 75, 76, 80, 78, 79, 74, 72,
                                  73, 71, 69, 70, 61, 62, 58, 59, 60, 63, 56, 49, 54, 55, 37, 38, 39, 40, 41, 42, 19};
// The counts are pinned so that an entry dropped or added by accident stops the build.
static_assert(sizeof(s_storeOrder0) / sizeof(*s_storeOrder0) == 25, "category 0 orders 25 entries");
static_assert(sizeof(s_storeOrder1) / sizeof(*s_storeOrder1) == 42, "category 1 orders 42 entries");

// Null when no store answers. Callers test for it themselves or pass it to
// StoreCategoryFirstPriced, which does.
StoreShopCart* StorePageCart() {
    StoreShopCart* cart = nullptr;
    FrameBroadcastMsg(STORE_MSG_GET_CART, 0, &cart);
    return cart;
}

// Why: the toolkit bounds the render time, but a time that is not a number must not poison a spring.
float StorePageSeconds(uintptr_t record) {
    const float seconds = record ? *(const float*)record : 0;
    return std::isfinite(seconds) && seconds > 0 ? seconds : 0;
}

// Two detail views take turns: m_view names the front one, and the other slides out and fades with
// the previous product. Each view has its own spring, so a quick second selection carries on from
// wherever both are.
class CStoreProductPage : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override;
    void OnNotify(uintptr_t record) override;
    void OnPrepare(uintptr_t record) override;
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        m_size = {layout.width, layout.height};
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer);

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    // Every code other than VIEW_1 yields the second spring, so pass only the two view codes.
    MathSpring& Spring(uint32_t view) { return view == STORE_PAGE_CHILD_VIEW_1 ? m_viewSpring1 : m_viewSpring2; }
    void SelectCategory(uint32_t category);
    void SelectEntry(uint32_t entry);
    void RefreshAddButton();
    void AddToCart();

    // Starting on view 2 makes the first selection bring view 1 to the front.
    uint32_t m_view = STORE_PAGE_CHILD_VIEW_2;
    // Matches neither category 0 nor 1, so the first SelectCategory for either is not dropped as a
    // repeat.
    uint32_t m_category = UINT32_MAX;
    MathSpring m_viewSpring1 = {STORE_PAGE_VIEW_SPRING, 0, 0, 0};
    MathSpring m_viewSpring2 = {STORE_PAGE_VIEW_SPRING, 0, 0, 0};
    uint32_t m_selected = UINT32_MAX;
    MathSpring m_listSpring = {STORE_PAGE_LIST_SPRING, 0, 0, 0};
    MathVec2 m_size = {0, 0};
};

// All children must exist before the SelectCategory call at the end, because it selects an entry
// at once and so writes to the views, the price, the reason and the button.
void CStoreProductPage::OnCreate(uintptr_t) {
    const uint32_t list = FrameCreate(frameId, 0x300, STORE_PAGE_CHILD_LIST, StoreProductListProc, 0, u"ProductList");
    FrameAddClass(list, StoreHoverClassProc, 0);
    for (uint32_t code : {(uint32_t)STORE_PAGE_CHILD_VIEW_1, (uint32_t)STORE_PAGE_CHILD_VIEW_2}) {
        const CtlViewPageDesc page = {0x300, StoreDetailsProc, 0};
        const uint32_t view = FrameCreate(frameId, 0x20300, code, CtlViewProc, (uintptr_t)&page, nullptr);
        FrameAddClass(view, StoreHoverClassProc, 0);
        // Both views start invisible; SelectEntry fades in the one it brings forward.
        FrameSetOpacity(view, 0);
    }
    const uint32_t reason = FrameCreate(frameId, 0x301, STORE_PAGE_CHILD_REASON, CtlTextMlProc,
                                        (uintptr_t)TextGet(STORE_PAGE_TEXT_REASON_NONE), nullptr);
    FrameSetTextStyle(reason, STORE_PAGE_TEXT_STYLE);
    CtlTextMlSetColor(reason, STORE_PAGE_REASON_COLOUR);
    const StorePriceRecord empty = {};
    const uint32_t price = FrameCreate(frameId, 0x300, STORE_PAGE_CHILD_PRICE, StorePriceTextProc, (uintptr_t)&empty, nullptr);
    FrameSetTextStyle(price, STORE_PAGE_TEXT_STYLE);
    const uint32_t add = FrameCreate(frameId, 0x40302, STORE_PAGE_CHILD_ADD, UiCtlBtnProc, 0, nullptr);
    CtlBtnSetText(add, TextGet(STORE_PAGE_TEXT_ADD));
    for (unsigned msgId : {(unsigned)FRAME_MSG_PREPARE, (unsigned)STORE_MSG_ITEM_SHOW_DETAILS,
                           (unsigned)STORE_MSG_CATEGORY_CHANGED})
        FrameSubscribeMsg(frameId, msgId);
    // Keeps the "none" value if no store answers the broadcast.
    uint32_t category = STORE_PAGE_CATEGORY_NONE;
    FrameBroadcastMsg(STORE_MSG_GET_CATEGORY, 0, &category);
    SelectCategory(category);
}

// Opens a category on its first priced entry and brings the list in. If nothing is priced, or
// there is no cart, the list goes out and the previous product stays selected.
void CStoreProductPage::SelectCategory(uint32_t category) {
    if (category == m_category) return;
    m_category = category;
    const uint32_t entry = StoreCategoryFirstPriced(StorePageCart(), category);
    if (entry == UINT32_MAX) {
        m_listSpring.target = 0;
        return;
    }
    SelectEntry(entry);
    m_listSpring.target = 1;
}

void CStoreProductPage::SelectEntry(uint32_t entry) {
    // Also ends the loop with the broadcast at the bottom: this page subscribes to
    // STORE_MSG_ITEM_SHOW_DETAILS itself, and by then m_selected already holds the entry.
    if (entry == m_selected) return;
    m_selected = entry;
    // The hidden view becomes the front one and receives the new product, so the old product stays
    // intact in the other while it leaves.
    const uint32_t back = m_view, front = m_view == STORE_PAGE_CHILD_VIEW_1 ? STORE_PAGE_CHILD_VIEW_2 : STORE_PAGE_CHILD_VIEW_1;
    Spring(back).target = 0;
    FrameFadeOpacity(Child(back), 1, 0, STORE_PAGE_FADE, FRAME_FADE_FROM_SOURCE);
    Spring(front).target = 1;
    FrameFadeOpacity(Child(front), 0, 1, STORE_PAGE_FADE, FRAME_FADE_FROM_SOURCE);
    m_view = front;
    // Runs before the range test, so that an entry past the table still hides the button, the
    // price and the reason.
    RefreshAddButton();
    // Why: a "none" value (or one from a stray broadcast) past the table shows nothing and prices nothing.
    if (m_selected >= STORE_ENTRIES) return;
    const StoreShopCart* cart = StorePageCart();
    if (cart) {
        const StorePriceRecord price = StoreShopCartProductPrice(cart, m_selected);
        FrameSendMsg(Child(STORE_PAGE_CHILD_PRICE), STORE_PRICE_MSG_SET, (uintptr_t)&price, nullptr);
    }
    // The details control is the page inside the view, so the message goes there and not to the
    // view.
    FrameSendMsg(CtlViewGetPage(Child(front)), STORE_DETAILS_MSG_SHOW, m_selected, nullptr);
    FrameBroadcastMsg(STORE_MSG_ITEM_SHOW_DETAILS, m_selected, nullptr);
}

// Leaves one of four states: everything hidden without a valid entry or cart; button and price
// when the entry can be added; a disabled button with the reason when it cannot; and a disabled
// button alone when it cannot and is already in the cart.
void CStoreProductPage::RefreshAddButton() {
    const uint32_t reason = Child(STORE_PAGE_CHILD_REASON), price = Child(STORE_PAGE_CHILD_PRICE),
                   add = Child(STORE_PAGE_CHILD_ADD);
    const StoreShopCart* cart = StorePageCart();
    if (m_selected >= STORE_ENTRIES || !cart) {
        FrameShow(reason, 0);
        FrameShow(price, 0);
        FrameShow(add, 0);
        return;
    }
    const uint32_t canAdd = StoreShopCartCanAdd(cart, m_selected);
    FrameShow(add, 1);
    FrameEnable(add, canAdd == STORE_CAN_ADD);
    FrameShow(price, canAdd == STORE_CAN_ADD);
    // A negative find result means the entry is not in the cart. An entry already there needs no
    // reason for being refused.
    const bool showReason = canAdd != STORE_CAN_ADD && StoreShopCartFind(cart, m_selected) < 0;
    FrameShow(reason, showReason);
    if (!showReason) return;
    const StoreAddReason text = StoreAddReasonText(canAdd, m_selected);
    // A nonzero campaign id means the reason has a gap that takes the campaign's name text.
    if (text.campaignTextId)
        CtlTextMlSetText(reason, TextFormat(text.textId, (unsigned)TEXT_PARAM_SEGMENT1, TextGet(text.campaignTextId)));
    else
        CtlTextMlSetText(reason, TextGet(text.textId));
}

// Sends a picture flying from the front view to the cart button, then adds the entry. The button
// is refreshed after the add, since the cart's answer to StoreShopCartCanAdd may have changed.
void CStoreProductPage::AddToCart() {
    StoreShopCart* cart = StorePageCart();
    if (m_selected >= STORE_ENTRIES || !cart) return;
    MathVec2 position = {0, 0}, size = {0, 0}, parentSize;
    uint32_t pins = 0;
    FrameGetGeometry(Child(m_view), &position, &size, &parentSize, &pins);
    MathRect button = {0, 0, 0, 0};
    // The receiver fills in the rectangle during the call. If nobody does, it stays zero and the
    // picture flies to the origin.
    FrameNotify(frameId, STORE_NOTIFY_CART_RECT, 0, (uintptr_t)&button);
    // The flight ends at the middle of the button's width and at its y0: a button from x 600 to
    // 700 with y0 10 gives the end point 650, 10. The flyer copies this record in its OnCreate, so
    // a local is enough.
    const StoreFlyRecord fly = {ConstStoreGetEntry(m_selected)->iconFile,
                                position.x, position.y, size.x, size.y,
                                (button.x0 + button.x1) / 2, button.y0, button.x1 - button.x0, button.y1 - button.y0};
    const uint32_t flyer = FrameCreate(frameId, 0x20, STORE_PAGE_CHILD_FLYER, StoreFlyToCartProc, (uintptr_t)&fly, nullptr);
    FrameSetDepthLayer(flyer, STORE_PAGE_FLYER_LAYER);
    StoreShopCartAdd(cart, m_selected);
    RefreshAddButton();
    StoreClickSound();
}

void CStoreProductPage::OnNotify(uintptr_t record) {
    const FrameNotifyRecord& note = *(const FrameNotifyRecord*)record;
    if (note.childCode == STORE_PAGE_CHILD_ADD && note.notifyId == CTL_BTN_NOTIFY_CLICKED) AddToCart();
}

// Places the children on each prepare message and not in OnLayout, because the springs and the
// measured texts can change without a new layout. OnLayout only stores the size used here.
void CStoreProductPage::OnPrepare(uintptr_t record) {
    const float dt = StorePageSeconds(record);
    m_listSpring.Update(dt);
    m_viewSpring1.Update(dt);
    m_viewSpring2.Update(dt);
    const float w = m_size.x, h = m_size.y, g = FrameGetTextStyleHeight(0) / 2;
    // Spring value 0 gives x -340, where the 290 wide list ends at -50 and is out of sight; value
    // 1 gives -10, which the list's own offset of 10 brings to 0.
    FrameSetRect(Child(STORE_PAGE_CHILD_LIST), {330 * m_listSpring.value - 340, 66}, {290, h - 66 > 0 ? h - 66 : 0});
    float frontHeight = 0;
    for (uint32_t code : {(uint32_t)STORE_PAGE_CHILD_VIEW_1, (uint32_t)STORE_PAGE_CHILD_VIEW_2}) {
        MathVec2 size = {0, 0};
        // 340 is the 315 before the view plus 25 after it. The clamps keep a small window from
        // offering a negative size.
        FrameMeasure(&size, Child(code), {w > 340 ? w - 340 : 0, h > 185 ? h - 185 : 0});
        // At spring value 0 the view lies a full page width to the right, at 1 it rests at 315.
        // With w 1000 it travels from 1315 to 315, and its lower edge stays 25 from the page's
        // end.
        FrameSetRect(Child(code), {(1 - Spring(code).value) * w + 315, h - size.y - 25}, size);
        // The button row follows the front view's height, so the leaving view does not affect it.
        if (code == m_view) frontHeight = size.y;
    }
    const uint32_t add = Child(STORE_PAGE_CHILD_ADD);
    MathVec2 button = {0, 0};
    FrameMeasure(&button, add, {w > 340 ? w - 340 : 0, std::max(0.0f, h - frontHeight - 25 - g)});
    // The button ends g before the front view starts. With h 768, a front height of 400 and g 8,
    // the view starts at 343 and the button ends at 335.
    const float right = 315 + (w - 340), bottom = h - frontHeight - 25 - g;
    FrameSetRect(add, {right - button.x, bottom - button.y}, button);
    float left = right - button.x;
    const float centre = bottom - button.y / 2;
    // Price and reason are lined up leftwards from the button and centred on it. A hidden one is
    // skipped and takes no room: from a button starting at 875, a price 60 wide with g 8 lands at
    // 807.
    for (uint32_t code : {(uint32_t)STORE_PAGE_CHILD_PRICE, (uint32_t)STORE_PAGE_CHILD_REASON}) {
        const uint32_t child = Child(code);
        if (!FrameIsShown(child)) continue;
        MathVec2 size = {0, 0};
        FrameGetPreferredSize(&size, child);
        left -= g + size.x;
        FrameSetRect(child, {left, centre - size.y / 2}, size);
    }
}

bool CStoreProductPage::AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
    *answer = 0;
    switch (hdr->msgId) {
    case STORE_PAGE_MSG_RESET:
        // Forgetting the category lets the same one be opened again afterwards, which
        // SelectCategory would otherwise drop as a repeat. The reset is broadcast even if no
        // category was open.
        if (m_category != STORE_PAGE_CATEGORY_NONE) {
            m_category = STORE_PAGE_CATEGORY_NONE;
            m_listSpring.target = 0;
        }
        FrameBroadcastMsg(STORE_MSG_STORE_RESET, 0, nullptr);
        return true;
    case STORE_PAGE_MSG_GET_VIEW:
        if (result)
            *(StoreProductPageView*)result = {m_view, m_category, m_selected, m_listSpring.target,
                                              {m_viewSpring1.target, m_viewSpring2.target}};
        return true;
    case STORE_MSG_CATEGORY_CHANGED: SelectCategory((uint32_t)msg); return true;
    // Arrives both from a clicked row and from this page's own broadcast; SelectEntry drops the
    // second kind.
    case STORE_MSG_ITEM_SHOW_DETAILS: SelectEntry((uint32_t)msg); return true;
    default: return false;
    }
}

// ---- Flying picture ----

class CStoreFlyToCart : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        // The record points to the create parameter, which is itself a pointer, hence the double
        // step.
        const StoreFlyRecord* fly = record ? *(const StoreFlyRecord* const*)record : nullptr;
        if (fly) m_fly = *fly;
        // Why: the id comes from the store table's content; one past the archive's ids has no path.
        if (m_fly.fileId && m_fly.fileId <= FILE_ID_MAX) FileIdToPath(m_fly.fileId, m_path);
        FrameSetMouseMask(frameId, 0, 0xFFFFFFFF);
        FrameSubscribeMsg(frameId, FRAME_MSG_PREPARE);
        // Puts the frame on its start rectangle at once, so that it has a place before the first
        // prepare message.
        Place();
    }
    void OnContent(uintptr_t record) override {
        const FrameMsgContent& content = *(const FrameMsgContent*)record;
        // An empty path means the id was 0 or too large. The frame then draws nothing but still
        // flies and ends normally.
        if (!(content.layerMask & 1u) || !m_path[0]) return;
        FrameContentAddArt(frameId, content.client, m_path, {256, 256}, {0, 0}, {256, 256}, 402, 0, 0, nullptr);
    }
    void OnPrepare(uintptr_t record) override {
        if (m_done) return;
        m_t.Update(StorePageSeconds(record));
        Place();
        // The spring only nears 1, so 0.98 counts as arrived. From there the frame stays put and
        // fades with FRAME_FADE_DESTROY, and m_done keeps a late prepare message from starting a
        // second fade.
        if (m_t.value > 0.98f) {
            m_done = true;
            FrameFadeOpacity(frameId, 1, 0, STORE_PAGE_FADE, FRAME_FADE_DESTROY);
            FrameUnsubscribeMsg(frameId, FRAME_MSG_PREPARE);
        }
    }

private:
    void Place() {
        MathVec2 position, size;
        StoreFlyPlace(m_fly, m_t.value, &position, &size);
        FrameSetRect(frameId, position, size);
    }

    StoreFlyRecord m_fly = {};
    wchar m_path[FILE_ID_PATH_CHARS] = {};
    MathSpring m_t = {STORE_PAGE_FADE, 0, 1, 0};
    bool m_done = false;
};

// ---- Promotion page ----

constexpr uint32_t STORE_PROMO_PICTURE = 327193;
constexpr uint32_t STORE_PROMO_ICON = 327191;
constexpr uint32_t STORE_PROMO_BACKGROUND = 341300;
constexpr uint32_t STORE_PROMO_SEPARATOR = 296979;
constexpr uint32_t STORE_PROMO_ART = 327189;
constexpr uint32_t STORE_PROMO_STRIP = 200548;
constexpr uint32_t STORE_PROMO_TEXT_FIRST = 5;
constexpr uint32_t STORE_PROMO_TEXT_LAST = 16;
constexpr uint32_t STORE_PROMO_WHITE = 0xFFFFFFFF;
// Per text child 5..16: its style, text style and its text id in the slots 0..3.
struct StorePromoText {
    // Combined with 0x300 at creation, so 0x24000 for child 5 becomes 0x24300.
    uint32_t style;
    int32_t textStyle;
    uint32_t ids[STORE_CURRENCIES];
};
const StorePromoText s_storePromoTexts[STORE_PROMO_TEXTS] = {
    {0x24000, 8, {63737, 63737, 63737, 63737}}, {0x4000, 9, {75236, 75236, 75236, 75236}},
    {0x4000, 7, {75240, 75240, 75241, 75242}},  {0, 0, {63494, 63494, 63494, 63494}},
    {0, 0, {63611, 63611, 63611, 63611}},       {0, 0, {63728, 63728, 63728, 63728}},
    {0, 0, {63729, 63729, 63729, 63729}},       {0, 7, {63438, 63438, 63438, 63438}},
    {0, 0, {63731, 63731, 63732, 63733}},       {0, 7, {63730, 63730, 63730, 63730}},
    {0, 0, {63736, 63736, 63736, 63736}},       {0, 7, {63735, 63735, 63735, 63735}},
};

// Children 14 and 16: a strip of the decoration art under the text.
int32_t StorePromoStripProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // The strip is added before the base procedure runs, so the text control adds its own content
    // after it. Other messages pass through untouched.
    if (hdr->msgId == FRAME_MSG_CONTENT && msg && (((const FrameMsgContent*)msg)->layerMask & 1u)) {
        const FrameMsgContent& content = *(const FrameMsgContent*)msg;
        FrameContentAddArt(hdr->frameId, content.client, UiArtPath(STORE_PROMO_STRIP).text, {256, 64}, {0, 0},
                           {256, 64}, 402, 0, 0, nullptr);
    }
    return FrameCallBaseProc(hdr, msg, result);
}

// Child 5: a left click leads the store back to the start page.
int32_t StorePromoLinkProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == FRAME_MSG_MOUSE_DOWN && msg && ((const FrameMsgMouse*)msg)->button == 0) {
        // Notifies in the name of the parent, so the store sees the promotion page as the sender
        // and not a text inside it.
        FrameNotify(FrameGetParent(hdr->frameId), STORE_NOTIFY_BACK, 0, 0);
        StoreClickSound();
    }
    return FrameCallBaseProc(hdr, msg, result);
}

// Child codes carry the layout: 0 is the picture, 1 to 4 the icons, 5 to 16 the texts. OnLayout
// and the text table rely on these numbers, so they must change together.
class CStorePromoPage : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        const StoreShopCart* cart = StorePageCart();
        // Without a cart, or with a currency past the table, slot 0 is used, which keeps the id
        // lookup in range. The slot is read once, so texts do not follow a later currency change.
        const uint32_t slot = cart && cart->currency < STORE_CURRENCIES ? cart->currency : 0;
        Image(0, STORE_PROMO_PICTURE, 256);
        for (uint32_t code = 1; code <= 4; ++code) Image(code, STORE_PROMO_ICON, 32);
        for (uint32_t code = STORE_PROMO_TEXT_FIRST; code <= STORE_PROMO_TEXT_LAST; ++code) {
            const StorePromoText& row = s_storePromoTexts[code - STORE_PROMO_TEXT_FIRST];
            const uint32_t text = FrameCreate(frameId, row.style | 0x300, code, CtlTextMlProc,
                                              (uintptr_t)TextGet(row.ids[slot]), nullptr);
            FrameSetTextStyle(text, row.textStyle);
            CtlTextMlSetColor(text, STORE_PROMO_WHITE);
            CtlTextMlSetTextFlags(text, 16);
            if (code == 14 || code == 16) FrameAddClass(text, StorePromoStripProc, 0);
        }
        const uint32_t link = FrameGetChild(frameId, STORE_PROMO_TEXT_FIRST);
        FrameAddClass(link, StoreHoverHighlightProc, 0);
        FrameSetMouseMask(link, 16, 0xFFFFFFFF);
        FrameAddClass(link, StorePromoLinkProc, 0);
        FrameAddClass(frameId, StoreHoverClassProc, 0);
    }
    void OnContent(uintptr_t record) override {
        const FrameMsgContent& content = *(const FrameMsgContent*)record;
        if (!(content.layerMask & 1u)) return;
        const MathRect& c = content.client;
        FrameContentAddArt(frameId, c, UiArtPath(STORE_PROMO_BACKGROUND).text, {1024, 256}, {0, 0}, {1024, 256}, 402, 0, 0, nullptr);
        // The art is designed for a width of 1024 and scaled by the actual one. At 512 the factor
        // is 0.5 and the separator covers 200 to 216, the start of the right column in OnLayout.
        const float s = (c.x1 - c.x0) / 1024;
        FrameContentAddArt(frameId, {c.x0 + 400 * s, c.y0, c.x0 + 432 * s, c.y0 + 24 * s},
                           UiArtPath(STORE_PROMO_SEPARATOR).text, {32, 32}, {0, 0}, {32, 24}, 402, 0, 0, nullptr);
        FrameContentAddArt(frameId, {c.x1 - 256 * s, c.y0, c.x1, c.y0 + 256 * s}, UiArtPath(STORE_PROMO_ART).text,
                           {256, 256}, {0, 0}, {256, 256}, 402, 0, 0, nullptr);
    }
    void OnLayout(uintptr_t record) override;
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        MathVec2 root = {0, 0};
        FrameGetRootSize(&root);
        // Leaves 40 units of the root free and stops at 1024. With a root of 552 the width is 512;
        // with g 8 the height is 140 plus four rows of 16 + 8, so 236.
        const float width = root.x - 40 < 1024 ? root.x - 40 : 1024;
        *measure.result = {width > 0 ? width : 0, 280 * (width > 0 ? width : 0) / 1024 + Rows(width / 1024)};
    }

private:
    void Image(uint32_t code, uint32_t fileId, float side) {
        const CtlImgDesc desc = {StoreCreatePictureMaterial(fileId, false), {1, 1}, {0, 0}, {side, side}};
        FrameCreate(frameId, 0x300, code, CtlImgProc, (uintptr_t)&desc, nullptr);
        HandleCloseIfValid(desc.material);
    }
    // The height of the column of four icon rows.
    float Rows(float s) const {
        const float g = FrameGetTextStyleHeight(0) / 2;
        // The factor is clamped because OnMeasure passes the raw width, which is negative for a
        // root narrower than 40.
        return 4 * (32 * (s > 0 ? s : 0) + g);
    }
};

void CStorePromoPage::OnLayout(uintptr_t record) {
    const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
    const float w = layout.width, h = layout.height, s = w / 1024, g = FrameGetTextStyleHeight(0) / 2;
    // Written as a negated test so that a size that is not a number is refused as well.
    if (!(w > 0) || !(h > 0)) return;
    // Places a text by its lower edge, so it grows away from the page's end as it wraps. With h
    // 440, below 150 and a text 60 high, it starts at 230 and ends at 290.
    auto placeBottom = [&](uint32_t code, float x, float below, float width) {
        const uint32_t child = FrameGetChild(frameId, code);
        MathVec2 size = {0, 0};
        FrameMeasure(&size, child, {width, h});
        FrameSetRect(child, {x, h - below - size.y}, {width, size.y});
    };
    placeBottom(6, 28 * s, 150 * s, 364 * s);
    placeBottom(7, 675 * s, 40 * s, 319 * s);
    FrameSetRect(FrameGetChild(frameId, 5), {720 * s, h - 213 * s}, {220 * s, 34 * s});
    FrameSetRect(FrameGetChild(frameId, 0), {w - 256 * s - 28 * s, 28 * s}, {256 * s, 256 * s});
    // The column of four rows beside the picture: an icon and its text each, g apart.
    float y = 28 * s;
    // Icon, gap and text together span 364 * s, so the column ends at 392 * s, just short of the
    // one at 400 * s.
    const float icon = 32 * s, textX = 28 * s + icon + g, textW = 364 * s - icon - g;
    for (uint32_t row = 0; row < 4; ++row) {
        const uint32_t text = FrameGetChild(frameId, 8 + row);
        MathVec2 size = {0, 0};
        FrameMeasure(&size, text, {textW, h});
        // A row is as high as the taller of icon and text. With s 1 and g 8, a text 50 high moves
        // the next row from 28 to 86, while a short one moves it to 68.
        const float rowH = size.y > icon ? size.y : icon;
        FrameSetRect(FrameGetChild(frameId, 1 + row), {28 * s, y}, {icon, icon});
        FrameSetRect(text, {textX, y}, {textW, size.y});
        y += rowH + g;
    }
    // Children 12 to 16 down the right of the column.
    float y2 = 28 * s;
    // Each text is measured at the column width first, because its wrapped height decides where
    // the next one starts.
    for (uint32_t code = 12; code <= 16; ++code) {
        const uint32_t child = FrameGetChild(frameId, code);
        MathVec2 size = {0, 0};
        FrameMeasure(&size, child, {319 * s, h});
        FrameSetRect(child, {400 * s, y2}, {319 * s, size.y});
        y2 += size.y + g;
    }
}

} // namespace

int32_t StoreProductPageProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<CStoreProductPage>::Proc(hdr, msg, result);
}

// A campaign id of 0 tells RefreshAddButton to use the text as it stands. Only the campaign case
// fills it in, by entry: 51, 52 and 53 have their own and any other entry gets 82763.
StoreAddReason StoreAddReasonText(uint32_t canAdd, uint32_t entry) {
    switch (canAdd) {
    case STORE_CAN_ADD_NEEDS_CORE: return {78980, 0};
    case STORE_CAN_ADD_NEEDS_FIRST: return {57695, 0};
    case STORE_CAN_ADD_NEEDS_CAMPAIGN:
        return {78935, entry == 51 ? 32950u : entry == 52 ? 51655u : entry == 53 ? 71951u : 82763u};
    default: return {STORE_PAGE_TEXT_REASON_NONE, 0};
    }
}

// Returns UINT32_MAX when there is no cart, the category is not 0 or 1, or nothing in it is
// priced; SelectCategory tests for that value. For category 0 it tries 17, then 67, and so on.
uint32_t StoreCategoryFirstPriced(const StoreShopCart* cart, uint32_t category) {
    if (!cart || category > 1) return UINT32_MAX;
    const uint32_t* order = category ? s_storeOrder1 : s_storeOrder0;
    const size_t count = category ? sizeof(s_storeOrder1) / sizeof(*s_storeOrder1) : sizeof(s_storeOrder0) / sizeof(*s_storeOrder0);
    for (size_t i = 0; i < count; ++i)
        if (StoreShopCartIsPriced(cart, order[i])) return order[i];
    return UINT32_MAX;
}

int32_t StoreFlyToCartProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<CStoreFlyToCart>::Proc(hdr, msg, result);
}

// Moves in a straight line with a sideways swing that is zero at t 0, 0.5 and 1, so start and end
// are met. With x from 300 to 700 and a start width of 200, t 0.25 gives 300 + 100 - 100 = 300; y
// swings the opposite way by half the start height.
void StoreFlyPlace(const StoreFlyRecord& fly, float t, MathVec2* position, MathVec2* size) {
    const float a = 2 * (float)M_PI * t;
    position->x = fly.startX + (fly.endX - fly.startX) * t + std::cos(a + (float)M_PI / 2) * (fly.startW / 2);
    position->y = fly.startY + (fly.endY - fly.startY) * t + std::sin(a) * (fly.startH / 2);
    size->x = fly.startW + (fly.endH - fly.startW) * t;
    size->y = fly.startH + (fly.endH - fly.startH) * t;
}

uint32_t StorePromoTextId(uint32_t child, uint32_t slot) {
    // Both bounds are tested before the table is indexed; 0 means there is no such text. Child 7
    // in slot 2 reads row 2 and gives 75241.
    if (child < STORE_PROMO_TEXT_FIRST || child > STORE_PROMO_TEXT_LAST || slot >= STORE_CURRENCIES) return 0;
    return s_storePromoTexts[child - STORE_PROMO_TEXT_FIRST].ids[slot];
}

int32_t StorePromoPageProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<CStorePromoPage>::Proc(hdr, msg, result);
}
