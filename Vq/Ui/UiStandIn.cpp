// UiStandIn.cpp: least bodies of the user interface until it is built: no window; the client runs
// windowless until it is asked to quit. Each call logs one Debug line.
#include "Vq/Ui/Ui.h"

#include "Engine/Event/Event.h"
#include "Vq/Param/Param.h"
#include "Vq/Pref/Pref.h"

uint32_t UiInitialize(LogQueue*, const ClientLogin* login) {
    LogMsg(LOG_DEBUG, "UiInitialize(volMaster %u, volMusic %u): no window; the client runs windowless",
           login->volMaster, login->volMusic);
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
}

void UiRootCreate() {
    LogMsg(LOG_DEBUG, "UiRootCreate()");
}

void UiShutdown() {
    LogMsg(LOG_DEBUG, "UiShutdown()");
}
