// Dx9ShaderTest.cpp: shader objects on the stand-in: stage shaders made on first use, passes replayed through
// the state caches, the retry with one record fewer, validation, release, haze colours and the plain state.
#include "Engine/Gr/Dx9/Dx9Shader.h"
#include "Engine/Gr/Dx9/Tests/Dx9TestSupport.h"
#include "Engine/Gr/Tests/DdiStageCoreFake.h"

#include <algorithm>

namespace {

using Strings = std::vector<std::string>;

// Feeds scripted stage descriptions to the shader code and checks the objects it makes and the
// device calls their passes cause. Each test fills g_stageCore.shaders under an id, then reaches
// the object through a validate record or through Apply. Passes go through the context's state
// caches, so the calls expected from one pass depend on the pass applied before it. The two
// replaced services supply the descriptions and record which shader ids were marked created, which
// shows when an object is made or made again.
class DxShaderObjects : public DxFixture {
protected:
    void SetUp() override {
        DxFixture::SetUp();
        ASSERT_EQ(Update(0x2b8d), DDI_STATUS_OK);
        g_stageCore = StageFakeCore{};
        m_marked.clear();
        // Both entries are replaced after the base SetUp, because its create record hands over a
        // service table of its own.
        IDx9::g_services.shaderGetPass = StageFakeGetPass;
        // A lambda used as a plain function pointer cannot capture the fixture, so m_marked is
        // static. It therefore outlives a test and has to be cleared above.
        IDx9::g_services.idMarkCreated = [](uint32_t, uint32_t type, uint32_t id) {
            if (type == DDI_SHADER) m_marked.push_back(id);
        };
        PlatD3d9FakeClearJournal();
    }
    Strings Calls() {
        Strings calls;
        for (const std::string& line : PlatD3d9FakeJournal()) {
            if (line.rfind("Set", 0) != 0 || line.find("State ") == std::string::npos) continue;
            calls.push_back(line.substr(0, line.find(" ->")));
        }
        // Reading empties the journal, so the next call returns only what was sent in between.
        PlatD3d9FakeClearJournal();
        return calls;
    }
    static bool Has(const Strings& calls, const char* call) {
        return std::find(calls.begin(), calls.end(), call) != calls.end();
    }
    IDx9::DxShader* Apply(uint32_t id, uint32_t pass, bool* last) {
        // Makes the object if the id has none yet. Its result is not checked here, because
        // ApplyPass returns null for a shader that cannot be drawn, which some tests expect.
        IDx9::IDxShaderGet(m_context, id);
        return IDx9::IDxShaderApplyPass(m_context, id, pass, &m_out, last);
    }
    uint32_t Validate(uint32_t id) {
        DdiCmdId cmd = MakeDxCmd<DdiCmdId>(DDI_CMD_VALIDATE_SHADER);
        cmd.id = id;
        return Run(cmd);
    }
    uint32_t ReleaseShader(uint32_t id) {
        DdiCmdRelease cmd = MakeDxCmd<DdiCmdRelease>(DDI_CMD_RELEASE);
        cmd.objectType = DDI_SHADER;
        cmd.id = id;
        return Run(cmd);
    }
    ShaderPassOutputs m_out = {};
    static inline std::vector<uint32_t> m_marked;
};

TEST_F(DxShaderObjects, TwoPassShaderReplaysThroughTheCaches) {
    g_stageCore.shaders[5] = {{{{StageModulate(0), StageClose(0)}}}, {{{StageModulate(1), StageClose(3)}}}};
    EXPECT_EQ(Validate(5), DDI_STATUS_OK);
    EXPECT_EQ(m_marked, std::vector<uint32_t>{5});
    // Starts as the opposite of the expected answer, so the check below fails if the call does not
    // write it.
    bool last = true;
    ASSERT_TRUE(Apply(5, 0, &last));
    EXPECT_FALSE(last);
    EXPECT_EQ(m_out.stageCount, 1u);
    EXPECT_EQ(m_out.textureSlots[0], 0u);
    EXPECT_EQ(m_out.texGen[0], 0u);
    EXPECT_EQ(m_out.constMap, nullptr);
    Strings calls = Calls();
    EXPECT_TRUE(Has(calls, "SetTextureStageState 0 3 0")) << "colour argument 2: diffuse";
    EXPECT_TRUE(Has(calls, "SetTextureStageState 0 4 4")) << "alpha: modulate";
    EXPECT_FALSE(Has(calls, "SetRenderState 27 1"));
    ASSERT_TRUE(Apply(5, 1, &last));
    EXPECT_TRUE(last);
    EXPECT_EQ(m_out.textureSlots[0], 1u);
    calls = Calls();
    EXPECT_TRUE(Has(calls, "SetRenderState 27 1"));
    EXPECT_TRUE(Has(calls, "SetRenderState 20 2")) << "additive: one, one";
    // The same pass twice makes no device call; a pass without blending restores off and one / zero.
    ASSERT_TRUE(Apply(5, 1, &last));
    EXPECT_TRUE(Calls().empty());
    // State 19 is not among the calls expected here: the additive pass used one as its source
    // factor, which is also the default, 2.
    ASSERT_TRUE(Apply(5, 0, &last));
    EXPECT_EQ(Calls(), (Strings{"SetRenderState 20 1", "SetRenderState 27 0"}));
    // Made once: later uses find the object.
    EXPECT_EQ(m_marked, std::vector<uint32_t>{5});
}

TEST_F(DxShaderObjects, PassThatDoesNotBuildIsAskedAgainOneRecordSmaller) {
    GrStageDef unbuildable = StageModulate(1);
    unbuildable.colorOp = 1; // an operation without a device form
    GrStageDef lit = StageModulate(0);
    // Only the second description has this flag, so keyInfo 1 below proves that the key comes from
    // the retry and not from the first description.
    lit.texFlags = 0x20; // the vertex colour is needed
    g_stageCore.shaders[2] = {{{{StageModulate(0), unbuildable, StageClose(0)}, {lit, StageClose(0)}}}};
    ASSERT_EQ(Validate(2), DDI_STATUS_OK);
    const uint32_t budget = std::min(7u, m_context->info.textureStages + 1);
    // The first description has three records, so a smaller budget could not hold it and the retry
    // would not be what is tested.
    ASSERT_GE(budget, 3u);
    // The first request offers the full budget. The description that comes back has three records
    // and does not build, so the second request allows 3 - 1 = 2.
    EXPECT_EQ(g_stageCore.budgets, (std::vector<uint32_t>{budget, 2}));
    ShaderKeyInfo key = {};
    IDx9::IDxShaderGet(m_context, 2)->GetKeyInfo(0, &key);
    EXPECT_EQ(key.vertexProgramId, 0xFFFFFFFFu);
    EXPECT_EQ(key.texGenCount, 1u);
    EXPECT_EQ(key.keyInfo, 1u) << "the vertex colour is read, from the description that built";
}

TEST_F(DxShaderObjects, ShadersWithoutADrawablePass) {
    GrStageDef unbuildable = StageModulate(0);
    unbuildable.colorOp = 1;
    const struct {
        const char* what;
        std::vector<StageFakePass> passes;
    } rows[] = {
        {"the core offers nothing", {}},
        {"no description builds", {{{{unbuildable, StageClose(0)}}}}},
        {"the second pass fails", {{{{StageModulate(0), StageClose(0)}}}, {{{unbuildable, StageClose(0)}}}}},
        {"the core claims more records than asked", {{{{StageModulate(0), StageClose(0)}}, 0, 0, true}}},
    };
    // Each row takes a new id, so no row can find the object an earlier one made.
    uint32_t id = 10;
    for (const auto& row : rows) {
        g_stageCore.shaders[id] = row.passes;
        EXPECT_EQ(Validate(id), DDI_STATUS_NOT_POSSIBLE) << row.what;
        bool last = false;
        // Pass 0 is asked for in every row, including the one where only the second pass fails:
        // one pass that does not build makes the whole shader undrawable.
        EXPECT_EQ(Apply(id, 0, &last), nullptr) << row.what;
        ++id;
    }
}

TEST_F(DxShaderObjects, ReleaseDestroysTheObjectAndTheIdIsMadeAgain) {
    g_stageCore.shaders[3] = {{{{StageModulate(0), StageClose(0)}}}};
    ASSERT_EQ(Validate(3), DDI_STATUS_OK);
    EXPECT_EQ(ReleaseShader(3), DDI_STATUS_OK);
    // The array entry must be cleared on release; otherwise the second Validate would find the old
    // object and id 3 would be marked only once.
    EXPECT_EQ(m_context->shaderArray[3], nullptr);
    EXPECT_EQ(ReleaseShader(3), DDI_STATUS_OK) << "an empty entry";
    EXPECT_EQ(ReleaseShader(500), DDI_STATUS_OK) << "beyond the array";
    ASSERT_EQ(Validate(3), DDI_STATUS_OK);
    EXPECT_EQ(m_marked, (std::vector<uint32_t>{3, 3}));
}

TEST_F(DxShaderObjects, HazeColourOfTheBufferOperation) {
    m_context->hazeOn = 1;
    m_context->hazeArgb = 0xFF808080;
    const struct {
        uint32_t bufferOp;
        const char* call; // null: nothing sent
    } rows[] = {
        {0, "SetRenderState 34 4286611584"},  // the haze colour
        {3, "SetRenderState 34 0"},           // additive draws black
        {3, nullptr},                         // already on the device
        {14, "SetRenderState 34 4286545791"}, // 0xFF7F7F7F
        {7, "SetRenderState 34 4286611584"},
    };
    uint32_t id = 20;
    // The rows share one device and their order matters. Row two leaves the fog colour at 0, so
    // row three, with the same operation, sends nothing; the last row has to send the haze colour
    // again because 0xFF7F7F7F is then set.
    for (const auto& row : rows) {
        g_stageCore.shaders[id] = {{{{StageModulate(0), StageClose(row.bufferOp)}}}};
        bool last = false;
        ASSERT_TRUE(Apply(id, 0, &last));
        const Strings calls = Calls();
        // Counts every write of state 34 whatever its value, so a pass that sent one colour and
        // then corrected it would fail.
        const auto fog = std::count_if(calls.begin(), calls.end(), [](const std::string& call) {
            return call.rfind("SetRenderState 34 ", 0) == 0;
        });
        if (row.call) {
            EXPECT_TRUE(Has(calls, row.call)) << row.bufferOp;
            EXPECT_EQ(fog, 1) << row.bufferOp;
        } else {
            EXPECT_EQ(fog, 0) << row.bufferOp;
        }
        ++id;
    }
}

TEST_F(DxShaderObjects, PlainStateForTheOverlay) {
    const GrStageDef texture = {0x1 | 0x2, 0, 0, 0, 0, 0, -1, -1, -1}; // the texture as it is
    g_stageCore.shaders[1] = {{{{texture, StageModulate(1), StageClose(3)}}}};
    bool last = false;
    ASSERT_TRUE(Apply(1, 0, &last));
    // Drops the calls of the pass. It leaves blending on with additive factors and stage 0 on the
    // texture alone, so the plain state has to change the factors and the stage but not state 27.
    Calls();
    IDx9::IDxShaderPlainState(m_context);
    const Strings calls = Calls();
    for (const char* call :
         {"SetRenderState 19 5", "SetRenderState 20 6", "SetSamplerState 0 5 1", "SetSamplerState 0 6 1",
          "SetTextureStageState 0 1 4", "SetTextureStageState 0 3 0", "SetTextureStageState 0 4 4"})
        EXPECT_TRUE(Has(calls, call)) << call;
    EXPECT_FALSE(Has(calls, "SetRenderState 27 1")) << "blending was on already";
    IDx9::IDxShaderPlainState(m_context);
    EXPECT_TRUE(Calls().empty());
}

TEST_F(DxShaderObjects, PixelShaderGivesWayToTheStages) {
    g_stageCore.shaders[1] = {{{{StageModulate(0), StageClose(0)}}}};
    const uint32_t pixel[] = {0xFFFF0101, 0x0000FFFF};
    // Runs the same check on two routes to the fixed stages, the plain state and a shader pass.
    // The unary plus turns each lambda into a function pointer, since a braced list needs elements
    // of one type.
    for (auto run : {+[](IDx9::CContext* context) { IDx9::IDxShaderPlainState(context); },
                     +[](IDx9::CContext* context) {
                         ShaderPassOutputs out;
                         bool last;
                         IDx9::IDxShaderGet(context, 1);
                         IDx9::IDxShaderApplyPass(context, 1, 0, &out, &last);
                     }}) {
        CPlatD3d9Shader* shader = nullptr;
        ASSERT_EQ(m_context->device->CreatePixelShader(pixel, &shader), PLAT_D3D_OK);
        // Stored straight into the context without taking another reference; the test keeps the
        // one from CreatePixelShader and releases it at the end of the round.
        m_context->pixelShader = shader;
        PlatD3d9FakeClearJournal();
        run(m_context);
        EXPECT_EQ(PlatD3d9FakeJournalCount("SetPixelShader none"), 1u);
        EXPECT_EQ(m_context->pixelShader, nullptr);
        run(m_context);
        // The journal is not cleared between the two runs, so a count still at 1 means the second
        // run made no pixel shader call.
        EXPECT_EQ(PlatD3d9FakeJournalCount("SetPixelShader"), 1u) << "none set: nothing to clear";
        shader->Release();
    }
}

} // namespace
