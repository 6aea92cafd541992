// StoreCaptureTest.cpp: the in-game store opened over the game view in the fixture map, drawn headless by the
// GL ES 3 back end: its backdrop covers the world and the start page shows; category 1 lists its priced
// products; the backdrop's clear colour glides to the shown product's group under the overlay's shade; the top
// bar and the logo head the product pages and a press on the logo leads back to the start page. The shop's
// answers are the local demo account's catalogue, posted as the account client posts it; the backdrop's
// models are the model engine's stand-in shapes (the fixture archive lacks their files, as while they
// download); the store's own art is the content tools' drawn art.
#include "Vq/Ui/Game/Tests/GmViewCaptureFixture.h"

#include "Vq/Ui/Store/StoreFile.h"
#include "Vq/Ui/Store/StoreFrame.h"
#include "Vq/Ui/Store/StoreHeader.h"
#include "Vq/Ui/Store/StoreLocal.h"
#include "Vq/Ui/Store/StoreProductList.h"
#include "Vq/Ui/UiLanguage.h"

#include "Base/Rtl/Mem.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Frame/FrameLocal.h"
#include "Tools/Pack/PackStoreArt.h"
#include "Tools/Pack/PackTexture.h"
#include "Vq/Const/ConstText.h"
#include "Vq/Ui/Tests/UiCtlCaptureArt.h"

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

// The mean colour the bottom eighth of a picture of GM_CAPTURE_HEIGHT rows shows where the clear colour lies
// under the overlay's shade over a store units high whose overlay art reaches cut units below it: each row
// is shaded by the art's opacity at the texture coordinate the row gets.
std::array<double, 3> StoreCaptureShaded(const float clear[3], float cut, float units) {
    const double h = GM_CAPTURE_HEIGHT, bottom = 1 - cut / units;
    const double top = PACK_STORE_OVERLAY_TOP_ALPHA, span = PACK_STORE_OVERLAY_BOTTOM_ALPHA - top;
    const uint32_t shadeRgb = PACK_STORE_OVERLAY_RGB;
    const double shade[3] = {double(shadeRgb >> 16 & 0xFF), double(shadeRgb >> 8 & 0xFF), double(shadeRgb & 0xFF)};
    std::array<double, 3> sum = {};
    const unsigned first = GM_CAPTURE_HEIGHT - GM_CAPTURE_HEIGHT / 8;
    for (unsigned y = first; y < GM_CAPTURE_HEIGHT; ++y) {
        const double alpha = (top + span * (y + 0.5) / h * bottom) / 255;
        for (unsigned c = 0; c < 3; ++c) sum[c] += clear[c] * (1 - alpha) + shade[c] * alpha;
    }
    for (double& c : sum) c /= GM_CAPTURE_HEIGHT - first;
    return sum;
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
        for (const PackUiDrawnFile& art : PackStoreArt())
            PackWriteArchiveFile(m_archive.Archive(), art.fileId, PackImageTexture(art.width, art.height, art.texels));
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
    // The store over the view, on its start page once the shop answered with the catalogue.
    void Open() {
        const StoreCreateRecord create = {1, 0, 0};
        m_store = FrameCreate(0, STORE_CAPTURE_STYLE, STORE_CAPTURE_CODE, StoreFrameProc, (uintptr_t)&create, nullptr);
        ASSERT_NE(m_store, 0u);
        // The whole root, as the game frame gives it, laid out once before its panels come; it keeps that size.
        MathVec2 root = {0, 0};
        FrameGetRootSize(&root);
        FrameSetRect(m_store, {0, 0}, root);
        Draw(1);
        StoreCapturePostCatalog();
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
    ASSERT_NO_FATAL_FAILURE(Open());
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

    // A product of backdrop group 1 shown: the clear colour glides there, never overshooting, and settles,
    // seen through the overlay's shade, whose art's lower edge lies 105 units below the product page.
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
    MathVec2 root = {0, 0};
    FrameGetRootSize(&root);
    const std::array<double, 3> shaded = StoreCaptureShaded(STORE_CAPTURE_GROUP_1, 105, root.y);
    for (unsigned c = 0; c < 3; ++c) EXPECT_NEAR(settled[c], shaded[c], 2) << "channel " << c;
    EXPECT_GT(std::abs(StoreCaptureShaded(STORE_CAPTURE_GROUP_1, 0, root.y)[0] - shaded[0]), 8.0)
        << "the cut shows in the picture";
}

TEST_F(StoreCapture, TheTopBarAndTheLogoHeadTheProductPagesAndTheLogoLeadsBackToTheStartPage) {
    ASSERT_NO_FATAL_FAILURE(Open());
    ASSERT_EQ(View().state, (uint32_t)STORE_STATE_START_PAGE);
    const uint32_t logo = FrameGetChild(m_store, STORE_CHILD_LOGO), bar = FrameGetChild(m_store, STORE_CHILD_TOP_BAR);
    ASSERT_NE(logo, 0u);
    ASSERT_NE(bar, 0u);
    EXPECT_FALSE(FrameIsEnabled(logo)) << "the start page has no way back to itself";

    FrameBroadcastMsg(STORE_MSG_SET_CATEGORY, 1, nullptr);
    const GlPicture products = Step(4, 4);
    EXPECT_TRUE(FrameIsEnabled(logo));
    // The bar across the top, the logo at the left under it (root units grow upward).
    MathVec2 root = {0, 0};
    FrameGetRootSize(&root);
    const MathRect barRect = UiCaptureFrameRect(bar), logoRect = UiCaptureFrameRect(logo);
    EXPECT_EQ(barRect.x0, 0);
    EXPECT_EQ(barRect.x1, root.x);
    EXPECT_EQ(barRect.y1, root.y);
    EXPECT_EQ(barRect.y1 - barRect.y0, STORE_TOP_BAR_HEIGHT);
    EXPECT_EQ(logoRect.x0, 0);
    EXPECT_EQ(logoRect.y1, barRect.y0);
    EXPECT_EQ(logoRect.x1 - logoRect.x0, STORE_LOGO_SIZE.x);
    EXPECT_EQ(logoRect.y1 - logoRect.y0, STORE_LOGO_SIZE.y);
    // Their art in the picture (rows top first, root units scaled to pixels): the bar's gold line across the
    // width, the plaque's gold border at its left end and its dark panel, darker than the backdrop beside it.
    const float scale = products.width / root.x;
    auto gold = [](const uint8_t* p) { return p[0] > 150 && p[1] > 110 && p[2] < 140; };
    auto sum = [](const uint8_t* p) { return p[0] + p[1] + p[2]; };
    for (unsigned x : {10u, 320u, 630u}) {
        bool seen = false;
        for (unsigned y = 0; y < (unsigned)(STORE_TOP_BAR_HEIGHT * scale); ++y) seen = seen || gold(products.At(x, y));
        EXPECT_TRUE(seen) << "bar at " << x;
    }
    const unsigned middle = (unsigned)((STORE_TOP_BAR_HEIGHT + STORE_LOGO_SIZE.y / 2) * scale);
    EXPECT_TRUE(gold(products.At((unsigned)(4 * scale), middle)));
    EXPECT_LT(sum(products.At((unsigned)(40 * scale), middle)) + 150,
              sum(products.At((unsigned)((STORE_LOGO_SIZE.x + 40) * scale), middle)))
        << "the plaque's panel";

    // A press on the logo (the caption in front of it lets it through) leads back to the start page.
    uint32_t hit = 0;
    const uint32_t under = FrameHitTestMouse({(logoRect.x0 + logoRect.x1) / 2, (logoRect.y0 + logoRect.y1) / 2},
                                             FRAME_MOUSE_LEFT, &hit);
    ASSERT_EQ(under, logo);
    FrameMsgMouse press = {};
    press.button = 0;
    press.over = 1;
    FrameMsgSend(FrameArg(under), FRAME_MSG_MOUSE_DOWN, (uintptr_t)&press, nullptr);
    EXPECT_EQ(View().state, (uint32_t)STORE_STATE_START_PAGE);
}

} // namespace
