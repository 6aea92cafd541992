// MdlEffectModel.h: the diagnostic effect model of an instance: a second graphics model that shows data of
// the model file nobody sees otherwise (collision solids, layers and paths, bounding cylinders, where lights
// and sounds are). The game thread.
#pragma once

#include <cstdint>

class MdlInstance;

// Kinds of ModelSetEffectModelKind that build a model.
enum : uint32_t {
    MDL_EFFECT_NONE = 0,
    MDL_EFFECT_SOLIDS = 1,                  // the collision data's solids, their faces cut from their planes
    MDL_EFFECT_LAYERS_AND_PATHS = 2,        // collision layers, and walls along the paths
    MDL_EFFECT_SOLIDS_LAYERS_AND_PATHS = 3, // both, the layers and walls in white
    MDL_EFFECT_FLAT_PATHS = 4,              // the paths as strips on the ground, single points as squares
    MDL_EFFECT_LINES = 5,                   // the geosets' normals, tangents and bitangents as short lines
    MDL_EFFECT_BONE_WEIGHTS = 6,            // the geosets coloured by the bones of each vertex's group
    MDL_EFFECT_CYLINDER_0 = 7,              // the skeleton's first bounding cylinder
    MDL_EFFECT_CYLINDER_1 = 8,              // its second
    MDL_EFFECT_LIGHTS = 9,                  // a tall marker when the geometry has lights
    MDL_EFFECT_SOUNDS = 10,                 // where the skeleton's sounds sit and how far they are heard
};

// Closes the instance's effect model and builds the one of its kind again (after each build).
void MdlEffectModelRebuild(MdlInstance* instance);
