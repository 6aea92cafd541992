// GmCamController.h: the game camera's controllers, which decide every frame what the orbit state looks at and
// how fast it follows: follow (the default), death, walk, behind, trail and pair, which follow the player's
// character, the cut-scene camera, the observe and crowd cameras, and the free camera (GmCamFree.h).
// Created and deleted by the camera (GmCam.cpp) only. Game thread.
#pragma once

#include "Base/Rtl/RtlMath.h"

#include <cstdint>

struct GmCamState;

// The controller kinds (the camera derives one from its modes).
enum GmCamKind : unsigned {
    GM_CAM_KIND_FOLLOW = 0,
    GM_CAM_KIND_CINEMATIC = 1,
    GM_CAM_KIND_DEATH = 2,
    GM_CAM_KIND_FREE = 3,
    GM_CAM_KIND_WALK = 4,
    GM_CAM_KIND_BEHIND = 5,
    GM_CAM_KIND_TRAIL = 6,
    GM_CAM_KIND_OBSERVE = 7,
    GM_CAM_KIND_CROWD = 8,
    GM_CAM_KIND_PAIR = 9,
};

class GmCamController {
public:
    virtual ~GmCamController() = default;
    // false: no valid agent, the camera keeps its last view.
    virtual bool Update(GmCamState* state, float dt, uint32_t agent) = 0;
    virtual void EffectAdded(uint32_t skill);
    virtual void Leave(GmCamState* state);
    virtual void Stick(MathVec2 stick);
    virtual void Look(GmCamState* state, uint32_t flags, MathVec2 delta); // the default look
    virtual void Zoom(GmCamState* state, float amount);                   // the default zoom
    virtual void EffectRemoved(uint32_t skill);
};

// Creates the controller of kind and lets it set up state. followed: the followed agent (valid for the kinds
// that need one); target: the camera's target agent; marker: the map marker (observe and crowd).
GmCamController* GmCamControllerCreate(unsigned kind, GmCamState* state, uint32_t followed, uint32_t target,
                                       uint32_t marker);

// The module values the controllers share across their lives.
bool GmCamFirstPerson();
void GmCamTestSetFirstPerson(bool on, float zoomOut); // tests only
float GmCamFirstPersonZoomOut();
