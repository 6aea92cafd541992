// GmCamLocal.h: the game camera's own seams: every call it makes outside Vq/Ui/Game goes through one table,
// which tests replace with scripted worlds, and test access to the camera's inner state. Game thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/RtlMath.h"
#include "Base/Rtl/Types.h"
#include "Vq/Ui/Game/GmCam.h"

#include <cstdint>

struct GmCamState;
class GmCamController;

struct GmCamWorld {
    // The map (plane 0; z points down).
    unsigned (*terrainLine)(MathVec2 start, MathVec2 end, TArray<MathVec3>* samples); // appends, start first
    float (*groundAltitude)(MathVec2 point);                   // the ground's z; a point off the map is clamped
    bool (*sightBlocked)(const MathVec3& from, const MathVec3& to, float* fraction); // the sight solids
    void (*mapRect)(MathRect* rect);                           // an empty rectangle without a map
    // The terrain's height grid: vertices (0, 0) to (*width, *height) exclusive, vertex (i, j) at
    // (x0 + 96 i, y1 - 96 j) of the map rectangle (rows run from its north edge); 0 x 0 without a terrain.
    void (*gridSize)(unsigned* width, unsigned* height);
    void (*gridHeights)(unsigned x0, unsigned y0, unsigned x1, unsigned y1, float* heights); // row order
    // The agent view.
    bool (*agentValid)(uint32_t agent);
    MathVec3 (*agentPosition)(uint32_t agent);
    MathVec2 (*agentFacing)(uint32_t agent);
    float (*agentHeight)(uint32_t agent);
    uint32_t (*agentCharFlags)(uint32_t agent);
    uint32_t (*agentHealthStatus)(uint32_t agent); // the health record's state flags (0x10 dead)
    void (*enumAgents)(uint32_t mask, TArray<uint32_t>* agents);
    void (*enumAgentsInRect)(const MathRect& rect, uint32_t mask, TArray<uint32_t>* agents); // appends
    uint32_t (*teamToken)(uint32_t agent);
    uint32_t (*focusAgent)();
    void (*setOpacity)(uint32_t agent, uint8_t alpha);
    // The character module's controlled character.
    MathVec2 (*charFacing)();                 // (0, 0) without one
    void (*charSetFacingDir)(MathVec2 direction);
    void (*charSetCameraHidden)(bool hidden);
    bool (*charRecentMove)();
    bool (*markerPoint)(uint32_t marker, MathVec2* point); // false when the marker does not exist
    // The cut-scene script's camera, advanced by dt: eye, target, field of view (radians) and the flags
    // (0x1 the script ended, 0x2 glide). false, nothing written, when no script plays.
    bool (*cinematicCamera)(float dt, MathVec3* eye, MathVec3* target, float* fov, uint32_t* flags);
    // Game modules and the runtime.
    bool (*featureEnabled)(unsigned feature);
    uint32_t (*mission)();
    float (*random)(); // [0, 1)
    // The free camera's: the map's terrain work budget (0 normal, 1 flying; nothing without a map) and a coded
    // line shown in the chat output on channel.
    void (*terrainBudget)(unsigned level);
    void (*chatLine)(uint32_t channel, const wchar* codedText);
};

// The table the camera calls; GmCamTestSetWorld(nullptr) restores the real one.
const GmCamWorld& GmCamGetWorld();
void GmCamTestSetWorld(const GmCamWorld* world);
GmCamWorld GmCamRealWorld();

// Test access.
GmCamState& GmCamTestState();
unsigned GmCamTestKind();                 // the kind of the current controller
GmCamController* GmCamTestController();   // null without one
uint32_t GmCamTestTargetAgent();
unsigned GmCamTestEffectCount();
float GmCamGetLookSensitivity();
float GmCamGetFov();                      // radians
