// ModelStandIn.cpp: least bodies of the calls whose machinery is not built yet: the detail-level and impostor
// switches each log one Debug line; until the model clock and the animation update exist, animating a model
// only hands out what it draws (its one graphics model, unposed) and playing a sequence logs one Debug line.
#include "Engine/Model/MdlInstance.h"
#include "Engine/Model/Model.h"

#include "Base/Rtl/Log.h"

void ModelSuppressImpostors(uint32_t on) {
    LogMsg(LOG_DEBUG, "ModelSuppressImpostors(%u)", on);
}

void ModelForceHighLod(uint32_t on) {
    LogMsg(LOG_DEBUG, "ModelForceHighLod(%u)", on);
}

void ModelAnimate(HModel model, float, TArray<HGrModel>* parts, uint32_t) {
    MdlInstance* instance = MdlInstanceFromHandle(model, "model");
    if (instance->m_grModel) parts->Add(instance->m_grModel);
}

void ModelPlaySequence(HModel model, uint32_t animationId, uint32_t flags) {
    MdlInstanceFromHandle(model, "model");
    LogMsg(LOG_DEBUG, "ModelPlaySequence(0x%08x, 0x%x)", animationId, flags);
}
