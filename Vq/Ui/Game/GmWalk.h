// GmWalk.h: the walking module's calls that the game view and the core actions make, and the key-action
// query of the game view's keys. Until walking and the key actions are built each records its call to the
// stand-in log (Base/Rtl/StandIn.h) and changes nothing; GmIsKeyAction148Held answers false. The game thread.
#pragma once

#include "Base/Rtl/RtlMath.h"
#include "Engine/Map/Map.h"

#include <cstdint>

void GmWalkTimeStep(float seconds);
void GmWalkToPoint(MathVec2 screenPoint); // a click on the ground at the view's point (-1..1, +y up)
void GmWalkToPosition(const MapPoint& position);
void GmWalkMouseStart();
void GmWalkMouseMove(MathVec2 point);
void GmWalkMouseButtons(uint32_t mask, bool down);
void GmWalkMouseEnd();
void GmWalkReset();
void GmWalkSetOption66(uint32_t value);
void GmWalkSetStick(MathVec2 stick);
// The walking keys: registered for the view's frame; a key down or up sets *handled when it is a walking key.
void GmWalkRegisterKeys(uint32_t frameId);
void GmWalkKeyDown(uint32_t key, bool* handled);
void GmWalkKeyUp(uint32_t key, bool* handled);

bool GmIsKeyAction148Held();
