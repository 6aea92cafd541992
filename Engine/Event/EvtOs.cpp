// EvtOs.cpp: where the operating-system input joins the pass: the poll that turns the system's messages and
// input into events, the input state that follows every handled event, and relative mouse capture.
#include "Engine/Event/EventLocal.h"

#include "Base/Os/Win32/Input/OsInput.h"
#include "Platform/Kernel/PlatCritSect.h"

namespace {

// Why: the system's input and the state kept of it belong to the process; two interactive contexts (a
// playback beside the client) on two workers must not read them at once.
constinit CPlatCritSect s_pollLock;

} // namespace

void EvtOsPoll(EventContext* context) {
    CPlatCritSectScope scope(s_pollLock);
    bool quit = false;
    // Every waiting window message is dispatched (its window procedure queues it), up to a quit message.
    while (!quit && OsInputPumpOne(&quit)) {
    }
    OsMsg msg = {};
    while (OsInputReadMsg(&msg)) {
        EvtOsDispatchMsg(msg, context);
        msg = OsMsg{};
    }
    EvtOsPollGamepads(context);
    OsInputPollProviders(EvtOsDispatchMsg, context);
    if (quit) context->postQueue.Push(EVENT_QUIT, 0, nullptr, 0, nullptr);
}

void EvtOsUpdateState(unsigned id, unsigned bytes, const void* data) {
    EvtOsTrackDispatched(id, bytes, data);
}

void EvtOsCaptureMouse(unsigned button) {
    EvtOsBeginRelative(button, EvtActive());
}
