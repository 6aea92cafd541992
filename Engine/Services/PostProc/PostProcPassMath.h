// PostProcPassMath.h: the numbers the full-screen passes hand their materials: surface sizes, shader
// constant encodings, the inverse projection of the occlusion pass, the pyramid viewports and the
// distortion grid.
#pragma once

#include "Engine/Services/PostProc/PostProcFrame.h"

#include <cstdint>

struct PostProcDims {
    unsigned width, height;
};

// The size of a surface slot for a back buffer: halves for slots 2-3, quarters for 4-5, the full size
// for the others.
PostProcDims PostProcGetDims(unsigned width, unsigned height, unsigned slot);
// (1 / width, 1 / height, 0, 0) of a slot's size; 0 for a side of 0.
void PostProcDimsInv(const PostProcDims& dims, float* out);

// Shader constant encodings (four floats each). An amount of 0 still gives 0.008.
void PostProcBloomAmount(float bloom, float* out);
void PostProcSaturation(float saturation, float* out);
// (r, g, b, amount) and (1 - r, 1 - g, 1 - b, amount).
void PostProcTintColour(const float* rgb, float amount, float* colour, float* complement);
void PostProcMotionBlurParams(float amount, float zoom, float* out);
void PostProcDistortParams(float amplitude, float frequency, float phase, float* out);
void PostProcBlurParams(const PostProcDims& source, float scale, float* out);
// (radius, horizon bias in radians, exponent, 0) of the occlusion pass's fixed settings.
void PostProcSsaoParams(float* out);

// The cofactor inverse of a 4 x 4 matrix (row x 4 + column); a determinant not above 1e-8 gives the zero
// matrix.
void PostProcInvertMatrix(const float* matrix, float* inverse);

// The pyramid's rectangles (x0, y0, x1, y1 in 0..1, y from the bottom): the used part of a source, and
// where a downsample or upsample draws in its destination.
void PostProcHdSourceViewport(const PostProcDims& source, unsigned usedWidth, unsigned usedHeight,
                              float* out);
void PostProcHdDownViewport(const PostProcDims& dest, unsigned usedWidth, unsigned usedHeight, float* out);
void PostProcHdUpViewport(const PostProcDims& dest, unsigned usedWidth, unsigned usedHeight, float* out);

// The distortion grid: 40 x 40 vertices (x, y, 0) over 0..1 and two triangles a cell.
constexpr unsigned POSTPROC_GRID_SIDE = 40;
constexpr unsigned POSTPROC_GRID_VERTICES = POSTPROC_GRID_SIDE * POSTPROC_GRID_SIDE;
constexpr unsigned POSTPROC_GRID_INDICES = (POSTPROC_GRID_SIDE - 1) * (POSTPROC_GRID_SIDE - 1) * 6;
void PostProcBuildGridGeometry(float* vertices, uint16_t* indices);
