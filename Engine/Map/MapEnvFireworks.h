// MapEnvFireworks.h: a fireworks show over the map: flashes and rockets that burst into rings or spheres of
// coloured sparks, with trails of smoke, and one light that takes the colour of the latest burst. This part
// moves the particles and drives the light; the game thread.
#pragma once

#include "Engine/Sound/Snd.h"

#include "Engine/Gr/GrGeoset.h"
#include "Engine/Gr/GrLight.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/RtlMath.h"

#include <cstdint>

constexpr unsigned ENV_FIREWORKS_LISTS = 4;      // flashes and ring sparks, sphere sparks, smoke, unused
constexpr unsigned ENV_FIREWORKS_MAX_ITEMS = 20; // a spawn that reaches this many is dropped at once
constexpr float ENV_FIREWORKS_LIGHT_FACTOR = 2.0f;

struct EnvParticle {
    MathVec3 position, velocity, acceleration;
    float age, lifetime;
    float sizeBirth, sizeDeath;
    uint32_t color; // A R G B
    uint32_t carriesLight;
    float fadeIn, hold; // fractions of the lifetime
};

enum EEnvFireworkKind : unsigned { ENV_FIREWORK_FLASH = 0, ENV_FIREWORK_RING = 1, ENV_FIREWORK_SPHERE = 2 };
struct EnvFireworkItem {
    unsigned kind;
    MathVec3 start, target; // rockets: from the ground under the burst point up to it
    float time, trail;
};

struct CEnvFireworks {
    HGrLight light;
    uint32_t lightCarried; // some particle drives the light
    TArray<EnvFireworkItem> items;
    float timers[3]; // the flash, ring and sphere spawners
    TArray<EnvParticle> lists[ENV_FIREWORKS_LISTS];
    unsigned palette;                     // 0 or 1
    HGrDynaset sets[ENV_FIREWORKS_LISTS]; // one per list; with the model, only while a device exists
    HGrModel model;
    HSound sound; // the show's sound while it plays; null without one
};

// A show with palette (0 or 1): a black directional light pointing (0, 0, 1) in the global zone, when a
// device exists a model of four particle lists drawn with textures (null names: none), and soundName
// (null or empty: none) played through the map's sound calls (g_mapSoundCalls) as a sound of type 1 until
// the show is destroyed.
CEnvFireworks* EnvFireworksCreate(const wchar* const textures[ENV_FIREWORKS_LISTS], const wchar* soundName,
                                  unsigned palette);
// Appends the show's model (when it has one).
void EnvFireworksAddModel(CEnvFireworks* fireworks, TArray<HGrModel>* models);
// Spawns, moves and retires items and particles and drives the light from the particle that carries it.
void EnvFireworksUpdate(CEnvFireworks* fireworks, float elapsedSeconds, const MathVec3& position,
                        const MathVec3& viewDirection);
void EnvFireworksDestroy(CEnvFireworks* fireworks); // null is ignored

// A particle's brightness at n (its age over its lifetime, 0 to 1): rising over fadeIn, full over hold,
// then falling to 0 at the end.
float EnvFireworksFade(float n, float fadeIn, float hold);
// Appends a particle to list; with wantsLight it drives the light unless another particle does.
void EnvFireworksAddParticle(CEnvFireworks* fireworks, unsigned list, const EnvParticle& particle,
                             bool wantsLight);

// One vertex of the particles' quads: position, ARGB colour, texture coordinates (vertex format 265).
struct EnvFireworkVertex {
    float x, y, z;
    uint32_t color;
    float u, v;
};
// The camera-facing quads of count particles: 4 vertices and 6 indices each. halfRight and halfUp are the
// billboard's half axes; a particle's size grows from birth to death with its age, and its alpha follows
// EnvFireworksFade.
void EnvFireworksBuildQuads(unsigned count, const EnvParticle* particles, const MathVec3& halfRight,
                            const MathVec3& halfUp, EnvFireworkVertex* vertices, uint16_t* indices);
// The billboard's half axes for view direction f: right (f.y, -f.x, 0) normalised, up across f and right.
void EnvFireworksBillboard(const MathVec3& viewDirection, MathVec3* halfRight, MathVec3* halfUp);
