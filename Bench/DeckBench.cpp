// DeckBench.cpp: the deck builder's skills pane filled again from a skill inventory of 1,000 skills (the
// inventory-reset broadcast: the pane's collection and the game's skill list taking every entry into its
// groups), on the recording back end (target 30 ms). No peer: no standard component keeps the toolkit's
// frames. The entries' names are left to the text service; GmCtlSkListBench measures their ordering.
#include "Bench/BenchFrame.h"
#include "Bench/BenchRatio.h"
#include "Bench/BenchSkillTable.h"

#include "Engine/Text/Tests/TextTestPack.h"
#include "Engine/Text/TextLocal.h"
#include "Vq/Char/Cli/ChCliSkill.h"
#include "Vq/Const/ConstImage.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Const/ConstSkill.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Game/Controls/GmCtlSkList.h"
#include "Vq/Ui/Game/Controls/GmCtlSkListLocal.h"
#include "Vq/Ui/Game/Controls/GmSkHelpersLocal.h"
#include "Vq/Ui/Game/Controls/Tests/GmSkHelpersQuiet.h"
#include "Vq/Ui/Game/GmDeckBuilder.h"
#include "Vq/Ui/Game/GmDeckBuilderLocal.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace {

// Times how long the skills pane takes to refill when the skill-inventory broadcast arrives. The
// setup loads a synthetic skill table, replaces the calls that the deck, the skill list and the
// helpers make into the game with fixed answers, and registers a text pack. It then creates one
// pane, and the timed loop does nothing but broadcast. Afterwards the list is asked for every
// skill's copy count to prove that it was filled, and the replaced calls and the table are put
// back.
constexpr uint32_t DECK_BENCH_SKILLS = 1000, DECK_BENCH_AGENT = 7;

// Skill i (1..1000): every profession and chapter, some elites, its name text i.
void DeckBenchLoadTable() {
    // Fields are written at byte offsets into raw records. Record 0 is left alone because skill
    // ids start at 1.
    BenchSkillTableLoad([](uint8_t* records, unsigned recordBytes) {
        for (uint32_t skill = 1; skill <= DECK_BENCH_SKILLS; ++skill) {
            uint8_t* record = records + skill * recordBytes;
            // memcpy writes the four bytes without needing the record to be aligned or typed.
            auto word = [&](unsigned at, uint32_t value) { memcpy(record + at, &value, 4); };
            word(8, skill % 5);                                        // chapter
            word(16, skill % 7 == 0 ? (uint32_t)SKILLFLAG_ELITE : 0u); // flags
            // Chapters cycle through 5 values and professions through 11; as these share no
            // factor, all 55 combinations occur within the first 55 skills.
            record[40] = (uint8_t)(skill % 11);                        // profession
            word(148, skill);                                          // name text
        }
    });
}

// Adds no behaviour of its own and hands each message to the base procedure.
int32_t DeckBenchPlainProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return FrameCallBaseProc(hdr, msg, result);
}

GmDeckCalls DeckBenchCalls() {
    GmDeckCalls calls = GmDeckDefaultCalls();
    // The bar and the summary's images are not what is measured.
    calls.skillBarProc = DeckBenchPlainProc;
    calls.skillImageProc = DeckBenchPlainProc;
    calls.controlledAgent = [] { return DECK_BENCH_AGENT; };
    calls.agentName = [](uint32_t) -> const wchar* { return nullptr; };
    calls.professions = [](uint32_t, uint32_t* primary, uint32_t* secondary) {
        *primary = 1, *secondary = 0;
    };
    calls.heroIndex = [](uint32_t) { return -1; };
    // The iterator holds the last skill given out. Starting from 0 it yields skills 1 to 1000 with
    // one copy each, then returns false without touching the outputs.
    calls.inventoryNext = [](unsigned* iterator, uint32_t* skill, uint32_t* copies) {
        if (*iterator >= DECK_BENCH_SKILLS) return false;
        *skill = ++*iterator, *copies = 1;
        return true;
    };
    calls.barSkill = [](uint32_t, uint32_t) { return 0u; };
    calls.mapKind = [] { return 0u; };
    calls.chapter5 = [] { return 0u; };
    calls.missionFlags = [] { return 0u; };
    calls.missionType = [] { return 0u; };
    calls.sealedMission = [] { return false; };
    // Edit is the one preference flag that reads as set.
    calls.prefFlag = [](uint32_t pref) { return pref == GM_DECK_PREF_FLAG_EDIT ? 1u : 0u; };
    calls.prefSetFlag = [](uint32_t, uint32_t) {};
    calls.prefValue = [](uint32_t) { return 0u; };
    calls.selectionSlots = []() -> uint32_t* {
        // Static, so the returned pointer stays valid after the call.
        static uint32_t s_slots[8] = {};
        return s_slots;
    };
    return calls;
}

GmCtlSkListLocalCalls DeckBenchListCalls() {
    // Starts from an empty table, not from defaults as the deck's calls do, so an entry is filled
    // only if it is assigned below.
    GmCtlSkListLocalCalls calls = {};
    calls.primaryProfession = [](uint32_t) { return 1u; };
    calls.secondaryProfession = [](uint32_t) { return 0u; };
    calls.controlledAgent = [] { return DECK_BENCH_AGENT; };
    calls.heroIndexOf = [](uint32_t) { return GM_CTL_SKILL_LIST_NO_HERO; };
    calls.attributePresent = [](uint32_t, uint32_t) { return false; };
    calls.heroAgentNext = [](unsigned*) { return 0u; };
    calls.localPlayerId = [] { return 0u; };
    calls.prefValue = [](uint32_t) { return 0u; };
    calls.prefFlag = [](uint32_t) { return 0u; };
    calls.prefSetValue = [](uint32_t, uint32_t) {};
    calls.missionIsSealedDeck = [] { return false; };
    return calls;
}

void BM_DeckSkillsFill(benchmark::State& state) {
    CBenchFrameSystem system;
    DeckBenchLoadTable();
    // The call tables are locals of the whole function, so they outlive the pane and are still
    // there when the pointers to them are reset at the end.
    const GmDeckCalls calls = DeckBenchCalls();
    GmDeckSetCallsForTest(&calls);
    const GmCtlSkListLocalCalls listCalls = DeckBenchListCalls();
    GmCtlSkListSetCallsForTest(&listCalls);
    const GmSkHelpersCalls helpers = GmSkHelpersQuietCalls();
    GmSkHelpersSetCallsForTest(&helpers);
    uint32_t listed = 0;
    {
        CTextTestPack pack(1024, 1000000);
        // 1,024 strings cover the name texts 1 to 1000 that the skill table refers to.
        std::vector<PackString> strings(1024);
        pack.AddFile(LANGUAGE_ENGLISH, strings);
        TextContextReset();
        pack.Register();
        const uint32_t pane = FrameCreate(0, 0x300, 1, GmDeckSkillsProc, 0, nullptr);
        FrameSetRect(pane, {0, 0}, {400, 600});
        // Sent once before the loop, so choosing the agent is not timed.
        FrameSendMsg(pane, GM_DECK_SKILLS_MSG_SET_AGENT, DECK_BENCH_AGENT, nullptr);
        for (auto _ : state) FrameBroadcastMsg(CHAR_UI_SKILL_KNOWN_BITS, 0, nullptr);
        const uint32_t list = FrameGetChild(pane, GM_DECK_SKILLS_CHILD_LIST);
        for (uint32_t skill = 1; skill <= DECK_BENCH_SKILLS; ++skill) {
            // Set to zero each time, so a skill for which the list writes no count adds nothing to
            // the sum.
            uint32_t copies = 0;
            FrameSendMsg(list, GM_CTL_SKILL_LIST_MSG_COPY_COUNT, skill, &copies);
            listed += copies;
        }
        FrameDestroy(pane);
        // The text context is reset while the pack still exists; the pack goes at the end of this
        // block.
        TextContextReset();
    }
    // Undone in reverse order and only after the pane is destroyed, so messages sent during its
    // destruction still reach the stubs.
    GmSkHelpersSetCallsForTest(nullptr);
    GmCtlSkListSetCallsForTest(nullptr);
    GmDeckSetCallsForTest(nullptr);
    BenchSkillTableRestore();
    // With one copy per skill the sum must be exactly 1000; a single skill missing from the list
    // would give 999. The test comes after the clean-up, so a failure leaves nothing replaced.
    if (listed != DECK_BENCH_SKILLS) state.SkipWithError("the pane does not list the 1,000 inventory skills");
    state.counters["target_ms"] = 30;
}
BENCHMARK(BM_DeckSkillsFill)->Unit(benchmark::kMillisecond);

} // namespace

BENCH_MAIN_WITHOUT_PEERS()
