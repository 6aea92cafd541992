// GlDrawTest.cpp: draw batches on Mesa: the pixels of a textured and of a lit quad, of two unindexed geosets
// sharing a buffer, of two items of one geoset and two models, of a lit quad in haze and of a material whose
// program does not translate, every alpha-test comparison, the depth state a pass leaves (a target without
// depth, a biased second pass) read back with glGet, a wireframe pass and the line list a geoset keeps, and
// the counters.
#include "Engine/Gr/DdiDrawBatch.h"
#include "Engine/Gr/Gles3/GlShader.h"
#include "Engine/Gr/Gles3/Tests/GlTestSupport.h"
#include "Engine/Gr/Tests/DdiBatchWriter.h"
#include "Engine/Gr/Tests/DdiDrawFake.h"
#include "Tools/Pack/Pack.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>

using namespace IGles3;

namespace {

constexpr uint32_t FORMAT_ABGR = 24;
constexpr uint32_t PT = GR_FVF_POSITION | GR_FVF_TEXCOORDS(1);
constexpr uint32_t PNT = GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(1);

// Texture id -> its one texel, R G B A.
std::map<uint32_t, std::array<uint8_t, 4>> s_texels;
// Shader 5 is binary in the core; its block is s_binaryBlock.
std::vector<uint8_t> s_binaryBlock;
// Uploads of the fragment render state (208 bytes) since the last look.
unsigned s_stateUploads;
decltype(GlApi::glBufferData) s_bufferData;

// A quad over the whole viewport at depth 0.5, both windings so that no cull mode drops it; normal (0, 0, -1)
// toward the viewer when the format has one.
void Quad(uint32_t id, uint32_t fvf) {
    const float corners[6][2] = {{-1, -1}, {1, -1}, {1, 1}, {-1, -1}, {1, 1}, {-1, 1}};
    std::vector<float> xyz;
    for (int winding = 0; winding < 2; ++winding)
        for (int v = 0; v < 6; ++v) {
            const int k = winding ? 5 - v : v;
            xyz.insert(xyz.end(), {corners[k][0], corners[k][1], 0.5f});
        }
    DrawFakeGeoset(id, fvf, xyz);
    FakeGeoset& geoset = g_geometry.geosets[id];
    const unsigned stride = GrFvfGetVertexSize(fvf);
    for (unsigned v = 0; v < 12; ++v) {
        uint8_t* vertex = geoset.vertices.data() + v * stride;
        const float normal[3] = {0, 0, -1}, uv[2] = {0.5f, 0.5f};
        if (fvf & GR_FVF_NORMAL) memcpy(vertex + 12, normal, 12);
        memcpy(vertex + ((fvf & GR_FVF_NORMAL) ? 24 : 12), uv, 8);
    }
}

class GlDraw : public GlDeviceFixture {
protected:
    void SetUp() override {
        GlDeviceFixture::SetUp();
        ASSERT_EQ(Update(0x2b8d), DDI_STATUS_OK);
        ASSERT_NE(m_context->devSurface, EGL_NO_SURFACE);
        DdiCmdSetViewport viewport = MakeCmd<DdiCmdSetViewport>(DDI_CMD_SET_VIEWPORT);
        viewport.x1 = viewport.y1 = 1;
        viewport.applyNow = 1;
        ASSERT_EQ(SendCmd(CONTEXT, viewport), DDI_STATUS_OK);
        DdiServiceTable& services = IGles3::g_services;
        DrawFakeServices(&services);
        s_texels = {{7, {200, 100, 50, 255}}, {8, {255, 255, 255, 255}}};
        services.textureGetDesc = [](uint32_t, GrImageDims* dims, uint32_t* levels, uint32_t* flags) {
            *dims = {1, 1};
            *levels = 1;
            *flags = 0;
        };
        services.textureGetType = [](uint32_t) -> uint32_t { return DDI_TEXTURE_2D; };
        services.textureGetFormat = [](uint32_t, uint32_t attempt, uint32_t* format,
                                       uint32_t* bits) -> uint32_t {
            *format = attempt ? GR_FORMATS : FORMAT_ABGR;
            *bits = 32;
            return attempt == 0;
        };
        services.textureBlt = [](uint32_t id, void* dest, uint32_t, uint32_t, uint32_t) {
            memcpy(dest, s_texels[id].data(), 4);
        };
        services.textureReleaseBits = [](uint32_t) {};
        g_drawCore.textureSets[1] = {7};
        g_drawCore.textureSets[2] = {8};
        g_stageCore.shaders[1] = {{{{StageModulate(0), StageClose(0)}}}};
        g_stageCore.shaders[2] = {{{{StageModulate(0), StageClose(0)}}},
                                  {{{StageModulate(0), StageClose(3)}}}};
        // Texture times the lit vertex colour: the layer takes the vertex colour and alpha.
        GrStageDef lit = StageModulate(0);
        lit.texFlags |= 0x60;
        g_stageCore.shaders[3] = {{{{lit, StageClose(0)}}}};
        for (uint32_t id = 1; id <= 3; ++id) {
            DdiCmdId validate = MakeCmd<DdiCmdId>(DDI_CMD_VALIDATE_SHADER);
            validate.id = id;
            ASSERT_EQ(SendCmd(CONTEXT, validate), DDI_STATUS_OK);
        }
        Quad(1, PT);
        Quad(2, PNT);
        s_binaryBlock.clear();
        services.shaderIsBinary = [](uint32_t id) -> uint32_t { return id == 5 && !s_binaryBlock.empty(); };
        services.shaderGetBinary = [](uint32_t, uint32_t, uint32_t* flags, uint32_t* flip, uint32_t* count,
                                      const void** slots) -> const void* {
            static const uint32_t slotTable[1] = {0};
            *flags = 0;
            *flip = 0;
            *count = 1;
            *slots = slotTable;
            return s_binaryBlock.empty() ? nullptr : s_binaryBlock.data();
        };
        s_stateUploads = 0;
        s_bufferData = g_glApi.glBufferData;
        g_glApi.glBufferData = [](GLenum target, GLsizeiptr size, const void* data, GLenum usage) {
            s_stateUploads += size == sizeof(IGles3::GlFragmentRenderState);
            s_bufferData(target, size, data, usage);
        };
    }
    uint32_t Draw(DdiBatchWriter& writer) {
        const DdiCmdDrawBatch& batch = writer.Finish();
        return DdiGlEntry(CONTEXT, writer.Bytes(), &batch);
    }
    void ClearAll() {
        DdiCmdClear cmd = MakeCmd<DdiCmdClear>(DDI_CMD_CLEAR);
        cmd.flags = 3;
        cmd.colour = 0xFF000000;
        ASSERT_EQ(SendCmd(CONTEXT, cmd), DDI_STATUS_OK);
    }
    static std::array<int, 4> Centre() {
        uint8_t pixel[4] = {};
        g_glApi.glReadPixels(320, 240, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, pixel);
        return {pixel[0], pixel[1], pixel[2], pixel[3]};
    }
    static GLint Get(GLenum name) {
        GLint value = 0;
        g_glApi.glGetIntegerv(name, &value);
        return value;
    }
    // Shader 4: texture times vertex colour, its pass closing with the wireframe flag.
    void ValidateWireframeShader() {
        GrStageDef close = StageClose(0);
        close.texFlags |= 0x400000;
        g_stageCore.shaders[4] = {{{{StageModulate(0), close}}}};
        DdiCmdId validate = MakeCmd<DdiCmdId>(DDI_CMD_VALIDATE_SHADER);
        validate.id = 4;
        ASSERT_EQ(SendCmd(CONTEXT, validate), DDI_STATUS_OK);
    }
    // Geoset 3: the quad of geoset 1 as four corners and the index list, every corner sampling the texel.
    static void CornerQuad(std::vector<uint16_t> indices) {
        const std::vector<float> corners = {-1, -1, 0.5f, 1, -1, 0.5f, 1, 1, 0.5f, -1, 1, 0.5f};
        DrawFakeGeoset(3, PT, corners, std::move(indices));
        for (unsigned v = 0; v < 4; ++v) {
            const float uv[2] = {0.5f, 0.5f};
            memcpy(g_geometry.geosets[3].vertices.data() + v * GrFvfGetVertexSize(PT) + 12, uv, 8);
        }
    }
};

void ExpectNear(const std::array<int, 4>& got, const int (&want)[3], int tolerance, const char* what) {
    for (int c = 0; c < 3; ++c) EXPECT_NEAR(got[c], want[c], tolerance) << what << " channel " << c;
}

TEST_F(GlDraw, ATexturedQuadShowsItsTexel) {
    ClearAll();
    DdiBatchWriter writer;
    writer.State(1).Textures(1).Static(1);
    ASSERT_EQ(Draw(writer), DDI_STATUS_OK);
    ExpectNear(Centre(), {200, 100, 50}, 1, "textured");
    EXPECT_EQ(g_geometry.counters[GR_COUNTER_DRAW_CALLS], 1u);
    EXPECT_EQ(g_geometry.counters[GR_COUNTER_MATERIALS], 1u);
    EXPECT_EQ(g_geometry.counters[GR_COUNTER_MATERIAL_PASSES], 1u);
}

// A pass whose closing record asks for wireframe draws the triangles' edges: along the quad's diagonal the
// texel shows, inside the triangles the clear colour stays; the same with and without an index list, and the
// next solid pass fills again.
TEST_F(GlDraw, WireframeDrawsTheTrianglesEdges) {
    ASSERT_NO_FATAL_FAILURE(ValidateWireframeShader());
    // Geoset 3 with both windings.
    CornerQuad({0, 1, 2, 0, 2, 3, 2, 1, 0, 3, 2, 0});
    const auto pixel = [](int x, int y) {
        uint8_t p[4] = {};
        g_glApi.glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return std::array<int, 4>{p[0], p[1], p[2], p[3]};
    };
    // The diagonal runs from pixel (0, 0) to (640, 480): one of the pixels around its middle is on it.
    const auto onDiagonal = [&] {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx)
                if (pixel(320 + dx, 240 + dy)[0] == 200) return true;
        return false;
    };
    for (uint32_t geoset : {1u, 3u}) {
        ClearAll();
        DdiBatchWriter wire;
        wire.State(4).Textures(1).Static(geoset);
        ASSERT_EQ(Draw(wire), DDI_STATUS_OK);
        EXPECT_TRUE(onDiagonal()) << geoset;
        for (const auto& [x, y] : {std::pair{160, 360}, {480, 120}, {100, 300}})
            ExpectNear(pixel(x, y), {0, 0, 0}, 0, "inside a triangle");
        ClearAll();
        DdiBatchWriter solid;
        solid.State(1).Textures(1).Static(geoset);
        ASSERT_EQ(Draw(solid), DDI_STATUS_OK);
        ExpectNear(pixel(160, 360), {200, 100, 50}, 1, "solid");
    }
}

// Unindexed geosets of one format lie in one vertex buffer and draw through one shared array, each from its
// own first vertex: the left half of the viewport shows the first geoset's texel, the right half the
// second's.
TEST_F(GlDraw, UnindexedGeosetsOfOneBufferDrawTheirOwnVertices) {
    for (uint32_t id : {10u, 11u}) {
        Quad(id, PT);
        FakeGeoset& geoset = g_geometry.geosets[id];
        // Why x only: the quad's corners become the left (10) or the right (11) half.
        for (unsigned v = 0; v < 12; ++v) {
            float* x = (float*)(geoset.vertices.data() + v * GrFvfGetVertexSize(PT));
            *x = id == 10 ? std::min(*x, 0.0f) : std::max(*x, 0.0f);
        }
    }
    ClearAll();
    DdiBatchWriter writer;
    writer.State(1).Textures(1).Static(10).Textures(2).Static(11);
    ASSERT_EQ(Draw(writer), DDI_STATUS_OK);
    const DdiBufferAlloc* left = m_context->bufferAllocator->FindGeoset(10)->vertex;
    const DdiBufferAlloc* right = m_context->bufferAllocator->FindGeoset(11)->vertex;
    ASSERT_TRUE(left && right);
    ASSERT_EQ(left->buffer, right->buffer);
    ASSERT_NE(left->offset, right->offset);
    const auto pixel = [](int x, int y) {
        uint8_t p[4] = {};
        g_glApi.glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
        return std::array<int, 4>{p[0], p[1], p[2], p[3]};
    };
    ExpectNear(pixel(160, 240), {200, 100, 50}, 1, "left");
    ExpectNear(pixel(480, 240), {255, 255, 255}, 1, "right");
    EXPECT_EQ(m_context->sharedArrays.Count(), 1u);
    EXPECT_EQ(g_glApi.glGetError(), (GLenum)GL_NO_ERROR);
}

// Two items of one geoset, one program and one camera: the second, of another model, moves the quad half
// the viewport to the right; the right half shows the texel only if its matrix was sent, while two items of
// the first model leave the right half clear.
TEST_F(GlDraw, TheNextItemsBuiltInsFollowItsModel) {
    Quad(10, PT);
    FakeGeoset& geoset = g_geometry.geosets[10];
    for (unsigned v = 0; v < 12; ++v) {
        float* x = (float*)(geoset.vertices.data() + v * GrFvfGetVertexSize(PT));
        *x = std::min(*x, 0.0f);
    }
    g_drawModelGetMatrices = [](uint32_t modelId, uint32_t, uint32_t* count, const float** matrices) {
        static const float right[12] = {1, 0, 0, 1, 0, 1, 0, 0, 0, 0, 1, 0};
        *count = 1;
        *matrices = modelId == 2 ? right : g_drawCore.bone;
    };
    for (uint32_t second : {1u, 2u}) {
        SCOPED_TRACE(second);
        ClearAll();
        DdiBatchWriter writer;
        writer.State(1).Textures(1).Static(10).Static(10).Model(second);
        ASSERT_EQ(Draw(writer), DDI_STATUS_OK);
        uint8_t left[4] = {}, right[4] = {};
        g_glApi.glReadPixels(160, 240, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, left);
        g_glApi.glReadPixels(480, 240, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, right);
        EXPECT_NEAR(left[0], 200, 1);
        EXPECT_NEAR(right[0], second == 2 ? 200 : 0, 1);
    }
}

// A geoset's line list is made once: later wireframe draws of it read no indices back. Released and built
// with other triangles, the geoset draws the new edges.
TEST_F(GlDraw, WireframeKeepsAGeosetsLinesUntilItsTrianglesChange) {
    static unsigned s_reads;
    static decltype(GlApi::glMapBufferRange) s_map;
    s_reads = 0;
    s_map = g_glApi.glMapBufferRange;
    g_glApi.glMapBufferRange = [](GLenum target, GLintptr offset, GLsizeiptr length, GLbitfield access) {
        ++s_reads;
        return s_map(target, offset, length, access);
    };
    ASSERT_NO_FATAL_FAILURE(ValidateWireframeShader());
    // Whether a pixel next to (x, y) shows the texel: the line through it was drawn.
    const auto lineNear = [](int x, int y) {
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                uint8_t p[4] = {};
                g_glApi.glReadPixels(x + dx, y + dy, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
                if (p[0] == 200) return true;
            }
        return false;
    };
    const auto drawWire = [&] {
        ClearAll();
        DdiBatchWriter wire;
        wire.State(4).Textures(1).Static(3);
        ASSERT_EQ(Draw(wire), DDI_STATUS_OK);
    };
    // Both windings; the rising diagonal (pixel (0, 0) to (640, 480)) first, then the falling one.
    struct Step {
        std::vector<uint16_t> indices;
        bool rising;
    };
    const Step steps[] = {{{0, 1, 2, 0, 2, 3, 2, 1, 0, 3, 2, 0}, true},
                          {{0, 1, 3, 1, 2, 3, 3, 1, 0, 3, 2, 1}, false}};
    for (const Step& step : steps) {
        CornerQuad(step.indices);
        DdiCmdRelease release = MakeCmd<DdiCmdRelease>(DDI_CMD_RELEASE);
        release.objectType = DDI_GEOSET;
        release.id = 3;
        ASSERT_EQ(SendCmd(CONTEXT, release), DDI_STATUS_OK);
        s_reads = 0;
        for (unsigned draw = 0; draw < 3; ++draw) {
            drawWire();
            EXPECT_EQ(lineNear(320, 240), true) << "the middle lies on either diagonal";
            EXPECT_EQ(lineNear(160, 120), step.rising) << draw;
            EXPECT_EQ(lineNear(160, 360), !step.rising) << draw;
        }
        EXPECT_EQ(s_reads, 1u) << "the indices are read for the first draw only";
    }
}

TEST_F(GlDraw, ALitQuadIsAmbientPlusDiffuseByTheAngle) {
    const struct {
        const char* name;
        float direction[3];
        float cosine;
    } rows[] = {
        {"facing the light", {0, 0, 1}, 1},
        {"at 60 degrees", {0, 0.8660254f, 0.5f}, 0.5f},
        {"from behind", {0, 0, -1}, 0},
    };
    for (const auto& row : rows) {
        DdiCmdSetLight light = MakeCmd<DdiCmdSetLight>(DDI_CMD_SET_LIGHT);
        light.slot = 3;
        light.lightType = 0;
        const float diffuse[3] = {0.5f, 0.25f, 0.125f}, ambient[3] = {0.1f, 0.2f, 0.3f};
        memcpy(light.diffuse, diffuse, sizeof diffuse);
        memcpy(light.ambient, ambient, sizeof ambient);
        memcpy(light.vector, row.direction, 12);
        light.farDist = 1;
        ASSERT_EQ(SendCmd(CONTEXT, light), DDI_STATUS_OK);
        ClearAll();
        DdiBatchWriter writer;
        writer.State(3, DRAW_STATE_LIT)
            .Textures(2)
            .Draw(DDI_CMD_BATCH_DRAW_STATIC, 2, 0, 0, 0xFFFFFFFF, 1u << 3);
        ASSERT_EQ(Draw(writer), DDI_STATUS_OK);
        int want[3];
        for (int c = 0; c < 3; ++c)
            want[c] = (int)std::lround(std::fmin(ambient[c] + row.cosine * diffuse[c], 1.0f) * 255.0f);
        ExpectNear(Centre(), want, 2, row.name);
    }
}

TEST_F(GlDraw, HazeMixesTheLitQuadTowardItsColourByDepth) {
    // Facing the light: ambient + diffuse; the quad lies at view depth 0.5.
    DdiCmdSetLight light = MakeCmd<DdiCmdSetLight>(DDI_CMD_SET_LIGHT);
    light.slot = 3;
    const float diffuse[3] = {0.5f, 0.25f, 0.125f}, ambient[3] = {0.1f, 0.2f, 0.3f}, toward[3] = {0, 0, 1};
    memcpy(light.diffuse, diffuse, sizeof diffuse);
    memcpy(light.ambient, ambient, sizeof ambient);
    memcpy(light.vector, toward, sizeof toward);
    light.farDist = 1;
    ASSERT_EQ(SendCmd(CONTEXT, light), DDI_STATUS_OK);
    const float haze[3] = {0x80 / 255.0f, 0x40 / 255.0f, 0x20 / 255.0f};
    const struct {
        const char* name;
        bool hazeOn;
        uint32_t itemFlags;
        float visible; // the share of the lit colour: (end - depth) / (end - start) when hazed
    } rows[] = {
        {"haze on, the item without haze", true, DRAW_ITEM_NO_HAZE, 1},
        {"haze from 0.25 to 1.25", true, 0, 0.75f},
        {"haze off", false, 0, 1},
    };
    for (const auto& row : rows) {
        DdiCmdSetHaze set = MakeCmd<DdiCmdSetHaze>(DDI_CMD_SET_HAZE);
        set.colour = 0xFF804020;
        set.start = row.hazeOn ? 0.25f : 0;
        set.end = row.hazeOn ? 1.25f : 0; // an end at 0 turns haze off
        ASSERT_EQ(SendCmd(CONTEXT, set), DDI_STATUS_OK);
        ASSERT_EQ(m_context->hazeOn, row.hazeOn ? 1u : 0u) << row.name;
        ClearAll();
        s_stateUploads = 0;
        DdiBatchWriter writer;
        writer.State(3, DRAW_STATE_LIT)
            .Textures(2)
            .Draw(DDI_CMD_BATCH_DRAW_STATIC, 2, 0, row.itemFlags, 0xFFFFFFFF, 1u << 3);
        ASSERT_EQ(Draw(writer), DDI_STATUS_OK);
        int want[3];
        for (int c = 0; c < 3; ++c) {
            const float lit = std::fmin(ambient[c] + diffuse[c], 1.0f);
            want[c] = (int)std::lround((row.visible * lit + (1 - row.visible) * haze[c]) * 255.0f);
        }
        ExpectNear(Centre(), want, 2, row.name);
        // Fog off for the draw: the fog colour the pass set leaves the fragment state clean.
        const float* fog = m_context->stateCache.fragment.fogColor;
        if (row.visible == 1) {
            for (int c = 0; c < 4; ++c) EXPECT_EQ(fog[c], -1.0f) << row.name;
            if (row.hazeOn) EXPECT_EQ(s_stateUploads, 0u) << row.name;
        } else {
            EXPECT_FLOAT_EQ(fog[0], haze[0]) << row.name;
        }
    }
}

TEST_F(GlDraw, AMaterialWhoseProgramDoesNotTranslateDrawsMagenta) {
    // A pixel program of an instruction GLSL has no form for, beside one that translates.
    const struct {
        const char* name;
        const char* program;
        int want[3];
    } rows[] = {
        {"translated", "ps_1_1\ntex t0\nmov r0, t0\n", {200, 100, 50}},
        {"untranslatable", "ps_1_1\ntex t0\ntexreg2ar t1, t0\nmov r0, t1\n", {255, 0, 255}},
    };
    for (const auto& row : rows) {
        PackShaderBinaryDesc desc;
        desc.samplers = {{0, {}}};
        desc.programs = {{row.program, {}, {}}};
        PackShaderPass pass;
        pass.samplers = {0};
        pass.texCoords = {0};
        pass.texTransforms = {0xFFFFFFFF};
        desc.techniques = {{0x48434554, "high", 0, 0, {pass}}};
        std::string error;
        ASSERT_TRUE(PackShaderBinary(desc, &s_binaryBlock, &error)) << error;
        DdiCmdId validate = MakeCmd<DdiCmdId>(DDI_CMD_VALIDATE_SHADER);
        validate.id = 5;
        ASSERT_EQ(SendCmd(CONTEXT, validate), DDI_STATUS_OK);
        ASSERT_TRUE(IGles3::IGlShaderGet(m_context, 5)) << row.name;
        ClearAll();
        DdiBatchWriter writer;
        writer.State(5).Textures(1).Static(1);
        ASSERT_EQ(Draw(writer), DDI_STATUS_OK) << row.name;
        ExpectNear(Centre(), row.want, 1, row.name);
        DdiCmdRelease release = MakeCmd<DdiCmdRelease>(DDI_CMD_RELEASE);
        release.objectType = DDI_SHADER;
        release.id = 5;
        ASSERT_EQ(SendCmd(CONTEXT, release), DDI_STATUS_OK);
    }
}

// The alpha test of a material's pass, every comparison: a pixel program writes alpha 128 over the cleared
// black; the pass's state block names the test, and the pixel shows the program's colour or stays black.
TEST_F(GlDraw, EveryAlphaFunctionKeepsOrDiscardsAsItCompares) {
    constexpr uint32_t ENABLE = 1u << D3DRS_ALPHATESTENABLE, REF = 1u << D3DRS_ALPHAREF,
                       FUNC = 1u << D3DRS_ALPHAFUNC;
    const struct {
        uint32_t enable, function, reference;
        bool drawn;
    } rows[] = {
        {1, 1, 0, false},   {1, 2, 129, true},  {1, 2, 128, false}, {1, 3, 128, true},  {1, 3, 127, false},
        {1, 4, 128, true},  {1, 4, 127, false}, {1, 5, 127, true},  {1, 5, 128, false}, {1, 6, 127, true},
        {1, 6, 128, false}, {1, 7, 128, true},  {1, 7, 129, false}, {1, 8, 255, true},  {0, 1, 0, true},
    };
    for (const auto& row : rows) {
        const std::string what = "function " + std::to_string(row.function) + " reference " +
                                 std::to_string(row.reference) + (row.enable ? "" : " test off");
        PackShaderBinaryDesc desc;
        desc.samplers = {{0, {}}};
        desc.programs = {{"ps_2_0\ndef c0, 0.784314, 0.392157, 0.196078, 0.501961\nmov oC0, c0\n", {}, {}}};
        PackShaderPass pass;
        pass.renderStates = {ENABLE | REF | FUNC, 0, row.enable, row.reference, row.function};
        pass.samplers = {0};
        pass.texCoords = {0};
        pass.texTransforms = {0xFFFFFFFF};
        desc.techniques = {{0x48434554, "high", 0, 0, {pass}}};
        std::string error;
        ASSERT_TRUE(PackShaderBinary(desc, &s_binaryBlock, &error)) << error;
        DdiCmdId validate = MakeCmd<DdiCmdId>(DDI_CMD_VALIDATE_SHADER);
        validate.id = 5;
        ASSERT_EQ(SendCmd(CONTEXT, validate), DDI_STATUS_OK);
        GrLogCapture log;
        ClearAll();
        DdiBatchWriter writer;
        writer.State(5).Textures(1).Static(1);
        ASSERT_EQ(Draw(writer), DDI_STATUS_OK) << what;
        if (row.drawn)
            ExpectNear(Centre(), {200, 100, 50}, 1, what.c_str());
        else
            ExpectNear(Centre(), {0, 0, 0}, 0, what.c_str());
        EXPECT_EQ(log.Count(LOG_ERROR, ""), 0u) << what;
        DdiCmdRelease release = MakeCmd<DdiCmdRelease>(DDI_CMD_RELEASE);
        release.objectType = DDI_SHADER;
        release.id = 5;
        ASSERT_EQ(SendCmd(CONTEXT, release), DDI_STATUS_OK);
    }
}

TEST_F(GlDraw, DepthFollowsTheTargetAndThePass) {
    DdiBatchWriter biased;
    biased.State(2, DRAW_STATE_DEPTH_BIAS).Textures(1).Static(1);
    ASSERT_EQ(Draw(biased), DDI_STATUS_OK);
    // The last draw was the second pass: equal depth, one unit of bias toward the viewer.
    EXPECT_EQ(Get(GL_DEPTH_FUNC), GL_EQUAL);
    EXPECT_EQ(Get(GL_POLYGON_OFFSET_FILL), GL_TRUE);
    GLfloat factor = 0, units = 0;
    g_glApi.glGetFloatv(GL_POLYGON_OFFSET_FACTOR, &factor);
    g_glApi.glGetFloatv(GL_POLYGON_OFFSET_UNITS, &units);
    EXPECT_EQ(factor, 1.0f);
    EXPECT_EQ(units, -1.0f);
    EXPECT_EQ(g_geometry.counters[GR_COUNTER_MATERIAL_PASSES], 2u);
    // A target without depth: always, no writes, even on pass 0; the first pass has no bias.
    m_context->depthDisabled = 1;
    DdiBatchWriter plain;
    plain.State(1).Textures(1).Static(1);
    ASSERT_EQ(Draw(plain), DDI_STATUS_OK);
    EXPECT_EQ(Get(GL_DEPTH_FUNC), GL_ALWAYS);
    EXPECT_EQ(Get(GL_DEPTH_WRITEMASK), GL_FALSE);
    EXPECT_EQ(Get(GL_POLYGON_OFFSET_FILL), GL_FALSE);
    EXPECT_EQ(Get(GL_DEPTH_TEST), GL_TRUE);
}

TEST_F(GlDraw, MalformedBatchesDrawNothing) {
    GrLogCapture log;
    DdiBatchWriter writer;
    writer.State(1).Textures(1).Static(1).Words({16, DDI_CMD_BATCH_SET_STATE, 1, 0});
    const uint32_t status = IGlDrawBatch(m_context, writer.Finish());
    EXPECT_EQ(status, DDI_STATUS_UNKNOWN_COMMAND);
    EXPECT_EQ(log.Count(LOG_ERROR, "DRAW_BATCH"), 1u);
    EXPECT_EQ(g_geometry.counters[GR_COUNTER_DRAW_CALLS], 0u);
}

} // namespace
