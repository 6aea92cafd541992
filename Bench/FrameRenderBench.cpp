// FrameRenderBench.cpp: the render cache over 1,000 and 5,000 frames of windows with children, each frame
// showing a background (layer 0) and a client quad (layer 4): a full rebuild (draw list, batches, drawing)
// and the steady draw of unchanged batches. The steady draw counts the allocations it makes (the figure to
// hold is 0). No standard peer walks frames, layers and materials into batches, so the figures stand alone
// beside their targets ("target_us"): a rebuild within 1 ms for 1,000 frames and 5 ms for 5,000, a steady
// draw within 50 us at 5,000.
#include "Base/Rtl/MemLocal.h"
#include "Bench/BenchFrame.h"
#include "Bench/BenchRatio.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Gr/DdiRecord.h"
#include "Engine/Gr/GrDeviceLocal.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <malloc.h>
#include <vector>

namespace {

// ---- A device that draws nothing ----

// Why a device on the recording back end: the toolkit asks its device's interface and adapter at start (the
// cursor); only the two calls the cache makes are cut short, so the figures hold the cache alone.
class CSinkDevice : public CIGrDevice {
public:
    unsigned DrawModels(unsigned count, const HGrModel* models, uint32_t) override {
        benchmark::DoNotOptimize(models);
        return count;
    }
    void SetViewport(const MathRect& rect) override { benchmark::DoNotOptimize(rect.x0); }
};

HGrDevice SinkDeviceOpen() {
    if (!DdiRecordIsInstalled()) DdiRecordInstall();
    return IGrDeviceOpen(new CSinkDevice, GR_INTERFACE_RECORD, 0, nullptr, false);
}

// ---- Counting allocations ----

unsigned long s_allocs = 0;
void* CountAlloc(size_t bytes) {
    ++s_allocs;
    return malloc(bytes);
}
void* CountRealloc(void* block, size_t bytes) {
    ++s_allocs;
    return realloc(block, bytes);
}
size_t UsableSize(void* block) {
    return malloc_usable_size(block);
}
const MemHeap COUNTING_HEAP = {CountAlloc, CountRealloc, free, UsableSize};

HGrMaterial s_material = nullptr;

// Every frame shows a background and a client quad.
int32_t ShowProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId != FRAME_MSG_CONTENT) return FrameCallBaseProc(hdr, msg, result);
    const FrameMsgContent* content = (const FrameMsgContent*)msg;
    for (unsigned layer : {0u, 4u})
        if (content->layerMask & (1u << layer))
            FrameContentAddMaterial(hdr->frameId, content->client, s_material, {0, 0}, {1, 1}, layer,
                                    nullptr);
    return 0;
}

constexpr unsigned FRAMES_PER_WINDOW = 10;

// The frame system drawing to the sink device, with frames windows of FRAMES_PER_WINDOW frames each.
class CFrameSystem {
public:
    explicit CFrameSystem(unsigned frames) : m_system(SinkDeviceOpen()) {
        const uint32_t white = 0xffffffff;
        s_material = GrMaterialCreateColorEx(&white, 0x20003e0, 0);
        // Windows of a window frame and nine children in a row, the last one a layer up.
        for (unsigned w = 0; w < frames / FRAMES_PER_WINDOW; ++w) {
            const uint32_t window = FrameCreate(0, 0, w, ShowProc, 0, nullptr);
            FrameSetRect(window, {(float)(w % 20) * 40, (float)(w % 15) * 40}, {300, 60});
            for (unsigned c = 1; c < FRAMES_PER_WINDOW; ++c) {
                const uint32_t child = FrameCreate(window, 0, c, ShowProc, 0, nullptr);
                FrameSetRect(child, {(float)c * 30, 10}, {28, 40});
                if (c == FRAMES_PER_WINDOW - 1) FrameSetDepthLayer(child, 1);
            }
        }
        FrameRectLayoutPass();
        FrameContentUpdate(0.016f);
        FrameCacheDraw(0.016f);
    }
    ~CFrameSystem() { HandleClose(s_material); }

private:
    CBenchFrameSystem m_system;
};

void BM_CacheRebuild(benchmark::State& state) {
    CFrameSystem system((unsigned)state.range(0));
    for (auto _ : state) {
        FrameCacheInvalidateList();
        FrameCacheDraw(0.016f);
    }
    unsigned count;
    FrameCacheGetDrawList(&count);
    state.counters["frames"] = count;
    state.counters["target_us"] = state.range(0) == 1000 ? 1000 : 5000;
}
BENCHMARK(BM_CacheRebuild)->Arg(1000)->Arg(5000)->Unit(benchmark::kMicrosecond);

void BM_CacheSteadyDraw(benchmark::State& state) {
    CFrameSystem system((unsigned)state.range(0));
    FrameCacheDraw(0.016f);
    MemSetHeap(&COUNTING_HEAP);
    s_allocs = 0;
    for (auto _ : state) FrameCacheDraw(0.016f);
    MemSetHeap(nullptr);
    state.counters["allocs_per_iter"] = (double)s_allocs / (double)state.iterations();
    state.counters["target_us"] = 50;
}
BENCHMARK(BM_CacheSteadyDraw)->Arg(5000)->Unit(benchmark::kMicrosecond);

} // namespace

BENCH_MAIN_WITHOUT_PEERS()
