// Dx9EnumTest.cpp: the binding and the adapters on scripted machines: compatibility flags and classes,
// capability words, video memory from each source, the adapter and display-mode queries, and a missing
// library.
#include "Engine/Gr/Dx9/Tests/Dx9TestSupport.h"

#include <thread>

using namespace IDx9;

namespace {

// Loads the binding on machine and answers adapter 0's description (null when the list is empty).
class DxEnum : public ::testing::Test {
protected:
    // The binding goes first, while the machine it was loaded from is still installed; only then
    // is the fake taken away.
    void TearDown() override {
        Dx9Release();
        PlatD3d9FakeUninstall();
    }
    // Releasing first makes IDxBindGet load again, from the machine just installed. A test can
    // therefore change its machine and call Load repeatedly, as long as it takes the answer anew
    // each time instead of keeping an earlier pointer.
    const DeviceInfo* Load(const PlatD3d9FakeMachine& machine) {
        Dx9Release();
        PlatD3d9FakeInstall(machine);
        EXPECT_TRUE(IDxBindGet());
        return IDxBindAdapter(0);
    }
    // The adapter is copied into the machine, so a later change to the caller's adapter has no
    // effect until One and Load run again. The default version, 0x0105, is 5.1: major in the low
    // byte, minor in the high byte.
    static PlatD3d9FakeMachine One(const PlatD3d9FakeAdapter& adapter, uint32_t version = 0x0105) {
        PlatD3d9FakeMachine machine;
        machine.version = version;
        machine.adapters.push_back(adapter);
        return machine;
    }
    // Goes through the command entry rather than the binding, so the status is the one a caller of
    // the back end would see. The name is optional: without a buffer nameChars is 0, and with one
    // it must hold at least 64 characters.
    static uint32_t GetAdapter(uint32_t index, uint32_t* caps, uint32_t* memory, wchar* name = nullptr) {
        DdiCmdGetAdapter cmd = MakeDxCmd<DdiCmdGetAdapter>(DDI_CMD_GET_ADAPTER);
        cmd.adapter = index;
        cmd.flags = DdiAddrOf(caps);
        cmd.videoMemory = DdiAddrOf(memory);
        cmd.name = DdiAddrOf(name);
        cmd.nameChars = name ? 64 : 0;
        return SendDx(0, cmd);
    }
};

struct CompatCase {
    const char* what;
    uint32_t vendor, device;
    uint64_t driver;
    // Major version in the low byte and minor in the high byte: 0x5A04 is 4.90, since 0x5A is 90.
    uint32_t version;
    // The whole expected word, compared for equality, so a bit too many fails a row just as a
    // missing one does.
    uint32_t flags;
};
// Flags of different matching rules add up in one word, as the first row shows with a driver that
// lies in two ranges. Every row holds 0x1, and the unknown vendor on an unknown system gets
// nothing else, so that bit needs no matching vendor or version.
const CompatCase s_compat[] = {
    {"class 43 on 5.1 with a driver in two ranges", 0x10DE, 0x0201, PlatD3d9FakeDriver(6, 14, 10, 5670),
     0x0105, 0x200000 | 0x400 | 0x1 | 0x200 | 0x400000},
    {"any adapter on 4.10 loses the shaders", 0x1234, 0x0001, PlatD3d9FakeDriver(6, 14, 10, 5670), 0x0A04,
     0x10800 | 0x1},
    {"AMD on 4.90 from driver 4.14.1.512", 0x1002, 0x9999, PlatD3d9FakeDriver(4, 14, 1, 512), 0x5A04,
     0x10800 | 0x1},
    {"NVIDIA below 6.0.0.0", 0x10DE, 0x0600, PlatD3d9FakeDriver(5, 13, 1, 1240), 0x0105,
     0x4000 | 0x100 | 0x800000 | 0x1},
    {"NVIDIA on 6.0 cannot re-create", 0x10DE, 0x0600, PlatD3d9FakeDriver(7, 15, 11, 1), 0x0006,
     0x2000 | 0x1},
    {"Intel class 31 forces 1.1 vertex shaders and 64 MB", 0x8086, 0x2772, PlatD3d9FakeDriver(7, 0, 0, 0),
     0x0105, 0x4000040 | 0x10000000 | 0x1},
    {"an unknown vendor on an unknown system", 0x4321, 0x0001, PlatD3d9FakeDriver(1, 2, 3, 4), 0, 0x1},
    {"the largest driver version matches an open-ended rule", 0x1002, 0x4742, ~0ull, 0, 0x8000 | 0x1},
};

} // namespace

TEST_F(DxEnum, CompatibilityFlagsOfTheRules) {
    for (const CompatCase& c : s_compat) {
        SCOPED_TRACE(c.what);
        const DeviceInfo* info = Load(One(PlatD3d9FakeHalAdapter(c.vendor, c.device, c.driver), c.version));
        ASSERT_TRUE(info);
        EXPECT_EQ(info->compatFlags, c.flags) << std::hex << info->compatFlags;
    }
}

// These lookups are pure functions of their arguments, so no machine is installed and the fixture
// is not used. Device ids 0x0324 and 0x0325 pin the border between classes 47 and 48 from both
// sides.
TEST(DxCompat, ClassesFirstRowWins) {
    EXPECT_EQ(IDxCompatDeviceClass(0x10DE, 0x0324), 47u);
    EXPECT_EQ(IDxCompatDeviceClass(0x10DE, 0x0325), 48u);
    EXPECT_EQ(IDxCompatDeviceClass(0x1002, 0x4337), 10u); // the range row comes before the single one
    EXPECT_EQ(IDxCompatDeviceClass(0x1002, 0x0201), 0u);
    EXPECT_EQ(IDxCompatDeviceClass(0x4D4F4351, 0x36334330), 58u);
    EXPECT_EQ(IDxCompatVendorClass(0x12D2), 6u);
    EXPECT_STREQ(IDxCompatVendorName(IDxCompatVendorClass(0x8086)), "Intel");
    EXPECT_STREQ(IDxCompatVendorName(IDxCompatVendorClass(0x7777)), "");
    // Pairs of system version and expected class. 6.0 has class 6 but 6.1 (0x0106) gets 0, so an
    // unlisted minor version is not taken for its neighbour.
    const uint32_t versions[][2] = {{0x0004, 1}, {0x0A04, 2}, {0x5A04, 3}, {0x0005, 4},
                                    {0x0105, 5}, {0x0006, 6}, {0x0106, 0}, {0, 0}};
    for (const auto& v : versions) EXPECT_EQ(IDxCompatOsClass(v[0]), v[1]) << std::hex << v[0];
    // Both start at 9, so an answer that was never written would show up as 99 in the sums below.
    uint32_t a = 9, b = 9;
    IDxCompatQuality(47, &a, &b);
    // Folds two small numbers into one check: 1 stands for a = 0 and b = 1, and the 22 below for 2
    // and 2.
    EXPECT_EQ(a * 10 + b, 1u);
    IDxCompatQuality(3, &a, &b);
    EXPECT_EQ(a * 10 + b, 22u);
}

TEST_F(DxEnum, CapabilityWords) {
    const DeviceInfo* info = Load(One(PlatD3d9FakeHalAdapter(0x1234, 1, PlatD3d9FakeDriver(7, 0, 0, 0))));
    ASSERT_TRUE(info);
    // Always, HAL, rasteriser, T&L, gamma, anisotropy 4/8/16, trilinear, cube mips, all pixel shaders, vertex
    // shaders with constants, non-power-of-two, 2 and 4 samples (levels 1 and 3).
    EXPECT_EQ(info->caps, 0x8000000u | 0x40 | 0x80 | 0x100 | 0x20 | 0xE | 0x10 | 0x1 | 0x78000 | 0x3000000 |
                              0x4000 | 0x400 | 0x1000)
        << std::hex << info->caps;
    EXPECT_EQ(info->vsConstants, 256u);
    EXPECT_EQ(info->vsSecond, 128u);

    // On 4.10 the shaders go: no 1.1 pixel-shader bit, no vertex shaders, no constants.
    info = Load(One(PlatD3d9FakeHalAdapter(0x1234, 1, PlatD3d9FakeDriver(7, 0, 0, 0)), 0x0A04));
    ASSERT_TRUE(info);
    // 0x8000 is the lowest of the four pixel-shader bits in 0x78000, and the other two bits
    // together are the vertex-shader part, 0x3000000.
    EXPECT_EQ(info->caps & (0x8000 | 0x2000000 | 0x1000000), 0u);
    EXPECT_EQ(info->vsConstants, 0u);

    // Only the non-maskable type: NVIDIA's quality table, two more levels with three qualities.
    PlatD3d9FakeAdapter adapter = PlatD3d9FakeHalAdapter(0x10DE, 0x0600, PlatD3d9FakeDriver(7, 0, 0, 0));
    adapter.multiSampleCounts = 1u << 8;
    adapter.nonMaskableQualities = 3;
    adapter.caps.maxVertexShaderConst = 40;
    info = Load(One(adapter));
    ASSERT_TRUE(info);
    // The mask covers all four sample levels. The first adapter had only 0x400 and 0x1000, levels
    // 1 and 3; here the quality table adds 0x800 and 0x2000, levels 2 and 4.
    EXPECT_EQ(info->caps & 0x3C00, 0x400u | 0x800 | 0x1000 | 0x2000);
    EXPECT_EQ(info->nonMaskable, 1u);
    // Qualities count from 0, so an adapter with three of them has 2 as its highest.
    EXPECT_EQ(info->msQuality[3], 2u);
    // The adapter claims 40 constants and 96 come out: the description does not simply repeat the
    // capability.
    EXPECT_EQ(info->vsConstants, 96u);
}

// The sources are switched off one after the other to show their order: DXGI, then DirectDraw,
// then a fixed amount.
TEST_F(DxEnum, VideoMemoryFromEachSource) {
    uint32_t caps = 0, memory = 0;
    PlatD3d9FakeAdapter adapter = PlatD3d9FakeHalAdapter(0x1234, 1, PlatD3d9FakeDriver(7, 0, 0, 0));
    adapter.dedicatedVideoMemory = 3ull << 30;
    adapter.sharedSystemMemory = 2ull << 30;
    Load(One(adapter));
    ASSERT_EQ(GetAdapter(0, &caps, &memory), DDI_STATUS_OK);
    // 3 GB dedicated plus 2 GB shared is 5 GB, more than the 32-bit answer can hold, so it is
    // capped one byte below 3.5 GB.
    EXPECT_EQ(memory, 0xDFFFFFFFu);

    adapter.dedicatedVideoMemory = ~0ull; // the sum wraps
    Load(One(adapter));
    ASSERT_EQ(GetAdapter(0, &caps, &memory), DDI_STATUS_OK);
    // Taken as it wraps, ~0 plus 2 GB would be 0x7FFFFFFF, a believable figure just under 2 GB.
    // The cap must win here too.
    EXPECT_EQ(memory, 0xDFFFFFFFu);

    PlatD3d9FakeMachine machine = One(adapter);
    machine.dxgi = false;
    machine.adapters[0].ddrawVideoMemory = 300u << 20;
    Load(machine);
    ASSERT_EQ(GetAdapter(0, &caps, &memory), DDI_STATUS_OK);
    EXPECT_EQ(memory, 300u << 20);

    machine.ddraw = false;
    Load(machine);
    ASSERT_EQ(GetAdapter(0, &caps, &memory), DDI_STATUS_OK);
    // With neither source left the answer is a fixed 512 MB.
    EXPECT_EQ(memory, 0x20000000u);
    EXPECT_EQ(PlatD3d9FakeJournalCount("LoadLibrary dxgi.dll"), 1u);

    // Intel's oldest classes are taken as 16 MB whatever the system says.
    Load(One(PlatD3d9FakeHalAdapter(0x8086, 0x7800, PlatD3d9FakeDriver(7, 0, 0, 0))));
    ASSERT_EQ(GetAdapter(0, &caps, &memory), DDI_STATUS_OK);
    EXPECT_EQ(memory, 0x1000000u);
}

TEST_F(DxEnum, AdapterAndModeQueries) {
    PlatD3d9FakeMachine machine;
    PlatD3d9FakeAdapter software = PlatD3d9FakeHalAdapter(0x1234, 1, PlatD3d9FakeDriver(7, 0, 0, 0));
    // Without hardware rasterisation the adapter is left out of the list, although the machine
    // still reports it.
    software.caps.devCaps &= ~PLAT_D3DDEVCAPS_HWRASTERIZATION;
    machine.adapters.push_back(software);
    Load(machine);
    uint32_t caps = 0, memory = 0;
    EXPECT_EQ(GetAdapter(0, &caps, &memory), DDI_STATUS_NO_ADAPTER); // the list is empty

    machine.adapters.push_back(PlatD3d9FakeHalAdapter(0x10DE, 0x0600, PlatD3d9FakeDriver(7, 0, 0, 0)));
    Load(machine);
    wchar name[64] = {};
    ASSERT_EQ(GetAdapter(0, &caps, &memory, name), DDI_STATUS_OK); // index 0 is the second ordinal
    // List index and Direct3D ordinal part ways here: the skipped software adapter keeps ordinal
    // 0, so the only listed one has index 0 and ordinal 1.
    EXPECT_EQ(IDxBindAdapter(0)->ordinal, 1u);
    EXPECT_EQ(name[0], u'A');
    EXPECT_EQ(GetAdapter(1, &caps, &memory), DDI_STATUS_NO_ADAPTER);

    struct ModeCase {
        uint32_t adapter, mode, status, width;
    };
    // Modes 0 to 2 exist and 3 is the first beyond the end. Adapter 1 is refused although the
    // machine has two, because the list holds one.
    const ModeCase modes[] = {
        {0, 0, 0, 640}, {0, 2, 0, 1024}, {0, 3, DDI_STATUS_NO_MODE, 0}, {1, 0, DDI_STATUS_NO_ADAPTER, 0}};
    for (const ModeCase& c : modes) {
        // Zeroed for each row, so the width of 0 expected from a refused query shows that no size
        // was handed out.
        uint32_t width = 0, height = 0, bits = 0, refresh = 0;
        DdiCmdGetDisplayMode cmd = MakeDxCmd<DdiCmdGetDisplayMode>(DDI_CMD_GET_DISPLAY_MODE);
        cmd.adapter = c.adapter;
        cmd.mode = c.mode;
        cmd.width = DdiAddrOf(&width);
        cmd.height = DdiAddrOf(&height);
        cmd.colorBits = DdiAddrOf(&bits);
        cmd.refreshRate = DdiAddrOf(&refresh);
        EXPECT_EQ(SendDx(0, cmd), c.status);
        EXPECT_EQ(width, c.width);
        if (!c.status) {
            EXPECT_EQ(bits, 24u);
        }
    }
}

TEST_F(DxEnum, MissingLibraryAnswers5) {
    struct MissingCase {
        bool d3d9, create9;
    };
    // The two rows take away d3d9 and create9 in turn; every command below must answer the same in
    // both cases.
    for (const MissingCase c : {MissingCase{false, true}, MissingCase{true, false}}) {
        Dx9Release();
        PlatD3d9FakeMachine machine = DxOneAdapterMachine();
        machine.d3d9 = c.d3d9;
        machine.create9 = c.create9;
        PlatD3d9FakeInstall(machine);
        uint32_t caps = 0, memory = 0;
        EXPECT_EQ(GetAdapter(0, &caps, &memory), DDI_STATUS_NO_API);
        // The command carries no output addresses, so the status has to be answered before any of
        // them is used.
        EXPECT_EQ(SendDx(0, MakeDxCmd<DdiCmdGetDisplayMode>(DDI_CMD_GET_DISPLAY_MODE)), DDI_STATUS_NO_API);
        // Lives for one round only; the context that was given its address is destroyed before the
        // round ends.
        DdiServiceTable services = DxFakeServices();
        DdiCmdCreateContext create = MakeDxCmd<DdiCmdCreateContext>(DDI_CMD_CREATE_CONTEXT);
        create.services = DdiAddrOf(&services);
        EXPECT_EQ(SendDx(3, create), DDI_STATUS_NO_API);
        // The core destroys a context whose creation failed; the reference it counted goes back.
        EXPECT_EQ(SendDx(3, MakeDxCmd<DdiCmd>(DDI_CMD_DESTROY_CONTEXT)), DDI_STATUS_OK);
    }
    // The program's own machine has no library at all.
    Dx9Release();
    // TearDown repeats the release and the uninstall afterwards, so both have to bear a second
    // call.
    PlatD3d9FakeUninstall();
    uint32_t caps = 0, memory = 0;
    EXPECT_EQ(GetAdapter(0, &caps, &memory), DDI_STATUS_NO_API);
    EXPECT_EQ(PlatD3d9System()->GetVersion(), 0u);
}

// A refused query comes first, on this thread. The second runs on another thread and must still
// succeed, which it could not if the first had tied the back end to its caller.
TEST_F(DxEnum, AdapterQueryForAnyIndexLeavesTheBackEndUnbound) {
    Load(DxOneAdapterMachine());
    uint32_t caps = 0, memory = 0;
    EXPECT_EQ(GetAdapter(5, &caps, &memory), DDI_STATUS_NO_ADAPTER);
    uint32_t status = 99;
    std::thread other([&] { status = GetAdapter(0, &caps, &memory); });
    // The lambda writes to locals by reference, so the join has to come before status is read and
    // before they go out of scope.
    other.join();
    EXPECT_EQ(status, DDI_STATUS_OK);
}
