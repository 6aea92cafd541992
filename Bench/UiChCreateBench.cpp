// UiChCreateBench.cpp: a new character's slot byte put into the saved slot order of an account with 254
// characters (the list of the account's entries, the name order, the saved slots applied and the byte
// inserted where the new name falls), beside the same work written with libstdc++'s std::stable_sort and
// std::vector::insert over the same entries and saved order; both outputs are checked equal. Target: 1 ms.
#include "Bench/BenchRatio.h"
#include "Vq/Ui/Char/UiChCreate.h"
#include "Vq/Ui/Char/UiChSelectList.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <numeric>
#include <random>
#include <string>
#include <vector>

namespace {

// 254 characters with names of 3 to 19 letters in a shuffled list, saved in a shuffle of slots 0 to 253.
struct UiChCreateBenchData {
    std::vector<GcCharacterEntry> entries;
    std::vector<wchar> order;
    const wchar* newName = u"Mmmm Newcomer";
    int32_t slot = 200;

    UiChCreateBenchData() {
        std::mt19937 random(31);
        for (unsigned i = 0; i < UI_CH_SELECT_MAX_SLOTS; ++i) {
            GcCharacterEntry entry = {};
            const unsigned length = 3 + random() % 17;
            entry.name[0] = (wchar)(u'A' + random() % 26);
            for (unsigned c = 1; c < length; ++c) entry.name[c] = (wchar)(u'a' + random() % 26);
            entry.name[length - 1] = (wchar)(u'a' + i % 26); // keeps most names apart
            entries.push_back(entry);
        }
        std::vector<uint8_t> slots(UI_CH_SELECT_MAX_SLOTS);
        std::iota(slots.begin(), slots.end(), (uint8_t)1);
        std::shuffle(slots.begin(), slots.end(), random);
        // Every slot is taken: the byte goes in all the same (the select screen sorts a repeat out).
        order.assign(UI_CH_SELECT_ORDER_CHARS, 0);
        for (unsigned i = 0; i < slots.size(); ++i)
            order[i / 2] = (wchar)(order[i / 2] | (i % 2 ? slots[i] << 8 : slots[i]));
    }
};

const UiChCreateBenchData& Data() {
    static const UiChCreateBenchData s_data;
    return s_data;
}

int PeerCompare(const wchar* a, const wchar* b) {
    for (unsigned i = 0; i < UI_CH_SELECT_NAME_CHARS; ++i) {
        if (a[i] != b[i]) return (uint16_t)a[i] < (uint16_t)b[i] ? -1 : 1;
        if (!a[i]) return 0;
    }
    return 0;
}

// The same rule with the standard containers: the names in order, each its saved slot byte (the saved order
// here is whole and valid), the new byte inserted before the first name after the new one.
std::vector<uint8_t> PeerNewOrder(const UiChCreateBenchData& data) {
    std::vector<const GcCharacterEntry*> listed;
    for (const GcCharacterEntry& entry : data.entries)
        if (!entry.status && entry.name[0]) listed.push_back(&entry);
    std::stable_sort(listed.begin(), listed.end(), [](const GcCharacterEntry* a, const GcCharacterEntry* b) {
        return PeerCompare(a->name, b->name) < 0;
    });
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i < listed.size(); ++i) {
        const wchar unit = data.order[i / 2];
        bytes.push_back((uint8_t)(i % 2 ? unit >> 8 : unit & 0xFF));
    }
    const auto after = std::find_if(listed.begin(), listed.end(), [&](const GcCharacterEntry* entry) {
        return PeerCompare(entry->name, data.newName) > 0;
    });
    bytes.insert(bytes.begin() + (after - listed.begin()), (uint8_t)(data.slot + 1));
    return bytes;
}

std::vector<uint8_t> OurBytes(const wchar* out) {
    std::vector<uint8_t> bytes;
    for (unsigned i = 0; i < UI_CH_CREATE_ORDER_CHARS && (out[i] & 0xFF); ++i) {
        bytes.push_back((uint8_t)(out[i] & 0xFF));
        if (!(out[i] >> 8)) break;
        bytes.push_back((uint8_t)(out[i] >> 8));
    }
    return bytes;
}

void CheckSame() {
    static bool s_checked = false;
    if (s_checked) return;
    s_checked = true;
    const UiChCreateBenchData& data = Data();
    wchar out[UI_CH_CREATE_ORDER_CHARS];
    if (!UiChCreateNewOrder(data.order.data(), data.entries.data(), (unsigned)data.entries.size(),
                            data.newName, data.slot, out) ||
        OurBytes(out) != PeerNewOrder(data) || OurBytes(out).size() != 255) {
        fprintf(stderr, "UiChCreateBench: the two orders differ\n");
        abort();
    }
}

void BM_UiChCreateNewOrder(benchmark::State& state) {
    CheckSame();
    const UiChCreateBenchData& data = Data();
    wchar out[UI_CH_CREATE_ORDER_CHARS];
    for (auto _ : state) {
        benchmark::DoNotOptimize(UiChCreateNewOrder(data.order.data(), data.entries.data(),
                                                    (unsigned)data.entries.size(), data.newName, data.slot,
                                                    out));
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_UiChCreateNewOrder);

void BM_StdNewOrder(benchmark::State& state) {
    CheckSame();
    const UiChCreateBenchData& data = Data();
    for (auto _ : state) {
        std::vector<uint8_t> bytes = PeerNewOrder(data);
        benchmark::DoNotOptimize(bytes.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_StdNewOrder);

const BenchPair s_pairs[] = {{"BM_UiChCreateNewOrder", "BM_StdNewOrder"}};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_pairs)
