// MapLoadBench.cpp: MapLoad of the fixture map (the content pack's small map with its zones of trees and
// grass, as ThPack stores it) from its bloated local copy in the archive, to a usable map in the property
// context: the copy read and expanded from the archive, every chunk loaded and every layer built (the real
// terrain, props, environment, water, shore, sounds, cube maps, zones). No standard component loads this
// format, so the load stands beside its target ("no peer"): 5 ms, the login's (the other step a player
// waits through between the start and the world). A plain read of the same bytes from a file is measured as
// a floor.
#include "Bench/BenchRatio.h"
#include "Bench/MdlBenchWorld.h"
#include "Engine/Map/MapLocal.h"
#include "Engine/Map/Tests/MapLogCapture.h"
#include "Engine/Map/Zones/ZnLocal.h"
#include "Tools/Pack/PackZones.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr uint32_t MAP_ID = 0x6100;
constexpr unsigned MAP_LOCAL_STREAM = 1; // the bloated local copy MapLoad reads

std::u16string MapLoadBenchPath() {
    wchar path[FILE_ID_PATH_CHARS];
    FileIdToPath(MAP_ID, path);
    return path;
}

// True when the current map is the fixture map (its two zones), not the default map a failed load makes.
bool FixtureLoaded() {
    const MapContext* map = MapGetContext();
    return map && map->zones && map->zones->set.zones.size() == 2;
}

// The scratch archive with the fixture map stored as delivered and loaded once, so that its bloated local
// copy exists as after a first run; and that copy's bytes in a plain file for the floor.
struct MapLoadWorld {
    MdlBenchWorld world{"MapLoadBench"};
    std::string plainPath;
    std::vector<uint8_t> local;
    std::string error; // empty when the set-up worked

    MapLoadWorld() {
        if (!PackFixtureMap(world.archive, MAP_ID, &error)) return;
        {
            MapLogCapture log;
            MapLoad(MapLoadBenchPath().c_str(), 0, nullptr, nullptr);
            if (!FixtureLoaded() || log.Count(LOG_ERROR)) error = "the fixture map did not load cleanly";
        }
        MapUnload();
        HFile file = FileOpenId(nullptr, MAP_ID, MAP_LOCAL_STREAM, FILE_OPEN_READ, nullptr);
        if (!file) {
            error = "the first load wrote no local copy";
            return;
        }
        unsigned bytes = 0;
        const void* data = FileLock(file, &bytes);
        local.assign((const uint8_t*)data, (const uint8_t*)data + bytes);
        FileUnlock(file, data);
        HandleClose(file);
        plainPath = world.folder + "/fixture.map";
        FILE* out = fopen(plainPath.c_str(), "wb");
        if (!out || fwrite(local.data(), 1, local.size(), out) != local.size()) error = "no plain copy";
        if (out) fclose(out);
    }
    ~MapLoadWorld() {
        MapUnload();
        remove(plainPath.c_str());
    }
};

MapLoadWorld& TheMapLoadWorld() {
    static MapLoadWorld s_world; // closed at exit: the archive must be
    return s_world;
}

double SecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Why manual time on both rows: the map a load replaces is released first, outside the figure.
void BM_MapLoadFixture(benchmark::State& state) {
    MapLoadWorld& world = TheMapLoadWorld();
    if (!world.error.empty()) return state.SkipWithError(world.error.c_str());
    const std::u16string path = MapLoadBenchPath();
    for (auto _ : state) {
        MapUnload();
        const auto start = std::chrono::steady_clock::now();
        MapLoad(path.c_str(), 0, nullptr, nullptr);
        state.SetIterationTime(SecondsSince(start));
        if (!FixtureLoaded()) return state.SkipWithError("the load made the default map");
    }
    state.counters["local_copy_bytes"] = (double)world.local.size();
    state.counters["target_ms"] = 5;
    state.SetLabel("no peer");
}
BENCHMARK(BM_MapLoadFixture)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_PlainReadOfTheCopy(benchmark::State& state) {
    MapLoadWorld& world = TheMapLoadWorld();
    if (!world.error.empty()) return state.SkipWithError(world.error.c_str());
    std::vector<uint8_t> buffer(world.local.size());
    for (auto _ : state) {
        const auto start = std::chrono::steady_clock::now();
        const int fd = open(world.plainPath.c_str(), O_RDONLY | O_CLOEXEC);
        struct stat info = {};
        const bool whole = fd >= 0 && fstat(fd, &info) == 0 && (size_t)info.st_size == buffer.size() &&
                           read(fd, buffer.data(), buffer.size()) == (ssize_t)buffer.size();
        if (fd >= 0) close(fd);
        state.SetIterationTime(SecondsSince(start));
        if (!whole || buffer != world.local) return state.SkipWithError("the plain copy read differently");
    }
    state.SetLabel("floor: the local copy's bytes read whole from a plain file");
}
BENCHMARK(BM_PlainReadOfTheCopy)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCH_MAIN_WITHOUT_PEERS()
