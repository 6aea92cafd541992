// TabardBench.cpp: the guild tabard designer's emblem picker made: its 172 emblem elements, each loading its
// emblem's art, dropping the art's top level, tinting it and copying it into the picker's image list; on the
// recording back end, no peer (target 20 ms).
#include "Bench/BenchArtArchive.h"
#include "Bench/BenchFrame.h"
#include "Bench/BenchRatio.h"
#include "Engine/Gr/GrTexture.h"
#include "Vq/Const/ConstChar.h"
#include "Vq/Const/ConstImage.h"
#include "Vq/Ui/Game/Vendor/VnTabard.h"

#include <benchmark/benchmark.h>

#include <string>

namespace {

constexpr uint32_t TB_LAYOUT_ART = 61201, TB_EMBLEM_ART_FIRST = 0x31000;

// The guild emblem table in use: emblem i's art is file TB_EMBLEM_ART_FIRST + i, emblem 0 (the blank one)
// none.
bool TbEmblemTable() {
    const ConstTableList list = ConstCharTables();
    for (unsigned i = 0; i < list.count; ++i) {
        const ConstTable& table = list.tables[i];
        if (table.chunkId != CONST_CHUNK_CHAR + 18) continue;
        TArray<uint8_t> bytes;
        ConstWriter writer(&bytes);
        table.writePlaceholder(writer);
        for (unsigned emblem = 1; emblem < table.count && (emblem + 1) * table.recordBytes <= bytes.Count();
             ++emblem)
            for (unsigned b = 0; b < 4; ++b)
                bytes[emblem * table.recordBytes + b] = (uint8_t)((TB_EMBLEM_ART_FIRST + emblem) >> 8 * b);
        ConstReader reader(bytes.Ptr(), bytes.Count());
        if (!table.read(reader)) return false;
        table.commit();
        return true;
    }
    return false;
}

void BM_VnTabardEmblemPickerCreate(benchmark::State& state) {
    CBenchFrameSystem system;
    CBenchArtArchive art("TabardBench");
    if (!TbEmblemTable()) return state.SkipWithError("the guild emblem table did not load");
    // The frame cells and every emblem's art, 128 x 128 as the element's 64 x 64 after its top level goes.
    std::string error;
    bool written = PackWriteFlatArt(nullptr, {TB_LAYOUT_ART, 256, 64, 64, 64}, &error);
    unsigned withArt = 0;
    for (unsigned emblem = 0; written && emblem < VN_TABARD_EMBLEMS; ++emblem)
        if (const uint32_t file = *ConstGuildGetEmblemFileId(emblem)) {
            written = PackWriteFlatArt(nullptr, {file, 128, 128, 0, 0}, &error);
            ++withArt;
        }
    if (!written) return state.SkipWithError(error.c_str());
    // Why: every change runs as it is asked, not spread over frames by the per-frame budget.
    GrTextureSetModifyLimit(0);
    for (auto _ : state) {
        const uint32_t picker = FrameCreate(0, 0, 1, VnGuildTabardEmblemProc, 0, nullptr);
        benchmark::DoNotOptimize(picker);
        state.PauseTiming();
        FrameDestroy(picker);
        state.ResumeTiming();
    }
    state.counters["elements"] = VN_TABARD_EMBLEMS;
    state.counters["with_art"] = withArt;
    state.counters["target_ms"] = 20;
}
BENCHMARK(BM_VnTabardEmblemPickerCreate)->Unit(benchmark::kMillisecond);

} // namespace

BENCH_MAIN_WITHOUT_PEERS()
