// GcInit.cpp: the account-server client's start and stop, the command line's server address, and the
// result records posted to the client context.
#include "Vq/Net/Cli/GcLocal.h"

#include "Base/Rtl/Log.h"
#include "Engine/Event/Event.h"

namespace {

EventContext* s_context;
MsgQueue* s_queue;

} // namespace

void GcPost(uint32_t type, const void* data, unsigned bytes) {
    if (s_context) EventPost(s_context, 0, type, data, bytes);
}

MsgQueue* GcGetQueue() {
    return s_queue;
}

uint32_t GcInitialize(uint32_t clientPort) {
    LogMsg(LOG_DEBUG, "GcInitialize(%u)", clientPort);
    s_context = EventContextGetActive();
    s_queue = MsgQueueCreate(16);
    GcAuthSetQueue(s_queue);
    GcAuthRegister();
    GcGameRegister();
    GcCredentialsRegister();
    GcConnInitialize(s_context, clientPort);
    EventRegisterHandler(EVENT_POSTED, GcSrvOnEvent, 1);
    NetAddr cached;
    GcConnGetLastGood(&cached);
    GcConnAuthConnect(0, &cached);
    return 1;
}

void GcShutdown() {
    LogMsg(LOG_DEBUG, "GcShutdown()");
    if (!s_context) return;
    Gc::GcTransDeleteAll();
    MsgQueueFlush(s_queue);
    GcConnShutdown();
    GcAuthShutdown();
    GcAuthUnregister();
    GcGameUnregister();
    GcLoginShutdown();
    GcGameShutdown();
    GcPrefBlockReset();
    EventUnregisterHandler(EVENT_POSTED, GcSrvOnEvent);
    MsgQueueDestroy(s_queue);
    s_queue = nullptr;
    s_context = nullptr;
}

void GcSetAuthServer(const wchar* address) {
    NetAddr addr;
    if (address && NetAddrFromString(&addr, address, 6112)) {
        LogMsg(LOG_PERF, u"AuthSrv (%s)", address);
        GcConnSetFixedServer(&addr);
        return;
    }
    LogMsg(LOG_ERROR, "GcSetAuthServer: not a dotted address; the account server is looked up by name");
    GcConnSetFixedServer(nullptr);
}

void GcSetFlushInterval(unsigned ms) {
    if (!s_queue) return;
    MsgQueueSetFlushMs(s_queue, ms);
    if (MsgQueueGetFlushDelay(s_queue) <= 0) MsgQueueFlush(s_queue);
}
