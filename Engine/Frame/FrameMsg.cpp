// FrameMsg.cpp: frame ids, class chains and the registry of frame procedures, sending, notifying,
// subscriptions and broadcasts.
#include "Engine/Frame/FrameLocal.h"

#include "Base/Rtl/Pool.h"

namespace {

// ---- Frame ids ----

// An entry of a destroyed frame whose id is not free yet.
CFrame* const DEAD_FRAME = reinterpret_cast<CFrame*>(~(uintptr_t)0);

// Indexed by frame id. An entry is the live frame, DEAD_FRAME while the id waits in s_deadIds, or
// null once the id is free, so a lookup must rule out both null and the marker before it uses the
// pointer.
TArray<CFrame*> s_ids;      // entry 0 is never used
TArray<uint32_t> s_freeIds; // reused last freed first
TArray<uint32_t> s_deadIds; // freed at the next positive time step
// Goes up in the CMsg constructor and down in CMsg::Remove; reaching zero there unregisters the
// frame procedures.
unsigned s_liveFrames = 0;

// Takes a freed id before it grows the table: with s_freeIds holding 4 and 7, the next frame gets
// 7 and the one after it 4.
uint32_t IdAlloc(CFrame* frame) {
    // The null placeholder takes id 0, which stands for "no frame" in CMsg::Remove and FrameArg,
    // so the first frame gets id 1.
    if (!s_ids.Count()) s_ids.Add(nullptr);
    if (const unsigned free = s_freeIds.Count()) {
        const uint32_t id = s_freeIds[free - 1];
        s_freeIds.Trim(free - 1);
        s_ids[id] = frame;
        return id;
    }
    return s_ids.Add(frame);
}

// The id does not go straight to s_freeIds: until FrameIdsRecycle runs, a holder of the old id
// fails FrameValidate instead of reaching a newer frame with the same number.
void IdRelease(uint32_t id) {
    s_ids[id] = DEAD_FRAME;
    s_deadIds.Add(id);
}

// ---- The registry of frame procedures, kept sorted by address ----

TArray<FrameProc> s_registry;

// Binary search for the first position whose address is not below proc, or Count() if all are
// below. With addresses 0x10, 0x20, 0x30, looking for 0x20 narrows 0..3 to 0..1 and then 1..1,
// giving 1; looking for 0x40 gives 3.
unsigned RegistryLowerBound(FrameProc proc) {
    unsigned low = 0, high = s_registry.Count();
    while (low < high) {
        const unsigned mid = low + (high - low) / 2;
        if ((uintptr_t)s_registry[mid] < (uintptr_t)proc)
            low = mid + 1;
        else
            high = mid;
    }
    return low;
}

// A procedure hears FRAME_MSG_CLASS_REGISTER once while it stays in the registry, however many
// frames use it. The header is otherwise zero, so it names no frame.
void RegistryAdd(FrameProc proc) {
    const unsigned at = RegistryLowerBound(proc);
    if (at < s_registry.Count() && s_registry[at] == proc) return;
    // Inserted before the call, so a procedure that builds a frame of its own class while it
    // registers is found above and not told again.
    s_registry.Insert(proc, at);
    FrameMsgHdr hdr = {};
    hdr.msgId = FRAME_MSG_CLASS_REGISTER;
    proc(&hdr, 0, nullptr);
}

// Tells every procedure that no frame is left, from the last in the registry to the first.
void RegistryUnregisterAll() {
    // Why: a procedure may create a frame while it is told, which registers procedures again; the walk runs
    // over the registry as it was.
    TArray<FrameProc> registry(static_cast<TArray<FrameProc>&&>(s_registry));
    for (unsigned i = registry.Count(); i > 0; --i) {
        FrameProc proc = registry[i - 1];
        ASSERT(proc);
        FrameMsgHdr hdr = {};
        hdr.msgId = FRAME_MSG_CLASS_UNREGISTER;
        proc(&hdr, 0, nullptr);
    }
}

// ---- Subscriptions ----

struct FrameMsgNode {
    uint32_t msgId; // the key: the node's first field
    // The subscriptions of all frames to this message, chained through msgLink.
    TList<FrameSubscription> list;
    CHashLink hashLink;
};

} // namespace

// One frame's interest in one message. The record sits in two lists at once, the message node's
// through msgLink and the frame's through frameLink, so a broadcast finds it by message and a
// dying frame finds it by owner.
struct FrameSubscription {
    CMsg* subscriber;
    uint32_t msgId;
    TLink<FrameSubscription> msgLink;
    TLink<FrameSubscription> frameLink;
};

namespace {

constexpr unsigned_ptr SUBSCRIPTION_MSG_LINK = offsetof(FrameSubscription, msgLink);
constexpr unsigned_ptr SUBSCRIPTION_FRAME_LINK = offsetof(FrameSubscription, frameLink);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Winvalid-offsetof"
// offsetof is only conditionally supported for a type that is not standard-layout, hence the
// silenced warning around this line.
constexpr unsigned_ptr NODE_HASH_LINK = offsetof(FrameMsgNode, hashLink);
#pragma GCC diagnostic pop

// Owns its nodes: NodeFindOrAdd creates them and only FrameMsgShutdown deletes them, so a node
// pointer stays good throughout a broadcast.
THashTable<FrameMsgNode> s_msgTable;
TPool<FrameSubscription> s_subscriptionPool;

FrameMsgNode* NodeFind(unsigned msgId) {
    if (!s_msgTable.SlotCount()) return nullptr;
    return s_msgTable.FindKey32(msgId);
}

FrameMsgNode* NodeFindOrAdd(unsigned msgId) {
    // The table gets its slots with the first subscription; until then NodeFind answers null
    // without searching.
    if (!s_msgTable.SlotCount()) s_msgTable.Initialize(NODE_HASH_LINK, 64);
    if (FrameMsgNode* node = s_msgTable.FindKey32(msgId)) return node;
    FrameMsgNode* node = new FrameMsgNode;
    node->msgId = msgId;
    node->list.SetLinkOffset(SUBSCRIPTION_MSG_LINK);
    s_msgTable.Add(node, HashData(msgId));
    return node;
}

// Leaves both lists before the memory goes back to the pool. The destructor is called by hand to
// match the placement new in FrameSubscribeMsg.
void SubscriptionFree(FrameSubscription* record) {
    record->msgLink.Unlink();
    record->frameLink.Unlink();
    record->~FrameSubscription();
    s_subscriptionPool.Delete(record);
}

// Walks the frame's own list, not the message's. At most one record can match, as
// FrameSubscribeMsg refuses duplicates.
FrameSubscription* SubscriptionFind(CMsg& msg, unsigned msgId) {
    for (FrameSubscription* record = msg.m_subscriptions.Head(); record;
         record = msg.m_subscriptions.Next(record))
        if (record->msgId == msgId) return record;
    return nullptr;
}

// ---- Delivery ----

int32_t CallClass(CFrame* frame, unsigned index, unsigned msgId, uint32_t reserved, uintptr_t msg,
                  void* result) {
    // The header carries the address of the entry's param, so a procedure can keep a value per
    // frame and class there. For ordinary sends reserved is the class index, from which
    // FrameCallBaseProc continues downwards.
    FrameClassEntry& entry = frame->msg.m_classes[index];
    const FrameMsgHdr hdr = {frame->msg.m_frameId, msgId, &entry.param, frame->style, entry.flags, reserved};
    return entry.proc(&hdr, msg, result);
}

} // namespace

// ---- Frame ids ----

bool FrameValidate(uint32_t id) {
    if (id >= s_ids.Count()) return false;
    CFrame* frame = s_ids[id];
    return frame && frame != DEAD_FRAME;
}

CFrame* FrameFromId(uint32_t id) {
    if (!FrameValidate(id)) ASSERT_TEXT("Validate(id)");
    return s_ids[id];
}

CFrame* FrameArg(uint32_t id, const char* name) {
    // A zero id is reported under the caller's argument name; other bad ids are left to the check
    // in FrameFromId.
    if (!id) AssertFail(name, __FILE__, __LINE__);
    return FrameFromId(id);
}

// Ends the waiting time of dead ids: from here on IdAlloc may hand them to new frames. Dead ids 3
// and 5 are pushed in that order, so 5 is reused first.
void FrameIdsRecycle() {
    for (unsigned i = 0; i < s_deadIds.Count(); ++i) {
        const uint32_t id = s_deadIds[i];
        if (id >= s_ids.Count()) ASSERT_TEXT("index < m_refArray.Count()");
        // A waiting entry holds DEAD_FRAME, which is not null; a null here means the id was
        // already freed.
        if (!s_ids[id]) ASSERT_TEXT("m_refArray[index]");
        s_ids[id] = nullptr;
        s_freeIds.Add(id);
    }
    s_deadIds.Trim(0);
}

// Needs every frame removed first, as it forgets all ids. The placeholder for id 0 goes too, and
// IdAlloc puts it back.
void FrameIdsReset() {
    ASSERT(!s_liveFrames);
    s_ids.Clear();
    s_freeIds.Clear();
    s_deadIds.Clear();
}

unsigned FrameLiveCount() {
    return s_liveFrames;
}

unsigned FrameIsValid(uint32_t frameId) {
    return FrameValidate(frameId) ? 1 : 0;
}

// ---- The message part ----

CMsg::CMsg(CFrame* frame, uint32_t childCode) : m_childCode(childCode) {
    m_classes.SetChunk(21);
    m_subscriptions.SetLinkOffset(SUBSCRIPTION_FRAME_LINK);
    // The id validates from here on, but the frame has no classes before FrameMsgBuildChain, so a
    // message sent to it finds no taker and returns 0.
    m_frameId = IdAlloc(frame);
    ++s_liveFrames;
}

// Clears m_frameId so that a second call does nothing. Freeing the subscriptions takes the frame
// out of later broadcasts and out of one that is still running.
void CMsg::Remove() {
    if (!m_frameId) return;
    IdRelease(m_frameId);
    m_frameId = 0;
    while (FrameSubscription* record = m_subscriptions.Head()) SubscriptionFree(record);
    if (!--s_liveFrames) RegistryUnregisterAll();
}

// ---- Sending ----

int32_t FrameMsgSend(CFrame* frame, unsigned msgId, uintptr_t msg, void* result) {
    // Creation and destruction are delivered class by class by the chain functions, not to the
    // topmost class alone as here.
    if (msgId == FRAME_MSG_CREATE) ASSERT_TEXT("msgId != FRAME_MSG_CREATE");
    if (msgId == FRAME_MSG_DESTROY) ASSERT_TEXT("msgId != FRAME_MSG_DESTROY");
    TArray<FrameClassEntry>& classes = frame->msg.m_classes;
    // Only the topmost class that has a procedure and is dispatchable gets the message; lower ones
    // see it if that procedure calls FrameCallBaseProc. With classes 0 to 2 and class 2 not yet
    // created, class 1 is called with reserved 1.
    for (unsigned i = classes.Count(); i > 0; --i) {
        const FrameClassEntry& entry = classes[i - 1];
        if (entry.proc && (entry.flags & CLASS_FLAG_DISPATCHABLE))
            return CallClass(frame, i - 1, msgId, i - 1, msg, result);
    }
    return 0;
}

int32_t FrameSendMsg(uint32_t frameId, unsigned msgId, uintptr_t msg, void* result) {
    CFrame* frame = FrameArg(frameId);
    if (msgId < FRAME_MSG_EX) ASSERT_TEXT("msgId >= FRAME_MSG_EX");
    return FrameMsgSend(frame, msgId, msg, result);
}

int32_t FrameSendTextMsg(uint32_t frameId, unsigned msgId, const wchar* text, uint32_t value,
                         const MathRect& rect, uint32_t a, uint32_t b, uint32_t c, void* data, void* out) {
    CFrame* frame = FrameArg(frameId);
    if (msgId < FRAME_MSG_EX) ASSERT_TEXT("msgId >= FRAME_MSG_EX");
    if (!text) ASSERT_TEXT("text");
    // Lives on the stack for the length of the send, so a receiver must not keep its address. The
    // out pointer travels inside the record, and the result argument stays null.
    FrameTextMsg record = {text, value, rect, a, b, c, data, out};
    return FrameMsgSend(frame, msgId, (uintptr_t)&record, nullptr);
}

int32_t FrameCallBaseProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    ASSERT(hdr);
    // The calling procedure may have destroyed its own frame, so the id is checked again before
    // the frame is touched. Create and destroy are not passed down because the chain functions
    // already call each class for them.
    if (!FrameValidate(hdr->frameId) || hdr->msgId == FRAME_MSG_CREATE || hdr->msgId == FRAME_MSG_DESTROY)
        return 0;
    CFrame* frame = s_ids[hdr->frameId];
    if (hdr->reserved >= frame->msg.m_classes.Count())
        ASSERT_TEXT("hdr.reserved < frame->msg.m_classes.Count()");
    // Searches below the caller's own index. With reserved 2 and an empty slot 1, class 0 is
    // called with reserved 0, and its own base call then finds nothing and returns 0.
    for (unsigned i = hdr->reserved; i > 0; --i) {
        const FrameClassEntry& entry = frame->msg.m_classes[i - 1];
        if (!entry.proc) continue;
        // Works on a copy, so the caller's header still describes its own class when the base
        // returns.
        FrameMsgHdr base = *hdr;
        base.param = &frame->msg.m_classes[i - 1].param;
        base.classFlags = entry.flags;
        base.reserved = i - 1;
        return entry.proc(&base, msg, result);
    }
    return 0;
}

// ---- Building and destroying chains ----

void FrameMsgBuildChain(CFrame* frame, FrameProc proc, uintptr_t createParam) {
    // First asks each procedure for its base, from the most derived class down, then reverses the
    // result so that index 0 is the root class, and last sends FRAME_MSG_CREATE from the root up.
    TArray<FrameClassEntry>& classes = frame->msg.m_classes;
    TArray<uintptr_t> params;
    const uint32_t parentId = FrameParent(frame) ? FrameParent(frame)->msg.m_frameId : 0;
    uint32_t flags = 0;
    while (proc) {
        RegistryAdd(proc);
        classes.Add({proc, 0, flags});
        params.Add(createParam);
        // The preset values are what a class gets by staying silent: no base, which ends the loop,
        // no base flags, and its own createParam passed on. The style is handed over by address,
        // so a class can change it before the frame's parts attach.
        FrameClassCreate record = {parentId, &frame->style, createParam, nullptr, 0, createParam};
        FrameMsgHdr hdr = {};
        hdr.msgId = FRAME_MSG_CLASS_CREATE;
        proc(&hdr, (uintptr_t)&record, nullptr);
        if (record.baseFlags & CLASS_FLAG_DISPATCHABLE) ASSERT_TEXT("!(baseFlags & CLASS_FLAG_DISPATCHABLE)");
        // A class that names itself as its base would keep this loop running forever.
        if (record.baseProc == proc) ASSERT_TEXT("baseProc != proc");
        // The flags a class asks for its base are stored with the next entry; the most derived
        // class starts with 0.
        flags = record.baseFlags;
        proc = record.baseProc;
        createParam = record.baseCreateParam;
    }

    const unsigned count = classes.Count();
    // Params are swapped in step with classes so that equal indices still belong together. A chain
    // collected as A, B, C needs one swap, of 0 and 2, and becomes C, B, A; the middle stays.
    for (unsigned i = 0; i < count / 2; ++i) {
        const FrameClassEntry entry = classes[i];
        classes[i] = classes[count - 1 - i];
        classes[count - 1 - i] = entry;
        const uintptr_t param = params[i];
        params[i] = params[count - 1 - i];
        params[count - 1 - i] = param;
    }

    // The parts attach after the style is settled and before any class is created. No class is
    // dispatchable yet, so a message sent to the frame meanwhile returns 0.
    FrameContentAttach(frame);
    FrameGamepadAttach(frame);
    FrameKeyAttach(frame);
    FrameMouseAttach(frame);
    FrameRectAttached(frame);
    FrameTreeAttach(frame);
    // The creation styles go straight into the word: no part is told, as nothing was shown yet.
    if (frame->style & FRAME_STYLE_HIDDEN) frame->state |= FRAME_STATE_HIDDEN;
    if (frame->style & FRAME_STYLE_DISABLED) frame->state |= FRAME_STATE_DISABLED;

    // Only the classes the chain was built with: one a class adds on top while it is created gets its
    // FRAME_MSG_CREATE from FrameAddClass.
    for (unsigned i = 0; i < count; ++i) {
        const uint32_t flagsBefore = classes[i].flags;
        // Set before the call, so messages the class sends to its own frame during creation
        // already reach it, while classes above it stay out of reach. The header still shows the
        // earlier flags.
        classes[i].flags |= CLASS_FLAG_DISPATCHABLE;
        uintptr_t param = params[i];
        const FrameMsgHdr hdr = {frame->msg.m_frameId, FRAME_MSG_CREATE, &classes[i].param,
                                 frame->style,         flagsBefore,      0};
        classes[i].proc(&hdr, (uintptr_t)&param, nullptr);
    }
}

// Runs from the top class to the root, the reverse of creation, so a derived class goes while its
// bases still work.
void FrameMsgDestroyChain(CFrame* frame) {
    TArray<FrameClassEntry>& classes = frame->msg.m_classes;
    for (unsigned i = classes.Count(); i > 0; --i) {
        if (!classes[i - 1].proc) continue;
        CallClass(frame, i - 1, FRAME_MSG_DESTROY, 0, 0, nullptr);
        // Cleared only after the call: the class can still receive messages during its own
        // destruction, and later ones go to the classes below it.
        classes[i - 1].flags &= ~CLASS_FLAG_DISPATCHABLE;
    }
    classes.Clear();
}

// ---- Changing chains ----

int32_t FrameSetClass(uint32_t frameId, unsigned index, FrameProc proc, uint32_t flags) {
    CFrame* frame = FrameArg(frameId);
    TArray<FrameClassEntry>& classes = frame->msg.m_classes;
    if (index >= classes.Count()) ASSERT_TEXT("index < m_classes.Count()");
    // Checked before the old procedure gets FRAME_MSG_DESTROY, so a class that still stores a
    // value in its slot cannot be replaced.
    if (classes[index].param) ASSERT_TEXT("!m_classes[index].param");
    if (classes[index].proc) CallClass(frame, index, FRAME_MSG_DESTROY, index, 0, nullptr);
    classes[index].proc = proc;
    classes[index].flags = flags | CLASS_FLAG_DISPATCHABLE;
    // A null procedure leaves an empty slot, which sending and base calls skip, and the indices of
    // the other classes do not shift.
    if (!proc) return 0;
    RegistryAdd(proc);
    uintptr_t param = 0;
    return CallClass(frame, index, FRAME_MSG_CREATE, index, (uintptr_t)&param, nullptr);
}

unsigned FrameAddClass(uint32_t frameId, FrameProc proc, uint32_t flags) {
    CFrame* frame = FrameArg(frameId);
    // Adds an empty slot first, so FrameSetClass finds a valid index and no old procedure to
    // destroy. The new class is on top and gets messages before the others.
    const unsigned index = frame->msg.m_classes.Add({nullptr, 0, 0});
    FrameSetClass(frameId, index, proc, flags);
    return index;
}

void FrameRemoveClass(uint32_t frameId, unsigned index) {
    CFrame* frame = FrameArg(frameId);
    TArray<FrameClassEntry>& classes = frame->msg.m_classes;
    if (!classes.Count()) ASSERT_TEXT("m_classes.Count()");
    // Only the top class can go, which keeps the indices of the rest valid: with three classes,
    // index must be 2.
    if (index != classes.Count() - 1) ASSERT_TEXT("index == m_classes.Count() - 1");
    classes.Trim(index);
}

void FrameSetClassFlags(uint32_t frameId, FrameProc proc, uint32_t set, uint32_t clear) {
    CFrame* frame = FrameArg(frameId);
    if (!proc) ASSERT_TEXT("subclassFrameProc");
    // The dispatchable bit follows creation and destruction of the class, so callers may neither
    // set nor clear it.
    if (set & CLASS_FLAG_DISPATCHABLE) ASSERT_TEXT("!(set & CLASS_FLAG_DISPATCHABLE)");
    if (clear & CLASS_FLAG_DISPATCHABLE) ASSERT_TEXT("!(clear & CLASS_FLAG_DISPATCHABLE)");
    TArray<FrameClassEntry>& classes = frame->msg.m_classes;
    for (unsigned i = 0; i < classes.Count(); ++i)
        if (classes[i].proc == proc) classes[i].flags = set | (classes[i].flags & ~clear);
}

unsigned FrameHasClass(uint32_t frameId, FrameProc proc) {
    CFrame* frame = FrameArg(frameId);
    const TArray<FrameClassEntry>& classes = frame->msg.m_classes;
    for (unsigned i = 0; i < classes.Count(); ++i)
        if (classes[i].proc == proc) return 1;
    return 0;
}

uint32_t FrameGetChildCode(uint32_t frameId) {
    return FrameArg(frameId)->msg.m_childCode;
}

// ---- Notifications ----

int32_t FrameMsgNotify(CFrame* child, unsigned notifyId, uintptr_t wparam, uintptr_t lparam) {
    CFrame* parent = FrameParent(child);
    if (!parent) return 0;
    // Copied before the send, as the child may be destroyed by its own handler and must not be
    // read afterwards.
    const uint32_t childId = child->msg.m_frameId;
    FrameNotifyRecord record = {childId, child->msg.m_childCode, notifyId, wparam, lparam};
    uint32_t stop = 0;
    // The child's own classes see the notification first and can keep it from the parent by
    // writing a nonzero value to stop.
    FrameMsgSend(child, FRAME_MSG_NOTIFY_SELF, (uintptr_t)&record, &stop);
    // A live child keeps its parent alive: children always go first.
    if (!FrameValidate(childId) || stop) return 0;
    return FrameMsgSend(parent, FRAME_MSG_NOTIFY, (uintptr_t)&record, nullptr);
}

int32_t FrameNotify(uint32_t childId, unsigned notifyId, uintptr_t wparam, uintptr_t lparam) {
    CFrame* child = FrameArg(childId, "childId");
    if (notifyId < FRAME_NOTIFY_EX) ASSERT_TEXT("notifyId >= FRAME_NOTIFY_EX");
    return FrameMsgNotify(child, notifyId, wparam, lparam);
}

// ---- Subscriptions and broadcasts ----

void FrameSubscribeMsg(uint32_t frameId, unsigned msgId) {
    CFrame* frame = FrameArg(frameId);
    // A second record would deliver each broadcast to the frame twice.
    if (SubscriptionFind(frame->msg, msgId)) return;
    FrameMsgNode* node = NodeFindOrAdd(msgId);
    FrameSubscription* record = new (s_subscriptionPool.New()) FrameSubscription;
    record->subscriber = &frame->msg;
    record->msgId = msgId;
    // Joining at the tail means subscribers are served in the order they subscribed.
    node->list.LinkTail(record);
    frame->msg.m_subscriptions.LinkTail(record);
}

void FrameUnsubscribeMsg(uint32_t frameId, unsigned msgId) {
    CFrame* frame = FrameArg(frameId);
    if (FrameSubscription* record = SubscriptionFind(frame->msg, msgId)) SubscriptionFree(record);
}

void FrameMsgBroadcast(unsigned msgId, uintptr_t msg, void* result) {
    FrameMsgNode* node = NodeFind(msgId);
    // Why: a message whose last subscriber went away keeps its node with an empty list, which cannot be
    // spliced.
    if (!node || node->list.Empty()) return;
    // The subscribers wait in a list of their own and go back one by one as they are served: one that
    // unsubscribes or goes away meanwhile leaves that list, one that subscribes meanwhile joins the other.
    TList<FrameSubscription> waiting(SUBSCRIPTION_MSG_LINK);
    waiting.Splice(node->list, nullptr, nullptr, LIST_LINK_BEFORE, nullptr);
    // Takes the head afresh each time instead of remembering a next record, which a handler might
    // have freed. If A's handler unsubscribes B, B is gone from the waiting list and the loop
    // moves past it.
    while (FrameSubscription* record = waiting.Head()) {
        // Moved back before the send, because the record may no longer exist after it.
        node->list.LinkTail(record);
        if (record->msgId != node->msgId) ASSERT_TEXT("node->id == GetValue()");
        if (msgId == FRAME_MSG_CREATE || msgId == FRAME_MSG_DESTROY)
            ASSERT_TEXT("msgId != FRAME_MSG_CREATE && msgId != FRAME_MSG_DESTROY");
        // All subscribers get the same result pointer, and their return values are dropped.
        FrameMsgSend(FrameOf(record->subscriber), msgId, msg, result);
    }
}

void FrameBroadcastMsg(unsigned msgId, uintptr_t msg, void* result) {
    if (msgId < FRAME_MSG_EX) ASSERT_TEXT("msgId >= FRAME_MSG_EX");
    FrameMsgBroadcast(msgId, msg, result);
}

void FrameMsgShutdown() {
    while (FrameMsgNode* node = s_msgTable.Head()) {
        // Every subscription must be gone by now, which holds once all frames have been removed.
        // The nodes stay behind with empty lists and are deleted here.
        if (node->list.Head()) ASSERT_TEXT("!m_list.Head()");
        s_msgTable.Unlink(node);
        delete node;
    }
    s_msgTable.Destroy();
    s_subscriptionPool.Clear();
}
