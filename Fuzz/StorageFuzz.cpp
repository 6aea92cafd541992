// StorageFuzz.cpp: the account storage window (with its material page) and the all-bags window over a
// scripted item world, with random gold broadcasts (either count set to anything, 32-bit extremes included),
// bag and item broadcasts at any bag slot and index, account counters and chapters changing under them,
// presses of Deposit and Withdraw and the prompts' amounts, and drops on the tabs and the page. Nothing may
// assert, and no gold move sent may leave a total past its limit or change the sum of carried and stored
// gold.
//
// Input: the world (storage bags, material entries, gold, chapters), then operations, each an opcode byte and
// its bytes.
//
// Why fewer than a thousand inputs in 20 s on one core (with ASan and UBSan): each input makes the storage
// window with its pages and the all-bags window with a pane for every bag anew in a fresh frame context.
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlPages.h"
#include "Fuzz/FuzzArchive.h"
#include "Fuzz/FuzzFrameContext.h"
#include "Fuzz/FuzzInput.h"
#include "Fuzz/FuzzInvWorld.h"
#include "Vq/Item/Cli/ItemCliInv.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Game/GmGold.h"
#include "Vq/Ui/Game/GmGoldLocal.h"
#include "Vq/Ui/Game/GmViewNotify.h"
#include "Vq/Ui/Game/Inventory/InvAccount.h"
#include "Vq/Ui/Game/Inventory/InvAccountLocal.h"
#include "Vq/Ui/Game/Inventory/InvAggregate.h"
#include "Vq/Ui/Game/Inventory/InvMaterial.h"
#include "Vq/Ui/Game/Inventory/InvMsg.h"
#include "Vq/Ui/Game/Inventory/InvSlot.h"

#include <cstdint>

namespace {

const uint8_t* s_storageFuzzInput = nullptr;
size_t s_storageFuzzInputSize = 0;

#define StorageFuzzCheck(ok)                                                                                 \
    ((ok) ? (void)0                                                                                          \
          : FuzzCheckFailed("StorageFuzz", #ok, __LINE__, s_storageFuzzInput, s_storageFuzzInputSize))

struct StorageFuzzWorld {
    uint32_t carried = 0, stored = 0, chapters = 0, bought = 0;
    bool material = false, extra = false, continuous = false;
    uint32_t window = 0, aggregate = 0;
};
StorageFuzzWorld s_storageWorld;

uint32_t StorageFuzzValue(FuzzReader* in) {
    static const uint32_t special[] = {0,          1,          2,          5,       41,      99999,
                                       100000,     100001,     999999,     1000000, 1000001, 0x7FFFFFFF,
                                       0x80000000, 0xFFFFFFFE, 0xFFFFFFFF, 7};
    return in->Pick(special);
}

InvAccountCalls StorageFuzzAccountCalls() {
    InvAccountCalls c = {};
    c.chapterMask = [] { return s_storageWorld.chapters; };
    c.boughtPages = [] { return s_storageWorld.bought; };
    c.storageBagCount = [] {
        uint32_t count = 0;
        for (uint32_t slot = INV_ACCOUNT_STORAGE_FIRST; slot < ITEM_BAG_SLOTS; ++slot)
            count += s_fuzzInvBags[slot].empty() ? 0 : 1;
        return count;
    };
    // The move the window asks for must keep the sum and the limits.
    c.moveGold = [](uint32_t carried, uint32_t storage) {
        StorageFuzzCheck((uint64_t)carried + storage ==
                         (uint64_t)s_storageWorld.carried + s_storageWorld.stored);
        StorageFuzzCheck(carried <= GM_GOLD_CARRIED_MAX || carried <= s_storageWorld.carried);
        StorageFuzzCheck(storage <= GM_GOLD_STORAGE_MAX || storage <= s_storageWorld.stored);
        return true;
    };
    c.element = [](uint32_t element, uint32_t* flags, uint32_t* place) {
        if (element >= INV_ELEMENT_NONE) return false;
        *flags = element % 7 == 3 ? INV_ELEMENT_FLAG_HIDDEN : 0;
        *place = element % 11 == 10 ? INV_ELEMENT_NONE : element % 40;
        return true;
    };
    c.itemElement = [](uint32_t item) {
        return FuzzInvFind(item) ? FuzzInvFind(item)->toolKind * 5 % 45 : INV_ELEMENT_NONE;
    };
    c.prefFlag = [](uint32_t pref) {
        return pref == INV_AGGREGATE_PREF_CONTINUOUS && s_storageWorld.continuous;
    };
    return c;
}

void StorageFuzzStart(const EventHdr*, const void*) {
    FrameSystemInit(FuzzFrameDevice());
    const InvAccountCreate create = {0, s_storageWorld.material ? 1u : 0u, s_storageWorld.extra ? 1u : 0u};
    s_storageWorld.window = FrameCreate(0, 0x300, 37, InvAccountProc, (uintptr_t)&create, nullptr);
    FrameSetRect(s_storageWorld.window, {50, 50}, {400, 600});
    s_storageWorld.aggregate = FrameCreate(0, 0x300, 38, InvAggregateProc, 0, nullptr);
    FrameSetRect(s_storageWorld.aggregate, {500, 50}, {665, 765});
}

uint32_t StorageFuzzPages() {
    return FrameIsValid(s_storageWorld.window) ? FrameGetChild(s_storageWorld.window, INV_ACCOUNT_CHILD_PAGES)
                                               : 0;
}

void StorageFuzzGold(uint32_t id, uint32_t amount) {
    const ItemUiGold gold = {1, amount};
    FrameBroadcastMsg(id, (uintptr_t)&gold, nullptr);
}

} // namespace

int StorageFuzzOneInput(const uint8_t* data, size_t size) {
    if (size > 2048) return 0;
    s_storageFuzzInput = data;
    s_storageFuzzInputSize = size;
    FuzzReader in = {data, size, 0};

    // The world: storage bags in some of bag slots 7-20, carried bags 0-3, the material bag of any entry
    // count, items of fuzzed elements and quantities, gold and the account's pages.
    s_fuzzInvItems.clear();
    for (auto& bag : s_fuzzInvBags) bag.clear();
    s_storageWorld = {};
    const uint32_t storageBags = in.Word();
    for (uint32_t i = 0; i < 14; ++i)
        if (storageBags & (1u << i))
            s_fuzzInvBags[INV_ACCOUNT_STORAGE_FIRST + i].assign(1 + in.Byte() % 20, 0);
    for (uint32_t b = 0; b < 4; ++b)
        if (in.Byte() & 1) s_fuzzInvBags[b].assign(1 + in.Byte() % 25, 0);
    if (in.Byte() & 1) s_fuzzInvBags[INV_MATERIAL_BAG_SLOT].assign(in.Byte() % 64, 0);
    const unsigned items = in.Byte() % 40;
    for (unsigned i = 0; i < items; ++i) {
        const uint32_t id = 100 + i;
        s_fuzzInvItems[id] = {in.Byte() % 46u,  in.Word(),      ITEM_BAG_SLOTS, 0,
                              ITEM_EQUIP_SLOTS, in.Byte() % 12u};
        const uint32_t bag = in.Byte() % ITEM_BAG_SLOTS;
        if (!s_fuzzInvBags[bag].empty()) s_fuzzInvBags[bag][in.Byte() % s_fuzzInvBags[bag].size()] = id;
    }
    for (uint32_t b = 0; b < ITEM_BAG_SLOTS; ++b)
        if (!s_fuzzInvBags[b].empty()) s_fuzzInvItems[900 + b] = {3, 0, b, 0, ITEM_EQUIP_SLOTS, 10};
    s_storageWorld.carried = StorageFuzzValue(&in);
    s_storageWorld.stored = StorageFuzzValue(&in);
    s_storageWorld.chapters = in.Word();
    s_storageWorld.bought = StorageFuzzValue(&in);
    s_storageWorld.material = in.Byte() & 1;
    s_storageWorld.extra = in.Byte() & 1;
    s_storageWorld.continuous = in.Byte() & 1;

    const InvCalls calls = FuzzInvCalls();
    const InvAccountCalls account = StorageFuzzAccountCalls();
    const GmCtlItemImageCalls image = GmCtlItemImageQuietCalls();
    GmGoldCalls gold = GmGoldDefaultCalls();
    gold.gold = [] { return s_storageWorld.carried; };
    gold.storageGold = [] { return s_storageWorld.stored; };
    InvSetCallsForTest(&calls);
    InvAccountSetCallsForTest(&account);
    GmCtlItemImageSetCallsForTest(&image);
    GmGoldSetCallsForTest(&gold);
    static const HArchive s_archive = FuzzArchiveOpen("StorageFuzz");
    (void)s_archive;
    FuzzFrameStart(StorageFuzzStart);
    StorageFuzzCheck(s_storageWorld.window != 0 && s_storageWorld.aggregate != 0);
    while (in.More() && FrameIsValid(s_storageWorld.window) && FrameIsValid(s_storageWorld.aggregate)) {
        switch (in.Byte() % 10) {
        case 0: // a gold count changes, with or without its broadcast
            if (in.Byte() & 1)
                s_storageWorld.carried = StorageFuzzValue(&in);
            else
                s_storageWorld.stored = StorageFuzzValue(&in);
            if (in.Byte() & 1)
                StorageFuzzGold(in.Byte() & 1 ? ITEM_UI_GOLD : ITEM_UI_GOLD_STORAGE, StorageFuzzValue(&in));
            break;
        case 1: // Deposit or Withdraw pressed (a disabled button does nothing)
            if (const uint32_t button =
                    FrameGetChild(s_storageWorld.window, INV_ACCOUNT_CHILD_DEPOSIT + in.Byte() % 2))
                CtlBtnClick(button);
            break;
        case 2: { // an open prompt's amount, maybe after the gold changed under it
            const uint32_t code = INV_ACCOUNT_CHILD_DEPOSIT_PROMPT + in.Byte() % 2;
            if (const uint32_t prompt = FrameGetChild(s_storageWorld.window, code))
                FrameNotify(prompt, 7, StorageFuzzValue(&in), 0);
            break;
        }
        case 3: { // bags and items at any bag slot and index
            const ItemUiBagItem record = {1, 100u + in.Byte() % 40u, in.Byte() % 22u, StorageFuzzValue(&in)};
            FrameBroadcastMsg(in.Byte() & 1 ? UI_MSG_ITEM_ADDED : UI_MSG_ITEM_REMOVED, (uintptr_t)&record,
                              nullptr);
            break;
        }
        case 4: { // bags come, go or swap in the world, then their broadcasts
            const uint32_t bag = in.Byte() % ITEM_BAG_SLOTS;
            s_fuzzInvBags[bag].assign(in.Byte() & 1 ? 1 + in.Byte() % 50 : 0, 0);
            if (!s_fuzzInvBags[bag].empty()) s_fuzzInvItems[900 + bag] = {3, 0, bag, 0, ITEM_EQUIP_SLOTS, 10};
            const ItemUiBagAdded added = {1, StorageFuzzValue(&in) % 24, 900 + bag};
            const ItemUiBagsSwapped swapped = {1, StorageFuzzValue(&in), StorageFuzzValue(&in)};
            const ItemUiBagSlot slot = {1, in.Byte() % 24u};
            static const uint32_t ids[] = {UI_MSG_BAG_ADDED, UI_MSG_BAGS_SWAPPED, UI_MSG_BAG_REMOVED,
                                           UI_MSG_BAG_CHANGED};
            const unsigned pick = in.Byte() % 4;
            const uintptr_t record = pick == 0   ? (uintptr_t)&added
                                     : pick == 1 ? (uintptr_t)&swapped
                                                 : (uintptr_t)&slot;
            FrameBroadcastMsg(ids[pick], in.Byte() & 7 ? record : 0, nullptr);
            break;
        }
        case 5: { // an item updated, or the preference of the arrangement
            const uint32_t item = 100 + in.Byte() % 40;
            if (in.Byte() & 1) {
                FrameBroadcastMsg(UI_MSG_ITEM_UPDATED, (uintptr_t)&item, nullptr);
            } else {
                s_storageWorld.continuous = !s_storageWorld.continuous;
                const PrefMsg pref = {in.Byte() & 1 ? INV_AGGREGATE_PREF_CONTINUOUS : 86u, 1};
                FrameBroadcastMsg(PREF_MSG_FLAG, (uintptr_t)&pref, nullptr);
            }
            break;
        }
        case 6: { // the account's pages change under the tabs
            s_storageWorld.chapters = in.Word();
            s_storageWorld.bought = StorageFuzzValue(&in);
            if (const uint32_t pages = StorageFuzzPages()) FrameContentInvalidate(pages);
            break;
        }
        case 7: { // a drop on a tab or the material page
            const GmDragSource source = {GM_DRAG_SOURCE_ITEM, 100u + in.Byte() % 45u, 0};
            const uint32_t kind = in.Byte() % 8;
            const int32_t page = (int32_t)(in.Byte() % 16);
            const uint32_t pages = StorageFuzzPages();
            const uint32_t tab = pages ? FrameGetChild(pages, (uint32_t)~page) : 0;
            static const unsigned msgs[] = {FRAME_MSG_DRAG_QUERY, FRAME_MSG_DROP, FRAME_MSG_DRAG_HOVER};
            const unsigned msg = msgs[in.Byte() % 3];
            if (tab) InvAccountDragMsg(tab, msg, kind, &source, in.Byte() & 1, in.Byte());
            const uint32_t material =
                pages ? CtlPageGetPageFrame(pages, (int32_t)INV_ACCOUNT_PAGE_MATERIAL) : 0;
            // The page takes only kind 5 drops (its query refuses the others), so only those are dropped.
            if (material && (msg != FRAME_MSG_DROP || kind == MOUSE_OP_DRAG_ITEM))
                InvElementBagDragMsg(material, msg, kind, &source, in.Byte() & 1, in.Byte());
            if (kind == MOUSE_OP_DRAG_GOLD)
                InvAccountDragMsg(s_storageWorld.window, msg, kind, nullptr, 0, 0);
            break;
        }
        case 8: { // a page selected
            if (const uint32_t pages = StorageFuzzPages()) {
                const int32_t page = (int32_t)(in.Byte() % 15);
                if (FrameGetChild(pages, (uint32_t)~page) && CtlPageIsPageEnabled(pages, page))
                    CtlPageSelectPage(pages, page);
            }
            break;
        }
        default:
            FuzzFramePass(in.Byte() * 50u);
            break;
        }
    }
    FrameDragCancel();
    FrameDestroyDragFrame();
    if (FrameIsValid(s_storageWorld.window)) FrameDestroy(s_storageWorld.window);
    if (FrameIsValid(s_storageWorld.aggregate)) FrameDestroy(s_storageWorld.aggregate);
    s_storageWorld.window = s_storageWorld.aggregate = 0;
    FuzzFrameQuit();
    FuzzFrameClose();
    GmGoldSetCallsForTest(nullptr);
    GmCtlItemImageSetCallsForTest(nullptr);
    InvAccountSetCallsForTest(nullptr);
    InvSetCallsForTest(nullptr);
    return 0;
}
