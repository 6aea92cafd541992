// GmCtlSkListBench.cpp: the game's skill list filled with 1,000 fixture skills under each of the eight sort
// methods, their names handed over as the text service would (target 30 ms a fill), beside libstdc++'s
// std::stable_sort of the same (sort code, group, name) keys. Both must give each group the same order.
#include "Bench/BenchFrame.h"
#include "Bench/BenchRatio.h"
#include "Bench/BenchSkillTable.h"

#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Text/Tests/TextTestPack.h"
#include "Engine/Text/TextLocal.h"
#include "Vq/Const/ConstImage.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Const/ConstSkill.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Game/Controls/GmCtlSkList.h"
#include "Vq/Ui/Game/Controls/GmCtlSkListGroup.h"
#include "Vq/Ui/Game/Controls/GmCtlSkListLocal.h"
#include "Vq/Ui/Game/Controls/GmCtlSkListSort.h"
#include "Vq/Ui/Game/Controls/GmSkHelpersLocal.h"
#include "Vq/Ui/Game/Controls/Tests/GmSkHelpersQuiet.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <map>
#include <random>
#include <set>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Times two ways of ordering the same 1,000 skills, once for each sort method 0 to 7: filling a
// real list frame through its messages, and sorting a plain key array. Both sides load the same
// table and the same names, and both take group codes from the list's own strategy functions. Each
// leaves its final order in a map shared across the benchmarks, and whichever side runs second for
// a method compares the two. Hooks, text state and the skill table are global, so each benchmark
// installs them before use and puts them back before it returns.
constexpr uint32_t SKL_BENCH_COUNT = 1000;

// Skill i (1..1000): every profession, chapter, cost kind, activation and recharge (no recharge too), elites,
// attributes and titles on different skills, its name text i. Offsets are those of the table image's record.
void SklBenchLoadTable() {
    // Each field cycles with its own modulus, so the combinations vary from skill to skill. Skill
    // 12, for example, gets chapter 2, type 12, profession 1, attribute 12, no title, 50
    // adrenaline strikes, activation 1.0 and recharge 12. The loop starts at 1 and leaves record 0
    // as the loader made it.
    BenchSkillTableLoad([](uint8_t* records, unsigned recordBytes) {
        for (uint32_t skill = 1; skill <= SKL_BENCH_COUNT; ++skill) {
            uint8_t* record = records + skill * recordBytes;
            // Copies bytes rather than writing through a cast pointer, because the record is a raw
            // byte array.
            auto word = [&](unsigned at, uint32_t value) { memcpy(record + at, &value, 4); };
            word(8, skill % 5);                              // chapter
            word(12, skill % 23);                            // type
            word(16, skill % 7 == 0 ? (uint32_t)SKILLFLAG_ELITE : 0u); // flags
            record[40] = (uint8_t)(skill % 11);              // profession
            // The remainder by 3 picks one case: 0 gives an attribute, 1 a title, 2 neither. A
            // field that is not picked holds its constant, CONST_ATTRIBS or CONST_TITLES.
            record[41] = (uint8_t)(skill % 3 == 0 ? skill % 45 : CONST_ATTRIBS);
            record[42] = (uint8_t)(skill % 3 == 1 ? skill % 40 : CONST_TITLES);
            // Every fourth skill costs adrenaline and has energy index 0. The others never get
            // index 0, since a multiple of 12 is also a multiple of 4.
            const bool adrenaline = skill % 4 == 0;
            record[52] = (uint8_t)(adrenaline ? 0 : skill % 12); // energy cost index
            const uint16_t strikes = (uint16_t)(adrenaline ? (skill % 10) * 25 : 0);
            memcpy(record + 54, &strikes, 2);
            const float activation = (float)(skill % 8) * 0.25f;
            memcpy(record + 56, &activation, 4);
            word(72, skill % 9 == 0 ? 0x7FFFFFFF : skill % 30); // recharge
            word(148, skill);                                   // name text
        }
    });
}

// Distinct names of 6 to 12 letters of both cases, the same every run.
std::vector<std::u16string> SklBenchNames() {
    // The fixed seed gives both benchmarks the same names, without which their orders could not be
    // compared.
    std::mt19937 random(125);
    // One extra element lets a skill number index its name directly; element 0 belongs to no
    // skill.
    std::vector<std::u16string> names(SKL_BENCH_COUNT + 1);
    std::set<std::u16string> seen;
    for (std::u16string& name : names) {
        // Draws again until the name is new. Two equal names in one group would leave their order
        // to insertion, and the two sides could then differ without either being wrong.
        do {
            name.clear();
            const unsigned length = 6 + random() % 7;
            for (unsigned i = 0; i < length; ++i) name += (char16_t)((random() % 2 ? u'a' : u'A') + random() % 26);
        } while (!seen.insert(name).second);
    }
    return names;
}

// Read by the prefValue hook, whose lambda captures nothing, so the method has to be set here
// before the list is created.
uint32_t s_sklBenchMethod = 0;

// Fixed neutral answers (no hero, no professions, preferences 0) leave the order to depend on the
// method, the table and the names alone.
GmCtlSkListLocalCalls SklBenchCalls() {
    GmCtlSkListLocalCalls calls = {};
    calls.primaryProfession = [](uint32_t) { return 0u; };
    calls.secondaryProfession = [](uint32_t) { return 0u; };
    calls.controlledAgent = [] { return 0u; };
    calls.heroIndexOf = [](uint32_t) { return GM_CTL_SKILL_LIST_NO_HERO; };
    calls.attributePresent = [](uint32_t, uint32_t) { return false; };
    calls.heroAgentNext = [](unsigned*) { return 0u; };
    calls.localPlayerId = [] { return 0u; };
    calls.prefValue = [](uint32_t pref) { return pref == PREF_VALUE_SKILL_LIST_SORT_METHOD ? s_sklBenchMethod : 0u; };
    calls.prefFlag = [](uint32_t) { return 0u; };
    calls.prefSetValue = [](uint32_t, uint32_t) {};
    calls.missionIsSealedDeck = [] { return false; };
    return calls;
}

// Every entry frame of the list, group by group in list order: {group sort code, {entry frame, skill}}.
struct SklBenchGroup {
    uint32_t sortCode;
    std::vector<std::pair<uint32_t, uint32_t>> entries;
};
// Walks two nested frame lists, the groups on the page and the entries in each group, until the
// returned frame is 0. The result is a copy of ids, so it stays usable while later messages
// rearrange the list.
std::vector<SklBenchGroup> SklBenchGroups(uint32_t list) {
    std::vector<SklBenchGroup> groups;
    const uint32_t page = CtlViewGetPage(FrameGetChild(list, GM_CTL_SKILL_LIST_CHILD_VIEW));
    uint32_t group = 0, code = 0;
    CtlFrameListGetRelatedItem(page, CTL_FRAMELIST_REL_FIRST, 0, &group, &code);
    while (group) {
        SklBenchGroup out = {};
        FrameSendMsg(group, GM_CTL_SKILL_LIST_GROUP_MSG_GET_SORT_CODE, 0, &out.sortCode);
        const uint32_t inner = FrameGetChild(group, GM_CTL_SKILL_LIST_GROUP_CHILD_ENTRIES);
        uint32_t entry = 0, entryCode = 0;
        CtlFrameListGetRelatedItem(inner, CTL_FRAMELIST_REL_FIRST, 0, &entry, &entryCode);
        while (entry) {
            // The low 16 bits of an entry's code are its skill; the highest here, 1000, fits
            // easily. The step to the next entry needs the whole code, so entryCode itself stays
            // unmasked.
            out.entries.push_back({entry, entryCode & 0xFFFF});
            CtlFrameListGetRelatedItem(inner, CTL_FRAMELIST_REL_NEXT, entryCode, &entry, &entryCode);
        }
        groups.push_back(out);
        CtlFrameListGetRelatedItem(page, CTL_FRAMELIST_REL_NEXT, code, &group, &code);
    }
    return groups;
}

// The keys of the peer's sort: each skill's group and sort code by the method, and its name.
struct SklBenchKey {
    uint32_t sortCode, groupCode;
    // Points into the caller's name vector, which must outlive the keys; sorting then moves
    // pointers instead of strings.
    const std::u16string* name;
    uint32_t skill;
};
// Needs the skill table loaded and the list's hooks set first, as the strategy works on a skill
// number alone.
std::vector<SklBenchKey> SklBenchKeys(uint32_t method, const std::vector<std::u16string>& names) {
    std::vector<SklBenchKey> keys;
    for (uint32_t skill = 1; skill <= SKL_BENCH_COUNT; ++skill) {
        SklBenchKey key = {0, 0, &names[skill], skill};
        // The strategy writes the group code before the sort code, the reverse of the order in the
        // struct. The last two outputs are not wanted here.
        GmCtlSkListGetStrategy(method)(skill, 0, &key.groupCode, &key.sortCode, nullptr, nullptr);
        keys.push_back(key);
    }
    return keys;
}

// The group code breaks ties between groups of equal sort code, which keeps each group's skills
// together. Names compare by code unit, so capitals come first: "Zebra" sorts before "apple".
bool SklBenchBefore(const SklBenchKey& a, const SklBenchKey& b) {
    if (a.sortCode != b.sortCode) return a.sortCode < b.sortCode;
    if (a.groupCode != b.groupCode) return a.groupCode < b.groupCode;
    return std::u16string_view(*a.name) < std::u16string_view(*b.name);
}

// Each group's skills in order, by group code: what both sides must agree on.
using SklBenchAnswer = std::map<uint32_t, std::vector<uint32_t>>;
// Keyed by sort method. A repeated call for the same method overwrites its entry, and a run
// filtered to one side finds no entry to compare with.
std::map<uint32_t, SklBenchAnswer> s_sklBenchOurs, s_sklBenchPeer;

// Appending in sorted order keeps each group's sequence, but the map drops the order of the groups
// themselves. That is why the fill checks ascending sort codes separately.
SklBenchAnswer SklBenchAnswerOf(const std::vector<SklBenchKey>& sorted) {
    SklBenchAnswer answer;
    for (const SklBenchKey& key : sorted) answer[key.groupCode].push_back(key.skill);
    return answer;
}

void BM_SkillListFill(benchmark::State& state) {
    const uint32_t method = (uint32_t)state.range(0);
    CBenchFrameSystem system;
    SklBenchLoadTable();
    s_sklBenchMethod = method;
    const GmCtlSkListLocalCalls calls = SklBenchCalls();
    GmCtlSkListSetCallsForTest(&calls);
    const GmSkHelpersCalls helpers = GmSkHelpersQuietCalls();
    GmSkHelpersSetCallsForTest(&helpers);
    const std::vector<std::u16string> names = SklBenchNames();
    {
        // Why: string files that never arrive keep every name waiting, so the entries take the names this
        // benchmark hands them, as the text service would once the files are read.
        CTextTestPack pack(1024, 1000000);
        // 1024 strings cover the name ids 1 to 1000 that the table assigns.
        std::vector<PackString> strings(1024);
        pack.AddFile(LANGUAGE_ENGLISH, strings);
        TextContextReset();
        pack.Register();
        const uint32_t list = FrameCreate(0, 0x300 | GM_CTL_SKILL_LIST_STYLE_NO_CARD, 1, GmCtlSkListProc, 0, nullptr);
        FrameSetRect(list, {0, 0}, {400, 600});
        for (auto _ : state) {
            // Each iteration starts from an empty list, so the clearing is part of the measured
            // time, as is the walk that finds the entries below.
            FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_CLEAR, 0, nullptr);
            for (uint32_t skill = 1; skill <= SKL_BENCH_COUNT; ++skill) {
                const SkillListEntryData entry = {skill, 0};
                FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_ADD, (uintptr_t)&entry, nullptr);
            }
            // The groups are collected in full before the first name is delivered, so entries that
            // move as names arrive are neither skipped nor visited twice.
            for (const SklBenchGroup& group : SklBenchGroups(list))
                for (const auto& [frame, skill] : group.entries) {
                    const FrameMsgTextDecoded decoded = {0, names[skill].c_str()};
                    FrameMsgSend(FrameFromId(frame), FRAME_MSG_TEXT_DECODED, (uintptr_t)&decoded, nullptr);
                }
        }
        // Our answer: the groups in ascending sort codes, each group's skills in its order.
        SklBenchAnswer answer;
        uint32_t lastSort = 0, count = 0;
        bool ascending = true;
        for (const SklBenchGroup& group : SklBenchGroups(list)) {
            // Equal neighbours are allowed: sort codes 2, 2, 5 pass, while 2, 5, 3 fail.
            ascending = ascending && group.sortCode >= lastSort;
            lastSort = group.sortCode;
            uint32_t groupCode = 0;
            // A group's frame gives only its sort code, so the group code comes from its first
            // skill. An empty group would make at(0) throw.
            GmCtlSkListGetStrategy(method)(group.entries.at(0).second, 0, &groupCode, nullptr, nullptr, nullptr);
            for (const auto& entry : group.entries) answer[groupCode].push_back(entry.second);
            count += (uint32_t)group.entries.size();
        }
        s_sklBenchOurs[method] = answer;
        if (count != SKL_BENCH_COUNT) state.SkipWithError("not every skill was listed");
        else if (!ascending) state.SkipWithError("groups out of order");
        else if (s_sklBenchPeer.count(method) && s_sklBenchPeer[method] != answer) state.SkipWithError("orders differ");
        // The list goes before the text context is reset, and both happen while the pack is still
        // alive.
        FrameDestroy(list);
        TextContextReset();
    }
    state.counters["target_ms"] = 30;
    GmSkHelpersSetCallsForTest(nullptr);
    GmCtlSkListSetCallsForTest(nullptr);
    BenchSkillTableRestore();
}
// The range includes both ends, giving the name suffixes /0 to /7 that the pairs below rely on.
BENCHMARK(BM_SkillListFill)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);

void BM_StdStableSortKeys(benchmark::State& state) {
    const uint32_t method = (uint32_t)state.range(0);
    CBenchFrameSystem system;
    SklBenchLoadTable();
    s_sklBenchMethod = method;
    const GmCtlSkListLocalCalls calls = SklBenchCalls();
    GmCtlSkListSetCallsForTest(&calls);
    const std::vector<std::u16string> names = SklBenchNames();
    const std::vector<SklBenchKey> keys = SklBenchKeys(method, names);
    // Declared outside the loop so that the last sorted result is still there for the comparison.
    std::vector<SklBenchKey> work;
    for (auto _ : state) {
        // Restores the unsorted order, since otherwise every iteration after the first would sort
        // sorted input. The copy is timed too.
        work = keys;
        std::stable_sort(work.begin(), work.end(), SklBenchBefore);
        // Makes the compiler treat the sorted memory as read, so the work is not optimised away.
        benchmark::ClobberMemory();
    }
    s_sklBenchPeer[method] = SklBenchAnswerOf(work);
    // The count check comes first because operator[] alone would create an empty answer and report
    // a false difference.
    if (s_sklBenchOurs.count(method) && s_sklBenchOurs[method] != s_sklBenchPeer[method])
        state.SkipWithError("orders differ");
    GmCtlSkListSetCallsForTest(nullptr);
    BenchSkillTableRestore();
}
BENCHMARK(BM_StdStableSortKeys)->DenseRange(0, 7)->Unit(benchmark::kMillisecond);

// Each fill is paired with the sort of the same method; the strings must match the registered
// names and their arguments exactly.
const BenchPair s_sklBenchPairs[] = {
    {"BM_SkillListFill/0", "BM_StdStableSortKeys/0"}, {"BM_SkillListFill/1", "BM_StdStableSortKeys/1"},
    {"BM_SkillListFill/2", "BM_StdStableSortKeys/2"}, {"BM_SkillListFill/3", "BM_StdStableSortKeys/3"},
    {"BM_SkillListFill/4", "BM_StdStableSortKeys/4"}, {"BM_SkillListFill/5", "BM_StdStableSortKeys/5"},
    {"BM_SkillListFill/6", "BM_StdStableSortKeys/6"}, {"BM_SkillListFill/7", "BM_StdStableSortKeys/7"},
};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_sklBenchPairs)
