// ScreenshotNumberBench.cpp: choosing the next screenshot's path in a folder of 999 shots (vq000.jpg to
// vq998.jpg, so vq999.jpg is next) beside glob(3) listing the same pattern and reading the largest number;
// both must answer 999. Apart, the two halves of ours: listing the folder, and scanning the names listed.
#include "Bench/BenchRatio.h"
#include "Vq/Ui/UiScreenshot.h"

#include "Base/Os/Win32/OsPath.h"
#include "Base/Rtl/Path.h"

#include <glob.h>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

constexpr unsigned SHOT_BENCH_FILES = 999;
constexpr unsigned SHOT_BENCH_EXPECTED = 999;

struct ShotBenchFolder {
    std::string folder;
    std::u16string wide;
    ShotBenchFolder() {
        char name[] = "/tmp/ScreenshotNumberBench.XXXXXX";
        if (!mkdtemp(name)) abort();
        folder = name;
        wide.assign(folder.begin(), folder.end());
        std::filesystem::create_directories(folder + "/Screens");
        for (unsigned n = 0; n < SHOT_BENCH_FILES; ++n) {
            char file[32];
            snprintf(file, sizeof(file), "/Screens/vq%03u.jpg", n);
            std::ofstream(folder + file) << "x";
        }
    }
    ~ShotBenchFolder() { std::filesystem::remove_all(folder); }
};

ShotBenchFolder& ShotBenchData() {
    static ShotBenchFolder s_folder;
    return s_folder;
}

unsigned ShotBenchNumberOf(const wchar* path) {
    const std::u16string name(PathFindFileName(path));
    return (unsigned)std::stoul(std::string(name.begin() + 2, name.begin() + 5));
}

void BM_ScreenshotMakePath(benchmark::State& state) {
    UiScreenshotTestSetUserDataPath(ShotBenchData().wide.c_str());
    wchar path[MAX_PATH];
    for (auto _ : state) {
        if (!UiScreenshotMakePath(MAX_PATH, path)) abort();
        benchmark::DoNotOptimize(path);
    }
    if (ShotBenchNumberOf(path) != SHOT_BENCH_EXPECTED) abort();
    UiScreenshotTestSetUserDataPath(nullptr);
}
BENCHMARK(BM_ScreenshotMakePath);

// The peer: glob's listing of the same pattern, and the largest number read from the names.
void BM_ScreenshotGlob(benchmark::State& state) {
    const std::string pattern = ShotBenchData().folder + "/Screens/vq???.???";
    unsigned next = 0;
    for (auto _ : state) {
        glob_t found;
        if (glob(pattern.c_str(), 0, nullptr, &found) != 0) abort();
        unsigned largest = 0;
        for (size_t i = 0; i < found.gl_pathc; ++i) {
            const char* name = strrchr(found.gl_pathv[i], '/') + 1;
            const unsigned number =
                (unsigned)(name[2] - '0') * 100 + (unsigned)(name[3] - '0') * 10 + (unsigned)(name[4] - '0');
            if (number > largest) largest = number;
        }
        next = largest + 1;
        globfree(&found);
        benchmark::DoNotOptimize(next);
    }
    if (next != SHOT_BENCH_EXPECTED) abort();
}
BENCHMARK(BM_ScreenshotGlob);

// Ours, its listing alone: the pattern's names and kinds, with room for a full folder as ours makes.
void BM_ScreenshotListOnly(benchmark::State& state) {
    const std::u16string pattern = ShotBenchData().wide + u"/Screens/vq???.???";
    unsigned count = 0;
    for (auto _ : state) {
        TArray<PathFoundFile> found;
        found.SetCount(UI_SCREENSHOT_NUMBERS, 0);
        PathFindFiles(&found, pattern.c_str(), PATH_FIND_FILES | PATH_FIND_NAMES_ONLY);
        count = found.Count();
        benchmark::DoNotOptimize(found.Ptr());
    }
    if (count != SHOT_BENCH_FILES) abort();
}
BENCHMARK(BM_ScreenshotListOnly);

// Ours, its scan alone: the number chosen among the folder's names.
void BM_ScreenshotChooseOnly(benchmark::State& state) {
    std::u16string names[SHOT_BENCH_FILES];
    const wchar* pointers[SHOT_BENCH_FILES];
    for (unsigned n = 0; n < SHOT_BENCH_FILES; ++n) {
        char name[16];
        snprintf(name, sizeof(name), "vq%03u.jpg", n);
        names[n].assign(name, name + strlen(name));
        pointers[n] = names[n].c_str();
    }
    unsigned number = 0;
    for (auto _ : state) {
        number = UiScreenshotChooseNumber(pointers, SHOT_BENCH_FILES);
        benchmark::DoNotOptimize(number);
    }
    if (number != SHOT_BENCH_EXPECTED) abort();
}
BENCHMARK(BM_ScreenshotChooseOnly);

const BenchPair SHOT_BENCH_PAIRS[] = {{"BM_ScreenshotMakePath", "BM_ScreenshotGlob"}};

} // namespace

BENCH_MAIN_WITH_RATIOS(SHOT_BENCH_PAIRS)
