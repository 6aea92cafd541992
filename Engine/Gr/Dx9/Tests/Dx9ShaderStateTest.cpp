// Dx9ShaderStateTest.cpp: state blocks sent through the context's caches on the stand-in: defaults after a
// reset, states a block leaves out returned to their defaults, repeats filtered out, malformed blocks refused.
#include "Engine/Gr/DdiShaderState.h"
#include "Engine/Gr/Dx9/Tests/Dx9TestSupport.h"

#include <algorithm>

namespace {

// Sends state blocks to a context with a live device and compares the Set...State calls that reach
// the journal with the ones expected. A block is its mask words followed by one value for each set
// bit, lowest bit first; render blocks have two masks, stage and sampler blocks one. The context
// remembers what earlier blocks set, so the expected calls depend on everything sent before in the
// same test. Calls() empties the journal as it reads, which lets each check cover only the steps
// since the previous one.
class DxShaderState : public DxFixture {
protected:
    void SetUp() override {
        DxFixture::SetUp();
        ASSERT_EQ(Update(0x2b8d), DDI_STATUS_OK);
        // The update has already sent the defaults; without this the first Calls() of a test would
        // return them too.
        PlatD3d9FakeClearJournal();
    }
    // The state calls journalled since the last look, without their results.
    std::vector<std::string> Calls() {
        std::vector<std::string> calls;
        for (const std::string& line : PlatD3d9FakeJournal()) {
            if (line.rfind("Set", 0) != 0 || line.find("State ") == std::string::npos) continue;
            calls.push_back(line.substr(0, line.find(" ->")));
        }
        PlatD3d9FakeClearJournal();
        return calls;
    }
    bool Render(std::vector<uint32_t> block) {
        return IDx9::IDxShaderApplyRenderBlock(m_context, (uint32_t)block.size(), block.data());
    }
    using Strings = std::vector<std::string>;
};

TEST_F(DxShaderState, ResetSendsEveryDefault) {
    ASSERT_EQ(Update(0x2b8d), DDI_STATUS_OK);
    const Strings calls = Calls();
    // Exactly one match is required, so a default sent twice fails the positive checks as well.
    auto has = [&](const char* call) { return std::count(calls.begin(), calls.end(), call) == 1; };
    EXPECT_TRUE(has("SetRenderState 19 2"));
    EXPECT_TRUE(has("SetRenderState 55 1"));
    EXPECT_TRUE(has("SetSamplerState 7 10 1"));
    EXPECT_TRUE(has("SetTextureStageState 0 1 4"));
    EXPECT_TRUE(has("SetTextureStageState 3 1 1"));
    EXPECT_TRUE(has("SetTextureStageState 0 11 0"));
    EXPECT_FALSE(has("SetTextureStageState 3 11 3"));
    EXPECT_FALSE(has("SetRenderState 60 0")); // no default: not sent
}

TEST_F(DxShaderState, LeftOutStatesReturnToDefaultsAndRepeatsAreFiltered) {
    const uint32_t blend = (1u << 19) | (1u << 20) | (1u << 27);
    // The values pair with the mask bits in ascending order: 5 goes to state 19, 6 to state 20 and
    // 1 to state 27.
    ASSERT_TRUE(Render({blend, 0, 5, 6, 1}));
    EXPECT_EQ(Calls(), (Strings{"SetRenderState 19 5", "SetRenderState 20 6", "SetRenderState 27 1"}));
    ASSERT_TRUE(Render({blend, 0, 5, 6, 1}));
    EXPECT_TRUE(Calls().empty());
    ASSERT_TRUE(Render({blend, 0, 5, 2, 1}));
    EXPECT_EQ(Calls(), (Strings{"SetRenderState 20 2"}));
    // Two zero masks are a valid block that names no state, so the three states set before go back
    // to 2, 1 and 0.
    ASSERT_TRUE(Render({0, 0}));
    EXPECT_EQ(Calls(), (Strings{"SetRenderState 19 2", "SetRenderState 20 1", "SetRenderState 27 0"}));
    ASSERT_TRUE(Render({0, 0}));
    EXPECT_TRUE(Calls().empty());
    // States 32-63 use the second mask: stencil pass, then back.
    ASSERT_TRUE(Render({0, 1u << (55 - 32), 3}));
    EXPECT_EQ(Calls(), (Strings{"SetRenderState 55 3"}));
    ASSERT_TRUE(Render({0, 0}));
    EXPECT_EQ(Calls(), (Strings{"SetRenderState 55 1"}));
}

TEST_F(DxShaderState, StageAndSamplerBlocksPerStage) {
    const uint32_t modulate[] = {1u << D3DTSS_COLOROP, 4}, none[] = {0};
    ASSERT_TRUE(IDx9::IDxShaderApplyStageBlock(m_context, 1, 2, modulate));
    // Modulate is already stage 0's default, yet the first block that names it is still expected
    // to reach the device; only the later return to the default is filtered out.
    ASSERT_TRUE(IDx9::IDxShaderApplyStageBlock(m_context, 0, 2, modulate));
    EXPECT_EQ(Calls(), (Strings{"SetTextureStageState 1 1 4", "SetTextureStageState 0 1 4"}));
    ASSERT_TRUE(IDx9::IDxShaderApplyStageBlock(m_context, 1, 1, none));
    ASSERT_TRUE(IDx9::IDxShaderApplyStageBlock(m_context, 0, 1, none));
    // Stage 1 returns to disable; stage 0 already holds its default, modulate.
    EXPECT_EQ(Calls(), (Strings{"SetTextureStageState 1 1 1"}));
    const uint32_t clamp[] = {(1u << D3DSAMP_ADDRESSU) | (1u << D3DSAMP_MAXANISOTROPY), 3, 16};
    ASSERT_TRUE(IDx9::IDxShaderApplySamplerBlock(m_context, 6, 3, clamp));
    ASSERT_TRUE(IDx9::IDxShaderApplySamplerBlock(m_context, 6, 1, none));
    EXPECT_EQ(Calls(), (Strings{"SetSamplerState 6 1 3", "SetSamplerState 6 10 16", "SetSamplerState 6 1 1",
                                "SetSamplerState 6 10 1"}));
}

TEST_F(DxShaderState, SetOneRenderState) {
    // The journal prints values in decimal: 0xFF808080 is 4286611584. Two equal calls must leave
    // one line.
    ASSERT_TRUE(IDx9::IDxShaderSetRenderState(m_context, D3DRS_FOGCOLOR, 0xFF808080));
    ASSERT_TRUE(IDx9::IDxShaderSetRenderState(m_context, D3DRS_FOGCOLOR, 0xFF808080));
    EXPECT_EQ(Calls(), (Strings{"SetRenderState 34 4286611584"}));
    // Back to the default clears the cache bit: a block without the state then sends nothing.
    ASSERT_TRUE(IDx9::IDxShaderSetRenderState(m_context, D3DRS_FOGCOLOR, 0));
    ASSERT_TRUE(Render({0, 0}));
    EXPECT_EQ(Calls(), (Strings{"SetRenderState 34 0"}));
    // A state a block set is compared with the block's value.
    ASSERT_TRUE(Render({1u << D3DRS_ALPHAREF, 0, 128}));
    ASSERT_TRUE(IDx9::IDxShaderSetRenderState(m_context, D3DRS_ALPHAREF, 128));
    EXPECT_EQ(Calls(), (Strings{"SetRenderState 24 128"}));
}

TEST_F(DxShaderState, MalformedBlocksSendNothing) {
    ASSERT_TRUE(Render({1u << 19, 0, 5}));
    // Drops the good block's call, so the final checks see only what the refused blocks might
    // send.
    Calls();
    const struct {
        const char* what;
        std::vector<uint32_t> words;
    } rows[] = {
        {"no masks", {}},
        {"one mask", {0}},
        {"value missing", {1u << 20, 0}},
        {"second mask's value missing", {0, 1}},
        {"words left over", {1u << 20, 0, 6, 7}},
    };
    // A render block must hold two masks plus one word for each set bit. {1u << 20, 0} needs three
    // words and has two; {1u << 20, 0, 6, 7} also needs three and has four.
    for (const auto& row : rows) {
        GrLogCapture log;
        EXPECT_FALSE(Render(row.words)) << row.what;
        EXPECT_EQ(log.Count(LOG_ERROR, "does not match its masks"), 1u) << row.what;
    }
    GrLogCapture log;
    // Mask 2 with one value is well formed at two words, so the sampler call is refused for its
    // index, 7. The stage call passes only the mask word, which leaves the value missing, and
    // state 64 is past the 64 bits of the two masks.
    const uint32_t one[] = {2, 1};
    EXPECT_FALSE(IDx9::IDxShaderApplySamplerBlock(m_context, 7, 2, one));
    EXPECT_FALSE(IDx9::IDxShaderApplyStageBlock(m_context, 0, 1, one));
    EXPECT_FALSE(IDx9::IDxShaderSetRenderState(m_context, 64, 0));
    EXPECT_EQ(log.Count(LOG_ERROR, "Dx9ShaderState"), 3u);
    EXPECT_TRUE(Calls().empty());
    // The cache is as the last good block left it.
    ASSERT_TRUE(Render({1u << 19, 0, 5}));
    EXPECT_TRUE(Calls().empty());
}

TEST_F(DxShaderState, StateWithoutDefaultIsLoggedAndKept) {
    ASSERT_TRUE(Render({1u << 7, 0, 1}));
    Calls();
    GrLogCapture log;
    // With no default to go back to, leaving state 7 out is still a success: the error names the
    // index, nothing is sent and the device keeps 1.
    ASSERT_TRUE(Render({0, 0}));
    EXPECT_EQ(log.Count(LOG_ERROR, "index 7"), 1u);
    EXPECT_TRUE(Calls().empty());
}

} // namespace
