// StoreFrameFuzz.cpp: the store frame under arbitrary account-server records (shop opened, catalogs with any
// currency, count, codes and prices, NaN among them, purchase results, each of any length), category
// switches, shown products, cart additions, text typed into the cart's quantity edits, price texts of any
// float and slot, and its children's and boxes' notifications (purchase results reach the checkout panel
// too), with frame passes between. Nothing may assert; the store's page is always one a transition enters,
// its category answer 0, 1 or 2, a cart entry's quantity never above the most its limit allows once set
// through the cart, and a price's digits are those of "%.2f".
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Event/EventLocal.h"
#include "Engine/Frame/FrameLocal.h"
#include "Fuzz/FuzzArchive.h"
#include "Fuzz/FuzzFrameContext.h"
#include "Fuzz/FuzzInput.h"
#include "Fuzz/FuzzPrefs.h"
#include "Engine/Controls/CtlEdit.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlView.h"
#include "Vq/Ui/Store/StoreControls.h"
#include "Vq/Ui/Store/StoreFrame.h"
#include "Vq/Ui/Store/StoreNavBar.h"
#include "Vq/Ui/Store/StoreLocal.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Pref/PrefLocal.h"
#include "Vq/Ui/UiLanguage.h"
#include "Vq/UiMsg/UiMsg.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <limits>
#include <vector>

namespace {

const uint8_t* s_input = nullptr;
size_t s_inputSize = 0;

#define Check(ok) ((ok) ? (void)0 : FuzzCheckFailed("StoreFrameFuzz", #ok, __LINE__, s_input, s_inputSize))

EventContext* s_context = nullptr;
uint32_t s_parent = 0;

void StartHandler(const EventHdr*, const void*) {
    s_context = EventContextGetActive();
    FrameSystemInit(FuzzFrameDevice());
    s_parent = FrameCreate(0, 0, 1, nullptr, 0, nullptr);
}

void NoShop() {}
void NoCheckout(unsigned, const uint32_t*, const uint32_t*, uint32_t) {}
const StoreFrameCalls s_shop = {NoShop, NoShop, NoCheckout, NoShop};
// The account seen by the cart, and content files that never open: nothing reaches the downloader.
const StoreCalls s_world = {
    [] { return (uint64_t)0x3C; },
    [] { return (uint64_t)0; },
    [](uint32_t type) { return type == 1 ? 6u : 0u; },
    [] { return 2u; },
    [] { return 0u; },
    [](uint32_t msgId, uintptr_t wparam) { FrameBroadcastMsg(msgId, wparam, nullptr); },
    [](uint32_t) {},
    [](uint32_t) { return (HFile) nullptr; },
    [](HFile) { return false; },
    [](HFile) {},
};

void PostRecord(uint32_t type, const std::vector<uint8_t>& bytes) {
    std::vector<uint8_t> event(sizeof(EventPostHead) + bytes.size());
    const EventPostHead head = {type, 0, (uint32_t)bytes.size()};
    MemCopy(event.data(), &head, sizeof(head));
    if (!bytes.empty()) MemCopy(event.data() + sizeof(head), bytes.data(), (unsigned)bytes.size());
    uint32_t handled = 0;
    const EventHdr hdr = {0, EVENT_POSTED, (uint32_t)event.size(), &handled, nullptr};
    FrameOnPosted(&hdr, event.data());
}

float Price(FuzzReader& in) {
    static const float s_prices[] = {0.0f, 4.49f, 9.99f, -1.0f, std::numeric_limits<float>::quiet_NaN(),
                                     std::numeric_limits<float>::infinity(), 1e30f};
    const uint8_t pick = in.Byte();
    if (pick < 224) return s_prices[pick % (sizeof(s_prices) / sizeof(*s_prices))];
    const uint32_t bits = in.Word();
    float value;
    memcpy(&value, &bits, sizeof(value));
    return value;
}

// A catalog mostly of real codes (1..78) with fuzzed currency and count, or any bytes.
void Catalog(FuzzReader& in) {
    StoreCatalogRecord record = {};
    record.error = in.Byte() % 8 == 0 ? in.Word() : 0;
    record.currency = in.Byte() % 6 == 0 ? in.Word() : in.Byte() % 5;
    record.itemCount = in.Byte() % 6 == 0 ? in.Word() : in.Byte() % 84;
    const unsigned items = in.Byte() % 12;
    for (unsigned i = 0; i < items; ++i) {
        const unsigned slot = in.Byte() % STORE_CATALOG_SLOTS;
        record.codes[slot] = in.Byte() % 8 == 0 ? in.Word() : in.Byte() % 80;
        for (unsigned c = 0; c < STORE_CURRENCIES; ++c) record.prices[c][slot] = Price(in);
    }
    std::vector<uint8_t> bytes(sizeof(record));
    MemCopy(bytes.data(), &record, sizeof(record));
    if (in.Byte() % 6 == 0) bytes.resize(in.Word() % (bytes.size() + 8));
    PostRecord(STORE_REC_CATALOG, bytes);
}

void Purchase(FuzzReader& in) {
    StorePurchaseRecord record = {};
    record.error = in.Byte() % 3 == 0 ? in.Word() : in.Byte() % 3;
    record.status = in.Word();
    record.currency = in.Byte() % 4 == 0 ? in.Word() : in.Byte() % 4;
    record.number = in.Word();
    for (float& amount : record.amounts) amount = Price(in);
    std::vector<uint8_t> bytes(sizeof(record));
    MemCopy(bytes.data(), &record, sizeof(record));
    if (in.Byte() % 6 == 0) bytes.resize(in.Byte() % (bytes.size() + 8));
    PostRecord(STORE_REC_PURCHASE, bytes);
}

void ShopOpened(FuzzReader& in) {
    const uint32_t error = in.Byte() % 3 == 0 ? in.Word() : (in.Byte() & 1) * 11;
    std::vector<uint8_t> bytes(4);
    MemCopy(bytes.data(), &error, 4);
    if (in.Byte() % 6 == 0) bytes.resize(in.Byte() % 6);
    PostRecord(STORE_REC_SHOP_OPENED, bytes);
}

StoreShopCart* Cart() {
    StoreShopCart* cart = nullptr;
    FrameBroadcastMsg(STORE_MSG_GET_CART, 0, &cart);
    return cart;
}

void Notify(FuzzReader& in, uint32_t store) {
    static const uint32_t s_codes[] = {2, 3, 5, 7, 11, 12, 13, 14, 15, 19, 20, 22, 24, 25, 26, 27};
    const uint32_t code = s_codes[in.Byte() % (sizeof(s_codes) / sizeof(*s_codes))];
    const uint32_t child = FrameGetChild(store, code);
    if (!child || FrameIsDestroying(child)) return;
    uint32_t rect[4] = {};
    FrameNotify(child, 7 + in.Byte() % 80, 0, (uintptr_t)rect);
}

// Types fuzzed text into a cart row's quantity edit of the navigation bar's drop-down, as characters or as
// a whole text with the edit's change notification: the cart takes at most three digits.
void TypeQuantity(FuzzReader& in, uint32_t store) {
    const uint32_t list = FrameGetChild(FrameGetChild(store, STORE_CHILD_NAV_BAR), STORE_NAV_CHILD_DROP_DOWN);
    if (!list) return;
    const uint32_t page = CtlViewGetPage(FrameGetChild(list, STORE_CART_CHILD_VIEW));
    uint32_t row = 0, code = 0;
    CtlFrameListGetRelatedItem(page, CTL_FRAMELIST_REL_FIRST, 0, &row, &code);
    if (!row || FrameIsDestroying(row)) return;
    const uint32_t edit = FrameGetChild(row, STORE_CART_ROW_CHILD_QUANTITY);
    uint32_t entry = STORE_ENTRY_NONE;
    FrameSendMsg(row, STORE_CART_ROW_MSG_ENTRY, 0, &entry);
    wchar text[8] = {};
    const unsigned length = in.Byte() % 8;
    for (unsigned i = 0; i < length; ++i) text[i] = (wchar)(in.Byte() % 4 == 0 ? in.Word() : u'0' + in.Byte() % 12);
    if (in.Byte() & 1) {
        for (unsigned i = 0; i < length; ++i) {
            const FrameMsgChar typed = {text[i], 1, 0};
            FrameMsgSend(FrameArg(edit), FRAME_MSG_CHAR, (uintptr_t)&typed, nullptr);
        }
    } else {
        CtlEditSetText(edit, text);
        FrameNotify(edit, CTL_EDIT_NOTIFY_CHANGED, 0, 0);
    }
    const StoreShopCart* cart = Cart();
    if (cart && entry < STORE_ENTRIES) Check(StoreShopCartGetQuantity(cart, entry) <= 999);
}

// A price text of any float and slot: the digits are the C library's and the text stays bounded.
void PriceText(FuzzReader& in) {
    const uint32_t bits = in.Word(), slot = in.Byte() % 6;
    float amount;
    memcpy(&amount, &bits, sizeof(amount));
    char ours[128], theirs[128];
    const unsigned length = StorePriceDigits(amount, ours, sizeof(ours));
    snprintf(theirs, sizeof(theirs), "%.2f", (double)amount);
    Check(strcmp(ours, theirs) == 0 && length == strlen(theirs));
    const wchar* coded = StoreFormatPrice(slot, amount);
    unsigned chars = 0;
    while (coded[chars] && chars < 512) ++chars;
    Check(chars < 512);
}

void Act(FuzzReader& in, uint32_t store) {
    switch (in.Byte() % 12) {
    case 0: return ShopOpened(in);
    case 1: return Catalog(in);
    case 2: return Purchase(in);
    case 3: return FrameBroadcastMsg(STORE_MSG_SET_CATEGORY, in.Byte() % 4 == 0 ? in.Word() : in.Byte() & 1, nullptr);
    case 4: return FrameBroadcastMsg(STORE_MSG_ITEM_SHOW_DETAILS, in.Byte() % 4 == 0 ? in.Word() : in.Byte() % 110, nullptr);
    case 5:
        if (StoreShopCart* cart = Cart()) {
            const uint32_t entry = in.Byte() % STORE_ENTRIES;
            if (in.Byte() & 1) {
                StoreShopCartAdd(cart, entry);
            } else {
                StoreShopCartSetQuantity(cart, entry, in.Word());
                const uint32_t most = (uint32_t)StoreShopCartMaxQuantity(cart, entry, 0);
                Check(StoreShopCartGetQuantity(cart, entry) <= most || StoreShopCartFind(cart, entry) < 0 ||
                      StoreShopCartGetQuantity(cart, entry) == 0);
            }
        }
        return;
    case 6: return Notify(in, store);
    case 7: return FrameBroadcastMsg(STORE_MSG_SHOW_PROMOTION, 0, nullptr);
    case 10: return TypeQuantity(in, store);
    case 11: return PriceText(in);
    case 8:
        if (in.Byte() % 8 == 0) {
            const UiMsgGameLeave leave = {1, 0};
            FrameBroadcastMsg(UI_MSG_GAME_LEAVE, (uintptr_t)&leave, nullptr);
        }
        return;
    default: FuzzFramePass(in.Byte() % 100); return;
    }
}

void CheckState(uint32_t store) {
    StoreFrameView view = {};
    if (!StoreFrameGetView(store, &view)) return;
    static const uint32_t s_entered[] = {0, 1, 4, 7, 8, 9, 10};
    bool entered = false;
    for (uint32_t state : s_entered) entered = entered || view.state == state;
    Check(entered);
    uint32_t category = 99;
    FrameBroadcastMsg(STORE_MSG_GET_CATEGORY, 0, &category);
    Check(category <= 2);
}

} // namespace

int StoreFrameFuzzOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    static const HArchive s_archive = FuzzArchiveOpen("StoreFrameFuzz");
    (void)s_archive;
    static UiLanguageSeams s_language = [] {
        UiLanguageSeams seams = {};
        seams.installTerritory = [] { return (int32_t)-1; };
        return seams;
    }();
    UiLanguageSetSeamsForTest(&s_language);
    StoreFrameTestSetCalls(&s_shop);
    StoreTestSetCalls(&s_world);
    s_input = data;
    s_inputSize = size;
    FuzzReader in = {data, size, 0};
    // The product details panel's dialogs keep their places in the preferences.
    PrefResetForTest();
    PrefSetSeams(FuzzPrefSeams("StoreFrameFuzz"));
    PrInitialize();
    s_context = nullptr;
    s_parent = 0;
    FuzzFrameStart(StartHandler);
    Check(s_context && s_parent);
    // Why: the panels' pictures, texts and sounds ask the file client for files; inside the context those
    // requests end with it instead of outliving the input in the process's default context.
    PropContextSet(s_context->property);
    const StoreCreateRecord create = {in.Word(), in.Word(), (uint32_t)(in.Byte() & 1)};
    const uint32_t store = FrameCreate(s_parent, 0x40, 4, StoreFrameProc, (uintptr_t)&create, nullptr);
    Check(store);
    while (in.More()) {
        if (!FrameIsValid(store) || FrameIsDestroying(store)) break;
        PropContextSet(s_context->property); // a pass leaves the process's default context current
        Act(in, store);
        if (FrameIsValid(store)) CheckState(store);
    }
    PropContextSet(nullptr);
    FuzzFramePass(16);
    FuzzFrameQuit();
    FuzzFrameClose();
    StoreFrameTestSetCalls(nullptr);
    StoreTestSetCalls(nullptr);
    UiLanguageSetSeamsForTest(nullptr);
    PrefResetForTest();
    return 0;
}
