// GcInit.cpp: the account-server client's start and stop, the command line's server address, and the
// result records posted to the client context.
#include "Vq/Net/Cli/GcLocal.h"

#include "Vq/Net/Cli/GcHttp.h"
#include "Vq/Net/Cli/GcPlatform.h"
#include "Vq/Net/Cli/GcPortal.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Event/Event.h"
#include "Vq/Param/Param.h"

namespace {

// Flag 11 has no command-line option; when set, the GLES libraries are loaded at start.
constexpr uint32_t PARAM_GLES = 11;

// Non-null from GcInitialize until the end of GcShutdown, even when GcInitialize returns 0, so a
// shutdown after a failed start still runs its whole teardown.
EventContext* s_context;
MsgQueue* s_queue;

// Filled by position: the entries must keep the member order of GcInitSteps.
constexpr GcInitSteps REAL_STEPS = {
    GcWriteNotices,   GcPortalInitialize, GcPlatformInitialize, GcLoadGles,          GcLoadOpenAl,
    GcAuthRegister,   GcGameRegister,     GcConnInitialize,     GcConnAuthConnect,   GcConnShutdown,
    GcAuthUnregister, GcGameUnregister,   GcWebShutdown,        GcPortalFreeAliases, GcPlatformShutdown,
    GcUnloadGles,     GcUnloadOpenAl,
};
const GcInitSteps* s_steps = &REAL_STEPS;

// The pieces that run beside the connections: the notices text, the web portal, the game platform, the
// libraries; then the fully qualified names unless "nofqdn". Only a platform error stops the start.
bool GcStartLocal() {
    s_steps->writeNotices();
    uint32_t error = 0;
    s_steps->portalInitialize(ParamGetString(PARAM_PORTAL), &error);
    s_steps->platformInitialize(&error, GcOnPlatformEvent, nullptr);
    if (error) {
        LogMsg(LOG_ERROR, "GcInitialize: the game platform failed with %u", error);
        return false;
    }
    // The error value is not read after this point, so a library that fails to load does not stop
    // the start.
    if (ParamGetFlag(PARAM_GLES)) s_steps->loadGles(&error);
    if (!ParamGetFlag(PARAM_SMX)) s_steps->loadOpenAl(&error);
    ParamSetFlag(PARAM_FQDN, 1);
    if (ParamGetFlag(PARAM_NOFQDN)) ParamSetFlag(PARAM_FQDN, 0);
    return true;
}

void GcStopLocal() {
    // Goes first because GcWebShutdown joins the worker after failing unfinished requests with
    // result 1; no web callback can then run while the notify target and the aliases are torn
    // down.
    s_steps->webShutdown();
    GcPortalSetNotify(nullptr, nullptr);
    s_steps->portalFreeAliases();
    s_steps->platformShutdown();
    if (GcLibraryLoaded(GC_LIBRARY_GLES)) s_steps->unloadGles();
    if (GcLibraryLoaded(GC_LIBRARY_OPENAL)) s_steps->unloadOpenAl();
}

} // namespace

// Without a context the record is dropped silently.
void GcPost(uint32_t type, const void* data, unsigned bytes) {
    if (s_context) EventPost(s_context, 0, type, data, bytes);
}

// The strict comparison leaves room for the terminator: with chars 32, a text of 31 fits and one
// of 32 does not. Null never fits.
bool GcTextFits(const wchar* text, unsigned chars) {
    return text && StrLen(text) < chars;
}

// Overwrites the first four bytes of the caller's record with the error code, so the record must
// begin with its 32-bit result.
void GcPostTooLong(const char* call, uint32_t type, void* record, unsigned bytes) {
    LogMsg(LOG_ERROR, "%s: a name or text longer than its field; refused", call);
    memcpy(record, &GC_ERROR_TOO_LONG, 4);
    GcPost(type, record, bytes);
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
    s_steps->authRegister();
    s_steps->gameRegister();
    GcCredentialsRegister();
    s_steps->connInitialize(s_context, clientPort);
    // Registered before authConnect, so the handler is in place when the connection is started.
    EventRegisterHandler(EVENT_POSTED, GcSrvOnEvent, 1);
    NetAddr cached;
    GcConnGetLastGood(&cached);
    s_steps->authConnect(0, &cached);
    return 1;
}

void GcShutdown() {
    LogMsg(LOG_DEBUG, "GcShutdown()");
    if (!s_context) return;
    Gc::GcTransDeleteAll();
    MsgQueueFlush(s_queue);
    s_steps->connShutdown();
    GcAuthShutdown();
    s_steps->authUnregister();
    s_steps->gameUnregister();
    GcStopLocal();
    GcLoginShutdown();
    GcGameShutdown();
    GcPrefBlockReset();
    EventUnregisterHandler(EVENT_POSTED, GcSrvOnEvent);
    MsgQueueDestroy(s_queue);
    s_queue = nullptr;
    // Cleared last: GcPost still delivers during the steps above, and a second GcShutdown returns
    // at once.
    s_context = nullptr;
}

const GcInitSteps* GcInitRealSteps() {
    return &REAL_STEPS;
}

void GcTestSetInitSteps(const GcInitSteps* steps) {
    // A swap while started would pair one table's start steps with another's stop steps.
    ASSERT(!s_context);
    s_steps = steps ? steps : &REAL_STEPS;
}

// A null or unreadable address also clears a server fixed earlier.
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
    // Before GcInitialize there is no queue, and the interval is not remembered for later.
    if (!s_queue) return;
    MsgQueueSetFlushMs(s_queue, ms);
    // A shorter interval can make waiting data due already, so it is flushed now.
    if (MsgQueueGetFlushDelay(s_queue) <= 0) MsgQueueFlush(s_queue);
}
