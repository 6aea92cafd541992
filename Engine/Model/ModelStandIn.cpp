// ModelStandIn.cpp: least bodies of the detail-level and impostor switches until those are built: each call
// logs one Debug line.
#include "Engine/Model/Model.h"

#include "Base/Rtl/Log.h"

void ModelSuppressImpostors(uint32_t on) {
    LogMsg(LOG_DEBUG, "ModelSuppressImpostors(%u)", on);
}

void ModelForceHighLod(uint32_t on) {
    LogMsg(LOG_DEBUG, "ModelForceHighLod(%u)", on);
}
