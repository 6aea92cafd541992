// ManifestIdBench.cpp: a map manifest's 6,000 file ids decoded from the manifest id list (a count, the first
// id, then byte, word and dword delta codes) beside protobuf's coded stream reading the same deltas as packed
// varints and summing them; both give the same ids, which each benchmark checks.
#include "Bench/BenchRatio.h"
#include "Vq/Mission/Cli/MissionCliManifest.h"

#include <google/protobuf/io/coded_stream.h>

#include <benchmark/benchmark.h>

#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace {

constexpr unsigned MANIFEST_BENCH_IDS = 6000;

// Ascending ids as a map's files run: mostly close together (byte codes), some further (word codes), a few
// far (dword codes); the manifest form and the varint form of the same deltas.
struct ManifestBenchData {
    std::vector<uint32_t> ids;
    std::string manifest;
    std::string varints;

    ManifestBenchData() {
        std::mt19937 random(5);
        uint32_t id = 0x10000;
        for (unsigned i = 0; i < MANIFEST_BENCH_IDS; ++i) {
            const unsigned kind = random() % 100;
            id += kind < 85   ? 1 + random() % 200
                  : kind < 98 ? 300 + random() % 20000
                              : 100000 + random() % 900000;
            ids.push_back(id);
        }
        const uint16_t count = (uint16_t)ids.size();
        manifest.append((const char*)&count, 2);
        manifest.append((const char*)&ids[0], 4);
        for (size_t i = 1; i < ids.size(); ++i) {
            const uint32_t delta = ids[i] - ids[i - 1];
            if (delta >= 1 && delta <= 254) {
                manifest.push_back((char)(delta - 1));
            } else if (delta >= 255 && delta < 255 + 65536) {
                const uint16_t word = (uint16_t)(delta - 255);
                manifest.push_back((char)254);
                manifest.append((const char*)&word, 2);
            } else {
                manifest.push_back((char)255);
                manifest.append((const char*)&delta, 4);
            }
        }
        uint8_t buffer[5];
        for (size_t i = 0; i < ids.size(); ++i) {
            const uint32_t delta = i ? ids[i] - ids[i - 1] : ids[0];
            uint8_t* end = google::protobuf::io::CodedOutputStream::WriteVarint32ToArray(delta, buffer);
            varints.append((const char*)buffer, end - buffer);
        }
    }
};

ManifestBenchData& ManifestBench() {
    static ManifestBenchData s_data;
    return s_data;
}

void BM_ManifestDecodeIds(benchmark::State& state) {
    const ManifestBenchData& data = ManifestBench();
    TArray<uint32_t> ids;
    for (auto _ : state) {
        ids.Trim(0);
        MissionManifestDecodeIds((const uint8_t*)data.manifest.data(), (unsigned)data.manifest.size(), &ids);
        benchmark::DoNotOptimize(ids.Ptr());
    }
    if (ids.Count() != data.ids.size() || memcmp(ids.Ptr(), data.ids.data(), 4 * data.ids.size()))
        state.SkipWithError("the manifest decoder gave other ids");
    state.SetItemsProcessed(state.iterations() * data.ids.size());
}

void BM_ProtobufVarintIds(benchmark::State& state) {
    const ManifestBenchData& data = ManifestBench();
    std::vector<uint32_t> ids;
    ids.reserve(data.ids.size());
    for (auto _ : state) {
        ids.clear();
        google::protobuf::io::CodedInputStream input((const uint8_t*)data.varints.data(),
                                                     (int)data.varints.size());
        uint32_t id = 0, delta;
        while (input.ReadVarint32(&delta)) ids.push_back(id += delta);
        benchmark::DoNotOptimize(ids.data());
    }
    if (ids != data.ids) state.SkipWithError("the varint reader gave other ids");
    state.SetItemsProcessed(state.iterations() * data.ids.size());
}

BENCHMARK(BM_ManifestDecodeIds);
BENCHMARK(BM_ProtobufVarintIds);

const BenchPair s_manifestBenchPairs[] = {
    {"BM_ManifestDecodeIds", "BM_ProtobufVarintIds"},
};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_manifestBenchPairs)
