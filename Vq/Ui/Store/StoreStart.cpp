// StoreStart.cpp: the start page: its choice of promotion picture, click target and featured products, the
// featured row and the category tile.
#include "Vq/Ui/Store/StoreStart.h"

#include "Vq/Ui/Store/StoreBanner.h"
#include "Vq/Ui/Store/StoreControls.h"
#include "Vq/Ui/Store/StoreLocal.h"
#include "Vq/Ui/Store/StoreProductList.h"
#include "Vq/Ui/Store/StoreShopCart.h"

#include "Base/Rtl/Assert.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Text/Text.h"
#include "Vq/Ui/UiCtlHandler.h"

namespace {

constexpr uint32_t STORE_TEXT_HEADLINE = 73491;
constexpr uint32_t STORE_TEXT_SECOND = 73493;
// Indexed by category number, so its two elements go together with the clamp to 0 or 1 in
// CStoreCategoryTile::OnCreate.
constexpr uint32_t STORE_TEXT_CATEGORY_NAMES[2] = {73494, 73495};
constexpr uint32_t STORE_TEXT_CATEGORY_LINK = 73492;
constexpr uint32_t STORE_FEATURED_ITEM_STYLE = 0x2300;
constexpr uint32_t STORE_ROW_KIND_FEATURED = 1;
constexpr uint32_t STORE_TILE_NOTIFY_CHOOSE = 8;
constexpr uint32_t STORE_TILE_CHILD_LINK = 0;
constexpr uint32_t STORE_TILE_CHILD_NAME = 1;
// Marks an empty featured slot. Fill() drops it through its entry >= STORE_ENTRIES test and has no
// separate check for it.
constexpr uint32_t NONE = STORE_ENTRY_NONE;

// {promotion bit, picture or click target}, first match; the row of bit 256 that needs the rightsEx bit clear
// comes before the other rows of 256.
struct StorePromotionRow {
    // Tested against the promotion bits. The 0x20000 used as a promotion bit in the tables is
    // unrelated to the 0x20000 bit of rightsEx.
    uint32_t bit;
    bool onlyWithoutRight; // matches only while rightsEx bit 0x20000 is clear
    // Each table fills one of the two result fields and leaves the other 0: s_storePromotions sets
    // picture, s_storeTargets sets target.
    uint32_t picture;
    uint32_t target;
};
// Row order is priority and does not follow bit values. Bits 128 and 256 together give picture 11
// while the rightsEx bit is clear; with it set the first 256 row is passed over and 128 wins with
// picture 10. Bit 256 alone gives 11 either way, through its second row.
const StorePromotionRow s_storePromotions[] = {
    {2, false, 1, 0},        {4, false, 2, 0},         {8, false, 5, 0},        {32, false, 8, 0},
    {64, false, 9, 0},       {0x40000, false, 21, 0},  {256, true, 11, 0},      {128, false, 10, 0},
    {0x80000, false, 22, 0}, {256, false, 11, 0},      {512, false, 12, 0},     {1024, false, 13, 0},
    {0x4000, false, 17, 0},  {0x8000, false, 18, 0},   {0x10000, false, 19, 0}, {0x20000, false, 20, 0},
};
// Equals the picture of bit 1024, so a result of 13 does not tell whether a promotion matched.
constexpr uint32_t STORE_PICTURE_NONE = 13;

// The click targets have a first-match order of their own (bit 32 before 8).
const StorePromotionRow s_storeTargets[] = {
    {32, false, 0, 74},       {8, false, 0, 61},    {64, false, 0, 77},   {0x40000, false, 0, 96},
    {256, true, 0, 17},       {128, false, 0, 80},  {0x80000, false, 0, 99}, {512, false, 0, 84},
    {1024, false, 0, 88},     {0x20000, false, 0, 93},
};

// Shared by the picture and target lookups, which differ in their table and the field they read.
// Returns a pointer into the static table, or null when no row applies, and the callers turn null
// into their own default.
const StorePromotionRow* StorePromotionMatch(const StorePromotionRow* rows, unsigned count, uint32_t bits,
                                            uint64_t rightsEx) {
    for (unsigned i = 0; i < count; ++i) {
        if (!(bits & rows[i].bit)) continue;
        // Moves on to later rows instead of ending the search, so another promotion or a second
        // row of the same bit can still match.
        if (rows[i].onlyWithoutRight && (rightsEx & STORE_ACCOUNT_RIGHT_EX_20000)) continue;
        return &rows[i];
    }
    return nullptr;
}

struct StoreFeaturedList {
    uint32_t bit; // 0: the list without promotions
    uint32_t slots[STORE_FEATURED_SLOTS];
};
// Searched from the top, so bits 0x800 and 0x1000 together give the 0x800 list. The row with bit 0
// accepts any bits and must stay last: rows after it would never be reached, and without it
// StoreFeaturedSlots could return with its output unwritten.
const StoreFeaturedList s_storeFeatured[] = {
    {0x800, {88, 49, 50, 51, 52, 53}},      {0x1000, {71, 80, 99, NONE, NONE, NONE}},
    {0x2000, {19, 61, 88, 90, 58, 49}},     {0x4000, {59, 58, 88, 90, 61, 19}},
    {0x10000, {19, 88, 89, 90, 61, 58}},    {0, {61, 58, 49, 88, 90, 19}},
};

// A click on the promotion picture: the target's category, then its details.
void StoreShowTarget(uint32_t entry) {
    // Also catches STORE_ENTRY_NONE, the target of a picture without a destination, and keeps the
    // table lookup below within range.
    if (entry >= STORE_ENTRIES) return;
    FrameBroadcastMsg(STORE_MSG_SET_CATEGORY, ConstStoreGetEntry(entry)->category, nullptr);
    FrameBroadcastMsg(STORE_MSG_ITEM_SHOW_DETAILS, entry, nullptr);
}

// Items left to right, each at the sum of the widths before it, top aligned.
void StoreFeaturedLayout(const TArray<uint32_t>& items, const FrameMsgLayout& msg) {
    // Vertical coordinates grow upward, so an item 80 high in a row 200 high gets y = 120. Widths
    // of 100 and 120 put the first three items at x = 0, 100 and 220; there is no wrapping.
    float x = 0;
    for (unsigned i = 0; i < items.Count(); ++i) {
        MathVec2 size = {0, 0};
        FrameMeasure(&size, items[i], {msg.width, msg.height});
        FrameSetRect(items[i], {x, msg.height - size.y}, size);
        x += size.x;
    }
}
// Counterpart of StoreFeaturedLayout: the widths add up and the tallest item sets the height. Both
// measure items against the same kind of limits, so change them together. An empty list measures 0
// by 0.
void StoreFeaturedMeasure(const TArray<uint32_t>& items, const FrameMsgMeasure& msg) {
    MathVec2 total = {0, 0};
    for (unsigned i = 0; i < items.Count(); ++i) {
        MathVec2 size = {0, 0};
        FrameMeasure(&size, items[i], {msg.width, msg.height});
        total.x += size.x;
        if (size.y > total.y) total.y = size.y;
    }
    *msg.result = total;
}

class CStoreFeaturedRow : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        // The record points to the create parameter; a null record counts as kind 0, which trips
        // the assertion below.
        const uintptr_t kind = record ? *(const uintptr_t*)record : 0;
        if (kind != STORE_ROW_KIND_FEATURED) ASSERT_TEXT("itemCurrent && itemTerm");
        FrameCreate(frameId, 0x300, STORE_FEATURED_CHILD_TILE, StoreCategoryTileProc, 1, nullptr);
        m_list = FrameCreate(frameId, 0x300, STORE_FEATURED_CHILD_LIST, CtlFrameListProc, 0, nullptr);
        // Both callbacks are installed before Fill() adds the items they arrange.
        CtlFrameListSetLayoutFunc(m_list, StoreFeaturedLayout);
        CtlFrameListSetMeasureFunc(m_list, StoreFeaturedMeasure);
        Fill();
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        const uint32_t tile = FrameGetChild(frameId, STORE_FEATURED_CHILD_TILE);
        MathVec2 tileSize = {0, 0};
        FrameMeasure(&tileSize, tile, {layout.width, layout.height});
        // The tile takes the top strip and the list the rest below it: with a height of 300 and a
        // tile 60 high, the tile spans y 240 to 300 and the list 0 to 240.
        FrameSetRect(tile, {0, layout.height - tileSize.y}, {layout.width, tileSize.y});
        FrameSetRect(m_list, {0, 0}, {layout.width, layout.height - tileSize.y});
    }

private:
    void Fill() {
        CtlFrameListClear(m_list);
        StoreShopCart* cart = nullptr;
        // The cart comes back through the broadcast's result pointer. It stays null if nobody
        // answers, and the list is then left empty.
        FrameBroadcastMsg(STORE_MSG_GET_CART, 0, &cart);
        if (!cart) return;
        uint32_t slots[STORE_FEATURED_SLOTS];
        StoreFeaturedSlots(cart->promotionBits, slots);
        const uint32_t region = StoreAccountRegion();
        for (uint32_t entry : slots) {
            if (entry >= STORE_ENTRIES) continue;
            // The range check above has to come first, since this looks up the entry's record.
            // Skipped products leave no gap, because the layout places just the items that were
            // added.
            if (!StoreEntryInRegion(ConstStoreGetEntry(entry), region) || !StoreShopCartIsPriced(cart, entry))
                continue;
            // The entry number is both the item's code in the list and the create parameter of its
            // product row.
            CtlFrameListAddItem(m_list, STORE_FEATURED_ITEM_STYLE, entry, StoreProductRowProc, entry);
        }
    }

    uint32_t m_list = 0;
};

class CStoreCategoryTile : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        const uintptr_t category = record ? *(const uintptr_t*)record : 0;
        // Compared at full width before narrowing, so a large value becomes 1 instead of being cut
        // down to a wrong index. A missing record gives category 0.
        m_category = category > 1 ? 1 : (uint32_t)category;
        const uint32_t name = FrameCreate(frameId, 0x300, STORE_TILE_CHILD_NAME, CtlTextMlProc,
                                          (uintptr_t)TextGet(STORE_TEXT_CATEGORY_NAMES[m_category]), nullptr);
        CtlTextMlSetColor(name, 0xFFFFFFFF);
        const uint32_t link = FrameCreate(frameId, 0x40300, STORE_TILE_CHILD_LINK, CtlTextMlProc,
                                          (uintptr_t)TextGet(STORE_TEXT_CATEGORY_LINK), nullptr);
        CtlTextMlSetColor(link, 0xFFFFFFFF);
    }
    void OnMouseDown(uintptr_t record) override {
        if (record && ((const FrameMsgMouse*)record)->button == 0) Choose();
    }
    // The link child reports its own click as a notification, while a press on the tile itself
    // arrives in OnMouseDown; both end in Choose().
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)record;
        if (n.childCode == STORE_TILE_CHILD_LINK && n.notifyId == STORE_TILE_NOTIFY_CHOOSE) Choose();
    }

private:
    void Choose() {
        FrameBroadcastMsg(STORE_MSG_SET_CATEGORY, m_category, nullptr);
        StoreClickSound();
    }
    uint32_t m_category = 0;
};

class CStoreStartPage : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        StoreShopCart* cart = nullptr;
        FrameBroadcastMsg(STORE_MSG_GET_CART, 0, &cart);
        // Kept for the life of the page, so a later click is resolved with the same promotion bits
        // that chose the picture. Without a cart the bits are 0, which gives picture 13 and no
        // target.
        m_bits = cart ? cart->promotionBits : 0;
        const uint32_t headline = FrameCreate(frameId, 0x300, STORE_START_CHILD_HEADLINE, CtlTextMlProc,
                                              (uintptr_t)TextGet(STORE_TEXT_HEADLINE), nullptr);
        CtlTextMlSetColor(headline, 0xFFFFFFFF);
        const uint32_t second = FrameCreate(frameId, 0x300 | FRAME_STYLE_HIDDEN, STORE_START_CHILD_SECOND,
                                            CtlTextMlProc, (uintptr_t)TextGet(STORE_TEXT_SECOND), nullptr);
        CtlTextMlSetColor(second, 0xFFFFFFFF);
        FrameCreate(frameId, 0x300, STORE_START_CHILD_BANNER, StoreBannerProc,
                    StorePromotionPicture(m_bits, StoreCall().rightsEx()), nullptr);
        // A local whose address goes to the view as its create parameter, so it is valid only
        // until OnCreate returns. The kind in it reaches CStoreFeaturedRow::OnCreate.
        const CtlViewPageDesc page = {0x300, StoreFeaturedRowProc, STORE_ROW_KIND_FEATURED};
        FrameCreate(frameId, 0x20300, STORE_START_CHILD_SCROLL, CtlViewProc, (uintptr_t)&page, nullptr);
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)record;
        // The target is worked out from m_bits and the current rightsEx at the moment of the
        // click, not from the notification's own value.
        if (n.childCode == STORE_START_CHILD_BANNER && n.notifyId == STORE_BANNER_NOTIFY_CLICK)
            StoreShowTarget(StorePromotionTarget(m_bits, StoreCall().rightsEx()));
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        const float g = FrameGetTextStyleHeight(9) / 2;
        // Stacks downward from half a text line below the top edge; top is the space still free.
        // With a height of 600, a gap of 10 and children 40, 30 and 256 high, their y values are
        // 550, 520 and 264, and the scroll view gets the lowest 264. The order in the loop's list
        // sets the order on screen, not the child codes.
        float top = layout.height - g;
        for (uint32_t code : {(uint32_t)STORE_START_CHILD_HEADLINE, (uint32_t)STORE_START_CHILD_SECOND,
                              (uint32_t)STORE_START_CHILD_BANNER}) {
            const uint32_t child = FrameGetChild(frameId, code);
            MathVec2 size = {0, 0};
            FrameMeasure(&size, child, {layout.width, top});
            FrameSetRect(child, {0, top - size.y}, {layout.width, size.y});
            top -= size.y;
        }
        // Children taller than the page would make top negative, so the scroll view's height stops
        // at 0.
        FrameSetRect(FrameGetChild(frameId, STORE_START_CHILD_SCROLL), {0, 0}, {layout.width, top > 0 ? top : 0});
    }

private:
    uint32_t m_bits = 0;
};

} // namespace

uint32_t StorePromotionPicture(uint32_t promotionBits, uint64_t rightsEx) {
    const StorePromotionRow* row = StorePromotionMatch(
        s_storePromotions, sizeof(s_storePromotions) / sizeof(*s_storePromotions), promotionBits, rightsEx);
    return row ? row->picture : STORE_PICTURE_NONE;
}

uint32_t StorePromotionTarget(uint32_t promotionBits, uint64_t rightsEx) {
    const StorePromotionRow* row =
        StorePromotionMatch(s_storeTargets, sizeof(s_storeTargets) / sizeof(*s_storeTargets), promotionBits, rightsEx);
    // Bits without a row in the target table end here, for example 2 or 4: their picture shows but
    // a click does nothing.
    return row ? row->target : STORE_ENTRY_NONE;
}

void StoreFeaturedSlots(uint32_t promotionBits, uint32_t out[STORE_FEATURED_SLOTS]) {
    for (const StoreFeaturedList& list : s_storeFeatured) {
        // A list bit of 0 skips this test, which makes the last list the fallback.
        if (list.bit && !(promotionBits & list.bit)) continue;
        for (unsigned i = 0; i < STORE_FEATURED_SLOTS; ++i) out[i] = list.slots[i];
        return;
    }
}

// The handler classes are local to this source file; this function and the two after it are the
// frame procedures that other code passes to FrameCreate.
int32_t StoreStartPageProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<CStoreStartPage>::Proc(hdr, msg, result);
}

int32_t StoreFeaturedRowProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<CStoreFeaturedRow>::Proc(hdr, msg, result);
}

int32_t StoreCategoryTileProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<CStoreCategoryTile>::Proc(hdr, msg, result);
}

uint32_t StoreStartGetFeaturedRow(uint32_t startPage) {
    const uint32_t view = FrameGetChild(startPage, STORE_START_CHILD_SCROLL);
    // A start page without its scroll view yields 0 and the view is not asked for its page.
    return view ? CtlViewGetPage(view) : 0;
}
