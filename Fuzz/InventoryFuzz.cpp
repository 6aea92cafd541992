// InventoryFuzz.cpp: the inventory window over a scripted item world whose bags change under it, with random
// item-module broadcasts (bags added, removed, swapped, resized; items added, removed and updated at any
// index; trade offers and withdrawals) while bags are opened and closed. Nothing may assert (an index past a
// pane's slots is dropped), and the window opens at most one bag.
//
// Input: a sequence of operations, each an opcode byte and its bytes.
#include "Fuzz/FuzzArchive.h"
#include "Fuzz/FuzzFrameContext.h"
#include "Fuzz/FuzzInput.h"
#include "Fuzz/FuzzInvWorld.h"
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
    s_fuzzInvItems.clear();
    for (auto& bag : s_fuzzInvBags) bag.clear();
    const unsigned bags = in.Byte() % 6;
    for (unsigned b = 0; b < bags; ++b) s_fuzzInvBags[b].assign(1 + in.Byte() % 25, 0);
    const unsigned items = in.Byte() % 40;
    for (unsigned i = 0; i < items; ++i) {
        const uint32_t id = 100 + i;
        FuzzInvItem item = {in.Byte() % 46u, in.Word(), in.Byte() % 23u, in.Byte() & 0x1FFu, in.Byte() % 10u,
                         in.Byte() % 12u};
        s_fuzzInvItems[id] = item;
        const unsigned bag = in.Byte() % 6;
        if (!s_fuzzInvBags[bag].empty()) s_fuzzInvBags[bag][in.Byte() % s_fuzzInvBags[bag].size()] = id;
    }
    for (uint32_t b = 0; b < ITEM_BAG_SLOTS; ++b)
        if (!s_fuzzInvBags[b].empty()) s_fuzzInvItems[900 + b] = {3, 0, b, 0, ITEM_EQUIP_SLOTS, 10};

    const InvCalls calls = FuzzInvCalls();
    const GmCtlItemImageCalls image = GmCtlItemImageQuietCalls();
    InvSetCallsForTest(&calls);
    GmCtlItemImageSetCallsForTest(&image);
    static const HArchive s_archive = FuzzArchiveOpen("InventoryFuzz");
    (void)s_archive;
    FuzzFrameStart(FuzzInvStartHandler);
    InvFuzzCheck(s_fuzzInvWindow != 0);
    while (in.More() && FrameIsValid(s_fuzzInvWindow)) {
        const uint32_t inventory = in.Byte() & 1;
        switch (in.Byte() % 8) {
        case 0: { // a bag comes or goes in the world, then its broadcast
            const uint32_t bag = in.Byte() % 8;
            if (bag < ITEM_BAG_SLOTS) s_fuzzInvBags[bag].assign(in.Byte() & 1 ? 1 + in.Byte() % 25 : 0, 0);
            if (bag < ITEM_BAG_SLOTS && !s_fuzzInvBags[bag].empty()) s_fuzzInvItems[900 + bag] = {3, 0, bag, 0, 9, 10};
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
            if (in.Byte() & 1) s_fuzzInvBags[bag].resize(in.Byte() % 30, 0);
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
        case 5: FrameSendMsg(s_fuzzInvWindow, INV_MSG_SHOW_LAST_BAG + in.Byte() % 4, InvFuzzValue(&in), nullptr); break;
        case 6: { // the world's items move under the panes without a broadcast
            const uint32_t bag = in.Byte() % 6;
            if (!s_fuzzInvBags[bag].empty())
                s_fuzzInvBags[bag][in.Byte() % s_fuzzInvBags[bag].size()] = in.Byte() & 1 ? 100 + in.Byte() % 40 : 0;
            break;
        }
        default: FuzzFramePass(in.Byte() * 100u); break;
        }
        uint32_t open = ITEM_BAG_SLOTS;
        if (FrameIsValid(s_fuzzInvWindow)) FrameSendMsg(s_fuzzInvWindow, INV_MSG_GET_OPEN_BAG, 0, &open);
        InvFuzzCheck(open <= ITEM_BAG_SLOTS);
    }
    InvFuzzCheck(FrameIsValid(s_fuzzInvWindow));
    FrameDragCancel();
    FrameDestroyDragFrame();
    FrameDestroy(s_fuzzInvWindow);
    s_fuzzInvWindow = 0;
    FuzzFrameQuit();
    FuzzFrameClose();
    GmCtlItemImageSetCallsForTest(nullptr);
    InvSetCallsForTest(nullptr);
    return 0;
}
