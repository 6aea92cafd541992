// Gr.h: the graphics core's calls that the event loop and the frame toolkit make: the device, transforms
// and fonts.
#pragma once

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/RtlMath.h"

#include <cstdint>

// The graphics device. A creating call returns a handle holding one reference; HandleDuplicate adds one
// and HandleClose releases one (the device goes with the last). Wherever a device is passed, null means
// the current device (GrDeviceCreate's); the headless device (GrNull.h) never becomes current. The calls of
// this section do nothing (or answer 0) when null names no device.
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
constexpr unsigned GR_MODE_FULLSCREEN = 0;
constexpr unsigned GR_MODE_HIDDEN = 1;
constexpr unsigned GR_MODE_WINDOWED = 2;
// 24-bit RGB: three bytes per pixel, blue first (the little-endian bytes of 0xRRGGBB), rows top first.
constexpr unsigned GR_FORMAT_RGB888 = 4;
// 16-bit RGB: red in bits 11-15, green 5-10, blue 0-4.
constexpr unsigned GR_FORMAT_RGB565 = 5;
// 32-bit ABGR: bytes red, green, blue, alpha (how a GL back buffer reads back).
constexpr unsigned GR_FORMAT_ABGR8888 = 24;

// Switches the device to mode. Nothing when there is no device. The game thread.
void GrDeviceSetMode(HGrDevice device, unsigned mode);
// Reads the current back buffer, scaled to dims, into bits (caller memory for one level of format, rows top
// first). Nothing when there is no device. The game thread.
void GrDeviceCapture(HGrDevice device, unsigned format, const GrImageDims* dims, void* bits);
// Zeroed memory for levels mip levels of an image of format (GR_FORMAT_ARGB8888, GR_FORMAT_RGB888 or
// GR_FORMAT_BLOCK4) and dims; palette must be null. Never null; GrImageFree releases it. Any thread.
void* GrImageAlloc(unsigned format, const GrImageDims* dims, unsigned levels, const void* palette);
void GrImageFree(void* bits); // null is ignored
// Converts levels levels of dims from source (srcFormat) into dest (destFormat) between ARGB, ABGR and RGB:
// to RGB drops the alpha, from RGB makes it opaque; palettes must be null and flags 0. Any thread.
void GrImageBlt(void* dest, const void* destPalette, unsigned destFormat, const void* source,
                const void* srcPalette, unsigned srcFormat, const GrImageDims* dims, unsigned levels,
                uint32_t flags);
// Writes the first level of an ARGB or RGB image as an uncompressed BMP file at fileName (replacing it): 1
// when written, 0 when the file could not be written (logged; a partial file is removed). Any thread.
unsigned GrImageSaveFile(const wchar* fileName, const void* bits, const void* palette, unsigned format,
                         const GrImageDims* dims, unsigned levels);

// ---- The graphics device: creation, frames, queues and settings ----------------------------------------
// A device created by GrDeviceCreate speaks to a back end through the driver interface (GrDdi.h). The calls
// below take its handle or null for the current device (the first one created, or the last made current);
// a null handle with no current device asserts "ptr", and so does a headless device. The game thread.

constexpr unsigned GR_MODES = 3;     // GR_MODE_FULLSCREEN, GR_MODE_HIDDEN, GR_MODE_WINDOWED
constexpr unsigned GR_METRICS = 26;  // signed 32-bit values per mode
constexpr unsigned GR_METRIC_TEXTURE_MAX_CX = 23, GR_METRIC_TEXTURE_MAX_CY = 24; // the back end's only
constexpr unsigned GR_DEBUGS = 6;

// A device on interface interfaceId (0: GrDeviceSelectInterface) and its adapter, with the metrics, modes
// and title of source when given; null when the back end could not create its context. The first device
// becomes current. The interactive context's thread.
HGrDevice GrDeviceCreate(unsigned interfaceId, unsigned adapter, HGrDevice source);
// The first interface that reports adapter 0 as a hardware device, tried in the order 3, 1, 2; 1 when
// none does. Decided once for the process.
unsigned GrDeviceSelectInterface();
// 1 when mode modeIndex of the adapter exists, with its size, colour bits and refresh rate (each out is
// cleared first; null asserts).
unsigned GrDeviceEnumDisplayMode(unsigned interfaceId, unsigned adapter, unsigned modeIndex, uint32_t* width,
                                 uint32_t* height, uint32_t* colorBits, uint32_t* refreshRate);
// Sends what was queued so far and starts a new sub-frame: 1 when the back end took it.
unsigned GrDeviceFlush(HGrDevice device);
void     GrDeviceSetCurrent(HGrDevice device); // null asserts
unsigned GrDeviceIsCreated();                  // 1 while a current device exists
unsigned GrDeviceGetInterface(HGrDevice device);
// Has the back end rebuild its device now (not queued); counted.
void     GrDeviceRecreate(HGrDevice device);
unsigned GrDeviceGetRecreateCount(HGrDevice device);
// The calls below need the back end's answer at once: calling them inside a sub-frame asserts.
// Copies the back buffer into texture (null: none); the flush result.
unsigned GrDeviceCopyBackBuffer(HGrDevice device, HGrTexture texture);
// The back end's native window (0 when it has none).
uint64_t GrDeviceGetWindow(HGrDevice device);
// An input-method command (0-6) with its two values; the flush result.
unsigned GrDeviceImeCommand(HGrDevice device, unsigned command, uint32_t a, uint32_t b);
// The back end withdraws the capability bits of mask.
void     GrDeviceDisableCaps(HGrDevice device, uint32_t mask);

// The current mode (GR_MODES when none yet, or no device); outside a frame the pending settings go first.
unsigned GrDeviceGetMode(HGrDevice device);
// Metric of the current mode, 0 when it has no value; outside a frame the pending settings go out first.
uint32_t GrDeviceGetMetric(HGrDevice device, unsigned metric);
// The window title, converted to narrow text.
void     GrDeviceSetTitle(HGrDevice device, const wchar* title);
// Distance haze (colour ARGB, fading from start to end) and height haze (between min and max) of the top of
// the haze stack; push saves a copy, pop restores the one below (popping the last one asserts).
void     GrDeviceSetHaze(HGrDevice device, const uint32_t* colour, float start, float end);
void     GrDeviceSetHazeHeight(HGrDevice device, float min, float max);
void     GrDevicePushHaze(HGrDevice device);
void     GrDevicePopHaze(HGrDevice device);
// count clip planes of four floats each.
void     GrDeviceSetClipPlanes(HGrDevice device, unsigned count, const float* planes);
// Draws into texture (null: the back buffer again, which sends what was drawn), with the depth buffer or
// the depth texture; asserts "texture || useDepthBuffer".
void     GrDeviceSetRenderTarget(HGrDevice device, HGrTexture texture, unsigned useDepthBuffer,
                                 HGrTexture depthTexture);
// Global shader constant constantId: four floats.
void     GrDeviceSetConstant(HGrDevice device, unsigned constantId, const float* value);
// The back end gets the textures now.
void     GrDeviceTouchTextures(HGrDevice device, unsigned count, const HGrTexture* textures);
unsigned GrDeviceGetDebugMode(HGrDevice device);
void     GrDeviceSetDebugMode(HGrDevice device, unsigned mode); // mode < GR_DEBUGS

// ---- Performance counters and graphs -------------------------------------------------------------------

constexpr unsigned GR_COUNTERS = 18;
constexpr unsigned GR_COUNTER_DRAW_CALLS = 2, GR_COUNTER_FRAMES = 4, GR_COUNTER_MATERIALS = 6;
constexpr unsigned GR_COUNTER_MATERIAL_PASSES = 7, GR_COUNTER_VERTICES_HARDWARE_TRANSFORM = 14;
constexpr unsigned GR_COUNTER_VERTICES_SOFTWARE_TRANSFORM = 15, GR_COUNTER_VIDMEM_RESOURCES = 16;
constexpr unsigned GR_COUNTER_VIDMEM_TOTAL = 17;
// Periods of GrPerfGetCounter: 0 average per frame over the last second or so, 1 so far in this frame,
// 2 the last frame, 3 the window's total, 4 the running total at the last frame's end.
constexpr unsigned GR_PERIODS = 5;

// Adds to one of the back ends' counters (2, 6, 7, 14-17; any other asserts). The game thread.
void     GrPerfAddCounter(unsigned counter, uint32_t value);
uint32_t GrPerfGetCounter(unsigned counter, unsigned period);

HANDLE_DECLARE(HGrPerfGraph);
struct GrPerfRange {
    float min, max;
};
// A graph of seriesCount (> 0) series with names and ARGB colours over range, and at most 32 named toggles;
// everything is copied. The game thread.
HGrPerfGraph GrPerfGraphCreate(const wchar* title, unsigned seriesCount, const wchar* const* seriesNames,
                               const uint32_t* seriesColors, const GrPerfRange* range, unsigned toggleCount,
                               const wchar* const* toggleNames);
// One sample per series; the back end of the current device reads it at the next flush.
void GrPerfGraphAddSample(HGrPerfGraph graph, const float* values);
