// GmCamSphereBench.cpp: the camera's terrain sphere test (a sphere of radius 50 dropped from 10,000 above the
// eye onto the height grid) on a 256 x 256-cell grid of hills, beside Bullet's sphere sweep (convexSweepTest of
// a btSphereShape against a btHeightfieldTerrainShape over the same heights in a collision world). Both answer
// the eye's lifted height for the same 1,024 eyes; the set-up checks that the answers agree.
#include "Bench/BenchRatio.h"
#include "Vq/Ui/Game/GmCamLocal.h"
#include "Vq/Ui/Game/GmCamState.h"

#include <BulletCollision/CollisionDispatch/btCollisionWorld.h>
#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <btBulletCollisionCommon.h>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <random>
#include <vector>

namespace {

constexpr unsigned GM_BENCH_CELLS = 256, GM_BENCH_VERTS = GM_BENCH_CELLS + 1;
constexpr unsigned GM_BENCH_EYES = 1024;
constexpr float GM_BENCH_RADIUS = 50, GM_BENCH_DROP = 10000;

// The grid (z down, rows from the north edge as the terrain lays them out) and the eyes.
struct GmBenchData {
    MathRect rect = {-12288, -12288, -12288 + 96.0f * GM_BENCH_CELLS, -12288 + 96.0f * GM_BENCH_CELLS};
    std::vector<float> heights;
    std::vector<MathVec3> eyes;
    GmCamWorld world;

    GmBenchData() : heights(GM_BENCH_VERTS * GM_BENCH_VERTS) {
        for (unsigned j = 0; j < GM_BENCH_VERTS; ++j)
            for (unsigned i = 0; i < GM_BENCH_VERTS; ++i)
                heights[j * GM_BENCH_VERTS + i] =
                    -300.0f * std::sin(0.11f * (float)i) * std::cos(0.07f * (float)j) - 120.0f * std::sin(0.31f * (float)(i + j));
        std::mt19937 random(7);
        std::uniform_real_distribution<float> across(rect.x0 + 200, rect.x1 - 200), above(-200, 120);
        for (unsigned n = 0; n < GM_BENCH_EYES; ++n) {
            const float x = across(random), y = across(random);
            eyes.push_back({x, y, HeightNear(x, y) + above(random)});
        }
        world = GmCamRealWorld();
        world.mapRect = [](MathRect* r) { *r = Get().rect; };
        world.gridSize = [](unsigned* w, unsigned* h) { *w = *h = GM_BENCH_VERTS; };
        world.gridHeights = [](unsigned x0, unsigned y0, unsigned x1, unsigned y1, float* out) {
            for (unsigned y = y0; y < y1; ++y)
                for (unsigned x = x0; x < x1; ++x) *out++ = Get().heights[y * GM_BENCH_VERTS + x];
        };
    }
    float HeightNear(float x, float y) const {
        const unsigned i = (unsigned)((x - rect.x0) / 96), j = (unsigned)((rect.y1 - y) / 96);
        return heights[j * GM_BENCH_VERTS + i];
    }
    static GmBenchData& Get() {
        static GmBenchData s_data;
        return s_data;
    }
};

// Bullet's world over the same heights: up is +z (our -z), y mirrored so that grid rows keep their order, the
// shape centred on its bounds as Bullet lays a heightfield out.
struct GmBenchBullet {
    std::vector<float> up;
    btDefaultCollisionConfiguration config;
    btCollisionDispatcher dispatcher{&config};
    btDbvtBroadphase broadphase;
    btCollisionWorld world{&dispatcher, &broadphase, &config};
    btHeightfieldTerrainShape* terrain = nullptr;
    btCollisionObject object;
    btSphereShape sphere{GM_BENCH_RADIUS};

    GmBenchBullet() {
        const GmBenchData& d = GmBenchData::Get();
        up.resize(d.heights.size());
        float lo = INFINITY, hi = -INFINITY;
        for (size_t k = 0; k < up.size(); ++k) {
            up[k] = -d.heights[k];
            lo = std::fmin(lo, up[k]);
            hi = std::fmax(hi, up[k]);
        }
        terrain = new btHeightfieldTerrainShape(GM_BENCH_VERTS, GM_BENCH_VERTS, up.data(), 1, lo, hi, 2, PHY_FLOAT,
                                                false);
        terrain->setLocalScaling(btVector3(96, 96, 1));
        btTransform placed;
        placed.setIdentity();
        const float half = 96.0f * GM_BENCH_CELLS / 2;
        placed.setOrigin(btVector3(d.rect.x0 + half, -d.rect.y1 + half, (lo + hi) / 2));
        object.setCollisionShape(terrain);
        object.setWorldTransform(placed);
        world.addCollisionObject(&object);
        world.updateAabbs();
    }
    ~GmBenchBullet() {
        world.removeCollisionObject(&object);
        delete terrain;
    }
    // The eye's height after the same drop: z (ours) of the sphere's centre at first contact, or the eye's own.
    float Lift(const MathVec3& eye) {
        btTransform from, to;
        from.setIdentity();
        to.setIdentity();
        from.setOrigin(btVector3(eye.x, -eye.y, -(eye.z - GM_BENCH_DROP)));
        to.setOrigin(btVector3(eye.x, -eye.y, -eye.z));
        btCollisionWorld::ClosestConvexResultCallback hit(from.getOrigin(), to.getOrigin());
        world.convexSweepTest(&sphere, from, to, hit);
        if (!hit.hasHit()) return eye.z;
        return eye.z - GM_BENCH_DROP + hit.m_closestHitFraction * GM_BENCH_DROP;
    }
    static GmBenchBullet& Get() {
        static GmBenchBullet s_bullet;
        return s_bullet;
    }
};

float GmBenchOurs(const MathVec3& eye) {
    MathVec3 e = eye;
    GmCamTerrainLift(&e, GM_BENCH_RADIUS);
    return e.z;
}

// Both answers for every eye: lifted eyes must be lifted by both, to heights within a unit.
bool GmBenchAgree(unsigned* lifted) {
    GmBenchData& d = GmBenchData::Get();
    GmCamTestSetWorld(&d.world);
    unsigned differ = 0;
    *lifted = 0;
    for (const MathVec3& eye : d.eyes) {
        const float ours = GmBenchOurs(eye), peer = GmBenchBullet::Get().Lift(eye);
        *lifted += ours != eye.z;
        if (std::fabs(ours - peer) > 1.0f) {
            if (differ < 5) std::printf("eye (%g, %g, %g): ours %g, Bullet %g\n", eye.x, eye.y, eye.z, ours, peer);
            ++differ;
        }
    }
    GmCamTestSetWorld(nullptr);
    return differ == 0;
}

void BM_GmCamTerrainLift(benchmark::State& state) {
    unsigned lifted = 0;
    if (!GmBenchAgree(&lifted)) return state.SkipWithError("the sphere test and Bullet disagree");
    GmBenchData& d = GmBenchData::Get();
    GmCamTestSetWorld(&d.world);
    for (auto _ : state)
        for (const MathVec3& eye : d.eyes) benchmark::DoNotOptimize(GmBenchOurs(eye));
    GmCamTestSetWorld(nullptr);
    state.counters["lifted"] = lifted;
    state.SetItemsProcessed((int64_t)state.iterations() * GM_BENCH_EYES);
}
BENCHMARK(BM_GmCamTerrainLift);

void BM_BulletSphereSweep(benchmark::State& state) {
    GmBenchData& d = GmBenchData::Get();
    GmBenchBullet& bullet = GmBenchBullet::Get();
    for (auto _ : state)
        for (const MathVec3& eye : d.eyes) benchmark::DoNotOptimize(bullet.Lift(eye));
    state.SetItemsProcessed((int64_t)state.iterations() * GM_BENCH_EYES);
}
BENCHMARK(BM_BulletSphereSweep);

const BenchPair s_gmCamBenchPairs[] = {{"BM_GmCamTerrainLift", "BM_BulletSphereSweep"}};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_gmCamBenchPairs)
