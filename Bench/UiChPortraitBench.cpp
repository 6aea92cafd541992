// UiChPortraitBench.cpp: the character selector's portraits on llvmpipe through the GL ES 3 back end: eight
// pregame models dressed on the composite fixture, each rendered before its backdrop into its own 128 x 128
// render target (UiChSelectorRenderPortrait, as the selector does for the cards the carousel shows), then the
// eight pictures drawn once to the back buffer and read back, so the time includes the rasteriser's work. The
// target: at most 8 ms for the eight. No peer does this work.
#include "Bench/BenchRatio.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Engine/Gr/Gles3/Tests/GlHeadless.h"
#include "Engine/Gr/GrProcGeo.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Model/Model.h"
#include "Tools/Pack/Pack.h"
#include "Tools/Pack/PackComposite.h"
#include "Tools/Pack/PackCompositeModels.h"
#include "Tools/Pack/PackTexture.h"
#include "Vq/Composite/CpsApi.h"
#include "Vq/Composite/Tests/CpsFixtureColours.h"
#include "Vq/Ui/Char/UiChModel.h"
#include "Vq/Ui/Char/UiChSelector.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr unsigned UI_PORTRAIT_BENCH_CARDS = UI_CH_SELECTOR_TARGETS;
constexpr unsigned UI_PORTRAIT_BENCH_SCREEN = 256; // the eight pictures in a 4 x 2 grid of 64-pixel cells

struct UiPortraitBenchScene {
    GlHeadless gl;
    HArchive archive = nullptr;
    PropContext* context = nullptr;
    std::string folder;
    std::vector<UiChModel*> models;
    HGrModel backdrop = nullptr;
    HGrTexture art = nullptr;
    HGrTexture targets[UI_PORTRAIT_BENCH_CARDS] = {};
    HGrMaterial materials[UI_PORTRAIT_BENCH_CARDS] = {};
    HGrModel cards[UI_PORTRAIT_BENCH_CARDS] = {};
    bool ok = false;

    UiPortraitBenchScene() {
        char name[] = "/tmp/UiChPortraitBench.XXXXXX";
        if (!mkdtemp(name)) return;
        folder = name;
        const std::string path = folder + "/Test.dat";
        archive = ArchiveOpen(std::u16string(path.begin(), path.end()).c_str(), FILE_OPEN_READ | FILE_OPEN_WRITE,
                              nullptr, nullptr);
        if (!archive) return;
        ArchiveSetDefault(archive);
        context = PropContextCreate(PROP_FLAG_INTERACTIVE);
        PropContextSet(context);
        TimeUseContextClocks();
        TimeSetRealTime(0x01D9000000000000ull, 0x1000);
        if (!gl.Open(UI_PORTRAIT_BENCH_SCREEN, UI_PORTRAIT_BENCH_SCREEN)) return;
        std::string error;
        if (!CpsFixtureColours() || !PackCpsFixture(nullptr, &error) || !PackCpsModels(nullptr, &error)) {
            fprintf(stderr, "UiChPortraitBench: %s\n", error.c_str());
            return;
        }
        PackWriteArchiveFile(nullptr, CPS_DATA_FILE_ID, PackCpsFixtureDataFile());
        PackWriteArchiveFile(nullptr, UI_CH_SELECTOR_BACKDROP_DEFAULT, PackPlainTexture(0xFF2060A0));
        if (!CpsStartup()) return;
        wchar artPath[FILE_ID_PATH_CHARS];
        FileIdToPath(UI_CH_SELECTOR_BACKDROP_DEFAULT, artPath);
        art = GrTextureCreateFromFile(artPath, 0);
        GrTextureComplete(art);
        backdrop = UiChSelectorBuildBackdrop(UI_CH_SELECTOR_BACKDROP_DEFAULT);
        const GrImageDims dims = {UI_CH_SELECTOR_TARGET_SIZE, UI_CH_SELECTOR_TARGET_SIZE};
        const uint32_t op = 0, layer = 384;
        for (unsigned i = 0; i < UI_PORTRAIT_BENCH_CARDS; ++i) {
            UiChModel* model = new UiChModel();
            model->IncRef();
            model->SetPlacement({0, 0, 0}, {0, 1, 0});
            model->SetAppearance((uint32_t)PACK_CPS_PROFESSIONS[i & 1] << 20 | (i & 2) >> 1);
            model->SetItem(PACK_CPS_ID_ITEM_MASKED, 5 + i, 3);
            models.push_back(model);
            targets[i] = GrTextureCreateRenderTarget(&dims, 0);
            materials[i] = GrMaterialCreate(1, &targets[i], &op, &layer, nullptr, nullptr, 384, 0);
            const float x = -1 + 0.5f * (float)(i % 4), y = (i < 4) ? 0.0f : -1.0f;
            const MathRect cell = {x, y, x + 0.5f, y + 1};
            cards[i] = GrBuildModelRect(&cell, 0, 0, materials[i]);
        }
        CpsUpdatePending();
        for (UiChModel* model : models) model->Update(0, nullptr);
        ok = models[0]->RenderCount() != 0 && ModelIsLoaded(models[0]->Model());
        if (!ok) fprintf(stderr, "UiChPortraitBench: the figures draw nothing\n");
    }
    ~UiPortraitBenchScene() {
        for (UiChModel* model : models) model->DecRef();
        for (unsigned i = 0; i < UI_PORTRAIT_BENCH_CARDS; ++i) {
            HandleCloseIfValid(cards[i]);
            HandleCloseIfValid(materials[i]);
            HandleCloseIfValid(targets[i]);
        }
        HandleCloseIfValid(backdrop);
        HandleCloseIfValid(art);
        CpsShutdown();
        ModelShutdown();
        if (context) {
            PropContextSet(nullptr);
            PropContextDestroy(context);
        }
        TimeUseSystemClock();
        ArchiveSetDefault(nullptr);
        if (archive) HandleClose(archive);
        std::error_code ignored;
        if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
    }

    // The eight cards' pictures on the screen, read back.
    void Show() {
        const MathRect screen = {-1, -1, 1, 1};
        GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        GrTransformOrthoOffCenter(GR_TRANSFORM_PROJECTION, &screen, 1);
        for (HGrModel card : cards) GrModelSetTransform(card, 0);
        gl.Clear(0xFF000000);
        gl.Draw(UI_PORTRAIT_BENCH_CARDS, cards);
        benchmark::DoNotOptimize(gl.Capture());
    }
};

void BM_UiChPortraitsEight(benchmark::State& state) {
    UiPortraitBenchScene scene;
    if (!scene.ok) {
        state.SkipWithError("the portrait scene could not be set up (no GL ES 3 context or fixture)");
        return;
    }
    TArray<HGrModel> list;
    TArray<MathVec3> points;
    for (auto _ : state) {
        for (unsigned i = 0; i < UI_PORTRAIT_BENCH_CARDS; ++i)
            UiChSelectorRenderPortrait(scene.models[i], scene.backdrop, scene.targets[i], &list, &points);
        scene.Show();
    }
    state.counters["portraits"] = UI_PORTRAIT_BENCH_CARDS;
}
BENCHMARK(BM_UiChPortraitsEight)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCH_MAIN_WITHOUT_PEERS()
