// AvPickBench.cpp: the agent view's cursor picking and automatic target choice over 2,000 views.
// AvManagerPickAgent: 2,000 upright views (radius 20, height 100) moving across a 4,000-unit field, one pick
// a frame along the ray through one view's middle, beside Embree (libembree-dev) rebuilding a scene of the
// same cylinders every frame (a user geometry with the same ray test) and tracing the same ray; both name the
// same nearest view. AvSelectChooseAuto: the facing choice around the focus over 2,000 views standing in a
// 6,000-unit field, beside a Boost.Geometry R-tree (libboost-dev) of the same points answering the 1,250-unit
// radius query and scoring its answers the same way (in registry order); both choose the same view.
#include "Bench/BenchRatio.h"
#include "Bench/MdlBenchWorld.h"
#include "Engine/Agent/Tests/AgTestAgent.h"
#include "Engine/Agent/Tests/AgTestLoad.h"
#include "Engine/Gr/Gr.h"
#include "Tools/Pack/PackCharacter.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/AgentView/AvManager.h"
#include "Vq/AgentView/AvPick.h"
#include "Vq/AgentView/AvSelect.h"
#include "Vq/AgentView/AvUtil.h"
#include "Vq/AgentView/Tests/AvTestModules.h"

#include "Base/Rtl/Time.h"

#include <benchmark/benchmark.h>
#include <boost/geometry.hpp>
#include <boost/geometry/index/rtree.hpp>
#include <embree3/rtcore.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <random>
#include <vector>

namespace {

constexpr unsigned PICK_BENCH_VIEWS = 2000;
constexpr uint32_t PICK_BENCH_TYPE = 0x800; // passes the masks of picking and of the choice
constexpr float PICK_BENCH_RADIUS = 20, PICK_BENCH_HEIGHT = 100;
constexpr float PICK_BENCH_FIELD = 4000; // the moving views' square, around the origin
constexpr float PICK_BENCH_CHOICE_FIELD = 6000;
constexpr float PICK_BENCH_STEP = 4;           // units a frame
constexpr float PICK_BENCH_LIMIT = 5000;       // the pick's reach along the ray
constexpr float PICK_BENCH_RANGE_SQ = 1562500; // the facing choice's 1,250 units
// Every view lies between 1,450 and 4,700 units from the eye: past the cut of picking without a focus (500)
// and within its reach (5,000).
const MathVec3 PICK_BENCH_EYE = {0, -2000, -1500};

class CPickBenchView : public IAgentView::CAgent {
public:
    explicit CPickBenchView(uint32_t agent) : CAgent(agent, PICK_BENCH_TYPE) {
        m_bounds[2] = PICK_BENCH_RADIUS;
        m_bounds[3] = PICK_BENCH_HEIGHT;
    }
    unsigned Render(bool, float, TArray<HGrModel>*) override { return 0; }
};

void PickBenchFactory(uint32_t, uint32_t, uint32_t, FAgentNotify* func, void** object, float*, uint32_t*) {
    *func = [](const AgentNotification*) {};
    *object = nullptr;
}

struct PickBenchCylinder {
    float x, y, vx, vy;
};

// The agent view started on the fake map with 2,000 views of agents 1..2,000, all seen by the camera.
struct PickBenchScene {
    MdlBenchWorld world{"AvPickBench"};
    std::vector<PickBenchCylinder> cylinders;
    float groundZ = 0;
    unsigned frame = 0;

    PickBenchScene() {
        TimeSetRealTime(0x01D9000000000000ull, 0x1000);
        std::string error;
        if (!PackCharacter(700001, &error)) abort(); // with the selection's art
        AvTestModulesInstall();
        AgTestLoadWorld(PickBenchFactory);
        MapVisSetAllVisible();
        std::mt19937 random(7);
        std::uniform_real_distribution<float> place(-PICK_BENCH_FIELD / 2, PICK_BENCH_FIELD / 2),
            turn(0, 6.2831853f);
        for (uint32_t i = 0; i < PICK_BENCH_VIEWS; ++i) {
            const float angle = turn(random);
            cylinders.push_back(
                {place(random), place(random), PICK_BENCH_STEP * cosf(angle), PICK_BENCH_STEP * sinf(angle)});
            AgTestAgentCreate(AgTestAgentInit(i + 1, cylinders[i].x, cylinders[i].y), false);
        }
        AgNotifyDeliver(AgContextGet());
        AvStartup();
        for (uint32_t i = 0; i < PICK_BENCH_VIEWS; ++i) AvManagerAdd(new CPickBenchView(i + 1));
        groundZ = ManagerFindAgent(1)->m_position.z;
        Look();
        TArray<HGrModel> models;
        AvManagerCollectModels(0.016f, &models); // every view seen in this frame
    }
    ~PickBenchScene() {
        AvShutdown();
        MapUnload();
        AvTestModulesRemove();
    }
    PickBenchScene(const PickBenchScene&) = delete;
    PickBenchScene& operator=(const PickBenchScene&) = delete;

    static void Look() {
        const MathVec3 target = {0, 0, 0}, up = {0, 0, -1};
        GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, 0.8f, 10000, 1.333f, GR_PERSPECTIVE_VERTICAL);
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, &PICK_BENCH_EYE, &target, &up);
        AvSetCamera(PICK_BENCH_EYE, target);
    }
    // Every view moves a step, turning back at the field's edge; the screen point of this frame's aim (the
    // middle of one view).
    MathVec2 Step() {
        ++frame;
        for (uint32_t i = 0; i < PICK_BENCH_VIEWS; ++i) {
            PickBenchCylinder& c = cylinders[i];
            if (fabsf(c.x + c.vx) > PICK_BENCH_FIELD / 2) c.vx = -c.vx;
            if (fabsf(c.y + c.vy) > PICK_BENCH_FIELD / 2) c.vy = -c.vy;
            c.x += c.vx;
            c.y += c.vy;
            ManagerFindAgent(i + 1)->m_position = {c.x, c.y, groundZ};
        }
        const PickBenchCylinder& aim = cylinders[(frame * 7919) % PICK_BENCH_VIEWS];
        const MathVec3 middle = {aim.x, aim.y, groundZ - PICK_BENCH_HEIGHT / 2};
        float screen[2];
        GrTransformProjectPoint(screen, &middle);
        return {screen[0], screen[1]};
    }
};

PickBenchScene& PickBenchShared() {
    static PickBenchScene s_scene;
    return s_scene;
}

// ---- The peer: Embree ------------------------------------------------------------------------------------

struct EmbreeUser {
    const PickBenchCylinder* cylinders;
    float groundZ;
};

void EmbreeBounds(const RTCBoundsFunctionArguments* args) {
    const EmbreeUser* user = (const EmbreeUser*)args->geometryUserPtr;
    const PickBenchCylinder& c = user->cylinders[args->primID];
    RTCBounds* b = args->bounds_o;
    b->lower_x = c.x - PICK_BENCH_RADIUS;
    b->upper_x = c.x + PICK_BENCH_RADIUS;
    b->lower_y = c.y - PICK_BENCH_RADIUS;
    b->upper_y = c.y + PICK_BENCH_RADIUS;
    // Why so tall: the ray test (AvRayCylinderTest) reports the crossing of the side's circle even where a
    // steep ray enters through the top; the box must hold that point, or the traversal would cut the hit.
    b->lower_z = user->groundZ - PICK_BENCH_HEIGHT - PICK_BENCH_LIMIT;
    b->upper_z = user->groundZ + PICK_BENCH_LIMIT;
}

void EmbreeIntersect(const RTCIntersectFunctionNArguments* args) {
    if (!args->valid[0]) return;
    const EmbreeUser* user = (const EmbreeUser*)args->geometryUserPtr;
    const PickBenchCylinder& c = user->cylinders[args->primID];
    RTCRayHit* rayhit = (RTCRayHit*)args->rayhit;
    RTCRay& ray = rayhit->ray;
    const AvCylinder cylinder = {c.x, c.y, PICK_BENCH_RADIUS, user->groundZ - PICK_BENCH_HEIGHT,
                                 user->groundZ};
    float distance = ray.tfar;
    if (!AvRayCylinderTest(cylinder, {ray.org_x, ray.org_y, ray.org_z}, {ray.dir_x, ray.dir_y, ray.dir_z},
                           &distance) ||
        distance < ray.tnear)
        return;
    ray.tfar = distance;
    rayhit->hit.primID = args->primID;
    rayhit->hit.geomID = args->geomID;
    rayhit->hit.instID[0] = RTC_INVALID_GEOMETRY_ID;
}

struct EmbreePeer {
    RTCDevice device = rtcNewDevice("threads=1");
    EmbreeUser user = {};
    ~EmbreePeer() { rtcReleaseDevice(device); }

    // The scene built afresh over the cylinders, then the ray traced: the agent hit first, 0 for none.
    uint32_t Pick(const PickBenchScene& scene, const MathVec3& origin, const MathVec3& direction) {
        user = {scene.cylinders.data(), scene.groundZ};
        RTCScene rtc = rtcNewScene(device);
        RTCGeometry geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_USER);
        rtcSetGeometryUserPrimitiveCount(geometry, PICK_BENCH_VIEWS);
        rtcSetGeometryUserData(geometry, &user);
        rtcSetGeometryBoundsFunction(geometry, EmbreeBounds, nullptr);
        rtcSetGeometryIntersectFunction(geometry, EmbreeIntersect);
        rtcCommitGeometry(geometry);
        rtcAttachGeometry(rtc, geometry);
        rtcReleaseGeometry(geometry);
        rtcCommitScene(rtc);
        RTCIntersectContext context;
        rtcInitIntersectContext(&context);
        RTCRayHit rayhit = {};
        rayhit.ray = {origin.x,    origin.y, origin.z,         0,          direction.x, direction.y,
                      direction.z, 0,        PICK_BENCH_LIMIT, 0xFFFFFFFF, 0,           0};
        rayhit.hit.geomID = RTC_INVALID_GEOMETRY_ID;
        rtcIntersect1(rtc, &context, &rayhit);
        rtcReleaseScene(rtc);
        return rayhit.hit.geomID == RTC_INVALID_GEOMETRY_ID ? 0 : rayhit.hit.primID + 1;
    }
};

void PickBenchRay(MathVec2 screen, MathVec3* origin, MathVec3* direction) {
    MathVec3 farPoint;
    GrTransformUnproject(origin, screen.x, screen.y, 0);
    GrTransformUnproject(&farPoint, screen.x, screen.y, 1);
    MathNormalize(direction, {farPoint.x - origin->x, farPoint.y - origin->y, farPoint.z - origin->z});
}

// The same view for both over a few frames; null when they agree.
const char* PickBenchFault() {
    PickBenchScene& scene = PickBenchShared();
    EmbreePeer peer;
    for (unsigned i = 0; i < 50; ++i) {
        const MathVec2 screen = scene.Step();
        MathVec3 origin, direction;
        PickBenchRay(screen, &origin, &direction);
        IAgentView::CAgent* view = AvManagerPickAgent(PICK_BENCH_TYPE, screen);
        const uint32_t ours = view ? view->m_agentId : 0;
        if (!ours) return "no view picked";
        const uint32_t theirs = peer.Pick(scene, origin, direction);
        if (ours != theirs) return "Embree hit another view";
    }
    return nullptr;
}

void BM_AvManagerPickAgent(benchmark::State& state) {
    if (const char* fault = PickBenchFault()) return state.SkipWithError(fault);
    PickBenchScene& scene = PickBenchShared();
    for (auto _ : state) {
        const MathVec2 screen = scene.Step();
        benchmark::DoNotOptimize(AvManagerPickAgent(PICK_BENCH_TYPE, screen));
    }
    state.SetLabel("ours");
}
BENCHMARK(BM_AvManagerPickAgent)->Unit(benchmark::kMicrosecond);

void BM_EmbreeRebuildAndTrace(benchmark::State& state) {
    PickBenchScene& scene = PickBenchShared();
    EmbreePeer peer;
    for (auto _ : state) {
        const MathVec2 screen = scene.Step();
        MathVec3 origin, direction;
        PickBenchRay(screen, &origin, &direction);
        benchmark::DoNotOptimize(peer.Pick(scene, origin, direction));
    }
    state.SetLabel("peer");
}
BENCHMARK(BM_EmbreeRebuildAndTrace)->Unit(benchmark::kMicrosecond);

// ---- The choice ------------------------------------------------------------------------------------------

namespace bg = boost::geometry;
namespace bgi = boost::geometry::index;
typedef bg::model::point<float, 2, bg::cs::cartesian> ChoicePoint;
typedef bg::model::box<ChoicePoint> ChoiceBox;
typedef std::pair<ChoicePoint, uint32_t> ChoiceEntry;

// The views spread over the larger field (they stand still while the choice runs), and the R-tree of
// their points.
struct ChoiceBench {
    bgi::rtree<ChoiceEntry, bgi::quadratic<16>> tree;
    MathVec2 direction = {0.6f, 0.8f};

    ChoiceBench() {
        PickBenchScene& scene = PickBenchShared();
        std::mt19937 random(11);
        std::uniform_real_distribution<float> place(-PICK_BENCH_CHOICE_FIELD / 2,
                                                    PICK_BENCH_CHOICE_FIELD / 2);
        for (uint32_t i = 0; i < PICK_BENCH_VIEWS; ++i) {
            const float x = place(random), y = place(random);
            ManagerFindAgent(i + 1)->m_position = {x, y, scene.groundZ};
            tree.insert({ChoicePoint(x, y), i + 1});
        }
        AvManagerSetFocusPoint({0, 0, scene.groundZ});
        AvSetCamera({0, 0, -1000}, {direction.x * 1000, direction.y * 1000, -1000});
        AvSelectSetAutoOptionA(true);
    }

    // The facing choice's scoring over the radius query's answers in registry order, with no stickiness
    // (the choice's target stays the same after the first choice).
    uint32_t Choose(uint32_t autoId, float stickiness) const {
        std::vector<ChoiceEntry> found;
        const float r = sqrtf(PICK_BENCH_RANGE_SQ);
        tree.query(bgi::intersects(ChoiceBox(ChoicePoint(-r, -r), ChoicePoint(r, r))),
                   std::back_inserter(found));
        std::sort(found.begin(), found.end(),
                  [](const ChoiceEntry& a, const ChoiceEntry& b) { return a.second < b.second; });
        const float bonus = stickiness > 0 ? 1 + 0.1f * stickiness / 0.2f : 1;
        uint32_t best = 0;
        float bestScore = 0;
        for (const ChoiceEntry& e : found) {
            const float x = bg::get<0>(e.first), y = bg::get<1>(e.first);
            const float rSq = x * x + y * y;
            if (!(rSq <= PICK_BENCH_RANGE_SQ)) continue;
            const float d = sqrtf(rSq);
            const float nearness = fmaxf(0, (168 - d) / 168),
                        farness = fmaxf(0, (12499.997f - d) / 12499.997f);
            const float k = d > 0 ? (x * direction.x + y * direction.y) / d : 0;
            const float lead = (k - 0.5f) * 2;
            const float aim = k <= 0.5f ? 0 : lead * lead * lead;
            const float score =
                ((1 - (1 - nearness) * (1 - nearness)) * 0.2f + nearness + (farness - nearness) * aim) / 1.2f;
            float threshold = bestScore;
            if (e.second == autoId) threshold /= bonus;
            if (best == autoId) threshold *= bonus;
            if (threshold < score) {
                best = e.second;
                bestScore = score;
            }
        }
        return best;
    }
};

ChoiceBench& ChoiceShared() {
    static ChoiceBench s_choice;
    return s_choice;
}

void BM_AvSelectChooseAuto(benchmark::State& state) {
    ChoiceBench& choice = ChoiceShared();
    AvSelectChooseAuto(0);
    if (!AvSelectGetAuto() || AvSelectGetAuto() != choice.Choose(0, 0))
        return state.SkipWithError("the R-tree's scoring chose another view");
    for (auto _ : state) AvSelectChooseAuto(0);
    state.SetLabel("ours");
}
BENCHMARK(BM_AvSelectChooseAuto)->Unit(benchmark::kMicrosecond);

void BM_BoostRtreeChoose(benchmark::State& state) {
    ChoiceBench& choice = ChoiceShared();
    const uint32_t current = choice.Choose(0, 0);
    for (auto _ : state)
        benchmark::DoNotOptimize(choice.Choose(current, 0.2f)); // as ours, just after a change
    state.SetLabel("peer");
}
BENCHMARK(BM_BoostRtreeChoose)->Unit(benchmark::kMicrosecond);

const BenchPair s_pairs[] = {
    {"BM_AvManagerPickAgent", "BM_EmbreeRebuildAndTrace"},
    {"BM_AvSelectChooseAuto", "BM_BoostRtreeChoose"},
};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_pairs)
