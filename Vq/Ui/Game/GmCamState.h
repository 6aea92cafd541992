// GmCamState.h: the game camera's orbit state and solver: yaw, pitch and distance around a look-at point with
// their targets and limits, smoothing, an eye kept out of the terrain and the sight solids, three smoothed
// points (eye, back eye, target) and the field of view. The controllers feed it once per frame through
// GmCamStateOrbit. Map queries go through the camera's world table (GmCamLocal.h). Game thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/RtlMath.h"

#include <cmath>
#include <cstdint>

constexpr uint32_t GM_CAM_FLAG_CAMERA_ONLY_LOOK = 0x1; // look input turns only the camera
constexpr uint32_t GM_CAM_FLAG_INVERT_LOOK = 0x2;      // vertical look input negated
constexpr uint32_t GM_CAM_FLAG_NO_COLLISION = 0x4;     // no sight test, no terrain sphere test
constexpr uint32_t GM_CAM_FLAG_ABOVE_GROUND = 0x8;     // eye and back eye at least 100 above the ground
constexpr uint32_t GM_CAM_FLAG_NO_TERRAIN = 0x10;      // no line-of-sight pitch, no ground clearance
constexpr uint32_t GM_CAM_FLAG_PERSIST = 0x20;         // target changes copied into the persistent values

constexpr float GM_CAM_PI = 3.1415927f;
constexpr float GM_CAM_TWO_PI = 6.2831855f;
constexpr float GM_CAM_FOV_DEFAULT = 1.3089970f; // 75 degrees
constexpr float GM_CAM_CELL = 96;                // the terrain grid's cell

// A smoothed point: the current position and the goal it moves towards (inf: not set).
struct GmCamPoint {
    MathVec3 current;
    MathVec3 goal;
};

struct GmCamState {
    uint32_t pitchMode = 1; // 0 automatic (from the distance), 1 manual
    float pitchFar = 0.5235988f;
    float pitchNear = -0.3926991f;
    float distanceFar = 900;
    float distanceNear = 25;
    float yaw = INFINITY;
    float pitch = 0;
    float distance = 400;
    float heightOffset = 0;
    uint32_t flags = 0;
    float persistentYaw = INFINITY; // m_persistentAngle
    float persistentPitch = 0.224f;
    float persistentDistance = 400;
    float rate = 6;
    float sinceWalk = INFINITY, sinceLook = INFINITY, sinceHint = INFINITY, sinceSelect = INFINITY;
    float sinceReset = 0, sinceZoom = INFINITY;
    float yawTarget = INFINITY;
    float pitchTarget = 0.224f;
    float distanceTarget = 400;
    float distanceMax = 900;
    float distanceMin = 25;
    float heightOffsetTarget = 0;
    GmCamPoint eye = {{INFINITY, INFINITY, INFINITY}, {INFINITY, INFINITY, INFINITY}};
    GmCamPoint backEye = eye;
    GmCamPoint target = eye;
    float fov = GM_CAM_FOV_DEFAULT;
    float fovTarget = GM_CAM_FOV_DEFAULT;
    TArray<MathVec3> lineList; // m_lineList: terrain samples along the sight line, reused
};

// Clears the camera-only flag, the yaw, the persistent yaw and the three points; rate 6, since-reset 0,
// height offset target 0, field of view fov.
void GmCamStateReset(GmCamState* state, float fov);
// The per-frame step: look at target from around direction (its yaw sets unset yaws) at smoothing rate.
// A target, direction or dt that is not finite leaves the state as it was (Error line).
void GmCamStateOrbit(GmCamState* state, float dt, float rate, const MathVec3& target, MathVec2 direction,
                     float fov);
void GmCamStateTurnBy(GmCamState* state, float angle, bool immediate);
void GmCamStatePitchBy(GmCamState* state, float angle, bool immediate); // pitch target within +-54 degrees
void GmCamStateZoomBy(GmCamState* state, float amount, bool immediate); // within distance min..max
void GmCamStateFace(GmCamState* state, MathVec2 direction);
void GmCamStateUnwrapYaw(GmCamState* state);
void GmCamStateSetYawTarget(GmCamState* state, float yaw); // the yaw target, and the persistent one when persisting

// The pieces of the solver, exposed for tests and the camera.
float GmCamWrapAngle(float a);
float GmCamSmoothAngle(float current, float goal, float rate, float dt);
float GmCamSmoothValue(float current, float goal, float rate, float dt);
float GmCamPitchForDistance(const GmCamState& state, float distance);
void GmCamSmoothPoint(GmCamPoint* point, float dt, float maxSpeed, float rate, const MathVec3& goal, bool snap);
// The pitch whose sight line from point towards the eye side (direction, a unit vector) stays clear of the
// terrain at distance; pitch unchanged for a zero direction or with GM_CAM_FLAG_NO_TERRAIN.
float GmCamClearPitch(GmCamState* state, MathVec2 direction, float pitch, float distance, const MathVec3& point);
// Drops a sphere of radius from 10000 above eye onto the terrain grid; on contact eye->z rises to the
// contact. Nothing off the map's rectangle. 1 on contact.
unsigned GmCamTerrainLift(MathVec3* eye, float radius);

// The swept-sphere contact of a sphere of radius at start moving along +z with the triangle a, b, c: the
// travel (< *best) written to *best; false when it does not touch nearer. Used by the lift and its tests.
bool GmCamSphereTriangle(const MathVec3& start, float radius, const MathVec3& a, const MathVec3& b,
                         const MathVec3& c, float* best);
