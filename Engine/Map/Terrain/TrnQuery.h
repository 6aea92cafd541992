// TrnQuery.h: the pieces the terrain's queries share: circle ranges, triangle-against-disc tests, segment
// and plane crossings, the drawn triangles of a chunk, and the scratch the line and overlay queries keep.
// The game thread.
#pragma once

#include "Engine/Map/Terrain/TrnData.h"

// Query flags of the disc tests: 1 lower the smallest z, 2 add the triangle's normal.
constexpr unsigned TRN_DISC_ALTITUDE = 1;
constexpr unsigned TRN_DISC_NORMAL = 2;

// The cells (vertex range, end exclusive) and chunks under the circle's bounding square clipped to the map;
// 0 when the clipped square is empty.
unsigned TrnQueryCircleRange(const TrnTerrain* terrain, const MathCircle& circle, TrnRect* vertexRange,
                             TrnRect* chunkRange);
// Triangle a, b, c with x, y relative to the circle's centre and z absolute, against the disc of radius:
// 1 when they touch; then flag 1 lowers *minZ to the smallest z of the triangle inside the disc and flag 2
// adds the triangle's unit normal to *normalSum.
unsigned TrnTriangleDiscQuery(const MathVec3& a, const MathVec3& b, const MathVec3& c, float radius,
                              unsigned flags, float* minZ, MathVec3* normalSum);
// (c - b) x (a - b), unit length by the fast reciprocal square root.
MathVec3 TrnTriangleNormal(const MathVec3& a, const MathVec3& b, const MathVec3& c);
// The full-resolution answer of one chunk; *minZ and *normalSum accumulate.
unsigned TrnChunkDiscQuery(const TrnTerrain* terrain, TrnDims chunk, const TrnRect& vertexRange,
                           const MathCircle& circle, unsigned flags, float* minZ, MathVec3* normalSum);

unsigned TrnRangesOverlap(float a, float b, float lo, float hi);
// The plane faces up (negative z) toward the segment's start: 1 and *fraction when p0-p1 crosses it at a
// fraction of at least minFraction.
unsigned TrnSegmentPlaneIntersect(const MathPlane& plane, const MathVec3& p0, const MathVec3& p1,
                                  const MathVec3& unitDir, float minFraction, float* fraction);
unsigned TrnChunkSegmentIntersect(const TrnTerrain* terrain, TrnDims chunk, const MathVec3& p0,
                                  const MathVec3& p1, const MathVec3& delta, const MathVec3& unitDir,
                                  float minFraction, float* fraction);

// A node of a box's triangle tree is drawn as it is (not split further).
bool TrnTreeNodeIsLeaf(const TrnTriMap& tri, unsigned node);
// The chunk grid point (0..32) of corner k of node in box.
TrnPoint8 TrnTreeNodeCorner(unsigned box, unsigned node, unsigned k);
// The world point of chunk grid point p of chunk, at its height.
MathVec3 TrnChunkGridPoint(const TrnTerrain* terrain, TrnDims chunk, TrnPoint8 p);
// The chunk record after its triangulation was brought up to date, or null when the chunk has no drawn
// mesh (no record, or not built).
TrnChunk* TrnQuerySyncedChunk(TrnTerrain* terrain, TrnDims coord);

// Release the line and overlay scratch arrays (at terrain destruction).
void TrnQueryScratchRelease();
void TrnGeoScratchRelease();

// Overlay internals.
constexpr unsigned TRN_GEO_MAX_VERTICES = 16383;
// The chunks of a world rectangle, limited to the active rectangle: 0 when none.
unsigned TrnQueryChunkRange(const TrnTerrain* terrain, const MathRect& world, TrnRect* chunks);
// count (1 to 16,383, asserted) sequential 16-bit indices in a MemAlloc block, the last pair padded.
uint16_t* TrnGeoBuildIndices(unsigned count);
// Replaces *geoset when vertices (count x 3 floats) differ from the signature's.
// The vertices of the last overlay query.
const TArray<MathVec3>& TrnGeoVertices();
void TrnGeoFinish(const MathVec3* vertices, unsigned count, HGrGeoset* geoset, uint32_t* signature,
                  unsigned* changed);
