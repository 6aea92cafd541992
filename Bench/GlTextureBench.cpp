// GlTextureBench.cpp: a 1024 x 1024 ABGR 8888 texture with its 11 levels made by the GL ES 3 back end (format
// choice, storage, the core filling each level into the kept copy, one upload per level, release) beside the
// same storage and a raw glTexSubImage2D loop over the same levels straight on Mesa, headless.
#include "Bench/BenchRatio.h"
#include "Engine/Gr/Gles3/Gles3Local.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t CONTEXT = 1, SIDE = 1024, LEVELS = 11, ABGR = 24, TEXTURE_ID = 1;

// Why: the benchmark draws headless whatever display the machine has, as the tests do.
const bool s_headless = setenv("SDL_VIDEODRIVER", "dummy", 0) == 0;

// The core's image: every level, tight rows.
std::vector<std::vector<uint8_t>> MakeLevels() {
    std::vector<std::vector<uint8_t>> levels;
    for (uint32_t level = 0; level < LEVELS; ++level) {
        const uint32_t side = SIDE >> level;
        std::vector<uint8_t> texels((size_t)side * side * 4);
        for (size_t i = 0; i < texels.size(); ++i) texels[i] = (uint8_t)(i * 7 + level);
        levels.push_back(std::move(texels));
    }
    return levels;
}
const std::vector<std::vector<uint8_t>> s_levels = MakeLevels();

DdiServiceTable Services() {
    DdiServiceTable table = {};
    table.deviceGetMetric = [](uint32_t, uint32_t metric, int32_t* value) -> uint32_t {
        if (metric != 10 && metric != 11) return 0;
        *value = 256;
        return 1;
    };
    table.deviceGetMode = [](uint32_t, uint32_t* mode) -> uint32_t {
        *mode = 2;
        return 1;
    };
    table.deviceGetFlags = [](uint32_t) -> uint32_t { return 0; };
    table.deviceGetTitle = [](uint32_t) { return "GlTextureBench"; };
    table.deviceSetModeMetric = [](uint32_t, uint32_t, uint32_t, int32_t, uint32_t) {};
    table.deviceSetMode = [](uint32_t, uint32_t, uint32_t) {};
    table.textureGetType = [](uint32_t) -> uint32_t { return DDI_TEXTURE_2D; };
    table.textureGetDesc = [](uint32_t, GrImageDims* dims, uint32_t* levels, uint32_t* flags) {
        *dims = {SIDE, SIDE};
        *levels = LEVELS;
        *flags = 0;
    };
    table.textureGetFormat = [](uint32_t, uint32_t attempt, uint32_t* format, uint32_t* bits) -> uint32_t {
        *format = attempt ? GR_FORMATS : ABGR;
        *bits = 32;
        return attempt == 0;
    };
    table.textureBlt = [](uint32_t, void* dest, uint32_t, uint32_t, uint32_t level) {
        memcpy(dest, s_levels[level].data(), s_levels[level].size());
    };
    table.idMarkCreated = [](uint32_t, uint32_t, uint32_t) {};
    return table;
}

IGles3::CContext* Context() {
    static DdiServiceTable s_services = Services();
    static IGles3::CContext* s_context = [] {
        (void)s_headless;
        DdiCmdCreateContext create = {sizeof(create), DDI_CMD_CREATE_CONTEXT, 0, DdiAddrOf(&s_services)};
        DdiCmdValue update = {sizeof(update), DDI_CMD_UPDATE_DEVICE, 0x2b8d};
        if (DdiGlEntry(CONTEXT, sizeof(create), &create) || DdiGlEntry(CONTEXT, sizeof(update), &update))
            abort();
        return IGles3::IGlDdiGetContext(CONTEXT);
    }();
    return s_context;
}

void BM_GlesTextureUpload(benchmark::State& state) {
    IGles3::CContext* context = Context();
    // Why: the first texture of a context pays for the driver's own set-up; both sides start warm.
    IGles3::IGlTextureCreate(context, TEXTURE_ID);
    IGles3::IGlTextureRelease(context, TEXTURE_ID);
    for (auto _ : state) {
        IGles3::IGlTextureCreate(context, TEXTURE_ID);
        glFinish();
        IGles3::IGlTextureRelease(context, TEXTURE_ID);
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)(SIDE * SIDE * 4 * 4 / 3));
}
// Real time: Mesa's software rasteriser copies texels on threads of its own.
BENCHMARK(BM_GlesTextureUpload)->Unit(benchmark::kMillisecond)->UseRealTime();

// The same texture made straight on Mesa: storage, a glTexSubImage2D per level from the image, deletion.
void BM_MesaTexSubImage(benchmark::State& state) {
    Context();
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    GLuint warm = 0;
    glGenTextures(1, &warm);
    glBindTexture(GL_TEXTURE_2D, warm);
    glTexStorage2D(GL_TEXTURE_2D, LEVELS, GL_RGBA8, SIDE, SIDE);
    glDeleteTextures(1, &warm);
    for (auto _ : state) {
        GLuint name = 0;
        glGenTextures(1, &name);
        glBindTexture(GL_TEXTURE_2D, name);
        glTexStorage2D(GL_TEXTURE_2D, LEVELS, GL_RGBA8, SIDE, SIDE);
        for (uint32_t level = 0; level < LEVELS; ++level) {
            const GLsizei side = (GLsizei)(SIDE >> level);
            glTexSubImage2D(GL_TEXTURE_2D, (GLint)level, 0, 0, side, side, GL_RGBA, GL_UNSIGNED_BYTE,
                            s_levels[level].data());
        }
        glFinish();
        glBindTexture(GL_TEXTURE_2D, 0);
        glDeleteTextures(1, &name);
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)(SIDE * SIDE * 4 * 4 / 3));
}
BENCHMARK(BM_MesaTexSubImage)->Unit(benchmark::kMillisecond)->UseRealTime();

const BenchPair PAIRS[] = {
    {"BM_GlesTextureUpload/real_time", "BM_MesaTexSubImage/real_time"},
};

} // namespace

BENCH_MAIN_WITH_RATIOS(PAIRS)
