// StorePagesTest.cpp: the store's product page, promotion page, navigation bar, cart list and checkout panels
// over real frames on the fake clock, under a stand-in store frame that holds the cart and records what the
// panels tell it; checkout is offered only while the platform fake gives an account.
#include "Vq/Ui/Store/StoreCheckout.h"
#include "Vq/Ui/Store/StoreControls.h"
#include "Vq/Ui/Store/StoreDetails.h"
#include "Vq/Ui/Store/StoreFile.h"
#include "Vq/Ui/Store/StoreFrame.h"
#include "Vq/Ui/Store/StoreLocal.h"
#include "Vq/Ui/Store/StoreNavBar.h"
#include "Vq/Ui/Store/StoreProductPage.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Event/EventLocal.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Frame/Tests/FrameTestHarness.h"
#include "Engine/Text/Text.h"
#include "Vq/Net/Cli/Tests/GcPlatformFake.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Pref/Tests/PrefQuietSeams.h"

#include <cstdio>
#include <cstring>
#include <limits>
#include <map>
#include <string>
#include <vector>

namespace {

struct StorePagesWorld {
    StoreShopCart cart;
    uint32_t category = 0;
    std::vector<uint32_t> notes;           // notifications the store frame received, as child * 1000 + id
    std::map<uint32_t, uint32_t> colours;  // the last colour set on a watched text
    std::map<uint32_t, uint32_t> glows;    // the last glow sent to a watched button
    std::vector<uint32_t> categories;      // categories set by broadcast
    uint32_t territory = 1;                // with language 0: store region 1
};
StorePagesWorld* s_pages;

const StoreCalls s_pagesCalls = {
    [] { return (uint64_t)0; },
    [] { return (uint64_t)0; },
    [](uint32_t) { return 0u; },
    [] { return s_pages->territory; },
    [] { return 0u; },
    [](uint32_t msgId, uintptr_t wparam) { FrameBroadcastMsg(msgId, wparam, nullptr); },
    [](uint32_t) {},
    [](uint32_t) { return (HFile) nullptr; },
    [](HFile) { return false; },
    [](HFile) {},
};

int32_t StorePagesStoreProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == STORE_MSG_GET_CART && result) {
        *(StoreShopCart**)result = &s_pages->cart;
        return 0;
    }
    if (hdr->msgId == STORE_MSG_GET_CATEGORY && result) {
        *(uint32_t*)result = s_pages->category;
        return 0;
    }
    if (hdr->msgId == STORE_MSG_SET_CATEGORY) {
        s_pages->categories.push_back((uint32_t)msg);
        return 0;
    }
    if (hdr->msgId == FRAME_MSG_NOTIFY) {
        const FrameNotifyRecord& note = *(const FrameNotifyRecord*)msg;
        if (note.notifyId >= FRAME_NOTIFY_EX) s_pages->notes.push_back(note.childCode * 1000 + note.notifyId);
        if (note.notifyId == 7 && note.lparam && note.childCode == STORE_CHILD_STORE)
            *(MathRect*)note.lparam = {800, 700, 900, 732}; // the cart button, as the store frame maps it
    }
    return FrameCallBaseProc(hdr, msg, result);
}

// Watches a text's colour and a button's glow as they are set.
int32_t StorePagesWatchProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == CTLTEXTML_MSG_SET_COLOR && msg) s_pages->colours[hdr->frameId] = *(const uint32_t*)msg;
    if (hdr->msgId == STORE_BUTTON_MSG_GLOW) s_pages->glows[hdr->frameId] = (uint32_t)msg;
    return FrameCallBaseProc(hdr, msg, result);
}

class StorePagesTest : public FrameTest {
protected:
    void SetUp() override {
        FrameTest::SetUp();
        s_pages = &m_world;
        StoreTestSetCalls(&s_pagesCalls);
        // The details panel's dialogs keep their places in the preferences.
        PrefResetForTest();
        m_seams = PrefQuietSeams();
        m_seams.localCopyPath = u"StorePagesTestMissing.dat";
        PrefSetSeams(&m_seams);
        OpenWindow();
        InContext([] { PrInitialize(); });
        InContext([&] {
            m_store = FrameCreate(0, 0, 4, StorePagesStoreProc, 0, nullptr);
            FrameSetRect(m_store, {0, 0}, {1024, 768});
            FrameSubscribeMsg(m_store, STORE_MSG_GET_CART);
            FrameSubscribeMsg(m_store, STORE_MSG_GET_CATEGORY);
            // Codes 2 (the campaign: entry 7 in the account's region 1), 3 (entry 19), 24 (entry 49), 26
            // (entry 51) and 14 (entry 37) priced.
            StoreCatalogRecord catalog = {};
            for (uint32_t code : {2u, 3u, 24u, 26u, 14u}) {
                catalog.codes[catalog.itemCount] = code;
                for (unsigned slot = 0; slot < STORE_CURRENCIES; ++slot) catalog.prices[slot][catalog.itemCount] = 5;
                ++catalog.itemCount;
            }
            catalog.currency = 1;
            StoreShopCartSetCatalog(&m_world.cart, catalog);
        });
    }
    void TearDown() override {
        InContext([] { StoreFileReleaseAll(); });
        FrameTest::TearDown();
        PrefResetForTest();
        PrefSetSeams(nullptr);
        StoreTestSetCalls(nullptr);
        if (m_platform) {
            GcPlatformShutdown();
            GcPlatformSetApi(nullptr);
            GcPlatformFake::current = nullptr;
        }
        s_pages = nullptr;
    }
    // The game platform's layer with an account to pay with.
    void PlatformActive() {
        GcPlatformFake::current = &m_fake;
        GcPlatformSetApi(GcPlatformFakeApi());
        uint32_t error = 0;
        InContext([&] { ASSERT_EQ(GcPlatformInitialize(&error, nullptr, nullptr), 1); });
        m_platform = true;
    }
    uint32_t Panel(uint32_t code, FrameProc proc, uint32_t style = 0) {
        uint32_t frame = 0;
        InContext([&] {
            frame = FrameCreate(m_store, style, code, proc, 0, nullptr);
            FrameSetRect(frame, {0, 600}, {1024, 100});
        });
        return frame;
    }
    void Broadcast(uint32_t msgId, uintptr_t value) {
        InContext([&] { FrameBroadcastMsg(msgId, value, nullptr); });
    }
    void Run(int passes) {
        for (int i = 0; i < passes; ++i) RunPass(16);
    }
    StoreProductPageView PageView(uint32_t page) {
        StoreProductPageView view = {};
        InContext([&] { FrameSendMsg(page, STORE_PAGE_MSG_GET_VIEW, 0, &view); });
        return view;
    }
    StoreNavBarView BarView(uint32_t bar) {
        StoreNavBarView view = {};
        InContext([&] { FrameSendMsg(bar, STORE_NAV_MSG_GET_VIEW, 0, &view); });
        return view;
    }
    std::u16string Coded(uint32_t text) {
        TArray<wchar> coded;
        InContext([&] { CtlTextMlGetCodedText(text, &coded); });
        return coded.Count() ? std::u16string(coded.Ptr()) : std::u16string();
    }
    uint32_t Child(uint32_t frame, uint32_t code) {
        uint32_t child = 0;
        InContext([&] { child = FrameGetChild(frame, code); });
        return child;
    }
    bool Enabled(uint32_t frame) {
        unsigned enabled = 0;
        InContext([&] { enabled = FrameIsEnabled(frame); });
        return enabled != 0;
    }
    bool Shown(uint32_t frame) {
        unsigned shown = 0;
        InContext([&] { shown = FrameIsShown(frame); });
        return shown != 0;
    }
    void Cart(const std::function<void(StoreShopCart*)>& f) {
        InContext([&] { f(&m_world.cart); });
    }
    // The rows of a cart list, in their order: {entry shown, row frame}.
    std::vector<std::pair<uint32_t, uint32_t>> Rows(uint32_t list) {
        std::vector<std::pair<uint32_t, uint32_t>> rows;
        InContext([&] {
            const uint32_t page = CtlViewGetPage(FrameGetChild(list, STORE_CART_CHILD_VIEW));
            uint32_t frame = 0, code = 0;
            CtlFrameListGetRelatedItem(page, CTL_FRAMELIST_REL_FIRST, 0, &frame, &code);
            while (frame) {
                uint32_t entry = STORE_ENTRY_NONE;
                FrameSendMsg(frame, STORE_CART_ROW_MSG_ENTRY, 0, &entry);
                if (entry != STORE_ENTRY_NONE) rows.push_back({entry, frame});
                CtlFrameListGetRelatedItem(page, CTL_FRAMELIST_REL_NEXT, code, &frame, &code);
            }
        });
        return rows;
    }
    unsigned Notes(uint32_t child, uint32_t notifyId) const {
        unsigned count = 0;
        for (uint32_t note : m_world.notes) count += note == child * 1000 + notifyId;
        return count;
    }

    StorePagesWorld m_world;
    PrefSeams m_seams; // Why a member: the preferences keep a pointer to their seams
    GcPlatformFake m_fake;
    bool m_platform = false;
    uint32_t m_store = 0;
};

// ---- Product page ----

TEST_F(StorePagesTest, TheProductPageSelectsTheCategorysFirstPricedProductAndSwapsItsViews) {
    const uint32_t page = Panel(STORE_CHILD_STORE, StoreProductPageProc);
    // Category 0's order reaches the region's campaign 7 first; the view in front swapped from 2 to 1.
    StoreProductPageView view = PageView(page);
    EXPECT_EQ(view.category, 0u);
    EXPECT_EQ(view.selected, 7u);
    EXPECT_EQ(view.front, 1u);
    EXPECT_EQ(view.listTarget, 1.0f);
    EXPECT_EQ(view.viewTargets[0], 1.0f);
    EXPECT_EQ(view.viewTargets[1], 0.0f);

    // The view in front shows the entry in its details panel.
    auto frontShows = [&] {
        StoreDetailsView details = {};
        InContext([&] {
            const uint32_t front = FrameGetChild(page, PageView(page).front);
            FrameSendMsg(CtlViewGetPage(front), STORE_DETAILS_MSG_GET_VIEW, 0, &details);
        });
        return details.entry;
    };
    EXPECT_EQ(frontShows(), 7u);

    // The same entry again swaps nothing.
    Broadcast(STORE_MSG_ITEM_SHOW_DETAILS, 7);
    EXPECT_EQ(PageView(page).front, 1u);
    Broadcast(STORE_MSG_ITEM_SHOW_DETAILS, 19);
    EXPECT_EQ(PageView(page).front, 2u);
    EXPECT_EQ(PageView(page).selected, 19u);
    EXPECT_EQ(frontShows(), 19u);

    // Category 1 has a priced product (49): it is selected.
    Broadcast(STORE_MSG_CATEGORY_CHANGED, 1);
    EXPECT_EQ(PageView(page).selected, 49u);

    // A category without a priced product slides the list out and keeps the views as they were.
    InContext([&] {
        StoreCatalogRecord none = {};
        none.currency = 1;
        StoreShopCartSetCatalog(&m_world.cart, none);
    });
    Broadcast(STORE_MSG_CATEGORY_CHANGED, 0);
    view = PageView(page);
    EXPECT_EQ(view.listTarget, 0.0f);
    EXPECT_EQ(view.selected, 49u);
    EXPECT_EQ(view.front, 1u);

    // The reset forgets the category and tells the bar.
    InContext([&] { FrameSendMsg(page, STORE_PAGE_MSG_RESET, 0, nullptr); });
    EXPECT_EQ(PageView(page).category, (uint32_t)STORE_PAGE_CATEGORY_NONE);
}

TEST_F(StorePagesTest, TheAddButtonsReasonNamesWhatTheProductNeeds) {
    const uint32_t page = Panel(STORE_CHILD_STORE, StoreProductPageProc);
    const uint32_t reason = Child(page, STORE_PAGE_CHILD_REASON), add = Child(page, STORE_PAGE_CHILD_ADD),
                   price = Child(page, STORE_PAGE_CHILD_PRICE);
    struct Case {
        uint32_t entry;
        std::u16string coded;
    };
    // Nothing owned: the add-on needs a core campaign (2), a weapon pack the first campaign (3), and the
    // expansion 51 its campaign (4), named by text 32950.
    const Case cases[] = {
        {19, TextGet(78980)},
        {37, TextGet(57695)},
        {51, TextFormat(78935, (unsigned)TEXT_PARAM_SEGMENT1, TextGet(32950))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        Broadcast(STORE_MSG_ITEM_SHOW_DETAILS, c.entry);
        EXPECT_TRUE(Shown(reason));
        EXPECT_EQ(Coded(reason), c.coded);
        EXPECT_FALSE(Enabled(add));
        EXPECT_FALSE(Shown(price));
    }
    // The campaign can be added: the price shows, the reason does not.
    Broadcast(STORE_MSG_ITEM_SHOW_DETAILS, 7);
    EXPECT_TRUE(Enabled(add));
    EXPECT_TRUE(Shown(price));
    EXPECT_FALSE(Shown(reason));
    // "None" hides all three.
    Broadcast(STORE_MSG_ITEM_SHOW_DETAILS, UINT32_MAX);
    EXPECT_FALSE(Shown(add));
    EXPECT_FALSE(Shown(price));
    EXPECT_FALSE(Shown(reason));
}

TEST_F(StorePagesTest, EachPurchaseClickFliesOnePictureToTheCartButtonAndItFadesAway) {
    const uint32_t page = Panel(STORE_CHILD_STORE, StoreProductPageProc);
    Run(2);
    const uint32_t add = Child(page, STORE_PAGE_CHILD_ADD);
    auto flyers = [&] {
        unsigned count = 0;
        InContext([&] {
            for (uint32_t c = FrameGetRelated(page, FRAME_REL_CHILD_FIRST, 0); c; c = FrameGetRelated(page, FRAME_REL_CHILD_NEXT, c))
                count += FrameGetChildCode(c) == STORE_PAGE_CHILD_FLYER;
        });
        return count;
    };
    InContext([&] { FrameNotify(add, CTL_BTN_NOTIFY_CLICKED, 0, 0); });
    InContext([&] { FrameNotify(add, CTL_BTN_NOTIFY_CLICKED, 0, 0); });
    EXPECT_EQ(flyers(), 2u);
    EXPECT_EQ(Notes(STORE_CHILD_STORE, 7), 2u); // asked for the cart button each time
    EXPECT_EQ(StoreShopCartGetQuantity(&m_world.cart, 7), 2u);
    Run(120);
    EXPECT_EQ(flyers(), 0u);
}

TEST(StoreFly, ThePictureLoopsOnceFromTheProductToTheCartButton) {
    const StoreFlyRecord fly = {1, 100, 200, 60, 80, 900, 700, 100, 30};
    MathVec2 position, size;
    StoreFlyPlace(fly, 0, &position, &size);
    EXPECT_FLOAT_EQ(position.x, 100);
    EXPECT_FLOAT_EQ(position.y, 200);
    EXPECT_FLOAT_EQ(size.x, 60);
    StoreFlyPlace(fly, 0.25f, &position, &size);
    // A quarter of the way: a quarter turn of the loop, half the start width to the left and half its height
    // down.
    EXPECT_NEAR(position.x, 100 + 800 * 0.25f - 30, 1e-3);
    EXPECT_NEAR(position.y, 200 + 500 * 0.25f + 40, 1e-3);
    StoreFlyPlace(fly, 1, &position, &size);
    EXPECT_NEAR(position.x, 900, 1e-3);
    EXPECT_NEAR(position.y, 700, 1e-3);
    // It ends as a square of the button's height.
    EXPECT_FLOAT_EQ(size.x, 30);
    EXPECT_FLOAT_EQ(size.y, 30);
}

TEST_F(StorePagesTest, ThePromotionPageWritesItsTextsForTheCurrencySlot) {
    m_world.cart.currency = 2;
    const uint32_t promo = Panel(STORE_CHILD_PROMO, StorePromoPageProc);
    EXPECT_EQ(Coded(Child(promo, 7)), std::u16string(TextGet(75241)));
    EXPECT_EQ(Coded(Child(promo, 13)), std::u16string(TextGet(63732)));
    EXPECT_EQ(Coded(Child(promo, 5)), std::u16string(TextGet(63737)));
    EXPECT_EQ(StorePromoTextId(7, 3), 75242u);
    EXPECT_EQ(StorePromoTextId(4, 0), 0u);
    EXPECT_EQ(StorePromoTextId(7, 4), 0u);
    // A left click on child 5 leads back.
    InContext([&] {
        FrameMsgMouse down = {};
        down.button = 0;
        down.x = down.y = 5;
        down.over = 1;
        FrameMsgSend(FrameArg(FrameGetChild(promo, 5)), FRAME_MSG_MOUSE_DOWN, (uintptr_t)&down, nullptr);
    });
    EXPECT_EQ(Notes(STORE_CHILD_PROMO, 7), 1u);
}

// ---- Navigation bar and cart list ----

TEST_F(StorePagesTest, TheFirstItemOpensTheDropDownAndLightsTheCartRemovingTheLastClosesIt) {
    PlatformActive();
    const uint32_t bar = Panel(STORE_CHILD_NAV_BAR, StoreNavBarProc);
    const uint32_t cartButton = Child(bar, STORE_NAV_CHILD_CART), checkout = Child(bar, STORE_NAV_CHILD_CHECKOUT);
    InContext([&] { FrameAddClass(cartButton, StorePagesWatchProc, 0); });
    EXPECT_FALSE(Enabled(checkout));
    Cart([](StoreShopCart* cart) { StoreShopCartAdd(cart, 7); });
    EXPECT_EQ(BarView(bar).dropTarget, 1.0f);
    EXPECT_EQ(m_world.glows[cartButton], 1u);
    EXPECT_TRUE(Enabled(checkout));
    const uint32_t list = Child(bar, STORE_NAV_CHILD_DROP_DOWN);
    EXPECT_TRUE(Enabled(Child(list, STORE_CART_CHILD_CHECKOUT)));
    ASSERT_EQ(Rows(list).size(), 1u);
    Run(30);
    InContext([&] { EXPECT_GT(FrameGetOpacity(list), 0.99f); });

    // Showing another product's details closes the drop-down; the cart button toggles it again.
    Broadcast(STORE_MSG_ITEM_SHOW_DETAILS, 19);
    EXPECT_EQ(BarView(bar).dropTarget, 0.0f);
    InContext([&] { FrameNotify(cartButton, 7, 0, 0); });
    EXPECT_EQ(BarView(bar).dropTarget, 1.0f);

    Cart([](StoreShopCart* cart) { StoreShopCartRemove(cart, 7); });
    EXPECT_EQ(BarView(bar).dropTarget, 0.0f);
    EXPECT_EQ(m_world.glows[cartButton], 0u);
    EXPECT_FALSE(Enabled(checkout));
    EXPECT_TRUE(Rows(list).empty());
    Run(60);
    InContext([&] { EXPECT_LT(FrameGetOpacity(list), 0.01f); });

    // The bar's checkout and leave buttons go to the store frame; 87 clicks the leave button again.
    Cart([](StoreShopCart* cart) { StoreShopCartAdd(cart, 7); });
    InContext([&] { FrameNotify(checkout, 7, 0, 0); });
    InContext([&] { FrameSendMsg(bar, STORE_NAV_MSG_EXIT_AGAIN, 0, nullptr); });
    EXPECT_EQ(Notes(STORE_CHILD_NAV_BAR, 85), 1u);
    EXPECT_EQ(Notes(STORE_CHILD_NAV_BAR, 86), 1u);
}

TEST_F(StorePagesTest, AQuantityOfZeroTurnsTheNameRedAndDisablesBothCheckoutButtons) {
    PlatformActive();
    const uint32_t bar = Panel(STORE_CHILD_NAV_BAR, StoreNavBarProc);
    Cart([](StoreShopCart* cart) {
        StoreShopCartAdd(cart, 7);
        StoreShopCartAdd(cart, 19);
    });
    const uint32_t list = Child(bar, STORE_NAV_CHILD_DROP_DOWN);
    const auto rows = Rows(list);
    ASSERT_EQ(rows.size(), 2u);
    const uint32_t row = rows[1].second, edit = Child(row, STORE_CART_ROW_CHILD_QUANTITY),
                   name = Child(row, STORE_CART_ROW_CHILD_NAME);
    InContext([&] { FrameAddClass(name, StorePagesWatchProc, 0); });
    auto type = [&](const char16_t* text) {
        InContext([&] {
            CtlEditSetText(edit, text);
            FrameNotify(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
        });
    };
    // The store frame's readiness message, as it follows the cart.
    auto storeSaysReady = [&] {
        InContext([&] { FrameSendMsg(bar, STORE_NAV_MSG_CART_READY, StoreCartIsReady(&m_world.cart), nullptr); });
    };
    type(u"0");
    // Off the product pages the store frame says nothing: the bar's button follows the quantity itself.
    EXPECT_FALSE(Enabled(Child(bar, STORE_NAV_CHILD_CHECKOUT)));
    storeSaysReady();
    EXPECT_EQ(StoreShopCartGetQuantity(&m_world.cart, 19), 0u);
    EXPECT_EQ(m_world.colours[name], STORE_CART_ROW_NAME_COLOUR_ZERO);
    EXPECT_FALSE(Enabled(Child(list, STORE_CART_CHILD_CHECKOUT)));
    EXPECT_FALSE(Enabled(Child(bar, STORE_NAV_CHILD_CHECKOUT)));
    // An empty edit is 0 too; a number again enables both.
    type(u"");
    EXPECT_EQ(m_world.colours[name], STORE_CART_ROW_NAME_COLOUR_ZERO);
    type(u"1");
    EXPECT_TRUE(Enabled(Child(bar, STORE_NAV_CHILD_CHECKOUT)));
    storeSaysReady();
    EXPECT_EQ(StoreShopCartGetQuantity(&m_world.cart, 19), 1u);
    EXPECT_EQ(m_world.colours[name], STORE_CART_ROW_NAME_COLOUR);
    EXPECT_TRUE(Enabled(Child(list, STORE_CART_CHILD_CHECKOUT)));
    EXPECT_TRUE(Enabled(Child(bar, STORE_NAV_CHILD_CHECKOUT)));
    // The remove button takes the row out of the cart.
    InContext([&] { FrameNotify(Child(row, STORE_CART_ROW_CHILD_REMOVE), CTL_BTN_NOTIFY_CLICKED, 0, 0); });
    EXPECT_EQ(StoreShopCartFind(&m_world.cart, 19), -1);
    ASSERT_EQ(Rows(list).size(), 1u);
    EXPECT_EQ(Rows(list)[0].first, 7u);
}

TEST_F(StorePagesTest, ARowFollowsItsProductToTheAccountsNewRegion) {
    const uint32_t list = Panel(STORE_CHILD_CHECKOUT, StoreCartListProc, STORE_CART_STYLE_CHECKOUT);
    Cart([](StoreShopCart* cart) { StoreShopCartAdd(cart, 7); }); // the campaign of region 1
    const uint32_t row = Rows(list).at(0).second;
    m_world.territory = 2; // region 2: the same campaign is entry 8
    Cart([](StoreShopCart* cart) { StoreShopCartLocalize(cart); });
    ASSERT_EQ(Rows(list).size(), 1u);
    EXPECT_EQ(Rows(list)[0], std::make_pair(8u, row));
    EXPECT_EQ(Coded(Child(row, STORE_CART_ROW_CHILD_NAME)), std::u16string(TextGet(ConstStoreGetEntry(8)->thirdText)));
    // Its remove button now takes out the product the cart holds.
    InContext([&] { FrameNotify(Child(row, STORE_CART_ROW_CHILD_REMOVE), CTL_BTN_NOTIFY_CLICKED, 0, 0); });
    EXPECT_EQ(m_world.cart.entries.Count(), 0u);
}

TEST_F(StorePagesTest, WithoutThePlatformsAccountCheckoutIsNeverOffered) {
    const uint32_t bar = Panel(STORE_CHILD_NAV_BAR, StoreNavBarProc);
    Cart([](StoreShopCart* cart) { StoreShopCartAdd(cart, 7); });
    InContext([&] { FrameSendMsg(bar, STORE_NAV_MSG_CART_READY, 1, nullptr); });
    EXPECT_FALSE(Enabled(Child(bar, STORE_NAV_CHILD_CHECKOUT)));
    EXPECT_FALSE(Enabled(Child(Child(bar, STORE_NAV_CHILD_DROP_DOWN), STORE_CART_CHILD_CHECKOUT)));
    EXPECT_EQ(BarView(bar).dropTarget, 1.0f); // the cart itself still works
}

TEST_F(StorePagesTest, TheQuantityEditTakesDigitsOnly) {
    const uint32_t list = Panel(STORE_CHILD_CHECKOUT, StoreCartListProc, STORE_CART_STYLE_CHECKOUT);
    // Entry 0: the account may have one, so the cart keeps what is typed.
    Cart([](StoreShopCart* cart) { StoreShopCartAdd(cart, 0); });
    const uint32_t edit = Child(Rows(list).at(0).second, STORE_CART_ROW_CHILD_QUANTITY);
    InContext([&] {
        CtlEditSetText(edit, u"");
        for (char16_t c : std::u16string(u"<1a>")) {
            const FrameMsgChar typed = {c, 1, 0};
            FrameMsgSend(FrameArg(edit), FRAME_MSG_CHAR, (uintptr_t)&typed, nullptr);
        }
    });
    wchar text[8] = {};
    InContext([&] { CtlEditGetText(edit, 8, text); });
    EXPECT_EQ(std::u16string(text), u"1");
    EXPECT_EQ(StoreShopCartGetQuantity(&m_world.cart, 0), 1u);

    struct Case {
        const char16_t* text;
        uint32_t quantity;
    };
    const Case cases[] = {{u"", 0}, {u"7", 7}, {u"042", 42}, {u"999", 999}, {u"1234", 123}, {u"3x", 3}, {u"x3", 0}};
    for (const Case& c : cases) EXPECT_EQ(StoreQuantityParse(c.text), c.quantity) << c.quantity;
    EXPECT_EQ(StoreQuantityParse(nullptr), 0u);
}

TEST_F(StorePagesTest, TheCategoryBarChoosesCategoryOne) {
    const uint32_t bar = Panel(STORE_CHILD_CATEGORIES, StoreCategoryBarProc);
    InContext([&] { FrameSubscribeMsg(m_store, STORE_MSG_SET_CATEGORY); });
    InContext([&] { FrameSendMsg(Child(bar, 0), STORE_BUTTON_MSG_CLICK, 0, nullptr); });
    EXPECT_EQ(m_world.categories, std::vector<uint32_t>{1});
}

// ---- Checkout ----

TEST_F(StorePagesTest, TheCheckoutPanelListsTheCartInOrderAndLeavesTheStoresOwnAnswersToTheStore) {
    const uint32_t checkout = Panel(STORE_CHILD_CHECKOUT, StoreCheckoutProc);
    Cart([](StoreShopCart* cart) {
        StoreShopCartAdd(cart, 19);
        StoreShopCartAdd(cart, 7);
        StoreShopCartAdd(cart, 49);
        StoreShopCartAdd(cart, 7); // a second one: adding is not clamped
    });
    ASSERT_EQ(Rows(Child(checkout, STORE_CHECKOUT_CHILD_CART)).size(), 3u);
    StoreCheckoutList list = {};
    InContext([&] { FrameSendMsg(checkout, STORE_CHECKOUT_MSG_GET, 0, &list); });
    ASSERT_EQ(list.count, 3u);
    EXPECT_EQ(std::vector<uint32_t>(list.codes, list.codes + 3),
              (std::vector<uint32_t>{StoreShopItemCode(19), StoreShopItemCode(7), StoreShopItemCode(49)}));
    EXPECT_EQ(std::vector<uint32_t>(list.quantities, list.quantities + 3), (std::vector<uint32_t>{1, 2, 1}));
    EXPECT_FALSE(Enabled(Child(checkout, STORE_CHECKOUT_CHILD_CART)));
    Broadcast(STORE_MSG_CHECKOUT_COMPLETE, 0);
    EXPECT_TRUE(Enabled(Child(checkout, STORE_CHECKOUT_CHILD_CART)));

    // Success, the player's cancel and a purchase already running open no box of the panel's own (a refused
    // or malformed answer does: the flow test, where the boxes' art exists).
    for (uint32_t error : {0u, 1u, (uint32_t)STORE_ERROR_TRANSACTION_IN_PROGRESS}) {
        SCOPED_TRACE(error);
        StorePurchaseRecord record = {};
        record.error = error;
        // As the account client posts it: the event the toolkit hands on as FRAME_MSG_POSTED.
        std::vector<uint8_t> event(sizeof(EventPostHead) + sizeof(record));
        const EventPostHead head = {STORE_REC_PURCHASE, 0, (uint32_t)sizeof(record)};
        memcpy(event.data(), &head, sizeof(head));
        memcpy(event.data() + sizeof(head), &record, sizeof(record));
        InContext([&] {
            uint32_t handled = 0;
            const EventHdr hdr = {0, EVENT_POSTED, (uint32_t)event.size(), &handled, nullptr};
            FrameOnPosted(&hdr, event.data());
        });
        EXPECT_EQ(Child(checkout, STORE_CHECKOUT_CHILD_ERROR), 0u);
    }
}

TEST_F(StorePagesTest, TheConfirmationShowsTheNumberAndItsButtonsTellTheStore) {
    const uint32_t confirm = Panel(STORE_CHILD_CONFIRM, StoreConfirmProc);
    StorePurchaseRecord record = {};
    record.number = 4711;
    InContext([&] { FrameSendMsg(confirm, STORE_CONFIRM_MSG_RESULT, (uintptr_t)&record, nullptr); });
    EXPECT_EQ(Coded(Child(confirm, STORE_CONFIRM_CHILD_TEXT)),
              std::u16string(TextFormat(34894, (unsigned)TEXT_PARAM_STR1, (const wchar*)u"4711")));
    InContext([&] { FrameNotify(Child(confirm, STORE_CONFIRM_CHILD_CONTINUE), CTL_BTN_NOTIFY_CLICKED, 0, 0); });
    InContext([&] { FrameNotify(Child(confirm, STORE_CONFIRM_CHILD_CLOSE), CTL_BTN_NOTIFY_CLICKED, 0, 0); });
    EXPECT_EQ(m_world.notes, (std::vector<uint32_t>{STORE_CHILD_CONFIRM * 1000 + 8, STORE_CHILD_CONFIRM * 1000 + 7}));
}

TEST_F(StorePagesTest, TheAmountsPanelShowsTheMiddleRowsOnlyAboveZero) {
    const uint32_t amounts = Panel(3, StoreAmountsProc);
    StorePurchaseRecord cost = {};
    cost.currency = 2;
    const float amounts5[STORE_AMOUNTS] = {10, 0, 3.5f, 0, 1};
    for (unsigned i = 0; i < STORE_AMOUNTS; ++i) cost.amounts[i] = amounts5[i];
    InContext([&] { FrameSendMsg(amounts, STORE_AMOUNTS_MSG_COST, (uintptr_t)&cost, nullptr); });
    for (unsigned i = 0; i < STORE_AMOUNTS; ++i) {
        SCOPED_TRACE(i);
        const uint32_t value = Child(amounts, StoreAmountChild(i));
        EXPECT_EQ(Shown(value), i == 0 || i == 4 || amounts5[i] > 0);
        EXPECT_EQ(Coded(value), std::u16string(StoreFormatPrice(2, amounts5[i])));
    }
    // A slot past the four columns changes nothing.
    cost.currency = 9;
    cost.amounts[0] = 99;
    InContext([&] { FrameSendMsg(amounts, STORE_AMOUNTS_MSG_COST, (uintptr_t)&cost, nullptr); });
    EXPECT_EQ(Coded(Child(amounts, StoreAmountChild(0))), std::u16string(StoreFormatPrice(2, 10)));
}

} // namespace

namespace {

// The price digits against the C library's "%.2f": ties, the edges of the exact road, and a sweep of bit
// patterns over every exponent (a fixed generator: the same patterns every run).
TEST(StoreControls, PriceDigitsPrintAsTheCLibraryDoes) {
    auto check = [](float amount) {
        char ours[128], theirs[128];
        const unsigned length = StorePriceDigits(amount, ours, sizeof(ours));
        snprintf(theirs, sizeof(theirs), "%.2f", (double)amount);
        EXPECT_STREQ(ours, theirs) << amount;
        EXPECT_EQ(length, strlen(theirs));
    };
    const float cases[] = {0.0f, -0.0f, 12.5f, 9.99f, 0.125f, 0.375f, 0.005f, -0.004f, 1234.5f, 0.01f,
                           1099511627775.0f, 1099511627776.0f, 3.4e38f, -1e-45f, 1e-40f, 16777216.0f,
                           std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
                           std::numeric_limits<float>::quiet_NaN()};
    for (float amount : cases) check(amount);
    uint32_t state = 0x2545F491;
    for (unsigned i = 0; i < 40000; ++i) {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        float amount;
        memcpy(&amount, &state, sizeof(amount));
        check(amount);
    }
    // A short buffer still ends terminated.
    char small[4];
    StorePriceDigits(123.25f, small, sizeof(small));
    EXPECT_STREQ(small, "123");
}

} // namespace
