// MdlAttach.h: what an instance carries along as it moves and animates: its playing sounds, the children its
// nodes carry, the world places of its action points, and the child models its sequences spawn.
// The game thread.
#pragma once

#include "Engine/Model/MdlInstance.h"

#include <cstdint>

// Moves every playing sound of the instance to its offset in the world; a sound that has ended is closed and
// forgotten. Sets MODEL_FLAG_HAS_SOUNDS while any is left.
void MdlMoveSounds(MdlInstance* instance);
// Gives a sound that starts every sound-script value of the instance.
void MdlGiveSoundValues(const MdlInstance& instance, HModelSound sound);

// Where the node being posed hands its action points on: the next action point of the instance, in file
// order.
struct MdlCarryState {
    MdlInstance* instance;
    unsigned nextPoint = 0;
    unsigned nextLight = 0; // the geometry's lights go to the nodes that carry one, in order
    uint32_t nodeFlags = 0; // of the node being posed
};
// Places what the current node carries (its action-point count is in its flags) with the node's matrix
// current on world stack 2: the children at its action points and the points' world positions and
// directions, and with MDL_NODE_LIGHT the next light of the geometry (its position or direction).
constexpr uint32_t MDL_NODE_LIGHT = 0x4000000;
void MdlCarryNode(MdlCarryState* state, uint32_t nodeFlags);

// The child-model events of a slot's animation with a <= time < b (absolute ticks): each spawns its model.
void MdlFireModelEvents(MdlInstance* instance, const MdlSequenceSlot& slot, int32_t a, int32_t b);
// Creates the child model of name index nameIndex of the skeleton file names and links it at its attach
// point: for good when time is MDL_SPAWN_FOREVER, else to be released once done. A child that is not built,
// names no point or leads back to a model being spawned is not linked (the last with an Error line).
constexpr int32_t MDL_SPAWN_FOREVER = 0x7FFFFFFF;
void MdlSpawnChild(MdlInstance* instance, const MdlSkeletonFile& names, uint32_t nameIndex, int32_t time);

// The skeleton file whose tracks and events a slot plays: the instance's own, or a merged animation file.
const MdlSkeletonFile& MdlAnimationFile(const MdlInstance& instance, const MdlSequenceSlot& slot);
