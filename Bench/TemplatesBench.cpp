// TemplatesBench.cpp: the templates list's name order over 10,000 generated template names (pairs of
// neighbours, names with numbers, leading zeros and folder-like stems) beside glibc's strverscmp on the same
// pairs (target: at most 1.5x).
#include "Bench/BenchRatio.h"
#include "Vq/Ui/Game/Templates/TemplatesNames.h"

#include <benchmark/benchmark.h>

#include <cstring>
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
            if (random() % 2) text += random() % 2 ? " old" : "-" + std::to_string(random() % 20);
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

const BenchPair PAIRS[] = {
    {"BM_TemplatesNameCompare", "BM_Strverscmp"},
};

} // namespace

BENCH_MAIN_WITH_RATIOS(PAIRS)
