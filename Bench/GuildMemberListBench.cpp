// GuildMemberListBench.cpp: the guild member list of 500 members (mixed types, a third online, the others
// offline for times from minutes to months) filled one member at a time and kept in member order (target
// 10 ms), beside std::stable_sort of the same records by the same order (our figure at most 3 x the peer's);
// and the 60-second refresh of the 500 rows' status texts (target 2 ms).
#include "Bench/BenchRatio.h"
#include "Vq/Ui/Game/Guild/GuildMember.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

namespace {

constexpr unsigned GUILD_BENCH_MEMBERS = 500;
constexpr uint32_t GUILD_BENCH_NOW = 0xFFFFF000u;

std::vector<GuildMemberRow> GuildBenchRows() {
    std::vector<GuildMemberRow> rows;
    uint32_t seed = 12345;
    auto next = [&seed] { return seed = seed * 1103515245u + 12345u, seed >> 8; };
    for (unsigned i = 0; i < GUILD_BENCH_MEMBERS; ++i) {
        GuildMemberRow row = {
            i + 1, 1 + next() % 5, next() % 3 == 0 ? 1 + next() % 3 : 0, 0, GUILD_BENCH_NOW - next() % 60000,
            {}};
        if (!row.online && next() % 8) row.minutesOffline = 1 + next() % (60 * 24 * 90);
        for (unsigned c = 0; c < 12; ++c) row.charName[c] = (wchar)(u'a' + next() % 26);
        rows.push_back(row);
    }
    return rows;
}

void BM_GuildMemberListFill(benchmark::State& state) {
    const std::vector<GuildMemberRow> rows = GuildBenchRows();
    for (auto _ : state) {
        CGuildMemberList list;
        list.SetManage(true);
        for (const GuildMemberRow& row : rows) list.Add(row, GUILD_BENCH_NOW);
        benchmark::DoNotOptimize(list.Categories().data());
    }
}
BENCHMARK(BM_GuildMemberListFill)->Unit(benchmark::kMicrosecond);

// The peer: the same records grouped by type with the standard library's stable sort by the same order.
void BM_StdStableSortMembers(benchmark::State& state) {
    const std::vector<GuildMemberRow> rows = GuildBenchRows();
    for (auto _ : state) {
        std::vector<GuildMemberRow> sorted = rows;
        std::stable_sort(sorted.begin(), sorted.end(), [](const GuildMemberRow& a, const GuildMemberRow& b) {
            const uint32_t ka = GuildMemberCategoryOf(a.type).orderKey,
                           kb = GuildMemberCategoryOf(b.type).orderKey;
            if (ka != kb) return ka < kb;
            return GuildMemberBefore(a, b, GUILD_BENCH_NOW);
        });
        benchmark::DoNotOptimize(sorted.data());
    }
}
BENCHMARK(BM_StdStableSortMembers)->Unit(benchmark::kMicrosecond);

// The 60-second refresh: every row's status worked out again a minute later.
void BM_GuildMemberListRefresh(benchmark::State& state) {
    const std::vector<GuildMemberRow> rows = GuildBenchRows();
    CGuildMemberList list;
    for (const GuildMemberRow& row : rows) list.Add(row, GUILD_BENCH_NOW);
    uint32_t now = GUILD_BENCH_NOW;
    for (auto _ : state) {
        now += 60000;
        unsigned changed = 0;
        for (const GuildMemberCategory& category : list.Categories())
            for (const GuildMemberRow& row : category.rows)
                changed += GuildMemberStatusOf(row, now).units.count;
        benchmark::DoNotOptimize(changed);
    }
}
BENCHMARK(BM_GuildMemberListRefresh)->Unit(benchmark::kMicrosecond);

const BenchPair s_pairs[] = {{"BM_GuildMemberListFill", "BM_StdStableSortMembers"}};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_pairs)
