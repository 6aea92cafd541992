// GmContextStandIn.cpp: the per-feature contexts of windows not built yet: each call reports to the stand-in
// log.
#include "Vq/Ui/Game/GmContextParts.h"

#include "Base/Rtl/StandIn.h"

#define GM_CONTEXT_STAND_IN(name)                                                                              \
    void name() { StandInCall(#name, "%s", ""); }

GM_CONTEXT_STAND_IN(AtnContextCreate)
GM_CONTEXT_STAND_IN(AtnContextDestroy)
GM_CONTEXT_STAND_IN(AtnContextReset)
