// GmCam.cpp: the game camera: its modes and the controller they select, the followed and locked agents, the
// per-frame update and view query, the effects on the controlled character, shakes, the fading of the
// player's own character, the real world table, and the default view that places a camera before it runs.
#include "Vq/Ui/Game/GmCam.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Random.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/MapQuery.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/Char/Cli/ChCliValues.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Char/Cli/CharCliRequest.h"
#include "Vq/Char/Cli/ChCliMap.h"
#include "Vq/Cinematic/Cli/CinematicCli.h"
#include "Vq/Comm/CommCli.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Ui/Game/GmCamController.h"
#include "Vq/Ui/Game/GmCamLocal.h"
#include "Vq/Ui/Game/GmCamState.h"
#include "Base/Rtl/RtlMath.h"

#include <cmath>

namespace {

// Runs one process-wide camera. Mode flags are ranked into a kind, and the kind, together with the
// followed agent or marker and the target agent, decides which controller is built; the
// controllers work on the shared GmCamState. GmCamUpdate advances the shake, lets the controller
// step the state, reads the view back out with the shake added, then fades the focus agent if the
// eye is close. Before a controller exists GmCamUpdate yields no view, so after GmCamReset
// something such as GmCamSetAgent must build one. The camera's frame reaches the map, agents and
// mission through the GmCamWorld table, which tests can replace.
constexpr float GM_CAM_DEFAULT_DISTANCE = 400;
// Radians, about 12.8 degrees of downward look.
constexpr float GM_CAM_DEFAULT_PITCH = 0.224f;
constexpr float GM_CAM_TARGET_HEIGHT = 80; // the target above the ground (z points down)
constexpr float GM_CAM_ALTITUDE_RADIUS = 1; // the smallest circle the terrain answers for
// Bounds the effect set; GmCamEffectAdd logs and drops a new effect id once 64 are held.
constexpr unsigned GM_CAM_EFFECTS_MAX = 64;
// Stands for "no effect found" in GmCamEffectRemove; it must stay outside the skill ranges of
// GmCamPairTest, or removing an unknown effect would switch the pair mode off.
constexpr uint32_t GM_CAM_SKILL_NONE = 3436;
// While an effect with this skill is held, GmCamUpdateFade leaves opacity as it last set it.
constexpr uint32_t GM_CAM_SKILL_NO_FADE = 2504;

// The effect id is the key within the set; several entries may share one skill.
struct GmCamEffect {
    uint32_t effect, skill, value;
};

// The camera object (one per process; GmCamReset gives it its starting state).
struct GmCamObject {
    // At most one of followed and marker is nonzero: GmCamSetAgent and GmCamSetMarker each clear
    // the other.
    uint32_t followed = 0;
    GmCamState state;
    // Owned here; replaced through GmCamDeleteController so that Leave runs before the delete.
    GmCamController* controller = nullptr;
    MathVec2 rotateRate = {0, 0};
    // The agent and alpha last applied by the fade. They let unchanged frames skip the work and
    // tell whose opacity to restore when the agent changes.
    uint32_t fadedAgent = 0;
    uint8_t fadedAlpha = 255;
    uint32_t targetAgent = 0;
    // The last usable view, handed out when the current one is not finite. The starting pair
    // already differs in x and y, so it is a valid direction before the first good frame.
    MathVec3 lastEye = {1, 1, 1};
    MathVec3 lastTarget = {0, 0, 0};
    uint32_t marker = 0;
    uint32_t lookBack = 0;
    // Seconds of shake left; 0 means that the view gets no offset.
    float shakeTime = 0;
    float jitter = 0;
    // Nonzero selects the curve shake, 0 the jitter. It outlasts shakeTime by one update, which is
    // how GmCamUpdate knows that there is a finished curve to clear.
    float periodCopy = 0;
    // The kind the modes ask for. The running controller may differ, as GmCamApplyKind falls back
    // to the follow controller when the followed agent is not valid.
    unsigned kind = 0;
    float amplitude = 0, period = 0, phase = 0;
    MathVec3 shake[3] = {}; // oldest, middle, newest
    // Unordered, since removal moves the last entry into the gap.
    GmCamEffect effects[GM_CAM_EFFECTS_MAX] = {};
    unsigned effectCount = 0;
};

// Kept outside the camera object: GmCamResetObject leaves the flags alone, and GmCamReset clears
// both.
uint32_t s_gmCamMode[GM_CAM_MODES];
// Radians, equal to 75 degrees.
float s_gmCamFov = 1.3089970f;
float s_gmCamLookSensitivity = 1.0f;
// Borrowed, not copied: the table a test sets must outlive its use.
const GmCamWorld* s_gmCamWorldOverride = nullptr;

void GmCamResetObject(GmCamObject* cam);

// The initialiser runs once, on first use, so the object takes the field of view set by then and
// no caller can see it before its reset.
GmCamObject& GmCamCam() {
    static GmCamObject* s_cam = [] {
        static GmCamObject s_object;
        GmCamResetObject(&s_object);
        return &s_object;
    }();
    return *s_cam;
}

// Leave gets the state while the controller still exists, so it can put back what it changed
// before a successor is created on the same state. The null afterwards makes a second call do
// nothing.
void GmCamDeleteController(GmCamObject* cam) {
    if (!cam->controller) return;
    cam->controller->Leave(&cam->state);
    delete cam->controller;
    cam->controller = nullptr;
}

// The controller goes first because its Leave works on the state that is reset below. The curve's
// amplitude, period, phase and points may stay stale: with shakeTime and periodCopy at 0 nothing
// reads them, and GmCamShake rewrites them all.
void GmCamResetObject(GmCamObject* cam) {
    GmCamDeleteController(cam);
    cam->followed = 0;
    cam->effectCount = 0;
    GmCamStateReset(&cam->state, s_gmCamFov);
    cam->rotateRate = {0, 0};
    cam->fadedAgent = 0;
    cam->fadedAlpha = 255;
    cam->targetAgent = 0;
    cam->lastEye = {1, 1, 1};
    cam->lastTarget = {0, 0, 0};
    cam->shakeTime = cam->jitter = cam->periodCopy = 0;
    cam->marker = 0;
    cam->lookBack = 0;
    cam->kind = 0;
}

// The first mode that is on wins, so the table's order is the priority. With the cinematic and
// walk modes both on the result is the cinematic kind; once the cinematic mode goes off, walk
// takes over without being set again.
unsigned GmCamKindFromModes() {
    struct ModeKind {
        unsigned mode, kind;
    };
    static const ModeKind s_gmCamPriority[] = {
        {GM_CAM_MODE_FREE, GM_CAM_KIND_FREE},       {GM_CAM_MODE_CROWD, GM_CAM_KIND_CROWD},
        {GM_CAM_MODE_OBSERVE, GM_CAM_KIND_OBSERVE}, {GM_CAM_MODE_CINEMATIC, GM_CAM_KIND_CINEMATIC},
        {GM_CAM_MODE_DEATH, GM_CAM_KIND_DEATH},     {GM_CAM_MODE_PAIR, GM_CAM_KIND_PAIR},
        {GM_CAM_MODE_TRAIL, GM_CAM_KIND_TRAIL},     {GM_CAM_MODE_WALK, GM_CAM_KIND_WALK},
        {GM_CAM_MODE_BEHIND, GM_CAM_KIND_BEHIND},
    };
    for (const ModeKind& m : s_gmCamPriority)
        if (s_gmCamMode[m.mode]) return m.kind;
    return GM_CAM_KIND_FOLLOW;
}

// The id alone is not enough, as the agent may have gone from the view since it was set.
bool GmCamFollowedValid(const GmCamObject& cam) {
    return cam.followed && GmCamGetWorld().agentValid(cam.followed);
}

// Rebuilds the controller from the current kind and subjects, even if the kind is unchanged.
// Callers change the object's fields first, because the new controller is created from them.
void GmCamApplyKind(GmCamObject* cam) {
    GmCamDeleteController(cam);
    const unsigned kind = cam->kind;
    // The free camera needs no subject, so it is built whatever is followed.
    if (kind == GM_CAM_KIND_FREE) {
        cam->controller = GmCamControllerCreate(kind, &cam->state, cam->followed, cam->targetAgent, cam->marker);
        return;
    }
    if (kind == GM_CAM_KIND_OBSERVE || kind == GM_CAM_KIND_CROWD) {
        // With neither agent nor marker there is no controller, and GmCamUpdate leaves the
        // caller's view untouched until one of them is set.
        if (cam->followed || cam->marker)
            cam->controller = GmCamControllerCreate(kind, &cam->state, cam->followed, cam->targetAgent, cam->marker);
        return;
    }
    if (!GmCamFollowedValid(*cam)) {
        // cam->kind keeps the kind asked for. Setting the same mode again does not retry it, as
        // GmCamSetMode sees no change; the next rebuild, for instance from GmCamSetAgent, does.
        cam->controller =
            GmCamControllerCreate(GM_CAM_KIND_FOLLOW, &cam->state, cam->followed, cam->targetAgent, cam->marker);
        return;
    }
    cam->controller = GmCamControllerCreate(kind, &cam->state, cam->followed, cam->targetAgent, cam->marker);
    if (kind == GM_CAM_KIND_CINEMATIC || kind == GM_CAM_KIND_DEATH || kind == GM_CAM_KIND_PAIR) return;
    ASSERT(cam->controller);
    // A new controller knows nothing of effects that began earlier, so it is told of the held ones
    // here. The cinematic, death and pair kinds have returned above and get no replay.
    for (unsigned i = 0; i < cam->effectCount; ++i) cam->controller->EffectAdded(cam->effects[i].skill);
}

// True for certain skills in three missions only; the mission is asked first, so elsewhere the
// same skill leaves the pair mode alone.
bool GmCamPairTest(uint32_t skill) {
    const uint32_t mission = GmCamGetWorld().mission();
    if (mission != 686 && mission != 687 && mission != 688) return false;
    return (skill >= 2310 && skill <= 2327) || (skill >= 2401 && skill <= 2408) || skill == 2410;
}

bool GmCamHasSkill(const GmCamObject& cam, uint32_t skill) {
    for (unsigned i = 0; i < cam.effectCount; ++i)
        if (cam.effects[i].skill == skill) return true;
    return false;
}

// Draws x, y and z in that order, so a scripted random source gives repeatable offsets. A draw of
// 0.75 with size 8 gives 2; draws from 0 to 1 stay within half the size either way.
MathVec3 GmCamRandomOffset(float size) {
    const GmCamWorld& world = GmCamGetWorld();
    const float x = (world.random() - 0.5f) * size, y = (world.random() - 0.5f) * size;
    return {x, y, (world.random() - 0.5f) * size};
}

// Drops the oldest point and draws a new one; three calls replace the whole curve.
void GmCamShiftShake(GmCamObject* cam) {
    cam->shake[0] = cam->shake[1];
    cam->shake[1] = cam->shake[2];
    cam->shake[2] = GmCamRandomOffset(cam->amplitude);
}

bool GmCamFinite3(const MathVec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// Reads the view out of the state without stepping it. The shake goes into the results and not
// into the state, so it never builds up from frame to frame. Even plain queries refresh lastEye
// and lastTarget.
void GmCamViewQuery(GmCamObject* cam, bool honourLookBack, MathVec3* eye, MathVec3* target, float* fov) {
    *eye = honourLookBack && cam->lookBack ? cam->state.backEye.current : cam->state.eye.current;
    *target = cam->state.target.current;
    *fov = cam->state.fov;
    ASSERT(*fov != 0.0f);
    // The same offset moves eye and target, so the shake shifts the view without turning it.
    if (cam->shakeTime != 0) {
        MathVec3 offset;
        if (cam->periodCopy == 0)
            offset = GmCamRandomOffset(cam->jitter);
        else
            MathCurvePoint(cam->phase, cam->shake[0], cam->shake[1], cam->shake[2], &offset);
        *eye = {eye->x + offset.x, eye->y + offset.y, eye->z + offset.z};
        *target = {target->x + offset.x, target->y + offset.y, target->z + offset.z};
    }
    // Why: before the first orbit step the points are unset, and map data may have spoiled them; only a
    // finite view that looks somewhere other than straight down or up is kept.
    if (GmCamFinite3(*eye) && GmCamFinite3(*target) && (target->x != eye->x || target->y != eye->y)) {
        cam->lastEye = *eye;
        cam->lastTarget = *target;
    } else {
        *eye = cam->lastEye;
        *target = cam->lastTarget;
    }
}

// Works on squared distances: 4225 is 65 squared and 3025 is 55 squared. From 65 outwards the
// agent is opaque, up to 55 it is invisible, and between them alpha rises linearly.
void GmCamUpdateFade(GmCamObject* cam, const MathVec3& eye, const MathVec3& target) {
    if (GmCamHasSkill(*cam, GM_CAM_SKILL_NO_FADE)) return;
    const GmCamWorld& world = GmCamGetWorld();
    const float dx = eye.x - target.x, dy = eye.y - target.y, dz = eye.z - target.z;
    float d2 = dx * dx + dy * dy + dz * dz;
    // A distance that is not a number counts as far away, which gives full opacity and no
    // candidate.
    if (std::isnan(d2)) d2 = INFINITY;
    const uint32_t candidate = d2 < 4225 ? world.focusAgent() : 0;
    uint8_t alpha;
    if (d2 >= 4225)
        alpha = 255;
    else if (d2 <= 3025)
        alpha = 0;
    else {
        // At distance 60 this is 5 / 10 * 255 = 127.5, rounded to 128.
        const float a = std::round((std::sqrt(d2) - 55) / 10 * 255);
        alpha = a >= 255 ? 255 : (uint8_t)a;
    }
    // Opacity is sent only when the agent or the alpha changes, not on every frame.
    if (candidate == cam->fadedAgent && alpha == cam->fadedAlpha) return;
    // Must come before the candidate is handled: the hidden flag is one for the controlled
    // character, so clearing it afterwards would undo the new agent's setting. Moving out of range
    // also ends here, with candidate 0.
    if (cam->fadedAgent && cam->fadedAgent != candidate && world.agentValid(cam->fadedAgent)) {
        world.setOpacity(cam->fadedAgent, 255);
        world.charSetCameraHidden(false);
    }
    if (candidate && world.agentValid(candidate)) {
        world.setOpacity(candidate, alpha);
        world.charSetCameraHidden(alpha == 0);
    }
    cam->fadedAgent = candidate;
    cam->fadedAlpha = alpha;
}

// ---- The real world

// Why: the map's queries log an Error when asked between maps; the camera may run a frame there and then
// simply sees no terrain and no solids.
unsigned GmCamRealTerrainLine(MathVec2 start, MathVec2 end, TArray<MathVec3>* samples) {
    return MapIsCreated() ? MapQueryTerrainLine(start, end, samples) : 0;
}
float GmCamRealGroundAltitude(MathVec2 point) {
    return MapIsCreated() ? MapGetAltitude({point.x, point.y, 0, 0}, 0) : 0.0f;
}
// The fraction starts at 1, the whole line, so without a map the line counts as clear from end to
// end.
bool GmCamRealSightBlocked(const MathVec3& from, const MathVec3& to, float* fraction) {
    *fraction = 1;
    return MapIsCreated() && MapTestLineOfSight(from, to, 4, fraction, 0) != 0;
}
void GmCamRealMapRect(MathRect* rect) {
    if (MapIsCreated())
        MapGetRect(rect);
    else
        *rect = {0, 0, -1, -1}; // empty: every point lies off it
}
// The upper bounds of the vertex rectangle serve as the size; without a map it is 0 by 0.
void GmCamRealGridSize(unsigned* width, unsigned* height) {
    *width = *height = 0;
    if (!MapIsCreated()) return;
    TrnRect rect;
    MapGetVertexRect(&rect);
    *width = rect.x1;
    *height = rect.y1;
}
// Has no map check of its own, so call it only while a map exists and within the size
// GmCamRealGridSize gives.
void GmCamRealGridHeights(unsigned x0, unsigned y0, unsigned x1, unsigned y1, float* heights) {
    MapGetTerrainHeights(x0, y0, x1, y1, heights);
}
uint32_t GmCamRealHealthStatus(uint32_t agent) {
    // Cleared first, so a query that fills nothing in yields status 0.
    AvStatRecord stat = {};
    AvGetHealth(agent, &stat);
    return stat.status;
}
void GmCamRealSetOpacity(uint32_t agent, uint8_t alpha) {
    AvSetTargetOpacity(agent, alpha);
}
// The controlled character's direction, its turn towards a direction (which the character module holds
// back while the character is held, dead or turning by key) and its recent walk, turn or stop.
void GmCamRealCharSetFacingDir(MathVec2 direction) {
    CharCliControlledSetDirection(direction);
}
bool GmCamRealCharRecentMove() {
    return CharCliControlledRecentlyActed() != 0;
}
// The character module keeps no camera-hidden state yet: the request goes nowhere until it does.
void GmCamRealCharSetCameraHidden(bool) {}
void GmCamRealEnumInRect(const MathRect& rect, uint32_t mask, TArray<uint32_t>* agents) {
    AvEnumAgentsInRegion(rect, mask, agents);
}
// When the marker has no point this returns false and leaves the output as it was.
bool GmCamRealMarkerPoint(uint32_t marker, MathVec2* point) {
    MapPoint p = {};
    if (!CharCliGetMarkerPoint(marker, &p)) return false;
    *point = {p.x, p.y};
    return true;
}
// Why: the script's camera asserts that a script exists; a frame of the cut-scene camera after the script
// went (a stop from the server) simply ends the mode.
bool GmCamRealCinematicCamera(float dt, MathVec3* eye, MathVec3* target, float* fov, uint32_t* flags) {
    if (!CinematicCliIsPlaying()) return false;
    float e[3], t[3];
    CinematicCliUpdateCamera(dt, e, t, fov, flags);
    *eye = {e[0], e[1], e[2]};
    *target = {t[0], t[1], t[2]};
    return true;
}
bool GmCamRealFeature(unsigned feature) {
    return ClientFeatureIsEnabled(feature) != 0;
}
void GmCamRealTerrainBudget(unsigned level) {
    if (MapIsCreated()) MapSetTerrainBudget(level);
}

} // namespace

// Each entry is bound by hand; one added to GmCamWorld needs its line here, or the camera would
// call an unset pointer.
GmCamWorld GmCamRealWorld() {
    GmCamWorld w;
    w.terrainLine = GmCamRealTerrainLine;
    w.groundAltitude = GmCamRealGroundAltitude;
    w.sightBlocked = GmCamRealSightBlocked;
    w.mapRect = GmCamRealMapRect;
    w.gridSize = GmCamRealGridSize;
    w.gridHeights = GmCamRealGridHeights;
    w.agentValid = AvValidate;
    w.agentPosition = AvGetPosition;
    w.agentFacing = AvGetFacing;
    w.agentHeight = AvGetHeight;
    w.agentCharFlags = AvGetCharFlags;
    w.agentHealthStatus = GmCamRealHealthStatus;
    w.enumAgents = AvEnumAgents;
    w.enumAgentsInRect = GmCamRealEnumInRect;
    w.teamToken = AgentGetTeamToken;
    w.focusAgent = AvGetFocusAgent;
    w.setOpacity = GmCamRealSetOpacity;
    w.charFacing = CharCliControlledGetDirection;
    w.charSetFacingDir = GmCamRealCharSetFacingDir;
    w.charSetCameraHidden = GmCamRealCharSetCameraHidden;
    w.charRecentMove = GmCamRealCharRecentMove;
    w.markerPoint = GmCamRealMarkerPoint;
    w.cinematicCamera = GmCamRealCinematicCamera;
    w.featureEnabled = GmCamRealFeature;
    w.mission = MissionCliGetMission;
    w.random = RandomFloat;
    w.terrainBudget = GmCamRealTerrainBudget;
    w.chatLine = CommCliDisplayCodedText;
    return w;
}

// The override is looked up on every call, so a test can swap tables at any time; a null override
// brings back the real table, built once on first use.
const GmCamWorld& GmCamGetWorld() {
    if (s_gmCamWorldOverride) return *s_gmCamWorldOverride;
    static const GmCamWorld s_real = GmCamRealWorld();
    return s_real;
}

void GmCamTestSetWorld(const GmCamWorld* world) {
    s_gmCamWorldOverride = world;
}

// ---- The frame

void GmCamUpdate(float dt, MathVec3* eye, MathVec3* target, float* fov) {
    // The shake advances before the controller is looked at, so it runs out on time even while
    // there is none.
    GmCamObject& cam = GmCamCam();
    if (cam.shakeTime != 0) {
        // Stops at exactly 0, because the other code tests for 0. The frame that reaches it
        // already shows no offset.
        cam.shakeTime = cam.shakeTime - dt > 0 ? cam.shakeTime - dt : 0;
        if (cam.periodCopy != 0) {
            cam.phase += dt / cam.period;
            // Why: a tiny period or a long frame would shift for ever; three shifts renew every point.
            for (unsigned shifts = 0; cam.phase >= 1; ++shifts) {
                // A phase of 5.4 shifts three times to 2.4, and the remainder 0.4 is kept.
                if (shifts == 3) {
                    cam.phase = std::fmod(cam.phase, 1.0f);
                    break;
                }
                GmCamShiftShake(&cam);
                cam.phase -= 1;
            }
            // Catches a negative phase from a negative period, and the not-a-number that fmod
            // gives for an infinite phase.
            if (!(cam.phase >= 0 && cam.phase < 1)) cam.phase = 0;
        }
    } else if (cam.periodCopy != 0) {
        cam.periodCopy = cam.period = cam.amplitude = cam.phase = 0;
        cam.shake[0] = cam.shake[1] = cam.shake[2] = {0, 0, 0};
    }
    if (!cam.controller) return;
    // A held turn is fed in as look input scaled by the frame time: a rate of 0.5 over 0.02
    // seconds gives 16. It counts as looking, hence the reset of sinceLook.
    if (cam.rotateRate.x != 0 || cam.rotateRate.y != 0) {
        cam.controller->Look(&cam.state, GM_CAM_LOOK_TURN,
                             {cam.rotateRate.x * dt * 1600, cam.rotateRate.y * dt * 1600});
        cam.state.sinceLook = 0;
    }
    // On false the outputs keep the caller's values and the fade is left alone.
    if (!cam.controller->Update(&cam.state, dt, cam.followed)) return;
    GmCamViewQuery(&cam, true, eye, target, fov);
    GmCamUpdateFade(&cam, *eye, *target);
}

// Works without a controller too, since it reads the state or the last usable view.
void GmCamGetView(MathVec3* position, MathVec3* target, float* fov) {
    ASSERT(position);
    ASSERT(target);
    ASSERT(fov);
    *position = *target = {0, 0, 0};
    *fov = 0;
    GmCamViewQuery(&GmCamCam(), true, position, target, fov);
}

// The vector is not normalised; its length is the distance from eye to target. With lookBack false
// it gives the forward view even while the player looks back.
void GmCamGetViewDir(MathVec3* vector, bool lookBack) {
    MathVec3 eye, target;
    float fov;
    GmCamViewQuery(&GmCamCam(), lookBack, &eye, &target, &fov);
    *vector = {target.x - eye.x, target.y - eye.y, target.z - eye.z};
}

// ---- Modes and what the camera follows

void GmCamSetMode(unsigned mode, bool on) {
    ASSERT(mode < GM_CAM_MODES);
    s_gmCamMode[mode] = on;
    GmCamObject& cam = GmCamCam();
    const unsigned kind = GmCamKindFromModes();
    if (kind == cam.kind) return;
    cam.kind = kind;
    GmCamApplyKind(&cam);
}

uint32_t GmCamGetMode(unsigned mode) {
    ASSERT(mode < GM_CAM_MODES);
    return s_gmCamMode[mode];
}

// The flags are cleared along with the object so that the two agree. No controller is left until a
// setter builds one.
void GmCamReset() {
    for (uint32_t& m : s_gmCamMode) m = 0;
    GmCamResetObject(&GmCamCam());
}

// Always rebuilds, even for the same agent.
void GmCamSetAgent(uint32_t agent) {
    GmCamObject& cam = GmCamCam();
    cam.followed = agent;
    cam.marker = 0;
    GmCamApplyKind(&cam);
}

void GmCamSetMarker(uint32_t marker) {
    GmCamObject& cam = GmCamCam();
    cam.followed = 0;
    cam.marker = marker;
    GmCamApplyKind(&cam);
}

void GmCamAgentRemoved(uint32_t agent) {
    GmCamObject& cam = GmCamCam();
    // The test for 0 matters: without it, removing agent 0 would match an empty followed field and
    // rebuild the controller.
    if (!agent || agent != cam.followed) return;
    cam.followed = 0;
    // A running cut-scene camera keeps its controller, which is not restarted because the agent
    // went.
    if (cam.kind != GM_CAM_KIND_CINEMATIC) GmCamApplyKind(&cam);
}

// Acts as a toggle: passing the agent already targeted clears it, as do 0 and the followed agent.
// Without a target those calls do nothing, which avoids a needless rebuild.
void GmCamSetTargetAgent(uint32_t agent) {
    GmCamObject& cam = GmCamCam();
    if (agent && agent != cam.followed && agent != cam.targetAgent) {
        cam.targetAgent = agent;
        GmCamApplyKind(&cam);
    } else if (cam.targetAgent) {
        cam.targetAgent = 0;
        GmCamApplyKind(&cam);
    }
}

// ---- Input

void GmCamSetLookBack(bool on) {
    // Only switching on is refused in the free mode; switching off works in any mode.
    if (on && s_gmCamMode[GM_CAM_MODE_FREE]) return;
    GmCamCam().lookBack = on;
}

void GmCamSetCameraOnlyLook(bool on) {
    GmCamState& state = GmCamCam().state;
    state.flags = on ? state.flags | GM_CAM_FLAG_CAMERA_ONLY_LOOK : state.flags & ~GM_CAM_FLAG_CAMERA_ONLY_LOOK;
}

bool GmCamGetCameraOnlyLook() {
    return (GmCamCam().state.flags & GM_CAM_FLAG_CAMERA_ONLY_LOOK) != 0;
}

void GmCamSetInvertLook(bool on) {
    GmCamState& state = GmCamCam().state;
    state.flags = on ? state.flags | GM_CAM_FLAG_INVERT_LOOK : state.flags & ~GM_CAM_FLAG_INVERT_LOOK;
}

// Inversion is applied when the rate is stored, so changing the invert flag later leaves a held
// rate as it is until the next call. GmCamLookInput reads the flag for each input instead.
void GmCamSetRotateRate(MathVec2 rate) {
    if (GmCamCam().state.flags & GM_CAM_FLAG_INVERT_LOOK) rate.y = -rate.y;
    GmCamCam().rotateRate = rate;
}

void GmCamLookInput(uint32_t flags, MathVec2 delta) {
    GmCamObject& cam = GmCamCam();
    if (cam.state.flags & GM_CAM_FLAG_INVERT_LOOK) delta.y = -delta.y;
    if (cam.controller) cam.controller->Look(&cam.state, flags, delta);
    cam.state.sinceLook = 0;
}

void GmCamZoomInput(float amount) {
    GmCamObject& cam = GmCamCam();
    if (cam.controller) cam.controller->Zoom(&cam.state, amount);
    cam.state.sinceLook = 0;
}

// Unlike look and zoom input, this does not restart sinceLook.
void GmCamStickInput(MathVec2 stick) {
    GmCamObject& cam = GmCamCam();
    if (cam.controller) cam.controller->Stick(stick);
}

void GmCamNoteWalk() {
    GmCamCam().state.sinceWalk = 0;
}

void GmCamNoteHint() {
    GmCamCam().state.sinceHint = 0;
}

void GmCamNoteSelect() {
    GmCamCam().state.sinceSelect = 0;
}

// ---- Effects, shakes, settings

void GmCamEffectAdd(const GmCamEffectRecord& record) {
    GmCamObject& cam = GmCamCam();
    // Comes before the effect is stored. If this rebuilds the controller, the new one hears of the
    // effect once, from the call at the end, and not also from a replay.
    if (GmCamPairTest(record.skill)) GmCamSetMode(GM_CAM_MODE_PAIR, true);
    GmCamEffect* entry = nullptr;
    // An id already held has its record overwritten, so a repeated effect takes no second place.
    for (unsigned i = 0; i < cam.effectCount; ++i)
        if (cam.effects[i].effect == record.effect) entry = &cam.effects[i];
    if (!entry) {
        // Why: effect ids come from the server; the set stays bounded.
        if (cam.effectCount == GM_CAM_EFFECTS_MAX) {
            LogMsg(LOG_ERROR, "GmCamEffectAdd: %u effects already; effect %u (skill %u) is dropped",
                   GM_CAM_EFFECTS_MAX, record.effect, record.skill);
            return;
        }
        entry = &cam.effects[cam.effectCount++];
    }
    *entry = {record.effect, record.skill, record.value};
    if (cam.controller) cam.controller->EffectAdded(record.skill);
}

void GmCamEffectRemove(uint32_t effect) {
    GmCamObject& cam = GmCamCam();
    uint32_t skill = GM_CAM_SKILL_NONE;
    for (unsigned i = 0; i < cam.effectCount; ++i) {
        if (cam.effects[i].effect != effect) continue;
        skill = cam.effects[i].skill;
        if (cam.controller) cam.controller->EffectRemoved(skill);
        // The last entry fills the gap; the loop ends right after, so the moved entry need not be
        // looked at.
        cam.effects[i] = cam.effects[--cam.effectCount];
        break;
    }
    // Comes after the removal, so a controller built by this change is not told of the effect that
    // has just ended.
    if (GmCamPairTest(skill)) GmCamSetMode(GM_CAM_MODE_PAIR, false);
}

// Leaves periodCopy alone: during a curve shake the curve still supplies the offset, and only the
// remaining time changes.
void GmCamShakeJitter(float magnitude, float seconds) {
    GmCamObject& cam = GmCamCam();
    cam.jitter = magnitude;
    cam.shakeTime = seconds;
}

void GmCamShake(float amplitude, float period, float seconds) {
    GmCamObject& cam = GmCamCam();
    cam.phase = 0;
    cam.amplitude = amplitude;
    cam.period = period;
    cam.shake[0] = cam.shake[1] = cam.shake[2] = {0, 0, 0};
    // Three shifts fill all three points with random offsets, so the curve is complete from the
    // first frame.
    for (int i = 0; i < 3; ++i) GmCamShiftShake(&cam);
    cam.jitter = 0;
    cam.shakeTime = seconds;
    cam.periodCopy = period;
}

void GmCamSetFov(float degrees) {
    // Why: the value comes from the preference file; a view needs a field of view that is not 0.
    if (!(degrees > 0 && degrees < 180)) {
        LogMsg(LOG_ERROR, "GmCamSetFov: %g degrees is no field of view; it stays", (double)degrees);
        return;
    }
    // Converts to radians for the next reset of the state; the view in progress is not changed
    // here.
    s_gmCamFov = degrees * 3.1415927f / 180;
}

void GmCamSetLookSensitivity(float value) {
    // Keeps the value above 0; one that is not a number also becomes 0.001.
    s_gmCamLookSensitivity = value > 0.001f ? value : 0.001f;
}

float GmCamGetLookSensitivity() {
    return s_gmCamLookSensitivity;
}

float GmCamGetFov() {
    return s_gmCamFov;
}

GmCamState& GmCamTestState() {
    return GmCamCam().state;
}

unsigned GmCamTestKind() {
    return GmCamCam().kind;
}

// Valid until the next rebuild or reset, which deletes the controller.
GmCamController* GmCamTestController() {
    return GmCamCam().controller;
}

uint32_t GmCamTestTargetAgent() {
    return GmCamCam().targetAgent;
}

unsigned GmCamTestEffectCount() {
    return GmCamCam().effectCount;
}

// ---- The default view

namespace {

// value within [low, high]; a value that is not a number becomes low.
float GmCamWithin(float value, float low, float high) {
    if (!(value >= low)) return low;
    return value > high ? high : value;
}

} // namespace

// Calls the map directly and not through the world table, so a map must be set. With yaw 0 the eye
// ends about 390 back along x and 89 above the target, 400 away in all; above means a smaller z.
void GmCamDefaultView(MathVec2 point, float yaw, MathVec3* eye, MathVec3* target) {
    MathRect rect;
    MapGetRect(&rect);
    const MathVec2 onMap = {GmCamWithin(point.x, rect.x0, rect.x1), GmCamWithin(point.y, rect.y0, rect.y1)};
    // Why: the start point comes from the game server; off the terrain the altitude query has no answer.
    if (onMap.x != point.x || onMap.y != point.y)
        LogMsg(LOG_ERROR, "GmCamDefaultView: the point is off the map; its nearest point on the map is taken");
    *target = {onMap.x, onMap.y, MapGetTerrainAltitude(onMap, GM_CAM_ALTITUDE_RADIUS) - GM_CAM_TARGET_HEIGHT};
    const float level = std::cos(GM_CAM_DEFAULT_PITCH);
    *eye = {target->x - GM_CAM_DEFAULT_DISTANCE * std::cos(yaw) * level,
            target->y - GM_CAM_DEFAULT_DISTANCE * std::sin(yaw) * level,
            target->z - GM_CAM_DEFAULT_DISTANCE * std::sin(GM_CAM_DEFAULT_PITCH)};
}
