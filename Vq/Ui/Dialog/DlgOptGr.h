// DlgOptGr.h: the graphics options page, page 1 of the options dialog: the display mode (three windowed
// variants and every fullscreen size of at least 800 x 600 in 24-bit colour or more), its refresh rate,
// anti-aliasing, the interface scale, DPI scaling and a four-step quality preset, with the advanced panel
// (DlgOptGrAdv.h) as its child 0. A new fullscreen size or rate, or a switch to fullscreen, is undone unless
// confirmed within a 15-second countdown; a change the device refuses is undone at once and explained.
#pragma once

#include "Base/Rtl/Array.h"
#include "Engine/Frame/Frame.h"

#include <cstdint>

// Child codes.
enum : uint32_t {
    DLG_OPT_GR_CHILD_ADVANCED = 0,
    DLG_OPT_GR_CHILD_TXT_RESOLUTION = 1,
    DLG_OPT_GR_CHILD_TXT_REFRESH = 2,
    DLG_OPT_GR_CHILD_TXT_MULTI_SAMPLE = 3,
    DLG_OPT_GR_CHILD_TXT_QUALITY = 4,
    DLG_OPT_GR_CHILD_TXT_QUALITY_LOW = 5,
    DLG_OPT_GR_CHILD_TXT_QUALITY_HIGH = 6,
    DLG_OPT_GR_CHILD_TXT_SCALE = 7,
    DLG_OPT_GR_CHILD_COUNTDOWN = 8, // while a display change waits for confirmation
    DLG_OPT_GR_CHILD_FAILED = 9,    // the message box after a change the device refused
    DLG_OPT_GR_CHILD_HEADER = 10,
    DLG_OPT_GR_CHILD_RESOLUTION = 11,
    DLG_OPT_GR_CHILD_REFRESH = 12,
    DLG_OPT_GR_CHILD_MULTI_SAMPLE = 13,
    DLG_OPT_GR_CHILD_QUALITY = 14,
    DLG_OPT_GR_CHILD_SCALE = 15,
    DLG_OPT_GR_CHILD_DPI_SCALING = 16,
};
// Texts the tests look for: the default refresh rate's item, the refusal message, the countdown's text.
constexpr unsigned DLG_OPT_GR_TEXT_RATE = 1354;
constexpr unsigned DLG_OPT_GR_TEXT_DEFAULT_RATE = 1355;
constexpr unsigned DLG_OPT_GR_TEXT_FAILED = 1356;
constexpr unsigned DLG_OPT_GR_TEXT_COUNTDOWN = 1373;
constexpr uint32_t DLG_OPT_GR_CONFIRM_SECONDS = 15;
constexpr unsigned DLG_OPT_GR_WINDOWED_ENTRIES = 3;

// One entry of the display-mode list: a windowed variant (mode 2, window style 0..2, no size) or a
// fullscreen size (mode 0) with its rates refreshRates[refreshFirst .. refreshFirst + refreshCount).
struct DlgOptGrRes {
    uint32_t mode;
    uint32_t windowStyle;
    uint32_t width;
    uint32_t height;
    uint32_t refreshFirst;
    uint32_t refreshCount; // at least 1
};
// One display mode as the adapter enumerates it.
struct DlgOptGrMode {
    uint32_t width, height, colorBits, refreshRate;
};

// The display-mode list of an enumeration (pure; any thread): the three windowed variants sharing the rate 0,
// then one entry per size kept (colour bits >= 24, at least 800 x 600), sorted by width then height; each
// size's rates begin with 0 (the device's default) followed by every kept mode's rate, ascending (a rate
// reported at two depths is listed twice). Both arrays are cleared first.
void DlgOptGrBuildModeList(const DlgOptGrMode* modes, unsigned count, TArray<DlgOptGrRes>* resolutions,
                           TArray<uint32_t>* refreshRates);

// The post-processing effects both pages enable: the preferences' mask, without high-definition bloom and
// ambient occlusion while the client feature AdvancedPostProcessing is off (the player has no box for them).
uint32_t DlgOptGrEffectMask();

// The page's procedure (base CtlDefProc), the options dialog's page 1.
int32_t DlgOptGrProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// What both graphics pages ask outside themselves: the server's client features, whether the client runs on
// the handheld platform, and the end of the client after a display change that cannot be undone.
struct DlgOptGrSeams {
    uint32_t (*featureIsEnabled)(unsigned feature);
    int (*isHandheld)();
    void (*quit)();
};
const DlgOptGrSeams& DlgOptGrGetSeams();
// Test seam: null puts the real ones back. The pointer is kept.
void DlgOptGrTestSetSeams(const DlgOptGrSeams* seams);
