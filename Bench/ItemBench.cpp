// ItemBench.cpp: the item client's lookups and its receive of a whole inventory. (a) 4,096 questions each of
// the item table (ItCliItemFind over 10,000 items), the inventories by id (ItCliInvFind over 64 inventories)
// and the timer table of timed assignments (ItCliAssignFind over 1,000 assigned items), a tenth of them ids
// the state does not hold, beside std::unordered_map holding the same ids asked the same questions (the
// answers checked equal). (b) 10,000 items (message 353 with 32 code words each) put into 40 bags of 250
// slots (318) made by 319 under two inventories from 324, decoded by DispatchStream and handled by the real
// handlers in the receive's reads of MSG_SEND_BUFFER_BYTES, from an empty state each pass (the reset outside
// the timing). No standard component speaks this wire form: the figure stands beside its target of 50 MB/s of
// wire bytes, with a memcpy of the same bytes in the same reads as its floor.
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Time.h"
#include "Bench/BenchDispatch.h"
#include "Bench/BenchRatio.h"
#include "Bench/MdlBenchWorld.h"
#include "Engine/Agent/Tests/AgTestLoad.h"
#include "Net/Msg/MsgLocal.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/Item/Cli/ItCliInv.h"
#include "Vq/Item/Cli/ItCliLocal.h"
#include "Vq/Item/Cli/ItCliMsg.h"
#include "Vq/Item/Cli/ItCliRecv.h"
#include "Vq/Item/ItemCode.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <random>
#include <string>
#include <unordered_map>
#include <vector>

namespace {

constexpr unsigned ITEM_BENCH_QUESTIONS = 4096;
constexpr uint32_t ITEM_BENCH_LOOKUP_ITEMS = 10000; // ids 1 + 7 i: up to 69,994
constexpr uint32_t ITEM_BENCH_ASSIGNED = 1000;      // every tenth item, assigned for an hour
constexpr uint32_t ITEM_BENCH_INVENTORIES = 64;     // ids 100 + 997 i (mod 65,536)

constexpr uint32_t ITEM_BENCH_ITEMS = 10000; // placed in bags, ids 1 to 10,000
constexpr uint32_t ITEM_BENCH_CODE_WORDS = 32;
constexpr uint32_t ITEM_BENCH_BAG_SLOTS = 250;
constexpr uint32_t ITEM_BENCH_BAGS_PER_INV = 20; // basic bag slots 0 to 4, the further bag, storage 7 to 20

uint32_t ItemBenchLookupId(uint32_t i) {
    return 1 + 7 * i;
}
uint32_t ItemBenchInventoryId(uint32_t i) {
    return (100 + 997 * i) % ITEM_INVENTORY_ID_LIMIT;
}

// ---- The state the lookups ask

void ItemBenchNoNotify(const AgentNotification*) {}
void ItemBenchFactory(uint32_t, uint32_t, uint32_t, FAgentNotify* func, void** object, float*, uint32_t*) {
    *func = ItemBenchNoNotify;
    *object = nullptr;
}

struct ItemBenchScene {
    MdlBenchWorld world{"ItemBench"};
    MsgConn* conn = nullptr;

    ItemBenchScene() {
        TimeSetRealTime(0x01D9000000000000ull, 0x1000);
        AgTestLoadWorld(ItemBenchFactory); // the agent clock the assignment timers run on
        AgentRegisterDef(VQ_AGENTDEF_ITEM, ItCliItemFactory);
        MapVisSetAllVisible();
        AvStartup();
        ItemMsgRegister();
        conn = MsgConnAlloc(nullptr, MSG_CHANNEL_GAME, nullptr);
    }
    ~ItemBenchScene() {
        ItemCliReset();
        MsgConnDestroy(conn, false, 0);
        MsgChannelUnregister(MSG_CHANNEL_GAME, nullptr);
        AvShutdown();
        MapUnload();
    }
    ItemBenchScene(const ItemBenchScene&) = delete;
    ItemBenchScene& operator=(const ItemBenchScene&) = delete;

    // The lookups' items, inventories and assignments, made through the receivers.
    void FillLookups() const {
        ItemCliReset();
        const uint32_t code[] = {1u << ITEM_CODE_ID_SHIFT | 1};
        for (uint32_t i = 0; i < ITEM_BENCH_LOOKUP_ITEMS; ++i) {
            const uint32_t id = ItemBenchLookupId(i);
            const ItemCliGeneral general = {id, 0x1000 + id, 11, 0, 0, 0, 0, 0, 0};
            const ItemCliDetails details = {id, 0, 1, u"\x10A0", 1, code};
            ItemCliOnGeneralDetails(general, details, false);
            if (i % 10 == 0) ItemCliOnAssign(id, 1, 3600.0f);
        }
        for (uint32_t i = 0; i < ITEM_BENCH_INVENTORIES; ++i)
            ItemCliOnInventoryCreate(ItemBenchInventoryId(i), 1);
    }

    // One pass of the wire bytes in the receive's reads; false when the decoder or a handler failed.
    bool Pass(const std::string& wire) const { return BenchDispatchInReads(conn, wire); }
};

ItemBenchScene& ItemBenchShared() {
    static ItemBenchScene s_scene;
    return s_scene;
}

// ---- The lookups' questions: the held ids in a fixed random order, every tenth one an id not held

struct ItemBenchQuestions {
    std::vector<uint32_t> items, inventories, timers;
};

const ItemBenchQuestions& ItemBenchGetQuestions() {
    static const ItemBenchQuestions s_questions = [] {
        ItemBenchQuestions q;
        std::mt19937 random(92);
        for (unsigned i = 0; i < ITEM_BENCH_QUESTIONS; ++i) {
            const bool miss = i % 10 == 9;
            const uint32_t item = ItemBenchLookupId(random() % ITEM_BENCH_LOOKUP_ITEMS);
            q.items.push_back(miss ? item + 1 : item);
            const uint32_t inv = ItemBenchInventoryId(random() % ITEM_BENCH_INVENTORIES);
            q.inventories.push_back(miss ? (inv + 1) % ITEM_INVENTORY_ID_LIMIT : inv);
            const uint32_t timer = ItemBenchLookupId(10 * (random() % ITEM_BENCH_ASSIGNED));
            q.timers.push_back(miss ? timer + 7 : timer); // an item held without an assignment
        }
        return q;
    }();
    return s_questions;
}

// The peers: the same ids to the same records.
struct ItemBenchMaps {
    std::unordered_map<uint32_t, const ItCliItem*> items;
    std::unordered_map<uint32_t, const ItCliInventory*> inventories;
    std::unordered_map<uint32_t, const CItemTimer*> timers;
};

const ItemBenchMaps& ItemBenchGetMaps() {
    static const ItemBenchMaps s_maps = [] {
        ItemBenchShared().FillLookups();
        ItemBenchMaps maps;
        for (uint32_t i = 0; i < ITEM_BENCH_LOOKUP_ITEMS; ++i) {
            const uint32_t id = ItemBenchLookupId(i);
            maps.items[id] = ItCliItemFind(id);
            if (const CItemTimer* timer = ItCliAssignFind(id)) maps.timers[id] = timer;
        }
        for (uint32_t i = 0; i < ITEM_BENCH_INVENTORIES; ++i) {
            const uint32_t id = ItemBenchInventoryId(i);
            maps.inventories[id] = ItCliInvFind(ItCliGetInvState(), id);
        }
        return maps;
    }();
    return s_maps;
}

template <typename T>
const T* ItemBenchMapFind(const std::unordered_map<uint32_t, const T*>& map, uint32_t id) {
    const auto found = map.find(id);
    return found == map.end() ? nullptr : found->second;
}

// The lookups of one kind, ours and the map's, answer alike for every question (and the state is the one
// the maps were made from: the lookup benchmarks share it).
template <typename T, typename Find>
const char* ItemBenchLookupFault(const std::vector<uint32_t>& questions,
                                 const std::unordered_map<uint32_t, const T*>& map, Find find) {
    unsigned found = 0;
    for (uint32_t id : questions) {
        const T* ours = find(id);
        if (ours != ItemBenchMapFind(map, id)) return "a lookup answered unlike the map";
        found += ours != nullptr;
    }
    return found == questions.size() - questions.size() / 10 ? nullptr
                                                             : "the questions' hits are not 9 in 10";
}

const ItCliItem* ItemBenchOurItem(uint32_t id) {
    return ItCliItemFind(id);
}
const ItCliInventory* ItemBenchOurInventory(uint32_t id) {
    return ItCliInvFind(ItCliGetInvState(), id);
}
const CItemTimer* ItemBenchOurTimer(uint32_t id) {
    return ItCliAssignFind(id);
}

template <typename T, typename Find>
void ItemBenchOurs(benchmark::State& state, const std::vector<uint32_t>& questions,
                   const std::unordered_map<uint32_t, const T*>& map, Find find) {
    if (const char* fault = ItemBenchLookupFault(questions, map, find)) return state.SkipWithError(fault);
    for (auto _ : state) {
        uintptr_t sum = 0;
        for (uint32_t id : questions) sum += (uintptr_t)find(id);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)questions.size());
}

template <typename T>
void ItemBenchPeer(benchmark::State& state, const std::vector<uint32_t>& questions,
                   const std::unordered_map<uint32_t, const T*>& map) {
    for (auto _ : state) {
        uintptr_t sum = 0;
        for (uint32_t id : questions) sum += (uintptr_t)ItemBenchMapFind(map, id);
        benchmark::DoNotOptimize(sum);
    }
    state.SetItemsProcessed((int64_t)state.iterations() * (int64_t)questions.size());
}

void BM_ItemFind(benchmark::State& state) {
    ItemBenchOurs(state, ItemBenchGetQuestions().items, ItemBenchGetMaps().items, ItemBenchOurItem);
}
BENCHMARK(BM_ItemFind)->Unit(benchmark::kMicrosecond);
void BM_ItemFindMap(benchmark::State& state) {
    ItemBenchPeer(state, ItemBenchGetQuestions().items, ItemBenchGetMaps().items);
}
BENCHMARK(BM_ItemFindMap)->Unit(benchmark::kMicrosecond);

void BM_ItemInventoryFind(benchmark::State& state) {
    ItemBenchOurs(state, ItemBenchGetQuestions().inventories, ItemBenchGetMaps().inventories,
                  ItemBenchOurInventory);
}
BENCHMARK(BM_ItemInventoryFind)->Unit(benchmark::kMicrosecond);
void BM_ItemInventoryFindMap(benchmark::State& state) {
    ItemBenchPeer(state, ItemBenchGetQuestions().inventories, ItemBenchGetMaps().inventories);
}
BENCHMARK(BM_ItemInventoryFindMap)->Unit(benchmark::kMicrosecond);

void BM_ItemTimerFind(benchmark::State& state) {
    ItemBenchOurs(state, ItemBenchGetQuestions().timers, ItemBenchGetMaps().timers, ItemBenchOurTimer);
}
BENCHMARK(BM_ItemTimerFind)->Unit(benchmark::kMicrosecond);
void BM_ItemTimerFindMap(benchmark::State& state) {
    ItemBenchPeer(state, ItemBenchGetQuestions().timers, ItemBenchGetMaps().timers);
}
BENCHMARK(BM_ItemTimerFindMap)->Unit(benchmark::kMicrosecond);

// ---- The inventory's wire bytes (the message id's two bytes, then the fields, little-endian)

void ItemBenchPut(std::string* wire, uint32_t value, unsigned bytes) {
    for (unsigned i = 0; i < bytes; ++i) wire->push_back((char)(value >> (8 * i)));
}

uint32_t ItemBenchInventory(uint32_t item) {
    return 1 + (item - 1) / (ITEM_BENCH_BAGS_PER_INV * ITEM_BENCH_BAG_SLOTS);
}
// Bag ids 1 to 40, 20 to each inventory; the item's bag and slot.
uint32_t ItemBenchBag(uint32_t item) {
    return 1 + (item - 1) / ITEM_BENCH_BAG_SLOTS;
}
uint32_t ItemBenchSlot(uint32_t item) {
    return (item - 1) % ITEM_BENCH_BAG_SLOTS;
}

// The inventory's bag of index i (0 to 19): the basic bag slots, the further bag, then storage.
void ItemBenchBagAdd(std::string* wire, uint32_t inventory, uint32_t i) {
    const uint32_t kind = i < 5    ? ITEM_BAG_KIND_BASIC
                          : i == 5 ? ITEM_BAG_KIND_FURTHER
                                   : ITEM_BAG_KIND_STORAGE;
    const uint32_t bagSlot = i < 5 ? i : i == 5 ? ITEM_BAG_SLOT_FURTHER : ITEM_BAG_SLOT_STORAGE_FIRST + i - 6;
    ItemBenchPut(wire, ITEM_SRV_BAG_ADD, 2);
    ItemBenchPut(wire, inventory, 2);
    ItemBenchPut(wire, kind, 1);
    ItemBenchPut(wire, bagSlot, 1);
    ItemBenchPut(wire, (inventory - 1) * ITEM_BENCH_BAGS_PER_INV + i + 1, 2);
    ItemBenchPut(wire, ITEM_BENCH_BAG_SLOTS, 1);
    ItemBenchPut(wire, 0, 4); // no bag item
}

// 353: the general data (no dye, no formula), details with a name code and 32 code words, then the put.
void ItemBenchItem(std::string* wire, uint32_t item) {
    static const std::u16string s_name = u"\x10A0";
    ItemBenchPut(wire, ITEM_SRV_GENERAL_DETAILS, 2);
    ItemBenchPut(wire, item, 4);
    ItemBenchPut(wire, 0x1000 + item % 4096, 4); // file id
    ItemBenchPut(wire, 11, 1);                   // a type without an equipment slot
    ItemBenchPut(wire, 0, 1);
    ItemBenchPut(wire, 0, 2);
    ItemBenchPut(wire, 0, 2);
    ItemBenchPut(wire, 0, 1);
    ItemBenchPut(wire, 0, 4);              // flags
    ItemBenchPut(wire, item % 1000, 4);    // value
    ItemBenchPut(wire, item % 50, 4);      // kind key
    ItemBenchPut(wire, 1 + item % 250, 4); // quantity
    ItemBenchPut(wire, (uint32_t)s_name.size(), 2);
    for (char16_t unit : s_name) ItemBenchPut(wire, unit, 2);
    ItemBenchPut(wire, ITEM_BENCH_CODE_WORDS, 1);
    // Why two rows only: each takes any value (a signed property line), so every word is one the name can
    // show and none is refused as out of its table's range.
    for (uint32_t w = 0; w < ITEM_BENCH_CODE_WORDS; ++w)
        ItemBenchPut(wire, (w % 2 ? 619u : 613u) << ITEM_CODE_ID_SHIFT | (item + w) % 1000, 4);
    ItemBenchPut(wire, ITEM_SRV_PUT, 2);
    ItemBenchPut(wire, ItemBenchInventory(item), 2);
    ItemBenchPut(wire, item, 4);
    ItemBenchPut(wire, ItemBenchBag(item), 2);
    ItemBenchPut(wire, ItemBenchSlot(item), 1);
}

const std::string& ItemBenchGetWire() {
    static const std::string s_wire = [] {
        std::string wire;
        for (uint32_t inventory = 1; inventory <= 2; ++inventory) {
            ItemBenchPut(&wire, ITEM_SRV_INVENTORY_CREATE, 2);
            ItemBenchPut(&wire, inventory, 2);
            ItemBenchPut(&wire, inventory == 1 ? 0 : 1, 1); // the player's, then another's
            for (uint32_t i = 0; i < ITEM_BENCH_BAGS_PER_INV; ++i) ItemBenchBagAdd(&wire, inventory, i);
        }
        for (uint32_t item = 1; item <= ITEM_BENCH_ITEMS; ++item) ItemBenchItem(&wire, item);
        return wire;
    }();
    return s_wire;
}

unsigned s_itemBenchErrors;
unsigned ItemBenchCountErrors(unsigned severity, const wchar*) {
    s_itemBenchErrors += severity == LOG_ERROR;
    return 0;
}

// A first pass reaches the handlers: no message is refused with an Error line, and every item holds its
// details and lies in its bag's slot.
const char* ItemBenchPlaceFault(const ItemBenchScene& scene, const std::string& wire) {
    ItemCliReset();
    LogAddHandler(ItemBenchCountErrors);
    const bool passed = scene.Pass(wire);
    LogRemoveHandler(ItemBenchCountErrors);
    if (!passed) return "the stream was refused";
    if (s_itemBenchErrors) return "a message was refused with an Error line";
    for (uint32_t id = 1; id <= ITEM_BENCH_ITEMS; ++id) {
        const ItCliItem* item = ItCliItemFind(id);
        if (!item || !(item->internalFlags & ITEM_FLAG_INTERNAL_DETAIL) ||
            item->codeCount != ITEM_BENCH_CODE_WORDS + 1)
            return "an item or its details did not come";
        if (!item->bag || item->bag->bagId != ItemBenchBag(id) || item->slot != ItemBenchSlot(id) ||
            item->bag->inventory->id != ItemBenchInventory(id))
            return "an item is not in its bag's slot";
    }
    return nullptr;
}

// Why last: each pass empties the state the lookups' maps were made from.
void BM_ItemPlaceInBags(benchmark::State& state) {
    const ItemBenchScene& scene = ItemBenchShared();
    const std::string& wire = ItemBenchGetWire();
    if (const char* fault = ItemBenchPlaceFault(scene, wire)) return state.SkipWithError(fault);
    for (auto _ : state) {
        state.PauseTiming();
        ItemCliReset();
        state.ResumeTiming();
        if (!scene.Pass(wire)) return state.SkipWithError("the stream was refused");
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)wire.size());
    state.counters["target_MBps"] = 50;
    state.counters["items"] = ITEM_BENCH_ITEMS;
    state.SetLabel("no peer");
}
BENCHMARK(BM_ItemPlaceInBags)->Unit(benchmark::kMillisecond);

// The floor: the same bytes copied read by read into a buffer of the receive's size.
void BM_ItemPlaceMemcpy(benchmark::State& state) {
    const std::string& wire = ItemBenchGetWire();
    uint8_t buffer[MSG_SEND_BUFFER_BYTES];
    for (auto _ : state) {
        for (size_t at = 0; at < wire.size(); at += MSG_SEND_BUFFER_BYTES) {
            memcpy(buffer, wire.data() + at, std::min<size_t>(MSG_SEND_BUFFER_BYTES, wire.size() - at));
            benchmark::ClobberMemory();
        }
        benchmark::DoNotOptimize(buffer);
    }
    state.SetBytesProcessed((int64_t)state.iterations() * (int64_t)wire.size());
    state.SetLabel("floor: memcpy");
}
BENCHMARK(BM_ItemPlaceMemcpy)->Unit(benchmark::kMillisecond);

const BenchPair s_itemBenchPairs[] = {
    {"BM_ItemFind", "BM_ItemFindMap"},
    {"BM_ItemInventoryFind", "BM_ItemInventoryFindMap"},
    {"BM_ItemTimerFind", "BM_ItemTimerFindMap"},
};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_itemBenchPairs)
