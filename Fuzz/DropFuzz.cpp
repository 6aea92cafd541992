// DropFuzz.cpp: the inventory window with its bags strip and a bag pane over a scripted item world whose
// items are fuzzed (types, flags, bag places, tool kinds), with random drag kinds and data queried and
// dropped on every item place and the trash, drags moved and ended at the places, bag-slot messages and
// strip notifications of any value. Nothing may assert; the window lives on and opens at most one bag.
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
#include "Vq/Ui/Game/Inventory/InvSlot.h"

#include <map>
#include <vector>

namespace {

const uint8_t* s_dropInput = nullptr;
size_t s_dropInputSize = 0;

#define DropCheck(ok) ((ok) ? (void)0 : FuzzCheckFailed("DropFuzz", #ok, __LINE__, s_dropInput, s_dropInputSize))

// Every item place and the trash of the window (strip places, then the open pane's slots).
std::vector<uint32_t> DropPlaces() {
    std::vector<uint32_t> places;
    if (!FrameIsValid(s_fuzzInvWindow)) return places;
    const uint32_t strip = FrameGetChild(s_fuzzInvWindow, INV_CHILD_BAGS);
    for (uint32_t code = 0; strip && code <= INV_BAGS_CHILD_TRASH; ++code)
        if (const uint32_t place = FrameGetChild(strip, code)) places.push_back(place);
    for (uint32_t bag = 0; bag < ITEM_BAG_SLOTS; ++bag)
        if (const uint32_t pane = FrameGetChild(s_fuzzInvWindow, InvPaneCode(bag)))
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
    static const HArchive s_archive = FuzzArchiveOpen("DropFuzz");
    (void)s_archive;
    FuzzFrameStart(FuzzInvStartHandler);
    DropCheck(s_fuzzInvWindow != 0);
    static const unsigned frameMsgs[] = {FRAME_MSG_DRAG_QUERY, FRAME_MSG_DROP, FRAME_MSG_DRAG_MOVE, FRAME_MSG_DRAG_END,
                                         FRAME_MSG_DRAG_HOVER};
    while (in.More() && FrameIsValid(s_fuzzInvWindow)) {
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
        case 1: FrameSendMsg(s_fuzzInvWindow, INV_MSG_OPEN_BAG + in.Byte() % 4, DropValue(&in), nullptr); break;
        case 2: {
            const uint32_t strip = FrameGetChild(s_fuzzInvWindow, INV_CHILD_BAGS);
            if (strip) FrameNotify(strip, INV_BAGS_NOTIFY_CLICKED + (in.Byte() & 1), DropValue(&in), 0);
            break;
        }
        case 3: { // a double click or a use of any item
            const std::vector<uint32_t> places = DropPlaces();
            for (uint32_t bag = 0; bag < ITEM_BAG_SLOTS; ++bag)
                if (const uint32_t pane = FrameGetChild(s_fuzzInvWindow, InvPaneCode(bag)))
                    InvBagUseItem(pane, DropValue(&in) % 2 ? 100 + in.Byte() % 40 : DropValue(&in));
            (void)places;
            break;
        }
        default: FuzzFramePass(in.Byte() * 100u); break;
        }
        uint32_t open = ITEM_BAG_SLOTS;
        if (FrameIsValid(s_fuzzInvWindow)) FrameSendMsg(s_fuzzInvWindow, INV_MSG_GET_OPEN_BAG, 0, &open);
        DropCheck(open <= ITEM_BAG_SLOTS);
    }
    DropCheck(FrameIsValid(s_fuzzInvWindow));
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
