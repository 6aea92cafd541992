// Dx9DevTest.cpp: the device of a context on the stand-in: creation by the first update, loss and recovery,
// resets that fail, the settings a reset takes from the metrics, the full-screen toggle's fall-backs, and
// commands sent to a context that has no device.
#include "Base/Os/Win32/Input/OsInputLocal.h"
#include "Engine/Gr/Dx9/Tests/Dx9TestSupport.h"

using namespace IDx9;

namespace {

// Application messages of type waiting in the input queue (the queue is read empty).
unsigned AppMessages(uint32_t type) {
    unsigned count = 0;
    OsMsg msg = {};
    while (OsInputReadMsg(&msg)) {
        count += msg.type == type;
        msg = {};
    }
    return count;
}

class DxDevice : public DxFixture {};

} // namespace

TEST_F(DxDevice, FirstResetUpdateCreatesTheDevice) {
    EXPECT_FALSE(PlatD3d9FakeDevice().exists);
    EXPECT_EQ(Update(0x10), DDI_STATUS_OK); // no reset bit: still no device
    EXPECT_FALSE(PlatD3d9FakeDevice().exists);
    ASSERT_EQ(Update(0x2b8d), DDI_STATUS_OK);
    const PlatD3d9FakeDeviceState device = PlatD3d9FakeDevice();
    ASSERT_TRUE(device.exists);
    EXPECT_EQ(device.params.backBufferWidth, 800u);
    EXPECT_EQ(device.params.backBufferHeight, 600u);
    EXPECT_EQ(device.params.autoDepthStencilFormat, (uint32_t)PLAT_D3DFMT_D24S8);
    EXPECT_EQ(device.behaviour, PLAT_D3DCREATE_HARDWARE_VERTEXPROCESSING | PLAT_D3DCREATE_PUREDEVICE);
    EXPECT_EQ(device.renderStates[PLAT_D3DRS_NORMALIZENORMALS], 1u);
    EXPECT_EQ(device.liveDefaultObjects, 2u); // the two scratch surfaces
    EXPECT_EQ(g_dxCore.metrics[25], 256 << 20);
    EXPECT_EQ(g_dxCore.metrics[17], 0x0600);
    EXPECT_EQ(g_dxCore.resets, 0u); // a creation is not announced as a reset
}

TEST_F(DxDevice, LostDeviceIsResetByTheNextClear) {
    ASSERT_EQ(Update(0x2b8d), DDI_STATUS_OK);
    OsInputReset();
    // A target larger than the back buffer: its surface and the shared depth surface live in the default
    // pool.
    g_dxCore.textures[7] = {1024, 1024};
    ASSERT_EQ(SetTarget(7, DDI_INVALID_ID, 1), DDI_STATUS_OK);
    ASSERT_EQ(SetTarget(DDI_INVALID_ID, DDI_INVALID_ID, 1), DDI_STATUS_OK);
    ASSERT_EQ(Clear(1), DDI_STATUS_OK);
    // scratch 2, the target texture and its surface, shared depth, references 2
    EXPECT_EQ(PlatD3d9FakeDevice().liveDefaultObjects, 7u);
    PlatD3d9FakeFail("Present", PLAT_D3DERR_DEVICELOST);
    EXPECT_EQ(Present(), DDI_STATUS_OK); // the loss is reported by later commands
    EXPECT_EQ(m_context->devLost, 1u);
    EXPECT_EQ(SetTarget(DDI_INVALID_ID, DDI_INVALID_ID, 1), DDI_STATUS_DEVICE_LOST);
    DdiCmdSetViewport viewport = MakeDxCmd<DdiCmdSetViewport>(DDI_CMD_SET_VIEWPORT);
    viewport.x1 = viewport.y1 = 0.5f;
    viewport.applyNow = 1;
    EXPECT_EQ(Run(viewport), DDI_STATUS_OK); // stored, not applied
    EXPECT_EQ(m_context->viewport[2], 0.5f);

    PlatD3d9FakeClearJournal();
    EXPECT_EQ(Clear(1), DDI_STATUS_OK);
    const PlatD3d9FakeDeviceState device = PlatD3d9FakeDevice();
    EXPECT_EQ(device.resets, 1u);
    EXPECT_FALSE(device.lost);
    EXPECT_EQ(PlatD3d9FakeJournalCount("Reset refused"), 0u); // every default-pool object was given back
    EXPECT_EQ(m_context->devLost, 0u);
    EXPECT_EQ(g_dxCore.resets, 1u);
    EXPECT_EQ(AppMessages(OS_MSG_APP1), 1u);
    EXPECT_EQ(device.viewport.width, 400u); // the stored viewport applied after the reset
}

TEST_F(DxDevice, ResetFailingForBothDepthFormatsAnswers1) {
    ASSERT_EQ(Update(0x2b8d), DDI_STATUS_OK);
    PlatD3d9FakeFail("Reset", PLAT_D3DERR_DEVICELOST, 2);
    EXPECT_EQ(Update(0x2b8d), 1u);
    EXPECT_EQ(PlatD3d9FakeJournalCount("Reset attempt windowed 1 refresh 0 depth 75"), 1u);
    EXPECT_EQ(PlatD3d9FakeJournalCount("Reset attempt windowed 1 refresh 0 depth 80"), 1u);
    EXPECT_EQ(m_context->devLost, 1u);
    EXPECT_EQ(Clear(1), DDI_STATUS_OK); // the scene opening recovers
    EXPECT_EQ(m_context->devLost, 0u);

    // The restoring bit alone resets too; a failure is tried again by the next scene opening.
    PlatD3d9FakeFail("Reset", PLAT_D3DERR_DEVICELOST, 2);
    EXPECT_EQ(Update(0x80), 1u);
    PlatD3d9FakeFail("Reset", PLAT_D3DERR_DEVICELOST, 2);
    EXPECT_EQ(Clear(1), DDI_STATUS_DEVICE_LOST);
    PlatD3d9FakeFail("Reset", PLAT_D3DERR_DEVICELOST, 2);
    DdiCmdClear clear = MakeDxCmd<DdiCmdClear>(DDI_CMD_CLEAR);
    clear.flags = 1;
    EXPECT_EQ(SendDx(CONTEXT, clear), DDI_STATUS_OK); // a frame drawn while lost reports success
    EXPECT_EQ(m_context->devLost, 1u);
    EXPECT_EQ(Clear(1), DDI_STATUS_OK);
    EXPECT_EQ(PlatD3d9FakeDevice().resets, 2u);
}

TEST_F(DxDevice, CommandsWithoutADeviceAnswer4AndLogOnce) {
    GrLogCapture log;
    DdiCmdSetViewport viewport = MakeDxCmd<DdiCmdSetViewport>(DDI_CMD_SET_VIEWPORT);
    viewport.applyNow = 1;
    DdiCmdSetClipPlanes planes = MakeDxCmd<DdiCmdSetClipPlanes>(DDI_CMD_SET_CLIP_PLANES);
    EXPECT_EQ(Clear(1), DDI_STATUS_NO_ADAPTER);
    EXPECT_EQ(Present(), DDI_STATUS_NO_ADAPTER);
    EXPECT_EQ(Run(viewport), DDI_STATUS_NO_ADAPTER);
    EXPECT_EQ(Run(planes), DDI_STATUS_NO_ADAPTER);
    EXPECT_EQ(SetTarget(DDI_INVALID_ID, DDI_INVALID_ID, 1), DDI_STATUS_NO_ADAPTER);
    EXPECT_EQ(Run(MakeDxCmd<DdiCmd>(DDI_CMD_RECREATE_DEVICE)), DDI_STATUS_NO_ADAPTER);
    EXPECT_EQ(Run(MakeDxCmd<DdiCmdReadBackBuffer>(DDI_CMD_READ_BACK_BUFFER)), DDI_STATUS_NO_ADAPTER);
    EXPECT_EQ(log.Count(LOG_ERROR, "has no device"), 1u);

    // A creation that fails for every depth format and behaviour leaves the context lost without a device.
    PlatD3d9FakeFail("CreateDevice", PLAT_E_OUTOFMEMORY, 6);
    EXPECT_EQ(Update(0x2b8d), 1u);
    EXPECT_FALSE(PlatD3d9FakeDevice().exists);
    EXPECT_EQ(Present(), DDI_STATUS_NO_ADAPTER);
    EXPECT_EQ(Clear(1), DDI_STATUS_OK); // the scene opening creates it now
    EXPECT_TRUE(PlatD3d9FakeDevice().exists);
}

TEST_F(DxDevice, SettingsOfTheReset) {
    struct Case {
        const char* what;
        std::map<uint32_t, int32_t> metrics;
        uint32_t interval, samples, minFrameMs;
    };
    const Case cases[] = {
        {"vertical sync unset", {}, PLAT_D3DPRESENT_INTERVAL_DEFAULT, 0, 0},
        {"vertical sync 0", {{15, 0}}, PLAT_D3DPRESENT_INTERVAL_IMMEDIATE, 0, 0},
        {"vertical sync 1", {{15, 1}}, PLAT_D3DPRESENT_INTERVAL_ONE, 0, 0},
        {"4 samples at level 3, cap of 60", {{5, 3}, {3, 60}}, 0, 4, 16},
        {"level 4 is 8 samples, cap 0", {{5, 4}, {3, 0}}, 0, 8, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        for (const auto& [metric, value] : c.metrics) g_dxCore.metrics[metric] = value;
        ASSERT_EQ(Update(0x2b8d | 0x10), DDI_STATUS_OK);
        const PlatD3d9FakeDeviceState device = PlatD3d9FakeDevice();
        EXPECT_EQ(device.params.presentationInterval, c.interval);
        EXPECT_EQ(device.params.multiSampleType, c.samples);
        EXPECT_EQ(m_context->minFrameMs, c.minFrameMs);
        for (const auto& [metric, value] : c.metrics) g_dxCore.metrics.erase(metric);
    }
}

struct AdapterCase {
    const char* what;
    uint64_t driver;
    bool d24s8;
    uint32_t depth, samples;
    bool triedD24S8, stencilBit;
};
const AdapterCase s_adapterCases[] = {
    {"ordinary", PlatD3d9FakeDriver(7, 0, 0, 0), true, PLAT_D3DFMT_D24S8, 4, true, true},
    {"no D24S8", PlatD3d9FakeDriver(7, 0, 0, 0), false, PLAT_D3DFMT_D16, 4, true, false},
    {"compat 0x4000: windowed D16 only", PlatD3d9FakeDriver(5, 0, 0, 0), true, PLAT_D3DFMT_D16, 4, false,
     false},
    {"compat 0x200: no multisampling", PlatD3d9FakeDriver(6, 14, 10, 5670), true, PLAT_D3DFMT_D24S8, 0, true,
     true},
};

TEST_F(DxDevice, DepthFormatsStencilAndSamplesByAdapter) {
    for (const AdapterCase& c : s_adapterCases) {
        SCOPED_TRACE(c.what);
        PlatD3d9FakeMachine machine;
        machine.adapters.push_back(PlatD3d9FakeHalAdapter(0x10DE, 0x0600, c.driver));
        machine.adapters[0].d24s8 = c.d24s8;
        TearDown();
        Start(machine);
        g_dxCore.metrics[5] = 3;
        ASSERT_EQ(Update(0x2b8d), DDI_STATUS_OK);
        const PlatD3d9FakeDeviceState device = PlatD3d9FakeDevice();
        EXPECT_EQ(device.params.autoDepthStencilFormat, c.depth);
        EXPECT_EQ(device.params.multiSampleType, c.samples);
        bool tried = false;
        for (const std::string& line : PlatD3d9FakeJournal())
            tried |= line.find("depth 75") != std::string::npos;
        EXPECT_EQ(tried, c.triedD24S8);
        EXPECT_EQ((g_dxCore.metrics[19] & 0x800000) != 0, c.stencilBit);
    }
}

TEST_F(DxDevice, FullScreenFallsBackToAnyRefreshThenWindowed) {
    ASSERT_EQ(Update(0x2b8d), DDI_STATUS_OK);
    g_dxCore.metrics[8] = 75;
    PlatD3d9FakeClearJournal();
    PlatD3d9FakeFail("Reset", PLAT_D3DERR_INVALIDCALL, 4); // both depth formats, twice
    const GrWindowEvent event = {GR_WINDOW_EVENT_MAXIMIZE, 0, 0, m_context->devWindow};
    IDxDeviceWindowEvent(&event, m_context);
    EXPECT_EQ(PlatD3d9FakeJournalCount("Reset attempt windowed 0 refresh 75"), 2u);
    EXPECT_EQ(PlatD3d9FakeJournalCount("Reset attempt windowed 0 refresh 0"), 2u);
    EXPECT_EQ(PlatD3d9FakeJournalCount("Reset attempt windowed 1"), 1u);
    EXPECT_EQ(g_dxCore.mode, 2u);
    EXPECT_EQ(g_dxCore.metrics[8], 75);
    EXPECT_TRUE(PlatD3d9FakeDevice().params.windowed);
    EXPECT_EQ(m_context->devLost, 0u);
}

TEST_F(DxDevice, DisableCapsAndGetCaps) {
    DdiCmdValue disable = MakeDxCmd<DdiCmdValue>(DDI_CMD_DISABLE_CAPS);
    disable.value = 0x2000000;
    EXPECT_EQ(Run(disable), DDI_STATUS_OK);
    EXPECT_EQ(m_context->info.caps & 0x3000000, 0u);
    EXPECT_EQ(g_dxCore.metrics[19] & 0x3000000, 0);

    struct {
        uint32_t bytes, type;
        DdiAddr flag;
        uint32_t chars;
        DdiAddr buffer;
    } caps = {28, DDI_CMD_GET_CAPS, {}, 4, {}};
    uint32_t flag = 7;
    wchar name[4] = {};
    caps.flag = DdiAddrOf(&flag);
    caps.buffer = DdiAddrOf(name);
    EXPECT_EQ(Run((const DdiCmd&)caps), DDI_STATUS_OK);
    EXPECT_EQ(flag, 1u);
    EXPECT_EQ(std::u16string(name), u"NVI"); // cut to the buffer, terminated
}
