// GrCloth.h: cloth: a particle mesh hanging from a model's transforms, stepped by Verlet integration at 30
// steps a second, held together by distance constraints, kept out of colliders on bones, and drawn as
// dynamic geometry with positions blended between its last two steps. An interactive context; the game
// thread only (the output's scratch arrays are shared by every cloth).
#pragma once

#include "Base/Rtl/RtlMath.h"
#include "Engine/Gr/Gr.h"

HANDLE_DECLARE(HGrCloth); // a dynaset's handle: GrModelCreate takes it in place of a geoset

// Creation flags.
enum EGrClothFlag : uint32_t {
    GR_CLOTH_DOUBLE_SIDED = 0x1, // every triangle drawn again reversed, with negated normals
    GR_CLOTH_NORMALIZE = 0x2,    // unit normals
    GR_CLOTH_SOFT_LOCK = 0x4, // at creation: vertGroups names a group for every vertex (GrClothSetSoftLock)
};

enum EGrClothCollider : uint32_t {
    GR_CLOTH_HALF_CYLINDER = 0, // centre, unit axis: only the side the axis points to
    GR_CLOTH_PLANE = 1,         // a point and the unit normal of the free side
    GR_CLOTH_SPHERE = 2,
};

// vertices: vertexCount records of a position (3 floats) and texSets (1..4) texture-coordinate pairs. The
// first lockedCount vertices follow their group's transform (vertGroups: lockedCount entries, vertexCount
// with GR_CLOTH_SOFT_LOCK; null: group 0). The groups are the dynamic geometry's (groupCount, per-group
// transform counts, transform indices, as for geosets). Data that does not fit (a group, triangle index or
// count out of range) gives null with an Error line.
HGrCloth GrClothCreate(unsigned texSets, unsigned vertexCount, const float* vertices, unsigned indexCount,
                       const uint16_t* indices, unsigned lockedCount, const uint32_t* vertGroups,
                       unsigned groupCount, const uint32_t* groupTransformCounts,
                       unsigned transformIndexCount, const uint32_t* transformIndices, uint32_t flags);
// Appends a collider (EGrClothCollider) on model transform slot bone; an unknown type is refused with an
// Error line, and a bone past the model's slots leaves the collider out of each update with one.
void GrClothAddCollider(HGrCloth cloth, unsigned type, unsigned bone, const MathVec3* centre,
                        const MathVec3* axis, float radius);
// Replaces level's (0 or 1) constraints: count index pairs and rest lengths, kept sorted by the pair. 0 with
// an Error line (nothing changed) when an index is past the level's particles.
unsigned GrClothSetConstraints(HGrCloth cloth, unsigned level, unsigned count, const uint16_t* pairs,
                               const float* restLengths);
// Builds the reduced level from the first vertexCount particles with its own triangles; each dropped
// particle is rebuilt from three parents (weights, parents: 3 per dropped particle) when the cloth returns
// to the full level. 0 with an Error line (nothing changed) for counts or indices out of range.
unsigned GrClothSetLowLod(HGrCloth cloth, unsigned vertexCount, unsigned indexCount, const uint16_t* indices,
                          const float* inheritWeights, const uint16_t* inheritParents);
// Switches to level (clamped to the levels there are).
void GrClothSetLod(HGrCloth cloth, unsigned level);
// The model engine's switch between the full (0) and the reduced (1) resolution; a cloth without a reduced
// level stays full.
void GrClothSetReduced(HGrCloth cloth, unsigned reduced);
// Blends each free particle towards its skinned position by its weight (count: the free particles). 0 with
// an Error line when the count does not match or the cloth was not created with a group per vertex.
unsigned GrClothSetSoftLock(HGrCloth cloth, unsigned count, const float* weights);
// One frame of dt seconds: at most one step. model's submodel subModel draws the cloth; force is an
// acceleration (gravity and wind); rigidness scales the reaction to the anchor's motion (0 reads as 1e-8).
void GrClothUpdate(HGrCloth cloth, float dt, unsigned iterations, HGrModel model, unsigned subModel,
                   const MathVec3* force, float rigidness);
// Turns every cloth's simulation and drawing on or off.
void GrClothSetEnabled(unsigned on);
