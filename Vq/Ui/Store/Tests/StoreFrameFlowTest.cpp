// StoreFrameFlowTest.cpp: the store frame over real frames against the account peer on the fake clock: the
// pages the catalog leads to, the category switch, the cart's readiness, the leave button, the shop's
// errors with their boxes and retries, a purchase, and leaving the game; the product list's rows, slide and
// pictures on the product page.
#include "Vq/Ui/Store/StoreFrame.h"

#include "Vq/Ui/Store/StoreFile.h"
#include "Vq/Ui/Store/StoreProductList.h"
#include "Vq/Ui/Store/StoreStart.h"

#include "Vq/Net/Cli/Tests/GcPlatformFake.h"
#include "Vq/Net/Cli/Tests/GcTestSupport.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Pref/Tests/PrefQuietSeams.h"
#include "Vq/Ui/Store/StoreCheckout.h"
#include "Vq/Ui/Store/StoreControls.h"
#include "Vq/Ui/Store/StoreNavBar.h"
#include "Vq/Ui/Store/StoreProductPage.h"
#include "Vq/Ui/UiInterfaceState.h"
#include "Vq/Ui/UiLanguage.h"
#include "Vq/UiMsg/UiMsg.h"

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Text/Text.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Gr/GrNull.h"

#include <string>
#include <vector>

namespace {

struct StoreFlowHeard {
    uint32_t msgId;
    uintptr_t value;
};
std::vector<StoreFlowHeard> s_storeHeard;     // broadcasts the listener frame took
std::vector<uint32_t> s_storeParentNotes;     // notifications the store gave its parent
std::vector<std::u16string> s_storeErrors;

unsigned StoreFlowLog(unsigned severity, const wchar* text) {
    if (severity == LOG_ERROR) s_storeErrors.push_back(text);
    return 0;
}

int32_t StoreFlowParentProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == FRAME_MSG_NOTIFY) {
        const FrameNotifyRecord& note = *(const FrameNotifyRecord*)msg;
        if (note.childCode == 4 && note.notifyId >= FRAME_NOTIFY_EX) s_storeParentNotes.push_back(note.notifyId);
    }
    return FrameCallBaseProc(hdr, msg, result);
}

int32_t StoreFlowListenerProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId >= FRAME_MSG_EX) {
        s_storeHeard.push_back({hdr->msgId, msg});
        return 0;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

// The products the catalog prices: the campaign of code 2 (entries 7-12, one per region; the account's
// territory 2 and language 0 make region 2, entry 8), the add-on of code 3 (entry 19, every region) and two
// products of category 1 (codes 24 and 37: entries 49 and 61).
const PeerAuthShopItem s_storeCatalog[] = {
    {2, {9.99f, 9.99f, 8.99f, 5.99f}},
    {3, {4.99f, 4.99f, 4.49f, 2.99f}},
    {24, {7.49f, 7.49f, 6.74f, 4.49f}},
    {37, {0, 0, 0, 0}}, // listed without a price: not offered
};

class StoreFrameFlowTest : public GcTest {
protected:
    void SetUp() override {
        GcTest::SetUp();
        s_storeHeard.clear();
        s_storeParentNotes.clear();
        s_storeErrors.clear();
        LogAddHandler(StoreFlowLog);
        m_languageSeams = {};
        m_languageSeams.installTerritory = [] { return (int32_t)-1; };
        UiLanguageSetSeamsForTest(&m_languageSeams);
        // The details panel's dialogs keep their places in the preferences.
        PrefResetForTest();
        m_prefSeams = PrefQuietSeams();
        m_prefSeams.localCopyPath = u"StoreFrameFlowTestMissing.dat";
        PrefSetSeams(&m_prefSeams);
    }
    void TearDown() override {
        if (m_context) {
            OnGameThread([] {
                FrameSystemShutdown();
                StoreFileReleaseAll();
            });
            StopClient();
        }
        HandleClose(m_device);
        LogRemoveHandler(StoreFlowLog);
        UiLanguageSetSeamsForTest(nullptr);
        PrefResetForTest();
        PrefSetSeams(nullptr);
        GcTest::TearDown();
        GcPlatformSetApi(nullptr);
        GcPlatformFake::current = nullptr;
    }
    // The game platform's layer with an account to pay with, from the client's start on.
    void WithPlatform() {
        GcPlatformFake::current = &m_platform;
        GcPlatformSetApi(GcPlatformFakeApi());
    }
    static PeerAuthOptions Options() {
        PeerAuthOptions options = {7, 99};
        options.shopCatalog.assign(std::begin(s_storeCatalog), std::end(s_storeCatalog));
        options.shopCurrency = 1;
        return options;
    }
    // Logged in; the store opened with the create record under a parent, beside a listener of the store's
    // broadcasts.
    void Open(const PeerAuthOptions& options, uint32_t promotionBits = 0, uint32_t showPromotion = 0) {
        StartPeer(options);
        UseFixedServer();
        StartClient();
        ASSERT_TRUE(LogIn());
        m_device = GrNullDeviceCreate();
        const StoreCreateRecord create = {5, promotionBits, showPromotion};
        OnGameThread([&] {
            FrameSystemInit(m_device);
            PrInitialize();
            m_parent = FrameCreate(0, 0, 6, StoreFlowParentProc, 0, nullptr);
            FrameSetRect(m_parent, {0, 0}, {1024, 768});
            const uint32_t listener = FrameCreate(0, 0, 7, StoreFlowListenerProc, 0, nullptr);
            for (unsigned msgId : {(unsigned)STORE_MSG_CATEGORY_CHANGED, (unsigned)STORE_MSG_CHECKOUT_COMPLETE,
                                   (unsigned)STORE_MSG_SHOW_PROMOTION})
                FrameSubscribeMsg(listener, msgId);
            m_store = FrameCreate(m_parent, 0x40, 4, StoreFrameProc, (uintptr_t)&create, nullptr);
            FrameSetRect(m_store, {0, 0}, {1024, 768});
        });
    }
    StoreFrameView View() {
        StoreFrameView view = {};
        OnGameThread([&] { EXPECT_TRUE(StoreFrameGetView(m_store, &view)); });
        return view;
    }
    uint32_t State() { return View().state; }
    bool WaitState(uint32_t state) {
        return PumpUntil([&] { return State() == state; }, 20);
    }
    uint32_t Child(uint32_t code) {
        uint32_t child = 0;
        OnGameThread([&] { child = FrameGetChild(m_store, code); });
        return child;
    }
    bool Enabled(uint32_t frame) {
        unsigned enabled = 0;
        OnGameThread([&] { enabled = FrameIsEnabled(frame); });
        return enabled != 0;
    }
    void Broadcast(uint32_t msgId, uintptr_t value) {
        OnGameThread([&] { FrameBroadcastMsg(msgId, value, nullptr); });
    }
    // A child's notification to the store, as the child gives it.
    void NotifyFrom(uint32_t code, uint32_t notifyId) {
        const uint32_t child = Child(code);
        ASSERT_NE(child, 0u) << code;
        OnGameThread([&] { FrameNotify(child, notifyId, 0, 0); });
    }
    StoreShopCart* Cart() {
        StoreShopCart* cart = nullptr;
        OnGameThread([&] { FrameBroadcastMsg(STORE_MSG_GET_CART, 0, &cart); });
        return cart;
    }
    unsigned Sent(uint32_t id) const {
        unsigned count = 0;
        for (uint32_t received : PeerAuthReceived(m_peer)) count += received == id;
        return count;
    }
    unsigned Heard(uint32_t msgId) const {
        unsigned count = 0;
        for (const StoreFlowHeard& heard : s_storeHeard) count += heard.msgId == msgId;
        return count;
    }
    uint32_t LastTrans(uint32_t id) {
        const std::string last = PeerAuthLast(m_peer, id);
        uint32_t transId = 0;
        if (last.size() >= 8) memcpy(&transId, last.data() + 4, 4);
        return transId;
    }

    // Clicks a store button of a panel the way the player does (nothing while it is disabled).
    void Click(uint32_t button) {
        ASSERT_NE(button, 0u);
        OnGameThread([&] { FrameSendMsg(button, STORE_BUTTON_MSG_CLICK, 0, nullptr); });
    }
    void ClickGameButton(uint32_t button) {
        ASSERT_NE(button, 0u);
        OnGameThread([&] { CtlBtnClick(button); });
    }
    uint32_t Sub(uint32_t frame, uint32_t code) {
        uint32_t child = 0;
        OnGameThread([&] { child = FrameGetChild(frame, code); });
        return child;
    }
    // On the product page of category 0: the region's campaign (8), then the add-on it makes available (19).
    void FillCart() {
        Broadcast(STORE_MSG_SET_CATEGORY, 0);
        const uint32_t page = Child(STORE_CHILD_STORE);
        ASSERT_NE(page, 0u);
        ClickGameButton(Sub(page, STORE_PAGE_CHILD_ADD));
        Broadcast(STORE_MSG_ITEM_SHOW_DETAILS, 19);
        ClickGameButton(Sub(page, STORE_PAGE_CHILD_ADD));
        ASSERT_EQ(Cart()->entries.Count(), 2u);
    }

    // A checkout of a full cart that the account peer ends with error; the store frame's box is up.
    void FailPurchase(uint32_t error) {
        WithPlatform();
        PeerAuthOptions options = Options();
        options.shopErrors[PEER_AUTH_SHOP_CHECKOUT] = error;
        ASSERT_NO_FATAL_FAILURE(Open(options));
        ASSERT_TRUE(WaitState(STORE_STATE_START_PAGE));
        ASSERT_NO_FATAL_FAILURE(FillCart());
        Click(Sub(Child(STORE_CHILD_NAV_BAR), STORE_NAV_CHILD_CHECKOUT));
        ASSERT_TRUE(PumpUntil([&] { return Child(STORE_CHILD_PURCHASE_ERROR) != 0; }, 20));
        EXPECT_EQ(Cart()->entries.Count(), 2u); // nothing was bought
    }

    UiLanguageSeams m_languageSeams;
    PrefSeams m_prefSeams; // Why a member: the preferences keep a pointer to their seams
    GcPlatformFake m_platform;
    HGrDevice m_device = nullptr;
    uint32_t m_parent = 0, m_store = 0;
};

} // namespace

TEST_F(StoreFrameFlowTest, AnEmptyCartWithoutPromotionEndsOnTheStartPageWithTheCheckoutPanelHidden) {
    ASSERT_NO_FATAL_FAILURE(Open(Options()));
    EXPECT_EQ(State(), (uint32_t)STORE_STATE_LINK);
    EXPECT_NE(Child(STORE_CHILD_WAIT), 0u); // the wait box while the shop opens
    ASSERT_TRUE(WaitState(STORE_STATE_START_PAGE));
    EXPECT_EQ(Child(STORE_CHILD_WAIT), 0u);
    EXPECT_EQ(Sent(4), 1u);
    EXPECT_EQ(Sent(39), 1u);
    // The catalog priced the account's products (slot 1) and nothing else.
    const StoreFrameView view = View();
    EXPECT_EQ(view.cart->currency, 1u);
    OnGameThread([&] {
        EXPECT_TRUE(StoreShopCartIsPriced(view.cart, 8));
        EXPECT_TRUE(StoreShopCartIsPriced(view.cart, 19));
        EXPECT_FALSE(StoreShopCartIsPriced(view.cart, 7));  // the campaign of region 1
        EXPECT_FALSE(StoreShopCartIsPriced(view.cart, 61)); // listed without a price
    });
    // State 0 was applied once on the way: its panel exists, disabled (and faded out); the start page is up.
    const uint32_t checkout = Child(STORE_CHILD_CHECKOUT);
    ASSERT_NE(checkout, 0u);
    EXPECT_FALSE(Enabled(checkout));
    ASSERT_NE(Child(STORE_CHILD_START_PAGE), 0u);
    EXPECT_TRUE(Enabled(Child(STORE_CHILD_START_PAGE)));
    EXPECT_EQ(Child(STORE_CHILD_STORE), 0u); // the product page comes with a category
    EXPECT_EQ(View().nextState, UiInterfaceState::STATE_NONE);
    EXPECT_TRUE(Enabled(m_store));
}

TEST_F(StoreFrameFlowTest, ShowPromotionEndsOnThePromotionPageWhoseBackLinkIsTheStartPage) {
    ASSERT_NO_FATAL_FAILURE(Open(Options(), 0, 1));
    ASSERT_TRUE(WaitState(STORE_STATE_PROMOTION));
    EXPECT_EQ(View().prevState, (uint32_t)STORE_STATE_START_PAGE);
    EXPECT_EQ(Heard(STORE_MSG_SHOW_PROMOTION), 1u);
    EXPECT_NE(Child(STORE_CHILD_CHECKOUT), 0u);
    // The logo leads back.
    NotifyFrom(STORE_CHILD_LOGO, 7);
    EXPECT_EQ(State(), (uint32_t)STORE_STATE_START_PAGE);
}

TEST_F(StoreFrameFlowTest, CategoriesAndTheCartsReadiness) {
    ASSERT_NO_FATAL_FAILURE(Open(Options()));
    ASSERT_TRUE(WaitState(STORE_STATE_START_PAGE));
    Broadcast(STORE_MSG_SET_CATEGORY, 0);
    EXPECT_EQ(State(), (uint32_t)STORE_STATE_STORE_START);
    ASSERT_NE(Child(STORE_CHILD_STORE), 0u);
    uint32_t category = 9;
    OnGameThread([&] { FrameBroadcastMsg(STORE_MSG_GET_CATEGORY, 0, &category); });
    EXPECT_EQ(category, 0u);

    // Two products: the cart is ready, the checkout is the next page.
    StoreShopCart* cart = Cart();
    ASSERT_NE(cart, nullptr);
    OnGameThread([&] {
        StoreShopCartAdd(cart, 8);
        StoreShopCartAdd(cart, 19);
    });
    EXPECT_EQ(View().nextState, (uint32_t)STORE_STATE_CHECKOUT);
    // A quantity of 0 makes it not ready though the other row has one.
    OnGameThread([&] { StoreShopCartSetQuantity(cart, 19, 0); });
    EXPECT_EQ(View().nextState, UiInterfaceState::STATE_NONE);
    OnGameThread([&] { StoreShopCartSetQuantity(cart, 19, 1); });
    EXPECT_EQ(View().nextState, (uint32_t)STORE_STATE_CHECKOUT);

    // The same category again changes no page, yet the cart is looked at again and the change announced.
    const unsigned announced = Heard(STORE_MSG_CATEGORY_CHANGED);
    const uint32_t page = Child(STORE_CHILD_STORE);
    cart->entries[1].quantity = 0; // changed without a broadcast
    Broadcast(STORE_MSG_SET_CATEGORY, 0);
    EXPECT_EQ(State(), (uint32_t)STORE_STATE_STORE_START);
    EXPECT_EQ(Child(STORE_CHILD_STORE), page);
    EXPECT_EQ(View().nextState, UiInterfaceState::STATE_NONE);
    EXPECT_EQ(Heard(STORE_MSG_CATEGORY_CHANGED), announced + 1);

    // The other category, then outside the product pages the category is none.
    Broadcast(STORE_MSG_SET_CATEGORY, 1);
    EXPECT_EQ(State(), (uint32_t)STORE_STATE_STORE_LAST);
    NotifyFrom(STORE_CHILD_BTN_SHOP_PREV, 7);
    EXPECT_EQ(State(), (uint32_t)STORE_STATE_START_PAGE);
    OnGameThread([&] { FrameBroadcastMsg(STORE_MSG_GET_CATEGORY, 0, &category); });
    EXPECT_EQ(category, (uint32_t)STORE_CATEGORY_NONE);
    Broadcast(STORE_MSG_SET_CATEGORY, 7); // no such category: logged, nothing changes
    EXPECT_EQ(State(), (uint32_t)STORE_STATE_START_PAGE);
    EXPECT_FALSE(s_storeErrors.empty());
}

TEST_F(StoreFrameFlowTest, TheLeaveButtonAsksFirstWithItemsAndClosesAtOnceWithout) {
    ASSERT_NO_FATAL_FAILURE(Open(Options()));
    ASSERT_TRUE(WaitState(STORE_STATE_START_PAGE));
    OnGameThread([&] { StoreShopCartAdd(Cart(), 19); });
    const uint32_t leave = Sub(Child(STORE_CHILD_NAV_BAR), STORE_NAV_CHILD_LEAVE);
    Click(leave);
    EXPECT_NE(Child(STORE_CHILD_LEAVE_DLG), 0u);
    EXPECT_TRUE(s_storeParentNotes.empty());
    // Yes: the cart is emptied and the leave button clicks itself again, which now closes the store.
    NotifyFrom(STORE_CHILD_LEAVE_DLG, 12);
    EXPECT_EQ(Cart()->entries.Count(), 0u);
    EXPECT_EQ(s_storeParentNotes, std::vector<uint32_t>{7});
    EXPECT_FALSE(Enabled(m_store));
    // The closing fade destroys it; its destruction ends the shop.
    OnGameThread([&] { FrameDestroy(m_store); });
    ASSERT_TRUE(PumpUntil([&] { return Sent(45) == 1; }));
}

TEST_F(StoreFrameFlowTest, ShopError11OnlyReenablesAndRequestsNoCatalog) {
    PeerAuthOptions options = Options();
    options.shopErrors[PEER_AUTH_SHOP_INIT] = 11;
    ASSERT_NO_FATAL_FAILURE(Open(options));
    ASSERT_TRUE(PumpUntil([&] { return Child(STORE_CHILD_SHOP_ERROR_11) != 0; }, 20));
    EXPECT_EQ(Child(STORE_CHILD_SHOP_ERROR), 0u);
    NotifyFrom(STORE_CHILD_SHOP_ERROR_11, 7);
    EXPECT_TRUE(Enabled(m_store));
    Pump(10, 20);
    EXPECT_EQ(State(), (uint32_t)STORE_STATE_LINK);
    EXPECT_EQ(Sent(39), 0u);
    EXPECT_TRUE(s_storeParentNotes.empty());
    // Only leaving the game closes it now.
    const UiMsgGameLeave leave = {1, 0};
    Broadcast(UI_MSG_GAME_LEAVE, (uintptr_t)&leave);
    EXPECT_EQ(s_storeParentNotes, std::vector<uint32_t>{7});
}

TEST_F(StoreFrameFlowTest, OtherShopErrorsOfferARetryThatOpensTheShopAgain) {
    PeerAuthOptions options = Options();
    options.shopErrors[PEER_AUTH_SHOP_INIT] = 5;
    ASSERT_NO_FATAL_FAILURE(Open(options));
    ASSERT_TRUE(PumpUntil([&] { return Child(STORE_CHILD_SHOP_ERROR) != 0; }, 20));
    NotifyFrom(STORE_CHILD_SHOP_ERROR, 8);
    EXPECT_NE(Child(STORE_CHILD_WAIT), 0u);
    ASSERT_TRUE(PumpUntil([&] { return Sent(4) == 2; }, 20));
}

TEST_F(StoreFrameFlowTest, ARetriedCatalogAfterAFailureReachesTheStartPage) {
    PeerAuthOptions options = Options();
    options.mode = PEER_AUTH_TEST_REPLIES;
    ASSERT_NO_FATAL_FAILURE(Open(options));
    ASSERT_TRUE(PumpUntil([&] { return Sent(4) == 1; }, 20));
    ASSERT_TRUE(PeerAuthSendArray(m_peer, {3, LastTrans(4), 0}));
    ASSERT_TRUE(PumpUntil([&] { return Sent(39) == 1; }, 20));
    ASSERT_TRUE(PeerAuthSendArray(m_peer, {3, LastTrans(39), 7}));
    ASSERT_TRUE(PumpUntil([&] { return Child(STORE_CHILD_CATALOG_ERROR) != 0; }, 20));
    EXPECT_EQ(State(), (uint32_t)STORE_STATE_LINK);
    NotifyFrom(STORE_CHILD_CATALOG_ERROR, 8);
    ASSERT_TRUE(PumpUntil([&] { return Sent(39) == 2; }, 20));
    const float prices[4] = {1, 2, 3, 4};
    ASSERT_TRUE(PeerAuthSendArray(m_peer, {35, LastTrans(39), 3, (unsigned_ptr)prices}));
    ASSERT_TRUE(PeerAuthSendArray(m_peer, {29, LastTrans(39), 2, 0}));
    ASSERT_TRUE(WaitState(STORE_STATE_START_PAGE));
    float row[STORE_CURRENCIES] = {};
    OnGameThread([&] { StoreShopCartGetPrices(19, row); });
    EXPECT_EQ(row[2], 3.0f);
    EXPECT_EQ(View().cart->currency, 2u);
}

TEST_F(StoreFrameFlowTest, ACatalogPastTheStoresLimitsIsACatalogError) {
    PeerAuthOptions options = Options();
    options.shopCurrency = 4; // no such price slot
    ASSERT_NO_FATAL_FAILURE(Open(options));
    ASSERT_TRUE(PumpUntil([&] { return Child(STORE_CHILD_CATALOG_ERROR) != 0; }, 20));
    EXPECT_EQ(State(), (uint32_t)STORE_STATE_LINK);
    EXPECT_FALSE(s_storeErrors.empty());
    NotifyFrom(STORE_CHILD_CATALOG_ERROR, 7);
    EXPECT_EQ(s_storeParentNotes, std::vector<uint32_t>{7});
}

TEST_F(StoreFrameFlowTest, LeavingTheGameClosesTheStore) {
    ASSERT_NO_FATAL_FAILURE(Open(Options()));
    ASSERT_TRUE(WaitState(STORE_STATE_START_PAGE));
    const UiMsgGameLeave leave = {1, 0};
    Broadcast(UI_MSG_GAME_LEAVE, (uintptr_t)&leave);
    EXPECT_EQ(s_storeParentNotes, std::vector<uint32_t>{7});
    EXPECT_FALSE(Enabled(m_store));
}

TEST_F(StoreFrameFlowTest, TheShownProductTintsTheBackdropByItsGroup) {
    ASSERT_NO_FATAL_FAILURE(Open(Options()));
    ASSERT_TRUE(WaitState(STORE_STATE_START_PAGE));
    Broadcast(STORE_MSG_SET_CATEGORY, 0);
    struct Case {
        uint32_t entry;
        float colour[3];
        unsigned model;
    };
    const Case cases[] = {
        {8, {95, 66, 22}, 1},    // a campaign of the second group
        {2, {4, 16, 97}, 0},     // the first group
        {15, {113, 63, 106}, 3}, // the third
        {17, {60, 25, 39}, 2},   // the fourth
        {19, {0, 0, 0}, 1},      // in no group: the product page's row
        {61, {0, 0, 0}, 1},      // past 48: the same
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        Broadcast(STORE_MSG_ITEM_SHOW_DETAILS, c.entry);
        const StoreFrameView view = View();
        EXPECT_EQ(view.shownItem, c.entry);
        for (unsigned i = 0; i < 3; ++i) EXPECT_EQ(view.clearTarget[i], c.colour[i]);
        for (unsigned m = 0; m < 5; ++m) EXPECT_EQ(view.modelTargets[m], m == c.model ? 1.0f : 0.0f) << m;
    }
}

TEST_F(StoreFrameFlowTest, AFailedPurchaseShowsItsBoxAndKeepsTheStoreDisabledUntilClosed) {
    ASSERT_NO_FATAL_FAILURE(Open(Options()));
    ASSERT_TRUE(WaitState(STORE_STATE_START_PAGE));
    OnGameThread([&] { StoreShopCartAdd(Cart(), 19); });
    NotifyFrom(STORE_CHILD_NAV_BAR, 85);
    EXPECT_FALSE(Enabled(m_store));
    EXPECT_NE(Child(STORE_CHILD_PURCHASE_WAIT), 0u);
    // This system has no platform account to pay with: the checkout fails at once.
    ASSERT_TRUE(PumpUntil([&] { return Child(STORE_CHILD_PURCHASE_ERROR) != 0; }, 20));
    EXPECT_EQ(Child(STORE_CHILD_PURCHASE_WAIT), 0u);
    EXPECT_EQ(Heard(STORE_MSG_CHECKOUT_COMPLETE), 1u);
    EXPECT_EQ(s_storeHeard.back().value, 0u);
    EXPECT_FALSE(Enabled(m_store));
    NotifyFrom(STORE_CHILD_PURCHASE_ERROR, 7);
    EXPECT_TRUE(Enabled(m_store));
    EXPECT_EQ(State(), (uint32_t)STORE_STATE_START_PAGE);
}

TEST_F(StoreFrameFlowTest, ACatalogAppliedAgainOverAProductPageStillLeadsBackToTheStartPage) {
    ASSERT_NO_FATAL_FAILURE(Open(Options()));
    ASSERT_TRUE(WaitState(STORE_STATE_START_PAGE));
    OnGameThread([&] { StoreShopCartAdd(Cart(), 19); });
    Broadcast(STORE_MSG_SET_CATEGORY, 0);
    // A catalog the store did not ask for: state 0 takes the product page's place, back to the start page.
    OnGameThread([&] {
        StoreCatalogRecord catalog = {};
        catalog.currency = 1;
        GcPost(STORE_REC_CATALOG, &catalog, sizeof(catalog));
    });
    ASSERT_TRUE(WaitState(STORE_STATE_CHECKOUT));
    Broadcast(STORE_MSG_SET_CATEGORY, 0);
    EXPECT_EQ(State(), (uint32_t)STORE_STATE_STORE_START);
    EXPECT_EQ(View().prevState, (uint32_t)STORE_STATE_START_PAGE);
    // The shop's back button replaces the page by the one it leads back to: that is going back.
    NotifyFrom(STORE_CHILD_BTN_SHOP_PREV, 7);
    EXPECT_EQ(State(), (uint32_t)STORE_STATE_START_PAGE);
}

TEST_F(StoreFrameFlowTest, APurchaseThroughThePlatformAccountConfirmsContinuesAndCloses) {
    WithPlatform();
    PeerAuthOptions options = Options();
    options.shopCheckoutStatus = 5;
    ASSERT_NO_FATAL_FAILURE(Open(options));
    ASSERT_TRUE(WaitState(STORE_STATE_START_PAGE));
    ASSERT_NO_FATAL_FAILURE(FillCart());
    EXPECT_EQ(View().nextState, (uint32_t)STORE_STATE_CHECKOUT);
    const uint32_t bar = Child(STORE_CHILD_NAV_BAR);
    const uint32_t checkout = Sub(bar, STORE_NAV_CHILD_CHECKOUT);
    EXPECT_TRUE(Enabled(checkout));
    Click(checkout);
    EXPECT_FALSE(Enabled(m_store));
    ASSERT_TRUE(WaitState(STORE_STATE_CONFIRM));

    // Message 44: the platform account, then the codes and quantities in the cart's order.
    const std::string sent = PeerAuthLast(m_peer, 44);
    ASSERT_GE(sent.size(), 24u + 512 + 4 + 8);
    uint64_t account = 0;
    uint32_t count = 0, codes[2] = {}, quantities[2] = {}, count2 = 0;
    memcpy(&account, sent.data() + 8, 8);
    memcpy(&count, sent.data() + 20, 4);
    memcpy(codes, sent.data() + 24, 8);
    memcpy(&count2, sent.data() + 24 + 512, 4);
    memcpy(quantities, sent.data() + 28 + 512, 8);
    EXPECT_EQ(account, GC_PLATFORM_FAKE_ACCOUNT);
    EXPECT_EQ(count, 2u);
    EXPECT_EQ(count2, 2u);
    EXPECT_EQ(codes[0], StoreShopItemCode(8));
    EXPECT_EQ(codes[1], StoreShopItemCode(19));
    EXPECT_EQ(quantities[0], 1u);
    EXPECT_EQ(quantities[1], 1u);

    // The confirmation shows the result's number (the account client's record carries 0 there).
    EXPECT_TRUE(Enabled(m_store));
    const uint32_t confirm = Child(STORE_CHILD_CONFIRM);
    ASSERT_NE(confirm, 0u);
    TArray<wchar> coded;
    OnGameThread([&] { CtlTextMlGetCodedText(Sub(confirm, STORE_CONFIRM_CHILD_TEXT), &coded); });
    ASSERT_NE(coded.Count(), 0u);
    EXPECT_EQ(std::u16string(coded.Ptr()), std::u16string(TextFormat(34894, (unsigned)TEXT_PARAM_STR1, (const wchar*)u"0")));

    // Continue: the cart empties, the start page is back and the product page forgot its category.
    ClickGameButton(Sub(confirm, STORE_CONFIRM_CHILD_CONTINUE));
    EXPECT_EQ(State(), (uint32_t)STORE_STATE_START_PAGE);
    EXPECT_EQ(Cart()->entries.Count(), 0u);
    StoreProductPageView page = {};
    OnGameThread([&] { FrameSendMsg(Child(STORE_CHILD_STORE), STORE_PAGE_MSG_GET_VIEW, 0, &page); });
    EXPECT_EQ(page.category, (uint32_t)STORE_PAGE_CATEGORY_NONE);
    EXPECT_TRUE(s_storeParentNotes.empty());

    // A second purchase, then close: the store fades out and tells its opener, which enables the view again.
    ASSERT_NO_FATAL_FAILURE(FillCart());
    Click(checkout);
    ASSERT_TRUE(WaitState(STORE_STATE_CONFIRM));
    ClickGameButton(Sub(confirm, STORE_CONFIRM_CHILD_CLOSE));
    EXPECT_EQ(s_storeParentNotes, std::vector<uint32_t>{7});
    EXPECT_FALSE(Enabled(m_store));
}

// The store frame boxes every failed purchase but the player's cancel; the checkout panel adds its own box
// except while a purchase is already running (error 34).
TEST_F(StoreFrameFlowTest, ARefusedPurchaseBoxesInTheCheckoutPanelToo) {
    ASSERT_NO_FATAL_FAILURE(FailPurchase(7));
    EXPECT_NE(Sub(Child(STORE_CHILD_CHECKOUT), STORE_CHECKOUT_CHILD_ERROR), 0u);
}

TEST_F(StoreFrameFlowTest, APurchaseAlreadyRunningBoxesOnlyInTheStoreFrame) {
    ASSERT_NO_FATAL_FAILURE(FailPurchase(STORE_ERROR_TRANSACTION_IN_PROGRESS));
    EXPECT_EQ(Sub(Child(STORE_CHILD_CHECKOUT), STORE_CHECKOUT_CHILD_ERROR), 0u);
}

TEST_F(StoreFrameFlowTest, AMalformedPurchaseAnswerIsAFailureWithBothBoxes) {
    ASSERT_NO_FATAL_FAILURE(Open(Options()));
    ASSERT_TRUE(WaitState(STORE_STATE_START_PAGE));
    OnGameThread([&] {
        const uint32_t half[2] = {0, 0};
        GcPost(STORE_REC_PURCHASE, half, sizeof(half));
    });
    ASSERT_TRUE(PumpUntil([&] { return Child(STORE_CHILD_PURCHASE_ERROR) != 0; }, 20));
    EXPECT_NE(Sub(Child(STORE_CHILD_CHECKOUT), STORE_CHECKOUT_CHILD_ERROR), 0u);
    EXPECT_EQ(State(), (uint32_t)STORE_STATE_START_PAGE);
    EXPECT_FALSE(s_storeErrors.empty());
}
