// GmWalkBench.cpp: one time step of the walking input with forward, a strafe and a turn held (the turn ramp,
// the facing turned, the move direction, the throttle against the last destination, and the orders it gives),
// beside a plain step that does the same vector work directly: turn the facing by the rate, build the forward
// and side vectors, normalise with sqrt, and test the drift against the last destination. Both walk the same
// 256 steps from the same facing; the set-up checks that they end facing the same way. Target: 1 us a step.
#include "Bench/BenchRatio.h"
#include "Vq/Ui/Game/GmWalk.h"
#include "Vq/Ui/Game/GmWalkLocal.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr unsigned GM_BENCH_STEPS = 256;
constexpr float GM_BENCH_DT = 1.0f / 60;
constexpr float GM_BENCH_TURN = 2.0f * 3.1415927f / 3.0f;

struct GmWalkBenchWorld {
    MapPoint position = {100, 200, 0, 0};
    MathVec2 facing = {0, 1};
    unsigned orders = 0;
};
GmWalkBenchWorld s_gmWalkBench;

GmWalkCalls GmWalkBenchCalls() {
    GmWalkCalls c = {};
    c.playerAgent = [](uint32_t) { return 5u; };
    c.charFacing = [] { return s_gmWalkBench.facing; };
    c.charMovementLocked = [] { return false; };
    c.charMoveDirection = [](MathVec2 unit, float distance, int, int, bool) {
        // The character walks a little along the order each step, as the local move would.
        s_gmWalkBench.position.x += unit.x * distance * 0.001f;
        s_gmWalkBench.position.y += unit.y * distance * 0.001f;
        ++s_gmWalkBench.orders;
    };
    c.charMoveToPoint = [](const MapPoint&) {};
    c.charStop = [] {};
    c.charSetRotation = [](float) {};
    c.charFaceDirection = [](MathVec2 d) { s_gmWalkBench.facing = d; };
    c.charSendMapClick = [](const MapPoint&) {};
    c.avValidate = [](uint32_t) { return true; };
    c.agentPosition = [](MapPoint* p, uint32_t) { *p = s_gmWalkBench.position; };
    c.avDisplayOffset = [](uint32_t) { return false; };
    c.avShowTargetCursor = [](const MapPoint&) {};
    c.avSetStickDirection = [](MathVec2) {};
    c.camSetMode = [](unsigned, bool) {};
    c.camViewDirection = [] { return MathVec3{0, 1, 0.5f}; };
    c.camFreeLook = [] { return false; };
    c.camStickInput = [](MathVec2) {};
    c.camTurnStart = [] {};
    c.groundHit = [](MathVec2, MapPoint*) { return false; };
    c.startPoint = [](unsigned, MathVec2*) { return false; };
    c.keyHeld = [](uint32_t) { return false; };
    c.autorunCancelCos = [] { return 0.70710677f; };
    return c;
}

// Forward, strafe right and turn left held; the turn past its ramp (turning a second already).
void GmWalkBenchStart() {
    static const GmWalkCalls calls = GmWalkBenchCalls();
    GmWalkSetCallsForTest(&calls);
    s_gmWalkBench = GmWalkBenchWorld{};
    GmWalkShutdown();
    GmWalkSetPlayer(1);
    bool handled = false;
    for (uint32_t key : {GM_WALK_KEY_FORWARD, GM_WALK_KEY_STRAFE_RIGHT, GM_WALK_KEY_TURN_LEFT})
        GmWalkKeyDown(key, &handled);
    GmWalkUpdate(1.0f);
}

// The plain step: the same vector work with sqrt and the standard library.
struct GmWalkPlain {
    MathVec2 facing = {0, 1};
    MathVec2 position = {100, 200};
    MathVec2 last = {0, 0};
    unsigned orders = 0;

    void Step(float dt) {
        const float heading = std::atan2(facing.y, facing.x) + dt * GM_BENCH_TURN;
        facing = {std::cos(heading), std::sin(heading)};
        const MathVec2 f = facing, s = {facing.y, -facing.x};
        MathVec2 d = {2 * f.x + s.x, 2 * f.y + s.y};
        const float length = std::sqrt(d.x * d.x + d.y * d.y);
        d = {d.x / length, d.y / length};
        MathVec2 e = {last.x - position.x, last.y - position.y};
        const float el = std::sqrt(e.x * e.x + e.y * e.y);
        if (el > 0) e = {e.x / el, e.y / el};
        const float drift = (d.x - e.x) * (d.x - e.x) + (d.y - e.y) * (d.y - e.y);
        if (drift >= 0.0003f) {
            last = {position.x + d.x * 768, position.y + d.y * 768};
            position = {position.x + d.x * 0.768f, position.y + d.y * 0.768f};
            ++orders;
        }
    }
};

// Both walk the same steps from the same facing and must end facing the same way.
void GmWalkBenchCheck() {
    static bool checked = false;
    if (checked) return;
    checked = true;
    GmWalkBenchStart();
    GmWalkPlain plain;
    plain.facing = s_gmWalkBench.facing;
    for (unsigned i = 0; i < GM_BENCH_STEPS; ++i) {
        GmWalkUpdate(GM_BENCH_DT);
        plain.Step(GM_BENCH_DT);
    }
    const float dx = s_gmWalkBench.facing.x - plain.facing.x, dy = s_gmWalkBench.facing.y - plain.facing.y;
    if (dx * dx + dy * dy > 1e-6f) {
        fprintf(stderr, "GmWalkBench: the steps end facing (%g, %g) and (%g, %g)\n", s_gmWalkBench.facing.x,
                s_gmWalkBench.facing.y, plain.facing.x, plain.facing.y);
        abort();
    }
}

void BM_GmWalkUpdate(benchmark::State& state) {
    GmWalkBenchCheck();
    GmWalkBenchStart();
    for (auto _ : state) {
        GmWalkUpdate(GM_BENCH_DT);
        benchmark::DoNotOptimize(s_gmWalkBench.facing);
    }
    state.counters["orders"] = (double)s_gmWalkBench.orders;
}
BENCHMARK(BM_GmWalkUpdate);

void BM_PlainWalkStep(benchmark::State& state) {
    GmWalkBenchCheck();
    GmWalkPlain plain;
    for (auto _ : state) {
        plain.Step(GM_BENCH_DT);
        benchmark::DoNotOptimize(plain.facing);
    }
    state.counters["orders"] = (double)plain.orders;
}
BENCHMARK(BM_PlainWalkStep);

const BenchPair s_gmWalkPairs[] = {{"BM_GmWalkUpdate", "BM_PlainWalkStep"}};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_gmWalkPairs)
