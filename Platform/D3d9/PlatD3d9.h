// PlatD3d9.h: the Direct3D 9 interfaces the Direct3D 9 back end calls, with DXGI and DirectDraw for the
// adapters' video memory and the system's version word. Only the calls the back end makes are here, each
// shaped by what it relies on. Numbers are this layer's own except the two depth formats and the device
// type, which the back end's callers name.
#pragma once

#include "Base/Rtl/Types.h"

#include <cstdint>

// ---- Results ------------------------------------------------------------------------------------------
// 0 is success; every failure has the top bit set.
constexpr int32_t PLAT_D3D_OK = 0;
constexpr int32_t PLAT_D3DERR_DEVICELOST = (int32_t)0x8D390001;
constexpr int32_t PLAT_D3DERR_DEVICENOTRESET = (int32_t)0x8D390002;
constexpr int32_t PLAT_D3DERR_NOTAVAILABLE = (int32_t)0x8D390003;
constexpr int32_t PLAT_D3DERR_INVALIDCALL = (int32_t)0x8D390004;
constexpr int32_t PLAT_D3DERR_OUTOFVIDEOMEMORY = (int32_t)0x8D390005;
constexpr int32_t PLAT_D3DERR_DRIVERINTERNALERROR = (int32_t)0x8D390006;
constexpr int32_t PLAT_E_OUTOFMEMORY = (int32_t)0x8D390007;
constexpr int32_t PLAT_E_FAIL = (int32_t)0x8D390008;
inline bool PlatD3dFailed(int32_t result) {
    return result < 0;
}

// ---- Values -------------------------------------------------------------------------------------------
enum EPlatD3dFormat : uint32_t {
    PLAT_D3DFMT_UNKNOWN = 0,
    PLAT_D3DFMT_R8G8B8 = 1,
    PLAT_D3DFMT_A8R8G8B8 = 2,
    PLAT_D3DFMT_X8R8G8B8 = 3,
    PLAT_D3DFMT_R5G6B5 = 4,
    PLAT_D3DFMT_X1R5G5B5 = 5,
    PLAT_D3DFMT_A1R5G5B5 = 6,
    PLAT_D3DFMT_A4R4G4B4 = 7,
    PLAT_D3DFMT_X4R4G4B4 = 8,
    // Texture formats; the block formats and the readable depth format keep their four-character codes.
    PLAT_D3DFMT_R3G3B2 = 20,
    PLAT_D3DFMT_A8 = 21,
    PLAT_D3DFMT_A8R3G3B2 = 22,
    PLAT_D3DFMT_A8P8 = 23,
    PLAT_D3DFMT_L8 = 24,
    PLAT_D3DFMT_A8L8 = 25,
    PLAT_D3DFMT_A4L4 = 26,
    PLAT_D3DFMT_V8U8 = 27,
    PLAT_D3DFMT_G16R16 = 28,
    PLAT_D3DFMT_V16U16 = 29,
    PLAT_D3DFMT_R32F = 30,
    PLAT_D3DFMT_D24S8 = 75,
    PLAT_D3DFMT_D16 = 80,
    PLAT_D3DFMT_DXT1 = 0x31545844,
    PLAT_D3DFMT_DXT2 = 0x32545844,
    PLAT_D3DFMT_DXT3 = 0x33545844,
    PLAT_D3DFMT_DXT4 = 0x34545844,
    PLAT_D3DFMT_DXT5 = 0x35545844,
    PLAT_D3DFMT_INTZ = 0x5A544E49,
};
// Bytes per pixel of a format (4 for the 32-bit and 24-bit colour formats and D24S8, else 2).
uint32_t PlatD3dFormatBytes(uint32_t format);
// Bytes of one level of a texture of format and size (block formats by whole 4 x 4 blocks) and its row pitch.
uint64_t PlatD3dLevelBytes(uint32_t format, uint32_t width, uint32_t height, uint32_t* pitch);

constexpr uint32_t PLAT_D3DDEVTYPE_HAL = 1, PLAT_D3DDEVTYPE_REF = 2;
enum EPlatD3dPool : uint32_t {
    PLAT_D3DPOOL_DEFAULT = 0,
    PLAT_D3DPOOL_MANAGED = 1,
    PLAT_D3DPOOL_SYSTEMMEM = 2
};
// Multisample types: the sample count 2 to 16, or NONE and NONMASKABLE (which takes a quality).
constexpr uint32_t PLAT_D3DMULTISAMPLE_NONE = 0, PLAT_D3DMULTISAMPLE_NONMASKABLE = 1;
// Behaviour flags of CreateDevice.
constexpr uint32_t PLAT_D3DCREATE_PUREDEVICE = 0x10, PLAT_D3DCREATE_SOFTWARE_VERTEXPROCESSING = 0x20;
constexpr uint32_t PLAT_D3DCREATE_HARDWARE_VERTEXPROCESSING = 0x40;
// Clear flags.
constexpr uint32_t PLAT_D3DCLEAR_TARGET = 1, PLAT_D3DCLEAR_ZBUFFER = 2, PLAT_D3DCLEAR_STENCIL = 4;
// Presentation intervals.
constexpr uint32_t PLAT_D3DPRESENT_INTERVAL_DEFAULT = 0, PLAT_D3DPRESENT_INTERVAL_ONE = 1;
constexpr uint32_t PLAT_D3DPRESENT_INTERVAL_IMMEDIATE = 2;
constexpr uint32_t PLAT_D3DPRESENTFLAG_LOCKABLE_BACKBUFFER = 1;
// Render states the device sets.
constexpr uint32_t PLAT_D3DRS_NORMALIZENORMALS = 1, PLAT_D3DRS_DITHERENABLE = 2, PLAT_D3DRS_LOCALVIEWER = 3;
// Buffer usage, index format and lock flags.
constexpr uint32_t PLAT_D3DUSAGE_WRITEONLY = 0x8, PLAT_D3DUSAGE_SOFTWAREPROCESSING = 0x10;
constexpr uint32_t PLAT_D3DUSAGE_DYNAMIC = 0x200, PLAT_D3DFMT_INDEX16 = 101;
constexpr uint32_t PLAT_D3DLOCK_NOSYSLOCK = 0x800, PLAT_D3DLOCK_NOOVERWRITE = 0x1000;
constexpr uint32_t PLAT_D3DLOCK_DISCARD = 0x2000, PLAT_D3DLOCK_NO_DIRTY_UPDATE = 0x8000;
// Texture usage and the resource types of a format check.
constexpr uint32_t PLAT_D3DUSAGE_RENDERTARGET = 0x1, PLAT_D3DUSAGE_DEPTHSTENCIL = 0x2;
constexpr uint32_t PLAT_D3DRTYPE_TEXTURE = 3, PLAT_D3DRTYPE_CUBETEXTURE = 5;
// Vertex declaration element types, methods and usages.
constexpr uint8_t PLAT_D3DDECLTYPE_FLOAT2 = 1, PLAT_D3DDECLTYPE_FLOAT3 = 2, PLAT_D3DDECLTYPE_D3DCOLOR = 4;
constexpr uint8_t PLAT_D3DDECLTYPE_UNUSED = 17, PLAT_D3DDECLMETHOD_DEFAULT = 0;
constexpr uint8_t PLAT_D3DDECLUSAGE_POSITION = 0, PLAT_D3DDECLUSAGE_BLENDINDICES = 2;
constexpr uint8_t PLAT_D3DDECLUSAGE_NORMAL = 3, PLAT_D3DDECLUSAGE_TEXCOORD = 5, PLAT_D3DDECLUSAGE_TANGENT = 6;
constexpr uint8_t PLAT_D3DDECLUSAGE_BINORMAL = 7, PLAT_D3DDECLUSAGE_COLOR = 10;
// DirectDraw's capability bits of a video-memory query: local 3D video memory.
constexpr uint32_t PLAT_DDSCAPS_LOCAL_3D = 0x10002000;

// ---- Records ------------------------------------------------------------------------------------------

// Device capabilities. Bits are this layer's own.
constexpr uint32_t PLAT_D3DDEVCAPS_HWTRANSFORMANDLIGHT = 0x10000, PLAT_D3DDEVCAPS_HWRASTERIZATION = 0x80000;
constexpr uint32_t PLAT_D3DCAPS2_FULLSCREENGAMMA = 0x20000;
constexpr uint32_t PLAT_D3DPTFILTERCAPS_MINFANISOTROPIC = 0x400, PLAT_D3DPTFILTERCAPS_MIPFPOINT = 0x10000;
constexpr uint32_t PLAT_D3DPTFILTERCAPS_MIPFLINEAR = 0x20000;
constexpr uint32_t PLAT_D3DPTEXTURECAPS_POW2 = 0x2, PLAT_D3DPTEXTURECAPS_NONPOW2CONDITIONAL = 0x100;
struct PlatD3dCaps {
    uint32_t deviceType;
    uint32_t devCaps;
    uint32_t caps2;
    uint32_t textureCaps;
    uint32_t textureFilterCaps;
    uint32_t cubeTextureFilterCaps;
    uint32_t maxAnisotropy;
    uint32_t maxUserClipPlanes;
    uint32_t maxVertexShaderConst;
    uint32_t vertexShaderVersion; // major << 8 | minor
    uint32_t pixelShaderVersion;  // major << 8 | minor
    uint32_t maxTextureBlendStages;
    uint32_t maxSimultaneousTextures;
};

struct PlatD3dAdapterIdentifier {
    char description[512];
    uint64_t driverVersion; // four 16-bit parts, the most significant first
    uint32_t vendorId;
    uint32_t deviceId;
};

struct PlatD3dDisplayMode {
    uint32_t width, height, refreshRate, format;
};

struct PlatD3dPresentParams {
    uint32_t backBufferWidth, backBufferHeight, backBufferFormat, backBufferCount;
    uint32_t multiSampleType, multiSampleQuality;
    uint32_t swapEffectDiscard; // 1: the back buffer's contents are undefined after a present
    uint64_t deviceWindow;
    uint32_t windowed;
    uint32_t enableAutoDepthStencil, autoDepthStencilFormat;
    uint32_t flags;
    uint32_t fullScreenRefreshRate;
    uint32_t presentationInterval;
};

struct PlatD3dSurfaceDesc {
    uint32_t format, pool, multiSampleType, multiSampleQuality, width, height;
};

struct PlatD3dLockedRect {
    int32_t pitch;
    void* bits;
};

struct PlatD3dRect {
    int32_t left, top, right, bottom;
};

struct PlatD3dViewport {
    uint32_t x, y, width, height;
    float minZ, maxZ;
};

struct PlatD3dGammaRamp {
    uint16_t red[256], green[256], blue[256];
};

struct PlatD3dMaterial {
    float diffuse[4], ambient[4], specular[4], emissive[4];
    float power;
};

// One element of a vertex declaration; a list ends with stream 0xFF and type UNUSED.
struct PlatD3dVertexElement {
    uint16_t stream, offset;
    uint8_t type, method, usage, usageIndex;
};

struct PlatDxgiAdapterDesc {
    wchar description[128];
    uint32_t vendorId, deviceId;
    uint64_t dedicatedVideoMemory, sharedSystemMemory;
};

// ---- Objects ------------------------------------------------------------------------------------------
// Reference counted as the real objects are: every object handed out carries one reference the caller gives
// back with Release. All calls on the thread that made the device.

class CPlatD3d9Surface {
public:
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0; // the references left
    virtual int32_t GetDesc(PlatD3dSurfaceDesc* desc) = 0;
    virtual int32_t LockRect(PlatD3dLockedRect* locked, bool readOnly) = 0;
    virtual int32_t UnlockRect() = 0;

protected:
    ~CPlatD3d9Surface() = default;
};

// A vertex or index buffer.
class CPlatD3d9Buffer {
public:
    virtual uint32_t Release() = 0; // the references left
    // bytes from offset on (0 and 0: the whole buffer); DISCARD and NOOVERWRITE only on dynamic buffers.
    virtual int32_t Lock(uint32_t offset, uint32_t bytes, void** data, uint32_t flags) = 0;
    virtual int32_t Unlock() = 0;

protected:
    ~CPlatD3d9Buffer() = default;
};

// A 2D or cube texture. Levels of a managed texture are loaded into video memory when it is set on a stage
// or preloaded, and evicted when memory runs short; SetLOD makes its finer levels unused.
class CPlatD3d9Texture {
public:
    virtual uint32_t AddRef() = 0;
    virtual uint32_t Release() = 0; // the references left
    virtual uint32_t GetLevelCount() = 0;
    virtual uint32_t SetLOD(uint32_t lod) = 0; // the previous lod; 0 and nothing done unless managed
    virtual uint32_t GetLOD() = 0;
    virtual uint32_t SetPriority(uint32_t priority) = 0; // the previous priority
    virtual void PreLoad() = 0;
    // face 0 for a 2D texture, 0-5 for a cube; the whole level. Only managed and system-memory textures lock.
    virtual int32_t LockRect(uint32_t face, uint32_t level, PlatD3dLockedRect* locked, uint32_t flags) = 0;
    virtual int32_t UnlockRect(uint32_t face, uint32_t level) = 0;
    virtual int32_t AddDirtyRect(const PlatD3dRect* rect) = 0; // null: the whole texture
    // A level of a 2D texture as a surface (one reference for the caller; it keeps the texture alive).
    virtual int32_t GetSurfaceLevel(uint32_t level, CPlatD3d9Surface** surface) = 0;

protected:
    ~CPlatD3d9Texture() = default;
};

class CPlatD3d9VertexDeclaration {
public:
    virtual uint32_t Release() = 0;

protected:
    ~CPlatD3d9VertexDeclaration() = default;
};

// A vertex or pixel shader made from shader bytecode.
class CPlatD3d9Shader {
public:
    virtual uint32_t Release() = 0;

protected:
    ~CPlatD3d9Shader() = default;
};

class CPlatD3d9Device {
public:
    virtual uint32_t Release() = 0;
    virtual int32_t TestCooperativeLevel() = 0;
    // Fails while an object of the default pool is still referenced outside the device.
    virtual int32_t Reset(PlatD3dPresentParams* params) = 0;
    virtual int32_t Present() = 0; // the whole back buffer to the device window
    virtual int32_t BeginScene() = 0;
    virtual int32_t EndScene() = 0;
    virtual int32_t Clear(uint32_t flags, uint32_t colour, float z, uint32_t stencil) = 0; // the whole target
    virtual int32_t SetViewport(const PlatD3dViewport& viewport) = 0;
    virtual int32_t SetRenderState(uint32_t state, uint32_t value) = 0;
    virtual int32_t SetSamplerState(uint32_t sampler, uint32_t state, uint32_t value) = 0;
    virtual int32_t SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value) = 0;
    virtual int32_t SetMaterial(const PlatD3dMaterial& material) = 0;
    virtual int32_t SetDialogBoxMode(bool enable) = 0;
    virtual int32_t GetDisplayMode(PlatD3dDisplayMode* mode) = 0;           // swap chain 0
    virtual int32_t GetGammaRamp(PlatD3dGammaRamp* ramp) = 0;               // swap chain 0
    virtual int32_t SetGammaRamp(const PlatD3dGammaRamp& ramp) = 0;         // no calibration
    virtual int32_t GetBackBuffer(CPlatD3d9Surface** surface) = 0;          // swap chain 0, buffer 0
    virtual int32_t GetDepthStencilSurface(CPlatD3d9Surface** surface) = 0; // the one set now
    virtual int32_t SetRenderTarget(uint32_t index, CPlatD3d9Surface* surface) = 0;
    virtual int32_t SetDepthStencilSurface(CPlatD3d9Surface* surface) = 0; // null: none
    virtual int32_t CreateRenderTarget(uint32_t width, uint32_t height, uint32_t format, uint32_t multiSample,
                                       uint32_t quality, bool lockable, CPlatD3d9Surface** surface) = 0;
    virtual int32_t CreateDepthStencilSurface(uint32_t width, uint32_t height, uint32_t format,
                                              uint32_t multiSample, uint32_t quality, bool discard,
                                              CPlatD3d9Surface** surface) = 0;
    virtual int32_t CreateOffscreenPlainSurface(uint32_t width, uint32_t height, uint32_t format,
                                                uint32_t pool, CPlatD3d9Surface** surface) = 0;
    virtual int32_t StretchRect(CPlatD3d9Surface* source, CPlatD3d9Surface* dest, bool filter) = 0;
    virtual int32_t GetRenderTargetData(CPlatD3d9Surface* renderTarget, CPlatD3d9Surface* dest) = 0;
    virtual int32_t EvictManagedResources() = 0;
    virtual int32_t CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool,
                                       CPlatD3d9Buffer** buffer) = 0;
    virtual int32_t CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format, uint32_t pool,
                                      CPlatD3d9Buffer** buffer) = 0;
    // elements ends with its end marker.
    virtual int32_t CreateVertexDeclaration(const PlatD3dVertexElement* elements,
                                            CPlatD3d9VertexDeclaration** declaration) = 0;
    virtual int32_t SetVertexDeclaration(CPlatD3d9VertexDeclaration* declaration) = 0;
    virtual int32_t SetFVF(uint32_t fvf) = 0;
    // Shaders from bytecode read up to and including its end token.
    virtual int32_t CreateVertexShader(const uint32_t* tokens, CPlatD3d9Shader** shader) = 0;
    virtual int32_t CreatePixelShader(const uint32_t* tokens, CPlatD3d9Shader** shader) = 0;
    virtual int32_t SetPixelShader(CPlatD3d9Shader* shader) = 0; // null: the texture stages
    virtual int32_t SetStreamSource(uint32_t stream, CPlatD3d9Buffer* buffer, uint32_t offset,
                                    uint32_t stride) = 0;
    virtual int32_t SetIndices(CPlatD3d9Buffer* buffer) = 0;
    // levels 0: the whole chain down to 1 x 1.
    virtual int32_t CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage,
                                  uint32_t format, uint32_t pool, CPlatD3d9Texture** texture) = 0;
    virtual int32_t CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, uint32_t format,
                                      uint32_t pool, CPlatD3d9Texture** texture) = 0;
    virtual int32_t SetTexture(uint32_t stage, CPlatD3d9Texture* texture) = 0; // null: none
    // Draws count primitives of type (2 line list, 3 line strip, 4 triangle list) from vertices in memory,
    // stride bytes apart, in the format SetFVF set; inside a scene.
    virtual int32_t DrawPrimitiveUP(uint32_t type, uint32_t count, const void* vertices, uint32_t stride) = 0;
    virtual int32_t SetVertexShader(CPlatD3d9Shader* shader) = 0; // null: none
    // count vec4 from register on (values: 4 x count floats).
    virtual int32_t SetVertexShaderConstantF(uint32_t reg, const float* values, uint32_t count) = 0;
    virtual int32_t SetPixelShaderConstantF(uint32_t reg, const float* values, uint32_t count) = 0;
    // count primitives of type from the stream set with SetStreamSource, from vertex first on.
    virtual int32_t DrawPrimitive(uint32_t type, uint32_t first, uint32_t count) = 0;
    // count primitives of type through the indices set with SetIndices from index startIndex on, each index
    // added to baseVertex; the indices address vertexCount vertices from minIndex.
    virtual int32_t DrawIndexedPrimitive(uint32_t type, int32_t baseVertex, uint32_t minIndex,
                                         uint32_t vertexCount, uint32_t startIndex, uint32_t count) = 0;

protected:
    ~CPlatD3d9Device() = default;
};

class CPlatD3d9 {
public:
    virtual uint32_t Release() = 0;
    virtual uint32_t GetAdapterCount() = 0;
    virtual int32_t GetDeviceCaps(uint32_t adapter, uint32_t deviceType, PlatD3dCaps* caps) = 0;
    virtual int32_t GetAdapterIdentifier(uint32_t adapter, uint32_t flags, PlatD3dAdapterIdentifier* id) = 0;
    virtual uint32_t GetAdapterModeCount(uint32_t adapter, uint32_t format) = 0;
    virtual int32_t EnumAdapterModes(uint32_t adapter, uint32_t format, uint32_t mode,
                                     PlatD3dDisplayMode* out) = 0;
    virtual int32_t GetAdapterDisplayMode(uint32_t adapter, PlatD3dDisplayMode* mode) = 0;
    // qualities: the number of quality levels of the type (may be null).
    virtual int32_t CheckDeviceMultiSampleType(uint32_t adapter, uint32_t deviceType, uint32_t format,
                                               bool windowed, uint32_t multiSample, uint32_t* qualities) = 0;
    virtual int32_t CreateDevice(uint32_t adapter, uint32_t deviceType, uint64_t window, uint32_t behaviour,
                                 PlatD3dPresentParams* params, CPlatD3d9Device** device) = 0;
    // D3D_OK when a resource of format, resourceType and usage can be made; NOTAVAILABLE when not.
    virtual int32_t CheckDeviceFormat(uint32_t adapter, uint32_t deviceType, uint32_t adapterFormat,
                                      uint32_t usage, uint32_t resourceType, uint32_t format) = 0;
    virtual int32_t CheckDepthStencilMatch(uint32_t adapter, uint32_t deviceType, uint32_t adapterFormat,
                                           uint32_t renderTargetFormat, uint32_t depthFormat) = 0;

protected:
    ~CPlatD3d9() = default;
};

class CPlatDxgiFactory {
public:
    virtual uint32_t Release() = 0;
    // The description of adapter ordinal (EnumAdapters and GetDesc in one); a failure for no such adapter.
    virtual int32_t GetAdapterDesc(uint32_t adapter, PlatDxgiAdapterDesc* desc) = 0;

protected:
    ~CPlatDxgiFactory() = default;
};

class CPlatDirectDraw7 {
public:
    virtual uint32_t Release() = 0;
    virtual int32_t GetAvailableVidMem(uint32_t caps, uint32_t* total, uint32_t* free) = 0;

protected:
    ~CPlatDirectDraw7() = default;
};

// The libraries and their entry points.
class CPlatD3d9System {
public:
    // Loads "d3d9.dll", "dxgi.dll" or "ddraw.dll"; false when the system has none.
    virtual bool LoadLibrary(const char* name) = 0;
    virtual void FreeLibrary(const char* name) = 0;
    // Direct3DCreate9 of the loaded d3d9 library: null when the library lacks the entry or it answers null.
    virtual CPlatD3d9* Direct3DCreate9(uint32_t sdkVersion) = 0;
    // CreateDXGIFactory of the loaded dxgi library (a failure when the entry is missing).
    virtual int32_t CreateDXGIFactory(CPlatDxgiFactory** factory) = 0;
    // DirectDrawCreate of the loaded ddraw library, queried for its seventh interface.
    virtual int32_t DirectDrawCreate(CPlatDirectDraw7** ddraw) = 0;
    // The system's version word: major version in bits 0-7, minor in bits 8-15; 0 on this system.
    virtual uint32_t GetVersion() = 0;

protected:
    ~CPlatD3d9System() = default;
};

// The process's system. On Linux it is the stand-in machine of PlatD3d9Fake.h, which has no d3d9 library
// until a test scripts one. The game thread.
CPlatD3d9System* PlatD3d9System();
