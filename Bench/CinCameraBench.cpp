// CinCameraBench.cpp: the cut-scene camera over a whole scene of 32 angle, 16 field-of-view and 21 look-at
// events (blends, eases in and out, turns either way), 640 frames of 50 ms each: the script's tracks updated
// and the camera handed out every frame, beside a plain glm implementation of the same orbit (the same
// segment walk, easing, turn choice, clamps and orbit position) over the same events. Both cameras are
// compared frame by frame before the timing. Each run of either starts from the parsed statements: ours
// plays the scene into its tracks, the peer fills its key arrays.
#include "Bench/BenchRatio.h"
#include "Vq/Cinematic/Cli/CiCliLocal.h"
#include "Vq/Cinematic/Cli/Tests/CiCliScriptWriter.h"
#include "Vq/UiMsg/UiMsg.h"

#include <glm/glm.hpp>
#include <glm/gtc/constants.hpp>

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

namespace {

// Writes a synthetic scene, parses it once and runs it through two cameras that fill the same kind
// of output, four floats a frame. The peer reads its keys from the parsed statements, so both
// start from identical numbers, and its start pose must equal the one the broadcast stub reports.
// The script object, the key arrays and the replaced call table live in one shared static object.
// Each benchmark first runs both cameras and skips itself if they disagree, so a timing is
// reported only for matching results.
constexpr unsigned CIN_BENCH_ANGLES = 32;
constexpr unsigned CIN_BENCH_FOVS = 16;
constexpr unsigned CIN_BENCH_LOOKS = 21;
constexpr unsigned CIN_BENCH_FRAMES = 640;
constexpr float CIN_BENCH_FRAME = 0.05f;

void CinBenchBroadcast(uint32_t msgId, uintptr_t param) {
    // Only the camera query is answered, by writing through the pointers it carries. The pose must
    // stay equal to the dx, dy, dz and zero look-at point in GlmOrbitFill, or the two cameras
    // start from different places.
    if (msgId != UI_MSG_CAMERA_QUERY) return;
    const auto* query = (const CinematicUiCameraQuery*)param;
    const float position[3] = {400, 300, -200}, lookAt[3] = {0, 0, 0};
    memcpy(query->position, position, sizeof(position));
    memcpy(query->lookAt, lookAt, sizeof(lookAt));
    *query->fov = 1.0f;
}

// The scene (0): statements in time order per track; every flag byte blends.
std::string CinBenchScript() {
    CCiScriptWriter w(false);
    // Tokens 1 to 4 are defined here because the look-at statements below refer to them as 1 + k %
    // 4.
    for (unsigned k = 0; k < 4; ++k) w.Position((uint8_t)(k + 1), 100 * (int)k, -50 * (int)k, 10 * (int)k);
    static const uint8_t angleFlags[] = {0x01, 0x09, 0x13, 0x05};
    // The yaw steps by 47 and wraps at 360: event 7 gives 149 and event 8 gives -164. Such a wrap
    // makes the turn choice matter, because the short way crosses the half-turn mark.
    for (unsigned k = 0; k < CIN_BENCH_ANGLES; ++k)
        w.Angle(0, 1000 * k, (uint16_t)(300 + 50 * (k % 5)), (int16_t)((k * 47) % 360 - 180), (int8_t)(-5 * (k % 4)),
                angleFlags[k % 4]);
    for (unsigned k = 0; k < CIN_BENCH_FOVS; ++k) w.Fov(0, 2000 * k, (uint8_t)(50 + (k * 7) % 60), k % 2 ? 0x01 : 0x11);
    for (unsigned k = 0; k < CIN_BENCH_LOOKS; ++k) w.LookAtPosition(0, 1500 * k, (uint8_t)(1 + k % 4), 0x01);
    w.Marker(1, 0); // scene 1 restarts the script's clock
    return w.Bytes();
}

float CinBits(uint32_t bits) {
    float value;
    // Statement parameters are raw 32-bit words; copying the bytes reads them as a float without
    // breaking the aliasing rules.
    memcpy(&value, &bits, 4);
    return value;
}

// ---- The glm peer

struct GlmAngleKey {
    // The flags of a key shape the segment that ends at it, not the one that starts there:
    // GlmOrbitRun reads them from the later key of each pair.
    float time, distance, yaw, pitch;
    uint32_t flags;
};
struct GlmFovKey {
    float time, fov;
    uint32_t flags;
};
struct GlmLookKey {
    float time;
    glm::vec3 point;
    uint32_t flags;
};

float GlmReduce(float a) {
    // fmod keeps the sign and leaves less than one full turn, so a single shift is enough to land
    // between -pi and pi. For example 4.0 becomes about -2.283.
    double r = std::fmod((double)a, 2 * glm::pi<double>());
    if (r > glm::pi<double>()) r -= 2 * glm::pi<double>();
    if (r < -glm::pi<double>()) r += 2 * glm::pi<double>();
    return (float)r;
}

float GlmEase(float t, uint32_t flags) {
    // Ease-in wins if both flags are set. Halfway through a segment, ease-in gives 0.125 and
    // ease-out about 0.794; without either flag the blend is linear.
    if (flags & CINE_EVENT_EASE_IN) return t * t * t;
    if (flags & CINE_EVENT_EASE_OUT) return std::pow(t, 0.333f);
    return t;
}

struct GlmOrbit {
    // All three lists need at least one key, because GlmOrbitRun reads element 0 of each without
    // asking for the size.
    std::vector<GlmAngleKey> angles;
    std::vector<GlmFovKey> fovs;
    std::vector<GlmLookKey> looks;
    glm::vec3 startLook;
    float startDistance, startYaw, startPitch;
};

// The keys of the scene's statements, as ours turns them into events when the scene plays (the vectors'
// room kept from the last run, as our tracks keep theirs).
void GlmOrbitFill(GlmOrbit& orbit, const CiCliScript& script) {
    orbit.angles.clear();
    orbit.fovs.clear();
    orbit.looks.clear();
    const float dx = 400, dy = 300, dz = -200;
    orbit.startLook = glm::vec3(0);
    orbit.startDistance = std::sqrt(dx * dx + dy * dy + dz * dz);
    // This inverts the position formula of GlmOrbitRun, where z is minus the sine of the pitch
    // times the distance. For this pose the distance is about 538.5, the pitch about 0.381 and the
    // yaw about 0.644.
    orbit.startPitch = std::asin(-dz / orbit.startDistance);
    orbit.startYaw = std::atan2(dy / orbit.startDistance, dx / orbit.startDistance);
    for (unsigned i = 0; i < script.StatementCount(); ++i) {
        const CiStatement& s = script.Statement(i);
        // The loop takes matching statements whatever scene they belong to, which works because
        // scene 1 holds none. They arrive in time order per track, as the segment walk requires.
        if (s.type == 23)
            orbit.angles.push_back({s.time, CinBits(s.p[0]), CinBits(s.p[1]), CinBits(s.p[2]),
                                    CiCliFlagsFromByte(s.p[3], CINE_KIND_ANGLE)});
        if (s.type == 25)
            orbit.fovs.push_back({s.time, CinBits(s.p[0]), CiCliFlagsFromByte(s.p[1], CINE_KIND_FOV)});
        if (s.type == 30) {
            MathVec3 p;
            // The lookup result is not consulted, so each look-at statement must name a token that
            // the script defines.
            script.FindPosToken(s.p[0], &p);
            orbit.looks.push_back({s.time, glm::vec3(p.x, p.y, p.z), CiCliFlagsFromByte(s.p[1], CINE_KIND_LOOK)});
        }
    }
}

// One run of the scene: the camera of every frame into out (position xyz and fov).
void GlmOrbitRun(const GlmOrbit& o, float* out) {
    float time = 0;
    // One cursor per track. Time only grows, so the cursors only move forward and the whole run
    // walks each list once.
    size_t a = 0, f = 0, l = 0;
    float yawFrom = 0, yawTo = 0;
    // No segment has this index, so the first one is always prepared. After that the turn is
    // chosen once per segment, not once per frame.
    size_t prepared = (size_t)-1;
    float distance = o.startDistance, yaw = o.startYaw, pitch = o.startPitch, fov = CINE_FOV_DEFAULT;
    glm::vec3 look = o.startLook;
    for (unsigned frame = 0; frame < CIN_BENCH_FRAMES; ++frame) {
        // Time advances before sampling, so the first frame shows the scene at 0.05 and not at 0.
        time += CIN_BENCH_FRAME;
        if (time >= o.angles[a].time) {
            while (a + 1 < o.angles.size() && o.angles[a + 1].time <= time) ++a;
            const GlmAngleKey& k1 = o.angles[a];
            if (a + 1 < o.angles.size()) {
                const GlmAngleKey& k2 = o.angles[a + 1];
                if (prepared != a) {
                    yawFrom = GlmReduce(k1.yaw);
                    yawTo = GlmReduce(k2.yaw);
                    uint32_t turn = k2.flags & (CINE_EVENT_TURN_DOWN | CINE_EVENT_TURN_UP);
                    // Without a flagged turn the shorter way is taken. From 2.6 to -2.9 the gap is
                    // 5.5, more than pi, so the turn goes up and the target becomes about 3.38, a
                    // turn of 0.78.
                    if (!turn)
                        turn = yawTo >= yawFrom ? (yawTo - yawFrom <= glm::pi<float>() ? CINE_EVENT_TURN_UP
                                                                                      : CINE_EVENT_TURN_DOWN)
                                                : (yawFrom - yawTo > glm::pi<float>() ? CINE_EVENT_TURN_UP
                                                                                      : CINE_EVENT_TURN_DOWN);
                    if (turn & CINE_EVENT_TURN_UP) {
                        if (yawTo < yawFrom) yawTo += glm::two_pi<float>();
                    } else if (yawTo > yawFrom) {
                        // Shifting the target by a full turn lets a plain linear blend go the
                        // chosen way. The yaw may leave the reduced range, which sine and cosine
                        // do not mind.
                        yawTo -= glm::two_pi<float>();
                    }
                    prepared = a;
                }
                // The walk above leaves the time at or past the first key and before the second,
                // so the divisor is positive and the fraction stays below 1.
                const float t = GlmEase((time - k1.time) / (k2.time - k1.time), k2.flags);
                const glm::vec3 v = glm::mix(glm::vec3(k1.distance, yawFrom, k1.pitch),
                                             glm::vec3(k2.distance, yawTo, k2.pitch), t);
                distance = v.x, yaw = v.y, pitch = v.z;
            } else {
                // Past the last key its values are held.
                distance = k1.distance, yaw = k1.yaw, pitch = k1.pitch;
            }
        }
        if (time >= o.fovs[f].time) {
            while (f + 1 < o.fovs.size() && o.fovs[f + 1].time <= time) ++f;
            const GlmFovKey& k1 = o.fovs[f];
            fov = k1.fov;
            if (f + 1 < o.fovs.size()) {
                const GlmFovKey& k2 = o.fovs[f + 1];
                fov = glm::mix(k1.fov, k2.fov, GlmEase((time - k1.time) / (k2.time - k1.time), k2.flags));
            }
            // A value out of range is replaced by the default, not clamped to the nearer limit.
            // The negated form also catches a NaN.
            if (!(fov >= CINE_FOV_TRACK_MIN && fov <= CINE_FOV_TRACK_MAX)) fov = CINE_FOV_DEFAULT;
        }
        if (time >= o.looks[l].time) {
            while (l + 1 < o.looks.size() && o.looks[l + 1].time <= time) ++l;
            const GlmLookKey& k1 = o.looks[l];
            look = k1.point;
            if (l + 1 < o.looks.size()) {
                const GlmLookKey& k2 = o.looks[l + 1];
                look = glm::mix(k1.point, k2.point, GlmEase((time - k1.time) / (k2.time - k1.time), k2.flags));
            }
        }
        const float cosPitch = std::cos(pitch);
        const glm::vec3 position =
            look + distance * glm::vec3(cosPitch * std::cos(yaw), cosPitch * std::sin(yaw), -std::sin(pitch));
        out[4 * frame + 0] = position.x;
        out[4 * frame + 1] = position.y;
        out[4 * frame + 2] = position.z;
        // The camera applies its own upper limit after the track's, so a value the track accepts
        // can still fall back to the default here.
        out[4 * frame + 3] = fov >= CINE_FOV_TRACK_MIN && fov <= CINE_FOV_CAMERA_MAX ? fov : CINE_FOV_DEFAULT;
    }
}

// ---- Ours

struct CinBench {
    // Kept as a member so that the buffer handed to the script lasts as long as this object.
    std::string bytes = CinBenchScript();
    CiCliScript* script;
    GlmOrbit orbit;

    CinBench() {
        // The real table is copied first, then the broadcast, sound and fade entries are replaced.
        // This happens before the script is created and started.
        g_cinematicCliCalls = CINEMATIC_CLI_CALLS_REAL;
        g_cinematicCliCalls.broadcast = CinBenchBroadcast;
        g_cinematicCliCalls.sndRegisterCallback = [](FSndCallback, uint32_t, void*) {};
        g_cinematicCliCalls.sndUnregisterCallback = [](uint32_t) {};
        g_cinematicCliCalls.sndSetValue = [](uint32_t, int32_t) {};
        g_cinematicCliCalls.sndGetTypeVolume = [](unsigned) { return 1.0f; };
        g_cinematicCliCalls.sndSetTypeScale = [](unsigned, float, uint32_t) {};
        g_cinematicCliCalls.postFadeOut = [](float) {};
        script = new CiCliScript((const uint8_t*)bytes.data(), (unsigned)bytes.size());
        script->Start();
        GlmOrbitFill(orbit, *script);
    }
};
CinBench& CinBenchData() {
    static CinBench s_bench;
    return s_bench;
}

// One run of the scene on the script's clock: played from time 0, every frame advanced and handed out.
void CinOursRun(CiCliScript* script, float* out) {
    script->Stop();
    script->PlayScene(1); // restarts the clock (scene 1 is empty)
    script->PlayScene(0);
    for (unsigned frame = 0; frame < CIN_BENCH_FRAMES; ++frame) {
        script->Advance(CIN_BENCH_FRAME);
        float lookAt[3];
        uint32_t flags = 0;
        // Position and field of view go straight into the frame's four floats, in the layout
        // GlmOrbitRun writes; the look-at point and the flags are dropped.
        script->GetCamera(out + 4 * frame, lookAt, out + 4 * frame + 3, &flags);
    }
}

bool CinCamerasAgree() {
    CinBench& bench = CinBenchData();
    std::vector<float> ours(4 * CIN_BENCH_FRAMES), peer(4 * CIN_BENCH_FRAMES);
    CinOursRun(bench.script, ours.data());
    GlmOrbitFill(bench.orbit, *bench.script);
    GlmOrbitRun(bench.orbit, peer.data());
    // The tolerance grows with the value: 0.001 near zero, about 0.5 at 500. Index 1283 would be
    // reported as frame 320, value 3, the field of view.
    for (size_t i = 0; i < ours.size(); ++i)
        if (std::fabs(ours[i] - peer[i]) > 1e-3f * (1 + std::fabs(peer[i]))) {
            fprintf(stderr, "CinCameraBench: frame %zu value %zu: ours %g, glm %g\n", i / 4, i % 4, (double)ours[i],
                    (double)peer[i]);
            return false;
        }
    return true;
}

void BM_CinCameraTrack(benchmark::State& state) {
    if (!CinCamerasAgree()) return state.SkipWithError("the glm camera differs from ours");
    CinBench& bench = CinBenchData();
    std::vector<float> out(4 * CIN_BENCH_FRAMES);
    for (auto _ : state) {
        CinOursRun(bench.script, out.data());
        benchmark::DoNotOptimize(out.data());
    }
}

void BM_GlmOrbit(benchmark::State& state) {
    if (!CinCamerasAgree()) return state.SkipWithError("the glm camera differs from ours");
    CinBench& bench = CinBenchData();
    std::vector<float> out(4 * CIN_BENCH_FRAMES);
    for (auto _ : state) {
        // Refilling is part of the timed work, because our side also plays the scene into its
        // tracks in every iteration.
        GlmOrbitFill(bench.orbit, *bench.script);
        GlmOrbitRun(bench.orbit, out.data());
        benchmark::DoNotOptimize(out.data());
    }
}

BENCHMARK(BM_CinCameraTrack)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_GlmOrbit)->Unit(benchmark::kMicrosecond);

const BenchPair s_cinPairs[] = {{"BM_CinCameraTrack", "BM_GlmOrbit"}};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_cinPairs)
