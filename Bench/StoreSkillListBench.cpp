// StoreSkillListBench.cpp: the store's skill list filled for a skill product of 300 skills in seven
// core-inclusive groups, their 300 names decoded and each group sorted and its rows filled once its last name
// arrives (alone: target 2 ms), and one group of 300 decoded entries sorted by name beside libstdc++'s
// std::sort of the same entries in the same order (target 1.1x).
#include "Bench/BenchFrame.h"
#include "Bench/BenchRatio.h"
#include "Bench/BenchSkillTable.h"

#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Text/Tests/TextTestPack.h"
#include "Engine/Text/TextLocal.h"
#include "Vq/Const/ConstImage.h"
#include "Vq/Const/ConstSkill.h"
#include "Vq/Ui/Store/StoreLocal.h"
#include "Vq/Ui/Store/StoreSkillList.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace {

constexpr uint32_t SKILL_BENCH_COUNT = 300;
constexpr uint32_t SKILL_BENCH_ENTRY = 27; // chapter 1 with chapter 0's skills, professions 0..6

// Skill i (1..300): chapter 0 for every third, else 1; profession i % 7; a player's skill; its name text i.
void SkillBenchLoadTable() {
    BenchSkillTableLoad([](uint8_t* records, unsigned recordBytes) {
        // The placeholder's own players' skills are set aside: the benchmark's 300 are the only ones.
        for (uint32_t id = CONST_SKILL_FIXTURE_FIRST; id <= CONST_SKILL_FIXTURE_LAST; ++id)
            records[id * recordBytes + 50] = 0;
        for (uint32_t skill = 1; skill <= SKILL_BENCH_COUNT; ++skill) {
            uint8_t* record = records + skill * recordBytes;
            const uint32_t chapter = skill % 3 == 0 ? 0 : 1;
            memcpy(record + 8, &chapter, 4);   // the third word
            memcpy(record + 148, &skill, 4);   // the name text
            record[40] = (uint8_t)(skill % 7); // the profession
            record[50] = 1;                    // the class of a player's skill
        }
    });
}

// Names of 6 to 12 letters of both cases, the same every run.
std::vector<std::u16string> SkillBenchNames() {
    std::mt19937 random(116);
    std::vector<std::u16string> names(SKILL_BENCH_COUNT + 1);
    for (std::u16string& name : names) {
        const unsigned length = 6 + random() % 7;
        for (unsigned i = 0; i < length; ++i)
            name += (char16_t)((random() % 2 ? u'a' : u'A') + random() % 26);
    }
    return names;
}

const StoreCalls s_skillBenchWorld = {
    [] { return (uint64_t)0; },
    [] { return (uint64_t)0; },
    [](uint32_t) { return 0u; },
    [] { return 1u; },
    [] { return 0u; },
    [](uint32_t, uintptr_t) {},
    [](uint32_t) {},
    [](uint32_t) { return (HFile) nullptr; },
    [](HFile) { return false; },
    [](HFile) {},
};

// The first row's left name of every shown group, in row order.
std::vector<std::u16string> SkillBenchFirstNames(uint32_t list) {
    uint32_t page = 0;
    FrameSendMsg(list, STORE_SKILL_LIST_MSG_GET_PAGE, 0, &page);
    std::vector<std::u16string> firsts;
    uint32_t code = 0, frame = 0;
    bool header = false;
    CtlFrameListGetRelatedItem(page, CTL_FRAMELIST_REL_FIRST, 0, &frame, &code);
    while (frame) {
        StoreSkillPairView view = {};
        FrameSendMsg(frame, STORE_SKILL_PAIR_MSG_GET, 0, &view);
        if (!view.names[0]) header = true;
        else if (header) firsts.push_back(view.names[0]);
        if (view.names[0]) header = false;
        CtlFrameListGetRelatedItem(page, CTL_FRAMELIST_REL_NEXT, code, &frame, &code);
    }
    return firsts;
}

void BM_StoreSkillListFill(benchmark::State& state) {
    CBenchFrameSystem system;
    SkillBenchLoadTable();
    StoreTestSetCalls(&s_skillBenchWorld);
    const std::vector<std::u16string> names = SkillBenchNames();
    {
        // Why: string files that never arrive keep every name waiting, so the list takes the names this
        // benchmark hands it, as the text service would once the files are read.
        CTextTestPack pack(1000, 1000000);
        std::vector<PackString> strings(1000);
        pack.AddFile(LANGUAGE_ENGLISH, strings);
        TextContextReset();
        pack.Register();
        const uint32_t list = FrameCreate(0, 0, 1, StoreSkillListProc, 0, nullptr);
        FrameSetRect(list, {0, 0}, {600, 400});
        StoreSkillCounts counts = {};
        for (auto _ : state) {
            FrameSendMsg(list, STORE_SKILL_LIST_MSG_FILL, SKILL_BENCH_ENTRY, &counts);
            for (uint32_t skill = 1; skill <= SKILL_BENCH_COUNT; ++skill) {
                const FrameMsgTextDecoded decoded = {StoreSkillNameCode(1, skill % 7, skill), names[skill].c_str()};
                FrameMsgSend(FrameFromId(list), FRAME_MSG_TEXT_DECODED, (uintptr_t)&decoded, nullptr);
            }
        }
        // Each group's first row holds its smallest name.
        std::vector<std::u16string> expected(7);
        for (uint32_t skill = 1; skill <= SKILL_BENCH_COUNT; ++skill) {
            std::u16string& first = expected[skill % 7];
            if (first.empty() || names[skill] < first) first = names[skill];
        }
        if (counts.core + counts.total != SKILL_BENCH_COUNT) state.SkipWithError("not every skill was listed");
        else if (SkillBenchFirstNames(list) != expected) state.SkipWithError("a group is not sorted by name");
        FrameDestroy(list);
        TextContextReset();
    }
    state.counters["target_ms"] = 2;
    StoreTestSetCalls(nullptr);
    BenchSkillTableRestore();
}
BENCHMARK(BM_StoreSkillListFill)->Unit(benchmark::kMillisecond);

// One decoded group of 300 entries in the order the skill table lists them.
std::vector<StoreSkillEntry> SkillBenchGroup() {
    const std::vector<std::u16string> names = SkillBenchNames();
    std::vector<StoreSkillEntry> group(SKILL_BENCH_COUNT);
    for (uint32_t i = 0; i < SKILL_BENCH_COUNT; ++i) {
        group[i] = {};
        group[i].skill = i + 1;
        group[i].decoded = true;
        names[i + 1].copy(group[i].name, STORE_SKILL_NAME_CHARS - 1);
    }
    return group;
}

bool SkillBenchBefore(const StoreSkillEntry& a, const StoreSkillEntry& b) {
    const int order = std::u16string_view(a.name).compare(std::u16string_view(b.name));
    return order ? order < 0 : a.skill < b.skill;
}

std::vector<uint32_t> SkillBenchOrder(const std::vector<StoreSkillEntry>& group) {
    std::vector<uint32_t> order;
    for (const StoreSkillEntry& e : group) order.push_back(e.skill);
    return order;
}

std::vector<uint32_t> s_skillBenchOurs, s_skillBenchPeer;

void BM_StoreSkillSortGroup(benchmark::State& state) {
    const std::vector<StoreSkillEntry> group = SkillBenchGroup();
    std::vector<StoreSkillEntry> work;
    for (auto _ : state) {
        work = group;
        StoreSkillSortGroup(work.data(), (unsigned)work.size());
        benchmark::ClobberMemory();
    }
    s_skillBenchOurs = SkillBenchOrder(work);
    if (!s_skillBenchPeer.empty() && s_skillBenchPeer != s_skillBenchOurs) state.SkipWithError("orders differ");
}
BENCHMARK(BM_StoreSkillSortGroup);

void BM_StdSortGroup(benchmark::State& state) {
    const std::vector<StoreSkillEntry> group = SkillBenchGroup();
    std::vector<StoreSkillEntry> work;
    for (auto _ : state) {
        work = group;
        std::sort(work.begin(), work.end(), SkillBenchBefore);
        benchmark::ClobberMemory();
    }
    s_skillBenchPeer = SkillBenchOrder(work);
    if (!s_skillBenchOurs.empty() && s_skillBenchPeer != s_skillBenchOurs) state.SkipWithError("orders differ");
}
BENCHMARK(BM_StdSortGroup);

const BenchPair s_skillBenchPairs[] = {{"BM_StoreSkillSortGroup", "BM_StdSortGroup"}};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_skillBenchPairs)
