// TradeCliLocal.h: the trade module's state, TradeCliContext, held in property-context slot 22
// (PROP_SLOT_TRADE), and what the module's files share. The game thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"
#include "Vq/Net/Cli/GcMsgRecord.h"
#include "Vq/Trade/Cli/TradeCli.h"

#include <cstdint>

// An offer: gold, then the entries in the order they were added (the array keeps its storage when emptied).
struct TradeOffer {
    uint32_t gold;
    TArray<TradeOfferEntry> entries;
};

struct TradeCliContext {
    uint32_t flags;   // TRADE_FLAG_*
    uint32_t pending; // TRADE_REQUEST_*
    uint32_t arg1;    // the item of an item request, or the gold of a submit
    uint32_t arg2;    // the quantity of an item request
    TradeOffer player;
    TradeOffer partner;
    wchar* partnerName; // owned; null when none
};

constexpr unsigned TRADE_OFFER_GROWTH = 32; // entries an offer grows by

// The state in the current property context; null when there is none.
TradeCliContext* TradeCliGetContext();
TradeCliContext* TradeCliCreate();
void TradeCliDestroy(TradeCliContext* context);

// The senders' connection (TradeCliApi.cpp).
extern GcMsgSink g_tradeCliMsgSink;

// Broadcasts UI message msgId with a record of count words (count 0: no record).
void TradeCliPost(uint32_t msgId, const uint32_t* words = nullptr, unsigned count = 0);
// The session ends: one UI_MSG_TRADE_ITEM_WITHDRAWN per entry of the player offer, then endMsg; flags and the
// pending request 0, both offers' entries emptied.
void TradeCliEndSession(TradeCliContext* context, uint32_t endMsg);
