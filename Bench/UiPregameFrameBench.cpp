// UiPregameFrameBench.cpp: one pregame frame's game-thread work on the recording back end: eight character
// models dressed on the composite fixture standing in the third chapter's set (placeholder content, with its
// water reflection pass), each frame the pending composites, the model clock, the eight models updated into
// the render list and lit, the set rendered from an orbiting eye with the focused character, and the frame's
// commands flushed to the back end. The target: at most 2.5 ms a frame. No peer does this work.
#include "Bench/BenchRatio.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Prop.h"
#include "Base/Rtl/Time.h"
#include "Engine/Gr/DdiRecord.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Model/MdlTexture.h"
#include "Engine/Model/Model.h"
#include "Tools/Pack/Pack.h"
#include "Tools/Pack/PackComposite.h"
#include "Tools/Pack/PackCompositeModels.h"
#include "Tools/Pack/PackPregame.h"
#include "Vq/Composite/CpsApi.h"
#include "Vq/Composite/Tests/CpsFixtureColours.h"
#include "Vq/Ui/Char/UiChModel.h"
#include "Vq/Ui/Pregame/PreEnvironment.h"
#include "Vq/Ui/Pregame/PreEnvironmentLocal.h"
#include "Vq/Ui/Pregame/UiPregameSlots.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

namespace {

constexpr unsigned UI_FRAME_BENCH_CHARACTERS = 8;
constexpr uint32_t UI_FRAME_BENCH_CHAPTER_3 = 2; // "PregameScene" value of the third chapter
constexpr float UI_FRAME_BENCH_SECONDS = 1.0f / 60;
constexpr unsigned UI_FRAME_BENCH_MODE = 2; // windowed

struct UiFrameBenchScene {
    HGrDevice device = nullptr;
    HArchive archive = nullptr;
    PropContext* context = nullptr;
    std::string folder;
    PreEnvironment* set = nullptr;
    std::vector<UiChModel*> models;
    TArray<HGrModel> list;
    bool ok = false;

    UiFrameBenchScene() {
        DdiRecordInstall();
        device = GrDeviceCreate(GR_INTERFACE_RECORD, 0, nullptr);
        char name[] = "/tmp/UiPregameFrameBench.XXXXXX";
        if (!device || !mkdtemp(name)) return;
        GrDeviceSetCurrent(device);
        // A window of 1024 x 768 as the pregame shows in.
        GrDeviceSetMetric(device, UI_FRAME_BENCH_MODE, 10, 1024);
        GrDeviceSetMetric(device, UI_FRAME_BENCH_MODE, 11, 768);
        GrDeviceSetMode(device, UI_FRAME_BENCH_MODE);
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
        std::string error;
        if (!CpsFixtureColours() || !PackCpsFixture(nullptr, &error) || !PackCpsModels(nullptr, &error)) {
            fprintf(stderr, "UiPregameFrameBench: %s\n", error.c_str());
            return;
        }
        PackWriteArchiveFile(nullptr, CPS_DATA_FILE_ID, PackCpsFixtureDataFile());
        PackPregameWriteModels(nullptr, {});
        if (!CpsStartup()) return;
        set = PreEnvironmentCreate(UI_FRAME_BENCH_CHAPTER_3);
        ModelSetTexMode(set->GetTexMode());
        set->Load();
        set->Activate();
        for (unsigned i = 0; i < UI_FRAME_BENCH_CHARACTERS; ++i) {
            UiChModel* model = new UiChModel();
            model->IncRef();
            UiPregameSlotPlace(model, set);
            model->SetAppearance((uint32_t)PACK_CPS_PROFESSIONS[i & 1] << 20 | (i & 2) >> 1);
            model->SetItem(PACK_CPS_ID_ITEM_MASKED, 5 + i, 3);
            models.push_back(model);
        }
        CpsUpdatePending();
        set->SetFocus(models[0]);
        ok = ModelIsLoaded(models[0]->Model()) != 0;
        if (!ok) fprintf(stderr, "UiPregameFrameBench: the figures are not built\n");
    }
    ~UiFrameBenchScene() {
        if (set) set->Release();
        for (UiChModel* model : models) model->DecRef();
        CpsShutdown();
        ModelShutdown();
        if (context) {
            PropContextSet(nullptr);
            PropContextDestroy(context);
        }
        TimeUseSystemClock();
        ArchiveSetDefault(nullptr);
        if (archive) HandleClose(archive);
        if (device) HandleClose(device);
        DdiRecordUninstall();
        std::error_code ignored;
        if (!folder.empty()) std::filesystem::remove_all(folder, ignored);
    }

    void Frame(unsigned frame) {
        UiPregameSlotsUpdate(UI_FRAME_BENCH_SECONDS, (unsigned)models.size(), models.data(), set->GetLightZone(),
                             &list);
        MathVec3 spot = {0, 0, 0};
        set->GetPlacement(&spot, nullptr);
        const float yaw = 0.01f * (float)frame;
        const MathVec3 at = {spot.x, spot.y, spot.z - 35};
        const MathVec3 eye = {at.x + 100 * std::sin(yaw), at.y + 100 * std::cos(yaw), at.z - 2};
        const MathVec3 up = {0, 0, -1};
        GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.3089970f, 48000, 4.0f / 3, 0);
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &at, &up);
        set->Render(UI_FRAME_BENCH_SECONDS, eye, at);
        GrDeviceFlush(device);
    }
};

void BM_UiPregameFrameChapter3(benchmark::State& state) {
    UiFrameBenchScene scene;
    if (!scene.ok) {
        state.SkipWithError("the pregame scene could not be set up");
        return;
    }
    unsigned frame = 0;
    for (unsigned i = 0; i < 10; ++i) scene.Frame(frame++); // the first frames build what waits
    DdiRecordClearCalls();
    scene.Frame(frame++);
    // Why the check: a frame that reaches the back end with no draws measures nothing.
    const unsigned buffers = DdiRecordCallCount(), parts = scene.models[0]->RenderCount();
    if (!buffers || !parts) {
        state.SkipWithError("the frame reached the back end without the characters");
        return;
    }
    unsigned bytes = 0;
    for (unsigned i = 0; i < buffers; ++i) {
        uint32_t size = 0;
        DdiRecordGetCall(i, nullptr, &size);
        bytes += size;
    }
    state.counters["bytes"] = bytes;
    state.counters["buffers"] = buffers;
    state.counters["drawn"] = static_cast<PreChapter*>(scene.set)->LastDrawList().Count();
    state.counters["parts"] = parts;
    for (auto _ : state) {
        scene.Frame(frame++);
        state.PauseTiming();
        DdiRecordClearCalls(); // the recorder keeps every buffer; a real back end would have drawn them
        state.ResumeTiming();
    }
    state.counters["characters"] = UI_FRAME_BENCH_CHARACTERS;
}
BENCHMARK(BM_UiPregameFrameChapter3)->Unit(benchmark::kMillisecond);

} // namespace

BENCH_MAIN_WITHOUT_PEERS()
