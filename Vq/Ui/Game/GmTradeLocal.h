// GmTradeLocal.h: what the trade window and the trade cart ask of the modules around them (items, trade,
// character names, chat, sounds), as one table that tests replace. The game thread.
#pragma once

#include "Base/Rtl/Types.h"
#include "Vq/Trade/Cli/TradeCli.h"

#include <cstdint>

struct GmTradeCalls {
    // ---- Items
    // Whether the item module holds the item; its quantity (0 when unknown); its data flags (0 when unknown).
    bool (*itemValid)(uint32_t item);
    uint32_t (*itemQuantity)(uint32_t item);
    uint32_t (*itemFlags)(uint32_t item);
    // Whether the item lies in one of the player's inventory bags, and whether it opens a bag that is in use.
    bool (*itemInInventoryBag)(uint32_t item);
    bool (*itemIsBagInUse)(uint32_t item);
    // Whether the item carries a customization (false when its details are unknown).
    bool (*itemCustomized)(uint32_t item);
    // Coded texts (scratch; null when the item is unknown): the title with flags for count, the name.
    const wchar* (*itemTitle)(uint32_t item, uint32_t count);
    const wchar* (*itemName)(uint32_t item, uint32_t textFlags, uint32_t count);
    // A money string of amount (scratch).
    const wchar* (*formatGold)(uint32_t amount);
    // ---- Trade module (TradeCli.h); each request answers whether it was sent
    bool (*cancel)();
    bool (*accept)();
    bool (*unaccept)();
    bool (*addItem)(uint32_t item, uint32_t quantity);
    bool (*removeItem)(uint32_t item);
    bool (*submit)(uint32_t gold);
    bool (*unsubmit)();
    bool (*busy)();
    uint32_t (*sessionFlags)(); // TRADE_FLAG_*
    void (*playerOffer)(uint32_t* gold, unsigned* count, const TradeOfferEntry** entries);
    void (*partnerOffer)(uint32_t* gold, unsigned* count, const TradeOfferEntry** entries);
    void (*setPartnerName)(const wchar* name);
    // ---- Others
    const wchar* (*playerName)(uint32_t player);    // coded (the display name); null when unknown
    const wchar* (*playerNameAlt)(uint32_t player); // the raw name; null when unknown
    void (*chat)(uint32_t channel, const wchar* coded);
    void (*playSound)(uint32_t fileId);
};
GmTradeCalls GmTradeDefaultCalls();
// Replaces the table; null restores the real calls.
void GmTradeSetCallsForTest(const GmTradeCalls* calls);
const GmTradeCalls& GmTradeCallsGet();
