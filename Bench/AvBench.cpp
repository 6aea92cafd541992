// AvBench.cpp: the agent view with 2,000 character views of agents walking in the agent engine (the map
// fake), on the recording back end. A frame of it, AvUpdate and AvPrepareRender with the models it hands over
// closed again, stands beside its target of 2 ms ("no peer": no standard component keeps views of a
// simulation's agents); the engine's own time step between frames is left out. The partition re-entry of
// those views as they move, CPartition::InsertCircle at each view's new position and radius as the manager's
// update does, replays the positions recorded from 240 of those frames beside Boost.Geometry's R*-tree
// removing and inserting the same boxes; after a replay both answer the same rectangle queries (checked
// first). For scale, the frame prints beside its own figure that of ModelAnimate over the same 2,000 models
// alone ("ours, for scale"), the model engine's share of the render pass.
#include "Bench/BenchRatio.h"
#include "Bench/BenchScale.h"
#include "Bench/MdlBenchWorld.h"
#include "Engine/Agent/Tests/AgTestAgent.h"
#include "Engine/Agent/Tests/AgTestLoad.h"
#include "Engine/Services/Partition.h"
#include "Tools/Pack/PackCharacter.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/AgentView/AvManager.h"
#include "Vq/AgentView/Tests/AvTestModules.h"

#include "Base/Rtl/Time.h"

#include <benchmark/benchmark.h>
#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdlib>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace {

// ---- The scene ----------------------------------------------------------------------------------------

constexpr uint32_t AV_BENCH_MODEL_FILE = 700001;
constexpr uint32_t AV_BENCH_CLASS = CHAR_CLASS_MONSTER_BASE + 1;

// 50 lanes of 40 agents across the map (6,144 units square): neighbouring lanes walk in opposite directions
// 110 units apart and the agents of a lane 120 apart, beyond the touch of two agents (20 + 20 + the spacing
// of 56), at the lane's own speed. Every 120 frames all of them turn back at once, so a lane keeps its
// spacing and each agent sweeps at most 240 units to and fro.
constexpr unsigned AV_BENCH_LANES = 50;
constexpr unsigned AV_BENCH_LANE_AGENTS = 40;
constexpr unsigned AV_BENCH_VIEWS = AV_BENCH_LANES * AV_BENCH_LANE_AGENTS;
constexpr float AV_BENCH_LANE_GAP = 110;
constexpr float AV_BENCH_AGENT_GAP = 120;
constexpr float AV_BENCH_GOAL_X = 3000; // never reached: only the direction counts
constexpr unsigned AV_BENCH_LEG_FRAMES = 120;
constexpr uint32_t AV_BENCH_FRAME_MS = 16;
constexpr float AV_BENCH_ELAPSED = AV_BENCH_FRAME_MS / 1000.0f;
constexpr double AV_BENCH_TARGET_MS = 2;

struct AvBenchWalker {
    float x, y;
    float moveSpeed; // of the maximum speed
    float direction; // +1 or -1 along x
};

std::vector<AvBenchWalker> AvBenchWalkers() {
    std::vector<AvBenchWalker> walkers;
    for (unsigned lane = 0; lane < AV_BENCH_LANES; ++lane) {
        const float y = ((float)lane - (AV_BENCH_LANES - 1) / 2.0f) * AV_BENCH_LANE_GAP;
        const float direction = lane % 2 ? -1.0f : 1.0f;
        for (unsigned i = 0; i < AV_BENCH_LANE_AGENTS; ++i) {
            const float x = ((float)i - (AV_BENCH_LANE_AGENTS - 1) / 2.0f) * AV_BENCH_AGENT_GAP;
            walkers.push_back({x, y, 0.4f + 0.05f * (float)(lane % 5), direction});
        }
    }
    return walkers;
}

void AvBenchFactory(uint32_t, uint32_t, uint32_t, FAgentNotify* func, void** object, float*, uint32_t*) {
    *func = [](const AgentNotification*) {};
    *object = nullptr;
}

// Agent id: index + 1.
void AvBenchCreateAgent(uint32_t agent, const AvBenchWalker& walker) {
    AgAgentInit init = AgTestAgentInit(agent, walker.x, walker.y);
    init.facing = {walker.direction, 0};
    init.moveSpeed = walker.moveSpeed;
    AgTestAgentCreate(init, false);
}

// The agent view started on the map with a character view of the fixture character for every walker; the
// camera 1,000 units above the middle, so that every view is drawn and none fades.
struct AvBenchScene {
    MdlBenchWorld world{"AvBench"};
    std::vector<AvBenchWalker> walkers = AvBenchWalkers();
    unsigned frame = 0;
    TArray<HGrModel> models;

    AvBenchScene() {
        TimeSetRealTime(0x01D9000000000000ull, 0x1000);
        std::string error;
        if (!PackCharacter(AV_BENCH_MODEL_FILE, &error)) abort();
        AvTestModulesInstall();
        g_avTestModules.classData[AV_BENCH_CLASS] = {AV_BENCH_MODEL_FILE, 0, 0, 0, 0, 0, 0, 5};
        AgTestLoadWorld(AvBenchFactory);
        MapVisSetAllVisible();
        for (uint32_t i = 0; i < AV_BENCH_VIEWS; ++i) AvBenchCreateAgent(i + 1, walkers[i]);
        AgNotifyDeliver(AgContextGet());
        AvStartup();
        AvSetCamera({0, 0, -1000}, {0, 100, 0});
        for (uint32_t i = 0; i < AV_BENCH_VIEWS; ++i) AvCharCreate(i + 1, AV_BENCH_CLASS);
        Walk();
    }
    ~AvBenchScene() {
        AvShutdown();
        MapUnload();
        AvTestModulesRemove();
    }
    AvBenchScene(const AvBenchScene&) = delete;
    AvBenchScene& operator=(const AvBenchScene&) = delete;

    void Walk() {
        for (uint32_t i = 0; i < AV_BENCH_VIEWS; ++i) {
            const AvBenchWalker& w = walkers[i];
            AgentMove(i + 1, {w.direction * AV_BENCH_GOAL_X, w.y, 0, 0}, w.moveSpeed, 0, frame);
        }
    }
    // The engine's time step before a frame, turning every walker back at the end of a leg, and what the
    // fakes recorded of the last frame dropped.
    void Step() {
        if (++frame % AV_BENCH_LEG_FRAMES == 0) {
            for (AvBenchWalker& w : walkers) w.direction = -w.direction;
            Walk();
        }
        AgentUpdate(AV_BENCH_FRAME_MS);
        MapFakeGetCalls().clear();
        MapFakeGetAltitudeQueries().clear();
        DdiRecordClearCalls();
    }
    // The agent view's frame as the game view runs it; the number of models it handed over.
    unsigned Frame() {
        AvUpdate(AV_BENCH_ELAPSED);
        unsigned before, added;
        AvPrepareRender(AV_BENCH_ELAPSED, &models, &before, &added);
        for (unsigned i = 0; i < models.Count(); ++i) HandleClose(models[i]);
        models.Trim(0);
        return added;
    }
};

AvBenchScene& AvBenchShared() {
    static AvBenchScene s_scene;
    return s_scene;
}

// One frame moves every view and draws every one; null when it does.
const char* AvBenchFrameFault(unsigned* added) {
    AvBenchScene& scene = AvBenchShared();
    std::vector<MathVec3> before;
    for (uint32_t i = 0; i < AV_BENCH_VIEWS; ++i) before.push_back(AvGetPosition(i + 1));
    scene.Step();
    *added = scene.Frame();
    if (*added < AV_BENCH_VIEWS) return "a view was not drawn";
    for (uint32_t i = 0; i < AV_BENCH_VIEWS; ++i) {
        const MathVec3 now = AvGetPosition(i + 1);
        if (now.x == before[i].x && now.y == before[i].y) return "a view did not move";
    }
    return nullptr;
}

// For scale: the model engine's share of a frame, ModelAnimate of the 2,000 views' models alone (the render
// pass calls it for every view drawn). Registered before the frame, which prints it beside its own figure.
void BM_AvModelAnimate2000(benchmark::State& state) {
    AvBenchScene& scene = AvBenchShared();
    const CBenchCpuClock clock;
    for (auto _ : state) {
        for (uint32_t i = 0; i < AV_BENCH_VIEWS; ++i)
            ModelAnimate(ManagerFindAgent(i + 1)->m_model, AV_BENCH_ELAPSED, &scene.models, 0);
        benchmark::DoNotOptimize(scene.models.Count());
        scene.models.Trim(0); // ModelAnimate takes no references
    }
    BenchScaleRecord(state, "model animate", clock.Seconds());
    state.SetLabel("ours, for scale");
}
BENCHMARK(BM_AvModelAnimate2000)->Unit(benchmark::kMillisecond);

void BM_AvFrame2000(benchmark::State& state) {
    unsigned added = 0;
    if (const char* fault = AvBenchFrameFault(&added)) return state.SkipWithError(fault);
    AvBenchScene& scene = AvBenchShared();
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        scene.Step();
        state.ResumeTiming();
        const CBenchCpuClock clock;
        benchmark::DoNotOptimize(scene.Frame());
        seconds += clock.Seconds();
    }
    state.counters["models"] = added;
    if (const double* animate = BenchScaleFigure("model animate"))
        state.counters["ms_model_animate"] = *animate * 1000;
    BenchScaleCounters(state, "ms", seconds * 1000 / (double)state.iterations(), AV_BENCH_TARGET_MS);
    state.SetLabel("no peer");
}
BENCHMARK(BM_AvFrame2000)->Unit(benchmark::kMillisecond);

// ---- The partition re-entry ---------------------------------------------------------------------------

constexpr unsigned AV_BENCH_TRACE_FRAMES = 2 * AV_BENCH_LEG_FRAMES; // to and fro: the replay loops smoothly
constexpr unsigned AV_BENCH_QUERIES = 100;
constexpr float AV_BENCH_MIN_RADIUS = 0.5f; // the manager's floor for a view without a model

// A view's circle in the partition in one frame.
struct AvBenchCircle {
    float x, y, radius;
};

// The views' circles after every one of 240 frames of the scene, and the map's rectangle.
struct AvBenchTrace {
    MathRect world = {};
    std::vector<std::vector<AvBenchCircle>> frames;
    AvBenchTrace() {
        AvBenchScene& scene = AvBenchShared();
        MapGetRect(&world);
        for (unsigned f = 0; f < AV_BENCH_TRACE_FRAMES; ++f) {
            scene.Step();
            scene.Frame();
            std::vector<AvBenchCircle> circles;
            for (uint32_t i = 0; i < AV_BENCH_VIEWS; ++i) {
                const IAgentView::CAgent* view = ManagerFindAgent(i + 1);
                circles.push_back(
                    {view->m_position.x, view->m_position.y, std::max(view->Radius(), AV_BENCH_MIN_RADIUS)});
            }
            frames.push_back(std::move(circles));
        }
    }
};

const AvBenchTrace& AvBenchTraceShared() {
    static AvBenchTrace s_trace;
    return s_trace;
}

MathRect AvBenchRectOf(const AvBenchCircle& c) {
    return {c.x - c.radius, c.y - c.radius, c.x + c.radius, c.y + c.radius};
}

// Rectangles of 1,000 units over the lanes.
std::vector<MathRect> AvBenchQueries() {
    std::mt19937 random(2027);
    std::uniform_real_distribution<float> centre(-2800, 2800);
    std::vector<MathRect> queries;
    for (unsigned i = 0; i < AV_BENCH_QUERIES; ++i) {
        const float x = centre(random), y = centre(random);
        queries.push_back({x - 500, y - 500, x + 500, y + 500});
    }
    return queries;
}

struct AvBenchObject {
    PartitionEntry entry;
    uint32_t stamp = 0; // the last query that met it
};

// Ours: a partition as the manager makes it (cells of 8 tiles over the map), each view's record re-entered
// at its circle.
struct AvBenchPartitionSide {
    CPartition partition;
    std::vector<AvBenchObject> objects{AV_BENCH_VIEWS};
    uint32_t queries = 0;
    AvBenchPartitionSide() {
        partition.m_entryOffset = offsetof(AvBenchObject, entry);
        partition.Create(AvBenchTraceShared().world, 8);
    }
    ~AvBenchPartitionSide() { PartitionClear(&partition); }
    void Enter(const std::vector<AvBenchCircle>& circles) {
        for (unsigned i = 0; i < AV_BENCH_VIEWS; ++i)
            partition.InsertCircle(&objects[i], {circles[i].x, circles[i].y}, circles[i].radius);
    }
    // The views whose box meets query, from the cells' tags, each once.
    std::vector<unsigned> Query(const MathRect& query, const std::vector<AvBenchCircle>& circles) {
        std::vector<unsigned> found;
        ++queries;
        partition.Query(partition.GetCellRect(query));
        for (unsigned c = 0; c < partition.Result().Count(); ++c) {
            const PartitionCell* cell = partition.Result()[c];
            for (const IPartition::Tag* tag = cell->tags.Head(); tag; tag = cell->tags.Next(tag)) {
                AvBenchObject* object = (AvBenchObject*)tag->object;
                if (object->stamp == queries) continue;
                object->stamp = queries;
                const unsigned index = (unsigned)(object - objects.data());
                const MathRect r = AvBenchRectOf(circles[index]);
                if (r.x0 <= query.x1 && r.x1 >= query.x0 && r.y0 <= query.y1 && r.y1 >= query.y0)
                    found.push_back(index);
            }
        }
        std::sort(found.begin(), found.end());
        return found;
    }
};

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;
typedef bg::model::point<float, 2, bg::cs::cartesian> AvBenchPoint;
typedef bg::model::box<AvBenchPoint> AvBenchBox;
typedef std::pair<AvBenchBox, unsigned> AvBenchValue;
typedef bgi::rtree<AvBenchValue, bgi::rstar<16>> AvBenchRtree;

AvBenchBox AvBenchBoxOf(const MathRect& r) {
    return AvBenchBox(AvBenchPoint(r.x0, r.y0), AvBenchPoint(r.x1, r.y1));
}

// The peer: the same boxes in the R-tree, each moved by a removal of its last box and an insertion.
struct AvBenchRtreeSide {
    AvBenchRtree tree;
    std::vector<AvBenchBox> boxes;
    explicit AvBenchRtreeSide(const std::vector<AvBenchCircle>& first) {
        for (unsigned i = 0; i < AV_BENCH_VIEWS; ++i) {
            boxes.push_back(AvBenchBoxOf(AvBenchRectOf(first[i])));
            tree.insert({boxes[i], i});
        }
    }
    void Enter(const std::vector<AvBenchCircle>& circles) {
        for (unsigned i = 0; i < AV_BENCH_VIEWS; ++i) {
            tree.remove(AvBenchValue{boxes[i], i});
            boxes[i] = AvBenchBoxOf(AvBenchRectOf(circles[i]));
            tree.insert(AvBenchValue{boxes[i], i});
        }
    }
    std::vector<unsigned> Query(const MathRect& query) {
        std::vector<AvBenchValue> result;
        tree.query(bgi::intersects(AvBenchBoxOf(query)), std::back_inserter(result));
        std::vector<unsigned> found;
        for (const AvBenchValue& v : result) found.push_back(v.second);
        std::sort(found.begin(), found.end());
        return found;
    }
};

// After the whole replay both sides answer every query with the same views, and some answers are not empty.
bool AvBenchSidesAgree() {
    const AvBenchTrace& trace = AvBenchTraceShared();
    AvBenchPartitionSide ours;
    AvBenchRtreeSide peer(trace.frames[0]);
    for (const std::vector<AvBenchCircle>& circles : trace.frames) {
        ours.Enter(circles);
        peer.Enter(circles);
    }
    size_t met = 0;
    for (const MathRect& query : AvBenchQueries()) {
        const std::vector<unsigned> found = ours.Query(query, trace.frames.back());
        if (found != peer.Query(query)) return false;
        met += found.size();
    }
    return met > 0;
}

void BM_AvPartitionReentry(benchmark::State& state) {
    if (!AvBenchSidesAgree()) return state.SkipWithError("the partition and the R-tree answer differently");
    const AvBenchTrace& trace = AvBenchTraceShared();
    AvBenchPartitionSide ours;
    unsigned f = 0;
    for (auto _ : state) {
        ours.Enter(trace.frames[f]);
        f = (f + 1) % AV_BENCH_TRACE_FRAMES;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * AV_BENCH_VIEWS);
}
BENCHMARK(BM_AvPartitionReentry)->Unit(benchmark::kMicrosecond);

void BM_RtreeReentry(benchmark::State& state) {
    const AvBenchTrace& trace = AvBenchTraceShared();
    AvBenchRtreeSide peer(trace.frames[0]);
    unsigned f = 0;
    for (auto _ : state) {
        peer.Enter(trace.frames[f]);
        f = (f + 1) % AV_BENCH_TRACE_FRAMES;
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * AV_BENCH_VIEWS);
}
BENCHMARK(BM_RtreeReentry)->Unit(benchmark::kMicrosecond);

const BenchPair s_pairs[] = {{"BM_AvPartitionReentry", "BM_RtreeReentry"}};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_pairs)
