// GrGeoset.h: static and dynamic geometry. A geoset is an immutable vertex array in one format (GrFvf.h) with
// a 16-bit triangle list and the blend groups skinned meshes need; a dynaset is a vertex and index array its
// owner rewrites at will. Both are objects a back end names by id. Also the collision queries that run a
// ray, a cylinder or a cone over a geoset's triangles. The game thread.
#pragma once

#include "Engine/Gr/Gr.h"
#include "Engine/Gr/GrFvf.h"

#include "Base/Rtl/Array.h"

// Ownership flags of the geoset creators: the geoset takes the caller's MemAlloc block of indices (1) or
// of vertices (2) instead of copying it; the block is no longer the caller's.
constexpr uint32_t GR_GEOSET_ADOPT_INDICES = 0x1;
constexpr uint32_t GR_GEOSET_ADOPT_VERTICES = 0x2;

// ---- Geosets (GrGeosetCreate is in Gr.h) ------------------------------------------------------------------
// Creators run on an interactive context (asserted). A format without GR_FVF_POSITION, or several groups
// without GR_FVF_GROUP, asserts; so does a vertex's group at or above groupCount and a zero transform count.

// groupCount groups (0 is taken as 1); vertices of a group are contiguous, groups in order.
// groupTransformCounts (null: 1 each) gives each group's number of transforms; transformIndices (null:
// zeros) the concatenated per-group transform (bone) indices, max(groupCount, transformIndexCount) kept.
HGrGeoset GrGeosetCreateGrouped(unsigned vertexCount, uint32_t vertexFvf, const void* vertices,
                                unsigned indexCount, const uint16_t* indices, unsigned groupCount,
                                const uint32_t* groupTransformCounts, unsigned transformIndexCount,
                                const uint32_t* transformIndices, uint32_t flags);
// A new geoset with source's vertices and groups and the given indices.
HGrGeoset GrGeosetCopyWithIndices(HGrGeoset source, unsigned indexCount, const uint16_t* indices,
                                  uint32_t flags);
// Replaces the geoset's indices and the count of vertices they address; the groups in use are those that
// begin at or below usedVertexCount. Back ends that built the geoset are told to drop it.
void GrGeosetSetIndices(HGrGeoset geoset, unsigned indexCount, const uint16_t* indices,
                        unsigned usedVertexCount, uint32_t flags);

// ---- Dynasets ------------------------------------------------------------------------------------------
HANDLE_DECLARE(HGrDynaset);

// An empty dynaset of vertexFvf drawn with transform transformIndex. An interactive context (asserted).
HGrDynaset GrDynasetCreate(uint32_t vertexFvf, unsigned transformIndex);
// Room for vertexCount vertices to fill (the count is set at once); locking twice asserts.
void* GrDynasetLockVertices(HGrDynaset dynaset, unsigned vertexCount);
// Ends the vertex update; the bound becomes the box (zero when the box reaches past +-1,000,000).
void GrDynasetUnlockVertices(HGrDynaset dynaset, const MathVec3* boxMin, const MathVec3* boxMax);
// Room for indexCount indices to fill; locking twice asserts. Independent of the vertex lock.
uint16_t* GrDynasetLockIndices(HGrDynaset dynaset, unsigned indexCount);
void GrDynasetUnlockIndices(HGrDynaset dynaset);
// Copies indexCount indices without a lock; 0 frees the index array.
void GrDynasetSetIndices(HGrDynaset dynaset, unsigned indexCount, const uint16_t* indices);

// ---- Collision queries ----------------------------------------------------------------------------------
// A probe starts at start and runs along direction (distances in units of its length); *dist is shortened
// only when the geometry is touched closer. Each query uses the current world matrix for every group.
// Triangles facing away from the probe are never touched. Not reentrant (shared scratch arrays).

// slope 0: a ray; otherwise a cone whose radius is slope times the distance along the probe. 1 when *dist
// was shortened.
unsigned GrGeosetIntersectCone(HGrGeoset geoset, const MathVec3* start, const MathVec3* direction,
                               float slope, float* dist);
// radius 0: a ray; otherwise a cylinder of that radius around the probe. 1 when *dist was shortened.
unsigned GrGeosetIntersectCylinder(HGrGeoset geoset, const MathVec3* start, const MathVec3* direction,
                                   float radius, float* dist);
// Appends to points the three stored vertex positions (model space, in index order) of every triangle the
// ray (radius 0) or cylinder touches at any distance.
void GrGeosetCollectTriangles(HGrGeoset geoset, const MathVec3* start, const MathVec3* direction,
                              float radius, TArray<MathVec3>* points);
