// GmViewMapBench.cpp: one whole frame of the game view at 1600 x 1000 over the fixture map with its HUD open
// (the demo forms place the windows; the start-up content gives them their glyphs and art): the time step,
// update, layout, prepare and render of a client's frame, timed as game-thread CPU, with the draw calls of a
// frame as a counter, on the GL ES 3 back end drawing into a pbuffer and on the recording back end. No peer:
// no standard component runs this frame; each row states its own target.
#include "Bench/BenchFrame.h"
#include "Bench/BenchRatio.h"
#include "Bench/UiBenchFolder.h"

#include "Base/Os/Win32/Input/OsInput.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/DdiRecord.h"
#include "Engine/Gr/Gles3/Tests/GlHeadless.h"
#include "Engine/Gr/GrDdi.h"
#include "Engine/Map/Map.h"
#include "Engine/Model/Model.h"
#include "Net/Peers/PeerFile.h"
#include "Platform/Window/PlatWindow.h"
#include "Tools/Pack/PackUi.h"
#include "Tools/Pack/PackZones.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Game/GmView.h"
#include "Vq/Ui/Game/Tests/GmCaptureWorld.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <functional>
#include <memory>
#include <vector>

namespace {

constexpr uint32_t GM_MAP_BENCH_WIDTH = 1600, GM_MAP_BENCH_HEIGHT = 1000;
constexpr int GM_MAP_BENCH_MONITOR_WIDTH = 1920, GM_MAP_BENCH_MONITOR_HEIGHT = 1200;
constexpr unsigned GM_MAP_BENCH_METRIC_WIDTH = 10, GM_MAP_BENCH_METRIC_HEIGHT = 11; // the device's size
constexpr uint32_t GM_MAP_BENCH_MAP = 0x6100;     // the fixture map's file id, as the game peer serves it
constexpr uint32_t GM_MAP_BENCH_VIEW_CODE = 6;    // the game view's code under the root
constexpr uint32_t GM_MAP_BENCH_HUD_CODES = 1024; // the view's HUD windows and dialogs have codes below this
constexpr unsigned GM_MAP_BENCH_HUD_SHOWN = 20;   // fewer shown windows than this is not the playing HUD
constexpr unsigned GM_MAP_BENCH_WARM_PASSES = 60; // the camera settles and the map's files are read
// Why these targets: a GL frame within 16.7 ms keeps 60 frames a second with the driver's own work on the
// game thread; without a driver the game's own work should leave at least half of that frame to it.
constexpr double GM_MAP_BENCH_GL_TARGET_MS = 16.7;
constexpr double GM_MAP_BENCH_RECORD_TARGET_MS = 8;

// The draws the recording back end was handed since its calls were last forgotten: the draw records of
// every batch (each draws once; the back end has no passes).
unsigned GmMapBenchRecordedDraws() {
    unsigned draws = 0;
    for (unsigned call = 0; call < DdiRecordCallCount(); ++call) {
        uint32_t bytes = 0;
        const uint8_t* buffer = DdiRecordGetCall(call, nullptr, &bytes);
        // Why by each record's own size: a batch's header is followed by its sub-commands.
        for (uint32_t at = 0; at + sizeof(DdiCmd) <= bytes;) {
            DdiCmd cmd;
            memcpy(&cmd, buffer + at, sizeof(cmd));
            if (cmd.bytes < sizeof(DdiCmd) || cmd.bytes > bytes - at) break;
            draws += cmd.type == DDI_CMD_BATCH_DRAW_DYNAMIC || cmd.type == DDI_CMD_BATCH_DRAW_STATIC;
            at += cmd.bytes;
        }
    }
    return draws;
}

// The shown windows under the view (its HUD and open dialogs).
unsigned GmMapBenchShownWindows(uint32_t view) {
    unsigned shown = 0;
    for (uint32_t code = 0; code < GM_MAP_BENCH_HUD_CODES; ++code) {
        const uint32_t child = FrameGetChild(view, code);
        shown += child && FrameIsVisible(child);
    }
    return shown;
}

// The scratch installation with the fixture map and the start-up content a log-in brings (the glyph files,
// the form file, the bars' art) in its default archive; false with the reason in error.
bool GmMapBenchPack(std::string* error) {
    unsigned count = 0;
    const PeerContentFile* files = PeerStartupFiles(&count);
    for (unsigned i = 0; i < count; ++i)
        PackWriteArchiveFile(nullptr, files[i].baseId,
                             std::vector<uint8_t>(files[i].data, files[i].data + files[i].bytes));
    return PackFixtureMap(nullptr, GM_MAP_BENCH_MAP, error);
}

// The world of a player in an explorable map, the view following the standing character.
GmCalls GmMapBenchCalls() {
    GmCalls calls = GmCaptureCalls();
    calls.mapKind = [] { return 1u; };
    calls.isObserver = [] { return 0u; };
    calls.playerId = [] { return 1u; };
    calls.controlledAgent = [] { return GM_CAPTURE_AGENT; };
    return calls;
}

// Why the window system's queue is drained: making and closing the GL ES 3 device leave a quit message
// there, which a frame system's first pass would take as its own and close its context's queue.
void GmMapBenchDrainWindowQueue() {
    for (unsigned i = 0; i < 256; ++i) {
        bool quit = false;
        if (!OsInputPumpOne(&quit)) break;
    }
    for (OsMsg msg = {}; OsInputReadMsg(&msg); msg = OsMsg{}) {
    }
}

// The view over the map in the frame system's window, passes timed with draws counted by draws() after each.
void GmMapBenchFrames(benchmark::State& state, HGrDevice device, const std::function<unsigned()>& draws,
                      double targetMs) {
    CBenchFrameSystem system(device);
    system.OpenWindow(GM_MAP_BENCH_WIDTH, GM_MAP_BENCH_HEIGHT);
    PropContext* const context = UiBenchPassContext();
    if (!context) return state.SkipWithError("no pass reached a frame");
    PropContext* const before = PropContextGet();
    PropContextSet(context);
    static const bool prefsReady = (PrInitialize(), true); // the view and its HUD read preferences
    benchmark::DoNotOptimize(prefsReady);
    wchar path[FILE_ID_PATH_CHARS];
    FileIdToPath(PACK_UI_FORM_FILE, path);
    const bool formsLoaded = FrameLoadFormFile(path) == 1;
    FileIdToPath(GM_MAP_BENCH_MAP, path);
    MapLoad(path, 0, nullptr, nullptr);
    const bool mapLoaded = MapIsCreated();
    // Why the tables are static: the camera and the view keep their addresses.
    static GmCamWorld camWorld;
    static GmCalls calls;
    camWorld = GmCaptureWorld();
    calls = GmMapBenchCalls();
    GmCamTestSetWorld(&camWorld);
    GmSetCallsForTest(&calls);
    const uint32_t view =
        FrameCreate(0, FRAME_STYLE_FILL_PARENT, GM_MAP_BENCH_VIEW_CODE, GmViewProc, 0, nullptr);
    PropContextSet(before);
    for (unsigned pass = 0; pass < GM_MAP_BENCH_WARM_PASSES; ++pass) UiBenchPass();
    PropContextSet(context);
    const unsigned shown = view ? GmMapBenchShownWindows(view) : 0;
    PropContextSet(before);
    DdiRecordClearCalls();

    uint64_t total = 0;
    bool blank = false;
    if (formsLoaded && mapLoaded && shown >= GM_MAP_BENCH_HUD_SHOWN) {
        UiBenchTimePasses(state, [&] {
            const unsigned frameDraws = draws();
            total += frameDraws;
            blank |= frameDraws == 0;
        });
    }

    PropContextSet(context);
    if (view) FrameDestroy(view);
    if (MapIsCreated()) MapUnload();
    ModelShutdown();
    GmSetCallsForTest(nullptr);
    GmCamTestSetWorld(nullptr);
    PropContextSet(before);
    if (!formsLoaded) return state.SkipWithError("the form file was not loaded");
    if (!mapLoaded) return state.SkipWithError("the fixture map was not loaded");
    if (shown < GM_MAP_BENCH_HUD_SHOWN) return state.SkipWithError("the HUD is not open");
    if (blank) return state.SkipWithError("a frame drew nothing");
    state.counters["draws_per_frame"] = state.iterations() ? (double)total / (double)state.iterations() : 0;
    state.counters["hud_windows"] = shown;
    state.counters["target_ms"] = targetMs;
    state.SetLabel("no peer");
}

// The GL ES 3 device of the window's size in its pbuffer; null when it cannot be made at that size.
std::unique_ptr<GlHeadless> GmMapBenchOpenGl() {
    auto gl = std::make_unique<GlHeadless>();
    if (!gl->Open(GM_MAP_BENCH_WIDTH, GM_MAP_BENCH_HEIGHT)) return nullptr;
    const HGrDevice device = gl->Device();
    if (GrDeviceGetModeMetric(device, GR_MODE_WINDOWED, GM_MAP_BENCH_METRIC_WIDTH) != GM_MAP_BENCH_WIDTH ||
        GrDeviceGetModeMetric(device, GR_MODE_WINDOWED, GM_MAP_BENCH_METRIC_HEIGHT) != GM_MAP_BENCH_HEIGHT)
        return nullptr;
    return gl;
}

void BM_GmViewMapFrameGl(benchmark::State& state) {
    CUiBenchFolder folder("GmViewMapBench", {}, false);
    std::string error;
    if (!GmMapBenchPack(&error)) return state.SkipWithError(error.c_str());
    // Why a monitor of our own: the headless display is smaller than the window, and a window is fitted
    // into its display; this one holds the window whole.
    const PlatRect monitor = {0, 0, GM_MAP_BENCH_MONITOR_WIDTH, GM_MAP_BENCH_MONITOR_HEIGHT};
    PlatWindowFakeMonitors(monitor, &monitor, &monitor, 1);
    std::unique_ptr<GlHeadless> gl = GmMapBenchOpenGl();
    GmMapBenchDrainWindowQueue();
    if (gl) {
        // Why a second handle: the frame system closes the one it is given, the headless device its own.
        const HGrDevice device = HandleCast<HGrDevice>(HandleDuplicate(gl->Device()));
        GmMapBenchFrames(
            state, device, [] { return GrPerfGetCounter(GR_COUNTER_DRAW_CALLS, 2); }, GM_MAP_BENCH_GL_TARGET_MS);
        gl.reset();
        GmMapBenchDrainWindowQueue();
    } else {
        gl.reset();
        state.SkipWithError("no GL ES 3 device of 1600 x 1000");
    }
    PlatWindowFakeMonitors({}, nullptr, nullptr, 0);
}
BENCHMARK(BM_GmViewMapFrameGl)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_GmViewMapFrameRecord(benchmark::State& state) {
    CUiBenchFolder folder("GmViewMapBench", {}, false);
    std::string error;
    if (!GmMapBenchPack(&error)) return state.SkipWithError(error.c_str());
    DdiRecordInstall();
    const HGrDevice device = GrDeviceCreate(GR_INTERFACE_RECORD, 0, nullptr);
    GrDeviceSetCurrent(device); // the models and the drawing ask the current device, as in the client
    GmMapBenchFrames(state, device, GmMapBenchRecordedDraws, GM_MAP_BENCH_RECORD_TARGET_MS);
    DdiRecordUninstall();
}
BENCHMARK(BM_GmViewMapFrameRecord)->UseManualTime()->Unit(benchmark::kMillisecond);

} // namespace

BENCH_MAIN_WITHOUT_PEERS()
