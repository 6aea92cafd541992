// SndBench.cpp: the sound engine's per-frame upkeep with 256 live sounds and 60 looping 3D sounds on the
// mute device, and the play of a cached one-shot with its reaping; beside each, the same bookkeeping done
// with std::priority_queue and std::unordered_map (no public library does this work).
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Bench/BenchRatio.h"
#include "Engine/Sound/Mp3/Tests/Mp3TestSupport.h"
#include "Engine/Sound/Snd.h"
#include "Engine/Sound/SndDecode.h"
#include "Engine/Sound/SndDevice.h"
#include "Engine/Sound/SndSound.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <deque>
#include <filesystem>
#include <fstream>
#include <queue>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr unsigned LIVE = 256;
constexpr unsigned LOOPING_3D = 60;

// The scratch folder of the sound files, removed when the program ends.
struct SndBenchFolder {
    std::string path;
    SndBenchFolder() {
        char f[] = "/tmp/SndBench.XXXXXX";
        if (!mkdtemp(f)) abort();
        path = std::string(f) + "/";
    }
    ~SndBenchFolder() {
        std::error_code error;
        std::filesystem::remove_all(path, error);
    }
};

const std::string& Folder() {
    static const SndBenchFolder s_folder;
    return s_folder.path;
}

std::vector<HFile>& Resident() {
    static std::vector<HFile> s_files;
    return s_files;
}

// An MP3 file of silent 44.1 kHz mono frames (26 ms each), decoded whole by the cache.
std::u16string SoundFile(const char* name, uint32_t frames) {
    const std::string path = Folder() + name;
    const Bytes mp3 = Concat(std::vector<Bytes>(frames, WriteFrame(SilentFrame(3, 0, 3))));
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(mp3.data()), std::streamsize(mp3.size()));
    const std::u16string wide(path.begin(), path.end());
    HFile file = FileOpen(wide.c_str(), FILE_OPEN_READ, nullptr);
    unsigned size = 0;
    FileUnlock(file, FileLock(file, &size)); // resident, and kept open while the engine runs
    Resident().push_back(file);
    return wide;
}

// Context clock, mute device, a category that lets every sound play.
struct Engine {
    std::vector<HSound> handles;
    PropContext* context = PropContextCreate(PROP_FLAG_INTERACTIVE);
    Engine() {
        PropContextSet(context);
        TimeUseContextClocks();
        TimeSetRealTime(0x01D9000000000000ull, 1000);
        const std::string categories = Folder() + "cat.ini";
        std::ofstream(categories, std::ios::binary) << "[default]\nMinSounds=1000\nMaxSounds=1000\n";
        SndLoadCategories(std::u16string(categories.begin(), categories.end()).c_str());
        SndSetDeviceSetting(SND_DEVICE_MUTE);
        SndDecodeSetStepModeForTest(true); // decodes run when Load asks, outside the measured loops
        SndInitialize(1);
    }
    void Load() {
        for (int round = 0; round < 100000 && SndCachePendingCount(); ++round) {
            SndDecodeRunPassForTest();
            SndUpdate();
        }
    }
    ~Engine() {
        for (HSound h : handles) HandleClose(h);
        SndDestroy();
        SndDecodeSetStepModeForTest(false);
        for (HFile file : Resident()) HandleClose(file);
        Resident().clear();
        // Why: the process's exit asserts that the thread ending it is back on the default context and that
        // no context's idle procedure is left; destroying the current context does both.
        PropContextDestroy(context);
    }
};

void BM_SndUpdate(benchmark::State& state) {
    Engine engine;
    const std::u16string longFile = SoundFile("long.snd", 600);
    engine.handles.push_back(SndPlay(longFile.c_str(), SND_FLAG_LOOPING));
    engine.Load();
    for (unsigned i = 1; i < LIVE - LOOPING_3D; ++i)
        engine.handles.push_back(SndPlay(longFile.c_str(), SND_FLAG_LOOPING | i % 5)); // live all run long
    for (unsigned i = 0; i < LOOPING_3D; ++i) {
        const float pos[3] = {float(i * 50), float(i % 7) * 30.0f, 0};
        engine.handles.push_back(SndPlay3d(longFile.c_str(), SND_FLAG_LOOPING | 1, pos, 1.0f));
    }
    const float ahead[3] = {0, 1, 0};
    float x = 0;
    for (auto _ : state) {
        TimeAdvance(16);
        x = std::fmod(x + 40.0f, 3000.0f); // the listener walks, so voices move between sounds
        const float listener[3] = {x, 0, 0};
        SndSetListener(listener, ahead);
        benchmark::DoNotOptimize(SndUpdate());
    }
    if (SndGetStat(0) != LIVE) state.SkipWithError("the sounds did not stay live");
}
BENCHMARK(BM_SndUpdate);

void BM_SndPlayCachedOneShot(benchmark::State& state) {
    Engine engine;
    const std::u16string file = SoundFile("click.snd", 1);
    SndPlay(file.c_str(), SND_FLAG_NO_HANDLE | 2); // decoded once
    engine.Load();
    const float origin[3] = {0, 0, 0};
    const float ahead[3] = {0, 1, 0};
    for (auto _ : state) {
        SndPlay(file.c_str(), SND_FLAG_NO_HANDLE | 2);
        TimeAdvance(200);
        SndSetListener(origin, ahead);
        SndUpdate(); // the mute sound ends; the next frame reaps it
        SndUpdate();
    }
    if (SndGetStat(0) > 2) state.SkipWithError("sounds were not reaped");
}
BENCHMARK(BM_SndPlayCachedOneShot);

// The peer: the same records kept in standard containers.
struct PeerSound {
    uint32_t id;
    unsigned rank;
    uint32_t category;
    float pos[3];
    float distSq;
    int32_t volume;
    bool looping3d;
    bool voiced;
    uint32_t position, length;
};
struct PeerEngine {
    std::unordered_map<uint32_t, PeerSound> sounds;
    std::unordered_map<std::u16string, uint32_t> cache; // file -> decoded bytes
    std::priority_queue<std::pair<unsigned, uint32_t>> byRank;
    std::vector<PeerSound*> scratch;
    uint32_t nextId = 1;
    int32_t typeVolume[5] = {-193, -193, -193, -193, -193};

    uint32_t Play(const std::u16string& file, unsigned rank, bool looping3d, float x, bool oneShot = true) {
        const uint32_t bytes = cache.try_emplace(file, 1000).first->second;
        PeerSound s{nextId++, rank, 0xd2fa8d3f, {x, 0, 0}, 0, 0, looping3d, !looping3d, 0, bytes};
        sounds.emplace(s.id, s);
        byRank.push({rank, s.id});
        if (oneShot) checks.push_back(s.id);
        return s.id;
    }
    // The engine's cadence: one end-of-sound check per frame, positions, volumes and the nearest-first
    // allocation on a 3D update (every 100 ms).
    std::deque<uint32_t> checks;
    uint32_t since3d = 0;
    void Frame(const float listener[3], uint32_t elapsedMs) {
        while (!checks.empty()) {
            auto it = sounds.find(checks.front());
            checks.pop_front();
            if (it == sounds.end()) continue;
            if (it->second.position < it->second.length) {
                checks.push_back(it->first);
                break;
            }
            sounds.erase(it);
        }
        since3d += elapsedMs;
        if (since3d < 100) return;
        scratch.clear();
        for (auto& [id, s] : sounds) {
            s.position += since3d * 44;
            s.volume = std::max(typeVolume[s.rank % 5], -10000);
            if (!s.looping3d) continue;
            float d = 0;
            for (int i = 0; i < 3; ++i) d += (s.pos[i] - listener[i]) * (s.pos[i] - listener[i]);
            s.distSq = d;
            scratch.push_back(&s);
        }
        since3d = 0;
        std::sort(scratch.begin(), scratch.end(), [](const PeerSound* a, const PeerSound* b) {
            return a->category != b->category ? a->category < b->category : a->distSq < b->distSq;
        });
        for (size_t i = 0; i < scratch.size(); ++i) scratch[i]->voiced = i < 8;
        while (!byRank.empty() && !sounds.count(byRank.top().second)) byRank.pop();
    }
};

void BM_PeerUpdate(benchmark::State& state) {
    PeerEngine peer;
    const std::u16string file = u"long.snd";
    for (unsigned i = 0; i < LIVE - LOOPING_3D; ++i) peer.Play(file, 6, false, 0, false);
    for (unsigned i = 0; i < LOOPING_3D; ++i) peer.Play(file, 6, true, float(i * 50), false);
    float x = 0;
    for (auto _ : state) {
        x = std::fmod(x + 40.0f, 3000.0f);
        const float listener[3] = {x, 0, 0};
        peer.Frame(listener, 16);
        benchmark::DoNotOptimize(peer.sounds.size());
    }
}
BENCHMARK(BM_PeerUpdate);

void BM_PeerPlayCachedOneShot(benchmark::State& state) {
    PeerEngine peer;
    const std::u16string file = u"click.snd";
    const float listener[3] = {0, 0, 0};
    for (auto _ : state) {
        peer.Play(file, 3, false, 0);
        peer.Frame(listener, 200);
        peer.Frame(listener, 0);
    }
}
BENCHMARK(BM_PeerPlayCachedOneShot);

const BenchPair PAIRS[] = {
    {"BM_SndUpdate", "BM_PeerUpdate"},
    {"BM_SndPlayCachedOneShot", "BM_PeerPlayCachedOneShot"},
};

} // namespace

BENCH_MAIN_WITH_RATIOS(PAIRS)
