// GrTexture.h: textures beyond the calls of Gr.h: changes after creation and their per-frame budget, render
// targets, the frame upkeep the device runs, sheets that hand out regions of one texture, cube textures, the
// substitute formats a back end walks, and the vertex packers. The game thread (an interactive context for
// every call that makes a handle).
#pragma once

#include "Engine/Gr/Gr.h"

HANDLE_DECLARE(HGrTextureSheet);
HANDLE_DECLARE(HGrTextureCube);

// ---- 2D textures ----

// A render target of dims (no image in the core): ARGB 8888 with alpha, else XRGB 8888; one level.
HGrTexture GrTextureCreateRenderTarget(const GrImageDims* dims, unsigned hasAlpha);
// The same of format; option non-zero adds GR_TEXTURE_RENDER_TARGET_OPTION.
HGrTexture GrTextureCreateRenderTargetEx(const GrImageDims* dims, unsigned format, unsigned option);
// New dims and format for a render target; every device builds it again.
void GrTextureResizeRenderTarget(HGrTexture texture, const GrImageDims* dims, unsigned format);

// Changes of a texture made with GR_TEXTURE_ENABLE_MODIFICATION (others assert). A texture that shares its
// image with another gets its own copy first. A change runs at once when the texture (and a blit's source)
// is ready, nothing is queued before it and the frame's budget allows; otherwise it is queued and runs in a
// later frame's upkeep, or when a device asks for the texture.
void GrTextureAdjustColor(HGrTexture texture, float brightness, float contrast, float hue, float saturation,
                          float value);
void GrTextureRemoveLevel(HGrTexture texture, unsigned markDirty); // drops level 0
void GrTextureUnpack(HGrTexture texture, unsigned mode);           // alpha stretch of the image library
// Budget of changes per frame: 60 units when limited (a blended blit of a source over 64 texels costs 10),
// else none.
void GrTextureSetModifyLimit(unsigned limited);

struct GrUv {
    float u, v;
};
// The alpha (0-255) of a DXT5 texture at uv (0..1) of level (beyond the last: the last); waits for the
// texture's image. 0 without one.
unsigned GrTextureSampleAlpha(HGrTexture texture, const GrUv* uv, unsigned level);

// The driver-interface id of a texture's image (DDI_INVALID_ID for null): textures sharing an image share it.
uint32_t GrTextureGetDdiId(HGrTexture texture);
// The texture's type (DDI_TEXTURE_2D or DDI_TEXTURE_CUBE), readiness (its image is in
// place and nothing is queued), and a wait for both.
uint32_t GrTextureGetType(HGrTexture texture);
unsigned GrTextureIsReady(HGrTexture texture);
void GrTextureComplete(HGrTexture texture);
// Grows each time a texture moves to a copy of its own (materials refresh their ids then).
uint32_t GrTextureGetGeneration();

// ---- The frame upkeep (called by the device) ----

// After each frame: loads files (at most 64 KiB a frame) and runs queued changes within the budget.
void GrTextureResetModifyCount();
void GrTextureFrameUpdate();
// Before each flush: every changed part of a texture goes to the devices that built it as one rectangle.
void GrTextureFlushRects();

// ---- Sheets ----

// A sheet of dims whose regions are parts of one render target (ARGB 8888, one level).
HGrTextureSheet GrTextureSheetCreate(const GrImageDims* dims);
// A texture of a dims-sized region of the sheet and its rectangle, or null (nothing logged) when none fits.
// The region is free again when the texture goes; the texture may outlive the sheet.
HGrTexture GrTextureSheetAlloc(HGrTextureSheet sheet, const GrImageDims* dims, GrPixelRect* rect);
// 1 when a region of dims could be allocated now.
unsigned GrTextureSheetCanFit(HGrTextureSheet sheet, const GrImageDims* dims);
unsigned GrTextureSheetIsFull(HGrTextureSheet sheet);
// A new handle to the whole sheet's texture.
HGrTexture GrTextureSheetGetTexture(HGrTextureSheet sheet);

// ---- Cube textures ----

// Six faces of levels levels each (faces[f][level]), format not paletted, dims powers of two (at least 4);
// GR_TEXTURE_ENABLE_MODIFICATION asserts. The missing levels are built.
HGrTextureCube GrTextureCubeCreate(const void* const* const* faces, unsigned format, const GrImageDims* dims,
                                   unsigned levels, uint32_t flags);
// The cube texture of a cube-map file (shared by name and by GR_TEXTURE_NO_MIP_LEVELS), loaded in the
// background like GrTextureCreateFromFile.
HGrTextureCube GrTextureCubeCreateFromFile(const wchar* fileName, uint32_t flags);
HGrTextureCube GrTextureCubeCreateColor(const uint32_t* colour, uint32_t flags);
// After each frame: loads cube files (at most 64 KiB a frame, each polled at most every 10 frames).
void GrTextureCubeUpdate();
uint32_t GrTextureCubeGetDdiId(HGrTextureCube texture);

// ---- Substitute formats and vertex packers ----

// The attempt-th format of format's substitute chain (attempt 0: format itself); GR_FORMATS (27) past its
// end.
unsigned GrTextureFallbackFormat(unsigned format, unsigned attempt);

// Writes count vertices of GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(n) from positions and normals
// (3 floats each) and texture coordinates (2 x n floats per vertex); the flip packers negate the normal.
class GrVertexPacker {
public:
    GrVertexPacker(unsigned setCount, unsigned flip);
    virtual void Pack(float* dest, const float* positions, const float* normals, const float* texCoords,
                      unsigned count) const;
    const unsigned setCount;
    const unsigned flip;
    const uint32_t key;                     // setCount << flip: keys of different packers coincide
    const GrVertexPacker* m_next = nullptr; // in its slot of the packer table

protected:
    ~GrVertexPacker() = default;
};
// The packer of (setCount 1..4, flip 0 or 1), or null.
const GrVertexPacker* GrVertexPackerFind(unsigned setCount, unsigned flip);
