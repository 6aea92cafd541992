// Dx9Local.h: the Direct3D 9 back end's adapter description, per-context record and the routines its
// files share.
#pragma once

#include "Base/Rtl/List.h"
#include "Engine/Gr/DdiBuffer.h"
#include "Engine/Gr/DdiDispatch.h"
#include "Engine/Gr/DdiDrawBatch.h"
#include "Engine/Gr/DdiDrawConst.h"
#include "Engine/Gr/DdiShaderBinary.h"
#include "Engine/Gr/DdiShaderGen.h"
#include "Engine/Gr/Dx9/Dx9Ddi.h"
#include "Engine/Gr/Img/Img.h"
#include "Engine/Gr/Window/Win32/GrWindow.h"
#include "Platform/D3d9/PlatD3d9.h"

namespace IDx9 {

// Capability word bits.
constexpr uint32_t CAPS_CUBE_MIPMAP = 0x1, CAPS_ANISO_4 = 0x2, CAPS_ANISO_8 = 0x4, CAPS_ANISO_16 = 0x8;
constexpr uint32_t CAPS_TRILINEAR = 0x10, CAPS_GAMMA = 0x20, CAPS_HAL = 0x40, CAPS_HW_RASTER = 0x80;
constexpr uint32_t CAPS_HW_TNL = 0x100, CAPS_MULTISAMPLE_1 = 0x400, CAPS_MULTISAMPLE_2 = 0x800;
constexpr uint32_t CAPS_MULTISAMPLE_3 = 0x1000, CAPS_MULTISAMPLE_4 = 0x2000, CAPS_NON_POW2 = 0x4000;
constexpr uint32_t CAPS_PS_11 = 0x8000, CAPS_PS_14 = 0x10000, CAPS_PS_20 = 0x20000, CAPS_PS_30 = 0x40000;
constexpr uint32_t CAPS_STENCIL = 0x800000, CAPS_VS_CONSTANTS = 0x1000000, CAPS_VS = 0x2000000;
constexpr uint32_t CAPS_ALWAYS = 0x8000000;
constexpr uint32_t CAPS_RT_FORMATS = 0x100000, CAPS_RT_ALPHA = 0x200000, CAPS_DEPTH_TEXTURE = 0x400000;

// Compatibility flags.
constexpr uint32_t COMPAT_NO_USER_CLIP = 0x1, COMPAT_CURSOR_FLAG = 0x2, COMPAT_NO_HEIGHT_HAZE = 0x8;
constexpr uint32_t COMPAT_NO_ANISO = 0x10, COMPAT_DISABLE_HARDWARE_VERTEX_PROCESSING = 0x40;
constexpr uint32_t COMPAT_NO_MULTISAMPLE = 0x200, COMPAT_NO_PS = 0x800, COMPAT_NO_RECREATE = 0x2000;
constexpr uint32_t COMPAT_WINDOWED_D16 = 0x4000, COMPAT_NO_VS = 0x10000, COMPAT_CAPS_FLAG_0 = 0x400000;
constexpr uint32_t COMPAT_DEPTH_ALWAYS = 0x800000, COMPAT_VS_11 = 0x4000000, COMPAT_VIDMEM_16MB = 0x8000000;
constexpr uint32_t COMPAT_VIDMEM_64MB = 0x10000000, COMPAT_NO_LOCK_HINTS = 0x100,
                   COMPAT_CPU_SKINNING = 0x20000;
constexpr uint32_t COMPAT_RT16_NEEDS_16BIT_BB = 0x4, COMPAT_NO_RENDER_TARGETS = 0x1000;
constexpr uint32_t COMPAT_NO_32BIT_TEXTURES = 0x8000, COMPAT_NO_DXT1_FLAG_80 = 0x200000;

struct CContext;
struct DxPerfHud;
class DxShader;
struct Dx9ShaderCache;

// The texture of one DDI texture id in a context (Dx9Texture.cpp).
struct DxTexture {
    CPlatD3d9Texture* texture; // null when its creation failed or the device lost it
    CPlatD3d9Texture* staging; // one-level system-memory copy for reading a render target back
    CContext* context;
    float metric;  // smallest texture value it was bound with in the frame of lastUsedFrame
    uint32_t pool; // PLAT_D3DPOOL_MANAGED, or PLAT_D3DPOOL_DEFAULT for render targets
    GrImageDims dims;
    uint32_t flags;
    uint32_t m_format; // engine format; GR_FORMATS when none was usable
    uint32_t bitCount;
    uint32_t lastUsedFrame;
    uint32_t levels;
    uint32_t lod;
    uint32_t m_textureId;
    uint32_t m_type;
    uint32_t memBytes; // at the current lod
    TLink<DxTexture> link;
};
// Texture flags the back end reads.
constexpr uint32_t TEXTURE_LOD_FINER = 0x8, TEXTURE_NEVER_REDUCED = 0x10, TEXTURE_NOT_BUDGETED = 0x20;
constexpr uint32_t TEXTURE_NO_DXT1 = 0x80, TEXTURE_PRELOAD = 0x200;
constexpr unsigned SHADER_MAX_STAGES = 7;

// The vertex format code's own bits beside Direct3D's: elements its fixed codes cannot say.
constexpr uint32_t DXFVF_TANGENT = 0x10000, DXFVF_BITANGENT = 0x20000, DXFVF_TANGENT_FRAME = 0x40000;

// A cached vertex declaration of a code.
struct DeclEntry {
    uint32_t code;
    CPlatD3d9VertexDeclaration* declaration;
};

using DxBufferAlloc = DdiBufferAlloc;

// The states the device holds as far as the shaders know: a set mask bit means the cached value is the
// device's; a clear one that the device holds the state's default (Dx9ShaderState.cpp).
struct DxStateCache {
    uint32_t renderMask[2];
    uint32_t render[64];
    uint32_t samplerMask[SHADER_MAX_STAGES];
    uint32_t sampler[SHADER_MAX_STAGES][32];
    uint32_t stageMask[SHADER_MAX_STAGES];
    uint32_t stage[SHADER_MAX_STAGES][32];
};

// Render and texture-stage states the draw code sets itself, by their device numbers.
constexpr uint32_t DRAW_RS_ZENABLE = 7, DRAW_RS_ZWRITEENABLE = 14, DRAW_RS_ZFUNC = 23, DRAW_RS_FOGENABLE = 28;
constexpr uint32_t DRAW_RS_TEXTUREFACTOR = 60, DRAW_RS_AMBIENT = 139, DRAW_RS_MULTISAMPLEANTIALIAS = 161;
constexpr uint32_t DRAW_RS_COLORWRITEENABLE = 168, DRAW_RS_DEPTHBIAS = 195;
constexpr uint32_t DRAW_TSS_BUMPENVMAT00 = 7; // then 01, 10, 11
constexpr uint32_t DRAW_CMP_EQUAL = 3, DRAW_CMP_LESSEQUAL = 4, DRAW_CMP_ALWAYS = 8;

// What the draw code set last, so that unchanged buffers, states and constants are not set again
// (Dx9Draw.cpp; reset with the device).
struct DrawSelection {
    CPlatD3d9Buffer* indexBuffer;
    CPlatD3d9Buffer* vertexBuffer;
    uint32_t stride;
    const DdiCmdBatchSetTextures* textures; // last bound, for texturesPass
    uint32_t texturesPass;
    const DdiCmdBatchSetState* state; // whose pass is current
    const DdiCmdBatchDraw* item;
    DrawLightList lights;
    uint32_t depthFunc, depthWrite, depthTest, depthBias; // EDrawDepthFunc
    uint32_t colourMask, textureFactor;                   // 0xFFFFFFFF: not sent yet
    uint32_t fogWord;
    uint32_t ambient;
    DrawCamera camera;
    // The current pass.
    class DxShader* shader;
    ShaderPassOutputs pass;
    uint32_t locations[SC_BUILTIN_COUNT]; // of the current vertex program; 0xFFFFFFFF unused
    CPlatD3d9Shader* vertexShader;
    uint32_t fvf;
    // What the device's constant registers hold.
    float vertexShadow[SHADER_MAX_VS_CONST][4];
    float pixelShadow[8][4];
};

// Change bits of DDI_CMD_UPDATE_DEVICE.
constexpr uint32_t CHANGE_RESET = 0x2b8d, CHANGE_DESKTOP = 0x880, CHANGE_PLACE = 0x400, CHANGE_CAP = 0x10;
constexpr uint32_t CHANGE_CLIP_PLANES = 0x2082, CHANGE_CURSOR = 0x2080, CHANGE_GAMMA = 0x20a0;
constexpr uint32_t CHANGE_VIEWPORT = 0x42080, CHANGE_TRILINEAR = 0x24000, CHANGE_SHADER = 0x1000;
constexpr uint32_t CHANGE_DETAIL = 0x8000, CHANGE_TITLE = 0x10000, CHANGE_FIT_SECOND = 0x80000;
constexpr uint32_t CHANGE_DISPLAY = 0x2005, CHANGE_RESTORE = 0x80;

// Statuses the driver interface's enumeration does not name.
constexpr uint32_t STATUS_STAYED_LOST = 1, STATUS_NO_DEPTH_MEMORY = 8;

// Application messages injected into the window's input.
constexpr uint32_t APP_MSG_RESOURCE_FAILED = 0x8000, APP_MSG_DEVICE_RESET = 0x8001;

// One usable adapter.
struct DeviceInfo {
    uint32_t ordinal;
    uint32_t compatFlags;
    uint32_t deviceType;
    uint32_t caps;
    uint32_t deviceId, vendorId;
    uint32_t userClipPlanes;
    uint32_t vsConstants;
    uint32_t vsSecond;
    uint32_t nonMaskable;
    uint32_t msQuality[5];
    uint32_t qualityA, qualityB;
    uint32_t psVersion, textureStages, vsVersion;
    uint32_t videoMemory;
    wchar vendorName[32];
    wchar description[128];
    wchar driverVersion[20];
    uint64_t driverVersionWord; // the four 16-bit parts, most significant first
};

// A colour or depth surface made for a texture id used as a render target.
struct TargetSurface {
    uint32_t textureId;
    uint32_t depth; // 1: a depth surface
    CPlatD3d9Surface* surface;
    uint32_t width, height;
};

struct CContext {
    // Shared with the later draw, buffer, texture and shader code.
    uint32_t clipPlanes;
    uint32_t contextIndex;
    uint32_t depthDisabled;
    DeviceInfo info;
    CPlatD3d9Device* device;
    uint32_t devLost;
    uint32_t resourceFailed;
    uint32_t frameCount;
    uint32_t frameResourceBytes;
    uint32_t inScene;
    float hazeColor[4];
    uint32_t hazeArgb;
    uint32_t hazeOn;
    float haze[4];
    uint32_t heightHazeOn;
    float heightHaze[4];
    DdiLight lights[DDI_LIGHT_SLOTS];
    float viewport[4];
    uint32_t devRenderTarget;
    uint32_t cursorTexture;
    int32_t cursorHotX, cursorHotY;
    TArray<float> planes; // four floats a plane
    uint32_t frustumId;
    uint32_t devMode;
    CWin32Window* devWindow;
    PlatRect clientRect;
    PlatRect monitor;
    uint32_t pendingMask;
    // The device's own.
    PlatD3dDisplayMode desktopMode;
    PlatD3dDisplayMode deviceMode;
    PlatD3dSurfaceDesc backBufferDesc;
    uint32_t depthFormat, multiSampleType, multiSampleQuality;
    uint32_t softwareVertexProcessing, stencil, trilinear;
    uint32_t shaderSetting, skinningMatrices, textureDetail;
    CPlatD3d9Surface* backBuffer;   // reference to back buffer 0, or null
    CPlatD3d9Surface* depthSurface; // reference to the device's depth-stencil surface, or null
    CPlatD3d9Surface* targetDepth;  // the shared render-target depth surface, or null
    uint32_t targetDepthWidth, targetDepthHeight;
    CPlatD3d9Surface* scratch[2];
    CPlatD3d9Surface* readBack;
    PlatD3dSurfaceDesc readBackDesc;
    TArray<TargetSurface> targets;
    uint32_t minFrameMs;
    uint64_t lastPresent; // 100 ns units
    uint32_t noDeviceLogged;
    CDdiBufferAllocator* bufferAllocator; // from the first build until the device objects are released
    TArray<DeclEntry> decls;
    // Textures (Dx9Texture.cpp, Dx9TextureDetail.cpp).
    TArray<DxTexture*> texArray;
    LIST_DECLARE(DxTexture, link) textures;                  // least recently used first
    uint32_t texSupportedFormats, texSupportedRenderTargets; // bit n: engine format n
    uint32_t texBudget;                                      // video memory in bytes, from the adapter
    uint32_t quality, overReducedCount, lastReduceFrame;
    uint32_t stageCount;
    uint32_t stageIds[SHADER_MAX_STAGES];
    uint32_t drawBatchOpen; // set by the draw code while it runs a batch
    DxStateCache stateCache;
    DxPerfHud* perfHud;            // from the first DDI_CMD_SHOW_PERF_HUD that turns it on (Dx9PerfHud.h)
    TArray<DxShader*> shaderArray; // by DDI shader id (Dx9Shader.h)
    Dx9ShaderCache* shaderCache;   // from the first state reset until the shaders are destroyed
    CPlatD3d9Shader* pixelShader;  // the one set on the device, or null for the texture stages
    DrawSelection drawSelected;
};

// The service table of the last DDI_CMD_CREATE_CONTEXT.
extern DdiServiceTable g_services;
// Carries out one whole record for the context of contextIndex and answers its own status (the walk turns
// 2 and 3 into 0). The bound thread.
uint32_t DdiDx9Dispatch(uint32_t contextIndex, const DdiCmd& cmd);
// The context of an index, or null (tests read the record through it).
CContext* IDxDdiGetContext(uint32_t contextIndex);

// A Direct3D call that must not fail: a failed result is the fatal "!FAILED(result), result = 0x%x".
void IDxCheckResult(int32_t result, const char* file, int line);
#define IDX_CHECK(expr) IDx9::IDxCheckResult((expr), __FILE__, __LINE__)

// Dx9Bind.cpp: the library, counted by contexts.
bool IDxBindAcquire();   // loads on first use; the count grows even when loading failed
void IDxBindRelease();   // the count must not be 0
CPlatD3d9* IDxBindGet(); // loads on first use without counting; null without the library
void Dx9Release();
bool IDxBindCopyAdapter(uint32_t index, DeviceInfo* info);
const DeviceInfo* IDxBindAdapter(uint32_t index); // null beyond the list
unsigned IDxBindAdapterCount();

// Dx9Enum.cpp: one adapter's description; the adapter queries.
bool IDxEnumDescribe(CPlatD3d9* d3d, CPlatDxgiFactory* dxgi, uint32_t ordinal, DeviceInfo* info);
uint32_t IDxEnumGetAdapter(const DdiCmdGetAdapter& cmd);
uint32_t IDxEnumGetDisplayMode(const DdiCmdGetDisplayMode& cmd);

// Dx9Compat.cpp: the compatibility rules.
uint32_t IDxCompatVendorClass(uint32_t vendorId);
uint32_t IDxCompatDeviceClass(uint32_t vendorId, uint32_t deviceId);
uint32_t IDxCompatOsClass(uint32_t versionWord);
uint32_t IDxCompatFlags(uint32_t vendorClass, uint32_t deviceClass, uint32_t osClass, uint64_t driverVersion);
void IDxCompatQuality(uint32_t deviceClass, uint32_t* a, uint32_t* b);
const char* IDxCompatVendorName(uint32_t vendorClass);

// Dx9Dev.cpp: the device.
uint32_t IDxDeviceCreate(CContext* context, const DdiCmdCreateContext& cmd);
uint32_t IDxDeviceDestroy(CContext* context);
uint32_t IDxDeviceDestroyWindow(CContext* context);
uint32_t IDxDeviceDisableCaps(CContext* context, const DdiCmdValue& cmd);
uint32_t IDxDeviceGetCaps(CContext* context, const DdiCmd& cmd);
uint32_t IDxDeviceGetWindow(CContext* context, const DdiCmdGetWindow& cmd);
uint32_t IDxDeviceIme(CContext* context, const DdiCmdIme& cmd);
uint32_t IDxDeviceRecreate(CContext* context);
uint32_t IDxDeviceUpdateCmd(CContext* context, uint32_t changeMask);
uint32_t IDxDeviceBeginScene(CContext* context);
void IDxDeviceEndScene(CContext* context);
uint32_t IDxDeviceUpdate(CContext* context, uint32_t changeMask); // 1 applied, 0 stayed lost
uint32_t IDxDeviceReset(CContext* context);                       // 1 device there and not lost
void IDxDeviceReleaseObjects(CContext* context, bool alsoShaders);
void IDxDeviceMarkFailed(CContext* context);
void IDxDeviceWindowEvent(const GrWindowEvent* event, void* context);
void IDxDeviceInject(CContext* context, uint32_t message);
// A command that needs a device found none: logged once per context, answers 4.
uint32_t IDxDeviceMissing(CContext* context, const char* command);

// Dx9DevFrame.cpp: the frame commands and what the settings update applies again.
uint32_t IDxDeviceClear(CContext* context, const DdiCmdClear& cmd);
uint32_t IDxDeviceSetClipPlanes(CContext* context, const DdiCmdSetClipPlanes& cmd);
uint32_t IDxDeviceSetViewport(CContext* context, const DdiCmdSetViewport& cmd);
uint32_t IDxDeviceSetRenderTarget(CContext* context, const DdiCmdSetRenderTarget& cmd);
uint32_t IDxDeviceSetCursor(CContext* context, const DdiCmdSetCursor& cmd);
uint32_t IDxDeviceSetHazeHeight(CContext* context, const DdiCmdSetHazeHeight& cmd);
uint32_t IDxDevicePresent(CContext* context, const DdiCmdValue& cmd);
uint32_t IDxDeviceReadBack(CContext* context, const DdiCmdReadBackBuffer& cmd);
uint32_t IDxDeviceCopyBackBuffer(CContext* context, const DdiCmdId& cmd);
void IDxDeviceApplyClipPlanes(CContext* context);
void IDxDeviceApplyCursor(CContext* context);
uint32_t IDxDeviceApplyViewport(CContext* context); // 7 when SetViewport fails
void IDxDeviceSetFrustum(CContext* context, const float* matrix, uint32_t frustumId);
void IDxDeviceReleaseSurfaces(CContext* context); // the back-buffer and depth-stencil references
void IDxDeviceReleaseTargets(CContext* context);  // the render-target surfaces of textures
void IDxDeviceReleaseTarget(CContext* context, uint32_t textureId);

// Dx9Fvf.cpp: vertex formats.
uint32_t IDxFvfFromGr(uint32_t grfvf);
void IDxFvfSet(CContext* context, uint32_t fvf);
CPlatD3d9VertexDeclaration* IDxFvfCreateDecl(CContext* context, uint32_t fvf); // null when refused
void IDxFvfDestroyDecls(CContext* context);

// Dx9Buffer.cpp: vertex and index buffers, geosets and dynasets (DdiBuffer.h's allocator on the device).
DxBufferAlloc* IDxBufferAllocate(CContext* context, bool isVertex, uint32_t stride, uint32_t count,
                                 bool dynamic);
void* IDxBufferLock(CContext* context, DxBufferAlloc* alloc); // null when the lock failed
void IDxBufferUnlock(DxBufferAlloc* alloc);
void IDxBufferTouch(CContext* context, DxBufferAlloc* alloc);
void IDxBufferRelease(CContext* context, DxBufferAlloc* alloc);
void IDxBufferFrame(CContext* context);
void IDxBufferDestroyAll(CContext* context);
void IDxBufferGetRange(const DxBufferAlloc* alloc, uint32_t* first, uint32_t* count);
uint32_t IDxBufferGetFvf(const DxBufferAlloc* alloc);
void IDxBufferSetIndices(CContext* context, DrawSelection* selection, DxBufferAlloc* indexAlloc);
void IDxBufferSetStream(CContext* context, DrawSelection* selection, DxBufferAlloc* alloc);
void IDxBufferBuildDynaset(CContext* context, const DdiCmdBatchDraw& item, DdiDrawBuffers* out);
void IDxBufferBuildGeoset(CContext* context, uint32_t stateFlags, const DdiCmdBatchDraw& item,
                          DdiDrawBuffers* out);
void IDxBufferReleaseGeoset(CContext* context, uint32_t geosetId);

// Dx9Texture.cpp: textures and render targets.
DxTexture* IDxTextureCreate(CContext* context, uint32_t textureId);
void IDxTextureDestroy(DxTexture* texture);
void IDxTextureProbeFormats(CContext* context);
uint32_t IDxTextureTouch(CContext* context, const DdiCmdTouchTextures& cmd);
void IDxTextureSetStages(CContext* context, uint32_t count, const uint32_t* textureIds, float metric);
void IDxTextureUnbindStages(CContext* context);
uint32_t IDxTextureGetDims(CContext* context, uint32_t textureId, GrImageDims* dims); // 1 when it exists
// Status 0, 2 device lost, 3 driver error, 7 not a render target or not available, 8 no texture; the
// surface carries one reference for the caller.
uint32_t IDxTextureGetSurface(CContext* context, uint32_t textureId, bool readBack, bool requireRenderTarget,
                              uint32_t* format, GrImageDims* dims, CPlatD3d9Surface** surface);
uint32_t IDxTextureRelease(CContext* context, uint32_t textureId);
void IDxTextureReleaseAll(CContext* context, bool all); // all: every record; else default-pool objects only
void IDxTextureRecreateLost(CContext* context);
uint32_t IDxTextureUpdateRect(CContext* context, const DdiCmdUpdateTextureRect& cmd);
uint32_t IDxSurfaceBytes(const PlatD3dSurfaceDesc& desc);
// The estimate of texture memory at lod (creation's rule).
uint32_t IDxTextureMemBytes(const DxTexture* texture, uint32_t lod);

// Dx9TextureDetail.cpp: the detail setting and the video-memory budget.
uint32_t IDxTextureSetLod(DxTexture* texture, uint32_t lod); // 1 when applied
void IDxTextureSetQuality(CContext* context, uint32_t quality);
void IDxTextureManageMemory(CContext* context, uint64_t surfaceBytes);
// Dx9Draw.cpp: draw batches.
uint32_t IDxDrawBatch(CContext* context, const DdiCmdDrawBatch& batch);
// Back to the template after the device was made or reset: nothing is known to be on the device.
void IDxDrawReset(CContext* context);
// The next draw sets its vertex format again (after something else drew with its own).
void IDxDrawForgetFvf(CContext* context);

// Dx9ShaderGen.cpp: generated vertex programs (DdiShaderGen.h) for a vertex format code.
ShaderGenInputs IDxShaderGenInputs(uint32_t fvf);

// Dx9ShaderState.cpp: states sent through stateCache. A block's masks, then a value per set bit; a block
// whose length does not match its masks, a stage or state beyond the tables: false with an Error line and
// nothing sent. A cached state the block leaves out returns to its default.
bool IDxShaderApplyRenderBlock(CContext* context, uint32_t count, const uint32_t* words);
bool IDxShaderApplySamplerBlock(CContext* context, uint32_t stage, uint32_t count, const uint32_t* words);
bool IDxShaderApplyStageBlock(CContext* context, uint32_t stage, uint32_t count, const uint32_t* words);
bool IDxShaderSetRenderState(CContext* context, uint32_t state, uint32_t value);
// Forgets the caches and sends every state that has a default (after device creation and reset).
void IDxShaderResetState(CContext* context);
bool IDxShaderGenVertex(TArray<uint32_t>* tokens, TArray<uint32_t>* constMap, uint32_t shaderFlags,
                        uint32_t fvf, uint32_t texGenCount, const uint32_t* texGen, uint32_t boneCount);

// Dx9ShaderBinary.cpp: binary material shaders. The device's quality level, shader versions and anisotropy;
// a shader's passes read from the block the core hands out (marked created when it has passes); one pass
// made current: its render-state block and cull mode, the stages' projection and sampler blocks, the fog
// colour while haze is on (the pixel program is the caller's, from the shader cache). False for a pass
// index beyond the passes.
ShaderBinaryDevice IDxShaderBinaryDevice(const CContext* context);
void IDxShaderBinaryCreate(CContext* context, uint32_t shaderId, ShaderBinary* shader,
                           const ShaderBinaryPrograms& programs);
bool IDxShaderBinaryApplyPass(CContext* context, const ShaderBinary& shader, uint32_t pass);

} // namespace IDx9
