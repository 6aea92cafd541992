// AgentBench.cpp: the agent engine beside standard peers doing the same work: 100,000 self-rescheduling
// timers in a world clock's queue beside std::priority_queue (the same firing order), the cell collect over
// 64 cells beside CRoaring OR-ing the same id sets (the same ids), and 2,000 agents moving among each other
// for 10 s of server messages and client time steps beside Box2D stepping the same circles on the same paths
// with a contact listener (the same positions, no touch on either side).
#include "Bench/BenchRatio.h"
#include "Engine/Agent/AgLocal.h"
#include "Engine/Agent/AgMsg.h"

#include "Base/Rtl/Prop.h"
#include "Engine/Map/Tests/MapFakeLayers.h"

#include <benchmark/benchmark.h>
#include <box2d/box2d.h>
#include <roaring/roaring.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <queue>
#include <random>
#include <vector>

namespace {

// ---- Timers -----------------------------------------------------------------------------------------

constexpr unsigned AG_BENCH_TIMERS = 100000;
constexpr uint32_t AG_BENCH_FRAME_MS = 16;

// The work of one firing, the same on both sides: the firing folded into an order-sensitive hash, and the
// timer's next delay (1 to 1,000 ms) from its own xorshift state.
struct AgBenchFiring {
    uint64_t hash = 1469598103934665603ull;
    uint64_t count = 0;
    uint32_t Fire(uint32_t id, uint32_t now, uint32_t* rng) {
        hash = (hash ^ ((uint64_t)id << 32 | now)) * 1099511628211ull;
        ++count;
        uint32_t x = *rng;
        x ^= x << 13;
        x ^= x >> 17;
        x ^= x << 5;
        *rng = x;
        return now + 1 + x % 1000;
    }
};

uint32_t AgBenchTimerSeed(unsigned index) {
    return 0x9E3779B9u * (index + 1) | 1;
}

struct AgBenchOurSide;

class AgBenchTimer final : public AgTimerObj {
public:
    void Fire() override;
    AgBenchOurSide* side = nullptr;
    uint32_t rng = 0;
};

struct AgBenchOurSide {
    AgTimerQueue queue;
    AgBenchFiring firing;
    std::unique_ptr<AgBenchTimer[]> timers{new AgBenchTimer[AG_BENCH_TIMERS]};
    AgBenchOurSide() {
        for (unsigned i = 0; i < AG_BENCH_TIMERS; ++i) {
            AgBenchTimer& timer = timers[i];
            timer.side = this;
            timer.m_order = i;
            timer.rng = AgBenchTimerSeed(i);
            queue.Schedule(&timer, firing.Fire(i, 0, &timer.rng));
        }
        firing = {};
    }
    void Frame() { queue.Advance(AG_BENCH_FRAME_MS); }
};

void AgBenchTimer::Fire() {
    side->queue.Schedule(this, side->firing.Fire(m_order, side->queue.GetTime(), &rng));
}

struct AgBenchPeerEntry {
    uint32_t target;
    uint32_t order;
};
// The same order as the world clock's: target by signed difference, then the ordering word.
struct AgBenchPeerLater {
    bool operator()(const AgBenchPeerEntry& a, const AgBenchPeerEntry& b) const {
        const int32_t diff = (int32_t)(a.target - b.target);
        return diff > 0 || (diff == 0 && a.order > b.order);
    }
};

struct AgBenchPeerSide {
    std::priority_queue<AgBenchPeerEntry, std::vector<AgBenchPeerEntry>, AgBenchPeerLater> queue;
    std::vector<uint32_t> rng;
    AgBenchFiring firing;
    uint32_t now = 0;
    AgBenchPeerSide() : rng(AG_BENCH_TIMERS) {
        for (unsigned i = 0; i < AG_BENCH_TIMERS; ++i) {
            rng[i] = AgBenchTimerSeed(i);
            queue.push({firing.Fire(i, 0, &rng[i]), i});
        }
        firing = {};
    }
    void Frame() {
        const uint32_t end = now + AG_BENCH_FRAME_MS;
        while (!queue.empty() && (int32_t)(queue.top().target - end) <= 0) {
            const AgBenchPeerEntry entry = queue.top();
            queue.pop();
            now = entry.target;
            queue.push({firing.Fire(entry.order, now, &rng[entry.order]), entry.order});
        }
        now = end;
    }
};

bool AgBenchTimersAgree() {
    AgBenchOurSide ours;
    AgBenchPeerSide peer;
    for (unsigned frame = 0; frame < 200; ++frame) {
        ours.Frame();
        peer.Frame();
    }
    return ours.firing.count && ours.firing.count == peer.firing.count && ours.firing.hash == peer.firing.hash;
}

void BM_AgTimerQueueReschedule(benchmark::State& state) {
    if (!AgBenchTimersAgree()) return state.SkipWithError("the timer queue fires in another order");
    AgBenchOurSide side;
    for (auto _ : state) side.Frame();
    state.SetItemsProcessed((int64_t)side.firing.count);
}

void BM_StdPriorityQueueReschedule(benchmark::State& state) {
    AgBenchPeerSide side;
    for (auto _ : state) side.Frame();
    state.SetItemsProcessed((int64_t)side.firing.count);
}

BENCHMARK(BM_AgTimerQueueReschedule);
BENCHMARK(BM_StdPriorityQueueReschedule);

// ---- The cell collect -------------------------------------------------------------------------------

constexpr AgCellRect AG_BENCH_CELL_DIMS = {0, 0, 8, 8};
constexpr unsigned AG_BENCH_CELL_COUNT = 64;
constexpr unsigned AG_BENCH_CELL_AGENTS = 4000;

// 4,000 agents of ids spread below the id bound, their body circles registered in an 8 x 8 cell map, and
// each cell's ids as a roaring bitmap.
struct AgBenchCells {
    AgCellMap map;
    roaring_bitmap_t* bitmaps[AG_BENCH_CELL_COUNT];
    const roaring_bitmap_t* sets[AG_BENCH_CELL_COUNT]; // the same, in the form the union takes
    AgBenchCells() {
        map.SetDims(AG_BENCH_CELL_DIMS);
        for (unsigned i = 0; i < AG_BENCH_CELL_COUNT; ++i) sets[i] = bitmaps[i] = roaring_bitmap_create();
        std::vector<uint32_t> ids(AGENT_ID_LIMIT - 1);
        for (uint32_t i = 0; i < ids.size(); ++i) ids[i] = i + 1;
        std::mt19937 random(88);
        std::shuffle(ids.begin(), ids.end(), random);
        std::uniform_real_distribution<float> position(0, 8 * AG_CELL_SIZE);
        for (unsigned i = 0; i < AG_BENCH_CELL_AGENTS; ++i) {
            AgCellRect rect = AgCellRectOfCircle({position(random), position(random), 0, 0}, 76);
            map.Clamp(&rect);
            map.Add(0, ids[i], rect);
            for (int cy = rect.y0; cy < rect.y1; ++cy)
                for (int cx = rect.x0; cx < rect.x1; ++cx) roaring_bitmap_add(bitmaps[cy * 8 + cx], ids[i]);
        }
    }
    ~AgBenchCells() {
        for (roaring_bitmap_t* bitmap : bitmaps) roaring_bitmap_free(bitmap);
    }
};

AgBenchCells& AgBenchCellsGet() {
    static AgBenchCells s_cells;
    return s_cells;
}

std::vector<uint32_t> AgBenchIdsOfWords(const TArray<uint32_t>& words) {
    std::vector<uint32_t> ids;
    for (unsigned i = 0; i < words.Count(); ++i)
        for (unsigned bit = 0; bit < 32; ++bit)
            if (words[i] >> bit & 1) ids.push_back(i * 32 + bit);
    return ids;
}

std::vector<uint32_t> AgBenchIdsOfBitmap(const roaring_bitmap_t* bitmap) {
    std::vector<uint32_t> ids(roaring_bitmap_get_cardinality(bitmap));
    roaring_bitmap_to_uint32_array(bitmap, ids.data());
    return ids;
}

bool AgBenchCellsAgree() {
    AgBenchCells& cells = AgBenchCellsGet();
    TArray<uint32_t> words;
    const std::vector<uint32_t> ours = AgBenchIdsOfWords(*cells.map.Collect(&words, 0, AG_BENCH_CELL_DIMS));
    roaring_bitmap_t* many = roaring_bitmap_or_many(AG_BENCH_CELL_COUNT, cells.sets);
    const bool agree = !ours.empty() && ours == AgBenchIdsOfBitmap(many);
    roaring_bitmap_free(many);
    return agree;
}

void BM_AgCellMapCollect(benchmark::State& state) {
    if (!AgBenchCellsAgree()) return state.SkipWithError("the cell collect and the bitmaps' union differ");
    AgBenchCells& cells = AgBenchCellsGet();
    TArray<uint32_t> result; // Why: kept between calls, as the engine keeps its scratch sets
    for (auto _ : state) benchmark::DoNotOptimize(cells.map.Collect(&result, 0, AG_BENCH_CELL_DIMS)->Ptr());
}

void BM_RoaringOrMany(benchmark::State& state) {
    AgBenchCells& cells = AgBenchCellsGet();
    for (auto _ : state) {
        roaring_bitmap_t* result = roaring_bitmap_or_many(AG_BENCH_CELL_COUNT, cells.sets);
        benchmark::DoNotOptimize(result);
        roaring_bitmap_free(result);
    }
}

BENCHMARK(BM_AgCellMapCollect);
BENCHMARK(BM_RoaringOrMany);

// ---- 2,000 agents moving among each other -------------------------------------------------------------

// 50 lanes of 40 agents across the scripted map (6,144 units square): neighbouring lanes run in opposite
// directions 110 units apart, 14 units beyond the touch of two agents of one kind (20 + 20 + the spacing of
// 56), so they pass closely without touching; each lane keeps its own speed. Every lane starts 600 units
// back from the middle and runs one straight leg, which the fastest lane (120 units a second) ends short of
// its target. Why no turns back: a reversal retraces the leg before it, and the shown world, which follows
// the server's recorded history, cannot tell the two overlapping legs apart for a quarter second, so its
// agents waver at the turn point one by one and run into their neighbours in the lane.
constexpr unsigned AG_BENCH_LANES = 50;
constexpr unsigned AG_BENCH_LANE_AGENTS = 40;
constexpr unsigned AG_BENCH_AGENTS = AG_BENCH_LANES * AG_BENCH_LANE_AGENTS;
constexpr float AG_BENCH_LANE_GAP = 110;
constexpr float AG_BENCH_AGENT_GAP = 120;
constexpr float AG_BENCH_RADIUS = 20;
constexpr float AG_BENCH_MAX_SPEED = 200;
constexpr float AG_BENCH_LANE_SHIFT = 600;
constexpr float AG_BENCH_TARGET_X = 3050;
constexpr unsigned AG_BENCH_STEPS = 600;      // 10 s at 60 steps a second
constexpr float AG_BENCH_BOX2D_SCALE = 0.01f; // Box2D metres per unit

struct AgBenchWalker {
    float x, y;
    float moveSpeed; // of the maximum speed
    float direction; // +1 or -1 along x
};

std::vector<AgBenchWalker> AgBenchWalkers() {
    std::vector<AgBenchWalker> walkers;
    for (unsigned lane = 0; lane < AG_BENCH_LANES; ++lane) {
        const float y = (lane - (AG_BENCH_LANES - 1) / 2.0f) * AG_BENCH_LANE_GAP;
        const float direction = lane % 2 ? -1.0f : 1.0f;
        for (unsigned i = 0; i < AG_BENCH_LANE_AGENTS; ++i) {
            const float x = (i - (AG_BENCH_LANE_AGENTS - 1) / 2.0f) * AG_BENCH_AGENT_GAP;
            walkers.push_back({x - direction * AG_BENCH_LANE_SHIFT, y, 0.4f + 0.05f * (lane % 5), direction});
        }
    }
    return walkers;
}

// 17, 17, 16 ms: 60 steps a second in whole milliseconds.
uint32_t AgBenchStepMs(unsigned step) {
    return step % 3 == 2 ? 16 : 17;
}

unsigned s_agBenchStops = 0; // notification 4 (blocked), or 5 naming another agent (arrived by contact)

void AgBenchListener(const AgentNotification* n) {
    if (n->code == NOTIFY_STOPPED || (n->code == NOTIFY_ARRIVED && n->otherAgent)) ++s_agBenchStops;
}

void AgBenchFactory(uint32_t, uint32_t, uint32_t, FAgentNotify* func, void**, float*, uint32_t*) {
    *func = AgBenchListener;
}

// The engine in a property context of its own over the scripted map.
struct AgBenchEngine {
    PropContext* context;
    AgBenchEngine() {
        context = PropContextCreate(PROP_FLAG_INTERACTIVE);
        PropContextSet(context);
        MapLoad(u"(null)", 0, nullptr, nullptr);
        MathRect rect;
        MapGetRect(&rect);
        AgentSetWorldRect(rect);
        AgentRegisterDef(VQ_AGENTDEF_CHAR, AgBenchFactory);
    }
    ~AgBenchEngine() {
        MapUnload();
        PropContextSet(nullptr);
        PropContextDestroy(context);
    }
};

// The server's messages in their decoded form, handed to the handlers the message layer calls.
void AgBenchCreate(uint32_t id, const AgBenchWalker& walker) {
    AgMsgAgentCreate msg = {};
    msg.msgId = AG_SRV_AGENT_CREATE;
    msg.agentId = id;
    msg.definitionKind = VQ_AGENTDEF_CHAR;
    msg.flags = AGENT_FLAG_CONTACTS;
    msg.position = {walker.x, walker.y};
    msg.facing = {walker.direction, 0};
    msg.maxSpeed = AG_BENCH_MAX_SPEED;
    msg.moveSpeed = walker.moveSpeed;
    msg.boundingRadius = AG_BENCH_RADIUS;
    msg.teamRadius = AG_BENCH_RADIUS / 2;
    msg.pointTime = AgentTimerGetTime();
    msg.targetPoint = msg.position;
    msg.segmentPoint = msg.position;
    AgMsgRecvAgentCreate(&msg, nullptr);
}

void AgBenchMove(uint32_t id, const AgBenchWalker& walker) {
    const AgMsgMoveTo msg = {AG_SRV_MOVE_TO, id, {walker.direction * AG_BENCH_TARGET_X, walker.y}, 0, 0};
    AgMsgRecvMoveTo(&msg, nullptr);
}

// Ours: the creations and moves, then per step the server's time message and the client's time step. The
// agents stay for the caller to read.
void AgBenchOursRun(const std::vector<AgBenchWalker>& walkers) {
    for (uint32_t i = 0; i < walkers.size(); ++i) AgBenchCreate(i + 1, walkers[i]);
    for (uint32_t i = 0; i < walkers.size(); ++i) AgBenchMove(i + 1, walkers[i]);
    for (unsigned step = 0; step < AG_BENCH_STEPS; ++step) {
        const uint32_t ms = AgBenchStepMs(step);
        const AgMsgTimeElapsed elapsed = {AG_SRV_TIME_ELAPSED, ms};
        AgMsgRecvTimeElapsed(&elapsed, nullptr);
        AgentUpdate(ms);
    }
}

void AgBenchOursEnd() {
    AgentClearAll(1);
    // Why: the scripted map records every query it answers; the record is not the engine's work.
    MapFakeGetCalls().clear();
}

struct AgBenchContacts : b2ContactListener {
    unsigned touches = 0;
    void BeginContact(b2Contact*) override { ++touches; }
};

// The peer: the same circles (the radius with half the spacing, so two touch where two agents of one kind
// do) as dynamic bodies in a world without gravity, given the same velocities and stepped by the same
// milliseconds, a contact listener counting touches.
struct AgBenchBox2d {
    b2World world{b2Vec2(0, 0)};
    AgBenchContacts contacts;
    std::vector<b2Body*> bodies;
    explicit AgBenchBox2d(const std::vector<AgBenchWalker>& walkers) {
        world.SetContactListener(&contacts);
        b2CircleShape shape;
        shape.m_radius = (AG_BENCH_RADIUS + AGENT_SPACING / 2) * AG_BENCH_BOX2D_SCALE;
        b2FixtureDef fixture;
        fixture.shape = &shape;
        fixture.density = 1;
        for (const AgBenchWalker& walker : walkers) {
            b2BodyDef def;
            def.type = b2_dynamicBody;
            def.position.Set(walker.x * AG_BENCH_BOX2D_SCALE, walker.y * AG_BENCH_BOX2D_SCALE);
            b2Body* body = world.CreateBody(&def);
            body->CreateFixture(&fixture);
            bodies.push_back(body);
        }
    }
    void Run(const std::vector<AgBenchWalker>& walkers) {
        for (uint32_t i = 0; i < walkers.size(); ++i) {
            const float speed = AG_BENCH_MAX_SPEED * walkers[i].moveSpeed * AG_BENCH_BOX2D_SCALE;
            bodies[i]->SetLinearVelocity(b2Vec2(walkers[i].direction * speed, 0));
        }
        for (unsigned step = 0; step < AG_BENCH_STEPS; ++step)
            world.Step((float)AgBenchStepMs(step) / 1000, 8, 3);
    }
};

AgBenchEngine& AgBenchEngineGet() {
    static AgBenchEngine s_engine;
    return s_engine;
}

// Both worlds' agents where Box2D's bodies are, and no touch on either side. World 0 within 1 unit; the shown
// world within 50: its tracks place an agent back only from 25 units off, and it moves on within the step.
const char* AgBenchWorldsDiffer() {
    AgBenchEngineGet();
    const std::vector<AgBenchWalker> walkers = AgBenchWalkers();
    AgBenchBox2d peer(walkers);
    peer.Run(walkers);
    s_agBenchStops = 0;
    AgBenchOursRun(walkers);
    const char* differ = nullptr;
    AgContext* context = AgContextGet();
    for (uint32_t i = 0; i < walkers.size() && !differ; ++i) {
        const b2Vec2 body = peer.bodies[i]->GetPosition();
        const float x = body.x / AG_BENCH_BOX2D_SCALE, y = body.y / AG_BENCH_BOX2D_SCALE;
        const bool held = i + 1 < context->world[WORLD_SYNC].agentArray.Count();
        AgAgent* sync = held ? AgWorldAgent(context, WORLD_SYNC, i + 1) : nullptr;
        if (!sync || !AgentExists(i + 1)) {
            differ = "the server messages created no agent";
            break;
        }
        const MapPoint p0 = sync->PositionAt(AgentTimerGetTime());
        float x1, y1;
        AgentGetPosition2d(&x1, &y1, i + 1);
        if (std::hypot(p0.x - x, p0.y - y) > 1) differ = "world 0 left Box2D's paths";
        if (std::hypot(x1 - x, y1 - y) > 50) differ = "the shown world left Box2D's paths";
    }
    if (!differ && (s_agBenchStops || peer.contacts.touches)) differ = "agents touched";
    AgBenchOursEnd();
    return differ;
}

void BM_AgentWorldSteps(benchmark::State& state) {
    if (const char* differ = AgBenchWorldsDiffer()) return state.SkipWithError(differ);
    const std::vector<AgBenchWalker> walkers = AgBenchWalkers();
    for (auto _ : state) {
        AgBenchOursRun(walkers);
        AgBenchOursEnd();
    }
    state.SetItemsProcessed(state.iterations() * AG_BENCH_STEPS);
}

void BM_Box2dWorldSteps(benchmark::State& state) {
    const std::vector<AgBenchWalker> walkers = AgBenchWalkers();
    for (auto _ : state) {
        AgBenchBox2d peer(walkers);
        peer.Run(walkers);
    }
    state.SetItemsProcessed(state.iterations() * AG_BENCH_STEPS);
}

BENCHMARK(BM_AgentWorldSteps)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Box2dWorldSteps)->Unit(benchmark::kMillisecond);

const BenchPair s_pairs[] = {
    {"BM_AgTimerQueueReschedule", "BM_StdPriorityQueueReschedule"},
    {"BM_AgCellMapCollect", "BM_RoaringOrMany"},
    {"BM_AgentWorldSteps", "BM_Box2dWorldSteps"},
};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_pairs)
