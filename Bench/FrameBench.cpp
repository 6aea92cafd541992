// FrameBench.cpp: the frame toolkit's messaging and frame lifetimes: a message sent through a chain of
// three classes, a broadcast to 1,000 frames, and creating and destroying 10,000 frames. No standard peer
// does the same work (looking the frame up by id, checking it, walking its class chain), so each benchmark
// reports its target as a counter (target_ns, target_us or target_ms) beside its own figure, without a ratio.
#include "Bench/BenchFrame.h"
#include "Bench/BenchRatio.h"
#include "Engine/Frame/FrameLocal.h"

#include <benchmark/benchmark.h>

namespace {

// ---- Three classes ----

// Each class passes every message on to the one below it; the base answers.
int32_t BaseProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return hdr->msgId == FRAME_MSG_EX ? (int32_t)msg : FrameCallBaseProc(hdr, msg, result);
}
int32_t MiddleProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == FRAME_MSG_CLASS_CREATE) ((FrameClassCreate*)msg)->baseProc = BaseProc;
    return FrameCallBaseProc(hdr, msg, result);
}
int32_t TopProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == FRAME_MSG_CLASS_CREATE) ((FrameClassCreate*)msg)->baseProc = MiddleProc;
    return FrameCallBaseProc(hdr, msg, result);
}

void BM_FrameSendThreeClasses(benchmark::State& state) {
    CBenchFrameSystem system;
    const uint32_t frame = FrameCreate(0, 0, 0, TopProc, 0, nullptr);
    uintptr_t i = 0;
    for (auto _ : state) benchmark::DoNotOptimize(FrameSendMsg(frame, FRAME_MSG_EX, ++i, nullptr));
    state.counters["target_ns"] = 30;
}
BENCHMARK(BM_FrameSendThreeClasses);

// ---- Broadcast ----

unsigned s_heard = 0;
int32_t Listener(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == FRAME_MSG_EX) {
        ++s_heard;
        return 0;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

void BM_FrameBroadcast1000(benchmark::State& state) {
    CBenchFrameSystem system;
    for (unsigned i = 0; i < 1000; ++i)
        FrameSubscribeMsg(FrameCreate(0, 0, i, Listener, 0, nullptr), FRAME_MSG_EX);
    for (auto _ : state) FrameBroadcastMsg(FRAME_MSG_EX, 0, nullptr);
    benchmark::DoNotOptimize(s_heard);
    state.counters["target_us"] = 20;
}
BENCHMARK(BM_FrameBroadcast1000)->Unit(benchmark::kMicrosecond);

// ---- Creating and destroying ----

void BM_FrameCreateDestroy10000(benchmark::State& state) {
    CBenchFrameSystem system;
    for (auto _ : state) {
        for (unsigned i = 0; i < 10000; ++i) FrameCreate(0, 0, i, Listener, 0, nullptr);
        FrameDestroyChildren(1);
        // As the next time step would: the ids become free again.
        FrameIdsRecycle();
    }
    state.counters["target_ms"] = 20;
}
BENCHMARK(BM_FrameCreateDestroy10000)->Unit(benchmark::kMillisecond);

} // namespace

BENCH_MAIN_WITHOUT_PEERS()
