// CpsModelBench.cpp: the per-frame work of the composite models on the recording back end: 50 player figures
// dressed at once (an item swapped and re-dyed on each), finished by one CpsUpdatePending, which merges
// their geometry and blits their textures. The target: at most 5 ms for the 50. No peer does this work.
#include "Bench/BenchRatio.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Engine/Gr/DdiRecord.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Model/Model.h"
#include "Tools/Pack/Pack.h"
#include "Tools/Pack/PackComposite.h"
#include "Tools/Pack/PackCompositeModels.h"
#include "Vq/Composite/CpsApi.h"
#include "Vq/Composite/Tests/CpsFixtureColours.h"
#include "Vq/Const/ConstAppearance.h"
#include "Vq/Const/ConstImage.h"
#include "Vq/Const/ConstItem.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr unsigned CPS_BENCH_FIGURES = 50;

// A placeholder table of the image with some of its 32-bit words set, made the table in use.
struct CpsBenchWord {
    unsigned record, word;
    uint32_t value;
};
bool CpsBenchTable(ConstTableList list, uint32_t chunk, const std::vector<CpsBenchWord>& words) {
    for (unsigned i = 0; i < list.count; ++i) {
        const ConstTable& table = list.tables[i];
        if (table.chunkId != chunk) continue;
        TArray<uint8_t> bytes;
        ConstWriter writer(&bytes);
        table.writePlaceholder(writer);
        for (const CpsBenchWord& w : words)
            for (unsigned b = 0; b < 4; ++b)
                bytes[w.record * table.recordBytes + 4 * w.word + b] = (uint8_t)(w.value >> 8 * b);
        ConstReader reader(bytes.Ptr(), bytes.Count());
        if (!table.read(reader)) return false;
        table.commit();
        return true;
    }
    return false;
}

// The regions of the fixture's first profession (sex 0): the skin and armour textures shared out among the
// body, face and hair components, as a content layout does.
bool CpsBenchRegions() {
    struct Region {
        unsigned component;
        uint32_t left, top, right, bottom;
    };
    const std::vector<Region> regions[2] = {
        {{0, 0, 0, 128, 128},
         {3, 128, 0, 256, 256},
         {4, 256, 0, 384, 256},
         {5, 384, 0, 512, 256},
         {6, 0, 128, 128, 256}},
        {{2, 0, 0, 128, 128},
         {3, 128, 0, 512, 256},
         {4, 0, 256, 256, 512},
         {5, 256, 256, 512, 512},
         {6, 0, 128, 128, 256}},
    };
    std::vector<CpsBenchWord> words;
    for (unsigned blit = 0; blit < 2; ++blit) {
        const unsigned record = (PACK_CPS_PROFESSIONS[0] * 2 + 0) * 6 + blit;
        for (unsigned k = 0; k <= 8; ++k) {
            uint32_t before = 0;
            for (const Region& region : regions[blit]) before += region.component < k;
            words.push_back({record, k, before});
        }
        for (unsigned i = 0; i < regions[blit].size(); ++i) {
            const Region& r = regions[blit][i];
            const uint32_t rect[4] = {r.left, r.top, r.right, r.bottom};
            for (unsigned j = 0; j < 4; ++j) words.push_back({record, 9 + 4 * i + j, rect[j]});
        }
    }
    return CpsBenchTable(ConstItemTables(), CONST_CHUNK_ITEM + 10, words);
}

// The scene: the recording device, a scratch archive with the composite fixture, the module started and 50
// figures of the fixture's first profession.
struct CpsBenchScene {
    HGrDevice device = nullptr;
    HArchive archive = nullptr;
    PropContext* context = nullptr;
    std::string folder;
    std::vector<HCompositePlayer> figures;
    bool ok = false;

    CpsBenchScene() {
        DdiRecordInstall();
        device = GrDeviceCreate(GR_INTERFACE_RECORD, 0, nullptr);
        char name[] = "/tmp/CpsModelBench.XXXXXX";
        if (!device || !mkdtemp(name)) return;
        folder = name;
        const std::string path = folder + "/Test.dat";
        archive = ArchiveOpen(std::u16string(path.begin(), path.end()).c_str(),
                              FILE_OPEN_READ | FILE_OPEN_WRITE, nullptr, nullptr);
        if (!archive) return;
        ArchiveSetDefault(archive);
        context = PropContextCreate(PROP_FLAG_INTERACTIVE);
        PropContextSet(context);
        TimeUseContextClocks();
        TimeSetRealTime(0x01D9000000000000ull, 0x1000);
        std::string error;
        if (!CpsFixtureColours() || !CpsBenchRegions() || !PackCpsFixture(nullptr, &error) ||
            !PackCpsModels(nullptr, &error)) {
            fprintf(stderr, "CpsModelBench: %s\n", error.c_str());
            return;
        }
        PackWriteArchiveFile(nullptr, CPS_DATA_FILE_ID, PackCpsFixtureDataFile());
        if (!CpsStartup()) return;
        const MathVec3 origin = {0, 0, 0};
        const uint32_t appearance = (uint32_t)PACK_CPS_PROFESSIONS[0] << 20;
        for (unsigned i = 0; i < CPS_BENCH_FIGURES; ++i)
            figures.push_back(CpsCreatePlayer(0, 0, appearance, &origin, nullptr, nullptr));
        CpsUpdatePending();
        ok = true;
    }
    ~CpsBenchScene() {
        for (HCompositePlayer figure : figures) HandleClose(figure);
        CpsShutdown();
        ModelShutdown();
        if (context) {
            PropContextSet(nullptr);
            PropContextDestroy(context);
        }
        TimeUseSystemClock();
        ArchiveSetDefault(nullptr);
        if (archive) HandleClose(archive);
        if (device) HandleClose(device);
        DdiRecordUninstall();
        std::error_code ignored;
        if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
    }
};

void BM_CpsUpdatePending50(benchmark::State& state) {
    CpsBenchScene scene;
    if (!scene.ok) {
        state.SkipWithError("the composite scene could not be set up");
        return;
    }
    unsigned round = 0;
    for (auto _ : state) {
        state.PauseTiming();
        // Every figure changes: the masked item on and re-dyed, or taken off for the costume piece.
        ++round;
        for (HCompositePlayer figure : scene.figures) {
            if (round & 1) {
                CpsSetItem(figure, PACK_CPS_ID_ITEM_MASKED, 10 + (round & 6), 3);
            } else {
                CpsClearItems(figure);
                CpsSetItem(figure, PACK_CPS_ID_COSTUME, ITEM_COLOR_DEFAULT, 0);
            }
        }
        state.ResumeTiming();
        CpsUpdatePending();
    }
    state.counters["figures"] = CPS_BENCH_FIGURES;
}
BENCHMARK(BM_CpsUpdatePending50)->Unit(benchmark::kMillisecond);

} // namespace

BENCH_MAIN_WITHOUT_PEERS()
