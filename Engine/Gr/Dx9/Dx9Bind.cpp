// Dx9Bind.cpp: the binding to the system's Direct3D 9 (with DXGI for video memory), kept alive by the
// contexts that use it, the list of usable adapters, and the fatal end of a Direct3D call that must not fail.
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Gr/Dx9/Dx9Local.h"

using namespace IDx9;

namespace {

// Loads Direct3D 9 on first need and keeps one shared binding for all users. Load creates the
// interface, tries DXGI as an optional extra and then fills the adapter list; both IDxBindAcquire
// and IDxBindGet go through it, but only the former takes a reference. The last IDxBindRelease
// tears everything down through Dx9Release, after which a later call loads afresh.
constexpr uint32_t SDK_VERSION = 32;

// The game thread's.
struct Binding {
    CPlatD3d9* d3d;
    bool d3dModule;
    CPlatDxgiFactory* dxgi;
    bool dxgiModule;
    uint32_t refCount;
    // Remembers a failed DXGI attempt so that it is not repeated until Dx9Release resets the
    // binding.
    bool dxgiUnavailable;
};
Binding s_binding;
TArray<DeviceInfo> s_adapters;

void LoadDxgi(CPlatD3d9System* system) {
    if (s_binding.dxgiUnavailable || s_binding.dxgi) return;
    if (!s_binding.dxgiModule && !system->LoadLibrary("dxgi.dll")) {
        s_binding.dxgiUnavailable = true;
        return;
    }
    // Set before the factory is tried, so the library is still freed later if creation fails.
    s_binding.dxgiModule = true;
    if (PlatD3dFailed(system->CreateDXGIFactory(&s_binding.dxgi))) {
        s_binding.dxgi = nullptr;
        s_binding.dxgiUnavailable = true;
    }
}

void BuildAdapters() {
    s_adapters.Trim(0);
    const uint32_t count = s_binding.d3d->GetAdapterCount();
    for (uint32_t ordinal = 0; ordinal < count; ++ordinal) {
        DeviceInfo info = {};
        // Adapters that cannot be described are skipped, so an index into this list may differ
        // from the Direct3D ordinal.
        if (IDxEnumDescribe(s_binding.d3d, s_binding.dxgi, ordinal, &info)) s_adapters.Add(info);
    }
    s_adapters.SetAlloc(s_adapters.Count());
}

// Loads the library and builds the adapter list once; false without the library.
bool Load() {
    if (s_binding.d3d) return true;
    CPlatD3d9System* system = PlatD3d9System();
    if (!s_binding.d3dModule && !system->LoadLibrary("d3d9.dll")) {
        LOG_ONCE(LOG_ERROR, "IDxBindLoad: d3d9.dll is not there; no Direct3D 9");
        return false;
    }
    s_binding.d3dModule = true;
    s_binding.d3d = system->Direct3DCreate9(SDK_VERSION);
    if (!s_binding.d3d) {
        LOG_ONCE(LOG_ERROR, "IDxBindLoad: Direct3DCreate9 gave nothing; no Direct3D 9");
        return false;
    }
    LoadDxgi(system);
    BuildAdapters();
    return true;
}

} // namespace

bool IDx9::IDxBindAcquire() {
    // Counted before loading, so an acquire that returns false still holds a reference.
    ++s_binding.refCount;
    return Load();
}

void IDx9::IDxBindRelease() {
    if (!s_binding.refCount) ASSERT_TEXT("m_refCount");
    if (!--s_binding.refCount) Dx9Release();
}

CPlatD3d9* IDx9::IDxBindGet() {
    return Load() ? s_binding.d3d : nullptr;
}

void IDx9::Dx9Release() {
    CPlatD3d9System* system = PlatD3d9System();
    s_adapters.Clear();
    // Each interface is released before the library holding its code is unloaded.
    if (s_binding.d3d) s_binding.d3d->Release();
    if (s_binding.d3dModule) system->FreeLibrary("d3d9.dll");
    if (s_binding.dxgi) s_binding.dxgi->Release();
    if (s_binding.dxgiModule) system->FreeLibrary("dxgi.dll");
    // The count survives the reset, so users still holding references can release them in balance.
    const uint32_t refCount = s_binding.refCount;
    s_binding = Binding{};
    s_binding.refCount = refCount;
}

bool IDx9::IDxBindCopyAdapter(uint32_t index, DeviceInfo* info) {
    const DeviceInfo* adapter = IDxBindAdapter(index);
    if (!adapter) return false;
    *info = *adapter;
    return true;
}

const DeviceInfo* IDx9::IDxBindAdapter(uint32_t index) {
    // Does not load anything: before a load or after a release the list is empty and the result is
    // null. The pointer lasts until the list is rebuilt or cleared.
    return index < s_adapters.Count() ? &s_adapters[index] : nullptr;
}

unsigned IDx9::IDxBindAdapterCount() {
    return s_adapters.Count();
}

void IDx9::IDxCheckResult(int32_t result, const char* file, int line) {
    if (!PlatD3dFailed(result)) return;
    char text[64];
    StrPrintf(text, sizeof(text), "!FAILED(result), result = 0x%x", (unsigned)result);
    AssertFail(text, file, line);
}
