// PlatD3d9.cpp: the stand-in machine: its libraries, adapters, DXGI and DirectDraw answers, and a device
// that checks the rules of scenes, resets, depth clears and video memory, keeps its state and journals.
#include "Platform/D3d9/PlatD3d9Fake.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>

namespace {

// ---- Journal and scripted failures --------------------------------------------------------------------

std::vector<std::string> s_journal;
// Results waiting per call name, used from the front in the order PlatD3d9FakeFail queued them.
std::map<std::string, std::vector<int32_t>> s_failures;

// Adds one formatted line to the journal. vsnprintf cuts a line at 255 characters, so a long one
// is shortened rather than overrunning the buffer.
void Journal(const char* format, ...) {
    char line[256];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    s_journal.push_back(line);
}

// The result a scripted failure of call gives, or PLAT_D3D_OK when none waits.
int32_t Scripted(const char* call) {
    // Looks up with find rather than the index operator, so that asking about a call that was
    // never scripted does not add an empty entry for it.
    auto it = s_failures.find(call);
    if (it == s_failures.end() || it->second.empty()) return PLAT_D3D_OK;
    const int32_t result = it->second.front();
    // Each result serves one call. After PlatD3d9FakeFail("Present", r, 2) the next two Present
    // calls give r and the third runs the normal rules.
    it->second.erase(it->second.begin());
    Journal("%s -> 0x%08x (scripted)", call, (unsigned)result);
    return result;
}

// Journals the call and answers result.
int32_t Answer(int32_t result, const char* format, ...) {
    // The buffer is shorter than Journal's 256 so that the failure suffix still fits: 199
    // characters and the 14 of " -> 0x" with eight digits make 213.
    char line[200];
    va_list args;
    va_start(args, format);
    vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    if (PlatD3dFailed(result))
        Journal("%s -> 0x%08x", line, (unsigned)result);
    else
        Journal("%s", line);
    return result;
}

// The machine before any install: no library loads, and with no adapters ValidAdapter refuses
// every index.
PlatD3d9FakeMachine s_machine = {false, false, false, false, 0, {}};

// ---- Surfaces -----------------------------------------------------------------------------------------

class CFakeDevice;
class CFakeTexture;

class CFakeSurface final : public CPlatD3d9Surface {
public:
    CFakeSurface(CFakeDevice* device, const PlatD3dSurfaceDesc& desc, bool internal)
        : m_device(device), m_desc(desc), m_internal(internal), m_refs(internal ? 0 : 1) {}
    uint32_t AddRef() override;
    uint32_t Release() override;
    int32_t GetDesc(PlatD3dSurfaceDesc* desc) override {
        *desc = m_desc;
        return PLAT_D3D_OK;
    }
    int32_t LockRect(PlatD3dLockedRect* locked, bool) override {
        if (int32_t result = Scripted("LockRect")) return result;
        // Why: only surfaces in system memory are lockable here; the stand-in keeps no video pixels.
        if (m_desc.pool != PLAT_D3DPOOL_SYSTEMMEM || m_locked)
            return Answer(PLAT_D3DERR_INVALIDCALL, "LockRect");
        // Every lock starts from zeroed pixels, so what an earlier lock wrote is gone. Rows are
        // packed with no padding: 100 pixels of a 4-byte format give a pitch of 400.
        m_pixels.assign((size_t)m_desc.width * m_desc.height * PlatD3dFormatBytes(m_desc.format), 0);
        locked->pitch = (int32_t)(m_desc.width * PlatD3dFormatBytes(m_desc.format));
        locked->bits = m_pixels.data();
        m_locked = true;
        return Answer(PLAT_D3D_OK, "LockRect %ux%u", m_desc.width, m_desc.height);
    }
    int32_t UnlockRect() override {
        if (!m_locked) return Answer(PLAT_D3DERR_INVALIDCALL, "UnlockRect");
        m_locked = false;
        return Answer(PLAT_D3D_OK, "UnlockRect");
    }
    // A level of a texture takes no memory of its own: its texture counts it.
    uint64_t Bytes() const {
        if (m_texture) return 0;
        // The sample count does not enter the figure: a 640x480 surface of a 4-byte format takes
        // 1,228,800 bytes however many samples it has.
        return (uint64_t)m_desc.width * m_desc.height * PlatD3dFormatBytes(m_desc.format);
    }

    // Set to null when the device lets go of a surface that is still referenced, so that its last
    // Release does not call into a device that is gone.
    CFakeDevice* m_device;
    CFakeTexture* m_texture = nullptr; // the texture whose level this is, referenced while the surface lives
    PlatD3dSurfaceDesc m_desc;
    bool m_internal; // the device's own back buffer or depth buffer: it lives while the device does
    uint32_t m_refs;
    bool m_locked = false;
    std::vector<uint8_t> m_pixels;
};

// ---- Buffers and declarations -------------------------------------------------------------------------

class CFakeBuffer final : public CPlatD3d9Buffer {
public:
    // The storage has its full length from the start and is zeroed. It stays for the life of the
    // buffer, so bytes written under one lock are still there at the next, and the draw calls
    // check their ranges against its size.
    CFakeBuffer(CFakeDevice* device, bool vertex, uint32_t length, uint32_t usage, uint32_t pool)
        : m_device(device), m_vertex(vertex), m_usage(usage), m_pool(pool), m_bytes(length, 0) {}
    uint32_t Release() override;
    int32_t Lock(uint32_t offset, uint32_t bytes, void** data, uint32_t flags) override {
        *data = nullptr;
        if (int32_t result = Scripted("Lock")) return result;
        // A lock of 0 bytes at offset 0 means the whole buffer, as in Direct3D; 0 bytes at any
        // other offset stays an empty range. The range test below adds in 64 bits, so a large
        // offset cannot wrap round and seem to fit.
        if (!offset && !bytes) bytes = (uint32_t)m_bytes.size();
        // The rules the real device enforces: one lock at a time, inside the buffer, and the discard and
        // no-overwrite hints only on dynamic buffers.
        if (m_locked || (uint64_t)offset + bytes > m_bytes.size())
            return Answer(PLAT_D3DERR_INVALIDCALL, "Lock %u %u outside or twice", offset, bytes);
        // Reached only once the range is known to be good, so a static buffer locked with a hint
        // outside its range is journaled as out of range, not as a wrong flag.
        if ((flags & (PLAT_D3DLOCK_DISCARD | PLAT_D3DLOCK_NOOVERWRITE)) && !(m_usage & PLAT_D3DUSAGE_DYNAMIC))
            return Answer(PLAT_D3DERR_INVALIDCALL, "Lock flags 0x%x on a static buffer", flags);
        m_locked = true;
        *data = m_bytes.data() + offset;
        return Answer(PLAT_D3D_OK, "Lock %s %u %u flags 0x%x", m_vertex ? "vertex" : "index", offset, bytes,
                      flags);
    }
    int32_t Unlock() override {
        if (!m_locked) return Answer(PLAT_D3DERR_INVALIDCALL, "Unlock without a lock");
        m_locked = false;
        return Answer(PLAT_D3D_OK, "Unlock");
    }

    CFakeDevice* m_device;
    bool m_vertex;
    uint32_t m_usage, m_pool;
    uint32_t m_refs = 1;
    bool m_locked = false;
    std::vector<uint8_t> m_bytes;
};

class CFakeDeclaration final : public CPlatD3d9VertexDeclaration {
public:
    // Copies elements up to the one whose stream is 0xFF. That end mark is not stored, so
    // m_elements counts real elements only; the caller's array must contain the mark, since
    // nothing else stops the loop.
    explicit CFakeDeclaration(const PlatD3dVertexElement* elements) {
        for (; elements->stream != 0xFF; ++elements) m_elements.push_back(*elements);
    }
    // No device has to be told: SetVertexDeclaration copies the elements, so the device never
    // points at this object.
    uint32_t Release() override {
        if (--m_refs) return m_refs;
        delete this;
        return 0;
    }
    uint32_t m_refs = 1;
    std::vector<PlatD3dVertexElement> m_elements;
};

class CFakeShader final : public CPlatD3d9Shader {
public:
    // alive points at the shader count in the device's state, raised here and lowered by the last
    // Release, so a test can see from the device state whether shaders were left unreleased.
    CFakeShader(unsigned* alive, const uint32_t* tokens, unsigned count)
        : m_alive(alive), m_tokens(std::make_shared<const std::vector<uint32_t>>(tokens, tokens + count)) {
        ++*m_alive;
    }
    uint32_t Release() override {
        if (--m_refs) return m_refs;
        --*m_alive;
        delete this;
        return 0;
    }
    unsigned* m_alive;
    // Held through a shared pointer because the device, and its record of the last draw, may keep
    // the program after this object is deleted.
    std::shared_ptr<const std::vector<uint32_t>> m_tokens;
    uint32_t m_refs = 1;
};

// ---- Textures -----------------------------------------------------------------------------------------

class CFakeTexture final : public CPlatD3d9Texture {
public:
    CFakeTexture(CFakeDevice* device, bool cube, uint32_t width, uint32_t height, uint32_t levels,
                 uint32_t usage, uint32_t format, uint32_t pool)
        : m_device(device) {
        m_state = {width, height, levels, usage, format, pool, cube, 0, 0, false, 0, 0};
        // One slot per face and level, each an empty vector until LockRect first sizes it.
        // m_locked runs parallel to it, so levels are locked independently of one another.
        m_levels.resize((size_t)Faces() * levels);
        m_locked.assign((size_t)Faces() * levels, false);
    }
    uint32_t AddRef() override { return ++m_refs; }
    uint32_t Release() override;
    uint32_t GetLevelCount() override { return m_state.levels; }
    // Works on managed textures only; for the other pools it changes nothing and answers 0. The
    // level is held to the last one: asking for 9 on a texture of 5 levels sets 4. Bytes counts
    // from this level on, so raising it lowers the memory a loaded texture takes at once.
    uint32_t SetLOD(uint32_t lod) override {
        const uint32_t old = m_state.lod;
        if (m_state.pool != PLAT_D3DPOOL_MANAGED) return 0;
        m_state.lod = lod < m_state.levels ? lod : m_state.levels - 1;
        Journal("SetLOD %u", m_state.lod);
        return old;
    }
    uint32_t GetLOD() override { return m_state.pool == PLAT_D3DPOOL_MANAGED ? m_state.lod : 0; }
    // Stored for managed textures and reported in the texture's state, but it has no say in
    // eviction: MakeRoom goes by the load stamp alone.
    uint32_t SetPriority(uint32_t priority) override {
        const uint32_t old = m_state.priority;
        if (m_state.pool == PLAT_D3DPOOL_MANAGED) m_state.priority = priority;
        return old;
    }
    void PreLoad() override;
    // Hands out the storage of one level of one face. The face and level are tested before
    // m_locked is indexed, and the order of that condition must stay so: Slot of a bad face or
    // level would reach past the end of the vector.
    int32_t LockRect(uint32_t face, uint32_t level, PlatD3dLockedRect* locked, uint32_t flags) override {
        *locked = {0, nullptr};
        if (int32_t result = Scripted("TextureLock")) return result;
        // Why: video-memory textures have no copy the processor can reach here.
        if (face >= Faces() || level >= m_state.levels || m_locked[Slot(face, level)] ||
            (m_state.pool != PLAT_D3DPOOL_MANAGED && m_state.pool != PLAT_D3DPOOL_SYSTEMMEM))
            return Answer(PLAT_D3DERR_INVALIDCALL, "TextureLock face %u level %u", face, level);
        uint32_t pitch = 0;
        // The pitch comes from the format's own layout. For block-compressed formats it is the
        // size of a row of blocks, not of a row of pixels.
        const uint64_t bytes = PlatD3dLevelBytes(m_state.format, Side(m_state.width, level),
                                                 Side(m_state.height, level), &pitch);
        std::vector<uint8_t>& storage = m_levels[Slot(face, level)];
        // Resizing to the same size keeps the bytes, so a second lock shows what the first one
        // wrote; only the first lock of a level gives zeros. PlatD3d9FakeTextureLevel reads this
        // same storage.
        storage.resize(bytes);
        locked->pitch = (int32_t)pitch;
        locked->bits = storage.data();
        m_locked[Slot(face, level)] = true;
        ++m_state.locks;
        return Answer(PLAT_D3D_OK, "TextureLock face %u level %u flags 0x%x", face, level, flags);
    }
    // A good unlock is not journaled, unlike a refused one, so journal counts of texture locks are
    // not matched by lines for the unlocks.
    int32_t UnlockRect(uint32_t face, uint32_t level) override {
        if (face >= Faces() || level >= m_state.levels || !m_locked[Slot(face, level)])
            return Answer(PLAT_D3DERR_INVALIDCALL, "TextureUnlock face %u level %u", face, level);
        m_locked[Slot(face, level)] = false;
        return PLAT_D3D_OK;
    }
    // Only counted and journaled; the rectangle does not alter which bytes are kept or whether the
    // texture is loaded. Null stands for the whole texture.
    int32_t AddDirtyRect(const PlatD3dRect* rect) override {
        ++m_state.dirtyRects;
        if (!rect) return Answer(PLAT_D3D_OK, "AddDirtyRect all");
        return Answer(PLAT_D3D_OK, "AddDirtyRect %d %d %d %d", rect->left, rect->top, rect->right,
                      rect->bottom);
    }
    int32_t GetSurfaceLevel(uint32_t level, CPlatD3d9Surface** surface) override;

    // Bytes of the levels in use (from the lod on), every face.
    uint64_t Bytes() const {
        // A 64x64 texture of a 4-byte format with 3 levels takes 16,384 + 4,096 + 1,024 = 21,504
        // bytes. With lod 1 the first term drops out and 5,120 remain. A cube takes six times
        // that.
        uint64_t bytes = 0;
        uint32_t pitch = 0;
        const uint32_t first = m_state.pool == PLAT_D3DPOOL_MANAGED ? m_state.lod : 0;
        for (uint32_t level = first; level < m_state.levels; ++level)
            bytes += PlatD3dLevelBytes(m_state.format, Side(m_state.width, level),
                                       Side(m_state.height, level), &pitch);
        return bytes * Faces();
    }
    // A side never falls below 1, so the levels of a texture that is not square stay valid: 8x2
    // goes 4x1, 2x1, 1x1.
    static uint32_t Side(uint32_t side, uint32_t level) { return side >> level ? side >> level : 1; }
    uint32_t Faces() const { return m_state.cube ? 6 : 1; }
    // The levels of a face lie together, face after face: with 5 levels, face 2 level 3 is slot
    // 13. Valid only for a face below Faces() and a level below the level count.
    size_t Slot(uint32_t face, uint32_t level) const { return (size_t)face * m_state.levels + level; }

    CFakeDevice* m_device;
    uint32_t m_refs = 1;
    uint64_t m_loadStamp = 0; // when it was last loaded or used, for the eviction order
    PlatD3d9FakeTextureState m_state;
    std::vector<std::vector<uint8_t>> m_levels;
    std::vector<bool> m_locked;
};

// ---- Device -------------------------------------------------------------------------------------------

class CFakeDevice final : public CPlatD3d9Device {
public:
    // Copies the adapter, so a later PlatD3d9FakeInstall does not change the limits of a device
    // that already lives. The device has no buffers until MakeBuffers succeeds.
    CFakeDevice(const PlatD3d9FakeAdapter& adapter, uint32_t behaviour) : m_adapter(adapter) {
        m_state.exists = true;
        m_state.behaviour = behaviour;
        // The straight gamma ramp over 16 bits: 257 times the index takes 0 to 0, 1 to 257 and 255
        // to 65,535.
        for (unsigned i = 0; i < 256; ++i)
            m_state.gamma.red[i] = m_state.gamma.green[i] = m_state.gamma.blue[i] = (uint16_t)(i * 257);
    }

    // Makes the back buffer and the automatic depth buffer for params; a failure leaves the device without.
    int32_t MakeBuffers(const PlatD3dPresentParams& params) {
        // The old buffers go first, so that their memory is not counted against the new ones
        // below. From here on a failed return leaves the device with neither target nor depth.
        DropBuffers();
        if (params.enableAutoDepthStencil && params.autoDepthStencilFormat == PLAT_D3DFMT_D24S8 &&
            !m_adapter.d24s8)
            return PLAT_D3DERR_NOTAVAILABLE;
        const uint32_t width = params.backBufferWidth, height = params.backBufferHeight;
        if (!width || !height) return PLAT_D3DERR_INVALIDCALL;
        const PlatD3dSurfaceDesc colour = {params.backBufferFormat,
                                           PLAT_D3DPOOL_DEFAULT,
                                           params.multiSampleType,
                                           params.multiSampleQuality,
                                           width,
                                           height};
        PlatD3dSurfaceDesc depth = colour;
        depth.format = params.autoDepthStencilFormat;
        // Both buffers are added up before either is made, so a shortage never leaves just one of
        // them. At 640x480 with 4-byte colour and depth that is 2 x 1,228,800 = 2,457,600 bytes.
        uint64_t bytes = (uint64_t)width * height * PlatD3dFormatBytes(colour.format);
        if (params.enableAutoDepthStencil)
            bytes += (uint64_t)width * height * PlatD3dFormatBytes(depth.format);
        // Loaded managed textures count in Used, and unlike in Create and MakeTexture none is
        // evicted here to make room.
        if (Used() + bytes > m_adapter.capacity) return PLAT_D3DERR_OUTOFVIDEOMEMORY;
        m_backBuffer = Track(new CFakeSurface(this, colour, true));
        if (params.enableAutoDepthStencil) m_autoDepth = Track(new CFakeSurface(this, depth, true));
        // Stored only on success, so after a failed reset the state still shows the last
        // parameters that worked.
        m_state.params = params;
        m_target = m_backBuffer;
        m_depth = m_autoDepth;
        // A new back buffer always comes with a viewport over all of it; whatever SetViewport set
        // before is dropped.
        m_state.viewport = {0, 0, width, height, 0.0f, 1.0f};
        return PLAT_D3D_OK;
    }

    // Ends the device at the first call; it keeps no count of references. Objects the caller still
    // holds live on without a device: each has its link cut here, and its own last Release then
    // frees it without calling back.
    uint32_t Release() override {
        Journal("Device Release");
        // Must come before the surface list is cleared: it frees the internal buffers, which no
        // caller's Release would do.
        DropBuffers();
        for (CFakeSurface* surface : m_surfaces) surface->m_device = nullptr;
        m_surfaces.clear();
        for (CFakeBuffer* buffer : m_buffers) buffer->m_device = nullptr;
        m_buffers.clear();
        for (CFakeTexture* texture : m_textures) texture->m_device = nullptr;
        m_textures.clear();
        // Another device may have been created since and taken this place; then the newer one
        // stays the one the test functions look at.
        if (s_device == this) s_device = nullptr;
        delete this;
        return 0;
    }
    // A lost device reports at once that it can be reset; a test that wants the stage in which it
    // cannot be yet has to script that result.
    int32_t TestCooperativeLevel() override {
        if (int32_t result = Scripted("TestCooperativeLevel")) return result;
        return Answer(m_state.lost ? PLAT_D3DERR_DEVICENOTRESET : PLAT_D3D_OK, "TestCooperativeLevel");
    }
    int32_t Reset(PlatD3dPresentParams* params) override {
        // Journaled before anything can fail, so a scripted failure leaves a trace of the
        // parameters that were tried.
        Journal("Reset attempt windowed %u refresh %u depth %u", params->windowed,
                params->fullScreenRefreshRate, params->autoDepthStencilFormat);
        // A scripted failure counts as a real failed reset: the device is lost until a later Reset
        // succeeds. The buffers are not touched.
        if (int32_t result = Scripted("Reset")) {
            m_state.lost = true;
            return result;
        }
        // A back buffer or depth buffer that the caller got and still holds counts here too, so
        // one missing Release is enough to have the reset refused.
        const unsigned live = LiveDefault();
        // The rule the real device enforces: every default-pool object must be gone before a reset.
        if (live || m_state.inScene) {
            m_state.lost = true;
            return Answer(PLAT_D3DERR_INVALIDCALL, "Reset refused: %u default-pool objects live, scene %u",
                          live, m_state.inScene);
        }
        // Nothing has been dropped up to this point, so a refused reset keeps its buffers, while a
        // failure inside MakeBuffers leaves none. Either way the device is lost.
        const int32_t result = MakeBuffers(*params);
        m_state.lost = PlatD3dFailed(result);
        if (!m_state.lost) ++m_state.resets;
        return Answer(result, "Reset %ux%u format %u depth %u samples %u/%u interval %u windowed %u",
                      params->backBufferWidth, params->backBufferHeight, params->backBufferFormat,
                      params->autoDepthStencilFormat, params->multiSampleType, params->multiSampleQuality,
                      params->presentationInterval, params->windowed);
    }
    int32_t Present() override {
        if (int32_t result = Scripted("Present")) {
            // Of the scripted results only this one changes the device: later Present calls then
            // answer the same without a script, until a Reset succeeds. Any other scripted failure
            // is passed on and forgotten.
            if (result == PLAT_D3DERR_DEVICELOST) m_state.lost = true;
            return result;
        }
        if (m_state.lost) return Answer(PLAT_D3DERR_DEVICELOST, "Present");
        if (m_state.inScene) return Answer(PLAT_D3DERR_INVALIDCALL, "Present inside a scene");
        // Counts presents that went through; refused and scripted ones show in the journal only.
        ++m_state.presents;
        return Answer(PLAT_D3D_OK, "Present");
    }
    int32_t BeginScene() override {
        if (int32_t result = Scripted("BeginScene")) return result;
        if (m_state.inScene) return Answer(PLAT_D3DERR_INVALIDCALL, "BeginScene inside a scene");
        m_state.inScene = true;
        return Answer(PLAT_D3D_OK, "BeginScene");
    }
    int32_t EndScene() override {
        if (int32_t result = Scripted("EndScene")) return result;
        if (!m_state.inScene) return Answer(PLAT_D3DERR_INVALIDCALL, "EndScene outside a scene");
        m_state.inScene = false;
        return Answer(PLAT_D3D_OK, "EndScene");
    }
    int32_t Clear(uint32_t flags, uint32_t colour, float z, uint32_t stencil) override {
        if (int32_t result = Scripted("Clear")) return result;
        // 0 stands for no depth surface, so a stencil clear without one is refused by the format
        // test below.
        const uint32_t depthFormat = m_depth ? m_depth->m_desc.format : 0;
        if ((flags & PLAT_D3DCLEAR_ZBUFFER) && !m_depth)
            return Answer(PLAT_D3DERR_INVALIDCALL, "Clear of depth without a depth surface");
        if ((flags & PLAT_D3DCLEAR_STENCIL) && depthFormat != PLAT_D3DFMT_D24S8)
            return Answer(PLAT_D3DERR_INVALIDCALL, "Clear of stencil without a stencil");
        ++m_state.clears;
        return Answer(PLAT_D3D_OK, "Clear flags %u colour 0x%08x z %g stencil %u", flags, colour, z, stencil);
    }
    int32_t SetViewport(const PlatD3dViewport& viewport) override {
        if (int32_t result = Scripted("SetViewport")) return result;
        // The far edges are tested against the current target, not the back buffer: on a 640-wide
        // target x 600 with width 40 is accepted and width 41 refused. Without a target there is
        // nothing to test against.
        if (m_target && (viewport.x + viewport.width > m_target->m_desc.width ||
                         viewport.y + viewport.height > m_target->m_desc.height))
            return Answer(PLAT_D3DERR_INVALIDCALL, "SetViewport outside the target");
        m_state.viewport = viewport;
        return Answer(PLAT_D3D_OK, "SetViewport %u %u %u %u", viewport.x, viewport.y, viewport.width,
                      viewport.height);
    }
    int32_t SetRenderState(uint32_t state, uint32_t value) override {
        // Only the states numbered 0 to 3 can be read back from the device state; the others leave
        // just a journal line.
        if (state < 4) m_state.renderStates[state] = value;
        return Answer(PLAT_D3D_OK, "SetRenderState %u %u", state, value);
    }
    int32_t SetSamplerState(uint32_t sampler, uint32_t state, uint32_t value) override {
        return Answer(PLAT_D3D_OK, "SetSamplerState %u %u %u", sampler, state, value);
    }
    int32_t SetTextureStageState(uint32_t stage, uint32_t state, uint32_t value) override {
        return Answer(PLAT_D3D_OK, "SetTextureStageState %u %u %u", stage, state, value);
    }
    int32_t SetMaterial(const PlatD3dMaterial&) override { return Answer(PLAT_D3D_OK, "SetMaterial"); }
    int32_t SetDialogBoxMode(bool enable) override {
        m_state.dialogBoxMode = enable;
        return Answer(PLAT_D3D_OK, "SetDialogBoxMode %u", enable);
    }
    int32_t GetDisplayMode(PlatD3dDisplayMode* mode) override {
        // A windowed device leaves the desktop's mode in place, so that is the answer; full screen
        // the mode is the one the present parameters asked for.
        const PlatD3dPresentParams& p = m_state.params;
        if (p.windowed)
            *mode = m_adapter.desktop;
        else
            *mode = {p.backBufferWidth, p.backBufferHeight, p.fullScreenRefreshRate, p.backBufferFormat};
        return PLAT_D3D_OK;
    }
    int32_t GetGammaRamp(PlatD3dGammaRamp* ramp) override {
        *ramp = m_state.gamma;
        return PLAT_D3D_OK;
    }
    int32_t SetGammaRamp(const PlatD3dGammaRamp& ramp) override {
        m_state.gamma = ramp;
        return Answer(PLAT_D3D_OK, "SetGammaRamp");
    }
    int32_t GetBackBuffer(CPlatD3d9Surface** surface) override {
        *surface = nullptr;
        if (int32_t result = Scripted("GetBackBuffer")) return result;
        if (!m_backBuffer) return Answer(PLAT_D3DERR_INVALIDCALL, "GetBackBuffer");
        // The caller gets a reference and must release it. At 0 the buffer is not freed, being the
        // device's own, but while the count is above 0 it blocks Reset.
        m_backBuffer->AddRef();
        *surface = m_backBuffer;
        return PLAT_D3D_OK;
    }
    int32_t GetDepthStencilSurface(CPlatD3d9Surface** surface) override {
        *surface = nullptr;
        // An ordinary answer, not journaled: no depth surface is set, either because none was
        // asked for or because it was taken off.
        if (!m_depth) return PLAT_D3DERR_NOTAVAILABLE;
        m_depth->AddRef();
        *surface = m_depth;
        return PLAT_D3D_OK;
    }
    int32_t SetRenderTarget(uint32_t index, CPlatD3d9Surface* surface) override {
        if (int32_t result = Scripted("SetRenderTarget")) return result;
        // Own compares addresses in the device's list before anything is read through the pointer,
        // so a surface of another device, or null, gives null here.
        CFakeSurface* target = Own(surface);
        if (index != 0 || !target) return Answer(PLAT_D3DERR_INVALIDCALL, "SetRenderTarget");
        // No reference is taken. If the caller releases the surface while it is set, Forget puts
        // the back buffer in its place.
        m_target = target;
        return Answer(PLAT_D3D_OK, "SetRenderTarget %ux%u", target->m_desc.width, target->m_desc.height);
    }
    int32_t SetDepthStencilSurface(CPlatD3d9Surface* surface) override {
        if (int32_t result = Scripted("SetDepthStencilSurface")) return result;
        CFakeSurface* depth = Own(surface);
        // Null is a valid request and takes the depth surface off; only a pointer this device does
        // not know is refused.
        if (surface && !depth) return Answer(PLAT_D3DERR_INVALIDCALL, "SetDepthStencilSurface");
        // Depth may be larger than the target but not smaller on either side: a 640x480 target
        // accepts 800x600 and refuses 640x400. The test runs here and not in SetRenderTarget, so
        // when going to a smaller pair the target is to be set first.
        if (depth && m_target &&
            (depth->m_desc.width < m_target->m_desc.width || depth->m_desc.height < m_target->m_desc.height))
            return Answer(PLAT_D3DERR_INVALIDCALL, "SetDepthStencilSurface smaller than the target");
        m_depth = depth;
        if (!depth) return Answer(PLAT_D3D_OK, "SetDepthStencilSurface none");
        return Answer(PLAT_D3D_OK, "SetDepthStencilSurface %ux%u", depth->m_desc.width, depth->m_desc.height);
    }
    int32_t CreateRenderTarget(uint32_t width, uint32_t height, uint32_t format, uint32_t multiSample,
                               uint32_t quality, bool, CPlatD3d9Surface** surface) override {
        return Create("CreateRenderTarget",
                      {format, PLAT_D3DPOOL_DEFAULT, multiSample, quality, width, height}, surface);
    }
    int32_t CreateDepthStencilSurface(uint32_t width, uint32_t height, uint32_t format, uint32_t multiSample,
                                      uint32_t quality, bool, CPlatD3d9Surface** surface) override {
        // Decided before Create is reached, so a failure scripted for this call stays queued.
        if (format == PLAT_D3DFMT_D24S8 && !m_adapter.d24s8) {
            *surface = nullptr;
            return Answer(PLAT_D3DERR_NOTAVAILABLE, "CreateDepthStencilSurface");
        }
        return Create("CreateDepthStencilSurface",
                      {format, PLAT_D3DPOOL_DEFAULT, multiSample, quality, width, height}, surface);
    }
    int32_t CreateOffscreenPlainSurface(uint32_t width, uint32_t height, uint32_t format, uint32_t pool,
                                        CPlatD3d9Surface** surface) override {
        return Create("CreateOffscreenPlainSurface",
                      {format, pool, PLAT_D3DMULTISAMPLE_NONE, 0, width, height}, surface);
    }
    // Checks and journals only; no pixels move. The source may be multisampled and the destination
    // may not, which makes this the call that resolves a multisampled target before
    // GetRenderTargetData.
    int32_t StretchRect(CPlatD3d9Surface* source, CPlatD3d9Surface* dest, bool filter) override {
        if (int32_t result = Scripted("StretchRect")) return result;
        CFakeSurface* from = Own(source);
        CFakeSurface* to = Own(dest);
        if (!from || !to || from->m_desc.pool != PLAT_D3DPOOL_DEFAULT ||
            to->m_desc.pool != PLAT_D3DPOOL_DEFAULT || to->m_desc.multiSampleType != PLAT_D3DMULTISAMPLE_NONE)
            return Answer(PLAT_D3DERR_INVALIDCALL, "StretchRect");
        return Answer(PLAT_D3D_OK, "StretchRect %ux%u to %ux%u filter %u", from->m_desc.width,
                      from->m_desc.height, to->m_desc.width, to->m_desc.height, filter);
    }
    // The destination must be a system-memory surface that matches the source in size and format.
    // Nothing is copied: a LockRect of it afterwards gives zeros.
    int32_t GetRenderTargetData(CPlatD3d9Surface* renderTarget, CPlatD3d9Surface* dest) override {
        if (int32_t result = Scripted("GetRenderTargetData")) return result;
        CFakeSurface* from = Own(renderTarget);
        CFakeSurface* to = Own(dest);
        // A multisampled source must be resolved first; the sizes and formats must agree.
        if (!from || !to || from->m_desc.multiSampleType != PLAT_D3DMULTISAMPLE_NONE ||
            to->m_desc.pool != PLAT_D3DPOOL_SYSTEMMEM || from->m_desc.width != to->m_desc.width ||
            from->m_desc.height != to->m_desc.height || from->m_desc.format != to->m_desc.format)
            return Answer(PLAT_D3DERR_INVALIDCALL, "GetRenderTargetData");
        return Answer(PLAT_D3D_OK, "GetRenderTargetData %ux%u", from->m_desc.width, from->m_desc.height);
    }
    int32_t EvictManagedResources() override {
        // Drops the textures from video memory only; the bytes written through LockRect stay, and
        // the next SetTexture or PreLoad loads the texture again. The evictions counter counts
        // MakeRoom's work and is not raised here.
        for (CFakeTexture* texture : m_textures) texture->m_state.loaded = false;
        return Answer(PLAT_D3D_OK, "EvictManagedResources");
    }
    int32_t CreateVertexBuffer(uint32_t length, uint32_t usage, uint32_t fvf, uint32_t pool,
                               CPlatD3d9Buffer** buffer) override {
        return CreateBuffer("CreateVertexBuffer", true, length, usage, fvf, pool, buffer);
    }
    int32_t CreateIndexBuffer(uint32_t length, uint32_t usage, uint32_t format, uint32_t pool,
                              CPlatD3d9Buffer** buffer) override {
        // 16-bit indices are the only kind, and DrawIndexedPrimitive relies on that when it reads
        // two bytes per index.
        if (format != PLAT_D3DFMT_INDEX16) return Answer(PLAT_D3DERR_INVALIDCALL, "CreateIndexBuffer format");
        return CreateBuffer("CreateIndexBuffer", false, length, usage, 0, pool, buffer);
    }
    int32_t CreateVertexDeclaration(const PlatD3dVertexElement* elements,
                                    CPlatD3d9VertexDeclaration** declaration) override {
        *declaration = nullptr;
        if (int32_t result = Scripted("CreateVertexDeclaration")) return result;
        CFakeDeclaration* made = new CFakeDeclaration(elements);
        *declaration = made;
        // Counts declarations made. Releasing one does not lower it, unlike the shader count.
        ++m_state.declarations;
        return Answer(PLAT_D3D_OK, "CreateVertexDeclaration %u elements", (unsigned)made->m_elements.size());
    }
    int32_t SetVertexDeclaration(CPlatD3d9VertexDeclaration* declaration) override {
        if (int32_t result = Scripted("SetVertexDeclaration")) return result;
        if (!declaration) return Answer(PLAT_D3DERR_INVALIDCALL, "SetVertexDeclaration null");
        // A copy of the elements, so the caller may release the declaration while it is set.
        m_declaration = ((CFakeDeclaration*)declaration)->m_elements;
        // A declaration and an FVF replace each other: this clears the FVF, and SetFVF clears the
        // elements. DrawPrimitiveUP needs an FVF, so it is refused after this call until SetFVF
        // sets one.
        m_state.fvf = 0;
        return Answer(PLAT_D3D_OK, "SetVertexDeclaration");
    }
    int32_t CreateVertexShader(const uint32_t* tokens, CPlatD3d9Shader** shader) override {
        // The high half of a Direct3D version token names the kind of program: 0xFFFE for vertex
        // and 0xFFFF for pixel shaders. A token of 0xFFFE0300 is thus accepted here and refused by
        // CreatePixelShader.
        return CreateShader("CreateVertexShader", 0xFFFE, tokens, shader);
    }
    int32_t CreatePixelShader(const uint32_t* tokens, CPlatD3d9Shader** shader) override {
        return CreateShader("CreatePixelShader", 0xFFFF, tokens, shader);
    }
    int32_t SetPixelShader(CPlatD3d9Shader* shader) override {
        if (int32_t result = Scripted("SetPixelShader")) return result;
        // The pixel shader is not kept, only journaled, whereas the vertex shader's tokens are
        // kept for PlatD3d9FakeDraw.
        return Answer(PLAT_D3D_OK, "SetPixelShader %s", shader ? "shader" : "none");
    }
    int32_t SetFVF(uint32_t fvf) override {
        if (int32_t result = Scripted("SetFVF")) return result;
        m_state.fvf = fvf;
        m_declaration.clear();
        return Answer(PLAT_D3D_OK, "SetFVF 0x%x", fvf);
    }
    int32_t SetStreamSource(uint32_t stream, CPlatD3d9Buffer* buffer, uint32_t offset,
                            uint32_t stride) override {
        CFakeBuffer* own = OwnBuffer(buffer);
        // Taking the stream off: the stride passed is ignored, and the last one set stays in the
        // state.
        if (!buffer && !stream && !offset) {
            m_stream = nullptr;
            return Answer(PLAT_D3D_OK, "SetStreamSource none");
        }
        // Stream 0 at offset 0 is the only one supported. The stride must not be 0, because the
        // draw calls multiply by it to find how much of the buffer they read; a 0 would let any
        // count pass.
        if (stream || offset || !stride || !own || !own->m_vertex)
            return Answer(PLAT_D3DERR_INVALIDCALL, "SetStreamSource %u stride %u", stream, stride);
        m_state.streamStride = stride;
        m_stream = own;
        return Answer(PLAT_D3D_OK, "SetStreamSource stride %u", stride);
    }
    int32_t SetIndices(CPlatD3d9Buffer* buffer) override {
        CFakeBuffer* own = OwnBuffer(buffer);
        // Tested before the ownership check below, because OwnBuffer answers null both for null
        // and for a buffer it does not know.
        if (!buffer) {
            m_indices = nullptr;
            return Answer(PLAT_D3D_OK, "SetIndices none");
        }
        // An index buffer is told from a vertex buffer by the flag it was made with, so one kind
        // cannot stand in for the other.
        if (!own || own->m_vertex) return Answer(PLAT_D3DERR_INVALIDCALL, "SetIndices");
        m_indices = own;
        return Answer(PLAT_D3D_OK, "SetIndices");
    }
    int32_t CreateTexture(uint32_t width, uint32_t height, uint32_t levels, uint32_t usage, uint32_t format,
                          uint32_t pool, CPlatD3d9Texture** texture) override {
        return MakeTexture("CreateTexture", false, width, height, levels, usage, format, pool, texture);
    }
    int32_t CreateCubeTexture(uint32_t edge, uint32_t levels, uint32_t usage, uint32_t format, uint32_t pool,
                              CPlatD3d9Texture** texture) override {
        return MakeTexture("CreateCubeTexture", true, edge, edge, levels, usage, format, pool, texture);
    }
    int32_t SetTexture(uint32_t stage, CPlatD3d9Texture* texture) override {
        if (int32_t result = Scripted("SetTexture")) return result;
        CFakeTexture* own = OwnTexture(texture);
        // Null clears a stage. A system-memory texture is refused even if it is this device's own,
        // since it never goes to video memory, and the stage must be below 8.
        if (stage >= 8 || (texture && (!own || own->m_state.pool == PLAT_D3DPOOL_SYSTEMMEM)))
            return Answer(PLAT_D3DERR_INVALIDCALL, "SetTexture %u", stage);
        // No reference is taken; ForgetTexture clears the stage when the texture is deleted.
        m_state.stages[stage] = own;
        // Setting a texture counts as using it, even if it is loaded already: its stamp becomes
        // the newest, so it is the last to be evicted.
        if (own) Load(own);
        return Answer(PLAT_D3D_OK, "SetTexture %u %s", stage, own ? "texture" : "none");
    }
    int32_t DrawPrimitiveUP(uint32_t type, uint32_t count, const void* vertices, uint32_t stride) override {
        if (int32_t result = Scripted("DrawPrimitiveUP")) return result;
        // Type 2 takes two vertices for each primitive and type 4 three. Type 3 takes one each and
        // one more at the start, added below: 10 primitives of type 3 need 11 vertices, 10 of type
        // 4 need 30.
        const uint32_t perPrimitive = type == 2 ? 2 : type == 4 ? 3 : 1;
        if (!m_state.inScene || !m_state.fvf || !vertices || !stride || type < 2 || type > 4 || !count)
            return Answer(PLAT_D3DERR_INVALIDCALL, "DrawPrimitiveUP %u %u", type, count);
        // Why: the last vertex's last byte is read, so a count or stride past the caller's memory faults.
        const uint32_t vertexCount = count * perPrimitive + (type == 3 ? 1 : 0);
        // For 2 primitives of type 4 with stride 24 this reads byte 6 x 24 - 1 = 143. The volatile
        // keeps the compiler from dropping a read whose value is not used.
        volatile uint8_t last = ((const uint8_t*)vertices)[(size_t)vertexCount * stride - 1];
        (void)last;
        return Answer(PLAT_D3D_OK, "DrawPrimitiveUP %u %u stride %u fvf 0x%x", type, count, stride,
                      m_state.fvf);
    }
    int32_t SetVertexShader(CPlatD3d9Shader* shader) override {
        if (int32_t result = Scripted("SetVertexShader")) return result;
        // Shared: the shader may be released while the device still has it set.
        m_vertexTokens = shader ? ((CFakeShader*)shader)->m_tokens : nullptr;
        return Answer(PLAT_D3D_OK, "SetVertexShader %s", shader ? "shader" : "none");
    }
    int32_t SetVertexShaderConstantF(uint32_t reg, const float* values, uint32_t count) override {
        // 256 registers of four floats, the same number as maxVertexShaderConst in
        // PlatD3d9FakeHalAdapter; the pixel shader below has 8.
        return SetConstants("SetVertexShaderConstantF", m_draw.vertexConstants, 256, reg, values, count);
    }
    int32_t SetPixelShaderConstantF(uint32_t reg, const float* values, uint32_t count) override {
        return SetConstants("SetPixelShaderConstantF", m_draw.pixelConstants, 8, reg, values, count);
    }
    int32_t DrawPrimitive(uint32_t type, uint32_t first, uint32_t count) override {
        if (int32_t result = Scripted("DrawPrimitive")) return result;
        // One past the last vertex read, in 64 bits so that a large count cannot wrap. With first
        // 3, count 2 and stride 32 it is 9, so the stream must hold at least 288 bytes.
        const uint64_t end = (uint64_t)first + (uint64_t)count * 3;
        if (!m_state.inScene || type != 4 || !count || !m_stream ||
            end * m_state.streamStride > m_stream->m_bytes.size())
            return Answer(PLAT_D3DERR_INVALIDCALL, "DrawPrimitive %u %u %u", type, first, count);
        Drawn();
        return Answer(PLAT_D3D_OK, "DrawPrimitive %u %u %u", type, first, count);
    }
    int32_t DrawIndexedPrimitive(uint32_t type, int32_t baseVertex, uint32_t minIndex, uint32_t vertexCount,
                                 uint32_t startIndex, uint32_t count) override {
        if (int32_t result = Scripted("DrawIndexedPrimitive")) return result;
        // Why: every index read must lie in the index buffer and name a vertex inside the stream.
        bool inside = m_state.inScene && type == 4 && count && m_stream && m_indices && baseVertex >= 0 &&
                      ((uint64_t)startIndex + (uint64_t)count * 3) * 2 <= m_indices->m_bytes.size();
        // The test above has already shown that every index read lies inside the index buffer, so
        // the loop may read without a check of its own. It stops at the first index that names a
        // bad vertex.
        for (uint32_t i = 0; inside && i < count * 3; ++i) {
            uint16_t index;
            // Copied rather than read through a cast pointer, because the storage is a vector of
            // bytes.
            memcpy(&index, m_indices->m_bytes.data() + 2 * ((size_t)startIndex + i), 2);
            // An index has to keep the range the caller promised, minIndex up to but not including
            // minIndex + vertexCount, and its vertex must end inside the stream: base 10, index 5
            // and stride 32 need 16 x 32 = 512 bytes.
            inside = index >= minIndex && index < minIndex + vertexCount &&
                     ((uint64_t)baseVertex + index + 1) * m_state.streamStride <= m_stream->m_bytes.size();
        }
        if (!inside)
            return Answer(PLAT_D3DERR_INVALIDCALL, "DrawIndexedPrimitive %u %d %u %u %u %u", type, baseVertex,
                          minIndex, vertexCount, startIndex, count);
        Drawn();
        return Answer(PLAT_D3D_OK, "DrawIndexedPrimitive %u %d %u %u %u %u", type, baseVertex, minIndex,
                      vertexCount, startIndex, count);
    }
    // Remembers what the last good draw used, so that PlatD3d9FakeDraw still finds it when the
    // caller sets other buffers afterwards. Buffers are remembered by pointer, not copied: bytes
    // written into them after the draw show up as well.
    void Drawn() {
        m_drawnTokens = m_vertexTokens;
        m_drawnStream = m_stream;
        m_drawnIndices = m_indices;
    }
    int32_t SetConstants(const char* call, float (*registers)[4], uint32_t total, uint32_t reg,
                         const float* values, uint32_t count) {
        if (int32_t result = Scripted(call)) return result;
        // reg is compared with total first so that the subtraction cannot go below 0, and
        // comparing count with the difference avoids a sum that could wrap. With 256 registers, 2
        // from 254 fit and 3 are refused.
        if (!values || !count || reg > total || count > total - reg)
            return Answer(PLAT_D3DERR_INVALIDCALL, "%s %u %u", call, reg, count);
        // A register is four floats, 16 bytes, and the rows lie one after another, so one copy
        // fills count registers from reg on.
        memcpy(registers[reg], values, 16 * (size_t)count);
        return Answer(PLAT_D3D_OK, "%s %u %u", call, reg, count);
    }
    // Brings a managed texture into video memory, evicting the least recently used others while short.
    void Load(CFakeTexture* texture) {
        // The stamp is renewed before the early return, so using a loaded texture again also makes
        // it the newest. That is what turns the eviction order into least recently used rather
        // than first loaded.
        texture->m_loadStamp = ++m_clock;
        if (texture->m_state.pool != PLAT_D3DPOOL_MANAGED || texture->m_state.loaded) return;
        MakeRoom(texture->Bytes(), texture);
        texture->m_state.loaded = true;
    }
    CFakeTexture* OwnTexture(CPlatD3d9Texture* texture) {
        for (CFakeTexture* own : m_textures)
            if (own == texture) return own;
        return nullptr;
    }
    void ForgetTexture(CFakeTexture* texture) {
        for (size_t i = 0; i < m_textures.size(); ++i)
            if (m_textures[i] == texture) {
                m_textures.erase(m_textures.begin() + (long)i);
                break;
            }
        // The stages hold plain pointers, so each one that names the texture must be cleared
        // before it is deleted; otherwise State would hand out a dangling pointer. One texture may
        // be set on several stages, hence no early stop.
        for (const CPlatD3d9Texture*& stage : m_state.stages)
            if (stage == texture) stage = nullptr;
    }
    // Lets a texture enter the surface it makes for one of its levels into the device's list, as
    // Track itself is private.
    CFakeSurface* TrackLevel(CFakeSurface* surface) { return Track(surface); }
    CFakeBuffer* OwnBuffer(CPlatD3d9Buffer* buffer) {
        for (CFakeBuffer* own : m_buffers)
            if (own == buffer) return own;
        return nullptr;
    }
    void ForgetBuffer(CFakeBuffer* buffer) {
        // The buffers of the last draw are cleared as well as the ones set now. After a vertex
        // buffer is deleted, PlatD3d9FakeDraw therefore returns no vertices for a draw that used
        // it.
        for (CFakeBuffer** set : {&m_stream, &m_indices, &m_drawnStream, &m_drawnIndices})
            if (*set == buffer) *set = nullptr;
        for (size_t i = 0; i < m_buffers.size(); ++i)
            if (m_buffers[i] == buffer) {
                m_buffers.erase(m_buffers.begin() + (long)i);
                break;
            }
    }
    std::vector<PlatD3dVertexElement> m_declaration; // the one set now
    std::shared_ptr<const std::vector<uint32_t>> m_vertexTokens;
    // What the last draw from buffers read.
    std::shared_ptr<const std::vector<uint32_t>> m_drawnTokens;
    // Not owned, like the three below it: ForgetBuffer clears them when the buffer goes.
    CFakeBuffer* m_drawnStream = nullptr;
    CFakeBuffer* m_drawnIndices = nullptr;
    CFakeBuffer* m_stream = nullptr;
    CFakeBuffer* m_indices = nullptr;
    // Only the two constant arrays are kept up to date in here; PlatD3d9FakeDraw fills the rest
    // into a copy.
    PlatD3d9FakeDrawInputs m_draw = {};

    // A surface of this device's, or null.
    CFakeSurface* Own(CPlatD3d9Surface* surface) {
        for (CFakeSurface* own : m_surfaces)
            if (own == surface) return own;
        return nullptr;
    }
    // Takes a surface off the list and out of use before it is freed. A lost target falls back to
    // the back buffer, while a lost depth surface leaves none, not the automatic one.
    void Forget(CFakeSurface* surface) {
        for (size_t i = 0; i < m_surfaces.size(); ++i)
            if (m_surfaces[i] == surface) {
                m_surfaces.erase(m_surfaces.begin() + (long)i);
                break;
            }
        if (m_target == surface) m_target = m_backBuffer;
        if (m_depth == surface) m_depth = nullptr;
    }
    PlatD3d9FakeDeviceState State() {
        // Works on a copy. The figures that depend on what lives now are worked out at each call
        // and not kept in m_state, so they cannot go stale; managedLoaded is summed up from the 0
        // that m_state keeps.
        PlatD3d9FakeDeviceState state = m_state;
        if (m_target) state.renderTarget = m_target->m_desc;
        if (m_depth) state.depthStencil = m_depth->m_desc;
        state.liveDefaultObjects = LiveDefault();
        state.videoMemoryUsed = Used();
        state.textures = (unsigned)m_textures.size();
        for (const CFakeTexture* texture : m_textures)
            if (texture->m_state.loaded) state.managedLoaded += texture->Bytes();
        return state;
    }
    void Lose() { m_state.lost = true; }

    // The device the test functions look at: the last one created, or null. CreateDevice sets it,
    // and Release clears it if it still names the device being released.
    static inline CFakeDevice* s_device;

private:
    CFakeSurface* Track(CFakeSurface* surface) {
        m_surfaces.push_back(surface);
        return surface;
    }
    void DropBuffers() {
        // Walks the addresses of the two members so that each can be set to null on the way.
        for (CFakeSurface** buffer : {&m_backBuffer, &m_autoDepth}) {
            CFakeSurface* surface = *buffer;
            if (!surface) continue;
            *buffer = nullptr;
            // The member is already null by now, so if the back buffer was the target, Forget's
            // fall-back puts null there and not the surface about to go.
            Forget(surface);
            // From here on the surface is an ordinary one. If a caller still holds it, Release at
            // 0 now frees it, which it would not do for an internal one.
            surface->m_internal = false;
            if (surface->m_refs)
                surface->m_device = nullptr; // still referenced: freed by its last Release
            else
                delete surface;
        }
        m_target = nullptr;
        m_depth = nullptr;
    }
    unsigned LiveDefault() const {
        unsigned live = 0;
        // Surfaces need the test for references because the device's own buffers are on the list
        // with 0 while nobody holds them. Buffers and textures are on their lists only while they
        // live.
        for (const CFakeSurface* surface : m_surfaces)
            live += surface->m_desc.pool == PLAT_D3DPOOL_DEFAULT && surface->m_refs > 0;
        for (const CFakeBuffer* buffer : m_buffers) live += buffer->m_pool == PLAT_D3DPOOL_DEFAULT;
        // A texture and a surface got for one of its levels count as two, so both have to be
        // released before a Reset.
        for (const CFakeTexture* texture : m_textures) live += texture->m_state.pool == PLAT_D3DPOOL_DEFAULT;
        return live;
    }
    // Adds up afresh each time what lies in video memory: everything in the default pool, and
    // managed textures while loaded. Level surfaces add 0, as their texture carries the bytes, and
    // system memory does not count.
    uint64_t Used() const {
        uint64_t bytes = 0;
        for (const CFakeSurface* surface : m_surfaces)
            if (surface->m_desc.pool == PLAT_D3DPOOL_DEFAULT) bytes += surface->Bytes();
        for (const CFakeBuffer* buffer : m_buffers)
            if (buffer->m_pool == PLAT_D3DPOOL_DEFAULT) bytes += buffer->m_bytes.size();
        for (const CFakeTexture* texture : m_textures)
            if (texture->m_state.pool == PLAT_D3DPOOL_DEFAULT || texture->m_state.loaded)
                bytes += texture->Bytes();
        return bytes;
    }
    // Evicts loaded managed textures, least recently used first (never keep), until need more bytes fit;
    // false when they cannot.
    bool MakeRoom(uint64_t need, const CFakeTexture* keep) {
        // Evicts one texture and measures again, so no more go than needed. With capacity 100, 90
        // used and 30 needed, evicting an oldest texture of 15 leaves 75 + 30, still too much; the
        // next one, of 20, brings it to 55 + 30 and ends the loop.
        while (Used() + need > m_adapter.capacity) {
            CFakeTexture* oldest = nullptr;
            for (CFakeTexture* texture : m_textures)
                if (texture->m_state.loaded && texture != keep &&
                    (!oldest || texture->m_loadStamp < oldest->m_loadStamp))
                    oldest = texture;
            // Nothing left to evict. Textures evicted on the way stay out, so even a failed
            // creation can cost others their place.
            if (!oldest) return false;
            oldest->m_state.loaded = false;
            ++m_state.evictions;
        }
        return true;
    }
    int32_t MakeTexture(const char* call, bool cube, uint32_t width, uint32_t height, uint32_t levels,
                        uint32_t usage, uint32_t format, uint32_t pool, CPlatD3d9Texture** texture) {
        *texture = nullptr;
        if (int32_t result = Scripted(call)) return result;
        // Becomes the length of the full mip chain, down to 1x1, set by the longer side: 256x64
        // gives 9 levels. It is both the value for a level count of 0 and the largest count
        // accepted.
        uint32_t chain = 1;
        while ((width >> chain) || (height >> chain)) ++chain;
        if (!levels) levels = chain;
        const bool target = (usage & (PLAT_D3DUSAGE_RENDERTARGET | PLAT_D3DUSAGE_DEPTHSTENCIL)) != 0;
        const std::vector<uint32_t>& formats =
            (usage & PLAT_D3DUSAGE_RENDERTARGET) ? m_adapter.renderTargetFormats : m_adapter.textureFormats;
        bool known = false;
        for (uint32_t f : formats) known |= f == format;
        // Depth usage replaces the answer from the format lists: INTZ is the one depth format a
        // texture may have, and only if the adapter offers it. CheckDeviceFormat answers by the
        // same rule; the two must be changed together.
        if (usage & PLAT_D3DUSAGE_DEPTHSTENCIL) known = format == PLAT_D3DFMT_INTZ && m_adapter.intz;
        // The rules the real device keeps: a size and a level count that fit, targets only in video memory.
        if (!width || !height || levels > chain || !known || (target && pool != PLAT_D3DPOOL_DEFAULT))
            return Answer(PLAT_D3DERR_INVALIDCALL, "%s %ux%u levels %u usage 0x%x format 0x%x pool %u", call,
                          width, height, levels, usage, format, pool);
        CFakeTexture* made = new CFakeTexture(this, cube, width, height, levels, usage, format, pool);
        // The texture is made first so that it can work out its own size, but goes on the list
        // only afterwards; if it were listed already, Used would count it a second time.
        if (pool == PLAT_D3DPOOL_DEFAULT && !MakeRoom(made->Bytes(), nullptr)) {
            delete made;
            return Answer(PLAT_D3DERR_OUTOFVIDEOMEMORY, "%s %ux%u", call, width, height);
        }
        m_textures.push_back(made);
        *texture = made;
        return Answer(PLAT_D3D_OK, "%s %ux%u levels %u usage 0x%x format 0x%x pool %u", call, width, height,
                      levels, usage, format, pool);
    }
    // Shared by the three calls that make surfaces. The call's name is both the key for scripted
    // failures and the start of the journal line, so a test can fail or count each of them
    // separately.
    int32_t Create(const char* call, const PlatD3dSurfaceDesc& desc, CPlatD3d9Surface** surface) {
        *surface = nullptr;
        if (int32_t result = Scripted(call)) return result;
        if (!desc.width || !desc.height) return Answer(PLAT_D3DERR_INVALIDCALL, "%s 0 size", call);
        CFakeSurface* made = new CFakeSurface(this, desc, false);
        // Only the default pool is held to the adapter's capacity; a system-memory surface may be
        // of any size. As with textures, the surface is tracked only once there is room.
        if (desc.pool == PLAT_D3DPOOL_DEFAULT && !MakeRoom(made->Bytes(), nullptr)) {
            delete made;
            return Answer(PLAT_D3DERR_OUTOFVIDEOMEMORY, "%s %ux%u", call, desc.width, desc.height);
        }
        *surface = Track(made);
        return Answer(PLAT_D3D_OK, "%s %ux%u format %u pool %u samples %u", call, desc.width, desc.height,
                      desc.format, desc.pool, desc.multiSampleType);
    }

    int32_t CreateBuffer(const char* call, bool vertex, uint32_t length, uint32_t usage, uint32_t fvf,
                         uint32_t pool, CPlatD3d9Buffer** buffer) {
        *buffer = nullptr;
        if (int32_t result = Scripted(call)) return result;
        // A vertex buffer bound to an FVF is refused; CreateIndexBuffer passes 0 and so fails here
        // only for a length of 0.
        if (!length || fvf) return Answer(PLAT_D3DERR_INVALIDCALL, "%s %u fvf 0x%x", call, length, fvf);
        // The length is known without making the object, so unlike a surface or texture nothing
        // has to be deleted when there is no room.
        if (pool == PLAT_D3DPOOL_DEFAULT && !MakeRoom(length, nullptr))
            return Answer(PLAT_D3DERR_OUTOFVIDEOMEMORY, "%s %u", call, length);
        CFakeBuffer* made = new CFakeBuffer(this, vertex, length, usage, pool);
        m_buffers.push_back(made);
        *buffer = made;
        return Answer(PLAT_D3D_OK, "%s %u usage 0x%x pool %u", call, length, usage, pool);
    }

    PlatD3d9FakeAdapter m_adapter;
    // The version token must name the kind; the program is counted up to its end token.
    int32_t CreateShader(const char* call, uint32_t kind, const uint32_t* tokens, CPlatD3d9Shader** shader) {
        *shader = nullptr;
        if (int32_t result = Scripted(call)) return result;
        if (!tokens || tokens[0] >> 16 != kind) return Answer(PLAT_D3DERR_INVALIDCALL, "%s version", call);
        // Ends up as the number of tokens with the version and the end token 0x0000FFFF included:
        // version, one instruction token and end give 3. The program must have its end token, as
        // nothing else stops the count.
        unsigned count = 1;
        while (tokens[count - 1] != 0x0000FFFF) ++count;
        *shader = new CFakeShader(&m_state.shaders, tokens, count);
        return Answer(PLAT_D3D_OK, "%s %u tokens", call, count);
    }
    PlatD3d9FakeDeviceState m_state = {};
    // This list and the ones of surfaces and textures do not own their objects. They serve to
    // check a caller's pointers, to add up memory and to cut the links when the device goes.
    std::vector<CFakeBuffer*> m_buffers;
    std::vector<CFakeSurface*> m_surfaces;
    CFakeSurface* m_backBuffer = nullptr;
    CFakeSurface* m_autoDepth = nullptr;
    CFakeSurface* m_target = nullptr;
    CFakeSurface* m_depth = nullptr;
    std::vector<CFakeTexture*> m_textures;
    // Goes up by one at each use of a texture. It gives the load stamps their order and has
    // nothing to do with time.
    uint64_t m_clock = 0;
};

uint32_t CFakeTexture::Release() {
    if (--m_refs) return m_refs;
    // Leaves the device's list and stages before the memory goes. The link is null when the device
    // was released first.
    if (m_device) m_device->ForgetTexture(this);
    delete this;
    return 0;
}

// Loads the texture ahead of its use, in the same way as SetTexture does, but without binding it
// to a stage.
void CFakeTexture::PreLoad() {
    if (m_device) m_device->Load(this);
    Journal("PreLoad");
}

int32_t CFakeTexture::GetSurfaceLevel(uint32_t level, CPlatD3d9Surface** surface) {
    *surface = nullptr;
    if (int32_t result = Scripted("GetSurfaceLevel")) return result;
    // Cube textures have no surfaces here, and a texture that outlived its device cannot make any,
    // since the surface has to be tracked by one.
    if (m_state.cube || level >= m_state.levels || !m_device)
        return Answer(PLAT_D3DERR_INVALIDCALL, "GetSurfaceLevel %u", level);
    const PlatD3dSurfaceDesc desc = {m_state.format,
                                     m_state.pool,
                                     PLAT_D3DMULTISAMPLE_NONE,
                                     0,
                                     Side(m_state.width, level),
                                     Side(m_state.height, level)};
    // Each call makes a new surface, even for the same level, and each has to be released.
    CFakeSurface* made = m_device->TrackLevel(new CFakeSurface(m_device, desc, false));
    made->m_texture = this;
    // The surface holds the texture: the caller may release the texture first, and it lives on
    // until the surface's last Release gives this reference back.
    AddRef();
    *surface = made;
    return PLAT_D3D_OK;
}

uint32_t CFakeSurface::AddRef() {
    return ++m_refs;
}

uint32_t CFakeSurface::Release() {
    // An extra Release of one of the device's own buffers ends up here. It is journaled, so that a
    // test can find it, and the count does not wrap below 0.
    if (!m_refs) {
        Journal("Surface Release with no reference");
        return 0;
    }
    if (--m_refs || m_internal) return m_refs;
    // The order matters: the device forgets the surface while it still exists, and the texture is
    // released afterwards, which may delete it and take it off the device's list in turn.
    if (m_device) m_device->Forget(this);
    if (m_texture) m_texture->Release();
    delete this;
    return 0;
}

uint32_t CFakeBuffer::Release() {
    if (--m_refs) return m_refs;
    if (m_device) m_device->ForgetBuffer(this);
    delete this;
    return 0;
}

// ---- Direct3D, DXGI, DirectDraw -----------------------------------------------------------------------

bool ValidAdapter(uint32_t adapter) {
    return adapter < s_machine.adapters.size();
}

// Holds nothing of its own: every answer is read from s_machine at the time of the call, so a
// machine installed later shows through an object that already exists.
class CFakeD3d9 final : public CPlatD3d9 {
public:
    uint32_t Release() override {
        Journal("Direct3D Release");
        delete this;
        return 0;
    }
    uint32_t GetAdapterCount() override { return (uint32_t)s_machine.adapters.size(); }
    int32_t GetDeviceCaps(uint32_t adapter, uint32_t deviceType, PlatD3dCaps* caps) override {
        if (int32_t result = Scripted("GetDeviceCaps")) return result;
        // Only the hardware device type is known. Refusals in the adapter queries are returned
        // without a journal line, unlike those of the device.
        if (!ValidAdapter(adapter) || deviceType != PLAT_D3DDEVTYPE_HAL) return PLAT_D3DERR_INVALIDCALL;
        *caps = s_machine.adapters[adapter].caps;
        return PLAT_D3D_OK;
    }
    int32_t GetAdapterIdentifier(uint32_t adapter, uint32_t, PlatD3dAdapterIdentifier* id) override {
        if (int32_t result = Scripted("GetAdapterIdentifier")) return result;
        if (!ValidAdapter(adapter)) return PLAT_D3DERR_INVALIDCALL;
        *id = s_machine.adapters[adapter].id;
        return PLAT_D3D_OK;
    }
    uint32_t GetAdapterModeCount(uint32_t adapter, uint32_t format) override {
        // The modes are listed under one format; asking with any other gives 0, the same as for an
        // adapter that does not exist.
        if (!ValidAdapter(adapter) || format != PLAT_D3DFMT_X8R8G8B8) return 0;
        return (uint32_t)s_machine.adapters[adapter].modes.size();
    }
    int32_t EnumAdapterModes(uint32_t adapter, uint32_t format, uint32_t mode,
                             PlatD3dDisplayMode* out) override {
        // The count is 0 for a bad adapter or format, so this one comparison covers all three
        // arguments.
        if (mode >= GetAdapterModeCount(adapter, format)) return PLAT_D3DERR_INVALIDCALL;
        *out = s_machine.adapters[adapter].modes[mode];
        return PLAT_D3D_OK;
    }
    int32_t GetAdapterDisplayMode(uint32_t adapter, PlatD3dDisplayMode* mode) override {
        if (int32_t result = Scripted("GetAdapterDisplayMode")) return result;
        if (!ValidAdapter(adapter)) return PLAT_D3DERR_INVALIDCALL;
        *mode = s_machine.adapters[adapter].desktop;
        return PLAT_D3D_OK;
    }
    int32_t CheckDeviceMultiSampleType(uint32_t adapter, uint32_t, uint32_t, bool, uint32_t multiSample,
                                       uint32_t* qualities) override {
        if (!ValidAdapter(adapter)) return PLAT_D3DERR_INVALIDCALL;
        const PlatD3d9FakeAdapter& a = s_machine.adapters[adapter];
        uint32_t levels = 0;
        // The maskless type answers with the adapter's number of quality levels. For the others
        // bit n of multiSampleCounts says whether type n works, always with one level: the mask 1
        // << 2 | 1 << 4 allows types 2 and 4. The test against 32 keeps the shift within the
        // mask's width.
        if (multiSample == PLAT_D3DMULTISAMPLE_NONMASKABLE)
            levels = a.nonMaskableQualities;
        else if (multiSample < 32 && (a.multiSampleCounts >> multiSample & 1))
            levels = 1;
        // Written on refusal too, then with 0; the pointer may be null.
        if (qualities) *qualities = levels;
        return levels ? PLAT_D3D_OK : PLAT_D3DERR_NOTAVAILABLE;
    }
    int32_t CheckDeviceFormat(uint32_t adapter, uint32_t, uint32_t, uint32_t usage, uint32_t,
                              uint32_t format) override;
    int32_t CheckDepthStencilMatch(uint32_t adapter, uint32_t, uint32_t, uint32_t renderTargetFormat,
                                   uint32_t) override;
    int32_t CreateDevice(uint32_t adapter, uint32_t deviceType, uint64_t window, uint32_t behaviour,
                         PlatD3dPresentParams* params, CPlatD3d9Device** device) override {
        *device = nullptr;
        if (int32_t result = Scripted("CreateDevice")) return result;
        if (!ValidAdapter(adapter) || deviceType != PLAT_D3DDEVTYPE_HAL || !window)
            return Answer(PLAT_D3DERR_INVALIDCALL, "CreateDevice");
        CFakeDevice* made = new CFakeDevice(s_machine.adapters[adapter], behaviour);
        const int32_t result = made->MakeBuffers(*params);
        if (PlatD3dFailed(result)) {
            // Deleted directly and not through Release, so no release is journaled for a device
            // the caller never got. MakeBuffers makes no buffer when it fails, so none is left
            // over.
            delete made;
            return Answer(result, "CreateDevice behaviour 0x%x depth %u", behaviour,
                          params->autoDepthStencilFormat);
        }
        // A second device is allowed, but the line lets a test catch a program that forgot to
        // release the first.
        if (CFakeDevice::s_device) Journal("CreateDevice while another device lives");
        CFakeDevice::s_device = made;
        *device = made;
        return Answer(PLAT_D3D_OK,
                      "CreateDevice %ux%u format %u depth %u behaviour 0x%x samples %u/%u interval %u",
                      params->backBufferWidth, params->backBufferHeight, params->backBufferFormat,
                      params->autoDepthStencilFormat, behaviour, params->multiSampleType,
                      params->multiSampleQuality, params->presentationInterval);
    }
};

bool Listed(const std::vector<uint32_t>& formats, uint32_t format) {
    for (uint32_t f : formats)
        if (f == format) return true;
    return false;
}

int32_t CFakeD3d9::CheckDeviceFormat(uint32_t adapter, uint32_t, uint32_t, uint32_t usage, uint32_t,
                                     uint32_t format) {
    if (int32_t result = Scripted("CheckDeviceFormat")) return result;
    if (!ValidAdapter(adapter)) return PLAT_D3DERR_INVALIDCALL;
    const PlatD3d9FakeAdapter& a = s_machine.adapters[adapter];
    // Each usage flag replaces the answer before it, so with depth-stencil usage the lists no
    // longer matter.
    bool ok = Listed(a.textureFormats, format);
    if (usage & PLAT_D3DUSAGE_RENDERTARGET) ok = Listed(a.renderTargetFormats, format);
    if (usage & PLAT_D3DUSAGE_DEPTHSTENCIL) ok = format == PLAT_D3DFMT_INTZ && a.intz;
    return ok ? PLAT_D3D_OK : PLAT_D3DERR_NOTAVAILABLE;
}

int32_t CFakeD3d9::CheckDepthStencilMatch(uint32_t adapter, uint32_t, uint32_t, uint32_t renderTargetFormat,
                                          uint32_t) {
    if (!ValidAdapter(adapter)) return PLAT_D3DERR_INVALIDCALL;
    // The adapter lists the exceptions: a render target format works with any depth format unless
    // it is named there.
    return Listed(s_machine.adapters[adapter].depthMismatch, renderTargetFormat) ? PLAT_D3DERR_NOTAVAILABLE
                                                                                 : PLAT_D3D_OK;
}

class CFakeDxgi final : public CPlatDxgiFactory {
public:
    uint32_t Release() override {
        delete this;
        return 0;
    }
    int32_t GetAdapterDesc(uint32_t adapter, PlatDxgiAdapterDesc* desc) override {
        // An adapter can be known to Direct3D and still be missing here, through its own dxgi
        // flag.
        if (!ValidAdapter(adapter) || !s_machine.adapters[adapter].dxgi) return PLAT_E_FAIL;
        const PlatD3d9FakeAdapter& a = s_machine.adapters[adapter];
        *desc = {};
        // Stops one short of 128, so the zero from the clearing above ends the text. The cast
        // through uint8_t keeps a character above 127 from being sign-extended: 0xE9 becomes
        // 0x00E9 and not 0xFFE9.
        for (unsigned i = 0; i + 1 < 128 && a.id.description[i]; ++i)
            desc->description[i] = (wchar)(uint8_t)a.id.description[i];
        desc->vendorId = a.id.vendorId;
        desc->deviceId = a.id.deviceId;
        desc->dedicatedVideoMemory = a.dedicatedVideoMemory;
        desc->sharedSystemMemory = a.sharedSystemMemory;
        return PLAT_D3D_OK;
    }
};

class CFakeDDraw final : public CPlatDirectDraw7 {
public:
    uint32_t Release() override {
        delete this;
        return 0;
    }
    int32_t GetAvailableVidMem(uint32_t caps, uint32_t* total, uint32_t* free) override {
        // DirectDraw knows only the first adapter.
        const uint32_t memory = s_machine.adapters.empty() ? 0 : s_machine.adapters[0].ddrawVideoMemory;
        // Fails for any other kind of memory and also when the adapter's figure is 0, so a test
        // can script a failed query by leaving the figure at 0.
        if (caps != PLAT_DDSCAPS_LOCAL_3D || !memory) return PLAT_E_FAIL;
        *total = memory;
        // All memory counts as free. The caller may pass null for free, but not for total.
        if (free) *free = memory;
        return PLAT_D3D_OK;
    }
};

class CFakeSystem final : public CPlatD3d9System {
public:
    bool LoadLibrary(const char* name) override {
        bool present = false;
        // Names are compared exactly, case included; a name other than these three is missing.
        // What is loaded is not tracked, so FreeLibrary just leaves a line in the journal.
        if (!strcmp(name, "d3d9.dll")) present = s_machine.d3d9;
        if (!strcmp(name, "dxgi.dll")) present = s_machine.dxgi;
        if (!strcmp(name, "ddraw.dll")) present = s_machine.ddraw;
        Journal("LoadLibrary %s -> %s", name, present ? "loaded" : "missing");
        return present;
    }
    void FreeLibrary(const char* name) override { Journal("FreeLibrary %s", name); }
    CPlatD3d9* Direct3DCreate9(uint32_t sdkVersion) override {
        Journal("Direct3DCreate9 %u", sdkVersion);
        // Two flags, so that a library that is present but gives no Direct3D object can be played:
        // d3d9 true with create9 false.
        return s_machine.d3d9 && s_machine.create9 ? new CFakeD3d9 : nullptr;
    }
    int32_t CreateDXGIFactory(CPlatDxgiFactory** factory) override {
        *factory = nullptr;
        if (int32_t result = Scripted("CreateDXGIFactory")) return result;
        if (!s_machine.dxgi) return PLAT_E_FAIL;
        *factory = new CFakeDxgi;
        return PLAT_D3D_OK;
    }
    int32_t DirectDrawCreate(CPlatDirectDraw7** ddraw) override {
        *ddraw = nullptr;
        if (int32_t result = Scripted("DirectDrawCreate")) return result;
        if (!s_machine.ddraw) return PLAT_E_FAIL;
        *ddraw = new CFakeDDraw;
        return PLAT_D3D_OK;
    }
    uint32_t GetVersion() override { return s_machine.version; }
};

} // namespace

// The size of a pixel for surfaces, back buffers and depth buffers. Formats not listed count as
// two bytes; texture levels go by PlatD3dLevelBytes instead, which knows the compressed and
// one-byte formats.
uint32_t PlatD3dFormatBytes(uint32_t format) {
    switch (format) {
    case PLAT_D3DFMT_R8G8B8:
    case PLAT_D3DFMT_A8R8G8B8:
    case PLAT_D3DFMT_X8R8G8B8:
    case PLAT_D3DFMT_D24S8:
        return 4;
    default:
        return 2;
    }
}

// The size of one texture level, and through pitch the distance between its rows. Callers pass the
// size of the level itself, already halved and kept at 1 or more.
uint64_t PlatD3dLevelBytes(uint32_t format, uint32_t width, uint32_t height, uint32_t* pitch) {
    uint32_t blockBytes = 0;
    switch (format) {
    case PLAT_D3DFMT_DXT1:
        blockBytes = 8;
        break;
    case PLAT_D3DFMT_DXT2:
    case PLAT_D3DFMT_DXT3:
    case PLAT_D3DFMT_DXT4:
    case PLAT_D3DFMT_DXT5:
        blockBytes = 16;
        break;
    default:
        break;
    }
    // Compressed formats store blocks of 4x4 pixels, and a part of a block takes a whole one. A
    // 10x10 DXT1 level is 3 blocks wide, a pitch of 24, and 3 high, 72 bytes in all; a 1x1 level
    // still takes 8.
    if (blockBytes) {
        *pitch = (width + 3) / 4 * blockBytes;
        return (uint64_t)*pitch * ((height + 3) / 4);
    }
    // The 16-bit formats have no case of their own and keep this value, as does any format not
    // named below.
    uint32_t bytes = 2;
    switch (format) {
    case PLAT_D3DFMT_R3G3B2:
    case PLAT_D3DFMT_A8:
    case PLAT_D3DFMT_L8:
    case PLAT_D3DFMT_A4L4:
        bytes = 1;
        break;
    case PLAT_D3DFMT_R8G8B8:
        bytes = 3;
        break;
    case PLAT_D3DFMT_A8R8G8B8:
    case PLAT_D3DFMT_X8R8G8B8:
    case PLAT_D3DFMT_G16R16:
    case PLAT_D3DFMT_V16U16:
    case PLAT_D3DFMT_R32F:
    case PLAT_D3DFMT_INTZ:
    case PLAT_D3DFMT_D24S8:
        bytes = 4;
        break;
    default:
        break;
    }
    *pitch = width * bytes;
    return (uint64_t)*pitch * height;
}

CPlatD3d9System* PlatD3d9System() {
    static CFakeSystem s_system;
    return &s_system;
}

// A working hardware adapter for tests to start from and alter. Fields not set here, such as the
// capacity, keep the defaults of the struct.
PlatD3d9FakeAdapter PlatD3d9FakeHalAdapter(uint32_t vendorId, uint32_t deviceId, uint64_t driverVersion) {
    PlatD3d9FakeAdapter adapter;
    PlatD3dCaps& caps = adapter.caps;
    caps.deviceType = PLAT_D3DDEVTYPE_HAL;
    caps.devCaps = PLAT_D3DDEVCAPS_HWRASTERIZATION | PLAT_D3DDEVCAPS_HWTRANSFORMANDLIGHT;
    caps.caps2 = PLAT_D3DCAPS2_FULLSCREENGAMMA;
    caps.textureCaps = PLAT_D3DPTEXTURECAPS_POW2 | PLAT_D3DPTEXTURECAPS_NONPOW2CONDITIONAL;
    caps.textureFilterCaps = PLAT_D3DPTFILTERCAPS_MINFANISOTROPIC | PLAT_D3DPTFILTERCAPS_MIPFLINEAR;
    caps.cubeTextureFilterCaps = PLAT_D3DPTFILTERCAPS_MIPFPOINT;
    caps.maxAnisotropy = 16;
    caps.maxUserClipPlanes = 6;
    caps.maxVertexShaderConst = 256;
    caps.vertexShaderVersion = 0x300;
    caps.pixelShaderVersion = 0x300;
    caps.maxTextureBlendStages = 8;
    caps.maxSimultaneousTextures = 8;
    adapter.id.vendorId = vendorId;
    adapter.id.deviceId = deviceId;
    adapter.id.driverVersion = driverVersion;
    // Makes a text from the ids, in at least four hex digits each: 0x12 and 0x34 give "Adapter
    // 0012:0034". snprintf keeps it within the field.
    snprintf(adapter.id.description, sizeof(adapter.id.description), "Adapter %04x:%04x", vendorId, deviceId);
    adapter.modes = {{640, 480, 60, PLAT_D3DFMT_X8R8G8B8},
                     {800, 600, 60, PLAT_D3DFMT_X8R8G8B8},
                     {1024, 768, 60, PLAT_D3DFMT_X8R8G8B8}};
    // Bits 2 and 4, so types 2 and 4 pass CheckDeviceMultiSampleType and type 8 does not.
    adapter.multiSampleCounts = 1u << 2 | 1u << 4;
    adapter.dedicatedVideoMemory = 256ull << 20;
    return adapter;
}

void PlatD3d9FakeInstall(const PlatD3d9FakeMachine& machine) {
    // Copies the machine. Journal and scripted failures start empty, so nothing carries over from
    // the test before; a device that is still alive is left as it is.
    s_machine = machine;
    s_journal.clear();
    s_failures.clear();
}

void PlatD3d9FakeUninstall() {
    PlatD3d9FakeInstall(PlatD3d9FakeMachine{false, false, false, false, 0, {}});
}

void PlatD3d9FakeFail(const char* call, int32_t result, unsigned times) {
    // Added behind whatever already waits for the call, so different results can be lined up by
    // several calls. With times 0 nothing is queued.
    for (unsigned i = 0; i < times; ++i) s_failures[call].push_back(result);
}

// Counts the scripted results not yet used. A test that ends with more than 0 scripted a failure
// its code never ran into.
unsigned PlatD3d9FakePendingFailures() {
    unsigned pending = 0;
    for (const auto& [call, results] : s_failures) pending += (unsigned)results.size();
    return pending;
}

const std::vector<std::string>& PlatD3d9FakeJournal() {
    // A reference to the live journal: it grows with later calls and is emptied by a clear or an
    // install, so copy it to compare two moments.
    return s_journal;
}

void PlatD3d9FakeClearJournal() {
    s_journal.clear();
}

unsigned PlatD3d9FakeJournalCount(const char* prefix) {
    unsigned count = 0;
    // Compares just the start of each line, so a short prefix takes in more than one kind: "Reset"
    // also counts "Reset attempt" and "Reset refused", which makes two lines for one good reset.
    for (const std::string& line : s_journal) count += line.compare(0, strlen(prefix), prefix) == 0;
    return count;
}

PlatD3d9FakeDeviceState PlatD3d9FakeDevice() {
    // Without a device the answer is an empty state, whose exists flag the device's constructor
    // would have set.
    return CFakeDevice::s_device ? CFakeDevice::s_device->State() : PlatD3d9FakeDeviceState{};
}

PlatD3d9FakeDrawInputs PlatD3d9FakeDraw() {
    PlatD3d9FakeDrawInputs inputs = {};
    CFakeDevice* device = CFakeDevice::s_device;
    if (!device) return inputs;
    // Brings the shader constants as they are now, not as they were at the last draw; the tokens,
    // vertices and indices below belong to that draw.
    inputs = device->m_draw;
    if (device->m_drawnTokens) inputs.vertexShader = *device->m_drawnTokens;
    if (device->m_drawnStream) inputs.vertices = device->m_drawnStream->m_bytes;
    // Likewise the stride last given to SetStreamSource.
    inputs.stride = device->State().streamStride;
    if (device->m_drawnIndices) {
        // Two bytes to an index; an odd byte at the end of the buffer is left out, so the copy
        // below never reads past it.
        inputs.indices.resize(device->m_drawnIndices->m_bytes.size() / 2);
        memcpy(inputs.indices.data(), device->m_drawnIndices->m_bytes.data(), inputs.indices.size() * 2);
    }
    return inputs;
}

std::vector<PlatD3dVertexElement> PlatD3d9FakeDeclaration() {
    // A copy of the elements set now, empty after SetFVF as well as when there is no device.
    return CFakeDevice::s_device ? CFakeDevice::s_device->m_declaration : std::vector<PlatD3dVertexElement>{};
}

void PlatD3d9FakeLoseDevice() {
    // Only sets the flag: buffers and textures stay. Present and TestCooperativeLevel then report
    // the loss until a Reset succeeds.
    if (CFakeDevice::s_device) CFakeDevice::s_device->Lose();
}

PlatD3d9FakeTextureState PlatD3d9FakeTexture(CPlatD3d9Texture* texture) {
    // The cast holds because every texture the device hands out is a CFakeTexture. The texture
    // must still be alive; null gives an empty state.
    return texture ? static_cast<CFakeTexture*>(texture)->m_state : PlatD3d9FakeTextureState{};
}

std::vector<uint8_t> PlatD3d9FakeTextureLevel(CPlatD3d9Texture* texture, uint32_t face, uint32_t level) {
    CFakeTexture* fake = static_cast<CFakeTexture*>(texture);
    // An empty answer also comes for a valid level that was never locked, because its storage is
    // only made by LockRect. The lock does not have to be over: the bytes are copied as they
    // stand.
    if (!fake || face >= fake->Faces() || level >= fake->m_state.levels) return {};
    return fake->m_levels[fake->Slot(face, level)];
}
