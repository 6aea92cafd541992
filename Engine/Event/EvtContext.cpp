// EvtContext.cpp: event contexts: their property-context slot, creation and end, the quit protocol, waking,
// the frame-rate limit and the process-wide state the scheduler shares.
#include "Engine/Event/EventLocal.h"

#include "Base/Os/Win32/Exe/ExeClock.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"
#include "Platform/Clock/PlatClock.h"
#include "Platform/Kernel/PlatThread.h"

#include <cstring>

constinit CPlatCritSect s_eventLock;
constinit TPriQ<EvtSchedNode> s_schedQueue(offsetof(EvtSchedNode, priority));
constinit std::atomic<uint32_t> s_sequence{0};
constinit std::atomic<bool> s_quit{false};
constinit std::atomic<uint64_t> s_framePeriodUs{0};

namespace {

uint64_t CounterUs() {
    const uint64_t counter = PlatClockCounter();
    const uint64_t frequency = PlatClockCounterFrequency();
    // Why: split, so that counter x 1,000,000 cannot overflow 64 bits.
    return counter / frequency * 1000000u + counter % frequency * 1000000u / frequency;
}

constexpr EvtHooks REAL_HOOKS = {ExeIdleProcAdd, ExeIdleProcRemove, ExeQuit, PlatThreadSleepUs, CounterUs};

// Guarded by s_eventLock.
unsigned s_contextCount = 0;

std::atomic<FEventEndCallback> s_endCallback{nullptr};

uint32_t NextSequence() {
    return s_sequence.fetch_add(1, std::memory_order_relaxed);
}

// Moves a node to a new due time, in the queue or out of it. Under the event lock.
void SetDue(EvtSchedNode* node, uint32_t due) {
    if (node->priority.IsLinked()) {
        s_schedQueue.SetPriority(node, due);
    } else {
        node->priority.Set(due);
    }
}

// Makes every queued context due at tick, keeping their sequence numbers. Under the event lock.
void MakeAllDue(uint32_t tick) {
    TArray<EvtSchedNode*> nodes;
    for (unsigned i = 0; i < s_schedQueue.Count(); ++i) nodes.Add(s_schedQueue[i]);
    for (unsigned i = 0; i < nodes.Count(); ++i) SetDue(nodes[i], tick);
}

void* CreateSlot() {
    {
        CPlatCritSectScope scope(s_eventLock);
        if (s_contextCount++ == 0) {
            TimeUseContextClocks();
            s_hooks.idleAdd(EventScheduler);
        }
    }
    EvtInstallCrashFilter();
    EventContext* context = new EventContext;
    context->sched.context = context;
    context->frameStartUs = s_hooks.counterUs();
    return context;
}

void DestroySlot(void* object) {
    EventContext* context = static_cast<EventContext*>(object);
    if (context->Has(EVT_FLAG_INTERACTIVE)) {
        if (FEventEndCallback callback = s_endCallback.exchange(nullptr)) callback();
        CPlatCritSectScope scope(s_eventLock);
        // The first interactive context to end takes every other one with it.
        if (!s_quit.load()) {
            s_quit.store(true);
            MakeAllDue(context->now);
        }
    }
    EvtCrashForget(context);
    EvtReplayDeleteReader(context);
    EvtRecordFree(context);
    {
        CPlatCritSectScope scope(s_eventLock);
        if (context->sched.priority.IsLinked()) s_schedQueue.Remove(context->sched.priority.Position());
    }
    EvtTimerFreeAll(context);
    EvtFreeHandlers(context);
    delete context;

    CPlatCritSectScope scope(s_eventLock);
    if (!s_contextCount) ASSERT_TEXT("s_contextCount");
    if (--s_contextCount == 0) {
        s_hooks.idleRemove(EventScheduler);
        TimeUseSystemClock();
        s_hooks.quit();
    }
}

[[maybe_unused]] const unsigned s_slot =
    (PropRegisterCreate(PROP_SLOT_EVENT, CreateSlot), PropRegisterDestroy(PROP_SLOT_EVENT, DestroySlot));

// What both creators share; returns the new context, not yet scheduled.
EventContext* CreateCore(uint32_t flags, FEventHandler createHandler, unsigned createBytes,
                         const void* createData, EventPlaybackFile* reader, const wchar* recordFilename) {
    PropContext* property =
        PropContextCreate((flags & EVT_FLAG_INTERACTIVE) ? (unsigned)PROP_FLAG_INTERACTIVE : 0u);
    if (!property) ASSERT_TEXT("property");
    PropContext* previous = PropContextGet();
    PropContextSet(property);
    EventContext* context = static_cast<EventContext*>(PropGetSlot(PROP_SLOT_EVENT));
    if (!context) ASSERT_TEXT("context");

    context->flags.store(flags);
    context->property = property;
    context->now = context->created = ExeGetMs();
    context->postQueue.SetDefaultSource(!(flags & EVT_FLAG_PLAYBACK));
    context->sched.priority.Set(context->now);
    context->sched.sequence = NextSequence();
    if (recordFilename && recordFilename[0]) {
        // Why: a name cut to fit would record to another file than the one asked for.
        if (StrLen(recordFilename) >= EVT_FILENAME_CHARS) {
            LogMsg(LOG_ERROR,
                   "EventContextCreate: the record file name is longer than %u characters; the "
                   "session is not recorded",
                   EVT_FILENAME_CHARS - 1);
        } else {
            StrCopy(context->recordFilename, recordFilename, EVT_FILENAME_CHARS);
            EvtRecordStart(context, EVT_RECORD_LIMIT);
        }
    }
    if (reader) {
        if (EvtReaderAttach(reader, context))
            context->reader = reader;
        else
            EvtReaderDestroy(reader); // the context ends at its first pass, as after an empty recording
    }

    EventRegisterHandler(EVENT_START, createHandler, 0);
    if (!(flags & EVT_FLAG_PLAYBACK)) {
        EventStartHead head;
        head.startTime = ExeGetFileTime();
        head.tick = context->now;
        head.createBytes = createBytes;
        const EEvtPush pushed =
            context->postQueue.Push(EVENT_START, sizeof(head), &head, createBytes, createData);
        if (pushed != EVT_PUSH_DONE) ASSERT_TEXT("the start event is queued");
    }
    PropContextSet(previous);
    return context;
}

} // namespace

constinit EvtHooks s_hooks = REAL_HOOKS;

EventContext* EvtActive() {
    EventContext* context = static_cast<EventContext*>(PropGetSlot(PROP_SLOT_EVENT));
    if (!context) ASSERT_TEXT("context");
    return context;
}

int64_t EvtRemainingUs(const EventContext* context, uint64_t periodUs) {
    return (int64_t)periodUs - (int64_t)(s_hooks.counterUs() - context->frameStartUs);
}

void EventContextCreate(FEventHandler createHandler, unsigned createBytes, const void* createData,
                        const wchar* recordFilename) {
    if (PropContextGet()) ASSERT_TEXT("!PropContextGet()");
    if (!createHandler) ASSERT_TEXT("createHandler");
    ASSERT(!createBytes || createData);
    // The start event carries the create data in one record.
    ASSERT(createBytes <= EVENT_MAX_RECORD_BYTES - sizeof(EventStartHead));

    EventContext* context =
        CreateCore(EVT_FLAG_INTERACTIVE, createHandler, createBytes, createData, nullptr, recordFilename);
    {
        CPlatCritSectScope scope(s_eventLock);
        if (!s_quit.load()) {
            s_schedQueue.Add(&context->sched);
            return;
        }
    }
    // Why: a context made while the program quits would never run and never end, and shut-down waits for
    // the last context; it ends at once instead.
    LogMsg(LOG_DEBUG, "EventContextCreate: the program is quitting; the new context ends without running");
    EventContextDestroy(context);
}

unsigned EventContextCreatePlayback(FEventHandler createHandler, const wchar* recordFilename) {
    if (!PropIsDefault()) ASSERT_TEXT("PropIsDefault()");
    if (!createHandler) ASSERT_TEXT("createHandler");
    if (!recordFilename) ASSERT_TEXT("recordFilename");
    return EvtContextCreatePlayback(createHandler, EvtReaderCreateFile(recordFilename));
}

unsigned EvtContextCreatePlayback(FEventHandler createHandler, EventPlaybackFile* reader) {
    if (!createHandler) ASSERT_TEXT("createHandler");
    EventContext* context = CreateCore(EVT_FLAG_INTERACTIVE | EVT_FLAG_PLAYBACK | EVT_FLAG_QUIT_AT_END,
                                       createHandler, 0, nullptr, reader, nullptr);
    const unsigned attached = context->reader ? 1 : 0;
    {
        CPlatCritSectScope scope(s_eventLock);
        if (!s_quit.load()) {
            s_schedQueue.Add(&context->sched);
            return attached;
        }
    }
    EventContextDestroy(context);
    return attached;
}

void EventContextDestroy(EventContext* context) {
    if (!context) ASSERT_TEXT("context");
    if (context->Has(EVT_FLAG_INTERACTIVE) && context->recordFilename[0]) EvtRecordSave(context);
    PropContextDestroy(context->property);
}

EventContext* EventContextGetActive() {
    if (!PropContextGet()) ASSERT_TEXT("PropContextGet()");
    return static_cast<EventContext*>(PropGetSlot(PROP_SLOT_EVENT));
}

unsigned EventIsPlayback() {
    return EvtActive()->Has(EVT_FLAG_PLAYBACK) ? 1 : 0;
}

void EventPostQuit() {
    PropContext* current = PropContextGet();
    if (current && current != PropContextNone()) {
        // A replay ends only through its own recorded quit or the end of its recording.
        const EventContext* context = static_cast<EventContext*>(PropGetSlot(PROP_SLOT_EVENT));
        if (context && context->Has(EVT_FLAG_PLAYBACK)) return;
    }
    CPlatCritSectScope scope(s_eventLock);
    s_quit.store(true);
    MakeAllDue(ExeGetMs());
    if (!s_contextCount) s_hooks.quit();
}

bool EventQuitRequested() {
    return s_quit.load();
}

void EventContextQuit() {
    EventContext* context = EvtActive();
    context->postQueue.Push(EVENT_QUIT, 0, nullptr, 0, nullptr);
    CPlatCritSectScope scope(s_eventLock);
    SetDue(&context->sched, context->now);
}

void EventContextWake(EventContext* context, uint32_t tickMs) {
    if (!context) ASSERT_TEXT("context");
    CPlatCritSectScope scope(s_eventLock);
    EvtSchedNode* node = &context->sched;
    if ((int32_t)(tickMs - node->priority.Get()) > 0) return;
    node->sequence = NextSequence();
    SetDue(node, tickMs);
}

void EventSetFrameRateLimit(unsigned framesPerSecond) {
    s_framePeriodUs.store(framesPerSecond ? 1000000u / framesPerSecond : 0, std::memory_order_relaxed);
}

void EventSetMapId(uint32_t mapId) {
    EvtActive()->mapId = mapId;
}

void EventSetEndCallback(FEventEndCallback callback) {
    s_endCallback.store(callback);
}

void EventCaptureMouse(unsigned button) {
    if (EvtActive()->Has(EVT_FLAG_PLAYBACK)) return;
    EvtOsCaptureMouse(button);
}

void EvtTestSetHooks(const EvtHooks* hooks) {
    CPlatCritSectScope scope(s_eventLock);
    if (s_contextCount) ASSERT_TEXT("!s_contextCount");
    s_hooks = hooks ? *hooks : REAL_HOOKS;
}

namespace {
void WindowlessIdle(FExeIdleProc) {}
void WindowlessQuit() {}
void WindowlessSleep(unsigned) {}
uint64_t WindowlessCounter() {
    return 1000000;
}
} // namespace

// Why: a context driven by hand must not join the pool's idle procedures, end the process or nap, and a
// counter that never moves keeps its passes the same from run to run.
const EvtHooks* EvtTestWindowlessHooks() {
    static constexpr EvtHooks hooks = {WindowlessIdle, WindowlessIdle, WindowlessQuit, WindowlessSleep,
                                       WindowlessCounter};
    return &hooks;
}

void EvtTestReset() {
    CPlatCritSectScope scope(s_eventLock);
    if (s_contextCount) ASSERT_TEXT("!s_contextCount");
    s_quit.store(false);
    EventSetFrameRateLimit(0);
    s_endCallback.store(nullptr);
}

unsigned EvtTestContextCount() {
    CPlatCritSectScope scope(s_eventLock);
    return s_contextCount;
}
