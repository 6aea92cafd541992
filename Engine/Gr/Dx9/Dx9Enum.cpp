// Dx9Enum.cpp: the description of one usable adapter (capability word, compatibility, video memory) and the
// core's adapter and display-mode queries.
#include "Base/Os/Win32/OsSysInfo.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Gr/Dx9/Dx9Local.h"

#include <cstring>

using namespace IDx9;

namespace {

// Builds a DeviceInfo for a Direct3D 9 hardware adapter and answers the core's queries from it.
// IDxEnumDescribe runs the helpers in a fixed order: identity and compatibility flags first,
// because the later steps obey them, then memory, the capability word and its corrections, and
// multisampling last. The two query functions take the finished description through IDxBindAdapter
// and write only to the addresses the command supplies.
constexpr uint32_t VIDEO_MEMORY_MAX = 0xDFFFFFFF, VIDEO_MEMORY_DEFAULT = 0x20000000;
// The position in this table is also the shift applied to CAPS_MULTISAMPLE_1, so 4 samples, at
// index 2, set the bit two places up. Reordering would change the meaning of the bits.
constexpr uint32_t SAMPLE_COUNTS[4] = {2, 3, 4, 8};
constexpr uint32_t NVIDIA = 0x10DE;

// Sizes are kept in 32 bits. A plain cast would turn 8 GiB into 0; here it becomes 0xDFFFFFFF, one
// byte short of 3.5 GiB.
uint32_t ClampMemory(uint64_t bytes) {
    return bytes > VIDEO_MEMORY_MAX ? VIDEO_MEMORY_MAX : (uint32_t)bytes;
}

// Assigns compatFlags outright, so flags added by the caller must come after this call.
void Compatibility(CPlatD3d9* d3d, DeviceInfo* info) {
    info->compatFlags = 0;
    PlatD3dAdapterIdentifier id = {};
    IDX_CHECK(d3d->GetAdapterIdentifier(info->ordinal, 0, &id));
    info->deviceId = id.deviceId;
    info->vendorId = id.vendorId;
    info->driverVersionWord = id.driverVersion;
    StrFromUtf8(info->description, id.description, 128);
    // The version packs four 16-bit fields, highest first: 0x0009000F000B1234 prints as
    // 9.15.11.4660.
    const uint64_t v = id.driverVersion;
    char version[20];
    StrPrintf(version, sizeof(version), "%u.%u.%u.%u", (unsigned)(v >> 48), (unsigned)(v >> 32 & 0xFFFF),
              (unsigned)(v >> 16 & 0xFFFF), (unsigned)(v & 0xFFFF));
    StrFromUtf8(info->driverVersion, version, 20);
    const uint32_t vendorClass = IDxCompatVendorClass(id.vendorId);
    const uint32_t deviceClass = IDxCompatDeviceClass(id.vendorId, id.deviceId);
    const uint32_t osClass = IDxCompatOsClass(PlatD3d9System()->GetVersion());
    info->compatFlags = IDxCompatFlags(vendorClass, deviceClass, osClass, id.driverVersion);
    IDxCompatQuality(deviceClass, &info->qualityA, &info->qualityB);
    StrFromUtf8(info->vendorName, IDxCompatVendorName(vendorClass), 32);
}

// Asks DXGI first, then DirectDraw, and settles for 512 MiB if neither gives a size. The DXGI
// description replaces the one Compatibility stored, so this has to run second.
void VideoMemory(CPlatDxgiFactory* dxgi, DeviceInfo* info) {
    PlatDxgiAdapterDesc desc = {};
    if (dxgi && !PlatD3dFailed(dxgi->GetAdapterDesc(info->ordinal, &desc))) {
        const uint64_t sum = desc.dedicatedVideoMemory + desc.sharedSystemMemory;
        // Why: the sum of two 64-bit sizes can wrap; a wrapped sum is as large as any.
        info->videoMemory = sum < desc.dedicatedVideoMemory ? VIDEO_MEMORY_MAX : ClampMemory(sum);
        StrCopy(info->description, desc.description, 128);
    }
    // Zero stands for unknown, which relies on the caller having cleared the structure.
    if (info->videoMemory) return;
    CPlatD3d9System* system = PlatD3d9System();
    // Set before the attempts below, so that each failure simply leaves the default standing.
    info->videoMemory = VIDEO_MEMORY_DEFAULT;
    if (!system->LoadLibrary("ddraw.dll")) return;
    CPlatDirectDraw7* ddraw = nullptr;
    uint32_t total = 0;
    if (!PlatD3dFailed(system->DirectDrawCreate(&ddraw))) {
        if (!PlatD3dFailed(ddraw->GetAvailableVidMem(PLAT_DDSCAPS_LOCAL_3D, &total, nullptr)) && total)
            info->videoMemory = ClampMemory(total);
        // The object's code lives in the library, so it must be released before the library is
        // freed.
        ddraw->Release();
    }
    system->FreeLibrary("ddraw.dll");
}

void ReportToCrash(const DeviceInfo& info) {
    OsDisplayInfo display = {};
    display.firstId = info.vendorId;
    display.secondId = info.deviceId;
    // Bytes to MiB: 0x20000000 becomes 512.
    display.videoMemoryMiB = info.videoMemory >> 20;
    StrToUtf8(display.description, info.description, sizeof(display.description));
    StrToUtf8(display.driver, info.driverVersion, sizeof(display.driver));
    OsSetDisplayInfo(&display);
}

// Translates driver capabilities into the core's bits. It reads compatFlags, so those must already
// be filled in.
uint32_t CapabilityWord(const PlatD3dCaps& caps, const DeviceInfo& info) {
    uint32_t word = CAPS_ALWAYS | CAPS_HAL | CAPS_HW_RASTER;
    if (caps.devCaps & PLAT_D3DDEVCAPS_HWTRANSFORMANDLIGHT) word |= CAPS_HW_TNL;
    if (caps.caps2 & PLAT_D3DCAPS2_FULLSCREENGAMMA) word |= CAPS_GAMMA;
    if ((caps.textureFilterCaps & PLAT_D3DPTFILTERCAPS_MINFANISOTROPIC) &&
        !(info.compatFlags & COMPAT_NO_ANISO)) {
        // The levels add up: a maximum of 8 sets the bits for 4 and 8, but not for 16.
        if (caps.maxAnisotropy >= 4) word |= CAPS_ANISO_4;
        if (caps.maxAnisotropy >= 8) word |= CAPS_ANISO_8;
        if (caps.maxAnisotropy >= 16) word |= CAPS_ANISO_16;
    }
    if (caps.textureFilterCaps & PLAT_D3DPTFILTERCAPS_MIPFLINEAR) word |= CAPS_TRILINEAR;
    if (caps.cubeTextureFilterCaps & PLAT_D3DPTFILTERCAPS_MIPFPOINT) word |= CAPS_CUBE_MIPMAP;
    // The low word holds major and minor version, so 3.0 reads as 0x300 and sets all four pixel
    // shader bits.
    const uint32_t ps = caps.pixelShaderVersion & 0xFFFF;
    if (ps >= 0x101) word |= CAPS_PS_11;
    if (ps >= 0x104) word |= CAPS_PS_14;
    if (ps >= 0x200) word |= CAPS_PS_20;
    if (ps >= 0x300) word |= CAPS_PS_30;
    if ((caps.vertexShaderVersion & 0xFFFF) >= 0x101) word |= CAPS_VS;
    // Textures of other sizes count as supported if the driver has no power-of-two limit, or has
    // one but lifts it under conditions.
    if ((caps.textureCaps & PLAT_D3DPTEXTURECAPS_NONPOW2CONDITIONAL) ||
        !(caps.textureCaps & PLAT_D3DPTEXTURECAPS_POW2))
        word |= CAPS_NON_POW2;
    return word;
}

// Adds to info->caps and must therefore follow the assignment of the capability word. The types
// are tested for full-screen use with a 32-bit format.
void Multisampling(CPlatD3d9* d3d, DeviceInfo* info) {
    if (info->compatFlags & COMPAT_NO_MULTISAMPLE) return;
    for (unsigned level = 0; level < 4; ++level)
        if (!PlatD3dFailed(d3d->CheckDeviceMultiSampleType(info->ordinal, PLAT_D3DDEVTYPE_HAL,
                                                           PLAT_D3DFMT_X8R8G8B8, false, SAMPLE_COUNTS[level],
                                                           nullptr)))
            info->caps |= CAPS_MULTISAMPLE_1 << level;
    uint32_t q = 0;
    // The non-maskable type is a fallback, asked for only if none of these three levels was found.
    if (info->caps & (CAPS_MULTISAMPLE_1 | CAPS_MULTISAMPLE_2 | CAPS_MULTISAMPLE_3)) return;
    if (PlatD3dFailed(d3d->CheckDeviceMultiSampleType(info->ordinal, PLAT_D3DDEVTYPE_HAL,
                                                      PLAT_D3DFMT_X8R8G8B8, false,
                                                      PLAT_D3DMULTISAMPLE_NONMASKABLE, &q)))
        return;
    info->nonMaskable = 1;
    info->caps |= CAPS_MULTISAMPLE_1;
    if (info->vendorId == NVIDIA) {
        const uint32_t table[5] = {0, 0, 1, 2, 2};
        memcpy(info->msQuality, table, sizeof(table));
        if (q > 0) info->caps |= CAPS_MULTISAMPLE_2;
        if (q > 1) info->caps |= CAPS_MULTISAMPLE_3;
    } else {
        const uint32_t table[5] = {0, 0, 0, 1, 1};
        memcpy(info->msQuality, table, sizeof(table));
        if (q > 0) info->caps |= CAPS_MULTISAMPLE_3;
    }
}

} // namespace

// False means no hardware rasteriser or no readable capabilities, and *info is then left
// untouched. Otherwise it is cleared and filled completely.
bool IDx9::IDxEnumDescribe(CPlatD3d9* d3d, CPlatDxgiFactory* dxgi, uint32_t ordinal, DeviceInfo* info) {
    PlatD3dCaps caps = {};
    if (PlatD3dFailed(d3d->GetDeviceCaps(ordinal, PLAT_D3DDEVTYPE_HAL, &caps)) ||
        !(caps.devCaps & PLAT_D3DDEVCAPS_HWRASTERIZATION))
        return false;
    *info = {};
    info->ordinal = ordinal;
    info->deviceType = PLAT_D3DDEVTYPE_HAL;
    info->userClipPlanes = caps.maxUserClipPlanes;
    info->psVersion = caps.pixelShaderVersion;
    // A stage needs both a blend stage and a texture, so the smaller limit counts: 8 and 16 give
    // 8.
    info->textureStages = caps.maxTextureBlendStages < caps.maxSimultaneousTextures
                              ? caps.maxTextureBlendStages
                              : caps.maxSimultaneousTextures;
    info->vsVersion = caps.vertexShaderVersion;
    Compatibility(d3d, info);
    VideoMemory(dxgi, info);
    // Done before the overrides below, so the crash report carries the measured memory size. Only
    // the first adapter is reported.
    if (ordinal == 0) ReportToCrash(*info);
    // This flag makes the draw code fold a clip plane into the camera instead of setting it on the
    // device.
    if (!info->userClipPlanes) info->compatFlags |= COMPAT_NO_USER_CLIP;
    if (info->compatFlags & COMPAT_VIDMEM_16MB)
        info->videoMemory = 0x1000000;
    else if (info->compatFlags & COMPAT_VIDMEM_64MB)
        info->videoMemory = 0x4000000;
    info->caps = CapabilityWord(caps, *info);
    // Vertex processing happens in software here, so version 1.1 is claimed whatever the hardware
    // reports.
    if (info->compatFlags & COMPAT_VS_11) {
        ASSERT(info->compatFlags & COMPAT_DISABLE_HARDWARE_VERTEX_PROCESSING);
        info->vsVersion = 0x101;
        info->caps |= CAPS_VS | CAPS_HW_TNL;
    }
    // Vertex shaders are dropped without pixel shaders 1.1. This comes before COMPAT_NO_PS is
    // applied, so that flag removes the pixel bit alone and leaves vertex shaders usable.
    if ((info->caps & CAPS_VS) && !(info->caps & CAPS_PS_11)) info->caps &= ~CAPS_VS;
    if (info->compatFlags & COMPAT_NO_PS) info->caps &= ~CAPS_PS_11;
    if (info->compatFlags & COMPAT_NO_VS) info->caps &= ~CAPS_VS;
    if (info->caps & CAPS_VS) {
        info->caps |= CAPS_VS_CONSTANTS;
        info->vsSecond = 128;
        const uint32_t constants = caps.maxVertexShaderConst;
        // Held between 96, the least that vertex shader 1.1 guarantees, and 256: a reported 0
        // becomes 96 and 1024 becomes 256.
        info->vsConstants = constants < 96 ? 96 : constants > 256 ? 256 : constants;
    }
    Multisampling(d3d, info);
    return true;
}

// Each output is optional and skipped if its address is null. The name is read afresh from
// Direct3D, as the stored description may be the DXGI one.
uint32_t IDx9::IDxEnumGetAdapter(const DdiCmdGetAdapter& cmd) {
    CPlatD3d9* d3d = IDxBindGet();
    if (!d3d) return DDI_STATUS_NO_API;
    const DeviceInfo* info = IDxBindAdapter(cmd.adapter);
    if (!info) return DDI_STATUS_NO_ADAPTER;
    PlatD3dAdapterIdentifier id = {};
    if (PlatD3dFailed(d3d->GetAdapterIdentifier(info->ordinal, 0, &id))) ASSERT_TEXT("!FAILED(result)");
    wchar* name = DdiAddrTo<wchar>(cmd.name);
    if (name && cmd.nameChars) StrFromUtf8(name, id.description, cmd.nameChars);
    if (uint32_t* flags = DdiAddrTo<uint32_t>(cmd.flags)) *flags = info->caps;
    if (uint32_t* memory = DdiAddrTo<uint32_t>(cmd.videoMemory)) *memory = info->videoMemory;
    return DDI_STATUS_OK;
}

uint32_t IDx9::IDxEnumGetDisplayMode(const DdiCmdGetDisplayMode& cmd) {
    CPlatD3d9* d3d = IDxBindGet();
    if (!d3d) return DDI_STATUS_NO_API;
    const DeviceInfo* info = IDxBindAdapter(cmd.adapter);
    if (!info) return DDI_STATUS_NO_ADAPTER;
    // An index past the end has its own status, so a caller can list the modes by counting up
    // until it appears.
    if (cmd.mode >= d3d->GetAdapterModeCount(info->ordinal, PLAT_D3DFMT_X8R8G8B8)) return DDI_STATUS_NO_MODE;
    PlatD3dDisplayMode mode = {};
    if (PlatD3dFailed(d3d->EnumAdapterModes(info->ordinal, PLAT_D3DFMT_X8R8G8B8, cmd.mode, &mode)))
        ASSERT_TEXT("!FAILED(result)");
    // Alpha and padding bits are not counted: the 32-bit formats report 24, and formats not named
    // here report 16.
    const bool deep = mode.format == PLAT_D3DFMT_R8G8B8 || mode.format == PLAT_D3DFMT_A8R8G8B8 ||
                      mode.format == PLAT_D3DFMT_X8R8G8B8;
    const uint32_t values[4] = {mode.width, mode.height, deep ? 24u : 16u, mode.refreshRate};
    const DdiAddr targets[4] = {cmd.width, cmd.height, cmd.colorBits, cmd.refreshRate};
    for (unsigned i = 0; i < 4; ++i)
        if (uint32_t* target = DdiAddrTo<uint32_t>(targets[i])) *target = values[i];
    return DDI_STATUS_OK;
}
