// MapExploreBench.cpp: the world map's explored-block grid of 4,096 x 4,096 blocks decoded from its run-length
// bands (about half the blocks explored, in runs from one block to a few rows), beside CRoaring reading the
// same bytes and adding every explored run to a fresh bitmap as a range. Both start from the coded bytes and
// end with the whole grid; their answers are compared once before timing.
#include "Bench/BenchRatio.h"
#include "Vq/Char/Cli/ChCliMap.h"

#include <benchmark/benchmark.h>
#include <roaring/roaring.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

unsigned MapBenchSide() {
    return BenchSmoke() ? 256 : 4096;
}

// The server's coding of a grid: per band of 16 rows a 16-bit length, then alternating run lengths from
// unexplored (255 continues a run; every run but a band's first is one longer than its bytes say).
struct MapBenchGrid {
    unsigned side = 0;
    std::vector<uint8_t> bytes;
};

void MapBenchPutRun(std::vector<uint8_t>* out, unsigned length) {
    for (; length >= 255; length -= 255) out->push_back(255);
    out->push_back((uint8_t)length);
}

const MapBenchGrid& MapBenchGetGrid() {
    static const MapBenchGrid s_grid = [] {
        MapBenchGrid grid;
        grid.side = MapBenchSide();
        std::mt19937 random(4096);
        const unsigned bandBits = grid.side * CHAR_MAP_BAND_ROWS;
        for (unsigned band = 0; band < grid.side / CHAR_MAP_BAND_ROWS; ++band) {
            std::vector<uint8_t> body;
            bool first = true;
            for (unsigned at = 0; at < bandBits; first = false) {
                const unsigned kind = random() % 4;
                unsigned run = kind == 0 ? 1 + random() % 8 : kind == 1 ? 1 + random() % 200
                               : kind == 2 ? 200 + random() % 2000 : 1 + random() % 40;
                if (first && random() % 2) run = 0; // some bands begin explored
                if (run > bandBits - at) run = bandBits - at;
                if (!first && !run) run = 1;
                MapBenchPutRun(&body, first ? run : run - 1);
                at += run;
            }
            if (body.size() > 0xFFFF) abort();
            grid.bytes.push_back((uint8_t)body.size());
            grid.bytes.push_back((uint8_t)(body.size() >> 8));
            grid.bytes.insert(grid.bytes.end(), body.begin(), body.end());
        }
        return grid;
    }();
    return s_grid;
}

// Ours: the words zeroed, then decoded.
void MapBenchOurs(const MapBenchGrid& grid, std::vector<uint32_t>* words) {
    words->assign((size_t)grid.side / 32 * grid.side, 0);
    CharCliMapDecodeGrid(grid.bytes.data(), (unsigned)grid.bytes.size(), grid.side, grid.side, words->data());
}

// The peer: the same bands and runs read, each explored run added as a range.
roaring_bitmap_t* MapBenchRoaring(const MapBenchGrid& grid) {
    roaring_bitmap_t* bitmap = roaring_bitmap_create();
    const uint8_t* data = grid.bytes.data();
    const size_t size = grid.bytes.size();
    const uint32_t bandBits = grid.side * CHAR_MAP_BAND_ROWS;
    size_t at = 0;
    for (uint32_t band = 0; band < grid.side / CHAR_MAP_BAND_ROWS && size - at >= 2; ++band) {
        size_t length = data[at] | data[at + 1] << 8;
        at += 2;
        if (length > size - at) length = size - at;
        const size_t end = at + length;
        const uint64_t base = (uint64_t)band * bandBits;
        uint32_t pos = 0;
        bool value = false;
        for (bool first = true; at < end && pos < bandBits; first = false, value = !value) {
            uint32_t run = first ? 0 : 1;
            uint8_t byte;
            do {
                byte = data[at++];
                run += byte;
            } while (byte == 255 && at < end);
            if (run > bandBits - pos) run = bandBits - pos;
            if (value && run) roaring_bitmap_add_range(bitmap, base + pos, base + pos + run);
            pos += run;
        }
        at = end;
    }
    return bitmap;
}

// Both give the same grid; checked once, outside the timing.
void MapBenchCheck() {
    static const bool s_checked = [] {
        const MapBenchGrid& grid = MapBenchGetGrid();
        std::vector<uint32_t> words;
        MapBenchOurs(grid, &words);
        roaring_bitmap_t* bitmap = MapBenchRoaring(grid);
        std::vector<uint32_t> fromWords;
        for (size_t i = 0; i < words.size() * 32; ++i)
            if ((words[i / 32] >> (i % 32)) & 1) fromWords.push_back((uint32_t)i);
        std::vector<uint32_t> fromRoaring(roaring_bitmap_get_cardinality(bitmap));
        roaring_bitmap_to_uint32_array(bitmap, fromRoaring.data());
        roaring_bitmap_free(bitmap);
        if (fromWords != fromRoaring) {
            fprintf(stderr, "MapExploreBench: the decoded grids differ\n");
            abort();
        }
        return true;
    }();
    (void)s_checked;
}

void BM_MapExploreDecode(benchmark::State& state) {
    MapBenchCheck();
    const MapBenchGrid& grid = MapBenchGetGrid();
    std::vector<uint32_t> words;
    for (auto _ : state) {
        MapBenchOurs(grid, &words);
        benchmark::DoNotOptimize(words.data());
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)grid.bytes.size());
}
BENCHMARK(BM_MapExploreDecode)->Unit(benchmark::kMicrosecond);

void BM_MapExploreRoaring(benchmark::State& state) {
    MapBenchCheck();
    const MapBenchGrid& grid = MapBenchGetGrid();
    for (auto _ : state) {
        roaring_bitmap_t* bitmap = MapBenchRoaring(grid);
        benchmark::DoNotOptimize(bitmap);
        roaring_bitmap_free(bitmap);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)grid.bytes.size());
}
BENCHMARK(BM_MapExploreRoaring)->Unit(benchmark::kMicrosecond);

const BenchPair s_mapBenchPairs[] = {{"BM_MapExploreDecode", "BM_MapExploreRoaring"}};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_mapBenchPairs)
