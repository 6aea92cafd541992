// BenchScale.h: targets set against a figure measured beside them only for scale (one of our own, "ours, for
// scale", or a standard component doing other work, "for scale, not a peer"). The for-scale benchmark runs
// first and records its time per iteration; the benchmark with the target then prints its own figure against
// that one as counters, beside the target and whether it is met ("met": 1 or 0).
#pragma once

#include <benchmark/benchmark.h>

#include <ctime>
#include <map>
#include <string>

// A stopwatch of the measuring thread's CPU time: the time the library reports for a benchmark that asks for
// neither real nor manual time. It starts when made.
class CBenchCpuClock {
public:
    CBenchCpuClock() : m_start(Now()) {}
    double Seconds() const { return Now() - m_start; }

private:
    static double Now() {
        timespec now;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
        return (double)now.tv_sec + (double)now.tv_nsec * 1e-9;
    }
    double m_start;
};

// The figures recorded so far, seconds per iteration by name.
inline std::map<std::string, double>& BenchScaleFigures() {
    static std::map<std::string, double> s_figures;
    return s_figures;
}

// Records the for-scale figure `name`: seconds (its loop's CBenchCpuClock, or the sum of its manual times)
// over the state's iterations. Call after the loop; each run of the benchmark replaces the figure of the
// last.
inline void BenchScaleRecord(const benchmark::State& state, const std::string& name, double seconds) {
    if (state.iterations() > 0) BenchScaleFigures()[name] = seconds / (double)state.iterations();
}

// Sets `counter` to value, "target_" + counter to target and "met" to 1 when value is at most target, else 0.
inline void BenchScaleCounters(benchmark::State& state, const std::string& counter, double value,
                               double target) {
    state.counters[counter] = value;
    state.counters["target_" + counter] = target;
    state.counters["met"] = value <= target ? 1 : 0;
}

// The recorded figure `scale` in seconds per iteration; null when it has not run (a filter left it out, or it
// was registered after the benchmark asking).
inline const double* BenchScaleFigure(const std::string& scale) {
    const auto found = BenchScaleFigures().find(scale);
    return found == BenchScaleFigures().end() ? nullptr : &found->second;
}

// This benchmark's figure (seconds, measured as the for-scale one was, over its iterations) as a percentage
// of the recorded figure `scale`, beside a target of at most targetPercent. Nothing when `scale` has not run.
inline void BenchScalePercent(benchmark::State& state, const std::string& scale, double seconds,
                              const std::string& counter, double targetPercent) {
    const double* figure = BenchScaleFigure(scale);
    if (!figure || !(*figure > 0) || state.iterations() <= 0) return;
    BenchScaleCounters(state, counter, 100 * seconds / (double)state.iterations() / *figure, targetPercent);
}

// The same for a target of at most targetNs nanoseconds over the recorded figure `scale`: `counter` holds
// the excess in nanoseconds.
inline void BenchScaleExcessNs(benchmark::State& state, const std::string& scale, double seconds,
                               const std::string& counter, double targetNs) {
    const double* figure = BenchScaleFigure(scale);
    if (!figure || state.iterations() <= 0) return;
    BenchScaleCounters(state, counter, (seconds / (double)state.iterations() - *figure) * 1e9, targetNs);
}
