// CharCreateBench.cpp: character creation's per-frame and per-change costs: the context's update while idle
// (target 1 us), filling the 66 random appearance words of a new context (target 50 us), and a picker refresh
// of 16 doll cells that each take an appearance word (target 1 ms), on the recording back end; and the sex
// pane's two portraits of a frame on llvmpipe through the GL ES 3 back end (reported): both models dressed on
// the composite fixture step their animation and are drawn into their 256 x 256 targets, and the two pictures
// are shown and read back, so the time includes the rasteriser's work. No peer: no standard component keeps
// these frames or draws these words.
#include "Bench/BenchFrame.h"
#include "Bench/BenchPortraitScene.h"
#include "Bench/BenchRatio.h"
#include "Vq/Char/CharData.h"
#include "Vq/Ui/Char/UiChModel.h"
#include "Vq/Ui/Game/CharCreate/CrContext.h"
#include "Vq/Ui/Game/CharCreate/CrPanes.h"
#include "Vq/Ui/Game/GmDoll.h"

#include "Base/Rtl/Random.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

namespace {

// Tables of the size the real ones have per chapter: about a dozen faces and hair styles, two dozen colours.
CrCalls BenchCalls() {
    CrCalls calls = CrDefaultCalls();
    calls.appearanceCount = [](unsigned property, unsigned k, unsigned, unsigned) -> unsigned {
        return property == 0 ? 10 + k : property == 2 ? 12 : property == 1 || property == 7 ? 24 : 0;
    };
    calls.hairStyleValue = [](unsigned i, unsigned k, unsigned, unsigned) { return i + k; };
    calls.hairColorValue = [](unsigned i, unsigned k, unsigned) { return i + k; };
    calls.skinColorValue = [](unsigned i, unsigned k, unsigned) { return i + k; };
    calls.colorListCount = [](unsigned, unsigned, unsigned, unsigned) -> unsigned { return 24; };
    calls.colorFlags = [](unsigned, unsigned position) -> uint32_t { return position % 3 != 2; };
    calls.professionChapter = [](unsigned p) -> unsigned { return p >= 9 ? 3 : p >= 7 ? 2 : 0; };
    calls.sendPreview = [](uint32_t, uint32_t) {};
    calls.sendEquipColor = [](uint32_t, uint32_t) {};
    calls.itemEquipSlot = [](uint32_t) -> uint32_t { return CR_NO_EQUIP_SLOT; };
    calls.equippedItem = [](uint32_t) -> uint32_t { return 0; };
    calls.forgetItemIcon = [](uint32_t) {};
    calls.setPrefFlag = [](uint32_t, uint32_t) {};
    calls.setFeminine = [](unsigned) {};
    calls.setMusic = [](int32_t, int32_t) {};
    calls.featureEnabled = [](unsigned) -> uint32_t { return 1; };
    return calls;
}

void BM_CrContextUpdateIdle(benchmark::State& state) {
    CBenchFrameSystem system;
    const CrCalls calls = BenchCalls();
    CrSetCallsForTest(&calls);
    {
        CrContext context({0, 0});
        context.SetNormal();
        for (auto _ : state) {
            context.Update();
            benchmark::DoNotOptimize(context.IsRequestPending());
        }
        if (context.IsRequestPending()) state.SkipWithError("the idle context sent a request");
    }
    CrSetCallsForTest(nullptr);
    state.counters["target_us"] = 1;
}
BENCHMARK(BM_CrContextUpdateIdle)->Unit(benchmark::kNanosecond);

void BM_CrRandomAppearanceFill(benchmark::State& state) {
    CBenchFrameSystem system;
    const CrCalls calls = BenchCalls();
    CrSetCallsForTest(&calls);
    RandomSeed(7, 8);
    uint32_t words[CR_APPEARANCE_WORDS] = {};
    for (auto _ : state) {
        unsigned n = 0;
        for (unsigned k = 0; k < CR_CHAPTER_SETS; ++k)
            for (unsigned sex = 0; sex < CR_SEXES; ++sex)
                for (unsigned profession = 0; profession < CR_PROFESSIONS; ++profession)
                    words[n++] = CrRandomAppearance(k, profession, sex);
        benchmark::DoNotOptimize(words);
    }
    if (!words[1]) state.SkipWithError("no appearance was drawn");
    CrSetCallsForTest(nullptr);
    state.counters["target_us"] = 50;
}
BENCHMARK(BM_CrRandomAppearanceFill)->Unit(benchmark::kMicrosecond);

void BM_CrPickerRefresh16(benchmark::State& state) {
    CBenchFrameSystem system;
    const CrCalls calls = BenchCalls();
    CrSetCallsForTest(&calls);
    {
        CrContext context({0, 0});
        context.SetNormal();
        uint32_t cells[16] = {};
        for (uint32_t i = 0; i < 16; ++i) {
            cells[i] = FrameCreate(0, 0, i, GmDollProc, 0, nullptr);
            FrameSetRect(cells[i], {8.0f + 73 * (float)(i % 4), 8.0f + 73 * (float)(i / 4)}, {68, 68});
        }
        unsigned round = 0;
        for (auto _ : state) {
            // A changed face: every hair-style cell gets the character's word with its own style.
            context.SetProperty(CR_PROPERTY_FACE, round++ % 10);
            for (uint32_t i = 0; i < 16; ++i) {
                const uint32_t word = (context.GetWord() & ~CharDataAppearancePack(CR_PROPERTY_HAIR_STYLE, 63)) |
                                      CharDataAppearancePack(CR_PROPERTY_HAIR_STYLE, i);
                FrameSendMsg(cells[i], DOLL_MSG_APPEARANCE, (uintptr_t)&word, nullptr);
            }
        }
        for (uint32_t cell : cells) FrameDestroy(cell);
    }
    CrSetCallsForTest(nullptr);
    state.counters["target_us"] = 1000;
}
BENCHMARK(BM_CrPickerRefresh16)->Unit(benchmark::kMicrosecond);

constexpr unsigned CR_BENCH_SEXES = 2;
constexpr unsigned CR_BENCH_TARGET = 256;                  // the sex pane's portrait targets
constexpr unsigned CR_BENCH_SCREEN = 256;                  // the two pictures side by side
constexpr float CR_BENCH_FRAME_SECONDS = 1.0f / 60;

// The two portrait models of one profession, side by side.
std::vector<BenchPortraitCard> CrPortraitBenchFigures() {
    std::vector<BenchPortraitCard> figures;
    for (unsigned sex = 0; sex < CR_BENCH_SEXES; ++sex) {
        const float x = -1.0f + (float)sex;
        figures.push_back({(uint32_t)PACK_CPS_PROFESSIONS[0] << 20 | sex, {x, -0.5f, x + 1, 0.5f}});
    }
    return figures;
}

void BM_CrSexPortraitsFrame(benchmark::State& state) {
    CBenchPortraitScene scene("CharCreateBench", CR_BENCH_SCREEN, CR_BENCH_TARGET, 1, CrPortraitBenchFigures());
    if (!scene.ok) {
        state.SkipWithError("the portrait scene could not be set up (no GL ES 3 context or fixture)");
        return;
    }
    TArray<HGrModel> list;
    TArray<MathVec3> points;
    for (auto _ : state) {
        for (unsigned sex = 0; sex < CR_BENCH_SEXES; ++sex) {
            scene.models[sex]->Update(CR_BENCH_FRAME_SECONDS, nullptr);
            CrSexRenderPortrait(*scene.models[sex], scene.targets[sex], &list, &points);
        }
        scene.Show();
    }
    state.counters["portraits"] = CR_BENCH_SEXES;
}
BENCHMARK(BM_CrSexPortraitsFrame)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCH_MAIN_WITHOUT_PEERS()
