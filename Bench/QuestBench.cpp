// QuestBench.cpp: the mission HUD and the quest windows on the recording back end: a timer panel's clock
// tick (target 20 us), the quest log opened over 200 quests, filled and sorted (target 5 ms), its group and
// entry sorts beside std::stable_sort of the same records by the same order (target at most 3x), and the task
// tracker's refresh after an objective's text changed (target 100 us).
#include "Bench/BenchArtArchive.h"
#include "Bench/BenchFrame.h"
#include "Bench/BenchRatio.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Text/Text.h"
#include "Base/Rtl/Prop.h"
#include "Vq/Char/Cli/ChCliLocal.h"
#include "Vq/Char/Cli/ChCliQuest.h"
#include "Vq/Ui/Game/GmMissionStatus.h"
#include "Vq/Ui/Game/Quest/QuestLocal.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

constexpr unsigned QUEST_BENCH_QUESTS = 200;
constexpr unsigned QUEST_BENCH_GROUPS = 20;

struct QuestBenchRecord {
    uint32_t id, flags;
    std::u16string name, group;
};
std::vector<QuestBenchRecord> s_records;

// The character module's state for the benchmark's context, made here when the context has none (the
// benchmark's frame system starts no module).
class CQuestBenchChar {
public:
    CQuestBenchChar() {
        if (!PropGetSlot(PROP_SLOT_CHAR)) PropSetSlot(PROP_SLOT_CHAR, m_made = CharCliCreate());
    }
    ~CQuestBenchChar() {
        if (!m_made) return;
        PropSetSlot(PROP_SLOT_CHAR, nullptr);
        CharCliDestroy(m_made);
    }

private:
    CharCliContext* m_made = nullptr;
};

QuestCalls QuestBenchCalls() {
    QuestCalls calls = QuestDefaultCalls();
    calls.mapKind = [] { return 0u; };
    calls.missionName = [] { return 4000u; };
    calls.missionNameOf = [](uint32_t) { return 4000u; };
    calls.missionPictureOf = [](uint32_t) { return 0u; };
    calls.mission = [] { return 12u; };
    calls.windowVisible = [](uint32_t) { return true; };
    calls.gamepad = [] { return false; };
    return calls;
}

// What the quest windows stand on in a benchmark: the art, the frame system with a fixed-advance font, the
// character module's state and the quest calls (given back at the end).
class CQuestBenchWorld {
public:
    CQuestBenchWorld() {
        BenchFrameUseFixedAdvanceFont();
        QuestSetCallsForTest(&m_calls);
    }
    ~CQuestBenchWorld() { QuestSetCallsForTest(nullptr); }

private:
    CBenchArtArchive m_archive{"QuestBench"};
    CBenchFrameSystem m_system;
    CQuestBenchChar m_character;
    const QuestCalls m_calls = QuestBenchCalls();
};

// 200 quests in 20 group texts, every seventh a guide quest, names in no order.
void QuestBenchAddQuests() {
    s_records.clear();
    for (uint32_t i = 0; i < QUEST_BENCH_QUESTS; ++i) {
        const std::u16string name = u"Quest " + std::u16string(1, (char16_t)(u'A' + (i * 37) % 26)) +
                                    std::u16string(1, (char16_t)(u'a' + (i * 11) % 26));
        const std::u16string group = u"Region " + std::u16string(1, (char16_t)(u'A' + i % QUEST_BENCH_GROUPS));
        const QuestBenchRecord record = {i + 1, i % 7 == 0 ? QUEST_FLAG_GUIDE : 0u,
                                         (const char16_t*)TextFormat(8, TEXT_PARAM_STR1, name.c_str()),
                                         (const char16_t*)TextFormat(8, TEXT_PARAM_STR1, group.c_str())};
        s_records.push_back(record);
        CharCliQuestAddNoMarker(record.id, record.flags, record.name.c_str(), record.group.c_str(), nullptr, 880);
    }
}

uint32_t QuestBenchOpenLog() {
    const uint32_t log = FrameCreate(0, 0x20, 59, QuestLogProc, 0, u"Quest");
    FrameSetRect(log, {100, 100}, {600, 500});
    return log;
}

void BM_MissionTimerTick(benchmark::State& state) {
    CBenchArtArchive archive("QuestBench");
    CBenchFrameSystem system;
    BenchFrameUseFixedAdvanceFont();
    const uint32_t timer = FrameCreate(0, 0x300, 92, MissionTimerProc, 0, nullptr);
    const std::u16string title = TextFormat(8, TEXT_PARAM_STR1, u"Entering the mission");
    const MissionTimerMsg record = {1000000, 0, MISSION_TIMER_FLAG_TIP_LOOK | MISSION_TIMER_FLAG_BUTTON1, title.c_str(),
                                    TIMER_TYPE_COUNTDOWN, 0};
    FrameSendMsg(timer, MISSION_TIMER_MSG_SET, (uintptr_t)&record, nullptr);
    // A timer set in one walk counts from the next: two walks of a quarter second are one tick.
    for (auto _ : state) {
        FrameTimersAdvance(MISSION_TIMER_PERIOD);
        FrameTimersAdvance(MISSION_TIMER_PERIOD);
    }
    const bool clock = FrameGetChild(timer, MISSION_TIMER_CHILD_CLOCK) != 0;
    FrameDestroy(timer);
    if (!clock) state.SkipWithError("the timer panel shows no clock");
    state.counters["target_us"] = 20;
}
BENCHMARK(BM_MissionTimerTick)->Unit(benchmark::kMicrosecond);

void BM_QuestLogFill200(benchmark::State& state) {
    CQuestBenchWorld world;
    QuestBenchAddQuests();
    unsigned groups = 0;
    for (auto _ : state) {
        const uint32_t log = QuestBenchOpenLog();
        state.PauseTiming();
        groups = 0;
        const uint32_t list = FrameGetChild(CtlViewGetPage(FrameGetChild(log, QUEST_LOG_CHILD_LIST)), 0);
        for (uint32_t g = FrameGetRelated(list, FRAME_REL_CHILD_FIRST, 0); g; g = FrameGetRelated(list, FRAME_REL_CHILD_NEXT, g))
            ++groups;
        FrameDestroy(log);
        state.ResumeTiming();
    }
    if (groups != QUEST_BENCH_GROUPS) state.SkipWithError("the log did not hold the 20 groups");
    state.counters["target_us"] = 5000;
}
BENCHMARK(BM_QuestLogFill200)->Unit(benchmark::kMicrosecond);

// Ours: every group's entries and the groups themselves sorted again by the log's own order.
void BM_QuestLogSort200(benchmark::State& state) {
    CQuestBenchWorld world;
    QuestBenchAddQuests();
    const uint32_t log = QuestBenchOpenLog();
    FrameRectLayoutPass();
    const uint32_t list = FrameGetChild(CtlViewGetPage(FrameGetChild(log, QUEST_LOG_CHILD_LIST)), 0);
    std::vector<uint32_t> entryLists;
    for (uint32_t g = FrameGetRelated(list, FRAME_REL_CHILD_FIRST, 0); g; g = FrameGetRelated(list, FRAME_REL_CHILD_NEXT, g))
        entryLists.push_back(FrameGetChild(g, 1));
    for (auto _ : state) {
        for (uint32_t entries : entryLists) CtlFrameListSort(entries);
        CtlFrameListSort(list);
    }
    FrameDestroy(log);
    if (entryLists.size() != QUEST_BENCH_GROUPS) state.SkipWithError("the log did not hold the 20 groups");
}
BENCHMARK(BM_QuestLogSort200)->Unit(benchmark::kMicrosecond);

// The peer: the same records put in the same order (groups by heading, then guide quests first and names) by
// std::stable_sort.
void BM_QuestLogSort200StableSort(benchmark::State& state) {
    CBenchFrameSystem system;
    struct Row {
        const QuestBenchRecord* record;
        bool guide;
    };
    std::vector<QuestBenchRecord> records;
    for (uint32_t i = 0; i < QUEST_BENCH_QUESTS; ++i)
        records.push_back({i + 1, i % 7 == 0 ? QUEST_FLAG_GUIDE : 0u,
                           u"Quest " + std::u16string(1, (char16_t)(u'A' + (i * 37) % 26)),
                           u"Region " + std::u16string(1, (char16_t)(u'A' + i % QUEST_BENCH_GROUPS))});
    for (auto _ : state) {
        std::vector<std::vector<Row>> groups(QUEST_BENCH_GROUPS);
        for (const QuestBenchRecord& r : records) groups[(r.id - 1) % QUEST_BENCH_GROUPS].push_back({&r, (r.flags & QUEST_FLAG_GUIDE) != 0});
        for (std::vector<Row>& rows : groups)
            std::stable_sort(rows.begin(), rows.end(), [](const Row& a, const Row& b) {
                if (a.guide != b.guide) return a.guide;
                return a.record->name < b.record->name;
            });
        std::stable_sort(groups.begin(), groups.end(), [](const std::vector<Row>& a, const std::vector<Row>& b) {
            return a.front().record->group < b.front().record->group;
        });
        benchmark::DoNotOptimize(groups.data());
    }
}
BENCHMARK(BM_QuestLogSort200StableSort)->Unit(benchmark::kMicrosecond);

void BM_QuestTrackerRefresh(benchmark::State& state) {
    CQuestBenchWorld world;
    const std::u16string texts[4] = {TextFormat(8, TEXT_PARAM_STR1, u"Open the gate"),
                                     TextFormat(8, TEXT_PARAM_STR1, u"Light the shrine"),
                                     TextFormat(8, TEXT_PARAM_STR1, u"Find the relic"),
                                     TextFormat(8, TEXT_PARAM_STR1, u"Return to the camp")};
    for (uint32_t id = 1; id <= 4; ++id) CharCliQuestLogAdd(id, 1, texts[id - 1].c_str());
    const uint32_t tracker = FrameCreate(0, 0, 124, QuestTrackerProc, 0, u"TaskTracker");
    FrameSetRect(tracker, {20, 300}, {QUEST_TRACKER_WIDTH, QUEST_TRACKER_HEIGHT});
    unsigned turn = 0;
    for (auto _ : state) {
        ++turn;
        CharCliQuestLogSetText(1 + (turn & 1), texts[turn & 3].c_str());
    }
    uint32_t tracked[2] = {0, 0};
    FrameSendMsg(FrameGetChild(tracker, QUEST_TRACKER_CHILD_ENTRY), QUEST_TRACKER_MSG_TRACKED, 0, tracked);
    FrameDestroy(tracker);
    if (tracked[1] != 1) state.SkipWithError("the tracker does not follow the first objective");
    state.counters["target_us"] = 100;
}
BENCHMARK(BM_QuestTrackerRefresh)->Unit(benchmark::kMicrosecond);

const BenchPair s_pairs[] = {{"BM_QuestLogSort200", "BM_QuestLogSort200StableSort"}};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_pairs)
