// GrLightning.h: lightning, short-lived jagged bolts struck from source points to target points, flickering
// (their zigzag drawn anew) several times a second and drawn as camera-facing textured ribbons coloured by a
// ramp over their age. The handle is a dynaset's, so GrModelCreate takes it in place of a geoset. An
// interactive context; the game thread.
#pragma once

#include "Engine/Gr/GrCloud.h"

HANDLE_DECLARE(HGrLightning);

enum EGrLightningFlag : uint32_t {
    GR_LIGHTNING_PHASE = 0x1, // each bolt's random phase added to its texture coordinate
};

// Endpoint shapes of sources and targets, sampled anew for every bolt.
enum EGrLightningShape : uint32_t {
    GR_LIGHTNING_RING = 0,       // a ring in the plane of constant z through the position
    GR_LIGHTNING_HEMISPHERE = 1, // a random vector of the radius facing the bolt's other end
    GR_LIGHTNING_SPHERE = 2,     // a random vector of the radius
    GR_LIGHTNING_SHAPES = 3,
};

// Bolts live lifetime seconds (0 < min <= max) and flicker frequency times a second (0: never); numSegments
// interior points (0 is taken as 1), texture scrolls per second, units of bolt per texture repeat, the
// ribbon's half width and the zigzag's amplitude as a share of the bolt's length. Null with an Error line for
// a lifetime it refuses or more segments than 16-bit indices can draw (32,766).
HGrLightning GrLightningCreate(unsigned transformIndex, const GrMinMax* lifetime, float frequency,
                               unsigned numSegments, float scrollRate, float textureLength, float halfWidth,
                               float jitter, uint32_t flags);
// A source striking every period seconds (at least 0.01) the targets of its bits; its index, or -1 with an
// Error line (nothing added) for a shape past the list or a radius with min above max.
int GrLightningAddSource(HGrLightning lightning, unsigned shape, float period, const GrMinMax* radius,
                         const MathVec3* position, uint32_t targetBits);
// A target (its bit set in the target mask); its index, or -1 with an Error line for a shape past the list,
// a radius with min above max, or a 33rd target.
int GrLightningAddTarget(HGrLightning lightning, unsigned shape, const GrMinMax* radius,
                         const MathVec3* position);
// Replace a source's or target's fields (the source's timer is kept) and move the live bolts' ends from it by
// the position's change. An index past the list asserts; a bad shape or radius is refused with an Error line.
void GrLightningSetSource(HGrLightning lightning, unsigned index, unsigned shape, float period,
                          const GrMinMax* radius, const MathVec3* position, uint32_t targetBits);
void GrLightningSetTarget(HGrLightning lightning, unsigned index, unsigned shape, const GrMinMax* radius,
                          const MathVec3* position);
// Colour keys (ARGB) at ascending ages in seconds, resampled up to 60 times a second of the longest lifetime
// (at most 16 samples). No keys are refused with an Error line.
void GrLightningSetColorRamp(HGrLightning lightning, unsigned keyCount, const float* keyTime,
                             const uint32_t* keyColor);
// Advances by dt seconds (at most 1): ages and removes bolts, flickers, lets the sources of sourceMask
// strike the targets of targetMask. Nonzero while bolts are alive.
unsigned GrLightningUpdate(HGrLightning lightning, float dt, uint32_t sourceMask, uint32_t targetMask);
