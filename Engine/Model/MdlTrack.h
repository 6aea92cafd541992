// MdlTrack.h: keyframe tracks of a skeleton (key search and the samplers of each kind of track) and the
// pose of one node or one texture transform built on the graphics core's transform stacks. Times are
// model ticks on the animation's own time line. Tracks point into a skeleton record's chunk, so keys are
// read unaligned.
#pragma once

#include "Base/Rtl/RtlMath.h"
#include "Engine/Model/MdlFile.h"

#include <cstdint>
#include <vector>

// A track: count key times (signed 32-bit, strictly increasing) and their values; count 0: absent.
struct MdlKeys {
    const uint8_t* times = nullptr;
    const uint8_t* values = nullptr;
    unsigned count = 0;
};

// A node's tracks: position and scale (3 floats a key), rotation (quaternion x, y, z, w a key).
struct MdlNodeTracks {
    MdlKeys position, rotation, scale;
};
// A texture transform's tracks: offset and scale (3 floats a key).
struct MdlTexTracks {
    MdlKeys offset, scale;
};

// Node flags.
enum : uint32_t {
    MDL_NODE_POP_MASK = 0xFF,           // how far the world stack goes back before the node
    MDL_NODE_NO_TRANSFORM = 0x10000000, // no submodel transform of its own
    MDL_NODE_BILLBOARD = 0x40000000,    // faces the viewer
    MDL_NODE_BILLBOARD_UP = 0x80000000, // turns about the vertical axis only
};
// Texture transform flags.
enum : uint32_t {
    MDL_TEX_CLOCK = 0x8000000,      // runs on the module clock
    MDL_TEX_PROJECTED = 0x20000000, // maps projected coordinates
};

constexpr uint32_t MDL_PUSH_LEVELS = 30; // levels of the graphics core's transform stacks
// Deepest nesting of nodes: the stack's levels less the empty level and one the caller pushes first.
constexpr uint32_t MDL_NODE_DEPTH = MDL_PUSH_LEVELS - 2;

// The key pair around t: index lo (0 .. count-2) and the fraction toward lo+1 (0 before the first key,
// 1 after the last). count >= 2 and increasing times: the skeleton's reader checks them (MdlKeysValid).
struct MdlKeyAt {
    unsigned lo;
    float fraction;
};
MdlKeyAt MdlKeyFind(const MdlKeys& keys, int32_t t);

void MdlSampleVector(const MdlKeys& keys, int32_t t, float out[3]);
float MdlSampleScalar(const MdlKeys& keys, int32_t t);
void MdlSampleRotation(const MdlKeys& keys, int32_t t, float out[4]);
// Colour keys of 4 bytes (three channels, then alpha): each byte interpolated and truncated; alpha also
// scaled by opacity (0 .. 1).
void MdlSampleColor(const MdlKeys& keys, int32_t t, float opacity, uint8_t out[4]);
// The index of the last key at or before t (0 before the first key).
unsigned MdlSampleStep(const MdlKeys& keys, int32_t t);
// The time of a track that runs on the module clock: clock modulo its span (non-negative), 0 when the
// first and last key times are equal.
int32_t MdlClockTime(const MdlKeys& keys, uint32_t clock);

// The normalised linear blend of q0 and q1 with weight f along the shorter arc.
void MdlQuatBlend(const float q0[4], const float q1[4], float f, float out[4]);
// The three rows (rotation and translation p) of a unit quaternion, as GrTransformMultiplyBasis takes them.
void MdlQuatToBasis(const float q[4], const MathVec3& p, float rows[3][4]);

// True when count is 0 or at least 2 and the times increase strictly.
bool MdlKeysValid(const uint8_t* times, unsigned count);
// True when the three tracks are valid (MdlKeysValid) and every scale key is above 0 (the graphics core
// scales by positive factors only).
bool MdlNodeTracksValid(const MdlNodeTracks& tracks);
// True when every node's count goes back no further than what the nodes before it pushed, and the nodes
// never push deeper than MDL_NODE_DEPTH.
bool MdlNodesValid(const std::vector<MdlTrack>& nodes);
// The node tracks and the texture tracks of a skeleton's records.
MdlNodeTracks MdlNodeTracksOf(const MdlTrack& track);
MdlTexTracks MdlTexTracksOf(const MdlCurve& curve);

// One side of a blended pose or an overlay: the animation's tracks for the node and its time.
struct MdlPoseSide {
    const MdlNodeTracks* tracks;
    int32_t time;
};
struct MdlPoseOverlay {
    MdlPoseSide side;
    float weight;
};
// What one node is posed from. b and weight: the second slot of a blend (weight 0: a single slot).
// Overlays, when given, replace the slots: each mixes slot A's side with its own. bases: the facing and
// the upright billboard bases (3 rows of 4 floats each) of the current view. carry: called in the node's
// space (lights and attachments), may be null.
struct MdlPoseNodeArgs {
    MathVec3 pivot;
    uint32_t flags;
    MdlPoseSide a;
    MdlPoseSide b;
    float weight;
    const MdlPoseOverlay* overlays;
    unsigned overlayCount;
    const float (*bases)[3][4];
    void (*carry)(void* context);
    void* context;
};
// Goes back on the world stack by the node's count (count 0: a child of the node before, which stays
// saved) and leaves the node's matrix there (the submodel
// transform the caller stores unless flag MDL_NODE_NO_TRANSFORM is set). The game thread.
void MdlPoseNode(const MdlPoseNodeArgs& args);

// Makes texture stack 3 the texture transform of a skeleton's record: base offset and flags from the
// record's words, time from the clock for clock records, else slot A's, mixed with slot B's by weight.
void MdlPoseTexture(const MdlCurve& record, uint32_t clock, int32_t timeA, int32_t timeB, float weight);
