// TemplatesBench.cpp: the templates list's name order over 10,000 generated template names (pairs of
// neighbours, names with numbers, leading zeros and folder-like stems) beside glibc's strverscmp on the same
// pairs (target: at most 1.5x). Refilling the templates list over a store of 1,000 templates in 50 folders
// (target: at most 20 ms a refill).
#include "Bench/BenchRatio.h"
#include "Vq/Ui/Game/Templates/TemplatesList.h"
#include "Vq/Ui/Game/Templates/TemplatesNames.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

struct TemplatesNames {
    std::vector<std::string> narrow;
    std::vector<std::u16string> wide;
};

const TemplatesNames& Names() {
    static const TemplatesNames names = [] {
        static const char* const STEMS[] = {"Tank ", "Healer", "Build 0", "PvP ", "Runner v", "monk-"};
        std::mt19937 random(11);
        TemplatesNames made;
        for (int i = 0; i < 10000; ++i) {
            std::string text = STEMS[random() % 6] + std::to_string(random() % 3000);
            // Why appends, not "-" + ...: g++ 12's optimiser takes that sum's insert at the front of a
            // temporary for an overlapping copy of an impossible size (-Wrestrict), a false report.
            if (random() % 2) {
                if (random() % 2) {
                    text += " old";
                } else {
                    text += '-';
                    text += std::to_string(random() % 20);
                }
            }
            made.narrow.push_back(text);
            made.wide.emplace_back(text.begin(), text.end());
        }
        return made;
    }();
    return names;
}

void BM_TemplatesNameCompare(benchmark::State& state) {
    const TemplatesNames& names = Names();
    for (auto _ : state) {
        int sum = 0;
        for (size_t i = 0; i + 1 < names.wide.size(); ++i)
            sum += TemplatesNameCompare(names.wide[i].c_str(), names.wide[i + 1].c_str()) < 0 ? -1 : 1;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_TemplatesNameCompare)->Unit(benchmark::kMicrosecond);

void BM_Strverscmp(benchmark::State& state) {
    const TemplatesNames& names = Names();
    for (auto _ : state) {
        int sum = 0;
        for (size_t i = 0; i + 1 < names.narrow.size(); ++i)
            sum += strverscmp(names.narrow[i].c_str(), names.narrow[i + 1].c_str()) < 0 ? -1 : 1;
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_Strverscmp)->Unit(benchmark::kMicrosecond);

// A user data folder of 1,000 skill template files in 50 folders ("Folder 0".."Folder 49", 20 files each),
// or of 1,000 files beside 50 empty folders at the type's root (flat), made once per run under /tmp.
std::u16string TemplatesBenchFolder(bool flat) {
    char pattern[] = "/tmp/TemplatesBench.XXXXXX";
    if (!mkdtemp(pattern)) return {};
    const std::filesystem::path skills = std::filesystem::path(pattern) / "Templates" / "Skills";
    for (int folder = 0; folder < 50; ++folder)
        std::filesystem::create_directories(skills / ("Folder " + std::to_string(folder)));
    for (int n = 0; n < 1000; ++n) {
        const std::filesystem::path dir = flat ? skills : skills / ("Folder " + std::to_string(n % 50));
        std::ofstream(dir / ("Build " + std::to_string(n) + ".txt")) << "";
    }
    const std::string text = pattern;
    return std::u16string(text.begin(), text.end());
}

void TemplatesBenchRefill(benchmark::State& state, bool flat) {
    const std::u16string folder = TemplatesBenchFolder(flat);
    if (folder.empty()) {
        state.SkipWithError("no temporary folder");
        return;
    }
    AcctCliTemplateTestSetUserDataPath(folder.c_str());
    {
        AcctCliTemplateStore store;
        TemplatesList list(&store);
        list.SetType(ACCOUNT_TEMPLATE_TYPE_SKILL);
        if (!flat) {
            list.Select({list.Entries()[0].id, 0});
            list.EnterSelected();
        }
        size_t shown = 0;
        for (auto _ : state) {
            list.Refill();
            shown = list.Entries().size();
            benchmark::DoNotOptimize(shown);
        }
        state.counters["entries"] = (double)shown;
        AcctCliTemplateRelease(&store);
    }
    AcctCliTemplateTestSetUserDataPath(nullptr);
    std::error_code error;
    std::filesystem::remove_all(std::string(folder.begin(), folder.end()), error);
}

// Inside one of the 50 folders: 20 templates and the parent entry shown, the store's 1,050 records walked.
void BM_TemplatesListRefillFolder(benchmark::State& state) { TemplatesBenchRefill(state, false); }
BENCHMARK(BM_TemplatesListRefillFolder)->Unit(benchmark::kMillisecond);
// At the root: all 1,000 templates and the 50 folders shown and sorted.
void BM_TemplatesListRefillFlat(benchmark::State& state) { TemplatesBenchRefill(state, true); }
BENCHMARK(BM_TemplatesListRefillFlat)->Unit(benchmark::kMillisecond);

const BenchPair PAIRS[] = {
    {"BM_TemplatesNameCompare", "BM_Strverscmp"},
};

} // namespace

BENCH_MAIN_WITH_RATIOS(PAIRS)
