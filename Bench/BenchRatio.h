// BenchRatio.h: a benchmark main that prints, after the usual table, each of our figures beside its peer's.
#pragma once

// One comparison: the full benchmark names as Google Benchmark prints them (with arguments, e.g.
// "BM_MemAlloc/threads:4"). The ratio printed is ours / peer in time per iteration: below 1 is faster. The
// time is the real (or manual) time where the benchmark asks for it (UseRealTime, UseManualTime: work on
// other threads, waits), else the measuring thread's CPU time.
struct BenchPair {
    const char* ours;
    const char* peer;
};

// True in a smoke run (BENCH_SMOKE set, not empty and not "0"; scripts/bench --smoke sets it), which only
// checks that every benchmark runs to its end: a program whose set-up or single iteration takes long then
// takes a smaller case. Any thread, static initialisers included.
bool BenchSmoke();

// Runs every registered benchmark (honouring the usual --benchmark_* flags) and prints the comparisons.
int BenchMainWithRatios(int argc, char** argv, const BenchPair* pairs, unsigned count);

// Defines main() for a benchmark program with the given comparison table.
#define BENCH_MAIN_WITH_RATIOS(pairs)                                                                        \
    int main(int argc, char** argv) {                                                                        \
        return BenchMainWithRatios(argc, argv, pairs, sizeof(pairs) / sizeof(pairs[0]));                     \
    }

// Defines main() for a benchmark program whose figures stand alone beside their targets: no peer does
// comparable work.
#define BENCH_MAIN_WITHOUT_PEERS()                                                                           \
    int main(int argc, char** argv) {                                                                        \
        return BenchMainWithRatios(argc, argv, nullptr, 0);                                                  \
    }
