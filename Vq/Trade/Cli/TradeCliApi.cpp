// TradeCliApi.cpp: the trade window's requests, each gated on the pending request and the session's flags,
// and the accessors of the offers and the partner's name.
#include "Vq/Trade/Cli/TradeCliLocal.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Vq/Trade/Cli/TradeCliMsg.h"

#include <cstdint>

// Sends the player's trade requests and reads the trade state for the trade window. A request gets
// the state from TradeCliIdle, which admits one request at a time, checks its own condition, sends
// through g_tradeCliMsgSink and then records the request in pending. The result handlers in
// TradeCliSess.cpp complete or undo it from pending, arg1 and arg2, and clearing pending lets the
// next request through. The acknowledgement of an opened session uses the same sink, so a test
// connection set here diverts that as well.
GcMsgSink g_tradeCliMsgSink;

namespace {

// The state when no request is pending; null (nothing may be sent) otherwise or with no state.
TradeCliContext* TradeCliIdle() {
    TradeCliContext* context = TradeCliGetContext();
    return context && context->pending == TRADE_REQUEST_NONE ? context : nullptr;
}

// Sends a message without fields.
bool TradeCliSendBare(const uint32_t (&cmds)[1], const char* sender) {
    // The one-element array type admits only a description that is an id alone; a table with
    // fields does not compile here.
    TGcMsgRecord<g_tradeCliMsgSink> record(cmds);
    return record.Send(sender);
}

// An item request: the item and its quantity.
bool TradeCliSendItem(const uint32_t (&cmds)[3], uint32_t item, uint32_t quantity, const char* sender) {
    TGcMsgRecord<g_tradeCliMsgSink> record(cmds);
    // The words follow the description's order after the id: item first, then quantity.
    record.Word(item).Word(quantity);
    return record.Send(sender);
}

void TradeCliGetOffer(const TradeOffer* offer, uint32_t* gold, unsigned* count,
                      const TradeOfferEntry** entries) {
    if (gold) *gold = offer ? offer->gold : 0;
    if (count) *count = offer ? offer->entries.Count() : 0;
    // An emptied array keeps its storage, so the count decides: an offer without entries yields
    // null, not a pointer to old entries.
    if (entries) *entries = offer && offer->entries.Count() ? offer->entries.Ptr() : nullptr;
}

} // namespace

// ---- Requests

bool TradeCliCancel() {
    TradeCliContext* context = TradeCliIdle();
    if (!context) return false;
    // The pending check comes first, so a cancel during another request returns false even when no
    // session is open.
    if (!(context->flags & TRADE_FLAG_ACTIVE)) return true;
    if (!TradeCliSendBare(TRADE_CLI_CANCEL_CMDS, __func__)) return false;
    // ACTIVE stays set, as sending a cancel does not end the session. A done result clears only
    // pending; TradeCliEndSession clears the flags on an ended result or on server message 9.
    context->pending = TRADE_REQUEST_CANCEL;
    return true;
}

bool TradeCliAccept() {
    TradeCliContext* context = TradeCliIdle();
    if (!context || !TradeCliSendBare(TRADE_CLI_ACCEPT_CMDS, __func__)) return false;
    // Set ahead of the server's answer; a refused result takes it back.
    context->flags |= TRADE_FLAG_ACCEPTED;
    context->pending = TRADE_REQUEST_ACCEPT;
    return true;
}

bool TradeCliAddItem(uint32_t item, uint32_t quantity) {
    TradeCliContext* context = TradeCliIdle();
    if (!context) return false;
    // Why: the wire carries the quantity in a byte; a larger one would go out as another quantity.
    if (quantity > TRADE_QUANTITY_MAX) {
        LogMsg(LOG_ERROR, "TradeCliAddItem: quantity %u of item %u is above %u; nothing sent",
               (unsigned)quantity, (unsigned)item, (unsigned)TRADE_QUANTITY_MAX);
        return false;
    }
    if (!TradeCliSendItem(TRADE_CLI_ADD_ITEM_CMDS, item, quantity, __func__)) return false;
    context->pending = TRADE_REQUEST_ADD_ITEM;
    // The result message carries only a code, so the entry to add is kept here until then. Item 70
    // with quantity 5 leaves arg1 70 and arg2 5, and the player offer gains {70, 5} on a done
    // result.
    context->arg1 = item;
    context->arg2 = quantity;
    return true;
}

bool TradeCliUnaccept() {
    TradeCliContext* context = TradeCliIdle();
    if (!context || !(context->flags & TRADE_FLAG_ACCEPTED)) return false;
    if (!TradeCliSendBare(TRADE_CLI_UNACCEPT_CMDS, __func__)) return false;
    // ACCEPTED stays set until the done result, which clears SUBMITTED along with it.
    context->pending = TRADE_REQUEST_UNACCEPT;
    return true;
}

bool TradeCliRemoveItem(uint32_t item) {
    TradeCliContext* context = TradeCliIdle();
    if (!context) return false;
    const TArray<TradeOfferEntry>& entries = context->player.entries;
    // The first entry with this item supplies the quantity: with {7, 2}, {9, 1}, {7, 5} a request
    // for item 7 sends quantity 2.
    unsigned i = 0;
    while (i < entries.Count() && entries[i].item != item) ++i;
    if (i == entries.Count()) return false;
    const uint32_t quantity = entries[i].quantity;
    if (!TradeCliSendItem(TRADE_CLI_REMOVE_ITEM_CMDS, item, quantity, __func__)) return false;
    context->pending = TRADE_REQUEST_REMOVE_ITEM;
    // The entry stays in the offer for now; the done result finds it again by this pair.
    context->arg1 = item;
    context->arg2 = quantity;
    return true;
}

bool TradeCliModifyOffer() {
    TradeCliContext* context = TradeCliIdle();
    if (!context || !(context->flags & TRADE_FLAG_SUBMITTED)) return false;
    if (!TradeCliSendBare(TRADE_CLI_MODIFY_CMDS, __func__)) return false;
    // SUBMITTED also stays until the done result, so a new submit is turned down before that.
    context->pending = TRADE_REQUEST_MODIFY;
    return true;
}

bool TradeCliSubmitOffer(uint32_t gold) {
    TradeCliContext* context = TradeCliIdle();
    if (!context || (context->flags & TRADE_FLAG_SUBMITTED)) return false;
    TGcMsgRecord<g_tradeCliMsgSink> record(TRADE_CLI_SUBMIT_CMDS);
    record.Word(gold);
    if (!record.Send(__func__)) return false;
    context->flags |= TRADE_FLAG_SUBMITTED;
    context->pending = TRADE_REQUEST_SUBMIT;
    // The offer's own gold keeps its old value until the done result copies this one over it.
    context->arg1 = gold;
    return true;
}

// ---- Accessors

bool TradeCliIsBusy() {
    const TradeCliContext* context = TradeCliGetContext();
    return context && context->pending != TRADE_REQUEST_NONE;
}

uint32_t TradeCliGetFlags() {
    const TradeCliContext* context = TradeCliGetContext();
    return context ? context->flags : 0;
}

void TradeCliGetPlayerOffer(uint32_t* gold, unsigned* count, const TradeOfferEntry** entries) {
    const TradeCliContext* context = TradeCliGetContext();
    TradeCliGetOffer(context ? &context->player : nullptr, gold, count, entries);
}

void TradeCliGetPartnerOffer(uint32_t* gold, unsigned* count, const TradeOfferEntry** entries) {
    const TradeCliContext* context = TradeCliGetContext();
    TradeCliGetOffer(context ? &context->partner : nullptr, gold, count, entries);
}

void TradeCliSetPartnerName(const wchar* name) {
    TradeCliContext* context = TradeCliGetContext();
    if (!context) return;
    // The stored copy is owned here and outlives a session: neither TradeCliEndSession nor
    // TradeCliReset touches it.
    MemFree(context->partnerName);
    context->partnerName = name ? StrDup(name) : nullptr;
}

bool TradeCliIsPartner(const wchar* name) {
    const TradeCliContext* context = TradeCliGetContext();
    return context && context->partnerName && name && !StrCmp(context->partnerName, name);
}

// ---- Test seam

void TradeCliMsgTestSetConn(MsgConn* conn) {
    g_tradeCliMsgSink.testConn = conn;
}
