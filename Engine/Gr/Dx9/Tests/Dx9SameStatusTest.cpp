// Dx9SameStatusTest.cpp: both back ends fed the same commands, before their device or surface exists and
// after: they answer the same statuses except where the two deliberately differ.
#include "Engine/Gr/Dx9/Tests/Dx9TestSupport.h"
#include "Engine/Gr/Gles3/Tests/GlTestSupport.h"

#include <cstring>

namespace {

// Gives the read-back command a valid converter address while leaving the destination untouched;
// the test looks at statuses, not pixels.
void NoConvert(void*, uint32_t, const GrImageDims*, const void*, uint32_t, const GrImageDims*, uint32_t) {}

// One record as words.
struct Row {
    const char* what;
    // The whole command, header included, so its byte count is the number of words times four.
    std::vector<uint32_t> words;
    bool differs = false; // the two back ends answer this command differently by design
    uint32_t dx[2] = {};  // then what Direct3D 9 answers before and with its device
    uint32_t gl = 0;      // and what GL ES 3 answers
};

// T must be trivially copyable and its size a multiple of four: the division would otherwise round
// down and leave the vector shorter than the copied bytes.
template <typename T> std::vector<uint32_t> Words(const T& cmd) {
    std::vector<uint32_t> words(sizeof(T) / 4);
    memcpy(words.data(), &cmd, sizeof(T));
    return words;
}
// Builds a command from its header alone: byte size first, type second, remaining words zero.
// Type(19) gives {8, 19}, which lets the rows send type numbers that have no command struct.
std::vector<uint32_t> Type(uint32_t type, uint32_t bytes = 8) {
    std::vector<uint32_t> words(bytes / 4);
    words[0] = bytes;
    words[1] = type;
    return words;
}

// Builds the commands afresh for each phase. The window variable belongs to the caller because the
// row carries just its address, and the back ends may write there after this function has
// returned.
std::vector<Row> FrameRows(uint64_t* window) {
    DdiCmdClear clear = MakeDxCmd<DdiCmdClear>(DDI_CMD_CLEAR);
    clear.flags = 1 | 2;
    DdiCmdSetViewport viewport = MakeDxCmd<DdiCmdSetViewport>(DDI_CMD_SET_VIEWPORT);
    viewport.x1 = viewport.y1 = 1.0f;
    viewport.applyNow = 1;
    DdiCmdSetRenderTarget target = MakeDxCmd<DdiCmdSetRenderTarget>(DDI_CMD_SET_RENDER_TARGET);
    // Invalid ids for both surfaces select the back buffer, so this row needs no texture.
    target.colourId = target.depthId = DDI_INVALID_ID;
    target.useDepthBuffer = 1;
    DdiCmdReadBackBuffer readBack = MakeDxCmd<DdiCmdReadBackBuffer>(DDI_CMD_READ_BACK_BUFFER);
    readBack.convert = DdiAddrOf((const void*)&NoConvert);
    DdiCmdSetHaze haze = MakeDxCmd<DdiCmdSetHaze>(DDI_CMD_SET_HAZE);
    // Start equals end, an empty haze range, which is a likely place for two back ends to
    // disagree.
    haze.start = haze.end = 10;
    DdiCmdSetHazeHeight height = MakeDxCmd<DdiCmdSetHazeHeight>(DDI_CMD_SET_HAZE_HEIGHT);
    height.max = 5;
    DdiCmdSetLight light = MakeDxCmd<DdiCmdSetLight>(DDI_CMD_SET_LIGHT);
    light.slot = 31;
    light.farDist = 100;
    DdiCmdSetCursor cursor = MakeDxCmd<DdiCmdSetCursor>(DDI_CMD_SET_CURSOR);
    cursor.textureId = DDI_INVALID_ID;
    DdiCmdRelease release = MakeDxCmd<DdiCmdRelease>(DDI_CMD_RELEASE);
    release.objectType = DDI_TEXTURE;
    // The fixture makes no texture 5. The release here and the rectangle update below both name
    // it, to compare how the back ends answer for an object they do not know.
    release.id = 5;
    DdiCmdUpdateTextureRect rect = MakeDxCmd<DdiCmdUpdateTextureRect>(DDI_CMD_UPDATE_TEXTURE_RECT);
    rect.textureId = 5;
    rect.x1 = rect.y1 = 4;
    DdiCmdGetWindow getWindow = MakeDxCmd<DdiCmdGetWindow>(DDI_CMD_GET_WINDOW);
    getWindow.window = DdiAddrOf(window);
    DdiCmdId copy = MakeDxCmd<DdiCmdId>(DDI_CMD_COPY_BACK_BUFFER);
    copy.id = 3;
    DdiCmdValue disable = MakeDxCmd<DdiCmdValue>(DDI_CMD_DISABLE_CAPS);
    disable.value = 0x8000;
    uint32_t width = 0;
    DdiCmdGetDisplayMode mode = MakeDxCmd<DdiCmdGetDisplayMode>(DDI_CMD_GET_DISPLAY_MODE);
    mode.width = DdiAddrOf(&width);
    mode.mode = 0xFFFFFFFF; // past every list: both back ends list the adapter's modes
    // Rows go out in this order to the same two contexts, so whatever one changes is in force for
    // those after it, on both sides alike. Moving a row, such as the re-creation, can change what
    // later rows answer.
    return {
        {"clear", Words(clear)},
        {"viewport applied now", Words(viewport)},
        {"back buffer as target", Words(target)},
        {"read-back", Words(readBack)},
        {"haze", Words(haze)},
        {"height haze", Words(height)},
        {"light", Words(light)},
        {"no cursor", Words(cursor)},
        {"release of a texture", Words(release)},
        {"window", Words(getWindow)},
        {"overlay graph", Type(DDI_CMD_UPDATE_PERF_GRAPH, sizeof(DdiCmdUpdatePerfGraph))},
        {"touch textures", Type(DDI_CMD_TOUCH_TEXTURES, sizeof(DdiCmdTouchTextures))},
        {"update of a texture not made", Words(rect)},
        {"no command 19", Type(19)},
        {"no command 31", Type(31)},
        {"beyond the types", Type(40)},
        {"batch state outside a batch", Type(DDI_CMD_BATCH_SET_STATE, sizeof(DdiCmdBatchSetState))},
        {"re-create", Type(DDI_CMD_RECREATE_DEVICE)},
        {"present", Type(DDI_CMD_PRESENT, sizeof(DdiCmdValue))},
        {"copy of the back buffer into a texture that is no render target", Words(copy)},
        {"capabilities disabled",
         Words(disable),
         true,
         {DDI_STATUS_OK, DDI_STATUS_OK},
         DDI_STATUS_UNKNOWN_COMMAND},
        {"a display mode past the list", Words(mode)},
    };
}

// Creates the contexts but sends no device update, so that the first comparison can run without a
// device; the test itself sends the update between its two comparisons.
class BothBackEnds : public ::testing::Test {
protected:
    static constexpr uint32_t CONTEXT = 1;
    void SetUp() override {
        PlatD3d9FakeInstall(DxOneAdapterMachine());
        g_dxCore = DxFakeCore{};
        g_dxCore.metrics = {{10, 640}, {11, 480}, {6, 0}, {7, 0}};
        g_core = FakeCore{};
        // Equal metrics on both sides keep the settings from being a cause of different statuses.
        g_core.metrics = {{10, 640}, {11, 480}, {6, 0}, {7, 0}};
        m_dxServices = DxFakeServices();
        m_glServices = FakeServices();
        // Both back ends learn a texture from the same core (a copy names one).
        m_glServices.textureGetDesc = m_dxServices.textureGetDesc;
        m_glServices.textureGetType = m_dxServices.textureGetType;
        m_glServices.textureGetFormat = m_dxServices.textureGetFormat;
        m_glServices.textureBlt = m_dxServices.textureBlt;
        m_glServices.textureCubeBlt = m_dxServices.textureCubeBlt;
        m_glServices.textureReleaseBits = m_dxServices.textureReleaseBits;
        m_glServices.idMarkCreated = m_dxServices.idMarkCreated;
        // The one command is sent twice with the service table swapped in between, so each context
        // is tied to its own core.
        DdiCmdCreateContext create = MakeDxCmd<DdiCmdCreateContext>(DDI_CMD_CREATE_CONTEXT);
        create.services = DdiAddrOf(&m_dxServices);
        ASSERT_EQ(SendDx(CONTEXT, create), DDI_STATUS_OK);
        create.services = DdiAddrOf(&m_glServices);
        ASSERT_EQ(SendCmd(CONTEXT, create), DDI_STATUS_OK);
    }
    void TearDown() override {
        EXPECT_EQ(SendDx(CONTEXT, MakeDxCmd<DdiCmd>(DDI_CMD_DESTROY_CONTEXT)), 0u);
        EXPECT_EQ(SendCmd(CONTEXT, MakeDxCmd<DdiCmd>(DDI_CMD_DESTROY_CONTEXT)), 0u);
        PlatD3d9FakeUninstall();
    }
    // withDevice is the index into Row::dx and must be 0 or 1. It matters just for rows marked as
    // differing.
    void Compare(const char* phase, unsigned withDevice) {
        // Lives until the loop ends, since the window row stores its address.
        uint64_t window = 0;
        for (const Row& row : FrameRows(&window)) {
            // Names the phase and the row in a failure message, as one loop serves them all.
            SCOPED_TRACE(std::string(phase) + ": " + row.what);
            const uint32_t bytes = (uint32_t)(row.words.size() * 4);
            // The entry points are called directly, not through the typed send helpers, because a
            // row is raw words with a run-time size. Both receive the same buffer.
            const uint32_t dx = DdiDx9Entry(CONTEXT, bytes, row.words.data());
            const uint32_t gl = DdiGlEntry(CONTEXT, bytes, row.words.data());
            if (row.differs) {
                // Where a difference is intended, both statuses are pinned. Disabling capabilities
                // must give OK on Direct3D 9 in either phase and an unknown command on GL.
                EXPECT_EQ(dx, row.dx[withDevice]);
                EXPECT_EQ(gl, row.gl);
            } else {
                // Just equality is required here: the row does not say which status is right, so
                // both back ends failing alike passes.
                EXPECT_EQ(dx, gl);
            }
        }
    }
    DdiServiceTable m_dxServices, m_glServices;
};

} // namespace

// The second comparison reuses the contexts of the first, so commands sent before the device
// existed may still have an effect when the device is made.
TEST_F(BothBackEnds, AnswerTheSameStatusesBeforeAndAfterTheirDevice) {
    Compare("before the device", 0);
    DdiCmdValue update = MakeDxCmd<DdiCmdValue>(DDI_CMD_UPDATE_DEVICE);
    update.value = 0x2b8d;
    ASSERT_EQ(SendDx(CONTEXT, update), DDI_STATUS_OK);
    ASSERT_EQ(SendCmd(CONTEXT, update), DDI_STATUS_OK);
    Compare("with the device", 1);
}

TEST(BackEndSelection, WithoutDirect3D9TheDeviceChoosesGles3) {
    PlatD3d9FakeUninstall(); // the program's machine
    uint32_t flags = 0;
    DdiCmdGetAdapter cmd = MakeDxCmd<DdiCmdGetAdapter>(DDI_CMD_GET_ADAPTER);
    cmd.flags = DdiAddrOf(&flags);
    // The direct call shows why the selection below falls through: the Direct3D 9 back end reports
    // that its API is missing.
    EXPECT_EQ(GrDeviceCallDdi(GR_INTERFACE_DX9, 0, sizeof(cmd), &cmd), DDI_STATUS_NO_API);
    // The choice is remembered between calls. It is dropped here so that the next selection really
    // probes the machine.
    GrDeviceForgetInterface();
    EXPECT_EQ(GrDeviceSelectInterface(), (unsigned)GR_INTERFACE_GLES3);
    // Without this the GLES 3 choice would still stand when the scripted machine is installed
    // below.
    GrDeviceForgetInterface();

    // With a scripted machine that has an adapter, Direct3D 9 comes first.
    PlatD3d9FakeInstall(DxOneAdapterMachine());
    EXPECT_EQ(GrDeviceSelectInterface(), (unsigned)GR_INTERFACE_DX9);
    GrDeviceForgetInterface();
    // Direct3D 9 is let go while the fake is still installed, since the selection above may have
    // opened it there.
    IDx9::Dx9Release();
    PlatD3d9FakeUninstall();
}
