// Dx9SameDrawTest.cpp: both back ends given the same draw batches draw the same items in the same order
// with the same blending, depth, colour writes and culling (the stand-in's journal replayed for Direct3D 9,
// glGet at each draw call on Mesa), and count the same draws, materials and passes.
#include "Engine/Gr/DdiDrawBatch.h"
#include "Engine/Gr/Dx9/Tests/Dx9TestSupport.h"
#include "Engine/Gr/Gles3/Tests/GlTestSupport.h"
#include "Engine/Gr/Tests/DdiBatchWriter.h"
#include "Engine/Gr/Tests/DdiDrawFake.h"

#include <cstdio>
#include <map>

namespace {

constexpr uint32_t P = GR_FVF_POSITION, PN = GR_FVF_POSITION | GR_FVF_NORMAL;
constexpr uint32_t ABGR = 24;

std::string BlendName(uint32_t d3d) {
    static const char* const names[] = {"?",           "zero",     "one",        "srccolor",
                                        "invsrccolor", "srcalpha", "invsrcalpha"};
    return d3d < std::size(names) ? names[d3d] : "other";
}
std::string BlendNameGl(GLint gl) {
    const std::map<GLint, const char*> names = {
        {GL_ZERO, "zero"},          {GL_ONE, "one"},
        {GL_SRC_COLOR, "srccolor"}, {GL_ONE_MINUS_SRC_COLOR, "invsrccolor"},
        {GL_SRC_ALPHA, "srcalpha"}, {GL_ONE_MINUS_SRC_ALPHA, "invsrcalpha"}};
    auto it = names.find(gl);
    return it == names.end() ? "other" : it->second;
}

// One draw: its triangles and the state it drew with.
std::string Entry(unsigned triangles, const std::string& blend, const char* func, bool write, bool test,
                  unsigned mask, const char* cull) {
    char text[160];
    snprintf(text, sizeof text, "%u tris, blend %s, depth %s%s%s, mask %u, cull %s", triangles, blend.c_str(),
             func, write ? " write" : "", test ? " test" : "", mask, cull);
    return text;
}

// The draws GL was asked for, with its state read at each.
std::vector<std::string> s_glLog;
decltype(GlApi::glDrawArrays) s_drawArrays;
GLint GlGet(GLenum name) {
    GLint value = 0;
    g_glApi.glGetIntegerv(name, &value);
    return value;
}
void RecordDrawArrays(GLenum mode, GLint first, GLsizei count) {
    const GLint func = GlGet(GL_DEPTH_FUNC);
    GLint mask[4] = {};
    g_glApi.glGetIntegerv(GL_COLOR_WRITEMASK, mask);
    const std::string blend =
        GlGet(GL_BLEND) ? BlendNameGl(GlGet(GL_BLEND_SRC_RGB)) + "/" + BlendNameGl(GlGet(GL_BLEND_DST_RGB))
                        : "off";
    const char* cull = !GlGet(GL_CULL_FACE) ? "none" : GlGet(GL_CULL_FACE_MODE) == GL_BACK ? "back" : "front";
    s_glLog.push_back(Entry((unsigned)count / 3, blend,
                            func == GL_LEQUAL   ? "lequal"
                            : func == GL_EQUAL  ? "equal"
                            : func == GL_ALWAYS ? "always"
                                                : "other",
                            GlGet(GL_DEPTH_WRITEMASK), GlGet(GL_DEPTH_TEST),
                            (unsigned)(mask[0] | mask[1] << 1 | mask[2] << 2 | mask[3] << 3), cull));
    s_drawArrays(mode, first, count);
}

class BothDraws : public ::testing::Test {
protected:
    static constexpr uint32_t CONTEXT = 1;
    void SetUp() override {
        PlatD3d9FakeInstall(DxOneAdapterMachine());
        g_dxCore = DxFakeCore{};
        g_dxCore.metrics = {{10, 640}, {11, 480}, {6, 0}, {7, 0}};
        g_core = FakeCore{};
        g_core.metrics = {{10, 640}, {11, 480}, {6, 0}, {7, 0}};
        m_dxServices = DxFakeServices();
        m_glServices = FakeServices();
        DdiCmdCreateContext create = MakeDxCmd<DdiCmdCreateContext>(DDI_CMD_CREATE_CONTEXT);
        create.services = DdiAddrOf(&m_dxServices);
        ASSERT_EQ(SendDx(CONTEXT, create), DDI_STATUS_OK);
        create.services = DdiAddrOf(&m_glServices);
        ASSERT_EQ(SendCmd(CONTEXT, create), DDI_STATUS_OK);
        DdiCmdValue update = MakeDxCmd<DdiCmdValue>(DDI_CMD_UPDATE_DEVICE);
        update.value = 0x2b8d;
        ASSERT_EQ(SendDx(CONTEXT, update), DDI_STATUS_OK);
        ASSERT_EQ(SendCmd(CONTEXT, update), DDI_STATUS_OK);
        // The draw slots of both tables: the same fakes; textures as each back end's tests describe them.
        DdiServiceTable& dx = IDx9::g_services;
        DdiServiceTable& gl = IGles3::g_services;
        DrawFakeServices(&dx);
        const DdiServiceTable draw = dx;
        gl.geosetGetIndices = draw.geosetGetIndices;
        gl.geosetGetVertices = draw.geosetGetVertices;
        gl.fvfConvert = draw.fvfConvert;
        gl.fvfTransformPositions = draw.fvfTransformPositions;
        gl.idMarkCreated = draw.idMarkCreated;
        gl.perfAddCounter = draw.perfAddCounter;
        gl.shaderGetPass = draw.shaderGetPass;
        gl.materialGetTextures = draw.materialGetTextures;
        gl.deviceGetConstants = draw.deviceGetConstants;
        gl.cameraGetView = draw.cameraGetView;
        gl.matConstGetName = draw.matConstGetName;
        gl.matConstGetId = draw.matConstGetId;
        gl.shaderIsBinary = draw.shaderIsBinary;
        gl.textureGetDesc = [](uint32_t, GrImageDims* dims, uint32_t* levels, uint32_t* flags) {
            *dims = {4, 4};
            *levels = 1;
            *flags = 0;
        };
        gl.textureGetType = [](uint32_t) -> uint32_t { return DDI_TEXTURE_2D; };
        gl.textureGetFormat = [](uint32_t, uint32_t attempt, uint32_t* format, uint32_t* bits) -> uint32_t {
            *format = attempt ? GR_FORMATS : ABGR;
            *bits = 32;
            return attempt == 0;
        };
        gl.textureBlt = [](uint32_t, void*, uint32_t, uint32_t, uint32_t) {};
        gl.textureReleaseBits = [](uint32_t) {};
        g_dxCore.described[7] = DxFakeTexture{};
        g_drawCore.textureSets[1] = {7};
        m_dx = IDx9::IDxDdiGetContext(CONTEXT);
        m_gl = IGles3::IGlDdiGetContext(CONTEXT);
        s_drawArrays = g_glApi.glDrawArrays;
        m_api = g_glApi;
        g_glApi.glDrawArrays = RecordDrawArrays;
    }
    void TearDown() override {
        g_glApi = m_api;
        EXPECT_EQ(SendDx(CONTEXT, MakeDxCmd<DdiCmd>(DDI_CMD_DESTROY_CONTEXT)), 0u);
        EXPECT_EQ(SendCmd(CONTEXT, MakeDxCmd<DdiCmd>(DDI_CMD_DESTROY_CONTEXT)), 0u);
        PlatD3d9FakeUninstall();
    }
    void Validate(uint32_t shaderId) {
        DdiCmdId validate = MakeDxCmd<DdiCmdId>(DDI_CMD_VALIDATE_SHADER);
        validate.id = shaderId;
        EXPECT_EQ(SendDx(CONTEXT, validate), SendCmd(CONTEXT, validate)) << shaderId;
    }
    // The Direct3D 9 draws of the journal since the last call, the states replayed from the reset's.
    std::vector<std::string> DxLog() {
        std::vector<std::string> log;
        for (const std::string& line : PlatD3d9FakeJournal()) {
            unsigned state = 0, value = 0, first = 0, count = 0;
            if (sscanf(line.c_str(), "SetRenderState %u %u", &state, &value) == 2) m_states[state] = value;
            if (sscanf(line.c_str(), "DrawPrimitive 4 %u %u", &first, &count) != 2) continue;
            const std::string blend =
                m_states[27] ? BlendName(m_states[19]) + "/" + BlendName(m_states[20]) : "off";
            const uint32_t func = m_states[23], cull = m_states[22];
            log.push_back(Entry(count, blend,
                                func == 4   ? "lequal"
                                : func == 3 ? "equal"
                                : func == 8 ? "always"
                                            : "other",
                                m_states[14], m_states[7], m_states[168],
                                cull == 1   ? "none"
                                : cull == 2 ? "back"
                                            : "front"));
        }
        PlatD3d9FakeClearJournal();
        return log;
    }
    // Sends the same batch to both back ends; the counters each added.
    void Send(DdiBatchWriter& writer, std::map<uint32_t, uint64_t>* dxCounters,
              std::map<uint32_t, uint64_t>* glCounters) {
        const DdiCmdDrawBatch& batch = writer.Finish();
        g_geometry.counters.clear();
        EXPECT_EQ(DdiDx9Entry(CONTEXT, writer.Bytes(), &batch), DDI_STATUS_OK);
        *dxCounters = g_geometry.counters;
        g_geometry.counters.clear();
        EXPECT_EQ(DdiGlEntry(CONTEXT, writer.Bytes(), &batch), DDI_STATUS_OK);
        *glCounters = g_geometry.counters;
    }
    // The reset's states as the Direct3D 9 device holds them.
    std::map<uint32_t, uint32_t> m_states = {{7, 1},  {14, 1}, {19, 2}, {20, 1},
                                             {22, 3}, {23, 4}, {27, 0}, {168, 15}};
    DdiServiceTable m_dxServices, m_glServices;
    IDx9::CContext* m_dx = nullptr;
    IGles3::CContext* m_gl = nullptr;
    GlApi m_api;
};

TEST_F(BothDraws, TheSameBatchesGiveTheSameDrawLog) {
    GrStageDef lit = StageModulate(0);
    lit.texFlags |= 0x60;
    g_stageCore.shaders[1] = {{{{StageModulate(0), StageClose(0)}}}};
    g_stageCore.shaders[2] = {{{{StageModulate(0), StageClose(0)}}}, {{{StageModulate(0), StageClose(3)}}}};
    g_stageCore.shaders[3] = {{{{lit, StageClose(7)}}}};
    for (uint32_t id = 1; id <= 3; ++id) Validate(id);
    for (uint32_t g = 1; g <= 6; ++g) {
        std::vector<float> xyz;
        for (unsigned v = 0; v < 3 * g; ++v) xyz.insert(xyz.end(), {(float)(v % 3), (float)(v % 2), 0.5f});
        DrawFakeGeoset(g, g % 2 ? P : PN, xyz);
    }
    DdiCmdSetLight light = MakeDxCmd<DdiCmdSetLight>(DDI_CMD_SET_LIGHT);
    light.slot = 2;
    light.vector[2] = 1;
    light.diffuse[0] = light.ambient[1] = 0.5f;
    light.farDist = 1;
    EXPECT_EQ(SendDx(CONTEXT, light), SendCmd(CONTEXT, light));
    PlatD3d9FakeClearJournal();
    DdiBatchWriter writer;
    // Two formats under a two-pass shader, a lit item, an item of its own depth rule in the next group, and
    // one of a target's worth of no-writes.
    writer.State(2, DRAW_STATE_DEPTH_BIAS).Textures(1).Static(1).Static(2).Static(3).Static(4);
    writer.State(3, DRAW_STATE_LIT).Draw(DDI_CMD_BATCH_DRAW_STATIC, 6, 1, 0, 0xFFFFFFFF, 1u << 2);
    writer.State(1, DRAW_STATE_NO_DEPTH_WRITE).Static(5, 2, DRAW_ITEM_DEPTH_EQUAL);
    std::map<uint32_t, uint64_t> dxCounters, glCounters;
    s_glLog.clear();
    Send(writer, &dxCounters, &glCounters);
    const std::vector<std::string> dxLog = DxLog();
    EXPECT_EQ(dxLog, s_glLog);
    ASSERT_EQ(dxLog.size(), 10u);
    EXPECT_EQ(dxLog[0].substr(0, 6), "1 tris");
    EXPECT_EQ(dxLog[1].substr(0, 6), "3 tris");
    EXPECT_EQ(dxLog[4].substr(0, 6), "1 tris");
    EXPECT_NE(dxLog[4].find("equal"), std::string::npos);
    for (uint32_t counter : {GR_COUNTER_DRAW_CALLS, GR_COUNTER_MATERIALS, GR_COUNTER_MATERIAL_PASSES})
        EXPECT_EQ(dxCounters[counter], glCounters[counter]) << counter;
    EXPECT_EQ(dxCounters[GR_COUNTER_DRAW_CALLS], 10u);
    // The same batch again leaves the same log on both.
    s_glLog.clear();
    Send(writer, &dxCounters, &glCounters);
    EXPECT_EQ(DxLog(), s_glLog);
}

} // namespace
