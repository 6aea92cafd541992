// StorePriceBench.cpp: the store's price texts (StoreFormatPrice: "%.2f" digits, the decimal comma of slot 2,
// the coded text around them) for 1,024 catalogue prices over the four slots, beside the same texts made
// with {fmt}'s fmt::format("{:.2f}") for the digits (target: ours at most 1.2 times the peer's time).
#include "Bench/BenchRatio.h"
#include "Engine/Text/Text.h"
#include "Vq/Ui/Store/StoreControls.h"

#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <random>
#include <string>
#include <vector>

namespace {

constexpr unsigned STORE_PRICE_BENCH_PRICES = 1024;

struct PriceCase {
    uint32_t slot;
    float amount;
};

// Prices as a catalogue holds them: mostly cents up to a few hundred, some sales and a few large sums.
const std::vector<PriceCase>& PriceCases() {
    static const std::vector<PriceCase> s_cases = [] {
        std::mt19937 random(11);
        std::vector<PriceCase> cases;
        for (unsigned i = 0; i < STORE_PRICE_BENCH_PRICES; ++i) {
            const uint32_t cents = i % 16 == 0 ? random() % 100000000 : random() % 40000;
            cases.push_back({i % 4, (float)cents / 100 * (i % 7 == 0 ? 0.5f : 1.0f)});
        }
        return cases;
    }();
    return s_cases;
}

// The peer: the digits from {fmt}, then the same comma and the same coded text.
const wchar* FmtFormatPrice(uint32_t slot, float amount) {
    const std::string digits = fmt::format("{:.2f}", amount);
    wchar wide[128];
    unsigned i = 0;
    for (; i < digits.size() && i + 1 < 128; ++i) wide[i] = slot == 2 && digits[i] == '.' ? u',' : (wchar)digits[i];
    wide[i] = 0;
    const uint32_t textId = slot == 2 ? 34889 : slot == 3 ? 34891 : 33142;
    return TextFormat(textId, (unsigned)TEXT_PARAM_STR1, (const wchar*)wide);
}

bool SameTexts() {
    bool same = true;
    for (const PriceCase& c : PriceCases()) {
        const std::u16string ours = StoreFormatPrice(c.slot, c.amount);
        same = same && ours == FmtFormatPrice(c.slot, c.amount);
        TextReleaseBuffers();
    }
    return same;
}

void BM_StoreFormatPrice(benchmark::State& state) {
    if (!SameTexts()) state.SkipWithError("the two price texts differ");
    size_t chars = 0;
    for (auto _ : state) {
        for (const PriceCase& c : PriceCases()) chars += StoreFormatPrice(c.slot, c.amount)[0];
        benchmark::DoNotOptimize(chars);
        TextReleaseBuffers(); // the scratch texts go back at the end of each pass, as at the end of a frame
    }
    state.SetItemsProcessed(state.iterations() * STORE_PRICE_BENCH_PRICES);
}

void BM_FmtFormatPrice(benchmark::State& state) {
    if (!SameTexts()) state.SkipWithError("the two price texts differ");
    size_t chars = 0;
    for (auto _ : state) {
        for (const PriceCase& c : PriceCases()) chars += FmtFormatPrice(c.slot, c.amount)[0];
        benchmark::DoNotOptimize(chars);
        TextReleaseBuffers();
    }
    state.SetItemsProcessed(state.iterations() * STORE_PRICE_BENCH_PRICES);
}

// The digits alone: StorePriceDigits beside fmt::format_to into a buffer.
void BM_StorePriceDigits(benchmark::State& state) {
    size_t chars = 0;
    char digits[128];
    for (auto _ : state) {
        for (const PriceCase& c : PriceCases()) chars += StorePriceDigits(c.amount, digits, sizeof(digits));
        benchmark::DoNotOptimize(chars);
    }
}

void BM_FmtPriceDigits(benchmark::State& state) {
    size_t chars = 0;
    char digits[128];
    for (auto _ : state) {
        for (const PriceCase& c : PriceCases()) {
            const auto end = fmt::format_to_n(digits, sizeof(digits) - 1, "{:.2f}", c.amount);
            *end.out = 0;
            chars += end.size;
        }
        benchmark::DoNotOptimize(chars);
    }
}

BENCHMARK(BM_StoreFormatPrice)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_StorePriceDigits)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FmtPriceDigits)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FmtFormatPrice)->Unit(benchmark::kMicrosecond);

const BenchPair s_storePricePairs[] = {{"BM_StoreFormatPrice", "BM_FmtFormatPrice"},
                                       {"BM_StorePriceDigits", "BM_FmtPriceDigits"}};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_storePricePairs)
