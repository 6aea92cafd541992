// UiFrameQueue.cpp: the frame queue: a placement container whose items wait in arrival order and are shown
// one at a time; all queues of a group share one active item, the oldest queued item of the group's highest
// priority that has one.
#include "Vq/Ui/Controls/UiCtlPlace.h"

#include "Vq/UiMsg/UiMsg.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Mem.h"

namespace {

// Lines up the items of one or more queue frames and shows one per group. An item's frame user
// data holds its arrival number, or UI_FRAME_QUEUE_NOT_QUEUED once it is out of the queue.
// Notifications from items and messages from owners add, hide or remove them, and when the active
// item leaves, UiFrameQueueActivateNext looks for the next across the group's queues. Queues made
// without a private group all join one static group, and so take turns with each other.
constexpr unsigned UI_FRAME_QUEUE_GROWTH = 32;

struct UiFrameQueueEntry {
    uint32_t frameId;
    uint32_t key; // the priority's complement: ascending keys are descending priorities
};

struct UiFrameQueueGroup {
    TArray<UiFrameQueueEntry> queues; // by key, ascending
    // The item whose turn it is, 0 for none. It keeps its arrival number meanwhile and so still
    // counts as queued.
    uint32_t active = 0;
    uint32_t counter = 0;
};

struct UiFrameQueueState {
    UiFrameQueueGroup* group;
    // True when this queue owns its group and must free it; the shared group is static and must
    // not be freed.
    bool privateGroup;
};

UiFrameQueueGroup& UiFrameQueueShared() {
    static UiFrameQueueGroup s_group;
    return s_group;
}

UiFrameQueueState* UiFrameQueueGet(const FrameMsgHdr* hdr) {
    if (!*hdr->param) ASSERT_TEXT("ptr");
    return (UiFrameQueueState*)*hdr->param;
}

// The next enqueue number: never the "not queued" mark.
uint32_t UiFrameQueueNextNumber(UiFrameQueueGroup* group) {
    ++group->counter;
    if (group->counter == UI_FRAME_QUEUE_NOT_QUEUED) group->counter = 0;
    return group->counter;
}

bool UiFrameQueueIsQueued(uint32_t item) {
    return FrameGetUserData(item) != UI_FRAME_QUEUE_NOT_QUEUED;
}

void UiFrameQueueBroadcastShown(uint32_t shown) {
    FrameBroadcastMsg(UI_MSG_QUEUED_FRAME_SHOWN, (uintptr_t)&shown, nullptr);
}

void UiFrameQueueMoveToEnd(uint32_t item) {
    FrameReorder(item, 1, 0);
}

void UiFrameQueueShowActive(UiFrameQueueGroup* group, uint32_t item) {
    // Set before a message goes out: an item that asks whether it is active while handling its
    // activation gets 1, and one that leaves at that moment hands the turn on.
    group->active = item;
    FrameShow(item, 1);
    FrameSendMsg(item, UI_FRAME_QUEUE_ITEM_MSG_ACTIVATE, 0, nullptr);
    UiFrameQueueBroadcastShown(1);
    // The activation message or the broadcast may have led to the item's destruction, after which
    // it has no parent to lay out.
    if (!FrameIsValid(item)) return;
    const uint32_t queue = FrameGetParent(item);
    FrameInvalidateSize(queue);
    FrameInvalidateLayout(queue);
}

// The oldest queued item of the highest priority that has one; queues of equal priority compete by arrival.
void UiFrameQueueActivateNext(UiFrameQueueGroup* group) {
    uint32_t candidate = 0, candidateNumber = 0;
    for (unsigned i = 0; i < group->queues.Count(); ++i) {
        const UiFrameQueueEntry& entry = group->queues[i];
        // The queues are sorted by key, so once there is a candidate the first change of key ends
        // the search. With keys 5, 5, 7 and an item in the second queue, the queue with key 7 is
        // not looked at.
        if (candidate && i && entry.key != group->queues[i - 1].key) break;
        // Why: a queue being torn down tells of each item going; none of its items may be shown then.
        if (FrameIsDestroying(entry.frameId)) continue;
        for (uint32_t child = FrameGetRelated(entry.frameId, FRAME_REL_CHILD_FIRST, 0); child;
             child = FrameGetRelated(entry.frameId, FRAME_REL_CHILD_NEXT, child)) {
            if (!UiFrameQueueIsQueued(child) || FrameIsDestroying(child)) continue;
            const uint32_t number = FrameGetUserData(child);
            // Numbers decide between queues of equal priority: 12 in one goes before 15 in
            // another. Within a queue the first queued child is taken, which relies on its queued
            // children standing in arrival order.
            if (!candidate || number < candidateNumber) {
                candidate = child;
                candidateNumber = number;
            }
            break;
        }
    }
    // Cleared even when nothing waits, so that the next item to be enqueued finds the group idle
    // and is shown at once.
    group->active = 0;
    if (candidate) UiFrameQueueShowActive(group, candidate);
}

// The item leaves the queue; the next one shows when it was the active one.
void UiFrameQueueLeave(UiFrameQueueGroup* group, uint32_t item, bool hide) {
    // Marked first, since UiFrameQueueActivateNext passes over children with this mark; otherwise
    // the item that is leaving could be picked again.
    FrameSetUserData(item, UI_FRAME_QUEUE_NOT_QUEUED);
    UiFrameQueueMoveToEnd(item);
    if (hide) {
        FrameShow(item, 0);
        UiFrameQueueBroadcastShown(0);
    }
    if (group->active == item) UiFrameQueueActivateNext(group);
}

bool UiFrameQueueOthersRemain(uint32_t queue, uint32_t item) {
    // The item itself is left out because it may still be among the children while its own
    // notification runs.
    for (uint32_t child = FrameGetRelated(queue, FRAME_REL_CHILD_FIRST, 0); child;
         child = FrameGetRelated(queue, FRAME_REL_CHILD_NEXT, child))
        if (child != item && !FrameIsDestroying(child)) return true;
    return false;
}

void UiFrameQueueEnqueueItem(UiFrameQueueGroup* group, uint32_t item) {
    // An item that is already active or waiting keeps its place; asking again does not send it to
    // the back.
    if (group->active == item || UiFrameQueueIsQueued(item)) return;
    FrameSetUserData(item, UiFrameQueueNextNumber(group));
    UiFrameQueueMoveToEnd(item);
    if (!group->active) UiFrameQueueActivateNext(group);
}

uint32_t* UiFrameQueueAnswerWord(const FrameNotifyRecord& record, const char* name) {
    if (!record.lparam) ASSERT_TEXT(name);
    return (uint32_t*)record.lparam;
}

int32_t UiFrameQueueNotify(const FrameMsgHdr* hdr, const FrameNotifyRecord& record) {
    UiFrameQueueState* state = UiFrameQueueGet(hdr);
    UiFrameQueueGroup* group = state->group;
    const uint32_t item = record.childId;
    switch (record.notifyId) {
    case FRAME_NOTIFY_DESTROYING: {
        UiFrameQueueLeave(group, item, true);
        const uint32_t queue = hdr->frameId;
        // With this style the queue goes together with its last item. When the queue is already
        // being destroyed, its items report here too, and the second test keeps it from being
        // destroyed again.
        if (FrameTestStyles(queue, UI_FRAME_QUEUE_STYLE_AUTO_DESTROY) && !FrameIsDestroying(queue) &&
            !UiFrameQueueOthersRemain(queue, item))
            FrameDestroy(queue);
        return 0;
    }
    case UI_FRAME_QUEUE_NOTIFY_DONE:
        UiFrameQueueLeave(group, item, true);
        return 0;
    case UI_FRAME_QUEUE_NOTIFY_LEAVE:
        // The item gives up its turn but stays visible, so the next one may appear while it is
        // still on screen.
        UiFrameQueueLeave(group, item, false);
        return 0;
    case UI_FRAME_QUEUE_NOTIFY_HIDE:
        // Only the visibility changes: the item keeps its number and its turn, so no other item is
        // shown in its place.
        FrameShow(item, 0);
        UiFrameQueueBroadcastShown(0);
        return 0;
    case UI_FRAME_QUEUE_NOTIFY_ENQUEUE:
        UiFrameQueueEnqueueItem(group, item);
        return 0;
    case UI_FRAME_QUEUE_NOTIFY_IS_ACTIVE: {
        uint32_t* isActive = UiFrameQueueAnswerWord(record, "isActive");
        *isActive = group->active == item ? 1 : 0;
        return (int32_t)*isActive;
    }
    case UI_FRAME_QUEUE_NOTIFY_IS_SIBLING_ENQUEUED: {
        uint32_t* isSiblingEnqueued = UiFrameQueueAnswerWord(record, "isSiblingEnqueued");
        *isSiblingEnqueued = 0;
        // Looks only at the children after the item, so the last child gets 0 even if queued ones
        // stand before it.
        for (uint32_t next = FrameGetRelated(hdr->frameId, FRAME_REL_CHILD_NEXT, item); next;
             next = FrameGetRelated(hdr->frameId, FRAME_REL_CHILD_NEXT, next))
            if (UiFrameQueueIsQueued(next)) *isSiblingEnqueued = 1;
        return (int32_t)*isSiblingEnqueued;
    }
    default:
        return 0;
    }
}

void UiFrameQueueOnCreate(const FrameMsgHdr* hdr, uintptr_t msg) {
    const UiFrameQueueCreate* create = (const UiFrameQueueCreate*)*(const uintptr_t*)msg;
    if (!create) ASSERT_TEXT("msg.createParam");
    if (*hdr->param) ASSERT_TEXT("!*hdr.param");
    UiFrameQueueState* state = new (MEM_ALLOC(sizeof(UiFrameQueueState))) UiFrameQueueState;
    state->privateGroup = create->privateGroup != 0;
    state->group = state->privateGroup ? new (MEM_ALLOC(sizeof(UiFrameQueueGroup))) UiFrameQueueGroup
                                       : &UiFrameQueueShared();
    *hdr->param = (uintptr_t)state;
    UiFrameQueueGroup* group = state->group;
    // Only the first queue of an empty group restarts the count. Doing so for a later one would
    // give new items lower numbers than those already waiting, and they would jump ahead.
    if (!group->queues.Count()) {
        group->queues.SetChunk(UI_FRAME_QUEUE_GROWTH);
        group->counter = 0;
    }
    // The complement puts high priorities first in ascending order: priority 3 gives 0xFFFFFFFC,
    // which sorts before the 0xFFFFFFFE of priority 1.
    const UiFrameQueueEntry entry = {hdr->frameId, ~(uint32_t)create->priority};
    // Why "not below": a new queue stands before older queues of its priority.
    unsigned index = 0;
    while (index < group->queues.Count() && group->queues[index].key < entry.key) ++index;
    group->queues.Insert(entry, index);
    FrameSetMouseMask(hdr->frameId, 0, 0xFFFFFFFF);
}

void UiFrameQueueOnDestroy(const FrameMsgHdr* hdr) {
    UiFrameQueueState* state = UiFrameQueueGet(hdr);
    UiFrameQueueGroup* group = state->group;
    const UiFrameQueueEntry* ptr = group->queues.Ptr();
    const UiFrameQueueEntry* term = ptr ? group->queues.Term() : nullptr;
    while (ptr != term && ptr->frameId != hdr->frameId) ++ptr;
    if (ptr == term) ASSERT_TEXT("ptr != term");
    const unsigned index = (unsigned)(ptr - group->queues.Ptr());
    // The later entries move down one place instead of the last filling the gap, which keeps the
    // key order that UiFrameQueueActivateNext needs: A B C without A becomes B C C and is trimmed
    // to B C.
    for (unsigned i = index + 1; i < group->queues.Count(); ++i) group->queues[i - 1] = group->queues[i];
    group->queues.Trim(group->queues.Count() - 1);
    if (state->privateGroup) {
        group->~UiFrameQueueGroup();
        MemFree(group);
    } else if (!group->queues.Count()) {
        group->queues.Clear();
    }
    state->~UiFrameQueueState();
    MemFree(state);
    *hdr->param = 0;
}

void UiFrameQueueRemove(const FrameMsgHdr* hdr, uint32_t childCode) {
    UiFrameQueueGroup* group = UiFrameQueueGet(hdr)->group;
    const uint32_t item = FrameGetChild(hdr->frameId, childCode);
    if (!item) return;
    // A hidden item is destroyed outright, without UI_FRAME_QUEUE_ITEM_MSG_REMOVING; a shown one
    // gets that message and is not destroyed here.
    if (!FrameIsShown(item)) {
        FrameDestroy(item);
        return;
    }
    if (!UiFrameQueueIsQueued(item)) return;
    // The item may overwrite this in its reply: anything but 0 makes the queue hide it and
    // broadcast that, and 0 leaves its visibility alone.
    uint32_t keepShown = 1;
    FrameSendMsg(item, UI_FRAME_QUEUE_ITEM_MSG_REMOVING, 0, &keepShown);
    // The item may be gone after handling the message, and its frame id must not be used then.
    if (!FrameIsValid(item)) return;
    FrameSetUserData(item, UI_FRAME_QUEUE_NOT_QUEUED);
    UiFrameQueueMoveToEnd(item);
    if (keepShown) {
        FrameShow(item, 0);
        UiFrameQueueBroadcastShown(0);
    }
    if (group->active == item) UiFrameQueueActivateNext(group);
}

uint32_t UiFrameQueueEnqueueNew(const FrameMsgHdr* hdr, const UiPlacementItemCreate* create) {
    UiFrameQueueGroup* group = UiFrameQueueGet(hdr)->group;
    ASSERT(create);
    const uint32_t item = UiPlacementContainerCreateItem(hdr->frameId, *create);
    if (!item || !FrameIsValid(item)) return 0;
    FrameShow(item, 0);
    // An item can stay out of the numbering by setting the mark on itself while it is created; any
    // other value is replaced by its arrival number.
    if (FrameGetUserData(item) != UI_FRAME_QUEUE_NOT_QUEUED)
        FrameSetUserData(item, UiFrameQueueNextNumber(group));
    if (group->active) {
        // The active item hears that another is waiting only if both are in this queue, not when
        // it belongs to another queue of the group.
        if (FrameGetParent(group->active) == hdr->frameId)
            FrameSendMsg(group->active, UI_FRAME_QUEUE_ITEM_MSG_WAITING, 0, nullptr);
    } else {
        UiFrameQueueShowActive(group, item);
    }
    return item;
}

} // namespace

int32_t UiFrameQueueProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE:
        ((FrameClassCreate*)msg)->baseProc = UiPlacementContainerProc;
        return 0;
    case FRAME_MSG_CREATE:
        UiFrameQueueOnCreate(hdr, msg);
        break;
    case FRAME_MSG_DESTROY:
        UiFrameQueueOnDestroy(hdr);
        break;
    case FRAME_MSG_NOTIFY: {
        const int32_t answer = UiFrameQueueNotify(hdr, *(const FrameNotifyRecord*)msg);
        // Handling the notification may have destroyed the queue, so its frame is tested before
        // the base class sees the message. The answer returned is the queue's own, not the base's.
        if (FrameIsValid(hdr->frameId)) FrameCallBaseProc(hdr, msg, result);
        return answer;
    }
    case UI_FRAME_QUEUE_MSG_CLEAR:
        FrameDestroyChildren(hdr->frameId);
        break;
    case UI_FRAME_QUEUE_MSG_REMOVE:
        UiFrameQueueRemove(hdr, (uint32_t)msg);
        break;
    case UI_FRAME_QUEUE_MSG_ENQUEUE: {
        const uint32_t item = UiFrameQueueEnqueueNew(hdr, (const UiPlacementItemCreate*)msg);
        if (result) *(uint32_t*)result = item;
        return 0;
    }
    case UI_FRAME_QUEUE_MSG_GET_ITEM:
        if (!result) ASSERT_TEXT("childFrame");
        *(uint32_t*)result = FrameGetChild(hdr->frameId, (uint32_t)msg);
        return 0;
    default:
        break;
    }
    // Why not for every message: the queue's frame may be gone after a notification or a clear.
    if (!FrameIsValid(hdr->frameId)) return 0;
    return FrameCallBaseProc(hdr, msg, result);
}

uint32_t UiFrameQueueEnqueue(uint32_t queue, const UiPlacementItemCreate& item) {
    // Stays 0 when the queue does not answer or the item could not be made.
    uint32_t itemFrame = 0;
    FrameSendMsg(queue, UI_FRAME_QUEUE_MSG_ENQUEUE, (uintptr_t)&item, &itemFrame);
    return itemFrame;
}

uint32_t UiFrameQueueGetSharedActive() {
    // A queue with a private group has an active item of its own, which is not reported here.
    return UiFrameQueueShared().active;
}
