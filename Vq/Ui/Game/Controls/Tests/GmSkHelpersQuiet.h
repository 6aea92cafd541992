// GmSkHelpersQuiet.h: the skill helpers' outside calls for tests, fuzzers and benchmarks of skill lists: no
// preferences, no mission (so no chapter 5 and no PvP), every chapter open.
#pragma once

#include "Vq/Const/ConstMission.h"
#include "Vq/Ui/Game/Controls/GmSkHelpersLocal.h"

inline GmSkHelpersCalls GmSkHelpersQuietCalls() {
    GmSkHelpersCalls helpers = GmSkHelpersDefaultCalls();
    helpers.prefFlag = [](uint32_t) { return 0u; };
    helpers.prefValue = [](uint32_t) { return 0u; };
    helpers.currentMission = [] { return (uint32_t)MISSIONS; };
    helpers.isChapter5Mission = [] { return 0u; };
    helpers.isPvpMode = [] { return 0u; };
    helpers.playerFlag11 = [] { return 0u; };
    helpers.chapterMaskPvp = [] { return 0xFFFFFFFFu; };
    helpers.chapterMaskPvm = [] { return 0xFFFFFFFFu; };
    return helpers;
}
