// PlatD3d9Fake.h: the stand-in machine behind PlatD3d9System: tests script its libraries, adapters, caps,
// modes and memory and the failures of single calls; its device checks the rules callers must keep, keeps
// its state and journals every call. It draws no pixels.
#pragma once

#include "Platform/D3d9/PlatD3d9.h"

#include <string>
#include <vector>

struct PlatD3d9FakeAdapter {
    PlatD3dCaps caps = {};
    PlatD3dAdapterIdentifier id = {};
    PlatD3dDisplayMode desktop = {1024, 768, 60, PLAT_D3DFMT_X8R8G8B8};
    std::vector<PlatD3dDisplayMode> modes; // of X8R8G8B8
    uint32_t multiSampleCounts = 0;        // bit n: n samples supported
    uint32_t nonMaskableQualities = 0;     // quality levels of the non-maskable type; 0 unsupported
    bool dxgi = true;                      // DXGI describes this adapter
    uint64_t dedicatedVideoMemory = 0, sharedSystemMemory = 0;
    uint32_t ddrawVideoMemory = 0;    // DirectDraw's local 3D video memory
    bool d24s8 = true;                // the D24S8 depth format can be made
    uint64_t capacity = 256ull << 20; // bytes of default-pool objects and loaded managed textures
    // Texture formats the adapter can sample, and those it can also draw into (CheckDeviceFormat); the
    // readable depth format INTZ; render-target formats that match no depth format (CheckDepthStencilMatch).
    std::vector<uint32_t> textureFormats = {PLAT_D3DFMT_A8R8G8B8, PLAT_D3DFMT_X8R8G8B8, PLAT_D3DFMT_A4R4G4B4,
                                            PLAT_D3DFMT_A1R5G5B5, PLAT_D3DFMT_R5G6B5,   PLAT_D3DFMT_X1R5G5B5,
                                            PLAT_D3DFMT_A8L8,     PLAT_D3DFMT_L8,       PLAT_D3DFMT_A8,
                                            PLAT_D3DFMT_V8U8,     PLAT_D3DFMT_R32F,     PLAT_D3DFMT_DXT1,
                                            PLAT_D3DFMT_DXT3,     PLAT_D3DFMT_DXT5};
    std::vector<uint32_t> renderTargetFormats = {PLAT_D3DFMT_A8R8G8B8, PLAT_D3DFMT_X8R8G8B8,
                                                 PLAT_D3DFMT_R5G6B5, PLAT_D3DFMT_R32F};
    bool intz = true;
    std::vector<uint32_t> depthMismatch;
};

struct PlatD3d9FakeMachine {
    bool d3d9 = true;          // d3d9.dll loads
    bool create9 = true;       // Direct3DCreate9 answers an object
    bool dxgi = true;          // dxgi.dll loads
    bool ddraw = true;         // ddraw.dll loads
    uint32_t version = 0x0105; // GetVersion's word: 5.1
    std::vector<PlatD3d9FakeAdapter> adapters;
};

// A hardware adapter with the usual caps: hardware rasteriser and transform, shaders 3.0, 8 stages.
PlatD3d9FakeAdapter PlatD3d9FakeHalAdapter(uint32_t vendorId, uint32_t deviceId, uint64_t driverVersion);
inline uint64_t PlatD3d9FakeDriver(uint16_t a, uint16_t b, uint16_t c, uint16_t d) {
    return (uint64_t)a << 48 | (uint64_t)b << 32 | (uint64_t)c << 16 | d;
}

// The machine the system stands for from now on; the journal and scripted failures are forgotten. Objects
// handed out before stay valid until released.
void PlatD3d9FakeInstall(const PlatD3d9FakeMachine& machine);
// Back to the program's machine: no d3d9 library, version 0.
void PlatD3d9FakeUninstall();
// The next times calls of call (its name, "Present", "Reset", "CreateDevice", ...) answer result without
// doing anything else.
void PlatD3d9FakeFail(const char* call, int32_t result, unsigned times = 1);
// Scripted results still waiting.
unsigned PlatD3d9FakePendingFailures();

// What the machine has seen: one line per call, "Call args -> result" (results as hex when failed).
const std::vector<std::string>& PlatD3d9FakeJournal();
void PlatD3d9FakeClearJournal();
// Lines of the journal that start with prefix.
unsigned PlatD3d9FakeJournalCount(const char* prefix);

// The state of the device made last (all zero without one).
struct PlatD3d9FakeDeviceState {
    bool exists, lost, inScene;
    PlatD3dPresentParams params;
    uint32_t behaviour;
    PlatD3dSurfaceDesc renderTarget; // the colour target set now
    PlatD3dSurfaceDesc depthStencil; // the depth surface set now (format 0 for none)
    PlatD3dViewport viewport;
    PlatD3dGammaRamp gamma;
    uint32_t presents, clears, resets;
    unsigned liveDefaultObjects; // default-pool surfaces referenced outside the device
    uint64_t videoMemoryUsed;
    uint32_t renderStates[4]; // by state number
    bool dialogBoxMode;
    uint32_t fvf;          // the code SetFVF set last; 0 while a declaration is set
    unsigned declarations; // declarations made
    unsigned shaders;      // vertex and pixel shaders alive
    uint32_t streamStride; // the stride SetStreamSource set last
    unsigned textures;     // textures alive
    uint64_t managedLoaded;            // bytes of managed textures in video memory
    unsigned evictions;                // managed textures moved out of video memory to make room
    const CPlatD3d9Texture* stages[8]; // what SetTexture set per stage
};
// What the stand-in keeps of a texture of its device.
struct PlatD3d9FakeTextureState {
    uint32_t width, height, levels, usage, format, pool;
    bool cube;
    uint32_t lod, priority;
    bool loaded;         // a managed texture in video memory
    unsigned dirtyRects; // AddDirtyRect calls
    unsigned locks;      // LockRect calls that succeeded
};
PlatD3d9FakeTextureState PlatD3d9FakeTexture(CPlatD3d9Texture* texture);
// The bytes of a level of a lockable texture as its last unlock left them (empty for others).
std::vector<uint8_t> PlatD3d9FakeTextureLevel(CPlatD3d9Texture* texture, uint32_t face, uint32_t level);
// The elements of the declaration set now (empty when none, or when a code was set after it).
std::vector<PlatD3dVertexElement> PlatD3d9FakeDeclaration();
PlatD3d9FakeDeviceState PlatD3d9FakeDevice();
// What the last draw from buffers read: the bytecode of its vertex shader (empty for none), the 256 vertex
// and 8 pixel shader constant registers as they are now, its stream's buffer bytes with the stride last set,
// and its index buffer's.
struct PlatD3d9FakeDrawInputs {
    std::vector<uint32_t> vertexShader;
    float vertexConstants[256][4];
    float pixelConstants[8][4];
    std::vector<uint8_t> vertices;
    uint32_t stride;
    std::vector<uint16_t> indices;
};
PlatD3d9FakeDrawInputs PlatD3d9FakeDraw();
// Makes the device lost as a display change would: Present answers DEVICELOST, TestCooperativeLevel
// DEVICENOTRESET until a Reset succeeds.
void PlatD3d9FakeLoseDevice();
