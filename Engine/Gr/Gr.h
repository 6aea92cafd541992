// Gr.h: the graphics core's calls that the event loop and the frame toolkit make: the device, transforms
// and fonts.
#pragma once

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/RtlMath.h"
#include "Engine/Gr/GrMath.h"

#include <cstdint>

// The graphics device. A creating call returns a handle holding one reference; HandleDuplicate adds one
// and HandleClose releases one (the device goes with the last). Wherever a device is passed, null means
// the current device (GrDeviceCreate's); the tests' recording device (GrNull.h) never becomes current. The
// calls of this section do nothing (or answer 0) when null names no device.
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
// Five module-global transform stacks, addressed by index (5 or more asserts "transform < GR_TRANSFORMS").
// Each operation multiplies the current matrix on the right (M' = M x Op: it applies to points first); a
// point p maps to (row_i . (p, 1)). View space is left-handed: +x right, +y up, +z forward. Angles in
// radians. Each stack has 96 matrix slots and 30 push levels; going past either asserts. Every operation
// except GrTransformSetMatrix, GrTransformGetMatrix, GrTransformPoints and GrTransformVectors releases the
// current camera snapshot when it changes the projection or the view. The game thread; no device needed.

enum EGrTransform : unsigned {
    GR_TRANSFORM_PROJECTION = 0,
    GR_TRANSFORM_VIEW = 1,
    GR_TRANSFORM_WORLD = 2,    // object to world; models copy it
    GR_TRANSFORM_TEXTURE = 3,  // texture transform models copy
    GR_TRANSFORM_TEXTURE2 = 4, // second texture transform (2 x 2 for bump stages)
    GR_TRANSFORMS = 5,
};

// Projection kinds: what a field-of-view angle measures. Anything else asserts
// "No valid case for switch variable 'EGrPerspectiveType'".
enum EGrPerspectiveType : unsigned {
    GR_PERSPECTIVE_DIAGONAL = 0,   // the diagonal up to 16:9; wider screens keep a 16:9 screen's height
    GR_PERSPECTIVE_HORIZONTAL = 1, // the horizontal angle
    GR_PERSPECTIVE_VERTICAL = 2,   // the vertical angle
    GR_PERSPECTIVE_TYPES = 3,
};

// Restarts at the slot after the one the last push saved, as the identity (a whole matrix).
void GrTransformSetIdentity(unsigned transform);
void GrTransformSetMatrix(unsigned transform, const GrMatrix* matrix);
const GrMatrix* GrTransformGetMatrix(unsigned transform);
// Saves the current matrix; pop returns to the matrix saved popCount levels up and returns its slot.
void GrTransformPush(unsigned transform);
unsigned GrTransformPop(unsigned transform, unsigned popCount);
// A push and then a pop of popCount.
void GrTransformPushPop(unsigned transform, unsigned popCount);
// The operations. Scales need positive factors except on the texture transforms (GrTransformScaleUniform:
// on GR_TRANSFORM_TEXTURE only; GrTransformScaleOffset: on GR_TRANSFORM_TEXTURE only) and never touch the
// view. GrTransformScaleOffset scales, then adds offset. The rotation axis and the look-at up vector are
// unit length; a basis is three orthonormal rows with their translations.
void GrTransformTranslate(unsigned transform, const MathVec3* offset);
void GrTransformRotate(unsigned transform, float angle, const MathVec3* axis);
void GrTransformScale(unsigned transform, const MathVec3* scale);
void GrTransformScaleUniform(unsigned transform, float scale);
void GrTransformScaleOffset(unsigned transform, const MathVec3* scale, const MathVec3* offset);
void GrTransformMultiplyBasis(unsigned transform, const float* row0, const float* row1, const float* row2);
void GrTransformLookAt(unsigned transform, const MathVec3* eye, const MathVec3* target, const MathVec3* up);
// A private copy of the current matrix with flags, its rows rescaled to agree with the scale flags.
void GrTransformSetFlags(unsigned transform, uint32_t flags);
// Pops one level and leaves the current matrix's inverse times the restored one.
void GrTransformPopInverse(unsigned transform);
// Pops one level and leaves the restored matrix expressed in the space of the one that was current (that
// matrix's inverse times the restored one): what a matrix saved in one space is in another.
void GrTransformPopRelative(unsigned transform);
// Multiplies by the inverse of the current view.
void GrTransformMultiplyInverseView(unsigned transform);
// Maps rectangle from onto to, scaled by scale and moved by offset; with projection nonzero the offset
// scales with depth. The view asserts.
void GrTransformMapRect(unsigned transform, const MathRect* from, const MathRect* to, const MathVec2* scale,
                        const MathVec2* offset, unsigned projection);
// In place through the current matrix, or with toLocal through its inverse (3 floats each; vectors
// without the translation).
void GrTransformPoints(unsigned transform, unsigned toLocal, unsigned count, float* points);
void GrTransformVectors(unsigned transform, unsigned toLocal, unsigned count, float* vectors);
// Replaces the current matrix by its inverse. Only rotations with a uniform scale invert (a non-uniform
// scale or a shear asserts); a matrix scaled to nothing becomes all zeros.
void GrTransformInvert(unsigned transform);
// The current projection's m22 / m00 and m22 / m11 into out[2]: how far x and y reach per unit of depth.
void GrTransformGetProjectionScale(float* out);

// ---- Projections and the screen (GrCamera.cpp) ----
// A perspective projection of rect on the plane at depth along +z: x/w and y/w run from -1 to 1 across it;
// the near plane lies at depth/1024. The view asserts.
void GrTransformFrustum(unsigned transform, const MathRect* rect, float depth);
// An orthographic projection of rect, view z 0..depth onto 0..1.
void GrTransformOrthoOffCenter(unsigned transform, const MathRect* rect, float depth);
// A centred perspective of field of view fov of the given kind at aspect width / height.
void GrTransformPerspective(unsigned transform, float fov, float depth, float aspect, unsigned kind);
// As GrTransformPerspective at the current device's back-buffer aspect (1 when either size is 0).
void GrTransformPerspectiveViewport(unsigned transform, float fov, float depth, unsigned kind);
// fov of kind fromKind as a field of view of kind toKind at aspect.
float GrTransformConvertFov(float fov, float aspect, unsigned fromKind, unsigned toKind);
// The tangents of the half angles (horizontal, vertical) of a centred perspective, into out[2].
void GrTransformGetFovTangents(float* out);
// The world point on the ray through screen point (x, y) (-1..1, +y up) at the far plane (far nonzero) or
// the near plane, into out; returns out.
MathVec3* GrTransformUnproject(MathVec3* out, float x, float y, unsigned far);
// The unit world direction of the ray through screen point (x, y).
MathVec3* GrTransformScreenRay(MathVec3* out, float x, float y);
// The screen point of a world point, into out[2].
void GrTransformProjectPoint(float* out, const MathVec3* point);
// Points of 4 floats (x, y, z, w) multiplied in place by the current projection's 4 x 4 for the back ends.
void GrTransformProjectPoints4(unsigned count, float* points);
// The current view and projection as 4 x 4 matrices for row vectors (v' = v M), as the back ends take them.
void GrTransformGetViewProjection(float* view, float* projection);

// ---- Camera snapshots (GrCameraSnapshot.cpp) ----
// A snapshot freezes the current view and projection with the frustum derived from them; the back ends name
// it by a DDI id of type 3 that changes each time it is rebuilt. The game thread.
class GrCamera;
// The current snapshot, built on demand; a device must exist.
GrCamera* GrTransformGetCamera();
// A reference for a holder (a model drawing with it), and its release: the last release takes the id away
// and keeps the snapshot for reuse.
void GrCameraAddRef(GrCamera* camera);
void GrTransformReleaseCamera(GrCamera* camera);
// Replaces the current snapshot's occluders with count quads of 4 points (3 floats each): each hides what
// lies behind it as seen from the eye.
void GrTransformAddOccluders(unsigned count, const float* points);
// The frustum: planes P0..P3 the sides, P4 the far plane (positive outside), and the points (the eye, then
// the far corners). Either out pointer may be null.
void GrCameraGetFrustum(const GrCamera* camera, const MathPlane** planes, const MathVec3** points);
// What the draw collector culls with: the id, the frustum planes, the depth span (near plane centre to far
// plane centre) and the occluders' planes (5 per occluder).
void GrCameraGetCullData(const GrCamera* camera, uint32_t* id, const MathPlane** planes, float* depthSpan,
                         unsigned* occluderPlaneCount, const MathPlane** occluderPlanes);
const GrMatrix* GrCameraGetViewMatrix(const GrCamera* camera);

// ---- Fonts ----------------------------------------------------------------------------------------------
// Pre-rendered glyph fonts. A creating call returns a handle holding one reference; HandleDuplicate adds
// one and HandleClose releases one (the font goes with the last). The game thread.

HANDLE_DECLARE(HGrFont);

// Cell dimensions of a font in pixels.
struct GrFontDims {
    uint32_t width;
    uint32_t height;
};

// A new font of cells extents (height nonzero, asserted) with no glyph files yet. Mode 0 computes only the
// spacing and the default advance from the cell height; any other mode also takes its coverage levels and
// the letters' spacing profiles from the glyphs.
HGrFont GrFontCreate(unsigned mode, const GrFontDims* extents);
// Registers the glyph file fileName (copied) for the characters firstChar <= ch < termChar, loaded on first
// use.
void GrFontAddRange(HGrFont font, wchar firstChar, wchar termChar, const wchar* fileName);
// The built-in default font.
HGrFont GrFontCreateDefault();
// The font's cell dimensions.
GrFontDims GrFontGetSize(HGrFont font);
// How many of the first length characters of text (fewer when a 0 character comes first) fit in maxWidth
// at line height height (> 0) in the same units: the count into *chars and their width into *width (either
// may be null, not both).
void GrFontMeasureText(HGrFont font, const wchar* text, unsigned length, float maxWidth, float height,
                       unsigned flags, unsigned* chars, float* width);
// Unloads every glyph file not used for five minutes; it loads again when next needed.
void GrFontPurgeRanges();
// The fonts' per-frame upkeep (GrDeviceEndFrame calls it): the frame clock, idle colour ramps and the watch
// on callers that rebuild text models every frame.
void GrFontUpdate();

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
// 1 when adapter number adapter of interface interfaceId (0: the interface GrDeviceSelectInterface settles
// on) exists, as its back end answers at once: its name (at most nameChars characters with the terminator)
// into name, its capability flags (GR_ADAPTER_...) into *flags and its video memory in bytes into
// *videoMemoryBytes, each skipped when null. Every out is cleared first (the name to "" when nameChars is
// given), so that 0 (no such adapter, or no back end) leaves them empty. The game thread.
unsigned GrDeviceEnumAdapter(unsigned interfaceId, unsigned adapter, unsigned nameChars, wchar* name,
                             uint32_t* flags, uint32_t* videoMemoryBytes);
// Queues the visible submodels of count models (count > 0 needs models) for drawing in the current viewport;
// the bytes queued, 0 when there is no device.
unsigned GrDeviceDrawModels(HGrDevice device, unsigned count, const HGrModel* models, uint32_t flags);

// Texture flags (GR_TEXTURE_...): what callers pass; the core derives the rest (GrTexture.h).
constexpr uint32_t GR_TEXTURE_TRANSFER_OWNERSHIP = 0x1; // internal creators only: the texture takes the bits
constexpr uint32_t GR_TEXTURE_BLIT_SOURCE = 0x2;        // keeps its image so that it can be a blit source
constexpr uint32_t GR_TEXTURE_CURSOR = 0x4;             // a cursor image: 32 x 32 only
constexpr uint32_t GR_TEXTURE_SINGLE_LEVEL = 0x10; // set with GR_TEXTURE_NO_MIP_LEVELS, for the back ends
constexpr uint32_t GR_TEXTURE_NO_MIP_LEVELS = 0x20;
constexpr uint32_t GR_TEXTURE_ENABLE_MODIFICATION = 0x40; // may be changed after creation
constexpr uint32_t GR_TEXTURE_FORCE_MIP_LEVELS = 0x100;   // the caller's level count instead of the chain
constexpr uint32_t GR_TEXTURE_RENDER_TARGET_OPTION = 0x200;
constexpr uint32_t DDI_TEXTURE_RENDER_TARGET = 0x10000;
constexpr uint32_t DDI_TEXTURE_TRANSFER_DEVICE = 0x20000; // a file texture whose image a device may take

// A texture of format (not paletted) and dims (sides powers of two, at least 4) from caller bits: levels
// levels one after the other, largest first, tight rows (read during the call). The missing levels of the
// chain are built. Bad arguments assert. An interactive context.
HGrTexture GrTextureCreate(const void* bits, unsigned format, const GrImageDims* dims, unsigned levels,
                           uint32_t flags);
// Whether GrTextureCreate takes format and dims (a format of the table, not paletted; sides powers of two,
// at least 4), which it asserts: callers check images from outside before making their textures.
bool GrTextureCanCreate(unsigned format, const GrImageDims* dims);
// The texture of fileName (an archive path or a disk path; null asserts), shared by name and by
// GR_TEXTURE_NO_MIP_LEVELS: without GR_TEXTURE_ENABLE_MODIFICATION the same texture object comes back,
// with it a new object sharing the image until one of them changes it. Loaded in the background (at most
// 64 KiB of files a frame, each file polled at most every 10 frames); a missing disk file or a bad file logs
// an Error and leaves a transparent 4 x 4 image, a missing archive file is waited for.
HGrTexture GrTextureCreateFromFile(const wchar* fileName, uint32_t flags);
// A modifiable texture: a new object on the same image (copied when either changes); otherwise the same
// texture object under a new handle.
HGrTexture GrTextureClone(HGrTexture source);
// Copies all of source's level 0 into dest with its top-left corner at position (null: (0, 0)).
void GrTextureCopy(HGrTexture dest, const GrPixel* position, HGrTexture source, uint32_t flags);
// A material of layerCount (1..32) layers: per layer a texture, an op (below GR_TEXOP_FIRST_EFFECT) and
// optionally layer flags, a texture-coordinate set and a texture transform (null arrays read as zeros). A
// layer above the first with op 0 hides the layers below it. Equal materials are shared (GrMaterial.h); the
// material holds a reference on each texture. sortOrder below GR_SORTS; 0 lets the material choose, and one
// that does not suit the material is corrected with an Error line. Bad arguments assert. The game thread.
HGrMaterial GrMaterialCreate(unsigned layerCount, const HGrTexture* textures, const uint32_t* operations,
                             const uint32_t* layerFlags, const int32_t* texArray, const int32_t* texTransform,
                             uint32_t materialFlags, uint32_t sortOrder);
// A geoset of vertexCount vertices of vertexFormat (GrFvf.h) and indexCount 16-bit indices in one blend
// group, copied from the caller (or adopted, GrGeoset.h). An interactive context.
HGrGeoset GrGeosetCreate(unsigned vertexCount, unsigned vertexFormat, const void* vertices,
                         unsigned indexCount, const uint16_t* indices, uint32_t flags);
// A model of count submodels, submodel i drawing geosets[i] (a geoset or a dynaset) with materials[i],
// shown when visible[i] (null: all) in colors[i] (ARGB; null: opaque white); it holds a reference on each.
// More calls: GrModel.h.
HGrModel GrModelCreate(unsigned count, const HGrGeoset* geosets, const HGrMaterial* materials,
                       const unsigned* visible, const uint32_t* colors);
// Stores the current world transform (GR_TRANSFORM_WORLD) into transform slot index; a matrix that is not
// finite or reaches 1,000,000 away is stored as the identity with an Error line.
void GrModelSetTransform(HGrModel model, unsigned index);
// Submodel submodel (below the model's count, asserted) draws with material from now on; asserts while a
// device holds the model for drawing (GrDeviceDrawModels until that device's sub-frame ends).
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
// asserts. The cache count is no reference: closing a model's last handle while it is cached asserts.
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
// A modifiable texture of format and dims with no image yet: the full chain, one level with
// GR_TEXTURE_NO_MIP_LEVELS, or levels (non-zero only with GR_TEXTURE_FORCE_MIP_LEVELS).
HGrTexture GrTextureCreateEmpty(unsigned format, const GrImageDims* dims, unsigned levels, uint32_t flags);
// A 4 x 4 texture of one colour (ARGB, null asserts): DXT1 when alpha is 255 or 0, else DXT5.
HGrTexture GrTextureCreateColorEx(const uint32_t* colour, uint32_t flags);
HGrTexture GrTextureCreateColor(const uint32_t* colour);
// Copies sourceRect (null asserts; clipped to the source level and the destination) of source's level into
// dest at position (null: (0, 0)); flags are the image library's GR_BLT_ flags.
void GrTextureBlt(HGrTexture dest, const GrPixel* position, HGrTexture source, const GrPixelRect* sourceRect,
                  unsigned level, uint32_t flags);
// A flat material of one colour (ARGB, null asserts): one layer over a colour texture of textureFlags,
// operation 0 when opaque, else 7.
HGrMaterial GrMaterialCreateColorEx(const uint32_t* colour, uint32_t materialFlags, uint32_t textureFlags);
HGrMaterial GrMaterialCreateColor(const uint32_t* colour);

// The other texture calls (changes, render targets, sheets, cube textures, the frame upkeep): GrTexture.h.

// ---- Text models (the frame toolkit's text layout) -------------------------------------------------------

// A model of one line of text: length characters of text (fewer when a 0 comes first) at line height
// height (> 0), placed at position (its bottom-left), within rect, in colour (ARGB) with the font flags;
// the caller owns its one reference. The game thread.
HGrModel GrFontBuildModel(HGrFont font, const wchar* text, unsigned length, float height,
                          const MathVec3* position, const MathRect* rect, const uint32_t* colour,
                          uint32_t flags);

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
// Image memory, conversions and image files: GrImage.h.

// ---- The graphics device: creation, frames, queues and settings ----------------------------------------
// A device created by GrDeviceCreate speaks to a back end through the driver interface (GrDdi.h). The calls
// below take its handle or null for the current device (the first one created, or the last made current);
// a null handle with no current device asserts "ptr". The game thread.

constexpr unsigned GR_MODES = 3;    // GR_MODE_FULLSCREEN, GR_MODE_HIDDEN, GR_MODE_WINDOWED
constexpr unsigned GR_METRICS = 26; // signed 32-bit values per mode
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
void GrDeviceSetCurrent(HGrDevice device); // null asserts
unsigned GrDeviceIsCreated();              // 1 while a current device exists
unsigned GrDeviceGetInterface(HGrDevice device);
// Has the back end rebuild its device now (not queued); counted.
void GrDeviceRecreate(HGrDevice device);
unsigned GrDeviceGetRecreateCount(HGrDevice device);
// The calls below need the back end's answer at once: calling them inside a sub-frame asserts.
// Copies the back buffer into texture (null: none); the flush result.
unsigned GrDeviceCopyBackBuffer(HGrDevice device, HGrTexture texture);
// 1 when every pass of material runs on device (null: the current one): the back end is asked at once;
// 0 for a material the core already found invalid. Outside a sub-frame.
unsigned GrDeviceValidateMaterial(HGrDevice device, HGrMaterial material);
// The back end's native window (0 when it has none).
uint64_t GrDeviceGetWindow(HGrDevice device);
// An input-method command (0-6) with its two values; the flush result.
unsigned GrDeviceImeCommand(HGrDevice device, unsigned command, uint32_t a, uint32_t b);
// The back end withdraws the capability bits of mask.
void GrDeviceDisableCaps(HGrDevice device, uint32_t mask);

// The current mode (GR_MODES when none yet, or no device); outside a frame the pending settings go first.
unsigned GrDeviceGetMode(HGrDevice device);
// Metric of the current mode, 0 when it has no value; outside a frame the pending settings go out first.
uint32_t GrDeviceGetMetric(HGrDevice device, unsigned metric);
// The window title, converted to narrow text.
void GrDeviceSetTitle(HGrDevice device, const wchar* title);
// Distance haze (colour ARGB, fading from start to end) and height haze (between min and max) of the top of
// the haze stack; push saves a copy, pop restores the one below (popping the last one asserts).
void GrDeviceSetHaze(HGrDevice device, const uint32_t* colour, float start, float end);
void GrDeviceSetHazeHeight(HGrDevice device, float min, float max);
void GrDevicePushHaze(HGrDevice device);
void GrDevicePopHaze(HGrDevice device);
// count clip planes of four floats each.
void GrDeviceSetClipPlanes(HGrDevice device, unsigned count, const float* planes);
// Draws into texture (null: the back buffer again, which sends what was drawn), with the depth buffer or
// the depth texture; asserts "texture || useDepthBuffer".
void GrDeviceSetRenderTarget(HGrDevice device, HGrTexture texture, unsigned useDepthBuffer,
                             HGrTexture depthTexture);
// Global shader constant constantId: four floats.
void GrDeviceSetConstant(HGrDevice device, unsigned constantId, const float* value);
// The back end gets the textures now.
void GrDeviceTouchTextures(HGrDevice device, unsigned count, const HGrTexture* textures);
unsigned GrDeviceGetDebugMode(HGrDevice device);
void GrDeviceSetDebugMode(HGrDevice device, unsigned mode); // mode < GR_DEBUGS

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
void GrPerfAddCounter(unsigned counter, uint32_t value);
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
