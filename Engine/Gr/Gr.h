// Gr.h: the graphics core's calls that the event loop and the frame toolkit make: the device, transforms
// and fonts.
#pragma once

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/RtlMath.h"

#include <cstdint>

// The graphics device. A creating call returns a handle holding one reference; HandleDuplicate adds one
// and HandleClose releases one (the device goes with the last). Wherever a device is passed, null means
// the current device; the headless device (GrNull.h) never becomes current, so there null names none.
HANDLE_DECLARE(HGrDevice);

// Applies the device's pending settings; 1 when the device is usable, 0 when not or when there is no
// device. The game thread.
unsigned GrDeviceValidate(HGrDevice device);
// Ends the rendered frame and hands its command queues to the back end; nothing when there is no device.
// The game thread.
void GrDeviceEndFrame(HGrDevice device);
// Queues a clear of the render target: flags say what to clear (2 the colour), colour is 32-bit ARGB.
// Nothing when there is no device. The game thread.
void GrDeviceClear(HGrDevice device, uint32_t flags, const uint32_t* colour);
// Sets one metric of a device mode, applied at the device's next update. Nothing when there is no device.
// The game thread.
// The device's display mode: GR_MODE_FULLSCREEN or GR_MODE_WINDOWED (also when there is no device).
// The game thread.
constexpr unsigned GR_MODE_FULLSCREEN = 0;
constexpr unsigned GR_MODE_WINDOWED = 1;
unsigned GrDeviceGetMode(HGrDevice device);
void GrDeviceSetMetric(HGrDevice device, unsigned mode, unsigned metric, uint32_t value);
// The value last set for a metric of a mode; 0 when unset or when there is no device. The game thread.
uint32_t GrDeviceGetModeMetric(HGrDevice device, unsigned mode, unsigned metric);

// ---- Transforms -----------------------------------------------------------------------------------------
// The current device's three transforms, addressed by slot. Each call changes or reads the transform of the
// slot; a slot of 3 or more asserts. The game thread.

enum EGrTransformSlot : unsigned {
    GR_TRANSFORM_PROJECTION = 0,
    GR_TRANSFORM_VIEW = 1,
    GR_TRANSFORM_WORLD = 2,
    GR_TRANSFORM_SLOTS = 3,
};
// Perspective types of GrTransformPerspective and GrTransformConvertFov.
constexpr unsigned GR_PERSPECTIVE_TYPES = 3;

// Makes the transform the identity.
void GrTransformSetIdentity(unsigned slot);
// Appends a translation by offset.
void GrTransformTranslate(unsigned slot, const MathVec3* offset);
// Appends a scale by scale about point.
void GrTransformScaleAbout(unsigned slot, const MathVec3* scale, const MathVec3* point);
// The world point on the ray through screen point (x, y) at the far (far nonzero) or the near depth, into
// out; returns out.
MathVec3* GrTransformUnproject(MathVec3* out, float x, float y, unsigned far);
// Sets a perspective projection: field of view fov (radians, > 0) of the given type (< GR_PERSPECTIVE_TYPES),
// far distance zFar (> 0), aspect width / height.
void GrTransformPerspective(unsigned slot, float fov, float zFar, float aspect, unsigned type);
// fov of type fromType as a field of view of type toType at referenceAspect. Only fromType 0 is handled;
// anything else asserts "No valid case for switch variable 'EGrPerspectiveType'".
float GrTransformConvertFov(float fov, float referenceAspect, unsigned fromType, unsigned toType);

// ---- Fonts ----------------------------------------------------------------------------------------------
// Pre-rendered glyph fonts. A creating call returns a handle holding one reference; HandleDuplicate adds
// one and HandleClose releases one (the font goes with the last). The game thread.

HANDLE_DECLARE(HGrFont);

// Cell dimensions of a font in pixels.
struct GrFontDims {
    uint32_t width;
    uint32_t height;
};

// A new font of cells extents (height nonzero, asserted) with no glyph files yet; flags must be 0.
HGrFont GrFontCreate(unsigned flags, const GrFontDims* extents);
// Registers the glyph file fileName (copied) for the characters first..last, loaded on first use.
void GrFontAddRange(HGrFont font, wchar first, wchar last, const wchar* fileName);
// The built-in default font.
HGrFont GrFontCreateDefault();
// The font's cell dimensions into out; returns out.
GrFontDims* GrFontGetDims(GrFontDims* out, HGrFont font);
// How many of the first length characters of text (fewer when a 0 character comes first) fit in maxWidth
// at line height height (> 0) in the same units: the count into *chars and their width into *width.
void GrFontMeasureText(HGrFont font, const wchar* text, unsigned length, float height, float maxWidth,
                       unsigned flags, unsigned* chars, float* width);

// ---- Cursors, textures, materials, geosets and models ---------------------------------------------------
// Objects of the core. A creating call returns a handle holding one reference; HandleDuplicate adds one and
// HandleClose releases one (the object goes with the last). The game thread.

HANDLE_DECLARE(HGrTexture);
HANDLE_DECLARE(HGrMaterial);
HANDLE_DECLARE(HGrGeoset);
HANDLE_DECLARE(HGrModel);

// Pixel dimensions of an image, and a pixel position from an image's top-left corner.
struct GrImageDims {
    uint32_t width;
    uint32_t height;
};
struct GrPixel {
    int32_t x;
    int32_t y;
};

// Image formats the toolkit names: 32-bit ARGB, and 4 x 4 pixel blocks of 8 bytes (two 16-bit colours, then
// 2-bit colour indices, row by row, low bits first).
constexpr unsigned GR_FORMAT_ARGB8888 = 0;
constexpr unsigned GR_FORMAT_BLOCK4 = 15;
// Vertex format of position x, y, z and one texture-coordinate pair u, v (five floats per vertex).
constexpr unsigned GR_VERTEX_XYZ_UV = 257;
// Adapter flag of GrDeviceEnumAdapter: the device can show a hardware cursor.
constexpr uint32_t GR_ADAPTER_HW_CURSOR = 0x40;

// Shows texture (32 x 32 pixels) as the hardware cursor with its hot spot (pixels from the image's top-left;
// null reads as (0, 0)); a null texture hides the cursor. Nothing when there is no device.
void GrDeviceSetCursor(HGrDevice device, HGrTexture texture, const GrPixel* hotSpot);
// What GrDeviceEnumAdapter tells of an adapter beyond its name and flags.
struct GrAdapterInfo {
    uint64_t videoMemoryBytes;
};
// 1 when adapter number adapter of interface interfaceId exists: its name (at most nameChars characters with
// the terminator) into name, its flags (GR_ADAPTER_...) into *flags and a GrAdapterInfo into info, each
// skipped when null. 0 when there is no such adapter (outs untouched).
unsigned GrDeviceEnumAdapter(unsigned interfaceId, unsigned adapter, unsigned nameChars, wchar* name,
                             uint32_t* flags, void* info);
// Queues the visible submodels of count models (count > 0 needs models) for drawing in the current viewport;
// the bytes queued, 0 when there is no device.
unsigned GrDeviceDrawModels(HGrDevice device, unsigned count, const HGrModel* models, uint32_t flags);

// A texture of format and dims from caller bits (read during the call; null asserts), levels mip levels.
HGrTexture GrTextureCreate(const void* bits, unsigned format, const GrImageDims* dims, unsigned levels,
                           uint32_t flags);
// The texture of fileName (null asserts), shared by name: while one lives, the same name gives it again with
// one more reference. Loaded in the background; until then it shows nothing.
HGrTexture GrTextureCreateFromFile(const wchar* fileName, uint32_t flags);
// A new texture with source's image.
HGrTexture GrTextureClone(HGrTexture source);
// Copies source's image into dest with its top-left corner at position (null: (0, 0)).
void GrTextureCopy(HGrTexture dest, const GrPixel* position, HGrTexture source, uint32_t flags);
// A material of layerCount (>= 1) layers: per layer a texture (may be null), an operation and flags. The
// material holds a reference on each texture. reserved1 and reserved2 must be 0.
HGrMaterial GrMaterialCreate(unsigned layerCount, const HGrTexture* textures, const uint32_t* operations,
                             const uint32_t* layerFlags, unsigned reserved1, unsigned reserved2,
                             uint32_t materialFlags, int32_t sortOrder);
// A geoset of vertexCount vertices of vertexFormat and indexCount 16-bit indices (each below vertexCount,
// asserted), copied from the caller.
HGrGeoset GrGeosetCreate(unsigned vertexCount, unsigned vertexFormat, const void* vertices,
                         unsigned indexCount, const uint16_t* indices, uint32_t flags);
// A model of count submodels, submodel i drawing geosets[i] with materials[i]; it holds a reference on
// each. reserved1 and reserved2 must be 0.
HGrModel GrModelCreate(unsigned count, const HGrGeoset* geosets, const HGrMaterial* materials,
                       unsigned reserved1, unsigned reserved2);
// Stores the current world transform (slot GR_TRANSFORM_WORLD) in the model as its transform index (0).
void GrModelSetTransform(HGrModel model, unsigned index);
// Submodel submodel (below the model's count, asserted) draws with material from now on.
void GrModelSetSubmodelMaterial(HGrModel model, unsigned submodel, HGrMaterial material);

// ---- Viewports, model state and modifiable textures (the frame toolkit's content and render cache) -------

// A texel rectangle {x0, y0, x1, y1}, from an image's top-left corner, right and bottom exclusive.
struct GrPixelRect {
    int32_t x0, y0, x1, y1;
};

// Sets the viewport for the draws that follow: rect {x0, y0, x1, y1} in 0..1 of the screen, y upward.
// Nothing when there is no device. The game thread.
void GrDeviceSetViewport(HGrDevice device, const MathRect* rect);
// Adds (Cache) or drops (Uncache) one cache reference on each of count models; dropping one that has none
// asserts. A cached model stays alive at least until it is uncached.
void GrModelsCache(unsigned count, const HGrModel* models);
void GrModelsUncache(unsigned count, const HGrModel* models);
// The model's owner tag, draw category (below 32, asserted), alpha of every submodel (0..255, asserted),
// and whether its submodels are drawn (0 or 1).
void GrModelSetTag(HGrModel model, uint32_t tag);
void GrModelSetCategory(HGrModel model, unsigned category);
void GrModelSetAlpha(HGrModel model, unsigned alpha);
void GrModelSetVisible(HGrModel model, unsigned visible);
// Gives the models the current camera (view and projection transforms).
void GrModelSetCamera(HGrModel model);
void GrModelsSetCamera(unsigned count, const HGrModel* models);
// A modifiable texture of format and dims with no image yet (levels 0: one level).
HGrTexture GrTextureCreateEmpty(unsigned format, const GrImageDims* dims, unsigned levels, uint32_t flags);
// A texture of one pixel of colour (ARGB, null asserts).
HGrTexture GrTextureCreateColorEx(const uint32_t* colour, uint32_t flags);
// Copies the texels of sourceRect (null asserts) of source into dest at position (null: (0, 0)), level.
void GrTextureBlt(HGrTexture dest, const GrPixel* position, HGrTexture source, const GrPixelRect* sourceRect,
                  unsigned level, uint32_t flags);
// A flat material of one colour (ARGB, null asserts): one layer over a colour texture of textureFlags.
HGrMaterial GrMaterialCreateColorEx(const uint32_t* colour, uint32_t materialFlags, uint32_t textureFlags);

// ---- Text models (the frame toolkit's text layout) -------------------------------------------------------

// A model of one line of text: length characters of text (fewer when a 0 comes first) at line height
// height (> 0), placed at position (its bottom-left), within rect, in colour (ARGB) with the font flags;
// the caller owns its one reference. The game thread.
HGrModel GrFontBuildModel(HGrFont font, const wchar* text, unsigned length, float height,
                          const MathVec3* position, const MathRect* rect, const uint32_t* colour, uint32_t flags);

// ---- Screen capture and images in caller memory -----------------------------------------------------------

// Device modes of GrDeviceSetMode; the hidden mode renders into a back buffer of its own metrics 10 and 11
// (width and height) without showing it.
constexpr unsigned GR_MODE_HIDDEN = 1;
// 24-bit RGB: three bytes per pixel, blue first (the little-endian bytes of 0xRRGGBB), rows top first.
constexpr unsigned GR_FORMAT_RGB888 = 4;

// Switches the device to mode. Nothing when there is no device. The game thread.
void GrDeviceSetMode(HGrDevice device, unsigned mode);
// Reads the current back buffer, scaled to dims, into bits (caller memory for one level of format, rows top
// first). Nothing when there is no device. The game thread.
void GrDeviceCapture(HGrDevice device, unsigned format, const GrImageDims* dims, void* bits);
// Zeroed memory for levels mip levels of an image of format (GR_FORMAT_ARGB8888, GR_FORMAT_RGB888 or
// GR_FORMAT_BLOCK4) and dims; palette must be null. Never null; GrImageFree releases it. Any thread.
void* GrImageAlloc(unsigned format, const GrImageDims* dims, unsigned levels, const void* palette);
void GrImageFree(void* bits); // null is ignored
// Converts levels levels of dims from source (srcFormat) into dest (destFormat); ARGB to RGB drops the
// alpha, RGB to ARGB makes it opaque; palettes must be null and flags 0. Any thread.
void GrImageBlt(void* dest, const void* destPalette, unsigned destFormat, const void* source,
                const void* srcPalette, unsigned srcFormat, const GrImageDims* dims, unsigned levels,
                uint32_t flags);
// Writes the first level of an ARGB or RGB image as an uncompressed BMP file at fileName (replacing it): 1
// when written, 0 when the file could not be written (logged; a partial file is removed). Any thread.
unsigned GrImageSaveFile(const wchar* fileName, const void* bits, const void* palette, unsigned format,
                         const GrImageDims* dims, unsigned levels);
