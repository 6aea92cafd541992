// Dx9DrawTest.cpp: draw batches on the stand-in device: one draw call per item in regrouped, pass-by-pass
// order with the counters the core is told; states and constants sent only when they change and sent again
// after a reset; the vertex program's clip positions from the constants it was given; a driver's internal
// error stopping the batch.
#include "Engine/Gr/DdiDrawBatch.h"
#include "Engine/Gr/Dx9/Dx9Shader.h"
#include "Engine/Gr/Dx9/Tests/Dx9TestSupport.h"
#include "Engine/Gr/Tests/DdiBatchWriter.h"
#include "Engine/Gr/Tests/DdiDrawFake.h"
#include "Engine/Gr/Tests/ShaderInterp.h"

#include <cstdio>
#include <set>

namespace {

constexpr uint32_t FVF_XYZ = GR_FVF_POSITION, FVF_XYZ_NORMAL = GR_FVF_POSITION | GR_FVF_NORMAL;
constexpr uint32_t STATIC = DDI_CMD_BATCH_DRAW_STATIC;

std::vector<float> Triangles(unsigned count) {
    std::vector<float> xyz;
    for (unsigned v = 0; v < 3 * count; ++v) xyz.insert(xyz.end(), {(float)(v % 3), (float)(v % 2), 0.5f});
    return xyz;
}

class Dx9Draw : public DxFixture {
protected:
    void SetUp() override {
        DxFixture::SetUp();
        ASSERT_EQ(Update(0x2b8d), DDI_STATUS_OK);
        DrawFakeServices(&IDx9::g_services);
        g_dxCore.described[7] = DxFakeTexture{};
        g_dxCore.described[8] = DxFakeTexture{};
        g_drawCore.textureSets[1] = {7};
        g_drawCore.textureSets[2] = {8};
        g_stageCore.shaders[1] = {{{{StageModulate(0), StageClose(0)}}}};
        g_stageCore.shaders[2] = {{{{StageModulate(0), StageClose(0)}}},
                                  {{{StageModulate(0), StageClose(3)}}}};
        g_stageCore.shaders[3] = {{{{StageModulate(0), StageClose(0)}}}};
        for (uint32_t id = 1; id <= 3; ++id) Validate(id);
        // Triangle counts tell the items apart in the journal: geoset g has g triangles.
        DrawFakeGeoset(1, FVF_XYZ, Triangles(1));
        DrawFakeGeoset(2, FVF_XYZ_NORMAL, Triangles(2));
        DrawFakeGeoset(3, FVF_XYZ, Triangles(3));
        DrawFakeGeoset(4, FVF_XYZ_NORMAL, Triangles(4));
        DrawFakeGeoset(5, FVF_XYZ, Triangles(5));
    }
    void Validate(uint32_t shaderId) {
        DdiCmdId cmd = MakeDxCmd<DdiCmdId>(DDI_CMD_VALIDATE_SHADER);
        cmd.id = shaderId;
        EXPECT_EQ(Run(cmd), DDI_STATUS_OK);
    }
    uint32_t Draw(DdiBatchWriter& writer) {
        PlatD3d9FakeClearJournal();
        return Run(writer.Finish());
    }
    // Per draw call: its triangle count and the depth function then in force.
    static std::string DrawLog() {
        std::string log;
        unsigned zfunc = 4;
        for (const std::string& line : PlatD3d9FakeJournal()) {
            unsigned value = 0, first = 0, count = 0;
            if (sscanf(line.c_str(), "SetRenderState 23 %u", &value) == 1) zfunc = value;
            if (sscanf(line.c_str(), "DrawPrimitive 4 %u %u", &first, &count) == 2)
                log += (log.empty() ? "" : " ") + std::to_string(count) + "/" + std::to_string(zfunc);
        }
        return log;
    }
    // The draw code's render states the journal shows sent, in order, as "state=value".
    static std::string StatesSent() {
        static const std::set<unsigned> drawStates = {7, 14, 23, 28, 60, 139, 161, 168, 195};
        std::string sent;
        for (const std::string& line : PlatD3d9FakeJournal()) {
            unsigned state = 0, value = 0;
            if (sscanf(line.c_str(), "SetRenderState %u %u", &state, &value) == 2 && drawStates.count(state))
                sent += (sent.empty() ? "" : " ") + std::to_string(state) + "=" + std::to_string(value);
        }
        return sent;
    }
};

TEST_F(Dx9Draw, ItemsAreDrawnByFormatThenPassAndCounted) {
    const struct {
        const char* name;
        uint32_t firstShader;
        const char* log;
        uint64_t draws, materials, passes;
    } rows[] = {
        {"one pass: A1 B1 A2 B2 drawn A1 A2 B1 B2", 1, "1/4 3/4 2/4 4/4 5/4", 5, 2, 2},
        {"two passes over the first four, then another shader", 2, "1/4 3/4 2/4 4/4 1/3 3/3 2/3 4/3 5/4", 9,
         2, 3},
    };
    for (const auto& row : rows) {
        g_geometry.counters.clear();
        DdiBatchWriter writer;
        writer.State(row.firstShader).Textures(1).Static(1).Static(2).Static(3).Static(4);
        writer.State(3).Static(5, 1);
        EXPECT_EQ(Draw(writer), DDI_STATUS_OK) << row.name;
        EXPECT_EQ(DrawLog(), row.log) << row.name;
        EXPECT_EQ(g_geometry.counters[GR_COUNTER_DRAW_CALLS], row.draws) << row.name;
        EXPECT_EQ(g_geometry.counters[GR_COUNTER_MATERIALS], row.materials) << row.name;
        EXPECT_EQ(g_geometry.counters[GR_COUNTER_MATERIAL_PASSES], row.passes) << row.name;
        // Nothing stays bound after the batch.
        const std::vector<std::string>& journal = PlatD3d9FakeJournal();
        ASSERT_GE(journal.size(), 3u);
        EXPECT_EQ(journal.back(), "SetVertexShader none") << row.name;
        EXPECT_EQ(PlatD3d9FakeJournalCount("SetStreamSource none"), 1u) << row.name;
    }
}

TEST_F(Dx9Draw, StatesAreSentOnChangeOnly) {
    // First batch after the reset: the colour mask and the texture factor; depth, fog and bias hold their
    // reset values.
    DdiBatchWriter first;
    first.State(1, DRAW_STATE_FACTOR_COLOUR).Textures(1).Draw(STATIC, 1, 0, 0, 0xFF102030);
    EXPECT_EQ(Draw(first), DDI_STATUS_OK);
    EXPECT_EQ(StatesSent(), "168=15 60=" + std::to_string(0xFF102030u));
    EXPECT_GT(PlatD3d9FakeJournalCount("SetVertexShaderConstantF"), 0u);
    // The same batch again: no state and no constant.
    EXPECT_EQ(Draw(first), DDI_STATUS_OK);
    EXPECT_EQ(StatesSent(), "");
    EXPECT_EQ(PlatD3d9FakeJournalCount("SetVertexShaderConstantF"), 0u);
    EXPECT_EQ(PlatD3d9FakeJournalCount("DrawPrimitive 4"), 1u);
    // A biased two-pass state: the second pass gets -1/65535, equal depth; the next item's first pass 0.
    DdiBatchWriter biased;
    biased.State(2, DRAW_STATE_DEPTH_BIAS | DRAW_STATE_FACTOR_ZERO)
        .Textures(1)
        .Static(1)
        .State(1)
        .Static(3, 1);
    EXPECT_EQ(Draw(biased), DDI_STATUS_OK);
    const float bias = -1.0f / 65535.0f;
    uint32_t biasBits;
    memcpy(&biasBits, &bias, 4);
    EXPECT_EQ(StatesSent(), "60=0 23=3 195=" + std::to_string(biasBits) + " 23=4 195=0");
    // A target without depth: always, no writes, even on pass 0; haze off for the item turns fog off only
    // when haze is on in the context.
    m_context->depthDisabled = 1;
    m_context->hazeOn = 1;
    DdiBatchWriter noDepth;
    noDepth.State(1).Textures(1).Static(1, 0, DRAW_ITEM_NO_HAZE).Static(3, 1);
    EXPECT_EQ(Draw(noDepth), DDI_STATUS_OK);
    EXPECT_EQ(StatesSent(), "23=8 14=0 28=1");
}

TEST_F(Dx9Draw, ConstantsGoAgainAfterAReset) {
    DdiBatchWriter writer;
    writer.State(1).Textures(1).Static(1);
    EXPECT_EQ(Draw(writer), DDI_STATUS_OK);
    const unsigned sent = PlatD3d9FakeJournalCount("SetVertexShaderConstantF");
    EXPECT_GT(sent, 0u);
    EXPECT_EQ(Draw(writer), DDI_STATUS_OK);
    EXPECT_EQ(PlatD3d9FakeJournalCount("SetVertexShaderConstantF"), 0u);
    EXPECT_EQ(g_drawCore.cameraLoads, 2u) << "once per batch";
    ASSERT_EQ(Update(0x2b8d), DDI_STATUS_OK);
    ASSERT_EQ(PlatD3d9FakeDevice().resets, 1u);
    EXPECT_EQ(Draw(writer), DDI_STATUS_OK);
    EXPECT_EQ(PlatD3d9FakeJournalCount("SetVertexShaderConstantF"), sent);
    EXPECT_EQ(StatesSent(), "168=15");
}

TEST_F(Dx9Draw, TheVertexProgramMapsVerticesThroughItsConstants) {
    // A bone moving the model by (1, 2, 3), a view moving the world by (0, 0, 5) and a perspective
    // projection.
    const float bone[12] = {1, 0, 0, 1, 0, 1, 0, 2, 0, 0, 1, 3};
    memcpy(g_drawCore.bone, bone, sizeof bone);
    g_drawCore.view[14] = 5;
    const float projection[16] = {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1.01f, 1, 0, 0, -0.101f, 0};
    memcpy(g_drawCore.projection, projection, sizeof projection);
    const std::vector<float> xyz = {0, 0, 0, 1, -1, 0.5f, -2, 4, 1};
    DrawFakeGeoset(6, FVF_XYZ, xyz);
    DdiBatchWriter writer;
    writer.State(1).Textures(1).Static(6);
    ASSERT_EQ(Draw(writer), DDI_STATUS_OK);
    const PlatD3d9FakeDrawInputs inputs = PlatD3d9FakeDraw();
    ASSERT_FALSE(inputs.vertexShader.empty());
    for (unsigned v = 0; v < 3; ++v) {
        ShaderMachine machine = {};
        for (unsigned c = 0; c < 256; ++c) memcpy(machine.constant[c].v, inputs.vertexConstants[c], 16);
        float position[3];
        memcpy(position, inputs.vertices.data() + v * inputs.stride, 12);
        machine.input[0] = {{position[0], position[1], position[2], 1}};
        std::string error;
        ASSERT_TRUE(ShaderInterpRun(inputs.vertexShader.data(), (unsigned)inputs.vertexShader.size(),
                                    &machine, &error))
            << error;
        const float world[3] = {xyz[3 * v] + 1, xyz[3 * v + 1] + 2, xyz[3 * v + 2] + 3 + 5};
        const float expected[4] = {2 * world[0], 3 * world[1], 1.01f * world[2] - 0.101f, world[2]};
        for (unsigned k = 0; k < 4; ++k)
            EXPECT_NEAR(machine.position.v[k], expected[k], 1e-4) << v << "." << k;
    }
}

TEST_F(Dx9Draw, BumpMatricesAreSetPerDrawWhenValid) {
    // A bumped stage with transform 0: the pass asks for the model's bump matrix of that stage.
    GrStageDef bumped = StageModulate(0);
    bumped.texFlags |= GR_TEXFLAG_BUMP;
    bumped.texTransform = 0;
    g_stageCore.shaders[4] = {{{{bumped, StageClose(0)}}}};
    Validate(4);
    const struct {
        const char* name;
        float matrix[4];
        unsigned states, errors;
    } rows[] = {
        {"inside [-1, 1]", {0.5f, -0.25f, 1, -1}, 4, 0},
        {"an entry outside", {0.5f, 2, 0, 0}, 0, 1},
    };
    for (const auto& row : rows) {
        memcpy(g_drawCore.bump, row.matrix, 16);
        GrLogCapture log;
        DdiBatchWriter writer;
        writer.State(4).Textures(1).Static(1);
        EXPECT_EQ(Draw(writer), DDI_STATUS_OK) << row.name;
        unsigned states = 0;
        for (const std::string& line : PlatD3d9FakeJournal()) {
            unsigned stage = 0, state = 0, value = 0;
            if (sscanf(line.c_str(), "SetTextureStageState %u %u %u", &stage, &state, &value) == 3 &&
                stage == 0 && state >= 7 && state <= 10) {
                float got;
                memcpy(&got, &value, 4);
                EXPECT_EQ(got, row.matrix[state - 7]) << row.name;
                ++states;
            }
        }
        EXPECT_EQ(states, row.states) << row.name;
        EXPECT_EQ(log.Count(LOG_ERROR, "Bump matrix"), row.errors) << row.name;
        EXPECT_EQ(PlatD3d9FakeJournalCount("DrawPrimitive 4"), 1u) << row.name << ": drawn all the same";
    }
}

TEST_F(Dx9Draw, ADriverErrorStopsTheBatch) {
    PlatD3d9FakeFail("DrawPrimitive", PLAT_D3DERR_DRIVERINTERNALERROR);
    DdiBatchWriter writer;
    writer.State(1).Textures(1).Static(1).Static(3);
    EXPECT_EQ(Draw(writer), DDI_STATUS_NOT_READY);
    EXPECT_EQ(PlatD3d9FakeJournalCount("DrawPrimitive"), 1u);
    EXPECT_EQ(m_context->resourceFailed, 1u);
    // An empty batch draws nothing and answers 0.
    DdiBatchWriter empty;
    m_context->resourceFailed = 0;
    EXPECT_EQ(Draw(empty), DDI_STATUS_OK);
    EXPECT_EQ(PlatD3d9FakeJournalCount("DrawPrimitive"), 0u);
}

} // namespace
