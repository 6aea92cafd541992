// StoreStartTest.cpp: the store's start page choices (promotion picture, click target, featured products),
// its controls (price formatting, the button's look, the edit filter) and the product list over real frames
// on the fake clock: which products get rows, the slide between categories, the scroll position and the
// pictures that arrive with their files.
#include "Vq/Ui/Store/StoreControls.h"
#include "Vq/Ui/Store/StoreFile.h"
#include "Vq/Ui/Store/StoreFrame.h"
#include "Vq/Ui/Store/StoreLocal.h"
#include "Vq/Ui/Store/StoreProductList.h"
#include "Vq/Ui/Store/StoreStart.h"

#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Engine/Text/Text.h"
#include "Vq/Ui/UiLanguage.h"

#include <set>
#include <string>
#include <vector>

namespace {

TEST(StoreStart, FeaturedProductsFollowTheFirstMatchingPromotion) {
    struct Case {
        const char* name;
        uint32_t bits;
        uint32_t slots[STORE_FEATURED_SLOTS];
    };
    // Pads a short list: the 0x1000 promotion names three entries, so its last three slots must
    // come back as STORE_ENTRY_NONE rather than keep what the array held before.
    constexpr uint32_t N = STORE_ENTRY_NONE;
    // Cases with two bits fix which promotion wins, and the last case shows that bits without a
    // list fall back to the same six entries as no promotion at all.
    const Case cases[] = {
        {"0x800 wins over 0x1000", 0x800 | 0x1000, {88, 49, 50, 51, 52, 53}},
        {"0x1000 alone", 0x1000, {71, 80, 99, N, N, N}},
        {"0x2000 before 0x4000", 0x2000 | 0x4000, {19, 61, 88, 90, 58, 49}},
        {"0x10000", 0x10000, {19, 88, 89, 90, 61, 58}},
        {"no promotion", 0, {61, 58, 49, 88, 90, 19}},
        {"promotions without a list of their own", 0x8 | 0x20, {61, 58, 49, 88, 90, 19}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        uint32_t slots[STORE_FEATURED_SLOTS];
        StoreFeaturedSlots(c.bits, slots);
        // Compared as whole vectors, so the order of the entries counts and a failure prints both
        // lists.
        EXPECT_EQ(std::vector<uint32_t>(slots, slots + STORE_FEATURED_SLOTS),
                  std::vector<uint32_t>(c.slots, c.slots + STORE_FEATURED_SLOTS));
    }
}

TEST(StoreStart, ThePromotionPictureAndItsTarget) {
    struct Case {
        const char* name;
        uint32_t bits;
        uint64_t rightsEx;
        uint32_t picture, target;
    };
    // Picture and target are chosen separately, so one set of bits can take them from different
    // promotions: 8 | 32 shows 5 but leads to 74. The account right removes only 256's target: 17
    // becomes none while picture 11 stays, and with 128 also set the target falls through to 80.
    // Picture 13 is shared by no promotion and 1024, which differ in the target.
    const Case cases[] = {
        {"none", 0, 0, 13, STORE_ENTRY_NONE},
        {"2 shows picture 1 and leads nowhere", 2, 0, 1, STORE_ENTRY_NONE},
        {"8 before 32 for the picture, 32 first for the target", 8 | 32, 0, 5, 74},
        {"256 without the right", 256, 0, 11, 17},
        {"256 with the right: picture 11, no target", 256, STORE_ACCOUNT_RIGHT_EX_20000, 11, STORE_ENTRY_NONE},
        {"256 with the right gives way to 128's target", 256 | 128, STORE_ACCOUNT_RIGHT_EX_20000, 10, 80},
        {"0x40000 before 256", 0x40000 | 256, 0, 21, 96},
        {"1024", 1024, 0, 13, 88},
        {"0x20000", 0x20000, 0, 20, 93},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StorePromotionPicture(c.bits, c.rightsEx), c.picture);
        EXPECT_EQ(StorePromotionTarget(c.bits, c.rightsEx), c.target);
    }
}

TEST(StoreControls, PricesPrintWithTheirSlotsTextAndSeparator) {
    struct Case {
        uint32_t slot;
        float amount;
        uint32_t textId;
        const char16_t* digits;
    };
    // Each price has two decimals, zero included, and thousands are not grouped: 1234.5 gives
    // 1234.50. Only slot 2 uses a comma here.
    const Case cases[] = {
        {2, 12.5f, 34889, u"12,50"}, // decimal comma
        {0, 12.5f, 33142, u"12.50"},
        {1, 9.99f, 33142, u"9.99"},
        {3, 1234.5f, 34891, u"1234.50"},
        {2, 0, 34889, u"0,00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.slot);
        const std::u16string got = StoreFormatPrice(c.slot, c.amount);
        // The expected string goes through the same text entry as the code under test, so a case
        // fixes the text id and the digits but not the wording around them.
        const std::u16string expected = TextFormat(c.textId, (unsigned)TEXT_PARAM_STR1, (const wchar*)c.digits);
        EXPECT_EQ(got, expected);
    }
    // A record's slot 0 shows slot 1's price; a list price goes beside it in text 78936.
    const StorePriceRecord plain = {{1, 2, 3, 4}, 0, 0};
    // The four amounts differ, so the 2 can only have come from column 1. The list price of 0
    // means that no second price is shown.
    EXPECT_EQ(std::u16string(StorePriceText(plain)), std::u16string(StoreFormatPrice(1, 2)));
    const StorePriceRecord sale = {{0, 0, 4.49f, 0}, 2, 8.99f};
    // Both prices are kept in named strings because TextFormat below is given pointers into them.
    const std::u16string was = StoreFormatPrice(2, 8.99f), now = StoreFormatPrice(2, 4.49f);
    // The old price, 8.99, fills the first segment and the current one, 4.49 from column 2, the
    // second. Swapping them would present the higher price as the current one.
    EXPECT_EQ(std::u16string(StorePriceText(sale)),
              std::u16string(TextFormat(78936, (unsigned)TEXT_PARAM_SEGMENT1, was.c_str(),
                                        (unsigned)(TEXT_PARAM_SEGMENT1 + 1), now.c_str())));
    // A record from outside with a slot past the four columns shows slot 1's price, reading nothing beyond.
    const StorePriceRecord outside = {{1, 2, 3, 4}, 9, 0};
    EXPECT_EQ(std::u16string(StorePriceText(outside)), std::u16string(StoreFormatPrice(1, 2)));
}

TEST(StoreControls, TheButtonsLookByStyleAndState) {
    struct Case {
        const char* name;
        uint32_t style;
        bool enabled, hover, selected;
        StoreButtonLook look;
    };
    const uint32_t W = 0xFFFFFFFF;
    // The look is written as list, icon side, image, tint, text colour. Disabled beats hover:
    // image 0 and the disabled colours although the mouse is over it. Selected beats hover for the
    // image, 2 instead of 1, while the text keeps the hover colour. Selection changes the image
    // only for styles that can be selected, so NEXT stays at image 0 while SELECT and LEFT go to
    // 2.
    const Case cases[] = {
        {"plain", 0, true, false, false, {0, true, 0, W, STORE_BUTTON_TEXT_ENABLED}},
        {"under the mouse", 0, true, true, false, {0, true, 1, W, STORE_BUTTON_TEXT_HOVER}},
        {"disabled under the mouse", STORE_BUTTON_STYLE_BACK, false, true, false,
         {1, false, 0, STORE_BUTTON_TINT_DISABLED, STORE_BUTTON_TEXT_DISABLED}},
        {"selected selectable", STORE_BUTTON_STYLE_SELECT, true, true, true, {4, true, 2, W, STORE_BUTTON_TEXT_HOVER}},
        {"selected not selectable", STORE_BUTTON_STYLE_NEXT, true, false, true, {2, false, 0, W, STORE_BUTTON_TEXT_ENABLED}},
        {"cart", STORE_BUTTON_STYLE_CART, true, false, false, {3, false, 0, W, STORE_BUTTON_TEXT_ENABLED}},
        {"left", STORE_BUTTON_STYLE_LEFT, true, false, true, {0, true, 2, W, STORE_BUTTON_TEXT_ENABLED}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const StoreButtonLook look = StoreButtonGetLook(c.style, c.enabled, c.hover, c.selected);
        // Compared field by field so that a failure names the part of the look that differs.
        EXPECT_EQ(look.list, c.look.list);
        EXPECT_EQ(look.iconLeft, c.look.iconLeft);
        EXPECT_EQ(look.image, c.look.image);
        EXPECT_EQ(look.tint, c.look.tint);
        EXPECT_EQ(look.textColour, c.look.textColour);
    }
}

// ---- Over real frames ----------------------------------------------------------------------------------

// The store's world for the panels: the account's territory, content files by state, and a stand-in store
// frame answering the cart and category queries.
struct StorePanelWorld {
    uint32_t territory = 1;
    // Ids of the files that the ready call reports as loaded. A test adds an id before the moment
    // at which a row should find its file there.
    std::set<uint32_t> resident;
    std::vector<uint32_t> queued;
    // Handed out by address, so a test can change the promotion or the catalog and the next query
    // sees it.
    StoreShopCart cart;
    // Only the answer to the category query, which a new list starts from. Later switches are
    // broadcast with the new category as their value and leave this field as it is.
    uint32_t category = 0;
};
// The lambdas below capture nothing, so they reach the running test's world through this pointer.
// They use it without a check, so it must be set before the calls are installed and cleared only
// after they are removed.
StorePanelWorld* s_panelWorld;

// The entries are positional: rights, extended rights, unlocks, territory, language, broadcast,
// queue, open, ready, close. A file handle is just the id shifted left by 4, with no object behind
// it: id 0x123 opens as 0x1230, and the ready call shifts it back to look it up. Nothing is
// allocated, so closing has nothing to do.
const StoreCalls s_panelCalls = {
    [] { return (uint64_t)0; },
    [] { return (uint64_t)0; },
    [](uint32_t) { return 0u; },
    [] { return s_panelWorld->territory; },
    [] { return 0u; },
    [](uint32_t msgId, uintptr_t wparam) { FrameBroadcastMsg(msgId, wparam, nullptr); },
    [](uint32_t fileId) { s_panelWorld->queued.push_back(fileId); },
    [](uint32_t fileId) { return reinterpret_cast<HFile>((uintptr_t)fileId << 4); },
    [](HFile file) { return s_panelWorld->resident.count((uint32_t)((uintptr_t)file >> 4)) != 0; },
    [](HFile) {},
};

// Answers a query only when the sender gave a place for the result; a query without one, like
// every other message, goes on to the base proc.
int32_t StorePanelStoreProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == STORE_MSG_GET_CART && result) {
        *(StoreShopCart**)result = &s_panelWorld->cart;
        return 0;
    }
    if (hdr->msgId == STORE_MSG_GET_CATEGORY && result) {
        *(uint32_t*)result = s_panelWorld->category;
        return 0;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

class StorePanelTest : public FrameTest {
protected:
    // The order matters: the world is in place before the calls that read it, and the calls before
    // any frame that may use them. The cart gets its catalog last, before a test creates its first
    // list.
    void SetUp() override {
        FrameTest::SetUp();
        s_panelWorld = &m_world;
        StoreTestSetCalls(&s_panelCalls);
        OpenWindow();
        InContext([&] {
            const uint32_t store = FrameCreate(0, 0, 4, StorePanelStoreProc, 0, nullptr);
            // Lists and rows are created without being told this frame's id, so it subscribes to
            // the two queries they depend on.
            FrameSubscribeMsg(store, STORE_MSG_GET_CART);
            FrameSubscribeMsg(store, STORE_MSG_GET_CATEGORY);
            // Codes 2 (the campaign, entries 7-12 one per region), 3 (entry 19), 24 (entry 49, category 1)
            // and 65 (entry 88, category 1) priced; 37 (entry 61) listed at 0.
            StoreCatalogRecord catalog = {};
            const uint32_t codes[] = {2, 3, 24, 65, 37};
            for (uint32_t code : codes) {
                catalog.codes[catalog.itemCount] = code;
                // Every currency slot gets the same price, so no test depends on which slot the
                // account uses. The item count is the index into both arrays and therefore goes up
                // only after the code and all its prices are written.
                for (unsigned slot = 0; slot < STORE_CURRENCIES; ++slot)
                    catalog.prices[slot][catalog.itemCount] = code == 37 ? 0.0f : 5.0f;
                ++catalog.itemCount;
            }
            catalog.currency = 1;
            StoreShopCartSetCatalog(&m_world.cart, catalog);
        });
    }
    // Files are released first, while the frame context and the store calls still exist. The calls
    // go only after the frame teardown, so anything that runs during it still finds a world to
    // ask.
    void TearDown() override {
        InContext([] { StoreFileReleaseAll(); });
        FrameTest::TearDown();
        StoreTestSetCalls(nullptr);
        s_panelWorld = nullptr;
    }
    // The entries of a frame list's items, in their order.
    std::vector<uint32_t> Items(uint32_t list) {
        std::vector<uint32_t> entries;
        InContext([&] {
            uint32_t code = 0, frame = 0;
            // Walks the list from item to item: each step passes the last code and receives the
            // next frame and code. Frame 0 ends the walk, so an empty list gives an empty vector.
            CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_REL_FIRST, 0, &frame, &code);
            while (frame) {
                entries.push_back(code);
                CtlFrameListGetRelatedItem(list, CTL_FRAMELIST_REL_NEXT, code, &frame, &code);
            }
        });
        return entries;
    }
    StoreProductListView ListView(uint32_t list) {
        StoreProductListView view = {};
        // The view is a snapshot, so tests ask again after each pass or broadcast instead of
        // keeping one.
        InContext([&] { FrameSendMsg(list, STORE_LIST_MSG_GET_VIEW, 0, &view); });
        return view;
    }
    void Broadcast(uint32_t msgId, uintptr_t value) {
        InContext([&] { FrameBroadcastMsg(msgId, value, nullptr); });
    }
    uint32_t MakeList() {
        uint32_t list = 0;
        InContext([&] {
            list = FrameCreate(0, 0, 5, StoreProductListProc, 0, nullptr);
            // The height of 300 is what the scroll test relies on: seven rows must not fit into
            // it.
            FrameSetRect(list, {0, 0}, {600, 300});
        });
        return list;
    }

    StorePanelWorld m_world;
};

TEST_F(StorePanelTest, TheFeaturedRowSkipsProductsWithoutAPriceOrOfAnotherRegion) {
    struct Case {
        const char* name;
        uint32_t bits;
        // What is left of the promotion's list, in its order. Without a promotion 61, 58, 49, 88,
        // 90, 19 loses 61, 58 and 90 and leaves 49, 88, 19.
        std::vector<uint32_t> rows;
    };
    const Case cases[] = {
        // 61 has no price, 58, 50-53 and 90 none in the catalog.
        {"no promotion: the list's order", 0, {49, 88, 19}},
        {"0x800 and 0x1000 take 0x800's list", 0x800 | 0x1000, {88, 49}},
        {"0x1000 alone: nothing priced, an empty row", 0x1000, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set before the row is created: the items are read without a pass in between, so the row
        // has to choose them while it is being made.
        m_world.cart.promotionBits = c.bits;
        uint32_t row = 0;
        InContext([&] { row = FrameCreate(0, 0, 6, StoreFeaturedRowProc, 1, nullptr); });
        std::vector<uint32_t> rows;
        for (uint32_t entry : Items(FrameGetChild(row, STORE_FEATURED_CHILD_LIST))) rows.push_back(entry);
        EXPECT_EQ(rows, c.rows);
        // Removed before the next case, which creates its own row under the same child number 6.
        InContext([&] { FrameDestroy(row); });
    }
}

// The position runs from 0, out of sight, to 1, fully shown, and the target says which way the
// list is moving. Rows may be exchanged only near 0, so the test watches target, position and
// items together.
TEST_F(StorePanelTest, TheProductListShowsPricedProductsOfTheRegionAndSlidesBetweenCategories) {
    const uint32_t list = MakeList();
    EXPECT_EQ(ListView(list).category, 0u);
    EXPECT_TRUE(Items(ListView(list).page).empty()); // filled by the first slide
    RunPass(16);
    // Category 0: the region-1 copy of the campaign (7, not 8-12) and the add-on 19; 61 is unpriced.
    EXPECT_EQ(Items(ListView(list).page), (std::vector<uint32_t>{7, 19}));
    for (int i = 0; i < 30; ++i) RunPass(16);
    EXPECT_GT(ListView(list).position, 0.99f);

    // Switching: the old rows stay while the list slides out; the new ones come once it is out of sight.
    Broadcast(STORE_MSG_CATEGORY_CHANGED, 1);
    EXPECT_EQ(ListView(list).target, 0.0f);
    RunPass(16);
    EXPECT_EQ(Items(ListView(list).page), (std::vector<uint32_t>{7, 19}));
    // Back and forth while sliding: it keeps sliding out and refills with the last category asked for.
    Broadcast(STORE_MSG_CATEGORY_CHANGED, 0);
    // The last request wins: after 0 and then 1 the refill below must hold category 1's entries,
    // 49 and 88.
    Broadcast(STORE_MSG_CATEGORY_CHANGED, 1);
    EXPECT_EQ(ListView(list).target, 0.0f);
    // The target turns back to 1 in the pass that refills the list. The limit of 60 passes makes a
    // list that never turns fail at the next check instead of looping for ever.
    for (int i = 0; i < 60 && ListView(list).target == 0.0f; ++i) RunPass(16);
    EXPECT_EQ(ListView(list).target, 1.0f);
    // Proves that the loop stopped at the very start of the slide back in, so the new rows were
    // placed while the list was still out of sight.
    EXPECT_LT(ListView(list).position, 0.05f);
    EXPECT_EQ(Items(ListView(list).page), (std::vector<uint32_t>{49, 88}));
    for (int i = 0; i < 30; ++i) RunPass(16);
    EXPECT_GT(ListView(list).position, 0.99f);

    // Another region: its own campaign copy.
    m_world.territory = 2; // region 2 with language 0
    // The territory is changed before this broadcast because the refill is what picks the region's
    // copy: 7 gives way to 8, while 19 is sold in both regions.
    Broadcast(STORE_MSG_CATEGORY_CHANGED, 0);
    for (int i = 0; i < 60 && ListView(list).target == 0.0f; ++i) RunPass(16);
    EXPECT_EQ(Items(ListView(list).page), (std::vector<uint32_t>{8, 19}));
}

TEST_F(StorePanelTest, CartChangesKeepTheScrollPositionAndRelocalisationScrollsToTheTop) {
    // Set before the list is created, so it starts in category 1 and needs no switch.
    m_world.category = 1;
    // More category-1 products than the 300-unit view holds.
    StoreCatalogRecord catalog = {};
    for (uint32_t code = 24; code <= 30; ++code) {
        catalog.codes[catalog.itemCount] = code; // entries 49-55
        for (unsigned slot = 0; slot < STORE_CURRENCIES; ++slot) catalog.prices[slot][catalog.itemCount] = 2;
        ++catalog.itemCount;
    }
    InContext([&] { StoreShopCartSetCatalog(&m_world.cart, catalog); });
    const uint32_t list = MakeList();
    // Enough passes for the first fill and the slide in, so that neither disturbs the scroll
    // position set later.
    for (int i = 0; i < 40; ++i) RunPass(16);
    const uint32_t view = ListView(list).view;
    ASSERT_EQ(Items(ListView(list).page).size(), 7u);
    auto scroll = [&] {
        CtlViewScrollData data = {};
        InContext([&] { CtlViewGetScrollV(view, &data); });
        return data;
    };
    // The position 100 used below must lie inside the scroll range; otherwise the later comparison
    // with 100 would say nothing about keeping the position.
    ASSERT_GT(scroll().max, 100);
    InContext([&] { CtlViewSetScrollV(view, 100); });
    RunPass(16);
    Broadcast(STORE_MSG_ADD_TO_CART, 49);
    RunPass(16);
    EXPECT_EQ(scroll().pos, 100);
    Broadcast(STORE_MSG_CART_LOCALIZED, 0);
    RunPass(16);
    EXPECT_EQ(scroll().pos, 0);
}

TEST_F(StorePanelTest, ARowsPictureAppearsAsSoonAsItsFileIsResident) {
    const uint32_t list = MakeList();
    RunPass(16);
    const uint32_t page = ListView(list).page;
    uint32_t row = 0;
    InContext([&] { row = CtlFrameListGetItemFrameId(page, 19); });
    ASSERT_NE(row, 0u);
    auto hasPicture = [&] {
        // Starts at 9, neither yes nor no, so a row that leaves the message unanswered fails the
        // check.
        uint32_t has = 9;
        InContext([&] { FrameSendMsg(row, STORE_ROW_MSG_HAS_PICTURE, 0, &has); });
        return has;
    };
    EXPECT_EQ(hasPicture(), 0u);
    const uint32_t file = ConstStoreGetEntry(19)->iconFile;
    // The file table announces the file once it is resident: the row takes its picture then.
    Broadcast(STORE_MSG_FILE_READY, file);
    EXPECT_EQ(hasPicture(), 1u);
    // A file of another row changes nothing.
    uint32_t other = 0;
    InContext([&] { other = CtlFrameListGetItemFrameId(page, 7); });
    uint32_t has = 9;
    InContext([&] { FrameSendMsg(other, STORE_ROW_MSG_HAS_PICTURE, 0, &has); });
    EXPECT_EQ(has, 0u);
    // A row made while its file is resident shows it at once.
    m_world.resident.insert(ConstStoreGetEntry(7)->iconFile);
    // Rebuilds the rows, so the file is made resident beforehand and the item's frame id is looked
    // up again afterwards: the old id belonged to the row before the rebuild.
    Broadcast(STORE_MSG_CART_LOCALIZED, 0);
    InContext([&] { other = CtlFrameListGetItemFrameId(page, 7); });
    InContext([&] { FrameSendMsg(other, STORE_ROW_MSG_HAS_PICTURE, 0, &has); });
    EXPECT_EQ(has, 1u);
}

TEST_F(StorePanelTest, AStoreEditDropsTheMarkupBrackets) {
    uint32_t edit = 0;
    InContext([&] {
        edit = FrameCreate(0, 0, 8, CtlEditProc, 0, nullptr);
        // Laid over the edit control on the same frame, so the filter sees each character before
        // the control does. The characters are sent singly, as typing would, and only the b of the
        // three may arrive.
        FrameAddClass(edit, StoreEditFilterProc, 0);
        for (char16_t c : std::u16string(u"<b>")) {
            const FrameMsgChar ch = {c, 0, 0};
            FrameMsgSend(FrameFromId(edit), FRAME_MSG_CHAR, (uintptr_t)&ch, nullptr);
        }
    });
    wchar text[16] = {};
    InContext([&] { CtlEditGetText(edit, 16, text); });
    EXPECT_EQ(std::u16string(text), u"b");
}

} // namespace

namespace {

// The store frame itself over the panel world's account, its shop calls counted instead of sent.
unsigned s_panelShopInits, s_panelShopEnds;
const StoreFrameCalls s_panelShop = {[] { ++s_panelShopInits; }, [] {},
                                     [](unsigned, const uint32_t*, const uint32_t*, uint32_t) {},
                                     [] { ++s_panelShopEnds; }};

TEST_F(StorePanelTest, TheBackdropsClearColourGlidesToTheShownProductsGroup) {
    s_panelShopInits = s_panelShopEnds = 0;
    // Installed before the store frame exists, because creating it already makes the start call
    // that is counted below.
    StoreFrameTestSetCalls(&s_panelShop);
    UiLanguageSeams language = {};
    language.installTerritory = [] { return (int32_t)-1; };
    UiLanguageSetSeamsForTest(&language);
    uint32_t store = 0;
    InContext([&] {
        store = FrameCreate(0, 0x40, 9, StoreFrameProc, 0, nullptr);
        FrameSetRect(store, {0, 0}, {1024, 768});
    });
    EXPECT_EQ(s_panelShopInits, 1u);
    auto view = [&] {
        StoreFrameView v = {};
        InContext([&] { EXPECT_TRUE(StoreFrameGetView(store, &v)); });
        return v;
    };
    // It starts red and glides to black (the opening state's row).
    EXPECT_EQ(view().clearValue[0], 1.0f);
    Broadcast(STORE_MSG_ITEM_SHOW_DETAILS, 8); // the second group: (95, 66, 22)
    RunPass(16);
    const float early = view().clearValue[0];
    // Strictly between the start value 1 and the goal 95 after a single pass: the colour has begun
    // to move but has not jumped.
    EXPECT_GT(early, 1.0f);
    EXPECT_LT(early, 95.0f);
    // The glide approaches its goal gradually, hence the many passes and the tolerance of half a
    // unit per channel.
    for (int i = 0; i < 300; ++i) RunPass(16);
    const StoreFrameView settled = view();
    EXPECT_NEAR(settled.clearValue[0], 95.0f, 0.5f);
    EXPECT_NEAR(settled.clearValue[1], 66.0f, 0.5f);
    EXPECT_NEAR(settled.clearValue[2], 22.0f, 0.5f);
    InContext([&] { FrameDestroy(store); });
    EXPECT_EQ(s_panelShopEnds, 1u);
    // Shop calls and language seams are taken out while the local seams object is still in scope;
    // the fixture does not do this.
    StoreFrameTestSetCalls(nullptr);
    UiLanguageSetSeamsForTest(nullptr);
}

} // namespace

namespace {

TEST_F(StorePanelTest, AnInterfaceLanguageTheStoreDoesNotOfferIsShownAnotherUntilItCloses) {
    UiLanguageSeams language = {};
    language.installTerritory = [] { return (int32_t)-1; };
    language.accountTerritory = [] { return 0u; };
    // The game frame's answer: the store's state while the store is there and not being destroyed.
    language.uiState = [] {
        // Looks the store up on each call, so the answer follows the frame created in the loop
        // below. The test for destruction is needed because the language is expected back as soon
        // as FrameDestroy returns, with no pass in between.
        const uint32_t store = FrameGetChild(0, 9);
        return store && !FrameIsDestroying(store) ? 6u : 4u;
    };
    // The setters do nothing, so switching the language here changes no preference, account or
    // system setting.
    language.setPref = [](uint32_t, uint32_t) {};
    language.textSetLanguage = [](unsigned) {};
    language.accountSetLanguage = [](uint32_t) {};
    language.osSetLanguage = [](unsigned) {};
    language.urlSetLanguage = [](int) {};
    language.missionSetLanguage0 = [](uint32_t) {};
    language.missionSetLanguage1 = [](uint32_t) {};
    language.frameSetLanguage = [](uint32_t, uint32_t) {};
    UiLanguageSetSeamsForTest(&language);
    StoreFrameTestSetCalls(&s_panelShop);
    struct Case {
        uint32_t language;
        bool refused;
    };
    for (const Case& c : {Case{6, true}, Case{0, false}}) {
        SCOPED_TRACE(c.language);
        // 99 is none of the languages used, so a value that was never read cannot pass for a right
        // one.
        uint32_t box = 0, shown = 99, chosen = 99, after = 99;
        InContext([&] {
            UiLanguageSet(c.language, LANGUAGE_USE_TEXT);
            const uint32_t store = FrameCreate(0, 0x40, 9, StoreFrameProc, 0, nullptr);
            box = FrameGetChild(store, 0);
            shown = UiLanguageGet(LANGUAGE_USE_TEXT);
            chosen = UiLanguageGetChosen(LANGUAGE_USE_TEXT);
            FrameDestroy(store);
            after = UiLanguageGet(LANGUAGE_USE_TEXT);
        });
        // Comparing two truth values covers both cases in one line: language 6 must bring up the
        // store's child 0 and a different shown language, language 0 neither of them.
        EXPECT_EQ(box != 0, c.refused);
        EXPECT_EQ(shown != c.language, c.refused) << "the store shows a language it offers";
        EXPECT_EQ(chosen, c.language) << "the player's own choice is kept";
        EXPECT_EQ(after, c.language) << "and shown again once the store is closed";
    }
    StoreFrameTestSetCalls(nullptr);
    UiLanguageSetSeamsForTest(nullptr);
    // The chosen language is kept outside the fixture, so it is reset here or the next test would
    // start with it.
    UiLanguageResetForTest();
}

} // namespace

namespace {

TEST_F(StorePanelTest, AStoreButtonDrawsItsIconSquareAndClicksOnlyWhileEnabled) {
    std::vector<uint32_t> notes;
    uint32_t parent = 0, button = 0;
    InContext([&] {
        parent = Create(0, 0, 10);
        FrameSetRect(parent, {0, 0}, {400, 100});
        button = FrameCreate(parent, STORE_BUTTON_STYLE_NEXT, 3, StoreButtonProc, 27, nullptr);
        FrameSetRect(button, {10, 10}, {200, 40});
    });
    On(parent, FRAME_MSG_NOTIFY, [&](const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
        const uint32_t id = ((const FrameNotifyRecord*)msg)->notifyId;
        // Lower ids are the frame system's own notifications; only those from FRAME_NOTIFY_EX
        // upwards come from the control itself.
        if (id >= FRAME_NOTIFY_EX) notes.push_back(id);
        return FrameCallBaseProc(hdr, msg, result);
    });
    RunPass(16);
    InContext([&] { FrameSendMsg(button, STORE_BUTTON_MSG_CLICK, 0, nullptr); });
    EXPECT_EQ(notes, std::vector<uint32_t>{7});
    InContext([&] { FrameEnable(button, 0); });
    RunPass(16); // drawn disabled
    InContext([&] { FrameSendMsg(button, STORE_BUTTON_MSG_CLICK, 0, nullptr); });
    // Still the single 7 from the first click: the disabled button received the message but told
    // its parent nothing.
    EXPECT_EQ(notes, std::vector<uint32_t>{7});
    InContext([&] { FrameDestroy(parent); });
    // One more pass after the destruction, so that a frame update also runs without the button.
    RunPass(16);
}

} // namespace
