// MdlEffectModel.cpp: diagnostic effect models: bounding cylinders and the marker of a model with lights.
#include "Engine/Model/MdlEffectModel.h"

#include "Base/Rtl/Exe/File.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrProcGeo.h"
#include "Engine/Model/MdlInstance.h"

#include <cmath>

namespace {

constexpr unsigned SEGMENTS = 30;
constexpr uint32_t FLAG_EFFECT_REPLACES_GEOSETS = 0x400, TAG_BITS = 0xD0000000;
constexpr uint32_t CYLINDER_COLOR = 0x80808080, LIGHTS_COLOR = 0xA8FFFF00, LIGHTS_MATERIAL_FLAGS = 256;
constexpr float LIGHTS_RADIUS = 100, LIGHTS_HEIGHT = 5000;

// A cylinder about the vertical axis through the origin; heights are z values, up being -z.
HGrModel Cylinder(float radius, float z0, float z1, HGrMaterial material) {
    // Why: the sizes come from the model file; a shape the builder would refuse is not drawn.
    if (!(radius > 0) || !std::isfinite(radius) || !std::isfinite(z0) || !std::isfinite(z1)) return nullptr;
    const MathVec2 centre = {0, 0}, range = {std::fmin(z0, z1), std::fmax(z0, z1)};
    return GrBuildModelCylinder(&centre, radius, &range, SEGMENTS, material);
}

// Bounding cylinder {radius, maximum, minimum} shown from its top (-maximum) down to its bottom.
HGrModel BoundingCylinder(const MdlCylinder& c) {
    float z0, z1;
    if (c.maximum >= 0 && c.minimum > 0) {
        z0 = -c.maximum, z1 = -c.minimum;
    } else if (c.maximum >= 0) {
        z0 = -c.maximum, z1 = 0;
    } else {
        z0 = 0, z1 = -c.maximum;
    }
    HGrMaterial material = GrMaterialCreateColor(&CYLINDER_COLOR);
    HGrModel model = Cylinder(c.radius, z0, z1, material);
    HandleClose(material);
    if (!model) return nullptr;
    GrTransformPush(GR_TRANSFORM_WORLD);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    GrTransformPop(GR_TRANSFORM_WORLD, 1);
    return model;
}

HGrModel Build(const MdlInstance& instance) {
    switch (instance.m_effectModelKind) {
    case MDL_EFFECT_CYLINDER_0:
    case MDL_EFFECT_CYLINDER_1:
        return BoundingCylinder(instance.m_skel->m_skeleton.m_cylinders[instance.m_effectModelKind - 7]);
    case MDL_EFFECT_LIGHTS: {
        if (!instance.m_geom->m_geometry.m_lightCount) return nullptr;
        HGrMaterial material = GrMaterialCreateColorEx(&LIGHTS_COLOR, LIGHTS_MATERIAL_FLAGS, 0);
        HGrModel model = Cylinder(LIGHTS_RADIUS, -LIGHTS_HEIGHT, LIGHTS_HEIGHT, material);
        HandleClose(material);
        return model;
    }
    default:
        return nullptr;
    }
}

} // namespace

void MdlEffectModelRebuild(MdlInstance* instance) {
    if (!instance->m_effectModelKind) return;
    HandleCloseIfValid(instance->m_grEffectModel);
    instance->m_grEffectModel = nullptr;
    instance->m_flags &= ~FLAG_EFFECT_REPLACES_GEOSETS;
    instance->m_grEffectModel = Build(*instance);
    if (!instance->m_grEffectModel) return;
    instance->m_flags |= MODEL_FLAG_DIRTY;
    const uint32_t fileId = ExtractArchiveFileId(instance->m_skel->m_name.c_str(), nullptr);
    GrModelSetTag(instance->m_grEffectModel, fileId | TAG_BITS);
}

void ModelSetEffectModelKind(HModel model, uint32_t kind) {
    MdlInstance* instance = MdlInstanceFromHandle(model, "iModel");
    if (instance->m_effectModelKind) {
        HandleCloseIfValid(instance->m_grEffectModel);
        instance->m_grEffectModel = nullptr;
        instance->m_flags &= ~FLAG_EFFECT_REPLACES_GEOSETS;
    }
    instance->m_effectModelKind = kind;
    MdlEffectModelRebuild(instance);
}
