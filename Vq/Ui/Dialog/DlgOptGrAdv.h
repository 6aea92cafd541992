// DlgOptGrAdv.h: the advanced graphics panel, child 0 of the graphics options page: one control per detail
// setting the page's quality preset sets in bulk (terrain, reflections, texture, shadow and shader quality,
// the frame-rate limit, fullscreen gamma, forced filtering, post-processing with its bloom and ambient
// occlusion, vertical sync, the high-definition interface, player resolution, no level of detail) and the
// automatic detection button. Every change applies at once and then tells the page (notification 7).
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// Child codes: the labels 1 to 7 sit beside the controls 18 to 24.
enum : uint32_t {
    DLG_OPT_GR_ADV_CHILD_HEADER = 0,
    DLG_OPT_GR_ADV_CHILD_FORCE_FILTERING = 8,
    DLG_OPT_GR_ADV_CHILD_HD_UI = 9,
    DLG_OPT_GR_ADV_CHILD_POST_PROCESS = 10,
    DLG_OPT_GR_ADV_CHILD_BLOOM = 11,
    DLG_OPT_GR_ADV_CHILD_SSAO = 12,
    DLG_OPT_GR_ADV_CHILD_VSYNC = 13,
    DLG_OPT_GR_ADV_CHILD_PLAYER_RESOLUTION = 14,
    DLG_OPT_GR_ADV_CHILD_NO_LOD = 15,
    DLG_OPT_GR_ADV_CHILD_INTERFACE = 16,
    DLG_OPT_GR_ADV_CHILD_DETECT = 17,
    DLG_OPT_GR_ADV_CHILD_TERRAIN = 18,
    DLG_OPT_GR_ADV_CHILD_REFLECTIONS = 19,
    DLG_OPT_GR_ADV_CHILD_TEXTURE = 20,
    DLG_OPT_GR_ADV_CHILD_SHADOW = 21,
    DLG_OPT_GR_ADV_CHILD_SHADER = 22,
    DLG_OPT_GR_ADV_CHILD_FPS_LIMIT = 23,
    DLG_OPT_GR_ADV_CHILD_GAMMA = 24,
};
// Class message: read the current settings again (the page sends it after a preset or anti-aliasing change).
constexpr unsigned DLG_OPT_GR_ADV_MSG_READ = 85;
// Notification to the parent after every apply.
constexpr unsigned DLG_OPT_GR_ADV_NOTIFY_APPLIED = 7;
// The gamma slider's range.
constexpr int32_t DLG_OPT_GR_ADV_GAMMA_MAX = 1000;

// All calls: the game thread.
// The panel's procedure (base CtlDefProc).
int32_t DlgOptGrAdvProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// Slider value 0..1000 to the fullscreen gamma metric (16.16 fixed point, 0.5 .. 3.5).
uint32_t DlgOptGrAdvGammaToMetric(int32_t slider);
// The metric back to the slider (0 read as gamma 1.0), kept inside 0..1000.
int32_t DlgOptGrAdvGammaFromMetric(uint32_t metric);
