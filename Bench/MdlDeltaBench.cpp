// MdlDeltaBench.cpp: the two delta codecs of compressed model files decoding 1,000,000 numbers (key times
// as dword runs, angles as word chains) beside protobuf's varint reader over the same bytes, which stop
// at the same byte of every number.
#include "Bench/BenchRatio.h"
#include "Engine/Model/MdlDelta.h"
#include "Engine/Model/Tests/MdlDeltaWriter.h"

#include <benchmark/benchmark.h>
#include <google/protobuf/io/coded_stream.h>

#include <random>
#include <vector>

namespace {

constexpr unsigned COUNT = 1000000;

// Built once from a generator with the fixed seed 7, so every run decodes the same bytes and
// timings can be compared between runs.
struct Data {
    std::vector<uint8_t> times, angles;
    Data() {
        std::mt19937 random(7);
        std::vector<uint32_t> values(COUNT);
        // The average step is about 2,515 ticks (15/16 of 1,349.5 plus 1/16 of 19,999.5), so a
        // million steps end near 2.5 billion: below 2^32 but above 2^31, hence the unsigned type.
        uint32_t time = 0;
        // Key times: steps of 10 to 17 ms with jitter, and now and then a pause of up to 0.4 s (the run stays
        // below 2^32 ticks).
        for (uint32_t& v : values) v = time += random() % 16 ? 1000 + random() % 700 : random() % 40000;
        MdlEncodeDwords(&times, values.data(), COUNT, false);
        uint16_t angle = 0;
        for (unsigned i = 0; i < COUNT; ++i) {
            // The step is -2000 to 2000; the cast to int comes first so that the subtraction can
            // go negative. The sum wraps at 16 bits: angle 0 with step -5 gives 65531.
            const uint16_t next = (uint16_t)(angle + (int)(random() % 4001) - 2000);
            MdlEncodeWord(&angles, next, angle, false);
            angle = next;
        }
    }
};

// Built on the first call, which each benchmark makes before its timed loop, so the encoding is
// never measured.
const Data& Shared() {
    static Data s_data;
    return s_data;
}

void BM_MdlDwordRun(benchmark::State& state) {
    const Data& data = Shared();
    std::vector<uint32_t> out(COUNT);
    for (auto _ : state) {
        // The decoder takes the addresses of both pointers, so each iteration starts from fresh
        // ones at the beginning of the output and of the stream.
        uint32_t* values = out.data();
        const uint8_t* cursor = data.times.data();
        if (!ExpandUnsignedDeltaDeltaVLEToDword(&values, &cursor, data.times.data() + data.times.size(), COUNT))
            state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(out.data());
    }
    // Counts encoded bytes, not decoded ones; the varint peer counts the same stream, so the two
    // rates compare directly.
    state.SetBytesProcessed(state.iterations() * data.times.size());
}

void BM_VarintDwordRun(benchmark::State& state) {
    const Data& data = Shared();
    std::vector<uint32_t> out(COUNT);
    for (auto _ : state) {
        google::protobuf::io::CodedInputStream in(data.times.data(), (int)data.times.size());
        // Only the varints are read: the deltas are not summed, so out holds the stored codes and
        // not the key times.
        for (uint32_t& value : out)
            if (!in.ReadVarint32(&value)) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * data.times.size());
}

void BM_MdlWordChain(benchmark::State& state) {
    const Data& data = Shared();
    std::vector<uint16_t> out(COUNT);
    for (auto _ : state) {
        const uint8_t* cursor = data.angles.data();
        const uint8_t* end = data.angles.data() + data.angles.size();
        // Must start at 0, the angle the encoder started from, because each word is stored
        // relative to the one before it.
        uint16_t previous = 0;
        for (uint16_t& value : out) {
            if (!ExpandSignedDeltaVLEToWord(&cursor, end, &value, previous)) state.SkipWithError("decode failed");
            previous = value;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * data.angles.size());
}

void BM_VarintWordChain(benchmark::State& state) {
    const Data& data = Shared();
    std::vector<uint16_t> out(COUNT);
    for (auto _ : state) {
        google::protobuf::io::CodedInputStream in(data.angles.data(), (int)data.angles.size());
        for (uint16_t& value : out) {
            uint32_t v;
            if (!in.ReadVarint32(&v)) state.SkipWithError("read failed");
            value = (uint16_t)v;
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetBytesProcessed(state.iterations() * data.angles.size());
}

BENCHMARK(BM_MdlDwordRun);
BENCHMARK(BM_VarintDwordRun);
BENCHMARK(BM_MdlWordChain);
BENCHMARK(BM_VarintWordChain);

// Ours comes first, its peer second; the strings must match the names of the functions registered
// above.
const BenchPair s_pairs[] = {
    {"BM_MdlDwordRun", "BM_VarintDwordRun"},
    {"BM_MdlWordChain", "BM_VarintWordChain"},
};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_pairs)
