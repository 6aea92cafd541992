// UiPlacementContainer.cpp: the placement container: items created and destroyed by child code, each placed
// at its measured size against the screen edges the container is nearest to, or centred.
#include "Vq/Ui/Controls/UiCtlPlace.h"

#include "Vq/Ui/UiServices.h"

#include "Base/Rtl/Assert.h"

namespace {

// Hosts child frames created, looked up and destroyed by child code, and places them all by one
// shared anchor at their own measured sizes. The frame tree is the only record of the items, so
// every lookup goes through their child codes. The instance word holds just the current anchor: a
// changed rectangle chooses it anew, and the layout message reads it back. The two functions at
// the end wrap the create and get messages for callers.
constexpr uint32_t UI_PLACEMENT_ITEM_STYLE = FRAME_STYLE_LAYOUT_PARENT | FRAME_STYLE_SIZES_PARENT; // 0x300

uint32_t UiPlacementContainerItem(uint32_t frameId, uintptr_t childCode) {
    return FrameGetChild(frameId, (uint32_t)childCode);
}

// Why y is turned over: the anchors name screen edges, and frame units grow upward.
void UiPlacementContainerLayout(uint32_t frameId, uint32_t anchor, const FrameMsgLayout& layout) {
    const float W = layout.width, H = layout.height;
    for (uint32_t child = FrameGetRelated(frameId, FRAME_REL_CHILD_FIRST, 0); child;
         child = FrameGetRelated(frameId, FRAME_REL_CHILD_NEXT, child)) {
        MathVec2 size;
        FrameMeasure(&size, child, {W, H});
        // Centred is the starting value and an edge flag replaces it. With W 300 and an item 100
        // wide, x is 100 centred, 0 at the left and 200 at the right; with both flags set the
        // right edge wins, being tested last.
        float x = W / 2 - size.x / 2;
        if (anchor & FRAME_PIN_LEFT) x = 0;
        if (anchor & FRAME_PIN_RIGHT) x = W - size.x;
        float y = H / 2 - size.y / 2;
        if (anchor & FRAME_PIN_BOTTOM) y = 0;
        if (anchor & FRAME_PIN_TOP) y = H - size.y;
        FrameSetRect(child, {x, y}, size);
    }
}

} // namespace

int32_t UiPlacementContainerProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        *hdr->param = 0; // centred until it is placed
        FrameSetMouseMask(frameId, 0, 0xFFFFFFFF);
        break;
    case FRAME_MSG_RECT_CHANGED: {
        const FrameMsgRectChanged* rect = (const FrameMsgRectChanged*)msg;
        const uint32_t anchor = UiChooseAnchor(rect->position, rect->size, rect->parentSize, 0);
        // Moving about without a change of anchor asks for no new layout here.
        if (anchor != *hdr->param) {
            *hdr->param = anchor;
            FrameInvalidateLayout(frameId);
        }
        break;
    }
    case FRAME_MSG_LAYOUT:
        UiPlacementContainerLayout(frameId, (uint32_t)*hdr->param, *(const FrameMsgLayout*)msg);
        break;
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure* measure = (const FrameMsgMeasure*)msg;
        *measure->result = {measure->width, measure->height};
        break;
    }
    case UI_PLACEMENT_CONTAINER_MSG_CREATE_ITEM: {
        const UiPlacementItemCreate* item = (const UiPlacementItemCreate*)msg;
        ASSERT(item);
        // The two item style bits are added whatever style the caller passes.
        const uint32_t itemFrame = FrameCreate(frameId, item->style | UI_PLACEMENT_ITEM_STYLE, item->childCode,
                                               item->proc, item->createParam, nullptr);
        // A caller that does not need the new frame's id may pass no result here, whereas the get
        // message asserts one.
        if (result) *(uint32_t*)result = itemFrame;
        return 0;
    }
    case UI_PLACEMENT_CONTAINER_MSG_DESTROY_ITEM: {
        // For this message msg is the child code itself, not a pointer to a record.
        const uint32_t itemFrame = UiPlacementContainerItem(frameId, msg);
        if (!itemFrame) ASSERT_TEXT("itemFrame");
        FrameDestroy(itemFrame);
        return 0;
    }
    case UI_PLACEMENT_CONTAINER_MSG_GET_ITEM:
        if (!result) ASSERT_TEXT("itemFrame");
        *(uint32_t*)result = UiPlacementContainerItem(frameId, msg);
        return 0;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

uint32_t UiPlacementContainerCreateItem(uint32_t container, const UiPlacementItemCreate& item) {
    // Starts at 0, so the caller gets 0 if nothing writes the result.
    uint32_t itemFrame = 0;
    FrameSendMsg(container, UI_PLACEMENT_CONTAINER_MSG_CREATE_ITEM, (uintptr_t)&item, &itemFrame);
    return itemFrame;
}

uint32_t UiPlacementContainerGetItem(uint32_t container, uint32_t childCode) {
    uint32_t itemFrame = 0;
    FrameSendMsg(container, UI_PLACEMENT_CONTAINER_MSG_GET_ITEM, childCode, &itemFrame);
    return itemFrame;
}
