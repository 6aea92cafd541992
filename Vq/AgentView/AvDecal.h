// AvDecal.h: timed marks on the ground (map overlays) that fade in, resize and fade out by their class:
// class 0 lives 180 s (in over the first second, out from 160 s), class 1 lives 30 s at half opacity (out
// from 20 s). The game thread.
#pragma once

#include "Engine/Map/MapOverlay.h"

#include <cstdint>

constexpr unsigned AV_DECAL_CLASSES = 2;

// At the agent view's start: the classes' textures (neither class has one now).
void AvDecalLoadTextures();
// Ages every decal by elapsed seconds, applies its class's steps and removes those past their lifetime.
void AvDecalUpdate(float elapsed);
// Closes every decal's overlay and the classes' textures.
void AvDecalShutdown();
// Starts a decal of decalClass on overlay (a duplicate is kept, the caller keeps its own); false with an
// Error line for a class past the table or a null overlay.
bool AvDecalAdd(uint32_t decalClass, HMapOverlay overlay);
unsigned AvDecalCount();
