// AgentTextBench.cpp: the agent texts' per-frame pass over 300 fixed-size labels (a third of their agents off
// screen, the rest in groups of five at one point so that the pass stacks them), with the allocations a pass
// makes once the first has run (the figure to hold is 0; no standard component stacks frames over a camera,
// so the figure stands beside its target of 150 us); and the floaters' curves beside GSL's spline on the
// same keys: linear curves (both must give the same values) and the Catmull-Rom curve of a number's opacity
// beside GSL's cubic spline through the same keys (at least as fast), with the times in rising order (which
// suits GSL's accelerator, which keeps the last segment) and scattered as a frame's floaters read them.
#include "Base/Rtl/MemLocal.h"
#include "Bench/BenchFrame.h"
#include "Bench/BenchRatio.h"
#include "Engine/Frame/FrameLocal.h"
#include "Vq/Ui/Game/AgentText/AtLocal.h"

#include <benchmark/benchmark.h>
#include <gsl/gsl_errno.h>
#include <gsl/gsl_spline.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <malloc.h>
#include <vector>

// ---- Counting allocations (the runtime's heap, which operator new also takes) ----

namespace {

unsigned long s_atBenchAllocs = 0;

void* AtBenchAlloc(size_t bytes) {
    ++s_atBenchAllocs;
    return malloc(bytes);
}
void* AtBenchRealloc(void* block, size_t bytes) {
    ++s_atBenchAllocs;
    return realloc(block, bytes);
}
size_t AtBenchUsableSize(void* block) {
    return malloc_usable_size(block);
}
const MemHeap AT_BENCH_HEAP = {AtBenchAlloc, AtBenchRealloc, free, AtBenchUsableSize};

// ---- The pass over 300 labels ----

constexpr unsigned AT_BENCH_LABELS = 300;
constexpr float AT_BENCH_DEPTH = 1000;

MathVec3 AtBenchPosition(uint32_t agent) {
    // Every third agent behind the camera; the others in groups of five over a 10 x 4 grid of points.
    if (agent % 3 == 0) return {0, -AT_BENCH_DEPTH, 0};
    const uint32_t group = agent / 5;
    const float nx = -0.9f + 0.18f * (float)(group % 10), ny = -0.6f + 0.4f * (float)((group / 10) % 4);
    return {nx * AT_BENCH_DEPTH, AT_BENCH_DEPTH, -ny * AT_BENCH_DEPTH - 2};
}

AtCalls AtBenchCalls() {
    AtCalls calls = {};
    calls.avValidate = [](uint32_t) { return true; };
    calls.avGetPosition = AtBenchPosition;
    calls.avGetHeight = [](uint32_t) { return 100.0f; };
    calls.avViewFlag1 = [](uint32_t) { return false; };
    calls.avGetAllegiance = [](uint32_t) { return 1u; };
    calls.camEye = [] { return MathVec3{0, 0, 0}; };
    calls.viewSize = [](MathVec2* out) { *out = {1280, 720}; };
    calls.floaterScalePref = [] { return 50u; };
    calls.chatLanguageMode = [] { return 0u; };
    calls.chatFilter = [](wchar*, uint32_t) {};
    calls.iconCreateList = [] { return HFrameImageList(); };
    calls.iconSetImage = [](HFrameImageList, unsigned, uint32_t) {};
    return calls;
}

class AtBenchLabel : public AtSetMember {
public:
    AtBenchLabel(uint32_t frameId, uint32_t agent) : AtSetMember(AtAvoidSet(), frameId, agent) {}
    bool Layout() override {
        if (!UpdateAnchor()) return false;
        SetSize(90, 18);
        return true;
    }
};

int32_t AtBenchLabelProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == FRAME_MSG_CREATE) {
        *hdr->param = (uintptr_t) new AtBenchLabel(hdr->frameId, (uint32_t)*(const uintptr_t*)msg);
    } else if (hdr->msgId == FRAME_MSG_DESTROY) {
        delete (AtBenchLabel*)*hdr->param;
        *hdr->param = 0;
        return FrameCallBaseProc(hdr, msg, result);
    }
    return AtBaseFrameProc(hdr, msg, result);
}

void AtBenchCamera() {
    const GrMatrix view = {{{1, 0, 0, 0}, {0, 0, -1, 0}, {0, 1, 0, 0}}, 0};
    GrTransformSetMatrix(GR_TRANSFORM_VIEW, &view);
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
}

void BM_AtUpdate(benchmark::State& state) {
    CBenchFrameSystem system;
    const AtCalls calls = AtBenchCalls();
    AtSetCallsForTest(&calls);
    const uint32_t host = FrameCreate(0, 0, 1, nullptr, 0, nullptr);
    FrameSetRect(host, {0, 0}, {1280, 720});
    FrameRectLayoutPass();
    // Why no AtInitialize: the pass needs none of the shared materials, whose art lives in an archive.
    for (uint32_t agent = 1; agent <= AT_BENCH_LABELS; ++agent)
        FrameCreate(host, 0, 0x7000000 + agent, AtBenchLabelProc, agent, nullptr);
    AtBenchCamera();
    AtUpdate();
    MemSetHeap(&AT_BENCH_HEAP);
    s_atBenchAllocs = 0;
    for (auto _ : state) AtUpdate();
    MemSetHeap(nullptr);
    state.counters["allocs_per_iter"] = (double)s_atBenchAllocs / (double)state.iterations();
    state.counters["labels"] = AtAvoidCount();
    state.counters["target_us"] = 150;
    FrameDestroy(host);
    AtSetCallsForTest(nullptr);
}
BENCHMARK(BM_AtUpdate)->Unit(benchmark::kMicrosecond);

// ---- Curves beside GSL ----

constexpr unsigned AT_BENCH_SAMPLES = 1024;
// A number's opacity (spline 0, six keys) and, linear, its height keys spread to six.
const AtKey AT_BENCH_OPACITY[] = {{0, 0.001f},    {0.200865f, 0.37137f}, {0.424039f, 1},
                                  {0.837391f, 1}, {1.080876f, 0.37137f}, {1.25f, 0}};

// The times in rising order, or scattered as a frame's floaters read them (each at its own age): a fixed
// stride through the samples.
std::vector<float> AtBenchTimes(bool scattered = false) {
    std::vector<float> times(AT_BENCH_SAMPLES);
    for (unsigned i = 0; i < AT_BENCH_SAMPLES; ++i) {
        const unsigned k = scattered ? (i * 389) % AT_BENCH_SAMPLES : i;
        times[i] = 1.25f * (float)k / (float)(AT_BENCH_SAMPLES - 1);
    }
    return times;
}

struct AtBenchGsl {
    explicit AtBenchGsl(const gsl_interp_type* type) {
        for (unsigned i = 0; i < 6; ++i) {
            x[i] = AT_BENCH_OPACITY[i].time;
            y[i] = AT_BENCH_OPACITY[i].value;
        }
        spline = gsl_spline_alloc(type, 6);
        accel = gsl_interp_accel_alloc();
        gsl_spline_init(spline, x, y, 6);
    }
    ~AtBenchGsl() {
        gsl_spline_free(spline);
        gsl_interp_accel_free(accel);
    }
    double x[6], y[6];
    gsl_spline* spline;
    gsl_interp_accel* accel;
};

// Both give the same values on the linear curve (our floats against GSL's doubles).
bool AtBenchSameLinear() {
    AtBenchGsl gsl(gsl_interp_linear);
    for (const float t : AtBenchTimes()) {
        const double peer = gsl_spline_eval(gsl.spline, t, gsl.accel);
        if (std::fabs(AtCurveEval(AT_BENCH_OPACITY, 6, t, false) - peer) > 1e-5) {
            fprintf(stderr, "AgentTextBench: t %f ours %f GSL %f\n", t, AtCurveEval(AT_BENCH_OPACITY, 6, t, false), peer);
            return false;
        }
    }
    return true;
}

void BM_AtCurve(benchmark::State& state, bool cubic, bool scattered) {
    if (!cubic && !AtBenchSameLinear()) return state.SkipWithError("the linear curves differ");
    const std::vector<float> times = AtBenchTimes(scattered);
    for (auto _ : state) {
        float sum = 0;
        for (const float t : times) sum += AtCurveEval(AT_BENCH_OPACITY, 6, t, cubic);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed((int64_t)state.iterations() * AT_BENCH_SAMPLES);
}
BENCHMARK_CAPTURE(BM_AtCurve, linear, false, false);
BENCHMARK_CAPTURE(BM_AtCurve, cubic, true, false);
BENCHMARK_CAPTURE(BM_AtCurve, linear_scattered, false, true);
BENCHMARK_CAPTURE(BM_AtCurve, cubic_scattered, true, true);

void BM_GslSpline(benchmark::State& state, bool cubic, bool scattered) {
    if (!cubic && !AtBenchSameLinear()) return state.SkipWithError("the linear curves differ");
    AtBenchGsl gsl(cubic ? gsl_interp_cspline : gsl_interp_linear);
    const std::vector<float> times = AtBenchTimes(scattered);
    for (auto _ : state) {
        double sum = 0;
        for (const float t : times) sum += gsl_spline_eval(gsl.spline, t, gsl.accel);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed((int64_t)state.iterations() * AT_BENCH_SAMPLES);
}
BENCHMARK_CAPTURE(BM_GslSpline, linear, false, false);
BENCHMARK_CAPTURE(BM_GslSpline, cubic, true, false);
BENCHMARK_CAPTURE(BM_GslSpline, linear_scattered, false, true);
BENCHMARK_CAPTURE(BM_GslSpline, cubic_scattered, true, true);

const BenchPair AT_BENCH_PAIRS[] = {
    {"BM_AtCurve/linear", "BM_GslSpline/linear"},
    {"BM_AtCurve/cubic", "BM_GslSpline/cubic"},
    {"BM_AtCurve/linear_scattered", "BM_GslSpline/linear_scattered"},
    {"BM_AtCurve/cubic_scattered", "BM_GslSpline/cubic_scattered"},
};

} // namespace

BENCH_MAIN_WITH_RATIOS(AT_BENCH_PAIRS)
