// ServicesBench.cpp: scratch blocks beside malloc/free (one block taken and given back, and a churn of live
// blocks of 16 B to 64 KiB), and the parsing speed of a 1 MiB profile, from memory and through a file.
#include "Base/Rtl/Exe/File.h"
#include "Base/Services/Profile.h"
#include "Base/Services/ProfileLocal.h"
#include "Base/Services/Space.h"
#include "Bench/BenchRatio.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <string>
#include <vector>

namespace {

// Indexes wrap with `& (SIZES - 1)` instead of a division, which works only for a power of two:
// index 4095 reads the last entry and 4096 reads entry 0 again.
constexpr unsigned SIZES = 4096; // a power of two
constexpr unsigned LIVE = 16;    // blocks alive at once in the churn, replaced round-robin

// Sizes spread evenly over the powers of two from 16 B to 64 KiB, the same for every run.
const std::vector<unsigned>& Sizes() {
    static const std::vector<unsigned> sizes = [] {
        std::mt19937 random(7);
        // The exponent is drawn evenly, not the size, so each doubling gets about the same share:
        // 4.0 gives 16 bytes, 10.5 gives 1448 after truncation. No size falls below 16, so `bytes
        // - 1` is a valid offset in both loops.
        std::uniform_real_distribution<double> exponent(4.0, 16.0);
        std::vector<unsigned> v(SIZES);
        for (unsigned& s : v) s = (unsigned)std::exp2(exponent(random));
        return v;
    }();
    return sizes;
}

// A block taken, touched and given back, as scratch users do; sizes vary over the same mix.
template <class Alloc, class Free> void TakeAndGive(benchmark::State& state, Alloc alloc, Free release) {
    const std::vector<unsigned>& sizes = Sizes();
    unsigned i = 0;
    for (auto _ : state) {
        unsigned bytes = sizes[i++ & (SIZES - 1)];
        char* block = (char*)alloc(bytes);
        block[0] = 1;
        // Writing both ends makes the loop use the block's full extent; the bytes between stay
        // untouched, so large blocks don't turn this into a memory fill test.
        block[bytes - 1] = 2;
        benchmark::DoNotOptimize(block);
        release(block);
    }
    state.SetItemsProcessed(state.iterations());
}

// Each pass frees the block taken LIVE passes earlier, then takes one of another size. Pass 16,
// for example, frees the block of pass 0, so frees come in the order of the takes with 15 other
// blocks still held.
template <class Alloc, class Free> void Churn(benchmark::State& state, Alloc alloc, Free release) {
    const std::vector<unsigned>& sizes = Sizes();
    void* live[LIVE] = {};
    unsigned i = 0;
    for (auto _ : state) {
        // A reference, so that the new pointer lands in `live`, where a later pass or the final
        // loop finds it to release.
        void*& slot = live[i % LIVE];
        if (slot) release(slot);
        unsigned bytes = sizes[i & (SIZES - 1)];
        slot = alloc(bytes);
        ((char*)slot)[bytes - 1] = 1;
        benchmark::DoNotOptimize(slot);
        ++i;
    }
    // Runs after the timed loop. A run of fewer than LIVE passes leaves the later slots null,
    // hence the test.
    for (void* block : live)
        if (block) release(block);
    state.SetItemsProcessed(state.iterations());
}

void* SpaceTake(unsigned bytes) {
    return SpaceAlloc(bytes, 0);
}
void* MallocTake(unsigned bytes) {
    return malloc(bytes);
}

void BM_SpaceTakeAndGive(benchmark::State& state) {
    TakeAndGive(state, SpaceTake, SpaceFree);
}
void BM_MallocTakeAndGive(benchmark::State& state) {
    TakeAndGive(state, MallocTake, free);
}
void BM_SpaceChurn(benchmark::State& state) {
    Churn(state, SpaceTake, SpaceFree);
}
void BM_MallocChurn(benchmark::State& state) {
    Churn(state, MallocTake, free);
}

// Each thread runs the function with its own index from 0, so all walk the same size sequence; the
// shared table is a function static, built once even when threads arrive together.
BENCHMARK(BM_SpaceTakeAndGive)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_MallocTakeAndGive)->Threads(1)->Threads(4)->UseRealTime();
BENCHMARK(BM_SpaceChurn);
BENCHMARK(BM_MallocChurn);

// A profile text of about 1 MiB: sections of keys with a mix of plain, listed, quoted and commented values.
const std::u16string& ProfileText() {
    static const std::u16string text = [] {
        std::u16string t(1, (char16_t)0xFEFF);
        std::mt19937 random(3);
        // Counts two bytes per UTF-16 unit and tests only between sections, so the text ends with
        // a whole section, slightly past 1 MiB.
        for (unsigned section = 0; t.size() * 2 < (1u << 20); ++section) {
            std::string s = "[Section" + std::to_string(section) + "]\r\n";
            for (unsigned key = 0; key < 40; ++key) {
                s += "Key" + std::to_string(key) + " = ";
                switch (random() % 4) {
                case 0:
                    s += std::to_string(random());
                    break;
                case 1:
                    s += "1, 2, 3, 0x10, 4.5";
                    break;
                case 2:
                    s += "\"quoted, text; kept\" , next";
                    break;
                default:
                    s += "value_" + std::to_string(key) + " ; a comment";
                    break;
                }
                s += "\r\n";
            }
            t.append(s.begin(), s.end());
        }
        return t;
    }();
    return text;
}

void BM_ProfileParseMemory(benchmark::State& state) {
    const std::u16string& text = ProfileText();
    for (auto _ : state) {
        // A new profile each pass keeps earlier keys from piling up; creating and closing it are
        // therefore part of the measured time.
        HProfile profile = ProfileCreate();
        ProfileParseText(profile, text.c_str(), (unsigned)text.size());
        benchmark::DoNotOptimize(ProfileGetValueCount(profile, u"Section0", u"Key0"));
        HandleClose(profile);
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)text.size() * 2);
}

void BM_ProfileLoadFile(benchmark::State& state) {
    const std::u16string& text = ProfileText();
    char folder[] = "/tmp/ServicesBench.XXXXXX";
    if (!mkdtemp(folder)) {
        state.SkipWithError("no temporary folder");
        return;
    }
    const std::string path = std::string(folder) + "/bench.ini";
    {
        std::ofstream file(path, std::ios::binary);
        // Low byte first, so the leading 0xFEFF becomes FF FE, the UTF-16 little-endian byte order
        // mark.
        for (char16_t unit : text) file.put((char)(unit & 0xFF)).put((char)(unit >> 8));
    }
    const std::u16string wide(path.begin(), path.end());
    for (auto _ : state) {
        HProfile profile = ProfileCreate();
        ProfileLoad(profile, wide.c_str());
        benchmark::DoNotOptimize(ProfileGetValueCount(profile, u"Section0", u"Key0"));
        HandleClose(profile);
    }
    state.SetBytesProcessed(state.iterations() * (int64_t)text.size() * 2);
    // The file goes first because rmdir removes only an empty folder.
    remove(path.c_str());
    rmdir(folder);
}

BENCHMARK(BM_ProfileParseMemory)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ProfileLoadFile)->Unit(benchmark::kMillisecond);

// The names must include the suffixes that UseRealTime and Threads append; the churn pair sets
// neither and keeps its plain names.
const BenchPair s_pairs[] = {
    {"BM_SpaceTakeAndGive/real_time/threads:1", "BM_MallocTakeAndGive/real_time/threads:1"},
    {"BM_SpaceTakeAndGive/real_time/threads:4", "BM_MallocTakeAndGive/real_time/threads:4"},
    {"BM_SpaceChurn", "BM_MallocChurn"},
};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_pairs)
