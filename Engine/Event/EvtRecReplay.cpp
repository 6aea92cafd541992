// EvtRecReplay.cpp: the replay inside a pass, one recorded frame at a time and paced to real time, and the
// signals that hold it until the asynchronous completion it recorded has really happened.
#include "Engine/Event/EventLocal.h"

#include "Base/Os/Win32/Exe/ExeClock.h"

#include <cstring>

namespace {

enum EReplayStep { REPLAY_GO_ON, REPLAY_STOP };

// A recorded time step that would carry the simulated clock ahead of the real time since the context
// began waits for a later pass.
bool RunsAhead(const EventContext* context, const EvtQueueRecord& record) {
    if (context->Has(EVT_FLAG_UNPACED)) return false;
    uint32_t elapsed;
    memcpy(&elapsed, record.data, sizeof(elapsed));
    const uint32_t simulated = context->clock - context->clockStart + elapsed;
    const uint32_t real = context->now - context->created;
    return (int32_t)(simulated - real) > 0;
}

// The replay reached a recorded signal: it goes on when the signal has arrived in this run.
bool SignalArrived(EventContext* context, const EvtQueueRecord& record) {
    uint32_t signalId;
    memcpy(&signalId, record.data, sizeof(signalId));
    CPlatCritSectScope scope(context->replayLock);
    context->awaitedSignal = signalId;
    if (!context->signals.FindSorted(signalId, nullptr)) return false;
    context->awaitedSignal = 0;
    return true;
}

EReplayStep ReplayOne(EventContext* context, CEvtQueueReader& reader, const EvtQueueRecord& record) {
    switch (record.id) {
    case EVENT_QUIT:
    case 25:
    case 40:
        return REPLAY_GO_ON; // the queue closed behind a quit; the others were never raised
    case EVENT_SIGNAL:
        if (!SignalArrived(context, record)) {
            reader.Unread(record);
            return REPLAY_STOP;
        }
        break;
    case EVENT_TIME_STEP:
        context->flags.fetch_and(~EVT_FLAG_REPLAY_WAITING, std::memory_order_relaxed);
        if (RunsAhead(context, record)) {
            context->Set(EVT_FLAG_REPLAY_WAITING);
            reader.Unread(record);
            return REPLAY_STOP;
        }
        break;
    case EVENT_RENDER:
        // Live events that arrived meanwhile are handled before the recorded frame.
        EvtProcessPostQueue(context);
        if (context->Has(EVT_FLAG_QUITTING)) {
            reader.Unread(record);
            return REPLAY_STOP;
        }
        EvtHandleRecord(context, record, EVENT_MODE_REPLAYED);
        return REPLAY_STOP; // one recorded frame per pass
    default:
        break;
    }
    EvtHandleRecord(context, record, EVENT_MODE_REPLAYED);
    return REPLAY_GO_ON;
}

} // namespace

void EvtReplay(EventContext* context) {
    {
        CEvtQueueReader reader(context->streamQueue);
        EvtQueueRecord record;
        while (reader.Next(&record))
            if (ReplayOne(context, reader, record) == REPLAY_STOP) break;
    }
    if (context->reader && !EvtReaderFill(context->reader, context->streamQueue.QueuedBytes()))
        EvtReplayDeleteReader(context);
}

void EvtReplaySignal(EventContext* context, uint32_t signalId) {
    bool awaited;
    {
        CPlatCritSectScope scope(context->replayLock);
        unsigned index;
        if (!context->signals.FindSorted(signalId, &index)) context->signals.Insert(signalId, index);
        awaited = signalId == context->awaitedSignal;
    }
    if (awaited) EventContextWake(context, ExeGetMs());
}

void EvtReplayDeleteReader(EventContext* context) {
    EvtReaderDestroy(context->reader);
    context->reader = nullptr;
}

void EventSignal(EventContext* context, uint32_t signalId) {
    if (!context) ASSERT_TEXT("context");
    if (context->Has(EVT_FLAG_PLAYBACK)) {
        EvtReplaySignal(context, signalId);
        return;
    }
    // A live context records the signal in its place among the events; a closed queue needs none.
    context->postQueue.Push(EVENT_SIGNAL, sizeof(signalId), &signalId, 0, nullptr);
}

void EventSetPlaybackUnpaced() {
    EvtActive()->Set(EVT_FLAG_UNPACED);
}
