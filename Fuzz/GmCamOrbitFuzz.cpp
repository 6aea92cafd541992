// GmCamOrbitFuzz.cpp: the camera's orbit step over a world whose every answer comes from the input: terrain
// line samples (any count, repeated distances, NaN and inf), sight fractions, ground altitudes, a height grid
// with its rectangle, target points, directions, rates and the state's own values. Nothing may assert, and
// after every step the smoothed points are either finite or what they were before it.
//
// Input: a stream of little-endian 32-bit words read in order (the floats as their bits), missing words 0:
// the grid's width and height (2 to 9 vertices each) and rectangle corner, its heights, the number of line
// samples (0 to 15) and each sample, the sight fraction, the ground altitude, then up to eight steps of
// {flags, pitch mode, pitch, pitch target, distance target, distance min, distance max, height offset target,
// dt, rate, target x y z, direction x y}.
#include "Vq/Ui/Game/GmCamLocal.h"
#include "Vq/Ui/Game/GmCamState.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

struct GmCamFuzzWorld {
    unsigned width = 2, height = 2;
    MathRect rect = {};
    std::vector<float> heights;
    std::vector<MathVec3> line;
    float fraction = 1, altitude = 0;
};

GmCamFuzzWorld s_gmCamFuzz;

struct GmCamFuzzReader {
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

bool GmCamFuzzFinite(const MathVec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool GmCamFuzzSame(const MathVec3& a, const MathVec3& b) {
    return memcmp(&a, &b, sizeof a) == 0;
}

GmCamWorld GmCamFuzzTable() {
    GmCamWorld w = GmCamRealWorld();
    w.terrainLine = [](MathVec2, MathVec2, TArray<MathVec3>* out) -> unsigned {
        for (const MathVec3& v : s_gmCamFuzz.line) out->Add(v);
        return (unsigned)s_gmCamFuzz.line.size();
    };
    w.groundAltitude = [](MathVec2) { return s_gmCamFuzz.altitude; };
    w.sightBlocked = [](const MathVec3&, const MathVec3&, float* fraction) {
        *fraction = s_gmCamFuzz.fraction;
        return !(s_gmCamFuzz.fraction >= 1);
    };
    w.mapRect = [](MathRect* r) { *r = s_gmCamFuzz.rect; };
    w.gridSize = [](unsigned* x, unsigned* y) {
        *x = s_gmCamFuzz.width;
        *y = s_gmCamFuzz.height;
    };
    w.gridHeights = [](unsigned x0, unsigned y0, unsigned x1, unsigned y1, float* out) {
        if (x1 > s_gmCamFuzz.width || y1 > s_gmCamFuzz.height || x0 >= x1 || y0 >= y1) abort(); // the camera's fault
        for (unsigned y = y0; y < y1; ++y)
            for (unsigned x = x0; x < x1; ++x) *out++ = s_gmCamFuzz.heights[y * s_gmCamFuzz.width + x];
    };
    return w;
}

} // namespace

int GmCamOrbitFuzzOneInput(const uint8_t* data, size_t size) {
    if (size > 4096) return 0;
    static const GmCamWorld s_table = GmCamFuzzTable();
    GmCamTestSetWorld(&s_table);
    GmCamFuzzReader in = {data, size};
    GmCamFuzzWorld& world = s_gmCamFuzz;
    world.width = 2 + in.Word() % 8;
    world.height = 2 + in.Word() % 8;
    const float x0 = in.Float(), y0 = in.Float();
    world.rect = {x0, y0, x0 + 96.0f * (float)(world.width - 1), y0 + 96.0f * (float)(world.height - 1)};
    world.heights.resize(world.width * world.height);
    for (float& h : world.heights) h = in.Float();
    world.line.resize(in.Word() % 16);
    for (MathVec3& v : world.line) v = {in.Float(), in.Float(), in.Float()};
    world.fraction = in.Float();
    world.altitude = in.Float();

    GmCamState state;
    for (unsigned step = 0; step < 8 && in.More(); ++step) {
        state.flags = in.Word() & 0x3f;
        state.pitchMode = in.Word() % 3;
        state.pitch = in.Float();
        state.pitchTarget = in.Float();
        state.distanceTarget = in.Float();
        state.distanceMin = in.Float();
        state.distanceMax = in.Float();
        state.heightOffsetTarget = in.Float();
        const float dt = in.Float(), rate = in.Float();
        const MathVec3 target = {in.Float(), in.Float(), in.Float()};
        const MathVec2 direction = {in.Float(), in.Float()};
        const GmCamPoint eye = state.eye, back = state.backEye, look = state.target;
        GmCamStateOrbit(&state, dt, rate, target, direction, 1.3f);
        const bool kept = GmCamFuzzSame(eye.current, state.eye.current) &&
                          GmCamFuzzSame(back.current, state.backEye.current) &&
                          GmCamFuzzSame(look.current, state.target.current);
        const bool finite = GmCamFuzzFinite(state.eye.current) && GmCamFuzzFinite(state.backEye.current) &&
                            GmCamFuzzFinite(state.target.current);
        if (!kept && !finite) abort(); // a spoiled view was taken
    }
    GmCamTestSetWorld(nullptr);
    return 0;
}
