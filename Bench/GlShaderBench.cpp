// GlShaderBench.cpp: a generated vertex program on the GL ES 3 back end: generating its tokens and
// translating them to GLSL, alone beside its target (no peer generates these programs): at most a tenth of
// what Mesa then takes to compile and link that text, printed as the reference of that target (other work,
// not a peer). And a hit of the stage-program cache beside the standard library's hash map finding the same
// words without copying them (heterogeneous lookup, libstdc++'s byte hash).
#include "Bench/BenchRatio.h"
#include "Engine/Gr/Gles3/Gles3Local.h"
#include "Engine/Gr/GrFvf.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

constexpr uint32_t CONTEXT = 1;

// Why: the benchmark draws headless whatever display the machine has, as the tests do; and Mesa's shader
// cache would answer the same text from its last compile, where a cache miss of ours compiles it afresh.
const bool s_headless =
    setenv("SDL_VIDEODRIVER", "dummy", 0) == 0 && setenv("MESA_SHADER_CACHE_DISABLE", "true", 1) == 0;

void Context() {
    static DdiServiceTable s_services = [] {
        DdiServiceTable table = {};
        table.deviceGetMetric = [](uint32_t, uint32_t metric, int32_t* value) -> uint32_t {
            if (metric != 10 && metric != 11) return 0;
            *value = 64;
            return 1;
        };
        table.deviceGetMode = [](uint32_t, uint32_t* mode) -> uint32_t {
            *mode = 2;
            return 1;
        };
        table.deviceGetFlags = [](uint32_t) -> uint32_t { return 0; };
        table.deviceGetTitle = [](uint32_t) { return "GlShaderBench"; };
        table.deviceSetModeMetric = [](uint32_t, uint32_t, uint32_t, int32_t, uint32_t) {};
        table.deviceSetMode = [](uint32_t, uint32_t, uint32_t) {};
        return table;
    }();
    static const bool s_made = [] {
        (void)s_headless;
        DdiCmdCreateContext create = {};
        create.bytes = sizeof(create);
        create.type = DDI_CMD_CREATE_CONTEXT;
        create.services = DdiAddrOf(&s_services);
        DdiCmdValue update = {};
        update.bytes = sizeof(update);
        update.type = DDI_CMD_UPDATE_DEVICE;
        update.value = 0x2b8d;
        if (DdiGlEntry(CONTEXT, sizeof(create), &create) || DdiGlEntry(CONTEXT, sizeof(update), &update))
            abort();
        return true;
    }();
    (void)s_made;
}

// A skinned, lit key with two texture words: a typical model's program.
constexpr uint32_t FVF = GR_FVF_POSITION | GR_FVF_GROUP | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(2);
constexpr uint32_t FLAGS = 0x100 | 2 | (2 << 3);
const uint32_t TEXGEN[] = {0, 0x33 | 0x2000};
const char FRAGMENT[] = "#version 300 es\nprecision highp float;\nin vec4 v_fog;\nin vec4 v_output0;\n"
                        "in vec4 v_texcoord0;\nout vec4 fragColor;\nvoid main () {\n"
                        "  fragColor = v_output0 * v_texcoord0 * v_fog;\n}\n";

// Generates and translates the key; the text is left in text.
void GenerateAndTranslate(TArray<uint32_t>* tokens, TArray<uint32_t>* map, std::string* text) {
    map->Trim(0);
    if (!IGles3::IGlShaderGenVertex(tokens, map, FLAGS, FVF, 2, TEXGEN, 8)) abort();
    const char* names[64];
    uint32_t words[64];
    const uint32_t count = map->Count() / 2;
    for (uint32_t i = 0; i < count; ++i) {
        names[i] = ShaderConstName((*map)[2 * i]);
        words[i] = (*map)[2 * i + 1];
    }
    if (!IGles3::IGlShaderGlslTranslate(tokens->Ptr(), tokens->Count(), {count, names, words}, FVF, 0, 0,
                                        text))
        abort();
}

void BM_ShaderGenTranslate(benchmark::State& state) {
    TArray<uint32_t> tokens, map;
    std::string text;
    for (auto _ : state) {
        GenerateAndTranslate(&tokens, &map, &text);
        benchmark::DoNotOptimize(text.data());
    }
    state.SetLabel("no peer; target: at most 0.1 of Mesa's compile and link");
}
BENCHMARK(BM_ShaderGenTranslate)->Unit(benchmark::kMicrosecond);

void BM_MesaCompileLink(benchmark::State& state) {
    Context();
    TArray<uint32_t> tokens, map;
    std::string text;
    GenerateAndTranslate(&tokens, &map, &text);
    const GLuint fragment = IGles3::GlShaderCompile(GL_FRAGMENT_SHADER, (GLint)strlen(FRAGMENT), FRAGMENT);
    if (!fragment) abort();
    for (auto _ : state) {
        const GLuint vertex = IGles3::GlShaderCompile(GL_VERTEX_SHADER, (GLint)text.size(), text.c_str());
        const GLuint program = vertex ? IGles3::GlProgramLink(vertex, fragment) : 0;
        if (!program) abort();
        g_glApi.glDeleteProgram(program);
        g_glApi.glDeleteShader(vertex);
    }
    g_glApi.glDeleteShader(fragment);
    state.SetLabel("for scale, not a peer: Mesa compiling and linking the text");
}
BENCHMARK(BM_MesaCompileLink)->Unit(benchmark::kMicrosecond);

// A two-stage pass's blocks (texture-stage and sampler block per record, the closing record's two) and its
// four key words, as a stage shader hands them to the cache at every draw.
const uint32_t STAGE_WORDS[] = {0x48, 0, 0, 0xE0, 2, 2, 1, 0x1A, 4, 1, 4, 0xE0, 2, 2, 2, 0, 0};
const uint32_t STAGE_KEY[4] = {1, 0, 1, 0x800};

// The cache's key: the four key words and the blocks. The map owns copies; a lookup views the caller's words.
struct StageMapView {
    const uint32_t* key;
    uint32_t count;
    const uint32_t* words;
};
struct StageMapKey {
    uint32_t key[4];
    std::vector<uint32_t> words;
    StageMapView View() const { return {key, (uint32_t)words.size(), words.data()}; }
};
struct StageMapHash {
    using is_transparent = void;
    size_t operator()(const StageMapView& v) const {
        const size_t words =
            std::hash<std::string_view>()({(const char*)v.words, v.count * sizeof(uint32_t)});
        return words ^ std::hash<std::string_view>()({(const char*)v.key, 4 * sizeof(uint32_t)}) * 31;
    }
    size_t operator()(const StageMapKey& k) const { return (*this)(k.View()); }
};
struct StageMapEqual {
    using is_transparent = void;
    static bool Same(const StageMapView& a, const StageMapView& b) {
        return !memcmp(a.key, b.key, 4 * sizeof(uint32_t)) && a.count == b.count &&
               !memcmp(a.words, b.words, a.count * sizeof(uint32_t));
    }
    bool operator()(const StageMapKey& a, const StageMapKey& b) const { return Same(a.View(), b.View()); }
    bool operator()(const StageMapView& a, const StageMapKey& b) const { return Same(a, b.View()); }
    bool operator()(const StageMapKey& a, const StageMapView& b) const { return Same(a.View(), b); }
};
typedef std::unordered_map<StageMapKey, GLuint, StageMapHash, StageMapEqual> StageMap;

constexpr uint32_t STAGE_COUNT = sizeof(STAGE_WORDS) / 4;

// The program the cache answers for the stage words, made on first use.
GLuint StageShaderOf(IGles3::GlShaderCache* cache) {
    return IGles3::GlShaderCacheGetStageShader(cache, STAGE_KEY[0], STAGE_KEY[1], STAGE_KEY[2], STAGE_KEY[3],
                                               STAGE_COUNT, STAGE_WORDS);
}

void BM_StageShaderCacheHit(benchmark::State& state) {
    Context();
    IGles3::GlShaderCache* cache = IGles3::GlShaderCacheCreate();
    if (!StageShaderOf(cache)) abort();
    for (auto _ : state) benchmark::DoNotOptimize(StageShaderOf(cache));
    IGles3::GlShaderCacheDestroy(cache);
}
BENCHMARK(BM_StageShaderCacheHit);

// The same hit in the standard library's map: the same words hashed and compared where they lie, as the
// cache receives them; it must answer the program the cache made.
void BM_UnorderedMapHit(benchmark::State& state) {
    Context();
    IGles3::GlShaderCache* cache = IGles3::GlShaderCacheCreate();
    const GLuint shader = StageShaderOf(cache);
    StageMap map;
    StageMapKey key = {{STAGE_KEY[0], STAGE_KEY[1], STAGE_KEY[2], STAGE_KEY[3]},
                       std::vector<uint32_t>(STAGE_WORDS, STAGE_WORDS + STAGE_COUNT)};
    map.emplace(std::move(key), shader);
    const StageMapView view = {STAGE_KEY, STAGE_COUNT, STAGE_WORDS};
    if (!shader || map.find(view) == map.end() || map.find(view)->second != shader) {
        IGles3::GlShaderCacheDestroy(cache);
        return state.SkipWithError("the map does not answer the cache's program");
    }
    for (auto _ : state) benchmark::DoNotOptimize(map.find(view)->second);
    IGles3::GlShaderCacheDestroy(cache);
}
BENCHMARK(BM_UnorderedMapHit);

const BenchPair PAIRS[] = {
    {"BM_StageShaderCacheHit", "BM_UnorderedMapHit"},
};

} // namespace

BENCH_MAIN_WITH_RATIOS(PAIRS)
