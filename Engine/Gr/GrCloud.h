// GrCloud.h: clouds, particle systems drawn as dynamic geometry: emitters (rings, lines, meshes, rectangles,
// spheres) moved by the model engine, particles born, moved, collided and aged by GrCloudUpdate, and drawn
// as camera-facing or flat quads or single triangles, coloured and sized by ramps over their age. The handle
// is a dynaset's, so GrModelCreate takes it in place of a geoset. An interactive context; the game thread.
#pragma once

#include "Base/Rtl/Handle.h"
#include "Base/Rtl/RtlMath.h"
#include "Engine/Gr/Gr.h"

#include <cstdint>

// The vertex of every particle effect (clouds, lightning, streaks): position, ARGB colour, one texture set.
struct CloudVertex {
    float x, y, z;
    uint32_t color;
    float u, v;
    static constexpr uint32_t Fvf = 265; // position | diffuse | one texture set
};
static_assert(sizeof(CloudVertex) == 24);

// A range of values as the model files give it.
struct GrMinMax {
    float min, max;
};

HANDLE_DECLARE(HGrCloud);

enum EGrCloudFlag : uint32_t {
    GR_CLOUD_QUAD_GEOMETRY = 0x1, // four vertices and six indices per particle instead of one triangle
    GR_CLOUD_FLAT_QUADS = 0x2,    // quads lying in the cloud's x-y plane, turned by each particle's variant
};

enum EGrCloudShape : uint32_t {
    GR_CLOUD_SHAPE_RING = 0,
    GR_CLOUD_SHAPE_LINE = 1,
    GR_CLOUD_SHAPE_MESH = 2, // a random vertex of the emitter's model
    GR_CLOUD_SHAPE_RECT = 3,
    GR_CLOUD_SHAPE_SPHERE = 4,
    GR_CLOUD_SHAPES = 5,
};

enum EGrCloudObstacle : uint32_t {
    GR_CLOUD_OBSTACLE_BOUNCE = 0,
    GR_CLOUD_OBSTACLE_SLIDE = 1,
    GR_CLOUD_OBSTACLE_STICK = 2,
    GR_CLOUD_OBSTACLE_KILL = 3,
    GR_CLOUD_OBSTACLES = 4,
};

// A cloud whose particles live lifetime seconds (min > 0, max >= min), feel force / mass plus acceleration
// and lose drag x velocity per second; transformIndex is the dynaset's. A rebirth probability needs a
// rebirth cloud (a reference is held). Null with an Error line for a lifetime or rebirth it refuses.
HGrCloud GrCloudCreate(unsigned transformIndex, float particleScale, const MathVec3* force,
                       const MathVec3* acceleration, float drag, const GrMinMax* lifetime,
                       float rebirthProbability, HGrCloud rebirthCloud, uint32_t flags);
// Appends an emitter (EGrCloudShape) that gives birth every period seconds; the ranges are {min, max}. The
// new emitter's index, or -1 with an Error line (nothing added) for a shape past the list, a period that is
// not above 0, a mass range that is not above 0, or births too many to keep (more than 65,536 alive).
int GrCloudAddEmitter(HGrCloud cloud, unsigned shape, float period, const GrMinMax* size,
                      const MathVec3* baseVelocity, const GrMinMax* inherit, const GrMinMax* radial,
                      const GrMinMax* random, const GrMinMax* particleMass);
// The current world transform becomes the emitter's (its first axes span rings and rectangles); before the
// first update also its last position. An index past the end is ignored.
void GrCloudSetEmitterTransform(HGrCloud cloud, unsigned emitter);
// The mesh shape's vertices: submodels of model (a reference is held; null drops it). An index past the end
// is ignored; no submodel list is refused with an Error line. Submodels the model lacks emit at the emitter.
void GrCloudSetEmitterModel(HGrCloud cloud, unsigned emitter, HGrModel model, unsigned submodelCount,
                            const unsigned* submodel);
// Replaces the obstacles: planes {nx, ny, nz, d} (4 floats each), types (EGrCloudObstacle), frictions.
// An unknown type refuses the whole set with an Error line; the obstacles stay as they were.
void GrCloudSetObstacles(HGrCloud cloud, unsigned count, const float* planes, const uint32_t* types,
                         const float* frictions);
// Colour (ARGB) and scale keys at ascending ages in seconds, resampled up to 60 times a second of the
// longest lifetime (at most 256 samples). keyCount must be at least 1.
void GrCloudSetColorRamp(HGrCloud cloud, unsigned keyCount, const float* keyTime, const uint32_t* keyColor);
void GrCloudSetScaleRamp(HGrCloud cloud, unsigned keyCount, const float* keyTime, const float* keyScale);
// Animates the particles through frameCount cells of a columns x rows texture atlas from firstCell on, at
// fps frames a second; switches the cloud to quads. No columns, rows or frames (or more than 65,536 frames)
// leave the cloud without frames, with an Error line.
void GrCloudSetTextureFrames(HGrCloud cloud, unsigned columns, unsigned rows, unsigned firstCell,
                             unsigned frameCount, float fps);
// Advances the cloud by dt seconds; emitters below emitterCount whose enabled entry is nonzero give birth.
// context is handed on without effect. Nonzero while particles exist.
unsigned GrCloudUpdate(HGrCloud cloud, float dt, void* context, unsigned emitterCount,
                       const uint32_t* enabled);
// Removes every emitter; the longest life left among the particles in seconds (0 when none).
float GrCloudStopEmitters(HGrCloud cloud);
// The longest life left among the particles in seconds (0 when none); the emitters stay.
float GrCloudGetParticleTime(HGrCloud cloud);
