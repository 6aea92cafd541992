// UiStandIn.cpp: least bodies of the user interface until it is built: no window; the client runs
// windowless until it is asked to quit. Each call logs one Debug line.
#include "Vq/Ui/Ui.h"

#include "Base/Rtl/Mem.h"
#include "Engine/Event/Event.h"
#include "Vq/Net/Cli/Gc.h"
#include "Vq/Param/Param.h"
#include "Vq/Pref/Pref.h"

namespace {

constexpr uint32_t REC_LOGIN = 14;

// The login screen's one duty without a window: tell how the login ended.
void OnPosted(const EventHdr* hdr, const void* data) {
    EventPostHead head;
    if (hdr->bytes < sizeof(head)) return;
    MemCopy(&head, data, sizeof(head));
    if (head.type != REC_LOGIN || head.bytes < sizeof(uint32_t)) return;
    uint32_t error;
    MemCopy(&error, (const uint8_t*)data + sizeof(head), sizeof(error));
    LogMsg(LOG_DEBUG, "UiLoginEnded(%u)", error);
}

} // namespace

uint32_t UiInitialize(LogQueue*, const ClientLogin* login) {
    LogMsg(LOG_DEBUG, "UiInitialize(volMaster %u, volMusic %u): no window; the client runs windowless",
           login->volMaster, login->volMusic);
    // Why: without a login screen, a name and password given at start log in at once, as that screen would.
    if (login->email[0] && login->password[0]) {
        EventRegisterHandler(EVENT_POSTED, OnPosted, 0);
        LogMsg(LOG_DEBUG, "UiLogin(): the login given at start");
        GcLoginPortal(login->email, login->password, login->character[0] ? login->character : nullptr);
    }
    return 1;
}

void UiSetFrameRate(uint32_t rate) {
    uint32_t fps = rate ? rate : 400;
    const int32_t limit = PrGetEnum(PREF_ENUM_FPS_LIMIT);
    if (limit == 1 && fps > 30) fps = 30;
    if (limit == 2 && fps > 60) fps = 60;
    fps = fps < 15 ? 15 : fps > 400 ? 400 : fps;
    if (const uint32_t option = ParamGetValue(PARAM_FPS)) fps = option;
    // Why only changes: the client asks again every time step.
    static uint32_t s_lastFps;
    if (fps != s_lastFps) LogMsg(LOG_DEBUG, "UiSetFrameRate(%u): %u", rate, fps);
    s_lastFps = fps;
    EventSetFrameRateLimit(fps);
    // Why: the UI root flushes the account client's queued messages every frame; the client asks here
    // every time step.
    GcSetFlushInterval(16);
}

void UiRootCreate() {
    LogMsg(LOG_DEBUG, "UiRootCreate()");
}

void UiShutdown() {
    LogMsg(LOG_DEBUG, "UiShutdown()");
    EventUnregisterHandler(EVENT_POSTED, OnPosted);
}
