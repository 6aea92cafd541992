// GrDrawBench.cpp: a draw batch of 1,000 static items (3 vertex formats, 10 shaders) on both back ends: on
// GL ES 3 (Mesa, a 1 x 1 surface) beside a hand-written loop of the fewest GL calls that draw the same items
// (per shader its program and blending, per format its vertex array, per item a matrix and a colour uniform
// and a draw), both checked to leave the same pixel; on the Direct3D 9 stand-in, whose figure is per item
// against its target.
#include "Bench/BenchRatio.h"
#include "Engine/Gr/DdiDrawBatch.h"
#include "Engine/Gr/Dx9/Dx9Local.h"
#include "Engine/Gr/Gles3/Gles3Local.h"
#include "Engine/Gr/Tests/DdiBatchWriter.h"
#include "Engine/Gr/Tests/DdiDrawFake.h"
#include "Platform/D3d9/PlatD3d9Fake.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t CONTEXT = 1, ITEMS = 1000, SHADERS = 10, ABGR = 24;
// One triangle, the same for every item: it covers the surface's one pixel centre and stays inside the view
// once moved by the half pixel the back end's vertex programs add, so that neither side clips; wound as the
// device's default culling keeps.
const float TRIANGLE[9] = {-1.5f, 0.5f, 0.5f, -1.0f, 1.5f, 0.5f, -0.5f, 0.5f, 0.5f};
// The texture's every texel as bytes red, green, blue, alpha; each item draws it modulated by white.
const uint8_t TEXEL[4] = {0x80, 0x40, 0x20, 0xFF};
const uint32_t FORMATS[3] = {GR_FVF_POSITION | GR_FVF_TEXCOORDS(1),
                             GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(1),
                             GR_FVF_POSITION | GR_FVF_TEXCOORDS(2)};

// Why: headless on whatever display the machine has, as the tests run.
const bool s_headless = setenv("SDL_VIDEODRIVER", "dummy", 0) == 0;

DdiServiceTable BaseServices() {
    DdiServiceTable table = {};
    table.deviceGetMetric = [](uint32_t, uint32_t metric, int32_t* value) -> uint32_t {
        if (metric != 10 && metric != 11) return 0;
        *value = 1;
        return 1;
    };
    table.deviceGetMode = [](uint32_t, uint32_t* mode) -> uint32_t {
        *mode = 2;
        return 1;
    };
    table.deviceGetFlags = [](uint32_t) -> uint32_t { return 0; };
    table.deviceGetTitle = [](uint32_t) { return "GrDrawBench"; };
    table.deviceSetModeMetric = [](uint32_t, uint32_t, uint32_t, int32_t, uint32_t) {};
    table.deviceSetMode = [](uint32_t, uint32_t, uint32_t) {};
    table.deviceNotifyReset = [](uint32_t) {};
    table.textureGetDesc = [](uint32_t, GrImageDims* dims, uint32_t* levels, uint32_t* flags) {
        *dims = {4, 4};
        *levels = 1;
        *flags = 0;
    };
    table.textureGetType = [](uint32_t) -> uint32_t { return DDI_TEXTURE_2D; };
    table.textureGetFormat = [](uint32_t, uint32_t attempt, uint32_t* format, uint32_t* bits) -> uint32_t {
        *format = attempt ? GR_FORMATS : ABGR;
        *bits = 32;
        return attempt == 0;
    };
    table.textureBlt = [](uint32_t, void* dest, uint32_t, uint32_t pitch, uint32_t) {
        for (uint32_t y = 0; y < 4; ++y)
            for (uint32_t x = 0; x < 4; ++x) memcpy((uint8_t*)dest + y * pitch + 4 * x, TEXEL, 4);
    };
    table.textureReleaseBits = [](uint32_t) {};
    return table;
}

// Shaders of odd id add what they draw to the frame (frame-buffer operation 3: one, one); the others write
// it (operation 0), the last of them too, so that the pixel left is the last item's texel.
bool Additive(uint32_t shaderId) {
    return shaderId % 2;
}

// The core's side of the batch: 1,000 one-triangle geosets, format by id, 10 one-pass stage shaders: the
// texture's alpha blends it over the vertex colour, and a format without colours gives white.
void Content(DdiServiceTable* table) {
    DrawFakeServices(table);
    g_drawCore.textureSets[1] = {7};
    for (uint32_t s = 1; s <= SHADERS; ++s)
        g_stageCore.shaders[s] = {{{{StageModulate(0), StageClose(Additive(s) ? 3 : 0)}}}};
    for (uint32_t id = 1; id <= ITEMS; ++id)
        DrawFakeGeoset(id, FORMATS[id % 3], std::vector<float>(TRIANGLE, TRIANGLE + 9));
}

// Shader s + 1 draws items 100 s + 1 to 100 s + 100, one group per shader.
DdiBatchWriter& Batch() {
    static DdiBatchWriter s_writer;
    static const bool s_written = [] {
        for (uint32_t s = 0; s < SHADERS; ++s) {
            s_writer.State(s + 1).Textures(1);
            for (uint32_t i = 1; i <= ITEMS / SHADERS; ++i) s_writer.Static(s * (ITEMS / SHADERS) + i, s);
        }
        s_writer.Finish();
        return true;
    }();
    (void)s_written;
    return s_writer;
}

template <typename Entry> void Start(Entry entry, DdiServiceTable* services, DdiServiceTable* live) {
    DdiCmdCreateContext create = {sizeof create, DDI_CMD_CREATE_CONTEXT};
    create.services = DdiAddrOf(services);
    DdiCmdValue update = {sizeof update, DDI_CMD_UPDATE_DEVICE, 0x2b8d};
    if (entry(CONTEXT, sizeof create, &create) || entry(CONTEXT, sizeof update, &update)) abort();
    Content(live);
    for (uint32_t s = 1; s <= SHADERS; ++s) {
        DdiCmdId validate = {sizeof validate, DDI_CMD_VALIDATE_SHADER, s};
        if (entry(CONTEXT, sizeof validate, &validate)) abort();
    }
}

void Enable(GLenum capability, bool on) {
    if (on)
        g_glApi.glEnable(capability);
    else
        g_glApi.glDisable(capability);
}

uint32_t Finish() {
    uint32_t pixel = 0;
    g_glApi.glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, &pixel);
    benchmark::DoNotOptimize(pixel);
    return pixel;
}

// Clears the surface, lets draw draw once, and stops the benchmark unless the pixel is the items' texel: the
// two sides must draw the same pixels.
template <typename Draw> void DrawsTheTexel(benchmark::State& state, Draw draw) {
    g_glApi.glClearColor(0, 0, 0, 0);
    g_glApi.glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    draw();
    uint32_t texel;
    memcpy(&texel, TEXEL, 4);
    if (Finish() != texel) state.SkipWithError("the pixel drawn is not the items' texel");
}

void BM_GlDrawBatch(benchmark::State& state) {
    (void)s_headless;
    static DdiServiceTable s_services = BaseServices();
    Start(DdiGlEntry, &s_services, &IGles3::g_services);
    DdiBatchWriter& writer = Batch();
    const DdiCmdDrawBatch& batch = writer.Finish();
    // The first batch builds the buffers and programs; the figure is the steady state.
    const auto draw = [&] {
        if (DdiGlEntry(CONTEXT, writer.Bytes(), &batch)) abort();
    };
    // Why no loop check: a benchmark stopped with an error runs no iterations.
    DrawsTheTexel(state, draw);
    for (auto _ : state) {
        draw();
        Finish();
    }
    state.SetItemsProcessed((int64_t)state.iterations() * ITEMS);
    DdiCmd destroy = {sizeof destroy, DDI_CMD_DESTROY_CONTEXT};
    DdiGlEntry(CONTEXT, sizeof destroy, &destroy);
}
BENCHMARK(BM_GlDrawBatch)->Unit(benchmark::kMicrosecond);

// The peer: the same triangles in one buffer per format, ten programs sampling one texture and modulating
// by a colour, and per item only what changes: the program, the vertex array, the matrix, the draw. Its
// vertex program moves the position by the back end's half pixel (h) as the back end's programs do.
const char VERTEX[] =
    "#version 300 es\nuniform vec4 m[4];\nuniform vec2 h;\nlayout(location = 0) in vec3 p;\n"
    "layout(location = 1) in vec2 t;\nout vec2 uv;\n"
    "void main() { uv = t; vec4 q = vec4(p, 1.0);\n"
    "  gl_Position = vec4(dot(q, m[0]), dot(q, m[1]), dot(q, m[2]), dot(q, m[3]));\n"
    "  gl_Position.xy += h * gl_Position.w; }\n";
const char FRAGMENT[] = "#version 300 es\nprecision mediump float;\nuniform sampler2D s;\nuniform vec4 c;\n"
                        "in vec2 uv;\nout vec4 o;\nvoid main() { o = texture(s, uv) * c; }\n";

void BM_GlMinimalLoop(benchmark::State& state) {
    static DdiServiceTable s_services = BaseServices();
    Start(DdiGlEntry, &s_services, &IGles3::g_services);
    const GlApi& gl = g_glApi;
    GLuint programs[SHADERS];
    GLint matrix[SHADERS], colour[SHADERS];
    const GLuint vertex = IGles3::GlShaderCompile(GL_VERTEX_SHADER, (GLint)strlen(VERTEX), VERTEX);
    const GLuint fragment = IGles3::GlShaderCompile(GL_FRAGMENT_SHADER, (GLint)strlen(FRAGMENT), FRAGMENT);
    for (uint32_t s = 0; s < SHADERS; ++s) {
        programs[s] = IGles3::GlProgramLink(vertex, fragment);
        if (!programs[s]) abort();
        matrix[s] = gl.glGetUniformLocation(programs[s], "m");
        colour[s] = gl.glGetUniformLocation(programs[s], "c");
        gl.glUseProgram(programs[s]);
        gl.glUniform2fv(gl.glGetUniformLocation(programs[s], "h"), 1,
                        IGles3::IGlDdiGetContext(CONTEXT)->halfPixel);
    }
    GLuint arrays[3], buffers[3], texture = 0;
    gl.glGenVertexArrays(3, arrays);
    gl.glGenBuffers(3, buffers);
    for (uint32_t f = 0; f < 3; ++f) {
        const unsigned stride = GrFvfGetVertexSize(FORMATS[f]);
        std::vector<uint8_t> bytes((size_t)stride * 3 * ITEMS, 0);
        for (uint32_t v = 0; v < 3 * ITEMS; ++v)
            memcpy(bytes.data() + (size_t)v * stride, TRIANGLE + 3 * (v % 3), 12);
        gl.glBindVertexArray(arrays[f]);
        gl.glBindBuffer(GL_ARRAY_BUFFER, buffers[f]);
        gl.glBufferData(GL_ARRAY_BUFFER, (GLsizeiptr)bytes.size(), bytes.data(), GL_STATIC_DRAW);
        gl.glEnableVertexAttribArray(0);
        gl.glVertexAttribPointer(0, 3, GL_FLOAT, GL_FALSE, (GLsizei)stride, nullptr);
        gl.glEnableVertexAttribArray(1);
        gl.glVertexAttribPointer(1, 2, GL_FLOAT, GL_FALSE, (GLsizei)stride,
                                 (const void*)(uintptr_t)(stride - 8));
    }
    gl.glGenTextures(1, &texture);
    gl.glActiveTexture(GL_TEXTURE0);
    gl.glBindTexture(GL_TEXTURE_2D, texture);
    gl.glTexStorage2D(GL_TEXTURE_2D, 1, GL_RGBA8, 4, 4);
    uint8_t texels[4][4][4];
    for (auto& row : texels)
        for (auto& texel : row) memcpy(texel, TEXEL, 4);
    gl.glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 4, 4, GL_RGBA, GL_UNSIGNED_BYTE, texels);
    gl.glBlendFunc(GL_ONE, GL_ONE);
    // Items in the order the back end draws them: by shader, then by format.
    struct Item {
        uint32_t shader, format, first;
    };
    std::vector<Item> items;
    uint32_t used[3] = {};
    for (uint32_t s = 0; s < SHADERS; ++s)
        for (uint32_t f = 0; f < 3; ++f)
            for (uint32_t i = 1; i <= ITEMS / SHADERS; ++i)
                if ((s * (ITEMS / SHADERS) + i) % 3 == f) items.push_back({s, (f + 0) % 3, 3 * used[f]++});
    const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    const float white[4] = {1, 1, 1, 1};
    const auto draw = [&] {
        uint32_t program = ~0u, array = ~0u;
        for (const Item& item : items) {
            if (item.shader != program) {
                gl.glUseProgram(programs[item.shader]);
                Enable(GL_BLEND, Additive(item.shader + 1));
                program = item.shader;
            }
            if (item.format != array) {
                gl.glBindVertexArray(arrays[item.format]);
                array = item.format;
            }
            gl.glUniform4fv(matrix[program], 4, m);
            gl.glUniform4fv(colour[program], 1, white);
            gl.glDrawArrays(GL_TRIANGLES, (GLint)item.first, 3);
        }
    };
    DrawsTheTexel(state, draw);
    for (auto _ : state) {
        draw();
        Finish();
    }
    state.SetItemsProcessed((int64_t)state.iterations() * ITEMS);
    for (GLuint program : programs) gl.glDeleteProgram(program);
    gl.glDeleteShader(vertex);
    gl.glDeleteShader(fragment);
    gl.glDeleteVertexArrays(3, arrays);
    gl.glDeleteBuffers(3, buffers);
    gl.glDeleteTextures(1, &texture);
    gl.glBindVertexArray(0);
    DdiCmd destroy = {sizeof destroy, DDI_CMD_DESTROY_CONTEXT};
    DdiGlEntry(CONTEXT, sizeof destroy, &destroy);
}
BENCHMARK(BM_GlMinimalLoop)->Unit(benchmark::kMicrosecond);

void BM_Dx9DrawBatch(benchmark::State& state) {
    PlatD3d9FakeMachine machine;
    machine.adapters.push_back(PlatD3d9FakeHalAdapter(0x10DE, 0x0600, PlatD3d9FakeDriver(6, 14, 11, 9000)));
    PlatD3d9FakeInstall(machine);
    static DdiServiceTable s_services = BaseServices();
    Start(DdiDx9Entry, &s_services, &IDx9::g_services);
    DdiBatchWriter& writer = Batch();
    const DdiCmdDrawBatch& batch = writer.Finish();
    if (DdiDx9Entry(CONTEXT, writer.Bytes(), &batch)) abort();
    PlatD3d9FakeClearJournal();
    unsigned batches = 0;
    for (auto _ : state) {
        if (DdiDx9Entry(CONTEXT, writer.Bytes(), &batch)) abort();
        // The stand-in journals every call; emptied now and then outside the timing.
        if (++batches % 16 == 0) {
            state.PauseTiming();
            PlatD3d9FakeClearJournal();
            state.ResumeTiming();
        }
    }
    state.SetItemsProcessed((int64_t)state.iterations() * ITEMS);
    // The target is per item: the time per iteration over 1,000.
    state.counters["target_us"] = ITEMS * 1.0;
    DdiCmd destroy = {sizeof destroy, DDI_CMD_DESTROY_CONTEXT};
    DdiDx9Entry(CONTEXT, sizeof destroy, &destroy);
    PlatD3d9FakeUninstall();
}
BENCHMARK(BM_Dx9DrawBatch)->Unit(benchmark::kMicrosecond);

const BenchPair PAIRS[] = {
    {"BM_GlDrawBatch", "BM_GlMinimalLoop"},
};

} // namespace

BENCH_MAIN_WITH_RATIOS(PAIRS)
