// GmCamState.cpp: the orbit state's operations, the orbit step with its terrain-clear pitch, and the terrain
// sphere test that keeps the eye out of the ground.
#include "Vq/Ui/Game/GmCamState.h"

#include "Base/Rtl/Log.h"
#include "Vq/Ui/Game/GmCamLocal.h"

#include <cmath>

namespace {

// Turns a wanted look-at point into a smoothed eye, back eye and target. Controllers change the
// yaw, pitch and distance targets through the small operations, which also save them while the
// persist flag is set. GmCamStateOrbit then runs once a frame: it smooths the angles and distance,
// tilts the view clear of the terrain, places both eyes, pulls the front eye out of obstacles and
// ground, and smooths the three points. INFINITY marks a value as not yet set, and z points down,
// so smaller z is higher.
constexpr float GM_CAM_PITCH_LIMIT = 0.9424779f; // 54 degrees
constexpr float GM_CAM_TARGET_CEILING = -20;     // nothing of the view lies lower than this height
constexpr float GM_CAM_DROP = 10000;             // the sphere test starts this far above the eye

// A NaN fails both comparisons and comes back as NaN, so callers have to rule it out or check
// their result.
float GmCamClamp01(float f) {
    return f < 0 ? 0 : (f > 1 ? 1 : f);
}

float GmCamClampRange(float value, float low, float high) {
    if (value < low) return low;
    return value > high ? high : value;
}

bool GmCamVecFinite(const MathVec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Saves all three targets together, so a turn alone also stores the current pitch and distance
// targets.
void GmCamPersist(GmCamState* state) {
    if (!(state->flags & GM_CAM_FLAG_PERSIST)) return;
    state->persistentYaw = state->yawTarget;
    state->persistentPitch = state->pitchTarget;
    state->persistentDistance = state->distanceTarget;
}

float GmCamDot3(const MathVec3& a, const MathVec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

MathVec3 GmCamSub3(const MathVec3& a, const MathVec3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

// The point of segment a-b nearest to q.
MathVec3 GmCamNearestOnSegment(const MathVec3& q, const MathVec3& a, const MathVec3& b) {
    const MathVec3 ab = GmCamSub3(b, a);
    const float len = GmCamDot3(ab, ab);
    // A segment of length zero has no direction; t stays 0 and the answer is a.
    float t = len > 0 ? GmCamDot3(GmCamSub3(q, a), ab) / len : 0;
    t = GmCamClamp01(t);
    return {a.x + ab.x * t, a.y + ab.y * t, a.z + ab.z * t};
}

// The slope at which the sight line from the target leaves the terrain (see GmCamClearPitch); k on entry is
// the wanted slope. Samples hold (s, 0, h) after the conversion.
float GmCamClearSlope(const TArray<MathVec3>& samples, float k, float distance) {
    const float dd = distance * distance;
    unsigned prev = 0;
    for (unsigned i = 1; i < samples.Count(); ++i) {
        const float s = samples[i].x, h = samples[i].z;
        // j is the higher of terrain and sight line at this sample. While that point lies within
        // the view distance, the sample can still stand between target and eye.
        const float j = h < k * s ? h : k * s;
        if (j * j + s * s < dd) {
            // Lowers the slope just enough to pass over the sample; k never grows here, so the eye
            // only rises. Samples nearer than 25 are left out, because h / s becomes extreme close
            // to the target and divides by 0 on it.
            if (s >= 25) k = h / s < k ? h / s : k;
            prev = i;
            continue;
        }
        const float s0 = samples[prev].x, h0 = samples[prev].z;
        // Why: the terrain's line samples may repeat a distance; a segment needs two distinct ones.
        if (!(s > s0)) continue;
        // This is the first sample beyond the view distance. If the terrain there does not rise
        // above the sight line, the slope found so far is clear.
        if (!(h < k * s)) return k;
        const float m = (h - h0) / (s - s0);
        const float b0 = h - m * s;
        // Where the sight line enters this terrain segment, h = m * s + b0. An entry at or past
        // the view distance lies behind the eye and needs no change.
        const float sCross = k == m ? s : b0 / (k - m);
        if ((k * sCross) * (k * sCross) + sCross * sCross >= dd) return k;
        // Otherwise the eye goes where the segment meets the circle of the view distance: (m * s +
        // b0)^2 + s^2 = dd, solved for the larger s. The slope to that point is the result.
        const float qa = m * m + 1, qb = 2 * m * b0, qc = b0 * b0 - dd;
        const float disc = qb * qb - 4 * qa * qc;
        if (!(disc >= 0)) return k;
        const float sCircle = (std::sqrt(disc) - qb) / (2 * qa);
        if (!(sCircle > 0)) return k;
        const float slope = (m * sCircle + b0) / sCircle;
        return std::isfinite(slope) ? slope : k;
    }
    return k;
}

} // namespace

void GmCamStateReset(GmCamState* state, float fov) {
    state->flags &= ~GM_CAM_FLAG_CAMERA_ONLY_LOOK;
    // INFINITY makes the next orbit step start the yaw at its target and snap the three points to
    // their goals instead of gliding there. yawTarget itself is kept.
    state->yaw = INFINITY;
    state->persistentYaw = INFINITY;
    state->rate = 6;
    state->sinceReset = 0;
    state->heightOffsetTarget = 0;
    state->fov = state->fovTarget = fov;
    const MathVec3 unset = {INFINITY, INFINITY, INFINITY};
    state->eye = state->backEye = state->target = {unset, unset};
}

float GmCamWrapAngle(float a) {
    // After fmod, or within 3 pi, one added or subtracted turn is enough: 3.5 becomes about -2.78.
    // An INFINITY would turn into NaN here, so unset yaws must be filled in before smoothing.
    if (a < -3 * GM_CAM_PI || a > 3 * GM_CAM_PI) a = std::fmod(a, GM_CAM_TWO_PI);
    if (a > GM_CAM_PI) return a - GM_CAM_TWO_PI;
    if (a < -GM_CAM_PI) return a + GM_CAM_TWO_PI;
    return a;
}

float GmCamSmoothAngle(float current, float goal, float rate, float dt) {
    const float f = GmCamClamp01(rate * dt);
    float a = GmCamWrapAngle(current), b = GmCamWrapAngle(goal);
    // Moves one angle by a full turn so that the blend takes the short way. From 3.0 to -3.0 the
    // goal becomes 3.28, and half a step gives 3.14 instead of 0. The result may pass pi; the next
    // call wraps it.
    if (b - a > GM_CAM_PI)
        a += GM_CAM_TWO_PI;
    else if (a - b > GM_CAM_PI)
        b += GM_CAM_TWO_PI;
    return a + (b - a) * f;
}

float GmCamSmoothValue(float current, float goal, float rate, float dt) {
    // Covers the share rate * dt of the gap, 0.3 at rate 6 and 0.05 s. The clamp makes a long
    // frame land on the goal instead of overshooting it.
    return current + (goal - current) * GmCamClamp01(rate * dt);
}

float GmCamPitchForDistance(const GmCamState& state, float distance) {
    const float n = state.distanceNear, f = state.distanceFar;
    // The 0.35 power makes the pitch change fastest near the character. With near 0 and far 1023,
    // distance 31 gives (3.36 - 1) / (11.31 - 1), already 0.23 of the way. A distance more than 1
    // below near gives NaN, which the negated test below turns into t = 0.
    const float x = std::pow(distance + 1 - n, 0.35f);
    const float lo = 1, hi = std::pow(f + 1 - n, 0.35f);
    float t;
    if (!(x > lo))
        t = 0;
    else if (x >= hi)
        t = 1;
    else
        t = (x - lo) / (hi - lo);
    return state.pitchNear + (state.pitchFar - state.pitchNear) * t;
}

void GmCamSmoothPoint(GmCamPoint* point, float dt, float maxSpeed, float rate, const MathVec3& goal, bool snap) {
    const MathVec3 jump = GmCamSub3(goal, point->goal);
    // Compares the new goal with the last goal, not with the lagging point, so only a real jump of
    // 500 units or more snaps. The negated test also snaps from an unset INFINITY goal, where a
    // blend would produce NaN.
    if (snap && !(GmCamDot3(jump, jump) < 250000)) {
        point->current = point->goal = goal;
        return;
    }
    point->goal = goal;
    const float f = GmCamClamp01(dt * rate);
    MathVec3 step = {(goal.x - point->current.x) * f, (goal.y - point->current.y) * f,
                     (goal.z - point->current.z) * f};
    const float length = std::sqrt(GmCamDot3(step, step));
    const float limit = dt * maxSpeed;
    // Caps the step's length but keeps its direction. With an infinite maxSpeed and dt 0 the limit
    // is NaN, the test fails, and the step is zero anyway.
    if (length > limit && length > 0) {
        const float scale = limit / length;
        step = {step.x * scale, step.y * scale, step.z * scale};
    }
    point->current = {point->current.x + step.x, point->current.y + step.y, point->current.z + step.z};
}

void GmCamStateSetYawTarget(GmCamState* state, float yaw) {
    state->yawTarget = yaw;
    GmCamPersist(state);
}

// Wraps by one turn only, so with a target within pi of 0 the angle may be at most a full turn.
// immediate skips the smoothing; otherwise the yaw is unwrapped to glide the short way.
void GmCamStateTurnBy(GmCamState* state, float angle, bool immediate) {
    float yaw = state->yawTarget + angle;
    if (yaw > GM_CAM_PI)
        yaw -= GM_CAM_TWO_PI;
    else if (yaw < -GM_CAM_PI)
        yaw += GM_CAM_TWO_PI;
    GmCamStateSetYawTarget(state, yaw);
    if (immediate)
        state->yaw = state->yawTarget;
    else
        GmCamStateUnwrapYaw(state);
}

void GmCamStatePitchBy(GmCamState* state, float angle, bool immediate) {
    // Mode 1 keeps the chosen pitch; in mode 0 the orbit would overwrite it from the distance on
    // its next step.
    state->pitchMode = 1;
    state->pitchTarget = GmCamClampRange(state->pitchTarget + angle, -GM_CAM_PITCH_LIMIT, GM_CAM_PITCH_LIMIT);
    GmCamPersist(state);
    if (immediate) state->pitch = state->pitchTarget;
}

void GmCamStateZoomBy(GmCamState* state, float amount, bool immediate) {
    // Uses the limits the current controller last stored, so a positive amount past the maximum
    // stops there: with limits 25 to 900, 880 + 50 gives 900.
    state->distanceTarget = GmCamClampRange(state->distanceTarget + amount, state->distanceMin, state->distanceMax);
    GmCamPersist(state);
    if (immediate) state->distance = state->distanceTarget;
}

void GmCamStateFace(GmCamState* state, MathVec2 direction) {
    GmCamStateSetYawTarget(state, std::atan2(direction.y, direction.x));
    GmCamStateUnwrapYaw(state);
}

void GmCamStateUnwrapYaw(GmCamState* state) {
    if (state->yaw == INFINITY) return;
    // Shifts the current yaw and leaves the target alone. Yaw 3.0 with target -3.0 becomes -3.28:
    // the same view, now 0.28 from its goal.
    if (state->yaw - state->yawTarget > GM_CAM_PI)
        state->yaw -= GM_CAM_TWO_PI;
    else if (state->yawTarget - state->yaw > GM_CAM_PI)
        state->yaw += GM_CAM_TWO_PI;
}

// Returns the pitch, raised if needed, at which the line from point back to the eye passes over
// the terrain. direction points from the eye towards the target. For pitch 0 and distance 100, a
// converted sample of height -50 at 50 lowers the slope to -1, which comes back as 45 degrees.
float GmCamClearPitch(GmCamState* state, MathVec2 direction, float pitch, float distance, const MathVec3& point) {
    if ((direction.x == 0 && direction.y == 0) || (state->flags & GM_CAM_FLAG_NO_TERRAIN)) return pitch;
    if (distance == 0) return pitch;
    const float k = -std::tan(pitch);
    TArray<MathVec3>& list = state->lineList;
    // terrainLine appends, so samples left from the previous call have to go first.
    list.SetCount(list.Alloc(), 0);
    GmCamGetWorld().terrainLine({point.x, point.y},
                                {point.x - distance * direction.x, point.y - distance * direction.y}, &list);
    // Why: a map without terrain, or a line the terrain does not cover, answers fewer than two samples.
    if (list.Count() < 2) return pitch;
    for (unsigned i = 0; i < list.Count(); ++i) {
        MathVec3& sample = list[i];
        const float dx = sample.x - point.x, dy = sample.y - point.y;
        const float s = std::sqrt(dx * dx + dy * dy);
        // Converts to distance and height relative to the point. The terrain counts as higher by a
        // margin that grows from 0 at the target to 40 at the full distance, which keeps the eye
        // off the ground.
        sample = {s, 0, sample.z - 40 * s / distance - point.z};
        if (!std::isfinite(sample.z)) return pitch;
    }
    const float slope = GmCamClearSlope(list, k, distance);
    // An unchanged slope returns the pitch itself, so a clear view picks up no rounding from tan
    // and atan.
    return slope != k ? -std::atan(slope) : pitch;
}

// Drops a sphere from start along +z and finds how far it falls before it touches the triangle.
// Returns true only when that beats *best, so one best value passed through many triangles ends as
// the first contact.
bool GmCamSphereTriangle(const MathVec3& start, float radius, const MathVec3& a, const MathVec3& b,
                         const MathVec3& c, float* best) {
    const MathVec3 ab = GmCamSub3(b, a), ac = GmCamSub3(c, a);
    MathVec3 n = {ab.y * ac.z - ab.z * ac.y, ab.z * ac.x - ab.x * ac.z, ab.x * ac.y - ab.y * ac.x};
    const float length = std::sqrt(GmCamDot3(n, n));
    if (!(length > 0)) return false;
    n = {n.x / length, n.y / length, n.z / length};
    if (n.z > 0) n = {-n.x, -n.y, -n.z}; // the front side faces the falling sphere (smaller z)
    if (!(n.z < 0)) return false;         // a vertical face is never approached
    const float d0 = GmCamDot3(n, GmCamSub3(start, a));
    // A sphere that already touches the plane or starts beneath it gets no contact from this face.
    if (!(d0 >= radius)) return false;
    // Each unit of fall brings the centre -n.z closer to the plane. For flat ground 10000 below
    // the start and radius 50 that gives 9950.
    float t = (d0 - radius) / -n.z;
    const MathVec3 q = {start.x - radius * n.x, start.y - radius * n.y, start.z + t - radius * n.z};
    // Barycentric coordinates of the plane contact.
    const MathVec3 aq = GmCamSub3(q, a);
    const float d00 = GmCamDot3(ab, ab), d01 = GmCamDot3(ab, ac), d11 = GmCamDot3(ac, ac);
    const float d20 = GmCamDot3(aq, ab), d21 = GmCamDot3(aq, ac);
    // Equals the squared length of the cross product, which was checked above, so a flattened
    // triangle does not reach this division.
    const float denom = d00 * d11 - d01 * d01;
    const float v = (d11 * d20 - d01 * d21) / denom, w = (d00 * d21 - d01 * d20) / denom;
    if (!(v >= 0 && w >= 0 && v + w <= 1)) {
        // Outside: the sphere meets the edge point nearest to where it would have touched the plane.
        const MathVec3 e0 = GmCamNearestOnSegment(q, a, b), e1 = GmCamNearestOnSegment(q, b, c), e2 = GmCamNearestOnSegment(q, c, a);
        const MathVec3 d0q = GmCamSub3(e0, q), d1q = GmCamSub3(e1, q), d2q = GmCamSub3(e2, q);
        const float l0 = GmCamDot3(d0q, d0q), l1 = GmCamDot3(d1q, d1q), l2 = GmCamDot3(d2q, d2q);
        const MathVec3& x = l0 <= l1 && l0 <= l2 ? e0 : (l1 <= l2 ? e1 : e2);
        const float dx = start.x - x.x, dy = start.y - x.y;
        // Height left in the sphere over the edge point: radius 50 at a horizontal distance of 30
        // leaves 40, so the centre stops 40 above it. A negative rest means the sphere falls past.
        const float rest = radius * radius - dx * dx - dy * dy;
        if (!(rest >= 0)) return false;
        t = x.z - start.z - std::sqrt(rest);
        if (!(t >= 0)) return false;
    }
    if (!(t < *best)) return false;
    *best = t;
    return true;
}

// Raises the eye until a sphere of radius around it rests on the terrain, and never lowers it.
// Returns 1 if it moved the eye, and 0 when the eye is off the map, there is no grid, or nothing
// is touched.
unsigned GmCamTerrainLift(MathVec3* eye, float radius) {
    const GmCamWorld& world = GmCamGetWorld();
    MathRect rect;
    world.mapRect(&rect);
    if (!(eye->x >= rect.x0 && eye->x <= rect.x1 && eye->y >= rect.y0 && eye->y <= rect.y1)) return 0;
    if (!std::isfinite(eye->z) || !(radius >= 0)) return 0;
    unsigned width = 0, height = 0;
    world.gridSize(&width, &height);
    if (width < 2 || height < 2) return 0;
    const int cellsX = (int)width - 1, cellsY = (int)height - 1;
    // The cells overlapping eye +- radius, clipped to the grid.
    const float fx0 = std::floor((eye->x - radius - rect.x0) / GM_CAM_CELL);
    const float fx1 = std::floor((eye->x + radius - rect.x0) / GM_CAM_CELL);
    const float fy0 = std::floor((rect.y1 - eye->y - radius) / GM_CAM_CELL); // rows from the north edge
    const float fy1 = std::floor((rect.y1 - eye->y + radius) / GM_CAM_CELL);
    // Why: a rectangle of huge numbers reaches far past the grid; only values within it become ints.
    if (!(fx0 <= (float)(cellsX - 1) && fy0 <= (float)(cellsY - 1) && fx1 >= 0 && fy1 >= 0)) return 0;
    const int i0 = fx0 < 0 ? 0 : (int)fx0, j0 = fy0 < 0 ? 0 : (int)fy0;
    const int i1 = fx1 > (float)(cellsX - 1) ? cellsX - 1 : (int)fx1;
    const int j1 = fy1 > (float)(cellsY - 1) ? cellsY - 1 : (int)fy1;
    if (i0 > i1 || j0 > j1) return 0;
    // A run of cells needs one vertex more than it has cells: cells 1 to 2 read three columns.
    const unsigned vx = (unsigned)(i1 - i0 + 2), vy = (unsigned)(j1 - j0 + 2);
    static TArray<float> s_gmCamHeights; // the game thread's; grows to the largest radius asked
    s_gmCamHeights.SetCount(vx * vy);
    float* h = s_gmCamHeights.Ptr();
    world.gridHeights((unsigned)i0, (unsigned)j0, (unsigned)i0 + vx, (unsigned)j0 + vy, h);
    const MathVec3 start = {eye->x, eye->y, eye->z - GM_CAM_DROP};
    // Starting at the full drop accepts only contacts above the eye's resting place. An eye
    // already clear of the ground finds none and stays put.
    float best = GM_CAM_DROP;
    bool hit = false;
    for (unsigned j = 0; j + 1 < vy; ++j)
        for (unsigned i = 0; i + 1 < vx; ++i) {
            const float x0 = rect.x0 + (float)(i0 + (int)i) * GM_CAM_CELL, x1 = x0 + GM_CAM_CELL;
            const float y0 = rect.y1 - (float)(j0 + (int)j) * GM_CAM_CELL, y1 = y0 - GM_CAM_CELL;
            const MathVec3 p00 = {x0, y0, h[j * vx + i]}, p10 = {x1, y0, h[j * vx + i + 1]};
            const MathVec3 p01 = {x0, y1, h[(j + 1) * vx + i]}, p11 = {x1, y1, h[(j + 1) * vx + i + 1]};
            // Two triangles per cell, split along the p10 to p01 diagonal. Both calls must run, as
            // each may lower best; |= does not short-circuit.
            hit |= GmCamSphereTriangle(start, radius, p00, p10, p01, &best);
            hit |= GmCamSphereTriangle(start, radius, p10, p11, p01, &best);
        }
    if (!hit) return 0;
    // best is the fall from the raised start. On flat ground level with the eye it is 9950 for
    // radius 50, which leaves the eye 50 higher.
    eye->z = eye->z - GM_CAM_DROP + best;
    return 1;
}

void GmCamStateOrbit(GmCamState* state, float dt, float rate, const MathVec3& target, MathVec2 direction,
                     float fov) {
    // Why: the target comes from the agent view, which the server moves; a bad point keeps the last view.
    if (!GmCamVecFinite(target) || !std::isfinite(direction.x) || !std::isfinite(direction.y) || !std::isfinite(dt) ||
        !std::isfinite(rate) || !std::isfinite(fov)) {
        LogMsg(LOG_ERROR, "GmCamStateOrbit: a target, direction or time that is not finite; the view stays");
        return;
    }
    const GmCamWorld& world = GmCamGetWorld();
    // The order matters: the yaw and the saved yaw both take over the target, so that has to be
    // set first.
    if (state->yawTarget == INFINITY) state->yawTarget = std::atan2(direction.y, direction.x);
    if (state->yaw == INFINITY) state->yaw = state->yawTarget;
    if (state->persistentYaw == INFINITY) state->persistentYaw = state->yawTarget;

    // Rate 6 is approached gradually, so leaving a slower follow does not jerk: from 2, a 0.02 s
    // frame gives 2.08. Other rates apply at once.
    if (rate == 6)
        state->rate += (6 - state->rate) * GmCamClamp01(dt);
    else
        state->rate = rate;
    const float r = state->rate;

    state->distanceTarget = GmCamClampRange(state->distanceTarget, state->distanceMin, state->distanceMax);
    // In any other pitch mode the yaw, pitch, distance and height offset stay as they were set.
    if (state->pitchMode == 0 || state->pitchMode == 1) {
        if (state->pitchMode == 0) state->pitchTarget = GmCamPitchForDistance(*state, state->distanceTarget);
        state->yaw = GmCamSmoothAngle(state->yaw, state->yawTarget, r, dt);
        state->pitch = GmCamSmoothAngle(state->pitch, state->pitchTarget, r, dt);
        state->distance = GmCamSmoothValue(state->distance, state->distanceTarget, r, dt);
        state->heightOffset = GmCamSmoothValue(state->heightOffset, state->heightOffsetTarget, r, dt);
        if (state->pitchMode == 1 && state->pitch < 0) {
            // c is the sine of the angle below the horizon, so the limit keeps the eye at most 60
            // below the target: at -30 degrees, 60 / 0.5 = 120. distanceMin wins over it. Only the
            // smoothed distance is cut, so the wanted distance returns when the pitch rises.
            const float c = std::cos(state->pitch + GM_CAM_PI / 2);
            const float limit = 60 / (c > 0.001f ? c : 0.001f);
            if (limit < state->distance) state->distance = limit;
            if (state->distance < state->distanceMin) state->distance = state->distanceMin;
        }
    }

    MathVec3 p = {target.x, target.y, target.z + state->heightOffset};
    if (p.z > GM_CAM_TARGET_CEILING) p.z = GM_CAM_TARGET_CEILING;

    const float cy = std::cos(state->yaw), sy = std::sin(state->yaw);
    float eyePitch = state->pitch, backPitch = state->pitch;
    // The above-ground mode lifts the eyes by ground height further down instead of tilting the
    // view. The back eye looks the opposite way and needs its own terrain line.
    if (!(state->flags & (GM_CAM_FLAG_ABOVE_GROUND | GM_CAM_FLAG_NO_TERRAIN))) {
        eyePitch = GmCamClearPitch(state, {cy, sy}, state->pitch, state->distance, p);
        backPitch = GmCamClearPitch(state, {-cy, -sy}, state->pitch, state->distance, p);
    }
    const float d = state->distance;
    // A positive pitch puts the eye above the target: yaw 0, pitch 30 degrees and distance 100
    // place it 86.6 back and 50 up.
    MathVec3 e = {p.x - d * cy * std::cos(eyePitch), p.y - d * sy * std::cos(eyePitch), p.z - d * std::sin(eyePitch)};
    MathVec3 b = {p.x + d * cy * std::cos(backPitch), p.y + d * sy * std::cos(backPitch),
                  p.z - d * std::sin(backPitch)};

    if ((state->flags & GM_CAM_FLAG_ABOVE_GROUND) && !(state->flags & GM_CAM_FLAG_NO_TERRAIN)) {
        const float ge = world.groundAltitude({e.x, e.y}) - 100, gb = world.groundAltitude({b.x, b.y}) - 100;
        if (ge < e.z) e.z = ge;
        if (gb < b.z) b.z = gb;
    }
    if (e.z > GM_CAM_TARGET_CEILING || b.z > GM_CAM_TARGET_CEILING) {
        const float le = GM_CAM_TARGET_CEILING - e.z, lb = GM_CAM_TARGET_CEILING - b.z;
        // Both values are negative for a point that is too low, so the smaller one is the larger
        // lift. Moving all three points equally keeps both sight lines' angles: eyes at -10 and
        // -30 all rise by 10.
        const float lift = le < lb ? le : lb;
        e.z += lift;
        b.z += lift;
        p.z += lift;
    }
    if (!(state->flags & GM_CAM_FLAG_NO_COLLISION)) {
        // A solid pulls the eye along the sight line towards the target. The terrain test comes
        // after it, because the shortened position can itself be in the ground.
        if (state->distance > 55) {
            float fraction = 1;
            if (world.sightBlocked(p, e, &fraction) && fraction >= 0 && fraction <= 1)
                e = {p.x + (e.x - p.x) * fraction, p.y + (e.y - p.y) * fraction, p.z + (e.z - p.z) * fraction};
        }
        if (state->distance > 25) GmCamTerrainLift(&e, 50);
    }
    // Why: map data (heights, sight fractions) may still be bad; a view that is not finite is never kept.
    if (!GmCamVecFinite(e) || !GmCamVecFinite(b) || !GmCamVecFinite(p)) {
        LogMsg(LOG_ERROR, "GmCamStateOrbit: the map's answers gave a view that is not finite; the view stays");
        return;
    }
    // The points are saved because smoothing finite inputs can still overflow; all three go back
    // together so the view stays consistent.
    const GmCamPoint eyeBefore = state->eye, backBefore = state->backEye, targetBefore = state->target;
    GmCamSmoothPoint(&state->eye, dt, INFINITY, 10, e, true);
    GmCamSmoothPoint(&state->backEye, dt, INFINITY, 10, b, true);
    GmCamSmoothPoint(&state->target, dt, INFINITY, 10, p, true);
    if (!GmCamVecFinite(state->eye.current) || !GmCamVecFinite(state->backEye.current) || !GmCamVecFinite(state->target.current)) {
        state->eye = eyeBefore;
        state->backEye = backBefore;
        state->target = targetBefore;
        LogMsg(LOG_ERROR, "GmCamStateOrbit: the smoothed view overflowed; the view stays");
        return;
    }

    state->fovTarget = fov;
    state->fov += (state->fovTarget - state->fov) * GmCamClamp01(10 * dt);

    // The counters advance only with an accepted view; a step refused above returns before them.
    state->sinceWalk += dt;
    state->sinceLook += dt;
    state->sinceHint += dt;
    state->sinceSelect += dt;
    state->sinceReset += dt;
    state->sinceZoom += dt;
}
