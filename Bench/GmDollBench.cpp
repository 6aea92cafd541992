// GmDollBench.cpp: one frame of the doll control on the recording back end, as the toolkit asks a 3D frame
// to draw: the camera springs and view framing, the two lights, the scrolling background rebuilt and drawn
// in its own pass, the model's draw and the end of the sub-frame (no peer: no standard component draws a frame of the toolkit; target
// 0.3 ms game-thread). The model engine's animation is scripted: a one-triangle model stands for the doll.
#include "Bench/BenchArtArchive.h"
#include "Bench/BenchFrame.h"
#include "Bench/BenchRatio.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Gr/DdiRecord.h"
#include "Engine/Gr/GrFvf.h"
#include "Vq/Ui/Game/GmDoll.h"
#include "Vq/Ui/Game/GmDollLocal.h"

#include <benchmark/benchmark.h>

namespace {

constexpr PackFlatArtDesc GM_DOLL_BENCH_ART[] = {{122669, 64, 64, 0, 0}, {122670, 64, 64, 0, 0}};

HGrModel s_gmDollBenchPart;
unsigned s_gmDollBenchDraws;
uintptr_t s_gmDollBenchHandle = 0x1000;

GmDollCalls GmDollBenchCalls() {
    GmDollCalls c = GmDollDefaultCalls();
    c.createPlayer = [](uint32_t, uint32_t, uint32_t, HModel* model) {
        *model = (HModel)(s_gmDollBenchHandle += 0x10);
        return (HComposite)(s_gmDollBenchHandle += 0x10);
    };
    c.setAppearance = [](HComposite, uint32_t) { return true; };
    c.hideBasic = [](HComposite, uint32_t) {};
    c.duplicate = [](HComposite) { return (HComposite)(s_gmDollBenchHandle += 0x10); };
    c.closeComposite = [](HComposite) {};
    c.compositeModel = [](HComposite) { return (HModel)(s_gmDollBenchHandle += 0x10); };
    c.applySlot = [](HComposite, HModel, const uint32_t*, const uint32_t*, unsigned, uint32_t) {};
    c.itemValidate = [](uint32_t item) { return item; };
    c.applyDyes = [](HComposite, const GmDollDyeRecord*, const void*) {};
    c.setItem = [](HComposite, uint32_t, uint32_t, uint32_t) {};
    c.closeModel = [](HModel) {};
    c.modelReady = [](HModel) { return true; };
    c.animate = [](HModel, float, uint32_t, TArray<HGrModel>* batch) { batch->Add(s_gmDollBenchPart); };
    c.modelCamera = [](HModel, MathVec3* position, float* size) {
        *position = {0, 0, -50};
        *size = 10;
        return false;
    };
    c.actionPoint = [](HModel, uint32_t, MathVec3* position, MathVec3* direction) {
        *position = {0, 0, -60};
        *direction = {0, 1, 0};
    };
    c.modelScale = [](HModel) { return 1.0f; };
    c.modelHeight = [](HModel) { return 80.0f; };
    c.setScale = [](HModel, float) {};
    c.setAlpha = [](HModel, uint32_t) {};
    c.texMode = [] { return 0u; };
    c.drawModels = [](unsigned count, const HGrModel* models) {
        ++s_gmDollBenchDraws;
        GrDeviceDrawModels(nullptr, count, models, 0);
    };
    return c;
}

// A doll with the background in its own pass and a view preset, turning as a drag would turn it.
void BM_GmDollFrame(benchmark::State& state) {
    DdiRecordInstall();
    const HGrDevice device = GrDeviceCreate(GR_INTERFACE_RECORD, 0, nullptr);
    if (!device) return state.SkipWithError("no device on the recording back end");
    CBenchFrameSystem system(device);
    // The doll draws through the current device, as the frame cache's 3D pass has it.
    GrDeviceSetCurrent(device);
    CBenchArtArchive art("GmDollBench", GM_DOLL_BENCH_ART);
    if (!art.Error().empty()) return state.SkipWithError(art.Error().c_str());
    const GmDollCalls calls = GmDollBenchCalls();
    GmDollSetCallsForTest(&calls);
    const float vertices[9] = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    const uint16_t indices[3] = {0, 1, 2};
    HGrGeoset geoset = GrGeosetCreate(3, GR_FVF_POSITION, vertices, 3, indices, 0);
    const uint32_t white = 0xFFFFFFFF;
    HGrMaterial material = GrMaterialCreateColor(&white);
    s_gmDollBenchPart = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    HandleClose(geoset);
    HandleClose(material);

    const uint32_t doll =
        FrameCreate(0, DOLL_STYLE_BACKGROUND | DOLL_STYLE_BACKGROUND_PASS, 3, GmDollProc, 0, nullptr);
    const uint32_t appearance = 0x1234;
    FrameSendMsg(doll, DOLL_MSG_APPEARANCE, (uintptr_t)&appearance, nullptr);
    const GmDollMouse mouse = {1, 0, 2};
    FrameSendMsg(doll, DOLL_MSG_MOUSE, (uintptr_t)&mouse, nullptr);
    const GmDollBackgroundColour colour = {{40, 60, 80, 255}, 0};
    FrameSendMsg(doll, DOLL_MSG_BACKGROUND, (uintptr_t)&colour, nullptr);
    const FrameMsgRender3D render = {0.016f, {0, 0, 1, 1}};
    FrameMsgMouse drag = {};
    drag.x = 3;
    s_gmDollBenchDraws = 0;
    unsigned frames = 0;
    for (auto _ : state) {
        FrameMsgSend(FrameArg(doll), FRAME_MSG_MOUSE_RELATIVE, (uintptr_t)&drag, nullptr);
        FrameMsgSend(FrameArg(doll), FRAME_MSG_RENDER_3D, (uintptr_t)&render, nullptr);
        // The sub-frame ends as the game loop ends it, before the models are drawn again.
        GrDeviceFlush(device);
        if (++frames % 64 == 0) {
            state.PauseTiming();
            DdiRecordClearCalls(); // the recording back end keeps every buffer it receives
            state.ResumeTiming();
        }
    }
    if (s_gmDollBenchDraws != 2 * frames) state.SkipWithError("each frame draws the background, then the model");
    GmDollInfo info;
    if (!GmDollGetInfo(doll, &info) || !(info.yaw < 1.5707964f)) state.SkipWithError("the drags did not turn it");
    FrameDestroy(doll);
    HandleClose(s_gmDollBenchPart);
    GmDollSetCallsForTest(nullptr);
    state.counters["target_us"] = 300;
}
BENCHMARK(BM_GmDollFrame);

} // namespace

BENCH_MAIN_WITHOUT_PEERS()
