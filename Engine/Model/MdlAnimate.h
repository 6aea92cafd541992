// MdlAnimate.h: the model clock and the per-frame walk of an instance: advancing its sequence slots with
// their events, the blend weight of the moment, and the pose of its nodes into its graphics models. The
// game thread.
#pragma once

#include "Engine/Model/MdlInstance.h"

#include <cstdint>

constexpr int32_t MDL_UPKEEP_TICKS = 1000000; // ten seconds between sweeps of unused files
constexpr int32_t MDL_FADE_IN_TICKS = 40000;

// Seconds as ticks, truncated toward zero; beyond the range of ticks the nearest end, NaN 0.
int32_t MdlSecondsToTicks(float seconds);
// The module clock: 32-bit ticks that wrap; compare two readings by their signed difference.
uint32_t MdlClock();
// Sets the module clock and restarts the upkeep count (tests start the clock near a wrap).
void MdlSetClock(uint32_t ticks);

// Whether an instance's textures are ready to show (until material sets exist every component draws in
// white and is ready at once); tests set their own, null restores that.
typedef bool (*FMdlMaterialsReady)(const MdlInstance* instance);
void MdlSetMaterialsReadyCheck(FMdlMaterialsReady check);

// Advances one slot by dt, firing its sound events; true when it changed.
bool MdlSlotAdvance(MdlInstance* instance, MdlSequenceSlot* slot, int32_t dt);
// The ramp factor of slot B at the instance's blend elapsed time (0 .. 1).
float MdlBlendRamp(const MdlInstance& instance);
// Advances slot A, the blend and the overlays by ticks; the weight of slot B.
float MdlAdvanceSequences(MdlInstance* instance, int32_t ticks);
// Poses every node with slot B's weight and stores the matrices into the graphics models.
void MdlPoseInstance(MdlInstance* instance, float weight);
// Multiplies world stack 2 by the placement basis and, with scale, the model's scale.
void MdlApplyPlacement(const MdlInstance* instance, bool scale);
// World stack 2 made the identity times the placement matrix; with store, transform 0 of both models.
void MdlLoadWorldTransform(const MdlInstance* instance, bool store);
