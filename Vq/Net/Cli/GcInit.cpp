// GcInit.cpp: the account-server client's start and stop, the command line's server address, and the
// result records posted to the client context.
#include "Vq/Net/Cli/GcLocal.h"

#include "Vq/Net/Cli/GcPlatform.h"
#include "Vq/Net/Cli/GcPortal.h"

#include "Base/Rtl/Log.h"
#include "Engine/Event/Event.h"
#include "Vq/Param/Param.h"

namespace {

// Flag 11 has no command-line option; when set, the GLES libraries are loaded at start.
constexpr uint32_t PARAM_GLES = 11;

EventContext* s_context;
MsgQueue* s_queue;

// The pieces that run beside the connections: the notices text, the web portal, the game platform, the
// libraries; then the fully qualified names unless "nofqdn". Only a platform error stops the start.
bool GcStartLocal() {
    GcWriteNotices();
    uint32_t error = 0;
    GcPortalInitialize(ParamGetString(PARAM_PORTAL), &error);
    GcPlatformInitialize(&error, GcOnPlatformEvent, nullptr);
    if (error) {
        LogMsg(LOG_ERROR, "GcInitialize: the game platform failed with %u", error);
        return false;
    }
    if (ParamGetFlag(PARAM_GLES)) GcLoadGles(&error);
    if (!ParamGetFlag(PARAM_SMX)) GcLoadOpenAl(&error);
    ParamSetFlag(PARAM_FQDN, 1);
    if (ParamGetFlag(PARAM_NOFQDN)) ParamSetFlag(PARAM_FQDN, 0);
    return true;
}

void GcStopLocal() {
    GcWebShutdown();
    GcPortalFreeAliases();
    GcPlatformShutdown();
    if (GcLibraryLoaded(GC_LIBRARY_GLES)) GcUnloadGles();
    if (GcLibraryLoaded(GC_LIBRARY_OPENAL)) GcUnloadOpenAl();
}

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
    if (!GcStartLocal()) return 0;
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
    GcStopLocal();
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
