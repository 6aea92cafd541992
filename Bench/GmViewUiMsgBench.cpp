// GmViewUiMsgBench.cpp: UI messages that change nothing through the game view's dispatch: a flag preference
// the view ignores, the guild's map-name permission while the name is not held back, a dialogue-marker
// forward with a value that is not negative, a subscribed message the view ignores, and an id the view does
// not handle at all. Peer: the plain form a game loop would write for the same work: a
// std::unordered_map of std::function keyed by the id, doing the same checks on the same flags. Both must
// answer the same (handled or not) for every message and leave the view's flags as they were; target
// 200 ns per message.
#include "Bench/BenchFrame.h"
#include "Bench/BenchRatio.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Game/GmView.h"
#include "Vq/Ui/Game/GmViewUiMsg.h"
#include "Vq/UiMsg/UiMsg.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <unordered_map>
#include <vector>

namespace {

constexpr unsigned GM_UIMSG_BENCH_CHECK = 1000; // messages compared before timing
constexpr uint32_t GM_UIMSG_BENCH_UNHANDLED = 0x10000160;

struct GmUiMsgBenchMessage {
    uint32_t id;
    uintptr_t msg;
};

const PrefMsg s_gmUiMsgBenchPref = {500, 1};
const GmUiMsgWords s_gmUiMsgBenchMarker = {{7, 0, 5, 0, 0}};

const GmUiMsgBenchMessage s_gmUiMsgBenchMessages[] = {
    {UI_MSG_PREF_FLAG_CHANGED, (uintptr_t)&s_gmUiMsgBenchPref},
    {UI_MSG_GUILD_OWN, 0},
    {UI_MSG_AGENT_009, (uintptr_t)&s_gmUiMsgBenchMarker},
    {UI_MSG_CLOCK_CHANGED, 0},
    {GM_UIMSG_BENCH_UNHANDLED, 0},
};
constexpr unsigned GM_UIMSG_BENCH_MESSAGES = sizeof(s_gmUiMsgBenchMessages) / sizeof(s_gmUiMsgBenchMessages[0]);

// The peer: the same rows, written the plain way.
class CPlainUiMsg {
public:
    CPlainUiMsg() {
        m_rows[UI_MSG_PREF_FLAG_CHANGED] = [](uintptr_t msg) {
            const PrefMsg* pref = (const PrefMsg*)msg;
            if (!pref) return;
            switch (pref->pref) {
            case 21: GmViewSetFlag(GM_VIEW_FLAG_NO_CLICK_INTERACT, !pref->payload); break;
            case 23: GmViewSetFlag(GM_VIEW_FLAG_NO_CLICK_MOVE, !pref->payload); break;
            case 89: GmViewSetFlag(GM_VIEW_FLAG_SHOW_NAMES_A, pref->payload != 0); break;
            case 90: GmViewSetFlag(GM_VIEW_FLAG_SHOW_NAMES_B, pref->payload != 0); break;
            default: break;
            }
        };
        m_rows[UI_MSG_GUILD_OWN] = [](uintptr_t) {
            if (GmViewGetFlags() & GM_VIEW_FLAG_NO_MAP_NAME) GmViewSetFlag(GM_VIEW_FLAG_NO_MAP_NAME, false);
        };
        m_rows[UI_MSG_AGENT_009] = [](uintptr_t msg) {
            const GmUiMsgWords* record = (const GmUiMsgWords*)msg;
            if (record && (int32_t)record->words[2] < 0) ++s_forwarded;
        };
        m_rows[UI_MSG_CLOCK_CHANGED] = [](uintptr_t) {};
    }
    bool Dispatch(uint32_t id, uintptr_t msg) {
        auto it = m_rows.find(id);
        if (it == m_rows.end()) return false;
        it->second(msg);
        return true;
    }
    static inline unsigned s_forwarded = 0;

private:
    std::unordered_map<uint32_t, std::function<void(uintptr_t)>> m_rows;
};

// Ours and the peer answer the same for the same messages and change no flag.
bool GmUiMsgBenchSameAnswers(uint32_t view) {
    std::vector<bool> ours, peer;
    const uint32_t flags = GmViewGetFlags();
    for (unsigned i = 0; i < GM_UIMSG_BENCH_CHECK; ++i) {
        const GmUiMsgBenchMessage& m = s_gmUiMsgBenchMessages[i % GM_UIMSG_BENCH_MESSAGES];
        ours.push_back(GmViewUiMsg(view, m.id, m.msg, nullptr));
    }
    CPlainUiMsg plain;
    for (unsigned i = 0; i < GM_UIMSG_BENCH_CHECK; ++i) {
        const GmUiMsgBenchMessage& m = s_gmUiMsgBenchMessages[i % GM_UIMSG_BENCH_MESSAGES];
        peer.push_back(plain.Dispatch(m.id, m.msg));
    }
    return ours == peer && GmViewGetFlags() == flags && CPlainUiMsg::s_forwarded == 0;
}

void BM_GmViewUiMsg(benchmark::State& state) {
    CBenchFrameSystem system;
    const uint32_t view = FrameCreate(0, 0, 6, nullptr, 0, nullptr);
    if (!GmUiMsgBenchSameAnswers(view)) state.SkipWithError("the view and the plain dispatch disagree");
    unsigned handled = 0, i = 0;
    for (auto _ : state) {
        const GmUiMsgBenchMessage& m = s_gmUiMsgBenchMessages[i];
        i = i + 1 == GM_UIMSG_BENCH_MESSAGES ? 0 : i + 1;
        handled += GmViewUiMsg(view, m.id, m.msg, nullptr);
    }
    benchmark::DoNotOptimize(handled);
    FrameDestroy(view);
    state.counters["target_ns"] = 200;
}
BENCHMARK(BM_GmViewUiMsg);

void BM_PlainUiMsg(benchmark::State& state) {
    CBenchFrameSystem system;
    const uint32_t view = FrameCreate(0, 0, 6, nullptr, 0, nullptr);
    if (!GmUiMsgBenchSameAnswers(view)) state.SkipWithError("the view and the plain dispatch disagree");
    CPlainUiMsg plain;
    unsigned handled = 0, i = 0;
    for (auto _ : state) {
        const GmUiMsgBenchMessage& m = s_gmUiMsgBenchMessages[i];
        i = i + 1 == GM_UIMSG_BENCH_MESSAGES ? 0 : i + 1;
        handled += plain.Dispatch(m.id, m.msg);
    }
    benchmark::DoNotOptimize(handled);
    FrameDestroy(view);
}
BENCHMARK(BM_PlainUiMsg);

const BenchPair s_gmUiMsgBenchPairs[] = {{"BM_GmViewUiMsg", "BM_PlainUiMsg"}};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_gmUiMsgBenchPairs)
