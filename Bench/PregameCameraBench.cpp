// PregameCameraBench.cpp: the pregame camera's framing step (the orbit from the spring targets, the view
// looking at the placement point, the two unprojections of the screen's bottom and top and the visible
// height between them) beside the same step with glm's lookAtLH, perspectiveLH_ZO and unProjectZO, on the
// same 64 camera settings; both must give the same visible heights.
#include "Bench/BenchRatio.h"

#include "Engine/Gr/Gr.h"
#include "Vq/Ui/Pregame/UiPregameCamera.h"

#include <benchmark/benchmark.h>
#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

constexpr unsigned PREGAME_BENCH_CAMERAS = 64;
constexpr float PREGAME_BENCH_ASPECT = 16.0f / 9.0f;
constexpr float PREGAME_BENCH_NEAR = PREGAME_CAM_FAR / 1024.0f; // where the engine's projection puts it

std::vector<UiPregameCamera> PregameBenchCameras() {
    std::vector<UiPregameCamera> cameras(PREGAME_BENCH_CAMERAS);
    for (unsigned i = 0; i < PREGAME_BENCH_CAMERAS; ++i) {
        UiPregameCamera& c = cameras[i];
        c.mode = 3;
        c.yaw.target = -3.1f + 6.2f * (float)i / PREGAME_BENCH_CAMERAS;
        c.pitch.target = -0.2f + 1.1f * (float)(i % 8) / 8;
        c.distance.target = 85.0f + 160.0f * (float)(i % 5) / 5;
        c.fov.target = i % 2 ? PREGAME_CAM_FOV : PREGAME_CAM_CLOSE_FOV;
        c.lookAtOffset.targetX = 0;
        c.lookAtOffset.targetY = 35;
    }
    return cameras;
}

// Ours: the framing's own steps after the projection is set (FrameSetProjection's work, done here directly).
float PregameBenchOurs(const UiPregameCamera& camera) {
    MathVec3 eye, lookAt;
    UiPregameCameraOrbit(camera, nullptr, true, &eye, &lookAt);
    GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
    GrTransformPerspective(GR_TRANSFORM_PROJECTION, camera.fov.target, PREGAME_CAM_FAR, PREGAME_BENCH_ASPECT,
                           GR_PERSPECTIVE_VERTICAL);
    return UiPregameCameraVisibleHeight(eye, {0, 0, 0}, lookAt.z);
}

// The peer: glm's look-at, projection and unprojection doing the same.
float PregameBenchPeer(const UiPregameCamera& camera) {
    const float p = camera.pitch.target, r = camera.distance.target, y = camera.yaw.target;
    const float ox = camera.lookAtOffset.targetX, oy = camera.lookAtOffset.targetY;
    const glm::vec3 lookAt(ox * std::sin(y), ox * std::cos(y), -oy);
    const glm::vec3 eye = lookAt + r * glm::vec3(std::cos(p) * std::sin(y), std::cos(p) * std::cos(y), -std::sin(p));
    const glm::mat4 projection =
        glm::perspectiveLH_ZO(camera.fov.target, PREGAME_BENCH_ASPECT, PREGAME_BENCH_NEAR, PREGAME_CAM_FAR);
    const glm::mat4 view = glm::lookAtLH(eye, glm::vec3(0, 0, lookAt.z), glm::vec3(0, 0, -1));
    const glm::vec4 viewport(-1, -1, 2, 2);
    const glm::vec3 a = glm::unProjectZO(glm::vec3(0, -1, 0), view, projection, viewport);
    const glm::vec3 b = glm::unProjectZO(glm::vec3(0, 1, 0), view, projection, viewport);
    // Only the vertical parts of the two unit rays are needed, on both roads.
    const float daz = (a.z - eye.z) / glm::length(a - eye), dbz = (b.z - eye.z) / glm::length(b - eye);
    const float d = std::sqrt(a.x * a.x + a.y * a.y);
    return (d * daz + a.z) - (d * dbz + b.z);
}

// Both roads must agree on every camera before either is timed.
void PregameBenchCheck(const std::vector<UiPregameCamera>& cameras) {
    static bool checked = false;
    if (checked) return;
    checked = true;
    for (const UiPregameCamera& c : cameras) {
        const float ours = PregameBenchOurs(c), peer = PregameBenchPeer(c);
        if (!(std::fabs(ours - peer) <= 1e-3f * std::fabs(peer) + 1e-3f)) {
            fprintf(stderr, "PregameCameraBench: visible heights differ: %g and %g\n", ours, peer);
            abort();
        }
    }
}

void BM_PregameFraming(benchmark::State& state) {
    const std::vector<UiPregameCamera> cameras = PregameBenchCameras();
    PregameBenchCheck(cameras);
    for (auto _ : state)
        for (const UiPregameCamera& c : cameras) benchmark::DoNotOptimize(PregameBenchOurs(c));
    state.SetItemsProcessed(state.iterations() * PREGAME_BENCH_CAMERAS);
}
BENCHMARK(BM_PregameFraming);

void BM_PregameFramingGlm(benchmark::State& state) {
    const std::vector<UiPregameCamera> cameras = PregameBenchCameras();
    PregameBenchCheck(cameras);
    for (auto _ : state)
        for (const UiPregameCamera& c : cameras) benchmark::DoNotOptimize(PregameBenchPeer(c));
    state.SetItemsProcessed(state.iterations() * PREGAME_BENCH_CAMERAS);
}
BENCHMARK(BM_PregameFramingGlm);

const BenchPair s_pregamePairs[] = {{"BM_PregameFraming", "BM_PregameFramingGlm"}};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_pregamePairs)
