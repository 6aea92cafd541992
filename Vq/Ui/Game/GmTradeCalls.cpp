// GmTradeCalls.cpp: the trade window's and cart's table of outside calls, bound to the real modules.
#include "Vq/Ui/Game/GmTradeLocal.h"

#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Comm/CommCli.h"
#include "Vq/Item/Cli/ItemCli.h"
#include "Vq/Item/Cli/ItemCliInv.h"
#include "Vq/Item/Cli/ItemName.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiServices.h"

namespace {

// Puts every outside call behind a table of function pointers, so the callers never name a module
// directly. The item wrappers validate the item first, and a zero or vanished item then gives 0,
// false or null without its data being read. The trade, name and chat entries are the modules' own
// functions, bound with no check in between. GmTradeCallsGet hands out the test table while one is
// set and the real one otherwise.
constexpr uint32_t GM_TRADE_TITLE_TEXT_FLAGS = 255;

bool GmTradeItemValid(uint32_t item) {
    return item && ItemCliValidate(item) != 0;
}

uint32_t GmTradeItemQuantity(uint32_t item) {
    return GmTradeItemValid(item) ? ItemCliGetQuantity(item) : 0;
}

// An invalid item reads as having no flags at all, so a caller testing for a forbidding flag must
// check validity separately.
uint32_t GmTradeItemFlags(uint32_t item) {
    return GmTradeItemValid(item) ? ItemCliGetData(item)->flags : 0;
}

bool GmTradeItemInInventoryBag(uint32_t item) {
    if (!GmTradeItemValid(item) || !ItemCliHasInventory()) return false;
    return ItemCliGetItemInventoryId(item) == ItemCliGetInventoryId() && ItemCliGetBagSlot(item) < ITEM_BAG_SLOTS;
}

// bagSlot starts at ITEM_BAG_SLOTS, one past the last slot, and the item counts as in use only if
// the lookup leaves another value there.
bool GmTradeItemIsBagInUse(uint32_t item) {
    if (!GmTradeItemValid(item)) return false;
    uint32_t bagSlot = ITEM_BAG_SLOTS, count = 0;
    ItemCliGetOwnBagSlot(item, &bagSlot, &count);
    return bagSlot != ITEM_BAG_SLOTS;
}

bool GmTradeItemCustomized(uint32_t item) {
    return GmTradeItemValid(item) && ItemCliHasDetails(item) && ItemCliIsCustomized(item) != 0;
}

// Null means the item is invalid or its details are not there yet; callers must expect it.
const wchar* GmTradeItemTitle(uint32_t item, uint32_t count) {
    if (!GmTradeItemValid(item) || !ItemCliHasDetails(item)) return nullptr;
    const wchar* name = nullptr;
    ItemCliGetText(item, GM_TRADE_TITLE_TEXT_FLAGS, count, 0, &name, nullptr);
    return name;
}

const wchar* GmTradeItemName(uint32_t item, uint32_t textFlags, uint32_t count) {
    if (!GmTradeItemValid(item) || !ItemCliHasDetails(item)) return nullptr;
    return ItemCliGetName(item, textFlags, count);
}

const wchar* GmTradeFormatGold(uint32_t amount) {
    return ItemCliFormatGold(amount, 0);
}

void GmTradePlaySound(uint32_t fileId) {
    UiPlaySound(UiArtPath(fileId).text, 0);
}

// Borrowed, not copied: the test's table must outlive its use here, and setting null brings the
// real table back.
const GmTradeCalls* s_gmTradeTest;

} // namespace

GmTradeCalls GmTradeDefaultCalls() {
    GmTradeCalls calls = {};
    calls.itemValid = GmTradeItemValid;
    calls.itemQuantity = GmTradeItemQuantity;
    calls.itemFlags = GmTradeItemFlags;
    calls.itemInInventoryBag = GmTradeItemInInventoryBag;
    calls.itemIsBagInUse = GmTradeItemIsBagInUse;
    calls.itemCustomized = GmTradeItemCustomized;
    calls.itemTitle = GmTradeItemTitle;
    calls.itemName = GmTradeItemName;
    calls.formatGold = GmTradeFormatGold;
    calls.cancel = TradeCliCancel;
    calls.accept = TradeCliAccept;
    calls.unaccept = TradeCliUnaccept;
    calls.addItem = TradeCliAddItem;
    calls.removeItem = TradeCliRemoveItem;
    calls.submit = TradeCliSubmitOffer;
    calls.unsubmit = TradeCliModifyOffer;
    calls.busy = TradeCliIsBusy;
    calls.sessionFlags = TradeCliGetFlags;
    calls.playerOffer = TradeCliGetPlayerOffer;
    calls.partnerOffer = TradeCliGetPartnerOffer;
    calls.setPartnerName = TradeCliSetPartnerName;
    calls.playerName = CharCliPlayerGetName;
    calls.playerNameAlt = CharCliPlayerGetNameAlt;
    calls.chat = CommCliDisplayCodedText;
    calls.playSound = GmTradePlaySound;
    return calls;
}

void GmTradeSetCallsForTest(const GmTradeCalls* calls) {
    s_gmTradeTest = calls;
}

const GmTradeCalls& GmTradeCallsGet() {
    // Built once, on the first call; the test pointer is looked at on each call.
    static const GmTradeCalls s_real = GmTradeDefaultCalls();
    return s_gmTradeTest ? *s_gmTradeTest : s_real;
}
