// DropFuzz.cpp: the inventory window with its bags strip and a bag pane over a scripted item world whose
// items are fuzzed (types, flags, bag places, tool kinds), with random drag kinds and data queried and
// dropped on every item place and the trash, drags moved and ended at the places, bag-slot messages and
// strip notifications of any value. Nothing may assert; the window lives on and opens at most one bag.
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
#include "Vq/Ui/Game/Inventory/InvSlot.h"

#include <map>
#include <vector>

namespace {

const uint8_t* s_dropInput = nullptr;
size_t s_dropInputSize = 0;

#define DropCheck(ok) ((ok) ? (void)0 : FuzzCheckFailed("DropFuzz", #ok, __LINE__, s_dropInput, s_dropInputSize))

struct DropItem {
    uint32_t type, flags, ownBag, equipMask, equipSlot, toolKind;
};
std::map<uint32_t, DropItem> s_dropItems;
std::vector<uint32_t> s_dropBags[ITEM_BAG_SLOTS];
uint32_t s_dropWindow = 0;

const DropItem* DropFind(uint32_t item) {
    auto it = s_dropItems.find(item);
    return it == s_dropItems.end() ? nullptr : &it->second;
}

InvCalls DropCalls() {
    InvCalls c = InvDefaultCalls();
    c.itemValid = [](uint32_t item) { return DropFind(item) != nullptr; };
    c.itemInfo = [](uint32_t item, InvItemInfo* out) {
        const DropItem* i = DropFind(item);
        if (i) *out = {i->type, i->flags, i->flags >> 16};
        return i != nullptr;
    };
    c.itemQuantity = [](uint32_t item) { return DropFind(item) ? (DropFind(item)->flags & 0xFF) : 0u; };
    c.itemEquippable = [](uint32_t item) { return DropFind(item) && DropFind(item)->equipMask; };
    c.itemEquipMask = [](uint32_t item) { return DropFind(item) ? DropFind(item)->equipMask : 0u; };
    c.itemEquipSlot = [](uint32_t item) { return DropFind(item) ? DropFind(item)->equipSlot : ITEM_EQUIP_SLOTS; };
    c.itemOwnBag = [](uint32_t item, uint32_t* bagSlot, uint32_t* count) {
        *bagSlot = DropFind(item) ? DropFind(item)->ownBag : ITEM_BAG_SLOTS;
        *count = item & 3;
    };
    c.itemEquipSetMask = [](uint32_t item) { return item & 1; };
    c.itemInventory = [](uint32_t item) { return item & 1; };
    c.itemProperty603 = [](uint32_t item) { return DropFind(item) ? DropFind(item)->flags % 50 : 0u; };
    c.itemToolKind = [](uint32_t item) { return DropFind(item) ? DropFind(item)->toolKind : 10u; };
    c.itemFormula = [](uint32_t item) { return item % 3 ? 7u : 1498u; };
    c.upgradeFits = [](uint32_t component, uint32_t target) { return ((component ^ target) & 1) != 0; };
    c.typeEquipSlot = [](uint32_t type) { return type % 10; };
    c.itemName = [](uint32_t, uint32_t) -> const wchar* { return nullptr; };
    c.bagItemId = [](int32_t bag) {
        return bag >= 0 && bag < (int32_t)ITEM_BAG_SLOTS && !s_dropBags[bag].empty() ? 900u + (uint32_t)bag : 0u;
    };
    c.bagSlotCount = [](int32_t bag) {
        return bag >= 0 && bag < (int32_t)ITEM_BAG_SLOTS ? (uint32_t)s_dropBags[bag].size() : 0u;
    };
    c.bagItems = [](int32_t bag, TArray<uint32_t>* out) {
        if (bag < 0 || bag >= (int32_t)ITEM_BAG_SLOTS || s_dropBags[bag].empty()) return;
        out->Clear();
        for (uint32_t item : s_dropBags[bag]) out->Add(item);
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

GmCtlItemImageCalls DropImageCalls() {
    GmCtlItemImageCalls c = GmCtlItemImageDefaultCalls();
    c.iconRecord = [](uint32_t, uint32_t, uint32_t*, uint32_t*, bool*) { return false; };
    c.compositeGeometry = [](uint32_t) { return 0u; };
    c.quantity = [](uint32_t) { return 1u; };
    c.iconTexture = [](uint32_t, uint32_t, uint32_t) -> HGrTexture { return nullptr; };
    c.tintPreference = [] { return 0u; };
    c.fileExists = [](uint32_t) { return 0u; };
    return c;
}

void DropStartHandler(const EventHdr*, const void*) {
    FrameSystemInit(FuzzFrameDevice());
    s_dropWindow = FrameCreate(0, 0x300, 36, InventoryProc, 0, nullptr);
    FrameSetRect(s_dropWindow, {100, 100}, {400, 700});
}

// Every item place and the trash of the window (strip places, then the open pane's slots).
std::vector<uint32_t> DropPlaces() {
    std::vector<uint32_t> places;
    if (!FrameIsValid(s_dropWindow)) return places;
    const uint32_t strip = FrameGetChild(s_dropWindow, INV_CHILD_BAGS);
    for (uint32_t code = 0; strip && code <= INV_BAGS_CHILD_TRASH; ++code)
        if (const uint32_t place = FrameGetChild(strip, code)) places.push_back(place);
    for (uint32_t bag = 0; bag < ITEM_BAG_SLOTS; ++bag)
        if (const uint32_t pane = FrameGetChild(s_dropWindow, InvPaneCode(bag)))
            for (uint32_t code = INV_BAG_CHILD_FIRST_SLOT; const uint32_t slot = FrameGetChild(pane, code); ++code)
                places.push_back(slot);
    return places;
}

uint32_t DropValue(FuzzReader* in) {
    static const uint32_t special[] = {0, 1, 2, 3, 4, 5, 6, 20, 21, 22, 100, 101, 102, 900, 0xFFFF, 0xFFFFFFFF};
    return in->Pick(special);
}

} // namespace

int DropFuzzOneInput(const uint8_t* data, size_t size) {
    if (size > 2048) return 0;
    s_dropInput = data;
    s_dropInputSize = size;
    FuzzReader in = {data, size, 0};

    // The world: a few bags of fuzzed sizes and up to forty items of fuzzed kinds.
    s_dropItems.clear();
    for (auto& bag : s_dropBags) bag.clear();
    const unsigned bags = in.Byte() % 6;
    for (unsigned b = 0; b < bags; ++b) s_dropBags[b].assign(1 + in.Byte() % 25, 0);
    const unsigned items = in.Byte() % 40;
    for (unsigned i = 0; i < items; ++i) {
        const uint32_t id = 100 + i;
        DropItem item = {in.Byte() % 46u, in.Word(), in.Byte() % 23u, in.Byte() & 0x1FFu, in.Byte() % 10u,
                         in.Byte() % 12u};
        s_dropItems[id] = item;
        const unsigned bag = in.Byte() % 6;
        if (!s_dropBags[bag].empty()) s_dropBags[bag][in.Byte() % s_dropBags[bag].size()] = id;
    }
    for (uint32_t b = 0; b < ITEM_BAG_SLOTS; ++b)
        if (!s_dropBags[b].empty()) s_dropItems[900 + b] = {3, 0, b, 0, ITEM_EQUIP_SLOTS, 10};

    const InvCalls calls = DropCalls();
    const GmCtlItemImageCalls image = DropImageCalls();
    InvSetCallsForTest(&calls);
    GmCtlItemImageSetCallsForTest(&image);
    static const HArchive s_archive = FuzzArchiveOpen("DropFuzz");
    (void)s_archive;
    FuzzFrameStart(DropStartHandler);
    DropCheck(s_dropWindow != 0);
    static const unsigned frameMsgs[] = {FRAME_MSG_DRAG_QUERY, FRAME_MSG_DROP, FRAME_MSG_DRAG_MOVE, FRAME_MSG_DRAG_END,
                                         FRAME_MSG_DRAG_HOVER};
    while (in.More() && FrameIsValid(s_dropWindow)) {
        switch (in.Byte() % 5) {
        case 0: { // a drag message of any kind carrying any data at a place
            const std::vector<uint32_t> places = DropPlaces();
            if (places.empty()) break;
            const uint32_t place = places[in.Byte() % places.size()];
            const unsigned msg = frameMsgs[in.Byte() % 5];
            uint32_t kind = in.Byte() % 17;
            // Why: a place is only ever the source of its own drag kinds; others assert as they should.
            if (msg == FRAME_MSG_DRAG_MOVE && (kind < 5 || kind == 7 || kind == 8 || kind == 9 || kind == 10 || kind > 15))
                kind = 5;
            const GmDragSource source = {in.Byte(), DropValue(&in), in.Word()};
            const InvBookDrag book = {DropValue(&in), in.Byte()};
            const void* payload = kind == 1 ? (const void*)&book : in.Byte() & 7 ? (const void*)&source : nullptr;
            int32_t accept = 0;
            FrameMsgDrag drag = {0, 0, kind, payload, (int32_t)(in.Byte() % 14), &accept, in.Byte(), 0};
            if (msg == FRAME_MSG_DRAG_HOVER)
                FrameMsgSend(FrameFromId(place), msg, drag.accept & 1, nullptr);
            else
                FrameMsgSend(FrameFromId(place), msg, (uintptr_t)&drag, nullptr);
            break;
        }
        case 1: FrameSendMsg(s_dropWindow, INV_MSG_OPEN_BAG + in.Byte() % 4, DropValue(&in), nullptr); break;
        case 2: {
            const uint32_t strip = FrameGetChild(s_dropWindow, INV_CHILD_BAGS);
            if (strip) FrameNotify(strip, INV_BAGS_NOTIFY_CLICKED + (in.Byte() & 1), DropValue(&in), 0);
            break;
        }
        case 3: { // a double click or a use of any item
            const std::vector<uint32_t> places = DropPlaces();
            for (uint32_t bag = 0; bag < ITEM_BAG_SLOTS; ++bag)
                if (const uint32_t pane = FrameGetChild(s_dropWindow, InvPaneCode(bag)))
                    InvBagUseItem(pane, DropValue(&in) % 2 ? 100 + in.Byte() % 40 : DropValue(&in));
            (void)places;
            break;
        }
        default: FuzzFramePass(in.Byte() * 100u); break;
        }
        uint32_t open = ITEM_BAG_SLOTS;
        if (FrameIsValid(s_dropWindow)) FrameSendMsg(s_dropWindow, INV_MSG_GET_OPEN_BAG, 0, &open);
        DropCheck(open <= ITEM_BAG_SLOTS);
    }
    DropCheck(FrameIsValid(s_dropWindow));
    FrameDragCancel();
    FrameDestroyDragFrame();
    FrameDestroy(s_dropWindow);
    s_dropWindow = 0;
    FuzzFrameQuit();
    FuzzFrameClose();
    GmCtlItemImageSetCallsForTest(nullptr);
    InvSetCallsForTest(nullptr);
    return 0;
}
