// EvtDispatch.cpp: handler lists and dispatch, posting from any thread, and the handling of the records a
// pass takes from its queue.
#include "Engine/Event/EventLocal.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Time.h"

#include <cstring>

namespace {

void CheckRegistration(unsigned id, FEventHandler handler) {
    if (id >= EVENTS) ASSERT_TEXT("id < EVENTS");
    if (id == EVENT_TIMER) ASSERT_TEXT("id != EVENT_TIMER");
    if (!handler) ASSERT_TEXT("handler");
}

// Starts the simulated clock from a start record; false (logged) when the record cannot start it.
bool StartClock(EventContext* context, const EvtQueueRecord& record) {
    // Why: a start record may come from a recording on disk; one that is repeated, short, has no time or
    // claims more create data than it holds is refused instead of asserting in the clock or reading past it.
    if (context->Has(EVT_FLAG_STARTED)) {
        LogMsg(LOG_ERROR, "EvtHandleRecord: a second start event; ignored");
        return false;
    }
    EventStartHead head;
    if (record.bytes < sizeof(head)) {
        LogMsg(LOG_ERROR, "EvtHandleRecord: a start event of %u bytes is shorter than its head; ignored",
               record.bytes);
        return false;
    }
    memcpy(&head, record.data, sizeof(head));
    if (!head.startTime || record.bytes - sizeof(head) < head.createBytes) {
        LogMsg(LOG_ERROR, "EvtHandleRecord: a start event without a time or with %u bytes of %u; ignored",
               record.bytes - (unsigned)sizeof(head), head.createBytes);
        return false;
    }
    TimeSetRealTime(head.startTime, head.tick);
    context->Set(EVT_FLAG_STARTED);
    context->clock = context->clockStart = head.tick;
    return true;
}

} // namespace

void EventRegisterHandler(unsigned id, FEventHandler handler, int32_t priority) {
    EventContext* context = EvtActive();
    CheckRegistration(id, handler);
    EvtHandlerList& list = context->handlers[id];
    EvtHandlerNode* node = new EvtHandlerNode;
    node->handler = handler;
    node->priority = priority;
    node->cursor = 0;
    // Before the first handler of a lower priority: equal priorities keep the order of registration.
    EvtHandlerNode* before = list.Head();
    while (before && (before->cursor || before->priority >= priority)) before = list.Next(before);
    list.Link(node, LIST_LINK_BEFORE, before);
}

void EventUnregisterHandler(unsigned id, FEventHandler handler) {
    EventContext* context = EvtActive();
    CheckRegistration(id, handler);
    EvtHandlerList& list = context->handlers[id];
    for (EvtHandlerNode* node = list.Head(); node; node = list.Next(node)) {
        if (node->cursor || node->handler != handler) continue;
        delete node; // its link leaves the list
        return;
    }
}

void EvtFreeHandlers(EventContext* context) {
    for (EvtHandlerList& list : context->handlers)
        while (EvtHandlerNode* node = list.Head()) delete node;
}

void EvtDispatch(EventContext* context, uint32_t mode, unsigned id, unsigned bytes, const void* data,
                 void* out) {
    if (id >= EVENTS) ASSERT_TEXT("id < arrsize(m_handler)");
    EvtHandlerList& list = context->handlers[id];
    if (list.Empty()) return;

    uint32_t handled = 0;
    const EventHdr hdr = {mode, id, bytes, &handled, out};
    // The cursor walks the list ahead of each call, so that a handler may unregister itself or any other,
    // register new ones (those behind the cursor run in this dispatch) and dispatch other events.
    EvtHandlerNode cursor;
    cursor.handler = nullptr;
    cursor.priority = 0;
    cursor.cursor = 1;
    list.LinkHead(&cursor);
    while (EvtHandlerNode* node = list.Next(&cursor)) {
        list.Link(&cursor, LIST_LINK_AFTER, node);
        if (node->cursor) continue; // another dispatch's
        node->handler(&hdr, data);
        if (handled) break;
    }
    list.Unlink(&cursor);
}

uint32_t EvtPassMode(const EventContext* context) {
    return context->Has(EVT_FLAG_PLAYBACK) ? 0 : EVENT_MODE_LIVE_SOURCE;
}

void EvtHandleRecord(EventContext* context, const EvtQueueRecord& record, uint32_t mode) {
    EvtOsUpdateState(record.id, record.bytes, record.data);
    void* out = nullptr;
    switch (record.id) {
    case EVENT_TIME_STEP: {
        uint32_t elapsed;
        memcpy(&elapsed, record.data, sizeof(elapsed));
        context->clock = TimeAdvance(elapsed);
        break;
    }
    case EVENT_RENDER:
        EvtTimerRun(context, context->clock);
        context->renderResult = 0;
        out = &context->renderResult;
        break;
    case EVENT_START:
        if (!StartClock(context, record)) return;
        break;
    case EVENT_QUIT:
        context->Set(EVT_FLAG_QUITTING);
        break;
    case EVENT_RENDER_RESULT:
        if (memcmp(record.data, &context->renderResult, sizeof(context->renderResult))) {
            uint64_t results[2];
            memcpy(&results[0], record.data, sizeof(results[0]));
            results[1] = context->renderResult;
            EvtDispatch(context, 0, EVENT_PLAYBACK_DIVERGED, sizeof(results), results, nullptr);
        }
        break;
    default:
        break;
    }
    EvtRecord(context, record.id, record.bytes, record.data, record.source);
    if (record.id < EVENTS)
        EvtDispatch(context, mode | (record.source ? EVENT_MODE_LIVE_SOURCE : 0), record.id, record.bytes,
                    record.data, out);
}

void EvtProcessPostQueue(EventContext* context) {
    // Records posted by the handlers go into new buffers and wait for the next pass.
    CEvtQueueReader reader(context->postQueue);
    EvtQueueRecord record;
    while (reader.Next(&record)) {
        EvtHandleRecord(context, record, 0);
        EvtSecretWipe(record.id, record.bytes, record.data);
    }
}

unsigned EventPost(EventContext* context, uint32_t source, uint32_t type, const void* data, unsigned bytes) {
    if (!context) ASSERT_TEXT("context");
    ASSERT(!bytes || data);
    // A replay's recording already holds the records that only repeat recorded data.
    if (context->Has(EVT_FLAG_PLAYBACK) && !source) return 1;
    const EEvtPush pushed = context->postQueue.Post(source, type, data, bytes);
    switch (pushed) {
    case EVT_PUSH_DONE:
        return 1;
    case EVT_PUSH_CLOSED:
        return 0;
    case EVT_PUSH_TOO_BIG:
        LogMsg(LOG_ERROR,
               "EventPost: a record of %u bytes (type %u) is over the %u one record holds; refused", bytes,
               type, EVENT_MAX_POST_BYTES);
        return 0;
    }
    ASSERT_NO_CASE(pushed);
}

bool EventPostRead(const EventHdr* hdr, const void* data, EventPostHead* head, const uint8_t** body) {
    ASSERT(head);
    if (!hdr || !data || hdr->bytes < sizeof(EventPostHead)) return false;
    memcpy(head, data, sizeof(*head));
    // Why: the head's count comes with the record; what is read after it must not pass the record's end.
    const unsigned available = hdr->bytes - (unsigned)sizeof(EventPostHead);
    if (head->bytes > available) head->bytes = available;
    if (body) *body = (const uint8_t*)data + sizeof(EventPostHead);
    return true;
}
