// GrNull.h: the headless device: answers the device calls as a working device would, draws nothing and
// records every call, so that tests can see what the event loop and the toolkit asked of the device.
#pragma once

#include "Engine/Gr/GrDdi.h"
#include "Engine/Gr/GrTexture.h"

// The recorded calls.
enum EGrNullCall : uint32_t {
    GR_NULL_CALL_VALIDATE = 1,
    GR_NULL_CALL_END_FRAME = 2,
    GR_NULL_CALL_CLEAR = 3,
    GR_NULL_CALL_SET_METRIC = 4,
    GR_NULL_CALL_GET_MODE_METRIC = 5,
    GR_NULL_CALL_SET_MODE = 18,            // device
    GR_NULL_CALL_CAPTURE = 19,             // device
    GR_NULL_CALL_GET_MODE = 20,            // device: answers the mode last set, GR_MODES before
};

// A new headless device: a handle holding one reference. Validates as usable until told otherwise, and
// keeps the metrics set on it so that GrDeviceGetModeMetric answers them. Any thread.
HGrDevice GrNullDeviceCreate();
// The two calls below take a device made by GrNullDeviceCreate.
// What GrDeviceValidate answers for the device from now on: 1 when valid, else 0. Any thread.
void GrNullDeviceSetValid(HGrDevice device, bool valid);
// Copies the first count (at most) recorded calls (EGrNullCall), oldest first, into calls; returns how
// many calls were recorded in all. Any thread.
unsigned GrNullDeviceGetCalls(HGrDevice device, uint32_t* calls, unsigned count);

// The headless graphics core's record of the calls that name no device (fonts, transforms and the rest of
// the core are the real ones).
// One recorded core call: what it was, its target, and its numbers in argument order (see EGrNullCall), the
// rest 0.
struct GrNullCoreCall {
    uint32_t call;
    uint32_t target;
    float values[6];
};

// Copies the first count (at most) recorded core calls, oldest first, into calls; returns how many were
// recorded in all. Any thread.
unsigned GrNullCoreGetCalls(GrNullCoreCall* calls, unsigned count);
// Forgets the recorded core calls. Any thread.
void GrNullCoreReset();

// ---- Cursors and models of the headless core (GrNullModel.cpp) ------------------------------------------
// The device records GrDeviceSetCursor and GrDeviceDrawModels among its calls; the calls that name no
// device go to the core's record. Textures, materials and models are the real ones (GrTexture.h,
// GrMaterial.h, GrModel.h):
// tests tell textures apart by their driver-interface ids (GrTextureGetDdiId) and compare their texels.
enum : uint32_t {
    GR_NULL_CALL_SET_CURSOR = 32,          // device
    GR_NULL_CALL_DRAW_MODELS = 33,         // device
    GR_NULL_CALL_ENUM_ADAPTER = 34,        // target: adapter; values: interface id
    GR_NULL_CALL_SET_VIEWPORT = 44,        // device
};

// The cursor the device shows: the driver-interface id of its texture (DDI_INVALID_ID: hidden) and its hot
// spot; false when GrDeviceSetCursor was never called on it. Any thread.
bool GrNullDeviceGetCursor(HGrDevice device, uint32_t* textureId, GrPixel* hotSpot);
// The flags adapter 0 of interface 0 (the only adapter) reports from now on; GR_ADAPTER_HW_CURSOR at start.
// Any thread.
void GrNullSetAdapterFlags(uint32_t flags);
// The video memory the null adapter reports in GrAdapterInfo (0 at start).
void GrNullSetAdapterMemory(uint64_t bytes);

// The driver-interface id of the first layer's texture of the material submodel draws with;
// DDI_INVALID_ID without one.
uint32_t GrNullModelTextureId(HGrModel model, unsigned submodel);

enum EGrNullObject : unsigned {
    GR_NULL_TEXTURES = 0, // 2D texture images
    GR_NULL_MATERIALS = 1,
    GR_NULL_GEOSETS = 2,
    GR_NULL_MODELS = 3,
    GR_NULL_OBJECT_KINDS = 4,
};
// Objects of a kind alive now. Any thread.
unsigned GrNullLiveCount(unsigned kind);

// ---- Viewports, draws and model state of the headless device (GrNull.cpp, GrNullModel.cpp) ---------------

// One GrDeviceSetViewport or GrDeviceDrawModels as the device saw it: the viewport, or the run of drawn
// models [first, first + count) of GrNullDeviceGetDrawnModels and the flags.
struct GrNullDraw {
    uint32_t call; // GR_NULL_CALL_SET_VIEWPORT or GR_NULL_CALL_DRAW_MODELS
    MathRect viewport;
    unsigned first;
    unsigned count;
    uint32_t flags;
};
// Copies the first count (at most) draws since the last GrNullDeviceClearDraws into draws and returns how
// many there were; the models they drew likewise (handles as passed, not referenced). Any thread.
unsigned GrNullDeviceGetDraws(HGrDevice device, GrNullDraw* draws, unsigned count);
unsigned GrNullDeviceGetDrawnModels(HGrDevice device, HGrModel* models, unsigned count);
void GrNullDeviceClearDraws(HGrDevice device);

// What a model (GrModel.h) holds: alpha and visible of its first submodel.
struct GrNullModelInfo {
    uint32_t tag;
    unsigned category;
    unsigned alpha;
    bool visible;
    int32_t cacheRefs;
    GrMatrix world; // transform slot 0
    bool hasCamera; // GrModelSetCamera / GrModelsSetCamera gave it one
    unsigned submodels;
};
void GrNullModelGetInfo(HGrModel model, GrNullModelInfo* info);
// The material of a submodel (GrMaterial.h): flags, the sort order it resolved to, and per layer (at most 2
// reported) the operation, the normalised layer flags and the driver-interface id of its texture
// (DDI_INVALID_ID: none).
struct GrNullMaterialInfo {
    uint32_t flags;
    int32_t sortOrder;
    unsigned layers;
    uint32_t operations[2];
    uint32_t layerFlags[2];
    uint32_t textureIds[2];
};
void GrNullModelGetMaterial(HGrModel model, unsigned submodel, GrNullMaterialInfo* info);
void GrNullMaterialGetInfo(HGrMaterial material, GrNullMaterialInfo* info);
// The vertices (five floats each: x, y, z, u, v) and indices of a submodel's geoset, copied up to the
// counts given; each returns how many the geoset has.
unsigned GrNullModelGetVertices(HGrModel model, unsigned submodel, float* floats, unsigned count);
unsigned GrNullModelGetIndices(HGrModel model, unsigned submodel, uint16_t* indices, unsigned count);
// Texel (x, y) of level 0 of the first layer's texture of a submodel, or of a texture, as ARGB; 0 without
// an image (a file not loaded yet) or outside it. The game thread.
uint32_t GrNullModelTexel(HGrModel model, unsigned submodel, unsigned x, unsigned y);
uint32_t GrNullTextureTexel(HGrTexture texture, unsigned x, unsigned y);
uint32_t GrNullTextureIdTexel(uint32_t textureId, unsigned x, unsigned y); // a 2D texture's DDI id
// The texel a colour texture of argb shows (colour textures are compressed blocks).
uint32_t GrNullColorTexel(uint32_t argb);

// ---- Screen capture of the headless device (GrNullCapture.cpp) -------------------------------------------

// What GrDeviceCapture reads from the headless device after frames ended frames (GrDeviceEndFrame), into
// bits of format (ARGB or RGB) and dims: pixel (x, y) from the top-left is 0xFF000000 | (x & 0xFF) << 16 |
// (y & 0xFF) << 8 | (frames & 0xFF). Any thread.
void GrNullCapturePattern(unsigned format, const GrImageDims& dims, unsigned frames, void* bits);
