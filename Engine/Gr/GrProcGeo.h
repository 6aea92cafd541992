// GrProcGeo.h: simple shapes built as geosets, or as one-submodel models on a caller's material: an
// axis-aligned box, a flat disc, a capped cylinder and a flat rectangle. Every shape has vertices of format
// GR_FVF_POSITION | GR_FVF_NORMAL | one texture set (position, normal, u, v: 32 bytes) and a 16-bit
// triangle list. Bad arguments (inverted box corners, fewer than 3 rings, an unresolved material) assert:
// they come from code, never from content. An interactive context.
#pragma once

#include "Base/Rtl/RtlMath.h"
#include "Engine/Gr/Gr.h"

// 26 vertices, 48 indices: fans over the bottom and top, the texture wrapped once around the four sides.
HGrGeoset GrBuildGeosetBox(const MathVec3* minPoint, const MathVec3* maxPoint);
// rings + 1 vertices at centre->z facing -z, vertex 0 the centre. uvMode 1 maps the disc into the unit square
// around (0.5, 0.5); any other value gives (cos a, sin a) at the rim and (0, 0) at the centre.
HGrModel GrBuildModelDisc(const MathVec3* centre, float radius, unsigned rings, unsigned uvMode,
                          HGrMaterial material);
// Axis along z through centreXY from zRange->x (bottom) to zRange->y (top); 4 rings + 6 vertices, 12 rings
// indices, the seam column repeated. Caps and side share one texture strip in proportion to the cap radius
// and the half height.
HGrGeoset GrBuildGeosetCylinder(const MathVec2* centreXY, float radius, const MathVec2* zRange, unsigned rings);
HGrModel GrBuildModelCylinder(const MathVec2* centreXY, float radius, const MathVec2* zRange, unsigned rings,
                              HGrMaterial material);
// Four vertices at height z facing -z. uvSet 1 gives texture coordinates 0..1 with v growing from y1
// towards y0; any other value gives -1..1.
HGrGeoset GrBuildGeosetRect(const MathRect* rect, float z, unsigned uvSet);
HGrModel GrBuildModelRect(const MathRect* rect, float z, unsigned uvSet, HGrMaterial material);
