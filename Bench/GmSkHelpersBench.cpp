// GmSkHelpersBench.cpp: the time per skill of a skill's full description (kind phrase, three scaled
// parameters, body and attribute line), over a set of skills of every kind written into the skill table:
// spells with scaled and fixed numbers, attacks, globals, title skills and kinds without a phrase. The
// scratch text buffers are released after every skill, as a window does after each redraw. No peer builds
// these coded strings; the figure stands alone.
#include "Bench/BenchFrame.h"
#include "Bench/BenchRatio.h"
#include "Engine/Text/Text.h"
#include "Vq/Const/ConstImage.h"
#include "Vq/Const/ConstSkill.h"
#include "Vq/Ui/Game/Controls/GmSkHelpers.h"
#include "Vq/Ui/Game/Controls/GmSkHelpersLocal.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

constexpr unsigned SK_BENCH_SKILLS = 64; // skills 1..64
constexpr unsigned SK_BENCH_RECORD = 160;

// Skill i gets a type, flags, attribute or title and parameters from a fixed cycle.
void SkBenchLoadSkills() {
    static const uint32_t s_types[] = {4, 5, 7, 10, 14, 22, 8, 17, 26, 6};
    const ConstTable& table = ConstSkillTables().tables[0];
    TArray<uint8_t> bytes;
    ConstWriter writer(&bytes);
    table.writePlaceholder(writer);
    for (unsigned skill = 1; skill <= SK_BENCH_SKILLS; ++skill) {
        uint8_t* record = bytes.Ptr() + skill * SK_BENCH_RECORD;
        const uint32_t type = s_types[skill % 10];
        const bool touchKind = type == 4 || type == 5 || type == 7 || type == 10;
        const uint32_t elite = skill & 1 ? (uint32_t)SKILLFLAG_ELITE : 0u;
        const uint32_t touch = touchKind && skill & 2 ? (uint32_t)SKILLFLAG_TOUCH : 0u;
        const uint32_t flags = elite | touch;
        const uint32_t attackCompat = type == 14 ? 255 : 0;
        const uint8_t profession = type == 22 ? 2 : 3, attribute = (uint8_t)(skill % 3 ? skill % 40 : 51);
        const uint8_t title = (uint8_t)(skill % 7 == 0 ? 40 : 48);
        const uint32_t words[] = {10 + skill, 10 + 3 * skill, 5, 5, 1, 4}; // duration pair, then scale pairs
        const uint32_t texts[] = {90000 + skill, 91000 + skill};
        memcpy(record + 12, &type, 4);
        memcpy(record + 16, &flags, 4);
        memcpy(record + 36, &attackCompat, 4);
        record[40] = profession;
        record[41] = attribute;
        record[42] = title;
        memcpy(record + 64, &words[0], 8);   // duration0, duration15
        memcpy(record + 88, &words[2], 16);  // scale1At0 .. scale2At15
        memcpy(record + 152, texts, 8);      // descText, descText2
    }
    ConstReader reader(bytes.Ptr(), bytes.Count());
    if (table.read(reader)) table.commit();
}

GmSkHelpersCalls SkBenchCalls() {
    GmSkHelpersCalls calls = GmSkHelpersDefaultCalls();
    calls.prefFlag = [](uint32_t) { return 1u; };
    calls.isChapter5Mission = [] { return 0u; };
    return calls;
}

void BM_GmSkillGetDescription(benchmark::State& state) {
    CBenchFrameSystem system;
    SkBenchLoadSkills();
    const GmSkHelpersCalls calls = SkBenchCalls();
    GmSkHelpersSetCallsForTest(&calls);
    if (GmSkillGetTypeTextId(SK_BENCH_SKILLS, false) == GM_SKILL_TEXT_MISSING)
        state.SkipWithError("the bench skills did not load");
    unsigned skill = 1;
    size_t words = 0;
    for (auto _ : state) {
        const wchar* text = GmSkillGetDescription(skill, 0, 12, true);
        words += text[0];
        TextReleaseBuffers();
        skill = skill == SK_BENCH_SKILLS ? 1 : skill + 1;
    }
    benchmark::DoNotOptimize(words);
    GmSkHelpersSetCallsForTest(nullptr);
}
BENCHMARK(BM_GmSkillGetDescription);

} // namespace

BENCH_MAIN_WITHOUT_PEERS()
