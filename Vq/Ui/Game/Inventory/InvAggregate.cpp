// InvAggregate.cpp: the all-bags window: its view and frame list of bag panes, the two arrangements and the
// rebuilds on bag and preference broadcasts.
#include "Vq/Ui/Game/Inventory/InvAggregate.h"

#include "Base/Rtl/Array.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlView.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Game/Inventory/InvAccountLocal.h"
#include "Vq/Ui/Game/Inventory/InvBag.h"
#include "Vq/Ui/Game/Inventory/InvLocal.h"
#include "Vq/Ui/Game/Inventory/InvMsg.h"
#include "Vq/Ui/UiCtlHandler.h"

#include <algorithm>

namespace {

// Shows the carried bags by filling a scrolling list with one bag pane per occupied bag slot and
// leaving each pane to follow its own items. Creation, the bag broadcasts, a change of the layout
// preference and a pane's resize notification all end in Build, which empties the list and adds
// the panes again. The list calls the two free functions below for its layout and measuring; both
// read the panes' own styles, so they fit the panes that exist at that moment.
constexpr uint32_t INV_AGGREGATE_VIEW_STYLE = 0x20000;
constexpr int32_t INV_AGGREGATE_WHEEL_STEP = 2;
constexpr FrameIntSize INV_AGGREGATE_MIN_SIZE = {240, 200};
constexpr uint32_t INV_AGGREGATE_BAGS = 4; // bag slots 0-3
constexpr uint32_t INV_AGGREGATE_GAMEPAD_FLAG = 8;
constexpr uint32_t INV_AGGREGATE_PLACE = FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT | FRAME_MARGINS_CONSUME_Y;
// InvBagMeasure returns a height of exactly 1 when no slot of a pane needs a row of its own: with
// 5 columns and 8 slots before it, a 2-slot bag fits wholly beside the 3 slots already in the last
// row. The limit lies just above 1 to catch that value.
constexpr float INV_AGGREGATE_EMPTY_HEIGHT = 1.0001f;

bool InvAggregateSeparate(uint32_t pane) {
    return !FrameTestStyles(pane, INV_BAG_STYLE_CONTINUOUS);
}

// Stacks the panes from the top down: margins is the room still free, and each placement takes its
// pane's height off it.
void InvAggregateLayoutItems(const TArray<uint32_t>& items, const FrameMsgLayout& msg) {
    MathRect margins = {0, 0, msg.width, msg.height};
    for (unsigned i = 0; i < items.Count(); ++i) {
        const MathRect before = margins;
        FrameMarginsParams params = {};
        FrameMarginsPlace(items[i], INV_AGGREGATE_PLACE, &margins, &params);
        // The kind of pane decides what follows it: a separate one is followed by the gap, a
        // continuous one by nothing, so that its rows join the next pane's.
        if (InvAggregateSeparate(items[i]))
            FrameMarginsShrink(INV_AGGREGATE_GAP, FRAME_MARGINS_TOP, &margins);
        else if (params.placedSize.y <= INV_AGGREGATE_EMPTY_HEIGHT)
            margins = before; // an empty pane takes no room
    }
}

void InvAggregateMeasureItems(const TArray<uint32_t>& items, const FrameMsgMeasure& msg) {
    if (!msg.result) return;
    float height = 0;
    for (unsigned i = 0; i < items.Count(); ++i) {
        MathVec2 size = {0, 0};
        FrameMeasure(&size, items[i], {msg.width, msg.height});
        height += size.y;
        if (InvAggregateSeparate(items[i])) height += INV_AGGREGATE_GAP;
    }
    // The gap belongs between panes, so the one added after the last pane comes off again: three
    // separate panes 106 high give 3 * 106 + 3 * 4 - 4 = 326.
    if (items.Count() && InvAggregateSeparate(items[items.Count() - 1])) height -= INV_AGGREGATE_GAP;
    *msg.result = {msg.width, std::max(height, 0.0f)};
}

class InvAggregate : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        FrameSetMouseMask(frameId, FRAME_MOUSE_DRAG, 0);
        FrameSetGamepadFlags(frameId, INV_AGGREGATE_GAMEPAD_FLAG, 0);
        const uint32_t view = FrameCreate(frameId, INV_AGGREGATE_VIEW_STYLE, INV_AGGREGATE_CHILD_VIEW,
                                          UiCtlViewSkinProc, 0, nullptr);
        if (view) {
            CtlViewSetWheelStep(view, INV_AGGREGATE_WHEEL_STEP);
            // The list is the view's page and can be fetched only after this call; its two
            // functions are set before Build adds the first pane.
            CtlViewSetPage(view, {0, CtlFrameListProc, 0});
            if (const uint32_t list = CtlViewGetPage(view)) {
                CtlFrameListSetLayoutFunc(list, InvAggregateLayoutItems);
                CtlFrameListSetMeasureFunc(list, InvAggregateMeasureItems);
            }
        }
        FrameSetMinSize(frameId, INV_AGGREGATE_MIN_SIZE);
        FrameSetSize(frameId, INV_AGGREGATE_SIZE);
        // A bag's resize is not among these: the pane handles that broadcast itself and then
        // reports INV_BAG_NOTIFY_RESIZED, which arrives in OnNotify.
        for (uint32_t id :
             {UI_MSG_BAG_ADDED, UI_MSG_BAGS_SWAPPED, UI_MSG_BAG_REMOVED, (uint32_t)PREF_MSG_FLAG})
            FrameSubscribeMsg(frameId, id);
        Build();
    }

    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        if (const uint32_t view = FrameGetChild(frameId, INV_AGGREGATE_CHILD_VIEW))
            FrameSetRect(view, {0, 0}, {layout.width, layout.height});
    }

    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        if (!measure.result) return;
        if (const uint32_t view = FrameGetChild(frameId, INV_AGGREGATE_CHILD_VIEW))
            FrameMeasure(measure.result, view, {measure.width, measure.height});
    }

    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        // The list passes its panes' notifications on through the view, each as a copy of the pane's record.
        if (notify.childCode != INV_AGGREGATE_CHILD_VIEW || notify.notifyId != CTL_FRAMELIST_NOTIFY_ITEM ||
            !notify.wparam)
            return;
        // The outer record comes from the view; the pane's own record, with the id that matters,
        // is behind wparam.
        if (((const FrameNotifyRecord*)notify.wparam)->notifyId == INV_BAG_NOTIFY_RESIZED) Build();
    }

    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        case UI_MSG_BAG_ADDED:
        case UI_MSG_BAGS_SWAPPED:
        case UI_MSG_BAG_REMOVED:
            Build();
            return true;
        case PREF_MSG_FLAG:
            // The style is given to a pane when it is added, so a changed preference needs new
            // panes.
            if (msg && ((const PrefMsg*)msg)->pref == INV_AGGREGATE_PREF_CONTINUOUS) Build();
            return true;
        default:
            return false;
        }
    }

private:
    // Rebuilds everything even for one changed bag, because a continuous pane starts where the
    // bags before it end: a change in bag slot 0 can shift the slots of all later panes.
    void Build() {
        const uint32_t list = InvAggregateList(frameId);
        if (!list) return;
        CtlFrameListClear(list);
        const uint32_t style = InvAccountCallsGet().prefFlag(INV_AGGREGATE_PREF_CONTINUOUS)
                                   ? INV_AGGREGATE_STYLE_CONTINUOUS
                                   : INV_AGGREGATE_STYLE_SEPARATE;
        // A bag slot without a bag gets no pane. The slot number is both the item's code in the
        // list and the pane's create parameter, so the codes can have gaps.
        for (uint32_t bagSlot = 0; bagSlot < INV_AGGREGATE_BAGS; ++bagSlot)
            if (InvCallsGet().bagItemId((int32_t)bagSlot))
                CtlFrameListAddItem(list, style, bagSlot, InvBagProc, bagSlot);
    }
};

} // namespace

uint32_t InvAggregateList(uint32_t window) {
    const uint32_t view = FrameGetChild(window, INV_AGGREGATE_CHILD_VIEW);
    return view ? CtlViewGetPage(view) : 0;
}

int32_t InvAggregateProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<InvAggregate>::Proc(hdr, msg, result);
}
