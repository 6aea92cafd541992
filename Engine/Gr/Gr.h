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
// 1 when adapter number adapter of interface interfaceId exists: its name (at most nameChars characters with
// the terminator) into name and its flags (GR_ADAPTER_...) into *flags, each skipped when null; info, when
// given, is left alone. 0 when there is no such adapter (outs untouched).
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
