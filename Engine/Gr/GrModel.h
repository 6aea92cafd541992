// GrModel.h: models beyond Gr.h's calls: merged geometry, clones, per-submodel colour, visibility,
// geometry, material and shader constants, light zones, texture transforms and ray tests. A model is a
// list of submodels, each one geoset or dynaset with one material, placed by numbered transform slots.
// The game thread. Calls marked * assert when a device holds the model for drawing (after
// GrDeviceDrawModels until that device's sub-frame ends).
#pragma once

#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrLight.h"

// One model of one submodel whose geoset merges count geosets (each of at most one group), geoset i placed
// by the rows xWorld[i], yWorld[i], zWorld[i] (four floats each, translation last) and its texture
// coordinates by xTexture[i], yTexture[i] (three floats each). texCoordFill holds one 4-bit code per
// texture set (lowest first): 1 fills the set with the geoset's world translation x, y, 2 with zeros.
// Null with an Error line when the merged vertices would not fit 16-bit indices.
HGrModel GrModelCreateWithTransforms(unsigned count, const HGrGeoset* geosets, HGrMaterial material,
                                     const float* const* xWorld, const float* const* yWorld,
                                     const float* const* zWorld, const float* const* xTexture,
                                     const float* const* yTexture, uint32_t texCoordFill);
// A new model sharing geometry, materials, camera and light zone; tag 0, category 0.
HGrModel GrModelClone(HGrModel model);
// Makes transform slot slot's matrix the current world transform.
void GrModelLoadTransform(HGrModel model, unsigned slot);
// Stores the current texture transform (3) or second texture transform (4) at index, growing the list
// (added entries zero).
void GrModelSetTextureTransform(HGrModel model, unsigned index);
void GrModelSetTextureTransform2(HGrModel model, unsigned index);
// The texture-coordinate transform at index (what bump stages turn their offsets by): the current second
// texture transform (4), stored as GrModelSetTextureTransform2 does.
void GrModelSetTexCoordTransform(HGrModel model, unsigned index);
// ARGB of every submodel or of one.
void GrModelSetColor(HGrModel model, const uint32_t* colorArgb);
void GrModelSetSubmodelColor(HGrModel model, unsigned submodel, const uint32_t* colorArgb);
void GrModelSetSubmodelVisible(HGrModel model, unsigned submodel, unsigned visible);
// Four 32-bit values under key (a shader-constant id), replacing the entry of that key.
void GrModelSetSubmodelConstant(HGrModel model, unsigned submodel, uint32_t key, const uint32_t* value);
// * The light zone of count models (null: none), or the zone current in the light module.
void GrModelsSetLightZone(unsigned count, const HGrModel* models, HGrLightZone zone);
void GrModelsSetCurrentLightZone(unsigned count, const HGrModel* models);
// * New geometry (a geoset or a dynaset handle) for one submodel or the first count; slot matrices kept.
void GrModelSetSubmodelGeoset(HGrModel model, unsigned submodel, HGrGeoset geometry);
void GrModelSetGeosets(HGrModel model, unsigned count, const HGrGeoset* geosets);
// * A new material for every submodel (GrModelSetSubmodelMaterial, Gr.h, for one).
void GrModelSetMaterial(HGrModel model, HGrMaterial material);
// 1 when a visible submodel's geoset is touched nearer than *distance (then lowered to the contact): a ray
// (slope 0) or a cone widening by slope per unit along the unit direction (asserted). flags bit 0 skips
// translucent submodels.
unsigned GrModelIntersectRay(HGrModel model, const MathVec3* origin, const MathVec3* direction, float slope,
                             float* distance, uint32_t flags);
