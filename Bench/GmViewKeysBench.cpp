// GmViewKeysBench.cpp: one key press through every gate of the game view (game master, free camera,
// cut-scene, the start menu's items that carry the key, the full-screen world map, walking) to its action:
// key 304 flips the name display and hands the agent view its mask. Peer: the plain form a game loop would
// write for the same work: the start menu's keys collected in a std::unordered_set, the gates as plain
// flags, the actions in a std::unordered_map of std::function keyed by the key, the same name flags and
// masks. Both must hand the agent view the same masks in the same order; target 300 ns.
#include "Bench/BenchFrame.h"
#include "Bench/BenchRatio.h"
#include "Vq/Ui/Game/GmStartMenuBase.h"
#include "Vq/Ui/Game/GmView.h"
#include "Vq/Ui/Game/GmViewKeys.h"
#include "Vq/Ui/Game/GmViewKeysLocal.h"
#include "Vq/Ui/Game/GmLocal.h"

#include <benchmark/benchmark.h>

#include <functional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

constexpr unsigned GM_KEYS_BENCH_CHECK = 1000; // presses compared before timing
constexpr uint32_t GM_KEYS_BENCH_MASK_A = 0xA000693, GM_KEYS_BENCH_MASK_B = 8200;

std::vector<uint32_t>* s_gmKeysBenchMasks;
uint64_t s_gmKeysBenchSum;

void GmKeysBenchMask(uint32_t mask) {
    s_gmKeysBenchSum += mask;
    if (s_gmKeysBenchMasks) s_gmKeysBenchMasks->push_back(mask);
}

// The modules around the view as an explorable map with a living player, no cut-scene, no game master.
void GmKeysBenchInstall() {
    GmCalls calls = GmDefaultCalls();
    calls.isObserver = [] { return 0u; };
    calls.mapKind = [] { return 1u; };
    calls.cutscene = [] { return false; };
    calls.prefFlag = [](uint32_t pref) { return pref == 89 ? 1u : 0u; };
    GmSetCallsForTest(&calls);
    GmViewKeysCalls keys = GmViewKeysDefaultCalls();
    keys.gmKeyDown = [](uint32_t, uint32_t, uint32_t) { return false; };
    keys.camGetMode = [](unsigned) { return 0u; };
    keys.avSetNameMask = GmKeysBenchMask;
    GmViewKeysSetCallsForTest(&keys);
    GmStartMenuCalls menu = GmStartMenuDefaultCalls();
    menu.isDeveloper = [] { return 0u; };
    menu.isGameMaster = [] { return 0u; };
    menu.mapKind = [] { return 1u; };
    menu.isObserver = [] { return 0u; };
    menu.missionFlags = [] { return 0u; };
    menu.missionType = [] { return 0u; };
    menu.isChapter5 = [] { return 0u; };
    menu.isSteamDeck = [] { return 0u; };
    menu.hasScores = [] { return 0u; };
    menu.ownPartyId = [] { return 0u; };
    menu.prefFlag = calls.prefFlag;
    GmStartMenuSetCallsForTest(&menu);
}

void GmKeysBenchUninstall() {
    GmStartMenuSetCallsForTest(nullptr);
    GmViewKeysSetCallsForTest(nullptr);
    GmSetCallsForTest(nullptr);
}

// The peer: the same gates and the same action, written the plain way.
class CPlainKeys {
public:
    CPlainKeys() {
        for (unsigned item = 0; item < START_MENU_ITEMS; ++item) {
            uint32_t key = 0;
            GmStartMenuItemGetKeys(item, &key, nullptr);
            m_menuKeys.insert(key);
        }
        m_actions[GM_KEY_NAMES_TOGGLE] = [this] {
            m_toggle = !m_toggle;
            m_namesA = !m_toggle || m_prefA;
            m_namesB = !m_toggle || m_prefB;
            GmKeysBenchMask((m_namesB ? GM_KEYS_BENCH_MASK_B : 0) | (m_namesA ? GM_KEYS_BENCH_MASK_A : 0));
        };
    }
    void KeyDown(uint32_t key) {
        if (m_gameMaster || m_freeCamera || m_cutscene) return;
        if (m_menuKeys.count(key) && !m_menuAvailable) return;
        if (m_worldMapFull && key != GM_KEY_ESCAPE) return;
        auto it = m_actions.find(key);
        if (it != m_actions.end()) it->second();
    }

private:
    std::unordered_set<uint32_t> m_menuKeys;
    std::unordered_map<uint32_t, std::function<void()>> m_actions;
    bool m_gameMaster = false, m_freeCamera = false, m_cutscene = false, m_menuAvailable = true;
    bool m_worldMapFull = false;
    bool m_toggle = false, m_namesA = true, m_namesB = false, m_prefA = true, m_prefB = false;
};

// A view frame with the name flags as a new view sets them from the preferences.
uint32_t GmKeysBenchView() {
    const uint32_t view = FrameCreate(0, 0, 6, nullptr, 0, nullptr);
    GmViewSetFlag(GM_VIEW_FLAG_NAMES_TOGGLE | GM_VIEW_FLAG_SHOW_NAMES_B, false);
    GmViewSetFlag(GM_VIEW_FLAG_SHOW_NAMES_A, true);
    return view;
}

// Ours and the peer hand over the same masks for the same presses.
bool GmKeysBenchSameAnswers() {
    std::vector<uint32_t> ours, peer;
    const uint32_t view = GmKeysBenchView();
    const FrameMsgKey key = {GM_KEY_NAMES_TOGGLE, 0, 0};
    s_gmKeysBenchMasks = &ours;
    for (unsigned i = 0; i < GM_KEYS_BENCH_CHECK; ++i) GmViewKeyDown(view, &key);
    CPlainKeys plain;
    s_gmKeysBenchMasks = &peer;
    for (unsigned i = 0; i < GM_KEYS_BENCH_CHECK; ++i) plain.KeyDown(GM_KEY_NAMES_TOGGLE);
    s_gmKeysBenchMasks = nullptr;
    FrameDestroy(view);
    return ours.size() == GM_KEYS_BENCH_CHECK && ours == peer;
}

void BM_GmViewKeyDown(benchmark::State& state) {
    CBenchFrameSystem system;
    GmKeysBenchInstall();
    if (!GmKeysBenchSameAnswers()) state.SkipWithError("the view and the plain dispatch disagree");
    const uint32_t view = GmKeysBenchView();
    const FrameMsgKey key = {GM_KEY_NAMES_TOGGLE, 0, 0};
    s_gmKeysBenchSum = 0;
    for (auto _ : state) GmViewKeyDown(view, &key);
    benchmark::DoNotOptimize(s_gmKeysBenchSum);
    FrameDestroy(view);
    GmKeysBenchUninstall();
    state.counters["target_ns"] = 300;
}
BENCHMARK(BM_GmViewKeyDown);

void BM_PlainKeyDown(benchmark::State& state) {
    CBenchFrameSystem system;
    GmKeysBenchInstall();
    if (!GmKeysBenchSameAnswers()) state.SkipWithError("the view and the plain dispatch disagree");
    CPlainKeys plain;
    s_gmKeysBenchSum = 0;
    for (auto _ : state) plain.KeyDown(GM_KEY_NAMES_TOGGLE);
    benchmark::DoNotOptimize(s_gmKeysBenchSum);
    GmKeysBenchUninstall();
}
BENCHMARK(BM_PlainKeyDown);

const BenchPair GM_KEYS_BENCH_PAIRS[] = {{"BM_GmViewKeyDown", "BM_PlainKeyDown"}};

} // namespace

BENCH_MAIN_WITH_RATIOS(GM_KEYS_BENCH_PAIRS)
