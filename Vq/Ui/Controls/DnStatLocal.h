// DnStatLocal.h: the download status's outside calls as one table (tests install their own) and its state
// for tests.
#pragma once

#include "Vq/Ui/Controls/DnStat.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"

#include <cstdint>

struct DnStatCalls {
    uint32_t (*isBusy)();                    // files requested and outstanding
    int32_t (*getProgress)(uint32_t* bytes); // bytes since the tracker started
    void (*trackBegin)(uint32_t holdAtZero, uint32_t loadingScreen);
    void (*trackEnd)();
    void (*getPing)(uint32_t* last, uint32_t* average); // ms
    void (*getServerAddress)(uint8_t address[24]);      // first byte 0: none
    uint32_t (*frameTimeMs)();                          // the average frame time
};
// null: the real calls.
void DnStatTestSetCalls(const DnStatCalls* calls);

// Connection states: the image shown, or none.
enum : uint32_t {
    DN_STAT_GOOD = 0,
    DN_STAT_FAIR = 1,
    DN_STAT_POOR = 2,
    DN_STAT_NONE = 3,
};
// The tooltip's coded text (scratch) for the values given, and the connection state they mean.
const wchar* DnStatBuildTooltip(uint32_t frameTimeMs, uint32_t lastMs, uint32_t averageMs,
                                const uint8_t address[24], uint32_t bytes, uint32_t* state);

struct DnStatTestState {
    uint32_t connection; // DN_STAT_...
    uint32_t shown;      // the download icon
    uint32_t tracking;   // module-wide
    uint32_t enabled;    // module-wide
};
DnStatTestState DnStatTestGetState(uint32_t frameId);
// The tooltip last set on the frame (empty when none).
void DnStatTestGetTooltip(uint32_t frameId, TArray<wchar>* coded);
// Back to the start-up state (enabled, not tracking); for tests between cases.
void DnStatTestReset();
