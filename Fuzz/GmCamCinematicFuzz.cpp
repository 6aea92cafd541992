// GmCamCinematicFuzz.cpp: the cut-scene camera through the game camera, with every answer of the cut-scene
// script taken from the input: eye, target, field of view (zero, NaN and inf included), flags (the end and
// glide bits) and the frame time. Nothing may assert, and every view the camera hands out is finite with a
// field of view that is not zero.
//
// Input: little-endian 32-bit words read in order (floats as their bits), missing words 0: up to 32 steps of
// {eye x y z, target x y z, field of view, flags, dt}.
#include "Vq/Ui/Game/GmCam.h"
#include "Vq/Ui/Game/GmCamLocal.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

struct GmCamCineFuzzStep {
    MathVec3 eye, target;
    float fov;
    uint32_t flags;
};
GmCamCineFuzzStep s_gmCamCineFuzz;

struct GmCamCineFuzzReader {
    const uint8_t* data;
    size_t size, pos = 0;
    uint32_t Word() {
        uint32_t w = 0;
        for (unsigned i = 0; i < 4; ++i, ++pos)
            if (pos < size) w |= (uint32_t)data[pos] << (8 * i);
        return w;
    }
    float Float() {
        const uint32_t w = Word();
        float f;
        memcpy(&f, &w, sizeof f);
        return f;
    }
    bool More() const { return pos < size; }
};

// A flat world with one agent at the origin, so that the camera's other controllers can take over when the
// script ends.
GmCamWorld GmCamCineFuzzTable() {
    GmCamWorld w = GmCamRealWorld();
    w.terrainLine = [](MathVec2, MathVec2, TArray<MathVec3>*) -> unsigned { return 0; };
    w.groundAltitude = [](MathVec2) { return 0.0f; };
    w.sightBlocked = [](const MathVec3&, const MathVec3&, float* fraction) {
        *fraction = 1;
        return false;
    };
    w.mapRect = [](MathRect* r) { *r = {-1000, -1000, 1000, 1000}; };
    w.gridSize = [](unsigned* x, unsigned* y) { *x = *y = 0; };
    w.agentValid = [](uint32_t a) { return a == 1; };
    w.agentPosition = [](uint32_t) { return MathVec3{0, 0, 0}; };
    w.agentFacing = [](uint32_t) { return MathVec2{1, 0}; };
    w.agentHeight = [](uint32_t) { return 100.0f; };
    w.agentCharFlags = [](uint32_t) { return 0u; };
    w.agentHealthStatus = [](uint32_t) { return 0u; };
    w.focusAgent = [] { return 0u; };
    w.setOpacity = [](uint32_t, uint8_t) {};
    w.charFacing = [] { return MathVec2{1, 0}; };
    w.charSetFacingDir = [](MathVec2) {};
    w.charSetCameraHidden = [](bool) {};
    w.charRecentMove = [] { return false; };
    w.featureEnabled = [](unsigned) { return false; };
    w.mission = [] { return 0u; };
    w.random = [] { return 0.5f; };
    w.cinematicCamera = [](float, MathVec3* eye, MathVec3* target, float* fov, uint32_t* flags) {
        *eye = s_gmCamCineFuzz.eye;
        *target = s_gmCamCineFuzz.target;
        *fov = s_gmCamCineFuzz.fov;
        *flags = s_gmCamCineFuzz.flags;
        return true;
    };
    return w;
}

bool GmCamCineFuzzFinite(const MathVec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

} // namespace

int GmCamCinematicFuzzOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    static const GmCamWorld s_table = GmCamCineFuzzTable();
    GmCamTestSetWorld(&s_table);
    GmCamReset();
    GmCamSetAgent(1);
    GmCamCineFuzzReader in = {data, size};
    for (unsigned step = 0; step < 32 && in.More(); ++step) {
        s_gmCamCineFuzz.eye = {in.Float(), in.Float(), in.Float()};
        s_gmCamCineFuzz.target = {in.Float(), in.Float(), in.Float()};
        s_gmCamCineFuzz.fov = in.Float();
        s_gmCamCineFuzz.flags = in.Word() & 0x3;
        float dt = in.Float();
        if (!(dt >= 0 && dt <= 10)) dt = 0.016f; // the frame clock's range
        if (!GmCamGetMode(GM_CAM_MODE_CINEMATIC)) GmCamSetMode(GM_CAM_MODE_CINEMATIC, true);
        MathVec3 eye = {1, 1, 1}, target = {0, 0, 0};
        float fov = 1;
        GmCamUpdate(dt, &eye, &target, &fov);
        if (!GmCamCineFuzzFinite(eye) || !GmCamCineFuzzFinite(target) || !std::isfinite(fov) || fov == 0) abort();
        GmCamGetView(&eye, &target, &fov);
        if (!GmCamCineFuzzFinite(eye) || !GmCamCineFuzzFinite(target) || !std::isfinite(fov) || fov == 0) abort();
    }
    GmCamReset();
    GmCamTestSetWorld(nullptr);
    return 0;
}
