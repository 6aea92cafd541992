// GrDdi.h: the driver interface between the graphics core and its render back ends: the command records
// the core queues, the statuses the back ends answer, the object types they name by id, the entry every
// back end exports and the table of core routines a back end calls back.
#pragma once

#include "Engine/Gr/Gr.h"

#include <cstddef>
#include <cstdint>

// ---- Interfaces, statuses, object types ---------------------------------------------------------------

// Interface ids of GrDeviceCreate and GrDeviceCallDdi. GR_INTERFACE_RECORD is the recording back end of the
// tests: reached only through GrDeviceRegisterEntry and never chosen by GrDeviceSelectInterface.
enum EGrInterface : unsigned {
    GR_INTERFACE_DX9 = 1,
    GR_INTERFACE_GLES3 = 2,
    GR_INTERFACE_NULL = 3,
    GR_INTERFACE_RECORD = 4,
    GR_INTERFACES = 5,
};

// Statuses of a back end's entry. Every non-zero status is a failure to the core.
enum EDdiStatus : uint32_t {
    DDI_STATUS_OK = 0,
    DDI_STATUS_DEVICE_LOST = 2,
    DDI_STATUS_NOT_READY = 3,
    DDI_STATUS_NO_ADAPTER = 4,
    DDI_STATUS_NO_API = 5,
    DDI_STATUS_NO_MODE = 6,
    DDI_STATUS_NOT_POSSIBLE = 7,
    DDI_STATUS_UNKNOWN_COMMAND = 9,
};

// Object types: each has its own id space; ids start at 1, 0 is never an object.
enum EDdiIds : uint32_t {
    DDI_MATERIAL_TEXTURES = 0,
    DDI_DEVICE = 1,
    DDI_DYNASET = 2,
    DDI_CAMERA = 3,
    DDI_GEOSET = 4,
    DDI_MODEL = 5,
    DDI_PERF_GRAPH = 6,
    DDI_SHADER = 7,
    DDI_PIXEL_PROGRAM = 8,
    DDI_VERTEX_PROGRAM = 9,
    DDI_TEXTURE = 10,
    DDI_IDS = 11,
};
constexpr uint32_t DDI_INVALID_ID = 0xFFFFFFFF;
constexpr uint32_t DDI_TEXTURE_2D = 0, DDI_TEXTURE_CUBE = 2;

// Adapter capability flag: a software rasteriser, which interface selection skips.
constexpr uint32_t DDI_ADAPTER_SOFTWARE = 0x80000;

// A back end's entry: runs the records of buffer (bytes long) for device context contextId (0 for the
// queries sent before a device exists) and answers the status of the last record (2 and 3 count as 0).
// The game thread.
typedef uint32_t (*FDdiEntry)(uint32_t contextId, uint32_t bytes, const void* buffer);

// ---- Command records ----------------------------------------------------------------------------------
// A record is a run of 32-bit words {record bytes, command type, parameters}; records lie back to back and
// a back end steps from one to the next by the byte count (by the batch bytes for a draw batch). Addresses
// are 64-bit fields kept as two words, so that no record needs more than 4-byte alignment.

enum EDdiCmd : uint32_t {
    DDI_CMD_CLEAR = 0,
    DDI_CMD_SET_CLIP_PLANES = 1,
    DDI_CMD_DESTROY_WINDOW = 2,
    DDI_CMD_COPY_BACK_BUFFER = 3,
    DDI_CMD_SET_CURSOR = 4,
    DDI_CMD_DESTROY_CONTEXT = 5,
    DDI_CMD_DISABLE_CAPS = 6,
    DDI_CMD_GET_CAPS = 7,
    DDI_CMD_GET_WINDOW = 8,
    DDI_CMD_SET_HAZE = 9,
    DDI_CMD_SET_HAZE_HEIGHT = 10,
    DDI_CMD_IME = 11,
    DDI_CMD_CREATE_CONTEXT = 12,
    DDI_CMD_RECREATE_DEVICE = 13,
    DDI_CMD_SHOW_PERF_HUD = 14,
    DDI_CMD_PRESENT = 15,
    DDI_CMD_READ_BACK_BUFFER = 16,
    DDI_CMD_UPDATE_DEVICE = 17,
    DDI_CMD_SET_RENDER_TARGET = 18,
    DDI_CMD_SET_VIEWPORT = 20,
    DDI_CMD_DRAW_BATCH = 21,
    DDI_CMD_BATCH_SET_TEXTURES = 22,
    DDI_CMD_BATCH_DRAW_DYNAMIC = 23,
    DDI_CMD_BATCH_DRAW_STATIC = 24,
    DDI_CMD_BATCH_SET_STATE = 25,
    DDI_CMD_GET_ADAPTER = 26,
    DDI_CMD_GET_DISPLAY_MODE = 27,
    DDI_CMD_RELEASE = 28,
    DDI_CMD_SET_LIGHT = 29,
    DDI_CMD_UPDATE_PERF_GRAPH = 30,
    DDI_CMD_VALIDATE_SHADER = 32,
    DDI_CMD_TOUCH_TEXTURES = 33,
    DDI_CMD_UPDATE_TEXTURE_RECT = 34,
    DDI_CMDS = 35,
};

// An address in a record: the low word first.
struct DdiAddr {
    uint32_t lo, hi;
};
inline DdiAddr DdiAddrOf(const void* pointer) {
    const uint64_t value = (uint64_t)(uintptr_t)pointer;
    return {(uint32_t)value, (uint32_t)(value >> 32)};
}
template <typename T> T* DdiAddrTo(DdiAddr addr) {
    return (T*)(uintptr_t)((uint64_t)addr.hi << 32 | addr.lo);
}

// Every record starts with these two words; the records below repeat them so that each is one plain
// struct whose offsets can be pinned.
struct DdiCmd {
    uint32_t bytes;
    uint32_t type;
};
// Records without parameters: DESTROY_WINDOW, DESTROY_CONTEXT, RECREATE_DEVICE.
struct DdiCmdClear {
    uint32_t bytes;
    uint32_t type;
    uint32_t flags; // 1 colour, 2 depth, 4 stencil
    uint32_t colour;
};
struct DdiCmdSetClipPlanes {
    uint32_t bytes;
    uint32_t type;
    uint32_t applyNow;
    uint32_t count;
    float planes[][4]; // count planes follow
};
struct DdiCmdId { // COPY_BACK_BUFFER (texture), VALIDATE_SHADER (shader)
    uint32_t bytes;
    uint32_t type;
    uint32_t id;
};
struct DdiCmdSetCursor {
    uint32_t bytes;
    uint32_t type;
    uint32_t textureId; // DDI_INVALID_ID: no cursor
    int32_t hotX, hotY;
};
struct DdiCmdValue { // DISABLE_CAPS, SHOW_PERF_HUD, PRESENT, UPDATE_DEVICE
    uint32_t bytes;
    uint32_t type;
    uint32_t value;
};
struct DdiCmdGetWindow {
    uint32_t bytes;
    uint32_t type;
    DdiAddr window; // uint64_t the back end writes the native window into
};
struct DdiCmdSetHaze {
    uint32_t bytes;
    uint32_t type;
    uint32_t colour;
    float start, end;
    uint32_t applyNow;
};
struct DdiCmdSetHazeHeight {
    uint32_t bytes;
    uint32_t type;
    float min, max;
    uint32_t applyNow;
};
struct DdiCmdIme {
    uint32_t bytes;
    uint32_t type;
    uint32_t command; // 0-6
    uint32_t a, b;
};
struct DdiServiceTable;
struct DdiCmdCreateContext {
    uint32_t bytes;
    uint32_t type;
    uint32_t adapter;
    DdiAddr services; // const DdiServiceTable*
};
// The read-back conversion: the back end calls it with the back buffer (null when it has none).
typedef void (*FDdiReadBackConvert)(void* destBits, uint32_t destFormat, const GrImageDims* destSize,
                                    const void* sourceBits, uint32_t sourceFormat,
                                    const GrImageDims* sourceSize, uint32_t sourcePitch);
struct DdiCmdReadBackBuffer {
    uint32_t bytes;
    uint32_t type;
    DdiAddr convert; // FDdiReadBackConvert
    uint32_t format;
    uint32_t width, height;
    DdiAddr bits;
};
struct DdiCmdSetRenderTarget {
    uint32_t bytes;
    uint32_t type;
    uint32_t colourId, depthId; // DDI_INVALID_ID: none
    uint32_t useDepthBuffer;
};
struct DdiCmdSetViewport {
    uint32_t bytes;
    uint32_t type;
    float x0, y0, x1, y1;
    uint32_t applyNow;
};
struct DdiCmdDrawBatch {
    uint32_t bytes;
    uint32_t type;
    uint32_t ambient;
    uint32_t batchBytes; // this header and its sub-commands
};
struct DdiCmdBatchSetTextures {
    uint32_t bytes;
    uint32_t type;
    uint32_t textureSetId;
    float depth;
};
struct DdiCmdBatchDraw { // BATCH_DRAW_DYNAMIC, BATCH_DRAW_STATIC
    uint32_t bytes;
    uint32_t type;
    uint32_t modelId;
    uint32_t submodel;
    uint32_t geometryId; // dynaset or geoset
    uint32_t cameraId;
    uint32_t materialFlags;
    uint32_t colour;
    uint32_t sequence;
    uint32_t lightMask;
    DdiAddr constants; // entries of five words {key, four values}
    uint32_t constantCount;
};
struct DdiCmdBatchSetState {
    uint32_t bytes;
    uint32_t type;
    uint32_t shaderId;
    uint32_t shaderFlags;
};
struct DdiCmdGetAdapter {
    uint32_t bytes;
    uint32_t type;
    uint32_t adapter;
    uint32_t nameChars;
    DdiAddr name;        // wchar[nameChars] or null
    DdiAddr flags;       // uint32_t or null
    DdiAddr videoMemory; // uint32_t bytes or null
};
struct DdiCmdGetDisplayMode {
    uint32_t bytes;
    uint32_t type;
    uint32_t adapter;
    uint32_t mode;
    DdiAddr width, height, colorBits, refreshRate; // uint32_t each
};
struct DdiCmdRelease {
    uint32_t bytes;
    uint32_t type;
    uint32_t objectType;
    uint32_t id;
};
struct DdiCmdSetLight {
    uint32_t bytes;
    uint32_t type;
    uint32_t slot;
    uint32_t lightType; // 0 directional, 1 omni
    float diffuse[3], ambient[3], vector[3], nearDist, farDist;
};
struct DdiCmdUpdatePerfGraph {
    uint32_t bytes;
    uint32_t type;
    uint32_t graphId;
    DdiAddr values; // const float, one per series
};
struct DdiCmdTouchTextures {
    uint32_t bytes;
    uint32_t type;
    uint32_t count;
    uint32_t words[]; // bit n: texture id n was used
};
struct DdiCmdUpdateTextureRect {
    uint32_t bytes;
    uint32_t type;
    uint32_t textureId;
    int32_t x0, y0, x1, y1;
};

// Why: back ends read these records straight from the queues; the layouts are the contract.
static_assert(sizeof(DdiCmd) == 8);
static_assert(sizeof(DdiCmdClear) == 16 && sizeof(DdiCmdSetClipPlanes) == 16 && sizeof(DdiCmdId) == 12);
static_assert(sizeof(DdiCmdSetCursor) == 20 && sizeof(DdiCmdValue) == 12 && sizeof(DdiCmdGetWindow) == 16);
static_assert(sizeof(DdiCmdSetHaze) == 24 && sizeof(DdiCmdSetHazeHeight) == 20 && sizeof(DdiCmdIme) == 20);
static_assert(sizeof(DdiCmdCreateContext) == 20 && offsetof(DdiCmdCreateContext, services) == 12);
static_assert(sizeof(DdiCmdReadBackBuffer) == 36 && offsetof(DdiCmdReadBackBuffer, bits) == 28);
static_assert(sizeof(DdiCmdSetRenderTarget) == 20 && sizeof(DdiCmdSetViewport) == 28);
static_assert(sizeof(DdiCmdDrawBatch) == 16 && sizeof(DdiCmdBatchSetTextures) == 16);
static_assert(sizeof(DdiCmdBatchDraw) == 52 && offsetof(DdiCmdBatchDraw, constants) == 40);
static_assert(sizeof(DdiCmdBatchSetState) == 16);
static_assert(sizeof(DdiCmdGetAdapter) == 40 && offsetof(DdiCmdGetAdapter, videoMemory) == 32);
static_assert(sizeof(DdiCmdGetDisplayMode) == 48 && offsetof(DdiCmdGetDisplayMode, refreshRate) == 40);
static_assert(sizeof(DdiCmdRelease) == 16 && sizeof(DdiCmdSetLight) == 60);
static_assert(sizeof(DdiCmdUpdatePerfGraph) == 20 && sizeof(DdiCmdTouchTextures) == 12);
static_assert(sizeof(DdiCmdUpdateTextureRect) == 28);

// ---- The service table ----------------------------------------------------------------------------------
// 44 routines of the core that a back end calls while it runs a buffer, in a fixed order; the back end
// copies the table at DDI_CMD_CREATE_CONTEXT. "id" arguments name objects of the stated type; a routine
// given an id of no live object of that type logs at Error and asserts (DdiTextureIsValid and the
// performance graphs' routines answer instead). All on the game thread.

struct DdiServiceTable {
    void (*materialGetTextures)(uint32_t setId, uint32_t* count, const uint32_t** textureIds);
    void (*noOp)();
    void (*deviceGetConstants)(uint32_t contextId, uint32_t* count, const float** constants);
    uint32_t (*deviceGetMetric)(uint32_t contextId, uint32_t metric, int32_t* value);
    uint32_t (*deviceGetMode)(uint32_t contextId, uint32_t* mode);
    uint32_t (*deviceGetFlags)(uint32_t contextId);
    const char* (*deviceGetTitle)(uint32_t contextId);
    void (*deviceSetModeMetric)(uint32_t contextId, uint32_t mode, uint32_t metric, int32_t value,
                                uint32_t notify);
    void (*deviceSetMode)(uint32_t contextId, uint32_t mode, uint32_t resetPending);
    void (*deviceNotifyReset)(uint32_t contextId);
    uint32_t (*dynasetGetFvf)(uint32_t dynasetId);
    uint32_t (*dynasetGetIndexCount)(uint32_t dynasetId);
    uint32_t (*dynasetGetVertexCount)(uint32_t dynasetId);
    void (*dynasetOutput)(uint32_t vertexCount, void* vertices, uint32_t vertexFormat, uint32_t indexCount,
                          uint16_t* indices, uint32_t dynasetId, uint32_t cameraId, const float* matrices,
                          uint32_t* transformed, uint32_t extra);
    void (*fvfTransformPositions)(float* out, const void* vertices, uint32_t format, uint32_t count,
                                  const float* rows);
    void (*fvfConvert)(void* dest, uint32_t destFormat, const void* source, uint32_t sourceFormat,
                       uint32_t count, const float* matrices);
    void (*geosetGetIndices)(uint32_t geosetId, uint32_t* indexCount, const uint16_t** indices,
                             uint32_t* vertexCount);
    void (*geosetGetVertices)(uint32_t geosetId, uint32_t* count, const void** vertices, uint32_t* format);
    void (*idMarkCreated)(uint32_t contextId, uint32_t type, uint32_t id);
    uint32_t (*modelGetTag)(uint32_t modelId);
    void (*perfAddCounter)(uint32_t counter, uint32_t value);
    void (*perfGraphGetData)(uint32_t graphId, const wchar** title, uint32_t* seriesCount,
                             const wchar* const** seriesNames, const uint32_t** seriesColors,
                             const GrPerfRange** range, uint32_t* toggleCount,
                             const wchar* const** toggleNames, uint32_t* toggles);
    void (*perfGraphSetToggles)(uint32_t graphId, uint32_t toggles);
    uint32_t (*shaderGetPass)(uint32_t shaderId, uint32_t pass, uint32_t* stageCounts, void* stageDefs,
                              uint32_t* shaderFlags, uint32_t* targetMask, uint32_t* lastPass);
    uint32_t (*matConstGetId)(const char* name, uint32_t registers);
    const char* (*matConstGetName)(uint32_t constantId);
    const void* (*shaderGetBinary)(uint32_t shaderId, uint32_t chunkId, uint32_t* shaderFlags,
                                   uint32_t* targetMask, uint32_t* transformCount, const void** transforms);
    void (*pixelProgramGetInfo)(uint32_t programId, uint32_t* bytes, const void** code,
                                uint32_t* constantCount, const char* const** constantNames);
    void (*vertexProgramGetInfo)(uint32_t programId, uint32_t* bytes, const void** code,
                                 uint32_t* constantCount, const char* const** constantNames);
    uint32_t (*shaderIsBinary)(uint32_t shaderId);
    void (*textureReleaseBits)(uint32_t textureId);
    void (*textureBlt)(uint32_t textureId, void* dest, uint32_t destFormat, uint32_t destPitch,
                       uint32_t level);
    // Writes sourceRect (level-0 texels) of levels levels into destLevels[l] at destPosition >> l, rows
    // destPitches[l] bytes apart, in the back end's copy of destSize.
    void (*textureBltRect)(uint32_t textureId, void* const* destLevels, uint32_t destFormat,
                           const GrPixel* destPosition, const GrImageDims* destSize,
                           const uint32_t* destPitches, const GrPixelRect* sourceRect, uint32_t levels);
    void (*textureCubeBlt)(uint32_t textureId, uint32_t face, void* dest, uint32_t destFormat,
                           uint32_t destPitch, uint32_t level);
    void (*textureGetDesc)(uint32_t textureId, GrImageDims* size, uint32_t* levels, uint32_t* flags);
    uint32_t (*textureGetFormat)(uint32_t textureId, uint32_t attempt, uint32_t* format, uint32_t* bitCount);
    uint32_t (*textureGetType)(uint32_t textureId);
    uint32_t (*textureIsValid)(uint32_t textureId);
    void (*cameraGetView)(uint32_t cameraId, float* view16, float* projection16, float* eye3);
    void (*cameraGetModelTransforms)(uint32_t cameraId, uint32_t modelId, uint32_t submodel, float* planes);
    void (*modelGetMatrix)(uint32_t modelId, uint32_t submodel, const float** matrix);
    void (*modelGetBlendMatrices)(uint32_t modelId, uint32_t submodel, uint32_t* count,
                                  const float** matrices);
    void (*modelGetTransforms)(uint32_t modelId, uint32_t count, const uint32_t* indices, float* out);
    void (*modelGetTransformsEx)(uint32_t modelId, uint32_t count, const uint32_t* indices, uint32_t flags,
                                 float* out);
};
constexpr unsigned DDI_SERVICE_SLOTS = 44;
static_assert(sizeof(DdiServiceTable) == DDI_SERVICE_SLOTS * sizeof(void (*)()));
static_assert(offsetof(DdiServiceTable, idMarkCreated) == 18 * sizeof(void (*)()));
static_assert(offsetof(DdiServiceTable, perfAddCounter) == 20 * sizeof(void (*)()));
static_assert(offsetof(DdiServiceTable, shaderIsBinary) == 29 * sizeof(void (*)()));
static_assert(offsetof(DdiServiceTable, textureIsValid) == 37 * sizeof(void (*)()));

// The core's table, as DDI_CMD_CREATE_CONTEXT hands it over.
extern const DdiServiceTable DdiServiceTableCore;

// ---- Entries ------------------------------------------------------------------------------------------

// The back end of an interface registers its entry at start-up (1 and 2 by the back ends, 4 by tests; null
// takes it back). An interface without an entry answers DDI_STATUS_NO_API. Interface 3 is the null back end
// and cannot be replaced. The game thread.
void GrDeviceRegisterEntry(unsigned interfaceId, FDdiEntry entry);
// Sends bytes of records straight to the entry of interfaceId (1 to 4; any other asserts) for context
// contextId; the entry's status. The game thread.
uint32_t GrDeviceCallDdi(unsigned interfaceId, uint32_t contextId, uint32_t bytes, const void* buffer);
// The null back end: answers DDI_STATUS_NOT_POSSIBLE to any buffer and reads none of it.
uint32_t DdiNullEntry(uint32_t contextId, uint32_t bytes, const void* buffer);
// Test seam: forgets the interface GrDeviceSelectInterface settled on, so that a test can select again.
void GrDeviceForgetInterface();
