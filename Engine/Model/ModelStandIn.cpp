// ModelStandIn.cpp: least bodies of the model engine until it is built: each call logs one Debug line.
#include "Engine/Model/Model.h"

#include "Base/Rtl/Log.h"

void ModelSetKeepBuildCache(uint32_t keep) {
    LogMsg(LOG_DEBUG, "ModelSetKeepBuildCache(%u)", keep);
}

void ModelSuppressImpostors(uint32_t on) {
    LogMsg(LOG_DEBUG, "ModelSuppressImpostors(%u)", on);
}

void ModelForceHighLod(uint32_t on) {
    LogMsg(LOG_DEBUG, "ModelForceHighLod(%u)", on);
}

void ModelShutdown() {
    LogMsg(LOG_DEBUG, "ModelShutdown()");
}
