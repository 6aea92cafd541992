// MdlEffectFrame.cpp: per-frame colouring of a model's parts.
#include "Engine/Model/MdlEffectFrame.h"

#include "Engine/Gr/GrModel.h"
#include "Engine/Model/MdlInstance.h"

void MdlFrameColor(MdlInstance* instance) {
    if (!(instance->m_flags & (MODEL_FLAG_MATERIALS_DIRTY | MODEL_FLAG_COLOR_TRACKS))) return;
    const bool forced = instance->m_flags & MODEL_FLAG_MATERIALS_DIRTY;
    instance->m_flags &= ~MODEL_FLAG_MATERIALS_DIRTY;
    if ((instance->m_flags & 0x1000) || !forced || !instance->m_grModel) return;
    const uint32_t color = MdlInstanceBaseColor(*instance);
    const unsigned geosets = (unsigned)instance->m_geom->m_geometry.m_geosets.size();
    for (unsigned i = 0; i < geosets; ++i) GrModelSetSubmodelColor(instance->m_grModel, i, &color);
}
