// TradeCliSess.cpp: the handlers of the game server's trade messages 0 to 9: the session's opening, the
// result of the pending request, the partner's side of the offer and the session's end.
#include "Vq/Trade/Cli/TradeCliLocal.h"

#include "Base/Rtl/Log.h"
#include "Vq/Trade/Cli/TradeCliMsg.h"
#include "Vq/UiMsg/UiMsg.h"

#include <cstdint>
#include <cstring>

namespace {

// The result codes of server message 1.
enum : uint32_t {
    TRADE_RESULT_DONE = 0,
    TRADE_RESULT_REFUSED = 1,
    // Ends the whole session, not just the request it answers.
    TRADE_RESULT_ENDED = 2,
    TRADE_RESULT_WAIT = 3, // reported; the request stays pending
};

// The state a handler works on; null, with an Error line naming the message, when there is none.
TradeCliContext* TradeCliRecvContext(const void* msg) {
    TradeCliContext* context = TradeCliGetContext();
    if (!context) {
        uint32_t id;
        // Every message record starts with its id widened to 32 bits, so the id can be read
        // without knowing which message this is.
        memcpy(&id, msg, 4);
        LogMsg(LOG_ERROR, "TradeCliRecv: trade message %u without trade state; dropped", (unsigned)id);
    }
    return context;
}

// A session opened; initiated is UI_MSG_TRADE_OPENED's first value: 1 for message 0, 0 for message 5.
void TradeCliOpen(TradeCliContext* context, uint32_t initiated, uint32_t id) {
    context->flags |= TRADE_FLAG_ACTIVE;
    // Message 0 with id 12 gives the record {1, 12}, message 5 with the same id {0, 12}.
    const uint32_t record[] = {initiated, id};
    TradeCliPost(UI_MSG_TRADE_OPENED, record, 2);
}

int TradeCliRecvOpen(const void* msg, void*) {
    CGcMsgFields fields(msg, TRADE_SRV_OPEN_CMDS);
    const uint32_t id = fields.Word();
    TradeCliContext* context = TradeCliRecvContext(msg);
    if (!context) return 1;
    // The acknowledgement goes out before the UI message, so a request that a window sends in
    // reaction to the opening follows it. It is not a request: pending is neither checked nor set.
    TGcMsgRecord<g_tradeCliMsgSink> ack(TRADE_CLI_ACK_CMDS);
    ack.Word(id);
    ack.Send("TradeCliRecvOpen");
    TradeCliOpen(context, 1, id);
    return 1;
}

// Applies the pending request to the state. The server's code does not say which request it
// answers, so pending selects the case, and arg1 and arg2 hold the values saved when the request
// was sent.
void TradeCliResultDone(TradeCliContext* context) {
    switch (context->pending) {
    case TRADE_REQUEST_ADD_ITEM: {
        // Appended without merging: offering the same item twice leaves two entries.
        context->player.entries.Add({context->arg1, context->arg2});
        // Copied out because arg1 is cleared before the message is posted.
        const uint32_t item = context->arg1;
        context->arg1 = context->arg2 = 0;
        TradeCliPost(UI_MSG_TRADE_ITEM_OFFERED, &item, 1);
        break;
    }
    case TRADE_REQUEST_UNACCEPT:
        // Withdrawing the acceptance withdraws the submission too: flags 0x7 become 0x1, and the
        // player has to submit again.
        context->flags &= ~(TRADE_FLAG_SUBMITTED | TRADE_FLAG_ACCEPTED);
        context->arg1 = 0;
        break;
    case TRADE_REQUEST_REMOVE_ITEM: {
        TArray<TradeOfferEntry>& entries = context->player.entries;
        const uint32_t item = context->arg1, quantity = context->arg2;
        context->arg1 = context->arg2 = 0;
        // Both item and quantity must match, since one item may stand in several entries: with {7,
        // 2}, {7, 5} and a saved pair of 7 and 5, the second one goes. Without a match nothing is
        // removed or announced, but the request still completes.
        unsigned i = 0;
        while (i < entries.Count() && (entries[i].item != item || entries[i].quantity != quantity)) ++i;
        if (i < entries.Count()) {
            // Closes the gap and keeps the order of adding. With 4 entries and i 1, the 2 entries
            // behind it move down; for the last entry the length is 0, and the source is formed
            // from Ptr() because no element i + 1 exists.
            memmove(&entries[i], entries.Ptr() + i + 1, (entries.Count() - i - 1) * sizeof(TradeOfferEntry));
            entries.Trim(entries.Count() - 1);
            TradeCliPost(UI_MSG_TRADE_ITEM_WITHDRAWN, &item, 1);
        }
        break;
    }
    case TRADE_REQUEST_MODIFY:
        // The offer can be submitted again from here on; its gold and entries are kept.
        context->flags &= ~TRADE_FLAG_SUBMITTED;
        context->arg1 = 0;
        break;
    case TRADE_REQUEST_SUBMIT:
        // SUBMITTED was already set when the request went out, so only the gold is left to take
        // over.
        context->player.gold = context->arg1;
        context->arg1 = 0;
        break;
    default: // cancel and accept: nothing more
        break;
    }
    // Cleared before the post, so a window that reacts to UI_MSG_TRADE_DONE can send its next
    // request. During the item messages above, pending is still set and requests return false.
    context->pending = TRADE_REQUEST_NONE;
    TradeCliPost(UI_MSG_TRADE_DONE);
}

// Undoes what the sender set ahead of the answer. Accept and submit lose their flag; add and
// remove never touched the offer, so dropping their saved values is enough.
void TradeCliResultRefused(TradeCliContext* context) {
    switch (context->pending) {
    case TRADE_REQUEST_ACCEPT:
        context->flags &= ~TRADE_FLAG_ACCEPTED;
        break;
    case TRADE_REQUEST_ADD_ITEM:
    case TRADE_REQUEST_REMOVE_ITEM:
        context->arg1 = context->arg2 = 0;
        break;
    case TRADE_REQUEST_SUBMIT:
        context->flags &= ~TRADE_FLAG_SUBMITTED;
        context->arg1 = 0;
        break;
    // Cancel, unaccept and modify change no flag when sent, so the flags already show the state
    // before the request.
    default:
        break;
    }
    context->pending = TRADE_REQUEST_NONE;
    TradeCliPost(UI_MSG_TRADE_REFUSED);
}

int TradeCliRecvResult(const void* msg, void*) {
    CGcMsgFields fields(msg, TRADE_SRV_RESULT_CMDS);
    const uint32_t code = fields.Word();
    TradeCliContext* context = TradeCliRecvContext(msg);
    // A result without an open session is ignored; its request stays pending.
    if (!context || !(context->flags & TRADE_FLAG_ACTIVE)) return 1;
    switch (code) {
    case TRADE_RESULT_DONE:
        TradeCliResultDone(context);
        break;
    case TRADE_RESULT_REFUSED:
        TradeCliResultRefused(context);
        break;
    case TRADE_RESULT_ENDED:
        // Clears pending as well, whichever request was waiting.
        TradeCliEndSession(context, UI_MSG_TRADE_ENDED);
        break;
    case TRADE_RESULT_WAIT:
        // Since pending is kept, TradeCliIsBusy stays true and a later result still finds its
        // request.
        TradeCliPost(UI_MSG_TRADE_168);
        break;
    default:
        break;
    }
    return 1;
}

int TradeCliRecvStatus(const void* msg, void*) {
    CGcMsgFields fields(msg, TRADE_SRV_STATUS_CMDS);
    const uint32_t status = fields.Word();
    const uint32_t value = fields.Word();
    if (!TradeCliRecvContext(msg)) return 1;
    // Why: the status comes from the server; one the client does not know is dropped, not fatal.
    if (status != TRADE_STATUS_OFFER_COUNT) {
        LogMsg(LOG_ERROR, "TradeCliRecvStatus: status %u, not %u; dropped", (unsigned)status,
               (unsigned)TRADE_STATUS_OFFER_COUNT);
        return 1;
    }
    // The value is only passed on to the windows; the trade state does not store it.
    TradeCliPost(UI_MSG_TRADE_OFFER_COUNT, &value, 1);
    return 1;
}

int TradeCliRecvPartnerGold(const void* msg, void*) {
    CGcMsgFields fields(msg, TRADE_SRV_PARTNER_GOLD_CMDS);
    const uint32_t gold = fields.Word();
    TradeCliContext* context = TradeCliRecvContext(msg);
    if (!context) return 1;
    // Replaces the previous amount. The UI message carries no record, so a window reads the gold
    // through TradeCliGetPartnerOffer.
    context->partner.gold = gold;
    TradeCliPost(UI_MSG_TRADE_PARTNER_GOLD);
    return 1;
}

int TradeCliRecvPartnerItem(const void* msg, void*) {
    CGcMsgFields fields(msg, TRADE_SRV_PARTNER_ITEM_CMDS);
    const uint32_t item = fields.Word();
    const uint32_t quantity = fields.Word();
    TradeCliContext* context = TradeCliRecvContext(msg);
    if (!context) return 1;
    // Why: the server adds entries one message at a time; a bound keeps a runaway list from growing without
    // end.
    if (context->partner.entries.Count() >= TRADE_PARTNER_OFFER_MAX) {
        LogMsg(LOG_ERROR,
               "TradeCliRecvPartnerItem: the partner offer holds %u entries already; item %u dropped",
               TRADE_PARTNER_OFFER_MAX, (unsigned)item);
        return 1;
    }
    // Kept in order of arrival, with no UI message for the entry. The check above runs before the
    // add, so the 256th entry still fits and the 257th is dropped.
    context->partner.entries.Add({item, quantity});
    return 1;
}

int TradeCliRecvOpened(const void* msg, void*) {
    CGcMsgFields fields(msg, TRADE_SRV_OPENED_CMDS);
    const uint32_t id = fields.Word();
    TradeCliContext* context = TradeCliRecvContext(msg);
    // Differs from message 0 in two ways: no acknowledgement is sent, and the windows get 0 as the
    // first value.
    if (context) TradeCliOpen(context, 0, id);
    return 1;
}

int TradeCliRecvMsg6(const void* msg, void*) {
    // Only relayed to the windows; the trade state stays as it is.
    if (TradeCliRecvContext(msg)) TradeCliPost(UI_MSG_TRADE_166);
    return 1;
}

int TradeCliRecvPartnerChanged(const void* msg, void*) {
    TradeCliContext* context = TradeCliRecvContext(msg);
    if (!context) return 1;
    context->partner.entries.Trim(0);
    // Only the player's acceptance falls, the submission stands: flags 0x7 become 0x3. The
    // partner's gold is kept too, as Trim empties just the entries.
    context->flags &= ~TRADE_FLAG_ACCEPTED;
    TradeCliPost(UI_MSG_TRADE_PARTNER_CLEARED);
    return 1;
}

// Posts the same UI message as TradeCliRecvPartnerChanged but leaves ACCEPTED alone, so the flags,
// not the message, tell a window whether the acceptance still holds.
int TradeCliRecvPartnerClear(const void* msg, void*) {
    TradeCliContext* context = TradeCliRecvContext(msg);
    if (!context) return 1;
    context->partner.entries.Trim(0);
    TradeCliPost(UI_MSG_TRADE_PARTNER_CLEARED);
    return 1;
}

int TradeCliRecvCancelled(const void* msg, void*) {
    TradeCliContext* context = TradeCliRecvContext(msg);
    // Needs no pending request. With two entries in the player offer, the windows get two
    // UI_MSG_TRADE_ITEM_WITHDRAWN and then UI_MSG_TRADE_CANCELLED.
    if (context) TradeCliEndSession(context, UI_MSG_TRADE_CANCELLED);
    return 1;
}

} // namespace

// The count includes the id: a message with an item and a quantity has 3 commands.
#define TRADE_RECV_ROW(cmds, handler)                                                                        \
    { cmds, sizeof(cmds) / sizeof(*cmds), handler }
// Rows stand in ascending id order, so row 4 is message 4; a new message needs its row at the
// index of its id.
const MsgRecvDesc TRADE_SRV_RECV[] = {
    TRADE_RECV_ROW(TRADE_SRV_OPEN_CMDS, TradeCliRecvOpen),
    TRADE_RECV_ROW(TRADE_SRV_RESULT_CMDS, TradeCliRecvResult),
    TRADE_RECV_ROW(TRADE_SRV_STATUS_CMDS, TradeCliRecvStatus),
    TRADE_RECV_ROW(TRADE_SRV_PARTNER_GOLD_CMDS, TradeCliRecvPartnerGold),
    TRADE_RECV_ROW(TRADE_SRV_PARTNER_ITEM_CMDS, TradeCliRecvPartnerItem),
    TRADE_RECV_ROW(TRADE_SRV_OPENED_CMDS, TradeCliRecvOpened),
    TRADE_RECV_ROW(TRADE_SRV_MSG_6_CMDS, TradeCliRecvMsg6),
    TRADE_RECV_ROW(TRADE_SRV_PARTNER_CHANGED_CMDS, TradeCliRecvPartnerChanged),
    TRADE_RECV_ROW(TRADE_SRV_PARTNER_CLEAR_CMDS, TradeCliRecvPartnerClear),
    TRADE_RECV_ROW(TRADE_SRV_CANCELLED_CMDS, TradeCliRecvCancelled),
};
#undef TRADE_RECV_ROW
const unsigned TRADE_SRV_RECV_COUNT = sizeof(TRADE_SRV_RECV) / sizeof(*TRADE_SRV_RECV);
// Catches a missing or surplus row, but not two rows in the wrong order.
static_assert(sizeof(TRADE_SRV_RECV) / sizeof(*TRADE_SRV_RECV) == TRADE_SRV_MSG_COUNT, "one row per message");
