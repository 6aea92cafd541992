// Gles3Bench.cpp: the GL ES 3 back end on Mesa's software rasteriser, headless: a clear, present and
// read-back of a 640 x 480 pbuffer through the command walk beside the same GL and EGL calls made straight on
// Mesa, and the walk over 10,000 small records (as the entry runs it, its dispatch inlined) beside a bare
// switch over the same bytes.
#include "Bench/BenchRatio.h"
#include "Engine/Gr/Gles3/Gles3Local.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

constexpr uint32_t CONTEXT = 1, WIDTH = 640, HEIGHT = 480, RECORDS = 10000;

// Why: the benchmark draws headless whatever display the machine has, as the tests do.
const bool s_headless = setenv("SDL_VIDEODRIVER", "dummy", 0) == 0;

template <typename T> T Cmd(uint32_t type) {
    T cmd = {};
    cmd.bytes = sizeof(T);
    cmd.type = type;
    return cmd;
}

uint32_t GetMetric(uint32_t, uint32_t metric, int32_t* value) {
    if (metric != 10 && metric != 11) return 0;
    *value = metric == 10 ? (int32_t)WIDTH : (int32_t)HEIGHT;
    return 1;
}

// The core's side the device needs: a 640 x 480 window in mode 2.
DdiServiceTable Services() {
    DdiServiceTable table = {};
    table.deviceGetMetric = GetMetric;
    table.deviceGetMode = [](uint32_t, uint32_t* mode) -> uint32_t {
        *mode = 2;
        return 1;
    };
    table.deviceGetFlags = [](uint32_t) -> uint32_t { return 0; };
    table.deviceGetTitle = [](uint32_t) { return "Gles3Bench"; };
    table.deviceSetModeMetric = [](uint32_t, uint32_t, uint32_t, int32_t, uint32_t) {};
    table.deviceSetMode = [](uint32_t, uint32_t, uint32_t) {};
    return table;
}

IGles3::CContext* Context() {
    static DdiServiceTable s_services = Services();
    static IGles3::CContext* s_context = [] {
        (void)s_headless;
        DdiCmdCreateContext create = Cmd<DdiCmdCreateContext>(DDI_CMD_CREATE_CONTEXT);
        create.services = DdiAddrOf(&s_services);
        DdiCmdValue update = Cmd<DdiCmdValue>(DDI_CMD_UPDATE_DEVICE);
        update.value = 0x2b8d;
        if (DdiGlEntry(CONTEXT, sizeof(create), &create) || DdiGlEntry(CONTEXT, sizeof(update), &update))
            abort();
        return IGles3::IGlDdiGetContext(CONTEXT);
    }();
    return s_context;
}

std::vector<uint8_t> s_pixels(WIDTH* HEIGHT * 4);

void KeepPixels(void*, uint32_t, const GrImageDims*, const void* sourceBits, uint32_t,
                const GrImageDims* size, uint32_t pitch) {
    memcpy(s_pixels.data(), sourceBits, (size_t)pitch * size->height);
}

struct Frame {
    DdiCmdClear clear;
    DdiCmdValue present;
    DdiCmdReadBackBuffer readBack;
};
static_assert(sizeof(Frame) == sizeof(DdiCmdClear) + sizeof(DdiCmdValue) + sizeof(DdiCmdReadBackBuffer));

void BM_GlesFrame(benchmark::State& state) {
    Context();
    Frame frame = {Cmd<DdiCmdClear>(DDI_CMD_CLEAR), Cmd<DdiCmdValue>(DDI_CMD_PRESENT),
                   Cmd<DdiCmdReadBackBuffer>(DDI_CMD_READ_BACK_BUFFER)};
    frame.clear.flags = 1;
    frame.readBack.convert = DdiAddrOf((const void*)&KeepPixels);
    uint32_t colour = 0;
    for (auto _ : state) {
        frame.clear.colour = 0xFF000000 | colour++;
        if (DdiGlEntry(CONTEXT, sizeof(frame), &frame)) state.SkipWithError("frame failed");
        benchmark::DoNotOptimize(s_pixels.data());
    }
}
BENCHMARK(BM_GlesFrame)->Unit(benchmark::kMicrosecond);

// The same work on a pbuffer of its own in the same display and context, then the back end's surface again.
void BM_MesaFrame(benchmark::State& state) {
    IGles3::CContext* context = Context();
    const EGLDisplay display = GlBindGetDisplay();
    const EGLint attributes[] = {EGL_WIDTH, (EGLint)WIDTH, EGL_HEIGHT, (EGLint)HEIGHT, EGL_NONE};
    const EGLSurface surface = eglCreatePbufferSurface(display, context->devConfig, attributes);
    eglMakeCurrent(display, surface, surface, context->devContext);
    std::vector<uint8_t> pixels(WIDTH * HEIGHT * 4), flipped(pixels.size());
    uint32_t colour = 0;
    for (auto _ : state) {
        const uint32_t c = colour++;
        glClearColor((float)(c >> 16 & 0xFF) / 255.0f, (float)(c >> 8 & 0xFF) / 255.0f,
                     (float)(c & 0xFF) / 255.0f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
        eglSwapBuffers(display, surface);
        glReadPixels(0, 0, WIDTH, HEIGHT, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        for (uint32_t y = 0; y < HEIGHT; ++y)
            memcpy(&flipped[(size_t)y * WIDTH * 4], &pixels[(size_t)(HEIGHT - 1 - y) * WIDTH * 4], WIDTH * 4);
        benchmark::DoNotOptimize(flipped.data());
    }
    eglMakeCurrent(display, context->devSurface, context->devSurface, context->devContext);
    eglDestroySurface(display, surface);
}
BENCHMARK(BM_MesaFrame)->Unit(benchmark::kMicrosecond);

// 10,000 records of 12 and 16 bytes, types spread over the small ones.
std::vector<uint32_t> SmallRecords() {
    std::vector<uint32_t> words;
    for (uint32_t i = 0; i < RECORDS; ++i) {
        const uint32_t type = i % 7;
        if (i % 3)
            words.insert(words.end(), {12, type, i});
        else
            words.insert(words.end(), {16, type, i, ~i});
    }
    return words;
}

// The work per record: a switch over its type into a sum.
inline uint32_t Work(const uint32_t* record, uint32_t sum) {
    switch (record[1]) {
    case 0:
        return sum + record[2];
    case 1:
        return sum ^ record[2];
    case 2:
        return sum - record[2];
    case 3:
        return sum + (record[2] << 1);
    case 4:
        return sum * 3 + 1;
    case 5:
        return sum + record[0];
    default:
        return sum + 7;
    }
}

void BM_GlWalk(benchmark::State& state) {
    const std::vector<uint32_t> words = SmallRecords();
    for (auto _ : state) {
        uint32_t sum = 0;
        DdiWalkWith(words.data(), (uint32_t)(words.size() * 4), [&sum](const DdiCmd& cmd) {
            sum = Work((const uint32_t*)&cmd, sum);
            return 0u;
        });
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * RECORDS);
}
BENCHMARK(BM_GlWalk);

void BM_BareSwitch(benchmark::State& state) {
    const std::vector<uint32_t> words = SmallRecords();
    for (auto _ : state) {
        uint32_t sum = 0;
        const uint8_t* at = (const uint8_t*)words.data();
        const uint8_t* end = at + words.size() * 4;
        while (at < end) {
            sum = Work((const uint32_t*)at, sum);
            at += ((const uint32_t*)at)[0];
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed(state.iterations() * RECORDS);
}
BENCHMARK(BM_BareSwitch);

const BenchPair PAIRS[] = {
    {"BM_GlesFrame", "BM_MesaFrame"},
    {"BM_GlWalk", "BM_BareSwitch"},
};

} // namespace

BENCH_MAIN_WITH_RATIOS(PAIRS)
