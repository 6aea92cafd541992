// EvtRec.cpp: where recording and replay join the pass, and signals of asynchronous completions. The file
// recorder and the playback reader plug in here; until they do, nothing is recorded or replayed.
#include "Engine/Event/EventLocal.h"

namespace {

FEvtRecordObserver s_recordObserver = nullptr;

} // namespace

void EvtRecord(EventContext* context, unsigned id, unsigned bytes, const void* data, bool source) {
    if (s_recordObserver) s_recordObserver(context, id, bytes, data, source);
}

bool EvtRecordSave(EventContext*) {
    return false;
}

void EvtReplay(EventContext*) {}

void EvtReplaySignal(EventContext*, uint32_t) {}

void EvtReplayDeleteReader(EventContext* context) {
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

void EvtTestSetRecordObserver(FEvtRecordObserver observer) {
    s_recordObserver = observer;
}
