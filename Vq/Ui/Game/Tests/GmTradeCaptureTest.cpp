// GmTradeCaptureTest.cpp: the trade sheet drawn by the GL ES 3 back end headless over the real trade client
// (its state in the trade slot, the item module scripted): the partner's offer arriving as the server's
// messages, decoded by the client's own handlers, draws exactly what the same offer set straight into the
// client's state draws, and not what the sheet showed before the partner was ready.
#include "Vq/Ui/Game/GmTrade.h"

#include "Base/Rtl/Prop.h"
#include "Engine/Frame/FrameLocal.h" // before the capture support, which draws through it
#include "Engine/Text/Text.h"
#include "Vq/Trade/Cli/TradeCli.h"
#include "Vq/Trade/Cli/TradeCliLocal.h"
#include "Vq/Trade/Cli/TradeCliMsg.h"
#include "Vq/Ui/Game/Controls/GmCtlItemImageLocal.h"
#include "Vq/Ui/Game/GmGoldLocal.h"
#include "Vq/Ui/Game/GmTradeLocal.h"
#include "Vq/Ui/Tests/UiCaptureSupport.h"
#include "Vq/UiMsg/UiMsg.h"

#include <cstdlib>
#include <initializer_list>
#include <string>

namespace {

constexpr uint32_t TRADE_CAPTURE_PARTNER = 77, TRADE_CAPTURE_GOLD = 1500;
constexpr TradeOfferEntry TRADE_CAPTURE_OFFER[] = {{900, 1}, {901, 5}};

// The partner's name coded as the character module keeps it (made once the text module is up).
std::u16string s_captureName;

// The item module as the sheet sees it: every item held, a stack of 5 for item 901.
uint32_t TradeCaptureQuantity(uint32_t item) {
    return item == 901 ? 5u : 1u;
}

GmTradeCalls TradeCaptureCalls() {
    GmTradeCalls calls = GmTradeDefaultCalls(); // the offers, flags and requests are the trade client's
    calls.itemValid = [](uint32_t item) { return item != 0; };
    calls.itemQuantity = TradeCaptureQuantity;
    calls.itemFlags = [](uint32_t) { return 0u; };
    calls.itemInInventoryBag = [](uint32_t) { return true; };
    calls.itemIsBagInUse = [](uint32_t) { return false; };
    calls.itemCustomized = [](uint32_t) { return false; };
    calls.itemTitle = [](uint32_t, uint32_t) -> const wchar* { return nullptr; };
    calls.itemName = [](uint32_t, uint32_t, uint32_t) -> const wchar* { return nullptr; };
    calls.formatGold = [](uint32_t amount) { return TextFormat(2498, TEXT_PARAM_NUM1, amount); };
    calls.playerName = [](uint32_t) -> const wchar* { return s_captureName.c_str(); };
    calls.playerNameAlt = [](uint32_t) -> const wchar* { return u"Brenna"; };
    calls.chat = [](uint32_t, const wchar*) {};
    calls.playSound = [](uint32_t) {};
    return calls;
}

GmGoldCalls TradeCaptureGoldCalls() {
    GmGoldCalls calls = GmGoldDefaultCalls();
    calls.gold = [] { return 5000u; };
    calls.storageGold = [] { return 0u; };
    calls.quantity = TradeCaptureQuantity;
    return calls;
}

GmCtlItemImageCalls TradeCaptureImageCalls() {
    GmCtlItemImageCalls calls = GmCtlItemImageDefaultCalls();
    // Each item's icon a flat colour of its own (its file the item id), so that each offer draws apart.
    calls.iconRecord = [](uint32_t, uint32_t itemId, uint32_t* fileId, uint32_t* tint, bool* composite) {
        *fileId = itemId;
        *tint = 0;
        *composite = false;
        return itemId != 0;
    };
    calls.compositeGeometry = [](uint32_t) { return 0u; };
    calls.quantity = TradeCaptureQuantity;
    calls.iconTexture = [](uint32_t, uint32_t itemId, uint32_t) {
        const uint32_t colour = itemId == 900 ? 0xFFE03020 : 0xFF20C040;
        return GrTextureCreateColor(&colour);
    };
    calls.tintPreference = [] { return 0u; };
    calls.fileExists = [](uint32_t) { return 1u; };
    return calls;
}

class GmTradeCapture : public UiCaptureFixture {
protected:
    void SetUp() override {
        UiCaptureFixture::SetUp();
        if (HasFatalFailure()) return;
        // Why the trade slot alone: the trade client keeps its state there, and the sheet reaches the item
        // module only through its scripted tables, so no other module's state is made.
        ASSERT_EQ(TradeCliGetContext(), nullptr);
        m_state = TradeCliCreate();
        PropSetSlot(PROP_SLOT_TRADE, m_state);
        s_captureName = TextFormat(8, TEXT_PARAM_STR1, u"Brenna");
        m_calls = TradeCaptureCalls();
        m_gold = TradeCaptureGoldCalls();
        m_images = TradeCaptureImageCalls();
        GmTradeSetCallsForTest(&m_calls);
        GmGoldSetCallsForTest(&m_gold);
        GmCtlItemImageSetCallsForTest(&m_images);
    }
    void TearDown() override {
        if (m_trade && FrameIsValid(m_trade)) FrameDestroy(m_trade);
        GmCtlItemImageSetCallsForTest(nullptr);
        GmGoldSetCallsForTest(nullptr);
        GmTradeSetCallsForTest(nullptr);
        if (m_state) TradeCliDestroy(m_state);
        UiCaptureFixture::TearDown();
    }
    // The sheet (no prompt) for the partner, placed over most of the root.
    void MakeSheet() {
        if (m_trade && FrameIsValid(m_trade)) FrameDestroy(m_trade);
        const GmTradeCreate create = {0, TRADE_CAPTURE_PARTNER};
        m_trade = FrameCreate(0, 0, 73, GmTradeProc, (uintptr_t)&create, nullptr);
        ASSERT_NE(m_trade, 0u);
        FrameSetRect(m_trade, {15, 10}, {450, 340});
    }
    // A server message as the connection hands it to the client: its id, then each field as a 32-bit word.
    static void Server(uint32_t id, std::initializer_list<uint32_t> fields) {
        uint32_t record[4] = {id};
        unsigned i = 1;
        for (uint32_t f : fields) record[i++] = f;
        EXPECT_EQ(TRADE_SRV_RECV[id].dispatch(record, nullptr), 1);
    }
    static double Difference(const GlPicture& a, const GlPicture& b) {
        double sum = 0;
        for (unsigned y = 0; y < a.height; ++y)
            for (unsigned x = 0; x < a.width; ++x)
                for (unsigned c = 0; c < 3; ++c) sum += std::abs(a.At(x, y)[c] - b.At(x, y)[c]);
        return sum;
    }

    TradeCliContext* m_state = nullptr;
    GmTradeCalls m_calls;
    GmGoldCalls m_gold;
    GmCtlItemImageCalls m_images;
    uint32_t m_trade = 0;
};

} // namespace

TEST_F(GmTradeCapture, OffersArrivingFromTheServerDrawAsTheSameOffersSetInTheClient) {
    // The session opens and the partner's offer arrives: the items, then the gold that marks it ready.
    Server(TRADE_SRV_OPENED, {TRADE_CAPTURE_PARTNER});
    ASSERT_NO_FATAL_FAILURE(MakeSheet());
    const GlPicture waiting = Draw();
    for (const TradeOfferEntry& e : TRADE_CAPTURE_OFFER) Server(TRADE_SRV_PARTNER_ITEM, {e.item, e.quantity});
    Server(TRADE_SRV_PARTNER_GOLD, {TRADE_CAPTURE_GOLD});
    uint32_t gold = 0;
    unsigned count = 0;
    const TradeOfferEntry* entries = nullptr;
    TradeCliGetPartnerOffer(&gold, &count, &entries);
    ASSERT_EQ(count, 2u);
    EXPECT_EQ(gold, TRADE_CAPTURE_GOLD);
    const GlPicture arrived = Draw();
    EXPECT_GT(Difference(waiting, arrived), 0) << waiting.SavePng("GmTradeCapture-waiting")
                                               << arrived.SavePng("GmTradeCapture-arrived");

    // A new sheet over the same offer written straight into the client's state; the client's readiness
    // broadcast is the one the sheet learns of it by.
    FrameDestroy(m_trade);
    m_trade = 0;
    TradeCliReset();
    m_state->flags = TRADE_FLAG_ACTIVE;
    m_state->partner.gold = TRADE_CAPTURE_GOLD;
    for (const TradeOfferEntry& e : TRADE_CAPTURE_OFFER) m_state->partner.entries.Add(e);
    ASSERT_NO_FATAL_FAILURE(MakeSheet());
    FrameBroadcastMsg(UI_MSG_TRADE_PARTNER_GOLD, 0, nullptr);
    const GlPicture set = Draw();
    EXPECT_EQ(Difference(arrived, set), 0) << arrived.SavePng("GmTradeCapture-arrived")
                                           << set.SavePng("GmTradeCapture-set");
}
