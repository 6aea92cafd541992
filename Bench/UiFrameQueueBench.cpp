// UiFrameQueueBench.cpp: the frame queue on the recording back end (no peer: no standard component queues
// frames of the toolkit): 1,000 items enqueued in one queue, then retired one after another as each active
// item reports done, the next one shown each time, and the items cleared (target 2 ms).
#include "Bench/BenchFrame.h"
#include "Bench/BenchRatio.h"
#include "Engine/Frame/FrameLocal.h"
#include "Vq/Ui/Controls/UiCtlPlace.h"

#include <benchmark/benchmark.h>

namespace {

constexpr unsigned UI_FRAME_QUEUE_BENCH_ITEMS = 1000;

int32_t UiFrameQueueBenchItemProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return FrameCallBaseProc(hdr, msg, result);
}

void BM_UiFrameQueueEnqueueRetire1000(benchmark::State& state) {
    CBenchFrameSystem system;
    const UiFrameQueueCreate create = {1, 0};
    const uint32_t queue = FrameCreate(0, 0, 1, UiFrameQueueProc, (uintptr_t)&create, nullptr);
    FrameSetRect(queue, {400, 300}, {200, 100});
    for (auto _ : state) {
        for (unsigned i = 0; i < UI_FRAME_QUEUE_BENCH_ITEMS; ++i)
            UiFrameQueueEnqueue(queue, {0, i, UiFrameQueueBenchItemProc, 0});
        // Why counted: the work is the same only when every item was shown once, in order.
        unsigned shown = 0;
        while (const uint32_t active = UiFrameQueueGetSharedActive()) {
            if (FrameGetChildCode(active) != shown) return state.SkipWithError("items shown out of order");
            ++shown;
            FrameNotify(active, UI_FRAME_QUEUE_NOTIFY_DONE, 0, 0);
        }
        if (shown != UI_FRAME_QUEUE_BENCH_ITEMS) return state.SkipWithError("not every item was shown");
        FrameSendMsg(queue, UI_FRAME_QUEUE_MSG_CLEAR, 0, nullptr);
        // As the next time step would: the ids become free again.
        FrameIdsRecycle();
    }
    state.counters["target_ms"] = 2;
}
BENCHMARK(BM_UiFrameQueueEnqueueRetire1000)->Unit(benchmark::kMillisecond);

} // namespace

BENCH_MAIN_WITHOUT_PEERS()
