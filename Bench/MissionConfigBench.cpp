// MissionConfigBench.cpp: the game server's settings as the client features read them: 4,096 questions of
// MissionCliConfigGetInt over 200 settings the server sent (message 389 through the decoder and the real
// handler), a tenth of them names the server did not send, beside std::unordered_map<std::string, uint32_t>
// holding the same settings asked the same names (the answers checked equal first). Each side takes the name
// in its own form: ours the narrow text a caller holds, the map's a std::string made before the timing.
#include "Base/Rtl/Prop.h"
#include "Bench/BenchDispatch.h"
#include "Bench/BenchRatio.h"
#include "Net/Msg/MsgLocal.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Mission/Cli/MissionCliMsg.h"
#include "Vq/Mission/MissionCli.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr unsigned CONFIG_BENCH_SETTINGS = 200;
constexpr unsigned CONFIG_BENCH_QUESTIONS = 4096;
constexpr uint32_t CONFIG_BENCH_DEFAULT = 0xFFFFFFFF; // no setting sends it

// Setting names as the server spells them: a word pair and a number, 10 to 40 characters.
std::string ConfigBenchName(unsigned i) {
    static const char* const s_words[] = {"Gamepad",  "Camera", "MsgQueue", "Store",   "Font",  "Login",
                                          "PostProc", "Hud",    "Keyboard", "Target",  "Chat",  "Party",
                                          "Trade",    "Market", "Guild",    "Mission", "Audio", "Render"};
    constexpr unsigned words = sizeof(s_words) / sizeof(*s_words);
    char name[64];
    snprintf(name, sizeof(name), "%s%s%sSetting%u", s_words[i % words], (i / words) % 2 ? "Auto" : "",
             s_words[(i * 7 + 3) % words], i);
    return name;
}

// 389 of each setting, as the game server sends it.
std::string ConfigBenchWire() {
    std::string wire;
    auto put = [&wire](uint32_t value, unsigned bytes) {
        for (unsigned b = 0; b < bytes; ++b) wire.push_back((char)(value >> (8 * b)));
    };
    for (unsigned i = 0; i < CONFIG_BENCH_SETTINGS; ++i) {
        const std::string name = ConfigBenchName(i);
        put(MISSION_SRV_CONFIG_VALUE, 2);
        put((uint32_t)name.size(), 2);
        for (char c : name) put((uint8_t)c, 2);
        put(i * 37 + 1, 4);
    }
    return wire;
}

// The mission state in a property context of its own, the settings sent to it through the decoder.
struct ConfigBenchScene {
    PropContext* prop = PropContextCreate(PROP_FLAG_INTERACTIVE);
    bool sent = false;
    std::unordered_map<std::string, uint32_t> map;
    std::vector<std::string> names; // the questions, each a held name or, every tenth, one not held

    ConfigBenchScene() {
        PropContextSet(prop);
        MissionCliRegisterMessages();
        MsgConn* conn = MsgConnAlloc(nullptr, MSG_CHANNEL_GAME, nullptr);
        sent = BenchDispatchInReads(conn, ConfigBenchWire());
        MsgConnDestroy(conn, false, 0);
        for (unsigned i = 0; i < CONFIG_BENCH_SETTINGS; ++i) map[ConfigBenchName(i)] = i * 37 + 1;
        std::mt19937 random(93);
        for (unsigned q = 0; q < CONFIG_BENCH_QUESTIONS; ++q) {
            const std::string name = ConfigBenchName(random() % CONFIG_BENCH_SETTINGS);
            names.push_back(q % 10 == 9 ? name + "X" : name);
        }
    }
    // Why: the slots' states unregister their idle work as the context goes; the process's end checks it.
    ~ConfigBenchScene() {
        PropContextSet(nullptr);
        PropContextDestroy(prop);
    }
    ConfigBenchScene(const ConfigBenchScene&) = delete;
    ConfigBenchScene& operator=(const ConfigBenchScene&) = delete;
};

const ConfigBenchScene& ConfigBenchShared() {
    static const ConfigBenchScene s_scene;
    PropContextSet(s_scene.prop);
    return s_scene;
}

uint32_t ConfigBenchMapGet(const std::unordered_map<std::string, uint32_t>& map, const std::string& name) {
    const auto found = map.find(name);
    return found == map.end() ? CONFIG_BENCH_DEFAULT : found->second;
}

// Ours and the map answer alike for every question, 9 in 10 of them a held setting.
const char* ConfigBenchFault(const ConfigBenchScene& scene) {
    if (!scene.sent) return "the settings' messages did not go through";
    unsigned held = 0;
    for (const std::string& name : scene.names) {
        const uint32_t ours = MissionCliConfigGetInt(name.c_str(), CONFIG_BENCH_DEFAULT);
        if (ours != ConfigBenchMapGet(scene.map, name)) return "a setting answered unlike the map";
        held += ours != CONFIG_BENCH_DEFAULT;
    }
    return held == scene.names.size() - scene.names.size() / 10 ? nullptr
                                                                : "the questions' hits are not 9 in 10";
}

void BM_MissionConfigGetInt(benchmark::State& state) {
    const ConfigBenchScene& scene = ConfigBenchShared();
    if (const char* fault = ConfigBenchFault(scene)) return state.SkipWithError(fault);
    std::vector<const char*> names;
    for (const std::string& name : scene.names) names.push_back(name.c_str());
    for (auto _ : state) {
        uint32_t sum = 0;
        for (const char* name : names) sum += MissionCliConfigGetInt(name, CONFIG_BENCH_DEFAULT);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)names.size());
}
BENCHMARK(BM_MissionConfigGetInt)->Unit(benchmark::kMicrosecond);

void BM_MissionConfigGetIntMap(benchmark::State& state) {
    const ConfigBenchScene& scene = ConfigBenchShared();
    for (auto _ : state) {
        uint32_t sum = 0;
        for (const std::string& name : scene.names) sum += ConfigBenchMapGet(scene.map, name);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)scene.names.size());
}
BENCHMARK(BM_MissionConfigGetIntMap)->Unit(benchmark::kMicrosecond);

const BenchPair CONFIG_BENCH_PAIRS[] = {
    {"BM_MissionConfigGetInt", "BM_MissionConfigGetIntMap"},
};

} // namespace

BENCH_MAIN_WITH_RATIOS(CONFIG_BENCH_PAIRS)
