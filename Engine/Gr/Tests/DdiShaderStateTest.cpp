// DdiShaderStateTest.cpp: the default tables and the pass programs a stage shader compiles from the core's
// records, read back through a small decoder.
#include "Engine/Gr/DdiShaderState.h"
#include "Engine/Gr/Tests/GrLogCapture.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <vector>

namespace {

using States = std::map<uint32_t, uint32_t>;

// A compiled pass taken apart. The lists have one entry per record, with the closing record
// counted too, and the state maps hold what the program spells out.
struct Pass {
    uint32_t bufferOp, flags, keyInfo;
    std::vector<uint32_t> texGen, slots, transforms;
    std::vector<States> tss, samplers;
    States render;
};

// A block is a bit mask followed by one value per set bit, lowest state first. Mask 0x5 with
// values 7 and 8 reads as state 0 = 7 and state 2 = 8. The position moves past the block, so calls
// have to follow the program's order.
States ReadBlock(const TArray<uint32_t>& p, unsigned* at, unsigned maskWords) {
    // The second word is widened before the shift, since shifting a 32-bit value by 32 is
    // undefined.
    const uint64_t mask = maskWords == 2 ? p[*at] | uint64_t(p[*at + 1]) << 32 : p[*at];
    *at += maskWords;
    States states;
    for (uint32_t s = 0; s < 32 * maskWords; ++s)
        if (mask >> s & 1) states[s] = p[(*at)++];
    return states;
}

// Reads three header words, three lists of n words, a texture-stage block and a sampler block for
// each record, and one render-state block. n must be the record count given to the builder, or the
// reads that follow land in the wrong place.
Pass Decode(const TArray<uint32_t>& p, uint32_t n) {
    Pass pass;
    unsigned at = 0;
    pass.bufferOp = p[at++];
    pass.flags = p[at++];
    pass.keyInfo = p[at++];
    for (auto* list : {&pass.texGen, &pass.slots, &pass.transforms})
        for (uint32_t i = 0; i < n; ++i) list->push_back(p[at++]);
    for (uint32_t i = 0; i < n; ++i) {
        pass.tss.push_back(ReadBlock(p, &at, 1));
        pass.samplers.push_back(ReadBlock(p, &at, 1));
    }
    // Render state numbers go past 31, so this block has two mask words where the others have one.
    pass.render = ReadBlock(p, &at, 2);
    // Nothing may be left over, which also catches a block whose mask and values disagree.
    EXPECT_EQ(at, p.Count());
    return pass;
}

GrStageDef Texture(uint32_t colorOp = 13, uint32_t alphaOp = 13, uint32_t argFlags = 0x3) {
    return {argFlags, colorOp, alphaOp, 0, 0, 0, -1, -1, -1};
}
// The closing record keeps the frame-buffer operation in the field where a texture record has its
// colour operation.
GrStageDef Closing(uint32_t bufferOp = 0) { return {0, bufferOp, GR_TEXOPS, 0, -1, GR_STAGE_NO_ARRAY, -1, -1, -1}; }
// count texture stages and the closing record.
std::vector<GrStageDef> Stages(unsigned count) {
    std::vector<GrStageDef> records(count, Texture());
    records.push_back(Closing());
    return records;
}

// This device blends four texture stages. Its capability bits 0x2 | 0x8 allow anisotropy of 16, as
// SamplerStates shows by varying them.
const ShaderStageDevice DX9 = {false, 4, 0, 0x2 | 0x8, 0, 0};
const ShaderStageDevice GLES = {true, 0, 0, 0, 0, 0};

struct Built {
    bool ok;
    Pass pass;
};
// Builds with the usual device and flags unless told otherwise, and decodes the result. The
// closing record is part of the count passed on.
Built Build(std::vector<GrStageDef> records, const ShaderStageDevice& device = DX9, uint32_t coreFlags = 0,
            bool first = true) {
    TArray<uint32_t> program;
    const bool ok = ShaderStageBuildPass(device, first, coreFlags, records.data(), (uint32_t)records.size(),
                                         &program);
    if (!ok) {
        // A refused build must not leave a partial program behind. The caller gets an empty Pass,
        // so it should look at ok before indexing into the lists.
        EXPECT_EQ(program.Count(), 0u);
        return {false, {}};
    }
    return {true, Decode(program, (uint32_t)records.size())};
}

// Float states such as the mip bias are stored as their bit pattern, so expected values are
// converted the same way.
uint32_t Bits(float value) {
    uint32_t bits;
    memcpy(&bits, &value, 4);
    return bits;
}

TEST(DdiShaderState, DefaultTables) {
    EXPECT_EQ(ShaderRenderStateDefault(D3DRS_SRCBLEND), 2u);
    EXPECT_EQ(ShaderRenderStateDefault(D3DRS_DESTBLEND), 1u);
    // This state has no default, which the table reports with a marker value instead of a number.
    EXPECT_EQ(ShaderRenderStateDefault(D3DRS_TEXTUREFACTOR), SHADER_NODEF);
    EXPECT_EQ(ShaderSamplerStateDefault(D3DSAMP_MAXANISOTROPY), 1u);
    EXPECT_EQ(ShaderSamplerStateDefault(D3DSAMP_ADDRESSW), SHADER_NODEF);
    EXPECT_EQ(ShaderTextureStageDefault(0, D3DTSS_TEXCOORDINDEX), 0u);
    // By default a stage reads the coordinate set with its own number.
    EXPECT_EQ(ShaderTextureStageDefault(3, D3DTSS_TEXCOORDINDEX), 3u);
    EXPECT_EQ(ShaderTextureStageDefault(0, D3DTSS_COLOROP), 4u);
    // Stages after the first are disabled by default (1), while stage 0 modulates its colour (4).
    // A second stage therefore has to state its operations.
    EXPECT_EQ(ShaderTextureStageDefault(1, D3DTSS_ALPHAOP), 1u);
}

TEST(DdiShaderState, BlockLength) {
    // With one mask word, 0x5 names two values, so the block is 1 + 2 = 3 words. With two, 0x5 and
    // 0x1 name three values, and 2 + 3 = 5.
    const uint32_t words[] = {0x5, 0x1, 7, 8, 9};
    uint32_t length = 0;
    EXPECT_TRUE(ShaderBlockLength(1, 3, words, &length));
    EXPECT_EQ(length, 3u);
    EXPECT_TRUE(ShaderBlockLength(2, 5, words, &length));
    EXPECT_EQ(length, 5u);
    EXPECT_FALSE(ShaderBlockLength(1, 2, words, &length)); // two values named, one there
    EXPECT_FALSE(ShaderBlockLength(2, 1, words, &length)); // the second mask is missing
    // No words at all must fail before the mask is read.
    EXPECT_FALSE(ShaderBlockLength(1, 0, words, &length));
}

TEST(DdiShaderState, OneStagePassLayout) {
    // The bits 0x400 and 0x800 make the vertex colour the second argument of the colour and the
    // alpha operation.
    GrStageDef stage = Texture(13, 13, 0x3 | 0x400 | 0x800);
    stage.texLayer = 2;
    stage.texTransform = 5;
    const Built b = Build({stage, Closing(0)});
    ASSERT_TRUE(b.ok);
    // 0x8000 is in the word because the stage has a transform. The closing record fills its place
    // in all three lists with 0xFFFFFFFF.
    EXPECT_EQ(b.pass.texGen, (std::vector<uint32_t>{0 | 0x8000, 0xFFFFFFFF}));
    EXPECT_EQ(b.pass.slots, (std::vector<uint32_t>{2, 0xFFFFFFFF}));
    EXPECT_EQ(b.pass.transforms, (std::vector<uint32_t>{5, 0xFFFFFFFF}));
    EXPECT_EQ(b.pass.flags, SHADER_PASS_TRANSFORM);
    EXPECT_EQ(b.pass.keyInfo, 0u);
    // Texture modulated with the vertex colour is stage 0's default but for the second argument.
    EXPECT_EQ(b.pass.tss[0], (States{{D3DTSS_COLORARG2, 0}, {D3DTSS_ALPHAOP, 4}, {D3DTSS_ALPHAARG2, 0}}));
    EXPECT_EQ(b.pass.samplers[0], (States{{D3DSAMP_MAGFILTER, 2}, {D3DSAMP_MINFILTER, 2}, {D3DSAMP_MIPFILTER, 1}}));
    EXPECT_TRUE(b.pass.tss[1].empty());
    EXPECT_TRUE(b.pass.samplers[1].empty());
    // No cull flag in the core flags means culling off (1), and the stencil operation is replace
    // (3).
    EXPECT_EQ(b.pass.render, (States{{D3DRS_CULLMODE, 1}, {D3DRS_STENCILPASS, 3}}));
}

// The key bit is set when the first colour or alpha argument is the vertex colour (0x10, 0x20) or
// when texture flag 0x20 or 0x40 is present. The second-argument bits do not set it:
// OneStagePassLayout uses them and expects 0.
TEST(DdiShaderState, KeyInfoFromVertexColour) {
    for (auto [argFlags, texFlags, key] : {std::tuple{0x3u, 0u, 0u}, {0x13u, 0u, 1u}, {0x23u, 0u, 1u},
                                           {0x3u, 0x20u, 1u}, {0x3u, 0x40u, 1u}}) {
        GrStageDef stage = Texture(13, 13, argFlags);
        stage.texFlags = texFlags;
        EXPECT_EQ(Build({stage, Closing()}).pass.keyInfo, key) << argFlags << " " << texFlags;
    }
}

TEST(DdiShaderState, AlphaTestOfBufferOps) {
    const struct {
        uint32_t bufferOp;
        bool alphaRef;
        uint32_t func, ref; // 0 0: no alpha test
        uint32_t src, dst;
    } rows[] = {
        {0, false, 0, 0, 0, 0},   {1, false, 7, 128, 2, 1}, {2, true, 4, 63, 2, 1},  {2, false, 4, 127, 2, 1},
        {8, false, 4, 254, 6, 5}, {7, false, 7, 1, 5, 6},   {7, true, 7, 192, 5, 6}, {5, true, 7, 0, 2, 5},
        {3, true, 0, 0, 2, 2},    {14, false, 0, 0, 9, 3},  {23, false, 0, 0, 1, 1},
    };
    for (const auto& row : rows) {
        GrStageDef stage = Texture();
        // This texture flag selects the other alpha reference: operation 7 compares with 192
        // instead of 1, operation 2 with 63 instead of 127.
        if (row.alphaRef) stage.texFlags |= 0x40000;
        const Built b = Build({stage, Closing(row.bufferOp)});
        ASSERT_TRUE(b.ok);
        const States& rs = b.pass.render;
        // The program omits states that equal their default, so a missing entry has to be read as
        // the default. Operation 1 blends with 2 and 1, which are the defaults, and neither
        // appears in the block.
        auto get = [&](uint32_t s) { return rs.count(s) ? rs.at(s) : ShaderRenderStateDefault(s); };
        EXPECT_EQ(get(D3DRS_ALPHATESTENABLE), row.func ? 1u : 0u) << row.bufferOp;
        if (row.func) {
            EXPECT_EQ(get(D3DRS_ALPHAFUNC), row.func) << row.bufferOp;
            EXPECT_EQ(get(D3DRS_ALPHAREF), row.ref) << row.bufferOp;
        }
        // Blending is enabled for each nonzero operation in the table, even where the factors
        // simply replace the target.
        EXPECT_EQ(get(D3DRS_ALPHABLENDENABLE), row.bufferOp ? 1u : 0u) << row.bufferOp;
        if (row.bufferOp) {
            EXPECT_EQ(get(D3DRS_SRCBLEND), row.src) << row.bufferOp;
            EXPECT_EQ(get(D3DRS_DESTBLEND), row.dst) << row.bufferOp;
        }
    }
}

TEST(DdiShaderState, AlphaReferenceFromTheLastStageThatDrawsAlpha) {
    // Alpha operation 16 passes on the alpha of the stage before, so the second stage draws none
    // and the flag on the first decides: 192. Once the second modulates its own texture alpha, its
    // missing flag decides: 1.
    GrStageDef first = Texture(), second = Texture(13, 16, 0x1);
    first.texFlags = 0x40000;
    EXPECT_EQ(Build({first, second, Closing(7)}).pass.render.at(D3DRS_ALPHAREF), 192u);
    second.alphaOp = 13;
    second.argFlags = 0x3;
    EXPECT_EQ(Build({first, second, Closing(7)}).pass.render.at(D3DRS_ALPHAREF), 1u);
}

TEST(DdiShaderState, CullStencilAndFill) {
    // Flag 0x4 keeps the default culling, 0x8 reverses it, and neither turns it off. With
    // 0x2000000 the comparison changes and the pass operation stays at its default, so it is
    // absent.
    const struct {
        uint32_t coreFlags, closingTexFlags;
        States expected;
    } rows[] = {
        {0x4, 0, {{D3DRS_STENCILPASS, 3}}}, // counter-clockwise is the default
        {0x8, 0, {{D3DRS_CULLMODE, 2}, {D3DRS_STENCILPASS, 3}}},
        {0x800000, 0, {{D3DRS_CULLMODE, 1}, {D3DRS_STENCILPASS, 4}}},
        {0x1000000, 0, {{D3DRS_CULLMODE, 1}, {D3DRS_STENCILPASS, 5}}},
        {0x2000000, 0, {{D3DRS_CULLMODE, 1}, {D3DRS_STENCILFUNC, 2}}},
        {0x4, 0x400000, {{D3DRS_FILLMODE, 2}, {D3DRS_STENCILPASS, 3}}},
    };
    for (const auto& row : rows) {
        GrStageDef closing = Closing();
        closing.texFlags = row.closingTexFlags;
        // The whole block is compared, so an unexpected extra state fails as well.
        EXPECT_EQ(Build({Texture(), closing}, DX9, row.coreFlags).pass.render, row.expected) << row.coreFlags;
    }
}

TEST(DdiShaderState, PassFlags) {
    GrStageDef keepDepth = Texture();
    // With this texture flag a later pass does not ask for the less-or-equal depth test, although
    // the core flags would call for it.
    keepDepth.texFlags = 0x80000;
    GrStageDef bump = Texture(23, 16, 0x1);
    bump.texFlags = GR_TEXFLAG_BUMP;
    // The depth flag needs a pass that is not the first. Core flag 0x40 alone means alpha only,
    // but together with 0x800000 no colour at all, and the half-texel flag appears on the GL ES
    // device but not on the Direct3D 9 one.
    const struct {
        GrStageDef stage;
        const ShaderStageDevice* device;
        uint32_t coreFlags;
        bool first;
        uint32_t flags;
    } rows[] = {
        {Texture(), &DX9, 0x40000000, true, 0},
        {Texture(), &DX9, 0x40000000, false, SHADER_PASS_DEPTH_LEQUAL},
        {Texture(), &DX9, 0x04000000, false, SHADER_PASS_DEPTH_LEQUAL},
        {keepDepth, &DX9, 0x40000000, false, 0},
        {Texture(), &DX9, 0x20, true, SHADER_PASS_NO_COLOUR},
        {Texture(), &DX9, 0x40 | 0x800000, true, SHADER_PASS_NO_COLOUR},
        {Texture(), &DX9, 0x40, true, SHADER_PASS_ALPHA_ONLY},
        {bump, &DX9, 0, true, SHADER_PASS_BUMP},
        {Texture(), &DX9, 0x80000000, true, 0},
        {Texture(), &GLES, 0x80000000, true, SHADER_PASS_HALF_TEXEL},
    };
    for (const auto& row : rows) {
        const Built b = Build({row.stage, Closing()}, *row.device, row.coreFlags, row.first);
        ASSERT_TRUE(b.ok);
        EXPECT_EQ(b.pass.flags, row.flags) << std::hex << row.coreFlags;
    }
}

TEST(DdiShaderState, TextureCoordinateWords) {
    // A slot of -1 gives the empty word whatever else is set. Arrays from 0 up are the set number,
    // and -1 to -3 select generated coordinates. A transform adds 0x8000, and for generated ones
    // it replaces 0x200: 0x2228 becomes 0xA028. The procedural flags add 0x100, and a transform is
    // then marked 0x10000 instead, so 0x32C becomes 0x1012C.
    const struct {
        int32_t slot, array, transform;
        uint32_t texFlags, word;
    } rows[] = {
        {-1, 3, -1, 0, 0xFFFFFFFF},
        {0, 3, -1, 0, 3},
        {0, -1, -1, 0, 0x22C},
        {0, -2, -1, 0, 0x22B},
        {0, -3, -1, 0, 0x2228},
        {0, -3, 1, 0, 0xA028},
        {0, -1, 1, 0x1000 | DDI_TEXFLAG_PROCEDURAL_3D, 0x1012C},
        {0, -1, -1, 0x1000 | DDI_TEXFLAG_PROCEDURAL_3D, 0x32C},
        {0, 2, 0, 0, 0x8002},
    };
    for (const auto& row : rows) {
        GrStageDef stage = Texture();
        stage.texLayer = row.slot;
        stage.texArray = row.array;
        stage.texTransform = row.transform;
        stage.texFlags = row.texFlags;
        const Built b = Build({stage, Closing()});
        ASSERT_TRUE(b.ok) << row.array;
        EXPECT_EQ(b.pass.texGen[0], row.word) << row.array << " " << row.transform;
    }
}

TEST(DdiShaderState, ArgumentsOfOperations) {
    // Argument values are 0 vertex colour, 1 current, 2 texture and 3 the constant factor, with
    // 0x10 added for the complement. The maps list differences from stage 0's defaults, so a plain
    // modulate of the colour does not appear, while one of the alpha does.
    const struct {
        uint32_t colorOp, alphaOp, argFlags;
        States tss;
    } rows[] = {
        // Operation 15 inverts the first argument's sense: complement unless the invert flag is set.
        {15, 13, 0x3, {{D3DTSS_COLORARG1, 0x12}, {D3DTSS_ALPHAOP, 4}}},
        {15, 13, 0x3 | 0x40, {{D3DTSS_ALPHAOP, 4}}},
        {13, 13, 0x3 | 0x80 | 0x2000, {{D3DTSS_ALPHAOP, 4}, {D3DTSS_ALPHAARG1, 0x12}, {D3DTSS_ALPHAARG2, 0x11}}},
        // Alpha operation 16 selects the second argument and leaves both arguments at their defaults.
        {13, 16, 0x1 | 0x800, {{D3DTSS_ALPHAOP, 3}}},
        {0, 0, 0x10 | 0x20, {{D3DTSS_COLOROP, 2}, {D3DTSS_COLORARG1, 0}, {D3DTSS_ALPHAARG1, 0}}},
        {3, 3, 0x4 | 0x8 | 0x100 | 0x200, {{D3DTSS_COLOROP, 7}, {D3DTSS_COLORARG1, 3}, {D3DTSS_COLORARG2, 3},
                                           {D3DTSS_ALPHAOP, 7}, {D3DTSS_ALPHAARG1, 3}, {D3DTSS_ALPHAARG2, 3}}},
        // Swapped rows put the first argument second.
        {19, 13, 0x3 | 0x400, {{D3DTSS_COLOROP, 18}, {D3DTSS_COLORARG1, 0}, {D3DTSS_COLORARG2, 2},
                               {D3DTSS_ALPHAOP, 4}}},
        {22, 13, 0x3, {{D3DTSS_COLOROP, 16}, {D3DTSS_COLORARG1, 1}, {D3DTSS_COLORARG2, 2}, {D3DTSS_ALPHAOP, 4}}},
        {14, 11, 0x3, {{D3DTSS_COLOROP, 5}, {D3DTSS_ALPHAOP, 15}}},
    };
    for (const auto& row : rows) {
        const Built b = Build({Texture(row.colorOp, row.alphaOp, row.argFlags), Closing()});
        ASSERT_TRUE(b.ok) << row.colorOp;
        EXPECT_EQ(b.pass.tss[0], row.tss) << row.colorOp << "/" << row.alphaOp;
    }
}

TEST(DdiShaderState, SamplerStates) {
    // Copies of the two devices with a single field changed, so a difference in the result can be
    // put down to that field.
    ShaderStageDevice trilinear = DX9, noAniso = DX9, eight = DX9, metric = GLES;
    trilinear.trilinear = 1;
    noAniso.capWord = 0;
    eight.capWord = 0x2 | 0x4;
    metric.metric12 = 1;
    // Texture flag 0x4000 biases the mip level by +0.5, and together with 0x8000 by -0.5.
    const float minus = -0.5f, plus = 0.5f;
    // Keys are sampler state numbers: 1 and 2 addressing, 5 to 7 the magnify, minify and mip
    // filters, 8 the bias, 10 the anisotropy. Without the capability, flag 0x2000 falls back to
    // linear minification and names no anisotropy. With metric12 set, the anisotropic filter
    // applies even to a texture without that flag.
    const struct {
        const ShaderStageDevice* device;
        uint32_t texFlags;
        States samplers;
    } rows[] = {
        {&DX9, 0x2000, {{5, 2}, {6, 3}, {7, 1}, {10, 16}}},
        {&eight, 0x2000, {{5, 2}, {6, 3}, {7, 1}, {10, 8}}},
        {&noAniso, 0x2000, {{5, 2}, {6, 2}, {7, 1}}},
        {&GLES, 0x2000, {{5, 2}, {6, 3}, {7, 1}, {10, 4}}},
        {&metric, 0, {{5, 2}, {6, 3}, {7, 2}, {10, 4}}},
        {&trilinear, 0, {{5, 2}, {6, 2}, {7, 2}}},
        {&trilinear, 0x10000, {{5, 2}, {6, 2}, {7, 1}}},
        {&DX9, 0x20000, {{5, 2}, {6, 2}, {7, 2}}},
        {&DX9, 0x8000 | 0x4000, {{5, 2}, {6, 2}, {7, 1}, {8, Bits(minus)}}},
        {&DX9, 0x4000, {{5, 2}, {6, 2}, {7, 1}, {8, Bits(plus)}}},
        {&DX9, 0x80 | 0x100, {{1, 3}, {2, 3}, {5, 2}, {6, 2}, {7, 1}}},
    };
    for (const auto& row : rows) {
        GrStageDef stage = Texture();
        stage.texFlags = row.texFlags;
        const Built b = Build({stage, Closing()}, *row.device);
        ASSERT_TRUE(b.ok);
        EXPECT_EQ(b.pass.samplers[0], row.samplers) << std::hex << row.texFlags;
    }
    // A bump-env-map stage never filters anisotropically; a projected stage marks its coordinates.
    GrStageDef bump = Texture(23, 16, 0x1);
    // 0x2000 would ask for anisotropic filtering on another stage. The other two bits together ask
    // for the projected coordinates that the last check reads as 0x100.
    bump.texFlags = 0x2000 | 0x1000 | DDI_TEXFLAG_PROCEDURAL_3D;
    bump.texArray = -1;
    const Built b = Build({bump, Closing()});
    ASSERT_TRUE(b.ok);
    EXPECT_EQ(b.pass.samplers[0].at(D3DSAMP_MINFILTER), 2u);
    EXPECT_EQ(b.pass.tss[0].at(D3DTSS_TEXTURETRANSFORMFLAGS), 0x100u);
}

TEST(DdiShaderState, SecondStageDefaultsAreDisable) {
    const Built b = Build({Texture(), Texture(13, 13, 0x3), Closing()});
    ASSERT_TRUE(b.ok);
    // Both arguments equal their defaults, texture and current, so the two operations are all that
    // has to be written.
    EXPECT_EQ(b.pass.tss[1], (States{{D3DTSS_COLOROP, 4}, {D3DTSS_ALPHAOP, 4}}));
}

TEST(DdiShaderState, PassesThatCannotBeBuilt) {
    ShaderStageDevice noBump = DX9;
    // This compatibility bit makes the device refuse bump stages although its other fields are
    // unchanged.
    noBump.compatFlags = 0x400;
    GrStageDef programmable = Closing();
    programmable.pixelProgramId = 3;
    // Without argument flags the stage takes the current colour, which does not exist yet at stage
    // 0.
    GrStageDef currentFirst = Texture(13, 13, 0x0);
    GrStageDef badArray = Texture();
    // Generated coordinates are known for -1 to -3, so -4 is the first value outside them.
    badArray.texArray = -4;
    GrStageDef procedural = Texture();
    procedural.texFlags = 0x1000;
    procedural.texArray = -1;
    // Refusals come in two kinds. Passes this path or device cannot express fail quietly, while
    // malformed records log one error.
    const struct {
        const char* what;
        std::vector<GrStageDef> records;
        const ShaderStageDevice* device;
        bool logs;
    } rows[] = {
        {"operation without a device operation", {Texture(1, 13), Closing()}, &DX9, false},
        {"alpha operation without one", {Texture(13, 20), Closing()}, &DX9, false},
        {"bump refused by the device", {Texture(23, 16, 0x1), Closing()}, &noBump, false},
        {"more stages than the device blends", Stages(5), &DX9, false},
        {"programmable closing record", {Texture(), programmable}, &GLES, false},
        {"no texture stage", {Closing()}, &GLES, true},
        {"frame-buffer operation out of range", {Texture(), Closing(24)}, &GLES, true},
        {"current colour at stage 0", {currentFirst, Closing()}, &GLES, true},
        {"unknown generated coordinates", {badArray, Closing()}, &GLES, true},
        {"procedural without the core's flag", {procedural, Closing()}, &GLES, true},
    };
    for (const auto& row : rows) {
        GrLogCapture log;
        const std::vector<GrStageDef>& records = row.records;
        TArray<uint32_t> program;
        // A value already in the array shows that a refused build leaves the caller's program as
        // it was, not merely empty.
        program.Add(77u);
        EXPECT_FALSE(ShaderStageBuildPass(*row.device, true, 0, records.data(), (uint32_t)records.size(),
                                          &program))
            << row.what;
        // Fatal, because the next line indexes the array.
        ASSERT_EQ(program.Count(), 1u) << row.what;
        EXPECT_EQ(program[0], 77u);
        EXPECT_EQ(log.Count(LOG_ERROR, "ShaderStageBuildPass"), row.logs ? 1u : 0u) << row.what;
    }
    // GL ES 3 takes the bump stage and the five texture stages the Direct3D 9 device above refused; that
    // device takes four.
    EXPECT_TRUE(Build({Texture(23, 16, 0x1), Closing()}, GLES).ok);
    EXPECT_TRUE(Build(Stages(5), GLES).ok);
    EXPECT_TRUE(Build(Stages(4), DX9).ok);
    // The GL ES device has a limit as well: five texture stages pass and seven do not.
    EXPECT_FALSE(Build(Stages(7), GLES).ok);
}

TEST(DdiShaderState, FogColourOfBufferOps) {
    // The fog colours match the blend factors in AlphaTestOfBufferOps. Operation 3 adds, so black
    // fog changes nothing. Operation 14 yields twice the product of source and target, so grey
    // 0x7F leaves the target almost unchanged: 2 * 127 / 255 = 0.996. Operation 24 is out of range
    // and is treated as having no colour of its own.
    const struct {
        uint32_t bufferOp;
        bool own;
        uint32_t argb;
    } rows[] = {{0, false, 0}, {3, true, 0}, {10, true, 0xFFFFFFFF}, {13, true, 0xFFFFFFFF},
                {14, true, 0xFF7F7F7F}, {7, false, 0}, {23, false, 0}, {24, false, 0}};
    for (const auto& row : rows) {
        // A recognisable start value shows that the output is left untouched when the function
        // returns false.
        uint32_t argb = 0x12345678;
        EXPECT_EQ(ShaderBufferOpFogColor(row.bufferOp, &argb), row.own) << row.bufferOp;
        EXPECT_EQ(argb, row.own ? row.argb : 0x12345678u) << row.bufferOp;
    }
}

} // namespace
