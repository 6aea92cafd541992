// InventoryFuzz.cpp: the inventory window over a scripted item world whose bags change under it, with random
// item-module broadcasts (bags added, removed, swapped, resized; items added, removed and updated at any
// index; trade offers and withdrawals) while bags are opened and closed. Nothing may assert (an index past a
// pane's slots is dropped), and the window opens at most one bag.
//
// Input: a sequence of operations, each an opcode byte and its bytes.
#include "Fuzz/FuzzArchive.h"
#include "Fuzz/FuzzFrameContext.h"
#include "Fuzz/FuzzInput.h"
#include "Engine/Frame/FrameLocal.h"
#include "Vq/Item/Cli/ItemCliInv.h"
#include "Vq/Ui/Game/Controls/GmCtlItemImageLocal.h"
#include "Vq/Ui/Game/GmViewNotify.h"
#include "Vq/Ui/Game/Inventory/Inv.h"
#include "Vq/Ui/Game/Inventory/InvBag.h"
#include "Vq/Ui/Game/Inventory/InvBags.h"
#include "Vq/Ui/Game/Inventory/InvLocal.h"
#include "Vq/Ui/Game/Inventory/InvMsg.h"
#include "Vq/Ui/Game/Inventory/InvSlot.h"

#include <map>
#include <vector>

namespace {

const uint8_t* s_invFuzzInput = nullptr;
size_t s_invFuzzInputSize = 0;

#define InvFuzzCheck(ok) ((ok) ? (void)0 : FuzzCheckFailed("InventoryFuzz", #ok, __LINE__, s_invFuzzInput, s_invFuzzInputSize))

struct InvFuzzItem {
    uint32_t type, flags, ownBag, equipMask, equipSlot, toolKind;
};
std::map<uint32_t, InvFuzzItem> s_invFuzzItems;
std::vector<uint32_t> s_invFuzzBags[ITEM_BAG_SLOTS];
uint32_t s_invFuzzWindow = 0;

const InvFuzzItem* InvFuzzFind(uint32_t item) {
    auto it = s_invFuzzItems.find(item);
    return it == s_invFuzzItems.end() ? nullptr : &it->second;
}

InvCalls InvFuzzCalls() {
    InvCalls c = InvDefaultCalls();
    c.itemValid = [](uint32_t item) { return InvFuzzFind(item) != nullptr; };
    c.itemInfo = [](uint32_t item, InvItemInfo* out) {
        const InvFuzzItem* i = InvFuzzFind(item);
        if (i) *out = {i->type, i->flags, i->flags >> 16};
        return i != nullptr;
    };
    c.itemQuantity = [](uint32_t item) { return InvFuzzFind(item) ? (InvFuzzFind(item)->flags & 0xFF) : 0u; };
    c.itemEquippable = [](uint32_t item) { return InvFuzzFind(item) && InvFuzzFind(item)->equipMask; };
    c.itemEquipMask = [](uint32_t item) { return InvFuzzFind(item) ? InvFuzzFind(item)->equipMask : 0u; };
    c.itemEquipSlot = [](uint32_t item) { return InvFuzzFind(item) ? InvFuzzFind(item)->equipSlot : ITEM_EQUIP_SLOTS; };
    c.itemOwnBag = [](uint32_t item, uint32_t* bagSlot, uint32_t* count) {
        *bagSlot = InvFuzzFind(item) ? InvFuzzFind(item)->ownBag : ITEM_BAG_SLOTS;
        *count = item & 3;
    };
    c.itemEquipSetMask = [](uint32_t item) { return item & 1; };
    c.itemInventory = [](uint32_t item) { return item & 1; };
    c.itemProperty603 = [](uint32_t item) { return InvFuzzFind(item) ? InvFuzzFind(item)->flags % 50 : 0u; };
    c.itemToolKind = [](uint32_t item) { return InvFuzzFind(item) ? InvFuzzFind(item)->toolKind : 10u; };
    c.itemFormula = [](uint32_t item) { return item % 3 ? 7u : 1498u; };
    c.upgradeFits = [](uint32_t component, uint32_t target) { return ((component ^ target) & 1) != 0; };
    c.typeEquipSlot = [](uint32_t type) { return type % 10; };
    c.itemName = [](uint32_t, uint32_t) -> const wchar* { return nullptr; };
    c.bagItemId = [](int32_t bag) {
        return bag >= 0 && bag < (int32_t)ITEM_BAG_SLOTS && !s_invFuzzBags[bag].empty() ? 900u + (uint32_t)bag : 0u;
    };
    c.bagSlotCount = [](int32_t bag) {
        return bag >= 0 && bag < (int32_t)ITEM_BAG_SLOTS ? (uint32_t)s_invFuzzBags[bag].size() : 0u;
    };
    c.bagItems = [](int32_t bag, TArray<uint32_t>* out) {
        if (bag < 0 || bag >= (int32_t)ITEM_BAG_SLOTS || s_invFuzzBags[bag].empty()) return;
        out->Clear();
        for (uint32_t item : s_invFuzzBags[bag]) out->Add(item);
    };
    c.controlledAgent = [] { return 1u; };
    c.playerInventory = [] { return 1u; };
    c.altSilhouettes = [] { return false; };
    c.agentName = [](uint32_t) -> const wchar* { return nullptr; };
    c.tradeOffered = [](TArray<uint32_t>*) {};
    c.inventoryAgent = [](uint32_t inventory) { return inventory; };
    c.osKeyName = [](uint32_t) -> const wchar* { return nullptr; };
    c.mobileHud = [] { return false; };
    c.prefValue = [](uint32_t) { return 0u; };
    c.setPrefValue = [](uint32_t, uint32_t) {};
    c.playSound = [](uint32_t) {};
    c.moveBagSlot = [](uint32_t, uint32_t) { return true; };
    c.equipBag = [](uint32_t, int32_t) { return true; };
    c.moveBag = [](uint32_t, uint32_t, uint32_t) { return true; };
    c.destroyItem = [](uint32_t) { return true; };
    c.useItem = [](uint32_t) { return true; };
    c.useOn = [](uint32_t, uint32_t) { return true; };
    c.salvage = [](uint32_t, uint32_t, uint32_t) { return true; };
    c.dyeItem = [](uint32_t, uint32_t) { return true; };
    c.takeFromBook = [](uint32_t, uint32_t, uint32_t, uint32_t) { return true; };
    c.unequip = [](uint32_t, uint32_t, uint32_t, uint32_t) { return true; };
    c.overlayTexture = [](uint32_t, uint32_t, uint32_t, uint32_t) -> HGrTexture { return nullptr; };
    return c;
}

GmCtlItemImageCalls InvFuzzImageCalls() {
    GmCtlItemImageCalls c = GmCtlItemImageDefaultCalls();
    c.iconRecord = [](uint32_t, uint32_t, uint32_t*, uint32_t*, bool*) { return false; };
    c.compositeGeometry = [](uint32_t) { return 0u; };
    c.quantity = [](uint32_t) { return 1u; };
    c.iconTexture = [](uint32_t, uint32_t, uint32_t) -> HGrTexture { return nullptr; };
    c.tintPreference = [] { return 0u; };
    c.fileExists = [](uint32_t) { return 0u; };
    return c;
}

void InvFuzzStartHandler(const EventHdr*, const void*) {
    FrameSystemInit(FuzzFrameDevice());
    s_invFuzzWindow = FrameCreate(0, 0x300, 36, InventoryProc, 0, nullptr);
    FrameSetRect(s_invFuzzWindow, {100, 100}, {400, 700});
}

uint32_t InvFuzzValue(FuzzReader* in) {
    static const uint32_t special[] = {0, 1, 2, 3, 4, 5, 6, 20, 21, 22, 100, 101, 102, 900, 0xFFFF, 0xFFFFFFFF};
    return in->Pick(special);
}

} // namespace

int InventoryFuzzOneInput(const uint8_t* data, size_t size) {
    if (size > 2048) return 0;
    s_invFuzzInput = data;
    s_invFuzzInputSize = size;
    FuzzReader in = {data, size, 0};

    // The world: a few bags of fuzzed sizes and up to forty items of fuzzed kinds.
    s_invFuzzItems.clear();
    for (auto& bag : s_invFuzzBags) bag.clear();
    const unsigned bags = in.Byte() % 6;
    for (unsigned b = 0; b < bags; ++b) s_invFuzzBags[b].assign(1 + in.Byte() % 25, 0);
    const unsigned items = in.Byte() % 40;
    for (unsigned i = 0; i < items; ++i) {
        const uint32_t id = 100 + i;
        InvFuzzItem item = {in.Byte() % 46u, in.Word(), in.Byte() % 23u, in.Byte() & 0x1FFu, in.Byte() % 10u,
                         in.Byte() % 12u};
        s_invFuzzItems[id] = item;
        const unsigned bag = in.Byte() % 6;
        if (!s_invFuzzBags[bag].empty()) s_invFuzzBags[bag][in.Byte() % s_invFuzzBags[bag].size()] = id;
    }
    for (uint32_t b = 0; b < ITEM_BAG_SLOTS; ++b)
        if (!s_invFuzzBags[b].empty()) s_invFuzzItems[900 + b] = {3, 0, b, 0, ITEM_EQUIP_SLOTS, 10};

    const InvCalls calls = InvFuzzCalls();
    const GmCtlItemImageCalls image = InvFuzzImageCalls();
    InvSetCallsForTest(&calls);
    GmCtlItemImageSetCallsForTest(&image);
    static const HArchive s_archive = FuzzArchiveOpen("InventoryFuzz");
    (void)s_archive;
    FuzzFrameStart(InvFuzzStartHandler);
    InvFuzzCheck(s_invFuzzWindow != 0);
    while (in.More() && FrameIsValid(s_invFuzzWindow)) {
        const uint32_t inventory = in.Byte() & 1;
        switch (in.Byte() % 8) {
        case 0: { // a bag comes or goes in the world, then its broadcast
            const uint32_t bag = in.Byte() % 8;
            if (bag < ITEM_BAG_SLOTS) s_invFuzzBags[bag].assign(in.Byte() & 1 ? 1 + in.Byte() % 25 : 0, 0);
            if (bag < ITEM_BAG_SLOTS && !s_invFuzzBags[bag].empty()) s_invFuzzItems[900 + bag] = {3, 0, bag, 0, 9, 10};
            const ItemUiBagAdded added = {inventory, bag, InvFuzzValue(&in)};
            const ItemUiBagSlot removed = {inventory, bag};
            if (in.Byte() & 1)
                FrameBroadcastMsg(UI_MSG_BAG_ADDED, (uintptr_t)&added, nullptr);
            else
                FrameBroadcastMsg(UI_MSG_BAG_REMOVED, (uintptr_t)&removed, nullptr);
            break;
        }
        case 1: {
            const ItemUiBagsSwapped swapped = {inventory, InvFuzzValue(&in), InvFuzzValue(&in)};
            FrameBroadcastMsg(UI_MSG_BAGS_SWAPPED, (uintptr_t)&swapped, nullptr);
            break;
        }
        case 2: { // a bag resized in the world, or a resize broadcast the world does not back
            const uint32_t bag = in.Byte() % 6;
            if (in.Byte() & 1) s_invFuzzBags[bag].resize(in.Byte() % 30, 0);
            const ItemUiBagResized resized = {inventory, bag, InvFuzzValue(&in)};
            FrameBroadcastMsg(UI_MSG_BAG_RESIZED, (uintptr_t)&resized, nullptr);
            break;
        }
        case 3: { // an item put or taken at any index
            const ItemUiBagItem record = {inventory, 100u + in.Byte() % 40u, in.Byte() % 8u, InvFuzzValue(&in)};
            FrameBroadcastMsg(in.Byte() & 1 ? UI_MSG_ITEM_ADDED : UI_MSG_ITEM_REMOVED, (uintptr_t)&record, nullptr);
            break;
        }
        case 4: {
            const uint32_t item = InvFuzzValue(&in) % 2 ? 100 + in.Byte() % 40 : InvFuzzValue(&in);
            static const uint32_t ids[] = {UI_MSG_ITEM_UPDATED, UI_MSG_TRADE_ITEM_OFFERED, UI_MSG_TRADE_ITEM_WITHDRAWN,
                                           UI_MSG_ITEM_ICON_CHANGED, UI_MSG_BAG_CHANGED};
            const uint32_t words[2] = {item, in.Byte() % 8u};
            FrameBroadcastMsg(ids[in.Byte() % 5], in.Byte() & 7 ? (uintptr_t)words : 0, nullptr);
            break;
        }
        case 5: FrameSendMsg(s_invFuzzWindow, INV_MSG_SHOW_LAST_BAG + in.Byte() % 4, InvFuzzValue(&in), nullptr); break;
        case 6: { // the world's items move under the panes without a broadcast
            const uint32_t bag = in.Byte() % 6;
            if (!s_invFuzzBags[bag].empty())
                s_invFuzzBags[bag][in.Byte() % s_invFuzzBags[bag].size()] = in.Byte() & 1 ? 100 + in.Byte() % 40 : 0;
            break;
        }
        default: FuzzFramePass(in.Byte() * 100u); break;
        }
        uint32_t open = ITEM_BAG_SLOTS;
        if (FrameIsValid(s_invFuzzWindow)) FrameSendMsg(s_invFuzzWindow, INV_MSG_GET_OPEN_BAG, 0, &open);
        InvFuzzCheck(open <= ITEM_BAG_SLOTS);
    }
    InvFuzzCheck(FrameIsValid(s_invFuzzWindow));
    FrameDragCancel();
    FrameDestroyDragFrame();
    FrameDestroy(s_invFuzzWindow);
    s_invFuzzWindow = 0;
    FuzzFrameQuit();
    FuzzFrameClose();
    GmCtlItemImageSetCallsForTest(nullptr);
    InvSetCallsForTest(nullptr);
    return 0;
}
