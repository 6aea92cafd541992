// CompassBench.cpp: the compass's per-frame update with 300 agents around, 100 markers on it and 8 strokes of
// 200 points drawn by other players (target 300 us), and one scroll of the world minimap by a 32-texel step,
// the exposed strip cut from chunk images into the ring texture and a new texture made of it (target 200 us).
// No peer: no standard component keeps a ring texture of block-compressed map chunks or projects a compass.
#include "Bench/BenchArtArchive.h"
#include "Bench/BenchFrame.h"
#include "Bench/BenchRatio.h"
#include "Base/Rtl/Handle.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/GrImage.h"
#include "Vq/Ui/Game/Compass/CompassCanvas.h"
#include "Vq/Ui/Game/Compass/CompassCanvasLocal.h"
#include "Vq/Ui/Game/Compass/CompassLocal.h"
#include "Vq/Ui/Game/Compass/CompassMap.h"
#include "Vq/Ui/Game/Compass/CompassMarker.h"
#include "Vq/Ui/Game/Compass/CompassModel.h"
#include "Vq/Ui/Game/Compass/CompassTarget.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <limits>
#include <vector>

namespace {

// Drives the compass parts without a game behind them: two tables of stub calls answer from a
// small made-up world that the running benchmark owns. Each benchmark points the shared world
// pointer at its own world, installs the tables, builds the parts, warms them up outside the timed
// loop and then times one update per iteration. Afterwards it checks that the expected work took
// place, and the parts are destroyed before the tables are taken away.
constexpr unsigned CB_AGENTS = 300, CB_MARKERS = 100, CB_STROKES = 8, CB_STROKE_POINTS = 200;
// This is also the id of the first entry in the agents list; the canvas position stub answers with
// the focus point for it and does not look at that entry.
constexpr uint32_t CB_FOCUS = 1;

struct CbWorld {
    std::vector<MathVec2> agents; // agent id = index + 1
    std::vector<CharCliMarker> markers; // marker id = index + 1
    MathVec2 focus = {10000, 10000};
    ConstMissionClientData mission = {};
    ConstWorldData world = {};
    // The leading c is what CbLoadImage goes by to tell a chunk image from other art.
    wchar chunkName[4] = {u'c', u'k', 0, 0};
};
// The stubs are lambdas without captures, so they reach the world through this pointer. It must be
// set before anything calls them.
CbWorld* s_cb;

unsigned CbLoadImage(const wchar* path, void*** bits, unsigned* format, Coord2u* dims, unsigned* levels) {
    const bool chunk = path[0] == u'c';
    const Coord2u size = chunk ? Coord2u{COMPASS_MAP_CHUNK, COMPASS_MAP_CHUNK} : Coord2u{64, 64};
    *dims = size;
    *levels = 1;
    *format = GR_FORMAT_DXT1;
    *bits = GrImageAlloc(GR_FORMAT_DXT1, size, 1, nullptr);
    // DXT1 stores 4 bits per texel, hence half a byte each: a 64 by 64 image fills 2048 bytes.
    memset((*bits)[0], chunk ? 0x5A : 0x33, (size_t)size.x * size.y / 2);
    return 1;
}

CompassCalls CbCalls() {
    // Starts from an empty table, so an entry not assigned below stays null. The canvas table
    // instead starts from its defaults.
    CompassCalls c = {};
    c.focusAgent = [] { return CB_FOCUS; };
    c.agentValid = [](uint32_t) { return true; };
    c.agentPosition = [](uint32_t) { return s_cb->focus; };
    c.activeMarker = [] { return 0u; };
    c.viewDirection = [] { return MathVec3{0.6f, 0.8f, -0.3f}; };
    c.prefFlag = [](uint32_t) { return 0u; };
    c.isObserver = [] { return 0u; };
    c.mapKind = [] { return 1u; };
    c.mission = [] { return 5u; };
    c.world = [] { return 2u; };
    c.mapLoaded = [] { return true; };
    c.mapRect = [](MathRect* rect) { *rect = {0, 0, 40000, 40000}; };
    c.getMarker = [](uint32_t id, CharCliMarker* out) {
        // Ids start at 1. Zero or an id past the end clears the output and reports failure.
        if (!id || id > s_cb->markers.size()) return *out = {}, 0u;
        *out = s_cb->markers[id - 1];
        return 1u;
    };
    c.enumMarkers = [](unsigned* iterator, CharCliMarker* out) {
        // The iterator is a plain index that the caller starts and this stub advances; at the end
        // it returns 0 and leaves the output untouched.
        if (*iterator >= s_cb->markers.size()) return 0u;
        *out = s_cb->markers[(*iterator)++];
        return 1u;
    };
    c.mapDims = [] {
        // Static, because the caller gets a pointer that must outlive the call.
        static const uint32_t none[2] = {0, 0};
        return none;
    };
    c.mapBits = [] {
        static const TArray<uint32_t> none;
        return &none;
    };
    c.partyFlag = [] { return MathVec2{std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()}; };
    c.heroFlag = [](unsigned, MathVec2*) { return false; };
    c.heroCount = [] { return 0u; };
    c.partyLeader = [] { return false; };
    c.partyNpcCount = [] { return 0u; };
    c.partyOwnedCount = [] { return 0u; };
    c.missionData = [](uint32_t) { return (const ConstMissionClientData*)&s_cb->mission; };
    c.worldData = [](uint32_t) { return (const ConstWorldData*)&s_cb->world; };
    // All cells share one file name, so each chunk has the same picture.
    c.chunkFile = [](uint32_t, ConstWorldCell) { return (const wchar*)s_cb->chunkName; };
    c.loadImage = CbLoadImage;
    c.mapRevealed = [] { return false; };
    c.tintTexture = [](HGrTexture, uint32_t) {};
    return c;
}

CompassCanvasCalls CbCanvasCalls() {
    CompassCanvasCalls c = CompassCanvasDefaultCalls();
    c.timeMs = [] { return 100000u; }; // a still clock: the strokes stay as they are
    c.avValidate = [](uint32_t) { return true; };
    c.avPosition = [](uint32_t agent) { return agent == CB_FOCUS ? s_cb->focus : s_cb->agents[agent - 1]; };
    // Copies the entry assigned just above, so it has to come after it.
    c.agentPosition = c.avPosition;
    c.avFocusAgent = [] { return CB_FOCUS; };
    c.avSelectTarget = [] { return 7u; };
    c.avEnumAgents = [](uint32_t mask, TArray<uint32_t>* out) {
        // Agents are spread over 24 mask bits by index, so a mask with a single one of these bits
        // yields 12 or 13 of the 300. The ids handed out are index plus 1.
        for (uint32_t i = 0; i < s_cb->agents.size(); ++i)
            if ((1u << (i % 24)) & mask) out->Add(i + 1);
    };
    c.avAgentColor = [](uint32_t) { return 0xFF40A040u; };
    c.avSetFlagGhost = [](unsigned, const MapPoint&) {};
    c.avClearFlagGhost = [](unsigned) {};
    c.isObserver = [] { return false; };
    c.mapKind = [] { return 1u; };
    c.compassLocked = [] { return false; };
    c.sendDraw = [](uint32_t, unsigned, const uint32_t*) {};
    c.heroAgent = [](unsigned, MapPoint*) { return 0u; };
    c.partyFlag = [] {
        const float inf = std::numeric_limits<float>::infinity();
        return MapPoint{inf, inf, 0, 0};
    };
    c.activeQuest = [](uint32_t*, MathVec2*) { return false; };
    c.uiPlaySound = [](uint32_t) {};
    c.playSound = [](uint32_t) { return (void*)nullptr; };
    c.closeSound = [](void*) {};
    return c;
}

void BM_CompassUpdate(benchmark::State& state) {
    CBenchFrameSystem system;
    CBenchArtArchive art("CompassBench"); // the art files absent, as before their download
    CbWorld world;
    s_cb = &world;
    world.mission.rect2 = {0, 0, 420, 420};
    world.world.chunkCX = world.world.chunkCY = 4;
    uint32_t seed = 12345;
    // A fixed seed repeats the same layout in each run. The shift drops the low bits, which have
    // short cycles in a generator of this kind.
    const auto next = [&seed] { return (seed = seed * 1103515245u + 12345u) >> 8; };
    for (unsigned i = 0; i < CB_AGENTS; ++i)
        world.agents.push_back({10000 + (float)(next() % 10000) - 5000, 10000 + (float)(next() % 10000) - 5000});
    for (uint32_t i = 0; i < CB_MARKERS; ++i)
        world.markers.push_back({i + 1, {10000 + (float)(next() % 12000) - 6000, 10000 + (float)(next() % 12000) - 6000, 0, 0},
                                 0, COMPASS_MARKER_FLAG_COMPASS | COMPASS_MARKER_FLAG_ALWAYS, 900 + i % 7, nullptr});
    const CompassCalls calls = CbCalls();
    const CompassCanvasCalls canvasCalls = CbCanvasCalls();
    // Both tables are locals passed by address, so they are installed before the parts are built
    // and removed before this function returns.
    CompassSetCallsForTest(&calls);
    CompassCanvasSetCallsForTest(&canvasCalls);
    const MathRect rect = CompassRectFromSize(200, 220);
    CompassObject compass;
    compass.frame = FrameCreate(0, 0, 14, nullptr, 0, nullptr);
    compass.rect = rect;
    // The canvas is given this same image list, so the list is closed only after the canvas is
    // deleted.
    compass.flagIconImages = FrameImageListCreateEmpty(17, 7, 0x12, {32, 32});
    compass.markers = new CompassMarker(rect);
    compass.rose = new CompassModel(rect);
    compass.minimap = new CompassMap(rect);
    compass.targets = new CompassTarget(compass.frame, rect, CompassQuestEffectProc);
    compass.canvas = new CompassCanvas(compass.frame, rect, compass.flagIconImages);
    // Eight strokes of other players, 200 knots each in messages of 16.
    const uint32_t strokes = (uint32_t)state.range(0);
    for (uint32_t s = 0; s < strokes; ++s) {
        std::vector<int32_t> knots;
        for (unsigned k = 0; k < CB_STROKE_POINTS; ++k) {
            // Coordinates are divided by 96 and truncated: x starts at 6000 / 96, which is 62, and
            // since a step is only 40, neighbouring knots can share an x. The y value zigzags with
            // a period of five knots.
            knots.push_back((int32_t)((10000 + 40.0f * k - 4000) / 96));
            knots.push_back((int32_t)((10000 + 500.0f * s - 2000 + 300 * (k % 5)) / 96));
        }
        // 200 knots make 13 messages, the last with 8 knots. The data offset is doubled because
        // each knot is an x and y pair. Senders start at id 2, so none of them is the focus agent.
        for (unsigned k = 0; k < CB_STROKE_POINTS; k += 16)
            compass.canvas->AddRemoteKnots(s + 2, 1, std::min(16u, CB_STROKE_POINTS - k), knots.data() + 2 * k);
    }
    // One update before the loop keeps first-time work out of the timing.
    CompassUpdate(&compass, 0.016f);
    for (auto _ : state) CompassUpdate(&compass, 0.016f);
    // If the strokes had expired or been dropped, the loop would have timed less work than its
    // name promises.
    if (compass.canvas->StrokeCount() != strokes) state.SkipWithError("the strokes did not stay");
    if (compass.markers->QuadCount(0) != 16) state.SkipWithError("the markers were not drawn");
    // The counters are read here because the objects behind them are deleted next.
    state.counters["dots"] = compass.targets->DotCount();
    state.counters["stroke_points"] = compass.canvas->FramePointCount();
    // The parts go in reverse order of creation. The canvas and the targets were given the frame,
    // so they are deleted before it is destroyed.
    delete compass.canvas;
    delete compass.targets;
    delete compass.minimap;
    delete compass.rose;
    delete compass.markers;
    HandleClose(compass.flagIconImages);
    FrameDestroy(compass.frame);
    CompassCanvasSetCallsForTest(nullptr);
    CompassSetCallsForTest(nullptr);
    state.counters["target_us"] = 300;
}
// Arg: the strokes drawn (8, as the target asks; 0 shows the share of the rest).
BENCHMARK(BM_CompassUpdate)->Arg(CB_STROKES)->Arg(0)->Unit(benchmark::kMicrosecond);

// One scroll by a 32-texel step each iteration (to and fro between two windows): the strip cut from two
// chunk images in the cache and a new texture made for the disc.
void BM_CompassMinimapScroll(benchmark::State& state) {
    CBenchFrameSystem system;
    CBenchArtArchive art("CompassBench");
    CbWorld world;
    s_cb = &world;
    world.mission.rect2 = {0, 0, 420, 420};
    world.world.chunkCX = world.world.chunkCY = 4;
    const CompassCalls calls = CbCalls();
    CompassSetCallsForTest(&calls);
    {
        // The inner block destroys the map while the stub calls are still installed.
        CompassMap map(CompassRectFromSize(200, 220));
        const MathVec2 a = {20000, 20000}, b = {20000 + 32 * COMPASS_MAP_TEXEL, 20000};
        // Both windows are visited before timing, so the loop does not pay for the first visit.
        // The map is left at b, which is why atA starts false: the first timed update goes to a,
        // the next to b, and each iteration really moves.
        map.Update(a, {0, 1});
        map.Update(b, {0, 1});
        bool atA = false;
        for (auto _ : state) {
            map.Update(atA ? b : a, {0, 1});
            atA = !atA;
        }
        // An update that found nothing to scroll would make no texture and look too fast, so at
        // least one texture per iteration is required.
        if ((int64_t)map.TexturesMade() < (int64_t)state.iterations()) state.SkipWithError("a scroll made no texture");
    }
    CompassSetCallsForTest(nullptr);
    state.counters["target_us"] = 200;
}
BENCHMARK(BM_CompassMinimapScroll)->Unit(benchmark::kMicrosecond);

} // namespace

BENCH_MAIN_WITHOUT_PEERS()
