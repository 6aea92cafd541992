// UiFrameRate.cpp: the one place the frame-rate limit of the client context is chosen.
#include "Vq/Ui/Ui.h"
#include "Vq/Ui/UiInitLocal.h"

#include "Base/Rtl/Log.h"
#include "Engine/Event/Event.h"
#include "Engine/Gr/Gr.h"
#include "Vq/Param/Param.h"
#include "Vq/Pref/Pref.h"

#include <cstdint>

namespace {

constexpr uint32_t UI_FRAME_RATE_MAX = 400;
constexpr uint32_t UI_FRAME_RATE_MIN = 15;
constexpr uint32_t UI_FRAME_RATE_DEFAULT_REFRESH = 60;
constexpr unsigned UI_FRAME_RATE_METRIC_VSYNC = 15;
constexpr unsigned UI_FRAME_RATE_METRIC_REFRESH = 22;

uint32_t s_uiFrameRateLast;

} // namespace

uint32_t UiFrameRateChoose(uint32_t requested, uint32_t hasDevice, uint32_t refresh, uint32_t verticalSync,
                           int32_t fpsLimit, uint32_t fpsOption) {
    uint32_t rate = requested ? requested : UI_FRAME_RATE_MAX;
    if (!hasDevice || !refresh) refresh = UI_FRAME_RATE_DEFAULT_REFRESH;
    if (fpsLimit == 1 && rate > 30) rate = 30;
    if (fpsLimit == 2 && rate > 60) rate = 60;
    if (fpsLimit == 3 && rate > refresh) rate = refresh;
    if (rate == 0 || rate > UI_FRAME_RATE_MAX) rate = UI_FRAME_RATE_MAX;
    if (rate < UI_FRAME_RATE_MIN) rate = UI_FRAME_RATE_MIN;
    // Why: with vertical sync the swap already paces the frames at the refresh rate.
    if (hasDevice && rate >= refresh && verticalSync) rate = 0;
    return fpsOption ? fpsOption : rate;
}

void UiSetFrameRate(uint32_t rate) {
    const uint32_t hasDevice = GrDeviceIsCreated();
    const uint32_t refresh = hasDevice ? GrDeviceGetMetric(nullptr, UI_FRAME_RATE_METRIC_REFRESH) : 0;
    const uint32_t vsync = hasDevice ? GrDeviceGetMetric(nullptr, UI_FRAME_RATE_METRIC_VSYNC) : 0;
    const uint32_t fps = UiFrameRateChoose(rate, hasDevice, refresh, vsync, PrGetEnum(PREF_ENUM_FPS_LIMIT),
                                           ParamGetValue(PARAM_FPS));
    // Why only changes: the client asks again every time step.
    if (fps != s_uiFrameRateLast) LogMsg(LOG_DEBUG, "UiSetFrameRate(%u): %u", rate, fps);
    s_uiFrameRateLast = fps;
    EventSetFrameRateLimit(fps);
}
