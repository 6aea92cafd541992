// GrBench.cpp: the device's command queues beside a std::vector taking the same words (checked equal once),
// the id pools beside a vector free list under a std::mutex, and an empty frame and a texture touch on the
// recording back end, and a texture touch sent to a back end that only takes the buffer (no peer does that
// work; their figures stand alone).
#include "Bench/BenchRatio.h"
#include "Engine/Gr/DdiId.h"
#include "Engine/Gr/DdiObject.h"
#include "Engine/Gr/DdiRecord.h"
#include "Engine/Gr/GrDeviceLocal.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <mutex>
#include <vector>

namespace {

constexpr unsigned RECORDS = 1000;

// A device on the recording back end for the whole run.
HGrDevice Device() {
    static HGrDevice s_device = [] {
        DdiRecordInstall();
        return GrDeviceCreate(GR_INTERFACE_RECORD, 0, nullptr);
    }();
    return s_device;
}

// The records of one pass: RECORDS clear commands in queue 2.
void FillQueue(CIGrDevice* device) {
    for (uint32_t i = 0; i < RECORDS; ++i) {
        DdiCmdClear* cmd = (DdiCmdClear*)device->AllocCommand(2, sizeof(DdiCmdClear));
        cmd->type = DDI_CMD_CLEAR;
        cmd->flags = 2;
        cmd->colour = i;
    }
}

// The same words appended to a vector: the size word, then the record's fields.
void FillVector(std::vector<uint32_t>& queue) {
    for (uint32_t i = 0; i < RECORDS; ++i) {
        queue.push_back(sizeof(DdiCmdClear));
        queue.push_back(DDI_CMD_CLEAR);
        queue.push_back(2);
        queue.push_back(i);
    }
}

// True when one pass of each side leaves the same bytes.
bool SameWords(CIGrDevice* device) {
    std::vector<uint32_t> words;
    FillVector(words);
    FillQueue(device);
    const bool same = device->m_queue[2].Count() == words.size() * sizeof(uint32_t) &&
                      !memcmp(device->m_queue[2].Ptr(), words.data(), device->m_queue[2].Count());
    device->m_queue[2].Trim(0);
    return same;
}

void BM_GrAllocCommand(benchmark::State& state) {
    CIGrDevice* device = GrDeviceResolve(Device());
    if (!SameWords(device)) {
        state.SkipWithError("the queue and the vector hold different words");
        return;
    }
    for (auto _ : state) {
        FillQueue(device);
        benchmark::DoNotOptimize(device->m_queue[2].Ptr());
        device->m_queue[2].Trim(0);
    }
    state.SetItemsProcessed(state.iterations() * RECORDS);
}
BENCHMARK(BM_GrAllocCommand);

void BM_VectorAppend(benchmark::State& state) {
    std::vector<uint32_t> queue;
    for (auto _ : state) {
        FillVector(queue);
        benchmark::DoNotOptimize(queue.data());
        queue.clear();
    }
    state.SetItemsProcessed(state.iterations() * RECORDS);
}
BENCHMARK(BM_VectorAppend);

void BM_GrIdAddRemove(benchmark::State& state) {
    CDdiObject objects[64];
    uint32_t ids[64];
    for (auto _ : state) {
        for (unsigned i = 0; i < 64; ++i) ids[i] = DdiIdAdd(DDI_MODEL, &objects[i]);
        for (unsigned i = 0; i < 64; ++i) DdiIdRemove(DDI_MODEL, ids[i]);
    }
    state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(BM_GrIdAddRemove);

// The peer: the same table as a vector of pointers with a vector of free ids, under a std::mutex.
class CMutexIds {
public:
    uint32_t Add(void* object) {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_free.empty()) {
            const uint32_t id = m_free.back();
            m_free.pop_back();
            m_objects[id] = object;
            return id;
        }
        if (m_objects.empty()) m_objects.push_back(nullptr);
        m_objects.push_back(object);
        return (uint32_t)m_objects.size() - 1;
    }
    void Remove(uint32_t id) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_objects[id] = nullptr;
        m_free.push_back(id);
    }

private:
    std::mutex m_mutex;
    std::vector<void*> m_objects;
    std::vector<uint32_t> m_free;
};

void BM_MutexVectorAddRemove(benchmark::State& state) {
    CMutexIds table;
    int objects[64];
    uint32_t ids[64];
    for (auto _ : state) {
        for (unsigned i = 0; i < 64; ++i) ids[i] = table.Add(&objects[i]);
        for (unsigned i = 0; i < 64; ++i) table.Remove(ids[i]);
    }
    state.SetItemsProcessed(state.iterations() * 64);
}
BENCHMARK(BM_MutexVectorAddRemove);

void BM_GrEmptyFrame(benchmark::State& state) {
    HGrDevice device = Device();
    unsigned frames = 0;
    for (auto _ : state) {
        GrDeviceEndFrame(device);
        // Why: the recording back end keeps every buffer; dropping them now and then keeps memory flat.
        if (++frames % 4096 == 0) DdiRecordClearCalls();
    }
}
BENCHMARK(BM_GrEmptyFrame);

// A back end that takes every buffer and does nothing with it, so that the touch measures the core alone.
uint32_t SinkEntry(uint32_t, uint32_t, const void*) {
    return DDI_STATUS_OK;
}

void BM_GrTouchAndSend1000(benchmark::State& state) {
    // Why interface 2: this program has no real back end, and the sink needs an entry of its own.
    GrDeviceRegisterEntry(GR_INTERFACE_GLES3, SinkEntry);
    HGrDevice device = GrDeviceCreate(GR_INTERFACE_GLES3, 0, nullptr);
    const uint32_t context = GrDeviceResolve(device)->m_id;
    std::vector<uint32_t> ids(1000);
    for (uint32_t i = 0; i < 1000; ++i) ids[i] = i + 1;
    for (auto _ : state) {
        DdiIdTouchTextures(context, 1000, ids.data(), 0xFFFFFFFF, 0);
        GrDeviceFlush(device);
    }
    HandleClose(device);
}
BENCHMARK(BM_GrTouchAndSend1000);

const BenchPair PAIRS[] = {
    {"BM_GrAllocCommand", "BM_VectorAppend"},
    {"BM_GrIdAddRemove", "BM_MutexVectorAddRemove"},
};

} // namespace

BENCH_MAIN_WITH_RATIOS(PAIRS)
