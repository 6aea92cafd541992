// StrBench.cpp: the bounded formatter against the C library's snprintf on the same formats and arguments.
#include "Base/Rtl/Str.h"
#include "Bench/BenchRatio.h"

#include <benchmark/benchmark.h>

#include <cstdio>

namespace {

// Times StrPrintf and snprintf in loops of the same shape, so a gap between paired results comes
// from the formatter. Each loop steps through a four-row argument table with a masked counter and
// writes into a stack buffer. The BENCHMARK lines register the functions, and s_pairs names them
// as strings for the main macro that closes the file.
const char NUMERIC[] = "%d %u %x %08X %lld";
const char TEXT[] = "%s=%s (%d)";

// Varying arguments, so neither formatter sees one value only.
struct NumericArgs {
    int d;
    unsigned u, x, X;
    long long ll;
};
// The rows mix short and long output: %08X pads 0xA to 0000000A but prints 0xCAFEBABE as it is.
const NumericArgs s_numeric[4] = {
    {-12345, 4000000000u, 0xBEEF, 0x1234ABu, -9000000000123LL},
    {7, 1u, 0xFFFFFFFFu, 0u, 42LL},
    {2147483647, 65535u, 0x10u, 0xCAFEBABEu, 1234567890123456789LL},
    {-1, 99u, 0x7Fu, 0xAu, -1LL},
};
struct TextArgs {
    const char* key;
    const char* value;
    int n;
};
const TextArgs s_text[4] = {
    {"name", "Tarnholm", 1},
    {"server", "eu-west-realm-07.example", 1024},
    {"k", "", -3},
    {"channel", "general chat", 99999},
};

void BM_StrPrintfNumeric(benchmark::State& state) {
    char out[128];
    unsigned i = 0;
    for (auto _ : state) {
        // The mask stands in for a modulo only while the table has four rows: i = 5 gives 5 & 3 =
        // 1, the second row.
        const NumericArgs& a = s_numeric[i++ & 3];
        benchmark::DoNotOptimize(StrPrintf(out, sizeof(out), NUMERIC, a.d, a.u, a.x, a.X, a.ll));
        // Nothing here reads out, so this barrier makes the compiler treat the writes to it as
        // needed.
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_StrPrintfNumeric);

void BM_SnprintfNumeric(benchmark::State& state) {
    char out[128];
    unsigned i = 0;
    for (auto _ : state) {
        const NumericArgs& a = s_numeric[i++ & 3];
        benchmark::DoNotOptimize(snprintf(out, sizeof(out), NUMERIC, a.d, a.u, a.x, a.X, a.ll));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SnprintfNumeric);

void BM_StrPrintfText(benchmark::State& state) {
    char out[128];
    unsigned i = 0;
    for (auto _ : state) {
        const TextArgs& a = s_text[i++ & 3];
        benchmark::DoNotOptimize(StrPrintf(out, sizeof(out), TEXT, a.key, a.value, a.n));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_StrPrintfText);

void BM_SnprintfText(benchmark::State& state) {
    char out[128];
    unsigned i = 0;
    for (auto _ : state) {
        const TextArgs& a = s_text[i++ & 3];
        benchmark::DoNotOptimize(snprintf(out, sizeof(out), TEXT, a.key, a.value, a.n));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_SnprintfText);

// The wide formatter has no C library peer (there is no char16_t printf); shown beside the narrow one.
void BM_StrPrintfWideNumeric(benchmark::State& state) {
    wchar out[128];
    unsigned i = 0;
    for (auto _ : state) {
        const NumericArgs& a = s_numeric[i++ & 3];
        // The size counts characters, where sizeof(out) would count bytes. The format repeats
        // NUMERIC as a char16_t literal, so both must change together or the pair compares
        // different work.
        benchmark::DoNotOptimize(StrPrintf(out, 128, u"%d %u %x %08X %lld", a.d, a.u, a.x, a.X, a.ll));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_StrPrintfWideNumeric);

const BenchPair s_pairs[] = {
    {"BM_StrPrintfNumeric", "BM_SnprintfNumeric"},
    {"BM_StrPrintfText", "BM_SnprintfText"},
    {"BM_StrPrintfWideNumeric", "BM_SnprintfNumeric"},
};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_pairs)
