// PlatD3d9Test.cpp: the stand-in machine's rules: the program's machine has no library, a reset waits for
// every default-pool object, scenes do not nest, depth and stencil are cleared only where they exist, video
// memory runs out, scripted failures come in order and make the device lost, and buffers keep their lock
// rules and count as default-pool objects.
#include "Platform/D3d9/PlatD3d9Fake.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

// Installs a machine with one adapter of 8 MB and makes a windowed device on it, so that each test
// starts from the same state. A test drives the device through the Direct3D calls and then reads
// the outcome back from PlatD3d9FakeDevice or PlatD3d9FakeTexture. The machine is shared by the
// whole program, which is why TearDown uninstalls it. The back buffer and the automatic depth
// buffer already take 640 x 480 x 8 = 2457600 bytes, and the memory tests count from there.
class StandIn : public ::testing::Test {
protected:
    // The order matters: the machine is installed before the library is loaded, the Direct3D
    // object comes from the loaded library, and the device from that object. A failed ASSERT here
    // makes the test framework skip the test body but still run TearDown.
    void SetUp() override {
        PlatD3d9FakeMachine machine;
        machine.adapters.push_back(PlatD3d9FakeHalAdapter(0x10DE, 0x0600, PlatD3d9FakeDriver(7, 0, 0, 0)));
        // The capacity is small on purpose, so that a few textures of 2 or 4 MB are enough to fill
        // it.
        machine.adapters[0].capacity = 8u << 20;
        PlatD3d9FakeInstall(machine);
        CPlatD3d9System* system = PlatD3d9System();
        ASSERT_TRUE(system->LoadLibrary("d3d9.dll"));
        m_d3d = system->Direct3DCreate9(32);
        ASSERT_TRUE(m_d3d);
        m_params = Params(PLAT_D3DFMT_D24S8);
        ASSERT_EQ(m_d3d->CreateDevice(0, PLAT_D3DDEVTYPE_HAL, 1, PLAT_D3DCREATE_HARDWARE_VERTEXPROCESSING,
                                      &m_params, &m_device),
                  PLAT_D3D_OK);
    }
    void TearDown() override {
        // The device may be null here: its creation can fail, and one test clears the pointer
        // itself. The device goes before the Direct3D object that made it.
        if (m_device) m_device->Release();
        m_d3d->Release();
        PlatD3d9FakeUninstall();
    }
    // Fields not named here stay zero. The depth format is the one choice left to the tests: D24S8
    // has a stencil, D16 has none.
    static PlatD3dPresentParams Params(uint32_t depth) {
        PlatD3dPresentParams params = {};
        params.backBufferWidth = 640;
        params.backBufferHeight = 480;
        params.backBufferFormat = PLAT_D3DFMT_X8R8G8B8;
        params.deviceWindow = 1;
        params.windowed = 1;
        params.enableAutoDepthStencil = 1;
        params.autoDepthStencilFormat = depth;
        return params;
    }
    CPlatD3d9* m_d3d = nullptr;
    CPlatD3d9Device* m_device = nullptr;
    PlatD3dPresentParams m_params = {};
};

} // namespace

// Runs without the fixture, so it uninstalls first and does not depend on what an earlier test
// left installed.
TEST(StandInMachine, TheProgramsMachineHasNoLibrary) {
    PlatD3d9FakeUninstall();
    CPlatD3d9System* system = PlatD3d9System();
    EXPECT_FALSE(system->LoadLibrary("d3d9.dll"));
    EXPECT_FALSE(system->Direct3DCreate9(32));
    EXPECT_EQ(system->GetVersion(), 0u);
}

// Holds one default-pool reference (the back buffer) and one system-memory surface across a reset:
// the first blocks it, the second does not.
TEST_F(StandIn, ResetWaitsForEveryDefaultPoolObject) {
    CPlatD3d9Surface* backBuffer = nullptr;
    ASSERT_EQ(m_device->GetBackBuffer(&backBuffer), PLAT_D3D_OK);
    CPlatD3d9Surface* plain = nullptr;
    ASSERT_EQ(
        m_device->CreateOffscreenPlainSurface(16, 16, PLAT_D3DFMT_A8R8G8B8, PLAT_D3DPOOL_SYSTEMMEM, &plain),
        PLAT_D3D_OK);
    EXPECT_EQ(PlatD3d9FakeDevice().liveDefaultObjects, 1u); // system memory does not count
    // Reset gets a copy, so m_params stays as it was whatever the call writes to its argument.
    PlatD3dPresentParams params = m_params;
    EXPECT_EQ(m_device->Reset(&params), PLAT_D3DERR_INVALIDCALL);
    // A refused reset is not harmless: the device, working until now, counts as lost until a later
    // Reset succeeds.
    EXPECT_TRUE(PlatD3d9FakeDevice().lost);
    EXPECT_EQ(m_device->TestCooperativeLevel(), PLAT_D3DERR_DEVICENOTRESET);
    // The count answered leaves out the device's own hold on its back buffer, so 0 means that
    // nothing outside refers to it and the reset may go on.
    EXPECT_EQ(backBuffer->Release(), 0u);
    EXPECT_EQ(m_device->Reset(&params), PLAT_D3D_OK);
    EXPECT_FALSE(PlatD3d9FakeDevice().lost);
    // The system-memory surface outlived both resets and is still the test's to release.
    EXPECT_EQ(plain->Release(), 0u);
}

TEST_F(StandIn, ScenesDoNotNest) {
    struct Step {
        // A pointer to a member function lets one table hold the three calls, which share the same
        // signature.
        int32_t (CPlatD3d9Device::*call)();
        int32_t result;
    };
    // The steps run on one device, and each result depends on the steps before it. The second
    // BeginScene is refused but leaves the first scene open, so Present is refused too and the
    // following EndScene still succeeds.
    const Step steps[] = {
        {&CPlatD3d9Device::EndScene, PLAT_D3DERR_INVALIDCALL},
        {&CPlatD3d9Device::BeginScene, PLAT_D3D_OK},
        {&CPlatD3d9Device::BeginScene, PLAT_D3DERR_INVALIDCALL},
        {&CPlatD3d9Device::Present, PLAT_D3DERR_INVALIDCALL},
        {&CPlatD3d9Device::EndScene, PLAT_D3D_OK},
        {&CPlatD3d9Device::Present, PLAT_D3D_OK},
    };
    for (const Step& step : steps) EXPECT_EQ((m_device->*step.call)(), step.result);
    // Two Presents were called; the one refused inside the scene is not counted.
    EXPECT_EQ(PlatD3d9FakeDevice().presents, 1u);
}

TEST_F(StandIn, DepthAndStencilAreClearedOnlyWhereTheyExist) {
    // The automatic D24S8 surface has both depth and stencil, so the three flags pass together.
    // This is the first clear counted.
    EXPECT_EQ(m_device->Clear(PLAT_D3DCLEAR_TARGET | PLAT_D3DCLEAR_ZBUFFER | PLAT_D3DCLEAR_STENCIL, 0, 1, 0),
              PLAT_D3D_OK);
    ASSERT_EQ(m_device->SetDepthStencilSurface(nullptr), PLAT_D3D_OK);
    // With no depth surface set, asking for depth is an error and not a request quietly ignored.
    EXPECT_EQ(m_device->Clear(PLAT_D3DCLEAR_ZBUFFER, 0, 1, 0), PLAT_D3DERR_INVALIDCALL);
    CPlatD3d9Surface* d16 = nullptr;
    ASSERT_EQ(m_device->CreateDepthStencilSurface(640, 480, PLAT_D3DFMT_D16, 0, 0, true, &d16), PLAT_D3D_OK);
    ASSERT_EQ(m_device->SetDepthStencilSurface(d16), PLAT_D3D_OK);
    EXPECT_EQ(m_device->Clear(PLAT_D3DCLEAR_ZBUFFER, 0, 1, 0), PLAT_D3D_OK);
    // D16 holds depth without stencil: the same surface accepts the depth clear above and refuses
    // this one.
    EXPECT_EQ(m_device->Clear(PLAT_D3DCLEAR_STENCIL, 0, 1, 0), PLAT_D3DERR_INVALIDCALL);
    // Four clears were asked for; the two refused ones do not count.
    EXPECT_EQ(PlatD3d9FakeDevice().clears, 2u);
    d16->Release();
}

TEST_F(StandIn, VideoMemoryRunsOut) {
    // 8 MB: the back buffer and its depth take 2.4 MB; a 1024 x 1024 target 4 MB; a second one no longer
    // fits.
    CPlatD3d9Surface* first = nullptr;
    CPlatD3d9Surface* second = nullptr;
    // 2457600 + 4194304 = 6651904 bytes, below the capacity of 8388608. The second target would
    // bring it to 10846208.
    EXPECT_EQ(m_device->CreateRenderTarget(1024, 1024, PLAT_D3DFMT_A8R8G8B8, 0, 0, false, &first),
              PLAT_D3D_OK);
    EXPECT_EQ(m_device->CreateRenderTarget(1024, 1024, PLAT_D3DFMT_A8R8G8B8, 0, 0, false, &second),
              PLAT_D3DERR_OUTOFVIDEOMEMORY);
    // A failed creation leaves the pointer null, so there is nothing to release.
    EXPECT_FALSE(second);
    first->Release();
    // The same request fits now, because releasing the first target gave its 4 MB back at once.
    EXPECT_EQ(m_device->CreateRenderTarget(1024, 1024, PLAT_D3DFMT_A8R8G8B8, 0, 0, false, &second),
              PLAT_D3D_OK);
    second->Release();
    // What remains is the device's own: 4 bytes a pixel for the back buffer and 4 for D24S8.
    EXPECT_EQ(PlatD3d9FakeDevice().videoMemoryUsed, 640u * 480 * 8);
}

TEST_F(StandIn, ScriptedFailuresComeInOrderAndLoseTheDevice) {
    // Two different results wait for the same call, which shows that they are handed out in the
    // order they were scripted.
    PlatD3d9FakeFail("Present", PLAT_D3DERR_DRIVERINTERNALERROR);
    PlatD3d9FakeFail("Present", PLAT_D3DERR_DEVICELOST);
    EXPECT_EQ(PlatD3d9FakePendingFailures(), 2u);
    EXPECT_EQ(m_device->Present(), PLAT_D3DERR_DRIVERINTERNALERROR);
    // An internal driver error is just answered. A scripted DEVICELOST also changes the device's
    // state, as the next step shows.
    EXPECT_FALSE(PlatD3d9FakeDevice().lost);
    EXPECT_EQ(m_device->Present(), PLAT_D3DERR_DEVICELOST);
    EXPECT_TRUE(PlatD3d9FakeDevice().lost);
    // No scripted result is left by now; this answer comes from the lost state itself.
    EXPECT_EQ(m_device->Present(), PLAT_D3DERR_DEVICELOST); // lost until a reset
    // The reset also changes the depth format, so the check of depthStencil below proves that the
    // automatic surface was made anew from these parameters.
    PlatD3dPresentParams params = Params(PLAT_D3DFMT_D16);
    EXPECT_EQ(m_device->Reset(&params), PLAT_D3D_OK);
    EXPECT_EQ(m_device->Present(), PLAT_D3D_OK);
    EXPECT_EQ(PlatD3d9FakeDevice().depthStencil.format, (uint32_t)PLAT_D3DFMT_D16);

    // A missing depth format and memory that is gone fail the creation itself.
    PlatD3d9FakeMachine machine;
    machine.adapters.push_back(PlatD3d9FakeHalAdapter(0x10DE, 0x0600, PlatD3d9FakeDriver(7, 0, 0, 0)));
    machine.adapters[0].d24s8 = false;
    // Replaces the machine while the old device and m_d3d are still held. The device can still be
    // released, and m_d3d answers for the new machine from here on: the missing D24S8 is what
    // fails the next creation.
    PlatD3d9FakeInstall(machine);
    m_device->Release();
    // The creations below are expected to fail at first; a null pointer keeps TearDown from
    // releasing the old device a second time.
    m_device = nullptr;
    PlatD3dPresentParams d24s8 = Params(PLAT_D3DFMT_D24S8);
    EXPECT_EQ(m_d3d->CreateDevice(0, PLAT_D3DDEVTYPE_HAL, 1, 0, &d24s8, &m_device), PLAT_D3DERR_NOTAVAILABLE);
    // Scripted after the install, since installing a machine forgets waiting failures.
    PlatD3d9FakeFail("CreateDevice", PLAT_E_OUTOFMEMORY);
    PlatD3dPresentParams d16 = Params(PLAT_D3DFMT_D16);
    EXPECT_EQ(m_d3d->CreateDevice(0, PLAT_D3DDEVTYPE_HAL, 1, 0, &d16, &m_device), PLAT_E_OUTOFMEMORY);
    // The scripted failure was good for one call, so the same request now succeeds and leaves
    // TearDown a device to release.
    EXPECT_EQ(m_d3d->CreateDevice(0, PLAT_D3DDEVTYPE_HAL, 1, 0, &d16, &m_device), PLAT_D3D_OK);
}

// Uses a dynamic and a fixed vertex buffer in the default pool and an index buffer in system
// memory, so that lock flags, buffer kinds and pools can each be told apart.
TEST_F(StandIn, BuffersKeepTheLockRulesAndCountAsDefaultPoolObjects) {
    CPlatD3d9Buffer* dynamic = nullptr;
    CPlatD3d9Buffer* fixed = nullptr;
    CPlatD3d9Buffer* indices = nullptr;
    ASSERT_EQ(m_device->CreateVertexBuffer(64, PLAT_D3DUSAGE_DYNAMIC, 0, PLAT_D3DPOOL_DEFAULT, &dynamic),
              PLAT_D3D_OK);
    ASSERT_EQ(m_device->CreateVertexBuffer(64, 0, 0, PLAT_D3DPOOL_DEFAULT, &fixed), PLAT_D3D_OK);
    ASSERT_EQ(m_device->CreateIndexBuffer(12, 0, PLAT_D3DFMT_INDEX16, PLAT_D3DPOOL_SYSTEMMEM, &indices),
              PLAT_D3D_OK);
    // D16 is a depth format and no index format. The call is given the pointer that already holds
    // the buffer made above, and the later steps rely on a refused call leaving it alone.
    EXPECT_EQ(m_device->CreateIndexBuffer(12, 0, PLAT_D3DFMT_D16, PLAT_D3DPOOL_DEFAULT, &indices),
              PLAT_D3DERR_INVALIDCALL);
    struct Case {
        CPlatD3d9Buffer* buffer;
        uint32_t offset, bytes, flags;
        int32_t result;
    };
    // The ranges are checked against 64 bytes: 32 + 32 = 64 just fits, 48 + 32 = 80 does not.
    // DISCARD and NOOVERWRITE are refused on the buffer made without the dynamic usage, even
    // though its range is valid.
    const Case cases[] = {
        {dynamic, 0, 64, PLAT_D3DLOCK_DISCARD, PLAT_D3D_OK},
        {dynamic, 32, 32, PLAT_D3DLOCK_NOOVERWRITE, PLAT_D3D_OK},
        {dynamic, 48, 32, 0, PLAT_D3DERR_INVALIDCALL}, // past the end
        {fixed, 0, 64, PLAT_D3DLOCK_DISCARD, PLAT_D3DERR_INVALIDCALL},
        {fixed, 0, 64, PLAT_D3DLOCK_NOOVERWRITE, PLAT_D3DERR_INVALIDCALL},
        {fixed, 0, 0, 0, PLAT_D3D_OK}, // the whole buffer
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.offset + c.flags);
        void* data = nullptr;
        EXPECT_EQ(c.buffer->Lock(c.offset, c.bytes, &data, c.flags), c.result);
        if (c.result == PLAT_D3D_OK) {
            EXPECT_TRUE(data);
            EXPECT_EQ(c.buffer->Lock(0, 4, &data, 0), PLAT_D3DERR_INVALIDCALL); // locked twice
            // Unlocking lets the next case start with a free buffer, as several cases share one.
            // It also shows that the refused second lock did not end the first.
            EXPECT_EQ(c.buffer->Unlock(), PLAT_D3D_OK);
        }
    }
    // Each setter takes its own kind of buffer: indices are refused as a vertex stream, and
    // vertices as indices further down. A stride of 0 is refused as well.
    EXPECT_EQ(m_device->SetStreamSource(0, indices, 0, 12), PLAT_D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->SetStreamSource(0, fixed, 0, 0), PLAT_D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->SetStreamSource(0, fixed, 0, 16), PLAT_D3D_OK);
    EXPECT_EQ(m_device->SetIndices(fixed), PLAT_D3DERR_INVALIDCALL);
    EXPECT_EQ(m_device->SetIndices(indices), PLAT_D3D_OK);
    // The dynamic and the fixed buffer count; the index buffer lies in system memory and does not,
    // even while it is set.
    EXPECT_EQ(PlatD3d9FakeDevice().liveDefaultObjects, 2u);
    // The two vertex buffers add their 64 bytes each: 128.
    EXPECT_EQ(PlatD3d9FakeDevice().videoMemoryUsed, 640u * 480 * 8 + 128);
    PlatD3dPresentParams params = m_params;
    EXPECT_EQ(m_device->Reset(&params), PLAT_D3DERR_INVALIDCALL);
    dynamic->Release();
    fixed->Release();
    // The index buffer is still held, and being in system memory it does not stand in the way.
    EXPECT_EQ(m_device->Reset(&params), PLAT_D3D_OK);
    indices->Release();
}

TEST_F(StandIn, BuffersTakeVideoMemory) {
    CPlatD3d9Buffer* big = nullptr;
    // The buffer is as large as the whole capacity, of which the device already uses 2.4 MB. The
    // same size passes in system memory, which is not charged to the adapter.
    EXPECT_EQ(m_device->CreateVertexBuffer(8u << 20, 0, 0, PLAT_D3DPOOL_DEFAULT, &big),
              PLAT_D3DERR_OUTOFVIDEOMEMORY);
    EXPECT_FALSE(big);
    EXPECT_EQ(m_device->CreateVertexBuffer(8u << 20, 0, 0, PLAT_D3DPOOL_SYSTEMMEM, &big), PLAT_D3D_OK);
    big->Release();
}

TEST_F(StandIn, TexturesKeepTheirPoolAndLockRules) {
    struct Case {
        uint32_t width, levels, usage, format, pool;
        int32_t result;
        uint32_t levelsMade;
        bool lockable;
    };
    // A side of 256 gives the levels 256, 128, 64, 32, 16, 8, 4, 2 and 1, so 9 is the full chain
    // and 10 is refused. The default-pool textures here are made without the dynamic usage and
    // cannot be locked.
    const Case cases[] = {
        {256, 9, 0, PLAT_D3DFMT_A8R8G8B8, PLAT_D3DPOOL_MANAGED, PLAT_D3D_OK, 9, true},
        {256, 0, 0, PLAT_D3DFMT_A8R8G8B8, PLAT_D3DPOOL_MANAGED, PLAT_D3D_OK, 9, true}, // 0: the whole chain
        {256, 10, 0, PLAT_D3DFMT_A8R8G8B8, PLAT_D3DPOOL_MANAGED, PLAT_D3DERR_INVALIDCALL, 0, false},
        {64, 1, 0, PLAT_D3DFMT_DXT1, PLAT_D3DPOOL_SYSTEMMEM, PLAT_D3D_OK, 1, true},
        {64, 1, 0, PLAT_D3DFMT_A8R8G8B8, PLAT_D3DPOOL_DEFAULT, PLAT_D3D_OK, 1, false},
        {64, 1, PLAT_D3DUSAGE_RENDERTARGET, PLAT_D3DFMT_A8R8G8B8, PLAT_D3DPOOL_MANAGED,
         PLAT_D3DERR_INVALIDCALL, 0, false},
        {64, 1, PLAT_D3DUSAGE_RENDERTARGET, PLAT_D3DFMT_A4R4G4B4, PLAT_D3DPOOL_DEFAULT,
         PLAT_D3DERR_INVALIDCALL, 0, false}, // samples, but is no target format of the adapter
        {64, 1, 0, PLAT_D3DFMT_A8P8, PLAT_D3DPOOL_MANAGED, PLAT_D3DERR_INVALIDCALL, 0, false},
        {64, 1, PLAT_D3DUSAGE_DEPTHSTENCIL, PLAT_D3DFMT_INTZ, PLAT_D3DPOOL_DEFAULT, PLAT_D3D_OK, 1, false},
    };
    for (const Case& c : cases) {
        // This number just labels a failure with its case. The arithmetic is unsigned, so a large
        // format code may wrap without harm.
        SCOPED_TRACE(c.format * 100 + c.pool * 10 + c.levels);
        CPlatD3d9Texture* texture = nullptr;
        ASSERT_EQ(m_device->CreateTexture(c.width, c.width, c.levels, c.usage, c.format, c.pool, &texture),
                  c.result);
        // The refused cases end here, as their result has been checked and there is no texture to
        // test.
        if (!texture) continue;
        EXPECT_EQ(texture->GetLevelCount(), c.levelsMade);
        PlatD3dLockedRect locked = {};
        EXPECT_EQ(texture->LockRect(0, 0, &locked, 0), c.lockable ? PLAT_D3D_OK : PLAT_D3DERR_INVALIDCALL);
        if (c.lockable) {
            uint32_t pitch = 0;
            // DXT1 stores blocks of 4 x 4 pixels in 8 bytes: a width of 64 gives 16 blocks and a
            // pitch of 128. The 256 wide A8R8G8B8 texture has 256 x 4 = 1024.
            EXPECT_EQ(locked.pitch, (int32_t)(c.format == PLAT_D3DFMT_DXT1 ? 16 * 8 : c.width * 4));
            // Compressed levels have one row for each 4 lines of pixels: 16 rows for a height of
            // 64.
            const uint64_t rows = c.format == PLAT_D3DFMT_DXT1 ? c.width / 4 : c.width;
            EXPECT_EQ(PlatD3dLevelBytes(c.format, c.width, c.width, &pitch), pitch * rows);
            memset(locked.bits, 0xAB, 4);
            PlatD3dLockedRect again = {};
            EXPECT_EQ(texture->LockRect(0, 0, &again, 0), PLAT_D3DERR_INVALIDCALL); // locked already
            EXPECT_EQ(texture->UnlockRect(0, 0), PLAT_D3D_OK);
            EXPECT_EQ(PlatD3d9FakeTextureLevel(texture, 0, 0)[3], 0xAB);
        }
        EXPECT_EQ(texture->Release(), 0u);
    }
    EXPECT_EQ(PlatD3d9FakeDevice().textures, 0u);
}

TEST_F(StandIn, ManagedTexturesLoadWhenUsedAndTheLeastRecentMakeRoom) {
    // 8 MB, of which the back buffer and the depth buffer take 2.4 MB; each texture takes 2 MB.
    CPlatD3d9Texture* managed[3] = {};
    for (CPlatD3d9Texture*& texture : managed)
        ASSERT_EQ(
            m_device->CreateTexture(1024, 512, 1, 0, PLAT_D3DFMT_A8R8G8B8, PLAT_D3DPOOL_MANAGED, &texture),
            PLAT_D3D_OK);
    // Making a managed texture takes no video memory yet; setting it on a stage does.
    EXPECT_EQ(PlatD3d9FakeDevice().managedLoaded, 0u);
    EXPECT_EQ(m_device->SetTexture(0, managed[0]), PLAT_D3D_OK);
    EXPECT_EQ(m_device->SetTexture(1, managed[1]), PLAT_D3D_OK);
    EXPECT_EQ(PlatD3d9FakeDevice().managedLoaded, 4u << 20);
    EXPECT_EQ(PlatD3d9FakeDevice().stages[1], managed[1]);
    // 2457600 + 3 x 2097152 = 8749056 bytes exceed 8388608, so one texture must go. Texture 0 was
    // used longest ago, and being set on stage 0 does not protect it.
    EXPECT_EQ(m_device->SetTexture(2, managed[2]), PLAT_D3D_OK);
    EXPECT_EQ(PlatD3d9FakeDevice().evictions, 1u);
    EXPECT_FALSE(PlatD3d9FakeTexture(managed[0]).loaded);
    managed[0]->PreLoad(); // back in; the least recent (texture 1) makes room
    EXPECT_TRUE(PlatD3d9FakeTexture(managed[0]).loaded);
    EXPECT_FALSE(PlatD3d9FakeTexture(managed[1]).loaded);

    // SetLOD and priority belong to managed textures: a coarser lod needs less memory.
    EXPECT_EQ(managed[2]->SetLOD(5), 0u);
    EXPECT_EQ(managed[2]->GetLOD(), 0u); // one level only: clamped
    EXPECT_EQ(managed[0]->SetPriority(1), 0u);
    EXPECT_EQ(PlatD3d9FakeTexture(managed[0]).priority, 1u);

    // A default-pool texture evicts managed ones to fit; beyond what they free, video memory runs out.
    CPlatD3d9Texture* target = nullptr;
    EXPECT_EQ(m_device->CreateTexture(1024, 1024, 1, PLAT_D3DUSAGE_RENDERTARGET, PLAT_D3DFMT_A8R8G8B8,
                                      PLAT_D3DPOOL_DEFAULT, &target),
              PLAT_D3D_OK);
    // The 4 MB target fits beside the device's 2.4 MB, but not with even one 2 MB texture left, so
    // both loaded ones were moved out.
    EXPECT_EQ(PlatD3d9FakeDevice().managedLoaded, 0u);
    EXPECT_EQ(target->SetLOD(1), 0u);
    CPlatD3d9Texture* second = nullptr;
    EXPECT_EQ(m_device->CreateTexture(1024, 1024, 1, PLAT_D3DUSAGE_RENDERTARGET, PLAT_D3DFMT_A8R8G8B8,
                                      PLAT_D3DPOOL_DEFAULT, &second),
              PLAT_D3DERR_OUTOFVIDEOMEMORY);
    // With the first target still held, no managed texture is left to move out, so the second one
    // fails.
    EXPECT_FALSE(second);
    target->Release();
    for (CPlatD3d9Texture* texture : managed) texture->Release();
    EXPECT_EQ(PlatD3d9FakeDevice().stages[0], nullptr); // a released texture leaves its stage
}

TEST_F(StandIn, AResetWaitsForDefaultPoolTexturesAndTheirSurfaces) {
    CPlatD3d9Texture* target = nullptr;
    ASSERT_EQ(m_device->CreateTexture(64, 64, 1, PLAT_D3DUSAGE_RENDERTARGET, PLAT_D3DFMT_A8R8G8B8,
                                      PLAT_D3DPOOL_DEFAULT, &target),
              PLAT_D3D_OK);
    CPlatD3d9Texture* managed = nullptr;
    ASSERT_EQ(m_device->CreateTexture(64, 64, 1, 0, PLAT_D3DFMT_A8R8G8B8, PLAT_D3DPOOL_MANAGED, &managed),
              PLAT_D3D_OK);
    CPlatD3d9Surface* surface = nullptr;
    ASSERT_EQ(target->GetSurfaceLevel(0, &surface), PLAT_D3D_OK);
    // The texture's count includes its surface, so giving up the test's own reference does not end
    // it.
    EXPECT_EQ(target->Release(), 1u); // the surface holds it
    EXPECT_EQ(m_device->SetRenderTarget(0, surface), PLAT_D3D_OK);
    EXPECT_EQ(PlatD3d9FakeDevice().renderTarget.width, 64u);
    PlatD3dPresentParams params = m_params;
    EXPECT_EQ(m_device->Reset(&params), PLAT_D3DERR_INVALIDCALL);
    // The surface was the last hold on the texture, so both go. It is still set as the render
    // target, but the device's own use does not block the reset.
    EXPECT_EQ(surface->Release(), 0u);
    EXPECT_EQ(m_device->Reset(&params), PLAT_D3D_OK);
    EXPECT_EQ(PlatD3d9FakeDevice().textures, 1u); // the managed texture lives on
    managed->Release();
}

TEST_F(StandIn, FormatChecksFollowTheAdapter) {
    struct Case {
        uint32_t usage, format;
        int32_t result;
    };
    // DXT2 is missing from the adapter's texture formats. A8L8 can be sampled but is no
    // render-target format, so the usage decides the answer.
    const Case cases[] = {
        {0, PLAT_D3DFMT_DXT5, PLAT_D3D_OK},
        {0, PLAT_D3DFMT_DXT2, PLAT_D3DERR_NOTAVAILABLE},
        {PLAT_D3DUSAGE_RENDERTARGET, PLAT_D3DFMT_R5G6B5, PLAT_D3D_OK},
        {PLAT_D3DUSAGE_RENDERTARGET, PLAT_D3DFMT_A8L8, PLAT_D3DERR_NOTAVAILABLE},
        {PLAT_D3DUSAGE_DEPTHSTENCIL, PLAT_D3DFMT_INTZ, PLAT_D3D_OK},
    };
    for (const Case& c : cases)
        EXPECT_EQ(m_d3d->CheckDeviceFormat(0, PLAT_D3DDEVTYPE_HAL, PLAT_D3DFMT_X8R8G8B8, c.usage,
                                           PLAT_D3DRTYPE_TEXTURE, c.format),
                  c.result)
            << c.format;
    // This pair matches because the adapter lists no render-target format as a mismatch.
    EXPECT_EQ(m_d3d->CheckDepthStencilMatch(0, PLAT_D3DDEVTYPE_HAL, PLAT_D3DFMT_X8R8G8B8, PLAT_D3DFMT_R5G6B5,
                                            PLAT_D3DFMT_D24S8),
              PLAT_D3D_OK);
}
