// TradeFuzz.cpp: the trade window over a scripted trade module driven by fuzzed broadcasts, answers, partner
// offers (0 to 64 items of any id, gold near 2^32), clicks, drops into the player cart and gold values.
// Nothing may assert, and Accept is never enabled while the partner offers more items than its cart shows.
//
// Input: a prompt byte, then a sequence of operations, each an opcode byte and its bytes.
#include "Fuzz/FuzzArchive.h"
#include "Fuzz/FuzzFrameContext.h"
#include "Fuzz/FuzzInput.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/DlgMsg.h"
#include "Engine/Text/Text.h"
#include "Vq/Ui/Game/GmGold.h"
#include "Vq/Ui/Game/GmGoldLocal.h"
#include "Vq/Ui/Game/GmTrade.h"
#include "Vq/Ui/Game/GmTradeCart.h"
#include "Vq/Ui/Game/GmTradeLocal.h"
#include "Vq/UiMsg/UiMsg.h"

#include <string>
#include <vector>

namespace {

// Both are set at the start of an input, before the first Check, so that a failing check can hand
// the input's bytes to FuzzCheckFailed.
const uint8_t* s_input = nullptr;
size_t s_inputSize = 0;

#define Check(ok) ((ok) ? (void)0 : FuzzCheckFailed("TradeFuzz", #ok, __LINE__, s_input, s_inputSize))

// The trade module's side of one input. The fake calls below read and write it, and the operations
// in TradeFuzzOneInput change it between them.
struct TradeFuzzWorld {
    bool pending = false, session = true;
    uint32_t gold = 0, playerGold = 0, partnerGold = 0;
    std::vector<TradeOfferEntry> player, partner;
    std::u16string partnerName; // coded, as the character module keeps a player's name
};
// Points to a local of TradeFuzzOneInput. The fake calls are lambdas without captures, so this
// pointer is their only way to the state of the running input.
TradeFuzzWorld* s_world;
uint32_t s_trade = 0, s_prompt = 0;

// Runs inside FuzzFrameStart, so s_prompt and both call tables must be set before that. 77 is the
// one player id for which playerName and playerNameAlt give a name.
void StartHandler(const EventHdr*, const void*) {
    FrameSystemInit(FuzzFrameDevice());
    const GmTradeCreate create = {s_prompt, 77};
    s_trade = FrameCreate(0, 0, 73, GmTradeProc, (uintptr_t)&create, nullptr);
    FrameSetRect(s_trade, {100, 100}, {450, 420});
}

// Allows one request at a time: it refuses while one is pending. Only a DONE or REFUSED broadcast
// (operation 0) clears pending, so an input without one gets a single request through.
bool Send() {
    if (s_world->pending) return false;
    s_world->pending = true;
    return true;
}

GmTradeCalls FuzzCalls() {
    GmTradeCalls calls = GmTradeDefaultCalls();
    calls.itemValid = [](uint32_t item) { return item != 0; };
    // Lets a stack exceed what addItem takes: item 255 has quantity 255, item 256 has 256, and
    // item 1000 has 100.
    calls.itemQuantity = [](uint32_t item) { return item % 300; };
    // The product wraps at 32 bits. It spreads the few ids over many flag patterns, yet an id has
    // the same flags each time it is asked for.
    calls.itemFlags = [](uint32_t item) { return item * 0x9E3779B9u; };
    // This call and the next ones test separate bits of the id, so the ids mix the answers. Item 7
    // is in an inventory bag and a bag in use but not customized; item 10 is in an inventory bag
    // and customized.
    calls.itemInInventoryBag = [](uint32_t item) { return (item & 3) != 0; };
    calls.itemIsBagInUse = [](uint32_t item) { return (item & 4) != 0; };
    calls.itemCustomized = [](uint32_t item) { return (item & 8) != 0; };
    // Title and name can each be null: item 7 has both texts, item 1000 has a title but no name,
    // and item 255 has neither.
    calls.itemTitle = [](uint32_t item, uint32_t) -> const wchar* { return item & 16 ? nullptr : TextGet(4); };
    calls.itemName = [](uint32_t item, uint32_t, uint32_t) -> const wchar* { return item & 32 ? nullptr : TextGet(5); };
    calls.formatGold = [](uint32_t amount) { return TextFormat(2498, TEXT_PARAM_NUM1, amount); };
    // Without a session a cancel succeeds at once and leaves no request pending.
    calls.cancel = [] { return s_world->session ? Send() : true; };
    calls.accept = [] { return Send(); };
    calls.unaccept = [] { return Send(); };
    calls.addItem = [](uint32_t item, uint32_t quantity) {
        // The quantity is tested first, so an oversized one is refused without making a request
        // pending.
        if (quantity > 255 || !Send()) return false;
        s_world->player.push_back({item, quantity});
        return true;
    };
    calls.removeItem = [](uint32_t) { return Send(); };
    calls.submit = [](uint32_t gold) {
        if (!Send()) return false;
        s_world->playerGold = gold;
        return true;
    };
    calls.unsubmit = [] { return Send(); };
    calls.busy = [] { return s_world->pending; };
    calls.sessionFlags = [] { return s_world->session ? TRADE_FLAG_ACTIVE : 0u; };
    // An empty offer is a null pointer with count 0. Otherwise the pointer leads into the vector's
    // own storage and holds only until the vector grows.
    calls.playerOffer = [](uint32_t* gold, unsigned* count, const TradeOfferEntry** entries) {
        *gold = s_world->playerGold;
        *count = (unsigned)s_world->player.size();
        *entries = s_world->player.empty() ? nullptr : s_world->player.data();
    };
    calls.partnerOffer = [](uint32_t* gold, unsigned* count, const TradeOfferEntry** entries) {
        *gold = s_world->partnerGold;
        *count = (unsigned)s_world->partner.size();
        *entries = s_world->partner.empty() ? nullptr : s_world->partner.data();
    };
    calls.setPartnerName = [](const wchar*) {};
    calls.playerName = [](uint32_t player) -> const wchar* {
        if (player != 77) return nullptr;
        // Formatted on first use and kept in the world, so the returned pointer stays good until
        // the input ends.
        if (s_world->partnerName.empty()) s_world->partnerName = TextFormat(8, TEXT_PARAM_STR1, u"Brenna");
        return s_world->partnerName.c_str();
    };
    calls.playerNameAlt = [](uint32_t player) -> const wchar* { return player == 77 ? u"Brenna" : nullptr; };
    calls.chat = [](uint32_t, const wchar*) {};
    calls.playSound = [](uint32_t) {};
    return calls;
}

GmGoldCalls FuzzGoldCalls() {
    GmGoldCalls calls = GmGoldDefaultCalls();
    calls.gold = [] { return s_world->gold; };
    calls.storageGold = [] { return 0u; };
    calls.quantity = [](uint32_t item) { return item % 300; };
    return calls;
}

// Draws from a short list of edge values instead of four raw bytes, so ids, quantities and gold
// often repeat and often land on limits such as 255 and 256 or the top of the 32-bit range.
uint32_t FuzzValue(FuzzReader* in) {
    static const uint32_t special[] = {0, 1, 2, 7, 10, 255, 256, 1000, 100000, 0xFFFFFFFE, 0xFFFFFFFF};
    return in->Pick(special);
}

const uint32_t s_broadcasts[] = {UI_MSG_TRADE_ENDED,           UI_MSG_TRADE_PARTNER_GOLD, UI_MSG_TRADE_CANCELLED,
                                 UI_MSG_TRADE_166,             UI_MSG_TRADE_PARTNER_CLEARED, UI_MSG_TRADE_168,
                                 UI_MSG_TRADE_OFFER_COUNT,     UI_MSG_TRADE_REFUSED,      UI_MSG_TRADE_DONE};

// Gives 0 once the window is gone, so callers need only test the result.
uint32_t Child(uint32_t code) {
    return FrameIsValid(s_trade) ? FrameGetChild(s_trade, code) : 0;
}

} // namespace

int TradeFuzzOneInput(const uint8_t* data, size_t size) {
    if (size > 2048) return 0;
    s_input = data;
    s_inputSize = size;
    FuzzReader in = {data, size, 0};
    TradeFuzzWorld world;
    s_world = &world;
    const GmTradeCalls calls = FuzzCalls();
    const GmGoldCalls gold = FuzzGoldCalls();
    GmTradeSetCallsForTest(&calls);
    GmGoldSetCallsForTest(&gold);
    s_prompt = in.Byte() & 1;

    // The art comes from a scratch archive.
    static const HArchive s_archive = FuzzArchiveOpen("TradeFuzz");
    (void)s_archive;
    FuzzFrameStart(StartHandler);
    Check(s_trade != 0);
    while (in.More() && FrameIsValid(s_trade)) {
        switch (in.Byte() % 9) {
        case 0: { // a broadcast of the trade module; an answer ends the pending request first
            const uint32_t id = s_broadcasts[in.Byte() % (sizeof(s_broadcasts) / sizeof(s_broadcasts[0]))];
            // Cleared before the broadcast, so a handler that asks busy or sends a new request
            // already finds the module idle.
            if (id == UI_MSG_TRADE_DONE || id == UI_MSG_TRADE_REFUSED) world.pending = false;
            const uint32_t value = FuzzValue(&in);
            FrameBroadcastMsg(id, in.Byte() & 1 ? (uintptr_t)&value : 0, nullptr);
            break;
        }
        case 1: { // the partner's offer changes
            world.partner.resize(in.Byte() % 65);
            // Braced initialisers are evaluated left to right, so the item is read from the input
            // before its quantity.
            for (TradeOfferEntry& entry : world.partner) entry = {FuzzValue(&in), in.Byte()};
            world.partnerGold = FuzzValue(&in);
            break;
        }
        case 2: { // a button of the window is clicked
            static const uint32_t buttons[] = {GM_TRADE_CHILD_BTN_MODIFY, GM_TRADE_CHILD_BTN_CANCEL,
                                               GM_TRADE_CHILD_BTN_ACCEPT, GM_TRADE_CHILD_BTN_DECLINE,
                                               GM_TRADE_CHILD_BTN_VIEW};
            const uint32_t button = Child(buttons[in.Byte() % 5]);
            // A disabled button is left alone, as a user could not click it either.
            if (button && FrameIsEnabled(button)) FrameNotify(button, CTL_BTN_NOTIFY_CLICKED, 0, 0);
            break;
        }
        case 3: // an item dropped on the player cart
            if (const uint32_t cart = Child(GM_TRADE_CHILD_CART_PLAYER)) {
                const GmTradeCartQuery query = {GM_TRADE_CART_QUERY_TAKE, in.Byte() % 8u, FuzzValue(&in)};
                uint32_t answer = 0;
                FrameSendMsg(cart, GM_TRADE_CART_MSG_SLOT_QUERY, (uintptr_t)&query, &answer);
            }
            break;
        case 4: // the prompt answers with an amount
            // Does nothing unless the cart currently has its split prompt open.
            if (const uint32_t cart = Child(GM_TRADE_CHILD_CART_PLAYER))
                if (const uint32_t split = FrameGetChild(cart, GM_TRADE_CART_CHILD_SPLIT))
                    FrameNotify(split, 7, FuzzValue(&in), FuzzValue(&in));
            break;
        case 5: // carried gold and the edit's value
            // Set before the edit is touched, so a read of the carried gold during the message
            // gives the new amount.
            world.gold = FuzzValue(&in);
            if (const uint32_t edit = Child(GM_TRADE_CHILD_GOLD_EDIT_PLAYER)) {
                FrameSendMsg(edit, GM_GOLD_EDIT_MSG_SET_VALUE, FuzzValue(&in), nullptr);
                FrameNotify(edit, GM_GOLD_EDIT_NOTIFY_VALUE, 0, 0);
            }
            break;
        case 6: // the confirmation answers
            if (const uint32_t confirm = Child(GM_TRADE_CHILD_CONFIRM))
                FrameNotify(confirm, in.Byte() & 1 ? DLG_MSG_RESULT_YES : DLG_MSG_RESULT_NO, 0, 0);
            break;
        case 7: FrameClose(s_trade); break;
        // Lets 0 to 2550 pass, in steps of 10.
        default: FuzzFramePass(in.Byte() * 10u); break;
        }
        // Looked up anew after each operation, since the operation may have closed the window.
        if (const uint32_t accept = Child(GM_TRADE_CHILD_BTN_ACCEPT))
            if (FrameIsEnabled(accept)) Check(world.partner.size() <= GM_TRADE_CART_SLOTS);
    }
    // The window and the frame system go first, while the call tables and the world still stand,
    // because teardown may still call them. The tables and the world are locals, so the pointers
    // to them are then cleared before the return.
    if (FrameIsValid(s_trade)) FrameDestroy(s_trade);
    s_trade = 0;
    FuzzFrameQuit();
    FuzzFrameClose();
    GmGoldSetCallsForTest(nullptr);
    GmTradeSetCallsForTest(nullptr);
    s_world = nullptr;
    return 0;
}
