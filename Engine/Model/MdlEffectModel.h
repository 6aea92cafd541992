// MdlEffectModel.h: the diagnostic effect model of an instance: a second graphics model that shows data of
// the model file nobody sees otherwise (bounding cylinders, where lights are). The game thread.
#pragma once

#include <cstdint>

class MdlInstance;

// Kinds of ModelSetEffectModelKind that build a model.
enum : uint32_t {
    MDL_EFFECT_NONE = 0,
    MDL_EFFECT_CYLINDER_0 = 7, // the skeleton's first bounding cylinder
    MDL_EFFECT_CYLINDER_1 = 8, // its second
    MDL_EFFECT_LIGHTS = 9,     // a tall marker when the geometry has lights
};

// Closes the instance's effect model and builds the one of its kind again (after each build).
void MdlEffectModelRebuild(MdlInstance* instance);
