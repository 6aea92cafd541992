// StoreProductList.cpp: the product list (its view, header, refills and the slide between categories) and
// the product rows (name, icon, picture once its file is resident, highlight of the shown product).
#include "Vq/Ui/Store/StoreProductList.h"

#include "Vq/Ui/Store/StoreControls.h"
#include "Vq/Ui/Store/StoreFile.h"
#include "Vq/Ui/Store/StoreShopCart.h"

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlImg.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Text/Text.h"
#include "Vq/Ui/Controls/UiCtlLink.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/UiMsg/UiMsg.h"

#include <cmath>

namespace {

// Shows the priced products of one store category as a scrolling list and lets a click choose a
// product. The list control keeps the wanted category and a spring: a category change sends the
// list off screen, and once it is there the rows are rebuilt and the spring turns round. Rows are
// keyed by store entry, which is both their item code and their create parameter. Each row fetches
// its own picture and follows the shown-product broadcast by itself, while a click goes out as
// broadcasts that the list and the product page answer to.
constexpr float STORE_LIST_SPRING_SECONDS = 0.125f;
// The spring nears 0 without landing on it exactly, so anything below this counts as hidden. On a
// root 800 high, 0.01 is 8 units away from the fully hidden place.
constexpr float STORE_LIST_HIDDEN = 0.01f;
constexpr float STORE_LIST_X = 10;
// Sent straight to the header frame and not broadcast, so it can share the number 85 with
// STORE_ROW_MSG_ENTRY.
constexpr uint32_t STORE_HEADER_MSG_CATEGORY = 85; // wparam: 2 fades out, 0 or 1 fades in with its title
constexpr uint32_t STORE_HEADER_TITLES[2] = {32943, 32944};
constexpr uint32_t STORE_ICON_FILE = 200559;
constexpr float STORE_ICON_SIZE = 16;
constexpr uint32_t STORE_ROW_SELECTION_STYLE = 0x1380;

// The cart of the running store, or null when no store answers.
const StoreShopCart* StoreListCart() {
    StoreShopCart* cart = nullptr;
    FrameBroadcastMsg(STORE_MSG_GET_CART, 0, &cart);
    return cart;
}

// Rows ordered by their entries' records in the store table.
uint32_t StoreRowAfter(uint32_t itemA, uint32_t itemB) {
    // The child code of an item is the store entry that Refill passed to CtlFrameListAddItem.
    const uint32_t a = FrameGetChildCode(itemA), b = FrameGetChildCode(itemB);
    // A code past the table has no record to compare, so such a pair counts as being in order
    // already.
    if (a >= STORE_ENTRIES || b >= STORE_ENTRIES) return 0;
    return ConstStoreGetEntry(a)->entry > ConstStoreGetEntry(b)->entry;
}

// The title starts without text at opacity 0 and gets both from the category message that Refill
// sends at its end.
class CStoreListHeader : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        m_title = FrameCreate(frameId, 0x300, 0, CtlTextMlProc, 0, nullptr);
        FrameSetOpacity(m_title, 0);
        const CtlImgDesc icon = {StoreCreatePictureMaterial(STORE_ICON_FILE, false), {1, 1}, {0, 0}, {STORE_ICON_SIZE, STORE_ICON_SIZE}};
        FrameCreate(frameId, 0x300, 1, CtlImgProc, (uintptr_t)&icon, nullptr);
        HandleCloseIfValid(icon.material);
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        if (hdr->msgId != STORE_HEADER_MSG_CATEGORY) return false;
        *answer = 0;
        // Testing for more than 1 first keeps msg within the two titles below. On the way out the
        // old text stays, so it remains readable while it fades.
        if (msg > 1) {
            FrameFadeOpacity(m_title, 1, 0, STORE_LIST_SPRING_SECONDS, FRAME_FADE_FROM_SOURCE);
        } else {
            FrameFadeOpacity(m_title, 0, 1, STORE_LIST_SPRING_SECONDS, FRAME_FADE_FROM_SOURCE);
            CtlTextMlSetText(m_title, TextGet(STORE_HEADER_TITLES[msg]));
        }
        return true;
    }

private:
    uint32_t m_title = 0;
};

int32_t StoreListHeaderProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<CStoreListHeader>::Proc(hdr, msg, result);
}

// Target 1 means in place or arriving, target 0 means leaving. Rows for a new category are built
// while the list is hidden, so the swap is not seen.
class CStoreProductList : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        FrameBroadcastMsg(STORE_MSG_GET_CATEGORY, 0, &m_category);
        // 2 stands for no category, and a larger answer is folded into it. Refill does nothing for
        // 2, so the list stays empty until a change to 0 or 1.
        if (m_category > 1) m_category = 2;
        const CtlViewPageDesc page = {0x300, CtlFrameListProc, 0};
        m_view = FrameCreate(frameId, 0x20300, 0, CtlViewProc, (uintptr_t)&page, nullptr);
        const CtlViewPageDesc header = {0x300, StoreListHeaderProc, 0};
        CtlViewSetHeader(m_view, header);
        CtlFrameListSetSortHandler(Page(), StoreRowAfter);
        for (unsigned msgId : {(unsigned)FRAME_MSG_PREPARE, (unsigned)UI_MSG_CHAPTER_MASKS,
                               (unsigned)STORE_MSG_ADD_TO_CART, (unsigned)STORE_MSG_CATEGORY_CHANGED,
                               (unsigned)STORE_MSG_ITEM_SHOW_DETAILS, (unsigned)STORE_MSG_REMOVE_TO_CART,
                               (unsigned)STORE_MSG_UPDATE_TO_CART, (unsigned)STORE_MSG_CART_LOCALIZED})
            FrameSubscribeMsg(frameId, msgId);
    }
    void OnPrepare(uintptr_t record) override { Slide(record ? *(const float*)record : 0); }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        // Both a new layout and the spring move the view, so the size is kept for the Place calls
        // that Slide makes.
        m_size = {layout.width, layout.height};
        Place();
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer);

private:
    uint32_t Page() const { return CtlViewGetPage(m_view); }
    void Refill(bool keepScroll);
    void Slide(float seconds);
    void Place() {
        MathVec2 root = {0, 0};
        FrameGetRootSize(&root);
        // Position 1 puts the view at y 0 and position 0 a whole root height before it: with a
        // root of 800, 0.25 gives -600.
        FrameSetRect(m_view, {STORE_LIST_X, root.y * (m_position - 1)}, m_size);
    }

    uint32_t m_view = 0;
    float m_position = 0, m_target = 0, m_velocity = 0;
    uint32_t m_category = 2;
    // UINT32_MAX matches no row, so nothing is highlighted until a product has been shown.
    uint32_t m_shownEntry = UINT32_MAX;
    MathVec2 m_size = {0, 0};
};

// Rebuilds the rows from the cart's current prices. The scroll position is read before the clear,
// since emptying the page and setting the scroll to 0 would lose it. Without a cart the list ends
// up empty, but the header still gets its title.
void CStoreProductList::Refill(bool keepScroll) {
    if (m_category > 1) return;
    CtlViewScrollData scroll = {};
    CtlViewGetScrollV(m_view, &scroll);
    const uint32_t page = Page();
    CtlFrameListClear(page);
    CtlViewSetScrollV(m_view, 0);
    const StoreShopCart* cart = StoreListCart();
    if (cart && m_category < ConstStoreGetCategoryCount()) {
        const ConstStoreCategory* category = ConstStoreGetCategory(m_category);
        // The range includes last, hence <= and not <.
        for (const ConstStoreEntry* const* at = category->first; at <= category->last; ++at) {
            const uint32_t entry = StoreEntryOf(*at);
            // The entry is passed twice: as the item code, by which the sort and the highlight
            // loop find the row, and as the row's create parameter.
            if (StoreShopCartIsPriced(cart, entry)) CtlFrameListAddItem(page, 0, entry, StoreProductRowProc, entry);
        }
    }
    if (keepScroll) CtlViewSetScrollV(m_view, scroll.pos);
    FrameSendMsg(CtlViewGetHeader(m_view), STORE_HEADER_MSG_CATEGORY, m_category, nullptr);
}

// Advances a critically damped spring by one frame and places the view. Zero seconds leave
// position and velocity as they are, but the hidden test still runs.
void CStoreProductList::Slide(float seconds) {
    // Why: the toolkit bounds the render time, but a clock that is not a number must not poison the spring.
    if (!std::isfinite(seconds) || seconds < 0) seconds = 0;
    const float w = 2 / STORE_LIST_SPRING_SECONDS, x = w * seconds;
    // k approximates e^-x by dividing by the start of its series, so it stays within 0 to 1 even
    // for a long frame. The rate w is 2 / 0.125 = 16; at 1/60 s x is 0.267 and k about 0.766,
    // which moves a resting list from 0 to about 0.03 on its way to 1.
    const float k = 1 / (1 + x + x * x / 2 + x * x * x / 6);
    const float d = m_position - m_target, g = seconds * (m_velocity + w * d);
    m_position = m_target + k * (d + g);
    m_velocity = k * (m_velocity - w * g);
    // Position and target both start at 0, so the first prepare message also comes through here
    // and does the first fill.
    if (m_target == 0 && m_position < STORE_LIST_HIDDEN) {
        m_target = 1;
        Refill(false);
        // Fresh rows have no selection child and missed earlier broadcasts, so they are told the
        // shown entry. Item codes are store entries, so trying every entry finds each row; 0 means
        // the entry has none.
        for (uint32_t code = 0; code < STORE_ENTRIES; ++code)
            if (const uint32_t row = CtlFrameListGetItemFrameId(Page(), code))
                FrameSendMsg(row, STORE_ROW_MSG_HIGHLIGHT, m_shownEntry, nullptr);
    }
    Place();
}

bool CStoreProductList::AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
    *answer = 0;
    switch (hdr->msgId) {
    case UI_MSG_CHAPTER_MASKS:
    case STORE_MSG_ADD_TO_CART:
    case STORE_MSG_REMOVE_TO_CART:
    // Prices may differ after these messages, so the rows are rebuilt in place and the reader's
    // scroll position is kept.
    case STORE_MSG_UPDATE_TO_CART: Refill(true); return true;
    case STORE_MSG_CART_LOCALIZED: Refill(false); return true;
    case STORE_MSG_CATEGORY_CHANGED:
        if (msg > 1) {
            LogMsg(LOG_ERROR, "StoreProductList: category %u; the list stays", (unsigned)msg);
            return true;
        }
        if (msg != m_category) {
            m_category = (uint32_t)msg;
            // If the list is already leaving, storing the category is enough: the refill at the
            // hidden point reads the latest one. Two quick changes therefore cause one slide and
            // one refill.
            if (m_target == 1) {
                m_target = 0;
                FrameSendMsg(CtlViewGetHeader(m_view), STORE_HEADER_MSG_CATEGORY, 2, nullptr);
            }
        }
        return true;
    // Only remembered for later refills; existing rows subscribe to the same message and highlight
    // themselves.
    case STORE_MSG_ITEM_SHOW_DETAILS: m_shownEntry = (uint32_t)msg; return true;
    case STORE_LIST_MSG_GET_VIEW:
        if (result)
            *(StoreProductListView*)result = {m_category, m_position, m_target, m_shownEntry, Page(), m_view};
        return true;
    default: return false;
    }
}

class CStoreProductRow : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        const uintptr_t param = record ? *(const uintptr_t*)record : STORE_ENTRIES;
        // Why: the entry comes from a list item's parameter; one past the table would read beyond it.
        m_entry = param < STORE_ENTRIES ? (uint32_t)param : 0;
        if (param >= STORE_ENTRIES) LogMsg(LOG_ERROR, "StoreProductRow: entry %u; shown as entry 0", (unsigned)param);
        const ConstStoreEntry* record_ = ConstStoreGetEntry(m_entry);
        const bool featured = FrameTestStyles(frameId, STORE_ROW_STYLE_FEATURED) != 0;
        FrameCreate(frameId, 0x4300, STORE_ROW_CHILD_NAME, CtlTextMlProc, (uintptr_t)TextGet(record_->thirdText),
                    nullptr);
        if (!featured) {
            const CtlImgDesc icon = {StoreCreatePictureMaterial(STORE_ICON_FILE, false), {1, 1}, {0, 0}, {STORE_ICON_SIZE, STORE_ICON_SIZE}};
            FrameCreate(frameId, 0x300, STORE_ROW_CHILD_ICON, CtlImgProc, (uintptr_t)&icon, nullptr);
            HandleCloseIfValid(icon.material);
        }
        m_picture = FrameCreate(frameId, 0, STORE_ROW_CHILD_PICTURE, CtlImgProc, 0, u"ImgItem");
        // A true result means the picture can be set at once. Otherwise the row waits for
        // STORE_MSG_FILE_READY carrying its file id.
        if (StoreFileRequest(record_->iconFile, 0)) SetPicture();
        FrameSubscribeMsg(frameId, STORE_MSG_FILE_READY);
        FrameSubscribeMsg(frameId, STORE_MSG_ITEM_SHOW_DETAILS);
    }
    void OnMouseDown(uintptr_t record) override {
        if (!record || ((const FrameMsgMouse*)record)->button != 0) return;
        // A category change makes the product page select that category's first priced entry. The
        // category therefore goes out before the clicked entry; the other way round, the change
        // could replace the click.
        FrameBroadcastMsg(STORE_MSG_SET_CATEGORY, ConstStoreGetEntry(m_entry)->category, nullptr);
        FrameBroadcastMsg(STORE_MSG_ITEM_SHOW_DETAILS, m_entry, nullptr);
        StoreClickSound();
    }
    void OnLayout(uintptr_t record) override;
    void OnMeasure(uintptr_t record) override;
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        case STORE_ROW_MSG_ENTRY:
            if (result) *(uint32_t*)result = m_entry;
            return true;
        case STORE_ROW_MSG_HAS_PICTURE:
            if (result) *(uint32_t*)result = m_hasPicture;
            return true;
        case STORE_ROW_MSG_HIGHLIGHT:
        case STORE_MSG_ITEM_SHOW_DETAILS: Highlight((uint32_t)msg); return true;
        case STORE_MSG_FILE_READY:
            // The test for a nonzero msg keeps an entry without an icon file from matching id 0,
            // and m_hasPicture prevents setting the picture twice.
            if (!m_hasPicture && msg && msg == ConstStoreGetEntry(m_entry)->iconFile) SetPicture();
            return true;
        default: return false;
        }
    }

private:
    void SetPicture() {
        float width, height;
        StoreProductPictureSize(m_entry, &width, &height);
        HGrMaterial material = StoreCreatePictureMaterial(ConstStoreGetEntry(m_entry)->iconFile, false);
        // The picture sits in the top left of a 256 x 256 image, so the texture extent is cut to
        // match: a width of 185 uses 185 / 256 = 0.72 of it.
        CtlImgSetImage(m_picture, material, {width, height}, {width / 256, height / 256}, {0, 0});
        HandleCloseIfValid(material);
        m_hasPicture = 1;
    }
    void Highlight(uint32_t shown) {
        if (FrameTestStyles(frameId, STORE_ROW_STYLE_FEATURED)) return;
        // The selection child is itself the highlight state, so repeated messages neither stack a
        // second one nor destroy a missing one.
        const uint32_t selection = FrameGetChild(frameId, STORE_ROW_CHILD_SELECTION);
        if (shown == m_entry && !selection) {
            const uint32_t created =
                FrameCreate(frameId, STORE_ROW_SELECTION_STYLE, STORE_ROW_CHILD_SELECTION, UiCtlAnimSelectionProc, 0, nullptr);
            FrameSetDepthLayer(created, 1);
        } else if (shown != m_entry && selection) {
            FrameDestroy(selection);
        }
        FrameContentInvalidate(frameId);
    }
    float PictureSide() const { return FrameTestStyles(frameId, STORE_ROW_STYLE_LARGE) ? 200.0f : 128.0f; }

    uint32_t m_entry = 0;
    uint32_t m_picture = 0;
    uint32_t m_hasPicture = 0;
};

void CStoreProductRow::OnLayout(uintptr_t record) {
    const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
    if (layout.width <= 0 || layout.height <= 0) return;
    // Half a text line is the margin throughout. With h 8, width 400 and a 128 picture, the icon
    // starts at 8, the picture at 32 and the name at 168 with width 224, which ends 8 short of the
    // row.
    const float h = FrameGetTextStyleHeight(0) / 2, side = PictureSide();
    const uint32_t name = FrameGetChild(frameId, STORE_ROW_CHILD_NAME);
    if (FrameTestStyles(frameId, STORE_ROW_STYLE_FEATURED)) {
        FrameSetRect(m_picture, {(layout.width - side) / 2, layout.height - h - side}, {side, side});
        FrameSetRect(name, {h, h}, {layout.width - 2 * h, layout.height - 3 * h - side});
        return;
    }
    const uint32_t icon = FrameGetChild(frameId, STORE_ROW_CHILD_ICON);
    FrameSetRect(icon, {h, layout.height - h - STORE_ICON_SIZE}, {STORE_ICON_SIZE, STORE_ICON_SIZE});
    const float left = 2 * h + STORE_ICON_SIZE;
    FrameSetRect(m_picture, {left, layout.height - h - side}, {side, side});
    FrameSetRect(name, {left + side + h, h}, {layout.width - left - side - 2 * h, layout.height - 2 * h});
}

void CStoreProductRow::OnMeasure(uintptr_t record) {
    const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
    const float h = FrameGetTextStyleHeight(0) / 2, side = PictureSide();
    // The featured height is the picture, three margins and one text line of 2 * h: with h 8 and
    // side 128 that is 168, which leaves the name 16 in OnLayout.
    if (FrameTestStyles(frameId, STORE_ROW_STYLE_FEATURED))
        *measure.result = {2 * h + side, side + 2 * h + 3 * h};
    else
        *measure.result = {measure.width, side + 2 * h};
}

} // namespace

int32_t StoreProductListProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<CStoreProductList>::Proc(hdr, msg, result);
}

int32_t StoreProductRowProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<CStoreProductRow>::Proc(hdr, msg, result);
}

// Gives 256 x 256 unless a case below narrows it. Entries 54 and 56 and any past the table return
// before the kind is read, which also keeps the table lookup in range.
void StoreProductPictureSize(uint32_t entry, float* width, float* height) {
    *width = *height = 256;
    if (entry == 54) *width = *height = 230;
    if (entry == 54 || entry == 56 || entry >= STORE_ENTRIES) return;
    const uint32_t kind = ConstStoreGetEntry(entry)->kind;
    if ((entry >= 37 && entry <= 42) || kind == 1 || kind == 3) {
        *width = 185;
        *height = 256;
    }
}
