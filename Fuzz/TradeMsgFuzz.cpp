// TradeMsgFuzz.cpp: any bytes as the game server's trade messages (0 to 9) and its forward request (262)
// through the decoder and the real handlers of both receive tables, in the reads the fuzzer chooses, with
// the trade window's requests and the player's chat lines between the reads as the input picks them, on a
// fresh property context holding the trade state (slot 22) and an empty ring of sent lines, over a game
// connection whose cipher is running (what the client sends is encoded by the client's own send table into
// the connection's buffer, and read back). A frame subscribed to every trade UI message checks what a
// window relies on. After every read and every request the trade state holds together: only the three
// flags, the pending request one of the seven kinds or none, the partner offer within its bound, the
// request functions' answers equal to what went out, a refused request leaving the state as it was. Each
// forward carries a terminated text of at most 255 characters, the start of the ring's line. Afterwards
// TradeCliReset leaves no request and no entry, and the slot's destroyer and the ring's reset free the rest
// (LeakSanitizer checks).
//
// Input: byte 0: bits 0-3 how many of the next bytes are reads, bit 4 TradeCliReset after the first read
// (the client left the game server while messages still come). Each read byte is its read's length and,
// after the read, the request it picks: bits 0-3 the request (TradeMsgFuzzRequest), bits 4-7 its argument.
// Then the stream: a message's 16-bit id, then its fields.
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Str.h"
#include "Engine/Frame/Frame.h"
#include "Fuzz/FuzzArchive.h"
#include "Fuzz/FuzzDispatch.h"
#include "Fuzz/FuzzFrameContext.h"
#include "Net/Msg/MsgLocal.h"
#include "Vq/Comm/CommCli.h"
#include "Vq/Comm/CommCliMsg.h"
#include "Vq/Trade/Cli/TradeCliLocal.h"
#include "Vq/Trade/Cli/TradeCliMsg.h"
#include "Vq/UiMsg/UiMsg.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t TRADE_MSG_FUZZ_FLAGS = TRADE_FLAG_ACTIVE | TRADE_FLAG_SUBMITTED | TRADE_FLAG_ACCEPTED;
constexpr unsigned TRADE_MSG_FUZZ_LINE_STEP = 20; // characters of a chat line per step of its argument

// Any words will do: the connection's cipher only has to run; nothing leaves the process.
constexpr uint32_t TRADE_MSG_FUZZ_MIX[MSG_RC4_MIX_WORDS] = {0x01234567, 0x89ABCDEF, 0x02468ACE, 0x13579BDF,
                                                            0x0F1E2D3C, 0x4B5A6978, 0x11223344, 0x55667788,
                                                            0x99AABBCC, 0xDDEEFF00};

constexpr unsigned TRADE_MSG_FUZZ_UI[] = {
    UI_MSG_TRADE_ITEM_OFFERED, UI_MSG_TRADE_ITEM_WITHDRAWN,  UI_MSG_TRADE_ENDED,
    UI_MSG_TRADE_PARTNER_GOLD, UI_MSG_TRADE_CANCELLED,       UI_MSG_TRADE_OPENED,
    UI_MSG_TRADE_166,          UI_MSG_TRADE_PARTNER_CLEARED, UI_MSG_TRADE_168,
    UI_MSG_TRADE_OFFER_COUNT,  UI_MSG_TRADE_REFUSED,         UI_MSG_TRADE_DONE,
};

// The requests a read's byte picks (bits 0-3).
enum : uint8_t {
    TRADE_MSG_FUZZ_NONE,
    TRADE_MSG_FUZZ_CANCEL,
    TRADE_MSG_FUZZ_ACCEPT,
    TRADE_MSG_FUZZ_ADD_ITEM, // item: argument bits 0-2; quantity 255 with bit 3, else 1 + bits 0-1
    TRADE_MSG_FUZZ_UNACCEPT,
    TRADE_MSG_FUZZ_REMOVE_ITEM, // item: argument bits 0-2
    TRADE_MSG_FUZZ_MODIFY,
    TRADE_MSG_FUZZ_SUBMIT,       // gold: 100 times the argument
    TRADE_MSG_FUZZ_ADD_TOO_MANY, // a quantity above the byte the wire carries
    TRADE_MSG_FUZZ_CHAT_LINE,    // a line of 20 times the argument characters
    TRADE_MSG_FUZZ_PARTNER,      // a partner name; none with argument 0
};

MsgConn* s_tradeMsgFuzzConn; // the running input's game connection

[[noreturn]] void TradeMsgFuzzFail(const char* what, int line) {
    fprintf(stderr, "TradeMsgFuzz: check failed at line %d: %s\n", line, what);
    abort();
}
#define TRADE_MSG_FUZZ_CHECK(ok) ((ok) ? (void)0 : TradeMsgFuzzFail(#ok, __LINE__))

uint32_t TradeMsgFuzzRead32(const uint8_t* p) {
    return p[0] | p[1] << 8 | p[2] << 16 | (uint32_t)p[3] << 24;
}

// What the client sent since the buffer was last emptied: one message of id and bytes in all (none: 0).
void TradeMsgFuzzCheckSent(uint32_t id, unsigned bytes) {
    MsgConn* conn = s_tradeMsgFuzzConn;
    TRADE_MSG_FUZZ_CHECK(conn->sendBytes == bytes);
    if (bytes) TRADE_MSG_FUZZ_CHECK((uint32_t)(conn->sendBuffer[0] | conn->sendBuffer[1] << 8) == id);
    conn->sendBytes = 0;
}

// The frame of the trade window: every record as the window reads it.
int32_t TradeMsgFuzzListener(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId < FRAME_MSG_EX) return FrameCallBaseProc(hdr, msg, result);
    const TradeCliContext* context = TradeCliGetContext();
    TRADE_MSG_FUZZ_CHECK(context);
    const uint32_t* words = (const uint32_t*)msg;
    switch (hdr->msgId) {
    case UI_MSG_TRADE_OPENED:
        TRADE_MSG_FUZZ_CHECK(words[0] <= 1 && (context->flags & TRADE_FLAG_ACTIVE));
        if (words[0]) {
            // Message 0 is acknowledged before the window hears of the session: 0 {id} went out.
            MsgConn* conn = s_tradeMsgFuzzConn;
            TRADE_MSG_FUZZ_CHECK(conn->sendBytes == 6);
            TRADE_MSG_FUZZ_CHECK(conn->sendBuffer[0] == TRADE_CLI_ACK && conn->sendBuffer[1] == 0);
            TRADE_MSG_FUZZ_CHECK(TradeMsgFuzzRead32(conn->sendBuffer + 2) == words[1]);
            conn->sendBytes = 0;
        }
        break;
    case UI_MSG_TRADE_ITEM_OFFERED: {
        // The item the server took is the player offer's last entry.
        const TArray<TradeOfferEntry>& entries = context->player.entries;
        TRADE_MSG_FUZZ_CHECK(entries.Count() && entries[entries.Count() - 1].item == words[0]);
        break;
    }
    case UI_MSG_TRADE_DONE:
    case UI_MSG_TRADE_REFUSED:
        TRADE_MSG_FUZZ_CHECK(context->pending == TRADE_REQUEST_NONE);
        break;
    case UI_MSG_TRADE_ENDED:
    case UI_MSG_TRADE_CANCELLED:
        TRADE_MSG_FUZZ_CHECK(!msg);
        break;
    default:
        break;
    }
    return 0;
}

void TradeMsgFuzzStarted(const EventHdr*, const void*) {
    FrameSystemInit(FuzzFrameDevice());
    const uint32_t frame = FrameCreate(0, 0, 0, TradeMsgFuzzListener, 0, nullptr);
    for (unsigned id : TRADE_MSG_FUZZ_UI) FrameSubscribeMsg(frame, id);
}

void TradeMsgFuzzStop() {
    FuzzFrameQuit();
    FuzzFrameClose();
}

// The account server's end of a forward: a terminated text of at most 255 characters, the start of a line
// of the ring.
int TradeMsgFuzzForward(const wchar* text) {
    const unsigned chars = StrLen(text);
    TRADE_MSG_FUZZ_CHECK(chars < COMM_FORWARD_TEXT_CHARS);
    bool found = false;
    for (uint32_t slot = 0; slot < COMM_SENT_TEXTS && !found; ++slot) {
        const wchar* line = CommCliGetSentText(slot);
        found = line && StrLen(line) >= chars && !memcmp(line, text, chars * sizeof(wchar));
    }
    TRADE_MSG_FUZZ_CHECK(found);
    return 0;
}

// After every read and request.
void TradeMsgFuzzCheck() {
    const TradeCliContext* context = TradeCliGetContext();
    TRADE_MSG_FUZZ_CHECK(context);
    TRADE_MSG_FUZZ_CHECK(!(context->flags & ~TRADE_MSG_FUZZ_FLAGS));
    TRADE_MSG_FUZZ_CHECK(context->pending <= TRADE_REQUEST_SUBMIT);
    TRADE_MSG_FUZZ_CHECK(TradeCliIsBusy() == (context->pending != TRADE_REQUEST_NONE));
    TRADE_MSG_FUZZ_CHECK(TradeCliGetFlags() == context->flags);
    TRADE_MSG_FUZZ_CHECK(context->partner.entries.Count() <= TRADE_PARTNER_OFFER_MAX);
    if (context->pending == TRADE_REQUEST_ADD_ITEM || context->pending == TRADE_REQUEST_REMOVE_ITEM)
        TRADE_MSG_FUZZ_CHECK(context->arg2 <= TRADE_QUANTITY_MAX);
    // A submit in flight is a submitted offer.
    if (context->pending == TRADE_REQUEST_SUBMIT) TRADE_MSG_FUZZ_CHECK(context->flags & TRADE_FLAG_SUBMITTED);
    for (const TradeOffer* offer : {&context->player, &context->partner}) {
        uint32_t gold;
        unsigned count;
        const TradeOfferEntry* entries;
        if (offer == &context->player)
            TradeCliGetPlayerOffer(&gold, &count, &entries);
        else
            TradeCliGetPartnerOffer(&gold, &count, &entries);
        TRADE_MSG_FUZZ_CHECK(gold == offer->gold && count == offer->entries.Count());
        TRADE_MSG_FUZZ_CHECK(count ? entries == offer->entries.Ptr() : !entries);
    }
    for (unsigned i = 0; i < context->player.entries.Count(); ++i)
        TRADE_MSG_FUZZ_CHECK(context->player.entries[i].quantity <= TRADE_QUANTITY_MAX);
    TRADE_MSG_FUZZ_CHECK(CommCliGetSentIndex() < COMM_SENT_TEXTS);
    for (uint32_t slot = 0; slot < COMM_SENT_TEXTS; ++slot)
        if (const wchar* line = CommCliGetSentText(slot)) (void)StrLen(line);
}

// The state a request may change, to compare a refused request's before and after.
struct TradeMsgFuzzSnapshot {
    uint32_t flags, pending, arg1, arg2, playerGold, playerCount, partnerGold, partnerCount;

    static TradeMsgFuzzSnapshot Take() {
        const TradeCliContext* c = TradeCliGetContext();
        return {c->flags,        c->pending,
                c->arg1,         c->arg2,
                c->player.gold,  c->player.entries.Count(),
                c->partner.gold, c->partner.entries.Count()};
    }
    bool operator==(const TradeMsgFuzzSnapshot&) const = default;
};

// The request a read's byte picks, checked against what went out.
void TradeMsgFuzzRequest(uint8_t byte) {
    const uint8_t argument = byte >> 4;
    const TradeMsgFuzzSnapshot before = TradeMsgFuzzSnapshot::Take();
    const bool idle = before.pending == TRADE_REQUEST_NONE;
    s_tradeMsgFuzzConn->sendBytes = 0;
    bool sent = false;
    uint32_t id = 0, bytes = 0, kind = 0;
    switch (byte & 0xF) {
    case TRADE_MSG_FUZZ_CANCEL:
        sent = TradeCliCancel();
        // Without a session there is nothing to cancel: true, and nothing goes.
        if (sent && idle && !(before.flags & TRADE_FLAG_ACTIVE)) {
            TradeMsgFuzzCheckSent(0, 0);
            TRADE_MSG_FUZZ_CHECK(TradeMsgFuzzSnapshot::Take() == before);
            return;
        }
        id = TRADE_CLI_CANCEL, bytes = 2, kind = TRADE_REQUEST_CANCEL;
        break;
    case TRADE_MSG_FUZZ_ACCEPT:
        sent = TradeCliAccept();
        id = TRADE_CLI_ACCEPT, bytes = 2, kind = TRADE_REQUEST_ACCEPT;
        break;
    case TRADE_MSG_FUZZ_ADD_ITEM:
        sent = TradeCliAddItem(argument & 7, (argument & 8) ? TRADE_QUANTITY_MAX : 1 + (argument & 3));
        id = TRADE_CLI_ADD_ITEM, bytes = 7, kind = TRADE_REQUEST_ADD_ITEM;
        break;
    case TRADE_MSG_FUZZ_UNACCEPT:
        sent = TradeCliUnaccept();
        TRADE_MSG_FUZZ_CHECK(!sent || (before.flags & TRADE_FLAG_ACCEPTED));
        id = TRADE_CLI_UNACCEPT, bytes = 2, kind = TRADE_REQUEST_UNACCEPT;
        break;
    case TRADE_MSG_FUZZ_REMOVE_ITEM:
        sent = TradeCliRemoveItem(argument & 7);
        id = TRADE_CLI_REMOVE_ITEM, bytes = 7, kind = TRADE_REQUEST_REMOVE_ITEM;
        break;
    case TRADE_MSG_FUZZ_MODIFY:
        sent = TradeCliModifyOffer();
        TRADE_MSG_FUZZ_CHECK(!sent || (before.flags & TRADE_FLAG_SUBMITTED));
        id = TRADE_CLI_MODIFY, bytes = 2, kind = TRADE_REQUEST_MODIFY;
        break;
    case TRADE_MSG_FUZZ_SUBMIT:
        sent = TradeCliSubmitOffer(100u * argument);
        TRADE_MSG_FUZZ_CHECK(!sent || !(before.flags & TRADE_FLAG_SUBMITTED));
        id = TRADE_CLI_SUBMIT, bytes = 6, kind = TRADE_REQUEST_SUBMIT;
        break;
    case TRADE_MSG_FUZZ_ADD_TOO_MANY:
        TRADE_MSG_FUZZ_CHECK(!TradeCliAddItem(argument, TRADE_QUANTITY_MAX + 1));
        break;
    case TRADE_MSG_FUZZ_CHAT_LINE: {
        wchar line[16 * TRADE_MSG_FUZZ_LINE_STEP + 1];
        const unsigned chars = argument * TRADE_MSG_FUZZ_LINE_STEP;
        for (unsigned i = 0; i < chars; ++i) line[i] = (wchar)(u'a' + i % 26);
        line[chars] = 0;
        const unsigned slot = CommCliGetSentIndex();
        CommCliSendText(line, argument);
        // The line went (cut to the field) and the ring keeps it whole.
        const unsigned sentChars = chars < COMM_CHAT_LINE_CHARS ? chars : COMM_CHAT_LINE_CHARS - 1;
        TradeMsgFuzzCheckSent(COMM_CLI_CHAT_LINE, 2 + 4 + 2 + 2 * sentChars);
        TRADE_MSG_FUZZ_CHECK(CommCliGetSentIndex() == (slot + 1) % COMM_SENT_TEXTS);
        TRADE_MSG_FUZZ_CHECK(!StrCmp(CommCliGetSentText(slot), line));
        TRADE_MSG_FUZZ_CHECK(TradeMsgFuzzSnapshot::Take() == before);
        return;
    }
    case TRADE_MSG_FUZZ_PARTNER:
        TradeCliSetPartnerName(argument ? u"Partner" : nullptr);
        TRADE_MSG_FUZZ_CHECK(TradeCliIsPartner(u"Partner") == (argument != 0) &&
                             !TradeCliIsPartner(u"partner"));
        break;
    default:
        break;
    }
    if (!sent) {
        // Refused: nothing went and nothing changed.
        TradeMsgFuzzCheckSent(0, 0);
        TRADE_MSG_FUZZ_CHECK(TradeMsgFuzzSnapshot::Take() == before);
        return;
    }
    TRADE_MSG_FUZZ_CHECK(idle && TradeCliGetContext()->pending == kind);
    TradeMsgFuzzCheckSent(id, bytes);
}

} // namespace

int TradeMsgFuzzOneInput(const uint8_t* data, size_t size) {
    static const bool s_ready =
        (FuzzArchiveOpen("TradeMsgFuzz"), FuzzFrameStart(TradeMsgFuzzStarted), atexit(TradeMsgFuzzStop),
         MsgSetRc4Mix(TRADE_MSG_FUZZ_MIX),
         MsgChannelRegister(MSG_CHANNEL_GAME, nullptr, TRADE_CLI_MSGS, TRADE_CLI_MSG_COUNT, TRADE_SRV_RECV,
                            TRADE_SRV_RECV_COUNT),
         MsgChannelRegister(MSG_CHANNEL_GAME, nullptr, COMM_CLI_MSGS, COMM_CLI_MSG_COUNT, COMM_SRV_RECV,
                            COMM_SRV_RECV_COUNT),
         CommCliTestSetForward(TradeMsgFuzzForward), true);
    (void)s_ready;
    if (size < 2 || size > 16384) return 0;
    const unsigned readCount = data[0] & 0xF;
    const bool resetAfterFirst = data[0] & 0x10;
    if (size < 1 + (size_t)readCount) return 0;
    const uint8_t* steps = data + 1;
    const uint8_t* stream = steps + readCount;
    const uint8_t* end = data + size;

    PropContext* process = PropContextGet();
    PropContext* prop = PropContextCreate(PROP_FLAG_INTERACTIVE);
    PropContextSet(prop);
    CommCliReset();
    MsgConn* conn = MsgConnAlloc(nullptr, MSG_CHANNEL_GAME, nullptr);
    const uint8_t key[MSG_SEED_BYTES] = {};
    if (!conn || !MsgConnStartCipher(conn, key)) abort();
    s_tradeMsgFuzzConn = conn;
    TradeCliMsgTestSetConn(conn);
    CommCliMsgTestSetConn(conn);
    TradeMsgFuzzCheck();
    FuzzDispatchInReads(conn, steps, readCount, stream, end, [&](unsigned i, int ok) {
        TradeMsgFuzzCheck();
        // Only the acknowledgements of message 0 go out during a read, each checked as the window hears of
        // it.
        TRADE_MSG_FUZZ_CHECK(conn->sendBytes == 0);
        if (!ok) return false;
        if (i == 0 && resetAfterFirst) {
            TradeCliReset();
            const TradeCliContext* context = TradeCliGetContext();
            TRADE_MSG_FUZZ_CHECK(!context->flags && !context->pending && !context->player.entries.Count() &&
                                 !context->partner.entries.Count());
        }
        if (i < readCount) {
            TradeMsgFuzzRequest(steps[i]);
            TradeMsgFuzzCheck();
        }
        return true;
    });
    TradeCliMsgTestSetConn(nullptr);
    CommCliMsgTestSetConn(nullptr);
    MsgConnDestroy(conn, false, 0);
    s_tradeMsgFuzzConn = nullptr;
    TradeCliReset();
    const TradeCliContext* context = TradeCliGetContext();
    TRADE_MSG_FUZZ_CHECK(!context->flags && !context->pending && !context->player.entries.Count() &&
                         !context->partner.entries.Count());
    CommCliReset();
    PropContextSet(process);
    PropContextDestroy(prop); // the trade state's destroyer
    return 0;
}
