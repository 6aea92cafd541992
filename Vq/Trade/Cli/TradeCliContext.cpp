// TradeCliContext.cpp: the trade state's life in property-context slot 22 (registered at start-up), the
// lookup every operation starts from, the end of a session and the reset.
#include "Vq/Trade/Cli/TradeCliLocal.h"

#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Frame/Frame.h"
#include "Vq/UiMsg/UiMsg.h"

#include <new>

namespace {

void* TradeCliContextCreateSlot() {
    return TradeCliCreate();
}
void TradeCliContextDestroySlot(void* object) {
    TradeCliDestroy(static_cast<TradeCliContext*>(object));
}

} // namespace

// Why: nothing else in a program names this file when it uses only other parts of the module; the library's
// link options name this symbol, so the linker keeps the registration in every program that links it.
extern "C" const bool TradeCliContextRegistered;
const bool TradeCliContextRegistered =
    (PropRegisterCreate(PROP_SLOT_TRADE, TradeCliContextCreateSlot),
     PropRegisterDestroy(PROP_SLOT_TRADE, TradeCliContextDestroySlot), true);

TradeCliContext* TradeCliCreate() {
    TradeCliContext* context = new (MEM_ALLOC_ZERO(sizeof(TradeCliContext))) TradeCliContext();
    context->player.entries.SetChunk(TRADE_OFFER_GROWTH);
    context->partner.entries.SetChunk(TRADE_OFFER_GROWTH);
    return context;
}

void TradeCliDestroy(TradeCliContext* context) {
    if (!context) return;
    if (PropGetSlot(PROP_SLOT_TRADE) == context) PropSetSlot(PROP_SLOT_TRADE, nullptr);
    MemFree(context->partnerName);
    context->~TradeCliContext();
    MemFree(context);
}

TradeCliContext* TradeCliGetContext() {
    return static_cast<TradeCliContext*>(PropGetSlot(PROP_SLOT_TRADE));
}

void TradeCliPost(uint32_t msgId, const uint32_t* words, unsigned count) {
    FrameBroadcastMsg(msgId, count ? (uintptr_t)words : 0, nullptr);
}

void TradeCliEndSession(TradeCliContext* context, uint32_t endMsg) {
    // Why: a window may act on each message; the count is read again every time, so entries it removes are
    // never read.
    for (unsigned i = 0; i < context->player.entries.Count(); ++i) {
        const uint32_t item = context->player.entries[i].item;
        TradeCliPost(UI_MSG_TRADE_ITEM_WITHDRAWN, &item, 1);
    }
    TradeCliPost(endMsg);
    context->flags = 0;
    context->pending = TRADE_REQUEST_NONE;
    context->player.entries.Trim(0);
    context->partner.entries.Trim(0);
}

void TradeCliReset() {
    TradeCliContext* context = TradeCliGetContext();
    if (!context) return;
    context->flags = 0;
    context->pending = TRADE_REQUEST_NONE;
    context->player.entries.Trim(0);
    context->partner.entries.Trim(0);
}
