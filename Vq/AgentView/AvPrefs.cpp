// AvPrefs.cpp: the agent view's preference switch that the graphics options and the interface's start-up
// use: preference 0, the shadow quality (the shadows' own, which outlives the maps).
#include "Vq/AgentView/AgentView.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Vq/AgentView/AvShadow.h"

#include <cstdint>

uint32_t AvGetPref(unsigned pref) {
    switch (pref) {
    case AV_PREF_SHADOW_QUALITY:
        return AvShadowGetQuality();
    default:
        ASSERT_NO_CASE(pref);
    }
}

void AvSetPref(unsigned pref, uint32_t value) {
    switch (pref) {
    case AV_PREF_SHADOW_QUALITY:
        // Why: the value comes from the preference file; a quality past the highest names no shadow set-up.
        if (value > AV_SHADOW_QUALITY_MAX) {
            LogMsg(LOG_ERROR, "AvSetPref: shadow quality %u is past %u; the highest is used", value,
                   AV_SHADOW_QUALITY_MAX);
            value = AV_SHADOW_QUALITY_MAX;
        }
        AvShadowSetQuality(value);
        return;
    default:
        ASSERT_NO_CASE(pref);
    }
}
