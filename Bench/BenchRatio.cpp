// BenchRatio.cpp: a console reporter that remembers each run's time so pairs can be compared at the end.
#include "Bench/BenchRatio.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace {

class CRatioReporter : public benchmark::ConsoleReporter {
public:
    // Why CPU time where a benchmark did not ask for real or manual time: its work runs on the measuring
    // thread, and on a machine shared with other builds the real time of such a run mostly counts the
    // time other processes held the processor.
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        // Why: with repetitions the mean comes after the single runs and replaces them.
        for (const Run& run : runs)
            if (run.run_type == Run::RT_Iteration || run.aggregate_name == "mean")
                m_times[run.run_name.str()] =
                    run.run_name.time_type.empty() ? run.GetAdjustedCPUTime() : run.GetAdjustedRealTime();
    }
    const double* Find(const char* name) const {
        auto it = m_times.find(name);
        return it == m_times.end() ? nullptr : &it->second;
    }

private:
    std::map<std::string, double> m_times;
};

} // namespace

bool BenchSmoke() {
    const char* smoke = getenv("BENCH_SMOKE");
    return smoke && *smoke && strcmp(smoke, "0") != 0;
}

int BenchMainWithRatios(int argc, char** argv, const BenchPair* pairs, unsigned count) {
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    CRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();

    if (!count) return 0;
    printf("\n%-44s %-44s %8s\n", "ours", "peer", "ratio");
    for (unsigned i = 0; i < count; ++i) {
        const double* ours = reporter.Find(pairs[i].ours);
        const double* peer = reporter.Find(pairs[i].peer);
        if (!ours || !peer) continue;
        printf("%-44s %-44s %8.3f\n", pairs[i].ours, pairs[i].peer, *ours / *peer);
    }
    return 0;
}
