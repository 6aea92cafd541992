// StoreCaptureTest.cpp: the in-game store opened over the game view in the fixture map, drawn headless by the
// GL ES 3 back end: its backdrop covers the world and the start page shows; category 1 lists its priced
// products; the backdrop's clear colour glides to the shown product's group. The shop's answers are the local
// demo account's catalogue, posted as the account client posts it; the backdrop's models are the model
// engine's stand-in shapes (the fixture archive lacks their files, as while they download).
#include "Vq/Ui/Game/Tests/GmViewCaptureFixture.h"

#include "Vq/Ui/Store/StoreFile.h"
#include "Vq/Ui/Store/StoreFrame.h"
#include "Vq/Ui/Store/StoreLocal.h"
#include "Vq/Ui/Store/StoreProductList.h"
#include "Vq/Ui/UiLanguage.h"

#include "Base/Rtl/Mem.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Vq/Const/ConstText.h"

#include <array>
#include <map>
#include <vector>

namespace {

constexpr uint32_t STORE_CAPTURE_CODE = 4;     // the game frame's store child
constexpr uint32_t STORE_CAPTURE_STYLE = 0x40; // as the game frame creates it
constexpr uint32_t STORE_CAPTURE_CAMPAIGN = 8; // code 2 in region 2: a campaign of backdrop group 1
constexpr float STORE_CAPTURE_GROUP_1[3] = {95, 66, 22};

void StoreCaptureNoShop() {}
void StoreCaptureNoCheckout(unsigned, const uint32_t*, const uint32_t*, uint32_t) {}
HModel StoreCaptureModel(uint32_t fileId) {
    wchar path[FILE_ID_PATH_CHARS];
    FileIdToPath(fileId, path);
    const MathVec3 origin = {0, 0, 0};
    return ModelCreate(path, &origin, 130, nullptr);
}
const StoreFrameCalls s_storeCaptureShop = {StoreCaptureNoShop, StoreCaptureNoShop, StoreCaptureNoCheckout,
                                            StoreCaptureNoShop, StoreCaptureModel};
// An account of territory 2 and language 0 (store region 2) without rights or unlocks; the content files
// cannot be opened yet (each request asks again).
const StoreCalls s_storeCaptureWorld = {
    [] { return (uint64_t)0; },
    [] { return (uint64_t)0; },
    [](uint32_t) { return 0u; },
    [] { return 2u; },
    [] { return 0u; },
    [](uint32_t msgId, uintptr_t wparam) { FrameBroadcastMsg(msgId, wparam, nullptr); },
    [](uint32_t) {},
    [](uint32_t) { return (HFile) nullptr; },
    [](HFile) { return false; },
    [](HFile) {},
};

// The local demo account's catalogue in currency slot 1: a campaign (code 2), an add-on (3), two featured
// products (24, 37) and one more (65).
void StoreCapturePostCatalog() {
    struct Item {
        uint32_t code;
        float prices[STORE_CURRENCIES];
    };
    static const Item s_items[] = {{2, {9.99f, 9.99f, 8.99f, 5.99f}},
                                   {3, {4.99f, 4.99f, 4.49f, 2.99f}},
                                   {24, {7.49f, 7.49f, 6.74f, 4.49f}},
                                   {37, {14.99f, 14.99f, 12.5f, 9.99f}},
                                   {65, {2.49f, 2.49f, 2.24f, 1.49f}}};
    StoreCatalogRecord catalog = {};
    catalog.currency = 1;
    for (const Item& item : s_items) {
        catalog.codes[catalog.itemCount] = item.code;
        for (unsigned slot = 0; slot < STORE_CURRENCIES; ++slot)
            catalog.prices[slot][catalog.itemCount] = item.prices[slot];
        ++catalog.itemCount;
    }
    std::vector<uint8_t> event(sizeof(EventPostHead) + sizeof(catalog));
    const EventPostHead head = {STORE_REC_CATALOG, 0, (uint32_t)sizeof(catalog)};
    MemCopy(event.data(), &head, sizeof(head));
    MemCopy(event.data() + sizeof(head), &catalog, sizeof(catalog));
    uint32_t handled = 0;
    const EventHdr hdr = {0, EVENT_POSTED, (uint32_t)event.size(), &handled, nullptr};
    FrameOnPosted(&hdr, event.data());
}

// The mean colour of the bottom eighth of the picture, where the backdrop's models leave the clear colour.
std::array<int, 3> StoreCaptureClearColour(const GlPicture& picture) {
    double sum[3] = {};
    unsigned count = 0;
    for (unsigned y = picture.height - picture.height / 8; y < picture.height; ++y)
        for (unsigned x = 0; x < picture.width; ++x, ++count)
            for (unsigned c = 0; c < 3; ++c) sum[c] += picture.At(x, y)[c];
    return {(int)(sum[0] / count + 0.5), (int)(sum[1] / count + 0.5), (int)(sum[2] / count + 0.5)};
}

class StoreCapture : public GmViewCapture {
protected:
    void SetUp() override {
        ASSERT_NO_FATAL_FAILURE(GmViewCapture::SetUp());
        StoreFrameTestSetCalls(&s_storeCaptureShop);
        StoreTestSetCalls(&s_storeCaptureWorld);
        m_language.installTerritory = [] { return (int32_t)-1; };
        m_language.accountTerritory = [] { return 2u; };
        UiLanguageSetSeamsForTest(&m_language);
    }
    void TearDown() override {
        if (m_store) FrameDestroy(m_store);
        StoreFileReleaseAll();
        StoreTestSetCalls(nullptr);
        StoreFrameTestSetCalls(nullptr);
        UiLanguageSetSeamsForTest(nullptr);
        GmViewCapture::TearDown();
    }
    // Drawn frames, each after steps time steps of 0.05 s (the store's springs move by them; drawing every
    // step would only make the case slower).
    GlPicture Step(unsigned frames, unsigned steps = 1) {
        GlPicture picture;
        for (unsigned i = 0; i < frames; ++i) {
            for (unsigned j = 0; j < steps; ++j) {
                FrameMsgTimeStep step = {0.05f, 0.05f};
                FrameMsgBroadcast(FRAME_MSG_TIME_STEP, (uintptr_t)&step, nullptr);
            }
            picture = Draw(1);
        }
        return picture;
    }
    StoreFrameView View() {
        StoreFrameView view = {};
        EXPECT_TRUE(StoreFrameGetView(m_store, &view));
        return view;
    }
    // The entries the product list shows rows of.
    std::vector<uint32_t> Rows() {
        std::vector<uint32_t> rows;
        const uint32_t page = FrameGetChild(m_store, STORE_CHILD_STORE);
        const uint32_t list = page ? FrameGetChild(page, 0) : 0;
        if (!list) return rows;
        StoreProductListView listView = {};
        FrameSendMsg(list, STORE_LIST_MSG_GET_VIEW, 0, &listView);
        for (uint32_t entry = 0; entry < STORE_ENTRIES; ++entry)
            if (CtlFrameListGetItemFrameId(listView.page, entry)) rows.push_back(entry);
        return rows;
    }

    UiLanguageSeams m_language = {};
    uint32_t m_store = 0;
};

TEST_F(StoreCapture, OverTheGameViewItShowsTheStartPageItsProductsAndGlidesToTheShownGroup) {
    const GlPicture world = Draw(12);
    ASSERT_GT(GmCaptureLit(world), 0.5) << "the terrain under the follow camera";

    // Opened over the view: the shop answers with the catalogue; no cart and no promotion lead to the start
    // page, its panels made and shown, over the backdrop that replaces the world.
    const StoreCreateRecord create = {1, 0, 0};
    m_store = FrameCreate(0, STORE_CAPTURE_STYLE, STORE_CAPTURE_CODE, StoreFrameProc, (uintptr_t)&create, nullptr);
    ASSERT_NE(m_store, 0u);
    FrameSetRect(m_store, {0, 0}, {GM_CAPTURE_WIDTH, GM_CAPTURE_HEIGHT});
    StoreCapturePostCatalog();
    EXPECT_EQ(View().state, (uint32_t)STORE_STATE_START_PAGE);
    for (uint32_t code : {STORE_CHILD_START_PAGE, STORE_CHILD_NAV_BAR, STORE_CHILD_TOP_BAR}) {
        const uint32_t child = FrameGetChild(m_store, code);
        ASSERT_NE(child, 0u) << code;
        EXPECT_TRUE(FrameIsShown(child)) << code;
    }
    EXPECT_EQ(FrameGetChild(m_store, STORE_CHILD_STORE), 0u) << "no product page yet";
    const GlPicture start = Step(6, 2);
    EXPECT_GT(GmCaptureDifference(world, start), 20.0) << "the backdrop replaces the world";
    EXPECT_GT(GmCaptureLit(start), 0.05) << "the start page's backdrop model";
    const std::array<int, 3> cleared = StoreCaptureClearColour(start);
    EXPECT_LE(cleared[0] + cleared[1] + cleared[2], 6) << "the start page's backdrop clears to black";

    // Category 1: a row for each priced product of the category, none for the others.
    FrameBroadcastMsg(STORE_MSG_SET_CATEGORY, 1, nullptr);
    EXPECT_EQ(View().state, (uint32_t)STORE_STATE_STORE_LAST);
    const GlPicture products = Step(2, 10); // the list slides in
    std::vector<uint32_t> codes;
    const StoreShopCart* cart = View().cart;
    for (uint32_t entry : Rows()) {
        codes.push_back(StoreShopItemCode(entry));
        EXPECT_EQ(ConstStoreGetEntry(entry)->category, 1u) << entry;
        EXPECT_TRUE(StoreShopCartIsPriced(cart, entry)) << entry;
    }
    EXPECT_EQ(codes, (std::vector<uint32_t>{24, 37, 65})) << "the catalogue's products of category 1";
    EXPECT_GT(GmCaptureDifference(world, products), 20.0) << "the world stays behind the backdrop";

    // A product of backdrop group 1 shown: the clear colour glides there, never overshooting, and settles.
    FrameBroadcastMsg(STORE_MSG_SET_CATEGORY, 0, nullptr);
    FrameBroadcastMsg(STORE_MSG_ITEM_SHOW_DETAILS, STORE_CAPTURE_CAMPAIGN, nullptr);
    const StoreFrameView shown = View();
    for (unsigned c = 0; c < 3; ++c) EXPECT_EQ(shown.clearTarget[c], STORE_CAPTURE_GROUP_1[c]);
    int previous = StoreCaptureClearColour(Step(1, 4))[0];
    EXPECT_GT(previous, 0);
    EXPECT_LT(previous, 60) << "a glide, not a jump";
    for (unsigned i = 0; i < 4; ++i) {
        const int red = StoreCaptureClearColour(Step(1, 4))[0];
        EXPECT_GT(red, previous) << "draw " << i;
        EXPECT_LE(red, 95);
        previous = red;
    }
    const std::array<int, 3> settled = StoreCaptureClearColour(Step(1, 80));
    for (unsigned c = 0; c < 3; ++c) EXPECT_NEAR(settled[c], STORE_CAPTURE_GROUP_1[c], 3) << "channel " << c;
}

} // namespace
