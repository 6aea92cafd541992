// AutoTournBench.cpp: the tournament parties view's party list on the recording back end: a tournament
// instance of 64 parties (32 mutual pairs) filled in pairs into its frames (categories, rows and their texts)
// and laid out (target 2 ms).
#include "Bench/BenchArtArchive.h"
#include "Bench/BenchFrame.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Text/Text.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Pref/Tests/PrefQuietSeams.h"
#include "Vq/Ui/Game/AutoTourn/AtnFrame.h"
#include "Vq/Ui/Game/AutoTourn/AtnLocal.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr unsigned ATN_BENCH_PARTIES = 64;
constexpr uint32_t ATN_BENCH_TOURNAMENT = 7, ATN_BENCH_INSTANCE = 1;

AtnTournament s_atnBenchTournament;
std::vector<AtnParty> s_atnBenchParties;

AtnCalls AtnBenchCalls() {
    AtnCalls c = AtnDefaultCalls();
    c.tournament = [](uint32_t id) -> const AtnTournament* {
        return id == ATN_BENCH_TOURNAMENT ? &s_atnBenchTournament : nullptr;
    };
    c.instanceState = [](uint32_t, uint32_t) { return 1u; };
    c.party = [](uint32_t, uint32_t, unsigned i) -> const AtnParty* {
        return i < s_atnBenchParties.size() ? &s_atnBenchParties[i] : nullptr;
    };
    return c;
}

void BM_AutoTournPairs64(benchmark::State& state) {
    CBenchArtArchive archive("AutoTournBench");
    CBenchFrameSystem system;
    BenchFrameUseFixedAdvanceFont();
    // The categories read their collapse flags from the preference store, run quietly without a local copy.
    static PrefSeams s_seams = [] {
        PrefSeams seams = PrefQuietSeams();
        seams.localCopyPath = u"AutoTournBenchMissing.dat";
        return seams;
    }();
    PrefSetSeams(&s_seams);
    static const bool s_prefsReady = (PrInitialize(), true);
    benchmark::DoNotOptimize(s_prefsReady);
    s_atnBenchTournament = {};
    s_atnBenchTournament.id = ATN_BENCH_TOURNAMENT, s_atnBenchTournament.type = 1, s_atnBenchTournament.period = 2;
    s_atnBenchTournament.n1 = 4, s_atnBenchTournament.n2 = 4, s_atnBenchTournament.instances = 1; // state 3
    s_atnBenchParties.clear();
    // Pairs far apart in the list (i with i + 32), every fifth with a tag and every seventh with a bonus.
    for (unsigned i = 0; i < ATN_BENCH_PARTIES; ++i) {
        AtnParty p = {};
        p.name = u"Party of the bench", p.tag = i % 5 ? u"" : u"TAG", p.bonus = i % 7 ? 0 : 3;
        p.opponent = (int32_t)((i + ATN_BENCH_PARTIES / 2) % ATN_BENCH_PARTIES), p.status = 1 + i % 13;
        p.group = 1, p.ordinal = i + 1;
        for (unsigned k = 0; k < 6; ++k) p.scoreA[k] = i + k, p.scoreB[k] = i * k;
        s_atnBenchParties.push_back(p);
    }
    static const AtnCalls s_calls = AtnBenchCalls();
    AtnSetCallsForTest(&s_calls);
    const uint32_t list = FrameCreate(0, 0, 6, AtnPartyListProc, 0, nullptr);
    FrameSetRect(list, {50, 50}, {600, 500});
    const uint32_t set[2] = {ATN_BENCH_TOURNAMENT, ATN_BENCH_INSTANCE};
    FrameSendMsg(list, ATN_PARTIES_MSG_SET, (uintptr_t)set, nullptr);
    FrameSendMsg(list, ATN_PARTIES_MSG_SORT, 0, nullptr);
    // One refresh as a frame of the game runs it: the list rebuilt, laid out, the text scratch given back.
    for (auto _ : state) {
        FrameSendMsg(list, ATN_PARTIES_MSG_REFRESH, 0, nullptr);
        FrameRectLayoutPass();
        TextReleaseBuffers();
    }
    // The rows made: one category of 64, the first a pair's first.
    const uint32_t page = CtlViewGetPage(FrameGetChild(list, ATN_PARTIES_CHILD_LIST));
    const uint32_t category = CtlFrameListGetItemFrameId(page, 2);
    const uint32_t rows = category ? FrameGetChild(category, ATN_CATEGORY_CHILD_ROWS) : 0;
    unsigned count = 0;
    for (uint32_t row = rows ? FrameGetRelated(rows, FRAME_REL_CHILD_FIRST, 0) : 0; row;
         row = FrameGetRelated(rows, FRAME_REL_CHILD_NEXT, row))
        ++count;
    FrameDestroy(list);
    AtnSetCallsForTest(nullptr);
    if (count != ATN_BENCH_PARTIES) state.SkipWithError("the list did not hold the 64 rows");
    state.counters["target_us"] = 2000;
}
BENCHMARK(BM_AutoTournPairs64)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
