// TradeCli.h: the trade client: the client's side of a player-to-player trade (whether a session is open, the
// player's and the partner's offers of gold and items, the player's submit and accept state) and the one
// request to the game server that may be outstanding at a time. The trade window drives it; the server
// decides and answers each request with a result code. State in property-context slot 22; the game thread.
// With no trade state in the current property context every request answers false and every getter "none".
#pragma once

#include "Base/Rtl/Types.h"
#include "Net/Msg/Msg.h"

#include <cstdint>

// The session flags.
constexpr uint32_t TRADE_FLAG_ACTIVE = 0x1;    // a session is open
constexpr uint32_t TRADE_FLAG_SUBMITTED = 0x2; // the player's offer is submitted
constexpr uint32_t TRADE_FLAG_ACCEPTED = 0x4;  // the player has accepted

// The pending request (0: none).
enum : uint32_t {
    TRADE_REQUEST_NONE = 0,
    TRADE_REQUEST_CANCEL = 1,
    TRADE_REQUEST_ACCEPT = 2,
    TRADE_REQUEST_ADD_ITEM = 3,
    TRADE_REQUEST_UNACCEPT = 4,
    TRADE_REQUEST_REMOVE_ITEM = 5,
    TRADE_REQUEST_MODIFY = 6,
    TRADE_REQUEST_SUBMIT = 7,
};

// The one status server message 2 carries.
constexpr uint32_t TRADE_STATUS_OFFER_COUNT = 0;
// The partner offer's entries the client keeps; the server's further items are dropped with an Error line.
constexpr unsigned TRADE_PARTNER_OFFER_MAX = 256;
// The largest quantity an item request carries (a byte on the wire).
constexpr uint32_t TRADE_QUANTITY_MAX = 255;

// One entry of an offer, in the order the entries were added.
struct TradeOfferEntry {
    uint32_t item;
    uint32_t quantity;
};

// ---- Requests (TradeCliApi.cpp)
// Each returns true when it sent its message and false otherwise: nothing is sent while another request is
// pending, when its condition does not hold, or with no game connection (an Error line); state changes only
// when the message went.

bool TradeCliCancel();                                  // 1; true without a session, nothing sent
bool TradeCliAccept();                                  // 7; the player has accepted at once
bool TradeCliAddItem(uint32_t item, uint32_t quantity); // 2; quantity <= TRADE_QUANTITY_MAX (else an Error)
bool TradeCliUnaccept();                                // 4; only once accepted
bool TradeCliRemoveItem(uint32_t item);                 // 5; only for an item in the player's offer
bool TradeCliModifyOffer();                             // 6; only once submitted
bool TradeCliSubmitOffer(uint32_t gold);                // 3; only when not submitted; submitted at once

// ---- Accessors (TradeCliApi.cpp)

bool TradeCliIsBusy();       // a request is pending
uint32_t TradeCliGetFlags(); // TRADE_FLAG_*
// An offer's gold, entry count and entries (valid until the next trade message or request); 0 and null
// with no state.
void TradeCliGetPlayerOffer(uint32_t* gold, unsigned* count, const TradeOfferEntry** entries);
void TradeCliGetPartnerOffer(uint32_t* gold, unsigned* count, const TradeOfferEntry** entries);
// Stores a copy of the partner's name; null forgets it.
void TradeCliSetPartnerName(const wchar* name);
// True when a partner name is stored and equals name exactly.
bool TradeCliIsPartner(const wchar* name);
// The session ends without a message: both offers' entries emptied, flags and the pending request 0. The
// mission module calls it when the client leaves a game server.
void TradeCliReset();

// ---- Message table

// The receive rows of server messages 0 to 9, in TRADE_SRV_MSGS's order (Vq/Trade/Cli/TradeCliMsg.h); every
// handler returns 1.
extern const MsgRecvDesc TRADE_SRV_RECV[];
extern const unsigned TRADE_SRV_RECV_COUNT;

// ---- Test seam

// The connection the module's senders use instead of the game connection (null: GcGetGameConn again).
void TradeCliMsgTestSetConn(MsgConn* conn);
