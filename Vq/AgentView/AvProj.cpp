// AvProj.cpp: projectiles: the arc over the terrain, the placement along it and the flight's end.
#include "Vq/AgentView/AvProj.h"

#include "Base/Rtl/List.h"
#include "Base/Rtl/Log.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/MapQuery.h"
#include "Vq/AgentView/AvPending.h"

#include <cmath>

// Flies models between two points along an arc that is fixed at creation. AvProjCreate checks its
// input, gets a record, solves the arc once and links the record to the flying list.
// AvProjUpdateAll then advances each flying record's clock, and the position is computed afresh
// from start, arc and clock. Once the clock passes the flight time, the model is closed and the
// record moves to the free list, so a record holds a model only while it flies.
struct AvProjectile {
    HModel model = nullptr;
    MathVec3 start = {0, 0, 0};
    MathVec3 end = {0, 0, 0};
    float flightTime = 0;
    AvProjArc arc = {};
    uint32_t flags = 0;
    float elapsed = 0;
    int32_t streakClass = 0;
    TLink<AvProjectile> m_link;
};

namespace {

constexpr uint32_t PROJ_MODEL_FLAGS = 2, PROJ_PLAY_FLAGS = 6;
constexpr float PROJ_IMPACT_SOUND_LATE = 1; // seconds past the arrival after which the impact stays silent
constexpr unsigned PROJ_IMPACT_EVENT = 0;

// Both lists run through the record's single m_link, so a record can be on only one of them at a
// time.
struct AvProjState {
    LIST_DECLARE(AvProjectile, m_link) flying, free;
    TArray<MathVec3> points; // the terrain under the last arc solved
};
AvProjState s_proj;

bool AvProjFinite(const MathVec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// The g term is not halved, so g is half the vertical acceleration. With vz = -720 and g = 720 the
// offset at 0.5 s is 0.5 * (-720 + 360) = -180, which is 180 units above the start, and at 1 s it
// is back to 0.
MathVec3 AvProjPositionAt(const AvProjectile& proj, float t) {
    const AvProjArc& arc = proj.arc;
    return {proj.start.x + t * arc.vx, proj.start.y + t * arc.vy, proj.start.z + t * (arc.vz + arc.g * t)};
}

// The argument order matters: swapping a and b flips the sign, and AvProjPlace would then get an
// up vector that points down.
MathVec3 AvProjCross(const MathVec3& a, const MathVec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

// False for a vector without a length (or a length that is not finite).
bool AvProjNormalize(MathVec3* v) {
    const float length = sqrtf(v->x * v->x + v->y * v->y + v->z * v->z);
    // The negated comparison also catches a NaN length. On failure v keeps its old components,
    // which AvProjPlace then logs.
    if (!(length > 0) || !std::isfinite(length)) return false;
    v->x /= length;
    v->y /= length;
    v->z /= length;
    return true;
}

void AvProjPlace(const AvProjectile& proj, float t) {
    const MathVec3 position = AvProjPositionAt(proj, t);
    // The velocity is the derivative of AvProjPositionAt, hence 2 * g * t in z.
    MathVec3 forward = {proj.arc.vx, proj.arc.vy, proj.arc.vz + 2 * proj.arc.g * t};
    if (proj.flags & AV_PROJ_FLAG_BACKWARDS) forward = {-forward.x, -forward.y, -forward.z};
    if (!AvProjNormalize(&forward)) {
        LogMsg(LOG_ERROR, "Projectile forward: (%g,%g,%g)", (double)forward.x, (double)forward.y,
               (double)forward.z);
        // Each component is 1 / sqrt(3), so the replacement still has length 1 as the up
        // computation below expects.
        forward = {0.57735f, 0.57735f, 0.57735f};
    }
    // The unit vector across forward in its vertical plane, pointing up (z grows downward).
    MathVec3 up = AvProjCross(forward, AvProjCross(forward, {0, 0, 1}));
    if (!AvProjNormalize(&up)) {
        // Why: a flight straight up or down has no vertical plane of its own; the model's default up serves.
        LogMsg(LOG_ERROR, "AvProjPlace: no up for forward (%g,%g,%g)", (double)forward.x, (double)forward.y,
               (double)forward.z);
        ModelSetPosition(proj.model, &position, &forward);
        return;
    }
    ModelSetPosition(proj.model, &position, &forward, &up);
}

// True when the flight is over (the record is back on the free list).
bool AvProjUpdate(AvProjectile* proj, float elapsed, TArray<HGrModel>* drawList) {
    // The clock before this step; the streak further down is started from a zero here.
    const float previous = proj->elapsed;
    proj->elapsed += elapsed;
    if (proj->flightTime < proj->elapsed) {
        if (proj->elapsed - proj->flightTime < PROJ_IMPACT_SOUND_LATE) {
            // The impact is placed at the arc's end, not at the overshot clock time, so a long
            // frame does not push the sound past the target.
            const MathVec3 arrival = AvProjPositionAt(*proj, proj->flightTime);
            AvSoundPlayEvent(proj->model, PROJ_IMPACT_EVENT, &arrival, 0);
        }
        s_proj.free.LinkTail(proj);
        HandleClose(proj->model);
        // Records on the free list must carry no model, because AvProjShutdown deletes them
        // without closing one.
        proj->model = nullptr;
        return true;
    }
    AvProjPlace(*proj, proj->elapsed);
    ModelAnimate(proj->model, elapsed, drawList, 0);
    // Streak class 0 means no streak. The streak gets the time left after this step, so it does
    // not outlast the flight.
    if (previous == 0 && proj->streakClass)
        AvStreakCreate((unsigned)proj->streakClass, proj->model, fmaxf(0, proj->flightTime - proj->elapsed), 1, 1);
    return false;
}

} // namespace

bool AvProjSolveArc(const MathVec3& start, const MathVec3& end, float flightTime, AvProjArc* arc) {
    if (start.x == end.x && start.y == end.y) ASSERT_TEXT("proj->end != proj->start");
    TArray<MathVec3>& points = s_proj.points;
    points.Trim(0);
    if (!MapQueryTerrainLine({start.x, start.y}, {end.x, end.y}, &points) || !points.Count()) return false;
    // Each point as (distance along the path, 0, height relative to the start).
    for (unsigned i = 0; i < points.Count(); ++i) {
        MathVec3& p = points[i];
        const float dx = p.x - start.x, dy = p.y - start.y;
        p = {sqrtf(dx * dx + dy * dy), 0, p.z - start.z};
    }
    const MathVec3& last = points[points.Count() - 1];
    const float T = flightTime;
    // The smaller z is the higher point, so a target below the ground is raised to the surface.
    const float H = fminf(end.z - start.z, last.z); // the target, or the ground above it
    const float s = last.x / T;
    if (s == 0) return false;
    float g = AV_PROJ_CURVATURE;
    float vz = H / T - g * T;
    if (T > AV_PROJ_FIT_MIN_TIME) {
        // With both ends fixed, a larger g lifts the whole arc between them, so a later correction
        // does not undo an earlier one. The first and last points are skipped because g has no
        // influence there.
        for (unsigned i = 1; i + 1 < points.Count(); ++i) {
            const float d = points[i].x, h = points[i].z;
            const float t = d / s;
            if (!(t * (vz + g * t) > h)) continue; // the arc passes above the ground here
            const float A = (d - s * T) * (d * T);
            if (A == 0) continue;
            // The g that makes the arc touch this point. For T = 1, s = 1000, H = 0 and a hill of
            // h = -300 at d = 500, A is -250000 and g becomes 1200; then vz = -1200 and the height
            // at 0.5 s is exactly -300.
            g = fminf(s * (s * T * h - d * H) / A, AV_PROJ_MAX_CURVATURE);
            // vz must follow every change of g, or the arc would no longer reach H at time T. The
            // limit on vz also bounds long flights: with H = 0 and g = 720, vz is -720 * T, so a
            // flight of more than about 6.9 s is refused.
            vz = H / T - T * g;
        }
    }
    const float angle = atan2f(end.y - start.y, end.x - start.x);
    arc->vx = s * cosf(angle);
    arc->vy = s * sinf(angle);
    arc->vz = vz;
    arc->g = g;
    if (arc->vx == 0 && arc->vy == 0) return false;
    // Why the negated tests: a curvature that is not a number is refused too.
    if (!(fabsf(g) <= AV_PROJ_MAX_CURVATURE) || !(fabsf(vz) <= AV_PROJ_MAX_VZ)) return false;
    return true;
}

AvProjectile* AvProjCreate(const wchar* modelFile, const MathVec3* start, const MathVec3* end, float flightTime,
                           uint32_t flags) {
    ASSERT(modelFile && start && end);
    if (flightTime == 0) return nullptr;
    if (!std::isfinite(flightTime) || flightTime < 0 || !AvProjFinite(*start) || !AvProjFinite(*end)) {
        LogMsg(LOG_ERROR, "AvProjCreate: flight of %g s from (%g,%g,%g) to (%g,%g,%g) refused", (double)flightTime,
               (double)start->x, (double)start->y, (double)start->z, (double)end->x, (double)end->y,
               (double)end->z);
        return nullptr;
    }
    // The refusals up to the distance test come before a record is taken or a model created, so
    // they have nothing to undo.
    if (!ModelPreload(modelFile)) return nullptr;
    const float dx = end->x - start->x, dy = end->y - start->y;
    const float distanceSq = dx * dx + dy * dy;
    if (distanceSq < AV_PROJ_MIN_DISTANCE * AV_PROJ_MIN_DISTANCE ||
        distanceSq > AV_PROJ_MAX_DISTANCE * AV_PROJ_MAX_DISTANCE)
        return nullptr;

    AvProjectile* proj = s_proj.free.Head();
    if (proj)
        s_proj.free.Unlink(proj);
    else
        proj = new AvProjectile;
    proj->model = ModelCreate(modelFile, start, PROJ_MODEL_FLAGS, nullptr);
    proj->start = *start;
    proj->end = *end;
    proj->flightTime = flightTime;
    proj->flags = flags;
    // A reused record still carries its last flight's values, so the clock and the streak class
    // must be reset here.
    proj->elapsed = 0;
    proj->streakClass = 0;
    if (proj->end.x == proj->start.x && proj->end.y == proj->start.y)
        proj->end = {proj->end.x + 1, proj->end.y + 1, proj->end.z + 1};
    if (!AvProjSolveArc(proj->start, proj->end, flightTime, &proj->arc)) {
        // The model already exists at this point, so a failed arc has to close it and give the
        // record back.
        s_proj.free.LinkTail(proj);
        HandleClose(proj->model);
        proj->model = nullptr;
        return nullptr;
    }
    ModelPlaySequence(proj->model, AV_PROJ_FLIGHT_ANIMATION, PROJ_PLAY_FLAGS);
    // Linked only once the arc is solved, so the update does not meet a half-built flight.
    s_proj.flying.LinkTail(proj);
    return proj;
}

// Must be called before the first update, which is where the class is read. The pointer should not
// be used after the flight ends, since the record may by then belong to another projectile.
void AvProjSetStreak(AvProjectile* projectile, int32_t streakClass) {
    ASSERT(projectile);
    if (streakClass < 0 || (unsigned)streakClass >= STREAK_CLASSES) ASSERT_TEXT("streakClass < STREAK_CLASSES");
    projectile->streakClass = streakClass;
}

bool AvProjUpdateAll(float elapsedSeconds, TArray<HGrModel>* drawList) {
    for (AvProjectile* proj = s_proj.flying.Head(); proj;) {
        // Fetched before the update, which may move the record to the free list and so change its
        // link.
        AvProjectile* next = s_proj.flying.Next(proj);
        AvProjUpdate(proj, elapsedSeconds, drawList);
        proj = next;
    }
    return true;
}

unsigned AvProjFlyingCount() {
    unsigned count = 0;
    for (AvProjectile* proj = s_proj.flying.Head(); proj; proj = s_proj.flying.Next(proj)) ++count;
    return count;
}

void AvProjShutdown() {
    while (AvProjectile* proj = s_proj.flying.Head()) {
        s_proj.flying.Unlink(proj);
        HandleClose(proj->model);
        delete proj;
    }
    while (AvProjectile* proj = s_proj.free.Head()) {
        s_proj.free.Unlink(proj);
        delete proj;
    }
    s_proj.points.Clear();
}
