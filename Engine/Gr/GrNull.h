// GrNull.h: what the upper layers' tests draw through: a real device on the recording back end (DdiRecord.h,
// library EngineGrRecord) that also notes the device calls, so that tests can see what the event loop and
// the toolkit asked of the device and what it drew.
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

// A new device on the recording back end (installed first when it is not), never the current device: a
// handle holding one reference. It validates as usable until told otherwise. The game thread.
HGrDevice GrNullDeviceCreate();
// The calls below take a device made by GrNullDeviceCreate.
// What GrDeviceValidate answers for the device from now on: the device's answer when valid, else 0. Any
// thread.
void GrNullDeviceSetValid(HGrDevice device, bool valid);
// Copies the first count (at most) recorded calls (EGrNullCall), oldest first, into calls; returns how
// many calls were recorded in all. Any thread.
unsigned GrNullDeviceGetCalls(HGrDevice device, uint32_t* calls, unsigned count);

// ---- Cursors and models (GrNull.cpp, GrNullModel.cpp) ------------------------------------------------------
// The device records GrDeviceSetCursor and GrDeviceDrawModels among its calls; the adapter is the recording
// back end's (DdiRecordSetAdapterFlags, DdiRecordSetAdapterMemory). Textures, materials and models are the
// real ones (GrTexture.h, GrMaterial.h, GrModel.h):
// tests tell textures apart by their driver-interface ids (GrTextureGetDdiId) and compare their texels.
enum : uint32_t {
    GR_NULL_CALL_SET_CURSOR = 32,          // device
    GR_NULL_CALL_DRAW_MODELS = 33,         // device
    GR_NULL_CALL_SET_VIEWPORT = 44,        // device
};

// The cursor the device shows: the driver-interface id of its texture (DDI_INVALID_ID: hidden) and its hot
// spot; false when GrDeviceSetCursor was never called on it. Any thread.
bool GrNullDeviceGetCursor(HGrDevice device, uint32_t* textureId, GrPixel* hotSpot);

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

// ---- Viewports, draws and model state (GrNull.cpp, GrNullModel.cpp) --------------------------------------

// One SET_VIEWPORT or DRAW_BATCH record the device issued (received by the back end or still queued): the
// viewport, or the run of models [first, first + count) of GrNullDeviceGetDrawnModels the batch draws, in
// the core's order (sorted, culled, the submodels of one model drawn in a row counted once).
struct GrNullDraw {
    uint32_t call; // GR_NULL_CALL_SET_VIEWPORT or GR_NULL_CALL_DRAW_MODELS
    MathRect viewport;
    unsigned first;
    unsigned count;
};
// Copies the first count (at most) draws since the last GrNullDeviceClearDraws into draws and returns how
// many there were; the models they drew likewise (the handles last passed to GrDeviceDrawModels for them,
// not referenced). The game thread.
unsigned GrNullDeviceGetDraws(HGrDevice device, GrNullDraw* draws, unsigned count);
unsigned GrNullDeviceGetDrawnModels(HGrDevice device, HGrModel* models, unsigned count);
// Forgets the draws, and everything the recording back end kept (DdiRecordClearCalls). The game thread.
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
