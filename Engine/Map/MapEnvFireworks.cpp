// MapEnvFireworks.cpp: the fireworks show's items, particles and light.
#include "Engine/Map/MapEnvFireworks.h"
#include "Engine/Map/MapEnvLocal.h"
#include "Engine/Map/MapSound.h"

#include "Engine/Gr/GrModel.h"

#include "Base/Rtl/Random.h"
#include "Base/Rtl/RtlVec.h"

#include <algorithm>
#include <cmath>

namespace {

// Runs a fireworks show: timers launch items, items turn into particles, and particles become
// camera-facing quads plus one coloured directional light. EnvFireworksUpdate does a whole frame
// in a fixed order: spawn, age and move particles, step the items, write the vertex buffers, then
// set the light. Items add to the particle lists, with one list for each geoset and material of
// the model. At most one particle at a time carries the light, tracked by lightCarried. Without a
// graphics device the show has no model, but its items, particles and light still run.
constexpr float PI = 3.14159265f;
constexpr float BURST_DISTANCE = 14036.0f;
constexpr float FLIGHT_TIME = 1.0f, TRAIL_STEP = 1.0f / 40;
// ARGB colours, six for each of the two palettes. Burst draws one per explosion, so the coloured
// particles and the light carrier of a burst match.
const uint32_t PALETTES[2][6] = {{0xFF10F7FF, 0xFF0096E9, 0xFF00D3FF, 0xFFEE4500, 0xFFC82900, 0xFFF79E00},
                                 {0xFF21875A, 0xFF07FFE6, 0xFF4CC83F, 0xFF298906, 0xFF2CB983, 0xFFA36990}};
// a and b are the two ends of the range from which EnvFireworksUpdate draws the longest wait
// before the next item of this kind.
struct Spawner {
    float a, b;
    unsigned kind;
};
// Entry s belongs to timers[s], and the spawn loop runs over exactly these three, so a new kind
// needs both extended.
const Spawner SPAWNERS[3] = {
    {5.0f, 1.0f, ENV_FIREWORK_FLASH}, {3.0f, 0.25f, ENV_FIREWORK_RING}, {3.0f, 0.5f, ENV_FIREWORK_SPHERE}};
const uint8_t BLACK[3] = {0, 0, 0};
constexpr uint32_t VERTEX_FORMAT = 265, LAYER_FLAGS = 0x1E2, MATERIAL_FLAGS = 0x1C0;
constexpr uint32_t FIREWORKS_SOUND_FLAGS = 1; // sound type 1
// 16-bit indices address at most this many quads of one list.
constexpr unsigned MAX_DRAWN = 65536 / 4;

// The point lies on a half circle of radius 14036 on the negative y side, and e sets only its
// height. With e = PI / 6, z is -7018, which is above the ground because z grows downward.
MathVec3 BurstPoint() {
    const float q = RandomFloatRange(-PI, 0), e = RandomFloatRange(PI / 16, 2 * PI / 5);
    return {BURST_DISTANCE * cosf(q), BURST_DISTANCE * sinf(q), -BURST_DISTANCE * sinf(e)};
}

float RandComponent() {
    return (float)RandomRand() * 2 / (float)RANDOM_RAND_MAX - 1;
}

// A random unit direction.
MathVec3 Direction() {
    MathVec3 d = {RandComponent(), RandComponent(), RandComponent()};
    // A vector shorter than 0.1 has no dependable direction and could be zero, so straight up is
    // used instead of normalising it.
    if (d.x * d.x + d.y * d.y + d.z * d.z < 0.01f) d = {0, 0, -1};
    MathNormalize(&d);
    return d;
}

EnvParticle Particle(const MathVec3& at, const MathVec3& velocity, float lifetime, float birth, float death,
                     uint32_t color, float fadeIn, float hold) {
    // Zeroing first leaves the age and the acceleration at 0. fadeIn and hold are fractions of the
    // lifetime, not seconds: 0.1 of a 2 s life is 0.2 s.
    EnvParticle p = {};
    p.position = at;
    p.velocity = velocity;
    p.lifetime = lifetime;
    p.sizeBirth = birth;
    p.sizeDeath = death;
    p.color = color;
    p.fadeIn = fadeIn;
    p.hold = hold;
    return p;
}

MathVec3 Scale(const MathVec3& v, float k) {
    return {v.x * k, v.y * k, v.z * k};
}

// Replaces a rocket that has arrived with its particles, all starting at the target. A ring goes
// to list 0 and a sphere to list 1; each ends with a particle of size 0 that cannot be seen and
// exists only to carry the light in the burst's colour.
void Burst(CEnvFireworks* fw, const EnvFireworkItem& item) {
    const uint32_t c = PALETTES[fw->palette ? 1 : 0][RandomRand() % 6];
    const MathVec3 at = item.target, still = {0, 0, 0};
    if (item.kind == ENV_FIREWORK_RING) {
        // One random number sets both the ring's speed and the size of its white flash, so faster
        // rings get bigger flashes. With s = 0.5 the speed is 1850 and the flash grows to 5750.
        const float s = RandomFloat(), speed = 1200 + 1300 * s;
        const float fadeIn = RandomFloatRange(0.05f, 0.15f), hold = RandomFloatRange(0, 0.6f);
        EnvFireworksAddParticle(
            fw, 0, Particle(at, still, 0.6f, 250, 4000 + 3500 * s, 0xFFFFFFFF, fadeIn, hold), false);
        const MathVec3 axis = Direction();
        for (unsigned i = 0; i < 59; ++i) {
            MathVec3 d = Direction();
            float dot = d.x * axis.x + d.y * axis.y + d.z * axis.z;
            // A direction almost along the axis leaves little once its axial part is removed, so
            // it is drawn once more.
            if (dot >= 0.95f) {
                d = Direction();
                dot = d.x * axis.x + d.y * axis.y + d.z * axis.z;
            }
            // Taking away the part along the axis puts the direction in the ring's plane. For axis
            // (0, 0, 1) and d = (0.6, 0, 0.8), dot is 0.8 and the rest (0.6, 0, 0) normalises to
            // (1, 0, 0). Equal lengths keep the particles on one growing circle.
            MathVec3 across = {d.x - dot * axis.x, d.y - dot * axis.y, d.z - dot * axis.z};
            MathNormalize(&across);
            EnvFireworksAddParticle(fw, 0, Particle(at, Scale(across, speed), 2.0f, 100, 500, c, 0.1f, 0.3f),
                                    false);
        }
        EnvFireworksAddParticle(fw, 0, Particle(at, still, 2.0f, 0, 0, c, 0.1f, 0.3f), true);
    } else {
        for (unsigned i = 0; i < 99; ++i)
            EnvFireworksAddParticle(
                fw, 1, Particle(at, Scale(Direction(), 2000), 2.0f, 100, 1000, c, 0.1f, 0.3f), false);
        EnvFireworksAddParticle(fw, 1, Particle(at, still, 2.0f, 0, 0, c, 0.1f, 0.3f), true);
    }
}

// One step of an item; false when it is done.
bool UpdateItem(CEnvFireworks* fw, EnvFireworkItem* item, float elapsed) {
    // A flash has no flight: it leaves one white particle that asks for the light, and is finished
    // in the frame it was launched.
    if (item->kind == ENV_FIREWORK_FLASH) {
        const MathVec3 still = {0, 0, 0};
        EnvFireworksAddParticle(fw, 0, Particle(BurstPoint(), still, 0.6f, 250, 5000, 0xFFFFFFFF, 0.1f, 0),
                                true);
        return false;
    }
    item->time += elapsed;
    MathVec3 at;
    // The clamp stops a long frame from carrying the last trail puff beyond the target.
    VecLerp(&at, item->start, item->target, std::min(item->time / FLIGHT_TIME, 1.0f));
    item->trail += elapsed;
    if (item->trail > TRAIL_STEP) {
        // The timer restarts from 0, so a call leaves one puff at most. With steps of 0.01 s it
        // passes 0.025 on every third call; with steps of 0.05 s, on every call.
        item->trail = 0;
        const MathVec3 still = {0, 0, 0};
        EnvFireworksAddParticle(fw, 2, Particle(at, still, 2.0f, 100, 2000, 0x30FFFFFF, 0.1f, 0.4f), false);
    }
    if (item->time > FLIGHT_TIME) {
        Burst(fw, *item);
        return false;
    }
    return true;
}

EnvFireworkItem NewItem(unsigned kind) {
    EnvFireworkItem item = {};
    item.kind = kind;
    if (kind != ENV_FIREWORK_FLASH) {
        item.target = BurstPoint();
        // The start is directly below the target at z = 0, so the rocket climbs straight up. A
        // flash needs neither point, as UpdateItem picks its place.
        item.start = {item.target.x, item.target.y, 0};
    }
    return item;
}

uint8_t Channel(uint32_t color, unsigned shift) {
    return (uint8_t)(color >> shift);
}

} // namespace

// n is the age as a fraction of the lifetime. With fadeIn 0.1 and hold 0.3, n = 0.05 gives 0.5, n
// = 0.2 gives 1, and n = 0.7 gives 1 - 0.3 / 0.6 = 0.5.
float EnvFireworksFade(float n, float fadeIn, float hold) {
    if (fadeIn != 0 && n < fadeIn) return n / fadeIn;
    if (n < fadeIn + hold) return 1;
    const float rest = 1 - fadeIn - hold;
    // Why: a particle whose fade-in and hold fill its life has nothing left to fade over; at its end it is
    // dark instead of 0 / 0.
    return rest > 0 ? 1 - (n - fadeIn - hold) / rest : 0;
}

void EnvFireworksAddParticle(CEnvFireworks* fw, unsigned list, const EnvParticle& particle, bool wantsLight) {
    EnvParticle p = particle;
    // Cleared whatever the caller passed, so the mark is granted only here and stays in step with
    // lightCarried. A request made while another particle holds the light is dropped, not queued.
    p.carriesLight = 0;
    if (wantsLight && !fw->lightCarried) {
        p.carriesLight = 1;
        fw->lightCarried = 1;
    }
    fw->lists[list].Add(p);
}

CEnvFireworks* EnvFireworksCreate(const wchar* const textures[ENV_FIREWORKS_LISTS], const wchar* soundName,
                                  unsigned palette) {
    CEnvFireworks* fw = new CEnvFireworks();
    fw->palette = palette;
    if (soundName && *soundName) fw->sound = g_mapSoundCalls.play(soundName, FIREWORKS_SOUND_FLAGS);
    // Starts black, so it adds no light until a carrier exists. The initial direction (0, 0, 1) is
    // straight down.
    fw->light = GrLightCreateGlobal(GR_LIGHT_DIRECTIONAL, BLACK, 0);
    const MathVec3 down = {0, 0, 1};
    g_envLightOutputs.setDirection(fw->light, &down, 0);
    for (TArray<EnvParticle>& list : fw->lists) list.SetChunk(3);
    // Stops here with no model; EnvFireworksUpdate and EnvFireworksAddModel test for that, and the
    // light already exists.
    if (!GrDeviceIsCreated()) return fw;
    static const uint32_t s_ops[ENV_FIREWORKS_LISTS] = {4, 4, 7, 4};
    HGrGeoset geosets[ENV_FIREWORKS_LISTS];
    HGrMaterial materials[ENV_FIREWORKS_LISTS];
    for (unsigned k = 0; k < ENV_FIREWORKS_LISTS; ++k) {
        fw->sets[k] = GrDynasetCreate(VERTEX_FORMAT, 0);
        // The same object seen as a geoset, not a second one to close. The model therefore shows
        // whatever EnvFireworksUpdate writes into the set.
        geosets[k] = HandleCast<HGrGeoset>((HHandle)fw->sets[k]);
        const uint32_t white = 0xFFFFFFFF;
        // A null array, a null entry and an empty path all lead to a plain white texture, so each
        // list has a material.
        HGrTexture texture = textures && textures[k] && *textures[k] ? GrTextureCreateFromFile(textures[k], 0)
                                                                     : GrTextureCreateColor(&white);
        const uint32_t flags = LAYER_FLAGS;
        materials[k] = GrMaterialCreate(1, &texture, &s_ops[k], &flags, nullptr, nullptr, MATERIAL_FLAGS,
                                        s_ops[k] == 7 ? 9 : 10);
        HandleClose(texture);
    }
    fw->model = GrModelCreate(ENV_FIREWORKS_LISTS, geosets, materials, nullptr, nullptr);
    for (HGrMaterial m : materials) HandleClose(m);
    // Particle positions are already world coordinates, so the model keeps an identity transform.
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(fw->model, 0);
    return fw;
}

void EnvFireworksAddModel(CEnvFireworks* fw, TArray<HGrModel>* models) {
    if (fw->model) models->Add(fw->model);
}

void EnvFireworksUpdate(CEnvFireworks* fw, float elapsed, const MathVec3&, const MathVec3& viewDirection) {
    for (unsigned s = 0; s < 3; ++s) {
        fw->timers[s] -= elapsed;
        if (fw->timers[s] > 0) continue;
        const float r1 = RandomFloat(), r2 = RandomFloat();
        // The timer is set again even if the item is then dropped at the limit. For the flash, r1
        // = 0.5 gives a longest wait of 3 s, and r2 = 0.5 makes the actual wait 1.5 s.
        fw->timers[s] = r2 * (SPAWNERS[s].a + (SPAWNERS[s].b - SPAWNERS[s].a) * r1);
        const EnvFireworkItem item = NewItem(SPAWNERS[s].kind);
        // Counting the new item: at the limit it is dropped at once.
        if (fw->items.Count() + 1 < ENV_FIREWORKS_MAX_ITEMS) fw->items.Add(item);
    }
    for (TArray<EnvParticle>& list : fw->lists)
        for (unsigned i = list.Count(); i-- > 0;) {
            EnvParticle& p = list[i];
            p.age += elapsed;
            if (p.age > p.lifetime) {
                if (p.carriesLight) {
                    // The light goes dark as its carrier dies, and clearing the flag lets a burst
                    // later in this same call take it over.
                    g_envLightOutputs.setDiffuse(fw->light, BLACK, 0);
                    fw->lightCarried = 0;
                }
                list[i] = list[list.Count() - 1];
                list.SetCount(list.Count() - 1);
                continue;
            }
            for (unsigned k = 0; k < 3; ++k) {
                // Steps from x to y and z by offset, so the three must stay adjacent floats in
                // that order. The position is advanced with the old velocity: speed 10,
                // acceleration 20 and 0.1 s move it by 1.1 and leave speed 12.
                float* pos = &p.position.x + k;
                float* vel = &p.velocity.x + k;
                const float acc = (&p.acceleration.x)[k];
                *pos += elapsed * (*vel + 0.5f * acc * elapsed);
                *vel += acc * elapsed;
            }
        }
    // The live items in order; the finished ones drop out.
    unsigned kept = 0;
    // Finished items are squeezed out in place: kept never passes i, so no item is overwritten
    // before it has been stepped. Particles added here are drawn this frame at age 0, since the
    // ageing loop has already run.
    for (unsigned i = 0; i < fw->items.Count(); ++i)
        if (UpdateItem(fw, &fw->items[i], elapsed)) fw->items[kept++] = fw->items[i];
    fw->items.SetCount(kept);
    if (fw->model) {
        MathVec3 halfRight, halfUp;
        EnvFireworksBillboard(viewDirection, &halfRight, &halfUp);
        for (unsigned k = 0; k < ENV_FIREWORKS_LISTS; ++k) {
            const unsigned n = std::min(fw->lists[k].Count(), MAX_DRAWN);
            MathVec3 low = {0, 0, 0}, high = {0, 0, 0};
            auto* vertices = (EnvFireworkVertex*)GrDynasetLockVertices(fw->sets[k], 4 * n);
            uint16_t* indices = GrDynasetLockIndices(fw->sets[k], 6 * n);
            EnvFireworksBuildQuads(n, fw->lists[k].Ptr(), halfRight, halfUp, vertices, indices);
            for (unsigned v = 0; v < 4 * n; ++v) {
                const MathVec3 at = {vertices[v].x, vertices[v].y, vertices[v].z};
                // The first vertex seeds both corners, so the box does not stretch to the origin;
                // only an empty list reports a box of zero size.
                if (v == 0) low = high = at;
                low = {std::min(low.x, at.x), std::min(low.y, at.y), std::min(low.z, at.z)};
                high = {std::max(high.x, at.x), std::max(high.y, at.y), std::max(high.z, at.z)};
            }
            GrDynasetUnlockIndices(fw->sets[k]);
            GrDynasetUnlockVertices(fw->sets[k], &low, &high);
        }
    }
    for (TArray<EnvParticle>& list : fw->lists)
        for (unsigned i = 0; i < list.Count(); ++i) {
            const EnvParticle& p = list[i];
            if (!p.carriesLight) continue;
            const float n = std::clamp(p.age / p.lifetime, 0.0f, 1.0f);
            const float factor = EnvFireworksFade(n, p.fadeIn, p.hold);
            // The light shines from the particle towards the world origin. A particle exactly at
            // the origin gives no direction, so the previous one stays.
            MathVec3 direction = {-p.position.x, -p.position.y, -p.position.z};
            if (direction.x * direction.x + direction.y * direction.y + direction.z * direction.z > 0) {
                MathNormalize(&direction);
                g_envLightOutputs.setDirection(fw->light, &direction, 0);
            }
            const uint8_t rgb[3] = {Channel(p.color, 16), Channel(p.color, 8), Channel(p.color, 0)};
            // Uses the same fade curve as the quads, so the light brightens and dims in step with
            // the burst.
            g_envLightOutputs.setDiffuse(fw->light, rgb, ENV_FIREWORKS_LIGHT_FACTOR * factor);
        }
}

// Accepts null and skips handles that were not created, as after a creation without a device.
void EnvFireworksDestroy(CEnvFireworks* fw) {
    if (!fw) return;
    if (fw->model) HandleClose(fw->model);
    for (HGrDynaset set : fw->sets)
        if (set) HandleClose(set);
    if (fw->light) HandleClose(fw->light);
    // Closing the handle ends the show's looping sound.
    if (fw->sound) g_mapSoundCalls.close(fw->sound);
    delete fw;
}

// Builds the quad axes across the view direction f, with right kept horizontal. For f = (1, 0, 0),
// right is (0, -1, 0) and up is (0, 0, -1), which is upward in this world. Both are halved so that
// a particle's size is the full side of its quad.
void EnvFireworksBillboard(const MathVec3& f, MathVec3* halfRight, MathVec3* halfUp) {
    MathVec3 right = {f.y, -f.x, 0};
    // Why: looking straight up or down leaves no horizontal axis; any one will do.
    if (right.x * right.x + right.y * right.y == 0) right = {1, 0, 0};
    MathNormalize(&right);
    MathVec3 up = {f.y * right.z - f.z * right.y, f.z * right.x - f.x * right.z,
                   f.x * right.y - f.y * right.x};
    if (up.x * up.x + up.y * up.y + up.z * up.z > 0) MathNormalize(&up);
    *halfRight = Scale(right, 0.5f);
    *halfUp = Scale(up, 0.5f);
}

// The caller provides room for 4 * count vertices and 6 * count indices, and keeps count within
// 16384 so that the 16-bit indices do not wrap.
void EnvFireworksBuildQuads(unsigned count, const EnvParticle* particles, const MathVec3& halfRight,
                            const MathVec3& halfUp, EnvFireworkVertex* vertices, uint16_t* indices) {
    static const float s_corners[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
    static const float s_uv[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
    for (unsigned i = 0; i < count; ++i) {
        const EnvParticle& p = particles[i];
        const float n = std::clamp(p.age / p.lifetime, 0.0f, 1.0f);
        // Size runs linearly from birth to death: from 100 to 500, half way through life, it is
        // 300 and the corners lie 150 from the centre along each axis.
        const float size = p.sizeBirth + n * (p.sizeDeath - p.sizeBirth);
        // Scales the colour's own alpha in whole numbers. A trail puff has alpha 0x30 = 48; at
        // fade 0.5 this is 48 * 127 / 255 = 23.
        const uint32_t faded =
            (p.color >> 24) * (uint32_t)floorf(255 * EnvFireworksFade(n, p.fadeIn, p.hold)) / 255;
        const uint32_t color = faded << 24 | (p.color & 0x00FFFFFFu);
        for (unsigned k = 0; k < 4; ++k) {
            const float r = s_corners[k][0] * size, u = s_corners[k][1] * size;
            vertices[4 * i + k] = {p.position.x + r * halfRight.x + u * halfUp.x,
                                   p.position.y + r * halfRight.y + u * halfUp.y,
                                   p.position.z + r * halfRight.z + u * halfUp.z,
                                   color,
                                   s_uv[k][0],
                                   s_uv[k][1]};
        }
        const uint16_t base = (uint16_t)(4 * i);
        // Two triangles share the diagonal between corners 1 and 3. For particle 2 the base is 8
        // and the indices are 8, 9, 11, 11, 9, 10.
        const uint16_t quad[6] = {0, 1, 3, 3, 1, 2};
        for (unsigned k = 0; k < 6; ++k) indices[6 * i + k] = (uint16_t)(base + quad[k]);
    }
}
